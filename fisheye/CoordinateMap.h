// The coordinate map through which the general path resamples every output
// picture, and the resampler itself.
//
// One map entry per output luma pixel gives the source position in input luma
// pixels with 3 fraction bits (integer part x >> 3, fraction x & 7). The entry
// (0, 0) means "no source": the map builders give it to every output point
// whose source would fall outside the input picture, and the resampler writes
// the fill colour there (Y 4, U 128, V 128).
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <cstdint>

#include "fisheye/Fisheye.h"
#include "fisheye/Geometry.h"

namespace Talvo::Fisheye {

struct CoordinateMap {
    int16_t width;   // entries per row, the output width
    int16_t height;  // rows, the output height
    FISHEYE_Point2D* points;  // width * height entries, row-major, packed
};

// A rectangle of the output picture and of the coordinate map.
struct MapRect {
    int16_t x;
    int16_t y;
    int16_t width;
    int16_t height;
};

// Fill colour of output points without a source. Such points are given the
// colour directly; the input picture's first samples are not overwritten with
// it to be read back, since the input is the decoder's picture (a reference
// frame for the pictures after it) and must not change.
constexpr uint8_t kFillLuma = 4;
constexpr uint8_t kFillChroma = 128;

// Resamples in through map into out (bilinear, eighths of a pixel). Takes the
// output size, planes and strides from out, the planes and strides from in,
// and in's plane sizes to keep every read inside the picture: luma positions
// are held to columns 0..W-2 and rows 0..H-2, chroma neighbours past the last
// column or row repeat it. The map holds at least out's width * height
// entries; an odd output width is served (its last column alone). Always 0.
int ALG_DeWarpGeneral(const CoordinateMap* map, const FISHEYE_Img* in, FISHEYE_Img* out);

}  // namespace Talvo::Fisheye
