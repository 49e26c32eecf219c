// Logins made on task threads while the main thread keeps walking the
// device list and its channels: the listener asks the devices on the login
// threads and changes the models only through the main queue (run under
// ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "app/core/MMPublicFun.h"
#include "app/core/tests/GlueFixture.h"

namespace talvo::app::test {
namespace {

class LoginThreadsTest : public GlueTest {};

TEST_F(LoginThreadsTest, LoginsOnTaskThreadsWhileTheMainQueueWalksTheDevices)
{
    const int counts[] = {4, 8, 16};
    std::vector<std::shared_ptr<QXDevice>> devices;
    for (int c : counts) {
        talvo::demo::DeviceOptions o;
        o.channelCount = static_cast<uint16_t>(c);
        auto& dev = startDevice(o);
        devices.push_back(addDevice(dev, "dev" + std::to_string(c)));
    }
    // Copies for the threads: the models themselves stay on the main thread.
    std::vector<MMDevice> records;
    for (const auto& d : devices) records.push_back(*d);

    constexpr int kRounds = 2;
    // One thread per device, and a second one on the first device.
    constexpr size_t kThreads = 4;
    std::atomic<int> running{0};
    std::atomic<int> logins{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        ++running;
        threads.emplace_back([&, t] {
            const MMDevice& record = records[t % records.size()];
            for (int r = 0; r < kRounds; ++r) {
                // Two threads share the first device: one may log it out
                // under the other's login, which then fails; each call ends
                // once.
                MMPublicFun::getDeviceLoginHandle(
                    record, false, [&](LoginHandle*) { ++logins; }, [&](const std::string&) { ++failures; });
                // The next login is a real one again.
                CLoginManager::instance()->logout(record.m_szUUID.c_str());
            }
            --running;
        });
    }
    // The main thread walks the list as the screens do, turning its loop.
    size_t walked = 0;
    while (running.load() > 0) {
        platform::foundation::MainLoop::settle(0.05);
        for (const auto& d : config().pDevicesArray_) {
            walked += d->m_Channels.size();
            for (const auto& c : d->m_Channels) walked += c->m_szName.str().size() > 0 ? 1 : 0;
            walked += d->m_bSupportZeroChannel ? 1 : 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (auto& t : threads) t.join();
    settle();
    EXPECT_GT(walked, 0u);
    EXPECT_EQ(logins.load() + failures.load(), static_cast<int>(kThreads * kRounds));
    EXPECT_GE(logins.load(), static_cast<int>(records.size()));
    // 4 channels: one multi-picture channel; 8: two; 16: one.
    const size_t expected[] = {5, 10, 17};
    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i]->m_Channels.size(), expected[i]) << counts[i];
        EXPECT_EQ(refs(*devices[i]), 0);
    }
}

}  // namespace
}  // namespace talvo::app::test
