// Stream input end to end: streams pushed in random block sizes from a
// feeding thread that admits data as the play graph does; the frames handed
// to a recording sink must equal, byte for byte and in order, what a bare
// SP_ParseData / SP_GetOneFrame loop yields from the same blocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tools/testsupport/TestSupport.h"
#include "play/core/NetStreamSource.h"
#include "play/core/SFAes.h"
#include "StreamFixtures.h"

using namespace Talvo::Play;
using pctest::Bytes;
using pctest::SeenFrame;

namespace {

using Chunks = std::vector<Bytes>;

// Blocks of random sizes (mostly network-packet sized, some large); with
// mutate, some blocks lose a span of bytes (a gap) or get a byte flipped (a
// corrupt frame).
Chunks cut(const Bytes& stream, unsigned seed, bool mutate, int* mutations = nullptr)
{
    std::mt19937 rng(seed);
    Chunks chunks;
    int count = 0;
    for (size_t pos = 0; pos < stream.size();) {
        const unsigned kind = rng() % 10;
        size_t n = kind < 6 ? 1 + rng() % 1500 : (kind < 9 ? 1500 + rng() % 15000 : 16384 + rng() % 120000);
        n = std::min(n, stream.size() - pos);
        Bytes chunk(stream.begin() + static_cast<long>(pos), stream.begin() + static_cast<long>(pos + n));
        pos += n;
        if (mutate && chunk.size() > 16) {
            const unsigned roll = rng() % 100;
            if (roll < 3) {
                const size_t at = rng() % (chunk.size() - 8);
                const size_t gap = 1 + rng() % std::min<size_t>(chunk.size() - at - 1, 4000);
                chunk.erase(chunk.begin() + static_cast<long>(at), chunk.begin() + static_cast<long>(at + gap));
                ++count;
            } else if (roll < 6) {
                chunk[rng() % chunk.size()] ^= static_cast<unsigned char>(1 + rng() % 255);
                ++count;
            }
        }
        chunks.push_back(std::move(chunk));
    }
    if (mutations != nullptr) {
        *mutations = count;
    }
    return chunks;
}

std::vector<SeenFrame> bareFrames(const Chunks& chunks)
{
    std::vector<SeenFrame> out;
    SP_HANDLE h = SP_CreateStreamParser(kSFParserOptionDefault);
    for (const Bytes& chunk : chunks) {
        Bytes copy = chunk;
        SP_ParseData(h, copy.data(), static_cast<int>(copy.size()));
        SP_FRAME_INFO f;
        while (SP_GetOneFrame(h, &f) == SP_OK) {
            EXPECT_EQ(f.nEmbedFlag, 0) << "the fixtures carry no embedded streams";
            out.push_back(pctest::expected(f));
        }
    }
    SP_Destroy(h);
    return out;
}

struct FeedResult {
    int refusals = 0;  // pushes the admission held back
    int holds = 0;     // times video was held back to build up the buffer
    int fills = 0;     // times the buffer reached its start level or filled the pool
};

// A recording sink that also tells whether video came through while it was
// to be held back: after the stream's first good key frame, before the
// feeder first said that enough was buffered. (Later switches are not
// judged: a frame taken just before a hold may arrive just after it.)
class HoldWatch : public pctest::RecordingSink {
public:
    int onNetFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame) override
    {
        const bool video = frame->nFrameType == SF_FRAME_TYPE_VIDEO;
        if (video && m_keySeen && !m_enoughSaid) {
            ++m_unheld;
        }
        if (video && frame->nFrameError == 0 &&
            (frame->nFrameSubType == SF_FRAME_SUB_TYPE_I || frame->nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE)) {
            m_keySeen = true;
        }
        return RecordingSink::onNetFrame(direction, frame);
    }
    // Called before the source is told.
    void enoughSaid() { m_enoughSaid = true; }
    int unheld() const { return m_unheld; }

private:
    std::atomic<bool> m_enoughSaid{false};
    bool m_keySeen = false;  // frame thread only
    std::atomic<int> m_unheld{0};
};

// Feeds on a thread of its own, as a network receiver does: admission by the
// buffered size, the enough-frames flag from the buffered delay (on at
// startUs, off at 0), and the receive buffer scribbled over after each push.
FeedResult feed(CNetStreamSource& source, const Chunks& chunks, int startUs, HoldWatch* watch = nullptr)
{
    FeedResult result;
    std::thread feeder([&] {
        std::vector<char> buffer;
        bool enough = false;
        auto sayEnough = [&] {
            enough = true;
            ++result.fills;
            if (watch != nullptr) {
                watch->enoughSaid();
            }
            source.SetEnoughFrameFlag(1);
        };
        for (const Bytes& chunk : chunks) {
            while (source.GetRemainDataSize() >= source.GetMaxBufferPoolSize()) {
                ++result.refusals;
                if (!enough) {
                    sayEnough();  // a full buffer plays
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            buffer.assign(chunk.begin(), chunk.end());
            source.InputData(buffer.data(), static_cast<int>(buffer.size()));
            std::fill(buffer.begin(), buffer.end(), static_cast<char>(0xCD));
            const int delay = source.GetDelayTime();
            if (delay >= startUs && !enough) {
                sayEnough();
            } else if (delay <= 0 && enough) {
                enough = false;
                ++result.holds;
                source.SetEnoughFrameFlag(0);
            }
        }
        if (watch != nullptr) {
            watch->enoughSaid();
        }
        source.SetEnoughFrameFlag(1);
    });
    feeder.join();
    return result;
}

bool waitForCount(pctest::RecordingSink& sink, size_t n)
{
    const bool reached = talvo::test::waitFor([&] { return static_cast<size_t>(sink.count()) >= n; },
                                            std::chrono::milliseconds(30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // nothing more comes
    return reached;
}

void expectSameFrames(const std::vector<SeenFrame>& got, const std::vector<SeenFrame>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        ASSERT_EQ(got[i].seq, want[i].seq) << "frame " << i;
        ASSERT_TRUE(got[i] == want[i]) << "frame " << i << " (seq " << want[i].seq << ", type " << want[i].type
                                       << ", error " << want[i].error << ")";
    }
}

// 4 s of 320x240 H.264 with a 440 Hz tone, muxed by ffmpeg with muxArgs;
// empty without ffmpeg.
std::string ffmpegStream(const char* name, const std::string& muxArgs)
{
    return talvo::test::mediaFixture(
        name, "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=16000 -t 4 "
              "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -g 25 -bf 0 " + muxArgs);
}

struct Case {
    const char* name;
    bool mutate;
    unsigned seed;
};

class StreamInput : public ::testing::TestWithParam<Case> {
protected:
    void run(const Bytes& stream, int expectedStreamType)
    {
        const Case& c = GetParam();
        int mutations = 0;
        const Chunks chunks = cut(stream, c.seed, c.mutate, &mutations);
        const std::vector<SeenFrame> want = bareFrames(chunks);
        ASSERT_GT(want.size(), 50u);
        if (c.mutate) {
            EXPECT_GT(mutations, 0);
        }

        HoldWatch sink;
        CNetStreamSource source;
        ASSERT_EQ(source.OpenStream(&sink, 96 * 1024, 0), 1);
        const FeedResult fed = feed(source, chunks, 400000, &sink);
        ASSERT_TRUE(waitForCount(sink, want.size())) << sink.count() << " of " << want.size();
        got = sink.frames();
        expectSameFrames(got, want);
        if (!c.mutate) {
            // From the first key frame on, video waits until the buffer has
            // filled and the feeder says so; whether the feeder then also
            // sees the pool full or the queue run dry depends on how fast the
            // frame thread drains it. (A damaged first key frame lets
            // everything flow at once.)
            EXPECT_GT(fed.fills, 0) << "the buffer never filled";
            EXPECT_EQ(sink.unheld(), 0) << "video came through before the buffer filled";
        }
        EXPECT_EQ(source.GetDelayTime(), 0);
        EXPECT_EQ(source.GetRemainDataSize(), 0u);
        size_t total = 0;
        for (const Bytes& chunk : chunks) {
            total += chunk.size();
        }
        EXPECT_EQ(sink.dataBytes(), total);  // every block reached the raw-data callback
        EXPECT_EQ(sink.psOrTs(), expectedStreamType == SF_STREAM_TYPE_CONTAINER ? 0 : 1);
        source.ClearRemainData();
        source.CloseStream();
        bool sawType = false;
        for (const SeenFrame& f : got) {
            sawType = sawType || f.streamType == expectedStreamType;
        }
        EXPECT_TRUE(sawType);
    }

    void runFfmpegStream(const char* name, const std::string& muxArgs, int streamType)
    {
        const std::string path = ffmpegStream(name, muxArgs);
        if (path.empty()) {
            GTEST_SKIP() << "ffmpeg cannot make " << name;
        }
        run(pctest::readBytes(path), streamType);
    }

    std::vector<SeenFrame> got;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

const Case kCases[] = {{"clean", false, 1}, {"gapsAndCorruption", true, 2}, {"moreGaps", true, 3}};

std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

}  // namespace

TEST_P(StreamInput, ContainerWithSliceDataChangeAndAesTags)
{
    const pctest::ContainerStream cs = pctest::packedContainerStream();
    if (cs.bytes.empty()) {
        GTEST_SKIP() << "ffmpeg or openssl is missing";
    }
    run(cs.bytes, SF_STREAM_TYPE_CONTAINER);
    if (HasFatalFailure()) {
        return;
    }
    int slices = 0, changed = 0, audio = 0;
    std::vector<const SeenFrame*> encrypted;
    for (const SeenFrame& f : got) {
        slices += f.sliceColumns == 3 && f.sliceRows == 1 ? 1 : 0;
        changed += f.dataChange;
        audio += f.type == SF_FRAME_TYPE_AUDIO ? 1 : 0;
        if (f.encrypt == SF_ENCRYPT_AES && f.error == 0) {
            encrypted.push_back(&f);
        }
    }
    EXPECT_GT(slices, 0);
    EXPECT_GT(changed, 0);
    EXPECT_GT(audio, 0);
    ASSERT_FALSE(encrypted.empty());
    if (GetParam().mutate) {
        return;
    }
    // The encrypted payloads decrypt, with our own AES, to what was packed.
    ASSERT_EQ(encrypted.size(), cs.clear.size());
    std::unique_ptr<aes_ctx_t, void (*)(aes_ctx_t*)> ctx(aes_alloc_ctx(cs.key.data(), 16), &aes_free_ctx);
    for (size_t i = 0; i < encrypted.size(); ++i) {
        Bytes payload = encrypted[i]->payload;
        const unsigned length = static_cast<unsigned>(cs.clear[i].size());
        ASSERT_GE(payload.size(), length);
        aes_decrypt_blocks(ctx.get(), payload.data(), length);
        EXPECT_EQ(Bytes(payload.begin(), payload.begin() + length), cs.clear[i]) << "frame " << i;
    }
}

TEST_P(StreamInput, ProgramStreamFromFfmpeg)
{
    runFfmpegStream("pc_h264_mp2.vob", "-c:a mp2 -ar 48000 -f vob", SF_STREAM_TYPE_PS);
}

TEST_P(StreamInput, TransportStreamFromFfmpeg)
{
    runFfmpegStream("pc_h264_aac.ts", "-c:a aac -f mpegts", SF_STREAM_TYPE_TS);
}

INSTANTIATE_TEST_SUITE_P(Blocks, StreamInput, ::testing::ValuesIn(kCases), caseName);

// Held video costs no processor time: the frame thread waits for the sink's
// word that enough is buffered, as it waits on an empty queue, instead of
// looking at the held queue again and again. Nothing comes through while it
// waits, and everything once it is told.
TEST(StreamInputHold, HeldVideoWaitsWithoutSpinning)
{
    const std::string path = ffmpegStream("pc_h264_mp2.vob", "-c:a mp2 -ar 48000 -f vob");
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make the program stream";
    }
    Bytes stream = pctest::readBytes(path);
    const std::vector<SeenFrame> want = bareFrames({stream});
    HoldWatch sink;
    CNetStreamSource source;
    ASSERT_EQ(source.OpenStream(&sink, 16 * 1024 * 1024, 0), 1);
    ASSERT_EQ(source.InputData(reinterpret_cast<char*>(stream.data()), static_cast<int>(stream.size())), 1);
    auto keyHanded = [&] {
        for (const SeenFrame& f : sink.frames()) {
            if (f.type == SF_FRAME_TYPE_VIDEO && f.subType == SF_FRAME_SUB_TYPE_I) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(talvo::test::waitFor(keyHanded)) << "the first key frame never came through";
    const int handed = sink.count();
    ASSERT_LT(static_cast<size_t>(handed), want.size() / 2);

    // A thread that looked at the queue without pause would use about the
    // whole of this; load only lowers what a waiting one uses.
    auto cpu = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
    };
    const auto before = cpu();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto used = std::chrono::duration_cast<std::chrono::milliseconds>(cpu() - before);
    EXPECT_LT(used.count(), 100) << "the frame thread spins while video is held";
    EXPECT_EQ(sink.count(), handed) << "video came through while held";
    EXPECT_EQ(sink.unheld(), 0);

    sink.enoughSaid();
    source.SetEnoughFrameFlag(1);
    ASSERT_TRUE(waitForCount(sink, want.size())) << sink.count() << " of " << want.size();
    expectSameFrames(sink.frames(), want);
    source.CloseStream();
}

// A pool capped below what held video needs: frames that find no room are
// dropped, the buffered size reads "full" so the feeder holds back, and once
// the frame thread has drained the queue the source takes data again by
// itself. What arrives is the bare loop's frames in order, less the dropped.
TEST(StreamInputPool, FullPoolDropsRefusesAndRecovers)
{
    const pctest::ContainerStream cs = pctest::packedContainerStream();
    if (cs.bytes.empty()) {
        GTEST_SKIP() << "ffmpeg or openssl is missing";
    }
    const Chunks chunks = cut(cs.bytes, 4, false);
    const std::vector<SeenFrame> want = bareFrames(chunks);

    pctest::RecordingSink sink;
    CNetStreamSource source;
    source.SetPoolLimit(256 * 1024);
    ASSERT_EQ(source.OpenStream(&sink, 16 * 1024 * 1024, 0), 1);
    // Hold video back for a long pre-buffer: the capped pool fills first.
    const FeedResult fed = feed(source, chunks, 60 * 1000000);
    EXPECT_GT(fed.refusals, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int last = -1;
    while (sink.count() != last && std::chrono::steady_clock::now() < end) {
        last = sink.count();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::vector<SeenFrame> got = sink.frames();
    ASSERT_LT(got.size(), want.size()) << "nothing was dropped";
    ASSERT_GT(got.size(), want.size() / 2);
    size_t w = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        while (w < want.size() && !(want[w] == got[i])) {
            ++w;
        }
        ASSERT_LT(w, want.size()) << "frame " << i << " is not in order";
        ++w;
    }
    // The end of the stream came through after the recovery.
    EXPECT_TRUE(got.back() == want.back());
    EXPECT_EQ(source.GetRemainDataSize(), 0u);
    source.CloseStream();
}

// Streams carried inside frames go to a second parser; an offset outside the
// payload leaves the frame a frame; a stream inside the carried stream is not
// opened up again.
TEST(StreamInputEmbedded, CarriedStreamsAndBadOffsets)
{
    using pctest::containerFrame;
    auto embedTag = [](uint16_t offset) {
        return Bytes{0x92, 0, 1, 0, static_cast<unsigned char>(offset), static_cast<unsigned char>(offset >> 8), 0, 0};
    };
    // The carried stream: enough frames for the second parser to know it.
    Bytes inner;
    std::vector<uint32_t> carriedSeqs;
    for (uint32_t seq = 101; seq <= 130; ++seq) {
        const Bytes f = containerFrame(seq == 101 ? 0xFD : 0xFC, seq, seq == 130 ? embedTag(4) : Bytes{},
                                       pctest::pattern(200, seq));
        inner.insert(inner.end(), f.begin(), f.end());
        carriedSeqs.push_back(seq);
    }
    Bytes carried = pctest::pattern(10, 9);
    carried.insert(carried.end(), inner.begin(), inner.end());

    Bytes stream;
    for (const Bytes& f : {containerFrame(0xFD, 1, {}, pctest::pattern(64, 4)),
                           containerFrame(0xFD, 2, embedTag(10), carried),
                           containerFrame(0xFC, 3, embedTag(60000), pctest::pattern(80, 5)),
                           containerFrame(0xFC, 4, embedTag(80), pctest::pattern(80, 6)),
                           containerFrame(0xFC, 5, {}, pctest::pattern(64, 7)),
                           containerFrame(0xFC, 6, {}, pctest::pattern(64, 8))}) {
        stream.insert(stream.end(), f.begin(), f.end());
    }

    pctest::RecordingSink sink;
    CNetStreamSource source;
    ASSERT_EQ(source.OpenStream(&sink, 2097152, 0), 1);
    source.SetEnoughFrameFlag(1);
    for (size_t pos = 0; pos < stream.size(); pos += 97) {
        Bytes block(stream.begin() + static_cast<long>(pos),
                    stream.begin() + static_cast<long>(std::min(stream.size(), pos + 97)));
        source.InputData(reinterpret_cast<char*>(block.data()), static_cast<int>(block.size()));
    }
    waitForCount(sink, 35);
    std::vector<uint32_t> seqs;
    for (const SeenFrame& f : sink.frames()) {
        seqs.push_back(f.seq);
    }
    // 2 is opened up (101 to 130, 130 as a plain frame); 3 and 4 point
    // outside their payloads and stay frames.
    std::vector<uint32_t> want = {1};
    want.insert(want.end(), carriedSeqs.begin(), carriedSeqs.end());
    want.insert(want.end(), {3, 4, 5, 6});
    EXPECT_EQ(seqs, want);
    source.CloseStream();
}
