// The voice unit over the clock-paced backends: output pace, the recording
// as a WAV file others can read, the tone and file sources, pulls outside an
// input call, and the default choice on a machine without sound.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/audio/Audio.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::platform::audio {
namespace {

using namespace std::chrono_literals;

Configuration clockPaced(OutputBackend out, InputSource in)
{
    Configuration c;
    c.output = out;
    c.input = in;
    c.periodFrames = 256;
    return c;
}

TEST(VoiceUnit, OutputIsPulledAtTheSampleRate)
{
    using Clock = std::chrono::steady_clock;
    configure(clockPaced(OutputBackend::Null, InputSource::Silence));
    auto unit = makeVoiceUnit();
    // The output thread's pulls, and the time it was not given: before its
    // first pull (the pace starts there), and every pause of more than a
    // second between two pulls (time the pacer lets go; a shorter one it
    // makes up at once).
    struct {
        std::mutex m;
        unsigned frames = 0;
        Clock::time_point first{}, last{};
        Clock::duration lost{};
    } pulls;
    unit->setOutputFormat({8000, 16, 1});
    unit->setRenderCallback([&](AudioBufferList& list, unsigned n) {
        EXPECT_EQ(list.buffers[0].dataByteSize, n * 2);
        const auto now = Clock::now();
        std::lock_guard lk(pulls.m);
        if (pulls.first == Clock::time_point{}) pulls.first = now;
        else if (now - pulls.last > 1s) pulls.lost += now - pulls.last;
        pulls.last = now;
        pulls.frames += n;
        return 0;
    });
    const auto start = Clock::now();
    unit->start();
    std::this_thread::sleep_for(1s);
    // The sound pulled keeps up with the clock over the time the thread was
    // given (it runs one or two periods ahead, so not even a period short):
    // wait for a moment the thread is not held off.
    unsigned frames = 0;
    double given = 0;
    EXPECT_TRUE(test::waitFor(
        [&] {
            const auto now = Clock::now();
            std::lock_guard lk(pulls.m);
            frames = pulls.frames;
            if (pulls.first == Clock::time_point{}) return false;
            given = std::chrono::duration<double>(now - pulls.first - pulls.lost).count();
            return frames >= 8000 * given;
        },
        20s))
        << frames << " frames pulled in " << given << " s given to the output thread";
    unit->stop();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(unit->outputName(), "null");
    // One period runs ahead of the clock, never more.
    std::lock_guard lk(pulls.m);
    EXPECT_LE(pulls.frames, unsigned(8000 * seconds) + 256);
}

TEST(VoiceUnit, RecordingKeepsTheSoundAndWritesAWavFile)
{
    test::TempDir dir("recording");
    auto c = clockPaced(OutputBackend::Recording, InputSource::Silence);
    c.pace = 8;
    c.recordingPath = dir.file("out.wav");
    configure(c);
    Recording::clear();
    auto unit = makeVoiceUnit();
    unit->setOutputFormat({16000, 16, 2});
    std::atomic<int> next{0};
    unit->setRenderCallback([&](AudioBufferList& list, unsigned) {
        auto* p = static_cast<int16_t*>(list.buffers[0].data);
        for (unsigned i = 0; i < list.buffers[0].dataByteSize / 2; ++i) p[i] = int16_t(next++);
        return 0;
    });
    unit->start();
    for (int i = 0; i < 2000 && Recording::size() < 32000; ++i) std::this_thread::sleep_for(10ms);
    unit->stop();
    EXPECT_EQ(Recording::format(), (StreamFormat{16000, 16, 2}));
    auto bytes = Recording::bytes();
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) ASSERT_EQ(int16_t(bytes[i] | bytes[i + 1] << 8), int16_t(i / 2));
    if (!test::haveProgram("soxi")) GTEST_SKIP() << "sox is not installed";
    EXPECT_EQ(test::runCommand("soxi -r " + c.recordingPath).output, "16000\n");
    EXPECT_EQ(test::runCommand("soxi -c " + c.recordingPath).output, "2\n");
    EXPECT_EQ(test::runCommand("soxi -s " + c.recordingPath).output, std::to_string(bytes.size() / 4) + "\n");
}

// Collects what the input side delivers.
struct Captured {
    std::mutex m;
    std::vector<uint8_t> bytes;
    int calls = 0;

    // Waits until the deliveries satisfy done (bounded by 20 s).
    template <class Done>
    void waitFor(Done done)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
            std::lock_guard lk(m);
            if (done(*this)) return;
        }
        ADD_FAILURE() << "the input side delivered too little";
    }
};

void collect(VoiceUnit& unit, Captured& got);

// A unit capturing 8 kHz mono into got, started; returns once its capture
// has called twice.
std::unique_ptr<VoiceUnit> capturingUnit(Captured& got)
{
    auto unit = makeVoiceUnit();
    unit->setInputFormat({8000, 16, 1});
    collect(*unit, got);
    unit->start();
    got.waitFor([](Captured& c) { return c.calls >= 2; });
    return unit;
}

void collect(VoiceUnit& unit, Captured& got)
{
    unit.setInputCallback([&](unsigned frames) {
        std::vector<uint8_t> block(frames * 2);
        const int status = unit.pullInput(block.data(), block.size());
        EXPECT_EQ(status, kUnitNoErr);
        EXPECT_EQ(unit.pullInput(block.data(), block.size() + 2), kUnitErrTooLarge);
        std::lock_guard lk(got.m);
        got.bytes.insert(got.bytes.end(), block.begin(), block.end());
        ++got.calls;
        return status;
    });
}

TEST(VoiceUnit, ToneSourceDeliversTheTone)
{
    auto c = clockPaced(OutputBackend::Null, InputSource::Tone);
    c.pace = 10;
    c.toneHz = 500;
    configure(c);
    auto unit = makeVoiceUnit();
    Captured got;
    unit->setInputFormat({8000, 16, 1});
    collect(*unit, got);
    unit->start();
    got.waitFor([](Captured& c) { return c.bytes.size() >= 16000; });
    unit->stop();
    std::vector<uint8_t> b;
    {
        std::lock_guard lk(got.m);
        ASSERT_GE(got.bytes.size(), 16000u);
        b.assign(got.bytes.begin(), got.bytes.begin() + 16000);
    }
    int crossings = 0, peak = 0;
    for (size_t i = 2; i + 1 < b.size(); i += 2) {
        const int prev = int16_t(b[i - 2] | b[i - 1] << 8), cur = int16_t(b[i] | b[i + 1] << 8);
        if ((prev < 0) != (cur < 0)) ++crossings;
        peak = std::max(peak, std::abs(cur));
    }
    EXPECT_NEAR(crossings, 1000, 4) << "500 Hz for one second";
    EXPECT_NEAR(peak, 16384, 200);
    EXPECT_EQ(unit->inputName(), "tone");
}

// The process keeps one unit whose capture runs on: a microphone
// configured anew reaches it without a new unit.
TEST(VoiceUnit, ARunningCaptureTakesTheMicrophoneConfiguredAnew)
{
    configure(clockPaced(OutputBackend::Null, InputSource::Silence));
    Captured got;
    auto unit = capturingUnit(got);
    EXPECT_EQ(unit->inputName(), "silence");
    auto tone = clockPaced(OutputBackend::Null, InputSource::Tone);
    tone.pace = 10;
    configure(tone);
    std::size_t from = 0;
    {
        std::lock_guard lk(got.m);
        from = got.bytes.size();
    }
    // Sound (not silence) arrives after the change.
    got.waitFor([&](Captured& c) {
        for (std::size_t i = from; i + 1 < c.bytes.size(); i += 2)
            if (int16_t(c.bytes[i] | c.bytes[i + 1] << 8) != 0) return true;
        return false;
    });
    EXPECT_EQ(unit->inputName(), "tone");
    unit->stop();
}

TEST(VoiceUnit, PullsOutsideAnInputCallFail)
{
    configure(clockPaced(OutputBackend::Null, InputSource::Silence));
    auto unit = makeVoiceUnit();
    uint8_t b[16];
    EXPECT_EQ(unit->pullInput(b, sizeof b), kUnitErrNotRunning);
    EXPECT_EQ(unit->setOutputFormat({8000, 24, 1}), kUnitErrFormat);
    EXPECT_EQ(unit->setInputFormat({8000, 16, 0}), kUnitErrFormat);
}

TEST(VoiceUnit, WithoutSoundServerOrDeviceTheDefaultIsNull)
{
    test::TempDir dir("nosound");
    test::writeFile(dir.file("asound.conf"), "");
    ::setenv("PULSE_SERVER", ("unix:" + dir.file("no-server")).c_str(), 1);
    ::setenv("ALSA_CONFIG_PATH", dir.file("asound.conf").c_str(), 1);
    ::setenv("PULSE_CLIENTCONFIG", dir.file("client.conf").c_str(), 1);
    test::writeFile(dir.file("client.conf"), "autospawn = no\n");
    configure(clockPaced(OutputBackend::Default, InputSource::Default));
    Captured got;
    auto unit = capturingUnit(got);
    // The output thread opens its sink on its own: on a loaded machine the
    // capture may have run twice before it did.
    EXPECT_TRUE(test::waitFor([&] { return unit->outputName() != "none"; })) << "no output opened";
    unit->stop();
    EXPECT_EQ(unit->outputName(), "null");
    EXPECT_EQ(unit->inputName(), "silence");
    std::lock_guard lk(got.m);
    EXPECT_TRUE(std::all_of(got.bytes.begin(), got.bytes.end(), [](uint8_t v) { return v == 0; }));
}

TEST(AudioSessionFacade, RecordsWhatIsAskedAndCallsItsListeners)
{
    auto& s = AudioSession::shared();
    std::vector<int> reasons;
    std::vector<unsigned> states;
    s.initialize([&](unsigned st) { states.push_back(st); });
    s.addRouteChangeListener([&](int r) { reasons.push_back(r); });
    s.setCategory(SessionCategory::PlayAndRecord);
    EXPECT_EQ(s.category(), SessionCategory::PlayAndRecord);
    s.failActivations(1);
    EXPECT_NE(s.setActive(true), 0);
    EXPECT_EQ(s.setActive(true), 0);
    EXPECT_TRUE(s.active());
    s.changeRoute("Headphone", kRouteChangeNewDeviceAvailable);
    EXPECT_EQ(s.routeName(), "Headphone");
    s.interrupt(kBeginInterruption);
    EXPECT_FALSE(s.active());
    EXPECT_EQ(reasons, std::vector<int>{kRouteChangeNewDeviceAvailable});
    EXPECT_EQ(states, std::vector<unsigned>{kBeginInterruption});
}

}  // namespace
}  // namespace talvo::platform::audio
