// The sound hardware as the driver sets it up: a 1 kHz tone from a WAV file
// reaches the talk capture callback through the play engine's capture path
// and the voice unit; route changes and interruptions reach both faces of
// the audio session, and the engine's session reacts (headset rule, unit
// stopped and started again).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "platform/audio/Audio.h"
#include "platform/foundation/Audio.h"
#include "platform/media/tests/MediaTestSupport.h"
#include "play/media/audio/PlayAudio.h"

namespace talvo::platform::media::test {
namespace {

constexpr double kPace = 4;  // the clock-paced sources run four times faster

struct Blocks {
    std::mutex m;
    std::string bytes;
    static void take(unsigned char* data, unsigned length, void* user)
    {
        auto* self = static_cast<Blocks*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        self->bytes.append(reinterpret_cast<const char*>(data), length);
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(m);
        return bytes.size();
    }
};

using AudioDevice = MediaAppTest;

TEST_F(AudioDevice, AToneFromAWavFileReachesTheCaptureCallback)
{
    REQUIRE_PROGRAM("sox");
    // The engine makes its voice unit once per process, with the
    // configuration of that moment, and the unit goes on reading its input
    // while nobody records (the periods are dropped). So the tone file lives
    // as long as the process, and the test starts the unit's input afresh
    // below: a run after another in the same process hears the file from its
    // start too.
    static const talvo::test::TempDir dir("media-tone");
    const std::string wav = dir.file("tone.wav");
    auto r = talvo::test::runCommand("sox -n -r 8000 -b 16 -c 1 -e signed-integer " + wav + " synth 1 sine 1000 vol 0.5",
                                     true);
    ASSERT_EQ(r.status, 0) << r.output;
    r = talvo::test::runCommand("sox " + wav + " -t raw " + dir.file("tone.raw"), true);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::string samples = talvo::test::readFile(dir.file("tone.raw"));
    ASSERT_EQ(samples.size(), 16000u);

    setUpAudioDevice({"", wav, kPace});
    auto* unit = Talvo::Play::CAudioGlobal::Instance()->GetAudioUnit();
    ASSERT_EQ(unit->inputName(), "file") << "the engine's unit was made earlier in this process with another input";
    Blocks got;
    Talvo::Play::CAudioRecorder recorder;
    ASSERT_NE(recorder.Start(Blocks::take, 1, 16, 8000, 1024, &got), 0);
    // An interruption stops the unit (no block comes while it is stopped)
    // and starts it again, and the started input opens the file anew.
    run("interrupt begin");
    ASSERT_FALSE(unit->running());
    {
        std::lock_guard<std::mutex> lock(got.m);
        got.bytes.clear();
    }
    run("interrupt end");
    ASSERT_TRUE(unit->running());
    EXPECT_TRUE(talvo::test::waitFor([&] { return got.size() >= samples.size(); }, std::chrono::seconds(20)));
    recorder.Stop();
    std::lock_guard<std::mutex> lock(got.m);
    ASSERT_GE(got.bytes.size(), samples.size());
    EXPECT_EQ(got.bytes.substr(0, samples.size()), samples) << "the file's samples, unchanged and in order";
    // 1 kHz: 2,000 sign changes in the second.
    int crossings = 0;
    auto sample = [&](size_t i) { return static_cast<int16_t>(uint8_t(got.bytes[2 * i]) | uint8_t(got.bytes[2 * i + 1]) << 8); };
    for (size_t i = 1; i < 8000; ++i) crossings += (sample(i - 1) < 0) != (sample(i) < 0);
    EXPECT_NEAR(crossings, 2000, 2);
    // After the file, silence.
    EXPECT_EQ(got.bytes.find_first_not_of('\0', samples.size()), std::string::npos);
}

TEST_F(AudioDevice, RoutesAndInterruptionsReachBothSessions)
{
    setUpAudioDevice({"", "", kPace});
    // The engine's session is set up with its first capture.
    Blocks got;
    Talvo::Play::CAudioRecorder recorder;
    ASSERT_NE(recorder.Start(Blocks::take, 1, 16, 8000, 1024, &got), 0);
    auto& engine = audio::AudioSession::shared();
    auto& app = fd::AudioSession::shared();
    EXPECT_EQ(engine.routeOverride(), audio::RouteOverride::Speaker);
    std::vector<fd::AudioRouteChangeReason> heard;
    app.addRouteChangeListener([&](fd::AudioRouteChangeReason reason) { heard.push_back(reason); });

    struct Step {
        const char* command;
        const char* route;
        audio::RouteOverride expected;
    };
    for (Step s : {Step{"route Headphone", "Headphone", audio::RouteOverride::None},
                   Step{"route Speaker", "Speaker", audio::RouteOverride::Speaker},
                   Step{"route \"Wireless Buds\"", "Wireless Buds", audio::RouteOverride::Speaker},
                   Step{"route Headset old", "Headset", audio::RouteOverride::None}}) {
        run(s.command);
        EXPECT_EQ(engine.routeName(), s.route);
        EXPECT_EQ(app.currentRouteName(), s.route);
        EXPECT_EQ(engine.routeOverride(), s.expected) << s.command;
    }
    // A category change changes nothing.
    run("route Speaker category");
    EXPECT_EQ(engine.routeOverride(), audio::RouteOverride::None);
    EXPECT_EQ(heard, (std::vector<fd::AudioRouteChangeReason>{
                         fd::AudioRouteChangeReason::NewDeviceAvailable, fd::AudioRouteChangeReason::OldDeviceUnavailable,
                         fd::AudioRouteChangeReason::NewDeviceAvailable, fd::AudioRouteChangeReason::OldDeviceUnavailable,
                         fd::AudioRouteChangeReason::CategoryChange}));

    auto* unit = Talvo::Play::CAudioGlobal::Instance()->GetAudioUnit();
    app.setActive(true);
    run("interrupt begin");
    EXPECT_FALSE(engine.active());
    EXPECT_FALSE(app.isActive());
    EXPECT_FALSE(unit->running());
    run("interrupt end");
    EXPECT_TRUE(engine.active());
    EXPECT_TRUE(unit->running());
    EXPECT_FALSE(driver.execute("interrupt now").ok);
    EXPECT_FALSE(driver.execute("route Headphone sideways").ok);
    recorder.Stop();
}

}  // namespace
}  // namespace talvo::platform::media::test
