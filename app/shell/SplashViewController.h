// The first-run introduction: four full-screen pictures swiped through in
// a paging scroll view, a page indicator, a skip button always there and a
// start button on the last page; both put the root navigation back as the
// window's root.
#pragma once
#ifndef TALVO_INSIDE_app_shell
#error "app_shell keeps this header to itself: include app/shell/ShellSupport.h"
#endif

#include <memory>

#include "app/shell/MMViewController.h"
#include "platform/ui/ScrollView.h"

namespace talvo::platform::ui {
class Button;
class PageControl;
}  // namespace talvo::platform::ui

namespace talvo::app {

class SplashViewController : public MMViewController, public platform::ui::ScrollViewDelegate {
public:
    std::string className() const override { return "SplashViewController"; }
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void scrollViewDidScroll(platform::ui::ScrollView& scrollView) override;
    void start();

    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }

    std::shared_ptr<platform::ui::ScrollView> splashScrollView;
    std::shared_ptr<platform::ui::PageControl> pageController;
    std::shared_ptr<platform::ui::Button> startButton;
};

}  // namespace talvo::app
