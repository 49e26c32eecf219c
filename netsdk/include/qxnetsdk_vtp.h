// Door stations and video-talk phones: the records of the door opening
// (CLIENT_ControlDevice 254), the hang-up (423), the divert answer (427), the
// call-state query (CLIENT_QueryDevState 5487) and the call-state subscription
// (CLIENT_AttachVTPCallState / CLIENT_DetachVTPCallState).
//
// Every record starts with dwSize, the size of the record as the caller
// compiled it; the SDK copies only the members that both its own and the
// caller's size cover. Texts are terminated; a pointer text belongs to the
// caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_api.h"

#define NET_ERROR_TARGET_UNSUPPORTED 0x800001aau

// Their control types of CLIENT_ControlDevice: NET_CTRL_ACCESS_OPEN,
// NET_CTRL_ACCESS_CLOSE, NET_CTRL_VTP_HANGUP and NET_CTRL_VTP_DIVERT_ACK
// (qxnetsdk_api.h).

// Sub-class of a video-talk-phone object: 0 "SIP", 1 "GSM", 2 "Talvo2".
typedef int32_t EM_NET_VTP_SUBCLASS_ID;

// The state of a call; the position of the device's text in
// {"", "Idle", "Calling", "Called", "Ringing", "Connecting", "Connecting2", "Disconnect"}.
enum tagEM_NET_VTP_CALL_STATE_TYPE : int32_t {
    EM_NET_VTP_CALL_STATE_TYPE_UNKNOWN = 0,
    EM_NET_VTP_CALL_STATE_TYPE_IDLE = 1,
    EM_NET_VTP_CALL_STATE_TYPE_CALLING = 2,
    EM_NET_VTP_CALL_STATE_TYPE_CALLED = 3,
    EM_NET_VTP_CALL_STATE_TYPE_RINGING = 4,
    EM_NET_VTP_CALL_STATE_TYPE_CONNECTING = 5,
    EM_NET_VTP_CALL_STATE_TYPE_CONNECTING2 = 6,
    EM_NET_VTP_CALL_STATE_TYPE_DISCONNECT = 7,
};

// Door opening (control type 254).
struct tagNET_CTRL_ACCESS_OPEN {
    uint32_t dwSize;
    int32_t nChannelID;  // the door
    union {              // a cascaded sub-device, or null for the device itself
        const char* pszTargetID;
        const char* szTargetID;
    };
};
static_assert(sizeof(tagNET_CTRL_ACCESS_OPEN) == 16, "tagNET_CTRL_ACCESS_OPEN layout");
static_assert(offsetof(tagNET_CTRL_ACCESS_OPEN, szTargetID) == 8, "tagNET_CTRL_ACCESS_OPEN layout");

// Door closing (control type 260).
struct tagNET_CTRL_ACCESS_CLOSE {
    uint32_t dwSize;
    int32_t nChannelID;  // the door
};
static_assert(sizeof(tagNET_CTRL_ACCESS_CLOSE) == 8, "tagNET_CTRL_ACCESS_CLOSE layout");
static_assert(offsetof(tagNET_CTRL_ACCESS_CLOSE, nChannelID) == 4, "tagNET_CTRL_ACCESS_CLOSE layout");

// Call-state query (state type 5487): input, and emCallState as output.
struct tagNET_GET_VTP_CALLSTATE {
    uint32_t dwSize;
    EM_NET_VTP_SUBCLASS_ID emSubClassID;
    char szCallID[128];
    union {
        const char* pszTargetID;
        const char* szTargetID;
    };
    tagEM_NET_VTP_CALL_STATE_TYPE emCallState;
};
static_assert(sizeof(tagNET_GET_VTP_CALLSTATE) == 152, "tagNET_GET_VTP_CALLSTATE layout");
static_assert(offsetof(tagNET_GET_VTP_CALLSTATE, szTargetID) == 136, "tagNET_GET_VTP_CALLSTATE layout");
static_assert(offsetof(tagNET_GET_VTP_CALLSTATE, emCallState) == 144, "tagNET_GET_VTP_CALLSTATE layout");

// Hang-up (control type 423). The target comes before the sub-class here.
struct tagNET_CTRL_VTP_DISCONNECT {
    uint32_t dwSize;
    union {
        const char* pszTargetID;
        const char* szTargetID;
    };
    EM_NET_VTP_SUBCLASS_ID emSubClassID;
    char szCallID[128];
};
static_assert(sizeof(tagNET_CTRL_VTP_DISCONNECT) == 152, "tagNET_CTRL_VTP_DISCONNECT layout");
static_assert(offsetof(tagNET_CTRL_VTP_DISCONNECT, emSubClassID) == 16, "tagNET_CTRL_VTP_DISCONNECT layout");
static_assert(offsetof(tagNET_CTRL_VTP_DISCONNECT, szCallID) == 20, "tagNET_CTRL_VTP_DISCONNECT layout");

// Answer to a divert request (control type 427): emAck 1 busy, any other OK.
struct tagNET_CTRL_VTP_DIVERTACK {
    uint32_t dwSize;
    EM_NET_VTP_SUBCLASS_ID emSubClassID;
    const char* pszCallID;
    int32_t emAck;
};
static_assert(sizeof(tagNET_CTRL_VTP_DIVERTACK) == 24, "tagNET_CTRL_VTP_DIVERTACK layout");
static_assert(offsetof(tagNET_CTRL_VTP_DIVERTACK, emAck) == 16, "tagNET_CTRL_VTP_DIVERTACK layout");

// One call-state notification.
struct tagNET_VTP_CALL_STATE_INFO {
    uint32_t dwSize;
    char szNumber[128];
    char szCallID[128];
    tagEM_NET_VTP_CALL_STATE_TYPE emCallState;
};
static_assert(sizeof(tagNET_VTP_CALL_STATE_INFO) == 264, "tagNET_VTP_CALL_STATE_INFO layout");

// Call-state subscription.
struct tagNET_IN_VTP_CALL_STATE_ATTACH {
    uint32_t dwSize;
    EM_NET_VTP_SUBCLASS_ID emSubClassID;
    fVTPCallStateCallBack cbCallState;  // required
    LLONG dwUser;                       // handed back to every callback
    union {
        const char* pszTargetID;
        const char* szTargetID;
    };
};
static_assert(sizeof(tagNET_IN_VTP_CALL_STATE_ATTACH) == 32, "tagNET_IN_VTP_CALL_STATE_ATTACH layout");
static_assert(offsetof(tagNET_IN_VTP_CALL_STATE_ATTACH, dwUser) == 16, "tagNET_IN_VTP_CALL_STATE_ATTACH layout");

struct tagNET_OUT_VTP_CALL_STATE_ATTACH {
    uint32_t dwSize;
};
static_assert(sizeof(tagNET_OUT_VTP_CALL_STATE_ATTACH) == 4, "tagNET_OUT_VTP_CALL_STATE_ATTACH layout");
