// The login component over the real network SDK against demo devices.
#include <gtest/gtest.h>

#include <thread>

#include "base/Log/MobileLog.h"
#include "components/login/LoginManager.h"
#include "components/login/tests/LoginTestSupport.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/TestSupport.h"

using namespace logintest;
using talvo::demo::DemoDevice;
using talvo::demo::DeviceOptions;
using Talvo::Mobile::Login::LoginOptions;

namespace {

constexpr const char* kUser = "operator";
constexpr const char* kPassword = "Pw<&>\"-7781";

// Every demo device here checks the credentials and reports four channels, which the first test
// reads back as channelNumber.
DeviceOptions account()
{
    DeviceOptions o;
    o.authenticate = true;
    o.user = kUser;
    o.password = kPassword;
    o.channelCount = 4;
    return o;
}

class LoginDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoginOptions o;
        // Idle time moves only when a test advances the fake clock; the manager's thread still
        // sleeps its 100 ms period in real time.
        o.clock = FakeClock::read;
        // Constructing the manager also initialises the SDK, so this comes before the network
        // parameters are set.
        m_manager = std::make_unique<CLoginManager>(o);
        NET_PARAM p{};
        p.nLoginWaitMs = 2000;
        p.nConnectTimeoutMs = 1000;
        p.nConnectTries = 1;
        CLIENT_SetNetworkParam(&p);
    }
    void TearDown() override
    {
        // Destroying the manager logs out its devices through the SDK, so it must go before the
        // cleanup. A test that has already reset it loses nothing, as a second reset does nothing.
        m_manager.reset();
        CLIENT_Cleanup();
    }
    std::string lastLine()
    {
        auto lines = m_listener.lines();
        // Polled before any event may have arrived, and back() on an empty list is undefined.
        return lines.empty() ? std::string() : lines.back();
    }
    // Outlives the manager, which may still call it until it is gone.
    RecordingListener m_listener;
    std::unique_ptr<CLoginManager> m_manager;
};

TEST_F(LoginDeviceTest, TwoThreadsAskingForOneNewDeviceMakeOneSdkLogin)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LoginInfo info = request("dev-1", "127.0.0.1", dev.port(), kUser, kPassword);
    LoginHandle a{}, b{};
    // Whichever thread takes the manager's lock first inserts the handler with a count of 1; the
    // other finds it and raises the count to 2. Both then call login on that same handler.
    std::thread t1([&] { a = m_manager->getLoginHandle(&info); });
    std::thread t2([&] { b = m_manager->getLoginHandle(&info); });
    t1.join();
    t2.join();
    ASSERT_NE(a.handle, 0);
    EXPECT_EQ(a.handle, b.handle);
    EXPECT_EQ(dev.loginsAccepted(), 1u);
    EXPECT_EQ(m_manager->getRefCount("dev-1"), 2);
    EXPECT_EQ(a.channelNumber, 4);
}

TEST_F(LoginDeviceTest, WrongPasswordFailsWithTheSdkError)
{
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    LoginInfo info = request("dev-1", "127.0.0.1", dev.port(), kUser, "wrong");
    LoginHandle h = m_manager->getLoginHandle(&info);
    EXPECT_EQ(h.handle, 0);
    EXPECT_EQ(static_cast<uint32_t>(h.errorCode), NET_LOGIN_ERROR_PASSWORD);
    // The reference taken for the attempt goes with the handler, which is removed from the table
    // when the login fails.
    EXPECT_EQ(m_manager->getRefCount("dev-1"), 0);
}

TEST_F(LoginDeviceTest, DisconnectNoticeReachesTheOneHandlerWhoseDeviceClosed)
{
    DemoDevice devA(account()), devB(account());
    ASSERT_TRUE(devA.start());
    ASSERT_TRUE(devB.start());
    m_manager->attachListener(&m_listener);
    LoginInfo a = request("dev-a", "127.0.0.1", devA.port(), kUser, kPassword);
    LoginInfo b = request("dev-b", "127.0.0.1", devB.port(), kUser, kPassword);
    LoginHandle ha = m_manager->getLoginHandle(&a);
    LoginHandle hb = m_manager->getLoginHandle(&b);
    ASSERT_NE(ha.handle, 0);
    ASSERT_NE(hb.handle, 0);
    devB.closeAll();
    const std::string expected = "L: disconnect dev-b 127.0.0.1:" + std::to_string(devB.port());
    ASSERT_TRUE(waitFor([&] { return lastLine() == expected; }));
    // No wait is needed: the handler leaves the table before the listener is told, so the count is
    // already 0 once the line is seen.
    EXPECT_EQ(m_manager->getRefCount("dev-b"), 0);
    EXPECT_EQ(m_manager->getRefCount("dev-a"), 1);
    // The disconnected SDK device was logged out: its handle is gone.
    ASSERT_TRUE(waitFor([&] {
        // The logout runs on the manager's thread some time after the notice, so the handle is
        // polled until the SDK rejects it.
        if (CLIENT_Logout(hb.handle) != 0) return false;
        return CLIENT_GetLastError() == NET_INVALID_HANDLE;
    }));
    // The other login still works and is the same.
    EXPECT_EQ(m_manager->getLoginHandle("dev-a").handle, ha.handle);
}

TEST_F(LoginDeviceTest, NoLogLineCarriesThePassword)
{
    talvo::test::TempDir dir("login-log");
    const std::string path = dir.file("mobile");
    setMobileLogFile(path.c_str(), 0, Talvo::Mobile::LOG_FILE_ROLL);
    DemoDevice dev(account());
    ASSERT_TRUE(dev.start());
    m_manager->attachListener(&m_listener);
    LoginInfo info = request("dev-1", "127.0.0.1", dev.port(), kUser, kPassword);
    ASSERT_NE(m_manager->getLoginHandle(&info).handle, 0);
    m_manager->release("dev-1");
    // The release stamped the idle time, so the clock must move after it. The difference of 60,001
    // is just over the 60,000 ms timeout; at exactly 60,000 the login would stay.
    FakeClock::now() += 60'001;
    ASSERT_TRUE(waitFor([&] { return lastLine() == "L: beforeLogout dev-1"; }));
    LoginInfo bad = request("dev-2", "127.0.0.1", dev.port(), kUser, "Other<&>Secret");
    EXPECT_EQ(m_manager->getLoginHandle(&bad).handle, 0);
    // The idle handler was already out of the table when its listener line appeared, so this makes
    // a new login, which the reset below ends.
    ASSERT_NE(m_manager->getLoginHandle(&info).handle, 0);
    m_manager.reset();  // logs out every device
    setMobileLogFile(nullptr, 0, -1);
    std::string logged = talvo::test::readFile(path + "_0.log");
    // These lines must be present first, or an empty log would pass the password checks.
    ASSERT_NE(logged.find("sdk login[0] info [127.0.0.1:"), std::string::npos) << logged;
    ASSERT_NE(logged.find("real logout handler"), std::string::npos);
    EXPECT_NE(logged.find(kUser), std::string::npos);
    EXPECT_EQ(logged.find(kPassword), std::string::npos);
    EXPECT_EQ(logged.find("Other<&>Secret"), std::string::npos);
}

}  // namespace
