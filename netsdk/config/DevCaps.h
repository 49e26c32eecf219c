// Device capabilities by type (CLIENT_GetDevCaps): one reader per type,
// chosen from a table. Each reader asks the device over JSON-RPC and copies
// the answer into the caller's versioned out record; the encode
// capabilities also come from devices without the JSON-RPC method, over the
// older text configuration protocol or from the binary encode state.
//
// The readers hold no state and run on the caller's thread; the remote
// objects they create are destroyed before they return.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "netsdk/config/DevNewConfig.h"
#include "netsdk/config/NewConfigHost.h"
#include "netsdk/include/qxnetsdk_caps.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/JsonValue.h"

// The binary-protocol reads the encode capabilities fall back on.
struct DevCapsBinary {
    // The device attribute block (configuration type 0): 0 or a negative code.
    std::function<int(afk_device_s*, char* buffer, int length, int* returned, int waitMs)> queryAttribute;
    // The encode state (device state 17, QXDEV_DSP_ENCODE_CAPS): 0 or a
    // negative code.
    std::function<int(afk_device_s*, char* buffer, int length, int* returned, int waitMs)> queryEncodeState;
};

// What a codec is given besides the records: the full-length in record and
// the device's video standard (0 PAL, 1 NTSC; read for the encode
// capabilities, 0 for the other types).
struct DevCapsQuery {
    const void* in;
    int videoStandard;
};

// The request and answer of a capability whose records belong to the
// request objects of another module. A type without one answers as a device
// without the capability.
struct DevCapsCodec {
    // Adds the type's own members to "params".
    std::function<void(const DevCapsQuery& query, NetSDK::Json::Value& params)> request;
    // Fills the full-length out record from the whole reply; false when the
    // answer cannot be read.
    std::function<bool(const DevCapsQuery& query, const NetSDK::Json::Value& reply, void* out)> answer;
};

class CDevCaps {
public:
    CDevCaps(INewConfigHost* host, CDevNewConfig& newConfig, DevCapsBinary binary)
        : m_host(host), m_newConfig(newConfig), m_binary(std::move(binary))
    {
    }

    // The codec of a type whose records another module decodes (types 1, 3,
    // 4, 5, 6, 7, and 2 for devices that list "encode.getConfigCaps").
    void SetCodec(int type, DevCapsCodec codec) { m_codecs[type] = std::move(codec); }
    // Connects the request objects of the device's remote objects, encoder,
    // thermography and radiometry as the codecs of their types.
    void ConnectRequestObjects();

    int GetDevCaps(afk_device_s* device, int type, void* in, void* out, int waitMs);

    int GetDevCaps_SequecePower(afk_device_s* device, void* in, void* out, int waitMs);
    int GetDevCaps_EncodeCfgCaps(afk_device_s* device, void* in, void* out, int waitMs);
    int GetDevCaps_VideoInFishEyeCaps(afk_device_s* device, void* in, void* out, int waitMs);
    int GetDevCaps_CompositeCaps(afk_device_s* device, void* in, void* out, int waitMs);
    int GetDevCaps_VideoDetectCaps(afk_device_s* device, void* in, void* out, int waitMs);
    int GetDevCaps_ThermographyManagergetCaps(afk_device_s* device, void* in, void* out, int waitMs);
    int GetDevCaps_RadiometryManagergetCaps(afk_device_s* device, void* in, void* out, int waitMs);
    int GetDevCaps_PosCaps(afk_device_s* device, void* in, void* out, int waitMs);
    int GetDevCaps_UserMngCaps(afk_device_s* device, void* in, void* out, int waitMs);

    int GetDevCaps_EncodeCfgCaps_F5(afk_device_s* device, tagNET_IN_ENCODE_CFG_CAPS* in,
                                    tagNET_OUT_ENCODE_CFG_CAPS* out, int videoStandard, int waitMs);
    int GetDevCaps_EncodeCfgCaps_V2(afk_device_s* device, tagNET_IN_ENCODE_CFG_CAPS* in,
                                    tagNET_OUT_ENCODE_CFG_CAPS* out, int videoStandard, int waitMs);

    // The copy between two versions of a record: the bytes after dwSize that
    // both sizes reach. False (nothing copied) when a size is below 4.
    static bool ParamConvert(const void* from, void* to);

    // The POS capability answer ("params") into the record.
    static void DeserializePosCaps(const NetSDK::Json::Value& params, tagNET_OUT_POS_GETCAPS& out);

    using Reader = int (CDevCaps::*)(afk_device_s*, void*, void*, int);
    struct Row {
        int type;
        Reader reader;
    };

    struct RemoteCaps;  // one row of the remote-object readers
    struct TypedCaps;   // one row of the typed request readers

private:
    int RemoteObjectCaps(afk_device_s* device, const RemoteCaps& row, void* in, void* out, int waitMs);
    int TypedRequestCaps(afk_device_s* device, const TypedCaps& row, void* in, void* out, int waitMs);
    // One JSON-RPC exchange: 0 with the reply's "params" (and "result"), or
    // a negative code.
    int Call(afk_device_s* device, const char* method, uint32_t object, const NetSDK::Json::Value& params,
             NetSDK::Json::Value& reply, int waitMs);
    uint32_t Instance(afk_device_s* device, const char* factory, const NetSDK::Json::Value& params, int waitMs);
    const DevCapsCodec* CodecOf(int type) const;

    INewConfigHost* m_host;
    CDevNewConfig& m_newConfig;
    DevCapsBinary m_binary;
    std::map<int, DevCapsCodec> m_codecs;
};
