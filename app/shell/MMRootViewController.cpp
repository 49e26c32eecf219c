/*
 * Holds the one root navigation of a run, lays overlays over its view and swaps the splash in. An
 * overlay is found again by its tag alone, so showing and dismissing must use the same type; no
 * other record is kept. The splash is no overlay: it replaces the window's root controller, which
 * needs a current delegate with a window.
 */
#include "app/shell/MMRootViewController.h"

#include "app/core/Palette.h"
#include "app/shell/MMMenuViewController.h"
#include "app/shell/SplashViewController.h"
#include "app/shell/iVelmoAppDelegate_Phone.h"
#include "platform/foundation/Platform.h"
#include "platform/ui/Control.h"
#include "platform/ui/Layer.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {
// Both the reset hook and shareInstance reach the pointer through this function, which creates it
// empty on first use.
std::shared_ptr<MMRootViewController>& instance()
{
    static std::shared_ptr<MMRootViewController> root;
    return root;
}
}  // namespace

std::shared_ptr<MMRootViewController> MMRootViewController::shareInstance()
{
    static bool hooked = [] {
        fd::Platform::addResetHook([] { instance().reset(); });
        return true;
    }();
    (void)hooked;
    if (!instance()) instance() = std::make_shared<MMRootViewController>();
    return instance();
}

MMRootViewController::MMRootViewController() : NavigationController(std::make_shared<MMMenuViewController>()) {}

std::shared_ptr<ui::View> MMRootViewController::showModelViewType(int type, std::function<void()> selctor)
{
    auto overlay = std::make_shared<ui::View>(view().bounds());
    overlay->setBackgroundColor(MMColor::modelBgColor());
    overlay->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    // Type 0 becomes tag 79 and type 3 becomes 82, which keeps type 0 apart from views left at the
    // default tag 0.
    overlay->setTag(type + kOverlayTagOffset);
    view().addSubview(overlay);
    if (selctor) {
        // Added before the overlay is returned, so views the caller adds later lie above the
        // button and get their touches first.
        auto button = std::make_shared<ui::Button>(overlay->bounds(), ui::ButtonType::Custom);
        button->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
        button->setBackgroundColor(ui::Color::clearColor());
        button->addTarget([selctor = std::move(selctor)](ui::Control&) { selctor(); }, ui::kControlEventTouchUpInside);
        overlay->addSubview(button);
    }
    return overlay;
}

void MMRootViewController::dismissModelView(int type)
{
    for (const auto& sub : view().subviews())
        if (sub->tag() == type + kOverlayTagOffset) {
            sub->removeFromSuperview();
            // One overlay goes per call: two shown with the same type need two calls.
            return;
        }
}

void MMRootViewController::showSplashScreen(bool animated)
{
    auto* app = iVelmoAppDelegate_Phone::current();
    if (!app || !app->window) return;
    app->window->setRootViewController(std::make_shared<SplashViewController>());
    if (animated)
        app->window->layer().addAnimation(ui::LayerAnimation::transition("moveIn", "fromBottom"), "transition");
}

}  // namespace talvo::app
