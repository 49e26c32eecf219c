// The page window: 16 reused cells laid out for the split and the page,
// maximise and resume, split changes, the exchange of two dragged cells,
// lookups that reach hidden cells, play states and the empty cells.
#include <gtest/gtest.h>

#include <set>
#include "components/player/IPlayerManager.h"
#include "components/player/PlatformCamera.h"

#include "components/video/CellWindowPosition.h"
#include "components/video/WindowMove.h"
#include "components/video/tests/VideoTestSupport.h"

namespace videotest {
namespace {

// The tests read the page in two ways: layout() turns the 16 slots into one string that can be
// compared whole, and slotRect() works out the frame a slot should have from the split and the
// page's present frame.
class VideoPageTest : public GridTest {
protected:
    // "slot:position" of the visible cells, then the hidden slots' count.
    std::string layout()
    {
        // Slot and position are printed as a pair because they part on later pages: slot 1 prints
        // as "1:1" on the first page of a split of 4 and as "1:9" on page 2. Hidden cells are
        // counted and not listed, although they may still have a position.
        std::string out;
        int hidden = 0;
        for (int i = 0; i < PageWindow::kCellCount; ++i) {
            if (cell(i).isHidden()) {
                ++hidden;
                continue;
            }
            out += (out.empty() ? "" : " ") + std::to_string(i) + ":" + std::to_string(cell(i).getPosition());
        }
        return out + " hidden=" + std::to_string(hidden);
    }
    ui::Rect slotRect(int split, int slot)
    {
        // A fresh CellWindowPosition is set up for each call and page->frame() is read then, so
        // after setWindowFrame() the expected frames follow the new size.
        CellWindowPosition p;
        p.initCellWindowPosition(split);
        return p.getCellWindowRect(slot, page->frame());
    }
};

TEST_F(VideoPageTest, ASplitOf4OnPage2ShowsPositions8To11)
{
    // The 12 hidden cells are the 16 cells less the 4 shown; that this grid also has 12 windows is
    // a coincidence.
    makeGrid(4, 12);
    EXPECT_EQ(layout(), "0:0 1:1 2:2 3:3 hidden=12");
    EXPECT_EQ(page->frame(), playWin->bounds());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cell(i).frame(), slotRect(4, i)) << i;
    // Pages count from 0, so page 2 of a split of 4 starts at position 2 * 4 = 8. The test calls
    // resetPostion() itself after the switch, and slot 0 gets position 8 although 0 is passed: the
    // first position follows the current page, not that argument.
    ASSERT_EQ(switchPage(2, h()), 1);
    page->resetPostion(0, 4);
    EXPECT_EQ(layout(), "0:8 1:9 2:10 3:11 hidden=12");
    // The lookup goes by position and not by slot: position 9 is 8 + 1, so it is found in slot 1.
    // Position 3, shown before the switch, no longer counts as existing.
    EXPECT_EQ(page->getWindowByPosition(9), &cell(1));
    EXPECT_TRUE(page->isPositionCellExist(11));
    EXPECT_FALSE(page->isPositionCellExist(3));
    // The page's cells keep the same objects.
    CellWindow* first = &cell(0);
    page->resetPostion(0, 4);
    EXPECT_EQ(&cell(0), first);
}

TEST_F(VideoPageTest, MaximiseAndResume)
{
    makeGrid(4, 4);
    // The double click is checked by the call it sends to the adapter. The page itself is then
    // changed by the explicit doScreenMax() below, so the two halves are tested apart.
    ASSERT_EQ(onDBClick(2, h()), 1);
    EXPECT_EQ(playWin->adapter.calls.back(), "max(2)");
    page->doScreenMax(true, &cell(2), 0);
    EXPECT_EQ(layout(), "2:2 hidden=15");
    // The maximised cell takes the whole page, in the page's own coordinates. It must also be the
    // last subview, since later subviews are drawn over earlier ones.
    EXPECT_EQ(cell(2).frame(), ui::Rect(0, 0, 320, 240));
    EXPECT_EQ(page->subviews().back().get(), &cell(2)) << "in front";
    // This number counts the cells on show and not the split: it is 1 while a cell is maximised
    // and 4 again after the resume.
    EXPECT_EQ(page->getRealPageCellNumber(), 1);
    // A new frame keeps the cell maximised over it.
    page->setWindowFrame(ui::Rect(0, 0, 300, 200));
    EXPECT_EQ(cell(2).frame(), ui::Rect(0, 0, 300, 200));

    // The same call on the same window now gives "resume(2)": the double click toggles, going by
    // the state the first one left.
    ASSERT_EQ(onDBClick(2, h()), 1);
    EXPECT_EQ(playWin->adapter.calls.back(), "resume(2)");
    page->doScreenMax(false, &cell(2), 0);
    EXPECT_EQ(layout(), "0:0 1:1 2:2 3:3 hidden=12");
    // The page still has the 300 x 200 frame set while the cell was maximised, so the quarters
    // expected here are 150 x 100 and not the 160 x 120 of the start.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cell(i).frame(), slotRect(4, i)) << i;
    EXPECT_EQ(page->getRealPageCellNumber(), 4);

    // The page's own maximise selects the cell.
    page->doMaxCellWindow(&cell(1));
    EXPECT_TRUE(cell(1).getPlayWindow()->isFocused());
    EXPECT_EQ(cell(1).frame(), ui::Rect(0, 0, 300, 200));
    page->doResumeCellWindow(&cell(1));
    EXPECT_EQ(layout(), "0:0 1:1 2:2 3:3 hidden=12");
}

TEST_F(VideoPageTest, SplitChangesKeepTheSixteenCells)
{
    makeGrid(4, 4);
    // The addresses are kept to tell cells that were laid out again from cells that were built
    // anew; layout() gives the same string for both.
    std::vector<CellWindow*> before;
    for (int i = 0; i < PageWindow::kCellCount; ++i) before.push_back(&cell(i));
    // 17 is one more than the 16 cells. Both ways of changing the split must refuse it by
    // returning false, and the layout must stay as it was.
    std::string printed = talvo::test::captureStdout([&] { EXPECT_FALSE(page->resetSplitMode(17, 0)); });
    EXPECT_EQ(printed, "");
    EXPECT_FALSE(page->setSplitMode(17));
    EXPECT_EQ(layout(), "0:0 1:1 2:2 3:3 hidden=12");

    // The split change is announced through the handle before and after, and then the page is laid
    // out. Nine cells show although the grid was made with 4 windows, so cells 4 to 8 are visible
    // without one; 16 - 9 = 7 stay hidden.
    ASSERT_EQ(onPreSetSpllitWindow(9, h()), 1);
    ASSERT_EQ(onAfterSetSpllitWindow(9, h()), 1);
    printed = talvo::test::captureStdout([&] { EXPECT_TRUE(page->resetSplitMode(9, 0)); });
    EXPECT_EQ(printed, "setsplitemode cellNumber:9 currentPage:0\n");
    EXPECT_EQ(layout(), "0:0 1:1 2:2 3:3 4:4 5:5 6:6 7:7 8:8 hidden=7");
    for (int i = 0; i < PageWindow::kCellCount; ++i) EXPECT_EQ(&cell(i), before[i]) << i;
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(rectNear(cell(i).frame(), slotRect(9, i))) << i;

    // setSplitMode builds the cells again.
    EXPECT_TRUE(page->setSplitMode(9));
    EXPECT_NE(&cell(0), before[0]);
    // Sixteen subviews after the rebuild mean that the old cells were taken out; had they stayed
    // under the new ones there would be 32.
    EXPECT_EQ(page->subviews().size(), size_t(PageWindow::kCellCount));
    EXPECT_EQ(layout(), "0:0 1:1 2:2 3:3 4:4 5:5 6:6 7:7 8:8 hidden=7");
}

TEST_F(VideoPageTest, ADragOverNoCellChangesNothing)
{
    makeGrid(4, 4);
    // Cell 1's centre still over its own slot, or outside the page.
    for (ui::Rect at : {ui::Rect(170, 10, 160, 120), ui::Rect(400, 300, 160, 120)}) {
        cell(1).setFrame(at);
        EXPECT_EQ(page->getDesSwapCell(&cell(1)), nullptr);
        EXPECT_FALSE(page->notifyWindowSwap(&cell(1), {0, 0}));
        EXPECT_EQ(events().joined(), "");
        // layout() compares slots and positions but no frames, so the displaced frame of cell 1
        // does not show here.
        EXPECT_EQ(layout(), "0:0 1:1 2:2 3:3 hidden=12");
    }
}

TEST_F(VideoPageTest, TheSwapOfPositions1And3)
{
    makeGrid(4, 4);
    // The text is given to window 1 and not to a cell, which lets the end of the test show that it
    // travels with the window.
    ASSERT_EQ(setToolbarText(1, "one", h()), 1);
    // Both cells are held by pointer because cell(i) looks a slot up: after the exchange cell(1)
    // is the former target and cell(3) the dragged cell.
    CellWindow* moving = &cell(1);
    CellWindow* target = &cell(3);
    // Dragged so that its centre lies in cell 3 (160, 120, 160 x 120).
    moving->setFrame(ui::Rect(150, 130, 160, 120));
    EXPECT_EQ(page->getDesSwapCell(moving), target);
    page->showMovingFocus(moving, target);
    EXPECT_TRUE(moving->getPlayWindow()->isFocused());
    EXPECT_TRUE(target->getPlayWindow()->isFocused());
    EXPECT_FALSE(cell(0).getPlayWindow()->isFocused());

    EXPECT_TRUE(page->notifyWindowSwap(moving, {0, 0}));
    // The moved window first, then the other.
    EXPECT_EQ(events().joined(), "swap(1,3)");
    EXPECT_EQ(&cell(1), target);
    EXPECT_EQ(&cell(3), moving);
    EXPECT_EQ(target->getPosition(), 1);
    EXPECT_EQ(moving->getPosition(), 3);
    // The page model has to change along with the cells: asked through the handle, position 3 now
    // belongs to window 1. If just the views were exchanged, later lookups would reach the wrong
    // cell.
    EXPECT_EQ(getWinIndexByPostion(3, h()), 1);
    // The other cell went back to its new slot; the moved one is the caller's.
    EXPECT_EQ(target->frame(), slotRect(4, 1));
    EXPECT_EQ(moving->frame(), ui::Rect(150, 130, 160, 120));
    // notifyWindowSwap() leaves the dragged cell where the finger left it; this separate call
    // brings it to the frame of its new slot.
    page->doMoveDefaultPostion(moving);
    EXPECT_EQ(moving->frame(), slotRect(4, 3));
    // Window 1's text now shows at position 3.
    moving->getToolBar()->reflashToolbarText();
    EXPECT_EQ(moving->getToolBar()->label()->text(), "one");
}

TEST_F(VideoPageTest, AnExchangeWithAHiddenCellKeepsEveryCellInOneSlot)
{
    makeGrid(4, 8);
    // Sets show both kinds of damage: a lost cell is missing from the second set, and a cell held
    // in two slots makes that set smaller than 16.
    std::set<CellWindow*> before;
    for (int i = 0; i < PageWindow::kCellCount; ++i) before.insert(&cell(i));
    CellWindow* moving = &cell(1);
    CellWindow* hidden = &cell(6);  // a hidden cell that still has position 6
    CellWindow* third = &cell(2);
    // Three cells move, not two. Position 6 on a split of 4 falls in visible slot 2 (6 % 4), so
    // the moving cell goes there, the hidden cell takes slot 1, and the cell that was in slot 2
    // goes to slot 6.
    page->swapWindowPosition(6, moving);
    std::set<CellWindow*> after;
    for (int i = 0; i < PageWindow::kCellCount; ++i) after.insert(&cell(i));
    EXPECT_EQ(after, before) << "no cell lost, none twice";
    EXPECT_EQ(&cell(1), hidden);
    EXPECT_EQ(hidden->getPosition(), 1);
    EXPECT_EQ(&cell(2), moving);
    EXPECT_EQ(moving->getPosition(), 6);
    EXPECT_EQ(&cell(6), third);
    // The next layout puts the page's cells back in their slots.
    page->resetPostion(0, 4);
    EXPECT_EQ(layout(), "0:0 1:1 2:2 3:3 hidden=12");
}

TEST_F(VideoPageTest, ThePlayWindowsParts)
{
    // A play window built alone already has its page model, policy, event manager, resource and
    // player manager, but no page window and a split of 0.
    auto win = std::make_shared<PlayWindow>(ui::Rect(0, 0, 200, 100));
    EXPECT_EQ(win->backgroundColor(), ui::Color(1, 1, 0, 1));
    EXPECT_NE(win->getPageHandle(), nullptr) << "the bridge holds the page model";
    EXPECT_EQ(win->getPageWindow(), nullptr);
    EXPECT_EQ(win->getSplitNumber(), 0);
    ASSERT_TRUE(win->getPolicy());
    ASSERT_TRUE(win->getEventManager());
    EXPECT_TRUE(dynamic_cast<WindowMoveDefault*>(win->getEventManager()->windowMove().get()));
    ASSERT_TRUE(win->getResource());
    EXPECT_EQ(win->getResource()->getBarHeight(), 16);
    ASSERT_NE(win->getPlayerManager(), nullptr);
    EXPECT_EQ(win->getScale(3), -1.0f) << "no camera";
    auto pageView = win->createNewPageWindowWithData(0, 4);
    // The new page is linked to the play window twice, as a subview and through getParent(), and
    // both links must name the same window.
    EXPECT_EQ(pageView->superview(), win.get());
    EXPECT_EQ(pageView->frame(), ui::Rect(0, 0, 200, 100));
    EXPECT_EQ(pageView->getParent(), win.get());
}

TEST_F(VideoPageTest, LookupsReachHiddenCells)
{
    makeGrid(4, 4);
    // On a fresh 4-split page the hidden cell of slot 5 still has position 5.
    EXPECT_EQ(page->getWindowByPosition(5), &cell(5));
    EXPECT_TRUE(cell(5).isHidden());
    EXPECT_FALSE(page->isPositionCellExist(5));
    EXPECT_EQ(page->getPositionView(5), cell(5).getDispalyView());
    EXPECT_EQ(page->getWindowByPosition(16), nullptr);
    EXPECT_EQ(page->getPositionView(16), nullptr);
    // Window 5 is not in the page model: no position, and the scan plays
    // every playing cell of the page.
    cell(1).notifyStop();
    page->notifyPlay(5);
    EXPECT_FALSE(cell(1).getDispalyView()->isHidden());
    // Once window 5 has a position, notifyPlay(5) can find its cell directly, even though slot 5
    // is hidden on this page.
    ASSERT_EQ(addCamera(5, h()), 1);
    EXPECT_EQ(getPositionByWinIndex(5, h()), 5);
    cell(5).notifyStop();
    page->notifyPlay(5);
    EXPECT_FALSE(cell(5).getDispalyView()->isHidden()) << "a hidden cell is told";
    // A stop changes two things that must agree: the cell's display view is hidden, and the window
    // no longer counts as playing in the page model.
    page->notifyStop(2);
    EXPECT_TRUE(cell(2).getDispalyView()->isHidden());
    EXPECT_FALSE(isWinIndexPlaying(2, h()));
}

TEST_F(VideoPageTest, SelectionFlashesAndPageChanges)
{
    makeGrid(4, 4);
    EXPECT_EQ(page->setCellSeletedByWin(&cell(2)), 0);
    // Selection is exclusive: giving cell 2 the focus must leave the other visible cells without
    // it.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cell(i).getPlayWindow()->isFocused(), i == 2) << i;
    EXPECT_TRUE(page->startToolbarBtnFlash(3, 1, 0));
    EXPECT_FALSE(cell(3).getToolBar()->isButtonNormal(1));
    EXPECT_TRUE(page->stopToolbarBtnFlash(3, 1, 0));
    // Window 9 is not in a grid of four, so both starting and stopping a flash answer false.
    EXPECT_FALSE(page->startToolbarBtnFlash(9, 1, 0));
    EXPECT_FALSE(page->stopToolbarBtnFlash(9, 1, 0));

    std::string printed = talvo::test::captureStdout([&] { page->notifyPageChange(1); });
    EXPECT_EQ(printed, "");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cell(i).getPlayWindow()->isFocused(), i == 1) << i;
    // With no cell for 40 the page prints an error and still clears the old selection, so cell 1
    // does not keep its focus.
    printed = talvo::test::captureStdout([&] { page->notifyPageChange(40); });
    EXPECT_EQ(printed, "[Error] cell window is not exist\n");
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(cell(i).getPlayWindow()->isFocused()) << i;
    EXPECT_EQ(page->getSelectedWindowIndex(), getSelectWinIndex(h()));
    EXPECT_EQ(page->getParent(), playWin.get());
}

TEST_F(VideoPageTest, ResetShowsTextForCamerasAndEmptyCellsElsewhere)
{
    makeGrid(4, 4);
    playWin->getResource()->setOpenImage("open");
    putImage("open", 20, 20, 0xff0000ff);
    DirectRTCamera camera;
    camera.channel = 1;
    playWin->getPlayerManager()->addCamera(&camera, 1);
    ASSERT_TRUE(playWin->getPlayerManager()->isCameraExist(1));
    ASSERT_EQ(setToolbarText(1, "Door", h()), 1);
    // Old text is put in each visible cell first, so the reset has to overwrite it in both cases:
    // with "Door" where there is a camera and with nothing elsewhere.
    for (int i = 0; i < 4; ++i) cell(i).setToolbarText("old");
    EXPECT_TRUE(page->doResetCellPosition(0, 4));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(cell(i).getToolBar()->label()->text(), i == 1 ? "Door" : "") << i;
        // The open image marks a cell without a camera; the cell whose window has one shows no
        // overlay.
        EXPECT_EQ(cell(i).getPlayWindow()->shownOverlays(), i == 1 ? "" : "open") << i;
    }
    page->resetPageState();
    // The expected state goes from position to window to play state, so the display view is hidden
    // exactly where the model says that the window is not playing.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cell(i).getDispalyView()->isHidden(), !isWinIndexPlaying(getWinIndexByPostion(i, h()), h())) << i;
    page->refreshPageWindowBackground();
    EXPECT_EQ(page->backgroundColor(), ui::Color::lightGrayColor());
}

// Words over a window's video stay with the window: the cell that shows it
// on another page shows them, the cells reused for other windows do not,
// and an empty text takes them away.
TEST_F(VideoPageTest, AWindowsCaptionFollowsItAcrossPages)
{
    makeGrid(4, 8);
    DirectRTCamera camera;
    // Each window gets a camera, so no cell here is in the empty state that the test above checks.
    for (int w = 0; w < 8; ++w) playWin->getPlayerManager()->addCamera(&camera, w);
    // Window 5 is on page 1 and not on show when its caption is set, so the words have to be kept
    // by window index and not in a cell.
    playWin->setWindowCaption(5, "Replay 12:00:00\u201312:00:30");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cell(i).getPlayWindow()->caption(), "") << "page 1 shows windows 0 to 3";
    ASSERT_EQ(switchPage(1, h()), 1);
    // Page 1 holds positions 4 to 7, so window 5 appears in slot 5 - 4 = 1, in the cell that
    // showed window 1 before.
    EXPECT_TRUE(page->doResetCellPosition(4, 8));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cell(i).getPlayWindow()->caption(), cell(i).getPosition() == 5 ? "Replay 12:00:00\u201312:00:30" : "")
            << i;
    // On the way back the same cell is reused for window 1, and its caption has to be cleared by
    // the reset.
    ASSERT_EQ(switchPage(0, h()), 1);
    EXPECT_TRUE(page->doResetCellPosition(0, 4));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cell(i).getPlayWindow()->caption(), "") << i;
    ASSERT_EQ(switchPage(1, h()), 1);
    EXPECT_TRUE(page->doResetCellPosition(4, 8));
    // The caption is emptied while its cell is on show and no reset follows, so the change must
    // reach the cell at once.
    playWin->setWindowCaption(5, "");
    for (int i = 0; i < 4; ++i) EXPECT_EQ(cell(i).getPlayWindow()->caption(), "") << i;
    EXPECT_EQ(playWin->getWindowCaption(5), "");
}

TEST_F(VideoPageTest, AFrameLaysTheSplitOutAgain)
{
    makeGrid(4, 4);
    page->setWindowFrame(ui::Rect(0, 0, 200, 100));
    EXPECT_EQ(layout(), "0:0 1:1 2:2 3:3 hidden=12");
    // A split of 4 over 200 x 100 gives quarters of 100 x 50, with the last one at (100, 50).
    EXPECT_EQ(cell(3).frame(), ui::Rect(100, 50, 100, 50));
    // The page goes with its play window and says so.
    std::string printed = talvo::test::captureStdout([&] {
        page->removeFromSuperview();
        playWin->setPageWindow(nullptr);
        page.reset();
    });
    EXPECT_EQ(printed, "Page window dealloced :)\n");
}

}  // namespace
}  // namespace videotest
