// The root navigation of the app: one instance per run, with a new mode
// chooser as its root. It is the window's root except while the splash (or
// the door-station call screen) has replaced it. It lays full-screen
// overlays over its view and shows the splash.
#pragma once

#include <functional>
#include <memory>

#include "platform/ui/Navigation.h"

namespace talvo::platform::ui {
class View;
}

namespace talvo::app {

class MMRootViewController : public platform::ui::NavigationController {
public:
    // The one instance (a new one after every platform start).
    static std::shared_ptr<MMRootViewController> shareInstance();

    // A plain overlay over the root's view, tagged type + 79, in
    // `modelBgColor`; with an action, a clear button under the caller's
    // content sends it on a tap of the free part. Returns the overlay.
    std::shared_ptr<platform::ui::View> showModelViewType(int type, std::function<void()> selctor);
    // Removes the overlay of that type, if any.
    void dismissModelView(int type);
    // The splash becomes the window's root (moving in from the bottom when
    // animated).
    void showSplashScreen(bool animated);

    MMRootViewController();

    static constexpr int kOverlayTagOffset = 79;
};

}  // namespace talvo::app
