// The app against an in-process demo device, for the benchmarks that drive
// the live page on loopback: the app started on a platform of its own, the
// device's clip, the device in the app's device list, the live page in a
// window, and the waits around them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/core/GlobalLoginCallback.h"
#include "app/core/QXConfigration.h"
#include "app/live/QXLivePreviewViewController.h"
#include "bench/AppBundle.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"
#include "tools/demo-device/DemoClip.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::bench {

// Turns the main loop until the condition holds (10 s bound).
inline bool turnUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        platform::foundation::MainLoop::settle(0.001);
        platform::foundation::MainLoop::advance(0.001);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

// Spins (no main-loop turn) until the condition holds (5 s bound).
inline bool spinUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    return done();
}

// The app launched on a platform under a folder of the run, with its
// support folder and the global login callback.
struct DemoApp {
    explicit DemoApp(const std::string& folder) : dir(folder), platform(appBundleConfig(dir))
    {
        platform::foundation::Application::shared().launch();
        app::QXConfigration::shareInstance().createSupportFolder();
        static auto callback = app::GlobalLoginCallback::init();
    }
    talvo::test::TempDir dir;
    platform::foundation::ScopedPlatform platform;
};

// Gives the device a 320x180 clip of 50 frames at 25 fps on both streams;
// false when the clip cannot be made (no ffmpeg).
inline bool useDemoClip(const talvo::test::TempDir& dir, demo::DeviceOptions& options)
{
    options.subClip = {dir.file("sub.h264"), 320, 180, 25};
    options.mainClip = options.subClip;
    return demo::makeClip(options.subClip.path, 320, 180, 25, 50);
}

// The demo device at the port as the app's one device of one channel
// (channel 0), added to the app's device list.
inline std::shared_ptr<app::QXDevice> addDemoDevice(const std::string& uuid, uint16_t port)
{
    auto dev = std::make_shared<app::QXDevice>();
    dev->m_szUUID = uuid;
    dev->m_szDeviceName = "Demo";
    dev->m_szIP = "127.0.0.1";
    dev->m_nPort = port;
    dev->m_szUser = "admin";
    dev->m_szPassword = "admin";
    dev->m_ddnsType = 3;
    auto ch = std::make_shared<app::QXChannel>();
    ch->m_pDevice = dev;
    ch->m_nChannel = 0;
    dev->m_Channels.push_back(ch);
    app::QXConfigration::shareInstance().pDevicesArray_.push_back(dev);
    return dev;
}

// Empties the app's device list.
inline void forgetDemoDevices()
{
    for (auto& d : app::QXConfigration::shareInstance().pDevicesArray_) d->m_Channels.clear();
    app::QXConfigration::shareInstance().pDevicesArray_.clear();
}

// The live page shown in a window through a navigation controller.
struct LivePageWindow {
    LivePageWindow()
        : page(std::make_shared<app::QXLivePreviewViewController>()),
          navigation(std::make_shared<platform::ui::NavigationController>(page)),
          window(std::make_shared<platform::ui::Window>())
    {
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        platform::foundation::MainLoop::settle();
    }
    std::shared_ptr<app::QXLivePreviewViewController> page;
    std::shared_ptr<platform::ui::NavigationController> navigation;
    std::shared_ptr<platform::ui::Window> window;
};

}  // namespace talvo::bench
