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
// Over 50 ms of round trip (two namespaces joined by a user-space link that
// holds every packet 25 ms each way and drops the given share, for UDP and
// TCP alike), data from B to A:
//
//   PtcpGoodputRtt50/<loss per mille>/<buffer KiB>: phony-TCP goodput with
//     the engine's own buffers (64: 64 KiB receive, 128 KiB send), the proxy
//     channel's defaults (512: both 512 KiB) or 1 MiB (1024: both 1 MiB).
//   KernelTcpGoodputRtt50/<loss per mille>: kernel TCP, the same bytes in the
//     same direction over the same link.
//   PtcpOpeningRtt50/<loss per mille> and KernelTcpConnectRtt50/<loss per
//     mille>: 20 openings each; median and 95th percentile in ms.
//
//   ChannelSetUp/<loss per mille>: a whole P2P channel through the NAT test
//     network (P2P server in net, the device end behind router B, the proxy
//     client behind router A, which drops the given share both ways): request,
//     answer, check and stream opening, 20 times; median, 95th percentile and
//     longest in ms.
//   RelayChannelSetUp: the same with both NATs giving random ports, so that
//     the check fails and the relay carries the channel, 5 times.
//
// Needs root (namespaces) and iperf3; run from the release preset:
//   cmake --build build/release --target bench_ptcp && build/release/bench/bench_ptcp
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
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
#include <vector>

#include "base/Memory/PacketManager.h"
#include "bench/PtcpLinkKernelTcp.h"
#include "p2p/tou/PTCP/PhonyTcp.h"
#include "p2p/tou/PTCP/Ptcp.h"
#include "p2p/tou/Proxy/ProxyClient.h"
#include "tools/p2p-device/P2PDeviceAgent.h"
#include "tools/p2p-server/P2PServer.h"
#include "tools/testsupport/TestNetwork.h"
#include "tools/udp-shim/LinkedNamespaces.h"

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
talvo::udpshim::LinkedNamespaces* g_link = nullptr;
using talvo::udpshim::LinkedNamespaces;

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

// ---- 50 ms of round trip over the user-space link

int udpSocketOnLink(bool sideA, uint16_t& port)
{
    int fd = -1;
    auto make = [&] {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    };
    if (sideA) {
        g_link->runInA(make);
    } else {
        g_link->runInB(make);
    }
    return fd;
}

// A stream in A (the receiving phone, active) and one in B (the sending
// device, passive) over the link.
struct LinkStreams {
    Receiver phoneUser;
    Sender deviceUser;
    CPtcp* phone = new CPtcp(&phoneUser, Talvo::Tou::PTCP_THREAD_DEFAULT_NUM);
    CPtcp* device = new CPtcp(&deviceUser, Talvo::Tou::PTCP_THREAD_DEFAULT_NUM);
    int phoneFd = -1, deviceFd = -1;
    uint16_t phonePort = 0, devicePort = 0;
    int systemBuffer = 0;

    explicit LinkStreams(int receiveBuffer = 0)
    {
        phoneUser.ptcp = phone;
        phoneFd = udpSocketOnLink(true, phonePort);
        deviceFd = udpSocketOnLink(false, devicePort);
        phone->setsockopt(Talvo::Tou::PtcpSockOptAckDelay, &kAckDelayMs, sizeof kAckDelayMs);
        device->setsockopt(Talvo::Tou::PtcpSockOptAckDelay, &kAckDelayMs, sizeof kAckDelayMs);
        if (receiveBuffer > 0) {
            const int send = receiveBuffer;
            phone->setsockopt(Talvo::Tou::PtcpSockOptRecvBuf, &receiveBuffer, sizeof receiveBuffer);
            device->setsockopt(Talvo::Tou::PtcpSockOptSendBuf, &send, sizeof send);
            systemBuffer = send;
        }
    }
    bool open(std::chrono::seconds limit)
    {
        if (phone->bind(phoneFd) != 0 || device->bind(deviceFd) != 0) return false;
        // As the proxy channel does for a window above the default: the
        // sockets' system buffers hold a whole window's burst.
        if (systemBuffer > 0) {
            phone->setsockopt(Talvo::Tou::PtcpSockOptSysRecvBuf, &systemBuffer, sizeof systemBuffer);
            device->setsockopt(Talvo::Tou::PtcpSockOptSysSendBuf, &systemBuffer, sizeof systemBuffer);
        }
        return device->listen(LinkedNamespaces::kIpA, phonePort) == 0 &&
               phone->connect(LinkedNamespaces::kIpB, devicePort) == 0 &&
               waitUntil([&] { return phoneUser.connects == 1 && deviceUser.connects == 1; }, limit);
    }
    ~LinkStreams()
    {
        phone->close();
        device->close();
        ::close(phoneFd);
        ::close(deviceFd);
    }
};

uint64_t bytesForLoss(double loss) { return loss == 0 ? 16ull << 20 : 4ull << 20; }

double percentileOf(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5))];
}

void PtcpGoodputRtt50(benchmark::State& state)
{
    const double loss = static_cast<double>(state.range(0)) / 1000.0;
    const int buffer = state.range(1) == 64 ? 0 : static_cast<int>(state.range(1)) << 10;
    const uint64_t total = bytesForLoss(loss);
    g_link->link().setLoss(loss);
    for (auto _ : state) {
        LinkStreams s(buffer);
        if (!s.open(std::chrono::seconds(30))) {
            state.SkipWithError("the streams did not open");
            return;
        }
        int rcvBuf = 0;
        s.phone->getsockopt(Talvo::Tou::PtcpSockOptRecvBuf, &rcvBuf, sizeof rcvBuf);
        const Clock::time_point t0 = Clock::now();
        uint64_t sent = 0;
        while (sent < total && s.deviceUser.exceptions == 0) {
            CPacket p(kPacketSize, 0);
            if (!p.valid()) {  // the packet pool is full for now
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            std::memset(p.getBuffer(), 0x5A, kPacketSize);
            if (s.device->send(p) > 0) {
                sent += kPacketSize;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        const bool done = waitUntil([&] { return s.phoneUser.bytes >= total || s.phoneUser.exceptions > 0; },
                                    std::chrono::seconds(300));
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!done || s.phoneUser.bytes < total) {
            state.SkipWithError("the stream stalled or broke");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["Mbit_per_s"] = static_cast<double>(total) * 8 / seconds / 1e6;
        state.counters["rcv_buf"] = rcvBuf;
        state.counters["stall_ms"] = s.phoneUser.maxGapMs;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total) * state.iterations());
}

// Kernel TCP, B sends to A over the same link; timed at the receiver.
void KernelTcpGoodputRtt50(benchmark::State& state)
{
    const double loss = static_cast<double>(state.range(0)) / 1000.0;
    const uint64_t total = bytesForLoss(loss);
    g_link->link().setLoss(loss);
    for (auto _ : state) {
        const double seconds = talvo::bench::kernelTcpSeconds(*g_link, total, kPacketSize);
        if (seconds < 0) {
            state.SkipWithError("the kernel TCP transfer broke");
            return;
        }
        state.SetIterationTime(seconds);
        state.counters["Mbit_per_s"] = static_cast<double>(total) * 8 / seconds / 1e6;
    }
    state.SetBytesProcessed(static_cast<int64_t>(total) * state.iterations());
}

constexpr int kOpenings = 20;

void PtcpOpeningRtt50(benchmark::State& state)
{
    g_link->link().setLoss(static_cast<double>(state.range(0)) / 1000.0);
    for (auto _ : state) {
        std::vector<double> ms;
        for (int i = 0; i < kOpenings; ++i) {
            LinkStreams s;
            const Clock::time_point t0 = Clock::now();
            if (!s.open(std::chrono::seconds(30))) {
                state.SkipWithError("a stream did not open");
                return;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        double sum = 0;
        for (double v : ms) sum += v;
        state.SetIterationTime(sum / 1000);
        state.counters["median_ms"] = percentileOf(ms, 0.5);
        state.counters["p95_ms"] = percentileOf(ms, 0.95);
    }
}

void KernelTcpConnectRtt50(benchmark::State& state)
{
    g_link->link().setLoss(static_cast<double>(state.range(0)) / 1000.0);
    for (auto _ : state) {
        int listener = -1;
        uint16_t port = 0;
        g_link->runInA([&] {
            listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            ::inet_pton(AF_INET, LinkedNamespaces::kIpA, &a.sin_addr);
            ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
            ::listen(listener, 64);
            socklen_t len = sizeof a;
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
            port = ntohs(a.sin_port);
        });
        std::vector<double> ms;
        g_link->runInB([&] {
            for (int i = 0; i < kOpenings; ++i) {
                const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_in a{};
                a.sin_family = AF_INET;
                a.sin_port = htons(port);
                ::inet_pton(AF_INET, LinkedNamespaces::kIpA, &a.sin_addr);
                const Clock::time_point t0 = Clock::now();
                const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
                if (ok) ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                ::close(fd);
                const int c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (c >= 0) ::close(c);
            }
        });
        ::close(listener);
        if (ms.size() != static_cast<size_t>(kOpenings)) {
            state.SkipWithError("a connect failed");
            return;
        }
        double sum = 0;
        for (double v : ms) sum += v;
        state.SetIterationTime(sum / 1000);
        state.counters["median_ms"] = percentileOf(ms, 0.5);
        state.counters["p95_ms"] = percentileOf(ms, 0.95);
    }
}

// Channels opened one after another through net (P2P server in net, the
// device end behind router B, the proxy client behind router A): the set-up
// time of each in ms, from the port's mapping to "connected"; fewer than
// count when the path failed, with the reason in error.
std::vector<double> channelOpenings(TestNetwork& net, const char* deviceId, int count, std::string& error)
{
    constexpr uint16_t kServerPort = 8800;
    std::vector<double> ms;
    std::unique_ptr<talvo::p2pserver::P2PServer> server;
    net.runIn(TestNetwork::Net, [&] {
        talvo::p2pserver::Options o;
        o.port = kServerPort;
        o.bindIp = "0.0.0.0";  // the phone and the device reach it from their own networks
        o.advertiseIp = TestNetwork::kNetIpA;
        server = std::make_unique<talvo::p2pserver::P2PServer>(o);
        if (!server->start()) server.reset();
    });
    std::unique_ptr<talvo::p2pdevice::DeviceAgent> agent;
    net.runIn(TestNetwork::Device, [&] {
        talvo::p2pdevice::Options o;
        o.deviceId = deviceId;
        o.serverHost = TestNetwork::kNetIpB;
        o.serverPort = kServerPort;
        o.password = talvo::p2pserver::kDefaultPassword;
        agent = std::make_unique<talvo::p2pdevice::DeviceAgent>(o);
        if (!agent->start()) agent.reset();
    });
    if (!server || !agent || !waitUntil([&] { return server->deviceOnline(deviceId); }, std::chrono::seconds(20))) {
        error = "the server or the device end did not start";
        return ms;
    }
    std::unique_ptr<Talvo::Tou::CProxyClient> client;
    // The channels' sockets are made by the calling thread: in the phone's
    // namespace.
    net.runIn(TestNetwork::Phone, [&] {
        client = std::make_unique<Talvo::Tou::CProxyClient>(TestNetwork::kNetIpA, kServerPort,
                                                            talvo::p2pserver::kDefaultPassword,
                                                            Talvo::Tou::ProxyEventCallback(), nullptr);
        for (int i = 0; i < count; ++i) {
            unsigned short local = 0;
            const Clock::time_point t0 = Clock::now();
            Talvo::Tou::MapPortStat stat{};
            const bool up = client->addPort(deviceId, 80, local) &&
                            waitUntil([&] { return client->query(local, stat) == Talvo::Tou::PortChannelConnected; },
                                      std::chrono::seconds(30));
            if (!up) {
                error = "a channel did not come up";
                break;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            client->deletePort(local);
        }
    });
    client.reset();
    agent->stop();
    server->stop();
    return ms;
}

void reportOpenings(benchmark::State& state, const std::vector<double>& ms)
{
    double sum = 0;
    for (double v : ms) sum += v;
    state.SetIterationTime(sum / 1000);
    state.counters["median_ms"] = percentileOf(ms, 0.5);
    state.counters["p95_ms"] = percentileOf(ms, 0.95);
    state.counters["longest_ms"] = *std::max_element(ms.begin(), ms.end());
}

void ChannelSetUp(benchmark::State& state)
{
    if (!g_network->setLoss(TestNetwork::RouterA, static_cast<double>(state.range(0)) / 10.0)) {
        state.SkipWithError("cannot set the loss");
        return;
    }
    for (auto _ : state) {
        std::string error;
        const std::vector<double> ms = channelOpenings(*g_network, "CAM-BENCH-SETUP", kOpenings, error);
        if (ms.size() != static_cast<size_t>(kOpenings)) {
            state.SkipWithError(error.c_str());
            break;
        }
        reportOpenings(state, ms);
    }
    g_network->setLoss(TestNetwork::RouterA, 0);
}

// Both NATs give every mapping a random port: the direct check fails and
// the relay carries the channel. The time from the port's mapping to
// "connected" (the app's login waits for it), 5 times.
void RelayChannelSetUp(benchmark::State& state)
{
    talvo::test::TestNetworkOptions options;
    options.natA = talvo::test::NatMode::RandomFully;
    options.natB = talvo::test::NatMode::RandomFully;
    TestNetwork net(options);
    if (!net.ok()) {
        state.SkipWithError(net.error().c_str());
        return;
    }
    for (auto _ : state) {
        std::string error;
        const std::vector<double> ms = channelOpenings(net, "CAM-BENCH-RELAY", 5, error);
        if (ms.size() != 5) {
            state.SkipWithError(error.c_str());
            break;
        }
        reportOpenings(state, ms);
    }
}

BENCHMARK(ChannelSetUp)->Arg(10)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RelayChannelSetUp)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(PtcpGoodputRtt50)
    ->Args({0, 64})
    ->Args({0, 512})
    ->Args({0, 1024})
    ->Args({10, 64})
    ->Args({10, 1024})
    ->Args({50, 64})
    ->Args({50, 1024})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(KernelTcpGoodputRtt50)->Arg(0)->Arg(10)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(PtcpOpeningRtt50)->Arg(10)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(KernelTcpConnectRtt50)->Arg(10)->Arg(50)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    LinkedNamespaces link(talvo::udpshim::TunLinkOptions{.seed = 3, .loss = 0, .delayMs = 25});
    if (!link.ok()) {
        std::fprintf(stderr, "bench_ptcp: %s\n", link.error().c_str());
        return 1;
    }
    g_link = &link;
    // Both ends of every stream live in this process: the packet pool gets
    // room for two processes' worth (each side of a 1 MiB window holds up to
    // 1 MiB of 1280-byte packets, each in a 2 KiB pool block).
    Talvo::Memory::Detail::PacketManagerConfig pool = Talvo::Memory::Detail::getPacketManagerConfig();
    pool.total = 16u << 20;
    if (!Talvo::Memory::Detail::configPacketManager(pool)) std::fprintf(stderr, "bench_ptcp: pool size refused\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
