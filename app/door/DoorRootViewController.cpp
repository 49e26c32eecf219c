// The door-station root (declared with the shell in
// app/door/DoorRootViewController.h).
#include "app/door/DoorRootViewController.h"

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXPubfun.h"
#include "app/door/DoorEvent.h"
#include "app/door/DoorEventListViewController.h"
#include "app/door/DoorLivePreViewController.h"
#include "app/door/DoorLoclFileViewController.h"
#include "app/door/DoorRootMenuView.h"
#include "app/shell/UIButtonML.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

constexpr double kMenuDuration = 0.3;
constexpr unsigned kFlipFromLeft = 1u << 20;

}  // namespace

DoorRootViewController::DoorRootViewController() = default;

// The button sits in the navigation bar and the menu in the navigation controller's view, so
// neither goes away with this controller's own view. Left there, the button would still call a
// handler holding a plain pointer to a destroyed controller.
DoorRootViewController::~DoorRootViewController()
{
    if (mMenuButton) mMenuButton->removeFromSuperview();
    if (mMenuView) mMenuView->removeFromSuperview();
}

void DoorRootViewController::initSource()
{
    // A second call must not append the titles again: their positions are the module indices that
    // setMenuTitle looks up.
    if (!mModuluTitleArray.empty()) return;
    for (const char* key : {"fun_preview", "fun_playback", "fun_event_list"})
        mModuluTitleArray.push_back(QXPubfun::DPLocalizedString(key));
}

void DoorRootViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    initSource();
    // The order fixes the module indices: the menu tags, the titles and processCalling, which
    // expects the live module at 0, all depend on it.
    std::vector<std::shared_ptr<ui::ViewController>> modules = {std::make_shared<DoorLivePreViewController>(),
                                                                std::make_shared<DoorLoclFileViewController>(),
                                                                std::make_shared<DoorEventListViewController>()};
    // All three become children now, but only the first one's view is added here; the others come
    // in through moveFromOldModuleController.
    for (auto& m : modules) addChildViewController(m);
    view().addSubview(modules[0]->sharedView());
    modules[0]->didMoveToParentViewController(this);

    navigationItem().setHidesBackButton(true);
    auto* navigation = navigationController();
    if (navigation) navigation->setNavigationBarHidden(false, false);

    auto backButton = std::make_shared<ui::Button>(ui::Rect{0, 0, 32, 32});
    backButton->setBackgroundImage(ui::Image::imageNamed("door_livepreview_title_mainmenu_n"), ui::kControlStateNormal);
    backButton->setBackgroundImage(ui::Image::imageNamed("door_livepreview_title_mainmenu_h"),
                                   ui::kControlStateHighlighted);
    backButton->addTarget([this](ui::Control&) { back(); }, ui::kControlEventTouchUpInside);
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::withCustomView(backButton));

    mMenuButton = std::make_shared<ui::Button>(ui::Rect{0, 4, 80, 36});
    mMenuButton->titleLabel().setFont(ui::Font::systemFontOfSize(20));
    mMenuButton->addTarget([this](ui::Control&) { menuButtonClick(); }, ui::kControlEventTouchUpInside);
    // Needs both the titles from initSource and the button made just above.
    setMenuTitle();
    if (navigation) navigation->navigationBar().addSubview(mMenuButton);

    const double w = ui::Screen::bounds().width();
    // Height 0 and hidden is the closed state, matching bShowMenu being false at the start.
    mMenuView = std::make_shared<DoorRootMenuView>(ui::Rect{0, 0, w, 0});
    mMenuView->setBackgroundColor(ui::Color::clearColor());
    // shared_from_this works only when a shared_ptr already owns the controller, so the view must
    // not be loaded from the constructor. The menu keeps a weak pointer, which avoids an ownership
    // cycle.
    mMenuView->delegate = std::static_pointer_cast<DoorRootViewController>(shared_from_this());
    mMenuView->setHidden(true);
    mMenuView->setClipsToBounds(true);
    if (navigation) navigation->view().addSubview(mMenuView);
}

void DoorRootViewController::setMenuTitle()
{
    // Clamping keeps the lookup inside the three titles: a type of 5 would show title 2.
    const size_t index = static_cast<size_t>(std::clamp<int64_t>(mCurrentType, 0, 2));
    setImage_withLabel_forState_ortion(*mMenuButton, ui::Image::imageNamed("door_livepreview_title_down_n"),
                                       mModuluTitleArray.at(index), ui::kControlStateNormal, 3);
    // The title sits on the dark navigation bar: light text, as the bar's own titles.
    mMenuButton->setTitleColor(HexColor::common_title_text24_white(), ui::kControlStateNormal);
    ui::Rect f = mMenuButton->frame();
    // Centres the button on the screen: at a screen width of 320 and a button width of 80, x
    // becomes 120.
    f.origin.x = (ui::Screen::bounds().width() - f.width()) / 2;
    mMenuButton->setFrame(f);
}

void DoorRootViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    // The navigation bar is shared with other screens, so the button is shown only while this one
    // is in front; viewWillDisappear hides it again.
    if (mMenuButton && mMenuButton->isHidden()) mMenuButton->setHidden(false);
}

void DoorRootViewController::viewWillDisappear(bool animated)
{
    MMViewController::viewWillDisappear(animated);
    if (mMenuButton) mMenuButton->setHidden(true);
}

unsigned DoorRootViewController::supportedInterfaceOrientations() const
{
    const auto& children = childViewControllers();
    // The modules are added in viewDidLoad, so until then there is no child to ask and portrait is
    // the answer. Afterwards the module on show decides.
    if (!isViewLoaded() || children.size() < 3) return ui::kOrientationMaskPortrait;
    return children[static_cast<size_t>(std::clamp<int64_t>(mCurrentType, 0, 2))]->supportedInterfaceOrientations();
}

void DoorRootViewController::willRotateToInterfaceOrientation(ui::InterfaceOrientation to, double duration)
{
    MMViewController::willRotateToInterfaceOrientation(to, duration);
    // Closed without animation, so that no menu slide runs alongside the rotation.
    if (ui::isLandscape(to) && bShowMenu) switchMenuModuleViewStautas(false);
}

void DoorRootViewController::back()
{
    if (bShowMenu) switchMenuModuleViewStautas(false);
    auto& settings = QXConfigration::shareInstance();
    // The configuration is written only when the index really changes, which saves a file write on
    // the usual way out.
    if (settings.nCurrentControllerIndex() != 0) {
        settings.setNCurrentControllerIndex(0);
        settings.saveConfigFile();
    }
    if (auto* navigation = navigationController()) navigation->popToRootViewControllerAnimated(true);
}

void DoorRootViewController::menuButtonClick()
{
    // The menu was added after the bar and slides out from y 0, so without this it would pass over
    // the bar and the title button.
    if (auto* navigation = navigationController())
        navigation->view().bringSubviewToFront(&navigation->navigationBar());
    switchMenuModuleViewStautas(true);
}

// This is a toggle, not a setter: callers that mean to close must check bShowMenu first, or they
// would open a closed menu. The flag changes at once, before the animation has finished.
void DoorRootViewController::switchMenuModuleViewStautas(bool animated)
{
    if (!mMenuView) return;
    bShowMenu = !bShowMenu;
    // Must come before the animation, since a hidden view would show nothing of the slide.
    if (bShowMenu) mMenuView->setHidden(false);
    const double w = mMenuView->frame().width();
    const double h = ui::Screen::bounds().height();
    auto menu = mMenuView;
    const bool open = bShowMenu;
    if (animated) {
        // On a screen 568 high, opening ends at y 64 with height 504, and closing ends at y 0 with
        // height 0.
        ui::View::animate(
            kMenuDuration,
            [menu, open, w, h] { menu->setFrame(open ? ui::Rect{0, 64, w, h - 64} : ui::Rect{0, 0, w, 0}); },
            [this, menu](bool) {
                // Reads the flag as it is when the animation ends, not the captured value: a menu
                // reopened while it was still closing stays visible.
                if (!bShowMenu) menu->setHidden(true);
            });
        return;
    }
    if (open) {
        menu->setFrame(ui::Rect{0, 64, w, menu->frame().height()});
    } else {
        menu->setFrame(ui::Rect{0, 0, w, 0});
        menu->setHidden(true);
    }
}

void DoorRootViewController::dismissSelf()
{
    // The check keeps a repeated close request from opening the menu again through the toggle.
    if (bShowMenu) switchMenuModuleViewStautas(true);
}

void DoorRootViewController::moveFromOldModuleController(int64_t oldIndex, int64_t newIndex)
{
    const auto& children = childViewControllers();
    // An index outside the three modules (or a root without its modules)
    // would read past the child list: such a switch does nothing.
    if (oldIndex < 0 || newIndex < 0 || oldIndex > 2 || newIndex > 2 || children.size() < 3) return;
    auto from = children[static_cast<size_t>(oldIndex)];
    auto to = children[static_cast<size_t>(newIndex)];
    std::weak_ptr<DoorRootViewController> weak = std::static_pointer_cast<DoorRootViewController>(shared_from_this());
    // The type, the menu and the title change only once the transition has ended. Until then
    // mCurrentType still names the old module, while the menu view already holds the new index.
    // The weak pointer covers a controller released during the transition.
    transitionFromViewController(from, to, kMenuDuration, kFlipFromLeft, {}, [weak, newIndex](bool) {
        auto self = weak.lock();
        if (!self) return;
        // Set before setMenuTitle, which picks the title by this value.
        self->mCurrentType = newIndex;
        if (self->bShowMenu) self->switchMenuModuleViewStautas(true);
        self->setMenuTitle();
    });
}

void DoorRootViewController::processCalling(const fd::Value& event)
{
    // Recorded before any check, so the list also holds events that arrive before the modules
    // exist.
    m_calls.push_back(event);
    if (childViewControllers().empty() || !mMenuView) return;
    // Going through the menu view keeps its index in step with the root's. If the live module is
    // already current, this just closes an open menu.
    mMenuView->change2ModuleController(0);
    auto doorEvent = event.objectAs<DoorEvent>();
    auto live = std::dynamic_pointer_cast<DoorLivePreViewController>(childViewControllers()[0]);
    // The live module gets the event straight away, without waiting for the flip to end. An event
    // that yields no DoorEvent is not passed on.
    if (doorEvent && live) live->processCalling(doorEvent);
}

}  // namespace talvo::app
