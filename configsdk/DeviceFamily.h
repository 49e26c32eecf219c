// The device-wide and network configurations of the converter: their Parse
// and Packet entries, the one-device readers other families embed, the word
// tables they share, and the small field rules they all follow.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "netsdk/include/qxconfigsdk_network.h"
#include "netsdk/include/qxconfigsdk_versioned.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ParamCopy {
struct Layout;
}
struct tagCFG_REGISTER_SERVER_INFO;

namespace ConfigSdk {

// ---------------------------------------------------------------------------
// Field rules shared by the device and network files

namespace detail {

// A member that exists and is not null.
inline bool Present(const NetSDK::Json::Value& v)
{
    return !v.isNull();
}

// The common opening of a fixed record's answer: a text that is not empty, a
// buffer of at least one record, JSON whose "result" is true.
inline bool OpenFixed(const char* text, const void* out, unsigned int outLength, std::size_t size,
                      NetSDK::Json::Value& root)
{
    return text != nullptr && *text != '\0' && out != nullptr && outLength >= size && ReadAnswer(text, root) &&
           ResultTrue(root);
}

// Clears the array and copies a text value cut to fit with its zero; any
// other value leaves the array empty.
inline void Text(const NetSDK::Json::Value& v, char* out, std::size_t size)
{
    std::memset(out, 0, size);
    if (v.isString() && size > 0) {
        const char* s = v.asCString();
        std::size_t n = std::strlen(s);
        n = n < size - 1 ? n : size - 1;
        std::memcpy(out, s, n);
    }
}
template <std::size_t N>
void Text(const NetSDK::Json::Value& v, char (&out)[N])
{
    Text(v, out, N);
}
// As Text, only when the member is present.
template <std::size_t N>
void TextIfPresent(const NetSDK::Json::Value& v, char (&out)[N])
{
    if (Present(v)) {
        Text(v, out, N);
    }
}

// The text of a caller's array, never read past its end.
inline std::string Str(const char* s, std::size_t size)
{
    return std::string(s, strnlen(s, size));
}
template <std::size_t N>
std::string Str(const char (&s)[N])
{
    return Str(s, N);
}

// The caller's first size word as the stride of its array: 1 .. length.
inline bool CallerStride(const void* p, unsigned int length, uint32_t& stride)
{
    if (p == nullptr || length < 4) {
        return false;
    }
    int32_t size = 0;
    std::memcpy(&size, p, sizeof size);
    if (size < 1 || static_cast<uint32_t>(size) > length) {
        return false;
    }
    stride = static_cast<uint32_t>(size);
    return true;
}

// The bytes of element i of a caller's array that may be touched: its own
// size, the stride and the buffer's end, whichever is least (0: none).
inline uint64_t ElementReach(const uint8_t* base, unsigned int length, uint32_t stride, std::size_t i)
{
    const uint64_t at = static_cast<uint64_t>(i) * stride;
    if (at + 4 > length) {
        return 0;
    }
    int32_t own = 0;
    std::memcpy(&own, base + at, sizeof own);
    if (own < 1) {
        return 0;
    }
    uint64_t reach = static_cast<uint32_t>(own);
    reach = reach < stride ? reach : stride;
    return reach < length - at ? reach : length - at;
}

using LocalReader = bool (*)(const NetSDK::Json::Value& table, void* local);
using LocalWriter = void (*)(const void* local, NetSDK::Json::Value& doc);

// One versioned record for the whole device: the table (of kind) is read
// into a working record of the full declaration, which reaches the caller
// through the size-aware copy; a null table succeeds and leaves the caller's
// record as it was.
int ParseOneVersioned(const ParamCopy::Layout& layout, NetSDK::Json::ValueType kind, LocalReader read, const char* text,
                      void* out, unsigned int outLength, unsigned int* returnedLength);
// The caller's first record only. Input without a whole record, or a record
// that builds nothing, writes no text: "null" would be stored over the
// device's table.
int PacketOneVersioned(const ParamCopy::Layout& layout, LocalWriter write, const void* in, unsigned int inLength,
                       char* out, unsigned int outLength);

}  // namespace detail

// Word tables: the connection types of remote video inputs, the equipment
// modes and the stream policies of the private service (the 38 interface
// languages are the protocol vocabulary's g_pszLanguage).
extern const char* const g_szAirConditionMode[6];      // [0] "": not set
extern const char* const g_szAirConditionWindMode[6];  // [0] "": not set
extern const char* const g_szLightMode[3];             // [0] "": not set
extern const char* const g_szStreamPolicy[5];          // [0] "": none given
int ConvertConnetType(const std::string& text);
const char* ConvertConnetType(int type);

// One remote device or channel object (other families embed them). The
// caller sets the video-input array and its capacity before parsing.
int ParseRemoteDevice(const NetSDK::Json::Value& in, AV_CFG_RemoteDevice& device);
int PacketRemoteDevice(const AV_CFG_RemoteDevice& device, NetSDK::Json::Value& out);
// Element i of a caller's remote-device array, `reach` bytes of it touched:
// filled from one object named `id` (its video-input array kept), or read
// into a full local record.
void FillRemoteDeviceElement(const std::string& id, const NetSDK::Json::Value& entry, uint8_t* element, uint64_t reach);
void ReadRemoteDeviceElement(const uint8_t* element, uint64_t reach, AV_CFG_RemoteDevice& local);
int ParseRemoteChannel(const NetSDK::Json::Value& in, AV_CFG_RemoteChannel& channel);
int PacketRemoteChannel(const AV_CFG_RemoteChannel& channel, NetSDK::Json::Value& out);

// One register server of the private service.
int Net_Parse_Register_Info(const NetSDK::Json::Value& in, tagCFG_REGISTER_SERVER_INFO& server);
int Net_Packet_Register_Info(NetSDK::Json::Value& out, const tagCFG_REGISTER_SERVER_INFO& server);
// The stream policy by its name (any case; another text is 0, none given),
// and its name, left null for a value without one.
void Net_Parse_StreamPolicy(const NetSDK::Json::Value& text, tagSTREAM_POLICY& policy);
void Net_Packet_StreamPolicy(NetSDK::Json::Value& member, tagSTREAM_POLICY policy);

#define TALVO_CONFIG_PAIR(parse, packet)                                                          \
    int parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength); \
    int packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
#define TALVO_CONFIG_READER(parse) \
    int parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);

TALVO_CONFIG_PAIR(Device_RemoteDevice_Parse, Device_RemoteDevice_Packet)
TALVO_CONFIG_PAIR(Device_RemoteChannel_Parse, Device_RemoteChannel_Packet)
TALVO_CONFIG_PAIR(Device_Locales_Parse, Device_Locales_Packet)
TALVO_CONFIG_PAIR(Device_Language_Parse, Device_Language_Packet)
TALVO_CONFIG_PAIR(Device_NTP_Parse, Device_NTP_Packet)
TALVO_CONFIG_PAIR(Device_AutoMaintain_Parse, Device_AutoMaintain_Packet)
TALVO_CONFIG_PAIR(Device_AccesFilter_Parse, Device_AccesFilter_Packet)
TALVO_CONFIG_PAIR(Device_KeepAlive_Parse, Device_KeepAlive_Packet)
TALVO_CONFIG_PAIR(Device_ClientCustomData_Parse, Device_ClientCustomData_Packet)
TALVO_CONFIG_PAIR(Device_RemoteEvent_Parse, Device_RemoteEvent_Packet)
TALVO_CONFIG_PAIR(Device_AlarmBell_Parse, Device_AlarmBell_Packet)
TALVO_CONFIG_PAIR(Device_PhoneEventNotify_Parse, Device_PhoneEventNotify_Packet)
TALVO_CONFIG_READER(Device_EventManager_Cap_Parse)
TALVO_CONFIG_PAIR(Device_CommSubscribe_Parse, Device_CommSubscribe_Packet)
TALVO_CONFIG_PAIR(NetCollection_Parse, NetCollection_Packet)
TALVO_CONFIG_PAIR(AlarmSlotBond_Parse, AlarmSlotBond_Packet)
TALVO_CONFIG_READER(Device_Status_Parse)
TALVO_CONFIG_READER(Device_Net_Cap_Parse)
TALVO_CONFIG_READER(Comm_DEVSTATUS_Parse)
TALVO_CONFIG_READER(Comm_ActiveUserAllInfo_Parse)
TALVO_CONFIG_READER(Comm_VideoStatSummaryInfo_Parse)
TALVO_CONFIG_PAIR(Device_AirCondition_Parse, Device_AirCondition_Packet)
TALVO_CONFIG_PAIR(OilMassInfo_Parse, OilMassInfo_Packet)
TALVO_CONFIG_PAIR(LightInfo_Parse, LightInfo_Packet)
TALVO_CONFIG_PAIR(EmergencyRecordForPull_Parse, EmergencyRecordForPull_Packet)
TALVO_CONFIG_PAIR(VSPGAYS_Parse, VSPGAYS_Packet)
TALVO_CONFIG_PAIR(AudioDetect_Parse, AudioDetect_Packet)

// Network family.
TALVO_CONFIG_PAIR(Net_RTSP_Parse, Net_RTSP_Packet)
TALVO_CONFIG_PAIR(Net_Multicast_Parse, Net_Multicast_Packet)
TALVO_CONFIG_PAIR(Net_Network_Parse, Net_Network_Packet)
TALVO_CONFIG_PAIR(Net_DVRIP_Parse, Net_DVRIP_Packet)
TALVO_CONFIG_PAIR(Net_Mobile_Parse, Net_Mobile_Packet)
TALVO_CONFIG_PAIR(STP_Parse, STP_Packet)
TALVO_CONFIG_PAIR(Net_Email_Parse, Net_Email_Packet)
TALVO_CONFIG_READER(LowRateWPAN_Caps_Parse)
// The legacy NAS form: the "NAS" reader calls it with the legacy record's own
// size when a device answers in that form.
TALVO_CONFIG_READER(Net_NAS_Parse)

#undef TALVO_CONFIG_PAIR
#undef TALVO_CONFIG_READER

}  // namespace ConfigSdk
