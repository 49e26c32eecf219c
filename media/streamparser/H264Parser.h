// Header parser for H.264 Annex B byte streams: walks the NAL units of one
// access unit, parses SPS, PPS and slice headers, and reports the cropped
// picture size, frame rate, key flag and picture structure. Parameter sets
// are remembered from call to call. Every read is bounded by its NAL unit.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <cstdint>

struct H264_PARSER_INPUT {
    unsigned char* data;
    uint32_t length;
};

struct H264_PARSER_OUTPUT {
    int32_t width;         // after cropping (remembered)
    int32_t height;
    int32_t notKey;        // 0 when the frame carried an SPS or an IDR picture
    int32_t consumed;      // where the walk stopped (when it reached the end)
    int32_t frameRate;     // 0 when none known
    int32_t refFrames;     // max_num_ref_frames of the current SPS
    int32_t picStructure;  // 1 top field, 2 bottom field, 3 frame
    int32_t codedWidth;    // macroblocks x 16
    int32_t codedHeight;
    void* sps;
    void* pps;
    int32_t spsLength;
    int32_t ppsLength;
};

extern "C" {
void* H264_Parser_Open();
int H264_Parser_Start(void* context, H264_PARSER_INPUT* input, H264_PARSER_OUTPUT* output);
int H264_Parser_Close(void* context);
}
