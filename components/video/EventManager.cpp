/*
 * Stands between the cell views, the page model, the player manager and the application's
 * listener. Gestures come in from a cell, are turned from a position into a window index, and go
 * on to the model or the players and to the listener, which can take some of them over. The model
 * calls back through the do and on methods to change the page view, and player events are passed
 * to the listener or drawn by the strategies. The play window is the shared root: the page, model
 * handle, players and listener are looked up through it on each call, so it must be set by
 * initWithPlayWin first.
 */
#include "components/video/EventManager.h"

#include <functional>

#include "components/player/IPlayer.h"
#include "components/player/IPlayerManager.h"
#include "components/player/WindowAdapter.h"
#include "components/video/CellPlayWindow.h"
#include "components/video/CellWindow.h"
#include "components/video/CellWindowBar.h"
#include "components/video/ControlImageStrategy.h"
#include "components/video/PageWindow.h"
#include "components/video/PlayWindow.h"
#include "components/video/VideoLog.h"
#include "components/video/WindowMove.h"
#include "components/video/WindowPolicy.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/DrawableLayer.h"

namespace Talvo {
namespace Mobile {

using detail::videoLine;
using detail::videoLinef;
using detail::videoPrint;
using detail::videoPrintf;

namespace {
// Given to doScreenMax for growing and for shrinking, so a change asked for by the model and one
// started by doWindowMaxResume take the same value.
constexpr float kMaxSeconds = 0.1f;

// Runs view work on the main thread: at once there, else queued.
void onMain(std::function<void()> work)
{
    // On the main thread the work is finished when this returns; from another thread it runs
    // later. Work passed in must therefore own what it captures and look up views again when it
    // runs.
    if (::talvo::platform::foundation::isMainThread())
        work();
    else
        ::talvo::platform::foundation::dispatchAsyncMain(std::move(work));
}
}  // namespace

EventManager::EventManager() = default;
EventManager::~EventManager() = default;

// Sets the default strategies, then the play window, then the move policy, which is made from the
// window's policy and so needs the window in place.
EventManager* EventManager::initWithPlayWin(PlayWindow* playWin)
{
    mControlStrategy = std::make_shared<ControlImageStrategy>();
    mControlStrategy->init(ControlImageStrategy::kControl);
    mSurfaceStrategy = std::make_shared<ControlImageStrategy>();
    mSurfaceStrategy->init(ControlImageStrategy::kSurface);
    mBtn1 = std::make_shared<ControlImageStrategy>();
    // The two-argument init makes a tool bar button strategy. The numbers are the button type and
    // the flash mode, not the button's index.
    mBtn1->init(3, 0);
    mBtn2 = std::make_shared<ControlImageStrategy>();
    mBtn2->init(1, 0);
    mBtn3 = std::make_shared<ControlImageStrategy>();
    // The record button sits at index 2 with mode 0, so by default startShining is asked for a
    // steady picture; flashing needs a strategy with mode 1.
    mBtn3->init(ControlImageStrategy::kRecordButtonType, 0);
    // While this is false, player and record state changes that the listener does not take are
    // answered with false and draw nothing.
    mViewStrategyEnable = false;
    {
        // The lock ends with this block because refreshMovePolicy reads the window through
        // playWin, which takes the same non-recursive mutex; holding it any longer would deadlock.
        std::lock_guard<std::mutex> lock(mPlayWinLock);
        mPlayWin = playWin;
    }
    refreshMovePolicy();
    return this;
}

// Asks the current policy for a new move handler. Without a window or a policy the handler already
// in use stays.
void EventManager::refreshMovePolicy()
{
    PlayWindow* win = playWin();
    auto policy = win ? win->getPolicy() : nullptr;
    if (policy) mWindowMove = policy->createMoveWindowPolicy();
}

bool EventManager::setControlBtnStrategy(std::shared_ptr<ControlImageStrategy> strategy)
{
    // Strategies are read on player threads as well as the main thread, so each swap is made under
    // the lock. A reader holds its own shared pointer, and a strategy replaced while in use lives
    // until that reader is done.
    std::lock_guard<std::mutex> lock(mStrategyLock);
    mControlStrategy = std::move(strategy);
    return true;
}

bool EventManager::setSurfaceStrategy(std::shared_ptr<ControlImageStrategy> strategy)
{
    std::lock_guard<std::mutex> lock(mStrategyLock);
    mSurfaceStrategy = std::move(strategy);
    return true;
}

bool EventManager::setToolbarBtnStrategy(std::shared_ptr<ControlImageStrategy> strategy, int button)
{
    std::lock_guard<std::mutex> lock(mStrategyLock);
    switch (button) {
    case 0: mBtn1 = std::move(strategy); break;
    case 1: mBtn2 = std::move(strategy); break;
    case 2: mBtn3 = std::move(strategy); break;
    // An index outside 0 to 2 replaces none of the three strategies.
    default: videoPrint("setToolbarBtnStategy index error"); break;
    }
    return true;
}

std::shared_ptr<ControlImageStrategy> EventManager::toolbarBtnStrategy(int button) const
{
    std::lock_guard<std::mutex> lock(mStrategyLock);
    switch (button) {
    case 0: return mBtn1;
    case 1: return mBtn2;
    case 2: return mBtn3;
    default: return nullptr;
    }
}

std::shared_ptr<ControlImageStrategy> EventManager::controlStrategy() const
{
    std::lock_guard<std::mutex> lock(mStrategyLock);
    return mControlStrategy;
}

std::shared_ptr<ControlImageStrategy> EventManager::surfaceStrategy() const
{
    std::lock_guard<std::mutex> lock(mStrategyLock);
    return mSurfaceStrategy;
}

// Lookups through the play window.

PlayWindow* EventManager::playWin() const
{
    // The lock covers only the read of the pointer and is free again before the caller uses the
    // window, so window calls that come back into this object do not deadlock on it.
    std::lock_guard<std::mutex> lock(mPlayWinLock);
    return mPlayWin.get();
}

// The one gate for listener calls: the result is null when there is no window, no listener, or a
// listener that does not respond to this callback. The shared pointer keeps the listener alive
// until the caller's call ends.
std::shared_ptr<IEventListener> EventManager::listenerFor(GridCallback callback) const
{
    PlayWindow* win = playWin();
    auto listener = win ? win->getWinListener() : nullptr;
    if (listener && listener->respondsTo(callback)) return listener;
    return nullptr;
}

void* EventManager::pageHandle() const
{
    PlayWindow* win = playWin();
    return win ? win->getPageHandle() : nullptr;
}

IPlayerManager* EventManager::players() const
{
    PlayWindow* win = playWin();
    return win ? win->getPlayerManager() : nullptr;
}

PageWindow* EventManager::pageWindow() const
{
    PlayWindow* win = playWin();
    return win ? win->getPageWindow() : nullptr;
}

CellWindow* EventManager::cellAt(int pos) const
{
    PageWindow* page = pageWindow();
    return page ? page->getWindowByPosition(pos) : nullptr;
}

int EventManager::winIndexOf(CellWindow* cell) const
{
    // A position is a place in the layout and a window index is what listeners and players are
    // given; the model translates between them. A null cell gives -1.
    return cell ? ::getWinIndexByPostion(cell->getPosition(), pageHandle()) : -1;
}

// Cell gestures.

void EventManager::onWindowClick(CellWindow* cell)
{
    if (!cell || !playWin()) return;
    const int pos = cell->getPosition();
    // The index is taken before the model handles the click, so the listener hears the one the
    // cell had when it was touched.
    const int win = winIndexOf(cell);
    videoLinef("onWindowClick on Pos %d winindex:%d", pos, win);
    ::onClick(pos, pageHandle());
    if (auto l = listenerFor(GridCallback::onWindowSelected)) l->onWindowSelected(win);
}

bool EventManager::notifyDBClick(int winIndex)
{
    auto l = listenerFor(GridCallback::onWindowDBClick);
    if (!l) return false;
    // The second argument tells the listener whether a cell is maximized at the time of the double
    // click, 1 for yes and 0 for no.
    return l->onWindowDBClick(winIndex, ::isMaxingCell(pageHandle()) ? 1 : 0);
}

void EventManager::onWindowDBClick(CellWindow* cell)
{
    if (!cell || !playWin()) return;
    const int pos = cell->getPosition();
    const int win = winIndexOf(cell);
    // The page must be noted before the model acts, because a maximized cell is paged by position
    // and the page number changes meaning. callBackOnMaximineWindowSize later reports this value
    // as the previous page.
    mLastPage = ::getCurrentPageIndex(pageHandle());
    // A listener that answers true has dealt with the double click, and the model is not told, so
    // the cell keeps its size.
    if (notifyDBClick(win)) {
        videoLine("notifyDBClick on response");
        return;
    }
    videoLinef("onWindowDBClick on Pos %d", pos);
    ::onDBClick(pos, pageHandle());
}

void EventManager::onPTZZoomBegin(CellWindow* cell, float scale)
{
    if (!cell) return;
    // Only a scale above 1 counts as zooming in: 1.25 gives 1, while 0.8 and exactly 1.0 give 0.
    const int zoom = double(scale) > 1.0 ? 1 : 0;
    if (auto l = listenerFor(GridCallback::onPTZZoomBegin)) l->onPTZZoomBegin(winIndexOf(cell), zoom);
}

void EventManager::onPTZZoomEnd(CellWindow* cell, float scale)
{
    if (!cell) return;
    const int zoom = double(scale) > 1.0 ? 1 : 0;
    // The cell shows its zoom gesture at the end only, and before the listener is told.
    cell->gesture_Zoom(zoom);
    if (auto l = listenerFor(GridCallback::onPTZZoomEnd)) l->onPTZZoomEnd(winIndexOf(cell), zoom);
}

void EventManager::onEZoomBegin(CellWindow* cell)
{
    if (!cell) return;
    void* handle = pageHandle();
    if (!::isEPTZEnable(cell->getPosition(), handle)) return;
    const int win = winIndexOf(cell);
    if (IPlayerManager* p = players()) p->onEZoomBegin(win);
    if (auto l = listenerFor(GridCallback::onEZoomBegin)) l->onEZoomBegin(win);
}

void EventManager::onEZooming(CellWindow* cell, float scale)
{
    if (!cell) return;
    void* handle = pageHandle();
    const int pos = cell->getPosition();
    if (!::isEPTZEnable(pos, handle) && !::isEnableFishEye(pos, handle)) return;
    const int win = winIndexOf(cell);
    IPlayerManager* p = players();
    if (p) p->onEZooming(win, scale);
    // The listener gets the scale read back from the player manager after the change, not the
    // gesture's own factor. Without a manager it gets -1.
    if (auto l = listenerFor(GridCallback::onEZooming)) l->onEZooming(win, p ? p->getScale(win) : -1.0f);
}

void EventManager::onEZoomEnd(CellWindow* cell, float)
{
    if (!cell) return;
    void* handle = pageHandle();
    const int pos = cell->getPosition();
    if (!::isEPTZEnable(pos, handle) && !::isEnableFishEye(pos, handle)) return;
    const int win = winIndexOf(cell);
    if (IPlayerManager* p = players()) p->onEZoomEnd(win);
    if (auto l = listenerFor(GridCallback::onEZoomEnd)) l->onEZoomEnd(win);
}

bool EventManager::onTranslateBegin(CellWindow* cell)
{
    if (!cell) return false;
    void* handle = pageHandle();
    const int pos = cell->getPosition();
    if (!::isEPTZEnable(pos, handle) && !::isEnableFishEye(pos, handle)) return false;
    const int win = winIndexOf(cell);
    IPlayerManager* p = players();
    // A drag begins only if the player manager accepts it; when it refuses, the listener is not
    // asked.
    if (!p || !p->onTranslateBegin(win)) return false;
    auto l = listenerFor(GridCallback::onTranslateBegin);
    // The final answer is the listener's, so without one that responds the result is false even
    // though the manager has accepted.
    return l ? l->onTranslateBegin(win) : false;
}

bool EventManager::onTranslate(CellWindow* cell, float dx, float dy)
{
    if (!cell) return false;
    const int win = winIndexOf(cell);
    // The picture is moved before the listener is asked, so its answer does not hold the move
    // back.
    if (IPlayerManager* p = players()) p->onTranslating(win, dx, dy);
    auto l = listenerFor(GridCallback::onTranslate);
    return l ? l->onTranslate(win, dx, dy) : false;
}

bool EventManager::onTranslateEnd(CellWindow* cell)
{
    if (!cell) return false;
    const int win = winIndexOf(cell);
    IPlayerManager* p = players();
    const bool answer = p ? p->onTranslateEnd(win) : false;
    auto l = listenerFor(GridCallback::onTranslateEnd);
    // The manager's answer is passed on only when a listener responds to this callback; otherwise
    // the drag ends with false, though the manager has been told.
    if (!l) return false;
    l->onTranslateEnd(win);
    return answer;
}

bool EventManager::onFishEyeBegin(CellWindow* cell, float x, float y)
{
    // A null cell and a missing manager both end up as a null pointer here, so one test covers
    // them. The fish-eye calls go to the manager only and answer false in each case.
    if (IPlayerManager* p = cell ? players() : nullptr) p->onFishEyeBegin(winIndexOf(cell), x, y);
    return false;
}

bool EventManager::onFishEyeDoing(CellWindow* cell, float x, float y)
{
    if (IPlayerManager* p = cell ? players() : nullptr) p->onFishEyeDoing(winIndexOf(cell), x, y);
    return false;
}

bool EventManager::onFishEyeEnd(CellWindow* cell)
{
    if (IPlayerManager* p = cell ? players() : nullptr) p->onFishEyeEnd(winIndexOf(cell));
    return false;
}

bool EventManager::onSlippingBegin(CellWindow* cell, int direction)
{
    if (!cell) return false;
    void* handle = pageHandle();
    const int pos = cell->getPosition();
    // Refuses the swipe only where EPTZ is on and PTZ is off. A cell with PTZ, or with neither,
    // goes on to the listener and answers true.
    if (!::isPTZEnable(pos, handle) && ::isEPTZEnable(pos, handle)) return false;
    if (auto l = listenerFor(GridCallback::onSlippingBegin)) l->onSlippingBegin(direction);
    return true;
}

bool EventManager::onSlippingEnd(CellWindow* cell, int direction)
{
    if (!cell) return false;
    void* handle = pageHandle();
    const int pos = cell->getPosition();
    bool result = false;
    // PTZ wins when both are on: the cell shows the direction and the swipe is taken. With EPTZ
    // alone the swipe is taken without a picture, and with neither the result is false. The
    // listener is told in each of the three cases.
    if (::isPTZEnable(pos, handle)) {
        cell->gesture_Direction(direction);
        result = true;
    } else if (::isEPTZEnable(pos, handle)) {
        result = true;
    }
    if (auto l = listenerFor(GridCallback::onSlippingEnd)) l->onSlippingEnd(direction);
    return result;
}

void EventManager::onControlClick(CellWindow* cell, int type)
{
    if (!cell) return;
    if (auto l = listenerFor(GridCallback::onControlClick)) l->onControlClick(winIndexOf(cell), type);
}

bool EventManager::uiWindowLongClickBegin(CellWindow* cell, ui::Point point)
{
    if (!cell || !playWin()) return false;
    // Here true from the listener means it has taken the press over, so this method answers false
    // and the model starts no drag. The moving and end steps below follow the same rule.
    if (auto l = listenerFor(GridCallback::onWindowLongPressBegin))
        if (l->onWindowLongPressBegin(winIndexOf(cell))) return false;
    void* handle = pageHandle();
    if (::isFreezeMode(handle)) return false;
    // The cell is raised before the model starts the drag, so that it is drawn above its
    // neighbours as it moves.
    if (PageWindow* page = pageWindow()) page->bringSubviewToFront(cell);
    return ::onLongClickBegin(cell->getPosition(), float(point.x), float(point.y), handle) != 0;
}

bool EventManager::uiWindowLongClickMoving(CellWindow* cell, ui::Point point)
{
    if (!cell || !playWin()) return false;
    if (auto l = listenerFor(GridCallback::onWindowLongPressing))
        if (l->onWindowLongPressing(winIndexOf(cell))) return false;
    void* handle = pageHandle();
    // Freeze mode is checked at each step and not just at the begin, so switching it on during a
    // drag stops further steps from reaching the model.
    if (::isFreezeMode(handle)) return false;
    return ::onLongClickMoving(cell->getPosition(), float(point.x), float(point.y), handle) != 0;
}

bool EventManager::uiWindowLongClickMoveEnd(CellWindow* cell, ui::Point point)
{
    if (!cell || !playWin()) return false;
    if (auto l = listenerFor(GridCallback::onWindowLongPressEnd))
        if (l->onWindowLongPressEnd(winIndexOf(cell))) return false;
    void* handle = pageHandle();
    if (::isFreezeMode(handle)) return false;
    return ::onLongClickMoveEnd(cell->getPosition(), float(point.x), float(point.y), handle) != 0;
}

bool EventManager::uiCellMoveDown(CellWindow* cell, ui::Point point)
{
    // Without a move handler the cell moves are refused with false; refreshMovePolicy is what
    // supplies one.
    return mWindowMove ? mWindowMove->onCellDown(cell, point) : false;
}

bool EventManager::uiCellMoving(CellWindow* cell, ui::Point point, int direction)
{
    return mWindowMove ? mWindowMove->onCellMoving(cell, point, direction) : false;
}

bool EventManager::uiCellMoveEnd(CellWindow* cell, ui::Point point, int direction, bool mustTrans)
{
    return mWindowMove ? mWindowMove->onCellMoveEnd(cell, point, direction, mustTrans) : false;
}

// Page model callbacks.

bool EventManager::doMaxCellWindow(int pos)
{
    PageWindow* page = pageWindow();
    if (!page) return true;
    // The page view grows the cell first and the players and the listener are told after, with the
    // page saved before the change. True is returned even without a page window.
    page->doScreenMax(true, page->getWindowByPosition(pos), kMaxSeconds);
    callBackOnMaximineWindowSize(::getWinIndexByPostion(pos, pageHandle()), mLastPage);
    return true;
}

bool EventManager::doResumeCellWindow(int pos)
{
    PageWindow* page = pageWindow();
    if (!page) return true;
    page->doScreenMax(false, page->getWindowByPosition(pos), kMaxSeconds);
    callBackOnResumeWindowSize(::getWinIndexByPostion(pos, pageHandle()));
    return true;
}

void EventManager::callBackOnMaximineWindowSize(int winIndex, int prePage)
{
    const int split = ::getSplitNumber(pageHandle());
    if (IPlayerManager* p = players()) p->onMaxWindow(winIndex, prePage, split);
    if (auto l = listenerFor(GridCallback::onMaximineWindowSize)) l->onMaximineWindowSize(winIndex, prePage, split);
}

void EventManager::callBackOnResumeWindowSize(int winIndex)
{
    void* handle = pageHandle();
    // Page and split are read from the model at this point, so the players and the listener get
    // the values that hold once the cell is back in the grid.
    const int page = ::getCurrentPageIndex(handle);
    const int split = ::getSplitNumber(handle);
    if (IPlayerManager* p = players()) p->onResumeWindow(winIndex, page, split);
    if (auto l = listenerFor(GridCallback::onResumeWindowSize)) l->onResumeWindowSize(winIndex, page, split);
}

bool EventManager::doShowFocus(int pos)
{
    if (CellWindow* cell = cellAt(pos)) cell->showFocus();
    return true;
}

bool EventManager::doHideFocus(int pos)
{
    if (CellWindow* cell = cellAt(pos)) cell->hideFocus();
    return true;
}

bool EventManager::doShowPTZPic(int pos, int direction)
{
    if (CellWindow* cell = cellAt(pos)) cell->gesture_Direction(direction);
    return true;
}

bool EventManager::doSetToolbarText(int pos, const std::string& text)
{
    if (CellWindow* cell = cellAt(pos)) cell->setToolbarText(text);
    return true;
}

bool EventManager::doResetCellPosition(int first, int end)
{
    PageWindow* page = pageWindow();
    return page ? page->doResetCellPosition(first, end) : false;
}

void EventManager::dealRender(int winIndex)
{
    PlayWindow* win = playWin();
    IPlayerManager* p = players();
    if (!win || !p) return;
    // No camera hides the render area and a playing one shows it. A camera that is present but not
    // playing matches neither branch, and its render area is left as it is.
    if (!p->isCameraExist(winIndex))
        win->hidePlayRender(winIndex);
    else if (p->getPlayerStatus(winIndex) == PLAYER_PLAYING)
        win->showPlayRender(winIndex);
}

void EventManager::doShowRender(int page)
{
    void* handle = pageHandle();
    // While a cell is maximized each page holds one cell, so the page number is itself the
    // position.
    if (::isMaxingCell(handle)) {
        dealRender(::getWinIndexByPostion(page, handle));
        return;
    }
    // In the grid a page covers split positions from page * split. Page 2 of a split of 4 covers
    // positions 8 to 11.
    const int split = ::getSplitNumber(handle);
    for (int pos = page * split; pos < (page + 1) * split; ++pos) dealRender(::getWinIndexByPostion(pos, handle));
}

bool EventManager::onPageChange(int page, int prePage, int winIndex, int type)
{
    PlayWindow* win = playWin();
    if (!win) return false;
    videoPrintf("onPageChange: %d => %d\n", prePage, page);
    void* handle = pageHandle();
    PageWindow* pageWin = pageWindow();
    const bool maxed = ::isMaxingCell(handle) != 0;
    // In the grid the cells are laid out again on each page change. While maximized that is needed
    // only if the cell for the new position does not exist yet.
    if (pageWin && (!maxed || !pageWin->isPositionCellExist(page))) {
        const int split = ::getSplitNumber(handle);
        // The maximized page is rounded down to the first position of its grid page: page 6 with a
        // split of 4 gives 6 / 4 * 4 = 4, so positions 4 to 7 are set up. The test of split avoids
        // a division by zero.
        const int first = maxed ? (split ? page / split * split : 0) : page * split;
        pageWin->doResetCellPosition(first, first + split);
    }
    // Render areas are dealt with after the cells are placed, since the cells for the new page may
    // only just have been set up.
    doShowRender(page);
    win->notifyPageChange(winIndex);
    return callBackOnPageChange(page, prePage, winIndex, type);
}

bool EventManager::callBackOnPageChange(int page, int prePage, int, int type)
{
    // The players hear of the new page before the listener. Without a listener that responds, the
    // change is accepted with true.
    if (IPlayerManager* p = players()) p->onChangePage(page, prePage, type);
    auto l = listenerFor(GridCallback::onPageChange);
    return l ? l->onPageChange(page, prePage) : true;
}

void EventManager::onChangeSplit(int split, int page, int preSplit, int prePage)
{
    PlayWindow* win = playWin();
    if (!win) return;
    // The end of the range is exclusive: a split of 9 on page 1 sets up positions 9 to 17. This
    // comes before doShowRender, which needs the new cells.
    if (PageWindow* pageWin = pageWindow()) pageWin->doResetCellPosition(split * page, split * (page + 1));
    doShowRender(page);
    if (IPlayerManager* p = players()) p->onChangeSplit(split, page, preSplit, prePage);
    if (auto l = listenerFor(GridCallback::onSplitNumber)) l->onSplitNumber(split, page, preSplit, prePage);
    // The selection is read from the model and applied last, when the cells of the new split are
    // in place.
    win->setCellSeleted(::getSelectWinIndex(pageHandle()));
}

bool EventManager::onMoveWindowBegin(int winIndex)
{
    PlayWindow* win = playWin();
    if (!win) return false;
    videoLinef("onMoveWindowBegin winIndex:%d", winIndex);
    win->setCellSeleted(winIndex);
    auto l = listenerFor(GridCallback::onMoveWindowBegin);
    return l ? l->onMoveWindowBegin(winIndex) : false;
}

bool EventManager::onMovingWindow(int winIndex, ui::Point point)
{
    PlayWindow* win = playWin();
    if (!win) return false;
    // The moving window is known by its index, so its position is looked up first. The cell can be
    // null when the page has none for that position, and it is tested again before use.
    CellWindow* cell = cellAt(::getPositionByWinIndex(winIndex, pageHandle()));
    // A listener that answers true handles this step itself, and neither the swap nor the
    // colouring below takes place.
    if (auto l = listenerFor(GridCallback::onMovingWindow))
        if (l->onMovingWindow(winIndex, point)) return true;
    auto policy = win->getPolicy();
    if (cell && policy) {
        // The swap is judged by where the cell's frame is now, not by the touch point passed in.
        if (policy->isWindowSwapInMoving()) win->notifyWindowSwap(cell, cell->frame().origin);
        if (policy->isShowSwapWindowColor())
            if (PageWindow* page = pageWindow()) page->showMovingFocus(cell, page->getDesSwapCell(cell));
    }
    return false;
}

bool EventManager::onMoveWindowEnd(int winIndex, ui::Point point)
{
    PlayWindow* win = playWin();
    if (!win) return false;
    videoLinef("onMoveWindowEnd winIndex:%d", winIndex);
    CellWindow* cell = cellAt(::getPositionByWinIndex(winIndex, pageHandle()));
    win->setCellSeleted(winIndex);
    auto l = listenerFor(GridCallback::onMoveWindowEnd);
    const bool handled = l ? l->onMoveWindowEnd(winIndex, point) : false;
    auto policy = win->getPolicy();
    // A listener that handled the end suppresses only the swap; a policy must also ask for
    // swapping at the end of a move.
    if (!handled && cell && policy && policy->isWindowSwapInMoveEnd())
        win->notifyWindowSwap(cell, cell->frame().origin);
    // Comes after any swap and runs even when the listener handled the end, so a dragged cell is
    // not left where the finger let go.
    if (cell) win->doMoveDefaultPostion(cell);
    return false;
}

void EventManager::onSelectWinIndexChange(int newIndex, int oldIndex)
{
    if (auto l = listenerFor(GridCallback::onSelectWinIndexChange)) l->onSelectWinIndexChange(newIndex, oldIndex);
}

void EventManager::onNoMorePage(bool noPrevious)
{
    if (auto l = listenerFor(GridCallback::onNoMorePage)) l->onNoMorePage(noPrevious);
}

void EventManager::onSwapCell(int moved, int other)
{
    if (auto l = listenerFor(GridCallback::onSwapCell)) l->onSwapCell(moved, other);
}

void* EventManager::getWinIndexView(int winIndex)
{
    PageWindow* page = pageWindow();
    if (!page) return nullptr;
    // The index is turned into a position first, as the page finds its views by position. The
    // caller gets the drawable of the render view, not the view itself, or null if there is no
    // page or no render view.
    PlayRender* render = page->getPositionView(::getPositionByWinIndex(winIndex, pageHandle()));
    return render ? static_cast<void*>(::talvo::platform::media::drawableOf(*render)) : nullptr;
}

// Player events, on the thread that raised them.

void EventManager::onPlayerResult(int result, int winIndex, int type)
{
    // This and the plain forwards after it do not switch to the main thread, so a listener that
    // touches views must do so itself. An event is dropped if the listener does not respond to its
    // callback.
    if (auto l = listenerFor(GridCallback::onPlayerResult)) l->onPlayerResult(result, winIndex, type);
}
void EventManager::onResolutionChanged(int width, int height, int winIndex)
{
    if (auto l = listenerFor(GridCallback::onResolutionChanged)) l->onResolutionChanged(width, height, winIndex);
}
void EventManager::onFrameLost(int winIndex)
{
    if (auto l = listenerFor(GridCallback::onFrameLost)) l->onFrameLost(winIndex);
}
void EventManager::onStreamPlayed(int winIndex)
{
    if (auto l = listenerFor(GridCallback::onStreamPlayed)) l->onStreamPlayed(winIndex);
}
void EventManager::onStreamStartRequest(int winIndex)
{
    if (auto l = listenerFor(GridCallback::onStreamStartRequest)) l->onStreamStartRequest(winIndex);
}
void EventManager::onPlayFinished(int winIndex)
{
    if (auto l = listenerFor(GridCallback::onPlayFinished)) l->onPlayFinished(winIndex);
}
void EventManager::onFileTime(int winIndex, int64_t beginTime, int64_t endTime)
{
    if (auto l = listenerFor(GridCallback::onFileTime)) l->onFileTime(winIndex, beginTime, endTime);
}
void EventManager::onPlayerTime(int winIndex, int64_t time)
{
    if (auto l = listenerFor(GridCallback::onPlayerTime)) l->onPlayerTime(winIndex, time);
}
void EventManager::onNetworkDisconnected(int winIndex)
{
    if (auto l = listenerFor(GridCallback::onNetworkDisconnected)) l->onNetworkDisconnected(winIndex);
}
void EventManager::onBadFile(int winIndex)
{
    if (auto l = listenerFor(GridCallback::onBadFile)) l->onBadFile(winIndex);
}
void EventManager::onReceiveData(int winIndex, int length)
{
    if (auto l = listenerFor(GridCallback::onReceiveData)) l->onReceiveData(winIndex, length);
}
void EventManager::onRecordStop(int winIndex, int errorCode)
{
    if (auto l = listenerFor(GridCallback::onRecordStop)) l->onRecordStop(winIndex, errorCode);
}
void EventManager::onPlayReady(int winIndex)
{
    if (auto l = listenerFor(GridCallback::onPlayReady)) l->onPlayReady(winIndex);
}

bool EventManager::onRecordStateChanged(int winIndex, bool open, int error)
{
    // The listener comes first, and true from it ends the matter: no button is changed, whether or
    // not the view strategies are on.
    if (auto l = listenerFor(GridCallback::onRecordStateChanged)) {
        if (l->onRecordStateChanged(winIndex, open, error)) {
            videoPrintf("app deal onRecordStateChanged msg %d\n", winIndex);
            return true;
        }
    }
    if (!mViewStrategyEnable) return false;
    int button = -1;
    int mode = 0;
    // The first button of the record type wins, wherever it stands. With the default strategies
    // that is index 2 with mode 0; moving the record strategy to another index moves the effect
    // with it.
    for (int i = 0; i < 3; ++i) {
        auto strategy = toolbarBtnStrategy(i);
        if (strategy && strategy->getToolbarBtnType() == ControlImageStrategy::kRecordButtonType) {
            button = i;
            mode = strategy->getFlashMode();
            break;
        }
    }
    // With no record button there is nothing to draw, but the event still counts as handled.
    if (button < 0) return true;
    // Views belong to the main thread; the answer stands at once.
    std::weak_ptr<EventManager> self = weak_from_this();
    // The work may run after this object or the cell is gone, so it holds a weak reference and
    // finds the window, cell and bar afresh. The object must be owned by a shared pointer;
    // otherwise the reference is empty and nothing is drawn.
    onMain([self, winIndex, open, button, mode] {
        auto events = self.lock();
        PlayWindow* win = events ? events->playWin() : nullptr;
        CellWindow* cell = win ? win->getWindow(winIndex) : nullptr;
        CellWindowBar* bar = cell ? cell->getToolBar() : nullptr;
        if (!bar) return;
        if (open)
            bar->startShining(button, mode);
        else
            bar->stopShining(button, mode);
    });
    return true;
}

bool EventManager::onPlayerStateChanged(int winIndex, int state)
{
    if (auto l = listenerFor(GridCallback::onPlayerStateChanged)) {
        if (l->onPlayerStateChanged(winIndex, state)) {
            videoPrintf("app deal onPlayerStateChanged msg %d\n", state);
            return true;
        }
    }
    if (!mViewStrategyEnable) return false;
    std::weak_ptr<EventManager> self = weak_from_this();
    // Only the index and the state are captured. The strategies are fetched when the work runs, so
    // one replaced in the meantime is the one that applies.
    onMain([self, winIndex, state] {
        auto events = self.lock();
        PlayWindow* win = events ? events->playWin() : nullptr;
        CellWindow* cell = win ? win->getWindow(winIndex) : nullptr;
        if (!cell) return;
        // The surface goes first and the overlay second. With the default tables, state 1 calls
        // notifyPlay and then showWaitProgress, and state 5 calls notifyPlay and then
        // showReplayBtn.
        if (auto surface = events->surfaceStrategy()) surface->showPlayViewImage(cell, state);
        if (auto control = events->controlStrategy()) control->showPlayViewImage(cell, state);
    });
    return true;
}

bool EventManager::onScaleStateChanged(int, bool)
{
    videoPrint("mode onScaleStateChanged unimplement\n");
    return false;
}

bool EventManager::onPlayerSpeedChanged(int, float)
{
    videoPrint("mode onPlayerSpeedChanged unimplement\n");
    return false;
}

bool EventManager::onEvent(int event, const std::string& param1, const std::string& param2)
{
    auto l = listenerFor(GridCallback::onEvent);
    return l ? l->onEvent(event, param1, param2) : false;
}

// Switches the cell between maximized and grid size. The model is asked first and 0 from it means
// refusal, in which case the page view is left alone so that the two stay in step.
void EventManager::doWindowMaxResume(CellWindow* cell)
{
    PageWindow* page = pageWindow();
    if (!cell || !page) return;
    void* handle = pageHandle();
    if (::isMaxingCell(handle)) {
        if (::onResumeWindow(cell->getPosition(), handle) == 0) {
            videoPrint("on resume window\n");
            return;
        }
        page->doScreenMax(false, cell, kMaxSeconds);
    } else {
        // Saved before onMaxWindow for the same reason as in onWindowDBClick: afterwards the model
        // may already count pages by single cells.
        mLastPage = ::getCurrentPageIndex(handle);
        if (::onMaxWindow(cell->getPosition(), handle) == 0) {
            videoPrint("on Max window fail.\n");
            return;
        }
        page->doScreenMax(true, cell, kMaxSeconds);
    }
}

}  // namespace Mobile
}  // namespace Talvo
