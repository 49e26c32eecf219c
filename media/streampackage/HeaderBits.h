// The bit reader of the H.264 and H.265 header parsers: bounded, reads past
// the end give zeros and mark the overrun; Exp-Golomb codes as the two
// standards define them.
#pragma once

#include <cstdint>

namespace Talvo::StreamParser {

struct HeaderBitReader {
    const uint8_t* data = nullptr;
    int64_t bits = 0;  // payload length in bits
    int64_t pos = 0;
    bool overrun = false;

    uint32_t u(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v <<= 1;
            if (pos < bits) {
                v |= (data[pos >> 3] >> (7 - (pos & 7))) & 1u;
            } else {
                overrun = true;
            }
            ++pos;
        }
        return v;
    }
    uint32_t ue()
    {
        int zeros = 0;
        while (u(1) == 0) {
            if (overrun || ++zeros > 31) {
                overrun = true;
                return 0;
            }
        }
        if (zeros == 0) {
            return 0;
        }
        const uint64_t v = (1ull << zeros) - 1 + u(zeros);
        return v > 0xFFFFFFFEull ? 0xFFFFFFFEu : static_cast<uint32_t>(v);
    }
    int32_t se()
    {
        const uint32_t k = ue();
        return (k & 1) ? static_cast<int32_t>((k + 1) / 2) : -static_cast<int32_t>(k / 2);
    }
    bool more() const { return pos < bits; }
};

// The start of vui_parameters() that H.264 and H.265 share: the aspect
// ratio (kept), then overscan, video signal type and chroma location (read
// past).
struct VuiAspect {
    int present = 0;
    int idc = 0;
    int sarWidth = 0;
    int sarHeight = 0;
};

inline VuiAspect ReadVuiStart(HeaderBitReader& br)
{
    VuiAspect a;
    a.present = static_cast<int>(br.u(1));
    if (a.present) {
        a.idc = static_cast<int>(br.u(8));
        if (a.idc == 255) {
            a.sarWidth = static_cast<int>(br.u(16));
            a.sarHeight = static_cast<int>(br.u(16));
        }
    }
    if (br.u(1)) {  // overscan_info_present_flag
        br.u(1);
    }
    if (br.u(1)) {  // video_signal_type_present_flag
        br.u(4);
        if (br.u(1)) {
            br.u(24);
        }
    }
    if (br.u(1)) {  // chroma_loc_info_present_flag
        br.ue();
        br.ue();
    }
    return a;
}

}  // namespace Talvo::StreamParser
