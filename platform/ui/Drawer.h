// The side drawer: a centre screen with a panel screen beside it that
// slides in from the left (or right). Opening and closing take 0.35 s on the
// platform clock when animated. The screens inside reach the drawer through
// their parents. Rotation and the status bar follow the centre screen.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/ViewController.h"

namespace talvo::platform::ui {

enum class DrawerSide { None = 0, Left = 1, Right = 2 };
// What the centre does with touches while a panel is open.
enum class CenterHiddenInteractionMode { None = 0, Full = 1, NavigationBarOnly = 2 };
enum DrawerGestureMode : unsigned {
    kDrawerGestureNone = 0,
    kDrawerGesturePanningNavigationBar = 1 << 1,
    kDrawerGesturePanningCenterView = 1 << 2,
    kDrawerGestureBezelPanningCenterView = 1 << 3,
    kDrawerGestureTapNavigationBar = 1 << 4,
    kDrawerGestureTapCenterView = 1 << 5,
};

class DrawerController : public ViewController {
public:
    static constexpr double kDefaultDrawerWidth = 280;

    DrawerController(std::shared_ptr<ViewController> center, std::shared_ptr<ViewController> left,
                     std::shared_ptr<ViewController> right = nullptr);

    ViewController* centerViewController() const { return m_center.get(); }
    ViewController* leftDrawerViewController() const { return m_left.get(); }
    ViewController* rightDrawerViewController() const { return m_right.get(); }
    DrawerSide openSide() const { return m_open; }

    void openDrawerSide(DrawerSide side, bool animated, std::function<void(bool)> completion = {});
    void closeDrawerAnimated(bool animated, std::function<void(bool)> completion = {});
    void toggleDrawerSide(DrawerSide side, bool animated, std::function<void(bool)> completion = {});

    double maximumLeftDrawerWidth() const { return m_leftWidth; }
    void setMaximumLeftDrawerWidth(double w) { m_leftWidth = w; }
    void setCenterHiddenInteractionMode(CenterHiddenInteractionMode mode) { m_hiddenMode = mode; }
    CenterHiddenInteractionMode centerHiddenInteractionMode() const { return m_hiddenMode; }
    // No pan opens or closes a panel in this layer; the masks say which taps
    // on the centre close an open panel.
    void setOpenDrawerGestureModeMask(unsigned mask) { m_openMask = mask; }
    unsigned openDrawerGestureModeMask() const { return m_openMask; }
    void setCloseDrawerGestureModeMask(unsigned mask) { m_closeMask = mask; }
    unsigned closeDrawerGestureModeMask() const { return m_closeMask; }
    void setShouldStretchDrawer(bool on) { m_stretch = on; }

    // The drawer that holds a screen (through its parents), or nullptr.
    static DrawerController* drawerControllerOf(const ViewController* controller);

    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override;
    ViewController* childViewControllerForStatusBarHidden() const override { return m_center.get(); }
    void loadView() override;
    void viewWillLayoutSubviews() override;

private:
    void layoutCenter();
    void tapOnCenter();
    std::shared_ptr<ViewController> m_center;
    std::shared_ptr<ViewController> m_left;
    std::shared_ptr<ViewController> m_right;
    DrawerSide m_open = DrawerSide::None;
    double m_leftWidth = kDefaultDrawerWidth;
    CenterHiddenInteractionMode m_hiddenMode = CenterHiddenInteractionMode::NavigationBarOnly;
    unsigned m_openMask = kDrawerGestureNone;
    unsigned m_closeMask = kDrawerGestureNone;
    bool m_stretch = true;
    std::shared_ptr<View> m_shield;  // over the centre while a panel is open
    uint64_t m_serial = 0;
};

}  // namespace talvo::platform::ui
