// The resolution table of the stream pages: 33 rows, each with a name and a
// size under PAL and under NTSC.
#pragma once

#include <cstdint>

namespace talvo::app {

struct ResolutionV {
    int32_t width;
    int32_t height;
};

constexpr int kResolutionRows = 33;

extern const char* const s_resolutionName[kResolutionRows];
extern const ResolutionV s_resolutionPal[kResolutionRows];
extern const ResolutionV s_resolutionNtsc[kResolutionRows];

// The row of a size, or -1: rows 0 to 32, in each the NTSC size first.
int res2idx(ResolutionV size);
// The size of a row under a standard (0 PAL, other NTSC). The row must be
// within 0 to 32.
const ResolutionV& idx2res(int row, int standard);
// The same as one 64-bit value, width in the low 32 bits.
uint64_t idx2res2(int row, int standard);

}  // namespace talvo::app
