// Value controls: switches, sliders, segmented controls, page controls and
// activity indicators. A person's change sends value-changed; a change from
// code sends nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace talvo::platform::ui {

class Switch : public Control {
public:
    static constexpr Size kSize{51, 31};
    // The platform's switch has its own size whatever frame it is given.
    explicit Switch(Rect frame = {});
    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    void setFrame(const Rect& frame) override;
    void endTrackingWithTouch(const Touch& touch, Event* event) override;
    void describe(Description& d) const override;

private:
    bool m_on = false;
};

class Slider : public Control {
public:
    explicit Slider(Rect frame = {});
    double value() const { return m_value; }
    // Kept between the minimum and the maximum.
    void setValue(double value, bool animated = false);
    double minimumValue() const { return m_min; }
    // Moves the value into the new range when needed.
    void setMinimumValue(double v);
    double maximumValue() const { return m_max; }
    void setMaximumValue(double v);
    bool isContinuous() const { return m_continuous; }
    void setContinuous(bool on) { m_continuous = on; }

    // The finger sets the value by its place along the track.
    bool beginTrackingWithTouch(const Touch& touch, Event* event) override;
    bool continueTrackingWithTouch(const Touch& touch, Event* event) override;
    void endTrackingWithTouch(const Touch& touch, Event* event) override;
    void describe(Description& d) const override;

    // The track's inset at each end (the thumb's half width).
    static constexpr double kTrackInset = 15;

private:
    double valueAt(double x) const;
    double m_value = 0;
    double m_min = 0;
    double m_max = 1;
    bool m_continuous = true;
};

class SegmentedControl : public Control {
public:
    static constexpr long kNoSegment = -1;
    explicit SegmentedControl(std::vector<std::string> items = {});

    size_t numberOfSegments() const { return m_titles.size(); }
    void insertSegmentWithTitle(std::string title, size_t index, bool animated = false);
    void removeAllSegments();
    void setTitle(std::string title, size_t segment);
    std::string titleForSegmentAtIndex(size_t segment) const;
    long selectedSegmentIndex() const { return m_selected; }
    void setSelectedSegmentIndex(long index);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool on) { m_momentary = on; }
    void setEnabledForSegmentAtIndex(bool enabled, size_t segment);
    bool isEnabledForSegmentAtIndex(size_t segment) const;

    void endTrackingWithTouch(const Touch& touch, Event* event) override;
    void describe(Description& d) const override;

private:
    std::vector<std::string> m_titles;
    std::vector<bool> m_enabled;
    long m_selected = kNoSegment;
    bool m_momentary = false;
};

class PageControl : public Control {
public:
    explicit PageControl(Rect frame = {});
    long numberOfPages() const { return m_pages; }
    void setNumberOfPages(long n);
    long currentPage() const { return m_current; }
    void setCurrentPage(long page);
    bool hidesForSinglePage() const { return m_hidesForSingle; }
    void setHidesForSinglePage(bool on) { m_hidesForSingle = on; }
    // A tap on the left half goes one page back, on the right half one on.
    void endTrackingWithTouch(const Touch& touch, Event* event) override;
    void describe(Description& d) const override;

private:
    long m_pages = 0;
    long m_current = 0;
    bool m_hidesForSingle = false;
};

enum class ActivityIndicatorViewStyle { WhiteLarge = 0, White = 1, Gray = 2 };

class ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(ActivityIndicatorViewStyle style = ActivityIndicatorViewStyle::White);
    ActivityIndicatorViewStyle style() const { return m_style; }
    void setStyle(ActivityIndicatorViewStyle style);
    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool on);
    void describe(Description& d) const override;

private:
    ActivityIndicatorViewStyle m_style;
    bool m_animating = false;
    bool m_hidesWhenStopped = true;
};

}  // namespace talvo::platform::ui
