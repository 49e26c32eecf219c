// The fisheye library as the play engine reaches it: a table of function
// pointers bound once per process, to the linked library's dewarp and
// picture post-processing entry points. Callers treat a null entry as
// absent.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstddef>
#include <cstdint>

#include "fisheye/Fisheye.h"
#include "fisheye/PostProcess.h"
#include "play/media/DecodeTypes.h"

// A decoded picture is handed to the library as it is: its first fields are
// the library's picture record.
static_assert(offsetof(DEC_OUTPUT_PARAM, pY) == offsetof(FISHEYE_Img, plane));
static_assert(offsetof(DEC_OUTPUT_PARAM, nYStride) == offsetof(FISHEYE_Img, stride));
static_assert(offsetof(DEC_OUTPUT_PARAM, nYWidth) == offsetof(FISHEYE_Img, width));
static_assert(offsetof(DEC_OUTPUT_PARAM, nYHeight) == offsetof(FISHEYE_Img, height));

namespace Talvo::Play {

// The post-processing picture record: planes, luma size, strides.
using POSTPROCESS_Img = POSTPROCESS_Picture;

struct FisheyeFunctions {
    int32_t (*getMemSize)(FISHEYE_CreatParam*) = nullptr;
    int32_t (*createHandle)(void**, FISHEYE_CreatParam*) = nullptr;
    int32_t (*deleteHandle)(void*) = nullptr;
    int32_t (*deWarp)(void*, FISHEYE_Img*, FISHEYE_Img*, void*) = nullptr;
    int32_t (*setParam)(void*, FISHEYE_OptParam*) = nullptr;
    int32_t (*getParam)(void*, FISHEYE_OptParam*) = nullptr;
    int32_t (*eptzUpdate)(void*, FISHEYE_EPtzParam*) = nullptr;
    int32_t (*deInterlace)(const POSTPROCESS_Img*, const POSTPROCESS_Img*, POSTPROCESS_Img*, POSTPROCESS_Img*,
                           int32_t, int32_t, int32_t) = nullptr;
    int32_t (*rotate)(const POSTPROCESS_Img*, POSTPROCESS_Img*, int32_t) = nullptr;
    int32_t (*lumaStretch)(uint8_t*, uint8_t*, int32_t, int32_t, int32_t) = nullptr;
    void (*adjustLum)(const uint8_t*, uint8_t*, int32_t, int32_t, int32_t) = nullptr;
    void (*adjustHueSat)(const uint8_t*, const uint8_t*, uint8_t*, uint8_t*, int32_t, int32_t, int32_t, int32_t,
                         int32_t) = nullptr;

    // The seven dewarp entry points are all there.
    bool HasDewarp() const
    {
        return getMemSize != nullptr && createHandle != nullptr && deleteHandle != nullptr && deWarp != nullptr &&
               setParam != nullptr && getParam != nullptr && eptzUpdate != nullptr;
    }
};

// The table, bound on the first call.
const FisheyeFunctions& GetFisheyeFunctions();

}  // namespace Talvo::Play
