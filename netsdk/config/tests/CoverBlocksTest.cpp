// Privacy covers (command 17) against the demo device: golden bytes of block
// 34 into the record, a write that changes only the covers' bytes, lengths,
// counts and channels refused, and the client functions.
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_config_fix.h"
#include "tools/demo-device/DemoConfigBlocks.h"

using namespace configtest;
using talvo::demo::demoCoverBlock;

namespace {

// Command byte that seen() counts to tell how many writes reached the device.
constexpr uint8_t kWrite = 0xC1;
constexpr int kCoverBlock = 34;

class CoverBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        talvo::demo::installCoverImages(m_services, 4);
    }
};

// Twenty channels put the device's own count above sixteen, so channel 18 exists on the device and
// can only be refused by the limit of sixteen.
class WideCoverDeviceTest : public ConfigTest {
protected:
    void SetUp() override
    {
        // Calls start directly, since the base SetUp would log in to a device with four channels.
        start(deviceOptions(20));
        talvo::demo::installCoverImages(m_services, 20);
    }
};

}  // namespace

// A channel past the sixteen of the name block is refused, not read past it.
TEST_F(WideCoverDeviceTest, ChannelsPastSixteenAreRefused)
{
    __QXDEV_VIDEOCOVER_CFG c{};
    EXPECT_EQ(m_config->GetDevConfig_ChnCoverCfg(dev(), c, 15, 1000), 0);
    EXPECT_EQ(m_config->GetDevConfig_ChnCoverCfg(dev(), c, 18, 1000), code(NET_ILLEGAL_PARAM));
}

// The demo images give channel ch a count of ch % 3 + 1 covers, so channel 2 has 3 and channels 0
// and 3 have 1.
TEST_F(CoverBlocksTest, GoldenBytesIntoTheRecord)
{
    __QXDEV_VIDEOCOVER_CFG c{};
    ASSERT_EQ(m_config->GetDevConfig_ChnCoverCfg(dev(), c, 2, 1000), 0);
    EXPECT_EQ(c.dwSize, sizeof c);
    EXPECT_EQ(c.bTotalBlocks, 16);
    EXPECT_EQ(c.bCoverCount, 3);
    // The reserved bytes carry the block's head from byte 2 on: index 0 holds head byte 2 and
    // index 29 holds byte 31, the last of the 32.
    EXPECT_EQ(c.byReserved[0], 0x42);
    EXPECT_EQ(c.byReserved[29], 0x40 + 31);
    const VIDEO_COVER_BLOCK& b = c.stCoverBlock[2];
    EXPECT_EQ(b.rcBlock.left, 22);
    EXPECT_EQ(b.rcBlock.top, 20);
    EXPECT_EQ(b.rcBlock.right, 300);
    EXPECT_EQ(b.rcBlock.bottom, 400);
    EXPECT_EQ(b.nColor, 0x11223344u);
    EXPECT_EQ(b.bBlockType, 2);
    EXPECT_EQ(b.bEncodeBlend, 1);
    EXPECT_EQ(b.bPreviewBlend, 0);
    // Channel 2 has three covers, so the fourth entry stays zero.
    EXPECT_EQ(c.stCoverBlock[3].nColor, 0u);

    // The device's own cover count.
    std::string info(64, '\0');
    info[0] = 1;
    // Byte 1 of this reply is the total the record reports: 8 here, where it was 16 before the
    // reply was set.
    info[1] = 8;
    m_services.setSystemInfo(15, info);
    std::vector<__QXDEV_VIDEOCOVER_CFG> all(4);
    ASSERT_EQ(m_config->GetDevConfig_AllChnCoverCfg(dev(), all.data(), 4, 1000), 0);
    EXPECT_EQ(all[3].bTotalBlocks, 8);
    EXPECT_EQ(all[0].bCoverCount, 1);
    EXPECT_EQ(all[3].bCoverCount, 1);
    EXPECT_EQ(all[1].stCoverBlock[1].rcBlock.left, 11);
    EXPECT_EQ(all[1].byReserved[0], 0) << "the all-channel reader carries no head bytes";
}

// A block is a 32-byte head, with the cover count in byte 1, followed by 52 bytes per cover. The
// two readers treat a block that breaks this differently: the one-channel reader returns 0 with no
// covers, the all-channel reader an error.
TEST_F(CoverBlocksTest, MalformedBlocks)
{
    __QXDEV_VIDEOCOVER_CFG c{};
    std::vector<__QXDEV_VIDEOCOVER_CFG> all(4);
    // 33 bytes; a count that disagrees with the records.
    std::string wrongCount = demoCoverBlock(1, 2);
    // Two records make 32 + 2 * 52 = 136 bytes, while a count of 3 would need 188.
    wrongCount[1] = 3;
    for (const std::string& bad : {demoCoverBlock(1, 0) + "x", wrongCount}) {
        // Reads number the channels from 1, so block number 2 is what a read of channel 1 gets.
        // Writes number them from 0.
        m_services.setBlock(kCoverBlock, 2, bad);
        EXPECT_EQ(m_config->GetDevConfig_ChnCoverCfg(dev(), c, 1, 1000), 0) << "the one-channel reader keeps what it has";
        EXPECT_EQ(c.bCoverCount, 0);
        EXPECT_EQ(c.bTotalBlocks, 16);
        EXPECT_EQ(m_config->GetDevConfig_AllChnCoverCfg(dev(), all.data(), 4, 1000), code(NET_RETURN_DATA_ERROR));
    }
    EXPECT_EQ(m_config->SetDevConfig_ChnCoverCfg(dev(), &c, 1, 1000), 0) << "the count byte is the writer's own";
    m_services.setBlock(kCoverBlock, 2, demoCoverBlock(1, 0) + "x");
    // A write first reads the channel's present block, to keep the bytes the record does not
    // carry. At 33 bytes that block is no head plus whole records, so the write is refused.
    EXPECT_EQ(m_config->SetDevConfig_ChnCoverCfg(dev(), &c, 1, 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(m_config->GetDevConfig_ChnCoverCfg(dev(), c, 4, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->GetDevConfig_AllChnCoverCfg(dev(), all.data(), 17, 1000), code(NET_ILLEGAL_PARAM));
}

// Each write starts from the block the device reports and lays the covers over it. Since reads and
// writes number channels differently, the block read for channel 2 is number 3 and the one written
// is number 2, so later writes here still start from the original image.
TEST_F(CoverBlocksTest, WritingChangesOnlyTheCoversBytes)
{
    __QXDEV_VIDEOCOVER_CFG c{};
    ASSERT_EQ(m_config->GetDevConfig_ChnCoverCfg(dev(), c, 2, 1000), 0);
    // Written with the channel's number from 0.
    ASSERT_EQ(m_config->SetDevConfig_ChnCoverCfg(dev(), &c, 2, 1000), 0);
    EXPECT_EQ(m_services.block(kCoverBlock, 2), demoCoverBlock(2, 3));

    // Of 0x0102030405 the low 32 bits, 0x02030405, are kept, which go out little-endian as 05 04
    // 03 02.
    c.stCoverBlock[1].rcBlock.bottom = 0x0102030405LL;  // narrowed to 32 bits
    c.stCoverBlock[1].bPreviewBlend = 1;
    c.bCoverCount = 2;
    ASSERT_EQ(m_config->SetDevConfig_ChnCoverCfg(dev(), &c, 2, 1000), 0);
    // Lowering the count to 2 shortens the block to 32 + 2 * 52 = 136 bytes; the third record is
    // cut off, not zeroed.
    std::string want = demoCoverBlock(2, 3).substr(0, 32 + 2 * 52);
    want[1] = 2;
    // Cover 1 starts at 32 + 52; its bottom edge lies at offset 12 of the record and its preview
    // blend at 22.
    want.replace(32 + 52 + 12, 4, std::string("\x05\x04\x03\x02", 4));
    want[32 + 52 + 22] = 1;
    EXPECT_EQ(m_services.block(kCoverBlock, 2), want);

    // No covers: the head alone.
    c.bCoverCount = 0;
    ASSERT_EQ(m_config->SetDevConfig_ChnCoverCfg(dev(), &c, 2, 1000), 0);
    EXPECT_EQ(m_services.block(kCoverBlock, 2).size(), 32u);

    // More covers than the record holds: refused, nothing sent.
    const std::size_t writes = seen(kWrite);
    c.bCoverCount = 17;
    EXPECT_EQ(m_config->SetDevConfig_ChnCoverCfg(dev(), &c, 2, 1000), code(NET_ILLEGAL_PARAM));
    // Back to a valid count, so that the channel alone is the reason for the next refusal.
    c.bCoverCount = 1;
    EXPECT_EQ(m_config->SetDevConfig_ChnCoverCfg(dev(), &c, 4, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->SetDevConfig_ChnCoverCfg(dev(), nullptr, 0, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(seen(kWrite), writes);
}

// Channel -1 stands for all channels and needs room for four whole records; one byte less fails in
// both directions, and so does channel 16.
TEST_F(CoverBlocksTest, ThroughTheClientFunctions)
{
    std::vector<__QXDEV_VIDEOCOVER_CFG> all(4);
    const uint32_t size = static_cast<uint32_t>(all.size() * sizeof(__QXDEV_VIDEOCOVER_CFG));
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 17, -1, all.data(), size, &returned, 1000), 1)
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, size);
    EXPECT_EQ(all[2].bCoverCount, 3);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 17, -1, all.data(), size, 1000), 1);
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(m_services.block(kCoverBlock, ch), demoCoverBlock(ch, ch % 3 + 1)) << ch;
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 17, -1, all.data(), size - 1, 1000), 0);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 17, 16, all.data(), size, 1000), 0);
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 17, -1, all.data(), size - 1, &returned, 1000), 0);

    // All channels stop at the first failed write.
    m_services.setBlock(kCoverBlock, 2, demoCoverBlock(1, 0) + "x");
    const std::size_t writes = seen(kWrite);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 17, -1, all.data(), size, 1000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_RETURN_DATA_ERROR);
    EXPECT_EQ(seen(kWrite), writes + 1) << "channel 0 was written, channel 1 refused, 2 and 3 not tried";

    // One channel needs a single record, and a size one byte short of it is refused here too.
    __QXDEV_VIDEOCOVER_CFG one{};
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 17, 3, &one, sizeof one, &returned, 1000), 1);
    EXPECT_EQ(one.bCoverCount, 1);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 17, 3, &one, sizeof one - 1, 1000), 0);
}
