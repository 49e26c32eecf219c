// Network service blocks against the demo device: dynamic DNS, URL, FTP,
// active registration and the sniffer, their texts and bytes both ways,
// separators and counts refused, untouched bytes kept, and the client
// functions' round trip.
#include "netsdk/config/tests/ConfigTestUtil.h"
#include "tools/demo-device/DemoConfigBlocks.h"

#include <string>
#include <vector>

using namespace configtest;

namespace {

class NetServiceBlocksTest : public ConfigTest {
protected:
    // The base class starts the device first; the images installed afterwards are the stored
    // blocks that the round trips below compare against.
    void SetUp() override
    {
        ConfigTest::SetUp();
        talvo::demo::installNetworkServiceImages(m_services);
    }
    // Reads the ability word the device object holds. f starts at zero, so a get_info call that
    // leaves it alone counts as no abilities.
    int32_t features()
    {
        int32_t f = 0;
        dev()->get_info(dev(), DeviceInfo::QueryAbility, &f);
        return f;
    }
};

}  // namespace

TEST_F(NetServiceBlocksTest, DynamicDnsEntriesBothWays)
{
    QXDEV_MULTI_DDNS_CFG d{};
    ASSERT_EQ(m_config->GetDevConfig_MultiDdnsCfg(dev(), d, 1000), 0);
    // d was zeroed and passed without a size, so the size found here was filled in by the read.
    EXPECT_EQ(d.dwSize, sizeof d);
    ASSERT_EQ(d.dwServerCount, 2u);
    const QX_DDNS_SERVER_CFG& a = d.stServers[0];
    EXPECT_EQ(a.dwId, 1u);
    EXPECT_EQ(a.byEnable, 1);
    EXPECT_STREQ(a.szProtocol, "QuickDDNS");
    EXPECT_STREQ(a.szServerAddress, "ddns.example");
    EXPECT_EQ(a.dwPort, 80u);
    EXPECT_STREQ(a.szDomainName, "cam1.example");
    EXPECT_STREQ(a.szUserName, "ddns-user");
    EXPECT_STREQ(a.szPassword, "ddns-pw");
    EXPECT_STREQ(a.szExtra, "x");
    EXPECT_EQ(a.dwKeepAlive, 600u);
    EXPECT_EQ(d.stServers[1].dwKeepAlive, 300u);
    // Bit 0x8 is checked after a read whose entries carry a keep-alive time; bits 0x10 and 0x20,
    // set further down, go with the e-mail address and the default host.
    EXPECT_NE(features() & 0x8, 0);
    ASSERT_EQ(m_config->SetDevConfig_MultiDdnsCfg(dev(), &d, 1000), 0);
    EXPECT_EQ(m_services.block(140, 0), talvo::demo::kDemoDdnsText);

    // A device with e-mail addresses but no host mode: its entries end with
    // the address, which reads back.
    int32_t email = 0x10;
    dev()->set_info(dev(), DeviceInfo::QueryAbility, &email);
    std::strcpy(d.stServers[0].szEmail, "me@example");
    ASSERT_EQ(m_config->SetDevConfig_MultiDdnsCfg(dev(), &d, 1000), 0);
    // Fields are split by "&&" and entries by "::". The second server has no address, yet its
    // entry keeps the separator after 300, so the field is present but empty.
    EXPECT_EQ(m_services.block(140, 0),
              "1&&1&&QuickDDNS&&ddns.example&&80&&cam1.example&&ddns-user&&ddns-pw&&x&&600&&me@example::"
              "2&&0&&NO-IP&&dynupdate.example&&8245&&cam2.example&&u2&&p2&&e2&&300&&");
    QXDEV_MULTI_DDNS_CFG back{};
    ASSERT_EQ(m_config->GetDevConfig_MultiDdnsCfg(dev(), back, 1000), 0);
    EXPECT_STREQ(back.stServers[0].szEmail, "me@example");
    // With the host mode too.
    int32_t host = 0x20;
    dev()->set_info(dev(), DeviceInfo::QueryAbility, &host);
    // The host mode is switched on for the second server alone; the first one must still read 0,
    // which shows that the value belongs to its entry.
    d.stServers[1].byDefaultHost = 1;
    std::strcpy(d.stServers[1].szDefaultHostName, "nvr-default");
    ASSERT_EQ(m_config->SetDevConfig_MultiDdnsCfg(dev(), &d, 1000), 0);
    ASSERT_EQ(m_config->GetDevConfig_MultiDdnsCfg(dev(), back, 1000), 0);
    EXPECT_EQ(back.stServers[1].byDefaultHost, 1);
    EXPECT_STREQ(back.stServers[1].szDefaultHostName, "nvr-default");
    EXPECT_EQ(back.stServers[0].byDefaultHost, 0);

    // Eleven entries read as ten; a text ending with "::" fails after its entries.
    std::string eleven;
    // The "::" goes between entries and not after the last, because a closing "::" makes the read
    // fail, as the next case shows. Nine fields per entry leave out the keep-alive time and what
    // follows it.
    for (int i = 0; i < 11; ++i) eleven += (i != 0 ? "::" : "") + std::to_string(i) + "&&1&&p&&s&&1&&d&&u&&w&&e";
    m_services.setBlock(140, 0, eleven);
    ASSERT_EQ(m_config->GetDevConfig_MultiDdnsCfg(dev(), back, 1000), 0);
    EXPECT_EQ(back.dwServerCount, 10u);
    m_services.setBlock(140, 0, "1&&1&&p&&s&&1&&d&&u&&w&&e::");
    // The result is -1, but the entry before the closing "::" has been stored and counted. A
    // caller that ignores the result would therefore see one server.
    EXPECT_EQ(m_config->GetDevConfig_MultiDdnsCfg(dev(), back, 1000), -1);
    EXPECT_EQ(back.dwServerCount, 1u);
    // An entry shorter than its mandatory fields: its last field is not taken.
    m_services.setBlock(140, 0, "1&&1&&p&&s&&8080");
    ASSERT_EQ(m_config->GetDevConfig_MultiDdnsCfg(dev(), back, 1000), 0);
    EXPECT_EQ(back.dwServerCount, 1u);
    EXPECT_STREQ(back.stServers[0].szServerAddress, "s");
    EXPECT_EQ(back.stServers[0].dwPort, 0u);
    // An id of 32 digits fails the read with -1, not with NET_RETURN_DATA_ERROR.
    m_services.setBlock(140, 0, std::string(32, '9') + "&&1");
    EXPECT_EQ(m_config->GetDevConfig_MultiDdnsCfg(dev(), back, 1000), -1);

    // Refusals: separators, more than ten servers; none sends nothing.
    const std::size_t writes = m_services.writes();
    for (const char* bad : {"a&&b", "a::b", "a\r\n"}) {
        QXDEV_MULTI_DDNS_CFG b = d;
        // The bad text goes into the second server, so a check that stopped at the first entry
        // would let it through.
        std::strcpy(b.stServers[1].szPassword, bad);
        EXPECT_EQ(m_config->SetDevConfig_MultiDdnsCfg(dev(), &b, 1000), code(NET_ILLEGAL_PARAM)) << bad;
    }
    QXDEV_MULTI_DDNS_CFG b = d;
    b.dwServerCount = 11;
    EXPECT_EQ(m_config->SetDevConfig_MultiDdnsCfg(dev(), &b, 1000), code(NET_ILLEGAL_PARAM));
    // Zero servers is not an error: the call returns 0, yet the write count below stays the same,
    // so the list on the device is not emptied this way.
    b.dwServerCount = 0;
    EXPECT_EQ(m_config->SetDevConfig_MultiDdnsCfg(dev(), &b, 1000), 0);
    EXPECT_EQ(m_services.writes(), writes);
}

TEST_F(NetServiceBlocksTest, UrlTextBothWays)
{
    QXDEV_URL_CFG u{};
    ASSERT_EQ(m_config->GetDevConfig_UrlCfg(dev(), u, 1000), 0);
    EXPECT_EQ(u.byEnable, 1);
    EXPECT_EQ(u.nValue1, 2);
    EXPECT_STREQ(u.szAddress, "10.0.0.1");
    EXPECT_EQ(u.wPort, 80);
    EXPECT_EQ(u.nValue2, 3);
    EXPECT_STREQ(u.szText1, "a");
    EXPECT_STREQ(u.szText2, "b");
    EXPECT_STREQ(u.szText3, "c");
    ASSERT_EQ(m_config->SetDevConfig_UrlCfg(dev(), &u, 1000), 0);
    EXPECT_EQ(m_services.block(36, 0), talvo::demo::kDemoUrlText);

    // The first text has an address of sixteen characters, one more than the longest dotted IPv4
    // address. The second has eleven fields where the form has ten, two of them empty between b
    // and c.
    for (const char* bad : {"1::2::1234567890123456::80::3::a::b::::::c", "1::2::a::80::3::a::b::::::c::d"}) {
        m_services.setBlock(36, 0, bad);
        EXPECT_EQ(m_config->GetDevConfig_UrlCfg(dev(), u, 1000), -1) << bad;
    }
    // An empty block is reported as NET_RETURN_DATA_ERROR, unlike the -1 for a text that is there
    // but does not parse.
    m_services.setBlock(36, 0, "");
    EXPECT_EQ(m_config->GetDevConfig_UrlCfg(dev(), u, 1000), code(NET_RETURN_DATA_ERROR));
    const std::size_t writes = m_services.writes();
    // The stored block is still empty here, but the error expected is the one for the caller's
    // text.
    std::strcpy(u.szText2, "x::y");
    EXPECT_EQ(m_config->SetDevConfig_UrlCfg(dev(), &u, 1000), code(NET_ILLEGAL_PARAM));
    std::strcpy(u.szText2, "x\n");
    EXPECT_EQ(m_config->SetDevConfig_UrlCfg(dev(), &u, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_services.writes(), writes);
}

TEST_F(NetServiceBlocksTest, FtpBlockBothWaysKeepingUntouchedBytes)
{
    // Held on the heap because the structure is large: its periods run at least to index
    // [15][6][1]. make_unique also zeroes it.
    auto f = std::make_unique<QXDEV_FTP_PROTO_CFG>();
    ASSERT_EQ(m_config->GetDevConfig_FtpCfg(dev(), *f, 1000), 0);
    EXPECT_EQ(f->dwSize, sizeof *f);
    EXPECT_EQ(f->byEnable, 1);
    EXPECT_STREQ(f->szHostIp, "10.0.0.21");
    EXPECT_EQ(f->wHostPort, 21);
    EXPECT_EQ(f->byOption1, 3);
    EXPECT_EQ(f->byOption2, 4);
    EXPECT_EQ(f->byOption3, 9);
    EXPECT_STREQ(f->szDirectory, "/uploads");
    EXPECT_STREQ(f->szUserName, "ftp-user");
    EXPECT_STREQ(f->szPassword, "ftp-pass");
    EXPECT_EQ(f->dwValue1, 77u);
    EXPECT_EQ(f->dwValue2, 88u);
    // Bits 0 and 16. Further down, with the storage ability gone from the list, the same block
    // reads as 1, so bit 16 comes from the ability and not from the block.
    EXPECT_EQ(f->dwStorePosition, 0x10001u);
    // By the offsets used below, this period lies at 388 + 72 = 460 in the block.
    const QX_FTP_PERIOD& p = f->stPeriods[0][1][0];
    EXPECT_EQ(p.stSect.iBeginHour, 8);
    EXPECT_EQ(p.stSect.iEndHour, 18);
    EXPECT_EQ(p.stSect.iEndMin, 30);
    EXPECT_EQ(p.stSect.bEnable, 0);
    EXPECT_EQ(p.byFlags[0], 1);
    EXPECT_EQ(p.byFlags[1], 0);
    ASSERT_EQ(m_config->SetDevConfig_FtpCfg(dev(), f.get(), 1000), 0);
    EXPECT_EQ(m_services.block(37, 0), talvo::demo::demoFtpBlock());

    // A directory of 239 bytes ending with the first byte of a two-byte
    // character goes as its first 238 bytes; byte 251 stays the device's.
    std::memset(f->szDirectory, 'd', 238);
    // 0xC3 opens a two-byte UTF-8 character whose second byte is missing. Sending it would leave
    // half a character in the device's directory.
    f->szDirectory[238] = static_cast<char>(0xC3);
    f->szDirectory[239] = '\0';
    // The highest indexes the block has room for are used, so a wrong stride in any of the three
    // dimensions would put the change at another offset.
    f->stPeriods[15][6][1].byFlags[2] = 1;
    f->stPeriods[15][6][1].stSect.iEndSec = 59;
    ASSERT_EQ(m_config->SetDevConfig_FtpCfg(dev(), f.get(), 1000), 0);
    std::string want = talvo::demo::demoFtpBlock();
    // The directory starts at byte 12, so 238 bytes end at 249 and the terminator goes to 250.
    want.replace(12, 238, std::string(238, 'd'));
    want[250] = '\0';
    // A period takes 36 bytes, two make 72, and seven of those make 504. That gives 388 + 7560 +
    // 432 + 36 = 8416, with the end second at 8421 and the third flag at 8432.
    const std::size_t last = 388 + 504 * 15 + 72 * 6 + 36;
    want[last + 5] = 59;
    want[last + 16] = 1;
    EXPECT_EQ(m_services.block(37, 0), want);
    ASSERT_EQ(m_config->GetDevConfig_FtpCfg(dev(), *f, 1000), 0);
    EXPECT_EQ(std::strlen(f->szDirectory), 238u);

    // Without the storage ability the device offers FTP only; a short block is refused.
    m_services.setSystemInfo(26, "AutoRegister:1:Login");
    ASSERT_EQ(m_config->GetDevConfig_FtpCfg(dev(), *f, 1000), 0);
    EXPECT_EQ(f->dwStorePosition, 1u);
    m_services.setBlock(37, 0, std::string(8579, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_FtpCfg(dev(), *f, 1000), code(NET_RETURN_DATA_ERROR));
    const std::size_t writes = m_services.writes();
    // The write fails with the same data error as the read: it builds on the block the device
    // holds, which is how untouched bytes are kept, so a block it cannot use stops it before
    // anything is sent.
    EXPECT_EQ(m_config->SetDevConfig_FtpCfg(dev(), f.get(), 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(m_services.writes(), writes);
}

TEST_F(NetServiceBlocksTest, RegistrationServersAsTheDeviceCountsThem)
{
    QXDEV_REGISTER_SERVER r{};
    ASSERT_EQ(m_config->GetDevConfig_AutoRegisterCfg(dev(), &r, 1000), 0);
    EXPECT_EQ(r.dwSize, sizeof r);
    ASSERT_EQ(r.byServerNum, 2);
    // The first address has 35 characters and is delivered in szLongAddress with byLongAddress set
    // and szAddress empty. The second is short and goes the other way, so code using the list must
    // look at the flag first.
    EXPECT_EQ(r.stServers[0].byLongAddress, 1);
    EXPECT_STREQ(r.stServers[0].szLongAddress, "registration-server-one.example.net");
    EXPECT_STREQ(r.stServers[0].szAddress, "");
    EXPECT_EQ(r.stServers[0].nPort, 7000);
    EXPECT_STREQ(r.stServers[1].szAddress, "10.0.0.2");
    EXPECT_EQ(r.stServers[1].nPort, 7001);
    EXPECT_EQ(r.bServerEnable, 1);
    EXPECT_STREQ(r.szDeviceID, "dev01");
    ASSERT_EQ(m_config->SetDevConfig_AutoRegisterCfg(dev(), &r, 1000), 0);
    EXPECT_EQ(m_services.block(241, 0), talvo::demo::kDemoRegisterText);
    // The device's count holds, whatever the caller's says.
    for (uint8_t n : {0, 3, 11}) {
        QXDEV_REGISTER_SERVER b = r;
        b.byServerNum = n;
        std::strcpy(b.stServers[1].szAddress, "10.0.0.9");
        std::strcpy(b.stServers[2].szAddress, "10.0.0.3");
        ASSERT_EQ(m_config->SetDevConfig_AutoRegisterCfg(dev(), &b, 1000), 0) << int(n);
        EXPECT_EQ(m_services.block(241, 0), "registration-server-one.example.net::7000&&10.0.0.9::7001||1|dev01");
    }
    m_services.setBlock(241, 0, talvo::demo::kDemoRegisterText);

    const std::size_t writes = m_services.writes();
    for (const char* bad : {"a&&b", "a::b", "a|b", "a\r"}) {
        QXDEV_REGISTER_SERVER b = r;
        std::strcpy(b.stServers[1].szAddress, bad);
        EXPECT_EQ(m_config->SetDevConfig_AutoRegisterCfg(dev(), &b, 1000), code(NET_ILLEGAL_PARAM)) << bad;
        // Starting again from r removes the bad address, so that a refusal can come from the
        // device ID alone.
        b = r;
        std::strcpy(b.szDeviceID, bad);
        // The ID is the last part of the text, after a single "|". The test asks for a refusal of
        // "|" and the carriage return there, and makes no demand about "&&" or "::".
        if (std::strstr(bad, "|") != nullptr || std::strchr(bad, '\r') != nullptr) {
            EXPECT_EQ(m_config->SetDevConfig_AutoRegisterCfg(dev(), &b, 1000), code(NET_ILLEGAL_PARAM)) << bad;
        }
    }
    EXPECT_EQ(m_services.writes(), writes);

    // Texts that break the form; a device without the ability.
    for (const char* bad : {"10.0.0.2::7001|1|dev01", "10.0.0.2::7001||1dev01",
                            "10.0.0.2::7001||1|012345678901234567890123456789012", "||1|dev"}) {
        m_services.setBlock(241, 0, bad);
        EXPECT_EQ(m_config->GetDevConfig_AutoRegisterCfg(dev(), &r, 1000), code(NET_RETURN_DATA_ERROR)) << bad;
    }
    // The block still holds the last broken text, so getting NET_UNSUPPORTED instead of a data
    // error shows that the ability is checked before the text is parsed.
    m_services.setSystemInfo(26, "NetSniffer:1:NetSniffer");
    EXPECT_EQ(m_config->GetDevConfig_AutoRegisterCfg(dev(), &r, 1000), code(NET_UNSUPPORTED));
    EXPECT_EQ(m_config->SetDevConfig_AutoRegisterCfg(dev(), &r, 1000), code(NET_UNSUPPORTED));
}

TEST_F(NetServiceBlocksTest, SnifferBlockBothWays)
{
    auto s = std::make_unique<QXDEV_SNIFFER_CFG>();
    ASSERT_EQ(m_config->GetDevConfig_SnifferCfg(dev(), s.get(), 1000), 0);
    const QX_SNIFFER_GROUP& g = s->stGroups[0];
    EXPECT_STREQ(g.szSrcIP, "192.168.0.5");
    EXPECT_EQ(g.dwSrcPort, 9000u);
    EXPECT_STREQ(g.szDestIP, "192.168.0.6");
    EXPECT_EQ(g.dwDestPort, 9001u);
    EXPECT_EQ(g.stFrames[0].stFrameId.nOffset, 2);
    EXPECT_EQ(g.stFrames[0].stFrameId.nLength, 4);
    EXPECT_STREQ(g.stFrames[0].stFrameId.szKey, "ATM");
    EXPECT_EQ(g.dwValue1, 5u);
    EXPECT_EQ(g.dwValue2, 6u);
    ASSERT_EQ(m_config->SetDevConfig_SnifferCfg(dev(), s.get(), 1000), 0);
    EXPECT_EQ(m_services.block(15, 0), talvo::demo::demoSnifferBlock());
    std::strcpy(s->stGroups[3].szDestIP, "10.9.9.9");
    ASSERT_EQ(m_config->SetDevConfig_SnifferCfg(dev(), s.get(), 1000), 0);
    std::string want = talvo::demo::demoSnifferBlock();
    want.replace(3 * 1152 + 8, 4, std::string("\x0A\x09\x09\x09", 4));
    EXPECT_EQ(m_services.block(15, 0), want);
    // With the sniffer gone from the ability list, reading and writing are both refused, although
    // the block itself is still good.
    m_services.setSystemInfo(26, "AutoRegister:1:Login");
    EXPECT_EQ(m_config->GetDevConfig_SnifferCfg(dev(), s.get(), 1000), code(NET_UNSUPPORTED));
    EXPECT_EQ(m_config->SetDevConfig_SnifferCfg(dev(), s.get(), 1000), code(NET_UNSUPPORTED));
}

TEST_F(NetServiceBlocksTest, ThroughTheClientFunctions)
{
    // Pairs a client command with its structure size and the block type it ends up in, such as
    // command 12 with block 140.
    const struct {
        uint32_t command;
        uint32_t size;
        int type;
    } rows[] = {
        {12, sizeof(QXDEV_MULTI_DDNS_CFG), 140}, {14, sizeof(QXDEV_URL_CFG), 36},
        {15, sizeof(QXDEV_FTP_PROTO_CFG), 37},   {23, sizeof(QXDEV_REGISTER_SERVER), 241},
        {26, sizeof(QXDEV_SNIFFER_CFG), 15},
    };
    for (const auto& r : rows) {
        const std::string before = m_services.block(r.type, 0);
        // Filling the buffer with 'x' means the read cannot lean on a zeroed structure or a size
        // set by the caller. Leftover bytes in a field that is sent would change the block
        // compared below.
        std::vector<char> buf(r.size, 'x');
        uint32_t returned = 0;
        ASSERT_EQ(CLIENT_GetDevConfig(m_login, r.command, 0, buf.data(), r.size, &returned, 1000), 1)
            << r.command << " " << std::hex << CLIENT_GetLastError();
        EXPECT_EQ(returned, r.size);
        ASSERT_EQ(CLIENT_SetDevConfig(m_login, r.command, 0, buf.data(), r.size, 1000), 1) << r.command;
        EXPECT_EQ(m_services.block(r.type, 0), before) << r.command;
        // One byte less than the structure is refused in both directions.
        EXPECT_EQ(CLIENT_GetDevConfig(m_login, r.command, 0, buf.data(), r.size - 1, &returned, 1000), 0);
        EXPECT_EQ(CLIENT_SetDevConfig(m_login, r.command, 0, buf.data(), r.size - 1, 1000), 0);
    }
}
