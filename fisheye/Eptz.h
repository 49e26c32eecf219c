// Electronic pan, tilt and zoom: the entry that checks a command and hands it
// to the command's handler. A handler changes the window's view record at
// once, records a pending operation for the next map pass, or changes a value
// that the panorama and overview maps read; whatever changes a view clears
// that window's mapBuilt. In the phone view every successful command ends
// with a rebuild of the phone maps.
#pragma once

#include <cstdint>

#include "fisheye/Fisheye.h"
#include "fisheye/Handle.h"

namespace Talvo::Fisheye {

constexpr int32_t kLastEptzCommand = 39;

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

}  // namespace Talvo::Fisheye
