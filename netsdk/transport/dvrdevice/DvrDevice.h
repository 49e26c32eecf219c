// The device object: one logged-in device, the login handle of the network
// SDK core. It owns the main connection and the sub-connections, keeps the
// registry of open channels by kind, the identity and credentials of the
// device, the values the core stores per device by information type, and a
// byte counter for statistics. The core reaches it through afk_device_s.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/SdkBase.h"

class CDvrChannel;
class CUdpSocket;
class CMulticastSocket;

// Method list of one service (information types 48, 87, 88).
struct afk_service_method_list {
    std::string name;
    std::list<std::string> methods;
};

// Further channel numbers valid beyond the channel count (information 81, 82).
struct afk_channel_info {
    int32_t kind;
    int32_t channel;
};
struct afk_special_channel {
    int32_t id = -1;
    std::vector<afk_channel_info> channels;
};

// Composite channels (information 56): set takes {entries, count}.
struct afk_composite_channel_set {
    const unsigned char* entries;  // count records of 132 bytes
    int32_t count;
};

// The alarm channel counts of information 70 (17 bytes).
struct afk_alarm_channel_counts {
    int32_t counts[4];
    uint8_t valid;
};

// The dynamic record of information 39: what the device's stream-recovery
// task and the core exchange about one stream.
struct afk_dynamic_record {
    int32_t connectionId;     // the stream's (task)
    int32_t newConnectionId;  // core; low 24 bits used
    int32_t word3;            // core (6 at construction)
    int32_t word4;            // core
    int64_t value;            // core
    int32_t purpose;          // task
    int32_t word7;            // core
    char text[32];            // core
    int32_t lastWord;         // core
    void* channel;            // task
    void* subConnection;      // task
};
static_assert(sizeof(afk_dynamic_record) == 88, "afk_dynamic_record layout");

// Information 83.
struct afk_info83 {
    uint8_t flag;
    int32_t value;
    uint8_t data[256];
};
static_assert(sizeof(afk_info83) == 264, "afk_info83 layout");

// The result of the asynchronous login task (information 55).
struct afk_login_result {
    int32_t description[4];  // device type, channel count, alarm inputs, alarm outputs
    int32_t count;           // system information kind 2
    int32_t protocolVersion;
    unsigned char reserved[256];
    uint8_t success;
    int32_t failureCode;  // answer byte 9 + 1, 3 no answer, 8 sub-connection, 9 no connection, 255 unreadable
    char text[48];        // system information kind 7
    uint8_t byte23;
    int32_t byte29;
    int32_t thirdPort;
};

// The acknowledgement of a position list or an event (information 62, 86).
struct afk_positionmanager_affirm_info {
    uint32_t id;
    uint32_t object;
};

// Settings of the device tasks.
struct DvrTaskSettings {
    // After a refused re-login the task waits this long before it tries
    // again (a refusal never stops reconnecting for good).
    unsigned reloginBackoffMs = 10000;
    // How long a re-login step waits for a sub-connection to connect before
    // it skips it.
    unsigned subConnectWaitMs = 10000;
};
DvrTaskSettings GetDvrTaskSettings();
void SetDvrTaskSettings(const DvrTaskSettings& settings);

class CDvrDevice : public afk_device_s {
public:
    // Protocol level 5 opens one sub-connection per channel at login; no
    // device of that level serves more channels than this, so a larger
    // count in a login answer is refused rather than followed.
    static constexpr int kMaxLevel5Channels = 1024;

    CDvrDevice(afk_dvrdevice_info info, CTcpSocket* mainSocket, const char* ip, int port, const char* user,
               const char* password, afk_disconnect_callback disconnect, afk_event_callback event, void* userData,
               int specCap, void* loginExtraText, int reserved, __afk_proxy_info* proxy, int loginArg);
    ~CDvrDevice() override;

    // --- virtual operations -------------------------------------------------
    virtual const char* device_version() { return nullptr; }
    virtual const char* device_manufactory() { return nullptr; }
    virtual const char* device_product() { return nullptr; }
    virtual int device_close();
    virtual CDvrChannel* device_open_media_channel(void* param, int* error);
    virtual CDvrChannel* device_open_preview_channel(void* param, int* error);
    virtual CDvrChannel* device_open_channel(int type, void* param, int* error);
    virtual CDvrChannel* device_open_search_channel(void* param, int* error);
    virtual CDvrChannel* device_open_download_channel(void* param, int* error);
    virtual CDvrChannel* device_open_upgrade_channel(void* param, int* error);
    virtual CDvrChannel* device_open_alarm_channel(void* param, int* error);
    virtual CDvrChannel* device_open_control_channel(void* param, int* error);
    virtual CDvrChannel* device_open_config_channel(void* param, int* error);
    virtual CDvrChannel* device_open_capture_channel(void* param, int* error);
    virtual CDvrChannel* device_open_trans_channel(void* param, int* error);
    virtual CDvrChannel* device_open_talk_channel(void* param, int* error);
    virtual CDvrChannel* device_open_user_channel(void* param, int* error);
    virtual CDvrChannel* device_open_gps_channel(void* param, int* error);
    virtual CDvrChannel* device_open_request_channel(void* param, int* error);
    virtual CDvrChannel* device_open_new_config_channel(void* param, int* error);
    virtual CDvrChannel* device_open_video_synopsis_channel(void* param, int* error);
    virtual CDvrChannel* device_open_statisc_channel(int* error);
    virtual CDvrChannel* device_open_json_channel(int type, void* param, int* error);
    virtual CDvrChannel* device_open_load_picture_channel(int type, void* param, int* error);
    virtual CDvrChannel* device_open_attach_channel(int type, void* param, int* error);
    virtual CDvrChannel* device_open_asyn_json_query_channel(int type, void* param, int* error);
    virtual CDvrChannel* device_open_jsonsearchpic_channel(void* param, int* error);
    virtual int device_channel_is_opened(int type, void* param);
    virtual long device_get_info(int type, void* data);
    virtual int device_set_info(int type, void* data);
    virtual int device_sendspecialpacket(int type, void* param);

    // --- references ----------------------------------------------------------
    int device_AddRef();
    int device_DecRef();
    int device_RefValue();

    // --- channel registry ----------------------------------------------------
    CDvrChannel* device_get_channel(int kind, unsigned int key1, unsigned int key2);
    void device_remove_channel(CDvrChannel* channel);
    // The media / preview / download channel whose opening request carried
    // this transaction id, with a reference added.
    CDvrChannel* GetMonitorChannel(int id);
    CDvrChannel* GetPreviewChannel(int id);
    CDvrChannel* GetPlaybackChannel(int id);
    int RemoveAsynQueryChannel(CDvrChannel* channel);
    // Number of channels registered under a kind (for diagnostics and tests).
    int RegisteredCount(int kind);

    // --- sub-connections -----------------------------------------------------
    void* CreateSubConn(afk_connect_param_t* param);
    CTcpSocket* CreateTcpSubConn(afk_connect_param_t* param);
    CUdpSocket* CreateUdpSubConn(afk_connect_param_t* param);
    CMulticastSocket* CreateMulticastSubConn(afk_connect_param_t* param);
    CTcpSocket* ContrlDynamicReg(afk_connect_param_t* param);
    void DestroySubConn(int kind, void* socket, int id);
    void ResetRegSubConnectEvent();
    void CleanDisConn();
    int TcpSubConnCount();
    bool HasTcpSubConn(int connectionId);
    int QueuedForCleanCount();

    // --- tasks (one step per call, never blocking) -----------------------------
    int ExecuteAllTask();
    int ExecuteDynamicTask();
    int ExecuteLoginTask();
    int PositionManagerAffirm(afk_positionmanager_affirm_info* info);
    int EventManagerAffirm(afk_positionmanager_affirm_info* info);
    int ReloginState() const { return m_nReloginState.load(); }
    int LoginState() const { return m_nLoginState; }

    // --- statistics ----------------------------------------------------------
    void startstatisc();
    void statiscing(unsigned int bytes);
    unsigned int statisc();
    void SetDeviceInfo(int which, unsigned int value);

    // --- facts read by the engine's other parts ------------------------------
    CTcpSocket* GetMainSocket() const { return m_pMainSocket; }
    const afk_dvrdevice_info& DeviceInfo() const { return m_stuDevInfo; }
    const char* Ip() { return m_szIp; }
    int Port() const { return m_nPort; }
    int ProtocolVersion() const { return m_nProtocolVersion.load(); }
    uint32_t SessionId() const { return m_nSessionId.load(); }
    int StreamTypeOfOpenMedia(int channel, bool* open);
    // Held while the fragments of one message go out, so that messages sent
    // from several threads do not interleave on the connection.
    std::mutex& FragmentSendLock() { return m_csFragmentSend; }
    bool PreviewOpenAt(int index, int* split, int* subMode);

    // Reports (Part of the receive dispatch): event and disconnect callbacks.
    void RaiseEvent(int type, void* data);
    void ReportDisconnect(void* context, int connectionId);

    // Factory of connected sockets for the three socket classes.
    template <typename T>
    static T* device_create_connect(afk_connect_param_t* param, __afk_proxy_info* proxy);

protected:
    friend int interface_port(afk_device_s*);
    friend int interface_type(afk_device_s*);
    friend int interface_channelcount(afk_device_s*);
    friend int interface_alarminputcount(afk_device_s*);
    friend int interface_alarmoutputcount(afk_device_s*);
    friend char* interface_ip(afk_device_s*);

    enum Group {
        gMedia,
        gPreview,
        gDownload,
        gTrans,
        gSearch,
        gConfig,
        gRequest,
        gJson,
        gLoadPicture,
        gAsynQuery,
        gNewConfig,
        gJsonSearchPic,
        gIpcUpgrade,
        gGps,
        gGroupCount
    };
    enum Slot { sAlarm, sControl, sUpgrade, sImport, sStatisc, sUser, sSlotCount };
    enum Place { pNone, pList, pSlot, pCapture, pTalk, pUpgrade, pUnsupported };
    struct Where {
        Place place;
        int index;
    };
    static Where Locate(int kind);

    struct ChannelList {
        std::list<CDvrChannel*> items;
        QXTools::CReadWriteMutex lock;
    };
    struct ChannelSlot {
        CDvrChannel* item = nullptr;
        QXTools::CReadWriteMutex lock;
    };

    // Registration used by the openers. False when a single place is taken.
    bool RegisterChannel(CDvrChannel* channel, int kind);
    // Capture slot (key = channel number), talk map (key = talk index) and
    // upgrade places (key = mode). False when the place is taken or absent.
    bool RegisterAt(CDvrChannel* channel, int kind, int key);
    bool standardType();
    // Pattern of the openers that send their request themselves: register,
    // send; on failure unregister and destroy (0x90002008).
    template <typename Send>
    CDvrChannel* OpenAndSend(CDvrChannel* channel, int kind, int* error, Send send);
    CDvrChannel* LookupList(ChannelList& list, int kind, unsigned int key1, unsigned int key2);
    CDvrChannel* LookupSequence(ChannelList& list, uint32_t id);
    CTcpSocket* FindTcpSubConn(int connectionId, bool eraseAwaited);
    void ApplySubKeepAlive(CTcpSocket* socket);
    bool IsOwnPeer(CTcpSocket* socket);
    int SendAckSubChannel(CTcpSocket* socket, int connectionId, int waitMs);
    // Announces a sub-connection of protocol level 5 (command 0xF1) on the
    // connection itself; the device's answer lands in its reply slot.
    void SendSubConnAnnounce(CTcpSocket* socket, int connectionId);
    long GetInfoBlock(int type, void* data, std::size_t size);
    int SetInfoBlock(int type, const void* data, std::size_t size);
    void EndAsynQueries(bool sendEnd);

    CTcpSocket* m_pMainSocket;
    std::list<CTcpSocket*> m_lstTcpSubConn;
    std::map<uint32_t, CUdpSocket*> m_mapUdpSubConn;
    std::map<uint32_t, CMulticastSocket*> m_mapMulticastSubConn;
    QXTools::CReadWriteMutex m_csSubConn;
    COSEvent m_evSubConn;
    std::deque<CTcpSocket*> m_dqClosedTcp;
    std::deque<CUdpSocket*> m_dqClosedUdp;
    std::deque<CMulticastSocket*> m_dqClosedMulticast;
    QXTools::CReadWriteMutex m_csClosed;

    std::array<ChannelList, gGroupCount> m_lists;
    std::array<ChannelSlot, sSlotCount> m_slots;
    std::vector<CDvrChannel*> m_vecCaptureChannel;
    QXTools::CReadWriteMutex m_csCaptureChannel;
    std::map<int32_t, CDvrChannel*> m_mapTalkChannel;
    QXTools::CReadWriteMutex m_csTalkChannel;

    afk_dvrdevice_info m_stuDevInfo;
    std::mutex m_csDevInfo;  // keeps block copies of the description whole
    afk_disconnect_callback m_pfnDisConnect;
    afk_event_callback m_pfnEvent;
    void* m_pUserData;
    std::atomic<uint32_t> m_dwStatBytes{0};
    std::atomic<uint8_t> m_bStatOn{0};
    char m_szIp[128] = {};
    int m_nPort;
    char m_szUser[64] = {};
    char m_szPassword[64] = {};
    atomic_t m_nRefCount;
    int m_nSpecCap;
    char m_szLoginExtra[64] = {};
    std::map<std::string, afk_service_method_list> m_mapServiceMethods;
    QXTools::CReadWriteMutex m_csServiceMethods;
    std::list<std::string> m_lstConfigMembers;
    QXTools::CReadWriteMutex m_csConfigMembers;
    __afk_proxy_info m_stuProxyInfo{};
    std::list<std::array<unsigned char, 132>> m_lstCompositeChannels;
    std::list<std::string> m_lstTargetMethods;
    QXTools::CReadWriteMutex m_csTargetMethods;
    uint32_t m_nQueryAbility = 0;
    QXTools::CReadWriteMutex m_csQueryAbility;
    std::atomic<int> m_nProtocolVersion{0};
    std::atomic<uint32_t> m_nSessionId{0};
    std::atomic<int> m_nLogoutOnClose{0};
    std::atomic<int> m_nConnState{0};
    std::atomic<int> m_nReloginState{0};
    std::atomic<int> m_nLinkCount{0};
    // Plain 32-bit values stored for the core, by information type.
    std::array<std::atomic<int32_t>, 96> m_plain;
    // Blocks stored for the core, by information type; m_csBlocks keeps each
    // copy whole.
    std::map<int, std::vector<unsigned char>> m_blocks;
    std::mutex m_csBlocks;
    std::array<std::array<unsigned char, 512>, 6> m_stuInfoTables{};
    std::atomic<uint8_t> m_bySubKeepAliveCount{10};
    std::atomic<uint8_t> m_bySubKeepAliveTime{60};
    std::atomic<uint8_t> m_byInfo42{0};
    std::atomic<uint8_t> m_byInfo75{0};
    std::atomic<uint8_t> m_byInfo78{0};
    uint8_t m_byInfo85 = 0;
    std::mutex m_csInfo85;
    uint8_t m_byInfo93 = 0;
    std::mutex m_csInfo93;
    std::atomic<uint8_t> m_byAutoReconnect{0};
    void* m_pInfo69 = nullptr;
    unsigned char m_stuKeepAliveMode[8] = {};
    afk_special_channel m_stuSpecialChannel;
    QXTools::CReadWriteMutex m_csSpecialChannel;
    afk_info83 m_stuInfo83{};
    std::list<uint32_t> m_lstAwaitSubConnId;
    QXTools::CReadWriteMutex m_csAwaitSubConnId;
    int m_nLoginArg;
    std::mutex m_csFragmentSend;
    // Task state.
    void SendTaskLogin(int mode, const char* password);
    // Whether a login answer came since the last SendTaskLogin; it is then
    // copied into m_taskAnswer (other short answers do not count).
    bool TakeTaskLoginAnswer();
    void ReportRestored(void* channel, int purpose);
    unsigned AnswerWaitMs();
    unsigned char m_taskAnswer[CTcpSocket::kReplySlotSize] = {};
    int m_taskAnswerLength = 0;
    unsigned m_dwReloginSendTime = 0;
    unsigned m_dwReloginHoldUntil = 0;
    bool m_bReloginHold = false;
    unsigned m_dwSubConnectStart = 0;
    CTcpSocket* m_pReloginSocket = nullptr;
    int m_nLoginState = 0;
    unsigned m_dwLoginTime = 0;
    int m_nSubFailures = 0;
    afk_login_result m_stuLoginResult{};
};

// The name-server variant (device type 14): opens only name queries.
class CDvrDevice_DDNS : public CDvrDevice {
public:
    CDvrDevice_DDNS(afk_dvrdevice_info info, CTcpSocket* mainSocket, const char* ip, int port, const char* user,
                    const char* password, afk_disconnect_callback disconnect, afk_event_callback event,
                    void* userData, int loginArg);
    ~CDvrDevice_DDNS() override;
    CDvrChannel* device_open_channel(int type, void* param, int* error) override;
};
