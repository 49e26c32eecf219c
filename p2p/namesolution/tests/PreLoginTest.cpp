// The pre-login service against demo devices: logins ahead of use, the held
// references given back on stop (not on delete or replace), retries of an
// offline device, and a stop that ends the wait at once.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "p2p/namesolution/DeviceHandle.h"
#include "p2p/namesolution/PreLogin.h"
#include "p2p/namesolution/tests/NameTestSupport.h"

using namespace nametest;
using namespace Talvo::Mobile;
using talvo::demo::DemoDevice;

namespace {

class PreLoginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshNameSolution();
        PreLogin::setCheckPeriodMs(200);
        ASSERT_TRUE(m_device.start());
    }
    void TearDown() override
    {
        stopLoginService();
        setPreLoginDeviceList({});
        PreLogin::setCheckPeriodMs(10000);
        EXPECT_TRUE(waitFor([] { return PreLogin::runningLoginThreads() == 0; }));
        for (const std::string& d : m_ids) CLoginManager::instance()->logout(d.c_str());
    }
    TagLoginDeviceInfo device(const std::string& name, int port = 0)
    {
        static int n = 0;
        TagLoginDeviceInfo d;
        d.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
        d.strDeviceID = name + "-" + std::to_string(++n);
        d.strDeviceSeq = "SEQ-" + d.strDeviceID;
        d.strDomain = "127.0.0.1";
        d.strUser = kUser;
        d.strPassword = kPassword;
        d.nPort = port != 0 ? port : m_device.port();
        m_ids.push_back(d.strDeviceID);
        return d;
    }
    static int refs(const std::string& id) { return CLoginManager::instance()->getRefCount(id.c_str()); }
    static bool allHeld()
    {
        for (auto& [id, held] : PreLogin::listedDevices())
            if (!held) return false;
        return true;
    }

    DemoDevice m_device{account()};
    std::vector<std::string> m_ids;
};

TEST_F(PreLoginTest, ListedDevicesAreLoggedInAheadAndKeepOneReference)
{
    std::list<TagLoginDeviceInfo> list{device("a"), device("b"), device("c")};
    setPreLoginDeviceList(list);
    ASSERT_EQ(startLoginService(5), 0);
    ASSERT_TRUE(waitFor(allHeld));
    EXPECT_EQ(m_device.loginsAccepted(), 3u);
    for (const TagLoginDeviceInfo& d : list) EXPECT_EQ(refs(d.strDeviceID), 1) << d.strDeviceID;
    // Check passes find the logins and take nothing more.
    std::this_thread::sleep_for(500ms);
    for (const TagLoginDeviceInfo& d : list) EXPECT_EQ(refs(d.strDeviceID), 1) << d.strDeviceID;
    EXPECT_EQ(m_device.loginsAccepted(), 3u);

    // Delete and replace give no reference back.
    deleteDevice(list.front().strDeviceID);
    EXPECT_EQ(refs(list.front().strDeviceID), 1);
    setPreLoginDeviceList({});
    for (const TagLoginDeviceInfo& d : list) EXPECT_EQ(refs(d.strDeviceID), 1) << d.strDeviceID;
}

TEST_F(PreLoginTest, StopGivesTheReferencesBackOnceAndStartTakesThemAgain)
{
    std::list<TagLoginDeviceInfo> list{device("a"), device("b")};
    setPreLoginDeviceList(list);
    ASSERT_EQ(startLoginService(5), 0);
    ASSERT_TRUE(waitFor(allHeld));
    EXPECT_EQ(stopLoginService(), 0);
    for (const TagLoginDeviceInfo& d : list) EXPECT_EQ(refs(d.strDeviceID), 0);
    for (auto& [id, held] : PreLogin::listedDevices()) EXPECT_FALSE(held) << id;
    EXPECT_EQ(stopLoginService(), 0);  // nothing more to give back
    ASSERT_EQ(startLoginService(5), 0);
    ASSERT_TRUE(waitFor(allHeld));
    for (const TagLoginDeviceInfo& d : list) EXPECT_EQ(refs(d.strDeviceID), 1);
}

// A failed attempt takes no reference, so its entry holds none: a stop then
// leaves the reference of a user who logged the device in meanwhile alone.
TEST_F(PreLoginTest, AFailedAttemptHoldsNoReference)
{
    PreLogin::setCheckPeriodMs(10000);  // only the first attempt
    TagLoginDeviceInfo listed = device("refused");
    listed.strPassword = "not-the-password";
    setPreLoginDeviceList({listed});
    ASSERT_EQ(startLoginService(5), 0);
    // The attempt reached the device, then ended.
    ASSERT_TRUE(waitFor([&] { return m_device.acceptedCount() >= 1; }));
    ASSERT_TRUE(waitFor([] { return PreLogin::runningLoginThreads() == 0; }));
    EXPECT_FALSE(PreLogin::listedDevices().front().second);
    TagLoginDeviceInfo user = listed;
    user.strPassword = kPassword;
    std::string server;
    ASSERT_NE(GetDeviceHandle(user, server).handle, 0);
    stopLoginService();
    EXPECT_EQ(refs(listed.strDeviceID), 1) << "the user's reference";
}

TEST_F(PreLoginTest, ADeviceRemovedWhileItsLoginRunsGetsItsReferenceBack)
{
    // The device answers its login late, so the entry goes first.
    // The flag is shared with the device's connection thread, which may
    // still wait on it when a failed assertion ends the test early.
    auto deleted = std::make_shared<std::atomic<bool>>(false);
    auto held = std::make_shared<std::atomic<int>>(0);
    DemoDevice slow(account());
    slow.addFilter(0xA0, [deleted, held](DemoDevice&, DemoDevice::ConnId, const talvo::demo::Packet&) {
        ++*held;
        waitFor([&] { return deleted->load(); });
        return false;  // then answered as usual
    });
    ASSERT_TRUE(slow.start());
    TagLoginDeviceInfo d = device("late", slow.port());
    setPreLoginDeviceList({d});
    ASSERT_EQ(startLoginService(5), 0);
    // The login request is held at the device (the login opens more than
    // one connection, so the count of connections says nothing of it).
    ASSERT_TRUE(waitFor([&] { return held->load() >= 1; }));
    ASSERT_EQ(held->load(), 1) << "a second login began before the entry went";
    deleteDevice(d.strDeviceID);
    *deleted = true;
    ASSERT_TRUE(waitFor([] { return PreLogin::runningLoginThreads() == 0; }));
    EXPECT_EQ(slow.loginsAccepted(), 1u);
    EXPECT_EQ(refs(d.strDeviceID), 0);
}

TEST_F(PreLoginTest, AnOfflineDeviceIsRetriedNeverTwiceAtOnce)
{
    DemoDevice offline(account());
    ASSERT_TRUE(offline.start());
    offline.setSilent(true);  // logins time out (2 s) while passes come every 200 ms
    TagLoginDeviceInfo d = device("offline", offline.port());
    setPreLoginDeviceList({d});
    ASSERT_EQ(startLoginService(5), 0);
    int most = 0;
    auto end = std::chrono::steady_clock::now() + 2500ms;
    while (std::chrono::steady_clock::now() < end) {
        most = std::max(most, PreLogin::runningLoginThreads());
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(most, 1);
    ASSERT_TRUE(waitFor([&] { return offline.acceptedCount() >= 2; }, 6000ms)) << "retried after the first ended";
    stopLoginService();
    ASSERT_TRUE(waitFor([] { return PreLogin::runningLoginThreads() == 0; }, 6000ms));
    EXPECT_EQ(refs(d.strDeviceID), 0);
}

TEST_F(PreLoginTest, StopEndsTheWaitAtOnceAndCallsOffLoginAttempts)
{
    PreLogin::setCheckPeriodMs(10000);
    ASSERT_EQ(startLoginService(5), 0);
    std::this_thread::sleep_for(100ms);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(stopLoginService(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

}  // namespace
