// The manager's answers to the grid's gestures on a grid that notes what it
// is asked to do: double clicks, drags onto the delete target, paging past
// the ends, a burst kept over one page change, the split from the owner,
// the zoom reset and the fisheye mode.
#include <gtest/gtest.h>

#include <map>

#include "app/core/QXConfigration.h"
#include "app/core/QXWindowMemory.h"
#include "app/live/DirectWindowPolicy.h"
#include "app/live/tests/LiveFixture.h"
#include "components/player/PlatformCamera.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"

namespace talvo::app::test {
namespace {

using Talvo::Mobile::DirectRTCamera;
using GestureNotes = std::vector<std::string>;

// Calls the live preview manager's gesture handlers directly and checks their return values
// against logs kept by three recording doubles: the grid, a subclass of the manager and the
// owner's callback. Calls the doubles log but don't forward have no further effect, so a test sees
// what the manager decided rather than what a player did. The fixture joins them through raw
// pointers around one four-channel device entered in the shared configuration, and must undo that
// in order. Table tests run their rows on one fixture, so each loop first sets again what an
// earlier row may have changed.
class GestureGrid : public Talvo::Mobile::PlayWindow {
public:
    GestureGrid() : PlayWindow(ui::Rect{0, 0, 320, 240}) {}
    void playVideoAsync(int) override {}
    void stopVideoAsync(int) override {}
    // Looks before indexing, because operator[] on a missing window would insert a scale of 0; a
    // window without an entry reads as 1, not zoomed.
    float getScale(int w) override { return scales.count(w) ? scales[w] : 1.0f; }
    // Erasing the entry makes the window read as scale 1 from here on, as a real reset would.
    void setIdentity(int w) override { note("identity " + std::to_string(w)), scales.erase(w); }
    bool stopToolbarBtnFlash(int w, int button, int) override
    {
        // Other buttons are accepted without a note, so the expected lists stay free of them.
        if (button == 0) note("unflash " + std::to_string(w));
        return true;
    }
    bool setSplitMode(int split) override
    {
        // Noted and then passed on, so getSplitNumber() gives the real split. Tests that set up a
        // split without leaving a note call PlayWindow::setSplitMode by its qualified name.
        note("split " + std::to_string(split));
        return PlayWindow::setSplitMode(split);
    }
    int getPlayerStatus(int w) override { return status.count(w) ? status[w] : 1; }
    // The comma operator logs the request first and then returns the answer the test chose, so a
    // refused request still leaves its note.
    bool enableFishEye(int w) override { return note("fisheye " + std::to_string(w)), fisheyeOk; }
    void disableFishEye(int w) override { note("nofisheye " + std::to_string(w)); }
    // Flips the flag alone; the base class is not called, so the split number stays as it was
    // while the window counts as maximised.
    void maximizeWindow(int w) override { note("max " + std::to_string(w)), maximised = true; }
    void resumeWindow(int w) override { note("resume " + std::to_string(w)), maximised = false; }
    bool isWindowMaximized() override { return maximised; }
    void disableEZoom(int w) override { note("noezoom " + std::to_string(w)); }
    void enableEZoom(int w) override { note("ezoom " + std::to_string(w)); }

    void note(std::string s) { notes.push_back(std::move(s)); }
    // Hands over the notes and leaves the list empty, so consecutive calls each cover just the
    // steps between them.
    GestureNotes take() { return std::exchange(notes, {}); }
    std::map<int, float> scales;
    std::map<int, int> status;
    bool fisheyeOk = true, maximised = false;
    GestureNotes notes;
};

class GestureManager : public QXLivePreviewManager {
public:
    static std::shared_ptr<GestureManager> make()
    {
        // init() runs as a second step, on a complete object that a shared_ptr already owns.
        auto m = std::make_shared<GestureManager>();
        m->init();
        return m;
    }
    int snapShotWndIndex() override { return burst; }
    // Going back to -1 ends the burst, so a later page change finds no window to stop.
    void stopSnapshot() override { notes.push_back("stopSnapshot"), burst = -1; }
    void playPreviousMultiFavor() override { notes.push_back("previous"); }
    void playNextMultiFavor() override { notes.push_back("next"); }
    // Replaces the storing of the remembered view with a note, so these tests write nothing
    // through it.
    void updateMemory() override { notes.push_back("memory"); }
    int burst = -1;
    GestureNotes notes;
};

class GestureCallback : public liveManagerCallback {
public:
    void onPageChanged() override { notes.push_back("onPageChanged"); }
    void onSingleWindowDeleted() override { notes.push_back("onSingleWindowDeleted"); }
    void clickWindow(int w) override { notes.push_back("clickWindow " + std::to_string(w)); }
    GestureNotes notes;
};

class ManagerGesturesTest : public LivePageTest {
protected:
    void SetUp() override
    {
        show();
        grid_ = std::make_shared<GestureGrid>();
        grid_->setWindowPolicy(std::make_shared<DirectWindowPolicy>());
        grid_->init(16, 4, 0);
        auto dev = std::make_shared<QXDevice>();
        dev->m_szUUID = "gesture-dev";
        for (int i = 0; i < 4; ++i) {
            auto ch = std::make_shared<QXChannel>();
            ch->m_pDevice = dev;
            ch->m_nChannel = i;
            dev->m_Channels.push_back(ch);
        }
        QXConfigration::shareInstance().pDevicesArray_.push_back(dev);
        device_ = dev;
        manager_ = GestureManager::make();
        manager_->setMPlayWindow(grid_.get());
        callback_ = std::make_shared<GestureCallback>();
        manager_->setCallback(callback_.get());
        rubbish_ = std::make_shared<ui::ImageView>(ui::Image::imageNamed("livepreview_body_delete_n"));
        rubbish_->setFrame({0, 0, 320, 32});
        manager_->setRubbishView(rubbish_);
        // Drops the notes made while wiring up, so the first take() in a test starts from an empty
        // list.
        grid_->take();
    }
    void TearDown() override
    {
        // The manager goes first because it was given raw pointers to the grid and the callback;
        // both must outlive it.
        manager_.reset();
        grid_->clearCameras();
        grid_.reset();
        // Devices and channels refer to each other, so the channel lists are emptied before the
        // devices are dropped. The configuration is shared by the whole process and would carry
        // the device into the next test.
        for (auto& d : QXConfigration::shareInstance().pDevicesArray_) d->m_Channels.clear();
        QXConfigration::shareInstance().pDevicesArray_.clear();
        LivePageTest::TearDown();
    }
    void camera(int w, int channel = 1)
    {
        DirectRTCamera c;
        c.channel = channel;
        // Same id as the fixture's device, so the camera can be matched to that device and its
        // channels 0 to 3.
        c.loginDeviceInfo.strDeviceID = "gesture-dev";
        grid_->addCamera(&c, w);
    }
    std::string rubbishImage() const
    {
        auto image = rubbish_->image();
        return image ? image->name() : "";
    }
    std::shared_ptr<GestureGrid> grid_;
    std::shared_ptr<GestureManager> manager_;
    std::shared_ptr<GestureCallback> callback_;
    std::shared_ptr<ui::ImageView> rubbish_;
    std::shared_ptr<QXDevice> device_;
};

// Returning true means the manager dealt with the double click itself, false leaves it to the
// grid. Zoom is looked at before the split: at scale 1.5 with one window the zoom is reset and the
// split stays, while at scale 1 the same window goes back to split 9.
TEST_F(ManagerGesturesTest, DoubleClickTable)
{
    struct Case {
        const char* what;
        float scale;
        int split;
        bool viewMode;
        bool handled;
        GestureNotes grid;
    } cases[] = {
        {"zoomed in: zoom reset, no maximise", 2.0f, 4, false, true, {"identity 2", "unflash 2"}},
        {"zoomed in, one window", 1.5f, 1, false, true, {"identity 2", "unflash 2"}},
        {"one window: back to the split before", 1.0f, 1, false, true, {"split 9"}},
        {"one window of a saved view: the grid's", 1.0f, 1, true, false, {}},
        {"four windows: the grid maximises", 1.0f, 4, false, false, {}},
    };
    manager_->nWindowModeBeforeSingle = 9;
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The qualified call skips the noting override. It is needed in each row, since the third
        // one really changes the grid's split to 9.
        grid_->PlayWindow::setSplitMode(c.split);
        grid_->scales[2] = c.scale;
        manager_->setBInViewMode(c.viewMode);
        grid_->take();
        EXPECT_EQ(manager_->onWindowDBClick(2, 0), c.handled);
        EXPECT_EQ(grid_->take(), c.grid);
    }
}

TEST_F(ManagerGesturesTest, BurstKeepsRunningOverThePageChangeAfterADoubleClickOnItsWindow)
{
    manager_->burst = 3;
    manager_->onWindowDBClick(3, 0);
    // The double click on window 3, the burst's own window, excuses one page change. This call
    // uses that up and clears the flag, so the next page change stops the burst. The owner hears
    // of both.
    manager_->onPageChange(1, 0);
    EXPECT_EQ(manager_->notes, GestureNotes{});
    EXPECT_FALSE(manager_->bSnapshotWindowDBClick_);
    manager_->onPageChange(0, 1);
    EXPECT_EQ(manager_->notes, GestureNotes{"stopSnapshot"});
    EXPECT_EQ(callback_->notes, (GestureNotes{"onPageChanged", "onPageChanged"}));
}

// The handlers return true when the drag is refused. An accepted row runs begin, then a move to y
// 31 (highlighted image), a move to y 32 (plain image again) and the drop. The target is 32 high
// from y 0, so 31 is its last row and 32 is already outside.
TEST_F(ManagerGesturesTest, DragTable)
{
    const ui::Rect screen = ui::Screen::bounds();
    // The shorter screen side is the limit between the two image sets: a target exactly this wide
    // uses the first, one unit more uses the wide one.
    const double narrow = std::min(screen.size.width, screen.size.height);
    struct Case {
        const char* what;
        bool hasCamera;
        bool single;
        double width;
        double endY;
        bool refused;
        const char* shown;
        const char* touched;
        bool deleted;
    } cases[] = {
        {"end at 31: deleted", true, false, narrow, 31, false, "livepreview_body_delete_n",
         "livepreview_body_delete_h", true},
        {"end at 32: kept", true, false, narrow, 32, false, "livepreview_body_delete_n",
         "livepreview_body_delete_h", false},
        {"wide target", true, false, narrow + 1, 31, false, "horizontal_delete2", "horizontal_delete2_h",
         true},
        {"empty window", false, false, narrow, 31, true, "", "", false},
        {"single-window mode", true, true, narrow, 31, true, "", "", false},
    };
    auto& centre = fd::NotificationCenter::defaultCenter();
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        grid_->clearCameras();
        if (c.hasCamera) camera(1);
        manager_->setBSingleWin(c.single);
        rubbish_->setFrame({0, 0, c.width, 32});
        // Shown before each row, so a hidden target after a refused begin can only be the work of
        // that call.
        rubbish_->setHidden(false);
        callback_->notes.clear();
        int posted = 0;
        auto token = std::make_shared<int>(0);
        centre.addObserver<int>(token, "Panel_SelectWinIndexChange", fd::Value(),
                                [&posted](int&, const fd::Notification&) { ++posted; });

        EXPECT_EQ(manager_->onMoveWindowBegin(1), c.refused);
        EXPECT_EQ(rubbish_->isHidden(), c.refused);
        if (!c.refused) {
            EXPECT_EQ(rubbishImage(), c.shown);
            EXPECT_FALSE(manager_->onMovingWindow(1, {100, 31}));
            EXPECT_EQ(rubbishImage(), c.touched);
            EXPECT_FALSE(manager_->onMovingWindow(1, {100, 32}));
            EXPECT_EQ(rubbishImage(), c.shown);
        } else {
            EXPECT_TRUE(manager_->onMovingWindow(1, {100, 31}));
        }
        EXPECT_EQ(manager_->onMoveWindowEnd(1, {100, c.endY}), c.refused);
        // In single-window mode the camera survives a drop at y 31, because the drag was refused
        // from the start.
        EXPECT_EQ(grid_->isCameraExist(1), c.hasCamera && !c.deleted);
        EXPECT_EQ(callback_->notes, c.deleted ? GestureNotes{"onSingleWindowDeleted"} : GestureNotes{});
        EXPECT_EQ(posted, c.deleted ? 1 : 0);
        // The observer's lambda holds a reference to this row's counter, so it must be gone before
        // the row ends.
        centre.removeObserver(token.get());
    }
}

TEST_F(ManagerGesturesTest, DeletingFromASavedViewDropsItsEntry)
{
    auto entry = [&](int channel, int window) {
        auto ch = device_->m_Channels[channel];
        auto m = std::make_shared<QXWindowMemory>();
        m->pChannel = ch;
        m->nWindowID = window;
        return m;
    };
    auto view = std::make_shared<QXMultiFavor>();
    view->m_pChannels = {entry(0, 0), entry(1, 1), entry(2, 2)};
    manager_->pViewsGroups = {view};
    manager_->nCurViewIndex = 0;
    manager_->setBInViewMode(true);
    camera(1, 1);
    camera(2, 2);

    // A swap trades the two windows' entries.
    manager_->onSwapCell(1, 2);
    auto window = [&](size_t k) { return std::dynamic_pointer_cast<QXWindowMemory>(view->m_pChannels[k])->nWindowID; };
    EXPECT_EQ(window(1), 2);
    EXPECT_EQ(window(2), 1);

    manager_->onMoveWindowBegin(1);
    // The entry that goes is channel 1's, matching the camera placed in window 1, although that
    // entry now names window 2. Channels 0 and 2 remain, in their old order.
    manager_->onMoveWindowEnd(1, {10, 5});
    ASSERT_EQ(view->m_pChannels.size(), 2u);
    EXPECT_EQ(view->m_pChannels[0]->memberChannel()->m_nChannel, 0);
    EXPECT_EQ(view->m_pChannels[1]->memberChannel()->m_nChannel, 2);
}

// Outside saved-view mode both ends are ignored. Inside it true asks for the previous view and
// false for the next, unless a window is maximised.
TEST_F(ManagerGesturesTest, PagingPastTheEndsOnlyMovesBetweenSavedViews)
{
    manager_->onNoMorePage(true);
    manager_->onNoMorePage(false);
    EXPECT_EQ(manager_->notes, GestureNotes{});
    manager_->setBInViewMode(true);
    manager_->onNoMorePage(true);
    manager_->onNoMorePage(false);
    EXPECT_EQ(manager_->notes, (GestureNotes{"previous", "next"}));
    manager_->notes.clear();
    grid_->maximised = true;  // enlarged in a four-window split
    manager_->onNoMorePage(false);
    EXPECT_EQ(manager_->notes, GestureNotes{});
}

TEST_F(ManagerGesturesTest, SplitFromTheOwnerResetsEveryZoomFirst)
{
    camera(0);
    grid_->scales[0] = 2;
    // Window 3 has no camera but is zoomed, so it must be reset too; windows 1 and 2 read as scale
    // 1 and leave no notes.
    grid_->scales[3] = 3;
    manager_->switchWindowMode(9);
    // The order counts: all resets come before the split changes.
    EXPECT_EQ(grid_->take(), (GestureNotes{"identity 0", "unflash 0", "identity 3", "unflash 3", "split 9"}));
    EXPECT_EQ(grid_->getSplitNumber(), 9);
    EXPECT_EQ(manager_->notes, GestureNotes{"memory"}) << "a window has a camera";
}

TEST_F(ManagerGesturesTest, FisheyeOpensOnlyOnAPlayingWindowThatDewarps)
{
    camera(0);
    // openFisheye() takes no window, it works on the selected one, so the rows below hold only if
    // that is window 0.
    ASSERT_EQ(grid_->getSelectedWindowIndex(), 0);
    grid_->take();
    struct Case {
        const char* what;
        int status;
        bool dewarps;
        bool opened;
        GestureNotes grid;
    } cases[] = {
        {"stopped", 1, true, false, {}},
        {"paused", 2, true, false, {}},
        {"opening", 3, true, false, {}},
        {"playing, no fisheye camera", 0, false, false, {"fisheye 0"}},
        {"playing", 0, true, true, {"fisheye 0", "unflash 0", "max 0", "noezoom 0"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        grid_->status[0] = c.status;
        grid_->fisheyeOk = c.dewarps;
        EXPECT_EQ(manager_->openFisheye(), c.opened);
        EXPECT_EQ(grid_->take(), c.grid);
    }
    // Relies on the last row having left the fisheye open; a row added after it that fails to open
    // would change what is being closed.
    manager_->closeFisheye();
    EXPECT_EQ(grid_->take(), (GestureNotes{"resume 0", "nofisheye 0", "ezoom 0"}));
}

}  // namespace
}  // namespace talvo::app::test
