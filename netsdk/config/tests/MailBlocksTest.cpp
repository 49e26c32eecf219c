// The mail command's full view of the mail text against the demo device:
// both forms, one or two servers, the device's own words kept, separators
// and over-long texts refused, and the client functions' round trip.
#include "netsdk/config/ConfigBlocks.h"

#include "netsdk/config/tests/ConfigTestUtil.h"
#include "tools/demo-device/DemoConfigBlocks.h"

#include <string>

using namespace configtest;

namespace {

// Fourteen words split by "&&"; w8, w9 and w10 are named after their zero-based place. The switch
// is word 11, followed by the SSL mode and the interval.
constexpr const char* kLong = "10.0.0.5:25&&a@x&&b@x&&c@x&&nvr@x&&mailer&&pw&&Alarm&&w8&&w9&&w10&&true&&1&&30";
// Sixteen words: "|" in the first one separates two servers, and the empty second and third
// receivers still hold their places. The closing False and True are read into byAnonymous and
// byAttachEnable.
constexpr const char* kSixteen =
    "s1:25|s2:465&&a@x&&&&&&nvr@x&&mailer&&pw&&Alarm&&w8&&w9&&w10&&true&&2&&60&&False&&True";

class MailBlocksTest : public ConfigTest {
protected:
    // Stores the text as block 11 and reads it through the mail command. The check is an EXPECT,
    // so the structure comes back even when an error is expected.
    QXDEV_MAIL_CFG read(const std::string& text, int expected = 0)
    {
        m_services.setBlock(11, 0, text);
        QXDEV_MAIL_CFG m{};
        EXPECT_EQ(m_config->GetDevConfig_MailCfg(dev(), &m, 1000), expected) << text;
        return m;
    }
};

}  // namespace

TEST_F(MailBlocksTest, LongAndShortFormsBothWays)
{
    QXDEV_MAIL_CFG m = read(kLong);
    EXPECT_STREQ(m.szMailServer, "10.0.0.5");
    EXPECT_EQ(m.wMailServerPort, 25);
    EXPECT_STREQ(m.szMailServer2, "");
    EXPECT_EQ(m.wMailServerPort2, 0);
    EXPECT_STREQ(m.szReceiver3, "c@x");
    EXPECT_STREQ(m.szSendAddress, "nvr@x");
    EXPECT_STREQ(m.szPassword, "pw");
    EXPECT_EQ(m.byEnable, 1);
    EXPECT_EQ(m.bySSLMode, 1);
    EXPECT_EQ(m.wSendInterval, 30);
    // The checks above do not look at w8 to w10; comparing the whole text shows that they survive
    // the round trip.
    ASSERT_EQ(m_config->SetDevConfig_MailCfg(dev(), &m, 1000), 0);
    EXPECT_EQ(m_services.block(11, 0), kLong);
    m.byEnable = 0;
    m.bySSLMode = 2;
    ASSERT_EQ(m_config->SetDevConfig_MailCfg(dev(), &m, 1000), 0);
    EXPECT_EQ(m_services.block(11, 0), "10.0.0.5:25&&a@x&&b@x&&c@x&&nvr@x&&mailer&&pw&&Alarm&&w8&&w9&&w10&&false&&2&&30");

    // Two servers: both read and written; a one-server device gets one.
    m = read(kSixteen);
    EXPECT_STREQ(m.szMailServer2, "s2");
    EXPECT_EQ(m.wMailServerPort2, 465);
    EXPECT_EQ(m.byAnonymous, 0);
    EXPECT_EQ(m.byAttachEnable, 1);
    ASSERT_EQ(m_config->SetDevConfig_MailCfg(dev(), &m, 1000), 0);
    EXPECT_EQ(m_services.block(11, 0), kSixteen);
    // m still holds s1 and s2 from the read before, so it is the stored text, not the structure,
    // that decides how many servers go out.
    m_services.setBlock(11, 0, kLong);
    ASSERT_EQ(m_config->SetDevConfig_MailCfg(dev(), &m, 1000), 0);
    EXPECT_EQ(m_services.block(11, 0).substr(0, 7), "s1:25&&");

    // A short text of twelve words whose switch is FALSE; the network
    // view's own form (ten words) keeps its two empty words.
    const std::string twelve = "m:25&&r&&&&&&s&&u&&p&&t&&w8&&w9&&w10&&FALSE";
    m = read(twelve);
    EXPECT_EQ(m.byEnable, 0);
    m.byEnable = 1;
    ASSERT_EQ(m_config->SetDevConfig_MailCfg(dev(), &m, 1000), 0);
    EXPECT_EQ(m_services.block(11, 0), "m:25&&r&&&&&&s&&u&&p&&t&&w8&&w9&&w10&&true");
    m = read(talvo::demo::kDemoMailText);
    EXPECT_EQ(m.byEnable, 1);
    EXPECT_STREQ(m.szUserName, "mailer");
    ASSERT_EQ(m_config->SetDevConfig_MailCfg(dev(), &m, 1000), 0);
    EXPECT_EQ(m_services.block(11, 0), talvo::demo::kDemoMailText);
    read("", code(NET_RETURN_DATA_ERROR));
}

TEST_F(MailBlocksTest, SeparatorsAndOverLongTextsAreRefused)
{
    QXDEV_MAIL_CFG m = read(kLong);
    // Compared after the six refused writes below, which must leave the device's block alone.
    const std::size_t writes = m_services.writes();
    for (const char* bad : {"a&&b", "a\r", "a\n"}) {
        QXDEV_MAIL_CFG b = m;
        std::strcpy(b.szTitle, bad);
        EXPECT_EQ(m_config->SetDevConfig_MailCfg(dev(), &b, 1000), code(NET_ILLEGAL_PARAM)) << bad;
    }
    // Inside the server word ":" starts the port and "|" the second server, so a name holding
    // either would be split differently when read back.
    for (const char* bad : {"a:b", "a|b"}) {
        QXDEV_MAIL_CFG b = m;
        std::strcpy(b.szMailServer, bad);
        EXPECT_EQ(m_config->SetDevConfig_MailCfg(dev(), &b, 1000), code(NET_ILLEGAL_PARAM)) << bad;
    }
    // Fields at their full sizes do not fit the device's 1024 bytes.
    m_services.setBlock(11, 0, kSixteen);
    // The sixteen-word text is stored first so that both server names count. Four addresses of 127
    // bytes and a title of 63 make 571; the servers, user and password carry the text past the
    // limit.
    QXDEV_MAIL_CFG full = m;
    std::memset(full.szMailServer, 's', sizeof full.szMailServer - 1);
    std::memset(full.szMailServer2, 's', sizeof full.szMailServer2 - 1);
    std::memset(full.szUserName, 'u', sizeof full.szUserName - 1);
    std::memset(full.szPassword, 'p', sizeof full.szPassword - 1);
    for (char* f : {full.szReceiver1, full.szReceiver2, full.szReceiver3, full.szSendAddress})
        std::memset(f, 'r', 127);
    std::memset(full.szTitle, 't', 63);
    EXPECT_EQ(m_config->SetDevConfig_MailCfg(dev(), &full, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_services.writes(), writes);
    std::string text;
    // An empty old text counts as bad device data, a null one as the caller's mistake.
    EXPECT_EQ(devconfig::BulidMailStringEx(text, "", &m), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(devconfig::BulidMailStringEx(text, nullptr, &m), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(devconfig::ParseMailStringEx("", &m), -1);
}

TEST_F(MailBlocksTest, ThroughTheClientFunctions)
{
    m_services.setBlock(11, 0, kSixteen);
    QXDEV_MAIL_CFG m{};
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 27, 0, &m, sizeof m, &returned, 1000), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, sizeof m);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 27, 0, &m, sizeof m, 1000), 1);
    EXPECT_EQ(m_services.block(11, 0), kSixteen);
    // A buffer one byte short of the structure is refused; the client functions report failure as
    // 0.
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 27, 0, &m, sizeof m - 1, &returned, 1000), 0);
}
