// The builder behind the text-protocol request channel: one numbered request
// type selects one text-protocol request (0xF4), one binary configuration
// request carrying text (0xA3 or 0xC1, byte 16 = 0xF7) or a small binary
// packet. Caller texts are checked: a CR or LF, or a text longer than its
// field, refuses the request (0) and nothing is sent.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <cstdint>

#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CDvrDevice;

// param: the request record, a text or a number carried in the pointer, as
// DvrInterface.h lists by type. Integer records are int32_t arrays (P1, P2,
// ...). mode: the request word (DecodePlaybackStart: 1 by file, 2 by time).
int sendRequestPacket_dvr2(CDvrDevice* device, TextRequest type, int transactionId, int mode, void* param);
int sendRequestPacket_comm(CDvrDevice* device, TextRequest type, int transactionId, int mode, void* param);
