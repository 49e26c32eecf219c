/*
 * Puts a progress overlay or an activity overlay over a view and takes it away again, at once or
 * after a delay on the main thread. A progress overlay turns invisible as soon as it is hidden,
 * and done() later detaches it and tells the listeners; a serial number lets a new show() cancel
 * that late step. The activity overlay is tracked in one shared weak slot, which is emptied before
 * another overlay takes its place.
 */
#include "platform/ui/Overlay.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Controls.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

// The three determinate modes share one name, so a dump does not tell them apart. The empty string
// after the switch is reached only by a value outside the enum.
const char* modeName(ProgressHudMode m)
{
    switch (m) {
    case ProgressHudMode::Indeterminate: return "spinner";
    case ProgressHudMode::Determinate:
    case ProgressHudMode::DeterminateHorizontalBar:
    case ProgressHudMode::AnnularDeterminate: return "progress";
    case ProgressHudMode::CustomView: return "custom";
    case ProgressHudMode::Text: return "text";
    }
    return "";
}

struct OverlayState {
    // Weak, so this slot does not keep an overlay alive: once its other owners let go, the slot
    // reads as empty.
    std::weak_ptr<ActivityOverlay> current;
};

OverlayState& overlayState()
{
    static OverlayState s;
    return s;
}

}  // namespace

namespace detail {

// Only forgets the current activity overlay; one that is still in a view stays there.
void resetComponents() { overlayState() = OverlayState{}; }

}  // namespace detail

// --- ProgressHud ----------------------------------------------------------------------

ProgressHud::ProgressHud(View* view) : View(view ? view->bounds() : Rect())
{
    setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    setOpaque(false);
    setAlpha(0);
}

std::shared_ptr<ProgressHud> ProgressHud::showHUDAddedTo(View* view, bool animated)
{
    // Without a view the overlay gets an empty frame and no parent, so the returned pointer is
    // what keeps it alive.
    auto hud = std::make_shared<ProgressHud>(view);
    if (view) view->addSubview(hud);
    hud->show(animated);
    return hud;
}

ProgressHudMode ProgressHud::mode() const
{
    std::lock_guard lk(m_mutex);
    return m_mode;
}

void ProgressHud::setMode(ProgressHudMode mode)
{
    std::lock_guard lk(m_mutex);
    m_mode = mode;
}

std::string ProgressHud::labelText() const
{
    // The text is copied while the lock is held. A returned reference would be read after the
    // unlock, when a worker may be changing the string.
    std::lock_guard lk(m_mutex);
    return m_label;
}

void ProgressHud::setLabelText(std::string text)
{
    std::lock_guard lk(m_mutex);
    m_label = std::move(text);
}

std::string ProgressHud::detailsLabelText() const
{
    std::lock_guard lk(m_mutex);
    return m_details;
}

void ProgressHud::setDetailsLabelText(std::string text)
{
    std::lock_guard lk(m_mutex);
    m_details = std::move(text);
}

double ProgressHud::progress() const
{
    std::lock_guard lk(m_mutex);
    return m_progress;
}

void ProgressHud::setProgress(double progress)
{
    std::lock_guard lk(m_mutex);
    m_progress = progress;
}

void ProgressHud::show(bool)
{
    // Makes a finish still waiting from an earlier animated hide out of date. Say show makes the
    // serial 1, hide 2 and a second show 3: the timer carrying 2 finds 3 and leaves the overlay
    // alone.
    ++m_hideSerial;
    m_shown = true;
    setAlpha(1);
}

void ProgressHud::hide(bool animated)
{
    // A repeated hide stops here, so the completion and the delegate are not called twice for one
    // showing.
    if (!m_shown) return;
    m_shown = false;
    setAlpha(0);
    if (animated) {
        std::weak_ptr<Responder> weak = weak_from_this();
        uint64_t serial = ++m_hideSerial;
        fd::dispatchAfterMain(kAnimationDuration, [weak, serial] {
            auto self = std::static_pointer_cast<ProgressHud>(weak.lock());
            if (self && self->m_hideSerial == serial) self->done();
        });
    } else {
        done();
    }
}

void ProgressHud::hide(bool animated, double afterDelay)
{
    std::weak_ptr<Responder> weak = weak_from_this();
    fd::dispatchAfterMain(afterDelay, [weak, animated] {
        if (auto self = std::static_pointer_cast<ProgressHud>(weak.lock())) self->hide(animated);
    });
}

void ProgressHud::done()
{
    // Leaving the superview may drop the last other owner; this reference keeps the object alive
    // for the member accesses that follow.
    auto keep = shared_from_this();
    if (m_removeOnHide) removeFromSuperview();
    if (m_completion) {
        // Moved to a local first, so a block that sets a new completion does not destroy the
        // function that is running.
        auto c = std::move(m_completion);
        c();
    }
    if (auto* d = delegate()) d->hudWasHidden(*this);
}

void ProgressHud::showWhileExecuting(std::function<void()> work, bool animated)
{
    show(animated);
    std::weak_ptr<Responder> weak = weak_from_this();
    // The worker shares ownership, so the work can go on using the overlay even if its view has
    // gone.
    auto keep = std::static_pointer_cast<ProgressHud>(shared_from_this());
    fd::detachThread([keep, work = std::move(work), animated] {
        if (work) work();
        // Only a weak reference goes to the main thread: if nothing else owns the overlay by then,
        // there is nothing to hide.
        std::weak_ptr<Responder> w = keep;
        fd::dispatchAsyncMain([w, animated] {
            if (auto self = std::static_pointer_cast<ProgressHud>(w.lock())) self->hide(animated);
        });
    });
}

void ProgressHud::describe(Description& d) const
{
    View::describe(d);
    std::string label = labelText();
    if (!label.empty()) d.setText(label);
    std::string details = detailsLabelText();
    if (!details.empty()) d.add("details", "\"" + details + "\"");
    d.add("mode", modeName(mode()));
    d.add("kind", "progress-overlay");
}

// --- ActivityOverlay -------------------------------------------------------------------------

ActivityOverlay::ActivityOverlay(Rect frame, std::string label, bool bezel)
    : View(frame), m_label(std::move(label)), m_bezel(bezel)
{
    setAutoresizingMask(kAutoresizingFlexibleWidth | kAutoresizingFlexibleHeight);
    setBackgroundColor(Color::colorWithWhite(0, bezel ? 0 : 0.5));
    auto spinner = std::make_shared<ActivityIndicatorView>(ActivityIndicatorViewStyle::White);
    spinner->setFoldedInDumps(true);
    // Computed from the size alone, because a subview's centre is in the overlay's own
    // coordinates.
    spinner->setCenter({frame.width() / 2, frame.height() / 2});
    addSubview(spinner);
    spinner->startAnimating();
}

std::shared_ptr<ActivityOverlay> ActivityOverlay::activityViewForView(View* view, std::string label, bool bezel)
{
    // Comes before the null test, so asking for an overlay on a null view still removes the
    // current one.
    removeView(false);
    if (!view) return nullptr;
    auto overlay = std::make_shared<ActivityOverlay>(view->bounds(), std::move(label), bezel);
    view->addSubview(overlay);
    overlayState().current = overlay;
    return overlay;
}

ActivityOverlay* ActivityOverlay::currentActivityView() { return overlayState().current.lock().get(); }

void ActivityOverlay::removeView(bool animated)
{
    auto current = overlayState().current.lock();
    // The slot is freed before the fade ends, so a new overlay can register meanwhile. The delayed
    // block owns the old one and removes exactly that.
    overlayState().current.reset();
    if (!current) return;
    if (!animated) {
        current->removeFromSuperview();
        return;
    }
    current->setAlpha(0);
    fd::dispatchAfterMain(ProgressHud::kAnimationDuration, [current] { current->removeFromSuperview(); });
}

void ActivityOverlay::describe(Description& d) const
{
    View::describe(d);
    d.setText(m_label);
    d.add("kind", m_bezel ? "activity-overlay(bezel)" : "activity-overlay");
}

}  // namespace talvo::platform::ui
