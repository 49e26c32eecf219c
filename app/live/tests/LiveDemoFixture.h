// Pieces the live tests share against the demo device on 127.0.0.1: its
// options for live video, the clip it streams, a wait on real time while
// the main loop turns, the device "Demo" in the settings store, the waiting
// overlay's end, a channel played in the first window, the live page as the
// app has it in a window of its own, the sound and talk format for talks,
// and the fixture of the suites that run the live page against one device.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/QXConfigration.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXHudPrecess.h"
#include "app/live/QXLivePreviewViewController.h"
#include "app/live/tests/LiveFixture.h"
#include "components/player/WindowBinder.h"
#include "components/video/CellWindow.h"
#include "components/video/PlayWindow.h"
#include "platform/audio/Audio.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Permissions.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoTalkKeeper.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {

// A 2-second 320x180 H.264 clip at 25 fps (a key frame a second), made
// once by ffmpeg under `name`; empty if it could not be made.
inline std::string liveDemoClip(const std::string& name)
{
    return talvo::test::mediaFixture(name,
                                     "-f lavfi -i testsrc2=size=320x180:rate=25 -frames:v 50 -c:v libx264 "
                                     "-pix_fmt yuv420p -g 25 -bf 0 -f h264");
}

// `channels` channels whose main and sub streams are the 320x180 `clip`,
// sent at live pace in 4000-byte packets; with a user, logins are checked.
inline talvo::demo::DeviceOptions liveDemoOptions(const std::string& clip, int channels = 4,
                                                  const std::string& user = {}, const std::string& password = {})
{
    talvo::demo::DeviceOptions o;
    if (!user.empty()) {
        o.authenticate = true;
        o.user = user;
        o.password = password;
    }
    o.channelCount = channels;
    o.mainClip = {clip, 320, 180, 25};
    o.subClip = {clip, 320, 180, 25};
    o.livePace = 1;
    o.mediaPacketSize = 4000;
    return o;
}

// Waits on real time while the main loop turns; whether `done` came true.
inline bool waitLive(const std::function<bool()>& done, double seconds = 20)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(seconds * 1000));
    while (std::chrono::steady_clock::now() < end) {
        talvo::test::captureStdout([] { platform::foundation::MainLoop::settle(1.0); });
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

// Waits, the main loop turning, until the windows' bind work asked so far
// has run: their ports opened on their views. A process's first windows make
// their renders there, a software OpenGL ES context and program each, one at
// a time under the EGL display's lock (a 16-window page: 9 s in the address
// sanitizer tree and 35 s under ThreadSanitizer on two cores, more on a
// loaded machine), which the waits for the pictures then need not cover.
inline bool windowsBound(double seconds = 100)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([done] {
        Talvo::Mobile::WindowBinder::instance().flush();
        *done = true;
    }).detach();
    return waitLive([&] { return done->load(); }, seconds);
}

// "Demo" at 127.0.0.1:`port` with channels 0 .. count - 1 named "Cam01",
// "Cam02", ..., put in the settings store.
inline std::shared_ptr<QXDevice> addLiveDemo(const std::string& uuid, int port, const std::string& user,
                                             const std::string& password, int count)
{
    auto d = std::make_shared<QXDevice>();
    d->m_szUUID = uuid;
    d->m_szDeviceName = "Demo";
    d->m_szIP = "127.0.0.1";
    d->m_nPort = port;
    d->m_szUser = user;
    d->m_szPassword = password;
    d->m_ddnsType = 3;
    for (int i = 0; i < count; ++i) {
        auto ch = std::make_shared<QXChannel>();
        ch->m_pDevice = d;
        ch->m_nChannel = i;
        char name[16];
        std::snprintf(name, sizeof name, "Cam%02d", i + 1);
        ch->m_szName = name;
        d->m_Channels.push_back(ch);
    }
    QXConfigration::shareInstance().pDevicesArray_.push_back(d);
    return d;
}

// Empties the settings store's devices (devices and their channels name
// each other).
inline void forgetLiveDevices()
{
    for (auto& d : QXConfigration::shareInstance().pDevicesArray_) d->m_Channels.clear();
    QXConfigration::shareInstance().pDevicesArray_.clear();
}

// The waiting overlay (and the tip it turned into) has gone. The tips hold
// on the main loop's clock, which each look moves on.
inline bool liveOverlayGone()
{
    platform::foundation::MainLoop::advance(0.2);
    return !QXHudPrecess::sharedInstance().HUD();
}

// `channel` opened in window 0 of the page, selected; whether it came to
// play (and show its picture). The play task starts once the window is bound
// to its view, where a process's first window makes its render (under full
// load that took 25 s): the bind is awaited first, and the wait for the play
// covers only the login and the stream's start.
inline bool playInFirstWindow(QXLivePreviewViewController& page, const std::shared_ptr<QXChannel>& channel)
{
    auto& grid = *page.playWindow();
    grid.setCellSeleted(0);
    page.getLivemanager()->openVideo_atWindow(channel, 0);
    if (!windowsBound()) {
        ADD_FAILURE() << "window 0 was not bound to its view";
        return false;
    }
    return waitLive([&] { return grid.isStreamPlayed(0) && grid.getPlayerStatus(0) == 0; });
}

// The live page as the app has it (no command noted or replaced) as the
// root of a navigation controller in a window of its own.
class PlainLivePageDelegate : public platform::foundation::ApplicationDelegate {
public:
    bool didFinishLaunching(platform::foundation::Application&, const platform::foundation::Value&) override
    {
        page = std::make_shared<QXLivePreviewViewController>();
        navigation = std::make_shared<platform::ui::NavigationController>(page);
        window = std::make_shared<platform::ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<QXLivePreviewViewController> page;
    std::shared_ptr<platform::ui::NavigationController> navigation;
    std::shared_ptr<platform::ui::Window> window;
};

// Sound without a sound card: output dropped, input a tone (set once).
inline bool liveTalkSound()
{
    static const bool configured = [] {
        talvo::platform::audio::Configuration c;
        c.output = talvo::platform::audio::OutputBackend::Null;
        c.input = talvo::platform::audio::InputSource::Tone;
        talvo::platform::audio::configure(c);
        return true;
    }();
    return configured;
}

// One talk-format record (A-law, 16 bits, 8 kHz) in the device's list.
inline std::string liveAlawFormats() { return talvo::demo::talkFormatList(); }

// The names of the configurations a device was asked for, noted on the
// device's thread and counted on the test's.
class LiveConfigReads {
public:
    // For a device's observer of configuration requests.
    void note(const std::string& method, const std::string& name)
    {
        if (method != "configManager.getConfig") return;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_names.push_back(name);
    }
    std::size_t count(const std::string& name) const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return static_cast<std::size_t>(std::count(m_names.begin(), m_names.end(), name));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_names;
};

// What the suites against one demo device set differently.
struct LiveDemoSetUp {
    int channels = 4;
    // The login of "Demo" in the store; the device checks it unless told not to.
    std::string user;
    std::string password;
    bool checkLogin = true;
    // Where the device listens and where the store finds "Demo".
    std::string address = "127.0.0.1";
    // The page that notes its commands (LivePageDelegate) instead of the app's own.
    bool recordingPage = false;
    // For talks: sound without a sound card and a fresh device manager; at
    // the end a talk still running ended, the microphone's status undone.
    bool talks = false;
    // False: the test starts the device and the page itself (startDemo()).
    bool startAtSetUp = true;
};

// The demo device (its channels playing the demo clip, the suite's own
// services installed by installServices) and the live page in a window of
// its own, on a tall screen with the help picture gone. At the end the
// windows are closed and the device's streams awaited, the store's devices
// forgotten (resetStore() then puts back what the suite changed), the app
// stopped and the device after it.
class LiveDemoTest : public LiveTestBase {
protected:
    explicit LiveDemoTest(LiveDemoSetUp setUp) : m_setUp(std::move(setUp)) {}

    void SetUp() override
    {
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed for the demo clip";
        if (m_setUp.talks) {
            ASSERT_TRUE(liveTalkSound());
            QXDeviceManager::resetInstance();
        }
        m_clip = liveDemoClip("live-demo-320x180.h264");
        ASSERT_FALSE(m_clip.empty());
        if (m_setUp.startAtSetUp) startDemo();
    }
    void TearDown() override
    {
        if (m_up) {
            if (m_setUp.talks && QXDeviceManager::instance().isTalking())
                QXDeviceManager::instance().stopTalkToDevice({}, false);
            if (auto* live = page().getLivemanager()) live->closeAll();
            waitLive([&] { return streams() == 0; }, 10);
        }
        if (m_setUp.talks)
            platform::foundation::Permissions::setStatus(platform::foundation::Permission::Microphone,
                                                         platform::foundation::AuthorizationStatus::NotDetermined);
        // The outputs name their device.
        if (m_demo) m_demo->m_arrayAlarmout.clear();
        forgetLiveDevices();
        m_demo.reset();
        resetStore();
        LiveTestBase::TearDown();
        if (m_device) m_device->stop();
        if (m_setUp.talks) QXDeviceManager::resetInstance();
    }

    // The suite's services on the device, before it starts.
    virtual void installServices(talvo::demo::DemoDevice&) {}
    // What the suite changed in the store, put back once the devices are
    // forgotten and before the app stops.
    virtual void resetStore() {}
    // The live streams still open to the devices the test started.
    virtual std::size_t streams() { return m_device->liveStreamCount(); }

    // The device on the set-up's address, then the page.
    void startDemo()
    {
        const bool login = m_setUp.checkLogin;
        talvo::demo::DeviceOptions options =
            liveDemoOptions(m_clip, m_setUp.channels, login ? m_setUp.user : "", login ? m_setUp.password : "");
        options.bindAddress = m_setUp.address;
        m_device = std::make_unique<talvo::demo::DemoDevice>(options);
        installServices(*m_device);
        ASSERT_TRUE(m_device->start()) << m_setUp.address;
        ASSERT_TRUE(installAppBundle(bundlePath()));
        if (m_setUp.recordingPage) {
            auto delegate = std::make_shared<LivePageDelegate>(false);
            startApp(delegate, profile(fd::kScreenTall));
            m_page = delegate->page;
            m_navigation = delegate->navigation;
        } else {
            auto delegate = std::make_shared<PlainLivePageDelegate>();
            startApp(delegate, profile(fd::kScreenTall));
            m_page = delegate->page;
            m_navigation = delegate->navigation;
        }
        dismissHelp();
        if (auto* recording = dynamic_cast<RecordingLivePage*>(&page())) recording->calls.clear();
        m_up = true;
    }
    // Whether the device and the page are up (the set-up went through).
    bool demoUp() const { return m_up; }

    // "Demo" at the device with its channels 0 .. count - 1 (all of the
    // device's by default), logging in as the set-up says; kept as m_demo.
    std::shared_ptr<QXDevice> addDemo(const std::string& uuid, int count = -1)
    {
        m_demo = addLiveDemo(uuid, m_device->port(), m_setUp.user, m_setUp.password,
                             count < 0 ? m_setUp.channels : count);
        m_demo->m_szIP = m_setUp.address;
        return m_demo;
    }

    // A tap on the window's cell selects it.
    void tapWindow(int w)
    {
        auto* cell = grid().getWindow(w);
        ASSERT_TRUE(cell);
        const ui::Rect r = cell->convertRectToView(cell->bounds(), nullptr);
        run("tap " + std::to_string(int(r.x() + r.width() / 2)) + "," + std::to_string(int(r.y() + r.height() / 2)));
    }
    // `events` sent to a control, by default a tap ending inside it.
    static void press(ui::Control& control, unsigned events = ui::kControlEventTouchUpInside)
    {
        control.sendActionsForControlEvents(events);
    }
    // The waiting overlay has gone; its animated hiding runs on the
    // platform clock, moved on here.
    static bool noHud()
    {
        if (!QXHudPrecess::sharedInstance().HUD()) return true;
        talvo::test::captureStdout([] { fd::MainLoop::advance(0.5); });
        return !QXHudPrecess::sharedInstance().HUD();
    }

    // Window `w` plays, its bar naming what.
    bool played(int w) { return grid().isStreamPlayed(w) && grid().getToolbarText(w) != ""; }
    // Windows 0 .. count - 1 play "Demo"'s channels 0 .. count - 1, each bar
    // naming its own ("Demo-Cam01 ", ...), and the device sends those only.
    void expectDemoInFirstWindows(int count)
    {
        ASSERT_TRUE(waitLive([&] {
            for (int w = 0; w < count; ++w)
                if (!played(w)) return false;
            return m_device->liveStreamCount() == static_cast<std::size_t>(count);
        })) << m_device->liveStreamCount();
        for (int w = 0; w < count; ++w) {
            char want[32];
            std::snprintf(want, sizeof want, "Demo-Cam%02d ", w + 1);
            EXPECT_EQ(grid().getToolbarText(w), want);
        }
    }
    // The commands the recording page noted since the last look.
    std::vector<std::string> takeCalls() { return std::exchange(dynamic_cast<RecordingLivePage&>(page()).calls, {}); }

    QXLivePreviewViewController& page() { return *m_page.lock(); }
    ui::NavigationController& navigation() { return *m_navigation.lock(); }
    QXLivePreviewManager& manager() { return *page().getLivemanager(); }
    Talvo::Mobile::PlayWindow& grid() { return *page().playWindow(); }
    VerticalButtomBar& vbar() { return *page().verticalBar(); }
    HorizontalButtomBar& hbar() { return *page().horizontalBar(); }
    ControlPanel& control() { return *page().controlPanel(); }

    LiveDemoSetUp m_setUp;
    std::string m_clip;
    std::unique_ptr<talvo::demo::DemoDevice> m_device;
    std::shared_ptr<QXDevice> m_demo;

private:
    std::weak_ptr<QXLivePreviewViewController> m_page;
    std::weak_ptr<ui::NavigationController> m_navigation;
    bool m_up = false;
};

}  // namespace talvo::app::test
