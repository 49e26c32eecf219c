// "Alarm": the golden answer judged by python3, the name tables, the entry
// contract (arguments, lengths, guard bytes) and a small-stack thread.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/AlarmFamily.h"
#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using A = tagCFG_ALARMIN_INFO;

// The path starts at the source root, so the golden files are found from any working directory.
std::string golden(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// The name selects the golden table and also names the temporary file that holds our text. It
// returns void because the skip and ASSERT macros need that; they leave this helper, not the test
// that called it.
void judge(const std::string& name, const char* text)
{
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    talvo::test::TempDir dir("configsdk");
    const std::string ours = dir.file(name + ".ours.json");
    ASSERT_TRUE(talvo::test::writeFile(ours, text));
    const talvo::test::CommandResult r = talvo::test::runCommand(
        talvo::test::python3() + " " + golden("judge.py") + " " + ours + " " + golden(name + ".table.json"), true);
    EXPECT_EQ(r.status, 0) << r.output;
}

// Adds a "channel" beside the table, so the parses in this file run on a reply that has more in
// "params" than the table.
std::string answerOf(const std::string& table)
{
    return R"({"result":true,"params":{"channel":1,"table":)" + table + "}}";
}

// The record starts zeroed and is returned whatever the outcome. A mismatch is reported with the
// table text and doesn't stop the test.
std::unique_ptr<A> parsed(const std::string& table, int expect = 1)
{
    auto a = std::make_unique<A>();
    unsigned int ret = 0;
    EXPECT_EQ(CLIENT_ParseData("Alarm", answerOf(table).c_str(), a.get(), sizeof(A), &ret), expect) << table;
    return a;
}

// Returns a std::string copied up to the terminator, so the result outlives the local buffer and
// its size is the exact text length that the boundary checks need.
std::string packed(const A& a)
{
    std::vector<char> text(1 << 16);
    EXPECT_EQ(CLIENT_PacketData("Alarm", &a, sizeof a, text.data(), static_cast<unsigned>(text.size())), 1);
    return text.data();
}

TEST(AlarmInput, GoldenAnswerParsesAndPacksBack)
{
    const std::string answer = talvo::test::readFile(golden("Alarm.answer.json"));
    ASSERT_FALSE(answer.empty());
    auto a = std::make_unique<A>();
    unsigned int ret = 0;
    // The mixed-case name shows that the lookup ignores case.
    ASSERT_EQ(CLIENT_ParseData("aLaRm", answer.c_str(), a.get(), sizeof(A), &ret), 1);
    EXPECT_EQ(ret, sizeof(A));
    EXPECT_EQ(a->nChannelID, 2);
    EXPECT_STREQ(a->szName, "Front door");
    EXPECT_EQ(a->nSensorType, 0);
    EXPECT_EQ(a->bIDValid, 1);
    EXPECT_EQ(a->emEnableControl, 2);
    EXPECT_EQ(a->emSenseMethod, 17);
    EXPECT_EQ(a->emDefenceAreaType, 4);
    EXPECT_EQ(a->nPole, 1);
    EXPECT_EQ(a->nSlot, 3);
    // The second level is expected as not valid with a value of -1, so a reader of the record has
    // to test the flag and not look for 0.
    EXPECT_EQ(a->bLevel2Valid, 0);
    EXPECT_EQ(a->nLevel2, -1);
    EXPECT_EQ(a->stuEventHandler.nChannelCount, 4);
    EXPECT_EQ(a->stuEventHandler.dwRecordChannels[0], 5u);
    EXPECT_EQ(a->stuTimeSection[0][1].nBeginMin, 30);
    // The judge comes last, so the field checks above have already run when python3 is missing and
    // the comparison is skipped.
    judge("Alarm", packed(*a).c_str());
}

TEST(AlarmInput, NamesOfTheTables)
{
    // The numbers are the values expected in the record after parsing; the strings are what
    // packing that record must write. A null string means the key must be absent.
    struct Case {
        const char* table;
        int sensor, control, sense, area;
        const char* packedSensor;
        const char* packedControl;  // null: left out
        const char* packedSense;
        const char* packedArea;
    };
    // Names match in any case and are written back in their own spelling: "gasflow" reads as 17
    // and packs as "GasFlow". A missing "SenseMethod" gives 0 and packs as "DoorMagnetism", while
    // an unknown name or a number gives -1 and leaves the key out. A missing "SensorType" gives 0,
    // "NC", but an empty one gives 1, "NO". A "DefenceAreaType" of 0 isn't written, whether it
    // came from "delay" or from a missing key.
    const Case cases[] = {
        {R"({"SensorType":"nc","EnableControl":"disableonce","SenseMethod":"gasflow","DefenceAreaType":"delay"})", 0, 2,
         17, 0, "NC", "DisableOnce", "GasFlow", nullptr},
        {R"({"SensorType":"NO","SenseMethod":"nothing","DefenceAreaType":"FIRE","EnableControl":3})", 1, 0, -1, 4, "NO",
         "Normal", nullptr, "Fire"},
        {R"({"SensorType":"","SenseMethod":7,"DefenceAreaType":"Intime"})", 1, 0, -1, 1, "NO", "Normal", nullptr,
         "Intime"},
        {R"({})", 0, 0, 0, 0, "NC", "Normal", "DoorMagnetism", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto a = parsed(c.table);
        EXPECT_EQ(a->nSensorType, c.sensor);
        EXPECT_EQ(a->emEnableControl, c.control);
        EXPECT_EQ(a->emSenseMethod, c.sense);
        EXPECT_EQ(a->emDefenceAreaType, c.area);
        NetSDK::Json::Value root;
        ASSERT_TRUE(ConfigSdk::ReadAnswer(packed(*a).c_str(), root));
        // The checks read through a const reference because the non-const index operator inserts a
        // missing key. Without it, reading v["SenseMethod"] would make the isMember check that
        // follows see the key.
        const NetSDK::Json::Value& v = root;
        EXPECT_EQ(v["SensorType"].asString(), c.packedSensor);
        EXPECT_EQ(v.isMember("EnableControl"), c.packedControl != nullptr);
        // A missing key reads as an empty string here, so the isMember check below is what tells
        // it from a key written as "".
        EXPECT_EQ(v["SenseMethod"].asString(), c.packedSense ? c.packedSense : "");
        EXPECT_EQ(v.isMember("SenseMethod"), c.packedSense != nullptr);
        EXPECT_EQ(v.isMember("DefenceAreaType"), c.packedArea != nullptr);
        EXPECT_EQ(v["ID"].asString(), "");  // written even when absent
        EXPECT_FALSE(v.isMember("Slot"));
        EXPECT_FALSE(v.isMember("Level2"));
        EXPECT_FALSE(v.isMember("Pole"));
    }
    auto a = parsed("{}");
    // 7 has no name in the table. The key is then left out, unlike an unreadable name in the
    // input, which falls back to 0 and is written as "Normal".
    a->emEnableControl = 7;
    EXPECT_EQ(packed(*a).find("EnableControl"), std::string::npos);
    // A null name gives the same results as an unknown one: -1 for the sense method and 0 for the
    // enable control.
    EXPECT_EQ(ConfigSdk::SenseMethodStrToEm(nullptr), -1);
    EXPECT_EQ(ConfigSdk::EnableControlStr2Em(nullptr), 0);
}

TEST(AlarmInput, ContractOfTheEntries)
{
    const std::string good = answerOf("{}");
    // The 64 extra bytes let the later calls pass a length greater than the record and show how
    // far the clearing reaches.
    std::vector<uint8_t> buf(sizeof(A) + 64, 0xEE);
    unsigned int ret = 12345;
    // refused arguments leave the buffer and the returned length alone
    EXPECT_EQ(CLIENT_ParseData("Alarm", nullptr, buf.data(), sizeof(A), &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("Alarm", good.c_str(), nullptr, sizeof(A), &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("Alarm", good.c_str(), buf.data(), sizeof(A) - 1, &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("Alarm", good.c_str(), buf.data(), 0, &ret), 0);
    EXPECT_EQ(buf[0], 0xEE);
    EXPECT_EQ(ret, 12345u);
    // not JSON, and a null table: 0 with the whole buffer cleared
    for (const std::string& text : {std::string("{not json"), std::string(R"({"result":true,"params":{}})")}) {
        // Refilled for each text, since the call before it has already set the whole buffer to
        // zero.
        std::fill(buf.begin(), buf.end(), 0xEE);
        EXPECT_EQ(CLIENT_ParseData("Alarm", text.c_str(), buf.data(), static_cast<unsigned>(buf.size()), &ret), 0);
        EXPECT_EQ(buf[buf.size() - 1], 0);
        EXPECT_EQ(buf[0], 0);
    }
    // no reply check; the returned length is one record, never above the length given
    std::fill(buf.begin(), buf.end(), 0xEE);
    // Unlike the motion alarm, which returns 0 for a false result, this name reads the table
    // anyway and succeeds.
    const std::string refused = R"({"result":false,"params":{"table":{"Enable":true}}})";
    EXPECT_EQ(CLIENT_ParseData("ALARM", refused.c_str(), buf.data(), static_cast<unsigned>(buf.size()), &ret), 1);
    // The length passed in was 64 bytes more than the record, yet the returned length is that of
    // one record.
    EXPECT_EQ(ret, sizeof(A));

    // packet: exact length fails with the output cleared; one byte more succeeds
    auto a = parsed("{}");
    const std::string text = packed(*a);
    // Eight spare bytes filled with 'x' show whether a call writes past the length it was given,
    // in the failing case and in the succeeding one.
    std::vector<char> out(text.size() + 8, 'x');
    EXPECT_EQ(CLIENT_PacketData("Alarm", a.get(), sizeof(A), out.data(), static_cast<unsigned>(text.size())), 0);
    EXPECT_EQ(out[0], '\0');
    EXPECT_EQ(out[text.size()], 'x');  // guard byte past the length given
    EXPECT_EQ(CLIENT_PacketData("Alarm", a.get(), sizeof(A), out.data(), static_cast<unsigned>(text.size() + 1)), 1);
    EXPECT_EQ(std::string(out.data()), text);
    EXPECT_EQ(out[text.size() + 1], 'x');
    EXPECT_EQ(CLIENT_PacketData("Alarm", a.get(), sizeof(A) - 1, out.data(), 4096), 0);
    EXPECT_EQ(CLIENT_PacketData("Alarm", nullptr, sizeof(A), out.data(), 4096), 0);
    EXPECT_EQ(CLIENT_PacketData("Alarm", a.get(), sizeof(A), nullptr, 4096), 0);
    EXPECT_EQ(CLIENT_PacketData("Alarm", a.get(), sizeof(A), out.data(), 0), 0);
}

TEST(AlarmInput, ConvertsOnASmallStackThread)
{
    // The linkage is about 330 KiB: both directions work on a 256 KiB stack.
    struct Job {
        // Both results start at 0, the failure value, so a step that didn't run can't pass for a
        // success.
        int parsed = 0;
        int packed = 0;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // 256 KiB is less than the linkage alone, so a single local copy of the record in either
    // direction would overflow this stack.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    // The lambda captures nothing, because only then does it convert to the plain function pointer
    // that pthread_create takes; the job travels through the void pointer instead. The results are
    // stored there and checked on the main thread.
    auto run = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        // The record must be on the heap here too, or the test would exhaust the small stack
        // itself.
        auto a = std::make_unique<A>();
        const std::string answer = talvo::test::readFile(golden("Alarm.answer.json"));
        j->parsed = CLIENT_ParseData("Alarm", answer.c_str(), a.get(), sizeof(A), nullptr);
        std::vector<char> text(1 << 16);
        j->packed = CLIENT_PacketData("Alarm", a.get(), sizeof(A), text.data(), static_cast<unsigned>(text.size()));
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, &job), 0);
    // The join has to come before the results are read, and before job, which lives on this stack,
    // goes out of scope.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(job.parsed, 1);
    EXPECT_EQ(job.packed, 1);
}

}  // namespace
