/*
 * Draws planar YUV 4:2:0 pictures into a platform view with OpenGL ES 2. The renderer packs a
 * decoded picture's planes into one buffer and passes them through the interface to the view
 * object, which uploads three textures and lets a shader convert them to RGB. A view must be added
 * before pictures can be rendered, and the GL context is current only while an operation runs.
 * Closing a view tries to put its context, program and textures into a process-wide store guarded
 * by a mutex, and the next open takes them from there and builds just a new framebuffer.
 */
#include "play/media/VideoOpenGLES.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <vector>

#include "platform/gl/GLContext.h"
#include "platform/gl/GLView.h"

namespace Talvo::Play {

using talvo::platform::gl::GLContext;
using talvo::platform::gl::GLView;
using talvo::platform::gl::PixelSize;

namespace {

// The position array has two components per vertex; OpenGL ES fills in z = 0 and w = 1, so the
// matrix's fourth column acts as the pan.
const char kVertexShader[] =
    "attribute vec4 position;\n"
    "attribute vec2 TexCoordIn;\n"
    "uniform mat4 vMVPMatrix;\n"
    "varying vec2 TexCoordOut;\n"
    "void main() {\n"
    "gl_Position = vMVPMatrix * position;\n"
    "TexCoordOut = TexCoordIn;\n"
    "}\n";

// BT.601 limited range: 0.0625 removes the black level and 1.164 (255/219) stretches luma, so a Y
// of 235 comes out at about 1.0. The mat3 is written by columns, which gives R = Y + 1.596V, G = Y
// - 0.391U - 0.813V and B = Y + 2.018U.
const char kFragmentShader[] =
    "varying lowp vec2 TexCoordOut;"
    "uniform sampler2D SamplerY;"
    "uniform sampler2D SamplerU;"
    "uniform sampler2D SamplerV;"
    "void main(void){"
    "\tmediump vec3 yuv;"
    "\tlowp vec3 rgb;"
    "\t\tyuv.x = 1.16438355*(texture2D(SamplerY, TexCoordOut).r - 0.0625);"
    "\tyuv.y = texture2D(SamplerU, TexCoordOut).r - 0.5;"
    "\tyuv.z = texture2D(SamplerV, TexCoordOut).r - 0.5;"
    "\trgb = mat3(1, 1, 1, 0, -0.391, 2.018, 1.596, -0.813, 0) * yuv;"
    "\tgl_FragColor = vec4(rgb, 1);"
    "}";

enum Attribute : GLuint { ATTRIBUTE_POSITION = 0, ATTRIBUTE_TEXCOORD = 1 };
// One number serves as a plane's texture unit and as its index into the sampler, texture and size
// arrays, so the order must stay the same everywhere.
enum Plane : int { PLANE_Y = 0, PLANE_U = 1, PLANE_V = 2 };
constexpr int kPlanes = 3;
constexpr int kStripVertices = 4;
// Strip order: bottom left, bottom right, top left, top right. Any other texture coordinates must
// follow the same order.
const GLfloat kPositions[2 * kStripVertices] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
// The bottom corners get t = 1 because the picture's first row is uploaded at t = 0; without this
// flip pictures would stand on their heads.
const GLfloat kTexCoords[2 * kStripVertices] = {0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};

// True when the picture's quad, moved by the matrix, covers the whole view:
// a scale of at least the view's size and a pan that leaves no edge inside.
// Only such a matrix (no rotation, no perspective) is recognised.
bool CoversView(const Matrix4x4& m)
{
    // These entries would turn, shear or project the quad. The range test below holds only when
    // they are zero and the last entry is 1.
    if (m.at(1, 0) != 0.0f || m.at(0, 1) != 0.0f || m.at(3, 0) != 0.0f || m.at(3, 1) != 0.0f ||
        m.at(3, 3) != 1.0f) {
        return false;
    }
    const float sx = std::fabs(m.at(0, 0)), sy = std::fabs(m.at(1, 1));
    const float tx = m.at(0, 3), ty = m.at(1, 3);
    // The quad spans t - s to t + s and the view -1 to 1. Scale 2 with pan 1 gives -1 to 3 and
    // covers; with pan 1.5 it starts at -0.5 and leaves a strip open.
    return tx - sx <= -1.0f && tx + sx >= 1.0f && ty - sy <= -1.0f && ty + sy >= 1.0f;
}

// A view handle no view has: every bit set.
bool IsBadHandle(const void* view)
{
    return view == nullptr || reinterpret_cast<uintptr_t>(view) == UINTPTR_MAX;
}

// Makes the context current for the length of one operation.
class CurrentContext {
public:
    explicit CurrentContext(GLContext* context) : m_ok(GLContext::setCurrent(context)) {}
    // Leaves no context current instead of the one before, so two of these must not be nested on
    // one thread.
    ~CurrentContext() { GLContext::setCurrent(nullptr); }
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok;
};

// Needs the texture's own context to be current. The name is zeroed, so a second call does
// nothing.
void DeleteTexture(unsigned& name)
{
    if (name != 0) {
        glDeleteTextures(1, &name);
        name = 0;
    }
}

// What a closed view leaves for the next one to open: its context with the
// linked program and the three textures (not current on any thread). A
// software OpenGL ES compiles a program's drawing code on its first draw in
// a context; a view opened on a kept context draws its first picture
// without building all that again.
struct KeptDrawing {
    std::unique_ptr<GLContext> context;
    // This name, the locations and the texture names mean something only inside the context above,
    // so they travel together.
    unsigned program = 0;
    int samplers[kPlanes] = {-1, -1, -1};
    int mvpHandle = -1;
    unsigned textures[kPlanes] = {0, 0, 0};
    // Kept with the textures so that a next picture of the same size can reuse their storage.
    TextureSize textureSizes[kPlanes];
};

// At most this many are kept (as many as the windows a grid shows at once,
// so that a page flip finds one for every window); a view closed beyond that
// gives its context back.
constexpr size_t kKeptDrawings = 16;

// The lock guards the list. A context taken out belongs to the taker alone and needs no lock from
// then on.
struct DrawingStore {
    std::mutex lock;
    std::vector<KeptDrawing> kept;
};

// Never destroyed: contexts are not torn down while the process ends.
DrawingStore& Store()
{
    // The language runs this initialisation once, even when two threads get here together.
    static DrawingStore* const store = new DrawingStore;
    return *store;
}

}  // namespace

// ---- Matrix4x4 ----

Matrix4x4 Matrix4x4::Identity()
{
    Matrix4x4 r{};
    for (int i = 0; i < 4; ++i) {
        r.m[i][i] = 1.0f;
    }
    return r;
}

void Matrix4x4::setConcat(const Matrix4x4& a, const Matrix4x4& b)
{
    // Computes a * b into a local first, so the target may be a or b itself. Elements are stored
    // as m[column][row], and the products are summed in double before rounding to float.
    Matrix4x4 r{};
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) {
                sum += static_cast<double>(a.m[k][row]) * static_cast<double>(b.m[column][k]);
            }
            r.m[column][row] = static_cast<float>(sum);
        }
    }
    *this = r;
}

// ---- the view object ----

namespace View {

// The identity matrix stretches the picture over the whole view.
CVideoOpenGLES::CVideoOpenGLES() : mvpMatrix(Matrix4x4::Identity()) {}

// Does not go through Close, so a drawing reaches the store only if Close was called before.
CVideoOpenGLES::~CVideoOpenGLES() = default;

const int* CVideoOpenGLES::SamplerLocations() const
{
    return m_samplers;
}

// Rounds to a whole number: 1.4 gives 1 and 1.5 gives 2.
float CVideoOpenGLES::getDisplayScale() const
{
    // The platform view reports device pixels; the scale is kept for callers
    // that set it.
    return static_cast<float>(static_cast<int>(m_fDisplayScale + 0.5f));
}

void CVideoOpenGLES::SetDisplayScale(float scale)
{
    m_fDisplayScale = scale;
}

// Without a view the answer is false, so callers check for the view separately.
bool CVideoOpenGLES::InBackground() const
{
    return m_view != nullptr && m_view->isBackground();
}

bool CVideoOpenGLES::Open(void* view)
{
    if (IsBadHandle(view)) {
        SF_TRACE(SF_TRACE_FAILURE, "OpenGLES Failed. NULL==pUIView.\n");
        return false;
    }
    // The view is kept even when opening fails: later draws ask it for the
    // application's state.
    m_view = static_cast<GLView*>(view);
    if (m_view->isBackground()) {
        SF_TRACE(SF_TRACE_FAILURE, "OpenGLES Failed. error appState.\n");
        return false;
    }
    // A kept context already has its program and textures. Only the framebuffer is built, because
    // its storage belongs to the view.
    if (TakeKept()) {
        if (!GLContext::setCurrent(m_glContext.get())) {
            Close();
            return false;
        }
        if (!BuildFramebuffer()) {
            // Released here because Close makes the context current by itself, either to store the
            // drawing again or to delete it.
            GLContext::setCurrent(nullptr);
            Close();
            return false;
        }
        GLContext::setCurrent(nullptr);
        SF_TRACE(SF_TRACE_REFUSED, "OpenGLES Open Success.\n");
        return true;
    }
    m_glContext = GLContext::create();
    if (!m_glContext) {
        std::printf("OpenGLES Failed. create context failed.");
        return false;
    }
    if (!GLContext::setCurrent(m_glContext.get())) {
        m_glContext.reset();
        return false;
    }
    loadShaders();
    if (!BuildFramebuffer()) {
        GLContext::setCurrent(nullptr);
        Close();
        return false;
    }
    // These calls only reserve names; the storage comes with the first upload, which WarmUp makes.
    glGenTextures(1, &m_glTextureY);
    glGenTextures(1, &m_glTextureU);
    glGenTextures(1, &m_glTextureV);
    // The drawing code is made here, with the context, and not on the first
    // picture: made there, it held the first picture of every new window
    // (seconds with software OpenGL ES on a loaded machine).
    WarmUp();
    GLContext::setCurrent(nullptr);
    SF_TRACE(SF_TRACE_REFUSED, "OpenGLES Open Success.\n");
    return true;
}

// The context must be current. Render calls this again after a size change, once the old
// framebuffer is deleted.
bool CVideoOpenGLES::BuildFramebuffer()
{
    glGenFramebuffers(1, &m_defaultFramebuffer);
    glGenRenderbuffers(1, &m_colorRenderbuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_defaultFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, m_colorRenderbuffer);
    // Gives storage from the view to the renderbuffer bound just above, so the binding has to come
    // first.
    m_glContext->renderbufferStorage(*m_view);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_colorRenderbuffer);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const PixelSize size = m_view->pixelSize();
    // Remembered so that Render can notice when the view's size no longer matches the framebuffer.
    m_nViewWidth = size.width;
    m_nViewHeight = size.height;
    glViewport(0, 0, m_nViewWidth, m_nViewHeight);
    return complete;
}

// Zeroed names make a repeated call harmless, but the context that owns them must be current.
void CVideoOpenGLES::DeleteFramebuffer()
{
    if (m_defaultFramebuffer != 0) {
        glDeleteFramebuffers(1, &m_defaultFramebuffer);
        m_defaultFramebuffer = 0;
    }
    if (m_colorRenderbuffer != 0) {
        glDeleteRenderbuffers(1, &m_colorRenderbuffer);
        m_colorRenderbuffer = 0;
    }
}

bool CVideoOpenGLES::CreateSimpleTexture2D(unsigned texture, const unsigned char* pSrcPixels, int Width, int Height,
                                           int Index)
{
    // Rows are packed without padding. With the default alignment of 4, a 6-byte row would be read
    // as 8 bytes and the picture would come out slanted.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // An index outside the three planes uses whichever unit is active, and its size is not
    // remembered, so it gets new storage each time.
    if (Index >= PLANE_Y && Index <= PLANE_V) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + Index));
    }
    glBindTexture(GL_TEXTURE_2D, texture);
    // A texture of the picture's size already has its storage: the picture
    // only replaces the texels (new storage would be allocated and cleared
    // for every picture).
    TextureSize* known = Index >= PLANE_Y && Index <= PLANE_V ? &m_textureSizes[Index] : nullptr;
    if (known != nullptr && known->width == Width && known->height == Height) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, Width, Height, GL_LUMINANCE, GL_UNSIGNED_BYTE, pSrcPixels);
        return true;
    }
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, Width, Height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, pSrcPixels);
    if (known != nullptr) {
        *known = TextureSize{Width, Height};
    }
    // Picture sides are rarely powers of two, and OpenGL ES 2 samples such textures as black
    // unless they clamp to the edge and use no mipmaps. The settings stay with the texture, so
    // uploads of an unchanged size skip them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

bool CVideoOpenGLES::Render(const unsigned char* y, const unsigned char* u, const unsigned char* v, int width,
                            int height, const __SF_RECT* source)
{
    // Checked before any GL call, so that nothing is drawn while the application is in the
    // background.
    if (InBackground()) {
        SF_TRACE(SF_TRACE_FAILURE, "OpenGLES Render Failed. error appState\n");
        return false;
    }
    if (!m_glContext || m_view == nullptr) {
        return false;
    }
    if (width > kMaxDrawnSide || height > kMaxDrawnSide) {
        return false;
    }
    const PixelSize size = m_view->pixelSize();
    // A view this small is refused before the context is touched or a framebuffer of that size is
    // built.
    if (size.width < kMinViewSide || size.height < kMinViewSide) {
        SF_TRACE(SF_TRACE_FAILURE, "OpenGLES Render Failed. error view size\n");
        return false;
    }
    CurrentContext current(m_glContext.get());
    if (!current.ok()) {
        return false;
    }
    if (size.width != m_nViewWidth || size.height != m_nViewHeight) {
        // The view changed size: the framebuffer follows.
        DeleteFramebuffer();
        BuildFramebuffer();
    }
    Draw(y, u, v, width, height, source);
    // Runs after the picture is drawn and before it is shown, with the context still current, so
    // the callback can draw on top of it.
    if (_cb != nullptr) {
        _cb->onVideoDraw(m_view, m_glContext.get(), _cb_userdata);
    }
    // A picture the view never showed is not a rendered picture: answering
    // true for a frame the surface refused told the caller it was drawn.
    return m_glContext->presentRenderbuffer(*m_view);
}

void CVideoOpenGLES::WarmUp()
{
    // Sides that are not powers of two, as a picture's are: the drawing
    // code made is the one pictures use.
    constexpr int kSide = 6;
    // Luma 0 with chroma 128 comes out black. Nothing is presented, so this picture does not reach
    // the screen.
    unsigned char luma[kSide * kSide] = {};
    unsigned char chroma[(kSide / 2) * (kSide / 2)];
    std::memset(chroma, 128, sizeof chroma);
    // The textures now have 6x6 and 3x3 storage; the first real picture of another size replaces
    // it.
    Draw(luma, chroma, chroma, kSide, kSide, nullptr);
    // Waits for the drawing to complete, so its cost falls in Open and not on the first picture.
    glFinish();
}

void CVideoOpenGLES::Draw(const unsigned char* y, const unsigned char* u, const unsigned char* v, int width,
                          int height, const __SF_RECT* source)
{
    // A picture that covers the view writes every pixel: the clear is only
    // for the edges a zoom or pan leaves uncovered.
    if (!CoversView(mvpMatrix)) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    CreateSimpleTexture2D(m_glTextureY, y, width, height, PLANE_Y);
    // Chroma has half the luma size both ways: 960x540 for a 1920x1080 picture.
    CreateSimpleTexture2D(m_glTextureU, u, width / 2, height / 2, PLANE_U);
    CreateSimpleTexture2D(m_glTextureV, v, width / 2, height / 2, PLANE_V);

    // Declared outside the block below because OpenGL ES keeps only a pointer to client arrays and
    // reads them at glDrawArrays.
    GLfloat cropped[2 * kStripVertices];
    const GLfloat* texCoords = kTexCoords;
    if (source != nullptr && width > 0 && height > 0) {
        // The rectangle is in picture pixels: left 480 and right 1440 of a width of 1920 become
        // 0.25 and 0.75, which shows the middle half. Without a rectangle the whole picture is
        // drawn.
        const GLfloat l = static_cast<GLfloat>(source->left) / static_cast<GLfloat>(width);
        const GLfloat r = static_cast<GLfloat>(source->right) / static_cast<GLfloat>(width);
        const GLfloat t = static_cast<GLfloat>(source->top) / static_cast<GLfloat>(height);
        const GLfloat b = static_cast<GLfloat>(source->bottom) / static_cast<GLfloat>(height);
        // The same corner order as kPositions, with the rectangle's bottom at the lower corners.
        const GLfloat c[2 * kStripVertices] = {l, b, r, b, l, t, r, t};
        std::memcpy(cropped, c, sizeof cropped);
        texCoords = cropped;
    }
    glUseProgram(_program);
    glVertexAttribPointer(ATTRIBUTE_POSITION, 2, GL_FLOAT, GL_FALSE, 0, kPositions);
    glEnableVertexAttribArray(ATTRIBUTE_POSITION);
    glVertexAttribPointer(ATTRIBUTE_TEXCOORD, 2, GL_FLOAT, GL_FALSE, 0, texCoords);
    glEnableVertexAttribArray(ATTRIBUTE_TEXCOORD);
    // The matrix is already stored column by column as GL expects, and OpenGL ES 2 accepts only
    // GL_FALSE for transpose.
    glUniformMatrix4fv(gvMvpMatrixHandle, 1, GL_FALSE, &mvpMatrix.m[0][0]);
    const unsigned textures[kPlanes] = {m_glTextureY, m_glTextureU, m_glTextureV};
    for (int i = 0; i < kPlanes; ++i) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        // Sampler i reads from texture unit i, where plane i was just bound.
        glUniform1i(m_samplers[i], i);
    }
    glDrawArrays(GL_TRIANGLE_STRIP, 0, kStripVertices);
}

bool CVideoOpenGLES::TakeKept()
{
    DrawingStore& store = Store();
    KeptDrawing drawing;
    {
        // Held just long enough to take one entry out; the members are filled after the lock is
        // released.
        std::lock_guard<std::mutex> guard(store.lock);
        if (store.kept.empty()) {
            return false;
        }
        // The last one stored goes out first.
        drawing = std::move(store.kept.back());
        store.kept.pop_back();
    }
    m_glContext = std::move(drawing.context);
    _program = drawing.program;
    std::memcpy(m_samplers, drawing.samplers, sizeof m_samplers);
    gvMvpMatrixHandle = drawing.mvpHandle;
    m_glTextureY = drawing.textures[PLANE_Y];
    m_glTextureU = drawing.textures[PLANE_U];
    m_glTextureV = drawing.textures[PLANE_V];
    // These sizes describe the textures just taken. Stale ones could send glTexSubImage2D to
    // storage of another size.
    std::memcpy(m_textureSizes, drawing.textureSizes, sizeof m_textureSizes);
    return true;
}

// Each refusal returns before the context is given away, so that Close can still delete everything
// in the usual manner.
bool CVideoOpenGLES::KeepForReuse()
{
    // Only a whole drawing is kept: a program that linked and its textures.
    if (_program == 0 || m_glTextureY == 0 || m_glTextureU == 0 || m_glTextureV == 0) {
        return false;
    }
    DrawingStore& store = Store();
    // Held until the entry is stored, so that two views closing together cannot both pass the size
    // check and exceed the limit.
    std::lock_guard<std::mutex> guard(store.lock);
    if (store.kept.size() >= kKeptDrawings) {
        return false;
    }
    {
        // This scope ends before the context is stored: a context can be current on only one
        // thread, and the next view may open on another.
        CurrentContext current(m_glContext.get());
        if (!current.ok()) {
            return false;
        }
        // The framebuffer has this view's storage attached, so it is not kept with the rest.
        DeleteFramebuffer();
        glFinish();  // nothing of this view's drawing is left pending
    }
    KeptDrawing drawing;
    drawing.context = std::move(m_glContext);
    drawing.program = _program;
    std::memcpy(drawing.samplers, m_samplers, sizeof drawing.samplers);
    drawing.mvpHandle = gvMvpMatrixHandle;
    drawing.textures[PLANE_Y] = m_glTextureY;
    drawing.textures[PLANE_U] = m_glTextureU;
    drawing.textures[PLANE_V] = m_glTextureV;
    std::memcpy(drawing.textureSizes, m_textureSizes, sizeof drawing.textureSizes);
    try {
        store.kept.push_back(std::move(drawing));
    } catch (const std::bad_alloc&) {
        // The list could not grow, so nothing was moved out of the local entry. The context goes
        // back to its member, and Close deletes it.
        m_glContext = std::move(drawing.context);
        return false;
    }
    m_defaultFramebuffer = m_colorRenderbuffer = 0;
    // The store owns these names now. Cleared here, they cannot be deleted or used by this object.
    m_glTextureY = m_glTextureU = m_glTextureV = 0;
    _program = 0;
    std::fill(std::begin(m_textureSizes), std::end(m_textureSizes), TextureSize{});
    return true;
}

bool CVideoOpenGLES::Close()
{
    // The usual way out: the drawing went into the store and nothing is left to delete. Otherwise
    // everything is deleted below, and calling this without a context is harmless.
    if (m_glContext && KeepForReuse()) {
        return true;
    }
    if (m_glContext) {
        // GL names can be deleted only with their own context current, so this comes before the
        // context is released.
        CurrentContext current(m_glContext.get());
        DeleteFramebuffer();
        DeleteTexture(m_glTextureY);
        DeleteTexture(m_glTextureU);
        DeleteTexture(m_glTextureV);
        if (_program != 0) {
            glDeleteProgram(_program);
            _program = 0;
        }
    }
    if (GLContext::current() == m_glContext.get()) {
        GLContext::setCurrent(nullptr);
    }
    m_glContext.reset();
    m_defaultFramebuffer = m_colorRenderbuffer = 0;
    m_glTextureY = m_glTextureU = m_glTextureV = 0;
    _program = 0;
    std::fill(std::begin(m_textureSizes), std::end(m_textureSizes), TextureSize{});
    return true;
}

// Leaves a shader name on success and 0 on failure. The caller owns the name and has to delete it.
bool CVideoOpenGLES::compileShader(unsigned* shader, unsigned type, const char* source)
{
    *shader = glCreateShader(type);
    glShaderSource(*shader, 1, &source, nullptr);
    glCompileShader(*shader);
    GLint length = 0;
    glGetShaderiv(*shader, GL_INFO_LOG_LENGTH, &length);
    GLint status = 0;
    glGetShaderiv(*shader, GL_COMPILE_STATUS, &status);
    if (status == 0) {
        if (length > 0) {
            // The reported length includes the closing zero, so the text can be printed as a
            // string.
            std::vector<char> log(static_cast<size_t>(length));
            glGetShaderInfoLog(*shader, length, &length, log.data());
            SF_TRACE(SF_TRACE_FAILURE, "Shader compile log:\n%s", log.data());
        }
        glDeleteShader(*shader);
        *shader = 0;
        return false;
    }
    return true;
}

// Only reports the outcome; after a failure the program still exists and loadShaders deletes it.
bool CVideoOpenGLES::linkProgram(unsigned program)
{
    glLinkProgram(program);
    GLint status = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 0) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        if (length > 0) {
            std::vector<char> log(static_cast<size_t>(length));
            glGetProgramInfoLog(program, length, &length, log.data());
            SF_TRACE(SF_TRACE_FAILURE, "Program link log:\n%s", log.data());
        }
        return false;
    }
    return true;
}

bool CVideoOpenGLES::validateProgram(unsigned program)
{
    glValidateProgram(program);
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length > 0) {
        std::vector<char> log(static_cast<size_t>(length));
        glGetProgramInfoLog(program, length, &length, log.data());
        SF_TRACE(SF_TRACE_FAILURE, "Program validate log:\n%s", log.data());
    }
    GLint status = 0;
    glGetProgramiv(program, GL_VALIDATE_STATUS, &status);
    return status != 0;
}

bool CVideoOpenGLES::loadShaders()
{
    _program = glCreateProgram();
    unsigned vertex = 0;
    unsigned fragment = 0;
    // A failed compile is traced but does not stop here. The program then fails to link, so all
    // cleanup is done in the one branch below.
    if (!compileShader(&vertex, GL_VERTEX_SHADER, kVertexShader)) {
        SF_TRACE(SF_TRACE_FAILURE, "Failed to compile vertex shader");
    }
    if (!compileShader(&fragment, GL_FRAGMENT_SHADER, kFragmentShader)) {
        SF_TRACE(SF_TRACE_FAILURE, "Failed to compile fragment shader");
    }
    glAttachShader(_program, vertex);
    glAttachShader(_program, fragment);
    // Takes effect at the next link, so it must come before linkProgram. Draw relies on these
    // fixed slots.
    glBindAttribLocation(_program, ATTRIBUTE_POSITION, "position");
    glBindAttribLocation(_program, ATTRIBUTE_TEXCOORD, "TexCoordIn");
    if (!linkProgram(_program)) {
        SF_TRACE(SF_TRACE_FAILURE, "Failed to link program: %d", _program);
        if (vertex != 0) {
            glDeleteShader(vertex);
        }
        if (fragment != 0) {
            glDeleteShader(fragment);
        }
        glDeleteProgram(_program);
        // Zero marks the drawing as incomplete, which keeps KeepForReuse from storing it.
        _program = 0;
        return false;
    }
    // Locations exist only after a successful link. A name that is not found gives -1, which the
    // glUniform calls ignore.
    m_samplers[PLANE_Y] = glGetUniformLocation(_program, "SamplerY");
    m_samplers[PLANE_U] = glGetUniformLocation(_program, "SamplerU");
    m_samplers[PLANE_V] = glGetUniformLocation(_program, "SamplerV");
    gvMvpMatrixHandle = glGetUniformLocation(_program, "vMVPMatrix");
    // A linked program keeps its own executable, so the shader objects are no longer needed.
    glDetachShader(_program, vertex);
    glDeleteShader(vertex);
    glDetachShader(_program, fragment);
    glDeleteShader(fragment);
    return true;
}

void CVideoOpenGLES::scale(float factor)
{
    Matrix4x4 s = Matrix4x4::Identity();
    s.m[0][0] = factor;
    s.m[1][1] = factor;
    Matrix4x4 r{};
    // Applied after the existing matrix, so the pan is scaled as well: a pan of 0.5 followed by
    // scale(2) becomes a pan of 1.0.
    r.setConcat(s, mvpMatrix);
    mvpMatrix = r;
}

void CVideoOpenGLES::translate(float x, float y)
{
    Matrix4x4 t = Matrix4x4::Identity();
    t.m[3][0] = x;
    t.m[3][1] = y;
    Matrix4x4 r{};
    // Added in view units, whatever the zoom: 0.5 moves the picture by a quarter of the view,
    // which is 2 units wide.
    r.setConcat(t, mvpMatrix);
    mvpMatrix = r;
}

void CVideoOpenGLES::setIdentity()
{
    mvpMatrix = Matrix4x4::Identity();
}

float CVideoOpenGLES::getScale() const
{
    // The horizontal factor stands for both, since scale changes the two alike.
    return mvpMatrix.at(0, 0);
}

float CVideoOpenGLES::getTranslateX() const
{
    // Row 0, column 3: the element that translate sets as m[3][0].
    return mvpMatrix.at(0, 3);
}

float CVideoOpenGLES::getTranslateY() const
{
    return mvpMatrix.at(1, 3);
}

void CVideoOpenGLES::cleanScreen(float red, float green, float blue, float alpha)
{
    if (InBackground()) {
        SF_TRACE(SF_TRACE_FAILURE, "cleanScreen Failed. error appState.\n");
        return;
    }
    if (!m_glContext || m_view == nullptr) {
        return;
    }
    CurrentContext current(m_glContext.get());
    if (!current.ok()) {
        return;
    }
    glClearColor(red, green, blue, alpha);
    glClear(GL_COLOR_BUFFER_BIT);
    // Shown at once, so the plain colour stays until something else is presented.
    m_glContext->presentRenderbuffer(*m_view);
}

void CVideoOpenGLES::setVideoRenderCallback(IVideoRenderCallback* callback, void* user)
{
    // Neither pointer is owned, so both must stay valid until replaced. A null callback turns the
    // calls off.
    _cb = callback;
    _cb_userdata = user;
}

}  // namespace View

// ---- the interface ----

CVideoOpenGLESInterface::CVideoOpenGLESInterface() : m_view(new View::CVideoOpenGLES) {}

CVideoOpenGLESInterface::~CVideoOpenGLESInterface()
{
    delete m_view;
}

int CVideoOpenGLESInterface::Open(void* view)
{
    // Three answers: 1 for opened, 0 for a failed open and -1 when there is no view object.
    return m_view == nullptr ? -1 : m_view->Open(view) ? 1 : 0;
}

int CVideoOpenGLESInterface::Render(unsigned char* y, unsigned char* u, unsigned char* v, int width, int height,
                                    void* source)
{
    // The untyped source must be null or point to a __SF_RECT; the cast cannot check it.
    return m_view == nullptr ? -1 : m_view->Render(y, u, v, width, height, static_cast<__SF_RECT*>(source)) ? 1 : 0;
}

int CVideoOpenGLESInterface::Close()
{
    return m_view == nullptr ? -1 : m_view->Close() ? 1 : 0;
}

void CVideoOpenGLESInterface::scale(float factor)
{
    if (m_view != nullptr) {
        m_view->scale(factor);
    }
}

void CVideoOpenGLESInterface::translate(float x, float y)
{
    if (m_view != nullptr) {
        m_view->translate(x, y);
    }
}

void CVideoOpenGLESInterface::setIdentity()
{
    if (m_view != nullptr) {
        m_view->setIdentity();
    }
}

float CVideoOpenGLESInterface::getScale()
{
    // A scale of 0 stands for a missing view object.
    return m_view == nullptr ? 0.0f : m_view->getScale();
}

float CVideoOpenGLESInterface::getTranslateX()
{
    return m_view == nullptr ? 0.0f : m_view->getTranslateX();
}

float CVideoOpenGLESInterface::getTranslateY()
{
    return m_view == nullptr ? 0.0f : m_view->getTranslateY();
}

void CVideoOpenGLESInterface::cleanScreen(float red, float green, float blue, float alpha)
{
    if (m_view != nullptr) {
        m_view->cleanScreen(red, green, blue, alpha);
    }
}

int CVideoOpenGLESInterface::SetVideoRenderCallback(IVideoRenderCallback* callback, void* user)
{
    if (m_view == nullptr) {
        return -1;
    }
    m_view->setVideoRenderCallback(callback, user);
    return 1;
}

// ---- the renderer ----

CVideoOpenGLES::~CVideoOpenGLES()
{
    delete[] m_buffer;
}

int CVideoOpenGLES::Render(DEC_OUTPUT_PARAM* picture, __SF_RECT* source)
{
    // A picture needs all three planes and a size of at least 1x1, and a window must have been
    // added before.
    if (picture == nullptr || m_view == nullptr || picture->pY == nullptr || picture->pU == nullptr ||
        picture->pV == nullptr || picture->nYWidth < 1 || picture->nYHeight < 1) {
        return 0;
    }
    const int width = picture->nYWidth;
    const int height = picture->nYHeight;
    // The buffer is reused from picture to picture and replaced only when the size changes.
    if (width != m_width || height != m_height || m_buffer == nullptr) {
        delete[] m_buffer;
        // Widened to size_t before multiplying so that large sides do not overflow int. A
        // 1920x1080 picture takes 3110400 bytes.
        m_buffer = new (std::nothrow) unsigned char[static_cast<size_t>(width) * height * 3 / 2];
        if (m_buffer == nullptr) {
            // Forgets the size so that the next picture tries the allocation again.
            m_width = m_height = 0;
            return 0;
        }
        m_width = width;
        m_height = height;
    }
    // Rows beyond what the buffer holds are not copied (chroma planes are
    // half the luma size).
    const size_t lumaSize = static_cast<size_t>(width) * height;
    unsigned char* out = m_buffer;
    const int lumaRows = picture->nYHeight;
    for (int row = 0; row < lumaRows; ++row) {
        // Copied row by row because the decoder's stride may exceed the width, while the upload
        // expects rows without gaps.
        std::memcpy(out, picture->pY + static_cast<ptrdiff_t>(row) * picture->nYStride, static_cast<size_t>(width));
        out += width;
    }
    const int chromaWidth = width / 2;
    const int chromaRows = height / 2;
    unsigned char* u = m_buffer + lumaSize;
    // V follows luma and a quarter of it for U: for 1920x1080 it starts at 2073600 * 5 / 4 =
    // 2592000.
    unsigned char* v = m_buffer + lumaSize * 5 / 4;
    // Stops at the shorter of the two heights, so neither the source plane nor the buffer is
    // overrun.
    for (int row = 0; row < chromaRows && row < picture->nUHeight; ++row) {
        std::memcpy(u + static_cast<size_t>(row) * chromaWidth,
                    picture->pU + static_cast<ptrdiff_t>(row) * picture->nUStride, static_cast<size_t>(chromaWidth));
    }
    for (int row = 0; row < chromaRows && row < picture->nVHeight; ++row) {
        std::memcpy(v + static_cast<size_t>(row) * chromaWidth,
                    picture->pV + static_cast<ptrdiff_t>(row) * picture->nVStride, static_cast<size_t>(chromaWidth));
    }
    return m_interface.Render(m_buffer, u, v, width, height, source);
}

void CVideoOpenGLES::Close()
{
    // Cleared first, so Render turns pictures away from here on. The packing buffer stays for a
    // later window.
    m_view = nullptr;
    m_interface.Close();
}

int CVideoOpenGLES::AddWindow(void* view)
{
    // Closing first may put the old window's drawing into the store, where the open on the next
    // line can pick it up.
    m_interface.Close();
    m_interface.Open(view);
    m_view = view;
    // The 1 means that the window was taken, even if its open failed; Render then answers 0 for
    // the pictures.
    return 1;
}

int CVideoOpenGLES::DelWindow(void* /*view*/)
{
    // Only stops the rendering: the GL context stays until Close or the next AddWindow.
    m_view = nullptr;
    return 1;
}

void CVideoOpenGLES::SetVideoRenderCallback(ISFVideoRenderCallback* callback, void* user)
{
    m_interface.SetVideoRenderCallback(callback, user);
}

}  // namespace Talvo::Play
