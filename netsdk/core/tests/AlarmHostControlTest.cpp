// Alarm-host controls through CLIENT_ControlDevice against the demo device:
// arming (plain and extended, with the password only as its digest and a
// refusal's alarm sources back in the caller's record), bypass and
// sub-system activation; request sequences and the objects left (none).
#include <gtest/gtest.h>

#include "netsdk/requests/tests/GuardedRecord.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/core/tests/DomainTestUtil.h"
#include "netsdk/include/qxnetsdk_alarmhost.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "tools/demo-device/DemoAlarmHost.h"
#include "tools/demo-device/DemoCrypto.h"

using namespace coretest;
using talvo::demo::DemoAlarmHost;
using talvo::demo::DemoDomain;

namespace {

constexpr int kHostWait = 5000;  // far above an answer on a loaded machine

// Joins two things: the base class, which supplies the login, the request log in m_domain and the
// settling helpers, and a demo alarm host that answers on that domain. A test makes a client call,
// then compares the logged requests, the caller's record and the host's own state.
class AlarmHostControlTest : public DomainTest {
protected:
    // The object list comes from the class and not from m_host, because the base is constructed
    // before that member exists.
    AlarmHostControlTest() : DomainTest(DemoAlarmHost::objects(), kHostWait) {}
    void SetUp() override
    {
        // Set before the base's SetUp, so the host already has its password when the set-up
        // starts.
        m_host.setPassword("s3cret");
        DomainTest::SetUp();
    }
    // Fills a record that passes the argument checks: the outer size and both inner sizes are set,
    // and everything else is zero. The password is kept as a pointer, so the caller's string has
    // to outlive the control call; the literals used here do.
    static tagCTRL_ARM_DISARM_PARAM_EX armEx(int state, const char* password, int scene)
    {
        tagCTRL_ARM_DISARM_PARAM_EX p{};
        p.dwSize = sizeof p;
        p.stuIn.dwSize = sizeof p.stuIn;
        p.stuIn.emState = state;
        p.stuIn.szDevPwd = password;
        p.stuIn.emSceneMode = scene;
        p.stuOut.dwSize = sizeof p.stuOut;
        return p;
    }

    // Refers to the base's m_domain, so it is built after the base part and destroyed before it.
    DemoAlarmHost m_host{m_domain};
};

}  // namespace

// Runs one arming per state and scene pair and compares the request sequence, the words sent and
// the digest, then tries a password that the host does not accept.
TEST_F(AlarmHostControlTest, ExtendedArmingSendsTheDigestAndItsWords)
{
    // The expected value is computed once, with the demo device's own crypto and outside the
    // client. All four cases compare with it, so the digest has to depend on the password alone
    // and not on the session or the mode.
    const std::string digest = democrypto::Md5Hex(democrypto::PasswordDigest8("s3cret"), true);
    struct Case {
        int state, scene;
        const char* mode;
        const char* profile;
    };
    // State and scene are turned into words independently: state 1 with scene 4 gives "Arming" and
    // "RightNow". State 3 and scene 0 have no word; they travel as empty strings and the call
    // still succeeds.
    const Case cases[] = {{1, 4, "Arming", "RightNow"}, {2, 3, "ForceArming", "Whole"}, {0, 1, "Disarming", "Outdoor"},
                          {3, 0, "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // The sequence check below compares the whole log, so requests of the login or of the
        // previous case must be gone first.
        m_domain.clearLog();
        auto p = armEx(c.state, "s3cret", c.scene);
        EXPECT_EQ(control(265, &p), 0u);
        EXPECT_EQ(settledLiveObjects(), 0);  // the destroy goes without waiting
        EXPECT_EQ(m_domain.methods(),
                  (std::vector<std::string>{"alarm.factory.instance", "alarm.setArmMode", "alarm.destroy"}));
        const DemoDomain::Entry e = entry("alarm.setArmMode");
        const NetSDK::Json::Value params = paramsOf(e);
        EXPECT_EQ(params["pwd"].asString(), digest);
        EXPECT_EQ(params["mode"].asString(), c.mode);
        EXPECT_EQ(params["profile"].asString(), c.profile);
        // Searches the raw request text, so a plain password in a field other than "pwd" would be
        // found too.
        EXPECT_EQ(e.text.find("s3cret"), std::string::npos) << "the password never travels";
        EXPECT_EQ(settledLiveObjects(), 0);
    }
    // A wrong password is the device's refusal.
    auto wrong = armEx(1, "guess", 1);
    // Which code comes back is left open; the check is that it is not 0 and that the object made
    // for the call is still destroyed.
    EXPECT_NE(control(265, &wrong), 0u);
    EXPECT_EQ(settledLiveObjects(), 0);
}

// Follows one refusal into a full record, then into a shortened one, and then shows the two
// outcomes that write no sources: a success and a record turned down for its sizes.
TEST_F(AlarmHostControlTest, ARefusalNamesItsSourcesInTheCallersRecord)
{
    // Source i holds i + 1, so a position can be told from its value: nSource[0] must be 1 and
    // nSource[255] must be 256. 300 entries are more than the record's 256 places.
    std::vector<int> sources(300);
    for (int i = 0; i < 300; ++i) sources[static_cast<std::size_t>(i)] = i + 1;
    m_host.setBlocking(sources, {7, 8});
    auto p = armEx(1, "s3cret", 2);
    EXPECT_EQ(control(265, &p), NET_RETURN_DATA_ERROR);
    // The count is the number of sources stored, 256, not the 300 the device named. The channel
    // queries further down differ: they report the device's full number.
    EXPECT_EQ(p.stuOut.dwSourceNum, 256u);
    EXPECT_EQ(p.stuOut.nSource[0], 1);
    EXPECT_EQ(p.stuOut.nSource[255], 256);
    EXPECT_EQ(p.stuOut.dwLinkNum, 2u);
    EXPECT_EQ(p.stuOut.nLink[1], 8);
    EXPECT_EQ(m_host.armMode(), "") << "nothing was armed";
    EXPECT_EQ(settledLiveObjects(), 0);

    // A caller's record that ends after the output part's size field: the
    // sources are not written past it.
    {
        auto full = armEx(1, "s3cret", 2);
        // The record ends just behind stuOut.dwSize, which takes the 4 bytes added here, so there
        // is no room for a count or a source.
        constexpr size_t kShort = offsetof(tagCTRL_ARM_DISARM_PARAM_EX, stuOut) + 4;
        testrecord::GuardedRecord rec(kShort, alignof(tagCTRL_ARM_DISARM_PARAM_EX));
        ASSERT_TRUE(rec.ok());
        // The copied bytes include stuOut.dwSize with its full value; the next line shortens only
        // the outer size. The outer size therefore has to win over an inner one that claims more
        // room than there is.
        std::memcpy(rec.as<unsigned char>(), &full, kShort);
        rec.put<uint32_t>(0, static_cast<uint32_t>(kShort));
        // The refusal keeps its code even though there is no room to name the sources.
        EXPECT_EQ(control(265, rec.as<tagCTRL_ARM_DISARM_PARAM_EX>()), NET_RETURN_DATA_ERROR);
        EXPECT_EQ(rec.get<uint32_t>(0), kShort);
    }

    // Empty lists are no refusal.
    m_host.setBlocking({}, {});
    auto q = armEx(1, "s3cret", 2);
    // A marker no call would produce here: if a success cleared or filled the output part, 99
    // would be gone.
    q.stuOut.dwSourceNum = 99;
    EXPECT_EQ(control(265, &q), 0u);
    EXPECT_EQ(q.stuOut.dwSourceNum, 99u) << "a success leaves the output part";
    // State 1 and scene 2 reach the host as "Arming" and "AtHome". Before this call the mode was
    // still empty, as checked after the first refusal.
    EXPECT_EQ(m_host.armMode(), "Arming");
    EXPECT_EQ(m_host.armProfile(), "AtHome");

    // A record without its inner sizes is refused before any traffic.
    EXPECT_EQ(settledLiveObjects(), 0);  // the last destroy arrives first
    m_domain.clearLog();
    auto bad = armEx(1, "s3cret", 2);
    // Only the output part's size is wrong here. The record is rebuilt before the second try, so
    // that one has a single wrong size as well.
    bad.stuOut.dwSize = 0;
    EXPECT_EQ(control(265, &bad), NET_ILLEGAL_PARAM);
    bad = armEx(1, "s3cret", 2);
    // 12 bytes end inside the input part, so the outer size does not cover the fields the call
    // needs.
    bad.dwSize = 12;
    EXPECT_EQ(control(265, &bad), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(m_domain.methods().empty());
}

// Covers the three other controls: plain arming (228), bypass (255) and sub-system activation
// (261). They share one login and one log, so the log is cleared wherever a whole sequence is
// compared.
TEST_F(AlarmHostControlTest, PlainArmingBypassAndSubSystems)
{
    // The plain record has neither a size field nor an output part, so there are no sizes to set.
    // Scene 4 gives "RightNow" in the extended form but an empty profile here.
    __CTRL_ARM_DISARM_PARAM plain{};
    plain.bState = 3;
    plain.szDevPwd = "s3cret";
    plain.emSceneMode = 4;
    EXPECT_EQ(control(228, &plain), 0u);
    NetSDK::Json::Value params = paramsOf(entry("alarm.setArmMode"));
    EXPECT_EQ(params["mode"].asString(), "");
    EXPECT_EQ(params["profile"].asString(), "") << "the plain form has no fourth scene";
    // Waits for the arming object's destroy. If it came after the clearLog below, it would stand
    // in front of the bypass sequence.
    EXPECT_EQ(settledLiveObjects(), 0);

    const int32_t local[] = {1, 3};
    // The fields in order: size, password, mode, local count and array, extended count and array.
    // Mode 1 with inputs 1 and 3 makes the host hold "Bypass" for those two, while input 2, which
    // is not in the list, keeps its empty state.
    tagNET_CTRL_SET_BYPASS bypass{sizeof bypass, "s3cret", 1, 2, local, 0, nullptr};
    m_domain.clearLog();
    EXPECT_EQ(control(255, &bypass), 0u);
    EXPECT_EQ(m_domain.methods(),
              (std::vector<std::string>{"alarm.factory.instance", "alarm.setBypassMode", "alarm.destroy"}));
    EXPECT_EQ(m_host.bypass(1), "Bypass");
    EXPECT_EQ(m_host.bypass(3), "Bypass");
    EXPECT_EQ(m_host.bypass(2), "");
    // Mode 4 has no word: nothing is sent; the object is ended all the same.
    bypass.emMode = 4;
    m_domain.clearLog();
    // Mode 4 passes the argument check and fails only once the object has been made, hence the
    // instance and destroy pair. Mode 0, tried below, is turned down earlier and sends nothing.
    EXPECT_NE(control(255, &bypass), 0u);
    EXPECT_EQ(m_domain.methods(), (std::vector<std::string>{"alarm.factory.instance", "alarm.destroy"}));
    // Refused before any traffic: no password, mode 0, a count without its array.
    m_domain.clearLog();
    tagNET_CTRL_SET_BYPASS noPassword{sizeof noPassword, nullptr, 1, 2, local, 0, nullptr};
    tagNET_CTRL_SET_BYPASS noMode{sizeof noMode, "s3cret", 0, 2, local, 0, nullptr};
    // The missing array is the extended one: count 3 with a null pointer, next to a local part
    // that is empty and null. The check has to cover both pairs.
    tagNET_CTRL_SET_BYPASS noArray{sizeof noArray, "s3cret", 2, 0, nullptr, 3, nullptr};
    for (tagNET_CTRL_SET_BYPASS* b : {&noPassword, &noMode, &noArray}) EXPECT_EQ(control(255, b), NET_ILLEGAL_PARAM);
    EXPECT_TRUE(m_domain.methods().empty());

    // Sub-system 2 is to become active. Its number is not among the request's parameters, which
    // hold just "active", yet the host must change sub-system 2 and leave 1 alone.
    tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE sub{sizeof sub, 2, true};
    EXPECT_EQ(control(261, &sub), 0u);
    EXPECT_TRUE(m_host.subSystemActive(2));
    EXPECT_FALSE(m_host.subSystemActive(1));
    params = paramsOf(entry("alarmSubSystem.setActive"));
    EXPECT_EQ(params.size(), 1u) << "only \"active\" travels";
    EXPECT_EQ(settledLiveObjects(), 0);
}

// Reads the alarm counts and then the input list, where the caller's buffer sets how many records
// can be filled and returned gives the bytes used.
TEST_F(AlarmHostControlTest, TheDeviceStateQueryReachesTheAlarmHostsStates)
{
    tagNET_ALARM_CHANNEL_COUNT counts{};
    counts.dwSize = sizeof counts;
    int returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_COUNTS, reinterpret_cast<char*>(&counts), sizeof counts,
                                     &returned, kHostWait))
        << std::hex << CLIENT_GetLastError();
    // 8, 2 and 4 are the demo host's own counts; nothing in this test sets them.
    EXPECT_EQ(counts.nLocalAlarmIn, 8);
    EXPECT_EQ(counts.nRemoteAlarmIn, 2);
    EXPECT_EQ(counts.nLocalAlarmOut, 4);
    EXPECT_EQ(returned, static_cast<int>(sizeof counts));

    // A null entry is an invalid record; texts longer than their field are cut.
    const std::string longName(300, 'n');
    m_host.setInChannels(R"([null,{"Channel":5,"Device":"box-1","Name":")" + longName + R"("},{"Channel":6}])");
    std::vector<tagNET_ALARM_IN_CHANNEL> in(2);
    for (auto& r : in) {
        // With every byte at 0x5A, the bValid of 0 expected for the null entry must have been
        // written by the call. The size is set after the fill, which would otherwise overwrite it.
        std::memset(static_cast<void*>(&r), 0x5A, sizeof r);
        r.dwSize = sizeof r;
    }
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_IN_CHANNELS, reinterpret_cast<char*>(in.data()),
                                     static_cast<int>(in.size() * sizeof in[0]), &returned, kHostWait))
        << std::hex << CLIENT_GetLastError();
    // A byte count, not a number of records: three entries came, two records fit, so it is twice
    // the record size.
    EXPECT_EQ(returned, static_cast<int>(2 * sizeof in[0])) << "two of three fit";
    EXPECT_EQ(in[0].bValid, 0);
    EXPECT_EQ(in[1].bValid, 1);
    EXPECT_EQ(in[1].nChannel, 5);
    EXPECT_STREQ(in[1].szDeviceID, "box-1");
    // 300 letters are cut to 127 followed by the ending zero, without which strlen would run on
    // past the field.
    EXPECT_EQ(std::strlen(in[1].szName), 127u);

    // A first element of size 1 in a 6-byte buffer: only the elements whose
    // 4-byte size lies inside it are written (the last one's size went past).
    m_host.setInChannels(R"([{},{},{},{},{},{},{},{}])");
    testrecord::GuardedRecord six(6, 1);
    ASSERT_TRUE(six.ok());
    // The first element's size is also the step from one element to the next, so the elements
    // start at bytes 0, 1, 2 and so on.
    six.put<uint32_t>(0, 1);
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_IN_CHANNELS, six.as<char>(), 6, &returned, kHostWait))
        << std::hex << CLIENT_GetLastError();
    // An element at byte i needs bytes i to i + 3 for its size. In 6 bytes that holds for i = 0, 1
    // and 2, so three of the eight entries count, at 1 byte each: 3.
    EXPECT_EQ(returned, 3);
}

// A login that reads the device's information asks for the alarm counts
// without waiting; the count query then reads what the device kept and asks
// nothing more.
TEST_F(AlarmHostControlTest, TheLoginsCountAnswersServeTheCountQuery)
{
    // The fixture's login is given up for one that passes an info record, since that is the kind
    // of login that asks for the counts.
    CLIENT_Logout(m_login);
    NET_DEVICEINFO_Ex info{};
    m_login = setUpLogin(*m_dev, &info);
    ASSERT_NE(m_login, 0) << std::hex << CLIENT_GetLastError();
    // Counts the requests with one method name in the log as it stands; the log is not cleared
    // between the login and the query, so a repeated question would show as 2.
    auto asked = [this](const std::string& method) {
        int n = 0;
        for (const DemoDomain::Entry& e : m_domain.log()) n += e.method == method ? 1 : 0;
        return n;
    };
    // The login returns without waiting for these questions, so their arrival has to be awaited.
    // Waiting for the output question is enough for the input one checked next, because that one
    // is sent first.
    ASSERT_TRUE(waitFor([&] { return asked("alarm.getAllOutSlots") == 1; }));
    EXPECT_EQ(asked("alarm.getAllInSlots"), 1);
    tagNET_ALARM_CHANNEL_COUNT counts{};
    counts.dwSize = sizeof counts;
    int returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_COUNTS, reinterpret_cast<char*>(&counts), sizeof counts,
                                     &returned, kHostWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(counts.nLocalAlarmIn, 8);
    EXPECT_EQ(counts.nRemoteAlarmIn, 2);
    EXPECT_EQ(counts.nLocalAlarmOut, 4);
    EXPECT_EQ(asked("alarm.getAllInSlots"), 1) << "answered from what the login kept";
    EXPECT_EQ(asked("alarm.getAllOutSlots"), 1);
}

// One reply carries five kinds with different shapes: a list longer than its array, an object in
// place of a list, a shorter list, a list with a null inside and a list of just a null.
TEST_F(AlarmHostControlTest, ChannelStatesOfEachKind)
{
    m_host.setChannelStates(R"({"In":[true,false,true],"Out":{"0":true},"Bell":[false,true],
                               "ExIn":[true,null,false],"ExOut":[null]})");
    bool in[2] = {}, out[2] = {}, bell[4] = {}, exIn[1] = {}, exOut[2] = {};
    // -9 marks an index that was not written; 0 would not do, since it is a valid index.
    int32_t exInAt[1] = {-9}, exOutAt[2] = {-9, -9};
    tagNET_CLIENT_ALARM_CHANNELS_STATE s{};
    s.dwSize = sizeof s;
    s.emType = 0;
    s.nAlarmInCount = 2;
    s.pbAlarmInState = in;
    s.nAlarmOutCount = 2;
    // A marker: "Out" comes as an object and not as a list, so this count must keep its -5.
    s.nAlarmOutRetCount = -5;
    s.pbAlarmOutState = out;
    s.nAlarmBellCount = 4;
    s.pbAlarmBellState = bell;
    s.nExAlarmInCount = 1;
    s.pbExAlarmInState = exIn;
    s.pnExAlarmInIndex = exInAt;
    s.nExAlarmOutCount = 2;
    s.pbExAlarmOutState = exOut;
    s.pnExAlarmOutIndex = exOutAt;
    int returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_CHANNELS_STATE, reinterpret_cast<char*>(&s), sizeof s,
                                     &returned, kHostWait))
        << std::hex << CLIENT_GetLastError();
    EXPECT_EQ(returned, static_cast<int>(sizeof s));
    // The device's number of inputs, 3, although the array took 2. A caller can see from it that
    // its array was too small.
    EXPECT_EQ(s.nAlarmInRetCount, 3);
    EXPECT_TRUE(in[0]);
    EXPECT_FALSE(in[1]);
    EXPECT_EQ(s.nAlarmOutRetCount, -5) << "\"Out\" as an object leaves the count";
    EXPECT_EQ(s.nAlarmBellRetCount, 2);
    EXPECT_TRUE(bell[1]);
    // Of true, null and false two are counted. With room for one, only the first is stored,
    // together with its index 0.
    EXPECT_EQ(s.nExAlarmInRetCount, 2) << "the null entry is not counted";
    EXPECT_TRUE(exIn[0]);
    EXPECT_EQ(exInAt[0], 0);
    // The list holds nothing but a null, so no entry is counted and the first index keeps its
    // marker.
    EXPECT_EQ(s.nExAlarmOutRetCount, 0);
    EXPECT_EQ(exOutAt[0], -9);
    EXPECT_EQ(settledLiveObjects(), 0);

    // Type 3 asks for the bells; type 6 and a missing array are refused
    // before any traffic.
    m_domain.clearLog();
    tagNET_CLIENT_ALARM_CHANNELS_STATE bells{};
    bells.dwSize = sizeof bells;
    // Only the bell array is given. The call succeeds without the others, so a missing array
    // matters just for the kind that is asked for.
    bells.emType = 3;
    bells.nAlarmBellCount = 4;
    bells.pbAlarmBellState = bell;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_CHANNELS_STATE, reinterpret_cast<char*>(&bells),
                                     sizeof bells, &returned, kHostWait));
    EXPECT_EQ(paramsOf(entry("alarm.getChannelsState"))["condition"]["Type"].asString(), "AlarmBell");
    m_domain.clearLog();
    bells.emType = 6;
    EXPECT_FALSE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_CHANNELS_STATE, reinterpret_cast<char*>(&bells),
                                      sizeof bells, &returned, kHostWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    // Type 1 asks for the inputs, whose array is null in this record. That is refused even though
    // the input count is 0.
    bells.emType = 1;
    EXPECT_FALSE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_CHANNELS_STATE, reinterpret_cast<char*>(&bells),
                                      sizeof bells, &returned, kHostWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_ILLEGAL_PARAM);
    EXPECT_FALSE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_CHANNELS_STATE, reinterpret_cast<char*>(&bells),
                                      sizeof bells - 1, &returned, kHostWait));
    EXPECT_TRUE(m_domain.methods().empty());
}

// Feeds oversized and wrongly shaped replies to the queries and checks that the caller's capacity
// holds and that a failure leaves the record as it was.
TEST_F(AlarmHostControlTest, HostileRepliesGiveCodesNotOverruns)
{
    // 10,000 inputs for a capacity of 2 (a guard byte after them), then a
    // reply of the wrong kind.
    std::string many = "[";
    for (int i = 0; i < 10000; ++i) many += i ? ",true" : "true";
    m_host.setChannelStates(R"({"In":)" + many + "]}");
    // The call is told of two places; the third is the guard. All of the device's values are true,
    // so a write past the capacity would turn it to true.
    bool in[3] = {false, false, false};
    tagNET_CLIENT_ALARM_CHANNELS_STATE s{};
    s.dwSize = sizeof s;
    s.emType = 1;
    s.nAlarmInCount = 2;
    s.pbAlarmInState = in;
    int returned = 0;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_CHANNELS_STATE, reinterpret_cast<char*>(&s), sizeof s,
                                     &returned, kHostWait));
    // The full 10,000 is reported although two values were stored.
    EXPECT_EQ(s.nAlarmInRetCount, 10000);
    EXPECT_TRUE(in[1]);
    EXPECT_FALSE(in[2]) << "nothing past the capacity";
    m_host.setChannelStates("null");
    // Replaces the 10,000 left by the first call, so that a write by the failing call would show.
    s.nAlarmInRetCount = -1;
    EXPECT_FALSE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_CHANNELS_STATE, reinterpret_cast<char*>(&s), sizeof s,
                                      &returned, kHostWait));
    EXPECT_EQ(CLIENT_GetLastError(), NET_RETURN_DATA_ERROR);
    EXPECT_EQ(s.nAlarmInRetCount, -1) << "a failed reply converts nothing back";

    // An input list with a 1 MB name: cut to its field.
    m_host.setInChannels(R"([{"Channel":1,"Name":")" + std::string(1 << 20, 'm') + R"("}])");
    tagNET_ALARM_IN_CHANNEL one{};
    one.dwSize = sizeof one;
    ASSERT_TRUE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_IN_CHANNELS, reinterpret_cast<char*>(&one), sizeof one,
                                     &returned, kHostWait));
    EXPECT_EQ(std::strlen(one.szName), 127u);
    EXPECT_EQ(settledLiveObjects(), 0);
}

// Separates two sizes: dwSize, which the caller writes into the structure, and the length passed
// to the call. The first decides what is written back; both must hold up before anything is sent.
TEST_F(AlarmHostControlTest, KeyboardCountReadsIntoTheCallersSize)
{
    struct Case {
        const char* name;
        const char* reply;  // the device's "params"
        uint32_t dwSize;
        int length;
        uint32_t code;  // 0: success
        int32_t count;  // the caller's count after the call
        bool sent;      // whether the device saw the query
    };
    const uint32_t full = sizeof(tagNET_ALARMKEYBOARD_COUNT);
    const int fullLength = static_cast<int>(full);
    // The count starts at -7. A missing or wrongly typed count is written as 0, while a dwSize of
    // 4 ends before the count, so the call succeeds and -7 stays. A dwSize of 0 or one beyond the
    // buffer, and a buffer shorter than the structure, are refused with no request sent.
    const Case cases[] = {
        {"count read", R"({"count":5})", full, fullLength, 0, 5, true},
        {"no count leaves zero", "{}", full, fullLength, 0, 0, true},
        {"count of the wrong kind", R"({"count":"many"})", full, fullLength, 0, 0, true},
        {"params of the wrong kind", "[1,2]", full, fullLength, 0, 0, true},
        {"size that stops before the count", R"({"count":5})", 4, fullLength, 0, -7, true},
        {"size 0", R"({"count":5})", 0, fullLength, NET_ILLEGAL_PARAM, -7, false},
        {"buffer one byte short", R"({"count":5})", full, fullLength - 1, NET_ILLEGAL_PARAM, -7, false},
        {"size past the buffer", R"({"count":5})", 64, fullLength, NET_ILLEGAL_PARAM, -7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_domain.clearLog();
        m_host.setKeyboardParams(c.reply);
        // A guard word after the structure: nothing is written past it.
        struct {
            tagNET_ALARMKEYBOARD_COUNT count;
            int32_t guard;
        } buffer{{c.dwSize, -7}, -9};
        int returned = -1;
        const bool ok = CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_KEYBOARD_COUNT,
                                             reinterpret_cast<char*>(&buffer), c.length, &returned, kHostWait) != 0;
        // The last error is looked at just for a failed call, because after a success it may still
        // hold the code of an earlier case.
        EXPECT_EQ(ok ? 0u : CLIENT_GetLastError(), c.code) << std::hex << CLIENT_GetLastError();
        EXPECT_EQ(buffer.count.nAlarmKeyboardCount, c.count);
        EXPECT_EQ(buffer.count.dwSize, c.dwSize);
        EXPECT_EQ(buffer.guard, -9);
        // The size reported is the caller's dwSize, so the case with size 4 reports 4 and not the
        // full structure.
        if (ok) EXPECT_EQ(returned, static_cast<int>(c.dwSize));
        if (c.sent) {
            EXPECT_EQ(paramsOf(entry("commPort.getDeviceCount"))["type"].asString(), "AlarmKeyboard");
            // A non-zero object number shows that the question went to an instance and not to the
            // service as a whole.
            EXPECT_NE(entry("commPort.getDeviceCount").object, 0u);
        } else {
            EXPECT_TRUE(m_domain.methods().empty());
        }
        // Also keeps the rounds apart: a destroy arriving late would land in the next case's log
        // and break its check for no traffic.
        EXPECT_EQ(settledLiveObjects(), 0);
    }
}

// Two lists, two arrays and two reported counts, checked independently: a list that is absent from
// the reply leaves its count at -7, and the call fails with a data error only when both are
// absent.
TEST_F(AlarmHostControlTest, ExtensionChannelsFillTheCallersRecords)
{
    std::string many = "[";
    for (int i = 0; i < 10000; ++i) many += i ? R"(,{"ExAlarmBox":1,"Channel":2})" : R"({"ExAlarmBox":1,"Channel":2})";
    many = R"({"in":)" + many + "]}";
    const std::string longName = R"({"in":[{"ExAlarmBox":1,"Channel":2,"Name":")" + std::string(1 << 20, 'n') +
                                 R"("}]})";
    struct Case {
        const char* name;
        std::string reply;  // the device's "params"
        int inCapacity;     // 0: no input array
        int outCapacity;    // 0: no output array
        int length;         // bytes given (the structure's size when 0)
        uint32_t code;
        int inReported, outReported;  // -7: left as set
        int firstBox, firstChannel;   // of the first input record (-9: untouched)
        const char* firstName;
        bool sent;
    };
    // A null entry and a bad one differ: null gives -1, -1 and the name "NULL", while wrong field
    // types, or an entry that is a plain number, give 0 and an empty name. Both kinds are counted,
    // so the list with the stray 7 reports 2.
    const Case cases[] = {
        {"both lists", R"({"in":[{"ExAlarmBox":3,"Channel":4,"Name":"door"},{"ExAlarmBox":3,"Channel":5}],"out":[{}]})",
         2, 2, 0, 0, 2, 1, 3, 4, "door", true},
        {"a null entry", R"({"in":[null]})", 1, 0, 0, 0, 1, -7, -1, -1, "NULL", true},
        {"10,000 entries for 2 records", many, 2, 0, 0, 0, 10000, -7, 1, 2, "", true},
        {"a 1 MB name", longName, 1, 0, 0, 0, 1, -7, 1, 2, nullptr, true},
        {"fields of the wrong kind write 0 and the empty name",
         R"({"in":[{"ExAlarmBox":"x","Channel":[1],"Name":5},7]})", 2, 0, 0, 0, 2, -7, 0, 0, "", true},
        {"neither list", R"({"other":1})", 2, 2, 0, NET_RETURN_DATA_ERROR, -7, -7, -9, -9, "", true},
        {"input count without its array", R"({"in":[]})", -1, 0, 0, NET_ILLEGAL_PARAM, -7, -7, -9, -9, "", false},
        {"buffer one byte short", R"({"in":[]})", 1, 0, 39, NET_ILLEGAL_PARAM, -7, -7, -9, -9, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_domain.clearLog();
        m_host.setExChannelsParams(c.reply);
        // One record more than the capacity: it stays untouched.
        std::vector<tagNET_EXALARMCHANNEL_INFO> in(3), out(3);
        for (auto* list : {&in, &out})
            for (tagNET_EXALARMCHANNEL_INFO& r : *list) r = {sizeof r, -9, -9, {}};
        tagNET_EXALARMCHANNELS s{};
        s.dwSize = sizeof s;
        // A capacity of -1 stands for a count of 1 with a null array, the combination that must be
        // refused.
        s.nExAlarmInCount = c.inCapacity < 0 ? 1 : c.inCapacity;
        s.pstuExAlarmInInfo = c.inCapacity > 0 ? in.data() : nullptr;
        s.nRetExAlarmInCount = s.nRetExAlarmOutCount = -7;
        s.nExAlarmOutCount = c.outCapacity;
        s.pstuExAlarmOutInfo = c.outCapacity > 0 ? out.data() : nullptr;
        int returned = -1;
        const bool ok = CLIENT_QueryDevState(m_login, QX_DEVSTATE_EXALARM_CHANNELS, reinterpret_cast<char*>(&s),
                                             c.length ? c.length : static_cast<int>(sizeof s), &returned,
                                             kHostWait) != 0;
        EXPECT_EQ(ok ? 0u : CLIENT_GetLastError(), c.code) << std::hex << CLIENT_GetLastError();
        // The size of the outer structure, whatever number of records was filled; the case with
        // length 39 is one byte below it.
        if (ok) EXPECT_EQ(returned, 40);
        EXPECT_EQ(s.nRetExAlarmInCount, c.inReported);
        EXPECT_EQ(s.nRetExAlarmOutCount, c.outReported);
        EXPECT_EQ(in[0].nExAlarmBoxNum, c.firstBox);
        EXPECT_EQ(in[0].nChannelID, c.firstChannel);
        // A null firstName marks the 1 MB name, for which the cut length is compared in place of
        // the text.
        if (c.firstName != nullptr) EXPECT_STREQ(in[0].szName, c.firstName);
        else EXPECT_EQ(std::strlen(in[0].szName), 127u);
        // The record just behind the capacity must keep its marker. For the -1 case the capacity
        // becomes 0, so the check falls on in[0], which was never offered to the call.
        const std::size_t capacity = static_cast<std::size_t>(std::max(c.inCapacity, 0));
        EXPECT_EQ(in[capacity].nExAlarmBoxNum, -9) << "nothing past the capacity";
        EXPECT_EQ(in[0].dwSize, sizeof(tagNET_EXALARMCHANNEL_INFO));
        EXPECT_EQ(out[2].nExAlarmBoxNum, -9);
        if (c.sent) EXPECT_NE(entry("alarm.getExAlarmChannels").object, 0u);
        else EXPECT_TRUE(m_domain.methods().empty());
        EXPECT_EQ(settledLiveObjects(), 0);
    }
}

// Sets a bypass through the control and reads it back through the state query, then replaces the
// host's answer with chosen word lists to test how words become numbers.
TEST_F(AlarmHostControlTest, BypassModesOfTheAskedInputs)
{
    // Input 3 is bypassed first; the query reads it back beside a normal one.
    tagNET_CTRL_SET_BYPASS set{sizeof set, "s3cret", 1, 1, nullptr, 0, nullptr};
    const int32_t three[] = {3};
    // The array is attached here because it is declared after the record, which starts with a
    // count of 1 and a null pointer.
    set.pnLocal = three;
    ASSERT_EQ(control(255, &set), 0u);

    const int32_t local[] = {3, 4, 5};
    const int32_t extended[] = {9};
    struct Case {
        const char* name;
        const char* modes;  // the device's "modes" ("null": its own state)
        int localCount;
        bool localModes;    // the local mode array given
        int length;         // 0: the structure's size
        uint32_t code;
        int32_t expected[3];  // local modes after the call (-5: untouched)
        int32_t extendedMode;
        bool sent;
    };
    // The words map to 1 for bypass, 2 for normal and 3 for isolated, in any letter case; an
    // unknown word, a wrong type or an entry the list lacks gives 0. If "Local" is not a list at
    // all, the array is left alone and the -5 markers stay.
    const Case cases[] = {
        {"the host's own state", "null", 2, true, 0, 0, {1, 2, -5}, -5, true},
        {"words in any case, one unknown, one missing",
         R"({"Local":["bypass","ISOLATED","Armed"],"Extended":["normal"]})", 3, true, 0, 0, {1, 3, 0}, 2, true},
        {"a shorter list and a word of the wrong kind", R"({"Local":[7]})", 3, true, 0, 0, {0, 0, 0}, -5, true},
        {"modes of the wrong kind", R"({"Local":"Bypass"})", 3, true, 0, 0, {-5, -5, -5}, -5, true},
        {"no modes", R"(null)", 2, true, 0, 0, {1, 2, -5}, -5, true},
        {"local count without its mode array", "null", 1, false, 0, NET_ILLEGAL_PARAM, {-5, -5, -5}, -5, false},
        {"buffer one byte short", "null", 1, true, 47, NET_ILLEGAL_PARAM, {-5, -5, -5}, -5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_domain.clearLog();
        m_host.setBypassModes(c.modes);
        // One place more than the three inputs that can be asked for, so modes[3] serves as the
        // guard.
        int32_t modes[4] = {-5, -5, -5, -5};
        int32_t exModes[2] = {-5, -5};
        tagNET_DEVSTATE_GET_BYPASS q{};
        q.dwSize = sizeof q;
        q.nLocalCount = c.localCount;
        q.pnLocal = local;
        q.pemLocalMode = c.localModes ? modes : nullptr;
        // The extended part is asked for just in the case whose reply mentions it. Elsewhere its
        // count is 0 and its array null, and exModes must keep both markers.
        if (std::string(c.modes).find("Extended") != std::string::npos) {
            q.nExtendedCount = 1;
            q.pnExtended = extended;
            q.pemExtendedMode = exModes;
        }
        int returned = -1;
        const bool ok = CLIENT_QueryDevState(m_login, QX_DEVSTATE_GET_BYPASS, reinterpret_cast<char*>(&q),
                                             c.length ? c.length : static_cast<int>(sizeof q), &returned,
                                             kHostWait) != 0;
        EXPECT_EQ(ok ? 0u : CLIENT_GetLastError(), c.code) << std::hex << CLIENT_GetLastError();
        if (ok) EXPECT_EQ(returned, 48);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(modes[i], c.expected[i]) << i;
        EXPECT_EQ(modes[3], -5) << "nothing past the count";
        EXPECT_EQ(exModes[0], c.extendedMode);
        EXPECT_EQ(exModes[1], -5);
        if (c.sent) {
            const NetSDK::Json::Value sent = paramsOf(entry("alarm.getBypassMode"));
            // The request has to carry as many inputs as the caller counted, in the caller's
            // order, beginning with input 3.
            EXPECT_EQ(sent["channels"]["Local"].size(), static_cast<unsigned>(c.localCount));
            EXPECT_EQ(sent["channels"]["Local"][0u].asInt(), 3);
        } else {
            EXPECT_TRUE(m_domain.methods().empty());
        }
        EXPECT_EQ(settledLiveObjects(), 0);
    }
}

// Checks how the device's activation seconds become calendar fields, along with the same list,
// capacity and size rules as for the extension channels.
TEST_F(AlarmHostControlTest, ActivatedDefenceAreasWithTheirTimes)
{
    // The times are broken down in the local calendar: pinned to UTC here.
    const char* tz = std::getenv("TZ");
    // Copied into a string at once, because the setenv below may make the pointer from getenv
    // invalid.
    const std::string oldTz = tz != nullptr ? tz : "";
    setenv("TZ", "UTC0", 1);
    // Makes the C library take up the changed TZ; without it the conversion could still use the
    // old zone.
    tzset();
    std::string many = R"({"defenceAreas":[)";
    for (int i = 0; i < 10000; ++i) many += i ? R"(,{"Channel":6})" : R"({"Channel":6})";
    many += "]}";
    struct Case {
        const char* name;
        std::string reply;  // the device's "params"
        int inCapacity;     // -1: a count without its array
        int length;         // 0: the structure's size
        uint32_t code;
        int inReported, exReported;  // -7: left as set
        int firstChannel;            // -9: untouched
        uint32_t firstYear, firstHour;
        bool sent;
    };
    // 28,800 seconds, eight hours, are taken off the device's time. 1700028800 becomes 1700000000,
    // which is 22:13:20 on 14 November 2023 in UTC, hence year 2023 and hour 22. 28800 becomes 0,
    // the start of 1970. A smaller, missing or wrongly typed time gives the all-zero time.
    const Case cases[] = {
        {"local and extension areas",
         R"({"defenceAreas":[{"Channel":2,"ActivationTime":1700028800},{"Channel":3}],"exDefenceAreas":[{}]})", 2, 0, 0,
         2, 1, 2, 2023, 22, true},
        {"eight hours after the epoch", R"({"defenceAreas":[{"Channel":1,"ActivationTime":28800}]})", 2, 0, 0, 1, -7,
         1, 1970, 0, true},
        {"before eight hours", R"({"defenceAreas":[{"Channel":1,"ActivationTime":0}]})", 2, 0, 0, 1, -7, 1, 0, 0,
         true},
        {"10,000 areas for 2 records", many, 2, 0, 0, 10000, -7, 6, 0, 0, true},
        {"fields of the wrong kind write channel 0 and the zero time",
         R"({"defenceAreas":[{"Channel":"x","ActivationTime":-5},3]})", 2, 0, 0, 2, -7, 0, 0, 0, true},
        {"areas of the wrong kind", R"({"defenceAreas":{"Channel":1}})", 2, 0, 0, -7, -7, -9, 0, 0, true},
        {"a count without its array", "{}", -1, 0, NET_ILLEGAL_PARAM, -7, -7, -9, 0, 0, false},
        {"buffer one byte short", "{}", 2, 39, NET_ILLEGAL_PARAM, -7, -7, -9, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_domain.clearLog();
        m_host.setDefenceAreasParams(c.reply);
        std::vector<tagNET_ACTIVATEDEFENCEAREA_INFO> in(3), ex(2);
        for (auto* list : {&in, &ex})
            for (tagNET_ACTIVATEDEFENCEAREA_INFO& r : *list) r = {sizeof r, -9, {}};
        tagNET_ACTIVATEDEFENCEAREA a{};
        a.dwSize = sizeof a;
        a.nAlarmInCount = c.inCapacity < 0 ? 1 : c.inCapacity;
        a.pstuAlarmInDefenceAreaInfo = c.inCapacity > 0 ? in.data() : nullptr;
        a.nRetAlarmInCount = a.nRetExAlarmInCount = -7;
        // The extension part is the same in each case, one place and a real array, so a refusal
        // comes from the input part or the length. ex[1] lies behind the capacity and is the
        // guard.
        a.nExAlarmInCount = 1;
        a.pstuExAlarmInDefenceAreaInfo = ex.data();
        int returned = -1;
        const bool ok = CLIENT_QueryDevState(m_login, QX_DEVSTATE_ACTIVATED_DEFENCE_AREA, reinterpret_cast<char*>(&a),
                                             c.length ? c.length : static_cast<int>(sizeof a), &returned,
                                             kHostWait) != 0;
        EXPECT_EQ(ok ? 0u : CLIENT_GetLastError(), c.code) << std::hex << CLIENT_GetLastError();
        if (ok) EXPECT_EQ(returned, 40);
        EXPECT_EQ(a.nRetAlarmInCount, c.inReported);
        EXPECT_EQ(a.nRetExAlarmInCount, c.exReported);
        EXPECT_EQ(in[0].nChannel, c.firstChannel);
        // Untouched records also have year 0, since their times start out zeroed; the channel
        // marker -9 is what tells them from a written zero time.
        EXPECT_EQ(in[0].stuActivationTime.dwYear, c.firstYear);
        EXPECT_EQ(in[0].stuActivationTime.dwHour, c.firstHour);
        EXPECT_EQ(in[0].dwSize, sizeof(tagNET_ACTIVATEDEFENCEAREA_INFO));
        EXPECT_EQ(in[2].nChannel, -9) << "nothing past the capacity";
        EXPECT_EQ(ex[1].nChannel, -9);
        if (c.sent) EXPECT_NE(entry("alarm.getActivateDefenceArea").object, 0u);
        else EXPECT_TRUE(m_domain.methods().empty());
        EXPECT_EQ(settledLiveObjects(), 0);
    }
    // Puts the zone back for the tests that follow in the same process. A variable that was unset
    // is removed again, since an empty TZ is not the same as none. The loop above uses EXPECT and
    // not ASSERT, as a failing ASSERT would return from the test before this point.
    if (tz != nullptr) setenv("TZ", oldTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// A device that refuses the login's count questions leaves nothing kept: the
// count query asks it again.
class AlarmCountRefusedTest : public DeviceTest {};

// The counterpart to the login test above: there the kept answers save a request, here the refusal
// must cost a second one.
TEST_F(AlarmCountRefusedTest, ARefusedCountQuestionKeepsNothing)
{
    startDevice([](talvo::demo::DemoDevice& d) {
        // Both count questions are answered with an error, during the login and again during the
        // later query.
        for (const char* m : {"alarm.getAllInSlots", "alarm.getAllOutSlots"})
            d.setJsonMethod(m, [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId, const std::string&,
                                  const talvo::demo::JsonRequest& r) {
                return talvo::demo::DemoDevice::jsonError(r, 0x11030001u, "no alarm object");
            });
        // The device's method list names the input question and not the output one, so the check
        // below counts the input question.
        d.setJsonMethod("system.listMethod", [](talvo::demo::DemoDevice&, talvo::demo::DemoDevice::ConnId,
                                                const std::string&, const talvo::demo::JsonRequest& r) {
            return talvo::demo::DemoDevice::jsonResult(r, R"({"method":["alarm.getAllInSlots"]})");
        });
    });
    // A new login with an info record is needed, because the count questions go out with that kind
    // of login, now to a device that refuses them.
    CLIENT_Logout(m_login);
    NET_DEVICEINFO_Ex info{};
    m_login = setUpLogin(*m_dev, &info);
    ASSERT_NE(m_login, 0) << std::hex << CLIENT_GetLastError();
    // Counts on the device's side, from the JSON requests it received, so a question is counted
    // even though its answer is an error.
    auto asked = [this] {
        int n = 0;
        for (const talvo::demo::JsonRequest& r : m_dev->jsonRequests()) n += r.method == "alarm.getAllInSlots" ? 1 : 0;
        return n;
    };
    // Waits for the login's own question before the query is made; otherwise the two could not be
    // told apart in the count.
    ASSERT_TRUE(waitFor([&] { return asked() == 1; }));
    tagNET_ALARM_CHANNEL_COUNT counts{};
    counts.dwSize = sizeof counts;
    int returned = 0;
    EXPECT_FALSE(CLIENT_QueryDevState(m_login, QX_DEVSTATE_ALARM_COUNTS, reinterpret_cast<char*>(&counts),
                                      sizeof counts, &returned, kHostWait));
    // One question from the login and one from the query. A count of 1 would mean that the refusal
    // had been kept as an answer.
    EXPECT_EQ(asked(), 2) << "nothing was kept from the refusal";
}
