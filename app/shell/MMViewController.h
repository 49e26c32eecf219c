// The base of the app's plain pages: each visit is a timed usage-analytics
// event named after the page's class, from will-appear to did-disappear
// (while analytics runs).
#pragma once

#include <string>

#include "platform/ui/ViewController.h"

namespace talvo::app {

class MMViewController : public platform::ui::ViewController {
public:
    // The class name, the name of the page's timed event.
    virtual std::string className() const { return "MMViewController"; }

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;
};

}  // namespace talvo::app
