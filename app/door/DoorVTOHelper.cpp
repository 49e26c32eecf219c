/*
 * Turns call queries, subscriptions and hang-ups into SDK requests. Each request structure starts
 * zeroed, then gets its size and the GSM subclass before it goes out. Nothing is kept here: the
 * caller holds the login handle, and the handle from attachCallState has to be given back to
 * detachCallState.
 */
#include "app/door/DoorVTOHelper.h"

#include <algorithm>
#include <cstring>

#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/include/qxnetsdk_vtp.h"

namespace talvo::app {

namespace {

// The call id into a 128-byte field: at most 127 bytes and the terminator.
template <std::size_t N>
void putCallId(char (&field)[N], const std::string& text)
{
    // A longer id is cut without notice, and an empty one gives n = 0 and an empty field. memcpy
    // adds no terminator, so it is written by hand at n.
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

}  // namespace

bool DoorVTOHelper::isDeviceCalling(int64_t loginHandle, const std::string& callId)
{
    return callState(loginHandle, callId) == EM_NET_VTP_CALL_STATE_TYPE_CALLING;
}

int DoorVTOHelper::callState(int64_t loginHandle, const std::string& callId)
{
    tagNET_GET_VTP_CALLSTATE query{};
    query.dwSize = sizeof query;
    query.emSubClassID = kSubClassGSM;
    putCallId(query.szCallID, callId);
    int32_t returned = -1;
    // The same structure carries the question and receives the answer, which is why emCallState
    // can be read from query afterwards.
    if (!CLIENT_QueryDevState(loginHandle, QX_DEVSTATE_VTP_CALLSTATE, reinterpret_cast<char*>(&query),
                              static_cast<int32_t>(sizeof query), &returned, kQueryWaitMs))
        return -1;
    return static_cast<int>(query.emCallState);
}

int64_t DoorVTOHelper::attachCallState(int64_t loginHandle, fVTPCallStateCallBack callback, int64_t user)
{
    tagNET_IN_VTP_CALL_STATE_ATTACH in{};
    in.dwSize = sizeof in;
    in.emSubClassID = kSubClassGSM;
    in.cbCallState = callback;
    // The SDK hands this number back with each notification, so the callback can find its receiver
    // by it.
    in.dwUser = user;
    tagNET_OUT_VTP_CALL_STATE_ATTACH out{};
    out.dwSize = sizeof out;
    return CLIENT_AttachVTPCallState(loginHandle, &in, &out, kAttachWaitMs);
}

bool DoorVTOHelper::detachCallState(int64_t attachHandle)
{
    return CLIENT_DetachVTPCallState(attachHandle) != 0;
}

void DoorVTOHelper::disconnectCall(int64_t loginHandle, const std::string& callId)
{
    tagNET_CTRL_VTP_DISCONNECT hangUp{};
    hangUp.dwSize = sizeof hangUp;
    hangUp.emSubClassID = kSubClassGSM;
    putCallId(hangUp.szCallID, callId);
    CLIENT_ControlDevice(loginHandle, NET_CTRL_VTP_HANGUP, &hangUp, kHangUpWaitMs);
}

}  // namespace talvo::app
