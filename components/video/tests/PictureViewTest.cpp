// The picture cell of picture playback and the video surface: the zoom kept
// between 1 and 10 (at 1 on a cell that does not zoom) by pinches and by the
// zoom steps; cell 0's centre button kept on the cell's centre, its images
// and its taps; the picture-area taps; the "no pictures" image of an empty
// cell with the selection frame and cover; and a picture the play engine
// draws into the video surface, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "components/video/QXPictureView.h"
#include "components/video/QXVideoWnd.h"
#include "components/video/tests/VideoTestSupport.h"
#include "platform/driver/Driver.h"
#include "platform/media/DrawableLayer.h"
#include "platform/ui/Controls.h"
#include "play/media/tests/GLFixtures.h"

namespace videotest {
namespace {

namespace media = ::talvo::platform::media;

// Three different opaque colours let one pixel tell which image was drawn: blue for open, green
// for refresh, red for the empty cell.
constexpr uint32_t kOpenArgb = 0xff0000ff, kRefreshArgb = 0xff00ff00, kEmptyArgb = 0xffff0000;

// Both callbacks write to one list, so a test sees their order as well as which of them a tap
// caused. The number is the tag of the cell that reports.
struct TapRecorder : QXPictureViewDelegate {
    std::vector<std::string> calls;
    void QXPictureView_Tag(QXPictureView&, int tag) override
    {
        calls.push_back("picture(" + std::to_string(tag) + ")");
    }
    void QXPictureViewChoose(QXPictureView&, int tag) override
    {
        calls.push_back("choose(" + std::to_string(tag) + ")");
    }
};

// The four cell colours set here differ from each other and from the image colours, so a pixel
// read back from a drawing has one possible source.
class PictureCellTest : public PlatformTest {
protected:
    void SetUp() override
    {
        PlatformTest::SetUp();
        putImage("livepreview_body_openvideo_n", 30, 30, kOpenArgb);
        putImage("livepreview_body_refresh_n", 30, 30, kRefreshArgb);
        putImage("common_body_noprojects_n", 90, 90, kEmptyArgb);
        colors.background = ui::Color::rgb(0x203040);
        colors.selectedBackground = ui::Color::rgb(0x605040);
        colors.dividingLine = ui::Color::rgb(0x123456);
        colors.selectedFrame = ui::Color::rgb(0xff8000);
    }
    void TearDown() override
    {
        // The cells leave the screen and are released before the base class is torn down, the
        // reverse of the order in which they were set up.
        for (auto& cell : cells) cell->removeFromSuperview();
        cells.clear();
        PlatformTest::TearDown();
    }
    // A cell on the screen, its index and tag `index`, reporting to `taps`.
    QXPictureView& addCell(int index, bool zoomable, ui::Rect frame)
    {
        auto cell = std::make_shared<QXPictureView>();
        // The cell is initialised before its index is set, because index 0 gives the cell its
        // centre button. The tag is what the driver's "#1" form finds and what the tap callbacks
        // report.
        cell->initWithFrame(frame, zoomable, colors);
        cell->setTag(index);
        cell->setNIndex(index);
        cell->setDelegate(&taps);
        screen->view().addSubview(cell);
        cells.push_back(cell);
        // The cell is settled before it is handed back, so tests measure frames that have been
        // laid out.
        settle();
        return *cell;
    }
    static ui::ImageView* centerButton(const QXPictureView& cell)
    {
        // A cell without the button gives null here, as does a view with this tag that is not an
        // image view, since the cast of a null or unrelated pointer is null.
        return dynamic_cast<ui::ImageView*>(cell.viewWithTag(QXPictureView::kCenterButtonTag));
    }
    static std::string imageOf(const ui::ImageView* view)
    {
        // A missing view and a view without an image both read "(none)", so a comparison fails
        // with a message and not with a null dereference.
        return view && view->image() ? view->image()->name() : std::string("(none)");
    }
    // A pixel of the cell's own drawing at a point of the cell (0xAARRGGBB).
    static uint32_t drawnAt(const QXPictureView& cell, double x, double y)
    {
        auto drawing = cell.drawing();
        // 0 is fully transparent and so differs from each of the opaque colours that the tests
        // look for.
        if (!drawing) return 0;
        // Callers give points but the drawing is in pixels. If a cell 160 points wide has a
        // drawing 320 pixels wide, the scale is 2 and the point (80, 60) reads the pixel (160,
        // 120).
        const double scale = drawing->width() / cell.bounds().width();
        return drawing->pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
    }

    QXPictureViewColors colors;
    TapRecorder taps;
    std::vector<std::shared_ptr<QXPictureView>> cells;
    talvo::platform::driver::Driver driver;
};

TEST_F(PictureCellTest, TheZoomStaysBetweenOneAndTenAndAtOneOnACellThatDoesNotZoom)
{
    QXPictureView& zooming = addCell(1, true, ui::Rect(0, 64, 160, 120));
    QXPictureView& fixed = addCell(2, false, ui::Rect(160, 64, 160, 120));
    // The scroll view is inset by 2 on the left and right and by 4 at the top, and reaches the
    // bottom edge: 160 - 4 = 156 wide, 120 - 4 = 116 high.
    EXPECT_EQ(zooming.pictureFrame()->frame(), ui::Rect(2, 4, 156, 116));
    // The selection cover takes the scroll view's bounds, in the cell.
    EXPECT_EQ(zooming.selectedBackground()->frame(), ui::Rect(0, 0, 156, 116));
    // The cases build on each other: each action starts from the zoom the case before it left, so
    // their order matters.
    struct Case {
        const char* what;
        std::function<void(QXPictureView&)> act;
        double zoom;  // of the zoomable cell; the other stays at 1
    };
    // steps() takes a pointer to a member function, so one helper serves zoomin, zoomout and
    // ResetPicture.
    auto steps = [](int n, void (QXPictureView::*step)()) {
        return [n, step](QXPictureView& cell) {
            for (int i = 0; i < n; ++i) (cell.*step)();
        };
    };
    // A pinch multiplies the present zoom. The ASSERT inside the lambda leaves just the lambda
    // when it fails, so the checks after the action still run.
    auto pinch = [this](double scale) {
        return [this, scale](QXPictureView& cell) {
            ASSERT_TRUE(driver.pinch("#" + std::to_string(cell.tag()), scale).ok);
        };
    };
    // The values fit steps that multiply by 1.1 and 0.9: thirty more steps in from 1.1 would pass
    // 19 without the limit, and one step out from 10 gives 9. For the pinches, 3 * 20 = 60 is held
    // at 10, and 10 * 0.01 = 0.1 is raised to 1.
    const Case cases[] = {
        {"one step in", steps(1, &QXPictureView::zoomin), 1.1},
        {"thirty steps in", steps(30, &QXPictureView::zoomin), 10},
        {"a step out from the top", steps(1, &QXPictureView::zoomout), 9},
        {"reset", steps(1, &QXPictureView::ResetPicture), 1},
        {"a step out at the bottom", steps(1, &QXPictureView::zoomout), 1},
        {"a pinch of 3", pinch(3), 3},
        {"a pinch of 20 more", pinch(20), 10},
        {"a pinch of 0.01", pinch(0.01), 1},
    };
    for (const Case& c : cases) {
        for (QXPictureView* cell : {&zooming, &fixed}) c.act(*cell);
        settle();
        EXPECT_NEAR(zooming.pictureFrame()->zoomScale(), c.zoom, 1e-9) << c.what;
        // The background is the view that grows inside the scroll view, so its width has to follow
        // the zoom: 156 at 1 and 1560 at 10. On the fixed cell it stays at 156 through the same
        // actions.
        EXPECT_NEAR(zooming.background()->frame().width(), 156 * c.zoom, 1e-6) << c.what;
        EXPECT_EQ(fixed.pictureFrame()->zoomScale(), 1) << c.what;
        EXPECT_EQ(fixed.background()->frame().width(), 156) << c.what;
    }
    // As in UIKit, a scroll view zooms the view its delegate returns here, and null means no zoom.
    // That is how the fixed cell stays at 1 even when it is pinched.
    EXPECT_EQ(zooming.viewForZoomingInScrollView(*zooming.pictureFrame()), zooming.background());
    EXPECT_EQ(fixed.viewForZoomingInScrollView(*fixed.pictureFrame()), nullptr);
}

TEST_F(PictureCellTest, CellZerosCentreButtonStaysCentredShowsItsImagesAndReportsTaps)
{
    QXPictureView& first = addCell(0, false, ui::Rect(0, 64, 160, 120));
    QXPictureView& second = addCell(1, true, ui::Rect(160, 64, 160, 120));
    ui::ImageView* button = centerButton(first);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(centerButton(second), nullptr) << "only cell 0 has a centre button";
    // The button has the image's size of 30 x 30 and is centred: (160 - 30) / 2 = 65 and (120 -
    // 30) / 2 = 45.
    EXPECT_EQ(button->frame(), ui::Rect(65, 45, 30, 30));
    EXPECT_EQ(imageOf(button), "livepreview_body_openvideo_n");
    EXPECT_EQ(first.centerBtnShowState(), QXPictureView::kShowOpen);
    // Index 0 given again: still one button.
    first.setNIndex(0);
    int buttons = 0;
    // The subviews are counted because viewWithTag() returns a single view and would not show a
    // second button with the same tag.
    for (const auto& sub : first.subviews()) buttons += sub->tag() == QXPictureView::kCenterButtonTag ? 1 : 0;
    EXPECT_EQ(buttons, 1);

    // The cell grows, then waits: button and indicator on the new centre.
    first.setFrame(ui::Rect(0, 64, 300, 200));
    settle();
    EXPECT_EQ(button->center(), (ui::Point{150, 100}));
    // Waiting replaces the button: the indicator is created and animated while the button is
    // hidden, and stopWaitingView() drops the indicator again.
    first.startWaitingView();
    ASSERT_NE(first.waitview(), nullptr);
    EXPECT_TRUE(first.waitview()->isAnimating());
    EXPECT_TRUE(button->isHidden());
    // The cell changes size while it waits, so the hidden button must be moved too; otherwise it
    // would come back off centre. Half of 200 x 150 is (100, 75).
    first.setFrame(ui::Rect(0, 64, 200, 150));
    settle();
    EXPECT_EQ(button->center(), (ui::Point{100, 75}));
    EXPECT_EQ(first.waitview()->center(), (ui::Point{100, 75}));
    first.stopWaitingView();
    EXPECT_EQ(first.waitview(), nullptr);

    // The steps run in order on one cell. Hiding the button changes neither its image nor its
    // state, so the second step still expects the refresh values, and showing either image makes
    // the button visible again.
    struct Step {
        void (QXPictureView::*call)();
        const char* image;
        int state;
        bool hidden;
    };
    const Step steps[] = {
        {&QXPictureView::showRefreshBtn, "livepreview_body_refresh_n", QXPictureView::kShowRefresh, false},
        {&QXPictureView::hiddenCenterButton, "livepreview_body_refresh_n", QXPictureView::kShowRefresh, true},
        {&QXPictureView::showOpenBtn, "livepreview_body_openvideo_n", QXPictureView::kShowOpen, false}};
    for (const Step& s : steps) {
        (first.*s.call)();
        EXPECT_EQ(imageOf(button), s.image);
        EXPECT_EQ(first.centerBtnShowState(), s.state);
        EXPECT_EQ(button->isHidden(), s.hidden);
    }
    // On another cell the refresh image changes only the state.
    second.showRefreshBtn();
    EXPECT_EQ(second.centerBtnShowState(), QXPictureView::kShowRefresh);
    EXPECT_EQ(centerButton(second), nullptr);

    // The button, the picture area of cell 0 and cell 1 report their cell's
    // tag.
    ASSERT_TRUE(driver.tap("image:livepreview_body_openvideo_n").ok);
    // The point is on the screen: cell 0 now lies at (0, 64, 200 x 150), so this is (20, 36)
    // within it. The button covers x from 85 to 115, so the tap lands on the picture area beside
    // it.
    ASSERT_TRUE(driver.tap("20,100").ok);
    ASSERT_TRUE(driver.tap("#1").ok);
    EXPECT_EQ(taps.calls, (std::vector<std::string>{"choose(0)", "picture(0)", "picture(1)"}));
}

TEST_F(PictureCellTest, AnEmptyCellDrawsTheNoPicturesImageAndItsSelection)
{
    QXPictureView& first = addCell(0, false, ui::Rect(0, 64, 160, 120));
    QXPictureView& second = addCell(1, true, ui::Rect(160, 64, 160, 120));
    // These are the dividingLine and selectedFrame colours from SetUp() with a full alpha byte, as
    // the drawing gives them back.
    const uint32_t line = 0xff123456, frame = 0xffff8000;
    struct Case {
        const char* what;
        bool selected, pictureShown;
        uint32_t edge;    // the drawing at the left edge
        bool emptyImage;  // cell 1 draws "common_body_noprojects_n"
        bool cover;       // cell 1's tinted cover shows
    };
    // The edge depends on the selection alone and the empty image on the missing picture alone.
    // The cover needs both: it shows when the cell is selected and has no picture.
    const Case cases[] = {{"empty", false, false, line, true, false},
                          {"empty and selected", true, false, frame, true, true},
                          {"selected with a picture", true, true, frame, false, false},
                          {"a picture", false, true, line, false, false}};
    for (const Case& c : cases) {
        for (QXPictureView* cell : {&first, &second}) {
            // Hiding the background is how a cell is made to count as empty. The redraw is asked
            // for after both settings, so the pixels read below belong to this case.
            cell->background()->setHidden(!c.pictureShown);
            cell->setSelected(c.selected);
            cell->setNeedsDisplay();
        }
        settle();
        EXPECT_EQ(drawnAt(second, 0, 60), c.edge) << c.what;
        EXPECT_EQ(drawnAt(first, 0, 60), c.edge) << c.what;
        // The 90 x 90 picture in the middle of cell 1, nothing around it.
        EXPECT_EQ(drawnAt(second, 80, 60) == kEmptyArgb, c.emptyImage) << c.what;
        // The 90 x 90 image centred in 160 x 120 covers x from 35 to 125 and y from 15 to 105. So
        // (36, 16) lies just inside its corner, while x = 33 and y = 13 lie just outside.
        EXPECT_EQ(drawnAt(second, 36, 16) == kEmptyArgb, c.emptyImage) << c.what;
        EXPECT_NE(drawnAt(second, 33, 60), kEmptyArgb) << c.what;
        EXPECT_NE(drawnAt(second, 80, 13), kEmptyArgb) << c.what;
        EXPECT_EQ(!second.selectedBackground()->isHidden(), c.cover) << c.what;
        // Cell 0 shows its open button instead, and never the cover.
        EXPECT_NE(drawnAt(first, 80, 60), kEmptyArgb) << c.what;
        EXPECT_TRUE(first.selectedBackground()->isHidden()) << c.what;
        EXPECT_FALSE(centerButton(first)->isHidden()) << c.what;
    }
}

class VideoSurfaceTest : public PlatformTest {};

TEST_F(VideoSurfaceTest, APictureTheEngineDrawsIsWhatTheSurfaceReadsBack)
{
    // Without a GL context there is nothing to draw into, so the test is skipped and not failed.
    if (!pmtest::haveGL()) GTEST_SKIP() << "no OpenGL ES 2.0 context (Mesa's surfaceless EGL)";
    auto wnd = std::make_shared<QXVideoWnd>(ui::Rect(10, 80, 64, 48));
    screen->view().addSubview(wnd);
    settle();
    media::EAGLLayer* layer = media::drawableLayerOf(*wnd);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isOpaque());
    EXPECT_FALSE(layer->retainedBacking());
    EXPECT_EQ(layer->colorFormat(), media::kEAGLColorFormatRGBA8);
    // With no drawing of the view's own, the pixels read back below can come just from the layer.
    EXPECT_EQ(wnd->drawing(), nullptr) << "the view draws nothing itself";

    talvo::platform::gl::GLView* drawable = media::drawableOf(*wnd);
    ASSERT_NE(drawable, nullptr);
    const int w = drawable->pixelSize().width, h = drawable->pixelSize().height;
    // The view is 64 x 48 points and its drawable 128 x 96 pixels, two pixels to a point. The
    // loops below work in pixels.
    ASSERT_EQ(w, 128);
    ASSERT_EQ(h, 96);
    // The picture is as large as the drawable, so its quarters and those of the surface meet at
    // the same pixels.
    pmtest::TestPicture picture = pmtest::quadrantPicture(w, h);
    Talvo::Play::CVideoOpenGLES render;
    ASSERT_EQ(render.AddWindow(drawable), 1);
    DEC_OUTPUT_PARAM p = picture.output();
    ASSERT_EQ(render.Render(&p, nullptr), 1);
    // The frame is read after the renderer is closed, so the layer has to keep the last picture
    // itself; one Render() must count as one frame.
    render.Close();
    EXPECT_EQ(layer->frameCount(), 1);

    auto frame = layer->lastFrame();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width(), w);
    ASSERT_EQ(frame->height(), h);
    // Every pixel off the quarters' borders shows its quarter's colour:
    // red, green over blue, white.
    const pmtest::Quadrant quarter[4] = {pmtest::RED, pmtest::GREEN, pmtest::BLUE, pmtest::WHITE};
    // Wrong pixels are counted and checked once, so a bad picture gives one failure and not
    // thousands.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A narrow cross is left out, x from 63 to 65 and y from 47 to 49, because colours may
            // blend where the quarters meet.
            if (std::abs(x - w / 2) < 2 || std::abs(y - h / 2) < 2) continue;
            const uint32_t argb = frame->pixel(x, y);
            // The pixel is packed as 0xAARRGGBB but classify() gets bytes in the order red, green,
            // blue, alpha: 0xffff0000 becomes ff, 00, 00, ff.
            const uint8_t rgba[4] = {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8),
                                     static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 24)};
            // The index is row * 2 + column. Pixel (100, 20) is in the top right, 0 + 1 = 1,
            // green; pixel (10, 60) is in the bottom left, 2 + 0 = 2, blue.
            const int expected = (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
            if (pmtest::classify(rgba) != quarter[expected] || rgba[3] != 0xff) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace videotest
