/*
 * Encodes a YUV picture in one of several memory layouts as a baseline JPEG in a caller's bounded
 * buffer. JpegEncode has prepare() read the samples through Source into planes padded to whole
 * MCUs, then Encoder transforms, quantizes and Huffman-codes them block by block into Writer. The
 * headers must come first, as they announce the tables, the sampling and the restart interval that
 * the scan relies on. That interval is one MCU row, so a restart marker separates neighbouring
 * rows. Writer remembers an overflow, which JpegEncode turns into a failure with size 0.
 */
#include "play/media/JpegEncode.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace Talvo::Play {

namespace {

constexpr int kBlock = 8;
constexpr int kCoefficients = 64;
// SOF0 stores height and width in 16 bits each, so larger pictures cannot be described.
constexpr int kMaxSide = 65535;
// Moves samples from 0..255 to -128..127, the signed range the JPEG transform expects.
constexpr int kLevelShift = 128;

// Markers.
constexpr uint8_t kMarker = 0xFF;
constexpr uint8_t kSOI = 0xD8;
constexpr uint8_t kEOI = 0xD9;
constexpr uint8_t kDQT = 0xDB;
constexpr uint8_t kSOF0 = 0xC0;
constexpr uint8_t kDRI = 0xDD;
constexpr uint8_t kDHT = 0xC4;
constexpr uint8_t kSOS = 0xDA;
constexpr uint8_t kRST0 = 0xD0;
// Restart markers cycle through RST0 to RST7, then begin again at RST0.
constexpr int kRestartMarkers = 8;

// Segment lengths (length field included).
constexpr int kDqtLength = 0x0084;
// Eight fixed bytes plus three for each of the three components.
constexpr int kSofLength = 0x0011;
constexpr int kDriLength = 0x0004;
// 418 bytes: the length field (2), four tables with a class byte and 16 counts each (68), two DC
// value lists of 12 and two AC lists of 162.
constexpr int kDhtLength = 0x01A2;
constexpr int kSosLength = 0x000C;
// SOI, DQT, SOF0, DRI, DHT, SOS with their markers, and EOI.
constexpr size_t kHeaderBytes = 2 + (2 + kDqtLength) + (2 + kSofLength) + (2 + kDriLength) + (2 + kDhtLength) +
                                (2 + kSosLength) + 2;
// The longest a block can be: DC (16-bit code, 11 extra bits) and 63 AC
// coefficients (16-bit code, 10 extra bits), every byte stuffed.
constexpr size_t kMaxBlockBytes = 2 * ((16 + 11 + 63 * (16 + 10) + 7) / 8);
// Per MCU row: the flush byte and a restart marker.
constexpr size_t kRowOverhead = 3;

// Maps a position in zigzag order to its index in the row-by-row block, so kZigzag[2] = 8 is the
// first coefficient of the second row.
constexpr uint8_t kZigzag[kCoefficients] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// ITU-T T.81 Annex K tables K.1 and K.2, natural order.
constexpr uint8_t kLumaQuant[kCoefficients] = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,  14, 13, 16, 24,  40,  57,
    69, 56, 14, 17, 22,  29,  51,  87,  80, 62, 18, 22, 37,  56,  68,  109, 103, 77, 24, 35, 55,  64,
    81, 104, 113, 92, 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
constexpr uint8_t kChromaQuant[kCoefficients] = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};

// Annex K tables K.3 to K.6: code counts per length 1..16, then the values.
struct HuffmanSpec {
    // bits[0] counts the codes of length 1. The counts must add up to count, because
    // canonicalCodes and the DHT segment walk values by them.
    uint8_t bits[16];
    const uint8_t* values;
    int count;
};

// DC symbols are bit counts of the difference. With 8-bit samples a DC coefficient lies in
// -1024..1016, so a difference reaches at most 2040 in magnitude, which needs 11 bits.
constexpr uint8_t kDcValues[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
// Each AC symbol holds the number of preceding zeros in its high four bits and the coefficient's
// bit count in its low four. 0x42 means four zeros, then a 2-bit value.
constexpr uint8_t kAcLumaValues[162] = {
    0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71,
    0x14, 0x32, 0x81, 0x91, 0xa1, 0x08, 0x23, 0x42, 0xb1, 0xc1, 0x15, 0x52, 0xd1, 0xf0, 0x24, 0x33, 0x62, 0x72,
    0x82, 0x09, 0x0a, 0x16, 0x17, 0x18, 0x19, 0x1a, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x34, 0x35, 0x36, 0x37,
    0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
    0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a, 0x83,
    0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a, 0xa2, 0xa3,
    0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xc2, 0xc3,
    0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda, 0xe1, 0xe2,
    0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf1, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};
constexpr uint8_t kAcChromaValues[162] = {
    0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22,
    0x32, 0x81, 0x08, 0x14, 0x42, 0x91, 0xa1, 0xb1, 0xc1, 0x09, 0x23, 0x33, 0x52, 0xf0, 0x15, 0x62, 0x72, 0xd1,
    0x0a, 0x16, 0x24, 0x34, 0xe1, 0x25, 0xf1, 0x17, 0x18, 0x19, 0x1a, 0x26, 0x27, 0x28, 0x29, 0x2a, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3a, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58,
    0x59, 0x5a, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6a, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7a,
    0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8a, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9a,
    0xa2, 0xa3, 0xa4, 0xa5, 0xa6, 0xa7, 0xa8, 0xa9, 0xaa, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba,
    0xc2, 0xc3, 0xc4, 0xc5, 0xc6, 0xc7, 0xc8, 0xc9, 0xca, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7, 0xd8, 0xd9, 0xda,
    0xe2, 0xe3, 0xe4, 0xe5, 0xe6, 0xe7, 0xe8, 0xe9, 0xea, 0xf2, 0xf3, 0xf4, 0xf5, 0xf6, 0xf7, 0xf8, 0xf9, 0xfa};

// Table classes and ids as DHT writes them, in the order written.
enum HuffmanTable : int { DC_LUMA = 0, AC_LUMA = 1, DC_CHROMA = 2, AC_CHROMA = 3, TABLE_COUNT = 4 };
// The high four bits give the class (0 DC, 1 AC) and the low four the table id (0 luma, 1 chroma).
// The order must match HuffmanTable and kHuffman, as all three share one index.
constexpr uint8_t kTableClassId[TABLE_COUNT] = {0x00, 0x10, 0x01, 0x11};
constexpr HuffmanSpec kHuffman[TABLE_COUNT] = {
    {{0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, kDcValues, 12},
    {{0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d}, kAcLumaValues, 162},
    {{0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, kDcValues, 12},
    {{0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77}, kAcChromaValues, 162},
};

constexpr int countOf(const uint8_t (&bits)[16])
{
    int n = 0;
    for (uint8_t b : bits) {
        n += b;
    }
    return n;
}
// A count that disagrees with its value list would write a corrupt DHT segment, so the build stops
// instead.
static_assert(countOf(kHuffman[DC_LUMA].bits) == 12 && countOf(kHuffman[DC_CHROMA].bits) == 12);
static_assert(countOf(kHuffman[AC_LUMA].bits) == 162 && countOf(kHuffman[AC_CHROMA].bits) == 162);
static_assert(kHeaderBytes == 597);

constexpr uint8_t kZeroRun = 0xF0;  // 16 zeros
constexpr uint8_t kEndOfBlock = 0x00;

// The accurate integer forward DCT (13-bit constants, two extra bits of
// precision after the row pass) with the final division by 8 folded into
// the column pass: the output is the true coefficient.
constexpr int kConstBits = 13;
constexpr int kPass1Bits = 2;
constexpr int kOutputShift = 3;
// Each constant is the factor in its name times 8192 (13 fractional bits): 0.541196100 * 8192
// gives 4433.
constexpr int64_t FIX_0_298631336 = 2446;
constexpr int64_t FIX_0_390180644 = 3196;
constexpr int64_t FIX_0_541196100 = 4433;
constexpr int64_t FIX_0_765366865 = 6270;
constexpr int64_t FIX_0_899976223 = 7373;
constexpr int64_t FIX_1_175875602 = 9633;
constexpr int64_t FIX_1_501321110 = 12299;
constexpr int64_t FIX_1_847759065 = 15137;
constexpr int64_t FIX_1_961570560 = 16069;
constexpr int64_t FIX_2_053119869 = 16819;
constexpr int64_t FIX_2_562915447 = 20995;
constexpr int64_t FIX_3_072711026 = 25172;

// Divides by 2^n, rounding to nearest with halves going up: descale(5, 1) is 3. n must be at least
// 1, since the rounding term shifts by n - 1.
int64_t descale(int64_t x, int n)
{
    return (x + (int64_t{1} << (n - 1))) >> n;
}

// One pass over 8 values at p[0], p[step], ... p[7 * step].
void dctPass(int64_t* p, int step, int evenShift, int oddShift, bool firstPass)
{
    // All eight inputs are folded into sums and differences before anything is stored, which is
    // what allows the pass to write its results over its inputs. The sums feed the even
    // coefficients, the differences the odd ones.
    const int64_t tmp0 = p[0] + p[7 * step];
    int64_t tmp7 = p[0] - p[7 * step];
    const int64_t tmp1 = p[step] + p[6 * step];
    int64_t tmp6 = p[step] - p[6 * step];
    const int64_t tmp2 = p[2 * step] + p[5 * step];
    int64_t tmp5 = p[2 * step] - p[5 * step];
    const int64_t tmp3 = p[3 * step] + p[4 * step];
    int64_t tmp4 = p[3 * step] - p[4 * step];

    const int64_t tmp10 = tmp0 + tmp3;
    const int64_t tmp13 = tmp0 - tmp3;
    const int64_t tmp11 = tmp1 + tmp2;
    const int64_t tmp12 = tmp1 - tmp2;

    // The row pass only scales the even outputs up by 4 and keeps them exact, so evenShift is not
    // used there. The column pass removes that scale together with the factor of 8.
    if (firstPass) {
        p[0] = (tmp10 + tmp11) * (1 << kPass1Bits);
        p[4 * step] = (tmp10 - tmp11) * (1 << kPass1Bits);
    } else {
        p[0] = descale(tmp10 + tmp11, evenShift);
        p[4 * step] = descale(tmp10 - tmp11, evenShift);
    }
    // A rotation done with three multiplications instead of four, sharing z1 between coefficients
    // 2 and 6.
    int64_t z1 = (tmp12 + tmp13) * FIX_0_541196100;
    p[2 * step] = descale(z1 + tmp13 * FIX_0_765366865, oddShift);
    p[6 * step] = descale(z1 - tmp12 * FIX_1_847759065, oddShift);

    // The odd half shares z1 to z5 among its four outputs. tmp4 to tmp7 are scaled in place, so
    // the sums must be taken before the multiplications.
    z1 = tmp4 + tmp7;
    int64_t z2 = tmp5 + tmp6;
    int64_t z3 = tmp4 + tmp6;
    int64_t z4 = tmp5 + tmp7;
    const int64_t z5 = (z3 + z4) * FIX_1_175875602;
    tmp4 *= FIX_0_298631336;
    tmp5 *= FIX_2_053119869;
    tmp6 *= FIX_3_072711026;
    tmp7 *= FIX_1_501321110;
    z1 *= -FIX_0_899976223;
    z2 *= -FIX_2_562915447;
    z3 = z3 * -FIX_1_961570560 + z5;
    z4 = z4 * -FIX_0_390180644 + z5;
    p[7 * step] = descale(tmp4 + z1 + z3, oddShift);
    p[5 * step] = descale(tmp5 + z2 + z4, oddShift);
    p[3 * step] = descale(tmp6 + z2 + z3, oddShift);
    p[step] = descale(tmp7 + z1 + z4, oddShift);
}

// Rows go first, columns second, and the shifts depend on that order. For a flat block of 72, the
// row pass gives 72 * 8 * 4 = 2304 at the start of each row, and the column pass gives 2304 * 8 /
// 32 = 576, the true DC value of 8 * 72.
void forwardDct(int64_t* block)
{
    for (int row = 0; row < kBlock; ++row) {
        dctPass(block + row * kBlock, 1, 0, kConstBits - kPass1Bits, true);
    }
    for (int column = 0; column < kBlock; ++column) {
        dctPass(block + column, kBlock, kPass1Bits + kOutputShift, kConstBits + kPass1Bits + kOutputShift, false);
    }
}

enum class Sampling { S420, S422, S444 };

// Groups the layouts by chroma resolution and leaves s unset when it returns false, so callers
// must check the result before using it.
bool samplingOf(int yuvType, Sampling& s)
{
    switch (yuvType) {
    case JPEG_YUV_UYVY:
    case JPEG_YUV_YUYV:
        s = Sampling::S422;
        return true;
    case JPEG_YUV_I420:
    case JPEG_YUV_YV12_WIDE:
    case JPEG_YUV_I420_WIDE:
    case JPEG_YUV_CR_CB_ROWS:
    case JPEG_YUV_CB_CR_ROWS:
    case JPEG_YUV_NV12:
        s = Sampling::S420;
        return true;
    case JPEG_YUV_CRCBY:
        s = Sampling::S444;
        return true;
    default:
        return false;
    }
}

// The MCU is the smallest unit of the interleaved scan: its luma blocks followed by one Cb and one
// Cr block. 4:2:0 covers 16 x 16 pixels with four luma blocks, 4:2:2 covers 16 x 8 with two.
struct Geometry {
    Sampling sampling;
    int mcuWidth;
    int mcuHeight;
    int lumaBlocks;  // per MCU
};

Geometry geometryOf(Sampling s)
{
    switch (s) {
    case Sampling::S420:
        return {s, 16, 16, 4};
    case Sampling::S422:
        return {s, 16, 8, 2};
    default:
        return {s, 8, 8, 1};
    }
}

// Luma's horizontal factor is in the high four bits and its vertical one in the low four, relative
// to chroma, which headers() writes as 0x11.
uint8_t samplingFactors(Sampling s)
{
    return s == Sampling::S420 ? 0x22 : s == Sampling::S422 ? 0x21 : 0x11;
}

// Works for any nonzero step, not just powers of two: roundUp(1080, 16) is 1095 / 16 * 16 = 1088.
size_t roundUp(size_t value, size_t to)
{
    return (value + to - 1) / to * to;
}

// Where the samples of a layout lie.
class Source {
public:
    // Keeps only the pointer, so the picture must outlive the object. m_w4 is the row length of
    // the layouts padded to a multiple of 4, and the chroma sizes round up so that an odd last
    // column or row keeps its sample.
    Source(const unsigned char* in, int type, int width, int height)
        : m_in(in), m_type(type), m_width(width), m_height(height), m_w4(static_cast<size_t>(roundUp(width, 4))),
          m_cw((width + 1) / 2), m_ch((height + 1) / 2)
    {
    }

    // Reads no samples, so it also works with a null picture. A 5 x 3 I420 picture needs 15 + 2 *
    // 3 * 2 = 27 bytes, while I420_WIDE has rows of 8 in all three planes and needs 24 + 2 * 8 * 2
    // = 56.
    size_t bytes() const
    {
        const size_t w = static_cast<size_t>(m_width);
        const size_t h = static_cast<size_t>(m_height);
        switch (m_type) {
        case JPEG_YUV_UYVY:
        case JPEG_YUV_YUYV:
            return packedRow() * h;
        case JPEG_YUV_I420:
            return w * h + 2 * static_cast<size_t>(m_cw) * static_cast<size_t>(m_ch);
        case JPEG_YUV_YV12_WIDE:
        case JPEG_YUV_I420_WIDE:
            return m_w4 * h + 2 * m_w4 * static_cast<size_t>(m_ch);
        case JPEG_YUV_CR_CB_ROWS:
        case JPEG_YUV_CB_CR_ROWS:
        case JPEG_YUV_NV12:
            return m_w4 * h + m_w4 * static_cast<size_t>(m_ch);
        case JPEG_YUV_CRCBY:
            return 4 * w * h;
        default:
            return 0;
        }
    }

    // In the packed 4:2:2 layouts two pixels share four bytes. For UYVY and x = 3 the offset is 4
    // + 1 + 2 = 7, the second luma byte of the second group. Coordinates are not checked, so the
    // caller must keep them inside the picture.
    uint8_t luma(int x, int y) const
    {
        const size_t X = static_cast<size_t>(x);
        const size_t Y = static_cast<size_t>(y);
        switch (m_type) {
        case JPEG_YUV_UYVY:
            return m_in[Y * packedRow() + X / 2 * 4 + 1 + X % 2 * 2];
        case JPEG_YUV_YUYV:
            return m_in[Y * packedRow() + X / 2 * 4 + X % 2 * 2];
        case JPEG_YUV_I420:
            return m_in[Y * static_cast<size_t>(m_width) + X];
        case JPEG_YUV_CRCBY:
            return m_in[(Y * static_cast<size_t>(m_width) + X) * 4 + 2];
        default:
            return m_in[Y * m_w4 + X];
        }
    }

    // Chroma sample (cx, cy) of the layout's own chroma grid.
    void chroma(int cx, int cy, uint8_t& cb, uint8_t& cr) const
    {
        const size_t X = static_cast<size_t>(cx);
        const size_t Y = static_cast<size_t>(cy);
        const size_t h = static_cast<size_t>(m_height);
        const size_t ch = static_cast<size_t>(m_ch);
        // The wide layouts use a full m_w4 bytes per chroma row in separate planes. The row
        // layouts put both components side by side in one such row, the second starting at m_w4 /
        // 2, and NV12 alternates them byte by byte.
        switch (m_type) {
        case JPEG_YUV_UYVY:
            cb = m_in[Y * packedRow() + X * 4];
            cr = m_in[Y * packedRow() + X * 4 + 2];
            return;
        case JPEG_YUV_YUYV:
            cb = m_in[Y * packedRow() + X * 4 + 1];
            cr = m_in[Y * packedRow() + X * 4 + 3];
            return;
        case JPEG_YUV_I420: {
            const size_t plane = static_cast<size_t>(m_cw) * ch;
            const size_t at = static_cast<size_t>(m_width) * h + Y * static_cast<size_t>(m_cw) + X;
            cb = m_in[at];
            cr = m_in[at + plane];
            return;
        }
        case JPEG_YUV_YV12_WIDE:
            cr = m_in[m_w4 * h + Y * m_w4 + X];
            cb = m_in[m_w4 * h + m_w4 * ch + Y * m_w4 + X];
            return;
        case JPEG_YUV_I420_WIDE:
            cb = m_in[m_w4 * h + Y * m_w4 + X];
            cr = m_in[m_w4 * h + m_w4 * ch + Y * m_w4 + X];
            return;
        case JPEG_YUV_CR_CB_ROWS:
            cr = m_in[m_w4 * h + Y * m_w4 + X];
            cb = m_in[m_w4 * h + Y * m_w4 + m_w4 / 2 + X];
            return;
        case JPEG_YUV_CB_CR_ROWS:
            cb = m_in[m_w4 * h + Y * m_w4 + X];
            cr = m_in[m_w4 * h + Y * m_w4 + m_w4 / 2 + X];
            return;
        case JPEG_YUV_NV12:
            cb = m_in[m_w4 * h + Y * m_w4 + 2 * X];
            cr = m_in[m_w4 * h + Y * m_w4 + 2 * X + 1];
            return;
        default:  // JPEG_YUV_CRCBY
            // Four bytes per pixel: Cr, Cb, luma and a fourth that is not read. Chroma has full
            // resolution here, so cx and cy are pixel coordinates.
            cr = m_in[(Y * static_cast<size_t>(m_width) + X) * 4];
            cb = m_in[(Y * static_cast<size_t>(m_width) + X) * 4 + 1];
            return;
        }
    }

private:
    // Four bytes per pair of pixels, with an odd last pixel still taking a whole group: a width of
    // 5 gives 12 bytes.
    size_t packedRow() const { return 4 * static_cast<size_t>(m_cw); }

    const unsigned char* m_in;
    int m_type;
    int m_width;
    int m_height;
    size_t m_w4;
    int m_cw;
    int m_ch;
};

// The picture padded to whole MCUs, luma in full range.
struct Planes {
    int lumaWidth = 0;
    int lumaHeight = 0;
    int chromaWidth = 0;
    int chromaHeight = 0;
    std::vector<uint8_t> y, cb, cr;
};

// Stretches video-range luma to the full range that JPEG viewers assume: 16 becomes 0, 126 becomes
// 128 and 235 becomes 255. Values outside 16..235 are clamped, as the result would not fit a byte.
// Chroma is passed on unchanged.
uint8_t fullRange(uint8_t y)
{
    const int v = (static_cast<int>(y) - 16) * 255 / 219;
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Fills p with samples in one common form, so the encoder need not know the input layout. Width
// and height must be at least 1, because the padding repeats the sample at width - 1 or height -
// 1. False means the planes could not be allocated.
bool prepare(const Source& source, const Geometry& g, int width, int height, Planes& p)
{
    p.lumaWidth = static_cast<int>(roundUp(width, g.mcuWidth));
    p.lumaHeight = static_cast<int>(roundUp(height, g.mcuHeight));
    const bool halfWidth = g.sampling != Sampling::S444;
    const bool halfHeight = g.sampling == Sampling::S420;
    p.chromaWidth = halfWidth ? p.lumaWidth / 2 : p.lumaWidth;
    p.chromaHeight = halfHeight ? p.lumaHeight / 2 : p.lumaHeight;
    try {
        p.y.resize(static_cast<size_t>(p.lumaWidth) * p.lumaHeight);
        p.cb.resize(static_cast<size_t>(p.chromaWidth) * p.chromaHeight);
        p.cr.resize(p.cb.size());
    } catch (const std::bad_alloc&) {
        std::printf("memory error!\n");
        return false;
    }
    // Samples beyond the picture repeat the last one of the row, rows
    // beyond it the row above.
    for (int y = 0; y < p.lumaHeight; ++y) {
        const int sy = y < height ? y : height - 1;
        uint8_t* row = p.y.data() + static_cast<size_t>(y) * p.lumaWidth;
        for (int x = 0; x < p.lumaWidth; ++x) {
            row[x] = fullRange(source.luma(x < width ? x : width - 1, sy));
        }
    }
    // The real chroma size rounds up, while the padded one is a multiple of 8. For 4:2:0 and a
    // width of 5, three columns are read and columns 3 to 7 repeat column 2.
    const int sourceWidth = halfWidth ? (width + 1) / 2 : width;
    const int sourceHeight = halfHeight ? (height + 1) / 2 : height;
    for (int y = 0; y < p.chromaHeight; ++y) {
        const int sy = y < sourceHeight ? y : sourceHeight - 1;
        const size_t at = static_cast<size_t>(y) * p.chromaWidth;
        for (int x = 0; x < p.chromaWidth; ++x) {
            source.chroma(x < sourceWidth ? x : sourceWidth - 1, sy, p.cb[at + x], p.cr[at + x]);
        }
    }
    return true;
}

// Both arrays are indexed by symbol. A size of 0 marks a symbol that has no code in the table.
struct HuffmanCodes {
    uint16_t code[256] = {};
    uint8_t size[256] = {};
};

// Gives out consecutive codes within a length and appends a 0 bit when moving to the next. A
// decoder rebuilds the same codes from the counts alone. For luma DC, value 0 gets 00, values 1 to
// 5 get 010 to 110, and value 6 gets 1110.
HuffmanCodes canonicalCodes(const HuffmanSpec& spec)
{
    HuffmanCodes h;
    unsigned code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        for (int i = 0; i < spec.bits[length - 1]; ++i) {
            h.code[spec.values[k]] = static_cast<uint16_t>(code);
            h.size[spec.values[k]] = static_cast<uint8_t>(length);
            ++code;
            ++k;
        }
        code <<= 1;
    }
    return h;
}

// Writes into a bounded buffer; once full, everything else is dropped and
// overflow() tells.
class Writer {
public:
    Writer(unsigned char* out, size_t capacity) : m_out(out), m_capacity(capacity) {}

    void byte(uint8_t b)
    {
        if (m_pos < m_capacity) {
            m_out[m_pos++] = b;
        } else {
            m_overflow = true;
        }
    }
    // JPEG stores 16-bit fields with the high byte first.
    void word(int w)
    {
        byte(static_cast<uint8_t>(w >> 8));
        byte(static_cast<uint8_t>(w));
    }
    // Bypasses the bit accumulator, so pending entropy bits must be flushed before a marker is
    // written.
    void marker(uint8_t code)
    {
        byte(kMarker);
        byte(code);
    }
    // Entropy-coded bits, most significant first, with 0x00 after each 0xFF.
    void bits(unsigned value, int count)
    {
        // The mask keeps just the low count bits, so callers may pass a negative number cast to
        // unsigned. At most 7 bits are left over from the previous call, so a 16-bit code makes 23
        // and fits the 32-bit accumulator.
        m_acc = (m_acc << count) | (value & ((1u << count) - 1));
        m_count += count;
        while (m_count >= 8) {
            const uint8_t b = static_cast<uint8_t>(m_acc >> (m_count - 8));
            byte(b);
            // In the scan 0xFF introduces a marker; the zero after it tells a decoder that it is
            // data.
            if (b == kMarker) {
                byte(0);
            }
            m_count -= 8;
            m_acc &= (1u << m_count) - 1;
        }
    }
    // Completes the last byte with 1 bits.
    void flush()
    {
        // With 3 bits pending, five 1 bits are added. Nothing is written when the stream already
        // ends on a byte boundary.
        if (m_count > 0) {
            bits((1u << (8 - m_count)) - 1, 8 - m_count);
        }
    }
    size_t size() const { return m_pos; }
    bool overflow() const { return m_overflow; }

private:
    unsigned char* m_out;
    size_t m_capacity;
    size_t m_pos = 0;
    bool m_overflow = false;
    uint32_t m_acc = 0;
    int m_count = 0;
};

// The number of bits in the magnitude, which JPEG uses as the size class: 0 gives 0, both 5 and -5
// give 3.
int category(int value)
{
    unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
    int n = 0;
    while (magnitude != 0) {
        ++n;
        magnitude >>= 1;
    }
    return n;
}

// Holds the tables and the state that runs through the scan: one DC prediction per component and
// the next restart number. It refers to the writer without owning it. Calls must follow the order
// headers(), then block() with restart() between rows, then finish().
class Encoder {
public:
    Encoder(Writer& writer, int quality) : m_w(writer)
    {
        // Quality is clamped to 1..100 and becomes a percentage for the base tables: 50 gives 100,
        // 75 gives 50 and 10 gives 500. At 100 the scale is 0 and scaled() raises each entry to 1,
        // the finest step.
        const int q = quality < 1 ? 1 : quality > 100 ? 100 : quality;
        const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
        for (int i = 0; i < kCoefficients; ++i) {
            // Stored in zigzag order, the order in which DQT lists the entries and block() visits
            // the coefficients.
            m_quant[0][i] = scaled(kLumaQuant[kZigzag[i]], scale);
            m_quant[1][i] = scaled(kChromaQuant[kZigzag[i]], scale);
        }
        for (int t = 0; t < TABLE_COUNT; ++t) {
            m_codes[t] = canonicalCodes(kHuffman[t]);
        }
    }

    void headers(int width, int height, Sampling sampling, int restartInterval)
    {
        m_w.marker(kSOI);
        m_w.marker(kDQT);
        m_w.word(kDqtLength);
        for (int t = 0; t < 2; ++t) {
            // The high four bits are 0 for 8-bit entries, the low four are the table id that SOF0
            // refers to.
            m_w.byte(static_cast<uint8_t>(t));
            for (int i = 0; i < kCoefficients; ++i) {
                m_w.byte(static_cast<uint8_t>(m_quant[t][i]));
            }
        }
        m_w.marker(kSOF0);
        m_w.word(kSofLength);
        // Sample precision in bits. The height goes before the width, as the frame header
        // requires.
        m_w.byte(8);
        m_w.word(height);
        m_w.word(width);
        m_w.byte(3);
        // Component id, sampling factors and quantization table: luma uses table 0, both chroma
        // components table 1.
        const uint8_t components[3][3] = {{1, samplingFactors(sampling), 0}, {2, 0x11, 1}, {3, 0x11, 1}};
        for (const auto& c : components) {
            m_w.byte(c[0]);
            m_w.byte(c[1]);
            m_w.byte(c[2]);
        }
        m_w.marker(kDRI);
        m_w.word(kDriLength);
        // Counted in MCUs. It has to equal the number of blocks groups sent between two restart()
        // calls, which is one row of MCUs.
        m_w.word(restartInterval);
        m_w.marker(kDHT);
        m_w.word(kDhtLength);
        for (int t = 0; t < TABLE_COUNT; ++t) {
            m_w.byte(kTableClassId[t]);
            for (uint8_t b : kHuffman[t].bits) {
                m_w.byte(b);
            }
            for (int i = 0; i < kHuffman[t].count; ++i) {
                m_w.byte(kHuffman[t].values[i]);
            }
        }
        m_w.marker(kSOS);
        m_w.word(kSosLength);
        m_w.byte(3);
        // Component id, then the DC table in the high four bits and the AC table in the low four.
        const uint8_t scan[3][2] = {{1, 0x00}, {2, 0x11}, {3, 0x11}};
        for (const auto& s : scan) {
            m_w.byte(s[0]);
            m_w.byte(s[1]);
        }
        // Coefficients 0 to 63 with no successive approximation, the values a baseline scan has to
        // carry.
        m_w.byte(0);
        m_w.byte(63);
        m_w.byte(0);
        resetPredictions();
    }

    // component: 0 luma, 1 Cb, 2 Cr.
    void block(const std::vector<uint8_t>& plane, int stride, int x, int y, int component)
    {
        // The 8 x 8 block at (x, y) must lie wholly inside the plane, which the padding in
        // prepare() ensures.
        int64_t b[kCoefficients];
        for (int r = 0; r < kBlock; ++r) {
            const uint8_t* row = plane.data() + static_cast<size_t>(y + r) * stride + x;
            for (int c = 0; c < kBlock; ++c) {
                b[r * kBlock + c] = static_cast<int64_t>(row[c]) - kLevelShift;
            }
        }
        forwardDct(b);
        const int table = component == 0 ? 0 : 1;
        int zz[kCoefficients];
        for (int i = 0; i < kCoefficients; ++i) {
            const int64_t c = b[kZigzag[i]];
            const int64_t q = m_quant[table][i];
            // Divides the magnitude and restores the sign, so halves round away from zero alike on
            // both sides. With q = 16, a coefficient of -25 gives (25 + 8) / 16 = 2 and is stored
            // as -2.
            const int64_t magnitude = ((c < 0 ? -c : c) + q / 2) / q;
            zz[i] = static_cast<int>(c < 0 ? -magnitude : magnitude);
        }
        const HuffmanCodes& dc = m_codes[component == 0 ? DC_LUMA : DC_CHROMA];
        const HuffmanCodes& ac = m_codes[component == 0 ? AC_LUMA : AC_CHROMA];
        // DC is coded as the difference from the previous block of the same component, so the
        // order of the blocks matters.
        const int diff = zz[0] - m_dc[component];
        m_dc[component] = zz[0];
        const int size = category(diff);
        m_w.bits(dc.code[size], dc.size[size]);
        if (size > 0) {
            // Negative values are sent as value - 1 in the low size bits, which makes their first
            // bit 0: 3 is sent as 11, -3 as 00 and -2 as 01.
            m_w.bits(static_cast<unsigned>(diff < 0 ? diff - 1 : diff), size);
        }
        int run = 0;
        for (int k = 1; k < kCoefficients; ++k) {
            if (zz[k] == 0) {
                ++run;
                continue;
            }
            // A symbol can express at most 15 zeros. Twenty zeros followed by 3 give one kZeroRun,
            // then symbol 0x42 with the bits 11. Testing this only at a nonzero coefficient avoids
            // such codes for trailing zeros.
            while (run > 15) {
                m_w.bits(ac.code[kZeroRun], ac.size[kZeroRun]);
                run -= 16;
            }
            const int s = category(zz[k]);
            const int symbol = (run << 4) | s;
            m_w.bits(ac.code[symbol], ac.size[symbol]);
            m_w.bits(static_cast<unsigned>(zz[k] < 0 ? zz[k] - 1 : zz[k]), s);
            run = 0;
        }
        // One code stands for all remaining zeros. When coefficient 63 is nonzero, run is 0 and
        // the block is already complete without it.
        if (run > 0) {
            m_w.bits(ac.code[kEndOfBlock], ac.size[kEndOfBlock]);
        }
    }

    void restart()
    {
        // The marker must start on a byte boundary. Decoders clear their DC predictions at a
        // restart marker, so the encoder has to do the same or the next row would decode with
        // wrong brightness and colour.
        m_w.flush();
        m_w.marker(static_cast<uint8_t>(kRST0 + m_restart));
        m_restart = (m_restart + 1) % kRestartMarkers;
        resetPredictions();
    }

    void finish()
    {
        m_w.flush();
        m_w.marker(kEOI);
    }

private:
    static int scaled(int entry, int scale)
    {
        // Scales with rounding and keeps the step in 1..255. Zero would cause a division by zero
        // in block(), and more than 255 would not fit the 8-bit entries. At quality 75, 16 becomes
        // (16 * 50 + 50) / 100 = 8.
        const int v = (entry * scale + 50) / 100;
        return v < 1 ? 1 : v > 255 ? 255 : v;
    }
    void resetPredictions() { m_dc[0] = m_dc[1] = m_dc[2] = 0; }

    Writer& m_w;
    int m_quant[2][kCoefficients];
    HuffmanCodes m_codes[TABLE_COUNT];
    int m_dc[3] = {};
    int m_restart = 0;
};

}  // namespace

// Bytes that JpegEncode reads for this layout and size, or 0 for an unknown layout or an empty
// picture. Source gets no picture because only its size calculation is used.
size_t JpegInputSize(int yuvType, int width, int height)
{
    Sampling s;
    if (!samplingOf(yuvType, s) || width < 1 || height < 1) {
        return 0;
    }
    return Source(nullptr, yuvType, width, height).bytes();
}

// An upper bound rather than an estimate. For 1920 x 1080 in 4:2:0 there are 120 x 68 MCUs of six
// blocks, so 48960 blocks of 418 bytes plus 597 header bytes and 68 * 3 for the rows, 20466081 in
// all.
size_t JpegMaxOutputSize(int yuvType, int width, int height)
{
    Sampling s;
    if (!samplingOf(yuvType, s) || width < 1 || height < 1) {
        return 0;
    }
    const Geometry g = geometryOf(s);
    const size_t columns = roundUp(static_cast<size_t>(width), static_cast<size_t>(g.mcuWidth)) / g.mcuWidth;
    const size_t rows = roundUp(static_cast<size_t>(height), static_cast<size_t>(g.mcuHeight)) / g.mcuHeight;
    const size_t blocks = columns * rows * static_cast<size_t>(g.lumaBlocks + 2);
    return kHeaderBytes + blocks * kMaxBlockBytes + rows * kRowOverhead;
}

// Returns 1 with the written length in size, or 0. The length of yuv is not passed in, so the
// caller must make sure it holds at least JpegInputSize() bytes.
int JpegEncode(unsigned char* out, const unsigned char* yuv, int* size, int width, int height, int yuvType,
               int quality)
{
    if (out == nullptr || yuv == nullptr || size == nullptr) {
        return 0;
    }
    // The room has to be read before size is cleared; clearing it early makes the later failures
    // report 0 bytes. A negative size counts as no room.
    const size_t capacity = *size > 0 ? static_cast<size_t>(*size) : 0;
    *size = 0;
    Sampling sampling;
    if (!samplingOf(yuvType, sampling)) {
        std::printf("Illegal YUVtype.\n");
        return 0;
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        return 0;
    }
    const Geometry g = geometryOf(sampling);
    Planes p;
    if (!prepare(Source(yuv, yuvType, width, height), g, width, height, p)) {
        return 0;
    }
    Writer writer(out, capacity);
    Encoder encoder(writer, quality);
    const int columns = p.lumaWidth / g.mcuWidth;
    const int rows = p.lumaHeight / g.mcuHeight;
    encoder.headers(width, height, sampling, columns);
    // Overflow is tested once per row, which ends the work early when the buffer is full; the
    // writer itself drops the excess bytes within a row.
    for (int my = 0; my < rows && !writer.overflow(); ++my) {
        for (int mx = 0; mx < columns; ++mx) {
            const int lx = mx * g.mcuWidth;
            const int ly = my * g.mcuHeight;
            // Luma blocks go left to right, then top to bottom within the MCU, followed by Cb and
            // Cr. Decoders rely on this order, as the stream does not label blocks.
            encoder.block(p.y, p.lumaWidth, lx, ly, 0);
            if (g.lumaBlocks >= 2) {
                encoder.block(p.y, p.lumaWidth, lx + kBlock, ly, 0);
            }
            if (g.lumaBlocks == 4) {
                encoder.block(p.y, p.lumaWidth, lx, ly + kBlock, 0);
                encoder.block(p.y, p.lumaWidth, lx + kBlock, ly + kBlock, 0);
            }
            // Each MCU has one 8 x 8 block of each chroma component.
            const int cx = mx * kBlock;
            const int cy = my * kBlock;
            encoder.block(p.cb, p.chromaWidth, cx, cy, 1);
            encoder.block(p.cr, p.chromaWidth, cx, cy, 2);
        }
        // No restart marker follows the last row, since the end marker comes next.
        if (my + 1 < rows) {
            encoder.restart();
        }
    }
    encoder.finish();
    // Checked after finish(), because the last bits or the end marker may be what no longer fits.
    // out then holds a truncated image, and size stays 0.
    if (writer.overflow()) {
        return 0;
    }
    *size = static_cast<int>(writer.size());
    return 1;
}

}  // namespace Talvo::Play
