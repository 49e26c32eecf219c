// The nine video compression names of the device protocol; position i is
// compression code i (and bit i of an encode mode mask). Shared by every part
// of the SDK that turns a compression code into its name or back.
#pragma once

#include <array>

namespace videocodec {

inline constexpr std::array<const char*, 9> kNames = {"MPEG4", "MS-MPEG4",  "MPEG2", "MPEG1", "H.263",
                                                      "MJPG",  "FCC-MPEG4", "H.264", "H.265"};

}  // namespace videocodec
