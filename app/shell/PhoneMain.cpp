/*
 * Fills the bundle, starts the platform and launches the app with its delegate, in that order. The
 * delegate factory also sees to it that settings and database are dropped at each platform reset.
 */
#include "app/shell/PhoneMain.h"

#include <filesystem>
#include <system_error>

#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/shell/iVelmoAppDelegate_Phone.h"
#include "platform/foundation/RunLoop.h"
#include "app/core/AppResources.h"

namespace talvo::app {

namespace fd = platform::foundation;

std::shared_ptr<fd::ApplicationDelegate> makePhoneAppDelegate()
{
    static bool hooked = [] {
        // Registered once per process, however many delegates are made.
        fd::Platform::addResetHook([] {
            QXDataBaseOperation::resetShareInstance();
            QXConfigration::resetShareInstance();
        });
        return true;
    }();
    (void)hooked;
    return std::make_shared<iVelmoAppDelegate_Phone>();
}

bool installAppBundle(const std::string& bundlePath)
{
    std::error_code ec;
    std::filesystem::create_directories(bundlePath, ec);
    // Failures come back through the error code instead of an exception, and a missing folder ends
    // the copy before it begins.
    if (ec) return false;
    std::filesystem::copy(TALVO_APP_RESOURCES, bundlePath,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          ec);
    return !ec;
}

std::unique_ptr<fd::ScopedPlatform> startPhoneApp(const fd::PlatformConfig& config, const fd::Value& launchOptions)
{
    if (!std::filesystem::exists(std::filesystem::path(config.bundle) / "Info.plist")) installAppBundle(config.bundle);
    auto delegate = makePhoneAppDelegate();
    // The platform must exist before the shared application is used, and the returned pointer
    // keeps it running.
    auto platform = std::make_unique<fd::ScopedPlatform>(config);
    fd::Application::shared().setDelegate(delegate);
    fd::Application::shared().launch(launchOptions);
    fd::MainLoop::settle();
    return platform;
}

}  // namespace talvo::app
