// The network configuration names of the fixed-name converter.
#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_config_fix.h"
#include "netsdk/requests/tests/ConfigFixTestUtil.h"
#include "tools/testsupport/TestSupport.h"

using namespace fixtest;

namespace {

// Every field not set here is zero, so the unused card slots pack the same way on each run. Card 0
// has both low flag bits set and no bonding. Card 1 has an upper-case name, bond mode 3 and the
// default mark. The tests below change this state and need a new copy for each parse.
NET_CFG_EX twoCards()
{
    NET_CFG_EX cfg{};
    std::strcpy(cfg.szHostName, "nvr");
    cfg.nEthernetNum = 2;
    std::strcpy(cfg.stEthernet[0].szName, "eth0");
    std::strcpy(cfg.stEthernet[0].szIP, "192.168.1.10");
    cfg.stEthernet[0].byFlags = 0x3;
    std::strcpy(cfg.stEthernet[1].szName, "BOND0");
    cfg.stEthernet[1].byBondMode = 3;
    cfg.stEthernet[1].byDefault = 1;
    return cfg;
}

// The golden table of a fixture file, parsed.
NetSDK::Json::Value golden(const std::string& name)
{
    // The path starts at the source directory, so the working directory of the test run does not
    // matter. The result is a parsed value, so comparisons ignore the fixture's spacing and
    // layout.
    return reqtest::parse(talvo::test::readFile(talvo::test::sourceDir() + "/netsdk/requests/tests/fixtures/config/" + name));
}

}  // namespace

TEST(ConfigFixNetworkTest, NetworkCardsBondingAndDefault)
{
    NET_CFG_EX cfg = twoCards();
    Packed p = pack("Network", cfg);
    ASSERT_TRUE(p.result);
    EXPECT_EQ(p.table, golden("network.json"));
    // Bond mode 2 has no text in the table: the card reports no bonding and the "Mode" member is
    // left out instead of being written empty.
    cfg.stEthernet[1].byBondMode = 2;
    p = pack("Network", cfg);
    EXPECT_FALSE(p.table["BOND0"]["Bonding"].asBool());
    EXPECT_FALSE(p.table["BOND0"].isMember("Mode"));

    // Bonding applies to every card in the table; no default clears them all.
    NET_CFG_EX back = twoCards();
    // Two keys differ only in case. The empty "BOND0" does not hide the "bond0" that carries the
    // bonding, and "balancetlb" is stored as mode 1 on both cards, eth0 included. The table has no
    // "DefaultInterface", so the default mark that twoCards() put on card 1 goes away.
    ASSERT_EQ(parse("Network", R"({"eth0":{"IPAddress":"10.1.1.1","DhcpEnable":false},
                                   "BOND0":{},"bond0":{"Bonding":true,"Mode":"balancetlb"}})", back), 1);
    EXPECT_EQ(back.stEthernet[0].byBondMode, 1);
    EXPECT_EQ(back.stEthernet[1].byBondMode, 1);
    EXPECT_EQ(back.stEthernet[1].byDefault, 0);
    EXPECT_STREQ(back.stEthernet[0].szIP, "10.1.1.1");
    // The flags start as 0x3. "DhcpEnable" false takes away bit 0x2 and leaves bit 0x1 alone, so
    // the field has to be changed bit by bit and not overwritten.
    EXPECT_EQ(back.stEthernet[0].byFlags, 0x1);
    EXPECT_STREQ(back.szHostName, "nvr");

    back = twoCards();
    // "ETH0" finds the card stored as "eth0", so the default interface is matched without regard
    // to case.
    ASSERT_EQ(parse("Network", R"({"Hostname":"a-very-long-host-name","eth0":{},"DefaultInterface":"ETH0"})", back), 1);
    // Cut to the field's 16 bytes, without a terminator.
    EXPECT_EQ(std::string(back.szHostName, sizeof back.szHostName), "a-very-long-host");
    EXPECT_EQ(back.stEthernet[0].byDefault, 1);
    EXPECT_EQ(back.stEthernet[1].byDefault, 1);  // absent from the table: unchanged
    // Neither the table nor its one card has a "Bonding" member, so mode 3 survives here, unlike
    // in the parse above.
    EXPECT_EQ(back.stEthernet[1].byBondMode, 3);
}

// The record holds two server addresses and no card name, so the table's "DefaultInterface"
// decides which card is read. Without that member "eth0" is read.
TEST(ConfigFixNetworkTest, NetworkDns)
{
    QXDEV_DNS_CFG dns{};
    std::strcpy(dns.szPrimaryDns, "8.8.8.8");
    // The array has a place for both servers even when the second is empty, which keeps each
    // address at its own index.
    EXPECT_EQ(pack("Network_DNS", dns).table, reqtest::parse(R"({"DnsServers":["8.8.8.8",""]})"));
    QXDEV_DNS_CFG back = dns;
    // "eth1" is not named as the default here, so its servers are passed over. The call still
    // returns 1: a result of 1 does not mean that the record changed.
    EXPECT_EQ(parse("Network_DNS", R"({"eth1":{"DnsServers":["1.1.1.1"]}})", back), 1);
    EXPECT_TRUE(sameBytes(back, dns));
    EXPECT_EQ(parse("Network_DNS", R"({"DefaultInterface":"eth1","eth1":{"DnsServers":[5,"9.9.9.9"]}})", back), 1);
    EXPECT_STREQ(back.szPrimaryDns, "8.8.8.8");
    EXPECT_STREQ(back.szSecondaryDns, "9.9.9.9");
    EXPECT_EQ(parse("Network_DNS", R"({"eth0":{"DnsServers":["4.4.4.4"]}})", back), 1);
    EXPECT_STREQ(back.szPrimaryDns, "4.4.4.4");
}

// "Port" is required: a table without it is refused with -1. A port that is too large is not
// refused but loses its high bits, so 65536 (0x10000) leaves 0 in the 16-bit field. The starting
// value 554 shows that the 0 was really written.
TEST(ConfigFixNetworkTest, RtspNeedsPort)
{
    QXDEV_RTSP_CFG rtsp{};
    rtsp.wPort = 554;
    EXPECT_EQ(parse("RTSP", R"({})", rtsp), -1);
    EXPECT_EQ(parse("RTSP", R"({"Port":65536})", rtsp), 1);
    EXPECT_EQ(rtsp.wPort, 0);
}

TEST(ConfigFixNetworkTest, DdnsAccounts)
{
    QXDEV_MULTI_DDNS_CFG cfg{};
    cfg.dwServerCount = 2;
    QX_DDNS_SERVER_CFG& a = cfg.stServers[0];
    a.byEnable = 1;
    std::strcpy(a.szProtocol, "talvo ddns");
    std::strcpy(a.szServerAddress, "ddns.example");
    a.dwPort = 80;
    // The record's value is 60 times the table's, as the parse below shows with 2 becoming 120.
    // 119 is no multiple of 60, so the golden table also pins down what happens to a remainder.
    a.dwKeepAlive = 119;
    a.byDefaultHost = 1;
    std::strcpy(a.szDefaultHostName, "cam1");
    std::strcpy(cfg.stServers[1].szProtocol, "NO-IP");
    const Packed p = pack("DDNS", cfg);
    ASSERT_TRUE(p.result);
    EXPECT_EQ(p.table, golden("ddns.json"));

    // The copy starts with both accounts filled in, so a field that ends up empty was cleared by
    // the parse and was not empty from the start.
    QXDEV_MULTI_DDNS_CFG back = cfg;
    // "TALVO DDNS" is stored under another name, "QXDDNS", and a table that already says "QXDDNS"
    // gives the same record text. The port is unsigned, so -1 wraps to 0xFFFFFFFF.
    ASSERT_EQ(parse("DDNS", R"([{"KeepAlive":2,"Protocol":"TALVO DDNS","Port":-1},{"Protocol":"QXDDNS"}])", back), 1);
    EXPECT_EQ(back.stServers[0].dwKeepAlive, 120u);
    EXPECT_STREQ(back.stServers[0].szProtocol, "QXDDNS");
    EXPECT_EQ(back.stServers[0].dwPort, 0xFFFFFFFFu);
    EXPECT_EQ(back.stServers[0].byDefaultHost, 0);  // no "DefaultHostName": cleared
    EXPECT_STREQ(back.stServers[0].szDefaultHostName, "");
    EXPECT_STREQ(back.stServers[1].szProtocol, "QXDDNS");

    // Builds twelve accounts with the addresses a0 to a11. The record has room for ten, so the
    // count must stop at 10, a9 must be the last one stored, and a10 and a11 are dropped without
    // failing the call.
    std::string twelve = "[";
    for (int i = 0; i < 12; ++i) {
        twelve += std::string(i ? "," : "") + R"({"Address":"a)" + std::to_string(i) + R"("})";
    }
    twelve += "]";
    ASSERT_EQ(parse("DDNS", twelve, back), 1);
    EXPECT_EQ(back.dwServerCount, 10u);
    EXPECT_STREQ(back.stServers[9].szServerAddress, "a9");

    // No account: the table stays null.
    back.dwServerCount = 0;
    EXPECT_TRUE(pack("DDNS", back).table.isNull());
    // The count is unsigned: a huge one walks all ten records.
    back.dwServerCount = 0xFFFFFFFFu;
    EXPECT_EQ(pack("DDNS", back).table.size(), 10u);
    // A 32-byte protocol fills its field without a terminator and is still
    // compared within it.
    const std::string protocol(32, 'p');
    ASSERT_EQ(parse("DDNS", R"([{"Protocol":")" + protocol + R"("}])", back), 1);
    // The length is given explicitly because the full field has no terminator; reading it as a C
    // string would run on into the next field.
    EXPECT_EQ(std::string(back.stServers[0].szProtocol, 32), protocol);
}

TEST(ConfigFixNetworkTest, AccessFilterLists)
{
    // The banned list alone has 512 entries, so the record lives on the heap and goes through
    // packBytes and parseBytes with an explicit size.
    auto cfg = std::make_unique<QXDEV_IPIFILTER_CFG_EX>();
    std::memset(cfg.get(), 0, sizeof *cfg);
    cfg->dwEnable = 1;
    cfg->dwType = 1;
    cfg->dwTrustIPNum = 1;
    std::strcpy(cfg->szTrustIP[0], "10.0.0.1");
    cfg->dwBannedIPNum = 700;  // more than the list holds
    const Packed p = packBytes("AccessFilter", cfg.get(), sizeof *cfg);
    EXPECT_EQ(p.table["Type"].asString(), "BannedList");
    EXPECT_EQ(p.table["TrustList"], reqtest::parse(R"(["10.0.0.1"])"));
    // The count of 700 is cut to the 512 entries that exist. None of them was filled in, and empty
    // addresses still take a place in the array.
    EXPECT_EQ(p.table["BannedList"].size(), 512u);

    // A list missing from the table empties that list: both counts drop to 0 from 1 and 700. A
    // caller who wants to keep the addresses must send them again, even when changing just the
    // switch.
    ASSERT_EQ(parseBytes("AccessFilter", R"({"Enable":false})", cfg.get(), sizeof *cfg), 1);
    EXPECT_EQ(cfg->dwEnable, 0u);
    EXPECT_EQ(cfg->dwTrustIPNum, 0u);
    EXPECT_EQ(cfg->dwBannedIPNum, 0u);
    // The type name is matched without regard to case, and "trustlist" turns type 1 into 0.
    // Addresses are copied as text, so the one with five parts is stored as it stands.
    ASSERT_EQ(parseBytes("AccessFilter", R"({"Type":"trustlist","TrustList":["1.2.3.4","11.22.33.444.55"]})", cfg.get(),
                         sizeof *cfg),
              1);
    EXPECT_EQ(cfg->dwType, 0u);
    EXPECT_EQ(cfg->dwTrustIPNum, 2u);
    EXPECT_STREQ(cfg->szTrustIP[1], "11.22.33.444.55");
    // An unknown type name does not refuse the table; the call returns 1 and the type is still 0.
    ASSERT_EQ(parseBytes("AccessFilter", R"({"Type":"Other"})", cfg.get(), sizeof *cfg), 1);
    EXPECT_EQ(cfg->dwType, 0u);
}

TEST(ConfigFixNetworkTest, EmailSecureModeAndReceivers)
{
    QXDEV_MAIL_CFG mail{};
    std::strcpy(mail.szMailServer, "smtp.example");
    mail.wMailServerPort = 25;
    // One byte in the record stands for two switches in the table: 1 is SSL, 2 is TLS and 0 is
    // neither.
    mail.bySSLMode = 2;
    mail.byEnable = 2;  // only 1 counts as on
    std::strcpy(mail.szReceiver3, "c@example");
    const Packed p = pack("Email", mail);
    EXPECT_FALSE(p.table["SslEnable"].asBool());
    EXPECT_TRUE(p.table["TlsEnable"].asBool());
    EXPECT_FALSE(p.table["Enable"].asBool());
    // The three receivers are separate fields, so the empty ones become null to keep the third
    // address at index 2.
    EXPECT_EQ(p.table["Receivers"], reqtest::parse(R"([null,null,"c@example"])"));

    // With both switches on, SSL wins and the mode is 1. The receivers are rewritten as a group: 7
    // is not a text and gives an empty second receiver, and the missing third element clears the
    // "c@example" set above.
    ASSERT_EQ(parse("Email", R"({"SslEnable":true,"TlsEnable":true,"Receivers":["a@x",7]})", mail), 1);
    EXPECT_EQ(mail.bySSLMode, 1);
    EXPECT_STREQ(mail.szReceiver1, "a@x");
    EXPECT_STREQ(mail.szReceiver2, "");
    EXPECT_STREQ(mail.szReceiver3, "");
    // An empty table still resets the secure mode from 1 to 0, because the mode is worked out from
    // two switches that count as off when absent. The server text has no such rule and stays.
    ASSERT_EQ(parse("Email", R"({})", mail), 1);
    EXPECT_EQ(mail.bySSLMode, 0);
    EXPECT_STREQ(mail.szMailServer, "smtp.example");
}

TEST(ConfigFixNetworkTest, AlarmServerSchedule)
{
    ALARMCENTER_UP_CFG cfg{};
    cfg.dwReportEnable = 1;
    // The record's day is the table's weekday plus 2. Day 9 would be weekday 7, past the last one,
    // so the member is left out, while day 4 below gives 4 - 2 = 2.
    cfg.nReportDay = 9;
    cfg.nReportHour = 5;
    Packed p = pack("AlarmServer", cfg);
    EXPECT_FALSE(p.table.isMember("ReportWeekDay"));
    // The parts of the time are written without leading zeros, yet the reader takes the padded
    // "23:30:00" as well.
    EXPECT_EQ(p.table["ReportTime"].asString(), "5:0:0");
    cfg.nReportDay = 4;
    EXPECT_EQ(pack("AlarmServer", cfg).table["ReportWeekDay"].asInt(), 2);

    ASSERT_EQ(parse("AlarmServer", R"({"ReportWeekDay":0,"ReportTime":"23:30:00"})", cfg), 1);
    EXPECT_EQ(cfg.nReportDay, 2);
    EXPECT_EQ(cfg.nReportHour, 23);
    // A time text that cannot be read sets the hour back to 0 instead of keeping the 23 from the
    // parse before.
    ASSERT_EQ(parse("AlarmServer", R"({"ReportWeekDay":9,"ReportTime":"x"})", cfg), 1);
    EXPECT_EQ(cfg.nReportDay, 11);  // any other day v is v + 2
    EXPECT_EQ(cfg.dwReportEnable, 1u);
    EXPECT_EQ(cfg.nReportHour, 0);
    // Weekday -1 means no reporting: it clears the enable switch, which was still 1 after the
    // previous parse.
    ASSERT_EQ(parse("AlarmServer", R"({"ReportWeekDay":-1})", cfg), 1);
    EXPECT_EQ(cfg.dwReportEnable, 0u);
}

// The record has separate fields for an IP address and a domain name, but the table has one
// "Address". The address type already in the record picks the field in both directions, so a
// caller must pass in the current record when parsing.
TEST(ConfigFixNetworkTest, NtpAddressFollowsItsType)
{
    QXDEV_NTP_CFG ntp{};
    std::strcpy(ntp.szServerIP, "1.2.3.4");
    std::strcpy(ntp.szDomainName, "pool.example");
    ntp.nAddressType = 2;
    EXPECT_EQ(pack("NTP", ntp).table["Address"].asString(), "");
    ntp.nAddressType = 1;
    EXPECT_EQ(pack("NTP", ntp).table["Address"].asString(), "pool.example");
    // The type is 1 here, so the address goes to the domain name and the IP address stays. "8" is
    // a text and not a number, so the time zone remains 0.
    ASSERT_EQ(parse("NTP", R"({"Address":"time.example","TimeZone":"8","Port":123})", ntp), 1);
    EXPECT_STREQ(ntp.szDomainName, "time.example");
    EXPECT_STREQ(ntp.szServerIP, "1.2.3.4");
    EXPECT_EQ(ntp.nTimeZone, 0);
    EXPECT_EQ(ntp.nPort, 123);
}

// Four names, DVRIP_NET, Multicast, Web and PPPoE, work on different parts of one record. The
// first two share the multicast group, so what one of them writes the other will read.
TEST(ConfigFixNetworkTest, ExtendedNetworkNames)
{
    QXDEV_NET_CFG_EX net{};
    net.wTcpPort = 37777;
    net.wHttpPort = 80;
    QXDEV_REMOTE_HOST& group = net.stRemoteHost[QX_REMOTE_HOST_MULTICAST];
    // The two names read this switch differently: DVRIP_NET reports 2 as off, while Multicast
    // reports it as on.
    group.byEnable = 2;
    group.wPort = 36666;
    std::memcpy(group.szAddress, "239.255.255.2500", 16);  // unterminated
    net.stPppoe.byEnable = 1;
    std::strcpy(net.stPppoe.szUserName, "dsl");

    const Packed dvrip = pack("DVRIP_NET", net);
    EXPECT_EQ(dvrip.table["TCPPort"].asInt(), 37777);
    EXPECT_FALSE(dvrip.table["MCASTEnable"].asBool());
    EXPECT_EQ(dvrip.table["MCASTAddress"].asString(), "239.255.255.2500");
    const Packed multicast = pack("Multicast", net);
    EXPECT_EQ(multicast.table, reqtest::parse(R"({"QXII":[{"Enable":true,"MulticastAddr":"239.255.255.2500","Port":36666}]})"));
    EXPECT_EQ(pack("Web", net).table, reqtest::parse(R"({"Port":80})"));
    EXPECT_EQ(pack("PPPoE", net).table, reqtest::parse(R"({"Enable":true,"UserName":"dsl","Password":""})"));

    QXDEV_NET_CFG_EX back = net;
    // "QXII" must be an array whose first element is an object. A bare object or a null element is
    // passed over with a result of 1, and the byte compare proves that nothing was written.
    EXPECT_EQ(parse("Multicast", R"({"QXII":{"Port":1}})", back), 1);
    EXPECT_EQ(parse("Multicast", R"({"QXII":[null]})", back), 1);
    EXPECT_TRUE(sameBytes(back, net));
    EXPECT_EQ(parse("Multicast", R"({"QXII":[{"Port":1,"MulticastAddr":"239.1.1.1"}]})", back), 1);
    EXPECT_EQ(back.stRemoteHost[QX_REMOTE_HOST_MULTICAST].wPort, 1);
    EXPECT_STREQ(back.stRemoteHost[QX_REMOTE_HOST_MULTICAST].szAddress, "239.1.1.1");
    EXPECT_EQ(parse("DVRIP_NET", R"({"MCASTAddress":"239.255.255.2501","SSLPort":443})", back), 1);
    // A 16-byte text fills the field without a terminator.
    EXPECT_EQ(std::string(back.stRemoteHost[QX_REMOTE_HOST_MULTICAST].szAddress, 16), "239.255.255.2501");
    EXPECT_EQ(back.wSslPort, 443);
    // Each PPPoE text is stored on its own, so a new password leaves the user name in place.
    EXPECT_EQ(parse("PPPoE", R"({"Password":"pw"})", back), 1);
    EXPECT_STREQ(back.stPppoe.szPassword, "pw");
    EXPECT_STREQ(back.stPppoe.szUserName, "dsl");
}

// Servers are packed from the short address field, but a parse fills the long one and sets its
// flag, even for a text that would fit the short field. The flag has to travel with the address,
// since packing the record again must give the same text.
TEST(ConfigFixNetworkTest, RegisterServersAlwaysLong)
{
    QXDEV_REGISTER_SERVER cfg{};
    cfg.bServerEnable = 1;
    std::strcpy(cfg.szDeviceID, "dev-1");
    cfg.byServerNum = 12;  // more than the record holds
    std::strcpy(cfg.stServers[0].szAddress, "short.example");
    cfg.stServers[0].nPort = 7000;
    const Packed p = pack("DVRIP_REGISTER", cfg);
    EXPECT_EQ(p.table["RegisterServer"]["Servers"].size(), 10u);
    EXPECT_EQ(p.table["RegisterServer"]["Servers"][0], reqtest::parse(R"({"Port":7000,"Address":"short.example"})"));

    ASSERT_EQ(parse("DVRIP_REGISTER", textOf(p.table), cfg), 1);
    EXPECT_EQ(cfg.byServerNum, 10);
    EXPECT_EQ(cfg.stServers[0].byLongAddress, 1);
    EXPECT_STREQ(cfg.stServers[0].szLongAddress, "short.example");
    EXPECT_EQ(pack("DVRIP_REGISTER", cfg).table["RegisterServer"]["Servers"][0]["Address"].asString(), "short.example");
    // A table without "Servers" sets the server count to 0, but a missing "DeviceID" keeps the
    // stored one.
    ASSERT_EQ(parse("DVRIP_REGISTER", R"({"RegisterServer":{"Enable":false}})", cfg), 1);
    EXPECT_EQ(cfg.byServerNum, 0);
    EXPECT_EQ(cfg.bServerEnable, 0);
    EXPECT_STREQ(cfg.szDeviceID, "dev-1");
    // No servers: no "Servers" member.
    EXPECT_EQ(pack("DVRIP_REGISTER", cfg).table, reqtest::parse(R"({"RegisterServer":{"Enable":false,"DeviceID":"dev-1"}})"));
}

TEST(ConfigFixNetworkTest, Ipv6Refusals)
{
    QXDEV_IPV6_CFG cfg{};
    std::strcpy(cfg.szLinkLocalAddress, "fe80::1");
    cfg.nPrefix = 64;
    // "Enable" and "DnsServerEnable" come out true although the record sets no switch. The parser
    // insists on both, so a table packed here meets that demand when it is read back.
    const Packed p = pack("IPv6", cfg);
    EXPECT_TRUE(p.table["Enable"].asBool());
    EXPECT_EQ(p.table["eth0"]["LinkLocalAddress"].asString(), "fe80::1");
    EXPECT_EQ(p.table["eth0"]["Prefix"].asUInt(), 64u);
    EXPECT_TRUE(p.table["eth0"]["DnsServerEnable"].asBool());

    // The first table lacks "Enable" and the second lacks "eth0"; either one is enough for a
    // refusal.
    EXPECT_EQ(parse("IPv6", R"({"eth0":{}})", cfg), -1);
    EXPECT_EQ(parse("IPv6", R"({"Enable":true,"eth1":{}})", cfg), -1);
    // The record is filled while the table is read, so -1 does not mean that it is unchanged. A
    // caller must throw away its copy after a refusal.
    EXPECT_EQ(parse("IPv6", R"({"Enable":true,"eth0":{"IPAddress":"2001::5","DnsServerEnable":false}})", cfg), -1);
    EXPECT_STREQ(cfg.szIPAddress, "2001::5");  // read before the refusal
    // Three DNS servers are one too many for the two fields. The next table passes with two,
    // although the second is null, and its link-local address is ignored.
    EXPECT_EQ(parse("IPv6", R"({"Enable":true,"eth0":{"DnsServerEnable":true,"DnsServers":["a","b","c"]}})", cfg), -1);
    EXPECT_EQ(parse("IPv6", R"({"Enable":true,"eth0":{"LinkLocalAddress":"x","DnsServerEnable":true,"DnsServers":["::1",null]}})",
                    cfg),
              1);
    EXPECT_STREQ(cfg.szPrimaryDns, "::1");
    EXPECT_STREQ(cfg.szLinkLocalAddress, "fe80::1");
    // Members in key order: "eth0" before a stranger is written, then the
    // stranger refuses the table; a stranger first refuses before "eth0".
    EXPECT_EQ(parse("IPv6", R"({"Enable":true,"eth0":{"IPAddress":"2001::7","DnsServerEnable":true},"zz":1})", cfg), -1);
    EXPECT_STREQ(cfg.szIPAddress, "2001::7");
    // Capital letters sort before small ones, so "Other" comes before "eth0" and the refusal falls
    // before 2001::8 is stored.
    EXPECT_EQ(parse("IPv6", R"({"Enable":true,"Other":1,"eth0":{"IPAddress":"2001::8","DnsServerEnable":true}})", cfg), -1);
    EXPECT_STREQ(cfg.szIPAddress, "2001::7");
}

TEST(ConfigFixNetworkTest, OneKeyChangesOnlyItsField)
{
    // Offset and width mark the bytes that the one key may change; every other byte must stay as
    // it was. The alarm server address counts with its full 16 bytes, since a short text also
    // changes the bytes after it.
    struct Case {
        const char* name;
        const char* table;
        std::size_t offset;
        std::size_t width;
    };
    const Case cases[] = {
        {"Email", R"({"Port":2525})", offsetof(QXDEV_MAIL_CFG, wMailServerPort), 2},
        {"NTP", R"({"UpdatePeriod":30})", offsetof(QXDEV_NTP_CFG, nUpdatePeriod), 4},
        {"DVRIP_NET", R"({"UDPPort":5000})", offsetof(QXDEV_NET_CFG_EX, wUdpPort), 2},
        {"AlarmServer", R"({"Address":"10.0.0.9"})", offsetof(ALARMCENTER_UP_CFG, szAddress), 16},
    };
    for (const Case& c : cases) {
        // Random bytes show a stray write that a zeroed record could hide, such as a missing key
        // being stored as 0. Five seeds make it unlikely that a stray value matches by chance.
        for (unsigned seed = 1; seed <= 5; ++seed) {
            unsigned char record[4096];
            unsigned char before[4096];
            std::mt19937 gen(seed);
            for (unsigned char& b : record) {
                b = static_cast<unsigned char>(gen());
            }
            std::memcpy(before, record, sizeof record);
            // Email always writes its secure mode; keep it out of the compare.
            const std::size_t sslAt = offsetof(QXDEV_MAIL_CFG, bySSLMode);
            // The converter is told that it has all 4096 bytes, and all of them are compared
            // afterwards, so writes behind the record's last field show up too.
            ASSERT_EQ(parseBytes(c.name, c.table, record, sizeof record), 1) << c.name;
            for (std::size_t i = 0; i < sizeof record; ++i) {
                const bool own = i >= c.offset && i < c.offset + c.width;
                const bool ssl = std::string(c.name) == "Email" && i == sslAt;
                if (!own && !ssl) {
                    ASSERT_EQ(record[i], before[i]) << c.name << " byte " << i;
                }
            }
        }
    }
}

// Scrambles a record, limits the fields to values that the table can carry, spoils a copy and lets
// the parse repair it. Bytes that the table does not carry stay random and equal in both, so the
// final compare also catches writes to them.
TEST(ConfigFixNetworkTest, RoundTripsOfRandomRecords)
{
    for (unsigned seed = 1; seed <= 20; ++seed) {
        std::mt19937 gen(seed);
        QXDEV_MULTI_DDNS_CFG ddns{};
        scramble(ddns, seed);
        // At least one account, because a count of 0 packs to a null table.
        ddns.dwServerCount = 1 + gen() % QX_MAX_DDNS_NUM;
        for (QX_DDNS_SERVER_CFG& s : ddns.stServers) {
            s.byEnable = gen() % 2;
            s.byDefaultHost = gen() % 2;
            // Whole multiples of 60, since the table holds the value divided by 60 and any
            // remainder would be lost.
            s.dwKeepAlive = (gen() % 1000) * 60;
            randomText(s.szProtocol, gen);
            randomText(s.szServerAddress, gen);
            randomText(s.szDomainName, gen);
            randomText(s.szUserName, gen);
            randomText(s.szPassword, gen);
            randomText(s.szEmail, gen);
            if (s.byDefaultHost) {
                randomText(s.szDefaultHostName, gen);
            } else {
                // Without a default host the parse clears the name, so the source record must have
                // it empty to compare equal.
                std::memset(s.szDefaultHostName, 0, sizeof s.szDefaultHostName);
            }
        }
        QXDEV_MULTI_DDNS_CFG ddnsBack = ddns;
        // Spoils just the accounts within the count. The parse does not repair those behind it, so
        // they must stay equal from the start.
        for (uint32_t i = 0; i < ddns.dwServerCount; ++i) {
            ddnsBack.stServers[i].dwPort ^= 1;
            ddnsBack.stServers[i].szEmail[0] ^= 1;
        }
        ASSERT_EQ(parse("DDNS", textOf(pack("DDNS", ddns).table), ddnsBack), 1);
        EXPECT_TRUE(sameBytes(ddns, ddnsBack)) << seed;

        QXDEV_MAIL_CFG mail{};
        scramble(mail, seed);
        randomText(mail.szMailServer, gen);
        randomText(mail.szSendAddress, gen);
        randomText(mail.szUserName, gen);
        randomText(mail.szPassword, gen);
        randomText(mail.szReceiver1, gen);
        randomText(mail.szReceiver2, gen);
        randomText(mail.szReceiver3, gen);
        randomText(mail.szTitle, gen);
        mail.byEnable = gen() % 2;
        mail.byAnonymous = gen() % 2;
        mail.byAttachEnable = gen() % 2;
        mail.bySSLMode = gen() % 3;
        QXDEV_MAIL_CFG mailBack = mail;
        mailBack.wSendInterval ^= 0x55;
        // 7 lies outside the modes 0 to 2 drawn above, so the bytes can match only if the parse
        // writes the mode.
        mailBack.bySSLMode = 7;
        ASSERT_EQ(parse("Email", textOf(pack("Email", mail).table), mailBack), 1);
        EXPECT_TRUE(sameBytes(mail, mailBack)) << seed;
    }
}
