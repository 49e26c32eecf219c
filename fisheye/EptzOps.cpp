/*
 * Carries out the pending step of the active window. Eptz_Ops splits pendingOp into code and step,
 * copies the view into a Working value and passes that copy to one of four handlers. The handler
 * changes the copy, holds it to the limits of aspectClamp or tiltClamp and writes it back, mostly
 * through the store helpers, which invalidate the window only when a value differs. A zoom clears
 * pendingOp when done; the others leave it set. Wall drags go back through Fisheye_EptzUpdate
 * instead.
 */
#include "fisheye/EptzOps.h"

#include <algorithm>
#include <cmath>

#include "fisheye/DefaultViews.h"
#include "fisheye/Eptz.h"
#include "fisheye/Geometry.h"
#include "fisheye/ShowModes.h"
#include "fisheye/SubWindowLayout.h"
#include "fisheye/Tables.h"

namespace Talvo::Fisheye {

namespace {

constexpr double kPiPrecise = 3.1415926535897;
constexpr int32_t kFullPosition = 8191;
constexpr int32_t kLastMovingMode = 33;
constexpr int32_t kLastZoomMode = 42;

// The pan and tilt steps move views in these modes only.
bool tiltsOnCeiling(int32_t m) { return isCeilingMode(m) && m != 22; }
bool tiltsOnFloor(int32_t m) { return isFloorMode(m) && m != 34; }
bool tiltsOnWall(int32_t m) { return m == 6 || m == 10 || m == 11 || m == 14; }

int32_t toUnits(double radians) { return static_cast<int32_t>(radians * 180 * 1024 / kPiPrecise); }

// The working copy of the view that a step changes.
struct Working {
    int32_t theta, phi, hfov, vfov;
};

void storeDirection(ParaInstance* h, int32_t window, const Working& w) { storeDirection(h, window, w.theta, w.phi); }

void storeAngles(ParaInstance* h, int32_t window, const Working& w)
{
    FISHEYE_View& v = h->views[window];
    if (w.hfov != v.hfov || w.vfov != v.vfov) {
        v.hfov = w.hfov;
        v.vfov = w.vfov;
        invalidateWindow(h, window);
    }
}

void zoomStep(ParaInstance* h, int32_t window, int32_t code, int32_t step, int32_t W, int32_t H, Working w)
{
    FISHEYE_View& v = h->views[window];
    if (h->zoomRepeat > 0) {
        // The horizontal step follows the window's shape so that both directions keep one angle
        // per pixel: 640 x 480 with step 300 gives 400.
        const int32_t across = divOrZero(int64_t{W} * step, H);
        if (code == EPTZ_ZOOM_IN) {
            w.hfov -= across;
            w.vfov -= step;
        } else {
            w.hfov += across;
            w.vfov += step;
        }
        --h->zoomRepeat;
    }
    aspectClamp(w.hfov, w.vfov, W, H);
    const int32_t mode = h->internalMode;
    if (code == EPTZ_ZOOM_OUT && mode <= kLastZoomMode) {
        const int32_t d = w.vfov - v.vfov;
        if (isCeilingMode(mode) || isFloorMode(mode)) {
            // The wider view would reach past the rim, so its centre moves inwards by half the
            // growth. With theta 71680 and vfov growing from 40960 to 43008 the edge would lie at
            // 93184; theta drops by 1024 and the edge is back at 92160.
            if (v.theta + w.vfov / 2 > kDeg90) {
                const double half = d / 2.0;
                v.theta -= half > 0 ? static_cast<int32_t>(half) : 1;
            }
        } else if (isWallMode(mode)) {
            const SphereCoordinate s = wallClamp({v.theta, v.phi}, w.hfov);
            v.theta = s.theta;
            v.phi = s.phi;
        }
    }
    storeAngles(h, window, w);
    h->pendingOp = 0;
}

// The wall modes move a view in the plane of the fisheye picture.
void wallMove(ParaInstance* h, int32_t code, int32_t step, Working& w)
{
    const size_t i = static_cast<size_t>(std::clamp(w.phi >> 6, 0, kCosTableSize - 1));
    // A view whose edge has reached the rim may only move back towards the centre: tilting up then
    // needs a view in the lower half, where the sine is not negative because y points down.
    const bool inside = w.theta + w.vfov / 2 < kDeg90;
    bool sideOk = false;
    switch (code) {
    case EPTZ_TILT_UP: sideOk = M_SIN[i] >= 0; break;
    case EPTZ_TILT_DOWN: sideOk = M_SIN[i] <= 0; break;
    case EPTZ_PAN_LEFT: sideOk = M_COS[i] >= 0; break;
    default: sideOk = M_COS[i] <= 0; break;
    }
    if (!inside && !sideOk) return;
    const SphereCoordinate from{w.theta, w.phi};
    double x = 0, y = 0;
    // The step is added on the disc of radius 1024, so one unit equals 90 units of theta along a
    // radius.
    CalcPanTilt(&from, &x, &y);
    switch (code) {
    case EPTZ_TILT_UP: y -= step; break;
    case EPTZ_TILT_DOWN: y += step; break;
    case EPTZ_PAN_LEFT: x -= step; break;
    default: x += step; break;
    }
    SphereCoordinate s{};
    CalcThetaFi(&s, x, y);
    // Also clamps s in place, so it has to run before s is copied into w.
    const FISHEYE_Point2D p = ToFisheyeCoordinate(&s, nullptr, h->radius);
    w.theta = s.theta;
    w.phi = s.phi;
    if (w.theta + w.vfov / 2 > kDeg90) {
        // Back on the rim: the azimuth of the point on the circle the view
        // may reach.
        const double f = (1 - w.vfov / 184320.0) * h->radius;
        // f is the distance from the centre at which the view's edge touches the rim: a vfov of
        // 46080 gives 0.75 of the radius. At 0 no azimuth can be derived.
        if (f == 0) return;
        const double cx = std::clamp((p.x - h->radius) / f, -1.0, 1.0);
        const double cy = std::clamp((p.y - h->radius) / f, -1.0, 1.0);
        // An arc function covers only half a turn, so the direction of movement picks the half: up
        // yields 180 to 360 degrees, down 0 to 180, left 90 to 270, right the rest.
        switch (code) {
        case EPTZ_TILT_UP: w.phi = kDeg360 - toUnits(std::acos(cx)); break;
        case EPTZ_TILT_DOWN: w.phi = toUnits(std::acos(cx)); break;
        case EPTZ_PAN_LEFT: w.phi = kDeg360 / 2 - toUnits(std::asin(cy)); break;
        default:
            w.phi = toUnits(std::asin(cy));
            if (w.phi < 0) w.phi += kDeg360;
            break;
        }
    }
}

void tiltOrPan(ParaInstance* h, int32_t window, int32_t code, int32_t step, Working w)
{
    const int32_t mode = h->internalMode;
    if (mode > kLastMovingMode) return;
    const bool ceiling = tiltsOnCeiling(mode), floor = tiltsOnFloor(mode), wall = tiltsOnWall(mode);
    if (!ceiling && !floor && !wall) return;
    if (wall) {
        wallMove(h, code, step, w);
    } else {
        // Floor views are mirrored against ceiling views, so tilt and pan both change sign.
        const int32_t sign = floor ? -1 : 1;
        switch (code) {
        case EPTZ_TILT_UP: w.theta += sign * step; break;
        case EPTZ_TILT_DOWN: w.theta -= sign * step; break;
        case EPTZ_PAN_LEFT: w.phi = wrapPhi(w.phi - sign * step); break;
        default: w.phi = wrapPhi(w.phi + sign * step); break;
        }
    }
    const SphereCoordinate s = tiltClamp({w.theta, w.phi}, h->views[window].vfov);
    w.theta = s.theta;
    w.phi = s.phi;
    storeDirection(h, window, w);
}

// Invalidates the window even when the direction comes out unchanged. One correction is enough
// while step is at most a full turn: 368000 plus 1024 becomes 384.
void turn(ParaInstance* h, int32_t window, int32_t code, int32_t step, Working w)
{
    if (code == EPTZ_TURN_PLUS) {
        w.phi += step;
        if (w.phi > kDeg360) w.phi -= kDeg360;
    } else {
        w.phi -= step;
        if (w.phi < 0) w.phi += kDeg360;
    }
    const SphereCoordinate s = tiltClamp({w.theta, w.phi}, w.vfov);
    FISHEYE_View& v = h->views[window];
    v.theta = s.theta;
    v.phi = s.phi;
    invalidateWindow(h, window);
}

void drag(ParaInstance* h, int32_t window, int32_t W, int32_t H, Working w)
{
    FISHEYE_View& v = h->views[window];
    if (h->optParam->mountType == kMountWall) {
        FISHEYE_EPtzParam c{};
        // One record serves both the query and the set command, so the values the drag does not
        // touch are carried over. Positions stop at the ends: 8000 moved by 300 gives 8191.
        c.cmd = 33;
        c.window = window;
        c.param1 = v.dragForm;
        Fisheye_EptzUpdate(h, &c);
        c.param2 = std::clamp(c.param2 + v.dragX, 0, kFullPosition);
        c.param3 = std::clamp(c.param3 + v.dragY, 0, kFullPosition);
        c.cmd = 32;
        Fisheye_EptzUpdate(h, &c);
        return;
    }
    w.phi += v.dragStepPhi;
    // Near the centre, where theta is under half of vfov, the tilt moves at half speed.
    w.theta += w.theta < w.vfov / 2 ? v.dragStepTheta / 2 : v.dragStepTheta;
    if (w.theta < 0) w.theta = 0;
    if (w.phi < 0) w.phi += kDeg360;
    if (w.phi > kDeg360) w.phi -= kDeg360;
    const SphereCoordinate s = tiltClamp({w.theta, w.phi}, w.vfov);
    w.theta = s.theta;
    w.phi = s.phi;
    aspectClamp(w.hfov, w.vfov, W, H);
    storeAngles(h, window, w);
    storeDirection(h, window, w);
}

}  // namespace

void Eptz_Ops(ParaInstance* h)
{
    const int32_t window = h->activeWindow;
    const FISHEYE_SubModeInfo& layout = layoutOf(h);
    if (h->pendingOp == 0 || window < 0 || window >= layout.windowCount) return;
    // The low byte is the code, the rest the step: 4611 is step 18 of code 3.
    const int32_t code = h->pendingOp & 0xff;
    const int32_t step = h->pendingOp >> 8;
    const int32_t W = layout.windows[window].width, H = layout.windows[window].height;
    const FISHEYE_View& v = h->views[window];
    const Working w{v.theta, v.phi, v.hfov, v.vfov};
    switch (code) {
    case EPTZ_ZOOM_IN: case EPTZ_ZOOM_OUT: zoomStep(h, window, code, step, W, H, w); break;
    case EPTZ_TILT_UP: case EPTZ_TILT_DOWN: case EPTZ_PAN_LEFT: case EPTZ_PAN_RIGHT:
        tiltOrPan(h, window, code, step, w);
        break;
    case EPTZ_TURN_PLUS: case EPTZ_TURN_MINUS: turn(h, window, code, step, w); break;
    case kPendingDrag: drag(h, window, W, H, w); break;
    default: break;
    }
}

}  // namespace Talvo::Fisheye
