// The grid's listener as a person's touches reach it through the driver: a
// listener that answers nothing leaves the grid working by itself; answers
// of YES take the double tap and the drag over; a PTZ pinch reports its zoom
// type; player results arrive off the main thread.
#include <gtest/gtest.h>

#include "components/player/Camera.h"
#include "components/player/PlatformCamera.h"
#include "components/video/tests/PlayWindowSupport.h"
#include "platform/driver/Driver.h"
#include "platform/ui/Event.h"

namespace videotest {
namespace {

using talvo::test::captureStdout;

class VideoListenerTest : public PlayWindowTest {
protected:
    void listenOnly(std::initializer_list<GridCallback> callbacks, std::set<std::string> yes = {})
    {
        listener = std::make_shared<RecordingListener>(callbacks);
        listener->yes = std::move(yes);
        playWin->setWindowListener(listener);
    }
    // The screen point of the centre of a 4-split slot.
    static std::string centre(int slot) { return std::to_string(80 + (slot % 2) * 160) + "," + std::to_string(64 + 60 + (slot / 2) * 120); }
    void run(const std::string& command)
    {
        std::string printed;
        talvo::platform::driver::Outcome outcome;
        printed = captureStdout([&] { outcome = driver.execute(command); });
        ASSERT_TRUE(outcome.ok) << command << ": " << outcome.text;
    }
    // A long press on a slot dragged by (dx, dy) in steps.
    void drag(int slot, double dx, double dy)
    {
        const ui::Point start{80.0 + (slot % 2) * 160, 124.0 + (slot / 2) * 120};
        captureStdout([&] {
            const int finger = ui::TouchInput::begin(start);
            ASSERT_GE(finger, 0);
            advance(0.7);
            for (int i = 1; i <= 5; ++i) {
                ui::TouchInput::move(finger, {start.x + dx * i / 5, start.y + dy * i / 5});
                advance(0.05);
            }
            ui::TouchInput::end(finger);
            advance(1);
        });
    }
    talvo::platform::driver::Driver driver;
};

TEST_F(VideoListenerTest, AListenerAnsweringNothingLeavesTheGridWorking)
{
    makeWindow(4, 8);
    listenOnly({});
    run("tap " + centre(1));
    EXPECT_EQ(playWin->getSelectedWindowIndex(), 1) << "a tap selects";
    run("tap " + centre(1) + " times 2");
    EXPECT_TRUE(playWin->isWindowMaximized()) << "a double tap maximises";
    run("tap 160,184 times 2");
    EXPECT_FALSE(playWin->isWindowMaximized()) << "and restores";

    // A long press drags window 0 onto slot 1: the cells change places.
    drag(0, 160, 0);
    EXPECT_EQ(playWin->getWinPositionByIndex(0), 1);
    EXPECT_EQ(playWin->getWinPositionByIndex(1), 0);

    run("swipe " + centre(2) + " left");
    EXPECT_EQ(playWin->getCurrentPage(), 1) << "a swipe turns the page";
    EXPECT_EQ(listener->joined(), "") << "it was asked nothing it does not answer";
}

TEST_F(VideoListenerTest, DoubleTapsTheListenerTakesOver)
{
    makeWindow(4, 4);
    listenOnly({GridCallback::onWindowDBClick}, {"onWindowDBClick"});
    const ui::Rect before = cellOf(2).frame();
    run("tap " + centre(2) + " times 2");
    EXPECT_FALSE(playWin->isWindowMaximized());
    EXPECT_EQ(cellOf(2).frame(), before) << "the layout stays";
    EXPECT_EQ(listener->joined(), "onWindowDBClick(2,0)");

    captureStdout([&] { playWin->maximizeWindow(2); });
    listener->clear();
    run("tap 160,184 times 2");
    EXPECT_TRUE(playWin->isWindowMaximized());
    EXPECT_EQ(listener->joined(), "onWindowDBClick(2,1)") << "type 1 on a maximised cell";
}

TEST_F(VideoListenerTest, PTZPinchZoomTypes)
{
    makeWindow(4, 4);
    playWin->enablePTZ(0);
    listenOnly({GridCallback::onPTZZoomBegin, GridCallback::onPTZZoomEnd});
    // The pinch's scale when it begins and when it ends.
    events().onPTZZoomBegin(&cellOf(0), 1.3f);
    events().onPTZZoomEnd(&cellOf(0), 1.8f);
    EXPECT_EQ(listener->joined(), "onPTZZoomBegin(0,1) onPTZZoomEnd(0,1)");
    listener->clear();
    events().onPTZZoomBegin(&cellOf(0), 1.3f);
    events().onPTZZoomEnd(&cellOf(0), 1.0f);
    EXPECT_EQ(listener->joined(), "onPTZZoomBegin(0,1) onPTZZoomEnd(0,0)");

    // A person spreading two fingers on the cell.
    listener->clear();
    run("pinch " + centre(0) + " 1.8");
    EXPECT_EQ(listener->joined(), "onPTZZoomBegin(0,1) onPTZZoomEnd(0,1)");
}

TEST_F(VideoListenerTest, ADragTheListenerHandlesLeavesTheCellInPlace)
{
    makeWindow(4, 4);
    listenOnly({GridCallback::onMovingWindow}, {"onMovingWindow"});
    const ui::Rect before = cellOf(0).frame();
    const int finger = ui::TouchInput::begin({80, 124});
    ASSERT_GE(finger, 0);
    captureStdout([&] {
        advance(0.7);
        ui::TouchInput::move(finger, {150, 130});
        advance(0.05);
        ui::TouchInput::move(finger, {220, 130});
        advance(0.05);
    });
    EXPECT_EQ(cellOf(0).frame(), before) << "the cell does not follow the finger";
    for (int w = 0; w < 4; ++w)
        if (w != 0) EXPECT_FALSE(cellOf(w).getPlayWindow()->isFocused()) << "no cell highlighted: " << w;
    EXPECT_NE(listener->joined().find("onMovingWindow(0)"), std::string::npos);
    captureStdout([&] {
        ui::TouchInput::end(finger);
        advance(1);
    });
    EXPECT_EQ(playWin->getWinPositionByIndex(0), 0) << "no swap";
}

// A play request's result comes on a task thread: a device that is not
// there answers quickly.
TEST_F(VideoListenerTest, PlayerResultsArriveOffTheMainThread)
{
    makeWindow(4, 0, false);
    listenOnly({GridCallback::onPlayerResult, GridCallback::onStreamStartRequest});
    const int closedPort = talvo::test::freePort();
    DirectRTCamera camera;
    camera.loginDeviceInfo.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
    camera.loginDeviceInfo.strDeviceID = "listener-absent";
    camera.loginDeviceInfo.strDomain = "127.0.0.1";
    camera.loginDeviceInfo.nPort = closedPort;
    camera.loginDeviceInfo.strUser = "u";
    camera.loginDeviceInfo.strPassword = "p";
    playWin->addCamera(&camera, 0);
    playWin->playVideoAsync(0);
    EXPECT_EQ(listener->only("onStreamStartRequest"), "onStreamStartRequest(0)") << "inside the request";
    ASSERT_TRUE(talvo::test::waitFor([&] { return !listener->only("onPlayerResult").empty(); },
                                     std::chrono::seconds(20)));
    EXPECT_EQ(listener->mainThreadResults.load(), 0);
    EXPECT_GE(listener->otherThreadResults.load(), 1);
}

}  // namespace
}  // namespace videotest
