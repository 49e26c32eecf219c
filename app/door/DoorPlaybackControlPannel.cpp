/*
 * Builds a row of three image buttons and funnels their taps through one handler, which turns the
 * button's tag into an event number for the delegate. The play button's selected state is the only
 * state kept here; taps flip it, and the owner can also set it to follow the player.
 */
#include "app/door/DoorPlaybackControlPannel.h"

#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;

DoorPlaybackControlPannel::DoorPlaybackControlPannel(ui::Rect frame) : ui::View(frame)
{
    createSubViews();
}

void DoorPlaybackControlPannel::createSubViews()
{
    setBackgroundColor(ui::Color::whiteColor());
    // The second picture belongs to the state passed in: highlighted for the buttons that only
    // react to a press, selected for the play button, which has to keep its look after the finger
    // lifts.
    auto make = [this](int tag, ui::Size size, const char* normal, const char* second, unsigned secondState) {
        auto b = std::make_shared<ui::Button>(ui::Rect{0, 0, size.width, size.height}, ui::ButtonType::Custom);
        b->setTag(tag);
        b->setBackgroundColor(ui::Color::clearColor());
        b->setBackgroundImage(ui::Image::imageNamed(normal), ui::kControlStateNormal);
        b->setBackgroundImage(ui::Image::imageNamed(second), secondState);
        b->addTarget([this](ui::Control& sender) { functionClick(static_cast<ui::Button&>(sender)); },
                     ui::kControlEventTouchUpInside);
        addSubview(b);
        return b;
    };
    mBackBtn = make(100, {40, 43}, "door_playback_body_back_n", "door_playback_body_back_h", ui::kControlStateHighlighted);
    mPlayOrStopBtn =
        make(101, {63, 63}, "door_playback_softkey_play_n", "door_playback_body_stop_h", ui::kControlStateSelected);
    mSnapshotBtn =
        make(102, {40, 43}, "door_playback_body_camera_n", "door_playback_body_camera_h", ui::kControlStateHighlighted);
}

void DoorPlaybackControlPannel::layoutSubviews()
{
    ui::View::layoutSubviews();
    const double cx = bounds().width() / 2, cy = bounds().height() / 2;
    // Half of each neighbouring button plus a gap of 20: 20 + 31.5 + 20 puts the side buttons'
    // centres 71.5 from the middle.
    const double side = mBackBtn->bounds().width() / 2 + mPlayOrStopBtn->bounds().width() / 2 + 20;
    mPlayOrStopBtn->setCenter({cx, cy});
    mBackBtn->setCenter({cx - side, cy});
    mSnapshotBtn->setCenter({cx + side, cy});
}

void DoorPlaybackControlPannel::functionClick(ui::Button& button)
{
    long event = 0;
    if (button.tag() == 102) event = 1;
    else if (button.tag() == 101) {
        // Flipped before the event is chosen, so the event reports the new state: a tap while
        // unselected sends 2.
        button.setSelected(!button.isSelected());
        event = button.isSelected() ? 2 : 3;
    }
    if (auto* d = m_delegate.get()) d->functionButtonEvent(event);
}

// Kind 2 takes the flag as it is and kind 3 inverts it, so (3, true) unselects the button; other
// kinds change nothing. The delegate is not called, so the owner can use this while handling an
// event.
void DoorPlaybackControlPannel::updatePanelUI(long kind, bool flag)
{
    if (kind == 2) updatePlayOrStopBtn(flag);
    else if (kind == 3) updatePlayOrStopBtn(!flag);
}

void DoorPlaybackControlPannel::updatePlayOrStopBtn(bool selected)
{
    mPlayOrStopBtn->setSelected(selected);
}

}  // namespace talvo::app
