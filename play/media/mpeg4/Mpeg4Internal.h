// Inside the MPEG-4 Part 2 decoder: the bit reader, the decoder instance with
// its picture descriptors and macroblock records, the VOP parameters the
// header parser hands to the macroblock decoder, and the functions between
// the decoder's parts.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "play/media/DecodeTypes.h"

namespace Talvo::Play::Mpeg4 {

// Zero bytes after the copy of the input the bit reader works on: it loads
// whole words ahead of the read position, up to 11 bytes past the data.
constexpr size_t kInputPadding = 16;

inline uint32_t LoadBigEndian32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return __builtin_bswap32(v);
}

// Reads the bits of one frame, most significant first, from two words: the
// current one and the next one. A word past the data is not loaded: the
// reader keeps the last one (and says so), so a frame that ends early gives
// stale bits until the steps above notice the byte count.
class Bitstream {
public:
    // data must be followed by kInputPadding readable bytes.
    void Init(const uint8_t* data, int32_t length);

    uint32_t Show(uint32_t bits) const
    {
        if (bits == 0) {
            return 0;
        }
        const uint64_t both = (static_cast<uint64_t>(m_current) << 32) | m_next;
        return static_cast<uint32_t>((both << m_pos) >> (64 - bits));
    }
    void Skip(uint32_t bits)
    {
        while (bits > 32) {
            Advance(32);
            bits -= 32;
        }
        Advance(bits);
    }
    uint32_t Read(uint32_t bits)
    {
        const uint32_t v = Show(bits);
        Skip(bits);
        return v;
    }
    uint32_t ReadBit() { return Read(1); }
    // Bits to the next byte boundary: 1 to 8 (8 when already on one).
    uint32_t BitsToByteBoundary() const { return 8 - (m_pos & 7); }
    // Skips to the next byte boundary, or 8 bits when already on one.
    void ByteAlignStuffing() { Skip(BitsToByteBoundary()); }
    // Skips to the next byte boundary only when not on one.
    void ByteAlign()
    {
        if ((m_pos & 7) != 0) {
            Skip(8 - (m_pos & 7));
        }
    }
    // (bit position + 8 × bytes of the words passed) / 8.
    uint32_t BytePosition() const { return (m_pos + 8 * m_wordOffset) / 8; }
    int32_t Length() const { return m_length; }
    bool PastEnd() const { return static_cast<int64_t>(BytePosition()) > m_length; }
    bool AtEnd() const { return static_cast<int64_t>(BytePosition()) >= m_length; }

private:
    void Advance(uint32_t bits)
    {
        const uint32_t before = BytePosition();
        m_pos += bits;
        if (m_pos >= 32) {
            NextWord(before);
        }
    }
    void NextWord(uint32_t bytePositionBefore);

    uint32_t m_current = 0;
    uint32_t m_next = 0;
    uint32_t m_pos = 0;         // bit position inside the current word
    uint32_t m_wordOffset = 0;  // byte offset of the current word from the start
    const uint8_t* m_start = nullptr;
    int32_t m_length = 0;
};

// Shape codes of the VOL.
enum VolShape : int32_t {
    SHAPE_RECTANGULAR = 0,
    SHAPE_BINARY = 1,
    SHAPE_BINARY_ONLY = 2,
    SHAPE_GRAYSCALE = 3,
};

// VOP coding types, and what the header parser returns besides them.
enum VopType : int32_t {
    VOP_I = 0,
    VOP_P = 1,
    VOP_B = 2,
    VOP_S = 3,
    VOP_N = 4,  // vop_coded 0
};
enum HeaderResult : int32_t {
    HEADER_SIZE_CHANGE = -3,
    HEADER_NO_VOL = -2,
    HEADER_ERROR = -1,
};

// Macroblock modes.
enum MbMode : int32_t {
    MODE_INTER = 0,
    MODE_INTER_Q = 1,
    MODE_INTER4V = 2,
    MODE_INTRA = 3,
    MODE_INTRA_Q = 4,
    MODE_NOT_CODED = 16,
};

// AC prediction directions (and the scan they select).
enum AcPredDirection : int32_t {
    ACPRED_NONE = 0,   // zigzag
    ACPRED_ABOVE = 1,  // alternate-horizontal
    ACPRED_LEFT = 2,   // alternate-vertical
};

struct Vector {
    int32_t x;
    int32_t y;
};

// Prediction values kept per block: the DC coefficient, then seven levels
// of the first row and seven of the first column.
constexpr int kPredValues = 15;
constexpr int kBlocksPerMb = 6;

struct Macroblock {
    Vector mvs[4];  // half (or quarter) samples; field MBs: top, bottom
    int16_t predValues[kBlocksPerMb][kPredValues];
    int32_t acpredDirections[kBlocksPerMb];
    int32_t mode;
    int32_t quant;
    int32_t fieldDct;
    int32_t fieldPred;
    int32_t fieldForTop;
    int32_t fieldForBottom;
    Vector fieldAverage;
};

// The decoder's view of one reference frame.
struct Picture {
    uint8_t* y;  // first visible samples
    uint8_t* u;
    uint8_t* v;
    uint8_t* frameY;  // the planes as handed in
    uint8_t* frameU;
    uint8_t* frameV;
    int32_t strideY, strideU, strideV;
    int32_t widthY, widthU, widthV;
    int32_t heightY, heightU, heightV;
    int32_t* inUse;
    int32_t index;
    int32_t width;
    int32_t height;
};

// Luma border the decoder keeps around each picture (chroma: half).
constexpr int kEdge = 32;
constexpr int kMbSize = 16;
constexpr int kBlockSize = 8;
constexpr int kMatrixSize = 64;

struct Instance {
    // VOL parameters.
    int32_t shape;
    int32_t timeIncrementBits;
    int32_t quantPrecision;
    int32_t quantType;
    int32_t quarterSample;
    int32_t interlaced;
    int32_t alternateVerticalScan;  // of the current VOP
    int32_t scalability;
    // Geometry.
    int32_t width;
    int32_t height;
    int32_t edgedWidth;
    int32_t edgedHeight;
    int32_t mbWidth;
    int32_t mbHeight;
    Picture current;
    Picture reference;
    Macroblock* mbs;
    uint8_t* matrices;  // intra then inter, natural order
    int32_t volSeen;
    // The padded copy of the input the bit reader reads.
    uint8_t* input;
    size_t inputCapacity;

    uint8_t* IntraMatrix() { return matrices; }
    uint8_t* InterMatrix() { return matrices + kMatrixSize; }
    const uint8_t* IntraMatrix() const { return matrices; }
    const uint8_t* InterMatrix() const { return matrices + kMatrixSize; }
};

// What the header parser returns with a VOP.
struct VopParams {
    int32_t codingType;
    int32_t rounding;
    int32_t quant;
    int32_t fcodeForward;
    int32_t fcodeBackward;
    int32_t intraDcThreshold;
};

// Default matrices of the standard, natural order.
extern const uint8_t kDefaultIntraMatrix[kMatrixSize];
extern const uint8_t kDefaultInterMatrix[kMatrixSize];

// Lays `picture` out over `frame` for the instance's size (no frame: empty).
void LayPicture(const Instance& dec, Picture& picture, DEC_REF_FRAME* frame);
// True when `frame` holds a picture of the given size in the decoder's layout.
bool FrameFits(const DEC_REF_FRAME& frame, int32_t width, int32_t height);

// Header walk up to the VOP: VopType, or a HeaderResult.
int32_t BitstreamReadHeaders(Bitstream& bs, Instance& dec, VopParams& vop);

// Macroblocks of one I- or P-VOP into dec.current; 0 or -1.
int decoder_iframe(Instance& dec, Bitstream& bs, int quant, int intraDcThreshold);
int decoder_pframe(Instance& dec, Bitstream& bs, int rounding, int quant, int fcode, int intraDcThreshold);

}  // namespace Talvo::Play::Mpeg4
