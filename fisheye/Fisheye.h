// The fisheye dewarp library: turns the circular picture of a fisheye camera
// into flat views (the phone view, panoramas, region views). Pure integer
// computation on planar YUV 4:2:0 pictures; no threads, no files and no
// allocation of its own.
//
// Calling order:
//   Fisheye_GetMemSize -> the caller allocates every planned block (aligned as
//   planned) -> Fisheye_CreateHandle -> Fisheye_SetParam (until a call with a
//   show mode other than 1 succeeds, Fisheye_DeWarp returns 1) -> any number of
//   Fisheye_DeWarp, Fisheye_SetParam, Fisheye_GetParam, Fisheye_EptzUpdate ->
//   Fisheye_DeleteHandle -> the caller frees the blocks.
//
// The caller serialises all calls on one handle, except that
// Fisheye_DeleteHandle may run while a Fisheye_DeWarp on the same handle runs:
// it waits for it. Different handles share only read-only tables.
//
// The records below cross the boundary with this exact LP64 layout; the play
// engine binds the seven functions by name.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// One memory block of the plan.
struct FISHEYE_MemTab {
    int32_t size;        // bytes
    int32_t alignment;   // 128 or 16
    int32_t space;       // pool 1..4 the block feeds
    int32_t attributes;  // always 2
    void* base;          // filled by the caller, aligned to `alignment`
    void* reserved[2];
};

// Values behind `auxList` (creation modes 1 and 2).
struct FISHEYE_AuxList {
    int32_t* values;
    int32_t count;
};

// Serves Fisheye_GetMemSize and Fisheye_CreateHandle. For the latter it is
// immediately followed by a FISHEYE_OptParam (see FISHEYE_CreateRecord).
struct FISHEYE_CreatParam {
    int32_t variant;      // 1..5: 4 the DSP path, 1, 2, 3, 5 the general path
    int32_t subVariant;   // 1..3, validated and kept
    int32_t width;        // source picture size in pixels
    int32_t height;
    int32_t memTabCount;  // written by Fisheye_GetMemSize
    int32_t mode;         // 0 dewarp, 1 dewarp and keep the auxiliary record, 2 auxiliary record only
    FISHEYE_AuxList* auxList;
    uint64_t reserved;
    FISHEYE_MemTab memTab[4];
};

// One region request of the options.
struct FISHEYE_Region {
    int32_t x;       // 0..8191, view centre in 1/8192 of the reference window
    int32_t y;
    int32_t w;       // horizontal view angle, 1/128 degree
    int32_t h;       // vertical view angle, 1/128 degree
    int32_t enable;  // 1 = apply
    int32_t reserved[3];
};

// One sub-window of a show mode's layout.
struct FISHEYE_SubWindow {
    int32_t mountType;  // 1 ceiling, 2 wall, 3 floor
    int32_t subMode;    // 2 fisheye circle, 3 panorama, 20 one region
    int32_t width;
    int32_t height;
    int16_t x;  // left edge in the output picture
    int16_t y;  // top edge
};

// Output picture size and the sub-window layout of the current show mode.
struct FISHEYE_SubModeInfo {
    int32_t outWidth;    // requested output size (in)
    int32_t outHeight;
    int32_t usedWidth;   // right edge of the last sub-window (out)
    int32_t usedHeight;  // bottom edge of the last sub-window (out)
    FISHEYE_SubWindow* windows;  // room for 9
    int32_t windowCount;
};

// The options of a handle.
struct FISHEYE_OptParam {
    int32_t mainWidth;   // 1..4000, size of the camera's main stream
    int32_t mainHeight;
    int32_t centerX;     // 0..8192, circle centre in 1/8192 of the picture width
    int32_t centerY;     // 0..8192, in 1/8192 of the picture height
    int32_t radius;      // 0..8192, in 1/8192 of the picture height (0 in any of the three: defaults)
    int32_t rotation;    // 0..46080, installation rotation in 1/128 degree
    int32_t mountType;   // 1 ceiling, 2 wall, 3 floor
    int32_t showMode;    // 1..25, the user show mode
    FISHEYE_Region regions[9];
    int32_t defaultRotation;  // 1/128 degree
    int32_t panoramaAdjust;   // 1/128 degree
    int32_t applyRegions;     // 1: apply the region requests (reset to 0 when applied)
    FISHEYE_SubModeInfo* subModeInfo;
    int32_t* aux;             // 24 int32 (creation modes 1 and 2)
    int32_t carried[3];       // kept and handed back, no meaning here
    int32_t usedWidth;        // written by Fisheye_GetParam
    int32_t usedHeight;
};

// What Fisheye_CreateHandle reads: the creation record and the initial
// options right behind it.
struct FISHEYE_CreateRecord {
    FISHEYE_CreatParam create;
    FISHEYE_OptParam options;
};

// A planar YUV 4:2:0 picture with 8-bit samples.
struct FISHEYE_Img {
    uint8_t* plane[3];  // Y, U, V
    int32_t stride[3];  // bytes per row
    int32_t width[3];   // pixels per row
    int32_t height[3];  // rows
};

// One electronic PTZ command for one sub-window.
struct FISHEYE_EPtzParam {
    int32_t cmd;     // command code, 1..39
    int32_t window;  // sub-window index
    int32_t param1;
    int32_t param2;
    int32_t param3;
    int32_t param4;
    int32_t param5;
    int32_t param6;
    uint8_t reserved1[24];
    void* pointPair;  // the two-point record of the point conversion
    uint8_t reserved2[8];
    void* outlineOut;  // the outline chain reported by the view query
};

// Electronic PTZ command codes (FISHEYE_EPtzParam::cmd); 14 to 31 are not used.
enum EptzCommand : int32_t {
    EPTZ_ZOOM_IN = 1,             // pending zoom-in step, speed 1..8
    EPTZ_ZOOM_OUT = 2,            // pending zoom-out step
    EPTZ_TILT_UP = 3,             // pending tilt; raises a wall panorama
    EPTZ_TILT_DOWN = 4,           // the other way; lowers a wall panorama
    EPTZ_PAN_LEFT = 5,            // pending pan; shifts a 360-degree panorama
    EPTZ_PAN_RIGHT = 6,           // the other way
    EPTZ_TURN_PLUS = 7,           // pending increase of the view's turn
    EPTZ_TURN_MINUS = 8,          // pending decrease
    EPTZ_STOP = 9,                // clears the pending operation
    EPTZ_ZOOM_TO_POINT = 10,      // saves the view once, then aims at a point
    EPTZ_RESTORE_VIEW = 11,       // the view saved by EPTZ_ZOOM_TO_POINT
    EPTZ_HOME_VIEW = 12,          // the show mode's home view
    EPTZ_ROTATE_OVERVIEW = 13,    // turns the overview picture
    EPTZ_SET_VIEW = 32,           // a view, rotation or panorama value, or a drag
    EPTZ_GET_VIEW = 33,           // reports the view and the outline chain
    EPTZ_HIT_TEST = 34,           // whether a point lies inside the view
    EPTZ_CENTER_ON_POINT = 35,    // aims at a point, view angles unchanged
    EPTZ_SET_POINT_AND_FOV = 36,  // as EPTZ_ZOOM_TO_POINT without the save
    EPTZ_GET_POSITION = 37,       // the view's centre point and angles
    EPTZ_CHECK_WINDOW = 38,       // checks the window index (auxiliary mode)
    EPTZ_MAP_POINTS = 39,         // two window points into source points (auxiliary mode)
};

static_assert(sizeof(FISHEYE_MemTab) == 40);
static_assert(offsetof(FISHEYE_MemTab, base) == 16);
static_assert(offsetof(FISHEYE_CreatParam, auxList) == 24);
static_assert(offsetof(FISHEYE_CreatParam, memTab) == 40);
static_assert(sizeof(FISHEYE_CreatParam) == 200);
static_assert(sizeof(FISHEYE_Region) == 32);
static_assert(sizeof(FISHEYE_SubWindow) == 20);
static_assert(offsetof(FISHEYE_SubModeInfo, windows) == 16);
static_assert(sizeof(FISHEYE_SubModeInfo) == 32);
static_assert(offsetof(FISHEYE_OptParam, regions) == 32);
static_assert(offsetof(FISHEYE_OptParam, defaultRotation) == 320);
static_assert(offsetof(FISHEYE_OptParam, subModeInfo) == 336);
static_assert(offsetof(FISHEYE_OptParam, aux) == 344);
static_assert(offsetof(FISHEYE_OptParam, carried) == 352);
static_assert(offsetof(FISHEYE_OptParam, usedWidth) == 364);
static_assert(sizeof(FISHEYE_OptParam) == 376);
static_assert(offsetof(FISHEYE_CreateRecord, options) == sizeof(FISHEYE_CreatParam));
static_assert(offsetof(FISHEYE_Img, stride) == 24);
static_assert(offsetof(FISHEYE_Img, width) == 36);
static_assert(offsetof(FISHEYE_Img, height) == 48);
static_assert(sizeof(FISHEYE_Img) == 64);
static_assert(offsetof(FISHEYE_EPtzParam, pointPair) == 56);
static_assert(offsetof(FISHEYE_EPtzParam, outlineOut) == 72);
static_assert(sizeof(FISHEYE_EPtzParam) == 80);

// Fills memTabCount and the memory table for the variant, size and mode.
int32_t Fisheye_GetMemSize(FISHEYE_CreatParam* p);
// Builds a handle inside the caller's blocks; p is a FISHEYE_CreateRecord.
int32_t Fisheye_CreateHandle(void** handle, FISHEYE_CreatParam* p);
// Waits for a running dewarp, then invalidates the handle. Frees nothing.
int32_t Fisheye_DeleteHandle(void* handle);
// Dewarps in into the caller's buffer behind out's Y plane pointer and
// rewrites out to describe the result. reserved is not read.
int32_t Fisheye_DeWarp(void* handle, FISHEYE_Img* in, FISHEYE_Img* out, void* reserved);
// Applies circle, rotation, mount type, show mode, output size and region
// requests.
int32_t Fisheye_SetParam(void* handle, FISHEYE_OptParam* p);
// Reports the options and the extent the recommended output size covers.
int32_t Fisheye_GetParam(void* handle, FISHEYE_OptParam* p);
// One electronic PTZ command.
int32_t Fisheye_EptzUpdate(void* handle, FISHEYE_EPtzParam* cmd);

}  // extern "C"

namespace Talvo::Fisheye {

// Result codes of the seven operations.
enum Result : int32_t {
    kOk = 0,
    kPassThrough = 1,     // dewarp off or not configured: the caller shows the input
    kOwnRecord = -1,      // the handle's own record was passed back
    kNullPointer = -2,
    kNoBase = -3,         // a memory-table entry without base
    kInvalid = -4,        // invalid handle, value, pair or picture
    kBlockTooSmall = -5,  // a memory block is too small
    kNotServed = -6,      // not configured, or not served in this show mode
    kNoLayoutYet = -7,    // outline asked before the first complete layout pass
};

// Caller's mount types.
enum MountType : int32_t { kMountCeiling = 1, kMountWall = 2, kMountFloor = 3 };

// Caller's show modes with a name of their own here.
enum UserShowMode : int32_t { kShowOff = 1, kShowCircle = 2, kShowPhone = 23 };

}  // namespace Talvo::Fisheye
