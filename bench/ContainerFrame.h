// The container's video frame as the stream benchmarks write it: a 24-byte
// header (with sequence, length and a checksum), the size extensions (the
// picture size, 1920x1080 unless given, at 25 fps), the picture and the
// 8-byte tail.
#pragma once

#include <cstdint>
#include <vector>

namespace talvo::bench {

inline void putLE(std::vector<unsigned char>& b, uint64_t v, int n)
{
    for (int i = 0; i < n; ++i) {
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
    }
}

// Appends to out the picture body[0, length) as container frame number seq
// (a key frame when key), of the given picture size.
inline void appendContainerFrame(std::vector<unsigned char>& out, uint32_t seq, bool key, const unsigned char* body,
                                 uint32_t length, int width = 1920, int height = 1080)
{
    const std::vector<unsigned char> ext = {0x80, 2, static_cast<unsigned char>(width / 8),
                                            static_cast<unsigned char>(height / 8), 0x81, 0, 8, 25};
    const uint32_t total = static_cast<uint32_t>(24 + ext.size() + length + 8);
    std::vector<unsigned char> head = {'Q', 'X', 'A', 'V', static_cast<unsigned char>(key ? 0xFD : 0xFC), 0, 0, 0};
    putLE(head, seq, 4);
    putLE(head, total, 4);
    putLE(head, (26u << 26) | (1u << 22) | (1u << 17), 4);
    putLE(head, seq * 40, 2);
    head.push_back(static_cast<unsigned char>(ext.size()));
    unsigned char sum = 0;
    for (unsigned char c : head) {
        sum = static_cast<unsigned char>(sum + c);
    }
    head.push_back(sum);
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), ext.begin(), ext.end());
    out.insert(out.end(), body, body + length);
    out.insert(out.end(), {'q', 'x', 'a', 'v'});
    putLE(out, total, 4);
}

}  // namespace talvo::bench
