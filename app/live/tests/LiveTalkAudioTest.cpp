// Talk from the live page reaches the device as sound: the microphone is a
// tone made by sox, the device answers the talk-format query and keeps the
// session's audio as a WAV file the way the demo device program does, and
// python3 measures the kept tone's frequency.
#include <gtest/gtest.h>

#include <string>

#include "app/core/QXDeviceManager.h"
#include "app/core/QXHudPrecess.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "platform/audio/Audio.h"
#include "platform/foundation/Permissions.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoTalkKeeper.h"
#include "tools/demo-device/DemoTalkTone.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {
namespace {

namespace audio = talvo::platform::audio;

// Sends a known tone through the whole talk path and measures it at the far end. The fixture
// writes the tone to a file, makes that file the microphone and gives the demo device a keeper
// that stores what arrives; the test starts and stops a talk with the page's own button handler
// and measures the kept file. A second fixture leaves the device without talk formats to check the
// failing start. The frequency is shared by the generator and the final check, so both change
// together.
constexpr int kToneHz = 700;

class LiveTalkAudioTest : public LiveDemoTest {
protected:
    LiveTalkAudioTest()
        : LiveDemoTest({.channels = 1, .user = "admin", .password = "admin", .checkLogin = false, .talks = true}),
          m_keeper(m_dir.path())
    {
    }
    void SetUp() override
    {
        // A skip here leaves SetUp before LiveDemoTest::SetUp has run, yet GoogleTest still calls
        // TearDown, so the base's TearDown must cope with that.
        if (!talvo::test::haveProgram("sox")) GTEST_SKIP() << "sox is needed for the microphone's tone";
        if (const std::string missing = talvo::test::missingPython("numpy"); !missing.empty())
            GTEST_SKIP() << missing;
        m_tone = m_dir.file("tone.wav");
        // Six seconds at 8000 Hz make 48000 mono samples of 16 bits, four times the 12000 the test
        // waits for.
        const auto made = talvo::test::runCommand("sox -n -r 8000 -c 1 -b 16 " + m_tone + " synth 6 sine " +
                                                      std::to_string(kToneHz) + " vol 0.5",
                                                  true);
        ASSERT_EQ(made.status, 0) << made.output;
        ASSERT_TRUE(liveTalkSound());
        audio::Configuration c;
        c.output = audio::OutputBackend::Null;
        c.input = audio::InputSource::File;
        c.inputFile = m_tone;
        // Set before LiveDemoTest::SetUp, so that whatever the base starts already finds the file
        // as its microphone.
        audio::configure(c);
        LiveDemoTest::SetUp();
    }
    void TearDown() override
    {
        LiveDemoTest::TearDown();
        // The audio configuration is not part of the fixture. Without this reset, later tests in
        // the process would keep an input file that belongs to this test's temporary directory.
        audio::Configuration c;
        c.output = audio::OutputBackend::Null;
        c.input = audio::InputSource::Tone;
        audio::configure(c);
    }
    void installServices(talvo::demo::DemoDevice& device) override
    {
        talvo::demo::installTalkFormats(device);
        // The device gets a pointer to a member of this fixture, so it must not report talk audio
        // after the fixture is gone.
        device.setTalkObserver(&m_keeper);
    }
    static bool talking() { return QXDeviceManager::instance().isTalking(); }

    // Must stay declared before m_keeper: members are built in declaration order, and the
    // constructor passes m_dir.path() to the keeper.
    talvo::test::TempDir m_dir{"live-talk-audio"};
    talvo::demo::TalkKeeper m_keeper;
    std::string m_tone;
};

TEST_F(LiveTalkAudioTest, TalkButtonSendsTheMicrophoneToneToTheDevice)
{
    auto demo = addDemo("live-talk-audio-demo", 1);
    ASSERT_TRUE(playInFirstWindow(page(), demo->m_Channels[0]));
    platform::foundation::Permissions::setStatus(platform::foundation::Permission::Microphone,
                                                 platform::foundation::AuthorizationStatus::Authorized);
    // The qualified name calls this class's handler directly, without virtual dispatch. The same
    // call below ends the talk, because the handler toggles.
    page().QXLivePreviewViewController::onClickTalkerButton();
    ASSERT_TRUE(waitLive([&] { return talking() && noHud(); })) << driver.screen();
    // A second and a half of sound at 8 kHz reaches the device.
    ASSERT_TRUE(waitLive([&] { return m_keeper.samples() >= 12000; })) << m_keeper.samples();
    page().QXLivePreviewViewController::onClickTalkerButton();
    ASSERT_TRUE(waitLive([&] { return !talking() && noHud(); }));
    // Waited for separately, since the file may appear later than the moment the app reports the
    // talk as ended.
    ASSERT_TRUE(waitLive([&] { return !m_keeper.files().empty(); })) << "the talk's stop kept no file";
    ASSERT_EQ(m_keeper.error(), "");
    const std::string kept = m_keeper.files().front();
    int rate = 0;
    double hz = 0;
    std::string output;
    ASSERT_TRUE(talvo::demo::measureTalkTone(kept, m_dir.path(), rate, hz, output)) << output;
    EXPECT_EQ(rate, 8000);
    // Two percent of 700 allows 14 Hz either way, so 686 to 714 passes.
    EXPECT_NEAR(hz, kToneHz, kToneHz * 0.02) << output;
}

// A device that names no talk format: the talk cannot start; the waiting
// overlay stays up until the page says so, and no talk runs.
class LiveTalkWithoutFormatsTest : public LiveTalkAudioTest {
protected:
    // The keeper stays attached although the formats are left out; otherwise a sample count of
    // zero would prove nothing.
    void installServices(talvo::demo::DemoDevice& device) override { device.setTalkObserver(&m_keeper); }
};

TEST_F(LiveTalkWithoutFormatsTest, TalkThatCannotStartSaysSoBehindTheOverlay)
{
    auto demo = addDemo("live-talk-no-formats-demo", 1);
    ASSERT_TRUE(playInFirstWindow(page(), demo->m_Channels[0]));
    platform::foundation::Permissions::setStatus(platform::foundation::Permission::Microphone,
                                                 platform::foundation::AuthorizationStatus::Authorized);
    page().QXLivePreviewViewController::onClickTalkerButton();
    EXPECT_TRUE(QXHudPrecess::sharedInstance().HUD()) << "the overlay is up while the talk starts";
    // Accepts the message either as its English text or as its quoted key, so the test does not
    // depend on whether the text is translated.
    auto failed = [&] {
        const std::string screen = driver.screen();
        return screen.find("Talk could not be started") != std::string::npos ||
               screen.find("\"preview_talk_failed\"") != std::string::npos;
    };
    int overlayDown = 0;
    ASSERT_TRUE(waitLive([&] {
        // The failure is tested first, so a poll that finds the message is not counted even if the
        // overlay has already gone. What counts is a poll that sees neither of them.
        if (failed()) return true;
        if (!QXHudPrecess::sharedInstance().HUD()) ++overlayDown;
        return false;
    })) << driver.screen();
    EXPECT_EQ(overlayDown, 0) << "the screen was left without the overlay before the failure showed";
    EXPECT_FALSE(talking());
    EXPECT_EQ(m_keeper.samples(), 0u);
}

}  // namespace
}  // namespace talvo::app::test
