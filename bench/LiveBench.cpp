// Live media benchmarks against the demo device, which runs in a child
// process so that the CPU time measured here is the client's alone. The
// device streams an H.264 clip packed in its container, as fast as the
// connections take it, in media packets of 8 KB extensions.
//
//   LiveChannels/N: one logged-in device object (protocol level 6, so every
//     stream has its own TCP sub-connection) with N media channels open; the
//     figure is media bytes delivered to the channel callbacks per
//     CPU-second of this process.
//   BareRecv/N: N plain sockets that ask the device for one stream each and
//     are read by one thread with poll and recv, nothing else: the limit for
//     the figure above.
//
// Flat out, the device is the limit, so bytes per CPU-second mostly measure
// how many bytes each wake-up finds. The Paced rows compare like with like:
// a second device sends every stream at kPace times the clip's real time
// (well below what it can send), so both contenders receive the same bytes
// at the same rhythm for kWindow seconds; compare their cpu_us_per_MB.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>

#include "bench/BenchSupport.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "tools/demo-device/DemoDevice.h"

namespace {

using namespace talvo::bench;

uint16_t g_devicePort = 0;
uint16_t g_pacedPort = 0;
DeviceEngine* g_engine = nullptr;
constexpr int kChannels = 64;
constexpr double kPace = 32;     // times the clip's real time: about 4 Mbit/s a stream
constexpr double kWindow = 3.0;  // seconds per paced iteration

std::atomic<uint64_t> g_bytes{0};

int onMedia(afk_channel_s*, unsigned char*, unsigned int length, void*, void*)
{
    g_bytes.fetch_add(length, std::memory_order_relaxed);
    return 0;
}

void LiveChannels(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    MediaChannels media(state, *g_engine, g_devicePort, n, onMedia);
    if (!media.loggedIn()) return;
    Throughput t = measureStreams(state, g_bytes, media.opened());
    media.close();
    reportThroughput(state, t);
}

std::string streamRequest(int channel)
{
    talvo::demo::Packet p = talvo::demo::Packet::make(
        0x11, "ChannelName:" + std::to_string(channel) + "\r\nStream:0\r\nOperate:1\r\nProtocol:tcp\r\n\r\n");
    p.header[3] = 1;
    p.header[26] = 8;
    return p.bytes();
}

void BareRecv(benchmark::State& state)
{
    bareRecv(state, g_devicePort, streamRequest);
}

void PacedLiveChannels(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    MediaChannels media(state, *g_engine, g_pacedPort, n, onMedia);
    if (!media.loggedIn()) return;
    Throughput t = measureStreams(state, g_bytes, media.opened(), kWindow);
    media.close();
    reportThroughput(state, t);
}

void PacedBareRecv(benchmark::State& state)
{
    bareRecv(state, g_pacedPort, streamRequest, kWindow);
}

BENCHMARK(LiveChannels)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(BareRecv)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();
BENCHMARK(PacedLiveChannels)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();
BENCHMARK(PacedBareRecv)->Arg(1)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    raiseFileLimit();
    DeviceProcess device;
    if (!startLiveDevice(device, "talvo-livebench", kChannels)) return 1;
    g_devicePort = device.port();
    DeviceProcess paced;
    if (!startLiveDevice(paced, "talvo-livebench", kChannels, kPace)) return 1;
    g_pacedPort = paced.port();
    DeviceEngine engine;
    g_engine = &engine;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    paced.stop();
    device.stop();
    return 0;
}
