// The transport's UDP socket on loopback and its ordering queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netsdk/transport/TPLayer_Select/TPUDPClient.h"
#include "netsdk/transport/tests/TpTestUtil.h"

using namespace tptest;
using NET_TOOL::__SF_UDP_PACKET;
using NET_TOOL::__SF_UDP_SORTQUEUE;
using NET_TOOL::TPUDPClient;

namespace {

// Builds a heap packet in the form FreeUdpPacket releases. A push that returns 0 or 1 leaves it
// with the queue, while after -1 the caller still owns it and has to free it.
__SF_UDP_PACKET* packet(uint32_t index)
{
    auto* p = new __SF_UDP_PACKET;
    p->data = new unsigned char[4]{1, 2, 3, 4};
    p->capacity = p->length = 4;
    p->index = index;
    return p;
}

// Pops until null; returns the indexes delivered.
std::vector<uint32_t> popAll(__SF_UDP_SORTQUEUE& q)
{
    std::vector<uint32_t> out;
    // Null doesn't prove the queue empty: packets may be waiting behind a missing index, so tests
    // that care also look at q.packets.
    while (__SF_UDP_PACKET* p = TPUDPClient::PopPacket(&q)) {
        out.push_back(p->index);
        NET_TOOL::FreeUdpPacket(p);
    }
    return out;
}

// A plain UDP socket on 127.0.0.1 (or another loopback address).
struct RawUdp {
    explicit RawUdp(const char* ip = "127.0.0.1")
    {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        // Port 0 lets the kernel pick a free port, which getsockname reads back below, so parallel
        // runs don't collide.
        sockaddr_in a = loopback(0, ip);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~RawUdp() { ::close(fd); }
    RawUdp(const RawUdp&) = delete;
    RawUdp& operator=(const RawUdp&) = delete;
    void sendTo(uint16_t to, const std::string& bytes)
    {
        sockaddr_in a = loopback(to);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }
    std::string receive()
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0) return {};
        // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut
        // short.
        char buf[65536];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // A timeout, an error and an empty datagram all come back as an empty string.
        return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    }
    int fd;
    uint16_t port = 0;
};

// Call it after Connect has opened the socket. Without one getsockname fails, the zeroed address
// stays and the result is port 0.
uint16_t localPort(const TPUDPClient& c)
{
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(c.GetSocket(), reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

}  // namespace

TEST(TpSortQueue, PutsPacketsBackInOrder)
{
    __SF_UDP_SORTQUEUE q;
    EXPECT_EQ(TPUDPClient::PushPacket(packet(5), &q), 1);
    EXPECT_EQ(popAll(q), (std::vector<uint32_t>{5}));
    // With 5 delivered, 6 is expected, so 7 counts as newer (1) but has to wait behind the gap.
    EXPECT_EQ(TPUDPClient::PushPacket(packet(7), &q), 1);
    EXPECT_TRUE(popAll(q).empty());
    // 6 is older than the newest index 7, hence 0, yet it is queued and closes the gap, which
    // frees both packets.
    EXPECT_EQ(TPUDPClient::PushPacket(packet(6), &q), 0);
    EXPECT_EQ(popAll(q), (std::vector<uint32_t>{6, 7}));
}

TEST(TpSortQueue, RefusesADuplicateOfTheNewest)
{
    __SF_UDP_SORTQUEUE q;
    EXPECT_EQ(TPUDPClient::PushPacket(packet(7), &q), 1);
    __SF_UDP_PACKET* dup = packet(7);
    EXPECT_EQ(TPUDPClient::PushPacket(dup, &q), -1);
    // The refused packet never entered the queue, so it is freed here.
    NET_TOOL::FreeUdpPacket(dup);
}

TEST(TpSortQueue, GivesUpAGapWhenThirtyPacketsWait)
{
    __SF_UDP_SORTQUEUE q;
    // Sets up a queue that still waits for 5 while 6 is the newest index seen. Indexes 7 to 36
    // then make exactly 30 waiting packets, and 5 never arrives.
    q.expectedIndex = 5;
    q.lastIndex = 6;
    for (uint32_t i = 7; i <= 36; ++i) ASSERT_EQ(TPUDPClient::PushPacket(packet(i), &q), 1);
    // The pop that gives up the gap delivers nothing itself. It only moves expectedIndex to the
    // oldest waiting packet, 7, and the pops after it deliver all 30.
    EXPECT_EQ(TPUDPClient::PopPacket(&q), nullptr);
    EXPECT_EQ(q.expectedIndex, 7u);
    std::vector<uint32_t> got = popAll(q);
    ASSERT_EQ(got.size(), 30u);
    EXPECT_EQ(got.front(), 7u);
    EXPECT_EQ(got.back(), 36u);
}

TEST(TpSortQueue, WrapsAfter65535)
{
    __SF_UDP_SORTQUEUE q;
    // Far from the empty queue's last index 0, the first packet counts as
    // older; it is still queued and becomes the expected one.
    EXPECT_EQ(TPUDPClient::PushPacket(packet(65534), &q), 0);
    EXPECT_EQ(TPUDPClient::PushPacket(packet(65535), &q), 1);
    EXPECT_EQ(popAll(q), (std::vector<uint32_t>{65534, 65535}));
    // Index 0 is left out of the wrap: 65535 is followed by 1.
    EXPECT_EQ(q.expectedIndex, 1u);
    EXPECT_EQ(TPUDPClient::PushPacket(packet(2), &q), 1) << "2 after 65535 is newer";
    // Arriving after 2, index 1 is the older one (0) but still the expected one, so both come out
    // in order.
    EXPECT_EQ(TPUDPClient::PushPacket(packet(1), &q), 0);
    EXPECT_EQ(popAll(q), (std::vector<uint32_t>{1, 2}));
    // Late packets of before the wrap are dropped.
    EXPECT_EQ(TPUDPClient::PushPacket(packet(65530), &q), 0);
    EXPECT_TRUE(popAll(q).empty());
    // The push accepted 65530 with 0, so this shows that popping discarded it instead of leaving
    // it queued.
    EXPECT_TRUE(q.packets.empty());
}

TEST(TpUdp, SendsRowsAsDatagramsToThePeer)
{
    Engine engine(2);
    RecordingListener listener;
    RawUdp peer;
    // Declared after the engine and the listener, so it is destroyed before them, even when an
    // ASSERT leaves the test early.
    TPUDPClient c(engine.handle, 102400, &listener);
    ASSERT_EQ(c.Connect("127.0.0.1", peer.port), 0);
    ASSERT_EQ(c.Send(4, buffer("first")), 0);
    ASSERT_EQ(c.Send(5, buffer("second")), 0);
    EXPECT_EQ(peer.receive(), "first");
    EXPECT_EQ(peer.receive(), "second");
    // Acknowledgements are recorded through the listener, possibly after the datagrams have
    // arrived, so the test waits for them. Only their number is checked, not the identifiers 4 and
    // 5.
    EXPECT_TRUE(waitFor([&] { return listener.ackList().size() == 2; }));
    c.Close();
    EXPECT_EQ(c.GetSocket(), -1);
}

TEST(TpUdp, RefusesAnAddressThatIsNotDotted)
{
    Engine engine(1);
    TPUDPClient c(engine.handle, 1024, nullptr);
    EXPECT_EQ(c.Connect("not-an-address", 5000), -1);
    EXPECT_EQ(c.GetSocket(), -1);
}

TEST(TpUdp, TakesDatagramsOnlyFromItsPeer)
{
    Engine engine(2);
    RecordingListener listener;
    RawUdp device;
    // Bound to another loopback address, so it differs from the device in IP as well as in port.
    RawUdp stranger("127.0.0.2");
    TPUDPClient c(engine.handle, 102400, &listener);
    ASSERT_EQ(c.Connect("127.0.0.1", device.port), 0);
    stranger.sendTo(localPort(c), "forged");
    device.sendTo(localPort(c), "genuine");
    // The listener appends whatever it is given, so a delivered "forged" would leave
    // "forgedgenuine" or similar and this exact match would never hold.
    ASSERT_TRUE(waitFor([&] { return listener.received() == "genuine"; }));
    EXPECT_TRUE(waitFor([&] { return c.ForeignDatagrams() == 1; }));
    c.Close();
}

TEST(TpUdp, LearnsItsPeerFromTheFirstDatagramAndKeepsIt)
{
    Engine engine(2);
    RecordingListener listener;
    RawUdp first;
    RawUdp second;
    TPUDPClient c(engine.handle, 102400, &listener);
    // No address is given: the socket opens without a peer, and the first sender becomes it.
    ASSERT_EQ(c.Connect(nullptr, 0), 0);
    first.sendTo(localPort(c), "one");
    ASSERT_TRUE(waitFor([&] { return listener.received() == "one"; }));
    EXPECT_EQ(c.GetRemotePortHost(), first.port);
    second.sendTo(localPort(c), "two");
    first.sendTo(localPort(c), "three");
    ASSERT_TRUE(waitFor([&] { return listener.received() == "onethree"; }));
    EXPECT_EQ(c.GetRemotePortHost(), first.port);
    ASSERT_EQ(c.Send(1, buffer("reply")), 0);
    EXPECT_EQ(first.receive(), "reply");
    c.Close();
}
