#include "play/media/Mpeg4Select.h"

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

// Most significant bit first; reads past the end give zeros.
class BitReader {
public:
    BitReader(const uint8_t* data, int length) : m_data(data), m_bits(static_cast<int64_t>(length) * 8) {}
    uint32_t Read(unsigned count)
    {
        uint32_t v = 0;
        for (unsigned i = 0; i < count; ++i) {
            uint32_t bit = 0;
            if (m_pos < m_bits) {
                bit = (m_data[m_pos >> 3] >> (7 - (m_pos & 7))) & 1u;
            }
            ++m_pos;
            v = (v << 1) | bit;
        }
        return v;
    }
    void Skip(unsigned count) { m_pos += count; }
    bool Past() const { return m_pos > m_bits; }

private:
    const uint8_t* m_data;
    int64_t m_bits;
    int64_t m_pos = 0;
};

// Offset of the next start code at or after from, or -1.
int NextStartCode(const uint8_t* data, int length, int from)
{
    for (int i = from; i + 3 < length; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            return i;
        }
    }
    return -1;
}

void SkipMatrix(BitReader& bits)
{
    for (int i = 0; i < kMatrixSize; ++i) {
        if (bits.Read(8) == 0) {
            return;
        }
    }
}

bool ReadLayer(const uint8_t* data, int length, Mpeg4LayerTraits& traits)
{
    BitReader bits(data, length);
    bits.Skip(1);  // random_accessible_vol
    traits.objectType = bits.Read(8);
    uint32_t verid = 1;
    if (bits.Read(1) != 0) {
        verid = bits.Read(4);
        bits.Skip(3);
    }
    if (bits.Read(4) == kExtendedPar) {
        bits.Skip(8 + 8);
    }
    if (bits.Read(1) != 0) {  // vol_control_parameters
        bits.Skip(2);         // chroma_format
        traits.lowDelayKnown = true;
        traits.lowDelay = bits.Read(1) != 0;
        if (bits.Read(1) != 0) {
            bits.Skip(kVbvBits);
        }
    }
    const uint32_t shape = bits.Read(2);
    if (shape == kShapeGrayscale && verid != 1) {
        bits.Skip(4);
    }
    bits.Skip(1);
    const uint32_t resolution = bits.Read(16);
    unsigned incrementBits = 1;
    while (incrementBits < 16 && (1u << incrementBits) < resolution) {
        ++incrementBits;
    }
    bits.Skip(1);
    if (bits.Read(1) != 0) {  // fixed_vop_rate
        bits.Skip(incrementBits);
    }
    if (shape == kShapeBinaryOnly) {
        return !bits.Past();
    }
    if (shape == kShapeRectangular) {
        bits.Skip(1 + 13 + 1 + 13 + 1);
    }
    bits.Skip(1 + 1);  // interlaced, obmc_disable
    traits.sprites = bits.Read(verid == 1 ? 1 : 2) != 0;
    if (traits.sprites) {
        return !bits.Past();  // the rest depends on the sprite fields
    }
    if (verid != 1 && shape != kShapeRectangular) {
        bits.Skip(1);
    }
    if (bits.Read(1) != 0) {  // not_8_bit
        bits.Skip(4 + 4);
    }
    if (shape == kShapeGrayscale) {
        bits.Skip(3);
    }
    if (bits.Read(1) != 0) {  // quant_type
        if (bits.Read(1) != 0) {
            SkipMatrix(bits);
        }
        if (bits.Read(1) != 0) {
            SkipMatrix(bits);
        }
    }
    if (verid != 1) {
        traits.quarterSample = bits.Read(1) != 0;
    }
    return !bits.Past();
}

}  // namespace

bool FindMpeg4Layer(const uint8_t* data, int length, Mpeg4LayerTraits& traits, int& headerEnd)
{
    headerEnd = length;
    if (data == nullptr || length < kStartCodeBytes) {
        return false;
    }
    bool found = false;
    for (int at = NextStartCode(data, length, 0); at >= 0; at = NextStartCode(data, length, at + 3)) {
        const uint8_t code = data[at + 3];
        if (code == kVop || code == kGroupOfVop) {
            headerEnd = at;
            break;
        }
        if (code >= kVolFirst && code <= kVolLast && !found) {
            Mpeg4LayerTraits read;
            if (ReadLayer(data + at + kStartCodeBytes, length - at - kStartCodeBytes, read)) {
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
            return at + kStartCodeBytes < length ? data[at + kStartCodeBytes] >> 6 : -1;
        }
    }
    return -1;
}

}  // namespace Talvo::Play
