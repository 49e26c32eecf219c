// OpenGL ES 2.0 drawing contexts on EGL without a window system (Mesa's
// surfaceless platform): a context draws into framebuffer objects whose
// renderbuffers get their storage from a GLView. A context is current on at
// most one thread at a time, and at most one thread of the process has a
// context current: making one current waits while another thread has one.
// The caller makes a context current for the length of one operation and
// waits for no other drawing thread meanwhile.
#pragma once

#include <memory>

#include "platform/gl/GLView.h"

namespace talvo::platform::gl {

class GLContext {
public:
    // A new OpenGL ES 2.0 context, or null when EGL or OpenGL ES is not
    // available here.
    static std::unique_ptr<GLContext> create();
    ~GLContext();
    GLContext(const GLContext&) = delete;
    GLContext& operator=(const GLContext&) = delete;

    // Makes context current on the calling thread (null: none is current
    // afterwards); false when EGL refuses. Waits while another thread has a
    // context current.
    static bool setCurrent(GLContext* context);
    // The context current on the calling thread, or null.
    static GLContext* current();

    // Storage of the renderbuffer bound now, from view.
    bool renderbufferStorage(GLView& view);
    // Shows the renderbuffer bound now in view.
    bool presentRenderbuffer(GLView& view);

private:
    explicit GLContext(void* context) : m_context(context) {}
    void* m_context;
};

}  // namespace talvo::platform::gl
