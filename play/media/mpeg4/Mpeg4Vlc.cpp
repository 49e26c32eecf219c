/*
 * Turns the variable-length codes of an MPEG-4 video bitstream into macroblock modes, block
 * patterns, DC sizes, motion vector differences and run/level coefficients. The code lists are
 * written as strings of '0' and '1', and BuildVlcTables expands them into direct lookup tables
 * held in one static object. It has to run before the first Get function, because until then every
 * table slot has length 0 and reads as an invalid code. A decode peeks at a fixed number of bits,
 * uses them as the index, then skips just the length of the code found. Coefficients and vector
 * differences go on to read sign, residual or escape fields from the same stream.
 */
#include "play/media/mpeg4/Mpeg4Vlc.h"

namespace Talvo::Play::Mpeg4 {

// TCOEF events of intra and inter blocks; a sign bit follows each code.
const TcoefRow kIntraTcoefRows[kTcoefRows] = {
    {0, 0, 1, "10"},
    {0, 0, 2, "110"},
    {0, 0, 3, "1111"},
    {0, 0, 4, "01101"},
    {0, 0, 5, "01100"},
    {0, 0, 6, "010101"},
    {0, 0, 7, "010011"},
    {0, 0, 8, "010010"},
    {0, 0, 9, "0010111"},
    {0, 0, 10, "00011111"},
    {0, 0, 11, "00011110"},
    {0, 0, 12, "00011101"},
    {0, 0, 13, "000100101"},
    {0, 0, 14, "000100100"},
    {0, 0, 15, "000100011"},
    {0, 0, 16, "000100001"},
    {0, 0, 17, "0000100001"},
    {0, 0, 18, "0000100000"},
    {0, 0, 19, "0000001111"},
    {0, 0, 20, "0000001110"},
    {0, 0, 21, "00000000111"},
    {0, 0, 22, "00000000110"},
    {0, 0, 23, "00000100000"},
    {0, 0, 24, "00000100001"},
    {0, 0, 25, "000001010000"},
    {0, 0, 26, "000001010001"},
    {0, 0, 27, "000001010010"},
    {0, 1, 1, "1110"},
    {0, 1, 2, "010100"},
    {0, 1, 3, "0010110"},
    {0, 1, 4, "00011100"},
    {0, 1, 5, "000100000"},
    {0, 1, 6, "000011111"},
    {0, 1, 7, "0000001101"},
    {0, 1, 8, "00000100010"},
    {0, 1, 9, "000001010011"},
    {0, 1, 10, "000001010101"},
    {0, 2, 1, "01011"},
    {0, 2, 2, "0010101"},
    {0, 2, 3, "000011110"},
    {0, 2, 4, "0000001100"},
    {0, 2, 5, "000001010110"},
    {0, 3, 1, "010001"},
    {0, 3, 2, "00011011"},
    {0, 3, 3, "000011101"},
    {0, 3, 4, "0000001011"},
    {0, 4, 1, "010000"},
    {0, 4, 2, "000100010"},
    {0, 4, 3, "0000001010"},
    {0, 5, 1, "001101"},
    {0, 5, 2, "000011100"},
    {0, 5, 3, "0000001000"},
    {0, 6, 1, "0010010"},
    {0, 6, 2, "000011011"},
    {0, 6, 3, "000001010100"},
    {0, 7, 1, "0010100"},
    {0, 7, 2, "000011010"},
    {0, 7, 3, "000001010111"},
    {0, 8, 1, "00011001"},
    {0, 8, 2, "0000001001"},
    {0, 9, 1, "00011000"},
    {0, 9, 2, "00000100011"},
    {0, 10, 1, "00010111"},
    {0, 11, 1, "000011001"},
    {0, 12, 1, "000011000"},
    {0, 13, 1, "0000000111"},
    {0, 14, 1, "000001011000"},
    {1, 0, 1, "0111"},
    {1, 0, 2, "001100"},
    {1, 0, 3, "00010110"},
    {1, 0, 4, "000010111"},
    {1, 0, 5, "0000000110"},
    {1, 0, 6, "00000000101"},
    {1, 0, 7, "00000000100"},
    {1, 0, 8, "000001011001"},
    {1, 1, 1, "001111"},
    {1, 1, 2, "000010110"},
    {1, 1, 3, "0000000101"},
    {1, 2, 1, "001110"},
    {1, 2, 2, "0000000100"},
    {1, 3, 1, "0010001"},
    {1, 3, 2, "00000100100"},
    {1, 4, 1, "0010000"},
    {1, 4, 2, "00000100101"},
    {1, 5, 1, "0010011"},
    {1, 5, 2, "000001011010"},
    {1, 6, 1, "00010101"},
    {1, 6, 2, "000001011011"},
    {1, 7, 1, "00010100"},
    {1, 8, 1, "00010011"},
    {1, 9, 1, "00011010"},
    {1, 10, 1, "000010101"},
    {1, 11, 1, "000010100"},
    {1, 12, 1, "000010011"},
    {1, 13, 1, "000010010"},
    {1, 14, 1, "000010001"},
    {1, 15, 1, "00000100110"},
    {1, 16, 1, "00000100111"},
    {1, 17, 1, "000001011100"},
    {1, 18, 1, "000001011101"},
    {1, 19, 1, "000001011110"},
    {1, 20, 1, "000001011111"},
};
// The same code can stand for a different event here than in the intra list: "110" is run 1, level
// 1 here but run 0, level 2 there. Decoding with the wrong table therefore gives wrong
// coefficients without an error.
const TcoefRow kInterTcoefRows[kTcoefRows] = {
    {0, 0, 1, "10"},
    {0, 0, 2, "1111"},
    {0, 0, 3, "010101"},
    {0, 0, 4, "0010111"},
    {0, 0, 5, "00011111"},
    {0, 0, 6, "000100101"},
    {0, 0, 7, "000100100"},
    {0, 0, 8, "0000100001"},
    {0, 0, 9, "0000100000"},
    {0, 0, 10, "00000000111"},
    {0, 0, 11, "00000000110"},
    {0, 0, 12, "00000100000"},
    {0, 1, 1, "110"},
    {0, 1, 2, "010100"},
    {0, 1, 3, "00011110"},
    {0, 1, 4, "0000001111"},
    {0, 1, 5, "00000100001"},
    {0, 1, 6, "000001010000"},
    {0, 2, 1, "1110"},
    {0, 2, 2, "00011101"},
    {0, 2, 3, "0000001110"},
    {0, 2, 4, "000001010001"},
    {0, 3, 1, "01101"},
    {0, 3, 2, "000100011"},
    {0, 3, 3, "0000001101"},
    {0, 4, 1, "01100"},
    {0, 4, 2, "000100010"},
    {0, 4, 3, "000001010010"},
    {0, 5, 1, "01011"},
    {0, 5, 2, "0000001100"},
    {0, 5, 3, "000001010011"},
    {0, 6, 1, "010011"},
    {0, 6, 2, "0000001011"},
    {0, 6, 3, "000001010100"},
    {0, 7, 1, "010010"},
    {0, 7, 2, "0000001010"},
    {0, 8, 1, "010001"},
    {0, 8, 2, "0000001001"},
    {0, 9, 1, "010000"},
    {0, 9, 2, "0000001000"},
    {0, 10, 1, "0010110"},
    {0, 10, 2, "000001010101"},
    {0, 11, 1, "0010101"},
    {0, 12, 1, "0010100"},
    {0, 13, 1, "00011100"},
    {0, 14, 1, "00011011"},
    {0, 15, 1, "000100001"},
    {0, 16, 1, "000100000"},
    {0, 17, 1, "000011111"},
    {0, 18, 1, "000011110"},
    {0, 19, 1, "000011101"},
    {0, 20, 1, "000011100"},
    {0, 21, 1, "000011011"},
    {0, 22, 1, "000011010"},
    {0, 23, 1, "00000100010"},
    {0, 24, 1, "00000100011"},
    {0, 25, 1, "000001010110"},
    {0, 26, 1, "000001010111"},
    {1, 0, 1, "0111"},
    {1, 0, 2, "000011001"},
    {1, 0, 3, "00000000101"},
    {1, 1, 1, "001111"},
    {1, 1, 2, "00000000100"},
    {1, 2, 1, "001110"},
    {1, 3, 1, "001101"},
    {1, 4, 1, "001100"},
    {1, 5, 1, "0010011"},
    {1, 6, 1, "0010010"},
    {1, 7, 1, "0010001"},
    {1, 8, 1, "0010000"},
    {1, 9, 1, "00011010"},
    {1, 10, 1, "00011001"},
    {1, 11, 1, "00011000"},
    {1, 12, 1, "00010111"},
    {1, 13, 1, "00010110"},
    {1, 14, 1, "00010101"},
    {1, 15, 1, "00010100"},
    {1, 16, 1, "00010011"},
    {1, 17, 1, "000011000"},
    {1, 18, 1, "000010111"},
    {1, 19, 1, "000010110"},
    {1, 20, 1, "000010101"},
    {1, 21, 1, "000010100"},
    {1, 22, 1, "000010011"},
    {1, 23, 1, "000010010"},
    {1, 24, 1, "000010001"},
    {1, 25, 1, "0000000111"},
    {1, 26, 1, "0000000110"},
    {1, 27, 1, "0000000101"},
    {1, 28, 1, "0000000100"},
    {1, 29, 1, "00000100100"},
    {1, 30, 1, "00000100101"},
    {1, 31, 1, "00000100110"},
    {1, 32, 1, "00000100111"},
    {1, 33, 1, "000001011000"},
    {1, 34, 1, "000001011001"},
    {1, 35, 1, "000001011010"},
    {1, 36, 1, "000001011011"},
    {1, 37, 1, "000001011100"},
    {1, 38, 1, "000001011101"},
    {1, 39, 1, "000001011110"},
    {1, 40, 1, "000001011111"},
};

// Followed by the escape mode: 0 (level offset), 10 (run offset), 11 (fixed length).
const char kTcoefEscape[] = "0000011";

// Each value packs two fields: the macroblock mode in the low four bits and the chroma block
// pattern (0 to 3) from bit 4 up. The shift binds tighter than the OR, so no parentheses are
// needed. Stuffing has a value of its own and carries no pattern.
const CodeRow kMcbpcIntraRows[9] = {
    {MODE_INTRA | 0 << 4, "1"},         {MODE_INTRA | 1 << 4, "001"},
    {MODE_INTRA | 2 << 4, "010"},       {MODE_INTRA | 3 << 4, "011"},
    {MODE_INTRA_Q | 0 << 4, "0001"},    {MODE_INTRA_Q | 1 << 4, "000001"},
    {MODE_INTRA_Q | 2 << 4, "000010"},  {MODE_INTRA_Q | 3 << 4, "000011"},
    {kMcbpcStuffing, "000000001"},
};

// Packed like the intra list, but with inter modes as well, so the codes differ: "011" is
// MODE_INTER_Q with pattern 0 here and MODE_INTRA with pattern 3 there. The longest codes have 9
// bits, which sets the width of the lookup.
const CodeRow kMcbpcInterRows[21] = {
    {MODE_INTER | 0 << 4, "1"},            {MODE_INTER | 1 << 4, "0011"},
    {MODE_INTER | 2 << 4, "0010"},         {MODE_INTER | 3 << 4, "000101"},
    {MODE_INTER_Q | 0 << 4, "011"},        {MODE_INTER_Q | 1 << 4, "0000111"},
    {MODE_INTER_Q | 2 << 4, "0000110"},    {MODE_INTER_Q | 3 << 4, "000000101"},
    {MODE_INTER4V | 0 << 4, "010"},        {MODE_INTER4V | 1 << 4, "0000101"},
    {MODE_INTER4V | 2 << 4, "0000100"},    {MODE_INTER4V | 3 << 4, "00000101"},
    {MODE_INTRA | 0 << 4, "00011"},        {MODE_INTRA | 1 << 4, "00000100"},
    {MODE_INTRA | 2 << 4, "00000011"},     {MODE_INTRA | 3 << 4, "0000011"},
    {MODE_INTRA_Q | 0 << 4, "000100"},     {MODE_INTRA_Q | 1 << 4, "000000100"},
    {MODE_INTRA_Q | 2 << 4, "000000011"},  {MODE_INTRA_Q | 3 << 4, "000000010"},
    {kMcbpcStuffing, "000000001"},
};

// One code for each of the 16 four-bit luma patterns. GetCbpy hands the value back as listed, with
// no adjustment for the macroblock's mode.
const CodeRow kCbpyRows[16] = {
    {0, "0011"},  {1, "00101"}, {2, "00100"},   {3, "1001"},  {4, "00011"},  {5, "0111"},
    {6, "000010"}, {7, "1011"}, {8, "00010"},   {9, "000011"}, {10, "0101"}, {11, "1010"},
    {12, "0100"}, {13, "1000"}, {14, "0110"},   {15, "11"},
};

// The value is a size in bits, not a DC difference.
const CodeRow kDcSizeLumaRows[13] = {
    {0, "011"},       {1, "11"},         {2, "10"},          {3, "010"},          {4, "001"},
    {5, "0001"},      {6, "00001"},      {7, "000001"},      {8, "0000001"},      {9, "00000001"},
    {10, "000000001"}, {11, "0000000001"}, {12, "00000000001"},
};

// Chroma codes reach 12 bits where luma stops at 11; both are looked up with 12.
const CodeRow kDcSizeChromaRows[13] = {
    {0, "11"},         {1, "10"},          {2, "01"},           {3, "001"},         {4, "0001"},
    {5, "00001"},      {6, "000001"},      {7, "0000001"},      {8, "00000001"},    {9, "000000001"},
    {10, "0000000001"}, {11, "00000000001"}, {12, "000000000001"},
};

// Magnitudes only: the sign, and for larger ranges a residual, follow the code and are read by
// GetMvDifference.
const CodeRow kMvdRows[33] = {
    {0, "1"},             {1, "01"},            {2, "001"},           {3, "0001"},
    {4, "000011"},        {5, "0000101"},       {6, "0000100"},       {7, "0000011"},
    {8, "000001011"},     {9, "000001010"},     {10, "000001001"},    {11, "0000010001"},
    {12, "0000010000"},   {13, "0000001111"},   {14, "0000001110"},   {15, "0000001101"},
    {16, "0000001100"},   {17, "0000001011"},   {18, "0000001010"},   {19, "0000001001"},
    {20, "0000001000"},   {21, "0000000111"},   {22, "0000000110"},   {23, "0000000101"},
    {24, "0000000100"},   {25, "00000000111"},  {26, "00000000110"},  {27, "00000000101"},
    {28, "00000000100"},  {29, "00000000011"},  {30, "00000000010"},  {31, "000000000011"},
    {32, "000000000010"},
};

namespace {

// A direct lookup over the next `Bits` bits: value and code length (0: no
// code starts with these bits).
template <int Bits>
struct Lookup {
    // Values are stored in 16 bits, so every row value has to fit int16_t.
    struct Entry {
        int16_t value;
        uint8_t length;
    };
    Entry entries[1 << Bits];

    // Fills every slot whose index starts with the code, so that whatever bits follow it in the
    // stream, the lookup still lands on it. The code must be no longer than Bits, or the shift
    // count goes negative. No code may be the start of another, as the later one would overwrite
    // part of the earlier one's range.
    void Add(int32_t value, const char* code)
    {
        int length = 0;
        uint32_t bits = 0;
        for (const char* c = code; *c != '\0'; ++c) {
            bits = bits << 1 | static_cast<uint32_t>(*c - '0');
            ++length;
        }
        // For example, the 6-bit cbpy table and code "11" for value 15: bits is 3, free is 4, and
        // slots 48 to 63 all receive {15, 2}.
        const int free = Bits - length;
        for (uint32_t s = 0; s < (1u << free); ++s) {
            entries[bits << free | s] = {static_cast<int16_t>(value), static_cast<uint8_t>(length)};
        }
    }
    template <size_t N>
    void AddAll(const CodeRow (&rows)[N])
    {
        for (const CodeRow& r : rows) {
            Add(r.value, r.code);
        }
    }
    // The value, or kInvalidCode with nothing consumed.
    int32_t Get(Bitstream& bs) const
    {
        // Show leaves the position alone, so on a miss the stream stands where it did before the
        // call.
        const Entry e = entries[bs.Show(Bits)];
        if (e.length == 0) {
            return kInvalidCode;
        }
        // Skips the code's own length, not Bits; the remaining peeked bits belong to the next
        // element.
        bs.Skip(e.length);
        return e.value;
    }
};

// The longest coefficient code has 12 bits, sign bit not counted.
constexpr int kTcoefBits = 12;
// Lies far above 40, the longest run in the rows, so it can't be mistaken for a real one.
constexpr uint8_t kEscapeRun = 0xFF;
// These bound the lmax and rmax indexes. The rows go up to run 40 and level 27, so a new row with
// a larger value may need larger arrays.
constexpr int kMaxRun = 64;
constexpr int kMaxLevel = 32;

struct TcoefEntry {
    uint8_t last;
    uint8_t run;  // kEscapeRun for the escape code
    uint8_t level;
    uint8_t length;  // 0: invalid
};

// One block type's codes together with the limits that the escape modes add to a decoded event. In
// the intra table, lmax[0][0] is 27 and rmax[0][1] is 14.
struct TcoefTable {
    TcoefEntry entries[1 << kTcoefBits];
    uint8_t lmax[2][kMaxRun];    // [last][run]: the largest level with a code
    uint8_t rmax[2][kMaxLevel];  // [last][level]: the largest run with a code
};

struct Tables {
    Lookup<9> mcbpcIntra;
    Lookup<9> mcbpcInter;
    Lookup<6> cbpy;
    Lookup<12> dcSizeLuma;
    Lookup<12> dcSizeChroma;
    Lookup<12> mvd;
    // Index 1 is intra and 0 is inter; BuildVlcTables and GetCoefficient both rely on this order.
    TcoefTable tcoef[2];  // [intra]
};

// Static storage starts zeroed, and the code depends on it: length 0 marks an unused slot, and the
// lmax and rmax maxima grow from 0. After BuildVlcTables the object is only read.
Tables s_tables;

// Same prefix fill as Lookup::Add, but a slot holds a whole event. Intra code "0111" has 4 bits,
// leaving 8 free, so it takes slots 1792 to 2047.
void AddTcoef(TcoefTable& t, uint8_t last, uint8_t run, uint8_t level, const char* code)
{
    int length = 0;
    uint32_t bits = 0;
    for (const char* c = code; *c != '\0'; ++c) {
        bits = bits << 1 | static_cast<uint32_t>(*c - '0');
        ++length;
    }
    const int free = kTcoefBits - length;
    for (uint32_t s = 0; s < (1u << free); ++s) {
        t.entries[bits << free | s] = {last, run, level, static_cast<uint8_t>(length)};
    }
}

void BuildTcoef(TcoefTable& t, const TcoefRow (&rows)[kTcoefRows])
{
    for (const TcoefRow& r : rows) {
        AddTcoef(t, r.last, r.run, r.level, r.code);
        // Keeps a running maximum, so the order of the rows doesn't matter.
        if (r.level > t.lmax[r.last][r.run]) {
            t.lmax[r.last][r.run] = r.level;
        }
        if (r.run > t.rmax[r.last][r.level]) {
            t.rmax[r.last][r.level] = r.run;
        }
    }
    // Added outside the loop, since a run of 0xFF would index past the end of lmax. No row starts
    // with these seven bits, so its 32 slots (96 to 127) overwrite no event.
    AddTcoef(t, 0, kEscapeRun, 0, kTcoefEscape);
}

// Must equal the number of digits in kTcoefEscape.
constexpr int kEscapeLength = 7;
constexpr int kFixedRunBits = 6;
constexpr int kFixedLevelBits = 12;

}  // namespace

// Takes no lock, so it has to finish before another thread decodes. Running it again writes the
// same contents.
void BuildVlcTables()
{
    Tables& t = s_tables;
    t.mcbpcIntra.AddAll(kMcbpcIntraRows);
    t.mcbpcInter.AddAll(kMcbpcInterRows);
    t.cbpy.AddAll(kCbpyRows);
    t.dcSizeLuma.AddAll(kDcSizeLumaRows);
    t.dcSizeChroma.AddAll(kDcSizeChromaRows);
    t.mvd.AddAll(kMvdRows);
    BuildTcoef(t.tcoef[1], kIntraTcoefRows);
    BuildTcoef(t.tcoef[0], kInterTcoefRows);
}

// Returns a packed mode and pattern, kMcbpcStuffing or kInvalidCode; the caller has to tell the
// last two apart before unpacking.
int32_t GetMcbpcIntra(Bitstream& bs)
{
    return s_tables.mcbpcIntra.Get(bs);
}

int32_t GetMcbpcInter(Bitstream& bs)
{
    return s_tables.mcbpcInter.Get(bs);
}

int32_t GetCbpy(Bitstream& bs)
{
    return s_tables.cbpy.Get(bs);
}

// Consumes the size code alone and leaves the bits after it in the stream.
int32_t GetDcSize(Bitstream& bs, bool luma)
{
    return luma ? s_tables.dcSizeLuma.Get(bs) : s_tables.dcSizeChroma.Get(bs);
}

// Reads code, sign and residual in stream order. On an invalid code it returns false, consumes
// nothing and leaves difference untouched.
bool GetMvDifference(Bitstream& bs, int fcode, int32_t& difference)
{
    const int32_t magnitude = s_tables.mvd.Get(bs);
    if (magnitude == kInvalidCode) {
        return false;
    }
    // Zero has no sign bit or residual, so reading on would eat bits of the next element.
    if (magnitude == 0) {
        difference = 0;
        return true;
    }
    const bool negative = bs.ReadBit() != 0;
    int32_t value = magnitude;
    if (fcode > 1) {
        const int shift = fcode - 1;
        const int32_t residual = static_cast<int32_t>(bs.Read(static_cast<uint32_t>(shift)));
        // Each coded magnitude covers 1 << shift values, and the residual picks one of them. With
        // fcode 3, magnitude 5 and residual 2, the result is (4 << 2) + 2 + 1 = 19. With fcode 1
        // the magnitude is already the result.
        value = ((magnitude - 1) << shift) + residual + 1;
    }
    difference = negative ? -value : value;
    return true;
}

// Returns last, run and signed level; a run of -1 marks an invalid code. A plain event takes one
// lookup, while an escape takes a second lookup or fixed-length fields.
Coefficient GetCoefficient(Bitstream& bs, bool intra)
{
    const TcoefTable& t = s_tables.tcoef[intra ? 1 : 0];
    constexpr Coefficient kInvalid = {0, -1, 0};
    TcoefEntry e = t.entries[bs.Show(kTcoefBits)];
    // Nothing has been consumed here, unlike the failures below, which come after the escape code
    // and its mode bits have been skipped.
    if (e.length == 0) {
        return kInvalid;
    }
    if (e.run != kEscapeRun) {
        bs.Skip(e.length);
        const int32_t level = bs.ReadBit() != 0 ? -e.level : e.level;
        return {e.last, e.run, level};
    }
    bs.Skip(kEscapeLength);
    if (bs.ReadBit() == 0) {
        // Mode 1: the level goes beyond the largest one with a code.
        e = t.entries[bs.Show(kTcoefBits)];
        // An escape inside an escape has no event to extend, and its run of 0xFF would index past
        // lmax.
        if (e.length == 0 || e.run == kEscapeRun) {
            return kInvalid;
        }
        bs.Skip(e.length);
        // In an intra block, "10" (run 0, level 1) after this escape gives level 1 + 27 = 28, the
        // first level at that run without a code of its own.
        const int32_t level = e.level + t.lmax[e.last][e.run];
        return {e.last, e.run, bs.ReadBit() != 0 ? -level : level};
    }
    if (bs.ReadBit() == 0) {
        // Mode 2: the run goes beyond the longest one with a code.
        e = t.entries[bs.Show(kTcoefBits)];
        if (e.length == 0 || e.run == kEscapeRun) {
            return kInvalid;
        }
        bs.Skip(e.length);
        // The extra 1 is there because run 0 does have a code, so counting starts just past the
        // longest run. Inter "10" becomes run 0 + 26 + 1 = 27. The sum can pass 63: inter run 40
        // with last set gives 40 + 40 + 1 = 81.
        const int32_t run = e.run + t.rmax[e.last][e.level] + 1;
        return {e.last, run, bs.ReadBit() != 0 ? -static_cast<int32_t>(e.level) : e.level};
    }
    // Mode 3: last, run, marker, level (12-bit two's complement), marker.
    const int32_t last = static_cast<int32_t>(bs.ReadBit());
    const int32_t run = static_cast<int32_t>(bs.Read(kFixedRunBits));
    bs.Skip(1);
    const int32_t raw = static_cast<int32_t>(bs.Read(kFixedLevelBits));
    bs.Skip(1);
    // Flipping the sign bit and subtracting it extends 12 bits to 32: raw 5 stays 5, 4095 becomes
    // 2047 - 2048 = -1, and 2048 becomes -2048.
    constexpr int32_t kSignBit = 1 << (kFixedLevelBits - 1);
    return {last, run, (raw ^ kSignBit) - kSignBit};
}

}  // namespace Talvo::Play::Mpeg4
