// The password change of a device user.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <cstdint>
#include <string>

#include "app/config/RemoteConfigView/QXConfigDeviceRecordInfo.h"

namespace talvo::app {

class QXConfigDeviceUserInfo {
public:
    QXConfigDeviceUserInfo() = delete;
    // The longest password the device's 128-byte members hold.
    static constexpr std::size_t kMaxPasswordBytes = 127;
    // Changes the password of `userName` (operation 6). Every failure gives
    // the block the user error text. Passwords never reach the log.
    static bool modifyDevicePassword(const std::string& userName, const std::string& oldPassword,
                                     const std::string& newPassword, int64_t loginHandle, const ConfigTextBlock& errorInfo);
    // The text chosen by the SDK's last error of this thread.
    static std::string getErrorMessage();
    static std::string errorMessageFor(uint32_t lastError);
};

}  // namespace talvo::app
