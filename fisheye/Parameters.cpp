// The parameter and dewarp operations: Fisheye_SetParam, Fisheye_GetParam and
// Fisheye_DeWarp.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "fisheye/DefaultViews.h"
#include "fisheye/Dsp.h"
#include "fisheye/Handle.h"
#include "fisheye/ShowModes.h"
#include "fisheye/SubWindowLayout.h"
#include "fisheye/Tables.h"

using namespace Talvo::Fisheye;

namespace {

constexpr int32_t kFraction = 8192;  // caller positions are in 1/8192
constexpr int32_t kDefaultFraction = 4096;
constexpr int32_t kMaxMainSide = 4000;
constexpr int32_t kMinOutputSide = 64;
constexpr int32_t kMaxOutputSide = 4000;
constexpr int32_t kAutomaticSize = 65535;
constexpr int32_t kDefaultOutWidth = 1920;
constexpr int32_t kDefaultOutHeight = 1080;
constexpr int32_t kLastUserShowMode = 25;
// Smallest circle served: a smaller one leaves no output picture.
constexpr int32_t kMinRadius = 32;
// Largest circle: map entries hold 1/8 pixel in int16.
constexpr int32_t kMaxRadius = 4094;
constexpr int32_t kQ10One = 1024;
constexpr int32_t kMinRegionAngle = 40960;   // 40 degrees
constexpr int32_t kMaxRegionAngle = 113664;  // 111 degrees

// Internal show mode of a caller's show mode on the ceiling, wall and floor;
// 0 where the pair is not served.
constexpr int32_t kInternalModes[kLastUserShowMode + 1][3] = {
    {0, 0, 0},    {0, 0, 0},   {9, 9, 9},    {2, 1, 4},    {16, 0, 28}, {3, 0, 5},   {23, 0, 35},
    {15, 14, 27}, {0, 39, 0},  {20, 0, 32},  {19, 0, 31},  {0, 40, 0},  {17, 0, 29}, {18, 0, 30},
    {0, 41, 0},   {0, 0, 0},   {0, 0, 0},    {0, 0, 0},    {0, 0, 0},   {21, 0, 33}, {7, 10, 12},
    {22, 42, 34}, {0, 0, 0},   {44, 0, 0},   {0, 0, 0},    {0, 0, 0},
};

// The circle in the aspect-corrected frame with the scales back to source
// pixels.
struct Circle {
    int32_t cx, cy, r;
    int32_t scaleX, scaleY;
};

// Steps 5 and 6 of the parameter operation. A 0 in any of the three caller
// fractions selects the picture's centre and half its height, in whichever
// frame the aspect correction chooses. False for a circle that cannot be
// served.
bool circleOf(const ParaInstance* h, const FISHEYE_OptParam* p, Circle& c)
{
    const bool defaults = p->centerX == 0 || p->centerY == 0 || p->radius == 0;
    const int64_t fx = defaults ? kDefaultFraction : p->centerX;
    const int64_t fy = defaults ? kDefaultFraction : p->centerY;
    const int64_t fr = defaults ? kDefaultFraction : p->radius;
    const int64_t W = h->srcWidth, H = h->srcHeight;
    int64_t cx = fx * W / kFraction, cy = fy * H / kFraction, r = fr * H / kFraction;
    int64_t scaleX = kQ10One, scaleY = kQ10One;
    const int64_t A = W * p->mainHeight, B = H * p->mainWidth;
    if (A < B) {
        const int64_t vW = int64_t{p->mainWidth} * H / p->mainHeight;
        scaleX = divOrZero(W * kQ10One, vW);
        cx = fx * vW / kFraction;
    } else if (A > B) {
        const int64_t vH = int64_t{p->mainHeight} * W / p->mainWidth;
        scaleY = divOrZero(H * kQ10One, vH);
        cy = fy * vH / kFraction;
        r = fr * vH / kFraction;
    }
    if (W < 2 || H < 2 || r < kMinRadius || r > kMaxRadius || scaleX < 1 || scaleY < 1 || cx > INT16_MAX ||
        cy > INT16_MAX) {
        return false;
    }
    c = {static_cast<int32_t>(cx), static_cast<int32_t>(cy), static_cast<int32_t>(r), static_cast<int32_t>(scaleX),
         static_cast<int32_t>(scaleY)};
    return true;
}

struct Size {
    int32_t w, h;
};

// The output size a circle of radius r gives for a request of w x h, within
// 1.5 times the source area.
Size naturalSize(const ParaInstance* h, int32_t r, int32_t w, int32_t hgt)
{
    int32_t nW = (r * 2 * 3 / 2) & ~7;
    int32_t nH = divOrZero(int64_t{nW} * hgt, w) & ~7;
    const int64_t cap = int64_t{h->srcWidth} * h->srcHeight * 3 / 2;
    const int64_t area = int64_t{nW} * nH;
    if (area > cap) {
        const double s = std::sqrt(static_cast<double>(cap) / static_cast<double>(area));
        nW = static_cast<int32_t>(s * nW) & ~7;
        nH = static_cast<int32_t>(s * nH) & ~7;
    }
    return {nW, nH};
}

bool outputSizeInRange(int32_t v) { return inRange(v, kMinOutputSide, kMaxOutputSide); }

bool rangesValid(const FISHEYE_OptParam* p)
{
    if (!inRange(p->centerX, 0, kFraction) || !inRange(p->centerY, 0, kFraction) || !inRange(p->radius, 0, kFraction) ||
        !inRange(p->rotation, 0, kRot360) || !inRange(p->mountType, kMountCeiling, kMountFloor) ||
        !inRange(p->showMode, 1, kLastUserShowMode) || !inRange(p->mainWidth, 1, kMaxMainSide) ||
        !inRange(p->mainHeight, 1, kMaxMainSide)) {
        return false;
    }
    // The default-view values index the rotation tables and are scaled.
    if (p->applyRegions == 1 && (!inRange(p->defaultRotation, -kRot360, kRot360) ||
                                 !inRange(p->panoramaAdjust, -kRot360, kRot360))) {
        return false;
    }
    return true;
}

// Holds an angle: a value above hi takes hi, else one below lo takes lo.
int32_t holdAngle(int32_t v, int32_t lo, int32_t hi) { return v > hi ? hi : (v < lo ? lo : v); }

// Region request i written into default view i (step 16).
void applyRegion(ParaInstance* h, const FISHEYE_Region& q, int i, int32_t defaultRotation)
{
    const FISHEYE_SubModeInfo& layout = layoutOf(h);
    if (i >= layout.windowCount) return;
    const FISHEYE_SubWindow& win = layout.windows[i];
    if (win.width <= 0 || win.height <= 0) return;
    FISHEYE_View& v = h->defaults->views[i];
    // Angles far beyond any bound are held before they are scaled.
    int32_t hfov = std::min(q.w, kMaxRegionAngle) * 8, vfov = std::min(q.h, kMaxRegionAngle) * 8;
    if (win.width > win.height) {
        hfov = holdAngle(hfov, kMinRegionAngle, kMaxRegionAngle);
        vfov = holdAngle(vfov, divOrZero(int64_t{40} * kDeg * win.height, win.width),
                         divOrZero(int64_t{111} * kDeg * win.height, win.width));
    } else {
        vfov = holdAngle(vfov, kMinRegionAngle, kMaxRegionAngle);
        hfov = holdAngle(hfov, divOrZero(int64_t{40} * kDeg * win.width, win.height),
                         divOrZero(int64_t{111} * kDeg * win.width, win.height));
    }
    v.hfov = hfov;
    v.vfov = vfov;

    const int64_t r = h->radius;
    int64_t refW = 2 * r, refH = 2 * r;
    if (h->overviewIndex != -1 && h->overviewIndex < layout.windowCount &&
        layout.windows[h->overviewIndex].subMode == kSubCircle) {
        refW = layout.windows[h->overviewIndex].width;
        refH = layout.windows[h->overviewIndex].height;
    }
    const int64_t px = divOrZero((q.x * refW / kFraction - refW / 2) * 2 * r, refH) + r;
    const int64_t py = divOrZero((q.y * refH / kFraction - refH / 2) * 2 * r, refH) + r;
    SphereCoordinate s = ToSphereCoordinate(static_cast<int32_t>(px), static_cast<int32_t>(py), nullptr,
                                            static_cast<int32_t>(r));
    s.phi -= 8 * defaultRotation;
    if (s.phi > kDeg360) s.phi -= kDeg360;
    if (s.phi < 0) s.phi += kDeg360;
    const int32_t mode = h->internalMode;
    if (isCeilingMode(mode) || isFloorMode(mode))
        s = tiltClamp(s, vfov);
    else if (isWallMode(mode))
        s = wallClamp(s, hfov);
    v.theta = s.theta;
    v.phi = s.phi;
}

// Steps 15 and 16: the default rotation, the panorama setting and the region
// requests go into the default view set.
void applyRegionRequests(ParaInstance* h, FISHEYE_OptParam* p)
{
    p->applyRegions = 0;
    DefaultViewSet& d = *h->defaults;
    d.rotation = p->defaultRotation;
    if (p->mountType == kMountWall) {
        d.wallPanoramaUpper = kWallPanoramaHalf - 128 * p->panoramaAdjust;
        d.wallPanoramaLower = kWallPanoramaHalf + 128 * p->panoramaAdjust;
    } else {
        d.panoramaShift = p->panoramaAdjust;
        d.panoramaTurn = 0;
    }
    for (int i = 0; i < kMaxWindows; ++i) {
        const FISHEYE_Region& q = p->regions[i];
        if (q.enable == 1 && inRange(q.x, 0, kFraction - 1) && inRange(q.y, 0, kFraction - 1) && q.w > 0 && q.h > 0)
            applyRegion(h, q, i, p->defaultRotation);
    }
}

// Step 17: strides, the offsets that centre the used extent, the frame height.
void setOutputLayout(ParaInstance* h, const FISHEYE_OptParam* p, Size req)
{
    const FISHEYE_SubModeInfo& caller = *p->subModeInfo;
    Size o = req;
    if (outputSizeInRange(caller.outWidth) && outputSizeInRange(caller.outHeight) &&
        h->createParam->variant == kVariantChromaByFrame) {
        o = {caller.outWidth & ~1, caller.outHeight};
    }
    h->outStride[0] = static_cast<int16_t>(o.w);
    h->outStride[1] = h->outStride[2] = static_cast<int16_t>(o.w >> 1);
    const FISHEYE_SubModeInfo& layout = layoutOf(h);
    h->offsetX = ((o.w - layout.usedWidth) / 2) & ~1;
    h->offsetY = ((o.h - layout.usedHeight) / 2) & ~1;
    h->outFrameHeight = o.h;
    h->configured = 1;
    h->geometryDirty = 1;
}

void clearMaps(ParaInstance* h, Size req)
{
    const int64_t entries = std::max<int64_t>(int64_t{h->srcWidth} * h->srcHeight, int64_t{req.w} * req.h);
    std::memset(h->map.points, 0, sizeof(FISHEYE_Point2D) * static_cast<size_t>(std::min<int64_t>(entries, h->mapCapacity)));
    std::memset(h->grid.points, 0, sizeof(FISHEYE_Point2D) * static_cast<size_t>(h->gridCapacity));
    h->pendingOp = 0;
}

void describeInputAsOutput(const FISHEYE_Img* in, FISHEYE_Img* out)
{
    for (int i = 0; i < 3; ++i) {
        out->plane[i] = in->plane[i];
        out->stride[i] = in->stride[i];
        out->width[i] = in->width[i];
        out->height[i] = in->height[i];
    }
}

bool pictureValid(const FISHEYE_Img* img)
{
    for (int i = 0; i < 3; ++i)
        if (img->stride[i] < img->width[i]) return false;
    return true;
}

}  // namespace

extern "C" int32_t Fisheye_SetParam(void* handle, FISHEYE_OptParam* p)
{
    if (handle == nullptr || p == nullptr || p->subModeInfo == nullptr) return kNullPointer;
    ParaInstance* h = validHandle(handle);
    if (h == nullptr) return kInvalid;
    if (h->createParam->mode == kCreateAuxOnly) {
        h->configured = 0;
        return kOk;
    }
    if (!rangesValid(p)) return kInvalid;
    FISHEYE_SubModeInfo& own = layoutOf(h);
    if (p->subModeInfo == &own) return kOwnRecord;
    Circle circle{};
    if (!circleOf(h, p, circle)) return kInvalid;

    // Requested and natural output size, checked before anything is stored.
    const int32_t w = p->subModeInfo->outWidth, hgt = p->subModeInfo->outHeight;
    Size req{};
    uint8_t autoSize = 0;
    if (outputSizeInRange(w) && outputSizeInRange(hgt)) {
        req = w < hgt ? Size{w, w} : Size{w, hgt};
    } else if (own.outWidth == 0 && own.outHeight == 0) {
        req = {kDefaultOutWidth, kDefaultOutHeight};
    } else if (w == kAutomaticSize && hgt == kAutomaticSize) {
        autoSize = 1;
        req = h->autoSize == 0 ? Size{kAutomaticSize, divOrZero(int64_t{kAutomaticSize} * h->outHeight, h->outWidth)}
                               : Size{h->naturalWidth, h->naturalHeight};
    } else {
        req = {h->outWidth, h->outHeight};
    }
    const Size natural = naturalSize(h, circle.r, req.w, req.h);
    if (req.w > natural.w || req.h > natural.h) req = natural;
    // The resampler walks column pairs: an odd width had it write one column
    // past each row, the last past the picture. A request whose natural size keeps no two rows (a very flat
    // request on a small circle) leaves no picture and is refused.
    req.w &= ~1;
    if (req.w < 2 || req.h < 2) return kInvalid;
    h->autoSize = autoSize;
    h->naturalWidth = natural.w;
    h->naturalHeight = natural.h;

    if (circle.cx != h->centerX || circle.cy != h->centerY || circle.r != h->radius || p->rotation != h->rotation) {
        h->centerX = static_cast<int16_t>(circle.cx);
        h->centerY = static_cast<int16_t>(circle.cy);
        h->radius = static_cast<int16_t>(circle.r);
        h->rotation = p->rotation;
        h->rotCos = M_COS[static_cast<size_t>(p->rotation >> 3)];
        h->rotSin = M_SIN[static_cast<size_t>(p->rotation >> 3)];
        h->geometryDirty = 1;
        // Every window's map follows the new circle on the next pass.
        if (h->views != nullptr)
            for (int i = 0; i < kMaxWindows; ++i) h->views[i].mapBuilt = 0;
        h->panoramaBuilt = 0;
    }
    h->scaleX = static_cast<int16_t>(circle.scaleX);
    h->scaleY = static_cast<int16_t>(circle.scaleY);

    FISHEYE_OptParam& stored = *h->optParam;
    stored.mountType = p->mountType;
    stored.showMode = p->showMode;
    if (p->showMode == kShowOff) {
        h->configured = 0;
        h->internalMode = 0;
        own.usedWidth = h->srcWidth;
        own.usedHeight = h->srcHeight;
        return kPassThrough;
    }
    const int32_t mode = kInternalModes[p->showMode][p->mountType - 1];
    if (mode == 0 || (mode == kPhoneViewMode && h->phone == nullptr)) return kInvalid;

    if (mode == kPhoneViewMode) {
        if (!phoneTablesFit(h->phone, req.w, req.h)) return kInvalid;
        phoneSetUp(h->phone, {h->srcWidth, h->srcHeight, req.w, req.h, circle.cx, circle.cy, circle.r, circle.scaleX,
                              circle.scaleY});
        own.windowCount = 1;
    }

    if (h->outWidth != req.w || h->outHeight != req.h) {
        h->outWidth = static_cast<int16_t>(req.w);
        h->outHeight = static_cast<int16_t>(req.h);
        clearMaps(h, req);
        if (mode == h->internalMode) {
            own.outWidth = req.w;
            own.outHeight = req.h;
            int32_t r = GetSubModeInfo(&stored);
            if (r == kOk) r = AllParamReCalc(h);
            if (r != kOk) return r;
            r = Set_Default_Para(h);
            if (r < 0) return r;
            setOutputLayout(h, p, req);
        }
    }
    if (mode != h->internalMode) {
        h->internalMode = mode;
        clearMaps(h, req);
        own.outWidth = req.w;
        own.outHeight = req.h;
        int32_t r = GetSubModeInfo(&stored);
        if (r == kOk) r = AllParamInit(h);
        if (r != kOk) return r;
        if (p->applyRegions == 1) applyRegionRequests(h, p);
        r = Set_Default_Para(h);
        if (r < 0) return r;
        setOutputLayout(h, p, req);
    }
    return kOk;
}

extern "C" int32_t Fisheye_GetParam(void* handle, FISHEYE_OptParam* p)
{
    if (handle == nullptr || p == nullptr) return kNullPointer;
    ParaInstance* h = validHandle(handle);
    if (h == nullptr) return kInvalid;
    const int32_t mode = h->createParam->mode;
    if (mode != kCreateAuxOnly) {
        FISHEYE_OptParam& stored = *h->optParam;
        std::copy(std::begin(stored.carried), std::end(stored.carried), std::begin(p->carried));
        p->subModeInfo = stored.subModeInfo;
        if (h->configured == 0 || stored.showMode == 0 || stored.mountType == 0) return kNotServed;
        const FISHEYE_SubModeInfo& own = layoutOf(h);
        const Size want = h->autoSize == 0
                              ? Size{kAutomaticSize, divOrZero(int64_t{kAutomaticSize} * own.outHeight, own.outWidth)}
                              : Size{h->naturalWidth, h->naturalHeight};
        const Size natural = naturalSize(h, h->radius, want.w, want.h);
        FISHEYE_SubWindow windows[kMaxWindows];
        std::copy(own.windows, own.windows + kMaxWindows, windows);
        FISHEYE_SubModeInfo info = own;
        info.windows = windows;
        info.outWidth = natural.w;
        info.outHeight = natural.h;
        FISHEYE_OptParam scratch = stored;
        scratch.subModeInfo = &info;
        const int32_t r = GetSubModeInfo(&scratch);
        if (r != kOk) return r;
        p->usedWidth = info.usedWidth;
        p->usedHeight = info.usedHeight;
    }
    if (mode == kCreateWithAux || mode == kCreateAuxOnly) p->aux = h->optParam->aux;
    return kOk;
}

extern "C" int32_t Fisheye_DeWarp(void* handle, FISHEYE_Img* in, FISHEYE_Img* out, void* /*reserved*/)
{
    if (handle == nullptr || in == nullptr || out == nullptr) return kNullPointer;
    for (int i = 0; i < 3; ++i)
        if (in->plane[i] == nullptr || out->plane[i] == nullptr) return kNullPointer;
    ParaInstance* h = validHandle(handle);
    if (h == nullptr) return kInvalid;
    if (!pictureValid(in) || !pictureValid(out) || in->width[0] != h->srcWidth || in->height[0] != h->srcHeight)
        return kInvalid;
    // The DSP path reads packed YUYV lines of two bytes a pixel: a shorter
    // line was read past its end.
    if (h->createParam->variant == kVariantDsp && in->stride[0] < 2 * in->width[0]) return kInvalid;
    // The chroma planes of a 4:2:0 picture of this size: smaller planes were
    // read past their ends by the map.
    for (int i = 1; i < 3; ++i)
        if (in->width[i] < std::max(1, h->srcWidth >> 1) || in->height[i] < std::max(1, h->srcHeight >> 1))
            return kInvalid;
    if (h->configured == 0) return kPassThrough;
    if (!takeBusy(h)) return kInvalid;

    const int32_t mode = h->internalMode;
    int32_t result = GetWarpMap(h, mode);
    if (result < 0) {
        h->busy.store(0, std::memory_order_release);
        describeInputAsOutput(in, out);
        return result;
    }
    if (mode != kPhoneViewMode) {
        out->width[0] = h->outWidth;
        out->width[1] = out->width[2] = h->outWidth >> 1;
        out->height[0] = h->outHeight;
        out->height[1] = out->height[2] = (h->outHeight + 1) >> 1;
        for (int i = 0; i < 3; ++i) out->stride[i] = h->outStride[i];
    }
    // The general dewarp walks one map entry per output pixel: an output the
    // map cannot cover (the caller's own size in the phone view of variant 3)
    // was read past the map's end.
    const bool general = mode != kPhoneViewMode || h->createParam->variant == kVariantChromaByFrame;
    if (general && int64_t{out->width[0]} * out->height[0] > h->mapCapacity) result = kInvalid;
    else {
        switch (h->createParam->variant) {
        case kVariantChromaByFrame:
            out->plane[1] = out->plane[0] + out->stride[0] * h->outFrameHeight;
            out->plane[2] = out->plane[1] + out->stride[1] * h->outFrameHeight / 2;
            result = ALG_DeWarpGeneral(&h->map, in, out);
            break;
        case kVariantDsp:
            out->plane[1] = out->plane[0] + out->stride[0] * out->height[0];
            out->plane[2] = out->plane[1] + out->stride[1] * out->height[1];
            result = ALG_DeWarpDspC674(h, in, out);
            break;
        default:
            out->plane[1] = out->plane[0] + out->stride[0] * out->height[0];
            out->plane[2] = out->plane[1] + out->stride[1] * out->height[1];
            if (mode == kPhoneViewMode)
                Phone_Touch(h->phone, in, out);
            else
                result = ALG_DeWarpGeneral(&h->map, in, out);
            break;
        }
    }
    h->busy.store(0, std::memory_order_release);
    return result;
}
