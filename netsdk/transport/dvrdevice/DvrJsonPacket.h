// The configuration traffic that shares the device connection: JSON requests
// (0xF6, or 0xDA for channel kind 65) and new-style configuration texts
// (0xF5), both cut into fragments that fit a 32 KiB packet, and the binary
// configuration query (0xA3) and setup (0xC1) of one configuration block.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <cstddef>
#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CDvrDevice;

namespace DvrJsonPacket {
constexpr std::size_t kBufferSize = 32768;
constexpr std::size_t kFragmentPayload = 32736;  // 32732 with the extra field
// How long one fragment may wait for room in a full send queue before the
// message counts as not sent.
constexpr unsigned kQueueWaitMs = 3000;
}  // namespace DvrJsonPacket

// Sends a JSON text (json[jsonLength] must be NUL) and its binary attachment
// as one message of fragments. The fragments of one message go out together
// and in order, also when other threads send JSON to the same device; a
// fragment that finds the send queue full waits (10 ms steps, at most
// kQueueWaitMs) and is offered again. Result: 0 or more when every fragment
// was queued; -1 on failure (no buffer, empty message, no connection, a
// fragment refused); -3 when the queue stayed full.
int sendJsonPacket_dvr2(CDvrDevice* device, ChannelKind kind, uint32_t requestId, const char* json, int jsonLength,
                        const unsigned char* attachment, int attachmentLength, int extraId);
int sendJsonPacket_comm(CDvrDevice* device, ChannelKind kind, uint32_t requestId, const char* json, int jsonLength,
                        const unsigned char* attachment, int attachmentLength, int extraId);

// New-style configuration text: 1 when every fragment was queued, 0 when not
// or the text is empty, -1 when no buffer could be had.
int sendNewConfigPacket_dvr2(CDvrDevice* device, uint32_t channelId, const char* text);
int sendNewConfigPacket_comm(CDvrDevice* device, uint32_t channelId, const char* text);

// Binary configuration query and setup: 1 when queued, else 0.
int sendQueryConfig_dvr2(CDvrDevice* device, int type, int parameter);
int sendSetupConfig_dvr2(CDvrDevice* device, int type, int parameter, const unsigned char* block, int blockLength);
int sendQueryConfig_comm(CDvrDevice* device, int type, int parameter);
int sendSetupConfig_comm(CDvrDevice* device, int type, int parameter, const unsigned char* block, int blockLength);
