// The local files page (pictures and videos). Until its own screen comes,
// the page shows its title and has the menu button that opens or closes
// the home menu.
#pragma once

#include "app/shell/QXSecondLevelViewController.h"

namespace talvo::app {

class QXCapturesBrowserViewcontroller : public QXSecondLevelViewController {
public:
    std::string className() const override { return "QXCapturesBrowserViewcontroller"; }
    void viewDidLoad() override;
};

}  // namespace talvo::app
