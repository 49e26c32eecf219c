/*
 * Implements the view tree and its responder chain: geometry, tree edits, touches, layout, drawing
 * and animation bookkeeping. Changes mark a view or the tree as stale, and later calls to
 * layoutIfNeeded and displayIfNeeded do the work and clear the marks. Insertion and removal pass
 * through insertAt and removeFromSuperview, which call the hooks in a fixed order and let
 * moveToWindow carry a whole subtree from one window to another. Coordinate conversion and hit
 * testing rest on one matrix, toSuperview. The first responder and the animation state are shared
 * by the views, and animated changes take effect at once, with only the completion delayed.
 */
#include "platform/ui/View.h"

#include <cairo.h>
#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdlib>

#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

// Alpha below which a view takes no touches.
constexpr double kMinimumHitAlpha = 0.01;
// The platform's duration of the older animation blocks when none is set.
constexpr double kDefaultBlockAnimationDuration = 0.2;

// One open begin/commit pair. The setters write to the innermost block, and commitAnimations takes
// it off the stack and schedules its handler.
struct AnimationBlock {
    std::string id;
    double duration = kDefaultBlockAnimationDuration;
    double delay = 0;
    std::function<void(const std::string&, bool)> didStop;
};

// State of both animation forms. The depth counts running animate calls as well as open
// begin/commit pairs, while the block list holds only the latter.
struct AnimationState {
    int depth = 0;
    bool enabled = true;
    std::vector<AnimationBlock> blocks;
};

AnimationState& animationState()
{
    static AnimationState s;
    return s;
}

// Distributes a change of the superview's size over the flexible parts of
// one axis in proportion to their sizes (equally when they are all 0).
void resizeAxis(double& pos, double& size, double oldTotal, double delta, bool flexMin, bool flexSize, bool flexMax)
{
    // Worked example: position 20, size 60 in a total of 100 gives the parts 20, 60 and 20. If the
    // total grows by 40 with the near margin and the size flexible, the sum is 80, so the position
    // gains 10 and the size 30. The result is 30 and 90 in 140, and the fixed far margin is still
    // 20.
    double parts[3] = {pos, size, oldTotal - pos - size};
    bool flex[3] = {flexMin, flexSize, flexMax};
    double sum = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i)
        if (flex[i]) {
            sum += parts[i];
            ++count;
        }
    // With no flexible part the position and size stay as they are, and the far margin takes up
    // the change.
    if (count == 0) return;
    double grow[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i)
        if (flex[i]) grow[i] = sum != 0 ? delta * parts[i] / sum : delta / count;
    // The far margin's share is not stored: it follows from the position, the size and the new
    // total.
    pos += grow[0];
    size += grow[1];
}

}  // namespace

// Demangles the type's name and cuts it after the last "::" that stands before any template
// argument, so a::B<c::D> gives B<c::D>. If demangling fails, the raw name is used instead.
std::string className(const std::type_info& type)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    // The demangler allocates its result with malloc, so it must be released with free; a null
    // result is harmless here.
    std::free(demangled);
    size_t angle = name.find('<');
    size_t colon = name.rfind("::", angle);
    return colon == std::string::npos ? name : name.substr(colon + 2);
}

// --- Responder ---------------------------------------------------------------

Responder::~Responder()
{
    // The slot is cleared directly. The derived parts are already destroyed at this point, so a
    // virtual resignFirstResponder would reach only this class's version and could not consult
    // them.
    if (detail::firstResponderRaw() == this) detail::setFirstResponderRaw(nullptr);
}

// Takes over the first responder slot in two steps: the current holder must resign first, and only
// then is the slot set. If the holder refuses, this returns false and the new responder is not
// installed. Asking again while already first succeeds without side effects.
bool Responder::becomeFirstResponder()
{
    if (!canBecomeFirstResponder()) return false;
    Responder* current = detail::firstResponderRaw();
    if (current == this) return true;
    if (current) {
        // The hold brackets the resignation alone and is released before the answer is looked at,
        // so a refusal does not leave it set.
        detail::holdKeyboard(true);
        bool resigned = current->resignFirstResponder();
        detail::holdKeyboard(false);
        if (!resigned) return false;
    }
    detail::setFirstResponderRaw(this);
    return true;
}

// Returns true for a responder that is not first, since there is nothing to give up; false means
// only that canResignFirstResponder refused.
bool Responder::resignFirstResponder()
{
    if (detail::firstResponderRaw() != this) return true;
    if (!canResignFirstResponder()) return false;
    detail::setFirstResponderRaw(nullptr);
    return true;
}

bool Responder::isFirstResponder() const { return detail::firstResponderRaw() == this; }

Responder* Responder::firstResponder() { return detail::firstResponderRaw(); }

// Forwarding is recursive: each default passes the touches one step up the chain, an override that
// does not call its base ends the journey, and touches that reach the end are dropped.
void Responder::touchesBegan(const TouchSet& touches, Event* event)
{
    if (Responder* next = nextResponder()) next->touchesBegan(touches, event);
}

void Responder::touchesMoved(const TouchSet& touches, Event* event)
{
    if (Responder* next = nextResponder()) next->touchesMoved(touches, event);
}

void Responder::touchesEnded(const TouchSet& touches, Event* event)
{
    if (Responder* next = nextResponder()) next->touchesEnded(touches, event);
}

void Responder::touchesCancelled(const TouchSet& touches, Event* event)
{
    if (Responder* next = nextResponder()) next->touchesCancelled(touches, event);
}

bool Responder::canPerformAction(const std::string& action, Responder* sender) const
{
    if (Responder* next = nextResponder()) return next->canPerformAction(action, sender);
    return false;
}

// --- View: geometry -------------------------------------------------------

View::View(Rect frame) : m_center(frame.center()), m_bounds(0, 0, frame.width(), frame.height())
{
    detail::ensureRegistered();
}

// Direct subviews lose their superview pointer because another owner may keep them alive after
// this view is gone. Deeper views keep theirs, as their own parents are not dying here, and lose
// only the window.
View::~View()
{
    // A dying tree leaves its window quietly: its hooks would meet objects
    // half destroyed.
    std::vector<View*> stack;
    for (auto& sub : m_subviews) {
        sub->m_superview = nullptr;
        stack.push_back(sub.get());
    }
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        // A window is its own window (see moveToWindow), so its pointer is left alone.
        if (!dynamic_cast<Window*>(v)) v->m_window = nullptr;
        for (auto& sub : v->m_subviews) stack.push_back(sub.get());
    }
    // No actions run for a dying view: its recognisers just lose it.
    for (auto& r : m_recognizers) detail::detachRecognizer(*r, true);
    // sharedLayer hands out shared ownership, so the layer can outlive the view and must not keep
    // pointing at it.
    if (m_layer) m_layer->attach(nullptr);
}

// Computed on demand from the centre, the size of the bounds and the transform; the origin of the
// bounds plays no part. A size of 100 by 50 centred on (60, 40) without a transform gives the
// origin (10, 15).
Rect View::frame() const
{
    Rect local(-m_bounds.width() / 2, -m_bounds.height() / 2, m_bounds.width(), m_bounds.height());
    if (m_transform.isIdentity()) return local.offsetBy(m_center.x, m_center.y);
    return m_transform.applyToRect(local).offsetBy(m_center.x, m_center.y);
}

void View::setFrame(const Rect& frame)
{
    m_center = frame.center();
    // Under a transform the frame's size is not the size of the bounds, so only the centre is
    // taken from it.
    if (!m_transform.isIdentity()) return;
    Size old = m_bounds.size;
    m_bounds.size = frame.size;
    if (!(old == frame.size)) boundsSizeChanged(old);
}

// A new size takes the full path through boundsSizeChanged. A new origin alone, as in scrolling,
// only asks for layout, and equal bounds do nothing.
void View::setBounds(const Rect& bounds)
{
    Size old = m_bounds.size;
    bool moved = !(bounds == m_bounds);
    m_bounds = bounds;
    if (!(old == bounds.size))
        boundsSizeChanged(old);
    else if (moved)
        setNeedsLayout();
}

void View::setCenter(Point center) { m_center = center; }

void View::setTransform(const AffineTransform& transform) { m_transform = transform; }

// Must be called after m_bounds holds the new size, because autoresizeSubviews reads the new size
// from there and gets only the old one as an argument.
void View::boundsSizeChanged(Size oldSize)
{
    setNeedsLayout();
    // An existing picture was made for the old pixel size, so it is drawn again whatever the
    // content mode.
    if (m_contentMode == ContentMode::Redraw || m_drawing) setNeedsDisplay();
    if (m_layer) m_layer->viewBoundsChanged();
    if (m_autoresizesSubviews) autoresizeSubviews(oldSize);
}

void View::autoresizeSubviews(Size oldSize)
{
    for (auto& sub : m_subviews) sub->resizeWithOldSuperviewSize(oldSize, m_bounds.size);
}

void View::resizeWithOldSuperviewSize(Size oldSize, Size newSize)
{
    if (m_autoresizingMask == kAutoresizingNone) return;
    Rect f = frame();
    double x = f.x(), y = f.y(), w = f.width(), h = f.height();
    unsigned m = m_autoresizingMask;
    resizeAxis(x, w, oldSize.width, newSize.width - oldSize.width, m & kAutoresizingFlexibleLeftMargin,
               m & kAutoresizingFlexibleWidth, m & kAutoresizingFlexibleRightMargin);
    resizeAxis(y, h, oldSize.height, newSize.height - oldSize.height, m & kAutoresizingFlexibleTopMargin,
               m & kAutoresizingFlexibleHeight, m & kAutoresizingFlexibleBottomMargin);
    // Going through the virtual setFrame lets subclasses see the change, and a new size passes on
    // to this view's own subviews by way of boundsSizeChanged.
    setFrame(Rect(x, y, w, h));
}

Size View::sizeThatFits(Size) const { return m_bounds.size; }

void View::sizeToFit()
{
    Size s = sizeThatFits(m_bounds.size);
    Rect f = frame();
    // The origin of the frame is kept, not the centre, so the view grows or shrinks towards the
    // right and bottom.
    setFrame(Rect(f.origin, s));
}

// Moves the centre of the bounds to zero, applies the transform there, then moves zero to
// m_center. With bounds at (0, 100) of size 200 by 200 and centre (100, 100), the point (0, 100)
// becomes (-100, -100) and then (0, 0): the origin of the bounds acts as a scroll offset.
AffineTransform View::toSuperview() const
{
    return AffineTransform::translation(-(m_bounds.x() + m_bounds.width() / 2), -(m_bounds.y() + m_bounds.height() / 2))
        .concat(m_transform)
        .concat(AffineTransform::translation(m_center.x, m_center.y));
}

// Own coordinates to the root's: the screen's for a view in a window (the
// window's own geometry included), the root view's own otherwise.
AffineTransform View::toRoot(const View** root) const
{
    AffineTransform m;
    const View* v = this;
    while (v->m_superview) {
        m = m.concat(v->toSuperview());
        v = v->m_superview;
    }
    if (dynamic_cast<const Window*>(v)) m = m.concat(v->toSuperview());
    if (root) *root = v;
    return m;
}

// Goes up to the root with one matrix and down to the target with the inverse of the other.
// Without a target the window is used, or the topmost view when the tree is in no window.
Point View::convertPointToView(Point p, const View* view) const
{
    const View* rootA = nullptr;
    AffineTransform a = toRoot(&rootA);
    if (!view) view = m_window ? static_cast<const View*>(m_window) : rootA;
    AffineTransform b = view->toRoot(nullptr);
    return b.inverted().apply(a.apply(p));
}

Point View::convertPointFromView(Point p, const View* view) const
{
    // The null case is settled here, against this view's own window or root, because the
    // conversion below is called on the other view.
    if (!view) {
        const View* root = nullptr;
        toRoot(&root);
        view = m_window ? static_cast<const View*>(m_window) : root;
    }
    return view->convertPointToView(p, this);
}

Rect View::convertRectToView(const Rect& r, const View* view) const
{
    const View* rootA = nullptr;
    AffineTransform a = toRoot(&rootA);
    if (!view) view = m_window ? static_cast<const View*>(m_window) : rootA;
    AffineTransform b = view->toRoot(nullptr);
    // Both matrices are joined before the rectangle is mapped, so parts that cancel out, such as a
    // rotation above both views, are gone by then.
    return a.concat(b.inverted()).applyToRect(r);
}

Rect View::convertRectFromView(const Rect& r, const View* view) const
{
    if (!view) {
        const View* root = nullptr;
        toRoot(&root);
        view = m_window ? static_cast<const View*>(m_window) : root;
    }
    return view->convertRectToView(r, this);
}

// --- View: tree ------------------------------------------------------------

void View::addSubview(std::shared_ptr<View> view)
{
    if (!view) return;
    insertAt(std::move(view), m_subviews.size());
}

void View::insertSubviewAtIndex(std::shared_ptr<View> view, size_t index)
{
    if (!view) return;
    insertAt(std::move(view), index);
}

// An unknown sibling puts the view at the front, the end of the list.
void View::insertSubviewAboveSubview(std::shared_ptr<View> view, const View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == sibling; });
    size_t index = it == m_subviews.end() ? m_subviews.size() : static_cast<size_t>(it - m_subviews.begin()) + 1;
    // insertAt takes the view out before it inserts, so an index behind its old place is one too
    // high. Moving A above B in [A, B, C] finds index 2, lowers it to 1, and inserting into [B, C]
    // gives [B, A, C].
    if (view && view->m_superview == this) {
        auto cur = std::find(m_subviews.begin(), m_subviews.end(), view);
        if (static_cast<size_t>(cur - m_subviews.begin()) < index) --index;
    }
    insertSubviewAtIndex(std::move(view), index);
}

// An unknown sibling puts the view at the back, index 0. The index is corrected for a view already
// in this list as in insertSubviewAboveSubview.
void View::insertSubviewBelowSubview(std::shared_ptr<View> view, const View* sibling)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == sibling; });
    size_t index = it == m_subviews.end() ? 0 : static_cast<size_t>(it - m_subviews.begin());
    if (view && view->m_superview == this) {
        auto cur = std::find(m_subviews.begin(), m_subviews.end(), view);
        if (static_cast<size_t>(cur - m_subviews.begin()) < index) --index;
    }
    insertSubviewAtIndex(std::move(view), index);
}

void View::insertAt(std::shared_ptr<View> view, size_t index)
{
    fd::checkMainThread("View::addSubview");
    // A cycle would make the views own each other for good and send the walks up the superviews
    // round without end.
    if (view.get() == this || isDescendantOfView(view.get())) {
        detail::fault("a view cannot become a subview of itself or of its own subview");
        return;
    }
    // A view that is already a child is only reordered: no hooks run and its window does not
    // change. An index past the end is cut to the end of the shortened list.
    if (view->m_superview == this) {
        auto it = std::find(m_subviews.begin(), m_subviews.end(), view);
        m_subviews.erase(it);
        m_subviews.insert(m_subviews.begin() + static_cast<long>(std::min(index, m_subviews.size())), view);
        detail::markTreeChanged();
        return;
    }
    // Leaving the old parent runs the full removal with its hooks first, so a view has at most one
    // superview, and it leaves its window even when the new parent is in the same one.
    if (view->m_superview) view->removeFromSuperview();
    view->willMoveToSuperview(this);
    // The index is clamped after the hook has run, since the hook may have changed the list.
    m_subviews.insert(m_subviews.begin() + static_cast<long>(std::min(index, m_subviews.size())), view);
    // The superview is set before the window moves, so the window hooks already find the view in
    // its new place.
    view->m_superview = this;
    if (view->m_window != m_window) view->moveToWindow(m_window);
    view->didMoveToSuperview();
    didAddSubview(view.get());
    setNeedsLayout();
    view->setNeedsLayout();
    detail::markTreeChanged();
}

// The hooks that announce the removal and the window change run while the view is still linked to
// its parent; didMoveToSuperview runs after both links are cut. Does nothing for a view without a
// superview.
void View::removeFromSuperview()
{
    View* parent = m_superview;
    if (!parent) return;
    auto keep = shared_from_this();  // alive through the hooks
    parent->willRemoveSubview(this);
    willMoveToSuperview(nullptr);
    if (m_window) moveToWindow(nullptr);
    auto& subs = parent->m_subviews;
    // The view is searched for only now, because the hooks above may have changed the list and
    // made an earlier iterator invalid.
    subs.erase(std::remove_if(subs.begin(), subs.end(), [this](const auto& v) { return v.get() == this; }), subs.end());
    m_superview = nullptr;
    didMoveToSuperview();
    parent->setNeedsLayout();
    detail::markTreeChanged();
}

// The end of the list is the front, the place hitTest asks first. The copy keeps the view alive
// between the erase and the insertion; a view that is not a child is ignored.
void View::bringSubviewToFront(const View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == view; });
    if (it == m_subviews.end()) return;
    auto keep = *it;
    m_subviews.erase(it);
    m_subviews.push_back(keep);
    detail::markTreeChanged();
}

void View::sendSubviewToBack(const View* view)
{
    auto it = std::find_if(m_subviews.begin(), m_subviews.end(), [&](const auto& v) { return v.get() == view; });
    if (it == m_subviews.end()) return;
    auto keep = *it;
    m_subviews.erase(it);
    m_subviews.insert(m_subviews.begin(), keep);
    detail::markTreeChanged();
}

void View::exchangeSubviewAtIndex(size_t a, size_t b)
{
    if (a >= m_subviews.size() || b >= m_subviews.size()) return;
    std::swap(m_subviews[a], m_subviews[b]);
    detail::markTreeChanged();
}

bool View::isDescendantOfView(const View* view) const
{
    for (const View* v = this; v; v = v->m_superview)
        if (v == view) return true;
    return false;
}

Window* View::window() const { return m_window; }

View* View::viewWithTag(int tag) const
{
    if (m_tag == tag) return const_cast<View*>(this);
    for (const auto& sub : m_subviews)
        if (View* found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

// Works in separate passes over a list collected beforehand: every view hears of the coming move,
// then all pointers change, then every view hears that it is done. In didMoveToWindow the whole
// subtree therefore already has its new window.
void View::moveToWindow(Window* newWindow)
{
    Window* old = m_window;
    if (old == newWindow) return;
    std::vector<View*> subtree;
    std::vector<View*> stack{this};
    while (!stack.empty()) {
        View* v = stack.back();
        stack.pop_back();
        subtree.push_back(v);
        // Pushed in reverse, so they come off the stack in subview order, with parents ahead of
        // their children.
        for (auto it = v->m_subviews.rbegin(); it != v->m_subviews.rend(); ++it) stack.push_back(it->get());
    }
    // Every view of the subtree lives until the move is told: a callback
    // (a view controller's disappearance, say) may take a view out of the
    // tree and drop it, and the loops below would then reach a destroyed
    // view.
    std::vector<std::shared_ptr<Responder>> alive;
    alive.reserve(subtree.size());
    // Locking the weak pointer yields null for a view that no shared pointer owns, where
    // shared_from_this would throw.
    for (View* v : subtree)
        if (auto held = v->weak_from_this().lock()) alive.push_back(std::move(held));
    for (View* v : subtree) v->willMoveToWindow(newWindow);
    for (View* v : subtree) {
        v->m_window = dynamic_cast<Window*>(v) ? static_cast<Window*>(v) : newWindow;
        if (!newWindow && v->isFirstResponder()) v->resignFirstResponder();
    }
    for (View* v : subtree) v->didMoveToWindow();
    // Keep the subtree alive while view controllers hear of the move.
    std::vector<std::shared_ptr<Responder>> keep;
    for (View* v : subtree)
        if (v->m_viewController) keep.push_back(v->m_viewController->shared_from_this());
    // The controller pointer is read again here, because a controller told earlier in this loop
    // may have changed it.
    for (View* v : subtree)
        if (v->m_viewController) detail::rootViewMovedToWindow(*v->m_viewController, old, newWindow);
}

void View::willMoveToSuperview(View*) {}
void View::didMoveToSuperview() {}
void View::willMoveToWindow(Window*) {}
void View::didMoveToWindow() {}
void View::didAddSubview(View*) {}
void View::willRemoveSubview(View*) {}

// --- View: appearance --------------------------------------------------------

void View::setHidden(bool hidden)
{
    if (m_hidden == hidden) return;
    m_hidden = hidden;
    if (hidden) {
        Responder* first = Responder::firstResponder();
        // The first responder may sit deep below the hidden view; isDescendantOfView also covers
        // the view itself.
        if (auto* v = dynamic_cast<View*>(first); v && v->isDescendantOfView(this)) v->resignFirstResponder();
    }
    detail::markTreeChanged();
}

void View::setAlpha(double alpha)
{
    m_alpha = std::clamp(alpha, 0.0, 1.0);
    detail::markTreeChanged();
}

void View::setBackgroundColor(const Color& color)
{
    m_backgroundColor = color;
    detail::markTreeChanged();
}

void View::setContentMode(ContentMode mode) { m_contentMode = mode; }

std::shared_ptr<Layer> View::makeLayer() const { return std::make_shared<Layer>(); }

Layer& View::layer() const { return *sharedLayer(); }

// Makes the layer at first use, so views that are never asked for one carry none. An override of
// makeLayer must not return null, as the result is used at once.
std::shared_ptr<Layer> View::sharedLayer() const
{
    if (!m_layer) {
        m_layer = makeLayer();
        m_layer->attach(const_cast<View*>(this));
        // Size changes are reported only to an existing layer, so a new one has to be told of the
        // bounds here.
        m_layer->viewBoundsChanged();
    }
    return m_layer;
}

// --- View: touches -----------------------------------------------------------

View* View::hitTest(Point p, Event* event)
{
    if (m_hidden || !m_userInteractionEnabled || m_alpha < kMinimumHitAlpha) return nullptr;
    // The test comes before the subviews are asked, so parts of a subview that stick out of this
    // view take no touches, even where they are not clipped.
    if (!pointInside(p, event)) return nullptr;
    // Runs from the last subview, the front one, so that where siblings overlap the upper one
    // wins.
    for (auto it = m_subviews.rbegin(); it != m_subviews.rend(); ++it) {
        View* sub = it->get();
        Point q = sub->toSuperview().inverted().apply(p);
        if (View* hit = sub->hitTest(q, event)) return hit;
    }
    return this;
}

bool View::pointInside(Point p, Event*) const { return m_bounds.contains(p); }

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    if (!recognizer) return;
    // A recogniser belongs to one view at a time, so it leaves its former view first. Adding it
    // twice to the same view has no effect.
    if (View* old = recognizer->view(); old && old != this) old->removeGestureRecognizer(recognizer.get());
    if (std::find(m_recognizers.begin(), m_recognizers.end(), recognizer) != m_recognizers.end()) return;
    m_recognizers.push_back(recognizer);
    detail::attachRecognizer(*recognizer, this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer)
{
    auto it = std::find_if(m_recognizers.begin(), m_recognizers.end(), [&](const auto& r) { return r.get() == recognizer; });
    if (it == m_recognizers.end()) return;
    // The list may hold the last reference, and the recogniser still has to be detached after the
    // erase.
    auto keep = *it;
    m_recognizers.erase(it);
    detail::detachRecognizer(*keep, false);
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }

// The root view of a controller passes on to the controller instead of its superview.
Responder* View::nextResponder() const
{
    if (m_viewController) return m_viewController;
    return m_superview;
}

// --- View: layout and drawing ----------------------------------------------

void View::setNeedsLayout()
{
    m_needsLayout = true;
    detail::markTreeChanged();
}

void View::layoutIfNeeded()
{
    // The view must be owned by a shared pointer, or this throws; it keeps the view alive if its
    // own layout takes it out of the tree.
    auto keep = shared_from_this();
    if (m_needsLayout) {
        // Cleared before the layout runs, so a request made during it stays for the next pass.
        m_needsLayout = false;
        if (m_viewController) detail::viewWillLayout(*m_viewController);
        layoutSubviews();
        if (m_viewController) detail::viewDidLayout(*m_viewController);
    }
    // Subviews may be added or removed by the layout of their siblings.
    auto subs = m_subviews;
    // Iterates over a copy, and the superview check skips views that a sibling's layout has
    // removed. Subviews are visited even when this view itself was not marked.
    for (auto& sub : subs)
        if (sub->m_superview == this) sub->layoutIfNeeded();
}

void View::layoutSubviews() {}

void View::setNeedsDisplay()
{
    m_needsDisplay = true;
    detail::markTreeChanged();
}

void View::setNeedsDisplayInRect(const Rect&) { setNeedsDisplay(); }

// Reports to displayIfNeeded that the base version was reached. Outside a display pass
// m_inDrawRect is false, so a stray call does not mark the view as one that draws nothing.
void View::drawRect(const Rect&) { m_drawsNothing = m_inDrawRect; }

void View::displayIfNeeded()
{
    if (!m_needsDisplay) return;
    // Cleared first, so a setNeedsDisplay made inside drawRect survives for the next pass.
    m_needsDisplay = false;
    if (m_bounds.isEmpty()) return;
    double scale = fd::Device::screenScale();
    // Rounded up so that part of a pixel still has room: 10.3 points at scale 2 are 20.6 pixels
    // and give 21.
    int w = static_cast<int>(std::ceil(m_bounds.width() * scale));
    int h = static_cast<int>(std::ceil(m_bounds.height() * scale));
    // Once a view is known to draw nothing, drawRect is not called again, however often it is
    // marked.
    if (m_drawsNothing) return;
    // The picture is made when drawRect first draws: most views draw
    // nothing of their own, and a picture of the whole view made only to be
    // found empty costs a page its memory and time.
    std::shared_ptr<Bitmap> bitmap;
    cairo_t* cr = nullptr;
    {
        GraphicsContext context([&]() -> cairo_t* {
            bitmap = std::make_shared<Bitmap>(w, h);
            cr = cairo_create(bitmap->surface());
            cairo_scale(cr, scale, scale);
            // Puts the origin of the bounds at the first pixel; coming after the scale, the shift
            // is in points.
            cairo_translate(cr, -m_bounds.x(), -m_bounds.y());
            return cr;
        });
        ScopedCurrentContext current(&context);
        auto keep = shared_from_this();
        m_inDrawRect = true;
        // Reset just before the call, so that afterwards true can only mean that the base drawRect
        // ran.
        m_drawsNothing = false;
        drawRect(m_bounds);
        m_inDrawRect = false;
    }
    if (cr != nullptr) cairo_destroy(cr);
    if (!bitmap) {
        // Nothing drew. A view that draws nothing of its own keeps no
        // picture; one that leaves out the base keeps a clear one.
        if (m_drawsNothing) {
            m_drawing.reset();
            return;
        }
        bitmap = std::make_shared<Bitmap>(w, h);
    } else if (m_drawsNothing) {
        // The base was called: keep the picture only if something was drawn.
        // The surface starts zeroed (rows padded with zeros): all of it is
        // zero when its first byte is and every byte equals the next.
        const uint8_t* d = bitmap->data();
        const size_t size = static_cast<size_t>(bitmap->height()) * static_cast<size_t>(bitmap->stride());
        // Comparing the buffer with itself one byte on finds the first change: for 0, 0, 0, 5 it
        // compares 0, 0, 0 with 0, 0, 5 and reports a drawing.
        const bool any = size > 0 && (d[0] != 0 || std::memcmp(d, d + 1, size - 1) != 0);
        if (!any) {
            m_drawing.reset();
            return;
        }
        // The view called its base but also drew, so the flag is taken back; otherwise later
        // passes would skip it.
        m_drawsNothing = false;
    }
    m_drawing = std::move(bitmap);
}

// --- View: animation ---------------------------------------------------------

void View::animate(double duration, std::function<void()> animations, std::function<void(bool)> completion)
{
    animate(duration, 0, 0, std::move(animations), std::move(completion));
}

void View::animate(double duration, double delay, unsigned, std::function<void()> animations,
                   std::function<void(bool)> completion)
{
    AnimationState& s = animationState();
    ++s.depth;
    if (animations) animations();
    --s.depth;
    if (completion) {
        // Read after the changes have run, so switching animations off inside them also removes
        // the wait for this completion.
        double total = s.enabled ? std::max(0.0, duration) + std::max(0.0, delay) : 0;
        fd::dispatchAfterMain(total, [completion = std::move(completion)] { completion(true); });
    }
}

// Pairs may nest: each begin opens a block with default timing on top of the others, and commits
// close them from the innermost out.
void View::beginAnimations(std::string animationId)
{
    AnimationState& s = animationState();
    AnimationBlock block;
    block.id = std::move(animationId);
    s.blocks.push_back(std::move(block));
    ++s.depth;
}

void View::setAnimationDuration(double seconds)
{
    AnimationState& s = animationState();
    // Without an open block the setting is dropped, as in the other setters of this form.
    if (!s.blocks.empty()) s.blocks.back().duration = seconds;
}

void View::setAnimationDelay(double seconds)
{
    AnimationState& s = animationState();
    if (!s.blocks.empty()) s.blocks.back().delay = seconds;
}

// Ignored, since no intermediate values are shown.
void View::setAnimationCurve(int) {}

void View::setAnimationDidStopHandler(std::function<void(const std::string&, bool)> handler)
{
    AnimationState& s = animationState();
    if (!s.blocks.empty()) s.blocks.back().didStop = std::move(handler);
}

void View::commitAnimations()
{
    AnimationState& s = animationState();
    if (s.blocks.empty()) {
        detail::fault("commitAnimations without beginAnimations");
        return;
    }
    // The block is moved off the stack and then into the scheduled call, so the handler and its
    // identifier outlive the commit. Without a handler nothing is scheduled.
    AnimationBlock block = std::move(s.blocks.back());
    s.blocks.pop_back();
    --s.depth;
    if (block.didStop) {
        double total = s.enabled ? std::max(0.0, block.duration) + std::max(0.0, block.delay) : 0;
        fd::dispatchAfterMain(total, [block = std::move(block)] { block.didStop(block.id, true); });
    }
}

bool View::areAnimationsEnabled() { return animationState().enabled; }
void View::setAnimationsEnabled(bool enabled) { animationState().enabled = enabled; }
bool View::isAnimating() { return animationState().depth > 0; }

// --- View: dumps -------------------------------------------------------------

void View::describe(Description& d) const
{
    std::string gestures;
    for (const auto& r : m_recognizers)
        if (r->isEnabled()) {
            // An enabled recogniser of either sort makes the view touchable, but built-in ones are
            // not named in the gestures value, which is joined by commas.
            d.touchable = true;
            if (!r->isBuiltIn()) gestures += (gestures.empty() ? "" : ",") + r->kind();
        }
    if (!gestures.empty()) d.add("gestures", gestures);
    // Reads m_layer directly, because layer() would create one merely by dumping the view.
    if (m_layer && m_layer->contents()) d.image = m_layer->contents()->name();
    if (m_backgroundColor.patternImage()) d.add("background", m_backgroundColor.patternImage()->name());
    if (m_layer) m_layer->describe(d);
}

namespace detail {

// Drops open blocks, sets the depth to 0 and enables animations again. Completions already
// scheduled own their data and are not withdrawn.
void resetAnimations() { animationState() = AnimationState{}; }

}  // namespace detail

}  // namespace talvo::platform::ui
