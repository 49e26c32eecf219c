// The talk encoders beside libavcodec's pcm_alaw encoder: ten minutes of
// 8 kHz 16-bit PCM in 1,024-byte blocks encoded to A-law, both sides on the
// same blocks in one run (libavcodec: send frame, receive packet). The
// framing of the encoded blocks into QXAV frames is reported on its own.
// BM_Pair_Alaw prints one line: both CPU times and
// "ratio = ours / theirs (lower is better)".
// BM_CaptureToSend: a talk with the demo device (in a child process) through
// the talk component, the platform's capture stand-in (a clock-paced tone)
// delivering 1,024-byte blocks of 8 kHz PCM: per block, the time from the
// engine handing the block to the talker's capture callback to
// CLIENT_TalkSendData returning (p50, p99 and the largest, in microseconds).
// Both ends are seen through link-time wraps of PLAY_OpenAudioRecord and
// CLIENT_TalkSendData (bench/CMakeLists.txt).
//   build/release/bench/bench_talk
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "bench/PairRatio.h"
#include "components/talk/AudioEncoder.h"
#include "components/talk/AudioPacker.h"
#include "components/talk/AudioTalk.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/audio/Audio.h"
#include "play/media/graph/PlayApi.h"

// The wrapped functions (the linker sends the talk component's calls here).
extern "C" {
int __real_PLAY_OpenAudioRecord(fAudioRecordFun callback, int bits, int sampleRate, int blockLength, int unused,
                                void* user);
LLONG __real_CLIENT_TalkSendData(LLONG handle, char* data, uint32_t length);
int __wrap_PLAY_OpenAudioRecord(fAudioRecordFun callback, int bits, int sampleRate, int blockLength, int unused,
                                void* user);
LLONG __wrap_CLIENT_TalkSendData(LLONG handle, char* data, uint32_t length);
}

namespace capture {

using Clock = std::chrono::steady_clock;
constexpr size_t kMaxSamples = 1 << 16;

// The talker's capture callback, called through stamp().
std::atomic<fAudioRecordFun> g_callback{nullptr};
std::atomic<void*> g_user{nullptr};
// Per block on the capture thread: when the block arrived and when its last
// send returned.
thread_local Clock::time_point t_arrived;
thread_local Clock::time_point t_sent;
thread_local bool t_inBlock = false;
// Latencies in microseconds (written by the capture thread alone).
double g_samples[kMaxSamples];
std::atomic<size_t> g_count{0};
std::atomic<size_t> g_sendBytes{0};
std::atomic<size_t> g_failedSends{0};

void stamp(unsigned char* data, unsigned int length, void*)
{
    t_arrived = Clock::now();
    t_sent = {};
    t_inBlock = true;
    if (fAudioRecordFun f = g_callback.load()) f(data, length, g_user.load());
    t_inBlock = false;
    const size_t n = g_count.load(std::memory_order_relaxed);
    if (t_sent != Clock::time_point{} && n < kMaxSamples) {
        g_samples[n] = std::chrono::duration<double, std::micro>(t_sent - t_arrived).count();
        g_count.store(n + 1, std::memory_order_release);
    }
}

}  // namespace capture

int __wrap_PLAY_OpenAudioRecord(fAudioRecordFun callback, int bits, int sampleRate, int blockLength, int unused,
                                void* user)
{
    capture::g_callback = callback;
    capture::g_user = user;
    return __real_PLAY_OpenAudioRecord(&capture::stamp, bits, sampleRate, blockLength, unused, user);
}

LLONG __wrap_CLIENT_TalkSendData(LLONG handle, char* data, uint32_t length)
{
    const LLONG r = __real_CLIENT_TalkSendData(handle, data, length);
    if (capture::t_inBlock) {
        capture::t_sent = capture::Clock::now();
        capture::g_sendBytes.fetch_add(length, std::memory_order_relaxed);
        if (r <= 0) capture::g_failedSends.fetch_add(1, std::memory_order_relaxed);
    }
    return r;
}

namespace {

using namespace Talvo::Mobile::Talk;

constexpr int kRate = 8000;
constexpr int kSeconds = 600;
constexpr int kBlock = 1024;

const std::vector<uint8_t>& pcm()
{
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(size_t(kRate) * kSeconds * 2);
        std::mt19937 rng(7);
        std::normal_distribution<double> noise(0, 2000);
        for (size_t i = 0; i < d.size() / 2; ++i) {
            double v = 9000 * std::sin(2 * M_PI * 440 * double(i) / kRate) + noise(rng);
            auto s = int16_t(std::max(-32768.0, std::min(32767.0, v)));
            std::memcpy(&d[2 * i], &s, 2);
        }
        return d;
    }();
    return data;
}

// Ours: every block through the encoder manager into the 8,192-byte buffer.
bool encodeOurs(size_t& outBytes, bool frame)
{
    void* enc = CAudioEncoderManager::getAudioEncoder({kRate, 16, kAudioTypeG711A});
    QXAVAudioPacker packer;
    const auto& d = pcm();
    outBytes = 0;
    for (size_t at = 0; at + kBlock <= d.size(); at += kBlock) {
        __AENC_INPUT_PARAM in{d.data() + at, kBlock};
        __AENC_OUTPUT_PARAM out{nullptr, 0, QXAVAudioPacker::kHeaderLength};
        if (CAudioEncoderManager::encode(enc, in, out) != 0) return false;
        outBytes += size_t(frame ? packer.pack(out.pOut, out.nOutLen, kAudioTypeG711A, kRate, 16, false) : out.nOutLen);
        benchmark::DoNotOptimize(out.pOut);
    }
    CAudioEncoderManager::releaseAudioEncoder(enc);
    return true;
}

// Theirs: libavcodec's pcm_alaw, one frame per block.
bool encodeTheirs(size_t& outBytes)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_ALAW);
    if (!codec) return false;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = kRate;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, codec, nullptr) < 0) return false;
    AVFrame* f = av_frame_alloc();
    AVPacket* p = av_packet_alloc();
    f->format = AV_SAMPLE_FMT_S16;
    f->nb_samples = kBlock / 2;
    f->sample_rate = kRate;
    av_channel_layout_default(&f->ch_layout, 1);
    av_frame_get_buffer(f, 0);
    const auto& d = pcm();
    outBytes = 0;
    bool ok = true;
    for (size_t at = 0; ok && at + kBlock <= d.size(); at += kBlock) {
        av_frame_make_writable(f);
        std::memcpy(f->data[0], d.data() + at, kBlock);
        ok = avcodec_send_frame(ctx, f) == 0;
        while (ok && avcodec_receive_packet(ctx, p) == 0) {
            outBytes += size_t(p->size);
            av_packet_unref(p);
        }
    }
    av_packet_free(&p);
    av_frame_free(&f);
    avcodec_free_context(&ctx);
    return ok;
}

void BM_OursAlaw(benchmark::State& s)
{
    size_t n = 0;
    for (auto _ : s) encodeOurs(n, false);
    s.counters["x_realtime"] = benchmark::Counter(double(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TheirsAlaw(benchmark::State& s)
{
    size_t n = 0;
    for (auto _ : s) encodeTheirs(n);
    s.counters["x_realtime"] = benchmark::Counter(double(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_OursAlawFramed(benchmark::State& s)
{
    size_t n = 0;
    for (auto _ : s) encodeOurs(n, true);
    s.counters["x_realtime"] = benchmark::Counter(double(kSeconds), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_Pair_Alaw(benchmark::State& s)
{
    talvo::bench::PairTimes t;
    for (auto _ : s) {
        size_t a = 0, b = 0;
        bool ok = talvo::bench::alternate(
            9,
            [&] { return talvo::bench::timed([&] { return encodeOurs(a, false); }, talvo::bench::threadCpuSeconds); },
            [&] { return talvo::bench::timed([&] { return encodeTheirs(b); }, talvo::bench::threadCpuSeconds); }, t);
        if (!ok || a != b) s.SkipWithError("an encoder failed or the outputs differ in size");
    }
    talvo::bench::printPair("G.711 A-law, 10 min of 8 kHz in 1,024-byte blocks", "CAudioEncoderManager::encode",
                            "libavcodec pcm_alaw send/receive", t);
}

// Capture to send ------------------------------------------------------------

constexpr int kCaptureBlocks = 2000;
// The capture stand-in runs this many times faster than real time: a block
// every 4 ms instead of 64 ms; each block's own path is the same.
constexpr double kCapturePace = 16;

void BM_CaptureToSend(benchmark::State& s)
{
    // The device first: the child is forked before this process runs threads.
    talvo::bench::DeviceProcess device;
    if (!device.start(talvo::demo::DeviceOptions{})) {
        s.SkipWithError("the demo device did not start");
        return;
    }
    namespace audio = talvo::platform::audio;
    audio::Configuration c;
    c.output = audio::OutputBackend::Null;
    c.input = audio::InputSource::Tone;
    c.toneHz = 1000;
    c.pace = kCapturePace;
    audio::configure(c);
    CLIENT_Init(nullptr, 0);
    int error = 0;
    NET_DEVICEINFO_Ex info{};
    const LLONG login =
        CLIENT_LoginEx2("127.0.0.1", device.port(), "admin", "admin", EM_LOGIN_SPEC_CAP_MOBILE, nullptr, &info, &error);
    if (login == 0) {
        s.SkipWithError("login failed");
        return;
    }
    std::vector<double> all;
    for (auto _ : s) {
        capture::g_count = 0;
        auto handle = audioTalk::createDeviceTalk(login, false, false, 0, kAudioTypeG711A, kRate, 16, 0);
        if (handle->startTalk(2000) != 1 || handle->startSampleAudio() != 1) {
            s.SkipWithError("the talk did not start");
            audioTalk::destroyTalk(handle);
            break;
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (capture::g_count.load(std::memory_order_acquire) < size_t(kCaptureBlocks) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        handle->stopSampleAudio();
        handle->stopSound();
        handle->stopTalk(2000);
        audioTalk::destroyTalk(handle);
        const size_t n = capture::g_count.load(std::memory_order_acquire);
        all.insert(all.end(), capture::g_samples, capture::g_samples + n);
    }
    CLIENT_Logout(login);
    if (all.size() < size_t(kCaptureBlocks) || capture::g_failedSends != 0) {
        s.SkipWithError("too few blocks were sent, or a send failed");
        return;
    }
    std::sort(all.begin(), all.end());
    const double p50 = all[all.size() / 2], p99 = all[all.size() * 99 / 100], worst = all.back();
    s.counters["blocks"] = double(all.size());
    s.counters["p50_us"] = p50;
    s.counters["p99_us"] = p99;
    s.counters["max_us"] = worst;
    s.counters["sent_MB"] = double(capture::g_sendBytes.load()) / (1 << 20);
    std::printf(
        "Capture to CLIENT_TalkSendData, 1,024-byte blocks of 8 kHz PCM to A-law in QXAV frames: "
        "%zu blocks, p50 %.1f us, p99 %.1f us, max %.1f us (target: p99 under 1,000 us)\n",
        all.size(), p50, p99, worst);
    std::fflush(stdout);
}

BENCHMARK(BM_OursAlaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TheirsAlaw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursAlawFramed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pair_Alaw)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureToSend)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
