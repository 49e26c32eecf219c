/*
 * Turns PCM and G.711 audio frames into 16-bit samples and recodes them as AAC, as PCM at another
 * rate, or as MPEG Layer II. MakeDecoder picks a decoder by coding type, and DecodedSize tells in
 * advance how much room its output needs. CAACEncode and CPcmResample decode into a scratch buffer
 * and hand that to the encoder or the resampler; CAudioToMpeg2 chains decoding, resampling and
 * encoding through three work areas and carries leftover samples to the next call. Each must be
 * initialised and given a format before it takes data. Audio already in the AAC or Layer II target
 * coding is passed on unrecoded.
 */
#include "media/streamconvertor/AudioRecode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "media/streamconvertor/AudioEncoders.h"
#include "media/streamconvertor/G711.h"
#include "media/streamconvertor/Resample.h"

namespace Talvo {
namespace StreamConvertor {

namespace {

constexpr int kBytesPerSample = 2;
constexpr int kPcm8Offset = 128;

// Indexes of three equally large areas in the single m_work block, one for each stage of
// CAudioToMpeg2::Convert.
enum MpegArea { AREA_DECODED = 0, AREA_RESAMPLED = 1, AREA_ENCODED = 2, AREA_COUNT = 3 };

}  // namespace

// Refuses to run twice: an initialised buffer keeps its memory and gets -1. The nothrow allocation
// turns lack of memory into -1 as well.
int CAutoBuffer::Init(int size)
{
    if (m_init || size <= 0) return -1;
    m_data.reset(new (std::nothrow) unsigned char[static_cast<size_t>(size)]);
    if (!m_data) return -1;
    m_size = size;
    m_init = true;
    return 0;
}

// Grows but does not shrink, and does not keep the contents when it grows. If the new allocation
// fails the buffer ends up uninitialised with size 0, since the old block is released first.
bool CAutoBuffer::Reserve(int size)
{
    if (m_init && size <= m_size) return true;
    m_init = false;
    m_data.reset();
    m_size = 0;
    return Init(size) == 0;
}

// Returns 0 for a coding that is not decoded here, which callers treat as a failure. The 64-bit
// type keeps the doubling of a 32-bit length from wrapping.
int64_t DecodedSize(int encodeType, int64_t length)
{
    switch (encodeType) {
    // Clears the lowest bit so that half a sample is dropped: 321 bytes give 320.
    case AUDIO_ENC_PCM16: return length & ~int64_t{1};
    case AUDIO_ENC_PCM8:
    case AUDIO_ENC_G711A:
    case AUDIO_ENC_G711U: return length * kBytesPerSample;
    default: return 0;
    }
}

int CPCMDecode::Decode(SP_FRAME_INFO* frame, unsigned char* out, int* outLen)
{
    if (frame == nullptr || out == nullptr || outLen == nullptr || frame->pFrameBody == nullptr) return -1;
    const int64_t need = DecodedSize(frame->nEncodeType, frame->nFrameBodyLength);
    // Nothing is written unless the whole result fits, and *outLen then still holds the capacity.
    if (need <= 0 || need > *outLen) return -1;
    if (frame->nEncodeType == AUDIO_ENC_PCM8) {
        // Unsigned 8-bit samples become signed 16-bit ones: taken over as
        // values 0 to 255 they were a near-silent hum, not the sound.
        for (uint32_t i = 0; i < frame->nFrameBodyLength; ++i) {
            // Moves the midpoint to zero, then scales to 16 bits: 0 becomes -32768, 128 becomes 0
            // and 255 becomes 32512.
            const auto s = static_cast<int16_t>((frame->pFrameBody[i] - kPcm8Offset) * 256);
            // Copied bytewise because out need not be aligned for 16-bit access.
            std::memcpy(out + static_cast<size_t>(i) * kBytesPerSample, &s, sizeof s);
        }
    } else {
        std::memcpy(out, frame->pFrameBody, static_cast<size_t>(need));
    }
    *outLen = static_cast<int>(need);
    return 0;
}

int CG711Decode::Decode(SP_FRAME_INFO* frame, unsigned char* out, int* outLen)
{
    if (frame == nullptr || out == nullptr || outLen == nullptr) return -1;
    const int64_t need = DecodedSize(frame->nEncodeType, frame->nFrameBodyLength);
    // This also bounds the cast below: need is twice the length and no larger than an int, so the
    // length fits an int.
    if (need <= 0 || need > *outLen) return -1;
    // The decoders write 16-bit samples; out may be unaligned, so go through a
    // local area when it is.
    const int len = static_cast<int>(frame->nFrameBodyLength);
    int produced = 0;
    int r;
    if (reinterpret_cast<uintptr_t>(out) % alignof(short) == 0) {
        auto* samples = reinterpret_cast<short*>(out);
        r = frame->nEncodeType == AUDIO_ENC_G711U ? g711u_Decode(frame->pFrameBody, samples, len, &produced)
                                                  : g711a_Decode(frame->pFrameBody, samples, len, &produced);
    } else {
        // One sample for each input byte, as both G.711 laws code a sample in 8 bits.
        std::vector<short> tmp(static_cast<size_t>(len));
        r = frame->nEncodeType == AUDIO_ENC_G711U ? g711u_Decode(frame->pFrameBody, tmp.data(), len, &produced)
                                                  : g711a_Decode(frame->pFrameBody, tmp.data(), len, &produced);
        // produced is a byte count, not a sample count; it is used here as the copy size and goes
        // to *outLen unchanged.
        if (r == G711_OK) std::memcpy(out, tmp.data(), static_cast<size_t>(produced));
    }
    if (r != G711_OK) return -1;
    *outLen = produced;
    return 0;
}

// Null means that the coding cannot be decoded, and callers have to test for it. One class serves
// both PCM widths and one both G.711 laws, as they look at the frame's type on each call.
std::unique_ptr<IDecode> MakeDecoder(int encodeType)
{
    switch (encodeType) {
    case AUDIO_ENC_PCM8:
    case AUDIO_ENC_PCM16: return std::make_unique<CPCMDecode>();
    case AUDIO_ENC_G711A:
    case AUDIO_ENC_G711U: return std::make_unique<CG711Decode>();
    default: return nullptr;  // other audio is not recoded
    }
}

// Converts in place and returns the new number of samples, counted over all channels. Only mono to
// stereo and stereo to mono are converted; other combinations return the samples untouched. Going
// to stereo, the buffer must have room for twice count.
unsigned Pcm16ReChannel(short* samples, unsigned count, unsigned fromChannels, int toChannels)
{
    if (samples == nullptr || static_cast<int>(fromChannels) == toChannels) return count;
    if (fromChannels == 1 && toChannels == 2) {
        // Runs from the end because the result overlaps its source: going forward, writing the
        // pair for sample 0 would overwrite sample 1 before it is read.
        for (unsigned i = count; i-- > 0;) {
            samples[2 * i + 1] = samples[i];
            samples[2 * i] = samples[i];
        }
        return 2 * count;
    }
    if (fromChannels == 2 && toChannels == 1) {
        const unsigned pairs = count / 2;
        for (unsigned i = 0; i < pairs; ++i) {  // the pair's sum, clamped
            const int sum = samples[2 * i] + samples[2 * i + 1];
            // Two samples of 20000 add up to 40000 and are held at 32767 instead of wrapping to a
            // negative value.
            samples[i] = static_cast<short>(std::clamp(sum, -32768, 32767));
        }
        return pairs;
    }
    return count;
}

// The record only borrows body, so it must not outlive it. The const is cast away because the
// record's pointer is not const; nothing is copied.
SP_FRAME_INFO AudioFrameRecord(int encodeType, const unsigned char* body, uint32_t length, int sampleRate, int bits,
                               int channels)
{
    SP_FRAME_INFO f{};
    f.nType = SP_FRAME_TYPE_AUDIO;
    f.nEncodeType = encodeType;
    f.pFrameBody = const_cast<unsigned char*>(body);
    f.nFrameBodyLength = length;
    f.nSamplesPerSec = sampleRate;
    f.nBitsPerSample = bits;
    f.nChannels = channels;
    return f;
}

// ---------------------------------------------------------------- CAACEncode

CAACEncode::CAACEncode()
{
    m_scratch.Init(kRecodeScratchSize);
}

CAACEncode::~CAACEncode()
{
    if (m_init) Close();
}

int CAACEncode::Init()
{
    if (m_init) return -1;
    if (AAC_Enc_Init(&m_encoder) != AAC_ENC_OK) return -1;
    m_init = true;
    return 0;
}

int CAACEncode::SetFormat(AAC_ENC_Format* format)
{
    if (!m_init || format == nullptr) return -1;
    return AAC_Enc_SetFormat(format, &m_encoder);
}

// Follows the same path as Encode to bound its output: AAC is copied at its own length, other
// audio is sized after decoding. The result is 0 for a coding without a decoder or a frame too
// large for the scratch, both of which Encode refuses.
int CAACEncode::MaxOutput(const SP_FRAME_INFO* frame) const
{
    if (!m_init || frame == nullptr) return 0;
    if (frame->nEncodeType == AUDIO_ENC_AAC) return static_cast<int>(frame->nFrameBodyLength);
    const int64_t bytes = DecodedSize(frame->nEncodeType, frame->nFrameBodyLength);
    if (bytes <= 0 || bytes > m_scratch.Size()) return 0;
    // At least one channel is assumed, so that the block align is not zero.
    return AAC_Enc_MaxOutput(m_encoder, static_cast<int>(bytes), kBytesPerSample * std::max(1, frame->nChannels));
}

int CAACEncode::Encode(SP_FRAME_INFO* frame, char* out, int* outLen)
{
    if (!m_init || frame == nullptr || out == nullptr || outLen == nullptr) return -1;
    // Chosen when none is held yet and then kept until Close. For AAC this stays null, which is
    // harmless as that branch does not use it.
    if (!m_decoder) m_decoder = MakeDecoder(frame->nEncodeType);
    if (frame->nEncodeType == AUDIO_ENC_AAC) {
        if (frame->pFrameBody == nullptr || static_cast<int64_t>(frame->nFrameBodyLength) > *outLen) return -1;
        std::memcpy(out, frame->pFrameBody, frame->nFrameBodyLength);
        *outLen = static_cast<int>(frame->nFrameBodyLength);
        return 0;
    }
    if (!m_decoder || !m_scratch.IsInit()) return -1;
    int decoded = m_scratch.Size();
    if (m_decoder->Decode(frame, m_scratch.Data(), &decoded) != 0 || decoded <= 0) return -1;
    // The record points into the scratch, which the next call overwrites; the encoder copies the
    // samples into its staging buffer before it returns.
    m_pcm.data = m_scratch.Data();
    m_pcm.sampleRate = frame->nSamplesPerSec;
    m_pcm.length = decoded;
    m_pcm.bitsPerSample = 16;
    m_pcm.blockAlign = kBytesPerSample * frame->nChannels;
    m_pcm.channels = frame->nChannels;
    // The encoder's own negative codes are passed on, so a caller should test for non-zero and not
    // for -1.
    return AAC_Enc_Encode(m_encoder, &m_pcm, reinterpret_cast<unsigned char*>(out), outLen);
}

// Unlike Encode, this folds the encoder's error codes into -1.
int CAACEncode::Flush(char* out, int* outLen)
{
    if (!m_init || out == nullptr || outLen == nullptr) return -1;
    return AAC_Enc_Flush(m_encoder, reinterpret_cast<unsigned char*>(out), outLen) == AAC_ENC_OK ? 0 : -1;
}

int CAACEncode::MaxFlushOutput() const
{
    return m_init ? AAC_Enc_MaxFlushOutput(m_encoder) : 0;
}

// Tells a player which part of the decoded stream is real audio: skip the encoder's priming
// samples, then play as many as were put in, which leaves out the padding of the last frame. Both
// are per channel. It must be called before Close, which destroys the counters.
bool CAACEncode::ShownSpan(uint32_t* skip, uint64_t* shown) const
{
    if (!m_init || skip == nullptr || shown == nullptr) return false;
    const int64_t samples = AAC_Enc_SamplesIn(m_encoder);
    if (samples <= 0) return false;
    *skip = static_cast<uint32_t>(AAC_Enc_Priming(m_encoder));
    *shown = static_cast<uint64_t>(samples);
    return true;
}

int CAACEncode::Close()
{
    // Dropped even when the encoder was not initialised, so that the next session picks its
    // decoder afresh.
    m_decoder.reset();
    if (!m_init) return -1;
    const int r = AAC_Enc_DeInit(m_encoder);
    m_encoder = nullptr;
    m_init = false;
    return r;
}

// --------------------------------------------------------------- CPcmResample

CPcmResample::CPcmResample()
{
    m_scratch.Init(kRecodeScratchSize);
}

CPcmResample::~CPcmResample()
{
    Close();
}

int CPcmResample::Init()
{
    if (m_init) return -1;
    if (Resample_init(&m_resampler) != RESAMPLE_OK) return -1;
    m_init = true;
    return 0;
}

int CPcmResample::SetFormat(Pcm_Format* format)
{
    if (!m_init || format == nullptr || format->channels <= 0) return -1;
    m_format = *format;
    // The samples reaching the resampler are 16-bit whatever the source's
    // width: a block align of 8-bit samples was refused, or made the output
    // stride half a sample.
    return Resample_setFormat(m_resampler, {format->inRate, format->outRate, kBytesPerSample * format->channels});
}

// Keeps the decoder as long as the coding type stays the same and replaces it when a frame arrives
// with another one.
int CPcmResample::InitDecoder(SP_FRAME_INFO* frame)
{
    if (frame == nullptr) return -1;
    if (m_decoder && m_decoderType == frame->nEncodeType) return 0;
    m_decoder = MakeDecoder(frame->nEncodeType);
    if (!m_decoder) return -1;
    m_decoderType = frame->nEncodeType;
    return 0;
}

int CPcmResample::Encode(SP_FRAME_INFO* frame, char* out, unsigned* outLen)
{
    if (!m_init || frame == nullptr || out == nullptr || outLen == nullptr || !m_scratch.IsInit()) return -1;
    if (InitDecoder(frame) != 0) return -1;
    // A frame that does not state its channels is taken as mono.
    const int from = frame->nChannels > 0 ? frame->nChannels : 1;
    const int to = m_format.channels;
    // Going to more channels needs room for the wider result in the scratch.
    int room = m_scratch.Size();
    // From mono to stereo only half the scratch is offered to the decoder, so the doubled result
    // still fits. Dividing first keeps the product within an int.
    if (to > from) room = room / to * from;
    int bytes = room;
    if (m_decoder->Decode(frame, m_scratch.Data(), &bytes) != 0 || bytes <= 0) {
        *outLen = 0;
        return -1;
    }
    auto* samples = reinterpret_cast<short*>(m_scratch.Data());
    // Works in samples, hence the division before and the multiplication after by two bytes per
    // sample.
    bytes = static_cast<int>(Pcm16ReChannel(samples, static_cast<unsigned>(bytes / kBytesPerSample),
                                            static_cast<unsigned>(from), to)) * kBytesPerSample;
    if (bytes <= 0) {
        *outLen = 0;
        return -1;
    }
    PcmFrame in{m_scratch.Data(), frame->nSamplesPerSec, bytes, 16, kBytesPerSample * to, to};
    // Resampled data goes straight into the caller's buffer. The capacity is capped because the
    // record's length is a signed int while *outLen is unsigned.
    PcmFrame res{out, m_format.outRate, static_cast<int>(std::min<unsigned>(*outLen, INT32_MAX)), 16,
                 kBytesPerSample * to, to};
    if (Resample(m_resampler, &in, &res) != RESAMPLE_OK) {
        *outLen = 0;
        return -1;
    }
    *outLen = static_cast<unsigned>(res.length);
    return 0;
}

// Also run by the destructor, where the -1 for an object that was not initialised is ignored.
int CPcmResample::Close()
{
    m_decoder.reset();
    if (!m_init) return -1;
    Resample_deInit(m_resampler);
    m_resampler = nullptr;
    m_init = false;
    return 0;
}

// ------------------------------------------------------------- CAudioToMpeg2

CAudioToMpeg2::~CAudioToMpeg2()
{
    Uninit();
}

// Returns 1 on success, unlike the other Init methods. A missing resampler is tolerated here but
// makes SetResampleAttr fail; a missing encoder or work block undoes everything.
int CAudioToMpeg2::Init()
{
    if (Resample_init(&m_resampler) != RESAMPLE_OK) m_resampler = nullptr;
    if (MP2L2_enc_init(&m_encoder) < 0) {
        m_encoder = nullptr;
        Uninit();
        return -1;
    }
    m_work.reset(new (std::nothrow) unsigned char[static_cast<size_t>(kMpegAreaSize) * AREA_COUNT]);
    if (!m_work) {
        Uninit();
        return -1;
    }
    m_pending = 0;
    m_encodedSamples = 0;
    return 1;
}

// The attributes are stored before the resampler and the encoder are set up, so they stay in place
// even when one of those refuses the format.
int CAudioToMpeg2::SetResampleAttr(int encodeType, int inRate, int bits, int channels, int outRate)
{
    if (m_resampler == nullptr || m_encoder == nullptr || channels <= 0) return -1;
    m_encodeType = encodeType;
    m_inRate = inRate;
    m_bits = bits;
    m_channels = channels;
    m_outRate = outRate;
    // G.711 and 16-bit PCM are decoded; other audio decodes to nothing.
    m_decoder.reset();
    if (encodeType == AUDIO_ENC_G711A || encodeType == AUDIO_ENC_G711U || encodeType == AUDIO_ENC_PCM16) {
        m_decoder = MakeDecoder(encodeType);
    }
    // The decoded samples are 16-bit whatever the source's width: a block of
    // the source's 8 bits (G.711) was refused and the audio lost.
    if (Resample_setFormat(m_resampler, {inRate, outRate, kBytesPerSample * channels}) < 0) return -1;
    const Mp2Format format{outRate, kMp2BitRate, channels};
    return MP2L2_enc_setFormat(m_encoder, &format) < 0 ? -1 : 1;
}

// Returns 1 once the input has been taken, even if no frame was complete and outLen is 0.
int CAudioToMpeg2::Convert(const unsigned char* in, int len, unsigned char*& out, int& outLen)
{
    out = nullptr;
    outLen = 0;
    if (!m_work || in == nullptr || len <= 0) return -1;
    if (m_encodeType == AUDIO_ENC_MP2) {
        // out borrows the caller's input here, so it lives only as long as that buffer.
        out = const_cast<unsigned char*>(in);
        outLen = len;
        return -1;
    }
    if (!m_decoder) return -1;
    unsigned char* decoded = m_work.get() + static_cast<size_t>(kMpegAreaSize) * AREA_DECODED;
    unsigned char* resampled = m_work.get() + static_cast<size_t>(kMpegAreaSize) * AREA_RESAMPLED;
    unsigned char* encoded = m_work.get() + static_cast<size_t>(kMpegAreaSize) * AREA_ENCODED;

    SP_FRAME_INFO frame = AudioFrameRecord(m_encodeType, in, static_cast<uint32_t>(len), m_inRate, m_bits, m_channels);
    int bytes = kMpegAreaSize;
    if (m_decoder->Decode(&frame, decoded, &bytes) != 0 || bytes <= 0) return -1;

    const int align = kBytesPerSample * m_channels;
    PcmFrame pin{decoded, m_inRate, bytes, 16, align, m_channels};
    // New samples are appended behind those left from the last call, and the capacity shrinks by
    // the same amount, so the resampler cannot run into the encoded area.
    PcmFrame pout{resampled + m_pending, m_outRate, kMpegAreaSize - m_pending, 16, align, m_channels};
    if (Resample(m_resampler, &pin, &pout) < 0) return -1;
    m_pending += pout.length;

    const int frameBytes = kMp2FrameSamples * align;
    const int maxFrame = MP2L2_enc_maxFrameBytes(m_encoder);
    int done = 0;
    int produced = 0;
    // The second condition stops the loop when another frame of the largest size might not fit.
    // With stereo, 10000 pending bytes give two frames of 4608 and leave 784 for the next call.
    while (m_pending - done > frameBytes && kMpegAreaSize - produced >= maxFrame) {
        PcmFrame f{resampled + done, m_outRate, frameBytes, 16, align, m_channels};
        int n = kMpegAreaSize - produced;
        // done moves on whether or not the frame was encoded, so a refused frame is dropped and
        // the loop still ends.
        if (MP2L2_enc(m_encoder, &f, encoded + produced, &n) >= 0) produced += n;
        done += frameBytes;
        m_encodedSamples += kMp2FrameSamples;
    }
    m_pending -= done;
    // The leftover goes to the start of the area, where the next call appends to it. Source and
    // target can overlap, hence memmove.
    std::memmove(resampled, resampled + done, static_cast<size_t>(m_pending));
    // Points into m_work, so the caller must use the data before the next Convert or Uninit.
    out = encoded;
    outLen = produced;
    return 1;
}

// Handles a half-built object as well, since Init calls it on failure, and the nulled pointers
// make a second call do no harm.
int CAudioToMpeg2::Uninit()
{
    if (m_encoder != nullptr) MP2L2_enc_deInit(m_encoder);
    if (m_resampler != nullptr) Resample_deInit(m_resampler);
    m_encoder = nullptr;
    m_resampler = nullptr;
    m_work.reset();
    m_decoder.reset();
    m_encodeType = m_inRate = m_bits = m_channels = m_outRate = 0;
    m_pending = 0;
    m_encodedSamples = 0;
    return 1;
}

}  // namespace StreamConvertor
}  // namespace Talvo
