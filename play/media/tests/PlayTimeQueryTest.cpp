// A file's play time (the span PLAY_SetPlayPos takes its fraction of), read
// from its source: PLAY_QueryInfo answers only its six types, 7 and any
// other with 0.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "play/media/graph/PlayGraph.h"
#include "play/media/graph/PortMgr.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// Compares two reports of a file's length: the whole seconds handed to the file-time callback and
// the milliseconds held by the graph's source, while query 7 must answer 0 throughout. The
// callback fills this watch under its lock and wakes the test, which waits for a nonzero end. One
// port goes through nothing open, a file and then a stream.
struct PlayTimeWatch {
    std::mutex lock;
    std::condition_variable changed;
    unsigned end = 0;
};

void OnPlayTimeFileTime(long, unsigned int, unsigned int end, void* user)
{
    // The user pointer is the watch given at registration, so the watch has to outlive the
    // callbacks.
    auto* w = static_cast<PlayTimeWatch*>(user);
    std::lock_guard<std::mutex> g(w->lock);
    w->end = end;
    w->changed.notify_all();
}

// The source's play time (0 without a file), and what query 7 answers.
int32_t QueryPlayTime(long port, int& answer)
{
    // Both start at -1, which neither a time nor a size would be, so any write by the query shows.
    int32_t value = -1;
    int returned = -1;
    answer = PLAY_QueryInfo(port, 7, reinterpret_cast<char*>(&value), sizeof value, &returned);
    EXPECT_EQ(value, -1) << "query 7 writes nothing";
    EXPECT_EQ(returned, -1) << "query 7 sets no returned size";
    // The shared pointer keeps the graph alive while its source is read.
    const std::shared_ptr<Talvo::Play::CPlayGraph> graph =
        Talvo::Play::CPortMgr::Instance().PeekPlayGraph(static_cast<uint32_t>(port));
    return graph == nullptr ? 0 : static_cast<int32_t>(graph->FileSource().GetTotalTimes());
}

}  // namespace

TEST(PlayTimeQuery, IndexedFileAnswersItsLastPicturesTime)
{
    // 513 pictures of 40 ms: the last one starts at 20.48 s, reported as 20 s.
    const std::string clip = talvo::test::mediaFixture(
        "ptq_clip.mp4",
        "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 513 -c:v libx264 -preset ultrafast "
        "-g 25 -bf 0 -pix_fmt yuv420p");
    if (clip.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    long port = -1;
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    int answer = -1;
    EXPECT_EQ(QueryPlayTime(port, answer), 0) << "nothing open";
    EXPECT_EQ(answer, 0);

    PlayTimeWatch watch;
    // Registered before the file is opened, so the report cannot come before there is a callback
    // to take it.
    ASSERT_EQ(PLAY_SetFileTimeDoneCallBack(port, &OnPlayTimeFileTime, &watch), 1);
    ASSERT_EQ(PLAY_OpenFile(port, const_cast<char*>(clip.c_str())), 1);
    ASSERT_EQ(PLAY_Play(port, nullptr), 1);
    {
        std::unique_lock<std::mutex> g(watch.lock);
        ASSERT_TRUE(watch.changed.wait_for(g, std::chrono::seconds(30), [&] { return watch.end != 0; }));
        EXPECT_EQ(watch.end, 20u);
    }
    // 512 x 40 = 20480 ms, where the callback gave the same time cut to 20 s.
    EXPECT_EQ(QueryPlayTime(port, answer), 512 * 40);
    EXPECT_EQ(answer, 0) << "query 7 answers 0 whatever the file";

    // The file is stopped and closed before the same port is opened as a stream.
    EXPECT_EQ(PLAY_Stop(port), 1);
    EXPECT_EQ(PLAY_CloseFile(port), 1);
    ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, 1u << 20), 1);
    EXPECT_EQ(QueryPlayTime(port, answer), 0) << "a stream has no play time";
    EXPECT_EQ(answer, 0);
    EXPECT_EQ(PLAY_CloseStream(port), 1);
    EXPECT_EQ(PLAY_ReleasePort(port), 1);
}
