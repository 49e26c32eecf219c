// The phone view: one full-picture window that looks at the fisheye circle
// through a virtual perspective camera, turned by horizontal finger drags and
// zoomed by vertical ones. It keeps its own record with its own view, maps
// and scratch grid; its maps are rebuilt at once by every parameter call and
// electronic PTZ command that concerns it.
//
// Positions are source pixels unless Q10 is named (1024 = one pixel); angles
// 1/1024 degree. The luma map holds, per output pixel, an integer source
// position and four Q10 bilinear weights; the chroma map, per 2 x 2 block,
// the nearest source chroma sample. The output is one packed planar YUV 4:2:0
// picture of the window's size.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <cstdint>

#include "fisheye/Fisheye.h"

namespace Talvo::Fisheye {

// The phone window and its virtual camera.
struct sub_window_info_tag {
    int32_t x;  // window position in the output picture
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t theta;       // elevation of the viewing direction: 92160 looks along the lens axis
    int32_t phi;         // azimuth of the viewing direction, 0..368640
    int32_t zoomRadius;  // distance of the view plane from the sphere's centre; also the lens scale
    int32_t thetaLimit;  // theta as the last zoom step worked it out
    int32_t zoomRadiusMax;
    int32_t zoomRadiusMin;
    int32_t planeWidth;  // size of the view plane
    int32_t planeHeight;
    int32_t planeStage;  // 1 while zoom steps change the plane instead of zoomRadius
    int32_t planeHeightMax;
    int32_t planeWidthMax;
    int32_t planeMin;
};

// One output luma sample: the top-left source pixel and the Q10 weights of
// (x, y), (x + 1, y), (x, y + 1), (x + 1, y + 1). All zero: no source.
struct map_y_tag {
    int32_t x;
    int32_t y;
    uint16_t w00;
    uint16_t w10;
    uint16_t w01;
    uint16_t w11;
};
static_assert(sizeof(map_y_tag) == 16);

// One output chroma sample of U and V: a source chroma sample, or
// kNoChromaSource.
struct map_uv_tag {
    int32_t x;
    int32_t y;
};
static_assert(sizeof(map_uv_tag) == 8);
constexpr int32_t kNoChromaSource = -1;  // in x: the luma sample had no source

// left, right, top, bottom; right and bottom one past the last column / row.
struct fisheye_rect_tag {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
};

struct handle_tag {
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t outWidth;  // also the window's size
    int32_t outHeight;
    int32_t centerX;   // circle centre in the aspect-corrected frame
    int32_t centerY;
    int32_t circleRadius;
    sub_window_info_tag view;
    map_y_tag* mapY;    // row-major, one entry per output pixel
    map_uv_tag* mapUV;  // one entry per 2 x 2 block
    int32_t* grid;      // scratch: node x values, then node y values
    int32_t scaleX;     // Q10 aspect correction back to source pixels
    int32_t scaleY;
    // Capacities of the three tables in entries, fixed at creation.
    int32_t mapYCapacity;
    int32_t mapUVCapacity;
    int32_t gridCapacity;
};

// Table sizes per source pixel (bytes): luma map, chroma map, grid.
constexpr int32_t kPhoneMapYBytesPerPixel = 48;
constexpr int32_t kPhoneMapUVBytesPerPixel = 6;
constexpr int32_t kPhoneGridBytesPerPixel = 4;

// Everything the set-up takes from the handle.
struct PhoneSetup {
    int32_t srcWidth, srcHeight;
    int32_t outWidth, outHeight;
    int32_t centerX, centerY, radius;
    int32_t scaleX, scaleY;
};

// Whether the tables hold the maps of an output of this size.
bool phoneTablesFit(const handle_tag* phone, int32_t outWidth, int32_t outHeight);

// Fills the record from the handle, puts the view into its set-up state and
// builds the maps. The caller has checked phoneTablesFit.
void phoneSetUp(handle_tag* phone, const PhoneSetup& s);

// Builds both maps for the view; rowLength is the luma map's row length in
// entries (the view's width). Always 0.
int32_t phone_location_map_shuangxianxing_y(handle_tag* phone, int32_t rowLength, const sub_window_info_tag* view,
                                            map_y_tag* mapY, map_uv_tag* mapUV);

// Q10 weights of a Q10 source position.
void interpolation_opt_integer(int32_t x, int32_t y, uint16_t* w00, uint16_t* w10, uint16_t* w01, uint16_t* w11);

// Luma: each pixel of rect from the map (stride mapStride) into dst at
// (dstX, dstY) with stride dstStride; a map entry without source gives 0.
void map_image_y_opt(const uint8_t* src, uint8_t* dst, int32_t dstStride, int32_t srcStride, const map_y_tag* mapY,
                     int32_t mapStride, fisheye_rect_tag rect, int32_t dstX, int32_t dstY);
// Chroma: the same for U and V, each plane read with its own stride; an entry
// without source gives neutral chroma (128).
void map_image_uv_opt(const uint8_t* srcU, const uint8_t* srcV, uint8_t* dstU, uint8_t* dstV, int32_t dstStride,
                      int32_t srcStrideU, int32_t srcStrideV, const map_uv_tag* mapUV, int32_t mapStride,
                      fisheye_rect_tag rect, int32_t dstX, int32_t dstY);

// Dewarps one picture through the maps; rewrites out as a packed picture of
// the window's size whose planes start at out's Y plane pointer. Always 0.
int32_t Phone_Touch(handle_tag* phone, const FISHEYE_Img* in, FISHEYE_Img* out);

// Zoom step of the phone view (zoomIn: command 1, else command 2) with speed
// 1..8.
void phoneZoom(handle_tag* phone, bool zoomIn, int32_t speed);
// Turns the view's azimuth by a caller rotation (1/128 degree).
void phoneTurn(handle_tag* phone, int32_t rotation);

}  // namespace Talvo::Fisheye
