/*
 * Computes a CRC-32 one byte at a time from a 256-entry table built at compile time, so an input
 * byte costs one lookup instead of eight shift steps.
 */
#include "media/streamconvertor/ByteWriter.h"

#include <array>

namespace Talvo {
namespace StreamConvertor {

namespace {

constexpr uint32_t kCrcPolynomial = 0x04C11DB7u;

constexpr std::array<uint32_t, 256> makeCrcTable()
{
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i << 24;
        for (int b = 0; b < 8; ++b) {
            c = (c & 0x80000000u) != 0 ? (c << 1) ^ kCrcPolynomial : c << 1;
        }
        t[i] = c;
    }
    return t;
}

constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

}  // namespace

uint32_t CRC_encode(const uint8_t* data, size_t count)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i) {
        // The top byte of crc, mixed with the input byte, picks the table entry; empty input
        // returns 0xFFFFFFFF.
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ data[i]) & 0xFF];
    }
    return crc;
}

}  // namespace StreamConvertor
}  // namespace Talvo
