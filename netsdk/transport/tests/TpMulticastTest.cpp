// Multicast and broadcast between two network namespaces made by the test
// (joined by a veth pair; nothing leaves the machine). Without the rights to
// make them the tests are skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/transport/Net/Broadcast.h"
#include "netsdk/transport/Net/MulticastSocket.h"
#include "netsdk/transport/TPLayer_Select/TPUDPClient.h"
#include "netsdk/transport/platform/LogManager.h"
#include "netsdk/transport/tests/TpTestUtil.h"
#include "tools/demo-device/DemoDevice.h"

using namespace tptest;

namespace {

constexpr const char* kGroup = "239.255.255.251";
// Each address has to exist in its own namespace: the sockets under test use kAddrA in A, and the
// multicast peer joins and sends through kAddrB in B.
constexpr const char* kAddrA = "10.201.0.1";
constexpr const char* kAddrB = "10.201.0.2";

// The receive callbacks append here while the test body polls size(), so both sides take the
// mutex.
struct Collected {
    std::mutex mutex;
    std::vector<std::string> items;
    void add(const void* d, std::size_t n)
    {
        std::lock_guard<std::mutex> l(mutex);
        items.emplace_back(static_cast<const char*>(d), n);
    }
    std::size_t size()
    {
        std::lock_guard<std::mutex> l(mutex);
        return items.size();
    }
    // Returns a copy made under the lock, so the result stays valid if a later add() moves the
    // vector's storage.
    std::string at(std::size_t i)
    {
        std::lock_guard<std::mutex> l(mutex);
        return items.at(i);
    }
};

// A socket belongs to the namespace it was created in, for good. So this is called inside runInB,
// and the descriptor can then be used from outside it. The caller closes it; a failed bind returns
// -1 and leaves nothing open.
int udpSocket(const char* bindIp, uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, bindIp, &a.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Waits up to 3 seconds for one datagram. A timeout, an error and an empty datagram all give an
// empty string; on a timeout `from` is left as it was.
std::string receiveFrom(int fd, sockaddr_in* from = nullptr)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) return {};
    // Larger than the biggest UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
    char buf[65536];
    sockaddr_in src{};
    socklen_t len = sizeof src;
    ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&src), &len);
    if (from != nullptr) *from = src;
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

}  // namespace

TEST(TpMulticast, JoinsTheGroupAcrossNamespaces)
{
    NetnsPair ns;
    if (!ns.ok()) GTEST_SKIP() << ns.error();
    Engine engine(2);
    // Locals go in reverse order: the socket first, then the Collected its callback points to, and
    // the engine last.
    Collected got;
    CMulticastSocket sock(engine.handle);
    ASSERT_EQ(sock.CreateRecvBuf(204800), 1);
    // The lambda captures nothing so that it can become a plain function pointer; `got` travels as
    // the user pointer instead.
    sock.SetCallBack(
        [](unsigned char* d, int n, void* u) {
            static_cast<Collected*>(u)->add(d, static_cast<std::size_t>(n));
            return 0;
        },
        nullptr, &got);
    int rc = -1;
    // Only the call itself runs in the namespace. The result comes out through rc, whose start
    // value of -1 cannot pass for success.
    ASSERT_TRUE(ns.runInA([&] { rc = sock.ConnectHost(kAddrA, 0, kGroup, 37810, 1500); }));
    ASSERT_EQ(rc, 0);

    int peer = -1;
    ASSERT_TRUE(ns.runInB([&] {
        // Bound to the wildcard address because group datagrams carry the group as their
        // destination; on Linux a socket bound to kAddrB would not get them.
        peer = udpSocket("0.0.0.0", 37810);
        ip_mreq m{};
        ::inet_pton(AF_INET, kGroup, &m.imr_multiaddr);
        ::inet_pton(AF_INET, kAddrB, &m.imr_interface);
        ::setsockopt(peer, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m);
        // Membership only covers receiving. This picks the interface the answer to the group
        // leaves by.
        in_addr ifAddr{};
        ::inet_pton(AF_INET, kAddrB, &ifAddr);
        ::setsockopt(peer, IPPROTO_IP, IP_MULTICAST_IF, &ifAddr, sizeof ifAddr);
    }));
    ASSERT_GE(peer, 0);

    // Our request reaches the group member in the other namespace.
    std::string request = talvo::demo::Packet::make(0xA3, "search").bytes();
    ASSERT_EQ(sock.WriteData(request.data(), static_cast<int>(request.size())), 0);
    sockaddr_in from{};
    EXPECT_EQ(receiveFrom(peer, &from), request);
    char fromText[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &from.sin_addr, fromText, sizeof fromText);
    // The source address shows that the request left from the local address given to ConnectHost.
    EXPECT_STREQ(fromText, kAddrA);

    // Two blocks in one answer datagram, both delivered, prefix stripped.
    std::string a = std::string(8, '\0') + talvo::demo::Packet::make(0xB3, "device-one").bytes();
    std::string b = std::string(8, '\0') + talvo::demo::Packet::make(0xB3, "device-two").bytes();
    std::string answer = a + b;
    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(37810);
    ::inet_pton(AF_INET, kGroup, &group.sin_addr);
    // Sent to the group and not back to `from`, so this leg exercises the membership of the socket
    // under test.
    ASSERT_EQ(::sendto(peer, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&group), sizeof group),
              static_cast<ssize_t>(answer.size()));
    // One datagram has to give two callbacks; handing it over whole would stop at one item and
    // time out.
    ASSERT_TRUE(waitFor([&] { return got.size() == 2; }));
    EXPECT_EQ(got.at(0), a.substr(8));
    EXPECT_EQ(got.at(1), b.substr(8));
    ::close(peer);
    sock.Disconnect();
}

TEST(TpBroadcast, SendsToTheBroadcastAddressAndTakesAnswers)
{
    NetnsPair ns;
    if (!ns.ok()) GTEST_SKIP() << ns.error();
    Engine engine(2);
    Collected got;
    CBroadcast sock(engine.handle);
    ASSERT_EQ(sock.CreateRecvBuf(204800), 1);
    sock.SetCallBack(
        [](void*, unsigned char* p, unsigned int n, void*, void* u) {
            static_cast<Collected*>(u)->add(p, n);
            return 0;
        },
        &got);
    int peer = -1;
    ASSERT_TRUE(ns.runInB([&] { peer = udpSocket("0.0.0.0", 5050); }));
    ASSERT_GE(peer, 0);
    int rc = -1;
    ASSERT_TRUE(ns.runInA([&] { rc = sock.ConnectHost(kAddrA, 5052, 5050); }));
    // Success is 1 here, while CMulticastSocket::ConnectHost returns 0 for it.
    ASSERT_EQ(rc, 1);

    std::string request = talvo::demo::Packet::make(0xA3).bytes();
    ASSERT_EQ(sock.WriteData(request.data(), static_cast<int>(request.size())), 0);
    sockaddr_in from{};
    ASSERT_EQ(receiveFrom(peer, &from), request);
    // Of the two ports given to ConnectHost, 5052 is the local one and 5050 the one the peer
    // listens on.
    EXPECT_EQ(ntohs(from.sin_port), 5052);

    // The device answers the sender.
    std::string answer = talvo::demo::Packet::make(0xB3, std::string(40, 'i')).bytes();
    ASSERT_EQ(::sendto(peer, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), sizeof from),
              static_cast<ssize_t>(answer.size()));
    ASSERT_TRUE(waitFor([&] { return got.size() == 1; }));
    // The whole datagram is expected, with no prefix taken off as in the multicast test.
    EXPECT_EQ(got.at(0), answer);
    ::close(peer);
    sock.Disconnect();
}

// A group that is not one fails the membership, which is logged with the
// descriptor; nothing is sent.
TEST(TpMulticast, AGroupThatIsNotOneFailsTheMembershipAndIsLogged)
{
    talvo::test::TempDir dir("tpmcast");
    tagLogSetInfo settings{};
    const std::string path = dir.file("sdk.log");
    // The struct was zeroed above and the last byte is never written, so even a cut path stays
    // terminated.
    std::strncpy(settings.szLogFilePath, path.c_str(), sizeof settings.szLogFilePath - 1);
    ASSERT_EQ(Log_OpenFn(&settings), 0);
    Engine engine(1);
    // Three ways to fail: no group, a valid unicast address, and text that is no address. The cast
    // gives the list a single element type to deduce.
    for (const char* group : {static_cast<const char*>(nullptr), "10.1.2.3", "no-group"}) {
        SCOPED_TRACE(group != nullptr ? group : "null");
        NET_TOOL::TPMulticastClient client(engine.handle, 4096, nullptr);
        EXPECT_EQ(client.Connect(group, 37810), -1);
        EXPECT_EQ(client.GetSocket(), -1);
    }
    // The log is closed before it is read back, so the file holds everything written.
    LogOne_CloseH();
    const std::string log = talvo::test::readFile(path);
    std::size_t hits = 0;
    // Counts matches, moving one character past each. The text stops before the descriptor number,
    // which can differ between runs; one match per group makes 3.
    for (std::size_t at = log.find("[90002005] Set socket IP_ADD_MEMBERSHIP failed. Local socket:"); at != std::string::npos;
         at = log.find("[90002005] Set socket IP_ADD_MEMBERSHIP failed. Local socket:", at + 1)) {
        ++hits;
    }
    EXPECT_EQ(hits, 3u) << log;
}

// The short form (a multicast sub-connection's) binds the group's port, where
// the group's datagrams arrive.
TEST(TpMulticast, TheShortFormBindsTheGroupPort)
{
    NetnsPair ns;
    if (!ns.ok()) GTEST_SKIP() << ns.error();
    Engine engine(1);
    CMulticastSocket sock(engine.handle);
    ASSERT_EQ(sock.CreateRecvBuf(204800), 1);
    int rc = -1;
    // This overload takes no local address or port, so the 37812 read back below can only come
    // from the group's port.
    ASSERT_TRUE(ns.runInA([&] { rc = sock.ConnectHost(kGroup, 37812, 1500); }));
    ASSERT_EQ(rc, 0);
    char ip[INET_ADDRSTRLEN] = {};
    int port = 0;
    ASSERT_EQ(sock.GetSocketBindInfo(ip, port), 0);
    EXPECT_EQ(port, 37812);
    sock.Disconnect();
}
