// The store's sandbox with the app's login listener and a demo device on
// 127.0.0.1: devices of the settings store that log in at the demo device by
// address, the listener's refusals and channel lists, and the logins given
// back at the end of each test.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/GlobalLoginCallback.h"
#include "app/core/tests/StoreFixture.h"
#include "components/login/LoginManager.h"
#include "tools/demo-device/DemoAttributes.h"
#include "tools/demo-device/DemoDevice.h"

namespace talvo::app::test {

class GlueTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // The app's login listener, served for the test as while the app runs.
        m_loginCallback = GlobalLoginCallback::init();
        ASSERT_TRUE(db().createDevicesSQL()) << db().lastError();
    }
    void TearDown() override
    {
        for (const auto& d : m_devices) CLoginManager::instance()->logout(d->m_szUUID.c_str());
        settle();
        m_demo.clear();
        m_loginCallback.reset();
        StoreTest::TearDown();
    }

    std::shared_ptr<GlobalLoginCallback> m_loginCallback;

    // A started demo device (its attribute texts settable through
    // `attributes`), before any extra services `install` adds.
    talvo::demo::DemoDevice& startDevice(talvo::demo::DeviceOptions options = {},
                                         const std::function<void(talvo::demo::DemoDevice&)>& install = {})
    {
        auto demo = std::make_unique<Demo>();
        demo->device = std::make_unique<talvo::demo::DemoDevice>(options);
        if (install) install(*demo->device);
        talvo::demo::installAttributeServices(*demo->device, &demo->attributes);
        EXPECT_TRUE(demo->device->start());
        m_demo.push_back(std::move(demo));
        return *m_demo.back()->device;
    }
    talvo::demo::AttributeServices& attributes(size_t i = 0) { return m_demo.at(i)->attributes; }

    // A stored device (no channels yet) at the demo device's address, in the
    // settings store's list.
    std::shared_ptr<QXDevice> addDevice(const talvo::demo::DemoDevice& dev, const std::string& name = "demo")
    {
        auto d = makeDevice(name, 0, "admin");
        d->m_nPort = dev.port();
        d->m_ddnsType = 3;
        EXPECT_TRUE(db().addDevice(d)) << db().lastError();
        config().pDevicesArray_.push_back(d);
        m_devices.push_back(d);
        return d;
    }
    // A device at a port where nothing listens.
    std::shared_ptr<QXDevice> addUnreachableDevice()
    {
        auto d = makeDevice("gone", 0, "admin");
        d->m_nPort = closedPort();
        d->m_ddnsType = 3;
        config().pDevicesArray_.push_back(d);
        m_devices.push_back(d);
        return d;
    }

    // A loopback port that was free a moment ago and has no listener.
    static int closedPort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        int port = 0;
        if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port = ntohs(a.sin_port);
        ::close(s);
        return port;
    }

    static int refs(const QXDevice& d) { return CLoginManager::instance()->getRefCount(d.m_szUUID.c_str()); }

    // Waits (real time) until the condition holds, letting the main loop turn.
    static bool waitMain(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            platform::foundation::MainLoop::settle(1.0);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return done();
    }

    struct Demo {
        std::unique_ptr<talvo::demo::DemoDevice> device;
        talvo::demo::AttributeServices attributes;
        ~Demo() { device.reset(); }
    };
    std::vector<std::unique_ptr<Demo>> m_demo;
    std::vector<std::shared_ptr<QXDevice>> m_devices;
};

// Notifications of one name, with their objects, heard on any thread.
struct HeardObjects {
    std::mutex mutex;
    std::vector<platform::foundation::Value> objects;
    std::vector<bool> onMain;
    platform::foundation::NotificationCenter::Token token;
    explicit HeardObjects(const char* name)
    {
        token = platform::foundation::NotificationCenter::defaultCenter().addObserver(
            name, {}, [this](const platform::foundation::Notification& n) {
                std::lock_guard<std::mutex> lock(mutex);
                objects.push_back(n.object);
                onMain.push_back(platform::foundation::isMainThread());
            });
    }
    ~HeardObjects() { platform::foundation::NotificationCenter::defaultCenter().removeObserver(token); }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return objects.size();
    }
};

}  // namespace talvo::app::test
