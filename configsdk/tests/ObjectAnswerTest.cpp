// The one-object answers, name by name: each name's record type, its
// outcome for a null table and its reader, checked through the exported
// parse on a sample table, on the answers every one of them refuses, and on
// a sample written back and read again.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_access.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"
#include "netsdk/include/qxconfigsdk_cfg.h"
#include "netsdk/include/qxconfigsdk_device.h"
#include "netsdk/include/qxconfigsdk_intercom.h"
#include "netsdk/include/qxconfigsdk_network.h"

namespace {

constexpr unsigned kUntouched = 0xCAFE;

// What a name gives for an answer without its table.
enum class NullTable {
    Fails,         // 0, returned length untouched
    Succeeds,      // 1, returned length 0
    ReadAsRecord,  // 1, one record's length
};

struct Case {
    const char* name;
    std::size_t size;
    NullTable nullTable;
    bool setsLength;  // a parse that succeeds reports the record's length
    bool clears;      // the output is cleared before the answer is read
    const char* table;
    std::function<void(const void*)> check;
};

template <typename T>
std::function<void(const void*)> as(std::function<void(const T&)> check)
{
    return [check](const void* record) { check(*static_cast<const T*>(record)); };
}

std::string answer(const std::string& table)
{
    return R"({"result":true,"params":{"table":)" + table + "}}";
}

struct Parsed {
    int result;
    unsigned returned;
    std::vector<uint8_t> record;
};

Parsed parse(const Case& c, const std::string& text, std::size_t room)
{
    Parsed p{0, kUntouched, std::vector<uint8_t>(std::max<std::size_t>(room, 1), 0)};
    p.result = CLIENT_ParseData(c.name, text.c_str(), p.record.data(), static_cast<unsigned>(room), &p.returned);
    return p;
}

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"Building", sizeof(tagCFG_BUILDING_NUMBERING), NullTable::Fails, true, false,
         R"({"IssueNumber":"07","UnitFloorNumber":12,"CreateRoom":true,"SystemType":2})",
         as<tagCFG_BUILDING_NUMBERING>([](const auto& b) {
             EXPECT_STREQ(b.szIssueNumber, "07");
             EXPECT_EQ(b.nUnitFloorNumber, 12);
             EXPECT_EQ(b.bCreateRoom, 1);
             EXPECT_EQ(b.emSystemType, 2);
         })},
        {"BuildingExternal", sizeof(tagCFG_BUILDING_EXTERNAL_NUMBERING), NullTable::Fails, true, false,
         R"({"FloorCount":"9","RoomCount":"4","BeginNumber":["101","201"]})",
         as<tagCFG_BUILDING_EXTERNAL_NUMBERING>([](const auto& b) {
             EXPECT_EQ(b.nFloorCount, 9);
             EXPECT_EQ(b.nRoomCount, 4);
             ASSERT_EQ(b.nBeginNumberCount, 2);
             EXPECT_STREQ(b.szBeginNumber[1], "201");
         })},
        {"VTNoAnswerForward", sizeof(tagCFG_VT_NOANSWER_FORWARD_SET), NullTable::Fails, true, false,
         R"({"Enable":true,"Groups":[{"RoomNumber":"1001","ForwardNumbers":["8001","8002"]}]})",
         as<tagCFG_VT_NOANSWER_FORWARD_SET>([](const auto& f) {
             EXPECT_EQ(f.bEnable, 1);
             ASSERT_EQ(f.nGroupCount, 1);
             EXPECT_STREQ(f.stuGroups[0].szRoomNumber, "1001");
             EXPECT_EQ(f.stuGroups[0].nForwardNumberCount, 2);
         })},
        {"VTOCall", sizeof(tagCFG_VTO_CALL_NUMBERING), NullTable::Fails, true, false,
         R"({"AreaEnable":true,"AreaNumber":"33","VillaCallVTHNum":"9901"})",
         as<tagCFG_VTO_CALL_NUMBERING>([](const auto& c) {
             EXPECT_EQ(c.bAreaEnable, 1);
             EXPECT_STREQ(c.szAreaNumber, "33");
             EXPECT_STREQ(c.szVillaCallVTHNum, "9901");
         })},
        {"DialRule", sizeof(tagCFG_DIAL_RULE_SET), NullTable::Fails, true, false,
         R"({"UnitModeEnable":true,"Seperator":"#"})", as<tagCFG_DIAL_RULE_SET>([](const auto& d) {
             EXPECT_EQ(d.bUnitModeEnable, 1);
             EXPECT_EQ(d.chSeperator, '#');
         })},
        {"VTSCallInfo", sizeof(tagCFG_TIME_SECTION), NullTable::Succeeds, true, false,
         R"({"CalledEnable":"1 08:00:00-18:30:00"})", as<tagCFG_TIME_SECTION>([](const auto& s) {
             EXPECT_EQ(s.dwRecordMask, 1u);
             EXPECT_EQ(s.nBeginHour, 8);
             EXPECT_EQ(s.nEndMin, 30);
         })},
        {"AlarmBell", sizeof(tagCFG_ALARMBELL_INFO), NullTable::Fails, true, false, R"({"Delay":45})",
         as<tagCFG_ALARMBELL_INFO>([](const auto& a) { EXPECT_EQ(a.nDelay, 45); })},
        {"PhoneEventNotify", sizeof(tagCFG_PHONE_EVENT_NOTIFY_INFO), NullTable::Fails, true, false,
         R"({"Enable":true,"Contacts":["123","456"]})", as<tagCFG_PHONE_EVENT_NOTIFY_INFO>([](const auto& n) {
             EXPECT_EQ(n.bEnable, 1);
             ASSERT_EQ(n.nContactNum, 2);
             EXPECT_STREQ(n.szContacts[1], "456");
         })},
        {"CommSubscribe", sizeof(tagCFG_COMM_SUBSCRIBE_INFO), NullTable::Fails, true, false,
         R"([{"ReadCycle":5},{"ReadCycle":7}])", as<tagCFG_COMM_SUBSCRIBE_INFO>([](const auto& s) {
             ASSERT_EQ(s.nReadCycleNum, 2);
             EXPECT_EQ(s.nReadCycle[1], 7);
         })},
        {"AirCondition", sizeof(tagCFG_AIRCONDITION_INFO), NullTable::Fails, true, false,
         R"([{"Name":"hall","Range":3,"Mode":"Cold"}])", as<tagCFG_AIRCONDITION_INFO>([](const auto& a) {
             ASSERT_EQ(a.nAirConditionNum, 1);
             EXPECT_STREQ(a.stAirConditions[0].szName, "hall");
             EXPECT_EQ(a.stAirConditions[0].nRange, 3);
             EXPECT_EQ(a.stAirConditions[0].emMode, 3);
         })},
        {"OilMassInfo", sizeof(tagCFG_OIL_MASS_INFO), NullTable::Fails, false, false,
         R"({"LowOil":20,"TankVolume":80})", as<tagCFG_OIL_MASS_INFO>([](const auto& o) {
             EXPECT_EQ(o.nLowOil, 20);
             EXPECT_EQ(o.nTankVolume, 80);
         })},
        {"VSP_GAYS", sizeof(tagCFG_VSP_GAYS_INFO), NullTable::Fails, true, false,
         R"({"Enable":true,"sipSvrId":"abc","sipSvrPort":5060})", as<tagCFG_VSP_GAYS_INFO>([](const auto& v) {
             EXPECT_EQ(v.bEnable, 1);
             EXPECT_STREQ(v.szSipSvrId, "abc");
             EXPECT_EQ(v.nSipSvrPort, 5060);
         })},
        {"EmergencyRecordForPull", sizeof(tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO), NullTable::ReadAsRecord, true, false,
         R"({"Cam":{"Enable":true,"MaxTime":30}})", as<tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO>([](const auto& e) {
             ASSERT_EQ(e.nItemNum, 1);
             EXPECT_STREQ(e.stItems[0].szName, "Cam");
             EXPECT_EQ(e.stItems[0].nMaxTime, 30);
         })},
        {"STP", 1, NullTable::ReadAsRecord, true, false, R"({"Enable":true})",
         [](const void* r) { EXPECT_EQ(*static_cast<const uint8_t*>(r), 1); }},
        {"Mobile", sizeof(tagCFG_MOBILE_SMS_SETTINGS), NullTable::ReadAsRecord, true, false,
         R"({"EventMessageSending":{"Enable":true,"Type":"MMS","Receivers":["13800"]}})",
         as<tagCFG_MOBILE_SMS_SETTINGS>([](const auto& m) {
             EXPECT_EQ(m.bEnable, 1);
             EXPECT_EQ(m.nMsgType, 2);
             ASSERT_EQ(m.nReceiverNum, 1);
             EXPECT_STREQ(m.szReceivers[0], "13800");
         })},
        {"AccessControlGeneral", sizeof(tagCFG_ACCESS_GENERAL_INFO), NullTable::Succeeds, true, false,
         R"({"AccessProperty":"unidirect"})",
         as<tagCFG_ACCESS_GENERAL_INFO>([](const auto& g) { EXPECT_EQ(g.abAccessProperty, 1); })},
        {"AccessTimeSchedule", sizeof(tagCFG_ACCESS_TIMESCHEDULE_INFO), NullTable::ReadAsRecord, true, false,
         R"({"Enable":true,"TimeSchedule":[["1 00:00:00-12:00:00"]]})",
         as<tagCFG_ACCESS_TIMESCHEDULE_INFO>([](const auto& s) {
             EXPECT_EQ(s.bEnable, 1);
             EXPECT_EQ(s.stuTime[0][0].nEndHour, 12);
         })},
        {"AlarmServer", sizeof(tagCFG_ALARMSERVER_GROUP_INFO), NullTable::ReadAsRecord, true, false,
         R"({"BackupAlarmServers":[{},{}]})",
         as<tagCFG_ALARMSERVER_GROUP_INFO>([](const auto& g) { EXPECT_EQ(g.nBackupAlarmServerNum, 2); })},
        {"CommGlobal", sizeof(tagCFG_COMMGLOBAL_INFO), NullTable::ReadAsRecord, true, false,
         R"({"AlarmEnable":true,"Profiles":[{},{},{}]})", as<tagCFG_COMMGLOBAL_INFO>([](const auto& g) {
             EXPECT_EQ(g.bAlarmEnable, 1);
             EXPECT_EQ(g.nProfileNum, 3);
         })},
        {"SensorSampling", sizeof(tagCFG_SENSORSAMPLING_INFO), NullTable::ReadAsRecord, true, false,
         R"({"DetectionPeriod":15,"StorageItem":6})", as<tagCFG_SENSORSAMPLING_INFO>([](const auto& s) {
             EXPECT_EQ(s.nDetectionPeriod, 15);
             EXPECT_EQ(s.nStorageItem, 6);
         })},
        {"Wireless", sizeof(tagCFG_WIRELESS_INFO), NullTable::ReadAsRecord, true, false,
         R"({"3G":{"Enable":true,"KeepAlive":60}})", as<tagCFG_WIRELESS_INFO>([](const auto& w) {
             EXPECT_EQ(w.bEnable, 1);
             EXPECT_EQ(w.nKeepAlive, 60);
         })},
        {"NTP", sizeof(tagCFG_NTP_INFO), NullTable::Fails, true, false,
         R"({"Enable":true,"Address":"ntp.local","Port":123,"TimeZone":8})", as<tagCFG_NTP_INFO>([](const auto& n) {
             EXPECT_EQ(n.bEnable, 1);
             EXPECT_STREQ(n.szAddress, "ntp.local");
             EXPECT_EQ(n.nPort, 123);
             EXPECT_EQ(n.nTimeZone, 8u);
         })},
        {"DeviceKeepAlive", sizeof(tagCFG_DEVICE_KEEPALIVE_INFO), NullTable::ReadAsRecord, true, false,
         R"({"Enable":true,"Interval":30,"FailTimes":3})", as<tagCFG_DEVICE_KEEPALIVE_INFO>([](const auto& k) {
             EXPECT_EQ(k.bEnable, 1);
             EXPECT_EQ(k.nInterval, 30);
             EXPECT_EQ(k.nFailTimes, 3);
         })},
        {"Network", sizeof(tagCFG_NETWORK_SETTINGS), NullTable::ReadAsRecord, true, true,
         R"({"Hostname":"cam","eth0":{"IPAddress":"10.0.0.2","MTU":1500}})",
         as<tagCFG_NETWORK_SETTINGS>([](const auto& n) {
             EXPECT_STREQ(n.szHostName, "cam");
             ASSERT_EQ(n.nInterfaceNum, 1);
             EXPECT_STREQ(n.stuInterfaces[0].szName, "eth0");
             EXPECT_EQ(n.stuInterfaces[0].nMTU, 1500);
         })},
        {"DVRIP", sizeof(tagCFG_DVRIP_SETTINGS), NullTable::ReadAsRecord, true, true,
         R"({"TCPPort":37777,"MaxConnections":10,"MCASTEnable":true})", as<tagCFG_DVRIP_SETTINGS>([](const auto& d) {
             EXPECT_EQ(d.nTcpPort, 37777);
             EXPECT_EQ(d.nMaxConnections, 10);
             EXPECT_EQ(d.bMCASTEnable, 1);
         })},
        {"Email", sizeof(tagCFG_EMAIL_SETTINGS), NullTable::ReadAsRecord, true, true,
         R"({"Enable":true,"Port":25,"Receivers":["a@b","c@d"]})", as<tagCFG_EMAIL_SETTINGS>([](const auto& e) {
             EXPECT_EQ(e.bEnable, 1);
             EXPECT_EQ(e.nPort, 25);
             ASSERT_EQ(e.nRetReciversNum, 2);
             EXPECT_STREQ(e.szReceivers[1], "c@d");
         })},
    };
    return all;
}

TEST(ObjectAnswer, SampleTableIsReadInPlace)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Parsed p = parse(c, answer(c.table), c.size);
        ASSERT_EQ(p.result, 1);
        EXPECT_EQ(p.returned, c.setsLength ? c.size : kUntouched);
        c.check(p.record.data());
    }
}

TEST(ObjectAnswer, NullTableOutcome)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (const char* text : {R"({"result":true,"params":{}})", R"({"result":true,"params":{"table":null}})"}) {
            const Parsed p = parse(c, text, c.size);
            switch (c.nullTable) {
            case NullTable::Fails:
                EXPECT_EQ(p.result, 0);
                EXPECT_EQ(p.returned, kUntouched);
                break;
            case NullTable::Succeeds:
                EXPECT_EQ(p.result, 1);
                EXPECT_EQ(p.returned, 0u);
                break;
            case NullTable::ReadAsRecord:
                EXPECT_EQ(p.result, 1);
                EXPECT_EQ(p.returned, c.size);
                break;
            }
        }
    }
}

TEST(ObjectAnswer, RefusedAnswersLeaveTheRecord)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string refused[] = {
            "",
            "not json",
            R"({"result":false,"params":{"table":)" + std::string(c.table) + "}}",
            R"({"params":{"table":)" + std::string(c.table) + "}}",
            R"({"result":"true","params":{"table":)" + std::string(c.table) + "}}",
        };
        for (const std::string& text : refused) {
            SCOPED_TRACE(text);
            const Parsed p = parse(c, text, c.size);
            EXPECT_EQ(p.result, 0);
            EXPECT_EQ(p.returned, kUntouched);
            EXPECT_EQ(p.record, std::vector<uint8_t>(c.size, 0));
        }
        if (c.size > 1) {
            const Parsed shortRoom = parse(c, answer(c.table), c.size - 1);
            EXPECT_EQ(shortRoom.result, 0);
            EXPECT_EQ(shortRoom.returned, kUntouched);
        }
    }
}

// A refused answer clears the output of the names that clear it first and
// leaves every other output as it was.
TEST(ObjectAnswer, ClearingBeforeTheAnswerIsRead)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record(c.size, 0xAB);
        unsigned returned = kUntouched;
        const std::string refused = R"({"result":false,"params":{"table":)" + std::string(c.table) + "}}";
        EXPECT_EQ(CLIENT_ParseData(c.name, refused.c_str(), record.data(), static_cast<unsigned>(c.size), &returned),
                  0);
        EXPECT_EQ(record, std::vector<uint8_t>(c.size, c.clears ? 0 : 0xAB));
    }
}

// The sample read, written and read again gives the same record.
TEST(ObjectAnswer, SampleRoundTrips)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const Parsed first = parse(c, answer(c.table), c.size);
        ASSERT_EQ(first.result, 1);
        std::vector<char> text(1 << 20);
        ASSERT_EQ(CLIENT_PacketData(c.name, first.record.data(), static_cast<unsigned>(c.size), text.data(),
                                    static_cast<unsigned>(text.size())),
                  1);
        const Parsed again = parse(c, answer(text.data()), c.size);
        ASSERT_EQ(again.result, 1);
        c.check(again.record.data());
        EXPECT_EQ(again.record, first.record);
    }
}

}  // namespace
