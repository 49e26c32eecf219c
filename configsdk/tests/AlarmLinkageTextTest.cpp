// The alarm linkage and the rows of single values written straight as text,
// against the tree their packet functions build, written by the fast writer:
// byte for byte the same for records of any content (flags, counts past the
// room, PTZ links left out between written ones, sections outside the usual
// shape, texts with bytes to escape, codes without names, reals that are not
// finite); and the packet of records whose other members touch the spliced
// ones, which keeps the tree.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/AnalyseRuleRows.h"
#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"

namespace alarm_linkage_text_test {

namespace Json = NetSDK::Json;
using H = tagCFG_ALARM_MSG_HANDLE;
using V = tagAV_CFG_EventHandler;
struct Week {
    tagCFG_TIME_SECTION days[7][6];
};

std::string treeText(const Json::Value& v)
{
    std::string text;
    Json::FastWriter::writeSpaced(v, text);
    return text;
}

// Bytes of every value, half of them zero, so that flags, counts and
// switches take both states; `small` keeps the integers of the sections
// within two digits (their usual shape).
template <typename T>
std::unique_ptr<T> randomRecord(std::mt19937& rng)
{
    auto p = std::make_unique<T>();
    auto* bytes = reinterpret_cast<uint8_t*>(p.get());
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        const uint32_t r = rng();
        bytes[i] = (r & 1u) ? 0 : static_cast<uint8_t>(r >> 8);
    }
    return p;
}

void usualSections(std::mt19937& rng, Week& week)
{
    for (auto& day : week.days) {
        for (tagCFG_TIME_SECTION& s : day) {
            s.dwRecordMask = rng() % 3 == 0 ? static_cast<uint32_t>(-static_cast<int32_t>(rng() % 1000)) : rng() % 7;
            s.nBeginHour = static_cast<int32_t>(rng() % 24);
            s.nBeginMin = static_cast<int32_t>(rng() % 60);
            s.nBeginSec = static_cast<int32_t>(rng() % 60);
            s.nEndHour = static_cast<int32_t>(rng() % 100);
            s.nEndMin = static_cast<int32_t>(rng() % 60);
            s.nEndSec = static_cast<int32_t>(rng() % 60);
        }
    }
}

// Counts within a few entries, so that the lists are written entry by entry
// rather than cut at their room (both are covered across the seeds).
void smallCounts(std::mt19937& rng, H& h)
{
    for (int32_t* n : {&h.nPtzLinkExNum, &h.nSnapshotTitleNum, &h.nVideoTitleNum, &h.nMonitorTourNum, &h.nDBNum,
                       &h.nAccessControlNum, &h.stuPSTNAlarmServer.nDestinationNum}) {
        *n = static_cast<int32_t>(rng() % 9) - 1;
    }
    for (tagCFG_LINK_PTZ_EX_ITEM& item : h.stuPtzLinkEx) {
        item.nType = static_cast<int32_t>(rng() % 6) - 1;  // -1 and 4 are left out
    }
    for (int32_t& op : h.emAccessControlOperation) {
        op = static_cast<int32_t>(rng() % 7);
    }
}

void smallCounts(std::mt19937& rng, V& v)
{
    for (int32_t* n : {&v.nPtzLinkNum, &v.nSnapshotTitleNum, &v.nVideoTitleNum, &v.nTourNum, &v.nDBNum}) {
        *n = static_cast<int32_t>(rng() % 9) - 1;
    }
    for (tagAV_CFG_PtzLink& item : v.stuPtzLink) {
        item.nType = static_cast<int32_t>(rng() % 6) - 1;
    }
    for (AV_CFG_TimeSection& s : v.stuTimeSection) {
        if (rng() % 4 != 0) {
            s.nBeginHour = static_cast<int32_t>(rng() % 24);
            s.nBeginMinute = s.nBeginSecond = s.nEndMinute = s.nEndSecond = 30;
            s.nEndHour = 23;
        }
    }
}

TEST(AlarmLinkageText, FullFormAsTheTreeWritesIt)
{
    std::mt19937 rng(20261214);
    for (int seed = 0; seed < 24; ++seed) {
        auto h = randomRecord<H>(rng);
        auto week = randomRecord<Week>(rng);
        if (seed % 3 != 0) {
            smallCounts(rng, *h);
        }
        if (seed % 2 == 0) {
            usualSections(rng, *week);
        }

        Json::Value alone;
        ConfigSdk::BuildEventHandletoF6Str(h.get(), alone);
        std::string text;
        ASSERT_TRUE(ConfigSdk::AppendEventHandlerText(*h, nullptr, text));
        EXPECT_EQ(text, treeText(alone)) << "seed " << seed;

        Json::Value wrapped;
        ConfigSdk::PacketEventHandler(*h, week->days, wrapped);
        text = "prefix";
        ASSERT_TRUE(ConfigSdk::AppendEventHandlerText(*h, week->days, text));
        EXPECT_EQ(text, "prefix" + treeText(wrapped)) << "seed " << seed;
    }
}

TEST(AlarmLinkageText, VersionedFormAsTheTreeWritesIt)
{
    std::mt19937 rng(1214);
    for (int seed = 0; seed < 10; ++seed) {
        auto v = randomRecord<V>(rng);
        if (seed % 3 != 0) {
            smallCounts(rng, *v);
        }
        Json::Value tree;
        ConfigSdk::PacketEventHandler(*v, tree);
        std::string text;
        ASSERT_TRUE(ConfigSdk::AppendEventHandlerText(*v, text));
        EXPECT_EQ(text, treeText(tree)) << "seed " << seed;
    }
}

TEST(AlarmLinkageText, EmptyRecordsOfBothForms)
{
    auto h = std::make_unique<H>();
    std::memset(h.get(), 0, sizeof(H));
    std::string text;
    ASSERT_TRUE(ConfigSdk::AppendEventHandlerText(*h, nullptr, text));
    EXPECT_EQ(text, "{  }");  // the builder's object, even with no member

    auto v = std::make_unique<V>();
    std::memset(v.get(), 0, sizeof(V));
    Json::Value tree;
    ConfigSdk::PacketEventHandler(*v, tree);
    text.clear();
    ASSERT_TRUE(ConfigSdk::AppendEventHandlerText(*v, text));
    EXPECT_EQ(text, treeText(tree));
}

// A record of a switch and the linkage, whose further members are written
// by a hook after the rows.
struct Linked {
    uint8_t bEnable;
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
};
constexpr ConfigSdk::detail::Row kLinkedRows[] = {
    RULE_NUM(Linked, bEnable, "Enable", Bool, 0),
    RULE_LINKAGE_ONLY(Linked, stuEventHandler),
};

ConfigSdk::Descriptor linkedWith(ConfigSdk::RecordWriter more, ConfigSdk::PacketShape shape)
{
    return ConfigSdk::Descriptor{.form = ConfigSdk::Form::FixedTable,
                                 .size = sizeof(Linked),
                                 .shape = shape,
                                 .rows = kLinkedRows,
                                 .rowCount = std::size(kLinkedRows),
                                 .writeMore = more};
}

// The same document built as one tree.
std::string expectedText(const Linked* records, std::size_t count, ConfigSdk::RecordWriter more, bool array)
{
    Json::Value doc = array ? Json::Value(Json::arrayValue) : Json::Value();
    for (std::size_t i = 0; i < count; ++i) {
        Json::Value& r = array ? doc[static_cast<Json::ArrayIndex>(i)] : doc;
        r["Enable"] = records[i].bEnable != 0;
        ConfigSdk::BuildEventHandletoF6Str(&records[i].stuEventHandler, r["EventHandler"]);
        if (more != nullptr) {
            more(&records[i], r);
        }
    }
    return treeText(doc) + "\n";
}

bool addToLinkage(const void*, Json::Value& out)
{
    out["EventHandler"]["Zone"] = 3;
    return true;
}
bool membersAround(const void*, Json::Value& out)
{
    out["AAA"] = 1;
    out["Events"] = "x";
    out["Zzz"] = Json::Value(Json::arrayValue);
    return true;
}
bool replaceRecord(const void*, Json::Value& out)
{
    out = Json::Value(5);
    return true;
}

TEST(AlarmLinkageText, PacketOfRecordsWithTheirOtherMembers)
{
    std::mt19937 rng(77);
    auto records = std::make_unique<Linked[]>(3);
    for (int i = 0; i < 3; ++i) {
        std::memcpy(&records[i], randomRecord<Linked>(rng).get(), sizeof(Linked));
        smallCounts(rng, records[i].stuEventHandler);
    }
    struct Case {
        ConfigSdk::RecordWriter more;
        const char* what;
    };
    const Case cases[] = {{nullptr, "rows alone"},
                          {membersAround, "members before and after the linkage"},
                          {addToLinkage, "a member added inside the linkage"},
                          {replaceRecord, "the record replaced"}};
    std::vector<char> out(512 * 1024);
    for (const Case& c : cases) {
        for (const std::size_t count : {std::size_t{1}, std::size_t{3}}) {
            const bool array = count > 1;
            const ConfigSdk::Descriptor d = linkedWith(c.more, ConfigSdk::PacketShape::ObjectOrArray);
            ASSERT_EQ(ConfigSdk::PacketRecords(d, records.get(), static_cast<unsigned>(count * sizeof(Linked)),
                                               out.data(), static_cast<unsigned>(out.size())),
                      1)
                << c.what;
            EXPECT_EQ(std::string(out.data()), expectedText(records.get(), count, c.more, array))
                << c.what << ", " << count << " records";
        }
    }
}

// Every kind a row of a single value has, with the flags that change what
// is written.
struct Singles {
    uint8_t bFlag;
    uint8_t bByte;
    int32_t nInt;
    uint32_t nUInt;
    int32_t bWide;
    float fReal;
    double dReal;
    int32_t emCode;
    uint8_t byCode;
    char szText[12];
    int32_t nOpt;
    int32_t nOptValid;
};
const char* const kCodes[] = {"Zero", nullptr, "Two", "Three"};
const ConfigSdk::detail::Names kPlain = ConfigSdk::detail::names(kCodes, 1);
const ConfigSdk::detail::Names kOther = ConfigSdk::detail::names(kCodes, 0, -1, "Other");
const ConfigSdk::detail::Names kNull = ConfigSdk::detail::wordMapOrNull(kCodes, 0, 2);
namespace R = ConfigSdk::detail;
const R::Row kSingles[] = {
    RULE_INT_VALID(Singles, nInt, bFlag, "IntValid", 0),
    RULE_NUM(Singles, nInt, "Int", Int, 0),
    RULE_NUM(Singles, bByte, "Byte", Int, 0),
    RULE_NUM(Singles, nUInt, "UInt", UInt, 0),
    RULE_NUM(Singles, nUInt, "UIntSigned", UInt, R::Signed),
    RULE_NUM(Singles, bByte, "UByte", UInt, 0),
    RULE_NUM(Singles, bByte, "Bool", Bool, 0),
    RULE_BOOL4(Singles, bWide, "Wide", 0),
    RULE_NUM(Singles, fReal, "Float", Real, 0),
    RULE_NUM(Singles, dReal, "Double", Real, 0),
    RULE_ENUM(Singles, emCode, "Code", kPlain),
    RULE_ENUM(Singles, emCode, "CodeOther", kOther),
    RULE_ENUM(Singles, byCode, "CodeNull", kNull),
    RULE_TEXT(Singles, szText, "Text"),
    RULE_OPT(Singles, nOpt, "Opt"),
    R::Row{"OptValid", RULE_OFF(Singles, nOptValid), R::Kind::OptInt, 4, R::Valid, 0, RULE_OFF(Singles, bFlag)},
    RULE_NUM(Singles, nInt, "ReadOnly", Int, R::ReadOnly),
};

TEST(AlarmLinkageText, SingleValuesAsTheTreeWritesThem)
{
    std::mt19937 rng(5);
    for (int seed = 0; seed < 200; ++seed) {
        auto rec = randomRecord<Singles>(rng);
        if (seed % 4 == 0) {
            rec->nOpt = -1;
            rec->emCode = static_cast<int32_t>(rng() % 6) - 1;
            rec->byCode = static_cast<uint8_t>(rng() % 5);
        }
        if (seed % 5 == 0) {
            const uint64_t bits = 0x7ff8000000000000ull;  // not a number
            std::memcpy(&rec->dReal, &bits, sizeof bits);
        }
        const auto* record = reinterpret_cast<const uint8_t*>(rec.get());
        for (const R::Row& r : kSingles) {
            Json::Value tree(Json::objectValue);
            R::PacketRows(&r, 1, record, tree);
            std::string text = "x";
            const R::RowText got = R::AppendRowText(r, record, text);
            if (tree.isMember(r.key)) {
                EXPECT_EQ(got, R::RowText::Written) << r.key << ", seed " << seed;
                EXPECT_EQ(text, "x" + treeText(tree[r.key])) << r.key << ", seed " << seed;
            } else {
                EXPECT_EQ(got, R::RowText::None) << r.key << ", seed " << seed;
                EXPECT_EQ(text, "x") << r.key;
            }
        }
    }
}

// Rows a record writes twice, or beside a hook's member of the same key: the
// last written wins, as in the tree.
constexpr R::Row kTwice[] = {
    RULE_NUM(Singles, nInt, "Same", Int, 0),
    RULE_TEXT(Singles, szText, "Same"),
    RULE_NUM(Singles, bWide, "Wide", Bool, R::Wide),
};
bool sameFromHook(const void*, Json::Value& out)
{
    out["Wide"] = "hook";
    return true;
}

TEST(AlarmLinkageText, MembersWrittenTwiceKeepTheLastAsTheTreeDoes)
{
    std::mt19937 rng(9);
    auto rec = randomRecord<Singles>(rng);
    std::memcpy(rec->szText, "abc", 4);
    for (const ConfigSdk::RecordWriter more : {ConfigSdk::RecordWriter{nullptr}, ConfigSdk::RecordWriter{sameFromHook}}) {
        const ConfigSdk::Descriptor d{.form = ConfigSdk::Form::FixedTable,
                                      .size = sizeof(Singles),
                                      .shape = ConfigSdk::PacketShape::AlwaysObject,
                                      .rows = kTwice,
                                      .rowCount = std::size(kTwice),
                                      .writeMore = more};
        Json::Value tree;
        R::PacketRows(kTwice, std::size(kTwice), reinterpret_cast<const uint8_t*>(rec.get()), tree);
        if (more != nullptr) {
            more(rec.get(), tree);
        }
        std::vector<char> out(4096);
        ASSERT_EQ(ConfigSdk::PacketRecords(d, rec.get(), sizeof(Singles), out.data(), 4096), 1);
        EXPECT_EQ(std::string(out.data()), treeText(tree) + "\n");
        EXPECT_NE(std::string(out.data()).find("\"Same\" : \"abc\""), std::string::npos) << out.data();
    }
}

// The older motion grid written as text: the document is the fast writer's
// text of itself (members in key order, numbers and lists in its form), and
// holds the grid of the record: the level with its flag, one number per row
// cut to 32 rows of 32 cells, a cell on when it holds 1.
TEST(AlarmLinkageText, MotionGridWithoutWindows)
{
    std::mt19937 rng(31);
    std::vector<char> out(64 * 1024);
    for (int seed = 0; seed < 40; ++seed) {
        auto m = std::make_unique<tagCFG_MOTION_INFO>();
        std::memset(m.get(), 0, sizeof *m);
        m->bEnable = static_cast<uint8_t>(rng() & 1u);
        m->bLevelValid = static_cast<uint8_t>(rng() & 1u);
        m->nLevel = static_cast<int32_t>(rng() % 11) - 2;
        m->nRow = static_cast<int32_t>(rng() % 40) - 4;
        m->nCol = static_cast<int32_t>(rng() % 40) - 4;
        for (auto& row : m->byRegion) {
            for (uint8_t& cell : row) {
                cell = static_cast<uint8_t>(rng() % 3);
            }
        }
        ASSERT_EQ(CLIENT_PacketData("MotionDetect", m.get(), sizeof *m, out.data(), static_cast<unsigned>(out.size())),
                  1);
        const std::string text(out.data());
        Json::Value doc;
        ASSERT_TRUE(ConfigSdk::ReadAnswer(text.c_str(), doc));
        EXPECT_EQ(treeText(doc) + "\n", text) << "seed " << seed;

        const int rows = std::clamp(m->nRow, 0, 32);
        const int columns = std::clamp(m->nCol, 0, 32);
        EXPECT_EQ(doc["DetectVersion"].asString(), "V1.0");
        EXPECT_EQ(doc.isMember("Level"), m->bLevelValid != 0);
        if (m->bLevelValid) {
            EXPECT_EQ(doc["Level"].asInt(), m->nLevel);
        }
        EXPECT_EQ(doc["Row"].asInt(), rows);
        EXPECT_EQ(doc["Col"].asInt(), columns);
        EXPECT_FALSE(doc.isMember("MotionDetectWindow"));
        ASSERT_EQ(doc["Region"].type(), Json::arrayValue);
        ASSERT_EQ(doc["Region"].size(), static_cast<Json::ArrayIndex>(rows));
        for (int i = 0; i < rows; ++i) {
            uint64_t expected = 0;
            for (int k = 0; k < columns; ++k) {
                expected |= static_cast<uint64_t>(m->byRegion[i][k] == 1) << k;
            }
            EXPECT_EQ(doc["Region"][i].asUInt64(), expected) << "seed " << seed << ", row " << i;
        }
    }
}

// PTZ links read element by element: entries from text, and an entry built
// by hand with elements left out (they read as 0), of the full form.
TEST(AlarmLinkageText, PtzLinkEntriesWithAndWithoutGaps)
{
    Json::Value json;
    ASSERT_TRUE(ConfigSdk::ReadAnswer(R"({"PtzLink":[["Tour",1,2,3,4],["pattern",-5,6,7,8],["Preset",1]]})", json));
    json["PtzLink"][3][0] = "Preset";
    json["PtzLink"][3][4] = 9;  // elements 1 to 3 never set
    auto h = std::make_unique<H>();
    std::memset(h.get(), 0, sizeof(H));
    ConfigSdk::ParseF6StrtoEventHandle(json, h.get());
    EXPECT_EQ(h->bPtzLinkExValid, 1);
    ASSERT_EQ(h->nPtzLinkExNum, 4);
    const int32_t expected[4][5] = {{2, 1, 2, 3, 4}, {3, -5, 6, 7, 8}, {0, 0, 0, 0, 0}, {1, 0, 0, 0, 9}};
    for (int i = 0; i < 4; ++i) {
        const tagCFG_LINK_PTZ_EX_ITEM& e = h->stuPtzLinkEx[i];
        EXPECT_EQ((std::vector<int32_t>{e.nType, e.nValue1, e.nValue2, e.nValue3, e.nValue4}),
                  std::vector<int32_t>(expected[i], expected[i] + 5))
            << "entry " << i;
    }
}

}  // namespace alarm_linkage_text_test
