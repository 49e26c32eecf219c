// The stream source's queue rules, frame by frame.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tools/testsupport/TestSupport.h"
#include "play/core/NetStreamSource.h"
#include "StreamFixtures.h"

using talvo::test::waitFor;
using namespace Talvo::Play;
using pctest::Bytes;
using pctest::RecordingSink;

namespace {

struct FrameSpec {
    uint8_t type = SF_FRAME_TYPE_VIDEO;
    uint8_t subType = SF_FRAME_SUB_TYPE_P;
    uint8_t rate = 0;
    float exact = 0.0f;
    uint32_t error = 0;
    uint8_t streamType = SF_STREAM_TYPE_CONTAINER;
    uint32_t seq = 0;
};

// A frame of frameBytes whose payload starts at payloadAt.
struct TestFrame {
    Bytes bytes;
    __SF_FRAME_INFO info;

    TestFrame(const FrameSpec& s, size_t size = 64, size_t payloadAt = 24, size_t payloadLength = 32)
        : bytes(pctest::pattern(size, s.seq + 1))
    {
        std::memset(&info, 0, sizeof(info));
        info.nSize = kSFFrameInfoSize;
        info.nFrameType = s.type;
        info.nFrameSubType = s.subType;
        info.nFrameRate = s.rate;
        info.fExactFrameRate = s.exact;
        info.nFrameError = s.error;
        info.nStreamType = s.streamType;
        info.nFrameSeq = s.seq;
        info.pHeader = bytes.data();
        info.nFrameLength = static_cast<uint32_t>(size);
        info.pContent = bytes.data() + payloadAt;
        info.nFrameBodyLength = static_cast<uint32_t>(payloadLength);
    }
};

int queue(CNetStreamSource& source, const FrameSpec& spec)
{
    TestFrame f(spec);
    return source.onOutputFrame(SF_PLAY_FORWARD, &f.info);
}


void settle()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
}

FrameSpec key(uint32_t seq, uint8_t rate = 25)
{
    FrameSpec s;
    s.subType = SF_FRAME_SUB_TYPE_I;
    s.rate = rate;
    s.seq = seq;
    return s;
}

FrameSpec pFrame(uint32_t seq)
{
    FrameSpec s;
    s.seq = seq;
    return s;
}

FrameSpec audio(uint32_t seq)
{
    FrameSpec s;
    s.type = SF_FRAME_TYPE_AUDIO;
    s.subType = 0;
    s.seq = seq;
    return s;
}

}  // namespace

TEST(NetStreamSource, KeyFramesSetTheFrameInterval)
{
    CNetStreamSource source;  // not open: frames stay queued
    EXPECT_EQ(queue(source, pFrame(1)), 0);
    EXPECT_EQ(source.GetDelayTime(), 0);  // no interval before a key frame with a rate
    EXPECT_EQ(queue(source, key(2, 25)), 0);
    EXPECT_EQ(source.GetDelayTime(), 40000);
    FrameSpec exact = key(3, 25);
    exact.exact = 12.5f;
    EXPECT_EQ(queue(source, exact), 0);
    EXPECT_EQ(source.GetDelayTime(), 40000 + 80000);
    EXPECT_EQ(queue(source, key(4, 0)), 0);  // no rate: the interval stays
    EXPECT_EQ(source.GetDelayTime(), 40000 + 80000 + 80000);
    FrameSpec alone = key(5, 10);
    alone.subType = SF_FRAME_SUB_TYPE_KEY_ALONE;
    EXPECT_EQ(queue(source, alone), 0);
    EXPECT_EQ(source.GetDelayTime(), 40000 + 80000 + 80000 + 100000);
    EXPECT_EQ(queue(source, audio(6)), 0);  // audio adds no delay
    EXPECT_EQ(source.GetDelayTime(), 300000);
    EXPECT_EQ(source.ClearRemainData(), 1);
    EXPECT_EQ(source.GetDelayTime(), 0);
}

TEST(NetStreamSource, EverythingGoesOnUntilTheFirstSoundKeyFrame)
{
    RecordingSink sink;
    CNetStreamSource source;
    ASSERT_EQ(source.OpenStream(&sink, 2097152, 0), 1);
    source.SetEnoughFrameFlag(0);
    queue(source, pFrame(1));
    queue(source, pFrame(2));
    FrameSpec broken = key(3);
    broken.error = 2;
    queue(source, broken);  // carries an error code: no end to the wait
    queue(source, pFrame(4));
    ASSERT_TRUE(waitFor([&] { return sink.count() == 4; }));
    const auto frames = sink.frames();
    EXPECT_TRUE(frames[2].frame.empty());  // handed on without data
    EXPECT_TRUE(frames[2].payload.empty());
    EXPECT_EQ(frames[2].error, 2u);

    queue(source, key(5));
    ASSERT_TRUE(waitFor([&] { return sink.count() == 5; }));
    // From now on video waits for the enough-frames flag.
    queue(source, pFrame(6));
    queue(source, audio(7));
    settle();
    EXPECT_EQ(sink.count(), 5);
    EXPECT_EQ(source.GetDelayTime(), 40000);
    source.SetEnoughFrameFlag(1);
    ASSERT_TRUE(waitFor([&] { return sink.count() == 7; }));
    EXPECT_EQ(sink.frames()[5].seq, 6u);
    EXPECT_EQ(sink.frames()[6].seq, 7u);
    EXPECT_EQ(source.GetDelayTime(), 0);
    source.CloseStream();
}

TEST(NetStreamSource, AudioGoesOnWhileNoVideoIsQueued)
{
    RecordingSink sink;
    CNetStreamSource source;
    ASSERT_EQ(source.OpenStream(&sink, 2097152, 0), 1);
    queue(source, key(1));
    ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
    source.SetEnoughFrameFlag(0);
    queue(source, audio(2));
    queue(source, audio(3));
    ASSERT_TRUE(waitFor([&] { return sink.count() == 3; }));
    queue(source, pFrame(4));
    queue(source, audio(5));  // behind held video: waits too
    settle();
    EXPECT_EQ(sink.count(), 3);
    source.SetEnoughFrameFlag(1);
    ASSERT_TRUE(waitFor([&] { return sink.count() == 5; }));
    source.CloseStream();
}

TEST(NetStreamSource, LowMemoryModeQueuesVideoOnly)
{
    RecordingSink sink;
    CNetStreamSource source;
    ASSERT_EQ(source.OpenStream(&sink, 102400, 1), 1);
    EXPECT_EQ(queue(source, audio(1)), 0);
    EXPECT_EQ(queue(source, key(2)), 0);
    ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
    settle();
    EXPECT_EQ(sink.count(), 1);
    EXPECT_EQ(sink.frames()[0].seq, 2u);
    EXPECT_EQ(source.GetMaxBufferPoolSize(), 102400u);
    source.CloseStream();
    EXPECT_EQ(source.GetMaxBufferPoolSize(), 0u);
}

TEST(NetStreamSource, DirectionChangeDropsTheQueue)
{
    CNetStreamSource source;
    ASSERT_EQ(source.OpenStream(nullptr, 2097152, 0), 1);  // no sink: nothing is handed on
    queue(source, key(1));
    queue(source, pFrame(2));
    EXPECT_EQ(source.SetPlayDirection(SF_PLAY_FORWARD), -1);
    EXPECT_EQ(source.GetDelayTime(), 80000);
    EXPECT_EQ(source.GetRemainDataSize(), 128u);
    EXPECT_EQ(source.SetPlayDirection(SF_PLAY_BACKWARD), 1);
    EXPECT_EQ(source.GetDelayTime(), 0);
    EXPECT_EQ(source.GetRemainDataSize(), 0u);
    EXPECT_EQ(source.SetPlayDirection(SF_PLAY_BACKWARD), -1);
    source.CloseStream();
}

TEST(NetStreamSource, EmptyPushTouchesNothing)
{
    CNetStreamSource source;
    char byte = 0;
    EXPECT_EQ(source.InputData(nullptr, 10), 0);
    EXPECT_EQ(source.InputData(&byte, 0), 0);
    EXPECT_EQ(source.InputData(&byte, -5), 0);
    EXPECT_EQ(source.InputData(&byte, 1), 0);  // not open
    EXPECT_EQ(source.onOutputFrame(SF_PLAY_FORWARD, nullptr), -1);
    EXPECT_EQ(source.OpenStream(nullptr, 100, 0), 1);
    EXPECT_EQ(source.OpenStream(nullptr, 100, 0), 0);  // open already
    EXPECT_EQ(source.InputData(nullptr, 10), 0);
    source.CloseStream();
}

// The pool copy: a frame with its payload at the same offset; a transport
// stream frame (whose gathered payload may be longer than the frame) and a
// payload that lies outside its frame as the payload alone.
TEST(NetStreamSource, PoolCopyTakesWhatIsReallyThere)
{
    struct Case {
        const char* name;
        uint8_t streamType;
        size_t size, payloadAt, payloadLength;
        bool payloadOutside;
        bool wholeFrame;  // expected: the whole frame was copied
    };
    const Case cases[] = {
        {"container", SF_STREAM_TYPE_CONTAINER, 64, 24, 32, false, true},
        {"payload fills the frame", SF_STREAM_TYPE_PS, 64, 0, 64, false, true},
        {"transport stream, longer payload", SF_STREAM_TYPE_TS, 188, 0, 5000, true, false},
        {"payload elsewhere", SF_STREAM_TYPE_PS, 64, 0, 3000, true, false},
        {"payload runs past the frame", SF_STREAM_TYPE_CONTAINER, 64, 40, 32, false, false},
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        CNetStreamSource source;
        ASSERT_EQ(source.OpenStream(&sink, 2097152, 0), 1);
        FrameSpec spec = key(1);
        spec.streamType = c.streamType;
        TestFrame f(spec, c.size, c.payloadAt, c.payloadLength);
        Bytes elsewhere = pctest::pattern(c.payloadLength, 5);
        Bytes payload;
        if (c.payloadOutside) {
            f.info.pContent = elsewhere.data();
            payload = elsewhere;
        } else if (c.payloadAt + c.payloadLength <= c.size) {
            payload.assign(f.bytes.begin() + static_cast<long>(c.payloadAt),
                           f.bytes.begin() + static_cast<long>(c.payloadAt + c.payloadLength));
        } else {
            // The parser's payload pointer runs past the frame into other
            // bytes of its buffer.
            Bytes buffer = f.bytes;
            buffer.resize(c.payloadAt + c.payloadLength, 0x77);
            f.bytes = buffer;
            f.info.pHeader = f.bytes.data();
            f.info.pContent = f.bytes.data() + c.payloadAt;
            payload.assign(f.bytes.begin() + static_cast<long>(c.payloadAt), f.bytes.end());
        }
        ASSERT_EQ(source.onOutputFrame(SF_PLAY_FORWARD, &f.info), 0) << c.name;
        ASSERT_TRUE(waitFor([&] { return sink.count() == 1; })) << c.name;
        const pctest::SeenFrame got = sink.frames()[0];
        EXPECT_EQ(got.payload, payload) << c.name;
        if (c.wholeFrame) {
            EXPECT_EQ(got.frame, Bytes(f.bytes.begin(), f.bytes.begin() + static_cast<long>(c.size))) << c.name;
        } else {
            EXPECT_EQ(got.frame, payload) << c.name;  // frame start and length describe the copy
        }
        source.CloseStream();
    }
}

// A frame whose data finds no room is dropped and the buffered size says
// "full", so the sink's admission refuses further pushes; once the queue has
// drained the source takes data again without a reset.
TEST(NetStreamSource, FullPoolRefusesAndRecoversByItself)
{
    RecordingSink sink;
    CNetStreamSource source;
    source.SetPoolLimit(kSFStreamPoolBlockSize);
    ASSERT_EQ(source.OpenStream(&sink, 2097152, 0), 1);
    queue(source, key(1));
    ASSERT_TRUE(waitFor([&] { return sink.count() == 1; }));
    source.SetEnoughFrameFlag(0);  // hold video back: the queue grows

    FrameSpec big = pFrame(2);
    int dropped = 0;
    uint32_t seq = 2;
    for (int i = 0; i < 40 && dropped == 0; ++i) {
        big.seq = seq++;
        TestFrame f(big, 100000, 24, 90000);
        const int r = source.onOutputFrame(SF_PLAY_FORWARD, &f.info);
        if (r == 2) {
            ++dropped;
        } else {
            ASSERT_EQ(r, 0);
        }
    }
    ASSERT_EQ(dropped, 1);
    EXPECT_EQ(source.GetRemainDataSize(), 2097152u);  // refused by admission
    settle();
    EXPECT_EQ(source.GetRemainDataSize(), 2097152u);  // held video keeps it full

    source.SetEnoughFrameFlag(1);
    ASSERT_TRUE(waitFor([&] { return source.GetRemainDataSize() == 0; }));
    // Room again: the same frame sizes are taken.
    const int before = sink.count();
    for (int i = 0; i < 5; ++i) {
        big.seq = seq++;
        TestFrame f(big, 100000, 24, 90000);
        EXPECT_EQ(source.onOutputFrame(SF_PLAY_FORWARD, &f.info), 0);
    }
    ASSERT_TRUE(waitFor([&] { return sink.count() == before + 5; }));
    source.CloseStream();
}

namespace {

// Blocks in onNetFrame until released.
class GateSink : public RecordingSink {
public:
    int onNetFrame(__SF_PLAY_DIRECTION d, __SF_FRAME_INFO* f) override
    {
        inside = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return RecordingSink::onNetFrame(d, f);
    }
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
};

}  // namespace

TEST(NetStreamSource, FullFlagWithAnEmptyQueueStillRefuses)
{
    GateSink sink;
    CNetStreamSource source;
    source.SetPoolLimit(kSFStreamPoolBlockSize);
    ASSERT_EQ(source.OpenStream(&sink, 2097152, 0), 1);
    queue(source, key(1));  // handed on at once, then held in the sink
    ASSERT_TRUE(waitFor([&] { return sink.inside.load(); }));
    TestFrame huge(pFrame(2), kSFStreamPoolBlockSize, 0, kSFStreamPoolBlockSize);
    EXPECT_EQ(source.onOutputFrame(SF_PLAY_FORWARD, &huge.info), 2);
    EXPECT_EQ(source.GetRemainDataSize(), 2097152u);  // with an empty queue
    sink.release = true;
    ASSERT_TRUE(waitFor([&] { return source.GetRemainDataSize() == 0; }));
    source.CloseStream();
}

// Dropping the buffer while the frame thread holds the oldest block gives
// every block back: afterwards the ring takes as much as before.
TEST(NetStreamSource, ClearWhileAFrameIsHandedOnLeaksNoPoolSpace)
{
    GateSink sink;
    CNetStreamSource source;
    source.SetPoolLimit(kSFStreamPoolBlockSize);
    ASSERT_EQ(source.OpenStream(&sink, 2097152, 0), 1);
    TestFrame first(key(1), 200000, 24, 100000);
    ASSERT_EQ(source.onOutputFrame(SF_PLAY_FORWARD, &first.info), 0);
    ASSERT_TRUE(waitFor([&] { return sink.inside.load(); }));
    for (uint32_t s = 2; s < 6; ++s) {
        TestFrame f(pFrame(s), 150000, 24, 100000);
        ASSERT_EQ(source.onOutputFrame(SF_PLAY_FORWARD, &f.info), 0);
    }
    EXPECT_EQ(source.ClearRemainData(), 1);
    sink.release = true;
    source.SetEnoughFrameFlag(1);
    // Once a later frame has been handed on, the held block is back too.
    TestFrame probe(key(6));
    ASSERT_EQ(source.onOutputFrame(SF_PLAY_FORWARD, &probe.info), 0);
    ASSERT_TRUE(waitFor([&] { return sink.count() == 2; }));
    // The ring is free again, but for the probe's few bytes: two frames of
    // 400,000 bytes fit (the four dropped blocks, had they stayed, would
    // leave no room for the second).
    for (uint32_t seq = 10; seq < 12; ++seq) {
        TestFrame f(key(seq), 400000, 24, 100000);
        EXPECT_EQ(source.onOutputFrame(SF_PLAY_FORWARD, &f.info), 0) << seq;
    }
    ASSERT_TRUE(waitFor([&] { return sink.count() == 4; }));
    source.CloseStream();
}
