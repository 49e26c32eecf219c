/*
 * Tests whether a dragged view's centre falls on a target and builds the move strategy chosen by
 * getMoveFlag, which a subclass can override. initWindowPolicy has to come before
 * createMoveWindowPolicy, which passes on the window stored there.
 */
#include "components/video/WindowPolicy.h"

#include "components/video/PlayWindow.h"
#include "components/video/WindowMove.h"

namespace Talvo {
namespace Mobile {

IWindowPolicy* WindowPolicy::initWindowPolicy(PlayWindow* playWin)
{
    mPlayWin = playWin;
    return this;
}

bool WindowPolicy::isWindowSwapEventHappen(const ui::View* target, const ui::View* moving)
{
    if (!target || !moving) return false;
    const ui::Rect t = target->frame();
    const ui::Rect m = moving->frame();
    // A view 100 wide at x 150 has its centre at 200.
    const double cx = m.x() + m.width() / 2;
    const double cy = m.y() + m.height() / 2;
    return t.x() <= cx && cx <= t.x() + t.width() && t.y() <= cy && cy <= t.y() + t.height();
}

std::shared_ptr<IWindowMove> WindowPolicy::createMoveWindowPolicy()
{
    std::shared_ptr<IWindowMove> move;
    if (getMoveFlag() == 1) move = std::make_shared<WindowMoveByOne>();
    else move = std::make_shared<WindowMoveDefault>();
    move->initWindowMove(mPlayWin.get());
    return move;
}

}  // namespace Mobile
}  // namespace Talvo
