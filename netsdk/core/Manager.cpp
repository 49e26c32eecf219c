/*
 * Runs the SDK's central manager: it owns the function modules, the device list, the listen
 * servers, the settings and the ten worker threads. Init counts its callers and the first one
 * starts the engine, modules and threads; Uninit or Cleanup ends in ShutdownLocked, which undoes
 * this in a fixed order. Device-layer events are turned into records, queued, and delivered to the
 * application's callbacks by the worker threads. API calls pass a gate and take use references on
 * a device, and a logout waits for those references before it frees the device. Separate mutexes
 * guard start-up, devices, callbacks, parameters, servers and the gate.
 */
#include "netsdk/core/FunctionMasks.h"
#include "netsdk/core/Manager.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <strings.h>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/RealPlay.h"
#include "netsdk/core/SmallModules.h"
#include "netsdk/core/Talk.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/platform/SdkConfigText.h"
#include "netsdk/transport/platform/SdkDigest.h"

namespace {

constexpr const char* kSource = "Manager";

// The last error of the calling thread. Each thread has its own code, which
// ends with the thread, so a new thread never sees another one's code.
thread_local uint32_t t_lastError = 0;


// Adapter that Init registers with SetDvrKeepAliveReader. The user value must be the CManager
// itself, since KeepAliveValues casts it back without a check; a null one returns false and leaves
// both outputs untouched.
bool readKeepAlive(void* user, uint8_t* detect, uint8_t* interval)
{
    if (user == nullptr) return false;
    CManager::KeepAliveValues(user, detect, interval);
    return true;
}

}  // namespace

// Clears the whole buffer first, then copies at most size - 1 characters, so the result ends in a
// zero byte and no old bytes remain behind it. With size 4, "abcdef" becomes "abc"; a null text
// gives an empty string. The size must be at least 1, because size - 1 is unsigned and would wrap.
void CoreCopyText(char* out, std::size_t size, const char* text)
{
    std::memset(out, 0, size);
    if (text != nullptr) std::memcpy(out, text, ::strnlen(text, size - 1));
}

// ===========================================================================
// Construction

CManager::CManager()
{
    // The modules receive the manager while it is still under construction: the default settings
    // below are not filled in yet, so a module's constructor must not read them.
    m_pRealPlay = std::make_unique<CRealPlay>(this);
    m_pSearchRecord = std::make_unique<CSearchRecordAndPlayBack>(this);
    m_pRenderManager = std::make_unique<CRenderManager>(this);
    m_pAlarmDeal = std::make_unique<CAlarmDeal>(this);
    m_pTalk = std::make_unique<CTalk>(this);
    // The host is made before CDevConfig because the module gets a bare pointer to it; the manager
    // keeps ownership, so the host has to live as long as the module. The same holds for the
    // new-config host further down.
    m_pDevConfigHost = MakeDevConfigHost(this);
    m_pDevConfig = std::make_unique<CDevConfig>(m_pDevConfigHost.get());
    m_pDevConfigEx = std::make_unique<CDevConfigEx>(this);
    m_pDevControl = std::make_unique<CDevControl>(this);
    m_pServerSet = std::make_unique<CServerSet>(this);
    m_pSnapPicture = std::make_unique<CSnapPicture>(this);
    m_pGpsSubscribe = std::make_unique<CGPSSubcrible>(this);
    m_pDecoderDevice = std::make_unique<CDecoderDevice>(this);
    m_pAutoRegister = std::make_unique<CAutoRegister>(this);
    m_pDynamicThread = std::make_unique<CDynamicThread>();
    m_pNewConfigHost = MakeNewConfigHost(this);
    m_pDevNewConfig = std::make_unique<CDevNewConfig>(m_pNewConfigHost.get());
    m_pIntelligentDevice = std::make_unique<CIntelligentDevice>(this);
    m_pMatrixFunMdl = std::make_unique<CMatrixFunMdl>(this);
    m_pVideoSynopsis = std::make_unique<CVideoSynopsis>(this);
    m_pRecBakRestore = std::make_unique<CRecBakRestoreMdl>(this);
    m_pFaceRecognition = std::make_unique<CFaceRecognition>(this);
    m_pFileOperate = std::make_unique<CFileOPerate>(this);
    m_pBurn = std::make_unique<CBurn>(this);
    m_pStreamConvertor = std::make_unique<StreamConvertorAPI>();

    // Defaults until SetNetParameter replaces them; the fields it tests for a positive or non-zero
    // value fall back to what is stored here.
    m_stuParam.nLoginWaitMs = 5000;
    m_stuParam.nConnectTimeoutMs = 1500;
    m_stuParam.nConnectTries = 1;
    m_stuParam.nSubConnGapMs = 10;
    m_stuParam.nRequestWaitMs = 1000;
    m_stuParam.nRecvBufSize = 256000;
    m_stuParam.nTextWaitMs = 1000;
    m_stuParam.nPlaybackWaitMs = 3000;
    m_stuParam.nDeviceKeep = 60000;
    m_stuParam.byLoginHeaderFlag = 0;
    m_stuParam.byPlaybackBufMiB = 4;
    m_stuParam.byLinkLossSeconds = 60;
    m_stuParam.byKeepAliveSeconds = 10;
    m_stuParam.nSpareValue = 0x200000;
    // Playback buffer in bytes, kept in step with byPlaybackBufMiB: 4 MiB is 4194304 bytes.
    // GetNetParameter computes the MiB value back from this one.
    m_nPlaybackBufBytes = 4u * 1048576u;
    // The use-default flag is 1, so SetDeviceSearchParam fills in its own ports (5050, 5050,
    // 37810) and does not read the three zeros.
    tagNET_DEVICE_SEARCH_PARAM search{12, 1, {0, 0, 0}};
    SetDeviceSearchParam(&search);
}

CManager::~CManager()
{
    // Program exit: stop the threads and the devices before the modules go.
    Cleanup();
}

CManager& GetManager()
{
    // The manager outlives static destruction: threads of other libraries
    // (a login manager that logs idle devices out, say) may still call the
    // SDK while the program exits. At exit it is shut down, not destroyed, so
    // such a late call finds no device instead of a destroyed object.
    static CManager* const manager = new CManager;
    // Constructed after the manager pointer, so its destructor runs at program exit, while the
    // pointer, which has nothing to destroy, can still be used. Cleanup returns at once if the
    // application has already shut the SDK down.
    static const struct ShutdownAtExit {
        ~ShutdownAtExit() { manager->Cleanup(); }
    } shutdown;
    return *manager;
}

// ===========================================================================
// Last error

int CManager::SetLastError(uint32_t code)
{
    // Thread-local, so no lock is needed, and a code set on a worker thread cannot be read by the
    // application's thread.
    t_lastError = code;
    return 0;
}

uint32_t CManager::GetLastError() { return t_lastError; }


// ===========================================================================
// Start-up and shut-down

int CManager::LogOpen(const tagLogSetPrintInfo* info)
{
    // Builds the log manager's settings from the application's structure: each option counts only
    // when its bSet flag is set, otherwise a default stands. A bad value returns before Log_OpenFn
    // is reached, so a refused call applies nothing, not even the options that were good.
    if (info == nullptr || info->dwSize == 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid params!");
        return static_cast<int>(NET_ILLEGAL_PARAM);
    }
    // A structure of 280 bytes or more is taken, so callers with a slightly shorter layout than
    // the 288 bytes Init passes still pass; below that, fields read further down might lie outside
    // the caller's memory.
    if (info->dwSize < 280) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90040002, "Basic log info is null!");
        return static_cast<int>(NET_ILLEGAL_PARAM);
    }
    tagLogSetInfo set{};
    if (info->bSetFilePath != 0) {
        if (info->szLogFilePath[0] == '\0') {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90040002, "Log path is null!");
            return static_cast<int>(NET_ILLEGAL_PARAM);
        }
        CoreCopyText(set.szLogFilePath, sizeof set.szLogFilePath, info->szLogFilePath);
    } else {
        CoreCopyText(set.szLogFilePath, sizeof set.szLogFilePath, "./sdk_log/sdk_log.log");
    }
    // Without the matching flags the log uses 2 files of 10240 KB each. An explicit 0 is refused
    // rather than taken as a wish for the default.
    set.nFileNum = 2;
    if (info->bSetFileNum != 0) {
        if (info->nFileNum == 0) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90040002, "Log file number is 0!");
            return static_cast<int>(NET_ILLEGAL_PARAM);
        }
        set.nFileNum = static_cast<int32_t>(info->nFileNum);
    }
    set.nFileSizeKB = 10240;
    if (info->bSetFileSize != 0) {
        if (info->nFileSize == 0) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90040002, "Log file size is 0!");
            return static_cast<int>(NET_ILLEGAL_PARAM);
        }
        set.nFileSizeKB = static_cast<int32_t>(info->nFileSize);
    }
    // Logged before Log_OpenFn switches the settings, so the line goes to the log that was in
    // force until now and marks where it ends.
    CORE_LOG(kSource, SDKLOG_INFO, 0,
             "-------------------Log file reset, new log file:%s-log number:%d-log size:%d------------------",
             set.szLogFilePath, set.nFileNum, set.nFileSizeKB);
    // The application's strategy 0 or 1 becomes 1 or 2 for the log manager. Init passes 1, which
    // becomes 2, standard output; an application that leaves the flag unset gets 1.
    set.nPrintStrategy = 1;
    if (info->bSetPrintStrategy != 0) {
        if (info->nPrintStrategy == 0) {
            set.nPrintStrategy = 1;
        } else if (info->nPrintStrategy == 1) {
            set.nPrintStrategy = 2;
        } else {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90040002, "Log print strategy error!");
            return static_cast<int>(NET_ILLEGAL_PARAM);
        }
    }
    int r = Log_OpenFn(&set);
    if (r != 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, r, "Failed to set log info file!");
        return static_cast<int>(NET_ERROR_SET_LOG_PRINT_INFO);
    }
    return 0;
}

// Init and the shut-down hold m_csStartup for their whole run, so this waits until either is
// finished and does not report a half-started SDK.
bool CManager::IsStarted()
{
    std::lock_guard<std::mutex> lock(m_csStartup);
    return m_nStartCount > 0;
}

// Each call resets the log settings and replaces the disconnect callback; the engine, modules and
// threads are started by the first call alone. Every successful Init needs its own Uninit. When a
// step fails, ShutdownLocked takes down what was started, sets the count back to 0, and
// NET_SDK_INIT_ERROR is returned.
int CManager::Init(fDisConnect cbDisConnect, LLONG user)
{
    // The SDK log goes to standard output ("strategy" 2 of the log settings)
    // unless the application opens its own log file.
    tagLogSetPrintInfo log{};
    log.dwSize = 288;
    log.bSetPrintStrategy = 1;
    log.nPrintStrategy = 1;
    // A log that cannot be opened does not stop the start; the SDK goes on with the message on
    // standard output.
    if (LogOpen(&log) != 0) std::printf("Init log moudle failed!\n");

    std::lock_guard<std::mutex> lock(m_csStartup);
    ++m_nStartCount;
    {
        std::lock_guard<std::mutex> cb(m_csCallbacks);
        m_pfnDisConnect = cbDisConnect;
        m_lDisConnectUser = user;
    }
    // A repeated Init ends here with the new callback in place: two calls leave the count at 2,
    // and the SDK runs on until the second Uninit.
    if (m_nStartCount > 1) return 0;

    SetDvrKeepAliveReader(readKeepAlive);
    bool ok = true;
    m_pDeviceProb = _plugin_info.create_prob != nullptr ? _plugin_info.create_prob(nullptr) : nullptr;
    if (m_pDeviceProb == nullptr) ok = false;
    if (ok) {
        // An engine handle of 0 means the network start failed or the table has no such function;
        // the modules are then not initialised.
        m_lEngine = m_pDeviceProb->network_startup != nullptr ? m_pDeviceProb->network_startup() : 0;
        if (m_lEngine == 0) ok = false;
    }
    if (ok) {
        // The chain stops at the first module that fails, yet ShutdownLocked calls Uninit on the
        // modules after it as well, so a module's Uninit must cope with an Init that did not run.
        // The render manager and the server set report success as non-zero, the others as 0 or
        // more; mixing the two tests up would turn a success into a failure.
        ok = m_pRealPlay->Init() >= 0 && m_pSearchRecord->Init() >= 0 && m_pRenderManager->Init() != 0 &&
             m_pAlarmDeal->Init() >= 0 && m_pTalk->Init() >= 0 && m_pDevConfig->Init() >= 0 &&
             m_pDevConfigEx->Init() >= 0 && m_pDevControl->Init() >= 0 && m_pServerSet->Init() != 0 &&
             m_pDecoderDevice->Init() >= 0 && m_pAutoRegister->Init() >= 0 && m_pIntelligentDevice->Init() >= 0 &&
             m_pMatrixFunMdl->Init() >= 0 && m_pVideoSynopsis->Init() >= 0 && m_pRecBakRestore->Init() >= 0 &&
             m_pFaceRecognition->Init() >= 0 && m_pFileOperate->Init() >= 0 && m_pBurn->Init() >= 0;
    }
    if (ok) {
        // Creating a std::thread throws when the system has no thread to give. Those already
        // started are in m_threads by then, and ShutdownLocked joins them.
        try {
            StartThreads();
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) {
        ShutdownLocked();
        return static_cast<int>(NET_SDK_INIT_ERROR);
    }
    macaddr_node_t mac{};
    // Without a readable adapter address m_mac keeps its former content; the start does not depend
    // on it.
    if (GetLocalMacAddr(&mac, nullptr) == 0) std::memcpy(m_mac, mac.addr, sizeof m_mac);
    // Takes back the abort and the wake that the last CloseGateAndWait raised; left in force, they
    // would end the waits of the new session too.
    EndDvrLoginAbort();
    EndAllDvrCallWake();
    {
        std::lock_guard<std::mutex> gate(m_csCalls);
        // The gate opens last, once the engine, modules and threads are up, so a call from another
        // thread cannot enter a half-started SDK.
        m_bGateOpen = true;
        m_bAccepting = true;
    }
    return 0;
}

// ===========================================================================
// The call gate

bool CManager::EnterCall()
{
    // Counts a call in while the gate is open. Each true needs exactly one LeaveCall, or the
    // shut-down waits out its whole bound; after a false LeaveCall must not be called. The flag is
    // tested and the count raised under one lock, so no call slips in once the gate is closed.
    std::lock_guard<std::mutex> lock(m_csCalls);
    if (!m_bGateOpen) return false;
    ++m_nCallsInside;
    return true;
}

void CManager::LeaveCall()
{
    {
        std::lock_guard<std::mutex> lock(m_csCalls);
        --m_nCallsInside;
    }
    // Wakes CloseGateAndWait, which waits for the count to reach 0 and tests it again itself, so
    // waking it after each call does no harm.
    m_cvCalls.notify_all();
}

// Refuses new calls, wakes the waiting ones, then waits for those inside to leave. The gate closes
// before the waits are woken: the other way round, a call could enter after the wake and sit out
// its full time. Returns false when a call is still inside after limitMs.
bool CManager::CloseGateAndWait(int limitMs)
{
    {
        std::lock_guard<std::mutex> lock(m_csCalls);
        m_bGateOpen = false;
        m_bAccepting = false;
    }
    // Logins waiting for their answer give up at once, and so do the calls
    // waiting for a device's answer.
    AbortDvrLoginWaits();
    WakeAllDvrCallWaits();
    std::unique_lock<std::mutex> lock(m_csCalls);
    // The count is tested before any sleep, so with nobody inside this returns true at once, even
    // with a limit of 0.
    return m_cvCalls.wait_for(lock, std::chrono::milliseconds(limitMs), [this] { return m_nCallsInside == 0; });
}

// Undoes one Init: after three of them the first two calls just count down and the third shuts
// down. A surplus call returns 0 and leaves the count at 0, so it cannot eat up a later Init.
int CManager::Uninit()
{
    std::lock_guard<std::mutex> lock(m_csStartup);
    if (m_nStartCount <= 0) {
        m_nStartCount = 0;
        return 0;
    }
    if (--m_nStartCount >= 1) return 0;
    return ShutdownLocked();
}

int CManager::Cleanup()
{
    std::lock_guard<std::mutex> lock(m_csStartup);
    // Shuts down whatever the count says, since program exit must not depend on balanced calls.
    // Once a shut-down is complete, the count, the engine table and the thread list are all empty
    // and a further call does nothing.
    if (m_nStartCount <= 0 && m_pDeviceProb == nullptr && m_threads.empty()) return 0;
    m_nStartCount = 0;
    return ShutdownLocked();
}

// The caller holds m_csStartup. The order matters: first the calls leave, then devices and servers
// close, then the threads end, then the modules, and the engine that all of them use goes last. A
// failed step is noted in the result, but the rest still runs.
int CManager::ShutdownLocked()
{
    int result = 0;
    m_nStartCount = 0;
    // New calls are refused from here on; the logins in progress are woken
    // and leave before anything under them goes. A call that stays past the
    // bound keeps the engine in place rather than having it freed under it.
    int loginWaitMs = 0;
    {
        // The value is copied out under the lock because the wait below may last many seconds,
        // during which other threads must still reach the settings.
        std::lock_guard<std::mutex> lock(m_csParam);
        loginWaitMs = m_stuParam.nLoginWaitMs;
    }
    // With the defaults the bound is 10 x 1000 + 5000 = 15000 ms: time for a logout's wait and for
    // one login's. A negative login wait counts as 0.
    bool engineFree = CloseGateAndWait(LogoutWaitMs() + std::max(loginWaitMs, 0));
    if (!engineFree) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90010004, "A login is still in progress; its engine is kept");
        result = static_cast<int>(NET_SDK_UNINIT_ERROR);
    }
    // Log out every device; a device still in use is waited for within the
    // logout's bound, then dropped from the list all the same, its engine
    // kept for the call that still uses it.
    for (;;) {
        // The front device is fetched anew on each pass because Logout_Dev takes m_csDevices
        // itself. Each pass leaves that device off the list, by its logout, by another thread's or
        // by RemoveFromList, so the loop ends.
        afk_device_s* d = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_csDevices);
            if (m_lstDevices.empty()) break;
            d = m_lstDevices.front();
        }
        const int loggedOut = Logout_Dev(d);
        // Another thread's logout took the device off the list first: that
        // is no failure, and the wait for closing devices below covers it.
        if (loggedOut != 0 && loggedOut != static_cast<int>(NET_INVALID_HANDLE)) {
            result = static_cast<int>(NET_SDK_UNINIT_ERROR);
            RemoveFromList(d);
            engineFree = false;
        }
    }
    for (;;) {
        // StopListenServer takes a listed record off the list before it does anything else, so
        // this loop ends even when the engine reports an error.
        LLONG server = 0;
        {
            std::lock_guard<std::mutex> lock(m_csListenServers);
            if (m_lstListenServers.empty()) break;
            server = reinterpret_cast<LLONG>(m_lstListenServers.front().get());
        }
        if (StopListenServer(server) == 0) result = static_cast<int>(NET_SDK_UNINIT_ERROR);
    }
    // A logout another thread began before the shut-down may still be
    // closing its device: the modules and the engine under it stay until it
    // is done. Past the bound the engine is left in place rather than freed
    // under that device.
    bool closingEnded = true;
    {
        const int limitMs = LogoutWaitMs();
        std::unique_lock<std::mutex> lock(m_csDevices);
        closingEnded = m_cvDevices.wait_for(lock, std::chrono::milliseconds(limitMs),
                                            [this] { return m_nDevicesClosing == 0; });
    }
    if (!closingEnded) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90010004, "A device logout is still closing; its engine is kept");
        result = static_cast<int>(NET_SDK_UNINIT_ERROR);
    }
    // The threads end before the modules they call into.
    StopThreads();
    // Every module's Uninit is asked in turn; one that fails makes the
    // shut-down's result a failure (the server set's result is not looked at).
    const auto note = [&result](int r) {
        // Modules with a boolean-like result also pass through here; only a negative value counts
        // as a failure.
        if (r < 0) result = static_cast<int>(NET_SDK_UNINIT_ERROR);
    };
    note(m_pRealPlay->Uninit());
    note(m_pSearchRecord->Uninit());
    // Talk gives its render back before the render manager frees them all:
    // in the table's order talk closed the audio record of a render already
    // deleted (a use after free).
    note(m_pTalk->UnInit());
    note(m_pRenderManager->Uninit());
    note(m_pAlarmDeal->Uninit());
    note(m_pDevConfig->Uninit());
    note(m_pDevConfigEx->Uninit());
    note(m_pDevControl->Uninit());
    m_pServerSet->Uninit();
    note(m_pGpsSubscribe->Uninit());
    note(m_pDecoderDevice->Uninit());
    note(m_pAutoRegister->Uninit());
    note(m_pIntelligentDevice->Uninit());
    note(m_pMatrixFunMdl->Uninit());
    note(m_pVideoSynopsis->Uninit());
    note(m_pRecBakRestore->Uninit());
    note(m_pFaceRecognition->Uninit());
    note(m_pFileOperate->Uninit());
    note(m_pBurn->Uninit());
    if (m_pDeviceProb != nullptr) {
        // Both conditions are needed: a call that did not leave, a device that refused its logout,
        // or a logout still closing may each be running inside the engine.
        if (closingEnded && engineFree) {
            if (m_lEngine != 0 && m_pDeviceProb->network_cleanup != nullptr) m_pDeviceProb->network_cleanup(m_lEngine);
            if (_plugin_info.clearup_prob != nullptr) _plugin_info.clearup_prob(m_pDeviceProb);
        }
        // Otherwise the engine and its table stay with the call still using them.
        m_lEngine = 0;
        m_pDeviceProb = nullptr;
    }
    // Undelivered records are dropped. The disconnect, response, position and clean-up entries
    // need no release of their own, but an alarm record is heap memory with a payload and has to
    // go through DelAlarmData.
    m_qDisconnect.TakeAll();
    m_qResponse.TakeAll();
    m_qNvdPos.TakeAll();
    m_qClean.TakeAll();
    for (__AFK_ALARM_DATA* r : m_qAlarm.TakeAll()) DelAlarmData(r);
    // The disconnect and reconnect callbacks are cleared; the message and connect-event callbacks
    // are not cleared here.
    std::lock_guard<std::mutex> lock(m_csCallbacks);
    m_pfnDisConnect = nullptr;
    m_lDisConnectUser = 0;
    m_pfnReconnect = nullptr;
    m_lReconnectUser = 0;
    return result;
}

// The exit flag and the queues' stop state are reset before the first thread runs. After an
// earlier StopThreads they would still say stop, and the new threads would end as soon as they
// started.
void CManager::StartThreads()
{
    {
        std::lock_guard<std::mutex> lock(m_csExit);
        m_bExit = false;
    }
    // The four queues carry plain ints and so share one type, which lets one loop handle them; the
    // others differ in their element type and are reset one by one.
    for (auto* q : {&m_qAsynLogin, &m_qAutoRegi, &m_qAutoRegiDis, &m_qUpdateRecord}) q->Stop(false);
    m_qDisconnect.Stop(false);
    m_qAlarm.Stop(false);
    m_qClean.Stop(false);
    m_qResponse.Stop(false);
    m_qNvdPos.Stop(false);

    // routine, heartbeat, clean-up, asynchronous login, message,
    // auto-register, auto-register disconnect, response, NVD position,
    // record update.
    for (void (CManager::*proc)() :
         {&CManager::RoutineThreadProc, &CManager::HeatBeatThreadProc, &CManager::CleanResThreadProc,
          &CManager::AsynLoginThreadProc, &CManager::AlarmDataCallbackThreadProc, &CManager::AutoRegiThreadProc,
          &CManager::AutoRegiDisThreadProc, &CManager::ResponseThreadProc, &CManager::NVDPlaybackThreadProc,
          &CManager::UpdateRecordThreadProc})
        m_threads.emplace_back([this, proc] { (this->*proc)(); });
}

// --- the ten threads ----------------------------------------------------------------

void CManager::RoutineThreadProc()
{
    // Like the other queue threads, this one sleeps in WaitPop and ends when WaitPop returns false
    // after Stop(true).
    DisconnectRecord r{};
    while (m_qDisconnect.WaitPop(r)) DealDisconnCallback(r);
}

void CManager::CleanResThreadProc()
{
    afk_device_s* d = nullptr;
    while (m_qClean.WaitPop(d)) DealCleanResource(d);
}

// Nothing in this system queues asynchronous logins or auto-registrations:
// these threads only wait for the shut-down.
void CManager::AsynLoginThreadProc()
{
    int job = 0;
    while (m_qAsynLogin.WaitPop(job)) {
    }
}

void CManager::AlarmDataCallbackThreadProc()
{
    // The queue holds bare pointers that own their record; DealAlarmDataCallback frees each one
    // after delivery.
    __AFK_ALARM_DATA* r = nullptr;
    while (m_qAlarm.WaitPop(r)) DealAlarmDataCallback(r);
}

void CManager::AutoRegiThreadProc()
{
    int job = 0;
    while (m_qAutoRegi.WaitPop(job)) {
    }
}

void CManager::AutoRegiDisThreadProc()
{
    int job = 0;
    while (m_qAutoRegiDis.WaitPop(job)) {
    }
}

void CManager::ResponseThreadProc()
{
    std::function<void()> job;
    while (m_qResponse.WaitPop(job)) {
        // Calling an empty std::function throws, and an exception leaving a thread ends the whole
        // process.
        if (job) job();
    }
}

void CManager::NVDPlaybackThreadProc()
{
    // The callback was looked up when the event arrived (see DeviceEvent) and is null for a device
    // without one; such a record is dropped.
    NvdPosRecord r{};
    while (m_qNvdPos.WaitPop(r)) {
        if (r.callback != nullptr)
            r.callback(reinterpret_cast<LLONG>(r.device), r.values[0], r.values[1], r.values[2], r.user);
    }
}

void CManager::UpdateRecordThreadProc()
{
    // The number popped carries no information: each entry asks for one UpdateRecordInfo.
    int job = 0;
    while (m_qUpdateRecord.WaitPop(job)) m_pSearchRecord->UpdateRecordInfo();
}

// The flag is set under m_csExit so that the heartbeat thread cannot test it, miss the
// notification and then sleep on. Stopping the queues wakes the other nine threads; each finishes
// the record in hand before it is joined.
void CManager::StopThreads()
{
    {
        std::lock_guard<std::mutex> lock(m_csExit);
        m_bExit = true;
    }
    m_cvExit.notify_all();
    m_qDisconnect.Stop(true);
    m_qAlarm.Stop(true);
    m_qClean.Stop(true);
    m_qResponse.Stop(true);
    m_qNvdPos.Stop(true);
    for (auto* q : {&m_qAsynLogin, &m_qAutoRegi, &m_qAutoRegiDis, &m_qUpdateRecord}) q->Stop(true);
    for (std::thread& t : m_threads) {
        if (t.joinable()) {
            // A callback may shut the SDK down on one of these very threads, and a thread that
            // joins itself gets an exception instead of an end.
            if (t.get_id() == std::this_thread::get_id()) {
                t.detach();  // shut down from a callback: the thread ends on its own
            } else {
                t.join();
            }
        }
    }
    m_threads.clear();
}

// Ticks every 500 ms. Alarm listening runs on each tick, device heartbeats on odd ticks (0.5 s,
// 1.5 s, ...), the alarm server's heartbeat on even ticks (1 s, 2 s, ...), and the time-out sweep
// on every third (1.5 s, 3 s, ...), not counting the time the work itself takes.
void CManager::HeatBeatThreadProc()
{
    unsigned tick = 0;
    std::unique_lock<std::mutex> lock(m_csExit);
    for (;;) {
        if (m_cvExit.wait_for(lock, std::chrono::milliseconds(500), [this] { return m_bExit; })) return;
        // The lock is given up during the work; otherwise StopThreads could not set the exit flag
        // until a whole round was over.
        lock.unlock();
        ++tick;
        if (tick % 2 == 1) AllSendHeartBeat();
        m_pAlarmDeal->AllExecuteListen();
        if (tick % 3 == 0) AllAsynTimeoutDetect();
        if (tick % 2 == 0) {
            std::lock_guard<std::mutex> serverLock(m_csAlarmServer);
            long server = m_pServerSet->ListenHandle();
            if (server != 0 && m_pDeviceProb != nullptr && m_pDeviceProb->heart_beat != nullptr)
                m_pDeviceProb->heart_beat(server);
        }
        lock.lock();
    }
}

void CManager::AllSendHeartBeat()
{
    // The list lock is held for the whole round, so no device can be taken off and freed
    // meanwhile. It is not recursive: whatever set_info triggers on this thread must not come back
    // to a method that takes m_csDevices.
    std::lock_guard<std::mutex> lock(m_csDevices);
    for (afk_device_s* d : m_lstDevices) {
        // A device that leaves the value alone counts as connected and gets its heartbeat; one
        // that reports 1 is skipped.
        int32_t offline = 0;
        d->get_info(d, DeviceInfo::ConnectionState, &offline);
        if (offline != 1) {
            int32_t unused = 0;
            d->set_info(d, DeviceInfo::KeepAliveNow, &unused);
        }
    }
}

void CManager::AllAsynTimeoutDetect()
{
    std::lock_guard<std::mutex> lock(m_csDevices);
    for (afk_device_s* d : m_lstDevices) {
        int32_t unused = 0;
        d->set_info(d, DeviceInfo::SweepTimeOuts, &unused);
    }
}

// The request waited in a queue, and its device may have been logged out and freed since. The
// pointer is therefore looked up by value first and used only when found, with the lock held so
// that it stays valid.
void CManager::DealCleanResource(afk_device_s* device)
{
    std::lock_guard<std::mutex> lock(m_csDevices);
    if (std::find(m_lstDevices.begin(), m_lstDevices.end(), device) == m_lstDevices.end()) return;
    int32_t unused = 0;
    device->set_info(device, DeviceInfo::CleanSockets, &unused);
}

// ===========================================================================
// Settings

void CManager::SetNetParameter(const NET_PARAM* p)
{
    // Fields of 0 or less keep the stored value, so a caller can fill in just what it wants to
    // change. byLoginHeaderFlag is the exception: it is copied as it stands, and a zeroed
    // structure resets it to 0.
    if (p == nullptr) return;
    std::lock_guard<std::mutex> lock(m_csParam);
    NET_PARAM& s = m_stuParam;
    if (p->nLoginWaitMs > 0) s.nLoginWaitMs = p->nLoginWaitMs;
    if (p->nConnectTimeoutMs > 0) s.nConnectTimeoutMs = p->nConnectTimeoutMs;
    if (p->nConnectTries > 0) s.nConnectTries = p->nConnectTries;
    if (p->nSubConnGapMs > 0) s.nSubConnGapMs = p->nSubConnGapMs;
    if (p->nRequestWaitMs > 0) s.nRequestWaitMs = p->nRequestWaitMs;
    if (p->nRecvBufSize > 0) s.nRecvBufSize = p->nRecvBufSize;
    if (p->nTextWaitMs > 0) s.nTextWaitMs = p->nTextWaitMs;
    if (p->nPlaybackWaitMs > 0) s.nPlaybackWaitMs = p->nPlaybackWaitMs;
    if (p->nDeviceKeep > 0) s.nDeviceKeep = p->nDeviceKeep;
    s.byLoginHeaderFlag = p->byLoginHeaderFlag;
    if (p->byPlaybackBufMiB != 0) {
        s.byPlaybackBufMiB = p->byPlaybackBufMiB;
        m_nPlaybackBufBytes = static_cast<uint32_t>(p->byPlaybackBufMiB) * 1048576u;
    }
    // 0 keeps the stored value; 1 and 2 both become 2, and from 3 on the value is taken as given.
    // The keep-alive interval follows the same rule.
    if (p->byLinkLossSeconds != 0) s.byLinkLossSeconds = p->byLinkLossSeconds < 3 ? 2 : p->byLinkLossSeconds;
    if (p->byKeepAliveSeconds != 0) s.byKeepAliveSeconds = p->byKeepAliveSeconds < 3 ? 2 : p->byKeepAliveSeconds;
    if (p->nSpareValue > 0) s.nSpareValue = p->nSpareValue;
}

// nDeviceKeep and byLoginHeaderFlag are not reported: the caller's own values are saved before the
// structure is overwritten and put back afterwards. GetLoginParameter is the way to read those
// two.
void CManager::GetNetParameter(NET_PARAM* p)
{
    if (p == nullptr) return;
    std::lock_guard<std::mutex> lock(m_csParam);
    int32_t keep = p->nDeviceKeep;
    uint8_t flag = p->byLoginHeaderFlag;
    *p = m_stuParam;
    p->nDeviceKeep = keep;
    p->byLoginHeaderFlag = flag;
    p->byPlaybackBufMiB = static_cast<uint8_t>(m_nPlaybackBufBytes / 1048576u);
}

void CManager::GetLoginParameter(int* deviceKeep, uint8_t* loginHeaderFlag)
{
    std::lock_guard<std::mutex> lock(m_csParam);
    if (deviceKeep != nullptr) *deviceKeep = m_stuParam.nDeviceKeep;
    if (loginHeaderFlag != nullptr) *loginHeaderFlag = m_stuParam.byLoginHeaderFlag;
}

// Static because the device layer reaches it through a plain function with a user value. Both
// values are read under one lock, so they belong to the same SetNetParameter call; a null output
// is skipped.
void CManager::KeepAliveValues(void* manager, uint8_t* detect, uint8_t* interval)
{
    auto* m = static_cast<CManager*>(manager);
    std::lock_guard<std::mutex> lock(m->m_csParam);
    if (detect != nullptr) *detect = m->m_stuParam.byLinkLossSeconds;
    if (interval != nullptr) *interval = m->m_stuParam.byKeepAliveSeconds;
}

// A wait of 0 or less stands for the configured request wait, 1000 ms by default.
int CManager::RequestWait(int waitMs)
{
    if (waitMs > 0) return waitMs;
    std::lock_guard<std::mutex> lock(m_csParam);
    return m_stuParam.nRequestWaitMs;
}

int CManager::SetOptimizeMode(int mode, void*)
{
    std::lock_guard<std::mutex> lock(m_csParam);
    m_nOptimizeMode = mode;
    return 0;
}

int CManager::GetOptimizeMode(void*)
{
    std::lock_guard<std::mutex> lock(m_csParam);
    return m_nOptimizeMode;
}

int CManager::SetDeviceSearchParam(const tagNET_DEVICE_SEARCH_PARAM* param)
{
    // The caller's version is copied by its size (the bytes after the size
    // word, as far as both sizes go); a size below 4 is refused.
    if (param == nullptr) return static_cast<int>(NET_ILLEGAL_PARAM);
    // ParamConvertImp fills a local copy, so a refused structure leaves the stored parameters as
    // they were.
    tagNET_DEVICE_SEARCH_PARAM given{};
    given.dwSize = sizeof given;
    if (!qxcore::ParamConvertImp(param, &given)) return static_cast<int>(NET_ILLEGAL_PARAM);
    std::lock_guard<std::mutex> lock(m_csParam);
    m_stuSearchParam.dwSize = sizeof(tagNET_DEVICE_SEARCH_PARAM);
    m_stuSearchParam.bUseDefault = given.bUseDefault;
    if (given.bUseDefault != 0) {
        // With the flag set the caller's ports are not looked at. Without it, a port of 0 keeps
        // the stored one: {0, 6000, 0} given after the defaults results in 5050, 6000, 37810.
        m_stuSearchParam.nPorts[0] = 5050;
        m_stuSearchParam.nPorts[1] = 5050;
        m_stuSearchParam.nPorts[2] = 37810;
    } else {
        for (int i = 0; i < 3; ++i) {
            if (given.nPorts[i] != 0) m_stuSearchParam.nPorts[i] = given.nPorts[i];
        }
    }
    return 0;
}

// The caller must set the size word of `param` beforehand, since it limits how much is copied.
int CManager::GetDeviceSearchParam(tagNET_DEVICE_SEARCH_PARAM& param)
{
    std::lock_guard<std::mutex> lock(m_csParam);
    return qxcore::ParamConvertImp(&m_stuSearchParam, &param) ? 0 : static_cast<int>(NET_ILLEGAL_PARAM);
}

void CManager::SetMessCallBack(fMessCallBack cb, LLONG user)
{
    // Callback and user value change under one lock, so the alarm thread, which copies both under
    // the same lock, cannot pair a new callback with an old user value.
    std::lock_guard<std::mutex> lock(m_csCallbacks);
    m_pfnMessCallBack = cb;
    m_lMessUser = user;
}

void CManager::SetMessCallBackEx(fMessCallBackEx cb, LLONG user)
{
    std::lock_guard<std::mutex> lock(m_csCallbacks);
    m_pfnMessCallBackEx = cb;
    m_lMessUserEx = user;
}

void CManager::SetConnectEventCallBack(fConnectEvent cb, LLONG user)
{
    std::lock_guard<std::mutex> lock(m_csCallbacks);
    m_pfnConnectEvent = cb;
    m_lConnectEventUser = user;
}

uint32_t CManager::GetPacketSequence() { return static_cast<uint32_t>(::GetPacketSequence()); }

// ===========================================================================
// Device list

int CManager::IsDeviceValid(afk_device_s* device, int use)
{
    // With use 1 a result of 0 also takes a use reference, which the caller must give back with
    // EndDeviceUse; until then a logout waits. With another value it is a mere look at the list,
    // and the device may be gone right after the return.
    if (device == nullptr) return -1;
    // A shut-down refuses new calls; the ones that took their use reference
    // before are waited for by the logout.
    if (use == 1 && !m_bAccepting.load()) return -1;
    std::lock_guard<std::mutex> lock(m_csDevices);
    // The handle comes from outside and may be stale: it is compared by address and not followed
    // before it is found.
    if (std::find(m_lstDevices.begin(), m_lstDevices.end(), device) == m_lstDevices.end()) return -1;
    // A device being logged out takes no new calls.
    if (use == 1 && DvrCallWaitsWoken(device)) return -1;
    // Counted under the same lock as the search, so a logout cannot take the device off the list
    // between the check and the reference.
    if (use == 1) ++m_mapUses[device];
    return 0;
}

// Takes a use reference like IsDeviceValid with use 1, but also during a shut-down or while the
// device is being logged out, as long as it is still listed. The logout then waits for this holder
// too, so EndDeviceUse must follow each result of 0.
int CManager::HoldDeviceToEnd(afk_device_s* device)
{
    if (device == nullptr) return -1;
    std::lock_guard<std::mutex> lock(m_csDevices);
    if (std::find(m_lstDevices.begin(), m_lstDevices.end(), device) == m_lstDevices.end()) return -1;
    ++m_mapUses[device];
    return 0;
}

// The entry is erased when its count reaches 0, because Logout_Dev asks whether the device has an
// entry at all, not what number it holds: two uses go from 2 to 1, and the second call removes the
// entry. A device without an entry is ignored.
void CManager::EndDeviceUse(afk_device_s* device)
{
    {
        std::lock_guard<std::mutex> lock(m_csDevices);
        auto it = m_mapUses.find(device);
        if (it == m_mapUses.end()) return;
        if (--it->second <= 0) m_mapUses.erase(it);
    }
    m_cvDevices.notify_all();
}

std::size_t CManager::DeviceCount()
{
    std::lock_guard<std::mutex> lock(m_csDevices);
    return m_lstDevices.size();
}

// ===========================================================================
// Listen servers

LLONG CManager::StartListenServer(const char* ip, int port)
{
    // The handle returned is the address of the server record, which the manager owns until
    // StopListenServer; on failure the result is 0 and the last error is set.
    if (m_pDeviceProb == nullptr || m_pDeviceProb->start_listen == nullptr) {
        SetLastError(NET_NO_INIT);
        return 0;
    }
    auto server = std::make_unique<ListenServer>();
    char address[64] = {};
    if (ip != nullptr) std::strncpy(address, ip, sizeof address - 1);
    int error = 0;
    NET_PARAM p{};
    GetNetParameter(&p);
    // The record is listed before the socket listens: a connection accepted
    // at once finds its server.
    ListenServer* record = server.get();
    {
        std::lock_guard<std::mutex> lock(m_csListenServers);
        m_lstListenServers.push_back(std::move(server));
    }
    void* socket =
        m_pDeviceProb->start_listen(m_lEngine, address, port, OnListenerEvent, record, p.nRecvBufSize, &error);
    std::lock_guard<std::mutex> lock(m_csListenServers);
    if (socket == nullptr) {
        // Taking the record off the list also destroys it. It is found by address, since other
        // servers may have been added meanwhile.
        m_lstListenServers.remove_if([record](const std::unique_ptr<ListenServer>& s) { return s.get() == record; });
        SetLastError(error != 0 ? static_cast<uint32_t>(error) : NET_NETWORK_ERROR);
        return 0;
    }
    record->socket = socket;
    return reinterpret_cast<LLONG>(record);
}

namespace {

// Listener reports: an accepted connection, and the registration packets
// (0xB4) of a connection: the second form has bit 1 of byte 17 set. The
// packet's extension names the device (its registration identifier).
constexpr int kListenerAccepted = 0, kListenerRegistered = 1, kListenerRegisteredSecond = 3;
// The identifier may use 1023 - 32 = 991 bytes of the packet at most; OnListenerEvent limits the
// length the packet itself claims to this.
constexpr std::size_t kListenerPacketHeader = 32, kListenerPacketLimit = 1023;

// Reads bytes 4 to 7 with the lowest first: 10 01 00 00 (hex) gives 0x110, or 272. Each byte is
// widened before its shift, because a high byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t listenerPacketExtension(const unsigned char* packet)
{
    return static_cast<uint32_t>(packet[4]) | static_cast<uint32_t>(packet[5]) << 8 |
           static_cast<uint32_t>(packet[6]) << 16 | static_cast<uint32_t>(packet[7]) << 24;
}

}  // namespace

void CManager::OnListenerEvent(void*, char* ip, int port, int kind, void* data, void* user)
{
    // Accepted connections wait at their server; a connection that is lost
    // stays listed until the server stops and closes it. The server record is
    // the user value, used only while it is still listed.
    if (data == nullptr) return;
    // The user value is the server record, not the manager, so this static callback fetches the
    // manager itself.
    CManager& self = GetManager();
    if (kind == kListenerRegistered || kind == kListenerRegisteredSecond) {
        // The identifier: the extension's text, at most 48 characters, read
        // within the packet the connection framed.
        const auto* packet = static_cast<const unsigned char*>(data);
        const std::size_t room = kListenerPacketLimit - kListenerPacketHeader;
        // The smallest of three bounds wins: a packet that claims 5000 bytes is still read within
        // the packet and the identifier's size. The claimed length comes from the peer and must
        // not be used unbounded.
        const std::size_t length = std::min<std::size_t>({listenerPacketExtension(packet), room, kRegistrationIdSize});
        const char* text = reinterpret_cast<const char*>(packet) + kListenerPacketHeader;
        char identifier[kRegistrationIdSize + 1] = {};
        std::memcpy(identifier, text, ::strnlen(text, length));
        std::lock_guard<std::mutex> lock(self.m_csListenServers);
        for (auto& s : self.m_lstListenServers) {
            if (s.get() != user) continue;
            for (WaitingConnection& w : s->waiting) {
                // For a registration `data` is the packet, not the socket, so the waiting
                // connection is found by the peer's address and port.
                if (w.port != port || ip == nullptr || ::strcasecmp(w.address, ip) != 0) continue;
                // State 0 is a connection that has not registered, 1 the first packet form, 2 the
                // second; TakeRegisteredConnection passes over state 0.
                w.state = kind == kListenerRegisteredSecond ? 2 : 1;
                std::memcpy(w.identifier, identifier, sizeof w.identifier);
            }
        }
        return;
    }
    if (kind != kListenerAccepted) return;
    {
        std::lock_guard<std::mutex> lock(self.m_csListenServers);
        for (auto& s : self.m_lstListenServers) {
            if (s.get() == user) {
                WaitingConnection w;
                w.socket = data;
                if (ip != nullptr) std::strncpy(w.address, ip, sizeof w.address - 1);
                w.port = port;
                // From here on the server's record holds the socket, until
                // TakeRegisteredConnection hands it out or StopListenServer closes it.
                s->waiting.push_back(w);
                return;
            }
        }
    }
    // No listed server matches the user value, for example because it was stopped while the
    // connection came in. Nobody would own the socket, so it is closed here, after the lock has
    // been released.
    if (self.m_pDeviceProb != nullptr) self.m_pDeviceProb->close_client(data);
}

// Hands a registered connection to the caller when port, address and identifier match, the texts
// regardless of case. The entry leaves the waiting list, so the socket now belongs to the caller
// and stopping the server no longer closes it. `out` is left alone when nothing matches.
bool CManager::TakeRegisteredConnection(const char* identifier, const char* address, int port,
                                        WaitingConnection& out)
{
    std::lock_guard<std::mutex> lock(m_csListenServers);
    for (auto& s : m_lstListenServers) {
        for (auto it = s->waiting.begin(); it != s->waiting.end(); ++it) {
            if (it->state == 0 || it->port != port || ::strcasecmp(it->address, address) != 0 ||
                ::strcasecmp(it->identifier, identifier) != 0)
                continue;
            out = *it;
            s->waiting.erase(it);
            return true;
        }
    }
    return false;
}

// Returns 1 when the server was found and stopped, 0 with NET_INVALID_HANDLE otherwise. The handle
// is compared with the listed addresses and not followed, so a stale one, or a second stop of the
// same server, ends in that error.
int CManager::StopListenServer(LLONG server)
{
    if (server == 0) {
        SetLastError(NET_INVALID_HANDLE);
        return 0;
    }
    std::unique_ptr<ListenServer> taken;
    {
        std::lock_guard<std::mutex> lock(m_csListenServers);
        for (auto it = m_lstListenServers.begin(); it != m_lstListenServers.end(); ++it) {
            if (reinterpret_cast<LLONG>(it->get()) == server) {
                // Moved out of the list before the engine stops: connections arriving from now on
                // find no server and OnListenerEvent closes them, while the record itself lives
                // until this method returns.
                taken = std::move(*it);
                m_lstListenServers.erase(it);
                break;
            }
        }
    }
    if (taken == nullptr) {
        SetLastError(NET_INVALID_HANDLE);
        return 0;
    }
    // Stopped outside the lock: the engine may be delivering an accepted
    // connection to OnListenerEvent, which takes the lock.
    int error = 0;
    // An error from the engine reaches the caller through the last error; the server is off the
    // list all the same, its connections are closed and the result stays 1.
    if (m_pDeviceProb->stop_listen(taken->socket, &error) == 0 && error != 0)
        SetLastError(static_cast<uint32_t>(error));
    std::vector<WaitingConnection> waiting;
    {
        std::lock_guard<std::mutex> lock(m_csListenServers);
        // Swapped out under the lock, then closed without it, so the engine is not called while
        // m_csListenServers is held.
        waiting.swap(taken->waiting);
    }
    for (const WaitingConnection& connection : waiting) m_pDeviceProb->close_client(connection.socket);
    return 1;
}

// Counts the connections waiting at one server, all of them or those with a registration (state 1
// or 2). An unknown handle gives 0, just like a server with none.
std::size_t CManager::WaitingConnections(LLONG server, bool registered)
{
    std::lock_guard<std::mutex> lock(m_csListenServers);
    for (const auto& s : m_lstListenServers) {
        if (reinterpret_cast<LLONG>(s.get()) != server) continue;
        return registered ? static_cast<std::size_t>(std::count_if(s->waiting.begin(), s->waiting.end(),
                                                                   [](const WaitingConnection& w) { return w.state != 0; }))
                          : s->waiting.size();
    }
    return 0;
}

// Drops the entry without closing or freeing the device. ShutdownLocked uses it for a device whose
// logout failed, which a call may still be using.
void CManager::RemoveFromList(afk_device_s* device)
{
    std::lock_guard<std::mutex> lock(m_csDevices);
    m_lstDevices.remove(device);
}

int CManager::LogoutWaitMs()
{
    std::lock_guard<std::mutex> lock(m_csParam);
    // Ten request waits (10 s with the defaults).
    return m_stuParam.nRequestWaitMs * 10;
}

// Wakes the calls on the device, waits for their use references to end, takes the device off the
// list, closes its channels in all modules and then releases it. The caller must not hold
// m_csDevices, nor a use reference of its own on this device, for which the wait would last until
// the time-out.
int CManager::Logout_Dev(afk_device_s* device)
{
    const int limitMs = LogoutWaitMs();
    {
        std::unique_lock<std::mutex> lock(m_csDevices);
        auto listed = [&] {
            return std::find(m_lstDevices.begin(), m_lstDevices.end(), device) != m_lstDevices.end();
        };
        if (!listed()) return static_cast<int>(NET_INVALID_HANDLE);
        // Calls in progress on the device end first: their waits for the
        // device's answers end now, and new calls are refused.
        WakeDvrCallWaits(device);
        // The wait gives up m_csDevices, so another thread may finish its logout of the same
        // device meanwhile. The predicate tests the list for that reason, and the check is
        // repeated afterwards.
        bool idle = m_cvDevices.wait_for(lock, std::chrono::milliseconds(limitMs),
                                         [&] { return !listed() || m_mapUses.count(device) == 0; });
        // A logout that goes no further takes its wake back; otherwise IsDeviceValid would go on
        // refusing calls on a device that stays logged in.
        if (!listed() || !idle) EndDvrCallWake(device);
        if (!listed()) return static_cast<int>(NET_INVALID_HANDLE);
        if (!idle) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90010004, "Device still in use after %d ms, logout refused:%p",
                     limitMs, static_cast<void*>(device));
            return static_cast<int>(NET_ERROR_OPERATION_TIMEOUT);
        }
        m_lstDevices.remove(device);
        // Raised under the same lock that removes the device: a shut-down that finds the list
        // empty then also sees this logout still closing and waits for it.
        ++m_nDevicesClosing;
    }
    // Must run on each way out after the count was raised; a missed one would make the shut-down
    // wait out its bound and keep the engine.
    auto closingDone = [this] {
        std::lock_guard<std::mutex> lock(m_csDevices);
        --m_nDevicesClosing;
        m_cvDevices.notify_all();
    };
    if (DeleteDevice(device) != 0) {
        {
            std::lock_guard<std::mutex> lock(m_csDevices);
            // A module could not close its channels, so the device goes back on the list and stays
            // usable; the caller keeps a valid handle and may try the logout again.
            m_lstDevices.push_back(device);
        }
        EndDvrCallWake(device);
        closingDone();
        return static_cast<int>(NET_SDK_UNINIT_ERROR);
    }
    // The device is off the list (no call can reach it) before its memory
    // goes and its address may come back for another device.
    EndDvrCallWake(device);
    // The close result is read before dev_decref, after which the device must not be touched.
    // NET_LOGOUT_CLOSE_ERROR therefore comes with a device that is already gone, unlike
    // NET_SDK_UNINIT_ERROR, which leaves it listed.
    int closed = device->close(device);
    device->dev_decref(device);
    closingDone();
    return closed < 0 ? static_cast<int>(NET_LOGOUT_CLOSE_ERROR) : 0;
}

// Asks each module in turn even after a failure, since |= evaluates its right side regardless. The
// result of the alarm module's StopListen does not count. Queued records are cleared last, so
// those that came in while the channels were closing go as well.
int CManager::DeleteDevice(afk_device_s* device)
{
    bool failed = false;
    failed |= m_pRealPlay->CloseChannelOfDevice(device) < 0;
    failed |= m_pSearchRecord->CloseChannelOfDevice(device) < 0;
    m_pAlarmDeal->StopListen(device);
    failed |= m_pTalk->CloseChannelOfDevice(device) < 0;
    failed |= m_pDevControl->CloseChannelOfDevice(device) < 0;
    failed |= m_pDevConfig->CloseChannelOfDevice(device) < 0;
    failed |= m_pDevConfigEx->CloseChannelOfDevice(device) < 0;
    failed |= m_pIntelligentDevice->CloseChannelOfDevice(device) < 0;
    failed |= m_pDecoderDevice->CloseChannelOfDevice(device) < 0;
    failed |= m_pAutoRegister->CloseChannelOfDevice(device) < 0;
    failed |= m_pDevNewConfig->CloseChannelOfDevice(device) < 0;
    failed |= m_pGpsSubscribe->CloseChannelOfDevice(device) < 0;
    failed |= m_pMatrixFunMdl->CloseChannelOfDevice(device) < 0;
    failed |= m_pVideoSynopsis->CloseChannelOfDevice(device) < 0;
    failed |= m_pSnapPicture->CloseChannelOfDevice(device) < 0;
    failed |= m_pRecBakRestore->CloseChannelOfDevice(device) < 0;
    failed |= m_pFaceRecognition->CloseChannelOfDevice(device) < 0;
    failed |= m_pFileOperate->CloseChannelOfDevice(device) < 0;
    failed |= m_pBurn->CloseChannelOfDevice(device) < 0;
    ClearAlarm(device);
    return failed ? static_cast<int>(NET_SDK_UNINIT_ERROR) : 0;
}

// ===========================================================================
// Events

void CManager::DeviceDisConnect(afk_device_s* device, void* channel, int flag, const char* ip, int port, int detail)
{
    // Runs on the device layer's thread and just queues a record; the routine thread makes the
    // callback. The address is copied into the record because the caller's text need not outlive
    // the call. A non-zero flag marks a restored connection.
    if (device == nullptr || ip == nullptr) return;
    DisconnectRecord r{};
    CoreCopyText(r.szIp, sizeof r.szIp, ip);
    r.nPort = port;
    r.device = device;
    r.channel = channel;
    r.bReconnect = flag != 0 ? 1 : 0;
    r.nDetail = detail;
    try {
        // When memory runs out the report is lost, but no exception passes into the device layer
        // that called.
        m_qDisconnect.Push(r);
    } catch (...) {
    }
}

void CManager::DealDisconnCallback(DisconnectRecord& r)
{
    // The device may have been logged out while the record waited. Use 0 takes no reference, as
    // the pointer merely serves as a handle value from here on.
    if (IsDeviceValid(r.device, 0) != 0) return;
    if (r.channel != nullptr) {
        fConnectEvent event = nullptr;
        LLONG eventUser = 0;
        {
            // Callback and user value are copied under the lock and called without it, so the
            // application may set callbacks from inside its own callback.
            std::lock_guard<std::mutex> lock(m_csCallbacks);
            event = m_pfnConnectEvent;
            eventUser = m_lConnectEventUser;
        }
        if (event != nullptr)
            event(r.nDetail, r.bReconnect, r.channel, reinterpret_cast<LLONG>(r.device), eventUser);
        // A live view's lost connection goes to the callback and user value
        // its own start gave: one SDK-wide callback (the latest start's)
        // told another live view's callback, with that view's user value.
        m_pRealPlay->NotifyDisconnect(static_cast<afk_channel_s*>(r.channel));
        return;
    }
    // Without a channel the report concerns the login itself, and the flag chooses between the
    // reconnect and the disconnect callback.
    fDisConnect cb = nullptr;
    LLONG user = 0;
    {
        std::lock_guard<std::mutex> lock(m_csCallbacks);
        cb = r.bReconnect != 0 ? m_pfnReconnect : m_pfnDisConnect;
        user = r.bReconnect != 0 ? m_lReconnectUser : m_lDisConnectUser;
    }
    if (cb != nullptr) cb(reinterpret_cast<LLONG>(r.device), r.szIp, r.nPort, user);
}

void CManager::GetConnectCallback(bool reconnect, fDisConnect& cb, LLONG& user)
{
    std::lock_guard<std::mutex> lock(m_csCallbacks);
    cb = reconnect ? m_pfnReconnect : m_pfnDisConnect;
    user = reconnect ? m_lReconnectUser : m_lDisConnectUser;
}

// Takes over the record in every case: it is queued for the alarm thread or, if the queue cannot
// grow, freed here. The caller must not touch it afterwards.
void CManager::PostAlarmData(__AFK_ALARM_DATA* record)
{
    if (record == nullptr) return;
    try {
        m_qAlarm.Push(record);
    } catch (...) {
        DelAlarmData(record);
    }
}

// Turns a device-layer event into a record for the application, with commands from 0x3000 up, and
// queues it for the alarm thread. Playback progress and socket clean-up go to queues of their own.
// Data is copied, because it is not kept beyond this call.
void CManager::DeviceEvent(afk_device_s* device, ::DeviceEvent event, void* data)
{
    using E = ::DeviceEvent;
    if (device == nullptr || event < E::ConfigChanged || event > E::TalkResult) return;
    // These four events carry no data and may come with a null pointer; for the others the data is
    // read below, so a null one ends the call.
    const bool needsData = !(event == E::ConfigChanged || event == E::TalkStarted || event == E::TalkStopped ||
                             event == E::Event4);
    if (needsData && data == nullptr) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    auto u32 = [bytes](int at) {
        uint32_t v = 0;
        std::memcpy(&v, bytes + at, 4);
        return v;
    };
    if (event == E::PlaybackProgress) {
        NvdPosRecord r{};
        r.device = device;
        std::memcpy(r.values, bytes, sizeof r.values);
        // The first 8 bytes receive the callback, the next 8 its user value. The buffer starts as
        // zeros: a device that fills in nothing leaves a null callback, which
        // NVDPlaybackThreadProc skips.
        unsigned char cb[16] = {};
        device->get_info(device, DeviceInfo::ProgressCallback, cb);
        std::memcpy(&r.callback, cb, sizeof(void*));
        std::memcpy(&r.user, cb + 8, 8);
        m_qNvdPos.Push(r);
        return;
    }
    if (event == E::CleanSockets) {
        // Here `data` is the device whose sockets are to be cleaned, not a payload to copy.
        m_qClean.Push(static_cast<afk_device_s*>(data));
        return;
    }
    // Zeroed memory sets the fields not filled in here: no freeBuf, so DelAlarmData releases the
    // payload with free, and bAck 0, so no acknowledgement is sent.
    auto* rec = static_cast<__AFK_ALARM_DATA*>(std::calloc(1, sizeof(__AFK_ALARM_DATA)));
    if (rec == nullptr) return;
    const char* ip = device->ip(device);
    CoreCopyText(rec->szIp, sizeof rec->szIp, ip);
    rec->nPort = device->port(device);
    rec->device = device;
    auto payload = [rec](std::size_t size) {
        // One byte more than asked for, so a text payload ends in a zero byte; dwBufLen does not
        // count it.
        rec->pBuf = static_cast<char*>(std::calloc(1, size + 1));
        rec->dwBufLen = rec->pBuf != nullptr ? static_cast<uint32_t>(size) : 0;
        return rec->pBuf != nullptr;
    };
    bool ok = true;
    switch (event) {
    case E::ConfigChanged: rec->dwCommand = 0x3001; break;
    case E::TalkStarted: rec->dwCommand = 0x3002; break;
    case E::TalkStopped: rec->dwCommand = 0x3003; break;
    case E::Event4: rec->dwCommand = 0x3004; break;
    // The 16-byte payload holds the converted command at 0, the low 16 bits of the data's word 8
    // at 4, and data byte 12 widened to 16 bits at 6; the rest stays 0. Type 0 with sub-kind 1
    // gives command 33, and a type the conversion does not know gives 0.
    case E::ConfigAnswer: {
        rec->dwCommand = 0x3000;
        if (!(ok = payload(16))) break;
        uint16_t type = 0;
        uint16_t sub = 0;
        std::memcpy(&type, bytes, 2);
        std::memcpy(&sub, bytes + 4, 2);
        uint32_t command = 0;
        ConvertConfigType(type, command, sub);
        uint16_t value = static_cast<uint16_t>(u32(8) & 0xFFFF);
        uint16_t flag = bytes[12];
        std::memcpy(rec->pBuf, &command, 4);
        std::memcpy(rec->pBuf + 4, &value, 2);
        std::memcpy(rec->pBuf + 6, &flag, 2);
        break;
    }
    case E::TextReport: {
        rec->dwCommand = 0x3005;
        // The text is the device layer's for the call only: keep a copy.
        std::size_t n = std::strlen(static_cast<const char*>(data));
        if (!(ok = payload(n))) break;
        std::memcpy(rec->pBuf, data, n);
        break;
    }
    case E::LoginFailure:
        rec->dwCommand = 0x3006;
        if (!(ok = payload(4))) break;
        std::memcpy(rec->pBuf, bytes, 4);
        break;
    case E::LiveStreamFault:
    case E::PlaybackFault:
    case E::TalkResult: {
        rec->dwCommand = event == E::LiveStreamFault ? 0x3007 : event == E::PlaybackFault ? 0x3008 : 0x300b;
        // Of the 48 bytes the code goes to offset 0 and the first 8 bytes of the data to offset 8;
        // the rest stays 0. The two fault events pass the data's word 8 on unchanged.
        if (!(ok = payload(48))) break;
        int32_t first = static_cast<int32_t>(u32(8));
        if (event == E::TalkResult) {
            // Talk results are translated into SDK codes: 2 becomes 0x80000179, for example, while
            // 1 and unlisted values become 0.
            switch (first) {
            case 0: first = static_cast<int32_t>(0x80000177u); break;
            case 2: first = static_cast<int32_t>(0x80000179u); break;
            case 3: first = static_cast<int32_t>(0x8000017au); break;
            case 4: first = static_cast<int32_t>(0x8000017bu); break;
            default: first = 0; break;
            }
        }
        std::memcpy(rec->pBuf, &first, 4);
        std::memcpy(rec->pBuf + 8, bytes, 8);
        break;
    }
    default: break;
    }
    // Without memory for the payload the whole record is dropped rather than delivered with an
    // empty buffer.
    if (!ok) {
        DelAlarmData(rec);
        return;
    }
    PostAlarmData(rec);
}

void CManager::DealAlarmDataCallback(__AFK_ALARM_DATA* r)
{
    if (r->device != nullptr) {
        fMessCallBack cb = nullptr;
        LLONG user = 0;
        fMessCallBackEx cbEx = nullptr;
        LLONG userEx = 0;
        {
            // Both pairs are copied under one lock and called after it is released. When both
            // callbacks are set, each gets the event, the plain one first.
            std::lock_guard<std::mutex> lock(m_csCallbacks);
            cb = m_pfnMessCallBack;
            user = m_lMessUser;
            cbEx = m_pfnMessCallBackEx;
            userEx = m_lMessUserEx;
        }
        if (cb != nullptr)
            cb(static_cast<int32_t>(r->dwCommand), reinterpret_cast<LLONG>(r->device), r->pBuf, r->dwBufLen, r->szIp,
               r->nPort, user);
        if (cbEx != nullptr)
            cbEx(static_cast<int32_t>(r->dwCommand), reinterpret_cast<LLONG>(r->device), r->pBuf, r->dwBufLen, r->szIp,
                 r->nPort, r->bAck, r->nAckValue, userEx);
    }
    // Acknowledged only on a device still logged in, under a use reference:
    // a device logged out meanwhile is freed memory.
    if (r->bAck != 0 && r->nKind == 2 && IsDeviceValid(r->device, 1) == 0) {
        afk_positionmanager_affirm_info ack{static_cast<uint32_t>(r->nAckValue), r->nObjectId};
        r->device->set_info(r->device, DeviceInfo::PositionAffirm, &ack);
        EndDeviceUse(r->device);
    }
    // Frees the record with its address text and payload, so an application that needs them after
    // its callback returns must copy them.
    DelAlarmData(r);
}

// A record may bring its own release function for the payload; without one the payload must come
// from malloc or calloc. The record itself is always released with free.
void CManager::DelAlarmData(__AFK_ALARM_DATA* record)
{
    if (record == nullptr) return;
    if (record->pBuf != nullptr) {
        if (record->freeBuf != nullptr) {
            record->freeBuf(record->pBuf);
        } else {
            std::free(record->pBuf);
        }
    }
    std::free(record);
}

// Removes the device's waiting records from the alarm and disconnect queues. A record already
// popped by a worker thread is not reached; the list checks in the deal methods cover that case
// where they follow the device pointer.
int CManager::ClearAlarm(afk_device_s* device)
{
    if (device == nullptr) return -1;
    for (__AFK_ALARM_DATA* r : m_qAlarm.TakeIf([device](__AFK_ALARM_DATA* r) { return r->device == device; }))
        DelAlarmData(r);
    // Its undelivered disconnections go too: the device's address may come
    // back for a device logged in later, which would hear the old one's.
    m_qDisconnect.TakeIf([device](const DisconnectRecord& r) { return r.device == device; });
    return 0;
}

// The job runs later on the single response thread, one after another in turn, so a slow job holds
// up those behind it, and what a job captures must live until then.
void CManager::PostResponse(std::function<void()> job) { m_qResponse.Push(std::move(job)); }

// Maps a device's configuration type to the SDK's command number; false for an unknown type, with
// `command` untouched. For the first six types the sub-kind decides: type 36 gives 14 for 0 and 96
// for 1. Any other sub-kind returns true but writes nothing, so the caller must set `command`
// beforehand.
bool CManager::ConvertConfigType(uint16_t type, uint32_t& command, uint16_t subKind)
{
    auto pick = [&](uint32_t a, uint32_t b) {
        if (subKind == 0) command = a;
        if (subKind == 1) command = b;
        return true;
    };
    switch (type) {
    case 0: return pick(1, 33);
    case 1: return pick(6, 92);
    case 2: return pick(2, 94);
    case 36: return pick(14, 96);
    case 131: return pick(21, 36);
    case 135: return pick(22, 88);
    default: break;
    }
    // Here the sub-kind plays no part. Several types share a command (4, 10, 126 and 128 all give
    // 3), so the table cannot be read backwards.
    static const std::pair<uint16_t, uint32_t> table[] = {
        {3, 5},     {4, 3},     {5, 6},     {6, 7},     {7, 7},     {10, 3},    {11, 27},   {12, 4},
        {13, 2},    {14, 2},    {15, 26},   {18, 10},   {19, 29},   {26, 97},   {29, 20},   {30, 11},
        {34, 17},   {35, 2},    {37, 15},   {38, 24},   {39, 2},    {40, 28},   {41, 31},   {42, 19},
        {44, 35},   {46, 74},   {57, 15},   {58, 81},   {120, 34},  {123, 13},  {124, 7},   {125, 5},
        {126, 3},   {127, 13},  {128, 3},   {129, 93},  {133, 18},  {134, 25},  {136, 84},  {137, 76},
        {138, 12},  {140, 12},  {141, 95},  {142, 100}, {152, 82},  {153, 83},  {154, 85},  {155, 87},
        {156, 98},  {157, 99},  {190, 16},  {241, 23}};
    for (const auto& e : table) {
        if (e.first == type) {
            command = e.second;
            return true;
        }
    }
    return false;
}
