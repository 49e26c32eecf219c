// The bottom panel of the door playback screen: slow down (tag 100),
// play/pause (tag 101, selected while playing) and snapshot (tag 102).
// Events to the delegate: 0 slow down, 1 snapshot, 2 play/pause became
// selected, 3 play/pause became unselected.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>

#include "platform/ui/Control.h"

namespace talvo::app {

class DoorPlaybackControlPannelDelegate {
public:
    virtual ~DoorPlaybackControlPannelDelegate() = default;
    virtual void functionButtonEvent(long event) = 0;
};

class DoorPlaybackControlPannel : public platform::ui::View {
public:
    explicit DoorPlaybackControlPannel(platform::ui::Rect frame);

    void setDelegate(DoorPlaybackControlPannelDelegate* delegate) { m_delegate = delegate; }
    void functionClick(platform::ui::Button& button);
    void updatePanelUI(long kind, bool flag);
    void updatePlayOrStopBtn(bool selected);
    void layoutSubviews() override;

    platform::ui::Button* playOrStopBtn() const { return mPlayOrStopBtn.get(); }

private:
    void createSubViews();

    std::shared_ptr<platform::ui::Button> mPlayOrStopBtn;
    std::shared_ptr<platform::ui::Button> mSnapshotBtn;
    std::shared_ptr<platform::ui::Button> mBackBtn;
    platform::ui::WeakRef<DoorPlaybackControlPannelDelegate> m_delegate;
};

}  // namespace talvo::app
