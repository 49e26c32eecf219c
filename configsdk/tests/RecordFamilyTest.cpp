// The record plan: its channel envelope, the record mask map (unmapped bits
// carried), holiday row, stream member and packet forms; the device lists and
// their count; holiday schedules; record capabilities; a golden answer judged
// by python3 and seeded round trips.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "configsdk/JsonHelpers.h"
#include "configsdk/RecordFamily.h"
#include "configsdk/qxconfigsdk.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace Json = NetSDK::Json;
using ConfigSdk::getTimeScheduleFromStr;
using Plan = tagCFG_RECORD_INFO;

// The channel decides how the table is read: -1 goes with an array of all channels, 0 or more with
// one channel's object.
std::string answer(const std::string& table, int channel)
{
    return "{\"result\":true,\"channel\":" + std::to_string(channel) + ",\"params\":{\"table\":" + table + "}}";
}

// Builds rows of six equal sections. Seven rows are the days of a week; an eighth is read as the
// holiday row.
std::string week(const std::string& section, int rows = 7)
{
    std::string t = "[";
    for (int r = 0; r < rows; ++r) {
        t += r ? ",[" : "[";
        for (int i = 0; i < 6; ++i) {
            t += std::string(i ? "," : "") + "\"" + section + "\"";
        }
        t += "]";
    }
    return t + "]";
}

// A parse error is reported without ending the test, and the caller then gets a null value. The
// last argument tells the reader not to keep comments.
Json::Value read(const std::string& text)
{
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

// The text returned on failure is not JSON, so passing it to read() reports the failure instead of
// hiding it.
std::string packet(const char* name, const void* in, std::size_t bytes)
{
    std::vector<char> text(1 << 18);
    if (CLIENT_PacketData(name, in, static_cast<unsigned int>(bytes), text.data(), text.size()) != 1) {
        return "<failed>";
    }
    return text.data();
}

std::string golden(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// The low five bits change places: device bits 0, 1, 2, 3 and 4 become structure bits 2, 0, 1, 4
// and 3, and the higher ones stay. No two bits meet, so the map can be undone. For example 7 = 1 +
// 2 + 4 becomes 4 + 1 + 2, again 7.
TEST(RecordFamily, MaskMapCarriesEveryBit)
{
    struct Case {
        uint32_t device;
        uint32_t structure;
    };
    const Case cases[] = {
        {1, 4},   // regular
        {2, 1},   // motion detection
        {4, 2},   // alarm
        {16, 8},  // the screens' carried bit
        {8, 16},  // the device's bit 3 travels in structure bit 4
        {32, 32}, {7, 7}, {0x80000001u, 0x80000004u}, {0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordMaskFromDevice(c.device), c.structure) << c.device;
        EXPECT_EQ(RecordMaskToDevice(c.structure), c.device) << c.device;
    }
    std::mt19937 rng(206);
    // Whole random 32-bit masks, so a bit that is dropped or merged with another shows up in the
    // way back.
    for (int i = 0; i < 1000; ++i) {
        const uint32_t m = rng();
        EXPECT_EQ(RecordMaskToDevice(RecordMaskFromDevice(m)), m);
    }
    // Through the whole converter: each device mask reads and writes back unchanged.
    for (const uint32_t device : {1u, 2u, 4u, 8u, 16u, 32u, 63u, 1024u}) {
        Plan plan{};
        const std::string section = std::to_string(device) + " 01:02:03-04:05:06";
        ASSERT_EQ(CLIENT_ParseData("Record", answer("{\"TimeSection\":" + week(section) + "}", 0).c_str(), &plan,
                                   sizeof plan, nullptr),
                  1);
        EXPECT_EQ(plan.stuTimeSection[3][5].dwRecordMask, RecordMaskFromDevice(device));
        EXPECT_EQ(plan.stuTimeSection[3][5].nEndSec, 6);
        const Json::Value back = read(packet("Record", &plan, sizeof plan));
        EXPECT_EQ(back["TimeSection"][6][0].asString(), section);
    }
    Plan motion{};
    // Structure mask 1 is written as the device's 2, with the section's six time numbers after it.
    motion.stuTimeSection[0][0] = {1, 0, 0, 0, 23, 59, 59};
    EXPECT_EQ(read(packet("Record", &motion, sizeof motion))["TimeSection"][0][0].asString(), "2 00:00:00-23:59:59");
}

// Section texts of every shape read as the scanner reads them.
TEST(RecordFamily, SectionTextsOfEveryShape)
{
    const char* const texts[] = {
        "1 00:00:00-24:00:00",
        "-3 01:02:03-04:05:06",
        " 2 01:02:03-04:05:06",
        "+2 01:02:03-04:05:06",
        "7 1:2:3-4:5:6",
        "16 001:00:00-02:00:00",
        "4294967295 01:00:00-02:00:00",
        "2147483647 01:00:00-02:00:00",
        "5 01:00:00",
        "5",
        "x 01:00:00-02:00:00",
        "1 99:99:99-00:00:00 tail",
        "",
    };
    // The expected section comes from the scanner itself, with the mask mapped afterwards. The
    // converter must do the same two steps, so odd texts need no result written by hand.
    for (const char* text : texts) {
        tagCFG_TIME_SECTION expected{};
        getTimeScheduleFromStr(expected, text);
        expected.dwRecordMask = RecordMaskFromDevice(expected.dwRecordMask);
        Plan plan{};
        const std::string row = std::string("[[\"") + text + "\"]]";
        ASSERT_EQ(
            CLIENT_ParseData("Record", answer("{\"TimeSection\":" + row + "}", 0).c_str(), &plan, sizeof plan, nullptr),
            1);
        // Both sections start zeroed, so the comparison also covers fields that a short text such
        // as "5" does not reach.
        EXPECT_EQ(std::memcmp(&plan.stuTimeSection[0][0], &expected, sizeof expected), 0) << text;
        const std::string back = read(packet("Record", &plan, sizeof plan))["TimeSection"][0][0].asString();
        char formatted[128];
        const tagCFG_TIME_SECTION& e = expected;
        // The mask is printed as a signed number, so a mask with its top bit set comes out
        // negative: 0xFFFFFFFD is written as -3. Time parts are padded to two digits, so hour 1 is
        // written 01.
        std::snprintf(formatted, sizeof formatted, "%d %02d:%02d:%02d-%02d:%02d:%02d",
                      static_cast<int>(RecordMaskToDevice(e.dwRecordMask)), e.nBeginHour, e.nBeginMin, e.nBeginSec,
                      e.nEndHour, e.nEndMin, e.nEndSec);
        EXPECT_EQ(back, formatted) << text;
    }
}

TEST(RecordFamily, ChannelEnvelopeAndResult)
{
    std::string sixteen = "[";
    // Sixteen channels whose pre-record time equals their index, so a plan put in the wrong place
    // is noticed.
    for (int i = 0; i < 16; ++i) {
        sixteen += std::string(i ? "," : "") + "{\"PreRecord\":" + std::to_string(i) + "}";
    }
    sixteen += "]";
    std::vector<Plan> out(4);
    unsigned int ret = 0;
    // Room for four plans: the first four channels are read, and the returned length covers just
    // those.
    ASSERT_EQ(CLIENT_ParseData("Record", answer(sixteen, -1).c_str(), out.data(), sizeof(Plan) * 4, &ret), 1);
    EXPECT_EQ(ret, 4 * sizeof(Plan));
    for (int i = 0; i < 4; ++i) {
        // The channel number comes from the place in the array, and the version 3 is set by the
        // converter; neither is in the table.
        EXPECT_EQ(out[i].nChannelID, i);
        EXPECT_EQ(out[i].nPreRecTime, i);
        EXPECT_EQ(out[i].nProtocolVer, 3);
    }
    const std::string table = R"({"PreRecord":5,"TimeSection":[]})";
    // Four refusals: a false result, no result at all, channel -1 with an object where an array is
    // needed, and a text that breaks off.
    for (const std::string& bad : {R"({"result":false,"params":{"table":)" + table + "}}",
                                   R"({"params":{"table":)" + table + "}}", answer(table, -1), std::string("{")}) {
        EXPECT_EQ(CLIENT_ParseData("Record", bad.c_str(), out.data(), sizeof(Plan), nullptr), 0) << bad;
    }
    Plan one{};
    // With one plan and a channel of 0 or more, the number is taken from the answer's "channel"
    // and not from a position.
    ASSERT_EQ(CLIENT_ParseData("Record", answer(table, 5).c_str(), &one, sizeof one, &ret), 1);
    EXPECT_EQ(one.nChannelID, 5);
    EXPECT_EQ(one.nPreRecTime, 5);
}

TEST(RecordFamily, HolidayRowAndStream)
{
    const std::string s = "1 00:00:00-12:00:00";
    Plan seven{};
    // Seven rows leave no holiday row, so "HolidayEnable" is ignored even though it is true, and
    // packing does not write it back.
    ASSERT_EQ(CLIENT_ParseData("Record", answer("{\"HolidayEnable\":true,\"TimeSection\":" + week(s) + "}", 0).c_str(),
                               &seven, sizeof seven, nullptr),
              1);
    EXPECT_FALSE(seven.abHolidaySchedule);
    EXPECT_FALSE(seven.bHolidayEn);
    Json::Value back = read(packet("Record", &seven, sizeof seven));
    EXPECT_FALSE(back.isMember("HolidayEnable"));
    EXPECT_EQ(back["TimeSection"].size(), 7u);
    EXPECT_EQ(back["Stream"].asInt(), 0) << "an absent stream reads as 0 and is written";

    Plan eight{};
    ASSERT_EQ(
        CLIENT_ParseData("Record",
                         answer("{\"HolidayEnable\":true,\"Stream\":1,\"TimeSection\":" + week(s, 8) + "}", 0).c_str(),
                         &eight, sizeof eight, nullptr),
        1);
    EXPECT_TRUE(eight.abHolidaySchedule);
    // The holiday row goes through the same mask map as the weekdays: device mask 1 is structure
    // mask 4.
    EXPECT_EQ(eight.stuHolTimeSection[5].dwRecordMask, 4u);
    back = read(packet("Record", &eight, sizeof eight));
    EXPECT_TRUE(back["HolidayEnable"].asBool());
    EXPECT_EQ(back["TimeSection"][7][5].asString(), s);
    EXPECT_EQ(back["Stream"].asInt(), 1);
    // A negative stream type stands for no stream, and the key is left out.
    eight.nStreamType = -1;
    EXPECT_FALSE(read(packet("Record", &eight, sizeof eight)).isMember("Stream"));

    // Sections that are not texts stay cleared.
    Plan odd{};
    // Sections keep their places: the third entry lands at index 2 although the two before it are
    // skipped, and its mask 2 maps to 1.
    ASSERT_EQ(CLIENT_ParseData("Record", answer(R"({"TimeSection":[[5,null,"2 01:00:00-02:00:00"]]})", 0).c_str(), &odd,
                               sizeof odd, nullptr),
              1);
    EXPECT_EQ(odd.stuTimeSection[0][0].dwRecordMask, 0u);
    EXPECT_EQ(odd.stuTimeSection[0][2].dwRecordMask, 1u);
}

TEST(RecordFamily, PacketLengths)
{
    Plan plans[2]{};
    std::vector<char> text(1 << 16, 'x');
    // Less than one whole plan: nothing, never a "null" the device would store.
    EXPECT_EQ(CLIENT_PacketData("Record", plans, sizeof(Plan) - 1, text.data(), text.size()), 0);
    EXPECT_EQ(text[0], 'x');
    EXPECT_TRUE(read(packet("Record", plans, 2 * sizeof(Plan))).isArray());
    // Exactly one plan is an object; one and a half an array of the whole one.
    EXPECT_TRUE(read(packet("Record", plans, sizeof(Plan))).isObject());
    const Json::Value half = read(packet("Record", plans, sizeof(Plan) + sizeof(Plan) / 2));
    ASSERT_TRUE(half.isArray());
    EXPECT_EQ(half.size(), 1u);
    // The text and its terminator must fit.
    const std::string one = packet("Record", plans, sizeof(Plan));
    // One byte beyond the text, for its zero, is enough here; PtzPreset needs two.
    EXPECT_EQ(CLIENT_PacketData("Record", plans, sizeof(Plan), text.data(), one.size() + 1), 1);
    EXPECT_EQ(CLIENT_PacketData("Record", plans, sizeof(Plan), text.data(), one.size()), 0);
}

TEST(RecordFamily, GoldenAnswerParsesAndPacketsBack)
{
    const std::string text = talvo::test::readFile(golden("Record.answer.json"));
    ASSERT_FALSE(text.empty());
    std::vector<Plan> out(2);
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("Record", text.c_str(), out.data(), sizeof(Plan) * 2, &ret), 1);
    ASSERT_EQ(ret, 2 * sizeof(Plan));
    // Masks after mapping, so structure values: 4 stands for the device's 1, 3 for 2 + 4 = 6, and
    // 8 for 16.
    EXPECT_EQ(out[0].stuTimeSection[0][0].dwRecordMask, 4u);
    EXPECT_EQ(out[0].stuTimeSection[0][1].dwRecordMask, 3u);
    EXPECT_EQ(out[1].stuHolTimeSection[0].dwRecordMask, 8u);
    // Placed after the checks that need no Python, so those still run on a machine without it.
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    talvo::test::TempDir dir("configsdk");
    const std::string ours = dir.file("Record.ours.json");
    // Both plans are packed to a file and handed to the judge script beside the expected table;
    // exit status 0 means they agree.
    ASSERT_TRUE(talvo::test::writeFile(ours, packet("Record", out.data(), 2 * sizeof(Plan))));
    const talvo::test::CommandResult r = talvo::test::runCommand(
        talvo::test::python3() + " " + golden("judge.py") + " " + ours + " " + golden("Record.table.json"), true);
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(RecordFamily, SeededRoundTrips)
{
    std::mt19937 rng(2060);
    for (int round = 0; round < 30; ++round) {
        // One to four plans in turn, so both the object and the array form are packed.
        std::vector<Plan> in(1 + round % 4);
        // The plans are compared as raw memory at the end, so padding bytes must be zero as well.
        std::memset(in.data(), 0, sizeof(Plan) * in.size());
        auto fill = [&](tagCFG_TIME_SECTION& s) {
            // The top bit is left out of the mask, which keeps the number in the text from going
            // negative.
            s = {static_cast<uint32_t>(rng() & 0x7FFFFFFF),
                 int32_t(rng() % 24),
                 int32_t(rng() % 60),
                 int32_t(rng() % 60),
                 int32_t(rng() % 24),
                 int32_t(rng() % 60),
                 int32_t(rng() % 60)};
        };
        for (std::size_t c = 0; c < in.size(); ++c) {
            Plan& p = in[c];
            // Parsing sets the channel from the array index and the version to 3, so the input
            // must already hold these values to compare equal.
            p.nChannelID = static_cast<int32_t>(c);
            p.nProtocolVer = 3;
            p.nPreRecTime = static_cast<int32_t>(rng() % 30);
            p.bRedundancyEn = rng() & 1;
            // 0 to 2 and not negative: a negative type would be left out of the text and read back
            // as 0.
            p.nStreamType = static_cast<int32_t>(rng() % 3);
            for (auto& day : p.stuTimeSection) {
                for (auto& s : day) {
                    fill(s);
                }
            }
            // The assignment in the condition is meant. Holiday data is filled only together with
            // its flag, since without the flag it is not packed and would come back as zeros.
            if ((p.abHolidaySchedule = rng() & 1)) {
                p.bHolidayEn = rng() & 1;
                for (auto& s : p.stuHolTimeSection) {
                    fill(s);
                }
            }
        }
        const std::string text = packet("Record", in.data(), sizeof(Plan) * in.size());
        std::vector<Plan> back(in.size());
        // The channel follows the packed form: one plan is an object and needs 0, several are an
        // array and need -1.
        ASSERT_EQ(CLIENT_ParseData("Record", answer(text, in.size() == 1 ? 0 : -1).c_str(), back.data(),
                                   sizeof(Plan) * back.size(), nullptr),
                  1);
        EXPECT_EQ(std::memcmp(back.data(), in.data(), sizeof(Plan) * in.size()), 0) << "round " << round;
    }
}

TEST(RecordFamily, DeviceListsCountToTheLastNamedEntry)
{
    std::string many = R"({"VideoInDevGroup":[{"VideoInDev":{"Name":"gate","TotalChan":4,"Status":257}},)"
                       R"({"VideoInDev":{"IP":"10.0.0.2"}},{"VideoInDev":{"Name":"yard","ID":")" +
                       std::string(300, 'i') + "\"}}";
    // Pads the list with empty entries up to a named one at index 299.
    for (int i = 3; i < 300; ++i) {
        many += i == 299 ? R"(,{"VideoInDev":{"Name":"beyond"}})" : ",{}";
    }
    many += "]}";
    auto list = std::make_unique<tagCFG_VIDEOIN_DEVICE_LIST>();
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("VideoInDevGroup", many.c_str(), list.get(), sizeof *list, &ret), 1);
    EXPECT_EQ(ret, sizeof *list);
    // The second device has just an address, yet it counts because "yard" follows it. The one at
    // index 299 lies beyond the list's room and does not raise the count.
    EXPECT_EQ(list->nCount, 3);
    EXPECT_STREQ(list->stuDevice[0].szName, "gate");
    EXPECT_EQ(list->stuDevice[0].nTotalChan, 4);
    // The status is kept in one byte: 257 - 256 = 1.
    EXPECT_EQ(list->stuDevice[0].byStatus, 1);
    EXPECT_STREQ(list->stuDevice[1].szIP, "10.0.0.2");
    EXPECT_STREQ(list->stuDevice[2].szName, "yard");
    // The identifier of 300 characters is cut to 127.
    EXPECT_EQ(std::strlen(list->stuDevice[2].szID), 127u);
    EXPECT_EQ(CLIENT_ParseData("VideoInDevGroup", many.c_str(), list.get(), sizeof *list - 1, &ret), 0);

    // Entries without a name are not counted, unless a named one follows
    // them (the count reaches the last named entry).
    auto records = std::make_unique<tagCFG_DEVICE_RECORD_LIST>();
    const char* group = R"({"DevRecordGroup":[{"DevRecord":{"DevName":"a"}},{},{"DevRecord":{"ChanID":"7"}}]})";
    ASSERT_EQ(CLIENT_ParseData("DevRecordGroup", group, records.get(), sizeof *records, &ret), 1);
    // The third entry has a channel but no device name. It is stored at its place and still not
    // counted, so the count alone does not tell which entries hold data.
    EXPECT_EQ(records->nCount, 1);
    EXPECT_STREQ(records->stuDevice[2].szChanID, "7");
    group = R"({"DevRecordGroup":[{"DevRecord":{"ChanID":"1"}},{},{"DevRecord":{"DevName":"c"}}]})";
    ASSERT_EQ(CLIENT_ParseData("DevRecordGroup", group, records.get(), sizeof *records, &ret), 1);
    EXPECT_EQ(records->nCount, 3);
    EXPECT_STREQ(records->stuDevice[2].szDevName, "c");
}

TEST(RecordFamily, HolidaySchedules)
{
    tagCFG_HOLIDAY_SCHEDULE one[2]{};
    one[1].nChannel = 99;  // not filled: kept
    unsigned int ret = 0;
    // A lone object is accepted in place of an array.
    const char* single = R"({"HolidaySchedule":{"Chn":1,"En":1,"MonthSchedule":[1,2,4294967295],)"
                         R"("TimeSectionGroup":["8 01:00:00-02:00:00"]}})";
    ASSERT_EQ(CLIENT_ParseData("HolidaySchedule", single, one, sizeof one, &ret), 1);
    EXPECT_EQ(ret, sizeof one[0]);
    // The device counts channels from 1 and the record from 0, so "Chn" 1 is channel 0, and
    // packing adds the 1 again.
    EXPECT_EQ(one[0].nChannel, 0);
    EXPECT_TRUE(one[0].bEnable);
    EXPECT_EQ(one[0].dwMonthSchedule[2], 4294967295u);
    EXPECT_EQ(one[0].stuTimeSection[0].dwRecordMask, 8u) << "holiday masks stay as the device wrote them";
    EXPECT_EQ(one[1].nChannel, 99);
    // Packing writes an array even for one schedule, under the same key as in the device's answer.
    const Json::Value back = read(packet("HolidaySchedule", one, sizeof one[0]));
    EXPECT_EQ(back["HolidaySchedule"][0]["Chn"].asInt(), 1);
    EXPECT_EQ(back["HolidaySchedule"][0]["MonthSchedule"][2].asUInt(), 4294967295u);
    EXPECT_EQ(back["HolidaySchedule"][0]["TimeSectionGroup"][0].asString(), "8 01:00:00-02:00:00");
    EXPECT_EQ(read(packet("HolidaySchedule", one, sizeof one))["HolidaySchedule"].size(), 2u);

    // Only a null entry is skipped: any other value is read as an entry of
    // absent members ("Chn" 0 gives channel -1).
    one[1].nChannel = 99;
    ASSERT_EQ(CLIENT_ParseData("HolidaySchedule", R"({"HolidaySchedule":[null,5]})", one, sizeof one, &ret), 1);
    // The skipped null still takes its place, so the length covers both records and the 5 lands in
    // the second.
    EXPECT_EQ(ret, sizeof one);
    EXPECT_EQ(one[0].nChannel, 0);
    EXPECT_EQ(one[1].nChannel, -1);

    EXPECT_EQ(CLIENT_ParseData("HolidaySchedule", "", one, sizeof one, &ret), 0);
    // Without the key the parse succeeds with a length of 0, so a caller must look at the length
    // before using the records.
    ASSERT_EQ(CLIENT_ParseData("HolidaySchedule", R"({"Other":1})", one, sizeof one, &ret), 1);
    EXPECT_EQ(ret, 0u);
    std::vector<char> text(256, 'x');
    EXPECT_EQ(CLIENT_PacketData("HolidaySchedule", one, sizeof one[0] - 1, text.data(), text.size()), 0)
        << "less than one schedule writes no null over the device's table";
}

TEST(RecordFamily, RecordCaps)
{
    // The result is the text "TRUE" here and passes as a true result.
    const char* caps = R"({"result":"TRUE","params":{"caps":{"SupportHoliday":true,"MaxPreRecordTime":30,)"
                       R"("MaxStreams":3}}})";
    tagCFG_RECORD_CAPS c{};
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("recordManager.getCaps", caps, &c, sizeof c, &ret), 1);
    EXPECT_TRUE(c.bSupportHoliday);
    EXPECT_EQ(c.dwMaxPreRecordTime, 30u);
    EXPECT_EQ(c.dwMaxStreams, 3u);
    // The size must match exactly; one byte more is refused just like one byte less.
    EXPECT_EQ(CLIENT_ParseData("recordManager.getCaps", caps, &c, sizeof c + 1, &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("recordManager.getCaps", caps, &c, sizeof c - 1, &ret), 0);
    tagCFG_RECORD_CAPS f{};
    EXPECT_EQ(CLIENT_ParseData("recordManager.getCaps", R"({"result":false,"params":{"caps":{"MaxStreams":2}}})", &f,
                               sizeof f, &ret),
              0);
    EXPECT_EQ(f.dwMaxStreams, 2u) << "the caps are filled even with a false result";
    // An answer that has no "result" is accepted here, while "Record" refuses one.
    EXPECT_EQ(CLIENT_ParseData("recordManager.getCaps", R"({"params":{"caps":{}}})", &f, sizeof f, &ret), 1);
}

// One channel's plan reads the table as one object: an array there is not
// looked into (the record gets its channel and version, nothing else).
TEST(RecordFamily, OneChannelReadsTheTableAsOneObject)
{
    Plan plan;
    // A pattern other than zero, so that the pre-record time of 0 below proves the plan was
    // cleared.
    std::memset(&plan, 0x7f, sizeof plan);
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("Record", answer(R"([{"PreRecord":5}])", 2).c_str(), &plan, sizeof plan, &ret), 1);
    EXPECT_EQ(ret, sizeof plan);
    EXPECT_EQ(plan.nChannelID, 2);
    EXPECT_EQ(plan.nPreRecTime, 0);
    EXPECT_EQ(plan.nProtocolVer, 3);
    // An absent "channel" is channel 0.
    ASSERT_EQ(CLIENT_ParseData("Record", R"({"result":true,"params":{"table":{"PreRecord":6}}})", &plan, sizeof plan,
                               &ret),
              1);
    EXPECT_EQ(plan.nChannelID, 0);
    EXPECT_EQ(plan.nPreRecTime, 6);
}

}  // namespace
