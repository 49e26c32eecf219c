// The door-station mode's root: hosts its three module screens (0 live,
// 1 door files, 2 door events) as child screens and shows one at a time; a
// title button in the navigation bar opens the drop-down menu that switches
// the module, the left button leaves door mode. An answered door call lands
// here and goes on to the live module.
//
// The shell's main menu pushes it through the door mode's makers
// (installDoorMode in app/door/DoorMode.h).
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/MMViewController.h"
#include "platform/foundation/Value.h"

namespace talvo::platform::ui {
class Button;
}

namespace talvo::app {

class DoorRootMenuView;

class DoorRootMenuViewDelegate {
public:
    virtual ~DoorRootMenuViewDelegate() = default;
    virtual void moveFromOldModuleController(int64_t oldIndex, int64_t newIndex) = 0;
    virtual void dismissSelf() = 0;
};

class DoorRootViewController : public MMViewController, public DoorRootMenuViewDelegate {
public:
    DoorRootViewController();
    ~DoorRootViewController() override;
    std::string className() const override { return "DoorRootViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    unsigned supportedInterfaceOrientations() const override;
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;

    void back();
    void menuButtonClick();
    void switchMenuModuleViewStautas(bool animated);
    void dismissSelf() override;
    void moveFromOldModuleController(int64_t oldIndex, int64_t newIndex) override;
    // The door event of an answered call (a `DoorEvent` object).
    void processCalling(const platform::foundation::Value& event);

    int64_t mCurrentType = 0;
    bool bShowMenu = false;
    const std::vector<std::string>& moduleTitles() const { return mModuluTitleArray; }
    DoorRootMenuView* menuView() const { return mMenuView.get(); }
    platform::ui::Button* menuButton() const { return mMenuButton.get(); }
    // The events handed over so far.
    const std::vector<platform::foundation::Value>& calls() const { return m_calls; }

private:
    void initSource();
    void setMenuTitle();

    std::shared_ptr<platform::ui::Button> mMenuButton;
    std::shared_ptr<DoorRootMenuView> mMenuView;
    std::vector<std::string> mModuluTitleArray;
    std::vector<platform::foundation::Value> m_calls;
};

}  // namespace talvo::app
