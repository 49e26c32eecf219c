// 1080p H.264 and H.265 decoded through the decoder front into pool frames
// beside libavcodec's own decode loop on the same packets in the same
// process (the same libavcodec), with 1 and 4 codec threads; and the own
// decoders on one thread: MPEG-4 at 720x576 (no B-VOPs) beside libavcodec's
// mpeg4 decoder with the xvid IDCT, Motion JPEG at 1080p beside its mjpeg
// decoder.
//
// Both sides decode the clip's access units, cut once by libavcodec's parser
// (as ffmpeg's demuxer does) and held in memory: ours through CVideoDecode's
// lenient decode, one pool frame per packet; theirs through
// avcodec_send_packet / avcodec_receive_frame; the delayed pictures drained
// at the end on both. The two run in turn, five times each; one line per
// pair gives both wall times (median, minimum) and
// "ratio = ours / theirs (lower is better)".
//
// Clips (10 s, 25 fps, made once in $TMPDIR with libx264 / libx265, preset
// fast; ffmpeg's mpeg4 and mjpeg encoders). Run from the release preset:
// build/release/bench/bench_video_decode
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

#include "bench/PairRatio.h"
#include "play/media/PlayMedia.h"

namespace {

using namespace Talvo::Play;
using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 250;
constexpr double kClipRate = 25;
constexpr int kRounds = 5;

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

// Wall seconds to decode every picture through the front, -1 on failure.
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
    return pictures == kFrames ? seconds : -1;
}

// Wall seconds for libavcodec's decode loop over the same packets, -1 on
// failure.
double theirs(const Codec& c, const std::vector<Bytes>& units, int threads)
{
    const AVCodec* codec = avcodec_find_decoder(c.id);
    AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    int pictures = -1;
    double seconds = 0;
    if (context != nullptr && packet != nullptr && frame != nullptr) {
        context->thread_count = threads;
        if (c.id == AV_CODEC_ID_MPEG4) {
            context->idct_algo = FF_IDCT_XVID;
        }
        if (avcodec_open2(context, codec, nullptr) == 0) {
            pictures = 0;
            const auto t0 = Clock::now();
            for (const Bytes& u : units) {
                packet->data = const_cast<uint8_t*>(u.data());
                packet->size = static_cast<int>(u.size());
                if (avcodec_send_packet(context, packet) < 0) {
                    continue;
                }
                while (avcodec_receive_frame(context, frame) == 0) {
                    ++pictures;
                }
            }
            avcodec_send_packet(context, nullptr);
            while (avcodec_receive_frame(context, frame) == 0) {
                ++pictures;
            }
            seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return pictures == kFrames ? seconds : -1;
}

void BM_Decode(benchmark::State& state, const Codec* codec)
{
    using namespace talvo::bench;
    const int threads = static_cast<int>(state.range(0));
    if (!makeClip(*codec)) {
        state.SkipWithError("cannot make the clip (ffmpeg with its encoders needed)");
        return;
    }
    const std::vector<Bytes> units = packets(*codec);
    for (auto _ : state) {
        PairTimes t;
        if (!alternate(
                kRounds, [&] { return ours(*codec, units, threads); }, [&] { return theirs(*codec, units, threads); },
                t)) {
            state.SkipWithError("a decode failed");
            return;
        }
        printPair(std::string("Decode 250 pictures of ") + codec->name + ", " + std::to_string(threads) +
                      " thread(s), packets in memory",
                  "CVideoDecode into pool frames", "libavcodec send/receive loop", t);
        state.counters["ratio_median"] = medianOf(t.ours) / medianOf(t.theirs);
    }
}

BENCHMARK_CAPTURE(BM_Decode, h264, &kH264)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, h265, &kH265)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, mpeg4_d1, &kMpeg4)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Decode, mjpeg_1080p, &kMjpeg)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
