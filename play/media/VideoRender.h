// The play graph's drawing front: up to 17 windows by index, one renderer
// (the OpenGL ES renderer) per window in use, every decoded picture drawn
// into window 0 and the extra windows 1 to 15, each through its own source
// rectangle; window 16 is drawn only when asked for by index. Zoom, pan,
// clearing and a per-frame draw callback are passed between the graph and
// the renderers. One recursive lock serialises every operation (and with it
// every renderer call); onVideoDraw runs inside Render, and
// ViewResolutionChanged does nothing. The zoom and pan reads answer from a
// copy each change publishes under that lock, so that they never wait for a
// picture being drawn.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <atomic>
#include <cstdint>

#include "play/core/PlayCore.h"
#include "play/media/DecodeTypes.h"

namespace Talvo::Play {

// A window's source rectangle in pixels of the decoded picture; all zeros
// means the whole picture.
struct __SF_RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(__SF_RECT) == 16);

// Called by a renderer after the picture is drawn and before it is shown,
// on the drawing thread, with the view, the current drawing context and the
// user value given with the callback.
class ISFVideoRenderCallback {
public:
    virtual ~ISFVideoRenderCallback() = default;
    virtual int onVideoDraw(void* view, void* context, void* user) = 0;
};

// A renderer bound to one platform view.
class ISFVideoRender {
public:
    virtual ~ISFVideoRender() = default;
    virtual int Open() = 0;
    // Draws one picture; source may be null (the whole picture).
    virtual int Render(DEC_OUTPUT_PARAM* picture, __SF_RECT* source) = 0;
    virtual int RenderLastFrame() = 0;
    virtual void Close() = 0;
    virtual int VerticalSyncEnable(int enable) = 0;
    virtual int AddWindow(void* view) = 0;
    virtual int DelWindow(void* view) = 0;
    virtual void SetVideoRenderCallback(ISFVideoRenderCallback* callback, void* user) = 0;
    virtual int Refresh() { return 0; }
    virtual int OutsideRender(int, int) { return 0; }
};

// Renderer kinds of the factory.
enum SFVideoRenderType : int {
    SF_VIDEO_RENDER_NONE = 0,
    SF_VIDEO_RENDER_OPENGLES = 1,
};

class CVideoRenderFactory {
public:
    // A new renderer for type 1 (the caller owns it), null otherwise.
    ISFVideoRender* CreateRender(int type);
};

// Window indexes of the render.
constexpr int kRenderMainWindow = 0;
constexpr int kRenderAuxWindow = 16;
constexpr int kRenderWindowCount = 17;

class CVideoRender : public ISFVideoRenderCallback {
public:
    CVideoRender();
    ~CVideoRender() override;
    CVideoRender(const CVideoRender&) = delete;
    CVideoRender& operator=(const CVideoRender&) = delete;

    // Calls the window's recorded callback (user is the window index).
    int onVideoDraw(void* view, void* context, void* user) override;
    // Render type 1, no last picture size. 0.
    virtual int Open();
    // -1: no view on window 0, render type 0, no picture or an empty one;
    // -2: no renderer could be made; otherwise window 0's draw result (1
    // drawn). Index 16 draws window 16 alone (result 0).
    virtual int Render(DEC_OUTPUT_PARAM* picture, int index);
    virtual int RenderLastFrame();
    // Destroys every renderer; views and callbacks stay recorded. 0.
    virtual int Close();
    // 0, or -1 when no renderer can be made.
    virtual int AddWindow(void* view, int index, __SF_RECT* source);
    virtual int DelWindow(void* view, int index);
    virtual int VerticalSyncEnable(int enable);
    virtual int Refresh();
    virtual int SetVideoRenderCallback(ISFVideoRenderCallback* callback, int index);

    void Scale(float factor, int index);
    void Translate(float x, float y, int index);
    void SetIdentity(int index);
    void CleanScreen(float red, float green, float blue, float alpha, int index);
    float GetScale(int index);
    float GetTranslateX(int index);
    float GetTranslateY(int index);
    int ViewResolutionChanged(int, int, int) { return 0; }

    // The size of the last picture Render accepted.
    int GetLastWidth() const { return m_width; }
    int GetLastHeight() const { return m_height; }
    // The window's renderer, null when none (for tests and the graph).
    ISFVideoRender* GetRender(int index);

private:
    struct Window {
        ISFVideoRender* render;
        ISFVideoRenderCallback* callback;
        void* view;
        __SF_RECT source;
        int inUse;
    };

    int CreateRender(int index);
    // Creates the window's renderer, falling back through the render types.
    bool CreateWithFallback(int index);
    int ShowMultiWindow(DEC_OUTPUT_PARAM* picture, int index);
    void InitMultiRenderInfo();
    void CloseRender(Window& window);
    // Publishes the window's zoom and pan (zeros without a renderer) for
    // the reads; called under the lock after every change of either.
    void Publish(int index);

    struct Published {
        std::atomic<float> scale{0.0f};
        std::atomic<float> translateX{0.0f};
        std::atomic<float> translateY{0.0f};
    };

    int m_renderType = SF_VIDEO_RENDER_OPENGLES;
    Window m_windows[kRenderWindowCount];
    Published m_published[kRenderWindowCount];
    CVideoRenderFactory m_factory;
    CSFMutex m_lock;
    int m_width = 0;
    int m_height = 0;
    int m_verticalSync = 0;
};

}  // namespace Talvo::Play
