// The pending PTZ step: what a stepping command (zoom step, continuous tilt,
// pan or turn, drag) left in pendingOp, applied once per map pass to the view
// of activeWindow. Zoom steps are used once; the movements repeat on every
// pass until a command stops or replaces them.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include "fisheye/Handle.h"

namespace Talvo::Fisheye {

// Pending operation codes besides the command codes 1..8 that start them.
constexpr int32_t kPendingDrag = 20;

void Eptz_Ops(ParaInstance* h);

}  // namespace Talvo::Fisheye
