/*
 * Offers the two modes and pushes the chosen one on the root navigation, where this page lies at
 * the bottom and the mode at index 1. Button taps, the reopening of the last mode while loading,
 * and an answered door call all work on that stack. The opening methods share needAnimation:
 * loading clears it before an automatic opening, and the opening sets it again after its push. The
 * mode number, 1 for cameras and 2 for door stations, is saved only once the mode has been pushed.
 */
#include "app/shell/MMMenuViewController.h"

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXPushAlarmCenter.h"
#include "app/shell/CameraModePages.h"
#include "app/shell/DoorModePages.h"
#include "app/shell/QXHomeViewController.h"
#include "app/shell/ShellSupport.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Control.h"
#include "platform/ui/Drawer.h"
#include "platform/ui/Font.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

std::shared_ptr<ui::Label> modeLabel(const std::string& key)
{
    auto label = std::make_shared<ui::Label>();
    label->setBackgroundColor(ui::Color::clearColor());
    label->setTextColor(HexColor::common_title_text24_white());
    label->setFont(ui::Font::systemFontOfSize(20));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setText(localized(key));
    return label;
}

}  // namespace

void MMMenuViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    // The page owns the buttons and they own their handlers, so a strong pointer in a handler
    // would keep the page alive for good.
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    fd::NotificationCenter::defaultCenter().addObserver<MMMenuViewController>(
        std::static_pointer_cast<MMMenuViewController>(shared_from_this()), "door_answerCallingNotify", fd::Value(),
        [](MMMenuViewController& self, const fd::Notification& n) { self.handleCalling(n); });
    view().setBackgroundColor(patternColor("door_mainmenu_bg"));
    auto makeButton = [&](const char* normal, const char* highlighted, void (MMMenuViewController::*action)()) {
        auto button = std::make_shared<ui::Button>(ui::Rect(), ui::ButtonType::Custom);
        button->setImage(bundleImage(normal), ui::kControlStateNormal);
        button->setImage(bundleImage(highlighted), ui::kControlStateHighlighted);
        button->addTarget(
            [weak, action](ui::Control&) {
                if (auto self = std::dynamic_pointer_cast<MMMenuViewController>(weak.lock())) ((*self).*action)();
            },
            ui::kControlEventTouchUpInside);
        // While one button is held the other takes no touch, so two fingers cannot open both
        // modes.
        button->setExclusiveTouch(true);
        return button;
    };
    cctvBtn = makeButton("door_mainmenu_camera_n", "door_mainmenu_camera_h", &MMMenuViewController::cctvFunction);
    cctvLabel = modeLabel("mian_menu_camera");
    doorBtn = makeButton("door_mainmenu_door_n", "door_mainmenu_door_h", &MMMenuViewController::doorFunction);
    doorLabel = modeLabel("mian_menu_door");
    for (const std::shared_ptr<ui::View>& v :
         {std::static_pointer_cast<ui::View>(cctvBtn), std::static_pointer_cast<ui::View>(cctvLabel),
          std::static_pointer_cast<ui::View>(doorBtn), std::static_pointer_cast<ui::View>(doorLabel)})
        view().addSubview(v);

    auto& settings = QXConfigration::shareInstance();
    // The stored settings are read before the mode is asked for. With a value other than 1 or 2
    // nothing is pushed and the chooser stays.
    settings.getConfigFile();
    if (settings.nCurrentControllerIndex() == 1) {
        needAnimation = false;
        cctvFunction();
    } else if (settings.nCurrentControllerIndex() == 2) {
        needAnimation = false;
        doorFunction();
    }
    // navigationController() gives a plain pointer; the alarm centre is handed a shared one, made
    // from the object itself.
    if (auto* navigation = navigationController())
        QXPushAlarmCenter::shareInstance().setRootNavi(
            std::static_pointer_cast<ui::NavigationController>(navigation->shared_from_this()));
}

void MMMenuViewController::viewDidLayoutSubviews()
{
    MMViewController::viewDidLayoutSubviews();
    double w = view().frame().width(), h = view().frame().height();
    double x = (w - kButtonSide) / 2;
    // The camera button is centred in the upper half and the rest hangs from it. At a height of
    // 568, cctvY is (284 - 136) / 2 = 74 and doorY is 74 + 136 + 65 = 275; the labels then start
    // at 220 and 421, ten points under their buttons.
    double cctvY = (h / 2 - kButtonSide) / 2;
    double doorY = cctvY + kButtonSide + 65;
    cctvBtn->setFrame(ui::Rect(x, cctvY, kButtonSide, kButtonSide));
    doorBtn->setFrame(ui::Rect(x, doorY, kButtonSide, kButtonSide));
    cctvLabel->setFrame(ui::Rect(0, cctvY + kButtonSide + 10, w, 26));
    doorLabel->setFrame(ui::Rect(0, doorY + kButtonSide + 10, w, 26));
}

void MMMenuViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    hideBar();
}

// Runs at each appearance, and also before an unanimated camera opening. Without a navigation it
// does nothing.
void MMMenuViewController::hideBar()
{
    if (auto* navigation = navigationController()) {
        navigation->setNavigationBarHidden(true, false);
        navigation->navigationBar().setHidden(true);
    }
}

void MMMenuViewController::remember(int mode)
{
    auto& settings = QXConfigration::shareInstance();
    // Reopening the stored mode at the start ends here, so it does not write the settings file
    // again.
    if (settings.nCurrentControllerIndex() == mode) return;
    settings.setNCurrentControllerIndex(mode);
    settings.saveConfigFile();
}

// Builds two levels of navigation: the live page gets its own navigation as the drawer's centre,
// and the drawer as a whole is pushed on the root. A missing root or live page ends the method
// before anything is pushed or remembered.
void MMMenuViewController::cctvFunction()
{
    auto* root = navigationController();
    if (!root) return;
    auto live = makeLivePage();
    if (!live) return;
    auto centre = std::make_shared<ui::NavigationController>(live);
    auto home = std::make_shared<QXHomeViewController>();
    auto drawer = std::make_shared<ui::DrawerController>(centre, home);
    drawer->setCenterHiddenInteractionMode(ui::CenterHiddenInteractionMode::None);
    // No gesture opens the drawer, so it has to be opened from code; a tap on the centre or its
    // navigation bar closes it.
    drawer->setOpenDrawerGestureModeMask(ui::kDrawerGestureNone);
    drawer->setCloseDrawerGestureModeMask(ui::kDrawerGestureTapCenterView | ui::kDrawerGestureTapNavigationBar);
    drawer->setShouldStretchDrawer(false);
    // iOS has the interactive pop gesture from version 7 on, so 6.x must not reach this call.
    if (fd::Device::systemVersionNumber() > 6.9) centre->setInteractivePopGestureEnabled(false);
    styleNavigationBar(*centre);
    centre->view().setBackgroundColor(HexColor::colour_app_background_n());
    // The menu gets the centre navigation, not the root one that holds the drawer.
    home->setNavi(centre);
    // An unanimated opening comes from viewDidLoad, before viewWillAppear has had its turn to hide
    // the bar.
    if (!needAnimation) hideBar();
    root->pushViewController(drawer, needAnimation);
    needAnimation = true;
    remember(1);
}

void MMMenuViewController::doorFunction()
{
    auto* root = navigationController();
    if (!root) return;
    auto door = makeDoorRoot();
    if (!door) return;
    root->pushViewController(door, needAnimation);
    needAnimation = true;
    remember(2);
}

// Brings the stack to the chooser with a door root above it, then passes the call on later. With
// chooser, door root and a further page, only the further page goes; with chooser and camera
// drawer, the drawer goes and a new door root is pushed. The remembered mode is not changed by a
// call.
void MMMenuViewController::handleCalling(const fd::Notification& notification)
{
    auto* root = navigationController();
    if (!root) return;
    auto stack = root->viewControllers();
    if (stack.size() > 1) {
        if (isDoorRoot(stack[1].get()))
            root->popToViewController(stack[1].get(), false);
        else root->popToRootViewControllerAnimated(false);
    }
    // The stack is read again because the pop above may have left the chooser alone; a door root
    // that was kept makes the size 2 and is not doubled.
    if (root->viewControllers().size() == 1)
        if (auto door = makeDoorRoot()) root->pushViewController(door, false);
    std::weak_ptr<ui::ViewController> weakRoot = std::static_pointer_cast<ui::ViewController>(root->shared_from_this());
    // The event is copied into the closure since the notification is only a reference for this
    // call, and the navigation is held weakly so that the wait does not prolong its life.
    fd::dispatchAfterMain(kCallHandOverDelay, [weakRoot, event = notification.object] {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(weakRoot.lock());
        if (!navigation) return;
        auto pages = navigation->viewControllers();
        // The stack may have changed in the meantime: only a door-station
        // root takes the call.
        if (pages.size() < 2) return;
        handOverDoorCall(pages[1].get(), event);
    });
}

}  // namespace talvo::app
