#include "play/media/audio/LibraryCodecs.h"

#include <opencore-amrnb/interf_dec.h>
#include <tremor/ivorbiscodec.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "play/core/SFUtils.h"
#include "play/media/audio/AudioCodecTables.h"
#include "play/media/audio/FramedCodecs.h"
#include "play/media/audio/LavcAudio.h"

namespace Talvo::Play {

// --- input backlog ---------------------------------------------------------

void InputBacklog::Begin(const uint8_t*& in, int& length)
{
    if (m_kept.empty()) return;
    m_work.swap(m_kept);
    m_kept.clear();
    if (length > 0) m_work.insert(m_work.end(), in, in + length);
    in = m_work.data();
    length = int(m_work.size());
}

void InputBacklog::Keep(const uint8_t* from, int length)
{
    if (length <= 0) {
        m_kept.clear();
        return;
    }
    if (size_t(length) > kMaxBytes) {
        SF_TRACE(SF_TRACE_FAILURE, "audio input backlog full, %d bytes dropped\n", length - int(kMaxBytes));
        from += size_t(length) - kMaxBytes;
        length = int(kMaxBytes);
    }
    m_kept.assign(from, from + length);
}

namespace {

constexpr int kPcmBytes = 2;

// Output room left, in bytes, with `produced` bytes written.
int roomOf(int capacity, int produced) { return std::max(0, capacity - produced); }

// --- AAC: an ADTS framer over libavcodec's decoder ---------------------

constexpr int kAdtsHeaderSize = 7;
constexpr int kAdtsCrcSize = 2;
constexpr int kAdtsMinimumInput = 8;   // the wrapper decodes nothing with fewer bytes held
constexpr int kAdtsSampleRateIndexes = 12;
constexpr int kAacMaxSamplesPerChannel = 2048;  // with band replication
constexpr int kAacMaxChannels = 8;

// Results of one framer step, in the numbering the wrapper reacts to.
enum AacStep : int {
    kAacStepOk = 0,
    kAacStepMoreData = -1,
    kAacStepNull = -2,
    kAacStepBadHeader = -3,
    kAacStepBadFrame = -5,
    kAacStepOutputFull = -6,
};

struct AacFrameInfo {
    int sampleRate = 0;
    int channels = 0;
    int samples = 0;  // all channels
};

}  // namespace

struct AAC_DEC_STATE {
    LavcAudioDecoder decoder;
    uint32_t layout = 0;   // profile, rate index and channels the decoder was set up for
    bool layoutKnown = false;
    unsigned char window[kAacWindowSize];
    int held = 0;
    int skipped = 0;   // bytes before the header that the last step looked at
    InputBacklog backlog;
};

namespace {

int adtsChannels(const uint8_t* h)
{
    const int config = (h[2] & 1) << 2 | h[3] >> 6;
    return config == 0 || config == 7 ? kAacMaxChannels : config;
}

// Finds the next ADTS header from *read, decodes its frame into pcm and moves
// past it. s->skipped gets the bytes before the header.
int aacStep(AAC_DEC_STATE* s, const uint8_t** read, int* left, short* pcm, int room, AacFrameInfo* info)
{
    if (!s || !read || !*read || !left || !pcm) return kAacStepNull;
    const uint8_t* p = *read;
    const int n = *left;
    int i = 0;
    while (i + 1 < n && !(p[i] == 0xFF && (p[i + 1] & 0xF6) == 0xF0)) ++i;
    s->skipped = i;
    if (i + 1 >= n) {
        s->skipped = std::max(0, n - 1);  // the last byte may start a header
        return kAacStepMoreData;
    }
    if (n - i < kAdtsHeaderSize) return kAacStepMoreData;
    const uint8_t* h = p + i;
    const int rateIndex = h[2] >> 2 & 0x0F;
    const int frameLength = (h[3] & 3) << 11 | h[4] << 3 | h[5] >> 5;
    const int headerLength = kAdtsHeaderSize + ((h[1] & 1) ? 0 : kAdtsCrcSize);
    if (rateIndex >= kAdtsSampleRateIndexes || frameLength <= headerLength) return kAacStepBadHeader;
    if (n - i < frameLength) return kAacStepMoreData;
    const int streamChannels = adtsChannels(h);
    if (room < kAacMaxSamplesPerChannel * streamChannels * kPcmBytes) return kAacStepOutputFull;
    // A frame of another profile, rate or channel layout starts the decoder
    // afresh, so that nothing of the old set-up shapes the new samples.
    const uint32_t layout = uint32_t(h[2] & 0xFD) << 8 | (h[3] & 0xC0);
    if (s->layoutKnown && layout != s->layout) s->decoder.Close();
    if (!s->decoder.IsOpen() && !s->decoder.Open("aac")) return kAacStepNull;
    s->layout = layout;
    s->layoutKnown = true;
    if (!s->decoder.Send(h, frameLength)) return kAacStepBadFrame;
    // A mono stream may be answered with two equal channels (its parametric
    // stereo path): the stream's own channel is kept.
    const bool upmixedMono = streamChannels == 1 && s->decoder.Channels() == 2;
    const int channels = upmixedMono ? 1 : s->decoder.Channels();
    const int bytes = s->decoder.Take(pcm, room, upmixedMono);
    // Samples beyond the room (none for a frame the check above let in) are
    // not carried into the next frame's output.
    while (s->decoder.Pending() > 0) {
        short sink[256];
        if (s->decoder.Take(sink, sizeof sink, upmixedMono) <= 0) break;
    }
    info->sampleRate = s->decoder.SampleRate();
    info->channels = channels;
    info->samples = bytes / kPcmBytes;
    *read = h + frameLength;
    *left = n - i - frameLength;
    return kAacStepOk;
}

CodecEntryPoints<int (*)(AAC_HANDLE*), int (*)(AAC_HANDLE, const void*, int, AAC_OUTPUT*), int (*)(AAC_HANDLE*)> g_aac;

}  // namespace

int AAC_DEC_Init(AAC_HANDLE* out)
{
    if (!out) return 1;
    *out = nullptr;
    auto* s = new (std::nothrow) AAC_DEC_STATE;
    if (!s) return 4;
    if (!s->decoder.Open("aac")) {
        delete s;
        return 4;
    }
    std::memset(s->window, 0, sizeof s->window);
    *out = s;
    return 0;
}

int AAC_DEC_Decode(AAC_HANDLE s, const void* input, int length, AAC_OUTPUT* out)
{
    if (!s || !input || !out || !out->pcm) return 1;
    if (length < 1) return 2;
    auto in = static_cast<const uint8_t*>(input);
    s->backlog.Begin(in, length);
    int produced = 0, result = 0;
    bool full = false;
    while (length > 0 && !full) {
        const int take = std::min(kAacWindowSize - s->held, length);
        std::memcpy(s->window + s->held, in, size_t(take));
        s->held += take;
        in += take;
        length -= take;
        if (length == 0 && s->held < kAdtsMinimumInput) break;
        const uint8_t* read = s->window;
        int left = s->held;
        for (;;) {
            const uint8_t* start = read;
            const int startLeft = left;
            AacFrameInfo info;
            const int step = aacStep(s, &read, &left, out->pcm + produced / kPcmBytes,
                                     roomOf(out->capacity, produced), &info);
            auto drop = [&](int n) {
                n = std::min(n, startLeft);
                read = start + n;
                left = startLeft - n;
            };
            if (step == kAacStepOk) {
                produced += info.samples * kPcmBytes;
                out->sampleRate = info.sampleRate;
                out->bitsPerSample = 16;
                out->bytesPerFrame = kPcmBytes * info.channels;
                out->channels = info.channels;
                result = 0;
                if (left > kAdtsMinimumInput - 1) continue;
            } else if (step == kAacStepBadFrame || step == kAacStepBadHeader) {
                drop(s->skipped + (step == kAacStepBadFrame ? kAdtsCrcSize : kAdtsHeaderSize));
                result = step;
                if (left > kAdtsMinimumInput - 1) continue;
            } else if (step == kAacStepNull) {
                result = 1;
            } else if (step == kAacStepMoreData) {
                drop(s->skipped);
                result = step;
            } else if (step == kAacStepOutputFull) {
                full = true;
                result = 0;
            }
            break;
        }
        std::memmove(s->window, read, size_t(left));
        const bool stuck = take == 0 && left == s->held;
        s->held = left;
        if (stuck) break;
    }
    s->backlog.Keep(in, length);
    out->bytes = produced;
    return result;
}

int AAC_DEC_Cleanup(AAC_HANDLE* handle)
{
    if (!handle || !*handle) return 1;
    delete *handle;
    *handle = nullptr;
    return 0;
}

int LoadAACLibrary() { return g_aac.Load(AAC_DEC_Init, AAC_DEC_Decode, AAC_DEC_Cleanup); }

CAAC::~CAAC() { Close(); }

int CAAC::Open()
{
    if (!LoadAACLibrary()) {
        SF_TRACE(SF_TRACE_FAILURE, "load aacdec dll failed.");
        return -1;
    }
    // An open decoder is kept: a new handle over it would lose the first
    // one's memory and the stream's held bytes.
    if (m_handle) return 1;
    return g_aac.create(&m_handle) == 0 && m_handle ? 1 : -1;
}

int CAAC::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    if (!g_aac.decode || !m_handle) return -1;
    AAC_OUTPUT out{reinterpret_cast<short*>(block->pPcmData), 0, 0, 0, 0, 0, int(block->nBufferSize)};
    g_aac.decode(m_handle, frame->pContent, int(frame->nFrameBodyLength), &out);
    block->nPcmLength = uint32_t(out.bytes);
    // The block tells the format of the PCM written, not the frame's claim:
    // a misdeclared frame (stereo for mono AAC in FLV, 8 bits) would play
    // at the wrong speed or as noise.
    block->nBitsPerSample = 16;
    if (out.channels > 0) block->nChannels = uint32_t(out.channels);
    return out.bytes;
}

int CAAC::Close()
{
    if (m_handle && g_aac.release) g_aac.release(&m_handle);
    m_handle = nullptr;
    return 1;
}

// --- Vorbis ----------------------------------------------------------------

namespace {

constexpr int kVorbisHeaderPackets = 3;
constexpr int kVorbisSynthesisStarted = 4;

enum VorbisResult : int {
    kVorbisOk = 0,
    kVorbisNull = -2,
    kVorbisEmpty = -3,
    kVorbisNoPage = -4,
    kVorbisPageIn = -5,
    kVorbisPacketOut = -6,
    kVorbisFirstHeader = -7,
    kVorbisHeader = -8,
    kVorbisSynthesisInit = -9,
};

CodecEntryPoints<int (*)(VORBIS_HANDLE*), int (*)(VORBIS_HANDLE, const unsigned char*, int, VORBIS_OUTPUT*),
                 int (*)(VORBIS_HANDLE)>
    g_ogg;

}  // namespace

struct VORBIS_DEC_STATE {
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_page page;
    ogg_packet packet;
    vorbis_info info;
    vorbis_comment comment;
    std::vector<uint8_t> headerPackets[kVorbisHeaderPackets];
    LavcAudioDecoder decoder;
    bool streamStarted = false;
    int headers = 0;
    char* chunk = nullptr;
    int chunkHeld = 0;
    InputBacklog backlog;
};

int vorbis_dec_init(VORBIS_HANDLE* out)
{
    if (!out) return kVorbisNull;
    *out = new (std::nothrow) VORBIS_DEC_STATE;
    if (!*out) return -1;
    ogg_sync_init(&(*out)->sync);
    (*out)->chunk = ogg_sync_buffer(&(*out)->sync, kVorbisChunkSize);
    return (*out)->chunk ? 0 : -1;
}

namespace {

// Hands out the PCM the synthesis offers, then synthesises the packets and
// pages waiting in the stream and sync layers. False when the output filled.
bool vorbisDrain(VORBIS_DEC_STATE* s, VORBIS_OUTPUT* out)
{
    for (;;) {
        if (s->decoder.Pending() > 0) {
            out->bytes += s->decoder.Take(out->pcm + out->bytes / kPcmBytes, roomOf(out->capacity, out->bytes));
            if (s->decoder.Pending() > 0) return false;
        }
        const int packet = ogg_stream_packetout(&s->stream, &s->packet);
        if (packet == 1) {
            // A packet the decoder refuses gives no samples; the next goes on.
            s->decoder.Send(s->packet.packet, int(s->packet.bytes));
            continue;
        }
        if (packet < 0) continue;  // a gap in the packets
        const int page = ogg_sync_pageout(&s->sync, &s->page);
        if (page == 1) {
            ogg_stream_pagein(&s->stream, &s->page);
            continue;
        }
        if (page < 0) continue;  // a gap in the pages
        return true;
    }
}

// Keeps a header packet for the decoder's set-up.
void keepHeader(VORBIS_DEC_STATE* s)
{
    if (s->headers < kVorbisHeaderPackets)
        s->headerPackets[s->headers].assign(s->packet.packet, s->packet.packet + s->packet.bytes);
}

// The decoder's set-up bytes: the count of packets less one, the lengths of
// all but the last (each as 255s and a last byte below 255), the packets.
std::vector<uint8_t> vorbisSetup(const VORBIS_DEC_STATE* s)
{
    std::vector<uint8_t> setup{uint8_t(kVorbisHeaderPackets - 1)};
    for (int k = 0; k + 1 < kVorbisHeaderPackets; ++k) {
        const size_t bytes = s->headerPackets[k].size();
        setup.insert(setup.end(), bytes / 255, 255);
        setup.push_back(uint8_t(bytes % 255));
    }
    for (const auto& packet : s->headerPackets) setup.insert(setup.end(), packet.begin(), packet.end());
    return setup;
}

// Takes header pages until the three headers are in; the result.
int vorbisHeaders(VORBIS_DEC_STATE* s, VORBIS_OUTPUT* out)
{
    if (s->headers == 0) {
        if (ogg_sync_pageout(&s->sync, &s->page) != 1) return kVorbisNoPage;
        ogg_stream_init(&s->stream, ogg_page_serialno(&s->page));
        s->streamStarted = true;
        vorbis_info_init(&s->info);
        vorbis_comment_init(&s->comment);
        if (ogg_stream_pagein(&s->stream, &s->page) < 0) return kVorbisPageIn;
        if (ogg_stream_packetout(&s->stream, &s->packet) != 1) return kVorbisPacketOut;
        if (vorbis_synthesis_headerin(&s->info, &s->comment, &s->packet) < 0) return kVorbisFirstHeader;
        keepHeader(s);
        s->headers = 1;
        out->channels = s->info.channels;
        out->sampleRate = int(s->info.rate);
    }
    while (s->headers < kVorbisHeaderPackets) {
        const int packet = ogg_stream_packetout(&s->stream, &s->packet);
        if (packet < 0) return kVorbisHeader;
        if (packet == 1) {
            if (vorbis_synthesis_headerin(&s->info, &s->comment, &s->packet) < 0) return kVorbisHeader;
            keepHeader(s);
            ++s->headers;
            out->channels = s->info.channels;
            out->sampleRate = int(s->info.rate);
            continue;
        }
        const int page = ogg_sync_pageout(&s->sync, &s->page);
        if (page == 0) return kVorbisOk;
        if (page < 0) continue;
        ogg_stream_pagein(&s->stream, &s->page);
    }
    return kVorbisOk;
}

}  // namespace

int vorbis_dec(VORBIS_HANDLE s, const unsigned char* in, int length, VORBIS_OUTPUT* out)
{
    if (!s || !in || !out) return kVorbisNull;
    if (length < 1) return kVorbisEmpty;
    out->bytes = 0;
    out->bitsPerSample = 16;
    out->bytesPerSample = kPcmBytes;
    s->backlog.Begin(in, length);
    int result = kVorbisOk;
    bool full = s->headers >= kVorbisSynthesisStarted && !vorbisDrain(s, out);
    while (length > 0 && !full) {
        if (!s->chunk) break;
        const int take = std::min(kVorbisChunkSize - s->chunkHeld, length);
        std::memcpy(s->chunk + s->chunkHeld, in, size_t(take));
        s->chunkHeld += take;
        in += take;
        length -= take;
        if (s->chunkHeld < kVorbisChunkSize) break;
        ogg_sync_wrote(&s->sync, kVorbisChunkSize);
        s->chunkHeld = 0;
        s->chunk = ogg_sync_buffer(&s->sync, kVorbisChunkSize);
        if (s->headers < kVorbisHeaderPackets) {
            // The chunk that brings the headers in is done with them; the
            // synthesis starts with the next one.
            result = vorbisHeaders(s, out);
            continue;
        }
        if (s->headers == kVorbisHeaderPackets) {
            if (!s->decoder.Open("vorbis", vorbisSetup(s))) {
                result = kVorbisSynthesisInit;
                continue;
            }
            s->headers = kVorbisSynthesisStarted;
        }
        full = !vorbisDrain(s, out);
        result = kVorbisOk;
    }
    s->backlog.Keep(in, length);
    if (s->headers >= 1) {
        out->channels = s->info.channels;
        out->sampleRate = int(s->info.rate);
    }
    return result;
}

int vorbis_dec_deInit(VORBIS_HANDLE s)
{
    if (!s) return kVorbisNull;
    if (s->streamStarted) {
        ogg_stream_clear(&s->stream);
        vorbis_comment_clear(&s->comment);
        vorbis_info_clear(&s->info);
    }
    ogg_sync_clear(&s->sync);
    delete s;
    return 0;
}

int LoadOGGLibrary() { return g_ogg.Load(vorbis_dec_init, vorbis_dec, vorbis_dec_deInit); }

COGG::~COGG() { Close(); }

int COGG::Open()
{
    if (!LoadOGGLibrary()) {
        SF_TRACE(SF_TRACE_FAILURE, "load oggdec dll failed.");
        return -1;
    }
    if (!g_ogg.create) return -1;
    // An open decoder is kept: a new handle over it would lose the first
    // one's memory and the stream's held bytes.
    if (m_handle) return 1;
    return g_ogg.create(&m_handle) == 0 && m_handle ? 1 : -1;
}

int COGG::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    if (!g_ogg.decode || !m_handle) return -1;
    VORBIS_OUTPUT out{reinterpret_cast<short*>(block->pPcmData), 0, 0, 0, 0, 0, int(block->nBufferSize)};
    if (g_ogg.decode(m_handle, frame->pContent, int(frame->nFrameBodyLength), &out) != 0) return 0;
    block->nPcmLength = uint32_t(out.bytes);
    // The block tells the format of the PCM written, not the frame's claim:
    // a misdeclared frame (stereo for mono AAC in FLV, 8 bits) would play
    // at the wrong speed or as noise.
    block->nBitsPerSample = 16;
    if (out.channels > 0) block->nChannels = uint32_t(out.channels);
    return out.bytes;
}

int COGG::Close()
{
    if (!m_handle) return -1;
    g_ogg.release(m_handle);
    m_handle = nullptr;
    return 1;
}

// --- AMR-NB ----------------------------------------------------------------

namespace {

constexpr int kAmrStagingSize = 32;
constexpr int kAmrFrameSizes[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5, 0, 0, 0, 0, 0, 0, 0};

int amrFrameSize(uint8_t header) { return kAmrFrameSizes[header >> 3 & 0x0F]; }

CodecEntryPoints<AMR_HANDLE (*)(), int (*)(AMR_HANDLE, const unsigned char*, int, short*, int*), void (*)(AMR_HANDLE)>
    g_amr;

}  // namespace

struct AMR_DEC_STATE {
    void* decoder = nullptr;
    bool examined = false;
    unsigned char staged[kAmrStagingSize];
    int held = 0;
    InputBacklog backlog;
};

AMR_HANDLE amr_dec_open()
{
    auto* s = new (std::nothrow) AMR_DEC_STATE;
    if (!s) return nullptr;
    s->decoder = Decoder_Interface_init();
    if (!s->decoder) {
        delete s;
        return nullptr;
    }
    return s;
}

int amr_dec_write(AMR_HANDLE s, const unsigned char* in, int length, short* pcm, int* bytes)
{
    if (!s) return AMR_ERR_NULL;
    if (length < 1) return AMR_ERR_EMPTY;
    if (bytes) *bytes = 0;
    if (!s->examined) {
        if (length < kAmrFileHeaderSize) return AMR_ERR_SHORT_START;
        s->examined = true;
        if (!std::memcmp(in, kAmrFileHeader, kAmrFileHeaderSize)) return kAmrFileHeaderSize;
    }
    const unsigned char* frame;
    int consumed;
    // Bytes staged from an earlier payload are completed first, whatever the
    // size of this one, so that no frame is cut apart: read from the start
    // of a long payload, the rest of the staged frame would be taken for a
    // frame header and the stream would decode as noise until it fell back
    // in step by chance.
    if (s->held == 0 && length >= kAmrStagingSize) {
        frame = in;
        consumed = amrFrameSize(in[0]) + 1;
    } else {
        const int before = s->held;
        const int take = std::min(length, kAmrStagingSize - s->held);
        std::memcpy(s->staged + s->held, in, size_t(take));
        s->held += take;
        const int needed = amrFrameSize(s->staged[0]) + 1;
        if (s->held < needed) return length;
        frame = s->staged;
        consumed = needed - before;
        s->held = 0;
    }
    Decoder_Interface_Decode(s->decoder, frame, pcm, 0);
    if (bytes) *bytes = kAmrFrameBytes;
    return consumed;
}

void amr_dec_close(AMR_HANDLE s)
{
    if (!s) return;
    Decoder_Interface_exit(s->decoder);
    delete s;
}

int LoadAMRLibrary() { return g_amr.Load(amr_dec_open, amr_dec_write, amr_dec_close); }

CAMR::~CAMR() { Close(); }

int CAMR::Open()
{
    if (!LoadAMRLibrary()) {
        SF_TRACE(SF_TRACE_FAILURE, "load amr dll failed.");
        return -1;
    }
    // An open decoder is kept: a new handle over it would lose the first
    // one's memory and the stream's held bytes.
    if (m_handle) return 1;
    try {
        m_handle = g_amr.create();
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "amr decode init failed.");
        return -1;
    }
    return m_handle ? 1 : -1;
}

int CAMR::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    if (!m_handle || !g_amr.decode) return -1;
    const uint8_t* in = frame->pContent;
    int length = int(frame->nFrameBodyLength);
    if (!in || length < 1) return 0;
    m_handle->backlog.Begin(in, length);
    int produced = 0;
    try {
        // Every frame of the payload, as far as the block holds them (and
        // the frames after a file header in the same payload): one frame a
        // payload would lose every other frame of a payload that packs
        // several, as stored AMR and its RTP payloads do.
        while (length > 0 && produced + kAmrFrameBytes <= int(block->nBufferSize)) {
            int bytes = 0;
            const int used = g_amr.decode(m_handle, in, length, reinterpret_cast<short*>(block->pPcmData + produced), &bytes);
            if (used <= 0) break;
            produced += bytes;
            in += used;
            length -= std::min(used, length);
        }
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "amr decode failed.");
        return 0;
    }
    m_handle->backlog.Keep(in, length);
    block->nPcmLength = uint32_t(produced);
    // The block tells the format of the PCM written, not the frame's claim:
    // a misdeclared frame (stereo for mono AAC in FLV, 8 bits) would play
    // at the wrong speed or as noise.
    block->nBitsPerSample = 16;
    block->nChannels = 1;
    return produced;
}

int CAMR::Close()
{
    if (!m_handle || !g_amr.release) return -1;
    try {
        g_amr.release(m_handle);
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "amr decode exit failed.");
    }
    m_handle = nullptr;
    return 1;
}

// --- MP3 -------------------------------------------------------------------

namespace {

constexpr int kMpaHeaderBytes = 4;
constexpr int kMp3Layer = 3;
// Samples per channel of one frame, by layer (Layer III at the lower rates
// has half, which this bounds as well).
constexpr int kMpaFrameSamples[4] = {0, 384, 1152, 1152};
// libavcodec's decoder for each layer.
constexpr const char* kMpaDecoders[4] = {nullptr, "mp1float", "mp2float", "mp3float"};

CodecEntryPoints<int (*)(MP3_HANDLE*), int (*)(MP3_HANDLE, const unsigned char*, int, MP3_OUTPUT*),
                 int (*)(MP3_HANDLE)>
    g_mp3;

uint32_t mpaWord(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

}  // namespace

struct MP3_DEC_STATE {
    LavcAudioDecoder decoder;
    int decoderLayer = 0;
    unsigned char window[kMp3WindowSize];
    int held = 0;
    InputBacklog backlog;
};

int MP3_dec_init(MP3_HANDLE* out)
{
    if (!out) return -1;
    *out = new (std::nothrow) MP3_DEC_STATE;
    if (!*out) {
        std::printf("malloc decoder invalid");
        return -1;
    }
    // The decoder's own state (the codec's context and frame).
    if (!(*out)->decoder.Open(kMpaDecoders[kMp3Layer])) {
        std::printf("malloc decoder->sync invalid");
        delete *out;
        *out = nullptr;
        return -1;
    }
    (*out)->decoderLayer = kMp3Layer;
    return 0;
}

namespace {

// Frame steps of the MP3 framer.
enum Mp3Step { kMp3Decoded, kMp3Skipped, kMp3NeedMore, kMp3Full };

// One step over the window: passes over bytes before a header and frames it
// cannot decode (free format, longer than the window, refused by the
// decoder), or decodes the frame at the window's start into out.
Mp3Step mp3Step(MP3_DEC_STATE* s, MP3_OUTPUT* out, int* used)
{
    const uint8_t* w = s->window;
    int i = 0;
    while (i + kMpaHeaderBytes <= s->held && !MpaHeaderValid(mpaWord(w + i))) ++i;
    if (i > 0) {
        *used = i;
        return kMp3Skipped;
    }
    if (s->held < kMpaHeaderBytes) return kMp3NeedMore;
    MpaHeader h;
    if (MpaHeaderDecode(mpaWord(w), 0, &h) != 0 || h.frameSize <= kMpaHeaderBytes || h.frameSize > kMp3WindowSize) {
        *used = 1;
        return kMp3Skipped;
    }
    if (s->held < h.frameSize) return kMp3NeedMore;
    if (roomOf(out->capacity, out->bytes) < kMpaFrameSamples[h.layer] * h.channels * kPcmBytes) return kMp3Full;
    *used = h.frameSize;
    if (s->decoderLayer != h.layer) {
        s->decoderLayer = 0;
        if (!s->decoder.Open(kMpaDecoders[h.layer])) return kMp3Skipped;
        s->decoderLayer = h.layer;
    }
    if (!s->decoder.Send(w, h.frameSize)) return kMp3Skipped;
    const int bytes = s->decoder.Take(out->pcm + out->bytes / kPcmBytes, roomOf(out->capacity, out->bytes));
    // Nothing of a frame is carried into the next one's output.
    while (s->decoder.Pending() > 0) {
        short sink[256];
        if (s->decoder.Take(sink, sizeof sink) <= 0) break;
    }
    if (bytes <= 0) return kMp3Skipped;
    out->bytes += bytes;
    out->channels = s->decoder.Channels();
    out->bitsPerSample = 16;
    out->bytesPerFrame = kPcmBytes * out->channels;
    out->sampleRate = s->decoder.SampleRate();
    return kMp3Decoded;
}

}  // namespace

int MP3_dec(MP3_HANDLE s, const unsigned char* in, int length, MP3_OUTPUT* out)
{
    if (!s || !in || !out) return -2;
    if (length < 1) return -3;
    out->bytes = 0;
    s->backlog.Begin(in, length);
    for (;;) {
        const int take = std::min(kMp3WindowSize - s->held, length);
        std::memcpy(s->window + s->held, in, size_t(take));
        s->held += take;
        in += take;
        length -= take;
        int used = 0;
        const Mp3Step step = mp3Step(s, out, &used);
        if (step == kMp3Full || (step == kMp3NeedMore && length == 0)) break;
        std::memmove(s->window, s->window + used, size_t(s->held - used));
        s->held -= used;
    }
    s->backlog.Keep(in, length);
    return 0;
}

int MP3_dec_deInit(MP3_HANDLE s)
{
    if (!s) return -1;
    delete s;
    return 0;
}

int LoadMP3Library() { return g_mp3.Load(MP3_dec_init, MP3_dec, MP3_dec_deInit); }

CMP3::~CMP3() { Close(); }

int CMP3::Open()
{
    if (!LoadMP3Library()) {
        SF_TRACE(SF_TRACE_FAILURE, "load mp3dec dll failed.");
        return -1;
    }
    // An open decoder is kept: a new handle over it would lose the first
    // one's memory and the stream's held bytes.
    if (m_handle) return 1;
    try {
        if (g_mp3.create(&m_handle) != 0) m_handle = nullptr;
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "mp3 decode init failed.");
        return -1;
    }
    return m_handle ? 1 : -1;
}

int CMP3::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    if (!m_handle || !g_mp3.decode) return -1;
    MP3_OUTPUT out{reinterpret_cast<short*>(block->pPcmData), 0, 0, 0, 0, 0, int(block->nBufferSize)};
    try {
        if (g_mp3.decode(m_handle, frame->pContent, int(frame->nFrameBodyLength), &out) < 0) return 0;
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "mp3 decode failed.");
        return 0;
    }
    block->nPcmLength = uint32_t(out.bytes);
    // The block tells the format of the PCM written, not the frame's claim:
    // a misdeclared frame (stereo for mono AAC in FLV, 8 bits) would play
    // at the wrong speed or as noise.
    block->nBitsPerSample = 16;
    if (out.channels > 0) block->nChannels = uint32_t(out.channels);
    return out.bytes;
}

int CMP3::Close()
{
    if (!m_handle || !g_mp3.release) return -1;
    try {
        g_mp3.release(m_handle);
    } catch (...) {
        SF_TRACE(SF_TRACE_FAILURE, "mp3 decode exit failed.");
    }
    m_handle = nullptr;
    return 1;
}

}  // namespace Talvo::Play
