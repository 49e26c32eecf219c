// Transport benchmarks against the demo device, which runs in a child process
// so that the CPU time measured here is the client's alone.
//
//   FramedCallback/N: N device connections stream media packets (8 KB
//     extensions) over loopback into the packet callback of CTcpSocket; the
//     figure is bytes delivered per CPU-second of this process.
//   BareRecv/N: the same streams read by one thread with poll and recv into
//     a buffer, nothing else: the limit for the figure above.
//   IdleEngine/1000: CPU used by the poll engine holding 1,000 idle
//     connections, in percent of one processor.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "netsdk/transport/Net/TcpSocket.h"
#include "tools/demo-device/DemoDevice.h"

namespace {

using namespace talvo::bench;

uint16_t g_devicePort = 0;
long g_engine = 0;

std::string liveRequest()
{
    talvo::demo::Packet p = talvo::demo::Packet::make(0x11);
    p.header[3] = 1;
    p.header[8] = 1;
    return p.bytes();
}

std::atomic<uint64_t> g_bytes{0};

int countPacket(unsigned char*, int length, void*)
{
    g_bytes.fetch_add(static_cast<uint64_t>(length), std::memory_order_relaxed);
    return 0;
}

void FramedCallback(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<CTcpSocket>> socks;
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<CTcpSocket>(g_engine);
        s->SetCallBack(nullptr, nullptr, countPacket, nullptr, nullptr);
        if (s->ConnectHost("127.0.0.1", g_devicePort, 2000) != 0) {
            state.SkipWithError("cannot connect to the demo device");
            return;
        }
        socks.push_back(std::move(s));
    }
    std::string req = liveRequest();
    for (auto& s : socks) s->WriteData(req.data(), static_cast<int>(req.size()));
    Throughput t = measureStreams(state, g_bytes, true);
    for (auto& s : socks) s->Disconnect();
    reportThroughput(state, t);
}

void BareRecv(benchmark::State& state)
{
    const std::string req = liveRequest();
    bareRecv(state, g_devicePort, [&req](int) { return req; });
}

void IdleEngine(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<std::unique_ptr<CTcpSocket>> socks;
    for (int i = 0; i < n; ++i) {
        auto s = std::make_unique<CTcpSocket>(g_engine);
        if (s->ConnectHost("127.0.0.1", g_devicePort, 2000) != 0) {
            state.SkipWithError("cannot connect to the demo device");
            return;
        }
        socks.push_back(std::move(s));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        double c0 = cpuSeconds();
        auto w0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        cpu += cpuSeconds() - c0;
    }
    for (auto& s : socks) s->Disconnect();
    state.counters["cpu_percent"] = 100.0 * cpu / wall;
}

BENCHMARK(FramedCallback)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BareRecv)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(IdleEngine)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Room for 1,000 connections on each side.
    raiseFileLimit();
    talvo::demo::DeviceOptions options;
    options.liveFrameSize = 8192;
    options.liveBytesPerOpen = 0;
    DeviceProcess device;
    if (!device.start(options)) return 1;
    g_devicePort = device.port();
    g_engine = CTcpSocket::InitNetwork();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    CTcpSocket::ClearNetwork(g_engine);
    device.stop();
    return 0;
}
