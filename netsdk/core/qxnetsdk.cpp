// The exported CLIENT_ functions. Every function asks the bridge first
// whether a handle is its own, checks a login handle against the manager's
// device list (holding a use reference for the call), calls the module and
// records a failure as the calling thread's last error. A success leaves the
// thread's code as it was: the code stays until the thread's next failure.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "netsdk/core/AVNetSDKMgr.h"
#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/RealPlay.h"
#include "netsdk/core/Talk.h"
#include "netsdk/include/qxnetsdk_api.h"

namespace {

constexpr const char* kSource = "qxnetsdk";

// The two global objects, built at start-up: the manager, then the bridge.
const bool s_globals = (GetManager(), GetAVNetSDKMgr(), true);

CManager& M() { return GetManager(); }
CAVNetSDKMgr& Bridge() { return GetAVNetSDKMgr(); }
// A login handle of the SDK's own is the device pointer itself, so it must pass checkDevice before
// anything is read through it.
afk_device_s* Dev(LLONG handle) { return reinterpret_cast<afk_device_s*>(handle); }

// Module failures are SDK codes held in a signed int, and the cast restores the bits: -2147483641
// becomes 0x80000007. Zero and positive results leave the thread's code alone.
void record(int result)
{
    if (result < 0) CManager::SetLastError(static_cast<uint32_t>(result));
}

// The manager answers 0 for a device it knows. True leaves the caller holding a use reference that
// it must give back with EndDeviceUse on every path; after false there is nothing to give back.
bool checkDevice(LLONG handle, const char* extra = nullptr)
{
    if (M().IsDeviceValid(Dev(handle), 1) == 0) return true;
    CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Invalid login handle:%p", reinterpret_cast<void*>(handle));
    if (extra != nullptr) CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "%s", extra);
    CManager::SetLastError(NET_INVALID_HANDLE);
    return false;
}

// Frame D with a 0-or-more / negative module result.
template <typename Call>
BOOL onDevice(LLONG handle, Call call)
{
    // The call runs while the use reference is held, and there is no guard object, so it has to
    // return normally for EndDeviceUse to be reached. Positive results also count as success and
    // come back as plain 1, so a count must leave through an out parameter.
    if (!checkDevice(handle)) return 0;
    int r = call(Dev(handle));
    record(r);
    M().EndDeviceUse(Dev(handle));
    return r >= 0 ? 1 : 0;
}

// Frame D for a function that creates an operation: the module's handle, or
// null with the error the module recorded.
template <typename Call>
LLONG openOnDevice(LLONG handle, Call call)
{
    // Unlike onDevice this records nothing after the call, because a null handle carries no code.
    // The module must have set the last error itself before returning 0.
    if (!checkDevice(handle)) return 0;
    LLONG h = call(Dev(handle));
    M().EndDeviceUse(Dev(handle));
    return h;
}

// The common answer for a bridge login or handle that a function does not serve. The 0 fits both
// the BOOL functions and those returning a handle.
BOOL refuse()
{
    CManager::SetLastError(NET_NOT_SUPPORTED);
    return 0;
}

// CLIENT_Init may be called again after a clean-up, and the flag keeps the exit handler registered
// once for the whole process.
std::once_flag s_atExit;

// Runs at process exit even when the program has already called CLIENT_Cleanup, so the manager's
// Cleanup has to tolerate a repeated call. The bridge is not touched here.
void shutdownAtExit() { GetManager().Cleanup(); }

}  // namespace

extern "C" {

BOOL CLIENT_Init(fDisConnect cbDisConnect, LLONG dwUser)
{
    (void)s_globals;
    // The manager comes up first. If it fails, neither the exit handler is registered nor the
    // bridge started, and the caller gets 0 with the manager's code.
    int r = M().Init(cbDisConnect, dwUser);
    if (r < 0) {
        CManager::SetLastError(static_cast<uint32_t>(r));
        return 0;
    }
    // The engine and log are up now: an exit handler registered after them
    // stops the SDK before they go.
    std::call_once(s_atExit, [] { std::atexit(shutdownAtExit); });
    // The bridge's start-up failing (no outside library) is not a failure
    // of the SDK; its code stays the thread's last error.
    Bridge().Startup();
    return 1;
}

// Takes things down in the reverse of the order CLIENT_Init brought them up: the bridge, then the
// manager.
void CLIENT_Cleanup()
{
    Bridge().Cleanup();
    M().Cleanup();
}

void CLIENT_SetNetworkParam(NET_PARAM* pNetParam)
{
    if (pNetParam == nullptr) return;
    M().SetNetParameter(pNetParam);
    // The bridge gets the parameters just when its library is loaded at the time of this call; the
    // manager has them in either case.
    if (Bridge().IsLoaded()) Bridge().SetNetworkParam(pNetParam);
}

void CLIENT_SetDVRMessCallBack(fMessCallBack cbMessage, LLONG dwUser) { M().SetMessCallBack(cbMessage, dwUser); }

// Tries the SDK's own login first and turns to the bridge on one particular engine error. The
// handle is therefore either a device pointer or a bridge handle, which is why the other functions
// ask the bridge about a handle before casting it.
LLONG CLIENT_LoginEx2(const char* pchDVRIP, int32_t wDVRPort, const char* pchUserName, const char* pchPassword,
                      int32_t emSpecCap, void* pCapParam, NET_DEVICEINFO_Ex* lpDeviceInfo, int32_t* error)
{
    int engineError = 0;
    int detail = 0;
    int marker = Bridge().IsLoaded() ? 5 : 4;
    afk_device_s* d = M().Login_DevEx2(pchDVRIP, wDVRPort, pchUserName, pchPassword, emSpecCap, pCapParam,
                                       lpDeviceInfo, &engineError, &detail, marker);
    LLONG handle = reinterpret_cast<LLONG>(d);
    if (d == nullptr) {
        // Engine error 11 is the one case passed on to the bridge, along with the detail value the
        // first attempt filled in. The bridge may then replace engineError with its own. Other
        // errors end the login here.
        if (engineError == 11) {
            handle = Bridge().Login(pchDVRIP, wDVRPort, detail, pchUserName, pchPassword, lpDeviceInfo, &engineError);
            if (handle == 0)
                CORE_LOG(kSource, SDKLOG_ERROR, 0x90010003, "Login failed, ip:%s, port:%d, specCap:%d!",
                         pchDVRIP != nullptr ? pchDVRIP : "", wDVRPort, emSpecCap);
        } else {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90010002, "Login failed, ip:%s, port:%d, specCap:%d!",
                     pchDVRIP != nullptr ? pchDVRIP : "", wDVRPort, emSpecCap);
        }
    }
    // After a login through the bridge engineError can still hold the 11 of the first attempt, so
    // success is judged by the handle and reported as 0.
    if (error != nullptr) *error = handle != 0 ? 0 : engineError;
    return handle;
}

// No use reference is taken around the logout, unlike the calls that work on a device: the handle
// goes straight to the manager, whose negative result covers a bad one.
BOOL CLIENT_Logout(LLONG lLoginID)
{
    if (Bridge().IsDeviceValid(lLoginID)) {
        if (Bridge().Logout(lLoginID) != 0) return 1;
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90010005, "Failed to logout, id:%d", static_cast<int>(lLoginID));
        return 0;
    }
    int r = M().Logout_Dev(Dev(lLoginID));
    if (r < 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90010004, "Failed to logout, id:%d", static_cast<int>(lLoginID));
        record(r);
        return 0;
    }
    return 1;
}

LLONG CLIENT_StartRealPlay(LLONG lLoginID, int32_t nChannelID, void* hWnd, int32_t rType,
                           fRealDataCallBackEx cbRealData, fRealPlayDisConnect cbDisconnect, LLONG dwUser,
                           uint32_t dwWaitTime)
{
    if (Bridge().IsDeviceValid(lLoginID)) return refuse();
    // A stream type beyond the table returns null and leaves the last error
    // as it was.
    if (static_cast<uint32_t>(rType) > 12) return 0;
    // The modules take a signed wait, so values above 0x7FFFFFFF are capped: 0xFFFFFFFF becomes
    // 2147483647 where a plain cast would give -1. The unsigned comparison above likewise turns
    // away negative stream types.
    int wait = static_cast<int>(dwWaitTime > 0x7FFFFFFFu ? 0x7FFFFFFFu : dwWaitTime);
    return openOnDevice(lLoginID, [&](afk_device_s* d) -> LLONG {
        CRealPlay& rp = M().RealPlay();
        // Types 0 and 2 both open the plain stream, passed on as 0, and 3, 4 and 5 become 1, 2 and
        // 3. Type 1 is a multi-play that ignores the caller's channel and uses 0. What remains, 6
        // to 12, goes to multi-play with its number unchanged.
        switch (rType) {
        case 0:
        case 2: return rp.StartRealPlay(d, nChannelID, hWnd, 0, cbRealData, cbDisconnect, dwUser, wait);
        case 3:
        case 4:
        case 5: return rp.StartRealPlay(d, nChannelID, hWnd, rType - 2, cbRealData, cbDisconnect, dwUser, wait);
        case 1: return rp.StartMultiPlay(d, 0, hWnd, 1, cbRealData, cbDisconnect, dwUser, wait);
        default: return rp.StartMultiPlay(d, nChannelID, hWnd, rType, cbRealData, cbDisconnect, dwUser, wait);
        }
    });
}

BOOL CLIENT_StopRealPlay(LLONG lRealHandle)
{
    // The second argument selects the kind of bridge handle: 0 for live play here, 1 for playback,
    // 2 for downloads and 3 for talks in the functions below. A stop must use the number of its
    // kind, or the handle falls through to the SDK's own module.
    if (Bridge().IsServiceValid(lRealHandle, 0)) return Bridge().StopRealPlay(lRealHandle);
    int r = M().RealPlay().StopRealPlay(lRealHandle);
    record(r);
    return r >= 0 ? 1 : 0;
}

BOOL CLIENT_SetDeviceMode(LLONG lLoginID, int32_t emType, void* pValue)
{
    if (Bridge().IsDeviceValid(lLoginID)) return Bridge().SetDeviceMode(lLoginID, emType, pValue);
    if (!checkDevice(lLoginID)) return 0;
    // Written out instead of using onDevice because the module's result is already the BOOL to
    // return. No code is recorded here, so a last error has to come from the module.
    int r = M().SetDeviceMode(Dev(lLoginID), emType, pValue);
    M().EndDeviceUse(Dev(lLoginID));
    return r;
}

LLONG CLIENT_StartTalkEx(LLONG lLoginID, pfAudioDataCallBack pfcb, LLONG dwUser)
{
    if (Bridge().IsDeviceValid(lLoginID)) return Bridge().StartTalk(lLoginID, pfcb, dwUser);
    // The use reference lasts for the start alone. Afterwards the talk is reached by its own
    // handle, which CTalk looks up in its list.
    return openOnDevice(lLoginID, [&](afk_device_s* d) { return M().Talk().StartTalk(d, pfcb, dwUser); });
}

LLONG CLIENT_TalkSendData(LLONG lTalkHandle, char* pSendBuf, uint32_t dwBufSize)
{
    if (Bridge().IsServiceValid(lTalkHandle, 3)) {
        AV_NETSDK::tagAV_IN_SendTalkData data{};
        // The bridge takes a record that carries its own size, so dwSize is set before the call.
        // The audio is passed by pointer without a copy here, and the length is capped to fit the
        // signed field.
        data.dwSize = sizeof data;
        data.pData = pSendBuf;
        data.nDataLen = static_cast<int32_t>(dwBufSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : dwBufSize);
        return Bridge().SendAudioData(lTalkHandle, &data, true) != 0 ? static_cast<LLONG>(dwBufSize) : -1;
    }
    return M().Talk().TalkSendData(lTalkHandle, pSendBuf, dwBufSize);
}

BOOL CLIENT_StopTalkEx(LLONG lTalkHandle)
{
    if (Bridge().IsServiceValid(lTalkHandle, 3)) return Bridge().StopTalk(lTalkHandle);
    // Stopping needs no login handle and takes no use reference; CTalk finds the talk by its
    // handle and sets the last error when it is unknown.
    return M().Talk().StopTalk(lTalkHandle) ? 1 : 0;
}

BOOL CLIENT_QueryRecordFile(LLONG lLoginID, int32_t nChannelId, int32_t nRecordFileType, NET_TIME* tmStart,
                            NET_TIME* tmEnd, char* pchCardid, NET_RECORDFILE_INFO* nriFileinfo, int32_t maxlen,
                            int32_t* filecount, int32_t waittime, BOOL bTime)
{
    // A bridge login gets 0 here without any code being recorded, unlike the functions that end in
    // refuse, so the thread's last error is whatever it was before.
    if (Bridge().IsDeviceValid(lLoginID)) return 0;
    if (!checkDevice(lLoginID)) return 0;
    int r = M().RecordModule().QueryRecordFile(Dev(lLoginID), nChannelId, nRecordFileType, tmStart, tmEnd, pchCardid,
                                               nriFileinfo, maxlen, filecount, waittime, bTime != 0);
    record(r);
    M().EndDeviceUse(Dev(lLoginID));
    return r >= 0 ? 1 : 0;
}

BOOL CLIENT_PausePlayBack(LLONG lPlayHandle, BOOL bPause)
{
    if (Bridge().IsServiceValid(lPlayHandle, 1)) return refuse();
    // The cast logs the low 32 bits of the handle, so on a 64-bit build the number in the log can
    // differ from the handle the caller holds. The same goes for the other log lines that print a
    // handle with %d.
    CORE_LOG(kSource, SDKLOG_DEBUG, 0, "====CLIENT_PausePlayBack:lPlayHandle=%d, bPause:%d",
             static_cast<int>(lPlayHandle), bPause);
    int r = M().RecordModule().PausePlayBack(lPlayHandle, bPause != 0);
    record(r);
    return r >= 0 ? 1 : 0;
}

BOOL CLIENT_StopPlayBack(LLONG lPlayHandle)
{
    // A playback handle is not a login handle, so there is no checkDevice; the record module
    // judges the handle and its negative result becomes the last error.
    if (Bridge().IsServiceValid(lPlayHandle, 1)) return refuse();
    int r = M().RecordModule().StopPlayBack(lPlayHandle);
    record(r);
    return r >= 0 ? 1 : 0;
}

LLONG CLIENT_DownloadByRecordFile(LLONG lLoginID, NET_RECORDFILE_INFO* lpRecordFile, char* sSavedFileName,
                                  fDownLoadPosCallBack cbDownLoadPos, LLONG dwUserData)
{
    // Bridge logins are refused at the start of a download, and CLIENT_StopDownload refuses bridge
    // download handles as well.
    if (Bridge().IsDeviceValid(lLoginID)) return refuse();
    return openOnDevice(lLoginID, [&](afk_device_s* d) {
        return M().RecordModule().DownloadByRecordFile(d, lpRecordFile, sSavedFileName, cbDownLoadPos, dwUserData);
    });
}

BOOL CLIENT_StopDownload(LLONG lFileHandle)
{
    if (Bridge().IsServiceValid(lFileHandle, 2)) return refuse();
    int r = M().RecordModule().StopDownload(lFileHandle);
    record(r);
    return r >= 0 ? 1 : 0;
}

BOOL CLIENT_QueryChannelName(LLONG lLoginID, char* pChannelName, int32_t maxlen, int32_t* nChannelCount,
                             int32_t waittime)
{
    // For the bridge the names are a configuration query, command 769 with channel -1. A negative
    // buffer length is turned into 0 first, because a cast of -1 to unsigned would claim a buffer
    // of 4294967295 bytes.
    if (Bridge().IsDeviceValid(lLoginID))
        return Bridge().QueryConfig(lLoginID, 769, -1, pChannelName, static_cast<uint32_t>(maxlen < 0 ? 0 : maxlen),
                                    reinterpret_cast<uint32_t*>(nChannelCount), waittime);
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevConfig().QueryChannelName(d, pChannelName, maxlen, nChannelCount, waittime);
    });
}

BOOL CLIENT_QXPTZControl(LLONG lLoginID, int32_t nChannelID, uint32_t dwPTZCommand, uint8_t param1, uint8_t param2,
                         uint8_t param3, BOOL dwStop, void* param4)
{
    // param4 goes to the SDK's own module alone; the bridge call has no place for it. Any nonzero
    // dwStop counts as a stop on both paths.
    if (Bridge().IsDeviceValid(lLoginID))
        return Bridge().PtzControl(lLoginID, nChannelID, dwPTZCommand, param1, param2, param3, dwStop != 0);
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().RealPlay().QXPTZControl(d, nChannelID, dwPTZCommand, param1, param2, param3, dwStop != 0, param4);
    });
}

BOOL CLIENT_QueryRecordState(LLONG lLoginID, char* pRSBuffer, int32_t maxlen, int32_t* nRSBufferlen,
                             int32_t waittime)
{
    // The bridge reads the record state as configuration 768, the same number
    // CLIENT_SetupRecordState writes, so the two must be changed together.
    if (Bridge().IsDeviceValid(lLoginID))
        return Bridge().QueryConfig(lLoginID, 768, -1, pRSBuffer, static_cast<uint32_t>(maxlen < 0 ? 0 : maxlen),
                                    reinterpret_cast<uint32_t*>(nRSBufferlen), waittime);
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevConfig().QueryRecordState(d, pRSBuffer, maxlen, nRSBufferlen, waittime, 0);
    });
}

BOOL CLIENT_QueryExtraRecordState(LLONG lLoginID, char* pRSBuffer, int32_t maxlen, int32_t* nRSBufferlen, void*,
                                  int32_t waittime)
{
    // Shares the module method with CLIENT_QueryRecordState, and the closing 1 instead of 0
    // selects the extra state. The unnamed pointer parameter is ignored, and there is no bridge
    // branch.
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevConfig().QueryRecordState(d, pRSBuffer, maxlen, nRSBufferlen, waittime, 1);
    });
}

BOOL CLIENT_SetupRecordState(LLONG lLoginID, char* pRSBuffer, int32_t nRSBufferLen)
{
    // The length is held at 0 or above before the unsigned cast, as in the query. The bridge's
    // wait is passed as 0 because this function has no wait parameter.
    if (Bridge().IsDeviceValid(lLoginID))
        return Bridge().SetupConfig(lLoginID, 768, -1, pRSBuffer,
                                    static_cast<uint32_t>(nRSBufferLen < 0 ? 0 : nRSBufferLen), 0);
    return onDevice(lLoginID,
                    [&](afk_device_s* d) { return M().DevConfig().SetupRecordState(d, pRSBuffer, nRSBufferLen, 0); });
}

BOOL CLIENT_SetupExtraRecordState(LLONG lLoginID, char* pRSBuffer, int32_t nRSBufferLen)
{
    return onDevice(lLoginID,
                    [&](afk_device_s* d) { return M().DevConfig().SetupRecordState(d, pRSBuffer, nRSBufferLen, 1); });
}

BOOL CLIENT_QuerySystemInfo(LLONG lLoginID, int32_t nSystemType, char* pSysInfoBuffer, int32_t maxlen,
                            int32_t* nSysInfolen, int32_t waittime)
{
    if (Bridge().IsDeviceValid(lLoginID)) {
        // The code from before the call is kept for comparison. If it is unchanged after a
        // failure, the bridge is taken to have recorded nothing, and the library's error is
        // fetched instead. The caller's wait time is not used on this path.
        const uint32_t before = CManager::GetLastError();
        if (Bridge().QueryAbility(lLoginID, nSystemType, pSysInfoBuffer, maxlen, nSysInfolen) != 0) return 1;
        // The library's last error, unless the bridge recorded its own
        // refusal.
        if (CManager::GetLastError() == before) Bridge().TransmitLastError();
        return 0;
    }
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevConfig().GetDevFunctionInfo(d, nSystemType, pSysInfoBuffer, maxlen, nSysInfolen, waittime);
    });
}

BOOL CLIENT_QueryUserInfoEx(LLONG lLoginID, _USER_MANAGE_INFO_EX* info, int32_t waittime)
{
    if (Bridge().IsDeviceValid(lLoginID)) return refuse();
    return onDevice(lLoginID, [&](afk_device_s* d) { return M().DevConfig().QueryUserInfoEx(d, info, waittime); });
}

BOOL CLIENT_QueryUserInfoNew(LLONG lLoginID, _USER_MANAGE_INFO_NEW* info, void*, int32_t waittime)
{
    // The newer user query works through the bridge, whereas CLIENT_QueryUserInfoEx above refuses
    // such logins. The unnamed pointer is ignored on both paths.
    if (Bridge().IsDeviceValid(lLoginID)) return Bridge().QueryUserInfoNew(lLoginID, info, waittime);
    return onDevice(lLoginID, [&](afk_device_s* d) { return M().DevConfig().QueryUserInfoNew(d, info, waittime); });
}

BOOL CLIENT_OperateUserInfoNew(LLONG lLoginID, int32_t nOperateType, void* opParam, void* subParam, void*,
                               int32_t waittime)
{
    if (Bridge().IsDeviceValid(lLoginID))
        return Bridge().OperateUserInfoNew(lLoginID, nOperateType, opParam, subParam, waittime);
    return onDevice(lLoginID, [&](afk_device_s* d) {
        // The newer export uses the module's OperateUserInfoEx, and the closing true is what marks
        // the call as coming from here.
        return M().DevConfig().OperateUserInfoEx(d, nOperateType, opParam, subParam, waittime, true);
    });
}

BOOL CLIENT_QueryIOControlState(LLONG lLoginID, int32_t emType, void* pState, int32_t maxlen, int32_t* nIOCount,
                                int32_t waittime)
{
    if (Bridge().IsDeviceValid(lLoginID)) return refuse();
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevConfig().QueryIOControlState(d, emType, pState, maxlen, nIOCount, waittime);
    });
}

BOOL CLIENT_IOControl(LLONG lLoginID, int32_t emType, void* pState, int32_t maxlen)
{
    if (Bridge().IsDeviceValid(lLoginID)) return refuse();
    // This function has no wait parameter, so a fixed 1000 is passed where its query counterpart
    // passes the caller's value.
    return onDevice(lLoginID, [&](afk_device_s* d) { return M().DevConfig().IOControl(d, emType, pState, maxlen, 1000); });
}

BOOL CLIENT_ControlDevice(LLONG lLoginID, int32_t type, void* param, int32_t waittime)
{
    if (Bridge().IsDeviceValid(lLoginID)) return Bridge().DeviceControl(lLoginID, type, param, waittime);
    return onDevice(lLoginID, [&](afk_device_s* d) { return M().DevControl().ControlDevice(d, type, param, waittime); });
}

LLONG CLIENT_PlayBackByTimeEx(LLONG lLoginID, int32_t nChannelID, NET_TIME* lpStartTime, NET_TIME* lpStopTime,
                              void* hWnd, fDownLoadPosCallBack cbDownLoadPos, LLONG dwPosUser,
                              fDataCallBack fDownLoadDataCallBack, LLONG dwDataUser)
{
    if (Bridge().IsDeviceValid(lLoginID)) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000010, "The current SDK does not support this fucntion.");
        return refuse();
    }
    // The log line reads both times, so it is written only when neither is null. A null time is
    // not refused here but handed on to the record module, which has to deal with it.
    if (lpStartTime != nullptr && lpStopTime != nullptr) {
        CORE_LOG(kSource, SDKLOG_INFO, 0,
                 "====CLIENT_PlayBackByTimeEx:lpStartTime=%04d-%02d-%02d %02d:%02d:%02d, "
                 "lpStopTime=%04d-%02d-%02d %02d:%02d:%02d",
                 lpStartTime->dwYear, lpStartTime->dwMonth, lpStartTime->dwDay, lpStartTime->dwHour,
                 lpStartTime->dwMinute, lpStartTime->dwSecond, lpStopTime->dwYear, lpStopTime->dwMonth,
                 lpStopTime->dwDay, lpStopTime->dwHour, lpStopTime->dwMinute, lpStopTime->dwSecond);
    }
    return openOnDevice(lLoginID, [&](afk_device_s* d) {
        return M().RecordModule().PlayBackByTimeEx(d, nChannelID, lpStartTime, lpStopTime, hWnd, cbDownLoadPos,
                                                   dwPosUser, fDownLoadDataCallBack, dwDataUser);
    });
}

BOOL CLIENT_GetDevConfig(LLONG lLoginID, uint32_t dwCommand, int32_t lChannel, void* lpOutBuffer,
                         uint32_t dwOutBufferSize, uint32_t* lpBytesReturned, int32_t waittime)
{
    if (Bridge().IsDeviceValid(lLoginID))
        return Bridge().QueryConfig(lLoginID, dwCommand, lChannel, static_cast<char*>(lpOutBuffer), dwOutBufferSize,
                                    lpBytesReturned, waittime);
    return onDevice(lLoginID, [&](afk_device_s* d) {
        // The command number picks the module: 36 goes to DevConfig, 37 and above to DevConfigEx.
        // CLIENT_SetDevConfig splits at the same number, and both must agree or a setting would be
        // read and written by different modules.
        if (dwCommand < 37)
            return M().DevConfig().GetDevConfig(d, dwCommand, lChannel, lpOutBuffer, dwOutBufferSize,
                                                lpBytesReturned, waittime);
        return M().DevConfigEx().GetDevNewConfig(d, dwCommand, lChannel, lpOutBuffer, dwOutBufferSize,
                                                 lpBytesReturned, waittime);
    });
}

BOOL CLIENT_SetDevConfig(LLONG lLoginID, uint32_t dwCommand, int32_t lChannel, void* lpInBuffer,
                         uint32_t dwInBufferSize, int32_t waittime)
{
    // There is no bridge branch here although the matching read has one, so any handle goes
    // directly to the manager's check.
    return onDevice(lLoginID, [&](afk_device_s* d) {
        if (dwCommand < 37)
            return M().DevConfig().SetDevConfig(d, dwCommand, lChannel, lpInBuffer, dwInBufferSize, waittime);
        return M().DevConfigEx().SetDevNewConfig(d, dwCommand, lChannel, lpInBuffer, dwInBufferSize, waittime);
    });
}

uint32_t CLIENT_GetLastError() { return CManager::GetLastError(); }

BOOL CLIENT_QueryDevState(LLONG lLoginID, int32_t nType, char* pBuf, int32_t nBufLen, int32_t* pRetLen,
                          int32_t waittime)
{
    // The module call ends with an extra 0 that this export fixes; the bridge call has no such
    // argument.
    if (Bridge().IsDeviceValid(lLoginID))
        return Bridge().QueryState(lLoginID, nType, pBuf, nBufLen, pRetLen, waittime);
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevConfig().QueryDevState(d, nType, pBuf, nBufLen, pRetLen, waittime, 0);
    });
}

LLONG CLIENT_StartSearchDevices(fSearchDevicesCB cbSearchDevices, void* pUserData, char* szLocalIp)
{
    // A search needs no login, so neither the bridge nor checkDevice is asked. A null address is
    // logged as the word null, since %s must not be given a null pointer, but it is passed to the
    // search as it came.
    CORE_LOG(kSource, SDKLOG_INFO, 0, "Enter CLIENT_StartSearchDevices szLocalIp:%s",
             szLocalIp != nullptr ? szLocalIp : "null");
    LLONG h = M().DevConfigEx().StartSearchDevice(cbSearchDevices, pUserData, szLocalIp);
    CORE_LOG(kSource, SDKLOG_INFO, 0, "Leave CLIENT_StartSearchDevices lSearchHandle:%d", static_cast<int>(h));
    return h;
}

BOOL CLIENT_StopSearchDevices(LLONG lSearchHandle)
{
    CORE_LOG(kSource, SDKLOG_INFO, 0, "Enter CLIENT_StopSearchDevices lSearchHandle:%d", static_cast<int>(lSearchHandle));
    // The result is logged before it is recorded, so the log holds the module's raw negative code
    // while the caller sees 0 and fetches the code with CLIENT_GetLastError.
    int r = M().DevConfigEx().StopSearchDevice(lSearchHandle);
    CORE_LOG(kSource, SDKLOG_INFO, 0, "Leave CLIENT_StopSearchDevices r:%d", r);
    record(r);
    return r >= 0 ? 1 : 0;
}

BOOL CLIENT_GetNewDevConfig(LLONG lLoginID, char* szCommand, int32_t nChannelID, char* szOutBuffer,
                            uint32_t dwOutBufferSize, int32_t* error, int32_t waittime)
{
    // The bridge takes a signed buffer size, so larger values are capped at 0x7FFFFFFF and cannot
    // turn negative. The SDK's own module gets the unsigned size unchanged.
    if (Bridge().IsDeviceValid(lLoginID))
        return Bridge().GetNewConfig(lLoginID, szCommand, nChannelID, szOutBuffer,
                                     static_cast<int>(dwOutBufferSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : dwOutBufferSize),
                                     error, waittime);
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevNewConfig().GetDevConfig(d, szCommand, nChannelID, szOutBuffer, dwOutBufferSize, error,
                                               waittime);
    });
}

BOOL CLIENT_SetNewDevConfig(LLONG lLoginID, char* szCommand, int32_t nChannelID, char* szInBuffer,
                            uint32_t dwInBufferSize, int32_t* error, int32_t* restart, int32_t waittime)
{
    // Same size cap as in the read. Both paths are given the error and restart pointers, so either
    // can report through them.
    if (Bridge().IsDeviceValid(lLoginID))
        return Bridge().SetNewConfig(lLoginID, szCommand, nChannelID, szInBuffer,
                                     static_cast<int>(dwInBufferSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : dwInBufferSize),
                                     error, restart, waittime);
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevNewConfig().SetDevConfig(d, szCommand, nChannelID, szInBuffer, dwInBufferSize, error, restart,
                                               waittime);
    });
}

BOOL CLIENT_QueryNewSystemInfo(LLONG lLoginID, char* szCommand, int32_t nChannelID, char* szOutBuffer,
                               uint32_t dwOutBufferSize, int32_t* error, int32_t waittime)
{
    // The error pointer is not handed to the bridge, so on this path the caller's variable keeps
    // its earlier value and should be set before the call.
    if (Bridge().IsDeviceValid(lLoginID))
        return Bridge().QueryNewSysInfo(lLoginID, szCommand, nChannelID, szOutBuffer,
                                        static_cast<int>(dwOutBufferSize > 0x7FFFFFFFu ? 0x7FFFFFFFu : dwOutBufferSize),
                                        waittime);
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevNewConfig().GetDevFunctionInfo(d, szCommand, nChannelID, szOutBuffer, dwOutBufferSize, error,
                                                     waittime);
    });
}

LLONG CLIENT_FindFileEx(LLONG lLoginID, int32_t emType, void* pQueryCondition, void*, int32_t waittime)
{
    // The handle returned is for CLIENT_FindNextFileEx and CLIENT_FindCloseEx, which go to the
    // same module without the login handle. The use reference ends with this call and does not
    // cover the later ones.
    return openOnDevice(lLoginID,
                        [&](afk_device_s* d) { return M().FileOperate().FindFile(d, emType, pQueryCondition, waittime); });
}

int32_t CLIENT_FindNextFileEx(LLONG lFindHandle, int32_t nFilecount, void* pMediaFileInfo, int32_t maxlen, void*,
                              int32_t waittime)
{
    // Results of 0 or more pass through unchanged instead of becoming 1. A negative code is
    // recorded and flattened to -1, so the caller has to ask for the last error to learn the
    // reason.
    int r = M().FileOperate().FindNextFile(lFindHandle, nFilecount, pMediaFileInfo, maxlen, waittime);
    if (r < 0) {
        record(r);
        return -1;
    }
    return r;
}

BOOL CLIENT_FindCloseEx(LLONG lFindHandle)
{
    // The close reports nothing back: the return is 1 even for an unknown handle, and no last
    // error is recorded here.
    M().FileOperate().FindClose(lFindHandle);
    return 1;
}

BOOL CLIENT_TransmitInfoForWeb(LLONG lLoginID, char* szInBuffer, uint32_t dwInBufferSize, char* szOutBuffer,
                               uint32_t dwOutBufferSize, tagNET_TRANSMIT_EXT_INFO* pExtData, int32_t waittime)
{
    // Follows the same steps as onDevice but is written out for its two extra log lines, one for a
    // bad handle and one for a failed transfer.
    if (!checkDevice(lLoginID, "Invalid device handle")) return 0;
    int r = M().DevNewConfig().TransmitInfoForWeb(Dev(lLoginID), szInBuffer, dwInBufferSize, szOutBuffer,
                                                  dwOutBufferSize, pExtData, waittime);
    if (r < 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000003, "Sdk excute TransmitInfoForWeb error");
        record(r);
    }
    // Reached after success and failure alike, to give back the reference checkDevice took. A
    // return added above this line would have to do the same.
    M().EndDeviceUse(Dev(lLoginID));
    return r >= 0 ? 1 : 0;
}

BOOL CLIENT_MatrixGetCameras(LLONG lLoginID, const tagQX_IN_MATRIX_GET_CAMERAS* pInParam,
                             tagQX_OUT_MATRIX_GET_CAMERAS* pOutParam, int32_t nWaitTime)
{
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().MatrixFunMdl().MatrixGetCameraAll(d, pInParam, pOutParam, nWaitTime);
    });
}

BOOL CLIENT_GetDevCaps(LLONG lLoginID, int32_t nType, void* pInBuf, void* pOutBuf, int32_t nWaitTime)
{
    return onDevice(lLoginID,
                    [&](afk_device_s* d) { return M().DevConfigEx().GetDevCaps(d, nType, pInBuf, pOutBuf, nWaitTime); });
}

LLONG CLIENT_AttachVTPCallState(LLONG lLoginID, const tagNET_IN_VTP_CALL_STATE_ATTACH* pInParam,
                                tagNET_OUT_VTP_CALL_STATE_ATTACH* pOutParam, int32_t nWaitTime)
{
    if (Bridge().IsDeviceValid(lLoginID)) {
        // The code here is NET_UNSUPPORTED, not the NET_NOT_SUPPORTED that refuse sets, so a
        // caller that compares codes sees a difference between this function and the others that
        // turn bridge logins away.
        CManager::SetLastError(NET_UNSUPPORTED);
        return 0;
    }
    return openOnDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevControl().VideoTalkPhoneCallStateAttach(d, pInParam, pOutParam, nWaitTime);
    });
}

BOOL CLIENT_DetachVTPCallState(LLONG lAttachHandle)
{
    // No bridge question is needed, because the attach above gives out no handle for a bridge
    // login.
    int r = M().DevControl().VideoTalkPhoneCallStateDetach(lAttachHandle);
    record(r);
    return r >= 0 ? 1 : 0;
}

BOOL CLIENT_SetMobilePushNotifyCfg(LLONG lLoginID, const tagNET_MOBILE_PUSH_NOTIFY_CFG* pstuCfg, int32_t* nError,
                                   int32_t* nRestart, int32_t nWaitTime)
{
    // Error and restart details come back through the caller's pointers from the module, while the
    // return value and last error follow the usual onDevice rule.
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevNewConfig().SetMobilePushNotificationCfg(d, pstuCfg, nError, nRestart, nWaitTime);
    });
}

BOOL CLIENT_DelMobilePushNotifyCfg(LLONG lLoginID, const tagNET_MOBILE_PUSH_NOTIFY_CFG_DEL* pInParam,
                                   tagNET_OUT_DELETECFG* pOutParam, int32_t nWaitTime)
{
    return onDevice(lLoginID, [&](afk_device_s* d) {
        return M().DevNewConfig().DelMobilePushNotifyCfg(d, pInParam, pOutParam, nWaitTime);
    });
}

BOOL CLIENT_SetOptimizeMode(int32_t emType, void* pParam)
{
    // Applies to the whole SDK and not to one login. The manager's answer is not looked at, so 1
    // does not tell the caller that the mode was accepted.
    M().SetOptimizeMode(emType, pParam);
    return 1;
}

}  // extern "C"
