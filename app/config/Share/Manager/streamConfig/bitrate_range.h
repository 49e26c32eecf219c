// The bit-rate bounds of a stream from its frame rate, key-frame interval,
// size and compression code.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <cstdint>

namespace talvo::app {

// A frame rate below 1 counts as 1. Bounds keep at most three significant
// bits (728 becomes 768).
void get_bitrate_range(int32_t frameRate, int32_t iFrameInterval, int32_t width, int32_t height, int32_t compression,
                       int32_t* minBitrate, int32_t* maxBitrate);

}  // namespace talvo::app
