// The application object: its state (active, inactive, background) with the
// platform's transition order, the delegate callbacks and the matching
// notifications (a delegate callback runs before its notification), the icon
// badge, the idle timer, background tasks, remote-notification registration,
// and the list of windows with the key window.
//
// The transitions are driven from outside (a test or the driver), as the
// system would drive them; each runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

class Application;

namespace detail {
void resetApplication();
}

enum class ApplicationState { Active, Inactive, Background };

// Notification names posted by the application object (object: none).
inline constexpr char kApplicationDidFinishLaunchingNotification[] = "ApplicationDidFinishLaunchingNotification";
inline constexpr char kApplicationDidBecomeActiveNotification[] = "ApplicationDidBecomeActiveNotification";
inline constexpr char kApplicationWillResignActiveNotification[] = "ApplicationWillResignActiveNotification";
inline constexpr char kApplicationDidEnterBackgroundNotification[] = "ApplicationDidEnterBackgroundNotification";
inline constexpr char kApplicationWillEnterForegroundNotification[] = "ApplicationWillEnterForegroundNotification";
inline constexpr char kApplicationWillTerminateNotification[] = "ApplicationWillTerminateNotification";
inline constexpr char kApplicationDidReceiveMemoryWarningNotification[] =
    "ApplicationDidReceiveMemoryWarningNotification";

// Launch-options key under which a launch by a remote notification carries
// its payload.
inline constexpr char kLaunchOptionsRemoteNotificationKey[] = "LaunchOptionsRemoteNotificationKey";

// Remote-notification types (bit mask).
enum RemoteNotificationType : unsigned {
    kRemoteNotificationTypeBadge = 1,
    kRemoteNotificationTypeSound = 2,
    kRemoteNotificationTypeAlert = 4,
};

using BackgroundTaskIdentifier = uint64_t;
inline constexpr BackgroundTaskIdentifier kInvalidBackgroundTask = 0;

// Standard window levels.
inline constexpr double kWindowLevelNormal = 0;
inline constexpr double kWindowLevelStatusBar = 1000;
inline constexpr double kWindowLevelAlert = 2000;

// What the application object needs of a window; the views layer's windows
// implement it.
class ApplicationWindow {
public:
    virtual ~ApplicationWindow() = default;
    virtual double windowLevel() const = 0;
    virtual int tag() const = 0;
};

// The application's delegate: every operation is optional.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual bool didFinishLaunching(Application&, const Value& /*launchOptions*/) { return true; }
    virtual void didBecomeActive(Application&) {}
    virtual void willResignActive(Application&) {}
    virtual void didEnterBackground(Application&) {}
    virtual void willEnterForeground(Application&) {}
    virtual void willTerminate(Application&) {}
    virtual void didReceiveMemoryWarning(Application&) {}
    virtual void didRegisterForRemoteNotifications(Application&, const Bytes& /*deviceToken*/) {}
    virtual void didFailToRegisterForRemoteNotifications(Application&, const std::string& /*error*/) {}
    virtual void didReceiveRemoteNotification(Application&, const Value& /*payload*/) {}
    virtual bool openUrl(Application&, const std::string& /*url*/, const std::string& /*sourceApplication*/) { return false; }
};

class Application {
public:
    static Application& shared();

    // The app's delegate, kept for the life of the run (the entry point
    // hands it over before launch).
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);
    std::shared_ptr<ApplicationDelegate> delegate() const;

    ApplicationState applicationState() const;
    bool isLaunched() const;

    int applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(int number);
    bool isIdleTimerDisabled() const;
    void setIdleTimerDisabled(bool disabled);
    int statusBarStyle() const;
    void setStatusBarStyle(int style);

    // Background tasks: an identifier, or the invalid one when the platform
    // grants none. The expiry handler runs on the main thread when the
    // platform takes the time back.
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    size_t backgroundTaskCount() const;

    // Remote notifications. The answer (the device token or a failure) comes
    // to the delegate on a later turn of the main loop.
    void registerUserNotificationSettings(unsigned types);
    void registerForRemoteNotifications();
    // The older form: types and registration in one call.
    void registerForRemoteNotificationTypes(unsigned types);
    unsigned enabledRemoteNotificationTypes() const;
    bool isRegisteredForRemoteNotifications() const;

    // Windows: registration order within a level, lower levels first.
    void addWindow(const std::shared_ptr<ApplicationWindow>& window);
    void removeWindow(const ApplicationWindow* window);
    std::vector<std::shared_ptr<ApplicationWindow>> windows() const;
    std::shared_ptr<ApplicationWindow> keyWindow() const;
    void makeKeyWindow(const std::shared_ptr<ApplicationWindow>& window);

    // --- driver: the system's side ---------------------------------------
    // The fixed 32-byte token of this device.
    static Bytes deviceToken();
    // Launch: didFinishLaunching (state inactive) then becoming active. With
    // a payload, the options carry it under the remote-notification key.
    void launch(const Value& launchOptions = Value());
    // The user leaves: resign active, then the background.
    void enterBackground();
    // The user returns: will-enter-foreground (still in the background),
    // then active.
    void enterForeground();
    // A call or an alert over the app: resign active only, and back.
    void resignActive();
    void becomeActive();
    // A remote notification arrives: delivered at once while active; while
    // in the background (the user opened it) will-enter-foreground, the
    // delivery while inactive, then active; before launch, a launch with it.
    void receiveRemoteNotification(const Value& payload);
    void terminate();
    void memoryWarning();
    // Runs (on the main thread) the expiry handlers of every open
    // background task.
    void expireBackgroundTasks();
    // Whether the platform grants background tasks (default yes) and how
    // the remote registration ends (default with the device token).
    void setGrantsBackgroundTasks(bool grants);
    void setRemoteRegistrationError(std::string error);

    struct State;

private:
    friend void detail::resetApplication();
    Application();
    void becomeActiveNow();
    void resignActiveNow();
    std::unique_ptr<State> m_state;
};

}  // namespace talvo::platform::foundation
