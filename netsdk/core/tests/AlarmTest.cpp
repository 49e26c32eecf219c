// Alarm listening against the demo device: a registered listen task walks
// its steps (event manager object, attach), the device's pushed event
// notifications reach the application's message callback, and stopping the
// task detaches. Also the silent-alarm control and the event-manager calls.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "netsdk/core/AlarmDeal.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/RecordDeviceTest.h"
#include "tools/demo-device/DemoRecordServices.h"

using namespace coretest;
using talvo::demo::DemoDevice;

namespace {

struct Messages {
    std::mutex mutex;
    std::vector<std::pair<int32_t, LLONG>> seen;
    static LLONG cb(int32_t command, LLONG login, char*, uint32_t, char*, int32_t, LLONG user)
    {
        auto* m = reinterpret_cast<Messages*>(user);
        std::lock_guard<std::mutex> lock(m->mutex);
        m->seen.emplace_back(command, login);
        return 1;
    }
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
};

class AlarmTest : public RecordDeviceTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        startAndLogin(account());
    }
    bool called(const std::string& method)
    {
        for (const auto& m : m_rec->methodsCalled())
            if (m == method) return true;
        return false;
    }
};

}  // namespace

TEST_F(AlarmTest, PushedEventsReachTheMessageCallback)
{
    Messages msgs;
    CLIENT_SetDVRMessCallBack(Messages::cb, reinterpret_cast<LLONG>(&msgs));
    CAlarmDeal& alarms = GetManager().AlarmDeal();
    ASSERT_EQ(alarms.StartListen(dev()), 0);
    EXPECT_NE(alarms.StartListen(dev()), 0) << "one task per device";
    // The heartbeat steps the task; stepping here as well only speeds it up.
    ASSERT_TRUE(waitFor([&] {
        alarms.AllExecuteListen();
        return called("eventManager.attach") && alarms.ListenState(dev()) >= 3;
    })) << "state " << alarms.ListenState(dev()) << " requests " << m_dev->jsonRequests().size()
        << (m_dev->jsonRequests().empty() ? std::string() : m_dev->jsonRequests().back().text);
    uint32_t object = 0;
    EXPECT_EQ(alarms.GetEventIntanceByDevice(dev(), &object), 1);
    EXPECT_NE(object, 0u) << "the event manager object the device created";
    ASSERT_TRUE(waitFor([&] { return m_rec->pushEvent("AlarmLocal", 1, "Start") == 1 || false; }));
    ASSERT_TRUE(waitFor([&] { return msgs.count() >= 1; }));
    m_rec->pushEvent("VideoMotion", 0, "Stop");
    ASSERT_TRUE(waitFor([&] { return msgs.count() >= 2; }));
    {
        std::lock_guard<std::mutex> lock(msgs.mutex);
        // The message codes of the decoded events: local alarm 8565 (its
        // record tagALARM_ALARMLOCAL_INFO), then the motion event's own.
        EXPECT_EQ(msgs.seen[0].first, 8565);
        EXPECT_NE(msgs.seen[1].first, 0);
        EXPECT_NE(msgs.seen[1].first, msgs.seen[0].first);
        EXPECT_EQ(msgs.seen[0].second, m_login);
    }
    EXPECT_EQ(alarms.StopListen(dev()), 0);
    EXPECT_EQ(alarms.StopListen(dev()), static_cast<int>(NET_INVALID_HANDLE));
    EXPECT_EQ(alarms.GetEventIntanceByDevice(dev(), &object), 0);
    CLIENT_SetDVRMessCallBack(nullptr, 0);
}

TEST_F(AlarmTest, SilentAlarmAndEventManagerCalls)
{
    CAlarmDeal& alarms = GetManager().AlarmDeal();
    EXPECT_EQ(alarms.SilentAlarmSet(dev(), 2000), 0);
    EXPECT_TRUE(called("alarm.factory.instance"));
    EXPECT_TRUE(called("alarm.setSilentAlarm"));
    ASSERT_TRUE(waitFor([&] { return m_rec->liveObjects() == 0; })) << "the alarm object is destroyed again";
    uint32_t id = 0;
    EXPECT_EQ(alarms.EventManagerInstance(dev(), &id, 2000), 0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(alarms.EventManagerDestroy(dev(), id, 2000), 0);
    EXPECT_EQ(m_rec->liveObjects(), 0);
    EXPECT_EQ(alarms.SilentAlarmSet(reinterpret_cast<afk_device_s*>(m_login + 8), 2000),
              static_cast<int>(NET_INVALID_HANDLE));
    EXPECT_EQ(alarms.QueryAlarmHostState(dev(), 339, nullptr, 0, nullptr, 2000), static_cast<int>(NET_UNSUPPORTED));
}
