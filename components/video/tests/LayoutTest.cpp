// The cell rectangles of every split, the drop-target test and the move
// strategies' page flips.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>

#include "components/video/CellWindowPosition.h"
#include "components/video/WindowMove.h"
#include "components/video/WindowPolicy.h"
#include "components/video/tests/VideoTestSupport.h"

namespace videotest {
namespace {

// What the layout printed, without the lines other components' threads
// log meanwhile ("name|LEVEL|..." and the blank line after each): an
// earlier test of the same process may still be logging out a device.
std::string layoutOutput(const std::string& captured)
{
    static const std::regex kLogLine("^[^|\\n]+\\|(DEBUG|INFO|WARN|ERROR)\\|[^\\n]*\\n\\n?", std::regex::multiline);
    return std::regex_replace(captured, kLogLine, "");
}

double f(double v)
{
    return static_cast<double>(static_cast<float>(v));
}

struct RectCase {
    int split;
    int position;
    ui::Rect parent;
    ui::Rect expected;
    const char* diagnostic;  // the line printed, or ""
};

const RectCase kRects[] = {
    // One cell: the whole parent whatever the position; the origin plays no part.
    {1, 0, {0, 0, 320, 240}, {0, 0, 320, 240}, ""},
    {1, 7, {15, 30, 320, 240}, {0, 0, 320, 240}, ""},
    // Four cells.
    {4, 0, {0, 0, 320, 240}, {0, 0, 160, 120}, ""},
    {4, 1, {0, 0, 320, 240}, {160, 0, 160, 120}, ""},
    {4, 2, {0, 0, 320, 240}, {0, 120, 160, 120}, ""},
    {4, 3, {50, 60, 320, 240}, {160, 120, 160, 120}, ""},
    {4, 4, {0, 0, 320, 240}, {}, "getFourCellWindowRect error"},
    {4, -1, {0, 0, 320, 240}, {}, "getFourCellWindowRect error"},
    // Six cells: the large one, then down the right column and along the bottom.
    {6, 0, {0, 0, 300, 240}, {0, 0, 200, 160}, ""},
    {6, 1, {0, 0, 300, 240}, {200, 0, 100, 80}, ""},
    {6, 2, {0, 0, 300, 240}, {200, 80, 100, 80}, ""},
    {6, 3, {0, 0, 300, 240}, {0, 160, 100, 80}, ""},
    {6, 4, {0, 0, 300, 240}, {100, 160, 100, 80}, ""},
    {6, 5, {0, 0, 300, 240}, {200, 160, 100, 80}, ""},
    {6, 6, {0, 0, 300, 240}, {}, "getSixCellWindowRect error"},
    // Nine cells in single precision: 100 / 3 narrowed, its multiples in float.
    {9, 0, {0, 0, 100, 100}, {0, 0, f(100.0 / 3), f(100.0 / 3)}, ""},
    {9, 4, {0, 0, 100, 100}, {f(100.0 / 3), f(100.0 / 3), f(100.0 / 3), f(100.0 / 3)}, ""},
    {9,
     8,
     {0, 0, 100, 100},
     {double(2.0f * float(100.0 / 3)), double(2.0f * float(100.0 / 3)), f(100.0 / 3), f(100.0 / 3)},
     ""},
    {9, 9, {0, 0, 100, 100}, {}, "getNineCellWindowRect error"},
    {6,
     5,
     {0, 0, 100, 100},
     {double(2.0f * float(100.0 / 3)), double(2.0f * float(100.0 / 3)), f(100.0 / 3), f(100.0 / 3)},
     ""},
    // Sixteen cells.
    {16, 0, {0, 0, 320, 240}, {0, 0, 80, 60}, ""},
    {16, 6, {0, 0, 320, 240}, {160, 60, 80, 60}, ""},
    {16, 15, {10, 10, 320, 240}, {240, 180, 80, 60}, ""},
    {16, 16, {0, 0, 320, 240}, {}, "getSixteenCellWindowRect error"},
    // Other splits: empty, no diagnostic.
    {5, 0, {0, 0, 320, 240}, {}, ""},
    {0, 0, {0, 0, 320, 240}, {}, ""},
};

TEST(CellWindowPosition, RectanglesOfEverySplitAndPosition)
{
    for (const RectCase& c : kRects) {
        CellWindowPosition layout;
        layout.initCellWindowPosition(c.split);
        ui::Rect got;
        const std::string out =
            talvo::test::captureStdout([&] { got = layout.getCellWindowRect(c.position, c.parent); });
        SCOPED_TRACE(std::to_string(c.split) + "/" + std::to_string(c.position));
        EXPECT_TRUE(rectNear(got, c.expected));
        // The diagnostic once (or nothing), and nothing else of the layout's.
        // Another thread's log line may run into it, or it into one.
        std::string rest = out;
        const std::string line = std::string(c.diagnostic) + "\n";
        if (c.diagnostic[0]) {
            const size_t at = rest.find(line);
            EXPECT_NE(at, std::string::npos) << out;
            if (at != std::string::npos) rest.erase(at, line.size());
        }
        rest = layoutOutput(rest);
        rest.erase(std::remove(rest.begin(), rest.end(), '\n'), rest.end());
        EXPECT_EQ(rest, "") << out;
    }
}

TEST(CellWindowPosition, NineCellsTileWithoutGaps)
{
    CellWindowPosition layout;
    layout.initCellWindowPosition(9);
    const ui::Rect parent(0, 0, 100, 100);
    for (int p = 0; p < 9; ++p) {
        const ui::Rect r = layout.getCellWindowRect(p, parent);
        if (p % 3 != 2) EXPECT_NEAR(r.x() + r.width(), layout.getCellWindowRect(p + 1, parent).x(), 1e-3) << p;
        if (p < 6) EXPECT_NEAR(r.y() + r.height(), layout.getCellWindowRect(p + 3, parent).y(), 1e-3) << p;
    }
}

TEST(WindowPolicy, FixedAnswersAndTheDropTargetOnItsEdges)
{
    WindowPolicy policy;
    EXPECT_FALSE(policy.isWindowSwapInMoving());
    EXPECT_TRUE(policy.isWindowSwapInMoveEnd());
    EXPECT_FALSE(policy.isPageCountWithLastUse());
    EXPECT_EQ(policy.getMoveFlag(), 0);
    EXPECT_FALSE(policy.isToolbarOnTop());
    EXPECT_TRUE(policy.isRemoveAllReset());
    EXPECT_TRUE(policy.isShowSwapWindowColor());
    EXPECT_TRUE(dynamic_cast<WindowMoveDefault*>(policy.createMoveWindowPolicy().get()));

    ui::View target(ui::Rect(100, 50, 100, 80));
    struct Case {
        ui::Rect moving;
        bool landed;
    } cases[] = {
        {{150, 90, 20, 20}, true},    // centre (160, 100) inside
        {{190, 90, 20, 20}, true},    // centre on the right edge x 200
        {{90, 40, 20, 20}, true},     // centre on the top-left corner
        {{191, 90, 20, 20}, false},   // centre 1 point right of the edge
        {{150, 121, 20, 20}, false},  // centre below the bottom edge 130
        {{0, 0, 0, 0}, false},
    };
    for (const Case& c : cases) {
        ui::View moving(c.moving);
        EXPECT_EQ(policy.isWindowSwapEventHappen(&target, &moving), c.landed) << ui::describe(c.moving);
    }
}

class MovePolicy : public WindowPolicy {
public:
    int getMoveFlag() override { return 1; }
};

class VideoMoveTest : public GridTest {};

TEST_F(VideoMoveTest, AFlagOfOneMakesTheByOneStrategy)
{
    MovePolicy policy;
    EXPECT_TRUE(dynamic_cast<WindowMoveByOne*>(policy.createMoveWindowPolicy().get()));
}

struct ByOneCase {
    double releaseX;  // the page view's x when the finger lifts
    int startPage;    // of two pages
    int direction;
    bool must;
    int endPage;
    const char* events;  // what the event manager heard
};

TEST_F(VideoMoveTest, ByOneSlidesOutOnAThirdOfThePageOrSnapsBack)
{
    const ByOneCase cases[] = {
        {99, 1, 2, false, 1, ""},
        {100, 1, 2, false, 0, ""},
        {-100, 0, 1, false, 1, ""},
        {-99, 0, 1, false, 0, ""},
        // Past the ends: back in place, and the event manager is told.
        {100, 0, 2, false, 0, "nomore(1)"},
        {-100, 1, 1, false, 1, "nomore(0)"},
        // A fling at the end of a translate gesture flips whatever the place.
        {0, 0, 2, true, 0, "nomore(1)"},
        {0, 0, 1, true, 1, ""},
        {0, 0, 3, true, 0, ""},
    };
    for (const ByOneCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.releaseX) + " page " + std::to_string(c.startPage));
        makeGrid(4, 5, ui::Rect(0, 64, 300, 200));
        ASSERT_EQ(switchPage(c.startPage, h()), 1);
        auto strategy = std::make_shared<WindowMoveByOne>();
        strategy->initWindowMove(playWin.get());
        events().clear();
        // The first moving event only records the point; the next ones move
        // the page view by the finger's way from there.
        EXPECT_FALSE(strategy->onCellMoving(&cell(0), {150, 50}, c.direction));
        EXPECT_TRUE(strategy->isMoving());
        EXPECT_EQ(page->frame().x(), 0);
        EXPECT_FALSE(strategy->onCellMoving(&cell(0), {150 + c.releaseX, 50}, c.direction));
        EXPECT_EQ(page->frame().x(), c.releaseX);
        EXPECT_FALSE(strategy->onCellMoveEnd(&cell(0), {150 + c.releaseX, 50}, c.direction, c.must));
        EXPECT_FALSE(strategy->isMoving());
        EXPECT_EQ(events().joined(), c.events);
        // The page changes when the 0.3 s slide is over, and the page view is
        // back over the play window.
        advance(0.29);
        EXPECT_EQ(getCurrentPageIndex(h()), c.startPage);
        advance(0.02);
        EXPECT_EQ(getCurrentPageIndex(h()), c.endPage);
        EXPECT_EQ(page->frame(), playWin->bounds());
        page->removeFromSuperview();
        playWin->removeFromSuperview();
        page.reset();
        playWin.reset();
    }
}

TEST_F(VideoMoveTest, DefaultFlipsAtTheEndOfTheSwipeAndIgnoresUpAndDown)
{
    makeGrid(4, 9);
    auto strategy = playWin->events->windowMove();
    ASSERT_TRUE(dynamic_cast<WindowMoveDefault*>(strategy.get()));
    EXPECT_FALSE(strategy->isMoving());
    EXPECT_FALSE(strategy->onCellMoving(&cell(0), {0, 0}, 1));
    EXPECT_EQ(page->frame().x(), 0);
    struct Step {
        int direction;
        int page;
    } steps[] = {{3, 0}, {4, 0}, {0, 0}, {1, 1}, {5, 2}, {7, 2}, {8, 1}, {6, 0}, {2, 0}};
    for (const Step& s : steps) {
        EXPECT_FALSE(strategy->onCellMoveEnd(&cell(0), {0, 0}, s.direction, true));
        EXPECT_EQ(getCurrentPageIndex(h()), s.page) << s.direction;
    }
    // The last swipe to the right on the first page: the page model's end.
    EXPECT_EQ(playWin->adapter.calls.back(), "nomore(1)");
}

}  // namespace
}  // namespace videotest
