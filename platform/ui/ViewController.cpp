/*
 * Runs a screen's life: loading its view on demand, stepping it through appearance states, nesting
 * children, presenting over a window, rotating and choosing the status bar. Showing and hiding
 * share one path: links between controllers change, views move while a ManualAppearance scope
 * mutes the window hook, beginAppearanceTransition runs at once, and a queued closure calls
 * endAppearanceTransition later. A parent owns its children and a presenter its presented screen
 * through shared pointers; the pointers back up are raw and must be cleared when a link ends.
 * Controllers have to be held by shared_ptr, since these paths call shared_from_this.
 */
#include "platform/ui/ViewController.h"

#include <algorithm>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

// Counts the open ManualAppearance scopes instead of holding a flag, so an inner scope that closes
// does not unmute the hook for an outer one.
int g_manualAppearance = 0;

// Presentation links sit on the outermost container, so presenting or dismissing from a nested
// child reaches the same controller as from its parent.
ViewController* topAncestor(ViewController* vc)
{
    while (vc->parentViewController()) vc = vc->parentViewController();
    return vc;
}

// For these styles the presenter gets disappearance calls and its view is taken out of its
// superview. OverFullScreen and OverCurrentContext leave it in place and without such calls.
bool coversPresenter(ModalPresentationStyle style)
{
    return style == ModalPresentationStyle::FullScreen || style == ModalPresentationStyle::PageSheet ||
           style == ModalPresentationStyle::FormSheet || style == ModalPresentationStyle::CurrentContext;
}

// Runs `done` when a transition ends: after the platform's duration when
// animated, after the end of the turn's layout otherwise.
void afterTransition(bool animated, std::function<void()> done)
{
    // With animations disabled just the wait is dropped: callers have already passed their own
    // animated flag to the will-calls, and the did-calls repeat it.
    if (animated && View::areAnimationsEnabled())
        fd::dispatchAfterMain(kTransitionDuration, std::move(done));
    else
        detail::afterLayout(std::move(done));
}

}  // namespace

struct ControllerAccess {
    // Lists a controller before its descendants. A child whose view is unloaded or lies outside
    // the parent's view is skipped with its whole subtree, while a presented screen is followed
    // whatever the state of its view.
    static void collectRotationTree(ViewController* vc, std::vector<std::shared_ptr<ViewController>>& out)
    {
        out.push_back(std::static_pointer_cast<ViewController>(vc->shared_from_this()));
        for (const auto& child : vc->m_children)
            if (child->isViewLoaded() && vc->isViewLoaded() && child->m_view->isDescendantOfView(vc->m_view.get()))
                collectRotationTree(child.get(), out);
        if (vc->m_presented) collectRotationTree(vc->m_presented.get(), out);
    }
};

namespace detail {

ManualAppearance::ManualAppearance() { ++g_manualAppearance; }
ManualAppearance::~ManualAppearance() { --g_manualAppearance; }
bool ManualAppearance::active() { return g_manualAppearance > 0; }

// Turns a root view's entry into or exit from a window into appearance calls. A move straight from
// one window to another makes none.
void rootViewMovedToWindow(ViewController& vc, Window* oldWindow, Window* newWindow)
{
    // Without this return, adding a presented view would begin an unanimated appearance here, and
    // the presenter's own animated begin would then be ignored as a repeat.
    if (ManualAppearance::active()) return;
    // Only screens in the platform's care hear of it: children, window
    // roots and presented screens.
    bool managed = vc.parentViewController() || vc.presentingViewController() ||
                   (newWindow && newWindow->rootViewController() == &vc) ||
                   (oldWindow && oldWindow->rootViewController() == &vc);
    if (!managed) return;
    if (newWindow && !oldWindow) {
        vc.beginAppearanceTransition(true, false);
        // A weak reference, so the queued end does not keep a dropped screen alive.
        std::weak_ptr<Responder> weak = vc.weak_from_this();
        afterLayout([weak] {
            auto strong = std::static_pointer_cast<ViewController>(weak.lock());
            // The view may have left the window again within the same turn; the state is then
            // Disappeared and there is nothing to finish.
            if (strong && strong->appearance() == ViewController::Appearance::Appearing) strong->endAppearanceTransition();
        });
    } else if (!newWindow && oldWindow) {
        vc.beginAppearanceTransition(false, false);
        vc.endAppearanceTransition();
    }
}

void viewWillLayout(ViewController& vc) { vc.viewWillLayoutSubviews(); }
void viewDidLayout(ViewController& vc) { vc.viewDidLayoutSubviews(); }

ViewController* statusBarController()
{
    auto win = Window::keyWindow();
    if (!win || !win->rootViewController()) return nullptr;
    ViewController* vc = win->rootViewController();
    for (;;) {
        if (vc->presentedViewController()) {
            vc = vc->presentedViewController();
            continue;
        }
        if (ViewController* child = vc->childViewControllerForStatusBarHidden()) {
            vc = child;
            continue;
        }
        return vc;
    }
}

void updateStatusBarAppearance()
{
    const fd::Value& key = fd::Bundle::main().objectForInfoDictionaryKey("UIViewControllerBasedStatusBarAppearance");
    // A missing key counts as on; a value that reads as false leaves the status bar alone.
    if (!key.isNil() && !key.boolValue()) return;
    ViewController* vc = statusBarController();
    if (!vc) return;
    detail::setStatusBarByController(vc->prefersStatusBarHidden(), vc->preferredStatusBarStyle());
}

void rotateInterface(InterfaceOrientation to)
{
    auto win = Window::keyWindow();
    InterfaceOrientation from = StatusBar::orientation();
    if (to == from || to == InterfaceOrientation::Unknown) return;
    if (!win || !win->rootViewController()) {
        setInterfaceOrientation(to);
        return;
    }
    // The topmost presented screen alone decides whether to turn; its children are not asked, so a
    // container has to answer for them.
    ViewController* decider = win->rootViewController();
    while (decider->presentedViewController()) decider = decider->presentedViewController();
    if (!decider->shouldAutorotate() || !(decider->supportedInterfaceOrientations() & maskOf(to))) return;
    // The two orientations differ here, so being of the same kind means a turn of 180 degrees.
    // Portrait to upside-down portrait therefore takes twice kRotationDuration, portrait to
    // landscape once.
    bool halfTurn = isLandscape(to) == isLandscape(from);
    double duration = halfTurn ? 2 * kRotationDuration : kRotationDuration;
    std::vector<std::shared_ptr<ViewController>> tree;
    // Starts at the root, not at the decider, so covered presenters hear of the rotation too. The
    // shared pointers keep the list valid if a callback drops a screen.
    ControllerAccess::collectRotationTree(win->rootViewController(), tree);
    for (auto& vc : tree) vc->willRotateToInterfaceOrientation(to, duration);
    // The order matters to overrides: willRotate runs before the new orientation is set and laid
    // out, willAnimate after it.
    setInterfaceOrientation(to);
    layoutAndDisplayWindows();
    for (auto& vc : tree) vc->willAnimateRotationToInterfaceOrientation(to, duration);
    // The strong list ends with this call, so screens released during the rotation are skipped
    // when the delayed did-calls run.
    std::vector<std::weak_ptr<Responder>> weak(tree.begin(), tree.end());
    fd::dispatchAfterMain(duration, [weak, from] {
        for (auto& w : weak)
            if (auto vc = std::static_pointer_cast<ViewController>(w.lock())) vc->didRotateFromInterfaceOrientation(from);
    });
}

void memoryWarningToControllers()
{
    // Gathers strong references first and notifies afterwards, because a handler may remove
    // children or dismiss screens, which would upset a walk still in progress.
    std::vector<std::shared_ptr<ViewController>> all;
    std::function<void(ViewController*)> walk = [&](ViewController* vc) {
        all.push_back(std::static_pointer_cast<ViewController>(vc->shared_from_this()));
        for (const auto& c : vc->childViewControllers()) walk(c.get());
        if (vc->presentedViewController()) walk(vc->presentedViewController());
    };
    for (auto& w : Window::allWindows())
        if (w->rootViewController()) walk(w->rootViewController());
    for (auto& vc : all) vc->didReceiveMemoryWarning();
}

}  // namespace detail

ViewController::ViewController() = default;

ViewController::~ViewController()
{
    // Children, the view and the presented screen may outlive this controller through other
    // owners, so their raw pointers back are cleared. The comparison spares a view that has since
    // been given to another controller.
    if (m_view && m_view->m_viewController == this) m_view->m_viewController = nullptr;
    for (auto& c : m_children) c->m_parent = nullptr;
    if (m_presented) m_presented->m_presenting = nullptr;
}

View& ViewController::view()
{
    loadViewIfNeeded();
    return *m_view;
}

std::shared_ptr<View> ViewController::sharedView()
{
    loadViewIfNeeded();
    return m_view;
}

void ViewController::loadViewIfNeeded()
{
    // An existing view ends the call, so a view assigned through setView before first use skips
    // both loadView and viewDidLoad. m_loading stops recursion: an override of loadView must call
    // setView before asking for view().
    if (m_view || m_loading) return;
    m_loading = true;
    loadView();
    // Covers an override of loadView that set no view, so viewDidLoad starts with one in place.
    if (!m_view) setView(std::make_shared<View>(Screen::bounds()));
    m_loading = false;
    viewDidLoad();
}

void ViewController::setView(std::shared_ptr<View> view)
{
    // Releases the old view's link before replacing it, unless another controller has claimed that
    // view.
    if (m_view && m_view->m_viewController == this) m_view->m_viewController = nullptr;
    m_view = std::move(view);
    if (m_view) m_view->m_viewController = this;
}

void ViewController::loadView()
{
    auto v = std::make_shared<View>(Screen::bounds());
    v->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    setView(std::move(v));
}

void ViewController::viewDidLoad() {}
void ViewController::viewWillAppear(bool) {}
void ViewController::viewDidAppear(bool) {}
void ViewController::viewWillDisappear(bool) {}
void ViewController::viewDidDisappear(bool) {}
void ViewController::viewWillLayoutSubviews() {}
void ViewController::viewDidLayoutSubviews() {}
void ViewController::didReceiveMemoryWarning() {}

void ViewController::beginAppearanceTransition(bool isAppearing, bool animated)
{
    // The callbacks below may drop the last outside owner; this reference keeps the object alive
    // until the method returns.
    auto keep = shared_from_this();
    if (isAppearing) {
        // A repeated begin in the same direction does nothing, for the children either. Reversal
        // is allowed: a screen in Disappearing can go to Appearing, and its did-disappear call is
        // then skipped.
        if (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared) return;
        loadViewIfNeeded();
        // Set before the callback, so a nested begin from viewWillAppear returns at once. The view
        // was loaded just above, which puts viewDidLoad ahead of viewWillAppear.
        m_appearance = Appearance::Appearing;
        m_appearingAnimated = animated;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared) return;
        m_appearance = Appearance::Disappearing;
        m_appearingAnimated = animated;
        viewWillDisappear(animated);
    }
    forwardAppearance(isAppearing, animated);
}

// Completes whichever direction is under way, using the animated flag its begin stored. In a
// settled state it returns without touching the children, so a surplus end has no effect.
void ViewController::endAppearanceTransition()
{
    auto keep = shared_from_this();
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_appearingAnimated);
        detail::updateStatusBarAppearance();
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_appearingAnimated);
    } else {
        return;
    }
    forwardEndAppearance();
}

void ViewController::forwardAppearance(bool appearing, bool animated)
{
    // Iterates over a copy, since a child's callback may add or remove siblings.
    auto children = m_children;
    for (auto& c : children) {
        if (!c->isViewLoaded() || !m_view) continue;
        // The position test applies to appearing alone. When disappearing, a child that was not
        // shown is already Disappeared and ignores the call.
        if (appearing && !c->m_view->isDescendantOfView(m_view.get())) continue;
        c->beginAppearanceTransition(appearing, animated);
    }
}

void ViewController::forwardEndAppearance()
{
    auto children = m_children;
    for (auto& c : children) c->endAppearanceTransition();
}

void ViewController::setTitle(std::string title)
{
    m_title = std::move(title);
    // Creates the navigation item if there is none yet; m_title is set first, so a new item starts
    // with the new title.
    navigationItem().setTitle(m_title);
}

NavigationItem& ViewController::navigationItem()
{
    if (!m_navigationItem) m_navigationItem = std::make_unique<NavigationItem>(m_title);
    return *m_navigationItem;
}

NavigationController* ViewController::navigationController() const
{
    // The search begins at the parent, so a navigation controller does not find itself.
    // Presentation links are not followed.
    for (ViewController* p = m_parent; p; p = p->m_parent)
        if (auto* nav = dynamic_cast<NavigationController*>(p)) return nav;
    return nullptr;
}

// --- containment -------------------------------------------------------------

void ViewController::addChildViewController(std::shared_ptr<ViewController> child)
{
    if (!child || child.get() == this) return;
    if (child->m_parent == this) return;
    // Leaving the old parent first keeps the child out of two lists at once; the by-value pointer
    // holds it alive in between. didMoveToParentViewController(this) is not called here, so a
    // container that wants it must call it.
    if (child->m_parent) child->removeFromParentViewController();
    child->willMoveToParentViewController(this);
    m_children.push_back(child);
    child->m_parent = this;
}

void ViewController::removeFromParentViewController()
{
    ViewController* parent = m_parent;
    if (!parent) return;
    // The erase below may release the last owner of this object, which still has to clear m_parent
    // and make the did-move call. The view stays where it is.
    auto keep = shared_from_this();
    auto& siblings = parent->m_children;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& c) { return c.get() == this; }),
                   siblings.end());
    m_parent = nullptr;
    didMoveToParentViewController(nullptr);
}

void ViewController::willMoveToParentViewController(ViewController*) {}
void ViewController::didMoveToParentViewController(ViewController*) {}

void ViewController::transitionFromViewController(const std::shared_ptr<ViewController>& from,
                                                  const std::shared_ptr<ViewController>& to, double duration,
                                                  unsigned, std::function<void()> animations,
                                                  std::function<void(bool)> completion)
{
    if (!from || !to || from->m_parent != this || to->m_parent != this) {
        detail::fault("transitionFromViewController: both screens must be children of the caller");
        return;
    }
    View* container = from->isViewLoaded() ? from->m_view->superview() : nullptr;
    if (!container) {
        detail::fault("transitionFromViewController: the old screen's view is in no superview");
        return;
    }
    bool animated = duration > 0;
    {
        // Mutes the window hook so that the explicit begin calls below, which carry the right
        // animated flag, are the ones that count.
        detail::ManualAppearance manual;
        container->addSubview(to->sharedView());
    }
    from->beginAppearanceTransition(false, animated);
    to->beginAppearanceTransition(true, animated);
    if (animations) animations();
    // Holds both children strongly but not the container, so the swap finishes even if they are
    // removed from their parent meanwhile.
    auto done = [from, to, completion = std::move(completion)] {
        {
            detail::ManualAppearance manual;
            if (from->isViewLoaded()) from->m_view->removeFromSuperview();
        }
        from->endAppearanceTransition();
        to->endAppearanceTransition();
        if (completion) completion(true);
    };
    if (animated)
        fd::dispatchAfterMain(duration, std::move(done));
    else
        detail::afterLayout(std::move(done));
}

// --- presentation ------------------------------------------------------------

void ViewController::presentViewController(std::shared_ptr<ViewController> controller, bool animated,
                                           std::function<void()> completion)
{
    fd::checkMainThread("ViewController::presentViewController");
    if (!controller) return;
    ViewController* context = topAncestor(this);
    if (context->m_presented) {
        detail::fault("Attempt to present " + className(typeid(*controller)) + " on " + className(typeid(*context)) +
                      " which is already presenting " + className(typeid(*context->m_presented)));
        return;
    }
    Window* window = context->isViewLoaded() ? context->m_view->window() : nullptr;
    if (!window) {
        detail::fault("Attempt to present " + className(typeid(*controller)) + " on " + className(typeid(*context)) +
                      " whose view is not in the window hierarchy");
        return;
    }
    if (controller->m_presenting || controller->m_parent) {
        detail::fault("Attempt to present a screen that is already shown");
        return;
    }
    // Linked before any callback runs, so a second present on the same context from viewWillAppear
    // is refused. The context owns the screen; the pointer back is raw.
    context->m_presented = controller;
    controller->m_presenting = context;
    // Read once and captured, so changing the style during the transition cannot leave the
    // presenter with a begin but no end.
    bool covers = coversPresenter(controller->m_presentationStyle);
    auto presentedView = controller->sharedView();
    presentedView->setFrame(window->bounds());
    presentedView->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    {
        detail::ManualAppearance manual;
        window->addSubview(presentedView);
    }
    if (covers) context->beginAppearanceTransition(false, animated);
    controller->beginAppearanceTransition(true, animated);
    std::weak_ptr<Responder> weakContext = context->weak_from_this();
    afterTransition(animated, [weakContext, controller, covers, completion = std::move(completion)] {
        auto ctx = std::static_pointer_cast<ViewController>(weakContext.lock());
        // The presenter may be gone or may have finished dismissing this screen by now; its view
        // must then stay in place.
        if (covers && ctx && ctx->isViewLoaded() && ctx->m_presented == controller) {
            detail::ManualAppearance manual;
            View* sup = ctx->m_view->superview();
            if (sup) {
                ctx->m_placeSuperview = sup->sharedView();
                const auto& subs = sup->subviews();
                // The position has to be read before the removal. With subviews A, presenter, B it
                // is 1, and a dismissal inserts the view there again.
                ctx->m_placeIndex = static_cast<size_t>(
                    std::find_if(subs.begin(), subs.end(), [&](const auto& v) { return v.get() == ctx->m_view.get(); }) -
                    subs.begin());
                ctx->m_view->removeFromSuperview();
            }
        }
        if (covers && ctx) ctx->endAppearanceTransition();
        controller->endAppearanceTransition();
        if (completion) completion();
    });
}

void ViewController::dismissViewControllerAnimated(bool animated, std::function<void()> completion)
{
    fd::checkMainThread("ViewController::dismissViewControllerAnimated");
    ViewController* context = topAncestor(this);
    // What the context presents goes first: if A presents P and P presents Q, a call on P
    // dismisses Q, while a call on Q is passed to P and also dismisses Q. With nothing presented
    // either way, the completion runs at once.
    if (!context->m_presented) {
        // Called on the presented screen itself: its presenter dismisses it.
        if (context->m_presenting) {
            context->m_presenting->dismissViewControllerAnimated(animated, std::move(completion));
        } else if (completion) {
            completion();
        }
        return;
    }
    std::shared_ptr<ViewController> presented = context->m_presented;
    // Screens presented over the presented one go first, at once.
    if (presented->m_presented) presented->dismissViewControllerAnimated(false);
    bool covers = coversPresenter(presented->m_presentationStyle);
    // The presenter's view goes back where the presentation took it from.
    auto putBack = [](ViewController& presenter) {
        // A view that already has a superview is left alone, so this can run at both the start and
        // the end of a dismissal.
        if (!presenter.isViewLoaded() || presenter.m_view->superview()) return;
        auto sup = presenter.m_placeSuperview.lock();
        if (!sup) return;
        detail::ManualAppearance manual;
        // The superview may have lost subviews meanwhile, so the index is capped: a saved 2 with
        // one subview left becomes 1, the end of the list.
        sup->insertSubviewAtIndex(presenter.m_view, std::min(presenter.m_placeIndex, sup->subviews().size()));
        // The window's bounds may have changed while the view was out of it, so the frame is taken
        // afresh.
        if (auto* win = dynamic_cast<Window*>(sup.get())) presenter.m_view->setFrame(win->bounds());
    };
    if (covers) putBack(*context);
    if (covers) context->beginAppearanceTransition(true, animated);
    presented->beginAppearanceTransition(false, animated);
    std::weak_ptr<Responder> weakContext = context->weak_from_this();
    afterTransition(animated, [weakContext, presented, covers, putBack, completion = std::move(completion)] {
        {
            detail::ManualAppearance manual;
            if (presented->isViewLoaded()) presented->m_view->removeFromSuperview();
        }
        auto ctx = std::static_pointer_cast<ViewController>(weakContext.lock());
        // A dismissal begun before the presentation had finished: the
        // presentation's end took the presenter off the screen meanwhile.
        if (covers && ctx) putBack(*ctx);
        // Drops the presenter's ownership if it still refers to this screen; the closure's own
        // reference keeps the screen alive for its did-disappear call.
        if (ctx && ctx->m_presented == presented) ctx->m_presented.reset();
        presented->m_presenting = nullptr;
        presented->endAppearanceTransition();
        if (covers && ctx) ctx->endAppearanceTransition();
        // Needed when the presenter was not covered: it gets no did-appear call, which would
        // otherwise refresh the bar. The link is already cleared, so the choice no longer lands on
        // the dismissed screen.
        detail::updateStatusBarAppearance();
        if (completion) completion();
    });
}

// --- rotation ----------------------------------------------------------------

bool ViewController::shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const
{
    return orientation == InterfaceOrientation::Portrait;
}

void ViewController::willRotateToInterfaceOrientation(InterfaceOrientation, double) {}
void ViewController::willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) {}
void ViewController::didRotateFromInterfaceOrientation(InterfaceOrientation) {}

InterfaceOrientation ViewController::interfaceOrientation() const { return StatusBar::orientation(); }

// Does nothing if the interface already has the device's orientation or the topmost presented
// screen refuses it.
void ViewController::attemptRotationToDeviceOrientation() { detail::rotateInterface(detail::deviceOrientation()); }

void ViewController::setNeedsStatusBarAppearanceUpdate() { detail::updateStatusBarAppearance(); }

Responder* ViewController::nextResponder() const
{
    // Events climb the view hierarchy while the view is in one; otherwise they go to the parent,
    // then the presenter, and the chain ends with null if there is neither.
    if (m_view && m_view->superview()) return m_view->superview();
    if (m_parent) return m_parent;
    return m_presenting;
}

}  // namespace talvo::platform::ui
