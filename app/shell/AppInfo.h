// Two small readers of the application bundle: the app information
// ("AppInfo.plist", whose "Analytics" section says whether usage analytics
// may run and with which session key) and the bundle's own version.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <optional>
#include <string>

#include "platform/foundation/Value.h"

namespace talvo::app {

class AppInfo {
public:
    // Read from the bundle on every call (a new platform start may bring
    // another bundle).
    static AppInfo shareInstance();

    // The "session" entry of the analytics section; nothing without it.
    std::optional<std::string> analyticsSession() const;
    // The "enable" entry as a boolean; false without the section.
    bool analyticsEnable() const;

private:
    // The bundle's "AppInfo.plist" as read; nil when missing or unreadable.
    platform::foundation::Value appInfo;
};

class QXAppVersionChecker {
public:
    // "CFBundleShortVersionString" of the bundle's information; nothing when
    // absent.
    static std::optional<std::string> getLocalAppVersion();
};

}  // namespace talvo::app
