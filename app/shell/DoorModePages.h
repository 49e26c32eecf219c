// The door-station mode, which comes from the library above the shell: its
// root page (the main menu pushes it, an answered call lands on it), the
// door station's store opened at launch and the door push intake offered
// the payloads the camera mode declines. That library registers its makers
// once at start-up (installDoorMode in app/door/DoorMode.h); the shell
// reaches the mode only through them.
#pragma once

#include <functional>
#include <memory>

namespace talvo::platform::foundation {
class Value;
}

namespace talvo::platform::ui {
class ViewController;
}

namespace talvo::app {

struct DoorModePages {
    // The door-station root page.
    std::function<std::shared_ptr<platform::ui::ViewController>()> makeRoot;
    // Whether the page is a door-station root.
    std::function<bool(const platform::ui::ViewController&)> isRoot;
    // Hands the door event of an answered call to the page when it is a
    // door-station root; any other page is left alone.
    std::function<void(platform::ui::ViewController&, const platform::foundation::Value&)> handOverCall;
    // Creates and loads the door station's tables (launch).
    std::function<void()> openStore;
    // Offers the door intake a push payload; true when it became a door
    // event.
    std::function<bool(const platform::foundation::Value& alarmInfo, const platform::foundation::Value& aps)>
        processAlarmInfo;
};

// Registers the makers (main thread, before the app launches); they stay for
// the process, across platform starts.
void setDoorModePages(DoorModePages pages);
// The registered makers; members not registered are empty.
const DoorModePages& doorModePages();

// The shell's uses of them, harmless when nothing is registered: no page
// (null), no root, nothing handed over or opened, no payload taken.
std::shared_ptr<platform::ui::ViewController> makeDoorRoot();
bool isDoorRoot(const platform::ui::ViewController* page);
void handOverDoorCall(platform::ui::ViewController* page, const platform::foundation::Value& event);
void openDoorStore();
bool offerDoorPush(const platform::foundation::Value& alarmInfo, const platform::foundation::Value& aps);

}  // namespace talvo::app
