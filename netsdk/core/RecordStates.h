// The recorder's states that the device-state query asks of the core: the
// recording state of every channel (one byte each, or a versioned record per
// channel), the whole recording state and the cluster role. Each needs the
// device to list its method (else NET_UNSUPPORTED, and the query takes its
// older way where it has one); 0 or a negative SDK code.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include "netsdk/transport/dvrdevice/DvrInterface.h"

namespace qxcore {

// `returned`: the bytes written.
int RecordStateAll(afk_device_s* device, char* buffer, int length, int* returned, int waitMs);
// An array of tagNET_RECORD_STATE_DETAIL at the stride of the first one's
// dwSize; `returned`: the entries written.
int RecordStateDetails(afk_device_s* device, void* buffer, int length, int* returned, int waitMs);
// The whole recording state's value into `state`.
int RecordWholeState(afk_device_s* device, uint32_t* state, int waitMs);
// tagNET_CLUSTER_STATE_INFO.
int ClusterState(afk_device_s* device, void* buffer, int length, int waitMs);

}  // namespace qxcore
