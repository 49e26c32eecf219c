// The login component: one network SDK login per device, shared by all users
// of the device, counted, and logged out once it has stayed idle.
//
// A user asks for a login with a LoginInfo and gets a LoginHandle by value;
// equal device ids share one login. The last user's release makes the login
// idle; the "Login Manager" thread logs out logins idle for longer than the
// idle timeout (60,000 ms). Listeners hear of every real login (and may
// refuse it), every disconnect and every coming idle logout.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <memory>

#include "components/login/LoginSdk.h"

// How the caller makes the login; both make the same blocking SDK call.
enum LoginType : int32_t {
    LOGIN_TYPE_BLOCK = 0,  // on the caller's own thread
    LOGIN_TYPE_ASYNC = 1,  // on a worker thread of the caller
};

// A login request. The caller owns the strings for the time of the call.
struct LoginInfo {
    const char* deviceId;  // the device's key; equal ids share one login
    const char* ip;        // dotted IPv4 text ("127.0.0.1" for a local P2P port)
    int32_t port;          // service port (16 bits are used)
    const char* user;
    const char* password;
    LoginType loginType;
};

// Error codes of a LoginHandle besides the SDK's own (0x800000nn).
enum LoginErrorCode : int32_t {
    LOGIN_ERROR_NOT_RESOLVED = -1,  // name solution did not resolve the device
    LOGIN_ERROR_NO_LOGIN = 254,     // getLoginHandle by id: the device has no login
};

constexpr int kLoginSerialNumberSize = 48;

// The result of a login request, also shown to listeners.
struct LoginHandle {
    int64_t handle;        // network SDK login handle; 0: not logged in
    int32_t errorCode;     // SDK last error after a login, or a LoginErrorCode,
                           // or the code a refusing listener wrote
    const char* deviceId;  // the request's device id
    char serialNumber[kLoginSerialNumberSize];  // the device's serial number text
    int32_t alarmInNumber;
    int32_t alarmOutNumber;
    int32_t diskNumber;
    int32_t dvrType;
    int32_t channelNumber;
};

// Implemented by the application. Called on the thread of the event: the
// caller's (login, refusal), "Login Manager" (before an idle logout), the
// SDK's thread that noticed the disconnect. Never under the manager's lock.
class ILoginListener {
public:
    virtual ~ILoginListener() = default;
    virtual void onDisConnect(const char* ip, int port, const char* deviceId) = 0;
    // false refuses the login (the listener may write its code into
    // handle->errorCode); the SDK login is then logged out again.
    virtual bool onDeviceRealLogin(const LoginInfo* info, const LoginHandle* handle, const char* deviceId) = 0;
    virtual void onBeforeLogout(const char* deviceId) = 0;
};

// The disconnect callback given to CLIENT_Init; user is the manager.
void DisConnectFunc(LLONG loginHandle, char* ip, int32_t port, LLONG user);

namespace Talvo::Mobile::Login {
class CLoginManagerImpl;
}

class CLoginManager {
public:
    // The process-wide instance, made on first use (it initialises the SDK in
    // its mobile mode); it lives until the process ends.
    static CLoginManager* instance();

    // A separate manager (tests): its own thread, clock and SDK table. It
    // calls the table's init with itself as the disconnect target.
    explicit CLoginManager(const Talvo::Mobile::Login::LoginOptions& options);
    // Stops the thread and logs out every device.
    ~CLoginManager();
    CLoginManager(const CLoginManager&) = delete;
    CLoginManager& operator=(const CLoginManager&) = delete;

    // Takes a reference on the device's login, logging in when it has none.
    LoginHandle getLoginHandle(const LoginInfo* info);
    // Takes one more reference on an existing login; errorCode 254 and no
    // reference when the device has none.
    LoginHandle getLoginHandle(const char* deviceId);
    // Adds a listener (null or already attached: ignored). Never removed.
    void attachListener(ILoginListener* listener);
    // Gives one reference back (unknown ids are ignored).
    void release(const char* deviceId);
    // The device's reference count, 0 without a login.
    int getRefCount(const char* deviceId);
    // Logs the device out at once whatever its count; listeners are not told.
    void logout(const char* deviceId);
    // Called after a device's SDK login has been logged out, whatever the
    // reason (idle, logout, disconnect, the manager's end), with the device
    // id and the login handle that ended; on the thread that logged it out,
    // never under the manager's lock. Observers are never removed.
    using LogoutObserver = std::function<void(const std::string& deviceId, int64_t loginHandle)>;
    void addLogoutObserver(LogoutObserver observer);

    Talvo::Mobile::Login::CLoginManagerImpl* impl() { return m_impl.get(); }

private:
    std::unique_ptr<Talvo::Mobile::Login::CLoginManagerImpl> m_impl;
};
