/*
 * Starts the application and passes its system events on. The launch registers the P2P servers,
 * loads the settings and then the database, fills in default entries, asks for notifications and
 * finally starts watching the network. From then on, reachability changes start and stop the
 * pre-login. Remote notifications go to the camera mode first and to the door mode if that
 * declines them. Foreground and activation events are posted as notifications for other objects to
 * observe.
 */
#include "app/shell/iVelmoAppDelegate.h"

#include <cstdio>

#include "app/core/GlobalLoginCallback.h"
#include "app/core/MMLogModule.h"
#include "app/core/Models.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXPushAlarmCenter.h"
#include "app/shell/AppInfo.h"
#include "app/shell/DoorModePages.h"
#include "p2p/namesolution/NameSettings.h"
#include "p2p/namesolution/NameSolution.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Reachability.h"
#include "platform/media/Album.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

constexpr int kDefaultP2PPort = 8800;

// An empty value counts as not set, so an empty entry in the defaults can't blank out a host or
// domain.
std::string setting(const char* key, const char* fallback)
{
    std::string value = appDefault(key);
    return value.empty() ? std::string(fallback) : value;
}

// The two P2P servers: hosts, domains, password and port are settings of
// the app's defaults (hosts on this machine).
void addP2PServers()
{
    std::string password = setting("P2PServerPassword", "Kp7vTn2w-Qd-Lm8_");
    int port = kDefaultP2PPort;
    if (std::string text = appDefault("P2PServerPort"); !text.empty()) port = std::atoi(text.c_str());
    std::string maker = setting("MakerP2PServerHost", "127.0.0.1");
    std::string cloud = setting("CloudP2PServerHost", "127.0.0.2");
    // The temporary string from setting() lives until the end of the whole call, so its c_str()
    // stays valid while AddP2PInfo runs.
    NameSolution::AddP2PInfo(maker.c_str(), password.c_str(), setting("MakerP2PDomain", "maker.p2p.localhost").c_str(),
                             port);
    NameSolution::AddP2PInfo(cloud.c_str(), password.c_str(), setting("CloudP2PDomain", "cloud.p2p.localhost").c_str(),
                             port);
    // The settings are read, changed and written back as a whole, so the fields not touched here
    // keep their values.
    auto names = Talvo::Mobile::nameSolutionSettings();
    names.makerP2PServerHost = maker;
    names.cloudP2PServerHost = cloud;
    Talvo::Mobile::setNameSolutionSettings(names);
}

}  // namespace

// Gives null when the application has no delegate or one of another class, so callers must check.
// The pointer does not own the delegate.
iVelmoAppDelegate* iVelmoAppDelegate::current()
{
    return dynamic_cast<iVelmoAppDelegate*>(fd::Application::shared().delegate().get());
}

// The order matters: the support folder is made before the log and configuration are used, and the
// configuration is read before the flags below are tested.
bool iVelmoAppDelegate::didFinishLaunching(fd::Application& application, const fd::Value&)
{
    addP2PServers();
    if (!globalLoginCallback) globalLoginCallback = GlobalLoginCallback::init();

    auto& settings = QXConfigration::shareInstance();
    settings.createSupportFolder();
    MMLogModule::setMobileLogFile();
    settings.getConfigFile();

    // Analytics needs both the user's consent in the settings and the build's own switch; without
    // either one, nothing is started.
    if (settings.bJoinExperience() && AppInfo::shareInstance().analyticsEnable()) {
        fd::Analytics::setLogLevel(0);
        fd::Analytics::setCrashReportEnabled(true);
        fd::Analytics::start(AppInfo::shareInstance().analyticsSession().value_or(""));
    }

    // Devices are loaded before the channel objects and events, and all of them before the
    // defaults below are added.
    auto& database = QXDataBaseOperation::shareInstance();
    database.createDevicesSQL();
    database.GetDevicesFromSql();
    database.GetChannelRelatedObjectsFromSql();
    database.GetEventsFromSql();
    // The door-station tables (the door mode's store).
    openDoorStore();

    // The flag is saved along with the device, so the demo device is added once and does not
    // return at the next launch after being removed.
    if (!settings.bDemoAdded()) {
        settings.addDemoDevice();
        settings.setBDemoAdded(true);
        settings.saveConfigFile();
    }
    // The empty list decides here, not the flag, so a launch that finds no group makes the default
    // one again.
    if (settings.pMultiChannelsArray_.empty()) {
        if (auto group = settings.addDefaultFavorGroup()) settings.pMultiChannelsArray_.push_back(group);
        settings.setBDefaultFavoriteAdded(true);
        settings.saveConfigFile();
    }

    m_bPushShow = false;
    m_bOutApp = true;
    application.setIdleTimerDisabled(true);
    constexpr unsigned kTypes =
        fd::kRemoteNotificationTypeBadge | fd::kRemoteNotificationTypeSound | fd::kRemoteNotificationTypeAlert;
    // Systems that have the newer registration take the alert types and the registration in two
    // calls; older ones take both in one.
    if (fd::Device::answers(fd::Capability::RemoteNotificationRegistration)) {
        application.registerUserNotificationSettings(kTypes);
        application.registerForRemoteNotifications();
    } else {
        application.registerForRemoteNotificationTypes(kTypes);
    }
    // Saving nothing to the album: asks nothing and stores nothing.
    platform::media::imageWriteToSavedPhotosAlbum(nullptr);

    // The pre-login gets its devices before preLogin() starts the monitor, whose first report may
    // start it.
    MMPreLoginModule::setDevices();
    preLogin();
    return true;
}

void iVelmoAppDelegate::preLogin()
{
    auto self = shared_from_this();
    // The observer is added before the notifier starts, so that the first change is not missed.
    // Since shared_from_this is used, the delegate must be owned by a shared pointer.
    fd::NotificationCenter::defaultCenter().addObserver<iVelmoAppDelegate>(
        self, fd::kReachabilityChangedNotification, fd::Value(),
        [](iVelmoAppDelegate& me, const fd::Notification& n) { me.reachabilityChanged(n); });
    m_reachability = fd::Reachability::withHostName(setting("ReachabilityHost", "localhost"));
    m_reachability->startNotifier();
}

void iVelmoAppDelegate::reachabilityChanged(const fd::Notification& notification)
{
    auto monitor = notification.object.objectAs<fd::Reachability>();
    // A notification that carries no monitor falls back on the one made in preLogin.
    if (!monitor) monitor = m_reachability;
    if (!monitor) return;
    if (monitor->isReachable()) {
        // The two counters count reports, not changes of state: two reachable reports in a row add
        // 2 and call startPreLogin twice.
        ++m_preLoginStarts;
        MMPreLoginModule::startPreLogin();
        std::fprintf(stderr, "Notif Says Reachable\n");
    } else {
        ++m_preLoginStops;
        MMPreLoginModule::stopPrelogin();
        std::fprintf(stderr, "Notif Says Unreachable\n");
    }
}

void iVelmoAppDelegate::didRegisterForRemoteNotifications(fd::Application&, const fd::Bytes& deviceToken)
{
    QXConfigration::shareInstance().setDeviceToken(deviceToken);
}

void iVelmoAppDelegate::willEnterForeground(fd::Application& application)
{
    application.setApplicationIconBadgeNumber(0);
    fd::NotificationCenter::defaultCenter().post("TalkStateChanged");
}

void iVelmoAppDelegate::didBecomeActive(fd::Application&)
{
    fd::NotificationCenter::defaultCenter().post("applicationDidBecomeActive");
}

// Returns true if either mode took the push. The camera mode is asked first, and its false means
// that it stored nothing, so the door mode gets the same two values untouched.
bool iVelmoAppDelegate::applicationDidReceiveRemoteNotification(const fd::Value& payload)
{
    // dictItems gives null for a payload that is no dictionary, and then nothing is listed.
    if (const auto* entries = payload.dictItems())
        for (const auto& [key, value] : *entries)
            std::fprintf(stderr, "key: %s, value: %s\n", key.c_str(), value.describe().c_str());
    const fd::Value& alarmInfo = payload["alarmInfo"];
    const fd::Value& aps = payload["aps"];
    if (QXPushAlarmCenter::shareInstance().processAlarmInfo(alarmInfo, aps)) return true;
    return offerDoorPush(alarmInfo, aps);
}

}  // namespace talvo::app
