/*
 * Puts together the video grid's parts and turns each request into calls on the page model, the
 * page window, the event manager, the appearance store or the player facade. State such as the
 * split, the page, the selection and the modes sits in the page model, reached through the handle
 * from getPageHandle, while captions and the listener are kept here. Requests name a window by its
 * index; getWindow maps that to a position and then to the cell now showing it, which may be none.
 * The bridge has to exist before the facade is wired and before a split is set, because both need
 * its page handle. Until the first split there is no page window, so view requests do nothing or
 * return 0, false or null.
 */
#include "components/video/PlayWindow.h"

#include "components/player/OCPlayerManager.h"
#include "components/player/WindowAdapter.h"
#include "components/video/CellPlayWindow.h"
#include "components/video/CellWindow.h"
#include "components/video/CellWindowBar.h"
#include "components/video/ControlImageStrategy.h"
#include "components/video/EventManager.h"
#include "components/video/IEventListener.h"
#include "components/video/IOSWindowAdapter.h"
#include "components/video/PageWindow.h"
#include "components/video/PlayWindowResource.h"
#include "components/video/VideoLog.h"
#include "components/video/WindowPolicy.h"

namespace Talvo {
namespace Mobile {

using detail::videoPlatformLog;
using detail::videoPrint;

PlayWindow::PlayWindow(ui::Rect frame) : ui::View(frame)
{
    initVideoWindow();
}

PlayWindow::PlayWindow(ui::Rect frame, int defaultCellNumber) : ui::View(frame)
{
    initVideoWindow();
    // Runs inside the constructor, so virtual calls such as getPageHandle resolve to this class
    // even when a subclass overrides them. The parts must already be built, as the split goes
    // straight to the page model.
    setSplitMode(defaultCellNumber);
}

std::shared_ptr<PlayWindow> PlayWindow::initWithCoder(ui::Rect frame)
{
    return std::make_shared<PlayWindow>(frame, 4);
}

PlayWindow::PlayWindow(ui::Rect frame, std::unique_ptr<OCPlayerManager> players) : ui::View(frame)
{
    // A null facade is allowed: initVideoWindow then makes the default one.
    initVideoWindow(std::move(players));
}

PlayWindow::~PlayWindow()
{
    // The facade first: every window stopped and every player's listener
    // removed (a player event in flight ends before), so nothing reaches
    // the bridge, the event manager or the views any more.
    mOCPlayerManager.reset();
    if (mPageWindow) {
        // Detached from the view tree while the member still keeps it alive. This also has to come
        // before the bridge is reset, because the page window reads the page model through this
        // view's handle.
        mPageWindow->removeFromSuperview();
        mPageWindow.reset();
    }
    // The bridge frees the page model before its window adapter.
    mIOSAdapter.reset();
    videoPlatformLog("Play window dealloced :)");
}

PlayWindow* PlayWindow::init(int, int defaultWinCount, int)
{
    // The result of the split is not passed on: the same pointer comes back whether or not the
    // model accepted the number.
    setSplitMode(defaultWinCount);
    return this;
}

// The order matters. Each part is given this view while later parts are still null, so a callback
// during the build can reach only what has been made so far. The facade comes last because it
// takes both its window callback and its page handle from the bridge.
void PlayWindow::initVideoWindow(std::unique_ptr<OCPlayerManager> players)
{
    auto policy = std::make_shared<WindowPolicy>();
    policy->initWindowPolicy(this);
    mPolicy = policy;
    mEventManager = std::make_shared<EventManager>();
    mEventManager->initWithPlayWin(this);
    mResource = std::make_shared<PlayWindowResource>();
    mIOSAdapter = std::make_unique<IOSWindowAdapter>();
    // The member is set before init runs, so a getPageHandle call made from within init already
    // reaches the bridge.
    mIOSAdapter->init(this);
    mOCPlayerManager = players ? std::move(players) : std::make_unique<OCPlayerManager>();
    mOCPlayerManager->setWindowCallback(mIOSAdapter->handOverVideoAdapter());
    mOCPlayerManager->setVideoHandle(mIOSAdapter->getPageHandle());
    setHidden(false);
    setBackgroundColor(ui::Color(1, 1, 0, 1));
}

void* PlayWindow::getPageHandle()
{
    // Null until initVideoWindow has made the bridge, and again once the destructor has reset it.
    return mIOSAdapter ? mIOSAdapter->getPageHandle() : nullptr;
}

std::shared_ptr<IWindowPolicy> PlayWindow::getPolicy()
{
    return mPolicy;
}

std::shared_ptr<EventManager> PlayWindow::getEventManager()
{
    return mEventManager;
}

std::shared_ptr<PlayWindowResource> PlayWindow::getResource()
{
    return mResource;
}

IPlayerManager* PlayWindow::getPlayerManager()
{
    return mOCPlayerManager.get();
}

PageWindow* PlayWindow::getPageWindow()
{
    return mPageWindow.get();
}

std::shared_ptr<IEventListener> PlayWindow::getWinListener() const
{
    // The lock pairs with the one in setWindowListener, since a weak pointer may not be read while
    // another thread writes it. The strong pointer returned keeps the listener alive for the
    // caller after the lock is released.
    std::lock_guard<std::mutex> lock(mListenerLock);
    return mWindowListener.lock();
}

// Only makes and initialises the page; storing it in mPageWindow and adding it to the view tree is
// left to setSplitMode.
std::shared_ptr<PageWindow> PlayWindow::createNewPageWindowWithData(int pageIndex, int split)
{
    auto page = std::make_shared<PageWindow>(bounds());
    page->initPageWindow(this, pageIndex, split);
    return page;
}

void PlayWindow::setWindowFrame(ui::Rect frame)
{
    setFrame(frame);
    // A child's frame is relative to its parent, so the origin is dropped: a frame at (20, 100)
    // sized 320 by 240 gives the page (0, 0, 320, 240).
    if (mPageWindow) mPageWindow->setWindowFrame(ui::Rect(0, 0, frame.width(), frame.height()));
}

// Lays the page out again for the mode it is in. Without the maximised branch, a change of bounds
// would put the cells back in their split slots while the model still says one is maximised.
void PlayWindow::layoutSubviews()
{
    ui::View::layoutSubviews();
    if (!mPageWindow) return;
    void* handle = getPageHandle();
    if (::isMaxingCell(handle)) {
        // The model is asked for the selected window, and that one is taken as the maximised cell.
        // The 0 is the duration in seconds, so the cell follows the new bounds without an
        // animation.
        CellWindow* cell = mPageWindow->getWindowByPosition(::getPositionByWinIndex(getSelectedWindowIndex(), handle));
        if (cell) mPageWindow->doScreenMax(true, cell, 0);
    } else {
        // Only the split counts here; resetPostion names its first parameter as ignored.
        mPageWindow->resetPostion(mPageWindow->getSelectedWindowIndex(), getSplitNumber());
    }
}

// Split and pages.

bool PlayWindow::setSplitMode(int split)
{
    // Runs in three steps: the model is asked first, then the views change, then the model is
    // told. A refusal in the first step returns before any view is touched.
    void* handle = getPageHandle();
    if (::onPreSetSpllitWindow(split, handle) == 0) {
        videoPrint("onPreSetSpllitWindow fail");
        return false;
    }
    // Read after the model's first step, so if that step moves the current page, the views are
    // laid out for the new one.
    const int page = ::getCurrentPageIndex(handle);
    if (mPageWindow) {
        mPageWindow->resetSplitMode(split, page);
    } else {
        // First split only. The page is stored and attached before its split and frame are set;
        // later splits reuse it through resetSplitMode.
        mPageWindow = createNewPageWindowWithData(page, split);
        addSubview(mPageWindow);
        mPageWindow->setSplitMode(split);
        mPageWindow->setWindowFrame(bounds());
    }
    // The views already show the new split at this point, so false from here does not mean the old
    // layout is still in place. The bool results of the page window's own split calls do not
    // affect the return value.
    if (::onAfterSetSpllitWindow(split, handle) == 0) {
        videoPrint("onAfterSetSpllitWindow fail");
        return false;
    }
    return true;
}

int PlayWindow::getSelectedWindowIndex()
{
    return ::getSelectWinIndex(getPageHandle());
}

bool PlayWindow::isWindowMaximized()
{
    return ::isMaxingCell(getPageHandle()) != 0;
}

int PlayWindow::getPageCellNumber()
{
    return isWindowMaximized() ? 1 : getSplitNumber();
}

int PlayWindow::getSplitNumber()
{
    return ::getSplitNumber(getPageHandle());
}

int PlayWindow::getTotalPageCount()
{
    return ::getTotalPageNumber(getPageHandle());
}

int PlayWindow::getCurrentPage()
{
    return ::getCurrentPageIndex(getPageHandle());
}

int PlayWindow::getIndexByWinPosition(int position)
{
    return ::getWinIndexByPostion(position, getPageHandle());
}

int PlayWindow::getWinPositionByIndex(int winIndex)
{
    return ::getPositionByWinIndex(winIndex, getPageHandle());
}

// Takes a window index, not a page number; the model finds the page that holds the window. The
// page window is not called directly here.
void PlayWindow::switchToPage(int winIndex)
{
    void* handle = getPageHandle();
    ::switchPage(::getPageIndexByWinIndex(winIndex, handle), handle);
}

int PlayWindow::getUIControlMode(int key)
{
    return ::getUIControlMode(key, getPageHandle());
}

// Cells.

CellWindow* PlayWindow::getWindow(int winIndex)
{
    if (!mPageWindow) return nullptr;
    // Goes from index to position to cell, because the page window finds its cells by position and
    // not by window index. The result can be null, so callers that use the cell check it first.
    return mPageWindow->getWindowByPosition(getWinPositionByIndex(winIndex));
}

void PlayWindow::setCellSeleted(int winIndex)
{
    setCellSeletedByWin(getWindow(winIndex));
}

int PlayWindow::setCellSeletedByWin(CellWindow* cell)
{
    return mPageWindow ? mPageWindow->setCellSeletedByWin(cell) : 0;
}

void PlayWindow::insertCellWindow(int winIndex)
{
    ::addCamera(winIndex, getPageHandle());
}

void PlayWindow::removeCellWindow(int winIndex)
{
    ::removeCamera(winIndex, getPageHandle());
    // The camera has left the model by now, so hiding the render area and resetting the cell both
    // work against a model without it. The cell is looked up only after that, by the position the
    // model then gives the index.
    hidePlayRender(winIndex);
    if (CellWindow* cell = getWindow(winIndex)) cell->resetCellWindow();
}

void PlayWindow::removeAllCellWindow()
{
    ::clearCamera(getPageHandle());
}

void PlayWindow::refreshAllCellWindow()
{
    if (mPageWindow) mPageWindow->refreshAllCellWindow();
}

void PlayWindow::showPlayRender(int winIndex)
{
    if (mPageWindow) mPageWindow->notifyPlay(winIndex);
}

void PlayWindow::hidePlayRender(int winIndex)
{
    if (mPageWindow) mPageWindow->notifyStop(winIndex);
}

void PlayWindow::notifyWindowSwap(CellWindow* cell, ui::Point point)
{
    if (mPageWindow) mPageWindow->notifyWindowSwap(cell, point);
}

void PlayWindow::notifyPageChange(int page)
{
    if (mPageWindow) mPageWindow->notifyPageChange(page);
}

void PlayWindow::doMoveDefaultPostion(CellWindow* cell)
{
    if (mPageWindow) mPageWindow->doMoveDefaultPostion(cell);
}

void PlayWindow::doMaxCellWindow(CellWindow* cell)
{
    if (mPageWindow) mPageWindow->doMaxCellWindow(cell);
}

void PlayWindow::doResumeCellWindow(CellWindow* cell)
{
    if (mPageWindow) mPageWindow->doResumeCellWindow(cell);
}

void PlayWindow::notifyPTZEvent(int winIndex, int direction)
{
    if (CellWindow* cell = getWindow(winIndex)) cell->gesture_Direction(direction);
}

// Modes.

void PlayWindow::maximizeWindow(int winIndex)
{
    CellWindow* cell = getWindow(winIndex);
    // The event manager call below is the same one resumeWindow makes and carries no direction, so
    // this check is what keeps a maximise request from being sent while a cell is already
    // maximised.
    if (isWindowMaximized()) {
        videoPrint("[playwindow] already has cell max\n");
        return;
    }
    if (cell) mEventManager->doWindowMaxResume(cell);
}

void PlayWindow::resumeWindow(int winIndex)
{
    CellWindow* cell = getWindow(winIndex);
    // Asks whether any cell is maximised, not whether winIndex is the one.
    if (!isWindowMaximized()) {
        videoPrint("[playwindow] cell is not max\n");
        return;
    }
    if (cell) mEventManager->doWindowMaxResume(cell);
}

void PlayWindow::enableFreezeMode()
{
    ::setFreezeMode(1, getPageHandle());
}

void PlayWindow::disableFreezeMode()
{
    ::setFreezeMode(0, getPageHandle());
}

void PlayWindow::setUIControlMode(int key, int value)
{
    ::setUIControlMode(key, value, getPageHandle());
}

void PlayWindow::enablePTZ(int winIndex)
{
    ::setPTZMode(winIndex, 1, getPageHandle());
}

void PlayWindow::disablePTZ(int winIndex)
{
    ::setPTZMode(winIndex, 0, getPageHandle());
}

void PlayWindow::enableEZoom(int winIndex)
{
    ::setEPTZMode(winIndex, 1, getPageHandle());
}

void PlayWindow::disableEZoom(int winIndex)
{
    ::setEPTZMode(winIndex, 0, getPageHandle());
}

bool PlayWindow::enableFishEye(int winIndex)
{
    // The player goes first: if the facade refuses, the model's fish-eye mode stays as it was.
    if (!mOCPlayerManager || !mOCPlayerManager->enableFishEye(winIndex)) return false;
    return ::setFishEyeMode(winIndex, 1, getPageHandle()) != 0;
}

void PlayWindow::disableFishEye(int winIndex)
{
    ::setFishEyeMode(winIndex, 0, getPageHandle());
    // The reverse of enabling: the model leaves the mode before the player does.
    if (mOCPlayerManager) mOCPlayerManager->disableFishEye(winIndex);
}

// Tool bars of the cells.

void PlayWindow::setToolbarText(int winIndex, const std::string& text)
{
    ::setToolbarText(winIndex, text.c_str(), getPageHandle());
    // The model has the text by now, so getToolbarText returns what the model holds even when no
    // cell or tool bar is there to show it. This step only updates a bar that exists at the
    // moment.
    if (CellWindow* cell = getWindow(winIndex))
        if (CellWindowBar* bar = cell->getToolBar()) bar->setToolbarText(text);
}

std::string PlayWindow::getToolbarText(int winIndex)
{
    const char* text = ::getToolbarText(winIndex, getPageHandle());
    // The model may answer with a null pointer, and building a std::string from null is undefined,
    // so null becomes an empty string.
    return text ? std::string(text) : std::string();
}

void PlayWindow::cleanToolbarText(int winIndex)
{
    ::setToolbarText(winIndex, "", getPageHandle());
    if (CellWindow* cell = getWindow(winIndex))
        if (CellWindowBar* bar = cell->getToolBar()) bar->clearToolbarText();
}

void PlayWindow::setWindowCaption(int winIndex, const std::string& text)
{
    // Empty text erases the entry, so the map holds only captions with words in them. Setting
    // "Gate" on window 3 stores it under 3; setting "" on 3 removes it, and the cell's area is
    // then given the empty text.
    if (text.empty()) mCaptions.erase(winIndex);
    else mCaptions[winIndex] = text;
    if (CellWindow* cell = getWindow(winIndex))
        if (CellPlayWindow* area = cell->getPlayWindow()) area->setCaption(text);
}

std::string PlayWindow::getWindowCaption(int winIndex) const
{
    // Uses find because operator[] would insert an empty entry for an unknown index, and cannot be
    // called from a const method.
    auto it = mCaptions.find(winIndex);
    return it == mCaptions.end() ? std::string() : it->second;
}

bool PlayWindow::startToolbarBtnFlash(int winIndex, int button, int mode)
{
    return mPageWindow && mPageWindow->startToolbarBtnFlash(winIndex, button, mode);
}

bool PlayWindow::stopToolbarBtnFlash(int winIndex, int button, int mode)
{
    return mPageWindow && mPageWindow->stopToolbarBtnFlash(winIndex, button, mode);
}

void PlayWindow::setToolbarImageVisible(int winIndex, int button, bool visible)
{
    // A position below 0 marks an index the model cannot place, and that is logged. A placed
    // window that has no cell at the moment is skipped without a message.
    if (getWinPositionByIndex(winIndex) < 0) {
        videoPlatformLog("[Error] setToolbarImageVisible invalid winIndex");
        return;
    }
    if (CellWindow* cell = getWindow(winIndex)) cell->setToolbarImageVisible(button, visible);
}

void PlayWindow::showToolbarImage(int winIndex, int button, const std::string& key)
{
    if (getWinPositionByIndex(winIndex) < 0) {
        videoPlatformLog("[Error] showToolbarImage invalid winIndex");
        return;
    }
    if (CellWindow* cell = getWindow(winIndex)) cell->showToolbarImage(button, key);
}

// Appearance.

void PlayWindow::setToolbarHeight(int height)
{
    // The value goes into the store before the refresh, so cells that read the store while
    // refreshing find the new one. The other setters here that refresh keep the same order.
    mResource->setToolbarHeight(height);
    refreshAllCellWindow();
}

void PlayWindow::setBtnWidth(int width)
{
    mResource->setBtnWidth(width);
    refreshAllCellWindow();
}

void PlayWindow::setBtnWithMargin(int margin, int gap)
{
    mResource->setBtnWithMargin(margin, gap);
    refreshAllCellWindow();
}

void PlayWindow::setToolbarImage(int button, const std::string& normal, const std::string& focus)
{
    mResource->setToolbarBtnImage(button, normal, focus);
    refreshAllCellWindow();
}

// From here to setFocusImage the setters only write to the store and ask no cell to refresh,
// unlike the overload that takes a button number.
void PlayWindow::setToolbarImage(const std::string& key, const std::string& image)
{
    mResource->setToolbarImage(key, image);
}

void PlayWindow::setZoomImage(int zoom, const std::string& image)
{
    mResource->setZoomImage(zoom, image);
}

void PlayWindow::setCloudImage(int direction, const std::string& image)
{
    mResource->setCloudImage(direction, image);
}

void PlayWindow::setRefreshImage(const std::string& image)
{
    mResource->setRefreshImage(image);
}

void PlayWindow::setRefreshText(const std::string& text)
{
    mResource->setRefreshText(text);
}

void PlayWindow::setOpenImage(const std::string& image)
{
    mResource->setOpenImage(image);
}

void PlayWindow::setReplayImage(const std::string& image)
{
    mResource->setReplayImage(image);
}

void PlayWindow::setFocusImage(const std::string& surface, const std::string& toolbar)
{
    mResource->setFocusImage(surface, toolbar);
}

void PlayWindow::setSurfaceBGColor(std::optional<ui::Color> normal, std::optional<ui::Color> focus)
{
    mResource->setSurfaceBGColor(std::move(normal), std::move(focus));
    refreshAllCellWindow();
}

void PlayWindow::setToolbarBGColor(std::optional<ui::Color> normal, std::optional<ui::Color> focus)
{
    mResource->setToolbarBGColor(std::move(normal), std::move(focus));
    refreshAllCellWindow();
}

void PlayWindow::setCellBorderColor(std::optional<ui::Color> color)
{
    mResource->setCellBorderColor(std::move(color));
    refreshAllCellWindow();
}

void PlayWindow::setToolbarTextColor(std::optional<ui::Color> color)
{
    mResource->setToolbarTextColor(std::move(color));
    refreshAllCellWindow();
}

void PlayWindow::setToolbarTextFont(std::optional<ui::Font> font)
{
    mResource->setToolbarTextFont(std::move(font));
    refreshAllCellWindow();
}

void PlayWindow::setPlayWinBGColor(std::optional<ui::Color> color)
{
    mResource->setPlayWinBackcolor(std::move(color));
    // Read back from the store because the argument is optional and has just been moved from. The
    // page window covers this view, so its background has to be refreshed as well.
    setBackgroundColor(mResource->getPlayWinBackcolor());
    if (mPageWindow) mPageWindow->refreshPageWindowBackground();
}

// Control image strategies.

void PlayWindow::setViewStrategyFlag(bool enable)
{
    mEventManager->setViewStrategyFlag(enable);
}

bool PlayWindow::setControlBtnStrategy(std::shared_ptr<ControlImageStrategy> strategy)
{
    // Null is tested first so the type can be read. Each of the three strategy setters takes one
    // kind only: a kSurface strategy passed here is logged and refused, and the event manager
    // keeps what it had.
    if (!strategy || strategy->getStategyType() != ControlImageStrategy::kControl) {
        videoPrint("setControlBtnStrategy fail\n");
        return false;
    }
    return mEventManager->setControlBtnStrategy(std::move(strategy));
}

bool PlayWindow::setSurfaceStrategy(std::shared_ptr<ControlImageStrategy> strategy)
{
    if (!strategy || strategy->getStategyType() != ControlImageStrategy::kSurface) {
        videoPrint("setSurfaceStrategy fail\n");
        return false;
    }
    return mEventManager->setSurfaceStrategy(std::move(strategy));
}

bool PlayWindow::setToolbarBtnStrategy(std::shared_ptr<ControlImageStrategy> strategy, int button)
{
    if (!strategy || strategy->getStategyType() != ControlImageStrategy::kToolbarButton) {
        videoPrint("setToolbarBtnStrategy fail\n");
        return false;
    }
    return mEventManager->setToolbarBtnStrategy(std::move(strategy), button);
}

// Policy and listener.

void PlayWindow::setWindowPolicy(std::shared_ptr<IWindowPolicy> policy)
{
    // Null brings back the default policy, so mPolicy is not left empty for those who call
    // getPolicy.
    mPolicy = policy ? std::move(policy) : std::make_shared<WindowPolicy>();
    mPolicy->initWindowPolicy(this);
    // Comes last, so that the event manager refreshes when getPolicy already returns the new
    // policy and that policy has been given this view.
    mEventManager->refreshMovePolicy();
}

void PlayWindow::setWindowListener(std::shared_ptr<IEventListener> listener)
{
    std::lock_guard<std::mutex> lock(mListenerLock);
    // Only a weak reference is kept, so the caller must hold the listener for as long as it should
    // hear events. Passing null removes the current one.
    mWindowListener = listener;
}

}  // namespace Mobile
}  // namespace Talvo
