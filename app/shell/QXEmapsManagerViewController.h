// The e-map list page. Until its own screen comes, the page shows its
// title and has the menu button that opens or closes the home menu.
#pragma once

#include "app/shell/QXSecondLevelViewController.h"

namespace talvo::app {

class QXEmapsManagerViewController : public QXSecondLevelViewController {
public:
    std::string className() const override { return "QXEmapsManagerViewController"; }
    void viewDidLoad() override;
};

}  // namespace talvo::app
