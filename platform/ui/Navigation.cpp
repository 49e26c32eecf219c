/*
 * Implements a stack of screens with a bar on top that shows the title and buttons of the current
 * one. The controller changes its stack first and then passes through one shared transition step,
 * which refreshes the bar, swaps the views and, when on screen, leaves a pending record to be
 * finished later. Each stack change finishes the earlier pending record before it starts its own.
 * The bar holds plain pointers to the screens' items, and version counts tell it at layout time
 * whether its buttons and title must be built again.
 */
#include "platform/ui/Navigation.h"

#include <algorithm>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

const char* systemTitle(BarButtonItem::SystemItem item)
{
    switch (item) {
    case BarButtonItem::SystemItem::Done: return "Done";
    case BarButtonItem::SystemItem::Cancel: return "Cancel";
    case BarButtonItem::SystemItem::Edit: return "Edit";
    case BarButtonItem::SystemItem::Save: return "Save";
    case BarButtonItem::SystemItem::Add: return "+";
    // Items without a title of their own, the spaces among them, get an empty one.
    default: return "";
    }
}

constexpr double kBarTitleSize = 17;
constexpr double kBarButtonTitleSize = 17;
// The back button's distance from the left edge.
constexpr double kBackButtonMargin = 8;

}  // namespace

// --- BarButtonItem -----------------------------------------------------------------

std::shared_ptr<BarButtonItem> BarButtonItem::withTitle(std::string title, Style style, Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_title = std::move(title);
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withImage(std::shared_ptr<const Image> image, Style style, Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_image = std::move(image);
    item->m_style = style;
    item->m_action = std::move(action);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withCustomView(std::shared_ptr<View> view)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_customView = std::move(view);
    return item;
}

std::shared_ptr<BarButtonItem> BarButtonItem::withSystemItem(SystemItem system, Action action)
{
    auto item = std::make_shared<BarButtonItem>();
    item->m_system = system;
    item->m_title = systemTitle(system);
    item->m_action = std::move(action);
    return item;
}

// Checks the enabled flag at the time of the tap, because the bar's button only copied it when it
// was built.
void BarButtonItem::trigger()
{
    if (m_enabled && m_action) m_action(*this);
}

// --- NavigationItem -----------------------------------------------------------------

NavigationItem::~NavigationItem()
{
    // The bar keeps plain pointers, so a dying item has to strike itself from the list. The shown
    // item is cleared as well, since a later item could be allocated at the same address and pass
    // for the old one. The dirty mark forces a rebuild at the next layout.
    if (m_bar) {
        auto& items = m_bar->m_items;
        items.erase(std::remove(items.begin(), items.end(), this), items.end());
        if (m_bar->m_shownItem == this) m_bar->m_shownItem = nullptr;
        m_bar->m_dirty = true;
    }
}

// The setters only count up the version and ask for a layout, so several changes in a row cost one
// rebuild. Without a bar the count still rises, and a bar that takes the item later records the
// current value.
void NavigationItem::changed()
{
    ++m_version;
    if (m_bar) m_bar->setNeedsLayout();
}

void NavigationItem::setTitle(std::string title)
{
    m_title = std::move(title);
    changed();
}

void NavigationItem::setTitleView(std::shared_ptr<View> view)
{
    m_titleView = std::move(view);
    changed();
}

std::shared_ptr<BarButtonItem> NavigationItem::leftBarButtonItem() const { return m_left.empty() ? nullptr : m_left.front(); }

void NavigationItem::setLeftBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    // Replaces the whole side, so a null item leaves it empty. The right side works the same way.
    m_left.clear();
    if (item) m_left.push_back(std::move(item));
    changed();
}

void NavigationItem::setLeftBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items)
{
    m_left = std::move(items);
    changed();
}

std::shared_ptr<BarButtonItem> NavigationItem::rightBarButtonItem() const
{
    return m_right.empty() ? nullptr : m_right.front();
}

void NavigationItem::setRightBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_right.clear();
    if (item) m_right.push_back(std::move(item));
    changed();
}

void NavigationItem::setRightBarButtonItems(std::vector<std::shared_ptr<BarButtonItem>> items)
{
    m_right = std::move(items);
    changed();
}

void NavigationItem::setBackBarButtonItem(std::shared_ptr<BarButtonItem> item)
{
    m_back = std::move(item);
    changed();
}

void NavigationItem::setHidesBackButton(bool hides)
{
    m_hidesBack = hides;
    changed();
}

// --- NavigationBar ----------------------------------------------------------------------

NavigationBar::NavigationBar(Rect frame) : View(frame)
{
    setBackgroundColor(Color::colorWithWhite(0.97, 1));
}

// An item may have moved to another bar since; the check leaves that newer link intact.
NavigationBar::~NavigationBar()
{
    for (auto* item : m_items)
        if (item->m_bar == this) item->m_bar = nullptr;
}

// Takes the items from bottom to top without owning them. The old links are cut before the new
// ones are made, so an item in both lists ends up linked to this bar. In the other order it would
// lose its link and its changes would no longer reach the bar.
void NavigationBar::setItems(std::vector<NavigationItem*> items)
{
    for (auto* item : m_items)
        if (item->m_bar == this) item->m_bar = nullptr;
    m_items = std::move(items);
    for (auto* item : m_items) item->m_bar = this;
    m_dirty = true;
    setNeedsLayout();
}

void NavigationBar::setTranslucent(bool translucent)
{
    m_translucent = translucent;
    // The controller's content frame depends on translucency, so the surrounding view has to lay
    // out again, not just the bar.
    if (superview()) superview()->setNeedsLayout();
}

void NavigationBar::setTitleTextAttributes(TitleTextAttributes attributes)
{
    m_titleAttributes = std::move(attributes);
    m_dirty = true;
    setNeedsLayout();
}

std::shared_ptr<View> NavigationBar::viewForItem(const std::shared_ptr<BarButtonItem>& item)
{
    // A custom view is used as it is, with its own size and without the item's action wired to it.
    if (item->customView()) return item->customView();
    auto button = std::make_shared<Button>(Rect(), ButtonType::System);
    if (item->image())
        button->setImage(item->image(), kControlStateNormal);
    else
        button->setTitle(item->title(), kControlStateNormal);
    button->titleLabel().setFont(Font::systemFontOfSize(kBarButtonTitleSize));
    button->setEnabled(item->isEnabled());
    // The button must not keep the item alive. While a tap is handled the locked pointer holds the
    // item, so an action may replace the bar's items without destroying the one that is running.
    std::weak_ptr<BarButtonItem> weak = item;
    button->addTarget(
        [weak](Control&) {
            if (auto i = weak.lock()) i->trigger();
        },
        kControlEventTouchUpInside);
    Size s = button->sizeThatFits({});
    // A positive item width wins over the measured one; the height is the standard bar height in
    // both cases.
    button->setFrame(Rect(0, 0, item->width() > 0 ? item->width() : s.width, kHeight));
    return button;
}

// Throws away the bar's views and makes new ones for the top item, with placeholder positions that
// layoutSubviews then corrects. It records the item, versions and depth it was built from, and
// layoutSubviews compares these on each pass.
void NavigationBar::rebuild()
{
    for (auto& v : m_content)
        if (v->superview() == this) v->removeFromSuperview();
    m_content.clear();
    m_itemViews.clear();
    m_backButton.reset();
    m_titleLabel.reset();
    NavigationItem* top = topItem();
    m_shownItem = top;
    m_shownVersion = top ? top->version() : 0;
    m_shownBackVersion = backItem() ? backItem()->version() : 0;
    m_shownDepth = m_items.size();
    // Cleared before the early return, so that a bar without items does not rebuild on every
    // layout.
    m_dirty = false;
    if (!top) return;
    // The back button stands in only when the top item has no left items and does not hide it.
    if (NavigationItem* back = backItem(); back && top->leftBarButtonItems().empty() && !top->hidesBackButton()) {
        // The label comes from the screen below: its back item's title if it has a back item,
        // otherwise its own title, and "Back" when the chosen one is empty. A screen titled
        // "Inbox" without a back item thus gives "Inbox".
        std::string title = back->backBarButtonItem() ? back->backBarButtonItem()->title() : back->title();
        if (title.empty()) title = "Back";
        m_backButton = std::make_shared<Button>(Rect(), ButtonType::System);
        m_backButton->setTitle(title, kControlStateNormal);
        m_backButton->titleLabel().setFont(Font::systemFontOfSize(kBarButtonTitleSize));
        m_backButton->addTarget(
            [this](Control&) {
                if (m_backAction) m_backAction();
            },
            kControlEventTouchUpInside);
        Size s = m_backButton->sizeThatFits({});
        m_backButton->setFrame(Rect(0, 0, s.width, kHeight));
        m_content.push_back(m_backButton);
        addSubview(m_backButton);
    }
    for (const auto* side : {&top->leftBarButtonItems(), &top->rightBarButtonItems()})
        for (const auto& item : *side) {
            // Spaces get no view; layoutSubviews reads them from the item's list instead.
            if (item->isSpace()) continue;
            auto v = viewForItem(item);
            m_content.push_back(v);
            m_itemViews.emplace_back(item.get(), v);
            addSubview(v);
        }
    if (top->titleView()) {
        m_content.push_back(top->titleView());
        addSubview(top->titleView());
    } else {
        m_titleLabel = std::make_shared<Label>();
        m_titleLabel->setText(top->title());
        m_titleLabel->setFont(m_titleAttributes.font.value_or(Font::boldSystemFontOfSize(kBarTitleSize)));
        m_titleLabel->setTextColor(m_titleAttributes.textColor.value_or(Color::blackColor()));
        m_titleLabel->setTextAlignment(TextAlignment::Center);
        m_titleLabel->setFoldedInDumps(true);
        m_content.push_back(m_titleLabel);
        addSubview(m_titleLabel);
    }
}

View* NavigationBar::viewOfItem(const BarButtonItem* item) const
{
    for (const auto& [i, v] : m_itemViews)
        if (i == item) return v.get();
    return nullptr;
}

// Rebuilds if anything recorded has changed, then places the left items from the left edge, the
// right items from the right edge and the title between them. The depth and the lower item's
// version count too, since either can change the back button while the top item stays the same.
void NavigationBar::layoutSubviews()
{
    NavigationItem* top = topItem();
    uint64_t backVersion = backItem() ? backItem()->version() : 0;
    if (m_dirty || top != m_shownItem || (top && top->version() != m_shownVersion) || m_items.size() != m_shownDepth ||
        backVersion != m_shownBackVersion)
        rebuild();
    if (!top) return;
    double h = bounds().height();
    double left = kEdgeMargin;
    if (m_backButton) {
        Rect f = m_backButton->frame();
        m_backButton->setFrame(Rect(kBackButtonMargin, (h - f.height()) / 2, f.width(), f.height()));
        left = kBackButtonMargin + f.width() + kItemSpacing;
    }
    for (const auto& item : top->leftBarButtonItems()) {
        // A fixed space moves the edge by exactly its width, without the usual item spacing. Other
        // spaces take no room at all.
        if (item->systemItem() == BarButtonItem::SystemItem::FixedSpace) {
            left += item->width();
            continue;
        }
        if (item->isSpace()) continue;
        View* v = viewOfItem(item.get());
        if (!v) continue;
        Rect f = v->frame();
        v->setFrame(Rect(left, (h - f.height()) / 2, f.width(), f.height()));
        left += f.width() + kItemSpacing;
    }
    double right = bounds().width() - kEdgeMargin;
    // Runs inwards from the right edge, so the first right item is the outermost.
    for (const auto& item : top->rightBarButtonItems()) {
        if (item->systemItem() == BarButtonItem::SystemItem::FixedSpace) {
            right -= item->width();
            continue;
        }
        if (item->isSpace()) continue;
        View* v = viewOfItem(item.get());
        if (!v) continue;
        Rect f = v->frame();
        v->setFrame(Rect(right - f.width(), (h - f.height()) / 2, f.width(), f.height()));
        right -= f.width() + kItemSpacing;
    }
    // The title stays centred on the bar, so the narrower half decides its room. In a bar 320 wide
    // with left at 70 and right at 300, the halves are 90 and 140, which gives 2 * 90 = 180. Where
    // buttons reach past the middle the room is 0, not negative.
    double room = std::max(0.0, std::min(bounds().width() / 2 - left, right - bounds().width() / 2) * 2);
    if (top->titleView()) {
        // A title view is only centred; it keeps its own size and is not limited to the room
        // between the buttons.
        top->titleView()->setCenter({bounds().width() / 2, h / 2});
    } else if (m_titleLabel) {
        double w = std::min(room, m_titleLabel->font().widthOfText(m_titleLabel->text()));
        double lh = m_titleLabel->font().lineHeight();
        m_titleLabel->setFrame(Rect((bounds().width() - w) / 2, (h - lh) / 2, w, lh));
    }
}

void NavigationBar::describe(Description& d) const
{
    View::describe(d);
    if (NavigationItem* top = topItem()) d.setText(top->title());
    if (!m_barTint.isClear()) d.add("tint", m_barTint.describe());
}

// --- NavigationController ------------------------------------------------------------------

NavigationController::NavigationController(std::shared_ptr<ViewController> root)
{
    // The first screen joins without a transition, so both ends of the parent change happen right
    // here.
    if (root) {
        addChildViewController(root);
        m_stack.push_back(root);
        root->didMoveToParentViewController(this);
    }
}

NavigationController::~NavigationController()
{
    // The bar is shared and may outlive the controller, so it lets go of the items while the stack
    // still holds their screens.
    if (m_bar) m_bar->setItems({});
}

ViewController* NavigationController::visibleViewController() const
{
    ViewController* top = topViewController();
    if (top && top->presentedViewController()) return top->presentedViewController();
    return top;
}

NavigationBar& NavigationController::navigationBar()
{
    // Called for its effect: loading the view is what creates the bar.
    view();
    return *m_bar;
}

void NavigationController::loadView()
{
    auto container = std::make_shared<View>(Screen::bounds());
    container->setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    container->setBackgroundColor(Color::whiteColor());
    // The view and the bar must both be in place before the top screen's view loads, because a
    // push made during that load runs through transition(), which uses them.
    setView(container);
    m_bar = std::make_shared<NavigationBar>(Rect(0, StatusBar::kHeight, container->bounds().width(), NavigationBar::kHeight));
    m_bar->setAutoresizingMask(kAutoresizingFlexibleWidth);
    m_bar->setBackAction([this] { popViewControllerAnimated(true); });
    if (!m_stack.empty()) {
        detail::ManualAppearance manual;
        auto top = m_stack.back();
        auto v = top->sharedView();
        // A page that pushes another while its view loads (a remembered
        // screen opened at once) has had the new top's view put in place by
        // the push; its own view stays out, below nothing.
        if (m_stack.back() == top) {
            v->setFrame(contentFrame());
            container->addSubview(v);
        }
    }
    // Added after the page, so the bar lies above it.
    container->addSubview(m_bar);
    m_backSwipe = std::make_shared<PanGestureRecognizer>([this](GestureRecognizer& r) { onBackSwipe(r); });
    m_backSwipe->setDelegate(this);
    m_backSwipe->setBuiltIn(true);
    container->addGestureRecognizer(m_backSwipe);
    updateBar();
}

// The area for a page: below an opaque, visible bar, or the full view when the bar is hidden or
// translucent. With a bar ending at 64 in a view 480 high, the page starts at 64 and is 416 high.
Rect NavigationController::contentFrame() const
{
    if (!isViewLoaded()) return Screen::bounds();
    // The cast is needed because view() is not const; the check above makes sure that it does not
    // start a load from here.
    Rect b = const_cast<NavigationController*>(this)->view().bounds();
    double barBottom = 0;
    if (!m_barHidden && m_bar && !m_bar->isTranslucent()) barBottom = m_bar->frame().maxY();
    return Rect(0, barBottom, b.width(), b.height() - barBottom);
}

void NavigationController::viewWillLayoutSubviews()
{
    if (!m_bar) return;
    View& v = view();
    // The bar sits below the status bar when the controller's view starts
    // at the top of the screen.
    double top = 0;
    if (!StatusBar::isHidden() && v.window()) {
        Point origin = v.convertPointToView({0, 0}, nullptr);
        // Only the part of the status bar that overlaps this view counts. For a status bar 20 high
        // and a view starting at 5 on the screen, the bar goes to 15; from 20 downwards it goes to
        // 0. A view without a window is taken to start at the top of the screen.
        if (origin.y < StatusBar::kHeight) top = StatusBar::kHeight - origin.y;
    } else if (!StatusBar::isHidden() && !v.window()) {
        top = StatusBar::kHeight;
    }
    double h = isLandscape(StatusBar::orientation()) ? NavigationBar::kLandscapeHeight : NavigationBar::kHeight;
    // The bar's frame has to be set before contentFrame(), which reads its lower edge. Pages whose
    // views are out of the container are passed over here and get their frame when transition()
    // brings them back.
    m_bar->setFrame(Rect(0, top, v.bounds().width(), h));
    Rect content = contentFrame();
    for (auto& vc : m_stack)
        if (vc->isViewLoaded() && vc->view().superview() == &v) vc->view().setFrame(content);
}

bool NavigationController::onScreen() const
{
    return appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
}

void NavigationController::updateBar()
{
    if (!m_bar) return;
    std::vector<NavigationItem*> items;
    // The items go over in stack order, bottom to top. Asking for an item does not require the
    // screen's view to be loaded.
    for (auto& vc : m_stack) items.push_back(&vc->navigationItem());
    m_bar->setItems(std::move(items));
}

// Completes the transition under way, if there is one: takes out the views that left, ends the
// appearance changes, releases removed screens and tells the delegate. It runs from the timer, or
// early when another stack change begins.
void NavigationController::finishPending()
{
    if (!m_pending) return;
    // The record is taken out before any callback runs. A callback that pushes or pops then finds
    // nothing pending and can start a transition of its own, without this one being finished
    // twice.
    Pending p = std::move(*m_pending);
    m_pending.reset();
    {
        detail::ManualAppearance manual;
        // The view of the leaving screen stays if that screen is the top again by now.
        if (p.from && p.from != p.to && p.from->isViewLoaded() && p.from->view().superview() == &view() &&
            p.from.get() != topViewController())
            p.from->view().removeFromSuperview();
        for (auto& r : p.removed)
            if (r->isViewLoaded() && r->view().superview() == &view()) r->view().removeFromSuperview();
    }
    if (p.from) p.from->endAppearanceTransition();
    if (p.to) p.to->endAppearanceTransition();
    for (auto& r : p.removed) {
        r->endAppearanceTransition();
        // A screen can leave the view and still be in the stack, covered by others; it keeps its
        // parent. Only those no longer in the stack are released.
        if (r->parentViewController() == this &&
            std::find(m_stack.begin(), m_stack.end(), r) == m_stack.end())
            r->removeFromParentViewController();
    }
    if (p.to) {
        // The appearance callbacks above may already have given the screen another parent, so the
        // parent is checked again.
        if (p.to->parentViewController() == this) p.to->didMoveToParentViewController(this);
        if (auto* d = m_delegate.get()) d->navigationController_didShowViewController_animated(*this, *p.to, p.animated);
    }
}

// The common second half of push, pop and set. The caller has already changed the stack and
// announced the parent changes; "from" is the old top and "to" the new one, and either may be
// null. It ends at once while the controller is off screen or its view is not loaded, and
// otherwise leaves a pending record.
void NavigationController::transition(std::shared_ptr<ViewController> from, std::shared_ptr<ViewController> to,
                                      std::vector<std::shared_ptr<ViewController>> removed, bool animated,
                                      bool backwards)
{
    if (to)
        if (auto* d = m_delegate.get()) d->navigationController_willShowViewController_animated(*this, *to, animated);
    updateBar();
    // Without a view there is nothing to swap, so only the parent links are settled. The top's
    // view is put in place by loadView() later.
    if (!isViewLoaded()) {
        for (auto& r : removed)
            if (r->parentViewController() == this) r->removeFromParentViewController();
        if (to && to->parentViewController() == this) to->didMoveToParentViewController(this);
        return;
    }
    {
        detail::ManualAppearance manual;
        if (to && from != to) {
            auto v = to->sharedView();
            v->setFrame(contentFrame());
            // Going back, the page below comes in under the one leaving.
            bool under = backwards && from && from->isViewLoaded() && from->view().superview() == &view();
            view().insertSubviewBelowSubview(v, under ? &from->view() : m_bar.get());
        }
        // Off screen nobody waits for an animation, so the old view goes at once instead of in
        // finishPending().
        if (!onScreen() && from && from != to && from->isViewLoaded() && from->view().superview() == &view())
            from->view().removeFromSuperview();
    }
    if (!onScreen()) {
        for (auto& r : removed)
            if (r->parentViewController() == this) r->removeFromParentViewController();
        if (to && to->parentViewController() == this) to->didMoveToParentViewController(this);
        return;
    }
    // These begin the appearance changes that finishPending() ends, the leaving screen before the
    // arriving one both times.
    if (from && from != to) from->beginAppearanceTransition(false, animated);
    if (to && from != to) to->beginAppearanceTransition(true, animated);
    // The serial ties the delayed call to this transition. If push 1 is still running when push 2
    // starts, push 2 finishes it and stores serial 2; the timer of push 1 then sees 2 instead of 1
    // and does nothing. The weak pointer lets the controller go away before the timer fires.
    uint64_t serial = ++m_serial;
    m_pending = Pending{from, to, std::move(removed), animated, serial};
    std::weak_ptr<Responder> weak = weak_from_this();
    auto done = [weak, serial] {
        auto self = std::static_pointer_cast<NavigationController>(weak.lock());
        if (self && self->m_pending && self->m_pending->serial == serial) self->finishPending();
    };
    // Even without animation the end comes through a deferred call, so the record is still pending
    // when push or pop returns.
    if (animated && View::areAnimationsEnabled())
        fd::dispatchAfterMain(kTransitionDuration, done);
    else
        detail::afterLayout(done);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    // Null is ignored, while a screen already in the stack or belonging to another parent is
    // reported and refused, leaving the stack as it was.
    fd::checkMainThread("NavigationController::pushViewController");
    if (!controller) return;
    if (std::find(m_stack.begin(), m_stack.end(), controller) != m_stack.end()) {
        detail::fault("Pushing the same view controller instance more than once is not supported");
        return;
    }
    if (controller->parentViewController() && controller->parentViewController() != this) {
        detail::fault("Pushing a screen that has another parent");
        return;
    }
    // Must come before the old top is read, since the callbacks it runs can change the stack.
    finishPending();
    std::shared_ptr<ViewController> from = m_stack.empty() ? nullptr : m_stack.back();
    addChildViewController(controller);
    m_stack.push_back(controller);
    transition(from, controller, {}, animated, false);
}

// The root cannot be popped: with fewer than two screens the result is null and nothing changes.
std::shared_ptr<ViewController> NavigationController::popViewControllerAnimated(bool animated)
{
    if (m_stack.size() < 2) return nullptr;
    finishPending();
    auto from = m_stack.back();
    m_stack.pop_back();
    // Only announces the removal. The parent link itself is cut by transition() or
    // finishPending(), after the view has gone.
    from->willMoveToParentViewController(nullptr);
    transition(from, m_stack.back(), {from}, animated, true);
    return from;
}

// Pops everything above the given screen and returns it, lowest first. From A, B, C, D, popping to
// B returns C and D with D as the leaving screen. C is never shown on the way. The result is empty
// if the screen is not in the stack or is already on top.
std::vector<std::shared_ptr<ViewController>> NavigationController::popToViewController(const ViewController* controller,
                                                                                       bool animated)
{
    auto it = std::find_if(m_stack.begin(), m_stack.end(), [&](const auto& vc) { return vc.get() == controller; });
    if (it == m_stack.end() || it + 1 == m_stack.end()) return {};
    finishPending();
    // Copied before the erase, so the removed screens stay alive through their callbacks.
    std::vector<std::shared_ptr<ViewController>> removed(it + 1, m_stack.end());
    auto from = m_stack.back();
    m_stack.erase(it + 1, m_stack.end());
    for (auto& r : removed) r->willMoveToParentViewController(nullptr);
    transition(from, m_stack.back(), removed, animated, true);
    return removed;
}

std::vector<std::shared_ptr<ViewController>> NavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (m_stack.empty()) return {};
    return popToViewController(m_stack.front().get(), animated);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated)
{
    finishPending();
    std::shared_ptr<ViewController> from = m_stack.empty() ? nullptr : m_stack.back();
    std::vector<std::shared_ptr<ViewController>> removed;
    // Compares the old stack with the new one. Going from A, B, C to A, D, this announces the
    // removal of B and C, the next loop adopts D, and A keeps its parent link untouched.
    for (auto& vc : m_stack)
        if (std::find(controllers.begin(), controllers.end(), vc) == controllers.end()) {
            vc->willMoveToParentViewController(nullptr);
            removed.push_back(vc);
        }
    for (auto& vc : controllers)
        if (vc->parentViewController() != this) addChildViewController(vc);
    m_stack = std::move(controllers);
    std::shared_ptr<ViewController> to = m_stack.empty() ? nullptr : m_stack.back();
    if (from && from != to && std::find(removed.begin(), removed.end(), from) == removed.end()) removed.push_back(from);
    // Passed as a forward move, so the new top's view goes directly below the bar instead of under
    // the old page.
    transition(from, to, removed, animated, false);
}

// The second argument is not used, so the change shows without animation. The layout request is
// needed because the page's frame depends on whether the bar is hidden.
void NavigationController::setNavigationBarHidden(bool hidden, bool)
{
    m_barHidden = hidden;
    if (m_bar) m_bar->setHidden(hidden);
    if (isViewLoaded()) view().setNeedsLayout();
}

// The top screen decides about rotation, here and in supportedInterfaceOrientations(); the base
// class answers for an empty stack.
bool NavigationController::shouldAutorotate() const
{
    ViewController* top = topViewController();
    return top ? top->shouldAutorotate() : ViewController::shouldAutorotate();
}

unsigned NavigationController::supportedInterfaceOrientations() const
{
    ViewController* top = topViewController();
    return top ? top->supportedInterfaceOrientations() : ViewController::supportedInterfaceOrientations();
}

bool NavigationController::gestureRecognizer_shouldReceiveTouch(GestureRecognizer& recognizer, const Touch& touch)
{
    if (&recognizer != m_backSwipe.get()) return true;
    // The swipe is refused during a transition, so it cannot start a second pop on top of one
    // still running.
    if (!m_popGestureEnabled || m_stack.size() < 2 || m_pending) return false;
    // Only touches that begin within the strip at the left edge count, which leaves other
    // horizontal drags to the page.
    return touch.locationInView(&view()).x <= kBackSwipeEdge;
}

void NavigationController::onBackSwipe(GestureRecognizer& recognizer)
{
    if (recognizer.state() != GestureRecognizer::State::Ended) return;
    auto& pan = static_cast<PanGestureRecognizer&>(recognizer);
    // Decided only when the finger lifts; the page does not follow it. In a view 320 wide a drag
    // of 161 pops, while exactly 160 does not.
    if (pan.translationInView(&view()).x > view().bounds().width() / 2) popViewControllerAnimated(true);
}

}  // namespace talvo::platform::ui
