// Audio output: the shared ring's edges, the fill routine, the outputs per
// channel, and tones made by sox coming out of the recording backend.
#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

#include "play/media/tests/AudioTestSupport.h"

namespace Talvo::Play {
namespace {

namespace pa = talvo::platform::audio;
using talvo::test::runCommand;

// Byte i holds seed + 7 * i modulo 256, so seed 3 gives 3, 10, 17 and so on. As 7 is odd, the
// values repeat only after 256 bytes, and a lost or shifted byte shows up in a comparison.
std::vector<uint8_t> pattern(size_t n, uint8_t seed)
{
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(seed + i * 7);
    return v;
}

TEST(AudioList, WholeBlocksOnlyAndTheEdgesOfTheRing)
{
    auto ring = std::make_unique<CAudioList>();
    // One byte more than the ring can ever hold, so even an empty ring has to refuse it.
    std::vector<uint8_t> huge(CAudioList::kCapacity + 1);
    EXPECT_EQ(ring->Write(huge.data(), int(huge.size())), 0);
    EXPECT_EQ(ring->Queued(), 0);

    std::vector<uint8_t> fill(2097000, 1);
    // Leaves 2097152 - 2097000 = 152 bytes free: the block of 200 is 48 too long, the one of 152
    // fits exactly.
    ASSERT_EQ(ring->Write(fill.data(), int(fill.size())), 1);
    auto two = pattern(200, 3), one = pattern(152, 5);
    EXPECT_EQ(ring->Write(two.data(), 200), 0) << "dropped whole, nothing queued partly";
    EXPECT_EQ(ring->Queued(), 2097000);
    EXPECT_EQ(ring->Write(one.data(), 152), 1);
    EXPECT_EQ(ring->Queued(), CAudioList::kCapacity) << "the ring is full";
    std::vector<uint8_t> none(1);
    // A full ring must not be mistaken for an empty one, so even a single byte is refused here.
    EXPECT_EQ(ring->Write(none.data(), 1), 0);
}

// The ring's lock reports its start on standard output and may be taken
// again by the thread that holds it (a block written from inside a read's
// lock does not wait for itself).
TEST(AudioList, TheLockReportsItsStartAndIsRecursive)
{
    // The capture has to begin before the lock is made, since the line is printed during
    // construction.
    testing::internal::CaptureStdout();
    auto lock = std::make_unique<CommonMutex>();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "pthread_mutex_init=0!\n");
    ASSERT_EQ(lock->InitResult(), 0);
    std::atomic<bool> twice{false};
    // The double locking runs on a thread of its own, so a lock that is not recursive blocks that
    // thread and not the test.
    std::thread holder([&] {
        std::lock_guard<CommonMutex> outer(*lock);
        std::lock_guard<CommonMutex> inner(*lock);
        twice = true;
    });
    // Bounds the wait, so a deadlock ends as a failure and not as a hanging test run.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!twice && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    if (!twice) {
        // Joining would wait forever, and destroying a thread that is still joinable ends the
        // process.
        holder.detach();
        (void)lock.release();  // still held by the waiting thread
        FAIL() << "the holder waits for itself";
    }
    holder.join();
}

TEST(AudioList, ABlockAcrossTheEndIsSplitAndReadBackInOrder)
{
    auto ring = std::make_unique<CAudioList>();
    // Read position 1000, write position 2097000: 2096000 bytes count as queued and 1152 are free,
    // so the block of 1000 fits but has to wrap.
    ring->SetPositions(1000, 2097000);
    auto block = pattern(1000, 9);
    ASSERT_EQ(ring->Write(block.data(), 1000), 1);  // 152 at the end, 848 at the start
    // The write position is not wrapped by the write itself. It runs past the capacity, so that
    // write minus read still gives the queued amount: 2098000 - 1000 = 2097000.
    EXPECT_EQ(ring->WritePosition(), 2098000);
    // Takes away the bytes that counted as queued before the block and moves the read position to
    // 2097000, where the block begins.
    std::vector<uint8_t> skip(2096000);
    ASSERT_EQ(ring->Read(skip.data(), int(skip.size())), 2096000);
    std::vector<uint8_t> back(1000);
    ASSERT_EQ(ring->Read(back.data(), 1000), 1000);
    EXPECT_EQ(back, block);
    // 2097000 + 1000 - 2097152 = 848. Both positions come down by the capacity together, so their
    // difference stays 0 and the next read finds nothing.
    EXPECT_EQ(ring->ReadPosition(), 848);
    EXPECT_EQ(ring->WritePosition(), 848) << "the read across the end brings the write position back";
    EXPECT_EQ(ring->Read(back.data(), 1000), 0);
}

TEST(AudioList, TwoProducersAndAReaderKeepEveryBlockWhole)
{
    auto ring = std::make_unique<CAudioList>();
    constexpr int kBlocks = 3000;
    std::atomic<int> producersDone{0};
    auto produce = [&](uint8_t id) {
        std::mt19937 rng(id);
        // The sequence number rises only when the ring took the block. A refused block is tried
        // again under the same number, though with a newly drawn length.
        for (int seq = 0; seq < kBlocks;) {
            const int n = 8 + int(rng() % 600);
            std::vector<uint8_t> b(size_t(n), id);
            // Each block starts with four bytes: length low, length high, producer, sequence. A
            // length of 607 is stored as 0x5F, 0x02. The smallest length, 8, still has room for
            // them.
            b[0] = uint8_t(n), b[1] = uint8_t(n >> 8), b[2] = id, b[3] = uint8_t(seq);
            if (ring->Write(b.data(), n)) ++seq;
            else std::this_thread::yield();
        }
        // Counted only after the last accepted write, which the reader's loop condition relies on.
        ++producersDone;
    };
    std::thread a(produce, uint8_t(1)), b(produce, uint8_t(2));
    std::vector<uint8_t> stream;
    // The chunk size has nothing to do with the block lengths, so reads cut blocks at arbitrary
    // places and only the joined stream can be parsed.
    std::vector<uint8_t> chunk(333);
    // The order of the two tests matters. Once both producers are seen as done, nothing more can
    // be queued, so an empty ring is final. Asked the other way round, a last block could slip in
    // between the tests and be left unread.
    while (producersDone < 2 || ring->Queued() > 0) {
        const int n = ring->Read(chunk.data(), int(chunk.size()));
        stream.insert(stream.end(), chunk.begin(), chunk.begin() + n);
    }
    a.join();
    b.join();
    // Indexed by producer id, 1 or 2; slot 0 is not used.
    int next[3] = {0, 0, 0};
    size_t pos = 0;
    while (pos + 4 <= stream.size()) {
        const int n = stream[pos] | stream[pos + 1] << 8;
        const uint8_t id = stream[pos + 2];
        ASSERT_TRUE(id == 1 || id == 2) << "at " << pos;
        // The stored number is one byte, so the expected count is cut down the same way: block 256
        // carries 0 again, and the last one, 2999, carries 183.
        ASSERT_EQ(stream[pos + 3], uint8_t(next[id]++)) << "blocks of one producer stay in order";
        ASSERT_LE(pos + size_t(n), stream.size());
        // The rest of a block repeats its producer's id, so bytes of the other producer mixed into
        // it would be noticed.
        for (int i = 4; i < n; ++i) ASSERT_EQ(stream[pos + size_t(i)], id);
        pos += size_t(n);
    }
    // No cut-off block may remain at the end of the stream.
    EXPECT_EQ(pos, stream.size());
    EXPECT_EQ(next[1], kBlocks);
    EXPECT_EQ(next[2], kBlocks);
}

// The percentage is a change of volume, not a factor: 100 doubles the samples and -50 halves them.
// The result is 1 when the samples were scaled and 0 when the bit depth is refused.
struct WaveCase {
    int bits, percent;
    std::vector<uint8_t> in, out;
    int result;
};

TEST(AdjustWaveAudio, ScalesWithClipping)
{
    // 16-bit samples are signed and little-endian: 0x5000 = 20480 doubles to 40960 and is clipped
    // to 32767, while 3 halved becomes 1. 8-bit samples swing around 128: 0xC0 is +64, doubled
    // +128, and 256 is clipped to 255; 0x90 is +16 and becomes 128 + 32 = 0xA0. The 12-bit data
    // must come back untouched.
    const WaveCase cases[] = {
        {16, 100, {0x00, 0x50, 0x00, 0xB0, 0x10, 0x00}, {0xFF, 0x7F, 0x00, 0x80, 0x20, 0x00}, 1},
        {16, -50, {0x03, 0x00}, {0x01, 0x00}, 1},
        {8, 100, {0xC0, 0x40, 0x90}, {0xFF, 0x00, 0xA0}, 1},
        {12, 100, {1, 2}, {1, 2}, 0},
    };
    for (const auto& c : cases) {
        auto d = c.in;
        EXPECT_EQ(AdjustWaveAudio(d.data(), unsigned(d.size()), c.bits, c.percent), c.result);
        EXPECT_EQ(d, c.out) << c.bits << " bits " << c.percent << "%";
    }
}

// The block only points into pcm, so the vector must outlive it and must not be resized meanwhile.
// Fields not set here are zero.
__SF_AUDIO_DECODE blockOf(std::vector<uint8_t>& pcm, int rate = 8000, int bits = 16, int channels = 1, int output = 0)
{
    __SF_AUDIO_DECODE b{};
    b.pPcmData = pcm.data();
    b.nBufferSize = kSFAudioDecodeBufferSize;
    b.nPcmLength = uint32_t(pcm.size());
    b.nSamplesPerSec = uint32_t(rate);
    b.nBitsPerSample = uint32_t(bits);
    b.nChannels = uint32_t(channels);
    b.nOutputChannel = uint16_t(output);
    return b;
}

// Holds the unit's output thread so that the ring can be looked at.
struct StoppedUnit {
    // The unit is shared by the whole process. Restarting it in the destructor also covers a test
    // that an ASSERT leaves early.
    StoppedUnit() { CAudioGlobal::Instance()->GetAudioUnit()->stop(); }
    ~StoppedUnit() { CAudioGlobal::Instance()->GetAudioUnit()->start(); }
};

TEST(AudioRender, OutputsPerChannelAndRefusals)
{
    StoppedUnit stopped;
    CAudioRender render;
    std::vector<uint8_t> pcm = pattern(320, 1);
    auto block = blockOf(pcm);
    EXPECT_EQ(render.Render(&block), SF_AUDIO_RENDER_FAILED) << "not opened";
    ASSERT_EQ(render.Open(), 0);
    EXPECT_EQ(render.Render(nullptr), SF_AUDIO_RENDER_FAILED);
    auto& ring = CAudioRenderInterface::Instance()->Ring();
    // The ring is shared by the whole process and may still hold bytes from an earlier test, which
    // would upset the exact counts below.
    ring.Clear();
    // This result is no failure: the 320 bytes are in the ring afterwards.
    EXPECT_EQ(render.Render(&block), SF_AUDIO_RENDER_NOT_TAKEN) << "queued blocks report -2";
    EXPECT_EQ(ring.Queued(), 320);
    auto third = blockOf(pcm, 8000, 16, 1, 3);
    EXPECT_FALSE(render.HasOutput(3));
    // The first block for an output number makes that output; opening the render did not.
    render.Render(&third);
    EXPECT_TRUE(render.HasOutput(3));
    EXPECT_EQ(ring.Queued(), 640) << "both outputs feed the one ring";
    auto tenth = blockOf(pcm, 8000, 16, 1, 10);
    EXPECT_EQ(render.Render(&tenth), SF_AUDIO_RENDER_FAILED);
    EXPECT_EQ(ring.Queued(), 640);
    render.Pause(1);
    EXPECT_EQ(ring.Queued(), 640) << "pausing leaves queued audio alone";
    render.Close();
    EXPECT_FALSE(render.IsOpened());
    EXPECT_EQ(ring.Queued(), 0) << "closing an output empties the shared ring";
}

TEST(AudioRender, AnotherFormatDiscardsWhatIsQueued)
{
    StoppedUnit stopped;
    CAudioRender render;
    ASSERT_EQ(render.Open(), 0);
    auto& ring = CAudioRenderInterface::Instance()->Ring();
    std::vector<uint8_t> a = pattern(640, 1), b = pattern(320, 2);
    auto at8 = blockOf(a, 8000), at16 = blockOf(b, 16000);
    render.Render(&at8);
    render.Render(&at8);
    EXPECT_EQ(ring.Queued(), 1280);
    render.Render(&at16);
    EXPECT_EQ(ring.Queued(), 320);
    EXPECT_EQ(CAudioRenderInterface::Instance()->CurrentFormat(), (pa::StreamFormat{16000, 16, 1}));
    // Rate and bit depth stay the same here. Had the channel count been overlooked, the ring would
    // hold 320 + 320 = 640 bytes.
    auto stereo = blockOf(b, 16000, 16, 2);
    render.Render(&stereo);
    EXPECT_EQ(ring.Queued(), 320) << "the channel count is part of the format";
    EXPECT_EQ(CAudioRenderInterface::Instance()->CurrentFormat().channels, 2u);
}

TEST(AudioRender, UnderrunFillsTheRestWithSilence)
{
    StoppedUnit stopped;
    auto* output = CAudioRenderInterface::Instance();
    output->Ring().Clear();
    std::vector<uint8_t> queued = pattern(600, 4);
    output->Ring().Write(queued.data(), 600);
    // Filled with a non-zero value, so that bytes the callback leaves unwritten are not taken for
    // silence. Of the 1024 bytes, 600 come from the ring and 424 must be zeroed.
    std::vector<uint8_t> buffer(1024, 0xEE);
    pa::AudioBufferList list;
    list.numberBuffers = 1;
    list.buffers[0] = {1, 1024, buffer.data()};
    EXPECT_EQ(CAudioRenderInterface::playbackCallback(output, &list), 0);
    EXPECT_TRUE(std::equal(queued.begin(), queued.end(), buffer.begin()));
    EXPECT_TRUE(std::all_of(buffer.begin() + 600, buffer.end(), [](uint8_t v) { return v == 0; }));
}

// A tone made by sox, cut into blocks of 40 ms, played through a render and
// found again byte for byte in what the recording backend received.
TEST(AudioRender, SoxTonesComeOutOfTheRecordingUnchanged)
{
    if (!talvo::test::haveProgram("sox")) GTEST_SKIP() << "sox is not installed";
    talvo::test::TempDir dir("tones");
    struct Case {
        int rate, bits, channels;
        const char* synth;
    };
    const Case cases[] = {{8000, 16, 1, "sine 440"}, {16000, 16, 2, "sine 300 sine 500"}, {8000, 8, 1, "square 250"}};
    CAudioRender render;
    ASSERT_EQ(render.Open(), 0);
    for (const auto& c : cases) {
        const std::string raw = dir.file("tone.raw");
        // Raw output has no header, so every byte of the file is a sample. Signed samples make
        // silence 0 at 8 bits too, which the search for non-zero bytes below depends on.
        ASSERT_EQ(runCommand("sox -n -r " + std::to_string(c.rate) + " -b " + std::to_string(c.bits) + " -c " +
                             std::to_string(c.channels) + " -e signed-integer " + raw + " synth 0.8 " + c.synth +
                             " vol 0.5")
                      .status,
                  0);
        auto tone = AudioTest::bytesOf(talvo::test::readFile(raw));
        ASSERT_FALSE(tone.empty());
        // Switch to the format, let the output settle on it, then play.
        std::vector<uint8_t> quiet(64, 0);
        // Zero samples bring about the change of format without adding anything that could be
        // taken for the tone.
        auto first = blockOf(quiet, c.rate, c.bits, c.channels);
        render.Render(&first);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // The blocks are queued with the output held: a test thread slower
        // than the output (a loaded machine) would let it run dry between
        // two blocks and put silence inside the tone.
        {
            StoppedUnit stopped;
            // Cleared only once the unit is stopped, so no output from before gets into the new
            // recording.
            pa::Recording::clear();
            // 40 ms is a 25th of a second: 8000 / 25 * 16 / 8 * 1 = 640 bytes, and 2560 for 16000
            // Hz stereo.
            const size_t blockBytes = size_t(c.rate / 25 * c.bits / 8 * c.channels);
            for (size_t pos = 0; pos < tone.size(); pos += blockBytes) {
                // The last block may be shorter. Each part is gone before the output runs again,
                // so the ring must hold the bytes themselves.
                std::vector<uint8_t> part(tone.begin() + long(pos),
                                          tone.begin() + long(std::min(tone.size(), pos + blockBytes)));
                auto b = blockOf(part, c.rate, c.bits, c.channels);
                render.Render(&b);
            }
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Waits for 4096 bytes beyond the tone, so there is silence after it to check. If the
        // deadline passes first, the checks below decide on what has arrived.
        while (pa::Recording::size() < tone.size() + 4096 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(pa::Recording::format(), (pa::StreamFormat{double(c.rate), unsigned(c.bits), unsigned(c.channels)}));
        auto recorded = pa::Recording::bytes();
        // Zeros at the start of the tone look like the silence before it, so both sides are lined
        // up at their first non-zero byte. With 2 leading zeros in the tone and 1026 in the
        // recording, the tone starts at 1024.
        const auto toneStart = std::find_if(tone.begin(), tone.end(), [](uint8_t v) { return v != 0; }) - tone.begin();
        const auto recStart =
            std::find_if(recorded.begin(), recorded.end(), [](uint8_t v) { return v != 0; }) - recorded.begin();
        // A negative difference would turn into a huge offset in the unsigned conversion below.
        ASSERT_GE(recStart, toneStart) << c.synth;
        const size_t at = size_t(recStart - toneStart);
        // std::equal does not check the end of its second range, so the length has to be assured
        // first.
        ASSERT_GE(recorded.size(), at + tone.size()) << c.synth;
        EXPECT_TRUE(std::equal(tone.begin(), tone.end(), recorded.begin() + long(at))) << c.synth;
        EXPECT_TRUE(std::all_of(recorded.begin() + long(at + tone.size()), recorded.end(), [](uint8_t v) { return v == 0; }))
            << "silence after the tone";
    }
}

}  // namespace
}  // namespace Talvo::Play
