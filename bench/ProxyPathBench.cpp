// The proxy's whole path over 50 ms of round trip: the proxy client (the
// phone) in namespace A; the P2P server with its relay (the p2p-server
// program) in B; A and B joined by a user-space link that holds every packet
// 25 ms each way and drops the given share both ways. The device end (the
// p2p-device program) and a service that streams a seeded pattern run in B
// for the direct path, and in C, behind B, for the relay: A and C cannot
// reach each other but through the relay. Every transfer is checked byte for
// byte.
//
//   ProxyGoodput/<path>/<loss per mille>/<buffer KiB>: one connection reading
//     a pattern (32 MiB at 0 %, 8 MiB at 1 %) as fast as it comes; path 0
//     direct, 1 through the relay, 2 through a relay whose agents keep the
//     system's default socket buffers (about 208 KiB; the relay before they
//     were sized); the proxy's stream buffers at their defaults (512 KiB) or
//     1 MiB at both ends.
//   KernelTcp/<loss per mille>: kernel TCP over the same link, same bytes.
//   SlowReader/<path>/<reader>: 32 MiB to a reader whose socket holds
//     64 KiB, which pauses 5 s after the first MiB (0) or reads at 1 MB/s
//     (1); the stream waits for it (rate: the pattern over the whole read).
//   RelayFairness/<path>: three channels at once through the relay, 16 MiB each:
//     each one's rate while all three ran, the largest share off their mean
//     (max_off_mean) and the slowest over the fastest.
//
// Each case gives the machine's one-minute load average at its start (load1);
// the goodput cases also the datagrams the system dropped at full socket
// receive buffers during the transfer (rcvbuf_drops, both namespaces).
// Needs root (namespaces) and the two programs of the same tree:
//   cmake --build build/release --target bench_proxy_path p2p-server p2p-device
//   build/release/bench/bench_proxy_path
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/PtcpLinkKernelTcp.h"
#include "p2p/tou/Proxy/ProxyClient.h"
#include "tools/p2p-device/tests/ProxyTestUtil.h"
#include "tools/p2p-server/P2PServer.h"
#include "tools/testsupport/TestNetwork.h"
#include "tools/testsupport/TestSupport.h"
#include "tools/udp-shim/LinkedNamespaces.h"

namespace {

using Clock = std::chrono::steady_clock;
using talvo::udpshim::LinkedNamespaces;

constexpr uint16_t kServerPort = 8800;
constexpr int kDefaultAgentBuffer = 212992;  // the system's default socket buffer
constexpr int kSlowReaderBuffer = 65536;
constexpr size_t kSlowBytes = 32u << 20;
constexpr size_t kFairBytes = 16u << 20;
constexpr int kFairChannels = 3;

LinkedNamespaces* g_link = nullptr;

enum Path { Direct = 0, Relay = 1, RelayDefaultBuffers = 2 };

double load1()
{
    double load[1] = {0};
    return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

// UDP datagrams the system dropped for a full receive buffer, in both
// namespaces (the phone's; the relay's and the device end's).
uint64_t udpReceiveBufferDrops()
{
    uint64_t drops = 0;
    auto count = [&] {
        const std::string snmp = talvo::test::readFile("/proc/thread-self/net/snmp");
        // Two "Udp:" lines: the field names, then the values.
        const size_t names = snmp.find("\nUdp: ");
        const size_t values = names == std::string::npos ? names : snmp.find("\nUdp: ", names + 1);
        if (values == std::string::npos) return;
        const std::string head = snmp.substr(names + 6, snmp.find('\n', names + 1) - names - 6);
        const std::string row = snmp.substr(values + 6, snmp.find('\n', values + 1) - values - 6);
        size_t field = 0;
        for (size_t at = 0, end; at < head.size(); at = end + 1, ++field) {
            end = head.find(' ', at);
            if (end == std::string::npos) end = head.size();
            if (head.compare(at, end - at, "RcvbufErrors") != 0) continue;
            size_t v = 0;
            for (size_t i = 0; i < field; ++i) v = row.find(' ', v) + 1;
            drops += std::strtoull(row.c_str() + v, nullptr, 10);
            return;
        }
    };
    g_link->runInA(count);
    g_link->runInB(count);
    return drops;
}

// One case's programs and phone: the server in B (its relay agents' buffers
// as given), the device end and its service in B, or in C for the relay, the
// proxy client in A; the stream buffers of both ends as given.
class Rig {
public:
    ~Rig()
    {
        if (m_client != nullptr) g_link->runInA([&] { QXProxyClientUninit(m_client); });
        m_device.stop();
        m_server.stop();
        Talvo::Tou::setProxyStreamBuffers(m_defaults);
    }
    std::string start(Path path, int streamBuffer)
    {
        const std::string id = "CAM-PATH-" + std::to_string(++s_runs);
        const std::string agentBuffer =
            std::to_string(path == RelayDefaultBuffers ? kDefaultAgentBuffer : talvo::p2pserver::Options::kDefaultAgentBuffer);
        const std::string serverLog = m_dir.file("p2p-server.log");
        if (!m_server.start(g_link->nameB(),
                            {talvo::test::programPath("p2p-server"), "--bind", LinkedNamespaces::kIpB, "--port",
                             std::to_string(kServerPort), "--agent-buffer", agentBuffer},
                            serverLog) ||
            !talvo::test::waitFor([&] { return talvo::test::readFile(serverLog).find("relay port") != std::string::npos; },
                                  std::chrono::seconds(10))) {
            return "the p2p-server program did not start: " + talvo::test::readFile(serverLog);
        }
        const std::string buffer = std::to_string(streamBuffer);
        const auto makeService = [&] { m_service = std::make_unique<proxytest::TcpService>(proxytest::streamPattern); };
        if (path != Direct) {
            g_link->runInC(makeService);
        } else {
            g_link->runInB(makeService);
        }
        const std::string deviceLog = m_dir.file("p2p-device.log");
        if (!m_device.start(path != Direct ? g_link->nameC() : g_link->nameB(),
                            {talvo::test::programPath("p2p-device"), "--id", id, "--server", LinkedNamespaces::kIpB,
                             "--port", std::to_string(kServerPort), "--send-buffer", buffer, "--receive-buffer",
                             buffer},
                            deviceLog) ||
            !talvo::test::waitFor([&] { return talvo::test::readFile(deviceLog).find("registered") != std::string::npos; },
                                  std::chrono::seconds(10))) {
            return "the p2p-device program did not register: " + talvo::test::readFile(deviceLog);
        }
        if (!Talvo::Tou::setProxyStreamBuffers({.receive = streamBuffer, .send = streamBuffer})) return "the phone's buffers were refused";
        g_link->runInA([&] {
            m_client = QXProxyClientInit(LinkedNamespaces::kIpB, kServerPort, talvo::p2pserver::kDefaultPassword);
        });
        m_id = id;
        return m_client != nullptr ? "" : "the proxy client did not start";
    }
    // A connected mapped port in A; 0 when the channel did not come up.
    int map()
    {
        int local = 0;
        g_link->runInA([&] {
            if (QXProxyClientAddPort(m_client, m_id.c_str(), m_service->port(), &local) != 0) local = 0;
        });
        int state = -1;
        if (local != 0) {
            talvo::test::waitFor([&] { return QXProxyClientChannelstate(m_client, local, &state) == 0 && state == 1; },
                                 std::chrono::seconds(30));
        }
        return state == 1 ? local : 0;
    }
    // A connection to the mapped port asking for size bytes of seed's
    // pattern; -1 on failure.
    int open(int local, unsigned char seed, size_t size, int receiveBuffer = 0)
    {
        int fd = -1;
        g_link->runInA([&] { fd = proxytest::connectLocal(static_cast<uint16_t>(local), receiveBuffer); });
        if (fd >= 0 && !talvo::test::sendAll(fd, proxytest::askForPattern(seed, size))) {
            ::close(fd);
            fd = -1;
        }
        return fd;
    }

private:
    static inline int s_runs = 0;
    talvo::test::TempDir m_dir{"bench-proxy-path"};
    talvo::test::NamespaceProcess m_server;
    talvo::test::NamespaceProcess m_device;
    std::unique_ptr<proxytest::TcpService> m_service;
    std::string m_id;
    void* m_client = nullptr;
    Talvo::Tou::ProxyStreamBuffers m_defaults = Talvo::Tou::proxyStreamBuffers();
};

using proxytest::readSlowly;
using Read = proxytest::SlowRead;
constexpr std::chrono::milliseconds kNoPause{0};

// False (the case skipped with the reason) unless the read is the whole
// pattern and its clean end.
bool whole(benchmark::State& state, const Read& r, size_t size, unsigned seed)
{
    if (r.error != 0 || r.bytes.size() != size || r.bytes != proxytest::pattern(size, seed)) {
        const std::string why = "got " + std::to_string(r.bytes.size()) + " of " + std::to_string(size) +
                                " bytes, error " + std::to_string(r.error) +
                                (r.bytes.size() == size ? ", bytes differ" : "");
        state.SkipWithError(why.c_str());
        return false;
    }
    return true;
}

double mbits(size_t bytes, double seconds) { return static_cast<double>(bytes) * 8 / seconds / 1e6; }

void ProxyGoodput(benchmark::State& state)
{
    const Path path = static_cast<Path>(state.range(0));
    const double loss = static_cast<double>(state.range(1)) / 1000.0;
    const int buffer = static_cast<int>(state.range(2)) << 10;
    const size_t size = loss == 0 ? 32u << 20 : 8u << 20;
    state.counters["load1"] = load1();
    for (auto _ : state) {
        g_link->link().setLoss(0);
        Rig rig;
        const std::string why = rig.start(path, buffer);
        const int local = why.empty() ? rig.map() : 0;
        if (local == 0) {
            state.SkipWithError(why.empty() ? "the channel did not come up" : why.c_str());
            return;
        }
        g_link->link().setLoss(loss);
        const uint64_t drops = udpReceiveBufferDrops();
        const int fd = rig.open(local, 1, size);
        const Read r = readSlowly(fd, kNoPause, 0);
        ::close(fd);
        g_link->link().setLoss(0);
        if (!whole(state, r, size, 1)) return;
        state.SetIterationTime(r.seconds);
        state.counters["Mbit_per_s"] = mbits(size, r.seconds);
        state.counters["rcvbuf_drops"] = static_cast<double>(udpReceiveBufferDrops() - drops);
    }
}

void KernelTcp(benchmark::State& state)
{
    const double loss = static_cast<double>(state.range(0)) / 1000.0;
    const uint64_t size = loss == 0 ? 32u << 20 : 8u << 20;
    state.counters["load1"] = load1();
    for (auto _ : state) {
        g_link->link().setLoss(loss);
        const double seconds = talvo::bench::kernelTcpSeconds(*g_link, size, 65536);
        g_link->link().setLoss(0);
        if (seconds < 0) {
            state.SkipWithError("the kernel TCP transfer broke");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["Mbit_per_s"] = mbits(size, seconds);
    }
}

void SlowReader(benchmark::State& state)
{
    const Path path = static_cast<Path>(state.range(0));
    const bool paced = state.range(1) == 1;
    state.counters["load1"] = load1();
    for (auto _ : state) {
        Rig rig;
        const std::string why = rig.start(path, Talvo::Tou::ProxyStreamBuffers::kDefaultReceive);
        const int local = why.empty() ? rig.map() : 0;
        if (local == 0) {
            state.SkipWithError(why.empty() ? "the channel did not come up" : why.c_str());
            return;
        }
        const int fd = rig.open(local, 2, kSlowBytes, kSlowReaderBuffer);
        const Read r = paced ? readSlowly(fd, kNoPause, 1e6) : readSlowly(fd, std::chrono::seconds(5), 0);
        ::close(fd);
        if (!whole(state, r, kSlowBytes, 2)) return;
        state.SetIterationTime(r.seconds);
        state.counters["Mbit_per_s"] = mbits(kSlowBytes, r.seconds);
    }
}

// The channels are set up first, then asked for their patterns at once;
// each one's rate counts what it had received when the first finished, over
// the time they all ran.
void RelayFairness(benchmark::State& state)
{
    state.counters["load1"] = load1();
    for (auto _ : state) {
        Rig rig;
        const std::string why = rig.start(static_cast<Path>(state.range(0)), Talvo::Tou::ProxyStreamBuffers::kDefaultReceive);
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            return;
        }
        int locals[kFairChannels] = {};
        for (int& local : locals) {
            local = rig.map();
            if (local == 0) {
                state.SkipWithError("a channel did not come up");
                return;
            }
        }
        int fds[kFairChannels] = {};
        for (int i = 0; i < kFairChannels; ++i) fds[i] = rig.open(locals[i], static_cast<unsigned char>(10 + i), kFairBytes);
        const Clock::time_point t0 = Clock::now();
        std::atomic<uint64_t> got[kFairChannels] = {};
        std::atomic<bool> oneDone{false};
        uint64_t atFirstEnd[kFairChannels] = {};
        double together = 0;
        std::mutex firstEnd;
        Read reads[kFairChannels];
        std::vector<std::thread> readers;
        for (int i = 0; i < kFairChannels; ++i) {
            readers.emplace_back([&, i] {
                std::vector<char> buffer(65536);
                for (;;) {
                    const ssize_t n = fds[i] < 0 ? -1 : ::recv(fds[i], buffer.data(), buffer.size(), 0);
                    if (n <= 0) {
                        reads[i].error = n < 0 ? errno : 0;
                        break;
                    }
                    reads[i].bytes.append(buffer.data(), static_cast<size_t>(n));
                    got[i] = reads[i].bytes.size();
                }
                std::lock_guard<std::mutex> lock(firstEnd);
                if (oneDone.exchange(true)) return;
                together = std::chrono::duration<double>(Clock::now() - t0).count();
                for (int k = 0; k < kFairChannels; ++k) atFirstEnd[k] = got[k];
            });
        }
        for (std::thread& t : readers) t.join();
        double rates[kFairChannels] = {};
        double mean = 0;
        for (int i = 0; i < kFairChannels; ++i) {
            ::close(fds[i]);
            if (!whole(state, reads[i], kFairBytes, static_cast<unsigned>(10 + i))) return;
            rates[i] = mbits(atFirstEnd[i], together);
            mean += rates[i] / kFairChannels;
            state.counters["ch" + std::to_string(i) + "_Mbit_per_s"] = rates[i];
        }
        double deviation = 0;
        for (double r : rates) deviation = std::max(deviation, std::abs(r - mean) / mean);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        state.counters["max_off_mean"] = deviation;
        state.counters["slowest_over_fastest"] =
            *std::min_element(rates, rates + kFairChannels) / *std::max_element(rates, rates + kFairChannels);
    }
}

BENCHMARK(ProxyGoodput)
    ->ArgsProduct({{Direct, Relay, RelayDefaultBuffers}, {0, 10}, {512, 1024}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KernelTcp)->Arg(0)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(SlowReader)
    ->ArgsProduct({{Direct, Relay}, {0, 1}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RelayFairness)->Arg(Relay)->Arg(RelayDefaultBuffers)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    for (const char* program : {"p2p-server", "p2p-device"}) {
        if (*talvo::test::programPath(program) == '\0') {
            std::fprintf(stderr, "bench_proxy_path: build the %s program of this tree first\n", program);
            return 1;
        }
    }
    LinkedNamespaces link(talvo::udpshim::TunLinkOptions{.seed = 11, .loss = 0, .delayMs = 25});
    if (!link.ok()) {
        std::fprintf(stderr, "bench_proxy_path: %s\n", link.error().c_str());
        return 1;
    }
    if (const std::string why = link.addBehindB(); !why.empty()) {
        std::fprintf(stderr, "bench_proxy_path: %s\n", why.c_str());
        return 1;
    }
    g_link = &link;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
