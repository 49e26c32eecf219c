// Gesture recognisers on the platform clock: taps (any number of taps and
// touches; a recogniser that must wait for another to fail holds its
// result until then), long presses, pinches and pans.
//
// Recognisers that see the same touches compete: when one begins (or
// recognises a discrete gesture), every other one still possible fails,
// unless a delegate of either lets the two recognise simultaneously; one
// that would begin while another not simultaneous one runs fails instead.
// A recogniser that recognises cancels the touches of the view under them
// (cancelsTouchesInView). A tap on an enabled control is the control's: the
// one-tap recognisers of its superviews do not see it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Event.h"
#include "platform/ui/View.h"

namespace talvo::platform::ui {

class GestureRecognizer;

// Every operation is optional.
class GestureRecognizerDelegate {
public:
    virtual ~GestureRecognizerDelegate() = default;
    virtual bool gestureRecognizerShouldBegin(GestureRecognizer&) { return true; }
    virtual bool gestureRecognizer_shouldRecognizeSimultaneouslyWithGestureRecognizer(GestureRecognizer&,
                                                                                    GestureRecognizer&)
    {
        return false;
    }
    virtual bool gestureRecognizer_shouldReceiveTouch(GestureRecognizer&, const Touch&) { return true; }
};

class GestureRecognizer : public std::enable_shared_from_this<GestureRecognizer> {
public:
    enum class State { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };
    static constexpr State Recognized = State::Ended;
    using Action = std::function<void(GestureRecognizer&)>;

    explicit GestureRecognizer(Action action = {});
    virtual ~GestureRecognizer();

    void addTarget(Action action) { m_actions.push_back(std::move(action)); }
    State state() const { return m_state; }
    View* view() const { return m_view; }
    bool isEnabled() const { return m_enabled; }
    // Disabling cancels a gesture in progress.
    void setEnabled(bool enabled);
    bool cancelsTouchesInView() const { return m_cancelsTouchesInView; }
    void setCancelsTouchesInView(bool on) { m_cancelsTouchesInView = on; }
    void setDelegate(GestureRecognizerDelegate* delegate) { m_delegate = delegate; }
    GestureRecognizerDelegate* delegate() const { return m_delegate.get(); }
    // This recogniser recognises only once `other` has failed.
    void requireGestureRecognizerToFail(std::shared_ptr<GestureRecognizer> other);

    // The centroid of the touches (the last one while none is down).
    Point locationInView(const View* view) const;
    size_t numberOfTouches() const { return m_touches.size(); }
    Point locationOfTouch(size_t index, const View* view) const;

    // For dumps: "tap", "long-press", "pinch", "pan".
    virtual std::string kind() const = 0;
    // A recogniser of the layer's own views (a scroll view's pan): dumps
    // leave it out.
    bool isBuiltIn() const { return m_builtIn; }
    void setBuiltIn(bool builtIn) { m_builtIn = builtIn; }

protected:
    virtual void touchesBegan(const TouchSet& touches, Event* event);
    virtual void touchesMoved(const TouchSet& touches, Event* event);
    virtual void touchesEnded(const TouchSet& touches, Event* event);
    virtual void touchesCancelled(const TouchSet& touches, Event* event);
    // Back to its start once a gesture is over.
    virtual void reset();
    // Asks for a state change; the competition above decides.
    void setState(State state);
    const TouchSet& touches() const { return m_touches; }
    // Runs `task` after `seconds` on the platform clock unless the
    // recogniser resets first.
    void after(double seconds, std::function<void()> task);
    Point centroidInWindow() const;

private:
    friend struct GestureAccess;
    std::vector<Action> m_actions;
    State m_state = State::Possible;
    View* m_view = nullptr;
    bool m_enabled = true;
    bool m_cancelsTouchesInView = true;
    WeakRef<GestureRecognizerDelegate> m_delegate;
    std::vector<std::weak_ptr<GestureRecognizer>> m_mustFail;
    TouchSet m_touches;
    Point m_lastLocation;  // window coordinates
    bool m_hasPending = false;
    bool m_builtIn = false;
    State m_pending = State::Possible;
    uint64_t m_generation = 0;  // timers of an older gesture do nothing
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    int numberOfTapsRequired() const { return m_taps; }
    void setNumberOfTapsRequired(int n) { m_taps = std::max(1, n); }
    int numberOfTouchesRequired() const { return m_touchCount; }
    void setNumberOfTouchesRequired(int n) { m_touchCount = std::max(1, n); }
    std::string kind() const override { return "tap"; }

protected:
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

private:
    int m_taps = 1;
    int m_touchCount = 1;
    int m_tapsDone = 0;
    size_t m_maxTouches = 0;
    Point m_start;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    double minimumPressDuration() const { return m_duration; }
    void setMinimumPressDuration(double s) { m_duration = s; }
    double allowableMovement() const { return m_movement; }
    void setAllowableMovement(double points) { m_movement = points; }
    int numberOfTouchesRequired() const { return m_touchCount; }
    void setNumberOfTouchesRequired(int n) { m_touchCount = std::max(1, n); }
    std::string kind() const override { return "long-press"; }

protected:
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;

private:
    double m_duration = 0.5;
    double m_movement = 10;
    int m_touchCount = 1;
    Point m_start;
};

class PinchGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    // The scale since the pinch began (settable: the next steps count from
    // the new value).
    double scale() const { return m_scale; }
    void setScale(double scale);
    double velocity() const { return m_velocity; }
    std::string kind() const override { return "pinch"; }

    // Change of finger distance, in points, before a pinch begins.
    static constexpr double kHysteresis = 5;

protected:
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

private:
    double distance() const;
    double m_startDistance = 0;
    double m_scale = 1;
    double m_velocity = 0;
    double m_lastTime = 0;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    using GestureRecognizer::GestureRecognizer;
    size_t minimumNumberOfTouches() const { return m_min; }
    void setMinimumNumberOfTouches(size_t n) { m_min = n; }
    size_t maximumNumberOfTouches() const { return m_max; }
    void setMaximumNumberOfTouches(size_t n) { m_max = n; }
    // Movement of the touches' centroid since the pan began, in the view's
    // coordinate directions.
    Point translationInView(const View* view) const;
    void setTranslation(Point translation, const View* view);
    Point velocityInView(const View* view) const;
    std::string kind() const override { return "pan"; }

    // Movement, in points, before a pan begins.
    static constexpr double kHysteresis = 10;

protected:
    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;
    void reset() override;

private:
    size_t m_min = 1;
    size_t m_max = static_cast<size_t>(-1);
    Point m_start;  // window coordinates
    Point m_velocity;
    Point m_lastPoint;
    double m_lastTime = 0;
};

}  // namespace talvo::platform::ui
