// DNS, daylight saving time, alarm-centre and syslog blocks against the
// demo device: their texts and bytes, separators refused, untouched bytes
// kept, and the commands through the client functions.
#include "netsdk/config/tests/ConfigTestUtil.h"

using namespace configtest;

namespace {

// The third item has no field in the record; it is there to show that a write carries it through.
constexpr const char* kDnsText = "PrimaryIp=1.1.1.1::SecondaryIp=2.2.2.2::Extra=5";
// A flag, "&&", then the start and end rules separated by "::". A rule starts with year, month,
// week, day and hour. The flag is 3 so that the 1 the writer puts there can be told apart.
constexpr const char* kDstText = "3&&2026,3,5,0,2,0::2026,10,5,0,3,0";

std::string networkBlock()
{
    // The filler marks the bytes that the alarm-centre record does not cover; a write has to leave
    // them alone.
    std::string b(88, '\xA5');
    const char address[4] = {10, 0, 0, static_cast<char>(200)};
    for (int i = 0; i < 4; ++i) b[40 + static_cast<std::size_t>(i)] = address[i];
    // 8080 is 0x1F90, low byte first; the cast is there because 0x90 does not fit a signed char.
    b[44] = static_cast<char>(0x90);  // port 8080
    b[45] = 0x1F;
    b[84] = 1;
    return b;
}

// Two 32-bit values, low byte first: day 3 and hour 0x11, which is 17. The length is passed
// because the text would otherwise end at the first zero.
std::string reportBlock() { return std::string("\x03\0\0\0\x11\0\0\0", 8); }

// Stores the starting blocks for each test. The alarm centre is spread over two of them, block 2
// for address, port and switch and block 120 for the report schedule.
class ServiceBlocksTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        m_services.setBlock(40, 0, kDnsText);
        m_services.setBlock(0, 1, kDstText);
        m_services.setBlock(2, 0, networkBlock());
        m_services.setBlock(120, 0, reportBlock());
    }
};

}  // namespace

TEST_F(ServiceBlocksTest, DnsTextKeepsTheDevicesItemsAndRefusesSeparators)
{
    QXDEV_DNS_CFG d{};
    ASSERT_EQ(m_config->GetDevConfig_DNSCfg(dev(), &d, 1000), 0);
    EXPECT_STREQ(d.szPrimaryDns, "1.1.1.1");
    EXPECT_STREQ(d.szSecondaryDns, "2.2.2.2");
    std::strcpy(d.szPrimaryDns, "9.9.9.9");
    ASSERT_EQ(m_config->SetDevConfig_DNSCfg(dev(), &d, 1000), 0);
    // Only the changed address differs; the unchanged second item and the extra one come back as
    // the device had them.
    EXPECT_EQ(m_services.block(40, 0), "PrimaryIp=9.9.9.9::SecondaryIp=2.2.2.2::Extra=5");

    const std::size_t writes = m_services.writes();
    // Each of these would be read back as a different text: "::" begins a new item, "=" separates
    // key and value, and line ends do not belong in an address.
    for (const char* bad : {"1.1::2", "a=b", "1.1\r\n", "1.1\n"}) {
        QXDEV_DNS_CFG b = d;
        std::strcpy(b.szSecondaryDns, bad);
        EXPECT_EQ(m_config->SetDevConfig_DNSCfg(dev(), &b, 1000), code(NET_ILLEGAL_PARAM)) << bad;
    }
    // The count of writes has not moved, so the texts were refused before anything was sent.
    EXPECT_EQ(m_services.writes(), writes);
    m_services.setBlock(40, 0, "PrimaryIp=1.1.1.1");
    EXPECT_EQ(m_config->GetDevConfig_DNSCfg(dev(), &d, 1000), code(NET_RETURN_DATA_ERROR));
    // The write refuses the same text as the read, because it needs the device's current items to
    // build the new text.
    EXPECT_EQ(m_config->SetDevConfig_DNSCfg(dev(), &d, 1000), code(NET_RETURN_DATA_ERROR));
    m_services.setBlock(40, 0, "PrimaryIp=1.1.1.1:: ");
    EXPECT_EQ(m_config->GetDevConfig_DNSCfg(dev(), &d, 1000), code(NET_RETURN_DATA_ERROR));

    // Words are trimmed; an item without "=" reads as no address (not as the
    // splitter's out-of-range word); another key leaves the field alone.
    m_services.setBlock(40, 0, " primaryip = 3.3.3.3 :: SecondaryIp :: Extra = 6 ");
    // Filled beforehand so that the empty result below has to come from the read.
    std::strcpy(d.szSecondaryDns, "x");
    ASSERT_EQ(m_config->GetDevConfig_DNSCfg(dev(), &d, 1000), 0);
    EXPECT_STREQ(d.szPrimaryDns, "3.3.3.3");
    EXPECT_STREQ(d.szSecondaryDns, "");
    m_services.setBlock(40, 0, "Primary=3.3.3.3::SecondaryIp=4.4.4.4.4.4.4.4.4");
    ASSERT_EQ(m_config->GetDevConfig_DNSCfg(dev(), &d, 1000), 0);
    EXPECT_STREQ(d.szPrimaryDns, "3.3.3.3");
    // The stored word has 17 characters; the field takes 15, the length of the longest dotted
    // address.
    EXPECT_STREQ(d.szSecondaryDns, "4.4.4.4.4.4.4.4");  // 15 bytes
    m_services.setBlock(40, 0, " primaryip = 3.3.3.3 :: SecondaryIp :: Extra = 6 ");
    std::strcpy(d.szSecondaryDns, "5.5.5.5");
    ASSERT_EQ(m_config->SetDevConfig_DNSCfg(dev(), &d, 1000), 0);
    // The two address items are rebuilt with the keys in their standard spelling, while the extra
    // item is only trimmed outside and keeps the spaces around its "=".
    EXPECT_EQ(m_services.block(40, 0), "PrimaryIp=3.3.3.3::SecondaryIp=5.5.5.5::Extra = 6");

    // A text that would not fit the block's 512 bytes is refused.
    m_services.setBlock(40, 0, "PrimaryIp=1::SecondaryIp=2::" + std::string(482, 'e'));
    const std::size_t before = m_services.writes();
    // The stored text is 28 + 482 = 510 bytes and would fit as it is. The record's addresses have
    // 7 characters in place of 1, so the new text would be 12 longer, 522 bytes.
    EXPECT_EQ(m_config->SetDevConfig_DNSCfg(dev(), &d, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_services.writes(), before);
}

TEST_F(ServiceBlocksTest, DaylightSavingText)
{
    QXDEV_DST_CFG c{};
    ASSERT_EQ(m_config->GetDevConfig_DSTCfg(dev(), &c, 1000), 0);
    EXPECT_EQ(c.dwSize, sizeof c);
    EXPECT_EQ(c.nDSTFlag, 3);
    EXPECT_EQ(c.stDSTStart.nYear, 2026);
    EXPECT_EQ(c.stDSTStart.nMonth, 3);
    EXPECT_EQ(c.stDSTStart.nWeek, 5);
    EXPECT_EQ(c.stDSTStart.nHour, 2);
    EXPECT_EQ(c.stDSTEnd.nMonth, 10);
    EXPECT_EQ(c.stDSTEnd.nHour, 3);
    // The start rule has week 5, which makes it the week form; the rule below with week 0 and day
    // 12 gives type 0.
    EXPECT_EQ(c.nDSTType, 1);
    // The writer always leads with 1.
    ASSERT_EQ(m_config->SetDevConfig_DSTCfg(dev(), &c, 1000), 0);
    EXPECT_EQ(m_services.block(0, 1), "1&&2026,3,5,0,2,0::2026,10,5,0,3,0");
    m_services.setBlock(0, 1, "1&&2026,4,0,12");
    ASSERT_EQ(m_config->GetDevConfig_DSTCfg(dev(), &c, 1000), 0);
    EXPECT_EQ(c.stDSTStart.nDay, 12);
    // The text stops after the day, so the hour reads as 0. The missing end rule is cleared too,
    // although c still held the one from the read before.
    EXPECT_EQ(c.stDSTStart.nHour, 0);
    EXPECT_EQ(c.nDSTType, 0);
    EXPECT_EQ(c.stDSTEnd.nYear, 0);

    // No rules at all (or a blank text) reads as zero rules; an empty rule
    // text is refused.
    m_services.setBlock(0, 1, " 7 ");
    ASSERT_EQ(m_config->GetDevConfig_DSTCfg(dev(), &c, 1000), 0);
    // The flag stands alone here, without "&&", and its blanks are trimmed.
    EXPECT_EQ(c.nDSTFlag, 7);
    EXPECT_EQ(c.stDSTStart.nYear, 0);
    m_services.setBlock(0, 1, " ");
    ASSERT_EQ(m_config->GetDevConfig_DSTCfg(dev(), &c, 1000), 0);
    EXPECT_EQ(c.nDSTFlag, 0);
    // Here "&&" announces rules but none follow, unlike the plain flag above, which is accepted.
    for (const char* bad : {"1&&", "1&& "}) {
        m_services.setBlock(0, 1, bad);
        EXPECT_EQ(m_config->GetDevConfig_DSTCfg(dev(), &c, 1000), code(NET_RETURN_DATA_ERROR)) << bad;
    }
    m_services.setBlock(0, 1, "1&& 2026 , 5 ::");
    ASSERT_EQ(m_config->GetDevConfig_DSTCfg(dev(), &c, 1000), 0);
    EXPECT_EQ(c.stDSTStart.nYear, 2026);
    EXPECT_EQ(c.stDSTStart.nMonth, 5);
    // Nothing stands after "::", so the end rule is zero; only an empty rule text as a whole is an
    // error.
    EXPECT_EQ(c.stDSTEnd.nYear, 0);
}

TEST_F(ServiceBlocksTest, AlarmCentreKeepsTheNetworkBlocksOtherBytesAndReportsFailures)
{
    ALARMCENTER_UP_CFG a{};
    ASSERT_EQ(m_config->GetDevConfig_AlarmCenterCfg(dev(), &a, 1000), 0);
    EXPECT_STREQ(a.szAddress, "10.0.0.200");
    EXPECT_EQ(a.wPort, 8080);
    EXPECT_EQ(a.byEnable, 1);
    // The block has no such flag of its own: 1 means that the report schedule could be read.
    EXPECT_EQ(a.dwReportEnable, 1u);
    EXPECT_EQ(a.nReportDay, 3);
    EXPECT_EQ(a.nReportHour, 0x11);

    ASSERT_EQ(m_config->SetDevConfig_AlarmCenterCfg(dev(), &a, 1000), 0);
    // The 0xA5 bytes are still there, so the block was changed in place and not built anew.
    EXPECT_EQ(m_services.block(2, 0), networkBlock());
    EXPECT_EQ(m_services.block(120, 0), reportBlock());
    std::strcpy(a.szAddress, "192.168.1.7");
    a.nReportHour = 4;
    ASSERT_EQ(m_config->SetDevConfig_AlarmCenterCfg(dev(), &a, 1000), 0);
    // Only the four address bytes at 40 are expected to differ; port, switch and filler stay.
    std::string expected = networkBlock();
    const char address[4] = {static_cast<char>(192), static_cast<char>(168), 1, 7};
    for (int i = 0; i < 4; ++i) expected[40 + static_cast<std::size_t>(i)] = address[i];
    EXPECT_EQ(m_services.block(2, 0), expected);
    EXPECT_EQ(m_services.block(120, 0), std::string("\x03\0\0\0\x04\0\0\0", 8));

    // The schedule is written whatever the record's report flag says.
    a.dwReportEnable = 0;
    a.nReportDay = 5;
    ASSERT_EQ(m_config->SetDevConfig_AlarmCenterCfg(dev(), &a, 1000), 0);
    EXPECT_EQ(m_services.block(120, 0), std::string("\x05\0\0\0\x04\0\0\0", 8));

    // A device without the report schedule: read with the report off, and
    // a write is no failure.
    m_services.setBlock(120, 0, std::string(7, '\0'));
    ASSERT_EQ(m_config->GetDevConfig_AlarmCenterCfg(dev(), &a, 1000), 0);
    // A 7-byte schedule is one short of its two 32-bit values and counts as absent, which switches
    // the report off without failing the read.
    EXPECT_EQ(a.dwReportEnable, 0u);
    a.dwReportEnable = 1;
    ASSERT_EQ(m_config->SetDevConfig_AlarmCenterCfg(dev(), &a, 1000), 0);
    EXPECT_EQ(m_services.block(120, 0), std::string(7, '\0'));

    // A refused basic-block write is returned at once; a basic block that
    // cannot be read still lets the schedule be written, and is reported; a
    // refused schedule write is reported.
    m_services.setBlock(120, 0, reportBlock());
    a.nReportDay = 5;
    a.nReportHour = 4;
    m_services.setWriteStatus(2, 2);
    EXPECT_EQ(m_config->SetDevConfig_AlarmCenterCfg(dev(), &a, 1000), code(0x80000202));
    // Day 3 is still there and not the record's 5, so the schedule was not sent after the refusal.
    EXPECT_EQ(m_services.block(120, 0), reportBlock());
    m_services.setBlock(2, 0, std::string(87, '\0'));
    EXPECT_EQ(m_config->SetDevConfig_AlarmCenterCfg(dev(), &a, 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(m_services.block(2, 0), std::string(87, '\0'));
    // This time the schedule did go out, although the call returns the error of the basic block: a
    // failed read does not stop it, a refused write does.
    EXPECT_EQ(m_services.block(120, 0), std::string("\x05\0\0\0\x04\0\0\0", 8));
    m_services.setBlock(2, 0, networkBlock());
    // Both the block and its status have to be good again, so that the next error can come only
    // from the schedule.
    m_services.setWriteStatus(2, 0);
    m_services.setWriteStatus(120, 2);
    EXPECT_EQ(m_config->SetDevConfig_AlarmCenterCfg(dev(), &a, 1000), code(0x80000202));
}

TEST_F(ServiceBlocksTest, SyslogBlockIsWrittenWhole)
{
    // The filler must not survive the write, in contrast to the other blocks of this file.
    std::string b(1068, '\x11');
    b[0] = 2;
    std::memcpy(&b[4], "logs.example\0", 13);  // bytes 17 to 39 stay 0x11
    b[40] = 7;
    b[41] = 0;
    b[42] = 0;
    b[43] = 0;
    m_services.setBlock(58, 0, b);
    QXDEV_SYSLOG_REMOTE_SERVER s{};
    uint32_t returned = 0;
    ASSERT_EQ(m_config->GetDevConfig(dev(), 81, 0, &s, sizeof s, &returned, 1000), 0);
    EXPECT_EQ(returned, sizeof s);
    EXPECT_EQ(s.byServerFlag, 2);
    EXPECT_STREQ(s.szServer, "logs.example");
    // The address takes 36 bytes: 13 with its terminator and 23 of filler. The next byte in the
    // record is 0, which ends the text even when all 36 are used.
    EXPECT_EQ(std::string(s.szServer + 13, 24), std::string(23, '\x11') + '\0');  // the 36 bytes as they are
    EXPECT_EQ(s.nServerParam, 7);
    ASSERT_EQ(m_config->SetDevConfig_SyslogCfg(dev(), &s, 1000), 0);
    // Starts from zeros: the write takes nothing from the device's block, and what followed the
    // terminator in the address is cleared too.
    std::string expected(1068, '\0');
    expected[0] = 2;
    std::memcpy(&expected[4], "logs.example", 12);
    expected[40] = 7;
    EXPECT_EQ(m_services.block(58, 0), expected);
    // A 36-byte address goes whole, without a terminator.
    std::memset(s.szServer, 'a', sizeof s.szServer);
    ASSERT_EQ(m_config->SetDevConfig_SyslogCfg(dev(), &s, 1000), 0);
    // The address fills bytes 4 to 39, so the parameter's 7 at byte 40 follows directly.
    EXPECT_EQ(m_services.block(58, 0).substr(4, 37), std::string(36, 'a') + '\x07');
    // Read only through the command table.
    EXPECT_EQ(m_config->SetDevConfig(dev(), 81, 0, &s, sizeof s, 1000), code(NET_ILLEGAL_PARAM));
}

TEST_F(ServiceBlocksTest, ThroughTheClientFunctions)
{
    const struct {
        uint32_t command;
        uint32_t size;
        int type;
        int param;
    } rows[] = {
        {28, sizeof(QXDEV_DNS_CFG), 40, 0},
        {33, sizeof(QXDEV_DST_CFG), 0, 1},
        {34, sizeof(ALARMCENTER_UP_CFG), 2, 0},
    };
    // The fixture's text leads with 3, which the writer would turn into 1; with 1 from the start
    // the comparison before and after holds.
    m_services.setBlock(0, 1, "1&&2026,3,5,0,2,0::2026,10,5,0,3,0");
    for (const auto& r : rows) {
        const std::string before = m_services.block(r.type, r.param);
        // Filled with 'x' so that fields the read leaves out would be written back wrongly and
        // change the block.
        std::vector<char> buf(r.size, 'x');
        uint32_t returned = 0;
        ASSERT_EQ(CLIENT_GetDevConfig(m_login, r.command, 0, buf.data(), r.size, &returned, 1000), 1)
            << r.command << " " << std::hex << CLIENT_GetLastError();
        EXPECT_EQ(returned, r.size);
        ASSERT_EQ(CLIENT_SetDevConfig(m_login, r.command, 0, buf.data(), r.size, 1000), 1) << r.command;
        EXPECT_EQ(m_services.block(r.type, r.param), before) << r.command;
        EXPECT_EQ(CLIENT_GetDevConfig(m_login, r.command, 0, buf.data(), r.size - 1, &returned, 1000), 0);
    }
    // Command 34 also writes the report schedule, which the table does not list, so it is compared
    // separately.
    EXPECT_EQ(m_services.block(120, 0), reportBlock());
}

TEST_F(ServiceBlocksTest, TimeServerInTheDevicesForm)
{
    // The binary form.
    m_services.setSystemInfo(26, "DHCP:1:RequestIP&&NTP:1:AdjustSysTime");
    // Switch at byte 0, port 0x7B = 123 at 2, the address as four bytes at 4, period 0x3C = 60 at
    // 8 and time zone 0x0D = 13 at 12.
    const std::string block("\x01\x00\x7B\x00\x0A\x00\x00\x7B\x3C\x00\x00\x00\x0D\x00\x00\x00", 16);
    m_services.setBlock(19, 0, block);
    QXDEV_NTP_CFG t{};
    ASSERT_EQ(m_config->GetDevConfig_NTPCfg(dev(), &t, 1000), 0);
    EXPECT_EQ(t.byEnable, 1);
    EXPECT_EQ(t.nPort, 123);
    EXPECT_STREQ(t.szServerIP, "10.0.0.123");
    EXPECT_EQ(t.nUpdatePeriod, 60);
    EXPECT_EQ(t.nTimeZone, 13);
    // Tells which form was read: 0 for the binary one, 1 for the text form below. The number after
    // "NTP:" in the device's item list selects it.
    EXPECT_EQ(t.nAddressType, 0);
    uint32_t returned = 0;
    QXDEV_NTP_CFG c{};
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 29, 0, &c, sizeof c, &returned, 1000), 1);
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 29, 0, &c, sizeof c, 1000), 1);
    EXPECT_EQ(m_services.block(19, 0), block);
    m_services.setBlock(19, 0, block.substr(0, 15));
    EXPECT_EQ(m_config->GetDevConfig_NTPCfg(dev(), &t, 1000), code(NET_RETURN_DATA_ERROR));

    // The text form: keys in any order and case; a host holding colons survives.
    m_services.setSystemInfo(26, "NTP:2:AdjustSysTime");
    m_services.setBlock(19, 0, "timezone:5\r\nHOST:ntp.example:8123\r\nEnable:TRUE\r\nPort:123\r\nUpdateInterval:30\r\n\r\n");
    ASSERT_EQ(m_config->GetDevConfig_NTPCfg(dev(), &t, 1000), 0);
    EXPECT_EQ(t.nAddressType, 1);
    EXPECT_EQ(t.byEnable, 1);
    // The line is split at its first colon only, so the rest, with its own colon, belongs to the
    // host.
    EXPECT_STREQ(t.szDomainName, "ntp.example:8123");
    EXPECT_EQ(t.nPort, 123);
    EXPECT_EQ(t.nUpdatePeriod, 30);
    EXPECT_EQ(t.nTimeZone, 5);
    t.byEnable = 0;
    ASSERT_EQ(m_config->SetDevConfig_NTPCfg(dev(), &t, 1000), 0);
    // The writer uses its own order and spelling of the keys, whatever the device sent, and ends
    // the text with an empty line.
    EXPECT_EQ(m_services.block(19, 0),
              "Enable:false\r\nHost:ntp.example:8123\r\nPort:123\r\nUpdateInterval:30\r\nTimeZone:5\r\n\r\n");
    const std::size_t writes = m_services.writes();
    // Written as it is, this host would add a second "Enable" line to the text and contradict the
    // switch, so line ends are refused before sending.
    std::strcpy(t.szDomainName, "ntp\r\nEnable:true");
    EXPECT_EQ(m_config->SetDevConfig_NTPCfg(dev(), &t, 1000), code(NET_ILLEGAL_PARAM));
    EXPECT_EQ(m_services.writes(), writes);
    m_services.setBlock(19, 0, "Enable:true\r\n\r\nPort:1\r\n\r\n");
    // An empty line ends the text, so one in the middle with more keys after it is refused. The
    // form was already known by then, and the address type stays 1.
    EXPECT_EQ(m_config->GetDevConfig_NTPCfg(dev(), &t, 1000), code(NET_RETURN_DATA_ERROR));
    EXPECT_EQ(t.nAddressType, 1);
    // Words are trimmed; a text that cannot be read leaves the form unset.
    m_services.setBlock(19, 0, " Host : fe80::1 \r\nPort: 9\r\n\r\n");
    ASSERT_EQ(m_config->GetDevConfig_NTPCfg(dev(), &t, 1000), 0);
    EXPECT_STREQ(t.szDomainName, "fe80::1");
    EXPECT_EQ(t.nPort, 9);
    m_services.setReadStatus(19, 2);
    EXPECT_LT(m_config->GetDevConfig_NTPCfg(dev(), &t, 1000), 0);
    // Here the read itself fails, so even the 1 left by the earlier reads is reset.
    EXPECT_EQ(t.nAddressType, 0);
    // Reading works again, so the refusals below are due to the item list.
    m_services.setReadStatus(19, 0);

    // No "NTP" item, or a form the module does not know.
    for (const char* items : {"DHCP:1:RequestIP", "NTP:3:AdjustSysTime"}) {
        m_services.setSystemInfo(26, items);
        EXPECT_EQ(m_config->GetDevConfig_NTPCfg(dev(), &t, 1000), code(NET_UNSUPPORTED)) << items;
        EXPECT_EQ(m_config->SetDevConfig_NTPCfg(dev(), &t, 1000), code(NET_UNSUPPORTED)) << items;
    }
}
