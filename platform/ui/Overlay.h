// The two overlay components the screens use: the progress overlay (a
// spinner or a text over a view, which can run a piece of work on a new
// worker thread and hides itself on the main thread when the work is done)
// and the one-line activity overlay.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/ui/View.h"

namespace talvo::platform::ui {

class ProgressHud;

enum class ProgressHudMode { Indeterminate = 0, Determinate = 1, DeterminateHorizontalBar = 2, AnnularDeterminate = 3, CustomView = 4, Text = 5 };

class ProgressHudDelegate {
public:
    virtual ~ProgressHudDelegate() = default;
    virtual void hudWasHidden(ProgressHud&) {}
};

class ProgressHud : public View {
public:
    // Showing and hiding take this long when animated.
    static constexpr double kAnimationDuration = 0.3;

    // An overlay for the view (its frame the view's bounds); not added yet.
    explicit ProgressHud(View* view);
    // Made, added to the view and shown.
    static std::shared_ptr<ProgressHud> showHUDAddedTo(View* view, bool animated);

    // The texts and the mode may be set from a worker thread while the
    // overlay runs its work; they take effect on the next dump or draw.
    ProgressHudMode mode() const;
    void setMode(ProgressHudMode mode);
    std::string labelText() const;
    void setLabelText(std::string text);
    std::string detailsLabelText() const;
    void setDetailsLabelText(std::string text);
    double margin() const { return m_margin; }
    void setMargin(double margin) { m_margin = margin; }
    double yOffset() const { return m_yOffset; }
    void setYOffset(double offset) { m_yOffset = offset; }
    double progress() const;
    void setProgress(double progress);
    bool removeFromSuperViewOnHide() const { return m_removeOnHide; }
    void setRemoveFromSuperViewOnHide(bool on) { m_removeOnHide = on; }
    void setDelegate(ProgressHudDelegate* delegate) { m_delegate = delegate; }
    ProgressHudDelegate* delegate() const { return m_delegate.get(); }
    void setCompletionBlock(std::function<void()> block) { m_completion = std::move(block); }

    void show(bool animated);
    // Hidden at once; removed from its view (when asked) and the delegate
    // told when the hiding animation is over.
    void hide(bool animated);
    void hide(bool animated, double afterDelay);
    // Shows the overlay, runs the work on a new worker thread and hides the
    // overlay on the main thread when the work returns.
    void showWhileExecuting(std::function<void()> work, bool animated);
    bool isShown() const { return m_shown; }

    void describe(Description& d) const override;

private:
    void done();
    mutable std::mutex m_mutex;
    ProgressHudMode m_mode = ProgressHudMode::Indeterminate;
    std::string m_label;
    std::string m_details;
    double m_progress = 0;
    double m_margin = 20;
    double m_yOffset = 0;
    bool m_removeOnHide = false;
    bool m_shown = false;
    uint64_t m_hideSerial = 0;
    WeakRef<ProgressHudDelegate> m_delegate;
    std::function<void()> m_completion;
};

// A one-line activity overlay (a spinner and a text) covering a view. One
// exists at a time: a new one replaces the old.
class ActivityOverlay : public View {
public:
    static std::shared_ptr<ActivityOverlay> activityViewForView(View* view, std::string label, bool bezel = false);
    static ActivityOverlay* currentActivityView();
    // Removes the current overlay (after a 0.3 s fade when animated).
    static void removeView(bool animated = false);

    const std::string& labelText() const { return m_label; }
    bool isBezel() const { return m_bezel; }
    void describe(Description& d) const override;

    ActivityOverlay(Rect frame, std::string label, bool bezel);

private:
    std::string m_label;
    bool m_bezel;
};

}  // namespace talvo::platform::ui
