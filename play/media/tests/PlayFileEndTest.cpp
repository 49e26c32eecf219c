// Files as everyday encoders make them, played through the PLAY_ functions
// to their end and judged by ffmpeg: every picture shown is one ffmpeg
// decodes, in order, the first and the last included (pictures held back for
// reordering are shown before the end); the audio handed out equals ffmpeg's
// decoding within rounding; the end is reported once. Files no reader can
// play end or fail at once, a port without a view keeps the file's pace, and
// a seek shows nothing read before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "play/media/graph/PlayGraph.h"
#include "play/media/tests/MediaFixtures.h"
#include "play/media/tests/PlayPortSupport.h"
#include "tools/testsupport/RunQueueDelay.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using namespace Talvo::Play;

// ffmpeg's 16-bit PCM of a file's audio, as the file has it.
std::vector<int16_t> ffmpegPcm(const std::string& path, const std::string& options)
{
    const auto r = talvo::test::judgeOutput(
        "ffmpeg -hide_banner -loglevel error -nostdin -threads 1 " + options + "-i '" + path + "' -vn -f s16le -",
        {path});
    std::vector<int16_t> out;
    if (r.status != 0) return out;
    out.resize(r.output.size() / sizeof(int16_t));
    std::memcpy(out.data(), r.output.data(), out.size() * sizeof(int16_t));
    return out;
}

using Port = pmtest::FilePort;

constexpr int kPictures = 60;
const std::string kPictureSource = "-f lavfi -i testsrc2=size=160x120:rate=30 ";
const std::string kSixtyPictures = "-frames:v 60 ";
const std::string kH264 = "-c:v libx264 -preset veryfast -bf 2 -g 30 -pix_fmt yuv420p ";
const std::string kH265 = "-c:v libx265 -x265-params bframes=3:keyint=30:log-level=none -pix_fmt yuv420p ";
const std::string kMpeg4Advanced = "-c:v mpeg4 -flags +qpel -bf 2 -g 30 -q:v 3 ";
const std::string kMpeg4Simple = "-c:v mpeg4 -g 30 -q:v 3 ";

struct Clip {
    const char* name;
    std::string args;
    const char* decodeOptions;  // ffmpeg's options for the engine's own decoders
    // Sound compared with ffmpeg's as it decodes it (an MP4's priming, which
    // its edit list names, left out as ffmpeg leaves it out).
    bool audio;
};

void PrintTo(const Clip& clip, std::ostream* out) { *out << clip.name; }

std::string withAudio(const std::string& video, const std::string& audio)
{
    return kPictureSource + "-f lavfi -i sine=frequency=300:sample_rate=8000:duration=2 " + kSixtyPictures + video +
           audio;
}

std::vector<Clip> Clips()
{
    return {
        {"pe_h264.mp4", withAudio(kH264, "-c:a aac -b:a 32k"), "", true},
        {"pe_h264_alaw.mkv", withAudio(kH264, "-c:a pcm_alaw"), "", true},
        {"pe_h264_aac.mkv", withAudio(kH264, "-c:a aac -b:a 32k"), "", true},
        {"pe_h264_mulaw.avi", withAudio(kH264, "-c:a pcm_mulaw"), "", true},
        {"pe_h264_mp2.mpg", withAudio(kH264, "-c:a mp2 -ar 32000 -b:a 64k -f mpeg"), "", true},
        {"pe_h264.ts", withAudio(kH264, "-c:a aac -b:a 32k"), "", true},
        {"pe_h264_mp2.avi", withAudio(kH264, "-c:a mp2 -ar 32000 -b:a 64k"), "", true},
        {"pe_h264_mp2.mkv", withAudio(kH264, "-c:a mp2 -ar 32000 -b:a 64k"), "", true},
        {"pe_h265.mp4", kPictureSource + kSixtyPictures + kH265, "", false},
        {"pe_h265_alaw.mkv", withAudio(kH265, "-c:a pcm_alaw"), "", true},
        {"pe_mpeg4_asp.mp4", kPictureSource + kSixtyPictures + kMpeg4Advanced, "", false},
        {"pe_mpeg4_asp_alaw.avi", withAudio(kMpeg4Advanced, "-c:a pcm_alaw"), "", true},
        {"pe_mpeg4_sp.mkv", kPictureSource + kSixtyPictures + kMpeg4Simple, "-idct xvid ", false},
    };
}

class PlayFileEnd : public testing::TestWithParam<Clip> {};

}  // namespace

// Every picture to the last, in order, bit-exact; the audio to its last
// block; one end.
TEST_P(PlayFileEnd, ShowsEveryPictureToTheLastAndOneEnd)
{
    const Clip& clip = GetParam();
    const std::string path = talvo::test::mediaFixture(clip.name, clip.args);
    if (path.empty()) GTEST_SKIP() << "ffmpeg is needed to make the clip";
    const std::vector<std::string> expected =
        pmtest::ffmpegFrameMd5(std::string(clip.decodeOptions) + "-i '" + path + "' -map 0:v");
    ASSERT_EQ(int(expected.size()), kPictures);

    Port p;
    ASSERT_TRUE(p.open(path));
    ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
    ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end";
    // The read thread keeps polling at the end: no second report comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    std::lock_guard<std::mutex> g(p.watch.lock);
    EXPECT_EQ(p.watch.ends, 1);

    pmtest::expectShownInOrder(p.watch.md5s, expected);

    if (!clip.audio) return;
    EXPECT_GT(p.watch.audioBlocks, 0);
    const std::vector<int16_t> reference = ffmpegPcm(path, "");
    ASSERT_FALSE(reference.empty());
    const std::vector<int16_t>& pcm = p.watch.pcm;
    EXPECT_EQ(pcm.size(), reference.size()) << "samples handed out against ffmpeg's";
    size_t worst = 0;
    int worstDiff = 0;
    for (size_t i = 0; i < std::min(pcm.size(), reference.size()); ++i) {
        const int d = std::abs(int(pcm[i]) - int(reference[i]));
        if (d > worstDiff) {
            worstDiff = d;
            worst = i;
        }
    }
    EXPECT_LE(worstDiff, 2) << "at sample " << worst;
}

INSTANTIATE_TEST_SUITE_P(Clips, PlayFileEnd, testing::ValuesIn(Clips()),
                         [](const testing::TestParamInfo<Clip>& info) {
                             std::string n = info.param.name + 3;
                             for (char& c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });

// The end of a file no reader can play comes within 2 s on a quiet machine
// (the index parser has looked through 3 MB by then); the wait allows for a
// loaded one and for ThreadSanitizer's build, which runs several times
// slower. What matters is that the end comes at all.
constexpr std::chrono::seconds kUnreadableEnd{10};
// Never waited beyond, whatever the machine's load (the sum over many
// threads can pass the time itself).
constexpr std::chrono::seconds kUnreadableEndAtMost{60};

// A file no reader can play fails to open, or ends at once; the port is
// released and a new one plays a good file.
TEST(PlayFileUnreadable, FailsOrEndsAndThePortIsReused)
{
    talvo::test::TempDir dir("pfu");
    std::string random(3u << 20, '\0');
    uint32_t state = 12345;
    for (char& c : random) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 24);
    }
    struct Case {
        const char* name;
        std::string bytes;
    };
    std::vector<Case> cases = {{"random.bin", random}, {"five.bin", "\x01\x02\x03\x04\x05"}, {"empty.bin", ""}};
    std::string jpegs;
    try {
        const std::string path = talvo::test::mediaFixture(
            "pe_jpegs.mjpeg", "-f lavfi -i testsrc2=size=160x120:rate=10 -frames:v 10 -c:v mjpeg -f image2pipe");
        if (!path.empty()) cases.push_back({"jpegs.bin", talvo::test::readFile(path)});
    } catch (const std::exception&) {
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.name);
        talvo::test::writeFile(path, c.bytes);
        Port p;
        if (!p.open(path)) continue;  // refused at open: fine (an empty file opens and ends)
        ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
        // The engine's threads may stand without a core on a loaded machine:
        // the wait allows what they gathered of that beyond its own time.
        double excused = 0;
        const bool ended = talvo::test::waitExcusingDelay(
            [&] { return p.watch.wait([&] { return p.watch.ends > 0; }, std::chrono::milliseconds(20)); },
            kUnreadableEnd, kUnreadableEndAtMost, talvo::test::RunQueueDelay::Threads::Others, &excused);
        EXPECT_TRUE(ended) << "no end within " << kUnreadableEnd.count() << " s and " << excused
                           << " ms the engine's threads stood without a core";
        char info[24] = {};
        int returned = 0;
        ASSERT_EQ(PLAY_QueryInfo(p.port, PLAY_QUERY_MEDIA_INFO, info, sizeof info, &returned), 1);
        EXPECT_EQ(std::string(info, sizeof info), std::string(sizeof info, '\0')) << "media reported";
    }
    const std::string good = talvo::test::mediaFixture(
        "pe_good.mp4", kPictureSource + kSixtyPictures + "-c:v libx264 -preset ultrafast -bf 0 -g 30 -pix_fmt yuv420p");
    if (good.empty()) return;
    Port p;
    ASSERT_TRUE(p.open(good));
    ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
    EXPECT_TRUE(p.watch.wait([&] { return !p.watch.md5s.empty(); }));
}

// Without a view a port plays at 60 times its speed until a speed is set
// (no picture holds it back); at speed 1 the pictures come at the file's
// rate, as with a view.
TEST(PlayFileNoView, PicturesComeAtTheFilesRate)
{
    const std::string path = talvo::test::mediaFixture(
        "pe_pace.mp4", kPictureSource + kSixtyPictures + "-c:v libx264 -preset ultrafast -bf 0 -g 30 -pix_fmt yuv420p");
    if (path.empty()) GTEST_SKIP() << "ffmpeg is needed to make the clip";
    Port p;
    ASSERT_TRUE(p.open(path));
    ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
    ASSERT_EQ(PLAY_SetPlaySpeed(p.port, 1.0f), 1);
    ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; }));
    std::lock_guard<std::mutex> g(p.watch.lock);
    const auto& at = p.watch.shownAt;
    ASSERT_GT(at.size(), size_t(kPictures / 2));
    std::vector<double> gaps;
    for (size_t i = 1; i < at.size(); ++i)
        gaps.push_back(std::chrono::duration<double, std::milli>(at[i] - at[i - 1]).count());
    std::nth_element(gaps.begin(), gaps.begin() + long(gaps.size() / 2), gaps.end());
    const double median = gaps[gaps.size() / 2];
    EXPECT_NEAR(median, 1000.0 / 30.0, 1000.0 / 30.0 * 0.1) << "median interval in ms";
}


// At the end of a file the last picture is handed over once, with nothing
// queued behind it (what a playback's end is told by); the view is drawn
// again while the file stands at its end, but no picture is handed over
// again.
TEST(PlayFileAtItsEnd, TheLastPictureIsHandedOverOnceWithNothingQueuedBehind)
{
    const std::string path = talvo::test::mediaFixture(
        "pe_seek_nob.mp4", kPictureSource + kSixtyPictures + "-c:v libx264 -preset veryfast -bf 0 -g 30 -pix_fmt yuv420p");
    if (path.empty()) GTEST_SKIP() << "ffmpeg is needed to make the clip";
    const std::vector<std::string> expected = pmtest::ffmpegFrameMd5("-i '" + path + "'");
    ASSERT_EQ(int(expected.size()), kPictures);
    Port p;
    ASSERT_TRUE(p.open(path));
    ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
    ASSERT_EQ(PLAY_SetPlaySpeed(p.port, 4.0f), 1);
    ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end";
    size_t atEnd = 0;
    {
        std::lock_guard<std::mutex> g(p.watch.lock);
        atEnd = p.watch.md5s.size();
        ASSERT_GT(atEnd, 0u);
        EXPECT_EQ(p.watch.md5s.back(), expected.back());
        EXPECT_EQ(p.watch.delays.back(), 0) << "play time still queued behind the last picture";
        EXPECT_GT(*std::max_element(p.watch.delays.begin(), p.watch.delays.end()), 0)
            << "no picture came with pictures queued behind it";
    }
    // Over two redraw times (500 ms each) nothing more is handed over.
    EXPECT_FALSE(p.watch.wait([&] { return p.watch.md5s.size() > atEnd; }, std::chrono::milliseconds(1200)))
        << "a picture handed over after the end";
}

// A seek in a file with B-frames: the pictures the decoder held back from
// before it are never shown; the first picture is from the sought place and
// the rest follow in order to the last.
TEST(PlayFileSeek, DropsThePicturesHeldFromBeforeTheSeek)
{
    const std::string path = talvo::test::mediaFixture(
        "pe_seek.mp4", kPictureSource + kSixtyPictures + "-c:v libx264 -preset veryfast -bf 2 -g 30 -pix_fmt yuv420p");
    if (path.empty()) GTEST_SKIP() << "ffmpeg is needed to make the clip";
    const std::vector<std::string> expected = pmtest::ffmpegFrameMd5("-i '" + path + "'");
    ASSERT_EQ(int(expected.size()), kPictures);
    Port p;
    ASSERT_TRUE(p.open(path));
    ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
    ASSERT_TRUE(p.watch.wait([&] { return p.watch.md5s.size() >= 3; }));
    ASSERT_EQ(PLAY_Pause(p.port, 1), 1);
    // Shown pictures of an MP4 file come through its index: the seek goes by time.
    ASSERT_EQ(PLAY_SetPlayPos(p.port, 0.5f), 1);  // the key frame at 1 s: sought itself
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the read thread reaches the new place
    {
        std::lock_guard<std::mutex> g(p.watch.lock);
        p.watch.md5s.clear();
    }
    ASSERT_EQ(PLAY_Pause(p.port, 0), 1);
    ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; }));
    std::lock_guard<std::mutex> g(p.watch.lock);
    const std::vector<std::string>& shown = p.watch.md5s;
    ASSERT_FALSE(shown.empty());
    const auto first = std::find(expected.begin(), expected.end(), shown.front());
    ASSERT_NE(first, expected.end()) << "not a picture of the file";
    EXPECT_GE(first - expected.begin(), 30) << "a picture from before the seek";
    EXPECT_EQ(shown.back(), expected.back());
}

namespace {

// Holds the read thread in the demux callback at the second key frame (read,
// not yet decoded; a key frame is decoded after a seek, where a frame that
// refers to earlier ones is not) and again at the next video frame (the
// first read after a seek made meanwhile, when the key frame is decoded and
// handed over), each time until released. Frames are counted from 1.
struct ReadHold {
    std::mutex lock;
    std::condition_variable changed;
    int videoFrames = 0;
    int keyFrames = 0;
    int heldKey = 0;  // the video frame of the second key frame
    int holding = 0;   // the video frame held at, 0 for none
    int released = 0;  // video frames up to this one are released

    bool waitHolding(int frame)
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(20), [&] { return holding == frame; });
    }
    void release(int frame)
    {
        std::lock_guard<std::mutex> g(lock);
        released = frame;
        changed.notify_all();
    }
};

void HoldAtTheSecondKeyFrame(long, char*, long, void* description, void*, void* user)
{
    auto* h = static_cast<ReadHold*>(user);
    if (static_cast<DEMUX_FRAME_DESCRIPTION*>(description)->nFrameType != SF_FRAME_TYPE_VIDEO) return;
    std::unique_lock<std::mutex> g(h->lock);
    const int frame = ++h->videoFrames;
    if (static_cast<DEMUX_FRAME_DESCRIPTION*>(description)->nFrameSubType == 1 && ++h->keyFrames == 2)
        h->heldKey = frame;
    if (h->heldKey == 0 || frame > h->heldKey + 1) return;
    h->holding = frame;
    h->changed.notify_all();
    h->changed.wait(g, [&] { return h->released >= frame; });
    h->holding = 0;
}

}  // namespace

// A seek while the read thread is on its way with a frame from before it
// (a key frame, whose picture the decoder gives at once without B-frames):
// that frame, decoded and handed over after the seek emptied the queue, is
// never shown; the first picture after the seek is from the place sought.
TEST(PlayFileSeek, AFrameReadBeforeTheSeekIsNeverShownAfterIt)
{
    const std::string path = talvo::test::mediaFixture(
        "pe_seek_nob.mp4", kPictureSource + kSixtyPictures + "-c:v libx264 -preset veryfast -bf 0 -g 30 -pix_fmt yuv420p");
    if (path.empty()) GTEST_SKIP() << "ffmpeg is needed to make the clip";
    const std::vector<std::string> expected = pmtest::ffmpegFrameMd5("-i '" + path + "'");
    ASSERT_EQ(int(expected.size()), kPictures);
    ReadHold hold;
    Port p;
    struct ReleaseAll {
        ReadHold& hold;
        ~ReleaseAll() { hold.release(INT_MAX); }
    } releaseAll{hold};  // before the port stops, whatever fails
    ASSERT_TRUE(p.open(path));
    ASSERT_EQ(PLAY_SetDemuxCallBack(p.port, &HoldAtTheSecondKeyFrame, &hold), 1);
    ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
    ASSERT_TRUE(talvo::test::waitFor([&] {
        std::lock_guard<std::mutex> g(hold.lock);
        return hold.heldKey != 0 && hold.holding == hold.heldKey;
    }));
    const int key = hold.heldKey;
    ASSERT_EQ(PLAY_SetPlayPos(p.port, 0.25f), 1);  // picture 15, from the key frame at 0
    size_t beforeSeek = 0;
    {
        std::lock_guard<std::mutex> g(p.watch.lock);
        beforeSeek = p.watch.md5s.size();
    }
    hold.release(key);
    // The key frame from before the seek is handed over now, and nothing
    // from the place sought is: a picture shown meanwhile could only be from
    // before the seek. A queued one would be shown at once (the first since
    // the seek wakes the timer); the wait only gives that the chance.
    ASSERT_TRUE(hold.waitHolding(key + 1));
    EXPECT_FALSE(p.watch.wait([&] { return p.watch.md5s.size() > beforeSeek; }, std::chrono::milliseconds(300)))
        << "a picture read before the seek was shown after it";
    hold.release(key + 1);
    ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; }));
    std::lock_guard<std::mutex> g(p.watch.lock);
    ASSERT_GT(p.watch.md5s.size(), beforeSeek);
    for (size_t i = beforeSeek; i < p.watch.md5s.size(); ++i) {
        const auto at = std::find(expected.begin(), expected.end(), p.watch.md5s[i]);
        ASSERT_NE(at, expected.end()) << "not a picture of the file";
        if (i == beforeSeek) {
            EXPECT_LT(at - expected.begin(), 30) << "the first picture after the seek is not from its place";
        }
    }
    EXPECT_EQ(p.watch.md5s.back(), expected.back());
}
