// Watermarks (command 20) against the demo device: the block 29 text into
// the records, written back unchanged, the reply's edge cases, refused keys
// and marks, and the client functions.
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <cstring>
#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_config_fix.h"
#include "tools/demo-device/DemoConfigBlocks.h"

using namespace configtest;
using talvo::demo::demoWatermarkText;

namespace {

constexpr uint8_t kWrite = 0xC1;
constexpr int kWatermarkBlock = 29;
// Unsigned like the SDK's other error codes, while the methods return int, hence the cast where it
// is compared.
constexpr uint32_t kErrWatermarkWrite = 0x80000045;

// Sets up four channels. The demo marks follow a pattern the tests rely on: the option is 5 plus
// the channel, even channels carry text and odd ones data.
class WatermarkBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        talvo::demo::installWatermarkImages(m_services, 4);
    }
    // A write replaces the whole block, so after a one-channel write this returns just that
    // channel's item.
    std::string stored() { return m_services.block(kWatermarkBlock, 0); }
};

// Reads up to the first zero byte, so it may be used only on records whose data has an end.
std::string dataOf(const __QXDEV_WATERMAKE_CFG& w) { return reinterpret_cast<const char*>(w.byData); }

}  // namespace

TEST_F(WatermarkBlocksTest, TextIntoTheRecords)
{
    __QXDEV_WATERMAKE_CFG w{};
    // Channels count from 0 in the calls and from 1 in the block text, so this reads the item that
    // starts with 3.
    ASSERT_EQ(m_config->GetDevConfig_WaterMakeCfg(dev(), &w, 2, 1000), 0);
    EXPECT_EQ(w.dwSize, sizeof w);
    EXPECT_EQ(w.nOption, 7);
    EXPECT_EQ(w.nEnable, 1);
    EXPECT_EQ(w.nKey, QX_WATERMARK_TEXT);
    EXPECT_STREQ(w.szString, "mark-2");
    // A text mark fills szString and leaves byData empty; the data mark of channel 3 below does
    // the reverse.
    EXPECT_EQ(w.byData[0], 0);

    std::vector<__QXDEV_WATERMAKE_CFG> all(4);
    ASSERT_EQ(m_config->GetDevConfig_AllWaterMakeCfg(dev(), all.data(), 4, 1000), 0);
    EXPECT_EQ(all[3].nKey, QX_WATERMARK_DATA);
    EXPECT_EQ(dataOf(all[3]), "DATA-3");
    EXPECT_EQ(all[3].szString[0], 0);
    EXPECT_EQ(all[0].nOption, 5);

    // Words trimmed; a missing mark reads as empty; a text mark over 127
    // bytes is ignored, a data mark is cut to 4095 bytes.
    const std::string longData(5000, 'd');
    // An item is channel, option, enable, key and mark, joined by "::". The first one has no mark
    // at all. Items 0 and 9 lie outside channels 1 to 4, so channel 4 gets no item.
    m_services.setBlock(kWatermarkBlock, 0,
                        " 1 :: 3 :: 0 :: 1 &&2::4::1::1::" + std::string(128, 't') + "&&3::1::1::2::" + longData +
                            "&&0::9::9::1::zero&&9::9::9::1::nine");
    ASSERT_EQ(m_config->GetDevConfig_AllWaterMakeCfg(dev(), all.data(), 4, 1000), 0);
    EXPECT_EQ(all[0].nOption, 3);
    EXPECT_EQ(all[0].nEnable, 0);
    EXPECT_EQ(all[0].szString[0], 0);
    // The option is still taken from an item whose text is too long; just the mark is dropped.
    EXPECT_EQ(all[1].nOption, 4);
    EXPECT_EQ(all[1].szString[0], 0);
    EXPECT_EQ(dataOf(all[2]), longData.substr(0, 4095));
    EXPECT_EQ(all[3].dwSize, sizeof w) << "items for channel 0 or above the count are skipped";
    // This record held DATA-3 from the earlier read. A key of 0 shows that records are cleared
    // before the items are filled in.
    EXPECT_EQ(all[3].nKey, 0);
}

TEST_F(WatermarkBlocksTest, ParsingStopsAtTheFirstEmptyItem)
{
    // The four ampersands enclose an empty item. Parsing ends there with success, so channel 2
    // keeps its cleared record although a valid item follows.
    m_services.setBlock(kWatermarkBlock, 0, "1::2::1::1::one&&&&2::3::1::1::two");
    std::vector<__QXDEV_WATERMAKE_CFG> all(2);
    ASSERT_EQ(m_config->GetDevConfig_AllWaterMakeCfg(dev(), all.data(), 2, 1000), 0);
    EXPECT_STREQ(all[0].szString, "one");
    EXPECT_EQ(all[1].nKey, 0);
    EXPECT_EQ(all[1].szString[0], 0);
    // An item of blanks is empty too.
    m_services.setBlock(kWatermarkBlock, 0, "1::2::1::1::one&& &&2::3::1::1::two");
    ASSERT_EQ(m_config->GetDevConfig_AllWaterMakeCfg(dev(), all.data(), 2, 1000), 0);
    EXPECT_STREQ(all[0].szString, "one");
    EXPECT_EQ(all[1].nKey, 0);

    __QXDEV_WATERMAKE_CFG w{};
    m_services.setBlock(kWatermarkBlock, 0, "");
    EXPECT_EQ(m_config->GetDevConfig_WaterMakeCfg(dev(), &w, 0, 1000), code(NET_RETURN_DATA_ERROR));
    // A device that does not offer watermarks.
    m_services.setSystemInfo(17, std::string("\0\0\0\0", 4));
    EXPECT_EQ(m_config->GetDevConfig_WaterMakeCfg(dev(), &w, 0, 1000), code(NET_UNSUPPORTED));
    EXPECT_EQ(m_config->GetDevConfig_AllWaterMakeCfg(dev(), all.data(), 2, 1000), code(NET_UNSUPPORTED));
    // The device still offers no watermarks, yet the answer is NET_ILLEGAL_PARAM: the channel and
    // count are checked before the ability.
    EXPECT_EQ(m_config->GetDevConfig_WaterMakeCfg(dev(), &w, 4, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->GetDevConfig_AllWaterMakeCfg(dev(), all.data(), 5, 1000), code(NET_ILLEGAL_PARAM));
}

TEST_F(WatermarkBlocksTest, WritesFormTheItems)
{
    std::vector<__QXDEV_WATERMAKE_CFG> all(4);
    ASSERT_EQ(m_config->GetDevConfig_AllWaterMakeCfg(dev(), all.data(), 4, 1000), 0);
    ASSERT_EQ(m_config->SetDevConfig_AllWaterMakeCfg(dev(), all.data(), 4, 1000), 0);
    // Reading and writing back must give the same text byte for byte, which holds the order and
    // form of the fields in place.
    EXPECT_EQ(stored(), demoWatermarkText(4));

    __QXDEV_WATERMAKE_CFG w = all[1];
    w.nEnable = 0;
    ASSERT_EQ(m_config->SetDevConfig_WaterMakeCfg(dev(), &w, 1, 1000), 0);
    // Channel 1 becomes item 2, with option 6, enable 0, key 2 for data, and then the mark.
    EXPECT_EQ(stored(), "2::6::0::2::DATA-1");

    // Refused before anything is sent: unknown keys, separators, line
    // breaks and data without its end.
    const std::size_t writes = seen(kWrite);
    w.nKey = 3;
    EXPECT_EQ(m_config->SetDevConfig_WaterMakeCfg(dev(), &w, 1, 1000), code(NET_ILLEGAL_PARAM));
    all[2].nKey = 0;
    // The same kind of mistake gives -1 here, but NET_ILLEGAL_PARAM in the one-channel call above.
    // Callers may depend on either.
    EXPECT_EQ(m_config->SetDevConfig_AllWaterMakeCfg(dev(), all.data(), 4, 1000), -1);
    all[2].nKey = QX_WATERMARK_TEXT;
    // "::" would split the mark into extra fields and "&&" would start a new item when the text is
    // read back. The key was made valid again first, so the text alone causes the refusal.
    for (const char* bad : {"a::b", "a&&b", "a\r\nb"}) {
        std::strcpy(all[2].szString, bad);
        EXPECT_EQ(m_config->SetDevConfig_AllWaterMakeCfg(dev(), all.data(), 4, 1000), code(NET_ILLEGAL_PARAM)) << bad;
    }
    w.nKey = QX_WATERMARK_DATA;
    // Every byte is filled, so no zero marks where the data ends and its length cannot be told.
    std::memset(w.byData, 'x', sizeof w.byData);
    EXPECT_EQ(m_config->SetDevConfig_WaterMakeCfg(dev(), &w, 1, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->SetDevConfig_WaterMakeCfg(dev(), &w, 4, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->SetDevConfig_AllWaterMakeCfg(dev(), all.data(), 0, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->SetDevConfig_AllWaterMakeCfg(dev(), all.data(), 5, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(seen(kWrite), writes);

    // A refused all-channel write has its own code.
    std::strcpy(all[2].szString, "mark-2");
    m_services.setWriteStatus(kWatermarkBlock, 1);
    EXPECT_EQ(m_config->SetDevConfig_AllWaterMakeCfg(dev(), all.data(), 4, 1000), static_cast<int>(kErrWatermarkWrite));
}

TEST_F(WatermarkBlocksTest, ThroughTheClientFunctions)
{
    std::vector<__QXDEV_WATERMAKE_CFG> all(4);
    const uint32_t size = static_cast<uint32_t>(all.size() * sizeof(__QXDEV_WATERMAKE_CFG));
    uint32_t returned = 0;
    // Channel -1 selects all channels, and the buffer must then hold one record for each of them.
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 20, -1, all.data(), size, &returned, 1000), 1)
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, size);
    EXPECT_STREQ(all[2].szString, "mark-2");
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 20, -1, all.data(), size, 1000), 1);
    EXPECT_EQ(stored(), demoWatermarkText(4));
    // One byte less than four records is refused as a whole; three channels are not written in its
    // place.
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 20, -1, all.data(), size - 1, 1000), 0);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 20, 4, all.data(), size, 1000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 20, -1, all.data(), size - 1, &returned, 1000), 0);

    __QXDEV_WATERMAKE_CFG one{};
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 20, 3, &one, sizeof one, &returned, 1000), 1);
    EXPECT_EQ(dataOf(one), "DATA-3");
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 20, 3, &one, sizeof one, 1000), 1);
    EXPECT_EQ(stored(), "4::8::1::2::DATA-3");
    // The size rule for a single channel is one full record.
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 20, 3, &one, sizeof one - 1, 1000), 0);
}
