// The cases of the one-object answer tests (see ObjectAnswerCases.h).
#include "configsdk/tests/ObjectAnswerCases.h"

#include <gtest/gtest.h>

#include <cstring>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/DisplayFamily.h"
#include "configsdk/EncodeFamily.h"
#include "configsdk/PtzFamily.h"
#include "configsdk/StorageFamily.h"
#include "configsdk/TrafficFamily.h"
#include "netsdk/include/qxconfigsdk_access.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"
#include "netsdk/include/qxconfigsdk_camera.h"
#include "netsdk/include/qxconfigsdk_cfg.h"
#include "netsdk/include/qxconfigsdk_device.h"
#include "netsdk/include/qxconfigsdk_diagnosis.h"
#include "netsdk/include/qxconfigsdk_display.h"
#include "netsdk/include/qxconfigsdk_encode.h"
#include "netsdk/include/qxconfigsdk_intercom.h"
#include "netsdk/include/qxconfigsdk_network.h"
#include "netsdk/include/qxconfigsdk_ptz.h"
#include "netsdk/include/qxconfigsdk_storage.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace object_answer_test {

// Builds the list of one-object parser cases and hands it out by reference. Each entry ties one
// ConfigSdk parse function to a small JSON text in table, the byte size of the record it fills,
// flags for behaviour that differs from case to case, and a check that reads the filled record
// back. No parser runs here: the entries only hold function pointers, data and callables, so
// whoever walks the list makes the calls and then passes the record to check. Each check is
// written against the literal values in its own table, so the two have to be edited together.
const std::vector<Case>& cases()
{
    // A block-scope static is built once, on the first call, and C++ makes that first construction
    // safe against concurrent callers. Designated initializers have to follow the order in which
    // Case declares its members, so a new flag goes in its declared position, not at the end of an
    // entry. Members an entry leaves out take the default from Case, which means that changing a
    // default there alters many entries here without touching them.
    static const std::vector<Case> all = {
        {.name = "Building",
         .parse = ConfigSdk::Building_Parse,
         .size = sizeof(tagCFG_BUILDING_NUMBERING),
         .nullTable = NullTable::Fails,
         .objectPacket = true,
         .table = R"({"IssueNumber":"07","UnitFloorNumber":12,"CreateRoom":true,"SystemType":2})",
         .check = as<tagCFG_BUILDING_NUMBERING>([](const auto& b) {
             // The issue number is text on both sides. Comparing with "07" also proves that the
             // leading zero survives, which a trip through an integer would lose by giving 7.
             EXPECT_STREQ(b.szIssueNumber, "07");
             EXPECT_EQ(b.nUnitFloorNumber, 12);
             EXPECT_EQ(b.bCreateRoom, 1);
             // SystemType is given as a number in the table and is expected to arrive unchanged as
             // 2, unlike the cases below where a mode name has to be turned into a number.
             EXPECT_EQ(b.emSystemType, 2);
         })},
        {.name = "BuildingExternal",
         .parse = ConfigSdk::BuildingExternal_Parse,
         .size = sizeof(tagCFG_BUILDING_EXTERNAL_NUMBERING),
         .nullTable = NullTable::Fails,
         .objectPacket = true,
         .table = R"({"FloorCount":"9","RoomCount":"4","BeginNumber":["101","201"]})",
         .check = as<tagCFG_BUILDING_EXTERNAL_NUMBERING>([](const auto& b) {
             // Both counts are quoted in the JSON but are integers in the record, so this covers
             // the conversion from text: "9" has to become 9 and "4" has to become 4.
             EXPECT_EQ(b.nFloorCount, 9);
             EXPECT_EQ(b.nRoomCount, 4);
             // A fatal assertion returns from this lambda only. It stands before the indexed read
             // so that element 1 is looked at only when the parser reported two numbers, which
             // makes a short result show up as a wrong count and not as a confusing string
             // mismatch.
             ASSERT_EQ(b.nBeginNumberCount, 2);
             EXPECT_STREQ(b.szBeginNumber[1], "201");
         })},
        {.name = "VTNoAnswerForward",
         .parse = ConfigSdk::VTNoAnswerForward_Parse,
         .size = sizeof(tagCFG_VT_NOANSWER_FORWARD_SET),
         .nullTable = NullTable::Fails,
         .objectPacket = true,
         .table = R"({"Enable":true,"Groups":[{"RoomNumber":"1001","ForwardNumbers":["8001","8002"]}]})",
         .check = as<tagCFG_VT_NOANSWER_FORWARD_SET>([](const auto& f) {
             // Enable sits at the top of the table, while the rest of the data is one level down
             // in the Groups array.
             EXPECT_EQ(f.bEnable, 1);
             ASSERT_EQ(f.nGroupCount, 1);
             EXPECT_STREQ(f.stuGroups[0].szRoomNumber, "1001");
             // The inner count belongs to the group, not to the whole record: the single group
             // lists "8001" and "8002", so the expected value is 2 while nGroupCount stays 1.
             EXPECT_EQ(f.stuGroups[0].nForwardNumberCount, 2);
         })},
        {.name = "VTOCall",
         .parse = ConfigSdk::VTOCall_Parse,
         .size = sizeof(tagCFG_VTO_CALL_NUMBERING),
         .nullTable = NullTable::Fails,
         .objectPacket = true,
         .table = R"({"AreaEnable":true,"AreaNumber":"33","VillaCallVTHNum":"9901"})",
         .check = as<tagCFG_VTO_CALL_NUMBERING>([](const auto& c) {
             // Only the area flag is a boolean in the table. The area number and the villa call
             // number are digits in quotes and are compared as strings, so no numeric conversion
             // is expected for them.
             EXPECT_EQ(c.bAreaEnable, 1);
             EXPECT_STREQ(c.szAreaNumber, "33");
             EXPECT_STREQ(c.szVillaCallVTHNum, "9901");
         })},
        {.name = "DialRule",
         .parse = ConfigSdk::DialRule_Parse,
         .size = sizeof(tagCFG_DIAL_RULE_SET),
         .nullTable = NullTable::Fails,
         .objectPacket = true,
         .table = R"({"UnitModeEnable":true,"Seperator":"#"})",
         .check = as<tagCFG_DIAL_RULE_SET>([](const auto& d) {
             EXPECT_EQ(d.bUnitModeEnable, 1);
             // The JSON value is a one-character string, but the record keeps a single char, hence
             // the character literal and EXPECT_EQ in place of a string comparison. The spelling
             // of the key in the table is the one this case feeds to the parser, so it can't be
             // tidied here alone.
             EXPECT_EQ(d.chSeperator, '#');
         })},
        {.name = "VTSCallInfo",
         .parse = ConfigSdk::VTS_Call_Info_Parse,
         .size = sizeof(tagCFG_TIME_SECTION),
         .nullTable = NullTable::Succeeds,
         .table = R"({"CalledEnable":"1 08:00:00-18:30:00"})",
         .check = as<tagCFG_TIME_SECTION>([](const auto& s) {
             // One string carries the whole section. In "1 08:00:00-18:30:00" the number before
             // the blank becomes the mask, 08 the begin hour and the 30 after 18 the end minute.
             // The checks take one value from each of these three places, so a slip in splitting
             // the text shows up in at least one of them. The mask is compared with 1u because the
             // field is unsigned.
             EXPECT_EQ(s.dwRecordMask, 1u);
             EXPECT_EQ(s.nBeginHour, 8);
             EXPECT_EQ(s.nEndMin, 30);
         })},
        {.name = "AlarmBell",
         .parse = ConfigSdk::Device_AlarmBell_Parse,
         .size = sizeof(tagCFG_ALARMBELL_INFO),
         .nullTable = NullTable::Fails,
         .table = R"({"Delay":45})",
         .check = as<tagCFG_ALARMBELL_INFO>([](const auto& a) { EXPECT_EQ(a.nDelay, 45); })},
        {.name = "PhoneEventNotify",
         .parse = ConfigSdk::Device_PhoneEventNotify_Parse,
         .size = sizeof(tagCFG_PHONE_EVENT_NOTIFY_INFO),
         .nullTable = NullTable::Fails,
         .objectPacket = true,
         .table = R"({"Enable":true,"Contacts":["123","456"]})",
         .check = as<tagCFG_PHONE_EVENT_NOTIFY_INFO>([](const auto& n) {
             EXPECT_EQ(n.bEnable, 1);
             // The count comes from the length of the Contacts array, here 2, and guards the read
             // of the second contact. Checking the last entry and not the first shows that the
             // parser moved on past element 0.
             ASSERT_EQ(n.nContactNum, 2);
             EXPECT_STREQ(n.szContacts[1], "456");
         })},
        {.name = "CommSubscribe",
         .parse = ConfigSdk::Device_CommSubscribe_Parse,
         .size = sizeof(tagCFG_COMM_SUBSCRIBE_INFO),
         .nullTable = NullTable::Fails,
         .objectPacket = true,
         .table = R"([{"ReadCycle":5},{"ReadCycle":7}])",
         .check = as<tagCFG_COMM_SUBSCRIBE_INFO>([](const auto& s) {
             // The table is a bare array with no enclosing object. Its elements are folded into
             // one record: two objects give a count of 2, and the ReadCycle of each goes to the
             // slot with the same index, so slot 1 holds 7.
             ASSERT_EQ(s.nReadCycleNum, 2);
             EXPECT_EQ(s.nReadCycle[1], 7);
         })},
        {.name = "AirCondition",
         .parse = ConfigSdk::Device_AirCondition_Parse,
         .size = sizeof(tagCFG_AIRCONDITION_INFO),
         .nullTable = NullTable::Fails,
         .objectPacket = true,
         .table = R"([{"Name":"hall","Range":3,"Mode":"Cold"}])",
         .check = as<tagCFG_AIRCONDITION_INFO>([](const auto& a) {
             // Another table whose top level is an array. One element gives a count of 1, and the
             // guard has to pass before stAirConditions[0] is worth reading.
             ASSERT_EQ(a.nAirConditionNum, 1);
             EXPECT_STREQ(a.stAirConditions[0].szName, "hall");
             EXPECT_EQ(a.stAirConditions[0].nRange, 3);
             // The mode is a name in the JSON and a number in the record: "Cold" is expected to
             // come out as 3. The Range of 3 checked above is a plain number copied from the table
             // and has nothing to do with this mapping.
             EXPECT_EQ(a.stAirConditions[0].emMode, 3);
         })},
        {.name = "OilMassInfo",
         .parse = ConfigSdk::OilMassInfo_Parse,
         .size = sizeof(tagCFG_OIL_MASS_INFO),
         .nullTable = NullTable::Fails,
         .setsLength = false,
         .objectPacket = true,
         .table = R"({"LowOil":20,"TankVolume":80})",
         .check = as<tagCFG_OIL_MASS_INFO>([](const auto& o) {
             // The two members carry different numbers, 20 and 80, so a parser that swapped low
             // level and tank volume would fail both checks.
             EXPECT_EQ(o.nLowOil, 20);
             EXPECT_EQ(o.nTankVolume, 80);
         })},
        {.name = "VSP_GAYS",
         .parse = ConfigSdk::VSPGAYS_Parse,
         .size = sizeof(tagCFG_VSP_GAYS_INFO),
         .nullTable = NullTable::Fails,
         .objectPacket = true,
         .table = R"({"Enable":true,"sipSvrId":"abc","sipSvrPort":5060})",
         .check = as<tagCFG_VSP_GAYS_INFO>([](const auto& v) {
             EXPECT_EQ(v.bEnable, 1);
             // The server id is text and the port is a bare JSON number, so this case mixes a
             // string member, an integer member and a boolean in one flat object.
             EXPECT_STREQ(v.szSipSvrId, "abc");
             EXPECT_EQ(v.nSipSvrPort, 5060);
         })},
        {.name = "EmergencyRecordForPull",
         .parse = ConfigSdk::EmergencyRecordForPull_Parse,
         .size = sizeof(tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .table = R"({"Cam":{"Enable":true,"MaxTime":30}})",
         .check = as<tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO>([](const auto& e) {
             // The table has no array. Each item is a member of the outer object, so the count is
             // the number of such members, here just "Cam".
             ASSERT_EQ(e.nItemNum, 1);
             // The item's name is taken from its key in the outer object. Nothing inside the inner
             // object says "Cam", so this check fails if the parser looks for a name member there.
             EXPECT_STREQ(e.stItems[0].szName, "Cam");
             EXPECT_EQ(e.stItems[0].nMaxTime, 30);
         })},
        {.name = "STP",
         .parse = ConfigSdk::STP_Parse,
         .size = 1,
         .nullTable = NullTable::ReadAsRecord,
         .objectPacket = true,
         .table = R"({"Enable":true})",
         .check = [](const void* r) { EXPECT_EQ(*static_cast<const uint8_t*>(r), 1); }},
        {.name = "Mobile",
         .parse = ConfigSdk::Net_Mobile_Parse,
         .size = sizeof(tagCFG_MOBILE_SMS_SETTINGS),
         .nullTable = NullTable::ReadAsRecord,
         .objectPacket = true,
         .table = R"({"EventMessageSending":{"Enable":true,"Type":"MMS","Receivers":["13800"]}})",
         .check = as<tagCFG_MOBILE_SMS_SETTINGS>([](const auto& m) {
             // Enable is nested under EventMessageSending in the table, yet the record has it at
             // the top level: the parser is expected to flatten that one object.
             EXPECT_EQ(m.bEnable, 1);
             // The type is sent as a name and stored as a number, with "MMS" expected to give 2.
             EXPECT_EQ(m.nMsgType, 2);
             // The guard comes first because the receivers are stored in a fixed position by
             // index, and slot 0 only has meaning once the count is known to be 1.
             ASSERT_EQ(m.nReceiverNum, 1);
             EXPECT_STREQ(m.szReceivers[0], "13800");
         })},
        {.name = "AccessControlGeneral",
         .parse = ConfigSdk::Access_General_Parse,
         .size = sizeof(tagCFG_ACCESS_GENERAL_INFO),
         .nullTable = NullTable::Succeeds,
         .table = R"({"AccessProperty":"unidirect"})",
         .check = as<tagCFG_ACCESS_GENERAL_INFO>([](const auto& g) { EXPECT_EQ(g.abAccessProperty, 1); })},
        {.name = "AccessTimeSchedule",
         .parse = ConfigSdk::Access_Time_Schedule_Parse,
         .size = sizeof(tagCFG_ACCESS_TIMESCHEDULE_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .objectPacket = true,
         .table = R"({"Enable":true,"TimeSchedule":[["1 00:00:00-12:00:00"]]})",
         .check = as<tagCFG_ACCESS_TIMESCHEDULE_INFO>([](const auto& s) {
             EXPECT_EQ(s.bEnable, 1);
             // The schedule is an array of arrays, and the two indexes of stuTime follow that
             // nesting. The first string of the first inner array is "1 00:00:00-12:00:00", the
             // same layout as in the VTSCallInfo case, so the end hour is 12.
             EXPECT_EQ(s.stuTime[0][0].nEndHour, 12);
         })},
        {.name = "AlarmServer",
         .parse = ConfigSdk::AlarmDevice_AlarmServer_Parse,
         .size = sizeof(tagCFG_ALARMSERVER_GROUP_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .objectPacket = true,
         .table = R"({"BackupAlarmServers":[{},{}]})",
         .check = as<tagCFG_ALARMSERVER_GROUP_INFO>([](const auto& g) { EXPECT_EQ(g.nBackupAlarmServerNum, 2); })},
        {.name = "CommGlobal",
         .parse = ConfigSdk::CommGlobal_Parse,
         .size = sizeof(tagCFG_COMMGLOBAL_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .objectPacket = true,
         .table = R"({"AlarmEnable":true,"Profiles":[{},{},{}]})",
         .check = as<tagCFG_COMMGLOBAL_INFO>([](const auto& g) {
             // AlarmEnable is read from the top level, next to the Profiles array whose length is
             // checked separately.
             EXPECT_EQ(g.bAlarmEnable, 1);
             // The three profiles are empty objects, and they still count. The number of entries
             // therefore has to come from the array's length and not from how many entries carry
             // usable members.
             EXPECT_EQ(g.nProfileNum, 3);
         })},
        {.name = "SensorSampling",
         .parse = ConfigSdk::SensorSample_Parse,
         .size = sizeof(tagCFG_SENSORSAMPLING_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .objectPacket = true,
         .table = R"({"DetectionPeriod":15,"StorageItem":6})",
         .check = as<tagCFG_SENSORSAMPLING_INFO>([](const auto& s) {
             // Two different numbers, 15 and 6, keep the period and the storage item from being
             // mistaken for each other.
             EXPECT_EQ(s.nDetectionPeriod, 15);
             EXPECT_EQ(s.nStorageItem, 6);
         })},
        {.name = "Wireless",
         .parse = ConfigSdk::Wireless_Parse,
         .size = sizeof(tagCFG_WIRELESS_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .objectPacket = true,
         .table = R"({"3G":{"Enable":true,"KeepAlive":60}})",
         .check = as<tagCFG_WIRELESS_INFO>([](const auto& w) {
             // The settings sit under the key "3G", and the record holds them flat. With that key
             // missing from the table there would be nothing from which to take Enable or the
             // value 60.
             EXPECT_EQ(w.bEnable, 1);
             EXPECT_EQ(w.nKeepAlive, 60);
         })},
        {.name = "NTP",
         .parse = ConfigSdk::Device_NTP_Parse,
         .size = sizeof(tagCFG_NTP_INFO),
         .nullTable = NullTable::Fails,
         .table = R"({"Enable":true,"Address":"ntp.local","Port":123,"TimeZone":8})",
         .check = as<tagCFG_NTP_INFO>([](const auto& n) {
             EXPECT_EQ(n.bEnable, 1);
             EXPECT_STREQ(n.szAddress, "ntp.local");
             EXPECT_EQ(n.nPort, 123);
             // The time zone field is compared with an unsigned literal to keep the comparison
             // free of a signed and unsigned mix. The table gives the zone as the plain number 8,
             // and the same number is expected in the record.
             EXPECT_EQ(n.nTimeZone, 8u);
         })},
        {.name = "DeviceKeepAlive",
         .parse = ConfigSdk::Device_KeepAlive_Parse,
         .size = sizeof(tagCFG_DEVICE_KEEPALIVE_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .table = R"({"Enable":true,"Interval":30,"FailTimes":3})",
         .check = as<tagCFG_DEVICE_KEEPALIVE_INFO>([](const auto& k) {
             // Enable, Interval and FailTimes are expected to reach fields of their own, and the
             // values 30 and 3 differ so that the interval and the failure count can't be
             // confused.
             EXPECT_EQ(k.bEnable, 1);
             EXPECT_EQ(k.nInterval, 30);
             EXPECT_EQ(k.nFailTimes, 3);
         })},
        {.name = "Network",
         .parse = ConfigSdk::Net_Network_Parse,
         .size = sizeof(tagCFG_NETWORK_SETTINGS),
         .nullTable = NullTable::ReadAsRecord,
         .clears = true,
         .table = R"({"Hostname":"cam","eth0":{"IPAddress":"10.0.0.2","MTU":1500}})",
         .check = as<tagCFG_NETWORK_SETTINGS>([](const auto& n) {
             // Hostname is an ordinary text member that shares its object with the network
             // interfaces.
             EXPECT_STREQ(n.szHostName, "cam");
             // An interface isn't listed in an array but appears as a member named after itself.
             // The object here has two members, and the count has to be 1: "eth0" holds an object
             // and is an interface, while the Hostname text must not be counted as one.
             ASSERT_EQ(n.nInterfaceNum, 1);
             // The name is the JSON key itself, as with "Cam" in the EmergencyRecordForPull case.
             // The inner object holds only the address and the MTU.
             EXPECT_STREQ(n.stuInterfaces[0].szName, "eth0");
             EXPECT_EQ(n.stuInterfaces[0].nMTU, 1500);
         })},
        {.name = "DVRIP",
         .parse = ConfigSdk::Net_DVRIP_Parse,
         .size = sizeof(tagCFG_DVRIP_SETTINGS),
         .nullTable = NullTable::ReadAsRecord,
         .clears = true,
         .table = R"({"TCPPort":37777,"MaxConnections":10,"MCASTEnable":true})",
         .check = as<tagCFG_DVRIP_SETTINGS>([](const auto& d) {
             // The port and the connection limit are numbers and MCASTEnable is a boolean that is
             // expected as 1, so both kinds of conversion are covered in one flat object.
             EXPECT_EQ(d.nTcpPort, 37777);
             EXPECT_EQ(d.nMaxConnections, 10);
             EXPECT_EQ(d.bMCASTEnable, 1);
         })},
        {.name = "Email",
         .parse = ConfigSdk::Net_Email_Parse,
         .size = sizeof(tagCFG_EMAIL_SETTINGS),
         .nullTable = NullTable::ReadAsRecord,
         .clears = true,
         .table = R"({"Enable":true,"Port":25,"Receivers":["a@b","c@d"]})",
         .check = as<tagCFG_EMAIL_SETTINGS>([](const auto& e) {
             EXPECT_EQ(e.bEnable, 1);
             EXPECT_EQ(e.nPort, 25);
             // This field is the count of receivers the parser filled in, expected to be 2 for the
             // two strings in the table. Its guard protects the read of index 1 below.
             ASSERT_EQ(e.nRetReciversNum, 2);
             EXPECT_STREQ(e.szReceivers[1], "c@d");
         })},
        {.name = "TrafficTransferOffline",
         .parse = ConfigSdk::TrafficTransferOffline_Parse,
         .size = sizeof(tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO),
         .nullTable = NullTable::Fails,
         .untested = true,
         .setsLength = false,
         .table = R"({"Enable":true,"Type":"MAC","Addresses":["a1","b2"]})",
         .check = as<tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO>([](const auto& o) {
             EXPECT_EQ(o.bEnable, 1);
             // The address type is sent as a name, and "MAC" has to be stored as 1.
             EXPECT_EQ(o.emType, 1);
             // The count is asserted before the second address is read, so a parser that stops
             // after "a1" is reported as a wrong count.
             ASSERT_EQ(o.nAddressNum, 2);
             EXPECT_STREQ(o.szAddresses[1], "b2");
         })},
        {.name = "ParkingSpaceLightState",
         .parse = ConfigSdk::ParkingSpaceLightState_Parse,
         .size = sizeof(tagCFG_PARKINGSPACE_LIGHT_STATE_INFO),
         .nullTable = NullTable::Fails,
         .untested = true,
         .setsLength = false,
         .clearsRecord = true,
         .table = R"({"NetworkException":{"NetPortAbort":[{},{},{}]}})",
         .check = as<tagCFG_PARKINGSPACE_LIGHT_STATE_INFO>([](const auto& l) { EXPECT_EQ(l.nNetPortAbortNum, 3); })},
        {.name = "TrafficSnapshot",
         .parse = ConfigSdk::VideoAnalyze_IntellectiveTrafficSnapShot_Parse,
         .size = sizeof(tagCFG_TRAFFICSNAPSHOT_INFO),
         .nullTable = NullTable::Fails,
         .untested = true,
         .clears = true,
         .roundTrips = false,
         .table = R"({"DeviceAddress":"gate 4","BreakingSnapTimes":{"RunRedLight":3}})",
         .check = as<tagCFG_TRAFFICSNAPSHOT_INFO>([](const auto& t) {
             EXPECT_STREQ(t.szDeviceAddress, "gate 4");
             // The members of BreakingSnapTimes go into an integer array in which each violation
             // has a fixed slot. RunRedLight is the only member given, and its 3 is expected in
             // slot 1 and not in slot 0, so the slot follows from the member's name and not from
             // its place in the JSON.
             EXPECT_EQ(t.nBreakingSnapTimes[1], 3);
         })},
        {.name = "TrafficSnapshotNew",
         .parse = ConfigSdk::VideoAnalyze_TrafficSnapShot_Parse,
         .size = sizeof(tagCFG_TRAFFICSNAPSHOT_NEW_INFO),
         .nullTable = NullTable::Fails,
         .untested = true,
         .clears = true,
         .roundTrips = false,
         .table = R"([{"DeviceAddress":"gate 1"},{"DeviceAddress":"gate 2"}])",
         .check = as<tagCFG_TRAFFICSNAPSHOT_NEW_INFO>([](const auto& all) {
             // Inside this lambda, all is the parsed record and hides the static list of the same
             // name. The top-level array has two entries, and nCount has to match before stInfo[1]
             // is read.
             ASSERT_EQ(all.nCount, 2);
             EXPECT_STREQ(all.stInfo[1].szDeviceAddress, "gate 2");
         })},
        {.name = "TrafficFlowStat",
         .parse = ConfigSdk::VideoAnalyse_TrafficFlowstat_Parse,
         .size = sizeof(tagCFG_TRAFFIC_FLOWSTAT_INFO),
         .nullTable = NullTable::Passes,
         .untested = true,
         .setsLength = false,
         .roundTrips = false,
         .table = R"({"Period":15,"Config":[{"Enable":true},{"PresetID":4}]})",
         .check = as<tagCFG_TRAFFIC_FLOWSTAT_INFO>([](const auto& f) {
             // The period has a companion flag in the record. With Period present in the table the
             // flag is expected to be 1, and the value 15 is checked on its own in the next line.
             EXPECT_EQ(f.bPeriodValid, 1);
             EXPECT_EQ(f.nPeriod, 15);
             // The two Config entries share no member: the first has only Enable and the second
             // only PresetID. Both still count, so an entry doesn't need a particular member to be
             // taken.
             EXPECT_EQ(f.nTrafficFlowstatNum, 2);
         })},
        {.name = "AutoStartupDelay",
         .parse = ConfigSdk::Vehicle_AutoStartupDelay_Parse,
         .size = sizeof(tagCFG_AUTO_STARTUP_DELAY_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .untested = true,
         .clears = true,
         .table = R"({"Enable":true,"Delay":30})",
         .check = as<tagCFG_AUTO_STARTUP_DELAY_INFO>([](const auto& d) {
             // The flag is a JSON boolean that is compared with 1, and the delay is a plain number
             // that has to arrive as 30.
             EXPECT_EQ(d.bEnable, 1);
             EXPECT_EQ(d.nDelay, 30);
         })},
        {.name = "RainBrush",
         .parse = ConfigSdk::VideoAnalyse_RainBrush_Parse,
         .size = sizeof(tagCFG_RAINBRUSH_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .untested = true,
         .setsLength = false,
         .clears = true,
         .table = R"({"Enable":true,"SpeedRate":2,"TimeSchedule":[["1 00:00:00-06:00:00"]]})",
         .check = as<tagCFG_RAINBRUSH_INFO>([](const auto& r) {
             EXPECT_EQ(r.bEnable, 1);
             // In spite of its prefix this field isn't a yes or no value. It has to keep the 2
             // from the table, so a parser that reduced it to a truth value would leave 1 and fail
             // here.
             EXPECT_EQ(r.bSpeedRate, 2);
             // The schedule is nested by two array levels, and "1 00:00:00-06:00:00" in the first
             // place of both gives an end hour of 6.
             EXPECT_EQ(r.stuTimeSchedule[0][0].nEndHour, 6);
         })},
        {.name = "SnapSource",
         .parse = ConfigSdk::VideoAnalyse_SnapSource_Parse,
         .size = sizeof(tagCFG_SNAPSOURCE_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .untested = true,
         .setsLength = false,
         .clears = true,
         .table = R"([{"Enable":true,"Channel":3},{"Channel":5}])",
         .check = as<tagCFG_SNAPSOURCE_INFO>([](const auto& s) {
             // The top-level array supplies the count, and the entries are stored in the order in
             // which they appear.
             ASSERT_EQ(s.nSnapSourceNum, 2);
             EXPECT_EQ(s.stuSnapSource[0].bEnable, 1);
             // The second entry has no Enable member, so only its channel is checked. Its 5
             // differs from the 3 of the first entry, which shows that each entry was read from
             // its own object.
             EXPECT_EQ(s.stuSnapSource[1].nChannel, 5);
         })},
        {.name = "TrafficGlobal",
         .parse = ConfigSdk::VideoAnalyze_IntellectiveTrafficGlobal_Parse,
         .size = sizeof(tagCFG_TRAFFICGLOBAL_INFO),
         .nullTable = NullTable::Fails,
         .untested = true,
         .setsLength = false,
         .clears = true,
         .roundTrips = false,
         .table = R"({"EnableRedList":true,"EnableBlackList":true})",
         .check = as<tagCFG_TRAFFICGLOBAL_INFO>([](const auto& g) {
             // The two lists are checked through different kinds of field: the red list through
             // its value and the black list, on the next line, through its ab field. Both members
             // are true in the table, so both fields are expected to be 1.
             EXPECT_EQ(g.bEnableRedList, 1);
             EXPECT_EQ(g.abEnableBlackList, 1);
         })},
        {.name = "General",
         .parse = ConfigSdk::VideoAnalyze_IntellectiveDevGeneral_Parse,
         .size = sizeof(tagCFG_DEV_GENERAL_INFO),
         .nullTable = NullTable::Fails,
         .untested = true,
         .setsLength = false,
         .clears = true,
         .roundTrips = false,
         .table = R"({"LocalNo":7,"MachineID":"m-1"})",
         .check = as<tagCFG_DEV_GENERAL_INFO>([](const auto& g) {
             // LocalNo is a number and MachineID a string, so this case covers one conversion of
             // each kind from a flat object.
             EXPECT_EQ(g.nLocalNo, 7);
             EXPECT_STREQ(g.szMachineID, "m-1");
         })},
        {.name = "VideoAnalyseWhole",
         .parse = ConfigSdk::VideoAnalyse_Whole_Parse,
         .size = sizeof(tagCFG_VIDEOANALYSE_WHOLE),
         .nullTable = NullTable::ReadAsRecord,
         .clears = true,
         .readsEmpty = true,
         .table = R"({"VideoChannelType":"Both"})",
         .check = as<tagCFG_VIDEOANALYSE_WHOLE>([](const auto& w) { EXPECT_EQ(w.emVideoChannelType, 2); })},
        {.name = "VideoEncodeROI",
         .parse = ConfigSdk::Encode_VideoEncodeROI_Parse,
         .size = sizeof(tagCFG_VIDEO_ENCODE_ROI_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .untested = true,
         .clears = true,
         .table = R"({"Regions":[[1,2,3,4]],"Quality":5,"Extra1":true})",
         .check = as<tagCFG_VIDEO_ENCODE_ROI_INFO>([](const auto& r) {
             // Regions is an array of four-number arrays, and the one inner array gives a count of
             // 1.
             ASSERT_EQ(r.nRegionCount, 1);
             // A rectangle comes as four bare numbers whose meaning depends on position. In
             // [1,2,3,4] the third number is the right edge, so 3 is expected. All four numbers
             // differ, which means that any other order would put a different value here.
             EXPECT_EQ(r.stRegions[0].right, 3);
             EXPECT_EQ(r.byQuality, 5);
             EXPECT_TRUE(r.bExtra1);
         })},
        {.name = "VideoInMetering",
         .parse = ConfigSdk::Camera_VideoInMetering_Parse,
         .size = sizeof(tagCFG_VIDEOIN_METERING_SET),
         .nullTable = NullTable::ReadAsRecord,
         .untested = true,
         .clears = true,
         .table = R"([{"Mode":"Average"},{"Mode":"Partial","Regions":[[0,0,10,10]]}])",
         .check = as<tagCFG_VIDEOIN_METERING_SET>([](const auto& s) {
             ASSERT_EQ(s.nMeteringNum, 2);
             // This flag says that a mode was read for the entry. It is checked on the first
             // entry, whose mode is "Average", while the numeric mode is checked on the second.
             EXPECT_EQ(s.stuMetering[0].bModeValid, 1);
             // "Partial" is a name in the table and has to be stored as 1.
             EXPECT_EQ(s.stuMetering[1].byMode, 1);
             // The first index picks the region and the second the coordinate within it. In
             // [0,0,10,10] the coordinate at index 2 is the first that isn't zero, so this read
             // can tell a filled region from a zeroed one. The literal is unsigned to suit the
             // field.
             EXPECT_EQ(s.stuMetering[1].nRegions[0][2], 10u);
         })},
        {.name = "log.getCaps",
         .parse = ConfigSdk::LogService_Parse,
         .size = sizeof(tagCFG_LOG_SERVICE_CAPS),
         .nullTable = NullTable::ReadAsRecord,
         .member = "caps",
         .roundTrips = false,
         .table = R"({"MaxSize":1024,"SupportTimeFilter":true})",
         .check = as<tagCFG_LOG_SERVICE_CAPS>([](const auto& l) {
             // The caps cases name the member that carries their object, here "caps", so table
             // holds only the inner object and not the envelope around it.
             EXPECT_EQ(l.nMaxSize, 1024);
             EXPECT_EQ(l.bSupportTimeFilter, 1);
         })},
        {.name = "speak.getCaps",
         .parse = ConfigSdk::Speak_Parse,
         .size = sizeof(tagCFG_SPEAK_CAPS_SETTING),
         .nullTable = NullTable::ReadAsRecord,
         .member = "caps",
         .roundTrips = false,
         .table = R"({"SupportedAudioFormat":[{"Format":"PCM","Property":[{"SampleRate":8000}]}]})",
         .check = as<tagCFG_SPEAK_CAPS_SETTING>([](const auto& sp) {
             // Formats contain properties, and each level has a count of its own. Both counts are
             // asserted, outer before inner, because the read of the sample rate goes through
             // index 0 of both levels.
             ASSERT_EQ(sp.nFormatCount, 1);
             ASSERT_EQ(sp.stuFormats[0].nPropertyCount, 1);
             EXPECT_EQ(sp.stuFormats[0].stuProperties[0].nSampleRate, 8000);
         })},
        {.name = "capsManager.get&EventManagerEventHandler",
         .parse = ConfigSdk::EventHandler_Caps_Parse,
         .size = sizeof(tagCFG_EVENTHANDLER_CAPS),
         .nullTable = NullTable::ReadAsRecord,
         .member = "caps",
         .untested = true,
         .roundTrips = false,
         .table = R"({"MailEnable":true,"TipEnable":true})",
         .check = as<tagCFG_EVENTHANDLER_CAPS>([](const auto& h) {
             EXPECT_EQ(h.bMailEnable, 1);
             EXPECT_EQ(h.bTipEnable, 1);
             // RecordEnable isn't in the table, so this is a check on an absent member: its field
             // has to be 0 after parsing, while the two members that are present give 1.
             EXPECT_EQ(h.bRecordEnable, 0);
         })},
        {.name = "devAudioAnalyse.getCaps",
         .parse = ConfigSdk::AudioAnalyse_Caps_Parse,
         .size = sizeof(tagCFG_AUDIOANALYSE_CAPS),
         .nullTable = NullTable::Fails,
         .member = "caps",
         .untested = true,
         .clears = true,
         .roundTrips = false,
         .table = R"({"SupportedRules":{"AudioMutation":{},"AudioIntensity":{}}})",
         .check = as<tagCFG_AUDIOANALYSE_CAPS>([](const auto& a) { EXPECT_EQ(a.nSupportedRulesNum, 2); })},
        {.name = "intelli.getCaps.AnalyseMode",
         .parse = ConfigSdk::Analyse_Mode_Parse,
         .size = sizeof(tagCFG_ANALYSE_MODE_CAPS),
         .nullTable = NullTable::ReadAsRecord,
         .member = "caps",
         .untested = true,
         .clears = true,
         .roundTrips = false,
         .table = R"({"AnalyseMode":"PicFileStream"})",
         .check = as<tagCFG_ANALYSE_MODE_CAPS>([](const auto& m) { EXPECT_EQ(m.emAnalyseMode, 2); })},
        {.name = "eventManager.getCaps",
         .parse = ConfigSdk::Device_EventManager_Cap_Parse,
         .size = sizeof(tagCFG_EVENTMANAGER_CAPS),
         .nullTable = NullTable::Fails,
         .member = "caps",
         .roundTrips = false,
         .table = R"({"RecordEnable":true,"SupportPSTNAlarmServer":true})",
         .check = as<tagCFG_EVENTMANAGER_CAPS>([](const auto& e) {
             EXPECT_EQ(e.bRecordEnable, 1);
             // The PSTN flag is read by position, as the sixteenth byte of the record, and not
             // through a named field. This ties the check to the layout of
             // tagCFG_EVENTMANAGER_CAPS: a field inserted, removed or resized ahead of offset 15
             // moves the flag, and the index has to move with it.
             EXPECT_EQ(reinterpret_cast<const uint8_t*>(&e)[15], 1);
             // The table doesn't mention time sections, so a 0 here shows that the parser leaves
             // an absent capability switched off and doesn't spread the two true values to
             // neighbouring fields.
             EXPECT_EQ(e.bTimeSectionEnable, 0);
         })},
        {.name = "LowRateWPAN.getCaps",
         .parse = ConfigSdk::LowRateWPAN_Caps_Parse,
         .size = sizeof(int32_t),
         .nullTable = NullTable::ReadAsRecord,
         .member = "caps",
         .reported = 1,  // the name's length is 1, not the int32's four bytes
         .roundTrips = false,
         .table = R"({"MaxPageSize":64})",
         .check =
             [](const void* r) {
                 int32_t v = 0;
                 // The result is a bare int32_t and has no struct of its own, so as isn't used.
                 // Copying the four bytes into a local variable reads them without relying on the
                 // alignment of the buffer behind the void pointer.
                 std::memcpy(&v, r, sizeof v);
                 EXPECT_EQ(v, 64);
             }},
        {.name = "devVideoInput.getCaps",
         .parse = ConfigSdk::Camera_VideoInPut_Parse,
         .size = sizeof(tagCFG_VIDEOIN_CAPS_BASIC),
         .nullTable = NullTable::ReadAsRecord,
         .member = "caps",
         .untested = true,
         .clears = true,
         .roundTrips = false,
         .table = R"({"MeteringRegionCount":4,"FishEye":1,"GlareInhibition":2})",
         .check = as<tagCFG_VIDEOIN_CAPS_BASIC>([](const auto& b) {
             EXPECT_EQ(b.nMeteringRegionCount, 4);
             // FishEye is sent as the number 1 and not as a JSON boolean, and it still has to set
             // the flag. GlareInhibition, also a number, must keep its value of 2.
             EXPECT_EQ(b.bFishEye, 1);
             EXPECT_EQ(b.nGlareInhibition, 2);
         })},
        {.name = "devVideoInput.getCapsEx",
         .parse = ConfigSdk::Camera_VideoInPutEx_Parse,
         .size = sizeof(tagCFG_VIDEOIN_CAPS_EXTRA),
         .nullTable = NullTable::ReadAsRecord,
         .member = "caps",
         .untested = true,
         .clears = true,
         .roundTrips = false,
         .table = R"({"Defog":{"Support":true},"KillShutLine":{"Support":true,"MaxKillShutLine":9}})",
         .check = as<tagCFG_VIDEOIN_CAPS_EXTRA>([](const auto& x) {
             // Each feature is an object with a Support member, and the record folds it into a
             // single flag: Defog.Support being true gives bDefog a value of 1.
             EXPECT_EQ(x.bDefog, 1);
             EXPECT_EQ(x.bKillShutLine, 1);
             // KillShutLine carries a second member beside Support, which has a field of its own
             // in the record. The limit of 9 is therefore read from the same inner object as the
             // flag above.
             EXPECT_EQ(x.nMaxKillShutLine, 9);
         })},
        {.name = "devVideoInput.getFocusStatus",
         .parse = ConfigSdk::Camera_FocusState_Parse,
         .size = sizeof(tagCFG_VIDEOIN_FOCUS_STATE),
         .nullTable = NullTable::ReadAsRecord,
         .member = "status",
         .clears = true,
         .readsEmpty = true,
         .roundTrips = false,
         .table = R"({"AutofocusPeak":12,"Zoom":2.5,"Status":"Autofocus"})",
         .check = as<tagCFG_VIDEOIN_FOCUS_STATE>([](const auto& f) {
             EXPECT_EQ(f.nAutofocusPeak, 12);
             // 2.5 has an exact binary representation, so the comparison doesn't depend on
             // rounding in the JSON number. EXPECT_DOUBLE_EQ would allow a difference of a few
             // units in the last place anyway.
             EXPECT_DOUBLE_EQ(f.dbZoom, 2.5);
             // The focus status is sent as a name, and "Autofocus" has to become 1.
             EXPECT_EQ(f.emStatus, 1);
         })},
        {.name = "VideoInOptions",
         .parse = ConfigSdk::Camera_VideoInOptions_Parse,
         .size = sizeof(tagCFG_VIDEOIN_OPTION_SET),
         .nullTable = NullTable::Fails,
         .untested = true,
         .clears = true,
         .objectOnly = true,
         .table = R"({"NightOptions":{"SwitchMode":3}})",
         .check = as<tagCFG_VIDEOIN_OPTION_SET>([](const auto& o) {
             // The table has no SwitchMode at the top level, only the one inside NightOptions.
             // That single 3 has to reach the general field as well as the night field, so a
             // change that fills only one of the two breaks this case.
             EXPECT_EQ(o.bySwitchMode, 3);
             EXPECT_EQ(o.byNightSwitchMode, 3);
         })},
        {.name = "ExAlarmOut",
         .parse = ConfigSdk::AlarmExAlarmOutput_Parse,
         .size = sizeof(tagCFG_EXALARMOUTPUT_INFO),
         .nullTable = NullTable::Succeeds,
         .objectOnly = true,
         .objectPacket = true,
         .table = R"({"Name":"siren","Mode":2})",
         .check = as<tagCFG_EXALARMOUTPUT_INFO>([](const auto& o) {
             EXPECT_STREQ(o.szName, "siren");
             // The key is called Mode and the field nOutputMode. The value is already a number in
             // the table, so 2 is expected without any mapping from a name.
             EXPECT_EQ(o.nOutputMode, 2);
         })},
        {.name = "ClientCustomData",
         .parse = ConfigSdk::Device_ClientCustomData_Parse,
         .size = sizeof(tagCFG_CLIENT_CUSTOM_INFO),
         .nullTable = NullTable::Fails,
         .objectOnly = true,
         .table = R"({"Description":"door","Binary":[1,-1]})",
         .check = as<tagCFG_CLIENT_CUSTOM_INFO>([](const auto& c) {
             EXPECT_STREQ(c.szDescription, "door");
             // No member of the table is a boolean. This flag has to be 1 because a Binary array
             // is present, and the count below then says how many numbers it held.
             EXPECT_EQ(c.bBinary, 1);
             ASSERT_EQ(c.nBinaryNum, 2);
             // The record stores unsigned 32-bit values, so the -1 in the table wraps round: 2^32
             // - 1 is 4294967295, or 0xFFFFFFFF. A parser that clamped negative numbers to 0 or
             // dropped them would fail here or at the count.
             EXPECT_EQ(c.nBinary[1], 0xFFFFFFFFu);
         })},
        {.name = "RemoteStorageLimit",
         .parse = ConfigSdk::Storage_RemoteLimit_Parse,
         .size = sizeof(tagCFG_REMOTE_STORAGE_LIMIT_GROUP),
         .nullTable = NullTable::ReadAsRecord,
         .untested = true,  // "result" is not read
         .roundTrips = false,
         .table = R"([{"Name":"nas","FileLength":30},{"Name":"ftp","Interval":5}])",
         .check = as<tagCFG_REMOTE_STORAGE_LIMIT_GROUP>([](const auto& g) {
             // The two entries carry different members: the first has a file length and the second
             // an interval. Checking the name of one and the length of the other shows that both
             // objects were read and kept apart.
             ASSERT_EQ(g.nLimitCount, 2);
             EXPECT_STREQ(g.stuRemoteStorageLimit[1].szName, "ftp");
             EXPECT_EQ(g.stuRemoteStorageLimit[0].nFileLength, 30);
         })},
        {.name = "BurnRecordFormat",
         .parse = ConfigSdk::Burn_RecordFormat_Parse,
         .size = sizeof(tagCFG_BURN_RECORD_FORMAT),
         .nullTable = NullTable::ReadAsRecord,
         .untested = true,  // "result" is not read
         .exactLength = true,
         .table = R"({"RecordPack":"DHAV"})",
         .check = as<tagCFG_BURN_RECORD_FORMAT>([](const auto& f) { EXPECT_STREQ(f.szRecordPack, "DHAV"); })},
        {.name = "BurnManager.getCaps",
         .parse = ConfigSdk::Burn_ManagerCap_Parse,
         .size = sizeof(tagCFG_BURN_MANAGER_CAPS),
         .nullTable = NullTable::ReadAsRecord,
         .member = "caps",
         .untested = true,  // "result" is not read
         .exactLength = true,
         .setsLength = false,
         .roundTrips = false,
         .table = R"({"SupportMultiBurn":true,"MultiBurnGroups":2})",
         .check = as<tagCFG_BURN_MANAGER_CAPS>([](const auto& c) {
             // The flag and the number of groups are separate members, so the 2 must not be
             // derived from the flag, nor the flag from a group count above zero.
             EXPECT_EQ(c.bSupportMultiBurn, 1);
             EXPECT_EQ(c.nMultiBurnGroups, 2);
         })},
        {.name = "BurnPlan",
         .parse = ConfigSdk::BurnPlan_Parse,
         .size = sizeof(tagCFG_BURNPLAN_INFO),
         .nullTable = NullTable::ReadAsRecord,
         .untested = true,  // "result" is not read
         .exactLength = true,
         .table = R"([{"SessionId":4,"Devices":[1,2]}])",
         .check = as<tagCFG_BURNPLAN_INFO>([](const auto& p) {
             ASSERT_EQ(p.nSessionNum, 1);
             EXPECT_EQ(p.stuSessions[0].nSessionId, 4);
             // The device count belongs to the session, not to the plan. Two numbers in Devices
             // give 2 here, while nSessionNum stays 1 for the single entry of the top-level array.
             EXPECT_EQ(p.stuSessions[0].nDevicesNum, 2);
         })},
        {.name = "IpsServer",
         .parse = ConfigSdk::Comm_IpsServer_Parse,
         .size = sizeof(tagCFG_IPS_SERVER_STATE),
         .nullTable = NullTable::ReadAsRecord,
         .member = "IpsServer",
         .rootMember = true,
         .untested = true,  // "result" is not read
         .clears = true,
         .roundTrips = false,
         .table = R"({"SupportServer":["CMS","DMS"],"Svr":{"MTS":{"Status":1}}})",
         .check = as<tagCFG_IPS_SERVER_STATE>([](const auto& i) {
             // The supported servers and the server states come from two separate parts of the
             // table, SupportServer and Svr. This count covers only the first.
             ASSERT_EQ(i.nSupportServerNum, 2);
             EXPECT_STREQ(i.szSupportServer[1], "DMS");
             // The states sit in an array with a fixed slot per server type, and MTS belongs in
             // slot 2. MTS isn't among the two names in SupportServer, so the slot can't be its
             // position in that list. Reordering the slots would send this status elsewhere.
             EXPECT_EQ(i.byStatus[2], 1);
         })},
        {.name = "HardDiskTank",
         .parse = ConfigSdk::Comm_HardDiskTank_Parse,
         .size = sizeof(tagCFG_HARDDISK_TANK_LIST),
         .nullTable = NullTable::ReadAsRecord,
         .member = "HardDiskTank",
         .rootMember = true,
         .untested = true,  // "result" is not read
         .clears = true,
         .roundTrips = false,
         .table = R"([{"Name":"t0"},{"Name":"t1"}])",
         .check = as<tagCFG_HARDDISK_TANK_LIST>([](const auto& l) {
             // The array gives two tanks, and the guard has to hold before the second is read. Its
             // name "t1" differs from "t0", so a parser that kept filling the first slot is
             // caught.
             ASSERT_EQ(l.nTankNum, 2);
             EXPECT_STREQ(l.stuTanks[1].szName, "t1");
         })},
        {.name = "RaidGroup",
         .parse = ConfigSdk::Comm_Raid_Parse,
         .size = sizeof(tagCFG_RAID_GROUP_LIST),
         .nullTable = NullTable::ReadAsRecord,
         .member = "RaidGroup",
         .rootMember = true,
         .untested = true,  // "result" is not read
         .clears = true,
         .roundTrips = false,
         .table = R"([{"Raid":{"Name":"md0"}},{"Name":"md1"}])",
         .check = as<tagCFG_RAID_GROUP_LIST>([](const auto& l) { EXPECT_EQ(l.nRaidNum, 2); })},
        {.name = "StoragePoolGroup",
         .parse = ConfigSdk::Comm_StoragePool_Parse,
         .size = sizeof(tagCFG_STORAGE_POOL_LIST),
         .nullTable = NullTable::ReadAsRecord,
         .member = "StoragePoolGroup",
         .rootMember = true,
         .untested = true,  // "result" is not read
         .clears = true,
         .roundTrips = false,
         .table = R"([{"StoragePool":{"Name":"p0","Member":["a",7],"Used":3}}])",
         .check = as<tagCFG_STORAGE_POOL_LIST>([](const auto& l) {
             // Each element wraps its data in a StoragePool object, so the parser has to step
             // through that wrapper before it finds the name, the members and the used amount.
             ASSERT_EQ(l.nPoolNum, 1);
             EXPECT_EQ(l.stuPools[0].nMemberNum, 2);
             // The Member array mixes a string with a number, and the record stores text only. The
             // 7 has to come out as "7" in its own slot, so a parser that accepts only strings
             // would leave this slot without it.
             EXPECT_STREQ(l.stuPools[0].szMember[1], "7");
             EXPECT_EQ(l.stuPools[0].nUsed, 3);
         })},
        {.name = "StoragePositionGroup",
         .parse = ConfigSdk::Comm_StoragePosition_Parse,
         .size = sizeof(tagCFG_STORAGE_POSITION_LIST),
         .nullTable = NullTable::ReadAsRecord,
         .member = "StoragePositionGroup",
         .rootMember = true,
         .untested = true,  // "result" is not read
         .clears = true,
         .roundTrips = false,
         .table = R"([{"StoragePosition":{"Name":"s0","Capacity":9}}])",
         .check = as<tagCFG_STORAGE_POSITION_LIST>([](const auto& l) {
             ASSERT_EQ(l.nPositionNum, 1);
             // As with the pools, the values are one level down, inside a StoragePosition object.
             // Reading Capacity directly from the array element would miss the 9.
             EXPECT_EQ(l.stuPositions[0].nCapacity, 9);
         })},
        {.name = "trafficSnap.getDeviceStatus",
         .parse = ConfigSdk::Device_Status_Parse,
         .size = sizeof(tagCFG_TRAFFIC_DEVICE_STATUS_LIST),
         .nullTable = NullTable::Succeeds,
         .member = "status",
         .arrayOnly = true,
         .wrongType = NullTable::Succeeds,
         .roundTrips = false,
         .table = R"([{"WokingState":1,"SerialNo":"A1"},{"Vendor":"v"}])",
         .check = as<tagCFG_TRAFFIC_DEVICE_STATUS_LIST>([](const auto& l) {
             ASSERT_EQ(l.nDeviceNum, 2);
             // The key in the table and the field in the record are spelled differently. The key
             // has to match what the parser looks up, so changing it in this table alone would
             // leave the state unset and fail the check.
             EXPECT_EQ(l.stDevices[0].nWorkingState, 1);
             EXPECT_STREQ(l.stDevices[0].szSerialNo, "A1");
             // The second device has only a vendor. It still takes a slot of its own, which is why
             // the count above is 2.
             EXPECT_STREQ(l.stDevices[1].szVendor, "v");
         })},
        {.name = "Comm",
         .parse = ConfigSdk::Comm_Comm_Parse,
         .size = sizeof(tagCFG_COMM_PORT_SET),
         .nullTable = NullTable::Fails,
         .clears = true,
         .arrayOnly = true,
         .table = R"([{"ProtocolName":"PelcoD","Address":3},{"Address":4}])",
         .check = as<tagCFG_COMM_PORT_SET>([](const auto& s) {
             ASSERT_EQ(s.nCommNum, 2);
             EXPECT_STREQ(s.stuComms[0].szProtocolName, "PelcoD");
             // The second port has no protocol name, and only its address is checked. The
             // addresses 3 and 4 differ, so the value also shows which element it was read from.
             EXPECT_EQ(s.stuComms[1].nAddress, 4);
         })},
        {.name = "VideoTalkPhoneGeneral",
         .parse = ConfigSdk::Video_Talk_Phone_General_Parse,
         .size = sizeof(tagCFG_VIDEO_TALK_PHONE_SETTINGS),
         .nullTable = NullTable::Passes,
         .table = R"({"RingFile":"ring.wav","RingVolume":70,"SnapEnable":true})",
         .check = as<tagCFG_VIDEO_TALK_PHONE_SETTINGS>([](const auto& p) {
             // The file name, the volume and the snapshot flag are three kinds of value in one
             // flat object: text, a number and a boolean that is expected as 1.
             EXPECT_STREQ(p.szRingFile, "ring.wav");
             EXPECT_EQ(p.nRingVolume, 70);
             EXPECT_EQ(p.bSnapEnable, 1);
         })},
        {.name = "DefenceAreaDelay",
         .parse = ConfigSdk::DefenceAreaDelay_Parse,
         .size = sizeof(tagCFG_DEFENCEAREADELAY_INFO),
         .nullTable = NullTable::Fails,
         .untested = true,
         .clears = true,
         .objectPacket = true,
         .table = R"({"EnterDelay1":10,"EnterDelay2":20,"ExitDelay":30})",
         .check = as<tagCFG_DEFENCEAREADELAY_INFO>([](const auto& d) {
             EXPECT_EQ(d.nEnterDelay1, 10);
             // The three delays in the table are 10, 20 and 30, all different. If the second entry
             // delay were written to the exit delay, this field would hold 20 and the check would
             // fail.
             EXPECT_EQ(d.nExitDelay, 30);
         })},
        {.name = "AlarmShieldRule",
         .parse = ConfigSdk::AlarmShieldRule_Parse,
         .size = sizeof(tagCFG_ALARMSHIELDRULE_INFO),
         .nullTable = NullTable::Fails,
         .untested = true,
         .clears = true,
         .objectPacket = true,
         .table = R"({"HighFrequency":{"Period":60,"MaxCount":5}})",
         .check = as<tagCFG_ALARMSHIELDRULE_INFO>([](const auto& r) {
             // Both limits are nested under HighFrequency in the table and lie flat in the record,
             // so 60 and 5 arrive only if the parser opens that inner object.
             EXPECT_EQ(r.nPeriod, 60);
             EXPECT_EQ(r.nMaxCount, 5);
         })},
        {.name = "Ptz",
         .parse = ConfigSdk::Comm_PTZ_Parse,
         .size = sizeof(tagCFG_PTZ_DECODER_INFO),
         .nullTable = NullTable::Fails,
         .untested = true,
         .clears = true,
         .table = R"({"Enable":true,"ProtocolName":"PELCOD","Address":7,"Homing":[2,30]})",
         .check = as<tagCFG_PTZ_DECODER_INFO>([](const auto& d) {
             EXPECT_EQ(d.bEnable, 1);
             EXPECT_STREQ(d.szProtocolName, "PELCOD");
             // The table calls this member just Address, while the record names it as the
             // decoder's address. The number is copied as it stands.
             EXPECT_EQ(d.nDecoderAddress, 7);
             // Homing is a pair of bare numbers told apart by position. The first of [2,30] is the
             // preset, so 2 is expected here, and taking the wrong element would give 30.
             EXPECT_EQ(d.nHomingPreset, 2);
         })},
        {.name = "ECKConfig",
         .parse = ConfigSdk::ECK_Config_Parse,
         .size = sizeof(tagCFG_ECKCONFIG_INFO),
         .nullTable = NullTable::FailsZeroLength,
         .objectOnly = true,
         .table = R"({"WorkMode":"Export","StrobeMode":"Auto","LED":{"CustomData":"hello"}})",
         .check = as<tagCFG_ECKCONFIG_INFO>([](const auto& e) {
             // Work mode and strobe mode are both names in the table, and each has its own mapping
             // to numbers: "Export" gives 2 here and "Auto" gives 3 on the next line.
             EXPECT_EQ(e.emWorkMode, 2);
             EXPECT_EQ(e.emStrobeMode, 3);
             // The text is nested as CustomData inside LED, and the record joins the two levels
             // into one field name.
             EXPECT_STREQ(e.szLEDCustomData, "hello");
         })},
        {.name = "GuideScreen",
         .parse = ConfigSdk::Guide_Screen_Config_Parse,
         .size = sizeof(tagCFG_GUIDESCREEN_INFO),
         .nullTable = NullTable::FailsZeroLength,
         .objectOnly = true,
         .table = R"({"Text":"P2 full","Arrow":[{"Direction":"","Position":"","Roll":""}]})",
         .check = as<tagCFG_GUIDESCREEN_INFO>([](const auto& g) {
             EXPECT_STREQ(g.szText, "P2 full");
             // The count follows the length of the Arrow array, which has one element. The
             // direction, position and roll of that element aren't checked.
             EXPECT_EQ(g.nArrowNum, 1);
         })},
    };
    // The reference stays valid until static objects are destroyed at program exit, and the list
    // is const, so callers can keep references to single entries without copying them.
    return all;
}

}  // namespace object_answer_test
