// The platform settings of a benchmark that runs app pages: the app's
// resources copied into a bundle folder of the run, its home beside it.
#pragma once

#include <filesystem>
#include <string>

#include "platform/foundation/Platform.h"
#include "tools/testsupport/TestSupport.h"
#include "app/core/AppResources.h"

namespace talvo::bench {

// The app's resources copied into `bundle` (made if missing): the pictures
// and texts a person sees on the pages.
inline void copyAppResources(const std::string& bundle)
{
    std::filesystem::create_directories(bundle);
    std::filesystem::copy(TALVO_APP_RESOURCES, bundle,
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

inline platform::foundation::PlatformConfig appBundleConfig(const talvo::test::TempDir& dir)
{
    copyAppResources(dir.file("App.app"));
    platform::foundation::PlatformConfig config;
    config.home = dir.file("home");
    config.bundle = dir.file("App.app");
    return config;
}

}  // namespace talvo::bench
