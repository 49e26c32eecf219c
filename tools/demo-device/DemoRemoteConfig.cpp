/*
 * Builds JSON configuration tables for eight channels and answers configuration, capability and
 * password requests on a demo device. installRemoteConfig stores the tables in the manager and
 * connects the handlers; a get or set then passes through answerConfig, which notes writes,
 * applies a fault set for the name, and otherwise lets the manager answer. The rc helpers write
 * the JSON as plain text, so their brackets and commas have to match across functions. Faults,
 * counters and recorded requests sit behind one mutex, which is released before the observer or
 * the manager is called.
 */
#include "tools/demo-device/DemoRemoteConfig.h"

#include <chrono>
#include <sstream>

#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoConfigBlocks.h"

namespace talvo::demo {
namespace {

using NetSDK::Json::Value;

// Returns the text without a newline at its end, whatever the writer leaves there.
std::string rcWrite(const Value& v)
{
    NetSDK::Json::FastWriter w;
    w.setTight(true);
    w.omitEndingLineFeed();
    std::string text = w.write(v);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Returns false when the text is not valid JSON. The request handlers ignore that result, but
// answerConfig changes an "Alarm" reply only if it parses.
bool rcParse(const std::string& text, Value& out)
{
    NetSDK::Json::Reader reader;
    return reader.parse(text, out, false);
}

// Pads an hour to two digits: 8 gives "08", 18 stays "18".
std::string rcTwo(int v)
{
    std::string s = std::to_string(v);
    return s.size() < 2 ? "0" + s : s;
}

// A week of sections: on `day` section 1 a mask `mask` from `from` to `to`
// o'clock; the first section of every day the whole day with mask `base`.
std::string rcWeek(int base, int day, int mask, int from, int to)
{
    // The result has seven days of six sections. With rcWeek(1, 2, 1, 8, 18), day 2 holds "1
    // 00:00:00-24:00:00", "1 08:00:00-18:00:00" and four times "0 00:00:00-24:00:00"; the other
    // days have the zero mask from their second section on. A `day` outside 0 to 6 leaves the
    // special section out.
    std::string s = "[";
    for (int d = 0; d < 7; ++d) {
        s += d ? ",[" : "[";
        for (int k = 0; k < 6; ++k) {
            std::string text;
            if (k == 0) text = std::to_string(base) + " 00:00:00-24:00:00";
            else if (k == 1 && d == day) text = std::to_string(mask) + " " + rcTwo(from) + ":00:00-" + rcTwo(to) + ":00:00";
            else text = "0 00:00:00-24:00:00";
            s += (k ? ",\"" : "\"") + text + "\"";
        }
        s += "]";
    }
    return s + "]";
}

// The event handler object shared by the motion, blind and alarm tables. Channel 3 gives alarm
// outputs [1,33], "Dejitter" 4 and record channels [3,40,511], so the lists also hold numbers
// beyond the eight seeded channels.
std::string rcHandler(int channel, bool flash)
{
    std::string h = R"({"AlarmOutChannels":[)" + std::to_string(channel % 2) + R"(,33],"AlarmOutEnable":true,)"
                    R"("AlarmOutLatch":10,"Dejitter":)" + std::to_string(channel + 1) +
                    R"(,"LogEnable":true,"RecordChannels":[)" + std::to_string(channel) +
                    R"(,40,511],"RecordEnable":true,"RecordLatch":15,"SnapshotChannels":[0],)"
                    R"("SnapshotEnable":false,"TimeSection":)" + rcWeek(1, 2, 1, 8, 18);
    // The object is still open here, so the flash keys start with a comma and the brace is added
    // last in both cases.
    if (flash) h += R"(,"FlashEnable":false,"FlashLatch":5)";
    return h + "}";
}

// One channel's motion table in either form. Both begin with the same keys and leave the object
// open, and each branch closes it for itself.
std::string rcMotionTable(int channel, bool windows)
{
    std::string t = R"({"DetectVersion":")" + std::string(windows ? "V3.0" : "V1.0") + R"(","Enable":true,)"
                    R"("EventHandler":)" + rcHandler(channel, true);
    if (windows) {
        t += R"(,"MotionDetectWindow":[)";
        for (int w = 0; w < 3; ++w) {
            t += w ? "," : "";
            // The numbers follow the window's index: window 2 is named "Region3" and has region
            // [9,4,0], sensitivity 62 and threshold 7.
            t += R"({"Id":)" + std::to_string(w) + R"(,"Name":"Region)" + std::to_string(w + 1) +
                 R"(","Region":[)" + std::to_string(7 + w) + "," + std::to_string(1 << w) +
                 R"(,0],"Sensitive":)" + std::to_string(60 + w) + R"(,"Threshold":)" + std::to_string(5 + w) + "}";
        }
        t += "]}";
    } else {
        // "Level" runs through 3, 4 and 5 with the channel. The region value 2147483648 is 2 to
        // the power of 31, one more than a signed 32-bit integer holds, so a reader needs an
        // unsigned or wider type.
        t += R"(,"Level":)" + std::to_string(3 + channel % 3) + R"(,"Region":[5,2147483648,0],"Row":3,"Col":32})";
    }
    return t;
}

// The names the device gives its first channels: its channel-name query and
// its "ChannelTitle" configuration say the same, as a real device's do.
const std::vector<std::string>& rcChannelNames()
{
    static const std::vector<std::string> names = {"Front", "Back", "Yard", "Gate"};
    return names;
}

std::string rcChannelTitle(int channel)
{
    const auto& names = rcChannelNames();
    // Channels past the named ones count from 1: channel 4 becomes "Camera 5".
    return std::size_t(channel) < names.size() ? names[std::size_t(channel)] : "Camera " + std::to_string(channel + 1);
}

std::string rcEncodeTable(int channel)
{
    // The main bit rate differs from channel to channel, from 2048 on channel 0 to 5632 on channel
    // 7; the rest of the table is the same for them all.
    const int bitrate = 2048 + 512 * channel;
    return R"({"ExtraFormat":[{"AudioEnable":false,"Video":{"BitRate":512,"BitRateControl":"CBR","Compression":"H.264",)"
           R"("FPS":15,"GOP":30,"Height":288,"Profile":"Main","Quality":4,"Width":352},"VideoEnable":true}],)"
           R"("MainFormat":[{"AudioEnable":true,"Video":{"BitRate":)" +
           std::to_string(bitrate) +
           R"(,"BitRateControl":"VBR","Compression":"H.264","FPS":25,"GOP":50,"Height":576,"Profile":"High",)"
           R"("Quality":5,"Width":704},"VideoEnable":true}]})";
}

}  // namespace

// Builds the per-channel tables side by side as JSON arrays, where an entry's position is its
// channel. "FlashLight" is a single object, not an array.
std::map<std::string, std::string> RemoteConfigDevice::seedTables()
{
    std::map<std::string, std::string> t;
    std::string record = "[", encode = "[", title = "[", motion = "[", blind = "[", alarm = "[";
    for (int c = 0; c < 8; ++c) {
        const std::string sep = c ? "," : "";
        // The values vary with the channel: channel 7 gets "PreRecord" 10 and, on day 0, a section
        // with mask 2 from 15 to 18 o'clock. The start hour 8 + c has to stay below 18, which
        // holds for up to ten channels.
        record += sep + R"({"PreRecord":)" + std::to_string(3 + c) +
                  R"(,"Redundancy":false,"Stream":0,"TimeSection":)" + rcWeek(4, c % 7, 1 + c % 3, 8 + c, 18) + "}";
        encode += sep + rcEncodeTable(c);
        title += sep + R"({"Name":")" + rcChannelTitle(c) + R"("})";
        motion += sep + rcMotionTable(c, true);
        blind += sep + R"({"Enable":)" + std::string(c % 2 ? "false" : "true") + R"(,"EventHandler":)" + rcHandler(c, false) +
                 R"(,"Level":)" + std::to_string(2 + c % 4) + "}";
        alarm += sep + R"({"DisableDelay":0,"Enable":true,"EnableControl":"Normal","EnableDelay":0,"EventHandler":)" +
                 rcHandler(c, true) + R"(,"ID":"","Name":"Input )" + std::to_string(c + 1) +
                 R"(","SenseMethod":"DoorMagnetism","SensorType":")" + (c % 2 ? "NO" : "NC") + R"("})";
    }
    t["Record"] = record + "]";
    t["Encode"] = encode + "]";
    t["ChannelTitle"] = title + "]";
    t["MotionDetect"] = motion + "]";
    t["BlindDetect"] = blind + "]";
    t["Alarm"] = alarm + "]";
    t["FlashLight"] = R"({"Brightness":60,"Enable":true,"TimeSection":)" + rcWeek(1, 5, 1, 19, 23) + "}";
    return t;
}

void RemoteConfigDevice::setMotionWindows(bool windows)
{
    std::string motion = "[";
    for (int c = 0; c < 8; ++c) motion += (c ? "," : "") + rcMotionTable(c, windows);
    // This hands over a whole new table made from the seed values; nothing a client wrote to
    // "MotionDetect" earlier is carried into it.
    manager.setTable("MotionDetect", motion + "]");
}

void RemoteConfigDevice::setDspState(bool present)
{
    // Encode modes, then image sizes; zero masks send a client to "DspEncodeCap".
    std::string masks(8, '\0');
    // The explicit length 8 is needed because the literal contains zero bytes; without it the
    // string would end after its first byte.
    if (present) masks = std::string("\x0F\0\0\0\xFF\x01\0\0", 8);
    config.setBlock(210, 0, masks);
}

void RemoteConfigDevice::setNameQueryAnswered(bool answered)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_namesAnswered = answered;
}

bool RemoteConfigDevice::nameQueryAnswered() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_namesAnswered;
}

void RemoteConfigDevice::setVideoStandard(uint8_t standard)
{
    // Takes the block, changes byte 10 and stores it again, leaving the other bytes as they are. A
    // block of ten bytes or fewer goes back unchanged, so the call has an effect only once a
    // longer block is in place.
    std::string general = config.block(0, 0);
    if (general.size() > 10) general[10] = static_cast<char>(standard);
    config.setBlock(0, 0, general);
}

void RemoteConfigDevice::setFault(const std::string& name, const Fault& fault)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A later call replaces the name's fault as a whole; a default Fault turns it off.
    m_faults[name] = fault;
}

void RemoteConfigDevice::setRestartFlag(bool restart) { manager.setReplyBytes(0, restart ? 1 : 0); }

std::vector<std::string> RemoteConfigDevice::writes() const
{
    // The list is copied under the lock, so a test can walk through it while the device goes on
    // adding writes.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

std::vector<std::string> RemoteConfigDevice::encodeCapsRequests() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_capsRequests;
}

// An empty function turns the notices off. answerConfig calls a copy it took earlier, so a request
// already under way can still reach the previous observer after this returns.
void RemoteConfigDevice::setObserver(std::function<void(const std::string&, const std::string&)> observer)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_observer = std::move(observer);
}

int RemoteConfigDevice::passwordChanges() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_passwordChanges;
}

// Answers a configuration get or set. It takes what it needs from the shared state in one locked
// step, tells the observer, chooses between a fault and the manager's answer, and sends the result
// now or late.
std::string RemoteConfigDevice::answerConfig(DemoDevice& device, DemoDevice::ConnId conn, const JsonRequest& request)
{
    Value root;
    rcParse(request.text, root);
    const Value& params = root["params"];
    // A request whose name is missing or not a string is handled under the empty name.
    const std::string name = params["name"].isString() ? params["name"].asString() : "";
    const bool write = request.method == "configManager.setConfig";
    Fault fault;
    std::function<void(const std::string&, const std::string&)> observer;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The write is noted before the fault is looked at, so writes() also lists those that are
        // refused.
        if (write) m_writes.push_back(name);
        // The count comes first because operator[] alone would add an empty fault for a name that
        // has none.
        if (m_faults.count(name) != 0) fault = m_faults[name];
        observer = m_observer;
    }
    // The observer runs without the lock, so it may call writes() or setFault() on this object
    // without a deadlock. The fault is already copied by then: one set from the observer for the
    // same name counts from the next request on.
    if (observer) observer(request.method, name);
    std::string answer;
    // "resultFalse" covers gets and sets and wins over "refuseSet". Neither branch reaches the
    // manager, so a write that fails this way leaves the stored table as it was.
    if (fault.resultFalse) {
        answer = DemoDevice::jsonResult(request, "null", false);
    } else if (write && fault.refuseSet) {
        answer = DemoDevice::jsonError(request, 0x11030001, "Refused");
    } else {
        answer = manager.answerJson(device, conn, request);
        // An alarm input's answer names its channel, as devices do.
        Value reply;
        // Writes, requests without an integer channel and replies without a "params" object keep
        // the manager's text exactly.
        if (!write && name == "Alarm" && params["channel"].isIntegral() && rcParse(answer, reply) &&
            reply["params"].isObject()) {
            reply["params"]["channel"] = params["channel"];
            answer = rcWrite(reply);
        }
    }
    // The delay also applies to false and refused answers. A write has already gone to the manager
    // at this point; only its answer waits. The delayed message carries the request's command and
    // packet id so the client can match it, and the empty return value leaves nothing to send now.
    if (fault.lateMs > 0) {
        device.sendLater(conn, DemoDevice::jsonAnswerBytes(request.command, request.packetId, answer),
                         std::chrono::milliseconds(fault.lateMs));
        return {};
    }
    return answer;
}

void RemoteConfigDevice::setAlarmCaps(bool flash, bool pir, int lateMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_capsFlash = flash;
    m_capsPir = pir;
    m_capsLateMs = lateMs;
}

std::string RemoteConfigDevice::answerAlarmCaps(DemoDevice& device, DemoDevice::ConnId conn, const JsonRequest& request)
{
    bool flash, pir;
    int lateMs;
    {
        // The three settings are read in one step, so the flags and the delay belong to the same
        // setAlarmCaps call.
        std::lock_guard<std::mutex> lock(m_mutex);
        flash = m_capsFlash;
        pir = m_capsPir;
        lateMs = m_capsLateMs;
    }
    // With the default settings the parameters read {"caps":{"AlarmPir":true,"Flash":false}}.
    std::string answer = DemoDevice::jsonResult(request, std::string(R"({"caps":{"AlarmPir":)") + (pir ? "true" : "false") +
                                                             R"(,"Flash":)" + (flash ? "true" : "false") + "}}");
    if (lateMs > 0) {
        device.sendLater(conn, DemoDevice::jsonAnswerBytes(request.command, request.packetId, answer),
                         std::chrono::milliseconds(lateMs));
        return {};
    }
    return answer;
}

std::string RemoteConfigDevice::answerEncodeCaps(const JsonRequest& request)
{
    Value root;
    rcParse(request.text, root);
    const Value& params = root["params"];
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The parameters are written out again from the parsed value, so spacing can differ from
        // what the client sent.
        m_capsRequests.push_back(rcWrite(params));
    }
    // The answer depends on the configuration sent: an H.265 main stream
    // reaches 30 frames per second, any other 25; an MJPG one only CIF.
    const Value& config = params["config"];
    // The configuration may be a list of channels or a single one; of a list only the first entry
    // counts.
    const Value& first = config.isArray() && config.size() > 0 ? config[0u] : config;
    // Two shapes are accepted: the "Encode" table's, with "Video" inside the first "MainFormat"
    // entry, and one with "Video" directly in the configuration.
    const Value& video = first["MainFormat"].isArray() && first["MainFormat"].size() > 0 ? first["MainFormat"][0u]["Video"]
                                                                                          : first["Video"];
    // A missing compression becomes the empty string and so gets 25 frames and the long list of
    // sizes.
    const std::string compression = video["Compression"].isString() ? video["Compression"].asString() : "";
    const std::string fps = compression == "H.265" ? "30" : "25";
    const std::string sizes = compression == "MJPG" ? R"(["CIF","QCIF"])" : R"(["1080P","D1","720P","CIF","D1"])";
    const std::string main = R"({"Video":{"BitRateOptions":[256,8192],"CompressionTypes":["H.264","H.265","MJPG"],)"
                             R"("FPSMax":)" + fps + R"(,"H264Profile":["Main","High","Baseline"],"ResolutionTypes":)" +
                             sizes + "}}";
    // The extra stream's answer does not depend on the request. Its "FPSMax" is 0, while
    // "ResolutionFPSMax" has as many entries as "ResolutionTypes".
    const std::string extra = R"({"Video":{"BitRateOptions":[0,0],"CompressionTypes":["H.264","MJPG"],)"
                              R"("FPSMax":0,"ResolutionFPSMax":[15,20],"H264Profile":["Baseline"],)"
                              R"("ResolutionTypes":["CIF","QCIF"]}})";
    return DemoDevice::jsonResult(request, R"({"caps":{"ExtraFormat":[)" + extra + R"(],"MainFormat":[)" + main + "]}}");
}

bool RemoteConfigDevice::changePassword(DemoDevice& device, const Packet& packet)
{
    // "name:old:new:new"
    std::vector<std::string> fields;
    // Going through c_str() cuts the text at its first zero byte, so padding does not end up in
    // the last field. getline yields no field after a final colon: "admin:old::" gives three
    // fields, and an empty new password therefore ends with status 6.
    std::stringstream in(std::string(packet.ext.c_str()));
    std::string f;
    while (std::getline(in, f, ':')) fields.push_back(f);
    uint8_t status = 0;
    // The first check that fails decides the status: 6 for too few fields or another account, 8
    // for a wrong old password, 9 when the two new ones differ. Only 0 changes the password.
    if (fields.size() < 4 || fields[0] != account) status = 6;
    else if (fields[1] != device.accountPassword()) status = 8;
    else if (fields[2] != fields[3]) status = 9;
    if (status == 0) {
        device.setAccountPassword(fields[2]);
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_passwordChanges;
    }
    // The status has to be stored before returning, because the state services use it to answer
    // this same packet.
    states.setStateReply(10, "", {{12, status}}, 0xA6);
    return false;  // the state services answer with the status
}

void installRemoteConfig(DemoDevice& device, RemoteConfigDevice* rc)
{
    // `table` and `name` come from a temporary map that lives until the loop ends.
    for (const auto& [name, table] : RemoteConfigDevice::seedTables()) rc->manager.setTable(name, table);
    rc->manager.setTextConfig("DspEncodeCap", R"({"DspEncodeCap":{"EncodeModeMask":160,"ImageSizeMask":131081}})");
    rc->config.setAlarmStates(false, {0, 0, 0, 0});
    rc->config.setAlarmStates(true, {0, 0});
    rc->config.setChannelNames(rcChannelNames(), false);
    // The password filter runs before the state services answer.
    device.addFilter(0xA6, [rc](DemoDevice& d, DemoDevice::ConnId, const Packet& p) {
        // Only number 10, the password change, is looked at here; other 0xA6 requests pass
        // straight on to the state services.
        if (p.header[8] == 10) return rc->changePassword(d, p);
        return false;
    });
    // Returning true ends the query here without an answer; false lets the configuration services
    // reply with the names.
    device.addFilter(0xA8, [rc](DemoDevice&, DemoDevice::ConnId, const Packet&) { return !rc->nameQueryAnswered(); });
    installConfigServices(device, &rc->config);
    installDeviceBlockImages(device, rc->config);
    installStateServices(device, &rc->states);
    installUserImages(rc->states);
    rc->states.setStateReply(1, "1:GeneralConf:general&&2:RecordConfig:record&&3:VideoConfig:video", {}, 0xA6);
    installConfigManager(device, &rc->manager);
    installCaps(device, &rc->caps);
    rc->caps.setMethods({"encode.getConfigCaps"});
    // Both methods go to answerConfig, which calls the manager itself. They are set after
    // installConfigManager, so these are the last handlers given for the two names.
    for (const char* m : {"configManager.getConfig", "configManager.setConfig"})
        device.setJsonMethod(m, [rc](DemoDevice& d, DemoDevice::ConnId conn, const std::string&, const JsonRequest& r) {
            return rc->answerConfig(d, conn, r);
        });
    device.setJsonMethod("encode.getConfigCaps",
                         [rc](DemoDevice&, DemoDevice::ConnId, const std::string&, const JsonRequest& r) {
                             return rc->answerEncodeCaps(r);
                         });
    device.setJsonMethod("alarm.getAlarmCaps",
                         [rc](DemoDevice& d, DemoDevice::ConnId conn, const std::string&, const JsonRequest& r) {
                             return rc->answerAlarmCaps(d, conn, r);
                         });
}

}  // namespace talvo::demo
