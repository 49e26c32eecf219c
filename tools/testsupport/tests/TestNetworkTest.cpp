/*
 * Builds small networks of namespaces and checks with real UDP datagrams what the routers do to
 * traffic: address and port rewriting, blocking from outside, random loss, name lookup and running
 * programs inside a node. Sockets are made inside a node's namespace, then used from the test's
 * own thread through plain descriptors. Each test skips with the network's own error when it could
 * not be set up.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "tools/testsupport/TestNetwork.h"

using talvo::test::NatMode;
using talvo::test::TestNetwork;
using talvo::test::TestNetworkOptions;

namespace {

// A UDP socket made inside the node's namespace, bound to port (0: any).
int udpIn(const TestNetwork& net, TestNetwork::Node node, uint16_t port, uint16_t* bound = nullptr)
{
    int fd = -1;
    // A socket stays in the network namespace it was created in, so the descriptor still sends and
    // receives there after runIn has returned.
    net.runIn(node, [&] {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // The address stays zero (INADDR_ANY), so the socket receives on every address of its
        // node.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        // getsockname has overwritten a, so for port 0 this is the port the system chose, in host
        // order.
        if (bound != nullptr) *bound = ntohs(a.sin_port);
    });
    return fd;
}

sockaddr_in at(const char* ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// Sends from fd to ip:port and returns the source address the server saw.
bool seenFrom(int client, int server, const char* ip, uint16_t port, sockaddr_in& from)
{
    sockaddr_in to = at(ip, port);
    if (::sendto(client, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) != 1) return false;
    pollfd p{server, POLLIN, 0};
    // Waiting first bounds a lost datagram to two seconds; recvfrom alone would block. from is
    // filled in when the result is true.
    if (::poll(&p, 1, 2000) != 1) return false;
    char c;
    socklen_t len = sizeof from;
    return ::recvfrom(server, &c, 1, 0, reinterpret_cast<sockaddr*>(&from), &len) == 1;
}

}  // namespace

// The phone reaches the server in "net" through router A, which rewrites its
// address; the port survives a port-preserving NAT and not a symmetric one.
TEST(TestNetwork, RoutersMasqueradeTheirLans)
{
    // The NAT mode is given at construction, so each mode gets a network of its own.
    for (NatMode mode : {NatMode::PortPreserving, NatMode::RandomFully}) {
        TestNetworkOptions o;
        o.natA = mode;
        TestNetwork net(o);
        if (!net.ok()) GTEST_SKIP() << net.error();
        uint16_t phonePort = 0;
        const int server = udpIn(net, TestNetwork::Net, 3478);
        const int phone = udpIn(net, TestNetwork::Phone, 0, &phonePort);
        sockaddr_in from{};
        ASSERT_TRUE(seenFrom(phone, server, TestNetwork::kNetIpA, 3478, from));
        char text[INET_ADDRSTRLEN];
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        EXPECT_STREQ(text, TestNetwork::kRouterAWanIp);
        if (mode == NatMode::PortPreserving) {
            EXPECT_EQ(ntohs(from.sin_port), phonePort);
        } else {
            EXPECT_NE(ntohs(from.sin_port), phonePort);
        }
        // The device behind router B reaches net's other side as well.
        const int server2 = udpIn(net, TestNetwork::Net, 3479);
        const int device = udpIn(net, TestNetwork::Device, 0);
        ASSERT_TRUE(seenFrom(device, server2, TestNetwork::kNetIpB, 3479, from));
        ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
        EXPECT_STREQ(text, TestNetwork::kRouterBWanIp);
        for (int fd : {server, phone, server2, device}) ::close(fd);
    }
}

// Nothing comes in through a NAT that was not opened from inside.
TEST(TestNetwork, UnsolicitedTrafficDoesNotEnterALan)
{
    TestNetwork net;
    if (!net.ok()) GTEST_SKIP() << net.error();
    uint16_t devicePort = 0;
    const int device = udpIn(net, TestNetwork::Device, 0, &devicePort);
    const int outside = udpIn(net, TestNetwork::Net, 0);
    // The device's real port on the router's outer address; the device has sent nothing, so no
    // mapping leads back to it.
    sockaddr_in to = at(TestNetwork::kRouterBWanIp, devicePort);
    ASSERT_EQ(::sendto(outside, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 1);
    pollfd p{device, POLLIN, 0};
    // 0 is poll's time-out: a passing run waits the full 300 ms.
    EXPECT_EQ(::poll(&p, 1, 300), 0);
    ::close(device);
    ::close(outside);
}

// Counts what survives router A, first with half the datagrams dropped, then with loss turned off
// on the running network.
TEST(TestNetwork, RandomLossOnARouter)
{
    TestNetworkOptions o;
    o.lossPercentA = 50;
    TestNetwork net(o);
    if (!net.ok()) GTEST_SKIP() << net.error();
    const int server = udpIn(net, TestNetwork::Net, 4000);
    const int phone = udpIn(net, TestNetwork::Phone, 0);
    sockaddr_in to = at(TestNetwork::kNetIpA, 4000);
    for (int i = 0; i < 400; ++i) ::sendto(phone, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    int got = 0;
    char c;
    // Arrivals queue in the server's socket during the sending; the count ends after 200 ms of
    // silence.
    pollfd p{server, POLLIN, 0};
    while (::poll(&p, 1, 200) == 1 && ::recv(server, &c, 1, 0) == 1) ++got;
    // 400 sends at 50% give about 200, with a standard deviation of 10, so both bounds lie eight
    // deviations away.
    EXPECT_GT(got, 120);
    EXPECT_LT(got, 280);
    ASSERT_TRUE(net.setLoss(TestNetwork::RouterA, 0));
    for (int i = 0; i < 100; ++i) ::sendto(phone, "x", 1, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    got = 0;
    while (::poll(&p, 1, 200) == 1 && ::recv(server, &c, 1, 0) == 1) ++got;
    EXPECT_EQ(got, 100);
    // Loss can be set on a router; the phone's node is refused.
    EXPECT_FALSE(net.setLoss(TestNetwork::Phone, 1));
    ::close(server);
    ::close(phone);
}

TEST(TestNetwork, NamesResolveInsideTheNamespaces)
{
    TestNetwork net;
    if (!net.ok()) GTEST_SKIP() << net.error();
    ASSERT_TRUE(net.addHost("p2p-server.test", TestNetwork::kNetIpA));
    const talvo::test::CommandResult r = net.exec(TestNetwork::Phone, "getent hosts p2p-server.test");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.output.find(TestNetwork::kNetIpA), std::string::npos) << r.output;
}

TEST(TestNetwork, ProgramsRunInsideANamespace)
{
    TestNetwork net;
    if (!net.ok()) GTEST_SKIP() << net.error();
    talvo::test::NamespaceProcess p;
    ASSERT_TRUE(p.start(net.name(TestNetwork::Net), {"sleep", "30"}));
    EXPECT_TRUE(p.running());
    // It runs in net's namespace, not the test's.
    const std::string inside = net.exec(TestNetwork::Net, "readlink /proc/self/ns/net").output;
    std::string its;
    // Just after the start the process may not have entered the namespace yet, so its link is read
    // up to 100 times, 10 ms apart.
    for (int i = 0; i < 100 && its != inside; ++i) {
        its = talvo::test::runCommand("readlink /proc/" + std::to_string(p.pid()) + "/ns/net").output;
        ::usleep(10000);
    }
    EXPECT_EQ(its, inside);
    // Without this, the match above would also hold if everything ran in the test's own namespace.
    EXPECT_NE(talvo::test::runCommand("readlink /proc/self/ns/net").output, inside);
    p.stop();
    EXPECT_FALSE(p.running());
}
