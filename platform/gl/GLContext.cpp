#include "platform/gl/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>

namespace talvo::platform::gl {

namespace {

constexpr EGLint kOpenGLES2 = 2;

thread_local GLContext* t_current = nullptr;

// The process's EGL display, set up once and kept for the life of the
// process; EGL_NO_DISPLAY when there is none.
EGLDisplay display()
{
    static EGLDisplay shared = EGL_NO_DISPLAY;
    static std::once_flag once;
    std::call_once(once, [] {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        EGLDisplay d = EGL_NO_DISPLAY;
        if (getPlatformDisplay != nullptr) {
            d = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        }
        EGLint major = 0;
        EGLint minor = 0;
        if (d != EGL_NO_DISPLAY && eglInitialize(d, &major, &minor) == EGL_TRUE &&
            eglBindAPI(EGL_OPENGL_ES_API) == EGL_TRUE) {
            shared = d;
        }
    });
    return shared;
}

}  // namespace

std::unique_ptr<GLContext> GLContext::create()
{
    const EGLDisplay d = display();
    if (d == EGL_NO_DISPLAY) {
        return nullptr;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, kOpenGLES2, EGL_NONE};
    EGLContext context = eglCreateContext(d, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
    if (context == EGL_NO_CONTEXT) {
        return nullptr;
    }
    return std::unique_ptr<GLContext>(new GLContext(context));
}

GLContext::~GLContext()
{
    if (t_current == this) {
        setCurrent(nullptr);
    }
    eglDestroyContext(display(), static_cast<EGLContext>(m_context));
}

bool GLContext::setCurrent(GLContext* context)
{
    const EGLDisplay d = display();
    if (d == EGL_NO_DISPLAY) {
        return context == nullptr;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLContext c = context != nullptr ? static_cast<EGLContext>(context->m_context) : EGL_NO_CONTEXT;
    if (eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c) != EGL_TRUE) {
        return false;
    }
    t_current = context;
    return true;
}

GLContext* GLContext::current()
{
    return t_current;
}

bool GLContext::renderbufferStorage(GLView& view)
{
    return t_current == this && view.allocateStorage();
}

bool GLContext::presentRenderbuffer(GLView& view)
{
    return t_current == this && view.present();
}

}  // namespace talvo::platform::gl
