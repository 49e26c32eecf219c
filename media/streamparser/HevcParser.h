// Header parser for H.265 Annex B byte streams: splits one frame into NAL
// units, parses SPS, PPS and slice segment headers, and reports the picture
// size after the conformance window, the last slice type and the frame rate of
// the SPS timing information. Every read is bounded by its NAL unit.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>

struct HEVC_PARSER_INPUT {
    int32_t length;
    unsigned char* data;  // moved to the end of the data by the call
};

struct HEVC_PARSER_OUTPUT {
    int32_t width;      // from the last SPS met in this call, else 0
    int32_t height;
    int32_t sliceType;  // 0 B, 1 P, 2 I of the last slice segment
    int32_t frameRate;  // from the SPS timing information, 0 when none
};

extern "C" {
void* HevcParserOpen();
int HevcParserOneFrame(void* context, HEVC_PARSER_INPUT* input, HEVC_PARSER_OUTPUT* output);
int HevcParserClose(void* context);
}
