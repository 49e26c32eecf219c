// Inter-video platform blocks (command 16) against the demo device: the
// kinds that travel as they are, kind 11 field by field with the device's
// other bytes kept, lengths and kinds refused, and the client functions.
#include "netsdk/config/tests/ConfigTestUtil.h"

#include <cstdio>
#include <string>
#include <vector>

#include "tools/demo-device/DemoConfigBlocks.h"

using namespace configtest;
using talvo::demo::demoInterVideoBlock;

namespace {

// The demo device files every inter-video block under this one type, and the second argument of
// block() and setBlock() picks the kind, such as 4, 11 or 51.
constexpr int kBlock = 190;

class InterVideoBlocksTest : public ConfigTest {
protected:
    // The base set-up has to run before the images go into m_services. The tests then compare what
    // the device holds with demoInterVideoBlock(kind), so that function supplies the expected
    // bytes throughout.
    void SetUp() override
    {
        ConfigTest::SetUp();
        talvo::demo::installInterVideoImages(m_services);
    }
};

}  // namespace

TEST_F(InterVideoBlocksTest, AccessKindFieldByField)
{
    INTER_VIDEO_ACCESS_CFG a{};
    ASSERT_EQ(m_config->GetDevConfig_InterVedioCfg(dev(), &a, 0, 11, 1000), 0);
    EXPECT_EQ(a.dwSize, sizeof a);
    EXPECT_EQ(a.bSwitch1, 1);
    EXPECT_EQ(a.bSwitch2, 0);
    EXPECT_EQ(a.dwNumber, 0x0102u);
    EXPECT_STREQ(a.szServerAddress, "10.0.0.190");
    EXPECT_EQ(a.wServerPort, 8190);
    EXPECT_STREQ(a.szText1, "platform-id");
    EXPECT_STREQ(a.szText2, "device-id");
    EXPECT_EQ(a.stEntries[3].bEnable, 1);
    EXPECT_STREQ(a.stEntries[15].szText, "alarm 15");
    EXPECT_STREQ(a.szText4, "text-4");

    // Writing back exactly what was read has to leave the stored block identical, including bytes
    // that have no field in the structure.
    ASSERT_EQ(m_config->SetDevConfig_InterVedioCfg(dev(), &a, 0, 11, 1000), 0);
    EXPECT_EQ(m_services.block(kBlock, 11), demoInterVideoBlock(11)) << "unchanged: byte-identical";

    a.dwNumber = 0x12345678;  // 16 bits travel
    std::snprintf(a.szServerAddress, sizeof a.szServerAddress, "192.168.1.2");
    a.stEntries[0].bEnable = 1;
    ASSERT_EQ(m_config->SetDevConfig_InterVedioCfg(dev(), &a, 0, 11, 1000), 0);
    std::string want = demoInterVideoBlock(11);
    want.replace(2, 6, std::string("\x78\x56\xC0\xA8\x01\x02", 6));
    want[60] = 1;
    EXPECT_EQ(m_services.block(kBlock, 11), want);
}

TEST_F(InterVideoBlocksTest, RawKindsLengthsAndKinds)
{
    // The 0xEE filling shows that the read really wrote the buffer. Kind 4 has a four-byte size in
    // front, so 504 bytes hold a 500-byte block, and 504 is 0x01F8, stored as F8 01.
    std::vector<unsigned char> buf(504, 0xEE);
    ASSERT_EQ(m_config->GetDevConfig_InterVedioCfg(dev(), buf.data(), 0, 4, 1000), 0);
    EXPECT_EQ(buf[0], 0xF8);  // the size, 504
    EXPECT_EQ(buf[1], 0x01);
    EXPECT_EQ(std::string(buf.begin() + 4, buf.end()), demoInterVideoBlock(4));
    // The size stays on the client side, so buffer byte 4 + 7 lands on block byte 7.
    buf[4 + 7] = 0x77;
    ASSERT_EQ(m_config->SetDevConfig_InterVedioCfg(dev(), buf.data(), 0, 4, 1000), 0);
    std::string want = demoInterVideoBlock(4);
    want[7] = 0x77;
    EXPECT_EQ(m_services.block(kBlock, 4), want);

    // Kind 51 has no size in front: all 256 bytes of the buffer are the block itself.
    std::vector<unsigned char> wide(256, 0);
    ASSERT_EQ(m_config->GetDevConfig_InterVedioCfg(dev(), wide.data(), 0, 51, 1000), 0);
    EXPECT_EQ(std::string(wide.begin(), wide.end()), demoInterVideoBlock(51));

    EXPECT_EQ(m_config->GetDevConfig_InterVedioCfg(dev(), buf.data(), 0, 5, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_config->SetDevConfig_InterVedioCfg(dev(), nullptr, 0, 4, 1000), code(NET_ILLEGAL_PARAM));
    // With the stored block one byte short, the write fails with the same data error as the read,
    // so a write too depends on the length the device reports.
    m_services.setBlock(kBlock, 10, demoInterVideoBlock(10).substr(1));
    EXPECT_EQ(m_config->GetDevConfig_InterVedioCfg(dev(), buf.data(), 0, 10, 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(m_config->SetDevConfig_InterVedioCfg(dev(), buf.data(), 0, 10, 1000), code(NET_RETURN_DATA_ERROR));
}

TEST_F(InterVideoBlocksTest, ThroughTheClientFunctions)
{
    INTER_VIDEO_ACCESS_CFG a{};
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 16, 11, &a, sizeof a, &returned, 1000), 1)
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, sizeof a);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 16, 11, &a, sizeof a, 1000), 1);
    EXPECT_EQ(m_services.block(kBlock, 11), demoInterVideoBlock(11));
    // The buffer size must match the kind exactly; one byte less is refused in both directions.
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 16, 11, &a, sizeof a - 1, 1000), 0);
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 16, 11, &a, sizeof a - 1, &returned, 1000), 0);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 16, 3, &a, sizeof a, 1000), 0);

    std::vector<unsigned char> wide(256, 0);
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 16, 51, wide.data(), 256, &returned, 1000), 1);
    EXPECT_EQ(returned, 256u);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 16, 51, wide.data(), 256, 1000), 1);
    EXPECT_EQ(m_services.block(kBlock, 51), demoInterVideoBlock(51));
    // A failed read leaves nothing returned.
    m_services.setBlock(kBlock, 51, demoInterVideoBlock(51).substr(1));
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 16, 51, wide.data(), 256, &returned, 1000), 0);
    // The last good read left 256 here, so zero proves that the failing call reset it.
    EXPECT_EQ(returned, 0u);
}
