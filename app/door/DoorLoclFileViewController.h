// Module 1 of the door root, the door local files. Until its browser comes
// it shows its title.
#pragma once

#include "app/shell/MMViewController.h"

namespace talvo::app {

class DoorLoclFileViewController : public MMViewController {
public:
    std::string className() const override { return "DoorLoclFileViewController"; }
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
};

}  // namespace talvo::app
