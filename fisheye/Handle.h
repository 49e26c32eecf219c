// The dewarp handle: all state of one dewarp instance, carved with the maps,
// tables and copies it points at out of the caller's blocks by a bump
// allocator (the library never allocates). Private to the library; callers
// hold it as an untyped pointer.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <atomic>
#include <cstdint>

#include "fisheye/CoordinateMap.h"
#include "fisheye/Fisheye.h"
#include "fisheye/PhoneView.h"
#include "fisheye/SubWindowLayout.h"

namespace Talvo::Fisheye {

// The internal show mode, 1..44 (0 none): derived from the caller's mount
// type and user show mode when the parameters are set.
using FisheyeShowMode = int32_t;

// The view record of one sub-window.
struct FISHEYE_View {
    int32_t theta;  // view direction off the optical axis, 1/1024 degree
    int32_t phi;    // azimuth, 1/1024 degree
    int32_t hfov;   // horizontal view angle, 1/1024 degree
    int32_t vfov;   // vertical view angle, 1/1024 degree
    int16_t axisH[3];  // Q10 axes of the view plane
    uint8_t mapBuilt;  // 1 while the window's part of the map is up to date
    uint8_t touched;   // set by every command addressed to the window
    int16_t axisV[3];
    uint8_t saved;         // a saved view waits in the window's slot
    uint8_t minZoomCount;  // requests for the narrowest vertical angle
    int16_t dragX;
    int16_t dragY;
    uint8_t dragForm;
    int32_t dragStepTheta;
    int32_t dragStepPhi;
};
static_assert(sizeof(FISHEYE_View) == 48);

// A saved view (electronic PTZ).
struct SavedView {
    int32_t theta;
    int32_t phi;
    int32_t hfov;
    int32_t vfov;
};
// One slot per sub-window.
constexpr int kSavedViewSlots = kMaxWindows;

// The starting views and values of the current show mode.
struct DefaultViewSet {
    FISHEYE_View views[kMaxWindows];
    int32_t rotation;           // default viewRotation, 1/128 degree
    int32_t panoramaTurn;       // default panoramaOffset
    int32_t panoramaShift;      // default panoramaShift
    int32_t wallPanoramaUpper;  // default panoramaTop
    int32_t wallPanoramaLower;  // default panoramaBottom
};

// A block rectangle of the DSP path: the source rectangle that one block of
// the coordinate map needs.
struct MapSLiRect {
    int16_t x;          // first source column, even
    int16_t startLine;  // first source line
    uint8_t width;      // source pixels per line
    uint8_t lines;      // source lines
};
static_assert(sizeof(MapSLiRect) == 6);

// A region of the coordinate map that one builder call filled on the DSP
// path: where it lies, the index of its first block rectangle, the blocks it
// takes in the rectangle array, and how many of them (in tiling order) were
// rewritten relative to their rectangles. The others keep absolute entries:
// an overview, a region the array had no room for, the blocks from one whose
// source rectangle was too large.
struct BlockRegion {
    MapRect rect;
    int32_t firstRect;
    int32_t blocks;
    int32_t relativeBlocks;
};

// One pool of the memory plan.
struct MemPool {
    uint8_t* cursor;
    int32_t remaining;
};

struct ParaInstance {
    std::atomic<ParaInstance*> self;  // the handle's own address while it is valid
    int16_t srcWidth;
    int16_t srcHeight;
    int16_t radius;  // circle radius in pixels of the aspect-corrected picture
    int16_t rotCos;  // Q14 of rotation
    int16_t rotSin;
    int16_t centerX;  // circle centre in pixels of the aspect-corrected picture
    int16_t centerY;
    int32_t rotation;  // installation rotation, 1/128 degree
    int16_t scaleX;    // Q10 aspect correction, 1024 = none
    int16_t scaleY;
    FISHEYE_View* views;  // nine, one per sub-window
    int16_t outWidth;
    int16_t outHeight;
    int16_t outStride[3];
    int32_t outFrameHeight;  // output height for the plane layout of variant 3
    int32_t offsetX;         // even offsets that centre the used extent
    int32_t offsetY;
    int32_t pendingOp;  // pending electronic PTZ operation
    int16_t activeWindow;
    uint8_t mountIndex;  // 0 wall, 1 ceiling, 2 floor
    FisheyeShowMode internalMode;  // 0..44, 0 none
    FISHEYE_Point2D* outline;  // 160 points
    SavedView savedViews[kSavedViewSlots];
    int32_t viewRotation;  // 1/128 degree
    int16_t viewRotCos;
    int16_t viewRotSin;
    int32_t panoramaOffset;
    int32_t panoramaShift;
    int32_t panoramaTop;
    int32_t panoramaBottom;
    int32_t naturalWidth;  // output size derived from the radius
    int32_t naturalHeight;
    CoordinateMap map;   // coordinate map of the whole output picture
    CoordinateMap grid;  // coarse grid of the region-view builders
    MapSLiRect* rects;   // DSP path
    int32_t blockCount;
    FISHEYE_CreatParam* createParam;
    FISHEYE_OptParam* optParam;  // its subModeInfo holds nine windows, its aux 24 ints
    DefaultViewSet* defaults;
    uint8_t autoSize;  // the output size follows the automatic request
    int8_t overviewIndex;  // window that shows the circle or panorama, -1 none
    uint8_t panoramaBuilt;
    uint8_t layoutBuilt;
    uint8_t configured;     // a show mode other than 1 is set
    uint8_t geometryDirty;  // circle, rotation or a view changed since the maps were built
    std::atomic<uint8_t> busy;  // a dewarp runs, or the handle is deleted
    int8_t zoomRepeat;
    uint8_t* workMem;  // DSP path working memory
    uint8_t blockLog2Width;
    uint8_t blockLog2Height;
    uint8_t blockMaxLines;
    uint8_t blockMaxPixels;
    handle_tag* phone;  // general path only
    // Entries the carved map and grid hold.
    int32_t mapCapacity;
    int32_t gridCapacity;
    // DSP path: block rectangles the carved array holds, and the regions of
    // the last map pass, one per window.
    int32_t rectCapacity;
    BlockRegion blockRegions[kMaxWindows];
    // Columns the ceiling or floor panorama has been turned since it was
    // computed unshifted (the DSP path recomputes it on every rebuild, as its
    // map entries are block-relative).
    int32_t panoramaColumns;
};
static_assert(std::atomic<uint8_t>::is_always_lock_free);

// Creation modes and the variants that differ from the general path.
enum CreationMode : int32_t { kCreateDewarp = 0, kCreateWithAux = 1, kCreateAuxOnly = 2 };
enum Variant : int32_t { kVariantChromaByFrame = 3, kVariantDsp = 4 };

// a / b, 0 for a zero divisor (a divisor taken from the caller yields 0).
inline int32_t divOrZero(int64_t a, int64_t b) { return b == 0 ? 0 : static_cast<int32_t>(a / b); }
inline bool inRange(int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; }

constexpr int32_t kOutlinePoints = 160;
// On-chip working memory of the DSP path.
constexpr int32_t kDspWorkMemBytes = 163840;
constexpr int32_t kAuxInts = 24;
constexpr int32_t kZoomRepeat = 10;
// The wall panorama's extent above and below the horizon: 55 degrees in
// 1/16384 degree.
constexpr int32_t kWallPanoramaHalf = 0xdc000;

// The handle behind an untyped pointer when its tag is right, else null.
inline ParaInstance* validHandle(void* handle)
{
    auto* h = static_cast<ParaInstance*>(handle);
    return h->self.load(std::memory_order_acquire) == h ? h : nullptr;
}

inline FISHEYE_SubModeInfo& layoutOf(ParaInstance* h) { return *h->optParam->subModeInfo; }

// Takes size bytes at the next alignment boundary from the pool, zero-filled;
// null (the pool stays consumed) when the pool is too small.
uint8_t* WSCOMMON_GetMem(MemPool* pool, int32_t size, uint64_t alignment);

// Waits (yielding) until no dewarp runs and takes the busy flag; false when
// the handle was deleted meanwhile. Released by storing 0.
bool takeBusy(ParaInstance* h);

}  // namespace Talvo::Fisheye
