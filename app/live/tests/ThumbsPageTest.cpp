// The camera mode's thumbnail grid page alone in a navigation controller,
// over a stand-in data source and delegate: rows and columns for each
// orientation, the row height, the thumbnails' places and views, the reload
// on every showing, and taps and long presses told as item indices.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/live/QXThumbsViewController.h"
#include "app/live/tests/EmapFixture.h"

namespace talvo::app::test {
namespace {

// Plays both roles for the page, so one object feeds the grid and records what comes back. A test
// changes the public fields and then has the page reload before it looks at the result. The taps
// and presses lists pile up through a test and are not emptied between steps, so later
// expectations include the earlier entries.
struct GridItems : QXThumbsViewControllerDataSource, QXThumbsViewControllerDelegate {
    long count = 5;
    long portrait = 2;
    // Empty stands for a data source that does not answer; the page then uses the portrait count
    // in landscape too.
    std::optional<long> landscape;
    std::optional<ui::Size> size = ui::Size{100, 80};
    int type = 1;
    std::vector<long> taps;
    std::vector<long> presses;

    long numberOfThumbs() override { return count; }
    long numberOfColumnsForPortrait() override { return portrait; }
    std::optional<long> numberOfColumnsForLandscape() override { return landscape; }
    std::optional<ui::Size> sizeOfThumb() override { return size; }
    int typeOfThumb() override { return type; }
    std::shared_ptr<const ui::Image> thumbImageForIndex(long) override { return nullptr; }
    // The text doubles as a driver target: a test can tap "thumb 4" by its label instead of by a
    // point.
    std::string thumbLableForIndex(long i) override { return "thumb " + std::to_string(i); }
    void thumbsViewController_didSelectThumbAtIndex(QXThumbsViewController&, long i) override { taps.push_back(i); }
    void thumbsViewController_didLongpressThumbAtIndex(QXThumbsViewController&, long i) override
    {
        presses.push_back(i);
    }
};

class ThumbsPageTest : public EmapTestBase {
protected:
    void SetUp() override
    {
        // The page receives plain pointers to this object, the same one for each role, so the
        // fixture keeps it alive. It is also declared before m_grid, which means the fixture lets
        // go of its page reference first.
        m_items = std::make_shared<GridItems>();
        m_grid = std::make_shared<QXThumbsViewController>(m_items.get(), m_items.get());
        launch(m_grid);
        run("settle");
    }
    // Thumbnail i's view in its row (nullptr when its row is not shown).
    ui::View* thumb(long i)
    {
        // The tag carries the index in the whole grid, not the column: with 2 columns, thumbnail 3
        // is looked up in row 3 / 2 = 1 under kCellTagBase + 3. The division relies on the page
        // reporting at least one column, even when the data source answers 0 or less.
        auto* cell = m_grid->tableView().cellForRowAtIndexPath({0, i / m_grid->numberOfColumns()});
        return cell ? cell->contentView().viewWithTag(QXThumbsViewController::kCellTagBase + static_cast<int>(i))
                    : nullptr;
    }
    // Thumbnail i's centre on the screen, as a driver target.
    std::string at(long i)
    {
        ui::View* view = thumb(i);
        // A missing thumbnail gives a point off the screen instead of a null dereference, so the
        // test goes on to fail at its own expectation.
        if (!view) return "@-1,-1";
        // The centre is taken in the thumbnail's own coordinates and converted with a null target,
        // which means window coordinates; the row's place in the table is thereby counted in.
        const ui::Point c =
            view->convertPointToView({view->bounds().width() / 2, view->bounds().height() / 2}, nullptr);
        return "@" + std::to_string(c.x) + "," + std::to_string(c.y);
    }

    std::shared_ptr<GridItems> m_items;
    std::shared_ptr<QXThumbsViewController> m_grid;
};

TEST_F(ThumbsPageTest, RowsColumnsAndRowHeightFollowTheDataSource)
{
    // Rows are the count divided by the columns, rounded up: 7 in 3 gives 3 rows with 1 thumbnail
    // in the last. The row height is the thumbnail's height plus 34, so 80 gives 114, 115 gives
    // 149 and the unanswered 75 gives 109.
    struct Case {
        long count, portrait;
        std::optional<ui::Size> size;
        long rows, columns, lastRow;
        double rowHeight;
    } cases[] = {
        {5, 2, ui::Size{100, 80}, 3, 2, 1, 114},
        {4, 2, ui::Size{100, 80}, 2, 2, 2, 114},
        {7, 3, ui::Size{135, 115}, 3, 3, 1, 149},
        {0, 2, ui::Size{135, 115}, 0, 2, 0, 149},
        // Not answered: a 75-point square.
        {6, 3, std::nullopt, 2, 3, 3, 109},
        // Bad answers: no thumbnail, one column.
        {-4, 2, ui::Size{100, 80}, 0, 2, 0, 114},
        {3, 0, ui::Size{100, 80}, 3, 1, 1, 114},
        {3, -2, ui::Size{100, 80}, 3, 1, 1, 114},
    };
    // The cases share one page, and each sets the three inputs it depends on, so nothing carries
    // over from the case before.
    for (const Case& c : cases) {
        m_items->count = c.count;
        m_items->portrait = c.portrait;
        m_items->size = c.size;
        m_grid->reloadData();
        run("settle");
        const std::string what = std::to_string(c.count) + " in " + std::to_string(c.portrait);
        EXPECT_EQ(m_grid->numberOfColumns(), c.columns) << what;
        EXPECT_EQ(m_grid->numberOfRows(), c.rows) << what;
        // The page's own arithmetic and the table's view of it are checked apart, so a right
        // answer that never reaches the table still fails.
        EXPECT_EQ(m_grid->tableView().numberOfRowsInSection(0), c.rows) << what;
        EXPECT_DOUBLE_EQ(m_grid->rowHeight(), c.rowHeight) << what;
        EXPECT_DOUBLE_EQ(m_grid->tableView().rowHeight(), c.rowHeight) << what;
        // With no rows there is no last row to ask about: the index passed would be -1.
        if (c.rows) {
            EXPECT_EQ(m_grid->numberOfThumbsForRow(c.rows - 1), c.lastRow) << what;
            EXPECT_TRUE(thumb(c.count - 1)) << what << "\n" << driver.screen();
            // One past the end must have no view, for either of two reasons. With 5 in 2 columns,
            // index 5 falls in the existing row 2, whose second place must be empty; with 4 in 2,
            // index 4 falls in a row that does not exist.
            EXPECT_FALSE(thumb(c.count)) << what;
        }
    }
}

TEST_F(ThumbsPageTest, LandscapeUsesTheLandscapeCountOnlyWhenAnswered)
{
    // The landscape answer is given while the page is still upright, to show that it has no effect
    // there.
    m_items->landscape = 3;
    m_grid->reloadData();
    EXPECT_EQ(m_grid->numberOfColumns(), 2) << "portrait";
    run("rotate landscape-left");
    ASSERT_EQ(m_grid->interfaceOrientation(), ui::InterfaceOrientation::LandscapeLeft) << driver.screen();
    EXPECT_EQ(m_grid->numberOfColumns(), 3) << "the turn reloads";
    // Five thumbnails in three columns need two rows; thumbnail 4 is then in row 1, column 1.
    EXPECT_EQ(m_grid->numberOfRows(), 2);
    EXPECT_TRUE(thumb(4));
    // The answer is withdrawn without turning back, so the fallback is tested in landscape itself.
    m_items->landscape.reset();
    m_grid->reloadData();
    EXPECT_EQ(m_grid->numberOfColumns(), 2) << "not answered: the portrait count";
    EXPECT_EQ(m_grid->numberOfRows(), 3);
    // Four differs from the portrait count, so a page that went on using the landscape answer
    // after the turn would show 4 columns and 2 rows instead of 2 and 3.
    m_items->landscape = 4;
    run("rotate portrait");
    EXPECT_EQ(m_grid->numberOfColumns(), 2);
    EXPECT_EQ(m_grid->numberOfRows(), 3);
}

TEST_F(ThumbsPageTest, ThumbnailsSitInEqualGapsBelowTheRowSpacing)
{
    run("settle");
    auto& table = m_grid->tableView();
    const double width = table.bounds().width();
    // Two thumbnails 100 points wide leave three equal gaps: left, between and right. A table 320
    // points wide would give gaps of 40 and columns starting at 40 and 180.
    const double gap = (width - 2 * 100) / 3;
    // Thumbnail 3: column 1 of row 1.
    ui::View* third = thumb(3);
    ASSERT_TRUE(third) << driver.screen();
    EXPECT_DOUBLE_EQ(third->frame().origin.x, gap + 100 + gap);
    // The frame is relative to the row, so 14 is the spacing above the thumbnail. With the 100
    // points of height checked below it makes up the row height of 114.
    EXPECT_DOUBLE_EQ(third->frame().origin.y, 14);
    EXPECT_DOUBLE_EQ(third->frame().width(), 100);
    EXPECT_DOUBLE_EQ(third->frame().height(), 100);
    const ui::Point origin = third->convertPointToView({0, 0}, &table);
    // In the table's coordinates row 1 starts one row height down, which puts the thumbnail at
    // 128.
    EXPECT_DOUBLE_EQ(origin.y, 114 + 14);
    // The search starts at the thumbnail's own view because the picture, label and play tags are
    // the same for each thumbnail, unlike the index tag.
    auto* picture = dynamic_cast<ui::ImageView*>(third->viewWithTag(QXThumbsViewController::kImageTag));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->frame(), ui::Rect(0, 0, 100, 80));
    auto* label = dynamic_cast<ui::Label*>(third->viewWithTag(QXThumbsViewController::kLabelTag));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "thumb 3");
    EXPECT_EQ(label->frame(), ui::Rect(0, 80, 100, 20));
    EXPECT_FALSE(third->viewWithTag(QXThumbsViewController::kPlayTag)) << "plain pictures";
    // The last row holds thumbnail 4 alone, in the first column.
    ASSERT_TRUE(thumb(4));
    EXPECT_DOUBLE_EQ(thumb(4)->frame().origin.x, gap);
    long thumbsInLastRow = 0;
    // Each match adds 1, so a thumbnail left over in the row from an earlier use would be counted
    // and would fail the test.
    for (const auto& v : m_grid->tableView().cellForRowAtIndexPath({0, 2})->contentView().subviews())
        thumbsInLastRow += v->tag() >= QXThumbsViewController::kCellTagBase;
    EXPECT_EQ(thumbsInLastRow, 1);

    // Video thumbnails: a play mark over the picture that lets touches by.
    m_items->type = 0;
    m_grid->reloadData();
    run("settle");
    ASSERT_TRUE(thumb(0));
    auto* play = dynamic_cast<ui::ImageView*>(thumb(0)->viewWithTag(QXThumbsViewController::kPlayTag));
    ASSERT_TRUE(play) << driver.screen();
    EXPECT_TRUE(play->image());
    EXPECT_FALSE(play->isUserInteractionEnabled());
    EXPECT_EQ(play->frame(), ui::Rect(0, 0, 100, 80));
    // The thumbnail's centre is at (50, 50), inside the play mark's 100 by 80 frame. The tap
    // therefore reaches the delegate only if the mark does not take it.
    run("tap " + at(0));
    EXPECT_EQ(m_items->taps, (std::vector<long>{0}));
}

TEST_F(ThumbsPageTest, TapsAndLongPressesReachTheDelegateAsIndices)
{
    // Index = column + row x columns, in two and in three columns.
    run("tap " + at(3));
    run("tap \"thumb 4\"");
    m_items->portrait = 3;
    m_grid->reloadData();
    run("settle");
    // With three columns thumbnail 4 is column 1 of row 1, so 1 + 1 x 3 = 4. Working with the old
    // two columns would report 3.
    run("tap " + at(4));
    EXPECT_EQ(m_items->taps, (std::vector<long>{3, 4, 4}));
    EXPECT_TRUE(m_items->presses.empty());
    run("longpress " + at(1));
    run("longpress \"thumb 3\"");
    EXPECT_EQ(m_items->presses, (std::vector<long>{1, 3})) << "once each, when the press begins";
    // Lifting the finger after a long press must not count as a tap as well, so the three earlier
    // taps are still the total.
    EXPECT_EQ(m_items->taps.size(), 3u);
    // No row is ever selected by a tap.
    EXPECT_FALSE(m_grid->tableView().indexPathForSelectedRow());
    // Without a delegate a tap goes nowhere.
    m_grid->setDelegate(nullptr);
    run("tap " + at(0));
    EXPECT_EQ(m_items->taps.size(), 3u);
}

TEST_F(ThumbsPageTest, EveryShowingReloads)
{
    EXPECT_EQ(m_grid->numberOfRows(), 3);
    // The count changes without a call to reloadData, so only leaving the page and coming back can
    // bring in the new rows: 9 in 2 columns makes 5, with thumbnail 8 alone in the last.
    m_items->count = 9;
    navigation().pushViewController(std::make_shared<ui::ViewController>(), true);
    // The push is animated; half a second of clock time lets it end before the way back starts.
    run("advance 0.5");
    run("back");
    run("advance 0.5");
    EXPECT_EQ(navigation().topViewController(), m_grid.get());
    EXPECT_EQ(m_grid->numberOfRows(), 5);
    EXPECT_TRUE(thumb(8)) << driver.screen();
    // Without a data source: no row.
    m_grid->setDataSource(nullptr);
    m_grid->reloadData();
    EXPECT_EQ(m_grid->numberOfRows(), 0);
    EXPECT_EQ(m_grid->tableView().numberOfRowsInSection(0), 0);
}

}  // namespace
}  // namespace talvo::app::test
