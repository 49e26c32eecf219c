// The base application delegate: the launch that every build shares (P2P
// servers, login listener, folders, log, settings, analytics, databases,
// demo device, default favourite group, push registration, pre-login with
// a watch on the network), the device token, the dispatch of push payloads
// to the two intakes, and the foreground and active transitions.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>

#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"

namespace talvo::platform::foundation {
class Reachability;
}

namespace talvo::app {

class GlobalLoginCallback;

class iVelmoAppDelegate : public platform::foundation::ApplicationDelegate,
                          public std::enable_shared_from_this<iVelmoAppDelegate> {
public:
    // The running delegate, when it is one of ours.
    static iVelmoAppDelegate* current();

    bool didFinishLaunching(platform::foundation::Application& application,
                            const platform::foundation::Value& launchOptions) override;
    void didRegisterForRemoteNotifications(platform::foundation::Application&,
                                           const platform::foundation::Bytes& deviceToken) override;
    void willEnterForeground(platform::foundation::Application& application) override;
    void didBecomeActive(platform::foundation::Application& application) override;
    // Logs the payload and offers its "alarmInfo" and "aps" to the camera
    // mode's intake, then to the door-station mode's; true when one took it.
    bool applicationDidReceiveRemoteNotification(const platform::foundation::Value& payload);

    // Subscribes to the network monitor and starts watching.
    void preLogin();
    void reachabilityChanged(const platform::foundation::Notification& notification);

    bool bOutApp() const { return m_bOutApp; }
    void setBOutApp(bool out) { m_bOutApp = out; }

    std::shared_ptr<GlobalLoginCallback> globalLoginCallback;
    bool m_bPushShow = false;
    bool bProtectPop = false;

    // Starts and stops of the pre-login service by the network watch.
    int preLoginStarts() const { return m_preLoginStarts; }
    int preLoginStops() const { return m_preLoginStops; }

protected:
    bool m_bOutApp = false;

private:
    std::shared_ptr<platform::foundation::Reachability> m_reachability;
    int m_preLoginStarts = 0;
    int m_preLoginStops = 0;
};

}  // namespace talvo::app
