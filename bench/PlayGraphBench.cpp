// Sixteen live D1 H.264 ports at 25 frames per second, pushed through
// PLAY_InputData in real time into offscreen views (argument 1; argument 0
// plays without view, which leaves the drawing out), beside
// `ffmpeg -threads N -i clip16 -f null -` decoding the same sixteen streams
// one after the other in one run (clip16: the clip sixteen times over), N
// the threads the engine's H.264 decoder asks for (read from it).
//
// engine_cpu_s: CPU time (user + system) of this process while the ports
// play the clip; ffmpeg_cpu_s: CPU time of the ffmpeg run; cpu_ratio: ours /
// ffmpeg's. Nothing is subtracted: ffmpeg's start-up (its CPU time on a
// one-picture file) is printed with its share of ffmpeg's time, which the
// clip's length keeps under 10 %. latency_mean_ms / latency_max_ms: from the
// push of a frame to the visible-decode callback of its picture, on port
// one (the start time, 120 ms, is a deliberate pre-buffer; the parser hands a
// frame on once the next one begins, one frame interval).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/ContainerFrame.h"
#include "media/streamparser/StreamParser.h"
#include "platform/gl/ReadbackView.h"
#include "play/media/VideoDecoders.h"
#include "play/media/graph/PlayApi.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr int kPorts = 16;
constexpr int kWidth = 704;
constexpr int kHeight = 576;
// Ten seconds: ffmpeg's start-up stays a few per cent of its run.
constexpr int kFrames = 250;
constexpr auto kInterval = std::chrono::milliseconds(40);
constexpr unsigned kPool = 2 * 1024 * 1024;
const std::string kClip = "/tmp/talvo_bench_live_d1_" + std::to_string(kFrames) + ".h264";
// The clip once per port, one after the other (a raw stream plays on), and
// its first picture alone.
const std::string kClips = "/tmp/talvo_bench_live_d1_" + std::to_string(kFrames) + "x16.h264";
const std::string kOnePicture = "/tmp/talvo_bench_live_d1_one.h264";

bool MakeClip()
{
    if (::access(kClip.c_str(), R_OK) == 0 && ::access(kClips.c_str(), R_OK) == 0 &&
        ::access(kOnePicture.c_str(), R_OK) == 0)
        return true;
    const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    std::string cmd = ff + "-f lavfi -i testsrc2=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                      ":rate=25 -frames:v " + std::to_string(kFrames) +
                      " -c:v libx264 -preset ultrafast -g 25 -bf 0 -pix_fmt yuv420p -f h264 " + kClip + ".tmp && mv " +
                      kClip + ".tmp " + kClip + " && cat";
    for (int i = 0; i < kPorts; ++i)
        cmd += " " + kClip;
    cmd += " > " + kClips + " && " + ff + "-i " + kClip + " -frames:v 1 -c copy -f h264 " + kOnePicture;
    return std::system(cmd.c_str()) == 0;
}

// The codec threads the engine's H.264 decoder asks for (as the decoder
// front opens it); -1 when it does not open.
int EngineDecodeThreads()
{
    DEC_OPEN_PARAM param{};
    Talvo::Play::H264VideoDecoder decoder;
    return decoder.Open(&param) == 1 ? decoder.ThreadCount() : -1;
}

// The clip's pictures, each as one container frame.
std::vector<Bytes> ContainerFrames()
{
    std::ifstream f(kClip, std::ios::binary);
    Bytes raw((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<Bytes> out;
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_RAW, 0);
    SP_ParseData(h, raw.data(), static_cast<int>(raw.size()));

    SP_FRAME_INFO frame;
    while (SP_GetOneFrame(h, &frame) == SP_OK) {
        if (frame.nType != SP_FRAME_TYPE_VIDEO || frame.pFrameBody == nullptr)
            continue;
        Bytes b;
        talvo::bench::appendContainerFrame(b, static_cast<uint32_t>(out.size()), frame.nSubType == 0,
                                           frame.pFrameBody, frame.nFrameBodyLength, kWidth, kHeight);
        out.push_back(std::move(b));
    }
    SP_Destroy(h);
    return out;
}

double CpuSeconds(int who)
{
    rusage u{};
    getrusage(who, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU time (user + system) of `command`'s whole run; -1 when it fails.
double ChildCpuSeconds(const std::string& command)
{
    const double start = CpuSeconds(RUSAGE_CHILDREN);
    if (std::system(command.c_str()) != 0)
        return -1;
    return CpuSeconds(RUSAGE_CHILDREN) - start;
}

struct Latency {
    std::mutex lock;
    std::map<int, Clock::time_point> pushed;
    std::vector<double> ms;
};

std::atomic<int> g_pictures{0};
std::atomic<int> g_refused{0};

void OnPicture(long, FRAME_DECODE_INFO* decode, FRAME_INFO_EX* info, void* user)
{
    if (decode->nType != 0)
        return;
    g_pictures.fetch_add(1);
    if (user == nullptr)
        return;
    auto* latency = static_cast<Latency*>(user);
    std::lock_guard<std::mutex> guard(latency->lock);
    auto it = latency->pushed.find(info->nFrameSeq);
    if (it != latency->pushed.end()) {
        latency->ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - it->second).count());
        latency->pushed.erase(it);
    }
}

void BM_SixteenLiveD1Ports(benchmark::State& state)
{
    if (!MakeClip()) {
        state.SkipWithError("cannot make the clip (ffmpeg with libx264 needed)");
        return;
    }
    const std::vector<Bytes> frames = ContainerFrames();
    const bool withViews = state.range(0) != 0;
    const int threads = EngineDecodeThreads();
    const std::string ffmpeg = "ffmpeg -nostdin -hide_banner -loglevel error -threads " +
                               std::to_string(std::max(threads, 1)) + " -i ";
    for (auto _ : state) {
        const double ffmpegCpu = ChildCpuSeconds(ffmpeg + kClips + " -f null -");
        const double startup = ChildCpuSeconds(ffmpeg + kOnePicture + " -f null -");
        if (ffmpegCpu < 0 || startup < 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }

        std::vector<std::unique_ptr<talvo::platform::gl::OffscreenView>> views;
        std::vector<long> ports;
        Latency latency;
        for (int i = 0; i < kPorts; ++i) {
            long port = -1;
            PLAY_GetFreePort(&port);
            PLAY_OpenStream(port, nullptr, 0, kPool);
            PLAY_SetVisibleDecodeCallBack(port, &OnPicture, i == 0 ? &latency : nullptr);
            if (withViews) {
                views.push_back(std::make_unique<talvo::platform::gl::OffscreenView>(kWidth, kHeight));
                PLAY_Play(port, views.back().get());
            } else {
                PLAY_Play(port, nullptr);
            }
            ports.push_back(port);
        }
        g_pictures.store(0);
        const double engineStart = CpuSeconds(RUSAGE_SELF);
        auto due = Clock::now();
        for (size_t f = 0; f < frames.size(); ++f) {
            for (int i = 0; i < kPorts; ++i) {
                if (i == 0) {
                    std::lock_guard<std::mutex> guard(latency.lock);
                    latency.pushed[static_cast<int>(f)] = Clock::now();
                }
                if (PLAY_InputData(ports[i], const_cast<unsigned char*>(frames[f].data()),
                                   static_cast<unsigned>(frames[f].size())) != 1)
                    g_refused.fetch_add(1);
            }
            due += kInterval;
            std::this_thread::sleep_until(due);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        const double engineCpu = CpuSeconds(RUSAGE_SELF) - engineStart;
        for (long port : ports) {
            PLAY_Stop(port);
            PLAY_CloseStream(port);
        }
        double sum = 0;
        double worst = 0;
        for (double ms : latency.ms) {
            sum += ms;
            worst = std::max(worst, ms);
        }
        std::printf("Sixteen live D1 ports%s: engine CPU %.3f s | ffmpeg CPU %.3f s | ratio = ours / theirs (lower is "
                    "better) = %.3f\n  input: %d pictures of %dx%d a port (%d s at 25 fps), %d ports; nothing "
                    "subtracted | ffmpeg start-up (CPU) on a one-picture file: %.3f s = %.1f %% of its run%s\n"
                    "  decoding threads: engine %d a port (its H.264 decoder's), ffmpeg %d\n",
                    withViews ? " into views" : ", no view", engineCpu, ffmpegCpu,
                    ffmpegCpu > 0 ? engineCpu / ffmpegCpu : -1.0, static_cast<int>(frames.size()), kWidth, kHeight,
                    static_cast<int>(frames.size()) / 25, kPorts, startup,
                    ffmpegCpu > 0 ? 100.0 * startup / ffmpegCpu : -1.0,
                    ffmpegCpu > 0 && startup >= 0.1 * ffmpegCpu ? " (10 % or more: a longer input is needed)" : "",
                    threads, std::max(threads, 1));
        std::fflush(stdout);
        state.counters["engine_cpu_s"] = engineCpu;
        state.counters["ffmpeg_cpu_s"] = ffmpegCpu;
        state.counters["cpu_ratio"] = ffmpegCpu > 0 ? engineCpu / ffmpegCpu : 0;
        state.counters["pictures"] = g_pictures.load();
        state.counters["frames_pushed"] = static_cast<double>(frames.size() * kPorts);
        state.counters["refused"] = g_refused.load();
        state.counters["latency_mean_ms"] = latency.ms.empty() ? -1 : sum / static_cast<double>(latency.ms.size());
        state.counters["latency_max_ms"] = worst;
        state.counters["startup_share"] = ffmpegCpu > 0 ? startup / ffmpegCpu : -1;
    }
}

}  // namespace

BENCHMARK(BM_SixteenLiveD1Ports)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
