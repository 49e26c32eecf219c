// Custom titles (command 35) against the demo device: golden bytes of block
// 44 into the record, a write that changes only the items' bytes, lengths
// refused, and the client functions (channels above 15 included).
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_config_fix.h"
#include "tools/demo-device/DemoConfigBlocks.h"

using namespace configtest;

namespace {

// One channel's record in block 44 is 184 bytes followed by 8 items of 92 bytes: 184 + 8 * 92 =
// 920. The block is these records back to back, with nothing in front.
constexpr std::size_t kRecord = 920;
// Command byte of the packet that writes a block. seen() counts such packets, so an unchanged
// count shows that a refused call sent none.
constexpr uint8_t kWrite = 0xC1;

// Byte offset of an item in block 44, both indexes from 0: channel 1, item 3 gives 920 + 184 + 276
// = 1380. Within an item the tests patch the rectangle's top at 12, the blend flags at 24 and 25
// and the text at 28, whose 64 bytes end the item at 92.
std::size_t itemAt(int channel, int item)
{
    return static_cast<std::size_t>(channel) * kRecord + 184 + static_cast<std::size_t>(item) * 92;
}

class OsdBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        // The base fixture's device has 4 channels, so four records match it and channel 4 is the
        // first one out of range.
        ConfigTest::SetUp();
        talvo::demo::installOsdImages(m_services, 4);
    }
};

class WideOsdBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        // Replaces the base SetUp rather than extending it: the device has to start with 24
        // channels for numbers such as 20 to be valid.
        start(deviceOptions(24));
        talvo::demo::installOsdImages(m_services, 24);
    }
};

}  // namespace

TEST_F(OsdBlocksTest, GoldenBytesIntoTheRecord)
{
    QX_DVR_VIDEOOSD_CFG o{};
    ASSERT_EQ(m_config->GetDevConfig_VideoOSDCfg(dev(), o, 2, 1000), 0);
    EXPECT_EQ(o.dwSize, sizeof o);
    const VIDEO_OSD_ITEM& item = o.stOSD[7];
    EXPECT_EQ(item.rgbaFrontground, 0x10203042u);
    EXPECT_EQ(item.rgbaBackground, 0xAABBCCDDu);
    EXPECT_EQ(item.rcRect.left, 70);
    EXPECT_EQ(item.rcRect.top, -5);
    EXPECT_EQ(item.rcRect.right, 107);
    EXPECT_EQ(item.rcRect.bottom, 200);
    EXPECT_EQ(item.bPreviewBlend, 1);
    EXPECT_EQ(item.bEncodeBlend, 0);
    EXPECT_EQ(item.byReserved[0], 0) << "bytes 26-27 are not read";
    // The demo texts end in "channel.item", so 2.7 proves that record 2 and item 7 were picked and
    // not a neighbour.
    EXPECT_STREQ(item.szText, "T\xC3\xBCr 2.7");

    std::vector<QX_DVR_VIDEOOSD_CFG> all(4);
    ASSERT_EQ(m_config->GetDevConfig_AllVideoOSDCfg(dev(), all.data(), 4, 1000), 0);
    EXPECT_STREQ(all[3].stOSD[0].szText, "T\xC3\xBCr 3.0");
    // The vector holds 4 records, so a count of 5 has to be refused before a fifth is stored.
    EXPECT_EQ(m_config->GetDevConfig_AllVideoOSDCfg(dev(), all.data(), 5, 1000), code(NET_ILLEGAL_PARAM));

    // A text that fills its 64 bytes is read as 63 and terminated.
    std::string block = talvo::demo::demoOsdBlock(4);
    // Channel 1, item 0 starts at 920 + 184 = 1104, so its text is bytes 1132 to 1195, filled here
    // without a terminator.
    block.replace(itemAt(1, 0) + 28, 64, std::string(64, 'z'));
    m_services.setBlock(44, 0, block);
    ASSERT_EQ(m_config->GetDevConfig_VideoOSDCfg(dev(), o, 1, 1000), 0);
    EXPECT_EQ(std::string(o.stOSD[0].szText), std::string(63, 'z'));
}

TEST_F(OsdBlocksTest, WritingChangesOnlyTheItems)
{
    QX_DVR_VIDEOOSD_CFG o{};
    ASSERT_EQ(m_config->GetDevConfig_VideoOSDCfg(dev(), o, 1, 1000), 0);
    ASSERT_EQ(m_config->SetDevConfig_VideoOSDCfg(dev(), &o, 1, 1000), 0);
    EXPECT_EQ(m_services.block(44, 0), talvo::demo::demoOsdBlock(4)) << "the whole block goes back unchanged";

    o.stOSD[3].rcRect.top = -77;
    o.stOSD[3].bEncodeBlend = 1;
    std::memset(o.stOSD[3].szText, 'q', sizeof o.stOSD[3].szText);  // unterminated
    ASSERT_EQ(m_config->SetDevConfig_VideoOSDCfg(dev(), &o, 1, 1000), 0);
    std::string want = talvo::demo::demoOsdBlock(4);
    const std::size_t at = itemAt(1, 3);
    // -77 is 0xFFFFFFB3 as a signed 32-bit number, stored low byte first.
    want.replace(at + 12, 4, std::string("\xB3\xFF\xFF\xFF", 4));
    want[at + 25] = 1;
    // The write keeps the same limit as the read: 63 characters and a zero, even when the caller's
    // text has no end.
    want.replace(at + 28, 64, std::string(63, 'q') + std::string(1, '\0'));
    EXPECT_EQ(m_services.block(44, 0), want);
}

TEST_F(OsdBlocksTest, LengthsAndChannelsRefused)
{
    QX_DVR_VIDEOOSD_CFG o{};
    EXPECT_EQ(m_config->GetDevConfig_VideoOSDCfg(dev(), o, 4, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->GetDevConfig_VideoOSDCfg(dev(), o, -1, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->SetDevConfig_VideoOSDCfg(dev(), &o, 4, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->SetDevConfig_VideoOSDCfg(dev(), nullptr, 0, 1000), code(NET_ILLEGAL_PARAM));
    // Two records: channels 0 and 1 only.
    m_services.setBlock(44, 0, talvo::demo::demoOsdBlock(2));
    ASSERT_EQ(m_config->GetDevConfig_VideoOSDCfg(dev(), o, 1, 1000), 0);
    // Channel 2 exists on the device but has no record in the 1840 bytes, so the error blames the
    // reply, not the parameter as for channel 4.
    EXPECT_EQ(m_config->GetDevConfig_VideoOSDCfg(dev(), o, 2, 1000), code(NET_RETURN_DATA_ERROR));
    const std::size_t writes = seen(kWrite);
    EXPECT_EQ(m_config->SetDevConfig_VideoOSDCfg(dev(), &o, 2, 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(seen(kWrite), writes) << "nothing is sent";
    std::vector<QX_DVR_VIDEOOSD_CFG> all(4, o);
    // Channel -1 writes all channels. Four records are given, but only the two that the block has
    // room for are used.
    ASSERT_EQ(m_config->SetDevConfig_VideoOSDCfg(dev(), all.data(), -1, 1000), 0);
    EXPECT_EQ(m_services.block(44, 0).size(), 2 * kRecord) << "the length that was read";
    // 1841 bytes are not a whole number of records. Even channel 0, whose own record is complete,
    // is then refused for reading and writing.
    m_services.setBlock(44, 0, talvo::demo::demoOsdBlock(2) + "x");
    EXPECT_EQ(m_config->GetDevConfig_VideoOSDCfg(dev(), o, 0, 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(m_config->GetDevConfig_AllVideoOSDCfg(dev(), all.data(), 4, 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(m_config->SetDevConfig_VideoOSDCfg(dev(), &o, 0, 1000), code(NET_RETURN_DATA_ERROR));
}

TEST_F(OsdBlocksTest, ThroughTheClientFunctions)
{
    std::vector<QX_DVR_VIDEOOSD_CFG> all(4);
    const uint32_t size = static_cast<uint32_t>(all.size() * sizeof(QX_DVR_VIDEOOSD_CFG));
    uint32_t returned = 0;
    // The client functions give 1 for success and 0 for failure, while the m_config calls above
    // give 0 for success.
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 35, -1, all.data(), size, &returned, 1000), 1)
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, size);
    EXPECT_STREQ(all[3].stOSD[5].szText, "T\xC3\xBCr 3.5");
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 35, -1, all.data(), size, 1000), 1);
    EXPECT_EQ(m_services.block(44, 0), talvo::demo::demoOsdBlock(4));
    // A buffer one byte short of four records is refused rather than written in part.
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 35, -1, all.data(), size - 1, 1000), 0);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 35, 4, all.data(), size, 1000), 0);
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 35, -1, all.data(), size - 1, &returned, 1000), 0);
    QX_DVR_VIDEOOSD_CFG one{};
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 35, 0, &one, sizeof one - 1, 1000), 0);
}

TEST_F(WideOsdBlocksTest, ChannelsAbove15ThroughTheClientFunctions)
{
    QX_DVR_VIDEOOSD_CFG one{};
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 35, 20, &one, sizeof one, &returned, 1000), 1)
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, sizeof one);
    EXPECT_STREQ(one.stOSD[1].szText, "T\xC3\xBCr 20.1");
    one.stOSD[1].bPreviewBlend = 0;
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 35, 20, &one, sizeof one, 1000), 1);
    std::string want = talvo::demo::demoOsdBlock(24);
    // Only the preview flag may differ: channel 20, item 1 is at 18400 + 184 + 92 = 18676, and its
    // flag at 18700.
    want[itemAt(20, 1) + 24] = 0;
    EXPECT_EQ(m_services.block(44, 0), want);
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 35, 24, &one, sizeof one, &returned, 1000), 0);
}
