/*
 * Drives the shared application object through launches, state changes, pushes, registration,
 * background tasks and windows, and checks what it reports. The fixture's recorder is the
 * delegate, and the observers added in SetUp write to the same event list, so one list shows how
 * delegate calls and notifications interleave. take() empties that list, so each expectation
 * covers just the steps since the previous take().
 */
#include <gtest/gtest.h>

#include "PlatformFixture.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::platform::foundation {
namespace {

const char* stateName(ApplicationState s)
{
    switch (s) {
    case ApplicationState::Active: return "active";
    case ApplicationState::Inactive: return "inactive";
    case ApplicationState::Background: return "background";
    }
    return "?";
}

// A delegate and observers that write down what they hear, with the state
// at that moment.
class Recorder : public ApplicationDelegate {
public:
    std::vector<std::string> events;
    Bytes token;
    std::string registrationError;

    // The state is read during the callback, so each entry shows whether the call came before or
    // after the change of state.
    void note(Application& app, const std::string& what) { events.push_back(what + " (" + stateName(app.applicationState()) + ")"); }
    bool didFinishLaunching(Application& app, const Value& options) override
    {
        note(app, options.has(kLaunchOptionsRemoteNotificationKey) ? "launch with push" : "launch");
        return true;
    }
    void didBecomeActive(Application& app) override { note(app, "didBecomeActive"); }
    void willResignActive(Application& app) override { note(app, "willResignActive"); }
    void didEnterBackground(Application& app) override { note(app, "didEnterBackground"); }
    void willEnterForeground(Application& app) override { note(app, "willEnterForeground"); }
    void willTerminate(Application& app) override { note(app, "willTerminate"); }
    void didReceiveRemoteNotification(Application& app, const Value& payload) override
    {
        note(app, "push " + payload["alarmInfo"]["DevID"].stringValue());
    }
    void didRegisterForRemoteNotifications(Application&, const Bytes& t) override { token = t; }
    void didFailToRegisterForRemoteNotifications(Application&, const std::string& e) override { registrationError = e; }
};

class ApplicationTest : public test::PlatformTest {
protected:
    void SetUp() override
    {
        test::PlatformTest::SetUp();
        recorder = std::make_shared<Recorder>();
        app().setDelegate(recorder);
        for (const char* name : {kApplicationDidBecomeActiveNotification, kApplicationWillResignActiveNotification,
                                 kApplicationDidEnterBackgroundNotification, kApplicationWillEnterForegroundNotification})
            NotificationCenter::defaultCenter().addObserver(name, Value(), [this](const Notification& n) {
                // Cuts the 11 characters of "Application", so
                // ApplicationDidBecomeActiveNotification is logged as "note
                // DidBecomeActiveNotification".
                recorder->events.push_back("note " + n.name.substr(std::string("Application").size()));
            });
    }
    Application& app() { return Application::shared(); }
    std::vector<std::string> take() { return std::exchange(recorder->events, {}); }

    std::shared_ptr<Recorder> recorder;
    // The ID is a text, not a number, so its leading zero survives into the "push 0502093000"
    // entry.
    const Value payload = Value::dictionary({{"alarmInfo", Value::dictionary({{"DevID", "0502093000"}})}});
};

TEST_F(ApplicationTest, LaunchBackgroundAndForegroundInThePlatformsOrder)
{
    app().launch();
    EXPECT_EQ(take(), (std::vector<std::string>{"launch (inactive)", "didBecomeActive (active)",
                                                "note DidBecomeActiveNotification"}));
    // The "will" callback still sees the old state and the "did" callback the new one; each
    // notification follows its delegate call.
    app().enterBackground();
    EXPECT_EQ(take(), (std::vector<std::string>{"willResignActive (active)", "note WillResignActiveNotification",
                                                "didEnterBackground (background)", "note DidEnterBackgroundNotification"}));
    app().enterForeground();
    EXPECT_EQ(take(), (std::vector<std::string>{"willEnterForeground (background)", "note WillEnterForegroundNotification",
                                                "didBecomeActive (active)", "note DidBecomeActiveNotification"}));
    // Resigning without going to the background, and back.
    app().resignActive();
    app().becomeActive();
    EXPECT_EQ(take(), (std::vector<std::string>{"willResignActive (active)", "note WillResignActiveNotification",
                                                "didBecomeActive (active)", "note DidBecomeActiveNotification"}));
    // Terminating from the active state is expected to give a single event, with no resign step
    // before it.
    app().terminate();
    EXPECT_EQ(take(), std::vector<std::string>{"willTerminate (active)"});
}

TEST_F(ApplicationTest, PushOpenedByTheUserArrivesWhileInactive)
{
    app().launch();
    app().enterBackground();
    // Discards the launch and background events, so the next list starts with the push.
    take();
    // The push must land between willEnterForeground and didBecomeActive. The inactive state at
    // that moment is what tells a push opened by the user from one that arrives during use.
    app().receiveRemoteNotification(payload);
    EXPECT_EQ(take(), (std::vector<std::string>{"willEnterForeground (background)", "note WillEnterForegroundNotification",
                                                "push 0502093000 (inactive)", "didBecomeActive (active)",
                                                "note DidBecomeActiveNotification"}));
    // While active it is delivered at once, with no transition.
    app().receiveRemoteNotification(payload);
    EXPECT_EQ(take(), std::vector<std::string>{"push 0502093000 (active)"});
}

TEST_F(ApplicationTest, LaunchFromAPushCarriesItInTheOptions)
{
    // There is no launch() before this: the push itself starts the application. The expected list
    // has no separate "push" entry, so the payload must arrive through the options alone.
    app().receiveRemoteNotification(payload);
    EXPECT_EQ(take(), (std::vector<std::string>{"launch with push (inactive)", "didBecomeActive (active)",
                                                "note DidBecomeActiveNotification"}));
}

TEST_F(ApplicationTest, RemoteRegistrationAnswersOnALaterTurnWithTheFixedToken)
{
    app().launch();
    app().registerUserNotificationSettings(kRemoteNotificationTypeAlert | kRemoteNotificationTypeBadge |
                                           kRemoteNotificationTypeSound);
    app().registerForRemoteNotifications();
    // The delegate must not be answered inside the registering call; the token may appear only
    // once settle() has run the main loop.
    EXPECT_TRUE(recorder->token.empty());
    EXPECT_TRUE(MainLoop::settle());
    EXPECT_EQ(recorder->token, Application::deviceToken());
    EXPECT_EQ(recorder->token.size(), 32u);
    EXPECT_EQ(app().enabledRemoteNotificationTypes(), 7u);
    // The push subscription's "RegisterID": the description without its brackets.
    std::string text = dataDescription(recorder->token);
    // Dropping the first and last character removes the brackets. The 32 bytes then read as eight
    // groups of eight digits.
    EXPECT_EQ(text.substr(1, text.size() - 2),
              "e38a31d8 7f26cd74 1bc26910 b75e05ac 53faa148 ef963de4 8b32d980 27ce751c");

    // Set before the second registration, which has to end in the failure callback. That request
    // uses the other registering method, so both are covered.
    app().setRemoteRegistrationError("no push on this device");
    app().registerForRemoteNotificationTypes(7);
    EXPECT_TRUE(MainLoop::settle());
    EXPECT_EQ(recorder->registrationError, "no push on this device");
}

TEST_F(ApplicationTest, BackgroundTasksBadgeAndIdleTimer)
{
    app().launch();
    int expired = 0;
    // Declared before the call because the handler captures it by reference. The handler needs the
    // real identifier, which is assigned only after beginBackgroundTask returns; that works
    // because the handler first runs in expireBackgroundTasks().
    BackgroundTaskIdentifier id = kInvalidBackgroundTask;
    id = app().beginBackgroundTask([&] {
        ++expired;
        app().endBackgroundTask(id);
    });
    EXPECT_NE(id, kInvalidBackgroundTask);
    EXPECT_EQ(app().backgroundTaskCount(), 1u);
    app().expireBackgroundTasks();
    EXPECT_EQ(expired, 1);
    EXPECT_EQ(app().backgroundTaskCount(), 0u);
    app().setGrantsBackgroundTasks(false);
    EXPECT_EQ(app().beginBackgroundTask([] {}), kInvalidBackgroundTask);

    app().setApplicationIconBadgeNumber(3);
    app().setIdleTimerDisabled(true);
    EXPECT_EQ(app().applicationIconBadgeNumber(), 3);
    EXPECT_TRUE(app().isIdleTimerDisabled());
    // A new start forgets all of it.
    startPlatform();
    EXPECT_EQ(Application::shared().applicationIconBadgeNumber(), 0);
    EXPECT_FALSE(Application::shared().isIdleTimerDisabled());
    // The fixture still holds the recorder, so a null delegate shows that the restart dropped the
    // link, not that the object died.
    EXPECT_EQ(Application::shared().delegate(), nullptr);
}

struct TestWindow : ApplicationWindow {
    TestWindow(double l, int t) : level(l), tagValue(t) {}
    double windowLevel() const override { return level; }
    int tag() const override { return tagValue; }
    double level;
    int tagValue;
};

TEST_F(ApplicationTest, WindowsByLevelAndKeyWindow)
{
    auto main = std::make_shared<TestWindow>(kWindowLevelNormal, 1);
    auto overlay = std::make_shared<TestWindow>(kWindowLevelStatusBar + 1, 2);
    auto second = std::make_shared<TestWindow>(kWindowLevelNormal, 3);
    app().addWindow(overlay);
    app().makeKeyWindow(main);
    app().addWindow(second);
    std::vector<int> tags;
    for (const auto& w : app().windows()) tags.push_back(w->tag());
    // Lower levels come first, and windows of equal level keep the order in which they came: the
    // overlay was added first but ends last. Window 1 is listed although it was only made key,
    // never added.
    EXPECT_EQ(tags, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(app().keyWindow(), main);
    // Gives up the test's own reference. The list must shrink from three to two, so the
    // application may not keep its windows alive.
    overlay.reset();
    EXPECT_EQ(app().windows().size(), 2u);
}

}  // namespace
}  // namespace talvo::platform::foundation
