/*
 * Converts the payload of one audio frame into PCM in the caller's block. Each Decode takes
 * pointer and length from payload(), holds the length against a limit, converts and sets
 * nPcmLength. The PCM, G.711 and single-predictor ADPCM classes keep nothing between frames. CIMA
 * does: it owns a codec state, reached through the g_ima entry points that Open loads, so Decode
 * fails until Open has succeeded. A stereo IMA frame is split into one block per channel, both are
 * decoded through that one state, and the samples are interleaved again.
 */
#include "play/media/audio/SimpleCodecs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "media/streamconvertor/G711.h"
#include "play/core/SFUtils.h"
#include "play/media/audio/AudioCodecTables.h"

namespace Talvo::Play {

namespace {

constexpr int kBufferSize = int(kSFAudioDecodeBufferSize);
constexpr int kPcm8Offset = 128;
constexpr int kImaMaxStepIndex = 88;
// Without this floor a run of small codes would shrink the step to 0 (1 × 230 >> 8 = 0), and every
// later code would leave the predictor where it is.
constexpr int kAdpcmMinStep = 16;
constexpr int kStereo = 2;

// Factors in 1/256, indexed by the code's low three bits: 230 shrinks the step to about 0.9 of
// itself, 614 grows it about 2.4 times.
constexpr int16_t kAdpcmAdaptation[8] = {230, 230, 230, 230, 307, 409, 512, 614};

constexpr int16_t kImaStepTable[kImaMaxStepIndex + 1] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Moves of the step index by the code's low three bits: small differences go back one entry, large
// ones jump up to eight ahead.
constexpr int8_t kImaIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

int16_t clip16(int v) { return int16_t(std::clamp(v, -32768, 32767)); }

// The payload of an audio frame, or nothing.
bool payload(const __SF_FRAME_INFO* frame, const unsigned char*& data, int& length)
{
    data = frame->pContent;
    // Read by value: a packed record's fields are never bound by reference.
    const uint32_t body = frame->nFrameBodyLength;
    // A length above INT32_MAX would turn negative as an int and slip under the callers' upper
    // limits; clamped, it stays positive and fails them.
    length = int(std::min<uint32_t>(body, INT32_MAX));
    return data != nullptr;
}

}  // namespace

// --- single-predictor ADPCM ------------------------------------------------

int16_t decode_one_sample(MS_ADPCM_HANDLE* state, int nibble)
{
    // Bits 0 to 2 are the magnitude, bit 3 the sign. With predictor 100, step 16 and code 0xC, m
    // is 4 and delta 64, so the sample is 36 and the next step 409 × 0 is not involved: entry 4
    // gives 307 × 16 >> 8 = 19.
    const int m = nibble & 7;
    const int delta = m * state->step;
    const int predictor = (nibble & 8) ? state->predictor - delta : state->predictor + delta;
    state->predictor = clip16(predictor);
    int16_t step = int16_t((kAdpcmAdaptation[m] * state->step) >> 8);
    state->step = step < kAdpcmMinStep ? int16_t(kAdpcmMinStep) : step;
    return state->predictor;
}

int ms_adpcm_dec(const unsigned char* in, short* out, int length, int* outBytes)
{
    if (!in || !out || !outBytes) return -1;
    *outBytes = 0;
    // A payload of the header alone passes and gives no samples; a negative length fails the lower
    // bound.
    if (length < kAdpcmHeaderSize || length > kAdpcmMaxPayload) return -2;
    // The header's predictor only seeds the state and is not output itself: the first sample is
    // already one code further. As each payload brings its own seed, none depends on the payload
    // before it.
    MS_ADPCM_HANDLE state{int16_t(in[0] | in[1] << 8), int16_t(in[2] | in[3] << 8)};
    int samples = 0;
    for (int i = kAdpcmHeaderSize; i < length; ++i) {
        out[samples++] = decode_one_sample(&state, in[i] & 0x0F);
        out[samples++] = decode_one_sample(&state, in[i] >> 4);
    }
    *outBytes = samples * 2;
    return 1;
}

// --- IMA ADPCM -------------------------------------------------------------

struct IMA_STATE {
    int16_t lastSample;
    int16_t lastIndex;
    // Null until the first IMA_Decode, which takes this as the sign that the block size is still
    // open.
    unsigned char* block;
    // Bytes of the current block collected so far; below blockSize whenever IMA_Decode returns.
    int held;
    int blockSize;
    int pcmBytesPerBlock;
};

// The state must start zeroed: IMA_Decode relies on a null block and on held being 0.
int IMA_Init(IMA_HANDLE* out)
{
    if (!out) return IMA_ERR_NULL;
    *out = static_cast<IMA_STATE*>(std::calloc(1, sizeof(IMA_STATE)));
    return *out ? IMA_OK : IMA_ERR_MEMORY;
}

namespace {

// Decodes one full block of one channel into out (2 × blockSize − 7 samples).
void imaDecodeBlock(IMA_STATE* s, const unsigned char* block, short* out)
{
    // The header's sample is the block's first output, followed by two per code byte: a block of
    // 256 bytes gives 1 + 2 × 252 = 505 samples, or 1,010 bytes.
    int sample = int16_t(block[0] | block[1] << 8);
    // The byte comes from the stream and can be as large as 255, while the step table ends at 88.
    int index = std::min<int>(block[2], kImaMaxStepIndex);
    *out++ = short(sample);
    for (int i = kImaHeaderSize; i < s->blockSize; ++i) {
        // The low nibble is the earlier sample.
        for (int code : {block[i] & 0x0F, block[i] >> 4}) {
            // The difference by one multiplication, (2m + 1) × step / 8,
            // as WAVE IMA decoders compute it (the shift-and-add form of
            // the original description rounds differently).
            const int diff = ((2 * (code & 7) + 1) * kImaStepTable[index]) >> 3;
            // At index 0 (step 7), code 3 gives 7 × 7 >> 3 = 6 upwards, and code 11 the same
            // amount downwards.
            sample = clip16((code & 8) ? sample - diff : sample + diff);
            // Moved only after the difference is taken, so a code is scaled by the step its
            // predecessor left.
            index = std::clamp(index + kImaIndexTable[code & 7], 0, kImaMaxStepIndex);
            *out++ = short(sample);
        }
    }
    s->lastSample = int16_t(sample);
    s->lastIndex = int16_t(index);
}

}  // namespace

int IMA_Decode(IMA_HANDLE s, const char* in, int length, int blockSize, IMA_OUTPUT* output)
{
    if (!s || !in || !output || !output->pcm) return IMA_ERR_ARGUMENT;
    if (length == 0) return IMA_ERR_EMPTY;
    if (length < 0) return IMA_ERR_ARGUMENT;
    if (!s->block) {
        // A block needs at least one code byte after its header; the smallest, 5 bytes, gives 3
        // samples.
        if (blockSize <= kImaHeaderSize) return IMA_ERR_BLOCK_SIZE;
        s->block = static_cast<unsigned char*>(std::malloc(size_t(blockSize) * 2));
        if (!s->block) return IMA_ERR_MEMORY;
        s->blockSize = blockSize;
        s->pcmBytesPerBlock = ImaPcmBytesPerBlock(blockSize);
    } else if (blockSize != s->blockSize) {
        return IMA_ERR_BLOCK_SIZE;
    }
    // Reset only once the arguments have passed, so the error returns above leave the caller's
    // count as it was.
    output->bytes = 0;
    auto* bytes = reinterpret_cast<const unsigned char*>(in);
    while (length > 0) {
        // Takes no more than completes the block. With blocks of 256, 200 bytes held and 100
        // coming in, 56 finish the block and the other 44 start the next one.
        const int take = std::min(length, s->blockSize - s->held);
        std::memcpy(s->block + s->held, bytes, size_t(take));
        s->held += take;
        bytes += take;
        length -= take;
        if (s->held < s->blockSize) break;
        // Checked before decoding, because imaDecodeBlock writes a full block without looking at
        // the capacity. The block that does not fit is dropped, the rest of the input is not read,
        // and output->bytes still counts the blocks written before.
        if (output->bytes + s->pcmBytesPerBlock > output->capacity) {
            s->held = 0;
            return IMA_ERR_OUTPUT_FULL;
        }
        imaDecodeBlock(s, s->block, output->pcm + output->bytes / 2);
        output->bytes += s->pcmBytesPerBlock;
        s->held = 0;
    }
    return IMA_OK;
}

// Frees the block buffer before the state that points to it; the buffer may still be null if
// nothing was decoded.
int IMA_Cleanup(IMA_HANDLE s)
{
    if (!s) return IMA_ERR_NULL;
    std::free(s->block);
    std::free(s);
    return IMA_OK;
}

namespace {
// Shared by all CIMA objects. Decode and Close test the pointer they need, since either can be
// called before a library load.
CodecEntryPoints<ImaInitFn, ImaDecodeFn, ImaCleanupFn> g_ima;
}

int LoadIMALibrary() { return g_ima.Load(IMA_Init, IMA_Decode, IMA_Cleanup); }

// --- codec classes ---------------------------------------------------------

int CPCM8::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    const unsigned char* in;
    int length;
    // A payload that fills the block exactly is accepted here, whereas the two 16-bit copies below
    // refuse it.
    if (!payload(frame, in, length) || !block->pPcmData || length > int(block->nBufferSize)) return -1;
    // Adding 128 modulo 256 turns signed samples into unsigned ones around 128: 0xFF (-1) becomes
    // 127 and 0 becomes 128.
    for (int i = 0; i < length; ++i) block->pPcmData[i] = uint8_t(in[i] + kPcm8Offset);
    block->nPcmLength = uint32_t(length);
    block->nBitsPerSample = 8;
    // The result is the block's capacity, not the bytes produced; those are in nPcmLength.
    return int(block->nBufferSize);
}

int CPCM16::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    const unsigned char* in;
    int length;
    if (!payload(frame, in, length) || !block->pPcmData || length >= int(block->nBufferSize)) return -1;
    std::memcpy(block->pPcmData, in, size_t(length));
    block->nPcmLength = uint32_t(length);
    block->nBitsPerSample = 16;
    return int(block->nBufferSize);
}

// The same copy as CPCM16::Decode, except that nBitsPerSample stays as the caller set it.
int CTalkAudio::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    const unsigned char* in;
    int length;
    if (!payload(frame, in, length) || !block->pPcmData || length >= int(block->nBufferSize)) return -1;
    std::memcpy(block->pPcmData, in, size_t(length));
    block->nPcmLength = uint32_t(length);
    return int(block->nBufferSize);
}

namespace {

using G711Decoder = int (*)(const unsigned char*, short*, int, int*);

int decodeG711(G711Decoder decoder, __SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    const unsigned char* in;
    int length;
    payload(frame, in, length);
    // Each byte expands to one 16-bit sample, hence half the block: with 65,536 bytes of room, at
    // most 32,767 bytes of input pass.
    if (length >= int(block->nBufferSize / 2)) return -1;
    int written = 0;
    decoder(in, reinterpret_cast<short*>(block->pPcmData), length, &written);
    block->nPcmLength = uint32_t(written);
    block->nBitsPerSample = 16;
    // Unlike the PCM classes, this returns the bytes produced.
    return written;
}

}  // namespace

int CG711a::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) { return decodeG711(g711a_Decode, frame, block); }
int CG711u::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block) { return decodeG711(g711u_Decode, frame, block); }

int CMSAdpcm::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    const unsigned char* in;
    int length;
    // Beyond kAdpcmMaxPayload the samples would run past the block.
    if (!payload(frame, in, length) || length >= int(block->nBufferSize) || length > kAdpcmMaxPayload) return -1;
    // Stays 0 when ms_adpcm_dec refuses a payload shorter than its header; the frame then returns
    // 0 with an empty block instead of -1.
    int written = 0;
    ms_adpcm_dec(in, reinterpret_cast<short*>(block->pPcmData), length, &written);
    block->nPcmLength = uint32_t(written);
    block->nBitsPerSample = 16;
    return written;
}

CIMA::~CIMA() { Close(); }

// Opening again keeps the handle already held, so a repeated call leaks nothing.
int CIMA::Open()
{
    if (!LoadIMALibrary()) {
        SF_TRACE(SF_TRACE_FAILURE, "load adpcm dll failed.\n");
        return -1;
    }
    if (m_handle) return 1;
    return g_ima.create(&m_handle) == IMA_OK ? 1 : -1;
}

// Can be called repeatedly, and the destructor relies on that: every pointer is nulled after its
// release. Resetting m_blockSize makes the first frame after a reopening set up its state anew.
int CIMA::Close()
{
    if (m_handle && g_ima.release) g_ima.release(m_handle);
    m_handle = nullptr;
    m_blockSize = 0;
    for (unsigned char** b : {&m_left, &m_right, &m_leftIn, &m_rightIn}) {
        std::free(*b);
        *b = nullptr;
    }
    return 1;
}

// Allocates on first need and keeps the buffers until Close. Mono needs only m_left, because its
// input is decoded in place; after a failed allocation a later call makes just the missing
// buffers.
int CIMA::InitBuffer(unsigned channels)
{
    auto make = [](unsigned char*& b) {
        if (!b) b = static_cast<unsigned char*>(std::calloc(1, kImaWorkBufferSize));
        return b != nullptr;
    };
    if (!make(m_left)) return -1;
    if (channels == kStereo && !(make(m_right) && make(m_leftIn) && make(m_rightIn))) return -1;
    return 1;
}

// A stereo block alternates four bytes of left and four of right, headers first. Of 16 bytes, left
// receives 0–3 and 8–11, right 4–7 and 12–15.
int CIMA::SplitChannel(const unsigned char* payload, unsigned length)
{
    if (!m_leftIn || !m_rightIn) return -1;
    std::memset(m_leftIn, 0, kImaWorkBufferSize);
    std::memset(m_rightIn, 0, kImaWorkBufferSize);
    m_leftInLength = m_rightInLength = 0;
    constexpr unsigned kGroup = 8, kHalf = 4;
    for (unsigned i = 0; i + kHalf < length && m_leftInLength + int(kHalf) <= kImaWorkBufferSize; i += kGroup) {
        std::memcpy(m_leftIn + m_leftInLength, payload + i, kHalf);
        m_leftInLength += kHalf;
        // The last group may be cut short on the right side. The length still advances by four,
        // and the zeros set above fill the gap.
        const unsigned right = std::min(kHalf, length - i - kHalf);
        std::memcpy(m_rightIn + m_rightInLength, payload + i + kHalf, right);
        m_rightInLength += int(kHalf);
    }
    return 1;
}

// Passing length as the block size too makes each call complete exactly one block. Nothing stays
// held, and the block's header reseeds the predictor, which is why left and right can share one
// state.
int CIMA::DecodeChannel(const unsigned char* in, int length, unsigned char* output)
{
    IMA_OUTPUT record{reinterpret_cast<short*>(output), 0, kImaWorkBufferSize};
    if (g_ima.decode(m_handle, reinterpret_cast<const char*>(in), length, length, &record) != IMA_OK) return -1;
    return record.bytes;
}

int CIMA::Decode(__SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* block)
{
    const unsigned char* in;
    int length;
    if (!g_ima.decode || !m_handle || !payload(frame, in, length) || InitBuffer(frame->nChannels) < 0) return -1;
    if (frame->nChannels != 1 && frame->nChannels != kStereo) return 1;
    // Each channel's block must fit its 10,240-byte output buffer.
    const int blockSize = frame->nChannels == 1 ? length : length / 2;
    // The largest block that passes is 2,563 bytes: 4 × 2,563 - 14 = 10,238.
    if (blockSize <= kImaHeaderSize || ImaPcmBytesPerBlock(blockSize) > kImaWorkBufferSize) return -1;
    // The codec state is made for one block size: a frame of another
    // length starts a new state.
    if (blockSize != m_blockSize) {
        // IMA_Decode refuses a second block size on the same handle. The handle is nulled first so
        // that a failed create leaves Decode returning -1 rather than using a released state.
        g_ima.release(m_handle);
        m_handle = nullptr;
        if (g_ima.create(&m_handle) != IMA_OK) return -1;
        m_blockSize = blockSize;
    }
    block->nBitsPerSample = 16;
    if (frame->nChannels == 1) {
        const int n = DecodeChannel(in, length, m_left);
        if (n < 0) return -1;
        std::memcpy(block->pPcmData, m_left, size_t(n));
        block->nPcmLength = uint32_t(n);
        return 1;
    }
    SplitChannel(in, unsigned(length));
    const int left = DecodeChannel(m_leftIn, blockSize, m_left);
    const int right = DecodeChannel(m_rightIn, blockSize, m_right);
    if (left <= 0 || right <= 0 || left != right) return -1;
    unsigned char* out = block->pPcmData;
    // Each turn moves one 16-bit sample per channel, left first. Two channels of 1,010 bytes
    // become 2,020 interleaved bytes.
    for (int i = 0; i < left - 1; i += 2) {
        *out++ = m_left[i];
        *out++ = m_left[i + 1];
        *out++ = m_right[i];
        *out++ = m_right[i + 1];
    }
    block->nPcmLength = uint32_t(left + right);
    return 1;
}

}  // namespace Talvo::Play
