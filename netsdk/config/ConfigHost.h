// What the binary configuration module asks of the SDK manager that owns it:
// the device list check, the default request wait, the thread's last error,
// and the sibling modules' requests that some abilities stand on. The core
// implements it; tests give a host of their own.
#pragma once

#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

struct QX_STREAM_MEDIA_EN;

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
};
