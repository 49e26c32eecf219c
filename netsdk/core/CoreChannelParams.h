// The channel kinds and records the SDK core hands to the device engine
// besides live media: the control channel (kind 7, PTZ packets), the talk
// channel (kind 11) and the text request channel (kind 19) use the engine's
// own records; the core's device description (information type 28) is the
// core's.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/dvrdevice/DvrRecords.h"

class COSEvent;

namespace qxcore {

// Channel kinds of afk_device_s::open_channel used by the core.
enum ChannelKind : int {
    kChannelMedia = 1,
    kChannelPreview = 5,
    kChannelControl = 7,
    kChannelTalk = 11,
    kChannelRequest = 19,
};

// The engine's open records of the control (7), talk (11) and text request
// (19) channels, and the reply record a request channel hands over.
using ::afk_control_channel_param_s;
using ::afk_reply_info_s;
using ::afk_request_channel_param;
using ::afk_talk_channel_param_s;

// Audio handed to a talk channel (channel set_info type 0).
struct afk_talk_send_s {
    const unsigned char* data;
    int32_t length;
};

// The core's device description (device information type 28).
struct afk_login_device_type {
    uint32_t connectionKind;  // 0 TCP, 1 UDP, 2 multicast, 3 registered by the device
    char text[128];           // carried by connect parameters beside the address
    unsigned char rest[18504 - 132];
};
static_assert(sizeof(afk_login_device_type) == 18504, "afk_login_device_type layout");

}  // namespace qxcore
