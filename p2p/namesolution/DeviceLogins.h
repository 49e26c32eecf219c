// The logins name solution resolves devices to: one shared network SDK
// login per device, counted, with the records of a login request and its
// result. The login component implements them (components/login/
// LoginManager.h) and registers its process-wide manager; name solution
// only asks, so it sits below the login component.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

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

// One shared login per device, counted (the login component's manager).
class IDeviceLogins {
public:
    virtual ~IDeviceLogins() = default;
    // Takes a reference on the device's login, logging in when it has none.
    virtual LoginHandle getLoginHandle(const LoginInfo* info) = 0;
    // Takes one more reference on an existing login; errorCode 254 and no
    // reference when the device has none.
    virtual LoginHandle getLoginHandle(const char* deviceId) = 0;
    // Gives one reference back (unknown ids are ignored).
    virtual void release(const char* deviceId) = 0;
    // Gives one reference back to the device's login when it is still the
    // one with this SDK handle: a user of a login that has ended (dropped,
    // logged out, disconnected) takes nothing from the device's newer login.
    virtual void release(const char* deviceId, int64_t loginHandle) = 0;
    // The device's login, when it is still the one with this SDK handle,
    // leaves the table (its users keep only their values), so that the next
    // request logs in afresh. For a login whose connection is gone before
    // the SDK's notice of it came; the notice, when it comes, ends it. True
    // when it was dropped.
    virtual bool drop(const char* deviceId, int64_t loginHandle) = 0;
    // The device's reference count, 0 without a login.
    virtual int getRefCount(const char* deviceId) = 0;
    // Called after a device's SDK login has been logged out, whatever the
    // reason, with the device id and the login handle that ended; on the
    // thread that logged it out. Observers are never removed.
    using LogoutObserver = std::function<void(const std::string& deviceId, int64_t loginHandle)>;
    virtual void addLogoutObserver(LogoutObserver observer) = 0;
};

namespace Talvo::Mobile {

// Registers the maker of the process-wide logins (the login component does
// it while the program starts; the maker may make them on first use).
void setDeviceLogins(IDeviceLogins* (*maker)());
// The process-wide logins; while none are registered, logins that refuse
// every request (LOGIN_ERROR_NOT_RESOLVED) and hold nothing.
IDeviceLogins& deviceLogins();

}  // namespace Talvo::Mobile
