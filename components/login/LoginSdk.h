// What the login component takes from the network SDK, as a table of the
// CLIENT_ functions it calls, and the manager's tunables. The process-wide
// manager uses the real functions and the base library's clock; tests give a
// manager of their own another table or clock.
#pragma once

#include <cstdint>

#include "netsdk/include/qxnetsdk_api.h"

namespace Talvo::Mobile::Login {

struct LoginSdk {
    BOOL (*init)(fDisConnect cbDisConnect, LLONG dwUser);
    BOOL (*setOptimizeMode)(int32_t emType, void* pParam);
    LLONG (*loginEx2)(const char* ip, int32_t port, const char* user, const char* password, int32_t loginType,
                      void* capParam, NET_DEVICEINFO_Ex* deviceInfo, int32_t* error);
    BOOL (*logout)(LLONG loginHandle);
    uint32_t (*getLastError)();

    // The SDK's own CLIENT_ functions.
    static LoginSdk real();
};

struct LoginOptions {
    LoginSdk sdk = LoginSdk::real();
    // Millisecond clock of idle times (the base library's monotonic clock).
    uint64_t (*clock)() = nullptr;
    // A login idle for longer than this is logged out.
    int32_t idleTimeoutMs = 60000;
    // Period of the "Login Manager" thread.
    int32_t periodMs = 100;
};

}  // namespace Talvo::Mobile::Login
