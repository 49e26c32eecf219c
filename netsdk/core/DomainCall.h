// The two ways the modules run a domain request on a remote object.
//
// Sequence A (through the matrix module's blocking exchange): the device must
// list the work request's method (else NET_UNSUPPORTED); the instance request
// makes the object (no id: NET_ERROR_GET_INSTANCE); the work request goes with
// the object id; the object is destroyed whatever the work's result.
//
// Sequence B (a scoped object): with a target the device must take the method
// for that target (else NET_ERROR_TARGET_UNSUPPORTED); the device must list
// the method (else NET_UNSUPPORTED); a CRpcObject makes the object (no id:
// NET_ERROR_GET_INSTANCE); the work request goes through JsonRpcCall with the
// object id and the target; leaving, the object's destroy is sent without
// waiting.
//
// `fill` gives the work request its public header (and input); it runs once
// the object exists. `check` false leaves out the two method checks of B (the
// caller made them). Both return 0 or a negative SDK code.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <functional>

#include "netsdk/core/JsonRpcCall.h"

namespace qxcore {

using FillRequest = std::function<void(const tagReqPublicParam&)>;

int CallSequenceA(afk_device_s* device, IREQ& instance, IREQ& destroy, IREQ& work, const FillRequest& fill,
                  int waitMs);

int CallSequenceB(afk_device_s* device, IREQ& instance, IREQ& destroy, IREQ& work, const FillRequest& fill,
                  int waitMs, const char* target, bool check = true);

}  // namespace qxcore
