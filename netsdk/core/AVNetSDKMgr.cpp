/*
 * Loads the avnetsdk library from the folder this code was itself loaded from and passes device
 * calls to it through a table of looked-up entry points. GetAVNetSDKMgr creates the one bridge on
 * first use, and its constructor fills that table before any call can read it. Login stores a
 * shared record for each device under the library's handle, the callbacks and the talk and play
 * lookups find it there, and Logout removes it. The recursive table lock guards the records' map;
 * each record's own maps have locks that are taken after it, never before.
 */
#include "netsdk/core/AVNetSDKMgr.h"

#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>
#include <new>
#include <vector>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/Manager.h"
#include "netsdk/transport/platform/JsonValue.h"

using namespace AV_NETSDK;

namespace {

constexpr const char* kBridgeSource = "avnetsdk";

// The slot is stored beside the name, so the order of the rows does not matter when loading. The
// names go to dlsym exactly as spelled, including the one without the AV_ prefix, so tidying one
// up would leave its slot empty.
struct AVNameRow {
    AVSlot slot;
    const char* name;
};

// The names the library exports, in its own order.
constexpr AVNameRow kAVNames[] = {
    {AVSlot::Startup, "AV_Startup"}, {AVSlot::Cleanup, "AV_Cleanup"}, {AVSlot::GetLastError, "AV_GetLastError"},
    {AVSlot::GetSDKVersion, "AV_GetSDKVersion"}, {AVSlot::Login, "AV_Login"}, {AVSlot::Logout, "AV_Logout"},
    {AVSlot::StartLogin, "AV_StartLogin"}, {AVSlot::StopLogin, "AV_StopLogin"}, {AVSlot::LogOpen, "AV_LogOpen"},
    {AVSlot::LogClose, "AV_LogClose"}, {AVSlot::Subscribe, "AV_Subscribe"},
    {AVSlot::StopSubscribe, "AV_StopSubscribe"}, {AVSlot::QueryRealPlayURL, "AV_QueryRealPlayURL"},
    {AVSlot::RealPlay, "AV_RealPlay"}, {AVSlot::StopRealPlay, "AV_StopRealPlay"},
    {AVSlot::SaveRealData, "AV_SaveRealData"}, {AVSlot::StopSaveRealData, "AV_StopSaveRealData"},
    {AVSlot::CapturePicture, "AV_CapturePicture"}, {AVSlot::ClientSetVideoEffect, "AV_ClientSetVideoEffect"},
    {AVSlot::ClientGetVideoEffect, "AV_ClientGetVideoEffect"}, {AVSlot::OpenSound, "AV_OpenSound"},
    {AVSlot::SetVolume, "AV_SetVolume"}, {AVSlot::CloseSound, "AV_CloseSound"}, {AVSlot::StartPTZ, "AV_StartPTZ"},
    {AVSlot::ControlPTZ, "AV_ControlPTZ"}, {AVSlot::StopPTZ, "AV_StopPTZ"},
    {AVSlot::ControlDevice, "AV_ControlDevice"}, {AVSlot::StartUpgrade, "AV_StartUpgrade"},
    {AVSlot::ExecuteUpgrade, "AV_ExecuteUpgrade"}, {AVSlot::StopUpgrade, "AV_StopUpgrade"},
    {AVSlot::QueryState, "AV_QueryState"}, {AVSlot::GetUserAuthorityList, "AV_GetUserAuthorityList"},
    {AVSlot::GetUserGroupList, "AV_GetUserGroupList"}, {AVSlot::GetUserList, "AV_GetUserList"},
    {AVSlot::GetActiveUserList, "AV_GetActiveUserList"}, {AVSlot::OperateUser, "AV_OperateUser"},
    {AVSlot::QueryConfig, "AV_QueryConfig"}, {AVSlot::SetupConfig, "AV_SetupConfig"},
    {AVSlot::GetDeviceTime, "AV_GetDeviceTime"}, {AVSlot::SetDeviceTime, "AV_SetDeviceTime"},
    {AVSlot::QuerySystemInfo, "AV_QuerySystemInfo"}, {AVSlot::QueryNewSystemInfo, "AV_QueryNewSystemInfo"},
    {AVSlot::QueryLog, "AV_QueryLog"}, {AVSlot::GetNextLog, "AV_GetNextLog"},
    {AVSlot::QueryLogCount, "AV_QueryLogCount"}, {AVSlot::StopQueryLog, "AV_StopQueryLog"},
    {AVSlot::StartUpLoadFile, "AV_StartUpLoadFile"}, {AVSlot::StopUpLoadFile, "AV_StopUpLoadFile"},
    {AVSlot::StartDownLoadFile, "AV_StartDownLoadFile"}, {AVSlot::StopDownLoadFile, "AV_StopDownLoadFile"},
    {AVSlot::GetFileList, "AV_GetFileList"}, {AVSlot::RemoveRemoteFiles, "AV_RemoveRemoteFiles"},
    {AVSlot::SetDeviceMode, "AV_SetDeviceMode"}, {AVSlot::StartTalk, "AV_StartTalk"},
    {AVSlot::StopTalk, "AV_StopTalk"}, {AVSlot::SendTalkData, "AV_SendTalkData"}, {AVSlot::AudioDec, "AV_AudioDec"},
    {AVSlot::AudioDecEx, "AV_AudioDecEx"}, {AVSlot::AudioBroadcastAddDev, "AV_AudioBroadcastAddDev"},
    {AVSlot::AudioBroadcastDelDev, "AudioBroadcastDelDev"}, {AVSlot::StartRecord, "AV_StartRecord"},
    {AVSlot::StopRecord, "AV_StopRecord"}, {AVSlot::FindRecordSet, "AV_FindRecordSet"},
    {AVSlot::FindNextRecordSet, "AV_FindNextRecordSet"}, {AVSlot::FindCloseRecordSet, "AV_FindCloseRecordSet"},
    {AVSlot::QueryRecordSetSize, "AV_QueryRecordSetSize"}, {AVSlot::RigisterDrawFun, "AV_RigisterDrawFun"},
    {AVSlot::AdjustFluency, "AV_AdjustFluency"}, {AVSlot::MTX_QueryStatusInfo, "AV_MTX_QueryStatusInfo"},
    {AVSlot::AttachLowRateWPAN, "AV_AttachLowRateWPAN"}, {AVSlot::DetachLowRateWPAN, "AV_DetachLowRateWPAN"},
    {AVSlot::ClearRepeatEnter, "AV_ClearRepeatEnter"},
};
// Stops the build when a row is added or lost without this count being changed too.
static_assert(sizeof(kAVNames) / sizeof(kAVNames[0]) == 72);

// The library's calls, as the bridge makes them. Records go as untyped
// pointers: the library's entry points are plain C functions.
using FnStartup = int (*)();
using FnGetLastError = unsigned int (*)();
using FnSetNetworkParam = void (*)(const void*);
using FnLogin = void* (*)(const void*, void*);
using FnOnHandle = int (*)(void*);
using FnSetDeviceMode = int (*)(void*, int, void*);
using FnStartTalk = void* (*)(void*, const void*, void*);
using FnSendTalkData = int (*)(void*, const void*);
using FnStartPTZ = void* (*)(void*, const void*);
using FnControlPTZ = int (*)(void*, const void*);
using FnQueryNewSystemInfo = int (*)(void*, const void*);
using FnQuerySystemInfo = int (*)(void*, void*);

// The three model names of device series 12 (types 52, 53, 54).
constexpr const char* kSeries12Models[3] = {"AH1000", "AH2000", "AH3000"};

// Handles are the library's pointers carried as integers; these two are each other's inverse and
// go through intptr_t so that the width fits on 32-bit and 64-bit builds.
void* toPtr(LLONG h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }
LLONG toHandle(void* p) { return static_cast<LLONG>(reinterpret_cast<intptr_t>(p)); }

// A library answer read as JSON with "result" true; the caps object or null.
bool capsOf(const char* buffer, std::size_t size, NetSDK::Json::Value& caps)
{
    // The answer need not be terminated: the text ends at the first zero byte or at the end of the
    // buffer.
    std::string text(buffer, strnlen(buffer, size));
    NetSDK::Json::Value root;
    NetSDK::Json::Reader reader;
    if (!reader.parse(text, root)) return false;
    const NetSDK::Json::Value& result = root["result"];
    // A "result" that is missing, or is a number such as 1, counts as a failure, not only false.
    if (!result.isBool() || !result.asBool()) return false;
    // Missing caps still return true with a null value, from which capCount reads 0.
    caps = root["params"]["caps"];
    return true;
}

// A count of the caps, read from any value that is not null (the SDK's
// integer reading: a text or a container gives 0); a missing one leaves 0.
int capCount(const NetSDK::Json::Value& caps, const char* name)
{
    const NetSDK::Json::Value& v = caps[name];
    return v.isNull() ? 0 : v.asInt();
}

}  // namespace

// ---------------------------------------------------------------------------
// The library and its slots

CAVNetSDKAPI::~CAVNetSDKAPI()
{
    // The addresses in the slots are not valid once the library is unloaded, so nothing may call
    // through them after this.
    if (m_hLib != nullptr) ::dlclose(m_hLib);
    m_hLib = nullptr;
}

int CAVNetSDKAPI::NameCount() { return static_cast<int>(sizeof(kAVNames) / sizeof(kAVNames[0])); }

// The index is the row in the table, not the slot's value; the slot is handed out separately and
// may be left out with null. Outside 0 to 71 the result is null and *slot is not written.
const char* CAVNetSDKAPI::Name(int i, AVSlot* slot)
{
    if (i < 0 || i >= NameCount()) return nullptr;
    if (slot != nullptr) *slot = kAVNames[i].slot;
    return kAVNames[i].name;
}

// On any failure m_hLib stays null and the function returns before looking up names. The caller
// gets no result; IsLoaded and the slots tell it.
void CAVNetSDKAPI::LoadLibrary(const std::string& path)
{
    CORE_LOG(kBridgeSource, SDKLOG_INFO, 0, "Load avnetsdk library dynamically");
    // Only a regular file at the path given is opened: never a search of the
    // library path (a library planted there would run in the app), never a
    // device or a pipe.
    struct stat st {};
    // The empty test comes first because front() on an empty string is undefined. stat follows
    // links, so a link to a regular file is accepted.
    if (path.empty() || path.front() != '/' || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        CORE_LOG(kBridgeSource, SDKLOG_INFO, 0, "load avnetsdk err:%s\n", "no library file");
    } else {
        // RTLD_NOW makes an unresolved function fail here rather than at its first call, and
        // RTLD_LOCAL keeps the library's symbols from being used to resolve those of others.
        m_hLib = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_hLib == nullptr) {
            // dlerror clears its message when read, so it is called once and kept. It may give
            // null, which must not reach %s.
            const char* why = ::dlerror();
            CORE_LOG(kBridgeSource, SDKLOG_INFO, 0, "load avnetsdk err:%s\n", why != nullptr ? why : "");
        }
    }
    CORE_LOG(kBridgeSource, SDKLOG_INFO, 0, "avnetsdk module handle: %p\n", m_hLib);
    // Without a handle the lookups must not run: where RTLD_DEFAULT is null, dlsym would search
    // everything already loaded in the process.
    if (m_hLib == nullptr) return;
    // A name the library does not export leaves null in its slot. Only the method that needs it
    // then fails, not the whole load.
    for (const AVNameRow& row : kAVNames) m_slots[static_cast<int>(row.slot)] = ::dlsym(m_hLib, row.name);
    // The network-parameter slot has no name: it stays empty.
    m_slots[static_cast<int>(AVSlot::SetNetworkParam)] = nullptr;
}

// ---------------------------------------------------------------------------
// Device records and their handle maps

bool COnlineDeviceInfo::IsServiceValid(void* handle, int type)
{
    // Playback and download share one map, so a handle of either kind is valid as the other.
    switch (type) {
    case RealPlay: return m_realPlays.Has(handle);
    case PlayBack:
    case Download: return m_playBacks.Has(handle);
    case Talk: return m_talks.Has(handle);
    case Upgrade: return m_upgrades.Has(handle);
    case RecordSetFinder: return m_recordSetFinders.Has(handle);
    case Log: return m_logs.Has(handle);
    case LowRateWPAN: return m_lowRateWPANs.Has(handle);
    default: return false;
    }
}

// A handle already present keeps its first entry, and the result is false.
bool COnlineDeviceInfo::AddTalk(const CTalkInfo& info)
{
    std::lock_guard<std::mutex> lock(m_talks.lock);
    return m_talks.records.emplace(info.hTalk, info).second;
}

bool COnlineDeviceInfo::RemoveTalk(void* talk) { return m_talks.Erase(talk); }

// The entry is copied out under the lock, because a pointer to it could dangle as soon as another
// thread removes the talk. out is left alone when nothing is found.
bool COnlineDeviceInfo::FindTalk(void* talk, CTalkInfo& out)
{
    std::lock_guard<std::mutex> lock(m_talks.lock);
    auto it = m_talks.records.find(talk);
    if (it == m_talks.records.end()) return false;
    out = it->second;
    return true;
}

bool COnlineDeviceInfo::RemoveRealPlay(void* play) { return m_realPlays.Erase(play); }

// ---------------------------------------------------------------------------
// The configuration library (never opened here)

CConfigSDKAPI::~CConfigSDKAPI()
{
    if (m_hLib != nullptr) ::dlclose(m_hLib);
    m_hLib = nullptr;
}

void CConfigSDKAPI::LoadLibrary()
{
    CORE_LOG(kBridgeSource, SDKLOG_INFO, 0, "load configsdk dynamically!");
    // As in the other loader, a null handle must not reach dlsym, which could then pick up a
    // function of the same name elsewhere.
    if (m_hLib == nullptr) return;
    m_parseData = ::dlsym(m_hLib, "CLIENT_ParseData");
    m_packetData = ::dlsym(m_hLib, "CLIENT_PacketData");
}

// ---------------------------------------------------------------------------
// The bridge

std::string CAVNetSDKMgr::LibraryFolder()
{
    Dl_info info{};
    // The address of this very function identifies the module it lives in, and dladdr gives that
    // module's path.
    if (dladdr(reinterpret_cast<void*>(&CAVNetSDKMgr::LibraryFolder), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::string path = info.dli_fname;
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/opt/app/libx.so" gives "/opt/app". A module directly under the root gives an empty text,
    // which the constructor treats like an unknown folder.
    return path.substr(0, slash);
}

// An unknown folder becomes an empty path, which LoadLibrary refuses. The bridge then still
// exists, only without a library, and its calls report that instead of crashing.
CAVNetSDKMgr::CAVNetSDKMgr()
{
    std::string folder = LibraryFolder();
    // The library is looked for in our own folder only.
    m_api.LoadLibrary(folder.empty() ? std::string() : folder + "/" + LibraryName());
    m_configApi.LoadLibrary();
    SetupRightsMap();
}

CAVNetSDKMgr::~CAVNetSDKMgr()
{
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    m_devices.clear();
}

// The static is set up once even when several threads make the first call together; the others
// wait until the constructor has finished.
CAVNetSDKMgr& GetAVNetSDKMgr()
{
    // Like the SDK's manager, the bridge outlives static destruction: a
    // thread that logs out while the program exits asks it about its login
    // and must find an object, not a destroyed one.
    static CAVNetSDKMgr* const bridge = new CAVNetSDKMgr;
    return *bridge;
}

// Returns 0 so that a method can set the error and leave in one statement.
int CAVNetSDKMgr::Fail(uint32_t code)
{
    CManager::SetLastError(code);
    return 0;
}

// Copies the library's code unchanged. It belongs right after the failed call, before another
// library call can replace that code; without the entry point the SDK's previous error stays.
void CAVNetSDKMgr::TransmitLastError()
{
    auto fn = m_api.As<FnGetLastError>(AVSlot::GetLastError);
    if (fn != nullptr) CManager::SetLastError(fn());
}

int CAVNetSDKMgr::FailFromLibrary()
{
    TransmitLastError();
    return 0;
}

int CAVNetSDKMgr::Unsupported() { return Fail(NET_NOT_SUPPORTED); }

// A handle already in the table keeps its old record and gives false, so a record must be removed
// before its handle can be stored anew.
bool CAVNetSDKMgr::AddDeviceInfo(LLONG handle, DevicePtr info)
{
    if (handle == 0 || info == nullptr) return false;
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    return m_devices.emplace(handle, std::move(info)).second;
}

void CAVNetSDKMgr::RemoveDeviceInfo(LLONG handle)
{
    if (handle == 0) return;
    // Declared before the lock, so it is destroyed after the lock is released: if this was the
    // last reference, the record is torn down without holding up the table.
    DevicePtr gone;
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    auto it = m_devices.find(handle);
    if (it == m_devices.end()) return;
    gone = std::move(it->second);
    m_devices.erase(it);
}

// The shared pointer keeps the record alive for the caller even when another thread logs the
// device out meanwhile.
CAVNetSDKMgr::DevicePtr CAVNetSDKMgr::GetDeviceInfo(LLONG handle)
{
    if (handle == 0) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    auto it = m_devices.find(handle);
    return it == m_devices.end() ? nullptr : it->second;
}

bool CAVNetSDKMgr::IsDeviceValid(LLONG handle)
{
    if (!m_api.IsLoaded()) return false;
    return GetDeviceInfo(handle) != nullptr;
}

// A service handle does not tell its login, so each device's record is asked in turn until one
// knows it.
bool CAVNetSDKMgr::IsServiceValid(LLONG handle, int kind)
{
    if (handle == 0 || !m_api.IsLoaded()) return false;
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    for (auto& [login, record] : m_devices)
        if (record->IsServiceValid(toPtr(handle), kind)) return true;
    return false;
}

bool CAVNetSDKMgr::CopyDeviceInfo(LLONG handle, COnlineDeviceFacts& out)
{
    // The table lock is free for a moment between this lookup and the next one. The shared pointer
    // keeps the record readable even if it is removed in that gap.
    DevicePtr record = GetDeviceInfo(handle);
    if (record == nullptr) return false;
    // The talk values change under the table lock (device mode 9).
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    // Only the COnlineDeviceFacts part of the record is copied.
    out = *record;
    return true;
}

std::size_t CAVNetSDKMgr::DeviceCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    return m_devices.size();
}

// False for a zero login, a null talk, an unknown device or a talk already stored, so the caller
// cannot tell these apart.
bool CAVNetSDKMgr::AddTalkInfo(LLONG login, const CTalkInfo& info)
{
    if (login == 0 || info.hTalk == nullptr) return false;
    DevicePtr record = GetDeviceInfo(login);
    if (record == nullptr) return false;
    return record->AddTalk(info);
}

bool CAVNetSDKMgr::RemoveRealPlayInfo(void* play)
{
    if (play == nullptr) return false;
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    for (auto& [login, record] : m_devices)
        if (record->RemoveRealPlay(play)) return true;
    return false;
}

// Stops at the first device that had the talk; false means that none did, for example on a second
// removal.
bool CAVNetSDKMgr::RemoveTalkInfo(void* talk)
{
    if (talk == nullptr) return false;
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    for (auto& [login, record] : m_devices)
        if (record->RemoveTalk(talk)) return true;
    return false;
}

bool CAVNetSDKMgr::GetTalkInfo(void* talk, CTalkInfo& out)
{
    // A copy taken under the locks: a talk stopped meanwhile leaves the
    // caller's copy valid.
    if (talk == nullptr) return false;
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    for (auto& [login, record] : m_devices)
        if (record->FindTalk(talk, out)) return true;
    return false;
}

int CAVNetSDKMgr::Startup()
{
    auto fn = m_api.As<FnStartup>(AVSlot::Startup);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    // The library answers nonzero for success, which is passed on as exactly 1.
    if (fn() != 0) return 1;
    return FailFromLibrary();
}

void CAVNetSDKMgr::Cleanup()
{
    std::lock_guard<std::recursive_mutex> lock(m_tableLock);
    // A record that another thread still holds lives on until that thread lets go of it.
    m_devices.clear();
}

void CAVNetSDKMgr::SetNetworkParam(const NET_PARAM* param)
{
    auto fn = m_api.As<FnSetNetworkParam>(AVSlot::SetNetworkParam);
    if (fn == nullptr || param == nullptr) return;
    int32_t words[6] = {};
    // Copies the smaller of the two sizes, so a shorter NET_PARAM leaves the remaining words at 0
    // and is not read past its end.
    std::memcpy(words, param, sizeof words < sizeof(NET_PARAM) ? sizeof words : sizeof(NET_PARAM));
    // Five of the six words are passed on; word 3 is left out. With the size in front the record
    // has 24 bytes, which the assertion checks.
    struct {
        uint32_t dwSize;
        int32_t values[5];
    } rec{24, {words[0], words[1], words[2], words[4], words[5]}};
    static_assert(sizeof rec == 24);
    fn(&rec);
}

// Series 12 is told apart by model, ignoring case: "ah2000" is row 1 and gives 53. A null or other
// model gives 55, and an unknown series gives 0.
int CAVNetSDKMgr::DeviceTypeOf(int serial, const char* model)
{
    switch (serial) {
    case 12:
        for (int i = 0; i < 3; ++i)
            if (model != nullptr && strcasecmp(model, kSeries12Models[i]) == 0) return 52 + i;
        return 55;
    case 13: return 56;
    case 14: return 58;
    case 15: return 59;
    default: return 0;
    }
}

// These counts are extras: a query that fails or cannot be parsed leaves its fields as they were,
// and the login goes on.
void CAVNetSDKMgr::ReadCapabilities(void* login, COnlineDeviceInfo& info)
{
    auto fn = m_api.As<FnQueryNewSystemInfo>(AVSlot::QueryNewSystemInfo);
    if (fn == nullptr) return;
    constexpr int kAnswerSize = 3072;
    std::vector<char> buffer(kAnswerSize);
    auto ask = [&](const char* command, NetSDK::Json::Value& caps) {
        // Both queries share the buffer; without clearing, a short second answer could be followed
        // by the rest of the first.
        std::fill(buffer.begin(), buffer.end(), 0);
        tagAV_IN_QueryNewSystemInfo in{};
        in.dwSize = sizeof in;
        in.pszCommand = command;
        in.nChannel = 0;
        in.pOutBuffer = buffer.data();
        in.nOutBufferSize = kAnswerSize;
        in.nWaitTime = 0;
        if (fn(login, &in) == 0) return false;
        return capsOf(buffer.data(), buffer.size(), caps);
    };
    NetSDK::Json::Value caps;
    // The two queries are independent, so a device without the first still gets its access
    // channels read.
    if (ask("alarm.getExAlarmCaps", caps)) {
        info.nExAlarmInCount = capCount(caps, "AlarmIn");
        info.nExAlarmOutCount = capCount(caps, "AlarmOut");
    }
    if (ask("accessControlManager.getCaps", caps)) info.nAccessChannelCount = capCount(caps, "AccessControlChannels");
}

// Returns the library's handle, or 0 with the last error set. The work is done in the order of
// library login, caller's info, capabilities and, last of all, the device table.
LLONG CAVNetSDKMgr::Login(const char* ip, int port, int avPort, const char* user, const char* password,
                          NET_DEVICEINFO_Ex* info, int* error)
{
    auto fn = m_api.As<FnLogin>(AVSlot::Login);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    tagAV_IN_Login in{};
    in.dwSize = sizeof in;
    in.pszIP = ip;
    // The library connects to avPort. The other port is only kept in the record, from where the
    // disconnect callback reports it.
    in.nPort = avPort;
    in.pszUser = user;
    in.pszPassword = password;
    in.nLoginOption1 = 1;
    in.cbConnectStatus = &CAVNetSDKMgr::OnDeviceConnectStatus;
    // OnDeviceConnectStatus casts this back to CManager, so the two must be changed together.
    in.pUserData = &GetManager();
    in.nLoginOption2 = 1;
    tagAV_OUT_Login out{};
    out.dwSize = sizeof out;
    void* login = fn(&in, &out);
    // Written whether the login succeeded or not.
    if (error != nullptr) *error = out.nError;
    if (login == nullptr) {
        FailFromLibrary();
        if (info != nullptr) {
            std::memset(info, 0, sizeof *info);
            // The one field that is not zero after a failed login: -1 instead of 0.
            info->nLockTimeLeft = -1;
        }
        return 0;
    }
    // The model text as the library left it, terminated within its field.
    std::string model(out.szModel, strnlen(out.szModel, sizeof out.szModel));
    int type = DeviceTypeOf(out.emSerialType, model.c_str());
    if (info != nullptr) {
        std::memset(info, 0, sizeof *info);
        info->nAlarmIn = out.nAlarmInCount;
        info->nAlarmOut = out.nAlarmOutCount;
        info->nDevType = type;
        // At most 255; the sum is taken wide so that two large counts do not
        // wrap into a small or negative one.
        const int64_t channels = static_cast<int64_t>(out.nChannelCount) + out.nExtraChannelCount;
        // 200 and 100 channels make 300 and are reported as 255. The record below keeps the two
        // counts separate and uncut.
        info->nChannels = static_cast<int32_t>(channels > 255 ? 255 : (channels < INT32_MIN ? INT32_MIN : channels));
    }
    auto record = std::shared_ptr<COnlineDeviceInfo>(new (std::nothrow) COnlineDeviceInfo);
    // The device is logged in by now, so the handle is still returned, but without a record
    // GetDeviceInfo does not know it.
    if (record == nullptr) return toHandle(login);
    record->hLoginHandle = login;
    record->nChannelCount = out.nChannelCount;
    record->nLoginExtra = out.nLoginExtra;
    record->nExtraChannelCount = out.nExtraChannelCount;
    record->nAlarmInCount = out.nAlarmInCount;
    record->nAlarmOutCount = out.nAlarmOutCount;
    // Done before the record enters the table, so other threads never see it half filled. The
    // price is that a status callback arriving before then finds no record and is dropped.
    ReadCapabilities(login, *record);
    record->strIP = ip != nullptr ? ip : "";
    record->nPort = port;
    record->nAVPort = avPort;
    record->nDeviceType = type;
    record->strDeviceModel = model;
    AddDeviceInfo(toHandle(login), std::move(record));
    return toHandle(login);
}

int CAVNetSDKMgr::Logout(LLONG handle)
{
    auto fn = m_api.As<FnOnHandle>(AVSlot::Logout);
    if (fn == nullptr) return 0;
    // The library's result is not looked at: the record goes in any case. It is removed only
    // afterwards, so callbacks during the logout still find it.
    fn(toPtr(handle));
    RemoveDeviceInfo(handle);
    return 1;
}

int CAVNetSDKMgr::StopRealPlay(LLONG handle)
{
    auto fn = m_api.As<FnOnHandle>(AVSlot::StopRealPlay);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    // The same order as in Logout: the library stops first, then the entry is dropped, and a
    // handle without an entry is no error.
    fn(toPtr(handle));
    RemoveRealPlayInfo(toPtr(handle));
    return 1;
}

void CAVNetSDKMgr::OnDeviceConnectStatus(void* login, int status, char* address, int, void* user)
{
    CAVNetSDKMgr& bridge = GetAVNetSDKMgr();
    DevicePtr record = bridge.GetDeviceInfo(toHandle(login));
    if (record == nullptr || user == nullptr) return;
    fDisConnect cb = nullptr;
    LLONG cbUser = 0;
    // A nonzero status and a zero one select different callbacks, each with its own user value.
    static_cast<CManager*>(user)->GetConnectCallback(status != 0, cb, cbUser);
    // No table lock is held here, so the callback may call back into the SDK. The shared pointer
    // keeps nPort readable even if the device is logged out meanwhile.
    if (cb != nullptr) cb(toHandle(login), address, record->nPort, cbUser);
}

// The user value must be the bridge itself here, unlike in OnDeviceConnectStatus, where it is the
// CManager.
void CAVNetSDKMgr::OnTalkDataCallBack(void* talk, unsigned char kind, unsigned char* data, int length, void*,
                                      void* user)
{
    // A negative length is dropped: passed on as an unsigned length it told
    // the caller's callback of some 4 GB of data behind the pointer.
    if (user == nullptr || kind > 3 || length < 0) return;
    CTalkInfo info;
    // The callback and its user value are copied under the locks and the
    // caller is called with none held: a talk stopped meanwhile cannot
    // leave this reading a freed entry.
    if (!static_cast<CAVNetSDKMgr*>(user)->GetTalkInfo(talk, info) || info.cbAudio == nullptr) return;
    // Translates the library's kind into the SDK's audio flag: 0 becomes 2, 1 becomes 0, 2 becomes
    // 1 and 3 stays 3. The check above keeps the index within the four entries.
    static constexpr uint8_t kFlags[4] = {2, 0, 1, 3};
    info.cbAudio(toHandle(talk), reinterpret_cast<char*>(data), static_cast<uint32_t>(length), kFlags[kind],
                 info.dwUser);
}
