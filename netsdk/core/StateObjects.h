// The device states the core asks of the device's network and stream
// objects: the network interfaces ("netApp") and the stream URLs of one
// channel ("StreamApp", destroyed whenever it was made). Each needs the
// device to list its method (else NET_UNSUPPORTED); 0 or a negative SDK code.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include "netsdk/transport/dvrdevice/DvrInterface.h"

namespace qxcore {

// An array of 64 full-size tagQXDEV_NETINTERFACE_INFO; `returned`: the
// interfaces listed.
int NetInterfacesState(afk_device_s* device, void* buffer, int length, int* returned, int waitMs);
// The caller's tagNET_DEV_RTSPURL_LIST (its dwSize within `length`).
int StreamUrlsState(afk_device_s* device, void* buffer, int length, int waitMs);
// The "SCADA" readers into the caller's record of `what` (the StateService
// value of the point list, values, capabilities, points by id or devices).
// The encoder's whole state value.
int EncodeWholeState(afk_device_s* device, uint32_t* state, int waitMs);
int ScadaState(afk_device_s* device, int what, void* buffer, int length, int waitMs);

}  // namespace qxcore
