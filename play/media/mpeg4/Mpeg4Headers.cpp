// The bit reader and the header walk of one MPEG-4 frame: start codes up to
// the VOP, the VOL parameters on the way, the VOP header.
#include "play/media/DecoderMessage.h"
#include "play/media/mpeg4/Mpeg4Internal.h"
#include "play/media/mpeg4/Mpeg4Vlc.h"

namespace Talvo::Play::Mpeg4 {

// Turns the front of one MPEG-4 frame into decoder state: a two-word bit reader feeds a walk over
// start codes, which stores layer parameters in the Instance and stops at the first VOP with its
// coding type, or at a failure. What ReadVol leaves in the Instance (shape, timeIncrementBits,
// quantPrecision, interlaced) decides which fields ReadVop expects and how wide they are, so a VOL
// must come before any VOP. The reader stays where the walk stopped, and picture decoding
// continues from there. Init loads eight bytes whatever the length, so the data needs readable
// room past its end, which CopyInput provides.
void Bitstream::Init(const uint8_t* data, int32_t length)
{
    m_start = data;
    m_length = length;
    m_wordOffset = 0;
    m_pos = 0;
    m_current = LoadBigEndian32(data);
    m_next = LoadBigEndian32(data + 4);
}

// Slides the two-word window on by 32 bits. On the first call m_current takes bytes 4 to 7, m_next
// is loaded from bytes 8 to 11, and a bit position of 35 becomes 3. The load uses m_wordOffset
// before it is advanced, hence the + 8. Once the position has reached the length nothing more is
// loaded and m_next keeps its value, so reads stay within the padding and both words become equal.
void Bitstream::NextWord(uint32_t bytePositionBefore)
{
    m_current = m_next;
    if (static_cast<int64_t>(bytePositionBefore) < m_length) {
        m_next = LoadBigEndian32(m_start + m_wordOffset + 8);
    } else {
        DecoderMessage("bitstream length(%d), consume(%d), remain(%d)\n", m_length,
                       static_cast<int>(bytePositionBefore), m_length - static_cast<int>(bytePositionBefore));
    }
    m_wordOffset += 4;
    m_pos -= 32;
}

// Laid out by coefficient position, the order ReadMatrix also stores in, so it can be copied
// whole; only downloaded weights arrive in zigzag order.
const uint8_t kDefaultIntraMatrix[kMatrixSize] = {
    8,  17, 18, 19, 21, 23, 25, 27, 17, 18, 19, 21, 23, 25, 27, 28,
    20, 21, 22, 23, 24, 26, 28, 30, 21, 22, 23, 24, 26, 28, 30, 32,
    22, 23, 24, 26, 28, 30, 32, 35, 23, 24, 26, 28, 30, 32, 35, 38,
    25, 26, 28, 30, 32, 35, 38, 41, 27, 28, 30, 32, 35, 38, 41, 45,
};

const uint8_t kDefaultInterMatrix[kMatrixSize] = {
    16, 17, 18, 19, 20, 21, 22, 23, 17, 18, 19, 20, 21, 22, 23, 24,
    18, 19, 20, 21, 22, 23, 24, 25, 19, 20, 21, 22, 23, 24, 26, 27,
    20, 21, 22, 23, 25, 26, 27, 28, 21, 22, 23, 24, 26, 27, 28, 30,
    22, 23, 24, 26, 27, 28, 30, 31, 23, 24, 25, 27, 28, 30, 31, 33,
};

namespace {

// Start codes (the byte after 00 00 01).
constexpr uint32_t kStartCodePrefix = 0x000001;
constexpr uint32_t kVideoObjectLast = 0x1F;
constexpr uint32_t kVolFirst = 0x20;
constexpr uint32_t kVolLast = 0x2F;
constexpr uint32_t kVisualObjectSequenceStart = 0xB0;
constexpr uint32_t kVisualObjectSequenceEnd = 0xB1;
constexpr uint32_t kUserDataStart = 0xB2;
constexpr uint32_t kGroupOfVopStart = 0xB3;
constexpr uint32_t kVisualObjectStart = 0xB5;
constexpr uint32_t kVopStart = 0xB6;

constexpr int kStartCodeBits = 32;
constexpr int kProfileLevelBits = 8;
// time_code (18 bits with its marker), closed_gov, broken_link.
constexpr int kGroupOfVopBits = 5 + 6 + 1 + 6 + 1 + 1;
constexpr uint32_t kVisualObjectTypeVideo = 1;
// Five bits give a quantiser of 0 to 31; ReadVop raises 0 to 1.
constexpr int kDefaultQuantPrecision = 5;
constexpr int kSizeBits = 13;
constexpr int kTimeResolutionBits = 16;
// vbv_parameters: first_half_bit_rate, marker, latter_half_bit_rate, marker,
// first_half_vbv_buffer_size, marker, latter_half_vbv_buffer_size,
// first_half_vbv_occupancy, marker, latter_half_vbv_occupancy, marker.
constexpr int kVbvParameterBits[] = {15, 1, 15, 1, 15, 1, 3, 11, 1, 15, 1};
// The threshold under which intra DC has its own code, by intra_dc_vlc_thr.
constexpr int32_t kIntraDcThreshold[8] = {32, 13, 15, 17, 19, 21, 23, 1};
// Video object type indications of the simple and core profiles.
constexpr uint32_t kSimpleTypes[] = {0, 1, 3, 4};

// The answer only decides whether ReadVol logs a message; a layer of another type is still read on
// and is refused only for a feature it uses.
bool IsSimpleType(uint32_t type)
{
    for (uint32_t t : kSimpleTypes) {
        if (t == type) {
            return true;
        }
    }
    return false;
}

// Up to 64 weights in zigzag order; a 0 ends the list and the rest repeat
// the last weight read.
void ReadMatrix(Bitstream& bs, uint8_t* matrix, bool intra)
{
    const auto& zigzag = kScans[ACPRED_NONE];
    uint8_t last = 0;
    int i = 0;
    for (; i < kMatrixSize; ++i) {
        const uint8_t value = static_cast<uint8_t>(bs.Read(8));
        if (value == 0) {
            break;
        }
        last = value;
        matrix[zigzag[i]] = value;
    }
    // For the bytes 8, 20, 0 the first two scan positions get 8 and 20, and this loop puts 20 in
    // the other 62. After 64 nonzero weights it does not run, and no closing 0 is read.
    for (; i < kMatrixSize; ++i) {
        matrix[zigzag[i]] = last;
    }
    // The intra DC weight is 8 whatever the stream sent, the same as in the default matrix.
    if (intra) {
        matrix[0] = 8;
    }
}

// Bits needed to write value: 1 for 0 and 1.
uint32_t BitsFor(uint32_t value)
{
    // Starting at 1 keeps a value of 0 from giving a field of no bits. For 24, the shift by 4
    // leaves 1 and the shift by 5 leaves 0, so the result is 5. The one caller passes at most
    // 65534, so the shift never goes beyond 16.
    uint32_t bits = 1;
    while ((value >> bits) != 0) {
        ++bits;
    }
    return bits;
}

// Writes result only on refusal; the caller sets it to 0 beforehand, and that 0 lets the walk go
// on.
void ReadVisualObject(Bitstream& bs, int32_t& result)
{
    bs.Skip(kStartCodeBits);
    if (bs.ReadBit() != 0) {
        bs.Skip(4 + 3);  // visual_object_verid, visual_object_priority
    }
    if (bs.Read(4) != kVisualObjectTypeVideo) {
        result = HEADER_ERROR;
        return;
    }
    if (bs.ReadBit() != 0) {  // video_signal_type
        bs.Skip(3 + 1);       // video_format, video_range
        if (bs.ReadBit() != 0) {
            bs.Skip(8 + 8 + 8);  // colour primaries, transfer, matrix
        }
    }
}

// 0 to go on with the walk, or a HeaderResult.
int32_t ReadVol(Bitstream& bs, Instance& dec)
{
    bs.Skip(kStartCodeBits);
    bs.Skip(1);  // random_accessible_vol
    const uint32_t type = bs.Read(8);
    if (!IsSimpleType(type)) {
        DecoderMessage("%s:%d:WARN: Advanced simple profile\n", "../../../src/mpeg4dec/bitstream/bitstream", 182);
    }
    uint32_t verid = 1;
    if (bs.ReadBit() != 0) {
        verid = bs.Read(4);
        bs.Skip(3);  // video_object_layer_priority
    }
    constexpr uint32_t kExtendedPar = 15;
    if (bs.Read(4) == kExtendedPar) {
        bs.Skip(8 + 8);
    }
    if (bs.ReadBit() != 0) {  // vol_control_parameters
        bs.Skip(2 + 1);       // chroma_format, low_delay
        if (bs.ReadBit() != 0) {
            // The fields add up to 79 bits, skipped one at a time so that no single step is longer
            // than 15.
            for (int bits : kVbvParameterBits) {
                bs.Skip(static_cast<uint32_t>(bits));
            }
        }
    }
    dec.shape = static_cast<int32_t>(bs.Read(2));
    if (dec.shape == SHAPE_GRAYSCALE && verid != 1) {
        bs.Skip(4);  // video_object_layer_shape_extension
    }
    bs.Skip(1);
    const uint32_t resolution = bs.Read(kTimeResolutionBits);
    // Time increments run from 0 to resolution - 1, so the width comes from the largest one: a
    // resolution of 25 gives BitsFor(24) = 5 bits, and 1 or 0 gives one bit. ReadVop skips a field
    // of this width, and a wrong width would shift every VOP field after it.
    dec.timeIncrementBits = static_cast<int32_t>(BitsFor(resolution > 0 ? resolution - 1 : 0));
    bs.Skip(1);
    if (bs.ReadBit() != 0) {  // fixed_vop_rate
        bs.Skip(static_cast<uint32_t>(dec.timeIncrementBits));
    }
    if (dec.shape == SHAPE_BINARY_ONLY) {
        if (verid != 1 && bs.ReadBit() != 0) {
            return HEADER_ERROR;  // scalability
        }
        bs.Skip(1);  // resync_marker_disable
        dec.volSeen = 1;
        return 0;
    }
    if (dec.shape == SHAPE_RECTANGULAR) {
        bs.Skip(1);
        const int32_t width = static_cast<int32_t>(bs.Read(kSizeBits));
        bs.Skip(1);
        const int32_t height = static_cast<int32_t>(bs.Read(kSizeBits));
        bs.Skip(1);
        // A size of 0 is refused: taken as the new size, the decoder was
        // resized to a picture of no macroblocks and decoded into it.
        if (width == 0 || height == 0) {
            return HEADER_ERROR;
        }
        if (width != dec.width || height != dec.height) {
            dec.width = width;
            dec.height = height;
            dec.volSeen = 1;
            // The rest of the VOL is left unread here. After Resize has rebuilt the tables and
            // cleared volSeen, Decode starts the walk again from the first byte; the sizes then
            // match and reading goes on past this point.
            return HEADER_SIZE_CHANGE;
        }
    }
    dec.interlaced = static_cast<int32_t>(bs.ReadBit());
    bs.Skip(1);  // obmc_disable
    // The sprite field is one bit wide in version 1 layers and two bits in later ones; reading the
    // wrong width would misplace all the flags that follow.
    if (bs.Read(verid == 1 ? 1 : 2) != 0) {
        return HEADER_ERROR;  // sprites
    }
    if (verid != 1 && dec.shape != SHAPE_RECTANGULAR) {
        bs.Skip(1);  // sadct_disable
    }
    if (bs.ReadBit() != 0) {  // not_8_bit
        dec.quantPrecision = static_cast<int32_t>(bs.Read(4));
        bs.Skip(4);  // bits_per_pixel
    } else {
        dec.quantPrecision = kDefaultQuantPrecision;
    }
    if (dec.shape == SHAPE_GRAYSCALE) {
        bs.Skip(3);
    }
    dec.quantType = static_cast<int32_t>(bs.ReadBit());
    if (dec.quantType != 0) {
        if (bs.ReadBit() != 0) {
            ReadMatrix(bs, dec.IntraMatrix(), true);
        } else {
            // Putting the default back matters because the matrices outlive the frame: weights
            // downloaded by an earlier VOL would otherwise stay in force.
            std::memcpy(dec.IntraMatrix(), kDefaultIntraMatrix, kMatrixSize);
        }
        if (bs.ReadBit() != 0) {
            ReadMatrix(bs, dec.InterMatrix(), false);
        } else {
            std::memcpy(dec.InterMatrix(), kDefaultInterMatrix, kMatrixSize);
        }
        if (dec.shape == SHAPE_GRAYSCALE) {
            return HEADER_ERROR;
        }
    }
    dec.quarterSample = verid != 1 ? static_cast<int32_t>(bs.ReadBit()) : 0;
    // This flag is inverted: 1 means that estimation is disabled, so a 0 is what gets refused.
    if (bs.ReadBit() == 0) {
        return HEADER_ERROR;  // complexity estimation
    }
    bs.Skip(1);               // resync_marker_disable
    if (bs.ReadBit() != 0) {  // data_partitioned
        bs.Skip(1);           // reversible_vlc
    }
    if (verid != 1) {
        if (bs.ReadBit() != 0) {  // newpred_enable
            bs.Skip(2 + 1);
        }
        if (bs.ReadBit() != 0) {
            return HEADER_ERROR;  // reduced resolution
        }
    }
    dec.scalability = static_cast<int32_t>(bs.ReadBit());
    if (dec.scalability != 0) {
        return HEADER_ERROR;
    }
    // Set after the last refusal. If Resize has cleared the flag and a later field is then
    // refused, VOPs that come without a new VOL are still turned away.
    dec.volSeen = 1;
    return 0;
}

// Returns the coding type on success, so Decode tells pictures from failures by the sign once it
// has dealt with HEADER_SIZE_CHANGE and HEADER_NO_VOL.
int32_t ReadVop(Bitstream& bs, Instance& dec, VopParams& vop)
{
    if (dec.volSeen == 0) {
        DecoderMessage("Error: vol not found before decode vop");
        // Unlike HEADER_ERROR, this makes Decode drop the frame without forgetting the reference
        // picture.
        return HEADER_NO_VOL;
    }
    bs.Skip(kStartCodeBits);
    vop.codingType = static_cast<int32_t>(bs.Read(2));
    // modulo_time_base: a run of ones; a run that goes past the data fails
    // (the reader repeats its last word there: a word of ones never ended
    // the run, and the decode hung).
    while (bs.ReadBit() != 0) {
        if (bs.PastEnd()) {
            return HEADER_ERROR;
        }
    }
    bs.Skip(1);
    bs.Skip(static_cast<uint32_t>(dec.timeIncrementBits));
    bs.Skip(1);
    if (bs.ReadBit() == 0) {
        // An uncoded VOP carries no quantiser or vector range, so vop is only partly filled;
        // Decode repeats the reference picture and does not read those fields.
        return VOP_N;
    }
    vop.rounding = 0;
    if (dec.shape != SHAPE_BINARY_ONLY && (vop.codingType == VOP_P || vop.codingType == VOP_S)) {
        vop.rounding = static_cast<int32_t>(bs.ReadBit());
    }
    if (dec.shape != SHAPE_RECTANGULAR) {
        // Four 13-bit fields with a marker each, and one more flag, make 57 bits: the VOP's own
        // size and position, which are passed over.
        bs.Skip(kSizeBits + 1 + kSizeBits + 1 + kSizeBits + 1 + kSizeBits + 1 + 1);
        if (bs.ReadBit() != 0) {
            bs.Skip(8);  // vop_constant_alpha_value
        }
    }
    vop.intraDcThreshold = kIntraDcThreshold[0];
    if (dec.shape != SHAPE_BINARY_ONLY) {
        vop.intraDcThreshold = kIntraDcThreshold[bs.Read(3)];
        // Cleared for each such VOP, so that a scan choice made while the layer was interlaced
        // does not carry over to a progressive one.
        dec.alternateVerticalScan = 0;
        if (dec.interlaced != 0) {
            bs.Skip(1);  // top_field_first
            dec.alternateVerticalScan = static_cast<int32_t>(bs.ReadBit());
        }
    }
    vop.quant = static_cast<int32_t>(bs.Read(static_cast<uint32_t>(dec.quantPrecision)));
    if (vop.quant == 0) {
        vop.quant = 1;
    }
    // A code of 1 stands in where the stream has no field: I-VOPs carry neither, and only B-VOPs
    // carry the backward one.
    vop.fcodeForward = 1;
    vop.fcodeBackward = 1;
    if (vop.codingType != VOP_I) {
        vop.fcodeForward = static_cast<int32_t>(bs.Read(3));
    }
    if (vop.codingType == VOP_B) {
        vop.fcodeBackward = static_cast<int32_t>(bs.Read(3));
    }
    if (dec.scalability == 0 && dec.shape != SHAPE_RECTANGULAR && vop.codingType != VOP_I) {
        bs.Skip(1);  // vop_shape_coding_type
    }
    return vop.codingType;
}

}  // namespace

int32_t BitstreamReadHeaders(Bitstream& bs, Instance& dec, VopParams& vop)
{
    for (;;) {
        // ReadVol and the other readers may stop in the middle of a byte, while start codes begin
        // on byte boundaries.
        bs.ByteAlign();
        const uint32_t code = bs.Show(kStartCodeBits);
        int32_t result = 0;
        if ((code >> 8) != kStartCodePrefix) {
            // One byte at a time, so a prefix is found at any byte offset. User data is passed
            // over this way too, since only its start code is skipped below.
            bs.Skip(8);
        } else {
            const uint32_t id = code & 0xFF;
            if (id == kVopStart) {
                return ReadVop(bs, dec, vop);
            }
            if (id <= kVideoObjectLast) {  // video object start codes 00 to 1F
                bs.Skip(kStartCodeBits);
            } else if (id >= kVolFirst && id <= kVolLast) {
                result = ReadVol(bs, dec);
            } else if (id == kVisualObjectSequenceStart) {
                bs.Skip(kStartCodeBits + kProfileLevelBits);
            } else if (id == kVisualObjectSequenceEnd || id == kUserDataStart) {
                bs.Skip(kStartCodeBits);
            } else if (id == kGroupOfVopStart) {
                // 32 + 20 = 52 bits end inside a byte; the alignment at the top of the loop moves
                // on to bit 56.
                bs.Skip(kStartCodeBits + kGroupOfVopBits);
            } else if (id == kVisualObjectStart) {
                ReadVisualObject(bs, result);
            } else {
                bs.Skip(8);
            }
        }
        if (result != 0) {
            return result;
        }
        // Every branch that gets here has skipped at least 8 bits, so the walk ends. A frame
        // without a VOP, an empty one included, ends here as an error, though the parameters of a
        // VOL read on the way stay in the Instance.
        if (bs.AtEnd()) {
            return HEADER_ERROR;
        }
    }
}

}  // namespace Talvo::Play::Mpeg4
