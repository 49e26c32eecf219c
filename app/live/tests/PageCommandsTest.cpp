// The live page's own commands without a device: the split buttons, PTZ and
// stream on a zero-channel or empty window, the fisheye button on a window
// that does not play, the foreground closing the fisheye mode, closing the
// other panels, and a device's disconnect closing only its window's panels.
#include <gtest/gtest.h>

#include <thread>

#include "app/core/QXConfigration.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "components/player/PlatformCamera.h"
#include "components/video/CellWindow.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app::test {
namespace {

// Runs the whole app with a plain delegate and works on the live page inside it, mostly by calling
// the page and its panels directly.
class PageCommandsTest : public LiveTestBase {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(installAppBundle(bundlePath()));
        // The local pointer ends with SetUp and the fixture keeps a weak one, so the test does not
        // prolong the delegate's life; the running app has to hold it.
        auto delegate = std::make_shared<PlainLivePageDelegate>();
        m_delegate = delegate;
        startApp(delegate, profile(fd::kScreenTall));
        dismissHelp();
    }
    void TearDown() override
    {
        // The devices are forgotten before the base fixture ends the app, so those added by a test
        // do not reach the next one.
        forgetLiveDevices();
        LiveTestBase::TearDown();
    }
    // The pointer from lock() ends with this statement, so the reference is good only while the
    // app holds the delegate and its page. Calling this before startApp() or after TearDown would
    // dereference null.
    QXLivePreviewViewController& page() { return *m_delegate.lock()->page; }
    Talvo::Mobile::PlayWindow& grid() { return *page().playWindow(); }
    std::weak_ptr<PlainLivePageDelegate> m_delegate;
};

TEST_F(PageCommandsTest, SplitButtonsSetTheGridsSplit)
{
    auto& control = *page().controlPanel();
    // Four comes last, so its press has to bring the grid back from sixteen; a button that did
    // nothing would fail there.
    const std::pair<ui::Button*, int> buttons[] = {
        {control.btnNineSplit.get(), 9}, {control.btnSixteenSplit.get(), 16}, {control.btnFourSplit.get(), 4}};
    for (auto [button, split] : buttons) {
        SCOPED_TRACE(split);
        button->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
        fd::MainLoop::settle();
        EXPECT_EQ(grid().getSplitNumber(), split);
    }
}

TEST_F(PageCommandsTest, DoubleTapMaximisesAndAOneWindowSplitGoesBackToTheSplitBefore)
{
    auto tapTwice = [&](int w) {
        auto* cell = grid().getWindow(w);
        // Inside the lambda a failed ASSERT leaves the lambda only, and the test goes on with the
        // next line.
        ASSERT_TRUE(cell);
        // The cell's bounds are converted to screen coordinates at the time of the tap, because
        // enlarging a cell moves its centre.
        const ui::Rect r = cell->convertRectToView(cell->bounds(), nullptr);
        run("tap " + std::to_string(int(r.x() + r.width() / 2)) + "," +
            std::to_string(int(r.y() + r.height() / 2)) + " times 2");
    };
    tapTwice(1);
    EXPECT_TRUE(grid().isWindowMaximized());
    tapTwice(1);
    EXPECT_FALSE(grid().isWindowMaximized());

    // The value is put in by hand, and the double tap in the one-window split has to return to it:
    // 9 here.
    page().getLivemanager()->nWindowModeBeforeSingle = 9;
    page().getLivemanager()->switchWindowMode(1);
    ASSERT_EQ(grid().getSplitNumber(), 1);
    // With a split of one the selected window is the one on screen, so the tap is aimed at it and
    // not at window 1.
    tapTwice(grid().getSelectedWindowIndex());
    EXPECT_EQ(grid().getSplitNumber(), 9);
}

// The buttons' return value is what separates the two cases. On a zero-channel window they answer
// yes although no panel opens; on an empty window nothing opens either, but they answer no.
TEST_F(PageCommandsTest, PtzAndStreamOnAZeroChannelWindowDoNothingAndAnswerYes)
{
    auto dev = std::make_shared<QXDevice>();
    dev->m_szUUID = "zero-dev";
    auto ch = std::make_shared<QXChannel>();
    ch->m_pDevice = dev;
    ch->m_nChannel = -1;
    ch->m_nZeroChannelSize = 4;
    dev->m_Channels.push_back(ch);
    QXConfigration::shareInstance().pDevicesArray_.push_back(dev);
    Talvo::Mobile::DirectRTCamera camera;
    camera.loginDeviceInfo.strDeviceID = "zero-dev";
    camera.channel = 0;
    camera.streamType = 7;
    grid().addCamera(&camera, 0);
    // A precondition: if the manager did not take the window for a zero-channel one, the answers
    // below would come from another branch.
    ASSERT_TRUE(page().getLivemanager()->isCurrentZeroCamera());

    EXPECT_TRUE(page().onClickPTZButton());
    EXPECT_TRUE(page().onClickEncodeButton());
    EXPECT_FALSE(page().ptzPanel()->isPannelOpen());
    EXPECT_FALSE(page().encodePanel()->isPannelOpen());
    EXPECT_FALSE(grid().isWindowMaximized());

    // An ordinary window that does not play: both answer NO.
    grid().clearCameras();
    EXPECT_FALSE(page().onClickPTZButton());
    EXPECT_FALSE(page().onClickEncodeButton());
    EXPECT_FALSE(page().ptzPanel()->isPannelOpen());
    EXPECT_FALSE(page().encodePanel()->isPannelOpen());
}

// The press is on the vertical bar, but the button on the horizontal bar is checked as well, since
// both show the same fisheye state.
TEST_F(PageCommandsTest, FisheyeOnAWindowThatDoesNotPlayShowsClosed)
{
    auto& bar = *page().verticalBar();
    bar.btnFisheye->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    fd::MainLoop::settle();
    EXPECT_FALSE(page().fisheye()->isPannelOpen());
    EXPECT_FALSE(bar.btnFisheye->isSelected());
    EXPECT_FALSE(page().horizontalBar()->btnFisheye->isSelected());
    EXPECT_FALSE(grid().isWindowMaximized());
}

TEST_F(PageCommandsTest, ReturningToTheForegroundClosesAnOpenFisheyeOnly)
{
    grid().maximizeWindow(0);
    // The state is checked right after the post, without a turn of the main loop, so the page has
    // to react within the post itself.
    fd::NotificationCenter::defaultCenter().post(fd::kApplicationWillEnterForegroundNotification);
    EXPECT_TRUE(grid().isWindowMaximized()) << "no fisheye: an enlarged window stays enlarged";

    // Builds the open fisheye state by hand, without a playing camera: the panel's flag, its
    // window and the selected button. Window 0 is still enlarged from the first part, and that is
    // what closing has to undo.
    page().fisheye()->setPannelOpen(true);
    page().fisheye()->setWinIndex(0);
    page().verticalBar()->notifyFisheyeEvent(true);
    fd::NotificationCenter::defaultCenter().post(fd::kApplicationWillEnterForegroundNotification);
    EXPECT_FALSE(page().fisheye()->isPannelOpen());
    EXPECT_FALSE(page().verticalBar()->btnFisheye->isSelected());
    EXPECT_FALSE(grid().isWindowMaximized());
}

TEST_F(PageCommandsTest, PageChangeAndDeletedWindowCloseTheFisheye)
{
    // Both callbacks have the same signature, so member pointers let one loop check them. The
    // fisheye is opened again in each turn because the callback before has closed it.
    void (QXLivePreviewViewController::*callbacks[])() = {&QXLivePreviewViewController::onPageChanged,
                                                          &QXLivePreviewViewController::onSingleWindowDeleted};
    for (auto callback : callbacks) {
        page().fisheye()->setPannelOpen(true);
        page().fisheye()->setWinIndex(0);
        page().horizontalBar()->notifyFisheyeEvent(true);
        (page().*callback)();
        EXPECT_FALSE(page().fisheye()->isPannelOpen());
        EXPECT_FALSE(page().horizontalBar()->btnFisheye->isSelected());
    }
}

TEST_F(PageCommandsTest, HideOtherPanelKeepsOnlyTheGivenOne)
{
    BasePanel* panels[] = {page().lightPanel().get(), page().colorPanel().get(), page().encodePanel().get(),
                           page().fisheye().get()};
    for (BasePanel* keep : panels) {
        for (BasePanel* p : panels) {
            // The three sliding panels open for window 1; the fisheye has only its open flag set.
            if (p != page().fisheye().get()) p->showPanel(1);
            else p->setPannelOpen(true);
        }
        // Half a second lets the slides finish before the next step asks for the opposite
        // movement.
        fd::MainLoop::advance(0.5);
        page().hideOtherPanel(keep);
        fd::MainLoop::advance(0.5);
        for (BasePanel* p : panels) EXPECT_EQ(p->isPannelOpen(), p == keep);
        // Closes the kept panel both ways, since the fisheye was opened by its flag. A panel left
        // open would ignore the next showPanel().
        keep->hidePanel();
        keep->setPannelOpen(false);
        fd::MainLoop::advance(0.5);
    }
}

// Light and fisheye belong to window 2 and colour to window 3, so a disconnect of window 2 has to
// close two panels and leave one.
TEST_F(PageCommandsTest, DisconnectClosesThePanelsOfItsWindowFromAnyThread)
{
    page().lightPanel()->showPanel(2);
    page().colorPanel()->showPanel(3);
    page().fisheye()->setPannelOpen(true);
    page().fisheye()->setWinIndex(2);
    fd::MainLoop::advance(0.5);
    // The call comes from a thread that is not the main one; the views are looked at after the
    // main loop has run on.
    std::thread([&] { page().onDeviceDisconnect_WinIndex("dev", 2); }).join();
    fd::MainLoop::advance(0.5);
    EXPECT_FALSE(page().lightPanel()->isPannelOpen());
    EXPECT_FALSE(page().fisheye()->isPannelOpen());
    EXPECT_TRUE(page().colorPanel()->isPannelOpen()) << "another window's panel stays";
}

}  // namespace
}  // namespace talvo::app::test
