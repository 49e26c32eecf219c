// A live stream end to end: H.264 made by ffmpeg, packed into the maker's
// container, pushed through PLAY_InputData into a port that plays into an
// offscreen view. The pictures the visible-decode callback sees hash equal
// to ffmpeg's own decoding, the view shows them, and a snapshot carries the
// last picture shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "play/core/tests/StreamFixtures.h"
#include "play/media/graph/PlayGraph.h"
#include "play/media/tests/GLFixtures.h"
#include "play/media/tests/MediaFixtures.h"

namespace {

using namespace Talvo::Play;
using pctest::Bytes;
using pmtest::haveGL;

constexpr unsigned kLivePool = 2 * 1024 * 1024;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kSeconds = 1;

const char* const kClipArgs = "-f lavfi -i testsrc2=size=320x240:rate=25 -t 1 -c:v libx264 -preset ultrafast "
                              "-g 25 -bf 0 -pix_fmt yuv420p -f h264";

// The clip's pictures packed into the container, one frame each; the frame
// numbered `removed` is packed and then left out of the stream.
Bytes PackedClip(const std::string& clip, size_t removed = SIZE_MAX)
{
    const std::vector<pctest::Picture> pictures = pctest::cutPictures(pctest::readBytes(clip));
    Bytes out;
    Bytes stream;
    SG_HANDLE packer = pctest::containerPacker(out);
    for (size_t i = 0; i < pictures.size(); ++i) {
        SGFrameInfo f = pctest::pictureFrame(pictures[i], i, pctest::kPackedDate);  // kWidth x kHeight
        const Bytes frame = pctest::package(packer, f, out);
        if (i != removed)
            stream.insert(stream.end(), frame.begin(), frame.end());
    }
    SG_DestroyHandle(packer);
    return stream;
}

// What the visible-decode callback saw.
struct Shown {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<int, std::string>> md5s;  // frame sequence, picture hash
    Bytes last;  // the last picture, packed
    int width = 0;
    int height = 0;
    int delay = -1;
};

void OnVisibleDecode(long, FRAME_DECODE_INFO* decode, FRAME_INFO_EX* info, void* user)
{
    if (decode->nType != 0)
        return;
    auto* shown = static_cast<Shown*>(user);
    const DEC_OUTPUT_PARAM p = pmtest::shownPicture(*decode);
    Bytes packed;
    for (int plane = 0; plane < 3; ++plane) {
        const int w = plane == 0 ? p.nYWidth : (p.nYWidth + 1) / 2;
        const int h = plane == 0 ? p.nYHeight : (p.nYHeight + 1) / 2;
        for (int y = 0; y < h; ++y) {
            const unsigned char* row = decode->pVideoData[plane] + static_cast<ptrdiff_t>(y) * decode->nStride[plane];
            packed.insert(packed.end(), row, row + w);
        }
    }
    std::lock_guard<std::mutex> guard(shown->lock);
    shown->md5s.emplace_back(info->nFrameSeq, pmtest::pictureMd5(p));
    shown->last = std::move(packed);
    shown->width = info->nWidth;
    shown->height = info->nHeight;
    shown->delay = info->nDelay;
    shown->changed.notify_all();
}

// Pushes the stream in network-sized blocks, retrying refused ones.
void Push(long port, Bytes& stream)
{
    constexpr size_t kBlock = 1400;
    for (size_t at = 0; at < stream.size();) {
        const unsigned n = static_cast<unsigned>(std::min(kBlock, stream.size() - at));
        if (PLAY_InputData(port, stream.data() + at, n) == 1)
            at += n;
        else
            CSFSystem::SFSleep(5);
    }
}

TEST(PlayEndToEnd, LiveStreamIntoAnOffscreenView)
{
    REQUIRE_GL();
    const std::string clip = talvo::test::mediaFixture("pg_live_320x240.h264", kClipArgs);
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    const std::vector<std::string> expected = pmtest::ffmpegFrameMd5("-i " + clip);
    ASSERT_EQ(expected.size(), 25u * kSeconds);
    Bytes stream = PackedClip(clip);
    ASSERT_FALSE(stream.empty());

    pmtest::OffscreenView view(kWidth, kHeight);
    long port = -1;
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, kLivePool), 1);
    ASSERT_EQ(PLAY_SetStreamOpenMode(port, 0), 1);
    Shown shown;
    ASSERT_EQ(PLAY_SetVisibleDecodeCallBack(port, &OnVisibleDecode, &shown), 1);
    ASSERT_EQ(PLAY_Play(port, &view), 1);
    ASSERT_EQ(PLAY_CleanScreen(port, 0, 0, 0, 255, 0), 1);

    // Pushed as the network delivers it, in blocks; a refused block is retried.
    Push(port, stream);
    // The last frame stays with the parser until the next one begins, as on a
    // live link. The render timer skips pictures it is late for (how many
    // depends on the machine's load), so each picture shown is checked
    // against ffmpeg's picture of the same frame.
    const std::string lastReleased = expected[expected.size() - 2];
    {
        std::unique_lock<std::mutex> guard(shown.lock);
        // Done when the last frame the parser released is shown, or when the
        // idle redraw repeats the last picture shown (the rest was skipped).
        shown.changed.wait_for(guard, std::chrono::seconds(30), [&] {
            const auto& m = shown.md5s;
            return (!m.empty() && m.back().second == lastReleased) ||
                   (m.size() >= 2 && m.back().first == m[m.size() - 2].first);
        });
        ASSERT_FALSE(shown.md5s.empty());
        const int first = shown.md5s.front().first;
        EXPECT_EQ(shown.md5s.front().second, expected.front());
        int previous = first - 1;
        for (const auto& [seq, md5] : shown.md5s) {
            const int index = seq - first;
            ASSERT_GE(index, 0);
            ASSERT_LT(index, static_cast<int>(expected.size()));
            EXPECT_EQ(md5, expected[static_cast<size_t>(index)]) << "frame " << index;
            EXPECT_GE(seq, previous) << "in order; a redraw repeats the last";
            previous = seq;
        }
        EXPECT_EQ(shown.width, kWidth);
        EXPECT_EQ(shown.height, kHeight);
        EXPECT_GE(shown.delay, 0);
    }
    EXPECT_GE(view.presentCount(), 1);

    int seq = -1;
    int returned = 0;
    EXPECT_EQ(PLAY_QueryInfo(port, PLAY_QUERY_RENDER_NUM, reinterpret_cast<char*>(&seq), 4, &returned), 1);
    int media[6] = {};
    EXPECT_EQ(PLAY_QueryInfo(port, PLAY_QUERY_MEDIA_INFO, reinterpret_cast<char*>(media), sizeof media, &returned), 1);
    EXPECT_EQ(media[0], kWidth);
    EXPECT_EQ(media[1], kHeight);
    EXPECT_EQ(media[2], 25);

    // The snapshot carries the last picture shown.
    talvo::test::TempDir dir("play-e2e");
    const std::string jpeg = dir.file("shots/last.jpg");
    // On a slow machine pictures may still be coming: a snapshot counts when
    // no picture was shown while it was taken.
    Bytes last;
    for (int attempt = 0;; ++attempt) {
        size_t before = 0;
        {
            std::lock_guard<std::mutex> guard(shown.lock);
            before = shown.md5s.size();
        }
        ASSERT_EQ(PLAY_CatchPicEx(port, const_cast<char*>(jpeg.c_str()), PicFormat_JPEG), 1);
        std::lock_guard<std::mutex> guard(shown.lock);
        if (shown.md5s.size() == before) {
            last = shown.last;
            break;
        }
        ASSERT_LT(attempt, 100) << "pictures never stopped coming";
    }
    ASSERT_TRUE(talvo::test::fileExists(jpeg));
    const bool canJudge = talvo::test::haveProgram("djpeg") && talvo::test::missingPython("numpy").empty();
    if (canJudge) {
        talvo::test::writeFile(dir.file("planes"), std::string(last.begin(), last.end()));
        ASSERT_EQ(talvo::test::runCommand("djpeg -nosmooth -dct int -pnm -outfile " + dir.file("s.ppm") + " " + jpeg)
                      .status,
                  0);
        const auto r = talvo::test::runCommand(talvo::test::python3() + " " + talvo::test::sourceDir() +
                                               "/play/media/tests/snapshot_replica.py psnr " + dir.file("planes") +
                                               " " + std::to_string(kWidth) + " " + std::to_string(kHeight) + " " +
                                               dir.file("s.ppm"));
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_GE(std::atof(r.output.c_str()), 45.0);
    }

    EXPECT_EQ(PLAY_Stop(port), 1);
    EXPECT_EQ(PLAY_CloseStream(port), 1);
    EXPECT_EQ(PLAY_ReleasePort(port), 1);
    if (!canJudge)
        GTEST_SKIP() << "djpeg and python3's numpy are needed to judge the snapshot";
}

TEST(PlayEndToEnd, AFrameLostOnTheWayStopsDecodingUntilTheNextKeyFrame)
{
    REQUIRE_GL();
    // Key frames every fifth picture; the third picture is lost.
    const std::string clip = talvo::test::mediaFixture(
        "pg_gap_320x240.h264", "-f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 15 -c:v libx264 -preset "
                               "ultrafast -g 5 -bf 0 -pix_fmt yuv420p -f h264");
    if (clip.empty())
        GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    const std::vector<std::string> expected = pmtest::ffmpegFrameMd5("-i " + clip);
    ASSERT_EQ(expected.size(), 15u);
    constexpr size_t kLost = 2;
    Bytes stream = PackedClip(clip, kLost);

    pmtest::OffscreenView view(kWidth, kHeight);
    long port = -1;
    ASSERT_EQ(PLAY_GetFreePort(&port), 1);
    ASSERT_EQ(PLAY_OpenStream(port, nullptr, 0, kLivePool), 1);
    Shown shown;
    ASSERT_EQ(PLAY_SetVisibleDecodeCallBack(port, &OnVisibleDecode, &shown), 1);
    ASSERT_EQ(PLAY_Play(port, &view), 1);
    Push(port, stream);
    {
        std::unique_lock<std::mutex> guard(shown.lock);
        shown.changed.wait_for(guard, std::chrono::seconds(30), [&] {
            const auto& m = shown.md5s;
            // The last released picture, or an idle redraw after the gap.
            return (!m.empty() && m.back().second == expected[13]) ||
                   (m.size() >= 2 && m.back().first == m[m.size() - 2].first &&
                    m.back().first - m.front().first > 4);
        });
        ASSERT_FALSE(shown.md5s.empty());
        const int first = shown.md5s.front().first;
        bool afterGap = false;
        for (const auto& [seq, md5] : shown.md5s) {
            const int index = seq - first;
            // The lost picture and the two that refer to it are never decoded.
            EXPECT_FALSE(index >= 2 && index <= 4) << "frame " << index;
            ASSERT_LT(index, static_cast<int>(expected.size()));
            EXPECT_EQ(md5, expected[static_cast<size_t>(index)]) << "frame " << index;
            afterGap = afterGap || index >= 5;
        }
        EXPECT_TRUE(afterGap) << "decoding resumes at the next key frame";
    }
    EXPECT_EQ(PLAY_CloseStream(port), 1);
    EXPECT_EQ(PLAY_ReleasePort(port), 1);
}

}  // namespace
