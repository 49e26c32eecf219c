// Seeks in files as everyday encoders make them (H.264 and H.265 with
// B-frames, in each container the engine reads), judged by ffmpeg: after a
// seek to a time the first picture shown is the one ffmpeg's accurate seek
// gives for it, and the pictures after it follow in the file's order. Paused,
// a seek and a resume play on to the file's end, never ending early. A seek
// asked before the engine knows where the time lies waits for it and lands
// as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>


#include "play/media/graph/PlayGraph.h"
#include "play/media/graph/PortMgr.h"
#include "play/media/tests/MediaFixtures.h"
#include "play/media/tests/PlayPortSupport.h"
#include "play/media/tests/SeekFixtures.h"
#include "tools/testsupport/Sanitizers.h"
#include "tools/testsupport/TestSupport.h"

namespace seektable {

using namespace Talvo::Play;

using Port = pmtest::FilePort;

constexpr int kRate = 25;
constexpr int kFrames = 75;  // three seconds, a key frame every second
const std::string kSource = "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 75 ";
const std::string kH264 = "-c:v libx264 -preset veryfast -bf 2 -g 25 -pix_fmt yuv420p ";
const std::string kH265 = "-c:v libx265 -x265-params bframes=3:keyint=25:min-keyint=25:log-level=none -pix_fmt yuv420p ";

struct Clip {
    const char* name;
    std::string args;
};

void PrintTo(const Clip& clip, std::ostream* out) { *out << clip.name; }

std::vector<Clip> Clips()
{
    return {
        {"st_h264.mp4", kSource + kH264},      {"st_h265.mp4", kSource + kH265},
        {"st_h264.mkv", kSource + kH264},      {"st_h265.mkv", kSource + kH265},
        {"st_h264.avi", kSource + kH264},
    };
}

// Transport and program streams are read as a stream and sought through
// their key-frame scan. Program streams as ffmpeg writes them give most
// pictures no time of their own (only the first picture begun in each
// packet has one): the others are placed by their picture order.
std::vector<Clip> StreamClips()
{
    return {
        {"st_h264.ts", kSource + kH264},
        {"st_h265.ts", kSource + kH265},
        {"st_h264.mpg", kSource + kH264 + "-f mpeg"},
        {"st_h265.mpg", kSource + kH265 + "-f mpeg"},
    };
}

// Our own container, packed by our packager from ffmpeg's elementary
// streams (the packager times the frames, one frame apart in stored order).
std::vector<Clip> PackedClips()
{
    return {
        {"st_h264.dav", kSource + kH264},
        {"st_h265.dav", kSource + kH265},
    };
}

std::vector<Clip> SeekClips()
{
    std::vector<Clip> all = Clips();
    for (Clip& c : StreamClips()) all.push_back(std::move(c));
    for (Clip& c : PackedClips()) all.push_back(std::move(c));
    return all;
}

using seekfix::EndsWith;

// Our packed clips: their pictures' shape.
seekfix::PackedShape PackedShapeOf(const Clip& clip)
{
    seekfix::PackedShape shape;
    shape.hevc = EndsWith(clip.name, "h265.dav");
    return shape;
}

constexpr auto CaseName = &seekfix::CaseName<Clip>;

// ffmpeg's accurate seek: the first picture at or after ms. Where its seek
// misses (in AVI with B-frames it lands a few pictures early), or where it
// cannot read the container (ours: it decodes the elementary stream the
// clip was packed from), the picture of that time in ffmpeg's whole
// decoding stands in: the clips have a constant rate and start at 0. In
// transport and program streams its seek by the file's times lands on the
// next key frame (or past the last one, giving nothing), and in H.265 on a
// picture that names references before it: there its seek after the input,
// which decodes from the start and drops the pictures before the time, is
// the judge.
std::string FfmpegSought(const std::string& path, unsigned ms, const std::vector<std::string>& all)
{
    const std::string kind = path.substr(path.rfind('.') + 1);
    if (kind == "avi" || kind == "dav") {
        const size_t at = (size_t(ms) * kRate + 999) / 1000;
        return at < all.size() ? all[at] : std::string();
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%u.%03u", ms / 1000, ms % 1000);
    const std::vector<std::string> got = pmtest::ffmpegFrameMd5(
        kind == "ts" || kind == "mpg" ? "-i '" + path + "' -ss " + seconds + " -map 0:v -frames:v 1"
               : std::string("-ss ") + seconds + " -i '" + path + "' -map 0:v -frames:v 1");
    return got.empty() ? std::string() : got.front();
}

class SeekTable : public testing::TestWithParam<Clip> {
protected:
    void SetUp() override
    {
        const bool packed = EndsWith(GetParam().name, ".dav");
        path = packed ? seekfix::PackedFixture(GetParam().name, GetParam().args, PackedShapeOf(GetParam()))
                      : talvo::test::mediaFixture(GetParam().name, GetParam().args);
        if (path.empty()) GTEST_SKIP() << "ffmpeg with libx264 and libx265 is needed to make the clip";
        // ffmpeg reads the packed clip's elementary stream.
        const std::string judged =
            packed ? seekfix::ElementaryOf(GetParam().name, GetParam().args, PackedShapeOf(GetParam()).hevc) : path;
        expected = pmtest::ffmpegFrameMd5("-i '" + judged + "' -map 0:v");
        ASSERT_EQ(int(expected.size()), kFrames);
    }
    // The clip opened on p and played once to its end, fast, and its index
    // complete, as a person's seeks after watching it find it. The index (in
    // transport and program streams, the key-frame scan after it) is made
    // beside the play: on a loaded machine it may end after the play, and a
    // seek by time before it is by byte position (no exact picture).
    void PlayToTheEnd(pmtest::FilePort& p)
    {
        ASSERT_TRUE(p.open(path));
        ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
        ASSERT_EQ(PLAY_SetPlaySpeed(p.port, 4.0f), 1);
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end of the first play";
        ASSERT_TRUE(talvo::test::waitFor([&] {
            const std::shared_ptr<CPlayGraph> graph = CPortMgr::Instance().PeekPlayGraph(uint32_t(p.port));
            return graph != nullptr && graph->FileSource().IsTimeSeekExact() != 0;
        }, std::chrono::seconds(60))) << "the clip's index or key-frame scan did not end";
    }
    // Index of md5 among ffmpeg's pictures, -1 when none.
    int IndexOf(const std::string& md5) const
    {
        const auto at = std::find(expected.begin(), expected.end(), md5);
        return at == expected.end() ? -1 : int(at - expected.begin());
    }
    // The pictures shown since the seek start at ffmpeg's picture target,
    // and each one after comes later in ffmpeg's order.
    void ExpectShownFrom(pmtest::PortWatch& watch, int target) const
    {
        std::lock_guard<std::mutex> g(watch.lock);
        const std::vector<std::string>& shown = watch.md5s;
        ASSERT_FALSE(shown.empty()) << "no picture after the seek";
        EXPECT_EQ(IndexOf(shown.front()), target) << "the first picture after the seek";
        int at = target;
        for (size_t k = 1; k < shown.size(); ++k) {
            const int next = IndexOf(shown[k]);
            EXPECT_GT(next, at) << "picture " << k << " after the seek is out of order or not ffmpeg's";
            at = next;
        }
    }
    std::string path;
    std::vector<std::string> expected;
};

}  // namespace seektable

using seektable::SeekTable;

// Seeded times inside the file, each sought while paused: the first picture
// shown after the resume is ffmpeg's, the next ones follow it in order.
TEST_P(SeekTable, FirstPictureAfterASeekIsFfmpegsAndTheRestFollow)
{
    seektable::Port p;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(p));
    std::mt19937 random(20261214);
    std::uniform_int_distribution<unsigned> time(0, (seektable::kFrames - 8) * 1000 / seektable::kRate);
    for (int i = 0; i < 10; ++i) {
        const unsigned ms = time(random);
        SCOPED_TRACE(testing::Message() << "seek " << i << " to " << ms << " ms");
        const std::string sought = seektable::FfmpegSought(path, ms, expected);
        ASSERT_FALSE(sought.empty());
        const int target = IndexOf(sought);
        ASSERT_GE(target, 0);
        ASSERT_EQ(PLAY_Pause(p.port, 1), 1);
        // Paused, the seek hands over its picture by itself, maybe before
        // this thread runs again: what is shown is counted from the seek
        // (the play before it has ended, nothing of it is still coming).
        p.watch.clear();
        ASSERT_EQ(PLAY_SetPlayTime(p.port, ms), 1);
        ASSERT_EQ(PLAY_Pause(p.port, 0), 1);
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.md5s.size() >= 4 || p.watch.ends > 0; }));
        ASSERT_NO_FATAL_FAILURE(ExpectShownFrom(p.watch, target));
        // Each seek starts from an ended play, as the first one: the end of
        // this play is reported before the next seek is asked for.
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end after the seek";
    }
}

// Paused, a seek hands over the picture asked without a resume, also where
// it is a key frame or one of the two after it: in H.265 as x265 writes it
// the pictures stored right after a key frame may be shown before it (they
// refer to the group before and are never shown when decoding starts at the
// key frame), and the seek must not wait on one of those.
TEST_P(SeekTable, PausedSeekHandsOverThePictureAsked)
{
    seektable::Port p;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(p));
    ASSERT_EQ(PLAY_Pause(p.port, 1), 1);
    for (const int frame : {25, 26, 27, 50, 51, 52, 33, 0}) {
        const unsigned ms = unsigned(frame) * 1000u / seektable::kRate;
        SCOPED_TRACE(testing::Message() << "paused seek to picture " << frame << " (" << ms << " ms)");
        const std::string sought = seektable::FfmpegSought(path, ms, expected);
        ASSERT_FALSE(sought.empty());
        const int target = IndexOf(sought);
        ASSERT_GE(target, 0);
        p.watch.clear();
        ASSERT_EQ(PLAY_SetPlayTime(p.port, ms), 1);
        ASSERT_TRUE(p.watch.wait([&] { return !p.watch.md5s.empty(); }, std::chrono::seconds(5)))
            << "no picture after the paused seek";
        std::lock_guard<std::mutex> g(p.watch.lock);
        EXPECT_EQ(IndexOf(p.watch.md5s.front()), target) << "the picture handed over";
    }
}

// Files with a frame index, and files read as a stream with their scan:
// two shards, each well inside its time.
INSTANTIATE_TEST_SUITE_P(Clips, SeekTable, testing::ValuesIn(seektable::Clips()), seektable::CaseName);
INSTANTIATE_TEST_SUITE_P(Streams, SeekTable, testing::ValuesIn(seektable::StreamClips()), seektable::CaseName);
INSTANTIATE_TEST_SUITE_P(Packed, SeekTable, testing::ValuesIn(seektable::PackedClips()), seektable::CaseName);

namespace seektable {

class PauseSeekResume : public SeekTable {};

// Paused, a seek and a resume play on to the last picture: the end comes
// only after it.
TEST_P(PauseSeekResume, NeverEndsEarly)
{
    Port p;
    ASSERT_NO_FATAL_FAILURE(PlayToTheEnd(p));
    std::mt19937 random(1214);
    std::uniform_int_distribution<unsigned> time(0, kFrames * 1000 / kRate - 200);
    for (int cycle = 0; cycle < 5; ++cycle) {
        const unsigned ms = time(random);
        SCOPED_TRACE(testing::Message() << "cycle " << cycle << " at " << ms << " ms");
        ASSERT_EQ(PLAY_Pause(p.port, 1), 1);
        ASSERT_EQ(PLAY_SetPlayTime(p.port, ms), 1);
        p.watch.clear();
        ASSERT_EQ(PLAY_Pause(p.port, 0), 1);
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end";
        std::lock_guard<std::mutex> g(p.watch.lock);
        ASSERT_FALSE(p.watch.md5s.empty()) << "no picture before the end";
        EXPECT_EQ(p.watch.md5s.back(), expected.back()) << "ended before the last picture";
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, PauseSeekResume, testing::ValuesIn(SeekClips()), CaseName);

class SeekBeforeTheSpan : public SeekTable {
protected:
    // The clip opened on p with its span held at gate.
    void OpenHeld(Port& p, const std::shared_ptr<seekfix::SpanGate>& gate)
    {
        ASSERT_TRUE(seekfix::OpenHeld(p, path, gate));
    }
};

// A seek by time asked while the span is held: once after the clip was
// played to its end (as a person's seek after a quick first look on a loaded
// machine), once just after the start. The seek is kept, not refused; while
// it waits nothing is shown and no end is reported (the place left is not
// played on); once the span comes, the first picture shown is ffmpeg's
// picture of that time, the next ones follow it, and the clip plays on to
// its last picture.
TEST_P(SeekBeforeTheSpan, WaitsForItsPlaceAndLandsOnFfmpegsPicture)
{
    struct Case {
        unsigned ms;
        bool afterTheEnd;
    };
    for (const Case c : {Case{586, true}, Case{2040, false}}) {
        SCOPED_TRACE(testing::Message() << "seek to " << c.ms << " ms"
                                        << (c.afterTheEnd ? " after the end" : " at the start"));
        const std::string sought = FfmpegSought(path, c.ms, expected);
        ASSERT_FALSE(sought.empty());
        const int target = IndexOf(sought);
        ASSERT_GE(target, 0);
        Port p;
        const auto gate = std::make_shared<seekfix::SpanGate>();
        const seekfix::LetGo letGo{*gate};
        ASSERT_NO_FATAL_FAILURE(OpenHeld(p, gate));
        ASSERT_EQ(PLAY_Play(p.port, nullptr), 1);
        ASSERT_EQ(PLAY_SetPlaySpeed(p.port, 4.0f), 1);
        if (c.afterTheEnd) ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end of the first play";
        ASSERT_EQ(PLAY_Pause(p.port, 1), 1);
        ASSERT_EQ(PLAY_SetPlayTime(p.port, c.ms), 1) << "the seek was refused";
        p.watch.clear();
        ASSERT_EQ(PLAY_Pause(p.port, 0), 1);
        ASSERT_TRUE(gate->waitReached()) << "the span was never measured";
        EXPECT_FALSE(
            p.watch.wait([&] { return !p.watch.md5s.empty() || p.watch.ends > 0; }, std::chrono::milliseconds(200)))
            << "a picture or an end while the seek waits";
        gate->letGo();
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.md5s.size() >= 4 || p.watch.ends > 0; }));
        ASSERT_NO_FATAL_FAILURE(ExpectShownFrom(p.watch, target));
        ASSERT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end after the seek";
        std::lock_guard<std::mutex> g(p.watch.lock);
        EXPECT_EQ(p.watch.md5s.back(), expected.back()) << "ended before the last picture";
    }
}

// The clips that play before they are indexed (MP4 and Matroska as ffmpeg
// writes them wait for their index, which waits for the span).
std::vector<Clip> StreamedClips()
{
    std::vector<Clip> all;
    for (Clip& c : SeekClips())
        if (!EndsWith(c.name, ".mp4") && !EndsWith(c.name, ".mkv")) all.push_back(std::move(c));
    return all;
}

INSTANTIATE_TEST_SUITE_P(Clips, SeekBeforeTheSpan, testing::ValuesIn(StreamedClips()), CaseName);

// Damaged copies: seeded flipped bytes or a cut run of bytes cost at most the
// pictures up to the next key frame; at least 80 % of what ffmpeg decodes
// from the same copy is shown, and the undamaged pictures come in order.
struct DamageClip {
    const char* name;
    std::string muxArgs;
};

void PrintTo(const DamageClip& clip, std::ostream* out) { *out << clip.name; }

std::vector<DamageClip> DamageClips()
{
    return {
        {"sd_h264.ts", ""}, {"sd_h264.mp4", "-movflags +faststart"}, {"sd_h264.mpg", "-f mpeg"},
        {"sd_h264.mkv", ""}, {"sd_h264.avi", ""},
    };
}

class DamagedCopies : public testing::TestWithParam<DamageClip> {};

// The copies play at four times their speed; under ThreadSanitizer, whose
// decoders are several times slower, at twice. A picture whose time has
// passed while a newer one waits is passed over, which on a busy machine
// costs pictures that damage did not: a copy that falls short at speed is
// played again at its own speed, and that play is the one judged.
#ifdef TALVO_TEST_UNDER_TSAN
constexpr float kDamagedCopySpeed = 2.0f;
#else
constexpr float kDamagedCopySpeed = 4.0f;
#endif

// The MD5s of the pictures a play of the whole file shows, in order.
std::vector<std::string> PlayedPictures(const std::string& file, float speed)
{
    Port p;
    EXPECT_TRUE(p.open(file));
    EXPECT_EQ(PLAY_Play(p.port, nullptr), 1);
    EXPECT_EQ(PLAY_SetPlaySpeed(p.port, speed), 1);
    EXPECT_TRUE(p.watch.wait([&] { return p.watch.ends > 0; })) << "no end at " << speed << " times its speed";
    std::lock_guard<std::mutex> g(p.watch.lock);
    return p.watch.md5s;
}

TEST_P(DamagedCopies, ShowAtLeastMostOfWhatFfmpegDecodes)
{
    const std::string path = pmtest::damageClip(GetParam().name, GetParam().muxArgs);
    if (path.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    const std::vector<std::string> clean = pmtest::ffmpegFrameMd5("-i '" + path + "' -map 0:v");
    ASSERT_EQ(clean.size(), 100u);
    const pmtest::DamagedCopies damaged = pmtest::damagedCopies(talvo::test::readFile(path));
    talvo::test::TempDir dir("sdmg");
    int shownTotal = 0, ffmpegTotal = 0, playedAgain = 0;
    for (int copy = 0; copy < int(damaged.copies.size()); ++copy) {
        const bool cut = damaged.cut[size_t(copy)];
        const std::string file = dir.file(std::string("copy") + std::to_string(copy) + (GetParam().name + 7));
        ASSERT_TRUE(talvo::test::writeFile(file, damaged.copies[size_t(copy)]));
        SCOPED_TRACE(testing::Message() << "copy " << copy << (cut ? " (cut)" : " (flipped)"));
        const size_t reference =
            pmtest::ffmpegFrameMd5("-i '" + file + "' -map 0:v", "yuv420p", talvo::test::JudgeInputs::MadeAlike).size();

        // A play that falls behind the clock drops pictures, as it should:
        // one that showed too few is played again at its own speed, and a
        // second time when a loaded machine starved that play too (63 of
        // 100 seen on 2 processors). A copy the player cannot show fails all.
        std::vector<std::string> shown = PlayedPictures(file, kDamagedCopySpeed);
        constexpr int kPlaysAgain = 2;
        for (int again = 0; again < kPlaysAgain && shown.size() * 10 < reference * 8; ++again) {
            ++playedAgain;
            shown = PlayedPictures(file, 1.0f);
        }
        EXPECT_GE(shown.size() * 10, reference * 8) << shown.size() << " shown, ffmpeg decodes " << reference;
        shownTotal += int(shown.size());
        ffmpegTotal += int(reference);
        int at = -1;
        for (const std::string& md5 : shown) {
            const auto found = std::find(clean.begin(), clean.end(), md5);
            if (found == clean.end()) continue;  // a damaged picture
            EXPECT_GT(int(found - clean.begin()), at) << "an undamaged picture out of order";
            at = int(found - clean.begin());
        }
    }
    std::printf("%s: %d pictures shown, ffmpeg decodes %d (%d copies played again at their own speed)\n",
                GetParam().name, shownTotal, ffmpegTotal, playedAgain);
}

INSTANTIATE_TEST_SUITE_P(Clips, DamagedCopies, testing::ValuesIn(DamageClips()),
                         [](const testing::TestParamInfo<DamageClip>& info) {
                             std::string n = info.param.name + 3;
                             for (char& c : n)
                                 if (c == '.') c = '_';
                             return n;
                         });

}  // namespace seektable
