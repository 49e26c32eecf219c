// The play engine's simple audio codecs through CAudioDecode beside
// libavcodec's decoders of the same codings on the same frames, in one run:
// G.711 A-law and µ-law (pcm_alaw, pcm_mulaw) and WAVE IMA ADPCM
// (adpcm_ima_wav), 60 s of 8 kHz mono in 40 ms frames (IMA: 256-byte
// blocks). Counter "samples_per_s": decoded samples per second of CPU.
//
// Then the other codecs on 60 s streams that ffmpeg encodes (AAC in ADTS,
// MP3 by LAME, Vorbis in Ogg, MPEG-1 Layer II, G.723.1 at 6.3 kbit/s; AMR-NB
// 12.2 kbit/s by opencore's encoder): ours fed in 4 KiB payloads through
// CAudioDecode, beside libavformat + libavcodec reading and decoding the same
// bytes from memory. Counter "x_realtime": seconds of sound decoded per
// second of CPU. The BM_Pair_ runs alternate the two sides and print one line
// each: both CPU times and "ratio = ours / theirs (lower is better)".
//   build/release/bench/bench_audio_decode
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/mem.h>
}
#include <opencore-amrnb/interf_enc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "bench/PairRatio.h"
#include "play/media/audio/LavcAudio.h"
#include "play/media/audio/PlayAudio.h"

namespace {

using namespace Talvo::Play;

constexpr int kRate = 8000;
constexpr int kSeconds = 60;
// G.711 spends one byte per sample, so 320 bytes are 320 samples, and 320 / 8000 is the 40 ms
// frame.
constexpr size_t kG711Frame = 320;
constexpr size_t kImaBlock = 256;

// Encoded input shared by both sides of a comparison. `samples` is the sum of what the frames
// decode to, counted while they are built, and serves as the numerator of the samples_per_s
// counter.
struct Clip {
    std::vector<std::vector<uint8_t>> frames;
    size_t samples = 0;
};

const Clip& g711Clip()
{
    // Built on the first call and kept, so both decoders get identical bytes. Random bytes will do
    // as input because any byte value is a valid G.711 code. 480,000 samples divide evenly into
    // 1,500 frames.
    static const Clip clip = [] {
        Clip c;
        // The fixed seed gives the same clip in each process, which keeps results from separate
        // runs comparable.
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
        // A mono block has a 4-byte header that itself holds the first sample, then two 4-bit
        // codes per byte: 1 + 2 * (256 - 4) = 505 = 2 * 256 - 7.
        const size_t perBlock = 2 * kImaBlock - 7;
        // The last block may run past the 60 s: 480,000 / 505 rounds up to 951 blocks, which hold
        // 480,255 samples. The counter uses that sum, not the nominal length.
        for (size_t n = 0; n < size_t(kRate * kSeconds); n += perBlock) {
            std::vector<uint8_t> f(kImaBlock);
            for (auto& b : f) b = uint8_t(rng());
            // Header byte 2 is the index into IMA's 89-entry step table, so it must stay within
            // 0..88; a plain random byte could fall outside. Byte 3 is reserved and stays zero.
            f[2] = uint8_t(rng() % 89);
            f[3] = 0;
            c.frames.push_back(std::move(f));
            c.samples += perBlock;
        }
        return c;
    }();
    return clip;
}

// Times CAudioDecode on ready-made frames. The decoder and the frame description are set up before
// the timed loop and reused, so the figure covers the Decode calls and not construction.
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
            // The frame points straight at the clip's bytes without copying them. The clips are
            // function statics, so they outlive the loop; the cast is needed because pContent is
            // not a pointer to const.
            frame.pContent = const_cast<uint8_t*>(f.data());
            frame.nFrameBodyLength = uint32_t(f.size());
            if (decode.Decode(&frame, &block) != SF_AUDIO_DECODE_OK) state.SkipWithError("decode failed");
            // Uses one decoded sample so that the optimizer cannot treat the output as unused.
            benchmark::DoNotOptimize(block.pPcmData[0]);
        }
    }
    // This counter kind multiplies the value by the iteration count before dividing by the time:
    // 10 iterations of 480,000 samples in 0.5 s of CPU give 9.6 million per second.
    state.counters["samples_per_s"] = benchmark::Counter(double(clip.samples), benchmark::Counter::kIsIterationInvariantRate);
}

// The libavcodec counterpart of ours(). There is no demuxer here to describe the stream, so rate,
// channel layout and block size are filled in by hand before avcodec_open2.
void ffmpeg(benchmark::State& state, AVCodecID id, const Clip& clip, int blockAlign)
{
    const AVCodec* codec = avcodec_find_decoder(id);
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = kRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    ctx->block_align = blockAlign;
    // blockAlign doubles as the codec switch: the G.711 callers pass 0 and get 8 bits per sample,
    // the IMA caller passes 256 and gets 4.
    ctx->bits_per_coded_sample = blockAlign ? 4 : 8;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        state.SkipWithError("ffmpeg decoder cannot open");
        return;
    }
    // One packet and one frame serve the whole run, which keeps their allocation out of the timed
    // loop.
    AVPacket* pkt = av_packet_alloc();
    AVFrame* out = av_frame_alloc();
    for (auto _ : state) {
        for (const auto& f : clip.frames) {
            // The packet borrows the clip's memory and has no buffer reference of its own, so
            // freeing the packet later leaves the clip intact.
            pkt->data = const_cast<uint8_t*>(f.data());
            pkt->size = int(f.size());
            // The decoder's output is drained after each send, because a decoder with pending
            // frames may refuse the next packet. No end-of-stream packet is sent, so the context
            // can go on into the next iteration.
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
// The block size is required here: it tells the decoder where a block ends and also selects 4 bits
// per sample in ffmpeg().
void BM_Ima_Ffmpeg(benchmark::State& s) { ffmpeg(s, AV_CODEC_ID_ADPCM_IMA_WAV, imaClip(), int(kImaBlock)); }

BENCHMARK(BM_G711A_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711A_Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711U_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G711U_Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ima_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ima_Ffmpeg)->Unit(benchmark::kMillisecond);

// --- streams encoded by ffmpeg ---------------------------------------------

constexpr int kStreamSeconds = 60;
constexpr int kPairRuns = 7;
// Cuts a stream at fixed offsets regardless of codec frame borders, so a frame can begin in one
// payload and end in the next.
constexpr size_t kPayload = 4096;
// G.723.1 in payloads whose 240-sample frames all fit one block (136 do).
constexpr size_t kG723Payload = 960;

// The duration is part of the file name, so streams of different lengths do not overwrite one
// another. /tmp is used when TMPDIR is not set.
std::string streamPath(const std::string& name)
{
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/talvo-bench-audio-" + std::to_string(kStreamSeconds) + "s-" + name;
}

// A file that cannot be opened yields an empty vector, which the callers report as "no stream".
std::vector<uint8_t> readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream file, made once with ffmpeg (or opencore for AMR).
const std::string& stream(const std::string& name)
{
    // Remembers what this process has made. A file left by an earlier process is written again on
    // first use. Map nodes do not move, so the returned reference stays valid as more names are
    // added.
    static std::map<std::string, std::string> made;
    auto it = made.find(name);
    if (it != made.end()) return it->second;
    const std::string path = streamPath(name);
    // Ends in a space, as do the codec options below, because the command is joined by plain
    // concatenation: source, options, path.
    const std::string src = "ffmpeg -v error -y -f lavfi -i 'sine=frequency=440:duration=" +
                            std::to_string(kStreamSeconds) + "' -f lavfi -i 'anoisesrc=duration=" +
                            std::to_string(kStreamSeconds) + ":amplitude=0.1' -filter_complex amix=inputs=2 ";
    std::string cmd;
    if (name == "s.aac") cmd = src + "-ar 44100 -ac 2 -c:a aac -b:a 128k -f adts ";
    else if (name == "s.mp3") cmd = src + "-ar 44100 -ac 2 -c:a libmp3lame -b:a 128k -write_xing 0 -f mp3 ";
    else if (name == "s.ogg") cmd = src + "-ar 44100 -ac 2 -c:a libvorbis -q:a 5 -f ogg ";
    else if (name == "s.mp2") cmd = src + "-ar 48000 -ac 2 -c:a mp2 -b:a 192k -f mp2 ";
    else if (name == "s.g723") cmd = src + "-ar 8000 -ac 1 -c:a g723_1 -b:a 6300 -f g723_1 ";
    if (!cmd.empty()) {
        // A failed command is reported but the name is still recorded below, so it is not retried
        // in this process. If no file came out, the reader finds it empty and skips the benchmark.
        if (std::system((cmd + path).c_str()) != 0) std::fprintf(stderr, "cannot make %s\n", path.c_str());
    } else if (name == "s.amr") {
        void* enc = Encoder_Interface_init(0);
        // The AMR file header comes first, since libavformat is given no format name for this
        // stream and has to recognise it from its content.
        std::vector<uint8_t> file(kAmrFileHeader, kAmrFileHeader + kAmrFileHeaderSize);
        std::vector<short> speech(kAmrFrameSamples);
        // AMR-NB frames last 20 ms, hence 50 per second: 60 s make 3,000 frames.
        for (int f = 0; f < kStreamSeconds * 50; ++f) {
            // The sine's phase runs on the sample index of the whole stream, so the tone does not
            // jump at frame borders. Tone plus noise stays within -9000..8999, well inside a
            // short.
            for (int i = 0; i < kAmrFrameSamples; ++i)
                speech[size_t(i)] = short(8000 * std::sin((f * kAmrFrameSamples + i) * 0.05) + (std::rand() % 2000 - 1000));
            // A 12.2 kbit/s frame takes 32 bytes with its type byte, so 64 leaves room.
            uint8_t out[64];
            const int n = Encoder_Interface_Encode(enc, MR122, speech.data(), out, 0);
            file.insert(file.end(), out, out + n);
        }
        Encoder_Interface_exit(enc);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
    }
    return made.emplace(name, path).first->second;
}

// Ours: the file in payloads through one CAudioDecode; seconds of sound, or
// -1 when nothing decoded.
double oursOnce(const std::vector<uint8_t>& file, int encodeType, uint32_t rate, uint8_t channels, size_t payload)
{
    __SF_FRAME_INFO frame;
    std::memset(&frame, 0, sizeof frame);
    frame.nEncodeType = uint8_t(encodeType);
    frame.nStreamType = SF_STREAM_TYPE_CONTAINER;
    frame.nSamplesPerSec = rate;
    frame.nBitsPerSample = 16;
    frame.nChannels = channels;
    // A new decoder per call starts without state from an earlier pass; its setup and teardown are
    // therefore part of the measured time, as they are in ffmpegOnce().
    CAudioDecode decode;
    uint64_t bytes = 0;
    // Starts as the caller's channel count and is replaced by what the decoder reports, since the
    // byte count below must be divided by the real number of output channels.
    unsigned blockChannels = channels;
    for (size_t pos = 0; pos < file.size(); pos += payload) {
        frame.pContent = const_cast<uint8_t*>(file.data() + pos);
        frame.nFrameBodyLength = uint32_t(std::min(payload, file.size() - pos));
        __SF_AUDIO_DECODE block{};
        // A payload that gives no sound adds nothing and the loop goes on, so a single such
        // payload does not fail the pass.
        if (decode.Decode(&frame, &block) == SF_AUDIO_DECODE_OK) {
            bytes += block.nPcmLength;
            blockChannels = block.nChannels;
        }
    }
    // Bytes to seconds for 16-bit sound: 10,584,000 bytes of 44.1 kHz stereo / (2 * 2 * 44,100) =
    // 60 s.
    return bytes ? double(bytes) / (2.0 * blockChannels * rate) : -1;
}

// Read position over bytes owned by the caller, handed to readMemory() as its opaque pointer. It
// must outlive the AVIOContext that uses it.
struct MemoryInput {
    const std::vector<uint8_t>* bytes;
    size_t pos = 0;
};

// Read callback for libavformat: copies up to `size` bytes and moves the position on. `pos` does
// not pass the end, so the subtraction cannot wrap. The end has to be signalled by AVERROR_EOF,
// not by a count of 0.
int readMemory(void* opaque, uint8_t* buf, int size)
{
    auto* in = static_cast<MemoryInput*>(opaque);
    const size_t n = std::min(size_t(size), in->bytes->size() - in->pos);
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buf, in->bytes->data() + in->pos, n);
    in->pos += n;
    return int(n);
}

// The codec threads of the engine's libavcodec audio decoder (read from
// it, opened for AAC); the other codecs' decoders are its own, on the
// calling thread.
int engineAudioThreads()
{
    // Opens a decoder once just to read its thread count and caches the answer; -1 means it could
    // not be opened.
    static const int threads = [] {
        Talvo::Play::LavcAudioDecoder decoder;
        return decoder.Open("aac") ? decoder.Threads() : -1;
    }();
    return threads;
}

// Theirs: libavformat reading the same bytes from memory, libavcodec
// decoding every packet on the engine's threads; seconds of sound, or -1 on
// failure.
double ffmpegOnce(const std::vector<uint8_t>& file, const char* format)
{
    // Raises the -1 of a failed probe to 1, and a 0 too, which libavcodec would take as "choose
    // the count yourself".
    const int threads = std::max(engineAudioThreads(), 1);
    MemoryInput input{&file};
    constexpr int kIoBlock = 4096;
    // The buffer must come from av_malloc because libavformat may free or replace it. No seek
    // callback is given, so the input is read strictly forward.
    AVIOContext* io = avio_alloc_context(static_cast<uint8_t*>(av_malloc(kIoBlock)), kIoBlock, 0, &input, readMemory,
                                         nullptr, nullptr);
    AVFormatContext* fmt = avformat_alloc_context();
    if (!io || !fmt) return -1;
    // Setting pb before opening makes this custom input. avformat_close_input then leaves the
    // AVIOContext alone, which is why it is freed separately at the end.
    fmt->pb = io;
    // Without a name libavformat probes the content. The raw G.723.1 stream has no file header to
    // recognise, so its caller names the format.
    const AVInputFormat* in = format ? av_find_input_format(format) : nullptr;
    double seconds = -1;
    if (avformat_open_input(&fmt, nullptr, in, nullptr) == 0) {
        avformat_find_stream_info(fmt, nullptr);
        AVStream* st = fmt->streams[0];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        AVCodecContext* ctx = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(ctx, st->codecpar);
        // Must be set before avcodec_open2, which is where the threads are created.
        ctx->thread_count = threads;
        if (avcodec_open2(ctx, codec, nullptr) == 0) {
            AVPacket* pkt = av_packet_alloc();
            AVFrame* out = av_frame_alloc();
            int64_t samples = 0;
            while (av_read_frame(fmt, pkt) >= 0) {
                if (avcodec_send_packet(ctx, pkt) >= 0)
                    while (avcodec_receive_frame(ctx, out) == 0) samples += out->nb_samples;
                // av_read_frame hands over a reference with each packet; it is dropped here, also
                // when the send failed, before the packet is reused.
                av_packet_unref(pkt);
            }
            // nb_samples counts per channel, so unlike the byte count in oursOnce() it is not
            // divided by the channels.
            seconds = ctx->sample_rate > 0 ? double(samples) / ctx->sample_rate : -1;
            av_frame_free(&out);
            av_packet_free(&pkt);
        }
        avcodec_free_context(&ctx);
        avformat_close_input(&fmt);
    } else {
        avformat_free_context(fmt);
    }
    // Frees the buffer through io->buffer, as libavformat may have swapped the one passed in. This
    // comes after the format context is closed, because that context still refers to `io`.
    av_freep(&io->buffer);
    avio_context_free(&io);
    return seconds;
}

// `rate` and `channels` must match what stream() encodes for `name`. The rate converts bytes to
// seconds: 60 s of 48 kHz MP2 declared as 44,100 would count as about 65.3 s.
void oursStream(benchmark::State& state, int encodeType, const std::string& name, uint32_t rate, uint8_t channels,
                size_t payload = kPayload)
{
    // Making and loading the stream happen before the timed loop, so neither encoding nor disk
    // reads enter the result.
    const auto file = readAll(stream(name));
    if (file.empty()) return state.SkipWithError("no stream");
    double seconds = 0;
    for (auto _ : state) seconds = oursOnce(file, encodeType, rate, channels, payload);
    // 60 s of sound decoded in 0.1 s of CPU per iteration gives 600.
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["sound_s"] = seconds;
}

void ffmpegStream(benchmark::State& state, const std::string& name, const char* format)
{
    const auto file = readAll(stream(name));
    if (file.empty()) return state.SkipWithError("no stream");
    double seconds = 0;
    for (auto _ : state) seconds = ffmpegOnce(file, format);
    state.counters["x_realtime"] = benchmark::Counter(seconds, benchmark::Counter::kIsIterationInvariantRate);
    // The decoded length itself, to be compared with the other side's: a gap shows that the two
    // did not decode the same amount.
    state.counters["sound_s"] = seconds;
}

// Both sides in turn on the same bytes in memory, thread CPU time of each;
// one ratio line.
void pairStream(benchmark::State& state, const char* label, int encodeType, const std::string& name, uint32_t rate,
                uint8_t channels, const char* format, size_t payload = kPayload)
{
    const auto file = readAll(stream(name));
    if (file.empty()) return state.SkipWithError("no stream");
    using namespace talvo::bench;
    for (auto _ : state) {
        PairTimes t;
        // The `> 0` tests turn the -1 of a pass without sound into a failed run, so that a side
        // which decoded nothing does not yield a ratio.
        const bool ok = alternate(
            kPairRuns,
            [&] { return timed([&] { return oursOnce(file, encodeType, rate, channels, payload) > 0; }, threadCpuSeconds); },
            [&] { return timed([&] { return ffmpegOnce(file, format) > 0; }, threadCpuSeconds); }, t);
        if (!ok) return state.SkipWithError("a side failed");
        printPair(std::string(label) + " decode, " + std::to_string(kStreamSeconds) + " s stream in memory",
                  "CAudioDecode, 4 KiB payloads", "libavformat + libavcodec", t);
        std::printf("  decoding threads: engine %d (its libavcodec audio decoder's; its own decoders one), "
                    "libavcodec %d\n", engineAudioThreads(), std::max(engineAudioThreads(), 1));
    }
}

void BM_Aac_Ours(benchmark::State& s) { oursStream(s, SF_AUDIO_AAC, "s.aac", 44100, 2); }
void BM_Aac_Ffmpeg(benchmark::State& s) { ffmpegStream(s, "s.aac", nullptr); }
void BM_Mp3_Ours(benchmark::State& s) { oursStream(s, SF_AUDIO_MP3, "s.mp3", 44100, 2); }
void BM_Mp3_Ffmpeg(benchmark::State& s) { ffmpegStream(s, "s.mp3", nullptr); }
void BM_Vorbis_Ours(benchmark::State& s) { oursStream(s, SF_AUDIO_OGG, "s.ogg", 44100, 2); }
void BM_Vorbis_Ffmpeg(benchmark::State& s) { ffmpegStream(s, "s.ogg", nullptr); }
void BM_Mp2_Ours(benchmark::State& s) { oursStream(s, SF_AUDIO_MP2, "s.mp2", 48000, 2); }
void BM_Mp2_Ffmpeg(benchmark::State& s) { ffmpegStream(s, "s.mp2", nullptr); }
// At 6.3 kbit/s a frame is 24 bytes, so 960 bytes carry 40 whole frames, or 9,600 samples. A
// 4,096-byte payload would hold 170, more than the 136 that fit one block.
void BM_G723_Ours(benchmark::State& s) { oursStream(s, SF_AUDIO_G723_1, "s.g723", 8000, 1, kG723Payload); }
void BM_G723_Ffmpeg(benchmark::State& s) { ffmpegStream(s, "s.g723", "g723_1"); }
void BM_Amr_Ours(benchmark::State& s) { oursStream(s, SF_AUDIO_AMR, "s.amr", 8000, 1); }
void BM_Amr_Ffmpeg(benchmark::State& s) { ffmpegStream(s, "s.amr", nullptr); }

BENCHMARK(BM_Aac_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aac_Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3_Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbis_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Vorbis_Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp2_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp2_Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G723_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_G723_Ffmpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Amr_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Amr_Ffmpeg)->Unit(benchmark::kMillisecond);

void BM_Pair_Aac(benchmark::State& s) { pairStream(s, "AAC", SF_AUDIO_AAC, "s.aac", 44100, 2, nullptr); }
void BM_Pair_Vorbis(benchmark::State& s) { pairStream(s, "Vorbis", SF_AUDIO_OGG, "s.ogg", 44100, 2, nullptr); }
void BM_Pair_Mp3(benchmark::State& s) { pairStream(s, "MP3", SF_AUDIO_MP3, "s.mp3", 44100, 2, nullptr); }
void BM_Pair_Mp2(benchmark::State& s) { pairStream(s, "MP2", SF_AUDIO_MP2, "s.mp2", 48000, 2, nullptr); }
// One iteration is enough because alternate() does the repeating; further iterations would print
// the ratio line again.
BENCHMARK(BM_Pair_Aac)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pair_Vorbis)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pair_Mp3)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pair_Mp2)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main() with the library's usual flags; --benchmark_filter=BM_Pair_ runs just the
// side-by-side comparisons.
BENCHMARK_MAIN();
