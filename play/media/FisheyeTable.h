// The fisheye library as the play engine reaches it: a table of function
// pointers bound once per process. The dewarp entry points come from the
// linked fisheye library; it has no image post-processing entry points, so
// those stay null and callers treat them as absent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fisheye/Fisheye.h"
#include "play/media/DecodeTypes.h"

// A decoded picture is handed to the library as it is: its first fields are
// the library's picture record.
static_assert(offsetof(DEC_OUTPUT_PARAM, pY) == offsetof(FISHEYE_Img, plane));
static_assert(offsetof(DEC_OUTPUT_PARAM, nYStride) == offsetof(FISHEYE_Img, stride));
static_assert(offsetof(DEC_OUTPUT_PARAM, nYWidth) == offsetof(FISHEYE_Img, width));
static_assert(offsetof(DEC_OUTPUT_PARAM, nYHeight) == offsetof(FISHEYE_Img, height));

namespace Talvo::Play {

// The post-processing picture record: planes, luma size, strides.
struct POSTPROCESS_Img {
    unsigned char* plane[3];
    int32_t width;
    int32_t height;
    int32_t stride[3];
};

struct FisheyeFunctions {
    int32_t (*getMemSize)(FISHEYE_CreatParam*) = nullptr;
    int32_t (*createHandle)(void**, FISHEYE_CreatParam*) = nullptr;
    int32_t (*deleteHandle)(void*) = nullptr;
    int32_t (*deWarp)(void*, FISHEYE_Img*, FISHEYE_Img*, void*) = nullptr;
    int32_t (*setParam)(void*, FISHEYE_OptParam*) = nullptr;
    int32_t (*getParam)(void*, FISHEYE_OptParam*) = nullptr;
    int32_t (*eptzUpdate)(void*, FISHEYE_EPtzParam*) = nullptr;
    int (*deInterlace)(POSTPROCESS_Img*, POSTPROCESS_Img*, POSTPROCESS_Img*, int, int, int, int) = nullptr;
    int (*rotate)(POSTPROCESS_Img*, POSTPROCESS_Img*, int) = nullptr;
    int (*lumaStretch)(unsigned char*, unsigned char*, int, int, int) = nullptr;
    int (*adjustLum)(unsigned char*, unsigned char*, int, int, int) = nullptr;
    int (*adjustHueSat)(unsigned char*, unsigned char*, unsigned char*, unsigned char*, int, int, int, int,
                        int) = nullptr;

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
