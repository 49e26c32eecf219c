// Seeks in files made by each kind of encoder setting that groups pictures
// differently, judged by the picture at the time asked in ffmpeg's whole
// decoding of the file: H.264 with open groups (the key frame's leading
// pictures are stored after it and refer to the group before) in every
// container the engine reads, H.265 open groups sought at their leading
// pictures, five-minute transport and program streams (the program streams
// also with sound, sought by position), and H.265 in a program stream with a
// key frame every 30 pictures. Each row seeks at key
// frames chosen by a seed, at the two pictures before and after them and at
// random times, once playing (a seek, and the pictures shown from it on) and
// once paused (the picture the seek hands over by itself). Every picture
// shown after a seek is one of ffmpeg's, in its order: one decoded without
// its references never is.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "play/media/graph/PlayGraph.h"
#include "play/media/graph/PortMgr.h"
#include "play/media/tests/MediaFixtures.h"
#include "play/media/tests/PlayPortSupport.h"
#include "play/media/tests/SeekFixtures.h"
#include "tools/testsupport/TestSupport.h"

namespace seekrecipe {

using namespace Talvo::Play;

constexpr int kRate = 25;
constexpr int kGroup = 50;  // pictures from one key frame to the next, at most

// A row: the clip (its name's extension picks the container; ".dav" is
// packed by our packager from ffmpeg's elementary stream), how ffmpeg makes
// it (from: another row's clip it is stream-copied from), and how many key
// frames and random times it is sought at.
struct Row {
    const char* name;
    std::string args;
    int keys;     // key frames sought at, each with the pictures around it
    int randoms;  // random times
    bool hevc = false;
    bool sound = false;  // a long clip with a sound track muxed in
    // The pictures' rate (a fraction: 30000/1001).
    int rateNum = kRate;
    int rateDen = 1;
    // A clip stream-copied from another one: that clip's name and how
    // ffmpeg makes it; args are then the copy's, after its -i.
    const char* sourceName = nullptr;
    std::string sourceArgs{};
    // Also played whole first (every picture, in ffmpeg's order) and sought
    // while playing.
    bool full = false;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

const std::string kShort = "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 250 ";
const std::string kOpenAvc =
    "-c:v libx264 -preset veryfast -bf 2 -g 50 -x264-params open_gop=1 -pix_fmt yuv420p ";
const std::string kOpenHevc =
    "-c:v libx265 -x265-params bframes=3:keyint=50:min-keyint=50:open-gop=1:log-level=none -pix_fmt yuv420p ";

// Five minutes, small pictures: made once per machine, then stream-copied.
const std::string kLong = "-f lavfi -i testsrc2=size=128x96:rate=25 -frames:v 7500 ";
std::string LongSource(bool hevc)
{
    return talvo::test::mediaFixture(
        hevc ? "sr_long_h265.mkv" : "sr_long_h264.mkv",
        kLong + (hevc ? "-c:v libx265 -x265-params bframes=3:keyint=50:min-keyint=50:log-level=none -pix_fmt yuv420p "
                      : "-c:v libx264 -preset veryfast -bf 3 -g 50 -pix_fmt yuv420p "));
}

std::vector<Row> Rows()
{
    std::vector<Row> rows = {
        {"sr_open_h264.mp4", kShort + kOpenAvc, 3, 2},
        {"sr_open_h264.mkv", kShort + kOpenAvc, 3, 2},
        {"sr_open_h264.ts", kShort + kOpenAvc, 3, 2},
        {"sr_open_h264.mpg", kShort + kOpenAvc + "-f mpeg", 3, 2},
        {"sr_open_h264.avi", kShort + kOpenAvc, 3, 2},
        {"sr_open_h264.dav", kShort + kOpenAvc, 3, 2},
        {"sr_open_h265.mp4", kShort + kOpenHevc, 3, 2, true},
        {"sr_open_h265.mkv", kShort + kOpenHevc, 3, 2, true},
        {"sr_open_h265.ts", kShort + kOpenHevc, 3, 2, true},
        {"sr_open_h265.mpg", kShort + kOpenHevc + "-f mpeg", 3, 2, true},
        {"sr_open_h265.dav", kShort + kOpenHevc, 3, 2, true},
        {"sr_k30_h265.mpg",
         "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 500 -c:v libx265 "
         "-x265-params bframes=2:keyint=30:log-level=none -pix_fmt yuv420p -f mpeg ",
         3, 3, true},
        {"sr_long_h264.ts", "", 2, 3},
        {"sr_long_h264.mpg", "", 2, 3},
        {"sr_long_h265.ts", "", 2, 3, true},
        {"sr_long_h265.mpg", "", 2, 3, true},
    };
    return rows;
}

// Rates that are not a whole number of milliseconds a picture (30 and
// 29.97 per second) in AVI and our container; H.265 with four B-frames in
// program streams, some of whose key pictures have no time of their own;
// open-group H.264 driven by scene cuts (an I picture that is not a key
// frame) in a program stream; AVIs stream-copied from MP4 (a time base of
// 1/60 with an empty chunk after every picture), in start-code form and
// with length-prefixed units. Each is played whole first and sought in all
// three ways.
const std::string k30 = "-f lavfi -i testsrc2=size=160x120:rate=30 -frames:v 120 ";
const std::string k2997 = "-f lavfi -i testsrc2=size=160x120:rate=30000/1001 -frames:v 120 ";
// A picture turned to its negative for 20 of every 40: a scene cut every
// 20 pictures, the ones less than 30 after a key frame an I picture only
// (x264 with open groups). In the program stream a picture's four-byte start
// code begins at the end of one packet (the next packet's time is the next
// picture's).
const std::string kCuts =
    "-f lavfi -i testsrc2=size=320x180:rate=30,negate=enable='gt(mod(n\\,40)\\,19)' -frames:v 120 "
    "-c:v libx264 -preset veryfast -bf 2 -crf 18 -x264-params open_gop=1:keyint=60:min-keyint=30 -pix_fmt yuv420p ";
const std::string kAvc30 = "-c:v libx264 -preset veryfast -bf 2 -g 30 -pix_fmt yuv420p ";
// x265 with four B-frames and a key picture every 48, in a program stream
// (one encoding thread: the same bytes on every machine). The open groups'
// clip has such a picture too, and key pictures without a time of their
// own; in the closed groups' clip one key picture has its own time and one
// has none.
std::string Hevc48(const char* size, int crf, bool open)
{
    return std::string("-f lavfi -i testsrc2=size=") + size + ":rate=30 -frames:v 120 " +
           "-c:v libx265 -preset medium -x265-params bframes=4:keyint=48:min-keyint=48:open-gop=" + (open ? "1" : "0") +
           ":crf=" + std::to_string(crf) + ":frame-threads=1:pools=1:log-level=none -pix_fmt yuv420p -f mpeg ";
}

Row ExactRow(const char* name, const std::string& args, bool hevc, int rateNum, int rateDen)
{
    Row r{name, args, 2, 3, hevc};
    r.rateNum = rateNum;
    r.rateDen = rateDen;
    r.full = true;
    return r;
}

Row CopiedRow(const char* name, const std::string& args)
{
    Row r = ExactRow(name, args, false, 30, 1);
    r.sourceName = "pl_copy_h264.mp4";
    r.sourceArgs = k30 + kAvc30;
    return r;
}

std::vector<Row> ExactRows()
{
    return {
        ExactRow("pl_r30_h264.avi", k30 + kAvc30, false, 30, 1),
        ExactRow("pl_r2997_h264.avi", k2997 + kAvc30, false, 30000, 1001),
        ExactRow("pl_r30_h264.dav", k30 + kAvc30, false, 30, 1),
        ExactRow("pl_r2997_h264.dav", k2997 + kAvc30, false, 30000, 1001),
        ExactRow("pl_open_h265.mpg", Hevc48("192x144", 32, true), true, 30, 1),
        ExactRow("pl_closed_h265.mpg", Hevc48("160x120", 22, false), true, 30, 1),
        ExactRow("pl_cut_h264.mpg", kCuts + "-f mpeg", false, 30, 1),
        CopiedRow("pl_copy_h264.avi", "-map 0:v -c copy -bsf:v h264_mp4toannexb "),
        CopiedRow("pl_copylp_h264.avi", "-map 0:v -c copy "),
    };
}

constexpr auto CaseName = &seekfix::CaseName<Row>;

// The clip of a row and the file ffmpeg judges it by ("" without ffmpeg).
struct Clip {
    std::string path;
    std::string judged;
};

Clip MakeClip(const Row& row)
{
    const std::string name = row.name;
    if (seekfix::EndsWith(name, ".dav")) {
        seekfix::PackedShape shape;
        shape.hevc = row.hevc;
        shape.rate = (row.rateNum + row.rateDen / 2) / row.rateDen;
        if (row.rateNum % row.rateDen != 0) {
            shape.rateNum = row.rateNum;
            shape.rateDen = row.rateDen;
        }
        const std::string path = seekfix::PackedFixture(name, row.args, shape);
        return {path, path.empty() ? std::string() : seekfix::ElementaryOf(name, row.args, row.hevc)};
    }
    if (row.args.empty()) {
        const std::string source = LongSource(row.hevc);
        if (source.empty()) return {};
        // The program stream muxer takes the pictures in start-code form.
        const std::string toStartCodes = row.hevc ? "-bsf:v hevc_mp4toannexb " : "-bsf:v h264_mp4toannexb ";
        // With sound: a tone at a rate above the pictures', so that at most
        // byte places the first frame read is a sound frame.
        const std::string sound = row.sound ? "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=300 "
                                              "-map 0:v -map 1:a -c:v copy -c:a mp2 -b:a 384k "
                                            : "-map 0:v -c copy ";
        const std::string path = talvo::test::mediaFixture(
            name, "-i '" + source + "' " + sound +
                      (seekfix::EndsWith(name, ".mpg") ? toStartCodes + "-f mpeg " : std::string()));
        return {path, path};
    }
    if (row.sourceName != nullptr) {
        const std::string source = talvo::test::mediaFixture(row.sourceName, row.sourceArgs);
        if (source.empty()) return {};
        const std::string path = talvo::test::mediaFixture(name, "-i '" + source + "' " + row.args);
        return {path, path};
    }
    const std::string path = talvo::test::mediaFixture(name, row.args);
    return {path, path};
}

// The seeks of a row, by the picture of ffmpeg's decode they land on:
// chosen by a seed, at key frames (not the first) and the two pictures
// before (three for H.265, whose groups lead with up to three) and after
// each, and random pictures. Each is sought at its own time, except the
// random ones, sought somewhere inside the frame interval before them.
struct Seek {
    unsigned ms;
    int picture;
    bool pausedOnly = false;  // a seek of the sweep: paused only
};

// The last millisecond at or before picture at's time: the picture ffmpeg
// has at a time is the first one shown at or after it.
unsigned PictureMs(const Row& row, int at)
{
    return unsigned(int64_t(at) * 1000 * row.rateDen / row.rateNum);
}

std::vector<Seek> ChooseSeeks(const Row& row, const std::vector<int>& keys, int pictures)
{
    std::seed_seq seed(row.name, row.name + std::char_traits<char>::length(row.name));
    std::mt19937 random(seed);
    std::vector<int> inner(keys.begin() + (keys.empty() ? 0 : 1), keys.end());
    std::shuffle(inner.begin(), inner.end(), random);
    std::vector<Seek> seeks;
    const int last = pictures - 6;  // a few pictures left to play after each
    const int lead = row.hevc ? 3 : 2;
    for (int k = 0; k < row.keys && k < int(inner.size()); ++k) {
        for (int d = -lead; d <= 2; ++d) {
            const int at = inner[size_t(k)] + d;
            if (at > 0 && at < last) seeks.push_back({PictureMs(row, at), at});
        }
    }
    std::uniform_int_distribution<int> any(1, last - 1);
    std::uniform_int_distribution<int> inside(0, int(int64_t(1000) * row.rateDen / row.rateNum) - 1);
    for (int r = 0; r < row.randoms; ++r) {
        const int at = any(random);
        seeks.push_back({unsigned(int(PictureMs(row, at)) - inside(random)), at});
    }
    // The exact-rate rows also sweep the clip paused, every third picture:
    // a fault that moves a stretch of pictures is not missed between the
    // places chosen.
    if (row.full)
        for (int at = 2; at < last; at += 3) seeks.push_back({PictureMs(row, at), at, true});
    // And a millisecond after a picture's time, whole or not: the next
    // picture (the first at or after it). At 30 per second a third of the
    // pictures have a time that is a whole millisecond, a third lie a third
    // of one after it, a third two thirds.
    if (row.full)
        for (int at = 1; at < last; at += 3) {
            seeks.push_back({PictureMs(row, at) + 1, at + 1, true});
            seeks.push_back({PictureMs(row, at + 1) + 1, at + 2, true});
        }
    return seeks;
}

// The pictures with a redraw of the one before left out.
std::vector<std::string> Distinct(const std::vector<std::string>& md5s)
{
    std::vector<std::string> out;
    for (const std::string& m : md5s)
        if (out.empty() || out.back() != m) out.push_back(m);
    return out;
}

// What a play of a whole clip showed (a redraw of the picture before left
// out), and how many pictures it passed over: a play that falls behind the
// clock hands a picture that a newer queued one replaces on as not to be
// shown, and counts it.
struct WholePlay {
    std::vector<std::string> shown;
    int passedOver = 0;
};

WholePlay Played(pmtest::FilePort& p)
{
    WholePlay play;
    const std::shared_ptr<CPlayGraph> graph = CPortMgr::Instance().PeekPlayGraph(uint32_t(p.port));
    if (graph != nullptr) play.passedOver = int(graph->PlayMethod().GetPassedOverPictures());
    std::lock_guard<std::mutex> g(p.watch.lock);
    play.shown = Distinct(p.watch.md5s);
    return play;
}

// Whether a whole play shows ffmpeg's whole decode (expected), picture by
// picture, but for the pictures it passed over: each picture shown is the
// next of ffmpeg's or one after it, and the pictures so left out add up to
// those passed over. A picture lost in any other way (not decoded, dropped
// on its way) is one too many left out.
bool IsWholeBut(const std::vector<std::string>& expected, const WholePlay& play, std::string& why)
{
    size_t at = 0;    // ffmpeg's picture due next
    size_t left = 0;  // ffmpeg's pictures left out so far
    for (size_t k = 0; k < play.shown.size(); ++k) {
        const auto found = std::find(expected.begin() + std::ptrdiff_t(at), expected.end(), play.shown[k]);
        const size_t next = size_t(found - expected.begin());
        if (found == expected.end() || left + (next - at) > size_t(play.passedOver)) {
            const auto anywhere = std::find(expected.begin(), expected.end(), play.shown[k]);
            why = "picture " + std::to_string(k) + " shown is ffmpeg's " +
                  (anywhere == expected.end() ? std::string("none") : std::to_string(anywhere - expected.begin())) +
                  " (" + std::to_string(at) + " due, " + std::to_string(play.passedOver) + " passed over in all)";
            return false;
        }
        left += next - at;
        at = next + 1;
    }
    left += expected.size() - at;
    if (left != size_t(play.passedOver)) {
        why = std::to_string(play.shown.size()) + " pictures shown and " + std::to_string(play.passedOver) +
              " passed over, ffmpeg decodes " + std::to_string(expected.size());
        return false;
    }
    return true;
}

class SeekRecipes : public testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        clip = MakeClip(GetParam());
        if (clip.path.empty()) GTEST_SKIP() << "ffmpeg with libx264 and libx265 is needed to make the clip";
        // Every picture decoded, in the order shown: ffmpeg's output pacing
        // would drop one whose time it has to guess (program streams).
        expected = pmtest::ffmpegFrameMd5("-i '" + clip.judged + "' -map 0:v -fps_mode passthrough");
        ASSERT_GT(expected.size(), 100u);
        keys = seekfix::KeyPictures(clip.judged);
        ASSERT_GT(keys.size(), 2u);
        seeks = ChooseSeeks(GetParam(), keys, int(expected.size()));
    }
    // The clip opened on p and playing, fast, once every seek by time lands
    // exactly (its index, or its key-frame scan, is complete).
    void OpenExact(pmtest::FilePort& p)
    {
        ASSERT_TRUE(p.open(clip.path));
        ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
        ASSERT_EQ(PLAY_SetPlaySpeed(p.port, 4.0f), 1);
        ASSERT_TRUE(talvo::test::waitFor([&] {
            const std::shared_ptr<CPlayGraph> graph = CPortMgr::Instance().PeekPlayGraph(uint32_t(p.port));
            return graph != nullptr && graph->FileSource().IsTimeSeekExact() != 0;
        }, std::chrono::seconds(60))) << "the clip's index or key-frame scan did not end";
    }
    int IndexOf(const std::string& md5) const
    {
        const auto at = std::find(expected.begin(), expected.end(), md5);
        return at == expected.end() ? -1 : int(at - expected.begin());
    }
    // Whether the pictures shown since the seek start at ffmpeg's picture
    // target and the next ones are ffmpeg's, later in its order (a picture
    // decoded without its references is none of ffmpeg's).
    bool ShownFrom(pmtest::PortWatch& watch, int target, std::string& why) const
    {
        std::lock_guard<std::mutex> g(watch.lock);
        const std::vector<std::string>& shown = watch.md5s;
        if (shown.empty()) {
            why = "no picture";
            return false;
        }
        int at = IndexOf(shown.front());
        if (at != target) {
            why = "first shown " + std::to_string(at);
            return false;
        }
        for (size_t k = 1; k < shown.size(); ++k) {
            const int next = IndexOf(shown[k]);
            if (next <= at) {
                why = "picture " + std::to_string(k) + " after it is " + std::to_string(next) + " after " +
                      std::to_string(at);
                return false;
            }
            at = next;
        }
        return true;
    }
    // Puts the pictures shown during a seek's call from the last showing of
    // the picture sought on (the new place's, shown before the call
    // returned) in front of those shown after it, unless the pictures after
    // the call begin with the one sought themselves.
    void AddShownDuringTheCall(pmtest::PortWatch& watch, const std::vector<std::string>& during, int target) const
    {
        std::lock_guard<std::mutex> g(watch.lock);
        if (!watch.md5s.empty() && IndexOf(watch.md5s.front()) == target) return;
        for (size_t k = during.size(); k-- > 0;) {
            if (IndexOf(during[k]) != target) continue;
            watch.md5s.insert(watch.md5s.begin(), during.begin() + std::ptrdiff_t(k), during.end());
            return;
        }
    }
    // Whether every picture shown is ffmpeg's, later in its order than the one before.
    bool InOrder(const std::vector<std::string>& shown) const
    {
        int at = -1;
        for (const std::string& m : shown) {
            const int next = IndexOf(m);
            if (next <= at) return false;
            at = next;
        }
        return true;
    }
    // Whether a whole play shows ffmpeg's whole decode but for the pictures
    // it passed over (IsWholeBut).
    bool IsWhole(const WholePlay& play, std::string& why) const { return IsWholeBut(expected, play, why); }
    // A play of the whole clip at speed: the pictures shown and passed over.
    WholePlay PlayedWhole(float speed) const
    {
        pmtest::FilePort p;
        EXPECT_TRUE(p.open(clip.path));
        EXPECT_EQ(PLAY_Play(p.port, nullptr), 1);
        EXPECT_EQ(PLAY_SetPlaySpeed(p.port, speed), 1);
        EXPECT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end at " << speed << " times its speed";
        return Played(p);
    }
    Clip clip;
    std::vector<std::string> expected;
    std::vector<int> keys;
    std::vector<Seek> seeks;
    int wholeShown = 0;
    int passedOver = 0;  // by the last whole play
};

// Each seek once playing (asked paused, so that what is shown is counted
// from it, then resumed: the first pictures shown) and once paused (the
// picture handed over without a resume); the exact-rate rows also while
// playing (the pictures shown from the seek's return on), after a first
// play of the whole clip that shows every picture of ffmpeg's, in order,
// but for those it passed over when it fell behind the clock.
TEST_P(SeekRecipes, EverySeekShowsThePictureAtItsTime)
{
    pmtest::FilePort p;
    ASSERT_NO_FATAL_FAILURE(OpenExact(p));
    if (GetParam().full) {
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end of the first play";
        WholePlay play = Played(p);
        // A play that falls behind the clock passes pictures over, as it
        // should, and counts them: each play shows ffmpeg's pictures but for
        // those. One that showed fewer is played again at its own speed, so
        // that every picture is seen where the machine allows.
        std::string why;
        EXPECT_TRUE(IsWhole(play, why)) << "the whole play: " << why;
        for (int again = 0; again < 2 && play.shown.size() < expected.size() && InOrder(play.shown); ++again) {
            play = PlayedWhole(1.0f);
            EXPECT_TRUE(IsWhole(play, why)) << "the whole play again at its speed: " << why;
        }
        wholeShown = int(play.shown.size());
        passedOver = play.passedOver;
    }
    int playingRight = 0, pausedRight = 0, whileRight = 0;
    for (const Seek& s : seeks) {
        const std::string where = "seek to " + std::to_string(s.ms) + " ms (picture " + std::to_string(s.picture) + ")";
        ASSERT_EQ(PLAY_Pause(p.port, 1), 1);
        p.watch.clear();
        ASSERT_EQ(PLAY_SetPlayTime(p.port, s.ms), 1);
        ASSERT_TRUE(p.watch.wait([&] { return !p.watch.md5s.empty(); }, std::chrono::seconds(10)))
            << where << ": no picture after the paused seek";
        std::string why;
        {
            std::lock_guard<std::mutex> g(p.watch.lock);
            const int handed = IndexOf(p.watch.md5s.front());
            EXPECT_EQ(handed, s.picture) << where << ", paused: the picture handed over";
            pausedRight += handed == s.picture;
        }
        if (s.pausedOnly) continue;
        p.watch.clear();
        ASSERT_EQ(PLAY_SetPlayTime(p.port, s.ms), 1);
        ASSERT_EQ(PLAY_Pause(p.port, 0), 1);
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.md5s.size() >= 4 || p.watch.ends > 0; }))
            << where << ": no pictures after the seek";
        const bool right = ShownFrom(p.watch, s.picture, why);
        EXPECT_TRUE(right) << where << ", playing: " << why;
        playingRight += right;
        if (!GetParam().full) continue;
        // While playing: the seek is asked with no pause; a picture of the
        // place left may reach the screen before the seek returns, none after.
        // The new place's first pictures may also come before it returns (on
        // a loaded machine the calling thread waits while the render thread
        // shows them): those from the last showing of the picture sought on
        // count as shown after the seek.
        ASSERT_EQ(PLAY_Pause(p.port, 0), 1);
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.md5s.size() >= 2 || p.watch.ends > 0; }));
        size_t callStart = 0;
        {
            std::lock_guard<std::mutex> g(p.watch.lock);
            callStart = p.watch.md5s.size();
        }
        ASSERT_EQ(PLAY_SetPlayTime(p.port, s.ms), 1);
        std::vector<std::string> duringCall;
        {
            std::lock_guard<std::mutex> g(p.watch.lock);
            duringCall.assign(p.watch.md5s.begin() + std::ptrdiff_t(callStart), p.watch.md5s.end());
            p.watch.md5s.clear();
            p.watch.ends = 0;
        }
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.md5s.size() >= 4 || p.watch.ends > 0; }))
            << where << ": no pictures after the seek while playing";
        AddShownDuringTheCall(p.watch, duringCall, s.picture);
        const bool whileOk = ShownFrom(p.watch, s.picture, why);
        EXPECT_TRUE(whileOk) << where << ", while playing: " << why;
        whileRight += whileOk;
    }
    const size_t played = size_t(std::count_if(seeks.begin(), seeks.end(), [](const Seek& s) { return !s.pausedOnly; }));
    if (GetParam().full) {
        std::printf(
            "%s: whole play %d/%zu pictures (%d passed over); playing %d/%zu right, paused %d/%zu right, "
            "while playing %d/%zu right\n",
            GetParam().name, wholeShown, expected.size(), passedOver, playingRight, played, pausedRight, seeks.size(),
            whileRight, played);
    } else {
        std::printf("%s: playing %d/%zu right, paused %d/%zu right\n", GetParam().name, playingRight, seeks.size(),
                    pausedRight, seeks.size());
    }
}

INSTANTIATE_TEST_SUITE_P(Recipes, SeekRecipes, testing::ValuesIn(Rows()), CaseName);
INSTANTIATE_TEST_SUITE_P(ExactRates, SeekRecipes, testing::ValuesIn(ExactRows()), CaseName);

// Seeks by position in files read as a stream before their scan has
// placed their pictures (here: held back) go by byte place, which falls
// anywhere in a group of pictures: no picture decoded without its
// references (H.265 decoders give those out) nor one of the place left is
// shown, only ffmpeg's pictures from near the place sought on, in order.
class SeekByPosition : public SeekRecipes {
protected:
    // Plays the opened port at 4x until the span is measured and a first
    // picture is shown.
    static void PlayToAFirstPicture(pmtest::FilePort& p, seekfix::SpanGate& gate)
    {
        ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
        ASSERT_EQ(PLAY_SetPlaySpeed(p.port, 4.0f), 1);
        ASSERT_TRUE(gate.waitReached()) << "the span was never measured";
        // (Before its first picture a file may still be one of sound only.)
        ASSERT_TRUE(p.watch.wait([&] { return !p.watch.md5s.empty(); })) << "no picture before the seeks";
    }
    // The first `count` places sought in a file, as fractions of it
    // between 0.05 and 0.9: the same in every run.
    static std::vector<float> SeekPlaces(int count)
    {
        std::seed_seq seed(GetParam().name, GetParam().name + std::char_traits<char>::length(GetParam().name));
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> fraction(0.05f, 0.9f);
        std::vector<float> places;
        for (int i = 0; i < count; ++i) places.push_back(fraction(random));
        return places;
    }

    // Expects the pictures shown from the from-th one on (at least 6, or
    // those to the end) to be ffmpeg's, in its order, from near the fraction
    // at of the file; whole: whether they were in its order.
    void ExpectWholeFrom(pmtest::PortWatch& watch, size_t from, float at, bool& whole) const
    {
        const std::string where = "seek to " + std::to_string(at) + " of the file";
        const int pictures = int(expected.size());
        ASSERT_TRUE(watch.wait([&] { return watch.md5s.size() >= from + 6 || watch.ends > 0; }))
            << where << ": no pictures after the seek";
        std::lock_guard<std::mutex> g(watch.lock);
        watch.md5s.erase(watch.md5s.begin(), watch.md5s.begin() + std::ptrdiff_t(from));
        ASSERT_FALSE(watch.md5s.empty()) << where << ": no pictures after the seek";
        int last = -1;
        whole = true;
        std::string order;
        for (size_t k = 0; k < watch.md5s.size(); ++k) {
            const int shown = IndexOf(watch.md5s[k]);
            order += " " + std::to_string(shown);
            whole = whole && shown > last;
            last = shown;
        }
        EXPECT_TRUE(whole) << where << ": pictures shown" << order << " (-1: none of ffmpeg's)";
        // The pictures' sizes differ: the place is near the fraction of
        // the pictures, not at it.
        const int first = IndexOf(watch.md5s.front());
        EXPECT_LT(std::abs(first - int(at * float(pictures))), pictures / 8 + 2 * kGroup)
            << where << ": starts at picture " << first;
    }
};

TEST_P(SeekByPosition, ShowsOnlyWholePicturesOfThePlaceSought)
{
    pmtest::FilePort p;
    const auto gate = std::make_shared<seekfix::SpanGate>();
    const seekfix::LetGo letGo{*gate};
    ASSERT_TRUE(seekfix::OpenHeld(p, clip.path, gate));
    ASSERT_NO_FATAL_FAILURE(PlayToAFirstPicture(p, *gate));
    int right = 0;
    constexpr int kSeeks = 6;
    for (const float at : SeekPlaces(kSeeks)) {
        const std::string where = "seek to " + std::to_string(at) + " of the file";
        ASSERT_EQ(PLAY_Pause(p.port, 1), 1);
        p.watch.clear();
        const std::shared_ptr<CPlayGraph> graph = CPortMgr::Instance().PeekPlayGraph(uint32_t(p.port));
        ASSERT_NE(graph, nullptr);
        ASSERT_EQ(PLAY_SetPlayPos(p.port, at), 1)
            << where << " (index done " << graph->FileSource().IsIndexDone() << ", ended "
            << graph->FileSource().IsIndexEnded() << ", frames " << graph->FileSource().GetTotalFrames() << ")";
        // A picture the render was drawing when the pause came may still
        // reach the screen before the seek returns; from the seek's return
        // on, only pictures of the place sought count.
        size_t from = 0;
        {
            std::lock_guard<std::mutex> g(p.watch.lock);
            from = p.watch.md5s.size();
        }
        ASSERT_EQ(PLAY_Pause(p.port, 0), 1);
        bool whole = false;
        ASSERT_NO_FATAL_FAILURE(ExpectWholeFrom(p.watch, from, at, whole));
        right += whole;
    }
    std::printf("%s: %d/%d seeks by position show only whole pictures\n", GetParam().name, right, kSeeks);
}

// Holds the decoding thread at the next key frame it is handed once armed
// (the demux callback runs on it, before the frame is decoded), until let
// go: a seek made meanwhile finds a frame of the place left on its way.
struct KeyFrameHold {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;
    bool holding = false;
    bool open = false;
    static void OnDemux(long, char*, long, void* description, void*, void* user)
    {
        const auto* d = static_cast<const DEMUX_FRAME_DESCRIPTION*>(description);
        auto* self = static_cast<KeyFrameHold*>(user);
        std::unique_lock<std::mutex> g(self->lock);
        if (!self->armed || d->nFrameType != SF_FRAME_TYPE_VIDEO || d->nFrameSubType != 1) return;
        self->armed = false;
        self->holding = true;
        self->changed.notify_all();
        // Never for good, whatever the test does.
        self->changed.wait_for(g, std::chrono::seconds(20), [&] { return self->open; });
        self->holding = false;
    }
    void arm()
    {
        std::lock_guard<std::mutex> g(lock);
        armed = true;
        open = false;
    }
    bool waitHolding()
    {
        std::unique_lock<std::mutex> g(lock);
        return changed.wait_for(g, std::chrono::seconds(30), [&] { return holding; });
    }
    void letGo()
    {
        std::lock_guard<std::mutex> g(lock);
        armed = false;
        open = true;
        changed.notify_all();
    }
};

// A key frame of the place left, handed to decoding just before the seek
// and decoded just after it, takes the seek's notice; the new place's first
// frame, passed over as one that cannot be decoded yet, still makes the
// decoder give up what it holds of the place left before the new key
// frame. Kept, those pictures came out among the new place's, out of order.
TEST_P(SeekByPosition, AKeyFrameOfThePlaceLeftDecodedAfterTheSeekLeavesNothingBehind)
{
    // Before the port: its close may still hand a frame to the callback.
    KeyFrameHold hold;
    pmtest::FilePort p;
    const auto gate = std::make_shared<seekfix::SpanGate>();
    const seekfix::LetGo letGo{*gate};
    ASSERT_TRUE(seekfix::OpenHeld(p, clip.path, gate));
    ASSERT_EQ(PLAY_SetDemuxCallBack(p.port, &KeyFrameHold::OnDemux, &hold), 1);
    struct LetHoldGo {
        KeyFrameHold& hold;
        ~LetHoldGo() { hold.letGo(); }
    } letHoldGo{hold};
    ASSERT_NO_FATAL_FAILURE(PlayToAFirstPicture(p, *gate));
    int right = 0;
    constexpr int kSeeks = 3;
    for (const float at : SeekPlaces(kSeeks)) {
        hold.arm();
        ASSERT_TRUE(hold.waitHolding()) << "no key frame reached decoding";
        ASSERT_EQ(PLAY_Pause(p.port, 1), 1);
        p.watch.clear();
        ASSERT_EQ(PLAY_SetPlayPos(p.port, at), 1) << "seek to " << at << " of the file";
        size_t from = 0;
        {
            std::lock_guard<std::mutex> g(p.watch.lock);
            from = p.watch.md5s.size();
        }
        hold.letGo();
        ASSERT_EQ(PLAY_Pause(p.port, 0), 1);
        bool whole = false;
        ASSERT_NO_FATAL_FAILURE(ExpectWholeFrom(p.watch, from, at, whole));
        right += whole;
    }
    std::printf("%s: %d/%d seeks past a held key frame show only whole pictures\n", GetParam().name, right, kSeeks);
}

// The long transport and program streams (read as a stream: no index), and
// the program streams with sound: the first frame read at a place sought is
// then most often a sound frame.
std::vector<Row> LongRows()
{
    std::vector<Row> rows;
    for (Row& r : Rows())
        if (r.args.empty()) rows.push_back(std::move(r));
    rows.push_back({"sr_long_sound_h264.mpg", "", 2, 3, false, true});
    rows.push_back({"sr_long_sound_h265.mpg", "", 2, 3, true, true});
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Recipes, SeekByPosition, testing::ValuesIn(LongRows()), CaseName);

// A render thread held up (a loaded machine) finds the pictures due while
// it stood behind the clock and passes over those a newer queued one
// replaces: the play shows ffmpeg's pictures in order but for those, which
// it counts. (Under load the whole plays above may show fewer pictures than
// ffmpeg decodes; what they may leave out is what this play leaves out.)
struct StalledWatch {
    pmtest::PortWatch watch;
    CPlayGraph* graph = nullptr;
    int stallFrom = 30;  // the picture from which on a show stalls, once
    bool stalled = false;
};

void OnShownStalling(long port, FRAME_DECODE_INFO* decode, FRAME_INFO_EX* info, void* user)
{
    auto* s = static_cast<StalledWatch*>(user);
    pmtest::OnPortShown(port, decode, info, &s->watch);
    if (decode->nType != 0 || s->stalled || s->graph == nullptr) return;
    size_t shown = 0;
    {
        std::lock_guard<std::mutex> g(s->watch.lock);
        shown = s->watch.md5s.size();
    }
    // Held up once, with pictures queued behind the one shown (this is the
    // render thread, in the play method's call).
    if (int(shown) >= s->stallFrom && s->graph->PlayMethod().GetQueuedVideoCount() >= 3) {
        s->stalled = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

TEST(LateRenderTimer, PassesPicturesOverAndCountsThem)
{
    Row row{};
    for (const Row& r : ExactRows())
        if (std::string(r.name) == "pl_closed_h265.mpg") row = r;
    ASSERT_NE(row.name, nullptr);
    const Clip clip = MakeClip(row);
    if (clip.path.empty()) GTEST_SKIP() << "ffmpeg with libx265 is needed to make the clip";
    const std::vector<std::string> expected =
        pmtest::ffmpegFrameMd5("-i '" + clip.judged + "' -map 0:v -fps_mode passthrough");
    ASSERT_EQ(expected.size(), 120u);
    pmtest::FilePort p;
    StalledWatch stall;
    ASSERT_TRUE(p.open(clip.path, [&](long port) {
        PLAY_SetVisibleDecodeCallBack(port, &OnShownStalling, &stall);
        PLAY_SetFileEndCallBack(port, &pmtest::OnPortEnd, &stall.watch);
        return true;
    }));
    const std::shared_ptr<CPlayGraph> graph = CPortMgr::Instance().PeekPlayGraph(uint32_t(p.port));
    ASSERT_NE(graph, nullptr);
    stall.graph = graph.get();
    ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
    ASSERT_EQ(PLAY_SetPlaySpeed(p.port, 1.0f), 1);
    ASSERT_TRUE(stall.watch.wait([&] { return stall.watch.ends > 0; })) << "no end";
    ASSERT_TRUE(stall.stalled) << "never three pictures queued behind one shown";
    WholePlay play;
    play.passedOver = int(graph->PlayMethod().GetPassedOverPictures());
    {
        std::lock_guard<std::mutex> g(stall.watch.lock);
        play.shown = Distinct(stall.watch.md5s);
    }
    EXPECT_GE(play.passedOver, 1);
    EXPECT_LT(play.shown.size(), expected.size());
    std::string why;
    EXPECT_TRUE(IsWholeBut(expected, play, why)) << why;
    // Nothing left out is passed over for nothing: a play counted short
    // shows too few.
    WholePlay counted = play;
    counted.passedOver -= 1;
    EXPECT_FALSE(IsWholeBut(expected, counted, why));
    std::printf("a render thread held up 200 ms: %zu of %zu pictures shown, %d passed over\n", play.shown.size(),
                expected.size(), play.passedOver);
}

// The stream-copied AVIs (a chunk rate of 60, an empty chunk after each of
// the 30 pictures a second) play at their pictures' pace: the rate reported
// is 30, and 30 pictures take a second of play (at the chunks' rate, half a
// second: the clip played at twice its speed).
TEST(CopiedAvi, PlaysAtItsPicturesPace)
{
    for (const Row& row : ExactRows()) {
        if (row.sourceName == nullptr) continue;
        SCOPED_TRACE(row.name);
        const Clip clip = MakeClip(row);
        if (clip.path.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
        pmtest::FilePort p;
        ASSERT_TRUE(p.open(clip.path));
        ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
        ASSERT_EQ(PLAY_SetPlaySpeed(p.port, 1.0f), 1);  // (without a view it starts at 60)
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.md5s.size() >= 41 || p.watch.ends > 0; }));
        int32_t rate = 0;
        int returned = 0;
        ASSERT_EQ(PLAY_QueryInfo(p.port, PLAY_QUERY_FILE_RATE, reinterpret_cast<char*>(&rate), sizeof rate, &returned),
                  1);
        EXPECT_EQ(rate, 30);
        std::lock_guard<std::mutex> g(p.watch.lock);
        ASSERT_GE(p.watch.shownAt.size(), 41u);
        // A loaded machine only makes the play slower: a lower bound.
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(p.watch.shownAt[40] -
                                                                                p.watch.shownAt[10]);
        EXPECT_GE(took.count(), 900) << "30 pictures";
    }
}

}  // namespace seekrecipe
