// The default views of the show modes: where each region view of a layout
// starts looking and how wide, with the starting rotation and panorama
// values, kept in the handle's default view set. Set_Default_Para copies them
// into the live values.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <cstdint>

#include "fisheye/Geometry.h"
#include "fisheye/Handle.h"

namespace Talvo::Fisheye {

// A view direction held so that the view stays inside the circle: theta +
// vfov / 2 at most 90 degrees, theta not below 0.
SphereCoordinate tiltClamp(SphereCoordinate s, int32_t vfov);
// A view direction of a wall mount held so that the view stays inside 0..180
// degrees of wall azimuth and 11..169 degrees of wall polar angle.
SphereCoordinate wallClamp(const SphereCoordinate& s, int32_t hfov);

// The reset with which the default view set starts: no rotation, no panorama
// turn or shift, the wall panorama at 55 degrees above and below the horizon;
// blockCount 0.
void defaultViewReset(ParaInstance* h);

// Writes the starting arrangement of the current internal show mode after
// the reset. 0, or -4 for a mode without one.
int32_t AllParamInit(ParaInstance* h);

// Rebuilds the default view set from the live views after a change of output
// size: each view keeps its direction and one of its angles, the other angle
// is fitted to its window's new shape. 0, or -4 for a mode without one (the
// phone view among them).
int32_t AllParamReCalc(ParaInstance* h);

// Copies the default view set into the live values and fixes, per internal
// show mode, the output and map size, the grid size, the DSP block geometry
// and the views to rebuild. 0, or -4 for a mode without defaults (or a size
// the carved map or grid could not hold).
int32_t Set_Default_Para(ParaInstance* h);

}  // namespace Talvo::Fisheye
