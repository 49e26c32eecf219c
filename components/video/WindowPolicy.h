// The window policy: fixed answers about cell swapping and the tool bar's
// place, the drop-target test of a dragged cell, and the move strategy it
// makes. A screen may install a subclass of WindowPolicy. Main thread only.
#pragma once

#include <memory>

#include "platform/ui/View.h"

namespace Talvo {
namespace Mobile {

namespace ui = ::talvo::platform::ui;

class IWindowMove;
class PlayWindow;

class IWindowPolicy {
public:
    virtual ~IWindowPolicy() = default;
    virtual IWindowPolicy* initWindowPolicy(PlayWindow* playWin) = 0;
    virtual bool isWindowSwapInMoving() = 0;
    virtual bool isWindowSwapInMoveEnd() = 0;
    virtual bool isPageCountWithLastUse() = 0;
    // Both frames in the page's coordinates.
    virtual bool isWindowSwapEventHappen(const ui::View* target, const ui::View* moving) = 0;
    virtual std::shared_ptr<IWindowMove> createMoveWindowPolicy() = 0;
    virtual int getMoveFlag() = 0;
    virtual bool isToolbarOnTop() = 0;
    virtual bool isRemoveAllReset() = 0;
    virtual bool isShowSwapWindowColor() = 0;
};

class WindowPolicy : public IWindowPolicy {
public:
    IWindowPolicy* initWindowPolicy(PlayWindow* playWin) override;
    bool isWindowSwapInMoving() override { return false; }
    bool isWindowSwapInMoveEnd() override { return true; }
    bool isPageCountWithLastUse() override { return false; }
    // Whether the centre of the moving view's frame lies in the target's
    // frame, edges included.
    bool isWindowSwapEventHappen(const ui::View* target, const ui::View* moving) override;
    // WindowMoveByOne for a move flag of 1, else WindowMoveDefault.
    std::shared_ptr<IWindowMove> createMoveWindowPolicy() override;
    int getMoveFlag() override { return 0; }
    bool isToolbarOnTop() override { return false; }
    bool isRemoveAllReset() override { return true; }
    bool isShowSwapWindowColor() override { return true; }

protected:
    ui::WeakRef<PlayWindow> mPlayWin;
};

}  // namespace Mobile
}  // namespace Talvo
