// The proxy client end to end on 127.0.0.1: our P2P server, the device end
// (DeviceAgent) and a TCP service, all in this process.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <memory>
#include <set>

#include "p2p/tou/Proxy/ProxyClient.h"
#include "tools/p2p-device/P2PDeviceAgent.h"
#include "tools/p2p-device/tests/ProxyTestUtil.h"
#include "tools/p2p-server/P2PServer.h"

using namespace proxytest;
using Talvo::Tou::CProxyClient;
using Talvo::Tou::MapPortStat;

namespace {

constexpr const char* kDeviceId = "CAM-LOOP1";

class LoopbackPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        talvo::p2pserver::Options o;
        o.bindIp = "127.0.0.1";
        o.port = 0;
        m_server = std::make_unique<talvo::p2pserver::P2PServer>(o);
        ASSERT_TRUE(m_server->start()) << m_server->error();
        talvo::p2pdevice::Options d;
        d.deviceId = kDeviceId;
        d.serverHost = "127.0.0.1";
        d.serverPort = m_server->port();
        d.password = talvo::p2pserver::kDefaultPassword;
        m_device = std::make_unique<talvo::p2pdevice::DeviceAgent>(d);
        ASSERT_TRUE(m_device->start());
        ASSERT_TRUE(waitFor([&] { return m_device->registered(); }, 5000ms));
        m_client = std::make_unique<CProxyClient>("127.0.0.1", m_server->port(), talvo::p2pserver::kDefaultPassword,
                                                  m_events.callback(), nullptr);
    }
    void TearDown() override
    {
        m_client.reset();
        m_device.reset();
        if (m_server) m_server->stop();
    }
    int state(unsigned short port)
    {
        MapPortStat stat{};
        return m_client->query(port, stat);
    }
    // What the server and the device saw, for a channel that did not come up.
    std::string counts()
    {
        const talvo::p2pserver::Counters s = m_server->counters();
        const talvo::p2pdevice::Counters d = m_device->counters();
        return "server: " + std::to_string(s.forwarded) + " forwarded, " + std::to_string(s.deviceAnswers) +
               " answers; device: " + std::to_string(d.requests) + " requests, " + std::to_string(d.checksOk) +
               " checks ok, " + std::to_string(d.checksFailed) + " failed, " + std::to_string(d.connected) +
               " connected, " + std::to_string(d.lost) + " lost";
    }
    // Maps the service port and waits for the channel.
    unsigned short mapConnected(uint16_t servicePort)
    {
        unsigned short local = 0;
        EXPECT_TRUE(m_client->addPort(kDeviceId, servicePort, local));
        EXPECT_TRUE(waitFor([&] { return state(local) == Talvo::Tou::PortChannelConnected; }, 8000ms)) << counts();
        return local;
    }

    EventLog m_events;
    std::unique_ptr<talvo::p2pserver::P2PServer> m_server;
    std::unique_ptr<talvo::p2pdevice::DeviceAgent> m_device;
    std::unique_ptr<CProxyClient> m_client;
};

}  // namespace

TEST_F(LoopbackPath, EchoThroughTheMappedPort)
{
    TcpService service(TcpService::echo);
    unsigned short local = 0;
    ASSERT_TRUE(m_client->addPort(kDeviceId, service.port(), local));
    EXPECT_NE(local, 0);
    EXPECT_EQ(state(local), Talvo::Tou::PortChannelConnecting);
    ASSERT_TRUE(waitFor([&] { return state(local) == Talvo::Tou::PortChannelConnected; }, 8000ms));
    EXPECT_TRUE(m_events.has(Talvo::Tou::EventMapped, "add port sucess"));
    const int fd = connectLocal(local);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(echoesBack(fd, pattern(1 << 20, 1)));
    ::close(fd);
}

// Eight connections at once on one mapped port, each its own session, each
// getting back exactly its own bytes.
TEST_F(LoopbackPath, EightConnectionsAreMultiplexed)
{
    TcpService service(TcpService::echo);
    const unsigned short local = mapConnected(service.port());
    constexpr int kConnections = 8;
    constexpr size_t kBytes = 512 * 1024;
    std::vector<std::thread> clients;
    std::vector<int> ok(kConnections, 0);
    for (int i = 0; i < kConnections; ++i) {
        clients.emplace_back([&, i] {
            const int fd = connectLocal(local);
            if (fd < 0) return;
            ok[i] = echoesBack(fd, pattern(kBytes, static_cast<unsigned>(100 + i)));
            ::close(fd);
        });
    }
    for (std::thread& t : clients) t.join();
    for (int i = 0; i < kConnections; ++i) EXPECT_TRUE(ok[i]) << "connection " << i;
    EXPECT_EQ(service.accepted(), kConnections);
}

// A deleted port is released at the next pass: its channel's final state is
// reported as "unvalid state:direct channel Disconnect"; its listening socket
// is gone.
TEST_F(LoopbackPath, DeletedPortIsReleased)
{
    TcpService service(TcpService::echo);
    const unsigned short local = mapConnected(service.port());
    const int open = connectLocal(local);
    ASSERT_GE(open, 0);
    ASSERT_TRUE(sendAll(open, "hi"));
    EXPECT_EQ(recvBytes(open, 2), "hi");
    ASSERT_TRUE(m_client->deletePort(local));
    ASSERT_TRUE(waitFor([&] { return state(local) == Talvo::Tou::PortChannelNone; }, 2000ms));
    ASSERT_TRUE(waitFor(
        [&] { return m_events.has(Talvo::Tou::EventChannelUnvalid, "unvalid state:direct channel Disconnect"); },
        2000ms));
    EXPECT_EQ(connectLocal(local), -1);
    // Sessions end with their channel.
    EXPECT_EQ(recvBytes(open, 1), "");
    ::close(open);
    EXPECT_FALSE(m_client->deletePort(local));
}

TEST_F(LoopbackPath, MappingErrors)
{
    TcpService service(TcpService::echo);
    unsigned short local = 0;
    ASSERT_TRUE(m_client->addPort(kDeviceId, service.port(), local));
    unsigned short again = local;
    EXPECT_FALSE(m_client->addPort(kDeviceId, service.port(), again));
    EXPECT_EQ(again, local);
    EXPECT_TRUE(m_events.has(Talvo::Tou::EventMapFailed, "bind socket fail"));
    // Two ports for the same device service get channels of their own.
    unsigned short second = 0;
    ASSERT_TRUE(m_client->addPort(kDeviceId, service.port(), second));
    EXPECT_NE(second, local);
    ASSERT_TRUE(waitFor([&] {
        return state(local) == Talvo::Tou::PortChannelConnected && state(second) == Talvo::Tou::PortChannelConnected;
    }, 8000ms)) << counts();
    MapPortStat stat{};
    ASSERT_EQ(m_client->query(second, stat), Talvo::Tou::PortChannelConnected);
    EXPECT_STREQ(stat.deviceId, kDeviceId);
    // Whichever of the machine's addresses the check found.
    std::set<std::string> addresses;
    Talvo::NATTraver::Address::getLocalIP(addresses);
    addresses.insert("127.0.0.1");
    EXPECT_EQ(addresses.count(stat.peerAddr), 1u) << stat.peerAddr;
    EXPECT_NE(stat.peerPort, 0);
    EXPECT_EQ(m_device->counters().checksOk, 2);
}

// An accepted connection may get descriptor 0; it is a connection like any
// other, not a failed accept. Descriptor 0 is made the lowest free one just
// before the connection, and nothing else in this process opens a descriptor
// until the driver thread has accepted it: with the channel up, neither the
// device end nor the server has a request to serve (they open sockets only
// for those), and the service's side of the connection comes after the
// accept, once the session it opens reaches the device end.
TEST_F(LoopbackPath, AcceptedDescriptorZeroIsAConnection)
{
    TcpService service(TcpService::echo);
    const unsigned short local = mapConnected(service.port());
    // The test's connection and standard input's own descriptor, given back
    // to descriptor 0 once the session has let it go, however the test ends.
    struct ZeroFreed {
        int connection = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int savedStdin = ::dup(0);
        // Closes the test's connection; whether the session then let the
        // accepted descriptor 0 go within 2 s.
        bool release()
        {
            if (connection >= 0) ::close(connection);
            connection = -1;
            return waitFor([] { return ::fcntl(0, F_GETFD) == -1; }, 2000ms);
        }
        ~ZeroFreed()
        {
            if (release()) ::dup2(savedStdin, 0);
            ::close(savedStdin);
        }
    } zero;
    const int fd = zero.connection;
    ASSERT_GE(fd, 0);
    ASSERT_GE(zero.savedStdin, 0);
    ::close(0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(local);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    // The driver thread accepts into the lowest free descriptor.
    ASSERT_TRUE(waitFor([] { return ::fcntl(0, F_GETFD) != -1; }, 2000ms));
    sockaddr_in seen{};
    socklen_t len = sizeof seen;
    char what[256] = {};
    [[maybe_unused]] const ssize_t n = ::readlink("/proc/self/fd/0", what, sizeof what - 1);
    ASSERT_TRUE(::getsockname(0, reinterpret_cast<sockaddr*>(&seen), &len) == 0 && ntohs(seen.sin_port) == local)
        << "descriptor 0 is " << what << ", not the accepted connection";
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ASSERT_TRUE(sendAll(fd, "zero"));
    EXPECT_EQ(recvBytes(fd, 4), "zero");
    // Closed at this end, the session lets the accepted descriptor go.
    EXPECT_TRUE(zero.release()) << "descriptor 0 is still open after its connection closed";
}

TEST_F(LoopbackPath, ServerAndDeviceStates)
{
    EXPECT_EQ(m_client->getState(), Talvo::Tou::ProxyStateOnline);
    EXPECT_EQ(m_client->getState(kDeviceId), Talvo::Tou::ProxyStateOnline);
    EXPECT_EQ(m_client->getState("NO-SUCH-DEVICE"), Talvo::Tou::ProxyStateOffline);
}

// A device the server does not know (it answers 404), a device whose answers
// never come back (a silent server) and a wrong password, side by side:
// 0 while it tries, 3 after three 401 answers, and "nat resp timeout" with
// the port released (2) 10 s after the channel started. The request is
// resent at 100, 200, 400 ... ms meanwhile.
TEST_F(LoopbackPath, FailuresAreReported)
{
    TcpService service(TcpService::echo);
    talvo::p2pserver::Faults silent;
    silent.dropPathPrefix = std::string("/device/") + kDeviceId + "/";
    m_server->setFaults(silent);
    EventLog wrongEvents;
    CProxyClient wrong("127.0.0.1", m_server->port(), "not-the-password", wrongEvents.callback(), nullptr);
    unsigned short offline = 0, quiet = 0, refused = 0;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(m_client->addPort("OFFLINE-1", service.port(), offline));
    ASSERT_TRUE(m_client->addPort(kDeviceId, service.port(), quiet));
    ASSERT_TRUE(wrong.addPort("ANY-DEVICE", service.port(), refused));
    MapPortStat stat{};
    ASSERT_TRUE(waitFor([&] { return wrong.query(refused, stat) == Talvo::Tou::PortChannelUnauthorized; }, 3000ms));
    EXPECT_EQ(state(offline), Talvo::Tou::PortChannelConnecting);
    EXPECT_EQ(state(quiet), Talvo::Tou::PortChannelConnecting);
    ASSERT_TRUE(waitFor([&] {
        return state(offline) == Talvo::Tou::PortChannelNone && state(quiet) == Talvo::Tou::PortChannelNone;
    }, 12000ms));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(seconds, 9.9);
    // The pass's event goes out after its releases. Of the reports made in
    // one pass only the last (the higher port) is sent: one event when both
    // ports ran out in the same pass, two otherwise.
    const auto timeouts = [&] {
        std::vector<unsigned short> ports;
        for (const EventLog::Event& e : m_events.events()) {
            if (e.type == Talvo::Tou::EventChannelTrouble && e.text == "nat resp timeout") ports.push_back(e.port);
        }
        return ports;
    };
    EXPECT_TRUE(waitFor([&] { return !timeouts().empty(); }, 2000ms));
    std::this_thread::sleep_for(100ms);
    const std::vector<unsigned short> timedOut = timeouts();
    ASSERT_GE(timedOut.size(), 1u);
    ASSERT_LE(timedOut.size(), 2u);
    if (timedOut.size() == 1) EXPECT_EQ(timedOut[0], std::max(offline, quiet));
    // Sends at 0, 0.1, 0.3, 0.7, 1.5, 3.1 and 6.3 s reach the silent device.
    const int forwarded = m_server->counters().forwarded;
    EXPECT_GE(forwarded, 6);
    EXPECT_LE(forwarded, 8);
    // The refused channel gives up on the same 10 s limit.
    EXPECT_TRUE(waitFor([&] { return wrong.query(refused, stat) == Talvo::Tou::PortChannelNone; }, 2000ms));
    EXPECT_EQ(wrong.getState(), Talvo::Tou::ProxyStateOffline);
}

TEST_F(LoopbackPath, PlainFunctions)
{
    TcpService service(TcpService::echo);
    int state = -1;
    EXPECT_EQ(QXProxyClientAddPort(nullptr, kDeviceId, 1, &state), -1);
    EXPECT_EQ(QXProxyClientDelPort(nullptr, 1), -1);
    EXPECT_EQ(QXProxyClientChannelstate(nullptr, 1, &state), -1);
    EXPECT_EQ(QXProxyClientState(nullptr, &state), -1);
    EXPECT_EQ(QXProxyClientServerState(nullptr, kDeviceId, &state), -1);
    EXPECT_EQ(QXProxyClientUninit(nullptr), -1);
    EXPECT_EQ(QXProxyClientInit("", m_server->port(), "x"), nullptr);
    EXPECT_EQ(QXProxyClientInit("::1", m_server->port(), "x"), nullptr);

    void* h = QXProxyClientInit("localhost", m_server->port(), talvo::p2pserver::kDefaultPassword);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(QXProxyClientChannelstate(h, 1, nullptr), -1);
    EXPECT_EQ(QXProxyClientState(h, nullptr), -1);
    EXPECT_EQ(QXProxyClientServerState(h, kDeviceId, nullptr), -1);
    EXPECT_EQ(QXProxyClientAddPort(h, kDeviceId, service.port(), nullptr), -1);
    int unmapped = 0;
    EXPECT_EQ(QXProxyClientAddPort(h, nullptr, service.port(), &unmapped), -1);
    ASSERT_EQ(QXProxyClientChannelstate(h, 1, &state), 0);
    EXPECT_EQ(state, Talvo::Tou::PortChannelNone);
    ASSERT_EQ(QXProxyClientState(h, &state), 0);
    EXPECT_EQ(state, Talvo::Tou::ProxyStateOnline);
    ASSERT_EQ(QXProxyClientServerState(h, kDeviceId, &state), 0);
    EXPECT_EQ(state, Talvo::Tou::ProxyStateOnline);
    int local = 0;
    ASSERT_EQ(QXProxyClientAddPort(h, kDeviceId, service.port(), &local), 0);
    ASSERT_GT(local, 0);
    // As the name-solution layer does: every 100 ms, up to 200 times.
    int polls = 0;
    for (; polls < 200; ++polls) {
        ASSERT_EQ(QXProxyClientChannelstate(h, local, &state), 0);
        if (state == Talvo::Tou::PortChannelConnected) break;
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(state, Talvo::Tou::PortChannelConnected);
    const int fd = connectLocal(static_cast<uint16_t>(local));
    ASSERT_TRUE(sendAll(fd, "plain"));
    EXPECT_EQ(recvBytes(fd, 5), "plain");
    ::close(fd);
    int again = local;
    EXPECT_EQ(QXProxyClientAddPort(h, kDeviceId, service.port(), &again), -1);
    EXPECT_EQ(again, local);
    EXPECT_EQ(QXProxyClientDelPort(h, local), 0);
    // The client stops with its threads and ports.
    EXPECT_EQ(QXProxyClientUninit(h), 0);
    EXPECT_EQ(connectLocal(static_cast<uint16_t>(local)), -1);
}

// Answers are taken only from the server the request went to: the same
// answer sent from another socket of the server's machine is dropped, so the
// channel never learns the device's candidates.
TEST_F(LoopbackPath, AnswersFromAnotherSourceAreIgnored)
{
    TcpService service(TcpService::echo);
    talvo::p2pserver::Faults faults;
    faults.wrongSource = true;
    m_server->setFaults(faults);
    unsigned short local = 0;
    ASSERT_TRUE(m_client->addPort(kDeviceId, service.port(), local));
    ASSERT_TRUE(waitFor([&] { return m_server->counters().deviceAnswers >= 2; }, 3000ms));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(state(local), Talvo::Tou::PortChannelConnecting);
    EXPECT_EQ(m_device->counters().connected, 0);
    // The same exchange from the right socket connects.
    m_server->setFaults(talvo::p2pserver::Faults());
    EXPECT_TRUE(waitFor([&] { return state(local) == Talvo::Tou::PortChannelConnected; }, 8000ms));
}
