// The door talk manager and the door unlock against the demo device: mute
// reaches the talker only while talking (the flag flips always), start,
// stop and mute from three threads, and the door opened (or not) as the station offers it, always on the station
// being viewed or talked to.
#include <atomic>
#include <thread>

#include "app/core/QXHudPrecess.h"
#include "app/door/DoorVTOLockManager.h"
#include "app/door/tests/DoorStationFixture.h"

namespace talvo::app::test {
namespace {

namespace fd = platform::foundation;

class DoorTalkUnlockTest : public DoorStationTest {};

TEST_F(DoorTalkUnlockTest, MuteOnlyWhileTalkingAndNeverAfterTheStop)
{
    auto s = station();
    auto& talk = MMDeviceManager::instance();
    int answers = 0;
    bool lastMuted = false;
    auto mute = [&] {
        talk.switchMuteDevice([&](bool muted) {
            ++answers;
            lastMuted = muted;
        });
    };
    const bool before = talk.isMuted();  // left by earlier talks of this process
    mute();  // no talk: no talker reached, but the flag flips and the answer comes
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(lastMuted, !before);
    EXPECT_EQ(talk.isMuted(), !before);

    std::atomic<int> started{0};
    talk.startTalkToDevice(s, 0, 0, [&](auto, auto talker) { started += talker ? 1 : 0; }, false);
    ASSERT_EQ(started.load(), 1);
    // The same device object again: nothing, no callback.
    talk.startTalkToDevice(s, 0, 0, [&](auto, auto) { started += 100; }, false);
    EXPECT_EQ(started.load(), 1);
    // Also with the waiting flag: no overlay comes up.
    talk.startTalkToDevice(s, 0, 0, [&](auto, auto) { started += 100; }, true);
    EXPECT_FALSE(QXHudPrecess::sharedInstance().HUD());
    talk.drain();
    EXPECT_EQ(started.load(), 1);
    EXPECT_FALSE(talk.isMuted());  // every start turns the microphone on
    mute();
    EXPECT_EQ(answers, 2);
    EXPECT_TRUE(lastMuted);
    mute();
    EXPECT_EQ(answers, 3);
    EXPECT_FALSE(lastMuted);

    talk.stopTalkToDevice({}, false);
    EXPECT_FALSE(talk.isTalking());
    mute();  // the destroyed talker is not reached; the flag still flips
    EXPECT_EQ(answers, 4);
    EXPECT_TRUE(lastMuted);
    EXPECT_EQ(refs(*s), 0);
}

// A start to another station stops the first talk (false posted) before the
// new one starts; the first station's login is given back.
TEST_F(DoorTalkUnlockTest, AnotherStationStopsTheFirstTalk)
{
    auto a = station({}, "A");
    auto b = station({}, "B");
    auto& talk = MMDeviceManager::instance();
    HeardObjects states(kDoorTalkStateChangeNotification);
    talk.startTalkToDevice(a, 0, 0, {}, false);
    ASSERT_EQ(talk.talkingDevice(), a);
    talk.startTalkToDevice(b, 0, 0, {}, false);
    EXPECT_EQ(talk.talkingDevice(), b);
    EXPECT_EQ(refs(*a), 0);
    talk.stopTalkToDevice({}, false);
    std::lock_guard<std::mutex> lock(states.mutex);
    ASSERT_EQ(states.objects.size(), 4u);
    EXPECT_EQ(states.objects[0], fd::Value(true));
    EXPECT_EQ(states.objects[1], fd::Value(false));
    EXPECT_EQ(states.objects[2], fd::Value(true));
    EXPECT_EQ(states.objects[3], fd::Value(false));
}

// Start, stop and mute from three threads at once (run under the
// ThreadSanitizer preset too): every start ends stopped and the logins are
// given back.
TEST_F(DoorTalkUnlockTest, StartStopAndMuteFromThreeThreads)
{
    auto s = station();
    auto& talk = MMDeviceManager::instance();
    std::atomic<bool> go{false};
    auto wait = [&] {
        while (!go.load()) std::this_thread::yield();
    };
    std::thread starter([&] {
        wait();
        for (int i = 0; i < 4; ++i) talk.startTalkToDevice(s, 0, 0, {}, false);
    });
    std::thread stopper([&] {
        wait();
        for (int i = 0; i < 4; ++i) talk.stopTalkToDevice({}, false);
    });
    std::thread muter([&] {
        wait();
        for (int i = 0; i < 20; ++i) talk.switchMuteDevice([](bool) {});
    });
    go = true;
    starter.join();
    stopper.join();
    muter.join();
    talk.stopTalkToDevice({}, false);
    talk.drain();
    EXPECT_FALSE(talk.isTalking());
    EXPECT_EQ(refs(*s), 0);
}

struct UnlockCase {
    const char* name;
    bool listed;            // "accessControl.openDoor" in the device's method list
    const char* deviceClass;
    bool silent;            // the station does not answer the door call
    int opened;             // -2: no opening; -1: without an instance; else the channel
    const char* tip;
};

void PrintTo(const UnlockCase& c, std::ostream* os)
{
    *os << c.name;
}

class DoorUnlockTable : public DoorStationTest, public ::testing::WithParamInterface<UnlockCase> {};

TEST_P(DoorUnlockTable, TheDoorOfTheStationShown)
{
    const UnlockCase& c = GetParam();
    if (!c.listed) {
        auto methods = talvo::demo::DemoVideoTalk::methods();
        methods.erase(std::remove(methods.begin(), methods.end(), "accessControl.openDoor"), methods.end());
        m_domain.setMethods(methods);
    }
    m_phone.setDeviceClass(c.deviceClass);
    if (c.silent) {
        talvo::demo::DemoDomain::Script silence;
        silence.kind = talvo::demo::DemoDomain::Script::Silence;
        m_domain.script("accessControl.openDoor", silence);
    }
    auto s = station();
    openDoorRoot();
    // The station shown (its video need not play for the door).
    live().liveManager()->mDevice = s;
    ASSERT_TRUE(m_driver.tap("image:door_livepreview_softkey_vto_n").ok) << screen();
    ASSERT_NE(screen().find(QXPubfun::DPLocalizedString("door_open_makesure")), std::string::npos) << screen();
    ASSERT_TRUE(m_driver.alert("1").ok) << screen();
    ASSERT_TRUE(until([&] { return seenTip(c.tip) && !QXHudPrecess::sharedInstance().HUD(); }, 20)) << screen();
    const auto openings = m_phone.openings();
    if (c.opened == -2) {
        EXPECT_TRUE(openings.empty());
    } else {
        ASSERT_EQ(openings.size(), 1u);
        EXPECT_EQ(openings[0].channel, c.opened);
        EXPECT_EQ(openings[0].target, "");
    }
    EXPECT_EQ(refs(*s), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DoorUnlockTable,
    ::testing::Values(UnlockCase{"Listed", true, "VTO", false, 0, "open_door_success"},
                      UnlockCase{"StationWithoutTheMethod", false, "VTO", false, -1, "open_door_success"},
                      UnlockCase{"OtherClass", false, "IPC", false, -2, "open_door_failed"},
                      UnlockCase{"NoAnswer", true, "VTO", true, -2, "open_door_failed"}),
    [](const ::testing::TestParamInfo<UnlockCase>& info) { return std::string(info.param.name); });

// Talking to one station while another is shown: the door of the one
// talked to opens.
TEST_F(DoorTalkUnlockTest, UnlockGoesToTheStationTalkedTo)
{
    auto shown = station({}, "Shown");
    auto talked = station({}, "Talked");
    openDoorRoot();
    live().liveManager()->mDevice = shown;
    live().talkManager()->mDevice = talked;
    live().unLockVTO();
    ASSERT_TRUE(until([&] { return seenTip("open_door_success") && !QXHudPrecess::sharedInstance().HUD(); }))
        << screen();
    // Both stations share the phone's domain: the opening came through the
    // talked-to station's connection.
    ASSERT_EQ(m_phone.openings().size(), 1u);
    EXPECT_GT(demo(1).loginsAccepted(), 0);
    EXPECT_EQ(demo(0).loginsAccepted(), 0);
}

}  // namespace
}  // namespace talvo::app::test
