/*
 * Runs the shim inside the test process and checks it from outside, with real sockets on the
 * loopback address. Clients play the two peers: what one sends to a shim port should come out at
 * the other, and the shim's counts are compared with what arrived. The tests of loss, reordering
 * and duplication share runThrough, which first lets side B's peer be learned, then sends numbered
 * datagrams one way and collects until nothing more comes. The others drive the shim directly,
 * because they test the learning of peers, a fixed peer, the delay or a failed start.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tools/udp-shim/UdpShim.h"

using namespace talvo::udpshim;

namespace {

// A UDP client on 127.0.0.1.
struct Client {
    int fd = -1;
    uint16_t port = 0;
    Client()
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        // Known from construction on, so a test can name this client as a fixed peer before it has
        // sent anything.
        port = ntohs(a.sin_port);
        // Asks for 1048576 bytes, because runThrough sends everything before it starts to read and
        // the datagrams have to wait in this buffer.
        int size = 1 << 20;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    }
    ~Client() { ::close(fd); }
    void sendTo(uint16_t to, const std::string& s) const
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(to);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd, s.data(), s.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    // Every datagram that comes within idleMs of the previous one.
    std::vector<std::string> receiveAll(int idleMs = 300) const
    {
        std::vector<std::string> out;
        char buf[2048];
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // The wait starts anew for each datagram, so idleMs must be longer than the longest
            // gap the shim can make; the default 300 is well above the 50 ms limit on holding one
            // back.
            if (::poll(&p, 1, idleMs) <= 0) break;
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n < 0) break;
            out.emplace_back(buf, static_cast<size_t>(n));
        }
        return out;
    }
};

std::vector<std::string> numbers(int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; ++i) v.push_back(std::to_string(i));
    return v;
}

// Sends n numbered datagrams from a to b through a shim with these options
// (b primes the shim first) and returns what b received.
std::vector<std::string> runThrough(const ShimOptions& options, int n, ShimStats* stats = nullptr)
{
    UdpShim shim(options);
    EXPECT_TRUE(shim.start());
    Client a, b;
    // Teaches the shim where side B's peer is. It travels in the other direction, which has its
    // own generator, so it uses up none of the draws for a to b.
    b.sendTo(shim.portB(), "prime");
    // The prime has nowhere to go yet; wait until the shim has seen it.
    for (int i = 0; i < 200 && shim.stats().bToA.received == 0; ++i) ::usleep(1000);
    for (const std::string& s : numbers(n)) {
        a.sendTo(shim.portA(), s);
        ::usleep(200);  // keeps the arrival order at the shim the sending order
    }
    std::vector<std::string> got = b.receiveAll();
    // Read only after b has gone quiet, so late and held-back datagrams are in the counts too.
    if (stats != nullptr) *stats = shim.stats();
    return got;
}

}  // namespace

TEST(UdpShim, ForwardsBothWaysBetweenLearnedPeers)
{
    UdpShim shim(ShimOptions{});
    ASSERT_TRUE(shim.start());
    Client a, b;
    a.sendTo(shim.portA(), "lost");  // b is not known yet
    ::usleep(50000);
    b.sendTo(shim.portB(), "from b");
    // The datagram "lost" was not forwarded, yet it taught the shim a's address, which is why this
    // one finds its way to a.
    EXPECT_EQ(a.receiveAll(), std::vector<std::string>{"from b"});
    a.sendTo(shim.portA(), "from a");
    EXPECT_EQ(b.receiveAll(), std::vector<std::string>{"from a"});
    const ShimStats s = shim.stats();
    EXPECT_EQ(s.aToB.unroutable, 1u);
    EXPECT_EQ(s.aToB.sent, 1u);
    EXPECT_EQ(s.bToA.sent, 1u);
}

TEST(UdpShim, FixedPeerNeedsNoPriming)
{
    Client a, b;
    ShimOptions o;
    // Needs b's port, so the clients are made before the shim.
    o.peerB = Endpoint{"127.0.0.1", b.port};
    UdpShim shim(o);
    ASSERT_TRUE(shim.start());
    a.sendTo(shim.portA(), "hello");
    EXPECT_EQ(b.receiveAll(), std::vector<std::string>{"hello"});
}

// The same seed makes the same decisions; another seed others.
TEST(UdpShim, SeededLossIsRepeatable)
{
    ShimOptions o;
    o.loss = 0.3;
    o.seed = 7;
    ShimStats stats;
    const std::vector<std::string> first = runThrough(o, 300, &stats);
    const std::vector<std::string> second = runThrough(o, 300);
    // Compares content and order, so the same datagrams must have been dropped, not just as many.
    EXPECT_EQ(first, second);
    EXPECT_EQ(stats.aToB.received, 300u);
    // Without duplication a datagram is either dropped or arrives once, so the two numbers add up
    // to 300.
    EXPECT_EQ(stats.aToB.dropped + first.size(), 300u);
    // The expected loss is 0.3 * 300 = 90, with a standard deviation of about 8; the limits lie 40
    // to either side.
    EXPECT_GT(stats.aToB.dropped, 50u);
    EXPECT_LT(stats.aToB.dropped, 130u);
    o.seed = 8;
    EXPECT_NE(runThrough(o, 300), first);
}

TEST(UdpShim, ReordersWithoutLosing)
{
    ShimOptions o;
    o.reorder = 0.3;
    o.seed = 3;
    std::vector<std::string> got = runThrough(o, 200);
    const std::vector<std::string> sent = numbers(200);
    EXPECT_NE(got, sent);
    // Sorting takes the order out of the comparison, so a missing or doubled datagram still shows.
    // Both lists are sorted as text ("10" before "2"), which does no harm as they are treated
    // alike.
    std::sort(got.begin(), got.end());
    std::vector<std::string> sorted = sent;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(got, sorted);
}

TEST(UdpShim, DuplicatesEveryDatagramAtChanceOne)
{
    ShimOptions o;
    // SeededRandom::chance compares a value below 1 with p, so 1.0 holds on every draw: 20
    // datagrams arrive as 40, and duplicated counts the 20 extra ones.
    o.duplicate = 1.0;
    ShimStats stats;
    const std::vector<std::string> got = runThrough(o, 20, &stats);
    EXPECT_EQ(got.size(), 40u);
    EXPECT_EQ(stats.aToB.duplicated, 20u);
}

TEST(UdpShim, DelaysDatagrams)
{
    Client a, b;
    ShimOptions o;
    o.delayMs = 80;
    o.peerB = Endpoint{"127.0.0.1", b.port};
    UdpShim shim(o);
    ASSERT_TRUE(shim.start());
    // Taken before the send, so the measured time includes the whole delay.
    const auto start = std::chrono::steady_clock::now();
    a.sendTo(shim.portA(), "late");
    pollfd p{b.fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(80));
}

TEST(UdpShim, ReportsABindFailure)
{
    UdpShim shim(ShimOptions{});
    // Not a dotted IPv4 address, so start must return false and leave a message.
    EXPECT_FALSE(shim.start("not-an-address"));
    EXPECT_FALSE(shim.error().empty());
}
