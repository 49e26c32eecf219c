// The SDK core's cost on the main road, against the demo device running in a
// child process (so the CPU time measured here is the client's alone):
//
//   LoginToFirstByte: CLIENT_LoginEx2, CLIENT_StartRealPlay, until the first
//     media byte reaches the data callback (then stop and log out); real
//     time per round.
//   LoginOnly: CLIENT_LoginEx2 alone.
//   ClientLive/16: 16 live views through CLIENT_StartRealPlay; media bytes
//     delivered to the CLIENT_ data callback per CPU-second of this process.
//   DirectChannels/16: the same 16 streams opened straight on the device
//     object's media channels (the figure of bench_live), for comparison.
//   IdleManager/256: 256 logged-in devices and nothing else; CPU-seconds per
//     wall-second of this process (the manager's threads must not poll).
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/dvrdevice/DvrConnect.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "tools/demo-device/DemoDevice.h"

namespace {

uint16_t g_devicePort = 0;
constexpr uint64_t kBytesPerRun = 256ull << 20;
constexpr int kChannels = 64;

double cpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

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

bool waitForBytes(uint64_t target)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (g_bytes.load(std::memory_order_relaxed) < target) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

LLONG loginOnce()
{
    int error = 0;
    return CLIENT_LoginEx2("127.0.0.1", g_devicePort, "bench", "bench", 20, nullptr, nullptr, &error);
}

void LoginToFirstByte(benchmark::State& state)
{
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
        CLIENT_StopRealPlay(live);
        CLIENT_Logout(h);
    }
}

// The login alone (its share of the figure above).
void LoginOnly(benchmark::State& state)
{
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        LLONG h = loginOnce();
        auto t1 = std::chrono::steady_clock::now();
        if (h == 0) {
            state.SkipWithError("login failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        CLIENT_Logout(h);
    }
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
    g_bytes = 0;
    double cpu = 0;
    uint64_t bytes = 0;
    if (static_cast<int>(lives.size()) == n && waitForBytes(16u << 20)) {
        for (auto _ : state) {
            uint64_t start = g_bytes.load();
            double c0 = cpuSeconds();
            if (!waitForBytes(start + kBytesPerRun)) {
                state.SkipWithError("the stream stalled");
                break;
            }
            cpu += cpuSeconds() - c0;
            bytes += g_bytes.load() - start;
        }
    }
    for (LLONG live : lives) CLIENT_StopRealPlay(live);
    CLIENT_Logout(h);
    if (cpu > 0) state.counters["MB_per_cpu_s"] = static_cast<double>(bytes) / (1 << 20) / cpu;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

void DirectChannels(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    long engine = CTcpSocket::InitNetwork();
    int error = 0;
    std::string ip = "127.0.0.1";
    afk_device_s* d = try_connect_qxdvr(engine, ip.data(), g_devicePort, const_cast<char*>("bench"),
                                        const_cast<char*>("bench"), 20, nullptr, nullptr, nullptr, nullptr, &error,
                                        3000, 1, false, 3000, 0, 256 * 1024, 0, 0, nullptr, 4, nullptr, nullptr);
    if (d == nullptr) {
        state.SkipWithError("login failed");
        CTcpSocket::ClearNetwork(engine);
        return;
    }
    std::vector<afk_channel_s*> channels;
    for (int i = 0; i < n; ++i) {
        afk_media_channel_param_s r{};
        r.fun = onMedia;
        std::strcpy(r.conn.szDevIp, "127.0.0.1");
        r.conn.nDevPort = g_devicePort;
        r.conn.nConnectID = i;
        r.conn.nRecvBufSize = 256 * 1024;
        r.conn.nConnTimeout = 3000;
        r.conn.nTryTimes = 1;
        r.conn.nPurpose = 1;
        r.conn.nAckWait = 3000;
        r.conn.engine = reinterpret_cast<void*>(engine);
        r.no = i;
        afk_channel_s* ch = d->open_channel(d, 1, &r, &error);
        if (ch == nullptr) {
            state.SkipWithError("open channel failed");
            break;
        }
        channels.push_back(ch);
    }
    g_bytes = 0;
    double cpu = 0;
    uint64_t bytes = 0;
    if (static_cast<int>(channels.size()) == n && waitForBytes(16u << 20)) {
        for (auto _ : state) {
            uint64_t start = g_bytes.load();
            double c0 = cpuSeconds();
            if (!waitForBytes(start + kBytesPerRun)) {
                state.SkipWithError("the stream stalled");
                break;
            }
            cpu += cpuSeconds() - c0;
            bytes += g_bytes.load() - start;
        }
    }
    for (afk_channel_s* ch : channels) ch->close(ch);
    d->close(d);
    d->dev_decref(d);
    CTcpSocket::ClearNetwork(engine);
    if (cpu > 0) state.counters["MB_per_cpu_s"] = static_cast<double>(bytes) / (1 << 20) / cpu;
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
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
    rlimit lim{};
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < 4096) {
        lim.rlim_cur = lim.rlim_max < 8192 ? lim.rlim_max : 8192;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string clip = std::string(tmp != nullptr ? tmp : "/tmp") + "/talvo-clientbench-640x360-" +
                       std::to_string(::getuid()) + ".h264";
    if (!talvo::demo::makeClip(clip, 640, 360, 25, 250)) {
        std::fprintf(stderr, "cannot make the clip %s (is ffmpeg installed?)\n", clip.c_str());
        return 1;
    }
    int portPipe[2];
    if (::pipe(portPipe) != 0) return 1;
    pid_t child = ::fork();
    if (child == 0) {
        ::close(portPipe[0]);
        talvo::demo::DeviceOptions options;
        options.protocolVersion = 6;
        options.channelCount = kChannels;
        options.mainClip = {clip, 640, 360, 25};
        options.livePace = 0;
        options.liveFramesPerOpen = 0;
        options.mediaPacketSize = 8192;
        talvo::demo::DemoDevice device(options);
        uint16_t port = device.start() ? device.port() : 0;
        [[maybe_unused]] ssize_t w = ::write(portPipe[1], &port, sizeof port);
        ::close(portPipe[1]);
        for (;;) ::pause();
    }
    ::close(portPipe[1]);
    if (::read(portPipe[0], &g_devicePort, sizeof g_devicePort) != sizeof g_devicePort || g_devicePort == 0) {
        std::fprintf(stderr, "the demo device did not start\n");
        ::kill(child, SIGKILL);
        return 1;
    }
    ::close(portPipe[0]);
    if (CLIENT_Init(nullptr, 0) != 1) {
        std::fprintf(stderr, "CLIENT_Init failed\n");
        ::kill(child, SIGKILL);
        return 1;
    }

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    CLIENT_Cleanup();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    return 0;
}
