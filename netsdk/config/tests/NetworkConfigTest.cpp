// The network configuration (command 2) against the demo device: the host
// and mail texts, the card lists matched by name, the basic block read
// before anything is written, the mail text written only when the caller
// changed it, separators refused, and the client functions' round trip.
#include "netsdk/config/ConfigBlocks.h"

#include "netsdk/config/tests/ConfigTestUtil.h"
#include "netsdk/transport/platform/LogManager.h"
#include "tools/demo-device/DemoConfigBlocks.h"
#include "tools/testsupport/TestSupport.h"

#include <string>
#include <vector>

using namespace configtest;

namespace {

// The result of a network write in which some part failed; other parts may already have reached
// the device.
constexpr uint32_t kPartly = 0x80000038;

// Builds a block as the device holds it: a four-byte prefix with the value in its first byte and
// zeros in the other three, then the fields. The value is inverted: 0 means on and 1 means off.
std::string hostText(uint32_t value, const std::string& fields)
{
    std::string t(4, '\0');
    t[0] = static_cast<char>(value);
    return t + fields;
}

// Parses one text, checks the result code and hands back the record. Whatever the parser puts in
// its separate text buffer goes to extra: the address for PPPoE, the host's name for a domain
// host. The text needs at least four bytes, because the failure message cuts off the prefix with
// substr(4).
QXDEV_REMOTE_HOST parsed(int kind, const std::string& text, int expected, std::string* extra = nullptr)
{
    QXDEV_REMOTE_HOST h{};
    char ext[64] = {};
    EXPECT_EQ(devconfig::ParseHostString(kind, text.data(), static_cast<int>(text.size()), &h, ext, nullptr),
              expected)
        << text.substr(4);
    if (extra != nullptr) *extra = ext;
    return h;
}

// Builds a text into a buffer of exactly the given length. The result is cut by the returned count
// and not by a terminator, since the prefix itself holds zero bytes. A refused text has count 0
// and comes back as an empty string.
std::string built(int kind, const QXDEV_REMOTE_HOST& h, const char* hostName, int length = 1024)
{
    std::vector<char> b(static_cast<std::size_t>(length), 'x');
    const int n = devconfig::DecodeHostString(kind, &h, hostName, b.data(), length, nullptr);
    return std::string(b.data(), static_cast<std::size_t>(n));
}

}  // namespace

TEST(HostText, BothKindsBothWays)
{
    std::string extra;
    // PPPoE: prefix 0 is on; user, password, address, card (no kept cards: 0).
    QXDEV_REMOTE_HOST p = parsed(devconfig::kHostPppoe, hostText(0, "dialer&&secret&&10.9.8.7&&eth0"), 0, &extra);
    EXPECT_EQ(p.byEnable, 1);
    EXPECT_STREQ(p.szUserName, "dialer");
    EXPECT_STREQ(p.szPassword, "secret");
    EXPECT_EQ(extra, "10.9.8.7");
    EXPECT_EQ(p.byInterface, 0);
    // The writer's own form ends with the card name: read back whole.
    p.byEnable = 0;
    // Off is written as prefix 1. The address and card fields stay empty: the PPPoE writer puts
    // out no address, and no card list is passed from which to take a name.
    EXPECT_EQ(built(devconfig::kHostPppoe, p, nullptr), hostText(1, "dialer&&secret&&&&"));
    p = parsed(devconfig::kHostPppoe, hostText(1, "dialer&&secret&&&&"), 0);
    EXPECT_EQ(p.byEnable, 0);
    EXPECT_STREQ(p.szPassword, "secret");
    // A last field at the address's place is the address.
    parsed(devconfig::kHostPppoe, hostText(0, "u&&p&&10.0.0.1"), 0, &extra);
    EXPECT_EQ(extra, "10.0.0.1");
    // A last field elsewhere is not taken.
    EXPECT_STREQ(parsed(devconfig::kHostPppoe, hostText(0, "lone"), 0).szUserName, "");
    // A user or password field counts only when "&&" closes it, so "alone" at the end of the text
    // is dropped while the call still returns 0.
    EXPECT_STREQ(parsed(devconfig::kHostPppoe, hostText(0, "u&&alone"), 0).szPassword, "");

    // Domain host: field 1 is the account's name both ways.
    QXDEV_REMOTE_HOST d = parsed(devconfig::kHostDomain, hostText(0, "example.net&&second&&10.0.0.9&&8080"), 0, &extra);
    EXPECT_EQ(extra, "example.net");
    EXPECT_STREQ(d.szUserName, "second");
    EXPECT_STREQ(d.szPassword, "");
    EXPECT_STREQ(d.szAddress, "10.0.0.9");
    EXPECT_EQ(d.wPort, 8080);
    // The first field comes from the host name argument and not from what was parsed:
    // "example.net" was read, "nvr" is written.
    EXPECT_EQ(built(devconfig::kHostDomain, d, "nvr"), hostText(0, "nvr&&second&&10.0.0.9&&8080"));
    // A missing port at the end is no error and reads as 0.
    d = parsed(devconfig::kHostDomain, hostText(0, "a&&b&&c&&"), 0);
    EXPECT_EQ(d.wPort, 0);

    // Texts that break the form.
    const struct {
        int kind;
        std::string fields;
    } bad[] = {
        {devconfig::kHostPppoe, std::string(64, 'u') + "&&p&&"},
        {devconfig::kHostPppoe, "u&&" + std::string(32, 'p') + "&&"},
        {devconfig::kHostPppoe, "u&&p&&" + std::string(32, '1') + "&&eth0"},
        {devconfig::kHostPppoe, "a&&b&&c&&d&&e&&"},
        {devconfig::kHostDomain, std::string(64, 'd') + "&&u&&a&&80"},
        {devconfig::kHostDomain, "d&&u&&" + std::string(16, '1') + "&&80"},
        {devconfig::kHostDomain, "d&&u&&a&&123456"},
    };
    // Lengths that break the form are 64 for a user or domain name, 32 for the PPPoE password or
    // address and 16 for the domain host's address. A fifth PPPoE field and a six-digit port break
    // it too.
    for (const auto& b : bad) parsed(b.kind, hostText(0, b.fields), -1);
    // Two bytes cannot hold the four-byte prefix.
    EXPECT_EQ(devconfig::ParseHostString(0, "\0\0", 2, &d, &extra[0], nullptr), -1);
}

TEST(HostText, SeparatorsAndOverLongTextsAreRefused)
{
    QXDEV_REMOTE_HOST h{};
    std::strcpy(h.szUserName, "user");
    std::strcpy(h.szPassword, "pass");
    std::strcpy(h.szAddress, "10.0.0.1");
    // The record has an address, yet the PPPoE text leaves that field empty. byEnable is 0 from
    // the zeroed record, hence prefix 1.
    EXPECT_EQ(built(devconfig::kHostPppoe, h, nullptr), hostText(1, "user&&pass&&&&"));
    for (const char* bad : {"a&&b", "a\rb", "a\nb"}) {
        QXDEV_REMOTE_HOST b = h;
        std::strcpy(b.szPassword, bad);
        // A separator inside a value would shift every later field when the text is read again, so
        // the whole text is refused and not just the one field.
        EXPECT_EQ(built(devconfig::kHostPppoe, b, nullptr), "") << bad;
        b = h;
        std::strcpy(b.szUserName, bad);
        EXPECT_EQ(built(devconfig::kHostDomain, b, "nvr"), "") << bad;
        EXPECT_EQ(built(devconfig::kHostDomain, h, bad), "") << bad;
    }
    // The text and its terminator must fit the buffer.
    const std::string whole = built(devconfig::kHostDomain, h, "nvr");
    // The returned count leaves out the terminator, so the smallest buffer that works is the
    // text's size plus one.
    EXPECT_EQ(built(devconfig::kHostDomain, h, "nvr", static_cast<int>(whole.size()) + 1), whole);
    EXPECT_EQ(built(devconfig::kHostDomain, h, "nvr", static_cast<int>(whole.size())), "");
    // A kind that is neither PPPoE nor domain host yields the bare prefix with no fields.
    EXPECT_EQ(built(7, h, "nvr"), hostText(1, ""));
}

TEST(MailText, TheNetworkViewBothWays)
{
    QXDEV_NET_MAIL m{};
    std::strcpy(m.szServer, "smtp.example");
    m.wPort = 25;
    std::strcpy(m.szReceivers[0], "a@example");
    // Slot 1 stays empty, so its place must still appear in the text; otherwise this receiver
    // would move up to slot 1 when read back.
    std::strcpy(m.szReceivers[2], "c@example");
    std::strcpy(m.szSendAddress, "nvr@example");
    std::strcpy(m.szUserName, "mailer");
    std::strcpy(m.szPassword, "pw");
    std::strcpy(m.szTitle, "Alarm");
    char b[1024];
    const int n = devconfig::DecodeMailCfg(&m, b, sizeof b);
    const std::string text(b, static_cast<std::size_t>(n));
    // The nine closed fields are server with port, three receivers, sender, user, password, title
    // and one empty field. The empty second receiver shows as "&&&&".
    EXPECT_EQ(text, "smtp.example:25&&a@example&&&&c@example&&nvr@example&&mailer&&pw&&Alarm&&&&");
    QXDEV_NET_MAIL r{};
    // Nine fields end with "&&": everything is read, and the form counts as broken.
    EXPECT_EQ(devconfig::ParseMailString(text.c_str(), n, &r), -1);
    // Compares the raw bytes of both records, unused ends of the text arrays included, so the
    // parser must leave nothing behind a terminator.
    EXPECT_EQ(std::memcmp(&r, &m, sizeof m), 0);
    const std::string ten = text + "&&";
    EXPECT_EQ(devconfig::ParseMailString(ten.c_str(), static_cast<int>(ten.size()), &r), 0);
    // A second server after "|" is passed over; an empty server field too.
    const std::string two = "s1:465|s2:25&&x";
    // Cleared first, because values left over from the previous parse could pass for values read
    // now.
    r = {};
    devconfig::ParseMailString(two.c_str(), static_cast<int>(two.size()), &r);
    EXPECT_STREQ(r.szServer, "s1");
    EXPECT_EQ(r.wPort, 465);
    r = {};
    const std::string noServer = "&&to@example&&";
    devconfig::ParseMailString(noServer.c_str(), static_cast<int>(noServer.size()), &r);
    EXPECT_STREQ(r.szServer, "");
    EXPECT_STREQ(r.szReceivers[0], "to@example");
    const std::string longUser = "s:1&&&&&&&&&&" + std::string(16, 'u') + "&&p&&";
    EXPECT_EQ(devconfig::ParseMailString(longUser.c_str(), static_cast<int>(longUser.size()), &r), -1);

    // Separators, CR and LF are refused; the text must fit with its terminator.
    for (const char* bad : {"x&&y", "x\r", "x\n"}) {
        QXDEV_NET_MAIL c = m;
        std::strcpy(c.szTitle, bad);
        EXPECT_EQ(devconfig::DecodeMailCfg(&c, b, sizeof b), 0) << bad;
    }
    QXDEV_NET_MAIL c = m;
    // The colon divides server and port: "a:b" with port 25 would give "a:b:25", which cannot be
    // split back reliably.
    std::strcpy(c.szServer, "a:b");
    EXPECT_EQ(devconfig::DecodeMailCfg(&c, b, sizeof b), 0);
    // With n bytes the text itself would fit but its terminator would not; n + 1 is the smallest
    // size accepted.
    EXPECT_EQ(devconfig::DecodeMailCfg(&m, b, n), 0);
    EXPECT_EQ(devconfig::DecodeMailCfg(&m, b, n + 1), n);
}

namespace {

class NetworkConfigTest : public ConfigTest {
protected:
    void SetUp() override
    {
        // The base comes first, then the demo device gets its network blocks. gtest runs this
        // before each test, so blocks changed by one test do not reach the next through the
        // fixture.
        ConfigTest::SetUp();
        talvo::demo::installNetworkBlockImages(m_services);
    }
    struct Image {
        int type;
        int param;
        std::string bytes;
    };
    // Copies the seven blocks that a network read or write deals with: basic block 2, host texts
    // 13 and 14, mail text 11, the card list and card states (39 with param 0 and 1) and DHCP list
    // 35. Comparing two such copies shows any byte that a round trip changed.
    std::vector<Image> images() const
    {
        std::vector<Image> out;
        for (auto [t, p] : {std::pair{2, 0}, {13, 0}, {14, 0}, {11, 0}, {39, 0}, {39, 1}, {35, 0}})
            out.push_back({t, p, m_services.block(t, p)});
        return out;
    }
    // Counts the 0xC1 requests for one type over the whole request log, so a test that writes
    // twice sees the sum of both.
    std::size_t writesOf(int type) const
    {
        std::size_t n = 0;
        for (const auto& r : m_services.requests()) n += r.command == 0xC1 && r.type == type ? 1 : 0;
        return n;
    }
    // Reads into a zeroed record. The check has to be an EXPECT, since gtest's ASSERT macros only
    // work in functions returning void; after a failure the caller still gets whatever was filled
    // in.
    NET_CFG_EX read(int hint = 1)
    {
        NET_CFG_EX c{};
        EXPECT_EQ(m_config->GetDevConfig_NetCfg(dev(), c, hint, 1000), 0);
        return c;
    }
};

}  // namespace

TEST_F(NetworkConfigTest, ReadsEveryBlockIntoTheRecord)
{
    const NET_CFG_EX c = read();
    // The record went in zeroed, so the size was set by the read itself.
    EXPECT_EQ(c.dwSize, sizeof c);
    EXPECT_STREQ(c.szHostName, "demo-nvr");
    EXPECT_EQ(c.wHttpPort, 80);
    EXPECT_EQ(c.wTcpPort, 37777);
    EXPECT_EQ(c.wSslPort, 443);
    ASSERT_EQ(c.nEthernetNum, 2);
    const QXDEV_ETHERNET_EX& e0 = c.stEthernet[0];
    EXPECT_STREQ(e0.szName, "eth0");
    EXPECT_STREQ(e0.szIP, "192.168.1.108");
    EXPECT_STREQ(e0.szMAC, "00:11:22:33:44:55");
    EXPECT_EQ(e0.bySpeedDuplex, 5);
    EXPECT_EQ(e0.byKind, 0);
    EXPECT_EQ(e0.byDefault, 1);
    // Bit 1 is the card's enable, bit 2 is DHCP switched on, and bit 4 says that the device
    // reported a DHCP state at all. That gives 5 here and 7 for eth1.
    EXPECT_EQ(e0.byFlags, 1 | 4);  // enabled, DHCP off and known
    // The bonding words map to numbers: "bond" is 0, "balance" is 1 and "multi" is 2.
    EXPECT_EQ(e0.byBondMode, 0);
    const QXDEV_ETHERNET_EX& e1 = c.stEthernet[1];
    EXPECT_STREQ(e1.szName, "eth1");
    EXPECT_STREQ(e1.szGateway, "10.1.0.1");
    EXPECT_EQ(e1.bySpeedDuplex, 7);  // 1000 Mbit/s reads as automatic
    EXPECT_EQ(e1.byKind, 1);
    EXPECT_EQ(e1.byDefault, 0);
    EXPECT_EQ(e1.byFlags, 1 | 2 | 4);
    EXPECT_EQ(e1.byBondMode, 1);
    EXPECT_STREQ(c.stRemoteHost[0].szAddress, "10.0.0.40");
    EXPECT_EQ(c.stRemoteHost[0].wPort, 4440);
    EXPECT_EQ(c.stRemoteHost[3].byEnable, 1);
    EXPECT_STREQ(c.stAuxHost.szAddress, "10.0.0.36");
    EXPECT_EQ(c.stPppoe.byEnable, 1);
    EXPECT_STREQ(c.stPppoe.szUserName, "dialer");
    EXPECT_STREQ(c.stPppoe.szPassword, "pppoe-pass");
    EXPECT_EQ(c.stPppoe.byInterface, 0);
    // The domain host text has prefix 1, which means off; its fields are read all the same.
    EXPECT_EQ(c.stDomainHost.byEnable, 0);
    EXPECT_STREQ(c.szDomainName, "demo-nvr");
    EXPECT_STREQ(c.stDomainHost.szUserName, "ddns-user");
    EXPECT_STREQ(c.stDomainHost.szAddress, "10.0.0.14");
    EXPECT_EQ(c.stDomainHost.wPort, 8080);
    EXPECT_STREQ(c.stMail.szServer, "mail.example");
    EXPECT_EQ(c.stMail.wPort, 25);
    EXPECT_STREQ(c.stMail.szReceivers[0], "ops@example");
    EXPECT_STREQ(c.stMail.szSendAddress, "nvr@example");
    EXPECT_STREQ(c.stMail.szPassword, "mail-pass");
    EXPECT_EQ(c.stMail.wNoUpdate, 0);

    // A PPPoE text naming the second card, read after the cards were kept.
    m_services.setBlock(13, 0, std::string(4, '\0') + "dialer&&pppoe-pass&&&&ETH1");
    EXPECT_EQ(read().stPppoe.byInterface, 1);
    // Texts the device cannot give leave their fields empty; the mail's failure is the result.
    m_services.setReadStatus(14, 2);
    EXPECT_STREQ(read().szDomainName, "");
    m_services.setReadStatus(11, 2);
    NET_CFG_EX c2{};
    // The mail failure is returned only after the other blocks have been read, so the record is
    // usable apart from the mail part, as the host name shows.
    EXPECT_EQ(m_config->GetDevConfig_NetCfg(dev(), c2, 1, 1000), code(0x80000202));
    EXPECT_STREQ(c2.szHostName, "demo-nvr");
    // One byte short of the 88 that the basic block needs. Mail reads still fail at this point,
    // yet the result is the block's error and not the mail's.
    m_services.setBlock(2, 0, std::string(87, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_NetCfg(dev(), c2, 1, 1000), code(NET_RETURN_DATA_ERROR));
}

TEST_F(NetworkConfigTest, CardStatesComeByNameAsOneBitEach)
{
    // A DHCP list naming only the second card; an enable value of 2.
    m_services.setBlock(35, 0, "eth1::1");
    m_services.setBlock(39, 1, "eth0,0,1,00:11:22:33:44:55::eth1,1,2,00:11:22:33:44:56&&eth0");
    NET_CFG_EX c = read();
    ASSERT_EQ(c.nEthernetNum, 2);
    // Without an entry in the DHCP list the state is unknown, so bit 4 is missing and only the
    // enable bit remains.
    EXPECT_EQ(c.stEthernet[0].byFlags, 1);
    // The enable value 2 becomes the single bit 1. Put into the flags unreduced, it would pass for
    // the DHCP bit.
    EXPECT_EQ(c.stEthernet[1].byFlags, 1 | 2 | 4);
    // Written back, the second card's DHCP stays on.
    ASSERT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 10, 1000), 0);
    // The written list names every card, so eth0, missing from the device's list before, now
    // appears with 0.
    EXPECT_EQ(m_services.block(35, 0), "eth0::0&&eth1::1");

    // An unnamed record in the list is not the default of a device that names none.
    m_services.setBlock(39, 0, std::string(talvo::demo::kDemoCardList) + "&&::10.2.0.5::::::::::::");
    // Nothing follows the last "&&", so the default card's name is empty, just like the name of
    // the third card. Two empty names must not count as a match.
    m_services.setBlock(39, 1, "eth0,0,1,00:11:22:33:44:55::eth1,1,1,00:11:22:33:44:56::&&");
    c = read();
    ASSERT_EQ(c.nEthernetNum, 3);
    EXPECT_STREQ(c.stEthernet[2].szIP, "10.2.0.5");
    EXPECT_EQ(c.stEthernet[2].byDefault, 0);
    // The state list has no entry for an unnamed card, so it is neither enabled nor given a DHCP
    // state.
    EXPECT_EQ(c.stEthernet[2].byFlags, 0);
}

TEST_F(NetworkConfigTest, DeviceWithoutCardListsHasOneCardFromTheBlock)
{
    // With this capability text the device is not asked for card lists, and the one card has to
    // come from the basic block.
    m_services.setSystemInfo(26, "NTP:1:AdjustSysTime");
    const NET_CFG_EX c = read(1);
    ASSERT_EQ(c.nEthernetNum, 1);
    EXPECT_STREQ(c.stEthernet[0].szName, "eth0");
    EXPECT_STREQ(c.stEthernet[0].szIP, "192.168.1.108");
    EXPECT_EQ(c.stEthernet[0].bySpeedDuplex, 5);
    // Only the enable bit: with no DHCP list read, the DHCP state is unknown.
    EXPECT_EQ(c.stEthernet[0].byFlags, 1);
    EXPECT_EQ(c.stEthernet[0].byDefault, 1);
    EXPECT_EQ(c.stEthernet[0].byKind, 0);
    // Writing it back sends no card list.
    ASSERT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), 0);
    EXPECT_EQ(writesOf(39), 0u);
    EXPECT_EQ(writesOf(35), 0u);
}

TEST_F(NetworkConfigTest, AListWithoutTheFirstCardAddsItsCardsAfterTheBlocksCard)
{
    // The device object keeps the attribute record of the login.
    tagafk_dev_attribute_s attribute{};
    // The record is queried first and then stored again, so only nValue30 differs from what the
    // device reported.
    ASSERT_EQ(m_config->QueryAttribute(dev(), attribute, 1000), 0);
    attribute.nValue30 = 1;
    dev()->set_info(dev(), DeviceInfo::Attribute, &attribute);
    m_services.setSystemInfo(26, "DHCP:1:RequestIP");
    const NET_CFG_EX c = read(1);
    // One card from the basic block plus two from the list. The list's eth0 is not merged into the
    // first card, so the name occurs twice and cannot serve as a unique key here.
    ASSERT_EQ(c.nEthernetNum, 3);
    EXPECT_STREQ(c.stEthernet[0].szName, "eth0");
    EXPECT_STREQ(c.stEthernet[0].szIP, "192.168.1.108");
    EXPECT_STREQ(c.stEthernet[1].szName, "eth0");
    EXPECT_STREQ(c.stEthernet[2].szName, "eth1");
    EXPECT_STREQ(c.stEthernet[2].szIP, "10.1.0.5");
}

TEST_F(NetworkConfigTest, ThroughTheClientFunctionsEveryBlockStaysAsItWas)
{
    const auto before = images();
    QXDEV_NET_CFG c{};
    uint32_t returned = 0;
    ASSERT_EQ(CLIENT_GetDevConfig(m_login, 2, 0, &c, sizeof c, &returned, 1000), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, sizeof c);
    EXPECT_EQ(c.dwSize, sizeof c);
    EXPECT_STREQ(c.stEthernet[1].szIP, "10.1.0.5");
    EXPECT_STREQ(c.stMail.szUserName, "mailer");
    ASSERT_EQ(CLIENT_SetDevConfig(m_login, 2, 0, &c, sizeof c, 1000), 1) << std::hex << CLIENT_GetLastError();
    const auto after = images();
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(after[i].bytes, before[i].bytes) << before[i].type << "/" << before[i].param;
    // The device's mail text is compared with the record first, and an equal one costs no write.
    // The basic block has no such check and is written once even when nothing changed.
    EXPECT_EQ(writesOf(11), 0u) << "the mail text was not changed";
    EXPECT_EQ(writesOf(2), 1u);
    // A buffer one byte smaller than the record is refused for reading and for writing.
    EXPECT_EQ(CLIENT_GetDevConfig(m_login, 2, 0, &c, sizeof c - 1, &returned, 1000), 0);
    EXPECT_EQ(CLIENT_SetDevConfig(m_login, 2, 0, &c, sizeof c - 1, 1000), 0);
}

TEST_F(NetworkConfigTest, ChangesReachOnlyTheirBytesAndWords)
{
    QXDEV_NET_CFG c{};
    uint32_t returned = 0;
    ASSERT_EQ(m_config->GetDevConfig(dev(), 2, 0, &c, sizeof c, &returned, 1000), 0);
    std::strcpy(c.szHostName, "renamed");
    std::strcpy(c.stEthernet[1].szIP, "10.1.0.77");
    c.stEthernet[1].byFlags = 1;  // DHCP off
    std::strcpy(c.stPppoe.szPassword, "new-pass");
    std::strcpy(c.stMail.szTitle, "Motion");
    ASSERT_EQ(m_config->SetDevConfig(dev(), 2, 0, &c, sizeof c, 1000), 0);

    // The expected block starts from the demo image and not from a read-back, so an unwanted
    // change elsewhere in the block would show.
    std::string block = talvo::demo::demoNetworkBlock();
    // The new name is one letter shorter than "demo-nvr", so without the zeros the old last "r"
    // would remain and give "renamedr".
    std::memcpy(&block[8], "renamed\0\0\0\0\0\0\0\0", 15);
    EXPECT_EQ(m_services.block(2, 0), block);
    // Only eth1's address differs. Its "Full::1000Mbps" reads as mode 7, which alone would be
    // written as "Auto::Auto"; because the mode is unchanged, the device's own words stay.
    EXPECT_EQ(m_services.block(39, 0),
              "eth0::192.168.1.108::255.255.255.0::192.168.1.1::00:11:22:33:44:55::bond::Auto::100Mbps&&"
              "eth1::10.1.0.77::255.255.0.0::10.1.0.1::00:11:22:33:44:56::balance::Full::1000Mbps");
    // Flags of 1 lack the DHCP bit 2, so eth1's entry turns from 1 to 0.
    EXPECT_EQ(m_services.block(35, 0), "eth0::0&&eth1::0");
    EXPECT_EQ(m_services.block(39, 1), talvo::demo::kDemoInterfaceStates);
    EXPECT_EQ(m_services.block(13, 0), std::string(4, '\0') + "dialer&&new-pass&&&&eth0");
    // The host name is also the first field of the domain host text, so one rename changes both
    // block 2 and block 14.
    EXPECT_EQ(m_services.block(14, 0), std::string("\1\0\0\0", 4) + "renamed&&ddns-user&&10.0.0.14&&8080");
    EXPECT_EQ(m_services.block(11, 0),
              "mail.example:25&&ops@example&&&&&&nvr@example&&mailer&&mail-pass&&Motion&&&&");

    // Link modes and bonding words: a changed mode is written, an unchanged one keeps the device's words.
    c.stEthernet[0].bySpeedDuplex = 7;
    c.stEthernet[1].bySpeedDuplex = 3;
    ASSERT_EQ(m_config->SetDevConfig(dev(), 2, 0, &c, sizeof c, 1000), 0);
    EXPECT_EQ(m_services.block(39, 0),
              "eth0::192.168.1.108::255.255.255.0::192.168.1.1::00:11:22:33:44:55::bond::Auto::Auto&&"
              "eth1::10.1.0.77::255.255.0.0::10.1.0.1::00:11:22:33:44:56::balance::Half::10Mbps");
}

TEST_F(NetworkConfigTest, CardsAreMatchedByPositionAndOthersKept)
{
    NET_CFG_EX c = read(10);
    ASSERT_EQ(c.nEthernetNum, 2);
    // The caller carries one card: it goes over the device's first card,
    // whose name stays as the device has it; the second card is kept.
    NET_CFG_EX w = c;
    w.nEthernetNum = 1;
    // A misleading name on purpose: were cards matched by name, the new address would land on the
    // second card.
    std::strcpy(w.stEthernet[0].szName, "eth1");
    std::strcpy(w.stEthernet[0].szIP, "10.1.0.99");
    w.stEthernet[0].byBondMode = 2;
    // The slot beyond nEthernetNum is blank, so a writer that used it would wipe the second card's
    // addresses.
    std::memset(&w.stEthernet[1], 0, sizeof w.stEthernet[1]);
    ASSERT_EQ(m_config->SetDevConfig_NetCfg(dev(), &w, 10, 1000), 0);
    EXPECT_EQ(m_services.block(39, 0),
              "eth0::10.1.0.99::255.255.255.0::192.168.1.1::00:11:22:33:44:55::multi::Auto::100Mbps&&"
              "eth1::10.1.0.5::255.255.0.0::10.1.0.1::00:11:22:33:44:56::balance::Full::1000Mbps");
    // The default card is named by the caller's flag.
    w = c;
    w.stEthernet[0].byDefault = 0;
    w.stEthernet[1].byDefault = 1;
    ASSERT_EQ(m_config->SetDevConfig_NetCfg(dev(), &w, 10, 1000), 0);
    // Only the name after "&&" changes; the state entries in front of it stay as they were.
    EXPECT_EQ(m_services.block(39, 1), "eth0,0,1,00:11:22:33:44:55::eth1,1,1,00:11:22:33:44:56&&eth1");
}

TEST_F(NetworkConfigTest, MailIsWrittenOnlyWhenChangedAndKeepsTheDevicesLongerText)
{
    const std::string longText = "mail.example:25|backup.example:465&&ops@example&&&&&&nvr@example&&mailer&&"
                                 "a-password-of-24-chars!&&Alarm&&w8&&w9&&w10&&true&&1&&30";
    m_services.setBlock(11, 0, longText);
    NET_CFG_EX c = read();
    EXPECT_STREQ(c.stMail.szPassword, "") << "a password longer than the view is not read";
    ASSERT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), 0);
    // The password reads as empty because it is too long, but the device's text read again gives
    // the same empty value. The two views are equal, so nothing is sent.
    EXPECT_EQ(writesOf(11), 0u);
    std::strcpy(c.stMail.szReceivers[1], "second@example");
    ASSERT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), 0);
    // The change is worked into the device's own text: the second receiver is filled in, while the
    // second server, the long password and the fields after the title survive.
    EXPECT_EQ(m_services.block(11, 0), "mail.example:25|backup.example:465&&ops@example&&second@example&&&&"
                                       "nvr@example&&mailer&&a-password-of-24-chars!&&Alarm&&w8&&w9&&w10&&true&&1&&30");
    std::strcpy(c.stMail.szServer, "relay.example");
    ASSERT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), 0);
    // Only the server before "|" is replaced. The 37 characters are 16 for "relay.example:25", 19
    // for "|backup.example:465" and 2 for the separator.
    EXPECT_EQ(m_services.block(11, 0).substr(0, 37), "relay.example:25|backup.example:465&&");
    // Marked as not to be updated: no mail request at all.
    const std::size_t requests = m_services.requests().size();
    c.stMail.wNoUpdate = 1;
    std::strcpy(c.stMail.szTitle, "ignored");
    ASSERT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), 0);
    const auto all = m_services.requests();
    for (std::size_t i = requests; i < all.size(); ++i) EXPECT_NE(all[i].type, 11);
    // A mail text the device does not give is not overwritten; an empty one
    // gets the view's own form.
    const std::string kept = m_services.block(11, 0);
    m_services.setReadStatus(11, 2);
    c.stMail.wNoUpdate = 0;
    // The mail update needs the device's current text. When that read fails, the mail is skipped
    // and the call reports a partial result.
    EXPECT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), code(kPartly));
    EXPECT_EQ(m_services.block(11, 0), kept);
    m_services.setReadStatus(11, 0);
    m_services.setBlock(11, 0, "");
    ASSERT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), 0);
    // With no device text to merge into, the record alone is written. Its password is empty
    // because the long one was never read, and "ignored" now goes out since wNoUpdate is 0 again.
    EXPECT_EQ(m_services.block(11, 0),
              "relay.example:25&&ops@example&&second@example&&&&nvr@example&&mailer&&&&ignored&&&&");
}

TEST_F(NetworkConfigTest, AnUnreadableBasicBlockEndsTheWriteAfterTheTexts)
{
    NET_CFG_EX c = read();
    std::strcpy(c.stPppoe.szUserName, "dialer-2");
    m_services.setBlock(2, 0, std::string(87, '\0'));
    const std::size_t writes = m_services.writes();
    // The host texts (and a changed mail text) are written first; then the
    // basic block cannot be read and nothing after it is written.
    EXPECT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), code(kPartly));
    // The two writes are host texts 13 and 14. The mail was not changed and adds none.
    EXPECT_EQ(m_services.writes(), writes + 2);
    EXPECT_NE(m_services.block(13, 0).find("dialer-2"), std::string::npos);
    EXPECT_EQ(m_services.block(2, 0), std::string(87, '\0'));
    m_services.setReadStatus(2, 2);
    EXPECT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), code(kPartly));
    // A refused read stops the write at the same point as a short block: two host texts more, four
    // in all.
    EXPECT_EQ(m_services.writes(), writes + 4);
}

TEST_F(NetworkConfigTest, AFailingSubWriteIsReportedAndTheRestWritten)
{
    NET_CFG_EX c = read();
    std::strcpy(c.szHostName, "after-fail");
    // The new host name goes into text 14 and block 2, so refusing one of them shows whether the
    // other is still written.
    m_services.setWriteStatus(14, 2);
    EXPECT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), code(kPartly));
    EXPECT_EQ(m_services.block(2, 0).substr(8, 10), std::string("after-fail"));
    m_services.setWriteStatus(14, 0);
    m_services.setWriteStatus(2, 2);
    // The other way round: now the basic block is refused, and the result is again the partial
    // code.
    EXPECT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), code(kPartly));
    // Without a record there is nothing to write, so this is a parameter error and not a partial
    // result.
    EXPECT_EQ(m_config->SetDevConfig_NetCfg(dev(), nullptr, 1, 1000), code(NET_ILLEGAL_PARAM));
}

TEST_F(NetworkConfigTest, SeparatorsAreRefusedBeforeAnythingIsSent)
{
    const NET_CFG_EX good = read();
    const std::size_t writes = m_services.writes();
    // Each entry puts one separator into one field: "&&", CR or LF in the host and mail texts, "|"
    // in the mail server, and "::" or "&&" in the card fields, where "::" divides the parts of a
    // card.
    const std::vector<std::function<void(NET_CFG_EX&)>> changes = {
        [](NET_CFG_EX& c) { std::strcpy(c.stPppoe.szUserName, "a&&b"); },
        [](NET_CFG_EX& c) { std::strcpy(c.stPppoe.szPassword, "p\r\n"); },
        [](NET_CFG_EX& c) { std::strcpy(c.stDomainHost.szAddress, "1&&2"); },
        [](NET_CFG_EX& c) { std::strcpy(c.szHostName, "n&&m"); },
        [](NET_CFG_EX& c) { std::strcpy(c.stMail.szTitle, "x\ny"); },
        [](NET_CFG_EX& c) { std::strcpy(c.stMail.szServer, "s|t"); },
        [](NET_CFG_EX& c) { std::strcpy(c.stEthernet[1].szIP, "10::1"); },
        [](NET_CFG_EX& c) { std::strcpy(c.stEthernet[0].szMAC, "00&&11"); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // A new copy each time, so that only one bad field is present and the index in the message
        // names it.
        NET_CFG_EX c = good;
        changes[i](c);
        EXPECT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), code(NET_ILLEGAL_PARAM)) << i;
    }
    // The host texts go out even when unchanged, so an equal count shows that all fields are
    // checked before the first write.
    EXPECT_EQ(m_services.writes(), writes);
    // A mail left alone is not checked.
    NET_CFG_EX c = good;
    // With this mark the mail text is never built, so a line break in its title does no harm and
    // the other blocks are written.
    c.stMail.wNoUpdate = 1;
    std::strcpy(c.stMail.szTitle, "x\ny");
    EXPECT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), 0);
}

TEST_F(NetworkConfigTest, TheSdkLogHoldsNoPassword)
{
    talvo::test::TempDir dir{"netlog"};
    tagLogSetInfo info{};
    std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", dir.file("sdk.log").c_str());
    info.nPrintStrategy = 1;
    ASSERT_EQ(Log_OpenFn(&info), 0);
    // The read brings in the device's two passwords; the two set below travel only in the write,
    // so both directions are covered.
    NET_CFG_EX c = read();
    std::strcpy(c.stPppoe.szPassword, "Pp-Quokka-71");
    std::strcpy(c.stMail.szPassword, "Mm-Lantern-9");
    EXPECT_EQ(m_config->SetDevConfig_NetCfg(dev(), &c, 1, 1000), 0);
    // A block that is too short makes the read log an error. The search for that line shows that
    // the log was really written; an empty file would hold no password either.
    m_services.setBlock(2, 0, std::string(87, '\0'));
    EXPECT_EQ(m_config->GetDevConfig_NetCfg(dev(), c, 1, 1000), code(NET_RETURN_DATA_ERROR));
    // Closes the log before the file is read, so that it holds what was logged.
    LogOne_CloseH();
    const std::string log = talvo::test::readFile(dir.file("sdk.log"));
    ASSERT_NE(log.find("response data len error"), std::string::npos) << "the refusal was logged";
    for (const char* p : {"pppoe-pass", "mail-pass", "Pp-Quokka-71", "Mm-Lantern-9"})
        EXPECT_EQ(log.find(p), std::string::npos) << p;
}
