#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <set>
#include <string>

#include "p2p/nattraver/Net/Address.h"
#include "tools/testsupport/TestNetwork.h"

using Talvo::NATTraver::Address;
using Talvo::NATTraver::SockFamilyIPv6;

namespace {

uint32_t rawAddress(const Address& a)
{
    return reinterpret_cast<const sockaddr_in*>(a.sockAddr())->sin_addr.s_addr;
}

}  // namespace

TEST(Address, ParsesDottedTextAndPort)
{
    Address a("198.18.1.2", 8800);
    EXPECT_TRUE(a.valid());
    EXPECT_EQ(a.ipText(), "198.18.1.2");
    EXPECT_EQ(a.getPort(), 8800);
    EXPECT_EQ(a.length(), 16u);
    EXPECT_EQ(reinterpret_cast<const sockaddr_in*>(a.sockAddr())->sin_port, htons(8800));
    // The short and numeric forms inet_addr takes.
    EXPECT_EQ(Address("1.2.3", 1).ipText(), "1.2.0.3");
    EXPECT_EQ(Address("0x7f.1", 1).ipText(), "127.0.0.1");
}

// Text that is not an address must never become 255.255.255.255 (a
// broadcast target): it leaves 0.0.0.0 and an invalid mark.
TEST(Address, TextThatIsNotAnAddressIsInvalidNotBroadcast)
{
    for (const char* text : {"not an address", "255.255.255.256", "1.2.3.4.5", "", "1.2.3.x"}) {
        Address a(text, 80);
        EXPECT_FALSE(a.valid()) << text;
        EXPECT_EQ(rawAddress(a), htonl(INADDR_ANY)) << text;
    }
    Address b;
    EXPECT_FALSE(b.setIp(nullptr));
    EXPECT_FALSE(b.valid());
    EXPECT_TRUE(b.setIp("255.255.255.255"));  // an explicit broadcast stays possible
    EXPECT_TRUE(b.valid());
}

// The text goes into the caller's buffer: two addresses keep their own texts.
TEST(Address, TextGoesIntoTheCallersBuffer)
{
    Address a("10.0.0.1", 1);
    Address b("198.18.20.100", 2);
    char ta[INET_ADDRSTRLEN];
    char tb[INET_ADDRSTRLEN];
    const char* pa = a.getIP(ta, sizeof ta);
    const char* pb = b.getIP(tb, sizeof tb);
    EXPECT_STREQ(pa, "10.0.0.1");
    EXPECT_STREQ(pb, "198.18.20.100");
    char tiny[4];
    EXPECT_EQ(b.getIP(tiny, sizeof tiny), nullptr);
}

TEST(Address, OtherFamiliesHaveNoBehaviour)
{
    Address a(SockFamilyIPv6);
    EXPECT_EQ(a.length(), 128u);
    EXPECT_FALSE(a.setIp("1.2.3.4"));
    a.setPort(5);
    EXPECT_EQ(a.getPort(), 0);
    char text[32];
    EXPECT_EQ(a.getIP(text, sizeof text), nullptr);
}

TEST(Address, CopiesAndCompares)
{
    Address a("1.2.3.4", 5);
    Address b;
    b = a;
    EXPECT_EQ(a, b);
    b.setPort(6);
    EXPECT_NE(a, b);
}

// Router A of the test network has two interfaces up and a loopback: both
// addresses come back, the loopback never; a downed interface drops out.
TEST(Address, LocalAddressesOfTheUpInterfaces)
{
    talvo::test::TestNetwork network;
    if (!network.ok()) GTEST_SKIP() << network.error();
    std::set<std::string> found;
    int result = 0;
    ASSERT_TRUE(network.runIn(talvo::test::TestNetwork::RouterA, [&] { result = Address::getLocalIP(found); }));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(found, (std::set<std::string>{talvo::test::TestNetwork::kRouterALanIp,
                                            talvo::test::TestNetwork::kRouterAWanIp}));
    ASSERT_EQ(network.exec(talvo::test::TestNetwork::RouterA, "ip link set lan down").status, 0);
    ASSERT_TRUE(network.runIn(talvo::test::TestNetwork::RouterA, [&] { Address::getLocalIP(found); }));
    EXPECT_EQ(found, (std::set<std::string>{talvo::test::TestNetwork::kRouterAWanIp}));
}
