/*
 * Computes the decoder's block arithmetic: the inverse DCT, intra inverse quantisation, writing or
 * adding 8x8 blocks, and half-sample prediction. The macroblock code reaches these functions
 * through one static table, which BuildKernels fills and GetKernels hands out by reference; until
 * BuildKernels has run, its pointers are null. An intra block passes through a dequantiser, the
 * inverse DCT and the copy, while an inter block needs its prediction in the picture first, then
 * the inverse DCT and the add.
 */
#include "play/media/mpeg4/Mpeg4Kernels.h"

#include <algorithm>

namespace Talvo::Play::Mpeg4 {

namespace {

// The row pass leaves values 8 times too large and the column shift removes the rest: a lone DC of
// 8 becomes (65536 + 16384 * 8) >> 11 = 96 in row 0, and 96 >> 6 gives samples of 1.
constexpr int kRowShift = 11;
constexpr int kColumnShift = 6;
constexpr int32_t kCoefficientMin = -2048;
constexpr int32_t kCoefficientMax = 2047;

// c1..c7 of each row pair: row 0 and 4, 1 and 7, 2 and 6, 3 and 5.
constexpr int32_t kRowConstants[4][7] = {
    {22725, 21407, 19266, 16384, 12873, 8867, 4520},
    {31521, 29692, 26722, 22725, 17855, 12299, 6270},
    {29692, 27969, 25172, 21407, 16819, 11585, 5906},
    {26722, 25172, 22654, 19266, 15137, 10426, 5315},
};
constexpr int kRowPair[8] = {0, 1, 2, 3, 0, 3, 2, 1};
// Row 0's 65536 is 32 << 11, the half that the column shift needs to round. An all-zero row 1 or 2
// still comes out as 1 (3597 >> 11, 2260 >> 11); all-zero rows 3 to 7 come out as 0.
constexpr int32_t kRowRounder[8] = {65536, 3597, 2260, 1203, 0, 120, 512, 512};

// tan(pi/16), tan(pi/8), tan(3pi/16) in 16-bit fixed point, cos(pi/4) in 15-bit.
constexpr int32_t kTan1 = 13036;
constexpr int32_t kTan2 = 27146;
constexpr int32_t kTan3 = 43790;
constexpr int32_t kCos4 = 23170;

// One row; true when it holds anything for the column pass.
bool IdctRow(int16_t* in, const int32_t* c, int32_t rounder)
{
    const int32_t x0 = in[0], x1 = in[1], x2 = in[2], x3 = in[3];
    const int32_t x4 = in[4], x5 = in[5], x6 = in[6], x7 = in[7];
    const int32_t c1 = c[0], c2 = c[1], c3 = c[2], c4 = c[3], c5 = c[4], c6 = c[5], c7 = c[6];
    if ((x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
        // A row whose value s >> 11 is 0 is left as it is (it already is
        // zero). A negative value fills the row too: leaving a row with a
        // negative DC untransformed, as a test of s >= 2048 alone would,
        // hands the column pass its raw coefficient and darkens or lightens
        // the block wrongly.
        const int16_t v = static_cast<int16_t>((rounder + c4 * x0) >> kRowShift);
        if (v == 0) {
            return false;
        }
        for (int i = 0; i < 8; ++i) {
            in[i] = v;
        }
        return true;
    }
    // The even coefficients give a0 to a3 and the odd ones b0 to b3; samples i and 7 - i are their
    // sum and difference. With coefficients in -2048..2047 the sums stay well inside 32 bits.
    const int32_t a0 = c4 * x0 + c2 * x2 + c4 * x4 + c6 * x6 + rounder;
    const int32_t a1 = c4 * x0 + c6 * x2 - c4 * x4 - c2 * x6 + rounder;
    const int32_t a2 = c4 * x0 - c6 * x2 - c4 * x4 + c2 * x6 + rounder;
    const int32_t a3 = c4 * x0 - c2 * x2 + c4 * x4 - c6 * x6 + rounder;
    const int32_t b0 = c1 * x1 + c3 * x3 + c5 * x5 + c7 * x7;
    const int32_t b1 = c3 * x1 - c7 * x3 - c1 * x5 - c5 * x7;
    const int32_t b2 = c5 * x1 - c1 * x3 + c7 * x5 + c3 * x7;
    const int32_t b3 = c7 * x1 - c5 * x3 + c3 * x5 - c1 * x7;
    in[0] = static_cast<int16_t>((a0 + b0) >> kRowShift);
    in[7] = static_cast<int16_t>((a0 - b0) >> kRowShift);
    in[1] = static_cast<int16_t>((a1 + b1) >> kRowShift);
    in[6] = static_cast<int16_t>((a1 - b1) >> kRowShift);
    in[2] = static_cast<int16_t>((a2 + b2) >> kRowShift);
    in[5] = static_cast<int16_t>((a2 - b2) >> kRowShift);
    in[3] = static_cast<int16_t>((a3 + b3) >> kRowShift);
    in[4] = static_cast<int16_t>((a3 - b3) >> kRowShift);
    return true;
}

// The shift rounds down, so -1 times any of the tangents gives -1. A 16-bit x times the largest
// tangent, 43790, still fits 32 bits.
inline int32_t MulTan(int32_t x, int32_t t)
{
    return (x * t) >> 16;
}

// Twice the 16-bit product: the lowest bit stays clear.
inline int32_t MulCos4(int32_t x)
{
    // For x = 100 the product 2317000 >> 16 is 35, doubled to 70, where the exact value is 70.7.
    return 2 * static_cast<int32_t>((static_cast<int64_t>(x) * kCos4) >> 16);
}

// One column over `rows` rows (3, 4 or 8); the rows below count as zero.
template <int Rows>
void IdctColumn(int16_t* in)
{
    const int32_t x0 = in[0 * 8];
    const int32_t x1 = in[1 * 8];
    const int32_t x2 = in[2 * 8];
    const int32_t x3 = Rows > 3 ? in[3 * 8] : 0;
    const int32_t x4 = Rows > 4 ? in[4 * 8] : 0;
    const int32_t x5 = Rows > 4 ? in[5 * 8] : 0;
    const int32_t x6 = Rows > 4 ? in[6 * 8] : 0;
    const int32_t x7 = Rows > 4 ? in[7 * 8] : 0;

    // The columns use bare tangents because the cosine factors are already in the row constants:
    // those of row 1 are row 0's times 1.387, which is sqrt(2) * cos(pi/16). Changing one table
    // without the other breaks the transform.
    const int32_t tp17 = MulTan(x7, kTan1) + x1;
    const int32_t tm17 = MulTan(x1, kTan1) - x7;
    const int32_t tp35 = MulTan(x5, kTan3) + x3;
    const int32_t tm35 = MulTan(x3, kTan3) - x5;
    const int32_t b0 = tp17 + tp35;
    const int32_t b3 = tm17 - tm35;
    const int32_t t1 = tp17 - tp35;
    const int32_t t2 = tm17 + tm35;
    const int32_t b1 = MulCos4(t1 + t2);
    const int32_t b2 = MulCos4(t1 - t2);

    const int32_t tp26 = MulTan(x6, kTan2) + x2;
    const int32_t tm26 = MulTan(x2, kTan2) - x6;
    const int32_t tp04 = x0 + x4;
    const int32_t tm04 = x0 - x4;
    const int32_t a0 = tp04 + tp26;
    const int32_t a3 = tp04 - tp26;
    const int32_t a1 = tm04 + tm26;
    const int32_t a2 = tm04 - tm26;

    in[0 * 8] = static_cast<int16_t>((a0 + b0) >> kColumnShift);
    in[7 * 8] = static_cast<int16_t>((a0 - b0) >> kColumnShift);
    in[1 * 8] = static_cast<int16_t>((a1 + b1) >> kColumnShift);
    in[6 * 8] = static_cast<int16_t>((a1 - b1) >> kColumnShift);
    in[2 * 8] = static_cast<int16_t>((a2 + b2) >> kColumnShift);
    in[5 * 8] = static_cast<int16_t>((a2 - b2) >> kColumnShift);
    in[3 * 8] = static_cast<int16_t>((a3 + b3) >> kColumnShift);
    in[4 * 8] = static_cast<int16_t>((a3 - b3) >> kColumnShift);
}

int16_t ClampCoefficient(int64_t v)
{
    return static_cast<int16_t>(std::clamp<int64_t>(v, kCoefficientMin, kCoefficientMax));
}

// With quant 5 a level of 3 becomes 3 * 10 + 5 = 35; with quant 4 a level of -3 becomes -24 - 3 =
// -27. The DC ignores quant and uses its scaler alone.
void DequantH263Intra(int16_t* coefficients, const int16_t* levels, int32_t quant, int32_t dcScaler)
{
    const int64_t odd = quant - ((quant & 1) ^ 1);  // q, or q - 1 for even q
    coefficients[0] = ClampCoefficient(static_cast<int64_t>(levels[0]) * dcScaler);
    const int64_t twice = 2 * static_cast<int64_t>(quant);
    for (int i = 1; i < 64; ++i) {
        const int64_t level = levels[i];
        if (level == 0) {
            coefficients[i] = 0;
        } else {
            coefficients[i] = ClampCoefficient(level < 0 ? level * twice - odd : level * twice + odd);
        }
    }
}

// The shift works on the magnitude, so both signs round towards zero: level 3, quant 5 and matrix
// entry 17 give 255 >> 3 = 31, and level -3 gives -31.
void DequantMpegIntra(int16_t* coefficients, const int16_t* levels, int32_t quant, int32_t dcScaler,
                      const uint8_t* matrix)
{
    coefficients[0] = ClampCoefficient(static_cast<int64_t>(levels[0]) * dcScaler);
    for (int i = 1; i < 64; ++i) {
        const int64_t level = levels[i];
        const int64_t magnitude = ((level < 0 ? -level : level) * quant * matrix[i]) >> 3;
        coefficients[i] = ClampCoefficient(level < 0 ? -magnitude : magnitude);
    }
}

inline uint8_t Clamp255(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

void CopyBlock(uint8_t* dst, const int16_t* src, int32_t stride)
{
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            dst[x] = Clamp255(src[x]);
        }
        dst += stride;
        src += 8;
    }
}

// dst must already hold the prediction, since the residual is added to what is there.
void AddBlock(uint8_t* dst, const int16_t* src, int32_t stride)
{
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            dst[x] = Clamp255(dst[x] + src[x]);
        }
        dst += stride;
        src += 8;
    }
}

template <int Rows>
void PredictCopy(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t /*rounding*/)
{
    for (int y = 0; y < Rows; ++y) {
        for (int x = 0; x < 8; ++x) {
            dst[x] = src[x];
        }
        dst += stride;
        src += stride;
    }
}

// Reads 9 samples of each line, one to the right of the block. Samples 10 and 11 average to 11
// with rounding 0 and to 10 with rounding 1.
template <int Rows>
void PredictHorizontal(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t rounding)
{
    const int32_t r = 1 - rounding;
    for (int y = 0; y < Rows; ++y) {
        for (int x = 0; x < 8; ++x) {
            dst[x] = static_cast<uint8_t>((src[x] + src[x + 1] + r) >> 1);
        }
        dst += stride;
        src += stride;
    }
}

// Reads Rows + 1 lines, one below the block.
template <int Rows>
void PredictVertical(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t rounding)
{
    const int32_t r = 1 - rounding;
    for (int y = 0; y < Rows; ++y) {
        for (int x = 0; x < 8; ++x) {
            dst[x] = static_cast<uint8_t>((src[x] + src[x + stride] + r) >> 1);
        }
        dst += stride;
        src += stride;
    }
}

// Reads 9 samples of Rows + 1 lines. Samples 10, 10, 11, 11 give 44 >> 2 = 11 with rounding 0 and
// 43 >> 2 = 10 with rounding 1.
template <int Rows>
void PredictBoth(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t rounding)
{
    const int32_t r = 2 - rounding;
    for (int y = 0; y < Rows; ++y) {
        for (int x = 0; x < 8; ++x) {
            dst[x] = static_cast<uint8_t>((src[x] + src[x + 1] + src[x + stride] + src[x + stride + 1] + r) >> 2);
        }
        dst += stride;
        src += stride;
    }
}

// Filled without a lock, so BuildKernels has to finish before another thread starts decoding.
Kernels s_kernels;

}  // namespace

// The row pass must come first, as its results choose the column version. Rows 0 to 2 are read in
// each version, because the rounders leave values in them even for an empty block.
void IdctPortable(int16_t* block)
{
    bool nonZero[8];
    for (int r = 0; r < 8; ++r) {
        nonZero[r] = IdctRow(block + r * 8, kRowConstants[kRowPair[r]], kRowRounder[r]);
    }
    if (!(nonZero[4] || nonZero[5] || nonZero[6] || nonZero[7])) {
        if (!nonZero[3]) {
            for (int c = 0; c < 8; ++c) {
                IdctColumn<3>(block + c);
            }
        } else {
            for (int c = 0; c < 8; ++c) {
                IdctColumn<4>(block + c);
            }
        }
    } else {
        for (int c = 0; c < 8; ++c) {
            IdctColumn<8>(block + c);
        }
    }
}

void BuildKernels()
{
    Kernels& k = s_kernels;
    k.idct = &IdctPortable;
    k.dequantH263Intra = &DequantH263Intra;
    k.dequantMpegIntra = &DequantMpegIntra;
    k.copyBlock = &CopyBlock;
    k.addBlock = &AddBlock;
    k.predict8x8[INTERP_COPY] = &PredictCopy<8>;
    k.predict8x8[INTERP_HORIZONTAL] = &PredictHorizontal<8>;
    k.predict8x8[INTERP_VERTICAL] = &PredictVertical<8>;
    k.predict8x8[INTERP_BOTH] = &PredictBoth<8>;
    k.predict8x4[INTERP_COPY] = &PredictCopy<4>;
    k.predict8x4[INTERP_HORIZONTAL] = &PredictHorizontal<4>;
    k.predict8x4[INTERP_VERTICAL] = &PredictVertical<4>;
    k.predict8x4[INTERP_BOTH] = &PredictBoth<4>;
}

const Kernels& GetKernels()
{
    return s_kernels;
}

}  // namespace Talvo::Play::Mpeg4
