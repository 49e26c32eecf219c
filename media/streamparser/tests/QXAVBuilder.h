// Test-side writer of the maker's container frames, independent of the
// reader: "QXAV" header, extension tags, payload, "qxav" tail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sptest {

using Bytes = std::vector<unsigned char>;

// Writes the low n bytes of v, lowest first: putLE(b, 0x1234, 2) appends 0x34, then 0x12. n must
// not exceed 8, or the shift passes the width of v.
inline void putLE(Bytes& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) {
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

struct QXAVFrame {
    unsigned char kind = 0xFD;  // FD I, FC P, FE B, FB picture, F0 audio, F1 data
    unsigned char sub = 0;
    uint32_t seq = 1;
    // The bits from 26 up hold the years since 2000, so 15 reads back as 2015; month, day, hour,
    // minute and second start at bits 22, 17, 12, 6 and 0.
    uint32_t packedTime = (15u << 26) | (2u << 22) | (5u << 17) | (5u << 12) | (56u << 6) | 59u;
    uint16_t stamp = 0;
    Bytes ext;
    Bytes payload;
    bool badHeaderSum = false;
    int tailLengthDelta = 0;
    bool noTail = false;

    Bytes build() const
    {
        const uint32_t total = static_cast<uint32_t>(24 + ext.size() + payload.size() + 8);
        Bytes b = {'Q', 'X', 'A', 'V', kind, sub, 0, 0};
        putLE(b, seq, 4);
        putLE(b, total, 4);
        putLE(b, packedTime, 4);
        putLE(b, stamp, 2);
        // One byte holds this size, so ext must stay within 255 bytes.
        b.push_back(static_cast<unsigned char>(ext.size()));
        unsigned char sum = 0;
        // Sums the 23 bytes written so far, modulo 256, so the other header fields must already be
        // in place.
        for (unsigned char c : b) {
            sum = static_cast<unsigned char>(sum + c);
        }
        b.push_back(static_cast<unsigned char>(badHeaderSum ? sum + 1 : sum));
        b.insert(b.end(), ext.begin(), ext.end());
        b.insert(b.end(), payload.begin(), payload.end());
        if (noTail) {
            // Only the mark changes; the length still follows, so the frame keeps its size.
            b.insert(b.end(), {'x', 'x', 'x', 'x'});
        } else {
            b.insert(b.end(), {'q', 'x', 'a', 'v'});
        }
        putLE(b, static_cast<uint32_t>(static_cast<int>(total) + tailLengthDelta), 4);
        return b;
    }
};

inline Bytes pattern(size_t n, unsigned seed)
{
    Bytes b(n);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        b[i] = static_cast<unsigned char>(x >> 16);
    }
    return b;
}

inline void append(Bytes& to, const Bytes& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace sptest
