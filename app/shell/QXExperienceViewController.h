// The user-experience programme page: a switch bound to the settings'
// `bJoinExperience`, saved on every change, and a description. Usage
// analytics follow the setting from the next launch on.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>

#include "app/shell/MMViewController.h"

namespace talvo::platform::ui {
class Switch;
}

namespace talvo::app {

class QXExperienceViewController : public MMViewController {
public:
    std::string className() const override { return "QXExperienceViewController"; }
    void viewDidLoad() override;
    void switchChange(platform::ui::Switch& sender);
    void back();

    // Tag of the switch.
    static constexpr int kSwitchTag = 30;
};

}  // namespace talvo::app
