// Macroblocks of I- and P-VOPs: intra blocks with DC/AC prediction, motion
// vectors with their median prediction, half-sample (and whole-sample for
// quarter-sample layers) compensation from the edge-extended reference,
// inter residuals, resync markers with video packet headers.
#include <algorithm>
#include <cstdlib>

#include "play/media/DecoderMessage.h"
#include "play/media/mpeg4/Mpeg4Internal.h"
#include "play/media/mpeg4/Mpeg4Kernels.h"
#include "play/media/mpeg4/Mpeg4Vlc.h"

namespace Talvo::Play::Mpeg4 {

namespace {

// Text and numbers that go into the decoder's messages. They are fixed values and do not follow
// the lines of this file, so moving code here leaves the messages unchanged.
constexpr const char* kDecoderSource = "../../../src/mpeg4dec/decoder";
constexpr const char* kImageSource = "../../../src/mpeg4dec/image/image";
constexpr int kGetIntraBlockLine = 482;
constexpr int kImageSetEdgesLine = 145;
constexpr int kDecoderMbIntraLine = 613;
constexpr int kDecoderPframeLine = 850;

// Indexed by the two-bit dquant code, so code 0 lowers the quantiser by 1 and code 3 raises it by
// 2.
constexpr int32_t kDquant[4] = {-1, -2, 1, 2};
constexpr int32_t kMinQuant = 1;
constexpr int32_t kMaxQuant = 31;
// Chroma vector rounding of one vector (by v & 3) and of four (by sum & 15).
constexpr int32_t kRound4[4] = {0, 1, 0, 0};
constexpr int32_t kRound16[16] = {0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 1, 1};
// Prediction value of an unavailable block's DC.
constexpr int16_t kDcNeutral = 1024;
constexpr int32_t kCoefficientMin = -2048;
constexpr int32_t kCoefficientMax = 2047;
constexpr int kDcMarkerSize = 8;  // a marker bit follows larger DC differentials
constexpr int kLastPosition = 63;
// The resync marker: 16 zeros plus f_code - 1 more, then a one.
constexpr int kResyncMarkerBits = 17;
// header_extension_code and four 13-bit shape fields with their markers.
constexpr int kShapePacketBits = 1 + 4 * (13 + 1);
// The stuffing code is eight zeros and a one. In a P-VOP the macroblock's not_coded bit, 0, stands
// before it, so both lengths are recognised by the value 1.
constexpr int kIntraStuffingBits = 9;
constexpr int kInterStuffingBits = 10;

// Piecewise scale for the intra DC. Luma quantisers 4, 6, 10 and 30 give 8, 12, 18 and 44; chroma
// quantisers 10 and 30 give 11 and 24.
int32_t DcScaler(int32_t quant, bool luma)
{
    if (quant <= 4) {
        return 8;
    }
    if (luma) {
        if (quant <= 8) {
            return 2 * quant;
        }
        if (quant <= 24) {
            return quant + 8;
        }
        return 2 * quant - 16;
    }
    if (quant <= 24) {
        return (quant + 13) / 2;
    }
    return quant - 6;
}

// Division rounded to the nearest, halves away from zero (divisor > 0).
int32_t RoundDiv(int32_t value, int32_t divisor)
{
    // The sign is taken off before dividing, so both signs round alike: 7 / 2 gives 4 and -7 / 2
    // gives -4.
    return value >= 0 ? (value + divisor / 2) / divisor : -((-value + divisor / 2) / divisor);
}

// The smallest width that holds count - 1: 396 macroblocks need 9 bits, since 395 lies between 256
// and 511. A single macroblock needs 0 bits, and Read(0) then returns 0 without moving.
int32_t MbNumberBits(int32_t count)
{
    int32_t bits = 0;
    while (count > 1 && ((count - 1) >> bits) != 0) {
        ++bits;
    }
    return bits;
}

// code must be 0 to 3. The clamp keeps the quantiser usable as a divisor in AC prediction: 31
// raised by 2 stays 31, and 1 lowered by 2 stays 1.
int32_t ApplyDquant(int32_t quant, uint32_t code)
{
    return std::clamp(quant + kDquant[code], kMinQuant, kMaxQuant);
}

// The neighbour block a block predicts from: macroblock offset and block.
struct Neighbour {
    // dx and dy both 0 mean an earlier block of the same macroblock; the code that walks these
    // tables then skips the availability test.
    int8_t dx;
    int8_t dy;
    int8_t block;
};

// Intra prediction: left, above-left, above of each block.
constexpr Neighbour kIntraNeighbours[kBlocksPerMb][3] = {
    {{-1, 0, 1}, {-1, -1, 3}, {0, -1, 2}}, {{0, 0, 0}, {0, -1, 2}, {0, -1, 3}},
    {{-1, 0, 3}, {-1, 0, 1}, {0, 0, 0}},   {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}},
    {{-1, 0, 4}, {-1, -1, 4}, {0, -1, 4}}, {{-1, 0, 5}, {-1, -1, 5}, {0, -1, 5}},
};

// Vector prediction: left, above, above-right of each luma block.
constexpr Neighbour kVectorNeighbours[4][3] = {
    {{-1, 0, 1}, {0, -1, 2}, {1, -1, 2}},
    {{0, 0, 0}, {0, -1, 3}, {1, -1, 2}},
    {{-1, 0, 3}, {0, 0, 0}, {0, 0, 1}},
    {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}},
};

bool IsIntra(int32_t mode)
{
    return mode == MODE_INTRA || mode == MODE_INTRA_Q;
}

// The state of one VOP's macroblock pass.
struct Pass {
    Instance& dec;
    Bitstream& bs;
    const Kernels& kernels;
    int32_t bound = 0;  // first macroblock of the current video packet
    int32_t intraDcThreshold = 0;
    int32_t rounding = 0;
    // Stays 1 for an I-VOP, which gives the 17-bit resync marker. It must not drop below 1,
    // because shifts use fcode - 1.
    int32_t fcode = 1;

    Macroblock& Mb(int x, int y) { return dec.mbs[y * dec.mbWidth + x]; }
    // A macroblock other than the current one that prediction may use.
    bool Available(int x, int y) const
    {
        // The bound keeps prediction inside one video packet. With 22 macroblocks per row and
        // bound 25, macroblock (3, 1) can use neither its left neighbour 24 nor the one above, 3,
        // while (4, 1) can use 25. Later macroblocks pass this test too, so callers must ask just
        // for ones that precede the current one.
        return x >= 0 && y >= 0 && x < dec.mbWidth && y < dec.mbHeight && y * dec.mbWidth + x >= bound;
    }
};

// ---- intra blocks ----

// Where block i (four luma in raster order, then U, V) of macroblock (x, y)
// goes, and its stride: field DCT interleaves the luma blocks' lines.
uint8_t* BlockDestination(const Picture& cur, int x, int y, int i, bool fieldDct, int32_t& stride)
{
    if (i >= 4) {
        stride = cur.strideU;
        uint8_t* plane = i == 4 ? cur.u : cur.v;
        return plane + static_cast<ptrdiff_t>(y * kBlockSize) * cur.strideU + x * kBlockSize;
    }
    const int bx = x * kMbSize + (i & 1) * kBlockSize;
    const int by = fieldDct ? y * kMbSize + (i >> 1) : y * kMbSize + (i >> 1) * kBlockSize;
    stride = fieldDct ? cur.strideY * 2 : cur.strideY;
    return cur.y + static_cast<ptrdiff_t>(by) * cur.strideY + bx;
}

// Takes each block through prediction, level decoding, inverse quantisation and the inverse DCT
// before starting the next, since later blocks predict from earlier ones. On false, the blocks
// already finished stay in the picture. mb.mode, mb.quant and mb.fieldDct must be set beforehand.
bool DecodeIntraBlocks(Pass& p, int x, int y, uint32_t cbp, bool acpred)
{
    Instance& dec = p.dec;
    Bitstream& bs = p.bs;
    Macroblock& mb = p.Mb(x, y);
    Picture& cur = dec.current;
    alignas(16) int16_t levels[64];
    alignas(16) int16_t block[64];
    for (int i = 0; i < kBlocksPerMb; ++i) {
        const bool luma = i < 4;
        const int32_t scaler = DcScaler(mb.quant, luma);
        // Neighbours: left (A), above-left (B), above (C).
        const int16_t* values[3] = {nullptr, nullptr, nullptr};
        // Starting from this macroblock's own quantiser means that predictors from inside it are
        // never rescaled.
        int32_t quants[3] = {mb.quant, mb.quant, mb.quant};
        for (int n = 0; n < 3; ++n) {
            const Neighbour& nb = kIntraNeighbours[i][n];
            const int nx = x + nb.dx;
            const int ny = y + nb.dy;
            if (nb.dx == 0 && nb.dy == 0) {
                // The tables name blocks with lower numbers here, so their values were stored
                // earlier in this loop.
                values[n] = mb.predValues[nb.block];
            } else if (p.Available(nx, ny) && IsIntra(p.Mb(nx, ny).mode)) {
                // An inter or not coded neighbour counts as missing, because this pass wrote no
                // prediction values for it.
                const Macroblock& other = p.Mb(nx, ny);
                values[n] = other.predValues[nb.block];
                quants[n] = other.quant;
            }
        }
        // A missing neighbour counts as 1024, the DC of a flat block of samples of 128.
        const int32_t dcA = values[0] != nullptr ? values[0][0] : kDcNeutral;
        const int32_t dcB = values[1] != nullptr ? values[1][0] : kDcNeutral;
        const int32_t dcC = values[2] != nullptr ? values[2][0] : kDcNeutral;
        int32_t direction;
        int32_t dcPredictor;
        // Predicts along the direction in which the DC changes less. With A = 1000, B = 1010 and C
        // = 1200 the differences are 10 and 190, so the block above is used. A tie goes to the
        // left, which also covers a block without neighbours.
        if (std::abs(dcA - dcB) < std::abs(dcB - dcC)) {
            direction = ACPRED_ABOVE;
            dcPredictor = dcC;
        } else {
            direction = ACPRED_LEFT;
            dcPredictor = dcA;
        }

        std::memset(levels, 0, sizeof levels);
        int start = 0;
        // Below the threshold the DC has its own size code and the run-level codes begin at
        // position 1. Otherwise the DC is the first of the 64 run-level positions.
        if (mb.quant < p.intraDcThreshold) {
            const int32_t size = GetDcSize(bs, luma);
            if (size == kInvalidCode) {
                return false;
            }
            if (size != 0) {
                int32_t diff = static_cast<int32_t>(bs.Read(static_cast<uint32_t>(size)));
                // A leading 0 bit marks a negative differential: with size 3, the bits 101 mean 5
                // and the bits 010 mean 2 - 7 = -5.
                if ((diff >> (size - 1)) == 0) {
                    diff -= (1 << size) - 1;
                }
                levels[0] = static_cast<int16_t>(diff);
                if (size > kDcMarkerSize) {
                    bs.Skip(1);
                }
            }
            start = 1;
        }
        // Without AC prediction the scan is zigzag, though the direction found above still chooses
        // the DC predictor.
        const int32_t scanKind = acpred ? direction : ACPRED_NONE;
        // Bit 5 of cbp belongs to block 0 and bit 0 to block 5. A block without its bit still goes
        // through the steps below, as its predictors alone can give it content.
        if ((cbp >> (5 - i) & 1) != 0) {
            const auto& scan = kScans[scanKind];
            int pos = start;
            for (;;) {
                const Coefficient c = GetCoefficient(bs, true);
                if (c.run < 0) {
                    DecoderMessage("%s:%d get_intra_block ERROR\n", kDecoderSource, kGetIntraBlockLine);
                    return false;
                }
                pos += c.run;
                // The test has to stand before the store, because pos indexes the scan table. A
                // run past the end closes the block and keeps the levels read so far.
                if (pos > kLastPosition) {
                    break;
                }
                levels[scan[pos]] = static_cast<int16_t>(c.level);
                ++pos;
                if (c.last != 0) {
                    break;
                }
            }
        }

        // Predictors, then this block's prediction values.
        levels[0] = static_cast<int16_t>(levels[0] + RoundDiv(dcPredictor, scaler));
        // AC predictors are quantised levels, so they are rescaled when the quantisers differ: a
        // level of 10 at quantiser 8 becomes 80 / 4 = 20 at quantiser 4. A missing neighbour adds
        // nothing.
        if (acpred) {
            if (direction == ACPRED_ABOVE && values[2] != nullptr) {
                for (int j = 1; j < 8; ++j) {
                    const int32_t v = values[2][j];
                    levels[j] = static_cast<int16_t>(
                        levels[j] + (quants[2] == mb.quant ? v : RoundDiv(v * quants[2], mb.quant)));
                }
            } else if (direction == ACPRED_LEFT && values[0] != nullptr) {
                for (int j = 1; j < 8; ++j) {
                    // Entries 8 to 14 hold the neighbour's first column; entries 1 to 7 hold its
                    // first row.
                    const int32_t v = values[0][7 + j];
                    levels[j * 8] = static_cast<int16_t>(
                        levels[j * 8] + (quants[0] == mb.quant ? v : RoundDiv(v * quants[0], mb.quant)));
                }
            }
        }
        mb.acpredDirections[i] = scanKind;

        if (dec.quantType == 0) {
            p.kernels.dequantH263Intra(block, levels, mb.quant, scaler);
        } else {
            p.kernels.dequantMpegIntra(block, levels, mb.quant, scaler, dec.IntraMatrix());
        }
        // The DC is kept after inverse quantisation and the AC as levels, matching how each is
        // scaled back when used. This has to happen before the inverse DCT, which overwrites block
        // in place.
        int16_t* pred = mb.predValues[i];
        pred[0] = block[0];
        for (int j = 1; j < 8; ++j) {
            pred[j] = levels[j];
            pred[7 + j] = levels[j * 8];
        }
        p.kernels.idct(block);

        int32_t stride;
        uint8_t* dst = BlockDestination(cur, x, y, i, mb.fieldDct != 0, stride);
        p.kernels.copyBlock(dst, block, stride);
    }
    return true;
}

// ---- resync markers ----

bool ResyncMarkerFollows(const Bitstream& bs, int fcode)
{
    // Peeks without consuming. Three bits before a byte boundary with f_code 1, it expects 011,
    // then 16 zeros and a one, which is (3 << 17) | 1. The longest case, 8 stuffing bits with
    // f_code 7, takes 31 bits and still fits one Show.
    const uint32_t stuffingBits = bs.BitsToByteBoundary();
    const uint32_t stuffing = (1u << (stuffingBits - 1)) - 1;  // 0 then ones
    const uint32_t markerBits = static_cast<uint32_t>(kResyncMarkerBits + fcode - 1);
    return bs.Show(stuffingBits + markerBits) == ((stuffing << markerBits) | 1);
}

// Reads a video packet header; the packet's first macroblock number.
int32_t ReadVideoPacketHeader(Pass& p, int32_t& quant)
{
    Instance& dec = p.dec;
    Bitstream& bs = p.bs;
    // On a byte boundary the stuffing is a whole byte, so this call has to skip 8 bits there,
    // where ByteAlign would skip none. The header is laid out as ResyncMarkerFollows has just
    // matched it.
    bs.ByteAlignStuffing();
    bs.Skip(static_cast<uint32_t>(kResyncMarkerBits + p.fcode - 1));
    if (dec.shape != SHAPE_RECTANGULAR) {
        bs.Skip(kShapePacketBits);
    }
    // The field can hold more than the picture has: 9 bits for 396 macroblocks reach 511. The
    // caller checks the range.
    const int32_t number =
        static_cast<int32_t>(bs.Read(static_cast<uint32_t>(MbNumberBits(dec.mbWidth * dec.mbHeight))));
    if (dec.shape != SHAPE_BINARY_ONLY) {
        // Overwrites the caller's running quantiser, so later dquant steps start from the packet's
        // value.
        quant = static_cast<int32_t>(bs.Read(static_cast<uint32_t>(dec.quantPrecision)));
        // A quant_scale of 0 (no quantiser; only a damaged header has it)
        // is taken as 1, as vop_quant 0 is: with 0 the H.263 inverse
        // quantisation's "q, minus 1 when q is even" is -1 and every level
        // comes out with the wrong sign and size.
        if (quant == 0) {
            quant = 1;
        }
    }
    if (dec.shape == SHAPE_RECTANGULAR && bs.ReadBit() != 0) {
        // Header extension: a copy of the VOP header's timing and coding
        // fields, read past. Skipping only the flag would leave these fields
        // to be read as macroblock data, and every packet that carries them
        // would decode as garbage: the fields are read, as the standard has
        // them.
        while (bs.ReadBit() != 0) {
            // Past the data the reader repeats stale bits, and if those are ones the loop would
            // not end without this test.
            if (bs.PastEnd()) {
                return number;
            }
        }
        bs.Skip(1);
        bs.Skip(static_cast<uint32_t>(dec.timeIncrementBits));
        bs.Skip(1);
        // The type decides how many three-bit f_code fields follow: none for I, one for P and S,
        // two for B. Their values are dropped and the pass keeps those it was started with.
        const uint32_t type = bs.Read(2);
        if (dec.shape != SHAPE_BINARY_ONLY) {
            bs.Skip(3);  // intra_dc_vlc_thr
            if (type != VOP_I) {
                bs.Skip(3);
            }
            if (type == VOP_B) {
                bs.Skip(3);
            }
        }
    }
    return number;
}

// ---- motion vectors ----

int32_t WrapVector(int32_t v, int32_t fcode)
{
    // With f_code 1 the range is -32..31, so 30 + 5 = 35 wraps to -29; each further f_code doubles
    // the range. One correction is enough while predictor and difference each lie within the
    // range.
    const int32_t scale = 1 << (fcode - 1);
    const int32_t low = -32 * scale;
    const int32_t high = 32 * scale - 1;
    const int32_t range = 64 * scale;
    if (v < low) {
        v += range;
    } else if (v > high) {
        v -= range;
    }
    return v;
}

int32_t Median(int32_t a, int32_t b, int32_t c)
{
    // For 3, 9 and 5 this is max(3, min(9, 5)) = 5.
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Takes the median of x and y separately. A single candidate is used as it is. With two, the
// missing one counts as zero: (4, 0) and (6, 2) give (4, 0).
Vector PredictVector(Pass& p, int x, int y, int block)
{
    Vector candidates[3] = {};
    int available = 0;
    int last = 0;
    for (int n = 0; n < 3; ++n) {
        const Neighbour& nb = kVectorNeighbours[block][n];
        const int nx = x + nb.dx;
        const int ny = y + nb.dy;
        if ((nb.dx == 0 && nb.dy == 0) || p.Available(nx, ny)) {
            const Macroblock& other = p.Mb(nx, ny);
            // A field macroblock offers its averaged vector, as its mvs hold one vector per field
            // and not one per block. Intra and not coded macroblocks have zeroed vectors and count
            // as available.
            candidates[n] = other.fieldPred != 0 ? other.fieldAverage : other.mvs[nb.block];
            ++available;
            last = n;
        }
    }
    if (available == 0) {
        return {0, 0};
    }
    if (available == 1) {
        return candidates[last];
    }
    return {Median(candidates[0].x, candidates[1].x, candidates[2].x),
            Median(candidates[0].y, candidates[1].y, candidates[2].y)};
}

bool ReadVector(Pass& p, Vector predictor, Vector& out)
{
    // The horizontal difference comes first in the stream. On false, out is left untouched.
    int32_t dx = 0;
    int32_t dy = 0;
    if (!GetMvDifference(p.bs, p.fcode, dx) || !GetMvDifference(p.bs, p.fcode, dy)) {
        return false;
    }
    out.x = WrapVector(predictor.x + dx, p.fcode);
    out.y = WrapVector(predictor.y + dy, p.fcode);
    return true;
}

// A field vector: vertical in field units, stored doubled. The vertical
// component is wrapped in field units, as the standard and the encoders have
// it, and doubled afterwards: doubling first and wrapping the frame-unit
// value into the field range turns a field vector whose difference was
// wrapped by the encoder into a wrong one.
bool ReadFieldVector(Pass& p, Vector predictor, Vector& out)
{
    int32_t dx = 0;
    int32_t dy = 0;
    if (!GetMvDifference(p.bs, p.fcode, dx) || !GetMvDifference(p.bs, p.fcode, dy)) {
        return false;
    }
    out.x = WrapVector(predictor.x + dx, p.fcode);
    // With f_code 1, a predictor y of 10 is 5 in field units; a difference of 30 makes 35, which
    // wraps to -29 and is stored as -58.
    out.y = WrapVector(predictor.y / 2 + dy, p.fcode) * 2;
    return true;
}

// ---- motion compensation ----

// Source position of a block, kept inside the extended area: a block wholly
// outside it reads the same replicated samples as one at its border. The
// border is 32 samples while a vector may point up to 1,024 samples away
// (f_code 7), so without this a damaged or hostile vector would read outside
// the picture's memory.
struct Area {
    int32_t minX, maxX, minY, maxY;  // of the block's top-left corner
};

// The extra 1 in each maximum leaves room for the sample that half-sample interpolation reads
// beyond the block. For 22 macroblocks of luma, maxX is 352 + 32 - 8 - 1 = 375: the block covers
// 375 to 382, and 383 is the last border column.
Area ExtendedArea(const Instance& dec, bool luma, int blockWidth, int blockHeight)
{
    const int32_t edge = luma ? kEdge : kEdge / 2;
    const int32_t w = luma ? dec.mbWidth * kMbSize : dec.mbWidth * kBlockSize;
    const int32_t h = luma ? dec.mbHeight * kMbSize : dec.mbHeight * kBlockSize;
    return {-edge, w + edge - blockWidth - 1, -edge, h + edge - blockHeight - 1};
}

const uint8_t* Source(const uint8_t* plane, int32_t stride, int32_t sx, int32_t sy, const Area& a)
{
    sx = std::clamp(sx, a.minX, a.maxX);
    sy = std::clamp(sy, a.minY, a.maxY);
    // sx and sy may be negative here: plane points at the first visible sample, and the border
    // lies before it.
    return plane + static_cast<ptrdiff_t>(sy) * stride + sx;
}

// Goes with a shift of v >> 1 for the whole-sample part. A component of -3 gives -2 with its half
// bit set, which is -1.5 samples.
int HalfSampleKind(int32_t vx, int32_t vy)
{
    return (vx & 1) | ((vy & 1) << 1);
}

void PredictLumaBlock(Pass& p, int bx, int by, Vector v)
{
    const Instance& dec = p.dec;
    const int32_t stride = dec.current.strideY;
    uint8_t* dst = dec.current.y + static_cast<ptrdiff_t>(by) * stride + bx;
    const Area area = ExtendedArea(dec, true, kBlockSize, kBlockSize);
    if (dec.quarterSample != 0) {
        // Quarter-sample vectors are cut down to whole samples, rounding down: bx = 16 and v.x =
        // -3 give 61 >> 2 = 15.
        const uint8_t* src = Source(dec.reference.y, stride, (bx * 4 + v.x) >> 2, (by * 4 + v.y) >> 2, area);
        p.kernels.predict8x8[INTERP_COPY](dst, src, stride, p.rounding);
        return;
    }
    const uint8_t* src = Source(dec.reference.y, stride, bx + (v.x >> 1), by + (v.y >> 1), area);
    p.kernels.predict8x8[HalfSampleKind(v.x, v.y)](dst, src, stride, p.rounding);
}

void PredictChroma(Pass& p, int x, int y, Vector cv)
{
    const Instance& dec = p.dec;
    const int32_t stride = dec.current.strideU;
    const int bx = x * kBlockSize;
    const int by = y * kBlockSize;
    const Area area = ExtendedArea(dec, false, kBlockSize, kBlockSize);
    const ptrdiff_t at = static_cast<ptrdiff_t>(by) * stride + bx;
    // cv is in half chroma samples, and U and V share the same position and interpolation.
    const int kind = HalfSampleKind(cv.x, cv.y);
    const int32_t sx = bx + (cv.x >> 1);
    const int32_t sy = by + (cv.y >> 1);
    p.kernels.predict8x8[kind](dec.current.u + at, Source(dec.reference.u, stride, sx, sy, area), stride, p.rounding);
    p.kernels.predict8x8[kind](dec.current.v + at, Source(dec.reference.v, stride, sx, sy, area), stride, p.rounding);
}

// Turns a luma vector in half samples into a chroma one, sending quarter positions to the half
// between them: 4 gives 2, while 5 and 7 both give 3, that is, 1.5 chroma samples.
int32_t ChromaFromOne(int32_t v)
{
    return (v >> 1) + kRound4[v & 3];
}

// s / 16 is the average displacement in chroma samples. Remainders of 0 to 2 round down to a whole
// sample, 3 to 13 go to the half, and 14 and 15 round up: 18 gives 2, 19 gives 3 and 30 gives 4.
int32_t ChromaFromSum(int32_t s)
{
    return (s >> 3) + kRound16[s & 15];
}

// The luma vector in half samples for the chroma formulas.
Vector HalfSampleVector(const Instance& dec, Vector v)
{
    if (dec.quarterSample != 0) {
        // Division truncates towards zero, so -3 quarter samples become -1 half sample, not -2.
        return {v.x / 2, v.y / 2};
    }
    return v;
}

// Writes the prediction into the current picture, four luma blocks and then chroma. Outside
// MODE_INTER4V, vector 0 serves all the blocks.
void PredictFrame(Pass& p, int x, int y, const Macroblock& mb)
{
    for (int k = 0; k < 4; ++k) {
        PredictLumaBlock(p, x * kMbSize + (k & 1) * kBlockSize, y * kMbSize + (k >> 1) * kBlockSize,
                         mb.mvs[mb.mode == MODE_INTER4V ? k : 0]);
    }
    Vector cv;
    if (mb.mode == MODE_INTER4V) {
        Vector sum = {0, 0};
        for (const Vector& v : mb.mvs) {
            // Each vector is brought to half samples before summing, since the rounding table
            // expects a sum in those units.
            const Vector h = HalfSampleVector(p.dec, v);
            sum.x += h.x;
            sum.y += h.y;
        }
        cv = {ChromaFromSum(sum.x), ChromaFromSum(sum.y)};
    } else {
        const Vector h = HalfSampleVector(p.dec, mb.mvs[0]);
        cv = {ChromaFromOne(h.x), ChromaFromOne(h.y)};
    }
    PredictChroma(p, x, y, cv);
}

int32_t HalveToHalfSample(int32_t v)
{
    // An odd value stays on a half-sample position: 4 gives 2, 5 gives 2 | 1 = 3 and 7 also gives
    // 3.
    return (v >> 1) | (v & 1);
}

// Each field of the macroblock from the reference field its bit names.
void PredictFields(Pass& p, int x, int y, const Macroblock& mb)
{
    const Instance& dec = p.dec;
    const int32_t stride = dec.current.strideY;
    const int32_t cstride = dec.current.strideU;
    // Field pictures: every other line, half the height.
    Area lumaArea = ExtendedArea(dec, true, kBlockSize, kBlockSize);
    lumaArea.minY /= 2;
    lumaArea.maxY = (dec.mbHeight * kMbSize + kEdge) / 2 - kBlockSize - 1;
    Area chromaArea = ExtendedArea(dec, false, kBlockSize, kBlockSize / 2);
    chromaArea.minY /= 2;
    chromaArea.maxY = (dec.mbHeight * kBlockSize + kEdge / 2) / 2 - kBlockSize / 2 - 1;
    for (int field = 0; field < 2; ++field) {
        const Vector v = mb.mvs[field];
        const int32_t refField = field == 0 ? mb.fieldForTop : mb.fieldForBottom;
        // Field vectors are stored with a doubled vertical part, so this division is exact.
        const int32_t fy = v.y / 2;  // field units
        const uint8_t* refY = dec.reference.y + static_cast<ptrdiff_t>(refField) * stride;
        uint8_t* dstY = dec.current.y + static_cast<ptrdiff_t>(y * kMbSize + field) * stride + x * kMbSize;
        int lumaKind;
        int32_t sx;
        int32_t sy;
        Vector half;  // in half samples, for chroma
        if (dec.quarterSample != 0) {
            lumaKind = INTERP_COPY;
            sx = x * kMbSize + (v.x >> 2);
            // A macroblock covers 8 lines of a field, hence kBlockSize for the vertical position
            // but kMbSize for the horizontal one.
            sy = y * kBlockSize + (fy >> 2);
            half = {v.x / 2, fy / 2};
        } else {
            lumaKind = HalfSampleKind(v.x, fy);
            sx = x * kMbSize + (v.x >> 1);
            sy = y * kBlockSize + (fy >> 1);
            half = {v.x, fy};
        }
        // Two 8x8 blocks side by side make up the 16 samples by 8 lines of one field.
        for (int h = 0; h < 2; ++h) {
            p.kernels.predict8x8[lumaKind](dstY + h * kBlockSize,
                                           Source(refY, stride * 2, sx + h * kBlockSize, sy, lumaArea), stride * 2,
                                           p.rounding);
        }
        const int32_t cvx = HalveToHalfSample(half.x);
        const int32_t cfy = HalveToHalfSample(half.y);
        const int chromaKind = HalfSampleKind(cvx, cfy);
        const int32_t csx = x * kBlockSize + (cvx >> 1);
        const int32_t csy = y * (kBlockSize / 2) + (cfy >> 1);
        const ptrdiff_t dstAt = static_cast<ptrdiff_t>(y * kBlockSize + field) * cstride + x * kBlockSize;
        const ptrdiff_t refAt = static_cast<ptrdiff_t>(refField) * cstride;
        // One field of an 8x8 chroma block has 4 lines, so the 8x4 kernels are used.
        p.kernels.predict8x4[chromaKind](dec.current.u + dstAt,
                                         Source(dec.reference.u + refAt, cstride * 2, csx, csy, chromaArea),
                                         cstride * 2, p.rounding);
        p.kernels.predict8x4[chromaKind](dec.current.v + dstAt,
                                         Source(dec.reference.v + refAt, cstride * 2, csx, csy, chromaArea),
                                         cstride * 2, p.rounding);
    }
}

// Equals prediction with a zero vector. It reads inside the picture, so no clamping is needed, and
// the copy kernel ignores the rounding argument.
void CopyColocated(Pass& p, int x, int y)
{
    const Instance& dec = p.dec;
    const int32_t stride = dec.current.strideY;
    const int32_t cstride = dec.current.strideU;
    const auto copy = p.kernels.predict8x8[INTERP_COPY];
    for (int k = 0; k < 4; ++k) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(y * kMbSize + (k >> 1) * kBlockSize) * stride + x * kMbSize +
                             (k & 1) * kBlockSize;
        copy(dec.current.y + at, dec.reference.y + at, stride, 0);
    }
    const ptrdiff_t at = static_cast<ptrdiff_t>(y * kBlockSize) * cstride + x * kBlockSize;
    copy(dec.current.u + at, dec.reference.u + at, cstride, 0);
    copy(dec.current.v + at, dec.reference.v + at, cstride, 0);
}

// ---- inter residual ----

void DecodeInterBlocks(Pass& p, int x, int y, const Macroblock& mb, uint32_t cbp)
{
    // Adds to samples that PredictFrame or PredictFields has already written, so it must run after
    // them. Blocks without a cbp bit keep their bare prediction.
    const Instance& dec = p.dec;
    Bitstream& bs = p.bs;
    const Picture& cur = dec.current;
    const auto& scan = kScans[dec.alternateVerticalScan != 0 ? ACPRED_LEFT : ACPRED_NONE];
    const uint8_t* matrix = dec.InterMatrix();
    const int32_t quant = mb.quant;
    const int32_t odd = quant - ((quant & 1) ^ 1);
    alignas(16) int16_t block[64];
    for (int i = 0; i < kBlocksPerMb; ++i) {
        if ((cbp >> (5 - i) & 1) == 0) {
            continue;
        }
        std::memset(block, 0, sizeof block);
        int32_t sum = 0;
        int pos = 0;
        for (;;) {
            const Coefficient c = GetCoefficient(bs, false);
            // An invalid code ends this block, and the coefficients read before it are still
            // transformed and added. The caller is not told, unlike in DecodeIntraBlocks.
            if (c.run < 0) {
                break;
            }
            pos += c.run;
            if (pos > kLastPosition) {
                break;
            }
            const int at = scan[pos];
            const int32_t magnitude = c.level < 0 ? -c.level : c.level;
            int32_t value = 0;  // an escaped level of 0 stays 0 (its sign is 0)
            if (magnitude != 0 && dec.quantType == 0) {
                // The H.263 rule: level 3 with quant 5 gives 30 + 5 = 35. The cap is 2048 because
                // a negative value may reach -2048; positive ones are cut to 2047 below.
                value = std::min(2 * magnitude * quant + odd, 2048);
            } else if (magnitude != 0) {
                // The MPEG rule: level 3, quant 5 and matrix entry 16 give 7 * 5 * 16 = 560, and
                // 560 >> 4 = 35.
                const int64_t m = (static_cast<int64_t>(2 * magnitude + 1) * quant * matrix[at]) >> 4;
                value = static_cast<int32_t>(std::min<int64_t>(m, 2048));
            }
            value = c.level < 0 ? -value : std::min(value, kCoefficientMax);
            block[at] = static_cast<int16_t>(value);
            sum += value;
            ++pos;
            if (c.last != 0) {
                break;
            }
        }
        // Mismatch control of the MPEG rule: the sum of the coefficients has to be odd. With a sum
        // of 34 and a last coefficient of 0, the last one becomes 1.
        if (dec.quantType != 0 && (sum & 1) == 0) {
            block[kLastPosition] = static_cast<int16_t>(block[kLastPosition] ^ 1);
        }
        p.kernels.idct(block);
        int32_t stride;
        uint8_t* dst = BlockDestination(cur, x, y, i, mb.fieldDct != 0, stride);
        p.kernels.addBlock(dst, block, stride);
    }
}

// ---- macroblocks ----

bool DecodeIntraMb(Pass& p, int x, int y, int32_t& quant)
{
    // The fields have to be read in stream order: mcbpc, AC prediction flag, cbpy, dquant, field
    // DCT flag. A dquant changes the caller's quant and so carries on to the following
    // macroblocks.
    Bitstream& bs = p.bs;
    const int32_t mcbpc = GetMcbpcIntra(bs);
    // DecodeMacroblocks has already skipped stuffing, so a stuffing code that turns up here counts
    // as an error.
    if (mcbpc == kInvalidCode || mcbpc == kMcbpcStuffing) {
        return false;
    }
    const int32_t mode = mcbpc & 7;
    const bool acpred = bs.ReadBit() != 0;
    const int32_t cbpy = GetCbpy(bs);
    if (cbpy == kInvalidCode) {
        return false;
    }
    if (mode == MODE_INTRA_Q) {
        quant = ApplyDquant(quant, bs.Read(2));
    }
    Macroblock& mb = p.Mb(x, y);
    mb.mode = mode;
    mb.quant = quant;
    std::memset(mb.mvs, 0, sizeof mb.mvs);
    mb.fieldAverage = {0, 0};
    mb.fieldPred = 0;
    mb.fieldDct = p.dec.interlaced != 0 ? static_cast<int32_t>(bs.ReadBit()) : 0;
    // cbpy fills bits 5 to 2 for the luma blocks and the upper part of mcbpc fills bits 1 and 0
    // for U and V. With cbpy 9 and mcbpc 19 the result is 37: blocks 0, 3 and 5 have coefficients.
    return DecodeIntraBlocks(p, x, y, static_cast<uint32_t>(cbpy << 2 | mcbpc >> 4), acpred);
}

bool DecodeInterMb(Pass& p, int x, int y, int32_t& quant)
{
    Bitstream& bs = p.bs;
    Macroblock& mb = p.Mb(x, y);
    if (bs.ReadBit() != 0) {  // not_coded
        // The record is filled in even though nothing is decoded, because later macroblocks take
        // their vector prediction from it.
        mb.mode = MODE_NOT_CODED;
        mb.quant = quant;
        mb.fieldPred = 0;
        mb.fieldDct = 0;
        std::memset(mb.mvs, 0, sizeof mb.mvs);
        mb.fieldAverage = {0, 0};
        CopyColocated(p, x, y);
        return true;
    }
    const int32_t mcbpc = GetMcbpcInter(bs);
    if (mcbpc == kInvalidCode || mcbpc == kMcbpcStuffing) {
        return false;
    }
    const int32_t mode = mcbpc & 7;
    const bool intra = IsIntra(mode);
    const bool acpred = intra && bs.ReadBit() != 0;
    int32_t cbpy = GetCbpy(bs);
    if (cbpy == kInvalidCode) {
        return false;
    }
    if (!intra) {
        // In inter macroblocks the luma pattern is coded inverted, so a decoded 15 means that no
        // luma block has coefficients.
        cbpy = 15 - cbpy;
    }
    const uint32_t cbp = static_cast<uint32_t>(cbpy << 2 | mcbpc >> 4);
    if (mode == MODE_INTER_Q || mode == MODE_INTRA_Q) {
        quant = ApplyDquant(quant, bs.Read(2));
    }
    mb.mode = mode;
    mb.quant = quant;
    // Has to be cleared before any vector is predicted: for blocks 1 to 3 PredictVector reads this
    // same record, and a flag left from an earlier picture would make it return fieldAverage.
    mb.fieldPred = 0;
    mb.fieldDct = 0;
    if (p.dec.interlaced != 0) {
        // The field DCT flag is in the stream just when there are blocks to transform, and the
        // field prediction flag just for modes with one vector. Reading either in other cases
        // would shift all the bits after it.
        if (cbp != 0 || intra) {
            mb.fieldDct = static_cast<int32_t>(bs.ReadBit());
        }
        if (mode == MODE_INTER || mode == MODE_INTER_Q) {
            mb.fieldPred = static_cast<int32_t>(bs.ReadBit());
            if (mb.fieldPred != 0) {
                mb.fieldForTop = static_cast<int32_t>(bs.ReadBit());
                mb.fieldForBottom = static_cast<int32_t>(bs.ReadBit());
            }
        }
    }
    if (intra) {
        // Neighbours see an intra macroblock as one with a zero vector.
        std::memset(mb.mvs, 0, sizeof mb.mvs);
        mb.fieldAverage = {0, 0};
        return DecodeIntraBlocks(p, x, y, cbp, acpred);
    }
    if (mode == MODE_INTER4V) {
        for (int k = 0; k < 4; ++k) {
            // Each vector is stored before the next is predicted, as blocks 1 to 3 use the ones
            // before them.
            if (!ReadVector(p, PredictVector(p, x, y, k), mb.mvs[k])) {
                return false;
            }
        }
    } else if (mb.fieldPred != 0) {
        // Both fields start from the same predictor; the top vector does not serve as predictor
        // for the bottom one.
        const Vector predictor = PredictVector(p, x, y, 0);
        Vector top;
        Vector bottom;
        if (!ReadFieldVector(p, predictor, top) || !ReadFieldVector(p, predictor, bottom)) {
            return false;
        }
        mb.mvs[0] = mb.mvs[2] = top;
        mb.mvs[1] = mb.mvs[3] = bottom;
        const int32_t sx = top.x + bottom.x;
        const int32_t sy = top.y + bottom.y;
        // The average that neighbours predict from. An odd sum gives an odd result: 5 gives 2 | 1
        // = 3.
        mb.fieldAverage = {(sx >> 1) | (sx & 1), (sy >> 1) | (sy & 1)};
    } else {
        Vector v;
        if (!ReadVector(p, PredictVector(p, x, y, 0), v)) {
            return false;
        }
        // Stored four times so that neighbours can look it up under any block number.
        mb.mvs[0] = mb.mvs[1] = mb.mvs[2] = mb.mvs[3] = v;
    }
    if (mb.fieldPred != 0) {
        PredictFields(p, x, y, mb);
    } else {
        PredictFrame(p, x, y, mb);
    }
    if (cbp != 0) {
        DecodeInterBlocks(p, x, y, mb, cbp);
    }
    return true;
}

// The macroblock loop of one VOP.
template <bool Intra>
int DecodeMacroblocks(Pass& p, int32_t quant)
{
    Instance& dec = p.dec;
    Bitstream& bs = p.bs;
    const int32_t total = dec.mbWidth * dec.mbHeight;
    const uint32_t stuffingBits = Intra ? kIntraStuffingBits : kInterStuffingBits;
    int32_t index = 0;
    while (index < total) {
        int x = index % dec.mbWidth;
        int y = index / dec.mbWidth;
        // Tested once per macroblock, because the reader itself reports no error and goes on with
        // stale bits.
        if (bs.PastEnd()) {
            DecoderMessage(Intra ? "Iframe stream of macroblock(%d,%d) finished\n"
                                 : "Pframe stream of macroblock(%d,%d) finished\n",
                           x, y);
            return -1;
        }
        // Stuffing may stand before a resync marker, so it is removed first. The end test stops
        // the loop when stale bits look like stuffing.
        while (bs.Show(stuffingBits) == 1 && !bs.PastEnd()) {
            bs.Skip(stuffingBits);
        }
        if (ResyncMarkerFollows(bs, p.fcode)) {
            const int32_t number = ReadVideoPacketHeader(p, quant);
            if (number > total - 1) {
                DecoderMessage("macroblock (%d, %d) out of range (%d, %d)\n", number % dec.mbWidth,
                               number / dec.mbWidth, dec.mbWidth, dec.mbHeight);
                return -1;
            }
            // The packet number replaces the running index and may leave a gap; macroblocks jumped
            // over are not touched. Setting the bound before decoding stops the new packet from
            // predicting across its start.
            index = number;
            p.bound = number;
            x = index % dec.mbWidth;
            y = index / dec.mbWidth;
        }
        if (Intra) {
            if (!DecodeIntraMb(p, x, y, quant)) {
                DecoderMessage("%s:%d decoder_mbintra ERROR\n", kDecoderSource, kDecoderMbIntraLine);
                return -1;
            }
        } else if (!DecodeInterMb(p, x, y, quant)) {
            return -1;
        }
        ++index;
    }
    return 0;
}

// Replicates the outermost samples of the macroblock-aligned picture over
// the border of `edge` samples around it, corners included.
void ExtendPlane(uint8_t* origin, int32_t stride, int32_t width, int32_t height, int32_t edge)
{
    // The side borders come first, so that the first and last lines already include them when they
    // are copied up and down; that is what fills the corners.
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* line = origin + static_cast<ptrdiff_t>(row) * stride;
        std::memset(line - edge, line[0], static_cast<size_t>(edge));
        std::memset(line + width, line[width - 1], static_cast<size_t>(edge));
    }
    const size_t lineBytes = static_cast<size_t>(width + 2 * edge);
    const uint8_t* first = origin - edge;
    const uint8_t* last = origin + static_cast<ptrdiff_t>(height - 1) * stride - edge;
    for (int32_t row = -edge; row < 0; ++row) {
        std::memcpy(origin + static_cast<ptrdiff_t>(row) * stride - edge, first, lineBytes);
    }
    for (int32_t row = height; row < height + edge; ++row) {
        std::memcpy(origin + static_cast<ptrdiff_t>(row) * stride - edge, last, lineBytes);
    }
}

// Works on the size in whole macroblocks, since prediction reads from that area. It writes samples
// of the reference frame although ref is const, because the planes are held by pointer.
void ExtendEdges(const Instance& dec, const Picture& ref)
{
    const int32_t w = dec.mbWidth * kMbSize;
    const int32_t h = dec.mbHeight * kMbSize;
    ExtendPlane(ref.y, ref.strideY, w, h, kEdge);
    ExtendPlane(ref.u, ref.strideU, w / 2, h / 2, kEdge / 2);
    ExtendPlane(ref.v, ref.strideV, w / 2, h / 2, kEdge / 2);
}

}  // namespace

// Needs no reference picture, so rounding and fcode keep the defaults of Pass.
int decoder_iframe(Instance& dec, Bitstream& bs, int quant, int intraDcThreshold)
{
    Pass p{dec, bs, GetKernels()};
    p.intraDcThreshold = intraDcThreshold;
    return DecodeMacroblocks<true>(p, quant);
}

// Returns -1 without touching the bits when there is no reference. Otherwise the reference must be
// complete, as its border is rebuilt from its outermost samples on each call.
int decoder_pframe(Instance& dec, Bitstream& bs, int rounding, int quant, int fcode, int intraDcThreshold)
{
    if (dec.reference.y == nullptr) {
        DecoderMessage("%s:%d image_setedges ERROR\n", kImageSource, kImageSetEdgesLine);
        DecoderMessage("%s:%d decoder_pframe ERROR\n", kDecoderSource, kDecoderPframeLine);
        return -1;
    }
    // Has to come before the first macroblock: vectors may point into the border, and Source
    // clamps to the border's edge, not to the picture's.
    ExtendEdges(dec, dec.reference);
    Pass p{dec, bs, GetKernels()};
    p.intraDcThreshold = intraDcThreshold;
    p.rounding = rounding;
    p.fcode = fcode < 1 ? 1 : fcode;
    return DecodeMacroblocks<false>(p, quant);
}

}  // namespace Talvo::Play::Mpeg4
