// The directions of a one-finger drag on a cell, as the grid's gestures,
// PTZ arrows and move strategies pass them; up is a decreasing y.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include components/video/PlayWindow.h"
#endif

namespace Talvo {
namespace Mobile {

enum GestureDirection : int {
    kDirectionNone = 0,
    kDirectionLeft = 1,
    kDirectionRight = 2,
    kDirectionUp = 3,
    kDirectionDown = 4,
    kDirectionLeftUp = 5,
    kDirectionRightUp = 6,
    kDirectionLeftDown = 7,
    kDirectionRightDown = 8,
};

// The directions with an arrow picture: every one but none.
constexpr int kDirectionCount = 8;

inline bool isDirection(int direction)
{
    return direction >= kDirectionLeft && direction <= kDirectionRightDown;
}

}  // namespace Mobile
}  // namespace Talvo
