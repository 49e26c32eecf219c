/*
 * Holds the process-wide function that supplies the device logins. setDeviceLogins stores it;
 * deviceLogins loads it and calls it on each request. With no maker set, or a maker that returns
 * null, callers get a static object that refuses logins and ignores releases, so the reference is
 * usable either way.
 */
#include "p2p/namesolution/DeviceLogins.h"

#include <atomic>

namespace Talvo::Mobile {

namespace {

class NoLogins : public IDeviceLogins {
public:
    LoginHandle getLoginHandle(const LoginInfo* info) override
    {
        return refused(info != nullptr ? info->deviceId : nullptr);
    }
    LoginHandle getLoginHandle(const char* deviceId) override { return refused(deviceId); }
    void release(const char*) override {}
    void release(const char*, int64_t) override {}
    bool drop(const char*, int64_t) override { return false; }
    int getRefCount(const char*) override { return 0; }
    void addLogoutObserver(LogoutObserver) override {}

private:
    static LoginHandle refused(const char* deviceId)
    {
        LoginHandle r{};
        r.deviceId = deviceId;
        r.errorCode = LOGIN_ERROR_NOT_RESOLVED;
        return r;
    }
};

std::atomic<IDeviceLogins* (*)()>& registeredMaker()
{
    // Built on first use, so a registration made during another file's static initialisation finds
    // it ready.
    static std::atomic<IDeviceLogins* (*)()> maker{nullptr};
    return maker;
}

}  // namespace

void setDeviceLogins(IDeviceLogins* (*maker)())
{
    registeredMaker().store(maker, std::memory_order_release);
}

IDeviceLogins& deviceLogins()
{
    static NoLogins none;
    IDeviceLogins* (*maker)() = registeredMaker().load(std::memory_order_acquire);
    IDeviceLogins* made = maker != nullptr ? maker() : nullptr;
    return made != nullptr ? *made : none;
}

}  // namespace Talvo::Mobile
