// The login component: one network SDK login per device, shared by all users
// of the device, counted, and logged out once it has stayed idle.
//
// A user asks for a login with a LoginInfo and gets a LoginHandle by value
// (records kept with name solution's view of the logins, DeviceLogins.h);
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
#include "p2p/namesolution/DeviceLogins.h"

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

// The process-wide instance is the logins name solution resolves devices to.
class CLoginManager : public IDeviceLogins {
public:
    // The process-wide instance, made on first use (it initialises the SDK in
    // its mobile mode); it lives until the process ends.
    static CLoginManager* instance();

    // A separate manager (tests): its own thread, clock and SDK table. It
    // calls the table's init with itself as the disconnect target.
    explicit CLoginManager(const Talvo::Mobile::Login::LoginOptions& options);
    // Stops the thread and logs out every device.
    ~CLoginManager() override;
    CLoginManager(const CLoginManager&) = delete;
    CLoginManager& operator=(const CLoginManager&) = delete;

    // Takes a reference on the device's login, logging in when it has none.
    LoginHandle getLoginHandle(const LoginInfo* info) override;
    // Takes one more reference on an existing login; errorCode 254 and no
    // reference when the device has none.
    LoginHandle getLoginHandle(const char* deviceId) override;
    // Adds a listener (null or already attached: ignored). Never removed.
    void attachListener(ILoginListener* listener);
    // Gives one reference back (unknown ids are ignored).
    void release(const char* deviceId) override;
    // The same when the device's login is still the one with loginHandle;
    // nothing for a login that has ended.
    void release(const char* deviceId, int64_t loginHandle) override;
    // Removes the device's login from the table when it is still the one
    // with loginHandle. It is logged out when the SDK's notice of its lost
    // connection comes, which reaches the listeners only when the device
    // has not been logged in again meanwhile (or after the idle timeout
    // without a notice). True when it was dropped.
    bool drop(const char* deviceId, int64_t loginHandle) override;
    // The device's reference count, 0 without a login.
    int getRefCount(const char* deviceId) override;
    // Logs the device out at once whatever its count; listeners are not told.
    void logout(const char* deviceId);
    // Called after a device's SDK login has been logged out, whatever the
    // reason (idle, logout, disconnect, the manager's end), with the device
    // id and the login handle that ended; on the thread that logged it out,
    // never under the manager's lock. Observers are never removed.
    void addLogoutObserver(LogoutObserver observer) override;

    Talvo::Mobile::Login::CLoginManagerImpl* impl() { return m_impl.get(); }

private:
    std::unique_ptr<Talvo::Mobile::Login::CLoginManagerImpl> m_impl;
};
