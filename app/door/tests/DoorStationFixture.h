// A door station on 127.0.0.1 (the demo device as a video-talk phone that
// talks back) and the door root on the key window, pushed over the main
// menu as the app does; helpers that turn the main loop while real work
// runs on workers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/core/MMDeviceManager.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/tests/GlueFixture.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorEvent.h"
#include "app/door/DoorLivePreViewController.h"
#include "app/door/DoorRootViewController.h"
#include "app/shell/MMHelpWindow.h"
#include "app/shell/MMRootViewController.h"
#include "platform/audio/Audio.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"
#include "platform/ui/Navigation.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoDomain.h"
#include "tools/demo-device/DemoVideoTalk.h"

namespace talvo::app::test {

// The voice unit once per process: a tone as the microphone, no speaker.
inline bool doorConfigureSound()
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
inline std::string doorAlawFormatList()
{
    std::string reply(32, '\0');
    reply[0] = 1;
    std::string r(72, '\0');
    r[0] = 2;
    r[2] = 16;
    const uint32_t rate = 8000;
    for (int i = 0; i < 4; ++i) r[4 + static_cast<size_t>(i)] = static_cast<char>(rate >> (8 * i));
    return reply + r;
}

class DoorStationTest : public GlueTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(doorConfigureSound());
        GlueTest::SetUp();
        DoorDataBaseOperation::resetShareInstance();
        ASSERT_TRUE(DoorDataBaseOperation::shareInstance().createDevicesSQLForDoor());
        ASSERT_TRUE(DoorDataBaseOperation::shareInstance().createEventsSQLForDoor());
    }
    void TearDown() override
    {
        auto& talk = MMDeviceManager::instance();
        if (talk.isTalking()) talk.stopTalkToDevice({}, false);
        talk.drain();
        m_root.reset();
        if (m_window) m_window->setRootViewController(nullptr);
        turn(1.0);
        for (const auto& s : m_stations) CLoginManager::instance()->logout(s->m_szUUID.c_str());
        m_stations.clear();
        settle();
        DoorDataBaseOperation::resetShareInstance();
        GlueTest::TearDown();
    }

    // The station: the demo device serving the video-talk phone, talk and
    // (with `options`) live clips; stored in the door list.
    std::shared_ptr<DoorDevice> station(talvo::demo::DeviceOptions options = {}, const std::string& name = "Front gate")
    {
        auto config = std::make_unique<talvo::demo::ConfigServices>();
        config->setSystemInfo(10, doorAlawFormatList());
        auto* raw = config.get();
        m_configs.push_back(std::move(config));
        auto& dev = startDevice(options, [this, raw](talvo::demo::DemoDevice& d) {
            m_domain.install(d);
            talvo::demo::installConfigServices(d, raw);
        });
        auto s = std::make_shared<DoorDevice>();
        s->m_szDeviceName = name;
        s->m_szIP = "127.0.0.1";
        s->m_nPort = dev.port();
        s->m_szUser = "admin";
        s->m_szPassword = "admin";
        s->m_ddnsType = 3;
        EXPECT_TRUE(DoorDataBaseOperation::shareInstance().addDeviceForDoor(s));
        DoorDataCenter::shareInstance().doorDevices().push_back(s);
        m_stations.push_back(s);
        return s;
    }
    static int refs(const MMDevice& d) { return CLoginManager::instance()->getRefCount(d.m_szUUID.c_str()); }
    talvo::demo::DemoDevice& demo(size_t i = 0) { return *m_demo.at(i)->device; }

    // The main menu on the key window with the door root pushed over it.
    void openDoorRoot()
    {
        showWindow();
        auto nav = MMRootViewController::shareInstance();
        m_window->setRootViewController(nav);
        settle();
        m_root = std::make_shared<DoorRootViewController>();
        nav->pushViewController(m_root, false);
        turn(0.5);
        // The first visit's help picture is a person's one tap away.
        MMHelpWindow::shareInstance().hideAllpage();
        turn(0.5);
    }
    DoorLivePreViewController& live()
    {
        return *std::dynamic_pointer_cast<DoorLivePreViewController>(m_root->childViewControllers().at(0));
    }
    std::shared_ptr<DoorEvent> callEvent(const std::shared_ptr<DoorDevice>& s, const std::string& callId)
    {
        auto e = std::make_shared<DoorEvent>();
        e->m_pDevice = s;
        e->m_szCallID = callId;
        e->m_szType = "CallNoAnswered";
        return e;
    }

    int count(const std::string& method) const
    {
        const auto m = m_domain.methods();
        return static_cast<int>(std::count(m.begin(), m.end(), method));
    }
    std::string screen() const { return m_driver.screen(); }

    // Turns the main loop and moves its clock by `seconds` in 0.1 s steps
    // (tips from workers wait on that clock), noting texts seen on screen.
    void turn(double seconds)
    {
        for (double t = 0; t < seconds; t += 0.1) {
            platform::foundation::MainLoop::settle(1.0);
            note();
            platform::foundation::MainLoop::advance(0.1);
        }
        platform::foundation::MainLoop::settle(1.0);
        note();
    }
    // Turns until the condition holds (real time bound).
    bool until(const std::function<bool()>& done, double realSeconds = 15)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(int(realSeconds * 1000));
        while (std::chrono::steady_clock::now() < end) {
            turn(0.1);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }
    void note() { m_seen += platform::driver::dumpScreen(); }
    bool seen(const std::string& text) const { return m_seen.find(text) != std::string::npos; }
    // A tip of the key was on screen (its user text).
    bool seenTip(const char* key) const { return seen("\"" + QXPubfun::DPLocalizedString(key) + "\""); }

    std::vector<std::unique_ptr<talvo::demo::ConfigServices>> m_configs;
    talvo::demo::DemoDomain m_domain{talvo::demo::DemoVideoTalk::objects()};
    talvo::demo::DemoVideoTalk m_phone{m_domain};
    std::vector<std::shared_ptr<DoorDevice>> m_stations;
    std::shared_ptr<DoorRootViewController> m_root;
    platform::driver::Driver m_driver;
    std::string m_seen;
};

}  // namespace talvo::app::test
