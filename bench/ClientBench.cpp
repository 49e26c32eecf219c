// The SDK core's cost on the main road, against the demo device running in a
// child process (so the CPU time measured here is the client's alone):
//
//   LoginToFirstByte: CLIENT_LoginEx2, CLIENT_StartRealPlay, until the first
//     media byte reaches the data callback (then stop and log out); real
//     time per round.
//   LoginOnly: CLIENT_LoginEx2 alone.
//   Both also report the login's fixed pause before its request (pause_ms)
//   and the rest of the round (rest_ms) apart: most of a loopback login is
//   that pause.
//   ClientLive/16: 16 live views through CLIENT_StartRealPlay; media bytes
//     delivered to the CLIENT_ data callback per CPU-second of this process.
//   DirectChannels/16: the same 16 streams opened straight on the device
//     object's media channels (the figure of bench_live), for comparison.
//   IdleManager/256: 256 logged-in devices and nothing else; CPU-seconds per
//     wall-second of this process (the manager's threads must not poll).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "tools/demo-device/DemoDevice.h"

namespace {

using namespace talvo::bench;

uint16_t g_devicePort = 0;
constexpr int kChannels = 64;

std::atomic<uint64_t> g_bytes{0};

void onData(LLONG, uint32_t, unsigned char*, uint32_t size, int32_t, LLONG)
{
    g_bytes.fetch_add(size, std::memory_order_relaxed);
}

int onMedia(afk_channel_s*, unsigned char*, unsigned int length, void*, void*)
{
    g_bytes.fetch_add(length, std::memory_order_relaxed);
    return 0;
}

LLONG loginOnce()
{
    int error = 0;
    return CLIENT_LoginEx2("127.0.0.1", g_devicePort, "bench", "bench", 20, nullptr, nullptr, &error);
}

// The login's fixed pause before its request (one per login: the demo device
// takes the first request) and the rest of each round, in milliseconds.
void reportPause(benchmark::State& state, double rest, int rounds)
{
    if (rounds == 0) return;
    state.counters["pause_ms"] = kDvrLoginPauseMs;
    state.counters["rest_ms"] = rest / rounds;
}

void LoginToFirstByte(benchmark::State& state)
{
    double rest = 0;
    int rounds = 0;
    for (auto _ : state) {
        g_bytes = 0;
        auto t0 = std::chrono::steady_clock::now();
        LLONG h = loginOnce();
        if (h == 0) {
            state.SkipWithError("login failed");
            break;
        }
        LLONG live = CLIENT_StartRealPlay(h, 0, nullptr, 0, onData, nullptr, 0, 3000);
        if (live == 0) {
            state.SkipWithError("live view failed");
            CLIENT_Logout(h);
            break;
        }
        while (g_bytes.load(std::memory_order_relaxed) == 0) std::this_thread::yield();
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        rest += std::chrono::duration<double, std::milli>(t1 - t0).count() - kDvrLoginPauseMs;
        ++rounds;
        CLIENT_StopRealPlay(live);
        CLIENT_Logout(h);
    }
    reportPause(state, rest, rounds);
}

// The login alone (its share of the figure above).
void LoginOnly(benchmark::State& state)
{
    double rest = 0;
    int rounds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        LLONG h = loginOnce();
        auto t1 = std::chrono::steady_clock::now();
        if (h == 0) {
            state.SkipWithError("login failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        rest += std::chrono::duration<double, std::milli>(t1 - t0).count() - kDvrLoginPauseMs;
        ++rounds;
        CLIENT_Logout(h);
    }
    reportPause(state, rest, rounds);
}

void ClientLive(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    LLONG h = loginOnce();
    if (h == 0) {
        state.SkipWithError("login failed");
        return;
    }
    std::vector<LLONG> lives;
    for (int i = 0; i < n; ++i) {
        LLONG live = CLIENT_StartRealPlay(h, i, nullptr, 0, onData, nullptr, 0, 3000);
        if (live == 0) {
            state.SkipWithError("live view failed");
            break;
        }
        lives.push_back(live);
    }
    Throughput t = measureStreams(state, g_bytes, static_cast<int>(lives.size()) == n);
    for (LLONG live : lives) CLIENT_StopRealPlay(live);
    CLIENT_Logout(h);
    reportThroughput(state, t);
}

void DirectChannels(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    DeviceEngine engine;
    Throughput t;
    {
        MediaChannels media(state, engine, g_devicePort, n, onMedia);
        if (!media.loggedIn()) return;
        t = measureStreams(state, g_bytes, media.opened());
    }
    reportThroughput(state, t);
}

void IdleManager(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::vector<LLONG> handles;
    for (int i = 0; i < n; ++i) {
        LLONG h = loginOnce();
        if (h == 0) {
            state.SkipWithError("login failed");
            break;
        }
        handles.push_back(h);
    }
    double cpu = 0;
    double wall = 0;
    if (static_cast<int>(handles.size()) == n) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (auto _ : state) {
            double c0 = cpuSeconds();
            auto t0 = std::chrono::steady_clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(3));
            cpu += cpuSeconds() - c0;
            wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        }
    }
    for (LLONG h : handles) CLIENT_Logout(h);
    if (wall > 0) state.counters["cpu_percent"] = 100.0 * cpu / wall;
}

BENCHMARK(LoginToFirstByte)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(LoginOnly)->Unit(benchmark::kMillisecond)->Iterations(20)->UseManualTime();
BENCHMARK(ClientLive)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(DirectChannels)->Arg(16)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(IdleManager)->Arg(256)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    raiseFileLimit();
    DeviceProcess device;
    if (!startLiveDevice(device, "talvo-clientbench", kChannels)) return 1;
    g_devicePort = device.port();
    if (CLIENT_Init(nullptr, 0) != 1) {
        std::fprintf(stderr, "CLIENT_Init failed\n");
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    CLIENT_Cleanup();
    device.stop();
    return 0;
}
