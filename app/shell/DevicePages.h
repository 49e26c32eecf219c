// The pages of one device that come from the configuration library above
// the shell: its remote configuration menu, its channel list and its
// password page, and the check of a device's login that names why it
// failed. That library registers them once at start-up (installConfigPages
// in app/config/ConfigPages.h); the device list reaches them only through
// these makers.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace talvo::platform::ui {
class ViewController;
}

namespace talvo::app {

class QXDevice;

struct DevicePages {
    using Maker = std::function<std::shared_ptr<platform::ui::ViewController>(std::shared_ptr<QXDevice>)>;
    Maker makeRemoteConfigPage;
    Maker makeChannelListPage;
    Maker makePasswordPage;
    // Logs the device in (blocking: call it off the main thread); answers
    // an empty text when the device answered, else the text of the cause.
    std::function<std::string(const QXDevice&)> checkDevice;
};

// Registers the makers (main thread, before the app launches); they stay for
// the process, across platform starts.
void setDevicePages(DevicePages pages);
// The registered makers; members not registered are empty.
const DevicePages& devicePages();

}  // namespace talvo::app
