// The alarm events that are a switch and a linkage: each name's reading
// rules, the power-fault list, the emergency-call names and the
// supervisory-control devices as one object or an array.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/transport/platform/LogManager.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace Json = NetSDK::Json;

// Both arguments are pasted in as raw JSON, so a string table must bring its own quotes, as in
// answerOf("\"text\""), and "null" or "5" give a table of that JSON type.
std::string answerOf(const std::string& table, const char* result = "true")
{
    return std::string(R"({"result":)") + result + R"(,"params":{"table":)" + table + "}}";
}

// T must be a plain record, because its bytes are overwritten directly. The memset covers the
// padding too, so a test starts from the same bytes on every run.
template <typename T>
std::unique_ptr<T> zeroed()
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

// Packs the record and reads the text back, so that callers compare members and types rather than
// spacing. The checks are EXPECT because ASSERT cannot be used in a function that returns a value;
// after a failure the caller still goes on with whatever was read.
Json::Value packedValue(const char* name, const void* in, std::size_t size)
{
    std::vector<char> text(1 << 20);
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              1);
    Json::Value v;
    EXPECT_TRUE(ConfigSdk::ReadAnswer(text.data(), v));
    return v;
}

// One record is carried through all the parses of a name without being zeroed again, so what an
// earlier reply left behind shows which rule the name follows. The order of the calls therefore
// matters.
TEST(LinkedEvents, EachNameReadsByItsOwnRules)
{
    struct Case {
        const char* name;
        bool replyChecked;  // a refused reply fails
        bool clears;        // the output is cleared first
        bool enableAlways;  // an absent "Enable" reads false
    };
    const Case cases[] = {
        {"ChassisIntrusion", true, false, true},      {"Emergency", true, false, true},
        {"BatteryLowPowerAlarm", true, false, false}, {"MacConflict", false, true, false},
        {"PSTNBreakLine", false, true, false},        {"ParkingCard", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = zeroed<tagCFG_LINKED_ALARM_INFO>();
        unsigned int ret = 0;
        // Leaves Enable at 1 and Delay at 3, the old values that the next parse either keeps or
        // wipes.
        ASSERT_EQ(CLIENT_ParseData(c.name, answerOf(R"({"Enable":true,"EventHandler":{"Delay":3}})").c_str(), r.get(),
                                   sizeof *r, &ret),
                  1);
        EXPECT_EQ(ret, sizeof *r);
        EXPECT_EQ(r->bEnable, 1);
        EXPECT_EQ(r->stuEventHandler.nDelay, 3);
        ASSERT_EQ(CLIENT_ParseData(c.name, answerOf("{}").c_str(), r.get(), sizeof *r, &ret), 1);
        // With an empty table, "MacConflict" ends at 0 and 0 because the output is cleared,
        // "Emergency" at 0 and 3 because only the switch is rewritten, and "BatteryLowPowerAlarm"
        // keeps 1 and 3.
        EXPECT_EQ(r->bEnable, c.enableAlways || c.clears ? 0 : 1);
        EXPECT_EQ(r->stuEventHandler.nDelay, c.clears ? 0 : 3);
        EXPECT_EQ(CLIENT_ParseData(c.name, answerOf("{}", "false").c_str(), r.get(), sizeof *r, &ret),
                  c.replyChecked ? 0 : 1);
        // 5 is a marker no parse here would return. A null table fails for every name, but the
        // clearing ones leave the length untouched while the others set it to 0.
        ret = 5;
        EXPECT_EQ(CLIENT_ParseData(c.name, answerOf("null").c_str(), r.get(), sizeof *r, &ret), 0);
        EXPECT_EQ(ret, c.clears ? 5u : 0u);
        // Set again because the parses above may have left the switch at 0.
        r->bEnable = 1;
        const Json::Value v = packedValue(c.name, r.get(), sizeof *r);
        EXPECT_TRUE(v["Enable"].asBool());
        EXPECT_TRUE(v.isMember("EventHandler"));
    }
}

TEST(LinkedEvents, PowerFaultList)
{
    // Ten entries, two more than the record keeps, each carrying its own index as Dejitter so that
    // a kept entry can be told by its value.
    std::string table = "[";
    for (int i = 0; i < 10; ++i) {
        table += std::string(i ? "," : "") + R"({"Enable":true,"EventHandler":{"Dejitter":)" + std::to_string(i) + "}}";
    }
    table += "]";
    auto p = zeroed<tagCFG_POWERFAULT_INFO>();
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("PowerFault", answerOf(table).c_str(), p.get(), sizeof *p, &ret), 1);
    EXPECT_EQ(ret, sizeof *p);
    // The list is cut at 8 without failing the call, so the last entry kept is index 7 with
    // Dejitter 7.
    EXPECT_EQ(p->nPowerCount, 8);
    EXPECT_EQ(p->stuPowerFault[7].stuEventHandler.nDejitter, 7);
    const Json::Value v = packedValue("PowerFault", p.get(), sizeof *p);
    EXPECT_EQ(v.size(), 8u);
    // Unlike the single events above, a null table succeeds here with a length of 0. An object is
    // refused, and an empty array is accepted and resets the count.
    ASSERT_EQ(CLIENT_ParseData("PowerFault", answerOf("null").c_str(), p.get(), sizeof *p, &ret), 1);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(CLIENT_ParseData("PowerFault", answerOf("{}").c_str(), p.get(), sizeof *p, &ret), 0);
    ASSERT_EQ(CLIENT_ParseData("PowerFault", answerOf("[]").c_str(), p.get(), sizeof *p, &ret), 1);
    EXPECT_EQ(p->nPowerCount, 0);
    // A count of 0 packs as JSON null, not as an empty array.
    EXPECT_TRUE(packedValue("PowerFault", p.get(), sizeof *p).isNull());
}

TEST(LinkedEvents, EmergencyCallNames)
{
    struct Case {
        const char* table;
        int mode, type;
        const char* packedMode;  // null: JSON null
    };
    // Names are matched without regard to case and packed in their own spelling: "keyboard" reads
    // as 1 and comes back as "Keyboard". "Flood" matches no alarm type and reads as 0.
    const Case cases[] = {
        {R"({"Mode":"keyboard","AlarmType":"MEDICAL"})", 1, 4, "Keyboard"},
        {R"({"Mode":"","AlarmType":"Flood"})", 0, 0, nullptr},
        {R"({"Mode":"WirelessControl"})", 2, 0, "WirelessControl"},
    };
    for (const Case& c : cases) {
        auto r = zeroed<tagCFG_RCEMERGENCYCALL_INFO>();
        // The returned length is optional, so null is passed for it.
        ASSERT_EQ(CLIENT_ParseData("RCEmergencyCall", answerOf(c.table).c_str(), r.get(), sizeof *r, nullptr), 1);
        EXPECT_EQ(r->emMode, c.mode) << c.table;
        EXPECT_EQ(r->emAlarmType, c.type) << c.table;
        const Json::Value v = packedValue("RCEmergencyCall", r.get(), sizeof *r);
        EXPECT_EQ(v["Mode"].isNull(), c.packedMode == nullptr);
        if (c.packedMode != nullptr) {
            EXPECT_EQ(v["Mode"].asString(), c.packedMode);
        }
        EXPECT_TRUE(v.isMember("AlarmType"));
    }
    auto r = zeroed<tagCFG_RCEMERGENCYCALL_INFO>();
    // A mode beyond those read above has no name and packs as null, as mode 0 does.
    r->emMode = 3;
    EXPECT_TRUE(packedValue("RCEmergencyCall", r.get(), sizeof *r)["Mode"].isNull());
}

// A refused call and a table of the wrong kind leave their lines in the SDK
// log; a missing table fails without one.
TEST(LinkedEvents, ScadaRefusalsAreLogged)
{
    talvo::test::TempDir dir{"scadalog"};
    tagLogSetInfo info{};
    std::snprintf(info.szLogFilePath, sizeof info.szLogFilePath, "%s", dir.file("sdk.log").c_str());
    info.nPrintStrategy = 1;
    ASSERT_EQ(Log_OpenFn(&info), 0);
    tagCFG_SCADA_DEV_INFO dev{};
    unsigned int ret = 0;
    // One byte short of a record, which is refused before the table matters and logs the line
    // looked for below.
    EXPECT_EQ(CLIENT_ParseData("SCADADev", answerOf("{}").c_str(), &dev, sizeof dev - 1, &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("SCADADev", answerOf("null").c_str(), &dev, sizeof dev, &ret), 0);
    LogOne_CloseH();
    const std::string quiet = talvo::test::readFile(dir.file("sdk.log"));
    EXPECT_NE(quiet.find("Parameters invalid"), std::string::npos) << quiet;
    EXPECT_EQ(quiet.find("Table in not array and object"), std::string::npos) << "a missing table is not logged";

    // The check above showed this message absent from the log, so finding it now ties it to this
    // parse.
    ASSERT_EQ(Log_OpenFn(&info), 0);
    EXPECT_EQ(CLIENT_ParseData("SCADADev", answerOf("\"text\"").c_str(), &dev, sizeof dev, &ret), 0);
    LogOne_CloseH();
    EXPECT_NE(talvo::test::readFile(dir.file("sdk.log")).find("Table in not array and object"), std::string::npos);

    // A packet refused for a short record is logged as the parse's refusal
    // (null buffers and an output of no room stop at the dispatch).
    std::vector<char> text(4096);
    for (const unsigned int inLength : {static_cast<unsigned int>(sizeof dev - 1), 1u}) {
        // The old log already holds "Parameters invalid", so it is removed before each length;
        // otherwise the search could match an earlier refusal.
        std::remove(dir.file("sdk.log").c_str());
        ASSERT_EQ(Log_OpenFn(&info), 0);
        EXPECT_EQ(CLIENT_PacketData("SCADADev", &dev, inLength, text.data(), 4096), 0);
        LogOne_CloseH();
        EXPECT_NE(talvo::test::readFile(dir.file("sdk.log")).find("Parameters invalid"), std::string::npos)
            << inLength;
    }
}

TEST(LinkedEvents, ScadaDevicesAsObjectOrArray)
{
    constexpr std::size_t S = sizeof(tagCFG_SCADA_DEV_INFO);
    // Three records are allocated but only two are offered to the parser, so the third shows any
    // write past the given length.
    std::vector<tagCFG_SCADA_DEV_INFO> devs(3);
    std::memset(devs.data(), 0, 3 * S);
    unsigned int ret = 0;
    const std::string three = answerOf(R"([{"DevType":"meter","Slot":1},{"DevName":"b","Level":2},{"Slot":3}])");
    ASSERT_EQ(CLIENT_ParseData("SCADADev", three.c_str(), devs.data(), 2 * S, &ret), 1);
    // The length returned counts the records filled: two here, though the table has three, and one
    // for the single object below.
    EXPECT_EQ(ret, 2 * S);
    EXPECT_STREQ(devs[0].szDevType, "meter");
    EXPECT_EQ(devs[1].nLevel, 2);
    EXPECT_EQ(devs[2].nSlot, 0);
    ASSERT_EQ(CLIENT_ParseData("SCADADev", answerOf(R"({"Slot":9})").c_str(), devs.data(), 2 * S, &ret), 1);
    EXPECT_EQ(ret, S);
    EXPECT_EQ(CLIENT_ParseData("SCADADev", answerOf("5").c_str(), devs.data(), 2 * S, &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("SCADADev", answerOf("null").c_str(), devs.data(), 2 * S, &ret), 0);
    // Only whole records count: 2 * S - 1 bytes hold one, packed as a plain object, while 2 * S
    // hold two and give an array.
    EXPECT_TRUE(packedValue("SCADADev", devs.data(), 2 * S - 1).isObject());
    const Json::Value two = packedValue("SCADADev", devs.data(), 2 * S);
    ASSERT_TRUE(two.isArray());
    EXPECT_EQ(two.size(), 2u);
    // 9 comes from the single-object parse; the two refused tables after it left the record as it
    // was.
    EXPECT_EQ(two[0]["Slot"].asInt(), 9);
    EXPECT_TRUE(two[1].isMember("EventHandler"));
}

}  // namespace
