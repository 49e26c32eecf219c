// The ringing screen of an incoming door call, shown as the window's root:
// the station's name, the ring "b.caf" played once, answer and hang-up.
// Either button, or the ring's end, puts the app's root back. While it
// rings it follows the station's call states (a subscription made off the
// main thread): a call the station ends before it is answered ("Idle" or
// "Disconnect", or already so when the subscription is made) ends the
// screen as the ring's end does, instead of ringing on for a caller who
// has gone.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>
#include <string>

#include "app/shell/MMViewController.h"

namespace talvo::platform::ui {
class Button;
class Label;
}  // namespace talvo::platform::ui

namespace talvo::app {

class DoorEvent;

class DoorCallingViewController : public MMViewController {
public:
    DoorCallingViewController();
    ~DoorCallingViewController() override;
    std::string className() const override { return "DoorCallingViewController"; }

    void setPEvent(std::shared_ptr<DoorEvent> event) { m_pEvent = std::move(event); }
    const std::shared_ptr<DoorEvent>& pEvent() const { return m_pEvent; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewDidAppear(bool animated) override;
    // Portrait only; the older per-orientation query also accepts upside down.
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation orientation) const override
    {
        return orientation == platform::ui::InterfaceOrientation::Portrait ||
               orientation == platform::ui::InterfaceOrientation::PortraitUpsideDown;
    }

    void answer();
    void hangup();
    void swith2RootWithAnimation(bool animated);
    // The ring's end, played through or not.
    void audioPlayerDidFinishPlaying();
    // The station ended the call (main thread): as the ring's end.
    void callEndedByStation();
    // Whether the station's call states are followed (the subscription is
    // made), for tests.
    bool followsCallStates() const;

private:
    class RingEnd;
    class CallWatch;
    void watchCallStates();
    void stopWatching();
    std::shared_ptr<DoorEvent> m_pEvent;
    std::shared_ptr<platform::ui::Button> m_hangup;
    std::shared_ptr<platform::ui::Button> m_answer;
    std::shared_ptr<platform::ui::Label> deviceName;
    std::shared_ptr<RingEnd> m_ringEnd;
    std::shared_ptr<CallWatch> m_watch;
    bool m_closed = false;
};

}  // namespace talvo::app
