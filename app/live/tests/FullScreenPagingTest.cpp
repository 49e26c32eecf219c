// Paging in full screen as a person does it: a double tap takes window 0 to
// the whole grid, swipes move to the next window and back, and the window
// on screen is always shown.
#include <gtest/gtest.h>

#include <string>

#include "app/live/tests/LiveFixture.h"
#include "components/video/CellWindow.h"

namespace talvo::app::test {
namespace {

std::string pointText(ui::Point p)
{
    return std::to_string(static_cast<int>(p.x)) + "," + std::to_string(static_cast<int>(p.y));
}

TEST_F(LivePageTest, SwipesInFullScreenShowTheWindowPagedTo)
{
    show();
    auto centreOf = [&](int winIndex) {
        Talvo::Mobile::CellWindow* cell = grid().getWindow(winIndex);
        EXPECT_NE(cell, nullptr) << "window " << winIndex;
        if (!cell) return std::string("0,0");
        const ui::Rect r = cell->convertRectToView(cell->bounds(), nullptr);
        return pointText({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    };
    run("tap " + centreOf(0) + " times 2");
    ASSERT_TRUE(grid().isWindowMaximized());
    const std::string middle = centreOf(0);
    const struct {
        const char* direction;
        int shown;
    } steps[] = {{"left", 1}, {"left", 2}, {"right", 1}, {"right", 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("swipe ") + step.direction);
        run("swipe " + middle + " " + step.direction);
        EXPECT_EQ(grid().getSelectedWindowIndex(), step.shown);
        Talvo::Mobile::CellWindow* cell = grid().getWindow(step.shown);
        ASSERT_NE(cell, nullptr);
        EXPECT_FALSE(cell->isHidden()) << driver.tree();
        EXPECT_EQ(cell->frame().size, grid().bounds().size);
        // What the person touches at the middle of the grid is that window.
        EXPECT_EQ(centreOf(step.shown), middle);
    }
}

}  // namespace
}  // namespace talvo::app::test
