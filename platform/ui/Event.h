// Touches and their delivery. A driver (a test, the console) puts fingers
// on the screen through `TouchInput`; each touch goes through the hit test
// of the windows, highest level first, to the view under it and to the
// gesture recognizers of that view and its superviews. Time is the platform
// clock: a driver moves it between the steps of a gesture.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace talvo::platform::ui {

enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Cancelled = 4 };

class Touch {
public:
    Point locationInView(const View* view) const;
    Point previousLocationInView(const View* view) const;
    TouchPhase phase() const { return m_phase; }
    int tapCount() const { return m_tapCount; }
    double timestamp() const { return m_timestamp; }
    // The view that was hit (nullptr once it is gone).
    View* view() const { return m_view.lock().get(); }
    Window* window() const { return m_window.lock().get(); }

private:
    friend struct TouchAccess;
    std::weak_ptr<View> m_view;
    std::weak_ptr<Window> m_window;
    Point m_location;  // window coordinates
    Point m_previous;
    TouchPhase m_phase = TouchPhase::Began;
    int m_tapCount = 1;
    double m_timestamp = 0;
    bool m_toView = true;  // still delivered to its view
    int m_id = 0;
};

class Event {
public:
    const TouchSet& allTouches() const { return m_touches; }
    double timestamp() const { return m_timestamp; }
    TouchSet touchesForView(const View* view) const;

private:
    friend struct TouchAccess;
    TouchSet m_touches;
    double m_timestamp = 0;
};

// The system's side: fingers on the screen, in screen coordinates.
class TouchInput {
public:
    // A new finger; its identifier, or -1 when the touch reaches no view
    // (nothing under it takes touches, or an exclusive-touch view holds the
    // screen).
    static int begin(Point screenPoint);
    static void move(int id, Point screenPoint);
    // Several fingers moving (or lifting) in one event.
    static void moveTouches(const std::vector<std::pair<int, Point>>& moves);
    static void end(int id);
    static void endTouches(const std::vector<int>& ids);
    // The system takes the touches away (an alert, the app leaving).
    static void cancelAll();
    static size_t activeTouches();
    // Recognisers still deciding (a tap waiting for a second one).
    static bool gesturesPending();
    // The view a begun touch hit.
    static View* viewOfTouch(int id);
};

// Between the taps of a multi-tap.
inline constexpr double kMultiTapInterval = 0.35;
// Movement that ends a tap, in points.
inline constexpr double kTapMovement = 10;

}  // namespace talvo::platform::ui
