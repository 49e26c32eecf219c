// Seeks that meet the read thread at its critical points, forced by the file
// source's read-point hook: a second seek made while the frame at the first
// one's place is taken but its mark not yet passed on, and a seek made while
// the end of the place left is found but not yet reported. Paused, neither
// shows a picture nor reports an end of the place left; the new place plays
// on to its own end. Each test runs a few rounds; ThreadSanitizer's runs
// repeat them with --gtest_repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "play/media/graph/PlayGraph.h"
#include "play/media/graph/PortMgr.h"
#include "play/media/tests/MediaFixtures.h"
#include "play/media/tests/PlayPortSupport.h"
#include "tools/testsupport/TestSupport.h"

namespace seekrace {

using namespace Talvo::Play;
using namespace std::chrono_literals;

using Watch = pmtest::PortWatch;

// Holds the read thread once at an armed read point (a frame taken: the
// target of a seek) until the test's seek is over. A seek that waits for the read to finish (as it must where the
// two may not interleave) cannot end while the thread is held: the hold
// then gives up a short while after the seek began.
struct ReadPointHold {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;
    SFReadPoint point = SFReadPoint::FrameTaken;
    bool holding = false;
    bool seeking = false;
    bool seekDone = false;

    void arm(SFReadPoint at)
    {
        std::lock_guard<std::mutex> g(lock);
        armed = true;
        point = at;
        holding = seeking = seekDone = false;
    }
    void at(SFReadPoint reached, int mark)
    {
        std::unique_lock<std::mutex> g(lock);
        if (!armed || reached != point || (reached == SFReadPoint::FrameTaken && mark != SF_MARK_TARGET)) return;
        armed = false;
        holding = true;
        changed.notify_all();
        // The seek the test makes now; never for good, whatever the test does.
        changed.wait_for(g, 20s, [&] { return seeking; });
        changed.wait_for(g, 100ms, [&] { return seekDone; });
        holding = false;
    }
    bool waitHolding()
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, 20s, [&] { return holding; });
    }
    void set(bool& flag)
    {
        std::lock_guard<std::mutex> g(lock);
        flag = true;
        changed.notify_all();
    }
};

constexpr int kPictures = 60;  // two seconds at 30 a second, a key frame every second

struct Port {
    long port = -1;
    Watch watch;
    std::shared_ptr<ReadPointHold> hold = std::make_shared<ReadPointHold>();
    std::shared_ptr<CPlayGraph> graph;
    bool open(const std::string& path)
    {
        if (PLAY_GetFreePort(&port) != 1) return false;
        PLAY_SetVisibleDecodeCallBack(port, &pmtest::OnPortShown, &watch);
        PLAY_SetFileEndCallBack(port, &pmtest::OnPortEnd, &watch);
        if (PLAY_OpenFile(port, const_cast<char*>(path.c_str())) != 1) return false;
        graph = CPortMgr::Instance().PeekPlayGraph(uint32_t(port));
        if (!graph) return false;
        graph->FileSource().SetReadPointHook([h = hold](SFReadPoint point, int mark) { h->at(point, mark); });
        return true;
    }
    ~Port()
    {
        if (port < 0) return;
        {
            std::lock_guard<std::mutex> g(hold->lock);
            hold->armed = false;
            hold->seeking = hold->seekDone = true;
            hold->changed.notify_all();
        }
        PLAY_Stop(port);
        PLAY_CloseFile(port);
        PLAY_ReleasePort(port);
    }
    // Plays the file at four times its pace, once it is indexed.
    void play(const std::string& path)
    {
        ASSERT_TRUE(open(path));
        ASSERT_EQ(PLAY_Play(port, nullptr), 1);
        ASSERT_EQ(PLAY_SetPlaySpeed(port, 4.0f), 1);
        ASSERT_TRUE(talvo::test::waitFor([&] { return graph->GetFileTotalFrames() == kPictures; }, 20s))
            << "the file was not indexed";
    }
    // A seek made while the read thread is held at the armed point.
    void seekWhileHeld(unsigned ms)
    {
        ASSERT_TRUE(hold->waitHolding()) << "the read thread never reached the point";
        hold->set(hold->seeking);
        ASSERT_EQ(PLAY_SetPlayTime(port, ms), 1);
        watch.clear();  // what comes from here is after the seek
        hold->set(hold->seekDone);
    }
};

// ffmpeg's pictures of the clip, made once per process (the tests repeat).
const std::vector<std::string>& ffmpegPictures(const std::string& path)
{
    static const std::vector<std::string> pictures = pmtest::ffmpegFrameMd5("-i '" + path + "'");
    return pictures;
}

std::string clipPath()
{
    // No B-frames: the picture of a key frame comes out of the decoder at once.
    return talvo::test::mediaFixture("pe_seek_nob.mp4", "-f lavfi -i testsrc2=size=160x120:rate=30 -frames:v 60 "
                                                        "-c:v libx264 -preset veryfast -bf 0 -g 30 -pix_fmt yuv420p");
}

constexpr int kRounds = 3;

// A port playing the clip, indexed.
class PlaySeekRace : public testing::Test {
protected:
    void SetUp() override
    {
        const std::string path = clipPath();
        if (path.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
        ASSERT_EQ(int(expected.size()), kPictures);
        ASSERT_NO_FATAL_FAILURE(p.play(path));
    }
    const std::vector<std::string>& expected = ffmpegPictures(clipPath());
    Port p;
};

// Paused, a seek to the key frame at 1 s and, while the read thread has that
// frame taken, a second seek to 200 ms: the picture shown is the second
// place's, never the first's.
TEST_F(PlaySeekRace, TwoCloseSeeksShowOnlyTheSecondPlace)
{
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_EQ(PLAY_Pause(p.port, 1), 1);
        p.hold->arm(SFReadPoint::FrameTaken);
        ASSERT_EQ(PLAY_SetPlayTime(p.port, 1000), 1);  // frame 30, a key frame: sought itself
        p.seekWhileHeld(200);                          // frame 6, from the key frame at 0
        // Paused, the picture of the place sought is shown, and only it.
        ASSERT_TRUE(p.watch.wait([&] { return !p.watch.md5s.empty(); })) << "no picture after the seeks";
        std::lock_guard<std::mutex> g(p.watch.lock);
        EXPECT_EQ(p.watch.md5s.front(), expected[6])
            << "shown: picture " << (std::find(expected.begin(), expected.end(), p.watch.md5s.front()) -
                                     expected.begin());
    }
}

// At the end of the file, paused, a seek made while the read thread has
// found the end but not reported it: no end comes while paused, and after
// the resume the end comes after the last picture.
TEST_F(PlaySeekRace, SeekWhileTheEndIsFoundPlaysOnToTheNewEnd)
{
    ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end of the first play";
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        ASSERT_EQ(PLAY_Pause(p.port, 1), 1);
        p.hold->arm(SFReadPoint::EndFound);
        p.seekWhileHeld(1500);
        // Nothing comes while paused but the picture sought; an end would
        // come at once (the read thread was at the end).
        EXPECT_FALSE(p.watch.wait([&] { return p.watch.ends > 0; }, 200ms)) << "an end while paused";
        ASSERT_EQ(PLAY_Pause(p.port, 0), 1);
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end after the resume";
        std::lock_guard<std::mutex> g(p.watch.lock);
        ASSERT_FALSE(p.watch.md5s.empty());
        EXPECT_EQ(p.watch.md5s.front(), expected[45]);
        EXPECT_EQ(p.watch.md5s.back(), expected.back());
    }
}

}  // namespace seekrace
