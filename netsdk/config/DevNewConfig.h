// The configuration-by-name module of the SDK manager (CDevNewConfig):
// configurations read and written by name as JSON text over whichever of
// the device's protocol generations serves them (JSON-RPC, the older text
// configuration protocol, or the binary protocol through its bridge), the
// JSON pass-through, system information by command name, remote object
// instances, configuration deletion, push-notification registration, the
// holiday schedule of older devices and the WPS connection.
//
// Every operation runs on the caller's thread and blocks for at most the
// caller's wait. Results are 0 (or a positive value) on success, or an
// explicit negative SDK code 0x800000nn; no operation reports the thread's
// last error as its result. Every request text is built with the JSON
// writer and every caller text is parsed before it is sent. Remote objects
// the module creates for a request are destroyed when the request is done.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/config/NewConfigHost.h"
#include "netsdk/include/qxnetsdk_newconfig.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace newconfig {
class CallDeadline;
}

class CDevNewConfig {
public:
    explicit CDevNewConfig(INewConfigHost* host) : m_host(host) {}
    virtual ~CDevNewConfig() = default;
    CDevNewConfig(const CDevNewConfig&) = delete;
    CDevNewConfig& operator=(const CDevNewConfig&) = delete;

    int Init() { return 0; }
    int Uninit() { return 0; }
    // Drops the open log searches of a device that goes away.
    int CloseChannelOfDevice(afk_device_s* device);

    // --- configuration by name ---------------------------------------------
    // Channel -1: all channels. The output holds the device's answer text.
    int GetDevConfig(afk_device_s* device, const char* name, int channel, char* out, uint32_t outSize, int* error,
                     int waitMs);
    // The text is the table as JSON (an object, or an array for channel -1).
    int SetDevConfig(afk_device_s* device, const char* name, int channel, char* text, uint32_t textSize,
                     int* error, int* restart, int waitMs);
    // The write of devices of type 41: one JSON-RPC exchange, no fallback.
    int SetDevConfig_FastF6(afk_device_s* device, const char* name, int channel, char* text, uint32_t textSize,
                            int* error, int* restart, int waitMs);

    // Name lists: names served by the older text protocol (false), names
    // without a channel (false), names the older generation configures.
    static bool IsF6Config(const char* name);
    static bool IsConfigWithChannel(const char* name);
    static bool IsF5Config(const char* name);
    // The older generation's name of a configuration (itself for most).
    static const char* F5NameOf(const char* name);

    // --- pass-through ---------------------------------------------------------
    int TransmitInfoForWeb(afk_device_s* device, const char* request, uint32_t requestSize, char* out,
                           uint32_t outSize, int waitMs, int* error, int* restart, tagNET_TRANSMIT_EXT_INFO* ext);
    // The exported call's order of arguments (no error and restart outputs).
    int TransmitInfoForWeb(afk_device_s* device, char* request, uint32_t requestSize, char* out, uint32_t outSize,
                           tagNET_TRANSMIT_EXT_INFO* ext, int waitMs)
    {
        return TransmitInfoForWeb(device, request, requestSize, out, outSize, waitMs, nullptr, nullptr, ext);
    }
    int TransmitInfoByF6(afk_device_s* device, const char* request, char* out, uint32_t outSize, int waitMs,
                         int* error, int* restart, tagNET_TRANSMIT_EXT_INFO* ext);
    int TransmitInfoByF5(afk_device_s* device, const char* request, char* out, uint32_t outSize, int waitMs,
                         int* error, int* restart);
    int TransmitInfoByBinary(afk_device_s* device, const char* request, char* out, uint32_t outSize, int waitMs);

    // One JSON text over a JSON channel: 0, or a negative SDK code.
    int SysConfigInfo_Json(afk_device_s* device, const char* text, uint32_t sequence, char* out, uint32_t outSize,
                           int* length, int* status, int* restart, int waitMs, tagNET_TRANSMIT_EXT_INFO* ext);
    // One text of the older configuration protocol: 0, or a negative code.
    int SysConfigInfo_New(afk_device_s* device, int kind, const char* text, char* out, uint32_t outSize, int* length,
                          int* status, int* restart, int waitMs);
    // The options of a write's reply: "NeedRestart" (restart), "NeedReboot"
    // (reboot), failure words (error = 10 + index). False for no options.
    static bool ParseSetConfigOptions(const NetSDK::Json::Value& options, int* error, int* reboot, int* restart);

    // --- system information by command name ---------------------------------
    int GetDevFunctionInfo(afk_device_s* device, const char* command, int selector, char* out, uint32_t outSize,
                           int* error, int waitMs);

    // --- remote objects and deletion -----------------------------------------
    // The factory method a name needs, written into `out` (260 bytes).
    static bool ParseInstanceStr(const char* name, char* out);
    uint32_t GetInstance(afk_device_s* device, const char* factoryMethod, int channel, int waitMs);
    void DestroyInstance(afk_device_s* device, const char* destroyMethod, uint32_t objectId, int waitMs);
    int DeleteDevConfig(afk_device_s* device, const tagNET_IN_DELETECFG* in, tagNET_OUT_DELETECFG* out, int waitMs);

    // --- push registration ------------------------------------------------------
    int SetMobilePushNotificationCfg(afk_device_s* device, const tagNET_MOBILE_PUSH_NOTIFY_CFG* cfg, int* error,
                                     int* restart, int waitMs);
    int DelMobilePushNotifyCfg(afk_device_s* device, const tagNET_MOBILE_PUSH_NOTIFY_CFG_DEL* in,
                               tagNET_OUT_DELETECFG* out, int waitMs);
    static bool MobilePushNotifyCfgPacket(const tagNET_MOBILE_PUSH_NOTIFY_CFG* cfg, std::string& out);

    // --- holiday schedule of older devices ------------------------------------------
    bool AppendOneHolidayCfg(afk_device_s* device, int channel, char* reply, uint32_t replySize, int waitMs);
    bool SetOneHolidayCfg(afk_device_s* device, int channel, const char* request, int waitMs);
    static bool HolidayEnTrans(const NetSDK::Json::Value* source, NetSDK::Json::Value* destination, bool f5ToF6);

    // --- device log ----------------------------------------------------------------
    // The JSON log search ("log.startFind", "log.doFind", "log.stopFind")
    // answered from the device's log queries, for devices that do not serve
    // it themselves: 0 with the reply in `out`, or a negative code.
    int QueryLogByBinary(afk_device_s* device, const char* request, uint32_t requestSize, char* out,
                         uint32_t outSize, int waitMs);
    // One log query into an array of records of the layout the query asks
    // for: 1 with the count of records, or a negative code.
    int QueryDeviceLog(afk_device_s* device, const QUERY_DEVICE_LOG_PARAM* query, char* buffer, int size,
                       int* count, int waitMs);
    // The search channel's callback of a log query.
    static int QueryDeviceLogWaitFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void* flag,
                                      void* reply);
    // The most records one "log.doFind" asks for.
    static constexpr int kMaxFindCount = 256;

    // --- WPS ----------------------------------------------------------------------
    int CtrlConnectByWps(afk_device_s* device, tagQXCTRL_CONNECT_WIFI_BYWPS* param);

    // Reply callbacks of the two exchanges (the device layer's signature).
    static int SynConfigInfoFunc_Json(afk_channel_s* channel, unsigned char* data, unsigned int length, void* block,
                                      void* user);
    static int SynConfigInfoFunc_New(afk_channel_s* channel, unsigned char* data, unsigned int length, void* flag,
                                     void* reply);

private:
    // The id of a JSON-RPC request of this module and its request number.
    uint32_t NextSequence() { return m_host->PacketSequence(); }
    uint32_t SessionOf(afk_device_s* device);
    // The F5 route of a pass-through that JSON-RPC did not serve. Both share
    // the pass-through's deadline; nothing is sent once it is over.
    int FallBackFromF6(afk_device_s* device, const char* request, char* out, uint32_t outSize,
                       const newconfig::CallDeadline& deadline, int* error, int* restart, const char* name,
                       int f6Result);
    // `logBinary`: the switch to the binary bridge after an older-text time-out
    // is logged; `logFailure`: another older-text failure is logged.
    int F5OrBinary(afk_device_s* device, const char* request, char* out, uint32_t outSize,
                   const newconfig::CallDeadline& deadline, int* error, int* restart, bool logBinary,
                   bool logFailure);
    bool F5Capable(afk_device_s* device, const char* name);
    // What the JSON exchanges below return when `meanwhile` served the call.
    static constexpr int kServedMeanwhile = 0x7FFFFFFF;
    // One JSON text within `deadline`; when no answer has come in half of it,
    // `meanwhile` (if given) runs once: its true ends the wait with
    // kServedMeanwhile, unless the answer came in the meantime.
    int ExchangeJson(afk_device_s* device, const char* text, uint32_t sequence, char* out, uint32_t outSize,
                     int* length, int* status, int* restart, const newconfig::CallDeadline& deadline,
                     tagNET_TRANSMIT_EXT_INFO* ext, const std::function<bool()>& meanwhile);
    // TransmitInfoByF6 within `deadline`, with `meanwhile` as above.
    int ExchangeF6(afk_device_s* device, const char* request, char* out, uint32_t outSize,
                   const newconfig::CallDeadline& deadline, int* error, int* restart, tagNET_TRANSMIT_EXT_INFO* ext,
                   const std::function<bool()>& meanwhile);

    INewConfigHost* m_host;

    // Open JSON log searches by token.
    struct LogSearch {
        afk_device_s* device = nullptr;
        std::vector<int> types;  // at most 10
        QUERY_DEVICE_LOG_PARAM query{};
    };
    std::mutex m_csSearches;
    std::map<uint32_t, LogSearch> m_searches;
};
