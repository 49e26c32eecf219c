// "BurnFull" and the flux alarms: entries, disc names cut with their
// terminator, sections inside the classic linkage, and refused inputs.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"

namespace {

namespace Json = NetSDK::Json;

// The table text is pasted in unchecked, so it must be valid JSON itself; "null" gives an answer
// whose table is null.
std::string answerOf(const std::string& table)
{
    return R"({"result":true,"params":{"table":)" + table + "}}";
}

// The record lives on the heap, off the test's stack. T must be a plain structure, because the
// memset overwrites every byte, padding included.
template <typename T>
std::unique_ptr<T> zeroed()
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

Json::Value packedValue(const char* name, const void* in, std::size_t size)
{
    std::vector<char> text(1 << 20);
    // EXPECT is needed here: the ASSERT macros return without a value, which a function returning
    // Json::Value cannot do. After a failure the helper goes on and returns whatever v holds.
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              1);
    Json::Value v;
    EXPECT_TRUE(ConfigSdk::ReadAnswer(text.data(), v));
    return v;
}

TEST(BurnFull, EntriesAndDiscNames)
{
    const std::string longName(200, 'd');
    // 4000000000 is above the signed 32-bit maximum of 2147483647, so a limit handled as signed
    // would show in the checks below.
    std::string table = R"([{"BurnDisk":")" + longName + R"(","Enable":true,"lowerLimit":4000000000,"BurnStop":true,
        "EventHandler":{"RecordEnable":1,"TimeSection":[["1 01:00:00-02:00:00","2 00:00:00-23:59:59","","","","","",
        "7 07:00:00-08:00:00"]]}})";
    // Entries 1 to 39 join the long-named one, making 40, eight more than the 32 expected in the
    // record.
    for (int i = 1; i < 40; ++i) {
        table += R"(,{"BurnDisk":"disc)" + std::to_string(i) + R"("})";
    }
    table += "]";
    auto info = zeroed<tagCFG_BURN_FULL_INFO>();
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("BurnFull", answerOf(table).c_str(), info.get(), sizeof *info, &ret), 1);
    EXPECT_EQ(ret, sizeof *info);
    EXPECT_EQ(info->nBurnNum, 32);
    const tagCFG_BURN_FULL_ITEM& b = info->stuBurn[0];
    // A long disc name fills all 128 bytes, without a terminator.
    EXPECT_EQ(std::string(b.szBurnDisk, sizeof b.szBurnDisk), longName.substr(0, 128));
    EXPECT_EQ(b.nLowerLimit, 4000000000u);
    EXPECT_EQ(b.bBurnStop, 1);
    EXPECT_EQ(b.stuEventHandler.bRecordEnable, 1);
    // The table gives sections only under EventHandler, yet they must reach both the entry's own
    // stuTimeSection and the schedule inside its event handler.
    EXPECT_EQ(b.stuTimeSection[0][1].nEndMin, 59);
    EXPECT_EQ(b.stuEventHandler.stuTimeSchedule.stuTimeSection[0][0].nBeginHour, 1);
    // The first 32 entries keep their order, so disc32 to disc39 are the ones dropped.
    EXPECT_STREQ(info->stuBurn[31].szBurnDisk, "disc31");
    EXPECT_STREQ(info->stuBurn[1].szBurnDisk, "disc1");

    const Json::Value v = packedValue("BurnFull", info.get(), sizeof *info);
    ASSERT_EQ(v.size(), 32u);
    EXPECT_EQ(v[0]["BurnDisk"].asString(), longName.substr(0, 128));
    EXPECT_EQ(v[0]["lowerLimit"].asUInt(), 4000000000u);
    EXPECT_EQ(v[0]["EventHandler"]["TimeSection"][0][0].asString(), "1 01:00:00-02:00:00");
    // The answer gave one row, but the packet holds seven.
    EXPECT_EQ(v[0]["EventHandler"]["TimeSection"].size(), 7u);
    EXPECT_EQ(v[0]["EventHandler"]["RecordEnable"].asBool(), true);
}

TEST(BurnFull, EmptyAndObjectTables)
{
    auto info = zeroed<tagCFG_BURN_FULL_INFO>();
    // Starting from 9 shows that both calls write the length: one record for the empty array, then
    // 0 for the object.
    unsigned int ret = 9;
    EXPECT_EQ(CLIENT_ParseData("BurnFull", answerOf("[]").c_str(), info.get(), sizeof *info, &ret), 1);
    EXPECT_EQ(ret, sizeof *info);
    EXPECT_EQ(info->nBurnNum, 0);
    EXPECT_EQ(CLIENT_ParseData("BurnFull", answerOf("{}").c_str(), info.get(), sizeof *info, &ret), 0);
    EXPECT_EQ(ret, 0u);
    std::vector<char> text(64);
    ASSERT_EQ(CLIENT_PacketData("BurnFull", info.get(), sizeof *info, text.data(), 64), 1);
    // With no entries the packet is JSON null, not an empty array.
    EXPECT_EQ(std::string(text.data()), "null\n");
}

TEST(BurnFull, PacketLeavesTheBufferAroundTheText)
{
    // The burn-full packet writes its text and zero only: the bytes after
    // them, and the whole buffer when the text does not fit, stay as given.
    auto info = zeroed<tagCFG_BURN_FULL_INFO>();
    std::vector<char> text(64, 'x');
    ASSERT_EQ(CLIENT_PacketData("BurnFull", info.get(), sizeof *info, text.data(), 64), 1);
    EXPECT_EQ(std::string(text.data()), "null\n");
    // "null", the newline and the terminator take 6 bytes, leaving 58 of the 64 untouched.
    EXPECT_EQ(std::string(text.data() + 6, 58), std::string(58, 'x'));
    info->nBurnNum = 1;
    std::vector<char> small(16, 'y');
    EXPECT_EQ(CLIENT_PacketData("BurnFull", info.get(), sizeof *info, small.data(), 16), 0);
    EXPECT_EQ(std::string(small.data(), 16), std::string(16, 'y'));
}

TEST(FluxAlarm, RangeLinkageAndSections)
{
    for (const char* name : {"DiskFluxAlarm", "NetFluxAlarm"}) {
        SCOPED_TRACE(name);
        auto f = zeroed<tagCFG_FLUX_ALARM_INFO>();
        f->nNormal[0] = 7;
        // In a flat layout of six sections a day, 41 is day 6, section 5 (6 * 6 + 5), and 50 lies
        // past the 42 that seven days fill. The answer has text for neither, so both must survive.
        f->stuTimeSection[41].nEndHour = 5;
        f->stuTimeSection[50].nEndHour = 9;
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData(name,
                                   answerOf(R"({"Enable":true,"Normal":[100],
            "EventHandler":{"TourSplit":"Split8","TimeSection":[["1 00:00:00-01:00:00"]]}})")
                                       .c_str(),
                                   f.get(), sizeof *f, &ret),
                  1);
        EXPECT_EQ(ret, sizeof *f);
        EXPECT_EQ(f->bEnable, 1);
        EXPECT_EQ(f->nNormal[0], 7u);  // a range of one element leaves it
        EXPECT_EQ(f->stuEventHandler.emTourSplit, 1);
        EXPECT_EQ(f->stuTimeSection[0].nEndHour, 1);
        EXPECT_EQ(f->stuTimeSection[41].nEndHour, 5);  // no text: kept
        EXPECT_EQ(f->stuTimeSection[50].nEndHour, 9);
        // This parses into the same record again: two elements do set the range, and the end hour
        // 5 set by hand must still reach the packet below.
        ASSERT_EQ(CLIENT_ParseData(name, answerOf(R"({"Normal":[100,200]})").c_str(), f.get(), sizeof *f, &ret), 1);
        const Json::Value v = packedValue(name, f.get(), sizeof *f);
        EXPECT_EQ(v["Normal"][1].asUInt(), 200u);
        EXPECT_EQ(v["EventHandler"]["TimeSection"][6][5].asString(), "0 00:00:00-05:00:00");
        EXPECT_EQ(CLIENT_ParseData(name, "", f.get(), sizeof *f, &ret), 0);
        // A null table counts as success but returns length 0, so the result alone does not tell a
        // caller that a record was filled.
        EXPECT_EQ(CLIENT_ParseData(name, answerOf("null").c_str(), f.get(), sizeof *f, &ret), 1);
        EXPECT_EQ(ret, 0u);
    }
}

TEST(FluxAlarm, NullOrShortInputIsRefused)
{
    // A null or short record used to give the text "null" and success.
    auto f = zeroed<tagCFG_FLUX_ALARM_INFO>();
    // Eight bytes would hold "null", a newline and the terminator, so the first two refusals come
    // from the record, not from lack of room.
    std::vector<char> text(8, 'x');
    EXPECT_EQ(CLIENT_PacketData("DiskFluxAlarm", nullptr, sizeof *f, text.data(), 8), 0);
    EXPECT_EQ(CLIENT_PacketData("NetFluxAlarm", f.get(), sizeof *f - 1, text.data(), 8), 0);
    EXPECT_EQ(CLIENT_PacketData("NetFluxAlarm", f.get(), sizeof *f, text.data(), 0), 0);
}

}  // namespace
