// The demo device's air conditioners and infrared keys (see DemoHome.h).
#include "tools/demo-device/DemoHome.h"

#include <cstdio>

namespace talvo::demo {

namespace {

using NetSDK::Json::Value;

// Answered when the request's object id belongs to no instance the domain knows.
constexpr uint32_t kHomeUnknownObject = 0x10000002;
// Answered when the instance exists but its "DeviceID" was not added with setAirCondition().
constexpr uint32_t kHomeUnknownDevice = 0x10000004;

}  // namespace

// The constructor registers exactly these names, and answer() tells them apart by comparing
// strings, so a name added here needs a branch there too. Without one, a "trafficSnap." name would
// be logged as "forbid", and an "AirCondition." name would change nothing and still succeed.
std::vector<std::string> DemoHome::methods()
{
    return {"AirCondition.open",    "AirCondition.close",       "AirCondition.setTemperature",
            "AirCondition.adjustTemperature", "AirCondition.setMode", "AirCondition.setWindMode",
            "AirCondition.getState", "Infrared.keyCommand", "SmartHomeManager.getDeviceList", "trafficSnap.openStrobe", "trafficSnap.closeStrobe",
            "trafficSnap.forbidOpenStrobe", "trafficSnap.detachParkingSpaceData", "trafficSnap.detachLanesState",
            "trafficSnap.detachCarPassInfo", "trafficParking.setOrderState"};
}

// Each handler copies its method name but keeps a bare pointer to this object, so the DemoHome
// must outlive every request the domain may still pass on.
DemoHome::DemoHome(DemoDomain& domain) : m_domain(domain)
{
    for (const std::string& method : methods())
        domain.serve(method, [this, method](DemoDevice&, DemoDevice::ConnId, const JsonRequest& request,
                                            const Value& root) { return answer(method, request, root); });
}

// Handles every served method under one lock, narrowing step by step: the order states need no
// object, everything after them needs a live instance, and the air conditioner methods also need a
// known device.
std::string DemoHome::answer(const std::string& m, const JsonRequest& request, const Value& root)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const Value& params = root["params"];
    if (m == "trafficParking.setOrderState") {
        const Value& states = params["state"];
        // A "state" that is not an array stores nothing and still succeeds. If a lane occurs
        // twice, its later entry wins.
        for (unsigned i = 0; states.isArray() && i < states.size(); ++i)
            m_orders[states[i]["Lane"].asUInt()] = states[i]["State"].asString();
        return DemoDevice::jsonResult(request, "null");
    }
    const std::string made = m_domain.instanceParams(root["object"].asUInt());
    if (made.empty()) return DemoDevice::jsonError(request, kHomeUnknownObject, "No such object");
    // Later requests carry only the object id, so the channel or device comes from the params the
    // instance was made with. For example, an instance made with {"channel":2} and then sent
    // "keyCommand" with id 17 appends 17 to the keys of channel 2.
    const Value with = DemoDomain::parse(made);
    auto result = [&](const std::string& json = "null") { return DemoDevice::jsonResult(request, json); };
    if (m == "SmartHomeManager.getDeviceList") return result("{\"Devices\":" + m_devices + "}");
    if (m.rfind("trafficSnap.", 0) == 0) {
        // The first command on a channel creates its log. The final else below takes whatever name
        // is left, which among the served ones is "trafficSnap.forbidOpenStrobe".
        std::vector<std::string>& log = m_strobe[with["channel"].asInt()];
        if (m == "trafficSnap.openStrobe") log.push_back("open " + params["info"]["plateNumber"].asString());
        else if (m == "trafficSnap.closeStrobe") log.push_back("close");
        else if (m == "trafficSnap.detachParkingSpaceData")
            log.push_back("detach parking " + std::to_string(params["pictureId"].asUInt()));
        else if (m == "trafficSnap.detachLanesState")
            log.push_back("detach lanes " + std::to_string(params["condition"]["LaneNumber"].asInt()));
        else if (m == "trafficSnap.detachCarPassInfo") log.push_back("detach car passes");
        else log.push_back("forbid " + std::to_string(params["info"]["time"].asInt()));
        return result();
    }
    if (m == "Infrared.keyCommand") {
        m_keys[with["channel"].asInt()].push_back(params["id"].asUInt());
        return result();
    }
    const std::string id = with["DeviceID"].asString();
    auto it = m_air.find(id);
    // This check comes before the scripted state too, so a reply given with setStateReply() is
    // used only for a device that was also added.
    if (it == m_air.end()) return DemoDevice::jsonError(request, kHomeUnknownDevice, "No such air conditioner");
    AirCondition& air = it->second;
    if (m == "AirCondition.open") air.on = true;
    else if (m == "AirCondition.close") air.on = false;
    else if (m == "AirCondition.setTemperature") air.temperature = params["temperature"].asInt();
    else if (m == "AirCondition.adjustTemperature") air.temperature += params["Scale"].asInt();
    else if (m == "AirCondition.setMode") {
        air.mode = params["Mode"].asString();
        air.temperature = params["Temperature"].asInt();
    } else if (m == "AirCondition.setWindMode") air.windMode = params["Mode"].asString();
    else if (m == "AirCondition.getState") {
        // A scripted state hides the kept one from the client, while the setters go on changing
        // the kept one, which airCondition() shows.
        auto scripted = m_stateReplies.find(id);
        if (scripted != m_stateReplies.end()) return result("{\"State\":" + scripted->second + "}");
        char actual[32];
        // Two decimals keep the number short: 21.5 is sent as 21.50.
        std::snprintf(actual, sizeof actual, "%.2f", air.actual);
        return result("{\"State\":{\"Online\":true,\"On\":" + std::string(air.on ? "true" : "false") +
                      ",\"Temperature\":" + std::to_string(air.temperature) + ",\"Mode\":\"" + air.mode +
                      "\",\"WindMode\":\"" + air.windMode + "\",\"ActualTemperature\":" + actual + "}}");
    }
    return result();
}

// Replaces the whole record, including what clients have changed since it was last set.
void DemoHome::setAirCondition(const std::string& deviceId, const AirCondition& state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_air[deviceId] = state;
}

// Returns a copy. An unknown id gives the default state, which looks the same as a device that was
// added with defaults.
DemoHome::AirCondition DemoHome::airCondition(const std::string& deviceId) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_air.find(deviceId);
    return it == m_air.end() ? AirCondition{} : it->second;
}

// The text goes into the answer as it stands, so it must be a complete JSON value unless a broken
// answer is wanted.
void DemoHome::setStateReply(const std::string& deviceId, const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stateReplies[deviceId] = json;
}

std::vector<uint32_t> DemoHome::infraredKeys(int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_keys.find(channel);
    return it == m_keys.end() ? std::vector<uint32_t>{} : it->second;
}

// Inserted unparsed after "Devices":, so it too has to be a whole JSON value.
void DemoHome::setDevices(const std::string& json)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_devices = json;
}

std::vector<std::string> DemoHome::strobe(int channel) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_strobe.find(channel);
    return it == m_strobe.end() ? std::vector<std::string>{} : it->second;
}

// An empty result means either that the lane was never set or that its last state was empty.
std::string DemoHome::orderState(uint32_t lane) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_orders.find(lane);
    return it == m_orders.end() ? "" : it->second;
}

}  // namespace talvo::demo
