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

using namespace AV_NETSDK;
using FnControlDeviceCall = int (*)(void*, const void*, void*, int);


void* controlHandle(LLONG h) { return reinterpret_cast<void*>(static_cast<intptr_t>(h)); }

// The caller's record: its dwSize (0 for null) and the 32-bit member after it
// when the record is long enough to hold one.
uint32_t sizeOfRecord(const void* p)
{
    uint32_t size = 0;
    // Copied bytewise, so the record needs no alignment or known type, but a pointer that is not
    // null must have four readable bytes behind it.
    if (p != nullptr) std::memcpy(&size, p, 4);
    return size;
}

// A record shorter than 8 bytes, or none at all, gives channel 0, so callers that must refuse such
// a record check sizeOfRecord first.
int32_t channelOf(const void* p)
{
    int32_t channel = 0;
    if (sizeOfRecord(p) >= 8) std::memcpy(&channel, static_cast<const char*>(p) + 4, 4);
    return channel;
}

// The index counts 32-bit words: index 2 reads bytes 8 to 11. There is no length check here, so
// the caller must know that the record reaches that far.
int32_t wordOf(const void* p, int index)
{
    int32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(p) + 4 * index, 4);
    return v;
}

// Copies at most room - 1 characters and always terminates. The source may fill its field without
// a terminator, since the search stops at fromSize; a null source gives an empty text. The room
// must be at least 1, or room - 1 would wrap around.
void ctlText(char* to, std::size_t room, const char* from, std::size_t fromSize)
{
    std::size_t n = from != nullptr ? strnlen(from, fromSize) : 0;
    if (n >= room) n = room - 1;
    if (n != 0) std::memcpy(to, from, n);
    to[n] = 0;
}

}  // namespace

// The table names the members to carry over: the channel as a 4-byte block and the user ID as a
// text of 32 bytes. The caller sets dst->dwSize beforehand, as DeviceControl does; with either
// pointer null nothing is copied.
void CAVNetSDKMgr::ConvertParam(const tagNET_CTRL_CAPTURE_FINGER_PRINT* src, tagNET_CTRL_CAPTURE_FINGER_PRINT* dst)
{
    using T = tagNET_CTRL_CAPTURE_FINGER_PRINT;
    static const ParamConvert::Member rows[] = {ParamConvert::block(offsetof(T, nChannelID), 4),
                                                ParamConvert::text(offsetof(T, szUserID), 32)};
    if (src != nullptr && dst != nullptr) ParamConvert::Convert(src, dst, rows);
}

// The one member is a structure with a size of its own, so it is handed to the ConvertParam
// overload for that type. Both the outer and the inner dwSize of dst must be set before the call.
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

// Each case checks the caller's record, then picks the library's control number and points
// libParam at a filled record; the single library call stands after the switch. The record set
// controls leave early through RecordControl. Returns 1 on success, or 0 with the last error set.
int CAVNetSDKMgr::DeviceControl(LLONG handle, int type, void* param, int waitTime)
{
    auto fn = m_api.As<FnControlDeviceCall>(AVSlot::ControlDevice);
    if (fn == nullptr) return Fail(NET_NOT_SUPPORTED);
    int libType = -1;
    // Stays null for the controls that carry no parameters.
    const void* libParam = nullptr;
    // These records are declared outside the switch because libParam points into them until the
    // library call below; inside a case they would be gone by then.
    tagAV_CtrlChannel channel{sizeof(tagAV_CtrlChannel), 0};
    tagAV_CtrlAlarmOut alarmOut{sizeof(tagAV_CtrlAlarmOut), 0, 0};
    tagAV_CtrlPlayAudio play{};
    tagAV_CtrlClearAlarm clear{};
    // Here for the same reason: the clear-alarm record only points at this text.
    char eventName[128] = {};
    tagAV_CtrlArm arm{};
    tagAV_CtrlArmEx armEx{};
    tagAV_CtrlBypass bypass{};
    tagAV_CtrlSubSystemActive active{};
    tagAV_CtrlRestore restore{};
    tagAV_CtrlFingerPrint finger{};
    tagAV_CtrlWPANModify wpan{};
    // Allocated only by the cases that need them, but owned here so that they outlive the switch.
    // armFull is used once more after the library call.
    std::unique_ptr<tagAV_CtrlUpdateFiles> files;
    std::unique_ptr<tagCTRL_ARM_DISARM_PARAM_EX> armFull;
    tagNET_CTRL_RESTORE_DEFAULT restoreFull{};
    auto out = std::make_unique<tagAV_OUT_ControlDevice>();
    out->dwSize = sizeof *out;

    switch (type) {
    // Types 0 and 1 both become library control 0.
    case 0:
    case 1: libType = 0; break;
    case NET_CTRL_DEVICE_COMMAND_10: libType = 2; break;
    case NET_CTRL_DEVICE_COMMAND_9: libType = 9; break;
    case NET_CTRL_STOP_PLAYAUDIO: libType = 4; break;
    case NET_CTRL_SILENT_ALARM_SET: libType = 20; break;
    case NET_CTRL_ALARMOUT_SET:
        if (param == nullptr) return Fail(NET_ILLEGAL_PARAM);
        libType = 18;
        // Words 1 and 2 are bytes 4 to 11, so the caller's record must be at least 12 bytes long.
        // Its first word is not looked at.
        alarmOut.nValue1 = wordOf(param, 1);
        alarmOut.nValue2 = wordOf(param, 2);
        libParam = &alarmOut;
        break;
    case NET_CTRL_ARM_DISARM: {
        const auto* p = static_cast<const __CTRL_ARM_DISARM_PARAM*>(param);
        if (p == nullptr || p->szDevPwd == nullptr) return Fail(NET_ILLEGAL_PARAM);
        libType = 10;
        arm.dwSize = sizeof arm;
        // Only the pointer is handed on, so the caller's password text must stay valid until the
        // library call returns.
        arm.pszPassword = p->szDevPwd;
        arm.nState = p->bState;
        libParam = &arm;
        break;
    }
    case NET_CTRL_CLEAR_ALARM: {
        if (param == nullptr) return Fail(NET_ILLEGAL_PARAM);
        // A missing record and a record without a size are told apart by their error codes.
        if (sizeOfRecord(param) == 0) return Fail(NET_ERROR_INVALID_DWSIZE);
        tagNET_CTRL_CLEAR_ALARM full{};
        // The size of the full record is set before the conversion, as in every case that
        // converts.
        full.dwSize = sizeof full;
        CReqEventConfirmEvent::InterfaceParamConvert(static_cast<const tagNET_CTRL_CLEAR_ALARM*>(param), &full);
        // The event name comes either from the event code or, when bEventType is 0, from the table
        // of alarm kinds.
        if (full.bEventType != 0) {
            EventCodeToStr(full.nEventType, eventName, sizeof eventName);
            // Whatever the conversion wrote, the text ends within its 128 bytes.
            eventName[sizeof eventName - 1] = 0;
        } else {
            // Indexed by emAlarmType: 2 gives "TemperatureAlarm". Entry 3 has no name, and the
            // checks below refuse it, with an error of its own, along with anything outside 0 to 4
            // before the table is read.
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
        // A record of 20 bytes leaves 16 for the path and one of 4 leaves none, which gives an
        // empty path. A size larger than our structure is cut to the field.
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
        // Tested on the converted copy, since a caller's record of an older size need not reach
        // this member.
        if (full.szDevPwd == nullptr) return Fail(NET_ILLEGAL_PARAM);
        libType = 11;
        bypass.dwSize = sizeof bypass;
        bypass.szDevPwd = full.szDevPwd;
        bypass.emMode = full.emMode;
        bypass.nLocalCount = full.nLocalCount;
        // The channel lists are not copied here, only pointed at; the counts and pointers must
        // still match when the library reads them.
        bypass.pnLocal = full.pnLocal;
        bypass.nExtendedCount = full.nExtendedCount;
        bypass.pnExtended = full.pnExtended;
        libParam = &bypass;
        break;
    }
    case NET_CTRL_RECORDSET_INSERT:
    case NET_CTRL_RECORDSET_INSERTEX:
        // The plain insert is library control 12 and the extended one 21; the update below pairs
        // 13 with 22 in the same way. The caller's type goes along too.
        return RecordControl(handle, type, type == NET_CTRL_RECORDSET_INSERT ? 12 : 21, param, waitTime);
    case NET_CTRL_RECORDSET_UPDATE:
    case NET_CTRL_RECORDSET_UPDATEEX:
        return RecordControl(handle, type, type == NET_CTRL_RECORDSET_UPDATE ? 13 : 22, param, waitTime);
    case NET_CTRL_RECORDSET_REMOVE: return RecordControl(handle, type, 14, param, waitTime);
    case NET_CTRL_RECORDSET_CLEAR: return RecordControl(handle, type, 15, param, waitTime);
    case NET_CTRL_ALARM_SUBSYSTEM_SETACTIVE: {
        // The login must be in the device table, and this is checked before the caller's record is
        // touched.
        if (GetDeviceInfo(handle) == nullptr) return Fail(NET_INVALID_HANDLE);
        if (sizeOfRecord(param) == 0) return Fail(NET_ILLEGAL_PARAM);
        tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE full{};
        full.dwSize = sizeof full;
        CReqSubSystemActiveSet::InterfaceParamConvert(static_cast<const tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE*>(param),
                                                      &full);
        libType = 17;
        // Any nonzero bActive is sent as 1.
        active = {sizeof active, full.nChannelId, full.bActive ? 1 : 0};
        libParam = &active;
        break;
    }
    case NET_CTRL_TALKING_REFUSE:
        libType = 19;
        // Unlike the bell and door controls, a missing or short record is no error here: channel 0
        // is sent.
        channel.nChannel = sizeOfRecord(param) > 7 ? channelOf(param) : 0;
        libParam = &channel;
        break;
    case NET_CTRL_ARM_DISARM_EX: {
        const auto* p = static_cast<const tagCTRL_ARM_DISARM_PARAM_EX*>(param);
        if (p == nullptr || p->dwSize == 0) return Fail(NET_ILLEGAL_PARAM);
        // A failed allocation becomes an error code instead of an exception thrown at the caller.
        armFull.reset(new (std::nothrow) tagCTRL_ARM_DISARM_PARAM_EX{});
        if (armFull == nullptr) return Fail(NET_SYSTEM_ERROR);
        armFull->dwSize = sizeof *armFull;
        // The structures inside carry sizes of their own, and all three must be set before the
        // conversion looks at them.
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
        // The library's answer part needs its size as well; it is read back below when the call
        // fails.
        out->stuArmOut.dwSize = sizeof out->stuArmOut;
        break;
    }
    case NET_CTRL_RESTORE_DEFAULT: {
        if (sizeOfRecord(param) == 0) return Fail(NET_ILLEGAL_PARAM);
        restoreFull.dwSize = sizeof restoreFull;
        CReqConfigRestore::InterfaceParamConvert(static_cast<const tagNET_CTRL_RESTORE_DEFAULT*>(param), &restoreFull);
        // The same library control as NET_CTRL_DEVICE_COMMAND_10, but with a record that carries
        // the configuration names.
        libType = 2;
        restore = {sizeof restore, restoreFull.szCfgNames};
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
        // The ID is bounded by both fields, so a source without a terminator or a smaller target
        // only shortens it.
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
        // The inner size is looked at only where the caller's record holds it:
        // read from a record shorter than 8 bytes it came from past its end.
        if (p->dwSize == 0 || (p->dwSize >= 8 && p->stuCodeIDInfo.dwSize == 0)) return Fail(NET_ERROR_INVALID_DWSIZE);
        tagNET_CTRL_LOWRATEWPAN_MODIFY full{};
        full.dwSize = sizeof full;
        // ConvertParam passes the inner structure on as a record of its own, so it needs its size
        // too.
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
        files.reset(new (std::nothrow) tagAV_CtrlUpdateFiles{});
        if (full == nullptr || files == nullptr) return Fail(NET_SYSTEM_ERROR);
        full->dwSize = sizeof *full;
        // Every entry is sized, not just those in use, because the caller's count is known only
        // after the conversion.
        for (auto& f : full->stuFileInfo) f.dwSize = sizeof f;
        CReqSpeakUpdateFiles::InterfaceParamConvert(p, full.get());
        // A count of 40 becomes 32, which bounds both loops below.
        uint32_t count = full->nFileCount > 32 ? 32 : full->nFileCount;
        // An entry the caller left without a size is the caller's error:
        // nothing is sent rather than a silent success.
        if (p->dwSize >= 8) {
            const auto* first = reinterpret_cast<const uint8_t*>(p->stuFileInfo);
            // The caller's entries may be of another size than ours, so the step from one to the
            // next is the size stated in the first entry, not sizeof.
            uint32_t stride = sizeOfRecord(first);
            for (uint32_t i = 0; i < count; ++i) {
                std::size_t at = offsetof(tagNET_CTRL_UPDATE_FILES, stuFileInfo) + static_cast<std::size_t>(stride) * i;
                // With a stride of 300, entry 2 starts 600 bytes after the first. Once an entry's
                // size word would lie beyond the caller's record the check stops, and nothing past
                // the end is read.
                if (stride != 0 && at + 4 > p->dwSize) break;
                if (stride == 0 || sizeOfRecord(first + static_cast<std::size_t>(stride) * i) == 0)
                    return Fail(NET_ERROR_INVALID_DWSIZE);
            }
        }
        libType = 27;
        files->dwSize = sizeof *files;
        for (uint32_t i = 0; i < count; ++i) {
            const tagNET_SPEAK_FILE_INFO& from = full->stuFileInfo[i];
            tagAV_UpdateFileInfo& to = files->stuFiles[i];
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
    tagAV_IN_ControlDevice in{sizeof(tagAV_IN_ControlDevice), libType, libParam};
    int answer = fn(controlHandle(handle), &in, out.get(), waitTime);
    // Only bit 0 tells success: answers 1 and 3 succeed, 0 and 2 fail.
    if ((answer & 1) != 0) return 1;
    if (type == NET_CTRL_ARM_DISARM_EX) {
        // The sources and links that stood in the way go back to the caller.
        tagCTRL_ARM_DISARM_PARAM_EX_OUT& o = armFull->stuOut;
        o = out->stuArmOut;
        // The assignment above also took over the size the library left, so ours is put back
        // before the conversion.
        o.dwSize = sizeof o;
        // The counts come from the library and are cut to the limit of the lists, so that the copy
        // back does not run past them.
        if (o.dwSourceNum > QX_MAX_ARM_ALARM_SOURCES) o.dwSourceNum = QX_MAX_ARM_ALARM_SOURCES;
        if (o.dwLinkNum > QX_MAX_ARM_ALARM_SOURCES) o.dwLinkNum = QX_MAX_ARM_ALARM_SOURCES;
        // The same converter in the opposite direction: here the caller's record is the target.
        CReqSetArmModeEx::InterfaceParamConvert(armFull.get(), static_cast<tagCTRL_ARM_DISARM_PARAM_EX*>(param));
    }
    // Asked for last, after the copy back, so the library's own code is what the caller finds.
    return FailFromLibrary();
}
