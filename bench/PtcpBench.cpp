// Phony-TCP goodput between network namespaces, beside kernel TCP (iperf3) on
// the same path, at 0, 1 and 5 % random loss.
//
// The path is the test network's phone -> router A (NAT) -> net; router A
// drops the given share of every packet it forwards, in both directions. A
// stream in "net" sends 64 MiB in 1,280-byte packets to a stream on the
// phone (the direction of live video); the phone's user reads each packet as
// it is told of it.
//
//   PtcpGoodput/<loss per mille>: goodput in Mbit/s, the longest gap between
//     two deliveries (stall_ms) and this process's CPU time per MiB.
//   Iperf3Tcp/<loss per mille>: iperf3's receiver figure for the same 64 MiB
//     sent the same way (server in net, -R).
//
// Needs root (namespaces) and iperf3; run from the release preset:
//   cmake --build build/release --target bench_ptcp && build/release/bench/bench_ptcp
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "p2p/tou/PTCP/Ptcp.h"
#include "tools/testsupport/TestNetwork.h"

namespace {

using Clock = std::chrono::steady_clock;
using talvo::test::TestNetwork;
using Talvo::Memory::CPacket;
using Talvo::Tou::CPtcp;

constexpr uint64_t kBytesPerRun = 64ull << 20;
constexpr size_t kPacketSize = 1280;
constexpr uint16_t kIperfPort = 5201;
constexpr int kAckDelayMs = 10;  // what the proxy channel sets

TestNetwork* g_network = nullptr;

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int udpSocketIn(TestNetwork::Node node, uint16_t& port)
{
    int fd = -1;
    g_network->runIn(node, [&] {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    });
    return fd;
}

// The receiving user: counts bytes and the longest gap between deliveries.
class Receiver : public Talvo::Tou::IPtcpNotify {
public:
    void onConnect(int) override { ++connects; }
    void onException(int) override { ++exceptions; }
    void onClose() override {}
    void onReadEnable() override
    {
        CPacket p;
        CPtcp* self = ptcp.load();
        while (self != nullptr && self->recv(p) > 0) {
            const Clock::time_point now = Clock::now();
            if (bytes > 0) {
                const double gap = std::chrono::duration<double, std::milli>(now - last).count();
                if (gap > maxGapMs) maxGapMs = gap;
            }
            last = now;
            bytes += p.size();
        }
    }
    void onWriteEnable() override {}

    std::atomic<CPtcp*> ptcp{nullptr};
    std::atomic<int> connects{0};
    std::atomic<int> exceptions{0};
    std::atomic<uint64_t> bytes{0};
    double maxGapMs = 0;  // written on the one worker that drains this stream
    Clock::time_point last;
};

class Sender : public Talvo::Tou::IPtcpNotify {
public:
    void onConnect(int) override { ++connects; }
    void onException(int) override { ++exceptions; }
    void onClose() override {}
    void onReadEnable() override {}
    void onWriteEnable() override {}
    std::atomic<int> connects{0};
    std::atomic<int> exceptions{0};
};

bool waitUntil(const std::function<bool()>& cond, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (!cond()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void PtcpGoodput(benchmark::State& state)
{
    const double lossPercent = static_cast<double>(state.range(0)) / 10.0;
    if (!g_network->setLoss(TestNetwork::RouterA, lossPercent)) {
        state.SkipWithError("cannot set the loss");
        return;
    }
    for (auto _ : state) {
        uint16_t phonePort = 0, netPort = 0;
        const int phoneFd = udpSocketIn(TestNetwork::Phone, phonePort);
        const int netFd = udpSocketIn(TestNetwork::Net, netPort);
        Receiver phoneUser;
        Sender netUser;
        auto* phone = new CPtcp(&phoneUser, Talvo::Tou::PTCP_THREAD_DEFAULT_NUM);
        auto* net = new CPtcp(&netUser, Talvo::Tou::PTCP_THREAD_DEFAULT_NUM);
        phoneUser.ptcp = phone;
        phone->setsockopt(Talvo::Tou::PtcpSockOptAckDelay, &kAckDelayMs, sizeof kAckDelayMs);
        net->setsockopt(Talvo::Tou::PtcpSockOptAckDelay, &kAckDelayMs, sizeof kAckDelayMs);
        // Router A keeps the phone's port (port-preserving NAT): the stream in
        // net expects the phone at the router's address and that port.
        const bool started = phone->bind(phoneFd) == 0 && net->bind(netFd) == 0 &&
                             net->listen(TestNetwork::kRouterAWanIp, phonePort) == 0 &&
                             phone->connect(TestNetwork::kNetIpA, netPort) == 0 &&
                             waitUntil([&] { return phoneUser.connects == 1 && netUser.connects == 1; },
                                       std::chrono::seconds(30));
        if (!started) {
            state.SkipWithError("the streams did not open");
            phone->close();
            net->close();
            ::close(phoneFd);
            ::close(netFd);
            return;
        }
        const double cpu0 = cpuSeconds();
        const Clock::time_point t0 = Clock::now();
        CPacket packet(kPacketSize, 0);
        std::memset(packet.getBuffer(), 0x5A, kPacketSize);
        uint64_t sent = 0;
        while (sent < kBytesPerRun && netUser.exceptions == 0) {
            // Each send queues a new packet body, as a real sender would.
            CPacket p(kPacketSize, 0);
            std::memcpy(p.getBuffer(), packet.getBuffer(), kPacketSize);
            if (net->send(p) > 0) {
                sent += kPacketSize;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        const bool done = waitUntil([&] { return phoneUser.bytes >= kBytesPerRun || phoneUser.exceptions > 0; },
                                    std::chrono::seconds(600));
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = cpuSeconds() - cpu0;
        phone->close();
        net->close();
        ::close(phoneFd);
        ::close(netFd);
        if (!done || phoneUser.bytes < kBytesPerRun) {
            state.SkipWithError("the stream stalled or broke");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["Mbit_per_s"] = static_cast<double>(kBytesPerRun) * 8 / seconds / 1e6;
        state.counters["stall_ms"] = phoneUser.maxGapMs;
        state.counters["cpu_ms_per_MiB"] = cpu * 1000 / static_cast<double>(kBytesPerRun >> 20);
    }
    state.SetBytesProcessed(static_cast<int64_t>(kBytesPerRun) * state.iterations());
}

// iperf3's JSON: the receiver's bits per second of the whole run.
double receivedBitsPerSecond(const std::string& json)
{
    const size_t sum = json.find("\"sum_received\"");
    if (sum == std::string::npos) return 0;
    const size_t bps = json.find("\"bits_per_second\"", sum);
    if (bps == std::string::npos) return 0;
    return std::strtod(json.c_str() + json.find(':', bps) + 1, nullptr);
}

void Iperf3Tcp(benchmark::State& state)
{
    const double lossPercent = static_cast<double>(state.range(0)) / 10.0;
    if (!g_network->setLoss(TestNetwork::RouterA, lossPercent)) {
        state.SkipWithError("cannot set the loss");
        return;
    }
    talvo::test::NamespaceProcess server;
    if (!server.start(g_network->name(TestNetwork::Net),
                      {"iperf3", "-s", "-1", "-B", TestNetwork::kNetIpA, "-p", std::to_string(kIperfPort)})) {
        state.SkipWithError("cannot start iperf3");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto _ : state) {
        const talvo::test::CommandResult r =
            g_network->exec(TestNetwork::Phone, std::string("iperf3 -J -R -l ") + std::to_string(kPacketSize) +
                                                    " -n " + std::to_string(kBytesPerRun) + " -c " +
                                                    TestNetwork::kNetIpA + " -p " + std::to_string(kIperfPort));
        const double bps = receivedBitsPerSecond(r.output);
        if (r.status != 0 || bps <= 0) {
            state.SkipWithError("iperf3 failed");
            return;
        }
        state.SetIterationTime(static_cast<double>(kBytesPerRun) * 8 / bps);
        state.counters["Mbit_per_s"] = bps / 1e6;
    }
    state.SetBytesProcessed(static_cast<int64_t>(kBytesPerRun) * state.iterations());
}

// Loss in per mille: 0, 1 % and 5 %.
BENCHMARK(PtcpGoodput)->Arg(0)->Arg(10)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(Iperf3Tcp)->Arg(0)->Arg(10)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!talvo::test::haveProgram("iperf3")) {
        std::fprintf(stderr, "bench_ptcp needs iperf3 (run scripts/setup)\n");
        return 1;
    }
    TestNetwork network;
    if (!network.ok()) {
        std::fprintf(stderr, "bench_ptcp: %s\n", network.error().c_str());
        return 1;
    }
    g_network = &network;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
