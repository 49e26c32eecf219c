/*
 * Walks MPEG-4 Part 2 start codes to find a stream's layer header and first picture, and reads the
 * header bit by bit for the traits that decide which decoder is needed. Each field has to be read
 * or skipped at its exact width, since the place of the later fields depends on it. On short data
 * the bit position may run past the end, so each way out of the header walk checks for that before
 * reporting success. No state is kept between calls.
 */
#include "play/media/Mpeg4Select.h"

#include "media/streampackage/HeaderBits.h"
#include "media/streampackage/StartCode.h"

namespace Talvo::Play {

namespace {

constexpr uint8_t kVolFirst = 0x20;
constexpr uint8_t kVolLast = 0x2F;
constexpr uint8_t kGroupOfVop = 0xB3;
constexpr uint8_t kVop = 0xB6;
constexpr int kStartCodeBytes = 4;
constexpr uint32_t kExtendedPar = 15;
constexpr uint32_t kShapeRectangular = 0;
constexpr uint32_t kShapeBinaryOnly = 2;
constexpr uint32_t kShapeGrayscale = 3;
constexpr int kMatrixSize = 64;
// vbv_parameters: first_half_bit_rate, marker, latter_half_bit_rate, marker,
// first_half_vbv_buffer_size, marker, latter_half_vbv_buffer_size,
// first_half_vbv_occupancy, marker, latter_half_vbv_occupancy, marker.
constexpr unsigned kVbvBits = 15 + 1 + 15 + 1 + 15 + 1 + 3 + 11 + 1 + 15 + 1;

using BitReader = StreamParser::HeaderBitReader;

void Skip(BitReader& bits, int64_t count)
{
    bits.pos += count;
}

// Whether the fields read or skipped ran past the end.
bool Past(const BitReader& bits)
{
    // A header that ends exactly on the last bit is still whole, so only a position beyond it
    // counts.
    return bits.pos > bits.bits;
}

// Offset of the next start code at or after from whose code byte is in
// data, or -1.
int NextStartCode(const uint8_t* data, int length, int from)
{
    if (from < 0 || length - from < kStartCodeBytes) {
        return -1;
    }
    const unsigned at = StreamParser::FindStartCode(data, static_cast<unsigned>(from), static_cast<unsigned>(length));
    // A hit too near the end to have its code byte is refused, so callers can read data[at + 3]
    // unchecked. With length 10 the last offset accepted is 6.
    return at + kStartCodeBytes <= static_cast<unsigned>(length) ? static_cast<int>(at) : -1;
}

void SkipMatrix(BitReader& bits)
{
    for (int i = 0; i < kMatrixSize; ++i) {
        // A zero value ends the list early and is itself consumed; a full matrix of 64 values has
        // no terminator.
        if (bits.u(8) == 0) {
            return;
        }
    }
}

bool ReadLayer(const uint8_t* data, int length, Mpeg4LayerTraits& traits)
{
    BitReader bits{data, static_cast<int64_t>(length) * 8};
    Skip(bits, 1);  // random_accessible_vol
    traits.objectType = bits.u(8);
    uint32_t verid = 1;
    if (bits.u(1) != 0) {
        verid = bits.u(4);
        Skip(bits, 3);
    }
    if (bits.u(4) == kExtendedPar) {
        Skip(bits, 8 + 8);
    }
    if (bits.u(1) != 0) {  // vol_control_parameters
        Skip(bits, 2);      // chroma_format
        traits.lowDelayKnown = true;
        traits.lowDelay = bits.u(1) != 0;
        if (bits.u(1) != 0) {
            Skip(bits, kVbvBits);
        }
    }
    const uint32_t shape = bits.u(2);
    if (shape == kShapeGrayscale && verid != 1) {
        Skip(bits, 4);
    }
    Skip(bits, 1);
    const uint32_t resolution = bits.u(16);
    unsigned incrementBits = 1;
    // The increment takes as many bits as the values 0 to resolution - 1 need, at least one: 25
    // gives 5 bits, 30000 gives 15.
    while (incrementBits < 16 && (1u << incrementBits) < resolution) {
        ++incrementBits;
    }
    Skip(bits, 1);
    if (bits.u(1) != 0) {  // fixed_vop_rate
        Skip(bits, incrementBits);
    }
    // A binary-only layer returns with sprites and quarterSample still false.
    if (shape == kShapeBinaryOnly) {
        return !Past(bits);
    }
    if (shape == kShapeRectangular) {
        Skip(bits, 1 + 13 + 1 + 13 + 1);
    }
    Skip(bits, 1 + 1);  // interlaced, obmc_disable
    traits.sprites = bits.u(verid == 1 ? 1 : 2) != 0;
    if (traits.sprites) {
        return !Past(bits);  // the rest depends on the sprite fields
    }
    if (verid != 1 && shape != kShapeRectangular) {
        Skip(bits, 1);
    }
    if (bits.u(1) != 0) {  // not_8_bit
        Skip(bits, 4 + 4);
    }
    if (shape == kShapeGrayscale) {
        Skip(bits, 3);
    }
    if (bits.u(1) != 0) {  // quant_type
        if (bits.u(1) != 0) {
            SkipMatrix(bits);
        }
        if (bits.u(1) != 0) {
            SkipMatrix(bits);
        }
    }
    if (verid != 1) {
        traits.quarterSample = bits.u(1) != 0;
    }
    return !Past(bits);
}

}  // namespace

bool FindMpeg4Layer(const uint8_t* data, int length, Mpeg4LayerTraits& traits, int& headerEnd)
{
    headerEnd = length;
    if (data == nullptr || length < kStartCodeBytes) {
        return false;
    }
    bool found = false;
    // Searching on from the code byte, not past it, lets a 00 there count as the beginning of the
    // next start code.
    for (int at = NextStartCode(data, length, 0); at >= 0; at = NextStartCode(data, length, at + 3)) {
        const uint8_t code = data[at + 3];
        if (code == kVop || code == kGroupOfVop) {
            headerEnd = at;
            break;
        }
        if (code >= kVolFirst && code <= kVolLast && !found) {
            Mpeg4LayerTraits read;
            if (ReadLayer(data + at + kStartCodeBytes, length - at - kStartCodeBytes, read)) {
                // Written only after a complete read, so a truncated header leaves the caller's
                // traits alone and a later layer header may still be tried.
                traits = read;
                found = true;
            }
        }
    }
    return found;
}

int Mpeg4VopType(const uint8_t* data, int length)
{
    if (data == nullptr) {
        return -1;
    }
    for (int at = NextStartCode(data, length, 0); at >= 0; at = NextStartCode(data, length, at + 3)) {
        if (data[at + 3] == kVop) {
            // The coding type is the top two bits of the byte after the start code: 0x80 gives 2,
            // a B picture.
            return at + kStartCodeBytes < length ? data[at + kStartCodeBytes] >> 6 : -1;
        }
    }
    return -1;
}

}  // namespace Talvo::Play
