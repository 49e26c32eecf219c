// The variable-length codes of MPEG-4 Part 2 (MCBPC, CBPY, DC size, motion
// vector differences, TCOEF with its escape modes), the three coefficient
// scans and the code tables' rows, kept as data. BuildVlcTables expands the
// rows once per process into direct lookups: a TCOEF code (other than an
// escape) is found with one look-up of 12 bits.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <array>
#include <cstdint>

#include "play/media/mpeg4/Mpeg4Internal.h"

namespace Talvo::Play::Mpeg4 {

// One row of a code table: a value and its code word, written as '0'/'1'.
struct CodeRow {
    int32_t value;
    const char* code;
};

// One row of a TCOEF table: the event and its code word (without the sign).
struct TcoefRow {
    uint8_t last;
    uint8_t run;
    uint8_t level;
    const char* code;
};

constexpr int kTcoefRows = 102;
extern const TcoefRow kIntraTcoefRows[kTcoefRows];
extern const TcoefRow kInterTcoefRows[kTcoefRows];
extern const char kTcoefEscape[];
extern const CodeRow kMcbpcIntraRows[9];   // value: mode | cbpc << 4; kMcbpcStuffing
extern const CodeRow kMcbpcInterRows[21];
extern const CodeRow kCbpyRows[16];         // value: the intra meaning
extern const CodeRow kDcSizeLumaRows[13];
extern const CodeRow kDcSizeChromaRows[13];
extern const CodeRow kMvdRows[33];          // value: the magnitude; a sign bit follows all but 0

constexpr int32_t kMcbpcStuffing = 0xFF;
constexpr int32_t kInvalidCode = -1;

namespace detail {

constexpr std::array<uint8_t, 64> MakeZigzag()
{
    // Walk the anti-diagonals, alternating direction.
    std::array<uint8_t, 64> scan{};
    int i = 0;
    for (int d = 0; d < 15; ++d) {
        for (int k = 0; k <= d; ++k) {
            const int row = (d % 2 == 0) ? d - k : k;
            const int col = d - row;
            if (row < 8 && col < 8) {
                scan[i++] = static_cast<uint8_t>(row * 8 + col);
            }
        }
    }
    return scan;
}

// The alternate-vertical scan; the alternate-horizontal one is its transpose.
constexpr uint8_t kAlternateVertical[64] = {
    0,  8,  16, 24, 1,  9,  2,  10, 17, 25, 32, 40, 48, 56, 57, 49,
    41, 33, 26, 18, 3,  11, 4,  12, 19, 27, 34, 42, 50, 58, 35, 43,
    51, 59, 20, 28, 5,  13, 6,  14, 21, 29, 36, 44, 52, 60, 37, 45,
    53, 61, 22, 30, 7,  15, 23, 31, 38, 46, 54, 62, 39, 47, 55, 63,
};

constexpr std::array<std::array<uint8_t, 64>, 3> MakeScans()
{
    std::array<std::array<uint8_t, 64>, 3> scans{};
    scans[ACPRED_NONE] = MakeZigzag();
    for (int i = 0; i < 64; ++i) {
        const int p = kAlternateVertical[i];
        scans[ACPRED_LEFT][i] = static_cast<uint8_t>(p);
        scans[ACPRED_ABOVE][i] = static_cast<uint8_t>((p % 8) * 8 + p / 8);
    }
    return scans;
}

}  // namespace detail

// Scans by AcPredDirection: zigzag, alternate-horizontal, alternate-vertical.
// Each lists the raster position of every scan position.
inline constexpr std::array<std::array<uint8_t, 64>, 3> kScans = detail::MakeScans();

void BuildVlcTables();

// Each reads one code and returns its value, or kInvalidCode (the reader
// then stays where it was).
int32_t GetMcbpcIntra(Bitstream& bs);  // may be kMcbpcStuffing
int32_t GetMcbpcInter(Bitstream& bs);  // may be kMcbpcStuffing
int32_t GetCbpy(Bitstream& bs);        // the intra meaning
int32_t GetDcSize(Bitstream& bs, bool luma);
// Motion vector difference for f_code (1 to 7); false for an invalid code.
bool GetMvDifference(Bitstream& bs, int fcode, int32_t& difference);

// One TCOEF event; run -1 for an invalid code (or an escape of an escape).
struct Coefficient {
    int32_t last;
    int32_t run;
    int32_t level;  // signed
};
Coefficient GetCoefficient(Bitstream& bs, bool intra);

}  // namespace Talvo::Play::Mpeg4
