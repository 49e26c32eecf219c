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

}  // namespace

TEST(AsfFile, PacketsAndDamage)
{
    // A single-payload packet: error correction, flags, properties, send
    // time, duration,
    // stream 0x81, object 5, offset 0, replicated 8 (size, time 40), data.
    // Send time 0x1234 ms, duration 40 ms.
    Bytes packet{0x82, 0x00, 0x00, 0x00, 0x5D, 0x34, 0x12, 0x00, 0x00, 0x28, 0x00,
                 0x81, 0x05, 0x00, 0x00, 0x00, 0x00, 0x08, 0x10, 0, 0, 0, 40, 0, 0, 0};
    const size_t dataAt = packet.size();
    packet.resize(100, 0xAB);
    std::vector<ASF_PAYLOAD_INFO> got;
    ASF_PAYLOAD_PARSE_INFO info;
    EXPECT_TRUE(ParseAsfPacket(
        packet.data(), 100, 1000, [&](const ASF_PAYLOAD_INFO& p) { got.push_back(p); }, &info));
    EXPECT_EQ(info.length, 8u);
    EXPECT_EQ(info.sendTime, 0x1234u);
    EXPECT_EQ(info.duration, 40);
    EXPECT_FALSE(info.multiplePayloads);
    EXPECT_EQ(info.paddingLength, 0u);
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
    EXPECT_FALSE(ParseAsfPacket(
        multi.data(), 64, 0, [&](const ASF_PAYLOAD_INFO& p) { got.push_back(p); }, &info));
    EXPECT_TRUE(info.multiplePayloads);
    EXPECT_TRUE(got.empty());

    const std::string path = talvo::test::mediaFixture("fc_h264_alaw.asf", kLavfi + "-c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -f asf");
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
