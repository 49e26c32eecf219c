// The packet header accessors, the channel convention and the packed time.
#include <gtest/gtest.h>

#include <string>

#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "tools/testsupport/TestSupport.h"

TEST(DevPacket, HeaderFieldsAreLittleEndian)
{
    uint8_t h[32] = {};
    h[0] = DvrPacket::Cmd::Json;
    DvrPacket::SetExtLength(h, 0x01020304);
    EXPECT_EQ(h[4], 0x04);
    EXPECT_EQ(h[7], 0x01);
    EXPECT_EQ(DvrPacket::ExtLength(h), 0x01020304u);
    EXPECT_EQ(DvrPacket::Command(h), 0xF6);
    DvrPacket::SetExtLength(h, 0xFFFFFFF0u);
    EXPECT_EQ(DvrPacket::PacketLength(h), 32u + 0xFFFFFFF0ull) << "no wrap-around";
    DvrPacket::SetExtLength(h, 0);
    EXPECT_EQ(DvrPacket::PacketLength(h), 32u);
}

TEST(DevPacket, ChannelTravelsOneBased)
{
    uint8_t h[32] = {};
    DvrPacket::SetChannel(h, 299);
    EXPECT_EQ(h[8], 44);
    EXPECT_EQ(h[2], 1);
    EXPECT_EQ(DvrPacket::GetChannel(h), 299);
    DvrPacket::SetChannel(h, 0);
    EXPECT_EQ(h[8], 1);
    EXPECT_EQ(h[2], 0);
}

TEST(DevPacket, PackedTimeMatchesAnIndependentComputation)
{
    if (!talvo::test::haveProgram("python3")) GTEST_SKIP() << "python3 is missing";
    const int cases[][6] = {{2000, 1, 1, 0, 0, 0}, {2026, 12, 12, 16, 45, 59}, {2063, 12, 31, 23, 59, 59},
                            {2019, 2, 28, 7, 8, 9}};
    for (const auto& c : cases) {
        std::string script = "python3 -c 'y,mo,d,h,mi,s=" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," +
                             std::to_string(c[2]) + "," + std::to_string(c[3]) + "," + std::to_string(c[4]) + "," +
                             std::to_string(c[5]) +
                             "; print(((y-2000)<<26)|(mo<<22)|(d<<17)|(h<<12)|(mi<<6)|s)'";
        auto r = talvo::test::runCommand(script);
        ASSERT_EQ(r.status, 0);
        uint32_t packed = DvrPacket::PackTime(c[0], c[1], c[2], c[3], c[4], c[5]);
        EXPECT_EQ(std::to_string(packed) + "\n", r.output);
        int back[6] = {};
        DvrPacket::UnpackTime(packed, back);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], c[i]);
    }
}

TEST(DevPacket, DispatchedCodes)
{
    for (uint8_t c : {0x1A, 0x69, 0xB1, 0xBC, 0xE5, 0xF6}) EXPECT_TRUE(DvrPacket::IsDispatchedByDevice(c)) << int(c);
    for (uint8_t c : {0x00, 0xA0, 0xB0, 0xF1, 0x0B}) EXPECT_FALSE(DvrPacket::IsDispatchedByDevice(c)) << int(c);
}
