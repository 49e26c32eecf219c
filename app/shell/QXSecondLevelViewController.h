// The base of the pages the home menu opens: on a phone a home button on
// the left of the bar goes back one level; the page carries its menu entry
// (title, image, id and index), set by the menu before it is shown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/MMViewController.h"

namespace talvo::platform::ui {
class Image;
}

namespace talvo::app {

class QXSecondLevelViewController : public MMViewController {
public:
    std::string className() const override { return "QXSecondLevelViewController"; }

    void viewDidLoad() override;
    void pushBack();
    void willAnimateRotationToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;
    // Pages replace it to lay out their views for an orientation.
    virtual void LayoutViews(platform::ui::InterfaceOrientation) {}
    void viewDidAppear(bool) override {}

    std::shared_ptr<const platform::ui::Image> rowImage;
    std::string rowTitle;
    int32_t rowID = 0;
    int32_t rowIndex = 0;
    std::shared_ptr<const platform::ui::Image> rowImageBig;
};

}  // namespace talvo::app
