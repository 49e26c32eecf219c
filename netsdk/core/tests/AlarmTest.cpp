// Alarm listening against the demo device: a registered listen task walks
// its steps (event manager object, attach), the device's pushed event
// notifications reach the application's message callback, and stopping the
// task detaches. Also the silent-alarm control and the event-manager calls.
#include <gtest/gtest.h>

#include "netsdk/requests/tests/GuardedRecord.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "netsdk/core/AlarmDeal.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_events.h"
#include "netsdk/core/tests/RecordDeviceTest.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoRecordServices.h"

using namespace coretest;
using talvo::demo::DemoDevice;

namespace {

// Collects messages for a test. The callback writes while the test thread reads, so seen is
// touched under the mutex. The SDK keeps the object's address, so a test unregisters the callback
// before its Messages goes out of scope.
struct Messages {
    std::mutex mutex;
    std::vector<std::pair<int32_t, LLONG>> seen;
    // Static because the SDK takes a plain function pointer. The object travels as the user value
    // and is cast back here.
    static LLONG cb(int32_t command, LLONG login, char*, uint32_t, char*, int32_t, LLONG user)
    {
        auto* m = reinterpret_cast<Messages*>(user);
        std::lock_guard<std::mutex> lock(m->mutex);
        m->seen.emplace_back(command, login);
        return 1;
    }
    // Takes the lock itself, so it must not be called while the mutex is held: std::mutex cannot
    // be locked twice by one thread. Blocks that hold the lock read seen directly.
    std::size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    }
};

class AlarmTest : public RecordDeviceTest {
protected:
    // Starts the device and logs in here, with no service options given. UnlistedEventControlTest
    // below does the same with a shortened method list.
    void SetUp() override
    {
        SdkTest::SetUp();
        startAndLogin(account());
    }
    // True once the method was called at least once since the device started. It tells neither how
    // often nor with what result; objectsOf serves where that matters.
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
    // Registered before listening starts, so no event can come in without a receiver.
    CLIENT_SetDVRMessCallBack(Messages::cb, reinterpret_cast<LLONG>(&msgs));
    CAlarmDeal& alarms = GetManager().AlarmDeal();
    ASSERT_EQ(alarms.StartListen(dev()), 0);
    EXPECT_NE(alarms.StartListen(dev()), 0) << "one task per device";
    // The heartbeat steps the task; stepping here as well only speeds it up.
    ASSERT_TRUE(waitFor([&] {
        alarms.AllExecuteListen();
        // Both conditions are needed: the call shows that the request reached the device, the
        // state that the task has moved on since.
        return called("eventManager.attach") && alarms.ListenState(dev()) >= 3;
    })) << "state " << alarms.ListenState(dev()) << " requests " << m_dev->jsonRequests().size()
        << (m_dev->jsonRequests().empty() ? std::string() : m_dev->jsonRequests().back().text);
    uint32_t object = 0;
    // Returns 1 and the object while the task runs. After StopListen the same call must return 0.
    EXPECT_EQ(alarms.GetEventIntanceByDevice(dev(), &object), 1);
    EXPECT_NE(object, 0u) << "the event manager object the device created";
    ASSERT_TRUE(waitFor([&] { return m_rec->pushEvent("AlarmLocal", 1, "Start") == 1 || false; }));
    // The message arrives on another thread, so the test waits for it instead of looking once.
    ASSERT_TRUE(waitFor([&] { return msgs.count() >= 1; }));
    // Pushed after the first message has arrived, which fixes the order: seen[0] is the local
    // alarm and seen[1] the motion event.
    m_rec->pushEvent("VideoMotion", 0, "Stop");
    ASSERT_TRUE(waitFor([&] { return msgs.count() >= 2; }));
    {
        std::lock_guard<std::mutex> lock(msgs.mutex);
        // The message codes of the decoded events: local alarm 8565 (its
        // record tagALARM_ALARMLOCAL_INFO), then the motion event's own.
        EXPECT_EQ(msgs.seen[0].first, 8565);
        // The motion event's code is not pinned; it must be a code and differ from the local
        // alarm's.
        EXPECT_NE(msgs.seen[1].first, 0);
        EXPECT_NE(msgs.seen[1].first, msgs.seen[0].first);
        EXPECT_EQ(msgs.seen[0].second, m_login);
    }
    EXPECT_EQ(alarms.StopListen(dev()), 0);
    // The first stop removed the task, so the second finds nothing to stop. The cast is there
    // because the method returns an int and the code is unsigned.
    EXPECT_EQ(alarms.StopListen(dev()), static_cast<int>(NET_INVALID_HANDLE));
    EXPECT_EQ(alarms.GetEventIntanceByDevice(dev(), &object), 0);
    // msgs is a local object, so the SDK has to forget its address before the test returns.
    CLIENT_SetDVRMessCallBack(nullptr, 0);
}

// A record that owns an array reaches the message callback with it: the
// tyres of a tyre event are read there, on the message thread.
TEST_F(AlarmTest, ATyreEventReachesTheMessageCallbackWithItsTyres)
{
    // Like Messages, but it reads the record during the call and keeps the numbers, not a pointer
    // into the record.
    struct Tyres {
        std::mutex mutex;
        std::vector<uint32_t> numbers;  // the tyre numbers the callback read
        int calls = 0;
        static LLONG cb(int32_t command, LLONG, char* buffer, uint32_t length, char*, int32_t, LLONG user)
        {
            auto* t = reinterpret_cast<Tyres*>(user);
            std::lock_guard<std::mutex> lock(t->mutex);
            // Counted before the checks below. A message of the wrong kind or length then ends the
            // wait and shows up as missing numbers, not as a timeout.
            ++t->calls;
            // The length must match exactly before the buffer is read as the record.
            if (command != 8576 || buffer == nullptr || length != sizeof(tagEVENT_TYRE_INFO)) return 1;
            const auto* info = reinterpret_cast<const tagEVENT_TYRE_INFO*>(buffer);
            // A count without an array adds nothing, so the callback does not read through a null
            // pointer.
            for (uint32_t i = 0; i < info->nTyreCount && info->pTyres != nullptr; ++i)
                t->numbers.push_back(info->pTyres[i].nTyreNum);
            return 1;
        }
    } tyres;
    CLIENT_SetDVRMessCallBack(Tyres::cb, reinterpret_cast<LLONG>(&tyres));
    CAlarmDeal& alarms = GetManager().AlarmDeal();
    ASSERT_EQ(alarms.StartListen(dev()), 0);
    ASSERT_TRUE(waitFor([&] {
        alarms.AllExecuteListen();
        return called("eventManager.attach") && alarms.ListenState(dev()) >= 3;
    }));
    ASSERT_TRUE(waitFor([&] {
        return m_rec->pushEvent("TyreInfoEvent", 0, "Start", R"({"TyreInfo":[{"TyreNum":7},{"TyreNum":9}]})") == 1;
    }));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(tyres.mutex);
        return tyres.calls >= 1;
    }));
    {
        std::lock_guard<std::mutex> lock(tyres.mutex);
        // Both tyres in the order of the notification, which shows that the array came along with
        // the record and not just its count.
        EXPECT_EQ(tyres.numbers, (std::vector<uint32_t>{7, 9}));
    }
    CLIENT_SetDVRMessCallBack(nullptr, 0);
    EXPECT_EQ(alarms.StopListen(dev()), 0);
}

TEST_F(AlarmTest, SilentAlarmAndEventManagerCalls)
{
    CAlarmDeal& alarms = GetManager().AlarmDeal();
    EXPECT_EQ(alarms.SilentAlarmSet(dev(), 2000), 0);
    EXPECT_TRUE(called("alarm.factory.instance"));
    EXPECT_TRUE(called("alarm.setSilentAlarm"));
    // Waits because the destroy may still be on its way when the call returns.
    ASSERT_TRUE(waitFor([&] { return m_rec->liveObjects() == 0; })) << "the alarm object is destroyed again";
    uint32_t id = 0;
    EXPECT_EQ(alarms.EventManagerInstance(dev(), &id, 2000), 0);
    EXPECT_NE(id, 0u);
    EXPECT_EQ(alarms.EventManagerDestroy(dev(), id, 2000), 0);
    // Checked at once, without a wait: when EventManagerDestroy returns, the object must be gone.
    EXPECT_EQ(m_rec->liveObjects(), 0);
    // A pointer 8 past the login handle is no logged-in device. The call must answer with a code
    // and not read through it.
    EXPECT_EQ(alarms.SilentAlarmSet(reinterpret_cast<afk_device_s*>(m_login + 8), 2000),
              static_cast<int>(NET_INVALID_HANDLE));
    // The channel states refuse a missing record; a state the table lacks is
    // answered as by a device without it.
    EXPECT_EQ(alarms.QueryAlarmHostState(dev(), 339, nullptr, 0, nullptr, 2000), static_cast<int>(NET_ILLEGAL_PARAM));
    // The arguments are the same as for 339, so the state number alone decides between a refused
    // record and an unsupported state.
    EXPECT_EQ(alarms.QueryAlarmHostState(dev(), 338, nullptr, 0, nullptr, 2000), static_cast<int>(NET_UNSUPPORTED));
}

namespace {

// The result of the parse is not looked at, so the callers pass texts that the device has received
// as requests.
NetSDK::Json::Value jsonOf(const std::string& text)
{
    NetSDK::Json::Value v;
    NetSDK::Json::Reader().parse(text, v);
    return v;
}

// The "object" of the requests of one method, in order.
std::vector<uint32_t> objectsOf(DemoDevice& dev, const std::string& method)
{
    // A request without an "object" member adds 0, so 0 in the list stands for a request that
    // names no object. The check of the event detach below relies on this.
    std::vector<uint32_t> out;
    for (const auto& r : dev.jsonRequests())
        if (r.method == method) out.push_back(jsonOf(r.text)["object"].asUInt());
    return out;
}

}  // namespace

TEST_F(AlarmTest, PositionsAreAcknowledgedToThePositionObjectAndDetachedFromIt)
{
    Messages msgs;
    CLIENT_SetDVRMessCallBack(Messages::cb, reinterpret_cast<LLONG>(&msgs));
    CAlarmDeal& alarms = GetManager().AlarmDeal();
    ASSERT_EQ(alarms.StartListen(dev()), 0);
    ASSERT_TRUE(waitFor([&] {
        // The test steps the task beside the heartbeat. State 6 lies beyond the 3 that is enough
        // for events, as the positions are attached later.
        alarms.AllExecuteListen();
        return alarms.ListenState(dev()) == 6 && called("PositionManager.attachUniformInfo");
    })) << "state " << alarms.ListenState(dev());
    uint32_t eventObject = 0;
    ASSERT_EQ(alarms.GetEventIntanceByDevice(dev(), &eventObject), 1);
    const auto attached = objectsOf(*m_dev, "PositionManager.attachUniformInfo");
    // Exactly one attach, although two sides step the task. The check also guards the access to
    // the first element below.
    ASSERT_EQ(attached.size(), 1u);
    const uint32_t positionObject = attached[0];
    EXPECT_NE(positionObject, 0u);
    EXPECT_NE(positionObject, eventObject) << "two objects of the device";

    // Three records in one notification: three messages, one acknowledgement
    // of the list to the position object.
    const std::string entries =
        R"([{"Type":"OverspeedEvent","Detail":{"Type":"Highway","LimitSpeed":100,"Speed":123}},)"
        R"({"Type":"OverspeedEvent","Detail":{"Type":"Town","LimitSpeed":50,"Speed":61}},)"
        R"({"Type":"OverspeedEvent","Detail":{"Type":"Yard","LimitSpeed":10,"Speed":12}}])";
    ASSERT_EQ(m_rec->pushPositions(77, entries), 1);
    // Waits for at least three messages; the exact number is checked after the pause.
    ASSERT_TRUE(waitFor([&] { return msgs.count() >= 3; }));
    ASSERT_TRUE(waitFor([&] { return !m_rec->positionAffirms().empty(); }));
    // Gives a surplus message or a second acknowledgement time to arrive. Without the pause the
    // exact counts below could pass too early.
    std::this_thread::sleep_for(50ms);
    {
        std::lock_guard<std::mutex> lock(msgs.mutex);
        ASSERT_EQ(msgs.seen.size(), 3u);
        for (const auto& m : msgs.seen) EXPECT_EQ(m.first, 8480);
    }
    const auto affirms = m_rec->positionAffirms();
    ASSERT_EQ(affirms.size(), 1u) << "only the first record of a notification acknowledges it";
    EXPECT_EQ(affirms[0].first, 77u);
    // The acknowledgement pairs the number of the notification, 77, with the object the positions
    // were attached to, not with the event manager's.
    EXPECT_EQ(affirms[0].second, positionObject);

    EXPECT_EQ(alarms.StopListen(dev()), 0);
    // The detach requests need not have reached the device when StopListen returns, so their
    // objects are read after this wait.
    ASSERT_TRUE(waitFor([&] { return called("PositionManager.detachUniformInfo") && called("eventManager.detach"); }));
    EXPECT_EQ(objectsOf(*m_dev, "PositionManager.detachUniformInfo"), std::vector<uint32_t>{positionObject});
    EXPECT_EQ(objectsOf(*m_dev, "eventManager.detach"), std::vector<uint32_t>{0}) << "the event detach names none";
    CLIENT_SetDVRMessCallBack(nullptr, 0);
}

TEST_F(AlarmTest, ClearingAnAlarmAndNotifyingAnEventOnTheirOwnObject)
{
    tagNET_CTRL_CLEAR_ALARM clear{};
    clear.dwSize = sizeof clear;
    clear.nChannelID = 2;
    // The control returns 1 for success and 0 for failure; the reason is in the last error,
    // printed in hex if this fails.
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 236, &clear, 2000), 1) << std::hex << CLIENT_GetLastError();
    ASSERT_EQ(objectsOf(*m_dev, "eventManager.confirmEvent").size(), 1u);
    const uint32_t object = objectsOf(*m_dev, "eventManager.confirmEvent")[0];
    EXPECT_NE(object, 0u);
    // The destroy names the object that the confirmation went to, so the control cleans up what it
    // created.
    EXPECT_EQ(objectsOf(*m_dev, "eventManager.destroy"), std::vector<uint32_t>{object}) << "the object is destroyed";
    EXPECT_EQ(m_rec->liveObjects(), 0);

    clear.szDevPwd = "s3cret-pass";
    // With a password in the record the same control calls another method of the device.
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 236, &clear, 2000), 1);
    EXPECT_EQ(objectsOf(*m_dev, "eventManager.confirmEventByPassword").size(), 1u);

    EXPECT_EQ(CLIENT_ControlDevice(m_login, 236, nullptr, 2000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);

    // Two records, each with its own size: the outer one names the event type, and that type says
    // what pEventData points to.
    tagALARM_NET_INFO net{};
    net.dwSize = sizeof net;
    net.nAction = 1;
    net.nIndex = 3;
    tagNET_NOTIFY_EVENT_DATA notify{};
    notify.dwSize = sizeof notify;
    notify.emEventType = 12722;
    notify.pEventData = &net;
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 408, &notify, 2000), 1) << std::hex << CLIENT_GetLastError();
    // The loop keeps the text of the last matching request; an empty text means that none was
    // sent.
    std::string sent;
    for (const auto& r : m_dev->jsonRequests())
        if (r.method == "eventManager.notify") sent = r.text;
    ASSERT_FALSE(sent.empty());
    EXPECT_NE(jsonOf(sent)["object"].asUInt(), 0u);
    EXPECT_EQ(m_rec->liveObjects(), 0);

    // The data stay valid, so the type alone is refused. NET_NOT_SUPPORTED here is a different
    // code from the NET_UNSUPPORTED given for a method the device does not list.
    notify.emEventType = 5;
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 408, &notify, 2000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_NOT_SUPPORTED) << "another event type";
    // Back to the accepted type, so that the missing data pointer is the one thing wrong.
    notify.emEventType = 12722;
    notify.pEventData = nullptr;
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 408, &notify, 2000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // A record of 8 bytes holds no data pointer: none is read past it.
    testrecord::GuardedRecord shortNotify(8, alignof(tagNET_NOTIFY_EVENT_DATA));
    ASSERT_TRUE(shortNotify.ok());
    // The size and the type fill all 8 bytes. The pointer would start at byte 8, just past the
    // record, so it has to count as missing.
    shortNotify.put<uint32_t>(0, 8);
    shortNotify.put<int32_t>(4, 12722);
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 408, shortNotify.as<tagNET_NOTIFY_EVENT_DATA>(), 2000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
}

namespace {

class UnlistedEventControlTest : public RecordDeviceTest {
protected:
    void SetUp() override
    {
        SdkTest::SetUp();
        talvo::demo::RecordServiceOptions o;
        // Creating and destroying the object are listed, confirming and notifying are not. A
        // refusal can therefore come just from the missing method.
        o.methods = {"system.listMethod", "eventManager.factory.instance", "eventManager.destroy"};
        startAndLogin(account(), o);
    }
};

}  // namespace

// Both records are complete, so neither control can be refused for its parameters.
TEST_F(UnlistedEventControlTest, AMethodTheDeviceDoesNotListIsNotCalled)
{
    tagNET_CTRL_CLEAR_ALARM clear{};
    clear.dwSize = sizeof clear;
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 236, &clear, 2000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_UNSUPPORTED);
    tagALARM_NET_INFO net{};
    net.dwSize = sizeof net;
    tagNET_NOTIFY_EVENT_DATA notify{};
    notify.dwSize = sizeof notify;
    notify.emEventType = 12722;
    notify.pEventData = &net;
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 408, &notify, 2000), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_UNSUPPORTED);
    // No object was asked for, though the device could create one: the method list is checked
    // before the object is created.
    for (const auto& r : m_dev->jsonRequests()) EXPECT_NE(r.method, "eventManager.factory.instance");
}
