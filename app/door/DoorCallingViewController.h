// The ringing screen of an incoming door call, shown as the window's root:
// the station's name, the ring "b.caf" played once, answer and hang-up.
// Either button, or the ring's end, puts the app's root back.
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

    void answer();
    void hangup();
    void swith2RootWithAnimation(bool animated);
    // The ring's end, played through or not.
    void audioPlayerDidFinishPlaying();

private:
    class RingEnd;
    std::shared_ptr<DoorEvent> m_pEvent;
    std::shared_ptr<platform::ui::Button> m_hangup;
    std::shared_ptr<platform::ui::Button> m_answer;
    std::shared_ptr<platform::ui::Label> deviceName;
    std::shared_ptr<RingEnd> m_ringEnd;
    bool m_closed = false;
};

}  // namespace talvo::app
