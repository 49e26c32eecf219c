// The Motion JPEG decoder: marker walk, frame header, Huffman and
// quantisation tables, the scan with restart intervals, the
// integer IDCT and the 4:2:0 output.
#include "play/media/mjpeg/MjpegDec.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "play/media/DecoderMessage.h"
#include "play/media/RefFramePool.h"

namespace Talvo::Play::Mjpeg {

namespace {

// Markers (the byte after FF).
enum Marker : uint8_t {
    MARKER_SOF0 = 0xC0,
    MARKER_SOF1 = 0xC1,
    MARKER_SOF2 = 0xC2,
    MARKER_SOF3 = 0xC3,
    MARKER_DHT = 0xC4,
    MARKER_SOF5 = 0xC5,
    MARKER_SOF11 = 0xCB,
    MARKER_SOF13 = 0xCD,
    MARKER_SOF15 = 0xCF,
    MARKER_SOI = 0xD8,
    MARKER_EOI = 0xD9,
    MARKER_SOS = 0xDA,
    MARKER_DQT = 0xDB,
    MARKER_DRI = 0xDD,
    MARKER_APP0 = 0xE0,
    MARKER_APP15 = 0xEF,
    MARKER_JPEGLS = 0xF7,
    MARKER_JPEGLS_EXTENSION = 0xF8,
    MARKER_COM = 0xFE,
    // The same value as SOF0. The walk in Decode stops at marker bytes from here up, so stuffed FF
    // 00 pairs inside scan data are passed over.
    MARKER_FIRST = 0xC0,
};
constexpr uint8_t kMarkerByte = 0xFF;

constexpr int kHuffmanClasses = 2;  // DC, AC
constexpr int kHuffmanIds = 4;
constexpr int kQuantTables = 4;
constexpr int kMaxComponents = 4;
// Largest sampling factor of an accepted format (halved once to 2).
constexpr int kMaxFactor = 4;
// ReadFrameHeader rounds the luma stride up to this. Half of it is then a multiple of 8, so the
// chroma stride takes whole rows of blocks.
constexpr int32_t kStrideAlign = 16;
constexpr int kCodeLengths = 16;
constexpr int kMaxSymbols = 256;
// Codes of up to 9 bits are found with one lookup, longer ones with two. With the 7 bits of the
// second level this covers the longest code of 16 bits.
constexpr int kFirstBits = 9;
constexpr int kSecondBits = kCodeLengths - kFirstBits;
constexpr int kPrecision = 8;
// Predictor value at the start of a scan and after a restart. It stands in for the +128 level
// shift: a DC of 1024 becomes 8192 in the row pass and (8192 + 32) >> 6 = 128 in the column pass,
// so the transform adds no offset of its own.
constexpr int32_t kDcStart = 1024;
// Two length bytes plus one table of 65 bytes, which is the id byte and 64 values.
constexpr int kDqtMinLength = 67;
constexpr int kDqtTableBytes = 65;
// Room for the table just read and one more, 2 * 65. ReadQuantTables compares it with the bytes
// left before it steps past the current table.
constexpr int kDqtMoreLength = 130;
constexpr int kDriLength = 4;
constexpr int kEob = 0x00;
constexpr int kZrl = 0xF0;
// Sixteen zero coefficients with no value after them, unlike the other run symbols, which also
// place a coefficient.
constexpr int kZrlRun = 16;
constexpr int kMaxDcSize = 16;
// Work buffer room beyond the scan bytes: zeros for the reader's loads.
constexpr size_t kWorkSlack = 16;
constexpr char kAvidComment[] = "AVID";

// Limiting table: -1024..1023 clamped to -256..255.
constexpr int kLimitSize = 2048;
constexpr int kLimitOffset = 1024;
constexpr int kLimitRange = 256;

// Sampling-format codes after normalisation.
constexpr uint32_t kFormat444 = 0x11111100;
constexpr uint32_t kFormat422 = 0x21111100;
constexpr uint32_t kFormat420 = 0x22111100;
constexpr uint32_t kHorizontalFields = 0xF0F0F0F0;
constexpr uint32_t kVerticalFields = 0x0F0F0F0F;
// Each 0xD nibble covers the factor bits other than 2, so a zero result means that every
// horizontal factor is 2 or absent.
constexpr uint32_t kHorizontalOddBits = 0xD0D0D0D0;
constexpr uint32_t kVerticalOddBits = 0x0D0D0D0D;

// Integer IDCT constants: 2048 sqrt(2) cos(k pi / 16), and 181/256 for 1/sqrt(2).
constexpr int32_t W1 = 2841;
constexpr int32_t W2 = 2676;
constexpr int32_t W3 = 2408;
constexpr int32_t W5 = 1609;
constexpr int32_t W6 = 1108;
constexpr int32_t W7 = 565;
constexpr int64_t kInvSqrt2 = 181;

// Maps the position in coded order to the index in the 8x8 block, row by row. Position 3, for
// example, is index 16: row 2, column 0.
constexpr uint8_t kZigzag[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// A two-level decoding table: the first level over 9 bits holds codes up to
// 9 bits; a longer code's prefix points at a block over the next 7 bits.
struct HuffmanEntry {
    uint16_t value;   // the symbol, or the first entry of a second-level block
    uint8_t length;   // code length; 0: none (or a block when `block` is set)
    uint8_t block;
};

struct HuffmanTable {
    HuffmanEntry* entries;  // (1 << kFirstBits) first-level entries, then the blocks
};

// What outlives one decode call. Huffman tables stay until a later DHT replaces them, so a frame
// without DHT decodes with those of an earlier frame; quantisation tables are in FrameState and
// start at zero in each call.
struct Instance {
    // Indexed by class (0 DC, 1 AC) and table id. Null means not defined yet, which DecodeScan
    // checks before a block is decoded.
    HuffmanTable* tables[kHuffmanClasses][kHuffmanIds];
    // Unescaped scan bytes followed by kWorkSlack zeros. The buffer is kept between calls and
    // grows when a frame has more bytes left than it can hold.
    uint8_t* work;
    size_t workCapacity;
    int16_t limit[kLimitSize];
    // Points at the middle of limit in this same instance, so that negative values can index it. A
    // byte copy of the instance would still point into the first one.
    const int16_t* limitZero;
};


// The factors are kept as the header gives them, not halved with the sampling code. The MCU layout
// and the picture's MCU size are worked out from these.
struct Component {
    uint8_t id;
    uint8_t h;
    uint8_t v;
    uint8_t quantTable;
};

// One entry per component in the order of the scan header; frameComponent leads back to the frame
// header's entry and also selects the output plane.
struct ScanComponent {
    int frameComponent;
    uint8_t dcTable;
    uint8_t acTable;
    // Kept in dequantised units, so the start value of 1024 holds whatever the quantiser step is.
    int32_t dcPredictor;
};

// Reads the unescaped scan bytes; zero bits past the end.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Returns the next bits without moving, first bit highest. Takes 1 to 57 bits: up to 7 bits of
    // the 64-bit word are lost to the position within the byte, and 0 would shift by the full word
    // width, which is undefined.
    uint32_t Peek(int bits) const
    {
        const size_t byte = static_cast<size_t>(m_pos >> 3);
        uint64_t word;
        // The fast load may run into the zeros that CopyScan puts after the data. Further out, the
        // loop below takes over and supplies the zeros itself, so a position past the end does not
        // read outside the buffer.
        if (byte + sizeof word <= m_size + kWorkSlack) {
            std::memcpy(&word, m_data + byte, sizeof word);
            word = __builtin_bswap64(word);
        } else {
            word = 0;
            for (size_t i = 0; i < sizeof word; ++i) {
                word <<= 8;
                if (byte + i < m_size) {
                    word |= m_data[byte + i];
                }
            }
        }
        return static_cast<uint32_t>((word << (m_pos & 7)) >> (64 - bits));
    }
    void Skip(int bits) { m_pos += static_cast<uint64_t>(bits); }
    uint32_t Read(int bits)
    {
        // Peek cannot take 0 bits. A DC difference of category 0 and an AC symbol of size 0 both
        // get here.
        if (bits == 0) {
            return 0;
        }
        const uint32_t v = Peek(bits);
        Skip(bits);
        return v;
    }
    void AlignToByte() { m_pos = (m_pos + 7) & ~static_cast<uint64_t>(7); }
    uint64_t Position() const { return m_pos; }
    void SetPosition(uint64_t pos) { m_pos = pos; }
    uint64_t SizeInBits() const { return static_cast<uint64_t>(m_size) * 8; }

private:
    const uint8_t* m_data;
    size_t m_size;
    uint64_t m_pos = 0;
};

// State of one decode call, cleared by MJPEG_Dec_Decode before the marker walk. The segment
// readers fill it in stream order and DecodeScan uses what has been set by then.
struct FrameState {
    uint16_t quant[kQuantTables][64];  // natural order
    int32_t width;
    int32_t height;
    int32_t strideY;
    int32_t strideC;
    int componentCount;
    Component components[kMaxComponents];
    int maxH;
    int maxV;
    // One byte per component from the top, horizontal factor in the high nibble. Factors 2x2, 1x1,
    // 1x1 give 0x22111100.
    uint32_t code;  // the sampling-format code
    ScanComponent scan[kMaxComponents];
    int32_t restartInterval;
    // MCUs left until the next restart. Set with the interval by DRI and again at each restart; it
    // is not used while the interval is 0.
    int32_t restartCountdown;
    bool avid;
    // Set once a frame header has passed all its checks. Until then a scan is skipped and the walk
    // cannot end in success.
    bool accepted;
    uint8_t* planes[3];
    int32_t outputMode;
};

uint16_t Read16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// Sign extension of an s-bit magnitude category value (T.81 F.2.2.1).
int32_t Extend(uint32_t value, int size)
{
    if (size == 0) {
        return 0;
    }
    // Values whose top bit is 0 are the negative half. With size 3, the bits 010 give 2 - 8 + 1 =
    // -5, while 101 stays 5.
    return value < (1u << (size - 1)) ? static_cast<int32_t>(value) - (1 << size) + 1 : static_cast<int32_t>(value);
}

// Takes the pointer by reference and clears it, so the slot reads as undefined afterwards. Null is
// accepted.
void FreeTable(HuffmanTable*& t)
{
    if (t != nullptr) {
        std::free(t->entries);
        std::free(t);
        t = nullptr;
    }
}

// The canonical code of T.81 Annex C for the counts and symbols; null when
// the codes collide or memory is short (`collided` tells which).
HuffmanTable* BuildTable(const uint8_t* counts, const uint8_t* symbols, bool& collided)
{
    collided = false;
    // The caller must have checked that the counts add up to at most 256, as these arrays are
    // filled without a bound.
    uint16_t codes[kMaxSymbols];
    uint8_t lengths[kMaxSymbols];
    int n = 0;
    uint32_t code = 0;
    for (int len = 1; len <= kCodeLengths; ++len) {
        for (int i = 0; i < counts[len - 1]; ++i) {
            codes[n] = static_cast<uint16_t>(code);
            lengths[n] = static_cast<uint8_t>(len);
            ++n;
            ++code;
        }
        // After the codes of one length, code is one past the last used. Being equal to 1 << len
        // is allowed, as the length is then just full; a further code of a greater length pushes
        // it over and is caught in that round.
        if (code > (1u << len)) {
            collided = true;
            return nullptr;
        }
        code <<= 1;
    }
    // Second-level blocks: one per 9-bit prefix of a longer code.
    constexpr int kFirst = 1 << kFirstBits;
    constexpr int kBlock = 1 << kSecondBits;
    // Block number for each 9-bit prefix, -1 for none. Codes sharing a prefix share a block; there
    // are at most 256 blocks, so the largest start index, 512 + 255 * 128 = 33152, fits the
    // entry's 16 bits.
    int16_t blockOf[kFirst];
    std::fill(std::begin(blockOf), std::end(blockOf), static_cast<int16_t>(-1));
    int blocks = 0;
    for (int i = 0; i < n; ++i) {
        if (lengths[i] > kFirstBits) {
            const int prefix = codes[i] >> (lengths[i] - kFirstBits);
            if (blockOf[prefix] < 0) {
                blockOf[prefix] = static_cast<int16_t>(blocks++);
            }
        }
    }
    auto* table = static_cast<HuffmanTable*>(std::malloc(sizeof(HuffmanTable)));
    // Cleared memory matters: an entry left with length 0 and block 0 is how DecodeSymbol
    // recognises a bit pattern without a code.
    auto* entries =
        static_cast<HuffmanEntry*>(std::calloc(static_cast<size_t>(kFirst + blocks * kBlock), sizeof(HuffmanEntry)));
    if (table == nullptr || entries == nullptr) {
        std::free(table);
        std::free(entries);
        return nullptr;
    }
    table->entries = entries;
    for (int prefix = 0; prefix < kFirst; ++prefix) {
        if (blockOf[prefix] >= 0) {
            entries[prefix] = {static_cast<uint16_t>(kFirst + blockOf[prefix] * kBlock), 0, 1};
        }
    }
    for (int i = 0; i < n; ++i) {
        const int len = lengths[i];
        if (len <= kFirstBits) {
            // A short code fills each slot that begins with it. The 2-bit code 10 has shift 7 and
            // takes entries 256 to 383, whatever the 7 bits after it are.
            const int shift = kFirstBits - len;
            for (int s = 0; s < (1 << shift); ++s) {
                entries[(codes[i] << shift) | s] = {symbols[i], static_cast<uint8_t>(len), 0};
            }
        } else {
            const int prefix = codes[i] >> (len - kFirstBits);
            // The bits after the 9-bit prefix select the place in the block. A code of 11 bits
            // leaves 2 bits here and fills 32 of the 128 entries.
            const int rest = codes[i] & ((1 << (len - kFirstBits)) - 1);
            const int shift = kCodeLengths - len;
            HuffmanEntry* block = entries + kFirst + blockOf[prefix] * kBlock;
            for (int s = 0; s < (1 << shift); ++s) {
                block[(rest << shift) | s] = {symbols[i], static_cast<uint8_t>(len), 0};
            }
        }
    }
    return table;
}

// A symbol, or -1 for a code the table does not have.
int DecodeSymbol(BitReader& br, const HuffmanTable& t)
{
    // Looks at 16 bits at once: the upper 9 index the first level, the lower 7 a block. The reader
    // then moves by the code's real length, and stays where it is when there is no match.
    const uint32_t peek = br.Peek(kCodeLengths);
    const HuffmanEntry e = t.entries[peek >> kSecondBits];
    if (e.length != 0) {
        br.Skip(e.length);
        return e.value;
    }
    if (e.block != 0) {
        const HuffmanEntry e2 = t.entries[e.value + (peek & ((1u << kSecondBits) - 1))];
        if (e2.length != 0) {
            br.Skip(e2.length);
            return e2.value;
        }
    }
    return -1;
}

// ---- segments ----

// Huffman tables; false on an error (printed by the caller).
bool ReadHuffmanTables(Instance& ins, const uint8_t* p, int length)
{
    int remaining = length - 2;
    p += 2;
    // A table needs its class and id byte plus 16 counts, so 16 bytes or fewer left over are
    // ignored. The segment may hold several tables one after another.
    while (remaining > kCodeLengths) {
        const int cls = p[0] >> 4;
        const int id = p[0] & 15;
        if (cls >= kHuffmanClasses || id >= kHuffmanIds) {
            return false;
        }
        const uint8_t* counts = p + 1;
        int total = 0;
        for (int i = 0; i < kCodeLengths; ++i) {
            total += counts[i];
        }
        // The 17 is the id byte and the counts. This check bounds both the symbol reads and the
        // arrays in BuildTable.
        if (total > kMaxSymbols || total > remaining - 17) {
            return false;
        }
        bool collided = false;
        HuffmanTable* table = BuildTable(counts, p + 1 + kCodeLengths, collided);
        if (table == nullptr) {
            if (collided) {
                DecoderMessage("incorrect codes");
            }
            return false;
        }
        // The old table goes only after the new one is built, so a failed build leaves the slot
        // usable. Tables read earlier in the same segment stay replaced.
        FreeTable(ins.tables[cls][id]);
        ins.tables[cls][id] = table;
        p += 1 + kCodeLengths + total;
        remaining -= 1 + kCodeLengths + total;
    }
    return true;
}

// A bad or short table stops the reading without failing the frame; tables already read stay in
// force. Decode has checked that the segment lies within the data.
void ReadQuantTables(FrameState& f, const uint8_t* p, int length)
{
    if (length < kDqtMinLength) {
        return;
    }
    int remaining = length - 2;
    p += 2;
    for (;;) {
        const int pq = p[0] >> 4;
        const int tq = p[0] & 15;
        if (pq == 1) {
            DecoderMessage("dqt: 16bit precision");
            return;
        }
        if (tq >= kQuantTables) {
            return;
        }
        for (int i = 0; i < 64; ++i) {
            // Stored by block index rather than coded order, so DecodeBlock can use one index for
            // both the coefficient and its step.
            f.quant[tq][kZigzag[i]] = p[1 + i];
        }
        // A segment of length 132 starts with 130 bytes left, so a second table is read; then 65
        // are left and the loop ends.
        if (remaining < kDqtMoreLength) {
            return;
        }
        p += kDqtTableBytes;
        remaining -= kDqtTableBytes;
    }
}

// The room the picture needs in the frame (whole MCUs) against what the
// frame holds.
bool FrameHolds(const DEC_REF_FRAME& frame, const FrameState& f)
{
    const int64_t mcuRows = 8 * f.maxV;
    // Rows are rounded up because DecodeScan writes full MCUs. A height of 1080 with 16-row MCUs
    // needs 1088 luma rows and 544 chroma rows.
    const int64_t rows = (f.height + mcuRows - 1) / mcuRows * mcuRows;
    return static_cast<int64_t>(f.strideY) * rows <= RefLumaBytes(frame) &&
           static_cast<int64_t>(f.strideC) * (rows / 2) <= RefChromaBytes(frame);
}

// Checks the header and works out the strides, then sets accepted as its last step. The planes are
// written on the strength of the room check here, so a change to the MCU layout or strides has to
// keep FrameHolds in line.
bool ReadFrameHeader(FrameState& f, const DEC_REF_FRAME& frame, const uint8_t* p, int length)
{
    constexpr int kFixedBytes = 8;
    if (length < kFixedBytes) {
        return false;
    }
    if (p[2] != kPrecision) {
        DecoderMessage("only 8 bits/component accepted");
        return false;
    }
    const uint32_t height = Read16(p + 3);
    const uint32_t width = Read16(p + 5);
    if (width == 0 || height == 0) {
        DecoderMessage("picture size invalid (%ux%u)\n", width, height);
        return false;
    }
    const int count = p[7];
    // Each component takes three bytes: id, packed factors and quantisation table number.
    if (count < 1 || count > kMaxComponents || length < kFixedBytes + 3 * count) {
        return false;
    }
    uint32_t code = 0;
    f.maxH = f.maxV = 1;
    for (int i = 0; i < count; ++i) {
        const uint8_t* c = p + kFixedBytes + 3 * i;
        Component& comp = f.components[i];
        comp.id = c[0];
        comp.h = static_cast<uint8_t>(c[1] >> 4);
        comp.v = static_cast<uint8_t>(c[1] & 15);
        comp.quantTable = c[2];
        if (comp.quantTable >= kQuantTables) {
            return false;
        }
        // The first component lands in the top byte. A single-component picture therefore gives a
        // code with zeros where the accepted formats have 11, and is turned down below.
        code |= static_cast<uint32_t>(c[1]) << (24 - 8 * i);
        f.maxH = std::max<int>(f.maxH, comp.h);
        f.maxV = std::max<int>(f.maxV, comp.v);
    }
    // Factors that are all 2 describe the same picture as factors that are all 1. So 0x22222200 is
    // halved here to 0x12121200 and by the vertical step to 0x11111100, which is 4:4:4.
    if ((code & kHorizontalOddBits) == 0) {
        code = (code & ~kHorizontalFields) | ((code & kHorizontalFields) >> 1 & kHorizontalFields);
    }
    if ((code & kVerticalOddBits) == 0) {
        code = (code & ~kVerticalFields) | ((code & kVerticalFields) >> 1 & kVerticalFields);
    }
    f.code = code;
    if (code != kFormat444 && code != kFormat422 && code != kFormat420) {
        DecoderMessage("Unhandled pixel format 0x%x\n", code);
        return false;
    }
    f.componentCount = count;
    f.width = static_cast<int32_t>(width);
    f.height = static_cast<int32_t>(height);
    // Whole MCUs are written: a row of them must fit the stride.
    const int32_t strideAlign = std::max(kStrideAlign, 8 * f.maxH);
    // With a width of 1918 this gives 1920. Chroma gets half the luma stride for all three
    // formats, as the output is 4:2:0.
    f.strideY = (f.width + strideAlign - 1) / strideAlign * strideAlign;
    f.strideC = f.strideY / 2;
    // The output is 4:2:0 whatever the mode word says: the frame has room
    // for nothing else.
    if (!FrameHolds(frame, f)) {
        return false;
    }
    f.accepted = true;
    return true;
}

// ---- IDCT and output ----

void IdctRow(int16_t* blk)
{
    // The names are recycled through the whole method, so the order of the statements counts: x1
    // to x7 start as inputs 4, 6, 2, 1, 7, 5 and 3, and later hold sums of them.
    int32_t x1 = blk[4] * (1 << 11);
    int32_t x2 = blk[6];
    int32_t x3 = blk[2];
    int32_t x4 = blk[1];
    int32_t x5 = blk[7];
    int32_t x6 = blk[5];
    int32_t x7 = blk[3];
    // With just the first value set, the full calculation would give the same result: for 100,
    // (100 * 2048 + 128) >> 8 is 800, as is 100 * 8. The row pass leaves its output 8 times too
    // large for the column pass to take out.
    if ((x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
        const int16_t v = static_cast<int16_t>(blk[0] * 8);
        for (int i = 0; i < 8; ++i) {
            blk[i] = v;
        }
        return;
    }
    int32_t x0 = blk[0] * (1 << 11) + 128;
    // Sharing the product saves a multiplication: the next two lines come to W1 * x4 + W7 * x5 and
    // W7 * x4 - W1 * x5. The later groups of three work the same way.
    int32_t x8 = W7 * (x4 + x5);
    x4 = x8 + (W1 - W7) * x4;
    x5 = x8 - (W1 + W7) * x5;
    x8 = W3 * (x6 + x7);
    x6 = x8 - (W3 - W5) * x6;
    x7 = x8 - (W3 + W5) * x7;
    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2);
    x2 = x1 - (W2 + W6) * x2;
    x3 = x1 + (W2 - W6) * x3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;
    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    // The product is formed in 64 bits because a large sum times 181 can pass 32 bits. A sum of
    // 1000 gives (181000 + 128) >> 8 = 707.
    x2 = static_cast<int32_t>((kInvSqrt2 * (static_cast<int64_t>(x4) + x5) + 128) >> 8);
    x4 = static_cast<int32_t>((kInvSqrt2 * (static_cast<int64_t>(x4) - x5) + 128) >> 8);
    blk[0] = static_cast<int16_t>((x7 + x1) >> 8);
    blk[1] = static_cast<int16_t>((x3 + x2) >> 8);
    blk[2] = static_cast<int16_t>((x0 + x4) >> 8);
    blk[3] = static_cast<int16_t>((x8 + x6) >> 8);
    blk[4] = static_cast<int16_t>((x8 - x6) >> 8);
    blk[5] = static_cast<int16_t>((x0 - x4) >> 8);
    blk[6] = static_cast<int16_t>((x3 - x2) >> 8);
    blk[7] = static_cast<int16_t>((x7 - x1) >> 8);
}

inline uint8_t Limit(const int16_t* limitZero, int32_t v)
{
    // The clamp keeps the index inside the table, whose entries lie in -256..255, and the next
    // line turns negatives into 0. So 300 gives 255 and -5 gives 0.
    const int16_t limited = limitZero[std::clamp(v, -kLimitOffset, kLimitOffset - 1)];
    return static_cast<uint8_t>(limited < 0 ? 0 : limited);
}

// One column into samples (8 of them, `step` apart).
void IdctColumn(const int16_t* blk, uint8_t* out, ptrdiff_t step, const int16_t* limitZero)
{
    // Scaled by 8 bits where the row pass uses 11, because the products below are shifted down by
    // 3 to keep the sums smaller. The two must change together.
    int32_t x1 = blk[8 * 4] * (1 << 8);
    int32_t x2 = blk[8 * 6];
    int32_t x3 = blk[8 * 2];
    int32_t x4 = blk[8 * 1];
    int32_t x5 = blk[8 * 7];
    int32_t x6 = blk[8 * 5];
    int32_t x7 = blk[8 * 3];
    if ((x1 | x2 | x3 | x4 | x5 | x6 | x7) == 0) {
        // Equal to the full path for a column with just its first value: (v * 256 + 8192) >> 14 is
        // (v + 32) >> 6. A row output of 800 gives 13.
        const uint8_t v = Limit(limitZero, (blk[0] + 32) >> 6);
        for (int i = 0; i < 8; ++i) {
            out[i * step] = v;
        }
        return;
    }
    int32_t x0 = blk[0] * (1 << 8) + 8192;
    int32_t x8 = W7 * (x4 + x5) + 4;
    x4 = (x8 + (W1 - W7) * x4) >> 3;
    x5 = (x8 - (W1 + W7) * x5) >> 3;
    x8 = W3 * (x6 + x7) + 4;
    x6 = (x8 - (W3 - W5) * x6) >> 3;
    x7 = (x8 - (W3 + W5) * x7) >> 3;
    x8 = x0 + x1;
    x0 -= x1;
    x1 = W6 * (x3 + x2) + 4;
    x2 = (x1 - (W2 + W6) * x2) >> 3;
    x3 = (x1 + (W2 - W6) * x3) >> 3;
    x1 = x4 + x6;
    x4 -= x6;
    x6 = x5 + x7;
    x5 -= x7;
    x7 = x8 + x3;
    x8 -= x3;
    x3 = x0 + x2;
    x0 -= x2;
    x2 = static_cast<int32_t>((kInvSqrt2 * (static_cast<int64_t>(x4) + x5) + 128) >> 8);
    x4 = static_cast<int32_t>((kInvSqrt2 * (static_cast<int64_t>(x4) - x5) + 128) >> 8);
    // The shift by 14 takes out the 8 bits of scale, the 3 extra bits from the row pass and the
    // transform's division by 8. The 8192 added to x0 rounds it.
    out[0 * step] = Limit(limitZero, (x7 + x1) >> 14);
    out[1 * step] = Limit(limitZero, (x3 + x2) >> 14);
    out[2 * step] = Limit(limitZero, (x0 + x4) >> 14);
    out[3 * step] = Limit(limitZero, (x8 + x6) >> 14);
    out[4 * step] = Limit(limitZero, (x8 - x6) >> 14);
    out[5 * step] = Limit(limitZero, (x0 - x4) >> 14);
    out[6 * step] = Limit(limitZero, (x3 - x2) >> 14);
    out[7 * step] = Limit(limitZero, (x7 - x1) >> 14);
}

// The block's samples (8x8, row pitch 8).
void InverseTransform(int16_t* blk, uint8_t* samples, const int16_t* limitZero)
{
    // Rows are transformed in place, so the coefficients are gone afterwards. They must all be
    // done before the columns, which expect the row pass's scale.
    for (int r = 0; r < 8; ++r) {
        IdctRow(blk + 8 * r);
    }
    for (int c = 0; c < 8; ++c) {
        IdctColumn(blk + c, samples + c, 8, limitZero);
    }
}

// Writes every `stepX`-th column of every `stepY`-th row of the samples.
void PutSamples(const uint8_t* samples, uint8_t* dst, int32_t stride, int stepX, int stepY)
{
    // Skipped samples are dropped, not averaged. With a step of 2 in both directions, 16 of the 64
    // samples are written as 4 rows of 4.
    for (int y = 0; y < 8; y += stepY) {
        if (stepX == 1) {
            std::memcpy(dst, samples + 8 * y, 8);
        } else {
            for (int x = 0; x < 8; x += stepX) {
                dst[x / stepX] = samples[8 * y + x];
            }
        }
        dst += stride;
    }
}

// ---- scan ----

bool DecodeBlock(BitReader& br, const Instance& ins, FrameState& f, ScanComponent& sc, int16_t* blk)
{
    // DecodeScan has made sure that both tables exist, and ReadFrameHeader that the quantisation
    // table number is in range.
    const HuffmanTable& dc = *ins.tables[0][sc.dcTable];
    const HuffmanTable& ac = *ins.tables[1][sc.acTable];
    const uint16_t* q = f.quant[f.components[sc.frameComponent].quantTable];
    std::memset(blk, 0, 64 * sizeof(int16_t));
    const int s = DecodeSymbol(br, dc);
    if (s < 0 || s > kMaxDcSize) {
        return false;
    }
    const int32_t diff = Extend(br.Read(s), s);
    // The difference is multiplied by its step before it is added. The clamp keeps damaged data
    // from driving the sum out of the 16 bits that the block stores.
    sc.dcPredictor = std::clamp(sc.dcPredictor + diff * q[0], INT16_MIN, INT16_MAX);
    blk[0] = static_cast<int16_t>(sc.dcPredictor);
    for (int pos = 1; pos < 64;) {
        const int rs = DecodeSymbol(br, ac);
        if (rs < 0) {
            return false;
        }
        if (rs == kEob) {
            break;
        }
        // A run that carries the position past 63 just ends the block here, whereas a run before a
        // coefficient that does so is an error.
        if (rs == kZrl) {
            pos += kZrlRun;
            continue;
        }
        // The high nibble is the count of zeros skipped, the low one the size of the value. Symbol
        // 0x23 at position 1 moves to position 3, index 16, and reads 3 bits.
        pos += rs >> 4;
        if (pos > 63) {
            return false;
        }
        const int size = rs & 15;
        const int at = kZigzag[pos];
        blk[at] = static_cast<int16_t>(std::clamp(Extend(br.Read(size), size) * q[at], INT16_MIN, INT16_MAX));
        ++pos;
    }
    return true;
}

// Scan header at the work buffer's start, then the entropy-coded data.
// False on an error; `consumed` gets the bytes of the work buffer used.
bool DecodeScan(Instance& ins, FrameState& f, size_t size, size_t& consumed)
{
    const uint8_t* p = ins.work;
    if (size < 3) {
        return false;
    }
    const int length = Read16(p);
    const int count = p[2];
    // Three components give a length of 12. The equality also bounds the header reads in the loop
    // below, whatever count the stream states.
    if (length != 2 * count + 6 || static_cast<size_t>(length) > size) {
        DecoderMessage("decode_sos: invalid len (%d)\n", length);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const uint8_t id = p[3 + 2 * i];
        const uint8_t tables = p[4 + 2 * i];
        int found = -1;
        for (int c = 0; c < f.componentCount; ++c) {
            if (f.components[c].id == id) {
                found = c;
                break;
            }
        }
        // The index test comes before f.scan is written, since count is a stream byte and may be
        // larger than the array.
        if (found < 0 || i >= kMaxComponents) {
            DecoderMessage("decode_sos: index(%d) out of components\n", id);
            return false;
        }
        const int dcId = tables >> 4;
        const int acId = tables & 15;
        if (dcId >= kHuffmanIds || acId >= kHuffmanIds || ins.tables[0][dcId] == nullptr ||
            ins.tables[1][acId] == nullptr) {
            DecoderMessage("decode_sos: ac/dc index out of range");
            return false;
        }
        f.scan[i] = {found, static_cast<uint8_t>(dcId), static_cast<uint8_t>(acId), kDcStart};
    }
    // Every block of an MCU names a scan component; scans of one or two
    // components (non-interleaved) are not decoded: read with the frame's
    // MCU layout, their missing components' blocks were decoded with tables
    // the scan never named (a null table read, or a garbled picture).
    if (count != 3) {
        DecoderMessage("decode_sos: %d components in scan\n", count);
        return false;
    }
    // The MCU holds each scan component's h x v blocks in raster order, by
    // the frame header's own factors (the sampling code only tells the
    // format). Chroma keeps every row and column, every other row, or every
    // other row and column, as far as it is denser than half the luma.
    struct McuBlock {
        int scanIndex;
        int plane;
        int x;      // in the output plane, within the MCU
        int y;
        int stepX;  // 1 or 2
        int stepY;
    };
    McuBlock layout[kMaxComponents * kMaxFactor * kMaxFactor];
    int blocks = 0;
    for (int i = 0; i < count; ++i) {
        const int plane = f.scan[i].frameComponent;
        const Component& comp = f.components[plane];
        // Twice the component's share of the largest factor: 4:2:0 gives steps 1 and 1, 4:2:2
        // gives 1 across and 2 down, 4:4:4 gives 2 and 2. Other results cannot be brought to 4:2:0
        // by dropping samples.
        const int stepX = plane == 0 ? 1 : 2 * comp.h / f.maxH;
        const int stepY = plane == 0 ? 1 : 2 * comp.v / f.maxV;
        if (stepX < 1 || stepX > 2 || stepY < 1 || stepY > 2 || plane > 2) {
            DecoderMessage("Unhandled pixel format 0x%x\n", f.code);
            return false;
        }
        for (int by = 0; by < comp.v; ++by) {
            for (int bx = 0; bx < comp.h; ++bx) {
                // Positions shrink with the step: the second of two chroma blocks with step 2
                // starts at x = 4. A usual 4:2:0 MCU gets four luma blocks and two chroma blocks.
                layout[blocks++] = {i, plane, 8 * bx / stepX, 8 * by / stepY, stepX, stepY};
            }
        }
    }
    const int mcuWidth = 8 * f.maxH;
    const int mcuHeight = 8 * f.maxV;
    // Rounded up, so the last MCU may reach past the picture edge; the strides and FrameHolds
    // allow for it. 1920x1080 with 16x16 MCUs is 120 by 68.
    const int mcusX = (f.width + mcuWidth - 1) / mcuWidth;
    const int mcusY = (f.height + mcuHeight - 1) / mcuHeight;

    BitReader br(ins.work, size);
    // The work buffer starts with the scan header, so the coded data begins after its length.
    br.SetPosition(static_cast<uint64_t>(length) * 8);
    alignas(16) int16_t blk[64];
    alignas(16) uint8_t samples[64];
    for (int my = 0; my < mcusY; ++my) {
        for (int mx = 0; mx < mcusX; ++mx) {
            for (int b = 0; b < blocks; ++b) {
                const McuBlock& m = layout[b];
                if (!DecodeBlock(br, ins, f, f.scan[m.scanIndex], blk)) {
                    DecoderMessage("error y=%d x=%d\n", my, mx);
                    return false;
                }
                InverseTransform(blk, samples, ins.limitZero);
                const ptrdiff_t stride = m.plane == 0 ? f.strideY : f.strideC;
                const int originX = m.plane == 0 ? mcuWidth * mx : mcuWidth / 2 * mx;
                const int originY = m.plane == 0 ? mcuHeight * my : mcuHeight / 2 * my;
                uint8_t* dst = f.planes[m.plane] + (originY + m.y) * stride + originX + m.x;
                PutSamples(samples, dst, static_cast<int32_t>(stride), m.stepX, m.stepY);
            }
            if (f.restartInterval > 0 && --f.restartCountdown == 0) {
                // The coded data is padded to a byte before a restart marker. CopyScan drops the
                // marker's number but keeps its FF, and that one byte is what is skipped here.
                br.AlignToByte();
                br.Skip(8);
                f.restartCountdown = f.restartInterval;
                for (int i = 0; i < count; ++i) {
                    f.scan[i].dcPredictor = kDcStart;
                }
            }
            // When the data runs out the scan ends as a success, and MCUs not reached leave the
            // frame's memory as it was.
            if (br.Position() >= br.SizeInBits()) {
                consumed = size;
                return true;
            }
        }
    }
    consumed = static_cast<size_t>((br.Position() + 7) / 8);
    return true;
}

// Unescaped copy of the bytes after the SOS marker: every byte that follows
// an FF is dropped (stuffed zeros, restart marker numbers).
size_t CopyScan(uint8_t* dst, const uint8_t* src, size_t n)
{
    size_t out = 0;
    bool afterFf = false;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = src[i];
        // FF 00 comes out as FF, and so does FF D0. The output is never longer than the input, so
        // dst needs room for n + kWorkSlack bytes.
        if (!afterFf) {
            dst[out++] = b;
            afterFf = b == kMarkerByte;
        } else {
            afterFf = false;
        }
    }
    std::memset(dst + out, 0, kWorkSlack);
    return out;
}

bool IsRefusedCoding(uint8_t m)
{
    // C4 and CC are left out of the ranges because they are not frame headers: DHT has its own
    // case in Decode and CC is skipped by its length.
    return m == MARKER_SOF2 || m == MARKER_SOF3 || (m >= MARKER_SOF5 && m <= MARKER_SOF11) ||
           (m >= MARKER_SOF13 && m <= MARKER_SOF15) || m == MARKER_JPEGLS || m == MARKER_JPEGLS_EXTENSION;
}

// Markers without a segment (the search never stops at RSTn or TEM).
bool HasLength(uint8_t m)
{
    return m != MARKER_SOI && m != MARKER_EOI;
}

// Walks the markers from the first SOI and hands each segment to its reader. Returns a byte count
// measured from that SOI, or -1; tables have to come before the scan that uses them, as the scan
// is decoded when its marker is met.
int Decode(Instance& ins, FrameState& f, const DEC_INPUT_PARAM* in)
{
    const DEC_REF_FRAME* frame = in->pRefFrame;
    if (frame == nullptr || in->pData == nullptr || in->nLength < 0) {
        return -1;
    }
    f.planes[0] = frame->pY;
    f.planes[1] = frame->pU;
    f.planes[2] = frame->pV;
    f.outputMode = in->nMode2;
    const uint8_t* data = in->pData;
    const size_t size = static_cast<size_t>(in->nLength);

    size_t soi = 0;
    while (soi + 1 < size && !(data[soi] == kMarkerByte && data[soi + 1] == MARKER_SOI)) {
        ++soi;
    }
    if (soi + 1 >= size || size - soi < 3) {
        return -1;
    }
    const auto finish = [&](size_t end) { return f.accepted ? static_cast<int>(end - soi) : -1; };
    size_t at = soi + 2;
    for (;;) {
        // A second FF is not taken as a marker number, so fill bytes before a marker are stepped
        // over one at a time.
        while (at + 1 < size && !(data[at] == kMarkerByte && data[at + 1] >= MARKER_FIRST && data[at + 1] != 0xFF)) {
            ++at;
        }
        if (at + 1 >= size) {
            return finish(size);
        }
        const uint8_t marker = data[at + 1];
        const size_t after = at + 2;
        const size_t remaining = size - after;
        // Sized for all bytes after the marker, which bounds what CopyScan can write. The old
        // contents can go, because a scan is copied afresh; on failure the capacity becomes 0 to
        // match the null pointer.
        if (ins.workCapacity < remaining + kWorkSlack) {
            std::free(ins.work);
            ins.work = static_cast<uint8_t*>(std::malloc(remaining + kWorkSlack));
            ins.workCapacity = ins.work != nullptr ? remaining + kWorkSlack : 0;
            if (ins.work == nullptr) {
                return -1;
            }
        }
        size_t segment = 0;  // bytes after the marker
        if (HasLength(marker)) {
            if (remaining < 2) {
                return finish(size);
            }
            // The length counts its own two bytes but not the marker. The segment readers
            // therefore start their payload at offset 2.
            segment = Read16(data + after);
            if (segment > remaining) {
                // A header that runs past the data is refused; anything else
                // ends the walk there (parsed as it stood, a header's tables
                // and a scan were read past the frame's data).
                if (marker == MARKER_SOF0 || marker == MARKER_SOF1 || marker == MARKER_DHT ||
                    marker == MARKER_DQT || marker == MARKER_DRI || marker == MARKER_SOS) {
                    return -1;
                }
                return finish(size);
            }
        }
        const uint8_t* seg = data + after;
        const int length = static_cast<int>(segment);
        switch (marker) {
        case MARKER_SOS: {
            const size_t n = CopyScan(ins.work, seg, remaining);
            if (f.accepted) {
                size_t consumed = 0;
                if (!DecodeScan(ins, f, n, consumed)) {
                    return -1;
                }
                // These pictures end the call at their scan. For others the walk goes on behind
                // the scan header, through the coded bytes, to the EOI or the end of the data.
                if (f.avid || f.restartInterval > 0) {
                    return static_cast<int>(at - soi + consumed);
                }
            }
            break;
        }
        case MARKER_SOF0:
        case MARKER_SOF1:
            if (!ReadFrameHeader(f, *frame, seg, length)) {
                return -1;
            }
            break;
        case MARKER_DHT:
            if (!ReadHuffmanTables(ins, seg, length)) {
                DecoderMessage("huffman table decode error");
                return -1;
            }
            break;
        case MARKER_DQT:
            ReadQuantTables(f, seg, length);
            break;
        case MARKER_DRI:
            // An interval of 0 turns restarts off. A DRI of another length is ignored and leaves
            // the earlier interval in force.
            if (length == kDriLength) {
                f.restartInterval = Read16(seg + 2);
                f.restartCountdown = f.restartInterval;
            }
            break;
        case MARKER_COM: {
            size_t n = segment >= 2 ? segment - 2 : 0;
            // One trailing newline is not part of the comparison, so both AVID and AVID with a
            // newline match.
            if (n > 0 && seg[2 + n - 1] == '\n') {
                --n;
            }
            if (n == sizeof kAvidComment - 1 && std::memcmp(seg + 2, kAvidComment, n) == 0) {
                f.avid = true;
            }
            break;
        }
        case MARKER_EOI:
            // An EOI before an accepted frame header does not end the walk. The returned count
            // includes the two bytes of the marker.
            if (!f.avid && f.restartInterval == 0 && f.accepted) {
                return static_cast<int>(after - soi);
            }
            break;
        default:
            if (IsRefusedCoding(marker)) {
                DecoderMessage("mjpeg: unsupported coding type (%x)\n", marker);
                return -1;
            }
            break;  // APPn and the rest: skipped by their length
        }
        at = after + segment;
    }
}

void BuildLimit(int16_t* limit)
{
    for (int i = 0; i < kLimitSize; ++i) {
        // Index 0 holds -256, index 1024 holds 0, and from index 1279 on the value stays at 255.
        limit[i] = static_cast<int16_t>(std::clamp(i - kLimitOffset, -kLimitRange, kLimitRange - 1));
    }
}

}  // namespace

// Runs the decoder's transform on one block without an instance. Coefficients are dequantised and
// in row order, and no level shift is added: all zeros give samples of 0, and a first coefficient
// of 1024 alone gives 128.
void TransformBlock(const int16_t* coefficients, uint8_t* samples)
{
    // Built on the first call; the language makes that initialisation safe when several threads
    // arrive together.
    static const auto table = [] {
        std::array<int16_t, kLimitSize> t{};
        BuildLimit(t.data());
        return t;
    }();
    alignas(16) int16_t blk[64];
    // The transform overwrites its input, so it works on a copy and the caller's coefficients stay
    // as they are.
    std::memcpy(blk, coefficients, sizeof blk);
    InverseTransform(blk, samples, table.data() + kLimitOffset);
}

}  // namespace Talvo::Play::Mjpeg

using namespace Talvo::Play::Mjpeg;

extern "C" {

void MJPEG_Dec_Init(const void* /*options*/)
{
}

void* MJPEG_Dec_Open(DEC_OPEN_PARAM* /*param*/)
{
    // Zeroed memory is the valid empty state: no tables, no work buffer and a capacity of 0, so
    // the first marker allocates the buffer.
    auto* ins = static_cast<Instance*>(std::calloc(1, sizeof(Instance)));
    if (ins == nullptr) {
        Talvo::Play::DecoderMessage("not enough memory");
        return nullptr;
    }
    BuildLimit(ins->limit);
    ins->limitZero = ins->limit + kLimitOffset;
    return ins;
}

int MJPEG_Dec_Decode(void* handle, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output)
{
    if (handle == nullptr || input == nullptr || output == nullptr) {
        return -1;
    }
    Instance& ins = *static_cast<Instance*>(handle);
    FrameState f;
    // Clears the quantisation tables, the restart interval and the accepted flag, so none of them
    // carries over from the frame before.
    std::memset(&f, 0, sizeof f);
    const int r = Decode(ins, f, input);
    // The plane pointers and index are passed on even when decoding failed; nIsUseful tells
    // whether there is a picture. The samples were written straight into this frame's planes.
    if (const DEC_REF_FRAME* frame = input->pRefFrame) {
        output->pY = frame->pY;
        output->pU = frame->pU;
        output->pV = frame->pV;
        output->nIndex = frame->nIndex;
    }
    output->nYStride = f.strideY;
    output->nUStride = output->nVStride = f.strideC;
    // Success is a byte count, not 0, so the test is for a non-negative result.
    const bool picture = r >= 0;
    output->nYWidth = picture ? f.width : 0;
    // Halved downwards: a width of 5 reports 2 chroma columns.
    output->nUWidth = output->nVWidth = picture ? f.width >> 1 : 0;
    output->nYHeight = picture ? f.height : 0;
    output->nUHeight = output->nVHeight = picture ? f.height >> 1 : 0;
    output->nIsUseful = picture ? 1 : 0;
    return r;
}

int MJPEG_Dec_Close(void* handle)
{
    if (handle == nullptr) {
        return 0;
    }
    auto* ins = static_cast<Instance*>(handle);
    // The tables and the work buffer are reached through the instance, so it is freed last. The
    // handle must not be used again afterwards.
    for (auto& cls : ins->tables) {
        for (HuffmanTable*& t : cls) {
            FreeTable(t);
        }
    }
    std::free(ins->work);
    std::free(ins);
    return 0;
}

}  // extern "C"
