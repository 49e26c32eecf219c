// The bridge's device controls: each control type becomes one library
// control with a parameter record in the library's layout. Records that
// carry versioned caller structures are taken through their size-aware
// copies into full-size ones first.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_alarmhost.h"
#include "netsdk/include/qxnetsdk_config_requests.h"
#include "netsdk/include/qxnetsdk_events.h"
#include "netsdk/include/qxnetsdk_home.h"
#include "netsdk/requests/EventManagerRequests.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqAlarmHost.h"
#include "netsdk/requests/ReqConfig.h"
#include "netsdk/requests/ReqSpeak.h"
#include "netsdk/transport/platform/SdkTables.h"

namespace {

using FnControlDeviceCall = int (*)(void*, const void*, void*, int);

struct AVInControlDevice {
    uint32_t dwSize;
    int32_t emType;
    const void* pParam;
};
static_assert(sizeof(AVInControlDevice) == 16);

struct AVCtrlChannel {
    uint32_t dwSize;
    int32_t nChannel;
};
static_assert(sizeof(AVCtrlChannel) == 8);

struct AVCtrlAlarmOut {
    uint32_t dwSize;
    int32_t nValue1;
    int32_t nValue2;
};
static_assert(sizeof(AVCtrlAlarmOut) == 12);

struct AVCtrlPlayAudio {
    uint32_t dwSize;
    char szFile[260];
};
static_assert(sizeof(AVCtrlPlayAudio) == 264);

struct AVCtrlClearAlarm {
    uint32_t dwSize;
    int32_t nChannel;
    const void* pValue;
    const char* pszEvent;
};
static_assert(sizeof(AVCtrlClearAlarm) == 24 && offsetof(AVCtrlClearAlarm, pszEvent) == 16);

struct AVCtrlArm {
    uint32_t dwSize;
    uint32_t reserved0;
    const char* pszPassword;
    int32_t nState;
    uint32_t reserved1;
};
static_assert(sizeof(AVCtrlArm) == 24 && offsetof(AVCtrlArm, nState) == 16);

struct AVCtrlArmEx {
    uint32_t dwSize;
    int32_t emState;
    const char* szDevPwd;
    int32_t emSceneMode;
    uint32_t reserved;
    const char* szDevID;
};
static_assert(sizeof(AVCtrlArmEx) == 32 && offsetof(AVCtrlArmEx, szDevID) == 24);

struct AVCtrlBypass {
    uint32_t dwSize;
    uint32_t reserved0;
    const char* szDevPwd;
    int32_t emMode;
    int32_t nLocalCount;
    const int32_t* pnLocal;
    int32_t nExtendedCount;
    uint32_t reserved1;
    const int32_t* pnExtended;
};
static_assert(sizeof(AVCtrlBypass) == 48 && offsetof(AVCtrlBypass, pnExtended) == 40);

struct AVCtrlSubSystemActive {
    uint32_t dwSize;
    int32_t nChannelId;
    int32_t bActive;
};
static_assert(sizeof(AVCtrlSubSystemActive) == 12);

struct AVCtrlRestore {
    uint32_t dwSize;
    uint32_t reserved;
    const char* pszNames;
};
static_assert(sizeof(AVCtrlRestore) == 16);

struct AVCtrlFingerPrint {
    uint32_t dwSize;
    int32_t nChannel;
    char szUserID[32];
};
static_assert(sizeof(AVCtrlFingerPrint) == 40);

struct AVCodeIDInfo {
    uint32_t dwSize;
    int32_t nValueA;
    int32_t nValueB;
    char szCode[8];
    int32_t bCodeFlag;
};
static_assert(sizeof(AVCodeIDInfo) == 24 && offsetof(AVCodeIDInfo, bCodeFlag) == 20);

struct AVCtrlWPANModify {
    uint32_t dwSize;
    AVCodeIDInfo stuInfo;
};
static_assert(sizeof(AVCtrlWPANModify) == 28);

struct AVUpdateFile {
    uint32_t dwSize;
    char szPath[260];
    int32_t nValue;
    int32_t bFlag;
};
static_assert(sizeof(AVUpdateFile) == 272);

struct AVCtrlUpdateFiles {
    uint32_t dwSize;
    int32_t nCount;
    AVUpdateFile stuFiles[32];
};
static_assert(sizeof(AVCtrlUpdateFiles) == 8712);

constexpr std::size_t kControlOutSize = 2132;
constexpr std::size_t kControlOutRecNo = 68;
constexpr std::size_t kControlOutArm = 72;

void* controlHandle(LLONG h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }

// The caller's record: its dwSize (0 for null) and the 32-bit member after it
// when the record is long enough to hold one.
uint32_t sizeOfRecord(const void* p)
{
    uint32_t size = 0;
    if (p != nullptr) std::memcpy(&size, p, 4);
    return size;
}

int32_t channelOf(const void* p)
{
    int32_t channel = 0;
    if (sizeOfRecord(p) >= 8) std::memcpy(&channel, static_cast<const char*>(p) + 4, 4);
    return channel;
}

int32_t wordOf(const void* p, int index)
{
    int32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(p) + 4 * index, 4);
    return v;
}

void ctlText(char* to, std::size_t room, const char* from, std::size_t fromSize)
{
    std::size_t n = from != nullptr ? strnlen(from, fromSize) : 0;
    if (n >= room) n = room - 1;
    if (n != 0) std::memcpy(to, from, n);
    to[n] = 0;
}

}  // namespace

void CAVNetSDKMgr::ConvertParam(const tagNET_CTRL_CAPTURE_FINGER_PRINT* src, tagNET_CTRL_CAPTURE_FINGER_PRINT* dst)
{
    using T = tagNET_CTRL_CAPTURE_FINGER_PRINT;
    static const ParamConvert::Member rows[] = {ParamConvert::block(offsetof(T, nChannelID), 4),
                                                ParamConvert::text(offsetof(T, szUserID), 32)};
    if (src != nullptr && dst != nullptr) ParamConvert::Convert(src, dst, rows);
}

void CAVNetSDKMgr::ConvertParam(const tagNET_CTRL_LOWRATEWPAN_MODIFY* src, tagNET_CTRL_LOWRATEWPAN_MODIFY* dst)
{
    static const ParamConvert::Member rows[] = {ParamConvert::nested(
        offsetof(tagNET_CTRL_LOWRATEWPAN_MODIFY, stuCodeIDInfo),
        [](const void* f, void* t) {
            ConvertParam(static_cast<const tagNET_CODEID_INFO*>(f), static_cast<tagNET_CODEID_INFO*>(t));
        },
        sizeof(tagNET_CODEID_INFO))};
    if (src != nullptr && dst != nullptr) ParamConvert::Convert(src, dst, rows);
}

int CAVNetSDKMgr::DeviceControl(LLONG handle, int type, void* param, int waitTime)
{
    auto fn = m_api.As<FnControlDeviceCall>(AVSlot::ControlDevice);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    int libType = -1;
    const void* libParam = nullptr;
    AVCtrlChannel channel{sizeof(AVCtrlChannel), 0};
    AVCtrlAlarmOut alarmOut{sizeof(AVCtrlAlarmOut), 0, 0};
    AVCtrlPlayAudio play{};
    AVCtrlClearAlarm clear{};
    char eventName[128] = {};
    AVCtrlArm arm{};
    AVCtrlArmEx armEx{};
    AVCtrlBypass bypass{};
    AVCtrlSubSystemActive active{};
    AVCtrlRestore restore{};
    AVCtrlFingerPrint finger{};
    AVCtrlWPANModify wpan{};
    std::unique_ptr<AVCtrlUpdateFiles> files;
    std::unique_ptr<tagCTRL_ARM_DISARM_PARAM_EX> armFull;
    tagNET_CTRL_RESTORE_DEFAULT restoreFull{};
    std::vector<uint8_t> out(kControlOutSize, 0);
    uint32_t outSize = kControlOutSize;
    std::memcpy(out.data(), &outSize, 4);

    switch (type) {
    case 0:
    case 1: libType = 0; break;
    case NET_CTRL_DEVICE_COMMAND_10: libType = 2; break;
    case NET_CTRL_DEVICE_COMMAND_9: libType = 9; break;
    case NET_CTRL_STOP_PLAYAUDIO: libType = 4; break;
    case NET_CTRL_SILENT_ALARM_SET: libType = 20; break;
    case NET_CTRL_ALARMOUT_SET:
        if (param == nullptr) return Fail(NET_ILLEGAL_PARAM);
        libType = 18;
        alarmOut.nValue1 = wordOf(param, 1);
        alarmOut.nValue2 = wordOf(param, 2);
        libParam = &alarmOut;
        break;
    case NET_CTRL_ARM_DISARM: {
        const auto* p = static_cast<const __CTRL_ARM_DISARM_PARAM*>(param);
        if (p == nullptr || p->szDevPwd == nullptr) return Fail(NET_ILLEGAL_PARAM);
        libType = 10;
        arm.dwSize = sizeof arm;
        arm.pszPassword = p->szDevPwd;
        arm.nState = p->bState;
        libParam = &arm;
        break;
    }
    case NET_CTRL_CLEAR_ALARM: {
        if (param == nullptr) return Fail(NET_ILLEGAL_PARAM);
        if (sizeOfRecord(param) == 0) return Fail(NET_ERROR_INVALID_DWSIZE);
        tagNET_CTRL_CLEAR_ALARM full{};
        full.dwSize = sizeof full;
        CReqEventConfirmEvent::InterfaceParamConvert(static_cast<const tagNET_CTRL_CLEAR_ALARM*>(param), &full);
        if (full.bEventType != 0) {
            EventCodeToStr(full.nEventType, eventName, sizeof eventName);
            eventName[sizeof eventName - 1] = 0;
        } else {
            static const char* const kKinds[] = {"AlarmLocal", "AlarmExtended", "TemperatureAlarm", nullptr,
                                                 "RCEmergencyCall"};
            if (full.emAlarmType == 3) return Fail(NET_UNSUPPORTED);
            if (full.emAlarmType < 0 || full.emAlarmType > 4) return Fail(NET_ILLEGAL_PARAM);
            ctlText(eventName, sizeof eventName, kKinds[full.emAlarmType], 64);
        }
        libType = 8;
        clear.dwSize = sizeof clear;
        clear.nChannel = full.nChannelID;
        clear.pValue = full.szDevPwd;
        clear.pszEvent = eventName;
        libParam = &clear;
        break;
    }
    case NET_CTRL_START_PLAYAUDIO: {
        const auto* p = static_cast<const tagNET_CTRL_START_PLAYAUDIO*>(param);
        if (p == nullptr || p->dwSize == 0) return Fail(NET_ILLEGAL_PARAM);
        libType = 3;
        play.dwSize = sizeof play;
        // Only as much of the path as the caller's record holds.
        std::size_t room = p->dwSize > 4 ? p->dwSize - 4 : 0;
        if (room > sizeof p->szAudioPath) room = sizeof p->szAudioPath;
        ctlText(play.szFile, sizeof play.szFile, p->szAudioPath, room);
        libParam = &play;
        break;
    }
    case NET_CTRL_START_ALARMBELL:
    case NET_CTRL_STOP_ALARMBELL:
    case NET_CTRL_ACCESS_OPEN:
    case NET_CTRL_ACCESS_CLOSE:
        // Bell on and off, door open and close: the channel only (a door's
        // cascaded target is not sent).
        if (sizeOfRecord(param) == 0) return Fail(NET_ILLEGAL_PARAM);
        libType = type == NET_CTRL_START_ALARMBELL  ? 5
                  : type == NET_CTRL_STOP_ALARMBELL ? 6
                  : type == NET_CTRL_ACCESS_OPEN    ? 7
                                                    : 16;
        channel.nChannel = channelOf(param);
        libParam = &channel;
        break;
    case NET_CTRL_SET_BYPASS: {
        if (sizeOfRecord(param) == 0) return Fail(NET_ILLEGAL_PARAM);
        tagNET_CTRL_SET_BYPASS full{};
        full.dwSize = sizeof full;
        CReqAlarmSetBypassMode::InterfaceParamConvert(static_cast<const tagNET_CTRL_SET_BYPASS*>(param), &full);
        if (full.szDevPwd == nullptr) return Fail(NET_ILLEGAL_PARAM);
        libType = 11;
        bypass.dwSize = sizeof bypass;
        bypass.szDevPwd = full.szDevPwd;
        bypass.emMode = full.emMode;
        bypass.nLocalCount = full.nLocalCount;
        bypass.pnLocal = full.pnLocal;
        bypass.nExtendedCount = full.nExtendedCount;
        bypass.pnExtended = full.pnExtended;
        libParam = &bypass;
        break;
    }
    case NET_CTRL_RECORDSET_INSERT:
    case NET_CTRL_RECORDSET_INSERTEX:
        return RecordControl(handle, type, type == NET_CTRL_RECORDSET_INSERT ? 12 : 21, param, waitTime);
    case NET_CTRL_RECORDSET_UPDATE:
    case NET_CTRL_RECORDSET_UPDATEEX:
        return RecordControl(handle, type, type == NET_CTRL_RECORDSET_UPDATE ? 13 : 22, param, waitTime);
    case NET_CTRL_RECORDSET_REMOVE: return RecordControl(handle, type, 14, param, waitTime);
    case NET_CTRL_RECORDSET_CLEAR: return RecordControl(handle, type, 15, param, waitTime);
    case NET_CTRL_ALARM_SUBSYSTEM_SETACTIVE: {
        if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
        if (sizeOfRecord(param) == 0) return Fail(NET_ILLEGAL_PARAM);
        tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE full{};
        full.dwSize = sizeof full;
        CReqSubSystemActiveSet::InterfaceParamConvert(static_cast<const tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE*>(param),
                                                      &full);
        libType = 17;
        active = {sizeof active, full.nChannelId, full.bActive ? 1 : 0};
        libParam = &active;
        break;
    }
    case NET_CTRL_TALKING_REFUSE:
        libType = 19;
        channel.nChannel = sizeOfRecord(param) > 7 ? channelOf(param) : 0;
        libParam = &channel;
        break;
    case NET_CTRL_ARM_DISARM_EX: {
        const auto* p = static_cast<const tagCTRL_ARM_DISARM_PARAM_EX*>(param);
        if (p == nullptr || p->dwSize == 0) return Fail(NET_ILLEGAL_PARAM);
        armFull.reset(new (std::nothrow) tagCTRL_ARM_DISARM_PARAM_EX{});
        if (armFull == nullptr) return Fail(NET_SYSTEM_ERROR);
        armFull->dwSize = sizeof *armFull;
        armFull->stuIn.dwSize = sizeof armFull->stuIn;
        armFull->stuOut.dwSize = sizeof armFull->stuOut;
        CReqSetArmModeEx::InterfaceParamConvert(p, armFull.get());
        if (armFull->stuIn.szDevPwd == nullptr) return Fail(NET_ILLEGAL_PARAM);
        libType = 24;
        armEx.dwSize = sizeof armEx;
        armEx.emState = armFull->stuIn.emState;
        armEx.szDevPwd = armFull->stuIn.szDevPwd;
        armEx.emSceneMode = armFull->stuIn.emSceneMode;
        armEx.szDevID = armFull->stuIn.szDevID;
        libParam = &armEx;
        uint32_t armOut = sizeof(tagCTRL_ARM_DISARM_PARAM_EX_OUT);
        std::memcpy(&out[kControlOutArm], &armOut, 4);
        break;
    }
    case NET_CTRL_RESTORE_DEFAULT: {
        if (sizeOfRecord(param) == 0) return Fail(NET_ILLEGAL_PARAM);
        restoreFull.dwSize = sizeof restoreFull;
        CReqConfigRestore::InterfaceParamConvert(static_cast<const tagNET_CTRL_RESTORE_DEFAULT*>(param), &restoreFull);
        libType = 2;
        restore = {sizeof restore, 0, restoreFull.szCfgNames};
        libParam = &restore;
        break;
    }
    case NET_CTRL_CAPTURE_FINGER_PRINT: {
        if (param == nullptr) return Fail(NET_ILLEGAL_PARAM);
        if (sizeOfRecord(param) == 0) return Fail(NET_ERROR_INVALID_DWSIZE);
        tagNET_CTRL_CAPTURE_FINGER_PRINT full{};
        full.dwSize = sizeof full;
        ConvertParam(static_cast<const tagNET_CTRL_CAPTURE_FINGER_PRINT*>(param), &full);
        libType = 23;
        finger.dwSize = sizeof finger;
        finger.nChannel = full.nChannelID;
        ctlText(finger.szUserID, sizeof finger.szUserID, full.szUserID, sizeof full.szUserID);
        libParam = &finger;
        break;
    }
    case NET_CTRL_LOWRATEWPAN_REMOVE:
        if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
        if (param == nullptr) return Fail(NET_ILLEGAL_PARAM);
        if (sizeOfRecord(param) == 0) return Fail(NET_ERROR_INVALID_DWSIZE);
        libType = 25;
        channel.nChannel = channelOf(param);
        libParam = &channel;
        break;
    case NET_CTRL_LOWRATEWPAN_MODIFY: {
        if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
        const auto* p = static_cast<const tagNET_CTRL_LOWRATEWPAN_MODIFY*>(param);
        if (p == nullptr) return Fail(NET_ILLEGAL_PARAM);
        if (p->dwSize == 0 || (p->dwSize >= 8 && p->stuCodeIDInfo.dwSize == 0)) return Fail(NET_ERROR_INVALID_DWSIZE);
        tagNET_CTRL_LOWRATEWPAN_MODIFY full{};
        full.dwSize = sizeof full;
        full.stuCodeIDInfo.dwSize = sizeof full.stuCodeIDInfo;
        ConvertParam(p, &full);
        libType = 26;
        wpan.dwSize = sizeof wpan;
        wpan.stuInfo.dwSize = sizeof wpan.stuInfo;
        wpan.stuInfo.nValueA = full.stuCodeIDInfo.nValueA;
        wpan.stuInfo.nValueB = full.stuCodeIDInfo.nValueB;
        std::memcpy(wpan.stuInfo.szCode, full.stuCodeIDInfo.szCode, sizeof wpan.stuInfo.szCode);
        wpan.stuInfo.bCodeFlag = full.stuCodeIDInfo.bCodeFlag ? 1 : 0;
        libParam = &wpan;
        break;
    }
    case NET_CTRL_UPDATE_FILES: {
        if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
        const auto* p = static_cast<const tagNET_CTRL_UPDATE_FILES*>(param);
        if (p == nullptr) return Fail(NET_ILLEGAL_PARAM);
        if (p->dwSize == 0) return Fail(NET_ERROR_INVALID_DWSIZE);
        auto full = std::unique_ptr<tagNET_CTRL_UPDATE_FILES>(new (std::nothrow) tagNET_CTRL_UPDATE_FILES{});
        files.reset(new (std::nothrow) AVCtrlUpdateFiles{});
        if (full == nullptr || files == nullptr) return Fail(NET_SYSTEM_ERROR);
        full->dwSize = sizeof *full;
        for (auto& f : full->stuFileInfo) f.dwSize = sizeof f;
        CReqSpeakUpdateFiles::InterfaceParamConvert(p, full.get());
        uint32_t count = full->nFileCount > 32 ? 32 : full->nFileCount;
        // An entry the caller left without a size is the caller's error:
        // nothing is sent rather than a silent success.
        if (p->dwSize >= 8) {
            const auto* first = reinterpret_cast<const uint8_t*>(p->stuFileInfo);
            uint32_t stride = sizeOfRecord(first);
            for (uint32_t i = 0; i < count; ++i) {
                std::size_t at = offsetof(tagNET_CTRL_UPDATE_FILES, stuFileInfo) + static_cast<std::size_t>(stride) * i;
                if (stride != 0 && at + 4 > p->dwSize) break;
                if (stride == 0 || sizeOfRecord(first + static_cast<std::size_t>(stride) * i) == 0)
                    return Fail(NET_ERROR_INVALID_DWSIZE);
            }
        }
        libType = 27;
        files->dwSize = sizeof *files;
        for (uint32_t i = 0; i < count; ++i) {
            const tagNET_SPEAK_FILE_INFO& from = full->stuFileInfo[i];
            AVUpdateFile& to = files->stuFiles[i];
            to.dwSize = sizeof to;
            ctlText(to.szPath, sizeof to.szPath, from.szFilePath, sizeof from.szFilePath);
            to.nValue = from.emAction;
            to.bFlag = from.bSaveFlag ? 1 : 0;
            files->nCount = static_cast<int32_t>(i + 1);
        }
        libParam = files.get();
        break;
    }
    default: return Fail(NET_NOT_SUPPORTED);
    }
    AVInControlDevice in{sizeof(AVInControlDevice), libType, libParam};
    int answer = fn(controlHandle(handle), &in, out.data(), waitTime);
    if ((answer & 1) != 0) return 1;
    if (type == NET_CTRL_ARM_DISARM_EX) {
        // The sources and links that stood in the way go back to the caller.
        tagCTRL_ARM_DISARM_PARAM_EX_OUT& o = armFull->stuOut;
        std::memcpy(&o, &out[kControlOutArm], sizeof o);
        o.dwSize = sizeof o;
        if (o.dwSourceNum > QX_MAX_ARM_ALARM_SOURCES) o.dwSourceNum = QX_MAX_ARM_ALARM_SOURCES;
        if (o.dwLinkNum > QX_MAX_ARM_ALARM_SOURCES) o.dwLinkNum = QX_MAX_ARM_ALARM_SOURCES;
        CReqSetArmModeEx::InterfaceParamConvert(armFull.get(), static_cast<tagCTRL_ARM_DISARM_PARAM_EX*>(param));
    }
    return FailFromLibrary();
}
