/*
 * Builds one grid cell from a render area and a tool bar, stacks the two by the window policy, and
 * passes calls on in two directions. Commands from outside go down to one of the parts, while
 * gestures go up to the event manager, which is held weakly, so with no manager left nothing is
 * reported. Questions about the window shown go to the page model with the cell's position and the
 * play window's page handle, both read afresh on each call. initWithFrame must come before the
 * rest, because the parts are made there and used without a null check.
 */
#include "components/video/CellWindow.h"

#include <cmath>

#include "components/player/WindowAdapter.h"
#include "components/video/CellPlayWindow.h"
#include "components/video/CellWindowBar.h"
#include "components/video/EventManager.h"
#include "components/video/GestureControl.h"
#include "components/video/PageWindow.h"
#include "components/video/PlayWindow.h"
#include "components/video/PlayWindowResource.h"
#include "components/video/WindowPolicy.h"
#include "platform/ui/Layer.h"

namespace Talvo {
namespace Mobile {

namespace {
// The size the parts are made at, before the first layout.
const ui::Rect kInitialPart(0, 0, 10, 10);
constexpr double kBorderWidth = 0.5;
}  // namespace

CellWindow::CellWindow() = default;
CellWindow::~CellWindow() = default;

// The fields are filled before initWindow runs, since that reads the config for its colours and
// hands it to both parts. Without a play window the event manager stays unset, so the cell can be
// built but reports no events.
CellWindow* CellWindow::initWithFrame(ui::Rect frame, PlayWindow* playWin, PageWindow* parent,
                                      std::shared_ptr<IPlayWindowConfig> resource, int position)
{
    setFrame(frame);
    mPosition = position;
    mPlayWin = playWin;
    mParent = parent;
    if (playWin) mEventManager = playWin->getEventManager();
    mPlayWindowConfig = std::move(resource);
    initWindow();
    return this;
}

// Makes the gesture controller and the two parts and gives each a pointer back to this cell. The
// parts get a placeholder size here; setCellWinowFrame gives them their real one. A missing config
// is allowed and leaves a red border.
void CellWindow::initWindow()
{
    mGestureCtl = std::make_shared<GestureControl>();
    mGestureCtl->initGestureControl(this);
    const ui::Color border = mPlayWindowConfig ? mPlayWindowConfig->getCellBorderColor() : ui::Color::redColor();

    mCellPlayWindow = std::make_shared<CellPlayWindow>();
    mCellPlayWindow->initWithFrame(kInitialPart, mPlayWindowConfig, this);
    mCellPlayWindow->layer().setBorderWidth(kBorderWidth);
    mCellPlayWindow->layer().setBorderColor(border);
    mCellPlayWindow->setClipsToBounds(true);
    if (mPlayWindowConfig) mCellPlayWindow->setBackgroundColor(mPlayWindowConfig->getSurfaceNormalColor());

    mCellWindowBar = std::make_shared<CellWindowBar>();
    mCellWindowBar->initWithFrame(kInitialPart, mPlayWindowConfig, this);
    setBackgroundColor(border);
    mCellWindowBar->layer().setBorderWidth(kBorderWidth);
    mCellWindowBar->layer().setBorderColor(border);
    mCellWindowBar->setClipsToBounds(true);

    addSubview(mCellPlayWindow);
    addSubview(mCellWindowBar);
    setBackgroundColor(ui::Color::brownColor());
}

// Stacks the two parts down the cell's height, with the bar above or below the render area as the
// policy says. Without a play window or a policy the bar goes to the bottom. Each part keeps its
// current x and takes the full width.
void CellWindow::setCellWinowFrame(ui::Rect frame)
{
    setFrame(frame);
    const double W = frame.width(), H = frame.height();
    const int B = mPlayWindowConfig ? mPlayWindowConfig->getBarHeight() : 0;
    PlayWindow* playWin = mPlayWin.get();
    auto policy = playWin ? playWin->getPolicy() : nullptr;
    const double x = mCellWindowBar->frame().x();
    const double areaX = mCellPlayWindow->frame().x();
    if (policy && policy->isToolbarOnTop()) {
        // With H = 200 and B = 30 the bar covers y 1 to 32 and the render area 31 to 200.5, so the
        // two overlap by one point and no gap opens between them.
        mCellWindowBar->setCellWindowBarFrame(ui::Rect(x, 1, W, B + 1));
        mCellPlayWindow->setCellPlayWinowFrame(ui::Rect(areaX, B + 1, W, H - B - 0.5));
    } else {
        // With H = 200 and B = 30 the render area covers y 0 to 169.5 and the bar 169 to 200, an
        // overlap of half a point.
        mCellPlayWindow->setCellPlayWinowFrame(ui::Rect(areaX, 0, W, H - B - 0.5));
        mCellWindowBar->setCellWindowBarFrame(ui::Rect(x, H - B - 1, W, B + 1));
    }
}

PlayRender* CellWindow::getDispalyView() const
{
    return mCellPlayWindow->getDispalyView();
}

// Null once the play window is gone. Callers hand the result to the page model's functions as it
// is, so those get a null handle in that case.
void* CellWindow::pageHandle() const
{
    PlayWindow* playWin = mPlayWin.get();
    return playWin ? playWin->getPageHandle() : nullptr;
}

// Worked out on each call and not stored, so a changed position or page layout shows up at the
// next question.
int CellWindow::winIndex() const
{
    return ::getWinIndexByPostion(mPosition, pageHandle());
}

// The lock gives callers a shared pointer, which keeps the manager alive while they call it. Null
// means that it is gone or was never set.
std::shared_ptr<EventManager> CellWindow::events() const
{
    return mEventManager.lock();
}

ui::Point CellWindow::centre() const
{
    return center();
}

// --- appearance --------------------------------------------------------------------------------

void CellWindow::showFocus()
{
    mCellPlayWindow->showFocus();
    mCellWindowBar->showFocus();
}

void CellWindow::hideFocus()
{
    mCellPlayWindow->hideFocus();
    mCellWindowBar->hideFocus();
}

// Puts the cell back to its configured look: border colours, normal pictures on the bar's buttons,
// and the focus worked out anew. It leaves the playing state alone, which refreshCellWindow also
// brings up to date.
void CellWindow::resetCellWindow()
{
    const ui::Color border = mPlayWindowConfig ? mPlayWindowConfig->getCellBorderColor() : ui::Color::redColor();
    mCellPlayWindow->layer().setBorderColor(border);
    mCellWindowBar->layer().setBorderColor(border);
    mCellPlayWindow->notifyConfigChange();
    mCellWindowBar->resetToolbarImage();
    void* handle = pageHandle();
    // The selection is kept as a window index, so it is turned into a position before it is
    // compared with this cell's.
    if (mPosition == ::getPositionByWinIndex(::getSelectWinIndex(handle), handle)) showFocus();
    else hideFocus();
}

// Brings the cell in line with the page model: focus from the selected window, play or stop from
// the window at this position. Unlike resetCellWindow it keeps each bar button's normal or focus
// state and only draws it again.
void CellWindow::refreshCellWindow()
{
    const ui::Color border = mPlayWindowConfig ? mPlayWindowConfig->getCellBorderColor() : ui::Color::redColor();
    mCellPlayWindow->layer().setBorderColor(border);
    mCellWindowBar->layer().setBorderColor(border);
    mCellPlayWindow->notifyConfigChange();
    void* handle = pageHandle();
    if (mPosition == ::getPositionByWinIndex(::getSelectWinIndex(handle), handle)) showFocus();
    else hideFocus();
    if (::isWinIndexPlaying(winIndex(), handle)) notifyPlay();
    else notifyStop();
    // This also fetches the bar's text and the video caption again, through reflashToolbarText.
    mCellWindowBar->reflashToolbarImage();
}

// The text and caption are cleared after the reset because the reset fills both from the page
// model by way of the bar. Cleared earlier, they would come back.
void CellWindow::resetEmptyCell()
{
    resetCellWindow();
    mCellWindowBar->setToolbarText("");
    mCellPlayWindow->setCaption("");
    hideAllControlBtn();
    showOpenBtn();
}

void CellWindow::notifyPlay()
{
    mCellPlayWindow->notifyPlay();
}

void CellWindow::notifyStop()
{
    mCellPlayWindow->notifyStop();
}

// --- control overlays ----------------------------------------------------------------------

void CellWindow::showRefreshBtn()
{
    // The wanted overlay is shown and the other three are hidden, so at most one stands over the
    // video. The other show methods below keep the same rule, and a new overlay would have to be
    // added to each of them.
    mCellPlayWindow->showRefreshBtn();
    mCellPlayWindow->hideOpenBtn();
    mCellPlayWindow->hideReplayBtn();
    mCellPlayWindow->hideWaitPorgress();
}

void CellWindow::showOpenBtn()
{
    mCellPlayWindow->showOpenBtn();
    mCellPlayWindow->hideRefreshBtn();
    mCellPlayWindow->hideReplayBtn();
    mCellPlayWindow->hideWaitPorgress();
}

void CellWindow::showWaitProgress()
{
    mCellPlayWindow->showWaitProgress();
    mCellPlayWindow->hideRefreshBtn();
    mCellPlayWindow->hideReplayBtn();
    mCellPlayWindow->hideOpenBtn();
}

void CellWindow::showReplayBtn()
{
    mCellPlayWindow->showReplayBtn();
    mCellPlayWindow->hideRefreshBtn();
    mCellPlayWindow->hideWaitPorgress();
    mCellPlayWindow->hideOpenBtn();
}

void CellWindow::hideAllControlBtn()
{
    mCellPlayWindow->hideReplayBtn();
    mCellPlayWindow->hideRefreshBtn();
    mCellPlayWindow->hideWaitPorgress();
    mCellPlayWindow->hideOpenBtn();
}

void CellWindow::hideRefreshBtn()
{
    mCellPlayWindow->hideRefreshBtn();
}
void CellWindow::hideOpenBtn()
{
    mCellPlayWindow->hideOpenBtn();
}
void CellWindow::hideWaitProgress()
{
    mCellPlayWindow->hideWaitPorgress();
}
void CellWindow::hideReplayBtn()
{
    mCellPlayWindow->hideReplayBtn();
}

// Only passes the code on to the event manager; the overlays do not change here.
void CellWindow::onControlClick(int type)
{
    if (auto e = events()) e->onControlClick(this, type);
}

// --- tool bar ------------------------------------------------------------------------------

void CellWindow::setToolbarText(const std::string& text)
{
    mCellWindowBar->setToolbarText(text);
}
bool CellWindow::startToolbarBtnFlash(int button, int mode)
{
    return mCellWindowBar->startShining(button, mode);
}
bool CellWindow::stopToolbarBtnFlash(int button, int mode)
{
    return mCellWindowBar->stopShining(button, mode);
}
void CellWindow::setToolbarImageVisible(int button, bool visible)
{
    mCellWindowBar->setToolbarImageVisible(button, visible);
}
void CellWindow::showToolbarImage(int button, const std::string& key)
{
    mCellWindowBar->showToolbarImage(button, key);
}
void CellWindow::refreshToolbarImage()
{
    mCellWindowBar->reflashToolbarImage();
}
void CellWindow::resetWindowState()
{
    mCellWindowBar->resetToolbarImage();
}

// --- modes ---------------------------------------------------------------------------------

bool CellWindow::isEnablePTZ() const
{
    // The three mode questions pass the cell's position, not its window index, and turn the
    // model's integer answer into a bool.
    return ::isPTZEnable(mPosition, pageHandle()) != 0;
}
bool CellWindow::isEnableEPTZ() const
{
    return ::isEPTZEnable(mPosition, pageHandle()) != 0;
}
bool CellWindow::isEnableFishEye() const
{
    return ::isEnableFishEye(mPosition, pageHandle()) != 0;
}

// True once the window's scale is about 0.001 or more above 1: 1.0005 still counts as unscaled,
// 1.01 as scaled, and a scale below 1 as unscaled. The margin absorbs rounding in the stored
// scale. Unlike the mode questions, this one goes by window index.
bool CellWindow::isScaled() const
{
    PlayWindow* playWin = mPlayWin.get();
    if (!playWin) return false;
    return !(playWin->getScale(winIndex()) - 1 < 0.001);
}

// Freeze mode is asked of the page handle alone, so the answer is the same for all cells of one
// play window.
bool CellWindow::moveEnable() const
{
    return !::isFreezeMode(pageHandle());
}

// --- gestures ------------------------------------------------------------------------------

bool CellWindow::gesture_LongClickBegin(ui::Point)
{
    // The three long-click handlers ignore the finger's point and report the cell's centre
    // instead. False means that the manager declined or that there is none.
    auto e = events();
    return e ? e->uiWindowLongClickBegin(this, centre()) : false;
}

bool CellWindow::gesture_LongClickChanged(ui::Point)
{
    auto e = events();
    return e ? e->uiWindowLongClickMoving(this, centre()) : false;
}

bool CellWindow::gesture_LongClickEnd(ui::Point)
{
    auto e = events();
    return e ? e->uiWindowLongClickMoveEnd(this, centre()) : false;
}

// The overlays are tested first, so a hit on a button is reported before the click on the window.
// The result is not used: a click on a button also counts as a click on the cell.
void CellWindow::gesture_Click(ui::Point point)
{
    mCellPlayWindow->hitPoint(point);
    if (auto e = events()) e->onWindowClick(this);
}

void CellWindow::gesture_DBClick(ui::Point)
{
    if (auto e = events()) e->onWindowDBClick(this);
    // The refresh follows the event, so the cell is drawn with whatever the handler changed before
    // it returned.
    refreshCellWindow();
}

// Picture zoom, which covers EPTZ and fisheye, is checked before PTZ and wins when both are
// enabled. For picture zoom the page model is told before the event manager; for PTZ only the
// manager is told.
void CellWindow::gesture_ZoomBegin(float scale)
{
    void* handle = pageHandle();
    auto e = events();
    if (isEnableEPTZ() || isEnableFishEye()) {
        ::onEZoomBegin(mPosition, handle);
        if (e) e->onEZoomBegin(this);
    } else if (isEnablePTZ()) {
        if (e) e->onPTZZoomBegin(this, scale);
    }
}

void CellWindow::gesture_Zooming(float scale)
{
    // PTZ zoom has no step in between: it reports its begin and its end only, so pinch updates are
    // dropped here.
    if (!isEnableEPTZ() && !isEnableFishEye()) return;
    ::onEZooming(mPosition, scale, pageHandle());
    if (auto e = events()) e->onEZooming(this, scale);
}

// Asks for the mode again and does not remember what gesture_ZoomBegin found, so the end goes by
// the mode in force at this moment.
void CellWindow::gesture_ZoomEnd(float scale)
{
    auto e = events();
    if (isEnableEPTZ() || isEnableFishEye()) {
        ::onEZoomEnd(mPosition, pageHandle());
        if (e) e->onEZoomEnd(this, scale);
    } else if (isEnablePTZ()) {
        if (e) e->onPTZZoomEnd(this, scale);
    }
}

void CellWindow::gesture_Zoom(int zoom)
{
    mCellPlayWindow->gesture_Zoom(zoom);
}

void CellWindow::gesture_Direction(int direction)
{
    mCellPlayWindow->gesture_Direction(direction);
}

bool CellWindow::onFlingBegin(int direction)
{
    auto e = events();
    return e ? e->onSlippingBegin(this, direction) : false;
}

// A fling is reported at its begin and its end only.
void CellWindow::onFlinging(int) {}

bool CellWindow::onFlingEnd(int direction)
{
    auto e = events();
    return e ? e->onSlippingEnd(this, direction) : false;
}

bool CellWindow::onTanslateBegin()
{
    // Zeros mark that no point is known yet, so the first onTanslating of a new drag measures
    // nothing against the last drag.
    mPreX = 0;
    mPreY = 0;
    auto e = events();
    return e ? e->onTranslateBegin(this) : false;
}

// Turns finger positions into steps relative to the cell's size. Each call reports the way moved
// since the call before, not since the start of the drag.
void CellWindow::onTanslating(float x, float y)
{
    // The first point only becomes the reference; a step can be reported from the second point on.
    if (mPreX == 0 && mPreY == 0) {
        mPreX = x;
        mPreY = y;
        return;
    }
    const float W = static_cast<float>(frame().width());
    const float H = static_cast<float>(frame().height());
    // Scaled so that a drag across the whole cell adds up to 2. In a cell 200 wide and 100 high, a
    // move of 10 right and 10 down gives dx = 0.1 and dy = -0.2; the minus sign makes upward
    // positive.
    const float dx = 2 * (x - mPreX) / W;
    const float dy = -2 * (y - mPreY) / H;
    if (auto e = events()) e->onTranslate(this, dx, dy);
    mPreX = x;
    mPreY = y;
}

bool CellWindow::onTanslateEnd(int)
{
    auto e = events();
    return e ? e->onTranslateEnd(this) : false;
}

bool CellWindow::onFishEyeBegin(float x, float y)
{
    auto e = events();
    return e ? e->onFishEyeBegin(this, x, y) : false;
}

void CellWindow::onFishEyeDoing(float x, float y)
{
    if (auto e = events()) e->onFishEyeDoing(this, x, y);
}

bool CellWindow::onFishEyeEnd()
{
    auto e = events();
    return e ? e->onFishEyeEnd(this) : false;
}

bool CellWindow::onCellMoveDown(ui::Point point)
{
    auto e = events();
    return e ? e->uiCellMoveDown(this, point) : false;
}

bool CellWindow::OnCellMoving(ui::Point point, int direction)
{
    auto e = events();
    return e ? e->uiCellMoving(this, point, direction) : false;
}

bool CellWindow::OnCellMoveEnd(ui::Point point, int direction, bool mustTrans)
{
    auto e = events();
    return e ? e->uiCellMoveEnd(this, point, direction, mustTrans) : false;
}

void CellWindow::describe(ui::Description& d) const
{
    ui::View::describe(d);
    d.add("pos", std::to_string(mPosition));
    d.add("win", std::to_string(winIndex()));
}

PageWindow* CellWindow::getParent() const
{
    return mParent.get();
}

}  // namespace Mobile
}  // namespace Talvo
