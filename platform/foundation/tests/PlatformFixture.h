// A started platform for one test: a fresh home folder and an empty bundle
// folder (tests fill it), the clock at its fixed start.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::platform::foundation::test {

class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { startPlatform(); }
    void TearDown() override { m_platform.reset(); }

    // Restarts with changes to the configuration (for example the device).
    void startPlatform(DeviceProfile device = DeviceProfile())
    {
        m_platform.reset();
        PlatformConfig config;
        config.home = m_dir.file("home");
        config.bundle = m_dir.file("App.app");
        config.device = std::move(device);
        FileManager::defaultManager().createDirectory(config.bundle, true);
        m_platform = std::make_unique<ScopedPlatform>(config);
    }

    std::string bundleFile(const std::string& relative) const { return m_dir.file("App.app/" + relative); }
    void putBundleFile(const std::string& relative, const std::string& bytes) const
    {
        std::string path = bundleFile(relative);
        FileManager::defaultManager().createDirectory(deletingLastPathComponent(path), true);
        ASSERT_TRUE(writeFileBytes(path, bytes, false));
    }
    std::string home() const { return m_dir.file("home"); }

    talvo::test::TempDir m_dir{"platform"};
    std::unique_ptr<ScopedPlatform> m_platform;
};

}  // namespace talvo::platform::foundation::test
