// The device object: one logged-in device, the login handle of the network
// SDK core. It owns the main connection and the sub-connections, keeps the
// registry of open channels by kind, the identity and credentials of the
// device, the values the core stores per device by information type, and a
// byte counter for statistics. The core reaches it through afk_device_s.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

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

// The counts of the description that SetDeviceInfo replaces.
enum class DescriptionCount : int32_t { AlarmInputs = 1, AlarmOutputs = 2 };

// States of the re-login task and, on protocol level 6 and above once the
// re-login is over, of the dynamic task that recovers one stream at a time.
enum class ReloginState : int32_t {
    SendLogin = 0,          // send the login again on the restored connection
    AwaitLogin = 1,         // wait for its answer
    ReadLogin = 2,          // read the answer
    AnnounceSubConn = 3,    // announce the next sub-connection
    AwaitSubConn = 4,       // wait for its acknowledgement
    RestartStreams = 5,     // restart the live and preview streams
    CloseStream = 8,        // dynamic: the core filled the record; close the sub-connection
    FindStream = 10,        // dynamic: look for a stream to recover
    ConnectStream = 11,     // dynamic: connect the sub-connection again
    AwaitStreamAck = 12,    // dynamic: wait for the sub-channel acknowledgement
    RestartStream = 13,     // dynamic: restart the stream
};

// States of the asynchronous login task.
enum class LoginTaskState : int32_t {
    Connect = 0,
    AwaitConnect = 1,
    SendLogin = 2,
    AwaitLogin = 3,
    ReadRefusal = 4,          // answer the refusal with the digest or the plain login
    AnnounceSubConn = 5,
    AwaitSubConn = 6,
    QueryAlarmCounts = 7,     // system information kind 1
    AwaitAlarmCounts = 8,
    QuerySerial = 9,          // system information kind 7
    AwaitSerial = 10,
    QueryDisks = 11,          // system information kind 2
    AwaitDisks = 12,
    AwaitRetry = 13,          // wait for the answer to the digest or plain login
    ReadAnswer = 14,
};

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
    virtual CDvrChannel* device_open_channel(ChannelKind kind, void* param, int* error);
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
    virtual CDvrChannel* device_open_json_channel(ChannelKind kind, void* param, int* error);
    virtual CDvrChannel* device_open_load_picture_channel(ChannelKind kind, void* param, int* error);
    virtual CDvrChannel* device_open_attach_channel(ChannelKind kind, void* param, int* error);
    virtual CDvrChannel* device_open_asyn_json_query_channel(ChannelKind kind, void* param, int* error);
    virtual CDvrChannel* device_open_jsonsearchpic_channel(void* param, int* error);
    virtual int device_channel_is_opened(ChannelKind kind, void* param);
    virtual long device_get_info(DeviceInfo type, void* data);
    virtual int device_set_info(DeviceInfo type, void* data);
    virtual int device_sendspecialpacket(SpecialPacket type, void* param);

    // --- references ----------------------------------------------------------
    int device_AddRef();
    int device_DecRef();
    int device_RefValue();

    // --- channel registry ----------------------------------------------------
    CDvrChannel* device_get_channel(ChannelKind kind, unsigned int key1, unsigned int key2);
    void device_remove_channel(CDvrChannel* channel);
    // The media / preview / download channel whose opening request carried
    // this transaction id, with a reference added.
    CDvrChannel* GetMonitorChannel(int id);
    CDvrChannel* GetPreviewChannel(int id);
    CDvrChannel* GetPlaybackChannel(int id);
    int RemoveAsynQueryChannel(CDvrChannel* channel);
    // Number of channels registered under a kind (for diagnostics and tests).
    int RegisteredCount(ChannelKind kind);

    // --- sub-connections -----------------------------------------------------
    void* CreateSubConn(afk_connect_param_t* param);
    CTcpSocket* CreateTcpSubConn(afk_connect_param_t* param);
    CUdpSocket* CreateUdpSubConn(afk_connect_param_t* param);
    CMulticastSocket* CreateMulticastSubConn(afk_connect_param_t* param);
    CTcpSocket* ContrlDynamicReg(afk_connect_param_t* param);
    void DestroySubConn(ConnectionKind kind, void* socket, int id);
    void ResetRegSubConnectEvent();
    void CleanDisConn();
    int TcpSubConnCount();
    bool HasTcpSubConn(int connectionId);
    // The announced sub-connection with this identifier was lost (the
    // device's main connection may well be up): every live or preview
    // stream that came on it hears of it through the disconnect callback,
    // as a stream on a sub-connection of its own does.
    void ReportAnnouncedSubLost(int connectionId);
    // Makes the announced sub-connection with this identifier, when it was
    // lost, anew on the caller's thread (connect within connectMs, announce,
    // wait up to answerMs for the answer when the device acknowledges them):
    // a stream opened on it after the loss gets its data again. True when
    // it is up (or there is none to make).
    bool ReviveAnnouncedSubConn(int connectionId, int connectMs, int answerMs);
    int QueuedForCleanCount();

    // --- tasks (one step per call, never blocking) -----------------------------
    int ExecuteAllTask();
    int ExecuteDynamicTask();
    int ExecuteLoginTask();
    int PositionManagerAffirm(afk_positionmanager_affirm_info* info);
    int EventManagerAffirm(afk_positionmanager_affirm_info* info);
    ReloginState Relogin() const { return m_nReloginState.load(); }
    LoginTaskState LoginState() const { return m_nLoginState; }

    // The size of an information type's block, 0 for a type without one.
    static std::size_t BlockSize(DeviceInfo type);

    // --- statistics ----------------------------------------------------------
    void startstatisc();
    void statiscing(unsigned int bytes);
    unsigned int statisc();
    void SetDeviceInfo(DescriptionCount which, unsigned int value);

    // --- facts read by the engine's other parts ------------------------------
    CTcpSocket* GetMainSocket() const { return m_pMainSocket; }
    const afk_dvrdevice_info& Description() const { return m_stuDevInfo; }
    const char* Ip() { return m_szIp; }
    int Port() const { return m_nPort; }
    int ProtocolVersion() const { return m_nProtocolVersion.load(); }
    uint32_t SessionId() const { return m_nSessionId.load(); }
    int StreamTypeOfOpenMedia(int channel, bool* open);
    // Held while the fragments of one message go out, so that messages sent
    // from several threads do not interleave on the connection.
    std::mutex& FragmentSendLock() { return m_csFragmentSend; }
    // Held while a live stream is switched on or off: an older device takes
    // the state of every channel from each monitor request, so the request's
    // channel map, its sending and the stream's own started mark are one
    // step; requests from several threads then reach the device in the order
    // of the maps they carry.
    std::mutex& MonitorLock() { return m_csMonitor; }
    bool PreviewOpenAt(int index, int* split, int* subMode);

    // Reports (Part of the receive dispatch): event and disconnect callbacks.
    void RaiseEvent(DeviceEvent event, void* data);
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
    static Where Locate(ChannelKind kind);

    struct ChannelList {
        std::list<CDvrChannel*> items;
        QXTools::CReadWriteMutex lock;
    };
    struct ChannelSlot {
        CDvrChannel* item = nullptr;
        QXTools::CReadWriteMutex lock;
    };

    // Registration used by the openers. False when a single place is taken.
    bool RegisterChannel(CDvrChannel* channel, ChannelKind kind);
    // Capture slot (key = channel number), talk map (key = talk index) and
    // upgrade places (key = mode). False when the place is taken or absent.
    bool RegisterAt(CDvrChannel* channel, ChannelKind kind, int key);
    // Pattern of the openers that send their request themselves: register,
    // send; on failure unregister and destroy (0x90002008).
    template <typename Send>
    CDvrChannel* OpenAndSend(CDvrChannel* channel, ChannelKind kind, int* error, Send send);
    // The plain JSON kinds that go out with one JSON packet.
    CDvrChannel* OpenPlainJson(ChannelKind kind, void* param, int* error);
    CDvrChannel* LookupList(ChannelList& list, ChannelKind kind, unsigned int key1, unsigned int key2);
    CDvrChannel* LookupSequence(ChannelList& list, uint32_t id);
    CTcpSocket* FindTcpSubConn(int connectionId, bool eraseAwaited);
    void ApplySubKeepAlive(CTcpSocket* socket);
    bool IsOwnPeer(CTcpSocket* socket);
    // Writes the sub-channel acknowledgement and waits for its answer: the
    // event wait's result (non-zero when the wait ran out); `accepted` tells
    // whether the answer came in time and said "OK".
    int SendAckSubChannel(CTcpSocket* socket, int connectionId, int waitMs, bool& accepted);
    // Announces a sub-connection of protocol level 5 (command 0xF1) on the
    // connection itself; the device's answer lands in its reply slot.
    void SendSubConnAnnounce(CTcpSocket* socket, int connectionId);
    // The block of an information type, copied whole: exactly `size` bytes,
    // which must be the block's size (-1 and nothing copied otherwise).
    long GetInfoBlock(DeviceInfo type, void* data, std::size_t size);
    int SetInfoBlock(DeviceInfo type, const void* data, std::size_t size);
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
    std::atomic<ReloginState> m_nReloginState{ReloginState::SendLogin};
    std::atomic<int> m_nLinkCount{0};
    // Plain 32-bit values stored for the core, by information type.
    std::array<std::atomic<int32_t>, static_cast<std::size_t>(DeviceInfo::Last) + 1> m_plain;
    std::atomic<int32_t>& plain(DeviceInfo type) { return m_plain[static_cast<std::size_t>(type)]; }
    // Blocks stored for the core, by information type; m_csBlocks keeps each
    // copy whole.
    std::map<DeviceInfo, std::vector<unsigned char>> m_blocks;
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
    std::mutex m_csMonitor;
    std::mutex m_csRevive;  // one remaking of an announced sub-connection at a time
    std::mutex m_csOpenByKey;  // see device_open_channel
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
    unsigned m_dwSubConnectStart = 0;
    CTcpSocket* m_pReloginSocket = nullptr;
    LoginTaskState m_nLoginState = LoginTaskState::Connect;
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
    CDvrChannel* device_open_channel(ChannelKind kind, void* param, int* error) override;
};
