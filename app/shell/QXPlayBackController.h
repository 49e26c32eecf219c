// The playback container page (video and picture tabs). Until its own
// screen comes, the page shows its title and has the menu button that
// opens or closes the home menu.
#pragma once

#include "app/shell/QXSecondLevelViewController.h"

namespace talvo::app {

class QXPlayBackController : public QXSecondLevelViewController {
public:
    std::string className() const override { return "QXPlayBackController"; }
    void viewDidLoad() override;
};

}  // namespace talvo::app
