// The one manager behind the exported functions: its modules, the device
// engine's operation table, the device list with use references, the
// network settings, the callbacks the application registers, the per-thread
// last error and the worker threads that deliver callbacks, keep devices
// alive and expire asynchronous calls.
//
// The worker threads sleep on condition variables: a queue thread wakes when
// a record arrives or the manager stops, the heartbeat thread every 500 ms.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

struct afk_prob_ops;
class CRealPlay;
class CSearchRecordAndPlayBack;
class CRenderManager;
class CAlarmDeal;
class CTalk;
class CDevConfig;
class IDevConfigHost;
class INewConfigHost;
class CDevConfigEx;
class CDevControl;
class CServerSet;
class CSnapPicture;
class CGPSSubcrible;
class CDecoderDevice;
class CAutoRegister;
class CDynamicThread;
class CDevNewConfig;
class CIntelligentDevice;
class CMatrixFunMdl;
class CVideoSynopsis;
class CRecBakRestoreMdl;
class CFaceRecognition;
class CFileOPerate;
class CBurn;
class StreamConvertorAPI;

// One message of the message queue (a device event or a subscribed event).
struct __AFK_ALARM_DATA {
    char szIp[32];
    int32_t nPort;
    afk_device_s* device;
    uint32_t dwCommand;
    char* pBuf;
    uint32_t dwBufLen;
    uint8_t bAck;       // 1: the message thread acknowledges the record to the device
    int32_t nAckValue;  // the event id, or the position list id
    uint32_t nObjectId; // the position manager object of a position record
    int32_t nKind;      // 1 event, 2 the first position record of a notification, 0 a later one
    // How the payload is released (null: free()).
    void (*freeBuf)(char*);
};

// The LAN-search setting.
struct tagNET_DEVICE_SEARCH_PARAM {
    uint32_t dwSize;
    uint8_t bUseDefault;
    uint16_t nPorts[3];
};
static_assert(sizeof(tagNET_DEVICE_SEARCH_PARAM) == 12, "tagNET_DEVICE_SEARCH_PARAM layout");

// The log settings of LogOpen (dwSize at least 280).
struct tagLogSetPrintInfo {
    uint32_t dwSize;
    uint8_t bSetFilePath;
    char szLogFilePath[260];
    uint8_t bSetFileSize;
    uint32_t nFileSize;
    uint8_t bSetFileNum;
    uint32_t nFileNum;
    uint8_t bSetPrintStrategy;
    uint32_t nPrintStrategy;
};

// A queue with one consuming thread that sleeps until a record arrives.
template <typename T>
class CCoreQueue {
public:
    void Push(T record)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(std::move(record));
        }
        m_cv.notify_one();
    }
    // Waits for a record; false once the queue is stopped.
    bool WaitPop(T& out)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_bStop || !m_items.empty(); });
        if (m_bStop) return false;
        out = std::move(m_items.front());
        m_items.pop_front();
        return true;
    }
    void Stop(bool stop)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_bStop = stop;
        }
        m_cv.notify_all();
    }
    std::deque<T> TakeAll()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::deque<T> out;
        out.swap(m_items);
        return out;
    }
    template <typename Pred>
    std::deque<T> TakeIf(Pred pred)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::deque<T> out;
        for (auto it = m_items.begin(); it != m_items.end();) {
            if (pred(*it)) {
                out.push_back(std::move(*it));
                it = m_items.erase(it);
            } else {
                ++it;
            }
        }
        return out;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<T> m_items;
    bool m_bStop = false;
};

class CManager {
public:
    CManager();
    virtual ~CManager();
    CManager(const CManager&) = delete;
    CManager& operator=(const CManager&) = delete;

    // --- start-up and shut-down ------------------------------------------------
    int Init(fDisConnect cbDisConnect, LLONG user);
    // One Init fewer; the last one shuts the SDK down. 0 or NET_SDK_UNINIT_ERROR.
    int Uninit();
    // Shuts down whatever the start-up count: threads first, then the
    // modules, then the engine.
    int Cleanup();
    bool IsStarted();
    // False once a shut-down began (new calls fail with NET_NO_INIT).
    bool Accepting() const { return m_bAccepting.load(); }
    int LogOpen(const tagLogSetPrintInfo* info);

    // --- settings --------------------------------------------------------------
    void SetNetParameter(const NET_PARAM* param);
    void GetNetParameter(NET_PARAM* param);
    // The login's own values (not given back by GetNetParameter).
    void GetLoginParameter(int* deviceKeep, uint8_t* loginHeaderFlag);
    int SetOptimizeMode(int mode, void* param);
    int GetOptimizeMode(void* param);
    int SetDeviceSearchParam(const tagNET_DEVICE_SEARCH_PARAM* param);
    int GetDeviceSearchParam(tagNET_DEVICE_SEARCH_PARAM& param);
    void SetMessCallBack(fMessCallBack cb, LLONG user);
    // The callbacks no exported function sets; each is called when set. The
    // second message callback follows the first with every message (and
    // its acknowledgement flag and first number); the connection-event
    // callback hears of a lost sub-connection before the operation's own
    // disconnect callback.
    using fMessCallBackEx = LLONG (*)(int32_t lCommand, LLONG lLoginID, char* pBuf, uint32_t dwBufLen,
                                      char* pchDVRIP, int32_t nDVRPort, uint8_t bAck, int32_t nAckValue, LLONG dwUser);
    using fConnectEvent = void (*)(int32_t nDetail, uint8_t bReconnect, void* pChannel, LLONG lLoginID, LLONG dwUser);
    void SetMessCallBackEx(fMessCallBackEx cb, LLONG user);
    void SetConnectEventCallBack(fConnectEvent cb, LLONG user);
    // The disconnect (or, with `reconnect`, reconnect) callback and its user value.
    void GetConnectCallback(bool reconnect, fDisConnect& cb, LLONG& user);
    // The request wait for a caller's wait: 0 and below mean nRequestWaitMs.
    int RequestWait(int waitMs);

    // --- last error (per thread) -----------------------------------------------
    static int SetLastError(uint32_t code);
    static uint32_t GetLastError();

    // --- devices -----------------------------------------------------------------
    afk_device_s* Login_DevEx2(const char* ip, int port, const char* user, const char* password, int type,
                               void* typeParam, NET_DEVICEINFO_Ex* info, int* engineError, int* protocolDetail,
                               int marker);
    int Logout_Dev(afk_device_s* device);
    // 0 when the handle is a logged-in device (with use 1 a use reference is
    // taken), -1 when not.
    int IsDeviceValid(afk_device_s* device, int use);
    // A use reference on a listed device even while a logout waits for its
    // calls (which then waits for this one too): for ending work begun
    // before the logout, which must reach the device before it goes. 0 when
    // taken (end it with EndDeviceUse), -1 when the device is not listed.
    int HoldDeviceToEnd(afk_device_s* device);
    void EndDeviceUse(afk_device_s* device);
    int DeleteDevice(afk_device_s* device);
    int GetDeviceInfo(afk_device_s* device, NET_DEVICEINFO_Ex* info, int waitMs);
    void GetDevAbility(afk_device_s* device);
    int GetPicInPicAblity(afk_device_s* device, int waitMs);
    int AnalyzeAuthorityInfo(afk_device_s* device);
    // 1 or 0 (the last error set).
    int SetDeviceMode(afk_device_s* device, int mode, void* value);
    std::size_t DeviceCount();

    // --- listen servers -----------------------------------------------------------
    // A registration identifier has at most this many characters.
    static constexpr std::size_t kRegistrationIdSize = 48;
    // A listening socket of the engine on ip:port whose accepted connections
    // wait (for a login over them) until the server stops; the server handle,
    // or 0 with the last error set.
    LLONG StartListenServer(const char* ip, int port);
    // Stops the server and closes its waiting connections: 1, or 0 with the
    // last error set (NET_INVALID_HANDLE for a server that is not running).
    int StopListenServer(LLONG server);
    // The connections waiting at a server (0 for an unknown one); with
    // `registered`, only those that registered themselves.
    std::size_t WaitingConnections(LLONG server, bool registered = false);

    // --- events ------------------------------------------------------------------
    void DeviceDisConnect(afk_device_s* device, void* channel, int flag, const char* ip, int port, int detail);
    void DeviceEvent(afk_device_s* device, ::DeviceEvent event, void* data);
    void PostAlarmData(__AFK_ALARM_DATA* record);
    static void DelAlarmData(__AFK_ALARM_DATA* record);
    int ClearAlarm(afk_device_s* device);
    static bool ConvertConfigType(uint16_t type, uint32_t& command, uint16_t subKind);
    // A job for the response thread.
    void PostResponse(std::function<void()> job);
    // Wakes the record-update thread, which delivers the record module's
    // pending record-info updates.
    void SignalRecordUpdate() { m_qUpdateRecord.Push(1); }

    // --- shared services --------------------------------------------------------
    afk_prob_ops* EngineOps() { return m_pDeviceProb; }
    long EngineHandle() { return m_lEngine; }
    static uint32_t GetPacketSequence();
    // The reply callback that JsonCommunicate gives a block without one:
    // wakes the block's waiter. -1 without a channel, data or block.
    static int CommunicateCB(afk_channel_s* channel, unsigned char* data, unsigned int length, void* block,
                             void* user);
    // The live-view connection-lost notice, used by the disconnect delivery.
    static void KeepAliveValues(void* manager, uint8_t* detect, uint8_t* interval);

    CRealPlay& RealPlay() { return *m_pRealPlay; }
    CSearchRecordAndPlayBack& RecordModule() { return *m_pSearchRecord; }
    CRenderManager& RenderManager() { return *m_pRenderManager; }
    CAlarmDeal& AlarmDeal() { return *m_pAlarmDeal; }
    CTalk& Talk() { return *m_pTalk; }
    CDevConfig& DevConfig() { return *m_pDevConfig; }
    CDevConfigEx& DevConfigEx() { return *m_pDevConfigEx; }
    CDevControl& DevControl() { return *m_pDevControl; }
    CServerSet& ServerSet() { return *m_pServerSet; }
    // Shared with the listen-server module: the server is beaten and stopped
    // under it.
    std::mutex& AlarmServerMutex() { return m_csAlarmServer; }
    CDecoderDevice& DecoderDevice() { return *m_pDecoderDevice; }
    CDevNewConfig& DevNewConfig() { return *m_pDevNewConfig; }
    CMatrixFunMdl& MatrixFunMdl() { return *m_pMatrixFunMdl; }
    CIntelligentDevice& IntelligentDevice() { return *m_pIntelligentDevice; }
    CBurn& Burn() { return *m_pBurn; }
    CFileOPerate& FileOperate() { return *m_pFileOperate; }

private:
    struct DisconnectRecord {
        char szIp[32];
        int32_t nPort;
        afk_device_s* device;
        void* channel;
        uint8_t bReconnect;
        int32_t nDetail;
    };
    struct NvdPosRecord {
        afk_device_s* device;
        int32_t values[3];
        void (*callback)(LLONG, int, int, int, LLONG);
        LLONG user;
    };

    // The common login: the engine connects and logs in (over the socket
    // engine's cloud form with `cloud`); the device is listed.
    afk_device_s* Login_DevComn(const char* ip, int port, const char* user, const char* password, int type,
                                void* typeParam, NET_DEVICEINFO_Ex* info, int* engineError, int* protocolDetail,
                                int marker, bool cloud);
    // The login through a SOCKS5 proxy named by "host&&port[&&user[&&password]]".
    afk_device_s* Login_Socket5(const char* ip, int port, const char* user, const char* password,
                                const char* proxyText, NET_DEVICEINFO_Ex* info, int* engineError, int* protocolDetail,
                                int marker);
    afk_device_s* Login_Cloud(const char* ip, int port, const char* user, const char* password, void* typeParam,
                              NET_DEVICEINFO_Ex* info, int* engineError, int marker);
    void RemoveFromList(afk_device_s* device);
    void StartThreads();
    void StopThreads();
    void DealDisconnCallback(DisconnectRecord& record);
    void DealAlarmDataCallback(__AFK_ALARM_DATA* record);
    void DealCleanResource(afk_device_s* device);
    // The ten threads, started in this order by Init.
    void RoutineThreadProc();
    void HeatBeatThreadProc();
    void CleanResThreadProc();
    void AsynLoginThreadProc();
    void AlarmDataCallbackThreadProc();
    void AutoRegiThreadProc();
    void AutoRegiDisThreadProc();
    void ResponseThreadProc();
    void NVDPlaybackThreadProc();
    void UpdateRecordThreadProc();
    void AllSendHeartBeat();
    void AllAsynTimeoutDetect();
    int ShutdownLocked();
    // How long a logout waits for the calls in progress on its device.
    int LogoutWaitMs();
    // The gate of the calls that use the engine without a device of the
    // list (logins): EnterCall is false once a shut-down began or before the
    // start-up; a shut-down closes the gate, wakes the logins' waits and
    // waits for every call that entered to leave.
    bool EnterCall();
    void LeaveCall();
    bool CloseGateAndWait(int limitMs);
    class CallScope {
    public:
        explicit CallScope(CManager& m) : m_manager(m), m_entered(m.EnterCall()) {}
        ~CallScope()
        {
            if (m_entered) m_manager.LeaveCall();
        }
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;
        explicit operator bool() const { return m_entered; }

    private:
        CManager& m_manager;
        bool m_entered;
    };

    // Engine
    afk_prob_ops* m_pDeviceProb = nullptr;
    long m_lEngine = 0;

    // Modules, in the order they are made and started.
    std::unique_ptr<CRealPlay> m_pRealPlay;
    std::unique_ptr<CSearchRecordAndPlayBack> m_pSearchRecord;
    std::unique_ptr<CRenderManager> m_pRenderManager;
    std::unique_ptr<CAlarmDeal> m_pAlarmDeal;
    std::unique_ptr<CTalk> m_pTalk;
    std::unique_ptr<IDevConfigHost> m_pDevConfigHost;
    std::unique_ptr<CDevConfig> m_pDevConfig;
    std::unique_ptr<CDevConfigEx> m_pDevConfigEx;
    std::unique_ptr<CDevControl> m_pDevControl;
    std::unique_ptr<CServerSet> m_pServerSet;
    std::unique_ptr<CSnapPicture> m_pSnapPicture;
    std::unique_ptr<CGPSSubcrible> m_pGpsSubscribe;
    std::unique_ptr<CDecoderDevice> m_pDecoderDevice;
    std::unique_ptr<CAutoRegister> m_pAutoRegister;
    std::unique_ptr<CDynamicThread> m_pDynamicThread;
    std::unique_ptr<INewConfigHost> m_pNewConfigHost;
    std::unique_ptr<CDevNewConfig> m_pDevNewConfig;
    std::unique_ptr<CIntelligentDevice> m_pIntelligentDevice;
    std::unique_ptr<CMatrixFunMdl> m_pMatrixFunMdl;
    std::unique_ptr<CVideoSynopsis> m_pVideoSynopsis;
    std::unique_ptr<CRecBakRestoreMdl> m_pRecBakRestore;
    std::unique_ptr<CFaceRecognition> m_pFaceRecognition;
    std::unique_ptr<CFileOPerate> m_pFileOperate;
    std::unique_ptr<CBurn> m_pBurn;
    std::unique_ptr<StreamConvertorAPI> m_pStreamConvertor;

    // Start-up state; m_csStartup orders Init, Uninit and Cleanup.
    std::mutex m_csStartup;
    int m_nStartCount = 0;

    // The call gate (EnterCall): open between a start-up and a shut-down.
    std::mutex m_csCalls;
    std::condition_variable m_cvCalls;
    bool m_bGateOpen = false;
    int m_nCallsInside = 0;
    // Open gate, read by the device checks without the lock (a device
    // call's use reference is what a logout waits for).
    std::atomic<bool> m_bAccepting{false};

    // Callbacks, written and read under m_csCallbacks.
    std::mutex m_csCallbacks;
    fDisConnect m_pfnDisConnect = nullptr;
    LLONG m_lDisConnectUser = 0;
    fDisConnect m_pfnReconnect = nullptr;
    LLONG m_lReconnectUser = 0;
    fMessCallBack m_pfnMessCallBack = nullptr;
    LLONG m_lMessUser = 0;
    fMessCallBackEx m_pfnMessCallBackEx = nullptr;
    LLONG m_lMessUserEx = 0;
    fConnectEvent m_pfnConnectEvent = nullptr;
    LLONG m_lConnectEventUser = 0;

    // Device list and use references.
    std::mutex m_csDevices;
    std::condition_variable m_cvDevices;
    std::list<afk_device_s*> m_lstDevices;
    std::map<afk_device_s*, int> m_mapUses;
    // Devices taken off the list whose logout has not finished closing them;
    // a shut-down waits for them before the engine under them goes.
    int m_nDevicesClosing = 0;

    // Listen servers and their waiting connections. A connection that
    // registers itself (its registration packet names the device's
    // identifier) can be logged in over (login type 2).
    struct WaitingConnection {
        void* socket = nullptr;
        char address[64] = {};
        int port = 0;
        int state = 0;  // 0 not registered yet; 1 registered; 2 registered (second form)
        char identifier[kRegistrationIdSize + 1] = {};
    };
    struct ListenServer {
        void* socket = nullptr;
        std::vector<WaitingConnection> waiting;
    };
    // Takes the registered connection of identifier, address and port out
    // of its server's waiting list; false when none waits.
    bool TakeRegisteredConnection(const char* identifier, const char* address, int port, WaitingConnection& out);
    afk_device_s* Login_ServerConnnect(const char* ip, int port, const char* user, const char* password,
                                       const char* identifier, NET_DEVICEINFO_Ex* info, int* engineError,
                                       int* protocolDetail, int marker);
    // Logins whose media come by multicast (type 3) or UDP (type 4): the
    // common login, then the device's addresses in its description; a device
    // whose addresses cannot be read is logged out again.
    afk_device_s* Login_Multicast(const char* ip, int port, const char* user, const char* password, void* typeParam,
                                  NET_DEVICEINFO_Ex* info, int* engineError, int* protocolDetail, int marker);
    afk_device_s* Login_UDP(const char* ip, int port, const char* user, const char* password, void* typeParam,
                            NET_DEVICEINFO_Ex* info, int* engineError, int* protocolDetail, int marker);
    afk_device_s* loginAndLocate(int type, const char* ip, int port, const char* user, const char* password,
                                 void* typeParam, NET_DEVICEINFO_Ex* info, int* engineError, int* protocolDetail,
                                 int marker);
    // The engine is running and the login's address, user name and password
    // are usable; otherwise the last error is set.
    bool LoginArgumentsValid(const char* ip, const char* user, const char* password);
    static void OnListenerEvent(void* owner, char* ip, int port, int kind, void* data, void* user);
    std::mutex m_csListenServers;
    std::mutex m_csAlarmServer;
    std::list<std::unique_ptr<ListenServer>> m_lstListenServers;

    // Settings.
    std::mutex m_csParam;
    NET_PARAM m_stuParam{};
    uint32_t m_nPlaybackBufBytes = 0;
    int m_nOptimizeMode = 0;
    tagNET_DEVICE_SEARCH_PARAM m_stuSearchParam{};
    unsigned char m_mac[6] = {};

    // Queues and threads.
    CCoreQueue<DisconnectRecord> m_qDisconnect;
    CCoreQueue<__AFK_ALARM_DATA*> m_qAlarm;
    CCoreQueue<afk_device_s*> m_qClean;
    CCoreQueue<std::function<void()>> m_qResponse;
    CCoreQueue<NvdPosRecord> m_qNvdPos;
    CCoreQueue<int> m_qAsynLogin;
    CCoreQueue<int> m_qAutoRegi;
    CCoreQueue<int> m_qAutoRegiDis;
    CCoreQueue<int> m_qUpdateRecord;
    std::vector<std::thread> m_threads;
    std::mutex m_csExit;
    std::condition_variable m_cvExit;
    bool m_bExit = false;
};

// The manager of the process.
CManager& GetManager();
// Copies text into a fixed field of `size` bytes, zero-filled and terminated.
void CoreCopyText(char* out, std::size_t size, const char* text);
