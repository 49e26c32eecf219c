// Bounded big-endian writer over a caller's buffer: every write checks the
// room left; once one fails the writer stays failed and writes nothing more.
#pragma once
#ifndef TALVO_INSIDE_media_streamconvertor
#error "media_streamconvertor keeps this header to itself: include media/streamconvertor/G711.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace Talvo {
namespace StreamConvertor {

class OutWriter {
public:
    OutWriter(uint8_t* out, size_t capacity) : m_out(out), m_cap(out != nullptr ? capacity : 0) {}

    bool ok() const { return m_ok; }
    size_t size() const { return m_pos; }
    size_t room() const { return m_cap - m_pos; }
    uint8_t* at(size_t pos) const { return m_out + pos; }

    bool reserve(size_t n)
    {
        if (!m_ok || n > room()) m_ok = false;
        return m_ok;
    }
    void u8(uint32_t v)
    {
        if (reserve(1)) m_out[m_pos++] = static_cast<uint8_t>(v);
    }
    void be16(uint32_t v)
    {
        u8(v >> 8);
        u8(v);
    }
    void be32(uint32_t v)
    {
        be16(v >> 16);
        be16(v);
    }
    void bytes(const void* data, size_t n)
    {
        if (n == 0 || !reserve(n)) return;
        std::memcpy(m_out + m_pos, data, n);
        m_pos += n;
    }
    void fill(uint8_t value, size_t n)
    {
        if (n == 0 || !reserve(n)) return;
        std::memset(m_out + m_pos, value, n);
        m_pos += n;
    }
    // The 5-byte PES time stamp with its 4-bit prefix (33 bits of ts).
    void timeStamp(uint32_t prefix, uint64_t ts)
    {
        u8((prefix << 4) | ((ts >> 29) & 0x0E) | 1);
        u8(ts >> 22);
        u8(((ts >> 14) & 0xFE) | 1);
        u8(ts >> 7);
        u8(((ts << 1) & 0xFE) | 1);
    }

private:
    uint8_t* m_out;
    size_t m_cap;
    size_t m_pos = 0;
    bool m_ok = true;
};

// CRC-32/MPEG-2: polynomial 0x04C11DB7, initial value 0xFFFFFFFF, most
// significant bit first, no reflection, no final inversion.
uint32_t CRC_encode(const uint8_t* data, size_t count);

}  // namespace StreamConvertor
}  // namespace Talvo
