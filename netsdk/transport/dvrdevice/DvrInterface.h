// The C faces of the device engine: the operation tables that the network SDK
// core calls on a logged-in device (afk_device_s) and on its channels
// (afk_channel_s), the records the login and the channels exchange with the
// core, the two callbacks the core hands to the engine at login, and the
// capability helpers of the login.
//
// The records are declared with their wire-independent LP64 layout and pinned
// with static_assert: the core shares them with the engine by address.
#pragma once

#include <cstddef>
#include <cstdint>

struct afk_device_s;
struct afk_channel_s;

// ---------------------------------------------------------------------------
// Callbacks the network SDK core gives to the engine at login.
//
// Disconnect report: (device, sub-connection context or null, kind: 0 lost,
// 1 restored, device address text, device port, connection id of a loss or
// the stream purpose of a restore, user data). The core queues the report
// and tells the application later; the engine relies on no result.
using afk_disconnect_callback = void (*)(void* device, void* subConnContext, int flag, char* address, int port,
                                         int connectionId, void* userData);
// Device event: (device, event type, event record read during the call only,
// user data). Events: 0 configuration changed, 1 configuration answer, 2 and
// 3 talk state, 4, 5 playback progress, 6 "run the deferred socket clean-up
// (information type 30) on your cleaning thread", 8 login failure code,
// 9 live stream fault, 10 playback fault, 11 talk result.
using afk_event_callback = void (*)(void* device, int eventType, void* data, void* userData);

// The data callback of every channel: (channel, data, length, kind-specific
// parameter, user data of the open record).
using afk_channel_callback = int (*)(afk_channel_s* channel, unsigned char* data, unsigned int length, void* param,
                                     void* userData);

// ---------------------------------------------------------------------------
// Operation tables.

struct afk_device_s {
    virtual ~afk_device_s() = default;

    const char* (*version)(afk_device_s*) = nullptr;
    const char* (*manufactory)(afk_device_s*) = nullptr;
    const char* (*product)(afk_device_s*) = nullptr;
    char* (*ip)(afk_device_s*) = nullptr;
    int (*port)(afk_device_s*) = nullptr;
    int (*type)(afk_device_s*) = nullptr;
    int (*close)(afk_device_s*) = nullptr;
    int (*channelcount)(afk_device_s*) = nullptr;
    int (*alarminputcount)(afk_device_s*) = nullptr;
    int (*alarmoutputcount)(afk_device_s*) = nullptr;
    afk_channel_s* (*get_channel)(afk_device_s*, int kind, unsigned int key1, unsigned int key2) = nullptr;
    afk_channel_s* (*open_channel)(afk_device_s*, int type, void* param, int* error) = nullptr;
    int (*channel_is_opened)(afk_device_s*, int type, void* param) = nullptr;
    long (*get_info)(afk_device_s*, int type, void* data) = nullptr;
    int (*set_info)(afk_device_s*, int type, void* data) = nullptr;
    int (*dev_addref)(afk_device_s*) = nullptr;
    int (*dev_decref)(afk_device_s*) = nullptr;
    // The current number of references (the counter itself, which holds a
    // mutex, is never copied out).
    int (*dev_refvalue)(afk_device_s*) = nullptr;
    int (*sendspecialpacket)(afk_device_s*, int kind, void* data) = nullptr;

protected:
    afk_device_s() = default;
    afk_device_s(const afk_device_s&) = delete;
    afk_device_s& operator=(const afk_device_s&) = delete;
};

struct afk_channel_s {
    virtual ~afk_channel_s() = default;

    afk_device_s* (*get_device)(afk_channel_s*) = nullptr;
    int (*close)(afk_channel_s*) = nullptr;
    int (*pause)(afk_channel_s*, bool) = nullptr;
    int (*get_info)(afk_channel_s*, int type, void* data) = nullptr;
    int (*set_info)(afk_channel_s*, int type, void* data) = nullptr;
    int (*decRef)(afk_channel_s*) = nullptr;
    afk_device_s* m_device = nullptr;
    int m_type = 0;

protected:
    afk_channel_s() = default;
    afk_channel_s(const afk_channel_s&) = delete;
    afk_channel_s& operator=(const afk_channel_s&) = delete;
};

// The forwarders that fill the tables.
const char* interface_version(afk_device_s* device);
const char* interface_manufactory(afk_device_s* device);
const char* interface_product(afk_device_s* device);
char* interface_ip(afk_device_s* device);
int interface_port(afk_device_s* device);
int interface_type(afk_device_s* device);
int interface_close(afk_device_s* device);
int interface_channelcount(afk_device_s* device);
int interface_alarminputcount(afk_device_s* device);
int interface_alarmoutputcount(afk_device_s* device);
afk_channel_s* interface_get_channel(afk_device_s* device, int kind, unsigned int key1, unsigned int key2);
afk_channel_s* interface_open_channel(afk_device_s* device, int type, void* param, int* error);
int interface_channel_is_opened(afk_device_s* device, int type, void* param);
long interface_get_info(afk_device_s* device, int type, void* data);
int interface_set_info(afk_device_s* device, int type, void* data);
int interface_dev_addref(afk_device_s* device);
int interface_dev_decref(afk_device_s* device);
int interface_dev_refvalue(afk_device_s* device);
int interface_sendspecialpacket(afk_device_s* device, int kind, void* data);

afk_device_s* interface_get_device(afk_channel_s* channel);
int interface_close_ch(afk_channel_s* channel);
int interface_pause_ch(afk_channel_s* channel, bool pause);
int interface_get_info_ch(afk_channel_s* channel, int type, void* data);
int interface_set_info_ch(afk_channel_s* channel, int type, void* data);
int interface_channel_decRef(afk_channel_s* channel);

// Capability helpers by device type (the answer is not read).
int alarminputCount(int type, unsigned char* answer);
int alarmoutputCount(int type, unsigned char* answer);
int transability(int type);
int talkability(int type);

// ---------------------------------------------------------------------------
// Records.

// The login information record, kept by the device as its description.
struct afk_dvrdevice_info {
    uint32_t type;
    uint32_t channelcount;
    uint32_t alarminputcount;
    uint32_t alarmoutputcount;
    int32_t reserved;
    uint8_t byte28Zero;      // 1 when answer byte 28 was 0
    uint8_t transability;
    uint32_t byte11;
    uint8_t talkability;
    uint8_t previewFlag;     // 1 when answer byte 1 was non-zero
    char szDevType[270];
    uint32_t loginAttemptsLeft;
    int32_t lockLeftTime;
    uint8_t deviceKeepsAlive;
    int32_t keepAliveTimeout;
};
static_assert(sizeof(afk_dvrdevice_info) == 316, "afk_dvrdevice_info layout");
static_assert(offsetof(afk_dvrdevice_info, byte11) == 24);
static_assert(offsetof(afk_dvrdevice_info, szDevType) == 30);
static_assert(offsetof(afk_dvrdevice_info, loginAttemptsLeft) == 300);
static_assert(offsetof(afk_dvrdevice_info, keepAliveTimeout) == 312);

struct authorization_info {
    uint8_t bAuthorization;
    char szAuthorization[64];
    char szMac[16];
};
static_assert(sizeof(authorization_info) == 81, "authorization_info layout");

struct device_cloudlog_param {
    char szRealm[64];
    char szRandom[64];
};
static_assert(sizeof(device_cloudlog_param) == 128, "device_cloudlog_param layout");

// The login result record.
struct afk_parse_logpacket_info {
    afk_dvrdevice_info info;
    int32_t resultCode;
    int32_t protocolVersion;
    int32_t byte31Bit3;
    int32_t byte1;
    int32_t byte20;
    authorization_info auth;
    device_cloudlog_param challenge;
    int32_t thirdProtocolPort;
    uint32_t loginTime;  // the random value every packet of the login carried
    uint8_t byte23;
    uint8_t loginMode;   // 1 when the enciphered or the digest form was accepted
};
static_assert(sizeof(afk_parse_logpacket_info) == 560, "afk_parse_logpacket_info layout");
static_assert(offsetof(afk_parse_logpacket_info, auth) == 336);
static_assert(offsetof(afk_parse_logpacket_info, challenge) == 417);
static_assert(offsetof(afk_parse_logpacket_info, thirdProtocolPort) == 548);
static_assert(offsetof(afk_parse_logpacket_info, loginMode) == 557);

// One sub-connection.
struct afk_connect_param_t {
    char szDevIp[128];
    char szLocalIp[128];
    int32_t nDevPort;
    int32_t nLocalPort;
    int32_t nConnectID;
    uint32_t nRecvBufSize;
    int32_t nConnTimeout;
    int32_t nTryTimes;
    int32_t nConnType;  // 0 TCP, 1 UDP, 2 multicast, 3 TCP registered by the device
    int32_t nPurpose;   // 1 live, 3 and 4 record transfer
    int32_t nAckWait;
    void* userdata;     // context of the sub-connection callbacks (the owning channel)
    uint32_t nExpectJsonId;
    void* engine;
    unsigned char* firstPacket;
    int32_t firstPacketLength;
    int32_t nLoginWait;
};
static_assert(sizeof(afk_connect_param_t) == 336, "afk_connect_param_t layout");
static_assert(offsetof(afk_connect_param_t, nDevPort) == 256);
static_assert(offsetof(afk_connect_param_t, nAckWait) == 288);
static_assert(offsetof(afk_connect_param_t, userdata) == 296);
static_assert(offsetof(afk_connect_param_t, engine) == 312);
static_assert(offsetof(afk_connect_param_t, nLoginWait) == 332);

// Open record of a live media channel (type 1).
struct afk_media_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    afk_connect_param_t conn;
    int32_t no;          // channel number
    int32_t subtype;     // stream type: 0 main, 1 to 3 extra streams
    uint8_t registerOnly;
    uint32_t requestSeq;
};
static_assert(sizeof(afk_media_channel_param_s) == 368, "afk_media_channel_param_s layout");
static_assert(offsetof(afk_media_channel_param_s, no) == 352);
static_assert(offsetof(afk_media_channel_param_s, requestSeq) == 364);

// Open record of a multi-picture preview channel (type 5).
struct afk_preview_channel_param_s {
    afk_channel_callback fun;
    void* userdata;
    afk_connect_param_t conn;
    int32_t splitType;
    int32_t subMode;
    uint32_t requestSeq;
    int32_t reserved;
};
static_assert(sizeof(afk_preview_channel_param_s) == 368, "afk_preview_channel_param_s layout");

// One entry of a several-streams request (special packet 1).
class CDvrMediaChannel;
struct afk_channel_connect_handle_param {
    int32_t channel;
    int32_t reserved;
    CDvrMediaChannel* mediaChannel;
    int32_t streamKind;
    int32_t reserved2;
};
static_assert(sizeof(afk_channel_connect_handle_param) == 24, "afk_channel_connect_handle_param layout");

struct afk_multi_realplay_param {
    afk_channel_connect_handle_param* entries;
    int32_t count;
    uint8_t start;
};

// A registered sub-connection handed to the device (information type 74).
class CTcpSocket;
struct afk_reg_subconn_info {
    uint32_t connectionId;
    CTcpSocket* socket;
};
