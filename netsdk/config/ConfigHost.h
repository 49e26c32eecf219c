// What the binary configuration module asks of the SDK manager that owns it:
// the device list check, the default request wait, the thread's last error,
// and the sibling modules' requests that some abilities stand on. The core
// implements it; tests give a host of their own.
#pragma once

#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

struct QX_STREAM_MEDIA_EN;
namespace NetSDK::Json {
class Value;
}

// Services of the device's JSON-RPC objects that some device states stand on
// (QueryStateService). The buffer is the state's record as the caller passed
// it; `extra` the caller's channel where the state takes one. NET_UNSUPPORTED
// means the device (or this host) does not offer the service; the states that
// have an older way then take it.
enum class StateService : int {
    RecordStateAll,      // one byte per channel (recording on any stream); returned: bytes
    RecordStateDetails,  // tagNET_RECORD_STATE_DETAIL per channel; returned: bytes
    BurnerDevices,       // _QX_BURNING_DEVINFO
    AlarmInState,        // u32: a bit per alarm input
    RecordWholeState,    // u32: the recording state value
    EncodeWholeState,    // u32: the encoding state value
    BurnerDoor,          // tagNET_DEVSTATE_BURNERDOOR
    BurnerDataCheck,     // tagNET_DEVSTATE_DATA_CHECK
    AlarmInChannels,     // tagNET_ALARM_IN_CHANNEL per entry; returned: entries
    AlarmChannelCounts,  // tagNET_ALARM_CHANNEL_COUNT
    StreamUrls,          // the stream URL list of the structure's channel
    SmartHomeDevices,    // tagNET_EXTERNAL_DEVICE per entry; returned: entries
    UpgradeState,        // the upgrade state record
    NetInterfaces,       // tagQXDEV_NETINTERFACE_INFO[64]; returned: interfaces listed
    ClusterState,        // tagNET_CLUSTER_STATE_INFO
    ScadaPointList,      // tagNET_SCADA_POINT_LIST_INFO
    ScadaInfo,           // tagNET_SCADA_INFO
    ScadaCaps,           // tagNET_SCADA_CAPS
    ScadaInfoById,       // tagNET_SCADA_INFO_BY_ID
    ScadaDevices,        // tagNET_SCADA_DEVICE_LIST
    VideoInChannels,     // tagNET_CHN_COUNT_INFO of the video inputs
    VideoOutChannels,    // tagNET_CHN_COUNT_INFO of the video outputs
    ProductionCounts,    // i32[3]: video inputs, video outputs, remote decode channels
    PicInPic,            // decides the picture-in-picture channels kept in the device
    PtzViewRange,        // tagQX_OUT_PTZ_VIEW_RANGE_STATUS of channel `extra`
    PtzPresets,          // tagNET_PTZ_PRESET_LIST of channel `extra`
    PtzStatus,           // QX_PTZ_LOCATION_INFO of channel `extra`
    VtpCallState,        // tagNET_GET_VTP_CALLSTATE, its dwSize checked against the buffer
    RecordSetGet,        // tagNET_CTRL_RECORDSET_PARAM whose pBuf receives the record; returned: bytes
    CompositeChannels,   // tagQX_COMPOSITE_CHANNEL per entry; returned: bytes
    PowerStatus,         // tagQX_POWER_STATUS
    MonitorWallTvInfo,   // tagNET_CTRL_MONITORWALL_TVINFO
    AlarmHostState,      // the alarm host's state of type `extra`; returned: bytes
    AirConditionState,   // tagNET_GET_AIRCONDITION_STATE; returned: bytes
    AlarmReaderState,    // device control's alarm-host reader of state type `extra`; returned: bytes
    BurnSessionCount,    // i32: the burn sessions of the burning module
};

class IDecoderHost;

class IDevConfigHost {
public:
    virtual ~IDevConfigHost() = default;
    // Whether the device is in the manager's list (no use reference taken).
    virtual bool IsDeviceValid(afk_device_s* device) = 0;
    // The request wait of the network parameters, in milliseconds.
    virtual int DefaultWaitMs() = 0;
    // Records a negative result as the calling thread's last error.
    virtual void SetLastError(uint32_t code) = 0;
    // One text-protocol request (the decoder module's text query): the
    // reply text into `reply`; 0 or a negative SDK code.
    virtual int TextQuery(afk_device_s* device, TextRequest type, const char* request, char* reply, int size,
                          int* returned, int waitMs) = 0;
    // The JSON-RPC "system.listService" reply text; 0 or a negative code.
    virtual int ListServices(afk_device_s* device, char* reply, int size, int* returned, int waitMs) = 0;
    // The extended module's stream-media ability; 0 or a negative code.
    virtual int StreamMediaAbility(afk_device_s* device, QX_STREAM_MEDIA_EN* out, int waitMs) = 0;

    // --- JSON-RPC services of the device states (NET_UNSUPPORTED unless served) ---
    // One service of a device object (see StateService); 0 or a negative code.
    virtual int QueryStateService(afk_device_s* device, StateService what, void* buffer, int length, int* returned,
                                  int extra, int waitMs);
    // One request on no remote object: "params" out, the reply's "params"
    // into `reply`; 0 or a negative code.
    virtual int JsonRequest(afk_device_s* device, const char* method, const NetSDK::Json::Value& params,
                            NetSDK::Json::Value& reply, int waitMs);
    // A JSON request text sent the way the device's transport takes it; the
    // reply text into `reply` (at most `size` bytes); 0 or a negative code.
    virtual int TransmitJson(afk_device_s* device, const char* request, int length, char* reply, int size,
                             int waitMs);
    // The decoder's encoder records and split-screen objects (DecoderList.h);
    // null: a device without them.
    virtual IDecoderHost* DecoderHost() { return nullptr; }
    // The SDK's optimisation mode (1: the mobile login that reads less).
    virtual int OptimizeMode() { return 0; }
};
