// The move strategies: what a horizontal swipe on a cell does to the page.
// WindowMoveDefault flips the page at the end of the swipe; WindowMoveByOne
// lets the page view follow the finger and then slide out to the next or
// previous page, or back. Main thread only.
#pragma once
#ifndef TALVO_INSIDE_components_video
#error "components_video keeps this header to itself: include components/video/PlayWindow.h"
#endif

#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class CellWindow;
class PlayWindow;

class IWindowMove : public std::enable_shared_from_this<IWindowMove> {
public:
    virtual ~IWindowMove() = default;
    virtual IWindowMove* initWindowMove(PlayWindow* playWin);
    virtual bool isMoving() { return false; }
    // The point in the cell's own coordinates.
    virtual bool onCellDown(CellWindow* cell, ui::Point point);
    virtual bool onCellMoving(CellWindow* cell, ui::Point point, int direction);
    virtual bool onCellMoveEnd(CellWindow* cell, ui::Point point, int direction, bool mustTrans);
};

class WindowMoveDefault : public IWindowMove {
public:
    IWindowMove* initWindowMove(PlayWindow* playWin) override;
    // Rightward directions (2, 6, 8) show the previous page, leftward ones
    // (1, 5, 7) the next.
    bool onCellMoveEnd(CellWindow* cell, ui::Point point, int direction, bool mustTrans) override;

private:
    ui::WeakRef<PlayWindow> mPlayWin;
};

class WindowMoveByOne : public IWindowMove {
public:
    IWindowMove* initWindowMove(PlayWindow* playWin) override;
    bool isMoving() override { return mCellMoving; }
    bool onCellMoving(CellWindow* cell, ui::Point point, int direction) override;
    bool onCellMoveEnd(CellWindow* cell, ui::Point point, int direction, bool mustTrans) override;
    // 1 previous page, -1 next page, 0 stay.
    int getMoveType(const ui::View* parent, int direction, bool mustTrans) const;
    void animationDidStop(const std::string& animationId, bool finished, ui::View* context);

private:
    ui::WeakRef<PlayWindow> mPlayWin;
    bool mCellMoving = false;
    ui::Point mLastPoint;
};

}  // namespace Mobile
}  // namespace Talvo
