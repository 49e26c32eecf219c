// The door-station road against the demo device: door opening (254) by
// method list, device class and target; hang-up (423); divert answer (427);
// call state (5487); the call-state subscription with its notifications,
// failures, teardown at detach, device removal and shutdown; a detach during
// a storm of notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DevControlLists.h"
#include "netsdk/core/DomainCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/CoreTestUtil.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/include/qxnetsdk_vtp.h"
#include "netsdk/requests/ReqAccessControl.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoDomain.h"
#include "tools/demo-device/DemoVideoTalk.h"

using namespace coretest;
using talvo::demo::DemoDevice;
using talvo::demo::DemoDomain;
using talvo::demo::DemoVideoTalk;

namespace {

// Runs door-station controls, queries and subscriptions through the SDK and checks both what the
// caller gets and which requests the demo device logged. m_domain supplies the objects, the method
// lists, the scripted failures and the log; m_phone adds call states, door openings and
// notifications on top of it. A typical case scripts the device, makes the call, waits until no
// object is alive and then compares the logged methods. That wait matters because an object's
// destroy can reach the device after the call has returned. Some cases put records straight into
// the device-control module to test how its subscription lists end.
constexpr int kWait = 1000;
using Script = DemoDomain::Script;

// Takes bare values as well as objects, so json("2") is a number and json("\"GSM\"") a string, and
// expected values can be compared with parsed ones. A text that does not parse fails the test but
// does not stop it.
NetSDK::Json::Value json(const std::string& text)
{
    NetSDK::Json::Value v;
    EXPECT_TRUE(NetSDK::Json::Reader().parse(text, v, false)) << text;
    return v;
}

std::vector<std::string> without(std::vector<std::string> all, const std::string& method)
{
    // std::remove only moves the kept names forward; erase cuts off the rest. The list came in by
    // value, so the caller's full list stays whole, and a name that is not in it changes nothing.
    all.erase(std::remove(all.begin(), all.end(), method), all.end());
    return all;
}

// What the call-state callbacks saw.
struct Seen {
    // Guards calls and sizes, which the callback fills while a test may be reading them.
    std::mutex mutex;
    std::vector<std::pair<LLONG, tagNET_VTP_CALL_STATE_INFO>> calls;
    std::vector<int32_t> sizes;
    // Raised after both vectors are filled, so a test can poll it without the lock and, having
    // seen n, find at least n entries once it takes the mutex.
    std::atomic<int> count{0};
    static void callback(LLONG handle, tagNET_VTP_CALL_STATE_INFO* info, int32_t size, LLONG user)
    {
        // The user value is the address of the Seen given at the attach, so that object has to
        // outlive its subscription.
        auto* s = reinterpret_cast<Seen*>(user);
        std::lock_guard<std::mutex> lock(s->mutex);
        s->calls.emplace_back(handle, *info);
        s->sizes.push_back(size);
        ++s->count;
    }
};

class DoorStationTest : public DeviceTest {
protected:
    void SetUp() override
    {
        // A fatal assertion only leaves the function it stands in. Without this wrapper the set-up
        // would go on to start a device after the base set-up had failed.
        ASSERT_NO_FATAL_FAILURE(DeviceTest::SetUp());
        startDevice([this](DemoDevice& d) { m_domain.install(d); });
    }
    // A fresh login forgets the method lists kept for the last one.
    void relogin()
    {
        if (m_login != 0) CLIENT_Logout(m_login);
        m_login = setUpLogin(*m_dev);
        ASSERT_NE(m_login, 0);
        // Cleared after the login, so that requests made during it cannot appear in the sequences
        // the cases compare.
        m_domain.clearLog();
    }
    // Returns the subscription's handle, or 0 when the attach failed and the reason is in the last
    // error.
    LLONG attach(Seen& seen, int waitMs = kWait, const char* target = nullptr)
    {
        tagNET_IN_VTP_CALL_STATE_ATTACH in{sizeof in, 1, Seen::callback, reinterpret_cast<LLONG>(&seen), {target}};
        tagNET_OUT_VTP_CALL_STATE_ATTACH out{sizeof out};
        return CLIENT_AttachVTPCallState(m_login, &in, &out, waitMs);
    }
    int count(const std::string& method) const
    {
        const auto m = m_domain.methods();
        return static_cast<int>(std::count(m.begin(), m.end(), method));
    }
    bool objectsGone() { return waitFor([&] { return m_domain.liveObjects() == 0; }); }

    // Has to be declared before m_phone, which is constructed with it; members are built in the
    // order of their declaration.
    DemoDomain m_domain{DemoVideoTalk::objects()};
    DemoVideoTalk m_phone{m_domain};
};

}  // namespace

TEST_F(DoorStationTest, DoorOpeningByMethodListDeviceClassAndTarget)
{
    const std::vector<std::string> all = DemoVideoTalk::methods();
    // The road for a device that does not list the method: its class is asked for through a
    // magicBox object, and the door is then opened without an accessControl object.
    const std::vector<std::string> objectless = {"magicBox.factory.instance", "magicBox.getDeviceClass",
                                                 "magicBox.destroy", "accessControl.openDoor"};
    const std::vector<std::string> withObject = {"accessControl.factory.instance", "accessControl.openDoor",
                                                 "accessControl.destroy"};
    struct Case {
        const char* what;
        bool listed;
        const char* deviceClass;  // nullptr: the class query fails
        bool silentClass;
        const char* target;
        int expected;
        std::vector<std::string> sequence;
        // A value of -2 marks a row in which no opening may reach the device.
        int channel;  // of the opening; -1 without object
    };
    // A listed method is called on an object. If it is not listed, the device class decides: VTO
    // in either letter case opens without an object and another class is refused. A class query
    // that fails or gets no answer does not block the opening.
    const std::vector<Case> cases = {
        {"listed", true, "VTO", false, nullptr, 0, withObject, 2},
        {"listed, sub-device", true, "VTO", false, "sub-7", 0, withObject, 2},
        {"door station", false, "VTO", false, nullptr, 0, objectless, -1},
        {"door station in lower case", false, "vto", false, nullptr, 0, objectless, -1},
        {"door station, sub-device", false, "VTO", false, "sub-7", 0, objectless, -1},
        {"other class", false, "NVR", false, nullptr, static_cast<int>(NET_UNSUPPORTED),
         {"magicBox.factory.instance", "magicBox.getDeviceClass", "magicBox.destroy"}, -2},
        {"class refused", false, nullptr, false, nullptr, 0, objectless, -1},
        {"class silent", false, "VTO", true, nullptr, 0, objectless, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_domain.setMethods(c.listed ? all : without(all, "accessControl.openDoor"));
        m_domain.setSupportTarget({"All"});
        // The sub-device has a method list of its own, changed in step with the device's, so that
        // a row's listed flag holds for whichever of the two is asked.
        m_domain.setTargetMethods("sub-7", c.listed ? all : without(all, "accessControl.openDoor"));
        m_domain.clearScripts();
        if (c.deviceClass == nullptr) m_domain.script("magicBox.getDeviceClass", Script{Script::Error, "", 0x10000001});
        else m_phone.setDeviceClass(c.deviceClass);
        // The class set just above is never sent in this row, so the opening cannot depend on it.
        if (c.silentClass) m_domain.script("magicBox.getDeviceClass", Script{Script::Silence});
        // Has to follow the lists and scripts, so that the new login meets the device as this row
        // describes it.
        ASSERT_NO_FATAL_FAILURE(relogin());
        // The phone's openings add up over the rows, so each row counts from here.
        const std::size_t before = m_phone.openings().size();

        tagNET_CTRL_ACCESS_OPEN open{sizeof open, 2, {c.target}};
        // The silent row has to sit out its class query, and 300 ms keep that short. The opening
        // must still succeed after that wait has run out.
        const BOOL ok = CLIENT_ControlDevice(m_login, 254, &open, c.silentClass ? 300 : kWait);
        EXPECT_EQ(ok, c.expected == 0 ? 1 : 0);
        if (c.expected != 0) EXPECT_EQ(CLIENT_GetLastError(), static_cast<uint32_t>(c.expected));
        EXPECT_TRUE(objectsGone());
        EXPECT_EQ(m_domain.methods(), c.sequence);
        const auto openings = m_phone.openings();
        if (c.channel == -2) {
            EXPECT_EQ(openings.size(), before);
            continue;
        }
        ASSERT_EQ(openings.size(), before + 1);
        EXPECT_EQ(openings.back().channel, c.channel);
        EXPECT_EQ(openings.back().target, c.target != nullptr ? c.target : "");
        for (const DemoDomain::Entry& e : m_domain.log()) {
            // Searching backwards from position 0 can only match at the start, so this is a prefix
            // test. It leaves out the magicBox requests, whose target is not checked.
            if (e.method.rfind("accessControl.", 0) != 0) continue;
            SCOPED_TRACE(e.text);
            EXPECT_EQ(e.target, c.target != nullptr ? c.target : "");
            if (e.method == "accessControl.factory.instance") EXPECT_EQ(json(e.params)["Channel"], json("2"));
            if (e.method == "accessControl.openDoor") {
                // Checks that the key is there, because a null value and a missing key would look
                // alike to the next line.
                EXPECT_TRUE(json(e.text).isMember("params"));
                EXPECT_TRUE(json(e.params).isNull());
                // A row with channel 2 must open on the object it created; a row with -1 must send
                // no object at all.
                EXPECT_EQ(e.hasObject, c.channel >= 0);
            }
        }
    }
}

TEST_F(DoorStationTest, DoorParametersAreChecked)
{
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 254, nullptr, kWait), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    tagNET_CTRL_ACCESS_OPEN zero{0, 1, {nullptr}};
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 254, &zero, kWait), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // A record of the older size opens the door of the device itself.
    tagNET_CTRL_ACCESS_OPEN older{8, 1, {"sub-7"}};
    // The stated size of 8 ends before the target, so "sub-7" must not be read although the
    // structure holds it.
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 254, &older, kWait), 1);
    ASSERT_FALSE(m_phone.openings().empty());
    EXPECT_EQ(m_phone.openings().back().target, "");
    // A target the device does not take the method for.
    tagNET_CTRL_ACCESS_OPEN sub{sizeof sub, 1, {"sub-7"}};
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 254, &sub, kWait), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_TARGET_UNSUPPORTED);
    // The record is the one just refused for its target. Getting the handle error instead shows
    // that the login is checked before the target.
    EXPECT_EQ(CLIENT_ControlDevice(0x1234, 254, &sub, kWait), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    // An instance without an id: no open, no destroy.
    m_domain.script("accessControl.factory.instance", Script{Script::ResultZero});
    // The earlier controls of this case have logged requests too; clearing leaves those of the
    // last one.
    m_domain.clearLog();
    tagNET_CTRL_ACCESS_OPEN own{sizeof own, 1, {nullptr}};
    EXPECT_EQ(CLIENT_ControlDevice(m_login, 254, &own, kWait), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_GET_INSTANCE);
    EXPECT_EQ(m_domain.methods(), std::vector<std::string>{"accessControl.factory.instance"});
}

TEST_F(DoorStationTest, HangUpAndDivertAnswer)
{
    // The call starts as Ringing, so the Idle read afterwards can only come from the hang-up.
    m_phone.setCallState("c-1", "Ringing");
    tagNET_CTRL_VTP_DISCONNECT hangup{};
    hangup.dwSize = sizeof hangup;
    hangup.emSubClassID = 1;
    std::strcpy(hangup.szCallID, "c-1");
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 423, &hangup, kWait), 1) << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(m_phone.callState("c-1"), "Idle");
    EXPECT_TRUE(objectsGone());
    EXPECT_EQ(m_domain.methods(), (std::vector<std::string>{"VideoTalkPhone.factory.instance",
                                                            "VideoTalkPhone.disconnect", "VideoTalkPhone.destroy"}));
    const auto log = m_domain.log();
    const auto inst = std::find_if(log.begin(), log.end(),
                                   [](const auto& e) { return e.method == "VideoTalkPhone.factory.instance"; });
    ASSERT_NE(inst, log.end());
    // The sub-class goes over the wire as a name: the 1 set above is sent as "GSM".
    EXPECT_EQ(json(inst->text)["subClassID"], json("\"GSM\"")) << inst->text;

    tagNET_CTRL_VTP_DIVERTACK divert{sizeof divert, 0, "c-2", 1};
    ASSERT_EQ(CLIENT_ControlDevice(m_login, 427, &divert, kWait), 1);
    ASSERT_EQ(m_phone.diverts().size(), 1u);
    EXPECT_EQ(m_phone.diverts()[0].callId, "c-2");
    // The record's last field, 1, is sent as the word "Busy".
    EXPECT_EQ(m_phone.diverts()[0].ack, "Busy");
    EXPECT_TRUE(objectsGone());

    struct Bad {
        int type;
        void* param;
        uint32_t error;
    };
    tagNET_CTRL_VTP_DISCONNECT zeroHangup{};
    tagNET_CTRL_VTP_DIVERTACK zeroDivert{};
    // A null record and a record of size 0 have different errors here, whereas the door opening
    // answers both with NET_ILLEGAL_PARAM.
    for (const Bad& b : {Bad{423, nullptr, NET_ILLEGAL_PARAM}, Bad{423, &zeroHangup, NET_ERROR_INVALID_DWSIZE},
                         Bad{427, nullptr, NET_ILLEGAL_PARAM}, Bad{427, &zeroDivert, NET_ERROR_INVALID_DWSIZE}}) {
        EXPECT_EQ(CLIENT_ControlDevice(m_login, b.type, b.param, kWait), 0) << b.type;
        EXPECT_EQ(CLIENT_GetLastError(), b.error) << b.type;
    }
}

TEST_F(DoorStationTest, CallStates)
{
    struct Case {
        const char* device;  // "" leaves "callState" out
        bool noResult;
        BOOL ok;
        int32_t state;  // the caller passes 5
    };
    // The state's word is compared without regard to case, so "RINGING" gives 4. An unknown word
    // gives 0 and still succeeds. A missing word leaves the caller's 5 in place and succeeds too,
    // while an answer without a result fails.
    const Case cases[] = {
        {"RINGING", false, 1, 4}, {"connecting2", false, 1, 6}, {"Weird", false, 1, 0},
        {"", false, 1, 5},        {"Idle", true, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        m_domain.clearScripts();
        m_phone.setCallState("c-9", c.device);
        // The answer carries a readable state but no result. The caller's 5 has to survive, which
        // shows that nothing is taken from a failed answer.
        if (c.noResult) m_domain.script("VideoTalkPhone.getCallState", Script{Script::NoResult, R"({"callState":"Idle"})"});
        tagNET_GET_VTP_CALLSTATE q{};
        q.dwSize = sizeof q;
        q.emSubClassID = 1;
        std::strcpy(q.szCallID, "c-9");
        // No row expects 5 as a state taken from the device, so a 5 afterwards means the field was
        // left alone.
        q.emCallState = static_cast<tagEM_NET_VTP_CALL_STATE_TYPE>(5);
        int32_t returned = -1;
        EXPECT_EQ(CLIENT_QueryDevState(m_login, QX_DEVSTATE_VTP_CALLSTATE, reinterpret_cast<char*>(&q), sizeof q,
                                       &returned, kWait),
                  c.ok);
        EXPECT_EQ(q.emCallState, c.state);
        if (!c.ok) EXPECT_EQ(CLIENT_GetLastError(), NET_RETURN_DATA_ERROR);
        else EXPECT_EQ(returned, static_cast<int32_t>(sizeof q));
        EXPECT_TRUE(objectsGone());
    }
    // A record larger than the buffer it comes in is refused before anything is read past the buffer.
    tagNET_GET_VTP_CALLSTATE q{};
    q.dwSize = sizeof q;
    int32_t returned = 0;
    EXPECT_EQ(CLIENT_QueryDevState(m_login, QX_DEVSTATE_VTP_CALLSTATE, reinterpret_cast<char*>(&q), 100, &returned,
                                   kWait),
              0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // A size of 0 has its own error, distinct from that of a size larger than the buffer.
    q.dwSize = 0;
    EXPECT_EQ(CLIENT_QueryDevState(m_login, QX_DEVSTATE_VTP_CALLSTATE, reinterpret_cast<char*>(&q), sizeof q, &returned,
                                   kWait),
              0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_INVALID_DWSIZE);
}

TEST_F(DoorStationTest, SubscriptionNotifiesUntilDetached)
{
    Seen seen;
    const LLONG handle = attach(seen);
    ASSERT_NE(handle, 0) << std::hex << CLIENT_GetLastError();
    // The subscription keeps its phone object alive; the object goes only with the detach.
    EXPECT_EQ(m_domain.liveObjects("VideoTalkPhone"), 1);
    ASSERT_EQ(m_phone.pushCallState("c-1", "ringing", "8001"), 1);
    ASSERT_EQ(m_phone.pushCallState("c-1", "Busy"), 1);
    // One letter's case differs: nobody hears it.
    ASSERT_EQ(m_phone.pushCallState("c-1", "Idle", "", "client.notifyCallstate"), 1);
    // Sent after the misnamed one and expected as the third and last to arrive, so the misnamed
    // one was dropped and did not merely come late.
    ASSERT_EQ(m_phone.pushCallState("c-1", "Called"), 1);
    ASSERT_TRUE(waitFor([&] { return seen.count.load() >= 3; }));
    // Gives an unwanted fourth notification time to arrive before the number is checked.
    std::this_thread::sleep_for(50ms);
    {
        std::lock_guard<std::mutex> lock(seen.mutex);
        ASSERT_EQ(seen.calls.size(), 3u);
        EXPECT_EQ(seen.calls[0].first, handle);
        EXPECT_EQ(seen.calls[0].second.emCallState, EM_NET_VTP_CALL_STATE_TYPE_RINGING);
        EXPECT_STREQ(seen.calls[0].second.szNumber, "8001");
        EXPECT_STREQ(seen.calls[0].second.szCallID, "c-1");
        // "Busy" is not a call state the SDK maps, yet the callback still runs and gets UNKNOWN.
        EXPECT_EQ(seen.calls[1].second.emCallState, EM_NET_VTP_CALL_STATE_TYPE_UNKNOWN);
        EXPECT_EQ(seen.calls[2].second.emCallState, EM_NET_VTP_CALL_STATE_TYPE_CALLED);
        for (int32_t size : seen.sizes) EXPECT_EQ(size, static_cast<int32_t>(sizeof(tagNET_VTP_CALL_STATE_INFO)));
    }
    // The subscription's requests carry the phone object and "proc" = session.
    for (const DemoDomain::Entry& e : m_domain.log()) {
        if (e.method != "VideoTalkPhone.attachCallState") continue;
        EXPECT_TRUE(e.hasObject);
        EXPECT_TRUE(json(e.params)["proc"].isIntegral()) << e.params;
    }
    ASSERT_EQ(CLIENT_DetachVTPCallState(handle), 1);
    EXPECT_TRUE(objectsGone());
    EXPECT_EQ(count("VideoTalkPhone.detachCallState"), 1);
    EXPECT_EQ(count("VideoTalkPhone.destroy"), 1);
    // The handle is spent after the first detach, and a second one is refused with an error.
    EXPECT_EQ(CLIENT_DetachVTPCallState(handle), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    EXPECT_EQ(CLIENT_DetachVTPCallState(0), 0);
}

TEST_F(DoorStationTest, FailedSubscriptionsDestroyTheirObject)
{
    struct Case {
        const char* what;
        Script script;
        int waitMs;
        uint32_t error;
    };
    // The late row answers after 400 ms while the caller waits 150, so the answer comes about 250
    // ms after the attach has given up.
    const Case cases[] = {
        {"refused", Script{Script::Error, "", 0x11030001}, kWait, NET_RETURN_DATA_ERROR},
        {"silent", Script{Script::Silence}, 200, NET_NETWORK_ERROR},
        {"late", Script{Script::Params, "null", 0, 400}, 150, NET_NETWORK_ERROR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_domain.clearScripts();
        m_domain.clearLog();
        m_domain.script("VideoTalkPhone.attachCallState", c.script);
        Seen seen;
        EXPECT_EQ(attach(seen, c.waitMs), 0);
        EXPECT_EQ(CLIENT_GetLastError(), c.error);
        // The object exists before the attach request is sent, so each of these failures has to
        // destroy it although the caller gets no handle.
        EXPECT_TRUE(objectsGone());
        EXPECT_EQ(count("VideoTalkPhone.destroy"), 1);
        // A late answer, when it comes, reaches nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(c.script.lateMs));
        // The pause just before starts when the attach has already returned and lasts the row's
        // full delay, so in the late row the answer is due well before the count is read.
        EXPECT_EQ(seen.count.load(), 0);
    }
    Seen seen;
    tagNET_IN_VTP_CALL_STATE_ATTACH noCallback{sizeof noCallback, 1, nullptr, 0, {nullptr}};
    // The missing callback is the reason for the refusal, not the null output record: the case
    // with two devices attaches with a null one and succeeds.
    EXPECT_EQ(CLIENT_AttachVTPCallState(m_login, &noCallback, nullptr, kWait), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // Removes the last row's script for the attach, so that only the missing object can make the
    // next attempt fail.
    m_domain.clearScripts();
    m_domain.script("VideoTalkPhone.factory.instance", Script{Script::ResultZero});
    EXPECT_EQ(attach(seen), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ERROR_GET_INSTANCE);
}

TEST_F(DoorStationTest, ShutdownEndsTheSubscriptionOnce)
{
    Seen seen;
    ASSERT_NE(attach(seen), 0);
    // What is logged from here on belongs to the shutdown alone.
    m_domain.clearLog();
    CLIENT_Cleanup();
    // The shutdown ended the login too; 0 says that there is none left, as relogin() reads it.
    m_login = 0;
    EXPECT_TRUE(objectsGone());
    // Removing a device and shutting the module down both end subscriptions. A count of 1 shows
    // that the shutdown does not end the same record twice.
    EXPECT_EQ(count("VideoTalkPhone.detachCallState"), 1);
    EXPECT_EQ(count("VideoTalkPhone.destroy"), 1);
    // Starts the SDK again with the fixture's disconnect callback, since the tear-down still
    // follows.
    ASSERT_EQ(CLIENT_Init(Disconnects::callback, reinterpret_cast<LLONG>(&m_disconnects)), 1);
}

TEST_F(DoorStationTest, RemovingOneDeviceKeepsTheOthersSubscription)
{
    // The second device has its own domain and phone, so its objects and its log stay apart from
    // those of the first.
    DemoDomain otherDomain{DemoVideoTalk::objects()};
    DemoVideoTalk otherPhone{otherDomain};
    DemoDevice other(account());
    otherDomain.install(other);
    ASSERT_TRUE(other.start());
    const LLONG otherLogin = login(other);
    ASSERT_NE(otherLogin, 0);

    Seen seenA, seenB;
    ASSERT_NE(attach(seenA), 0);
    // Built by hand because attach() always uses m_login.
    tagNET_IN_VTP_CALL_STATE_ATTACH in{sizeof in, 1, Seen::callback, reinterpret_cast<LLONG>(&seenB), {nullptr}};
    const LLONG handleB = CLIENT_AttachVTPCallState(otherLogin, &in, nullptr, kWait);
    ASSERT_NE(handleB, 0);
    // The subscriptions of both devices stand in one list of the module, so removing a device has
    // to pick out its own.
    EXPECT_EQ(GetManager().DevControl().SubscriptionCount(CDevControlLists::kCallState), 2u);

    ASSERT_EQ(CLIENT_Logout(m_login), 1);
    m_login = 0;
    EXPECT_TRUE(objectsGone());
    EXPECT_EQ(count("VideoTalkPhone.detachCallState"), 1);
    EXPECT_EQ(GetManager().DevControl().SubscriptionCount(CDevControlLists::kCallState), 1u);
    ASSERT_EQ(otherPhone.pushCallState("c-5", "Calling"), 1);
    ASSERT_TRUE(waitFor([&] { return seenB.count.load() == 1; }));
    {
        std::lock_guard<std::mutex> lock(seenB.mutex);
        EXPECT_EQ(seenB.calls[0].first, handleB);
    }
    // Detached while the other login is still valid and before seenB goes out of scope.
    EXPECT_EQ(CLIENT_DetachVTPCallState(handleB), 1);
    CLIENT_Logout(otherLogin);
}

TEST_F(DoorStationTest, DetachDuringANotificationStorm)
{
    // The outcome depends on how the threads happen to meet, so one round would show little; ten
    // give the race more chances.
    for (int round = 0; round < 10; ++round) {
        Seen seen;
        const LLONG handle = attach(seen);
        ASSERT_NE(handle, 0);
        std::atomic<bool> stop{false};
        std::thread storm([&] {
            while (!stop.load()) m_phone.pushCallState("c-1", "Ringing", "8001");
        });
        // The storm reaches the callback before the detach, or nothing
        // after it would say anything.
        const bool came = waitFor([&] { return seen.count.load() > 5; });
        EXPECT_TRUE(came) << seen.count.load() << " notifications reached the callback before the detach";
        EXPECT_EQ(CLIENT_DetachVTPCallState(handle), 1);
        // Notifications that arrive while the detach runs are allowed. The count is read once it
        // has returned, and from then on it has to stand still.
        const int after = seen.count.load();
        // The storm thread is still pushing during this pause; stopping it first would make the
        // check empty.
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(seen.count.load(), after);  // nothing reaches the callback after the detach
        stop = true;
        // The thread uses stop by reference, so it has to end before this round's variables go.
        storm.join();
        // Leaves the loop only after the join, because destroying a thread that was not joined
        // ends the whole process.
        if (!came) break;
    }
    EXPECT_TRUE(objectsGone());
}

TEST_F(DoorStationTest, OtherSubscriptionKindsEndOverTheirLists)
{
    CDevControl& control = GetManager().DevControl();
    EXPECT_EQ(control.DetachBurnState(0), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    // This call reports a handle of 0 as an illegal parameter, unlike the detach calls around it.
    EXPECT_EQ(control.StopUploadFileBurned(0), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_EQ(control.DetachCameraState(0x5555), 0);
    EXPECT_EQ(CLIENT_GetLastError(), NET_INVALID_HANDLE);
    // These two return the error as their result, so the last error is not looked at.
    EXPECT_EQ(control.DoPosTradeInfo(nullptr), static_cast<int>(NET_INVALID_HANDLE));
    EXPECT_EQ(CDevControl::DoVideoTalkPhoneCallState(nullptr), static_cast<int>(NET_INVALID_HANDLE));

    auto* other = reinterpret_cast<afk_device_s*>(0x10);  // never dereferenced
    auto* burner = new CSubscriptionRecord;
    burner->device = dev();
    burner->channel = new KeptChannel(dev());
    // List 3 is the one DetachBurnState searches, as 10 is that of DetachDevComm; a record put
    // into another list would not be found by its call.
    control.AddSubscription(3, burner);
    auto* bus = new CSubscriptionRecord;
    bus->device = dev();
    bus->channel = new KeptChannel(dev());
    control.AddSubscription(8, bus);
    auto* comm = new CSubscriptionRecord;
    comm->device = other;
    comm->channel = new KeptChannel(other);
    control.AddSubscription(10, comm);
    // A record belongs to the device of its kept channel, whatever else it names.
    auto* camera = new CSubscriptionRecord;
    camera->device = dev();
    camera->channel = new KeptChannel(other);
    control.AddSubscription(4, camera);
    EXPECT_EQ(control.DetachBurnState(reinterpret_cast<LLONG>(burner)), 1);
    EXPECT_EQ(control.SubscriptionCount(3), 0u);
    // Removing the device ends its records and keeps the others'.
    EXPECT_EQ(control.CloseChannelOfDevice(dev()), 0);
    EXPECT_EQ(control.SubscriptionCount(8), 0u);
    EXPECT_EQ(control.SubscriptionCount(10), 1u);
    // This record survives although its device field names the removed device, because its channel
    // is kept for the other one. It goes when that device is closed below.
    EXPECT_EQ(control.SubscriptionCount(4), 1u);
    EXPECT_EQ(control.DetachDevComm(reinterpret_cast<LLONG>(comm)), 1);
    EXPECT_EQ(control.CloseChannelOfDevice(other), 0);
    EXPECT_EQ(control.SubscriptionCount(4), 0u);
    // A kept channel that does not close makes the teardown's result -1.
    auto* stuck = new CSubscriptionRecord;
    // The second argument, 0, makes this channel's close report failure.
    stuck->channel = new KeptChannel(dev(), 0);
    control.AddSubscription(1, stuck);
    EXPECT_EQ(control.CloseChannelOfDevice(dev()), -1);
    stuck = new CSubscriptionRecord;
    stuck->channel = new KeptChannel(dev(), 0);
    control.AddSubscription(0, stuck);
    EXPECT_EQ(control.Uninit(), -1);
    // A failed close is reported but does not keep the record: the list is emptied all the same,
    // so the second Uninit finds nothing left to fail and returns 0.
    EXPECT_EQ(control.SubscriptionCount(0), 0u);
    EXPECT_EQ(control.Uninit(), 0);

    // A POS record's end sends "POS.detachData" with "proc" = session XOR request id.
    auto* pos = new CPosTradeAttachInfo;
    // This record gets no kept channel, so its own device field ties it to the device that is
    // closed.
    pos->device = dev();
    control.AddSubscription(12, pos);
    control.CloseChannelOfDevice(dev());
    EXPECT_EQ(control.SubscriptionCount(12), 0u);
    // The request may reach the device after the close has returned, hence the wait before it is
    // looked at.
    ASSERT_TRUE(waitFor([&] {
        for (const auto& r : m_dev->jsonRequests())
            if (r.method == "POS.detachData") return true;
        return false;
    }));
    for (const auto& r : m_dev->jsonRequests()) {
        if (r.method != "POS.detachData") continue;
        const NetSDK::Json::Value v = json(r.text);
        // Both parts are read from the same request: a session of 0x30 and an id of 0x12 would
        // give a proc of 0x22.
        EXPECT_EQ(v["params"]["proc"].asUInt(), v["session"].asUInt() ^ v["id"].asUInt()) << r.text;
        EXPECT_FALSE(v.isMember("object"));
    }
}

// Ending a camera-state, PTZ view-range, PTZ status or bus-state
// subscription tells the device: its detach, then its object's destroy, each
// on the record's object and on the channel kind of its kind (the bus
// detach's id is the bare sequence); at shut-down of the module every such
// record ends the same way.
TEST_F(DoorStationTest, SubscriptionEndsReachTheDevice)
{
    CDevControl& control = GetManager().DevControl();
    struct Case {
        int kind;
        const char* detach;
        const char* destroy;
        // The channel kind is compared with the lowest byte of the packet id. It differs between
        // detach and destroy for the bus state alone, with 57 and 43.
        uint32_t detachKind;
        uint32_t destroyKind;
        uint32_t object;
    };
    const Case cases[] = {
        {CDevControlLists::kCameraState, "LogicDeviceManager.detachCameraState", "LogicDeviceManager.destroy", 41, 41,
         0x6101},
        {CDevControlLists::kPtzViewRange, "ptz.detachViewRangeStatus", "ptz.destroy", 45, 45, 0x6102},
        {CDevControlLists::kPtzStatus, "ptz.detachStatusProc", "ptz.destroy", 47, 47, 0x6103},
        {CDevControlLists::kBusState, "bus.detach", "bus.destroy", 57, 43, 0x6104},
    };
    // An address used only as a number and never called. The two PTZ detaches have to send its low
    // 32 bits as their proc.
    const void* procedure = reinterpret_cast<const void*>(uintptr_t{0x5A5A1234});
    // Picks requests by their object id. Each row has an object of its own, so the requests of
    // other rows and of the login do not mix in.
    auto sentFor = [this](uint32_t object) {
        std::vector<talvo::demo::JsonRequest> out;
        for (const auto& r : m_dev->jsonRequests())
            if (!r.text.empty() && json(r.text)["object"].asUInt() == object) out.push_back(r);
        return out;
    };
    auto check = [&](const Case& c, uint32_t object) {
        // Waits for at least two requests and then demands exactly two, in the order they were
        // received, so a destroy sent before the detach fails.
        ASSERT_TRUE(waitFor([&] { return sentFor(object).size() >= 2; })) << c.detach;
        const auto sent = sentFor(object);
        ASSERT_EQ(sent.size(), 2u) << c.detach;
        EXPECT_EQ(sent[0].method, c.detach);
        EXPECT_EQ(sent[1].method, c.destroy);
        // The packet id holds the sequence above the channel kind: sequence 5 on kind 41 is 5 *
        // 256 + 41 = 1321, and its lowest byte is 41 again.
        EXPECT_EQ(sent[0].packetId & 0xFFu, c.detachKind) << c.detach;
        EXPECT_EQ(sent[1].packetId & 0xFFu, c.destroyKind) << c.destroy;
        const NetSDK::Json::Value detach = json(sent[0].text);
        const NetSDK::Json::Value destroy = json(sent[1].text);
        EXPECT_EQ(destroy["id"].asUInt() & 0xFFu, c.destroyKind) << sent[1].text;
        if (c.kind == CDevControlLists::kBusState) {
            EXPECT_EQ(detach["params"]["proc"].asInt(), 1) << sent[0].text;
            // With sequence 5 the id in the text is 5 here, although the packet id is 5 * 256 + 57
            // = 1337. The other kinds carry their kind in the id as well.
            EXPECT_EQ(detach["id"].asUInt(), sent[0].packetId >> 8) << "the bare sequence: " << sent[0].text;
        } else {
            EXPECT_EQ(detach["id"].asUInt() & 0xFFu, c.detachKind) << sent[0].text;
        }
        if (c.kind == CDevControlLists::kPtzViewRange || c.kind == CDevControlLists::kPtzStatus)
            EXPECT_EQ(detach["params"]["proc"].asUInt(), 0x5A5A1234u) << sent[0].text;
    };
    auto add = [&](const Case& c, uint32_t object) {
        // No kept channel is set: the device and the object id are enough for the detach and the
        // destroy to be sent. The record's address serves as the handle.
        auto* record = new CSubscriptionRecord;
        record->device = dev();
        record->objectId = object;
        record->attachCallback = procedure;
        control.AddSubscription(c.kind, record);
        return reinterpret_cast<LLONG>(record);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detach);
        const LLONG handle = add(c, c.object);
        // Each kind has its own call to end it. Bus state is what remains after the three
        // comparisons, so a new kind in the table needs a branch of its own.
        const int ended = c.kind == CDevControlLists::kCameraState    ? control.DetachCameraState(handle)
                          : c.kind == CDevControlLists::kPtzViewRange ? control.DetachPtzViewRangeState(handle)
                          : c.kind == CDevControlLists::kPtzStatus    ? control.DetachPTZStatusProc(handle)
                                                                      : control.DetachBusState(handle);
        EXPECT_EQ(ended, 1);
        EXPECT_EQ(control.SubscriptionCount(c.kind), 0u);
        check(c, c.object);
    }
    // The objects of the second round are moved by 0x100, so 0x6101 becomes 0x6201. The device
    // still holds the first round's requests, and equal ids would make the count of two wrong.
    for (const Case& c : cases) add(c, c.object + 0x100);
    // No handle is detached this time; the module has to end all four records by itself and send
    // the same pairs of requests.
    control.Uninit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detach);
        EXPECT_EQ(control.SubscriptionCount(c.kind), 0u);
        check(c, c.object + 0x100);
    }
}

TEST_F(DoorStationTest, CallSequenceThroughTheMatrixExchange)
{
    struct Case {
        const char* what;
        const char* scripted;  // method given `script`, or nullptr
        Script script;
        bool listed;
        int expected;
        std::vector<std::string> sequence;
    };
    const std::vector<std::string> all = DemoVideoTalk::methods();
    // A refused opening still has its object destroyed, and the caller gets the opening's error
    // and not the outcome of the destroy. The device's 0x11030001 becomes NET_ILLEGAL_PARAM here,
    // whereas the failed subscription turns the same code into NET_RETURN_DATA_ERROR.
    const std::vector<Case> cases = {
        {"opened", nullptr, Script{}, true, 0,
         {"accessControl.factory.instance", "accessControl.openDoor", "accessControl.destroy"}},
        {"not listed", nullptr, Script{}, false, static_cast<int>(NET_UNSUPPORTED), {}},
        {"no object", "accessControl.factory.instance", Script{Script::ResultZero}, true,
         static_cast<int>(NET_ERROR_GET_INSTANCE), {"accessControl.factory.instance"}},
        {"refused, destroyed all the same", "accessControl.openDoor", Script{Script::Error, "", 0x11030001}, true,
         static_cast<int>(NET_ILLEGAL_PARAM),
         {"accessControl.factory.instance", "accessControl.openDoor", "accessControl.destroy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_domain.clearScripts();
        m_domain.setMethods(c.listed ? all : without(all, "accessControl.openDoor"));
        if (c.scripted != nullptr) m_domain.script(c.scripted, c.script);
        ASSERT_NO_FATAL_FAILURE(relogin());
        CReqAccessControlInstance instance(4);
        CReqAccessControlDestroy destroy;
        CReqAccessControlOpenDoor open;
        bool filled = false;
        // The function passed in is called once the object exists. Here it fills in nothing and
        // only notes whether it was given an object id.
        EXPECT_EQ(qxcore::CallSequenceA(
                      dev(), instance, destroy, open, [&](const tagReqPublicParam& p) { filled = p.nObjectID != 0; },
                      kWait),
                  c.expected);
        // A sequence longer than one request means that an object was created, so the rows with
        // three requests expect the call and those with none or one do not.
        EXPECT_EQ(filled, c.sequence.size() > 1);
        EXPECT_TRUE(objectsGone());
        EXPECT_EQ(m_domain.methods(), c.sequence);
    }
}
