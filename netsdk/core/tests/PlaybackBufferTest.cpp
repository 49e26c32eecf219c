// The playback buffer's flow control: pause at 80 % written, resume at 10 %
// queued, pause reasons that do not undo each other, and no data dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsdk/core/NetPlayBackBuffer.h"

namespace {

// Feeds CNetPlayBack by hand and records each flow callback in order, true for pause and false for
// resume. Tests add bytes with AddData, take them out through drain(), then compare the recorded
// calls and the bytes with what went in. The user pointer given to the buffer is the Flow itself,
// so it is declared before the buffer and outlives it.
struct Flow {
    std::vector<bool> calls;
    static void cb(bool pause, void* user) { static_cast<Flow*>(user)->calls.push_back(pause); }
};

// Takes up to max bytes and reports the number received back through DecDataLength, so the buffer
// can count them as consumed. The count must not be negative, as it is cast to a size.
std::string drain(CNetPlayBack& b, int max)
{
    std::string out;
    std::vector<unsigned char> tmp(static_cast<std::size_t>(max));
    int n = b.GetData(tmp.data(), max);
    out.assign(reinterpret_cast<char*>(tmp.data()), static_cast<std::size_t>(n));
    b.DecDataLength(n);
    return out;
}

}  // namespace

TEST(PlaybackBufferTest, PausesAtTheFillLevelAndResumesWhenDrained)
{
    Flow f;
    CNetPlayBack b(Flow::cb, &f);
    ASSERT_TRUE(b.InitBuffer(nullptr, 1000));
    std::string data(800, 'a');
    // Values run through all 256 byte values and wrap, so lost or reordered bytes show up in the
    // final comparison.
    for (int i = 0; i < 800; ++i) data[static_cast<std::size_t>(i)] = static_cast<char>(i);
    ASSERT_EQ(b.AddData(reinterpret_cast<const unsigned char*>(data.data()), 799), 1);
    EXPECT_TRUE(f.calls.empty());
    // Byte 800 of 1000 reaches the 80 % mark; the 799 before it must not.
    ASSERT_EQ(b.AddData(reinterpret_cast<const unsigned char*>(data.data()) + 799, 1), 1);
    ASSERT_EQ(f.calls, std::vector<bool>({true}));
    EXPECT_TRUE(b.IsPaused(0));
    std::string got = drain(b, 699);
    EXPECT_EQ(f.calls.size(), 1u) << "101 queued: still paused";
    // Leaves 100 of 1000 queued, exactly the 10 % at which the resume is due.
    got += drain(b, 1);
    EXPECT_EQ(f.calls, std::vector<bool>({true, false}));
    got += drain(b, 1000);
    EXPECT_EQ(got, data);
}

TEST(PlaybackBufferTest, AUserPauseOutlivesTheFillLevel)
{
    Flow f;
    CNetPlayBack b(Flow::cb, &f);
    ASSERT_TRUE(b.InitBuffer(nullptr, 1000));
    std::string data(850, 'x');
    b.Pause(2);
    ASSERT_EQ(f.calls, std::vector<bool>({true}));
    ASSERT_EQ(b.AddData(reinterpret_cast<const unsigned char*>(data.data()), 850), 1);
    EXPECT_EQ(f.calls.size(), 1u) << "already paused: no second call";
    // Leaves 50 queued, below the resume level of 100, so reason 0 is lifted while reason 2
    // remains.
    drain(b, 800);
    EXPECT_FALSE(b.IsPaused(0));
    EXPECT_EQ(f.calls.size(), 1u) << "the user's pause still holds";
    b.Resume(2);
    EXPECT_EQ(f.calls, std::vector<bool>({true, false}));
}

TEST(PlaybackBufferTest, DataIsNeverDropped)
{
    Flow f;
    CNetPlayBack b(Flow::cb, &f);
    ASSERT_TRUE(b.InitBuffer(nullptr, 100));
    // A source that keeps sending after the pause: 1000 bytes into a buffer
    // of 100 are all kept, in order.
    std::string want, got;
    for (int i = 0; i < 100; ++i) {
        std::string piece(10, static_cast<char>('a' + i % 26));
        want += piece;
        ASSERT_EQ(b.AddData(reinterpret_cast<const unsigned char*>(piece.data()), 10), 1);
        // Reads 3 bytes in 15 of the 100 rounds, 45 in all, so 955 are left for the last drain.
        // Reads of 3 also cut across the pieces of 10.
        if (i % 7 == 0) got += drain(b, 3);
    }
    ASSERT_FALSE(f.calls.empty());
    EXPECT_TRUE(f.calls.front());
    got += drain(b, 100000);
    EXPECT_EQ(got, want);
    EXPECT_EQ(b.GetSize(), 0);
}
