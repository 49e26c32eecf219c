/*
 * Turns 16-bit PCM into the bytes of a talk format inside a buffer that each encoder owns.
 * CAudioEncoderManager picks the encoder class by type number, has init allocate the buffer and
 * hands the object out as an opaque handle; encode checks the room with fits and writes at the
 * caller's offset. The G.711 encoders look samples up in tables derived from the decoding
 * formulas, so coding a sample costs one array read. A result stays in the buffer until a later
 * encode writes over it or the encoder is released.
 */
#include "components/talk/AudioEncoder.h"

#include <cstring>
#include <new>

namespace Talvo::Mobile::Talk {

namespace {

int16_t sampleAt(const uint8_t* src, int i)
{
    // Copied bytewise because `src` need not be aligned for int16_t; `i` counts samples, so sample
    // 3 starts at byte 6.
    int16_t s;
    std::memcpy(&s, src + 2 * i, sizeof s);
    return s;
}

// Decoded value of a G.711 code word (ITU-T G.711, 16-bit scale).
int alawToLinear(uint8_t code)
{
    code ^= 0x55;
    int value = (code & 0x0F) << 4;
    int seg = (code & 0x70) >> 4;
    // The 8 puts segment 0 values in the middle of their 16-wide step. For 0xAA the XOR gives
    // 0xFF: 240 + 264 = 504, shifted by 6, is +32256.
    if (seg == 0) value += 8;
    else value = (value + 0x108) << (seg - 1);
    return (code & 0x80) ? value : -value;
}

int ulawToLinear(uint8_t code)
{
    code = static_cast<uint8_t>(~code);
    // The bias 0x84 goes in before the shift and comes off afterwards: 0xFF decodes to 0, and 0x80
    // (inverted 0x7F) to (120 + 132) * 128 - 132 = 32124.
    int value = (((code & 0x0F) << 3) + 0x84) << ((code & 0x70) >> 4);
    return (code & 0x80) ? (0x84 - value) : (value - 0x84);
}

// Code words by sample on a 14-bit grid (the sample's top 14 bits): each
// magnitude gets the level whose decision interval holds it, the decision
// points lying halfway between neighbouring decoded levels (rounded on the
// grid); negative samples take the mirrored level with the sign bit flipped.
struct LawTable {
    uint8_t code[16384];

    LawTable(int (*decode)(uint8_t), uint8_t positiveMask)
    {
        int threshold[127];
        // A sum halved is the midpoint and a further division by 4 reaches the 14-bit grid, hence
        // the shift by 3. A-law levels 0 and 1 decode to 8 and 24, so threshold[0] is 36 >> 3 = 4,
        // which is sample 16.
        for (int i = 0; i < 127; ++i)
            threshold[i] = (decode(static_cast<uint8_t>(i ^ positiveMask)) +
                            decode(static_cast<uint8_t>((i + 1) ^ positiveMask)) + 4) >>
                           3;
        // Thresholds rise with the level, so one forward pass is enough and `level` never has to
        // go back.
        int level = 0;
        for (int magnitude = 0; magnitude <= 8192; ++magnitude) {
            while (level < 127 && magnitude >= threshold[level]) ++level;
            // The positive side ends at 8191, the negative one at 8192 (sample -32768), and zero
            // counts as positive; the two conditions thus fill each of the 16384 entries once.
            if (magnitude < 8192) code[8192 + magnitude] = static_cast<uint8_t>(level ^ positiveMask);
            if (magnitude > 0) code[8192 - magnitude] = static_cast<uint8_t>(level ^ positiveMask ^ 0x80);
        }
    }

    // The sum is an int between 0 and 65535, so the index stays within 0..16383; sample -1 lands
    // on 8191, which is magnitude 1 of the negative side.
    uint8_t operator()(int16_t sample) const { return code[(sample + 32768) >> 2]; }
};

const LawTable& alawTable()
{
    static const LawTable table(alawToLinear, 0xD5);
    return table;
}

const LawTable& ulawTable()
{
    static const LawTable table(ulawToLinear, 0xFF);
    return table;
}

}  // namespace

uint8_t linearToAlaw(int16_t sample)
{
    return alawTable()(sample);
}

uint8_t linearToUlaw(int16_t sample)
{
    return ulawTable()(sample);
}

CAudioEncoder::~CAudioEncoder()
{
    freeBuffer();
}

int CAudioEncoder::init(int, int, int, int)
{
    allocBuffer();
    return 0;
}

int CAudioEncoder::uninit()
{
    freeBuffer();
    return 0;
}

void CAudioEncoder::allocBuffer()
{
    if (!m_buffer) m_buffer = new uint8_t[kEncoderBufferSize]();
}

void CAudioEncoder::freeBuffer()
{
    delete[] m_buffer;
    // Null lets the destructor free again after uninit, and makes encode answer -1 until the next
    // init.
    m_buffer = nullptr;
}

bool CAudioEncoder::fits(int offset, int srcLen, int resultLen)
{
    // Bounding `offset` first keeps the subtraction from overflowing. At offset 28 a result may
    // have 8192 - 8 - 28 = 8156 bytes.
    return offset >= 0 && srcLen >= 0 && offset <= kEncoderBufferSize &&
           resultLen <= kEncoderBufferSize - kEncoderTrailerRoom - offset;
}

int CRawPcmEncoder::encode(const uint8_t* src, int srcLen, uint8_t** out, int offset, int* outLen)
{
    if (!m_buffer || !out || !outLen || (srcLen > 0 && !src) || !fits(offset, srcLen, srcLen)) return -1;
    if (srcLen > 0) std::memcpy(m_buffer + offset, src, static_cast<size_t>(srcLen));
    *out = m_buffer;
    *outLen = srcLen;
    return 0;
}

int CG711AAudioEncoder::encode(const uint8_t* src, int srcLen, uint8_t** out, int offset, int* outLen)
{
    if (!m_buffer || !out || !outLen || (srcLen > 0 && !src) || !fits(offset, srcLen, srcLen / 2)) return -1;
    const LawTable& law = alawTable();
    // An odd last byte is dropped: 1025 bytes give 512 code words.
    int n = srcLen / 2;
    for (int i = 0; i < n; ++i) m_buffer[offset + i] = law(sampleAt(src, i));
    *out = m_buffer;
    *outLen = n;
    return 0;
}

int CG711UAudioEncoder::encode(const uint8_t* src, int srcLen, uint8_t** out, int offset, int* outLen)
{
    if (!m_buffer || !out || !outLen || (srcLen > 0 && !src) || !fits(offset, srcLen, srcLen / 2)) return -1;
    const LawTable& law = ulawTable();
    int n = srcLen / 2;
    for (int i = 0; i < n; ++i) m_buffer[offset + i] = law(sampleAt(src, i));
    *out = m_buffer;
    *outLen = n;
    return 0;
}

void* CAudioEncoderManager::getAudioEncoder(const __AENC_OPEN_PARAM& param)
{
    CAudioEncoder* encoder = nullptr;
    switch (param.nEncodeType) {
    case kAudioTypePcm:
    case kAudioTypePcm16: encoder = new (std::nothrow) CRawPcmEncoder; break;
    case kAudioTypeG711A: encoder = new (std::nothrow) CG711AAudioEncoder; break;
    case kAudioTypeG711U: encoder = new (std::nothrow) CG711UAudioEncoder; break;
    default: return nullptr;
    }
    if (!encoder) return nullptr;
    if (encoder->init(param.nBitsPerSample, param.nSampleRate,
                      static_cast<int>(static_cast<int64_t>(param.nSampleRate) * param.nBitsPerSample), 1) < 0) {
        delete encoder;
        return nullptr;
    }
    // The void pointer must be made from an IAudioEncoder*, since encode and releaseAudioEncoder
    // cast it back to exactly that type.
    return static_cast<IAudioEncoder*>(encoder);
}

void CAudioEncoderManager::releaseAudioEncoder(void* handle)
{
    if (!handle) return;
    auto* encoder = static_cast<IAudioEncoder*>(handle);
    encoder->uninit();
    delete encoder;
}

int CAudioEncoderManager::encode(void* handle, const __AENC_INPUT_PARAM& input, __AENC_OUTPUT_PARAM& output)
{
    if (!handle) return -1;
    return static_cast<IAudioEncoder*>(handle)->encode(input.pSrc, input.nSrcLen, &output.pOut, output.nOffset,
                                                       &output.nOutLen);
}

}  // namespace Talvo::Mobile::Talk
