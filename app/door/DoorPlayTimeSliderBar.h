// The time slider bar of the door playback screen: the file's start and end
// times as labels either side of a slider whose value is the seconds from
// the file's start, with a time bubble over the thumb while dragging. A
// drag that ends more than half a second from the play position asks the
// delegate to seek to the start plus the whole seconds of the value.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>

#include "app/door/DoorPopoverView.h"
#include "platform/ui/Controls.h"

namespace talvo::app {

class DoorPlayTimeSliderlDelegate {
public:
    virtual ~DoorPlayTimeSliderlDelegate() = default;
    virtual void touchDown() {}
    virtual void touchUp() {}
    virtual void seekAtTime(double secondsSince1970) = 0;
};

class DoorPlayTimeSliderBar : public platform::ui::View {
public:
    explicit DoorPlayTimeSliderBar(platform::ui::Rect frame);

    void setDelegate(DoorPlayTimeSliderlDelegate* delegate) { m_delegate = delegate; }
    double mStartTime() const { return m_startTime; }
    double mEndTime() const { return m_endTime; }
    double mOldValue() const { return m_oldValue; }
    void setStartTime(double t);
    void setEndTime(double t);
    // Main thread only (the screen hops there first).
    void updateTimeSlider(double t);
    void resetTimeSlider();

    void touchDown(platform::ui::Control& slider);
    void valueChanged(platform::ui::Control& slider);
    void touchUp(platform::ui::Control& slider);
    void layoutSubviews() override;

    platform::ui::Slider& slider() const { return *mTimeSlider; }
    platform::ui::Label& startLabel() const { return *mStartTimeLabel; }
    platform::ui::Label& endLabel() const { return *mEndTimeLabel; }
    DoorPopoverView& popover() const { return *mPopoverView; }

private:
    void createSubViews();

    double m_startTime = 0;
    double m_endTime = 0;
    std::shared_ptr<DoorPopoverView> mPopoverView;
    std::shared_ptr<platform::ui::Label> mStartTimeLabel;
    std::shared_ptr<platform::ui::Label> mEndTimeLabel;
    std::shared_ptr<platform::ui::Slider> mTimeSlider;
    double m_oldValue = 0;
    platform::ui::WeakRef<DoorPlayTimeSliderlDelegate> m_delegate;
};

}  // namespace talvo::app
