// What the configuration-by-name module (CDevNewConfig) asks of the SDK
// manager that owns it: the device list check, request numbers, the general
// wait, the transport choice, the device's method list and ability record,
// and the neighbouring converters it hands work to. The core implements it;
// tests give a host of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

// The request of the fixed-name converter between the older text
// configuration protocol and the JSON-RPC configuration tables.
struct NewConfigFixRequest {
    int dataType = 1;              // 0 binary structures, 1 older text
    const char* name = nullptr;    // the JSON-RPC configuration name
    int channel = -1;              // echoed as "channel"
    const char* packet = nullptr;  // source of Serialize
    int packetLength = 0;
    char* parse = nullptr;  // target of Deserialize
    int parseLength = 0;
    int videoStandard = 0;            // 0 PAL, 1 NTSC (encode tables)
    int merge = 0;                    // 1: extend `previousAnswer` with this structure's members
    const char* previousAnswer = nullptr;
};

// The fixed-name converter. Until one is connected, the module's default
// answers as a device without the conversion would.
class INewConfigFixConverter {
public:
    virtual ~INewConfigFixConverter() = default;
    // The older text in `request.packet` as a JSON-RPC reply text ("params"
    // ."table", "result", "channel", "id"); false when the converter cannot.
    virtual bool Serialize(const NewConfigFixRequest& request, std::string& reply) = 0;
    // Overlays the table text onto the older text in `request.parse`: 1, 0
    // (not JSON or unknown name) or -1 (refused).
    virtual int Deserialize(const NewConfigFixRequest& request, const char* table) = 0;
};

// The transport generations a configuration or method is carried by.
enum class ConfigProtocol : int {
    Binary = 0,  // B2: fixed binary structures
    Text = 1,    // F5: the older text configuration protocol
    Json = 2,    // F6: JSON-RPC
};

// Purposes of a transport question.
enum class ProtocolPurpose : int {
    ConfigByName = 0,
    Never = 1,
    Log = 2,
    Method = 31,
};

class INewConfigHost {
public:
    virtual ~INewConfigHost() = default;
    // Whether the device is in the manager's list (no use reference taken).
    virtual bool IsDeviceValid(afk_device_s* device) = 0;
    // The next request number shared by every request of the SDK.
    virtual uint32_t PacketSequence() = 0;
    // The general wait of the network parameters, in milliseconds.
    virtual int GeneralWaitMs() = 0;
    // The transport generation for a call (ConfigProtocol), -1 without a device.
    virtual int QuerySupportProtocol(afk_device_s* device, ProtocolPurpose purpose, int waitMs, const char* method,
                                     const char* configName) = 0;
    // Whether the device lists the method.
    virtual bool IsMethodSupported(afk_device_s* device, const char* method, int waitMs) = 0;
    // One 32-bit word of the device's ability record; `refresh` asks the
    // device again first. 0 when the device has none.
    virtual uint32_t AbilityWord(afk_device_s* device, int word, bool refresh, int waitMs) = 0;
    virtual int DeviceType(afk_device_s* device) = 0;
    virtual int ChannelCount(afk_device_s* device) = 0;
    // The binary-protocol bridge of configurations by name: the reply text
    // into `out` (read), the table text written (write); 0 or more on
    // success, a negative SDK code on failure.
    virtual int GetDevConfigFromBinary(afk_device_s* device, const char* name, int channel, char* out,
                                       uint32_t size, int waitMs) = 0;
    virtual int SetDevConfigFromBinary(afk_device_s* device, const char* name, int channel, const char* table,
                                       uint32_t length, int waitMs) = 0;
    // The snapshot-upload interval of the numbered configuration (first
    // member of its record): 0 or a negative SDK code.
    virtual int GetSnapUploadInterval(afk_device_s* device, int channel, int32_t* interval, int waitMs) = 0;
    virtual int SetSnapUploadInterval(afk_device_s* device, int32_t interval, int waitMs) = 0;
    // A fixed-name converter for one conversion; null when none is connected.
    virtual std::unique_ptr<INewConfigFixConverter> MakeFixConverter() = 0;
};
