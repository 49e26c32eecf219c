// The play window as a screen uses it: splits refused and accepted, the
// page window from the first split, maximise and resume guards, modes,
// strategies by kind, the default policy, cameras, the render area around
// the facade's play and stop, and the adapter bridge: argument orders,
// silence once the play window is gone, and the tear-down's line.
#include <gtest/gtest.h>

#include "components/player/PlatformCamera.h"
#include "components/video/ControlImageStrategy.h"
#include "components/video/WindowMove.h"
#include "components/video/WindowPolicy.h"
#include "platform/media/DrawableLayer.h"
#include "components/video/tests/PlayWindowSupport.h"

namespace videotest {
namespace {

using talvo::test::captureStderr;
using talvo::test::captureStdout;

// Drives a play window through its public calls and checks each effect from several sides: the
// getters, the text it prints, and the calls recorded by a listener and by the player facade.
// Apart from the construction case, the tests call makeWindow with a split and a number of
// windows, then work on playWin and reach cells through cellOf. A third argument of false brings
// in the real facade instead of the recording one. Mode and page queries also go through a handle,
// so the window and the page model behind it are checked against each other. The last cases turn
// to the bridge and to what happens once the window is released.
class VideoPlayWindowTest : public PlayWindowTest {};

// The page window keeps a fixed pool of kCellCount cells and hides the spare ones, so the split in
// force shows as the number of cells not hidden. A split of 9 must give exactly 9 here.
int visibleCells(PageWindow& page)
{
    int n = 0;
    for (int i = 0; i < PageWindow::kCellCount; ++i) n += page.cellAt(i)->isHidden() ? 0 : 1;
    return n;
}

// One row sets up a window, asks for a split and gives the outcome. In the refused rows splitAfter
// equals first, since a refusal must leave the layout as it was.
struct SplitCase {
    const char* name;
    int first;     // the split the window starts with
    bool frozen;
    int split;     // asked for
    bool answer;
    // Null means the output is not compared; otherwise the text must match exactly, and no newline
    // follows this message.
    const char* printed;
    // Expected both as the reported split and as the count of visible cells, so a change of number
    // without a new layout fails.
    int splitAfter;
};

// The frozen row asks for 16 from a start of 4, the same change the accepted row gets, so only
// freeze mode can account for its refusal.
const SplitCase kSplits[] = {
    {"the split in force", 9, false, 9, false, "onPreSetSpllitWindow fail", 9},
    {"no such split", 4, false, 5, false, "onPreSetSpllitWindow fail", 4},
    {"frozen", 4, true, 16, false, "onPreSetSpllitWindow fail", 4},
    {"accepted", 4, false, 16, true, nullptr, 16},
    {"one", 16, false, 1, true, nullptr, 1},
};

TEST_F(VideoPlayWindowTest, SplitChanges)
{
    for (const auto& c : kSplits) {
        SCOPED_TRACE(c.name);
        makeWindow(c.first, 6);
        // Freezing has to come after the window is built with its first split and before the new
        // split is asked for, or the row would test something else.
        if (c.frozen) playWin->enableFreezeMode();
        bool answer = false;
        const std::string printed = captureStdout([&] { answer = playWin->setSplitMode(c.split); });
        EXPECT_EQ(answer, c.answer);
        if (c.printed) EXPECT_EQ(printed, c.printed);
        EXPECT_EQ(playWin->getSplitNumber(), c.splitAfter);
        EXPECT_EQ(visibleCells(*playWin->getPageWindow()), c.splitAfter);
        // An accepted split reaches the facade and the listener.
        EXPECT_EQ(listener->only("onSplitNumber"),
                  c.answer ? "onSplitNumber" + args({double(c.split), 0, double(c.first), 0}) : "");
        // Other facade calls may be recorded too, so the text is searched, not compared. The check
        // works both ways: a refused split must not reach the facade at all.
        EXPECT_EQ(players().joined().find("onChangeSplit") != std::string::npos, c.answer);
        // The window is detached and released inside the loop, so that the next row builds its own
        // and freeze mode does not carry over.
        playWin->removeFromSuperview();
        playWin.reset();
    }
}

// Covers three ways to build a window. The default constructor leaves the page window null and the
// split 0 until init is called, while the sized constructor and initWithCoder have a page window
// at once.
TEST_F(VideoPlayWindowTest, NoPageWindowBeforeTheFirstSplit)
{
    PlayWindow::doNothing();
    auto win = std::make_shared<PlayWindow>();
    EXPECT_EQ(win->frame(), ui::Rect());
    EXPECT_EQ(win->getPageWindow(), nullptr);
    EXPECT_EQ(win->getSplitNumber(), 0);
    EXPECT_EQ(win->backgroundColor(), ui::Color(1, 1, 0, 1));
    // init returns the window it was called on and takes the split from its second argument, here
    // 4.
    EXPECT_EQ(win->init(16, 4, 0), win.get());
    // An assertion that stops the test, because the next lines dereference the page window.
    ASSERT_NE(win->getPageWindow(), nullptr);
    EXPECT_EQ(win->getPageWindow()->superview(), win.get());
    EXPECT_EQ(win->getSplitNumber(), 4);
    EXPECT_EQ(win->getPageCellNumber(), 4);
    EXPECT_EQ(visibleCells(*win->getPageWindow()), 4);

    auto sized = std::make_shared<PlayWindow>(ui::Rect(0, 0, 320, 240), 9);
    EXPECT_EQ(sized->getSplitNumber(), 9);
    // The page window takes the whole frame of the play window, with no inset.
    EXPECT_EQ(sized->getPageWindow()->frame(), ui::Rect(0, 0, 320, 240));

    auto decoded = PlayWindow::initWithCoder(ui::Rect(0, 0, 320, 240));
    // No split is passed to initWithCoder, so the 4 checked below is its own default.
    ASSERT_NE(decoded->getPageWindow(), nullptr);
    EXPECT_EQ(decoded->getSplitNumber(), 4);
    EXPECT_EQ(visibleCells(*decoded->getPageWindow()), 4);
}

// The steps build on one another: resume with nothing maximised, maximise, maximise again, resume,
// then maximise while frozen. Each refusal is followed by a check that the state did not move.
TEST_F(VideoPlayWindowTest, MaximiseAndResumeGuards)
{
    makeWindow(4, 4);
    std::string printed = captureStdout([&] { playWin->resumeWindow(0); });
    EXPECT_EQ(printed, "[playwindow] cell is not max\n");
    EXPECT_FALSE(playWin->isWindowMaximized());
    EXPECT_EQ(playWin->getPageCellNumber(), 4);

    // Captured only to keep the output out of the test log; the text itself is not checked.
    captureStdout([&] { playWin->maximizeWindow(2); });
    EXPECT_TRUE(playWin->isWindowMaximized());
    // While a cell is maximised the page counts as holding one cell, and the resume below brings
    // the count back to 4.
    EXPECT_EQ(playWin->getPageCellNumber(), 1);
    EXPECT_EQ(playWin->getSelectedWindowIndex(), 2);
    EXPECT_EQ(listener->only("onMaximineWindowSize"), "onMaximineWindowSize(2,0,4)");
    EXPECT_EQ(cellOf(2).frame(), ui::Rect(0, 0, 320, 240)) << "the cell covers the page";

    printed = captureStdout([&] { playWin->maximizeWindow(1); });
    EXPECT_EQ(printed, "[playwindow] already has cell max\n");
    // The refused call named window 1, so a selection still at 2 shows that the guard acts before
    // the selection changes.
    EXPECT_EQ(playWin->getSelectedWindowIndex(), 2);

    captureStdout([&] { playWin->resumeWindow(2); });
    EXPECT_FALSE(playWin->isWindowMaximized());
    EXPECT_EQ(playWin->getPageCellNumber(), 4);
    EXPECT_EQ(listener->only("onResumeWindowSize"), "onResumeWindowSize(2,0,4)");
    // With four cells the 320 by 240 page is divided two by two, so each cell gets 160 by 120
    // again.
    EXPECT_EQ(cellOf(2).frame().size, (ui::Size{160, 120}));

    // Frozen: the page model refuses and the layout stays.
    playWin->enableFreezeMode();
    printed = captureStdout([&] { playWin->maximizeWindow(1); });
    // The message is searched for because other text may be printed with it; the whole output is
    // shown if the search fails.
    EXPECT_NE(printed.find("on Max window fail.\n"), std::string::npos) << printed;
    EXPECT_FALSE(playWin->isWindowMaximized());
}

TEST_F(VideoPlayWindowTest, QueriesAndPages)
{
    makeWindow(4, 9);
    // Nine windows at four to a page fill two pages and leave one over, which makes 3 pages.
    EXPECT_EQ(playWin->getTotalPageCount(), 3);
    EXPECT_EQ(playWin->pageCount(), 3);
    // In a new window positions and indexes coincide. Index 40 lies beyond the nine windows and
    // gives -1 as a position and null as a cell.
    EXPECT_EQ(playWin->getIndexByWinPosition(5), 5);
    EXPECT_EQ(playWin->getWinPositionByIndex(8), 8);
    EXPECT_EQ(playWin->getWinPositionByIndex(40), -1);
    EXPECT_EQ(playWin->getWindow(40), nullptr);
    EXPECT_EQ(playWin->getSwapDistance(), 1000);
    // The argument is not a page number: 6 with four cells to a page lands on page 1, since 6 / 4
    // is 1 in whole numbers. The listener then gets the new page before the old one.
    captureStdout([&] { playWin->switchToPage(6); });
    EXPECT_EQ(playWin->getCurrentPage(), 1);
    EXPECT_EQ(playWin->currentPage(), 1);
    EXPECT_EQ(listener->only("onPageChange"), "onPageChange(1,0)");
    playWin->setUIControlMode(3, 1);
    EXPECT_EQ(playWin->getUIControlMode(3), 1);

    playWin->setToolbarText(5, "Porch");
    EXPECT_EQ(playWin->getToolbarText(5), "Porch");
    // The text is read back from the window and from the label itself, so storing it without
    // drawing it, or clearing only one of the two, would fail.
    EXPECT_EQ(cellOf(5).getToolBar()->label()->text(), "Porch");
    playWin->cleanToolbarText(5);
    EXPECT_EQ(playWin->getToolbarText(5), "");
    EXPECT_EQ(cellOf(5).getToolBar()->label()->text(), "");
    EXPECT_EQ(playWin->getToolbarText(40), "");

    // These complaints go to the error stream, unlike the split and maximise refusals above, which
    // go to standard output.
    EXPECT_EQ(captureStderr([&] { playWin->setToolbarImageVisible(40, 0, false); }),
              "[Error] setToolbarImageVisible invalid winIndex\n");
    EXPECT_EQ(captureStderr([&] { playWin->showToolbarImage(40, 0, "x"); }),
              "[Error] showToolbarImage invalid winIndex\n");
    playWin->setToolbarImageVisible(5, 1, false);
    EXPECT_TRUE(cellOf(5).getToolBar()->isButtonNormal(0));
}

TEST_F(VideoPlayWindowTest, Modes)
{
    makeWindow(4, 4);
    void* handle = h();
    // PTZ and electronic zoom exclude each other within a window: switching either on clears the
    // other, whichever came first.
    playWin->enablePTZ(1);
    playWin->enableEZoom(1);
    EXPECT_EQ(isPTZEnable(1, handle), 0) << "electronic zoom clears PTZ";
    EXPECT_EQ(isEPTZEnable(1, handle), 1);
    playWin->enablePTZ(1);
    EXPECT_EQ(isEPTZEnable(1, handle), 0);
    // Electronic zoom is already off at this point, and switching it off again must not disturb
    // the PTZ mode that replaced it.
    playWin->disableEZoom(1);
    EXPECT_EQ(isPTZEnable(1, handle), 1) << "clearing one leaves the other";
    playWin->disablePTZ(1);
    EXPECT_EQ(isPTZEnable(1, handle), 0);
    playWin->enablePTZ(40);  // no position: nothing

    // The facade decides first: the fish-eye flag is set only when it answers true, so after a
    // refusal the query still gives 0.
    players().enableFishEyeAnswer = false;
    EXPECT_FALSE(playWin->enableFishEye(2));
    EXPECT_EQ(isEnableFishEye(2, handle), 0);
    players().enableFishEyeAnswer = true;
    EXPECT_TRUE(playWin->enableFishEye(2));
    EXPECT_EQ(isEnableFishEye(2, handle), 1);
    playWin->disableFishEye(2);
    EXPECT_EQ(isEnableFishEye(2, handle), 0);
    // Both enable requests appear, since the refused one was also put to the facade.
    EXPECT_EQ(players().joined(), "enableFishEye(2) enableFishEye(2) disableFishEye(2)");

    playWin->enableFreezeMode();
    EXPECT_EQ(isFreezeMode(handle), 1);
    playWin->disableFreezeMode();
    EXPECT_EQ(isFreezeMode(handle), 0);
}

TEST_F(VideoPlayWindowTest, StrategiesByKindAndTheDefaultPolicy)
{
    makeWindow(4, 4);
    auto control = std::make_shared<ControlImageStrategy>();
    control->init(ControlImageStrategy::kControl);
    auto surface = std::make_shared<ControlImageStrategy>();
    surface->init(ControlImageStrategy::kSurface);
    // A tool bar button strategy is of kind 2, and the second argument is its flash mode.
    auto button = std::make_shared<ControlImageStrategy>();
    button->init(2, 1);

    struct Row {
        const char* name;
        // The call is stored, not made, so that it runs inside the output capture in the loop
        // below.
        std::function<bool()> call;
        bool answer;
        const char* printed;
    };
    const Row rows[] = {
        {"surface given a control", [&] { return playWin->setSurfaceStrategy(control); }, false,
         "setSurfaceStrategy fail\n"},
        {"control given a surface", [&] { return playWin->setControlBtnStrategy(surface); }, false,
         "setControlBtnStrategy fail\n"},
        {"button given a control", [&] { return playWin->setToolbarBtnStrategy(control, 0); }, false,
         "setToolbarBtnStrategy fail\n"},
        {"surface", [&] { return playWin->setSurfaceStrategy(surface); }, true, ""},
        {"control", [&] { return playWin->setControlBtnStrategy(control); }, true, ""},
        {"button", [&] { return playWin->setToolbarBtnStrategy(button, 1); }, true, ""},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts as the opposite of the expected answer, so a result that was never assigned
        // cannot pass.
        bool answer = !r.answer;
        EXPECT_EQ(captureStdout([&] { answer = r.call(); }), r.printed);
        EXPECT_EQ(answer, r.answer);
    }
    // Compared by pointer: the window must keep the very object it was given. The mismatched
    // strategies were offered first and must leave no trace here.
    EXPECT_EQ(events().surfaceStrategy(), surface);
    EXPECT_EQ(events().controlStrategy(), control);
    EXPECT_EQ(events().toolbarBtnStrategy(1), button);

    EXPECT_FALSE(events().getViewStrategyFlag());
    playWin->setViewStrategyFlag(true);
    EXPECT_TRUE(events().getViewStrategyFlag());

    // Holding the old policy keeps it alive, so the new one cannot be created at the same address
    // and look unchanged.
    auto before = playWin->getPolicy();
    auto moveBefore = events().windowMove();
    // Null does not leave the window without a policy; it installs a new default WindowPolicy, and
    // the move strategy is replaced with it.
    playWin->setWindowPolicy(nullptr);
    EXPECT_NE(playWin->getPolicy(), before);
    EXPECT_TRUE(dynamic_cast<WindowPolicy*>(playWin->getPolicy().get()));
    EXPECT_NE(events().windowMove(), moveBefore) << "a new move strategy";
}

TEST_F(VideoPlayWindowTest, TheRenderAreaAroundTheFacadesCalls)
{
    makeWindow(4, 4);
    // Visibility is sampled three times because the order inside each operation matters, which the
    // state before and after alone would not show.
    struct Row {
        const char* op;
        bool shownBefore;         // the render area before the operation
        bool shownDuringFacade;   // when the facade is asked
        bool shownAfter;
    };
    // The two stops differ on purpose in this table: stopVideoAsync keeps the render area visible
    // while the facade is asked and hides it afterwards, while stopVideo hides it first. Both
    // plays show it before asking, and both resumes only after.
    const Row rows[] = {
        {"playVideoAsync", false, true, true}, {"playVideo", false, true, true},
        {"stopVideoAsync", true, true, false},  {"stopVideo", true, false, false},
        {"resume", false, false, true},         {"resumeAsync", false, false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.op);
        PlayRender* render = cellOf(1).getDispalyView();
        // Each row forces its own starting state, so the rows do not depend on how the one before
        // left the cell.
        if (r.shownBefore)
            playWin->showPlayRender(1);
        else
            playWin->hidePlayRender(1);
        ASSERT_EQ(!render->isHidden(), r.shownBefore);
        // Stays at -1 if the facade is never asked for this operation on window 1, which matches
        // neither 0 nor 1 and so fails the check.
        int seen = -1;
        // Runs in the middle of the window's call, which is the one moment when the state between
        // its steps can be seen.
        players().onPlayCall = [&](const std::string& name, int w) {
            if (name == r.op && w == 1) seen = render->isHidden() ? 0 : 1;
        };
        const std::string op = r.op;
        if (op == "playVideoAsync") playWin->playVideoAsync(1);
        if (op == "playVideo") playWin->playVideo(1);
        if (op == "stopVideoAsync") playWin->stopVideoAsync(1);
        if (op == "stopVideo") playWin->stopVideo(1);
        if (op == "resume") playWin->resume(1);
        if (op == "resumeAsync") playWin->resumeAsync(1);
        EXPECT_EQ(seen, r.shownDuringFacade ? 1 : 0);
        EXPECT_EQ(!render->isHidden(), r.shownAfter);
        // The callback refers to locals of this loop pass, so it must be dropped before they go
        // out of scope.
        players().onPlayCall = nullptr;
    }
}

TEST_F(VideoPlayWindowTest, CamerasThroughTheRealFacade)
{
    makeWindow(4, 0, false);
    void* handle = h();
    // An empty window: nothing changes.
    playWin->removeCamera(7);
    // Even without a single camera the page count is 1, not 0.
    EXPECT_EQ(getTotalPageNumber(handle), 1);
    EXPECT_EQ(playWin->getWinPositionByIndex(7), -1);

    DirectRTCamera camera;
    camera.channel = 2;
    playWin->addCamera(&camera, 2);
    // The camera must be there before the lines below dereference what getCamera returns.
    ASSERT_TRUE(playWin->isCameraExist(2));
    ASSERT_TRUE(playWin->getCamera(2));
    EXPECT_EQ(dynamic_cast<DirectRTCamera*>(playWin->getCamera(2).get())->channel, 2);
    EXPECT_NE(playWin->getWinPositionByIndex(2), -1);
    EXPECT_EQ(playWin->getPlayerStatus(2), playWin->getPlayerManager()->getPlayerStatus(2));
    EXPECT_FALSE(playWin->isStreamPlayed(2));
    EXPECT_FALSE(playWin->isRecording(2));

    // The selected window keeps its focus when its camera goes.
    playWin->addCamera(&camera, 3);
    playWin->setCellSeleted(3);
    ASSERT_EQ(onClick(playWin->getWinPositionByIndex(3), handle), 1);
    // Read before the removal, so the cell can still be found by position without relying on index
    // 3 having one afterwards.
    const int pos3 = playWin->getWinPositionByIndex(3);
    playWin->removeCamera(3);
    EXPECT_FALSE(playWin->isCameraExist(3));
    EXPECT_EQ(isWinIndexPlaying(3, handle), 0);
    // The cell stays in the page, and only its render area is hidden, so no last picture remains
    // on show.
    EXPECT_TRUE(playWin->getPageWindow()->getWindowByPosition(pos3)->getDispalyView()->isHidden());

    // Window 3 has already lost its camera, so this also runs over a mix of used and unused cells;
    // the loop below expects the render area hidden in all four.
    playWin->clearCameras();
    EXPECT_FALSE(playWin->isCameraExist(2));
    EXPECT_EQ(isWinIndexPlaying(2, handle), 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(playWin->getPageWindow()->cellAt(i)->getDispalyView()->isHidden()) << i;
}

TEST_F(VideoPlayWindowTest, AppearanceRedrawsWhereItShould)
{
    makeWindow(4, 4);
    const double before = cellOf(0).getToolBar()->frame().height();
    playWin->setToolbarHeight(30);
    EXPECT_EQ(playWin->getResource()->getBarHeight(), 30);
    // The default bar height is 16, so going to 30 must make the existing tool bar 14 taller
    // without the window being rebuilt.
    EXPECT_EQ(cellOf(0).getToolBar()->frame().height() - before, 14) << "cells redrawn";
    playWin->setPlayWinBGColor(ui::Color::blueColor());
    EXPECT_EQ(playWin->backgroundColor(), playWin->getResource()->getPlayWinBackcolor());
    playWin->setCellBorderColor(ui::Color::greenColor());
    // Read from the layer of a live cell, which shows that the colour was applied and not merely
    // stored in the resource.
    EXPECT_EQ(cellOf(0).getPlayWindow()->layer().borderColor(), ui::Color::greenColor());
}

// The bridge.

TEST_F(VideoPlayWindowTest, TheBridgeKeepsTheReceiversArgumentOrder)
{
    makeWindow(4, 4);
    auto* video = static_cast<VideoAdapter*>(playWin->getBridge()->getVideoAdapter());
    // The distinct numbers expose the order: the first two arguments arrive swapped, as 0,3,1. In
    // the next call the window moves to the end, and the final flag is not passed on there or by
    // onPlayerTime.
    video->onPlayerResult(3, 0, 1);
    video->onResolutionChanged(2, 640, 480, true);
    video->onPlayerTime(1, 99, true);
    video->onFileTime(1, 10, 20);
    video->onRecordStop(0, 7);
    video->onReceiveData(2, 1024);
    video->onPlayReady(3);
    EXPECT_EQ(listener->joined(),
              "onPlayerResult(0,3,1) onResolutionChanged(640,480,2) onPlayerTime(1,99) onFileTime(1,10,20) "
              "onRecordStop(0,7) onReceiveData(2,1024) onPlayReady(3)");
    // The view handed to the player is the drawable of the cell's render area, passed as a plain
    // pointer; an index without a cell gives null.
    EXPECT_EQ(video->getWinIndexView(1),
              static_cast<void*>(talvo::platform::media::drawableOf(*cellOf(1).getDispalyView())));
    EXPECT_EQ(video->getWinIndexView(40), nullptr);

    // The long-press begin travels through onLongClickMoveBegin; the other
    // begin slot answers true and sends nothing.
    listener->clear();
    IOSAdapter* adapter = playWin->getBridge()->getWindowAdapter();
    EXPECT_TRUE(adapter->onMoveWindowBegin(2));
    EXPECT_EQ(listener->joined(), "");
    // The answer is false even though the listener is told, so the return value cannot be taken as
    // a sign of delivery.
    captureStdout([&] { EXPECT_FALSE(adapter->onLongClickMoveBegin(2, 5, 5)); });
    EXPECT_EQ(listener->joined(), "onMoveWindowBegin(2)");
}

TEST_F(VideoPlayWindowTest, ABridgeOutlivingItsPlayWindowSendsNothing)
{
    makeWindow(4, 4);
    // A second bridge, held by the test and not by the window, so it is still there after the
    // window has been released.
    auto bridge = std::make_unique<IOSWindowAdapter>();
    bridge->init(playWin.get());
    ASSERT_NE(bridge->getPageHandle(), nullptr);
    auto* video = static_cast<VideoAdapter*>(bridge->getVideoAdapter());
    IOSAdapter* adapter = bridge->getWindowAdapter();
    // Proves first that this bridge reaches the listener; without that, the silence checked later
    // would mean nothing.
    video->onFrameLost(1);
    EXPECT_EQ(listener->joined(), "onFrameLost(1)") << "alive, it passes on";
    listener->clear();

    captureStderr([&] {
        playWin->removeFromSuperview();
        playWin.reset();
    });
    // With the window gone these calls must answer false, not follow the pointer they were set up
    // with.
    EXPECT_FALSE(adapter->doMaxCell(0));
    EXPECT_FALSE(adapter->doResumeCell(0));
    EXPECT_FALSE(adapter->doShowFocusCell(0));
    EXPECT_FALSE(adapter->doHideFocusCell(0));
    EXPECT_FALSE(adapter->doShowPTZPic(0, 1));
    EXPECT_FALSE(adapter->doSetToolbarText(0, "x"));
    EXPECT_FALSE(adapter->doResetCellPosition(0, 4));
    EXPECT_FALSE(adapter->doPageChange(1, 0, 1, 0));
    EXPECT_FALSE(adapter->onLongClickMoveBegin(0, 1, 1));
    EXPECT_FALSE(adapter->onLongClickMoving(0, 1, 1));
    EXPECT_FALSE(adapter->onLongClickMoveEnd(0, 1, 1));
    EXPECT_FALSE(adapter->onSplitNumber(4, 0, 1, 0));
    EXPECT_FALSE(adapter->onSelectWinIndexChange(1, 0));
    EXPECT_FALSE(adapter->onNomorePage(true));
    EXPECT_EQ(video->getWinIndexView(0), nullptr);
    // These calls return nothing, so the empty listener log further down is the check on them,
    // together with the test getting through them at all.
    video->notifyPlay(0);
    video->notifyStop(0);
    video->onPlayerResult(0, 1, 0);
    video->onResolutionChanged(0, 1, 1, false);
    video->onFrameLost(0);
    video->onStreamPlayed(0);
    video->onRecordStop(0, 0);
    video->onStreamStartRequest(0);
    video->onReceiveData(0, 1);
    video->onPlayFinished(0);
    video->onFileTime(0, 1, 2);
    video->onPlayerTime(0, 1, false);
    video->onNetworkDisconnected(0);
    video->onBadFile(0);
    EXPECT_FALSE(video->onRecordStateChanged(0, true, 0));
    EXPECT_FALSE(video->onScaleStateChanged(0, true));
    EXPECT_FALSE(video->onPlayerSpeedChanged(0, 2));
    EXPECT_FALSE(video->onPlayerStateChanged(0, 1));
    video->onPlayReady(0);
    EXPECT_EQ(listener->joined(), "");
    // Its page model still answers, and goes with it.
    EXPECT_EQ(getSplitNumber(bridge->getPageHandle()), 0);
    // Released here explicitly, so that the page model is destroyed after its window and still
    // within the test.
    bridge.reset();
}

TEST_F(VideoPlayWindowTest, TheTearDownSaysSo)
{
    makeWindow(4, 4, false);
    // Both steps are inside the capture, because the line is written when the window is destroyed,
    // not when a call returns.
    const std::string logged = captureStderr([&] {
        playWin->removeFromSuperview();
        playWin.reset();
    });
    EXPECT_NE(logged.find("Play window dealloced :)\n"), std::string::npos) << logged;
    // The listener outlives the grid and heard nothing on the way out.
    EXPECT_EQ(listener->only("onPlayerResult"), "");
}

}  // namespace
}  // namespace videotest
