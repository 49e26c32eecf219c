// The alarm-host names: alarm centres, serial peers with their attribute
// tables, extension, output and analog channels, capabilities, profiles with
// caller-owned channel lists, subsystems, timing, speed limits, voice alerts
// and the mobile network. Each mended fault has its row.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"

namespace {

namespace Json = NetSDK::Json;

// Drives the alarm-host names through the two public calls, JSON answer to C records with
// CLIENT_ParseData and records to JSON with CLIENT_PacketData. hostAnswer wraps a table in a
// reply, parseInto returns the result code together with the reported length, and packOf reads the
// packed text back so that tests compare members, not formatting. Tests often preset a record with
// odd bytes to tell a parser that clears its output from one that leaves it alone. Steps inside a
// test reuse the same record, so their order matters.
std::string hostAnswer(const std::string& table, const char* result = "true")
{
    return std::string(R"({"result":)") + result + R"(,"params":{"table":)" + table + "}}";
}

// Every byte is overwritten, so T must be a plain C record. It lives on the heap because a record
// that carries an alarm linkage runs to hundreds of kilobytes.
template <typename T>
std::unique_ptr<T> cleared()
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

// Parses into n records of T; the result and the returned length.
template <typename T>
std::pair<int, unsigned> parseInto(const char* name, const std::string& text, T* out, std::size_t n = 1)
{
    // The odd start value tells a call that never writes the length from one that writes 0 or the
    // right size.
    unsigned int ret = 0xDEAD;
    const int r = CLIENT_ParseData(name, text.c_str(), out, static_cast<unsigned>(sizeof(T) * n), &ret);
    return {r, ret};
}

// The size is in bytes and decides how many records are packed. The checks are EXPECT because
// ASSERT needs a void function; after a failure the caller still gets a value, perhaps a null one.
Json::Value packOf(const char* name, const void* in, std::size_t size)
{
    std::vector<char> text(1 << 21);
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              1)
        << name;
    Json::Value v;
    EXPECT_TRUE(ConfigSdk::ReadAnswer(text.data(), v)) << text.data();
    return v;
}

TEST(AlarmServer, BackupsReportTimeAndTheStaleCount)
{
    std::string backups = "[";
    for (int i = 0; i < 12; ++i) {
        backups += std::string(i ? "," : "") + R"({"Address":"10.0.0.)" + std::to_string(i) + R"(","Port":)" +
                   std::to_string(7000 + i) + "}";
    }
    backups += "]";
    const std::string table = R"({"Enable":true,"Protocol":"CID","Address":"centre","Port":9000,"UserName":"u",
        "ReportWeekDay":3,"ReportTime":"7:5:9","BackupAlarmServers":)" +
                              backups + "}";
    auto g = cleared<tagCFG_ALARMSERVER_GROUP_INFO>();
    auto [r, ret] = parseInto("AlarmServer", hostAnswer(table), g.get());
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof *g);
    EXPECT_EQ(g->nBackupAlarmServerNum, 8);
    EXPECT_STREQ(g->stuBackupAlarmServer[7].szAddress, "10.0.0.7");
    // The time "7:5:9" is split into three numbers and packed again with two digits each, as
    // "07:05:09".
    EXPECT_EQ(g->stuMainServer.nReportHour, 7);
    EXPECT_EQ(g->stuMainServer.nReportMinute, 5);
    EXPECT_EQ(g->stuMainServer.nReportSecond, 9);
    // A caller's count left from an earlier answer is replaced, not added to:
    // it used to reach 16 and the packet then read past the eight entries.
    ASSERT_EQ(parseInto("AlarmServer", hostAnswer(table), g.get()).first, 1);
    EXPECT_EQ(g->nBackupAlarmServerNum, 8);
    const Json::Value v = packOf("AlarmServer", g.get(), sizeof *g);
    EXPECT_EQ(v["ReportTime"].asString(), "07:05:09");
    EXPECT_EQ(v["BackupAlarmServers"].size(), 8u);
    EXPECT_EQ(v["BackupAlarmServers"][3]["Port"].asInt(), 7003);
    // A null table: one structure, nothing written.
    auto untouched = cleared<tagCFG_ALARMSERVER_GROUP_INFO>();
    // The fill is neither zero nor a believable count, so clearing would show as well as writing;
    // four such bytes read back as 0x5A5A5A5A.
    std::memset(untouched.get(), 0x5A, sizeof *untouched);
    auto [r2, ret2] = parseInto("AlarmServer", hostAnswer("null"), untouched.get());
    EXPECT_EQ(r2, 1);
    EXPECT_EQ(ret2, sizeof *untouched);
    EXPECT_EQ(untouched->nBackupAlarmServerNum, 0x5A5A5A5A);
}

TEST(PstnAlarmServer, NamesWithoutCaseAndMissingServers)
{
    auto g = cleared<tagCFG_PSTN_ALARMSERVER_GROUP_INFO>();
    const std::string table =
        R"({"Enable":true,"Servers":[{"Name":"a","Protocol":"cid","Mode":"dtmf 10/s","TryCount":3},{"Mode":"Pulse"}]})";
    ASSERT_EQ(parseInto("PSTNAlarmServer", hostAnswer(table), g.get()).first, 1);
    EXPECT_EQ(g->nServerCount, 2);
    // The lower-case "cid" and "dtmf 10/s" find their codes, and packing writes the table's own
    // spelling, not the caller's.
    EXPECT_EQ(g->stuServers[0].emProtocol, 1);
    EXPECT_EQ(g->stuServers[0].emMode, 2);
    // "Pulse" ends as code 0, which packs as an empty text, so that word does not survive the
    // round trip.
    EXPECT_EQ(g->stuServers[1].emMode, 0);
    const Json::Value v = packOf("PSTNAlarmServer", g.get(), sizeof *g);
    EXPECT_EQ(v["Servers"][0]["Protocol"].asString(), "CID");
    EXPECT_EQ(v["Servers"][0]["Mode"].asString(), "DTMF 10/S");
    EXPECT_EQ(v["Servers"][1]["Mode"].asString(), "");
    // A table without "Servers" fails the parse, yet packing a record with a count of 0 succeeds
    // and gives no server list.
    EXPECT_EQ(parseInto("PSTNAlarmServer", hostAnswer(R"({"Enable":true})"), g.get()).first, 0);
    g->nServerCount = 0;
    EXPECT_TRUE(packOf("PSTNAlarmServer", g.get(), sizeof *g)["Servers"].isNull());
}

TEST(SerialPeers, AttributeTablesAndShapes)
{
    struct Case {
        const char* attribute;
        // These are table indices, not values: 9600 is index 5, 8 data bits index 3 and "Even"
        // index 2. An element with no match keeps the index it had: 14400, 9, "even" and "3" all
        // leave 1, since parity is matched with case. A missing element, or an attribute that is a
        // text and not an array, changes nothing either.
        int baud, dataBit, parity, stopBit;
    };
    // Indices start at 1 so that an unchanged index is visible.
    const Case cases[] = {
        {R"([9600,8,"Even","1"])", 5, 3, 2, 0},
        {R"([14400,9,"even","3"])", 1, 1, 1, 1},
        {R"([115200,5,"None","1.5"])", 9, 0, 0, 1},
        {R"([300])", 0, 1, 1, 1},
        {R"("9600")", 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attribute);
        // The box is read through the keyboard's structure, which works only while both records
        // have the same layout.
        for (const char* name : {"AlarmKeyboard", "ExAlarmBox"}) {
            auto k = cleared<tagCFG_ALARMKEYBOARD_INFO>();
            k->stuCommAttr = {1, 1, 1, 1};
            const std::string table =
                std::string(R"({"Enable":true,"Port":2,"Address":7,"Attribute":)") + c.attribute + "}";
            ASSERT_EQ(parseInto(name, hostAnswer(table), k.get()).first, 1);
            EXPECT_EQ(k->stuCommAttr.byBaudRate, c.baud);
            EXPECT_EQ(k->stuCommAttr.byDataBit, c.dataBit);
            EXPECT_EQ(k->stuCommAttr.byParity, c.parity);
            EXPECT_EQ(k->stuCommAttr.byStopBit, c.stopBit);
        }
    }
    // Five objects into room for two: two read.
    std::vector<tagCFG_ALARMKEYBOARD_INFO> two(2);
    auto [r, ret] = parseInto("AlarmKeyboard", hostAnswer(R"([{"Port":1},{"Port":2},{},{},{}])"), two.data(), 2);
    EXPECT_EQ(r, 1);
    // The length counts the two records filled, not the five entries in the answer.
    EXPECT_EQ(ret, 2 * sizeof(tagCFG_ALARMKEYBOARD_INFO));
    EXPECT_EQ(two[1].nPort, 2);
    // One record: the keyboard a bare object, the box an array of one.
    EXPECT_TRUE(packOf("AlarmKeyboard", &two[0], sizeof two[0]).isObject());
    EXPECT_TRUE(packOf("ExAlarmBox", &two[0], sizeof two[0]).isArray());
    // Out-of-range indices leave their elements out (null before a later one).
    two[0].stuCommAttr = {9, 1, 3, 0};  // data bits, stop bits, parity, baud
    // Data bits 9 and parity 3 lie outside their tables, while baud 0 is 300 and stop bits 1 is
    // "1.5". The nulls hold places 1 and 2, because a reader finds each setting by its position.
    const Json::Value a = packOf("AlarmKeyboard", &two[0], sizeof two[0])["Attribute"];
    EXPECT_EQ(a[0].asInt(), 300);
    EXPECT_TRUE(a[1].isNull());
    EXPECT_TRUE(a[2].isNull());
    EXPECT_EQ(a[3].asString(), "1.5");
}

// Text that is not JSON, a false reply or a null table used to answer 1 with
// nothing read for these names; they fail now, the records untouched.
TEST(AlarmHostFaults, UnreadAnswersFail)
{
    struct Case {
        const char* name;
        std::size_t size;
    };
    const Case names[] = {
        {"AlarmKeyboard", sizeof(tagCFG_ALARMKEYBOARD_INFO)},    {"ExAlarmBox", sizeof(tagCFG_EXALARMBOX_INFO)},
        {"AnalogAlarm", sizeof(tagCFG_ANALOGALARM_INFO)},        {"SnapLinkage", sizeof(tagCFG_SNAPLINKAGE_INFO)},
        {"AlarmSubSystem", sizeof(tagCFG_ALARM_SUBSYSTEM_INFO)},
    };
    // Four ways to have nothing to read: text that does not parse, a false result despite a table,
    // a null table, and a table that is a plain number.
    const std::string answers[] = {"not json", hostAnswer("{}", "false"), hostAnswer("null"), hostAnswer("5")};
    for (const Case& c : names) {
        for (const std::string& a : answers) {
            SCOPED_TRACE(std::string(c.name) + " " + a);
            // The whole record is compared with this fill, so even clearing it before failing
            // would count as a change. ExAlarm and DefenceAreaDelay behave the other way and clear
            // their output first.
            std::vector<unsigned char> out(c.size, 0x77);
            unsigned int ret = 3;
            EXPECT_EQ(CLIENT_ParseData(c.name, a.c_str(), out.data(), static_cast<unsigned>(c.size), &ret), 0);
            EXPECT_TRUE(ret == 3u || ret == 0u) << ret;  // never a length of bytes not read
            EXPECT_EQ(out, std::vector<unsigned char>(c.size, 0x77));
        }
    }
}

TEST(ExAlarm, CodesChannelAndClearedOutput)
{
    auto a = cleared<tagCFG_ALARMIN_INFO>();
    // The fill shows that the parser clears the record itself: members the answer lacks, such as
    // the channel and the slot, must come out as 0, not 0x33333333.
    std::memset(a.get(), 0x33, sizeof *a);
    const std::string text = R"({"params":{"table":{"Enable":true,"Name":"door","SensorType":"nc","ID":"id-1",
        "EnableControl":"DisableOnce","SenseMethod":"GasSensor","DefenceAreaType":"Fire","EnableDelay":4}}})";
    auto [r, ret] = parseInto("ExAlarm", text, a.get());
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof *a);
    EXPECT_EQ(a->nChannelID, 0);  // no "channel": cleared
    EXPECT_EQ(a->nSensorType, 0);
    EXPECT_EQ(a->bIDValid, 1);
    EXPECT_EQ(a->emEnableControl, 2);
    EXPECT_EQ(a->emSenseMethod, 2);
    // "Fire" reads as code 0, and a code of 0 is left out when packing, so the member is missing
    // below; code 2 is written as "Delay".
    EXPECT_EQ(a->emDefenceAreaType, 0);
    EXPECT_EQ(a->nSlot, 0);
    const Json::Value v = packOf("ExAlarm", a.get(), sizeof *a);
    EXPECT_FALSE(v.isMember("DefenceAreaType"));
    EXPECT_FALSE(v.isMember("Pole"));
    EXPECT_EQ(v["SensorType"].asString(), "NC");
    EXPECT_EQ(v["SenseMethod"].asString(), "GasSensor");
    a->emDefenceAreaType = 2;
    EXPECT_EQ(packOf("ExAlarm", a.get(), sizeof *a)["DefenceAreaType"].asString(), "Delay");
    // The channel number stands beside the table under "params", not inside it.
    ASSERT_EQ(parseInto("ExAlarm", R"({"params":{"channel":3,"table":{"SensorType":"NO"}}})", a.get()).first, 1);
    EXPECT_EQ(a->nChannelID, 3);
    EXPECT_EQ(a->nSensorType, 1);
    // "result" is not looked at: a false reply with its table is read; one
    // without its table fails and leaves the output cleared.
    EXPECT_EQ(parseInto("ExAlarm", hostAnswer(R"({"Name":"kept"})", "false"), a.get()).first, 1);
    EXPECT_STREQ(a->szName, "kept");
    EXPECT_EQ(parseInto("ExAlarm", R"({"result":false,"params":{"channel":3}})", a.get()).first, 0);
    // The failing answer does name channel 3, but the record still shows 0: without a table the
    // channel is not kept, and the name from the step before is gone too.
    EXPECT_EQ(a->nChannelID, 0);
    EXPECT_EQ(a->szName[0], 0);
}

TEST(AlarmOutputs, ExtensionOutputsAndLevels)
{
    tagCFG_EXALARMOUTPUT_INFO x{};
    // This name refuses an array as its table, even one with a single well-formed object.
    EXPECT_EQ(parseInto("ExAlarmOut", hostAnswer(R"([{"Mode":1}])"), &x).first, 0);
    auto [r, ret] = parseInto("ExAlarmOut", hostAnswer("null"), &x);
    // A null table succeeds here with a length of 0, whereas AlarmServer reports one whole
    // structure for it. A caller must look at the length as well as the result.
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ret, 0u);

    std::vector<tagCFG_ALARMOUT_INFO> two(2);
    auto [r2, ret2] = parseInto("AlarmOut", hostAnswer(R"([{"Name":"a","Level1":2},{"Level2":5},{}])"), two.data(), 2);
    ASSERT_EQ(r2, 1);
    EXPECT_EQ(ret2, 2 * sizeof(tagCFG_ALARMOUT_INFO));
    // Numbers missing from the answer read as -1. For the second level a separate flag says
    // whether it was present, and packing follows that flag.
    EXPECT_EQ(two[0].nSlot, -1);
    EXPECT_EQ(two[0].bLevel2Valid, 0);
    EXPECT_EQ(two[0].nLevel2, -1);
    EXPECT_EQ(two[1].bLevel2Valid, 1);
    EXPECT_EQ(two[1].nLevel2, 5);
    const Json::Value one = packOf("AlarmOut", &two[0], sizeof two[0]);
    // The slot is written even at -1, while "Level2" is left out when its valid flag is 0.
    EXPECT_EQ(one["Slot"].asInt(), -1);
    EXPECT_FALSE(one.isMember("Level2"));
    const Json::Value both = packOf("AlarmOut", two.data(), 2 * sizeof two[0]);
    ASSERT_TRUE(both.isArray());
    EXPECT_EQ(both[1]["Level2"].asInt(), 5);
    // Exactly one record is an object; any other length an array, also of
    // one record and a part of another.
    struct Shape {
        const char* name;
        std::size_t size;
    };
    for (const Shape& c : {Shape{"AlarmOut", sizeof(tagCFG_ALARMOUT_INFO)},
                           Shape{"AlarmKeyboard", sizeof(tagCFG_ALARMKEYBOARD_INFO)},
                           Shape{"SnapLinkage", sizeof(tagCFG_SNAPLINKAGE_INFO)}}) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> bytes(2 * c.size, 0);
        bytes[0] = 1;  // a snapshot linkage with one channel (a count of 0 writes no member)
        EXPECT_TRUE(packOf(c.name, bytes.data(), c.size).isObject());
        // The record count is the length divided by the record size, rounded down, so one and a
        // half records give one entry. The buffer holds two full records, which keeps the odd
        // length inside it.
        const Json::Value partial = packOf(c.name, bytes.data(), c.size + c.size / 2);
        ASSERT_TRUE(partial.isArray());
        EXPECT_EQ(partial.size(), 1u);
    }
}

TEST(AnalogAlarm, LimitsModeDigitsAndEveryRecordWritten)
{
    std::vector<tagCFG_ANALOGALARM_INFO> two(2);
    std::memset(two.data(), 0, sizeof(two[0]) * 2);
    const std::string table = R"([{"AlarmLimit":[1.5,2.5,3.5],"Mode":101,"SenseMethod":"nothing","Name":"t"},
        {"Mode":7,"Name":"second","EventHandler":{"RecordEnable":true}}])";
    auto [r, ret] = parseInto("AnalogAlarm", hostAnswer(table), two.data(), 2);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, 2 * sizeof two[0]);
    const tagCFG_ANALOGALARM_INFO& a = two[0];
    EXPECT_EQ(a.nAlarmLimitNum, 3);
    EXPECT_FLOAT_EQ(a.fLimit[2], 3.5f);
    EXPECT_FLOAT_EQ(a.fLimit[3], 0.0f);
    // Mode is a decimal number whose digits act as bits, one for each limit: 101 with three limits
    // gives binary 101, which is 0x5, and packs back as 101.
    EXPECT_EQ(a.byMode, 0x5);
    // An unknown sense method is stored as -1, and packing then leaves the member out.
    EXPECT_EQ(a.emSenseMethod, -1);
    EXPECT_EQ(two[1].byMode, 0);  // no limits: no mode bits
    const Json::Value one = packOf("AnalogAlarm", &two[0], sizeof two[0]);
    EXPECT_EQ(one["Mode"].asInt(), 101);
    EXPECT_EQ(one["AlarmLimit"].size(), 3u);
    EXPECT_FALSE(one.isMember("SenseMethod"));
    // The second record had Mode 7 but no limits, so its bits are 0 and the number 0 is written.
    EXPECT_EQ(packOf("AnalogAlarm", &two[1], sizeof two[1])["Mode"].asInt(), 0);
    // Two records are both written (only the first used to be).
    const Json::Value both = packOf("AnalogAlarm", two.data(), 2 * sizeof two[0]);
    ASSERT_TRUE(both.isArray());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1]["Name"].asString(), "second");
}

TEST(SnapLinkage, ListsAtTheirLimitAndAMissingList)
{
    std::string channels = "[";
    // Each channel number equals its position, so with 256 places the last one kept is 255 and the
    // other 44 are dropped.
    for (int i = 0; i < 300; ++i) {
        channels += std::string(i ? "," : "") + std::to_string(i);
    }
    channels += "]";
    std::vector<tagCFG_SNAPLINKAGE_INFO> two(2);
    ASSERT_EQ(parseInto("SnapLinkage", hostAnswer(R"({"AnalogAlarm":)" + channels + "}"), two.data()).first, 1);
    EXPECT_EQ(two[0].nAnalogAlarmNum, 256);
    EXPECT_EQ(two[0].anAnalogAlarm[255], 255);
    std::memset(two.data(), 0, sizeof(two[0]) * 2);
    // In an array, an entry without its list fails the whole call, but the entry before it has
    // already been stored. A failed parse can therefore leave records partly filled.
    EXPECT_EQ(parseInto("SnapLinkage", hostAnswer(R"([{"AnalogAlarm":[4]},{}])"), two.data(), 2).first, 0);
    EXPECT_EQ(two[0].nAnalogAlarmNum, 1);
    // A lone channel without a list: a record with no channels.
    two[0].nAnalogAlarmNum = 9;
    auto [r, ret] = parseInto("SnapLinkage", hostAnswer("{}"), two.data());
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof two[0]);
    // The 9 set beforehand must be replaced: a stale count would make the packer write channels
    // that the answer never gave.
    EXPECT_EQ(two[0].nAnalogAlarmNum, 0);
    EXPECT_TRUE(packOf("SnapLinkage", two.data(), sizeof two[0]).isNull());
}

TEST(AlarmHostCaps, ResultTestsAndLists)
{
    auto c = cleared<tagCFG_EXALARM_CAPS_INFO>();
    // The lists hold the awkward shapes on purpose: an unknown method name, a number where a list
    // of methods belongs, and ten protocols for eight places.
    const std::string caps = R"({"AlarmIn":8,"DefenceAreaTypes":["Intime","Fire","Fullday"],
        "SupportSenseMethod":[["GasSensor","nothing"],5,["DoorMagnetism"]],
        "ProtocolList":["QX_AlarmBox","a","b","c","d","e","f","g","h","i"]})";
    struct Case {
        std::string text;
        int result;
    };
    // Only an explicit false refuses the reply; the text "TRUE" and a missing result both pass.
    const Case cases[] = {
        {R"({"result":true,"params":{"caps":)" + caps + "}}", 1},
        {R"({"result":"TRUE","params":{"caps":)" + caps + "}}", 1},
        {R"({"params":{"caps":)" + caps + "}}", 1},
        {R"({"result":false,"params":{"caps":)" + caps + "}}", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(parseInto("alarm.getExAlarmCaps", k.text, c.get()).first, k.result);
    }
    // The last row above fails, so the first answer is parsed again to give the list checks a
    // record that was surely read.
    ASSERT_EQ(parseInto("alarm.getExAlarmCaps", cases[0].text, c.get()).first, 1);
    EXPECT_EQ(c->nDefenceAreaTypeNum, 3);
    EXPECT_EQ(c->emDefenceAreaTypes[0], 1);
    EXPECT_EQ(c->emDefenceAreaTypes[1], 0);
    EXPECT_EQ(c->emDefenceAreaTypes[2], 3);
    // The number 5 between the two lists still takes a place, with no methods in it, so the third
    // list stays at index 2.
    EXPECT_EQ(c->nSupportSenseMethodNum, 3);
    EXPECT_EQ(c->stuSupportSenseMethod[0].nMethodNum, 2);
    // An unknown method counts towards the number and holds -1, which keeps later methods at their
    // positions.
    EXPECT_EQ(c->stuSupportSenseMethod[0].emMethods[1], -1);
    EXPECT_EQ(c->stuSupportSenseMethod[1].nMethodNum, 0);
    EXPECT_EQ(c->stuSupportSenseMethod[2].emMethods[0], 0);
    EXPECT_EQ(c->nExAlarmBoxProtocolNum, 8);
    EXPECT_EQ(c->emExAlarmBoxProtocols[0], 1);
    std::memset(c.get(), 0x11, sizeof *c);
    // Null capabilities succeed and clear the record: the 0x11 fill is gone from the count.
    ASSERT_EQ(parseInto("alarm.getExAlarmCaps", R"({"params":{"caps":null}})", c.get()).first, 1);
    EXPECT_EQ(c->nAlarmInCount, 0);
    // The same memory serves for the analog capabilities, as only the result codes are checked.
    // parseInto passes the analog structure's size, so the first structure must be at least that
    // large.
    tagCFG_ANALOGALARM_CAPS_INFO* a = reinterpret_cast<tagCFG_ANALOGALARM_CAPS_INFO*>(c.get());
    // The analog capabilities read "result" with the converter's boolean read
    // (a number not 0, a text not empty); absent passes, false and 0 fail.
    struct Reply {
        const char* text;
        int result;
    };
    for (const Reply& k : {Reply{R"({"result":1,"params":{"caps":{"LocalAnalogs":2}}})", 1},
                           Reply{R"({"result":"true","params":{"caps":{}}})", 1},
                           Reply{R"({"params":{"caps":{}}})", 1},
                           Reply{R"({"result":0,"params":{"caps":{}}})", 0},
                           Reply{R"({"result":false,"params":{"caps":{}}})", 0}}) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(parseInto("AnalogAlarm.getCaps", k.text, a).first, k.result);
    }
}

TEST(CommGlobal, ProfilesAndCallerOwnedLists)
{
    int32_t four[4] = {};
    auto g = cleared<tagCFG_COMMGLOBAL_INFO>();
    // The caller states the room and lends the memory before parsing; the record holds only the
    // pointer, so the array must outlive each parse and pack that uses it.
    g->stuProfiles[0].nAlarmInChannelNum = 4;
    g->stuProfiles[0].pnAlarmInChannels = four;
    const std::string table = R"({"AlarmEnable":true,"CurrentProfile":"Whole","Profiles":[
        {"Name":"AtHome","AlarmInChannels":[1,2,3,4,5,6,7,8,9,10]},{"Name":"Whole","AlarmInChannels":[1]}]})";
    ASSERT_EQ(parseInto("CommGlobal", hostAnswer(table), g.get()).first, 1);
    EXPECT_EQ(g->emCurrentProfile, 3);
    EXPECT_EQ(g->nProfileNum, 2);
    EXPECT_EQ(g->stuProfiles[0].emName, 2);
    // Ten channels are offered for four places: four are written, the count stays 4, and the
    // returned number is 10, which tells the caller how much room a full read needs.
    EXPECT_EQ(g->stuProfiles[0].nAlarmInChannelNum, 4);
    EXPECT_EQ(g->stuProfiles[0].nRetAlarmInChannelNum, 10);
    EXPECT_EQ(four[3], 4);
    // "Whole" reads as 3 for the current profile but leaves 0 as this profile's own name, so the
    // code is set by hand before packing.
    EXPECT_EQ(g->stuProfiles[1].emName, 0);
    EXPECT_EQ(g->stuProfiles[1].nAlarmInChannelNum, 0);  // no list of the caller's
    // Without a list from the caller even the returned number stays 0, although the answer has one
    // channel.
    EXPECT_EQ(g->stuProfiles[1].nRetAlarmInChannelNum, 0);
    g->stuProfiles[1].emName = 3;
    const Json::Value v = packOf("CommGlobal", g.get(), sizeof *g);
    // Every profile code read is written back (only two used to be).
    EXPECT_EQ(v["CurrentProfile"].asString(), "Whole");
    EXPECT_EQ(v["Profiles"][1]["Name"].asString(), "Whole");
    // Packing goes by the caller's count of 4. Using the returned 10 would read past the end of
    // the array.
    EXPECT_EQ(v["Profiles"][0]["AlarmInChannels"].size(), 4u);
    EXPECT_TRUE(v["Profiles"][1]["AlarmInChannels"].isNull());
    // A code without a name in the table gives a null member, not a failure.
    g->emCurrentProfile = 9;
    EXPECT_TRUE(packOf("CommGlobal", g.get(), sizeof *g)["CurrentProfile"].isNull());
}

TEST(AlarmSubSystem, LimitsRoomAndPublicList)
{
    std::string zones = "[";
    for (int i = 0; i < 300; ++i) {
        zones += std::string(i ? "," : "") + std::to_string(i);
    }
    zones += "]";
    std::vector<tagCFG_ALARM_SUBSYSTEM_INFO> two(2);
    const std::string table = R"([{"Name":"s1","Zone":)" + zones +
                              R"(,"IsPublic":false,"PublicSubSystem":[1,2,3,4,5,6,7,8,9,10,11,12]},{"Name":"s2"},{}])";
    auto [r, ret] = parseInto("AlarmSubSystem", hostAnswer(table), two.data(), 2);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, 2 * sizeof two[0]);
    // 300 zones are cut to 256 and twelve public subsystems to 8; the third entry of the answer
    // has no record to go to and is dropped.
    EXPECT_EQ(two[0].nZoneNum, 256);
    EXPECT_EQ(two[0].nPublicSubSystemNum, 8);
    EXPECT_EQ(two[1].nZoneNum, 0);
    two[0].nPublicSubSystemNum = 3;
    const Json::Value one = packOf("AlarmSubSystem", &two[0], sizeof two[0]);
    // The list of public subsystems was read although "IsPublic" is false, but it is packed only
    // when the flag is set. The count of 3 then decides how many are written.
    EXPECT_FALSE(one.isMember("PublicSubSystem"));
    EXPECT_EQ(one["Zone"].size(), 256u);
    two[0].bIsPublic = 1;
    EXPECT_EQ(packOf("AlarmSubSystem", &two[0], sizeof two[0])["PublicSubSystem"].size(), 3u);
    // Both records written (only the first used to be).
    const Json::Value both = packOf("AlarmSubSystem", two.data(), 2 * sizeof two[0]);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1]["Name"].asString(), "s2");
    EXPECT_FALSE(both[1].isMember("Zone"));
}

TEST(HostTiming, DelaysShieldRuleAndSampling)
{
    // Values other than 0 at the start show which members the parser clears: the answer gives two
    // of the three delays, and the missing exit delay must become 0, not stay 3.
    tagCFG_DEFENCEAREADELAY_INFO d{1, 2, 3};
    auto [r, ret] = parseInto("DefenceAreaDelay", hostAnswer(R"({"EnterDelay1":5,"EnterDelay2":6})"), &d);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof d);  // the bytes filled (never written before)
    EXPECT_EQ(d.nExitDelay, 0);
    d = {1, 2, 3};
    // A null table fails here and still clears the record, so the caller's earlier delays are
    // lost.
    EXPECT_EQ(parseInto("DefenceAreaDelay", hostAnswer("null"), &d).first, 0);
    EXPECT_EQ(d.nEnterDelay1, 0);
    // "result" is not looked at: a false reply with its table is read; one
    // without it fails with the output cleared.
    d = {1, 2, 3};
    EXPECT_EQ(parseInto("DefenceAreaDelay", hostAnswer(R"({"ExitDelay":9})", "false"), &d).first, 1);
    EXPECT_EQ(d.nExitDelay, 9);
    EXPECT_EQ(d.nEnterDelay1, 0);
    tagCFG_ALARMSHIELDRULE_INFO f{4, 5};
    EXPECT_EQ(parseInto("AlarmShieldRule", hostAnswer(R"({"HighFrequency":{"MaxCount":2}})", "false"), &f).first, 1);
    EXPECT_EQ(f.nMaxCount, 2);
    // The answer gives only the count, so the period falls to 0 and does not keep the caller's 5.
    EXPECT_EQ(f.nPeriod, 0);
    f = {4, 5};
    EXPECT_EQ(parseInto("AlarmShieldRule", R"({"result":false})", &f).first, 0);
    EXPECT_EQ(f.nPeriod, 0);
    d = {1, 2, 3};
    EXPECT_EQ(parseInto("DefenceAreaDelay", "", &d).first, 0);
    EXPECT_EQ(d.nEnterDelay1, 0);  // an empty text is no JSON: the output stays cleared
    tagCFG_ALARMSHIELDRULE_INFO s{};
    auto [r2, ret2] = parseInto("AlarmShieldRule", R"({"params":{"table":{"HighFrequency":{"Period":60}}}})", &s);
    EXPECT_EQ(r2, 1);
    EXPECT_EQ(ret2, sizeof s);
    EXPECT_EQ(s.nPeriod, 60);
    // A count that was never in the answer is still written, as 0.
    EXPECT_EQ(packOf("AlarmShieldRule", &s, sizeof s)["HighFrequency"]["MaxCount"].asInt(), 0);
    tagCFG_SENSORSAMPLING_INFO p{7, 8};
    auto [r3, ret3] = parseInto("SensorSampling", hostAnswer("null"), &p);
    EXPECT_EQ(r3, 1);
    EXPECT_EQ(ret3, sizeof p);
    // Here a null table succeeds with the full length and keeps the caller's values, the opposite
    // of DefenceAreaDelay. The length alone does not prove that anything was read.
    EXPECT_EQ(p.nDetectionPeriod, 7);
}

TEST(VehicleLists, LimitsTimesAndNullRecords)
{
    auto t = cleared<tagCFG_TIMESPEEDLIMIT_INFO>();
    std::string items = "[";
    // Twenty limits meet sixteen places. The speed is 60 plus the position, so the last one kept,
    // at index 15, is 75.
    for (int i = 0; i < 20; ++i) {
        items += std::string(i ? "," : "") + R"({"Enable":true,"DaySpeedLimit":)" + std::to_string(60 + i) +
                 R"(,"BeginDay":{"Month":3,"Day":1},"DayTime":"1 06:00:00-18:00:00"})";
    }
    items += "]";
    ASSERT_EQ(parseInto("TimeSpeedLimit", hostAnswer(items), t.get()).first, 1);
    EXPECT_EQ(t->nTimeSpeedLimitNum, 16);
    EXPECT_EQ(t->stuTimeSpeedLimit[15].nDaySpeedLimit, 75);
    EXPECT_EQ(t->stuTimeSpeedLimit[0].stuDayTime.nEndHour, 18);
    EXPECT_EQ(packOf("TimeSpeedLimit", t.get(), sizeof *t)[0]["DayTime"].asString(), "1 06:00:00-18:00:00");

    auto v = cleared<tagCFG_VOICEALERT_INFO>();
    std::string alerts = "[";
    for (int i = 0; i < 70; ++i) {
        alerts += std::string(i ? "," : "") + R"({"Time":"7:30","Text":"slow down"})";
    }
    alerts += "]";
    ASSERT_EQ(parseInto("VoiceAlert", hostAnswer(alerts), v.get()).first, 1);
    // Seventy alerts are cut to 64, so index 63 is the last that can be packed; its time "7:30"
    // comes back as "07:30".
    EXPECT_EQ(v->nVoiceAlertNum, 64);
    EXPECT_EQ(v->stuVoiceAlert[0].nHour, 7);
    EXPECT_EQ(v->stuVoiceAlert[0].nMinute, 30);
    EXPECT_EQ(packOf("VoiceAlert", v.get(), sizeof *v)[63]["Time"].asString(), "07:30");

    // A null or short record is refused (it used to write "null" and succeed);
    // a whole record with no entries still writes the null table.
    char out[64];
    EXPECT_EQ(CLIENT_PacketData("TimeSpeedLimit", nullptr, sizeof *t, out, sizeof out), 0);
    // One byte less than the structure is enough to be refused, so callers must pass the full
    // size.
    EXPECT_EQ(CLIENT_PacketData("VoiceAlert", v.get(), sizeof *v - 1, out, sizeof out), 0);
    v->nVoiceAlertNum = 0;
    ASSERT_EQ(CLIENT_PacketData("VoiceAlert", v.get(), sizeof *v, out, sizeof out), 1);
    // The text ends with a newline, which the comparison has to include.
    EXPECT_STREQ(out, "null\n");
}

TEST(Wireless, AccessPointTacticsAndUnsignedTraffic)
{
    auto w = cleared<tagCFG_WIRELESS_INFO>();
    // The access point is set before the parse and must still be 1 after it; packing then writes
    // no "APN" member for that code.
    w->emAPN = 1;
    const std::string table = R"({"3G":{"Enable":true,"APN":"OTHER","Day3GFluxTactic":"ByTime",
        "Day3GFluxUp":4000000000,"Day3GFluxUse":3000000000,"Day3GFluxAction":"3GNetDown",
        "TimeSection":[["1 00:00:00-23:59:59"]]}})";
    auto [r, ret] = parseInto("Wireless", hostAnswer(table), w.get());
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof *w);
    EXPECT_EQ(w->emAPN, 1);
    // 4000000000 is above 2147483647, the largest signed 32-bit number, so it fits only an
    // unsigned field.
    EXPECT_EQ(w->dwDay3GFluxUp, 4000000000u);
    EXPECT_EQ(w->emDay3GFluxTactic, 1);
    const Json::Value v = packOf("Wireless", w.get(), sizeof *w)["3G"];
    EXPECT_FALSE(v.isMember("APN"));
    // Written back unsigned, as read (it used to come back negative).
    EXPECT_EQ(v["Day3GFluxUp"].asUInt(), 4000000000u);
    EXPECT_EQ(v["Day3GFluxUse"].asUInt(), 3000000000u);
    EXPECT_EQ(v["Day3GFluxAction"].asString(), "3GNetDown");
    // The answer holds one day with one period, but packing always writes the whole week of seven.
    EXPECT_EQ(v["TimeSection"].size(), 7u);
    std::memset(w.get(), 0x44, sizeof *w);
    auto [r2, ret2] = parseInto("Wireless", hostAnswer("null"), w.get());
    EXPECT_EQ(r2, 1);
    EXPECT_EQ(ret2, sizeof *w);
    // A null table reports success and the full length, yet the fill is still there, so the parser
    // neither cleared nor wrote this member.
    EXPECT_EQ(w->nKeepAlive, 0x44444444);
}

}  // namespace
