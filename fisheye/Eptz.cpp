/*
 * Carries out pan, tilt, zoom and view commands on one window of a fisheye handle.
 * Fisheye_EptzUpdate checks handle, window and mode, then calls the handler that kHandlers holds
 * under the command number. A handler edits the view angles, rotation or panorama values in the
 * handle and invalidates the window's map, or leaves a continuous step in pendingOp for the next
 * map pass. Points arrive as 0..8191 positions; those inside a picture become directions through
 * the coordinate map, so that map must already be filled. Commands give angles in 1/128 degree,
 * views store them in 1/1024 degree, hence the factors of 8.
 */
#include "fisheye/Eptz.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>

#include "fisheye/DefaultViews.h"
#include "fisheye/EptzOps.h"
#include "fisheye/MapMath.h"
#include "fisheye/ShowModes.h"
#include "fisheye/SubWindowLayout.h"
#include "fisheye/Tables.h"
#include "fisheye/ViewAxes.h"

namespace Talvo::Fisheye {

void aspectClamp(int32_t& hfov, int32_t& vfov, int32_t W, int32_t H)
{
    constexpr int32_t kLow = 40, kHigh = 111;
    auto hold = [](int32_t& v, int32_t lo, int32_t hi) {
        if (v > hi) v = hi;
        else if (v < lo) v = lo;
    };
    if (W > H) {
        hold(hfov, kLow * kDeg, kHigh * kDeg);
        hold(vfov, divOrZero(int64_t{kLow} * H * kDeg, W), divOrZero(int64_t{kHigh} * H * kDeg, W));
    } else {
        hold(vfov, kLow * kDeg, kHigh * kDeg);
        hold(hfov, divOrZero(int64_t{kLow} * W * kDeg, H), divOrZero(int64_t{kHigh} * W * kDeg, H));
    }
}

}  // namespace Talvo::Fisheye

using namespace Talvo::Fisheye;

namespace {

// Forms of the view commands (32, 33).
enum Form : int32_t {
    kFormCircle = 0,
    kFormPanorama = 1,
    kFormOwnPicture = 2,
    kFormRotation = 3,
    kFormPanoramaShift = 4,
    kFormWallTilt = 5,
    kFormDragFirst = 16,
    kFormDragLast = 18,
};

// Point forms of commands 10 and 36.
enum PointForm : int32_t { kPointOnOverview = 0, kPointInWindow = 1 };

// Codes 14..31, the gap between the two groups of commands. They are answered with kInvalid, while
// a null table entry elsewhere would give kNotServed.
constexpr int32_t kFirstUnusedCode = EPTZ_ROTATE_OVERVIEW + 1;
constexpr int32_t kLastUnusedCode = EPTZ_SET_VIEW - 1;
constexpr int32_t kMinSpeed = 1;
constexpr int32_t kMaxSpeed = 8;
constexpr int32_t kLastPosition = 8191;
constexpr int32_t kPositions = 8192;
constexpr int32_t kHalfPosition = 4096;
// View angles in commands, 1/128 degree: 40 and 111 degrees.
constexpr int32_t kNarrowestAngle = 5120;
constexpr int32_t kWidestAngle = 14208;
constexpr int32_t kWallTiltSteps = 23040;
// 24 degrees in the command's 1/128 degree; multiplied by 128 it reaches the 1/16384 degree of
// panoramaTop and panoramaBottom.
constexpr int32_t kWallTiltMax = 3072;
// The wall panorama's upper or lower extent at most 79 degrees, the other
// then 31 (1/16384 degree).
constexpr int32_t kWallExtentMax = 1294336;
constexpr int32_t kWallExtentMin = 507904;
// 89 degrees in the 1/16384 degree of panoramaTop, from which it is subtracted; kWallDepth is 110
// degrees in 1/1024 degree, the height of the hidden panorama.
constexpr int32_t kWallRowZero = 1458176;
constexpr int32_t kWallDepth = 112640;
constexpr int32_t kSameDirection = 512;  // half a degree
constexpr int32_t kDragLimit = 4096;
constexpr int32_t kTurnStepShift = 18;   // param1 degrees as a step, << 8
constexpr int32_t kLastHomeMode = 34;

bool servedMode(int32_t m)
{
    return m == 1 || m == 3 || m == 5 || m == 9 || (m >= 15 && m <= 25) || (m >= 27 && m <= 37) ||
           (m >= 39 && m <= 44);
}
bool classMode(int32_t m) { return isCeilingMode(m) || isFloorMode(m) || isWallMode(m); }

FISHEYE_SubWindow& windowOf(ParaInstance* h, int32_t i) { return layoutOf(h).windows[i]; }
FISHEYE_View& viewOf(ParaInstance* h, FISHEYE_EPtzParam* c) { return h->views[c->window]; }

// Also turns away an overviewIndex of -1, which stands for a layout without an overview. Ask this
// before windowOf, which indexes without a check.
bool hasWindow(ParaInstance* h, int32_t i) { return i >= 0 && i < layoutOf(h).windowCount; }

// The map entry under a window point (0..8191 across and down).
FISHEYE_Point2D entryUnder(ParaInstance* h, int32_t window, int32_t a, int32_t b)
{
    const FISHEYE_SubWindow& w = windowOf(h, window);
    // Dividing by 8192 rather than 8191 keeps the last position inside the window: with a width of
    // 640, 4096 gives column 320 and 8191 gives 639.
    const int32_t px = static_cast<int32_t>(int64_t{a} * w.width / kPositions);
    const int32_t py = static_cast<int32_t>(int64_t{b} * w.height / kPositions);
    const FISHEYE_Point2D* e = mapEntry(h, w.x + px, w.y + py);
    // (0, 0) is also the map's mark for "no source", so callers can't tell a position off the map
    // from an entry without a source.
    return e == nullptr ? FISHEYE_Point2D{0, 0} : *e;
}

// Circle coordinates of a map entry: scaled back to the lens frame, or not.
SphereCoordinate directionOfEntry(ParaInstance* h, FISHEYE_Point2D e, bool scaled)
{
    // Entries count eighths of a pixel. A scale of 1024 means unscaled: with scaleX 2048 an entry
    // of 8000 is pixel 1000 as it stands, but 500 in the lens frame.
    int32_t x = e.x >> 3, y = e.y >> 3;
    if (scaled) {
        x = static_cast<int32_t>((int64_t{e.x} * 1024 / h->scaleX) >> 3);
        y = static_cast<int32_t>((int64_t{e.y} * 1024 / h->scaleY) >> 3);
    }
    // Moves the origin from the picture to the square around the lens circle, where the lens
    // centre lies at (radius, radius).
    return ToSphereCoordinate(x - h->centerX + h->radius, y - h->centerY + h->radius, nullptr, h->radius);
}

// Views are stored without the overview's rotation, so a point picked on the turned circle has it
// taken off here, and withRotation puts it back for reports. The rotation is in 1/128 degree and
// phi in 1/1024: 90 degrees is 11520, and 92160 comes off phi.
SphereCoordinate withoutRotation(ParaInstance* h, SphereCoordinate s)
{
    s.phi = wrapPhi(s.phi - 8 * h->viewRotation);
    return s;
}
SphereCoordinate withRotation(ParaInstance* h, SphereCoordinate s)
{
    s.phi = wrapPhi(s.phi + 8 * h->viewRotation);
    return s;
}

// Change viewRotation through here, so that the stored sine and cosine keep matching the angle.
void setRotation(ParaInstance* h, int32_t r)
{
    h->viewRotation = r;
    const RotationQ14 q = rotationOf(r);
    h->viewRotSin = q.sin;
    h->viewRotCos = q.cos;
}

// Handlers that set a view outright call this last, so that a zoom or pan step left from an
// earlier command isn't applied on top of the new view.
void stopSteps(ParaInstance* h)
{
    h->pendingOp = 0;
    h->zoomRepeat = 0;
}

void storeDirection(ParaInstance* h, int32_t window, SphereCoordinate s) { storeDirection(h, window, s.theta, s.phi); }

// Commands 1 and 2: a zoom step for the next map pass; in the phone view the
// zoom itself.
int32_t zoom(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    if (c->param1 < kMinSpeed || c->param1 > kMaxSpeed) return kInvalid;
    // The integer division comes first, so steps are uneven: speed 1 gives (2 - 1) * 512 + 64 =
    // 576, speed 3 gives 3648 and speed 8 gives 10304.
    const int32_t step = ((8 * c->param1) / 3 - 1) * 512 + 64;
    // pendingOp packs the command into the low 8 bits and the step above them; 0 means nothing is
    // pending.
    h->pendingOp = step << 8 | c->cmd;
    markWindow(h, c->window);
    h->zoomRepeat = kZoomRepeat;
    if (h->internalMode == kPhoneViewMode) phoneZoom(h->phone, c->cmd == EPTZ_ZOOM_IN, c->param1);
    return kOk;
}

// Commands 3..6: tilt a wall panorama, shift a ceiling or floor panorama, or
// a continuous step for any other window.
int32_t tiltOrPan(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    const FISHEYE_SubWindow& w = windowOf(h, c->window);
    const bool tilt = c->cmd == EPTZ_TILT_UP || c->cmd == EPTZ_TILT_DOWN;
    const int32_t p = c->param1;
    if (tilt && w.subMode == kSubPanorama && w.mountType == kMountWall) {
        if (p < 1 || p > kWallTiltSteps) return kInvalid;
        // The references swap roles with the direction, so one piece of code serves both. What one
        // extent gains the other loses and their sum stays the same: 1280 (10 degrees) adds 163840
        // to one and takes it from the other.
        int32_t& raised = c->cmd == EPTZ_TILT_UP ? h->panoramaTop : h->panoramaBottom;
        int32_t& lowered = c->cmd == EPTZ_TILT_UP ? h->panoramaBottom : h->panoramaTop;
        raised += 128 * p;
        lowered -= 128 * p;
        // Both extents are set together, which leaves 79 + 31 = 110 degrees in all, however far
        // the step overshot.
        if (raised >= kWallExtentMax) {
            raised = kWallExtentMax;
            lowered = kWallExtentMin;
        }
        invalidateWindow(h, c->window);
        stopSteps(h);
        return kOk;
    }
    if (!tilt && w.subMode == kSubPanorama && (w.mountType == kMountCeiling || w.mountType == kMountFloor)) {
        if (p < 1 || p > kRot360) return kInvalid;
        // The shift replaces an earlier one instead of adding to it; left is stored as negative.
        h->panoramaShift = c->cmd == EPTZ_PAN_LEFT ? -p : p;
        invalidateWindow(h, c->window);
        stopSteps(h);
        return kOk;
    }
    if (p < kMinSpeed || p > kMaxSpeed) return kInvalid;
    const int32_t mode = h->internalMode;
    int32_t step = 0;
    // Speeds 1..8 give 512..7680 here (0.5 to 7.5 degrees) and 3..255 in the wall modes. In a mode
    // of neither kind the step stays 0, though the command is still left pending.
    if (isCeilingMode(mode) || isFloorMode(mode)) step = p * 1024 - 512;
    else if (isWallMode(mode)) step = 36 * p - 33;
    h->pendingOp = step << 8 | c->cmd;
    markWindow(h, c->window);
    return kOk;
}

// Commands 7 and 8: a continuous turn of param1 degrees per pass.
int32_t turn(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    if (c->param1 < kMinSpeed || c->param1 > kMaxSpeed) return kInvalid;
    // A shift of 18 is 1024 units a degree plus the 8 bits of the command: speed 3 becomes a step
    // of 3072. The step carries no sign; the command code tells the direction.
    h->pendingOp = c->param1 << kTurnStepShift | c->cmd;
    markWindow(h, c->window);
    return kOk;
}

// Drops what is pending and leaves the view where it has got to; no map is invalidated.
int32_t stop(ParaInstance* h, FISHEYE_EPtzParam*)
{
    stopSteps(h);
    return kOk;
}

// Size of the overview window, or false when the layout has none.
bool overviewSize(ParaInstance* h, int32_t& W, int32_t& H)
{
    // A false return also covers an overview of zero size, so callers may divide by W and H after
    // a true one.
    if (!hasWindow(h, h->overviewIndex)) return false;
    W = windowOf(h, h->overviewIndex).width;
    H = windowOf(h, h->overviewIndex).height;
    return W > 0 && H > 0;
}

// Commands 10 and 36: aim at a point with the given view angles.
int32_t aimWithAngles(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    // The refusals stand ahead of the first change to the angles or direction, so a refused
    // command leaves the view pointing as before.
    if (!inRange(c->param1, 0, kLastPosition) || !inRange(c->param2, 0, kLastPosition) || c->param3 <= 0 ||
        c->param4 <= 0) {
        return kInvalid;
    }
    int32_t ovW = 0, ovH = 0;
    if (c->param5 == kPointOnOverview && !overviewSize(h, ovW, ovH)) return kNotServed;
    // Angles out of range are pulled in, not refused: 1000 becomes 5120, which is 40 degrees.
    const int32_t hAngle = std::clamp(c->param3, kNarrowestAngle, kWidestAngle);
    const int32_t vAngle = std::clamp(c->param4, kNarrowestAngle, kWidestAngle);
    FISHEYE_View& v = viewOf(h, c);
    const int32_t vfovBefore = v.vfov;
    if (c->cmd == EPTZ_ZOOM_TO_POINT) {
        v.touched = 0;
        // The view is saved on the first zoom of a run and not overwritten by later ones, so
        // command 11 goes back to where the run began.
        if (v.saved == 0) {
            h->savedViews[c->window] = {v.theta, v.phi, v.hfov, v.vfov};
            v.saved = 1;
        }
        // Counts requests that reach the 40 degree limit vertically. From the second on, the
        // command returns here with the view as it is, and so do wider requests, until restoreView
        // or homeView clears the count.
        if (vAngle == kNarrowestAngle) ++v.minZoomCount;
        if (v.minZoomCount > 1) {
            v.mapBuilt = 1;
            return kOk;
        }
    }
    if (v.hfov != 8 * hAngle || v.vfov != 8 * vAngle) {
        v.hfov = 8 * hAngle;
        v.vfov = 8 * vAngle;
        invalidateWindow(h, c->window);
    }
    // Starts from the present direction, which is kept when param5 names neither point form.
    SphereCoordinate s{v.theta, v.phi};
    const int64_t R = h->radius;
    if (c->param5 == kPointOnOverview) {
        // Both axes divide by the height, since the circle fills the overview's height and stays
        // round in a wider window. With 1280 x 960 and radius 600, param1 6144 is column 960, 320
        // right of the centre, so x = 320 * 1200 / 960 + 600 = 1000.
        const int64_t x = ((int64_t{c->param1} * ovW / kPositions - ovW / 2) * 2 * R) / ovH + R;
        const int64_t y = ((int64_t{c->param2} * ovH / kPositions - ovH / 2) * 2 * R) / ovH + R;
        s = withoutRotation(h, ToSphereCoordinate(static_cast<int32_t>(x), static_cast<int32_t>(y), nullptr, h->radius));
    } else if (c->param5 == kPointInWindow) {
        // In mode 16 the point is looked up in window 1 whichever window the command names; the
        // resulting direction still goes to c->window.
        const int32_t source = h->internalMode == 16 ? 1 : c->window;
        s = directionOfEntry(h, entryUnder(h, source, c->param1, c->param2), false);
    }
    if (classMode(h->internalMode)) s = tiltClamp(s, vfovBefore);
    storeDirection(h, c->window, s);
    stopSteps(h);
    return kOk;
}

// Command 11: back to the view command 10 saved.
int32_t restoreView(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    FISHEYE_View& v = viewOf(h, c);
    // A saved view is used up by restoring it: a second command 11 leaves the angles alone and
    // still returns kOk.
    if (v.saved == 1) {
        const SavedView& s = h->savedViews[c->window];
        v.theta = s.theta;
        v.phi = s.phi;
        v.hfov = s.hfov;
        v.vfov = s.vfov;
        v.saved = 0;
        invalidateWindow(h, c->window);
    }
    v.minZoomCount = 0;
    stopSteps(h);
    return kOk;
}

// Command 12: the show mode's home view.
int32_t homeView(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    h->pendingOp = 0;
    struct Home {
        int32_t theta, angle;
        int32_t phi[4];
        bool samePhi;  // every window, not only 0..3
    };
    // Angles are in 1/1024 degree: theta 45, both view angles 60, and phi 225, 315, 135 and 45 for
    // windows 0..3.
    static constexpr Home kQuarterViews{46080, 61440, {230400, 322560, 138240, 46080}, false};
    static constexpr Home kStraightDown{0, 102400, {0, 0, 0, 0}, true};
    static constexpr Home kWallQuarters{40243, 54272, {237977, 314675, 130150, 53657}, false};
    const Home* home = nullptr;
    switch (h->internalMode) {
    case 6: case 8: case 13: case 14: case 15: case 22: case 27: case 34: home = &kQuarterViews; break;
    case 7: case 10: case 12: home = &kStraightDown; break;
    case 11: home = &kWallQuarters; break;
    default: break;
    }
    FISHEYE_View& v = viewOf(h, c);
    if (home != nullptr && h->internalMode <= kLastHomeMode) {
        // Keeps the window's own phi, which stays for windows past 3 unless samePhi is set.
        SphereCoordinate s{home->theta, v.phi};
        if (c->window <= 3) s.phi = home->phi[c->window];
        else if (home->samePhi) s.phi = home->phi[0];
        storeDirection(h, c->window, s);
        if (v.hfov != home->angle || v.vfov != home->angle) {
            v.hfov = v.vfov = home->angle;
            invalidateWindow(h, c->window);
        }
    }
    v.minZoomCount = 0;
    v.saved = 0;
    stopSteps(h);
    return kOk;
}

// Command 13: turns the overview picture; in the phone view also the view.
int32_t rotateOverview(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    if (c->param1 < -kRot360 || c->param1 > kRot360) return kInvalid;
    const bool phone = h->internalMode == kPhoneViewMode;
    // The window named must itself show the circle; the phone view is exempt because it turns its
    // own picture below.
    if (!phone && windowOf(h, c->window).subMode != kSubCircle) return kNotServed;
    int32_t r = h->viewRotation + c->param1;
    // One correction is enough, as neither term exceeds a full turn: 300 + 90 degrees gives 390,
    // then 30.
    if (r >= kRot360) r -= kRot360;
    if (r <= -kRot360) r += kRot360;
    setRotation(h, r);
    invalidateWindow(h, c->window);
    stopSteps(h);
    if (phone) phoneTurn(h->phone, c->param1);
    return kOk;
}

// The half-degree rule of command 32: a direction that moved no more than
// half a degree in either angle keeps the view's.
void settleDirection(ParaInstance* h, FISHEYE_EPtzParam* c, SphereCoordinate s)
{
    FISHEYE_View& v = viewOf(h, c);
    const int32_t mode = h->internalMode;
    // The clamps depend on the view's angles, so new angles must be stored before this is called.
    // Clamping before the comparison means that pushing on against a limit doesn't invalidate the
    // map again.
    if (isCeilingMode(mode) || isFloorMode(mode)) s = tiltClamp(s, v.vfov);
    else if (isWallMode(mode)) s = wallClamp(s, v.hfov);
    if (std::abs(s.theta - v.theta) <= kSameDirection && std::abs(s.phi - v.phi) <= kSameDirection) return;
    v.theta = s.theta;
    v.phi = s.phi;
    invalidateWindow(h, c->window);
}

// Wall tilt of the panorama as reported, 1/128 degree.
int32_t wallTilt(const ParaInstance* h) { return (kWallPanoramaHalf - h->panoramaTop) >> 7; }

// Besides checking, this corrects values in the caller's own record, so it must run before param2
// and param3 are used.
int32_t setViewChecks(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    const int32_t form = c->param1;
    const int32_t mode = h->internalMode;
    // A panorama closes on itself, so the horizontal position wraps once in these modes: -100
    // becomes 8092 and 8200 becomes 8. Anything still outside 0..8191 is refused below.
    if ((mode == 16 || mode == 17 || mode == 28 || mode == 29) && form == kFormPanorama) {
        if (c->param2 < 0) c->param2 += kPositions;
        if (c->param2 >= kPositions) c->param2 -= kPositions;
    }
    switch (form) {
    case kFormCircle: case kFormPanorama: case kFormOwnPicture:
        if (!inRange(c->param2, 0, kLastPosition) || c->param4 <= 0 || c->param5 <= 0) return kInvalid;
        if (h->optParam->mountType == kMountWall) c->param2 = std::clamp(c->param2, 0, kLastPosition);
        // The vertical position is clamped where the horizontal one is refused: 9000 becomes 8191.
        c->param3 = std::clamp(c->param3, 0, kLastPosition);
        return kOk;
    case kFormDragFirst: case kFormDragFirst + 1: case kFormDragLast:
        return inRange(c->param2, -kLastPosition, kLastPosition) && inRange(c->param3, -kLastPosition, kLastPosition)
                   ? kOk
                   : kInvalid;
    case kFormRotation: return inRange(c->param6, -kRot360, kRot360) ? kOk : kInvalid;
    case kFormPanoramaShift: return inRange(c->param6, 0, kRot360) ? kOk : kInvalid;
    case kFormWallTilt: return inRange(c->param6, -kWallTiltMax, kWallTiltMax) ? kOk : kInvalid;
    default: return kInvalid;
    }
}

// Command 32, forms 0..2: view angles, then a direction from a point.
int32_t setViewFromPoint(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    FISHEYE_View& v = viewOf(h, c);
    const FISHEYE_SubWindow& win = windowOf(h, c->window);
    int32_t hfov = 8 * c->param4, vfov = 8 * c->param5;
    aspectClamp(hfov, vfov, win.width, win.height);
    if (hfov != v.hfov || vfov != v.vfov) {
        v.hfov = hfov;
        v.vfov = vfov;
        invalidateWindow(h, c->window);
    }
    const int64_t R = h->radius;
    SphereCoordinate s{};
    switch (c->param1) {
    case kFormCircle: {
        // Without an overview the point is taken on a square around the circle, which makes W / H
        // equal 1.
        int64_t W = 2 * R, H = 2 * R;
        if (hasWindow(h, h->overviewIndex)) {
            W = windowOf(h, h->overviewIndex).width;
            H = windowOf(h, h->overviewIndex).height;
        }
        // Together with the next line this is R + (param2 / 4096 - 1) * R * W / H, rounded. With
        // 1280 x 960, R 600 and param2 6144: 600 + 1200.5 - 800, cut to 1000. getView holds the
        // inverse, so change both together.
        const double first = static_cast<double>(int64_t{c->param2} * W * R + 2048 * H) / static_cast<double>(4096 * H);
        const int32_t x = static_cast<int32_t>(R + first - divOrZero(W * R + H / 2, H));
        const int32_t y = static_cast<int32_t>((int64_t{c->param3} * R + 2048) / 4096);
        s = withoutRotation(h, ToSphereCoordinate(x, y, nullptr, h->radius));
        break;
    }
    case kFormPanorama:
        if (h->overviewIndex == -1) {
            // With no overview, a wall mount still takes points on a panorama that isn't
            // displayed, a square of kHiddenPanoramaSide; other mounts have none.
            if (h->optParam->mountType != kMountWall) return kInvalid;
            const int64_t a = int64_t{c->param2} * kHiddenPanoramaSide / kPositions;
            const int64_t b = int64_t{c->param3} * kHiddenPanoramaSide / kPositions;
            // Rows run down from an angle set by panoramaTop: at 55 degrees the top row is 180 -
            // (89 - 55) = 146 and the bottom row 146 - 110 = 36. Columns run from 180 degrees at
            // the left to 0 at the right. The shift by 4 turns 1/16384 into 1/1024 degree.
            const SphereCoordinate wall{
                static_cast<int32_t>(kDeg360 / 2 - ((kWallRowZero - h->panoramaTop) >> 4) -
                                     b * kWallDepth / (kHiddenPanoramaSide - 1)),
                static_cast<int32_t>(kDeg360 / 2 - a * (kDeg360 / 2) / (kHiddenPanoramaSide - 1))};
            s = WallCoordinateToFisheye(wall);
        } else {
            if (!hasWindow(h, h->overviewIndex) || windowOf(h, h->overviewIndex).subMode != kSubPanorama)
                return kInvalid;
            s = directionOfEntry(h, entryUnder(h, h->overviewIndex, c->param2, c->param3), true);
        }
        break;
    default:
        s = directionOfEntry(h, entryUnder(h, c->window, c->param2, c->param3), true);
        break;
    }
    settleDirection(h, c, s);
    h->zoomRepeat = 0;
    return kOk;
}

int32_t startDrag(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    FISHEYE_View& v = viewOf(h, c);
    v.dragX = static_cast<int16_t>(c->param2);
    v.dragY = static_cast<int16_t>(c->param3);
    v.dragForm = static_cast<uint8_t>(c->param1 - kFormDragFirst);
    h->pendingOp = kPendingDrag;
    // The steps use the drag held to 4096, while dragX and dragY keep the values as given.
    const int64_t x = std::clamp(c->param2, -kDragLimit, kDragLimit);
    const int64_t y = std::clamp(c->param3, -kDragLimit, kDragLimit);
    // A full drag of 4096 gives one hfov in phi and half a vfov in theta; with both at 60 degrees,
    // 1024 gives 15 and 7.5 degrees. Ceiling mounts take the opposite signs of the others. The
    // 2048 carries the sign of its term, because division truncates towards zero.
    if (h->optParam->mountType == kMountCeiling) {
        v.dragStepPhi = static_cast<int32_t>((x * v.hfov + 2048) / 4096);
        v.dragStepTheta = static_cast<int32_t>((-(y * v.vfov) / 2 - 2048) / 4096);
    } else {
        v.dragStepPhi = static_cast<int32_t>((-(x * v.hfov) - 2048) / 4096);
        v.dragStepTheta = static_cast<int32_t>(((y * v.vfov) / 2 + 2048) / 4096);
    }
    // A drag of no length cancels the pending drag set above.
    if (x == 0 && y == 0) h->pendingOp = 0;
    return kOk;
}

// Command 32: sets a view from a point, the rotation or a panorama value, or
// starts a drag.
int32_t setView(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    const int32_t r = setViewChecks(h, c);
    if (r != kOk) return r;
    const FISHEYE_View& v = viewOf(h, c);
    // setViewChecks has refused unknown forms by now, so the default branch gets just the drag
    // forms 16..18.
    switch (c->param1) {
    case kFormCircle: case kFormPanorama: case kFormOwnPicture: return setViewFromPoint(h, c);
    case kFormRotation: setRotation(h, c->param6); break;
    case kFormPanoramaShift:
        h->panoramaShift = c->param6;
        h->panoramaOffset = 0;
        break;
    case kFormWallTilt:
        // Opposite changes keep the sum of the extents, and wallTilt reads the value back: 1280
        // lowers the top by 163840, and 163840 >> 7 is 1280 again.
        h->panoramaTop = kWallPanoramaHalf - 128 * c->param6;
        h->panoramaBottom = kWallPanoramaHalf + 128 * c->param6;
        break;
    default: return startDrag(h, c);
    }
    settleDirection(h, c, {v.theta, v.phi});
    h->zoomRepeat = 0;
    return kOk;
}

// Command 33: reports the view in the form command 32 takes, with the
// outline chain for the overview forms.
int32_t getView(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    const int32_t form = c->param1;
    // Cleared first, so a refused form can't leave an outline from an earlier call in the record.
    // When set, it refers to the handle's own outline, not a copy.
    c->outlineOut = nullptr;
    if (form < kFormCircle || form > kFormWallTilt) return kInvalid;
    const FISHEYE_View& v = viewOf(h, c);
    c->param4 = v.hfov >> 3;
    c->param5 = v.vfov >> 3;
    const bool wall = h->optParam->mountType == kMountWall;
    const int64_t R = h->radius;
    switch (form) {
    case kFormCircle: {
        int64_t W = 2 * R, H = 2 * R;
        if (hasWindow(h, h->overviewIndex) && windowOf(h, h->overviewIndex).subMode == kSubCircle) {
            W = windowOf(h, h->overviewIndex).width;
            H = windowOf(h, h->overviewIndex).height;
        }
        c->param6 = h->viewRotation;
        const int32_t r = GetChainOnOriginal(h, c->window);
        if (r != kOk) return r;
        SphereCoordinate s = withRotation(h, {v.theta, v.phi});
        const FISHEYE_Point2D p = ToFisheyeCoordinate(&s, nullptr, h->radius);
        // Inverse of the circle form in setViewFromPoint: with 1280 x 960, R 600 and p.x 1000 this
        // is 5120.5, and 5120.5 - 3072 + 4096 gives back 6144.
        const double first = static_cast<double>(int64_t{p.x} * H * 4096 + (R * W) / 2) / static_cast<double>(R * W);
        c->param2 = static_cast<int32_t>(first - divOrZero(H * 4096 + W / 2, W) + 4096);
        c->param3 = divOrZero(int64_t{p.y} * 4096 + R / 2, R);
        c->outlineOut = h->outline;
        return kOk;
    }
    case kFormPanorama: {
        int32_t W = kHiddenPanoramaSide, H = kHiddenPanoramaSide;
        if (h->overviewIndex == -1) {
            if (!wall) return kInvalid;
        } else {
            if (!hasWindow(h, h->overviewIndex) || windowOf(h, h->overviewIndex).subMode != kSubPanorama)
                return kInvalid;
            W = windowOf(h, h->overviewIndex).width;
            H = windowOf(h, h->overviewIndex).height;
        }
        c->param6 = wall ? wallTilt(h) : h->panoramaOffset;
        int32_t r = GetChainOnPanorama(h, c->window);
        if (r != kOk) return r;
        const SphereCoordinate s{v.theta, v.phi};
        FISHEYE_Point2D p{};
        r = SpherePointMapToPanorama(h, &s, &p);
        if (r != kOk) return r;
        c->param2 = divOrZero(int64_t{p.x} * kPositions, W);
        c->param3 = divOrZero(int64_t{p.y} * kPositions, H);
        c->outlineOut = h->outline;
        return kOk;
    }
    case kFormOwnPicture:
        if (windowOf(h, c->window).subMode != kSubRegion) return kInvalid;
        // The view's direction is the middle of its own picture, so no lookup is needed.
        c->param2 = c->param3 = kHalfPosition;
        c->param6 = h->viewRotation;
        return kOk;
    case kFormRotation: c->param6 = h->viewRotation; return kOk;
    case kFormPanoramaShift: c->param6 = h->panoramaOffset; return kOk;
    default: c->param6 = wallTilt(h); return kOk;
    }
}

// Command 34: whether a point lies inside the window's view.
int32_t hitTest(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    if (!inRange(c->param1, 0, kLastPosition) || !inRange(c->param2, 0, kLastPosition)) return kInvalid;
    const int32_t m = h->internalMode;
    // In these modes the point is read from the overview's map, in the others from the window's
    // own; the view tested is c->window's either way.
    const bool onOverview = m == 16 || m == 17 || m == 28 || m == 29 || m == 39 || m == 40 || m == 41;
    const int32_t source = onOverview ? h->overviewIndex : c->window;
    if (!hasWindow(h, source)) return kNotServed;
    const SphereCoordinate s = directionOfEntry(h, entryUnder(h, source, c->param1, c->param2), true);
    c->param3 = SpherePointIsInRegion(h, c->window, &s);
    return kOk;
}

// Command 35: aims the view at a point, view angles unchanged.
int32_t centerOnPoint(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    if (!inRange(c->param1, 0, kLastPosition) || !inRange(c->param2, 0, kLastPosition) ||
        (c->param3 != 1 && c->param3 != 2)) {
        return kInvalid;
    }
    // The overview is the source just in mode 16 with param3 1; otherwise 1 and 2 both read the
    // window's own map.
    const int32_t source = h->internalMode == 16 && c->param3 == 1 ? h->overviewIndex : c->window;
    if (!hasWindow(h, source)) return kNotServed;
    SphereCoordinate s = directionOfEntry(h, entryUnder(h, source, c->param1, c->param2), false);
    if (classMode(h->internalMode)) s = tiltClamp(s, viewOf(h, c).vfov);
    storeDirection(h, c->window, s);
    stopSteps(h);
    return kOk;
}

// Command 37: the view's centre point on the overview and its view angles.
int32_t getPosition(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    // param1 is both input and output: it brings the form and is overwritten with the horizontal
    // position, so it must be set again before the next call.
    if (c->param1 != kFormCircle && c->param1 != kFormPanorama) return kInvalid;
    int32_t W = 0, H = 0;
    if (!overviewSize(h, W, H)) return kNotServed;
    FISHEYE_View& v = viewOf(h, c);
    const int64_t R = h->radius;
    if (c->param1 == kFormCircle) {
        SphereCoordinate s = withRotation(h, {v.theta, v.phi});
        const FISHEYE_Point2D p = ToFisheyeCoordinate(&s, nullptr, h->radius);
        // Inverse of the overview aim in aimWithAngles: p.x 1000 with R 600 on 1280 x 960 gives
        // 400 * 960 / 1200 + 640 = 960, then position 6144.
        c->param1 = static_cast<int32_t>((((p.x - R) * H / (2 * R) + W / 2) * kPositions) / W);
        c->param2 = static_cast<int32_t>((((p.y - R) * H / (2 * R) + H / 2) * kPositions) / H);
    } else {
        SphereCoordinate s{v.theta, v.phi};
        const FISHEYE_Point2D p = ToFisheyeCoordinate(&s, nullptr, h->radius);
        // ToFisheyeCoordinate gets s by address, and what it leaves there becomes the view's
        // direction, so this form of the report writes to the view.
        v.theta = s.theta;
        v.phi = s.phi;
        // Back from the circle's square to the source picture in eighths of a pixel, the form of a
        // map entry; 16 bits reach just short of pixel 4096.
        const FISHEYE_Point2D source{static_cast<int16_t>((p.x - h->radius + h->centerX) * 8),
                                     static_cast<int16_t>((p.y - h->radius + h->centerY) * 8)};
        FISHEYE_Point2D q{};
        FisheyePointMapToPanorama(h, &source, &q);
        c->param1 = divOrZero(int64_t{q.x} * kPositions, W);
        c->param2 = divOrZero(int64_t{q.y} * kPositions, H);
    }
    c->param3 = v.hfov >> 3;
    c->param4 = v.vfov >> 3;
    return kOk;
}

// The dispatcher has already checked the window, so reaching this handler is the whole answer.
int32_t checkWindow(ParaInstance*, FISHEYE_EPtzParam*) { return kOk; }

// The caller's two-point record: 12 bytes of its own, then x1, y1, x2, y2.
struct PointPair {
    uint8_t reserved[12];
    int16_t x1, y1, x2, y2;
};
// The record belongs to the caller, so the points must stay at byte 12; the bytes before them are
// left untouched.
static_assert(offsetof(PointPair, x1) == 12);

// Command 39: two window points to positions in the source picture.
int32_t mapPoints(ParaInstance* h, FISHEYE_EPtzParam* c)
{
    auto* pair = static_cast<PointPair*>(c->pointPair);
    // No record to convert: refused rather than read through a null pointer.
    if (pair == nullptr) return kNullPointer;
    // A point outside 0..8191 reads the map beside the window, or (0, 0)
    // beyond the map's edge.
    auto convert = [&](int16_t& x, int16_t& y) {
        // The lookup needs both window coordinates, so it comes before either is overwritten in
        // the caller's record.
        const FISHEYE_Point2D e = entryUnder(h, c->window, x, y);
        // Undoes the scale and the eighths, then expresses the pixel as a share of the source
        // width: entry 8000 at scaleX 2048 is pixel 500, and with srcWidth 2000 that is 500 * 8192
        // / 2000 = 2048.
        x = static_cast<int16_t>(divOrZero(((int64_t{e.x} * 1024 / h->scaleX) >> 3) * kPositions, h->srcWidth));
        y = static_cast<int16_t>(divOrZero(((int64_t{e.y} * 1024 / h->scaleY) >> 3) * kPositions, h->srcHeight));
    };
    convert(pair->x1, pair->y1);
    convert(pair->x2, pair->y2);
    return kOk;
}

// The position in the table is the command code, so a new handler goes at its code's index. Entry
// 0 and entries 14..31 are empty.
constexpr EptzHandler kHandlers[kLastEptzCommand + 1] = {
    nullptr,       zoom,          zoom,          tiltOrPan,     tiltOrPan,   tiltOrPan,   tiltOrPan,
    turn,          turn,          stop,          aimWithAngles, restoreView, homeView,    rotateOverview,
    nullptr,       nullptr,       nullptr,       nullptr,       nullptr,     nullptr,     nullptr,
    nullptr,       nullptr,       nullptr,       nullptr,       nullptr,     nullptr,     nullptr,
    nullptr,       nullptr,       nullptr,       nullptr,       setView,     getView,     hitTest,
    centerOnPoint, aimWithAngles, getPosition,   checkWindow,   mapPoints,
};

}  // namespace

// Checks run from handle to window to mode, and the same failure differs by command: a window that
// isn't set up gives kNotServed for the auxiliary commands 38 and 39, kInvalid for the rest.
extern "C" int32_t Fisheye_EptzUpdate(void* handle, FISHEYE_EPtzParam* c)
{
    if (handle == nullptr || c == nullptr) return kNullPointer;
    ParaInstance* h = validHandle(handle);
    const int32_t cmd = c->cmd;
    const bool auxiliary = cmd == EPTZ_CHECK_WINDOW || cmd == EPTZ_MAP_POINTS;
    // On a handle created without the auxiliary mode these commands succeed without doing
    // anything, even for a window that doesn't exist.
    if (auxiliary && h != nullptr && h->createParam->mode != kCreateWithAux) return kOk;
    // The order matters: each test relies on those before it, from the null handle to the
    // configured flag to the option and layout fields.
    const bool setUp = h != nullptr && h->configured != 0 && h->optParam->showMode != 0 && h->optParam->mountType != 0 &&
                       c->window >= 0 && c->window < layoutOf(h).windowCount;
    if (auxiliary) {
        if (!setUp) return kNotServed;
    } else {
        if (!setUp || cmd < 1 || cmd > kLastEptzCommand) return kInvalid;
        if (!servedMode(h->internalMode)) return kNotServed;
        // Commands that read a view, and the rotation form of command 32, leave activeWindow
        // alone; touched is set for them as well.
        const bool reports = cmd == EPTZ_GET_VIEW || cmd == EPTZ_HIT_TEST || cmd == EPTZ_GET_POSITION ||
                             (cmd == EPTZ_SET_VIEW && c->param1 == kFormRotation);
        if (!reports) h->activeWindow = static_cast<int16_t>(c->window);
        h->views[c->window].touched = 1;
    }
    if (cmd >= kFirstUnusedCode && cmd <= kLastUnusedCode) return kInvalid;
    const EptzHandler handler = kHandlers[cmd];
    if (handler == nullptr) return kNotServed;
    const int32_t r = handler(h, c);
    // The phone view's map is recomputed here after each successful command of the main group,
    // reports included, instead of waiting for a map pass.
    if (r == kOk && !auxiliary && h->internalMode == kPhoneViewMode) {
        handle_tag* phone = h->phone;
        phone_location_map_shuangxianxing_y(phone, phone->view.width, &phone->view, phone->mapY, phone->mapUV);
    }
    return r;
}
