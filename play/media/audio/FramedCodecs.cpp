#include "play/media/audio/FramedCodecs.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "play/core/SFUtils.h"
#include "play/media/audio/AudioCodecTables.h"

namespace Talvo::Play {

namespace {

// Decodes whole frames, one at a time, with a libavcodec decoder of its own.
class FrameDecoder {
public:
    ~FrameDecoder()
    {
        av_frame_free(&m_frame);
        av_packet_free(&m_packet);
        avcodec_free_context(&m_context);
    }
    bool Open(AVCodecID id, int rate, int channels, const char* name = nullptr)
    {
        const AVCodec* codec = name ? avcodec_find_decoder_by_name(name) : nullptr;
        if (!codec) codec = avcodec_find_decoder(id);
        if (!codec) return false;
        m_context = avcodec_alloc_context3(codec);
        m_packet = av_packet_alloc();
        m_frame = av_frame_alloc();
        if (!m_context || !m_packet || !m_frame) return false;
        m_context->sample_rate = rate;
        av_channel_layout_default(&m_context->ch_layout, channels);
        return avcodec_open2(m_context, codec, nullptr) == 0;
    }
    // Interleaved 16-bit samples of one frame into pcm (room bytes); the
    // bytes written, or -1 when the frame cannot be decoded.
    int Decode(const uint8_t* data, int size, short* pcm, int room, int* rate, int* channels)
    {
        m_packet->data = const_cast<uint8_t*>(data);
        m_packet->size = size;
        if (avcodec_send_packet(m_context, m_packet) < 0) return -1;
        int written = 0;
        while (avcodec_receive_frame(m_context, m_frame) == 0) {
            const int ch = m_frame->ch_layout.nb_channels;
            const int n = std::min(m_frame->nb_samples, (room - written) / (2 * std::max(ch, 1)));
            short* out = pcm + written / 2;
            const auto format = AVSampleFormat(m_frame->format);
            const bool planar = av_sample_fmt_is_planar(format);
            for (int i = 0; i < n; ++i) {
                for (int c = 0; c < ch; ++c) {
                    const int index = planar ? i : i * ch + c;
                    const uint8_t* plane = m_frame->extended_data[planar ? c : 0];
                    int v;
                    if (format == AV_SAMPLE_FMT_S16 || format == AV_SAMPLE_FMT_S16P) {
                        v = reinterpret_cast<const int16_t*>(plane)[index];
                    } else if (format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP) {
                        v = int(std::lrint(reinterpret_cast<const float*>(plane)[index] * 32768.0f));
                    } else {
                        v = 0;
                    }
                    *out++ = short(std::clamp(v, -32768, 32767));
                }
            }
            written += n * ch * 2;
            *rate = m_frame->sample_rate;
            *channels = ch;
            av_frame_unref(m_frame);
        }
        return written;
    }

private:
    AVCodecContext* m_context = nullptr;
    AVPacket* m_packet = nullptr;
    AVFrame* m_frame = nullptr;
};

}  // namespace

// --- G.723.1 ---------------------------------------------------------------

namespace {
constexpr int kG723RateBitsMask = 3;
constexpr int kG723RateHigh = 0;
constexpr int kG723Rate = 8000;
// Bytes of a frame by its rate bits: 6.3 kbit/s, 5.3 kbit/s, SID,
// untransmitted.
constexpr int kG723FrameBytesByRate[4] = {kG723HighRateFrame, kG723LowRateFrame, 4, 1};
}  // namespace

struct G723_DEC_STATE {
    FrameDecoder decoder;
    int frameSize = 0;
    bool first = true;
    uint8_t frame[kG723HighRateFrame] = {};
    int held = 0;
    InputBacklog backlog;
};

int g723dec_init(G723_HANDLE* out)
{
    if (!out) return -2;
    *out = new (std::nothrow) G723_DEC_STATE;
    if (!*out) return -1;
    if (!(*out)->decoder.Open(AV_CODEC_ID_G723_1, kG723Rate, 1)) {
        delete *out;
        *out = nullptr;
        return -1;
    }
    return 0;
}

int g723dec(G723_HANDLE s, const char* input, int length, G723_OUTPUT* out)
{
    if (!s || !input || !out || !out->pcm) return -2;
    if (length < 1) return -3;
    out->bytes = 0;
    auto in = reinterpret_cast<const uint8_t*>(input);
    s->backlog.Begin(in, length);
    if (s->first) {
        s->frameSize = (in[0] & kG723RateBitsMask) == kG723RateHigh ? kG723HighRateFrame : kG723LowRateFrame;
        s->first = false;
    }
    while (length > 0) {
        if (s->held + length < s->frameSize) {
            std::memcpy(s->frame + s->held, in, size_t(length));
            s->held += length;
            in += length;
            length = 0;
            break;
        }
        // A frame whose samples would not fit waits for the next call.
        if (out->bytes + kG723FrameBytes > out->capacity) break;
        const int take = s->frameSize - s->held;
        std::memcpy(s->frame + s->held, in, size_t(take));
        in += take;
        length -= take;
        s->held = 0;
        // One frame from each cut, read by its own rate bits from the
        // 24-byte buffer. Handing the decoder the whole cut made the bytes
        // after a shorter frame (a 5.3 kbit/s or SID frame in a stream cut
        // at 24 bytes) decode as further frames, and a 6.3 kbit/s frame in a
        // stream cut at 20 bytes was refused as short: the PCM of a cut is
        // always the one frame's 480 bytes.
        const int frameBytes = kG723FrameBytesByRate[s->frame[0] & kG723RateBitsMask];
        int rate = 0, channels = 0;
        const int n = s->decoder.Decode(s->frame, frameBytes, out->pcm + out->bytes / 2,
                                        out->capacity - out->bytes, &rate, &channels);
        if (n > 0) out->bytes += n;
    }
    s->backlog.Keep(in, length);
    return 0;
}

int g723dec_deInit(G723_HANDLE* handle)
{
    if (!handle || !*handle) return -2;
    delete *handle;
    *handle = nullptr;
    return 0;
}

int g723dec_frameSize(G723_HANDLE handle) { return handle ? handle->frameSize : 0; }

CG723_1::~CG723_1() { Close(); }

int CG723_1::Open()
{
    // An open decoder is kept: a new handle over it would lose the first
    // one's memory and the stream's held bytes.
    if (m_handle) return 1;
    return g723dec_init(&m_handle) == 0 ? 1 : -1;
}

int CG723_1::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    if (!m_handle || frame->nFrameBodyLength >= block->nBufferSize / 2) return -1;
    G723_OUTPUT out{reinterpret_cast<short*>(block->pPcmData), 0, 0, int(block->nBufferSize)};
    g723dec(m_handle, reinterpret_cast<const char*>(frame->pContent), int(frame->nFrameBodyLength), &out);
    block->nPcmLength = uint32_t(out.bytes);
    // The block tells the format of the PCM written, not the frame's claim:
    // a misdeclared frame (stereo for mono AAC in FLV, 8 bits) would play
    // at the wrong speed or as noise.
    block->nBitsPerSample = 16;
    block->nChannels = 1;
    return out.bytes;
}

int CG723_1::Close()
{
    if (m_handle) g723dec_deInit(&m_handle);
    return 1;
}

// --- MPEG audio headers ------------------------------------------------------

namespace {

constexpr uint32_t kMpaSyncMask = 0xFFE00000;
constexpr int kMpaRates[3] = {44100, 48000, 32000};
// kbit/s by [lower rates][layer - 1][index].
constexpr int kMpaBitRates[2][3][15] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
constexpr int kSlotsLayer2 = 144000;
constexpr int kSlotsLayer1 = 12000;
constexpr int kLayer1SlotBytes = 4;
// Header bits a free-format search compares: sync, version, layer, and the
// sampling frequency.
constexpr uint32_t kMpaSameStreamMask = 0xFFFE0C00;

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

}  // namespace

bool MpaHeaderValid(uint32_t h)
{
    return (h & kMpaSyncMask) == kMpaSyncMask && (h >> 17 & 3) != 0 && (h >> 12 & 0xF) != 15 && (h >> 10 & 3) != 3;
}

int MpaHeaderDecode(uint32_t h, int freeFormatSize, MpaHeader* out)
{
    MpaHeader m;
    const bool extension = !(h >> 20 & 1);
    m.lowerRates = extension || !(h >> 19 & 1);
    const int index = int(h >> 10 & 3);
    m.sampleRate = kMpaRates[index] >> (m.lowerRates ? 1 : 0) >> (extension ? 1 : 0);
    m.rateIndex = index + (m.lowerRates ? 3 : 0) + (extension ? 3 : 0);
    m.layer = 4 - int(h >> 17 & 3);
    m.protection = !(h >> 16 & 1);
    m.padding = int(h >> 9 & 1);
    m.mode = int(h >> 6 & 3);
    m.modeExtension = int(h >> 4 & 3);
    m.channels = m.mode == 3 ? 1 : 2;
    const int bitIndex = int(h >> 12 & 0xF);
    int result = 0;
    if (bitIndex != 0) {
        const int kbps = kMpaBitRates[m.lowerRates ? 1 : 0][m.layer - 1][bitIndex];
        m.bitRate = kbps * 1000;
        if (m.layer == 1) m.frameSize = kLayer1SlotBytes * (kSlotsLayer1 * kbps / m.sampleRate + m.padding);
        else if (m.layer == 3 && m.lowerRates) m.frameSize = kSlotsLayer2 * kbps / (2 * m.sampleRate) + m.padding;
        else m.frameSize = kSlotsLayer2 * kbps / m.sampleRate + m.padding;
    } else if (freeFormatSize == 0) {
        result = 1;
    } else {
        m.frameSize = freeFormatSize + (m.layer == 1 ? kLayer1SlotBytes * m.padding : m.padding);
        int kbps;
        if (m.layer == 1) kbps = m.sampleRate * m.frameSize / (kSlotsLayer1 * kLayer1SlotBytes);
        else if (m.layer == 3 && m.lowerRates) kbps = 2 * m.sampleRate * m.frameSize / kSlotsLayer2;
        else kbps = m.sampleRate * m.frameSize / kSlotsLayer2;
        m.bitRate = kbps * 1000;
    }
    if (out) *out = m;
    return result;
}

// --- Layer II ----------------------------------------------------------------

int Mp2AllocationTable(int sampleRate, int bitRate, int channels, bool lowerRates)
{
    constexpr int kLowerRatesTable = 4;
    if (lowerRates) return kLowerRatesTable;
    const int perChannel = bitRate / 1000 / std::max(channels, 1);
    if ((sampleRate == 48000 && perChannel >= 56) || (perChannel >= 56 && perChannel <= 80)) return 0;
    if (sampleRate != 48000 && perChannel >= 96) return 1;
    if (sampleRate != 32000 && perChannel <= 48) return 2;
    return 3;
}

namespace {

// The frame decoder reads no free-format frames: a free-format frame is
// handed over under the bit-rate index whose frame is at least as long and
// whose allocation table is the same, padded with zero bytes to that length.
// Its bits are read from the start, so the padding is never reached. False
// when no index fits.
bool asFixedRate(const MpaHeader& h, const uint8_t* frame, int size, std::vector<uint8_t>& out)
{
    const uint32_t header = be32(frame);
    const int table = Mp2AllocationTable(h.sampleRate, h.bitRate, h.channels, h.lowerRates);
    for (int index = 1; index < 15; ++index) {
        MpaHeader fixed;
        const uint32_t candidate = (header & ~(0xFu << 12) & ~(1u << 9)) | uint32_t(index) << 12;
        MpaHeaderDecode(candidate, 0, &fixed);
        if (fixed.frameSize < size ||
            Mp2AllocationTable(fixed.sampleRate, fixed.bitRate, fixed.channels, fixed.lowerRates) != table)
            continue;
        out.assign(size_t(fixed.frameSize), 0);
        std::memcpy(out.data(), frame, size_t(size));
        out[1] = uint8_t(candidate >> 16), out[2] = uint8_t(candidate >> 8);
        return true;
    }
    return false;
}

constexpr int kMpaHeaderBytes = 4;
constexpr int kMp2Layer = 2;
constexpr int kMp2ErrEmpty = -10;

CodecEntryPoints<int (*)(MP2_HANDLE*), int (*)(MP2_HANDLE, const void*, int, MP2_OUTPUT*), int (*)(MP2_HANDLE)> g_mp2;

}  // namespace

struct MP2_DEC_STATE {
    FrameDecoder decoder;
    uint8_t frame[kMp2MaxFrame];
    int end = 0;
    int frameSize = 0;       // 0 seeking a header, -1 seeking a free-format length
    int freeSize = 0;
    uint32_t savedHeader = 0;
    bool hasSaved = false;
    int skip = 0;            // bytes of a frame being passed over
    MpaHeader header;
    bool freeFormat = false;
    std::vector<uint8_t> fixedFrame;
    InputBacklog backlog;
};

int MP2L2_dec_init(MP2_HANDLE* out)
{
    if (!out) return -1;
    *out = new (std::nothrow) MP2_DEC_STATE;
    if (!*out) return -2;
    if (!(*out)->decoder.Open(AV_CODEC_ID_MP2, 0, 0, "mp2float")) {
        delete *out;
        *out = nullptr;
        return -2;
    }
    return 0;
}

namespace {

void dropFirstByte(MP2_DEC_STATE* s)
{
    std::memmove(s->frame, s->frame + 1, size_t(s->end - 1));
    --s->end;
}

}  // namespace

int MP2L2_dec(MP2_HANDLE s, const void* input, int length, MP2_OUTPUT* out)
{
    if (length < 1) return kMp2ErrEmpty;
    // A missing decoder, input or output is refused rather than written
    // through.
    if (!s || !input || !out || !out->pcm) return -1;
    out->bytes = 0;
    auto in = static_cast<const uint8_t*>(input);
    s->backlog.Begin(in, length);
    auto take = [&](int wanted) {
        const int n = std::max(0, std::min(wanted, length));
        std::memcpy(s->frame + s->end, in, size_t(n));
        s->end += n;
        in += n;
        length -= n;
        return n;
    };
    for (;;) {
        if (s->skip > 0) {
            const int n = std::min(s->skip, length);
            s->skip -= n;
            in += n;
            length -= n;
            if (s->skip > 0) break;
        }
        if (s->frameSize == 0) {
            if (s->hasSaved) {
                s->frame[0] = uint8_t(s->savedHeader >> 24), s->frame[1] = uint8_t(s->savedHeader >> 16);
                s->frame[2] = uint8_t(s->savedHeader >> 8), s->frame[3] = uint8_t(s->savedHeader);
                s->end = kMpaHeaderBytes;
                s->hasSaved = false;
            } else {
                take(kMpaHeaderBytes - s->end);
                if (s->end < kMpaHeaderBytes) break;
            }
            const uint32_t h = be32(s->frame);
            if (!MpaHeaderValid(h)) {
                dropFirstByte(s);
                s->freeSize = 0;
                continue;
            }
            s->freeFormat = (h >> 12 & 0xF) == 0;
            if (MpaHeaderDecode(h, s->freeSize, &s->header) == 1) {
                s->frameSize = -1;
            } else if (s->header.frameSize > kMp2MaxFrame || s->header.frameSize <= kMpaHeaderBytes) {
                // Longer than any frame taken (the 8 kHz extension's high
                // rates): passed over whole. Cut at 1,792 bytes, its tail
                // would be searched for headers as if it were a new stream,
                // and a false header there would take the next real frame
                // into a frame of noise.
                s->skip = std::max(0, s->header.frameSize - s->end);
                s->end = 0;
                continue;
            } else {
                s->frameSize = s->header.frameSize;
            }
        }
        if (s->frameSize == -1) {
            const int before = s->end;
            if (before == kMp2MaxFrame) {
                s->frameSize = 0;
                dropFirstByte(s);
                continue;
            }
            take(kMp2MaxFrame - before);
            const uint32_t h = be32(s->frame);
            int found = -1;
            // Not inside the frame's own header: a next header there would
            // make a frame shorter than its header.
            for (int p = std::max(kMpaHeaderBytes, before - 3); p + kMpaHeaderBytes <= s->end; ++p) {
                if ((be32(s->frame + p) & kMpaSameStreamMask) == (h & kMpaSameStreamMask)) {
                    found = p;
                    break;
                }
            }
            if (found < 0) {
                if (length == 0) break;
                continue;
            }
            // The bytes after the next header go back to the input.
            const int giveBack = s->end - (found + kMpaHeaderBytes);
            in -= giveBack;
            length += giveBack;
            s->savedHeader = be32(s->frame + found);
            s->hasSaved = true;
            s->end = found;
            s->freeSize = found - (s->header.layer == 1 ? kLayer1SlotBytes : 1) * s->header.padding;
            MpaHeaderDecode(h, s->freeSize, &s->header);
            s->frameSize = found;
        }
        if (s->end < s->frameSize) take(s->frameSize - s->end);
        if (s->end < s->frameSize) break;
        // Only Layer II frames are decoded; the others are passed over.
        if (s->header.layer == kMp2Layer) {
            const int need = kMp2SamplesPerFrame * s->header.channels * 2;
            if (out->bytes + need > out->capacity) break;  // waits, whole, for the next call
            int rate = 0, channels = 0, n = -1;
            if (!s->freeFormat) {
                n = s->decoder.Decode(s->frame, s->frameSize, out->pcm + out->bytes / 2, out->capacity - out->bytes,
                                      &rate, &channels);
            } else if (asFixedRate(s->header, s->frame, s->frameSize, s->fixedFrame)) {
                n = s->decoder.Decode(s->fixedFrame.data(), int(s->fixedFrame.size()), out->pcm + out->bytes / 2,
                                      out->capacity - out->bytes, &rate, &channels);
            }
            if (n > 0) {
                out->bytes += n;
                out->sampleRate = rate;
                out->channels = channels;
            }
        }
        s->end = 0;
        s->frameSize = 0;
        if (length == 0 && !s->hasSaved) break;
    }
    s->backlog.Keep(in, length);
    return 0;
}

int MP2L2_dec_deInit(MP2_HANDLE s)
{
    if (!s) return -1;
    delete s;
    return 0;
}

int LoadMP2Library() { return g_mp2.Load(MP2L2_dec_init, MP2L2_dec, MP2L2_dec_deInit); }

CMP2::~CMP2() { Close(); }

int CMP2::Open()
{
    if (!LoadMP2Library()) {
        SF_TRACE(SF_TRACE_FAILURE, "load mp2dec dll failed.");
        return -1;
    }
    if (!g_mp2.create) return -2;
    if (m_handle) return 1;
    if (g_mp2.create(&m_handle) < 0) {
        m_handle = nullptr;
        return -3;
    }
    return 1;
}

int CMP2::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    if (!m_handle || !g_mp2.decode) return -1;
    MP2_OUTPUT out{reinterpret_cast<short*>(block->pPcmData), 0, 0, 0, int(block->nBufferSize)};
    if (g_mp2.decode(m_handle, frame->pContent, int(frame->nFrameBodyLength), &out) < 0) return 0;
    block->nPcmLength = uint32_t(out.bytes);
    // The block tells the format of the PCM written, not the frame's claim:
    // a misdeclared frame (stereo for mono AAC in FLV, 8 bits) would play
    // at the wrong speed or as noise.
    block->nBitsPerSample = 16;
    if (out.channels > 0) block->nChannels = uint32_t(out.channels);
    return out.bytes;
}

int CMP2::Close()
{
    if (!m_handle || !g_mp2.release) return -1;
    g_mp2.release(m_handle);
    m_handle = nullptr;
    return 1;
}

}  // namespace Talvo::Play
