// Copies between the converter's structures and the screen forms, and the
// login of a device for the configuration pages and accessors.
#pragma once

#include <cstdint>
#include <string>

#include "app/config/RemoteConfigView/InterForms.h"
#include "components/login/LoginManager.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_cfg.h"

namespace talvo::app {

class MMDevice;

// A device's login held for one whole operation: the login component keeps
// the device logged in until the holder goes, so an idle logout cannot fall
// between the SDK calls of the operation. handle() is 0 when the device
// could not be logged in within the wait.
class DeviceHandleHold {
public:
    DeviceHandleHold() = default;
    DeviceHandleHold(const MMDevice& device, int waitMs);
    ~DeviceHandleHold();
    DeviceHandleHold(DeviceHandleHold&& other) noexcept;
    DeviceHandleHold& operator=(DeviceHandleHold&& other) noexcept;
    DeviceHandleHold(const DeviceHandleHold&) = delete;
    DeviceHandleHold& operator=(const DeviceHandleHold&) = delete;

    int64_t handle() const { return m_login.handle; }
    explicit operator bool() const { return m_login.handle != 0; }
    // The login result (channel count and the other device counts).
    const LoginHandle& login() const { return m_login; }
    // The text of the login's error code when there is no handle.
    const std::string& error() const { return m_error; }
    // Gives the reference back now.
    void release();

private:
    LoginHandle m_login{};
    std::string m_deviceId;
    std::string m_error;
};

class QXRemoteConfigHelper {
public:
    QXRemoteConfigHelper() = delete;

    // The longest wait for the login service, as for every SDK call.
    static constexpr int kLoginWaitMs = 5000;

    // The week schedule, all 42 sections field by field.
    static void sdk2InterTime(const tagCFG_TIME_SECTION (&sdk)[7][6], InterTimeSheet& inter);
    static void interTime2SDKTime(const InterTimeSheet& inter, tagCFG_TIME_SECTION (&sdk)[7][6]);
    // The single linkage members; masks and schedule are left alone.
    static void sdk2InterBaseConfig(const tagCFG_ALARM_MSG_HANDLE& handler, InterBaseConfig& inter, int32_t senseValue);
    // The record channel and alarm output masks (16 words each); always true.
    static bool sdk2MultiChannelMask(const tagCFG_ALARM_MSG_HANDLE& handler, InterBaseConfig& inter);
    static bool inter2SDKMultiChannelMask(const InterBaseConfig& inter, tagCFG_ALARM_MSG_HANDLE& handler);

    // Logs the device in (or shares its login) on the calling thread, waiting
    // at most kLoginWaitMs, and holds the login until the result goes. A
    // device that cannot be logged in gives handle 0 and a log line with the
    // error text.
    static DeviceHandleHold getDeviceHandle(const MMDevice& device);
};

}  // namespace talvo::app
