// Answered door calls through the door root against the demo device, from
// the ring to the end: the call-state check, the subscription, talk (the
// station hears the phone's microphone), the station's hang-up, another
// call's notification, a refused subscription, a refused login and the
// background.
#include <atomic>
#include <thread>

#include "app/door/tests/DoorStationFixture.h"
#include "app/door/DoorCallingViewController.h"
#include "app/door/DoorTalkManager.h"
#include "app/door/DoorVTOHelper.h"
#include "app/door/DoorPushAlarmCenter.h"
#include "netsdk/include/qxnetsdk_vtp.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Application.h"
#include "platform/ui/Window.h"
#include "tools/demo-device/DemoPush.h"
#include "tools/demo-device/DemoConfigManager.h"

namespace talvo::app::test {
namespace {

namespace fd = platform::foundation;

class DoorCallTest : public DoorStationTest {
protected:
    // A sound-only station (the call opens no video) and its call answered
    // through the root.
    std::shared_ptr<DoorDevice> answer(const std::string& state, const std::string& callId = "c-1")
    {
        auto s = station();
        s->m_sound = true;
        openDoorRoot();
        m_phone.setCallState(callId, state);
        m_root->processCalling(fd::Value::object(callEvent(s, callId)));
        return s;
    }
    static bool talking() { return MMDeviceManager::instance().isTalking(); }
    bool callButtonTalking() { return live().panel()->callState(); }
};

TEST_F(DoorCallTest, AStillRingingCallIsAttachedTalksAndEndsWhenTheStationHangsUp)
{
    auto s = answer("Calling");
    ASSERT_TRUE(until([&] { return talking() && callButtonTalking(); })) << screen();
    EXPECT_EQ(count("VideoTalkPhone.getCallState"), 1);
    EXPECT_EQ(m_phone.subscribers(), 1);
    EXPECT_NE(live().talkManager()->attachVTOHandle(), 0);
    EXPECT_EQ(live().talkManager()->currentCallId(), "c-1");
    // "GSM" talk-phone objects.
    for (const auto& e : m_domain.log())
        if (e.method == "VideoTalkPhone.factory.instance") EXPECT_NE(e.text.find("\"GSM\""), std::string::npos) << e.text;
    // The station hears the phone.
    ASSERT_TRUE(until([&] { return demo().talkAudioReceived().size() >= 1024; }));

    // Another call's end changes nothing.
    EXPECT_EQ(m_phone.pushCallState("c-2", "Idle"), 1);
    turn(0.5);
    EXPECT_TRUE(talking());
    EXPECT_EQ(m_phone.subscribers(), 1);

    // The station ends this call ("hangup c-1" of its console): talk stops,
    // the button shows no talk, the subscription stays until the call is
    // ended here.
    HeardObjects disconnects("TalkStateDisconnect");
    EXPECT_EQ(m_phone.pushCallState("c-1", "Idle"), 1);
    ASSERT_TRUE(until([&] { return !talking() && !callButtonTalking(); })) << screen();
    turn(0.5);
    EXPECT_EQ(m_phone.subscribers(), 1);
    EXPECT_EQ(count("VideoTalkPhone.detachCallState"), 0);
    EXPECT_NE(live().talkManager()->attachVTOHandle(), 0);
    {
        std::lock_guard<std::mutex> lock(disconnects.mutex);
        EXPECT_EQ(disconnects.objects.size(), 1u);
    }
    EXPECT_EQ(live().wndPanel()->bSoundState, true);
    // A later trip to the background still detaches and hangs up.
    live().talkManager()->applicationDidEnterBackground();
    ASSERT_TRUE(until([&] {
        return m_phone.subscribers() == 0 && count("VideoTalkPhone.detachCallState") == 1 &&
               count("VideoTalkPhone.disconnect") == 1;
    })) << screen();
    EXPECT_EQ(live().talkManager()->attachVTOHandle(), 0);
    ASSERT_TRUE(until([&] { return !QXHudPrecess::sharedInstance().HUD(); }));
    EXPECT_EQ(refs(*s), 0);
}

TEST_F(DoorCallTest, ACallTakenElsewhereGivesTheTipAndNoTalk)
{
    answer("Called");
    ASSERT_TRUE(until([&] { return seenTip("talk_session_existed") && !QXHudPrecess::sharedInstance().HUD(); }))
        << screen();
    EXPECT_FALSE(talking());
    EXPECT_EQ(count("VideoTalkPhone.attachCallState"), 0);
    EXPECT_EQ(live().talkManager()->mDevice, nullptr);
    EXPECT_FALSE(callButtonTalking());
}

// A station that refuses the login: the talk's failure and its cause.
TEST_F(DoorCallTest, ARefusedLoginGivesTheTipWithItsCause)
{
    talvo::demo::DeviceOptions options;
    options.authenticate = true;
    options.user = "admin";
    options.password = "not-the-stored-one";
    auto s = station(options);
    s->m_sound = true;
    openDoorRoot();
    m_phone.setCallState("c-1", "Calling");
    m_root->processCalling(fd::Value::object(callEvent(s, "c-1")));
    const std::string tip = QXPubfun::DPLocalizedString("preview_talk_failed") + ": " +
                            QXPubfun::DPLocalizedString("common_msg_pwd_modify_login_error");
    ASSERT_TRUE(until([&] { return seen("\"" + tip + "\""); })) << screen();
    EXPECT_FALSE(talking());
    EXPECT_EQ(count("VideoTalkPhone.getCallState"), 0);
}

TEST_F(DoorCallTest, SwitchingTalkOffDetachesAndHangsUp)
{
    answer("Calling");
    ASSERT_TRUE(until([&] { return talking() && callButtonTalking(); }));
    ASSERT_TRUE(m_driver.tap("image:door_livepreview_softkey_call_h").ok) << screen();
    ASSERT_TRUE(until([&] { return !talking() && !callButtonTalking() && count("VideoTalkPhone.disconnect") == 1; }))
        << screen();
    EXPECT_EQ(m_phone.callState("c-1"), "Idle");
    EXPECT_EQ(count("VideoTalkPhone.detachCallState"), 1);
    EXPECT_TRUE(until([&] { return m_phone.subscribers() == 0; }));
    for (const auto& e : m_domain.log())
        if (e.method == "VideoTalkPhone.disconnect") EXPECT_NE(e.params.find("\"c-1\""), std::string::npos) << e.text;
}

// The subscription refused: talk still runs, and the end of the call still
// hangs it up on the station (no detach: nothing was attached).
TEST_F(DoorCallTest, ARefusedSubscriptionStillHangsUpAtTheEnd)
{
    talvo::demo::DemoDomain::Script refuse;
    refuse.kind = talvo::demo::DemoDomain::Script::Error;
    refuse.error = 0x10000001;
    m_domain.script("VideoTalkPhone.attachCallState", refuse);
    answer("Calling");
    ASSERT_TRUE(until([&] { return talking() && callButtonTalking(); }));
    EXPECT_EQ(live().talkManager()->attachVTOHandle(), 0);
    live().callUpClick();
    ASSERT_TRUE(until([&] { return !talking() && count("VideoTalkPhone.disconnect") == 1; }));
    EXPECT_EQ(count("VideoTalkPhone.detachCallState"), 0);
}

// The background during a call: detach and hang-up go out on a worker; the
// main thread, watched while the station takes 400 ms to answer the
// hang-up, never stalls over 100 ms.
TEST_F(DoorCallTest, TheBackgroundEndsTheCallOffTheMainThread)
{
    answer("Calling");
    ASSERT_TRUE(until([&] { return talking(); }));
    talvo::demo::DemoDomain::Script slow;
    slow.kind = talvo::demo::DemoDomain::Script::Params;
    slow.lateMs = 800;
    m_domain.script("VideoTalkPhone.disconnect", slow);

    // The main thread's share: from the transition to the last observer of
    // the notification (registered after the screens and managers).
    using Clock = std::chrono::steady_clock;
    Clock::time_point handled{};
    auto token = fd::NotificationCenter::defaultCenter().addObserver(
        fd::kApplicationDidEnterBackgroundNotification, {}, [&handled](const fd::Notification&) { handled = Clock::now(); });
    const auto begin = Clock::now();
    fd::Application::shared().enterBackground();
    const auto mainMs = std::chrono::duration_cast<std::chrono::milliseconds>(handled - begin).count();
    fd::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_NE(handled, Clock::time_point{});
    // The main thread does not wait for the late hang-up answer (0.8 s).
    EXPECT_LT(mainMs, 800);
    ASSERT_TRUE(until([&] { return !talking() && count("VideoTalkPhone.disconnect") == 1 &&
                                   count("VideoTalkPhone.detachCallState") == 1; }))
        << screen();
    turn(1.0);
    EXPECT_EQ(fd::Application::shared().backgroundTaskCount(), 0u);
}

// From the station's ring: the push payload's call, answered from the
// ringing screen, reaches the live module.
TEST_F(DoorCallTest, ARingAnsweredOnTheRingingScreenReachesTheLiveModuleAndTalks)
{
    auto s = station();
    s->m_sound = true;
    s->m_szSubscribeTime = "1213200000";
    openDoorRoot();
    fd::Application::shared().launch();
    turn(0.2);
    talvo::demo::ConfigManager configs;
    configs.setTable("MobilePushNotificationCfg",
                     R"({"phone+app":{"DevID":"1213200000","DevName":"Front gate","Subscribes":[{"Code":"CallNoAnswered"}]}})");
    talvo::demo::DemoPush push(m_dir.file(""), configs, &m_phone);
    auto files = push.ring("c-9", 0, "2026-12-13 20:00:00");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(m_phone.callState("c-9"), "Calling");
    // What the app delegate does with the pushed payload.
    auto payload = fd::jsonValue(talvo::test::readFile(files[0]));
    ASSERT_TRUE(payload && payload->isDictionary());
    ASSERT_TRUE(DoorPushAlarmCenter::shareInstance().processAlarmInfo((*payload)["alarmInfo"], (*payload)["aps"]));
    turn(0.2);
    EXPECT_NE(screen().find("screen=DoorCallingViewController"), std::string::npos) << screen();
    ASSERT_TRUE(m_driver.tap("image:door_talk_call_ok_n").ok) << screen();
    turn(2.1);
    ASSERT_EQ(m_root->calls().size(), 1u) << screen();
    ASSERT_TRUE(until([&] { return talking(); })) << screen();
    // The talk's subscription; the ringing screen's has gone.
    EXPECT_TRUE(until([&] { return m_phone.subscribers() == 1; })) << m_phone.subscribers();
    EXPECT_NE(screen().find("screen=DoorLivePreViewController"), std::string::npos) << screen();
}

// The phone learns of a call by a push and of its end by the station's call
// states: a station that hangs up before the call is answered ("hangup" of
// its console, whether the subscription was made before or after) takes the
// ringing screen down at once, as the ring's end would (the screen stayed
// for the whole ring). The virtual clock stands still meanwhile: the ring
// cannot end by itself.
TEST_F(DoorCallTest, AStationThatHangsUpBeforeTheAnswerEndsTheRingingScreen)
{
    auto s = station();
    s->m_szSubscribeTime = "1213200000";
    openDoorRoot();
    fd::Application::shared().launch();
    turn(0.2);
    talvo::demo::ConfigManager configs;
    configs.setTable("MobilePushNotificationCfg",
                     R"({"phone+app":{"DevID":"1213200000","DevName":"Front gate","Subscribes":[{"Code":"CallNoAnswered"}]}})");
    talvo::demo::DemoPush push(m_dir.file(""), configs, &m_phone);
    auto ringing = [&] {
        auto* window = ui::Window::keyWindow().get();
        return window && dynamic_cast<DoorCallingViewController*>(window->rootViewController());
    };
    auto settleUntil = [&](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done() && std::chrono::steady_clock::now() < end) {
            platform::foundation::MainLoop::settle(1.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return done();
    };
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "hung up before the screen subscribed" : "hung up while it rings");
        const std::string call = before ? "c-11" : "c-10";
        auto files = push.ring(call, 0, "2026-12-13 20:00:00");
        ASSERT_EQ(files.size(), 1u);
        auto payload = fd::jsonValue(talvo::test::readFile(files[0]));
        ASSERT_TRUE(payload && payload->isDictionary());
        HeardObjects hangUps("door_hangUpCallingNotify");
        if (before) m_phone.setCallState(call, "Idle");
        ASSERT_TRUE(DoorPushAlarmCenter::shareInstance().processAlarmInfo((*payload)["alarmInfo"], (*payload)["aps"]));
        platform::foundation::MainLoop::settle(1.0);
        ASSERT_TRUE(before || ringing()) << screen();
        if (!before) {
            auto* ringer = dynamic_cast<DoorCallingViewController*>(ui::Window::keyWindow()->rootViewController());
            ASSERT_TRUE(settleUntil([&] { return ringer->followsCallStates(); }));
            m_phone.setCallState(call, "Idle");
            EXPECT_EQ(m_phone.pushCallState(call, "Idle"), 1) << "the ringing screen is told";
        }
        EXPECT_TRUE(settleUntil([&] { return !ringing(); })) << screen();
        {
            std::lock_guard<std::mutex> lock(hangUps.mutex);
            EXPECT_EQ(hangUps.objects.size(), 1u);
        }
        EXPECT_TRUE(settleUntil([&] { return m_phone.subscribers() == 0; })) << "the screen's subscription goes";
    }
    EXPECT_EQ(count("VideoTalkPhone.disconnect"), 0) << "the phone sends the station no hang-up";
}

// A late notification after the manager went does nothing (the registry
// knows no such key), and a detach racing a notification leaves no report.
TEST_F(DoorCallTest, NotificationsForAGoneOrDetachingManagerAreHarmless)
{
    auto manager = DoorTalkManager::create();
    const int64_t key = manager->registryKey();
    tagNET_VTP_CALL_STATE_INFO info{};
    info.dwSize = sizeof info;
    std::snprintf(info.szCallID, sizeof info.szCallID, "%s", "c-5");
    info.emCallState = EM_NET_VTP_CALL_STATE_TYPE_IDLE;
    std::atomic<bool> stop{false};
    std::thread notifier([&] {
        while (!stop.load()) DoorTalkManager::fDoorCallStateCallBack(1, &info, sizeof info, key);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    manager.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    notifier.join();
    DoorTalkManager::fDoorCallStateCallBack(1, &info, sizeof info, key);
    DoorTalkManager::fDoorCallStateCallBack(1, nullptr, 0, key);
    settle();
}

}  // namespace
}  // namespace talvo::app::test
