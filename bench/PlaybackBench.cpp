// Playback throughput of the SDK core: CLIENT_PlayBackByTimeEx over a range
// of eight record files served by the demo device (in a child process, so
// the CPU time measured here is the client's alone) as fast as the
// connection takes them, with a data callback that takes every byte at
// once. Reports bytes per second delivered to the data callback and the
// client's CPU time per MB; the live path's figure is bench_client's
// ClientLive. A second case downloads one record file to disk.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "bench/BenchSupport.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoRecordServices.h"

namespace {

using talvo::bench::cpuSeconds;

// Filled in by main from the device process before the benchmarks run, since loginOnce reads it
// for each login.
uint16_t g_port = 0;
std::atomic<uint64_t> g_bytes{0};
std::atomic<int> g_ends{0};

int32_t onData(LLONG, uint32_t, unsigned char*, uint32_t size, LLONG)
{
    g_bytes.fetch_add(size, std::memory_order_relaxed);
    return 1;
}

// Other values of done are progress reports and are ignored. Only the all-ones value counts as an
// end, and that count is what waitEnd polls for.
void onPos(LLONG, uint32_t, uint32_t done, LLONG)
{
    if (done == 0xFFFFFFFFu) g_ends.fetch_add(1);
}

// Polls once a millisecond, so an end may be seen about 1 ms late, and gives up after 120 s. The
// steady clock keeps that limit independent of changes to the system time.
bool waitEnd(int target)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (g_ends.load() < target) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

LLONG loginOnce()
{
    int error = 0;
    return CLIENT_LoginEx2("127.0.0.1", g_port, "bench", "bench", 20, nullptr, nullptr, &error);
}

void Playback(benchmark::State& state)
{
    LLONG h = loginOnce();
    if (h == 0) {
        state.SkipWithError("login failed");
        return;
    }
    NET_TIME from{2026, 3, 14, 8, 0, 0}, to{2026, 3, 14, 23, 0, 0};
    uint64_t bytes = 0;
    double cpu = 0;
    for (auto _ : state) {
        // Both counters are cleared before the request goes out, because the callbacks may run
        // from then on. Clearing them later could erase an end already counted and leave waitEnd
        // to run into its limit.
        g_bytes = 0;
        g_ends = 0;
        const double c0 = cpuSeconds();
        LLONG p = CLIENT_PlayBackByTimeEx(h, 0, &from, &to, nullptr, onPos, 0, onData, 0);
        if (p == 0) {
            state.SkipWithError("playback failed");
            break;
        }
        if (!waitEnd(1)) {
            state.SkipWithError("playback stalled");
            break;
        }
        CLIENT_StopPlayBack(p);
        cpu += cpuSeconds() - c0;
        bytes += g_bytes.load();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // MB here is 1048576 bytes: 0.5 s of CPU over 104857600 bytes gives 500 / 100 = 5 ms per MB.
    // With no bytes the counter is left out rather than divided by zero.
    if (bytes != 0) state.counters["cpu_ms_per_MB"] = cpu * 1000.0 / (static_cast<double>(bytes) / 1048576.0);
    CLIENT_Logout(h);
}

void Download(benchmark::State& state)
{
    LLONG h = loginOnce();
    if (h == 0) {
        state.SkipWithError("login failed");
        return;
    }
    NET_TIME from{2026, 3, 14, 8, 0, 0}, to{2026, 3, 14, 10, 0, 0};
    NET_RECORDFILE_INFO files[4];
    int32_t count = 0;
    // The array size is passed in bytes, not entries. An answer with no files is refused too,
    // because files[0] is used below.
    if (!CLIENT_QueryRecordFile(h, 0, 0, &from, &to, nullptr, files, sizeof files, &count, 3000, 1) || count < 1) {
        state.SkipWithError("query failed");
        CLIENT_Logout(h);
        return;
    }
    char path[] = "/tmp/talvo-playback-bench.dav";
    uint64_t bytes = 0;
    double cpu = 0;
    for (auto _ : state) {
        g_ends = 0;
        const double c0 = cpuSeconds();
        LLONG d = CLIENT_DownloadByRecordFile(h, &files[0], path, onPos, 0);
        // A refused download is not waited for: the zero handle ends the test before waitEnd is
        // called.
        if (d == 0 || !waitEnd(1)) {
            state.SkipWithError("download failed");
            break;
        }
        CLIENT_StopDownload(d);
        cpu += cpuSeconds() - c0;
        // No data callback runs here, so the volume comes from the size the query reported: 2048
        // KB counts as 2097152 bytes.
        bytes += static_cast<uint64_t>(files[0].fileSizeKB) * 1024u;
    }
    ::unlink(path);
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    if (bytes != 0) state.counters["cpu_ms_per_MB"] = cpu * 1000.0 / (static_cast<double>(bytes) / 1048576.0);
    CLIENT_Logout(h);
}

// Wall time is the base of the rate. The calling thread mostly sleeps in waitEnd, so a rate over
// its own CPU time would come out far too high.
BENCHMARK(Playback)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Download)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv)
{
    const std::string clip = "/tmp/talvo-playback-bench-1280x720.h264";
    // The clip is left in place and reused by later runs. It holds 750 frames at 25 per second, 30
    // s, with a key frame at least every 25 frames and no B-frames.
    if (::access(clip.c_str(), R_OK) != 0) {
        const std::string cmd = "ffmpeg -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=25 -frames:v 750 "
                                "-c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264 '" + clip + "'";
        if (std::system(cmd.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg is needed to make the recordings\n");
            return 1;
        }
    }
    talvo::bench::DeviceProcess device;
    // The device and its record services are locals of this callback, so they serve only until
    // announce returns.
    const bool started = device.start([&clip](const talvo::bench::DeviceProcess::Announce& announce) {
        talvo::demo::DeviceOptions o;
        o.channelCount = 1;
        o.downloadPacketSize = 32768;
        // All eight recordings use the same clip, 8 x 30 = 240 s of video in total.
        for (int i = 0; i < 8; ++i) o.recordings.push_back({clip, 1280, 720, 25});
        talvo::demo::DemoDevice dev(o);
        if (!dev.start()) return;
        auto rec = talvo::demo::installRecordServices(dev);
        announce(dev.port());
    });
    if (!started) return 1;
    g_port = device.port();
    CLIENT_Init(nullptr, 0);
    NET_PARAM p{};
    p.nPlaybackWaitMs = 5000;
    CLIENT_SetNetworkParam(&p);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    CLIENT_Cleanup();
    device.stop();
    return 0;
}
