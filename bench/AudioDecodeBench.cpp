// The play engine's simple audio codecs through CAudioDecode beside
// libavcodec's decoders of the same codings on the same frames, in one run:
// G.711 A-law and µ-law (pcm_alaw, pcm_mulaw) and WAVE IMA ADPCM
// (adpcm_ima_wav), 60 s of 8 kHz mono in 40 ms frames (IMA: 256-byte
// blocks). Counter "samples_per_s": decoded samples per second of CPU.
//   build/release/bench/bench_audio_decode
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "play/media/audio/PlayAudio.h"

namespace {

using namespace Talvo::Play;

constexpr int kRate = 8000;
constexpr int kSeconds = 60;
constexpr size_t kG711Frame = 320;
constexpr size_t kImaBlock = 256;

struct Clip {
    std::vector<std::vector<uint8_t>> frames;
    size_t samples = 0;
};

const Clip& g711Clip()
{
    static const Clip clip = [] {
        Clip c;
        std::mt19937 rng(1);
        for (size_t n = 0; n < size_t(kRate * kSeconds); n += kG711Frame) {
            std::vector<uint8_t> f(kG711Frame);
            for (auto& b : f) b = uint8_t(rng());
            c.frames.push_back(std::move(f));
            c.samples += kG711Frame;
        }
        return c;
    }();
    return clip;
}

const Clip& imaClip()
{
    static const Clip clip = [] {
        Clip c;
        std::mt19937 rng(2);
        const size_t perBlock = 2 * kImaBlock - 7;
        for (size_t n = 0; n < size_t(kRate * kSeconds); n += perBlock) {
            std::vector<uint8_t> f(kImaBlock);
            for (auto& b : f) b = uint8_t(rng());
            f[2] = uint8_t(rng() % 89);
            f[3] = 0;
            c.frames.push_back(std::move(f));
            c.samples += perBlock;
        }
        return c;
    }();
    return clip;
}

void ours(benchmark::State& state, int encodeType, const Clip& clip)
{
    CAudioDecode decode;
    __SF_FRAME_INFO frame;
    std::memset(&frame, 0, sizeof frame);
    frame.nEncodeType = uint8_t(encodeType);
    frame.nStreamType = SF_STREAM_TYPE_CONTAINER;
    frame.nSamplesPerSec = kRate;
    frame.nBitsPerSample = 16;
    frame.nChannels = 1;
    __SF_AUDIO_DECODE block{};
    for (auto _ : state) {
        for (const auto& f : clip.frames) {
            frame.pContent = const_cast<uint8_t*>(f.data());
            frame.nFrameBodyLength = uint32_t(f.size());
            if (decode.Decode(&frame, &block) != SF_AUDIO_DECODE_OK) state.SkipWithError("decode failed");
            benchmark::DoNotOptimize(block.pPcmData[0]);
        }
    }
    state.counters["samples_per_s"] = benchmark::Counter(double(clip.samples), benchmark::Counter::kIsIterationInvariantRate);
}

void ffmpeg(benchmark::State& state, AVCodecID id, const Clip& clip, int blockAlign)
{
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = kRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->block_align = blockAlign;
    ctx->bits_per_coded_sample = blockAlign ? 4 : 8;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        state.SkipWithError("ffmpeg decoder cannot open");
        return;
    }
    AVPacket* pkt = av_packet_alloc();
    AVFrame* out = av_frame_alloc();
    for (auto _ : state) {
        for (const auto& f : clip.frames) {
            pkt->data = const_cast<uint8_t*>(f.data());
            pkt->size = int(f.size());
            if (avcodec_send_packet(ctx, pkt) < 0) state.SkipWithError("send failed");
            while (avcodec_receive_frame(ctx, out) == 0) benchmark::DoNotOptimize(out->data[0][0]);
        }
    }
    state.counters["samples_per_s"] = benchmark::Counter(double(clip.samples), benchmark::Counter::kIsIterationInvariantRate);
    av_frame_free(&out);
    av_packet_free(&pkt);
    avcodec_free_context(&ctx);
}

void BM_G711A_Ours(benchmark::State& s) { ours(s, SF_AUDIO_G711A, g711Clip()); }
void BM_G711A_Ffmpeg(benchmark::State& s) { ffmpeg(s, AV_CODEC_ID_PCM_ALAW, g711Clip(), 0); }
void BM_G711U_Ours(benchmark::State& s) { ours(s, SF_AUDIO_G711U, g711Clip()); }
void BM_G711U_Ffmpeg(benchmark::State& s) { ffmpeg(s, AV_CODEC_ID_PCM_MULAW, g711Clip(), 0); }
void BM_Ima_Ours(benchmark::State& s) { ours(s, SF_AUDIO_IMA_ADPCM, imaClip()); }
void BM_Ima_Ffmpeg(benchmark::State& s) { ffmpeg(s, AV_CODEC_ID_ADPCM_IMA_WAV, imaClip(), int(kImaBlock)); }

BENCHMARK(BM_G711A_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711A_Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711U_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711U_Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ima_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ima_Ffmpeg)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
