// Two ways to reach the live page in a fresh sandbox whose bundle is the
// app's resources, texts shown as their keys:
// - LiveAppTest launches the phone app and opens the camera mode, whose
//   centre page is the live page;
// - LivePageTest shows a recording live page (every command it is sent is
//   noted) as the root of a navigation controller in a window of its own.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "app/live/ColorPanel.h"
#include "app/live/ControlPanel.h"
#include "app/live/EncodePanel.h"
#include "app/live/HorizontalButtomBar.h"
#include "app/live/LightPanel.h"
#include "app/live/PTZPanel.h"
#include "app/live/QXLivePreviewViewController.h"
#include "app/live/VerticalButtomBar.h"
#include "app/shell/MMRootViewController.h"
#include "app/shell/PhoneMain.h"
#include "components/video/PlayWindow.h"
#include "p2p/namesolution/NameSolution.h"
#include "tools/testsupport/AppTest.h"
#include "platform/foundation/Data.h"
#include "platform/ui/Drawer.h"
#include "platform/ui/Navigation.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {

namespace fd = platform::foundation;
namespace ui = platform::ui;

// Compares with a file under app/live/tests/golden; with
// TALVO_UPDATE_GOLDEN=1 in the environment the file is written instead.
inline void expectGolden(const std::string& name, const std::string& actual)
{
    // The path points into the source tree, not the test's sandbox, so an update run changes the
    // checked-in golden files.
    std::string path = talvo::test::sourceDir() + "/app/live/tests/golden/" + name;
    // Only the exact value "1" writes; an unset variable or "0" goes on to the comparison.
    if (const char* update = std::getenv("TALVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        // ASSERT returns from this helper only: the calling test is marked failed but runs on.
        // After a successful write nothing is compared.
        ASSERT_TRUE(fd::writeFileBytes(path, actual, false));
        return;
    }
    std::string expected = talvo::test::readFile(path);
    // An empty text stands for a missing file here, so a golden file can't hold an empty
    // expectation.
    ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
    EXPECT_EQ(actual, expected) << "golden file " << path;
}

// A live page that notes every command and panel event it receives.
class RecordingLivePage : public QXLivePreviewViewController {
public:
    // Kept in order of arrival, so tests can check the sequence as well as the commands. Arguments
    // are written into the text.
    std::vector<std::string> calls;
    void note(std::string call) { calls.push_back(std::move(call)); }

    // The overrides in this class only note the call and don't pass it to the base class, so the
    // real command does not run. A test that wants the real one names the base explicitly, as in
    // page().QXLivePreviewViewController::onClickSnapshotButton().
    void onClickFoursplitButton() override { note("onClickFoursplitButton"); }
    void onClickNinesplitButton() override { note("onClickNinesplitButton"); }
    void onClickSixteenSplitButton() override { note("onClickSixteenSplitButton"); }
    void onClickLastMemoryButton(bool closeAll) override
    {
        // A flag is noted as a digit: closeAll true gives "onClickLastMemoryButton:1", false gives
        // "onClickLastMemoryButton:0".
        note(std::string("onClickLastMemoryButton:") + (closeAll ? "1" : "0"));
    }
    void onShowFavoritePanel() override { note("onShowFavoritePanel"); }
    void onShowAlarmPanel() override { note("onShowAlarmPanel"); }
    // The comma operator notes the call first and then yields true, so the caller is told the
    // command succeeded.
    bool onClickSnapshotButton() override { return note("onClickSnapshotButton"), true; }
    bool onClickRecordVideoButton() override { return note("onClickRecordVideoButton"), true; }
    bool onClickTalkerButton() override { return note("onClickTalkerButton"), true; }
    void onClickTalkDown(ui::Button*) override { note("onClickTalkDown"); }
    void onClickTalkUp(ui::Button*) override { note("onClickTalkUp"); }
    void onClickAudioButton() override { note("onClickAudioButton"); }
    void openClock() override { note("openClock"); }
    void fastPlayback() override { note("fastPlayback"); }
    bool onClickPTZButton() override { return note("onClickPTZButton"), true; }
    void onClickFisheyeButton(bool on) override { note(std::string("onClickFisheyeButton:") + (on ? "1" : "0")); }
    bool onClickEncodeButton() override { return note("onClickEncodeButton"), true; }
    void onClickColorButton() override { note("onClickColorButton"); }
    void onClickFlashButton() override { note("onClickFlashButton"); }
    void switchStreamType(int type) override { note("switchStreamType:" + std::to_string(type)); }
    void editStreamConfig(bool extra) override { note(std::string("editStreamConfig:") + (extra ? "1" : "0")); }
    void onClickPlayListButton() override { note("onClickPlayListButton"); }
    void onPanelEvent_Value(long event, int value) override
    {
        // Event 3 with value 7 is noted as "event 3 7".
        note("event " + std::to_string(event) + " " + std::to_string(value));
    }
};

class LiveTestBase : public platform::driver::test::AppTest {
protected:
    // The pre-login calls are static, not bound to one test's app, so they are made before the app
    // stops. A subclass with its own TearDown has to call this one too.
    void TearDown() override
    {
        NameSolution::stopPreLoginService();
        NameSolution::setPreLoginDevice(nullptr, 0);
        stopApp();
    }
    // Only the screen size is chosen; the rest of the profile keeps its defaults.
    static fd::DeviceProfile profile(ui::Size screen)
    {
        fd::DeviceProfile device;
        device.screen = screen;
        return device;
    }
    bool onScreen(const std::string& target) const { return driver.find(target) != nullptr; }
    // The first-use help picture of the live page, if it covers the screen.
    void dismissHelp()
    {
        // The help is recognised by a second visible window. With just one window no tap is sent,
        // as it would land on the page itself.
        if (ui::Window::visibleWindowsTopFirst().size() > 1) run("tap 160,300");
    }
};

class LiveAppTest : public LiveTestBase {
protected:
    void openCameraMode(ui::Size screen = fd::kScreenTall)
    {
        ASSERT_TRUE(installAppBundle(bundlePath()));
        startApp(makePhoneAppDelegate(), profile(screen));
        // The splash screen may not appear, so its skip button is tapped only when found.
        if (driver.find("image:splashscreen_body_skip_n")) run("tap image:splashscreen_body_skip_n");
        run("tap image:door_mainmenu_camera_n");
        dismissHelp();
    }
    static ui::DrawerController& drawer()
    {
        // Needs openCameraMode first: the drawer is the second controller on the root's stack, and
        // at(1) throws if nothing was pushed. The reference holds only while the drawer stays on
        // that stack.
        auto stack = MMRootViewController::shareInstance()->viewControllers();
        return *std::dynamic_pointer_cast<ui::DrawerController>(stack.at(1));
    }
    static QXLivePreviewViewController& live()
    {
        // Takes the bottom of the centre's stack, so the live page is found even with other pages
        // pushed over it.
        auto* centre = dynamic_cast<ui::NavigationController*>(drawer().centerViewController());
        return *dynamic_cast<QXLivePreviewViewController*>(centre->viewControllers().front().get());
    }
};

// Puts a recording live page into a window of its own.
class LivePageDelegate : public fd::ApplicationDelegate {
public:
    explicit LivePageDelegate(bool singleWindow) : m_single(singleWindow) {}
    bool didFinishLaunching(fd::Application&, const fd::Value&) override
    {
        // The page is built at launch, not in the constructor, so the three pointers below are
        // null until then.
        page = std::make_shared<RecordingLivePage>();
        // Set before the window shows the page, so the page appears in the wanted mode.
        page->setBSingleWin(m_single);
        navigation = std::make_shared<ui::NavigationController>(page);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<RecordingLivePage> page;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;

private:
    bool m_single;
};

class LivePageTest : public LiveTestBase {
protected:
    void show(bool singleWindow = false, ui::Size screen = fd::kScreenTall)
    {
        ASSERT_TRUE(installAppBundle(bundlePath()));
        auto delegate = std::make_shared<LivePageDelegate>(singleWindow);
        // Only a weak reference is kept, so the fixture doesn't prolong the delegate's life, nor
        // its page's and window's.
        m_delegate = delegate;
        startApp(delegate, profile(screen));
        dismissHelp();
        // Drops whatever the launch and the help tap noted, so each test starts from an empty
        // list.
        page().calls.clear();
    }
    // Valid only after show() and while the app runs; before that lock() gives null. The accessors
    // below go through it and share this condition.
    RecordingLivePage& page() { return *m_delegate.lock()->page; }
    Talvo::Mobile::PlayWindow& grid() { return *page().playWindow(); }
    VerticalButtomBar& vbar() { return *page().verticalBar(); }
    HorizontalButtomBar& hbar() { return *page().horizontalBar(); }
    ControlPanel& control() { return *page().controlPanel(); }
    std::vector<std::string> takeCalls()
    {
        // Hands over the calls since the last take; a second take straight after is empty. The
        // clear is needed because a moved-from vector has no guaranteed content.
        auto calls = std::move(page().calls);
        page().calls.clear();
        return calls;
    }

private:
    std::weak_ptr<LivePageDelegate> m_delegate;
};

}  // namespace talvo::app::test
