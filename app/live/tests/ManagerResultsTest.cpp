// The manager's answers to the players' results on a grid that notes what
// it is asked: the cell state shown, the information-bar text, the door
// button and the fast-playback steps, for play and stop results of success
// and failure, with and without a camera, for a live window and for the
// fast-playback camera behind it; and results posted from player threads
// while the main thread opens and closes windows.
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "app/core/QXConfigration.h"
#include "app/core/QXPublicFun.h"
#include "app/live/tests/LiveFixture.h"
#include "components/player/IPlayer.h"
#include "components/player/PlatformCamera.h"

namespace talvo::app::test {
namespace {

// Stands in for the grid without starting players. The notes are strings in call order, so one
// comparison checks both what was called and in which order. The containers have no lock, so calls
// into this class must not overlap between threads.
class NotingGrid : public Talvo::Mobile::PlayWindow {
public:
    NotingGrid() : PlayWindow(ui::Rect{0, 0, 320, 240}) {}
    // Noted, and the window's player is opening, then stopped, as the grid's
    // own would have it (without a player started).
    void playVideoAsync(int index) override
    {
        calls.push_back("play " + std::to_string(index));
        statuses[index] = Talvo::Mobile::PLAYER_OPENING;
    }
    void stopVideoAsync(int index) override
    {
        calls.push_back("stop " + std::to_string(index));
        statuses[index] = Talvo::Mobile::PLAYER_STOPPED;
    }
    int getPlayerStatus(int index) override
    {
        // A status set by play, by stop or by the test itself wins. For an index without an entry
        // the base class answers, and a test gets back to that answer by erasing the entry.
        const auto it = statuses.find(index);
        return it != statuses.end() ? it->second : PlayWindow::getPlayerStatus(index);
    }
    std::map<int, int> statuses;
    bool switchPlayer(int index, bool isStop) override
    {
        calls.push_back("switchPlayer " + std::to_string(index) + (isStop ? " 1" : " 0"));
        // Reports success without exchanging anything, so the caller carries on with the steps
        // that follow a switch.
        return true;
    }
    void removeBrotherCamera(int index) override { calls.push_back("removeBrother " + std::to_string(index)); }
    std::vector<std::string> calls;
};

// Notes the cell state and still runs the real show methods. The state string is assigned, not
// appended to, so it holds the last state shown; a test clears it before the step it checks.
class NotingManager : public QXLivePreviewManager {
public:
    static std::shared_ptr<NotingManager> make()
    {
        // init() runs on the finished object, so a virtual call made from it reaches the overrides
        // below, which a call from the base constructor would not.
        auto m = std::make_shared<NotingManager>();
        m->init();
        return m;
    }
    // The note is taken before the base call. Should the base method go on to show another state,
    // that later one is what remains.
    void showOpenView(int w) override { state = "open " + std::to_string(w); QXLivePreviewManager::showOpenView(w); }
    void showWaitView(int w) override { state = "wait " + std::to_string(w); QXLivePreviewManager::showWaitView(w); }
    void showStopView(int w) override { state = "stop " + std::to_string(w); QXLivePreviewManager::showStopView(w); }
    void showPlayView(int w) override { state = "play " + std::to_string(w); QXLivePreviewManager::showPlayView(w); }
    // Appends, and does not call the base. "stop 3 closeFast 3" therefore also proves the order: a
    // stop shown after the close would have overwritten the close.
    void closeFastPlayback(int w) override { state += " closeFast " + std::to_string(w); }
    std::string state;
};

class NotingCallback : public liveManagerCallback {
public:
    void onOpenDoorButtonState(bool on) override { calls.push_back(std::string("door ") + (on ? "1" : "0")); }
    void onFastPlaybackStateChange(int w) override { calls.push_back("fast " + std::to_string(w)); }
    void onCameraBinded() override {}
    std::vector<std::string> calls;
};

std::string joined(const std::vector<std::string>& v)
{
    std::string out;
    // The separator depends on what is already in out, so an empty first entry would get no comma
    // after it. The notes joined here are never empty strings.
    for (const auto& s : v) out += (out.empty() ? "" : ", ") + s;
    return out;
}

// Sets up a grid and a manager of its own beside the page's, with one device of four channels, so
// that window w, camera channel w and the name "Cw" belong together.
class ManagerResultsTest : public LivePageTest {
protected:
    void SetUp() override
    {
        show();
        grid_ = std::make_shared<NotingGrid>();
        ASSERT_TRUE(grid_->setSplitMode(4));
        manager_ = NotingManager::make();
        manager_->setMPlayWindow(grid_.get());
        manager_->setCallback(&callback_);
        // Three different windows, the same indexes that PagerTest expects the page's manager to
        // start with.
        manager_->setEptazIndex(0);
        manager_->setAudioIndex(1);
        manager_->setRecordIndex(2);
        device_ = std::make_shared<QXDevice>();
        device_->m_szUUID = "results-dev";
        device_->m_szDeviceName = "Dev";
        device_->m_szIP = "127.0.0.1";
        device_->m_ddnsType = 3;
        for (int i = 0; i < 4; ++i) {
            auto ch = std::make_shared<QXChannel>();
            ch->m_pDevice = device_;
            ch->m_nChannel = i;
            ch->m_szName = "C" + std::to_string(i);
            // Channel 0 alone has the door station, which is why the table expects door callbacks
            // for window 0 and none for window 3.
            ch->m_bHaveVto = i == 0;
            device_->m_Channels.push_back(ch);
        }
        // The list belongs to the shared instance and outlives the test, so TearDown has to empty
        // it or the next test would find this device.
        QXConfigration::shareInstance().pDevicesArray_.push_back(device_);
    }
    void TearDown() override
    {
        // The manager goes first: it was given plain pointers to the grid and to callback_. Left
        // to the members' own destruction, callback_ would end before the manager, since members
        // are destroyed in reverse order of declaration.
        manager_.reset();
        grid_.reset();
        // The channels refer back to the device; emptying the list takes that link apart.
        device_->m_Channels.clear();
        QXConfigration::shareInstance().pDevicesArray_.clear();
        LivePageTest::TearDown();
    }
    void putCamera(int w)
    {
        Talvo::Mobile::DirectRTCamera camera;
        // The camera carries the device's UUID and a channel number but no names. The "Dev-C0" of
        // the expected bar texts exists only in the device registered by SetUp, so the UUID here
        // must match it.
        camera.loginDeviceInfo.strDeviceID = device_->m_szUUID;
        camera.channel = w;
        camera.streamType = 3;
        grid_->addCamera(&camera, w);
    }
    void settleMain() { fd::MainLoop::settle(1.0); }

    std::shared_ptr<NotingGrid> grid_;
    std::shared_ptr<NotingManager> manager_;
    NotingCallback callback_;
    std::shared_ptr<QXDevice> device_;
};

// Kind 0 is a play result and kind 1 a stop result; a code below zero is a failure, and 0 and 1
// both count as success. An index above 9999 names the fast-playback camera behind window index -
// 10000.
TEST_F(ManagerResultsTest, ResultsTable)
{
    ASSERT_EQ(grid_->getSelectedWindowIndex(), 0);
    const std::string failure = QXPublicFun::getErrDescription(-1);
    struct Case {
        int code, index, kind;
        bool camera;
        const char* state;  // the last cell state shown ("" none)
        std::string text;   // the bar text after
        const char* callbacks;
        const char* gridCalls;
    } cases[] = {
        // Window 0 (selected, its channel has a door station).
        {0, 0, 0, true, "", "Dev-C0 ", "door 1", ""},
        {1, 0, 0, true, "", "Dev-C0 ", "door 1", ""},
        {-1, 0, 0, true, "stop 0", failure + " - Dev-C0", "", ""},
        {0, 0, 0, false, "open 0", "old", "", ""},
        {-1, 0, 0, false, "open 0", "", "", ""},
        {0, 0, 1, true, "", "old", "door 0", ""},
        {-1, 0, 1, false, "open 0", "old", "door 0", ""},
        // Window 3: not selected, no door calls.
        {1, 3, 0, true, "", "Dev-C3 ", "", ""},
        {-1, 3, 0, true, "stop 3", failure + " - Dev-C3", "", ""},
        {0, 3, 1, true, "", "old", "", ""},
        // The fast-playback camera behind window 3 (index 10003).
        {0, 10003, 0, true, "", "Dev-C3 ", "fast 3", ""},
        {-1, 10003, 0, true, "stop 3 closeFast 3", failure + " - Dev-C3", "", ""},
        {0, 10003, 1, true, "wait 3", "old", "fast -1", "switchPlayer 3 0, removeBrother 3, play 3"},
        {-1, 10003, 1, true, "", "old", "fast -1", ""},
        {0, 10003, 1, false, "open 3", "old", "fast -1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.index) + " kind " + std::to_string(c.kind) +
                     (c.camera ? " with camera" : " without camera"));
        // Brings both kinds of index to the window: 3 % 10000 and 10003 % 10000 are both 3.
        const int w = c.index % 10000;
        grid_->clearCameras();
        if (c.camera) putCamera(w);
        // A known text tells a bar that was left alone ("old") from one that was emptied (""), as
        // in the two rows for a play result without a camera.
        grid_->setToolbarText(w, "old");
        // The notes are cleared after the cameras and the text are set, so that anything the
        // preparation itself caused does not count as an answer to the result.
        manager_->state.clear();
        callback_.calls.clear();
        grid_->calls.clear();
        // The result comes from another thread, as a player's would. join() waits for the call to
        // return; work it posted to the main thread runs in settleMain() below.
        std::thread([&] { manager_->onPlayerResult(c.code, c.index, c.kind); }).join();
        if (c.index > 9999 && c.kind == 1 && c.camera && c.code >= 0) {
            // The restart shows the spinner through the cell, not a state
            // call; the window's stream request reports the wait view.
            manager_->onStreamStartRequest(c.index);
        }
        talvo::test::captureStderr([&] { settleMain(); });
        EXPECT_EQ(manager_->state, c.state);
        EXPECT_EQ(grid_->getToolbarText(w), c.text);
        EXPECT_EQ(joined(callback_.calls), c.callbacks);
        EXPECT_EQ(joined(grid_->calls), c.gridCalls);
    }
}

// The rows share window 1 and run in order. The row for 10001 after the disconnect needs the
// status still to be opening: as the last part shows, a played report for a stopped window is
// ignored.
TEST_F(ManagerResultsTest, StreamReportsShowTheirStatesOnTheMainThread)
{
    putCamera(1);
    // The window's player was asked to play.
    grid_->statuses[1] = Talvo::Mobile::PLAYER_OPENING;
    struct Case {
        std::function<void()> report;
        const char* state;
    } cases[] = {
        {[&] { manager_->onStreamStartRequest(1); }, "wait 1"},
        {[&] { manager_->onStreamPlayed(1); }, "play 1"},
        {[&] { manager_->onNetworkDisconnected(1); }, "stop 1"},
        {[&] { manager_->onStreamPlayed(10001); }, "play 1"},
        // A fast-playback request shows the spinner of its window too.
        {[&] { manager_->onStreamStartRequest(10001); }, "wait 1"},
        {[&] { manager_->onStreamPlayed(2); }, "open 2"},
    };
    for (const auto& c : cases) {
        manager_->state.clear();
        // std::thread takes its own copy of the function, and the join keeps the reports from
        // overlapping.
        std::thread(c.report).join();
        settleMain();
        EXPECT_EQ(manager_->state, c.state);
    }
    manager_->state.clear();
    // Without the entry the grid falls back to the base class's status for a window whose player
    // was never started, checked to be 1 just below.
    grid_->statuses.erase(1);
    talvo::test::captureStderr([&] {
        EXPECT_EQ(grid_->getPlayerStatus(1), 1);
        manager_->doShowCellStateView(1);
    });
    EXPECT_EQ(manager_->state, "stop 1") << "a stopped player: the refresh button";

    // Reports heard once the player was stopped or failed are out of date:
    // the cell keeps what the stop put up.
    for (int status : {Talvo::Mobile::PLAYER_STOPPED, Talvo::Mobile::PLAYER_FAILED}) {
        SCOPED_TRACE(status);
        grid_->statuses[1] = status;
        manager_->state.clear();
        std::thread([&] {
            manager_->onStreamStartRequest(1);
            manager_->onStreamPlayed(1);
            manager_->onStreamPlayed(10001);
        }).join();
        settleMain();
        EXPECT_EQ(manager_->state, "");
    }
}

// Checks that the manager bears results arriving while its windows change, and that no late result
// brings a camera back.
TEST_F(ManagerResultsTest, ResultsFromPlayerThreadsWhileWindowsOpenAndClose)
{
    std::vector<std::thread> players;
    for (int t = 0; t < 3; ++t)
        players.emplace_back([&, t] {
            for (int i = 0; i < 400; ++i) {
                const int w = (i + t) % 4;
                // Mixes failures and successes, plays and stops, live and fast-playback indexes.
                // With t = 1 and i = 5, w is 6 % 4 = 2, and the call is code 1, index 10002, kind
                // 1.
                manager_->onPlayerResult(i % 3 - 1, w + (i % 5 == 0 ? 10000 : 0), i % 2);
                manager_->onStreamPlayed(w);
                manager_->onNetworkDisconnected(w);
                std::this_thread::yield();
            }
        });
    talvo::test::captureStderr([&] {
        for (int round = 0; round < 30; ++round) {
            for (int w = 0; w < 4; ++w) manager_->openVideo_atWindow(device_->m_Channels[w], w);
            settleMain();
            manager_->closeAll();
            settleMain();
        }
        // The joins come before the last settle, so that whatever the threads posted at the very
        // end has run before the cameras are checked.
        for (auto& p : players) p.join();
        settleMain();
    });
    EXPECT_FALSE(manager_->hasCameras());
}

}  // namespace
}  // namespace talvo::app::test
