// The playback container page (video and picture tabs). Until its own
// screen comes, the page shows its title and has the menu button that
// opens or closes the home menu.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include "app/shell/QXSecondLevelViewController.h"

namespace talvo::app {

class QXPlayBackController : public QXSecondLevelViewController {
public:
    std::string className() const override { return "QXPlayBackController"; }
    void viewDidLoad() override;
};

}  // namespace talvo::app
