// The camera mode's pages that come from the library above the shell (the
// live preview): the live page at the centre of the drawer, the home menu's
// e-map list and the favourites page's channel picker, and telling the live
// page to leave the live module. That library registers its makers once at
// start-up (installLivePages in app/live/LivePages.h); the shell reaches the
// pages only through them.
#pragma once

#include <functional>
#include <memory>

namespace talvo::platform::ui {
class ViewController;
}

namespace talvo::app {

struct CameraModePages {
    // The live page, the centre of the camera mode's drawer.
    std::function<std::shared_ptr<platform::ui::ViewController>()> makeLivePage;
    // The e-map list page of the home menu.
    std::function<std::shared_ptr<platform::ui::ViewController>()> makeEmapsPage;
    // The channel picker the favourites page pushes to add channels.
    std::function<std::shared_ptr<platform::ui::ViewController>()> makeChannelPicker;
    // Tells the page to leave the live module when it is the live page;
    // any other page is left alone.
    std::function<void(platform::ui::ViewController&)> leaveLiveModule;
};

// Registers the makers (main thread, before the app launches); they stay for
// the process, across platform starts.
void setCameraModePages(CameraModePages pages);
// The registered makers; members not registered are empty.
const CameraModePages& cameraModePages();

// The shell's uses of them, harmless when nothing is registered: no page
// (null), nothing left.
std::shared_ptr<platform::ui::ViewController> makeLivePage();
std::shared_ptr<platform::ui::ViewController> makeEmapsPage();
std::shared_ptr<platform::ui::ViewController> makeChannelPicker();
void leaveLiveModule(platform::ui::ViewController* page);

}  // namespace talvo::app
