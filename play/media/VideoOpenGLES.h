// The OpenGL ES renderer: draws a planar YUV 4:2:0 picture into a platform
// view with OpenGL ES 2.0, converting to RGB (limited-range BT.601) in a
// fragment shader, cropped to a source rectangle, transformed by a zoom and
// pan matrix, with a callback that may draw on top before the frame is shown.
//
// Three layers: the renderer CVideoOpenGLES packs the decoded picture into
// one buffer (OpenGL ES 2.0 uploads no strided rows); the interface owns the
// view object; the view object View::CVideoOpenGLES is the only code that
// talks to OpenGL ES and the platform view (a talvo::platform::gl::GLView,
// passed as void*).
//
// The drawing context is current only during one operation (open, one frame,
// a clear, close), so operations may come from different threads one after
// another; the video render's lock keeps them apart.
#pragma once

#include <cstdint>
#include <memory>

#include "play/media/VideoRender.h"

namespace talvo::platform::gl {
class GLContext;
class GLView;
}  // namespace talvo::platform::gl

namespace Talvo::Play {

// The largest picture side that is drawn.
constexpr int kMaxDrawnSide = 3840;
// The smallest view side (device pixels) drawn into.
constexpr int kMinViewSide = 2;

// The size a texture's storage was allocated at (0 x 0: none yet).
struct TextureSize {
    int width = 0;
    int height = 0;
};

// The draw callback as the interface layer declares it.
using IVideoRenderCallback = ISFVideoRenderCallback;

// A 4 x 4 matrix stored column by column: m[column][row].
struct Matrix4x4 {
    float m[4][4];

    static Matrix4x4 Identity();
    // This = a x b (sums in double precision).
    void setConcat(const Matrix4x4& a, const Matrix4x4& b);
    float at(int row, int column) const { return m[column][row]; }
};

namespace View {

// The view object.
class CVideoOpenGLES {
public:
    CVideoOpenGLES();  // init: identity matrix, display scale 1
    ~CVideoOpenGLES();
    CVideoOpenGLES(const CVideoOpenGLES&) = delete;
    CVideoOpenGLES& operator=(const CVideoOpenGLES&) = delete;

    float getDisplayScale() const;
    void SetDisplayScale(float scale);
    // Binds to the view and builds the context, program, framebuffer and
    // textures; false (with a log line) when the application is in the
    // background, the view is null or all ones, or a step fails.
    bool Open(void* view);
    bool CreateSimpleTexture2D(unsigned texture, const unsigned char* pSrcPixels, int Width, int Height, int Index);
    // Draws one frame and shows it; false when nothing was drawn.
    bool Render(const unsigned char* y, const unsigned char* u, const unsigned char* v, int width, int height,
                const __SF_RECT* source);
    // Draws the planes into the framebuffer of the current context (not shown).
    void Draw(const unsigned char* y, const unsigned char* u, const unsigned char* v, int width, int height,
              const __SF_RECT* source);
    // One draw of a small black picture, not shown: software OpenGL ES
    // compiles a program's drawing code on its first draw in a context.
    void WarmUp();
    bool Close();
    bool loadShaders();
    bool compileShader(unsigned* shader, unsigned type, const char* source);
    bool linkProgram(unsigned program);
    bool validateProgram(unsigned program);
    void scale(float factor);
    void translate(float x, float y);
    void setIdentity();
    float getScale() const;
    float getTranslateX() const;
    float getTranslateY() const;
    void cleanScreen(float red, float green, float blue, float alpha);
    void setVideoRenderCallback(IVideoRenderCallback* callback, void* user);
    void* m_pUIView() const { return m_view; }
    void setM_pUIView(void* view) { m_view = static_cast<talvo::platform::gl::GLView*>(view); }

    // The sampler locations of this view's program (Y, U, V), set by each
    // build on the view's render thread; -1 before the first.
    const int* SamplerLocations() const;

private:
    bool InBackground() const;
    // Takes a context a closed view left (with its program and textures);
    // false when none is kept.
    bool TakeKept();
    // Leaves this view's context, program and textures for the next view
    // to open (its framebuffer is deleted); false when they are not whole
    // or enough are kept already, and the caller deletes them.
    bool KeepForReuse();
    bool BuildFramebuffer();
    void DeleteFramebuffer();

    std::unique_ptr<talvo::platform::gl::GLContext> m_glContext;
    talvo::platform::gl::GLView* m_view = nullptr;
    unsigned m_glTextureY = 0;
    unsigned m_glTextureU = 0;
    unsigned m_glTextureV = 0;
    unsigned m_defaultFramebuffer = 0;
    unsigned m_colorRenderbuffer = 0;
    int m_nViewWidth = 0;
    int m_nViewHeight = 0;
    float m_fDisplayScale = 1.0f;
    unsigned _program = 0;
    Matrix4x4 mvpMatrix;
    int gvMvpMatrixHandle = -1;
    int m_samplers[3] = {-1, -1, -1};
    TextureSize m_textureSizes[3];
    IVideoRenderCallback* _cb = nullptr;
    void* _cb_userdata = nullptr;
};

}  // namespace View

// Owns one view object and forwards to it.
class CVideoOpenGLESInterface {
public:
    CVideoOpenGLESInterface();
    ~CVideoOpenGLESInterface();
    CVideoOpenGLESInterface(const CVideoOpenGLESInterface&) = delete;
    CVideoOpenGLESInterface& operator=(const CVideoOpenGLESInterface&) = delete;

    // -1 without a view object, else the view object's result (1 or 0).
    int Open(void* view);
    int Render(unsigned char* y, unsigned char* u, unsigned char* v, int width, int height, void* source);
    int Close();
    void scale(float factor);
    void translate(float x, float y);
    void setIdentity();
    float getScale();
    float getTranslateX();
    float getTranslateY();
    void cleanScreen(float red, float green, float blue, float alpha);
    // -1 without a view object, else 1.
    int SetVideoRenderCallback(IVideoRenderCallback* callback, void* user);

private:
    View::CVideoOpenGLES* m_view;
};

// The renderer.
class CVideoOpenGLES : public ISFVideoRender {
public:
    CVideoOpenGLES() = default;
    ~CVideoOpenGLES() override;
    CVideoOpenGLES(const CVideoOpenGLES&) = delete;
    CVideoOpenGLES& operator=(const CVideoOpenGLES&) = delete;

    int Open() override { return 1; }
    // The view's draw result (1 drawn, 0 not); 0 without a picture or view.
    int Render(DEC_OUTPUT_PARAM* picture, __SF_RECT* source) override;
    int RenderLastFrame() override { return 0; }
    // Forgets the view and closes the view object.
    void Close() override;
    int VerticalSyncEnable(int) override { return 0; }
    // Rebuilds everything on view. 1.
    int AddWindow(void* view) override;
    // Forgets the view: drawing stops, the context stays. 1.
    int DelWindow(void* view) override;
    void SetVideoRenderCallback(ISFVideoRenderCallback* callback, void* user) override;

    void scale(float factor) { m_interface.scale(factor); }
    void translate(float x, float y) { m_interface.translate(x, y); }
    void setIdentity() { m_interface.setIdentity(); }
    float getScale() { return m_interface.getScale(); }
    float getTranslateX() { return m_interface.getTranslateX(); }
    float getTranslateY() { return m_interface.getTranslateY(); }
    void CleanScreen(float red, float green, float blue, float alpha)
    {
        m_interface.cleanScreen(red, green, blue, alpha);
    }

private:
    int m_width = 0;
    int m_height = 0;
    unsigned char* m_buffer = nullptr;
    void* m_view = nullptr;
    CVideoOpenGLESInterface m_interface;
};

}  // namespace Talvo::Play
