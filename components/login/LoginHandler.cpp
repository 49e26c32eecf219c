/*
 * Runs one device login from first attempt to logout, and keeps a reference count that tells when
 * the login has gone idle. A handler starts with a private copy of the login data; login() calls
 * the SDK, fills m_record, lets the listeners accept or refuse the result, then wakes the threads
 * in waitLogin(). m_loginMutex keeps login() and logout() from overlapping, while m_stateMutex is
 * held briefly around state, count and record, so getters still answer during a slow SDK call. SDK
 * calls and listener callbacks run without m_stateMutex.
 */
#include <cstring>

#include "base/Infra3/Time.h"
#include "components/login/LoginLog.h"
#include "components/login/LoginManagerImpl.h"

namespace Talvo::Mobile::Login {

namespace {
// Building a std::string from a null pointer is undefined, so null fields become empty strings;
// the info pointer itself must still be non-null.
const char* orEmpty(const char* s) { return s != nullptr ? s : ""; }
}  // namespace

LoginSdk LoginSdk::real()
{
    return LoginSdk{CLIENT_Init, CLIENT_SetOptimizeMode, CLIENT_LoginEx2, CLIENT_Logout, CLIENT_GetLastError};
}

// ---------------------------------------------------------------------------
// CLoginInfo

CLoginInfo::CLoginInfo(const LoginInfo* info)
    : m_ip(orEmpty(info->ip)),
      m_user(orEmpty(info->user)),
      m_password(orEmpty(info->password)),
      m_deviceId(orEmpty(info->deviceId)),
      m_view(*info)
{
    // m_view was copied with the caller's pointers; this redirects them to the strings owned here,
    // so the caller may free its data afterwards.
    point();
}

// Written out because a memberwise copy would leave m_view pointing into the other object's
// strings.
CLoginInfo::CLoginInfo(const CLoginInfo& other)
    : m_ip(other.m_ip),
      m_user(other.m_user),
      m_password(other.m_password),
      m_deviceId(other.m_deviceId),
      m_view(other.m_view)
{
    point();
}

// Must run again after any change to the four strings, since a change can invalidate what c_str()
// returned.
void CLoginInfo::point()
{
    m_view.ip = m_ip.c_str();
    m_view.user = m_user.c_str();
    m_view.password = m_password.c_str();
    m_view.deviceId = m_deviceId.c_str();
}

// ---------------------------------------------------------------------------
// ILoginHandler

ILoginHandler::ILoginHandler(const CLoginInfo& info, const LoginOptions& options) : m_options(options), m_info(info)
{
    m_record.deviceId = m_info.getLoginInfo()->deviceId;
}

// Only an idle login goes back to in use; a created, failed or ended handler keeps its state
// although its count still rises.
void ILoginHandler::addRef()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (m_state == LOGIN_STATE_IDLE) m_state = LOGIN_STATE_IN_USE;
    ++m_refCount;
}

void ILoginHandler::delRef()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    // A surplus release is ignored, so the count cannot go below zero.
    if (m_refCount <= 0) return;
    // The last release starts the idle period: going from 2 to 1 changes only the count, going
    // from 1 to 0 also stamps the time. A failed or disconnected handler keeps its state, so it
    // does not become idle here.
    if (--m_refCount == 0 && m_state == LOGIN_STATE_IN_USE) {
        m_idleTime = m_options.clock();
        m_state = LOGIN_STATE_IDLE;
    }
}

int ILoginHandler::getRefCount() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_refCount;
}

int ILoginHandler::getState() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state;
}

void ILoginHandler::setState(int state)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_state = state;
}

// The flag is not cleared again here, so a thread that calls waitLogin() later returns at once.
void ILoginHandler::markAttempted()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    m_attempted = true;
    m_stateChanged.notify_all();
}

uint64_t ILoginHandler::getIdleTime() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_idleTime;
}

LoginHandle ILoginHandler::getLoginHandle() const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_record;
}

// Waits without a timeout until an attempt or a logout has finished. Returning does not mean
// success; the caller has to look at the state or the handle.
void ILoginHandler::waitLogin()
{
    std::unique_lock<std::mutex> lock(m_stateMutex);
    m_stateChanged.wait(lock, [this] { return m_attempted; });
}

// The limit itself does not count as expired: idle since 10,000 with a timeout of 5,000 gives
// false at 15,000 and true at 15,001. The time passed in must come from the same clock as
// m_idleTime.
bool ILoginHandler::idleExpired(uint64_t now, uint64_t timeoutMs) const
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_state == LOGIN_STATE_IDLE && m_refCount == 0 && now - m_idleTime > timeoutMs;
}

// Both known types give the same class, and the type is passed again to login(). The caller owns
// the returned object and must handle null.
ILoginHandler* ILoginHandler::createHandler(const CLoginInfo& info, LoginType type, const LoginOptions& options)
{
    switch (type) {
    case LOGIN_TYPE_BLOCK:
        LOGIN_LOG("login with block [%d]\n\n", type);
        return new CSDKLoginHandler(info, options);
    case LOGIN_TYPE_ASYNC:
        LOGIN_LOG("login with async [%d]\n\n", type);
        return new CSDKLoginHandler(info, options);
    }
    // An unknown type is refused rather than ending the process (a caller's
    // bad value would crash the app); the request fails instead.
    LOGIN_LOG("unspport login type[%d]\n\n", type);
    return nullptr;
}

// ---------------------------------------------------------------------------
// CSDKLoginHandler

CSDKLoginHandler::CSDKLoginHandler(const CLoginInfo& info, const LoginOptions& options) : ILoginHandler(info, options)
{
}

void CSDKLoginHandler::login(LoginType type, const char* deviceId, Listeners& listeners)
{
    // Held through the SDK call and the listeners, so a second caller waits here and then finds
    // the first one's final state below.
    Infra::CGuard guard(m_loginMutex);
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        // An existing login is reused without a new SDK call and without telling the listeners.
        if (m_state == LOGIN_STATE_IN_USE || m_state == LOGIN_STATE_IDLE) {
            m_state = LOGIN_STATE_IN_USE;
            return;
        }
        // Only the first attempt logs in: a waiter behind a failed, refused
        // or ended login fails with it. Logging in again here would make an
        // SDK login on a handler that has left the table: nobody could give
        // it back or log it out (a leaked login beside the device's next one).
        if (m_state != LOGIN_STATE_CREATED) return;
    }
    m_info.setLoginType(type);
    const LoginInfo* info = m_info.getLoginInfo();
    // The password never reaches the log (a secret in the clear); the line
    // keeps its other values.
    LOGIN_LOG("sdk login[%d] info [%s:%d], user[%s]\n\n", type, info->ip, info->port, info->user);

    const int32_t sdkType = m_info.ip() == kLoopbackAddress ? kSdkLoginTypeLoopback : kSdkLoginTypeDirect;
    int32_t error = 0;
    LLONG handle = m_options.sdk.loginEx2(info->ip, static_cast<uint16_t>(info->port), info->user, info->password,
                                          sdkType, nullptr, &m_deviceInfo, &error);
    // Read straight after the login, before another SDK call can replace the value.
    const uint32_t lastError = m_options.sdk.getLastError();
    LoginHandle record;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        m_record.handle = handle;
        // The record carries its own copy of the serial number, not a pointer
        // into this handler: a user's record outlives a dropped handler, and
        // the pointer would dangle.
        std::memcpy(m_record.serialNumber, m_deviceInfo.szSerial, sizeof m_record.serialNumber);
        // The copy takes a fixed number of bytes, so a serial number that fills the field would
        // otherwise have no terminator.
        m_record.serialNumber[sizeof m_record.serialNumber - 1] = '\0';
        m_record.alarmInNumber = m_deviceInfo.nAlarmIn;
        m_record.alarmOutNumber = m_deviceInfo.nAlarmOut;
        m_record.diskNumber = m_deviceInfo.nDisks;
        m_record.dvrType = m_deviceInfo.nDevType;
        m_record.channelNumber = m_deviceInfo.nChannels;
        m_record.errorCode = static_cast<int32_t>(lastError);
        // A copy taken under the lock lets the log line below read consistent values after the
        // lock is released.
        record = m_record;
        m_state = handle != 0 ? LOGIN_STATE_IN_USE : LOGIN_STATE_FAILED;
    }
    LOGIN_LOG("sdk login result handle[%ld] alarmOutNumber [%d], alarmInNumber [%d], channelNumber [%d], diskNumber "
              "[%d], dvrType [%d], serialNumber [%s] error[%d]\n\n",
              static_cast<long>(record.handle), record.alarmOutNumber, record.alarmInNumber, record.channelNumber,
              record.diskNumber, record.dvrType, record.serialNumber, record.errorCode);
    // Listeners come before markAttempted() so that waiters wake to the final result, including a
    // refusal. They are told of failed logins too, with a zero handle.
    notifyLogin(deviceId, listeners);
    markAttempted();
}

void CSDKLoginHandler::notifyLogin(const char* deviceId, Listeners& listeners)
{
    for (ILoginListener* listener : listeners) {
        // Each listener gets a fresh copy, of which only errorCode is written back; the next
        // listener therefore sees the code its predecessor left.
        LoginHandle shown = getLoginHandle();
        shown.deviceId = deviceId;
        const bool allowed = listener->onDeviceRealLogin(m_info.getLoginInfo(), &shown, deviceId);
        LLONG toLogout = 0;
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            m_record.errorCode = shown.errorCode;
            if (!allowed) {
                toLogout = m_record.handle;
                // Clearing the handle under the lock makes the logout happen once: after one
                // refusal the loop goes on, and a second refusal finds zero and logs nothing out.
                m_record.handle = 0;
                m_state = LOGIN_STATE_FAILED;
            }
        }
        if (!allowed) {
            LOGIN_LOG("device[%s] not allowed login, errorCode[%d]\n\n", orEmpty(deviceId), shown.errorCode);
            if (toLogout != 0) m_options.sdk.logout(toLogout);
        }
    }
}

void CSDKLoginHandler::logout()
{
    // A handler that has already ended returns here without waiting for m_loginMutex.
    const int first = getState();
    if (first == LOGIN_STATE_FAILED || first == LOGIN_STATE_LOGGED_OUT) return;
    Infra::CGuard guard(m_loginMutex);
    LLONG handle;
    int state;
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        handle = m_record.handle;
        state = m_state;
    }
    LOGIN_LOG("sdk logout device[%ld]\n\n", static_cast<long>(handle));
    // Checked again because the state may have changed while waiting for the mutex: of two
    // concurrent logouts, the second stops here. A disconnected login passes, so its SDK handle is
    // still given back.
    if (state == LOGIN_STATE_FAILED || state == LOGIN_STATE_LOGGED_OUT) return;
    // As at the login, the password stays out of the log.
    LOGIN_LOG("real logout handler [%s:%d], user[%s]\n\n", m_info.ip().c_str(), m_info.port(), m_info.user().c_str());
    m_options.sdk.logout(handle);
    LOGIN_LOG("sdk logout device[%ld] sucess\n\n", static_cast<long>(handle));
    setState(LOGIN_STATE_LOGGED_OUT);
    // Frees threads in waitLogin() when the logout came before any login; a later login() then
    // returns without calling the SDK.
    markAttempted();
    LOGIN_LOG("sdk logout device[%ld] out func\n\n", static_cast<long>(handle));
}

bool CSDKLoginHandler::onDisconnect(long loginHandle, const char* ip, int port)
{
    // Zero is the handle of a failed or refused login, so it must not match such a record.
    if (ip == nullptr || loginHandle == 0) return false;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (loginHandle != m_record.handle || m_info.ip() != ip || port != m_info.port()) return false;
    // A login that has ended already (logged out, or a loss reported before)
    // is not reported twice.
    if (m_state != LOGIN_STATE_IN_USE && m_state != LOGIN_STATE_IDLE) return false;
    // The handle stays in m_record for the later logout(). Changing the state under the same lock
    // as the check means that only one of several reports for this login returns true.
    m_state = LOGIN_STATE_DISCONNECTED;
    return true;
}

// Separate from onDisconnect(), which holds m_stateMutex, so listeners can call the getters
// without deadlock.
void CSDKLoginHandler::notifyDisconnect(Listeners& listeners)
{
    for (ILoginListener* listener : listeners)
        listener->onDisConnect(m_info.ip().c_str(), m_info.port(), m_info.deviceId().c_str());
}

// logout() does not call this; a caller that wants listeners warned must do so first, while the
// SDK handle is still valid.
void CSDKLoginHandler::notifyBeforeLogout(Listeners& listeners)
{
    for (ILoginListener* listener : listeners) listener->onBeforeLogout(m_info.deviceId().c_str());
}

}  // namespace Talvo::Mobile::Login
