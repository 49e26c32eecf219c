// The packet header accessors, the channel convention and the packed time.
#include <gtest/gtest.h>

#include <string>

#include "netsdk/transport/dvrdevice/DvrPacket.h"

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

// The packed time on the wire: seconds in bits 0-5, minutes 6-11, hours
// 12-16, day 17-21, month 22-25, years since 2000 in 26-31.
TEST(DevPacket, PackedTimeKeepsEachFieldInItsBits)
{
    struct Case {
        int time[6];
        uint32_t word;
    } const cases[] = {
        {{2000, 1, 1, 0, 0, 0}, 0x00420000u},
        {{2026, 12, 12, 16, 45, 59}, 0x6B190B7Bu},
        {{2063, 12, 31, 23, 59, 59}, 0xFF3F7EFBu},  // every field at its largest
        {{2019, 2, 28, 7, 8, 9}, 0x4CB87209u},
    };
    for (const Case& c : cases) {
        const int* t = c.time;
        EXPECT_EQ(DvrPacket::PackTime(t[0], t[1], t[2], t[3], t[4], t[5]), c.word) << std::hex << c.word;
        int back[6] = {};
        DvrPacket::UnpackTime(c.word, back);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(back[i], t[i]) << std::hex << c.word << " field " << i;
    }
    // One step of one field moves the word by that field's lowest bit and
    // nothing else.
    const uint32_t base = DvrPacket::PackTime(2010, 5, 10, 10, 30, 30);
    const uint32_t weights[6] = {1u << 26, 1u << 22, 1u << 17, 1u << 12, 1u << 6, 1u};
    for (int field = 0; field < 6; ++field) {
        int t[6] = {2010, 5, 10, 10, 30, 30};
        ++t[field];
        EXPECT_EQ(DvrPacket::PackTime(t[0], t[1], t[2], t[3], t[4], t[5]) - base, weights[field]) << field;
    }
}

TEST(DevPacket, DispatchedCodes)
{
    for (uint8_t c : {0x1A, 0x69, 0xB1, 0xBC, 0xE5, 0xF6}) EXPECT_TRUE(DvrPacket::IsDispatchedByDevice(c)) << int(c);
    for (uint8_t c : {0x00, 0xA0, 0xB0, 0xF1, 0x0B}) EXPECT_FALSE(DvrPacket::IsDispatchedByDevice(c)) << int(c);
}
