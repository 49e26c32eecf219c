#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "media/streamparser/AviFile.h"
#include "media/streamparser/FileAccess.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/CaseName.h"
#include "media/streamparser/tests/FileTestHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace filetest;
using namespace Talvo::StreamParser;

namespace {

const std::string kLavfi =
    "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=8000 -t 3 ";

struct AviCase {
    const char* name;
    const char* args;
    bool dropIndex;  // clear the has-index flag: the movi list is walked
    int encode;
    const char* es;
    int audio;
};

void PrintTo(const AviCase& c, std::ostream* os)
{
    *os << c.name;
}

const AviCase kCases[] = {
    {"fc_h264_alaw.avi", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f avi", false, 2, "h264", 14},
    {"fc_h264_alaw.avi", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f avi", true, 2, "h264", 14},
    {"fc_mpeg4_pcm.avi", "-c:v mpeg4 -g 25 -bf 0 -c:a pcm_s16le -f avi", false, 1, "m4v", 16},
    {"fc_mpeg4_pcm.avi", "-c:v mpeg4 -g 25 -bf 0 -c:a pcm_s16le -f avi", true, 1, "m4v", 16},
    {"fc_h264_mulaw.avi", "-c:v libx264 -g 10 -bf 0 -pix_fmt yuv420p -c:a pcm_mulaw -f avi", false, 2, "h264", SP_ENCODE_AUDIO_G711U},
};

class AviFiles : public ::testing::TestWithParam<AviCase> {};

}  // namespace

TEST_P(AviFiles, IndexMatchesFfprobeAndFramesDecode)
{
    const AviCase& c = GetParam();
    std::string path = talvo::test::mediaFixture(c.name, kLavfi + c.args);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << c.name;
    }
    auto packets = probePackets(path);
    ASSERT_FALSE(packets.empty());
    std::stable_sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.pos < b.pos; });
    talvo::test::TempDir dir;
    if (c.dropIndex) {
        std::string bytes = talvo::test::readFile(path);
        const size_t avih = bytes.find("avih");
        ASSERT_NE(avih, std::string::npos);
        bytes[avih + 8 + 12] = static_cast<char>(bytes[avih + 8 + 12] & ~0x10);
        path = dir.file("noindex.avi");
        ASSERT_TRUE(talvo::test::writeFile(path, bytes));
    }

    Indexer ix;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Indexer::callback, &ix);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(ix.wait());
    EXPECT_EQ(ix.progress.back(), 100);
    ASSERT_EQ(ix.entries.size(), packets.size());
    Bytes video, audio;
    size_t videoCount = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        const Entry& e = ix.entries[i];
        const Packet& p = packets[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(e.index.nBodyOffset, p.pos);
        EXPECT_EQ(e.index.nFrameOffset, p.pos - 8);
        EXPECT_EQ(static_cast<long long>(e.frame.nFrameBodyLength), p.size);
        EXPECT_EQ(static_cast<long long>(e.frame.nLength), p.size + 8);
        EXPECT_EQ(e.frame.nStreamType, SP_STREAM_AVI);
        SP_FRAME_INFO got;
        const Bytes back = readBack(h, e, &got);
        EXPECT_EQ(back, e.whole);
        ASSERT_EQ(back.size(), static_cast<size_t>(p.size) + 8);
        if (p.type == "video") {
            EXPECT_EQ(e.frame.nType, 1);
            EXPECT_EQ(e.frame.nEncodeType, c.encode);
            // Key pictures 0; the others P (1) or B (2) by their slices.
            EXPECT_EQ(e.frame.nSubType == 0, p.key);
            EXPECT_TRUE(e.frame.nSubType >= 0 && e.frame.nSubType <= 2) << e.frame.nSubType;
            EXPECT_EQ(e.frame.nWidth, 320);
            EXPECT_EQ(e.frame.nFrameRate, 25);
            EXPECT_EQ(e.frame.nTimeStamp, static_cast<int>(videoCount * 40));
            video.insert(video.end(), back.begin() + 8, back.end());
            ++videoCount;
        } else {
            EXPECT_EQ(e.frame.nType, 2);
            EXPECT_EQ(e.frame.nEncodeType, c.audio);
            EXPECT_EQ(e.frame.nSamplesPerSec, 8000);
            EXPECT_EQ(e.frame.nChannels, 1);
            audio.insert(audio.end(), back.begin() + 8, back.end());
        }
    }
    EXPECT_EQ(SP_Destroy(h), 0);
    const std::string es = dir.file("video.es");
    ASSERT_TRUE(talvo::test::writeFile(es, std::string(video.begin(), video.end())));
    EXPECT_EQ(countDecodedFrames(es, c.es), static_cast<long long>(videoCount));
}

INSTANTIATE_TEST_SUITE_P(Containers, AviFiles, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AviCase>& info) {
                             return sptest::CaseName()(info) + (info.param.dropIndex ? "_movi" : "_idx1");
                         });

namespace {

struct Count : IIndexCallBack {
    std::vector<SP_INDEX_INFO> index;
    int OnIndex(SP_INDEX_INFO* i, SP_FRAME_INFO*) override
    {
        index.push_back(*i);
        return 0;
    }
};

}  // namespace

TEST(AviFile, HandlerCodes)
{
    auto video = [](const char* handler) {
        AVI_STREAM_INFO s;
        std::memcpy(&s.handler, handler, 4);
        return GetAviVideoEncodeType(s);
    };
    EXPECT_EQ(video("N264"), 1);
    EXPECT_EQ(video("FMP4"), 1);
    EXPECT_EQ(video("x264"), 2);
    EXPECT_EQ(video("MJPG"), 3);
    EXPECT_EQ(video("abcd"), 0);
    AVI_STREAM_INFO a;
    a.handler = 6;
    EXPECT_EQ(GetAviAudioEncodeType(a), 14);
    std::memcpy(&a.handler, "G711", 4);
    EXPECT_EQ(GetAviAudioEncodeType(a), 14);
    a.handler = 0;
    a.formatTag = 0x55;
    EXPECT_EQ(GetAviAudioEncodeType(a), 33);
}

TEST(AviFile, CutAndDamagedFiles)
{
    const std::string path = talvo::test::mediaFixture(kCases[0].name, kLavfi + kCases[0].args);
    if (path.empty()) {
        GTEST_SKIP();
    }
    const std::string whole = talvo::test::readFile(path);
    talvo::test::TempDir dir;
    // idx1 entries whose sizes or offsets run past the file: those chunks
    // are left out, the rest indexed.
    {
        std::string bytes = whole;
        const size_t idx1 = bytes.rfind("idx1");
        ASSERT_NE(idx1, std::string::npos);
        for (size_t e = idx1 + 8; e + 16 <= bytes.size(); e += 16 * 7) {
            bytes[e + 12 + 3] = '\x7F';  // size about 2 GiB
        }
        const std::string bad = dir.file("badidx.avi");
        ASSERT_TRUE(talvo::test::writeFile(bad, bytes));
        auto file = CFileFactory::createFileManipObj(bad.c_str(), SP_OPEN_READ);
        CAviFile reader;
        Count cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), 0);
        EXPECT_GT(cb.index.size(), 0u);
        for (const auto& i : cb.index) {
            EXPECT_LT(i.nFrameOffset, static_cast<long long>(bytes.size()));
        }
    }
    // Not an AVI file at all.
    {
        const std::string junk = dir.file("junk.avi");
        ASSERT_TRUE(talvo::test::writeFile(junk, "RIFF\x04\x00\x00\x00WAVE"));
        auto file = CFileFactory::createFileManipObj(junk.c_str(), SP_OPEN_READ);
        CAviFile reader;
        Count cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), -1);
    }
    // Random damage to headers and index: no read outside a buffer.
    std::mt19937 rng(5);
    const std::string damaged = dir.file("damaged.avi");
    const size_t idx1 = whole.rfind("idx1");
    for (int round = 0; round < 40; ++round) {
        std::string bytes = whole;
        for (int k = 0; k < 6; ++k) {
            bytes[rng() % 9000] = static_cast<char>(rng());
            bytes[idx1 + rng() % (bytes.size() - idx1)] = static_cast<char>(rng());
        }
        ASSERT_TRUE(talvo::test::writeFile(damaged, bytes));
        auto file = CFileFactory::createFileManipObj(damaged.c_str(), SP_OPEN_READ);
        CAviFile reader;
        Count cb;
        reader.ParseFile(file, &cb);
        for (size_t i = 0; i < cb.index.size() && i < 10; ++i) {
            SP_FRAME_INFO f{};
            EXPECT_EQ(reader.GetFrameByIndex(&cb.index[i], &f), 0);
        }
    }
}
