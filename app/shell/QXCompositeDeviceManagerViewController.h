// The device manager container page (device list, accounts, adding a
// device). Until its own screen comes, the page shows its title and has
// the menu button that opens or closes the home menu.
#pragma once

#include "app/shell/QXSecondLevelViewController.h"

namespace talvo::app {

class QXCompositeDeviceManagerViewController : public QXSecondLevelViewController {
public:
    std::string className() const override { return "QXCompositeDeviceManagerViewController"; }
    void viewDidLoad() override;
};

}  // namespace talvo::app
