/*
 * Runs the page of cells inside the play window. It keeps a fixed array of kCellCount cells, shows
 * as many as the split asks for and hides the rest; CellWindowPosition supplies their rectangles.
 * Selection, the maximised window and the mapping between window index and position live in the
 * page model, which is asked afresh through pageHandle(), while each cell knows only its position.
 * initPageWindow must come first, because it makes the cells and the layout that the other methods
 * use without a check. Dragging one cell onto another changes the model first and then the array,
 * so that slots and positions stay in step.
 */
#include "components/video/PageWindow.h"

#include "components/player/IPlayerManager.h"
#include "components/player/WindowAdapter.h"
#include "components/video/CellWindow.h"
#include "components/video/CellWindowBar.h"
#include "components/video/CellWindowPosition.h"
#include "components/video/EventManager.h"
#include "components/video/PlayWindow.h"
#include "components/video/PlayWindowResource.h"
#include "components/video/VideoLog.h"
#include "components/video/WindowPolicy.h"

namespace Talvo {
namespace Mobile {

using detail::videoLine;
using detail::videoLinef;

namespace {
// How long a cell takes back to its slot.
constexpr double kMoveBackSeconds = 0.3;
}  // namespace

PageWindow::PageWindow(ui::Rect frame) : ui::View(frame) {}

PageWindow::~PageWindow()
{
    videoLine("Page window dealloced :)");
}

// Null when there is no play window, and then the page model functions are called with that null
// handle.
void* PageWindow::pageHandle() const
{
    PlayWindow* parent = mParent.get();
    return parent ? parent->getPageHandle() : nullptr;
}

// Zero without a play window, so the loops bounded by the split do not run at all.
int PageWindow::splitNumber() const
{
    PlayWindow* parent = mParent.get();
    return parent ? parent->getSplitNumber() : 0;
}

bool PageWindow::initPageWindow(PlayWindow* parent, int pageIndex, int cellNumber)
{
    if (parent) parent->addSubview(sharedView());
    setHidden(false);
    mPosition = std::make_unique<CellWindowPosition>();
    mPosition->initCellWindowPosition(cellNumber);
    // Set before the cells are made, since initCellWindow takes both the cells' parent and their
    // resources from it.
    mParent = parent;
    mPageIndex = pageIndex;
    mPageCellNumber = cellNumber;
    initCellWindow(cellNumber);
    // initCellWindow leaves every cell hidden and without a real frame; this call shows and places
    // the ones in use.
    resetPostion(0, cellNumber);
    setClipsToBounds(true);
    return true;
}

// Takes children from the back until none are left instead of iterating, because each removal
// changes the list being read.
void PageWindow::removeAllChild()
{
    while (!subviews().empty()) subviews().back()->removeFromSuperview();
}

// The count is ignored: all kCellCount cells are made whatever the split, so a smaller or larger
// split later needs only hiding and showing.
void PageWindow::initCellWindow(int)
{
    removeAllChild();
    PlayWindow* parent = mParent.get();
    std::shared_ptr<PlayWindowResource> resource = parent ? parent->getResource() : nullptr;
    for (int i = 0; i < kCellCount; ++i) {
        auto cell = std::make_shared<CellWindow>();
        // The 10 by 10 frame is only a start value; resetPostion gives the cell its real
        // rectangle.
        cell->initWithFrame(ui::Rect(0, 0, 10, 10), parent, this, resource, i);
        cell->setHidden(true);
        addSubview(cell);
        mCellWindow[i] = cell;
    }
}

// Replaces every cell but keeps the layout object; resetSplitMode does the opposite.
bool PageWindow::setSplitMode(int split)
{
    if (split > kCellCount) return false;
    initCellWindow(split);
    resetPostion(getSelectedWindowIndex(), split);
    return true;
}

// Keeps the cells and makes a new layout for the split. The page model must already hold the new
// split and page, because resetPostion numbers the cells from the model and not from these
// arguments.
bool PageWindow::resetSplitMode(int split, int pageIndex)
{
    if (split > kCellCount) return false;
    mPageCellNumber = split;
    mPosition = std::make_unique<CellWindowPosition>();
    mPosition->initCellWindowPosition(split);
    mPageIndex = pageIndex;
    resetPostion(0, split);
    videoLinef("setsplitemode cellNumber:%d currentPage:%d", split, pageIndex);
    return true;
}

// The first argument is not used. A count outside 0 to kCellCount is clamped, which keeps both
// loops inside the array.
void PageWindow::resetPostion(int, int count)
{
    if (count < 0) count = 0;
    if (count > kCellCount) count = kCellCount;
    for (int i = count; i < kCellCount; ++i) mCellWindow[i]->setHidden(true);
    void* handle = pageHandle();
    // First position of the current page: with a split of 4 on page 2 it is 8, so the four slots
    // get positions 8 to 11.
    const int first = ::getSplitNumber(handle) * ::getCurrentPageIndex(handle);
    for (int i = 0; i < count; ++i) {
        CellWindow* cell = mCellWindow[i].get();
        cell->setHidden(false);
        cell->setPosition(first + i);
        cell->setCellWinowFrame(mPosition->getCellWindowRect(i, frame()));
        cell->refreshCellWindow();
    }
}

void PageWindow::setWindowFrame(ui::Rect frame)
{
    setFrame(frame);
    void* handle = pageHandle();
    if (::isMaxingCell(handle)) {
        // The model names the maximised window by its index but cells know only positions, hence
        // the conversion. If no cell has that position, no cell is resized.
        CellWindow* cell = getWindowByPosition(::getPositionByWinIndex(::getMaxingCellWinIndex(handle), handle));
        if (cell) doScreenMax(true, cell, 0);
    } else {
        resetPostion(getSelectedWindowIndex(), splitNumber());
    }
}

void PageWindow::refreshAllCellWindow()
{
    const int count = getRealPageCellNumber();
    for (int i = 0; i < count && i < kCellCount; ++i) {
        mCellWindow[i]->setCellWinowFrame(mPosition->getCellWindowRect(i, frame()));
        mCellWindow[i]->refreshCellWindow();
    }
}

void PageWindow::refreshPageWindowBackground()
{
    PlayWindow* parent = mParent.get();
    if (auto resource = parent ? parent->getResource() : nullptr) setBackgroundColor(resource->getPlayWinBackcolor());
}

// Searches all the cells, hidden ones included, and takes the first match in slot order.
// isPositionCellExist stops at the split instead.
CellWindow* PageWindow::getWindowByPosition(int position) const
{
    for (const auto& cell : mCellWindow)
        if (cell && cell->getPosition() == position) return cell.get();
    return nullptr;
}

PlayRender* PageWindow::getPositionView(int position) const
{
    CellWindow* cell = getWindowByPosition(position);
    return cell ? cell->getDispalyView() : nullptr;
}

bool PageWindow::isPositionCellExist(int position) const
{
    const int split = splitNumber();
    for (int i = 0; i < split && i < kCellCount; ++i)
        if (mCellWindow[i]->getPosition() == position) return true;
    return false;
}

int PageWindow::getSelectedWindowIndex() const
{
    return ::getSelectWinIndex(pageHandle());
}

int PageWindow::getRealPageCellNumber() const
{
    void* handle = pageHandle();
    return ::isMaxingCell(handle) ? 1 : ::getSplitNumber(handle);
}

// Null for a slot outside the array, so callers can pass an unchecked slot.
CellWindow* PageWindow::cellAt(int slot) const
{
    return slot >= 0 && slot < kCellCount ? mCellWindow[slot].get() : nullptr;
}

// With a null cell nothing gains the focus and every visited cell loses it. The result is 0 in
// every case.
int PageWindow::setCellSeletedByWin(CellWindow* cell)
{
    const int count = getRealPageCellNumber();
    if (cell) cell->showFocus();
    for (int i = 0; i < count && i < kCellCount; ++i)
        if (mCellWindow[i].get() != cell) mCellWindow[i]->hideFocus();
    return 0;
}

// Lights two cells at once, the dragged one and the one it would swap with; either may be null.
void PageWindow::showMovingFocus(CellWindow* moving, CellWindow* target)
{
    const int count = getRealPageCellNumber();
    if (moving) moving->showFocus();
    if (target) target->showFocus();
    for (int i = 0; i < count && i < kCellCount; ++i) {
        CellWindow* cell = mCellWindow[i].get();
        if (cell != moving && cell != target) cell->hideFocus();
    }
}

void PageWindow::notifyPageChange(int winIndex)
{
    void* handle = pageHandle();
    CellWindow* cell = getWindowByPosition(::getPositionByWinIndex(winIndex, handle));
    // A missing cell is logged but does not end the method: the selection call below then gets
    // null and clears the focus.
    if (!cell) videoLine("[Error] cell window is not exist");
    if (cell && ::isMaxingCell(handle)) {
        bringSubviewToFront(cell);
        doScreenMax(true, cell, 0);
    }
    setCellSeletedByWin(cell);
}

// Frame changes between begin and commit share one animation; the callers here pass 0 seconds, so
// the change has no visible transition.
void PageWindow::doScreenMax(bool maximise, CellWindow* cell, float seconds)
{
    if (!cell) return;
    bringSubviewToFront(cell);
    std::weak_ptr<ui::Responder> context = cell->weak_from_this();
    ui::View::beginAnimations("");
    ui::View::setAnimationDuration(seconds);
    if (maximise) {
        // The window paged to in full screen was hidden with the rest of
        // the grid when the one before it took the screen.
        cell->setHidden(false);
        // The cell takes the rectangle of a one-cell page, and the other cells of the split are
        // hidden behind it.
        cell->setCellWinowFrame(mPosition->getOneCellWindowRect(frame()));
        const int split = splitNumber();
        for (int i = 0; i < split && i < kCellCount; ++i)
            if (mCellWindow[i].get() != cell) mCellWindow[i]->setHidden(true);
    } else {
        // Going back needs no stored frames: the layout is worked out again and the hidden cells
        // of the split are shown.
        resetPostion(0, ::getSplitNumber(pageHandle()));
    }
    ui::View::commitAnimations();
}

void PageWindow::doMaxCellWindow(CellWindow* cell)
{
    if (!cell) return;
    bringSubviewToFront(cell);
    setCellSeletedByWin(cell);
    doScreenMax(true, cell, 0);
}

void PageWindow::doResumeCellWindow(CellWindow* cell)
{
    if (!cell) return;
    setCellSeletedByWin(cell);
    doScreenMax(false, cell, 0);
}

void PageWindow::doMoveDefaultPostion(CellWindow* cell)
{
    if (!cell) return;
    ui::View::beginAnimations("");
    ui::View::setAnimationDuration(kMoveBackSeconds);
    if (::isMaxingCell(pageHandle())) {
        cell->setCellWinowFrame(mPosition->getOneCellWindowRect(frame()));
    } else {
        const int split = splitNumber();
        // The remainder turns a position into a slot on its page: position 9 with a split of 4
        // goes back to slot 1. A split of zero falls back to slot 0 instead of dividing by zero.
        const int slot = split > 0 ? cell->getPosition() % split : 0;
        cell->setCellWinowFrame(mPosition->getCellWindowRect(slot, frame()));
    }
    ui::View::commitAnimations();
}

// Only asks and changes nothing. Visible cells are offered to the policy in slot order and the
// first one accepted wins; without a policy there is no target.
CellWindow* PageWindow::getDesSwapCell(CellWindow* moving) const
{
    PlayWindow* parent = mParent.get();
    auto policy = parent ? parent->getPolicy() : nullptr;
    if (!policy) return nullptr;
    const int split = splitNumber();
    for (int i = 0; i < split && i < kCellCount; ++i) {
        CellWindow* cell = mCellWindow[i].get();
        if (cell == moving || cell->isHidden()) continue;
        if (policy->isWindowSwapEventHappen(cell, moving)) return cell;
    }
    return nullptr;
}

bool PageWindow::notifyWindowSwap(CellWindow* moving, ui::Point)
{
    PlayWindow* parent = mParent.get();
    auto policy = parent ? parent->getPolicy() : nullptr;
    if (!policy || !moving) return false;
    CellWindow* target = nullptr;
    for (const auto& cell : mCellWindow) {
        if (cell->isHidden() || cell.get() == moving) continue;
        if (policy->isWindowSwapEventHappen(cell.get(), moving)) {
            target = cell.get();
            break;
        }
    }
    if (!target) return false;
    void* handle = pageHandle();
    // Read before the swap, because afterwards the model is asked about swapped positions. The
    // dragged window's index is read after it, from the position the cell has by then taken over.
    const int targetWin = ::getWinIndexByPostion(target->getPosition(), handle);
    swapWindowPosition(target->getPosition(), moving);
    if (auto events = parent->getEventManager())
        events->onSwapCell(::getWinIndexByPostion(moving->getPosition(), handle), targetWin);
    return true;
}

// Swaps the model first, then the two array slots, then the cells' own positions. Only the cell
// that was dropped on is moved to its new place here; the frame of the dragged one is left alone.
void PageWindow::swapWindowPosition(int target, CellWindow* moving)
{
    if (!moving) return;
    void* handle = pageHandle();
    const int p = moving->getPosition();
    ::doSwapCell(p, target, handle);
    CellWindow* t = getWindowByPosition(target);
    const int split = splitNumber();
    if (!t || split <= 0) return;
    auto slotOf = [&](CellWindow* cell) {
        for (int i = 0; i < kCellCount; ++i)
            if (mCellWindow[i].get() == cell) return i;
        return -1;
    };
    const int tSlot = slotOf(t), mSlot = slotOf(moving);
    // Slots where the two cells belong by position: with a split of 4, positions 5 and 6 are slots
    // 1 and 2.
    const int pSlot = p % split, qSlot = target % split;
    if (tSlot < 0 || mSlot < 0 || pSlot < 0 || qSlot < 0) return;
    // Copies of the shared pointers, taken before any slot is overwritten, keep all the cells
    // involved at hand and alive.
    std::shared_ptr<CellWindow> tCell = mCellWindow[tSlot];
    std::shared_ptr<CellWindow> mCell = mCellWindow[mSlot];
    // Whatever the two slots held goes where the two cells were, so every
    // cell keeps exactly one slot.
    std::shared_ptr<CellWindow> atP = mCellWindow[pSlot], atQ = mCellWindow[qSlot];
    // In the usual case the cells already sit in their own slots: the dragged cell in slot 1 and
    // the target in slot 2 simply change places, and the two lines that follow have nothing to do.
    mCellWindow[pSlot] = tCell;
    mCellWindow[qSlot] = mCell;
    // Needed when a cell sat elsewhere. With the target in slot 0, the dragged cell in slot 3, and
    // pSlot 1 and qSlot 2, the cell pushed out of slot 1 goes to slot 0 and the one from slot 2 to
    // slot 3.
    if (atP != tCell && atP != mCell) mCellWindow[tSlot == qSlot ? mSlot : tSlot] = atP;
    if (atQ != tCell && atQ != mCell) mCellWindow[mSlot == pSlot ? tSlot : mSlot] = atQ;
    t->setPosition(p);
    moving->setPosition(target);
    doMoveDefaultPostion(t);
}

bool PageWindow::startToolbarBtnFlash(int winIndex, int button, int mode)
{
    void* handle = pageHandle();
    const int split = splitNumber();
    for (int i = 0; i < split && i < kCellCount; ++i) {
        CellWindow* cell = mCellWindow[i].get();
        // Cells do not store a window index, so each position is turned into one through the
        // model. A window on another page is not found and the answer is false.
        if (::getWinIndexByPostion(cell->getPosition(), handle) == winIndex)
            return cell->startToolbarBtnFlash(button, mode);
    }
    return false;
}

bool PageWindow::stopToolbarBtnFlash(int winIndex, int button, int mode)
{
    void* handle = pageHandle();
    const int split = splitNumber();
    for (int i = 0; i < split && i < kCellCount; ++i) {
        CellWindow* cell = mCellWindow[i].get();
        if (::getWinIndexByPostion(cell->getPosition(), handle) == winIndex)
            return cell->stopToolbarBtnFlash(button, mode);
    }
    return false;
}

// The playing flag is set in the model before any cell is looked for, so it is recorded even when
// no cell here shows the window. In that case the cells whose windows are flagged as playing are
// told again.
void PageWindow::notifyPlay(int winIndex)
{
    void* handle = pageHandle();
    ::setPlayingFlag(winIndex, 1, handle);
    if (CellWindow* cell = getWindowByPosition(::getPositionByWinIndex(winIndex, handle))) {
        cell->notifyPlay();
        return;
    }
    const int count = getRealPageCellNumber();
    for (int i = 0; i < count && i < kCellCount; ++i) {
        CellWindow* cell = mCellWindow[i].get();
        if (::isWinIndexPlaying(::getWinIndexByPostion(cell->getPosition(), handle), handle)) cell->notifyPlay();
    }
}

// Mirrors notifyPlay: the flag is cleared first, and without a matching cell every visited cell
// whose window is not playing is told to stop.
void PageWindow::notifyStop(int winIndex)
{
    void* handle = pageHandle();
    ::setPlayingFlag(winIndex, 0, handle);
    if (CellWindow* cell = getWindowByPosition(::getPositionByWinIndex(winIndex, handle))) {
        cell->notifyStop();
        return;
    }
    const int count = getRealPageCellNumber();
    for (int i = 0; i < count && i < kCellCount; ++i) {
        CellWindow* cell = mCellWindow[i].get();
        if (!::isWinIndexPlaying(::getWinIndexByPostion(cell->getPosition(), handle), handle)) cell->notifyStop();
    }
}

// Resets what the cells show and numbers them from position 0, as on the first page. The playing
// flags in the model are not touched here.
void PageWindow::resetPageState()
{
    const int split = splitNumber();
    for (int i = 0; i < split && i < kCellCount; ++i) {
        mCellWindow[i]->notifyStop();
        mCellWindow[i]->refreshCellWindow();
    }
    doResetCellPosition(0, split);
}

bool PageWindow::doResetCellPosition(int first, int end)
{
    PlayWindow* parent = mParent.get();
    IPlayerManager* players = parent ? parent->getPlayerManager() : nullptr;
    void* handle = pageHandle();
    int slot = 0;
    // The end is exclusive: first 4 and end 8 put positions 4 to 7 into slots 0 to 3. A longer
    // range stops at the last cell.
    for (int position = first; position < end && slot < kCellCount; ++position, ++slot) {
        CellWindow* cell = mCellWindow[slot].get();
        cell->setPosition(position);
        // Without a player manager each cell in the range counts as having no camera and is reset
        // to empty.
        if (players && players->isCameraExist(::getWinIndexByPostion(position, handle)))
            cell->getToolBar()->reflashToolbarText();
        else cell->resetEmptyCell();
    }
    return true;
}

PlayWindow* PageWindow::getParent() const
{
    return mParent.get();
}

}  // namespace Mobile
}  // namespace Talvo
