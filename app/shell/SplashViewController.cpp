/*
 * Builds the introduction and leaves it again. viewDidLoad lays four pictures side by side in a
 * paging scroll view and puts the indicator and buttons above it, so they stay in place while the
 * pictures move. Each scroll callback works out the page from the offset and updates the indicator
 * and the start button. Both buttons end in start(), which swaps the window's root controller with
 * a fade.
 */
#include "app/shell/SplashViewController.h"

#include <cmath>
#include <cstdio>

#include "app/core/Palette.h"
#include "app/shell/MMRootViewController.h"
#include "app/shell/ShellSupport.h"
#include "app/shell/iVelmoAppDelegate_Phone.h"
#include "platform/ui/Control.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace {

// Both buttons are made here and differ only in frame and image. The weak pointer keeps the
// button's handler from owning the page that holds the button.
std::shared_ptr<ui::Button> splashButton(ui::Rect frame, const std::string& image, std::weak_ptr<ui::Responder> weak)
{
    auto button = std::make_shared<ui::Button>(frame, ui::ButtonType::Custom);
    button->setTitleColor(HexColor::common_button_text22_white(), ui::kControlStateNormal);
    // While this button is being touched, other views in the window get no touches, so a tap can't
    // be mixed with a swipe.
    button->setExclusiveTouch(true);
    button->setImage(bundleImage(image), ui::kControlStateNormal);
    button->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::dynamic_pointer_cast<SplashViewController>(weak.lock())) self->start();
        },
        ui::kControlEventTouchUpInside);
    return button;
}

}  // namespace

void SplashViewController::viewDidLoad()
{
    MMViewController::viewDidLoad();
    auto& root = view();
    ui::Rect bounds = root.bounds();
    double w = bounds.width(), h = bounds.height();
    ui::Point centre{w / 2, h / 2};
    splashScrollView = std::make_shared<ui::ScrollView>(bounds);
    splashScrollView->setDelegate(this);
    splashScrollView->setPagingEnabled(true);
    splashScrollView->setShowsHorizontalScrollIndicator(false);
    splashScrollView->setShowsVerticalScrollIndicator(false);
    root.addSubview(splashScrollView);
    for (int i = 0; i < 4; ++i) {
        char name[32];
        // The numbers start at 1 and have two digits, so i = 0 gives "splashscreen01"; the 32
        // characters leave ample room.
        std::snprintf(name, sizeof name, "%s%02d", "splashscreen", i + 1);
        auto image = bundleImage(name);
        auto picture = std::make_shared<ui::ImageView>(image);
        // A missing image gives a picture of zero size, and its page stays empty while the others
        // keep their places.
        ui::Size size = image ? image->size() : ui::Size();
        picture->setFrame(ui::Rect(0, 0, size.width / 2, size.height / 2));
        // Each picture is centred one screen width after the last: at a width of 320 the centres
        // are at 160, 480, 800 and 1120.
        picture->setCenter(ui::Point{centre.x + w * i, centre.y});
        splashScrollView->addSubview(picture);
    }
    // The height equals the view's own, so the pages only scroll sideways.
    splashScrollView->setContentSize(ui::Size{4 * w, h});
    pageController = std::make_shared<ui::PageControl>(ui::Rect(100, h - 20, 120, 10));
    pageController->setNumberOfPages(4);
    pageController->setCurrentPage(0);
    root.addSubview(pageController);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    startButton = splashButton(ui::Rect(97, h - 64, 126, 36), "splashscreen_body_btn_n", weak);
    // Hidden until scrollViewDidScroll reports the last page.
    startButton->setHidden(true);
    root.addSubview(startButton);
    root.addSubview(splashButton(ui::Rect(w - 50, 30, 30, 17), "splashscreen_body_skip_n", weak));
}

void SplashViewController::viewWillAppear(bool animated)
{
    MMViewController::viewWillAppear(animated);
    ui::StatusBar::setHidden(true);
}

void SplashViewController::viewWillDisappear(bool animated)
{
    MMViewController::viewWillDisappear(animated);
    // The status bar belongs to the whole application, so it has to be shown again for the screens
    // that follow.
    ui::StatusBar::setHidden(false);
}

void SplashViewController::scrollViewDidScroll(ui::ScrollView& scrollView)
{
    double w = scrollView.frame().width();
    // Guards the division below against a view that has no width yet.
    if (w <= 0) return;
    double x = scrollView.contentOffset().x;
    // Rounds to the nearest page, changing at the half-way point. At a width of 320, x = 0 gives
    // floor(-0.5) + 1 = 0, x = 799 gives 2 and x = 800 gives 3. A plain cast would cut -0.5 to 0
    // and show page 1 at the start.
    long page = static_cast<long>(std::floor((x - w / 2) / w)) + 1;
    if (pageController) pageController->setCurrentPage(page);
    if (startButton) startButton->setHidden(page < 3);
}

void SplashViewController::start()
{
    auto* app = iVelmoAppDelegate_Phone::current();
    if (!app || !app->window) return;
    // The root controller is a shared instance, so its navigation state is kept and not built
    // anew.
    app->window->setRootViewController(MMRootViewController::shareInstance());
    app->window->layer().addAnimation(ui::LayerAnimation::transition("fade", "fromBottom"), "transition");
}

}  // namespace talvo::app
