// The app's entry: the phone delegate made in code (no interface file), the
// bundle filled from the app's resources, and one call that starts the
// platform on a sandbox and a bundle, installs the delegate and launches.
// Tests (the app fixture) and the run program use it.
//
//   auto app = talvo::app::startPhoneApp(config);   // launched and settled
//   ... drive it ...
//   app.reset();                                    // the platform stops
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/Application.h"
#include "platform/foundation/Platform.h"

namespace talvo::app {

// A new phone delegate. The app's singletons (settings, database, root
// navigation, help window) start afresh with every platform start.
std::shared_ptr<platform::foundation::ApplicationDelegate> makePhoneAppDelegate();

// Copies the app's resources into the bundle folder (made when missing);
// false when a file could not be copied.
bool installAppBundle(const std::string& bundlePath);

// Starts the platform with the configuration (its home the sandbox, its
// bundle the package: filled from the app's resources when it holds no
// "Info.plist"), installs a new phone delegate and launches it (with the
// options, e.g. a remote notification), then lets the main loop settle.
// The platform runs until the returned scope ends.
std::unique_ptr<platform::foundation::ScopedPlatform> startPhoneApp(
    const platform::foundation::PlatformConfig& config,
    const platform::foundation::Value& launchOptions = platform::foundation::Value());

}  // namespace talvo::app
