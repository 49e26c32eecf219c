// Home-automation and alarm-host peripherals through CLIENT_ControlDevice
// against the demo device: the alarm bell, air conditioners with their state
// query, and infrared keys; each control's request sequence, the objects it
// leaves (none), and the refusals before any traffic.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/tests/DomainTestUtil.h"
#include "netsdk/include/qxnetsdk_home.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/include/qxnetsdk_traffic.h"
#include "netsdk/requests/ReqTraffic.h"
#include "netsdk/requests/tests/GuardedRecord.h"
#include "tools/demo-device/DemoAlarmHost.h"
#include "tools/demo-device/DemoHome.h"

using namespace coretest;
using talvo::demo::DemoAlarmHost;
using talvo::demo::DemoDomain;
using talvo::demo::DemoHome;

namespace {

constexpr int kHomeWait = 1000;

std::vector<std::string> homeObjects()
{
    std::vector<std::string> all = DemoHome::objects();
    for (const std::string& o : DemoAlarmHost::objects()) all.push_back(o);
    return all;
}

template <typename T>
T airRecord(const char* id)
{
    T r{};
    r.dwSize = sizeof r;
    std::snprintf(r.szDeviceID, sizeof r.szDeviceID, "%s", id);
    return r;
}

class HomeControlTest : public DomainTest {
protected:
    HomeControlTest() : DomainTest(homeObjects(), kHomeWait) {}
    void SetUp() override
    {
        m_home.setAirCondition("ac-1", {});
        DomainTest::SetUp();
    }

    DemoHome m_home{m_domain};
    DemoAlarmHost m_alarm{m_domain};
};

}  // namespace

TEST_F(HomeControlTest, EachControlsRequestSequence)
{
    auto open = airRecord<tagNET_CTRL_OPEN_AIRCONDITION>("ac-1");
    auto close = airRecord<tagNET_CTRL_CLOSE_AIRCONDITION>("ac-1");
    auto temperature = airRecord<tagNET_CTRL_SET_TEMPERATURE>("ac-1");
    temperature.nTemperature = 19;
    auto adjust = airRecord<tagNET_CTRL_ADJUST_TEMPERATURE>("ac-1");
    adjust.nTemperatureScale = 3;
    auto mode = airRecord<tagNET_CTRL_AIRCONDITION_SETMODE>("ac-1");
    mode.emMode = EM_AIRCONDITION_MODE_WET;
    mode.nTemperature = 26;
    auto wind = airRecord<tagNET_CTRL_AIRCONDITION_SETWINDMODE>("ac-1");
    wind.emWindMode = EM_AIRCONDITION_WINDMODE_LOW;
    tagNET_CTRL_INFRARED_KEY_PARAM key{sizeof key, 2, 4294967295u};
    tagNET_CTRL_ALARMBELL bell{sizeof bell, 1};
    auto unknownAir = airRecord<tagNET_CTRL_OPEN_AIRCONDITION>("ac-404");
    tagNET_CTRL_ALARMBELL noSuchBell{sizeof noSuchBell, 9};

    struct Case {
        const char* what;
        int type;
        void* param;
        uint32_t refusedWith;  // 0: succeeds; ~0u: any device error
        std::vector<std::string> sequence;
    };
    const std::vector<std::string> air = {"AirCondition.factory.instance", "", "AirCondition.destroy"};
    auto airSeq = [&](const char* action) {
        std::vector<std::string> s = air;
        s[1] = action;
        return s;
    };
    const Case cases[] = {
        {"open", 401, &open, 0, airSeq("AirCondition.open")},
        {"close", 402, &close, 0, airSeq("AirCondition.close")},
        {"temperature", 403, &temperature, 0, airSeq("AirCondition.setTemperature")},
        {"adjustment", 404, &adjust, 0, airSeq("AirCondition.adjustTemperature")},
        {"mode", 405, &mode, 0, airSeq("AirCondition.setMode")},
        {"fan", 406, &wind, 0, airSeq("AirCondition.setWindMode")},
        {"an unknown air conditioner: the destroy follows the failed action", 401, &unknownAir, ~0u,
         airSeq("AirCondition.open")},
        {"infrared key", 249, &key, 0, {"Infrared.factory.instance", "Infrared.keyCommand", "Infrared.destroy"}},
        {"bell start", 252, &bell, 0, {"alarm.factory.instance", "alarm.startAlarmBell", "alarm.destroy"}},
        {"bell stop", 253, &bell, 0, {"alarm.factory.instance", "alarm.stopAlarmBell", "alarm.destroy"}},
        {"bell 9 of 4: the destroy follows the failed action", 252, &noSuchBell, ~0u,
         {"alarm.factory.instance", "alarm.startAlarmBell", "alarm.destroy"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_domain.clearLog();
        const uint32_t r = control(c.type, c.param);
        if (c.refusedWith == 0) EXPECT_EQ(r, 0u) << std::hex << r;
        else EXPECT_NE(r, 0u);
        EXPECT_EQ(settledLiveObjects(), 0);
        EXPECT_EQ(m_domain.methods(), c.sequence);
    }
    const DemoHome::AirCondition kept = m_home.airCondition("ac-1");
    EXPECT_FALSE(kept.on);
    EXPECT_EQ(kept.temperature, 26);
    EXPECT_EQ(kept.mode, "Wet");
    EXPECT_EQ(kept.windMode, "Low");
    EXPECT_EQ(m_home.infraredKeys(2), std::vector<uint32_t>{4294967295u});
    EXPECT_FALSE(m_alarm.bellRinging(1));
}

TEST_F(HomeControlTest, RefusalsBeforeAnyTraffic)
{
    tagNET_CTRL_ALARMBELL negative{sizeof negative, -1};
    tagNET_CTRL_ALARMBELL unsized{0, 1};
    tagNET_CTRL_INFRARED_KEY_PARAM noKey{0, 1, 2};
    auto noAir = airRecord<tagNET_CTRL_SET_TEMPERATURE>("ac-1");
    noAir.dwSize = 0;
    struct Case {
        const char* what;
        int type;
        void* param;
        uint32_t error;
        std::vector<std::string> sequence;  // the method check only, or nothing
    };
    const Case cases[] = {
        {"bell -1 after the method check", 252, &negative, NET_ILLEGAL_PARAM, {}},
        {"bell without a size", 253, &unsized, NET_ILLEGAL_PARAM, {}},
        {"infrared without a size", 249, &noKey, NET_ILLEGAL_PARAM, {}},
        {"air conditioner without a size", 403, &noAir, NET_ILLEGAL_PARAM, {}},
        {"air conditioner without a record", 406, nullptr, NET_ILLEGAL_PARAM, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_domain.clearLog();
        EXPECT_EQ(control(c.type, c.param), c.error);
        EXPECT_EQ(m_domain.methods(), c.sequence);
    }
}

// The record-set and air-conditioner controls go by their tables: each type
// to its member; no handle, or a type without a row, is refused without
// traffic.
TEST_F(HomeControlTest, TablesRouteEachTypeToItsMember)
{
    using DC = CDevControl;
    const std::vector<std::pair<int, int (DC::*)(afk_device_s*, void*, int)>> records = {
        {256, &DC::RecordSetInsert}, {257, &DC::RecordSetUpdate}, {258, &DC::RecordSetRemove},
        {259, &DC::RecordSetClear},  {432, &DC::RecordSetImport}};
    ASSERT_EQ(std::size(DC::arRecordSetFnList), records.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(DC::arRecordSetFnList[i].type, records[i].first);
        EXPECT_TRUE(DC::arRecordSetFnList[i].fn == records[i].second) << records[i].first;
    }
    const std::vector<std::pair<int, int (DC::*)(afk_device_s*, const void*, int)>> air = {
        {401, &DC::AirConditionOpen},           {402, &DC::AirConditionClose},
        {403, &DC::AirConditionSetTemperature}, {404, &DC::AirConditionAdjustTemperature},
        {405, &DC::AirConditionSetMode},        {406, &DC::AirConditionSetWindMode}};
    ASSERT_EQ(std::size(DC::arAirConditionFnList), air.size());
    for (std::size_t i = 0; i < air.size(); ++i) {
        EXPECT_EQ(DC::arAirConditionFnList[i].type, air[i].first);
        EXPECT_TRUE(DC::arAirConditionFnList[i].fn == air[i].second) << air[i].first;
    }

    m_domain.clearLog();
    CDevControl& dc = GetManager().DevControl();
    auto mode = airRecord<tagNET_CTRL_AIRCONDITION_SETMODE>("ac-1");
    EXPECT_EQ(static_cast<uint32_t>(dc.OperateAircondition(nullptr, 405, &mode, 1000)), NET_INVALID_HANDLE);
    EXPECT_EQ(static_cast<uint32_t>(dc.AirConditionSetMode(nullptr, &mode, 1000)), NET_INVALID_HANDLE);
    EXPECT_EQ(static_cast<uint32_t>(dc.OperateAircondition(dev(), 407, &mode, 1000)), NET_ILLEGAL_PARAM);
    EXPECT_EQ(static_cast<uint32_t>(dc.OperateRecordSet(nullptr, 256, &mode, 1000)), NET_INVALID_HANDLE);
    EXPECT_EQ(static_cast<uint32_t>(dc.OperateRecordSet(dev(), 260, &mode, 1000)), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(m_domain.methods().empty());
    // Through the table the set-mode member answers its type.
    EXPECT_EQ(dc.OperateAircondition(dev(), 405, &mode, 5000), 0);
    EXPECT_TRUE(waitFor([&] { return m_domain.methods().size() >= 3; }));  // the destroy is not waited for
    EXPECT_EQ(m_domain.methods(), (std::vector<std::string>{"AirCondition.factory.instance", "AirCondition.setMode",
                                                            "AirCondition.destroy"}));
}

TEST_F(HomeControlTest, ADeviceWithoutTheMethodsMakesNoObject)
{
    m_domain.setMethods({"AirCondition.open"});
    m_domain.clearLog();
    tagNET_CTRL_ALARMBELL bell{sizeof bell, 0};
    EXPECT_EQ(control(252, &bell), NET_UNSUPPORTED);
    auto mode = airRecord<tagNET_CTRL_AIRCONDITION_SETMODE>("ac-1");
    EXPECT_EQ(control(405, &mode), NET_UNSUPPORTED);
    EXPECT_TRUE(m_domain.methods().empty());
    EXPECT_EQ(m_domain.liveObjects(), 0);
}

TEST_F(HomeControlTest, AirConditionState)
{
    m_home.setAirCondition("ac-1", {true, 23, "Cold", "High", 22.25});
    auto state = airRecord<tagNET_GET_AIRCONDITION_STATE>("ac-1");
    state.stuInfo.dwSize = sizeof state.stuInfo;
    int got = -1;
    CDevControl& dc = GetManager().DevControl();
    ASSERT_EQ(dc.GetAirconditionState(dev(), reinterpret_cast<char*>(&state), sizeof state, &got, kHomeWait), 0);
    EXPECT_EQ(got, static_cast<int>(sizeof state));
    EXPECT_TRUE(state.stuInfo.bOnline);
    EXPECT_TRUE(state.stuInfo.bOn);
    EXPECT_EQ(state.stuInfo.nTemperature, 23);
    EXPECT_EQ(state.stuInfo.emMode, EM_AIRCONDITION_MODE_COLD);
    EXPECT_EQ(state.stuInfo.emWindMode, EM_AIRCONDITION_WINDMODE_HIGH);
    EXPECT_FLOAT_EQ(state.stuInfo.fActualTemperature, 22.25f);
    EXPECT_EQ(settledLiveObjects(), 0);

    // "COLD" in capitals is the same word; a fan word outside the table is 0.
    m_home.setStateReply("ac-1", R"({"Mode":"COLD","WindMode":"Breeze"})");
    ASSERT_EQ(dc.GetAirconditionState(dev(), reinterpret_cast<char*>(&state), sizeof state, &got, kHomeWait), 0);
    EXPECT_EQ(state.stuInfo.emMode, 3);
    EXPECT_EQ(state.stuInfo.emWindMode, 0);
    EXPECT_FLOAT_EQ(state.stuInfo.fActualTemperature, 0.0f);

    // The device-state query reaches the same call.
    auto viaState = airRecord<tagNET_GET_AIRCONDITION_STATE>("ac-1");
    viaState.stuInfo.dwSize = sizeof viaState.stuInfo;
    m_home.setStateReply("ac-1", R"({"Mode":"Hot","Temperature":28})");
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_AIRCONDITION, reinterpret_cast<char*>(&viaState),
                                     sizeof viaState, &got, kHomeWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(viaState.stuInfo.emMode, EM_AIRCONDITION_MODE_HOT);
    EXPECT_EQ(viaState.stuInfo.nTemperature, 28);

    // Refused before any traffic: the inner size 0, a buffer shorter than the
    // record (it is read and written whole), no returned length.
    EXPECT_EQ(settledLiveObjects(), 0);  // the last destroy arrives first
    m_domain.clearLog();
    auto noInner = state;
    noInner.stuInfo.dwSize = 0;
    EXPECT_EQ(dc.GetAirconditionState(dev(), reinterpret_cast<char*>(&noInner), sizeof noInner, &got, kHomeWait),
              static_cast<int>(NET_ILLEGAL_PARAM));
    EXPECT_EQ(dc.GetAirconditionState(dev(), reinterpret_cast<char*>(&state), sizeof state - 1, &got, kHomeWait),
              static_cast<int>(NET_ILLEGAL_PARAM));
    EXPECT_EQ(dc.GetAirconditionState(dev(), reinterpret_cast<char*>(&state), sizeof state, nullptr, kHomeWait),
              static_cast<int>(NET_ILLEGAL_PARAM));
    EXPECT_TRUE(m_domain.methods().empty());
    // An inner record past the outer one is asked for; its members are
    // neither sent nor written back.
    auto wideInner = state;
    wideInner.stuInfo.dwSize = 4096;
    wideInner.stuInfo.nTemperature = -55;
    EXPECT_EQ(dc.GetAirconditionState(dev(), reinterpret_cast<char*>(&wideInner), sizeof wideInner, &got, kHomeWait), 0);
    EXPECT_EQ(wideInner.stuInfo.nTemperature, -55);
    EXPECT_EQ(settledLiveObjects(), 0);

    // An unknown air conditioner: the device's error, the record untouched.
    auto unknown = airRecord<tagNET_GET_AIRCONDITION_STATE>("ac-404");
    unknown.stuInfo.dwSize = sizeof unknown.stuInfo;
    unknown.stuInfo.nTemperature = -77;
    EXPECT_LT(dc.GetAirconditionState(dev(), reinterpret_cast<char*>(&unknown), sizeof unknown, &got, kHomeWait), 0);
    EXPECT_EQ(unknown.stuInfo.nTemperature, -77);
    EXPECT_EQ(settledLiveObjects(), 0);
}

TEST_F(HomeControlTest, ExternalDevicesOfTheHost)
{
    // Kinds in ascending name order: the projector first; a null element and
    // a kind in the wrong case.
    m_home.setDevices(R"({"SequencePower":[{"DeviceID":"sp-a","Name":"A"},null,{"DeviceID":"sp-b"}],
                         "Projector":[{"DeviceID":"pj-c","Name":"C"}],"projector":[{"DeviceID":"x"}],"Bad":7})");
    std::vector<tagNET_EXTERNAL_DEVICE> devices(8);
    for (auto& d : devices) d.dwSize = sizeof d;
    int returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_SMART_HOME, reinterpret_cast<char*>(devices.data()),
                                     static_cast<int>(devices.size() * sizeof devices[0]), &returned, kHomeWait))
        << std::hex << CLIENT_GetLastError();
    ASSERT_EQ(returned, static_cast<int>(4 * sizeof devices[0]));
    EXPECT_STREQ(devices[0].szDeviceID, "pj-c");
    EXPECT_EQ(devices[0].emType, 1);
    EXPECT_STREQ(devices[1].szDeviceID, "sp-a");
    EXPECT_EQ(devices[1].emType, 2);
    EXPECT_STREQ(devices[2].szDeviceID, "sp-b");
    EXPECT_STREQ(devices[3].szDeviceID, "x");
    EXPECT_EQ(devices[3].emType, 0);
    // A first element of size 1 in a 6-byte buffer: only the elements whose
    // 4-byte size lies inside it are written (the last one's size went past).
    testrecord::GuardedRecord six(6, 1);
    ASSERT_TRUE(six.ok());
    six.put<uint32_t>(0, 1);
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_SMART_HOME, six.as<char>(), 6, &returned, kHomeWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, 3);
    // Elements of 100 bytes whose later ones declare the whole record's size:
    // each is copied at the stride's size, so the last one ends with the
    // buffer (copied by its own size it ran 164 bytes past it).
    testrecord::GuardedRecord narrow(300, 1);
    ASSERT_TRUE(narrow.ok());
    for (size_t at = 0; at < 300; at += 100) narrow.put<uint32_t>(at, sizeof(tagNET_EXTERNAL_DEVICE));
    narrow.put<uint32_t>(0, 100);
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_SMART_HOME, narrow.as<char>(), 300, &returned, kHomeWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, 300);
    EXPECT_EQ(narrow.get<uint32_t>(200), 100u);
    EXPECT_EQ(narrow.get<int32_t>(204), 2) << "the third device, a sequence power switch";
    EXPECT_EQ(settledLiveObjects(), 0);
}

TEST_F(HomeControlTest, BarriersOnTheirTrafficObject)
{
    const std::vector<std::string> open = {"trafficSnap.factory.instance", "trafficSnap.openStrobe",
                                           "trafficSnap.destroy"};
    tagNET_CTRL_OPEN_STROBE plate{};
    plate.dwSize = sizeof plate;
    plate.nChannelID = 2;
    std::memset(plate.szPlateNumber, 'P', 63);
    EXPECT_EQ(control(263, &plate), 0u);
    EXPECT_EQ(settledLiveObjects(), 0);
    EXPECT_EQ(m_domain.methods(), open);
    // A plate filling the whole field is cut to 63 characters.
    std::memset(plate.szPlateNumber, 'Q', sizeof plate.szPlateNumber);
    EXPECT_EQ(control(263, &plate), 0u);
    tagNET_CTRL_FORBID_OPEN_STROBE forbid{sizeof forbid, 2, 0};
    EXPECT_EQ(control(262, &forbid), 0u);
    tagNET_CTRL_CLOSE_STROBE close{sizeof close, 2};
    EXPECT_EQ(control(412, &close), 0u);
    EXPECT_EQ(m_home.strobe(2), (std::vector<std::string>{"open " + std::string(63, 'P'), "open " + std::string(63, 'Q'),
                                                           "forbid 0", "close"}));
    EXPECT_EQ(settledLiveObjects(), 0);

    // The destroy follows a failed action; a refused object sends neither.
    m_domain.script("trafficSnap.openStrobe", DemoDomain::Script{DemoDomain::Script::Error, "", 0x10000009});
    m_domain.clearLog();
    EXPECT_NE(control(263, &plate), 0u);
    EXPECT_EQ(settledLiveObjects(), 0);
    EXPECT_EQ(m_domain.methods(), open);
    m_domain.script("trafficSnap.factory.instance", DemoDomain::Script{DemoDomain::Script::Error, "", 0x10000009});
    m_domain.clearLog();
    EXPECT_NE(control(263, &plate), 0u);
    EXPECT_EQ(m_domain.methods(), std::vector<std::string>{"trafficSnap.factory.instance"});

    // Refusals before any traffic: a close record of size 0 is an invalid size.
    m_domain.clearLog();
    tagNET_CTRL_CLOSE_STROBE unsized{0, 2};
    EXPECT_EQ(control(412, &unsized), NET_ERROR_INVALID_DWSIZE);
    tagNET_CTRL_FORBID_OPEN_STROBE noForbid{0, 2, 5};
    EXPECT_EQ(control(262, &noForbid), NET_ILLEGAL_PARAM);
    EXPECT_EQ(control(263, nullptr), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(m_domain.methods().empty());
}

TEST_F(HomeControlTest, OrderStatesOfParkingLanes)
{
    // A caller whose entries are wider than ours: each is read at its own size.
    struct WideEntry {
        tagNET_ORDER_STATE_INFO info;
        uint32_t later;
    };
    WideEntry wide[2] = {{{sizeof(WideEntry), 1, EM_NET_ORDER_STATE_ORDERED}, 0xEEEEEEEE},
                         {{sizeof(WideEntry), 4, EM_NET_ORDER_STATE_FREE}, 0xEEEEEEEE}};
    tagNET_CTRL_SET_ORDER_STATE state{sizeof state, &wide[0].info, 2};
    EXPECT_EQ(control(413, &state), 0u);
    EXPECT_EQ(m_home.orderState(1), "Ordered");
    EXPECT_EQ(m_home.orderState(4), "Free");
    DemoDomain::Entry sent;
    for (const DemoDomain::Entry& e : m_domain.log())
        if (e.method == "trafficParking.setOrderState") sent = e;
    NetSDK::Json::Value got, expected;
    NetSDK::Json::Reader().parse(sent.params, got, false);
    NetSDK::Json::Reader().parse(R"({"state":[{"Lane":1,"State":"Ordered"},{"Lane":4,"State":"Free"}]})", expected,
                                 false);
    EXPECT_EQ(got, expected) << sent.params;

    // No entries: an envelope without "params" (object 0 written).
    m_domain.clearLog();
    tagNET_CTRL_SET_ORDER_STATE none{sizeof none, nullptr, 0};
    EXPECT_EQ(control(413, &none), 0u);
    for (const DemoDomain::Entry& e : m_domain.log())
        if (e.method == "trafficParking.setOrderState") sent = e;
    EXPECT_EQ(sent.text.find("\"params\""), std::string::npos) << sent.text;
    EXPECT_TRUE(sent.hasObject) << sent.text;
    EXPECT_EQ(sent.object, 0u);
    tagNET_CTRL_SET_ORDER_STATE unsized{0, &wide[0].info, 2};
    EXPECT_EQ(control(413, &unsized), NET_ERROR_INVALID_DWSIZE);
    // Entries whose first one has size 0 are refused before anything is sent.
    m_domain.clearLog();
    wide[0].info.dwSize = 0;
    EXPECT_EQ(control(413, &state), NET_ERROR_INVALID_DWSIZE);
    EXPECT_TRUE(m_domain.log().empty());
}

namespace {

// A "trafficSnap" object made on the device for `channel`; 0 when refused.
uint32_t trafficSnapObject(afk_device_s* device, uint32_t channel)
{
    CReqTrafficSnapInstance instance;
    instance.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx), channel);
    return qxcore::JsonRpcCall(device, &instance, kHomeWait) == 0 ? instance.m_object : 0;
}

}  // namespace

// The traffic camera's subscriptions end on the device: on their own, when
// the device goes (lanes and car passes; parking-space data is only
// released there) and when the module shuts down (all three).
TEST_F(HomeControlTest, TrafficSubscriptionsEndOnTheDevice)
{
    uint32_t session = 0;
    dev()->get_info(dev(), DeviceInfo::SessionId, &session);
    // Each subscription on an object of its own channel: the device logs the
    // ends per channel.
    auto made = [&](uint32_t channel) {
        const uint32_t object = trafficSnapObject(dev(), channel);
        EXPECT_NE(object, 0u) << channel;
        return object;
    };
    // What the device took since the log was last cleared (method and
    // object), and the packets it could not frame: a failed wait says
    // whether the request never came or came and was refused.
    auto took = [&] {
        std::string text;
        for (const DemoDomain::Entry& e : m_domain.log()) text += " " + e.method + "(" + std::to_string(e.object) + ")";
        return text + "; framing errors " + std::to_string(m_dev->protocolErrors());
    };
    auto ended = [&](int channel, const std::vector<std::string>& expected) {
        EXPECT_TRUE(talvo::test::waitFor([&] { return m_home.strobe(channel) == expected; }))
            << channel << "; the device took:" << took();
        EXPECT_EQ(m_home.strobe(channel), expected) << channel;
    };
    CIntelligentDevice& module = GetManager().IntelligentDevice();
    auto lanes = std::make_unique<CLanesStateInfo>(dev(), session, made(1), 3);
    auto cars = std::make_unique<CCarPassInfo>(dev(), session, made(2));
    auto parking = std::make_unique<CParkingSpaceAttachment>(dev(), session, made(3), 9);
    CLanesStateInfo* lanesRecord = lanes.get();
    CCarPassInfo* carsRecord = cars.get();
    void* parkingHandle = parking.get();
    module.Registry(CIntelligentDevice::kLanesStates).Add(std::move(lanes));
    module.Registry(CIntelligentDevice::kCarPasses).Add(std::move(cars));
    module.Registry(CIntelligentDevice::kParkingSpaces).Add(std::move(parking));
    ASSERT_EQ(m_domain.liveObjects("trafficSnap"), 3);

    m_domain.clearLog();
    EXPECT_EQ(module.DetachLanesState_Single(lanesRecord), 1);
    EXPECT_EQ(module.RealDetachCarPassInfo(carsRecord), 1);
    tagNET_IN_DETACH_PARKINGSPACE in{sizeof in, 0, parkingHandle};
    tagNET_OUT_DETACH_PARKINGSPACE out{sizeof out};
    EXPECT_EQ(module.DetachParkingSpaceData(&in, &out), 1);
    ended(1, {"detach lanes 3"});
    ended(2, {"detach car passes"});
    ended(3, {"detach parking 9"});
    EXPECT_EQ(settledLiveObjects(), 0) << "each object is destroyed after its detach";
    EXPECT_EQ(module.Registry(CIntelligentDevice::kLanesStates).Size(), 0u);
    EXPECT_EQ(module.Registry(CIntelligentDevice::kParkingSpaces).Size(), 0u);
    // The envelopes: the subscription's session and object, request ids of
    // channel kind 43, each detach followed by its object's destroy.
    const std::vector<DemoDomain::Entry> log = m_domain.log();
    ASSERT_EQ(log.size(), 6u);
    const char* order[] = {"trafficSnap.detachLanesState", "trafficSnap.destroy", "trafficSnap.detachCarPassInfo",
                           "trafficSnap.destroy", "trafficSnap.detachParkingSpaceData", "trafficSnap.destroy"};
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].method, order[i]);
        const NetSDK::Json::Value sent = DemoDomain::parse(log[i].text);
        EXPECT_EQ(sent["session"].asUInt(), session);
        EXPECT_EQ(sent["id"].asUInt() & 0xFFu, 43u);
        EXPECT_TRUE(log[i].hasObject);
        if (i % 2 == 1) EXPECT_EQ(log[i].object, log[i - 1].object);
    }
    EXPECT_EQ(paramsOf(log[0]), DemoDomain::parse(R"({"proc":null,"condition":{"LaneNumber":3}})"));
    EXPECT_EQ(paramsOf(log[2]), DemoDomain::parse("{\"proc\":" + std::to_string(session) + ",\"condition\":null}"));
    EXPECT_EQ(paramsOf(log[4]), DemoDomain::parse(R"({"proc":null,"pictureId":9})"));
    EXPECT_TRUE(paramsOf(log[1]).isNull());

    // A module's shut-down ends every subscription it still holds.
    {
        CIntelligentDevice own(&GetManager());
        own.Registry(CIntelligentDevice::kLanesStates).Add(std::make_unique<CLanesStateInfo>(dev(), session, made(4), 5));
        own.Registry(CIntelligentDevice::kCarPasses).Add(std::make_unique<CCarPassInfo>(dev(), session, made(5)));
        own.Registry(CIntelligentDevice::kParkingSpaces)
            .Add(std::make_unique<CParkingSpaceAttachment>(dev(), session, made(6), 11));
        EXPECT_EQ(own.Uninit(), 0);
        ended(4, {"detach lanes 5"});
        ended(5, {"detach car passes"});
        ended(6, {"detach parking 11"});
        EXPECT_EQ(settledLiveObjects(), 0);
    }

    // The device going (here with the SDK's clean-up): lanes and car passes
    // are ended on it; parking-space data is released without requests.
    module.Registry(CIntelligentDevice::kLanesStates).Add(std::make_unique<CLanesStateInfo>(dev(), session, made(7), 2));
    module.Registry(CIntelligentDevice::kCarPasses).Add(std::make_unique<CCarPassInfo>(dev(), session, made(8)));
    module.Registry(CIntelligentDevice::kParkingSpaces)
        .Add(std::make_unique<CParkingSpaceAttachment>(dev(), session, made(9), 12));
    m_domain.clearLog();
    CLIENT_Cleanup();
    m_login = 0;
    ended(7, {"detach lanes 2"});
    ended(8, {"detach car passes"});
    EXPECT_TRUE(m_home.strobe(9).empty());
    EXPECT_EQ(module.Registry(CIntelligentDevice::kParkingSpaces).Size(), 0u);
    EXPECT_EQ(module.Registry(CIntelligentDevice::kCarPasses).Size(), 0u);
}

TEST_F(HomeControlTest, AudioPlayedAndStopped)
{
    tagNET_CTRL_START_PLAYAUDIO play{};
    play.dwSize = sizeof play;
    std::snprintf(play.szAudioPath, sizeof play.szAudioPath, "/audio/welcome.wav");
    struct Case {
        const char* status;  // JSON
        uint32_t error;
    };
    const Case cases[] = {{R"("OK")", 0}, {R"("ok")", 0}, {"null", 0}, {R"("busy")", 0x800001FFu},
                          {R"("Broken")", 0xFFFFFFFFu}, {"7", 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        m_alarm.setSpeakStatus(c.status);
        m_domain.clearLog();
        EXPECT_EQ(control(250, &play), c.error);
        EXPECT_EQ(m_domain.methods(),
                  (std::vector<std::string>{"speak.factory.instance", "speak.startPlay", "speak.destroy"}));
    }
    EXPECT_EQ(control(251, nullptr), 0u);
    EXPECT_EQ(control(411, nullptr), 0u);
    const std::vector<std::string> log = m_alarm.speakLog();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), "play /audio/welcome.wav");
    EXPECT_EQ(log[log.size() - 2], "stopPlay");
    EXPECT_EQ(log.back(), "stopPlayEx");
    EXPECT_EQ(m_domain.liveObjects(), 0);
}
