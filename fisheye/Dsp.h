// The DSP variant of the dewarp (creation variant 4): packed YUYV 4:2:2
// pictures processed in pieces small enough for a DSP's on-chip working
// memory (the handle's workMem).
//
// Block maps: after a builder has filled a region of the coordinate map with
// absolute entries, the region is cut into blocks of 2^blockLog2Width x
// 2^blockLog2Height entries and each block is rewritten relative to the
// smallest source rectangle it needs (a MapSLiRect in the handle's rects):
// x relative to the rectangle's x, y relative to the line above its
// startLine (local line 0 is a spare line). (0, 0) still means "no source".
//
// Dewarp: the output is cut into quadrants of (W >> 1) x (H >> 1) entries of
// the input size W x H, each handled by the strip module (rows of the map
// fetched strip by strip) or, in the show modes 3, 5 and 34, the block module
// (each block's source rectangle fetched into working memory).
//
// The transfers of the DSP's DMA engine are plain copies of each 2-D piece
// here, and the pixel computation is a scalar YUYV bilinear kernel: this path
// keeps the DSP's geometry and order of work, it has no speed of its own.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <cstdint>

#include "fisheye/CoordinateMap.h"
#include "fisheye/Fisheye.h"
#include "fisheye/Geometry.h"
#include "fisheye/Handle.h"

namespace Talvo::Fisheye {

struct DMABilinearPara {
    uint8_t* outBuf0;
    uint8_t* outBuf1;
    uint8_t* mapBuf0;
    uint8_t* mapBuf1;
    int16_t mapStripLines;
    int16_t outStripLines;
    int16_t regionMapBytes;  // 4 * (W >> 1)
    int16_t regionOutBytes;  // 2 * (W >> 1)
    int16_t mapRowBytes;     // 4 * output width
    int16_t outLineBytes;    // 2 * output width
    int16_t inWidth;
    int16_t inHeight;
    int16_t regionWidth;  // entries of the region being processed
    int16_t regionHeight;
    int16_t mapWidth;
    uint8_t* workMem;
    // Where the region lies in the map, and the handle whose block regions
    // turn block-relative entries back into source positions.
    int32_t regionX;
    int32_t regionY;
    const ParaInstance* handle;
};

struct UpTriangleInsertModule {
    int16_t gridCol;  // grid cell of the region's first point
    int16_t gridRow;
    int16_t mapWidth;
    int16_t step;  // 8 or 32
    int16_t maxX;  // 8 * (W - 2)
    int16_t maxY;  // 8 * (H - 2)
    int16_t stepMask;
    int16_t stepShift;
};

// Rewrites one block (rows x cols entries, rows rowStep apart) relative to
// its source rectangle, recorded in *rect. 0, or -1 (entries unchanged) when
// the rectangle needs more than blockMaxLines lines or blockMaxPixels pixels.
int32_t RemapC(FISHEYE_Point2D* block, MapSLiRect* rect, const ParaInstance* h, int32_t rows, int32_t cols,
               int32_t rowStep, int32_t W, int32_t H);
// The same for a packed block (rows cols entries apart).
int32_t Remap(FISHEYE_Point2D* block, MapSLiRect* rect, const ParaInstance* h, int32_t rows, int32_t cols, int32_t W,
              int32_t H);
// Tiles a w x h region of the map starting at first into blocks, rewriting
// each in place with the next rectangle from firstRect. 0, or the first -1
// (later blocks stay absolute and get no rectangle).
int32_t DMA_block_calc_start_line_numC(ParaInstance* h, FISHEYE_Point2D* first, MapSLiRect* firstRect, int32_t w,
                                       int32_t hgt);
// The same, each block copied into working memory, rewritten there and
// copied back.
int32_t DMA_block_calc_start_line_num(ParaInstance* h, FISHEYE_Point2D* first, MapSLiRect* firstRect, int32_t w,
                                      int32_t hgt);
// The region view of the DSP path: grid samples as on the general path (step
// from the input height, samples scaled at once), cells filled through the
// working memory, then the region rewritten into blocks. 0 or -1.
int32_t GetBlockMapDspC674(ParaInstance* h, const int32_t viewAngles[2], SphereCoordinate direction,
                           const MapRect* rect);
// Fills the region's entries cell by cell from the grid.
void DMA_block_up_triangle_insert_module(uint8_t* work, FISHEYE_Point2D* regionFirst, const CoordinateMap* grid,
                                         const UpTriangleInsertModule* cell, const MapRect* rect);

// Dewarps the packed YUYV picture in (first plane only, 2 * width bytes a
// line) into out's first plane (2 * output width bytes a line). 0.
int32_t ALG_DeWarpDspC674(ParaInstance* h, const FISHEYE_Img* in, FISHEYE_Img* out);
// One region by strips of mapStripLines rows.
void DMA_bilinear_module(uint8_t* out, const FISHEYE_Point2D* map, const uint8_t* in, const DMABilinearPara* para);
// One region by blocks whose rectangles follow each other from firstRect.
void DMA_block_bilinear_module(uint8_t* out, const FISHEYE_Point2D* map, const uint8_t* in, const MapSLiRect* firstRect,
                               const DMABilinearPara* para, uint8_t log2bw, uint8_t log2bh, uint8_t L, uint8_t P);

// Map-pass bookkeeping of the DSP path. Blocks of a w x h region.
int32_t blocksOf(const ParaInstance* h, int32_t w, int32_t hgt);
// A pass starts with blockCount 0 and forgets regions beyond its windows.
void startBlockPass(ParaInstance* h, int32_t windowCount);
// A window whose map stays: its rectangles keep their place.
void skipBlockRegion(ParaInstance* h, int32_t window);
// A window of absolute entries (the overview).
void recordAbsoluteRegion(ParaInstance* h, int32_t window, const MapRect& r);
// After a mount map: the region of window activeWindow rewritten into blocks.
void convertMountRegion(ParaInstance* h, const MapRect& r);

}  // namespace Talvo::Fisheye
