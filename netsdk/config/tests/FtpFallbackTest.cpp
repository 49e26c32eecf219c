// FTP upload settings (command 80) of devices without the extended block:
// read and written through the older FTP block of the binary configuration,
// against the demo device.
#include "netsdk/config/NumberedConfig.h"

#include "netsdk/config/tests/ConfigTestUtil.h"

#include <vector>

using namespace configtest;

namespace {

constexpr int kWait = 1000;
constexpr int kExtendedType = 57;
constexpr int kOlderType = 37;
constexpr std::size_t kExtendedSize = 14916;
constexpr std::size_t kOlderSize = 8580;
constexpr uint8_t kRefused = 1;  // a read's reply status: the device does not know the type


// Period 1 of day 2 of channel 1 (36 bytes a period).
constexpr std::size_t kPeriod = 388 + ((1 * 7 + 2) * 2 + 1) * 36;

// The settings both blocks share, at their common offsets.
std::string olderBlock()
{
    std::string b(kOlderSize, '\0');
    put32(b, 0, 1);
    const unsigned char address[4] = {192, 168, 7, 9};
    std::memcpy(b.data() + 4, address, 4);
    b[8] = 21;
    b[10] = 3;  // first setting byte
    b[11] = 4;  // second (the device's own)
    std::memcpy(b.data() + 12, "pictures", 8);
    std::memcpy(b.data() + 252, "uploader", 8);
    std::memcpy(b.data() + 316, "secret", 6);
    put32(b, 380, 64);
    put32(b, 384, 15);
    for (std::size_t i = 0; i < 6; ++i) b[kPeriod + i] = static_cast<char>(i + 1);
    put32(b, kPeriod + 12, 1);  // the alarm flag
    put32(b, 8452, 0x2);       // the further setting
    return b;
}

class FtpFallbackTest : public ConfigTest {
protected:
    int get(QXDEV_FTP_PROTO_CFG_EX& cfg)
    {
        uint32_t returned = 0;
        if (!CLIENT_GetDevConfig(m_login, 80, 0, &cfg, sizeof cfg, &returned, kWait))
            return static_cast<int>(CLIENT_GetLastError());
        return returned == sizeof cfg ? 0 : -1;
    }
    int set(QXDEV_FTP_PROTO_CFG_EX& cfg)
    {
        return CLIENT_SetDevConfig(m_login, 80, 0, &cfg, sizeof cfg, kWait) ? 0
                                                                           : static_cast<int>(CLIENT_GetLastError());
    }
    std::size_t writesOf(int type) const
    {
        std::size_t n = 0;
        for (const auto& r : m_services.requests()) n += r.command == 0xC1 && r.type == type ? 1 : 0;
        return n;
    }
};

}  // namespace

TEST_F(FtpFallbackTest, ADeviceWithoutTheExtendedBlockIsServedByTheOlderOne)
{
    m_services.setReadStatus(kExtendedType, kRefused);
    m_services.setBlock(kOlderType, 0, olderBlock());
    auto cfg = std::make_unique<QXDEV_FTP_PROTO_CFG_EX>();
    ASSERT_EQ(get(*cfg), 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(cfg->dwSize, sizeof *cfg);
    EXPECT_EQ(cfg->byEnable, 1);
    EXPECT_STREQ(cfg->szServerAddress, "192.168.7.9");
    EXPECT_EQ(cfg->wServerPort, 21);
    EXPECT_STREQ(cfg->szRemoteDir, "pictures");
    EXPECT_STREQ(cfg->szLoginUser, "uploader");
    EXPECT_STREQ(cfg->szLoginPassword, "secret");
    EXPECT_EQ(cfg->nFileLength, 64);
    EXPECT_EQ(cfg->nInterval, 15);
    const QX_FTP_TIME_SECT& p = cfg->stChannelTime[1][2][1];
    EXPECT_EQ(p.stSect.bEnable, 0);
    EXPECT_EQ(p.stSect.iBeginHour, 1);
    EXPECT_EQ(p.stSect.iEndSec, 6);
    EXPECT_EQ(p.byFlag1, 0);
    EXPECT_EQ(p.byFlag2, 1);
    EXPECT_EQ(p.byFlag3, 0);
    EXPECT_EQ(cfg->byProtocol, 3);
    EXPECT_EQ(cfg->bySetting2, 4);
    EXPECT_EQ(cfg->dwSetting, 2u);
    // What the older block lacks stays as the ability record left it.
    EXPECT_EQ(cfg->dwProtocolAbility, 0u);
    for (const QX_FTP_CHANNEL_RECORD& c : cfg->struChannel) {
        EXPECT_EQ(c.dwSetting, 0u);
        EXPECT_EQ(c.szFirst[0], '\0');
    }

    // The write goes to the older block: the same settings leave it as it
    // was, a changed one changes its own bytes.
    ASSERT_EQ(set(*cfg), 0) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(m_services.block(kOlderType, 0), olderBlock());
    cfg->nInterval = 600;
    cfg->stChannelTime[1][2][1].byFlag3 = 1;
    cfg->bySetting2 = 99;  // the device's own
    ASSERT_EQ(set(*cfg), 0) << std::hex << CLIENT_GetLastError();
    std::string expected = olderBlock();
    put32(expected, 384, 600);
    put32(expected, kPeriod + 16, 1);
    EXPECT_EQ(m_services.block(kOlderType, 0), expected);
    EXPECT_EQ(writesOf(kExtendedType), 0u);
}

TEST_F(FtpFallbackTest, WhenTheFallbackIsTakenAndWhatItReports)
{
    struct Case {
        const char* what;
        uint8_t extendedStatus;  // the extended block's read status (0: answered)
        std::size_t extendedCut;  // bytes the extended reply falls short
        uint8_t olderStatus;
        int read;                 // the read's result
        int extendedWrites;       // writes of either block by one write
        int olderWrites;
    };
    const Case cases[] = {
        {"both blocks", 0, 0, 0, 0, 1, 0},
        {"only the older block", kRefused, 0, 0, 0, 0, 1},
        {"an extended block of the wrong length", 0, 16, 0, code(NET_RETURN_DATA_ERROR), 0, 1},
        {"neither block", kRefused, 0, kRefused, code(0x80000019), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_services.setBlock(kExtendedType, 0, std::string(kExtendedSize, '\0'));
        m_services.setBlock(kOlderType, 0, olderBlock());
        m_services.setReadStatus(kExtendedType, c.extendedStatus);
        m_services.setShortReply(kExtendedType, c.extendedCut);
        m_services.setReadStatus(kOlderType, c.olderStatus);
        auto cfg = std::make_unique<QXDEV_FTP_PROTO_CFG_EX>();
        EXPECT_EQ(get(*cfg), c.read);
        const std::size_t extended = writesOf(kExtendedType);
        const std::size_t older = writesOf(kOlderType);
        const int written = set(*cfg);
        EXPECT_EQ(written, c.olderStatus != 0 && c.extendedStatus != 0 ? code(0x80000019) : 0);
        EXPECT_EQ(writesOf(kExtendedType) - extended, static_cast<std::size_t>(c.extendedWrites));
        EXPECT_EQ(writesOf(kOlderType) - older, static_cast<std::size_t>(c.olderWrites));
    }
}
