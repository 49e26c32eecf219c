#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/config/RemoteConfigView/QXMotionDetectViewController.h"
#include "app/config/RemoteConfigView/QXRegionEditView.h"
#include "app/config/RemoteConfigView/QXRegionEditViewController.h"
#include "app/config/tests/ConfigPagesFixture.h"
#include "app/core/Models.h"

namespace talvo::app::test {
namespace {

class RegionEditorTest : public ConfigPagesTest {
protected:
    // An editor over `region` with the grid's rows and columns, on screen.
    std::shared_ptr<QXRegionEditViewController> openEditor(int rows, int columns)
    {
        auto editor = std::make_shared<QXRegionEditViewController>();
        editor->m_pRegionEditView()->SetRow(rows, columns);
        editor->SetRegion(region);
        showOnStack(editor);
        return editor;
    }
    // The cells set in the grid's shown part, as "r,c " words.
    static std::string cellsOf(const QXRegionEditView& grid)
    {
        std::string out;
        for (int r = 0; r < grid.m_nRow(); ++r)
            for (int c = 0; c < grid.m_nCol(); ++c)
                if (grid.pRegionCell[r][c]) out += std::to_string(r) + "," + std::to_string(c) + " ";
        return out;
    }
    uint8_t region[32][32] = {};
};

// The grid lies at (5, 94) on the screen, 310 x 260 points.
TEST_F(RegionEditorTest, DragsMarkTheSameCellsEitherWayAndEraseClears)
{
    struct Case {
        const char* from;
        const char* delta;
    };
    // Over 22 columns a cell is 14.09 points wide, over 18 rows 14.44 high.
    const Case ways[] = {{"105,150", "80 60"}, {"185,210", "-80 -60"}, {"185,150", "-80 60"}, {"105,210", "80 -60"}};
    std::string first;
    for (const Case& w : ways) {
        std::memset(region, 0, sizeof region);
        auto editor = openEditor(18, 22);
        run(std::string("pan ") + w.from + " " + w.delta);
        const std::string cells = cellsOf(*editor->m_pRegionEditView());
        if (first.empty()) first = cells;
        EXPECT_EQ(cells, first) << w.from;
        EXPECT_TRUE(editor->m_pRegionEditView()->editView()->isHidden());
    }
    // Rows 3 to 8 (56 / 14.44 to 116 / 14.44), columns 7 to 12.
    std::string expected;
    for (int r = 3; r <= 8; ++r)
        for (int c = 7; c <= 12; ++c) expected += std::to_string(r) + "," + std::to_string(c) + " ";
    EXPECT_EQ(first, expected);

    // Erase mode: a tap clears the one cell under it; draw mode sets it.
    std::memset(region, 1, sizeof region);
    auto editor = openEditor(18, 22);
    run("tap #1");
    EXPECT_EQ(editor->m_pRegionEditView()->m_emMode(), 1);
    run("tap 12,101");  // row 0, column 0
    EXPECT_EQ(editor->m_pRegionEditView()->pRegionCell[0][0], 0);
    EXPECT_EQ(editor->m_pRegionEditView()->pRegionCell[0][1], 1);
    run("tap 35,544");  // draw
    run("tap 12,101");
    EXPECT_EQ(editor->m_pRegionEditView()->pRegionCell[0][0], 1);
}

TEST_F(RegionEditorTest, DragsBeyondTheGridAndSavingKeepTheBytesNotShown)
{
    // Bytes beyond 22 columns and 18 rows carry values of their own.
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) region[r][c] = (r >= 18 || c >= 22) ? uint8_t(2 + (r + c) % 5) : 0;
    uint8_t before[32][32];
    std::memcpy(before, region, sizeof region);
    auto editor = openEditor(18, 22);
    // From inside to past the bottom right corner: only cells inside.
    run("pan 290,330 40 40");
    // Ending less than a cell left of and above the grid reaches column 0
    // and row 0.
    run("pan 30,120 -30 -24");
    const QXRegionEditView& grid = *editor->m_pRegionEditView();
    EXPECT_EQ(grid.pRegionCell[17][21], 1);
    EXPECT_EQ(grid.pRegionCell[0][0], 1);
    EXPECT_EQ(grid.pRegionCell[1][1], 1);
    // Cancel drops the edits.
    run("tap image:common_nav_back_n");
    EXPECT_EQ(std::memcmp(region, before, sizeof region), 0);

    navigation->pushViewController(editor, false);
    editor->SetRegion(region);
    settleAll();
    run("pan 290,330 40 40");
    run("tap 35,544");
    run("tap image:common_nav_save_n");
    EXPECT_EQ(region[17][21], 1);
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
            if (r >= 18 || c >= 22) EXPECT_EQ(region[r][c], before[r][c]) << r << "," << c;
}

TEST_F(RegionEditorTest, RowsAndColumnsStayWithinTheGrid)
{
    EXPECT_EQ(QXRegionEditView::initWithFrame(ui::Rect(0, 0, 310, 260), 33, 10), nullptr);
    auto grid = QXRegionEditView::initWithFrame(ui::Rect(0, 0, 310, 260), 18, 22);
    ASSERT_TRUE(grid);
    struct Case {
        int rows, columns, shownRows, shownColumns;
    };
    const Case cases[] = {{40, 64, 32, 32}, {0, 0, 1, 1}, {-3, 5, 1, 5}, {18, 22, 18, 22}};
    for (const Case& c : cases) {
        grid->SetRow(c.rows, c.columns);
        EXPECT_EQ(grid->m_nRow(), c.shownRows);
        EXPECT_EQ(grid->m_nCol(), c.shownColumns);
    }
    // A full-size drag over a 32 x 32 grid stays inside the 1,024 bytes.
    grid->SetRow(64, 64);
    grid->applyDrag(ui::Point{-5, -5}, ui::Point{1000, 1000});
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) EXPECT_EQ(grid->pRegionCell[r][c], 1);
}

TEST_F(RegionEditorTest, MoveModeZoomsWithinItsLimits)
{
    auto editor = openEditor(18, 22);
    auto& scroll = *editor->m_pScrollview();
    EXPECT_FALSE(scroll.isScrollEnabled());
    run("tap #2");
    EXPECT_TRUE(scroll.isScrollEnabled());
    EXPECT_DOUBLE_EQ(scroll.minimumZoomScale(), 0.7);
    EXPECT_DOUBLE_EQ(scroll.maximumZoomScale(), 1.3);
    // A move-mode drag changes no cell.
    run("pan 105,150 80 60");
    EXPECT_EQ(cellsOf(*editor->m_pRegionEditView()), "");
    // Each pinch is held to 3 / total, so the total never passes 3.
    const double totals[] = {1.3, 2.6, 3, 3};
    for (double total : totals) {
        run("pinch 160,200 2");
        EXPECT_NEAR(editor->m_totoalScale(), total, 1e-9);
        EXPECT_DOUBLE_EQ(scroll.zoomScale(), 1);
        EXPECT_NEAR(scroll.minimumZoomScale(), 1 / total, 1e-9);
        EXPECT_NEAR(scroll.maximumZoomScale(), 3 / total, 1e-9);
        // The grid keeps the video's size.
        EXPECT_NEAR(editor->m_pRegionEditView()->frame().width(), 310 * total, 1e-6);
        EXPECT_EQ(editor->m_pRegionEditView()->frame(), editor->pComboView()->bounds());
    }
    run("pinch 160,200 0.01");
    EXPECT_NEAR(editor->m_totoalScale(), 1, 1e-9);
    // Back to draw mode: no zoom.
    run("tap 35,544");
    EXPECT_DOUBLE_EQ(scroll.minimumZoomScale(), 1);
    EXPECT_DOUBLE_EQ(scroll.maximumZoomScale(), 1);
}

TEST_F(RegionEditorTest, TheMotionPageSendsTheEditedRegionOfWindowZeroOnly)
{
    startRemote();
    auto page = std::make_shared<QXMotionDetectViewController>();
    ASSERT_TRUE(page->getConfig(m_device, 0));
    showOnStack(page);
    const InterMotionDetectConfig loaded = page->motionDetectConfig();
    // No channel in the list: the editor shows no live video, whose stream
    // would share the device's connection with the save.
    m_device->m_Channels.clear();
    run("tap #1002");
    run("row 2/3");
    auto editor = page->regionEditController();
    ASSERT_TRUE(editor);
    EXPECT_EQ(top(), editor);
    EXPECT_EQ(editor->title(), "remote_region");
    const QXRegionEditView& grid = *editor->m_pRegionEditView();
    EXPECT_EQ(grid.m_nRow(), std::clamp(loaded.motionRegionRow, 1, 32));
    EXPECT_EQ(grid.m_nCol(), std::clamp(loaded.motionRegionCol, 1, 32));
    EXPECT_EQ(std::memcmp(grid.pRegionCell, loaded.checkRegionArea, sizeof loaded.checkRegionArea), 0);
    ASSERT_EQ(grid.m_nRow(), 3);
    ASSERT_EQ(grid.pRegionCell[1][5], 0);
    run("tap 82,224");  // draw: row 1 of 3, column 5 of 22
    EXPECT_EQ(grid.pRegionCell[1][5], 1);
    EXPECT_EQ(page->motionDetectConfig().checkRegionArea[1][5], 0);  // until the editor's Save
    run("tap image:common_nav_save_n");
    EXPECT_EQ(top(), page);
    EXPECT_EQ(page->motionDetectConfig().checkRegionArea[1][5], 1);
    auto o = driver.execute("tap image:common_nav_save_n");
    ASSERT_TRUE(o.ok) << o.text;
    for (int i = 0; i < 80 && screen().find("common_msg_save_cfg_success") == std::string::npos; ++i) advance(0.1);
    settleAll();
    const auto changed = changedPaths("MotionDetect");
    ASSERT_FALSE(changed.empty());
    for (const std::string& p : changed) EXPECT_EQ(p, "/0/MotionDetectWindow/0/Region");
}

}  // namespace
}  // namespace talvo::app::test
