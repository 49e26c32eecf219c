// A 1080p picture drawn by the OpenGL ES renderer (packing the decoded
// planes, uploading three textures, drawing, presenting) beside a bare loop
// that uploads the same, already packed, planes into three textures and
// draws them with the same shader, on Mesa's llvmpipe, in one run. Both draw
// into a 1280 x 720 view whose present waits for the drawing to finish
// (glFinish) and reads nothing back. Reported: frames per second of each and
// ours / bare.
//
// Run from the release preset: build/release/bench/bench_gl_render
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "platform/gl/GLContext.h"
#include "play/media/PlayMedia.h"

namespace {

using namespace Talvo::Play;
using talvo::platform::gl::GLContext;
using talvo::platform::gl::GLView;
using talvo::platform::gl::PixelSize;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// Wider than the picture: each luma row carries 2048 - 1920 = 128 bytes past the visible pixels.
// Core OpenGL ES 2 has no row length setting for uploads, so such rows must be packed before they
// become a texture.
constexpr int kStride = 2048;  // as the pool's frames have it
constexpr int kViewWidth = 1280;
constexpr int kViewHeight = 720;
constexpr int kFramesPerRun = 60;

// A view that shows nothing: present waits for the drawing to finish.
class FinishView : public GLView {
public:
    PixelSize pixelSize() const override { return {kViewWidth, kViewHeight}; }
    bool isBackground() const override { return false; }
    bool allocateStorage() override
    {
        // Sizes whichever renderbuffer is bound, so the caller binds its own first.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8_OES, kViewWidth, kViewHeight);
        return glGetError() == GL_NO_ERROR;
    }
    bool present() override
    {
        // Without this wait the GL calls could return with drawing still queued, and the timed
        // loops would miss part of the cost.
        glFinish();
        return true;
    }
};

// Owns the planes that out points into. A copy would still point at the source's buffers, so use
// it in place while the source lives.
struct Picture {
    std::vector<uint8_t> y, u, v;
    DEC_OUTPUT_PARAM out{};

    // Luma takes 2048 * 1080 = 2211840 bytes and each chroma plane 1024 * 1080 / 2 = 552960. v
    // takes its size from u, which works because u is declared first.
    Picture() : y(static_cast<size_t>(kStride) * kHeight), u(static_cast<size_t>(kStride / 2) * kHeight / 2), v(u.size())
    {
        for (size_t i = 0; i < y.size(); ++i) {
            // Values run from 16 to 215. As 2048 % 200 is 48, the ramp shifts by 48 from one row
            // to the next.
            y[i] = static_cast<uint8_t>(16 + i % 200);
        }
        for (size_t i = 0; i < u.size(); ++i) {
            u[i] = static_cast<uint8_t>(64 + i % 128);
            v[i] = static_cast<uint8_t>(192 - i % 128);
        }
        // Strides (2048, 1024, 1024) and visible widths (1920, 960, 960) are passed separately, so
        // the row padding can be skipped.
        out = {y.data(), u.data(), v.data(), kStride, kStride / 2, kStride / 2, kWidth, kWidth / 2, kWidth / 2,
               kHeight, kHeight / 2, kHeight / 2, 1, 0};
    }
};

const char kVertex[] =
    "attribute vec4 position; attribute vec2 TexCoordIn; uniform mat4 vMVPMatrix; varying vec2 TexCoordOut;"
    "void main() { gl_Position = vMVPMatrix * position; TexCoordOut = TexCoordIn; }";
// The matrix is filled by columns, giving r = y + 1.596 v, g = y - 0.391 u - 0.813 v and b = y +
// 2.018 u. A luma byte of 16 is about 0.0627, so it lands near 0 after the offset.
const char kFragment[] =
    "varying lowp vec2 TexCoordOut; uniform sampler2D SamplerY; uniform sampler2D SamplerU;"
    "uniform sampler2D SamplerV; void main(void) { mediump vec3 yuv; lowp vec3 rgb;"
    "yuv.x = 1.16438355*(texture2D(SamplerY, TexCoordOut).r - 0.0625);"
    "yuv.y = texture2D(SamplerU, TexCoordOut).r - 0.5; yuv.z = texture2D(SamplerV, TexCoordOut).r - 0.5;"
    "rgb = mat3(1, 1, 1, 0, -0.391, 2.018, 1.596, -0.813, 0) * yuv; gl_FragColor = vec4(rgb, 1); }";

GLuint shader(GLenum type, const char* text)
{
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    return s;
}

// Upload and draw with plain OpenGL ES, planes already packed.
class BareLoop {
public:
    // Leaves no context current on success; draw() makes it current again. The framebuffer binding
    // and viewport are context state, so they persist between frames.
    bool open()
    {
        m_context = GLContext::create();
        if (!m_context || !GLContext::setCurrent(m_context.get())) {
            return false;
        }
        glGenFramebuffers(1, &m_fb);
        glGenRenderbuffers(1, &m_rb);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fb);
        glBindRenderbuffer(GL_RENDERBUFFER, m_rb);
        m_view.allocateStorage();
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_rb);
        glViewport(0, 0, kViewWidth, kViewHeight);
        m_program = glCreateProgram();
        glAttachShader(m_program, shader(GL_VERTEX_SHADER, kVertex));
        glAttachShader(m_program, shader(GL_FRAGMENT_SHADER, kFragment));
        // Locations take effect at link time, so they are bound before glLinkProgram; draw()
        // relies on 0 and 1.
        glBindAttribLocation(m_program, 0, "position");
        glBindAttribLocation(m_program, 1, "TexCoordIn");
        glLinkProgram(m_program);
        glGenTextures(3, m_textures);
        GLContext::setCurrent(nullptr);
        return true;
    }

    // Needs a successful open() and 1920 * 1080 * 3 / 2 = 3110400 bytes of tightly packed Y, U and
    // V.
    void draw(const uint8_t* packed)
    {
        static const GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        // The first uploaded row has texture coordinate 0, so the bottom vertices get 1 and the
        // top ones 0; the picture then stands upright.
        static const GLfloat coords[] = {0, 1, 1, 1, 0, 0, 1, 0};
        static const GLfloat identity[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        GLContext::setCurrent(m_context.get());
        glClear(GL_COLOR_BUFFER_BIT);
        // U starts at byte 2073600 and V at 2592000, one 960 x 540 plane of 518400 bytes later.
        const uint8_t* planes[3] = {packed, packed + kWidth * kHeight, packed + kWidth * kHeight * 5 / 4};
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int i = 0; i < 3; ++i) {
            const int w = i == 0 ? kWidth : kWidth / 2;
            const int h = i == 0 ? kHeight : kHeight / 2;
            glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
            glBindTexture(GL_TEXTURE_2D, m_textures[i]);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, w, h, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, planes[i]);
            // The default minifying filter expects mipmaps, which are not uploaded. Core ES 2 also
            // requires edge clamping for sizes that are not powers of two, such as 1920 x 1080;
            // otherwise the texture is incomplete and samples black.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        }
        glUseProgram(m_program);
        // With no array buffer bound, this is a client memory address read at glDrawArrays, so the
        // array must still exist then.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, coords);
        glEnableVertexAttribArray(1);
        glUniformMatrix4fv(glGetUniformLocation(m_program, "vMVPMatrix"), 1, GL_FALSE, identity);
        const char* samplers[3] = {"SamplerY", "SamplerU", "SamplerV"};
        for (int i = 0; i < 3; ++i) {
            // The sampler takes a texture unit number, not a texture name: unit i holds plane i
            // from the upload loop.
            glUniform1i(glGetUniformLocation(m_program, samplers[i]), i);
        }
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        m_view.present();
        GLContext::setCurrent(nullptr);
    }

private:
    std::unique_ptr<GLContext> m_context;
    FinishView m_view;
    GLuint m_fb = 0;
    GLuint m_rb = 0;
    GLuint m_program = 0;
    GLuint m_textures[3] = {};
};

double fps(int frames, Clock::time_point since)
{
    return frames / std::chrono::duration<double>(Clock::now() - since).count();
}

void BM_Render(benchmark::State& state)
{
    Picture picture;
    FinishView view;
    CVideoOpenGLES render;
    render.AddWindow(&view);
    BareLoop bare;
    CYuvConvert packed;
    // Packing for the bare side happens once here, outside the timed loops. The first Render also
    // keeps one-time setup out of the measured frames.
    if (!bare.open() || !packed.Convert(&picture.out) || render.Render(&picture.out, nullptr) != 1) {
        state.SkipWithError("no OpenGL ES context");
        return;
    }
    double bestOurs = 0;
    double bestBare = 0;
    // Both sides run in each iteration, so a slow spell of the machine is likelier to touch both.
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < kFramesPerRun; ++i) {
            render.Render(&picture.out, nullptr);
        }
        // Keeping the fastest run drops those slowed by other load.
        bestOurs = std::max(bestOurs, fps(kFramesPerRun, t0));
        t0 = Clock::now();
        for (int i = 0; i < kFramesPerRun; ++i) {
            bare.draw(packed.GetData());
        }
        bestBare = std::max(bestBare, fps(kFramesPerRun, t0));
    }
    state.counters["ours_fps"] = bestOurs;
    state.counters["bare_fps"] = bestBare;
    // Above 1 means the renderer is faster. The two bests may come from different iterations.
    state.counters["ratio"] = bestOurs / bestBare;
}

// The time per iteration covers both loops, 120 frames together; the counters separate them.
BENCHMARK(BM_Render)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
