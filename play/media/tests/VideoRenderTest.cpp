// The video render: windows by index with their source rectangles, the
// renderer made on demand, the auxiliary window, closing and the draw
// callback, drawn into offscreen views.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <future>
#include <thread>

#include "play/media/tests/GLFixtures.h"

namespace pmtest {
namespace {

class Recorder : public ISFVideoRenderCallback {
public:
    int onVideoDraw(void* view, void* context, void* user) override
    {
        ++calls;
        lastView = view;
        lastUser = reinterpret_cast<intptr_t>(user);
        hadContext = context != nullptr && GLContext::current() == context;
        return 5;
    }
    int calls = 0;
    void* lastView = nullptr;
    intptr_t lastUser = -1;
    bool hadContext = false;
};

class Render : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_GL(); }
    TestPicture picture = quadrantPicture(64, 48);
    DEC_OUTPUT_PARAM p = picture.output();
};

TEST_F(Render, NothingBeforeAWindowThenWindowZeroDraws)
{
    CVideoRender render;
    EXPECT_EQ(render.Render(&p, 0), -1);
    EXPECT_EQ(render.GetRender(0), nullptr);
    EXPECT_EQ(render.RenderLastFrame(), -1);
    EXPECT_EQ(render.GetScale(0), 0.0f);

    OffscreenView view(40, 30);
    EXPECT_EQ(render.AddWindow(&view, 0, nullptr), 0);
    ASSERT_NE(render.GetRender(0), nullptr);
    EXPECT_EQ(render.Render(nullptr, 0), -1);
    DEC_OUTPUT_PARAM empty = p;
    empty.nYWidth = 0;
    EXPECT_EQ(render.Render(&empty, 0), -1);
    EXPECT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(render.GetLastWidth(), 64);
    EXPECT_EQ(render.GetLastHeight(), 48);
    EXPECT_EQ(quarters(view.lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));
    // Any index but 16 draws window 0.
    EXPECT_EQ(render.Render(&p, 3), 1);
    EXPECT_EQ(view.presentCount(), 2);
    EXPECT_EQ(render.RenderLastFrame(), 0);
    EXPECT_EQ(render.Refresh(), 0);

    // Closing destroys the renderers; the view stays, so the next picture
    // makes window 0's renderer again (with the kept vertical-sync flag).
    EXPECT_EQ(render.Close(), 0);
    EXPECT_EQ(render.GetRender(0), nullptr);
    EXPECT_EQ(render.VerticalSyncEnable(1), 0);
    EXPECT_EQ(render.Render(&p, 0), 1);
    EXPECT_NE(render.GetRender(0), nullptr);
    EXPECT_EQ(view.presentCount(), 3);
}

TEST_F(Render, SourceRectanglesOfMainAndExtraWindows)
{
    CVideoRender render;
    OffscreenView main(40, 30);
    OffscreenView extra(40, 30);
    // Only left and top set: window 0 is not cropped ...
    __SF_RECT leftTop = {32, 24, 0, 0};
    ASSERT_EQ(render.AddWindow(&main, 0, &leftTop), 0);
    __SF_RECT bottomRight = {32, 24, 64, 48};
    ASSERT_EQ(render.AddWindow(&extra, 1, &bottomRight), 0);
    ASSERT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(quarters(main.lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));
    EXPECT_EQ(quarters(extra.lastImage()), (std::vector<Quadrant>{WHITE, WHITE, WHITE, WHITE}));
    // ... while on an extra window the same rectangle crops.
    ASSERT_EQ(render.AddWindow(&extra, 1, &leftTop), 0);
    ASSERT_EQ(render.Render(&p, 0), 1);
    EXPECT_NE(quarters(extra.lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));

    // Window 0 cropped to its top-left quarter; a second AddWindow without
    // a rectangle keeps it. On window 1 it clears the rectangle.
    __SF_RECT topLeft = {0, 0, 32, 24};
    ASSERT_EQ(render.AddWindow(&main, 0, &topLeft), 0);
    ASSERT_EQ(render.AddWindow(&main, 0, nullptr), 0);
    ASSERT_EQ(render.AddWindow(&extra, 1, nullptr), 0);
    ASSERT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(quarters(main.lastImage()), (std::vector<Quadrant>{RED, RED, RED, RED}));
    EXPECT_EQ(quarters(extra.lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));

    // Removing window 0 keeps its renderer and view: still drawn. Removing
    // window 1 destroys its renderer.
    EXPECT_EQ(render.DelWindow(&main, 0), 0);
    EXPECT_EQ(render.DelWindow(&extra, 1), 0);
    EXPECT_EQ(render.GetRender(1), nullptr);
    const int extraShown = extra.presentCount();
    ASSERT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(quarters(main.lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));
    EXPECT_EQ(extra.presentCount(), extraShown);
}

TEST_F(Render, AuxiliaryWindowIsDrawnOnlyByItsIndex)
{
    CVideoRender render;
    OffscreenView main(32, 32);
    OffscreenView aux(32, 32);
    render.AddWindow(&main, 0, nullptr);
    EXPECT_EQ(render.Render(&p, kRenderAuxWindow), 0);  // not in use: nothing
    EXPECT_EQ(main.presentCount(), 0);
    render.AddWindow(&aux, kRenderAuxWindow, nullptr);
    EXPECT_EQ(render.Render(&p, kRenderAuxWindow), 0);
    EXPECT_EQ(aux.presentCount(), 1);
    EXPECT_EQ(main.presentCount(), 0);
    EXPECT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(aux.presentCount(), 1);
    EXPECT_EQ(main.presentCount(), 1);
}

TEST_F(Render, ZoomPanAndClearingReachTheWindowsRenderer)
{
    CVideoRender render;
    OffscreenView view(32, 32);
    render.Scale(2, 0);  // no renderer yet: nothing
    EXPECT_EQ(render.GetScale(0), 0.0f);
    render.AddWindow(&view, 0, nullptr);
    render.Scale(2, 0);
    render.Translate(0.5f, -0.25f, 0);
    EXPECT_FLOAT_EQ(render.GetScale(0), 2.0f);
    EXPECT_FLOAT_EQ(render.GetTranslateX(0), 0.5f);
    EXPECT_FLOAT_EQ(render.GetTranslateY(0), -0.25f);
    render.SetIdentity(0);
    EXPECT_FLOAT_EQ(render.GetScale(0), 1.0f);
    EXPECT_EQ(render.GetTranslateX(5), 0.0f);
    render.CleanScreen(0, 0, 1, 1, 0);
    EXPECT_EQ(classify(view.lastImage().pixel(16, 16)), BLUE);
    EXPECT_EQ(render.ViewResolutionChanged(1, 2, 3), 0);
}

TEST_F(Render, DrawCallbackOfAWindow)
{
    CVideoRender render;
    OffscreenView view(32, 32);
    Recorder recorder;
    render.SetVideoRenderCallback(&recorder, 0);  // recorded before the renderer exists
    render.AddWindow(&view, 0, nullptr);
    ASSERT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.lastView, &view);
    EXPECT_EQ(recorder.lastUser, 0);
    EXPECT_TRUE(recorder.hadContext);
    EXPECT_EQ(render.onVideoDraw(&view, nullptr, reinterpret_cast<void*>(intptr_t{0})), 5);
    EXPECT_EQ(render.onVideoDraw(&view, nullptr, reinterpret_cast<void*>(intptr_t{4})), 0);  // no renderer
    render.SetVideoRenderCallback(nullptr, 0);
    ASSERT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(recorder.calls, 2);
}

// A draw callback that holds the drawing (and with it the render's lock)
// until released.
class HeldDraw : public ISFVideoRenderCallback {
public:
    int onVideoDraw(void*, void*, void*) override
    {
        inside.set_value();
        release.get_future().wait();
        return 1;
    }
    std::promise<void> inside;
    std::promise<void> release;
};

TEST_F(Render, ZoomAndPanReadsDoNotWaitForAPictureBeingDrawn)
{
    CVideoRender render;
    OffscreenView view(32, 32);
    render.AddWindow(&view, 0, nullptr);
    render.Scale(3, 0);
    render.Translate(0.5f, 0.25f, 0);
    HeldDraw held;
    render.SetVideoRenderCallback(&held, 0);
    auto inside = held.inside.get_future();
    std::thread drawer([&] { render.Render(&p, 0); });
    inside.wait();
    // The drawing thread holds the lock now: the reads answer all the same.
    auto reads = std::async(std::launch::async, [&] {
        return std::array<float, 4>{render.GetScale(0), render.GetTranslateX(0), render.GetTranslateY(0),
                                    render.GetScale(kRenderWindowCount)};
    });
    const bool answered = reads.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    held.release.set_value();
    drawer.join();
    ASSERT_TRUE(answered) << "a zoom read waited for the drawing";
    const auto r = reads.get();
    EXPECT_FLOAT_EQ(r[0], 3.0f);
    EXPECT_FLOAT_EQ(r[1], 0.5f);
    EXPECT_FLOAT_EQ(r[2], 0.25f);
    EXPECT_EQ(r[3], 0.0f);  // no such window
    // A closed renderer reads as none; a new one starts unmoved.
    render.SetVideoRenderCallback(nullptr, 0);
    render.Close();
    EXPECT_EQ(render.GetScale(0), 0.0f);
    EXPECT_EQ(render.GetTranslateX(0), 0.0f);
    render.AddWindow(&view, 0, nullptr);
    EXPECT_FLOAT_EQ(render.GetScale(0), 1.0f);
    EXPECT_EQ(render.GetTranslateY(0), 0.0f);
}

}  // namespace
}  // namespace pmtest
