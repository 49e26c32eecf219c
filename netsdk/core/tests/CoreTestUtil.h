// Helpers of the SDK core tests: a started SDK per test (CLIENT_Init and
// CLIENT_Cleanup), short network waits, a demo device with an account, and
// waiting for a condition.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/TestSupport.h"

namespace coretest {

// A kept channel of a subscription record: owned by `device`, freed by its
// close, which reports `closeResult`.
struct KeptChannel : afk_channel_s {
    explicit KeptChannel(afk_device_s* device, int closeResult = 1) : m_closeResult(closeResult)
    {
        m_device = device;
        get_device = [](afk_channel_s* c) { return c->m_device; };
        close = [](afk_channel_s* c) {
            const int r = static_cast<KeptChannel*>(c)->m_closeResult;
            delete c;
            return r;
        };
    }
    int m_closeResult;
};

using namespace std::chrono_literals;

using talvo::test::waitFor;

struct Disconnects {
    std::mutex mutex;
    std::vector<std::pair<LLONG, std::string>> seen;
    std::atomic<int> count{0};
    static void callback(LLONG login, char* ip, int32_t port, LLONG user)
    {
        auto* d = reinterpret_cast<Disconnects*>(user);
        std::lock_guard<std::mutex> lock(d->mutex);
        d->seen.emplace_back(login, std::string(ip) + ":" + std::to_string(port));
        ++d->count;
    }
};

inline talvo::demo::DeviceOptions account()
{
    talvo::demo::DeviceOptions o;
    o.authenticate = true;
    o.user = "operator";
    o.password = "s3cret-pass";
    o.channelCount = 4;
    return o;
}

constexpr int kQuickLoginWaitMs = 2000;
// A login a test only needs to have (not the one it judges) may wait this
// long: a loaded machine can hold the process longer than the short wait.
constexpr int kSetUpLoginWaitMs = 10000;

inline void setLoginWait(int ms)
{
    NET_PARAM p{};  // zero fields keep their values
    p.nLoginWaitMs = ms;
    CLIENT_SetNetworkParam(&p);
}

// The network settings every test starts from (short waits).
inline void quickParams(int requestWaitMs = 1000)
{
    NET_PARAM p{};
    p.nLoginWaitMs = kQuickLoginWaitMs;
    p.nConnectTimeoutMs = 1000;
    p.nConnectTries = 1;
    p.nRequestWaitMs = requestWaitMs;
    CLIENT_SetNetworkParam(&p);
}

class SdkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CLIENT_Init(Disconnects::callback, reinterpret_cast<LLONG>(&m_disconnects)), 1);
        quickParams();
    }
    void TearDown() override { CLIENT_Cleanup(); }

    LLONG login(talvo::demo::DemoDevice& dev, NET_DEVICEINFO_Ex* info = nullptr, const char* user = "operator",
                const char* password = "s3cret-pass", int* error = nullptr)
    {
        int e = -1;
        LLONG h = CLIENT_LoginEx2("127.0.0.1", dev.port(), user, password, EM_LOGIN_SPEC_CAP_MOBILE, nullptr, info,
                                  error != nullptr ? error : &e);
        return h;
    }

    // A login the test needs but does not judge: it may wait longer.
    LLONG setUpLogin(talvo::demo::DemoDevice& dev, NET_DEVICEINFO_Ex* info = nullptr)
    {
        setLoginWait(kSetUpLoginWaitMs);
        const LLONG h = login(dev, info);
        setLoginWait(kQuickLoginWaitMs);
        return h;
    }

    Disconnects m_disconnects;
};

// A test with one demo device of the test account, logged in.
class DeviceTest : public SdkTest {
protected:
    // Makes the device, lets `install` set its handlers, starts it and logs in.
    void startDevice(const std::function<void(talvo::demo::DemoDevice&)>& install)
    {
        startDevice(account(), install);
    }
    void startDevice(const talvo::demo::DeviceOptions& options,
                     const std::function<void(talvo::demo::DemoDevice&)>& install)
    {
        m_dev = std::make_unique<talvo::demo::DemoDevice>(options);
        if (install) install(*m_dev);
        ASSERT_TRUE(m_dev->start());
        m_login = setUpLogin(*m_dev);
        ASSERT_NE(m_login, 0) << std::hex << CLIENT_GetLastError();
    }
    void TearDown() override
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        m_dev.reset();
        SdkTest::TearDown();
    }
    afk_device_s* dev() { return reinterpret_cast<afk_device_s*>(m_login); }

    std::unique_ptr<talvo::demo::DemoDevice> m_dev;
    LLONG m_login = 0;
};

}  // namespace coretest
