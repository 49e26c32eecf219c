/*
 * Keeps a centre screen and at most one open panel in a container view, and runs the panel's
 * appearance calls and the caller's completion around each open and close. The geometry follows
 * m_open: an open or close changes it first, then layoutCenter places centre, panel and shield
 * from it, so a later layout pass gives the same result. The end of a transition runs in a closure
 * that carries the m_serial value of its start. A newer open or close raises that number, which
 * tells the older closure it has been overtaken.
 */
#include "platform/ui/Drawer.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace fd = foundation;

DrawerController::DrawerController(std::shared_ptr<ViewController> center, std::shared_ptr<ViewController> left,
                                   std::shared_ptr<ViewController> right)
    : m_center(std::move(center)), m_left(std::move(left)), m_right(std::move(right))
{
    for (auto* vc : {&m_center, &m_left, &m_right})
        if (*vc) {
            addChildViewController(*vc);
            (*vc)->didMoveToParentViewController(this);
        }
}

// The walk starts at the controller itself, so a drawer passed in returns itself, and with nested
// drawers the nearest one wins. Null gives nullptr.
DrawerController* DrawerController::drawerControllerOf(const ViewController* controller)
{
    for (const ViewController* p = controller; p; p = p->parentViewController())
        if (auto* d = dynamic_cast<const DrawerController*>(p)) return const_cast<DrawerController*>(d);
    return nullptr;
}

bool DrawerController::shouldAutorotate() const
{
    return m_center ? m_center->shouldAutorotate() : ViewController::shouldAutorotate();
}

unsigned DrawerController::supportedInterfaceOrientations() const
{
    return m_center ? m_center->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

void DrawerController::loadView()
{
    auto container = std::make_shared<View>(Screen::bounds());
    container->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    container->setBackgroundColor(Color::blackColor());
    setView(container);
    // The panels' views are not added here; openDrawerSide inserts one when it is needed.
    if (m_center) {
        detail::ManualAppearance manual;
        auto v = m_center->sharedView();
        v->setFrame(container->bounds());
        container->addSubview(v);
    }
}

// Both sides use m_leftWidth. With 280 in a container 320 wide, an open left panel takes x 0 to
// 280 and the centre moves to x 280; an open right panel starts at x 40 and the centre moves to x
// -280.
void DrawerController::layoutCenter()
{
    if (!isViewLoaded()) return;
    Rect b = view().bounds();
    double offset = m_open == DrawerSide::Left ? m_leftWidth : m_open == DrawerSide::Right ? -m_leftWidth : 0;
    if (m_center && m_center->isViewLoaded()) m_center->view().setFrame(b.offsetBy(offset, 0));
    ViewController* side = m_open == DrawerSide::Left ? m_left.get() : m_open == DrawerSide::Right ? m_right.get() : nullptr;
    if (side && side->isViewLoaded()) {
        double x = m_open == DrawerSide::Left ? 0 : b.width() - m_leftWidth;
        side->view().setFrame(Rect(x, 0, m_leftWidth, b.height()));
    }
    // This comes last because the shield copies the frame the centre has just been given.
    if (m_shield && m_center && m_center->isViewLoaded()) m_shield->setFrame(m_center->view().frame());
}

void DrawerController::viewWillLayoutSubviews() { layoutCenter(); }

// Either tap bit is enough to close. With both clear, the tap leaves the panel open.
void DrawerController::tapOnCenter()
{
    if (m_open != DrawerSide::None && (m_closeMask & (kDrawerGestureTapCenterView | kDrawerGestureTapNavigationBar)))
        closeDrawerAnimated(true);
}

void DrawerController::openDrawerSide(DrawerSide side, bool animated, std::function<void(bool)> completion)
{
    std::shared_ptr<ViewController> panel = side == DrawerSide::Left ? m_left : side == DrawerSide::Right ? m_right : nullptr;
    // With no panel on that side, or with it open already, nothing changes and the completion gets
    // false at once.
    if (!panel || m_open == side) {
        if (completion) completion(false);
        return;
    }
    // Closing without animation takes the other panel's view out and ends its appearance
    // transition before this panel goes in.
    if (m_open != DrawerSide::None) closeDrawerAnimated(false);
    View& container = view();
    {
        detail::ManualAppearance manual;
        // Index 0 puts the panel beneath the centre, which then slides off it.
        container.insertSubviewAtIndex(panel->sharedView(), 0);
    }
    m_open = side;
    bool visible = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    if (visible) panel->beginAppearanceTransition(true, animated);
    // While open, the centre is covered by a shield that takes its touches
    // (all of them, or none when the centre stays usable).
    m_shield = std::make_shared<View>();
    m_shield->setBackgroundColor(Color::clearColor());
    m_shield->setFoldedInDumps(true);
    if (m_hiddenMode == CenterHiddenInteractionMode::Full) m_shield->setUserInteractionEnabled(false);
    // The tap and the delayed end hold the drawer weakly, so neither keeps it alive; both must
    // cope with a lock that returns null.
    std::weak_ptr<Responder> weak = weak_from_this();
    auto tap = std::make_shared<TapGestureRecognizer>([weak](GestureRecognizer& r) {
        if (r.state() != GestureRecognizer::State::Ended) return;
        if (auto self = std::static_pointer_cast<DrawerController>(weak.lock())) self->tapOnCenter();
    });
    tap->setBuiltIn(true);
    m_shield->addGestureRecognizer(tap);
    container.addSubview(m_shield);
    layoutCenter();
    // Taken after the nested close above, which raises the number as well.
    uint64_t serial = ++m_serial;
    auto done = [weak, panel, visible, serial, completion = std::move(completion)] {
        auto self = std::static_pointer_cast<DrawerController>(weak.lock());
        if (visible) panel->endAppearanceTransition();
        // False tells the caller that another open or close began before this one ended, or that
        // the drawer is gone.
        if (completion) completion(self && self->m_serial == serial);
    };
    if (animated)
        fd::dispatchAfterMain(kTransitionDuration, std::move(done));
    else
        detail::afterLayout(std::move(done));
}

void DrawerController::closeDrawerAnimated(bool animated, std::function<void(bool)> completion)
{
    if (m_open == DrawerSide::None) {
        if (completion) completion(false);
        return;
    }
    std::shared_ptr<ViewController> panel = m_open == DrawerSide::Left ? m_left : m_right;
    m_open = DrawerSide::None;
    if (m_shield) {
        m_shield->removeFromSuperview();
        m_shield.reset();
    }
    bool visible = panel->appearance() == Appearance::Appeared || panel->appearance() == Appearance::Appearing;
    if (visible) panel->beginAppearanceTransition(false, animated);
    layoutCenter();
    std::weak_ptr<Responder> weak = weak_from_this();
    uint64_t serial = ++m_serial;
    auto done = [weak, panel, visible, serial, completion = std::move(completion)] {
        auto self = std::static_pointer_cast<DrawerController>(weak.lock());
        // If the panel was opened again during the animation, the serial no longer matches and its
        // view must stay in the container.
        if (self && self->m_serial == serial && self->m_open == DrawerSide::None && panel->isViewLoaded()) {
            detail::ManualAppearance manual;
            panel->view().removeFromSuperview();
        }
        if (visible) panel->endAppearanceTransition();
        if (completion) completion(true);
    };
    if (animated)
        fd::dispatchAfterMain(kTransitionDuration, std::move(done));
    else
        done();
}

// While a panel is open this closes it, whichever side was asked for.
void DrawerController::toggleDrawerSide(DrawerSide side, bool animated, std::function<void(bool)> completion)
{
    if (m_open == DrawerSide::None)
        openDrawerSide(side, animated, std::move(completion));
    else
        closeDrawerAnimated(animated, std::move(completion));
}

}  // namespace talvo::platform::ui
