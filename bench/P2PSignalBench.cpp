// P2P signalling: how long a phone takes from its first candidate request to a
// completed three-way check with the device.
//
//   SignallingThroughNats: phone and device in their namespaces behind
//     port-preserving NATs, our P2P server in "net". Per run: server_ms (first
//     request to the device's candidates, the server's own round trip),
//     check_ms (candidates to the completed check), total_ms, and rtt_ms, the
//     phone's round trip to the server (a probe query).
//   CheckThroughDelay/<rtt ms>: two ICE agents on 127.0.0.1 whose datagrams
//     cross a UDP shim that adds rtt/2 each way, both started together (the
//     device's agent starts when the forwarded request reaches it, about when
//     the phone's answer leaves the server). check_ms and check_rtts, the
//     check in round trips.
//
// Needs root for the namespaces; run from the release preset:
//   cmake --build build/release --target bench_p2p_signal && build/release/bench/bench_p2p_signal
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "p2p/nattraver/ICEAgent.h"
#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "tools/p2p-server/P2PPeers.h"
#include "tools/p2p-server/P2PServer.h"
#include "tools/testsupport/TestNetwork.h"
#include "tools/udp-shim/UdpShim.h"

namespace {

using talvo::test::TestNetwork;
using namespace talvo::p2pserver;
using namespace Talvo;

constexpr int kRuns = 10;
constexpr uint16_t kServerPort = 8800;

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void SignallingThroughNats(benchmark::State& state)
{
    TestNetwork net;
    if (!net.ok()) {
        state.SkipWithError(net.error().c_str());
        return;
    }
    std::unique_ptr<P2PServer> server;
    net.runIn(TestNetwork::Net, [&] {
        Options o;
        o.bindIp = "0.0.0.0";  // the phone and the device reach it from their own networks
        o.port = kServerPort;
        o.advertiseIp = TestNetwork::kNetIpA;
        server = std::make_unique<P2PServer>(o);
        if (!server->start()) server.reset();
    });
    if (!server) {
        state.SkipWithError("the server did not start");
        return;
    }
    std::unique_ptr<DevicePeer> device;
    net.runIn(TestNetwork::Device, [&] { device = std::make_unique<DevicePeer>("BENCH1"); });
    device->start(Tou::ServerInfo(TestNetwork::kNetIpB, kServerPort, "BENCH1", kDefaultPassword));
    if (!device->waitRegistered(5000)) {
        state.SkipWithError("the device did not register");
        return;
    }
    const Tou::ServerInfo info(TestNetwork::kNetIpA, kServerPort, "P2PClient", kDefaultPassword);
    std::vector<double> serverMs, checkMs, totalMs, rttMs;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            std::unique_ptr<PhoneChannel> phone;
            Memory::TSharedPtr<NATTraver::Socket> probe;
            net.runIn(TestNetwork::Phone, [&] {
                phone = std::make_unique<PhoneChannel>();
                probe.reset(new NATTraver::Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_DGRAM));
                probe->createSocket();
            });
            Tou::HttpReqPars pars;
            pars.path = "/probe/p2psrv";
            pars.auth = true;
            pars.userName = info.userName;
            pars.password = info.password;
            Tou::HttpRespPars resp;
            const uint64_t p0 = steadyMicros();
            Tou::HttpQuery(probe, pars, info.host.c_str(), info.port, resp, 1000);
            rttMs.push_back(static_cast<double>(steadyMicros() - p0) / 1000);
            if (!phone->connect(info, "BENCH1", true, 8000)) {
                state.SkipWithError("a check failed");
                return;
            }
            const auto& t = phone->timing();
            serverMs.push_back(static_cast<double>(t.answerUs - t.firstRequestUs) / 1000);
            checkMs.push_back(static_cast<double>(t.checkedUs - t.answerUs) / 1000);
            totalMs.push_back(static_cast<double>(t.checkedUs - t.firstRequestUs) / 1000);
            device->waitCheck(4000);
        }
        state.SetIterationTime(median(totalMs) / 1000);
    }
    state.counters["server_ms"] = median(serverMs);
    state.counters["check_ms"] = median(checkMs);
    state.counters["total_ms"] = median(totalMs);
    state.counters["max_total_ms"] = *std::max_element(totalMs.begin(), totalMs.end());
    state.counters["rtt_ms"] = median(rttMs);
    device.reset();
    server->stop();
}

void CheckThroughDelay(benchmark::State& state)
{
    const int rtt = static_cast<int>(state.range(0));
    std::vector<double> checkMs;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            uint16_t portPhone = 0;
            uint16_t portDevice = 0;
            Memory::TSharedPtr<NATTraver::Socket> phone(
                new NATTraver::Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_DGRAM));
            Memory::TSharedPtr<NATTraver::Socket> dev(
                new NATTraver::Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_DGRAM));
            NATTraver::Address a("127.0.0.1", 0);
            NATTraver::Address b("127.0.0.1", 0);
            phone->bind(a);
            dev->bind(b);
            portPhone = a.getPort();
            portDevice = b.getPort();
            talvo::udpshim::ShimOptions o;
            o.delayMs = static_cast<unsigned>(rtt / 2);
            o.peerA = {"127.0.0.1", portPhone};
            o.peerB = {"127.0.0.1", portDevice};
            talvo::udpshim::UdpShim shim(o);
            if (!shim.start()) {
                state.SkipWithError(shim.error().c_str());
                return;
            }
            NATTraver::CandidateInfo forPhone{};
            NATTraver::CandidateInfo forDevice{};
            NATTraver::IICEAgent::generateID(forPhone.ownId, 8);
            NATTraver::IICEAgent::generateID(forDevice.ownId, 8);
            std::memcpy(forPhone.peerId, forDevice.ownId, 8);
            std::memcpy(forDevice.peerId, forPhone.ownId, 8);
            auto fill = [](NATTraver::CandidateInfo& c, int fd, uint16_t port) {
                c.fd = static_cast<uint32_t>(fd);
                c.timeout = 3000;
                // A private address the other side cannot reach comes first,
                // as the local address does on the real path.
                std::snprintf(c.addrs[0].addr, sizeof c.addrs[0].addr, "127.0.0.9");
                c.addrs[0].port = c.addrs[0].startPort = c.addrs[0].endPort = 9;
                std::snprintf(c.addrs[1].addr, sizeof c.addrs[1].addr, "127.0.0.1");
                c.addrs[1].port = c.addrs[1].startPort = c.addrs[1].endPort = port;
                c.count = 2;
            };
            fill(forPhone, phone->getHandle(), shim.portA());
            fill(forDevice, dev->getHandle(), shim.portB());
            IceRun phoneRun;
            IceRun deviceRun;
            const uint64_t t0 = steadyMicros();
            deviceRun.start(forDevice);
            phoneRun.start(forPhone);
            const CheckResult r = phoneRun.wait(5000);
            const uint64_t t1 = steadyMicros();
            deviceRun.wait(5000);
            if (!r.ok) {
                state.SkipWithError("a check failed");
                return;
            }
            checkMs.push_back(static_cast<double>(t1 - t0) / 1000);
        }
        state.SetIterationTime(median(checkMs) / 1000);
    }
    state.counters["check_ms"] = median(checkMs);
    state.counters["max_check_ms"] = *std::max_element(checkMs.begin(), checkMs.end());
    if (rtt > 0) state.counters["check_rtts"] = median(checkMs) / rtt;
}

BENCHMARK(SignallingThroughNats)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CheckThroughDelay)->Arg(0)->Arg(20)->Arg(50)->Arg(100)->Arg(200)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
