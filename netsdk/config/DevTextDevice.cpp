// Device settings over named parameters: the OSD switch, the on-vehicle
// general settings, the SIP registration and the streaming protocol.
#include <strings.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "netsdk/config/DevTextConfig.h"
#include "netsdk/config/TextConfigUtil.h"
#include "netsdk/include/qxnetsdk_api.h"

using namespace textconfig;

namespace {

// Every failure in GetDevNewConfig_SIPAbility after the argument check ends in this one result, so
// a failed query and a protocol name missing from kStreamProtocols look the same to the caller.
const int kNoAbility = code(0x80000172u);

constexpr std::size_t kValue = 64;
constexpr std::size_t kSipValue = 128;
constexpr int kOsdReply = 512;
constexpr int kVehicleReply = 1024;
constexpr int kSipReply = 4096;
constexpr int kAbilityReply = 1024;
constexpr const char* kOsdName = "Talvo.Device.Oem.Sorvan.Video.OSD";
constexpr const char* kVehicleName = "Talvo.Device.OnVehicle.General";
constexpr const char* kSipName = "Talvo.Device.StreamMedia.SIP.Cfg";
constexpr const char* kStreamName = "Talvo.Device.StreamMedia.Info";
// The order is tied to QX_NODISK_IGNORE and QX_NODISK_REBOOT: the vehicle setter picks a name with
// bEventNoDisk - 1, so the two constants must be 1 and 2, and the getter maps the same names back.
constexpr std::array<const char*, 2> kNoDiskNames = {"Ignore", "Reboot"};
// The position of a name is the number stored in emProtocolType: "SIP" gives 1 and "RTSP" gives 2.
// Reordering or inserting names changes what callers receive.
constexpr std::array<const char*, 3> kStreamProtocols = {"", "SIP", "RTSP"};

using Row = CTextConfig::KeyRow;
using F = CTextConfig::Field;
using V = QXDEV_ABOUT_VEHICLE_CFG;
using S = _QXDEV_SIP_CFG;

// Before "Event.NoDisk:" (all required) and after it (all optional).
constexpr Row kVehicleFirst[] = {
    {"AutoBoot.Enable:", true, F::Positive, offsetof(V, bAutoBootEnable), 1, 0, 0},
    {"AutoBoot.Day:", true, F::Number, offsetof(V, dwAutoBootTime), 4, 0, 0},
    {"AutoShutDown.Enable:", true, F::Positive, offsetof(V, bAutoShutDownEnable), 1, 0, 0},
    {"AutoShutDown.Day:", true, F::Number, offsetof(V, dwAutoShutDownTime), 4, 0, 0},
    {"AutoShutDown.DelayTime:", true, F::Number, offsetof(V, dwShutDownDelayTime), 4, 0, 0},
};
// Event.NoDisk carries a name that GetDevNewConfig_VehicleCfg translates itself, so it has no row
// here or in kVehicleFirst. Each row ties a key to the offset of the field it fills; a field whose
// type changes needs the kind and size in its row changed too.
constexpr Row kVehicleRest[] = {
    {"Wifi.Enable:", false, F::Byte, offsetof(V, bWifiEnable), 1, 0, 0},
    {"UpperSpeed.Enable:", false, F::Positive, offsetof(V, bUpperSpeedEnable), 1, 0, 0},
    {"LowerSpeed.Enable:", false, F::Byte, offsetof(V, bLowerSpeedEnable), 1, 0, 0},
    {"UpperSpeed.Value:", false, F::Number, offsetof(V, dwUpperSpeedValue), 4, 0, 0},
    {"LowerSpeed.Value:", false, F::Number, offsetof(V, dwLowerSpeedValue), 4, 0, 0},
    {"UpperSpeed.DelayTime:", false, F::Number, offsetof(V, dwUpperSpeedDelayTime), 4, 0, 0},
    {"LowerSpeed.DelayTime:", false, F::Number, offsetof(V, dwLowerSpeedDelayTime), 4, 0, 0},
    {"AlarmMask.Enable:", false, F::Number, offsetof(V, bAlarmMaskEnable), 4, 0, 0},
    {"UpperSpeedAlarmRecord.Enable:", false, F::NonZero, offsetof(V, bUpperSpeedAlarmRecord), 1, 0, 0},
    {"LowerSpeedAlarmRecord.Enable:", false, F::NonZero, offsetof(V, bLowerSpeedAlarmRecord), 1, 0, 0},
};

// Before "RegTime:" and after it; every key is required.
constexpr Row kSipFirst[] = {
    {"UnregisterOnReboot:", true, F::NonZero, offsetof(S, bUnregOnBoot), 1, 0, 0, kSipValue},
    {"AccoutName:", true, F::Text, offsetof(S, szAccoutName), 64, 0, 0, kSipValue},
    {"SIPServer:", true, F::Text, offsetof(S, szSIPServer), 128, 0, 0, kSipValue},
    {"Proxy:", true, F::Text, offsetof(S, szOutBoundProxy), 128, 0, 0, kSipValue},
    {"Enable:", true, F::NonZero, offsetof(S, bEnable), 1, 0, 0, kSipValue},
    {"UserID:", true, F::Number, offsetof(S, dwSIPUsrID), 4, 0, 0, kSipValue},
    {"AuthID:", true, F::Number, offsetof(S, dwAuthID), 4, 0, 0, kSipValue},
    {"AuthPassword:", true, F::Text, offsetof(S, szAuthPassword), 64, 0, 0, kSipValue},
    {"NotifyID:", true, F::Text, offsetof(S, szNotifyID), 128, 0, 0, kSipValue},
    {"STUNServer:", true, F::Text, offsetof(S, szSTUNServer), 128, 0, 0, kSipValue},
    {"RegExpiration:", true, F::Number, offsetof(S, dwRegExp), 4, 0, 0, kSipValue},
};
// RegTime holds six numbers in one value, which the SIP getter parses with sscanf, so it has no
// row in either SIP table.
constexpr Row kSipRest[] = {
    {"LocalSIPPort:", true, F::Number, offsetof(S, dwLocalSIPPort), 4, 0, 0, kSipValue},
    {"LocalRTPPort:", true, F::Number, offsetof(S, dwLocalRTPPort), 4, 0, 0, kSipValue},
};



}  // namespace

// --- OSD switch --------------------------------------------------------------------------

int CTextConfig::GetDevNewConfig_OSDEnable(afk_device_s* device, QXDEV_OSD_ENABLE_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    std::string request = head("GetParameterValues", kOsdName).text();
    std::string reply;
    const int r = Query(device, TextRequest::VideoOsdQuery, request.data(), kOsdReply, reply, waitMs);
    if (r < 0) return r;
    char value[kValue] = {};
    // The search for "Port:" starts at the position found here, so the port line is expected
    // behind the enable line.
    const std::size_t at = GetProtocolValue(reply, "Enable:", 0, value, sizeof value);
    if (at == std::string::npos) return kRefused;
    // atoi gives 0 for a value without leading digits, so such a text reads as disabled, while a
    // nonzero number is stored as 1. The field is set before the port is looked up, so a refusal
    // over the port leaves bEnable already changed.
    cfg->bEnable = std::atoi(value) != 0 ? 1 : 0;
    if (GetProtocolValue(reply, "Port:", at, value, sizeof value) == std::string::npos) return kRefused;
    cfg->nPort = std::atoi(value);
    return 0;
}

int CTextConfig::SetDevNewConfig_OSDEnable(afk_device_s* device, const QXDEV_OSD_ENABLE_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    TextLines lines = head("SetParameterValues", kOsdName);
    lines.add("Enable:", cfg->bEnable);
    lines.add("Port:", cfg->nPort);
    std::string text = lines.text();
    // Without a setup function in the transport nothing can be sent; the finished text is then
    // dropped.
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::VideoOsdSet, text.data(), waitMs);
}

// --- on-vehicle general ----------------------------------------------------------------------

int CTextConfig::GetDevNewConfig_VehicleCfg(afk_device_s* device, QXDEV_ABOUT_VEHICLE_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    std::string request = head("GetParameterValues", kVehicleName).text();
    std::string reply;
    const int r = Query(device, TextRequest::VehicleGeneralQuery, request.data(), kVehicleReply, reply, waitMs);
    if (r < 0) return r;
    // The record is cleared only after the query has succeeded, so a failed query leaves the
    // caller's values alone. A refusal further down returns a record that is cleared and partly
    // filled.
    std::memset(cfg, 0, sizeof *cfg);
    int w = ReadKeys(reply, kVehicleFirst, std::size(kVehicleFirst), cfg);
    if (w < 0) return w;
    char value[kValue] = {};
    // The key must be present and hold one of the two known names, compared without regard to
    // case; another name is refused rather than replaced by a default.
    if (GetProtocolValue(reply, "Event.NoDisk:", 0, value, sizeof value) == std::string::npos) return kRefused;
    if (::strcasecmp(value, kNoDiskNames[0]) == 0) cfg->bEventNoDisk = QX_NODISK_IGNORE;
    else if (::strcasecmp(value, kNoDiskNames[1]) == 0) cfg->bEventNoDisk = QX_NODISK_REBOOT;
    else return kRefused;
    w = ReadKeys(reply, kVehicleRest, std::size(kVehicleRest), cfg);
    // On success the query's own nonnegative result is passed on, not a fixed 0, so callers should
    // test for a negative value.
    return w < 0 ? w : r;
}

int CTextConfig::SetDevNewConfig_VehicleCfg(afk_device_s* device, const QXDEV_ABOUT_VEHICLE_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    // An action without a name cannot be sent.
    if (cfg->bEventNoDisk != QX_NODISK_IGNORE && cfg->bEventNoDisk != QX_NODISK_REBOOT) return kIllegal;
    TextLines lines = head("SetParameterValues", kVehicleName);
    lines.add("AutoBoot.Enable:", cfg->bAutoBootEnable);
    lines.add("AutoBoot.Day:", cfg->dwAutoBootTime);
    lines.add("AutoShutDown.Enable:", cfg->bAutoShutDownEnable);
    lines.add("AutoShutDown.Day:", cfg->dwAutoShutDownTime);
    lines.add("AutoShutDown.DelayTime:", cfg->dwShutDownDelayTime);
    lines.add("Event.NoDisk:", kNoDiskNames[cfg->bEventNoDisk - 1]);
    // The two speed switches are reduced to 1 or 0, so a stored 5 goes out as 1. The other
    // switches are passed on as the record holds them.
    lines.add("UpperSpeed.Enable:", cfg->bUpperSpeedEnable != 0 ? 1L : 0L);
    lines.add("UpperSpeed.Value:", cfg->dwUpperSpeedValue);
    lines.add("UpperSpeed.DelayTime:", cfg->dwUpperSpeedDelayTime);
    lines.add("LowerSpeed.Enable:", cfg->bLowerSpeedEnable != 0 ? 1L : 0L);
    lines.add("LowerSpeed.Value:", cfg->dwLowerSpeedValue);
    lines.add("LowerSpeed.DelayTime:", cfg->dwLowerSpeedDelayTime);
    lines.add("AlarmMask.Enable:", cfg->bAlarmMaskEnable);
    lines.add("UpperSpeedAlarmRecord.Enable:", cfg->bUpperSpeedAlarmRecord);
    lines.add("LowerSpeedAlarmRecord.Enable:", cfg->bLowerSpeedAlarmRecord);
    std::string text = lines.text();
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::VehicleGeneralSet, text.data(), waitMs);
}

// --- SIP registration and the streaming protocol -----------------------------------------------

int CTextConfig::GetDevNewConfig_SIPConfig(afk_device_s* device, int channel, _QXDEV_SIP_CFG* cfg, int waitMs)
{
    // Unlike the OSD and vehicle calls, the SIP calls also refuse a wait below 1 before anything
    // is built or sent.
    if (cfg == nullptr || waitMs < 1) return kIllegal;
    TextLines request = head("GetParameterValues", kSipName);
    // channel counts from 0 and the request counts from 1: channel 0 asks for "Chan:1". The setter
    // adds the same 1, so both address the same channel.
    request.add("Chan:", channel + 1);
    std::string text = request.text();
    std::string reply;
    const int r = Query(device, TextRequest::SipConfigQuery, text.data(), kSipReply, reply, waitMs);
    if (r < 0) return r;
    std::memset(cfg, 0, sizeof *cfg);
    int w = ReadKeys(reply, kSipFirst, std::size(kSipFirst), cfg);
    if (w < 0) return w;
    char value[kSipValue] = {};
    if (GetProtocolValue(reply, "RegTime:", 0, value, sizeof value) == std::string::npos) return kRefused;
    int32_t* t = cfg->stuRegTime;
    // sscanf fills the numbers from the left and stops at the first mismatch. "2024/5/6/7/8/9"
    // sets t[0] to 2024 and t[5] to 9; "2024/5" sets two and leaves the other four at the 0 from
    // the clearing above, without failing the read.
    std::sscanf(value, "%d/%d/%d/%d/%d/%d", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5]);
    w = ReadKeys(reply, kSipRest, std::size(kSipRest), cfg);
    return w < 0 ? w : 0;
}

// cfg is not const because the call writes terminators into the caller's arrays before reading
// them. A text that fills its array completely loses its last character, in the caller's record as
// well as in the request.
int CTextConfig::SetDevNewConfig_SIPConfig(afk_device_s* device, int channel, _QXDEV_SIP_CFG* cfg, int waitMs)
{
    if (cfg == nullptr || waitMs < 1) return kIllegal;
    // The six texts are terminated at their last byte in the caller's record.
    cfg->szAccoutName[sizeof cfg->szAccoutName - 1] = '\0';
    cfg->szSIPServer[sizeof cfg->szSIPServer - 1] = '\0';
    cfg->szOutBoundProxy[sizeof cfg->szOutBoundProxy - 1] = '\0';
    cfg->szAuthPassword[sizeof cfg->szAuthPassword - 1] = '\0';
    cfg->szNotifyID[sizeof cfg->szNotifyID - 1] = '\0';
    cfg->szSTUNServer[sizeof cfg->szSTUNServer - 1] = '\0';
    TextLines lines = head("SetParameterValues", kSipName);
    lines.add("Chan:", channel + 1);
    lines.add("UnregisterOnReboot:", cfg->bUnregOnBoot);
    lines.add("AccoutName:", fieldText(cfg->szAccoutName));
    lines.add("SIPServer:", fieldText(cfg->szSIPServer));
    lines.add("Proxy:", fieldText(cfg->szOutBoundProxy));
    lines.add("Enable:", cfg->bEnable);
    lines.add("UserID:", cfg->dwSIPUsrID);
    lines.add("AuthID:", cfg->dwAuthID);
    lines.add("AuthPassword:", fieldText(cfg->szAuthPassword));
    lines.add("NotifyID:", fieldText(cfg->szNotifyID));
    lines.add("STUNServer:", fieldText(cfg->szSTUNServer));
    lines.add("RegExpiration:", cfg->dwRegExp);
    lines.add("LocalSIPPort:", cfg->dwLocalSIPPort);
    lines.add("LocalRTPPort:", cfg->dwLocalRTPPort);
    // TextLines::add leaves out a refused text and remembers the refusal. Testing ok() once after
    // the last line stops a request that would lack, for example, its server or password line.
    if (!lines.ok()) return kIllegal;
    std::string text = lines.text();
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::SipConfigSet, text.data(), waitMs);
}

// Reads the name of the streaming protocol and turns it into its position in kStreamProtocols.
// ability is written only on a match, so it keeps its old value on failure.
int CTextConfig::GetDevNewConfig_SIPAbility(afk_device_s* device, QX_STREAM_MEDIA_EN* ability, int waitMs)
{
    if (ability == nullptr || waitMs < 1) return kIllegal;
    std::string request = head("GetParameterNames", kStreamName).text();
    std::string reply;
    if (Query(device, TextRequest::StreamMediaInfoQuery, request.data(), kAbilityReply, reply, waitMs) < 0)
        return kNoAbility;
    char value[kValue] = {};
    if (GetProtocolValue(reply, "ProtocolType:", 0, value, sizeof value) == std::string::npos) return kNoAbility;
    for (std::size_t k = 0; k < kStreamProtocols.size(); ++k) {
        // The comparison ignores case: "rtsp" matches at k = 2, so 2 is stored and the call
        // succeeds.
        if (::strcasecmp(value, kStreamProtocols[k]) == 0) {
            ability->emProtocolType = static_cast<int32_t>(k);
            return 0;
        }
    }
    return kNoAbility;
}
