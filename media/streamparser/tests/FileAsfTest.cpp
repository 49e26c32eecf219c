#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <ostream>
#include <string>
#include <vector>

#include "media/streamparser/AsfFile.h"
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

struct AsfCase {
    const char* name;
    const char* args;
    int encode;
    const char* es;
    int audio;
};

void PrintTo(const AsfCase& c, std::ostream* os)
{
    *os << c.name;
}

const AsfCase kCases[] = {
    {"fc_h264_alaw.asf", "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f asf", 4, "h264", 14},
    {"fc_mpeg4_mulaw.asf", "-c:v mpeg4 -vtag MP4S -g 25 -bf 0 -c:a pcm_mulaw -f asf", 1, "m4v", SP_ENCODE_AUDIO_G711U},
};

class AsfFiles : public ::testing::TestWithParam<AsfCase> {};

}  // namespace

TEST_P(AsfFiles, IndexMatchesFfprobeAndFramesDecode)
{
    const AsfCase& c = GetParam();
    const std::string path = talvo::test::mediaFixture(c.name, kLavfi + c.args);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << c.name;
    }
    const auto packets = probePackets(path);
    ASSERT_FALSE(packets.empty());

    Indexer ix;
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Indexer::callback, &ix);
    ASSERT_NE(h, nullptr);
    ASSERT_TRUE(ix.wait());
    EXPECT_EQ(ix.progress.back(), 100);
    ASSERT_EQ(ix.entries.size(), packets.size());
    // Compare each kind in its own order: ffprobe gives the data packet's
    // position, we give the first payload's.
    for (const char* kind : {"video", "audio"}) {
        std::vector<Packet> probe;
        std::vector<const Entry*> ours;
        for (const auto& p : packets) {
            if (p.type == kind) {
                probe.push_back(p);
            }
        }
        for (const auto& e : ix.entries) {
            if (e.frame.nType == (std::string(kind) == "video" ? 1 : 2)) {
                ours.push_back(&e);
            }
        }
        ASSERT_EQ(ours.size(), probe.size()) << kind;  // the last video frame too
        Bytes stream;
        for (size_t i = 0; i < probe.size(); ++i) {
            const Entry& e = *ours[i];
            const Packet& p = probe[i];
            SCOPED_TRACE(std::string(kind) + " " + std::to_string(i));
            EXPECT_GE(e.index.nFrameOffset, p.pos);
            EXPECT_LT(e.index.nFrameOffset, p.pos + 65536);
            EXPECT_EQ(e.frame.nStreamType, SP_STREAM_ASF);
            const Bytes back = readBack(h, e);
            EXPECT_EQ(back, e.whole);
            if (e.frame.nType == 1) {
                EXPECT_EQ(e.frame.nEncodeType, c.encode);
                // Key pictures 0; the others P (1) or B (2) by their slices.
                EXPECT_EQ(e.frame.nSubType == 0, p.key);
                EXPECT_TRUE(e.frame.nSubType >= 0 && e.frame.nSubType <= 2) << e.frame.nSubType;
                EXPECT_EQ(e.frame.nWidth, 320);
                EXPECT_EQ(e.frame.nHeight, 240);
                EXPECT_EQ(e.frame.nFrameRate, 25);
                if (p.key) {
                    EXPECT_GE(static_cast<long long>(e.frame.nLength), p.size);
                } else {
                    // P frames as stored: nothing rewritten.
                    EXPECT_EQ(static_cast<long long>(e.frame.nLength), p.size);
                }
            } else {
                EXPECT_EQ(e.frame.nEncodeType, c.audio);
                EXPECT_EQ(static_cast<long long>(e.frame.nLength), p.size);
                EXPECT_EQ(e.frame.nSamplesPerSec, 8000);
                EXPECT_EQ(e.frame.nTimeStamp, std::lround(p.pts * 1000));
            }
            stream.insert(stream.end(), back.begin(), back.end());
        }
        if (std::string(kind) == "video") {
            talvo::test::TempDir dir;
            const std::string es = dir.file("video.es");
            ASSERT_TRUE(talvo::test::writeFile(es, std::string(stream.begin(), stream.end())));
            EXPECT_EQ(countDecodedFrames(es, c.es), static_cast<long long>(probe.size()));
        }
    }
    EXPECT_EQ(SP_Destroy(h), 0);
}

INSTANTIATE_TEST_SUITE_P(Containers, AsfFiles, ::testing::ValuesIn(kCases), sptest::CaseName());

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

TEST(AsfFile, PacketsAndDamage)
{
    // A single-payload packet: error correction, flags, properties, send
    // time, duration,
    // stream 0x81, object 5, offset 0, replicated 8 (size, time 40), data.
    Bytes packet{0x82, 0x00, 0x00, 0x00, 0x5D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                 0x81, 0x05, 0x00, 0x00, 0x00, 0x00, 0x08, 0x10, 0, 0, 0, 40, 0, 0, 0};
    const size_t dataAt = packet.size();
    packet.resize(100, 0xAB);
    std::vector<ASF_PAYLOAD_INFO> got;
    EXPECT_TRUE(ParseAsfPacket(packet.data(), 100, 1000, [&](const ASF_PAYLOAD_INFO& p) { got.push_back(p); }));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].stream, 1);
    EXPECT_EQ(got[0].key, 1);
    EXPECT_EQ(got[0].mediaObject, 5);
    EXPECT_EQ(got[0].presentationTime, 40);
    EXPECT_EQ(got[0].offset, 1000 + static_cast<long long>(dataAt));
    EXPECT_EQ(got[0].length, static_cast<int>(100 - dataAt));
    // Every shorter packet: fields that do not fit are refused.
    for (uint32_t n = 1; n < dataAt; ++n) {
        Bytes cut(packet.begin(), packet.begin() + n);
        got.clear();
        EXPECT_FALSE(ParseAsfPacket(cut.data(), n, 0, [&](const ASF_PAYLOAD_INFO& p) { got.push_back(p); }));
    }
    // Multiple payloads whose length claims more than the packet holds.
    Bytes multi{0x82, 0x00, 0x00, 0x01, 0x5D, 0, 0, 0, 0, 0, 0, 0x82, 0x81, 1, 0, 0, 0, 0, 0x00, 0xFF, 0x7F};
    multi.resize(64, 0);
    got.clear();
    EXPECT_FALSE(ParseAsfPacket(multi.data(), 64, 0, [&](const ASF_PAYLOAD_INFO& p) { got.push_back(p); }));
    EXPECT_TRUE(got.empty());

    const std::string path = talvo::test::mediaFixture(kCases[0].name, kLavfi + kCases[0].args);
    if (path.empty()) {
        GTEST_SKIP();
    }
    const std::string whole = talvo::test::readFile(path);
    talvo::test::TempDir dir;
    // A header that claims to be larger than the file is not allocated.
    {
        std::string bytes = whole;
        bytes[16 + 5] = '\x7F';
        const std::string big = dir.file("big.asf");
        ASSERT_TRUE(talvo::test::writeFile(big, bytes));
        auto file = CFileFactory::createFileManipObj(big.c_str(), SP_OPEN_READ);
        CASFFile reader;
        Count cb;
        EXPECT_EQ(reader.ParseFile(file, &cb), 9);
    }
    std::mt19937 rng(9);
    const std::string damaged = dir.file("damaged.asf");
    for (int round = 0; round < 40; ++round) {
        std::string bytes = whole;
        for (int k = 0; k < 12; ++k) {
            bytes[rng() % std::min<size_t>(bytes.size(), 30000)] = static_cast<char>(rng());
        }
        ASSERT_TRUE(talvo::test::writeFile(damaged, bytes));
        auto file = CFileFactory::createFileManipObj(damaged.c_str(), SP_OPEN_READ);
        CASFFile reader;
        Count cb;
        reader.ParseFile(file, &cb);
        for (size_t i = 0; i < cb.index.size() && i < 10; ++i) {
            SP_FRAME_INFO f{};
            reader.GetFrameByIndex(&cb.index[i], &f);
        }
    }
}
