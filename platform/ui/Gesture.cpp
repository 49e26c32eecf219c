/*
 * Turns finger input into touches for views and lets gesture recognisers compete for them.
 * TouchInput::begin hit-tests the screen point, gathers recognisers from the hit view up through
 * its superviews and stores them with the touch; later moves, ends and cancels find that record by
 * id and go through step. Recogniser hooks report progress with setState, which
 * GestureAccess::request weighs against delegates, rivals and failure requirements before actions
 * run. Recognisers hear of an event before views do; then finished touches are dropped and
 * finished recognisers reset. The touch table, live list and extras map are shared by the whole
 * process.
 */
#include "platform/ui/Gesture.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowInternal.h"

namespace talvo::platform::ui {

namespace fd = foundation;

namespace {

double distanceBetween(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// The touch is owned here while the finger is down; recognisers are held weakly, so one that is
// destroyed mid-touch simply drops out. The list is fixed when the touch begins.
struct ActiveTouch {
    std::shared_ptr<Touch> touch;
    std::vector<std::weak_ptr<GestureRecognizer>> recognizers;
};

struct TouchState {
    std::map<int, ActiveTouch> touches;
    int nextId = 1;
    // The last finished touch, for tap counts.
    Point lastEnd;
    // Far in the past, so the first touch can't fall within the multi-tap interval and starts with
    // a tap count of 1.
    double lastEndTime = -1e9;
    std::weak_ptr<View> lastEndView;
    int lastTapCount = 0;
    // Recognisers with touches or a gesture in play.
    std::vector<std::weak_ptr<GestureRecognizer>> live;
};

// Allocated once and not destroyed, so the state stays usable while other statics are torn down at
// exit.
TouchState& touchState()
{
    static TouchState* s = new TouchState;
    return *s;
}

}  // namespace

struct TouchAccess {
    static Touch& init(Touch& t, int id, const std::shared_ptr<View>& view, const std::shared_ptr<Window>& window,
                       Point location, int tapCount)
    {
        t.m_id = id;
        t.m_view = view;
        t.m_window = window;
        // With no earlier place, the previous location equals the current one and the first
        // movement is zero.
        t.m_location = t.m_previous = location;
        t.m_phase = TouchPhase::Began;
        t.m_tapCount = tapCount;
        t.m_timestamp = fd::now().since1970;
        return t;
    }
    static void move(Touch& t, Point location, TouchPhase phase)
    {
        // Must come before the new location is stored, or the previous place would be lost.
        t.m_previous = t.m_location;
        t.m_location = location;
        t.m_phase = phase;
        t.m_timestamp = fd::now().since1970;
    }
    static Point location(const Touch& t) { return t.m_location; }
    // Returns a reference because callers also clear the flag; once false, the view hears no more
    // of this touch.
    static bool& toView(Touch& t) { return t.m_toView; }
    static int id(const Touch& t) { return t.m_id; }
    static Event makeEvent()
    {
        Event e;
        // The event carries all touches that are down, not just those that changed; the changed
        // ones are passed separately as the set.
        for (auto& [id, at] : touchState().touches) e.m_touches.push_back(at.touch);
        e.m_timestamp = fd::now().since1970;
        return e;
    }
};

// The competition between recognisers (see Gesture.h).
struct GestureAccess {
    // Bookkeeping from the first touch to the next reset. The ids in `seen` stay after a finger
    // lifts, so a double tap still shares the first tap's touch with a single tap. `inPlay` tells
    // a Possible recogniser that is being tried from an idle one.
    struct Extra {
        std::set<int> seen;
        bool inPlay = false;
    };
    static std::map<const GestureRecognizer*, Extra>& extras()
    {
        // Not destroyed at exit, because a recogniser's destructor erases its entry here and may
        // run late.
        static auto* m = new std::map<const GestureRecognizer*, Extra>;
        return *m;
    }
    static Extra& extra(const GestureRecognizer& r) { return extras()[&r]; }

    static bool active(const GestureRecognizer& r)
    {
        return r.m_state == GestureRecognizer::State::Began || r.m_state == GestureRecognizer::State::Changed;
    }
    // A recogniser holding a pending result gets no further touches, and neither does one that has
    // ended or failed before its reset.
    static bool receives(const GestureRecognizer& r)
    {
        return r.m_enabled && r.m_view && !r.m_hasPending &&
               (r.m_state == GestureRecognizer::State::Possible || active(r));
    }
    static std::vector<std::shared_ptr<GestureRecognizer>> live()
    {
        // Strong copies let callers loop while callbacks fail, reset or release recognisers and so
        // change the underlying list.
        std::vector<std::shared_ptr<GestureRecognizer>> out;
        auto& v = touchState().live;
        v.erase(std::remove_if(v.begin(), v.end(), [](const auto& w) { return w.expired(); }), v.end());
        for (auto& w : v)
            if (auto s = w.lock()) out.push_back(s);
        return out;
    }
    static void addLive(GestureRecognizer& r)
    {
        for (auto& w : touchState().live)
            if (w.lock().get() == &r) return;
        touchState().live.push_back(r.weak_from_this());
    }
    static bool share(const GestureRecognizer& a, const GestureRecognizer& b)
    {
        // The second lookup may insert an entry, but std::map keeps references to existing
        // elements valid. Example: seen sets {1, 2} and {2} share touch 2.
        const auto& sa = extra(a).seen;
        const auto& sb = extra(b).seen;
        return std::any_of(sa.begin(), sa.end(), [&](int id) { return sb.count(id) > 0; });
    }
    // A yes from either delegate is enough; without delegates, two recognisers exclude each other.
    static bool simultaneous(GestureRecognizer& a, GestureRecognizer& b)
    {
        if (auto* d = a.m_delegate.get(); d && d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(a, b))
            return true;
        if (auto* d = b.m_delegate.get(); d && d->gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(b, a))
            return true;
        return false;
    }
    static void act(GestureRecognizer& r)
    {
        if (!r.m_view) return;  // taken off its view: nothing to tell
        // Runs over a copy, so an action that changes the recogniser's action list does not
        // disturb the loop.
        auto actions = r.m_actions;
        for (auto& a : actions)
            if (a) a(r);
    }

    // Failing runs no actions. It may free or fail recognisers that waited on this one, which can
    // call back into fail; the early return for an already failed recogniser ends that recursion.
    static void fail(GestureRecognizer& r)
    {
        // Keeps the recogniser alive through callbacks; shared_from_this needs it to be owned by a
        // shared_ptr.
        auto keep = r.shared_from_this();
        if (r.m_state == GestureRecognizer::State::Failed) return;
        r.m_state = GestureRecognizer::State::Failed;
        r.m_hasPending = false;
        // Makes timers started by `after` before this point do nothing when they fire.
        ++r.m_generation;
        resolveDependents();
    }

    // Recognisers holding a result until others fail: apply or drop.
    static void resolveDependents()
    {
        for (auto& o : live()) {
            if (!o->m_hasPending) continue;
            bool waiting = false, beaten = false;
            for (auto& w : o->m_mustFail) {
                auto req = w.lock();
                if (!req) continue;
                // An idle requirement, Possible but without a touch since its reset, does not hold
                // anything up. Example: a single tap waits for a double tap that has had one tap;
                // when the double tap's timer fails it, the single tap goes ahead.
                if (req->m_state == GestureRecognizer::State::Possible && extra(*req).inPlay) waiting = true;
                if (active(*req) || req->m_state == GestureRecognizer::State::Ended) beaten = true;
            }
            // One requirement that succeeded outweighs others still undecided.
            if (beaten) {
                fail(*o);
            } else if (!waiting) {
                // Cleared before apply, since apply runs actions and can re-enter this method,
                // which would otherwise apply the same result twice.
                o->m_hasPending = false;
                apply(*o, o->m_pending);
            }
        }
    }

    // Carries out an accepted Began or Ended: state first, then actions, then the rivals, then the
    // views. Actions therefore run while rivals may still be Possible.
    static void apply(GestureRecognizer& r, GestureRecognizer::State s)
    {
        auto keep = r.shared_from_this();
        r.m_state = s;
        act(r);
        // Every other possible recogniser of these touches fails.
        for (auto& o : live()) {
            if (o.get() == &r || !share(*o, r) || simultaneous(*o, r)) continue;
            // Failing a rival also drops a result it was holding. Recognisers that are already
            // active are left alone here.
            if (o->m_state == GestureRecognizer::State::Possible) fail(*o);
        }
        // During touchesEnded the lifted touch is still in m_touches, so a recognised tap sends
        // its view touchesCancelled instead of touchesEnded.
        if (r.m_cancelsTouchesInView) {
            for (auto& t : r.m_touches) {
                if (!TouchAccess::toView(*t)) continue;
                // Cleared before the call, so the view is cancelled once and deliverToView skips
                // the touch from now on.
                TouchAccess::toView(*t) = false;
                if (View* v = t->view()) {
                    Event e = TouchAccess::makeEvent();
                    v->touchesCancelled({t}, &e);
                }
            }
        }
    }

    // The gate behind setState: a recogniser asks for a state and this decides what it gets. A
    // start may be refused, held back as pending, or applied.
    static void request(GestureRecognizer& r, GestureRecognizer::State s)
    {
        using State = GestureRecognizer::State;
        auto keep = r.shared_from_this();
        if (!r.m_enabled) return;
        switch (s) {
        case State::Began:
        case State::Ended:
            // A gesture under way has already won, so ending it needs no new contest; a repeated
            // Began is ignored.
            if (active(r)) {
                if (s == State::Ended) {
                    r.m_state = State::Ended;
                    act(r);
                }
                return;
            }
            // A start is taken just from Possible, and a result already held is not replaced.
            if (r.m_state != State::Possible || r.m_hasPending) return;
            if (auto* d = r.m_delegate.get(); d && !d->gestureRecognizerShouldBegin(r)) {
                fail(r);
                return;
            }
            if (r.m_view && !r.m_view->gestureRecognizerShouldBegin(r)) {
                fail(r);
                return;
            }
            // A rival that is already active on a shared touch keeps it, unless a delegate allows
            // both.
            for (auto& o : live())
                if (o.get() != &r && active(*o) && share(*o, r) && !simultaneous(*o, r)) {
                    fail(r);
                    return;
                }
            for (auto& w : r.m_mustFail) {
                auto req = w.lock();
                if (!req) continue;
                if (active(*req) || req->m_state == State::Ended) {
                    fail(r);
                    return;
                }
                // The state stays Possible while the result is held; resolveDependents later
                // applies it or fails the recogniser.
                if (req->m_state == State::Possible && extra(*req).inPlay) {
                    r.m_hasPending = true;
                    r.m_pending = s;
                    return;
                }
            }
            apply(r, s);
            return;
        case State::Changed:
            if (active(r)) {
                r.m_state = State::Changed;
                act(r);
            }
            return;
        case State::Cancelled:
            // Actions hear of a cancel if the gesture had begun; otherwise it counts as a plain
            // failure, without actions.
            if (active(r)) {
                r.m_state = State::Cancelled;
                act(r);
            } else {
                fail(r);
            }
            return;
        case State::Failed:
            fail(r);
            return;
        case State::Possible:
            // Not available on request; the way back to Possible is resetIfDone.
            return;
        }
    }

    // Returns a finished recogniser to Possible once its last touch is gone. Until then it stays
    // finished, so a finger left down from a failed gesture cannot start a new one.
    static void resetIfDone(GestureRecognizer& r)
    {
        using State = GestureRecognizer::State;
        bool terminal = r.m_state == State::Ended || r.m_state == State::Cancelled || r.m_state == State::Failed;
        if (!terminal || !r.m_touches.empty() || r.m_hasPending) return;
        r.m_state = State::Possible;
        // Drops timers left over from the gesture that just finished.
        ++r.m_generation;
        extra(r) = Extra{};
        r.reset();
        auto& v = touchState().live;
        v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& w) { return w.lock().get() == &r; }), v.end());
        // This recogniser is now idle, so others that were waiting for it may go ahead.
        resolveDependents();
    }

    static void resetAllDone()
    {
        for (auto& r : live()) resetIfDone(*r);
    }

    // Hands one recogniser its share of an event, keeping its touch list and last centroid current
    // around the hook call.
    static void deliver(GestureRecognizer& r, const TouchSet& set, TouchPhase phase, Event& e)
    {
        if (!receives(r) || set.empty()) return;
        switch (phase) {
        case TouchPhase::Began:
            for (auto& t : set) {
                // Recorded before the hook runs, so touches().size() there already counts the new
                // finger.
                extra(r).seen.insert(TouchAccess::id(*t));
                r.m_touches.push_back(t);
            }
            extra(r).inPlay = true;
            r.m_lastLocation = r.centroidInWindow();
            r.touchesBegan(set, &e);
            break;
        case TouchPhase::Moved:
            r.m_lastLocation = r.centroidInWindow();
            r.touchesMoved(set, &e);
            break;
        case TouchPhase::Ended:
        case TouchPhase::Cancelled:
            // Taken while the lifted touches are still listed; it becomes the answer of
            // centroidInWindow when no touch is left.
            r.m_lastLocation = r.centroidInWindow();
            if (phase == TouchPhase::Ended)
                r.touchesEnded(set, &e);
            else
                r.touchesCancelled(set, &e);
            // Removed after the hook, which compares the number of ended touches with the full
            // list to see whether fingers remain.
            for (auto& t : set) r.m_touches.erase(std::remove(r.m_touches.begin(), r.m_touches.end(), t), r.m_touches.end());
            break;
        default:
            break;
        }
    }

    static void forget(GestureRecognizer& r, const std::shared_ptr<Touch>& t)
    {
        r.m_touches.erase(std::remove(r.m_touches.begin(), r.m_touches.end(), t), r.m_touches.end());
    }

    static void attach(GestureRecognizer& r, View* v) { r.m_view = v; }
    static void detach(GestureRecognizer& r, bool quiet)
    {
        // Cancelled while m_view is still set, because act tells nobody once the view is gone. A
        // quiet detach skips the report.
        if (active(r) && !quiet) request(r, GestureRecognizer::State::Cancelled);
        r.m_view = nullptr;
    }
};

namespace detail {

void attachRecognizer(GestureRecognizer& recognizer, View* view) { GestureAccess::attach(recognizer, view); }
void detachRecognizer(GestureRecognizer& recognizer, bool quiet) { GestureAccess::detach(recognizer, quiet); }

// Drops touches, live recognisers and tap history. The id counter runs on, so an id from before
// the reset won't match a later touch.
void resetTouches()
{
    TouchState& s = touchState();
    s.touches.clear();
    s.live.clear();
    s.lastEndTime = -1e9;
    s.lastTapCount = 0;
    s.lastEndView.reset();
    GestureAccess::extras().clear();
}

}  // namespace detail

// --- Touch and Event ----------------------------------------------------------

Point Touch::locationInView(const View* view) const
{
    auto w = m_window.lock();
    // Without a view, or once the window is gone, the answer stays in window coordinates.
    if (!view || !w) return m_location;
    return view->convertPointFromView(m_location, w.get());
}

Point Touch::previousLocationInView(const View* view) const
{
    auto w = m_window.lock();
    if (!view || !w) return m_previous;
    return view->convertPointFromView(m_previous, w.get());
}

TouchSet Event::touchesForView(const View* view) const
{
    TouchSet out;
    for (auto& t : m_touches)
        if (t->view() == view) out.push_back(t);
    return out;
}

// --- TouchInput -------------------------------------------------------------------

namespace {

// One tap with one finger, the gesture an enabled control keeps from recognisers on its
// superviews.
bool isPlainTap(const GestureRecognizer& r)
{
    auto* tap = dynamic_cast<const TapGestureRecognizer*>(&r);
    return tap && tap->numberOfTapsRequired() == 1 && tap->numberOfTouchesRequired() == 1;
}

void deliverToView(const std::shared_ptr<Touch>& t, TouchPhase phase)
{
    if (!TouchAccess::toView(*t)) return;
    View* v = t->view();
    if (!v) return;
    // The view may be removed by its own handler, so it is held until the call returns.
    auto keep = v->sharedView();
    Event e = TouchAccess::makeEvent();
    TouchSet set{t};
    switch (phase) {
    case TouchPhase::Began: v->touchesBegan(set, &e); break;
    case TouchPhase::Moved: v->touchesMoved(set, &e); break;
    case TouchPhase::Ended: v->touchesEnded(set, &e); break;
    case TouchPhase::Cancelled: v->touchesCancelled(set, &e); break;
    default: break;
    }
}

void finishTouches(const std::vector<int>& ids, TouchPhase phase)
{
    TouchState& s = touchState();
    for (int id : ids) {
        auto it = s.touches.find(id);
        if (it == s.touches.end()) continue;
        // A copy, because the map entry is erased below while the touch is still needed.
        ActiveTouch at = it->second;
        // Recognisers that deliver skipped, such as failed or pending ones, still list this touch.
        // Unless it is removed here, resetIfDone would find their lists non-empty and hold back
        // the reset.
        for (auto& w : at.recognizers)
            if (auto r = w.lock()) GestureAccess::forget(*r, at.touch);
        // Cancelled touches leave the tap history as it was.
        if (phase == TouchPhase::Ended) {
            s.lastEnd = TouchAccess::location(*at.touch);
            s.lastEndTime = fd::now().since1970;
            s.lastEndView = at.touch->view() ? at.touch->view()->sharedView() : nullptr;
            s.lastTapCount = at.touch->tapCount();
        }
        s.touches.erase(id);
    }
}

// One event of several touches: every touch first takes its new place,
// then each recogniser hears once of its touches, then the views.
void step(const std::vector<std::pair<int, Point>>& moves, TouchPhase phase)
{
    TouchState& s = touchState();
    std::vector<ActiveTouch> touches;
    std::vector<int> ids;
    for (const auto& [id, point] : moves) {
        auto it = s.touches.find(id);
        // Ids that are unknown or already finished are skipped; if none is left, no event is sent.
        if (it == s.touches.end()) continue;
        ActiveTouch at = it->second;
        auto window = at.touch->window();
        // From screen to window coordinates: with a window at (20, 100), screen point (50, 130)
        // becomes (30, 30).
        Point local = window ? Point{point.x - window->frame().x(), point.y - window->frame().y()} : point;
        // Ends and cancels come with a dummy point, so the touch stays at its last known place.
        bool keepPlace = phase == TouchPhase::Cancelled || phase == TouchPhase::Ended;
        TouchAccess::move(*at.touch, keepPlace ? TouchAccess::location(*at.touch) : local, phase);
        touches.push_back(at);
        ids.push_back(id);
    }
    if (touches.empty()) return;
    Event e = TouchAccess::makeEvent();
    // Strong references in order of first appearance, without duplicates, so a recogniser with two
    // moved fingers is called once with both.
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers;
    for (auto& at : touches)
        for (auto& w : at.recognizers)
            if (auto r = w.lock(); r && std::find(recognizers.begin(), recognizers.end(), r) == recognizers.end())
                recognizers.push_back(r);
    for (auto& r : recognizers) {
        TouchSet mine;
        for (auto& at : touches)
            for (auto& w : at.recognizers)
                if (w.lock() == r) mine.push_back(at.touch);
        GestureAccess::deliver(*r, mine, phase, e);
    }
    for (auto& at : touches) deliverToView(at.touch, phase);
    // Must precede the reset, which needs the recognisers' touch lists to be empty.
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) finishTouches(ids, phase);
    GestureAccess::resetAllDone();
}

}  // namespace

// Starts a touch in the topmost visible window that yields a hit view and returns its id, or -1 if
// nothing is hit or an exclusive view refuses it.
int TouchInput::begin(Point screenPoint)
{
    TouchState& s = touchState();
    for (auto& window : Window::visibleWindowsTopFirst()) {
        Point q{screenPoint.x - window->frame().x(), screenPoint.y - window->frame().y()};
        if (!window->pointInside(q, nullptr)) continue;
        View* hit = window->hitTest(q, nullptr);
        if (!hit) continue;
        // An exclusive-touch view holds the screen alone.
        for (auto& [id, at] : s.touches) {
            View* other = at.touch->view();
            // Refuses the touch if an exclusive view already holds one, even if the new finger is
            // on that same view, or if the hit view is exclusive and a finger is down elsewhere.
            if ((other && other->isExclusiveTouch()) || (hit->isExclusiveTouch() && other != hit)) return -1;
        }
        auto view = hit->sharedView();
        double now = fd::now().since1970;
        int taps = 1;
        // The count goes on if the new touch is soon enough, on the same view and near the last
        // end. After a touch counted 2, such a touch counts 3.
        if (now - s.lastEndTime <= kMultiTapInterval && s.lastEndView.lock() == view &&
            distanceBetween(q, s.lastEnd) <= 2 * kTapMovement)
            taps = s.lastTapCount + 1;
        int id = s.nextId++;
        ActiveTouch at;
        at.touch = std::make_shared<Touch>();
        TouchAccess::init(*at.touch, id, view, window, q, taps);
        // A second finger on a view without multiple touch goes to the
        // recognisers only.
        if (!hit->isMultipleTouchEnabled())
            for (auto& [oid, other] : s.touches)
                if (other.touch->view() == hit) TouchAccess::toView(*at.touch) = false;
        // An enabled control keeps its tap: plain taps on superviews are left out, while the
        // control's own recognisers and other gestures above it still take part.
        bool onControl = dynamic_cast<Control*>(hit) && static_cast<Control*>(hit)->isEnabled();
        // Walking upwards puts the deepest view's recognisers first, and they hear of touches in
        // that order.
        for (View* v = hit; v; v = v->superview()) {
            for (auto& r : v->gestureRecognizers()) {
                if (!r->isEnabled()) continue;
                if (onControl && v != hit && isPlainTap(*r)) continue;
                if (auto* d = r->delegate(); d && !d->gestureRecognizer_shouldReceiveTouch(*r, *at.touch)) continue;
                at.recognizers.push_back(r);
                GestureAccess::addLive(*r);
            }
        }
        // Stored before the event is made, so that the event includes the new touch.
        s.touches[id] = at;
        Event e = TouchAccess::makeEvent();
        for (auto& w : at.recognizers)
            if (auto r = w.lock()) GestureAccess::deliver(*r, {at.touch}, TouchPhase::Began, e);
        deliverToView(at.touch, TouchPhase::Began);
        GestureAccess::resetAllDone();
        return id;
    }
    return -1;
}

void TouchInput::move(int id, Point screenPoint) { step({{id, screenPoint}}, TouchPhase::Moved); }

// Moving fingers together matters for pinches: two fingers 100 points apart, each moving 10
// outwards, give one scale of 1.2 rather than 1.1 and then 1.2.
void TouchInput::moveTouches(const std::vector<std::pair<int, Point>>& moves) { step(moves, TouchPhase::Moved); }

void TouchInput::end(int id) { step({{id, Point{}}}, TouchPhase::Ended); }

void TouchInput::endTouches(const std::vector<int>& ids)
{
    std::vector<std::pair<int, Point>> all;
    for (int id : ids) all.emplace_back(id, Point{});
    step(all, TouchPhase::Ended);
}

void TouchInput::cancelAll()
{
    // Ids are collected first, since step erases entries from the map.
    std::vector<std::pair<int, Point>> all;
    for (auto& [id, at] : touchState().touches) all.emplace_back(id, Point{});
    step(all, TouchPhase::Cancelled);
}

size_t TouchInput::activeTouches() { return touchState().touches.size(); }

// True also after the fingers have lifted while a recogniser is undecided, such as a double tap
// waiting for its second tap.
bool TouchInput::gesturesPending() { return !GestureAccess::live().empty(); }

View* TouchInput::viewOfTouch(int id)
{
    auto it = touchState().touches.find(id);
    return it == touchState().touches.end() ? nullptr : it->second.touch->view();
}

// --- GestureRecognizer ---------------------------------------------------------

GestureRecognizer::GestureRecognizer(Action action)
{
    detail::ensureRegistered();
    if (action) m_actions.push_back(std::move(action));
}

// The map is keyed by address, so a stale entry could be taken over by a later recogniser at the
// same address.
GestureRecognizer::~GestureRecognizer() { GestureAccess::extras().erase(this); }

void GestureRecognizer::setEnabled(bool enabled)
{
    if (m_enabled == enabled) return;
    // The state changes before the flag is cleared, because request ignores a disabled recogniser.
    if (!enabled && GestureAccess::active(*this)) setState(State::Cancelled);
    else if (!enabled && m_state == State::Possible && !m_touches.empty()) setState(State::Failed);
    m_enabled = enabled;
}

void GestureRecognizer::requireGestureRecognizerToFail(std::shared_ptr<GestureRecognizer> other)
{
    // Held weakly: a requirement that no longer exists is skipped, and two recognisers may name
    // each other without keeping each other alive.
    if (other) m_mustFail.push_back(other);
}

// The mean of the current touches, such as (5, 10) for (0, 0) and (10, 20). With no touch down it
// is the last centroid recorded by deliver.
Point GestureRecognizer::centroidInWindow() const
{
    if (m_touches.empty()) return m_lastLocation;
    Point c;
    for (auto& t : m_touches) {
        Point p = TouchAccess::location(*t);
        c.x += p.x;
        c.y += p.y;
    }
    c.x /= static_cast<double>(m_touches.size());
    c.y /= static_cast<double>(m_touches.size());
    return c;
}

Point GestureRecognizer::locationInView(const View* view) const
{
    Point c = centroidInWindow();
    Window* w = m_view ? m_view->window() : nullptr;
    if (!view || !w) return c;
    return view->convertPointFromView(c, w);
}

Point GestureRecognizer::locationOfTouch(size_t index, const View* view) const
{
    // An index past the last touch gives the centroid instead.
    if (index >= m_touches.size()) return locationInView(view);
    return m_touches[index]->locationInView(view);
}

void GestureRecognizer::touchesBegan(const TouchSet&, Event*) {}
void GestureRecognizer::touchesMoved(const TouchSet&, Event*) {}
void GestureRecognizer::touchesEnded(const TouchSet&, Event*) {}
void GestureRecognizer::touchesCancelled(const TouchSet&, Event*) {}
void GestureRecognizer::reset() {}

void GestureRecognizer::setState(State state) { GestureAccess::request(*this, state); }

// Runs a task later on the main loop, provided the recogniser still exists and has neither failed
// nor been reset meanwhile. This check is what lets callers capture a plain `this`.
void GestureRecognizer::after(double seconds, std::function<void()> task)
{
    std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    uint64_t generation = m_generation;
    fd::dispatchAfterMain(seconds, [weak, generation, task = std::move(task)] {
        auto self = weak.lock();
        if (!self || self->m_generation != generation) return;
        task();
        // No touch event follows a timer, so recognisers finished by the task are reset here.
        GestureAccess::resetAllDone();
    });
}

// --- taps ---------------------------------------------------------------------------

void TapGestureRecognizer::touchesBegan(const TouchSet&, Event*)
{
    // Counts the fingers that landed during the current tap; touchesEnded checks that enough took
    // part.
    ++m_maxTouches;
    if (touches().size() > static_cast<size_t>(m_touchCount)) {
        setState(State::Failed);
        return;
    }
    if (touches().size() == 1) m_start = centroidInWindow();
}

void TapGestureRecognizer::touchesMoved(const TouchSet&, Event*)
{
    Point c = centroidInWindow();
    if (std::hypot(c.x - m_start.x, c.y - m_start.y) > kTapMovement) setState(State::Failed);
}

void TapGestureRecognizer::touchesEnded(const TouchSet& ended, Event*)
{
    if (ended.size() < touches().size()) return;  // the last finger ends the tap
    if (m_maxTouches < static_cast<size_t>(m_touchCount)) {
        setState(State::Failed);
        return;
    }
    // Starts the finger count afresh for the next tap, while m_tapsDone carries on.
    m_maxTouches = 0;
    ++m_tapsDone;
    if (m_tapsDone >= m_taps) {
        setState(State::Ended);
        return;
    }
    // Remembers which tap started the timer. For a double tap, the first lift stores 1; if no
    // finger is down and the count is still 1 when the timer fires, the recogniser fails and frees
    // those waiting for it.
    int done = m_tapsDone;
    after(kMultiTapInterval, [this, done] {
        if (m_tapsDone == done && touches().empty() && state() == State::Possible) setState(State::Failed);
    });
}

void TapGestureRecognizer::touchesCancelled(const TouchSet&, Event*) { setState(State::Failed); }

void TapGestureRecognizer::reset()
{
    m_tapsDone = 0;
    m_maxTouches = 0;
}

// --- long press ---------------------------------------------------------------------

void LongPressGestureRecognizer::touchesBegan(const TouchSet&, Event*)
{
    // An extra finger spoils the press before it begins; afterwards it is ignored.
    if (touches().size() > static_cast<size_t>(m_touchCount)) {
        if (state() == State::Possible) setState(State::Failed);
        return;
    }
    if (touches().size() != static_cast<size_t>(m_touchCount)) return;
    m_start = centroidInWindow();
    // Starts when the last required finger lands. Moving too far or lifting early fails the
    // recogniser, which invalidates this timer.
    after(m_duration, [this] {
        if (state() == State::Possible && touches().size() == static_cast<size_t>(m_touchCount)) setState(State::Began);
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet&, Event*)
{
    // The movement limit applies until the press begins; after that, movement is reported as
    // Changed.
    if (state() == State::Possible) {
        Point c = centroidInWindow();
        if (std::hypot(c.x - m_start.x, c.y - m_start.y) > m_movement) setState(State::Failed);
        return;
    }
    setState(State::Changed);
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet&, Event*)
{
    if (state() == State::Possible)
        setState(State::Failed);
    else
        setState(State::Ended);
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet&, Event*) { setState(State::Cancelled); }

// --- pinch -----------------------------------------------------------------------------

double PinchGestureRecognizer::distance() const
{
    // Uses the first two touches in window coordinates; 0 means there is no pair to measure.
    if (touches().size() < 2) return 0;
    Point a = touches()[0]->locationInView(nullptr), b = touches()[1]->locationInView(nullptr);
    return std::hypot(a.x - b.x, a.y - b.y);
}

void PinchGestureRecognizer::setScale(double scale)
{
    double d = distance();
    // Shifts the base so that later moves continue from the given scale. With fingers 200 apart,
    // setting 1 makes the base 200, and moving to 220 then gives 1.1.
    if (scale > 0 && d > 0) m_startDistance = d / scale;
    m_scale = scale;
}

void PinchGestureRecognizer::touchesBegan(const TouchSet&, Event*)
{
    // The second finger sets the base distance; a third does not change it.
    if (touches().size() == 2) {
        m_startDistance = distance();
        m_scale = 1;
        m_lastTime = fd::now().since1970;
    }
}

void PinchGestureRecognizer::touchesMoved(const TouchSet&, Event*)
{
    if (touches().size() < 2 || m_startDistance <= 0) return;
    double d = distance();
    double scale = d / m_startDistance;
    double now = fd::now().since1970;
    // Change of scale per second, worked out before m_scale is overwritten: from 1 to 1.2 in 0.1 s
    // gives 2. If the clock has not advanced, the old value stays, which avoids dividing by zero.
    if (now > m_lastTime) m_velocity = (scale - m_scale) / (now - m_lastTime);
    m_lastTime = now;
    if (state() == State::Possible) {
        // Small changes are ignored until the distance differs enough from the base; the first
        // reported scale then includes that whole change.
        if (std::fabs(d - m_startDistance) < kHysteresis) return;
        m_scale = scale;
        setState(State::Began);
        return;
    }
    m_scale = scale;
    setState(State::Changed);
}

void PinchGestureRecognizer::touchesEnded(const TouchSet&, Event*)
{
    // The first finger to lift ends the pinch, even if others stay down.
    if (state() == State::Possible)
        setState(State::Failed);
    else if (state() == State::Began || state() == State::Changed)
        setState(State::Ended);
}

void PinchGestureRecognizer::touchesCancelled(const TouchSet&, Event*) { setState(State::Cancelled); }

void PinchGestureRecognizer::reset()
{
    m_startDistance = 0;
    m_scale = 1;
    m_velocity = 0;
}

// --- pan --------------------------------------------------------------------------------

Point PanGestureRecognizer::translationInView(const View* view) const
{
    Point c = centroidInWindow();
    Point d{c.x - m_start.x, c.y - m_start.y};
    if (!view || !view->window()) return d;
    // Both points are converted before subtracting, so the view's offset cancels out and the
    // result follows the view's own axes.
    Point a = view->convertPointFromView(m_start, view->window());
    Point b = view->convertPointFromView(c, view->window());
    return {b.x - a.x, b.y - a.y};
}

void PanGestureRecognizer::setTranslation(Point translation, const View*)
{
    Point c = centroidInWindow();
    // Moves the start so that the centroid minus the start equals the given value. With the
    // centroid at (120, 50) and a translation of zero, moving to (125, 50) then reports (5, 0).
    m_start = {c.x - translation.x, c.y - translation.y};
}

Point PanGestureRecognizer::velocityInView(const View*) const { return m_velocity; }

void PanGestureRecognizer::touchesBegan(const TouchSet&, Event*)
{
    // Too many fingers fail a pan that has not begun; a running one goes on with its start
    // unchanged.
    if (touches().size() > m_max) {
        if (state() == State::Possible) setState(State::Failed);
        return;
    }
    // Taken again for each accepted finger, so the centroid's jump as a finger lands does not
    // count as movement.
    m_start = centroidInWindow();
    m_lastPoint = m_start;
    m_lastTime = fd::now().since1970;
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, Event*)
{
    Point c = centroidInWindow();
    double now = fd::now().since1970;
    // Points per second since the previous move: 10 points in 0.02 s gives 500. The old value
    // stays if the clock has not advanced.
    if (now > m_lastTime) m_velocity = {(c.x - m_lastPoint.x) / (now - m_lastTime), (c.y - m_lastPoint.y) / (now - m_lastTime)};
    m_lastPoint = c;
    m_lastTime = now;
    if (state() == State::Possible) {
        // With too few fingers the pan waits for more instead of failing.
        if (touches().size() < m_min || touches().size() > m_max) return;
        // The start is not moved once the threshold is passed, so the first translation includes
        // the distance already covered.
        if (std::hypot(c.x - m_start.x, c.y - m_start.y) < kHysteresis) return;
        setState(State::Began);
        return;
    }
    setState(State::Changed);
}

void PanGestureRecognizer::touchesEnded(const TouchSet& ended, Event*)
{
    if (ended.size() < touches().size()) return;  // fingers are still down
    if (state() == State::Possible)
        setState(State::Failed);
    else
        setState(State::Ended);
}

void PanGestureRecognizer::touchesCancelled(const TouchSet&, Event*) { setState(State::Cancelled); }

void PanGestureRecognizer::reset()
{
    // The start point needs no clearing, since the next touchesBegan sets it.
    m_velocity = {};
}

}  // namespace talvo::platform::ui
