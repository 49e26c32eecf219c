// 1080p H.264 and H.265 decoded through the decoder front into pool frames
// beside `ffmpeg -threads N -i clip -f null -` on the same stream with the
// same libavcodec, in one run, with 1 and 4 codec threads; and the own
// decoders on one thread: MPEG-4 at 720x576 (no B-VOPs) beside
// `ffmpeg -threads 1 -idct xvid`, Motion JPEG at 1080p beside
// `ffmpeg -threads 1`.
//
// Ours: the clip's access units (cut once by libavcodec's parser, as ffmpeg's
// demuxer does) through CVideoDecode's lenient decode, one pool frame per
// packet, the delayed pictures drained at the end; pictures per wall second.
// ffmpeg: pictures per second of its own measured run ("rtime" of
// -benchmark, start-up excluded). Both sides are run alternately, three
// times each; the counters give the best run of each and ours / ffmpeg's.
//
// Clips (10 s, 25 fps, made once in $TMPDIR with libx264 / libx265, preset
// fast; ffmpeg's mpeg4 and mjpeg encoders). "realtime" is ours_fps / 25. Run from the release preset: build/release/bench/bench_video_decode
#include <benchmark/benchmark.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ProcessRun.h"
#include "play/media/PlayMedia.h"

namespace {

using namespace Talvo::Play;
using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 250;
constexpr double kClipRate = 25;
constexpr int kRounds = 3;

struct Codec {
    const char* name;
    const char* encoder;
    AVCodecID id;
    int codecType;
    int width;
    int height;
    const char* ffmpegOptions;  // before -i
};

const Codec kH264 = {"h264", "-c:v libx264 -preset fast -crf 23 -f h264", AV_CODEC_ID_H264, VIDEO_CODEC_H264,
                     1920, 1080, ""};
const Codec kH265 = {"h265",
                     "-c:v libx265 -preset fast -crf 26 -x265-params log-level=error -f hevc", AV_CODEC_ID_HEVC,
                     VIDEO_CODEC_H265, 1920, 1080, ""};
const Codec kMpeg4 = {"mpeg4", "-c:v mpeg4 -bf 0 -g 25 -q:v 4 -f m4v", AV_CODEC_ID_MPEG4, VIDEO_CODEC_MPEG4,
                      720, 576, "-idct xvid"};
const Codec kMjpeg = {"mjpeg", "-c:v mjpeg -q:v 3 -pix_fmt yuvj420p -f mjpeg", AV_CODEC_ID_MJPEG, VIDEO_CODEC_MJPEG,
                      1920, 1080, ""};

std::string clipPath(const Codec& c)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr ? tmp : "/tmp") + "/talvo-vdbench-" + std::to_string(::getuid()) + "-" +
           c.name + ".es";
}

bool makeClip(const Codec& c)
{
    const std::string path = clipPath(c);
    if (::access(path.c_str(), R_OK) == 0) {
        return true;
    }
    const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" +
                            std::to_string(c.width) + "x" + std::to_string(c.height) + ":rate=25 -frames:v " +
                            std::to_string(kFrames) + " -pix_fmt yuv420p " + c.encoder + " '" + path + ".tmp' && mv '" +
                            path + ".tmp' '" + path + "'";
    return std::system(cmd.c_str()) == 0;
}

std::vector<Bytes> packets(const Codec& c)
{
    std::ifstream f(clipPath(c), std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<Bytes> out;
    AVCodecParserContext* parser = av_parser_init(c.id);
    AVCodecContext* context = avcodec_alloc_context3(nullptr);
    size_t at = 0;
    for (;;) {
        uint8_t* p = nullptr;
        int n = 0;
        const int remaining = static_cast<int>(data.size() - at);
        at += static_cast<size_t>(av_parser_parse2(parser, context, &p, &n, remaining > 0 ? data.data() + at : nullptr,
                                                   remaining, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0));
        if (n > 0) {
            out.emplace_back(p, p + n);
        }
        if (remaining == 0 && n == 0) {
            break;
        }
    }
    av_parser_close(parser);
    avcodec_free_context(&context);
    return out;
}

// Pictures per second through the front, -1 on failure.
double ours(const Codec& c, const std::vector<Bytes>& units, int threads)
{
    CRefFramePool pool;
    pool.Create(4);
    pool.Reset(c.width, c.height);
    CVideoDecode front;
    front.SetThreadNum(threads);
    front.Reset(c.width, c.height);
    auto take = [&pool]() -> DEC_REF_FRAME* {
        for (int i = 0; i <= kRefFrameMaxCount; ++i) {
            if (DEC_REF_FRAME* f = pool.GetRefFrame(nullptr)) {
                return f;
            }
        }
        return nullptr;
    };
    int pictures = 0;
    const auto t0 = Clock::now();
    for (const Bytes& u : units) {
        DEC_INPUT_PARAM in{};
        in.pRefFrame = take();
        in.pData = const_cast<unsigned char*>(u.data());
        in.nLength = static_cast<int32_t>(u.size());
        in.nMode1 = in.nMode2 = 1;
        in.nFlags = kDecodeNormalSpeed;
        DEC_OUTPUT_PARAM out{};
        DEC_EXT_INFO ext{};
        if (front.Decode(c.codecType, &in, &out, &ext) < 0) {
            return -1;
        }
        pictures += out.nIsUseful != 0 ? 1 : 0;
    }
    for (;;) {
        DEC_INPUT_PARAM in{};
        in.pRefFrame = take();
        DEC_OUTPUT_PARAM out{};
        DEC_EXT_INFO ext{};
        if (front.Decode(c.codecType, &in, &out, &ext) < 0 || out.nIsUseful == 0) {
            break;
        }
        ++pictures;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    front.Close();
    return pictures == kFrames ? pictures / seconds : -1;
}

// ffmpeg's pictures per second over its measured run, -1 on failure.
double ffmpeg(const Codec& c, int threads)
{
    const auto run = talvo::bench::runProcess("ffmpeg -nostdin -hide_banner -benchmark -threads " +
                                              std::to_string(threads) + " " + c.ffmpegOptions + " -i " +
                                              talvo::bench::quoted(clipPath(c)) +
                                              " -f null - 2>&1");
    const size_t at = run.output.find("rtime=");
    if (run.seconds < 0 || at == std::string::npos) {
        return -1;
    }
    const double rtime = std::atof(run.output.c_str() + at + 6);
    return rtime > 0 ? kFrames / rtime : -1;
}

void BM_Decode(benchmark::State& state, const Codec* codec)
{
    const int threads = static_cast<int>(state.range(0));
    if (!makeClip(*codec)) {
        state.SkipWithError("cannot make the clip (ffmpeg with its encoders needed)");
        return;
    }
    const std::vector<Bytes> units = packets(*codec);
    double bestOurs = 0;
    double bestFfmpeg = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const double a = ours(*codec, units, threads);
            const double b = ffmpeg(*codec, threads);
            if (a < 0 || b < 0) {
                state.SkipWithError("a decode failed");
                return;
            }
            bestOurs = std::max(bestOurs, a);
            bestFfmpeg = std::max(bestFfmpeg, b);
        }
    }
    state.counters["ours_fps"] = bestOurs;
    state.counters["ffmpeg_fps"] = bestFfmpeg;
    state.counters["ratio"] = bestOurs / bestFfmpeg;
    state.counters["realtime"] = bestOurs / kClipRate;
}

BENCHMARK_CAPTURE(BM_Decode, h264, &kH264)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, h265, &kH265)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, mpeg4_d1, &kMpeg4)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, mjpeg_1080p, &kMjpeg)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
