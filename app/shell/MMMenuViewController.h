// The mode chooser, root page of the root navigation: one big button per
// mode (cameras, door stations). It remembers the last mode in the settings
// store and reopens it at the next start without animation, and brings the
// door-station mode forward when a door call is answered.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>

#include "app/shell/MMViewController.h"
#include "platform/foundation/NotificationCenter.h"

namespace talvo::platform::ui {
class Button;
class Label;
}  // namespace talvo::platform::ui

namespace talvo::app {

class MMMenuViewController : public MMViewController {
public:
    std::string className() const override { return "MMMenuViewController"; }
    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    void viewWillAppear(bool animated) override;

    // Opens the camera mode: the drawer with the live page in the centre
    // and the home menu on the left.
    void cctvFunction();
    // Opens the door-station mode.
    void doorFunction();
    // A door call was answered (the notification's object is its event).
    void handleCalling(const platform::foundation::Notification& notification);

    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    std::shared_ptr<platform::ui::Button> cctvBtn;
    std::shared_ptr<platform::ui::Button> doorBtn;
    std::shared_ptr<platform::ui::Label> cctvLabel;
    std::shared_ptr<platform::ui::Label> doorLabel;
    bool needAnimation = true;

    static constexpr double kButtonSide = 136;
    // Seconds after which the answered call reaches the door-station root.
    static constexpr double kCallHandOverDelay = 2.0;

private:
    void hideBar();
    void remember(int mode);
};

}  // namespace talvo::app
