// The drawable an OpenGL ES 2.0 renderer draws into, as the play engine's
// view object sees it: a size in device pixels, whether the application is
// in the background (no drawing then), storage for the renderbuffer the
// renderer draws into, and showing it. The app's drawable layers implement
// it on the phone; OffscreenView (read back by tests) and X11View (a window
// under an X server) implement it here.
//
// A view handle crosses the play engine's interfaces as void*: it is a
// GLView*.
#pragma once

namespace talvo::platform::gl {

struct PixelSize {
    int width = 0;
    int height = 0;
};

class GLView {
public:
    virtual ~GLView() = default;

    // The drawable's size in device pixels (its bounds times the screen's
    // scale).
    virtual PixelSize pixelSize() const = 0;
    // True while the application is in the background.
    virtual bool isBackground() const = 0;
    // Gives the renderbuffer bound now storage for this drawable at its
    // current pixel size. Runs with a context current. False on failure.
    virtual bool allocateStorage() = 0;
    // Shows the colour renderbuffer bound now. Runs with a context current.
    virtual bool present() = 0;
};

}  // namespace talvo::platform::gl
