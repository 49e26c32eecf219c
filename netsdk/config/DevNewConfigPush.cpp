// Push-notification registration: the phone's registration packed into the
// JSON object of its configuration entry, written and deleted by name.
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "netsdk/config/NewConfigUtil.h"
#include "netsdk/transport/platform/SdkTables.h"

using namespace newconfig;
using NetSDK::Json::Value;

namespace {

using Cfg = tagNET_MOBILE_PUSH_NOTIFY_CFG;
using Del = tagNET_MOBILE_PUSH_NOTIFY_CFG_DEL;

// One member of a versioned record: where it is, how long, and whether it
// is a string (copied up to one character less than its array and ended).
struct Member {
    std::size_t offset;
    std::size_t size;
    bool text;
};
// Takes offset and size from the structure itself, so the tables stay right when a field changes
// its length. A field that is added needs an entry of its own, or ConvertMembers leaves it out.
#define PUSH_MEMBER(T, m, text) Member{offsetof(T, m), sizeof(T::m), text}

// dwSize is missing on purpose, as each record keeps its own. pstuSubscribes is copied as a
// pointer, so the subscriptions stay the caller's and must remain valid until the packet is built.
constexpr Member kCfgMembers[] = {
    PUSH_MEMBER(Cfg, szRegisterID, true),      PUSH_MEMBER(Cfg, szAppID, true),
    PUSH_MEMBER(Cfg, nServerType, false),      PUSH_MEMBER(Cfg, nPushGatewayType, false),
    PUSH_MEMBER(Cfg, nPeriodOfValidity, false), PUSH_MEMBER(Cfg, szAuthServerAddr, true),
    PUSH_MEMBER(Cfg, nAuthServerPort, false),  PUSH_MEMBER(Cfg, szPushServerAddr, true),
    PUSH_MEMBER(Cfg, nPushServerPort, false),  PUSH_MEMBER(Cfg, szDevName, true),
    PUSH_MEMBER(Cfg, szDevID, true),           PUSH_MEMBER(Cfg, szUser, true),
    PUSH_MEMBER(Cfg, szPassword, true),        PUSH_MEMBER(Cfg, szCertificate, true),
    PUSH_MEMBER(Cfg, szSecretKey, true),       PUSH_MEMBER(Cfg, nSubScribeNum, false),
    PUSH_MEMBER(Cfg, nSubScribeMax, false),    PUSH_MEMBER(Cfg, pstuSubscribes, false),
    PUSH_MEMBER(Cfg, stuPushServerMain, false), PUSH_MEMBER(Cfg, stuPushRedirectServer, false),
};
constexpr Member kDelMembers[] = {PUSH_MEMBER(Del, szRegisterID, true), PUSH_MEMBER(Del, szAppID, true)};
#undef PUSH_MEMBER

// Copies the members both records' sizes cover whole.
template <std::size_t N>
void ConvertMembers(const void* from, void* to, const Member (&members)[N])
{
    if (from == nullptr || to == nullptr) return;
    uint32_t fromSize = 0, toSize = 0;
    // Both records must begin with their 32-bit size. It has to be set in the target too, since a
    // size of 0 on either side ends the function with nothing copied.
    std::memcpy(&fromSize, from, sizeof fromSize);
    std::memcpy(&toSize, to, sizeof toSize);
    if (fromSize == 0 || toSize == 0) return;
    const auto* src = static_cast<const char*>(from);
    auto* dst = static_cast<char*>(to);
    for (const Member& m : members) {
        // A member at offset 100 with 4 bytes needs both sizes to be at least 104. Otherwise it is
        // skipped and the target keeps its value, which lets callers with a shorter record be
        // served.
        if (fromSize < m.offset + m.size || toSize < m.offset + m.size) continue;
        if (m.text) {
            // Leaves room for the terminator: an array of 64 filled to the last character arrives
            // as 63 characters and a zero.
            const std::size_t n = ::strnlen(src + m.offset, m.size - 1);
            std::memcpy(dst + m.offset, src + m.offset, n);
            dst[m.offset + n] = '\0';
        } else {
            std::memcpy(dst + m.offset, src + m.offset, m.size);
        }
    }
}

// A string of a fixed array, never read past the array.
template <std::size_t N>
std::string text(const char (&a)[N])
{
    // An array without a terminator gives all N characters.
    return std::string(a, ::strnlen(a, N));
}

// Texts by number; numbers outside the table give "".
template <std::size_t N>
const char* named(int value, const char* const (&names)[N], int first)
{
    // With first 1, the value 1 takes index 0 and the value 0 becomes -1, which gives the empty
    // text.
    const int i = value - first;
    return i >= 0 && i < static_cast<int>(N) ? names[i] : "";
}

constexpr const char* kServerTypes[] = {"Apple", "Android", "TALVO_CLOUD"};                                // from 1
constexpr const char* kGatewayTypes[] = {"ApplePush", "AndroidTalvoPush", "AndroidJPush", "AndroidGCM"};  // from 1
constexpr const char* kSubCodes[] = {"Loss", "Cover", "Frozen", "Light", "Dark", "SceneChange"};           // from 0

// Setting and deleting both build the name here, so a registration is found again under the same
// two ids. "R1" and "A1" give "MobilePushNotificationCfg.R1+A1". Both texts must be terminated,
// which ConvertMembers sees to.
std::string EntryName(const char* registerId, const char* appId)
{
    return std::string("MobilePushNotificationCfg.") + registerId + "+" + appId;
}

}  // namespace

// Needs a subscription array even when the count is 0. On failure out is left as it was, because
// it is assigned at the very end.
bool CDevNewConfig::MobilePushNotifyCfgPacket(const tagNET_MOBILE_PUSH_NOTIFY_CFG* cfg, std::string& out)
{
    if (cfg == nullptr || cfg->pstuSubscribes == nullptr) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParam, "Parameters pstuSubscribes invalid");
        return false;
    }
    Value root;
    root["RegisterID"] = text(cfg->szRegisterID);
    root["AppID"] = text(cfg->szAppID);
    // A number outside the table does not fail the packet; the member is sent as an empty text.
    // The gateway type below and the SubCode of a subscription follow the same rule.
    root["ServerType"] = named(cfg->nServerType, kServerTypes, 1);
    root["PushGatewayType"] = named(cfg->nPushGatewayType, kGatewayTypes, 1);
    root["PeriodOfValidity"] = cfg->nPeriodOfValidity;
    root["AuthServerAddr"] = text(cfg->szAuthServerAddr);
    root["AuthServerPort"] = cfg->nAuthServerPort;
    root["PushServerAddr"] = text(cfg->szPushServerAddr);
    root["PushServerPort"] = cfg->nPushServerPort;
    root["DevName"] = text(cfg->szDevName);
    root["DevID"] = text(cfg->szDevID);
    root["User"] = text(cfg->szUser);
    root["Password"] = text(cfg->szPassword);
    root["Certificate"] = text(cfg->szCertificate);
    root["SecretKey"] = text(cfg->szSecretKey);
    // The count alone ends the loop, so the array must hold at least nSubScribeNum entries. With 0
    // or less the "Subscribes" member is not created.
    for (int i = 0; i < cfg->nSubScribeNum; ++i) {
        const tagNET_MOBILE_PUSH_NOTIFY_SUBSCRIBE& s = cfg->pstuSubscribes[i];
        Value& e = root["Subscribes"][i];
        // Zero-filled, so the code is an empty text if the conversion writes nothing.
        char code[128] = {};
        AlarmTypeToString(static_cast<unsigned>(s.nCode), code, sizeof code, 0);
        e["Code"] = code;
        e["Sound"] = text(s.szSound);
        e["SubCode"] = named(s.nSubCode, kSubCodes, 0);
        // Keeps the loop inside nIndexes when the count is larger than the array. A count of 0 or
        // less leaves "Indexs" out.
        const int indexes = s.nIndexCount < NET_PUSH_MAX_INDEXES ? s.nIndexCount : NET_PUSH_MAX_INDEXES;
        for (int k = 0; k < indexes; ++k) e["Indexs"][k] = s.nIndexes[k];
        e["CallNoAnswered"]["Number"] = text(s.szNumber);
    }
    // Both servers take the same shape under their own key. The pairs hold pointers, so the
    // structures are not copied, and both objects are written even when an address is empty.
    for (const auto& [key, server] : {std::pair{"PushServerMain", &cfg->stuPushServerMain},
                                      std::pair{"PushRedirectServer", &cfg->stuPushRedirectServer}}) {
        root[key]["Address"] = text(server->szAddress);
        root[key]["Port"] = server->nPort;
    }
    out = WriteJson(root);
    return true;
}

// Brings the caller's record to the current layout, packs it as JSON and writes it under its entry
// name.
int CDevNewConfig::SetMobilePushNotificationCfg(afk_device_s* device, const tagNET_MOBILE_PUSH_NOTIFY_CFG* cfg,
                                                int* error, int* restart, int waitMs)
{
    if (cfg == nullptr || cfg->dwSize == 0) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParam, "pstuCfg is null or dwSize is zero");
        return kIllegalParam;
    }
    // A wait below 1 is replaced by the host's general wait before SetDevConfig sees it.
    if (waitMs < 1) waitMs = m_host->GeneralWaitMs();
    // The braces zero the record, so members the caller's version lacks read as 0, empty or null.
    // The nothrow form gives null when memory runs out, which becomes kNoMemory instead of an
    // exception.
    std::unique_ptr<Cfg> work(new (std::nothrow) Cfg{});
    if (work == nullptr) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceMemory, "new NET_MOBILE_PUSH_NOTIFY_CFG failed");
        return kNoMemory;
    }
    // Has to come before ConvertMembers, which copies nothing into a record of size 0.
    work->dwSize = sizeof(Cfg);
    ConvertMembers(cfg, work.get(), kCfgMembers);
    std::string json;
    // A caller's record too short to contain pstuSubscribes leaves that pointer null, and the call
    // ends here with kIllegalParam.
    if (!MobilePushNotifyCfgPacket(work.get(), json)) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParam, "MobilePushNotifyCfgPacket failed");
        return kIllegalParam;
    }
    const std::string name = EntryName(work->szRegisterID, work->szAppID);
    // The length passed includes the terminator, hence the + 1.
    return SetDevConfig(device, name.c_str(), -1, json.data(), static_cast<uint32_t>(json.size() + 1), error, restart,
                        waitMs);
}

// Checks its own input record alone; a null device or out is turned down by DeleteDevConfig, which
// also checks the size in out. The wait is passed on as given, without the replacement made when
// setting.
int CDevNewConfig::DelMobilePushNotifyCfg(afk_device_s* device, const tagNET_MOBILE_PUSH_NOTIFY_CFG_DEL* in,
                                          tagNET_OUT_DELETECFG* out, int waitMs)
{
    if (in == nullptr || in->dwSize == 0) {
        NEWCONFIG_LOG(SDKLOG_ERROR, kTraceParam, "pInParam is null or dwSize is zero");
        return kIllegalParam;
    }
    Del work{};
    work.dwSize = sizeof work;
    ConvertMembers(in, &work, kDelMembers);
    const std::string name = EntryName(work.szRegisterID, work.szAppID);
    // The request holds a pointer into name, so name must stay unchanged until DeleteDevConfig
    // returns.
    const tagNET_IN_DELETECFG request{sizeof(tagNET_IN_DELETECFG), {name.c_str()}};
    return DeleteDevConfig(device, &request, out, waitMs);
}
