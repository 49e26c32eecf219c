// The remembered view and saved-view mode over a fresh device database in
// the sandbox: what the manager stores (judged by the sqlite3 shell), what
// a manager of a restarted app reopens from it, the memory button and the
// paging between saved views.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXWindowMemory.h"
#include "app/live/tests/LiveFixture.h"
#include "components/player/PlatformCamera.h"
#include "platform/foundation/NotificationCenter.h"

namespace talvo::app::test {
namespace {

using Talvo::Mobile::DirectPBCamera;
using Talvo::Mobile::DirectRTCamera;

class MemoryGrid : public Talvo::Mobile::PlayWindow {
public:
    MemoryGrid() : PlayWindow(ui::Rect{0, 0, 320, 240}) {}
    void playVideoAsync(int) override {}
    void stopVideoAsync(int) override {}
};

class ManagerMemoryTest : public LivePageTest {
protected:
    void SetUp() override
    {
        if (!talvo::test::haveProgram("sqlite3")) GTEST_SKIP() << "no sqlite3 shell";
        show();
        auto& config = QXConfigration::shareInstance();
        config.createSupportFolder();
        ASSERT_TRUE(QXDataBaseOperation::shareInstance().createDevicesSQL());
        // Device 7 "mem-a" with channels 0 to 5; its preview setting gives
        // sub-streams.
        device_ = std::make_shared<QXDevice>();
        device_->m_nDeviceID = 7;
        device_->m_szUUID = "mem-a";
        device_->m_szDeviceName = "MemA";
        device_->m_szIP = "127.0.0.1";
        device_->m_nPort = 1;
        device_->m_ddnsType = 3;
        device_->m_emPreviewStream = 1;
        for (int c = 0; c < 6; ++c) {
            auto ch = std::make_shared<QXChannel>();
            ch->m_pDevice = device_;
            ch->m_nChannel = c;
            ch->m_szName = "M" + std::to_string(c);
            device_->m_Channels.push_back(ch);
        }
        config.pDevicesArray_.push_back(device_);
        config.pMemoryFavors_.clear();
        restartManager();
    }
    void TearDown() override
    {
        if (manager_) manager_.reset();
        if (grid_) grid_->clearCameras();
        grid_.reset();
        for (auto& d : QXConfigration::shareInstance().pDevicesArray_) d->m_Channels.clear();
        QXConfigration::shareInstance().pDevicesArray_.clear();
        QXConfigration::shareInstance().pMemoryFavors_.clear();
        QXConfigration::shareInstance().pMultiFavorsArray_.clear();
        QXDataBaseOperation::resetShareInstance();
        LivePageTest::TearDown();
    }
    // A new grid (split 4) and manager, as a freshly launched page has.
    void restartManager()
    {
        manager_.reset();
        if (grid_) grid_->clearCameras();
        grid_ = std::make_shared<MemoryGrid>();
        ASSERT_TRUE(grid_->setSplitMode(4));
        manager_ = QXLivePreviewManager::create();
        manager_->setMPlayWindow(grid_.get());
    }
    // The remembered view is read back as a restarted app reads it.
    void relaunch()
    {
        QXConfigration::shareInstance().pMemoryFavors_.clear();
        QXDataBaseOperation::resetShareInstance();
        ASSERT_TRUE(QXDataBaseOperation::shareInstance().GetChannelRelatedObjectsFromSql());
        restartManager();
    }
    std::shared_ptr<QXChannel> channel(int c) { return device_->m_Channels.at(static_cast<size_t>(c)); }
    std::shared_ptr<DirectRTCamera> camera(int w)
    {
        return std::dynamic_pointer_cast<DirectRTCamera>(grid_->getCamera(w));
    }
    // "window:channel/stream" for every window with a camera.
    std::string windows()
    {
        std::string out;
        for (int w = 0; w < 32; ++w)
            if (auto cam = camera(w))
                out += std::to_string(w) + ":" + std::to_string(cam->channel) + "/" +
                       std::to_string(cam->streamType) + " ";
        return out;
    }
    static std::string sqlite(const std::string& statements)
    {
        std::string script = "/tmp/talvo-mem-" + std::to_string(::getpid()) + ".sql";
        EXPECT_TRUE(talvo::test::writeFile(script, statements));
        auto r = talvo::test::runCommand(
            "sqlite3 -batch '" + QXDataBaseOperation::databaseFilePath() + "' < " + script, true);
        std::remove(script.c_str());
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    // The stored remembered views ("split|type" lines) and their window
    // rows ("device|channel|window|stream" lines).
    static std::string storedMemory()
    {
        return sqlite("SELECT WNDMOD, TYPE FROM MULTIFAVOR WHERE TYPE = 2 ORDER BY FAVORID;"
                      "SELECT R.DEVICEID, R.CHANNELID, R.WNDID, R.STREAMTYPE FROM R_FAVOR_CHANNEL R JOIN MULTIFAVOR M "
                      "ON M.FAVORID = R.FAVORID WHERE M.TYPE = 2 ORDER BY R.FAVORID, R.ROWID;");
    }
    // A view of split 4 with these channels in windows 0, 1, ...
    std::shared_ptr<QXMultiFavor> view(std::vector<int> channels, int split = 4)
    {
        auto v = std::make_shared<QXMultiFavor>();
        v->m_nType = 1;
        v->m_nWndMod = split;
        for (size_t i = 0; i < channels.size(); ++i) {
            auto entry = std::make_shared<QXWindowMemory>();
            entry->pChannel = channel(channels[i]);
            entry->nWindowID = static_cast<int>(i);
            entry->nStreamType = 3;
            v->m_pChannels.push_back(entry);
        }
        return v;
    }

    std::shared_ptr<QXDevice> device_;
    std::shared_ptr<MemoryGrid> grid_;
    std::shared_ptr<QXLivePreviewManager> manager_;
};

TEST_F(ManagerMemoryTest, WindowsOfTwoPagesSurviveARestart)
{
    manager_->openVideo_atWindow_streamType(channel(1), 0, 2);
    manager_->openVideo_atWindow_streamType(channel(2), 2, 3);
    manager_->openVideo_atWindow_streamType(channel(3), 5, 2);
    ASSERT_EQ(grid_->getTotalPageCount(), 2);
    manager_->updateMemory();
    EXPECT_EQ(storedMemory(), "4|2\n7|1|0|2\n7|2|2|3\n7|3|5|2\n");

    relaunch();
    ASSERT_EQ(QXConfigration::shareInstance().pMemoryFavors_.size(), 1u);
    grid_->setSplitMode(9);
    manager_->openMemory();
    EXPECT_EQ(grid_->getSplitNumber(), 4);
    EXPECT_EQ(windows(), "0:1/2 2:2/3 5:3/2 ");
    EXPECT_FALSE(manager_->bInViewMode());
    for (int c : {1, 2, 3}) EXPECT_TRUE(channel(c)->m_bSelected) << c;
    // Restoring writes nothing new: the stored view is unchanged.
    EXPECT_EQ(storedMemory(), "4|2\n7|1|0|2\n7|2|2|3\n7|3|5|2\n");
}

TEST_F(ManagerMemoryTest, MaximisedWindowIsRememberedAsOneWindowAndDoubleClickReturns)
{
    manager_->openVideo_atWindow_streamType(channel(4), 0, 3);
    manager_->openVideo_atWindow_streamType(channel(5), 1, 3);
    grid_->maximizeWindow(1);
    ASSERT_TRUE(grid_->isWindowMaximized());
    ASSERT_EQ(grid_->getPageCellNumber(), 1);
    manager_->updateMemory();
    // One window per page: positions 0 and 1.
    EXPECT_EQ(storedMemory(), "1|2\n7|4|0|3\n7|5|1|3\n");

    relaunch();
    manager_->openMemory();
    EXPECT_EQ(grid_->getSplitNumber(), 1);
    EXPECT_EQ(windows(), "0:4/3 1:5/3 ");
    EXPECT_EQ(manager_->nWindowModeBeforeSingle, 4);
    EXPECT_TRUE(manager_->onWindowDBClick(0, 0));
    EXPECT_EQ(grid_->getSplitNumber(), 4);
}

TEST_F(ManagerMemoryTest, FastPlaybackWindowIsRememberedByItsLiveCamera)
{
    manager_->openVideo_atWindow_streamType(channel(2), 0, 2);
    DirectPBCamera replay;
    replay.loginDeviceInfo = camera(0)->loginDeviceInfo;
    replay.channel = 2;
    replay.streamType = 1;
    ASSERT_TRUE(grid_->addBrotherCamera(0, QXLivePreviewManager::kFastPlaybackIndexBase, &replay));
    grid_->switchPlayer(0, true);
    ASSERT_FALSE(camera(0)) << "the window shows its replay";
    manager_->updateMemory();
    EXPECT_EQ(storedMemory(), "4|2\n7|2|0|2\n");
}

TEST_F(ManagerMemoryTest, SingleWindowPageWritesNothing)
{
    manager_->openVideo_atWindow_streamType(channel(1), 0, 2);
    manager_->updateMemory();
    const std::string before = storedMemory();
    ASSERT_EQ(before, "4|2\n7|1|0|2\n");
    manager_->setBSingleWin(true);
    manager_->openVideo_atWindow_streamType(channel(3), 1, 3);
    manager_->updateMemory();
    manager_->closeAll();
    manager_->updateMemory();
    EXPECT_EQ(storedMemory(), before);
    ASSERT_EQ(QXConfigration::shareInstance().pMemoryFavors_.size(), 1u);
    EXPECT_EQ(QXConfigration::shareInstance().pMemoryFavors_[0]->m_pChannels.size(), 1u);
}

// The page's memory button over the page's own grid and manager.
TEST_F(ManagerMemoryTest, MemoryButtonClosesAndRestoresAndARefusedRestorePutsTheButtonBack)
{
    auto* live = page().getLivemanager();
    auto& pageGrid = grid();
    live->openVideo_atWindow_streamType(channel(0), 0, 3);
    live->openVideo_atWindow_streamType(channel(4), 3, 2);
    page().QXLivePreviewViewController::onClickLastMemoryButton(true);
    EXPECT_FALSE(live->hasCameras());
    EXPECT_FALSE(channel(0)->m_bSelected);
    EXPECT_EQ(storedMemory(), "4|2\n7|0|0|3\n7|4|3|2\n");

    page().QXLivePreviewViewController::onClickLastMemoryButton(false);
    EXPECT_TRUE(pageGrid.isCameraExist(0));
    EXPECT_TRUE(pageGrid.isCameraExist(3));
    EXPECT_FALSE(pageGrid.isCameraExist(1));
    EXPECT_TRUE(channel(4)->m_bSelected);

    // Only empty views are kept: the restore is refused, nothing changes
    // on the grid and the button returns to its state before the tap.
    auto empty = std::make_shared<QXMultiFavor>();
    empty->m_nType = 2;
    QXConfigration::shareInstance().pMemoryFavors_ = {empty, view({}), nullptr};
    control().notifyCloseAllState(false);
    page().QXLivePreviewViewController::onClickLastMemoryButton(false);
    EXPECT_TRUE(control().closeAllState());
    EXPECT_TRUE(QXConfigration::shareInstance().pMemoryFavors_.empty());
    EXPECT_TRUE(pageGrid.isCameraExist(0));
}

// A live page built after the start-up load offers the restore and its
// memory button reopens the windows where they were.
TEST_F(ManagerMemoryTest, PageBuiltAfterARestartRestoresFromItsMemoryButton)
{
    manager_->openVideo_atWindow_streamType(channel(1), 0, 3);
    manager_->openVideo_atWindow_streamType(channel(2), 2, 2);
    manager_->updateMemory();
    relaunch();

    auto launched = std::make_shared<QXLivePreviewViewController>();
    auto navigation = std::make_shared<ui::NavigationController>(launched);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    auto panel = launched->controlPanel();
    ASSERT_TRUE(panel && panel->btnCloseOpen_);
    EXPECT_TRUE(panel->closeAllState());
    panel->btnCloseOpen_->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    EXPECT_FALSE(panel->closeAllState());
    auto* launchedGrid = launched->playWindow();
    ASSERT_TRUE(launchedGrid);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(launchedGrid->isCameraExist(w), w == 0 || w == 2) << w;
    launched->getLivemanager()->closeAll();
    window->setHidden(true);
}

TEST_F(ManagerMemoryTest, SavedViewsPageWithinTheirEnds)
{
    manager_->previewWithMultiFavors({view({0, 1}), view({2}, 1), view({3, 4, 5})});
    ASSERT_TRUE(manager_->bInViewMode());
    EXPECT_EQ(windows(), "0:0/3 1:1/3 ");
    // The three views are the remembered view now.
    EXPECT_EQ(storedMemory(), "4|2\n1|2\n4|2\n7|0|0|3\n7|1|1|3\n7|2|0|3\n7|3|0|3\n7|4|1|3\n7|5|2|3\n");

    struct Step {
        const char* what;
        bool next;
        int index;
        const char* windows;
        int split;
    } steps[] = {
        {"previous on the first view", false, 0, "0:0/3 1:1/3 ", 4},
        {"next", true, 1, "0:2/3 ", 1},
        {"next", true, 2, "0:3/3 1:4/3 2:5/3 ", 4},
        {"next past the last view", true, 2, "0:3/3 1:4/3 2:5/3 ", 4},
        {"previous", false, 1, "0:2/3 ", 1},
    };
    for (const auto& s : steps) {
        manager_->onNoMorePage(!s.next);
        EXPECT_EQ(manager_->nCurViewIndex, s.index) << s.what;
        EXPECT_EQ(windows(), s.windows) << s.what;
        EXPECT_EQ(grid_->getSplitNumber(), s.split) << s.what;
        ASSERT_TRUE(manager_->getCurMultiFavorInViewMode()) << s.what;
    }
}

// Changes to the shown view reach the stored remembered view; the other
// views stay as they were.
TEST_F(ManagerMemoryTest, ChangesInSavedViewModeAreStoredWithTheCurrentView)
{
    manager_->previewWithMultiFavors({view({0, 1}), view({5})});
    manager_->onSwapCell(0, 1);
    ASSERT_EQ(grid_->getSelectedWindowIndex(), 0);
    manager_->previewWithChannel(channel(4));
    ASSERT_TRUE(manager_->getCurMultiFavorInViewMode());
    EXPECT_EQ(manager_->getCurMultiFavorInViewMode()->m_pChannels.size(), 3u);
    // Swapped entries keep their row order with exchanged windows; the
    // channel opened in the selected window is appended with its stream
    // type.
    EXPECT_EQ(storedMemory(), "4|2\n4|2\n7|0|1|3\n7|1|0|3\n7|4|0|3\n7|5|0|3\n");
    // Leaving the mode by opening a list stores the plain grid again.
    manager_->previewWithChannels({channel(3)});
    EXPECT_FALSE(manager_->bInViewMode());
    EXPECT_EQ(storedMemory(), "4|2\n7|3|0|3\n");
}

TEST_F(ManagerMemoryTest, EmptySavedViewListOpensNothingAndKeepsTheMode)
{
    manager_->openVideo_atWindow_streamType(channel(1), 0, 2);
    manager_->previewWithMultiFavors({});
    EXPECT_FALSE(manager_->bInViewMode());
    EXPECT_EQ(windows(), "0:1/2 ");
    manager_->previewWithMultiFavors({view({2}), view({3})});
    manager_->previewWithMultiFavors({nullptr});
    EXPECT_TRUE(manager_->bInViewMode());
    EXPECT_EQ(manager_->pViewsGroups.size(), 2u);
    EXPECT_EQ(windows(), "0:2/3 ");
}

TEST_F(ManagerMemoryTest, ThreeRememberedViewsRestoreInSavedViewMode)
{
    manager_->previewWithMultiFavors({view({0}), view({1, 2}), view({3})});
    manager_->closeAndOpen(true);
    EXPECT_FALSE(manager_->bInViewMode());
    EXPECT_EQ(windows(), "");
    relaunch();
    ASSERT_EQ(QXConfigration::shareInstance().pMemoryFavors_.size(), 3u);
    manager_->openMemory();
    EXPECT_TRUE(manager_->bInViewMode());
    EXPECT_EQ(manager_->pViewsGroups.size(), 3u);
    EXPECT_EQ(windows(), "0:0/3 ");
    manager_->playNextMultiFavor();
    EXPECT_EQ(windows(), "0:1/3 1:2/3 ");
}

// The second page of a 4-split saved as a view: its windows are numbered
// within the page, a window in fast playback is saved by its live camera,
// windows of other pages and windows whose device or channel is gone add
// nothing; the name keeps 79 bytes without splitting a character.
TEST_F(ManagerMemoryTest, SecondPageOfAFourSplitIsSavedAsWindowsZeroToThree)
{
    int posted = 0;
    auto token = std::make_shared<int>(0);
    fd::NotificationCenter::defaultCenter().addObserver<int>(
        token, "ViewGroupChanged", fd::Value(), [&posted](int&, const fd::Notification&) { ++posted; });
    manager_->openVideo_atWindow_streamType(channel(0), 0, 3);
    manager_->openVideo_atWindow_streamType(channel(1), 4, 2);
    manager_->openVideo_atWindow_streamType(channel(2), 6, 3);
    manager_->openVideo_atWindow_streamType(channel(3), 7, 2);
    manager_->openVideo_atWindow_streamType(channel(4), 8, 3);
    DirectPBCamera replay;
    replay.loginDeviceInfo = camera(7)->loginDeviceInfo;
    replay.channel = 3;
    replay.streamType = 1;
    ASSERT_TRUE(grid_->addBrotherCamera(7, QXLivePreviewManager::kFastPlaybackIndexBase, &replay));
    grid_->switchPlayer(7, true);
    ASSERT_FALSE(camera(7)) << "window 7 shows its replay";
    grid_->switchToPage(4);
    ASSERT_EQ(grid_->getCurrentPage(), 1);

    std::string name;
    for (int i = 0; i < 30; ++i) name += "\xE8\xA7\x86";  // 90 bytes of three-byte characters
    manager_->saveCurrentView(name);
    const std::string kept = name.substr(0, 78);
    std::string keptHex;
    for (int i = 0; i < 26; ++i) keptHex += "E8A786";
    EXPECT_EQ(sqlite("SELECT FAVORID > 0, hex(NAME) = '" + keptHex +
                     "', WNDMOD, TYPE FROM MULTIFAVOR WHERE TYPE = 1;"
                     "SELECT R.DEVICEID, R.CHANNELID, R.WNDID, R.STREAMTYPE FROM R_FAVOR_CHANNEL R JOIN MULTIFAVOR M "
                     "ON M.FAVORID = R.FAVORID WHERE M.TYPE = 1 ORDER BY R.ROWID;"),
              "1|1|4|1\n7|1|0|2\n7|2|2|3\n7|3|3|2\n");
    auto& views = QXConfigration::shareInstance().pMultiFavorsArray_;
    ASSERT_EQ(views.size(), 1u);
    EXPECT_GT(views[0]->m_nFavorID, 0);
    EXPECT_EQ(views[0]->m_szName.str(), kept);
    // Once by the database and once by the manager.
    EXPECT_EQ(posted, 2);

    // The same page again with window 4 on a channel its device lacks and
    // window 6 on a device no longer in the list.
    DirectRTCamera missingChannel;
    missingChannel.loginDeviceInfo = camera(4)->loginDeviceInfo;
    missingChannel.channel = 9;
    missingChannel.streamType = 3;
    DirectRTCamera goneDevice;
    goneDevice.loginDeviceInfo = camera(6)->loginDeviceInfo;
    goneDevice.loginDeviceInfo.strDeviceID = "gone";
    goneDevice.channel = 2;
    goneDevice.streamType = 3;
    grid_->addCamera(&missingChannel, 4);
    grid_->addCamera(&goneDevice, 6);
    manager_->saveCurrentView("Second");
    EXPECT_EQ(sqlite("SELECT R.CHANNELID, R.WNDID FROM R_FAVOR_CHANNEL R JOIN MULTIFAVOR M ON M.FAVORID = R.FAVORID "
                     "WHERE M.NAME = 'Second';"),
              "3|3\n");
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(posted, 4);

    // A restarted app lists both and plays them page by page.
    relaunch();
    ASSERT_EQ(views.size(), 2u);
    manager_->previewWithMultiFavors(views);
    EXPECT_EQ(windows(), "0:1/2 2:2/3 3:3/2 ");
    EXPECT_EQ(manager_->channelsBindtoViews().size(), 3u);
    manager_->playNextMultiFavor();
    EXPECT_EQ(windows(), "3:3/2 ");
}

// Dragging a window onto the delete target and switching the stream in
// saved-view mode change the current view's entries, which are stored.
TEST_F(ManagerMemoryTest, DragAndStreamSwitchInSavedViewModeChangeTheCurrentView)
{
    manager_->previewWithMultiFavors({view({0, 1, 2}), view({3})});
    ASSERT_EQ(grid_->getSelectedWindowIndex(), 0);
    manager_->switchStream(0);
    ASSERT_EQ(camera(0)->streamType, 2);
    EXPECT_FALSE(manager_->onMoveWindowEnd(1, {10, 5}));
    EXPECT_FALSE(grid_->isCameraExist(1));
    EXPECT_EQ(storedMemory(), "4|2\n4|2\n7|0|0|2\n7|2|2|3\n7|3|0|3\n");
    // A drop outside the target removes nothing.
    EXPECT_FALSE(manager_->onMoveWindowEnd(2, {10, 200}));
    EXPECT_TRUE(grid_->isCameraExist(2));
    EXPECT_EQ(manager_->getCurMultiFavorInViewMode()->m_pChannels.size(), 2u);
}

// A channel shown in two windows of the view: dragging the second away
// removes its own entry; the first window stays in the stored view.
TEST_F(ManagerMemoryTest, DraggingAChannelShownTwiceRemovesTheDraggedWindowsEntry)
{
    manager_->previewWithMultiFavors({view({1, 2, 3, 1})});
    EXPECT_FALSE(manager_->onMoveWindowEnd(3, {10, 5}));
    EXPECT_EQ(windows(), "0:1/3 1:2/3 2:3/3 ");
    EXPECT_EQ(storedMemory(), "4|2\n7|1|0|3\n7|2|1|3\n7|3|2|3\n");
    relaunch();
    manager_->openMemory();
    EXPECT_EQ(windows(), "0:1/3 1:2/3 2:3/3 ");
}

TEST_F(ManagerMemoryTest, ChannelsBoundToViewsAreListedOnceInOrderOfFirstAppearance)
{
    EXPECT_TRUE(manager_->channelsBindtoViews().empty());
    manager_->previewWithMultiFavors({view({2, 0}), view({0, 5, 2}), view({}), view({1})});
    std::vector<int> numbers;
    for (const auto& ch : manager_->channelsBindtoViews()) numbers.push_back(ch->m_nChannel);
    EXPECT_EQ(numbers, (std::vector<int>{2, 0, 5, 1}));
    EXPECT_EQ(manager_->channelsBindtoViews().front(), channel(2)) << "the devices' own channel objects";
}

}  // namespace
}  // namespace talvo::app::test
