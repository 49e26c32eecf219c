// Channels over a 50 ms path: two namespaces of the test's own joined by a
// user-space link that holds every packet 25 ms each way. The P2P server,
// the p2p-device program and a service that streams a seeded pattern run in
// B; the proxy client runs in A. Each channel must carry its pattern byte for
// byte however the channels before it ended, and however slowly its reader
// takes it. Root only (they skip otherwise).
#include <gtest/gtest.h>

#include <signal.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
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
        Talvo::Tou::setProxyStreamBuffers(m_defaults);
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
        if (!Talvo::Tou::setProxyStreamBuffers({.receive = kBuffer, .send = kBuffer})) return "the phone's buffers were refused";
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
    talvo::p2pserver::P2PServer& server() { return *m_server; }
    LinkedNamespaces& link() { return m_link; }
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

namespace {

// A host that is neither peer of the relay's sessions, with the address of
// one of them (its namespace): sends one-byte datagrams and counts what it
// gets back.
class Outsider {
public:
    explicit Outsider(const std::function<bool(const std::function<void()>&)>& runIn)
    {
        runIn([&] { m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); });
    }
    ~Outsider()
    {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    void send(uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        ::inet_pton(AF_INET, LinkedNamespaces::kIpB, &a.sin_addr);
        ::sendto(m_fd, "x", 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        drain();
    }
    // Datagrams received so far.
    int received()
    {
        drain();
        return m_received;
    }

private:
    void drain()
    {
        char buffer[2048];
        while (::recv(m_fd, buffer, sizeof buffer, 0) >= 0) ++m_received;
    }
    int m_fd = -1;
    int m_received = 0;
};

}  // namespace

// Hosts that are neither peer of a relay session, one with the phone's
// address and one with the device's, spray the relay: one datagram to every
// port of its machine, then 20 a second to each agent's port while one
// channel carries its pattern and another stands idle. Every session stays
// whole (the pattern byte for byte, the idle channel's connection echoes
// afterwards) and the outsiders get nothing.
TEST(ProxySessions, OutsidersSprayingTheRelayGetNothingAndEndNothing)
{
    SessionPath path;
    const std::string why = path.start("CAM-SPRAYED", true);
    if (!path.linkOk()) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
    const int bulk = path.map();
    ASSERT_NE(bulk, 0) << path.deviceLog();
    const int idle = path.map();
    ASSERT_NE(idle, 0) << path.deviceLog();
    const std::vector<uint16_t> agents = path.server().agentPorts();
    ASSERT_GE(agents.size(), 2u);
    // The idle channel's connection: asks for its pattern after the spray.
    const int quiet = [&] {
        int fd = -1;
        path.link().runInA([&] { fd = connectLocal(static_cast<uint16_t>(idle)); });
        return fd;
    }();
    ASSERT_GE(quiet, 0);

    Outsider atPhone([&](const std::function<void()>& fn) { return path.link().runInA(fn); });
    Outsider atDevice([&](const std::function<void()>& fn) { return path.link().runInC(fn); });
    ASSERT_TRUE(atPhone.ok() && atDevice.ok());
    const int fd = path.open(bulk, 7);
    ASSERT_GE(fd, 0);
    std::atomic<bool> reading{true};
    std::thread sprayer([&] {
        for (uint32_t port = 1; port <= 65535; ++port) atDevice.send(static_cast<uint16_t>(port));
        while (reading) {
            for (uint16_t port : agents) {
                atPhone.send(port);
                atDevice.send(port);
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    const std::string got = recvBytes(fd, kPatternBytes);
    // The spray goes on a second more over the ended transfer.
    std::this_thread::sleep_for(1s);
    reading = false;
    sprayer.join();
    ::close(fd);
    EXPECT_EQ(got.size(), kPatternBytes) << path.deviceLog();
    EXPECT_TRUE(got == pattern(kPatternBytes, 7));
    EXPECT_EQ(atPhone.received(), 0);
    EXPECT_EQ(atDevice.received(), 0);
    // The spray reached the agents (and was dropped there).
    EXPECT_GT(path.server().counters().strays, 40);

    ASSERT_TRUE(sendAll(quiet, askForPattern(8, 65536)));
    EXPECT_TRUE(recvBytes(quiet, 65536) == pattern(65536, 8)) << path.deviceLog();
    ::close(quiet);
    EXPECT_TRUE(path.unmap(bulk));
    EXPECT_TRUE(path.unmap(idle));
}

// Two connections on one mapped port over the 50 ms path: one reader pauses
// 10 s after its first MiB, the other reads at 1 MB/s throughout. The pause
// holds only its own connection: the other never waits a second for its
// bytes and keeps its rate; each gets its whole pattern.
TEST(ProxySessions, APausedConnectionLeavesItsNeighbourItsRate)
{
    SessionPath path;
    const std::string why = path.start("CAM-NEIGHBOURS");
    if (!path.linkOk()) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;
    const int local = path.map();
    ASSERT_NE(local, 0);
    constexpr size_t kPausedBytes = 8u << 20;
    constexpr size_t kSteadyBytes = 12u << 20;
    constexpr double kRate = 1e6;
    constexpr auto kPause = 10s;
    const int paused = path.open(local, 50, kPausedBytes, kSlowReaderBuffer);
    const int steady = path.open(local, 51, kSteadyBytes, kSlowReaderBuffer);
    ASSERT_GE(paused, 0);
    ASSERT_GE(steady, 0);
    std::atomic<int64_t> pauseBegan{0};
    std::atomic<int64_t> pauseEnded{0};
    SlowRead pausedEnd;
    std::thread pausedReader([&] {
        pausedEnd.bytes = recvBytes(paused, 1u << 20);
        pauseBegan = Clock::now().time_since_epoch().count();
        std::this_thread::sleep_for(kPause);
        pauseEnded = Clock::now().time_since_epoch().count();
        const SlowRead rest = readSlowly(paused, 0ms, 0);
        pausedEnd.bytes += rest.bytes;
        pausedEnd.error = rest.error;
    });
    // The steady reader: at 1 MB/s, noting how long each receive waited
    // for bytes (not the pacing). Its receives that begin during the pause
    // are judged (its first bytes come when the stream has ramped up).
    std::string steadyBytes;
    struct Receive {
        Clock::time_point asked;
        double waited;  // s
        size_t bytes;
    };
    std::vector<Receive> receives;
    int steadyError = 0;
    const Clock::time_point start = Clock::now();
    std::vector<char> buffer(16384);
    for (;;) {
        std::this_thread::sleep_until(
            start + std::chrono::microseconds(static_cast<int64_t>(static_cast<double>(steadyBytes.size()) * 1e6 / kRate)));
        const Clock::time_point asked = Clock::now();
        const ssize_t n = ::recv(steady, buffer.data(), buffer.size(), 0);
        const Clock::time_point got = Clock::now();
        if (n <= 0) {
            steadyError = n < 0 ? errno : 0;
            break;
        }
        receives.push_back({asked, std::chrono::duration<double>(got - asked).count(), static_cast<size_t>(n)});
        steadyBytes.append(buffer.data(), static_cast<size_t>(n));
    }
    const double steadySeconds = std::chrono::duration<double>(Clock::now() - start).count();
    pausedReader.join();
    ::close(paused);
    ::close(steady);
    const Clock::time_point began{Clock::duration(pauseBegan.load())};
    const Clock::time_point ended{Clock::duration(pauseEnded.load())};
    double longest = 0;
    size_t duringPause = 0;
    for (const Receive& r : receives) {
        if (r.asked < began || r.asked >= ended) continue;
        longest = std::max(longest, r.waited);
        duringPause += r.bytes;
    }
    const double pauseSeconds = std::chrono::duration<double>(ended - began).count();
    std::printf("steady reader: %.1f s for %zu bytes; during the pause %.2f MB/s, its longest wait %.3f s\n",
                steadySeconds, steadyBytes.size(), static_cast<double>(duringPause) / pauseSeconds / 1e6, longest);
    EXPECT_EQ(steadyError, 0);
    EXPECT_EQ(steadyBytes.size(), kSteadyBytes);
    EXPECT_TRUE(steadyBytes == pattern(kSteadyBytes, 51));
    EXPECT_LT(longest, 1.0) << "the steady reader waited for its bytes while the other paused";
    EXPECT_GT(static_cast<double>(duringPause), 0.8 * kRate * pauseSeconds) << "its rate during the pause";
    EXPECT_LT(steadySeconds, static_cast<double>(kSteadyBytes) / kRate + 2.0);
    EXPECT_EQ(pausedEnd.error, 0);
    EXPECT_EQ(pausedEnd.bytes.size(), kPausedBytes);
    EXPECT_TRUE(pausedEnd.bytes == pattern(kPausedBytes, 50));
    EXPECT_TRUE(path.unmap(local));
}
