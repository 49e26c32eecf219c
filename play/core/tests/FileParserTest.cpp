// CFileParser's entries: file position, payload offset (checked against the
// frame's bytes), video frame index and play time, unusable frames, cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <vector>

#include "media/streamparser/StreamParser.h"
#include "play/core/FileParser.h"
#include "play/core/SFUtils.h"
#include "play/core/tests/FileFixtures.h"

using namespace Talvo::Play;

namespace {

struct Listener : IFileParserListener {
    std::vector<__SF_AVINDEX_INFO> entries;
    int canceled = 0;
    int OnIndexInfo(__SF_AVINDEX_INFO* e) override
    {
        entries.push_back(*e);
        return 0;
    }
    int OnParseFinished() override { return 0; }
    int OnCreateParserFailed() override { return 0; }
    int OnParseCanceled() override { return ++canceled; }
    int OnFileTime(unsigned, unsigned) override { return 0; }
    int OnFileIndexProgress(int) override { return 0; }
};

constexpr int64_t kBeyond4GiB = 9ll << 30;

// A frame of 100 stored bytes whose payload starts 16 bytes in.
struct Stored {
    unsigned char bytes[100] = {};
    SP_FRAME_INFO frame;
    SP_INDEX_INFO index;

    explicit Stored(int type, int rate = 25)
    {
        std::memset(&frame, 0, sizeof(frame));
        std::memset(&index, 0, sizeof(index));
        frame.nType = type;
        frame.nFrameRate = type == SF_FRAME_TYPE_VIDEO ? rate : 0;
        frame.pHeader = bytes;
        frame.nLength = sizeof(bytes);
        frame.pFrameBody = bytes + 16;
        frame.nFrameBodyLength = sizeof(bytes) - 16;
        frame.nFrameSeq = 7;
        index.nFrameOffset = kBeyond4GiB;
        index.nBodyOffset = kBeyond4GiB + 16;
    }
};

}  // namespace

TEST(FileParser, VideoFramesAreCountedAndTimedOthersCarryTheLastVideoFrame)
{
    Listener listener;
    CFileParser parser(&listener);
    Stored ntsc(SF_FRAME_TYPE_VIDEO, 30);
    ntsc.frame.nRateNumerator = 30000;
    ntsc.frame.nRateDenominator = 1001;
    Stored audio(SF_FRAME_TYPE_AUDIO);
    Stored rateless(SF_FRAME_TYPE_VIDEO, 0);
    Stored pal(SF_FRAME_TYPE_VIDEO, 25);
    for (Stored* s : {&ntsc, &audio, &ntsc, &rateless, &ntsc, &pal, &audio})
        ASSERT_EQ(parser.OnFrameInfo(&s->frame, &s->index), 0);
    // Three frames at 30000/1001 end at 100.1 ms, where the one at 25 begins.
    const std::vector<std::pair<int, int>> expect = {{0, 0}, {0, 0}, {1, 33}, {1, 33}, {2, 66}, {3, 100}, {3, 100}};
    ASSERT_EQ(listener.entries.size(), expect.size());
    for (size_t i = 0; i < expect.size(); ++i) {
        EXPECT_EQ(int(listener.entries[i].nVideoFrameIndex), expect[i].first) << i;
        EXPECT_EQ(int(listener.entries[i].nPlayTime), expect[i].second) << i;
    }
    EXPECT_EQ(CFileParser::FrameDurationMs(ntsc.frame), 33);
    EXPECT_EQ(CFileParser::FrameDurationMs(pal.frame), 40);
}

// A frame lasts its whole milliseconds (FrameDurationMs), but it is placed
// by the exact rate: summed frame by frame, 33 ms at 30 per second placed
// the last frame of 20 s at 19,767 ms. An AVI frame is placed at its
// chunk's time, which counts the empty chunks between pictures too.
TEST(FileParser, FramesArePlacedByTheirExactRate)
{
    struct Case {
        const char* what;
        int rate, numerator, denominator;  // the frame's whole rate and its fraction
        int frames;
        int last;  // ms of the last frame
    };
    const Case cases[] = {
        {"30 per second, 20 s", 30, 0, 0, 600, 19966},
        {"30000/1001 per second, one hour", 30, 30000, 1001, 107892, 3599963},
        {"25 per second", 25, 0, 0, 100, 3960},
        {"60 per second", 60, 0, 0, 61, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Listener listener;
        CFileParser parser(&listener);
        Stored s(SF_FRAME_TYPE_VIDEO, c.rate);
        s.frame.nRateNumerator = uint16_t(c.numerator);
        s.frame.nRateDenominator = uint16_t(c.denominator);
        for (int i = 0; i < c.frames; ++i) ASSERT_EQ(parser.OnFrameInfo(&s.frame, &s.index), 0);
        ASSERT_EQ(int(listener.entries.size()), c.frames);
        const int n = c.numerator ? c.numerator : c.rate, d = c.denominator ? c.denominator : 1;
        for (int i = 0; i < c.frames; i += 7)
            ASSERT_EQ(int(listener.entries[size_t(i)].nPlayTime), int(int64_t(i) * 1000 * d / n)) << "frame " << i;
        EXPECT_EQ(int(listener.entries.back().nPlayTime), c.last);
    }
    // AVI: the chunk's time, here of every second chunk (an empty one between).
    Listener listener;
    CFileParser parser(&listener);
    Stored avi(SF_FRAME_TYPE_VIDEO, 60);
    avi.frame.nStreamType = SP_STREAM_AVI;
    for (int i = 0; i < 5; ++i) {
        avi.frame.nTimeStamp = i * 2 * 1000 / 60;
        ASSERT_EQ(parser.OnFrameInfo(&avi.frame, &avi.index), 0);
    }
    ASSERT_EQ(listener.entries.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(int(listener.entries[size_t(i)].nPlayTime), i * 2 * 1000 / 60) << i;
}

TEST(FileParser, PlaceInTheFileAndPayloadOffset)
{
    struct Case {
        const char* what;
        long bodyAt;          // payload start relative to the frame start
        uint32_t bodyLength;
        bool noBytes;
        int error;
        bool usable;
        uint32_t offset;
    };
    const Case cases[] = {
        {"inside", 16, 84, false, SP_FRAME_ERR_NONE, true, 16},
        {"whole frame", 0, 100, false, SP_FRAME_ERR_NONE, true, 0},
        {"before the frame", -8, 50, false, SP_FRAME_ERR_NONE, false, 0},
        {"past the frame", 101, 0, false, SP_FRAME_ERR_NONE, false, 0},
        {"runs over the end", 60, 41, false, SP_FRAME_ERR_NONE, false, 0},
        {"no bytes", 0, 0, true, SP_FRAME_ERR_NONE, true, 0},
        {"stray end marker", 16, 84, false, SP_FRAME_ERR_STRAY_TAIL, false, 16},
        {"frames lost", 16, 84, false, SP_FRAME_ERR_LOST, false, 16},
        {"payload check (still usable)", 16, 84, false, SP_FRAME_ERR_DATA_SUM, true, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Listener listener;
        CFileParser parser(&listener);
        std::vector<unsigned char> memory(300);
        Stored s(SF_FRAME_TYPE_VIDEO);
        s.frame.pHeader = memory.data() + 100;
        s.frame.pFrameBody = s.frame.pHeader + c.bodyAt;
        s.frame.nFrameBodyLength = c.bodyLength;
        s.frame.nFrameError = c.error;
        if (c.noBytes) s.frame.pHeader = s.frame.pFrameBody = nullptr;
        ASSERT_EQ(parser.OnFrameInfo(&s.frame, &s.index), 0);
        ASSERT_EQ(listener.entries.size(), 1u);
        const __SF_AVINDEX_INFO& e = listener.entries[0];
        EXPECT_EQ(uint32_t(e.nBodyOffset), c.offset);
        if (c.usable) {
            EXPECT_EQ(uint64_t(e.nFilePos), uint64_t(kBeyond4GiB));
            EXPECT_EQ(int(e.frame.nFrameType), SF_FRAME_TYPE_VIDEO);
            EXPECT_EQ(uint32_t(e.frame.nFrameSeq), 7u);
        } else {
            EXPECT_EQ(uint64_t(e.nFilePos), kSFUnusableFilePos);
            EXPECT_EQ(int(e.frame.nFrameType), kSFUnusableFrameType);
            EXPECT_EQ(int(e.frame.nFrameSubType), kSFUnusableFrameType);
            EXPECT_EQ(uint32_t(e.frame.nFrameSeq), kSFUnusableFrameSeq);
        }
    }
}

TEST(FileParser, CallbackAnswersMinusOneAndOnlyTheCallWithoutAFrameEndsTheIndex)
{
    struct Counting : Listener {
        int finished = 0;
        std::vector<int> progress;
        int OnIndexInfo(__SF_AVINDEX_INFO* e) override
        {
            Listener::OnIndexInfo(e);
            return 7;  // what the listener answers goes nowhere
        }
        int OnParseFinished() override { return ++finished; }
        int OnFileIndexProgress(int p) override
        {
            progress.push_back(p);
            return 0;
        }
    } listener;
    CFileParser parser(&listener);
    Stored s(SF_FRAME_TYPE_VIDEO);
    // The frames of a file read in one block all come with 100.
    EXPECT_EQ(CFileParser::FrameCallBack(nullptr, &s.frame, &s.index, 40, &parser), -1);
    EXPECT_EQ(CFileParser::FrameCallBack(nullptr, &s.frame, &s.index, 100, &parser), -1);
    EXPECT_EQ(listener.entries.size(), 2u);
    EXPECT_EQ(listener.finished, 0);
    EXPECT_EQ(listener.progress, (std::vector<int>{40, 100}));
    EXPECT_EQ(CFileParser::FrameCallBack(nullptr, nullptr, nullptr, 100, &parser), -1);
    EXPECT_EQ(listener.finished, 1);
    EXPECT_EQ(listener.entries.size(), 2u);
}

TEST(FileParser, CancelledParsingHandsOnNothing)
{
    Listener listener;
    CFileParser parser(&listener);
    Stored s(SF_FRAME_TYPE_VIDEO);
    parser.Cancel();
    EXPECT_EQ(parser.OnFrameInfo(&s.frame, &s.index), -1);
    EXPECT_EQ(listener.canceled, 1);
    EXPECT_TRUE(listener.entries.empty());
}

namespace {

// Hears a whole indexing run on the parser's threads.
struct RunListener : IFileParserListener {
    std::mutex lock;
    std::vector<__SF_AVINDEX_INFO> entries;
    std::vector<int> progress;
    int fileTimes = 0;
    unsigned start = 0, end = 0;
    int finished = 0, failed = 0, canceled = 0;
    int answer = 0;  // what OnIndexInfo gives back

    int OnIndexInfo(__SF_AVINDEX_INFO* e) override
    {
        std::lock_guard<std::mutex> g(lock);
        entries.push_back(*e);
        return answer;
    }
    int OnParseFinished() override { return locked([&] { ++finished; }); }
    int OnCreateParserFailed() override { return locked([&] { ++failed; }); }
    int OnParseCanceled() override { return locked([&] { ++canceled; }); }
    int OnFileTime(unsigned s, unsigned e) override
    {
        return locked([&] {
            ++fileTimes;
            start = s;
            end = e;
        });
    }
    int OnFileIndexProgress(int percent) override { return locked([&] { progress.push_back(percent); }); }

    template <class F>
    int locked(F f)
    {
        std::lock_guard<std::mutex> g(lock);
        f();
        return 0;
    }
    bool waitDone()
    {
        return talvo::test::waitFor([&] {
            std::lock_guard<std::mutex> g(lock);
            return finished + failed > 0;
        });
    }
    int times()
    {
        std::lock_guard<std::mutex> g(lock);
        return fileTimes;
    }
    size_t count()
    {
        std::lock_guard<std::mutex> g(lock);
        return entries.size();
    }
};

std::string writeBytes(const talvo::test::TempDir& dir, const char* name, const pctest::Bytes& bytes)
{
    const std::string path = dir.file(name);
    talvo::test::writeFile(path, std::string(bytes.begin(), bytes.end()));
    return path;
}

// Measures and indexes the file at path to its end, heard by listener.
void IndexWhole(const std::string& path, RunListener& listener)
{
    CFileParser parser(&listener);
    ASSERT_EQ(parser.Parse(path.c_str(), 0), 1);
    ASSERT_TRUE(listener.waitDone());
    parser.Cancel();
    EXPECT_EQ(listener.failed, 0);
}

}  // namespace

// The container file dated 2020-01-01 00:00:00 to 01:00:00: a span of exactly
// one hour, every frame indexed in order, and each frame's bytes fetched back
// equal the file's bytes at its place.
TEST(FileParserRun, ContainerFileSpansOneHourAndFramesComeBackFromTheFile)
{
    talvo::test::ScopedTimeZone utc("UTC");
    const pctest::Bytes bytes = pctest::datedContainer(pctest::oneHourDate);
    if (bytes.empty()) GTEST_SKIP() << "ffmpeg is missing";
    talvo::test::TempDir dir("fparse");
    const std::string path = writeBytes(dir, "hour.dav", bytes);

    RunListener listener;
    CFileParser parser(&listener);
    ASSERT_EQ(parser.Parse(path.c_str(), 0), 1);
    ASSERT_TRUE(listener.waitDone());
    EXPECT_EQ(listener.failed, 0);
    EXPECT_EQ(listener.fileTimes, 1);
    EXPECT_EQ(listener.end - listener.start, 3600u);
    EXPECT_EQ(listener.start, unsigned(CDateTime::ToSecond(2020, 1, 1, 0, 0, 0)));
    ASSERT_EQ(listener.entries.size(), 100u);  // every picture of the fixture
    EXPECT_TRUE(std::is_sorted(listener.progress.begin(), listener.progress.end()));
    for (size_t i = 0; i < listener.entries.size(); i += 33) {
        SCOPED_TRACE(i);
        const __SF_AVINDEX_INFO& e = listener.entries[i];
        EXPECT_EQ(int(e.nVideoFrameIndex), int(i));
        EXPECT_EQ(int(e.nPlayTime), int(i) * 40);
        SP_INDEX_INFO index{};
        index.nFrameOffset = int64_t(e.nFilePos);
        index.nBodyOffset = int64_t(e.nFilePos + e.nBodyOffset);
        SP_FRAME_INFO frame{};
        frame.nLength = e.frame.nFrameLength;
        ASSERT_EQ(parser.GetFrameDataByIndex(index, frame), 1);
        ASSERT_EQ(frame.nLength, uint32_t(e.frame.nFrameLength));
        EXPECT_EQ(0, std::memcmp(frame.pHeader, bytes.data() + e.nFilePos, frame.nLength));
        EXPECT_EQ(frame.pFrameBody - frame.pHeader, long(e.nBodyOffset));
    }
    SP_INDEX_INFO unknown{};
    unknown.nFrameOffset = 3;
    SP_FRAME_INFO frame{};
    EXPECT_EQ(parser.GetFrameDataByIndex(unknown, frame), 0);
    EXPECT_EQ(parser.Cancel(), 0);
    EXPECT_EQ(parser.GetFrameDataByIndex(unknown, frame), 0);  // no file parser any more
}

// The same two halves 4 GiB apart in a sparse file: the tail is found only
// when the file's size is taken whole.
TEST(FileParserRun, TailOfAFileOver4GiBIsFoundAtItsRealEnd)
{
    talvo::test::ScopedTimeZone utc("UTC");
    const pctest::Bytes bytes = pctest::datedContainer(pctest::oneHourDate);
    if (bytes.empty()) GTEST_SKIP() << "ffmpeg is missing";
    const size_t half = bytes.size() / 2;
    talvo::test::TempDir dir("fparse");
    const std::string path = dir.file("big.dav");
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    constexpr off_t kGap = off_t(1) << 32;
    ASSERT_EQ(::pwrite(fd, bytes.data(), half, 0), ssize_t(half));
    ASSERT_EQ(::pwrite(fd, bytes.data() + half, bytes.size() - half, kGap), ssize_t(bytes.size() - half));
    ::close(fd);

    RunListener listener;
    CFileParser parser(&listener);
    ASSERT_EQ(parser.Parse(path.c_str(), 0), 1);
    ASSERT_TRUE(talvo::test::waitFor([&] { return listener.times() > 0; }));
    parser.Cancel();  // the file parser is stopped among the zeros
    EXPECT_EQ(listener.fileTimes, 1);
    EXPECT_EQ(listener.end - listener.start, 3600u);
}

// Both tries failing still report a span (0 to 0); a cancelled measurement
// reports nothing.
TEST(FileParserRun, FailedMeasurementReportsZeroCancelledReportsNothing)
{
    RunListener listener;
    CFileParser parser(&listener);
    listener.start = listener.end = 7;
    parser.ParseFileTime();  // no path: both tries fail
    EXPECT_EQ(listener.fileTimes, 1);
    EXPECT_EQ(listener.start, 0u);
    EXPECT_EQ(listener.end, 0u);
    parser.Cancel();
    parser.ParseFileTime();
    EXPECT_EQ(listener.fileTimes, 1);
}

// Standard containers made by ffmpeg: every picture ffprobe counts is
// indexed, and the play time of the last one lies within a frame of ffprobe's
// duration. Files without dates are measured relative to their start: FLV
// and AVI, which the stream parser reads, by their frames' rate (250 frames at
// 25 per second: 0 to 10 s).
TEST(FileParserRun, FfmpegContainersMatchFfprobe)
{
    if (!talvo::test::haveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is missing";
    struct Case {
        const char* name;
        bool measured;  // the stream parser reads it, so its span is measured
    };
    const Case cases[] = {{"clip.mp4", false}, {"clip.mkv", false}, {"clip.flv", true}, {"clip.avi", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = talvo::test::mediaFixture(
            std::string("fp_") + c.name, "-f lavfi -i testsrc2=size=160x120:rate=25 -t 10 -c:v libx264 "
                                         "-preset ultrafast -g 50 -bf 0 -pix_fmt yuv420p");
        if (path.empty()) GTEST_SKIP() << "ffmpeg is missing";
        const pctest::Probe p = pctest::probe(path);
        ASSERT_GT(p.frames, 0);
        RunListener listener;
        ASSERT_NO_FATAL_FAILURE(IndexWhole(path, listener));
        int videos = 0, lastPlay = -1;
        for (const __SF_AVINDEX_INFO& e : listener.entries) {
            if (e.frame.nFrameType != SF_FRAME_TYPE_VIDEO) continue;
            EXPECT_EQ(int(e.nVideoFrameIndex), videos);
            ++videos;
            lastPlay = int(e.nPlayTime);
        }
        EXPECT_EQ(videos, p.frames);
        const double frameMs = 1000.0 / p.rate;
        EXPECT_NEAR(lastPlay + frameMs, p.duration * 1000.0, frameMs);
        EXPECT_EQ(listener.fileTimes, 1);
        EXPECT_EQ(listener.start, 0u);
        if (c.measured) {
            EXPECT_EQ(listener.end, 10u) << "250 frames at 25 per second";
        }
    }
}

// AVIs made by ffmpeg, measured by their pictures' rate (they carry no
// dates): 30 per second and 30000/1001 (a minute of 29.97 pictures a second
// measured by the whole rate, 29, came out at 62 s; an hour at 3,720 s).
// Indexed, the last picture lies where ffprobe has it.
TEST(FileParserRun, UndatedFilesAreMeasuredByTheirExactRate)
{
    if (!talvo::test::haveProgram("ffprobe")) GTEST_SKIP() << "ffprobe is missing";
    struct Case {
        const char* name;
        int num, den;  // the pictures' rate
        int frames;
        unsigned seconds;  // the span measured
    };
    const Case cases[] = {
        {"fp_r30_span.avi", 30, 1, 600, 20},
        {"fp_r2997_span.avi", 30000, 1001, 1798, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            talvo::test::mediaFixture(c.name, "-f lavfi -i testsrc2=size=64x48:rate=" + std::to_string(c.num) + "/" +
                                                  std::to_string(c.den) + " -frames:v " + std::to_string(c.frames) +
                                                  " -c:v libx264 -preset ultrafast -g 60 -bf 0 -pix_fmt yuv420p");
        if (path.empty()) GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
        const pctest::Probe p = pctest::probe(path);
        ASSERT_EQ(p.frames, c.frames);
        ASSERT_EQ(unsigned(p.duration + 0.5), c.seconds) << "ffprobe's span";
        RunListener listener;
        ASSERT_NO_FATAL_FAILURE(IndexWhole(path, listener));
        EXPECT_EQ(listener.fileTimes, 1);
        EXPECT_EQ(listener.start, 0u);
        EXPECT_EQ(listener.end, c.seconds);
        int lastPlay = -1;
        for (const __SF_AVINDEX_INFO& e : listener.entries)
            if (e.frame.nFrameType == SF_FRAME_TYPE_VIDEO) lastPlay = int(e.nPlayTime);
        EXPECT_EQ(lastPlay, int(int64_t(c.frames - 1) * 1000 * c.den / c.num)) << "the last picture's play time";
    }
}
