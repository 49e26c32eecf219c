// The ways a login to a device fails that a person meets, the text key each
// must show, and the devices that make them on 127.0.0.1: the demo device
// with a wrong password, a port nothing listens at (bound, then closed) and
// a socket that takes the connection and never answers (the login times
// out). The login wait is cut short while a case runs.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <string>

#include "netsdk/include/qxnetsdk_api.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {

enum class LoginFailure { WrongPassword, ClosedPort, SilentDevice };

struct LoginFailureCase {
    LoginFailure failure;
    const char* name;
    const char* key;  // the text key of the cause
};

inline constexpr LoginFailureCase kLoginFailureCases[] = {
    {LoginFailure::WrongPassword, "wrong password", "common_msg_pwd_modify_login_error"},
    {LoginFailure::ClosedPort, "closed port", "login_connect_refused"},
    {LoginFailure::SilentDevice, "silent device", "login_timeout"},
};

// The address of one case's device: the demo device's port (the wrong
// password is the caller's), a closed port, or a silent listener kept open
// while this lives.
class LoginFailureTarget {
public:
    LoginFailureTarget(LoginFailure failure, uint16_t demoPort)
    {
        switch (failure) {
        case LoginFailure::WrongPassword: port = demoPort; break;
        case LoginFailure::ClosedPort: port = talvo::test::freePort(); break;
        case LoginFailure::SilentDevice: m_listener = talvo::test::listenLoopback(port); break;
        }
    }
    ~LoginFailureTarget()
    {
        if (m_listener >= 0) ::close(m_listener);
    }
    LoginFailureTarget(const LoginFailureTarget&) = delete;
    LoginFailureTarget& operator=(const LoginFailureTarget&) = delete;

    // 0 when no port could be had.
    uint16_t port = 0;

private:
    int m_listener = -1;
};

// The SDK's login answer wait is `ms` while this lives, `restoreMs` after.
class ShortLoginWait {
public:
    ShortLoginWait(int ms, int restoreMs) : m_restore(restoreMs) { set(ms); }
    ~ShortLoginWait() { set(m_restore); }
    ShortLoginWait(const ShortLoginWait&) = delete;
    ShortLoginWait& operator=(const ShortLoginWait&) = delete;

private:
    static void set(int ms)
    {
        NET_PARAM p{};  // zero fields keep their values
        p.nLoginWaitMs = ms;
        CLIENT_SetNetworkParam(&p);
    }
    int m_restore;
};

}  // namespace talvo::app::test
