// What the media layer's tests share: an app with one screen holding a
// video cell (a control whose layer is the drawable layer, set up as the
// app's render views are), pictures, and skips when the machine lacks a
// tool.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tools/testsupport/AppTest.h"
#include "platform/gl/GLContext.h"
#include "platform/media/Media.h"
#include "platform/ui/Control.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "play/core/SFUtils.h"
#include "play/media/PlayMedia.h"
#include "play/media/tests/GLFixtures.h"

namespace talvo::platform::media::test {

namespace fd = foundation;
using driver::Outcome;
// Decoded pictures, the engine's log lines and the OpenGL ES skip are the
// play engine's drawing tests' own.
using pmtest::engineLog;
using pmtest::gradientPicture;
using pmtest::haveGL;
using pmtest::TestPicture;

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
inline TestPicture flatPicture(int w, int h)
{
    return TestPicture(w, h, [](int, int, uint8_t& y) { y = 128; }, [](int, int, uint8_t& u, uint8_t& v) { u = v = 128; });
}

#define REQUIRE_PROGRAM(name)                                 \
    if (!talvo::test::haveProgram(name)) {                    \
        GTEST_SKIP() << name << " is needed for this test";   \
    }

}  // namespace talvo::platform::media::test
