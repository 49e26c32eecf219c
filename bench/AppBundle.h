// The platform settings of a benchmark that runs app pages: the app's
// resources copied into a bundle folder of the run, its home beside it.
#pragma once

#include <filesystem>

#include "platform/foundation/Platform.h"
#include "tools/testsupport/TestSupport.h"
#include "app/core/AppResources.h"

namespace talvo::bench {

inline platform::foundation::PlatformConfig appBundleConfig(const talvo::test::TempDir& dir)
{
    std::filesystem::copy(TALVO_APP_RESOURCES, dir.file("App.app"), std::filesystem::copy_options::recursive);
    platform::foundation::PlatformConfig config;
    config.home = dir.file("home");
    config.bundle = dir.file("App.app");
    return config;
}

}  // namespace talvo::bench
