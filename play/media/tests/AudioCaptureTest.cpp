// Capture for talk: speech from espeak-ng through the file source arrives
// block for block; nothing is delivered after Stop returns; failed pulls are
// not handed on.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "play/media/tests/AudioTestSupport.h"

namespace Talvo::Play {
namespace {

using talvo::test::runCommand;

// Each test hands Collector::onBlock and a Collector pointer to CAudioRecorder::Start, and the
// recorder calls back from another thread while the test polls the counters or bytes(). The calls
// and inside members are atomics because the test reads them without the lock, while blocks is
// touched only under m. The calls counter rises on entry, before the block is stored, so a count
// can run ahead of blocks. Each Collector is declared before its recorder and so is destroyed
// after it, which keeps the user pointer valid until the recorder is gone.
struct Collector {
    std::mutex m;
    std::vector<std::vector<uint8_t>> blocks;
    std::atomic<bool> inside{false};
    std::atomic<int> calls{0};
    int delayMs = 0;

    static void onBlock(unsigned char* data, unsigned length, void* user)
    {
        auto* self = static_cast<Collector*>(user);
        self->inside = true;
        ++self->calls;
        // The sleep comes before the lock is taken, so a slow delivery lengthens the time inside
        // is true without holding up bytes().
        if (self->delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(self->delayMs));
        {
            std::lock_guard lk(self->m);
            self->blocks.emplace_back(data, data + length);
        }
        self->inside = false;
    }
    size_t bytes()
    {
        std::lock_guard lk(m);
        size_t n = 0;
        for (auto& b : blocks) n += b.size();
        return n;
    }
};

using talvo::test::waitFor;

TEST(AudioCapture, SpeechFromTheFileSourceArrivesBlockForBlock)
{
    if (!talvo::test::haveProgram("espeak-ng") || !talvo::test::haveProgram("sox"))
        GTEST_SKIP() << "espeak-ng or sox is not installed";
    talvo::test::TempDir dir("speech");
    ASSERT_EQ(runCommand("espeak-ng -w " + dir.file("speech.wav") + " 'the door station is calling'").status, 0);
    // The format must equal the one given to Start below (8000 Hz, 16 bits, mono), as the test
    // compares raw bytes.
    ASSERT_EQ(runCommand("sox " + dir.file("speech.wav") + " -r 8000 -b 16 -c 1 -e signed-integer " +
                         AudioTest::captureInputPath())
                  .status,
              0);
    auto speech = AudioTest::readWav(AudioTest::captureInputPath());
    ASSERT_GT(speech.data.size(), 8000u);

    Collector got;
    CAudioRecorder recorder;
    ASSERT_NE(recorder.Start(Collector::onBlock, 1, 16, 8000, 640, &got), 0);
    // The file source paces its blocks in real time: the speech's own length
    // (about 2 s) plus room for a loaded machine.
    ASSERT_TRUE(waitFor([&] { return got.bytes() >= speech.data.size(); }, std::chrono::seconds(20)));
    recorder.Stop();
    std::lock_guard lk(got.m);
    std::vector<uint8_t> all;
    for (auto& b : got.blocks) {
        EXPECT_EQ(b.size(), 1024u) << "512 frames of 16 bits per call, whatever length was asked";
        all.insert(all.end(), b.begin(), b.end());
    }
    // The last block may run past the speech, so only the front of all is compared. This check
    // must come first, since std::equal reads as many bytes from all as the speech has.
    ASSERT_GE(all.size(), speech.data.size());
    EXPECT_TRUE(std::equal(speech.data.begin(), speech.data.end(), all.begin()));
}

TEST(AudioCapture, NothingIsDeliveredAfterStopReturns)
{
    Collector slow;
    slow.delayMs = 30;
    CAudioRecorder recorder;
    ASSERT_NE(recorder.Start(Collector::onBlock, 1, 16, 8000, 1024, &slow), 0);
    ASSERT_TRUE(waitFor([&] { return slow.calls >= 3; }));
    // Stop while a slow delivery is likely in progress.
    ASSERT_TRUE(waitFor([&] { return slow.inside.load(); }));
    recorder.Stop();
    EXPECT_FALSE(slow.inside) << "Stop returned during a delivery";
    const int calls = slow.calls;
    // A block of 512 frames at 8000 Hz lasts 64 ms, so 300 ms leaves room for four more deliveries
    // if any were still coming.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(slow.calls, calls);
}

TEST(AudioCapture, ASecondStartTakesOverTheDeliveries)
{
    Collector first, second;
    CAudioRecorder recorder;
    ASSERT_NE(recorder.Start(Collector::onBlock, 1, 16, 8000, 1024, &first), 0);
    ASSERT_TRUE(waitFor([&] { return first.calls >= 1; }));
    ASSERT_NE(recorder.Start(Collector::onBlock, 1, 16, 8000, 1024, &second), 0);
    const int firstCalls = first.calls;
    ASSERT_TRUE(waitFor([&] { return second.calls >= 2; }));
    // One more call is allowed, because a delivery to first may already be under way when its
    // count is read.
    EXPECT_LE(first.calls, firstCalls + 1);
    // Another rate sets the format again; blocks go on.
    ASSERT_NE(recorder.Start(Collector::onBlock, 1, 16, 16000, 1024, &second), 0);
    // Read after the restart, so deliveries counted before it cannot satisfy the wait.
    const int before = second.calls;
    ASSERT_TRUE(waitFor([&] { return second.calls >= before + 2; }));
    recorder.Stop();
}

TEST(AudioCapture, ABlockWhosePullFailedIsNotHandedOn)
{
    Collector got;
    CAudioRecorder recorder;
    ASSERT_NE(recorder.Start(Collector::onBlock, 1, 16, 8000, 1024, &got), 0);
    ASSERT_TRUE(waitFor([&] { return got.calls >= 1; }));
    auto* capture = CAudioRecordInterface::Instance();
    const unsigned failedBefore = capture->FailedPulls();
    recorder.Stop();
    const int calls = got.calls;
    // A call that is not the unit's own capture call finds nothing to pull.
    ASSERT_NE(recorder.Start(Collector::onBlock, 1, 16, 8000, 1024, &got), 0);
    // Stopping the unit and not the recorder leaves the recorder started but quiet, so only the
    // direct call below could change got.calls.
    CAudioGlobal::Instance()->GetAudioUnit()->stop();
    const int callsStopped = got.calls;
    EXPECT_NE(CAudioRecordInterface::recordingCallback(capture, 512), 0);
    EXPECT_EQ(got.calls, callsStopped);
    // Compared as a difference, because the count belongs to the shared instance and may not start
    // at zero.
    EXPECT_EQ(capture->FailedPulls(), failedBefore + 1);
    EXPECT_GE(callsStopped, calls);
    CAudioGlobal::Instance()->GetAudioUnit()->start();
    recorder.Stop();
}

}  // namespace
}  // namespace Talvo::Play
