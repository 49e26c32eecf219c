// The video diagnosis names: capabilities, profiles keyed by name in and out
// of order and over capacity, global entries, the channel count, tasks with
// remote-device sources, one task by its reported name, projects at capacity
// and one above with their unpadded sections, real-time projects and state.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_diagnosis.h"

namespace {

namespace Json = NetSDK::Json;

// The table text goes into the answer as it stands, with no quoting or checking, so it must be a
// whole JSON value by itself. With member "state" and table "[]" the answer is
// {"result":true,"params":{"state":[]}}. Since "result" is fixed at true here, tests about other
// results spell out their own answer.
std::string diagAnswer(const std::string& table, const char* member = "table")
{
    return std::string(R"({"result":true,"params":{")") + member + R"(":)" + table + "}}";
}

// Parses into one record of type T and returns the call's result together with the returned
// length. The length offered is sizeof(T), so T must be the record the name expects: handing over
// the first element of an array offers that one element and no more.
template <typename T>
std::pair<int, unsigned> diagParse(const char* name, const std::string& text, T* out)
{
    // A mark that is not a likely record length. If it is still there after the call, the call did
    // not write the returned length, which lets a test tell "succeeded and reported" from
    // "succeeded and said nothing".
    unsigned int ret = 0xABCD;
    const int r = CLIENT_ParseData(name, text.c_str(), out, sizeof(T), &ret);
    return {r, ret};
}

// Packs a record and reads the text back, so that tests compare values instead of spelling and
// spacing. With expect 0 just the refusal is checked and the returned value is null.
Json::Value diagPack(const char* name, const void* in, std::size_t size, int expect = 1)
{
    // One mebibyte of zeros: room enough that size is not what makes a packet here fail, and an
    // empty text to read should the call write nothing.
    std::vector<char> text(1 << 20);
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              expect);
    Json::Value v;
    // A refused packet leaves no answer to read, so the text is read back on expected success
    // alone.
    if (expect == 1) {
        EXPECT_TRUE(ConfigSdk::ReadAnswer(text.data(), v));
    }
    return v;
}

// Goes through the result texts first, then answers without usable caps, then an object where the
// type list belongs, and packs a record last. The records are fresh in each step, so no value
// carries over from an earlier answer.
TEST(DiagnosisCaps, TypesResultTextAndPacket)
{
    std::string types = "[";
    // Builds fifteen names, Type0 to Type14, more than the record takes. Eleven are expected back,
    // so Type11 to Type14 are dropped without the call failing.
    for (int i = 0; i < 15; ++i) {
        types += std::string(i ? "," : "") + "\"Type" + std::to_string(i) + "\"";
    }
    types += "]";
    const std::string caps = R"({"SupportedType":)" + types + R"(,"MaxTasks":8,"MaxProjects":4})";
    // The text is the whole answer, not just its caps, because "result" itself changes from case
    // to case: absent, a text, a boolean, a number and null.
    struct Case {
        std::string text;
        int result;
    };
    // "result" read as a text: only "true" in any case passes (a number or a
    // null reads as the empty text); the record is filled in every case.
    const Case cases[] = {
        {R"({"params":{"caps":)" + caps + "}}", 1},
        {R"({"result":"TRUE","params":{"caps":)" + caps + "}}", 1},
        {R"({"result":true,"params":{"caps":)" + caps + "}}", 1},
        {R"({"result":false,"params":{"caps":)" + caps + "}}", 0},
        {R"({"result":1,"params":{"caps":)" + caps + "}}", 0},
        {R"({"result":null,"params":{"caps":)" + caps + "}}", 0},
    };
    for (const Case& c : cases) {
        // Thirty characters are enough to tell the cases apart, since they differ at the start of
        // the text; the long type list would drown the message.
        SCOPED_TRACE(c.text.substr(0, 30));
        tagCFG_VIDEODIAGNOSIS_CAPS_INFO info{};
        auto [r, ret] = diagParse("videoDiagnosisServer.getCaps", c.text, &info);
        EXPECT_EQ(r, c.result);
        // The full length is expected for the failing cases too, so a caller cannot take a
        // returned length as proof of success and has to look at the result.
        EXPECT_EQ(ret, sizeof info);
        // The count is cut from 15 to 11 along with the names. Index 10 is therefore the last one
        // filled, and it holds the eleventh name of the answer, "Type10".
        EXPECT_EQ(info.supportedTypeCount, 11);
        EXPECT_STREQ(info.supportedTypes[10], "Type10");
        EXPECT_EQ(info.maxTasks, 8);
    }
    // Without "caps" (or with a root that is no object) the record is all
    // zero, written over what the caller had.
    for (const char* text : {R"({"result":true,"params":{}})", "[1,2]"}) {
        // The record is filled with 0x5A before the call, so the zeros checked below can only have
        // been written by it. The second text is valid JSON with an array as its root, and it
        // counts as success as well.
        SCOPED_TRACE(text);
        tagCFG_VIDEODIAGNOSIS_CAPS_INFO info{};
        std::memset(&info, 0x5A, sizeof info);
        auto [r, ret] = diagParse("videoDiagnosisServer.getCaps", text, &info);
        EXPECT_EQ(r, 1);
        EXPECT_EQ(ret, sizeof info);
        EXPECT_EQ(info.supportedTypeCount, 0);
        EXPECT_EQ(info.maxProjects, 0);
    }
    {
        // The value's size counts its types: an object's members read as
        // empty names.
        tagCFG_VIDEODIAGNOSIS_CAPS_INFO info{};
        // The object has two members, so its size is 2 and the count follows it. Its values are
        // not found by position, which leaves the names empty instead of giving "Blur" and
        // "Noise".
        const auto r = diagParse("videoDiagnosisServer.getCaps",
                                 R"({"params":{"caps":{"SupportedType":{"a":"Blur","b":"Noise"}}}})", &info);
        EXPECT_EQ(r.first, 1);
        EXPECT_EQ(info.supportedTypeCount, 2);
        EXPECT_STREQ(info.supportedTypes[0], "");
    }
    // Packet side: the members stand at the root of the text without the "caps" level that an
    // answer has, so a packed text is not itself an answer. A type count of zero leaves
    // "SupportedType" out altogether instead of writing an empty list.
    tagCFG_VIDEODIAGNOSIS_CAPS_INFO info{};
    info.maxProfiles = 3;
    const Json::Value v = diagPack("videoDiagnosisServer.getCaps", &info, sizeof info);
    EXPECT_EQ(v["MaxProfiles"].asInt(), 3);
    EXPECT_FALSE(v.isMember("SupportedType"));
    EXPECT_FALSE(v.isMember("caps"));
}

// The table points at the caller's profiles, and each profile points at the caller's detection
// records. The parse writes through these pointers, so the arrays must be linked up before the
// call and outlive it.
TEST(DiagnosisProfiles, NamesInAndOutOfOrderAndCapacity)
{
    tagCFG_DIAGNOSIS_THRESHOLD_DETECTION blur[3] = {};
    tagCFG_DIAGNOSIS_RANGE_DETECTION brightness[3] = {};
    tagCFG_VIDEODIAGNOSIS_PROFILE profiles[3] = {};
    for (int i = 0; i < 3; ++i) {
        profiles[i].blur = &blur[i];
        profiles[i].brightness = &brightness[i];
        // A mark in each record, to show later which thresholds the answer wrote and which it left
        // alone.
        blur[i].threshold2 = 77;
    }
    // Room for two profiles, and a returned count of 9 that the refusal below has to replace with
    // 0.
    tagCFG_VIDEODIAGNOSIS_PROFILE_TABLE table{2, 9, profiles};
    // The numbers are picked to tell the ways of reading apart. 300 is 256 + 44 and comes back as
    // 44, its low byte. 4294967340 is 2^32 + 44, so cutting it to a byte would give 44 as well,
    // while the expected 0 shows that it was turned down as an integer first.
    const std::string three = R"({"b":{"VideoBlurDetection":{"Enable":true,"Threshold1":300,"Threshold2":4294967340}},
        "A":{"VideoBrightnessDetection":{"UpperThreshold2":250,"MinDuration":5}},"a":{}})";
    // Three profiles for two places: refused with the returned count at 0 and
    // nothing else written.
    EXPECT_EQ(diagParse("VideoDiagnosisProfile", diagAnswer(three), &table).first, 0);
    EXPECT_EQ(table.returnCount, 0);
    EXPECT_STREQ(profiles[0].name, "");
    // One more place is all that changes, so the same answer now passes. The call before it left
    // nothing behind but the zeroed count.
    table.totalCount = 3;
    auto [r, ret] = diagParse("VideoDiagnosisProfile", diagAnswer(three), &table);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof table);
    EXPECT_EQ(table.returnCount, 3);
    // Profiles come out in byte order of their names, upper case before lower case: "A", "a", "b",
    // although the text has them as b, A, a. "A" and "a" stay two profiles, as these names are
    // compared with their case.
    EXPECT_STREQ(profiles[0].name, "A");
    EXPECT_STREQ(profiles[1].name, "a");
    EXPECT_STREQ(profiles[2].name, "b");
    // The detections follow their profile to its sorted place: those of "A" are in the first
    // brightness record, and those of "b" in the third blur record although "b" stands first in
    // the text.
    EXPECT_EQ(brightness[0].upperThreshold2, 250);
    EXPECT_EQ(blur[2].threshold1, 44);
    EXPECT_EQ(blur[2].threshold2, 0) << "an integer beyond int32 reads 0";
    EXPECT_EQ(blur[1].threshold2, 77);  // absent: kept
    // A profile without a name has no key to be written under and drops out, which leaves two of
    // the three. The third keeps its name but loses its detection pointers, so it is written as
    // null.
    profiles[1].name[0] = '\0';
    profiles[2].blur = nullptr;
    profiles[2].brightness = nullptr;
    const Json::Value v = diagPack("VideoDiagnosisProfile", &table, sizeof table);
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v["A"]["VideoBrightnessDetection"]["UpperThreshold2"].asInt(), 250);
    // Reading a missing member gives null too, so this check alone would pass for an absent "b".
    // The membership check after it is what proves that the name was written.
    EXPECT_TRUE(v["b"].isNull());
    EXPECT_TRUE(v.isMember("b"));
}

// Unlike the profiles, entries beyond the capacity are cut and not refused: five entries for three
// places succeed with a count of 3.
TEST(DiagnosisGlobal, EntriesAtCapacityAndNullElements)
{
    tagCFG_VIDEODIAGNOSIS_GLOBAL globals[3] = {};
    tagCFG_VIDEODIAGNOSIS_GLOBAL_TABLE table{3, 0, globals};
    const std::string five = R"([{"TourProject":"t1"},{"RealTimeProject":"r2"},{},{},{}])";
    auto [r, ret] = diagParse("VideoDiagnosisGlobal", diagAnswer(five), &table);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof table);
    EXPECT_EQ(table.returnCount, 3);
    // The valid flag is set because the member is there in the first entry; the record keeps the
    // flag beside the text.
    EXPECT_EQ(globals[0].tourProjectValid, 1);
    EXPECT_STREQ(globals[1].realTimeProject, "r2");
    // A count the next call must not touch. An object in place of the array is accepted with
    // result 1, yet neither the count nor the returned length is written, so a caller who sets no
    // start value cannot notice it.
    table.returnCount = 7;
    auto [r2, ret2] = diagParse("VideoDiagnosisGlobal", diagAnswer(R"({"TourProject":"x"})"), &table);
    EXPECT_EQ(r2, 1);
    EXPECT_EQ(ret2, 0xABCDu);
    EXPECT_EQ(table.returnCount, 7);
    // An entry without a project is packed as null and not skipped, so the entries after it keep
    // their position in the array.
    globals[0] = {};
    // The packet goes by the total count: 2 entries are written although the returned count still
    // says 7 and the array holds 3.
    table.totalCount = 2;
    const Json::Value v = diagPack("VideoDiagnosisGlobal", &table, sizeof table);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_TRUE(v[0].isNull());
    EXPECT_EQ(v[1]["RealTimeProject"].asString(), "r2");

    // Starts at 5 so that the 0 below is seen to be written: a missing "channels" is read as no
    // channels, with result 1 and the full length.
    tagCFG_VIDEODIAGNOSIS_COLLECT collect{5};
    auto [r3, ret3] = diagParse("videoDiagnosisServer.factory.getCollect", R"({"params":{}})", &collect);
    EXPECT_EQ(r3, 1);
    EXPECT_EQ(ret3, sizeof collect);
    EXPECT_EQ(collect.channelCount, 0);
}

// Two tasks with room for four sources each. The records hold addresses of the fixture's own
// arrays, so it must be used where it was built: a copy would still point into the original.
struct TaskFixture {
    tagCFG_TASK_VIDEO_INPUT inputs[4][2] = {};
    tagCFG_TASK_SOURCE sources[2][4] = {};
    tagCFG_DIAGNOSIS_TASK tasks[2] = {};
    tagCFG_VIDEODIAGNOSIS_TASK_TABLE table{2, 0, tasks};
    TaskFixture()
    {
        for (int t = 0; t < 2; ++t) {
            tasks[t].totalSourceCount = 4;
            tasks[t].sources = sources[t];
        }
        // Just the first task's sources get input arrays, two inputs each. Those of the second
        // task keep a null pointer and a capacity of 0, which gives the tests a source without
        // room for inputs.
        for (int s = 0; s < 4; ++s) {
            sources[0][s].deviceInfo.videoInputs = inputs[s];
            sources[0][s].deviceInfo.maxVideoInputCount = 2;
        }
    }
};

// Reads two tasks by the list name, then one task by its own name, packs that one back, and ends
// with the refusals. The same source list serves both readings, so the two results can be
// compared.
TEST(DiagnosisTasks, RemoteDeviceSourcesAndNames)
{
    TaskFixture f;
    // Six sources for four places, and in the second one three inputs for two places. The odd
    // values are there for their reading: a stream name in lower case, an unknown one ("Fourth"),
    // a negative port, and an "Enable" of 2.
    const std::string sources =
        R"([{"Device":"cam1","VideoStream":"extra2","VideoChannel":3,"StartTime":"2026-05-06 07:08:09"},
        {"DeviceInfo":{"Address":"192.0.2.7","Port":-1,"VideoInputs":[{"Name":"in1","ServiceType":"tcp"},
        {"Name":"in2","ServiceType":"MCAST","Enable":2},{"Name":"in3"}]},"VideoStream":"Fourth"},{},{},{},{}])";
    // "north" stands first in the text but is filled second, since tasks are sorted by name like
    // the profiles.
    const std::string table = R"({"north":{"Profile":"day","Sources":)" + sources + R"(},"east":{"Profile":"night"}})";
    auto [r, ret] = diagParse("VideoDiagnosisTask", diagAnswer(table), &f.table);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof f.table);
    EXPECT_EQ(f.table.returnCount, 2);
    EXPECT_STREQ(f.tasks[0].taskName, "east");
    EXPECT_STREQ(f.tasks[1].taskName, "north");
    // "north" went to the second task, whose sources are the fixture's second row.
    const tagCFG_DIAGNOSIS_TASK& north = f.tasks[1];
    EXPECT_EQ(north.returnSourceCount, 4);
    // "extra2" is matched without regard to case and gives 3, while the unknown "Fourth" gives 0
    // below. An unknown name is thus no reason to refuse the answer.
    EXPECT_EQ(north.sources[0].videoStream, 3);
    EXPECT_EQ(north.sources[0].startTime.nHour, 7);
    EXPECT_EQ(north.sources[1].videoStream, 0);
    EXPECT_EQ(north.sources[1].deviceInfoValid, 1);
    EXPECT_EQ(north.sources[1].deviceInfo.videoInputCount, 0);  // no array of the caller's

    // The first task's sources carry the inputs: parse "north" alone into it.
    TaskFixture g;
    // The name for one task is used with a table of one place; the second task of the fixture
    // stays unused.
    g.table.totalCount = 1;
    const std::string one =
        R"({"result":true,"params":{"name":"VideoDiagnosisTask.a.north","table":{"Profile":"day","Sources":)" +
        sources + "}}}";
    // The task's name comes from the answer and not from the name asked for:
    // "VideoDiagnosisTask.a.north" gives "north", while the call itself says
    // "VideoDiagnosisTask.x".
    ASSERT_EQ(diagParse("VideoDiagnosisTask.x", one, &g.table).first, 1);
    EXPECT_STREQ(g.tasks[0].taskName, "north");
    const tagCFG_TASK_REMOTEDEVICE& d = g.sources[0][1].deviceInfo;
    // Three inputs for two places are cut to 2. "tcp" is not taken as a known type and reads -1,
    // "MCAST" reads 2, and an "Enable" of 2 becomes 1.
    EXPECT_EQ(d.videoInputCount, 2);
    EXPECT_EQ(g.inputs[1][0].serviceType, -1);
    EXPECT_EQ(g.inputs[1][1].serviceType, 2);
    EXPECT_EQ(g.inputs[1][1].enable, 1);
    const Json::Value v = diagPack("VideoDiagnosisTask.x", &g.table, sizeof g.table);
    EXPECT_EQ(v["Profile"].asString(), "day");
    // The value 3 is written in its own spelling, so "extra2" comes back as "Extra2": a packed
    // text need not repeat the letters of the answer it was read from.
    EXPECT_EQ(v["Sources"][0]["VideoStream"].asString(), "Extra2");
    EXPECT_EQ(v["Sources"][0]["StartTime"].asString(), "2026-05-06 07:08:09");
    EXPECT_EQ(v["Sources"][1]["DeviceInfo"]["Port"].asUInt(), 4294967295u);
    // The -1 read from "tcp" is written as "AUTO", so the unknown name is replaced on the way
    // through. A source with nothing in it is written as null.
    EXPECT_EQ(v["Sources"][1]["DeviceInfo"]["VideoInputs"][0]["ServiceType"].asString(), "AUTO");
    EXPECT_TRUE(v["Sources"][2].isNull());
    // Over capacity, and one task packed with a count of 2: refused.
    TaskFixture h;
    h.table.totalCount = 1;
    EXPECT_EQ(diagParse("VideoDiagnosisTask", diagAnswer(table), &h.table).first, 0);
    EXPECT_EQ(h.table.returnCount, 0);
    diagPack("VideoDiagnosisTask.x", &f.table, sizeof f.table, 0);
    // The same table of two tasks that the name for one task has just refused is packed by the
    // list name, with the task names as keys.
    const Json::Value all = diagPack("VideoDiagnosisTask", &f.table, sizeof f.table);
    EXPECT_EQ(all["east"]["Profile"].asString(), "night");
    // A null list next to a source capacity of 4 is refused before the answer matters: the table
    // "{}" holds no task that would need the sources.
    f.tasks[0].sources = nullptr;
    EXPECT_EQ(diagParse("VideoDiagnosisTask", diagAnswer("{}"), &f.table).first, 0);
}

// The packet writes a port of -1 as 4294967295; reading that back gives -1
// again (the plain number read would give 0 and lose the port).
TEST(DiagnosisTasks, APackedPortReadsBackAsItWas)
{
    TaskFixture f;
    f.table.totalCount = 1;
    // The unsigned and the signed spelling of the same 32 bits must both end as -1, so that
    // reading, packing and reading again changes nothing.
    for (const char* port : {"4294967295", "-1"}) {
        SCOPED_TRACE(port);
        const std::string one = diagAnswer(std::string(R"({"Profile":"day","Sources":[{"DeviceInfo":{"Port":)") + port +
                                           R"(,"Address":"192.0.2.7"}}]})");
        ASSERT_EQ(diagParse("VideoDiagnosisTask.x", one, &f.table).first, 1);
        EXPECT_EQ(f.sources[0][0].deviceInfo.port, -1);
    }
}

// The sources are counted by the value's size (an object's members read as
// sources without a device), the inputs by the caller's capacity as given.
TEST(DiagnosisTasks, SourcesBySizeInputsByCapacity)
{
    TaskFixture f;
    f.table.totalCount = 1;
    // Set beforehand so that the 0 below is seen to come from the call. The source does carry a
    // "Device", but inside an object's member, where reading by position does not find it.
    f.sources[0][0].deviceValid = 1;
    // A negative capacity is not refused. One input is offered to a capacity of -1; the count
    // comes back as -1 and no input is written.
    f.sources[0][2].deviceInfo.maxVideoInputCount = -1;
    const std::string one = diagAnswer(R"({"Profile":"day","Sources":{"a":{"Device":"cam"},"b":2}})");
    ASSERT_EQ(diagParse("VideoDiagnosisTask.x", one, &f.table).first, 1);
    EXPECT_EQ(f.tasks[0].returnSourceCount, 2);
    EXPECT_EQ(f.sources[0][0].deviceValid, 0);
    const std::string inputs = diagAnswer(
        R"({"Profile":"day","Sources":[{},{},{"DeviceInfo":{"Address":"a","VideoInputs":[{"Name":"in"}]}}]})");
    ASSERT_EQ(diagParse("VideoDiagnosisTask.x", inputs, &f.table).first, 1);
    EXPECT_EQ(f.sources[0][2].deviceInfo.videoInputCount, -1);
    EXPECT_STREQ(f.inputs[2][0].name, "");
}

// Covers two limits that act differently: too many projects refuse the answer, too many tasks in a
// project are cut to the places there are.
TEST(DiagnosisProjects, CapacityUnpaddedSectionsAndSkippedTasks)
{
    tagCFG_PROJECT_TASK tasks[2][3] = {};
    tagCFG_VIDEODIAGNOSIS_PROJECT projects[2] = {};
    for (int p = 0; p < 2; ++p) {
        projects[p].totalTaskCount = 3;
        projects[p].tasks = tasks[p];
    }
    // A mark in the fourth row of the time sections. The answer has two rows, so this one must
    // survive the parse.
    tasks[0][0].timeSections[3][0].nEndHour = 21;
    // The returned count of 5 is a mark as well. A refused project list leaves it, where the
    // refused profile and task lists set theirs to 0.
    tagCFG_VIDEODIAGNOSIS_PROJECT_TABLE table{2, 5, projects};
    std::string five = "[";
    for (int i = 0; i < 5; ++i) {
        five += std::string(i ? "," : "") + R"({"Name":"t)" + std::to_string(i) +
                R"(","Enable":true,"TimeSection":[["1 08:00:00-17:30:00"],["2 00:00:00-01:02:03"]]})";
    }
    five += "]";
    const std::string twoProjects = R"({"p2":{"Tasks":)" + five + R"(},"p1":{"Tasks":)" + five + "}}";
    const std::string threeProjects = R"({"p3":{},"p2":{},"p1":{}})";
    // Three projects for two places: refused, the count as it was.
    EXPECT_EQ(diagParse("VideoDiagnosisProject", diagAnswer(threeProjects), &table).first, 0);
    EXPECT_EQ(table.returnCount, 5);
    auto [r, ret] = diagParse("VideoDiagnosisProject", diagAnswer(twoProjects), &table);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof table);
    EXPECT_EQ(table.returnCount, 2);
    EXPECT_STREQ(projects[0].name, "p1");
    EXPECT_EQ(projects[0].returnTaskCount, 3);
    EXPECT_EQ(projects[1].returnTaskCount, 3);
    // The text "1 08:00:00-17:30:00" splits into the mask 1, the start and the end, so the end
    // minute is 30.
    const tagCFG_TIME_SECTION& s = tasks[0][0].timeSections[0][0];
    EXPECT_EQ(s.dwRecordMask, 1u);
    EXPECT_EQ(s.nEndMin, 30);
    EXPECT_EQ(tasks[0][0].timeSections[3][0].nEndHour, 21);  // rows beyond the answer: kept
    // A missing name acts on two levels. The nameless task becomes null and keeps its place among
    // the three; the nameless project has no key and is left out, so one project remains.
    tasks[0][0].name[0] = '\0';
    projects[1].name[0] = '\0';
    const Json::Value v = diagPack("VideoDiagnosisProject", &table, sizeof table);
    EXPECT_EQ(v.size(), 1u);
    ASSERT_EQ(v["p1"]["Tasks"].size(), 3u);
    EXPECT_TRUE(v["p1"]["Tasks"][0].isNull());
    // Hours, minutes and seconds are written without leading zeros: 08:00:00 becomes 8:0:0.
    // Whoever compares such texts must compare the times and not the letters.
    EXPECT_EQ(v["p1"]["Tasks"][1]["TimeSection"][0][0].asString(), "1 8:0:0-17:30:0");
    EXPECT_EQ(v["p1"]["Tasks"][1]["TimeSection"][1][0].asString(), "2 0:0:0-1:2:3");

    // The tasks are counted by the value's size: an object's members read as
    // tasks without a name.
    std::strcpy(tasks[0][1].name, "old");
    ASSERT_EQ(diagParse("VideoDiagnosisProject", diagAnswer(R"({"p1":{"Tasks":{"a":1,"b":2}}})"), &table).first, 1);
    // Two members make two tasks. The name "old" set before the call is overwritten with the empty
    // text, so no task keeps its former name.
    EXPECT_EQ(projects[0].returnTaskCount, 2);
    EXPECT_STREQ(tasks[0][1].name, "");
}

TEST(DiagnosisRealProjectsAndState, TasksStatesAndRoom)
{
    // This name has a packet and no parse, so the records are filled by hand. The second project
    // gets a name and no task.
    tagCFG_VIDEODIAGNOSIS_REALPROJECT real[2] = {};
    std::strcpy(real[0].projectName, "live");
    std::strcpy(real[0].task.profileName, "day");
    std::strcpy(real[1].projectName, "idle");
    // The second number of the table is 0 and still both projects are written: the packet goes by
    // the first one, the capacity.
    tagCFG_VIDEODIAGNOSIS_REALPROJECT_TABLE table{2, 0, real};
    const Json::Value v = diagPack("VideoDiagnosisRealProject", &table, sizeof table);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0]["Task"]["Profile"].asString(), "day");
    // A task without a profile name is written as null; the member itself stays in the text, which
    // the next check confirms.
    EXPECT_TRUE(v[1]["Task"].isNull());
    EXPECT_TRUE(v[1].isMember("Task"));
    // A capacity of 2 with no list behind it is refused and not packed as an empty array.
    table.realProjects = nullptr;
    diagPack("VideoDiagnosisRealProject", &table, sizeof table, 0);

    // Room for two and a half records, filled with 0x66. Two states fit, and the half record at
    // the end shows what happens to bytes that belong to no whole record.
    std::vector<unsigned char> buf(sizeof(tagCFG_VIDEODIAGNOSIS_STATE_INFO) * 5 / 2, 0x66);
    auto* states = reinterpret_cast<tagCFG_VIDEODIAGNOSIS_STATE_INFO*>(buf.data());
    unsigned int ret = 0;
    const std::string four = diagAnswer(R"([{"Running":true,"CurrentTimeSection":"1 08:00:00-09:00:00"},
        {"CurrentTask":"t"},{},{}])",
                                        "state");
    ASSERT_EQ(CLIENT_ParseData("videoDiagnosisServer.getState", four.c_str(), buf.data(),
                               static_cast<unsigned>(buf.size()), &ret),
              1);
    // Four states were sent and two fit: the rest is cut, and the returned length counts the
    // records written, not the size of the buffer.
    EXPECT_EQ(ret, 2 * sizeof(tagCFG_VIDEODIAGNOSIS_STATE_INFO));
    EXPECT_EQ(states[0].running, 1);
    EXPECT_EQ(states[0].currentTimeSection.nEndHour, 9);
    EXPECT_STREQ(states[1].currentTask, "t");
    EXPECT_EQ(buf.back(), 0);  // the whole buffer is cleared
    // Without a "state" the call still answers 1 and leaves the returned length alone, so the 5
    // set here must come back.
    ret = 5;
    ASSERT_EQ(CLIENT_ParseData("videoDiagnosisServer.getState", R"({"params":{}})", buf.data(),
                               static_cast<unsigned>(buf.size()), &ret),
              1);
    EXPECT_EQ(ret, 5u);
    // One byte less than a single record is refused, although a buffer that ends inside a later
    // record is accepted above.
    EXPECT_EQ(CLIENT_ParseData("videoDiagnosisServer.getState", four.c_str(), buf.data(),
                               sizeof(tagCFG_VIDEODIAGNOSIS_STATE_INFO) - 1, &ret),
              0);
}

// A false "result" still fills the records and reports the returned length;
// only the call's result says the device failed. Each name is parsed into a
// fresh record from an answer whose "result" is false, then from the same
// answer with "result" absent.
TEST(DiagnosisAnswers, AFalseResultFillsTheRecordsAndReturnsZero)
{
    // The function builds the records and the arrays they point at for itself, so the loop needs
    // to know nothing of their types. The member is the key under "params" that the name reads.
    struct Case {
        const char* name;
        std::string table;
        const char* member;
        // Parses `text` into a fresh record; true when the record was filled.
        std::function<bool(const char* name, const std::string& text, std::pair<int, unsigned>& out)> parse;
    };
    // The values in the texts are ones a zeroed record does not have (6, 9, "day", "t"), so a
    // match means that this call wrote them.
    const Case cases[] = {
        {"videoDiagnosisServer.getCaps", R"({"MaxTasks":6})", "caps",
         [](const char* n, const std::string& t, std::pair<int, unsigned>& out) {
             tagCFG_VIDEODIAGNOSIS_CAPS_INFO c{};
             out = diagParse(n, t, &c);
             return c.maxTasks == 6;
         }},
        {"videoDiagnosisServer.factory.getCollect", "9", "channels",
         [](const char* n, const std::string& t, std::pair<int, unsigned>& out) {
             tagCFG_VIDEODIAGNOSIS_COLLECT c{};
             out = diagParse(n, t, &c);
             return c.channelCount == 9;
         }},
        {"VideoDiagnosisProfile", R"({"day":{"VideoBlurDetection":{"Threshold1":5}}})", "table",
         [](const char* n, const std::string& t, std::pair<int, unsigned>& out) {
             tagCFG_DIAGNOSIS_THRESHOLD_DETECTION blur{};
             tagCFG_VIDEODIAGNOSIS_PROFILE p{};
             p.blur = &blur;
             tagCFG_VIDEODIAGNOSIS_PROFILE_TABLE table{1, 0, &p};
             out = diagParse(n, t, &table);
             return table.returnCount == 1 && std::string(p.name) == "day" && blur.threshold1 == 5;
         }},
        {"VideoDiagnosisGlobal", R"([{"TourProject":"t"}])", "table",
         [](const char* n, const std::string& t, std::pair<int, unsigned>& out) {
             tagCFG_VIDEODIAGNOSIS_GLOBAL g{};
             tagCFG_VIDEODIAGNOSIS_GLOBAL_TABLE table{1, 0, &g};
             out = diagParse(n, t, &table);
             return table.returnCount == 1 && g.tourProjectValid == 1 && std::string(g.tourProject) == "t";
         }},
        {"VideoDiagnosisTask", R"({"north":{"Profile":"day"}})", "table",
         [](const char* n, const std::string& t, std::pair<int, unsigned>& out) {
             TaskFixture f;
             out = diagParse(n, t, &f.table);
             return f.table.returnCount == 1 && std::string(f.tasks[0].profileName) == "day";
         }},
        {"VideoDiagnosisTask.x", R"({"Profile":"day"})", "table",
         [](const char* n, const std::string& t, std::pair<int, unsigned>& out) {
             TaskFixture f;
             out = diagParse(n, t, &f.table);
             return f.table.returnCount == 1 && std::string(f.tasks[0].profileName) == "day";
         }},
        {"VideoDiagnosisProject", R"({"p":{"Tasks":[{"Name":"t"}]}})", "table",
         [](const char* n, const std::string& t, std::pair<int, unsigned>& out) {
             tagCFG_PROJECT_TASK task{};
             tagCFG_VIDEODIAGNOSIS_PROJECT p{};
             p.totalTaskCount = 1;
             p.tasks = &task;
             tagCFG_VIDEODIAGNOSIS_PROJECT_TABLE table{1, 0, &p};
             out = diagParse(n, t, &table);
             return table.returnCount == 1 && std::string(task.name) == "t";
         }},
        {"videoDiagnosisServer.getState", R"({"CurrentTask":"t"})", "state",
         [](const char* n, const std::string& t, std::pair<int, unsigned>& out) {
             tagCFG_VIDEODIAGNOSIS_STATE_INFO s{};
             out = diagParse(n, t, &s);
             return std::string(s.currentTask) == "t";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The text lacks its opening brace, which comes with the head: {"result":false, and
        // "params":{"caps":{"MaxTasks":6}}} join to one object. The head "{" alone gives the
        // answer without a "result".
        const std::string body = std::string(R"("params":{")") + c.member + R"(":)" + c.table + "}}";
        for (const char* head : {R"({"result":false,)", R"({"result":0,)", R"({"result":"",)", "{"}) {
            SCOPED_TRACE(head);
            std::pair<int, unsigned> out{};
            EXPECT_TRUE(c.parse(c.name, head + body, out));
            // False, 0 and the empty text all count as failure; an absent "result" counts as
            // success.
            EXPECT_EQ(out.first, std::string(head) == "{" ? 1 : 0);
            // The parse helper starts the length at this mark, so a changed value shows that a
            // length was reported even for the failed answers.
            EXPECT_NE(out.second, 0xABCDu);
        }
    }
}

// The list configurations, the capabilities and the channel count take a
// record of exactly their size, on parse and on packet.
TEST(DiagnosisAnswers, LengthsOtherThanTheRecordsAreRefused)
{
    // Each table holds one named or zeroed element with its pointers set, so a record of the right
    // length can be packed and a refusal is due to the length alone.
    tagCFG_VIDEODIAGNOSIS_CAPS_INFO caps{};
    tagCFG_VIDEODIAGNOSIS_COLLECT collect{};
    tagCFG_DIAGNOSIS_THRESHOLD_DETECTION blur{};
    tagCFG_VIDEODIAGNOSIS_PROFILE profile{};
    std::strcpy(profile.name, "day");
    profile.blur = &blur;
    tagCFG_VIDEODIAGNOSIS_PROFILE_TABLE profiles{1, 0, &profile};
    tagCFG_VIDEODIAGNOSIS_GLOBAL global{};
    tagCFG_VIDEODIAGNOSIS_GLOBAL_TABLE globals{1, 0, &global};
    TaskFixture f;
    tagCFG_PROJECT_TASK task{};
    tagCFG_VIDEODIAGNOSIS_PROJECT project{};
    project.totalTaskCount = 1;
    project.tasks = &task;
    tagCFG_VIDEODIAGNOSIS_PROJECT_TABLE projects{1, 0, &project};
    tagCFG_VIDEODIAGNOSIS_REALPROJECT real{};
    tagCFG_VIDEODIAGNOSIS_REALPROJECT_TABLE reals{1, 0, &real};
    // The flags say which directions are tried: the channel count has no packet here and the
    // real-time projects no parse.
    struct Case {
        const char* name;
        void* record;
        std::size_t size;
        bool parse, packet;
    };
    const Case cases[] = {
        {"videoDiagnosisServer.getCaps", &caps, sizeof caps, true, true},
        {"videoDiagnosisServer.factory.getCollect", &collect, sizeof collect, true, false},
        {"VideoDiagnosisProfile", &profiles, sizeof profiles, true, true},
        {"VideoDiagnosisGlobal", &globals, sizeof globals, true, true},
        {"VideoDiagnosisTask", &f.table, sizeof f.table, true, true},
        {"VideoDiagnosisProject", &projects, sizeof projects, true, true},
        {"VideoDiagnosisRealProject", &reals, sizeof reals, false, true},
    };
    // Must be longer by at least one byte than the largest record of the list, because each record
    // is copied to its start and then offered with its size plus one.
    std::vector<char> big(sizeof(tagCFG_VIDEODIAGNOSIS_CAPS_INFO) * 2);
    std::vector<char> text(1 << 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy one byte longer than the record, holding the same record.
        std::memcpy(big.data(), c.record, c.size);
        const std::string answer = diagAnswer("{}");
        unsigned int ret = 0;
        if (c.parse) {
            EXPECT_EQ(CLIENT_ParseData(c.name, answer.c_str(), big.data(), static_cast<unsigned>(c.size + 1), &ret), 0);
        }
        if (c.packet) {
            EXPECT_EQ(CLIENT_PacketData(c.name, big.data(), static_cast<unsigned>(c.size + 1), text.data(),
                                        static_cast<unsigned>(text.size())),
                      0);
            // The counterpart of the refusal above: the same record with its exact size is packed,
            // so the extra byte was what made the difference.
            EXPECT_EQ(CLIENT_PacketData(c.name, c.record, static_cast<unsigned>(c.size), text.data(),
                                        static_cast<unsigned>(text.size())),
                      1);
        }
    }
}

}  // namespace
