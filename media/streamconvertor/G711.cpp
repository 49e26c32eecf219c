/*
 * Converts between 16-bit samples and 8-bit A-law or µ-law codes, by table in one direction and by
 * arithmetic in the other. Both 256-entry tables are built at compile time from the expand
 * functions, so decoding is one lookup per byte, while the compressors search a list of segment
 * end points. The extern "C" functions are instances of two shared loops, which check pointers and
 * length before they write to out or outLen. Nothing is kept between calls.
 */
#include "media/streamconvertor/G711.h"

#include <array>
#include <cstdlib>

namespace Talvo {
namespace StreamConvertor {

namespace {

constexpr int kSignBit = 0x80;
constexpr int kSegmentMask = 0x70;
constexpr int kSegmentShift = 4;
constexpr int kQuantMask = 0x0F;
constexpr unsigned char kAlawToggle = 0x55;  // even bits inverted on the line
constexpr int kUlawBias = 0x84;
constexpr int kUlawClip = 8159;  // largest magnitude on 14 bits before the bias

// A set sign bit means positive here, the reverse of ulawExpand. Code 0xD5 gives 8 and 0x55 gives
// -8, so no A-law code expands to 0.
constexpr short alawExpand(unsigned char code)
{
    const int a = code ^ kAlawToggle;
    int t = (a & kQuantMask) << 4;
    const int segment = (a & kSegmentMask) >> kSegmentShift;
    if (segment == 0) {
        t += 8;
    } else {
        // 0x108 is the implied leading bit 0x100 plus the half step 8. Each segment above 1
        // doubles the step.
        t = (t + 0x108) << (segment - 1);
    }
    return static_cast<short>((a & kSignBit) != 0 ? t : -t);
}

constexpr short ulawExpand(unsigned char code)
{
    const int u = ~code & 0xFF;
    // The bias goes in before the shift and comes out after it: code 0xFF gives 132 - 132 = 0, and
    // 0x00 gives 132 - 32256 = -32124.
    const int t = (((u & kQuantMask) << 3) + kUlawBias) << ((u & kSegmentMask) >> kSegmentShift);
    return static_cast<short>((u & kSignBit) != 0 ? kUlawBias - t : t - kUlawBias);
}

template <short (*Expand)(unsigned char)>
constexpr std::array<short, 256> makeTable()
{
    std::array<short, 256> t{};
    for (int i = 0; i < 256; ++i) {
        t[static_cast<size_t>(i)] = Expand(static_cast<unsigned char>(i));
    }
    return t;
}

constexpr std::array<short, 256> kAlawTable = makeTable<alawExpand>();
constexpr std::array<short, 256> kUlawTable = makeTable<ulawExpand>();

// Segment of a magnitude: the number of the first end point not below it.
int segmentOf(int value, const int* ends, int count)
{
    for (int i = 0; i < count; ++i) {
        if (value <= ends[i]) return i;
    }
    // Above the last end point the result is count, which both compressors test for.
    return count;
}

template <const std::array<short, 256>& Table>
int decode(const unsigned char* in, short* out, int inLen, int* outLen)
{
    if (in == nullptr || out == nullptr || outLen == nullptr) return G711_ERR_NULL;
    if (inLen <= 0) return G711_ERR_LENGTH;
    for (int i = 0; i < inLen; ++i) {
        out[i] = Table[in[i]];
    }
    *outLen = inLen * 2;
    return G711_OK;
}

template <unsigned char (*Compress)(short)>
int encode(const short* in, unsigned char* out, int samples, int* outLen)
{
    if (in == nullptr || out == nullptr || outLen == nullptr) return G711_ERR_NULL;
    if (samples <= 0) return G711_ERR_LENGTH;
    for (int i = 0; i < samples; ++i) {
        out[i] = Compress(in[i]);
    }
    *outLen = samples;
    return G711_OK;
}

}  // namespace

short AlawToLinear(unsigned char a)
{
    return kAlawTable[a];
}

short UlawToLinear(unsigned char u)
{
    return kUlawTable[u];
}

unsigned char LinearToAlaw(short pcm)
{
    static const int kEnds[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    int value = pcm >> 3;  // A-law works on 13 bits
    int mask;
    if (value >= 0) {
        mask = 0xD5;  // sign bit set, even bits toggled
    } else {
        mask = kAlawToggle;
        // The shift rounds down, so -1 to -8 become -1 and then 0, and -32768 becomes 4095, which
        // still fits the last segment.
        value = -value - 1;
    }
    const int segment = segmentOf(value, kEnds, 8);
    if (segment >= 8) return static_cast<unsigned char>(0x7F ^ mask);
    int code = segment << kSegmentShift;
    // Segments 0 and 1 have the same step size, hence the same shift. For pcm 1000, value 125
    // falls in segment 2 and gives code 0x2F, toggled to 0xFA, which decodes to 1008.
    code |= segment < 2 ? (value >> 1) & kQuantMask : (value >> segment) & kQuantMask;
    return static_cast<unsigned char>(code ^ mask);
}

unsigned char LinearToUlaw(short pcm)
{
    static const int kEnds[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};
    int value = pcm >> 2;  // µ-law works on 14 bits
    int mask;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    } else {
        mask = 0xFF;
    }
    // The clip plus the bias of 33 is 8192, one past the last end point, so a clipped sample
    // leaves through the segment 8 return: 32767 gives 0x80.
    if (value > kUlawClip) value = kUlawClip;
    value += kUlawBias >> 2;
    const int segment = segmentOf(value, kEnds, 8);
    if (segment >= 8) return static_cast<unsigned char>(0x7F ^ mask);
    // For pcm 1000, value is 250 + 33 = 283, which is segment 3 and code 0x31; inverted, the byte
    // is 0xCE.
    const int code = (segment << kSegmentShift) | ((value >> (segment + 1)) & kQuantMask);
    return static_cast<unsigned char>(code ^ mask);
}

}  // namespace StreamConvertor
}  // namespace Talvo

using namespace Talvo::StreamConvertor;

extern "C" {

int g711a_Decode(const unsigned char* in, short* out, int inLen, int* outLen)
{
    return decode<kAlawTable>(in, out, inLen, outLen);
}

int g711u_Decode(const unsigned char* in, short* out, int inLen, int* outLen)
{
    return decode<kUlawTable>(in, out, inLen, outLen);
}

int g711a_Encode(const short* in, unsigned char* out, int samples, int* outLen)
{
    return encode<LinearToAlaw>(in, out, samples, outLen);
}

int g711u_Encode(const short* in, unsigned char* out, int samples, int* outLen)
{
    return encode<LinearToUlaw>(in, out, samples, outLen);
}

}  // extern "C"
