// A one-day time line: a rounded track, the recorded stretches as bars and
// a thumb at the current time. It shows a window of the day one interval
// long (an hour, five minutes, thirty minutes or the whole day) around the
// current value; the user drags the thumb within that window.
#pragma once
#ifndef TALVO_INSIDE_app_core
#error "app_core keeps this header to itself: include app/core/Models.h"
#endif

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Gesture.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"

namespace talvo::app {

// A recorded stretch, seconds of the day.
class TimeSegment {
public:
    TimeSegment() = default;
    TimeSegment(float start, float end) : m_start(start), m_end(end) {}
    float start() const { return m_start; }
    void setStart(float value) { m_start = value; }
    float end() const { return m_end; }
    void setEnd(float value) { m_end = value; }

private:
    float m_start = 0;
    float m_end = 0;
};

class QXTimeSlider;

class QXTimeSliderDelegate {
public:
    virtual ~QXTimeSliderDelegate() = default;
    virtual void didEditBegin(QXTimeSlider&) {}
    virtual void didValueChanged(QXTimeSlider&) {}
    virtual void didEditEnd(QXTimeSlider&) {}
};

class QXTimeSlider : public platform::ui::View {
public:
    using Segments = std::vector<std::shared_ptr<TimeSegment>>;

    // Made in code: no segment list and no drag recogniser; track
    // half-height 3.
    static std::shared_ptr<QXTimeSlider> initWithFrame(const platform::ui::Rect& frame);
    // Made from an interface file: an empty segment list and the drag
    // recogniser; track half-height 0 until set.
    static std::shared_ptr<QXTimeSlider> initWithCoder(const platform::ui::Rect& frame);
    explicit QXTimeSlider(const platform::ui::Rect& frame);

    void setMinValue(float value);
    void setMaxValue(float value);
    // Clamps to the range and moves the window around the value.
    void setCurrentValue(float value);
    void setTimeSegments(std::shared_ptr<Segments> segments);
    // Steps the interval one hour, five minutes, thirty minutes, one hour...
    void switchRange();
    // The whole day.
    void noneRange();

    void handlePan(platform::ui::GestureRecognizer& recognizer);
    void touchesmoved(platform::ui::GestureRecognizer& recognizer);
    void touchesended(platform::ui::GestureRecognizer& recognizer);
    void touchescancelled(platform::ui::GestureRecognizer& recognizer) { touchesended(recognizer); }

    float minValue() const { return m_minValue; }
    float maxValue() const { return m_maxValue; }
    float currentValue() const { return m_currentValue; }
    float curMinValue() const { return m_curMinValue; }
    float curMaxValue() const { return m_curMaxValue; }
    int32_t m_emInterval() const { return m_interval; }
    int32_t m_nTimeInterval() const { return m_timeInterval; }
    const std::shared_ptr<Segments>& timeSegments() const { return m_segments; }
    // Held strongly; the screen that owns the slider drops it when it leaves.
    const std::shared_ptr<QXTimeSliderDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<QXTimeSliderDelegate> delegate) { m_delegate = std::move(delegate); }
    float nProgressHeight() const { return _nProgressHeight; }
    void setNProgressHeight(float value) { _nProgressHeight = value; }
    const platform::ui::Color& lineColor() const { return m_lineColor; }
    void setLineColor(const platform::ui::Color& color) { m_lineColor = color; }
    const platform::ui::Color& progressColor() const { return m_progressColor; }
    void setProgressColor(const platform::ui::Color& color) { m_progressColor = color; }
    const platform::ui::Color& progressRemainingColor() const { return m_progressRemainingColor; }
    void setProgressRemainingColor(const platform::ui::Color& color) { m_progressRemainingColor = color; }
    bool bStartTouch() const { return m_bStartTouch; }
    platform::ui::Point thumStartPoint() const { return thumStartPoint_; }
    uint64_t thumImageWith() const { return thumImageWith_; }
    uint64_t thumImageHeight() const { return thumImageHeight_; }

    void drawRect(const platform::ui::Rect& rect) override;
    void describe(platform::ui::Description& d) const override;

private:
    void loadThumb();
    // The value under a touch at x, or nothing for the exact track ends.
    bool valueAt(double x, float& value) const;

    std::shared_ptr<platform::ui::Image> thumImage_;
    uint64_t thumImageWith_ = 0;
    uint64_t thumImageHeight_ = 0;
    platform::ui::Point thumStartPoint_;
    float m_minValue = 0, m_maxValue = 0, m_curMinValue = 0, m_curMaxValue = 0, m_currentValue = 0;
    platform::ui::Color m_lineColor;
    platform::ui::Color m_progressRemainingColor;
    platform::ui::Color m_progressColor;
    std::shared_ptr<Segments> m_segments;
    std::shared_ptr<QXTimeSliderDelegate> m_delegate;
    bool m_bStartTouch = false;
    int32_t m_interval = 0;
    int32_t m_timeInterval = 3600;
    float _nProgressHeight = 0;
};

}  // namespace talvo::app
