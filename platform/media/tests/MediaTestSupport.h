// What the media layer's tests share: an app with one screen holding a
// video cell (a control whose layer is the drawable layer, set up as the
// app's render views are), planar YUV pictures for the play engine, the
// engine's log lines of a call, and skips when the machine lacks OpenGL ES
// or a tool.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/Log/MobileLog.h"
#include "platform/driver/AppTest.h"
#include "platform/gl/GLContext.h"
#include "platform/media/Media.h"
#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "play/core/SFUtils.h"
#include "play/media/PlayMedia.h"

namespace talvo::platform::media::test {

namespace fd = foundation;
using driver::Outcome;

// The app's video surface: a control whose layer is the drawable layer,
// opaque, no retained backing, RGBA8; it draws nothing itself.
class VideoCell : public ui::Control {
public:
    explicit VideoCell(ui::Rect frame) : ui::Control(frame)
    {
        auto& layer = static_cast<EAGLLayer&>(this->layer());
        layer.setOpaque(true);
        layer.setDrawableProperties(
            {{kEAGLDrawablePropertyRetainedBacking, "0"}, {kEAGLDrawablePropertyColorFormat, kEAGLColorFormatRGBA8}});
    }

protected:
    std::shared_ptr<ui::Layer> makeLayer() const override { return std::make_shared<EAGLLayer>(); }
};

// One window whose root screen's view the test fills.
class OneScreenApp : public fd::ApplicationDelegate {
public:
    bool didFinishLaunching(fd::Application&, const fd::Value&) override
    {
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        screen = std::make_shared<ui::ViewController>();
        window->setRootViewController(screen);
        return true;
    }
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> screen;
};

class MediaAppTest : public driver::test::AppTest {
protected:
    void SetUp() override
    {
        m_app = std::make_shared<OneScreenApp>();
        startApp(m_app);
    }
    ui::View& root() { return m_app->screen->view(); }
    std::shared_ptr<VideoCell> addCell(ui::Rect frame)
    {
        auto cell = std::make_shared<VideoCell>(frame);
        root().addSubview(cell);
        fd::MainLoop::settle();
        return cell;
    }

    std::shared_ptr<OneScreenApp> m_app;
};

// A planar 4:2:0 picture with padded rows, as decoders leave it.
struct YuvPicture {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::vector<uint8_t> y, u, v;

    YuvPicture(int w, int h, const std::function<uint8_t(int, int)>& luma,
               const std::function<std::pair<uint8_t, uint8_t>(int, int)>& chroma)
        : width(w), height(h), stride(w + 16)
    {
        y.assign(static_cast<size_t>(stride) * h, 0);
        u.assign(static_cast<size_t>(stride / 2) * (h / 2), 0);
        v.assign(u.size(), 0);
        for (int r = 0; r < h; ++r)
            for (int c = 0; c < w; ++c) y[static_cast<size_t>(r) * stride + c] = luma(c, r);
        for (int r = 0; r < h / 2; ++r)
            for (int c = 0; c < w / 2; ++c) {
                auto [cu, cv] = chroma(c, r);
                u[static_cast<size_t>(r) * (stride / 2) + c] = cu;
                v[static_cast<size_t>(r) * (stride / 2) + c] = cv;
            }
    }

    DEC_OUTPUT_PARAM output()
    {
        DEC_OUTPUT_PARAM p{};
        p.pY = y.data();
        p.pU = u.data();
        p.pV = v.data();
        p.nYStride = stride;
        p.nUStride = p.nVStride = stride / 2;
        p.nYWidth = width;
        p.nUWidth = p.nVWidth = width / 2;
        p.nYHeight = height;
        p.nUHeight = p.nVHeight = height / 2;
        p.nIsUseful = 1;
        return p;
    }

    // Y, U, V without padding.
    std::string packed() const
    {
        std::string out;
        for (int r = 0; r < height; ++r) out.append(reinterpret_cast<const char*>(&y[static_cast<size_t>(r) * stride]), width);
        for (const auto* plane : {&u, &v})
            for (int r = 0; r < height / 2; ++r)
                out.append(reinterpret_cast<const char*>(&(*plane)[static_cast<size_t>(r) * (stride / 2)]), width / 2);
        return out;
    }
};

// A picture of one colour (0xAARRGGBB, premultiplied).
inline std::shared_ptr<ui::Image> solidImage(int w, int h, uint32_t argb, double scale = 1)
{
    auto b = std::make_shared<ui::Bitmap>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) std::memcpy(b->data() + y * b->stride() + x * 4, &argb, 4);
    b->markDirty();
    return ui::Image::withBitmap(b, scale);
}

// A flat grey picture.
inline YuvPicture flatPicture(int w, int h)
{
    return YuvPicture(w, h, [](int, int) { return uint8_t{128}; }, [](int, int) { return std::pair<uint8_t, uint8_t>{128, 128}; });
}

// The play engine's log lines written while fn runs.
inline std::string engineLog(const std::function<void()>& fn)
{
    setMobileLogLevel(Talvo::Mobile::LOG_LEVEL_ALL, "PlayEngine");
    Talvo::Play::VC6LogTrace::SetMobileLogOutput(true);
    std::string out = talvo::test::captureStdout(fn);
    Talvo::Play::VC6LogTrace::SetMobileLogOutput(false);
    return out;
}

inline bool haveGL()
{
    static const bool have = gl::GLContext::create() != nullptr;
    return have;
}

#define REQUIRE_GL()                                                         \
    if (!::talvo::platform::media::test::haveGL()) {                         \
        GTEST_SKIP() << "no OpenGL ES 2.0 context (Mesa's surfaceless EGL)"; \
    }

#define REQUIRE_PROGRAM(name)                                 \
    if (!talvo::test::haveProgram(name)) {                    \
        GTEST_SKIP() << name << " is needed for this test";   \
    }

}  // namespace talvo::platform::media::test
