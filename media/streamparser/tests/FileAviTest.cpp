#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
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

}  // namespace


namespace {

struct Count : IIndexCallBack {
    std::vector<SP_INDEX_INFO> index;
    int OnIndex(SP_INDEX_INFO* i, SP_FRAME_INFO*) override
    {
        index.push_back(*i);
        return 0;
    }
};

// Writes the bytes to a file of the directory and indexes it.
int indexAviBytes(talvo::test::TempDir& dir, const char* name, const std::string& bytes, CAviFile& reader, Count& cb)
{
    const std::string path = dir.file(name);
    if (!talvo::test::writeFile(path, bytes)) return -100;
    auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
    return reader.ParseFile(file, &cb);
}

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
    // Only the codes listed, as they are written.
    EXPECT_EQ(video("fmp4"), 0);
    EXPECT_EQ(video("XVID"), 0);
    EXPECT_EQ(video("H265"), 0);
    // The sample entry's name a stream copy from MP4 keeps (the copied
    // files of the seek recipes play through it).
    EXPECT_EQ(video("avc1"), 2);
    AVI_STREAM_INFO a;
    a.handler = 6;
    EXPECT_EQ(GetAviAudioEncodeType(a), 14);
    std::memcpy(&a.handler, "G711", 4);
    EXPECT_EQ(GetAviAudioEncodeType(a), 14);
    a.handler = 0;
    a.formatTag = 0x55;
    EXPECT_EQ(GetAviAudioEncodeType(a), 33);
    // MPEG audio layer 2 under the handler most writers leave at 1; an
    // unknown format under that handler is not PCM.
    a.handler = 1;
    a.formatTag = 0x50;
    EXPECT_EQ(GetAviAudioEncodeType(a), 31);
    a.formatTag = 0x161;
    EXPECT_EQ(GetAviAudioEncodeType(a), 0);
    a.formatTag = 0;
    EXPECT_EQ(GetAviAudioEncodeType(a), 16);
}

TEST(AviFile, CutAndDamagedFiles)
{
    const std::string path = talvo::test::mediaFixture("fc_h264_alaw.avi", kLavfi + "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f avi");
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
        CAviFile reader;
        Count cb;
        EXPECT_EQ(indexAviBytes(dir, "badidx.avi", bytes, reader, cb), 0);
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

namespace {

// A picture's rate: the whole frames per second and the fraction beside it.
struct PictureRate {
    int whole;
    int num;
    int den;
    bool operator==(const PictureRate&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PictureRate& r)
{
    return out << r.whole << " (" << r.num << "/" << r.den << ")";
}

PictureRate RateOf(const SP_FRAME_INFO& f)
{
    return {f.nFrameRate, f.nRateNumerator, f.nRateDenominator};
}

struct Rates : IIndexCallBack {
    std::vector<PictureRate> video;  // each picture's rate
    int OnIndex(SP_INDEX_INFO*, SP_FRAME_INFO* f) override
    {
        if (f->nType == SP_FRAME_TYPE_VIDEO) {
            video.push_back(RateOf(*f));
        }
        return 0;
    }
};

}  // namespace

// An MP4 at 30 (or 29.97) per second stream-copied into AVI: a time base of
// 1/60 (1001/60000) with an empty chunk after every picture. The pictures
// come at ffprobe's rate of them (at the chunks' 60 they were played at
// twice their pace); an AVI without empty chunks keeps its stream's rate. A
// rate that is not whole goes with its fraction beside the whole frames (by
// those alone, 29.97 pictures a second played at 29).
TEST(AviFile, PicturesBetweenEmptyChunksTakeTheirOwnRate)
{
    const std::string args = "-frames:v 60 -c:v libx264 -preset veryfast -bf 2 -g 30 -pix_fmt yuv420p";
    const std::string source =
        talvo::test::mediaFixture("fa_copy_src.mp4", "-f lavfi -i testsrc2=size=160x120:rate=30 " + args);
    const std::string source2997 =
        talvo::test::mediaFixture("fa_copy2997_src.mp4", "-f lavfi -i testsrc2=size=160x120:rate=30000/1001 " + args);
    if (source.empty() || source2997.empty()) {
        GTEST_SKIP() << "ffmpeg with libx264 is needed to make the clip";
    }
    struct Case {
        const char* name;
        std::string args;
        const char* probed;  // ffprobe's rate of the pictures
        PictureRate rate;
    };
    const std::string copy = "-map 0:v -c copy -bsf:v h264_mp4toannexb";
    const Case cases[] = {
        {"fa_copy.avi", "-i '" + source + "' " + copy, "30/1", {30, 0, 0}},
        {"fa_coded.avi", "-f lavfi -i testsrc2=size=160x120:rate=30 " + args, "30/1", {30, 0, 0}},
        {"fa_copy2997.avi", "-i '" + source2997 + "' " + copy, "30000/1001", {29, 30000, 1001}},
        {"fa_coded2997.avi", "-f lavfi -i testsrc2=size=160x120:rate=30000/1001 " + args, "30000/1001",
         {29, 30000, 1001}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = talvo::test::mediaFixture(c.name, c.args);
        ASSERT_FALSE(path.empty());
        const auto probed = talvo::test::judgeOutput(
            "ffprobe -v error -select_streams v -show_entries stream=r_frame_rate -of csv=p=0 '" + path + "'", {path});
        EXPECT_EQ(probed.output.substr(0, probed.output.find('\n')), c.probed);
        auto file = CFileFactory::createFileManipObj(path.c_str(), SP_OPEN_READ);
        CAviFile reader;
        Rates cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), 0);
        ASSERT_EQ(cb.video.size(), 60u);
        for (size_t i = 0; i < cb.video.size(); ++i) {
            EXPECT_EQ(cb.video[i], c.rate) << i;
        }
        // Streamed (a play before its index is complete), the pictures come
        // at the same rate: in blocks that hold the chunks after the first
        // picture, from the first one on; in small blocks, from the second.
        std::ifstream in(path, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const size_t block : {bytes.size(), size_t(512)}) {
            SCOPED_TRACE(block);
            SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_AVI, 0);
            ASSERT_NE(h, nullptr);
            std::vector<PictureRate> streamed;
            for (size_t at = 0; at < bytes.size(); at += block) {
                std::vector<unsigned char> part(bytes.begin() + long(at),
                                                bytes.begin() + long(std::min(bytes.size(), at + block)));
                SP_ParseData(h, part.data(), static_cast<int>(part.size()));
                SP_FRAME_INFO f;
                while (SP_GetOneFrame(h, &f) == 0) {
                    if (f.nType == SP_FRAME_TYPE_VIDEO) {
                        streamed.push_back(RateOf(f));
                    }
                }
            }
            SP_Destroy(h);
            ASSERT_EQ(streamed.size(), 60u);
            for (size_t i = block == bytes.size() ? 0 : 1; i < streamed.size(); ++i) {
                EXPECT_EQ(streamed[i], c.rate) << i;
            }
        }
    }
}

// An idx1 entry and a chunk header are read field by field, little-endian.
TEST(AviRecords, IndexEntryAndChunkHeader)
{
    const unsigned char entry[16] = {'0', '0', 'd', 'c', 0x10, 0, 0, 0, 0x04, 0x01, 0, 0, 0x64, 0, 0, 0x80};
    const AVI_INDEX e = ReadAviIndex(entry);
    EXPECT_EQ(e.ckid, 0x63643030u);
    EXPECT_EQ(e.flags, 0x10u);
    EXPECT_EQ(e.offset, 0x104u);
    EXPECT_EQ(e.size, 0x80000064u);
    const AVI_DATASEC c = ReadAviDataSec(entry + 8);
    EXPECT_EQ(c.ckid, 0x104u);
    EXPECT_EQ(c.size, 0x80000064u);
}

namespace {

void le32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string chunk(const char* id, const std::string& body)
{
    std::string c(id, 4);
    le32(c, static_cast<uint32_t>(body.size()));
    c += body;
    if (body.size() & 1) c.push_back('\0');
    return c;
}

std::string list(const char* type, const std::string& body) { return chunk("LIST", std::string(type, 4) + body); }

}  // namespace

// Chunks grouped in "rec " lists inside movi (no index) are indexed one by
// one: the lists are walked into, not skipped as one frame.
TEST(AviFile, ChunksInsideRecListsAreIndexed)
{
    std::string avih(56, '\0');
    avih[32] = static_cast<char>(0x40);  // width 320
    avih[33] = 1;
    avih[36] = static_cast<char>(0xF0);  // height 240
    std::string strh(56, '\0');
    std::memcpy(&strh[0], "vids", 4);
    std::memcpy(&strh[4], "MJPG", 4);
    strh[20] = 1;   // scale
    strh[24] = 25;  // rate
    std::string strf(40, '\0');
    strf[0] = 40;
    const std::string hdrl = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    const std::string picture = std::string("\xFF\xD8\xFF\xE0", 4) + std::string(60, 'j');
    const std::string movi = list("movi", list("rec ", chunk("00dc", picture)) + list("rec ", chunk("00dc", picture)));
    std::string riff = "RIFF";
    le32(riff, static_cast<uint32_t>(4 + hdrl.size() + movi.size()));
    riff += "AVI " + hdrl + movi;
    talvo::test::TempDir dir;
    CAviFile reader;
    Count cb;
    EXPECT_EQ(indexAviBytes(dir, "rec.avi", riff, reader, cb), 0);
    ASSERT_EQ(cb.index.size(), 2u);
    for (size_t i = 0; i < cb.index.size(); ++i) {
        SP_FRAME_INFO f{};
        ASSERT_EQ(reader.GetFrameByIndex(&cb.index[i], &f), 0);
        EXPECT_EQ(f.nFrameBodyLength, picture.size());
    }
}
