/*
 * Drives the player manager facade from its public calls down to a test manager, which writes what
 * the windows and tasks do into one shared text log. The listener writes to the same log, so one
 * string comparison checks both content and order. Most tests use the fixture, where queued work
 * can be run by hand through the manager. The last test builds its own manager with real task
 * threads and destroys the facade while tasks are under way. Access to the log goes through
 * logMutex wherever the test code reads or edits it.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "ManagerFakes.h"
#include "components/player/OCPlayerManager.h"
#include "components/player/PlatformCamera.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Mobile;
using namespace managertest;

namespace {

class OCPlayerManagerTest : public ::testing::Test {
protected:
    // The facade takes ownership of the manager, so the raw pointer has to be fetched before the
    // move. It dangles once a test resets the facade.
    OCPlayerManagerTest()
    {
        auto m = std::make_unique<TestManager>(&log);
        manager = m.get();
        facade = std::make_unique<OCPlayerManager>(std::move(m));
        facade->setWindowCallback(new LogListener(&log));
    }

    // Builds a camera whose identity can be predicted in log lines: live("1", 0) appears there as
    // "deviceId1channel:0".
    static DirectRTCamera live(const std::string& id, int channel)
    {
        DirectRTCamera c;
        c.loginDeviceInfo.nLoginType = DEVICE_LOGIN_BY_SERIAL;
        c.loginDeviceInfo.strDeviceID = id;
        c.loginDeviceInfo.strUser = "admin";
        c.channel = channel;
        return c;
    }
    static std::string identity(const Camera* camera)
    {
        std::unique_ptr<CCamera> c(getCCamera(camera));
        return c ? c->getIdentify() : std::string("<none>");
    }
    // Returns the entries joined by " | " and empties the log, so a later call sees only what came
    // after. Tests also call it just to discard their setup's entries.
    std::string take()
    {
        std::lock_guard<std::mutex> lock(logMutex());
        std::string out;
        for (const auto& s : log) out += (out.empty() ? "" : " | ") + s;
        log.clear();
        return out;
    }

    // Declared before the facade, so it is destroyed after it and is still there for what the
    // facade's tear-down logs.
    Log log;
    TestManager* manager = nullptr;
    std::unique_ptr<OCPlayerManager> facade;
};

TEST_F(OCPlayerManagerTest, CamerasThereAndBack)
{
    EXPECT_EQ(facade->getAllCameras(), nullptr);
    DirectRTCamera cam = live("12", 3);
    // Handing over a camera list fills no window: window 0 has no camera until addCamera.
    facade->setCameras({std::make_shared<DirectRTCamera>(cam)});
    EXPECT_FALSE(facade->isCameraExist(0));
    facade->addCamera(&cam, 0);
    ASSERT_TRUE(facade->isCameraExist(0));
    EXPECT_EQ(facade->getAllCameras(), nullptr);
    auto a = facade->getCamera(0);
    auto b = facade->getCamera(0);
    ASSERT_TRUE(a && b);
    // Two calls give two separate objects with equal identities.
    EXPECT_NE(a.get(), b.get());
    EXPECT_EQ(identity(a.get()), identity(&cam));
    EXPECT_EQ(identity(b.get()), identity(&cam));
    EXPECT_EQ(facade->getCamera(1), nullptr);
    EXPECT_EQ(facade->getFreeIndex(), 1);

    DirectRTCamera brother = live("12", 4);
    // Window 5 has no camera, so it can't take a brother; window 0 can.
    EXPECT_FALSE(facade->addBrotherCamera(5, 10000, &brother));
    EXPECT_TRUE(facade->addBrotherCamera(0, 10000, &brother));
    EXPECT_EQ(identity(facade->getBrotherCamera(0).get()), identity(&brother));
    EXPECT_TRUE(facade->switchPlayer(0, false));
    EXPECT_EQ(identity(facade->getCamera(0).get()), identity(&brother));
}

TEST_F(OCPlayerManagerTest, ScaleTruncatesAndIgnoresZero)
{
    DirectRTCamera cam = live("1", 0);
    facade->addCamera(&cam, 0);
    take();
    // The fraction is cut toward zero: 2.7 counts as 2, while 0.5 and -0.9 both become 0 and reach
    // no player. Rounding would turn the last into -1.
    facade->scale(2.7f, 0);
    EXPECT_EQ(take(), "0:scale 20");
    facade->scale(0.5f, 0);
    facade->scale(-0.9f, 0);
    EXPECT_EQ(take(), "");
}

TEST_F(OCPlayerManagerTest, CurTimeOfEmptyWindowIsOneSecondBefore1970)
{
    // The empty window's time is -1 second, shown in local time: 23:59:59 UTC less New York's five
    // hours is 18:59:59.
    talvo::test::ScopedTimeZone zone("America/New_York");
    auto t = facade->getCurTime(4);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->year, 1969);
    EXPECT_EQ(t->month, 12);
    EXPECT_EQ(t->day, 31);
    EXPECT_EQ(t->hour, 18);
    EXPECT_EQ(t->minute, 59);
    EXPECT_EQ(t->second, 59);
}

TEST_F(OCPlayerManagerTest, FlagsByIdentityOfTheName)
{
    DirectRTCamera cam = live("1", 0);
    facade->addCamera(&cam, 0);
    // Equal text at two addresses: the flag is found by the address of the name, so sameText
    // misses.
    std::string name = "flag", sameText = "flag";
    int value = 7;
    facade->addFlag(&name, &value, 0);
    EXPECT_EQ(facade->getFlag(0, &name), &value);
    EXPECT_EQ(facade->getFlag(0, &sameText), nullptr);
}

TEST_F(OCPlayerManagerTest, SeekConvertsTheTime)
{
    talvo::test::ScopedTimeZone zone("UTC");
    DirectRTCamera cam = live("1", 0);
    facade->addCamera(&cam, 0);
    take();
    // One day and 61 seconds, which must come back as 86461 after passing through calendar fields;
    // the fixed zone keeps the host's offset out of it.
    auto t = TimeInfo::initWithSecond(86400 + 61);
    facade->seekAsync(0, *t);
    manager->runTasks();
    EXPECT_EQ(take(), "task SEEK deviceId1channel:0 | 0:seek 86461 | result 0 1 4");
}

TEST_F(OCPlayerManagerTest, TearDownStopsEveryWindowAndSilencesThem)
{
    DirectRTCamera cam = live("1", 0);
    facade->addCamera(&cam, 0);
    facade->playVideoAsync(0);
    take();
    facade.reset();
    // The window is detached before its stop task appears, and no result line follows.
    EXPECT_EQ(take(), "0:detach | task STOP deviceId1channel:0");
}

// Sixteen windows playing and seeking on the task threads while the facade
// goes: no use after free, no result after the tear-down.
TEST(OCPlayerManagerTearDownTest, InFlightTasksOutliveTheFacade)
{
    Log log;
    auto m = std::make_unique<TestManager>(&log);
    // Has to be set before the manager moves into the facade; tasks then run on real threads.
    m->realPool = true;
    auto facade = std::make_unique<OCPlayerManager>(std::move(m));
    facade->setWindowCallback(new LogListener(&log));
    for (int i = 0; i < 16; ++i) {
        DirectRTCamera cam;
        cam.loginDeviceInfo.strDeviceID = "dev" + std::to_string(i);
        facade->addCamera(&cam, i);
        facade->playVideoAsync(i);
        TimeInfo t;
        facade->seekAsync(i, t);
    }
    facade.reset();
    size_t marker = 0;
    {
        // Results logged before "gone" are legitimate, as tasks may finish during the tear-down.
        // The marker is the index just after it, where the check below starts.
        std::lock_guard<std::mutex> lock(logMutex());
        log.push_back("gone");
        marker = log.size();
    }
    auto count = [&](const std::string& what) {
        std::lock_guard<std::mutex> lock(logMutex());
        int n = 0;
        for (const auto& s : log) n += s.find(what) != std::string::npos;
        return n;
    };
    // Every window's play, seek and stop ran.
    EXPECT_TRUE(talvo::test::waitFor([&] { return count(":stop") == 16; }, std::chrono::milliseconds(5000)));
    // Taken only after the wait, because count locks the same mutex on each poll.
    std::lock_guard<std::mutex> lock(logMutex());
    for (size_t i = marker; i < log.size(); ++i) EXPECT_EQ(log[i].find("result"), std::string::npos) << log[i];
}

}  // namespace
