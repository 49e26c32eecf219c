// The ends of the pipeline and what a caller sees: the last frame of a stream
// through SP_FlushBuffer and into an MP4 through the packager, the compact
// file index giving back exactly the records it was given, time codes of raw
// MPEG-4, and a library that writes nothing to its caller's standard output.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "media/streampackage/StreamPackage.h"
#include "media/streamparser/FrameIndex.h"
#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/ParseHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::StreamParser;
using sptest::Bytes;

namespace {

Bytes fixtureBytes(const std::string& path)
{
    const std::string s = talvo::test::readFile(path);
    return Bytes(s.begin(), s.end());
}

const char* const kClip = "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -bf 2 -f h264";

struct FileOut {
    int fd;
    static void write(SGOutputData* out, void* user)
    {
        auto* f = static_cast<FileOut*>(user);
        const off_t at = out->mode == 1 ? ::lseek(f->fd, 0, SEEK_END)
                                        : static_cast<off_t>((static_cast<uint64_t>(out->offset_high) << 32) |
                                                             out->offset);
        ASSERT_EQ(::pwrite(f->fd, out->data, out->length, at), static_cast<ssize_t>(out->length));
    }
};

}  // namespace

// Every picture of a raw stream reaches the MP4 the packager writes: the last
// one through the end of the stream.
TEST(StreamEnd, EveryPictureReachesThePackagedFile)
{
    SetHeaderDiagnostics(false);
    const std::string clip = talvo::test::mediaFixture("se_clip.h264", kClip);
    if (clip.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    }
    const auto source = talvo::test::judgeOutput(
        "ffprobe -v error -count_packets -show_entries stream=nb_read_packets "
        "-of csv=p=0 '" +
            clip + "'",
        {clip});
    const int pictures = std::atoi(source.output.c_str());
    ASSERT_GT(pictures, 10);

    SP_HANDLE h = SP_CreateStreamParser(0);
    const auto got = sptest::parseStream(h, fixtureBytes(clip), sptest::fixed(4096));
    SP_Destroy(h);
    ASSERT_EQ(static_cast<int>(got.size()), pictures);

    talvo::test::TempDir dir;
    const std::string out = dir.file("out.mp4");
    FileOut fo{::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)};
    ASSERT_GE(fo.fd, 0);
    SGCreateParam p{};
    p.size = sizeof(p);
    p.user = &fo;
    p.output = &FileOut::write;
    SG_HANDLE g = SG_CreateHandle(SG_PACKET_MP4, &p);
    ASSERT_NE(g, nullptr);
    ASSERT_EQ(SG_CreateHeader(g), 0);
    for (const auto& f : got) {
        SGFrameInfo in{};
        in.size = sizeof(in);
        in.data = const_cast<uint8_t*>(f.body.data());
        in.length = static_cast<uint32_t>(f.body.size());
        in.frame_type = SG_FRAME_VIDEO;
        in.sub_type = static_cast<uint32_t>(f.info.nSubType);
        in.encode_type = SG_ENC_H264;
        in.width = 320;
        in.height = 240;
        in.frame_rate = 25;
        ASSERT_EQ(SG_InputFrame(g, &in), 0);
    }
    ASSERT_EQ(SG_CreateTailer(g), 0);
    SG_DestroyHandle(g);
    ::close(fo.fd);
    const auto written = talvo::test::runCommand("ffprobe -v error -count_frames -show_entries stream=nb_read_frames "
                                                 "-of csv=p=0 '" + out + "'");
    EXPECT_EQ(std::atoi(written.output.c_str()), pictures);
}

// Raw H.264 and H.265 streams as everyday encoders write them (B-frames or
// none, delimiters, several slices a picture), parsed in blocks of every
// size: each picture ffprobe counts is handed out, the last one by the end
// of the stream (it waits for the start of a next one until then), and
// sliced pictures come whole.
TEST(StreamEnd, RawStreamsHandOutTheirLastPicture)
{
    SetHeaderDiagnostics(false);
    struct Row {
        const char* name;
        const char* args;
    };
    const std::string source = "-f lavfi -i testsrc2=size=320x240:rate=30 -frames:v 45 -pix_fmt yuv420p ";
    const Row rows[] = {
        {"se_raw_b.h264", "-c:v libx264 -preset veryfast -bf 2 -f h264"},
        {"se_raw_nob.h264", "-c:v libx264 -preset veryfast -bf 0 -f h264"},
        {"se_raw_aud.h264", "-c:v libx264 -preset veryfast -x264-params aud=1:slices=4 -f h264"},
        {"se_raw_b.hevc", "-c:v libx265 -x265-params bframes=4:frame-threads=1:pools=1:log-level=none -f hevc"},
        {"se_raw_aud.hevc",
         "-c:v libx265 -x265-params aud=1:slices=3:bframes=0:frame-threads=1:pools=1:log-level=none -f hevc"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string clip = talvo::test::mediaFixture(row.name, source + row.args);
        if (clip.empty()) {
            GTEST_SKIP() << "ffmpeg with libx264 and libx265 is needed to make the clip";
        }
        const auto probed = talvo::test::judgeOutput(
            "ffprobe -v error -count_packets -show_entries stream=nb_read_packets -of csv=p=0 '" + clip + "'", {clip});
        const int pictures = std::atoi(probed.output.c_str());
        ASSERT_EQ(pictures, 45);
        const Bytes bytes = fixtureBytes(clip);
        for (const size_t block : {size_t(1) << 40, size_t(4096), size_t(777)}) {
            SCOPED_TRACE(block);
            SP_HANDLE h = SP_CreateStreamParser(0);
            const std::vector<sptest::Got> before = sptest::parseAll(h, bytes, sptest::fixed(block));
            EXPECT_EQ(int(before.size()), pictures - 1) << "before the end";
            const std::vector<sptest::Got> all = sptest::parseStream(h, Bytes(), sptest::whole());
            SP_Destroy(h);
            ASSERT_EQ(int(before.size() + all.size()), pictures) << "with the end";
            size_t total = 0;
            for (const sptest::Got& g : before) total += g.body.size();
            for (const sptest::Got& g : all) total += g.body.size();
            EXPECT_EQ(total, bytes.size()) << "every byte in a picture";
        }
    }
}

// A stream cut inside a frame: the frames before it come, the cut one does not.
TEST(StreamEnd, FlushKeepsTheFramesBeforeACut)
{
    SetHeaderDiagnostics(false);
    const std::string clip = talvo::test::mediaFixture("se_clip.ts", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 "
                                                                      "-pix_fmt yuv420p -c:v libx264 -f mpegts");
    if (clip.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    }
    Bytes ts = fixtureBytes(clip);
    ts.resize(ts.size() - 100);  // the last packet loses its end
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_TS, 0);
    std::vector<int> results;
    const auto got = sptest::parseStream(h, ts, sptest::whole(), &results);
    EXPECT_EQ(results.back(), 0);
    EXPECT_GE(got.size(), 24u);
    // After the end the handle starts afresh.
    EXPECT_EQ(SP_FlushBuffer(h), SP_OK);
    SP_Destroy(h);
    EXPECT_EQ(SP_FlushBuffer(h), SP_ERR_HANDLE);
}

// Key pictures of a raw MPEG-4 stream carry their group's time code as the
// stream's own time in milliseconds (no date to count from).
TEST(StreamEnd, Mpeg4TimeCodeIsTheStreamsOwnTime)
{
    SetHeaderDiagnostics(false);
    const std::string clip =
        talvo::test::mediaFixture("se_clip.m4v", "-f lavfi -i testsrc=size=320x240:rate=25 -t 3 -c:v mpeg4 -g 25 -f m4v");
    if (clip.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    }
    SP_HANDLE h = SP_CreateStreamParser(0);
    const auto got = sptest::parseStream(h, fixtureBytes(clip), sptest::whole());
    SP_Destroy(h);
    ASSERT_EQ(got.size(), 75u);
    for (size_t i = 0; i < got.size(); i += 25) {
        EXPECT_EQ(got[i].info.nSubType, 0) << i;
        EXPECT_EQ(got[i].info.nTimeStamp, static_cast<int>(i / 25) * 1000) << i;
    }
}

// Parsing a damaged H.264 stream prints the header parser's diagnostics to
// standard output, with the texts as they are (no line end after "Parse sps
// fail"); opening a file writes only its name, without a line end.
TEST(StreamEnd, HeaderDiagnosticsGoToStandardOutput)
{
    SetHeaderDiagnostics(true);
    Bytes broken = {0, 0, 0, 1, 0x67, 0xFF, 0xFF, 0, 0, 0, 1, 0x68, 0xFF, 0, 0, 0, 1, 0x65, 0x88, 0xFF, 0xFF};
    broken.resize(4096, 0x5A);
    const std::string out = talvo::test::captureStdout([&] {
        SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_PS, 0);
        SP_ParseData(h, broken.data(), static_cast<int>(broken.size()));
        SP_Destroy(h);
        for (int k = 0; k < 3; ++k) {
            SP_HANDLE r = SP_CreateStreamParser(0);
            Bytes raw = broken;
            raw.insert(raw.end(), broken.begin(), broken.end());
            SP_ParseData(r, raw.data(), static_cast<int>(raw.size()));
            SP_FlushBuffer(r);
            SP_Destroy(r);
        }
        SP_HANDLE f = SP_CreateFileParser("/nonexistent/file.mp4", nullptr, nullptr);
        EXPECT_EQ(f, nullptr);
    });
    SetHeaderDiagnostics(false);
    const std::string open = "createFileManipObj FileName = /nonexistent/file.mp4";
    const std::string sps = "Invalid sps id: 0\nParse sps fail";
    ASSERT_GT(out.size(), open.size());
    EXPECT_EQ(out.substr(out.size() - open.size()), open);
    const std::string diagnostics = out.substr(0, out.size() - open.size());
    ASSERT_FALSE(diagnostics.empty());
    for (size_t at = 0; at < diagnostics.size(); at += sps.size()) {
        EXPECT_EQ(diagnostics.substr(at, sps.size()), sps) << diagnostics;
    }
    // Switched off, the header parsers print nothing.
    const std::string quiet = talvo::test::captureStdout([&] {
        SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_PS, 0);
        SP_ParseData(h, broken.data(), static_cast<int>(broken.size()));
        SP_Destroy(h);
    });
    EXPECT_EQ(quiet, "");
}

// The compact index gives back every record as it was given, frames in or
// out of file order, of one offset (the first kept), and with fields that
// do not fit an entry.
TEST(FrameIndex, RecordsComeBackExactly)
{
    CFrameIndex index;
    std::mt19937 rng(7);
    std::vector<std::pair<SP_INDEX_INFO, SP_FRAME_INFO>> given;
    long long offset = 1000;
    for (int i = 0; i < 20000; ++i) {
        SP_FRAME_INFO f;
        std::memset(&f, 0, sizeof(f));
        f.nType = i % 3 == 0 ? SP_FRAME_TYPE_AUDIO : SP_FRAME_TYPE_VIDEO;
        f.nSubType = i % 25 == 0 ? 0 : 1 + static_cast<int>(rng() % 2);
        f.nEncodeType = f.nType == SP_FRAME_TYPE_VIDEO ? SP_ENCODE_VIDEO_H264 : SP_ENCODE_AUDIO_AAC;
        f.nWidth = i < 10000 ? 1920 : 1280;  // a change of size halfway
        f.nHeight = 1080;
        f.nYear = 2024;
        f.nMonth = 5;
        f.nDay = 1 + i / 5000;
        f.nHour = (i / 100) % 24;
        f.nMinute = i % 60;
        f.nSecond = (i * 7) % 60;
        f.nMilliSecond = (i * 40) % 1000;
        f.nTimeStamp = i * 40;
        f.nFrameSeq = i + 1;
        f.nLength = 100 + rng() % 50000;
        f.nFrameBodyLength = f.nLength - 40;
        if (i % 997 == 0) {
            f.nMilliSecond = 5000;  // a field an entry cannot hold
        }
        SP_INDEX_INFO x;
        std::memset(&x, 0, sizeof(x));
        // Mostly in file order; now and then a frame from far off.
        x.nFrameOffset = i % 500 == 499 ? 1000000000LL + i : offset;
        x.nBodyOffset = x.nFrameOffset + 32;
        offset += f.nLength;
        index.Add(x, f);
        given.emplace_back(x, f);
    }
    // A second frame at an offset already taken.
    SP_FRAME_INFO again = given[10].second;
    again.nFrameSeq = 999999;
    index.Add(given[10].first, again);

    EXPECT_EQ(index.Count(), given.size() + 1);
    for (const auto& [x, f] : given) {
        SP_FRAME_INFO back;
        ASSERT_TRUE(index.Find(x.nFrameOffset, back)) << x.nFrameOffset;
        EXPECT_EQ(std::memcmp(&back, &f, sizeof(f)), 0) << f.nFrameSeq;
    }
    SP_FRAME_INFO back;
    EXPECT_FALSE(index.Find(3, back));
    // Tens of bytes per frame.
    EXPECT_LE(index.MemoryBytes() / index.Count(), 64u);
}
