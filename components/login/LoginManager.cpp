#include "components/login/LoginManager.h"

#include <atomic>
#include <mutex>

#include "base/Infra3/Time.h"
#include "components/login/LoginLog.h"
#include "components/login/LoginManagerImpl.h"

namespace Talvo::Mobile::Login {

namespace {

const char* kThreadName = "Login Manager";
constexpr int kThreadPriority = 64;

LoginHandle failure(const char* deviceId, int32_t errorCode)
{
    LoginHandle r{};
    r.deviceId = deviceId;
    r.errorCode = errorCode;
    return r;
}

bool loggedIn(int state) { return state == LOGIN_STATE_IN_USE || state == LOGIN_STATE_IDLE; }

// A record handed out from a handler that is not logged in carries no handle:
// a logged-out record still holds its old one, and a user given it would take
// a login that ended meanwhile for a live one.
LoginHandle recordOf(const HandlerPtr& handler, const char* deviceId)
{
    LoginHandle r = handler->getLoginHandle();
    r.deviceId = deviceId;
    if (!loggedIn(handler->getState())) r.handle = 0;
    return r;
}

}  // namespace

CLoginManagerImpl::CLoginManagerImpl(const LoginOptions& options)
    : Infra::CThread(kThreadName, kThreadPriority, 0, 0), m_options(options)
{
    if (m_options.clock == nullptr) m_options.clock = Infra::CTime::getCurrentMilliSecond;
    createThread();
}

CLoginManagerImpl::~CLoginManagerImpl()
{
    destroyThread();
    logoutAllDevice();
}

HandlerPtr CLoginManagerImpl::find(const char* deviceId)
{
    if (deviceId == nullptr) return HandlerPtr();
    Infra::CGuard guard(m_mutex);
    auto it = m_handlers.find(deviceId);
    return it != m_handlers.end() ? it->second : HandlerPtr();
}

void CLoginManagerImpl::removeIfSame(const std::string& deviceId, const HandlerPtr& handler)
{
    Infra::CGuard guard(m_mutex);
    auto it = m_handlers.find(deviceId);
    if (it != m_handlers.end() && it->second.get() == handler.get()) m_handlers.erase(it);
}

LoginHandle CLoginManagerImpl::getLoginHandle(const LoginInfo* info)
{
    // A request without a record or device id fails (it would be read
    // through a null pointer).
    if (info == nullptr || info->deviceId == nullptr) return failure(nullptr, static_cast<int32_t>(NET_ILLEGAL_PARAM));
    CLoginInfo copy(info);
    HandlerPtr handler;
    Listeners listeners;
    {
        Infra::CGuard guard(m_mutex);
        auto it = m_handlers.find(copy.deviceId());
        if (it == m_handlers.end()) {
            ILoginHandler* made = ILoginHandler::createHandler(copy, info->loginType, m_options);
            if (made == nullptr) return failure(info->deviceId, static_cast<int32_t>(NET_ILLEGAL_PARAM));
            handler.reset(made);
            m_handlers.emplace(copy.deviceId(), handler);
            LOGIN_LOG("new handler to device[%s], refCount[%d]\n\n", info->deviceId, handler->getRefCount());
        } else {
            handler = it->second;
            handler->addRef();
            LOGIN_LOG("device[%s] logined, refCount[%d]\n\n", info->deviceId, handler->getRefCount());
        }
        listeners = m_listeners;
    }
    handler->login(info->loginType, info->deviceId, listeners);
    LoginHandle result = recordOf(handler, info->deviceId);
    // A failed or refused login leaves no handler behind; only this handler
    // goes, not a newer one made for the device meanwhile. (A handler logged
    // out or disconnected meanwhile has left the table already; one still
    // logged in stays, to be logged out when it leaves.)
    if (!loggedIn(handler->getState())) removeIfSame(copy.deviceId(), handler);
    return result;
}

LoginHandle CLoginManagerImpl::getLoginHandle(const char* deviceId)
{
    HandlerPtr handler;
    {
        Infra::CGuard guard(m_mutex);
        auto it = deviceId != nullptr ? m_handlers.find(deviceId) : m_handlers.end();
        if (it == m_handlers.end()) return failure(deviceId, LOGIN_ERROR_NO_LOGIN);
        handler = it->second;
        handler->addRef();
        LOGIN_LOG("device[%s] logined, refCount[%d]\n\n", deviceId, handler->getRefCount());
    }
    // The reference is taken; a login still in progress is waited for
    // outside the manager's lock.
    handler->waitLogin();
    return recordOf(handler, deviceId);
}

void CLoginManagerImpl::attachListener(ILoginListener* listener)
{
    if (listener == nullptr) return;
    Infra::CGuard guard(m_mutex);
    for (ILoginListener* l : m_listeners)
        if (l == listener) return;
    m_listeners.push_back(listener);
}

void CLoginManagerImpl::release(const char* deviceId)
{
    if (deviceId == nullptr) return;
    Infra::CGuard guard(m_mutex);
    auto it = m_handlers.find(deviceId);
    if (it == m_handlers.end()) return;
    it->second->delRef();
    LOGIN_LOG("release sucess device[%s], refCount[%d]\n\n", deviceId, it->second->getRefCount());
}

int CLoginManagerImpl::getRefCount(const char* deviceId)
{
    HandlerPtr handler = find(deviceId);
    return handler ? handler->getRefCount() : 0;
}

void CLoginManagerImpl::logout(const char* deviceId)
{
    HandlerPtr handler;
    {
        Infra::CGuard guard(m_mutex);
        auto it = deviceId != nullptr ? m_handlers.find(deviceId) : m_handlers.end();
        if (it == m_handlers.end()) return;
        handler = it->second;
        LOGIN_LOG("logout device[%s], refCount[%d]\n\n", deviceId, handler->getRefCount());
        m_handlers.erase(it);
    }
    logoutAndTell(handler);
}

void CLoginManagerImpl::threadProc()
{
    while (looping()) {
        std::vector<HandlerPtr> expired;
        Listeners listeners;
        {
            // Checked and removed in one step under the manager's lock, where
            // every reference is taken: a login that gained a user is kept.
            Infra::CGuard guard(m_mutex);
            const uint64_t now = m_options.clock();
            for (auto it = m_handlers.begin(); it != m_handlers.end();) {
                if (it->second->idleExpired(now, static_cast<uint64_t>(m_options.idleTimeoutMs))) {
                    expired.push_back(it->second);
                    it = m_handlers.erase(it);
                } else {
                    ++it;
                }
            }
            if (!expired.empty()) listeners = m_listeners;
        }
        for (HandlerPtr& handler : expired) {
            handler->notifyBeforeLogout(listeners);
            logoutAndTell(handler);
        }
        logoutDisconnected();
        Infra::CThread::sleep(m_options.periodMs);
    }
}

void CLoginManagerImpl::onDisconnec(long loginHandle, const char* ip, int port)
{
    std::map<std::string, HandlerPtr> table;
    Listeners listeners;
    {
        Infra::CGuard guard(m_mutex);
        table = m_handlers;
        listeners = m_listeners;
    }
    for (auto& [deviceId, handler] : table) {
        if (!handler->onDisconnect(loginHandle, ip, port)) continue;
        removeIfSame(deviceId, handler);
        handler->notifyDisconnect(listeners);
        // The lost login is still logged out: without it the SDK kept the
        // dead login's device and its connections for good (one leaked login
        // per loss, and a P2P port mapped for it never given back). It is
        // done on the manager's thread, not on the SDK thread that reported
        // the loss.
        Infra::CGuard guard(m_mutex);
        m_disconnected.push_back(handler);
    }
}

void CLoginManagerImpl::logoutDisconnected()
{
    std::vector<HandlerPtr> gone;
    {
        Infra::CGuard guard(m_mutex);
        gone.swap(m_disconnected);
    }
    for (HandlerPtr& handler : gone) logoutAndTell(handler);
}

void CLoginManagerImpl::logoutAndTell(const HandlerPtr& handler)
{
    const bool wasLoggedIn = loggedIn(handler->getState()) || handler->getState() == LOGIN_STATE_DISCONNECTED;
    const int64_t handle = handler->getLoginHandle().handle;
    handler->logout();
    if (!wasLoggedIn || handle == 0) return;
    std::vector<CLoginManager::LogoutObserver> observers;
    {
        Infra::CGuard guard(m_mutex);
        observers = m_logoutObservers;
    }
    const std::string deviceId = handler->getDeviceId();
    for (auto& observer : observers) observer(deviceId, handle);
}

void CLoginManagerImpl::addLogoutObserver(CLoginManager::LogoutObserver observer)
{
    if (!observer) return;
    Infra::CGuard guard(m_mutex);
    m_logoutObservers.push_back(std::move(observer));
}

void CLoginManagerImpl::logoutAllDevice()
{
    std::map<std::string, HandlerPtr> table;
    {
        Infra::CGuard guard(m_mutex);
        table.swap(m_handlers);
    }
    logoutDisconnected();
    LOGIN_LOG("logoutAllDevice\n\n");
    for (auto& [deviceId, handler] : table) {
        const long handle = static_cast<long>(handler->getLoginHandle().handle);
        LOGIN_LOG("logout[%ld]AllDevice ing\n\n", handle);
        logoutAndTell(handler);
        LOGIN_LOG("logout[%ld]AllDevice sucess\n\n", handle);
    }
}

}  // namespace Talvo::Mobile::Login

using Talvo::Mobile::Login::CLoginManagerImpl;
using Talvo::Mobile::Login::LoginOptions;

void DisConnectFunc(LLONG loginHandle, char* ip, int32_t port, LLONG user)
{
    if (user == 0) return;
    reinterpret_cast<CLoginManagerImpl*>(user)->onDisconnec(static_cast<long>(loginHandle), ip, port);
}

// Name solution resolves devices to the process-wide manager's logins: the
// manager is registered with it while the program starts (made on first use
// as before). Every program that links this library keeps this file's object
// through the anchor below (see components/login/CMakeLists.txt).
extern "C" void talvoLoginManagerAnchor();
extern "C" void talvoLoginManagerAnchor() {}

namespace {

[[maybe_unused]] const bool g_registeredWithNameSolution = [] {
    Talvo::Mobile::setDeviceLogins([]() -> IDeviceLogins* { return CLoginManager::instance(); });
    return true;
}();

}  // namespace

CLoginManager* CLoginManager::instance()
{
    static std::mutex s_mutex;
    static std::atomic<CLoginManager*> s_instance{nullptr};
    CLoginManager* made = s_instance.load(std::memory_order_acquire);
    if (made != nullptr) return made;
    std::lock_guard<std::mutex> lock(s_mutex);
    made = s_instance.load(std::memory_order_relaxed);
    if (made == nullptr) {
        // Never destroyed: users on other threads may outlive static
        // destruction.
        made = new CLoginManager(LoginOptions{});
        s_instance.store(made, std::memory_order_release);
    }
    return made;
}

CLoginManager::CLoginManager(const LoginOptions& options) : m_impl(std::make_unique<CLoginManagerImpl>(options))
{
    const LoginOptions& used = m_impl->options();
    used.sdk.init(DisConnectFunc, reinterpret_cast<LLONG>(m_impl.get()));
    if (!used.sdk.setOptimizeMode(EM_OPT_TYPE_MOBILE_V1, nullptr))
        LOGIN_LOG("CLIENT_SetOptimizeMode EM_OPT_TYPE_MOBILE_V1 fail\n");
}

CLoginManager::~CLoginManager() = default;

LoginHandle CLoginManager::getLoginHandle(const LoginInfo* info) { return m_impl->getLoginHandle(info); }
LoginHandle CLoginManager::getLoginHandle(const char* deviceId) { return m_impl->getLoginHandle(deviceId); }
void CLoginManager::attachListener(ILoginListener* listener) { m_impl->attachListener(listener); }
void CLoginManager::release(const char* deviceId) { m_impl->release(deviceId); }
int CLoginManager::getRefCount(const char* deviceId) { return m_impl->getRefCount(deviceId); }
void CLoginManager::logout(const char* deviceId) { m_impl->logout(deviceId); }
void CLoginManager::addLogoutObserver(LogoutObserver observer) { m_impl->addLogoutObserver(std::move(observer)); }
