// Window 0 bound for play: its renderer bound to the view (the OpenGL ES
// set-up) by the first picture on the drawing thread, and window 0's zoom
// and pan answered without waiting for a picture being drawn.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "play/media/tests/GLFixtures.h"

namespace pmtest {
namespace {

class RenderBind : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_GL(); }
    TestPicture picture = quadrantPicture(64, 48);
    DEC_OUTPUT_PARAM p = picture.output();
};

// A view that notes the threads its drawable storage was made on (the
// OpenGL ES set-up of a renderer bound to it).
class ThreadView : public OffscreenView {
public:
    using OffscreenView::OffscreenView;
    bool allocateStorage() override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_threads.push_back(std::this_thread::get_id());
        return OffscreenView::allocateStorage();
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_threads;
    }

private:
    std::mutex m_lock;
    std::vector<std::thread::id> m_threads;
};

TEST_F(RenderBind, FirstPictureBindsTheRendererOnTheDrawingThread)
{
    CVideoRender render;
    ThreadView view(40, 30);
    EXPECT_EQ(render.BindMainWindow(&view), 0);
    // A renderer that answers at once, but no OpenGL ES set-up here.
    ASSERT_NE(render.GetRender(0), nullptr);
    EXPECT_FLOAT_EQ(render.GetScale(0), 1.0f);
    EXPECT_TRUE(view.threads().empty());
    EXPECT_EQ(view.presentCount(), 0);

    int drawn = 0;
    std::thread::id drawer;
    std::thread drawing([&] {
        drawer = std::this_thread::get_id();
        drawn = render.Render(&p, 0);
    });
    drawing.join();
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(view.threads(), std::vector<std::thread::id>{drawer});
    EXPECT_EQ(quarters(view.lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));
    EXPECT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(view.threads().size(), 1u);  // bound once

    // A new play after a stop: made again, bound again by the next picture.
    render.Close();
    EXPECT_EQ(render.GetRender(0), nullptr);
    EXPECT_EQ(render.BindMainWindow(&view), 0);
    EXPECT_EQ(view.threads().size(), 1u);
    EXPECT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(view.threads().size(), 2u);
    EXPECT_EQ(view.presentCount(), 3);

    // With a bound renderer, binding rebinds it to the new view at once.
    ThreadView other(40, 30);
    ISFVideoRender* made = render.GetRender(0);
    EXPECT_EQ(render.BindMainWindow(&other), 0);
    EXPECT_EQ(render.GetRender(0), made);
    EXPECT_EQ(other.threads().size(), 1u);
    EXPECT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(other.presentCount(), 1);
    EXPECT_EQ(view.presentCount(), 3);
}

// Zoom and pan before the first picture reach the renderer and stay when
// it is bound; without a renderer they answer zeros.
TEST_F(RenderBind, ZoomAndPanBeforeAndAfterTheFirstPicture)
{
    CVideoRender render;
    OffscreenView view(32, 32);
    render.Scale(2, 0);  // no renderer yet: nothing
    EXPECT_EQ(render.GetScale(0), 0.0f);
    render.BindMainWindow(&view);
    render.Scale(2, 0);
    render.Translate(0.5f, -0.25f, 0);
    EXPECT_FLOAT_EQ(render.GetScale(0), 2.0f);
    EXPECT_FLOAT_EQ(render.GetTranslateX(0), 0.5f);
    EXPECT_FLOAT_EQ(render.GetTranslateY(0), -0.25f);
    ASSERT_EQ(render.Render(&p, 0), 1);
    EXPECT_FLOAT_EQ(render.GetScale(0), 2.0f);
    EXPECT_FLOAT_EQ(render.GetTranslateX(0), 0.5f);
    render.SetIdentity(0);
    EXPECT_FLOAT_EQ(render.GetScale(0), 1.0f);
    EXPECT_FLOAT_EQ(render.GetTranslateX(0), 0.0f);
    EXPECT_FLOAT_EQ(render.GetTranslateY(0), 0.0f);
    render.Scale(3, 0);
    render.Close();
    EXPECT_EQ(render.GetScale(0), 0.0f);
    EXPECT_EQ(render.GetTranslateX(0), 0.0f);
    EXPECT_EQ(render.GetTranslateY(0), 0.0f);
}

// Asking for window 0's zoom while a picture is being drawn (the draw
// callback holds the drawing thread inside Render) answers at once.
class Holding : public ISFVideoRenderCallback {
public:
    int onVideoDraw(void*, void*, void*) override
    {
        entered.set_value();
        // Bounded only so that a regression fails instead of hanging.
        released.wait_for(std::chrono::seconds(30));
        return 0;
    }
    std::promise<void> entered;
    std::shared_future<void> released;
};

TEST_F(RenderBind, ZoomIsAnsweredWhileAPictureIsDrawn)
{
    CVideoRender render;
    OffscreenView view(32, 32);
    Holding hold;
    std::promise<void> release;
    hold.released = release.get_future().share();
    render.SetVideoRenderCallback(&hold, 0);
    render.BindMainWindow(&view);
    std::thread drawing([&] { render.Render(&p, 0); });
    hold.entered.get_future().wait();
    std::atomic<bool> answered{false};
    float scale = -1;
    std::thread asking([&] {
        scale = render.GetScale(0);
        answered = true;
    });
    // The asking thread finishes while the drawing thread is still held.
    asking.join();
    EXPECT_TRUE(answered);
    EXPECT_FLOAT_EQ(scale, 1.0f);
    release.set_value();
    drawing.join();
}

}  // namespace
}  // namespace pmtest
