// The live preview page, root of the camera mode's centre navigation. Until
// the live screens come it shows its title, has the menu button that opens
// or closes the home menu, shows help page 0 when it loads and counts the
// times it is told to leave the live module (`exit`).
#pragma once

#include "app/shell/MMViewController.h"

namespace talvo::app {

class QXLivePreviewViewController : public MMViewController {
public:
    std::string className() const override { return "QXLivePreviewViewController"; }
    void viewDidLoad() override;
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;

    // Leaves the live module: every window and panel closes.
    void exit() { ++m_exitCount; }
    int exitCount() const { return m_exitCount; }

private:
    int m_exitCount = 0;
};

}  // namespace talvo::app
