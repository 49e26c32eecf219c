/*
 * Wraps libavcodec's AAC and MPEG Layer II encoders behind void* handles, each pointing to a
 * context that owns a codec context, a reusable frame and a packet. A handle is initialised, given
 * a format, which opens the codec, fed with PCM and finally de-initialised; setting a format again
 * closes and reopens the codec. The AAC side gathers PCM blocks of varying length in a staging
 * buffer and encodes whenever a frame is full, while the Layer II side expects a whole frame per
 * call. Both send a frame, then drain the ready packets, and write outLen only on success.
 */
#include "media/streamconvertor/AudioEncoders.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <new>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
}

namespace Talvo {
namespace StreamConvertor {

namespace {

constexpr int kAacMaxBytesPerChannel = 768;  // 6144 bits, the largest raw frame per channel
constexpr int kAdtsMaxFrame = 0x1FFF;
constexpr int kBytesPerSample = 2;

// Sampling-frequency indexes of MPEG-4 audio.
constexpr int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// The position in the table is the value that goes into the ADTS header, so the order of kAacRates
// matters. A rate outside the table gives -1, which AAC_Enc_SetFormat turns into a configuration
// error: 44100 gives 4, 44000 is refused.
int rateIndex(int rate)
{
    for (int i = 0; i < static_cast<int>(std::size(kAacRates)); ++i) {
        if (kAacRates[i] == rate) return i;
    }
    return -1;
}

// frameLength counts the 7 header bytes too and is spread over three bytes as 2, 8 and 3 bits. For
// 48000 Hz (index 3), stereo and 300 bytes, h[2] is 0x4C, h[3] is 0x80, h[4] is 37 and h[5] is
// 0x9F.
void writeAdtsHeader(unsigned char* h, int rateIdx, int channels, int frameLength)
{
    constexpr int kProfileLowMinusOne = 1;
    h[0] = 0xFF;
    h[1] = 0xF1;  // MPEG-4, layer 0, no CRC
    h[2] = static_cast<unsigned char>((kProfileLowMinusOne << 6) | (rateIdx << 2) | ((channels >> 2) & 1));
    h[3] = static_cast<unsigned char>(((channels & 3) << 6) | ((frameLength >> 11) & 3));
    h[4] = static_cast<unsigned char>((frameLength >> 3) & 0xFF);
    h[5] = static_cast<unsigned char>(((frameLength & 7) << 5) | 0x1F);  // buffer fullness 0x7FF: variable
    // The upper six bits finish the buffer fullness; the two zero bits say that one raw data block
    // follows.
    h[6] = 0xFC;
}

// An opened libavcodec encoder with its frame and packet.
struct Encoder {
    AVCodecContext* ctx = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;

    // The frame is described only after avcodec_open2, because frame_size is not known before, and
    // av_frame_get_buffer needs format, sample count and layout to size the planes. A false result
    // can leave some members allocated, so the caller must call close().
    bool open(const char* name, AVSampleFormat format, int rate, int channels, int64_t bitRate, AVDictionary** opts)
    {
        const AVCodec* codec = avcodec_find_encoder_by_name(name);
        if (codec == nullptr) return false;
        ctx = avcodec_alloc_context3(codec);
        frame = av_frame_alloc();
        packet = av_packet_alloc();
        if (ctx == nullptr || frame == nullptr || packet == nullptr) return false;
        ctx->sample_fmt = format;
        ctx->sample_rate = rate;
        ctx->bit_rate = bitRate;
        ctx->thread_count = 1;
        av_channel_layout_default(&ctx->ch_layout, channels);
        if (avcodec_open2(ctx, codec, opts) < 0) return false;
        frame->format = format;
        frame->sample_rate = rate;
        frame->nb_samples = ctx->frame_size;
        if (av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout) < 0) return false;
        return av_frame_get_buffer(frame, 0) >= 0;
    }

    // The libav free functions accept null and reset the pointer, so this works after a partly
    // failed open and can be repeated.
    void close()
    {
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&ctx);
    }

    // Appends every packet that is ready; each gets `headerRoom` bytes in
    // front, filled by `header`. False on an encoder error or when a packet
    // would not fit.
    template <typename Header>
    bool drain(unsigned char* out, int capacity, int& produced, int headerRoom, Header header)
    {
        for (;;) {
            const int r = avcodec_receive_packet(ctx, packet);
            // EAGAIN means the codec wants more input, EOF that it has been flushed and is empty;
            // both are the normal end.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
            if (r < 0) return false;
            const int total = packet->size + headerRoom;
            // Compared against the remaining room before anything is written, so neither the
            // header nor the payload can pass the end of out.
            const bool fits = total <= capacity - produced;
            if (fits) {
                header(out + produced, total);
                std::memcpy(out + produced + headerRoom, packet->data, static_cast<size_t>(packet->size));
                produced += total;
            }
            // The packet is released even when it did not fit, so that it can be reused.
            av_packet_unref(packet);
            if (!fits) return false;
        }
    }
};

// The state behind an AAC handle. staged counts interleaved samples, not bytes, and stays below
// inputSamples between calls; the format fields are meaningful only while open is true.
struct AacContext {
    Encoder enc;
    int channels = 0;
    int rateIdx = -1;
    int inputSamples = 0;  // interleaved samples per frame
    int maxOutputBytes = 0;
    int framesEncoded = 0;
    int64_t samplesIn = 0;  // per channel, since the format was set
    std::vector<int16_t> staging;
    int staged = 0;
    bool open = false;
};

struct Mp2Context {
    Encoder enc;
    Mp2Format format{};
    bool open = false;
};

}  // namespace

// Puts the length back together from the bits writeAdtsHeader spread: bytes 0x80, 37 and 0x9F give
// 0 + 296 + 4 = 300.
int AdtsFrameLength(const unsigned char* p, int available)
{
    if (p == nullptr || available < kAdtsHeaderSize || p[0] != 0xFF || p[1] != 0xF1) return 0;
    return ((p[3] & 0x03) << 11) | (p[4] << 3) | (p[5] >> 5);
}

// The new handle has no codec yet; until AAC_Enc_SetFormat succeeds, encoding and flushing are
// refused. The caller owns it and gives it back through AAC_Enc_DeInit.
int AAC_Enc_Init(void** handle)
{
    if (handle == nullptr) return AAC_ENC_ERR_NULL;
    auto* c = new (std::nothrow) AacContext;
    if (c == nullptr) return AAC_ENC_ERR_MEMORY;
    *handle = c;
    return AAC_ENC_OK;
}

// The arguments are checked before the old codec is closed, so a bad channel count, rate or bit
// rate leaves a working encoder as it was. Once past that point, a failure leaves the handle
// closed.
int AAC_Enc_SetFormat(AAC_ENC_Format* format, void** handle)
{
    if (format == nullptr || handle == nullptr || *handle == nullptr) return AAC_ENC_ERR_NULL;
    if (format->channels <= 0 || format->channels > kAacMaxChannels) return AAC_ENC_ERR_CHANNELS;
    auto& c = *static_cast<AacContext*>(*handle);
    const int idx = rateIndex(format->sampleRate);
    if (idx < 0 || format->bitRate <= 0) return AAC_ENC_ERR_CONFIG;
    if (c.open) {
        c.enc.close();
        c.open = false;
    }
    // Starting over drops samples still staged from the previous format; a caller that wants them
    // must flush first.
    c.staging.assign(static_cast<size_t>(format->channels) * kAacFrameSamples, 0);
    c.staged = 0;
    c.samplesIn = 0;
    AVDictionary* opts = nullptr;
    av_dict_set(&opts, "aac_ms", "0", 0);  // mid/side coding off
    const bool ok = c.enc.open("aac", AV_SAMPLE_FMT_FLTP, format->sampleRate, format->channels, format->bitRate, &opts);
    // avcodec_open2 leaves unrecognised options in the dictionary, so it is freed whatever the
    // outcome.
    av_dict_free(&opts);
    // Staging, timestamps and flushing all assume 1024 samples per channel, so a codec with
    // another frame size is turned away. ctx is read only after a successful open.
    if (!ok || c.enc.ctx->frame_size != kAacFrameSamples) {
        c.enc.close();
        return AAC_ENC_ERR_CONFIG;
    }
    c.channels = format->channels;
    c.rateIdx = idx;
    c.inputSamples = kAacFrameSamples * format->channels;
    // Six channels give 768 * 6 + 7 = 4615 bytes, which still fits the 13-bit ADTS length.
    c.maxOutputBytes = kAacMaxBytesPerChannel * format->channels + kAdtsHeaderSize;
    c.open = true;
    return AAC_ENC_OK;
}

// With stereo, 1500 samples staged and 2000 bytes at block align 4, 1000 samples arrive: 2500 /
// 2048 + 1 = 2 frames of at most 1543 bytes, so 3086.
int AAC_Enc_MaxOutput(void* handle, int bytes, int blockAlign)
{
    if (handle == nullptr || bytes <= 0 || blockAlign <= 0) return 0;
    const auto& c = *static_cast<AacContext*>(handle);
    if (!c.open) return 0;
    const int64_t samples = static_cast<int64_t>(bytes / blockAlign) * c.channels;
    // The encoder may hand out one frame it held back, plus one per frame completed.
    const int64_t frames = (c.staged + samples) / c.inputSamples + 1;
    // The product is formed in 64 bits and capped, so a huge input cannot wrap the int result.
    return static_cast<int>(std::min<int64_t>(frames * c.maxOutputBytes, INT32_MAX));
}

int AAC_Enc_Encode(void* handle, PcmFrame* in, unsigned char* out, int* outLen)
{
    if (handle == nullptr || in == nullptr || out == nullptr || in->data == nullptr || outLen == nullptr) {
        return AAC_ENC_ERR_NULL;
    }
    if (in->length <= 0 || (in->length & 1) != 0) return AAC_ENC_ERR_LENGTH;
    auto& c = *static_cast<AacContext*>(handle);
    if (!c.open) return AAC_ENC_ERR_NULL;
    if (in->channels > kAacMaxChannels || in->channels != c.channels) return AAC_ENC_ERR_CHANNELS;
    if (in->blockAlign <= 0 || in->blockAlign < kBytesPerSample * in->channels) return AAC_ENC_ERR_ALIGN;
    const int capacity = *outLen;
    // Checked before any sample is staged, so after this error the caller can repeat the same
    // input with a larger buffer and lose nothing.
    if (AAC_Enc_MaxOutput(handle, in->length, in->blockAlign) > capacity) return AAC_ENC_ERR_CAPACITY;

    const auto* src = static_cast<const uint8_t*>(in->data);
    // A trailing partial block is ignored: 1002 bytes at block align 4 give 250 sample frames.
    const int frames = in->length / in->blockAlign;
    int produced = 0;
    const auto adts = [&c](unsigned char* at, int total) { writeAdtsHeader(at, c.rateIdx, c.channels, total); };
    for (int f = 0; f < frames; ++f) {
        // Only the channels' own bytes are copied, so a block align wider than needed skips the
        // padding. memcpy also allows in->data to be unaligned.
        std::memcpy(&c.staging[static_cast<size_t>(c.staged)], src + static_cast<size_t>(f) * in->blockAlign,
                    static_cast<size_t>(kBytesPerSample * c.channels));
        c.staged += c.channels;
        ++c.samplesIn;
        if (c.staged < c.inputSamples) continue;
        // Reset before encoding, so even when the codec fails the next call starts a new frame and
        // does not write past the staging buffer.
        c.staged = 0;
        AVFrame* frame = c.enc.frame;
        // The codec may still hold a reference to the last frame's buffers; this gives the frame
        // its own before the planes are overwritten.
        if (av_frame_make_writable(frame) < 0) return AAC_ENC_ERR_ENCODE;
        for (int ch = 0; ch < c.channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(frame->extended_data[ch]);
            for (int i = 0; i < kAacFrameSamples; ++i) {
                // Interleaved 16-bit samples become one float plane per channel, scaled to -1.0 up
                // to just below 1.0: -32768 gives -1.0 and 16384 gives 0.5.
                plane[i] = static_cast<float>(c.staging[static_cast<size_t>(i * c.channels + ch)]) / 32768.0f;
            }
        }
        frame->pts = static_cast<int64_t>(c.framesEncoded) * kAacFrameSamples;
        ++c.framesEncoded;
        if (avcodec_send_frame(c.enc.ctx, frame) < 0) return AAC_ENC_ERR_ENCODE;
        // Draining after each send empties the codec's queue, so that it can accept the next
        // frame.
        if (!c.enc.drain(out, capacity, produced, kAdtsHeaderSize, adts)) return AAC_ENC_ERR_ENCODE;
    }
    *outLen = produced;
    return AAC_ENC_OK;
}

int AAC_Enc_MaxFlushOutput(void* handle)
{
    if (handle == nullptr) return 0;
    const auto& c = *static_cast<AacContext*>(handle);
    // The short last frame and the frames the encoder delays (its look-ahead).
    constexpr int kFlushFrames = 4;
    return c.open ? kFlushFrames * c.maxOutputBytes : 0;
}

// Sends the unfinished frame, if there is one, then a null frame, which tells libavcodec that the
// stream is over and makes it release what it delayed.
int AAC_Enc_Flush(void* handle, unsigned char* out, int* outLen)
{
    if (handle == nullptr || out == nullptr || outLen == nullptr) return AAC_ENC_ERR_NULL;
    auto& c = *static_cast<AacContext*>(handle);
    if (!c.open) return AAC_ENC_ERR_NULL;
    const int capacity = *outLen;
    int produced = 0;
    const auto adts = [&c](unsigned char* at, int total) { writeAdtsHeader(at, c.rateIdx, c.channels, total); };
    if (c.staged > 0) {
        const int samples = c.staged / c.channels;
        AVFrame* frame = c.enc.frame;
        // Done while nb_samples is still the full 1024: a replacement buffer is sized by that
        // field and must hold a whole frame.
        if (av_frame_make_writable(frame) < 0) return AAC_ENC_ERR_ENCODE;
        // The encoder takes a shorter last frame and pads it itself.
        frame->nb_samples = samples;
        for (int ch = 0; ch < c.channels; ++ch) {
            auto* plane = reinterpret_cast<float*>(frame->extended_data[ch]);
            for (int i = 0; i < samples; ++i) {
                plane[i] = static_cast<float>(c.staging[static_cast<size_t>(i * c.channels + ch)]) / 32768.0f;
            }
        }
        frame->pts = static_cast<int64_t>(c.framesEncoded) * kAacFrameSamples;
        ++c.framesEncoded;
        c.staged = 0;
        const int sent = avcodec_send_frame(c.enc.ctx, frame);
        // Put back before the result is looked at, so the reusable frame keeps its full size on
        // failure too.
        frame->nb_samples = kAacFrameSamples;
        if (sent < 0) return AAC_ENC_ERR_ENCODE;
        if (!c.enc.drain(out, capacity, produced, kAdtsHeaderSize, adts)) return AAC_ENC_ERR_ENCODE;
    }
    if (avcodec_send_frame(c.enc.ctx, nullptr) < 0) return AAC_ENC_ERR_ENCODE;
    if (!c.enc.drain(out, capacity, produced, kAdtsHeaderSize, adts)) return AAC_ENC_ERR_ENCODE;
    *outLen = produced;
    return AAC_ENC_OK;
}

int AAC_Enc_DeInit(void* handle)
{
    if (handle == nullptr) return AAC_ENC_ERR_NULL;
    auto* c = static_cast<AacContext*>(handle);
    c->enc.close();
    delete c;
    return AAC_ENC_OK;
}

int AAC_Enc_Staged(void* handle)
{
    return handle != nullptr ? static_cast<AacContext*>(handle)->staged : 0;
}

// Taken from the opened codec's initial_padding, with a negative value treated as none.
int AAC_Enc_Priming(void* handle)
{
    if (handle == nullptr) return 0;
    const auto& c = *static_cast<AacContext*>(handle);
    return c.open ? std::max(0, c.enc.ctx->initial_padding) : 0;
}

int64_t AAC_Enc_SamplesIn(void* handle)
{
    return handle != nullptr ? static_cast<AacContext*>(handle)->samplesIn : 0;
}

int AAC_Enc_FramesEncoded(void* handle)
{
    return handle != nullptr ? static_cast<AacContext*>(handle)->framesEncoded : 0;
}

int MP2L2_enc_init(void** handle)
{
    if (handle == nullptr) return -1;
    auto* c = new (std::nothrow) Mp2Context;
    if (c == nullptr) return -1;
    *handle = c;
    return 0;
}

// The codec is closed before the new one is tried, so a refused format leaves the handle without
// an encoder.
int MP2L2_enc_setFormat(void* handle, const Mp2Format* format)
{
    if (handle == nullptr || format == nullptr || format->channels < 1 || format->channels > 2) return -1;
    auto& c = *static_cast<Mp2Context*>(handle);
    if (c.open) {
        c.enc.close();
        c.open = false;
    }
    // The frame size is read only when open succeeded; MP2L2_enc copies exactly 1152 samples per
    // channel and depends on it.
    if (!c.enc.open("mp2", AV_SAMPLE_FMT_S16, format->sampleRate, format->channels, format->bitRate, nullptr) ||
        c.enc.ctx->frame_size != kMp2FrameSamples) {
        c.enc.close();
        return -1;
    }
    c.format = *format;
    c.open = true;
    return 0;
}

// At 192000 bit/s and 44100 Hz, 27648000 / 44100 is 626 after truncation, plus 1 gives 627.
int MP2L2_enc_maxFrameBytes(void* handle)
{
    if (handle == nullptr) return 0;
    const auto& c = *static_cast<Mp2Context*>(handle);
    if (!c.open || c.format.sampleRate <= 0) return 0;
    // 144 x bit rate / sample rate for MPEG-1, half that at the lower rates; one padding byte.
    return static_cast<int>(144LL * c.format.bitRate / c.format.sampleRate + 1);
}

// Input beyond one frame is not read, so the caller must advance by a frame itself. A stereo frame
// takes 1152 * 2 * 2 = 4608 bytes.
int MP2L2_enc(void* handle, PcmFrame* in, unsigned char* out, int* outLen)
{
    if (handle == nullptr || in == nullptr || in->data == nullptr || out == nullptr || outLen == nullptr) return -1;
    auto& c = *static_cast<Mp2Context*>(handle);
    const int frameBytes = kMp2FrameSamples * kBytesPerSample * c.format.channels;
    if (!c.open || in->channels != c.format.channels || in->length < frameBytes) return -1;
    AVFrame* frame = c.enc.frame;
    if (av_frame_make_writable(frame) < 0) return -1;
    // AV_SAMPLE_FMT_S16 is interleaved, so a single plane takes the PCM without conversion.
    std::memcpy(frame->data[0], in->data, static_cast<size_t>(frameBytes));
    if (avcodec_send_frame(c.enc.ctx, frame) < 0) return -1;
    int produced = 0;
    // Layer II frames carry their own header, hence no header room and an empty callback.
    if (!c.enc.drain(out, *outLen, produced, 0, [](unsigned char*, int) {})) return -1;
    *outLen = produced;
    return 0;
}

int MP2L2_enc_deInit(void* handle)
{
    if (handle == nullptr) return -1;
    auto* c = static_cast<Mp2Context*>(handle);
    c->enc.close();
    delete c;
    return 0;
}

}  // namespace StreamConvertor
}  // namespace Talvo
