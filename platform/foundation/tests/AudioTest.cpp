/*
 * Checks sound playback, the audio session and the device facts against a clock that the tests
 * move themselves. The AudioTest fixture has sox write real sound files, and a shared
 * FinishRecorder notes the moment at which a player reports its end. Playback tests move time on
 * with MainLoop::advance and read the recorder between steps, while session tests queue events and
 * run the listeners with MainLoop::settle. Tests that need a generated sound are skipped where sox
 * is missing.
 */
#include <gtest/gtest.h>

#include "PlatformFixture.h"
#include "platform/foundation/Audio.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::platform::foundation {
namespace {

// Delegate that keeps the time of each finish callback. Times count from kDefaultStart, where the
// platform clock of a fresh test begins, so a test can compare them with the sum of its own
// advances. The vector also counts the callbacks: empty means that no sound has ended yet.
class FinishRecorder : public AudioPlayerDelegate {
public:
    void audioPlayerDidFinishPlaying(AudioPlayer& player, bool ok) override
    {
        finishedAt.push_back(now().since1970 - PlatformConfig::kDefaultStart);
        EXPECT_TRUE(ok);
        // The player must have left its playing state before it calls the delegate, not after the
        // call returns.
        EXPECT_FALSE(player.isPlaying());
    }
    std::vector<double> finishedAt;
};

class AudioTest : public test::PlatformTest {
protected:
    // A sound made by sox, its length asked of sox as well.
    std::string soxSound(const std::string& name, const std::string& duration, double* soxSeconds)
    {
        std::string path = m_dir.file(name);
        // The extension in the path picks the container, so one helper makes wav, aiff and caf
        // files. At 8000 samples a second, 2.5 seconds are exactly 20000 samples, and no rounding
        // creeps into the length.
        auto r = talvo::test::runCommand("sox -n -r 8000 -c 1 " + path + " synth " + duration + " sine 440", true);
        EXPECT_EQ(r.status, 0) << r.output;
        auto d = talvo::test::runCommand("soxi -D " + path);
        EXPECT_EQ(d.status, 0);
        *soxSeconds = std::stod(d.output);
        return path;
    }
};

// Runs the same timing check on three containers, with the length reported by sox as the reference
// for both the player's duration and the finish time.
TEST_F(AudioTest, DidFinishComesAfterTheSoundsDurationOnThePlatformClock)
{
    if (!talvo::test::haveProgram("sox")) GTEST_SKIP() << "sox is missing";
    for (const char* name : {"ring.wav", "ring.aiff", "b.caf"}) {
        double soxSeconds = 0;
        std::string path = soxSound(name, "2.5", &soxSeconds);
        EXPECT_DOUBLE_EQ(soxSeconds, 2.5);
        std::string error;
        auto player = AudioPlayer::withContentsOfFile(path, &error);
        ASSERT_TRUE(player) << error;
        EXPECT_DOUBLE_EQ(player->duration(), soxSeconds) << name;
        auto recorder = std::make_shared<FinishRecorder>();
        player->setDelegate(recorder);
        // Read afresh on each pass, because every earlier sound has already moved the clock on by
        // 2.4 + 1.0 seconds.
        double start = now().since1970 - PlatformConfig::kDefaultStart;
        EXPECT_TRUE(player->play());
        // Stops 0.1 seconds short of the end, so a callback that comes early would show up in the
        // recorder.
        EXPECT_TRUE(MainLoop::advance(2.4));
        EXPECT_TRUE(recorder->finishedAt.empty());
        EXPECT_NEAR(player->currentTime(), 2.4, 1e-6);
        // This step runs to 3.4 seconds, well past the end at 2.5. The recorder must still read
        // 2.5, so the callback has to run with the clock at its due time and not at the end of the
        // step.
        EXPECT_TRUE(MainLoop::advance(1.0));
        ASSERT_EQ(recorder->finishedAt.size(), 1u) << name;
        EXPECT_DOUBLE_EQ(recorder->finishedAt[0] - start, soxSeconds);
    }
}

// One recorder listens to two players of the same one-second file, so a callback from either of
// them would be seen.
TEST_F(AudioTest, StoppedOrDroppedPlayersTellNothing)
{
    if (!talvo::test::haveProgram("sox")) GTEST_SKIP() << "sox is missing";
    double seconds = 0;
    std::string path = soxSound("b.wav", "1", &seconds);
    auto recorder = std::make_shared<FinishRecorder>();
    auto first = AudioPlayer::withContentsOfFile(path);
    first->setDelegate(recorder);
    first->play();
    MainLoop::advance(0.5);
    // A second sound replaces the first: dropping it ends its sound.
    auto second = AudioPlayer::withContentsOfFile(path);
    second->setDelegate(recorder);
    second->play();
    // The first sound was due at 1.0 and the clock stands at 0.5. The next step ends at 1.3, so a
    // callback left over from the dropped player would fall inside it. The second sound, begun at
    // 0.5, is not due before 1.5.
    first.reset();
    MainLoop::advance(0.8);
    EXPECT_TRUE(recorder->finishedAt.empty());
    second->stop();
    // Stopping keeps the position instead of going back to the beginning; the resumed play below
    // depends on that.
    EXPECT_NEAR(second->currentTime(), 0.8, 1e-6);
    MainLoop::advance(5);
    EXPECT_TRUE(recorder->finishedAt.empty());
    // Resumed, it plays the rest.
    second->play();
    MainLoop::advance(5);
    ASSERT_EQ(recorder->finishedAt.size(), 1u);
    // Half a second of the first sound, 0.8 of the second, 5 seconds stopped and the remaining 0.2
    // give 6.5. Starting over from the beginning would give 7.3.
    EXPECT_NEAR(recorder->finishedAt[0], 0.5 + 0.8 + 5 + 0.2, 1e-6);
    // Resuming counts as a start of its own: one entry for the first player and two for the
    // second, in order of the calls.
    EXPECT_EQ(AudioPlayer::startedSounds(), (std::vector<std::string>{path, path, path}));
}

TEST_F(AudioTest, FilesThatAreNoSoundAreRefused)
{
    std::string error;
    EXPECT_FALSE(AudioPlayer::withContentsOfFile(m_dir.file("missing.caf"), &error));
    EXPECT_FALSE(error.empty());
    // The text begins with the four letters of a real wav header, so a loader that looks no
    // further than those would accept it.
    ASSERT_TRUE(writeFileBytes(m_dir.file("text.wav"), std::string_view("RIFF but not really"), false));
    EXPECT_FALSE(AudioPlayer::withContentsOfFile(m_dir.file("text.wav"), &error));
}

// Walks one shared session through category, route change, interruption and failing activations.
// The steps build on each other: the attempt count at the end includes the activation near the
// top.
TEST_F(AudioTest, SessionFacadeWithRouteAndInterruptionListenersOnMain)
{
    AudioSession& s = AudioSession::shared();
    EXPECT_TRUE(s.setCategory(AudioCategory::PlayAndRecord, kAudioCategoryOptionDefaultToSpeaker));
    EXPECT_EQ(s.category(), AudioCategory::PlayAndRecord);
    EXPECT_EQ(s.categoryOptions(), unsigned{kAudioCategoryOptionDefaultToSpeaker});
    EXPECT_TRUE(s.setActive(true));
    EXPECT_EQ(s.currentRouteName(), "Speaker");

    std::vector<std::string> heard;
    // The route is read when the listener runs, not when the change is made, so the listener sees
    // the route already switched.
    s.addRouteChangeListener([&](AudioRouteChangeReason r) {
        EXPECT_TRUE(isMainThread());
        heard.push_back("route " + std::to_string(static_cast<int>(r)) + " " + AudioSession::shared().currentRouteName());
    });
    auto id = s.addInterruptionListener([&](AudioInterruption i) { heard.push_back("interruption " + std::to_string(static_cast<int>(i))); });
    s.changeRoute("Headphone", AudioRouteChangeReason::NewDeviceAvailable);
    // Changing the route merely queues the listeners; they run on the main thread once the loop
    // settles.
    EXPECT_TRUE(heard.empty());
    EXPECT_TRUE(MainLoop::settle());
    s.interrupt(AudioInterruption::Began);
    // The session turns inactive at once, before any listener has heard of the interruption.
    EXPECT_FALSE(s.isActive());
    EXPECT_TRUE(MainLoop::settle());
    // Removed between the two interruptions, so the list below holds the first and not the second.
    s.removeListener(id);
    s.interrupt(AudioInterruption::Ended);
    EXPECT_TRUE(MainLoop::settle());
    EXPECT_EQ(heard, (std::vector<std::string>{"route 1 Headphone", "interruption 1"}));

    // Activations that fail, as after a call: the caller retries.
    s.failActivations(2);
    std::string error;
    EXPECT_FALSE(s.setActive(true, &error));
    EXPECT_FALSE(s.setActive(true));
    EXPECT_TRUE(s.setActive(true));
    // The first activation, the two that were made to fail and the one that then succeeded: failed
    // attempts count too.
    EXPECT_EQ(s.activationAttempts(), 4);
    EXPECT_TRUE(s.overrideOutputAudioPort(AudioRouteOverride::Speaker));
    EXPECT_EQ(s.outputOverride(), AudioRouteOverride::Speaker);
}

// Capabilities are derived from the version text: bar tinting appears between 6.1 and 7.1.2, the
// other three between 7.1.2 and 8.4.
TEST_F(AudioTest, DeviceFactsFollowTheSystemVersion)
{
    struct Case {
        const char* version;
        bool barTint, alertController, nativeScale;
        double number;
    } cases[] = {{"6.1", false, false, false, 6.1}, {"7.1.2", true, false, false, 7.1},
                 {"8.4", true, true, true, 8.4},    {"9.3", true, true, true, 9.3}};
    for (const auto& c : cases) {
        Device::setSystemVersion(c.version);
        EXPECT_EQ(Device::answers(Capability::BarTintColor), c.barTint) << c.version;
        EXPECT_EQ(Device::answers(Capability::AlertController), c.alertController) << c.version;
        EXPECT_EQ(Device::answers(Capability::NativeScale), c.nativeScale) << c.version;
        EXPECT_EQ(Device::answers(Capability::RemoteNotificationRegistration), c.alertController) << c.version;
        // The number keeps major and minor and drops the rest, so "7.1.2" becomes 7.1.
        EXPECT_DOUBLE_EQ(Device::systemVersionNumber(), c.number);
        EXPECT_EQ(Device::systemVersionNumber() > 7.9, c.alertController);
    }
    EXPECT_EQ(Device::screenBounds(), kScreenTall);
    DeviceProfile small;
    small.screen = kScreenShort;
    small.idiom = Idiom::Tablet;
    // Starting the platform again swaps in the new profile, after which screen and idiom answer
    // from it.
    startPlatform(small);
    EXPECT_EQ(Device::screenBounds(), kScreenShort);
    EXPECT_EQ(Device::userInterfaceIdiom(), Idiom::Tablet);
    EXPECT_EQ(Device::systemVersion(), "9.3");
}

}  // namespace
}  // namespace talvo::platform::foundation
