/*
 * Turns the end of a cell swipe into a page change. The base strategy ignores gestures; one
 * strategy changes page as soon as the swipe ends, the other shifts the cell's parent view during
 * the swipe, animates it out or back, and changes page only once the animation stops. Both hold
 * the PlayWindow weakly and take the page handle from it, so initWindowMove has to run first;
 * without a window no page changes.
 */
#include "components/video/WindowMove.h"

#include "components/player/WindowAdapter.h"
#include "components/video/CellWindow.h"
#include "components/video/EventManager.h"
#include "components/video/GestureDirection.h"
#include "components/video/PageWindow.h"
#include "components/video/PlayWindow.h"

namespace Talvo {
namespace Mobile {

namespace {
bool rightward(int direction)
{
    return direction == kDirectionRight || direction == kDirectionRightUp || direction == kDirectionRightDown;
}
bool leftward(int direction)
{
    return direction == kDirectionLeft || direction == kDirectionLeftUp || direction == kDirectionLeftDown;
}
// How long the page slides.
constexpr double kSlideSeconds = 0.3;
}  // namespace

IWindowMove* IWindowMove::initWindowMove(PlayWindow*)
{
    return this;
}
bool IWindowMove::onCellDown(CellWindow*, ui::Point)
{
    return false;
}
bool IWindowMove::onCellMoving(CellWindow*, ui::Point, int)
{
    return false;
}
bool IWindowMove::onCellMoveEnd(CellWindow*, ui::Point, int, bool)
{
    return false;
}

IWindowMove* WindowMoveDefault::initWindowMove(PlayWindow* playWin)
{
    mPlayWin = playWin;
    return this;
}

bool WindowMoveDefault::onCellMoveEnd(CellWindow*, ui::Point, int direction, bool)
{
    PlayWindow* win = mPlayWin.get();
    if (!win) return false;
    if (rightward(direction)) doPrePageTask(win->getPageHandle());
    else if (leftward(direction)) doNextPageTask(win->getPageHandle());
    return false;
}

IWindowMove* WindowMoveByOne::initWindowMove(PlayWindow* playWin)
{
    mPlayWin = playWin;
    return this;
}

bool WindowMoveByOne::onCellMoving(CellWindow* cell, ui::Point point, int)
{
    if (!mCellMoving) {
        mCellMoving = true;
        mLastPoint = point;
        return false;
    }
    ui::View* parent = cell ? cell->getParent() : nullptr;
    if (!parent) return false;
    ui::Rect frame = parent->frame();
    // mLastPoint stays at the swipe's first point because points are in the cell's coordinates and
    // the cell travels with its parent. From 50 to 60 shifts the page by 10; the same finger
    // position then reads 50 again, a shift of 0.
    frame.origin.x += point.x - mLastPoint.x;
    parent->setFrame(frame);
    return false;
}

int WindowMoveByOne::getMoveType(const ui::View* parent, int direction, bool mustTrans) const
{
    // A forced move goes by direction alone; a direction in neither group falls through to the
    // distance test.
    if (mustTrans) {
        if (rightward(direction)) return 1;
        if (leftward(direction)) return -1;
    }
    if (!parent) return 0;
    const int x = static_cast<int>(parent->frame().x());
    // Both values are cut to whole points: a width of 320 gives 106, so an x of 106.9 changes page
    // and 105.9 does not.
    const int third = static_cast<int>(parent->frame().width()) / 3;
    if (x >= third) return 1;
    if (x <= -third) return -1;
    return 0;
}

bool WindowMoveByOne::onCellMoveEnd(CellWindow* cell, ui::Point, int direction, bool mustTrans)
{
    mCellMoving = false;
    PlayWindow* win = mPlayWin.get();
    ui::View* parent = cell ? cell->getParent() : nullptr;
    if (!win || !parent) return false;
    int type = getMoveType(parent, direction, mustTrans);
    void* handle = win->getPageHandle();
    auto events = win->getEventManager();
    // With no page on that side the type drops to 0, so the view slides back instead of out.
    if (type == 1 && !isPrePageExist(handle)) {
        type = 0;
        if (events) events->onNoMorePage(true);
    } else if (type == -1 && !isNextPageExist(handle)) {
        type = 0;
        if (events) events->onNoMorePage(false);
    }
    ui::Rect target = win->bounds();
    if (type == 1) target.origin.x = win->bounds().width();
    else if (type == -1) target.origin.x = -win->bounds().width();
    // The move type travels as the animation id, which animationDidStop reads back. The handler
    // holds weak references because the strategy or the view may be gone when it runs.
    const std::string animationId = std::to_string(type);
    std::weak_ptr<IWindowMove> self = weak_from_this();
    std::weak_ptr<ui::Responder> context = parent->weak_from_this();
    ui::View::beginAnimations(animationId);
    ui::View::setAnimationDuration(kSlideSeconds);
    ui::View::setAnimationDidStopHandler([self, context](const std::string& id, bool finished) {
        auto strategy = std::static_pointer_cast<WindowMoveByOne>(self.lock());
        auto view = context.lock();
        if (strategy) strategy->animationDidStop(id, finished, static_cast<ui::View*>(view.get()));
    });
    parent->setFrame(target);
    ui::View::commitAnimations();
    return false;
}

void WindowMoveByOne::animationDidStop(const std::string& animationId, bool, ui::View* context)
{
    if (animationId == "0") return;
    PlayWindow* win = mPlayWin.get();
    if (!win) return;
    // The slide left the view a full width aside, so it returns to its place before the page
    // changes.
    if (context) context->setFrame(win->bounds());
    if (animationId == "1") doPrePageTask(win->getPageHandle());
    else doNextPageTask(win->getPageHandle());
}

}  // namespace Mobile
}  // namespace Talvo
