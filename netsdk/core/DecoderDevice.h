// Text-protocol queries and set-ups over the device's request channel, the
// decoder (TV-wall) queries built on them, the connect-id query of a dynamic
// sub-connection and the digital channel count read after login.
//
// Answers are "Key:value" lines. A key matches only a whole key at the start
// of a line, so "Mode:" never reads the value of "SnapMode:".
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>
#include <list>
#include <mutex>
#include <string>

#include "netsdk/include/qxnetsdk_matrix.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/SdkBase.h"

class CManager;

struct __DEV_ENCODER_INFO {
    char szDevIp[16];
    uint16_t wDevPort;
    uint8_t bDevChnEnable;
    uint8_t byEncoderID;
    char szDevUser[16];
    char szDevPwd[16];
    int32_t nDevChannel;
    int32_t nStreamType;
    uint8_t byConnType;
    uint8_t byWorkMode;
    uint16_t wListenPort;
    int32_t dwProtoType;
    char szDevName[64];
    uint8_t byVideoInType;
    char szDevIpEx[64];
    uint8_t bySnapMode;
    uint8_t byManuFactory;
    uint8_t byDeviceType;
    uint8_t byDecodePolicy;
    int32_t dwHttpPort;
    int32_t dwRtspPort;
    char szChnName[32];
    char reserved[64];
};

// A pending connect-id query.
struct st_QueryConnectID_Info {
    afk_device_s* device = nullptr;
    afk_channel_s* channel = nullptr;
    COSEvent event;
    int32_t result = -1;
    char szIp[64] = {};
    int32_t nPort = 0;
    uint32_t nConnectId = 0;
};

class CDecoderDevice {
public:
    explicit CDecoderDevice(CManager* manager) : m_pManager(manager) {}
    virtual ~CDecoderDevice();
    CDecoderDevice(const CDecoderDevice&) = delete;
    CDecoderDevice& operator=(const CDecoderDevice&) = delete;

    int Init() { return Uninit(); }
    int Uninit();
    int CloseChannelOfDevice(afk_device_s* device);

    // 0, or an SDK code: NET_NETWORK_ERROR without answer in the wait,
    // NET_RETURN_DATA_ERROR for an answer that is not "OK",
    // NET_INSUFFICIENT_RECV_BUFFER when the answer did not fit (the buffer
    // always stays terminated).
    int SysQueryInfo(afk_device_s* device, TextRequest type, void* param, char* buffer, int length, int* returned,
                     int waitMs);
    // 0, 1 (the device restarts), or an SDK code.
    int SysSetupInfo(afk_device_s* device, TextRequest type, void* param, int waitMs);
    int QueryDecoderInfo(afk_device_s* device, __DEV_DECODER_INFO* info, int waitMs, bool withLayouts);
    int QueryDecEncoderInfo(afk_device_s* device, int channel, __DEV_ENCODER_INFO* info, int waitMs);
    st_QueryConnectID_Info* StartQueryConnetID(afk_device_s* device, void* param, TextRequest type);
    int StopQueryConnetID(st_QueryConnectID_Info* handle);
    void GetDigitalChannelCountAsync(afk_device_s* device);

    // The value after the first `key` in `text` (from `next` on, where given)
    // up to "\r\n", at most `limit` characters; `next` moves past it.
    static constexpr int kValue = 63;
    static constexpr int kLongValue = 131;
    static bool FindValue(const char* text, const char* key, std::string& value, const char** next = nullptr,
                          int limit = kValue);

private:
    static int QueryFunc(afk_channel_s*, unsigned char* data, unsigned int length, void* marker, void* record);
    static int SetupFunc(afk_channel_s*, unsigned char* data, unsigned int length, void* marker, void* record);
    static int ConnectIdFunc(afk_channel_s*, unsigned char* data, unsigned int length, void* marker, void* record);
    static int CountFunc(afk_channel_s*, unsigned char* data, unsigned int length, void* marker, void* record);
    void EndQuery(st_QueryConnectID_Info* query);

    CManager* m_pManager;
    std::list<st_QueryConnectID_Info*> m_lstQuery;
    std::mutex m_mutex;
};
