// PTZ from the live page against the demo device, whose PTZ log (command,
// parameters, stop flag, channel, arrival time) says what reached the
// camera: press and release on the float buttons, a movement stopped where
// it started after the selection moved, presets in eight bits, the swipe
// and pinch tables, and the PTZ panel enlarging and restoring its window.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/QXConfigration.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "components/player/PlatformCamera.h"
#include "components/video/CellWindow.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Event.h"
#include "tools/demo-device/DemoCoreServices.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/RunQueueDelay.h"

namespace talvo::app::test {
namespace {

using Clock = std::chrono::steady_clock;
using talvo::demo::PtzCommand;

constexpr char kPtzUser[] = "viewer";
constexpr char kPtzPassword[] = "pw-Ptz-3";

class PtzDeviceTest : public LiveDemoTest {
protected:
    PtzDeviceTest() : LiveDemoTest({.channels = 8, .user = kPtzUser, .password = kPtzPassword}) {}
    void SetUp() override
    {
        LiveDemoTest::SetUp();
        if (!demoUp()) return;
        QXConfigration::shareInstance().setNPtzStep(5);
    }
    void installServices(talvo::demo::DemoDevice& device) override
    {
        // First: the device's thread that takes the PTZ commands in (and
        // stamps them in the log's filter after this one).
        device.addFilter(0x12, [thread = m_deviceThread](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                                         const talvo::demo::Packet&) {
            thread->store(talvo::test::RunQueueDelay::currentTid());
            return false;
        });
        talvo::demo::installCoreServices(device, &m_log);
    }
    // The SDK's timer threads (named "qxtimer"; the PTZ repeats are sent
    // from one of them) and the device's thread that takes the commands in.
    std::vector<pid_t> repeatThreads() const
    {
        std::vector<pid_t> tids{m_deviceThread->load()};
        if (DIR* dir = ::opendir("/proc/self/task")) {
            while (const dirent* e = ::readdir(dir)) {
                if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
                std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
                std::string name;
                if (std::getline(comm, name) && name == "qxtimer")
                    tids.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
            }
            ::closedir(dir);
        }
        return tids;
    }

    PTZPanel& ptz() { return *page().ptzPanel(); }

    // Real time passes while the main loop and the device queue turn.
    static void pass(int ms)
    {
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            talvo::test::captureStdout([] { fd::MainLoop::settle(1.0); });
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // "Demo" with channels 0 .. 7, channel k of it opened in window k for
    // each given window, all playing.
    void openChannels(const std::vector<int>& windows)
    {
        auto d = addDemo("live-ptz-demo");
        for (int w : windows) manager().openVideo_atWindow(d->m_Channels[w], w);
        ASSERT_TRUE(waitLive([&] {
            for (int w : windows)
                if (!grid().isStreamPlayed(w)) return false;
            return m_device->liveStreamCount() == windows.size();
        }));
    }
    void select(int w)
    {
        ASSERT_TRUE(grid().getWindow(w));
        // Apart from an earlier tap, so no double tap is read.
        fd::MainLoop::advance(0.6);
        tapWindow(w);
        fd::MainLoop::advance(0.6);
        ASSERT_EQ(grid().getSelectedWindowIndex(), w);
    }
    // The log entries from `from` on.
    std::vector<PtzCommand> since(size_t from) const
    {
        auto all = m_log.ptz();
        return {all.begin() + static_cast<long>(std::min(from, all.size())), all.end()};
    }

    talvo::demo::CoreServicesLog m_log;
    std::shared_ptr<std::atomic<pid_t>> m_deviceThread = std::make_shared<std::atomic<pid_t>>(0);
};

TEST_F(PtzDeviceTest, HeldFloatButtonRepeatsUntilReleaseAndANewPressStopsTheLastFirst)
{
    openChannels({1});
    select(1);
    ASSERT_TRUE(page().onClickPTZButton());
    ASSERT_TRUE(ptz().isPannelOpen());
    EXPECT_TRUE(grid().isWindowMaximized());
    auto& pannel = *ptz().floatPannel();

    // Zoom in held for about half a second.
    press(*ptz().btnPtzZoom);
    press(*pannel.getTopButton(), ui::kControlEventTouchDown);
    ASSERT_TRUE(waitLive([&] { return m_log.ptzCount() >= 2; }, 5)) << "the start and the first repeat";
    // From the first repeat on, the run-queue delay of the threads that
    // carry the repeats (the timer's exists now).
    const talvo::test::RunQueueDelay repeating(talvo::test::RunQueueDelay::ThreadIds{repeatThreads()});
    pass(500);
    press(*pannel.getTopButton());
    ASSERT_TRUE(waitLive([&] { return !m_log.ptz().empty() && m_log.ptz().back().stop; }, 5));
    const size_t atStop = m_log.ptzCount();
    pass(300);
    EXPECT_EQ(m_log.ptzCount(), atStop) << "nothing after the stop";
    EXPECT_EQ(manager().ptzCmd, 128u);

    auto log = m_log.ptz();
    ASSERT_GE(log.size(), 4u) << "a start, repeats and the stop";
    for (size_t i = 0; i + 1 < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].command, 4);  // zoom in
        EXPECT_FALSE(log[i].stop);
        EXPECT_EQ(log[i].channel, 1);
        EXPECT_EQ(log[i].param2, 5) << "the step setting is the speed";
    }
    EXPECT_EQ(log.back().command, 4);
    EXPECT_EQ(log.back().channel, 1);
    // A repeat is due a period (100 ms) after the send before it ended. The
    // gaps between repeats are timed as the device took the commands in:
    // the timer's and the device's threads kept from a core during a gap
    // lengthen it by as much, and a late arrival of the repeat before it
    // (kept from a core between its own two) shortens it by as much. Each
    // gap is judged with the run-queue delay of its own time excused: the
    // upper bound with the delay during it, the lower with the delay before
    // it (none before the first repeat, where the measure starts).
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::vector<double> longest, shortest;
    std::string gaps;  // gap (delay before, delay during) in ms
    for (size_t i = 2; i + 1 < log.size(); ++i) {
        const double gap = ms(log[i].at - log[i - 1].at);
        const double during = repeating.msBetween(log[i - 1].at, log[i].at);
        const double before = repeating.msBetween(log[i - 2].at, log[i - 1].at);
        longest.push_back(gap - during);
        shortest.push_back(gap + before);
        gaps += " " + std::to_string(static_cast<int>(gap)) + " (" + std::to_string(static_cast<int>(before)) + ", " +
                std::to_string(static_cast<int>(during)) + ")";
    }
    std::sort(longest.begin(), longest.end());
    std::sort(shortest.begin(), shortest.end());
    EXPECT_GT(shortest[shortest.size() / 2], 60) << "the median gap with the delay before it; gaps:" << gaps;
    EXPECT_LT(longest[longest.size() / 2], 200) << "the median gap less the delay during it; gaps:" << gaps;

    // Zoom, then focus without a release: the zoom stops before focus starts.
    const size_t before = m_log.ptzCount();
    press(*pannel.getTopButton(), ui::kControlEventTouchDown);
    press(*ptz().btnPtzFoom);
    press(*pannel.getTopButton(), ui::kControlEventTouchDown);  // focus +
    press(*pannel.getTopButton());
    ASSERT_TRUE(waitLive([&] {
        auto s = since(before);
        return !s.empty() && s.back().stop && s.back().command == 7;
    }, 5));
    auto s = since(before);
    std::vector<std::pair<int, bool>> kinds;
    for (auto& c : s)
        if (kinds.empty() || kinds.back() != std::pair{c.command, c.stop}) kinds.push_back({c.command, c.stop});
    const std::vector<std::pair<int, bool>> want = {{4, false}, {4, true}, {7, false}, {7, true}};
    EXPECT_EQ(kinds, want);
}

TEST_F(PtzDeviceTest, MovementStopsWhereItStartedWhateverWasSelectedMeanwhile)
{
    openChannels({0, 1});
    struct Case {
        const char* what;
        std::function<void()> meanwhile;
    } cases[] = {
        {"another window selected", [&] {
             grid().resumeWindow(0);
             select(1);
         }},
        {"panel closed", [&] { page().hidePTZPanel(); }},
        {"page changed", [&] { manager().onPageChange(1, 0); }},
        // Last: the window is gone afterwards.
        {"window closed", [&] { manager().closeAt_removeCamera(0, true); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (grid().getCurrentPage() != 0) grid().switchToPage(0);
        ASSERT_TRUE(waitLive([&] { return grid().isStreamPlayed(0); }));
        select(0);
        if (!ptz().isPannelOpen()) ASSERT_TRUE(page().onClickPTZButton());
        dismissHelp();  // the PTZ help picture of the first use
        const size_t before = m_log.ptzCount();
        page().onPanelEvent_Value(48, 1);
        ASSERT_TRUE(waitLive([&] { return m_log.ptzCount() > before; }, 5));
        c.meanwhile();
        if (std::string(c.what) == "window closed") {
            // The closing itself stops the camera, before any release.
            EXPECT_TRUE(waitLive([&] {
                auto s = since(before);
                return !s.empty() && s.back().stop;
            }, 5));
            EXPECT_FALSE(manager().ptzMoving());
        }
        page().onPanelEvent_Value(64, 0);
        ASSERT_TRUE(waitLive([&] {
            auto s = since(before);
            return !s.empty() && s.back().stop;
        }, 5));
        pass(300);
        auto s = since(before);
        EXPECT_TRUE(s.back().stop);
        EXPECT_EQ(s.back().channel, 0) << "the stop reaches the moving camera";
        for (auto& e : s) EXPECT_EQ(e.channel, 0);
        EXPECT_FALSE(manager().ptzMoving());
        if (ptz().isPannelOpen()) page().hidePTZPanel();
    }
}

TEST_F(PtzDeviceTest, PresetsTravelInEightBitsAndLargerOnesAreRefused)
{
    openChannels({0});
    select(0);
    ASSERT_TRUE(page().onClickPTZButton());
    press(*ptz().btnPtzPoint);
    auto picker = ptz().ptzPointPicker();
    ASSERT_TRUE(picker);
    auto choose = [&](int d1, int d2, int d3) {
        if (!ptz().ptzPointPickerSheet()->superview()) press(*ptz().btnPtzPoint);
        picker->selectRow(d1, 0, false);
        picker->selectRow(d2, 1, false);
        picker->selectRow(d3, 2, false);
        ptz().ptzPointPickerSheet()->done();
        pass(100);
    };
    choose(0, 0, 7);
    ASSERT_TRUE(waitLive([&] { return m_log.ptzCount() == 1; }, 5));
    EXPECT_EQ(m_log.ptz()[0].command, 16);  // go to preset
    EXPECT_EQ(m_log.ptz()[0].param2, 7);
    choose(2, 5, 5);
    ASSERT_TRUE(waitLive([&] { return m_log.ptzCount() == 2; }, 5));
    EXPECT_EQ(m_log.ptz()[1].param2, 255);
    choose(3, 0, 0);
    pass(300);
    EXPECT_EQ(m_log.ptzCount(), 2u) << "preset 300 would move the camera to preset 44";
    EXPECT_NE(driver.screen().find("ptz_preset_invalid"), std::string::npos) << driver.screen();

    // A preset while zooming neither stops the zoom nor replaces it.
    page().onPanelEvent_Value(48, 1);
    ASSERT_TRUE(waitLive([&] { return m_log.ptzCount() >= 3; }, 5));
    page().onPanelEvent_Value(51, 9);
    EXPECT_EQ(manager().ptzCmd, 4u);
    ASSERT_TRUE(waitLive([&] {
        for (auto& c : since(2))
            if (c.command == 16) return true;
        return false;
    }, 5));
    for (auto& c : since(2)) EXPECT_FALSE(c.stop) << "no stop before the release";
    page().onPanelEvent_Value(64, 0);
    ASSERT_TRUE(waitLive([&] { return m_log.ptz().back().stop; }, 5));
}

TEST_F(PtzDeviceTest, SwipesAndPinchesSteerTheCameraWhileThePanelIsOpen)
{
    openChannels({2});
    select(2);
    ASSERT_TRUE(page().onClickPTZButton());
    dismissHelp();  // the PTZ help picture of the first use
    QXConfigration::shareInstance().setNPtzStep(3);
    const int want[] = {2, 3, 0, 1, 32, 33, 34, 35};
    for (int d = 1; d <= 9; ++d) {
        SCOPED_TRACE(d);
        const size_t before = m_log.ptzCount();
        manager().onSlippingBegin(d);
        pass(50);
        manager().onSlippingEnd(d);
        if (d == 9) {
            pass(200);
            EXPECT_EQ(m_log.ptzCount(), before) << "128 goes nowhere";
            continue;
        }
        ASSERT_TRUE(waitLive([&] {
            auto s = since(before);
            return !s.empty() && s.back().stop;
        }, 5));
        auto s = since(before);
        EXPECT_EQ(s.front().command, want[d - 1]);
        EXPECT_FALSE(s.front().stop);
        EXPECT_EQ(s.front().param1, 3);
        EXPECT_EQ(s.front().param2, 3);
        EXPECT_EQ(s.back().command, want[d - 1]);
        EXPECT_EQ(s.front().channel, 2);
    }
    EXPECT_EQ(grid().getSelectedWindowIndex(), 2);

    // A real swipe and a real pinch on the enlarged window.
    const ui::Rect r = grid().convertRectToView(grid().bounds(), nullptr);
    const std::string centre = std::to_string(int(r.x() + r.width() / 2)) + "," +
                               std::to_string(int(r.y() + r.height() / 2));
    size_t before = m_log.ptzCount();
    run("swipe " + centre + " left");
    pass(200);
    ASSERT_TRUE(waitLive([&] {
        auto s = since(before);
        return !s.empty() && s.back().stop;
    }, 5));
    EXPECT_EQ(since(before).front().command, 2);
    before = m_log.ptzCount();
    run("pinch " + centre + " 2");
    ASSERT_TRUE(waitLive([&] {
        auto s = since(before);
        return !s.empty() && s.back().stop;
    }, 5));
    EXPECT_EQ(since(before).front().command, 4);  // zoom in
    EXPECT_FALSE(manager().ptzMoving());
}

TEST_F(PtzDeviceTest, PtzPanelEnlargesItsWindowAndRestoresOnlyWhatItEnlarged)
{
    openChannels({0, 1});
    select(1);
    ASSERT_FALSE(grid().isWindowMaximized());
    ASSERT_TRUE(page().onClickPTZButton());
    EXPECT_TRUE(grid().isWindowMaximized());
    EXPECT_EQ(ptz().tag(), -1);
    ASSERT_TRUE(page().onClickPTZButton());  // closes
    EXPECT_FALSE(ptz().isPannelOpen());
    EXPECT_FALSE(grid().isWindowMaximized());

    grid().maximizeWindow(1);
    ASSERT_TRUE(page().onClickPTZButton());
    EXPECT_EQ(ptz().tag(), 1);
    page().hidePTZPanel();
    EXPECT_TRUE(grid().isWindowMaximized()) << "enlarged before, enlarged after";
    grid().resumeWindow(1);

    // The stream panel shows the camera's stream and switches it.
    ASSERT_TRUE(page().onClickEncodeButton());
    ASSERT_TRUE(page().encodePanel()->isPannelOpen());
    auto camera = [&] { return std::dynamic_pointer_cast<Talvo::Mobile::DirectRTCamera>(grid().getCamera(1)); };
    EXPECT_EQ(camera()->streamType, 3);
    page().switchStreamType(0);
    EXPECT_EQ(camera()->streamType, 2);
    ASSERT_TRUE(waitLive([&] { return grid().isStreamPlayed(1) && m_device->liveStreamCount() == 2; }));
    // Opening PTZ closes the stream panel first.
    ASSERT_TRUE(page().onClickPTZButton());
    EXPECT_FALSE(page().encodePanel()->isPannelOpen());
    EXPECT_TRUE(ptz().isPannelOpen());

    // A page change closes the PTZ panel.
    page().onPageChanged();
    EXPECT_FALSE(ptz().isPannelOpen());
    EXPECT_FALSE(grid().isWindowMaximized());

    // A device dropping closes the PTZ panel of its window only.
    ASSERT_TRUE(page().onClickPTZButton());
    page().onDeviceDisconnect_WinIndex("live-ptz-demo", 0);
    EXPECT_TRUE(ptz().isPannelOpen());
    page().onDeviceDisconnect_WinIndex("live-ptz-demo", 1);
    EXPECT_FALSE(ptz().isPannelOpen());
    EXPECT_FALSE(grid().isWindowMaximized());
    auto image = page().verticalBar()->btnCloud->imageForState(ui::kControlStateNormal);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->name().substr(0, 25), "livepreview_softkey_ptz_n");

    // A stopped window gets no panel.
    grid().stopVideoAsync(1);
    ASSERT_TRUE(waitLive([&] { return grid().getPlayerStatus(1) != 0; }));
    EXPECT_FALSE(page().onClickPTZButton());
    EXPECT_FALSE(ptz().isPannelOpen());
    EXPECT_FALSE(page().onClickEncodeButton());
}

TEST_F(PtzDeviceTest, PagingClosesTheOldPagesStreamsAndOpensTheNewOnes)
{
    openChannels({0, 1, 2, 3});
    for (int w = 4; w < 8; ++w) manager().openVideo_atWindow(m_demo->m_Channels[w], w);
    pass(200);
    EXPECT_EQ(m_device->liveStreamCount(), 4u) << "windows of page 2 wait";
    ASSERT_EQ(grid().getCurrentPage(), 0);
    const ui::Rect r = grid().convertRectToView(grid().bounds(), nullptr);
    run("swipe " + std::to_string(int(r.x() + r.width() / 2)) + "," + std::to_string(int(r.y() + r.height() / 2)) +
        " left");
    ASSERT_EQ(grid().getCurrentPage(), 1);
    ASSERT_TRUE(waitLive([&] {
        for (int w = 4; w < 8; ++w)
            if (!grid().isStreamPlayed(w)) return false;
        for (int w = 0; w < 4; ++w)
            if (grid().isStreamPlayed(w)) return false;
        return m_device->liveStreamCount() == 4;
    })) << m_device->liveStreamCount();
    EXPECT_EQ(manager().lblPager()->text().substr(0, 2), "2/");
}

}  // namespace
}  // namespace talvo::app::test
