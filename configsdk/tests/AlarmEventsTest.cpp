// Device-wide event alarms, the cash-withdrawal time limit, and the
// temperature and fan-speed alarms at the caller's versioned stride.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"

namespace {

namespace Json = NetSDK::Json;

// Builds a reply whose result is true; the tests that need a refused reply write its text out in
// full.
std::string answerOf(const std::string& table)
{
    return R"({"result":true,"params":{"table":)" + table + "}}";
}

// Takes an untyped pointer and a size, so one helper serves single records as well as runs of
// sensor entries, where the size decides how many entries are packed.
Json::Value packedValue(const char* name, const void* in, std::size_t size)
{
    std::vector<char> text(1 << 20);
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              1);
    Json::Value v;
    EXPECT_TRUE(ConfigSdk::ReadAnswer(text.data(), v));
    return v;
}

TEST(AlarmEvents, LinkedEventsReadEnableAndLinkage)
{
    // These four names share one record type and one expected packet, so a single body covers them
    // and SCOPED_TRACE names the one that failed.
    for (const char* name : {"IPConflict", "NetAbort", "StorageNotExist", "StorageFailure"}) {
        SCOPED_TRACE(name);
        auto r = std::make_unique<tagCFG_LINKED_ALARM_INFO>();
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData(name, answerOf(R"({"Enable":true})").c_str(), r.get(), sizeof *r, &ret), 1);
        EXPECT_EQ(ret, sizeof *r);
        EXPECT_EQ(r->bEnable, 1);
        EXPECT_EQ(r->stuEventHandler.bRecordEnableValid, 1);
        const Json::Value v = packedValue(name, r.get(), sizeof *r);
        // Both sides go through the same writer, so spacing and key order in the packed text don't
        // affect the comparison. The expected text is complete: any further key in the linkage
        // would fail the test.
        EXPECT_EQ(Json::FastWriter().write(v), Json::FastWriter().write([] {
            Json::Value w;
            ConfigSdk::ReadAnswer(R"({"Enable":true,"EventHandler":{"AlarmOutEnable":false,"RecordEnable":false}})", w);
            return w;
        }()));
        // The buffer is 8 bytes longer than the record, and the reply has no table. Checking the
        // last byte shows that the clearing covers the length given by the caller, not just the
        // size of the record.
        std::vector<uint8_t> buf(sizeof *r + 8, 0xEE);
        EXPECT_EQ(CLIENT_ParseData(name, R"({"result":true})", buf.data(), static_cast<unsigned>(buf.size()), &ret), 0);
        EXPECT_EQ(buf[buf.size() - 1], 0);  // cleared, the whole length given
    }
    auto low = std::make_unique<tagCFG_STORAGE_LOW_SPACE_INFO>();
    ASSERT_EQ(
        CLIENT_ParseData("StorageLowSpace", answerOf(R"({"LowerLimit":10})").c_str(), low.get(), sizeof *low, nullptr),
        1);
    EXPECT_EQ(low->nLowerLimit, 10);
    EXPECT_EQ(packedValue("StorageLowSpace", low.get(), sizeof *low)["LowerLimit"].asInt(), 10);
}

TEST(AlarmEvents, FetchMoneyOverTimeReadsTheTable)
{
    // The limit used to be read from the root of the answer, so a real answer
    // gave 0 (and text that is not JSON succeeded).
    struct Case {
        std::string text;
        int result;
        // The limit expected in the record after the call, including the calls that return 0.
        int32_t limit;
    };
    // The limit is found under the reply's table or in a bare table without the surrounding reply.
    // An empty table succeeds with 0, while a false result returns 0 even though the table in it
    // holds a limit of 9.
    const Case cases[] = {
        {answerOf(R"({"FetchMoneyOverTime":{"TimeLimit":60}})"), 1, 60},
        {R"({"FetchMoneyOverTime":{"TimeLimit":45}})", 1, 45},  // the bare table
        {answerOf("{}"), 1, 0},
        {R"({"result":false,"params":{"table":{"FetchMoneyOverTime":{"TimeLimit":9}}}})", 0, 0},
        {"not json", 0, 0},
    };
    for (const Case& c : cases) {
        // Starts at 77, so an expected limit of 0 shows that the call cleared the record, on
        // failure as well as for an empty table.
        tagCFG_FETCH_MONEY_OVERTIME_INFO r{77};
        EXPECT_EQ(CLIENT_ParseData("FetchMoneyOverTime", c.text.c_str(), &r, sizeof r, nullptr), c.result) << c.text;
        EXPECT_EQ(r.nTimeLimit, c.limit) << c.text;
    }
    const tagCFG_FETCH_MONEY_OVERTIME_INFO r{30};
    std::vector<char> big(256);
    ASSERT_EQ(CLIENT_PacketData("FetchMoneyOverTime", &r, sizeof r, big.data(), 256), 1);
    // The text from a roomy buffer gives the exact length needed for the two boundary calls below.
    const std::string want = big.data();
    EXPECT_EQ(packedValue("FetchMoneyOverTime", &r, sizeof r)["FetchMoneyOverTime"]["TimeLimit"].asInt(), 30);
    std::vector<char> out(want.size() + 4, 'x');
    // A length equal to the text has no room for the terminator, so the call returns 0 and leaves
    // an empty string instead of a cut one. One byte more is enough.
    EXPECT_EQ(CLIENT_PacketData("FetchMoneyOverTime", &r, sizeof r, out.data(), static_cast<unsigned>(want.size())), 0);
    EXPECT_EQ(out[0], '\0');
    ASSERT_EQ(CLIENT_PacketData("FetchMoneyOverTime", &r, sizeof r, out.data(), static_cast<unsigned>(want.size() + 1)),
              1);
    EXPECT_EQ(std::string(out.data()), want);
}

// Each entry starts with its own size in four bytes, which the caller has to fill in before
// parsing. A count of 2 and a stride of 100 give 200 zeroed bytes with the number 100 stored at
// offsets 0 and 100.
template <typename T>
std::vector<uint8_t> callerBuffer(std::size_t count, uint32_t stride)
{
    std::vector<uint8_t> buf(count * stride, 0);
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(buf.data() + i * stride, &stride, 4);
    }
    return buf;
}

TEST(AlarmSensors, EntriesAtTheCallersStride)
{
    // The first entry is complete, the second has three numbers in "Normal" where the record holds
    // a pair, and the third is there to be left out for lack of room.
    const std::string table = R"([{"Name":"cpu","Enable":true,"Normal":[20.5,70],"EventHandler":{"RecordChannels":[3]}},
                                  {"Name":"board","Normal":[1,2,3]},{"Name":"third"}])";
    const uint32_t full = sizeof(tagAV_CFG_TemperatureAlarm);
    std::vector<uint8_t> buf = callerBuffer<tagAV_CFG_TemperatureAlarm>(3, full);
    for (int i = 0; i < 3; ++i) {  // a caller of the full declaration sets the nested sizes too
        ConfigSdk::InitEventHandler(&reinterpret_cast<tagAV_CFG_TemperatureAlarm*>(buf.data())[i].stuEventHandler);
    }
    unsigned int ret = 0;
    // The length covers two and a half entries, so two whole ones are filled and the returned
    // length is 2 * full. The buffer itself holds three, which lets the test read the third and
    // see that it stayed empty.
    ASSERT_EQ(CLIENT_ParseData("TemperatureAlarm", answerOf(table).c_str(), buf.data(), full * 5 / 2, &ret), 1);
    EXPECT_EQ(ret, 2 * full);
    const auto* t = reinterpret_cast<const tagAV_CFG_TemperatureAlarm*>(buf.data());
    EXPECT_STREQ(t[0].szName, "cpu");
    // 20.5 has an exact binary form, so comparing with == is reliable here.
    EXPECT_EQ(t[0].fNormal[0], 20.5f);
    EXPECT_EQ(t[0].stuEventHandler.bRecordChannel[3], 1);
    // A range that isn't exactly two numbers is not taken over: the 2 from [1,2,3] doesn't reach
    // the record.
    EXPECT_EQ(t[1].fNormal[1], 0.0f);
    EXPECT_EQ(t[2].szName[0], 0);
    // The size passed in decides how many entries are packed, so 2 * full gives a list of two.
    const Json::Value v = packedValue("TemperatureAlarm", buf.data(), 2 * full);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]["Normal"][0].asDouble(), 20.5);
    EXPECT_EQ(v[1]["Name"].asString(), "board");
    EXPECT_EQ(v[0]["EventHandler"]["RecordChannels"][0].asInt(), 3);

    // an older caller: the stride and the members its size covers
    const uint32_t older = offsetof(tagAV_CFG_FanSpeedAlarm, stuEventHandler);
    // Each entry ends where the linkage would begin, so there is no nested size to set as there
    // was for the full declaration.
    std::vector<uint8_t> small = callerBuffer<tagAV_CFG_FanSpeedAlarm>(2, older);
    ASSERT_EQ(
        CLIENT_ParseData("FanSpeedAlarm", answerOf(R"([{"Name":"f1","Normal":[1000,3000]},{"Name":"f2"}])").c_str(),
                         small.data(), static_cast<unsigned>(small.size()), &ret),
        1);
    EXPECT_EQ(ret, 2 * older);
    const auto* f = reinterpret_cast<const tagAV_CFG_FanSpeedAlarm*>(small.data());
    EXPECT_EQ(f->nNormal[1], 3000u);
    // The second entry starts at byte "older". Indexing the typed pointer would step by the full
    // structure size and land outside the buffer.
    EXPECT_STREQ(reinterpret_cast<const tagAV_CFG_FanSpeedAlarm*>(small.data() + older)->szName, "f2");

    // For these lists a null table is a success with no entries and a returned length of 0, unlike
    // most single-record alarms, where it fails.
    EXPECT_EQ(CLIENT_ParseData("FanSpeedAlarm", answerOf("null").c_str(), small.data(),
                               static_cast<unsigned>(small.size()), &ret),
              1);
    EXPECT_EQ(ret, 0u);
}

TEST(AlarmSensors, AnEntryLargerThanTheStrideStaysWithinIt)
{
    // The second entry claims the full size while the stride is smaller: its
    // copy used to run past the buffer; it is now cut at the stride.
    const uint32_t stride = offsetof(tagAV_CFG_TemperatureAlarm, stuEventHandler) + 64;
    // Both entries get the small stride first; then the second one's own size is overwritten with
    // the full size. Entries are still placed by the stride, as the returned length of 2 * stride
    // confirms.
    std::vector<uint8_t> buf = callerBuffer<tagAV_CFG_TemperatureAlarm>(2, stride);
    const uint32_t full = sizeof(tagAV_CFG_TemperatureAlarm);
    std::memcpy(buf.data() + stride, &full, 4);
    // The guard is added after the entries are set up, and the call is still given 2 * stride, so
    // a write into these 64 bytes is an overrun.
    buf.resize(2 * stride + 64, 0xEE);  // guard bytes
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("TemperatureAlarm", answerOf(R"([{"Name":"a"},{"Name":"b","Enable":true}])").c_str(),
                               buf.data(), 2 * stride, &ret),
              1);
    EXPECT_EQ(ret, 2 * stride);
    for (std::size_t i = 2 * stride; i < buf.size(); ++i) {
        ASSERT_EQ(buf[i], 0xEE) << "guard byte " << i - 2 * stride;
    }
}

TEST(AlarmSensors, RefusedInputs)
{
    std::vector<uint8_t> buf = callerBuffer<tagAV_CFG_TemperatureAlarm>(1, sizeof(tagAV_CFG_TemperatureAlarm));
    // The 5 must survive each refused call in this test; it is checked once, at the end.
    unsigned int ret = 5;
    const auto size = static_cast<unsigned>(buf.size());
    EXPECT_EQ(CLIENT_ParseData("TemperatureAlarm", "", buf.data(), size, &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("TemperatureAlarm", R"({"result":false,"params":{"table":[]}})", buf.data(), size, &ret),
              0);
    // One byte less than a single entry leaves no room for a whole one, so the call is refused
    // even though the list is empty.
    EXPECT_EQ(CLIENT_ParseData("TemperatureAlarm", answerOf("[]").c_str(), buf.data(), size - 1, &ret), 0);
    // a table that is one object, not a list: 0, the records untouched
    for (const char* name : {"TemperatureAlarm", "FanSpeedAlarm"}) {
        EXPECT_EQ(CLIENT_ParseData(name, answerOf(R"({"Name":"one","Enable":true})").c_str(), buf.data(), size, &ret),
                  0)
            << name;
        EXPECT_EQ(reinterpret_cast<const tagAV_CFG_TemperatureAlarm*>(buf.data())->szName[0], 0) << name;
    }
    // Sets the size field of the first entry to 0. Without a stride the entries can't be stepped
    // through, so both parsing and packing must return 0.
    std::memset(buf.data(), 0, 4);
    EXPECT_EQ(CLIENT_ParseData("TemperatureAlarm", answerOf("[]").c_str(), buf.data(), size, &ret), 0);
    std::vector<char> out(4096);
    EXPECT_EQ(CLIENT_PacketData("TemperatureAlarm", buf.data(), size, out.data(), 4096), 0);
    EXPECT_EQ(ret, 5u);
}

TEST(AlarmSensors, CallerSizesAroundEveryMemberEnd)
{
    // Sizes one short of, at and one past the end of each member: nothing is
    // written past the caller's size, and the members it covers are filled.
    using T = tagAV_CFG_TemperatureAlarm;
    // The start of one member serves as the end of the one before it. The last value lies 4 bytes
    // into the linkage, so a size that cuts through the nested structure is tried too.
    const uint32_t ends[] = {offsetof(T, szName), offsetof(T, fNormal), offsetof(T, stuEventHandler),
                             offsetof(T, stuEventHandler) + 4};
    const std::string answer = answerOf(R"([{"Name":"cpu","Enable":true,"Normal":[1.5,2.5]}])");
    for (uint32_t end : ends) {
        // One byte short, exact and one byte over for each of the four ends, which makes 12 sizes
        // in all.
        for (uint32_t size : {end - 1, end, end + 1}) {
            SCOPED_TRACE(size);
            std::vector<uint8_t> buf(size + 32, 0xEE);
            // The caller's size goes into the first four bytes and is also the length passed in,
            // so the buffer holds exactly one entry followed by 32 guard bytes.
            std::memcpy(buf.data(), &size, 4);
            std::memset(buf.data() + 4, 0, size - 4);
            unsigned int ret = 0;
            ASSERT_EQ(CLIENT_ParseData("TemperatureAlarm", answer.c_str(), buf.data(), size, &ret), 1);
            EXPECT_EQ(ret, size);
            for (std::size_t i = size; i < buf.size(); ++i) {
                ASSERT_EQ(buf[i], 0xEE) << "byte " << i;
            }
            T full{};
            // Copying the covered part into a zeroed full record makes members beyond the caller's
            // size read as 0, and avoids reading them from a buffer that is too short.
            std::memcpy(&full, buf.data(), std::min<std::size_t>(size, offsetof(T, stuEventHandler)));
            // A member that is covered in part must not be filled at all. With a size of
            // offsetof(T, szName) - 1 the flag is expected to be 0, and from offsetof(T, szName)
            // on it is 1. The range follows the same rule at the start of the linkage.
            EXPECT_EQ(full.bEnable, size >= offsetof(T, szName) ? 1 : 0);
            EXPECT_EQ(full.fNormal[1], size >= offsetof(T, stuEventHandler) ? 2.5f : 0.0f);
        }
    }
}

}  // namespace
