// The More page (settings, app lock, help, about, feedback). Until its
// own screen comes, the page shows its title and has the menu button that
// opens or closes the home menu.
#pragma once

#include <memory>

#include "app/shell/MMViewController.h"

namespace talvo::platform::ui {
class Image;
}

namespace talvo::app {

class QXMoreViewController : public MMViewController {
public:
    std::string className() const override { return "QXMoreViewController"; }
    void viewDidLoad() override;
    // The icon of its home menu entry.
    std::shared_ptr<const platform::ui::Image> rowImage;
};

}  // namespace talvo::app
