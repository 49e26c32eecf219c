// The four video-intercom calls on a logged-in door station: is this call
// still ringing, subscribe to and unsubscribe from the station's call
// states, hang a call up. Stateless; each call blocks for up to its wait.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <string>

#include "netsdk/include/qxnetsdk_api.h"

namespace talvo::app {

class DoorVTOHelper {
public:
    static constexpr int kQueryWaitMs = 5000;
    static constexpr int kAttachWaitMs = 5000;
    static constexpr int kHangUpWaitMs = 1000;
    static constexpr int kOpenDoorWaitMs = 5000;
    static constexpr int32_t kSubClassGSM = 1;

    // True only when the query succeeds and the call is "Calling".
    static bool isDeviceCalling(int64_t loginHandle, const std::string& callId);
    // The call's state (EM_NET_VTP_CALL_STATE_TYPE_...), -1 when the query
    // failed.
    static int callState(int64_t loginHandle, const std::string& callId);
    // The attach handle, 0 on failure (the SDK's last error tells why).
    static int64_t attachCallState(int64_t loginHandle, fVTPCallStateCallBack callback, int64_t user);
    static bool detachCallState(int64_t attachHandle);
    // Hangs the call up (control 423); the result is not looked at.
    static void disconnectCall(int64_t loginHandle, const std::string& callId);
};

}  // namespace talvo::app
