// CFrameQueue: what enters the index, forward and backward reading with the
// seek marks, the three ways of positioning, key lookup by time, and pushing
// while another thread reads.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "play/core/FrameQueue.h"

using namespace Talvo::Play;

namespace {

constexpr uint64_t kBeyond4GiB = 5ull << 30;  // offsets past 32 bits
constexpr uint64_t kFrameBytes = 1000;
constexpr int kFrameMs = 40;
constexpr uint32_t kStartSecond = 1577836800;  // 2020-01-01 00:00 UTC

struct Seeks : IFileSeek {
    int count = 0;
    int OnFileSeek() override { return ++count; }
};

__SF_AVINDEX_INFO videoEntry(int index, bool key, bool dated = true)
{
    __SF_AVINDEX_INFO e;
    std::memset(&e, 0, sizeof(e));
    e.frame.nFrameType = SF_FRAME_TYPE_VIDEO;
    e.frame.nFrameSubType = key ? SF_FRAME_SUB_TYPE_I : SF_FRAME_SUB_TYPE_P;
    e.frame.nFrameSeq = uint32_t(index);
    e.nVideoFrameIndex = index;
    e.nPlayTime = index * kFrameMs;
    e.nFilePos = kBeyond4GiB + uint64_t(index) * kFrameBytes;
    if (dated) {
        e.frame.nYear = 2020;
        e.frame.nMonth = 1;
        e.frame.nDay = 1;
        e.nTime = kStartSecond + uint32_t(index * kFrameMs / 1000);
    }
    return e;
}

__SF_AVINDEX_INFO audioEntry()
{
    __SF_AVINDEX_INFO e;
    std::memset(&e, 0, sizeof(e));
    e.frame.nFrameType = SF_FRAME_TYPE_AUDIO;
    e.nVideoFrameIndex = -1;
    return e;
}

// Video frames 0..count-1 with a key frame every gop frames.
void fill(CFrameQueue& queue, int count, int gop)
{
    for (int i = 0; i < count; ++i) {
        __SF_AVINDEX_INFO e = videoEntry(i, i % gop == 0);
        ASSERT_EQ(queue.PushBack(&e), 1);
    }
}

// (video frame index, mark) of every entry Read hands out until null.
std::vector<std::pair<int, int>> drain(CFrameQueue& queue)
{
    std::vector<std::pair<int, int>> out;
    int mark = -1;
    while (__SF_AVINDEX_INFO* e = queue.Read(mark)) {
        out.emplace_back(int(e->nVideoFrameIndex), mark);
        if (out.size() > 10000) break;
    }
    return out;
}

std::vector<std::pair<int, int>> run(int from, int to, int firstMark = 0)
{
    std::vector<std::pair<int, int>> out;
    for (int i = from; i <= to; ++i) out.emplace_back(i, i == from ? firstMark : 0);
    return out;
}

template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

TEST(FrameQueue, EntriesBeforeTheFirstKeyFrameAreLeftOut)
{
    CFrameQueue queue(nullptr);
    __SF_AVINDEX_INFO a = audioEntry();
    __SF_AVINDEX_INFO p = videoEntry(0, false);
    EXPECT_EQ(queue.PushBack(&p), 0);
    EXPECT_EQ(queue.PushBack(&a), 0);  // audio after a picture left out
    EXPECT_EQ(queue.GetSize(), 0);
    EXPECT_EQ(queue.GetVideoFrames(), 0);
    __SF_AVINDEX_INFO k = videoEntry(1, true);
    k.frame.nFrameSubType = SF_FRAME_SUB_TYPE_KEY_ALONE;
    EXPECT_EQ(queue.PushBack(&k), 1);
    EXPECT_EQ(queue.PushBack(&a), 1);  // audio after the key frame stays
    EXPECT_EQ(queue.GetSize(), 2);
    EXPECT_EQ(queue.GetVideoFrames(), 2);
    EXPECT_EQ(queue.GetVideoTimes(), kFrameMs);
    EXPECT_EQ(queue.NextFrameIsIFrame(), 1);

    queue.Clear();  // the counts outlive the entries
    EXPECT_EQ(queue.GetSize(), 0);
    EXPECT_EQ(queue.GetVideoFrames(), 2);
    EXPECT_EQ(queue.PushBack(&p), 0);  // waits for a key frame again
}

// Audio in front of every picture (as MP4 and Matroska muxers write a file's
// first audio frames) is the file's first sound: it is kept in file order,
// and positioning by time still lands on the key frame.
TEST(FrameQueue, AudioLeadingThePicturesIsKept)
{
    CFrameQueue queue(nullptr);
    __SF_AVINDEX_INFO a = audioEntry();
    EXPECT_EQ(queue.PushBack(&a), 1);
    EXPECT_EQ(queue.PushBack(&a), 1);
    __SF_AVINDEX_INFO k = videoEntry(0, true);
    EXPECT_EQ(queue.PushBack(&k), 1);
    __SF_AVINDEX_INFO p = videoEntry(1, false);
    EXPECT_EQ(queue.PushBack(&p), 1);
    EXPECT_EQ(queue.GetSize(), 4);
    EXPECT_EQ(queue.GetVideoFrames(), 2);
    int mark = -1;
    for (int i = 0; i < 4; ++i) {
        __SF_AVINDEX_INFO* e = queue.Read(mark);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->frame.nFrameType, i < 2 ? SF_FRAME_TYPE_AUDIO : SF_FRAME_TYPE_VIDEO) << i;
    }
    EXPECT_EQ(queue.SetPositionByTime(0), 1);
    __SF_AVINDEX_INFO* e = queue.Read(mark);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(IsKeyFrame(e));

    // Once a picture came, audio waits for the key frame again.
    queue.Clear();
    EXPECT_EQ(queue.PushBack(&p), 0);
    EXPECT_EQ(queue.PushBack(&a), 0);
}

TEST(FrameQueue, SeekByTimeInsideAGroupMarksTheFramesUpToTheSoughtOne)
{
    Seeks seeks;
    CFrameQueue queue(&seeks);
    fill(queue, 60, 25);
    ASSERT_EQ(queue.SetPositionByTime(33 * kFrameMs - 10), 1);  // between frames 32 and 33
    EXPECT_EQ(seeks.count, 1);
    std::vector<std::pair<int, int>> expect;
    for (int i = 25; i < 33; ++i) expect.emplace_back(i, SF_MARK_BEFORE_TARGET);
    expect = expect + run(33, 59, SF_MARK_TARGET);
    EXPECT_EQ(drain(queue), expect);

    // Exactly on a frame's time, from the other side of the estimate.
    ASSERT_EQ(queue.SetPositionByTime(50 * kFrameMs), 1);
    EXPECT_EQ(drain(queue), run(50, 59, SF_MARK_TARGET));
}

// Pictures stored in decoding order with their presentation times (an MP4
// with B-frames and an open group: the three pictures stored after the
// second key frame are shown before it). The key frame is the last one shown
// at or before the time, and as many frames are marked before the target as
// pictures are shown from the key frame up to the time.
TEST(FrameQueue, SeekByPresentationTimeCountsThePicturesShownBeforeIt)
{
    // Stored order: key 0, P 3, B 1, B 2, P 6, B 4, B 5, key 10, B 7, B 8,
    // B 9, P 13, B 11, B 12 (in picture periods), first stamp 80 ms.
    const int shown[] = {0, 3, 1, 2, 6, 4, 5, 10, 7, 8, 9, 13, 11, 12};
    Seeks seeks;
    CFrameQueue queue(&seeks);
    for (int i = 0; i < 14; ++i) {
        __SF_AVINDEX_INFO e = videoEntry(i, shown[i] % 10 == 0);
        e.frame.nStreamType = SF_STREAM_TYPE_MP4;
        e.frame.nTimeStamp = uint32_t(80 + shown[i] * kFrameMs);
        ASSERT_EQ(queue.PushBack(&e), 1);
    }
    struct Case {
        int ms;
        int key;     // stored index of the key frame read from
        int before;  // frames marked before the target
    };
    const Case cases[] = {
        {0, 0, 0},                 // the first picture
        {2 * kFrameMs, 0, 2},      // pictures 0 and 1 come first
        {5 * kFrameMs - 10, 0, 5}, // between pictures 4 and 5
        {8 * kFrameMs, 0, 8},      // shown before key 10, stored after it
        {10 * kFrameMs, 7, 0},     // the second key frame itself
        {12 * kFrameMs, 7, 2},     // pictures 10 and 11 (the stored 7..9 are not shown from there)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        ASSERT_EQ(queue.SetPositionByTime(c.ms), 1);
        const std::vector<std::pair<int, int>> read = drain(queue);
        ASSERT_FALSE(read.empty());
        EXPECT_EQ(read.front().first, c.key);
        int marked = 0;
        for (const auto& [index, mark] : read) marked += mark == SF_MARK_BEFORE_TARGET;
        EXPECT_EQ(marked, c.before);
        ASSERT_LT(size_t(c.before), read.size());
        EXPECT_EQ(read[size_t(c.before)].second, SF_MARK_TARGET);
    }
}

TEST(FrameQueue, RefusedSeeksMoveNothing)
{
    Seeks seeks;
    CFrameQueue queue(&seeks);
    EXPECT_EQ(queue.SetPositionByTime(0), 0);  // empty
    fill(queue, 30, 10);
    int mark = -1;
    ASSERT_NE(queue.Read(mark), nullptr);
    ASSERT_NE(queue.Read(mark), nullptr);
    EXPECT_EQ(queue.SetPositionByTime(29 * kFrameMs + 1), 0);  // beyond the total
    EXPECT_EQ(queue.SetPositionByTime(-1), 0);
    EXPECT_EQ(queue.SetPositionByIndex(31, SF_PLAY_FORWARD), 0);
    EXPECT_EQ(queue.SetPositionByIndex(30, SF_PLAY_FORWARD), 0);  // no such frame
    EXPECT_EQ(queue.SetPositionByIndex(-1, SF_PLAY_BACKWARD), 0);
    EXPECT_EQ(seeks.count, 0);
    EXPECT_EQ(drain(queue), run(2, 29));
}

TEST(FrameQueue, BackwardReadingHandsOutOneGroupAtATime)
{
    struct Case {
        int seekTo;
        std::vector<std::pair<int, int>> order;
    };
    const Case cases[] = {
        // On a key frame: that frame alone, then each earlier group whole.
        {100, run(100, 100, SF_MARK_TARGET) + run(50, 99) + run(0, 49)},
        // Inside a group: its key frame up to the sought frame first.
        {75, run(50, 75, SF_MARK_TARGET) + run(0, 49)},
        {0, run(0, 0, SF_MARK_TARGET)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seekTo);
        Seeks seeks;
        CFrameQueue queue(&seeks);
        fill(queue, 120, 50);
        ASSERT_EQ(queue.SetPositionByIndex(c.seekTo, SF_PLAY_BACKWARD), 1);
        EXPECT_EQ(seeks.count, 1);
        EXPECT_EQ(drain(queue), c.order);
        int mark = -1;
        EXPECT_EQ(queue.Read(mark), nullptr);  // stays at the end
    }
}

TEST(FrameQueue, ResetRewindsToForwardReadingFromTheStart)
{
    CFrameQueue queue(nullptr);
    fill(queue, 12, 4);
    ASSERT_EQ(queue.SetPositionByIndex(9, SF_PLAY_BACKWARD), 1);
    int mark = -1;
    ASSERT_NE(queue.Read(mark), nullptr);
    queue.Reset();
    EXPECT_EQ(drain(queue), run(0, 11));
}

TEST(FrameQueue, SetPositionFindsTheFrameBy64BitOffsetOrBySequence)
{
    CFrameQueue queue(nullptr);
    fill(queue, 200, 25);
    __SF_FRAME_INFO frame;
    std::memset(&frame, 0, sizeof(frame));
    struct Case {
        long long position;
        float fraction;
        int expect;  // video frame index read next, -1 for a refusal
    };
    const Case cases[] = {
        {(long long)(kBeyond4GiB + 150 * kFrameBytes), 0.2f, 150},  // upward from the estimate
        {(long long)(kBeyond4GiB + 10 * kFrameBytes), 0.9f, 10},    // downward
        {(long long)(kBeyond4GiB + 10 * kFrameBytes) - (4ll << 30), 0.05f, -1},  // the same low 32 bits
        {0, 1.0f, 199},                                              // outside: the last entry
        {0, -0.5f, 199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        frame.nFrameType = SF_FRAME_TYPE_AUDIO;  // no sequence match
        const int result = queue.SetPosition(c.position, frame, c.fraction);
        EXPECT_EQ(result, c.expect >= 0 ? 1 : 0);
        if (c.expect >= 0) {
            int mark = -1;
            __SF_AVINDEX_INFO* e = queue.Read(mark);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(int(e->nVideoFrameIndex), c.expect);
            EXPECT_EQ(mark, SF_MARK_ORDINARY);
        }
    }
    // No entry at the offset: the frame's type, sub-type and sequence find it.
    frame.nFrameType = SF_FRAME_TYPE_VIDEO;
    frame.nFrameSubType = SF_FRAME_SUB_TYPE_P;
    frame.nFrameSeq = 77;
    ASSERT_EQ(queue.SetPosition(1, frame, 0.5f), 1);
    int mark = -1;
    EXPECT_EQ(int(queue.Read(mark)->nVideoFrameIndex), 77);
    frame.nFrameSeq = 75;  // a key frame's sequence, but the sub-type differs
    EXPECT_EQ(queue.SetPosition(1, frame, 0.5f), 0);
}

// Switching from streaming to the index: an offset match is the first frame
// not delivered yet, a sequence match the last one delivered, which is
// stepped over so that no frame is played twice.
TEST(FrameQueue, HandOverByOffsetOrSequenceResumesAfterTheDeliveredFrame)
{
    CFrameQueue queue(nullptr);
    fill(queue, 200, 25);
    __SF_FRAME_INFO delivered;
    std::memset(&delivered, 0, sizeof(delivered));
    delivered.nFrameType = SF_FRAME_TYPE_VIDEO;
    delivered.nFrameSubType = SF_FRAME_SUB_TYPE_P;
    delivered.nFrameSeq = 40;
    int mark = -1;

    // By sequence (the offset is the streamed byte count, not a file offset).
    ASSERT_EQ(queue.SetPosition(1, delivered, 0.2f), 1);
    EXPECT_EQ(queue.SkipDelivered(delivered), 1);
    EXPECT_EQ(int(queue.Read(mark)->nVideoFrameIndex), 41);

    // By offset: the entry there follows the delivered frame and is read.
    queue.Reset();
    ASSERT_EQ(queue.SetPosition((long long)(kBeyond4GiB + 41 * kFrameBytes), delivered, 0.2f), 1);
    EXPECT_EQ(queue.SkipDelivered(delivered), 0);
    EXPECT_EQ(int(queue.Read(mark)->nVideoFrameIndex), 41);
}

// The reader of a damaged file may number its frames anew after the damage:
// a frame of the same number that ends before the bytes already streamed is
// another frame, and the hand-over finds nothing (rather than playing the
// file again from near its start); one that reaches them is taken.
TEST(FrameQueue, HandOverBySequenceNeverGoesBackBeforeTheBytesStreamed)
{
    CFrameQueue queue(nullptr);
    fill(queue, 200, 25);
    __SF_FRAME_INFO delivered;
    std::memset(&delivered, 0, sizeof(delivered));
    delivered.nFrameType = SF_FRAME_TYPE_VIDEO;
    delivered.nFrameSubType = SF_FRAME_SUB_TYPE_P;
    const long long streamed = (long long)(kBeyond4GiB + 150 * kFrameBytes) + 1;  // no entry starts there
    delivered.nFrameSeq = 5;
    EXPECT_EQ(queue.SetPosition(streamed, delivered, 0.9f), 0);

    delivered.nFrameSeq = 170;  // found below the estimate, and reaching the bytes streamed
    ASSERT_EQ(queue.SetPosition(streamed - 20 * kFrameBytes, delivered, 0.9f), 1);
    EXPECT_EQ(queue.SkipDelivered(delivered), 1);
    int mark = -1;
    EXPECT_EQ(int(queue.Read(mark)->nVideoFrameIndex), 171);
}

TEST(FrameQueue, KeyFrameByTimeIsTheLatestAtOrBefore)
{
    CFrameQueue queue(nullptr);
    fill(queue, 200, 50);  // key frames at 0 s, 2 s, 4 s and 6 s after the start
    __SF_AVINDEX_INFO* e = queue.GetIndexInfo(kStartSecond + 3);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(int(e->nVideoFrameIndex), 50);
    e = queue.GetIndexInfo(kStartSecond + 6);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(int(e->nVideoFrameIndex), 150);
    EXPECT_EQ(queue.GetIndexInfo(kStartSecond - 1), nullptr);
    EXPECT_EQ(queue.GetIndexInfo(kStartSecond + 8), nullptr);  // after the last dated frame

    // Two key frames in one second: the later answers.
    CFrameQueue tight(nullptr);
    fill(tight, 20, 5);
    e = tight.GetIndexInfo(kStartSecond);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(int(e->nVideoFrameIndex), 15);

    // Undated files have no key times.
    CFrameQueue undated(nullptr);
    for (int i = 0; i < 10; ++i) {
        __SF_AVINDEX_INFO v = videoEntry(i, i % 5 == 0, false);
        undated.PushBack(&v);
    }
    EXPECT_EQ(undated.GetIndexInfo(0), nullptr);
}

TEST(FrameQueue, ReverseKeySearchStartsBelowTheCurrentGroup)
{
    CFrameQueue queue(nullptr);
    fill(queue, 30, 10);
    EXPECT_EQ(queue.GetReverseIFramePos(), -1);  // nothing below entry 0
    ASSERT_EQ(queue.SetPositionByIndex(25, SF_PLAY_FORWARD), 1);
    EXPECT_EQ(queue.GetReverseIFramePos(), 10);  // below the read position (20)
    int mark = -1;
    queue.Read(mark);
    EXPECT_EQ(queue.GetReverseIFramePos(), 20);
    __SF_AVINDEX_INFO p = videoEntry(3, false);
    queue.SetCurrentIFramePos(&p, 3);  // not a key frame: ignored
    ASSERT_EQ(queue.SetPositionByIndex(25, SF_PLAY_BACKWARD), 1);
    queue.Read(mark);
    EXPECT_EQ(queue.GetReverseIFramePos(), 10);  // below the current key frame
}

// The index grows on the parser's thread while the read thread reads and
// polls the counts without the lock.
TEST(FrameQueue, PushingWhileReading)
{
    constexpr int kFrames = 3000;
    CFrameQueue queue(nullptr);
    std::thread parser([&] { fill(queue, kFrames, 25); });
    int next = 0;
    int mark = -1;
    while (next < kFrames) {
        if (__SF_AVINDEX_INFO* e = queue.Read(mark)) {
            ASSERT_EQ(int(e->nVideoFrameIndex), next);
            ++next;
        } else {
            ASSERT_LE(queue.GetVideoFrames(), kFrames);
            std::this_thread::yield();
        }
    }
    parser.join();
    EXPECT_EQ(queue.GetVideoFrames(), kFrames);
    EXPECT_EQ(queue.GetVideoTimes(), (kFrames - 1) * kFrameMs);
}
