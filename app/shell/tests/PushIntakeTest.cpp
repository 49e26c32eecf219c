/*
 * Drives the phone app with remote notifications and checks which become alarm events, which are
 * refused, and when a received one opens its play page. A payload is put together from JSON
 * fragments, written to a file and sent with the driver's push command; the tests then read the
 * settings' event list, the navigation stack and the screen. The device's subscribe time has to be
 * set before a push, because the payload's identifier is matched against it. The locked tests
 * launch twice in one sandbox, so that the second launch starts with the password already saved.
 */
#include "app/core/Models.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXPushAlarmCenter.h"
#include "app/door/DoorPushAlarmCenter.h"
#include "app/shell/MMRootViewController.h"
#include "app/shell/QXAlarmPushPlayViewController.h"
#include "app/live/ControlPanel.h"
#include "app/live/QXLivePreviewViewController.h"
#include "app/shell/tests/ShellFixture.h"
#include "platform/foundation/Json.h"
#include "platform/ui/Drawer.h"

namespace talvo::app::test {
namespace {

namespace ui = platform::ui;

// Serves both as the first device's subscribe time and as the default DevID of a payload, and a
// push is accepted when the two agree. Some payloads below spell the digits out again, so a new
// value has to be put there as well.
constexpr const char* kSubscription = "160502093000";

class PushIntakeTest : public ShellTest {
protected:
    void launchSubscribed(fd::DeviceProfile device = fd::DeviceProfile())
    {
        launchPastSplash(device);
        subscribe();
    }
    static void subscribe()
    {
        // A failed ASSERT leaves this helper but not the test that called it; it is here so that
        // the next line never indexes an empty device list.
        ASSERT_FALSE(settings().pDevicesArray_.empty());
        settings().pDevicesArray_[0]->m_szSubscribeTime = kSubscription;
    }
    // Sends the payload by the driver's push command.
    void push(const std::string& json)
    {
        // The counter gives each push of a test a file of its own: payload1.json, payload2.json
        // and so on.
        run("push " + writeFile("payload" + std::to_string(++m_files) + ".json", json));
    }
    // Both arguments are raw JSON and are spliced in unescaped. In the default alert the \n is a
    // JSON escape, so the app receives a real line break between the title and the time.
    static std::string payload(
        const std::string& alarmInfo,
        const std::string& aps = R"({"alert":"Motion\n2016-05-02 09:29:55","sound":"alarm.caf"})")
    {
        return R"({"aps":)" + aps + R"(,"alarmInfo":)" + alarmInfo + "}";
    }
    // Channel and type are JSON fragments that bring their own quotes: "3" gives a number,
    // R"("2")" a text. An empty fragment leaves the member out altogether, while id is a whole
    // member, name included, so that a case can rename or replace it.
    static std::string info(const std::string& channel = R"("2")", const std::string& type = R"("VideoMotion")",
                            const std::string& id = std::string("\"DevID\":\"") + kSubscription + "\"")
    {
        std::string text = "{" + id;
        if (!channel.empty()) text += R"(,"channel":)" + channel;
        if (!type.empty()) text += R"(,"type":)" + type;
        return text + "}";
    }
    static size_t events() { return settings().pEventsArray_.size(); }
    static QXAlarmPushPlayViewController* playPageOn(ui::NavigationController& navigation)
    {
        // Null when another kind of page is on top, which lets the same helper check that no play
        // page was opened.
        return dynamic_cast<QXAlarmPushPlayViewController*>(navigation.topViewController());
    }
    int m_files = 0;
};

// One row of the table. Channel and type are compared for accepted payloads alone, so refused rows
// carry 0 and an empty text as fillers.
struct PayloadCase {
    const char* name;
    std::string json;
    bool accepted;
    int channel;
    std::string type;
};

TEST_F(PushIntakeTest, PayloadTable)
{
    launchSubscribed();
    // Each é takes two bytes in UTF-8, so 30 + 5 * 2 = 40. The row expects just the 30 letters
    // back, which shows that shortening leaves no half of a two-byte character behind.
    const std::string longType = std::string(30, 'a') + "ééééé";  // 40 bytes
    const PayloadCase cases[] = {
        {"complete", payload(info()), true, 2, "VideoMotion"},
        {"devid instead of DevID", payload(info(R"("2")", R"("VideoMotion")", R"("devid":"160502093000")")), true, 2,
         "VideoMotion"},
        {"no identifier", payload(info(R"("2")", R"("VideoMotion")", R"("other":"x")")), false, 0, ""},
        {"no channel", payload(info("")), false, 0, ""},
        {"no type", payload(info(R"("2")", "")), false, 0, ""},
        {"no alert", payload(info(), R"({"sound":"a.caf"})"), false, 0, ""},
        {"no aps", R"({"alarmInfo":)" + info() + "}", false, 0, ""},
        {"no alarmInfo", R"({"aps":{"alert":"2016-05-02 09:29:55"}})", false, 0, ""},
        {"alert without a line break", payload(info(), R"({"alert":"2016-05-02 09:29:55"})"), true, 2, "VideoMotion"},
        {"channel as a number", payload(info("3")), true, 3, "VideoMotion"},
        {"channel as a dictionary", payload(info(R"({"n":3})")), false, 0, ""},
        {"channel as a fraction", payload(info("2.5")), false, 0, ""},
        {"channel text not a number", payload(info(R"("3x")")), false, 0, ""},
        {"identifier as a number", payload(info(R"("2")", R"("VideoMotion")", R"("DevID":160502093000)")), false, 0,
         ""},
        {"type as a number", payload(info(R"("2")", "7")), false, 0, ""},
        {"type of 40 bytes", payload(info(R"("2")", "\"" + longType + "\"")), true, 2, std::string(30, 'a')},
        {"unknown identifier", payload(info(R"("2")", R"("VideoMotion")", R"("DevID":"999")")), false, 0, ""},
    };
    // The rows share one launch and events pile up from row to row, so both counters are compared
    // with their values just before the push.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = events();
        int doorOffers = DoorPushAlarmCenter::shareInstance().offered();
        push(c.json);
        // This has to be an ASSERT: without a new event, front() below would read an older one or
        // an empty list.
        ASSERT_EQ(events(), before + (c.accepted ? 1 : 0));
        // A payload refused here is offered to the door centre exactly once, and an accepted one
        // is not offered at all.
        EXPECT_EQ(DoorPushAlarmCenter::shareInstance().offered(), doorOffers + (c.accepted ? 0 : 1));
        if (!c.accepted) continue;
        // New events go in at the front of the list, so this is the one just pushed.
        const auto& event = *settings().pEventsArray_.front();
        EXPECT_EQ(event.m_pDevice, settings().pDevicesArray_[0]);
        EXPECT_EQ(event.m_nChannel, c.channel);
        EXPECT_EQ(event.m_szType.str(), c.type);
        EXPECT_FALSE(event.m_bChecked);
        // The time is taken from the alert text, with or without a title line before it; the last
        // field, which the text does not give, is 0.
        EXPECT_EQ(event.m_stTime, (AVTime{2016, 5, 2, 9, 29, 55, 0}));
    }
    // Active all along: no play page, no tip.
    EXPECT_EQ(MMRootViewController::shareInstance()->viewControllers().size(), 1u);
    // Several rows were refused, yet the tip stays away because the app never left the foreground.
    EXPECT_FALSE(onScreen("key:common_msg_checkout_event_failed"));
}

TEST_F(PushIntakeTest, UnansweredCallKeepsItsCallId)
{
    launchSubscribed();
    // Channel 0 is a valid channel, and the call id sits one level deeper than the other members,
    // inside EventDetail.
    push(payload(R"({"DevID":"160502093000","channel":0,"type":"NoAnswerCall","EventDetail":{"CallID":"call-17"}})"));
    ASSERT_EQ(events(), 1u);
    EXPECT_EQ(settings().pEventsArray_.front()->m_szCallID.str(), "call-17");
}

TEST_F(PushIntakeTest, OpenedFromTheBackgroundItsPlayPageComesHalfASecondLater)
{
    launchSubscribed();
    run("tap image:door_mainmenu_camera_n");
    // The help has to be tapped away first, or it would still lie over the live page.
    run("tap 160,300");  // the live page's help
    run("background");
    push(payload(info()));
    auto root = MMRootViewController::shareInstance();
    auto drawer = std::dynamic_pointer_cast<ui::DrawerController>(root->viewControllers().back());
    ASSERT_TRUE(drawer);
    // In camera mode the pages live in the navigation inside the drawer, so the play page is
    // looked for there and not on the root.
    auto& centre = *dynamic_cast<ui::NavigationController*>(drawer->centerViewController());
    auto* page = playPageOn(centre);
    ASSERT_TRUE(page);
    // Leaving the live module sets the close-all button back to offering the remembered view.
    EXPECT_TRUE(dynamic_cast<QXLivePreviewViewController*>(centre.viewControllers().front().get())
                    ->controlPanel()
                    ->closeAllState());
    // Opening the video marks the event as checked, unlike a push received while active, which
    // leaves it unchecked in the table test.
    EXPECT_TRUE(settings().pEventsArray_.front()->m_bChecked);
    EXPECT_EQ(QXPushAlarmCenter::shareInstance().pLastPlayEvent(), settings().pEventsArray_.front());
    EXPECT_TRUE(app().m_bPushShow);
    // Without this wait the golden text would be taken in the middle of the page's transition.
    run("advance 0.5");  // the push's animation is over
    expectGolden("push-play.txt", driver.screen());
}

TEST_F(PushIntakeTest, FromTheChooserThePlayPageOpensOnTheRootAndTheModeBecomesCameras)
{
    launchSubscribed();
    run("background");
    push(payload(info()));
    // With the chooser showing there is no drawer yet, so the page lands on the root navigation
    // itself.
    EXPECT_TRUE(playPageOn(*MMRootViewController::shareInstance()));
    EXPECT_EQ(settings().nCurrentControllerIndex(), 1);
}

TEST_F(PushIntakeTest, RefusedAfterTheBackgroundShowsTheTipButNotWhileActiveOrOnlyInactive)
{
    launchSubscribed();
    push(payload(info(R"("2")", R"("VideoMotion")", R"("DevID":"999")")));
    EXPECT_FALSE(onScreen("key:common_msg_checkout_event_failed"));
    fd::Application::shared().resignActive();  // a call over the app: inactive, not out
    // Handed straight to the application, without the driver's push command, so that it arrives
    // while the app is inactive but has not gone to the background.
    fd::Application::shared().receiveRemoteNotification(
        fd::jsonValue(payload(info("2", R"("x")", R"("DevID":"999")"))).value());
    run("settle");
    EXPECT_FALSE(onScreen("key:common_msg_checkout_event_failed"));
    // Back to active first, so that the last part starts from an ordinary trip to the background.
    fd::Application::shared().becomeActive();
    run("background");
    push(payload(info(R"("2")", R"("VideoMotion")", R"("DevID":"999")")));
    EXPECT_TRUE(onScreen("key:common_msg_checkout_event_failed"));
}

class LockedPushTest : public PushIntakeTest {
protected:
    void launchLocked(const fd::Value& options = fd::Value())
    {
        // This first launch exists to fill the sandbox: protection, password and subscription are
        // stored, and the second launch reads them back. The options go to the second launch
        // alone.
        launchSubscribed();
        settings().setBPswProtect(true);
        settings().setProtectPassword("1234");
        settings().saveConfigFile();
        // The subscription lives in memory only: the next launch keeps it by
        // the database's copy.
        ASSERT_TRUE(QXDataBaseOperation::shareInstance().modifyDevice(settings().pDevicesArray_[0]));
        launch(fd::DeviceProfile(), options);
    }
};

TEST_F(LockedPushTest, WhileThePromptIsUpTheVideoWaitsForThePassword)
{
    launchLocked();
    run("background");
    push(payload(info()));
    // The event is recorded at once even though the app is locked; what waits for the password is
    // the play page.
    EXPECT_EQ(events(), 1u);
    EXPECT_FALSE(QXPushAlarmCenter::shareInstance().bMessageChecked());
    EXPECT_FALSE(playPageOn(*MMRootViewController::shareInstance()));
    run("type 1234");
    run("alert 0");
    EXPECT_TRUE(QXPushAlarmCenter::shareInstance().bMessageChecked());
    EXPECT_TRUE(playPageOn(*MMRootViewController::shareInstance()));
}

TEST_F(LockedPushTest, LaunchFromANotificationHoldsTheVideoBehindThePrompt)
{
    launchSubscribed();
    settings().setBPswProtect(true);
    settings().setProtectPassword("1234");
    settings().saveConfigFile();
    ASSERT_TRUE(QXDataBaseOperation::shareInstance().modifyDevice(settings().pDevicesArray_[0]));
    auto json = fd::jsonValue(payload(info()));
    ASSERT_TRUE(json);
    // Mimics the system starting the app from a tapped notification, where the payload comes in
    // the launch options and no separate push follows.
    fd::Value options = fd::Value::dictionary({{fd::kLaunchOptionsRemoteNotificationKey, *json}});
    launch(fd::DeviceProfile(), options);
    ASSERT_EQ(events(), 1u);
    EXPECT_FALSE(QXPushAlarmCenter::shareInstance().bMessageChecked());
    EXPECT_FALSE(playPageOn(*MMRootViewController::shareInstance()));
    run("type 1234");
    run("alert 0");
    EXPECT_TRUE(playPageOn(*MMRootViewController::shareInstance()));
}

TEST_F(LockedPushTest, ThePasswordRestartsThePlayPageThatWasOnScreen)
{
    launchLocked();
    run("type 1234");
    run("alert 0");
    run("background");
    push(payload(info()));  // the prompt came back with the foreground: held
    EXPECT_FALSE(playPageOn(*MMRootViewController::shareInstance()));
    run("type 1234");
    run("alert 0");
    auto* page = playPageOn(*MMRootViewController::shareInstance());
    ASSERT_TRUE(page);
    // The page was newly opened by the password, which does not count as a restart.
    EXPECT_EQ(page->restarts(), 0);
    run("background");
    run("foreground");
    run("type 1234");
    run("alert 0");
    // The same page object is read before and after the second unlock, so the test relies on the
    // page staying on the stack meanwhile.
    EXPECT_EQ(page->restarts(), 1);
}

}  // namespace
}  // namespace talvo::app::test
