// The user-space link between two namespaces: its delay, its loss and the
// forged datagrams it can inject. Root only (the tests skip without it).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tools/udp-shim/LinkedNamespaces.h"

using talvo::udpshim::Endpoint;
using talvo::udpshim::LinkedNamespaces;
using talvo::udpshim::TunLinkOptions;

namespace {

// Opens a UDP socket inside one of the namespaces and hands back its descriptor and port. A socket
// stays in the namespace it was created in, so only the creation has to run there; the tests then
// send and receive on it from their own thread.
int udpSocket(LinkedNamespaces& ns, bool sideA, uint16_t& port)
{
    int fd = -1;
    auto make = [&] {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        // Left at zero, the address means any local address and the port lets the kernel choose;
        // getsockname below finds out which port it chose.
        a.sin_family = AF_INET;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    };
    if (sideA) {
        ns.runInA(make);
    } else {
        ns.runInB(make);
    }
    return fd;
}

sockaddr_in address(const char* ip, uint16_t port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    // Callers pass the port in host order; the socket calls want network order.
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// One datagram from fd, or "" after the wait; from: its source.
std::string receive(int fd, int waitMs, sockaddr_in* from = nullptr)
{
    pollfd p{fd, POLLIN, 0};
    // Zero is a timeout and a negative result an error; both give "". An empty datagram would look
    // the same, so the tests send only datagrams with content.
    if (::poll(&p, 1, waitMs) <= 0) return {};
    char buffer[2048];
    socklen_t len = sizeof(sockaddr_in);
    // The length pointer goes along only when the source is wanted; otherwise both are null, which
    // recvfrom accepts.
    const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(from), from ? &len : nullptr);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

}  // namespace

// Every packet waits the one-way delay in each direction; a share of them is
// dropped, and the count says how many.
TEST(TunLink, DelaysAndDropsPackets)
{
    // Loss starts at 0 so that the timed exchange cannot fail by a draw.
    LinkedNamespaces ns(TunLinkOptions{.seed = 8, .loss = 0, .delayMs = 20});
    if (!ns.ok()) GTEST_SKIP() << ns.error();
    uint16_t portA = 0, portB = 0;
    const int a = udpSocket(ns, true, portA);
    const int b = udpSocket(ns, false, portB);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    const sockaddr_in toB = address(LinkedNamespaces::kIpB, portB);
    const sockaddr_in toA = address(LinkedNamespaces::kIpA, portA);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(::sendto(a, "ping", 4, 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB), 4);
    EXPECT_EQ(receive(b, 2000), "ping");
    ASSERT_EQ(::sendto(b, "pong", 4, 0, reinterpret_cast<const sockaddr*>(&toA), sizeof toA), 4);
    EXPECT_EQ(receive(a, 2000), "pong");
    // The pong is sent only after the ping has arrived, so the two delays add up: 20 + 20 = 40 ms.
    // There is no upper limit, as a busy machine may take longer.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(40));

    ns.link().setLoss(0.5);
    // The counts run on from the exchange above, so the check below uses the difference between
    // two snapshots.
    const talvo::udpshim::TunLinkStats before = ns.link().stats();
    int arrived = 0;
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(::sendto(a, "x", 1, 0, reinterpret_cast<const sockaddr*>(&toB), sizeof toB), 1);
    }
    while (!receive(b, 300).empty()) ++arrived;
    // Read after the loop has seen 300 ms of silence, far more than the 20 ms delay, so no packet
    // should still be under way.
    const talvo::udpshim::TunLinkStats after = ns.link().stats();
    // Each packet must be either counted as dropped or received: 95 dropped goes with 105 arrived.
    EXPECT_EQ(after.dropped - before.dropped + static_cast<uint64_t>(arrived), 200u);
    // At a chance of 0.5 about 100 of 200 arrive, with a standard deviation of about 7, so the
    // limits 60 and 140 leave wide room for another seed.
    EXPECT_GT(arrived, 60);
    EXPECT_LT(arrived, 140);
    ::close(a);
    ::close(b);
}

// An injected datagram arrives with the forged source address and port.
TEST(TunLink, InjectedDatagramsCarryTheForgedSource)
{
    LinkedNamespaces ns(TunLinkOptions{});
    if (!ns.ok()) GTEST_SKIP() << ns.error();
    uint16_t portB = 0;
    const int b = udpSocket(ns, false, portB);
    ASSERT_GE(b, 0);
    const std::vector<uint8_t> payload = {'f', 'o', 'r', 'g', 'e', 'd'};
    // No socket in this test is bound to port 4242, so a datagram from it can only come from the
    // injection.
    ASSERT_TRUE(ns.link().injectUdp(1, Endpoint{LinkedNamespaces::kIpA, 4242}, Endpoint{LinkedNamespaces::kIpB, portB},
                                    payload));
    sockaddr_in from{};
    EXPECT_EQ(receive(b, 2000, &from), "forged");
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, ip, sizeof ip);
    EXPECT_STREQ(ip, LinkedNamespaces::kIpA);
    EXPECT_EQ(ntohs(from.sin_port), 4242);
    ::close(b);
}
