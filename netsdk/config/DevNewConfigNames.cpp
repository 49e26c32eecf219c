// The name lists of the configuration by name, the instance rules, and the
// module's JSON helpers.
#include <strings.h>

#include <array>
#include <cstring>
#include <string_view>

#include "netsdk/config/NewConfigUtil.h"

namespace newconfig {

// The text comes out without a trailing line feed. The writer is told to leave it off, and the
// loop strips one that still arrives, so the lengths callers take from the text cover JSON alone.
std::string WriteJson(const NetSDK::Json::Value& value)
{
    NetSDK::Json::FastWriter writer;
    writer.setTight(true);
    writer.omitEndingLineFeed();
    std::string text = writer.write(value);
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// A null text counts as a failed parse, which lets callers pass a pointer on without testing it
// first. The last argument of parse() turns off the collecting of comments in the text.
bool ParseJson(const char* text, NetSDK::Json::Value& out)
{
    if (text == nullptr) return false;
    NetSDK::Json::Reader reader;
    return reader.parse(std::string(text), out, false);
}

bool ParseJson(const std::string& text, NetSDK::Json::Value& out)
{
    NetSDK::Json::Reader reader;
    return reader.parse(text, out, false);
}

// The text fits whole or is not written at all. A text of 9 characters needs outSize 10, because
// the terminator takes one place; with outSize 9 the call returns false and out keeps what it
// held. An outSize of 0 fails even for an empty text.
bool CopyText(const std::string& text, char* out, uint32_t outSize)
{
    if (out == nullptr || text.size() >= outSize) return false;
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// Builds a reply with a null "params" and gives back what CopyText returns, so false here means
// that the buffer is missing or too small, not that ok was false.
bool WriteShortReply(uint32_t id, bool ok, char* out, uint32_t outSize)
{
    NetSDK::Json::Value reply;
    reply["id"] = id;
    reply["params"] = NetSDK::Json::Value();
    reply["result"] = ok;
    return CopyText(WriteJson(reply), out, outSize);
}

// A request without "id", or with one that is not a whole number, gives 0. The lookup on a const
// value does not add the member to the request.
uint32_t IdOf(const NetSDK::Json::Value& request)
{
    const NetSDK::Json::Value& id = request["id"];
    return id.isIntegral() ? id.asUInt() : 0u;
}

// Keeps the part before the first dot: "devVideoInput.factory.instance" becomes
// "devVideoInput.destroy". A name without a dot is kept whole, since find() then gives npos and
// substr() takes everything.
std::string DestroyMethodOf(const std::string& factoryMethod)
{
    const std::size_t dot = factoryMethod.find('.');
    return factoryMethod.substr(0, dot) + ".destroy";
}

// Fixes the end of the wait once, so that several exchanges in a row share one allowance. The
// steady clock keeps a change of the system time from stretching or cutting it. A waitMs below 1
// puts the end at the present moment, but remainingMs() does not use it in that case.
CallDeadline::CallDeadline(int waitMs)
    : m_waitMs(waitMs),
      m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs > 0 ? waitMs : 0))
{
}

// With a waitMs of 3000 and 1200 ms gone this gives 1800, and after the end it gives 0, never a
// negative number.
int CallDeadline::remainingMs() const
{
    // A wait of 0 or less is handed back unchanged and does not run down, so the called function
    // sees the same special value that the caller passed.
    if (m_waitMs < 1) return m_waitMs;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Half of what is left, rounded down: 3 gives 1. Values of 1 and below are returned as they are,
// so the last millisecond does not turn into 0 and a negative wait keeps its value.
int CallDeadline::halfMs() const
{
    const int left = remainingMs();
    return left > 1 ? left / 2 : left;
}

// Gets the remote object that a method must be sent to, and the destructor gives it back. With
// isFactory set, name is the factory method itself; otherwise ParseInstanceStr looks up the
// factory for name, and a name without a rule ends the constructor before any exchange.
ScopedInstance::ScopedInstance(CDevNewConfig& module, afk_device_s* device, const char* name, int channel, int waitMs,
                               bool isFactory)
    : m_module(module), m_device(device), m_deadline(waitMs)
{
    // Must be zero-filled, because ParseInstanceStr copies the factory name without its
    // terminator.
    char factory[260] = {};
    if (isFactory) {
        if (name == nullptr) return;
        m_factory = name;
    } else {
        if (!CDevNewConfig::ParseInstanceStr(name, factory)) return;
        m_factory = factory;
    }
    // The deadline was started in the initializer list, so the time this exchange takes is already
    // taken off what remainingMs() reports afterwards.
    m_id = m_module.GetInstance(device, m_factory.c_str(), channel, waitMs);
}

// An id of 0 means there is no object, so nothing is sent. The destroy method is derived from the
// factory name kept in m_factory.
ScopedInstance::~ScopedInstance()
{
    // Sent even when the wait is over: the device still releases the object.
    if (m_id != 0) m_module.DestroyInstance(m_device, DestroyMethodOf(m_factory).c_str(), m_id, remainingMs());
}


}  // namespace newconfig

namespace {

bool equalsNoCase(const char* a, const char* b) { return ::strcasecmp(a, b) == 0; }

// Case counts in this search, while inNoCase ignores it. Neither accepts a null name, so callers
// test for that first.
template <std::size_t N>
bool inExact(const std::array<const char*, N>& list, const char* name)
{
    for (const char* n : list)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

template <std::size_t N>
bool inNoCase(const std::array<const char*, N>& list, const char* name)
{
    for (const char* n : list)
        if (equalsNoCase(n, name)) return true;
    return false;
}

// Configurations served by the older text protocol.
constexpr std::array<const char*, 21> kTextProtocolNames = {
    "SnapInfo", "WaterMark", "FetchMoneyOverTime", "DeviceStatus", "HardDiskTank", "RaidGroup",
    "StoragePoolGroup", "StoragePositionGroup", "VideoInDevGroup", "IpsServer", "SpotMatrix", "DspEncodeCap",
    "SystemAttr", "HolidaySchedule", "HealthMail", "SplitTour", "HDMIMatrix", "DevRecordGroup",
    "IntelliMoveDetect", "StorageDevGroup", "RecordToGroup"};

// Configurations of the whole device (no channel).
constexpr std::array<const char*, 37> kGlobalNames = {
    "RainBrush", "TrafficSnapshot", "TrafficGlobal", "General", "TalvoRadar", "TransRadar", "LanDunRadar",
    "LanDunCoils", "RTSP", "Multicast", "videoDiagnosisServer.getCaps", "VideoDiagnosisProfile",
    "VideoDiagnosisTask", "VideoDiagnosisProject", "Comm", "Network", "NAS", "VideoOutputComposite",
    "MonitorCollection", "MetaDataServer", "LDAP", "ActiveDirectory", "FlashLight", "Judicature", "EncodePlan",
    "PicInPic", "VideoAnalyseWhole", "BurnFull", "DVRIP", "RemoteStorageLimit", "IPConflict", "PtzPreset",
    "TrafficTransferOffline", "VSP_GAYS", "ParkingSpaceLightState", "RemoteDevice", "AudioMatrixConfig"};

// Configurations the older generation serves.
constexpr std::array<const char*, 46> kF5Names = {
    "Record", "Encode", "MotionDetect", "Alarm", "BlindDetect", "LossDetect", "NetAlarm", "StorageNotExist",
    "StorageFailure", "StorageLowSpace", "NetAbort", "IPConflict", "SnapInfo", "NAS", "Ptz", "WaterMark",
    "RainBrush", "SpotMatrix", "HolidaySchedule", "HealthMail", "SplitTour", "DspEncodeCap", "SystemAttr",
    "FetchMoneyOverTime", "HardDiskTank", "RaidGroup", "AudioDetect", "MacConflict", "FireAlarm",
    "IntelliMoveDetect", "DeviceStatus", "StoragePoolGroup", "StoragePositionGroup", "VideoInDevGroup",
    "DevRecordGroup", "IpsServer", "StorageDevGroup", "RecordToGroup", "PicInPic", "MonitorTourCfg",
    "SpotTourCfg", "RecordSource", "VideoWidget", "VideoWaterMark", "VideoColor", "RemoteStorageLimit"};

// Links a configuration name to the name the older generation uses for it. Two names may share one
// target: VideoWidget and VideoColor both lead to Encode.
struct NamePair {
    const char* f6;
    const char* f5;
};
constexpr std::array<NamePair, 5> kF5NameOf = {{{"RecordSource", "Record"},
                                                 {"VideoWidget", "Encode"},
                                                 {"VideoWaterMark", "WaterMark"},
                                                 {"VideoColor", "Encode"},
                                                 {"RemoteStorageLimit", "NAS"}}};

// Factory methods, which need no instance themselves.
constexpr std::array<const char*, 14> kFactoryMethods = {
    "devVideoInput.factory.instance", "devVideoAnalyse.factory.instance", "userManager.factory.instance",
    "videoStatServer.factory.instance", "videoDiagnosisServer.factory.instance",
    "devIntelliTracker.factory.instance", "trafficSnap.factory.instance", "alarm.factory.instance",
    "netApp.factory.instance", "masterSlaveTracker.factory.instance", "recordManager.factory.instance",
    "RecordUpdater.factory.instance", "ptz.factory.instance", "devComm.factory.instance"};

// A method whose name starts with one of the prefixes needs an object from the factory. An unused
// place in the array is null, and a rule may fill all five.
struct InstanceRule {
    std::array<const char*, 5> prefixes;  // null-terminated
    const char* factory;
};
constexpr std::array<InstanceRule, 11> kInstanceRules = {{
    {{"devVideoInput.getCaps", "devVideoInput.getFocusStatus", "devVideoInput.getCapsEx"},
     "devVideoInput.factory.instance"},
    {{"devVideoAnalyse.getCaps"}, "devVideoAnalyse.factory.instance"},
    {{"userManager.getActiveUserInfoAll"}, "userManager.factory.instance"},
    {{"videoStatServer.getSummary"}, "videoStatServer.factory.instance"},
    {{"VideoDiagnosisProfile", "VideoDiagnosisTask", "VideoDiagnosisProject", "videoDiagnosisServer.getCaps",
      "videoDiagnosisServer.getState"},
     "videoDiagnosisServer.factory.instance"},
    {{"trafficSnap.getDeviceStatus"}, "trafficSnap.factory.instance"},
    {{"alarm.getAlarmCaps"}, "alarm.factory.instance"},
    {{"MasterSlaveTrackerGlobal"}, "masterSlaveTracker.factory.instance"},
    {{"recordManager.getCaps"}, "recordManager.factory.instance"},
    {{"ptz.getCurrentProtocolCaps", "PtzPreset"}, "ptz.factory.instance"},
    {{"videoDiagnosisServerManager.getState", "videoDiagnosisServerManager.getCaps"},
     "videoDiagnosisServerManager.factory.instance"},
}};

}  // namespace

// The table holds the exceptions, so an unlisted name counts as F6, and so does a null one. The
// comparison is exact: "snapinfo" is not found and gives true.
bool CDevNewConfig::IsF6Config(const char* name) { return name == nullptr || !inExact(kTextProtocolNames, name); }

// Works by exclusion: a name that is not in the global list is taken to have a channel, so a new
// device-wide configuration has to be added there. Null and empty names give false.
bool CDevNewConfig::IsConfigWithChannel(const char* name)
{
    if (name == nullptr || *name == '\0') return false;
    return !inNoCase(kGlobalNames, name);
}

bool CDevNewConfig::IsF5Config(const char* name) { return name != nullptr && inExact(kF5Names, name); }

// Without an entry in the table the caller's own pointer comes back, null included, so the result
// may live no longer than the name passed in. Otherwise it points to a constant.
const char* CDevNewConfig::F5NameOf(const char* name)
{
    if (name == nullptr) return name;
    for (const NamePair& p : kF5NameOf)
        if (equalsNoCase(p.f6, name)) return p.f5;
    return name;
}

// Writes the factory for name to out and returns true, or returns false with out untouched. The
// buffer must be zero-filled and longer than the longest factory name in the rules.
bool CDevNewConfig::ParseInstanceStr(const char* name, char* out)
{
    if (name == nullptr || *name == '\0' || out == nullptr) return false;
    // A factory method is sent without an object. This stops the lookup at once when GetInstance
    // sends a factory method through GetDevFunctionInfo, which builds a ScopedInstance of its own.
    if (inNoCase(kFactoryMethods, name)) return false;
    const std::string_view n(name);
    for (const InstanceRule& rule : kInstanceRules) {
        for (const char* prefix : rule.prefixes) {
            // Ends a rule with fewer than five prefixes. The rule for videoDiagnosisServer uses
            // all five, and there the loop ends by itself.
            if (prefix == nullptr) break;
            // Matches at the start of the name, and case counts. "devVideoInput.getCapsEx" already
            // matches "devVideoInput.getCaps", which does no harm as both have the same factory.
            // "videoDiagnosisServerManager.getCaps" does not match "videoDiagnosisServer.getCaps",
            // because the texts differ after "Server".
            if (n.rfind(prefix, 0) == 0) {
                std::memcpy(out, rule.factory, std::strlen(rule.factory));
                return true;
            }
        }
    }
    return false;
}
