// The demo device's matrix, monitor-wall and peripheral objects (see DemoMatrix.h).
#include "tools/demo-device/DemoMatrix.h"

#include <algorithm>

namespace talvo::demo {

namespace {

using NetSDK::Json::Value;

// Sent when a method that works on an object names one for which the domain holds no creation
// parameters; the next code is sent when matrix.restoreSwitch names a scheme never saved.
constexpr uint32_t kMatrixUnknownObject = 0x10000002;
constexpr uint32_t kMatrixUnknownName = 0x10000003;

}  // namespace

// The constructor registers exactly these names. A name added here without a branch in answer()
// still gets a plain null result, provided its object exists.
std::vector<std::string> DemoMatrix::methods()
{
    return {"LogicDeviceManager.getCameraAll", "LogicDeviceManager.getVideoInputChannels",
            "LogicDeviceManager.getVideoOutputChannels", "magicBox.getProductDefinition",
            "monitorWall.setTvInfo", "monitorWall.getTvInfo", "monitorWall.detachTour",
            "faceBoard.getPowerState", "SequencePower.open", "SequencePower.close", "SequencePower.openAll",
            "SequencePower.closeAll", "projector.rise", "projector.fall", "projector.stop",
            "matrix.saveSwitch", "matrix.restoreSwitch", "configManager.getConfig"};
}

DemoMatrix::DemoMatrix(DemoDomain& domain, ConfigManager* config) : m_domain(domain), m_config(config)
{
    for (const std::string& method : methods()) {
        if (method == "configManager.getConfig") {
            // Without a configuration manager the method is not registered here at all.
            if (m_config == nullptr) continue;
            // The configuration manager sends its answer itself.
            domain.serve(method, [this](DemoDevice& device, DemoDevice::ConnId conn, const JsonRequest& request,
                                        const Value&) { return m_config->answerJson(device, conn, request); });
            continue;
        }
        // The name is captured by value because the lambda outlives the loop variable; it also
        // holds this, so the matrix must live as long as the domain can call it.
        domain.serve(method, [this, method](DemoDevice&, DemoDevice::ConnId, const JsonRequest& request,
                                            const Value& root) { return answer(method, request, root); });
    }
}

// The order of the branches matters: device-wide queries and switch schemes come first and ignore
// the object id, and everything after the instanceParams check needs an object made earlier.
std::string DemoMatrix::answer(const std::string& m, const JsonRequest& request, const Value& root)
{
    // Held for the whole answer, including the calls into the domain. The mutex is not recursive,
    // so nothing called from here may use this class's setters or getters.
    std::lock_guard<std::mutex> lock(m_mutex);
    const Value& params = root["params"];
    const uint32_t object = root["object"].asUInt();
    // The params of the instance that made the object, "" when it is unknown.
    auto madeWith = [&]() { return DemoDomain::parse(m_domain.instanceParams(object)); };
    auto result = [&](const std::string& json = "null") { return DemoDevice::jsonResult(request, json); };
    // The stored text is spliced in unparsed, here and in the queries below, so what a setter was
    // given must itself be valid JSON.
    if (m == "LogicDeviceManager.getCameraAll") return result("{\"camera\":" + m_cameras + "}");
    if (m == "LogicDeviceManager.getVideoInputChannels") return result("{\"channelCountInfo\":" + m_inputs + "}");
    if (m == "LogicDeviceManager.getVideoOutputChannels") return result("{\"channelCountInfo\":" + m_outputs + "}");
    if (m == "magicBox.getProductDefinition") {
        // Every other name, the empty one included, gets the whole definition.
        const bool pip = params["name"].asString() == "PicInPicCom";
        return result("{\"definition\":" + (pip ? m_picInPic : m_definition) + "}");
    }
    if (m == "faceBoard.getPowerState") return result("{\"state\":" + m_power + "}");
    if (m == "matrix.saveSwitch") {
        // Saving a name twice lists it twice; restoring only checks that the name is present and
        // changes nothing.
        m_switches.push_back(params["name"].asString());
        return result();
    }
    if (m == "matrix.restoreSwitch") {
        const std::string name = params["name"].asString();
        if (std::find(m_switches.begin(), m_switches.end(), name) == m_switches.end())
            return DemoDevice::jsonError(request, kMatrixUnknownName, "No such switch");
        return result();
    }
    // The rest works on an object made before.
    if (m_domain.instanceParams(object).empty())
        return DemoDevice::jsonError(request, kMatrixUnknownObject, "No such object");
    const Value made = madeWith();
    if (m == "monitorWall.setTvInfo") {
        // The wall number comes from the parameters the object was made with, not from this
        // request: an object made with channel 2 fills the entry that tvInfo(2) reads. A later set
        // replaces the text.
        m_tvInfo[made["channel"].asInt()] = DemoDomain::write(params["info"]);
        return result();
    }
    if (m == "monitorWall.getTvInfo") {
        auto it = m_tvInfo.find(made["channel"].asInt());
        // A wall never set answers an empty object here, whereas tvInfo() returns an empty string.
        return result("{\"info\":" + (it == m_tvInfo.end() ? std::string("{}") : it->second) + "}");
    }
    const std::string device = made["DeviceID"].asString();
    // Being a set, it ignores a repeated open or the close of a channel that is not open. The
    // open-all and close-all branches cover channels 0 to 7. For projectors, substr(10) drops the
    // "projector." prefix, so "projector.rise" is recorded as "rise".
    if (m == "SequencePower.open") m_sequencer.insert({device, params["channel"].asInt()});
    else if (m == "SequencePower.close") m_sequencer.erase({device, params["channel"].asInt()});
    else if (m == "SequencePower.openAll") for (int c = 0; c < 8; ++c) m_sequencer.insert({device, c});
    else if (m == "SequencePower.closeAll") for (int c = 0; c < 8; ++c) m_sequencer.erase({device, c});
    else if (m.rfind("projector.", 0) == 0) m_projector[device].push_back(m.substr(10));
    // monitorWall.detachTour matches no branch and lands here: acknowledged, with no state kept.
    return result();
}

void DemoMatrix::setCameras(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cameras = json;
}

void DemoMatrix::setDefinition(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_definition = json;
}

void DemoMatrix::setPicInPic(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_picInPic = json;
}

// Both texts change under one lock, but a client reads them with two separate requests.
void DemoMatrix::setChannelCounts(const std::string& inputs, const std::string& outputs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputs = inputs;
    m_outputs = outputs;
}

void DemoMatrix::setPowerState(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_power = json;
}

std::string DemoMatrix::tvInfo(int wall) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_tvInfo.find(wall);
    return it == m_tvInfo.end() ? "" : it->second;
}

// False both for a channel that was closed and for a device id never seen.
bool DemoMatrix::sequencerOn(const std::string& deviceId, int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_sequencer.count({deviceId, channel}) != 0;
}

// The moves in order of arrival, repeats included, as a copy taken under the lock.
std::vector<std::string> DemoMatrix::projectorMoves(const std::string& deviceId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_projector.find(deviceId);
    return it == m_projector.end() ? std::vector<std::string>{} : it->second;
}

std::vector<std::string> DemoMatrix::savedSwitches() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_switches;
}

// Touches no state of the matrix; the text has the array form that setCameras() expects.
std::string DemoMatrix::cameraFixture(int count, int inputs)
{
    Value cameras(NetSDK::Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        Value c;
        c["Name"] = "cam" + std::to_string(i);
        c["DeviceID"] = "dev" + std::to_string(i);
        c["ControlID"] = "ctl" + std::to_string(i);
        c["Channel"] = i;
        // Differs from Channel for the same camera: camera 3 has Channel 3 and UniqueChannel 103.
        c["UniqueChannel"] = 100 + i;
        c["VideoStream"] = "Extra1";
        c["Type"] = "Remote";
        Value& d = c["DeviceInfo"];
        // The last octet stays within 1 to 250, so camera 250 gets the same address as camera 0.
        d["Address"] = "10.0.0." + std::to_string(i % 250 + 1);
        d["Port"] = 37777;
        d["UserName"] = "viewer";
        d["Password"] = "pw" + std::to_string(i);
        d["Name"] = "remote" + std::to_string(i);
        d["Enable"] = true;
        d["ProtocolType"] = "Onvif";
        d["Definition"] = "High";
        d["VideoInputChannels"] = inputs;
        d["DeviceType"] = "IPC";
        d["SerialNo"] = "SN" + std::to_string(i);
        // Assigned an array explicitly so that zero inputs gives an empty list rather than null.
        Value& in = d["VideoInputs"];
        in = Value(NetSDK::Json::arrayValue);
        for (int k = 0; k < inputs; ++k) {
            Value v;
            v["Name"] = "in" + std::to_string(k);
            v["Enable"] = 1;
            // Joins camera and input index: input 1 of camera 2 is "ctl2.1". The stream addresses
            // below use the input index alone and so repeat from camera to camera.
            v["ControlID"] = "ctl" + std::to_string(i) + "." + std::to_string(k);
            v["MainStreamUrl"] = "rtsp://10.0.0.1/main/" + std::to_string(k);
            v["ExtraStreamUrl"] = "rtsp://10.0.0.1/extra/" + std::to_string(k);
            in.append(v);
        }
        // Appended only once filled, since d and in refer into c and the array takes its own copy.
        cameras.append(c);
    }
    return DemoDomain::write(cameras);
}

}  // namespace talvo::demo
