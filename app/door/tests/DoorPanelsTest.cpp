// The door live panels and the live manager's answers without a station:
// the blink of the recording dot (one timer at a time), the buttons' states
// and pictures in the dump (portrait and landscape), updates from other
// threads, and the manager's edge answers (no camera, operations other than
// play, the delete line at 32 points).
#include <thread>

#include "app/core/tests/AppCoreFixture.h"
#include "platform/driver/Driver.h"
#include "app/door/DoorLiveFunctionPanel.h"
#include "app/door/DoorLiveInfoView.h"
#include "app/door/DoorLiveManager.h"
#include "app/door/DoorWndFunctionPanel.h"
#include "components/video/PlayWindow.h"
#include "platform/driver/ScreenDump.h"

namespace talvo::app::test {
namespace {

class DoorPanelsTest : public AppCoreTest {
protected:
    std::string screen() const { return platform::driver::dumpScreen(); }
};

TEST_F(DoorPanelsTest, TheRecordingDotBlinksWithOneTimerAtATime)
{
    showWindow();
    auto info = std::make_shared<DoorLiveInfoView>(ui::Rect{0, 0, 320, 27});
    m_screen->view().addSubview(info);
    info->resetInfo("Front gate");
    info->switchRecordState(false);  // no timer: only hidden
    EXPECT_FALSE(info->recordDotVisible());
    EXPECT_FALSE(info->blinking());
    info->switchRecordState(true);
    info->switchRecordState(true);  // a second start replaces the first timer
    settle();
    EXPECT_NE(screen().find("image=door_body_liveprevies_ing_n"), std::string::npos) << screen();
    EXPECT_NE(screen().find("\"Front gate\""), std::string::npos);
    EXPECT_TRUE(info->recordDotVisible());
    advance(1.0);  // one tick: hidden (two timers would have shown it again)
    EXPECT_FALSE(info->recordDotVisible());
    advance(1.0);
    EXPECT_TRUE(info->recordDotVisible());
    info->stopRecord();
    EXPECT_FALSE(info->recordDotVisible());
    advance(2.0);
    EXPECT_FALSE(info->recordDotVisible());
    EXPECT_FALSE(info->blinking());
}

struct Heard : DoorLiveFunctionPanelDelegate, DoorWndFunctionPanelDelegate {
    std::vector<int64_t> tags;
    int calls = 0;
    void functionButtonEvent(int64_t tag) override { tags.push_back(tag); }
    void callUpClick() override { ++calls; }
    void wndFuncButtonEvent(int64_t tag) override { tags.push_back(tag); }
};

TEST_F(DoorPanelsTest, ButtonsReportTheirTagsAndDrawTheirStatesInBothOrientations)
{
    showWindow();
    auto heard = std::make_shared<Heard>();
    auto panel = std::make_shared<DoorLiveFunctionPanel>(ui::Rect{0, 524, 320, 44});
    auto wnd = std::make_shared<DoorWndFunctionPanel>(ui::Rect{0, 448, 320, 76});
    panel->delegate = heard;
    wnd->delegate = heard;
    m_screen->view().addSubview(wnd);
    m_screen->view().addSubview(panel);
    settle();
    std::string s = screen();
    for (const char* image : {"door_livepreview_softkey_cameralist_n", "door_livepreview_softkey_vto_n",
                              "door_livepreview_softkey_call_n", "door_body_off_n", "livepreview_softkey_snapshot_n",
                              "livepreview_softkey_record_n", "door_body_clear_n"})
        EXPECT_NE(s.find(std::string("image=") + image), std::string::npos) << image << "\n" << s;

    platform::driver::Driver driver;
    for (const char* target : {"image:door_livepreview_softkey_cameralist_n", "image:door_livepreview_softkey_vto_n",
                               "image:door_body_off_n", "image:livepreview_softkey_snapshot_n",
                               "image:livepreview_softkey_record_n", "image:door_body_clear_n",
                               "image:door_livepreview_softkey_call_n"})
        ASSERT_TRUE(driver.tap(target).ok) << target;
    EXPECT_EQ(heard->tags, (std::vector<int64_t>{1000, 1001, 100, 101, 102, 103}));
    EXPECT_EQ(heard->calls, 1);

    // States; tags that are not theirs change nothing; from another thread
    // the change comes on the main queue.
    panel->updatePanelUI(1001, true);
    EXPECT_FALSE(panel->callState());
    std::thread([&] {
        panel->updatePanelUI(1002, true);
        wnd->updateWndPanelUI(100, false);
        wnd->updateWndPanelUI(103, true);
    }).join();
    EXPECT_FALSE(panel->callState());
    settle();
    EXPECT_TRUE(panel->callState());
    wnd->updateWndPanelUI(101, false);
    settle();
    s = screen();
    for (const char* image : {"door_livepreview_softkey_call_h", "door_body_off_h", "door_body_smooth_n"})
        EXPECT_NE(s.find(std::string("image=") + image), std::string::npos) << image << "\n" << s;

    // Landscape: the other pictures, the states kept.
    panel->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleTopMargin);
    ASSERT_TRUE(driver.rotate("landscape-left").ok);
    wnd->setFrame(ui::Rect{524, 60, 44, 160});  // what the live screen does in landscape
    settle();
    s = screen();
    for (const char* image : {"door_horizontal_softkey_cameralist_n", "door_horizontal_softkey_off_h",
                              "door_horizontal_softkey_smooth_n", "door_horizontal_softkey_snapshot_n"})
        EXPECT_NE(s.find(std::string("image=") + image), std::string::npos) << image << "\n" << s;
    EXPECT_FALSE(wnd->bSoundState);
    EXPECT_TRUE(wnd->bMainStream);
}

struct LiveHeard : DoorLiveManagerDelegate {
    int closes = 0, results = 0, removes = 0, clicks = 0;
    void closeVideonNotifyUIUpdate() override { ++closes; }
    void playDevice(const std::shared_ptr<DoorDevice>&, int64_t) override { ++results; }
    void onDeviceDisconnect(const std::string&) override {}
    void removeWndEvent() override { ++removes; }
    void wndOnClickEvent() override { ++clicks; }
};

TEST_F(DoorPanelsTest, LiveManagerAnswersWithoutAStation)
{
    showWindow();
    auto grid = std::make_shared<Talvo::Mobile::PlayWindow>(ui::Rect{0, 0, 320, 296});
    m_screen->view().addSubview(grid);
    grid->init(1, 1, 0);
    auto manager = DoorLiveManager::create();
    auto heard = std::make_shared<LiveHeard>();
    manager->delegate = heard;
    manager->setManagerOwner(grid);
    grid->setWindowListener(manager);
    EXPECT_TRUE(manager->switchStream());  // no camera: YES, nothing else
    EXPECT_EQ(heard->closes, 0);
    for (int type = 1; type <= 4; ++type) manager->onPlayerResult(1, 0, type);
    settle();
    EXPECT_EQ(heard->results, 0);
    manager->onPlayerResult(1, 0, 0);
    settle();
    EXPECT_EQ(heard->results, 1);
    EXPECT_TRUE(manager->onMoveWindowBegin(0));  // no camera: no drag
    manager->closePreView();                     // no camera: the device stays
    manager->onDeviceDisconnect("x");
    settle();
    grid->setWindowListener(nullptr);
}

}  // namespace
}  // namespace talvo::app::test
