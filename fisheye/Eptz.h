// Electronic pan, tilt and zoom: the entry that checks a command and hands it
// to the command's handler. A handler changes the window's view record at
// once, records a pending operation for the next map pass, or changes a value
// that the panorama and overview maps read; whatever changes a view clears
// that window's mapBuilt. In the phone view every successful command ends
// with a rebuild of the phone maps.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <cstdint>

#include "fisheye/Fisheye.h"
#include "fisheye/Handle.h"
#include "fisheye/Tables.h"

namespace Talvo::Fisheye {

constexpr int32_t kLastEptzCommand = EPTZ_MAP_POINTS;

// A command handler; the entry has checked the handle, the window index and
// the show mode.
using EptzHandler = int32_t (*)(ParaInstance* h, FISHEYE_EPtzParam* cmd);

// Marks a window's map out of date; invalidating also marks the geometry
// dirty.
inline void markWindow(ParaInstance* h, int32_t window) { h->views[window].mapBuilt = 0; }
inline void invalidateWindow(ParaInstance* h, int32_t window)
{
    markWindow(h, window);
    h->geometryDirty = 1;
}

// Stores a direction that differs from the view's and invalidates the
// window.
inline void storeDirection(ParaInstance* h, int32_t window, int32_t theta, int32_t phi)
{
    FISHEYE_View& v = h->views[window];
    if (theta != v.theta || phi != v.phi) {
        v.theta = theta;
        v.phi = phi;
        invalidateWindow(h, window);
    }
}

// An azimuth above 360 degrees loses a turn, a negative one gains one.
inline int32_t wrapPhi(int32_t phi)
{
    if (phi > kDeg360) return phi - kDeg360;
    if (phi < 0) return phi + kDeg360;
    return phi;
}

// Holds the view angles so that the window's longer side sees 40 to 111
// degrees and the shorter one the same angle per pixel.
void aspectClamp(int32_t& hfov, int32_t& vfov, int32_t W, int32_t H);

}  // namespace Talvo::Fisheye
