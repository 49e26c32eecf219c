/*
 * Maps a recording's absolute times onto a slider that counts seconds from zero. The start must be
 * set before the end, because the slider's range is their difference. Playback progress then moves
 * the thumb, while a drag moves a time bubble and, on release, may turn the slider value back into
 * an absolute time for the delegate.
 */
#include "app/door/DoorPlayTimeSliderBar.h"

#include <cmath>

#include "app/core/QXPublicFun.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;

namespace {
const char kNoTime[] = "00:00:00";
}

DoorPlayTimeSliderBar::DoorPlayTimeSliderBar(ui::Rect frame) : ui::View(frame)
{
    createSubViews();
}

void DoorPlayTimeSliderBar::createSubViews()
{
    mPopoverView = std::make_shared<DoorPopoverView>(ui::Rect{0, -20, 76, 34});
    mPopoverView->setHidden(true);
    mTimeSlider = std::make_shared<ui::Slider>();
    mTimeSlider->setMinimumValue(0);
    mTimeSlider->setMaximumValue(0);
    mTimeSlider->addTarget([this](ui::Control& c) { touchDown(c); }, ui::kControlEventTouchDown);
    mTimeSlider->addTarget([this](ui::Control& c) { valueChanged(c); }, ui::kControlEventValueChanged);
    // All three ways a touch can finish lead to the same handler, so the bubble is hidden even
    // when the finger leaves the slider or the touch is cancelled.
    mTimeSlider->addTarget([this](ui::Control& c) { touchUp(c); }, ui::kControlEventTouchUpInside |
                                                                       ui::kControlEventTouchUpOutside |
                                                                       ui::kControlEventTouchCancel);
    auto label = [] {
        auto l = std::make_shared<ui::Label>();
        l->setText(kNoTime);
        l->setTextAlignment(ui::TextAlignment::Center);
        l->setFont(ui::Font::systemFontOfSize(14));
        l->setBackgroundColor(ui::Color::clearColor());
        return l;
    };
    mStartTimeLabel = label();
    mEndTimeLabel = label();
    addSubview(mTimeSlider);
    addSubview(mStartTimeLabel);
    addSubview(mEndTimeLabel);
    // Added last so that the bubble is drawn over the slider and labels.
    addSubview(mPopoverView);
}

void DoorPlayTimeSliderBar::layoutSubviews()
{
    ui::View::layoutSubviews();
    const double w = bounds().width(), h = bounds().height();
    // The 140 leaves 70 for each label: a bar 320 wide gets a slider 180 wide, running from 70 to
    // 250.
    mTimeSlider->setFrame({0, 0, w - 140, h - 10});
    mTimeSlider->setCenter({w / 2, h / 2});
    mStartTimeLabel->setFrame({0, 0, 70, h});
    mEndTimeLabel->setFrame({w - 70, 0, 70, h});
}

void DoorPlayTimeSliderBar::setStartTime(double t)
{
    m_startTime = t;
    mStartTimeLabel->setText(QXPublicFun::stringBeginWithHourOfTime(t));
    mTimeSlider->setMinimumValue(0);
}

void DoorPlayTimeSliderBar::setEndTime(double t)
{
    // With a start of 1000, an end of 1060 gives a slider range of 0 to 60. An end before the
    // start, or one that is not positive, clears the bar, start time included.
    if (t >= m_startTime && t > 0) {
        m_endTime = t;
        mEndTimeLabel->setText(QXPublicFun::stringBeginWithHourOfTime(t));
        mTimeSlider->setMaximumValue(t - m_startTime);
        mTimeSlider->setEnabled(true);
        return;
    }
    resetTimeSlider();
    m_endTime = m_startTime;
    mTimeSlider->setMaximumValue(mTimeSlider->minimumValue());
}

void DoorPlayTimeSliderBar::updateTimeSlider(double t)
{
    // Recorded even while a finger holds the thumb, since the release compares against the latest
    // play position.
    m_oldValue = t - m_startTime;
    // Leaves the thumb under the finger during a drag, except when playback is exactly at the
    // start.
    if (mTimeSlider->isTouchInside() && m_oldValue != 0) return;
    mTimeSlider->setValue(t - m_startTime);
}

void DoorPlayTimeSliderBar::resetTimeSlider()
{
    m_startTime = 0;
    m_endTime = 0;
    mTimeSlider->setMinimumValue(0);
    mTimeSlider->setMaximumValue(0);
    mTimeSlider->setValue(0);
    mStartTimeLabel->setText(kNoTime);
    mEndTimeLabel->setText(kNoTime);
}

void DoorPlayTimeSliderBar::touchDown(ui::Control&)
{
    if (auto* d = m_delegate.get()) d->touchDown();
}

void DoorPlayTimeSliderBar::valueChanged(ui::Control&)
{
    if (!(m_endTime > m_startTime)) return;
    const double min = mTimeSlider->minimumValue(), max = mTimeSlider->maximumValue();
    // Guards the division below against an empty range.
    if (max <= min) return;
    mPopoverView->setHidden(false);
    const ui::Rect s = mTimeSlider->frame();
    // The thumb's centre travels from 10 inside one end to 10 inside the other. For a slider at 70
    // and 180 wide, value 30 of 60 gives 70 + 160 * 0.5 + 10 = 160, the middle of the bar.
    const double x = s.origin.x + (s.width() - 20) * (mTimeSlider->value() - min) / (max - min) + 10;
    mPopoverView->setCenter({x, bounds().height() / 2 - 35});
    mPopoverView->label()->setText(QXPublicFun::stringBeginWithHourOfTime(m_startTime + mTimeSlider->value()));
}

void DoorPlayTimeSliderBar::touchUp(ui::Control&)
{
    auto* d = m_delegate.get();
    if (d) d->touchUp();
    mPopoverView->setHidden(true);
    const float distance = static_cast<float>(std::fabs(m_oldValue - mTimeSlider->value()));
    // With a start of 1000 and playback at 12, releasing at 12.4 seeks nowhere, while releasing at
    // 20.7 seeks to 1020. The delegate hears of the release before the seek.
    if (distance > 0.5f && d) d->seekAtTime(m_startTime + std::trunc(mTimeSlider->value()));
}

}  // namespace talvo::app
