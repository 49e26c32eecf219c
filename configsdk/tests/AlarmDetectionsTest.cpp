// "NetAlarm", "LossDetect", "BlindDetect" and "MotionDetect": the motion grids
// in their two bit orders, windows, sizes cut to the grid, the golden answer,
// and the entry contract over the alarm names of one fixed record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace Json = NetSDK::Json;
using M = tagCFG_MOTION_INFO;

// Paths start at the source root, so the golden files are found whatever directory the test runs
// from.
std::string golden(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// Both arguments are pasted in as raw JSON, so a caller can pass any JSON value: answerOf("null")
// gives {"result":true,"params":{"table":null}}, and a second argument of "false" makes a refused
// reply.
std::string answerOf(const std::string& table, const char* result = "true")
{
    return std::string(R"({"result":)") + result + R"(,"params":{"table":)" + table + "}}";
}

// The record lives on the heap because these structures can be too big for a stack. The memset
// writes over the raw bytes, so T has to be a plain C structure without constructors or owned
// memory.
template <typename T>
std::unique_ptr<T> zeroed()
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

// Uses EXPECT and not ASSERT because gtest's fatal macros need a function returning void. The
// record is handed back even after a failed parse, so a caller can look at what the failure left
// in it. The length is checked on success alone, since a refused call leaves it as it was.
std::unique_ptr<M> motion(const std::string& table, int expect = 1)
{
    auto m = zeroed<M>();
    unsigned int ret = 0;
    EXPECT_EQ(CLIENT_ParseData("MotionDetect", answerOf(table).c_str(), m.get(), sizeof(M), &ret), expect) << table;
    if (expect == 1) {
        EXPECT_EQ(ret, sizeof(M));
    }
    return m;
}

// Packs and reads the text back as a tree, so that tests can check single keys without depending
// on the layout of the text. The packed text is the bare table, without the "result" and "params"
// around it, so keys are looked up directly on the returned value.
Json::Value packed(const M& m)
{
    std::vector<char> text(1 << 17);
    EXPECT_EQ(CLIENT_PacketData("MotionDetect", &m, sizeof m, text.data(), static_cast<unsigned>(text.size())), 1);
    Json::Value v;
    EXPECT_TRUE(ConfigSdk::ReadAnswer(text.data(), v));
    return v;
}

TEST(MotionDetect, GoldenAnswerParsesAndPacksBack)
{
    // Skipping here leaves the whole test, so without python3 the field checks below don't run
    // either.
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    const std::string answer = talvo::test::readFile(golden("MotionDetect.answer.json"));
    auto m = zeroed<M>();
    // The name is given in lower case to show that the lookup ignores case, and the null last
    // argument shows that the returned length is optional.
    ASSERT_EQ(CLIENT_ParseData("motiondetect", answer.c_str(), m.get(), sizeof(M), nullptr), 1);
    EXPECT_EQ(m->nRow, 3);
    EXPECT_EQ(m->nCol, 32);
    EXPECT_EQ(m->byRegion[0][2], 1);
    EXPECT_EQ(m->byRegion[1][31], 1);
    std::vector<char> text(1 << 17);
    ASSERT_EQ(CLIENT_PacketData("MotionDetect", m.get(), sizeof(M), text.data(), static_cast<unsigned>(text.size())),
              1);
    talvo::test::TempDir dir("configsdk");
    const std::string ours = dir.file("MotionDetect.ours.json");
    ASSERT_TRUE(talvo::test::writeFile(ours, text.data()));
    // The script takes two paths, our packed text first and the golden table second. Exit status 0
    // is a pass; otherwise the captured output becomes the failure message.
    const talvo::test::CommandResult r = talvo::test::runCommand(
        talvo::test::python3() + " " + golden("judge.py") + " " + ours + " " + golden("MotionDetect.table.json"), true);
    EXPECT_EQ(r.status, 0) << r.output;
}

TEST(MotionDetect, GridsInTheirTwoBitOrders)
{
    // The top-level grid puts cell 0 in the lowest bit: 5 is binary 101, so cells 0 and 2 are set,
    // and 2147483648 is 2^31, so cell 31 is set. The window grid starts from the highest of its 22
    // bits: 2097153 is 2^21 + 1, so cells 0 and 21 are set. The table has no "Row" or "Col"; the
    // record still ends with 2 rows, one per number in "Region", and 22 columns.
    auto m = motion(R"({"Region":[5,2147483648],"MotionDetectWindow":[{"Id":4,"Name":"door","Region":[2097153]}]})");
    EXPECT_EQ(m->nRow, 2);
    EXPECT_EQ(m->nCol, 22);
    EXPECT_EQ(m->byRegion[0][0], 1);
    EXPECT_EQ(m->byRegion[0][1], 0);
    EXPECT_EQ(m->byRegion[0][2], 1);
    // Cell 31 is stored although the grid counts 22 columns; the packing at the end of this test
    // depends on that.
    EXPECT_EQ(m->byRegion[1][31], 1);
    const tagCFG_MOTION_REGION_WINDOW& w = m->stuRegionWindow[0];
    EXPECT_EQ(m->nRegionWindowNum, 1);
    EXPECT_EQ(w.nCol, 22);
    EXPECT_EQ(w.byRegion[0][0], 1);   // the highest of 22 bits
    EXPECT_EQ(w.byRegion[0][21], 1);  // the lowest
    EXPECT_EQ(w.byRegion[0][1], 0);
    // Cells 0 and 21 of the window go back to bits 21 and 0, which gives 2097153 again. With
    // window grids valid the packet is marked "V3.0" and the top-level "Region" is left out.
    Json::Value v = packed(*m);
    EXPECT_EQ(v["DetectVersion"].asString(), "V3.0");
    EXPECT_EQ(v["MotionDetectWindow"][0]["Region"][0].asUInt(), 2097153u);
    EXPECT_FALSE(v.isMember("Region"));

    m->bRegionWindowValid = 0;  // the configuration's own grid: cell 31 only with 32 columns
    v = packed(*m);
    EXPECT_EQ(v["DetectVersion"].asString(), "V1.0");
    EXPECT_EQ(v["Region"][1].asUInt(), 0u);
    // Row 1 has just packed as 0 because its one set cell, 31, lies beyond 22 columns. Widening
    // the grid brings it back as 2^31, so the column count limits what is written without changing
    // the stored cells.
    m->nCol = 32;
    v = packed(*m);
    EXPECT_EQ(v["Region"][1].asUInt(), 2147483648u);
}

TEST(MotionDetect, WindowsAndCases)
{
    // Entry 0 has a "Window", entry 1 has neither "Window" nor "Region", and the loop adds entries
    // 2 to 11, making 12 in all. The record is expected to count 10, so the last two are dropped.
    std::string windows = R"([{"Threshold":1,"Window":[1,2,3,4]},{"Sensitive":9})";
    for (int i = 2; i < 12; ++i) {
        windows += R"(,{"Threshold":)" + std::to_string(i) + R"(,"Window":[0,0,8,8]})";
    }
    windows += "]";
    auto m = motion(R"({"MotionDetectWindow":)" + windows + "}");
    EXPECT_EQ(m->nRectWindowNum, 10);
    EXPECT_EQ(m->stuRectWindow[0].stuWindow.bottom, 4);
    EXPECT_EQ(m->stuRectWindow[1].nSensitive, 0);  // neither kind: nothing at its index
    // No entry carries a "Region", so the flag for window grids stays off.
    EXPECT_EQ(m->bRegionWindowValid, 0);

    // The valid flag is on while the window count is 0. The packet must then hold an empty list,
    // not leave the key out.
    auto empty = zeroed<M>();
    empty->bRectWindowValid = 1;
    Json::Value v = packed(*empty);
    // The type is checked as well as the size because a missing key reads as a null value, whose
    // size is 0 too.
    EXPECT_EQ(v["MotionDetectWindow"].type(), Json::arrayValue);
    EXPECT_EQ(v["MotionDetectWindow"].size(), 0u);
    EXPECT_EQ(v["DetectVersion"].asString(), "V1.0");
}

TEST(MotionDetect, SizesFromTheDeviceAreKeptAndWrittenUpToTheGrid)
{
    // "Row" and "Col" are stored as the device gives them; the packet writes
    // at most the 32 x 32 grid.
    struct Case {
        const char* table;
        int row, col;                // read
        unsigned rowOut, colOut;     // written back
    };
    // Row 40 is kept as 40 in the record and written as 32; Row -3 is kept as -3 and written as 0;
    // Col 2147483647, the largest 32-bit signed value, is written as 32. Values already within the
    // grid, such as Col 7, pass through unchanged.
    const Case cases[] = {
        {R"({"Row":40,"Col":33})", 40, 33, 32, 32},
        {R"({"Row":-3,"Col":7})", -3, 7, 0, 7},
        {R"({"Row":32,"Col":2147483647})", 32, 2147483647, 32, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto m = motion(c.table);
        EXPECT_EQ(m->nRow, c.row);
        EXPECT_EQ(m->nCol, c.col);
        const Json::Value v = packed(*m);
        EXPECT_EQ(v["Row"].asUInt(), c.rowOut);
        EXPECT_EQ(v["Col"].asUInt(), c.colOut);
        // "Region" holds one number per written row, so its size has to follow the limited count:
        // 32 for Row 40, and an empty list for Row -3.
        EXPECT_EQ(v["Region"].size(), c.rowOut);
    }
}

TEST(MotionDetect, ValueFlagsDecideWhatIsWrittenBack)
{
    // Each ratio and the level set their flag only when present; a flagged
    // value is written back, the level only with the older single grid.
    struct Case {
        const char* table;
        bool volume, sub, level;          // flags read
        bool volumeOut, subOut, levelOut;  // keys written back
    };
    // A value of 0 still counts as present, as "VolumeRatio":0 and "Level":0 show. In the third
    // case "Level" is read and flagged, but the window with a "Region" selects the newer form, so
    // the key isn't written. The last case has none of the three keys, so no flag is set and
    // nothing is written.
    const Case cases[] = {
        {R"({"VolumeRatio":0})", true, false, false, true, false, false},
        {R"({"SubRatio":-2,"Level":0})", false, true, true, false, true, true},
        {R"({"Level":5,"MotionDetectWindow":[{"Region":[1]}]})", false, false, true, false, false, false},
        {R"({"Enable":true})", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        auto m = motion(c.table);
        EXPECT_EQ(m->bVolumeRatioValid != 0, c.volume);
        EXPECT_EQ(m->bSubRatioValid != 0, c.sub);
        EXPECT_EQ(m->bLevelValid != 0, c.level);
        // The value is const so that looking up a key can't add it; on a non-const value the index
        // operator inserts missing keys.
        const Json::Value v = packed(*m);
        EXPECT_EQ(v.isMember("VolumeRatio"), c.volumeOut);
        EXPECT_EQ(v.isMember("SubRatio"), c.subOut);
        EXPECT_EQ(v.isMember("Level"), c.levelOut);
        // The negative ratio has to come back with its sign, neither cut to 0 nor turned into an
        // unsigned number.
        if (c.subOut) {
            EXPECT_EQ(v["SubRatio"].asInt(), -2);
        }
    }
}

TEST(MotionDetect, NullTableAndRefusedReplyFail)
{
    // A null table fails as a refused reply does (read as an empty record it
    // reported success for a device without the setting, and the zero record
    // packed back would switch detection off); the output is cleared and
    // marked as read from text.
    struct Case {
        // Holds a std::string because answerOf builds its text at run time; a bare pointer into
        // that temporary would dangle once the list was built.
        std::string text;
        int result;
        unsigned length;
    };
    // Three ways to be refused: a null table in a good reply, a good table in a reply whose result
    // is false, and an object with neither. A length of 77 means the returned length was not
    // touched.
    const Case cases[] = {
        {answerOf("null"), 0, 77},
        {answerOf("{\"Enable\":true}", "false"), 0, 77},
        {"{}", 0, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto m = zeroed<M>();
        // The fill replaces the zeros from zeroed(), so a field that reads 0 afterwards was
        // cleared by the call.
        std::memset(m.get(), 0x5A, sizeof(M));
        unsigned int ret = 77;
        EXPECT_EQ(CLIENT_ParseData("MotionDetect", c.text.c_str(), m.get(), sizeof(M), &ret), c.result);
        // The flag is 1 in a record that is otherwise cleared, so it is set even though the call
        // returns 0.
        EXPECT_EQ(m->bTextParsed, 1);
        EXPECT_EQ(m->bEnable, 0);
        EXPECT_EQ(m->nRow, 0);
        EXPECT_EQ(m->stuEventHandler.nDelay, 0);
        EXPECT_EQ(ret, c.length);
    }
}

TEST(AlarmDetections, SimpleNamesReadTheirMembers)
{
    auto net = zeroed<tagCFG_NETALARM_INPUT_INFO>();
    const std::string netAnswer = answerOf(R"({"Enable":true,"Name":"gate","SensorType":"nc"})");
    ASSERT_EQ(CLIENT_ParseData("NetAlarm", netAnswer.c_str(), net.get(), sizeof *net, nullptr), 1);
    EXPECT_EQ(net->bEnable, 1);
    EXPECT_EQ(net->nSensorType, 0);
    EXPECT_STREQ(net->szName, "gate");

    auto loss = zeroed<tagCFG_VIDEO_LOSS_INFO>();
    // Filled with a pattern to show that an empty table still resets the nested linkage and the
    // time sections, not just the top-level members.
    std::memset(loss.get(), 0x5A, sizeof *loss);
    ASSERT_EQ(CLIENT_ParseData("LossDetect", answerOf("{}").c_str(), loss.get(), sizeof *loss, nullptr), 1);
    // The table has no "EventHandler" at all, yet the record-enable flag is expected to be set.
    EXPECT_EQ(loss->stuEventHandler.bRecordEnableValid, 1);
    EXPECT_EQ(loss->stuEventHandler.nDelay, 0);
    EXPECT_EQ(loss->stuTimeSection[6][5].nEndSec, 0);

    auto blind = zeroed<tagCFG_SHELTER_INFO>();
    ASSERT_EQ(CLIENT_ParseData("BlindDetect", answerOf(R"({"Level":4})").c_str(), blind.get(), sizeof *blind, nullptr),
              1);
    EXPECT_EQ(blind->nLevel, 4);
    std::vector<char> text(1 << 16);
    ASSERT_EQ(CLIENT_PacketData("BlindDetect", blind.get(), sizeof *blind, text.data(), 1 << 16), 1);
    Json::Value v;
    ASSERT_TRUE(ConfigSdk::ReadAnswer(text.data(), v));
    EXPECT_EQ(v["Level"].asInt(), 4);
    // Only "Level" was read, but the packet still writes the linkage with a schedule of seven
    // entries.
    EXPECT_EQ(v["EventHandler"]["TimeSection"].size(), 7u);
}

// --- the entry contract over the alarm names built so far

struct Name {
    const char* name;
    std::size_t size;
    // True when a null table makes the parse return 0 and leave the length alone; false when it is
    // read as an empty record and succeeds.
    bool nullTableFails;
};
// Adding a row puts a new name through the whole contract below. Four of the names share one
// linked-alarm record, and "FetchMoneyOverTime" is the one that accepts a null table.
const Name kNames[] = {
    {"Alarm", sizeof(tagCFG_ALARMIN_INFO), true},
    {"NetAlarm", sizeof(tagCFG_NETALARM_INPUT_INFO), true},
    {"LossDetect", sizeof(tagCFG_VIDEO_LOSS_INFO), true},
    {"BlindDetect", sizeof(tagCFG_SHELTER_INFO), true},
    {"MotionDetect", sizeof(tagCFG_MOTION_INFO), true},
    {"IPConflict", sizeof(tagCFG_LINKED_ALARM_INFO), true},
    {"NetAbort", sizeof(tagCFG_LINKED_ALARM_INFO), true},
    {"StorageNotExist", sizeof(tagCFG_LINKED_ALARM_INFO), true},
    {"StorageFailure", sizeof(tagCFG_LINKED_ALARM_INFO), true},
    {"StorageLowSpace", sizeof(tagCFG_STORAGE_LOW_SPACE_INFO), true},
    {"FetchMoneyOverTime", sizeof(tagCFG_FETCH_MONEY_OVERTIME_INFO), false},
};

TEST(AlarmContract, EveryNameKeepsTheContract)
{
    // Every name gets the same small table, since this test checks return values, lengths and
    // bounds rather than field contents.
    const std::string good = answerOf(R"({"Enable":true})");
    for (const Name& n : kNames) {
        SCOPED_TRACE(n.name);
        constexpr std::size_t kGuard = 16;
        // The calls are told n.size, so the 16 bytes after it must still hold 0xEE whatever the
        // call does.
        std::vector<uint8_t> buf(n.size + kGuard, 0xEE);
        // The 9 is a marker: the refused calls below must leave it, which the check after the
        // null-table call confirms. That call comes last because for one name it succeeds and
        // stores the record size.
        unsigned int ret = 9;
        EXPECT_EQ(CLIENT_ParseData(n.name, nullptr, buf.data(), static_cast<unsigned>(n.size), &ret), 0);
        EXPECT_EQ(CLIENT_ParseData(n.name, good.c_str(), nullptr, static_cast<unsigned>(n.size), &ret), 0);
        EXPECT_EQ(CLIENT_ParseData(n.name, good.c_str(), buf.data(), static_cast<unsigned>(n.size - 1), &ret), 0);
        EXPECT_EQ(CLIENT_ParseData(n.name, good.c_str(), buf.data(), 0, &ret), 0);
        EXPECT_EQ(CLIENT_ParseData(n.name, "not json", buf.data(), static_cast<unsigned>(n.size), &ret), 0);
        EXPECT_EQ(CLIENT_ParseData(n.name, answerOf("null").c_str(), buf.data(), static_cast<unsigned>(n.size), &ret),
                  n.nullTableFails ? 0 : 1);
        EXPECT_EQ(ret, n.nullTableFails ? 9u : n.size);
        // Runs after all the calls that fail, so it also covers those that clear the record before
        // returning 0.
        for (std::size_t i = n.size; i < buf.size(); ++i) {
            ASSERT_EQ(buf[i], 0xEE) << "guard byte " << i - n.size;
        }
        // the name in another case; the returned length never above the length given
        std::string upper = n.name;
        for (char& c : upper) {
            // The cast to unsigned char is needed because toupper is undefined for negative char
            // values.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        // This success also fills the buffer that the packing calls below take as their input.
        ASSERT_EQ(CLIENT_ParseData(upper.c_str(), good.c_str(), buf.data(), static_cast<unsigned>(n.size), &ret), 1);
        EXPECT_EQ(ret, n.size);
        EXPECT_EQ(buf[n.size], 0xEE);

        // The buffer is twice as long as the 65536 bytes the call is told about, so the byte at
        // index 65536 shows whether the call kept to its limit.
        std::vector<char> text(1 << 17, 'x');
        ASSERT_EQ(CLIENT_PacketData(n.name, buf.data(), static_cast<unsigned>(n.size), text.data(), 1 << 16), 1);
        const std::size_t length = std::strlen(text.data());
        EXPECT_EQ(text[1 << 16], 'x');
        // Sized to the text, its terminator and a guard. A length equal to the text leaves no room
        // for the terminator and must fail; one more byte must succeed. For a text of 40
        // characters, 40 fails and 41 works, and the byte just past each given length stays 'x'.
        std::vector<char> exact(length + 1 + kGuard, 'x');
        EXPECT_EQ(CLIENT_PacketData(n.name, buf.data(), static_cast<unsigned>(n.size), exact.data(),
                                    static_cast<unsigned>(length)),
                  0);
        EXPECT_EQ(exact[length], 'x');
        EXPECT_EQ(CLIENT_PacketData(n.name, buf.data(), static_cast<unsigned>(n.size), exact.data(),
                                    static_cast<unsigned>(length + 1)),
                  1);
        EXPECT_EQ(exact[length + 1], 'x');
        // The packing side refuses the same kinds of arguments as the parsing side: a record
        // length one byte short, a null record and a null output.
        EXPECT_EQ(CLIENT_PacketData(n.name, buf.data(), static_cast<unsigned>(n.size - 1), exact.data(), 4096), 0);
        EXPECT_EQ(CLIENT_PacketData(n.name, nullptr, static_cast<unsigned>(n.size), exact.data(), 4096), 0);
        EXPECT_EQ(CLIENT_PacketData(n.name, buf.data(), static_cast<unsigned>(n.size), nullptr, 4096), 0);
    }
}

}  // namespace
