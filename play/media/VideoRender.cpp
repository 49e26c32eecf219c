/*
 * Keeps a table of windows and sends each decoded picture to the renderers held in it. AddWindow
 * records a view and creates its renderer through CreateRender; Render creates window 0's renderer
 * itself when a view is recorded but the renderer is gone, then ShowMultiWindow fans the picture
 * out. A renderer's draw callback comes back through onVideoDraw, which finds the window by the
 * index given as user value. Renderers are owned by the table and deleted only in CloseRender.
 * Zoom and pan changes go to the renderer under the lock, and Publish then copies the results into
 * atomics that the getters read without it.
 */
#include "play/media/VideoRender.h"

#include "play/media/VideoOpenGLES.h"

namespace Talvo::Play {

namespace {

constexpr int kFirstExtraWindow = 1;
constexpr int kLastExtraWindow = 15;

bool IsValidIndex(int index)
{
    return index >= 0 && index < kRenderWindowCount;
}

CVideoOpenGLES* AsOpenGLES(ISFVideoRender* render)
{
    // A dynamic_cast of null gives null, so callers need one test for both a window without a
    // renderer and a renderer of another kind.
    return dynamic_cast<CVideoOpenGLES*>(render);
}

bool AnyField(const __SF_RECT& r)
{
    return r.left != 0 || r.top != 0 || r.right != 0 || r.bottom != 0;
}

}  // namespace

ISFVideoRender* CVideoRenderFactory::CreateRender(int type)
{
    return type == SF_VIDEO_RENDER_OPENGLES ? new CVideoOpenGLES : nullptr;
}

CVideoRender::CVideoRender()
{
    Open();
    InitMultiRenderInfo();
}

CVideoRender::~CVideoRender()
{
    Close();
}

void CVideoRender::InitMultiRenderInfo()
{
    // Window has no default member values, so the table must be filled here before anything reads
    // a render pointer; Open, which runs first, doesn't touch it.
    for (Window& w : m_windows) {
        w = Window{nullptr, nullptr, nullptr, {0, 0, 0, 0}, 0};
    }
}

int CVideoRender::Open()
{
    CSFAutoMutexLock lock(m_lock);
    m_renderType = SF_VIDEO_RENDER_OPENGLES;
    m_width = 0;
    m_height = 0;
    return 0;
}

// The argument must be an element of m_windows, because its index is found by pointer subtraction:
// &m_windows[3] - m_windows is 3. The pointer is cleared before Publish, which therefore stores
// zeros for the closed window.
void CVideoRender::CloseRender(Window& window)
{
    if (window.render != nullptr) {
        window.render->Close();
        delete window.render;
        window.render = nullptr;
        Publish(static_cast<int>(&window - m_windows));
    }
}

void CVideoRender::Publish(int index)
{
    CVideoOpenGLES* r = AsOpenGLES(m_windows[index].render);
    Published& p = m_published[index];
    // The three stores are independent, so a reader running alongside may pair a new scale with an
    // old translation.
    p.scale.store(r != nullptr ? r->getScale() : 0.0f, std::memory_order_relaxed);
    p.translateX.store(r != nullptr ? r->getTranslateX() : 0.0f, std::memory_order_relaxed);
    p.translateY.store(r != nullptr ? r->getTranslateY() : 0.0f, std::memory_order_relaxed);
}

// The window must have no renderer on entry, since the pointer is overwritten without a delete.
// The view has to be recorded beforehand, as it is bound here.
int CVideoRender::CreateRender(int index)
{
    CSFAutoMutexLock lock(m_lock);
    Window& w = m_windows[index];
    w.render = m_factory.CreateRender(m_renderType);
    Publish(index);
    if (w.render == nullptr) {
        return 0;
    }
    if (w.render->Open() < 0 || w.render->AddWindow(w.view) < 0) {
        return 0;
    }
    if (w.callback != nullptr) {
        // The renderer gets this object rather than the caller's callback, with the index packed
        // into the user pointer for onVideoDraw to unpack.
        w.render->SetVideoRenderCallback(this, reinterpret_cast<void*>(static_cast<intptr_t>(index)));
    } else {
        w.render->SetVideoRenderCallback(nullptr, nullptr);
    }
    return 1;
}

// Each failed try closes all windows, not just this one, and lowers the type. From type 1, one
// failure leaves type 0: the loop ends, the result is false, and Render returns -1 until Open sets
// the type again.
bool CVideoRender::CreateWithFallback(int index)
{
    while (m_renderType > SF_VIDEO_RENDER_NONE && CreateRender(index) == 0) {
        Close();
        --m_renderType;
    }
    return m_renderType >= SF_VIDEO_RENDER_OPENGLES;
}

int CVideoRender::AddWindow(void* view, int index, __SF_RECT* source)
{
    if (!IsValidIndex(index)) {
        return -1;
    }
    CSFAutoMutexLock lock(m_lock);
    Window& w = m_windows[index];
    if (index == kRenderMainWindow) {
        w.inUse = 1;
        w.view = view;
        // A null source leaves window 0's earlier rectangle in place, whereas for the other
        // windows it resets the rectangle to the whole picture.
        if (source != nullptr) {
            w.source = *source;
        }
        if (w.render != nullptr) {
            w.render->AddWindow(view);
            SF_TRACE(SF_TRACE_REFUSED, "[playsdk] CVideoRender ReAddWindow.");
        } else if (CreateRender(index) == 0) {
            return -1;
        }
        return 0;
    }
    // A window already in use keeps its view and renderer, and only its rectangle is updated; a
    // different view takes effect after DelWindow.
    if (w.inUse == 0) {
        w.view = view;
        if (!CreateWithFallback(index)) {
            return -1;
        }
        w.inUse = 1;
    }
    if (source != nullptr) {
        w.source = *source;
    } else {
        w.source = {0, 0, 0, 0};
    }
    return 0;
}

int CVideoRender::DelWindow(void* /*view*/, int index)
{
    if (!IsValidIndex(index)) {
        return 0;
    }
    CSFAutoMutexLock lock(m_lock);
    Window& w = m_windows[index];
    // Window 0 keeps its view and renderer; just its rectangle and use mark are reset below.
    if (index != kRenderMainWindow) {
        w.view = nullptr;
        CloseRender(w);
    }
    w.inUse = 0;
    w.source = {0, 0, 0, 0};
    return 0;
}

int CVideoRender::Render(DEC_OUTPUT_PARAM* picture, int index)
{
    CSFAutoMutexLock lock(m_lock);
    Window& main = m_windows[kRenderMainWindow];
    if (main.view == nullptr || m_renderType == SF_VIDEO_RENDER_NONE || picture == nullptr || picture->nYWidth < 1 ||
        picture->nYHeight < 1) {
        return -1;
    }
    m_width = picture->nYWidth;
    m_height = picture->nYHeight;
    // Reached after Close, for example, which deletes renderers but keeps views. The stored
    // vertical sync value is applied to the new renderer.
    if (main.render == nullptr) {
        if (!CreateWithFallback(kRenderMainWindow)) {
            return -2;
        }
        main.render->VerticalSyncEnable(m_verticalSync);
    }
    return ShowMultiWindow(picture, index);
}

int CVideoRender::ShowMultiWindow(DEC_OUTPUT_PARAM* picture, int index)
{
    if (index == kRenderAuxWindow) {
        Window& aux = m_windows[kRenderAuxWindow];
        if (aux.inUse != 0 && aux.render != nullptr) {
            aux.render->Render(picture, nullptr);
        }
        return 0;
    }
    Window& main = m_windows[kRenderMainWindow];
    // Window 0 is cropped only if right and bottom are both nonzero, while an extra window needs
    // any nonzero field: {10, 10, 0, 0} means the whole picture here but is passed on as a
    // rectangle below.
    const bool crop = main.source.right != 0 && main.source.bottom != 0;
    const int result = main.render->Render(picture, crop ? &main.source : nullptr);
    // Stops at 15, so window 16 is left out; the extra windows' draw results don't affect the
    // returned value.
    for (int i = kFirstExtraWindow; i <= kLastExtraWindow; ++i) {
        Window& w = m_windows[i];
        if (w.inUse != 0 && w.render != nullptr) {
            w.render->Render(picture, AnyField(w.source) ? &w.source : nullptr);
        }
    }
    return result;
}

int CVideoRender::RenderLastFrame()
{
    CSFAutoMutexLock lock(m_lock);
    ISFVideoRender* r = m_windows[kRenderMainWindow].render;
    return r != nullptr ? r->RenderLastFrame() : -1;
}

int CVideoRender::Refresh()
{
    CSFAutoMutexLock lock(m_lock);
    if (ISFVideoRender* r = m_windows[kRenderMainWindow].render) {
        r->Refresh();
    }
    return 0;
}

int CVideoRender::Close()
{
    CSFAutoMutexLock lock(m_lock);
    for (Window& w : m_windows) {
        CloseRender(w);
        w.inUse = 0;
        w.source = {0, 0, 0, 0};
    }
    return 0;
}

int CVideoRender::VerticalSyncEnable(int enable)
{
    // Under the lock like the rest: Close may be deleting the renderer.
    CSFAutoMutexLock lock(m_lock);
    if (ISFVideoRender* r = m_windows[kRenderMainWindow].render) {
        return r->VerticalSyncEnable(enable);
    }
    // Kept only while window 0 has no renderer, for Render to hand over when it creates one.
    m_verticalSync = enable;
    return 0;
}

int CVideoRender::SetVideoRenderCallback(ISFVideoRenderCallback* callback, int index)
{
    if (!IsValidIndex(index)) {
        return 0;
    }
    CSFAutoMutexLock lock(m_lock);
    Window& w = m_windows[index];
    // Recorded even without a renderer, so that CreateRender can install it later.
    w.callback = callback;
    if (w.render != nullptr) {
        if (callback != nullptr) {
            w.render->SetVideoRenderCallback(this, reinterpret_cast<void*>(static_cast<intptr_t>(index)));
        } else {
            w.render->SetVideoRenderCallback(nullptr, nullptr);
        }
    }
    return 0;
}

int CVideoRender::onVideoDraw(void* view, void* context, void* user)
{
    const intptr_t index = reinterpret_cast<intptr_t>(user);
    if (!IsValidIndex(static_cast<int>(index))) {
        return 0;
    }
    Window& w = m_windows[index];
    // Returns 0 without forwarding if the window has lost its renderer or callback.
    if (w.render == nullptr || w.callback == nullptr) {
        return 0;
    }
    return w.callback->onVideoDraw(view, context, user);
}

ISFVideoRender* CVideoRender::GetRender(int index)
{
    if (!IsValidIndex(index)) {
        return nullptr;
    }
    CSFAutoMutexLock lock(m_lock);
    // The table still owns the renderer: the lock covers only this read, and DelWindow or Close
    // may delete the object afterwards.
    return m_windows[index].render;
}

void CVideoRender::Scale(float factor, int index)
{
    CSFAutoMutexLock lock(m_lock);
    if (CVideoOpenGLES* r = IsValidIndex(index) ? AsOpenGLES(m_windows[index].render) : nullptr) {
        r->scale(factor);
        Publish(index);
    }
}

void CVideoRender::Translate(float x, float y, int index)
{
    CSFAutoMutexLock lock(m_lock);
    if (CVideoOpenGLES* r = IsValidIndex(index) ? AsOpenGLES(m_windows[index].render) : nullptr) {
        r->translate(x, y);
        Publish(index);
    }
}

void CVideoRender::SetIdentity(int index)
{
    CSFAutoMutexLock lock(m_lock);
    if (CVideoOpenGLES* r = IsValidIndex(index) ? AsOpenGLES(m_windows[index].render) : nullptr) {
        r->setIdentity();
        Publish(index);
    }
}

void CVideoRender::CleanScreen(float red, float green, float blue, float alpha, int index)
{
    CSFAutoMutexLock lock(m_lock);
    if (CVideoOpenGLES* r = IsValidIndex(index) ? AsOpenGLES(m_windows[index].render) : nullptr) {
        r->CleanScreen(red, green, blue, alpha);
    }
}

// Gives 0 for an invalid index as well as for a window without a renderer.
float CVideoRender::GetScale(int index)
{
    return IsValidIndex(index) ? m_published[index].scale.load(std::memory_order_relaxed) : 0.0f;
}

float CVideoRender::GetTranslateX(int index)
{
    return IsValidIndex(index) ? m_published[index].translateX.load(std::memory_order_relaxed) : 0.0f;
}

float CVideoRender::GetTranslateY(int index)
{
    return IsValidIndex(index) ? m_published[index].translateY.load(std::memory_order_relaxed) : 0.0f;
}

}  // namespace Talvo::Play
