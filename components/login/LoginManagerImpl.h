// Inside the login component: the owned request copy, one device login
// (ILoginHandler and its SDK implementation) and the manager with its
// "Login Manager" thread.
//
// Locks, in this order: the manager mutex (table and listener list), a
// handler's login mutex (its login and logout), the handler's state mutex
// (state, count, idle time, record). Every change of a reference count is
// made under the manager mutex, so the idle thread's check-and-remove cannot
// race a user taking the login back. No SDK call and no listener call runs
// under the manager mutex.
#pragma once
#ifndef TALVO_INSIDE_components_login
#error "components_login keeps this header to itself: include components/login/LoginManager.h"
#endif

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/Infra3/Mutex.h"
#include "base/Infra3/Thread.h"
#include "base/Memory/SharedPtr.h"
#include "components/login/LoginManager.h"

namespace Talvo::Mobile::Login {

enum LoginHandlerState : int {
    LOGIN_STATE_CREATED = 0,       // no login made yet
    LOGIN_STATE_IN_USE = 1,        // logged in, at least one reference
    LOGIN_STATE_FAILED = 2,        // login failed or refused
    LOGIN_STATE_IDLE = 3,          // logged in, no reference left
    LOGIN_STATE_LOGGED_OUT = 4,
    LOGIN_STATE_DISCONNECTED = 5,  // the SDK reported the connection lost
};

// The SDK login type of a device behind a local P2P port and of any other.
constexpr int32_t kSdkLoginTypeLoopback = EM_LOGIN_SPEC_CAP_P2P;
constexpr int32_t kSdkLoginTypeDirect = EM_LOGIN_SPEC_CAP_MOBILE;
constexpr const char* kLoopbackAddress = "127.0.0.1";

// An owned copy of a LoginInfo with a view onto it.
class CLoginInfo {
public:
    explicit CLoginInfo(const LoginInfo* info);
    CLoginInfo(const CLoginInfo& other);
    CLoginInfo& operator=(const CLoginInfo&) = delete;

    const LoginInfo* getLoginInfo() const { return &m_view; }
    void setLoginType(LoginType type) { m_view.loginType = type; }
    const std::string& ip() const { return m_ip; }
    const std::string& user() const { return m_user; }
    const std::string& password() const { return m_password; }
    const std::string& deviceId() const { return m_deviceId; }
    int port() const { return m_view.port; }

private:
    void point();

    std::string m_ip;
    std::string m_user;
    std::string m_password;
    std::string m_deviceId;
    LoginInfo m_view;
};

using Listeners = std::list<ILoginListener*>;

// One device login.
class ILoginHandler {
public:
    ILoginHandler(const CLoginInfo& info, const LoginOptions& options);
    virtual ~ILoginHandler() = default;
    ILoginHandler(const ILoginHandler&) = delete;
    ILoginHandler& operator=(const ILoginHandler&) = delete;

    virtual void login(LoginType type, const char* deviceId, Listeners& listeners) = 0;
    virtual void logout() = 0;
    virtual bool onDisconnect(long loginHandle, const char* ip, int port) = 0;
    virtual void notifyLogin(const char* deviceId, Listeners& listeners) = 0;
    virtual void notifyDisconnect(Listeners& listeners) = 0;
    virtual void notifyBeforeLogout(Listeners& listeners) = 0;

    // One more user; an idle login is in use again. Does not wait for a
    // login in progress (see waitLogin).
    void addRef();
    // One user less; the last one makes a live login idle (time stamped).
    void delRef();
    int getRefCount() const;
    int getState() const;
    void setState(int state);
    uint64_t getIdleTime() const;
    LoginHandle getLoginHandle() const;
    std::string getDeviceId() const { return m_info.deviceId(); }
    // Waits until the first login attempt has ended.
    void waitLogin();
    // True when the login is idle, unused and has been so for longer than
    // timeoutMs at now (unsigned difference, strictly greater).
    bool idleExpired(uint64_t now, uint64_t timeoutMs) const;

    // A new handler for the login type, null for an unknown type.
    static ILoginHandler* createHandler(const CLoginInfo& info, LoginType type, const LoginOptions& options);

protected:
    // Marks the first login attempt as ended (login or logout) and wakes
    // waitLogin.
    void markAttempted();

    LoginOptions m_options;
    Infra::CMutex m_loginMutex;
    mutable std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    int m_state = LOGIN_STATE_CREATED;
    bool m_attempted = false;
    int m_refCount = 1;
    uint64_t m_idleTime = 0;
    CLoginInfo m_info;
    LoginHandle m_record{};
};

class CSDKLoginHandler : public ILoginHandler {
public:
    CSDKLoginHandler(const CLoginInfo& info, const LoginOptions& options);

    void login(LoginType type, const char* deviceId, Listeners& listeners) override;
    void logout() override;
    bool onDisconnect(long loginHandle, const char* ip, int port) override;
    void notifyLogin(const char* deviceId, Listeners& listeners) override;
    void notifyDisconnect(Listeners& listeners) override;
    void notifyBeforeLogout(Listeners& listeners) override;

private:
    NET_DEVICEINFO_Ex m_deviceInfo{};
};

using HandlerPtr = Memory::TSharedPtr<ILoginHandler>;

class CLoginManagerImpl : public Infra::CThread {
public:
    explicit CLoginManagerImpl(const LoginOptions& options);
    ~CLoginManagerImpl() override;

    void threadProc() override;

    LoginHandle getLoginHandle(const LoginInfo* info);
    LoginHandle getLoginHandle(const char* deviceId);
    void attachListener(ILoginListener* listener);
    void release(const char* deviceId);
    void release(const char* deviceId, int64_t loginHandle);
    bool drop(const char* deviceId, int64_t loginHandle);
    int getRefCount(const char* deviceId);
    void logout(const char* deviceId);
    // The SDK's disconnect notice.
    void onDisconnec(long loginHandle, const char* ip, int port);
    void logoutAllDevice();
    void addLogoutObserver(CLoginManager::LogoutObserver observer);

    const LoginOptions& options() const { return m_options; }

private:
    HandlerPtr find(const char* deviceId);
    // Removes deviceId from the table when it still maps to handler.
    void removeIfSame(const std::string& deviceId, const HandlerPtr& handler);
    // Logs out the handlers whose disconnect was reported.
    void logoutDisconnected();
    // The SDK's notice for dropped logins; true when one matched.
    bool droppedDisconnected(long loginHandle, const char* ip, int port, Listeners& listeners);
    // Logs the handler out and tells the logout observers when a login ended.
    void logoutAndTell(const HandlerPtr& handler);

    LoginOptions m_options;
    Infra::CMutex m_mutex;
    std::map<std::string, HandlerPtr> m_handlers;
    Listeners m_listeners;
    // Disconnected handlers, logged out by the manager's thread (not on the
    // SDK's thread that reported the loss).
    std::vector<HandlerPtr> m_disconnected;
    // Dropped logins (drop) and when: out of the table, still logged in,
    // until the SDK's notice of their lost connection comes (or the idle
    // timeout passes without it).
    struct Dropped {
        HandlerPtr handler;
        uint64_t at;
    };
    std::vector<Dropped> m_dropped;
    std::vector<CLoginManager::LogoutObserver> m_logoutObservers;
};

}  // namespace Talvo::Mobile::Login
