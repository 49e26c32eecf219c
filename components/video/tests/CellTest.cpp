// The cell window and its render area: stacking, overlays and their hit
// tests, translate deltas, zoom routes, the PTZ and zoom arrows on their
// timers, and the empty cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "components/video/tests/VideoTestSupport.h"
#include "platform/driver/Driver.h"
#include "platform/media/DrawableLayer.h"
#include "platform/ui/Controls.h"

namespace videotest {
namespace {

class VideoCellTest : public GridTest {
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        putImage("open", 40, 30, 0xff0000ff);
        putImage("refresh", 40, 30, 0xff00ffff);
        putImage("replay", 20, 20, 0xffff00ff);
        for (int d = 1; d <= 8; ++d) putImage("arrow" + std::to_string(d), 10, 6, 0xffffffff);
        makeGrid(4, 4);
        auto r = playWin->getResource();
        r->setOpenImage("open");
        r->setRefreshImage("refresh");
        r->setReplayImage("replay");
        for (int d = 1; d <= 8; ++d) r->setCloudImage(d, "arrow" + std::to_string(d));
    }
    CellPlayWindow& area(int slot = 0) { return *cell(slot).getPlayWindow(); }
    // The arrows of the area: "name@x,y".
    std::string arrows(int slot = 0)
    {
        std::string out;
        for (const auto& v : area(slot).subviews()) {
            auto* image = dynamic_cast<ui::ImageView*>(v.get());
            if (!image || !image->image() || image->image()->name().rfind("arrow", 0) != 0) continue;
            out += (out.empty() ? "" : " ") + image->image()->name() + "@" + ui::formatNumber(v->frame().x()) + "," +
                   ui::formatNumber(v->frame().y());
        }
        return out;
    }
};

TEST_F(VideoCellTest, TheBarSitsAtTheBottomAndOverlapsHalfAPoint)
{
    playWin->getResource()->setToolbarHeight(20);
    cell(0).setCellWinowFrame(ui::Rect(10, 20, 200, 150));
    EXPECT_EQ(cell(0).frame(), ui::Rect(10, 20, 200, 150));
    EXPECT_EQ(area().frame(), ui::Rect(0, 0, 200, 129.5));
    EXPECT_EQ(cell(0).getToolBar()->frame(), ui::Rect(0, 129, 200, 21));
    // The video surface fills the area.
    EXPECT_EQ(cell(0).getDispalyView()->frame(), ui::Rect(0, 0, 200, 129.5));
    EXPECT_EQ(page->getPositionView(0), cell(0).getDispalyView());
}

TEST_F(VideoCellTest, TheVideoSurfaceIsAnOpaqueRgba8DrawableThatDrawsNothing)
{
    auto* layer = talvo::platform::media::drawableLayerOf(*cell(0).getDispalyView());
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->isOpaque());
    EXPECT_FALSE(layer->retainedBacking());
    EXPECT_EQ(layer->colorFormat(), talvo::platform::media::kEAGLColorFormatRGBA8);
    EXPECT_EQ(cell(0).getDispalyView()->drawing(), nullptr);
    EXPECT_EQ(area().subviews().front().get(), cell(0).getDispalyView());
}

TEST_F(VideoCellTest, EachOverlayShowsAloneAndTheEmptyCellShowsOpen)
{
    struct Step {
        void (CellWindow::*op)();
        const char* shown;
    } steps[] = {
        {&CellWindow::showOpenBtn, "open"},       {&CellWindow::showWaitProgress, "spinner"},
        {&CellWindow::showReplayBtn, "replay"},   {&CellWindow::showRefreshBtn, "refresh"},
        {&CellWindow::showRefreshBtn, "refresh"}, {&CellWindow::hideOpenBtn, "refresh"},
        {&CellWindow::hideRefreshBtn, ""},        {&CellWindow::showWaitProgress, "spinner"},
        {&CellWindow::hideAllControlBtn, ""},
    };
    for (const Step& s : steps) {
        (cell(1).*s.op)();
        EXPECT_EQ(area(1).shownOverlays(), s.shown);
    }
    // Shown twice, one refresh overlay.
    cell(1).showRefreshBtn();
    cell(1).showRefreshBtn();
    int refreshViews = 0;
    for (const auto& v : area(1).subviews())
        if (auto* iv = dynamic_cast<ui::ImageView*>(v.get()); iv && iv->image() && iv->image()->name() == "refresh")
            ++refreshViews;
    EXPECT_EQ(refreshViews, 1);

    cell(1).setToolbarText("Gate");
    cell(1).resetEmptyCell();
    EXPECT_EQ(cell(1).getToolBar()->label()->text(), "");
    EXPECT_EQ(area(1).shownOverlays(), "open");
    // Overlays are centred and stay in front of the video surface.
    ui::View* open = area(1).subviews().back().get();
    EXPECT_EQ(open->center(), (ui::Point{area(1).bounds().width() / 2, area(1).bounds().height() / 2}));
    cell(1).setCellWinowFrame(ui::Rect(0, 0, 200, 100));
    EXPECT_EQ(open->center(), (ui::Point{100, (100 - 16 - 0.5) / 2}));
}

TEST_F(VideoCellTest, HitTestsOnOverlays)
{
    // Cell 3 at (160, 120) of the page, its area 160 x 103.5: the open
    // overlay 40 x 30 at (60, 36.75) of the area.
    area(3).showOpenBtn();
    const ui::Rect open = area(3).convertRectToView(area(3).subviews().back()->frame(), page.get());
    EXPECT_EQ(open, ui::Rect(220, 156.75, 40, 30));
    struct Case {
        ui::Point at;
        bool hit;
    } cases[] = {
        {{240, 170}, true}, {{220, 170}, false}, {{260, 170}, false}, {{240, 156.75}, false}, {{221, 157}, true},
    };
    for (const Case& c : cases) {
        events().clear();
        EXPECT_EQ(area(3).hitPoint(c.at), c.hit) << ui::describe(c.at);
        EXPECT_EQ(events().joined(), c.hit ? "control(3,0)" : "") << ui::describe(c.at);
    }
    // Open and refresh both over the point: open wins.
    area(3).showRefreshBtn();
    events().clear();
    EXPECT_TRUE(area(3).hitPoint({240, 170}));
    EXPECT_EQ(events().joined(), "control(3,0)");
    // A hidden overlay is no hit; the replay overlay reports 2.
    for (const auto& v : area(3).subviews())
        if (auto* iv = dynamic_cast<ui::ImageView*>(v.get()); iv && iv->image() && iv->image()->name() != "replay")
            iv->setHidden(true);
    events().clear();
    EXPECT_FALSE(area(3).hitPoint({240, 170}));
    area(3).showReplayBtn();
    EXPECT_TRUE(area(3).hitPoint({240, 170}));
    EXPECT_EQ(events().joined(), "control(3,2)");
    // Strictly inside.
    EXPECT_FALSE(CellPlayWindow::isContainPoint(ui::Rect(0, 0, 10, 10), {10, 5}));
    EXPECT_TRUE(CellPlayWindow::isContainPoint(ui::Rect(0, 0, 10, 10), {9.99, 0.01}));
}

TEST_F(VideoCellTest, ATapTestsTheOverlaysThenSelects)
{
    area(0).showOpenBtn();
    events().clear();
    talvo::platform::driver::Driver driver;
    // The open overlay's centre on the screen: the cell's area centre.
    ASSERT_TRUE(driver.tap("image:open").ok);
    EXPECT_EQ(events().joined(), "control(0,0) click(0)");
    events().clear();
    ASSERT_TRUE(driver.tap("10,70").ok);
    EXPECT_EQ(events().joined(), "click(0)");
}

// The refresh button's words: under the button where the cell has room for
// the whole line, working as the button; gone with the button.
TEST_F(VideoCellTest, TheRefreshWordsSitUnderTheButtonWhereTheyFitAndWorkAsIt)
{
    auto words = [&]() -> ui::Label* {
        for (const auto& v : area(0).subviews())
            if (auto* label = dynamic_cast<ui::Label*>(v.get())) return label;
        return nullptr;
    };
    area(0).showRefreshBtn();
    EXPECT_EQ(words(), nullptr) << "no words set: the button alone";
    playWin->getResource()->setRefreshText("Tap to play again");
    area(0).showRefreshBtn();
    ASSERT_NE(words(), nullptr);
    EXPECT_FALSE(words()->isHidden());
    EXPECT_EQ(words()->text(), "Tap to play again");
    EXPECT_GE(words()->frame().y(), 36.75 + 30) << ui::describe(words()->frame());
    EXPECT_NEAR(words()->frame().x() + words()->frame().width() / 2, 80, 0.01);
    // The words read (4.5:1) on the cell's light surface and on a black
    // picture alike: the label's own background laid over each.
    auto luminance = [](const ui::Color& c) {
        auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.red()) + 0.7152 * channel(c.green()) + 0.0722 * channel(c.blue());
    };
    for (const ui::Color& under : {ui::Color::rgb(0xcecece), ui::Color::blackColor()}) {
        const ui::Color& plate = words()->backgroundColor();
        const double a = plate.alpha();
        const ui::Color ground(plate.red() * a + under.red() * (1 - a), plate.green() * a + under.green() * (1 - a),
                               plate.blue() * a + under.blue() * (1 - a));
        const double l1 = luminance(words()->textColor()), l2 = luminance(ground);
        EXPECT_GE((std::max(l1, l2) + 0.05) / (std::min(l1, l2) + 0.05), 4.5) << "over " << under.describe();
    }

    events().clear();
    talvo::platform::driver::Driver driver;
    ASSERT_TRUE(driver.tap("\"Tap to play again\"").ok);
    EXPECT_EQ(events().joined(), "control(0,1) click(0)");

    // A cell too small for the line shows the button alone, and the words
    // come back with the room.
    const ui::Rect frame = cell(0).frame();
    cell(0).setCellWinowFrame(ui::Rect(frame.x(), frame.y(), 80, 60));
    ASSERT_NE(words(), nullptr);
    EXPECT_TRUE(words()->isHidden());
    EXPECT_EQ(area(0).shownOverlays(), "refresh");
    const ui::Rect hidden = area(0).convertRectToView(words()->frame(), page.get());
    events().clear();
    EXPECT_FALSE(area(0).hitPoint({hidden.x() + hidden.width() / 2, hidden.y() + hidden.height() / 2}));
    EXPECT_EQ(events().joined(), "");
    cell(0).setCellWinowFrame(frame);
    EXPECT_FALSE(words()->isHidden());

    area(0).hideRefreshBtn();
    EXPECT_EQ(words(), nullptr);
}

TEST_F(VideoCellTest, TranslateDeltasAreNormalisedToTheCell)
{
    cell(0).setCellWinowFrame(ui::Rect(0, 0, 100, 80));
    events().answerYes = {"translateBegin"};
    EXPECT_TRUE(cell(0).onTanslateBegin());
    cell(0).onTanslating(10, 20);
    EXPECT_EQ(events().joined(), "translateBegin(0)") << "the first point is only recorded";
    cell(0).onTanslating(60, 20);
    cell(0).onTanslating(60, 40);
    EXPECT_EQ(events().joined(), "translateBegin(0) translate(0,1,0) translate(0,0,-0.5)");
    // A new move starts afresh.
    events().clear();
    cell(0).onTanslateBegin();
    cell(0).onTanslating(80, 40);
    EXPECT_EQ(events().joined(), "translateBegin(0)");
}

TEST_F(VideoCellTest, ZoomRoutesByMode)
{
    struct Case {
        int mode;  // 0 plain, 1 PTZ, 2 electronic zoom, 3 fisheye
        const char* events;
    } cases[] = {
        {0, ""},
        {1, "ptzZoomBegin(0,1.1) ptzZoomEnd(0,1.5)"},
        {2, "eZoomBegin(0) eZooming(0,1.2) eZoomEnd(0,1.5)"},
        {3, "eZoomBegin(0) eZooming(0,1.2) eZoomEnd(0,1.5)"},
    };
    for (const Case& c : cases) {
        setPTZMode(0, c.mode == 1, h());
        setEPTZMode(0, c.mode == 2, h());
        setFishEyeMode(0, c.mode == 3, h());
        events().clear();
        cell(0).gesture_ZoomBegin(1.1f);
        cell(0).gesture_Zooming(1.2f);
        cell(0).gesture_ZoomEnd(1.5f);
        EXPECT_EQ(events().joined(), c.events) << c.mode;
    }
}

TEST_F(VideoCellTest, ModesScaleAndFreezeComeFromThePageModel)
{
    EXPECT_FALSE(cell(2).isEnablePTZ());
    setPTZMode(2, 1, h());
    EXPECT_TRUE(cell(2).isEnablePTZ());
    setEPTZMode(2, 1, h());
    EXPECT_FALSE(cell(2).isEnablePTZ());
    EXPECT_TRUE(cell(2).isEnableEPTZ());
    EXPECT_TRUE(cell(2).moveEnable());
    setFreezeMode(1, h());
    EXPECT_FALSE(cell(2).moveEnable());
    // No player: scale -1, not zoomed; 1.001 is the threshold.
    EXPECT_FALSE(cell(2).isScaled());
    for (float s : {1.0f, 1.0005f, 0.5f}) {
        playWin->scaleOverride = s;
        EXPECT_FALSE(cell(2).isScaled()) << s;
    }
    playWin->scaleOverride = 1.01f;
    EXPECT_TRUE(cell(2).isScaled());
}

TEST_F(VideoCellTest, DirectionArrowsStayHalfASecondAndTakeTheZoomArrowsAlong)
{
    // Area 0 is 160 x 103.5; arrows are 10 x 6.
    area(0).gesture_Direction(2);
    EXPECT_EQ(arrows(), "arrow2@150,48.75");
    advance(0.2);
    area(0).gesture_Direction(7);
    EXPECT_EQ(arrows(), "arrow2@150,48.75 arrow7@0,97.5");
    advance(0.29);
    EXPECT_EQ(area(0).arrowCount(), 2);
    advance(0.02);
    EXPECT_EQ(arrows(), "arrow7@0,97.5");
    // Codes outside 1 to 8 show nothing and schedule nothing.
    const size_t pending = fd::MainLoop::pendingItems();
    area(0).gesture_Direction(0);
    area(0).gesture_Direction(9);
    EXPECT_EQ(fd::MainLoop::pendingItems(), pending);
    advance(0.2);
    EXPECT_EQ(arrows(), "");

    // Zoom out: each diagonal arrow in its own corner; zoom in: opposite.
    area(0).gesture_Zoom(1);
    EXPECT_EQ(arrows(), "arrow5@0,0 arrow6@150,0 arrow7@0,97.5 arrow8@150,97.5");
    area(0).gesture_Zoom(2);
    EXPECT_EQ(area(0).arrowCount(), 4) << "code 2 changes nothing";
    advance(0.25);
    area(0).gesture_Zoom(0);
    EXPECT_EQ(arrows(), "arrow8@0,0 arrow7@150,0 arrow6@0,97.5 arrow5@150,97.5") << "the old ones went at once";
    area(0).gesture_Direction(3);
    EXPECT_EQ(area(0).arrowCount(), 5);
    // The first zoom timer fires at 0.5: it clears the zoom arrows shown.
    advance(0.26);
    EXPECT_EQ(arrows(), "arrow3@75,0");
    advance(0.5);
    EXPECT_EQ(arrows(), "");
    // A direction timer also clears the zoom arrows shown at that moment.
    area(0).gesture_Direction(4);
    advance(0.3);
    area(0).gesture_Zoom(1);
    advance(0.21);
    EXPECT_EQ(arrows(), "");
}

TEST_F(VideoCellTest, FocusAndPlayState)
{
    auto r = playWin->getResource();
    r->setSurfaceBGColor(ui::Color::blueColor(), ui::Color::greenColor());
    page->refreshAllCellWindow();
    // Window 0 is selected and playing.
    EXPECT_TRUE(area(0).isFocused());
    EXPECT_EQ(area(0).backgroundColor(), ui::Color::greenColor());
    EXPECT_FALSE(cell(0).getDispalyView()->isHidden());
    EXPECT_EQ(area(1).backgroundColor(), ui::Color::blueColor());
    cell(0).notifyStop();
    EXPECT_TRUE(cell(0).getDispalyView()->isHidden());
    // Window 4 has no position here: a cell showing position 4 is empty.
    cell(1).setPosition(40);
    cell(1).refreshCellWindow();
    EXPECT_TRUE(cell(1).getDispalyView()->isHidden());
}

}  // namespace
}  // namespace videotest
