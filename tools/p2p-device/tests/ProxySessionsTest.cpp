// Channels over a 50 ms path: two namespaces of the test's own joined by a
// user-space link that holds every packet 25 ms each way. The P2P server,
// the p2p-device program and a service that streams a seeded pattern run in
// B; the proxy client runs in A. Each channel must carry its pattern byte for
// byte however the channels before it ended, and however slowly its reader
// takes it. Root only (they skip otherwise).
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

// A reader slower than the path (its socket's receive buffer 64 KiB, so that
// what it has not taken waits in the proxy): it reads 1 MiB, pauses, then
// reads the rest, or reads at a steady rate throughout.
struct SlowReader {
    const char* name;
    std::chrono::milliseconds pause;
    double bytesPerSecond;  // 0: as fast as it comes
};
constexpr int kSlowReaderBuffer = 65536;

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

    // Empty when everything runs, else why not. Through the relay the
    // device end and its service run in a namespace behind B, which the
    // phone cannot reach but through the relay.
    std::string start(const std::string& deviceId, bool relay = false)
    {
        if (!m_link.ok()) return m_link.error();
        m_id = deviceId;
        m_relay = relay;
        if (relay) {
            if (std::string why = m_link.addBehindB(); !why.empty()) return why;
        }
        m_link.runInB([&] {
            talvo::p2pserver::Options o;
            o.bindIp = LinkedNamespaces::kIpB;
            o.port = kServerPort;
            m_server = std::make_unique<talvo::p2pserver::P2PServer>(o);
            if (!m_server->start()) m_server.reset();
        });
        const auto makeService = [&] { m_service = std::make_unique<TcpService>(streamPattern); };
        if (relay) {
            m_link.runInC(makeService);
        } else {
            m_link.runInB(makeService);
        }
        if (!m_server) return "the P2P server did not start";
        if (!m_service) return "the pattern service did not start";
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
        if (!m_device.start(m_relay ? m_link.nameC() : m_link.nameB(),
                            {programPath("p2p-device"), "--id", m_id, "--server", LinkedNamespaces::kIpB, "--port",
                             std::to_string(kServerPort), "--send-buffer", buffer, "--receive-buffer", buffer},
                            log)) {
            return "cannot start p2p-device";
        }
        if (!waitFor([&] { return talvo::test::readFile(log).find("registered") != std::string::npos; }, 30000ms))
            return "the device did not register: " + talvo::test::readFile(log);
        return {};
    }
    void killDevice()
    {
        ::kill(m_device.pid(), SIGKILL);
        m_device.stop();
    }

    bool linkOk() const { return m_link.ok(); }
    // Relay agents the server handed out.
    int agents() { return m_server->counters().agents; }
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
    // A connection to the mapped port in A that asks for size bytes of the
    // pattern of seed.
    int open(int local, unsigned char seed, size_t size = kPatternBytes, int receiveBuffer = 4 << 20)
    {
        int fd = -1;
        m_link.runInA([&] { fd = connectLocal(static_cast<uint16_t>(local), receiveBuffer); });
        if (fd >= 0 && !sendAll(fd, askForPattern(seed, size))) {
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
    bool m_relay = false;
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
    // A pattern larger than everything between the service and the reader
    // holds (the reader takes 2 MiB, then nothing until the kill): the
    // device end dies in the middle of it.
    constexpr size_t kLongPattern = 32u << 20;
    const int fd = path.open(local, 1, kLongPattern, kSlowReaderBuffer);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(recvBytes(fd, kPatternBytes / 4), pattern(kLongPattern, 1).substr(0, kPatternBytes / 4));
    path.killDevice();
    // The phone finds the dead peer and resets the local connection: the
    // reader gets an error after the bytes still on their way, not an end of
    // stream that would pass for a finished transfer (the socket's 10-s
    // receive time-out waits between them).
    const SlowRead rest = readSlowly(fd, 0ms, 0);
    EXPECT_LT(rest.bytes.size(), kLongPattern - kPatternBytes / 4);
    EXPECT_EQ(rest.error, ECONNRESET);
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

// Readers slower than the path hold their channel's stream instead of losing
// it: one that pauses 5 s and one that reads at 1 MB/s, each on a channel of
// its own, get their whole pattern and then its end, directly and through
// the relay (the two paths side by side).
TEST(ProxySessions, SlowReadersGetTheirWholePatterns)
{
    constexpr size_t kSlowBytes = 4u << 20;
    const SlowReader readers[] = {{"pause 5 s", 5000ms, 0}, {"1 MB/s", 0ms, 1e6}};
    const auto run = [&](bool relay) {
        SCOPED_TRACE(relay ? "through the relay" : "direct");
        SessionPath path;
        const std::string why = path.start(relay ? "CAM-SLOW-RELAY" : "CAM-SLOW", relay);
        if (!path.linkOk()) return why;
        EXPECT_TRUE(why.empty()) << why;
        if (!why.empty()) return std::string();
        int locals[2] = {};
        int fds[2] = {};
        for (int i = 0; i < 2; ++i) {
            locals[i] = path.map();
            fds[i] = locals[i] != 0 ? path.open(locals[i], static_cast<unsigned char>(30 + i), kSlowBytes,
                                                kSlowReaderBuffer)
                                    : -1;
            EXPECT_GE(fds[i], 0) << readers[i].name << " port " << locals[i] << "\n" << path.deviceLog();
            if (fds[i] < 0) return std::string();
        }
        SlowRead ends[2];
        std::thread other([&] { ends[1] = readSlowly(fds[1], readers[1].pause, readers[1].bytesPerSecond); });
        ends[0] = readSlowly(fds[0], readers[0].pause, readers[0].bytesPerSecond);
        other.join();
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(readers[i].name);
            ::close(fds[i]);
            EXPECT_EQ(ends[i].error, 0);
            EXPECT_EQ(ends[i].bytes.size(), kSlowBytes);
            EXPECT_TRUE(ends[i].bytes == pattern(kSlowBytes, static_cast<unsigned>(30 + i)));
            EXPECT_TRUE(path.unmap(locals[i]));
        }
        // Each relayed channel took an agent, one.
        if (relay) {
            EXPECT_EQ(path.agents(), 2);
        } else {
            EXPECT_EQ(path.agents(), 0);
        }
        return std::string();
    };
    std::string skipped;
    std::thread relayed([&] { skipped = run(true); });
    const std::string why = run(false);
    relayed.join();
    if (!why.empty() || !skipped.empty()) GTEST_SKIP() << why << skipped;
}
