// The live page's 16-window grid against a 32-channel demo device, the main
// thread watched: a page flip (the old page's 16 windows stop, the new
// page's 16 start) and a restore of 16 windows by the memory button hold no
// turn of the main loop past the watchdog's bound (MainThreadWatchdog.h);
// and, also under ThreadSanitizer, a flip and a restore racing the device
// dropping every connection, after which the page plays the device again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/core/GlobalLoginCallback.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "app/live/tests/MainThreadWatchdog.h"
#include "base/Log/MobileLog.h"
#include "components/player/WindowAdapter.h"
#include "platform/foundation/NotificationCenter.h"

namespace talvo::app::test {
namespace {

constexpr int kSplit = 16;
constexpr int kChannels = 32;

// "Demo" with 32 channels in the store (row 51), its first 16 playing on
// page 1 of a 16-split, the second 16 on page 2.
class LivePagingTestBase : public LiveDemoTest {
protected:
    LivePagingTestBase() : LiveDemoTest({.channels = kChannels}) {}
    void SetUp() override
    {
        LiveDemoTest::SetUp();
        if (!demoUp()) return;
        auto& config = QXConfigration::shareInstance();
        config.createSupportFolder();
        ASSERT_TRUE(QXDataBaseOperation::shareInstance().createDevicesSQL());
        config.pMemoryFavors_.clear();
        addDemo("live-paging")->m_nDeviceID = 51;
    }
    void resetStore() override
    {
        QXConfigration::shareInstance().pMemoryFavors_.clear();
        QXDataBaseOperation::resetShareInstance();
    }
    bool playing(int w) { return grid().isStreamPlayed(w) && grid().getPlayerStatus(w) == 0; }
    // The 16 windows of `page` (0 or 1) play and the device sends those only.
    bool pagePlays(int page)
    {
        for (int w = page * kSplit; w < (page + 1) * kSplit; ++w)
            if (!playing(w)) return false;
        return m_device->liveStreamCount() == std::size_t(kSplit);
    }
    std::string pageState(int page)
    {
        std::string s = "page " + std::to_string(grid().getCurrentPage() + 1) + " shown, " +
                        std::to_string(m_device->liveStreamCount()) + " streams; windows of page " +
                        std::to_string(page + 1) + ":";
        for (int w = page * kSplit; w < (page + 1) * kSplit; ++w)
            s += " " + std::to_string(w) +
                 (playing(w) ? std::string("+")
                             : "-(" + std::string(grid().isStreamPlayed(w) ? "played" : "not played") +
                                   ", status " + std::to_string(grid().getPlayerStatus(w)) + ")");
        return s;
    }
    // The players' log lines during the watch for the windows of `page`
    // that do not play: those naming the window's index, and those naming
    // the player's address (its port's attach and detach).
    std::string stuckWindowsLog(const MainThreadWatchdog& watchdog, int page)
    {
        std::string text;
        for (int w = page * kSplit; w < (page + 1) * kSplit; ++w) {
            if (playing(w)) continue;
            const std::string named = watchdog.linesWith(" index:" + std::to_string(w) + " ");
            text += "window " + std::to_string(w) + "'s player meanwhile:\n" + named;
            // A player's lines name it " this:<address> ", its port's lines
            // "this=<address>".
            const std::string mark = " this:";
            const std::size_t at = named.find(mark);
            if (at != std::string::npos) {
                const std::size_t from = at + mark.size();
                text += watchdog.linesWith("this=" + named.substr(from, named.find(' ', from) - from));
            }
        }
        return text;
    }
    // The device on the 16-split, page 1 playing.
    void playDevice()
    {
        ASSERT_TRUE(grid().setSplitMode(kSplit));
        talvo::test::captureStdout([&] { manager().previewWithDevice(m_demo); });
        ASSERT_EQ(grid().getTotalPageCount(), 2);
        ASSERT_TRUE(windowsBound()) << "the first page's windows were not bound to their views";
        ASSERT_TRUE(waitLive([&] { return pagePlays(0); }, 60)) << pageState(0);
    }
    // What a swipe's end runs: the grid's next- or previous-page task.
    void flip(bool next)
    {
        if (next) doNextPageTask(grid().getPageHandle());
        else doPrePageTask(grid().getPageHandle());
    }
    void pressMemoryButton() { press(*control().btnCloseOpen_); }
};

class LivePagingWatchdogTest : public LivePagingTestBase {
protected:
    void SetUp() override
    {
        if (!talvo::test::MainLoopTurns::haveSchedulerStatistics())
            GTEST_SKIP() << "the kernel keeps no scheduler statistics (/proc/thread-self/schedstat): a busy machine "
                            "could not be told from a held main thread";
        LivePagingTestBase::SetUp();
    }
};

// While it lives, the players' log is written (into a watch's captured
// output), to tell where a window does not play what its player did.
class PlayerLogKept {
public:
    PlayerLogKept() { set(Talvo::Mobile::LOG_LEVEL_ALL); }
    ~PlayerLogKept() { set(Talvo::Mobile::LOG_LEVEL_FATAL); }  // off again: nothing of these tags is written

private:
    static void set(int level)
    {
        for (const char* tag : {"Player", "Test", "Task", "DirectRTPlayer", "WindowBinder", "PlayerManager"})
            setMobileLogLevel(level, tag);
    }
};

// Page 1 to page 2 and back: each flip from the page change call until the
// new page's 16 windows play and the old page's 16 streams have closed.
TEST_F(LivePagingWatchdogTest, SixteenWindowFlipsHoldTheMainThreadWithinTheBound)
{
    playDevice();
    MainThreadWatchdog watchdog;
    for (const bool next : {true, false}) {
        const int to = next ? 1 : 0;
        SCOPED_TRACE(next ? "to page 2" : "back to page 1");
        PlayerLogKept log;
        ASSERT_TRUE(watchdog.watch(next ? "flip to page 2" : "flip to page 1", [&] { flip(next); },
                                   [&] { return pagePlays(to); }))
            << pageState(to) << "\n" << watchdog.notes() << stuckWindowsLog(watchdog, to);
        EXPECT_EQ(grid().getCurrentPage(), to);
    }
    EXPECT_TRUE(watchdog.withinBound());
    EXPECT_TRUE(watchdog.callsWithin(kPageChangeCallBound)) << "a page change call waited on the main thread";
    RecordProperty("main_thread_turns", watchdog.withinBound().message());
    RecordProperty("longest_turn_us", int(watchdog.longest() * 1e6));
}

// The memory button closes the 32 windows (page 1's 16 streams) and brings
// them back, page 1's 16 playing again.
TEST_F(LivePagingWatchdogTest, SixteenWindowRestoreByTheMemoryButtonHoldsTheMainThreadWithinTheBound)
{
    playDevice();
    ASSERT_FALSE(control().closeAllState());
    MainThreadWatchdog watchdog;
    ASSERT_TRUE(watchdog.watch("close by the memory button", [&] { pressMemoryButton(); },
                               [&] { return m_device->liveStreamCount() == 0; }))
        << m_device->liveStreamCount();
    ASSERT_TRUE(control().closeAllState());
    ASSERT_FALSE(manager().hasCameras());
    PlayerLogKept log;
    ASSERT_TRUE(watchdog.watch("restore by the memory button", [&] { pressMemoryButton(); },
                               [&] { return pagePlays(0); }))
        << pageState(0) << "\n" << watchdog.notes() << stuckWindowsLog(watchdog, 0);
    EXPECT_FALSE(control().closeAllState());
    EXPECT_EQ(grid().getTotalPageCount(), 2);
    EXPECT_TRUE(grid().isCameraExist(kChannels - 1));
    EXPECT_TRUE(watchdog.withinBound());
    RecordProperty("main_thread_turns", watchdog.withinBound().message());
    RecordProperty("longest_turn_us", int(watchdog.longest() * 1e6));
}

// Flips asked one right after another, with no turn of the main loop
// between (the windows' ports are bound and let go off the main thread
// meanwhile): the grid ends on the last page asked, its 16 windows play and
// the device sends their streams only. Built for ThreadSanitizer too.
class LivePagingQuickFlipTest : public LivePagingTestBase, public ::testing::WithParamInterface<int> {};

TEST_P(LivePagingQuickFlipTest, TheLastPageAskedPlays)
{
    playDevice();
    const int flips = GetParam();
    talvo::test::captureStdout([&] {
        for (int i = 0; i < flips; ++i) flip(i % 2 == 0);
    });
    const int last = flips % 2;
    EXPECT_EQ(grid().getCurrentPage(), last);
    EXPECT_TRUE(waitLive([&] { return pagePlays(last); }, 60)) << pageState(last);
    // Nothing left over plays on: the count stays at the page's 16.
    waitLive([] { return false; }, 0.5);
    EXPECT_TRUE(pagePlays(last)) << pageState(last);
}

INSTANTIATE_TEST_SUITE_P(Flips, LivePagingQuickFlipTest, ::testing::Values(2, 3, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Flips" + std::to_string(info.param);
                         });

// The device drops every connection and refuses logins while the page flips
// or restores 16 windows: the network library's threads see the
// connections go and the app's login listener posts "DeviceDisconnect" from
// them, while the main thread stops and starts the windows' players. The
// drop comes during the page change call or the memory button's press, or
// just after it, while the new windows' players log in and start. Once the
// device takes logins again, the memory button plays it again. Built for
// ThreadSanitizer too.
struct RaceCase {
    const char* name;
    bool restore;      // a restore by the memory button, else a flip
    bool afterTheCall;  // the drop once the call has returned, else at its start
};

class LivePagingRaceTest : public LivePagingTestBase, public ::testing::WithParamInterface<RaceCase> {
protected:
    void SetUp() override
    {
        // The app's login listener, as the app has it while it runs.
        m_loginCallback = GlobalLoginCallback::init();
        LivePagingTestBase::SetUp();
    }
    void TearDown() override
    {
        LivePagingTestBase::TearDown();
        // Later tests run a page the listener does not serve.
        m_loginCallback.reset();
    }
    std::shared_ptr<GlobalLoginCallback> m_loginCallback;
    // `action` on the main thread while another thread has the device drop
    // everything; then the loop turns until the device sends nothing and the
    // app has heard of the loss.
    void raceTheDrop(const std::function<void()>& action, bool afterTheCall)
    {
        // The login listener's notice comes from the thread that saw the
        // loss, when it sees it: on a loaded machine more than a second
        // after the drop. Heard here after the live manager (observers are
        // told in the order they came), so the manager's handling is queued
        // on the main loop by then.
        // (Counted in shared memory: a later notice may still be delivered
        // on its thread while the observer is removed.)
        auto notices = std::make_shared<std::atomic<int>>(0);
        auto& centre = platform::foundation::NotificationCenter::defaultCenter();
        const auto token = centre.addObserver(kDeviceDisconnectNotification, {},
                                              [notices](const platform::foundation::Notification&) { ++*notices; });
        std::atomic<int> phase{0};  // 1 in the call, 2 after it
        std::thread dropper([&] {
            while (phase.load() < (afterTheCall ? 2 : 1)) std::this_thread::yield();
            m_device->setForcedRefusal(1);
            m_device->closeAll();
        });
        talvo::test::captureStdout([&] {
            phase = 1;
            action();
            phase = 2;
        });
        dropper.join();
        EXPECT_TRUE(waitLive([&] { return m_device->liveStreamCount() == 0; }, 60)) << m_device->liveStreamCount();
        EXPECT_TRUE(waitLive([&] { return notices->load() > 0; }, 60)) << "the app was told the device is gone";
        centre.removeObserver(token);
        // What the loss set off (failed starts, the notice's handling) ends.
        waitLive([] { return false; }, 1.0);
    }
};

TEST_P(LivePagingRaceTest, TheDeviceDroppingItsConnectionsMidWayLeavesAPageThatPlaysAgain)
{
    const RaceCase& c = GetParam();
    playDevice();
    if (c.restore) {
        talvo::test::captureStdout([&] { pressMemoryButton(); });
        ASSERT_TRUE(waitLive([&] { return m_device->liveStreamCount() == 0; }, 60));
        raceTheDrop([&] { pressMemoryButton(); }, c.afterTheCall);
        EXPECT_TRUE(manager().hasCameras()) << "the windows are back, stopped";
        EXPECT_EQ(grid().getTotalPageCount(), 2);
    } else {
        raceTheDrop([&] { flip(true); }, c.afterTheCall);
        EXPECT_EQ(grid().getCurrentPage(), 1);
    }
    for (int w = 0; w < kChannels; ++w) EXPECT_TRUE(grid().isCameraExist(w)) << w;
    const int shown = grid().getCurrentPage();
    for (int w = shown * kSplit; w < (shown + 1) * kSplit; ++w) EXPECT_FALSE(playing(w)) << w;

    // With logins taken again, the memory button closes the windows and
    // brings them back: the page shown plays the device again.
    m_device->setForcedRefusal(-1);
    ASSERT_FALSE(control().closeAllState()) << "the windows keep their cameras";
    talvo::test::captureStdout([&] { pressMemoryButton(); });
    ASSERT_TRUE(control().closeAllState());
    ASSERT_TRUE(waitLive([&] { return m_device->liveStreamCount() == 0; }, 60));
    talvo::test::captureStdout([&] { pressMemoryButton(); });
    EXPECT_TRUE(waitLive([&] { return pagePlays(grid().getCurrentPage()); }, 60)) << pageState(grid().getCurrentPage());
}

constexpr RaceCase kRaceCases[] = {
    {"FlipDuringTheCall", false, false},
    {"FlipAfterTheCall", false, true},
    {"RestoreDuringThePress", true, false},
    {"RestoreAfterThePress", true, true},
};
INSTANTIATE_TEST_SUITE_P(Drops, LivePagingRaceTest, ::testing::ValuesIn(kRaceCases),
                         [](const ::testing::TestParamInfo<RaceCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace talvo::app::test
