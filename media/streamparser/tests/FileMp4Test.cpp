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

// The fixtures of the tests below (also rows of the container runner).
const char* const kH264AacName = "fc_h264_aac.mp4";
const char* const kH264AacArgs = "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a aac -b:a 64k -f mp4";
const char* const kFaststartName = "fc_h264_faststart.mp4";
const char* const kFaststartArgs =
    "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 64k -movflags +faststart -f mp4";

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

// The frames indexing of the file at path reported.
CountingCallback indexed(const std::string& path)
{
    auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
    CMP4File reader;
    CountingCallback cb;
    EXPECT_EQ(reader.ParseFile(file, &cb), 0) << path;
    return cb;
}

}  // namespace

TEST(Mp4File, NegativeCallbackStopsReadingBytes)
{
    const std::string path = talvo::test::mediaFixture(kH264AacName, kLavfi + kH264AacArgs);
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
    const std::string path = talvo::test::mediaFixture(kFaststartName, kLavfi + kFaststartArgs);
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
        // The samples past the end are left out; the result stays 0.
        EXPECT_EQ(reader.ParseFile(file, &cb), 0);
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
        EXPECT_TRUE(r == 0 || r == 9 || r == 13) << r;
        for (size_t i = 0; i < cb.frames.size() && i < 20; ++i) {
            SP_FRAME_INFO f = cb.frames[i];
            reader.GetFrameByIndex(&cb.index[i], &f);
        }
    }
}

// A video track without a sync-sample box (every picture intra) has only key
// frames; read as having none, no picture was one a decoder could start at.
TEST(Mp4File, TrackWithoutSyncSamplesHasOnlyKeyFrames)
{
    const std::string path = talvo::test::mediaFixture(
        "fc_h264_intra.mp4", "-f lavfi -i testsrc=size=160x120:rate=25 -t 1 -c:v libx264 -g 1 -pix_fmt yuv420p -f mp4");
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    }
    const std::string bytes = talvo::test::readFile(path);
    ASSERT_EQ(bytes.find("stss"), std::string::npos) << "the muxer wrote a sync-sample box";
    auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
    CMP4File reader;
    CountingCallback cb;
    ASSERT_EQ(reader.ParseFile(file, &cb), 0);
    ASSERT_EQ(cb.frames.size(), 25u);
    for (const SP_FRAME_INFO& f : cb.frames) {
        EXPECT_EQ(f.nSubType, 0) << f.nFrameSeq;
    }
}

// The parameter sets put in front of a key picture follow its first unit's
// header byte: none before 0x67, the sequence set before 0x68, both before
// any other byte (a parameter set of another reference value included).
TEST(Mp4File, KeyPictureHeaderFollowsTheFirstUnitByte)
{
    const std::string path = talvo::test::mediaFixture(kH264AacName, kLavfi + kH264AacArgs);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    }
    const std::string original = talvo::test::readFile(path);
    int64_t keyOffset = -1;
    const CountingCallback first = indexed(path);
    for (size_t i = 0; i < first.frames.size() && keyOffset < 0; ++i)
        if (first.frames[i].nType == 1 && first.frames[i].nSubType == 0) keyOffset = first.index[i].nFrameOffset;
    ASSERT_GE(keyOffset, 0);
    ASSERT_LT(static_cast<size_t>(keyOffset) + 4, original.size());
    talvo::test::TempDir dir("mp4first");
    const auto lengthFor = [&](unsigned char first) -> int {
        std::string bytes = original;
        bytes[static_cast<size_t>(keyOffset) + 4] = static_cast<char>(first);
        const std::string patched = dir.file("first.mp4");
        EXPECT_TRUE(talvo::test::writeFile(patched, bytes));
        const CountingCallback cb = indexed(patched);
        for (size_t i = 0; i < cb.frames.size(); ++i)
            if (cb.index[i].nFrameOffset == keyOffset) return cb.frames[i].nLength;
        return -1;
    };
    const int none = lengthFor(0x67);
    const int sps = lengthFor(0x68);
    const int both = lengthFor(0x06);
    EXPECT_GT(sps, none);
    EXPECT_GT(both, sps);
    EXPECT_EQ(lengthFor(0x27), both) << "a sequence set of reference value 1";
    EXPECT_EQ(lengthFor(0x28), both) << "a picture set of reference value 1";
}

// An AAC track of 96 kHz: the sample entry cannot hold the rate (it says 0);
// the decoder configuration's rate is reported.
TEST(Mp4File, AacRateAboveTheSampleEntryRangeComesFromItsConfiguration)
{
    const std::string path = talvo::test::mediaFixture(
        "fc_aac_96k.mp4", "-f lavfi -i sine=frequency=440:sample_rate=96000 -t 1 -c:a aac -b:a 64k -f mp4");
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make the clip";
    }
    const CountingCallback cb = indexed(path);
    ASSERT_FALSE(cb.frames.empty());
    for (const SP_FRAME_INFO& f : cb.frames) {
        ASSERT_EQ(f.nType, 2);
        EXPECT_EQ(f.nSamplesPerSec, 96000) << f.nFrameSeq;
        EXPECT_EQ(f.nChannels, 1) << f.nFrameSeq;
    }
}
