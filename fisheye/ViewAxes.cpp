/*
 * Links a region window to the overview. GetDirectionVector supplies the view axes that
 * SpherePointIsInRegion projects a direction onto. The two chain functions walk 160 points along
 * the window's border, read the source position the coordinate map holds there and place it on the
 * overview circle, or on the panorama by way of a sphere direction. They need a finished layout
 * pass and write to the handle's outline.
 */
#include "fisheye/ViewAxes.h"

#include <cmath>
#include <cstdlib>

#include "fisheye/MapMath.h"
#include "fisheye/SubWindowLayout.h"

namespace Talvo::Fisheye {

namespace {

// 39 stepped points and a corner make 40 per side, 160 in all.
constexpr int32_t kChainSteps = 39;    // border points per side before its corner
constexpr int32_t kMinChainSide = 39;  // narrower or lower windows have no chain
constexpr int32_t kHalfView = 91136;   // 89 degrees: M_TAN's zero for 1/1024-degree angles
constexpr int32_t kNoPlace = -1;
constexpr int32_t kFull = 8192;
// A step of more than half the panorama's width between neighbouring points is taken as a crossing
// of its left and right edges.
constexpr int32_t kHalf = 4096;
constexpr int32_t kPanoramaDepth = 78848;       // 77 degrees: theta 90 down to 13
constexpr int32_t kFloorInnerEdge = 13312;      // 13 degrees
constexpr int32_t kWallPanoramaDepth = 112640;  // 110 degrees
constexpr int32_t kWallTopReference = 1458176;  // 89 degrees in 1/16384, the wall row zero

// Caller show modes whose overview is a panorama: ceiling and floor, wall.
bool ringShowMode(int32_t m) { return m == 3 || m == 4 || m == 12; }
bool wallShowMode(int32_t m) { return m == 3 || m == 8 || m == 11 || m == 14 || m == 21; }

// The result lies in 0..368640 with both ends included: a full turn stays 368640 and does not
// become 0.
int32_t wrapAzimuth(int64_t a)
{
    while (a > kDeg360) a -= kDeg360;
    while (a < 0) a += kDeg360;
    return static_cast<int32_t>(a);
}

struct Cell {
    int32_t col, row;
};

// Map position of chain point i on the border of (x, y, W, H).
Cell borderPoint(int32_t i, int32_t x, int32_t y, int32_t W, int32_t H)
{
    // Whole steps leave a remainder before the corner: for W = 640 the step is 16, point 38 lies
    // at x + 608 and the corner at x + 639. A side under 39 would give step 0, which chainChecks
    // rules out.
    const int32_t sW = W / kChainSteps, sH = H / kChainSteps;
    const int32_t right = x + W - 1, bottom = y + H - 1;
    if (i < 39) return {x + i * sW, y};
    if (i == 39) return {right, y};
    // The count restarts at the corner, so point 40 repeats point 39; the other sides do the same.
    if (i < 79) return {right, y + (i - 40) * sH};
    if (i == 79) return {right, bottom};
    if (i < 119) return {right - (i - 80) * sW, bottom};
    if (i == 119) return {x, bottom};
    if (i < 159) return {x, bottom - (i - 120) * sH};
    // Point 159 returns to the start and closes the outline.
    return {x, y};
}

FISHEYE_Point2D entryAt(ParaInstance* h, Cell c)
{
    const FISHEYE_Point2D* e = mapEntry(h, c.col, c.row);
    // A position without a map entry reads as (0, 0), which GetChainOnOriginal treats as having no
    // source point.
    return e == nullptr ? FISHEYE_Point2D{0, 0} : *e;
}

bool validWindow(const ParaInstance* h, int32_t window)
{
    return window >= 0 && window < h->optParam->subModeInfo->windowCount;
}

// The checks both chains make, in their order.
int32_t chainChecks(const ParaInstance* h, int32_t window, bool panorama)
{
    // Comes first because the window index is used right after it.
    if (!validWindow(h, window)) return kInvalid;
    const FISHEYE_SubWindow& w = h->optParam->subModeInfo->windows[window];
    if (w.subMode == kSubCircle || (panorama && w.subMode == kSubPanorama)) return kInvalid;
    if (w.width < kMinChainSide || w.height < kMinChainSide) return kNotServed;
    if (h->layoutBuilt == 0) return kNoLayoutYet;
    return kOk;
}

struct Size {
    int32_t w, h;
};

// W', H' of the overview panorama; false when there is none to refer to.
bool panoramaSize(const ParaInstance* h, Size& s)
{
    const int32_t ov = h->overviewIndex;
    // A wall mount without an overview window still has a panorama to refer to, of a fixed size;
    // other mounts need a real window.
    if (ov == -1 && h->optParam->mountType == kMountWall) {
        s = {kHiddenPanoramaSide, kHiddenPanoramaSide};
        return true;
    }
    if (!validWindow(h, ov)) return false;
    const FISHEYE_SubWindow& w = h->optParam->subModeInfo->windows[ov];
    s = {w.width, w.height};
    return true;
}

}  // namespace

// With Q10 inputs the shift brings the product back to Q10. out must not overlap a or b, since its
// components are written while the inputs are still being read.
void VectorCross(const int16_t a[3], const int32_t b[3], int16_t out[3])
{
    out[0] = static_cast<int16_t>((a[1] * b[2] - a[2] * b[1]) >> 10);
    out[1] = static_cast<int16_t>((a[2] * b[0] - a[0] * b[2]) >> 10);
    out[2] = static_cast<int16_t>((a[0] * b[1] - a[1] * b[0]) >> 10);
}

int32_t GetDirectionVector(int32_t mountIndex, const SphereCoordinate* direction, int16_t axisH[3], int16_t axisV[3],
                           int32_t touched)
{
    const int32_t st = sinOf(direction->theta), ct = cosOf(direction->theta);
    const int32_t sp = sinOf(direction->phi), cp = cosOf(direction->phi);
    // Products of two Q14 values are Q28, so >> 18 gives Q10; a single Q14 value needs >> 4.
    const int32_t d[3] = {(st * cp) >> 18, (st * sp) >> 18, ct >> 4};
    auto set = [](int16_t out[3], int32_t x, int32_t y, int32_t z) {
        out[0] = static_cast<int16_t>(x);
        out[1] = static_cast<int16_t>(y);
        out[2] = static_cast<int16_t>(z);
    };
    // Wall axes are derived afresh on each call. The vertical axis is fixed at (0, -1024, 0), so
    // the cross product gives axisH = (-d.z, 0, d.x).
    if (mountIndex == 0) {
        set(axisV, 0, -1024, 0);
        VectorCross(axisV, d, axisH);
    } else if (mountIndex == 1 && touched == 1) {
        set(axisV, (ct * cp) >> 18, (ct * sp) >> 18, -(st >> 4));
        set(axisH, sp >> 4, -(cp >> 4), 0);
    } else if (mountIndex == 2 && touched == 1) {
        set(axisV, (-(ct * cp)) >> 18, (-(ct * sp)) >> 18, st >> 4);
        set(axisH, -(sp >> 4), cp >> 4, 0);
    }
    // In the remaining cases, such as a ceiling view with touched 0, both axes keep their former
    // values.
    return kOk;
}

// Projects the difference between the point and the view centre onto the two view axes and
// compares each part with the tangent of half the field of view.
int32_t SpherePointIsInRegion(ParaInstance* h, int32_t window, const SphereCoordinate* pointDir)
{
    if (window < 0 || window >= kMaxWindows) return 0;
    const FISHEYE_View& v = h->views[window];
    const SphereCoordinate dir{v.theta, v.phi};
    point c{}, q{};
    Sphere2Point(&dir, 0, &c);
    Sphere2Point(pointDir, 0, &q);
    const int32_t e[3] = {q.x - c.x, q.y - c.y, q.z - c.z};
    // kHalfView moves angle 0 to the middle of the tangent table, which starts at -89 degrees.
    const int64_t th = tanOf(v.hfov / 2 + kHalfView), tv = tanOf(v.vfov / 2 + kHalfView);
    // The sums are formed in double, and dividing by 1024 removes the Q10 scale of the axes.
    const double along = std::trunc((double(e[0]) * v.axisH[0] + double(e[1]) * v.axisH[1] + double(e[2]) * v.axisH[2]) / 1024);
    const double up = std::trunc((double(e[0]) * v.axisV[0] + double(e[1]) * v.axisV[1] + double(e[2]) * v.axisV[2]) / 1024);
    // The factors widen the view on purpose of this test: a point passes up to 1.25 times the
    // horizontal limit and about 1.43 times the vertical one.
    if (std::fabs(along) * 0.8 > double(th * 256)) return 0;
    if (std::fabs(up) * 0.7 > double(tv * 256)) return 0;
    return 1;
}

int32_t GetChainOnOriginal(ParaInstance* h, int32_t window)
{
    const int32_t r = chainChecks(h, window, false);
    if (r != kOk) return r;
    const FISHEYE_SubModeInfo& layout = *h->optParam->subModeInfo;
    const FISHEYE_SubWindow& w = layout.windows[window];
    const int64_t R = h->radius;
    // Without a circle overview the outline refers to a square of twice the radius, so offsets
    // keep their source scale.
    int64_t M = 2 * R, O = 2 * R;
    if (validWindow(h, h->overviewIndex) && layout.windows[h->overviewIndex].subMode == kSubCircle) {
        M = layout.windows[h->overviewIndex].width;
        O = layout.windows[h->overviewIndex].height;
    }
    for (int32_t i = 0; i < kOutlinePoints; ++i) {
        const FISHEYE_Point2D e = entryAt(h, borderPoint(i, w.x, w.y, w.width, w.height));
        // The point is marked and skipped, so the outline can have gaps.
        if (e.x == 0 && e.y == 0) {
            h->outline[i] = {kNoPlace, kNoPlace};
            continue;
        }
        // Takes the input scaling out and gives the offset from the circle's centre, still in 1/8
        // pixel.
        const int64_t B = int64_t{e.x} * 1024 / h->scaleX - 8 * int64_t{h->centerX};
        const int64_t C = int64_t{e.y} * 1024 / h->scaleY - 8 * int64_t{h->centerY};
        // The shift by 17 removes the Q14 of the rotation and the 1/8 pixel. Unrotated, with R =
        // 500 and a 688 x 688 overview, B = 2000 is 250 pixels, or 172 in the overview; X = 344 +
        // 172 = 516, stored as 6144. Both axes scale by O, which keeps the circle round.
        const int64_t X = M / 2 + O * ((h->viewRotCos * B - h->viewRotSin * C) >> 17) / (2 * R);
        const int64_t Y = O / 2 + O * ((h->viewRotSin * B + h->viewRotCos * C) >> 17) / (2 * R);
        h->outline[i] = {static_cast<int16_t>((X << 13) / M), static_cast<int16_t>((Y << 13) / O)};
    }
    return kOk;
}

int32_t GetChainOnPanorama(ParaInstance* h, int32_t window)
{
    const int32_t r = chainChecks(h, window, true);
    if (r != kOk) return r;
    Size size{};
    if (!panoramaSize(h, size) || size.w <= 0 || size.h <= 0) return kInvalid;
    const FISHEYE_SubWindow& w = h->optParam->subModeInfo->windows[window];
    // Ceiling and floor panoramas span 360 degrees, so their left and right edges meet; the wall
    // panorama spans 180 and has no such seam.
    const bool snap = w.mountType != kMountWall;
    int32_t last = -1;
    int32_t reference = 0;
    for (int32_t i = 0; i < kOutlinePoints; ++i) {
        const FISHEYE_Point2D e = entryAt(h, borderPoint(i, w.x, w.y, w.width, w.height));
        FISHEYE_Point2D p{};
        if (FisheyePointMapToPanorama(h, &e, &p) != kOk) continue;
        FISHEYE_Point2D c{static_cast<int16_t>(int32_t{p.x} * kFull / size.w),
                          static_cast<int16_t>(int32_t{p.y} * kFull / size.h)};
        // A point outside the panorama is marked and leaves last and reference alone, so the next
        // valid point is compared across the gap.
        if (c.x < 0 || c.x >= kFull || c.y < 0 || c.y >= kFull) {
            h->outline[i] = {kNoPlace, kNoPlace};
            continue;
        }
        if (snap && last >= 0) {
            // The outline jumped over the seam. Going from x = 100 to 8100, the new point moves to
            // 8191 and the previous one to 0, so each part of the outline ends at its own edge.
            if (c.x - reference > kHalf) {
                c.x = kFull - 1;
                h->outline[last].x = 0;
            } else if (reference - c.x > kHalf) {
                c.x = 0;
                h->outline[last].x = kFull - 1;
            }
        }
        h->outline[i] = c;
        // Taken after snapping, so the next point is compared with the edge.
        reference = c.x;
        last = i;
    }
    return kOk;
}

int32_t FisheyePointMapToPanorama(ParaInstance* h, const FISHEYE_Point2D* source, FISHEYE_Point2D* out)
{
    // Converts 1/8 input pixels to whole pixels and moves the circle's centre to (R, R), the frame
    // passed to ToSphereCoordinate.
    const int32_t x = static_cast<int32_t>((int64_t{source->x} * 1024 / h->scaleX) >> 3) + h->radius - h->centerX;
    const int32_t y = static_cast<int32_t>((int64_t{source->y} * 1024 / h->scaleY) >> 3) + h->radius - h->centerY;
    const SphereCoordinate d = ToSphereCoordinate(x, y, nullptr, h->radius);
    return SpherePointMapToPanorama(h, &d, out);
}

int32_t SpherePointMapToPanorama(ParaInstance* h, const SphereCoordinate* d, FISHEYE_Point2D* out)
{
    const int32_t mount = h->optParam->mountType, show = h->optParam->showMode;
    Size s{};
    if (!panoramaSize(h, s)) return kInvalid;
    // Scaling by size less one puts the far end of a range on the last column or row.
    const int64_t Wl = s.w - 1, Hl = s.h - 1;
    int64_t px = 0, py = 0;
    auto wrapColumn = [&](int64_t v) {
        if (v > Wl) v -= s.w;
        if (v < 0) v += s.w;
        return v;
    };
    if (mount == kMountCeiling && ringShowMode(show)) {
        // The factor 8 turns 1/128 degree into the 1/1024 degree of sphere angles.
        const int64_t a = wrapAzimuth(int64_t{d->phi} + 8 * int64_t{h->panoramaOffset});
        px = wrapColumn(a * Wl / kDeg360);
        // Theta 90 degrees falls on row 0 and 13 degrees on the last row.
        py = (kDeg90 - int64_t{d->theta}) * Hl / kPanoramaDepth;
    } else if (mount == kMountFloor && ringShowMode(show)) {
        int64_t a = wrapAzimuth(int64_t{d->phi} - 8 * int64_t{h->panoramaOffset});
        // Folds the azimuth to -180..180 so that 0 lands in the middle; columns then run against
        // the angle, 90 degrees falling a quarter of the way across.
        if (a > kDeg360 / 2) a -= kDeg360;
        px = wrapColumn((kDeg360 / 2 - a) * Wl / kDeg360);
        // The reverse of the ceiling: 13 degrees is the top row, 90 degrees the bottom.
        py = (int64_t{d->theta} - kFloorInnerEdge) * Hl / kPanoramaDepth;
    } else if (mount == kMountWall && wallShowMode(show)) {
        const SphereCoordinate w = ToWallCoordinate(d);
        px = (kDeg360 / 2 - int64_t{w.phi}) * Wl / (kDeg360 / 2);
        // The shift by 4 turns 1/16384 degree into 1/1024. With panoramaTop at the reference,
        // theta 180 degrees is row 0 and 70 degrees the last row.
        py = (kDeg360 / 2 - int64_t{w.theta} - ((kWallTopReference - int64_t{h->panoramaTop}) >> 4)) * Hl /
             kWallPanoramaDepth;
    } else {
        // Leaves before out is written, so the caller's point stays untouched.
        return kInvalid;
    }
    *out = {static_cast<int16_t>(px), static_cast<int16_t>(py)};
    return kOk;
}

}  // namespace Talvo::Fisheye
