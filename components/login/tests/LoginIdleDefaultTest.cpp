// The login manager's own idle timeout, untouched by the test: a released
// login stays for 60 s of the app's clock and is logged out just past them.
// The clock is the platform's virtual one, moved by its driver; the manager's
// thread keeps its own (real) period.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "components/login/LoginManagerImpl.h"
#include "components/login/tests/LoginTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"

using namespace logintest;
using Talvo::Mobile::Login::LoginOptions;
namespace pf = talvo::platform::foundation;

namespace {

uint64_t platformMillis() { return static_cast<uint64_t>(pf::now().since1970 * 1000.0); }

class LoginIdleDefaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        pf::PlatformConfig config;
        config.home = m_dir.file("home");
        config.bundle = m_dir.file("App.app");
        pf::FileManager::defaultManager().createDirectory(config.bundle, true);
        m_platform = std::make_unique<pf::ScopedPlatform>(config);
        FakeSdk::current() = &m_sdk;
    }
    void TearDown() override
    {
        m_manager.reset();
        FakeSdk::current() = nullptr;
        m_platform.reset();
    }

    talvo::test::TempDir m_dir{"login-idle"};
    std::unique_ptr<pf::ScopedPlatform> m_platform;
    FakeSdk m_sdk;
    std::unique_ptr<CLoginManager> m_manager;
};

}  // namespace

TEST_F(LoginIdleDefaultTest, AReleasedLoginStaysSixtySecondsOfTheAppsClock)
{
    LoginOptions o;  // the default timeout and period
    o.sdk = m_sdk.table();
    o.clock = platformMillis;
    m_manager = std::make_unique<CLoginManager>(o);
    LoginInfo info = request("dev-1", "192.0.2.10", 37777);
    LoginHandle h = m_manager->getLoginHandle(&info);
    ASSERT_NE(h.handle, 0);
    m_manager->release("dev-1");

    // 59.9 s, then exactly 60 s idle: still logged in, several periods later.
    ASSERT_TRUE(pf::MainLoop::advance(59.9));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(m_sdk.isLive(h.handle));
    ASSERT_TRUE(pf::MainLoop::advance(0.1));
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(m_sdk.isLive(h.handle)) << "exactly the timeout is not more than it";
    // Just past it: logged out.
    ASSERT_TRUE(pf::MainLoop::advance(0.01));
    EXPECT_TRUE(waitFor([&] { return !m_sdk.isLive(h.handle); }));
    EXPECT_EQ(m_manager->getRefCount("dev-1"), 0);
}
