// Channels one after another over a 50 ms path: two namespaces of the test's
// own joined by a user-space link that holds every packet 25 ms each way.
// The P2P server, the p2p-device program (1 MiB stream buffers) and a
// service that streams a seeded pattern run in B; the proxy client (1 MiB
// stream buffers) runs in A. Each channel must carry its pattern byte for
// byte however the channels before it ended. Root only (they skip
// otherwise).
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Memory/PacketManager.h"
#include "p2p/tou/Proxy/ProxyClient.h"
#include "tools/p2p-device/tests/ProxyTestUtil.h"
#include "tools/p2p-server/P2PServer.h"
#include "tools/testsupport/TestNetwork.h"
#include "tools/testsupport/TestSupport.h"
#include "tools/udp-shim/LinkedNamespaces.h"

using namespace proxytest;
using talvo::udpshim::LinkedNamespaces;
using talvo::test::programPath;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint16_t kServerPort = 8800;
constexpr int kBuffer = 1 << 20;
// Bytes per channel: enough to run each stream well past its buffers, small
// enough for ten channels under the sanitizers on a loaded machine.
constexpr size_t kPatternBytes = 8u << 20;

// The service streams pattern(kPatternBytes, seed) for the one seed byte the
// phone sends first, then closes.
void streamPattern(int fd)
{
    const std::string seed = talvo::test::recvBytes(fd, 1);
    if (seed.size() != 1) return;
    sendAll(fd, pattern(kPatternBytes, static_cast<unsigned char>(seed[0])));
}

class SessionPath {
public:
    SessionPath() : m_link(talvo::udpshim::TunLinkOptions{.seed = 5, .loss = 0, .delayMs = 25}) {}
    ~SessionPath()
    {
        if (m_client != nullptr) m_link.runInA([&] { QXProxyClientUninit(m_client); });
        m_device.stop();
        if (m_server) m_server->stop();
        QXProxyClientSetBuffers(m_defaults.send, m_defaults.receive);
    }

    // Empty when everything runs, else why not.
    std::string start(const std::string& deviceId)
    {
        if (!m_link.ok()) return m_link.error();
        m_id = deviceId;
        m_link.runInB([&] {
            talvo::p2pserver::Options o;
            o.bindIp = LinkedNamespaces::kIpB;
            o.port = kServerPort;
            m_server = std::make_unique<talvo::p2pserver::P2PServer>(o);
            if (!m_server->start()) m_server.reset();
            m_service = std::make_unique<TcpService>(streamPattern);
        });
        if (!m_server) return "the P2P server did not start";
        if (std::string why = startDevice(); !why.empty()) return why;
        if (QXProxyClientSetBuffers(kBuffer, kBuffer) != 0) return "the phone's buffers were refused";
        m_link.runInA([&] {
            m_client = QXProxyClientInit(LinkedNamespaces::kIpB, kServerPort, talvo::p2pserver::kDefaultPassword);
        });
        return m_client != nullptr ? "" : "the proxy client did not start";
    }

    std::string startDevice()
    {
        m_log = m_dir.file("p2p-device.log." + std::to_string(++m_runs));
        const std::string& log = m_log;
        const std::string buffer = std::to_string(kBuffer);
        if (!m_device.start(m_link.nameB(),
                            {programPath("p2p-device"), "--id", m_id, "--server", LinkedNamespaces::kIpB, "--port",
                             std::to_string(kServerPort), "--send-buffer", buffer, "--receive-buffer", buffer},
                            log)) {
            return "cannot start p2p-device";
        }
        if (!waitFor([&] { return talvo::test::readFile(log).find("registered") != std::string::npos; }, 10000ms))
            return "the device did not register: " + talvo::test::readFile(log);
        return {};
    }
    void killDevice()
    {
        ::kill(m_device.pid(), SIGKILL);
        m_device.stop();
    }

    bool linkOk() const { return m_link.ok(); }
    std::string deviceLog() const { return talvo::test::readFile(m_log); }

    // A mapped, connected local port (in A); 0 when the channel did not come
    // up.
    int map()
    {
        int local = 0;
        m_link.runInA([&] {
            if (QXProxyClientAddPort(m_client, m_id.c_str(), m_service->port(), &local) != 0) local = 0;
        });
        if (local == 0) return 0;
        int state = -1;
        waitFor([&] { return QXProxyClientChannelstate(m_client, local, &state) == 0 && state == 1; }, 20000ms);
        return state == 1 ? local : 0;
    }
    // Gives the port up and waits until it is released.
    bool unmap(int local)
    {
        m_link.runInA([&] { QXProxyClientDelPort(m_client, local); });
        int state = -1;
        return waitFor([&] { return QXProxyClientChannelstate(m_client, local, &state) == 0 && state == 2; },
                       5000ms);
    }
    // A connection to the mapped port in A that asks for the pattern of seed.
    int open(int local, unsigned char seed)
    {
        int fd = -1;
        m_link.runInA([&] { fd = connectLocal(static_cast<uint16_t>(local), 4 << 20); });
        if (fd >= 0 && !sendAll(fd, std::string(1, static_cast<char>(seed)))) {
            ::close(fd);
            fd = -1;
        }
        return fd;
    }

private:
    LinkedNamespaces m_link;
    talvo::test::TempDir m_dir{"p2p-sessions"};
    std::unique_ptr<talvo::p2pserver::P2PServer> m_server;
    std::unique_ptr<TcpService> m_service;
    talvo::test::NamespaceProcess m_device;
    int m_runs = 0;
    std::string m_log;
    std::string m_id;
    void* m_client = nullptr;
    Talvo::Tou::ProxyStreamBuffers m_defaults = Talvo::Tou::proxyStreamBuffers();
};

}  // namespace

// Ten channels one after another, each with 1 MiB buffers at both ends, each
// carrying its pattern: the buffers of every ended channel are free for the
// next one. The goodput is printed; the benchmark measures it.
TEST(ProxySessions, ChannelsOneAfterAnotherCarryTheirPatterns)
{
    SessionPath path;
    const std::string why = path.start("CAM-SESSIONS");
    if (!path.linkOk()) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
    for (unsigned char i = 0; i < 10; ++i) {
        SCOPED_TRACE(::testing::Message() << "channel " << static_cast<int>(i));
        const int local = path.map();
        ASSERT_NE(local, 0);
        const int fd = path.open(local, i);
        ASSERT_GE(fd, 0);
        const Clock::time_point t0 = Clock::now();
        const std::string got = recvBytes(fd, kPatternBytes);
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        ::close(fd);
        ASSERT_EQ(got.size(), kPatternBytes) << "beyond the pool: " << Talvo::Memory::packetMemoryBeyondPool();
        EXPECT_TRUE(got == pattern(kPatternBytes, i));
        std::printf("channel %d: %zu bytes at %.1f Mbit/s\n", i, got.size(),
                    static_cast<double>(got.size()) * 8 / seconds / 1e6);
        ASSERT_TRUE(path.unmap(local));
    }
    // Every ended channel gave its packets back.
    EXPECT_EQ(Talvo::Memory::packetMemoryBeyondPool(), 0u);
}

// Three channels at once, each with 1 MiB buffers at both ends: together
// their buffers hold more than the packet pool, yet none stands still, since
// each holds no more than the room it reserved.
TEST(ProxySessions, ChannelsAtOnceEachCarryTheirPattern)
{
    SessionPath path;
    const std::string why = path.start("CAM-SESSIONS-AT-ONCE");
    if (!path.linkOk()) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
    constexpr int kChannels = 3;
    int locals[kChannels] = {};
    int fds[kChannels] = {};
    for (int i = 0; i < kChannels; ++i) {
        locals[i] = path.map();
        ASSERT_NE(locals[i], 0) << i;
        fds[i] = path.open(locals[i], static_cast<unsigned char>(10 + i));
        ASSERT_GE(fds[i], 0) << i;
    }
    std::string got[kChannels];
    std::vector<std::thread> readers;
    for (int i = 0; i < kChannels; ++i) readers.emplace_back([&, i] { got[i] = recvBytes(fds[i], kPatternBytes); });
    for (std::thread& t : readers) t.join();
    for (int i = 0; i < kChannels; ++i) {
        ::close(fds[i]);
        EXPECT_EQ(got[i].size(), kPatternBytes) << i << "\n" << path.deviceLog();
        EXPECT_TRUE(got[i] == pattern(kPatternBytes, static_cast<unsigned>(10 + i))) << i;
        EXPECT_TRUE(path.unmap(locals[i])) << i;
    }
}

// A channel whose device end is killed mid-stream ends; once the device end
// runs again a new channel carries its whole pattern.
TEST(ProxySessions, ChannelAfterAKilledOneCarriesItsPattern)
{
    SessionPath path;
    const std::string why = path.start("CAM-SESSIONS-KILL");
    if (!path.linkOk()) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
    const int local = path.map();
    ASSERT_NE(local, 0);
    const int fd = path.open(local, 1);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(recvBytes(fd, kPatternBytes / 4), pattern(kPatternBytes, 1).substr(0, kPatternBytes / 4));
    path.killDevice();
    // The phone finds the dead peer and closes the local connection: the
    // read ends short of the pattern (the socket's 10-s receive time-out
    // keeps waiting between the bytes still on their way).
    const std::string rest = recvBytes(fd, kPatternBytes);
    EXPECT_LT(rest.size(), kPatternBytes);
    ::close(fd);
    ASSERT_TRUE(path.unmap(local));

    const std::string again = path.startDevice();
    ASSERT_TRUE(again.empty()) << again;
    const int local2 = path.map();
    ASSERT_NE(local2, 0);
    const int fd2 = path.open(local2, 2);
    ASSERT_GE(fd2, 0);
    const std::string got = recvBytes(fd2, kPatternBytes);
    ::close(fd2);
    EXPECT_EQ(got.size(), kPatternBytes);
    EXPECT_TRUE(got == pattern(kPatternBytes, 2));
    EXPECT_TRUE(path.unmap(local2));
}
