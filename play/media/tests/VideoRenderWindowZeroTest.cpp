// Window 0 of the video render: cleared through its view without a draw,
// and its zoom and pan answered without waiting for a picture being drawn.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "play/media/tests/GLFixtures.h"

namespace pmtest {
namespace {

class RenderWindowZero : public ::testing::Test {
protected:
    void SetUp() override { REQUIRE_GL(); }
    TestPicture picture = quadrantPicture(64, 48);
    DEC_OUTPUT_PARAM p = picture.output();
};

// A view that may be one that cannot show a colour by itself.
class FillView : public OffscreenView {
public:
    FillView(int width, int height, bool fills = true) : OffscreenView(width, height), m_fills(fills) {}
    bool fill(float red, float green, float blue, float alpha) override
    {
        return m_fills && OffscreenView::fill(red, green, blue, alpha);
    }

private:
    bool m_fills;
};

bool AllOneColour(const Image& image, uint8_t r, uint8_t g, uint8_t b)
{
    if (image.width < 1 || image.height < 1) {
        return false;
    }
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* px = image.pixel(x, y);
            if (px[0] != r || px[1] != g || px[2] != b || px[3] != 255) {
                return false;
            }
        }
    }
    return true;
}

TEST_F(RenderWindowZero, ClearShowsBlackThroughTheViewWithoutADraw)
{
    CVideoRender render;
    FillView view(40, 30);
    // Earlier content of the view (a previous player's last picture).
    ASSERT_TRUE(view.fill(1, 0, 0, 1));
    ASSERT_EQ(view.presentCount(), 1);

    ASSERT_EQ(render.AddWindow(&view, 0, nullptr), 0);
    render.CleanScreen(0, 0, 0, 1, 0);
    EXPECT_EQ(view.presentCount(), 2);
    EXPECT_TRUE(AllOneColour(view.lastImage(), 0, 0, 0));

    ASSERT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(quarters(view.lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));
    // A clear of a window that drew shows black as well; the next picture
    // draws over it.
    render.CleanScreen(0, 0, 0, 1, 0);
    EXPECT_TRUE(AllOneColour(view.lastImage(), 0, 0, 0));
    EXPECT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(quarters(view.lastImage()), (std::vector<Quadrant>{RED, GREEN, BLUE, WHITE}));

    // In the background nothing is shown; after a stop (no renderer)
    // nothing is cleared.
    const int presents = view.presentCount();
    view.setBackground(true);
    render.CleanScreen(0, 0, 0, 1, 0);
    EXPECT_EQ(view.presentCount(), presents);
    view.setBackground(false);
    render.Close();
    render.CleanScreen(0, 0, 0, 1, 0);
    EXPECT_EQ(view.presentCount(), presents);
}

// A view that cannot show a colour by itself is cleared with OpenGL ES, at
// once.
TEST_F(RenderWindowZero, ClearDrawsWhereTheViewCannotFill)
{
    CVideoRender render;
    FillView view(32, 32, false);
    ASSERT_EQ(render.AddWindow(&view, 0, nullptr), 0);
    render.CleanScreen(0, 0, 0, 1, 0);
    EXPECT_EQ(view.presentCount(), 1);
    EXPECT_TRUE(AllOneColour(view.lastImage(), 0, 0, 0));
    EXPECT_EQ(render.Render(&p, 0), 1);
    EXPECT_EQ(view.presentCount(), 2);
}

// Zoom and pan kept across draws; zeros without a renderer.
TEST_F(RenderWindowZero, ZoomAndPanAcrossDrawsAndStops)
{
    CVideoRender render;
    OffscreenView view(32, 32);
    render.Scale(2, 0);  // no renderer yet: nothing
    EXPECT_EQ(render.GetScale(0), 0.0f);
    ASSERT_EQ(render.AddWindow(&view, 0, nullptr), 0);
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

// Asking for a window's zoom and pan while a picture is being drawn (the
// draw callback holds the drawing thread inside Render, with the render's
// lock) answers at once.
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

TEST_F(RenderWindowZero, ZoomIsAnsweredWhileAPictureIsDrawn)
{
    CVideoRender render;
    OffscreenView view(32, 32);
    Holding hold;
    std::promise<void> release;
    hold.released = release.get_future().share();
    render.SetVideoRenderCallback(&hold, 0);
    ASSERT_EQ(render.AddWindow(&view, 0, nullptr), 0);
    render.Scale(2, 0);
    std::thread drawing([&] { render.Render(&p, 0); });
    hold.entered.get_future().wait();
    std::future<std::vector<float>> asked = std::async(std::launch::async, [&] {
        return std::vector<float>{render.GetScale(0), render.GetTranslateX(0), render.GetTranslateY(0)};
    });
    // Answered while the drawing thread is still held.
    const bool answered = asked.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    drawing.join();
    ASSERT_TRUE(answered);
    EXPECT_EQ(asked.get(), (std::vector<float>{2.0f, 0.0f, 0.0f}));
}

}  // namespace
}  // namespace pmtest
