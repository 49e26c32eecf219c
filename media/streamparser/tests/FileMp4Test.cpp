#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "media/streamparser/FileAccess.h"
#include "media/streamparser/Mp4File.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/CaseName.h"
#include "media/streamparser/tests/FileTestHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace filetest;
using Talvo::StreamParser::CFileFactory;
using Talvo::StreamParser::CMP4File;
using Talvo::StreamParser::CSPSmartPtr;
using Talvo::StreamParser::IFileManipulate;
using Talvo::StreamParser::IIndexCallBack;
using Talvo::StreamParser::SP_OPEN_READ;

namespace {

const std::string kLavfi =
    "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 3 ";

struct Mp4Case {
    const char* name;
    const char* args;
    int encode;     // expected nEncodeType of video
    const char* es;  // ffprobe raw format of the video output, "" when not checked
    int audio;      // expected audio nEncodeType
};

void PrintTo(const Mp4Case& c, std::ostream* os)
{
    *os << c.name;
}

const Mp4Case kCases[] = {
    {"fc_h264_aac.mp4", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -b:a 64k -f mp4", 2, "h264", 26},
    {"fc_h264_faststart.mp4",
     "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 64k -movflags +faststart -f mp4", 2, "h264", 26},
    {"fc_h265_aac.mp4",
     "-c:v libx265 -x265-params log-level=error -g 25 -bf 0 -tag:v hvc1 -pix_fmt yuv420p -c:a aac -f mp4", 12,
     "hevc", 26},
    {"fc_mpeg4_aac.mp4", "-c:v mpeg4 -g 25 -bf 0 -c:a aac -f mp4", 1, "m4v", 26},
    {"fc_h264_alaw.mov", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f mov", 2, "h264", 14},
};

class Mp4Files : public ::testing::TestWithParam<Mp4Case> {};

}  // namespace

TEST_P(Mp4Files, IndexMatchesFfprobeAndFramesDecode)
{
    const Mp4Case& c = GetParam();
    const std::string path = talvo::test::mediaFixture(c.name, kLavfi + c.args);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << c.name;
    }
    auto packets = probePackets(path);
    ASSERT_FALSE(packets.empty());
    std::stable_sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.pos < b.pos; });

    Indexer ix;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Indexer::callback, &ix);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(ix.wait());
    EXPECT_EQ(ix.progress.back(), 100);
    ASSERT_EQ(ix.entries.size(), packets.size());

    talvo::test::TempDir dir;
    Bytes video, audio;
    size_t videoCount = 0;
    long long firstVideoTime = -1;
    double firstVideoPts = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const Entry& e = ix.entries[i];
        const Packet& p = packets[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.index.nFrameOffset, p.pos);
        EXPECT_EQ(e.frame.nType, p.type == "video" ? 1 : 2);
        EXPECT_EQ(e.frame.nStreamType, SP_STREAM_MP4);
        const Bytes back = readBack(h, e);
        EXPECT_EQ(back, e.whole);  // a request gives what indexing gave
        if (p.type == "video") {
            EXPECT_EQ(e.frame.nEncodeType, c.encode);
            // Key pictures 0; the others P (1) or B (2) by their slices.
            EXPECT_EQ(e.frame.nSubType == 0, p.key);
            EXPECT_TRUE(e.frame.nSubType >= 0 && e.frame.nSubType <= 2) << e.frame.nSubType;
            EXPECT_EQ(e.frame.nWidth, 320);
            EXPECT_EQ(e.frame.nHeight, 240);
            EXPECT_EQ(e.frame.nFrameRate, 25);
            if (p.key) {
                EXPECT_GT(static_cast<long long>(e.frame.nLength), p.size);
            } else {
                EXPECT_EQ(static_cast<long long>(e.frame.nLength), p.size);
            }
            if (c.encode != 1) {
                EXPECT_TRUE(startsWith(back, {0, 0, 0, 1}));
            }
            if (firstVideoTime < 0) {
                firstVideoTime = e.frame.nTimeStamp;
                firstVideoPts = p.pts;
            }
            EXPECT_NEAR(e.frame.nTimeStamp - firstVideoTime, (p.pts - firstVideoPts) * 1000.0, 1.0);
            video.insert(video.end(), back.begin(), back.end());
            ++videoCount;
        } else {
            EXPECT_EQ(e.frame.nEncodeType, c.audio);
            if (c.audio == 26) {
                ASSERT_EQ(static_cast<long long>(e.frame.nLength), p.size + 7);
                ASSERT_TRUE(startsWith(back, {0xFF, 0xF1}));
                const unsigned frameLength = ((back[3] & 3u) << 11) | (back[4] << 3) | (back[5] >> 5);
                EXPECT_EQ(frameLength, e.frame.nLength);
                EXPECT_EQ(e.frame.nSamplesPerSec, 44100);
            } else {
                EXPECT_EQ(static_cast<long long>(e.frame.nLength), p.size);
                EXPECT_EQ(e.frame.nSamplesPerSec, 44100);
            }
            EXPECT_EQ(e.frame.nChannels, 1);
            audio.insert(audio.end(), back.begin(), back.end());
        }
    }
    EXPECT_EQ(SP_Destroy(h), 0);

    // The frames as handed out form a stream a decoder takes whole.
    if (*c.es != '\0') {
        const std::string es = dir.file("video.es");
        ASSERT_TRUE(talvo::test::writeFile(es, std::string(video.begin(), video.end())));
        EXPECT_EQ(countDecodedFrames(es, c.es), static_cast<long long>(videoCount));
    }
    if (c.audio == 26) {
        const std::string aac = dir.file("audio.aac");
        ASSERT_TRUE(talvo::test::writeFile(aac, std::string(audio.begin(), audio.end())));
        EXPECT_EQ(countDecodedFrames(aac, "aac"), static_cast<long long>(ix.entries.size() - videoCount));
    }
}

INSTANTIATE_TEST_SUITE_P(Containers, Mp4Files, ::testing::ValuesIn(kCases), sptest::CaseName());

namespace {

struct CountingCallback : IIndexCallBack {
    std::vector<SP_FRAME_INFO> frames;
    std::vector<SP_INDEX_INFO> index;
    int answer = 0;
    int OnIndex(SP_INDEX_INFO* i, SP_FRAME_INFO* f) override
    {
        frames.push_back(*f);
        index.push_back(*i);
        return answer;
    }
};

}  // namespace

TEST(Mp4File, NegativeCallbackStopsReadingBytes)
{
    const std::string path = talvo::test::mediaFixture(kCases[0].name, kLavfi + kCases[0].args);
    if (path.empty()) {
        GTEST_SKIP();
    }
    auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
    CMP4File reader;
    CountingCallback cb;
    cb.answer = -1;
    ASSERT_EQ(reader.ParseFile(file, &cb), 0);
    ASSERT_GT(cb.frames.size(), 2u);
    EXPECT_NE(cb.frames[0].pHeader, nullptr);
    for (size_t i = 1; i < cb.frames.size(); ++i) {
        EXPECT_EQ(cb.frames[i].pHeader, nullptr);
        // Lengths still include the header a request would put in front.
        SP_FRAME_INFO f = cb.frames[i];
        ASSERT_EQ(reader.GetFrameByIndex(&cb.index[i], &f), 0);
        EXPECT_EQ(f.nLength, cb.frames[i].nLength) << i;
    }
    int percent = 0;
    EXPECT_EQ(reader.GetProcess(&percent), 0);
    EXPECT_EQ(percent, 100);
    SP_INDEX_INFO unknown{};
    unknown.nFrameOffset = 3;
    SP_FRAME_INFO f{};
    EXPECT_EQ(reader.GetFrameByIndex(&unknown, &f), SP_ERR_ARGUMENT);
}

TEST(Mp4File, CutAndDamagedFilesGiveErrorsNotCrashes)
{
    const std::string path = talvo::test::mediaFixture(kCases[1].name, kLavfi + kCases[1].args);
    if (path.empty()) {
        GTEST_SKIP();
    }
    const std::string whole = talvo::test::readFile(path);
    talvo::test::TempDir dir;

    // moov in front, media cut: only the samples inside the file come.
    const std::string cut = dir.file("cut.mp4");
    ASSERT_TRUE(talvo::test::writeFile(cut, whole.substr(0, whole.size() * 6 / 10)));
    {
        auto file = CFileFactory::createFileManipObj(cut.c_str(), SP_OPEN_READ);
        CMP4File reader;
        CountingCallback cb;
        // The samples past the end are left out, and the file said to be cut.
        EXPECT_EQ(reader.ParseFile(file, &cb), SP_ERR_TRUNCATED);
        EXPECT_GT(cb.frames.size(), 0u);
        for (size_t i = 0; i < cb.index.size(); ++i) {
            EXPECT_LE(cb.index[i].nFrameOffset + 1, static_cast<long long>(whole.size() * 6 / 10));
        }
    }
    // No moov at all.
    const std::string nomoov = dir.file("nomoov.mp4");
    ASSERT_TRUE(talvo::test::writeFile(nomoov, whole.substr(0, 200)));
    {
        auto file = CFileFactory::createFileManipObj(nomoov.c_str(), SP_OPEN_READ);
        CMP4File reader;
        CountingCallback cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), 9);
        EXPECT_TRUE(cb.frames.empty());
    }
    // Damaged box tables: counts and sizes that lie. Every result is fine as
    // long as nothing is read outside its buffer (the sanitizers watch).
    const size_t moov = whole.find("moov");
    ASSERT_NE(moov, std::string::npos);
    std::mt19937 rng(1234);
    const std::string damaged = dir.file("damaged.mp4");
    const size_t moovEnd = std::min(whole.size(), moov + 4000);
    for (int round = 0; round < 60; ++round) {
        std::string bytes = whole.substr(0, moovEnd + 20000);
        for (int k = 0; k < 8; ++k) {
            const size_t at = moov + 4 + rng() % (moovEnd - moov - 4);
            bytes[at] = static_cast<char>(rng() % 4 == 0 ? 0xFF : rng());
        }
        ASSERT_TRUE(talvo::test::writeFile(damaged, bytes));
        auto file = CFileFactory::createFileManipObj(damaged.c_str(), SP_OPEN_READ);
        CMP4File reader;
        CountingCallback cb;
        const int r = reader.ParseFile(file, &cb);
        EXPECT_TRUE(r == 0 || r == 9 || r == 13 || r == SP_ERR_TRUNCATED) << r;
        for (size_t i = 0; i < cb.frames.size() && i < 20; ++i) {
            SP_FRAME_INFO f = cb.frames[i];
            reader.GetFrameByIndex(&cb.index[i], &f);
        }
    }
}
