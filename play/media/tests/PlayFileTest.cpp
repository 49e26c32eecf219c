// A recorded file end to end through the PLAY_ functions: an MP4 file made by
// ffmpeg is opened, played to its end without a view and sought by position.
// Each picture shown hashes equal to ffmpeg's own decoding of that frame, the
// end is reported, and the first picture after the seek is the one ffmpeg's
// accurate seek gives for the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "play/media/graph/PlayGraph.h"
#include "play/media/tests/MediaFixtures.h"
#include "play/media/tests/PlayPortSupport.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using namespace Talvo::Play;

constexpr int kFrames = 100;
constexpr int kFrameMs = 40;

using Watch = pmtest::PortWatch;

// The clip (100 frames of 160x120, 1 s groups), ffmpeg's pictures of it, and
// a port whose shown pictures the watch sees.
class PlayFile : public testing::Test {
protected:
    void SetUp() override
    {
        clip = talvo::test::mediaFixture(
            "pf_clip.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -t 4 -c:v libx264 -preset ultrafast -g 25 "
                           "-bf 0 -pix_fmt yuv420p");
        if (clip.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
        expected = pmtest::ffmpegFrameMd5("-i " + clip);
        ASSERT_EQ(int(expected.size()), kFrames);
        ASSERT_EQ(PLAY_GetFreePort(&port), 1);
        ASSERT_EQ(PLAY_SetVisibleDecodeCallBack(port, &pmtest::OnPortShown, &watch), 1);
    }
    std::string clip;
    std::vector<std::string> expected;
    long port = -1;
    Watch watch;
};

}  // namespace

TEST_F(PlayFile, PlaysToTheEndAndSeeksToFfmpegsPicture)
{
    ASSERT_EQ(PLAY_SetFileEndCallBack(port, &pmtest::OnPortEnd, &watch), 1);
    ASSERT_EQ(PLAY_SetFileTimeDoneCallBack(port, &pmtest::OnPortTime, &watch), 1);
    ASSERT_EQ(PLAY_SetPlayPos(port, 0.5f), 0);  // nothing open
    ASSERT_EQ(PLAY_OpenFile(port, const_cast<char*>(clip.c_str())), 1);
    ASSERT_EQ(PLAY_Play(port, nullptr), 1);
    // Without a view a file keeps its own pace: four times that, to be quick.
    ASSERT_EQ(PLAY_SetPlaySpeed(port, 4.0f), 1);

    // To the end: the pictures shown come in the file's order, the first one
    // included (pictures the timer is late for may be passed over).
    ASSERT_TRUE(watch.wait([&] { return watch.ends > 0; }));
    {
        std::lock_guard<std::mutex> g(watch.lock);
        ASSERT_FALSE(watch.md5s.empty());
        EXPECT_EQ(watch.md5s.front(), expected.front());
        auto at = expected.begin();
        for (const std::string& md5 : watch.md5s) {
            at = std::find(at, expected.end(), md5);
            ASSERT_NE(at, expected.end()) << "a picture out of order or not ffmpeg's";
        }
        watch.md5s.clear();
    }
    // A file without dates has a span relative to its start: none from the
    // measurement (the stream parser cannot read MP4), then the indexed one.
    ASSERT_TRUE(watch.wait([&] { return watch.times >= 2; }));
    {
        std::lock_guard<std::mutex> g(watch.lock);
        EXPECT_EQ(watch.start, 0u);
        EXPECT_EQ(watch.end, unsigned(kFrames * kFrameMs / 1000));
    }

    // Half way: the time is half the play time of the last frame; the first
    // picture shown is the first frame at or after it.
    ASSERT_EQ(PLAY_SetPlayPos(port, 0.5f), 1);
    const int ms = int(0.5f * float((kFrames - 1) * kFrameMs));
    const int target = (ms + kFrameMs - 1) / kFrameMs;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.3f", target * kFrameMs / 1000.0);
    const std::vector<std::string> sought =
        pmtest::ffmpegFrameMd5(std::string("-ss ") + seconds + " -i " + clip + " -frames:v 1");
    ASSERT_EQ(sought.size(), 1u);
    EXPECT_EQ(sought[0], expected[size_t(target)]);
    ASSERT_TRUE(watch.wait([&] { return !watch.md5s.empty(); }));
    {
        std::lock_guard<std::mutex> g(watch.lock);
        EXPECT_EQ(watch.md5s.front(), sought[0]);
    }
    ASSERT_TRUE(watch.wait([&] { return watch.ends > 1; }));  // and the end once more

    EXPECT_EQ(PLAY_Stop(port), 1);
    EXPECT_EQ(PLAY_CloseFile(port), 1);
    EXPECT_EQ(PLAY_ReleasePort(port), 1);
}

TEST(PlayFileOpen, AFileThatCannotBeOpenedFreesThePort)
{
    long port = -1;
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    EXPECT_EQ(PLAY_OpenFile(port, const_cast<char*>("/nonexistent/clip.mp4")), 0);
    EXPECT_EQ(PLAY_Play(port, nullptr), 0);  // the port is free again
    EXPECT_EQ(PLAY_ReleasePort(port), 1);
}

// Paused, each single step shows the next picture of the file.
TEST_F(PlayFile, SingleStepsShowConsecutivePictures)
{
    ASSERT_EQ(PLAY_OpenFile(port, const_cast<char*>(clip.c_str())), 1);
    ASSERT_EQ(PLAY_Play(port, nullptr), 1);
    ASSERT_EQ(PLAY_Pause(port, 1), 1);
    // A redraw of the last picture may come in between: distinct pictures count.
    auto distinct = [&] {
        std::vector<std::string> out;
        for (const std::string& m : watch.md5s)
            if (out.empty() || out.back() != m) out.push_back(m);
        return out;
    };
    size_t before;
    {
        std::lock_guard<std::mutex> g(watch.lock);
        before = distinct().size();
    }
    constexpr size_t kSteps = 3;
    for (size_t i = 1; i <= kSteps; ++i) {
        ASSERT_EQ(PLAY_OneByOne(port), 1);
        ASSERT_TRUE(watch.wait([&] { return distinct().size() >= before + i; })) << "step " << i;
    }
    {
        std::lock_guard<std::mutex> g(watch.lock);
        const std::vector<std::string> shown = distinct();
        ASSERT_GE(shown.size(), before + kSteps);
        const auto first = std::find(expected.begin(), expected.end(), shown[before]);
        ASSERT_NE(first, expected.end());
        for (size_t i = 1; i < kSteps; ++i) {
            ASSERT_LT(size_t(first - expected.begin()) + i, expected.size());
            EXPECT_EQ(shown[before + i], *(first + long(i))) << "step " << i + 1;
        }
    }
    EXPECT_EQ(PLAY_Stop(port), 1);
    EXPECT_EQ(PLAY_CloseFile(port), 1);
    EXPECT_EQ(PLAY_ReleasePort(port), 1);
}

// A file with B-frames (two between the references): after a seek the
// pictures before the time sought are decoded but not shown, and those the
// decoder holds back for reordering are no exception. The first picture
// shown is the one ffmpeg's accurate seek gives; the ones after it follow
// in the file's order.
TEST(PlayFileBFrames, SeekShowsTheSoughtPictureFirst)
{
    const std::string clip = talvo::test::mediaFixture(
        "pf_clip_bframes.mp4", "-f lavfi -i testsrc2=size=160x120:rate=25 -t 4 -c:v libx264 -preset veryfast "
                               "-g 25 -bf 2 -pix_fmt yuv420p");
    if (clip.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    const auto probed = talvo::test::runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                                "stream=has_b_frames -of csv=p=0 '" + clip + "'");
    ASSERT_GT(std::atoi(probed.output.c_str()), 0) << "the clip has no B-frames";
    const std::vector<std::string> expected = pmtest::ffmpegFrameMd5("-i " + clip);
    ASSERT_EQ(int(expected.size()), kFrames);
    long port = -1;
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    Watch watch;
    ASSERT_EQ(PLAY_SetVisibleDecodeCallBack(port, &pmtest::OnPortShown, &watch), 1);
    ASSERT_EQ(PLAY_SetFileEndCallBack(port, &pmtest::OnPortEnd, &watch), 1);
    ASSERT_EQ(PLAY_SetFileTimeDoneCallBack(port, &pmtest::OnPortTime, &watch), 1);
    ASSERT_EQ(PLAY_OpenFile(port, const_cast<char*>(clip.c_str())), 1);
    ASSERT_EQ(PLAY_Play(port, nullptr), 1);
    ASSERT_EQ(PLAY_SetPlaySpeed(port, 4.0f), 1);
    // Indexed (the span comes from the index) and played to the end.
    ASSERT_TRUE(watch.wait([&] { return watch.ends > 0 && watch.times >= 2; }));
    {
        std::lock_guard<std::mutex> g(watch.lock);
        watch.md5s.clear();
    }

    for (const float position : {0.45f, 0.3f}) {
        SCOPED_TRACE(position);
        const int ends = watch.ends;
        ASSERT_EQ(PLAY_SetPlayPos(port, position), 1);
        const int ms = int(position * float((kFrames - 1) * kFrameMs));
        const int target = (ms + kFrameMs - 1) / kFrameMs;
        ASSERT_NE(target % 25, 0) << "a time inside a group, past its key frame";
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", target * kFrameMs / 1000.0);
        const std::vector<std::string> sought =
            pmtest::ffmpegFrameMd5(std::string("-ss ") + seconds + " -i " + clip + " -frames:v 1");
        ASSERT_EQ(sought.size(), 1u);
        EXPECT_EQ(sought[0], expected[size_t(target)]);
        ASSERT_TRUE(watch.wait([&] { return watch.ends > ends; }));
        std::lock_guard<std::mutex> g(watch.lock);
        ASSERT_FALSE(watch.md5s.empty());
        EXPECT_EQ(watch.md5s.front(), sought[0]);
        auto at = expected.begin() + target;
        for (const std::string& md5 : watch.md5s) {
            at = std::find(at, expected.end(), md5);
            ASSERT_NE(at, expected.end()) << "a picture before the one sought, out of order or not ffmpeg's";
        }
        watch.md5s.clear();
    }
    EXPECT_EQ(PLAY_Stop(port), 1);
    EXPECT_EQ(PLAY_CloseFile(port), 1);
    EXPECT_EQ(PLAY_ReleasePort(port), 1);
}
