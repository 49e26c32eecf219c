// The door live screen's talk button against the demo device: the
// microphone is a tone made by sox, the station answers the talk-format
// query and keeps the session's audio as a WAV file the way the demo device
// program does, and python3 measures the kept tone's frequency; a station
// that names no talk format says so on the waiting overlay, which stays up
// until then, at once rather than after the talk's own wait.
#include <gtest/gtest.h>

#include <string>

#include "app/core/MMDeviceManager.h"
#include "app/core/QXHudPrecess.h"
#include "app/door/DoorLiveFunctionPanel.h"
#include "app/door/DoorLivePreViewController.h"
#include "app/door/tests/DoorStationFixture.h"
#include "platform/audio/Audio.h"
#include "platform/foundation/RunLoop.h"
#include "tools/demo-device/DemoTalkKeeper.h"
#include "tools/demo-device/DemoTalkTone.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {
namespace {

namespace audio = talvo::platform::audio;
namespace fd = platform::foundation;

constexpr int kToneHz = 600;
// The talk's own wait for the station (ms).
constexpr double kTalkWaitSeconds = 2.0;

class DoorTalkButtonTest : public DoorStationTest {
protected:
    void SetUp() override
    {
        if (!talvo::test::haveProgram("sox")) GTEST_SKIP() << "sox is needed for the microphone's tone";
        if (const std::string missing = talvo::test::missingPython("numpy"); !missing.empty())
            GTEST_SKIP() << missing;
        DoorStationTest::SetUp();
        m_tone = m_dir.file("tone.wav");
        const auto made = talvo::test::runCommand("sox -n -r 8000 -c 1 -b 16 " + m_tone + " synth 6 sine " +
                                                      std::to_string(kToneHz) + " vol 0.5",
                                                  true);
        ASSERT_EQ(made.status, 0) << made.output;
        audio::Configuration c;
        c.output = audio::OutputBackend::Null;
        c.input = audio::InputSource::File;
        c.inputFile = m_tone;
        audio::configure(c);
    }
    void TearDown() override
    {
        DoorStationTest::TearDown();
        audio::Configuration c;
        c.output = audio::OutputBackend::Null;
        c.input = audio::InputSource::Tone;
        audio::configure(c);
    }
    // The station shown on the live screen, its talk kept by m_keeper.
    std::shared_ptr<DoorDevice> shownStation()
    {
        auto s = station();
        demo().setTalkObserver(&m_keeper);
        openDoorRoot();
        live().liveManager()->mDevice = s;
        return s;
    }
    static bool talking() { return MMDeviceManager::instance().isTalking(); }
    bool buttonTalking() { return live().panel()->callState(); }

    talvo::test::TempDir m_dir{"door-talk-button"};
    talvo::demo::TalkKeeper m_keeper{m_dir.path()};
    std::string m_tone;
};

TEST_F(DoorTalkButtonTest, TalkButtonSendsTheMicrophoneToneToTheStation)
{
    shownStation();
    live().callUpClick();
    ASSERT_TRUE(until([&] { return talking() && buttonTalking() && !QXHudPrecess::sharedInstance().HUD(); }))
        << screen();
    // A second and a half of sound at 8 kHz reaches the station.
    ASSERT_TRUE(until([&] { return m_keeper.samples() >= 12000; })) << m_keeper.samples();
    live().callUpClick();
    ASSERT_TRUE(until([&] { return !talking() && !buttonTalking() && !m_keeper.files().empty(); })) << screen();
    ASSERT_EQ(m_keeper.error(), "");
    int rate = 0;
    double hz = 0;
    std::string output;
    ASSERT_TRUE(talvo::demo::measureTalkTone(m_keeper.files().front(), m_dir.path(), rate, hz, output)) << output;
    EXPECT_EQ(rate, 8000);
    EXPECT_NEAR(hz, kToneHz, kToneHz * 0.02) << output;
}

// The station names no talk format: the talk cannot start. The overlay is
// up from the press until the failure shows on it, which comes within the
// talk's wait on the platform clock; then the overlay goes and no talk runs.
TEST_F(DoorTalkButtonTest, TalkThatCannotStartSaysSoOnTheOverlayWithinTheWait)
{
    shownStation();
    m_configs.back()->setSystemInfo(10, "");
    const double pressed = fd::now().since1970;
    live().callUpClick();
    EXPECT_TRUE(QXHudPrecess::sharedInstance().HUD()) << "the overlay is up while the talk starts";
    double saidAt = -1;
    int overlayDown = 0;
    ASSERT_TRUE(until([&] {
        if (seenTip("preview_talk_failed")) {
            saidAt = fd::now().since1970 - pressed;
            return true;
        }
        if (!QXHudPrecess::sharedInstance().HUD()) ++overlayDown;
        return false;
    })) << screen();
    EXPECT_EQ(overlayDown, 0) << "the screen was left without the overlay before the failure showed";
    EXPECT_LE(saidAt, kTalkWaitSeconds) << "the failure came after the talk's wait";
    // The tip holds the overlay for its second on the platform clock; the
    // app settles meanwhile (nothing but that clock is awaited), as a
    // driver's script needs to go on.
    EXPECT_TRUE(fd::MainLoop::settle()) << "the app does not settle while the failure shows";
    ASSERT_TRUE(fd::MainLoop::advance(1.1)) << "the app does not settle as the tip's second passes";
    ASSERT_TRUE(until([] { return !QXHudPrecess::sharedInstance().HUD(); })) << screen();
    EXPECT_FALSE(talking());
    EXPECT_FALSE(buttonTalking());
    EXPECT_EQ(m_keeper.samples(), 0u);
}

}  // namespace
}  // namespace talvo::app::test
