#include "platform/gl/GLContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <mutex>

namespace talvo::platform::gl {

namespace {

constexpr EGLint kOpenGLES2 = 2;

thread_local GLContext* t_current = nullptr;

// Every context of the process draws through the one software rasteriser,
// and its texture uploads and read-backs look into the work every other
// context has queued without synchronising with the threads that queue it:
// two contexts drawing on two threads at once can bring the process down.
// So a context is current on one thread of the process at a time: the
// process's drawing lock is held from making a context current on a thread
// until that thread has none current again (or ends).
std::mutex& drawingLock()
{
    static std::mutex* const lock = new std::mutex;  // never destroyed: threads may end after exit
    return *lock;
}

// The drawing lock as the calling thread holds it; a thread that ends with
// a context current gives it back.
struct HeldLock {
    bool held = false;

    void take()
    {
        if (!held) {
            drawingLock().lock();
            held = true;
        }
    }
    void give()
    {
        if (held) {
            held = false;
            drawingLock().unlock();
        }
    }
    ~HeldLock();
};

thread_local HeldLock t_lock;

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

HeldLock::~HeldLock()
{
    if (held) {
        const EGLDisplay d = display();
        if (d != EGL_NO_DISPLAY) {
            eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        t_current = nullptr;
        give();
    }
}

// The drawing lock for one EGL call made with no context of the calling
// thread's own current (taken only when the thread does not hold it).
class LockForCall {
public:
    LockForCall() : m_taken(!t_lock.held)
    {
        if (m_taken) {
            t_lock.take();
        }
    }
    ~LockForCall()
    {
        if (m_taken) {
            t_lock.give();
        }
    }
    LockForCall(const LockForCall&) = delete;
    LockForCall& operator=(const LockForCall&) = delete;

private:
    bool m_taken;
};

}  // namespace

std::unique_ptr<GLContext> GLContext::create()
{
    const EGLDisplay d = display();
    if (d == EGL_NO_DISPLAY) {
        return nullptr;
    }
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint attributes[] = {EGL_CONTEXT_CLIENT_VERSION, kOpenGLES2, EGL_NONE};
    LockForCall lock;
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
    LockForCall lock;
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
    const bool had = t_lock.held;
    if (context != nullptr) {
        t_lock.take();
    }
    if (eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c) != EGL_TRUE) {
        if (!had) {
            t_lock.give();
        }
        return false;
    }
    t_current = context;
    if (context == nullptr) {
        t_lock.give();
    }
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
