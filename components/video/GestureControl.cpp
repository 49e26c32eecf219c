/*
 * Turns recognizer events into calls on the owning cell, whose boolean answers steer what follows.
 * initGestureControl stores the cell and installs the recognizers; each handler resolves the weak
 * cell again and does nothing once it is gone. A pan runs through handlePan, which refreshes the
 * direction and hands the event to the fling pair, the translate pair or the cell move, by the
 * mode the cell reports at that moment. The begin and deal flags carry the cell's acceptance from
 * one pan event to the next and are reset when a pan begins.
 */
#include "components/video/GestureControl.h"

#include <cmath>

#include "components/video/CellWindow.h"
#include "components/video/PageWindow.h"

namespace Talvo {
namespace Mobile {

using State = ui::GestureRecognizer::State;

// The callback holds the control weakly, so a recognizer does not keep it alive and a late event
// is dropped. weak_from_this is empty until a shared_ptr owns the object, so recognizers installed
// earlier would not reach their handlers.
template <void (GestureControl::*Handler)(ui::GestureRecognizer&)>
ui::GestureRecognizer::Action GestureControl::action()
{
    std::weak_ptr<GestureControl> self = weak_from_this();
    return [self](ui::GestureRecognizer& r) {
        if (auto control = self.lock()) ((*control).*Handler)(r);
    };
}

GestureControl* GestureControl::initGestureControl(CellWindow* owner)
{
    // Set first, because each add method below returns without installing anything when mOwner is
    // empty.
    mOwner = owner;
    addDragListener();
    addclickListener();
    addLongPressListener();
    addZoomListener();
    return this;
}

void GestureControl::addDragListener()
{
    CellWindow* cell = mOwner.get();
    if (!cell) return;
    auto pan = std::make_shared<ui::PanGestureRecognizer>(action<&GestureControl::handlePan>());
    pan->setMaximumNumberOfTouches(1);
    cell->addGestureRecognizer(pan);
    cell->setUserInteractionEnabled(true);
}

void GestureControl::addclickListener()
{
    CellWindow* cell = mOwner.get();
    if (!cell) return;
    auto tap = std::make_shared<ui::TapGestureRecognizer>(action<&GestureControl::click>());
    tap->setNumberOfTouchesRequired(1);
    tap->setNumberOfTapsRequired(1);
    auto dbl = std::make_shared<ui::TapGestureRecognizer>(action<&GestureControl::dbClick>());
    dbl->setNumberOfTapsRequired(2);
    cell->addGestureRecognizer(tap);
    cell->addGestureRecognizer(dbl);
    // Holds the single tap back until the double tap has failed; otherwise a double tap would also
    // deliver a click.
    tap->requireGestureRecognizerToFail(dbl);
}

void GestureControl::addLongPressListener()
{
    CellWindow* cell = mOwner.get();
    if (!cell) return;
    auto press = std::make_shared<ui::LongPressGestureRecognizer>(action<&GestureControl::longPressed>());
    cell->addGestureRecognizer(press);
    press->setAllowableMovement(0);
    press->setMinimumPressDuration(0.5);
}

void GestureControl::addZoomListener()
{
    CellWindow* cell = mOwner.get();
    if (!cell) return;
    auto pinch = std::make_shared<ui::PinchGestureRecognizer>(action<&GestureControl::scaGesture>());
    pinch->setDelegate(this);
    cell->addGestureRecognizer(pinch);
}

void GestureControl::click(ui::GestureRecognizer& r)
{
    CellWindow* cell = mOwner.get();
    if (!cell || r.state() != State::Ended) return;
    cell->gesture_Click(r.locationInView(cell->getParent()));
}

void GestureControl::dbClick(ui::GestureRecognizer& r)
{
    CellWindow* cell = mOwner.get();
    if (!cell || r.state() != State::Ended) return;
    cell->gesture_DBClick(r.locationInView(cell->getParent()));
}

void GestureControl::longPressed(ui::GestureRecognizer& r)
{
    CellWindow* cell = mOwner.get();
    if (!cell) return;
    // Measured in the parent, where the frame lives; the cell's own coordinates shift with each
    // setFrame and would distort the next step.
    const ui::Point p = r.locationInView(cell->getParent());
    switch (r.state()) {
    case State::Began:
        mLastPoint = p;
        cell->gesture_LongClickBegin(mLastPoint);
        break;
    case State::Changed:
        // The cell is asked with the previous point, then the frame moves by the step since it:
        // from (100, 50) to (104, 47) adds 4 to x and takes 3 from y.
        if (cell->gesture_LongClickChanged(mLastPoint)) {
            ui::Rect frame = cell->frame();
            frame.origin.x += p.x - mLastPoint.x;
            frame.origin.y += p.y - mLastPoint.y;
            cell->setFrame(frame);
        }
        // Updated even when the cell refuses, so a later accepted step does not jump by the
        // refused distance.
        mLastPoint = p;
        break;
    case State::Ended: cell->gesture_LongClickEnd(mLastPoint); break;
    default: break;
    }
}

void GestureControl::scaGesture(ui::GestureRecognizer& r)
{
    CellWindow* cell = mOwner.get();
    if (!cell) return;
    lastScale = static_cast<ui::PinchGestureRecognizer&>(r).scale();
    switch (r.state()) {
    case State::Began:
        currentScale = static_cast<float>(lastScale);
        cell->gesture_ZoomBegin(currentScale);
        break;
    case State::Changed:
        // Sends the step since the last report: a scale going from 1.2 to 1.5 arrives as 1.25. The
        // end call gets the recognizer's own scale instead.
        cell->gesture_Zooming(static_cast<float>(lastScale / currentScale));
        currentScale = static_cast<float>(lastScale);
        break;
    case State::Ended:
    case State::Cancelled: cell->gesture_ZoomEnd(static_cast<float>(lastScale)); break;
    default: break;
    }
}

// Classifies the displacement from the pan's start, not the last step, so the direction can change
// during one pan. On false, m_emLastDirection keeps its earlier value, which handlePan goes on
// using.
bool GestureControl::calculateDiction(ui::GestureRecognizer& r)
{
    CellWindow* cell = mOwner.get();
    const ui::Point p = r.locationInView(cell);
    mPanLastPoint = mPanStartPoint;
    const double dx = p.x - mPanStartPoint.x;
    const double dy = p.y - mPanStartPoint.y;
    if (std::fabs(static_cast<float>(dx)) < 30 && std::fabs(static_cast<float>(dy)) < 30) return false;
    // The limits 0.4142 and 2.414 are the tangents of 22.5 and 67.5 degrees, giving eight equal
    // sectors. An offset of (40, 10) gives 0.25, right; (-40, 40) gives 1, left-down; a dx of 0
    // gives infinity, so up or down.
    const double ratio = static_cast<float>(std::fabs(dy / dx));
    int direction = kDirectionNone;
    if (dx < 0 && ratio < 0.4142) direction = kDirectionLeft;
    else if (dx > 0 && ratio < 0.4142) direction = kDirectionRight;
    else if (dy > 0 && ratio > 2.414) direction = kDirectionDown;
    else if (dy < 0 && ratio > 2.414) direction = kDirectionUp;
    else if (ratio > 0.4142 && ratio < 2.414) {
        if (dx < 0 && dy > 0) direction = kDirectionLeftDown;
        else if (dx < 0 && dy < 0) direction = kDirectionLeftUp;
        else if (dx > 0 && dy > 0) direction = kDirectionRightDown;
        else if (dx > 0 && dy < 0) direction = kDirectionRightUp;
    }
    if (direction == kDirectionNone) return false;
    m_emLastDirection = direction;
    return true;
}

bool GestureControl::isPlainMode() const
{
    CellWindow* cell = mOwner.get();
    return cell && !cell->isEnablePTZ() && !cell->isEnableEPTZ() && !cell->isEnableFishEye();
}

void GestureControl::handlePan(ui::GestureRecognizer& r)
{
    CellWindow* cell = mOwner.get();
    if (!cell) return;
    const ui::Point p = r.locationInView(cell);
    switch (r.state()) {
    case State::Began:
        mPanStartPoint = p;
        mPanLastPoint = p;
        bFlingBegin = bFlingDeal = bTranslateBegin = bTranslateDeal = false;
        m_emLastDirection = 0;
        if (cell->isEnableFishEye()) cell->onFishEyeBegin(static_cast<float>(p.x), static_cast<float>(p.y));
        // Sent in every mode, since a pan refused as a fling or translate falls back to cell
        // moves, which then have their starting point.
        cell->onCellMoveDown(mPanLastPoint);
        break;
    case State::Changed: {
        calculateDiction(r);
        const int d = m_emLastDirection;
        if (isPlainMode()) {
            cell->OnCellMoving(p, d);
        } else if (cell->isEnableFishEye()) {
            if (cell->isScaled()) doTranslate(r);
            else cell->onFishEyeDoing(static_cast<float>(p.x), static_cast<float>(p.y));
        } else if (cell->isEnablePTZ()) {
            doFlinging(d, r);
        } else if (cell->isEnableEPTZ()) {
            doTranslate(r);
        }
        break;
    }
    case State::Ended: {
        const int d = m_emLastDirection;
        if (isPlainMode()) {
            cell->OnCellMoveEnd(p, d, false);
            m_emLastDirection = 0;
        } else if (cell->isEnableFishEye()) {
            cell->onFishEyeEnd();
        } else if (d == 0 && !bTranslateDeal) {
            // The bTranslateDeal test matters because doTranslate starts without a direction: a
            // short accepted translate still has d at 0 but must reach doTranslateEnd.
            cell->OnCellMoveEnd(p, 0, false);
        } else if (bFlingDeal) {
            doFlingEnd(d, r);
            bFlingDeal = false;
            m_emLastDirection = 0;
        } else if (bTranslateDeal) {
            doTranslateEnd(d, r);
            bTranslateDeal = false;
            m_emLastDirection = 0;
        } else {
            cell->OnCellMoveEnd(p, d, false);
            m_emLastDirection = 0;
        }
        break;
    }
    case State::Cancelled: cell->OnCellMoveEnd(p, m_emLastDirection, false); break;
    default: break;
    }
}

// Waits for a direction, then asks the cell, and asks again on each change while it refuses,
// passing the pan on as a cell move meanwhile. The accepting event delivers just onFlingBegin;
// onFlinging starts with the next.
bool GestureControl::doFlinging(int direction, ui::GestureRecognizer& r)
{
    CellWindow* cell = mOwner.get();
    if (!cell || direction == 0) return false;
    if (!bFlingBegin) {
        bFlingDeal = cell->onFlingBegin(direction);
        if (bFlingDeal) bFlingBegin = true;
        else cell->OnCellMoving(r.locationInView(cell), direction);
    } else if (bFlingDeal) {
        cell->onFlinging(direction);
    }
    return bFlingDeal;
}

void GestureControl::doFlingEnd(int direction, ui::GestureRecognizer& r)
{
    CellWindow* cell = mOwner.get();
    if (cell && bFlingBegin && bFlingDeal) {
        // If the cell does not take the end, the pan closes as a cell move with the last argument
        // true, where handlePan itself passes false.
        if (!cell->onFlingEnd(direction)) cell->OnCellMoveEnd(r.locationInView(cell), direction, true);
    }
    bFlingBegin = bFlingDeal = false;
}

// The same handshake as doFlinging without the wait for a direction, so a refused early move can
// carry direction 0. The cell receives positions in its own coordinates, not offsets.
bool GestureControl::doTranslate(ui::GestureRecognizer& r)
{
    CellWindow* cell = mOwner.get();
    if (!cell) return false;
    const ui::Point p = r.locationInView(cell);
    if (!bTranslateBegin) {
        bTranslateDeal = cell->onTanslateBegin();
        if (bTranslateDeal) bTranslateBegin = true;
        else cell->OnCellMoving(p, m_emLastDirection);
    } else if (bTranslateDeal) {
        cell->onTanslating(static_cast<float>(p.x), static_cast<float>(p.y));
    }
    return bTranslateDeal;
}

void GestureControl::doTranslateEnd(int direction, ui::GestureRecognizer& r)
{
    CellWindow* cell = mOwner.get();
    if (cell && bTranslateBegin && bTranslateDeal) {
        if (!cell->onTanslateEnd(direction)) cell->OnCellMoveEnd(r.locationInView(cell), direction, true);
    }
    bTranslateBegin = bTranslateDeal = false;
}

}  // namespace Mobile
}  // namespace Talvo
