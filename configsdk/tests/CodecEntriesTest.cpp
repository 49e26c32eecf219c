// The named rule codecs and the text reader: each named pair gives the bytes
// and the object its row of the rule table gives, a named packet entry writes
// the type of the code it is handed, and the text reader keeps its contract.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/AnalyseRules.h"
#include "configsdk/CodecEntries.h"

namespace codec_entries_test {

namespace Json = NetSDK::Json;
using namespace ConfigSdk;

// Holds the named rule entry points, the text reader and the trigger position helpers to fixed
// inputs and results. A macro list builds a table of name, code, parse and packet function; the
// first test walks it and compares each named pair with the generic path found through
// FindRuleKind, record bytes against record bytes and JSON text against JSON text. The later tests
// pin single behaviours on small records. Records start from known bytes, zero or 0xAB, because
// some parses fill in place and what they leave alone is part of the result. The tests share only
// the constant table, so their order does not matter.
struct Entry {
    const char* name;
    uint32_t code;
    int (*parse)(const Json::Value&, void*, const tagCFG_RULE_GENERAL_INFO&);
    int (*packet)(uint32_t, Json::Value&, const void*, bool);
};
// The one name is turned into text and pasted into the code and both function names, so a row
// cannot pair the parse of one rule with the packet of another.
#define CODEC_ENTRY_ROW(name) {#name, EVENT_IVS_##name, &RuleParse_EVENT_IVS_##name, &RulePacket_EVENT_IVS_##name},
const Entry kEntries[] = {CONFIGSDK_RULE_ENTRIES(CODEC_ENTRY_ROW)};
#undef CODEC_ENTRY_ROW

// One rule with members many kinds read: lines, regions, numbers, lists.
Json::Value sampleRule()
{
    Json::Value rule;
    // The last argument tells the reader not to collect comments. One rule serves every codec in
    // the table, so a codec finds some of its members here and meets the rest as absent keys.
    Json::Reader().parse(R"({"Name":"gate 2","Enable":true,"TrackEnable":true,"PtzPresetId":7,
        "ObjectTypes":["Vehicle","Human"],
        "EventHandler":{"RecordEnable":true,"TimeSection":[["1 08:00:00-18:00:00"]]},
        "Config":{"DetectLine":[[1,2],[300,400]],"DetectRegion":[[0,0],[100,0],[100,90]],
                  "Lane":3,"Direction":1,"PlateNumber":"Even","SpeedLimit":[20,80],"MinDuration":9,
                  "Sensitivity":6,"TriggerMode":["Radar"],"PlateTypes":["Yellow"],"MetricDistance":2.5,
                  "UpperLimit":12,"ReportInterval":30}})",
                         rule, false);
    return rule;
}

TEST(CodecEntries, NamedPairsMatchTheirTableRows)
{
    // A rule added to or dropped from CONFIGSDK_RULE_ENTRIES stops the test here, so the number
    // has to change together with the list.
    ASSERT_EQ(std::size(kEntries), 67u);
    const Json::Value rule = sampleRule();
    auto general = std::make_unique<tagCFG_RULE_GENERAL_INFO>();
    for (const Entry& e : kEntries) {
        SCOPED_TRACE(e.name);
        const detail::RuleKind* kind = detail::FindRuleKind(e.code);
        ASSERT_NE(kind, nullptr);
        const detail::Common& c = kind->codec->common;
        const std::size_t size = kind->codec->size;
        // Both buffers start as zeros because an in-place codec leaves bytes alone where the rule
        // has no key; with different starting bytes the memcmp below would fail on members neither
        // parse touched.
        std::vector<uint8_t> byTable(size), byName(size, 0);
        ASSERT_EQ(detail::ParseAnalyseRuleDetail(e.code, rule, byTable.data()), 1);
        // The general record as the rule set reads it from the whole rule.
        std::memset(general.get(), 0, sizeof *general);
        // The general record is shared by all rows, so it is rebuilt for each one. The values
        // repeat sampleRule by hand: two object types there give the count 2 and two filled names
        // here.
        std::strcpy(general->szRuleName, "gate 2");
        general->bRuleEnable = 1;
        general->bTrackEnable = 1;
        general->nPtzPresetId = 7;
        general->nObjectTypeNum = 2;
        std::strcpy(general->szObjectTypes[0], "Vehicle");
        std::strcpy(general->szObjectTypes[1], "Human");
        // The linkage and the time sections are large structures, so they are taken from what the
        // table parse has just read, at the offsets this codec gives for its own record. This must
        // come after the table parse and before the named one.
        std::memcpy(&general->stuEventHandler, byTable.data() + c.handler, sizeof general->stuEventHandler);
        std::memcpy(general->stuTimeSection, byTable.data() + c.sections, sizeof general->stuTimeSection);
        // The named parse is handed only "Config", so the name, the enable flags, the preset and
        // the linkage can reach the record only through the general record.
        ASSERT_EQ(e.parse(rule["Config"], byName.data(), *general), 1);
        EXPECT_EQ(std::memcmp(byTable.data(), byName.data(), size), 0) << "the named parse fills what the row fills";

        Json::Value fromTable, fromName;
        // Both packets read the same bytes, so a difference in the text comes from the packet path
        // and not from the parse.
        ASSERT_EQ(detail::PacketRuleCodec(*kind->codec, e.code, fromTable, byTable.data(), true), 1);
        ASSERT_EQ(e.packet(e.code, fromName, byTable.data(), true), 1);
        EXPECT_EQ(Json::FastWriter().write(fromName), Json::FastWriter().write(fromTable));
        // A null record is refused with 0 by the parse and by the packet in every row.
        EXPECT_EQ(e.parse(rule["Config"], nullptr, *general), 0);
        EXPECT_EQ(e.packet(e.code, fromName, nullptr, true), 0);
    }
}

TEST(CodecEntries, ATrafficControlRuleReadsItsConfigAndTheSharedMembers)
{
    const Json::Value rule = sampleRule();
    auto general = std::make_unique<tagCFG_RULE_GENERAL_INFO>();
    std::strcpy(general->szRuleName, "gate 2");
    general->bRuleEnable = 1;
    general->nPtzPresetId = 7;
    auto record = std::make_unique<tagCFG_TRAFFICCONTROL_INFO>();
    ASSERT_EQ(RuleParse_EVENT_IVS_TRAFFICCONTROL(rule["Config"], record.get(), *general), 1);
    EXPECT_STREQ(record->szRuleName, "gate 2");
    EXPECT_EQ(record->nPtzPresetId, 7);
    // The line [[1,2],[300,400]] gives two points, and the second one has nX 300.
    EXPECT_EQ(record->nDetectLinePoint, 2);
    EXPECT_EQ(record->stuDetectLine[1].nX, 300);
    EXPECT_EQ(record->nPlateNumber, 1) << "\"Even\"";
    Json::Value out;
    // The record parsed above goes straight back out, so \"Even\" is followed from text to 1 and
    // to text again.
    ASSERT_EQ(RulePacket_EVENT_IVS_TRAFFICCONTROL(EVENT_IVS_TRAFFICCONTROL, out, record.get(), false), 1);
    EXPECT_EQ(out["Type"].asString(), "TrafficControl");
    EXPECT_EQ(out["Config"]["PlateNumber"].asString(), "Even");
    EXPECT_FALSE(out.isMember("EventHandler")) << "no linkage unless asked";
}

// An abnormality type beyond the table writes nothing, not even its key;
// a named one beside it keeps its index.
TEST(CodecEntries, AnAbnormalityTypeWithoutANameWritesNoKey)
{
    auto record = std::make_unique<tagCFG_VIDEOABNORMALDETECTION_INFO>();
    record->nDetection = 1;
    // 20 has no name in the type table. It stays in slot 0 for the second half of the test, where
    // 9 is put beside it in slot 1.
    record->bDetectType[0] = 20;
    Json::Value out;
    ASSERT_EQ(RulePacket_EVENT_IVS_VIDEOABNORMALDETECTION(EVENT_IVS_VIDEOABNORMALDETECTION, out, record.get(), false),
              1);
    EXPECT_FALSE(out["Config"].isMember("DetectType")) << out.toStyledString();
    record->nDetection = 2;
    record->bDetectType[1] = 9;
    Json::Value two;
    ASSERT_EQ(RulePacket_EVENT_IVS_VIDEOABNORMALDETECTION(EVENT_IVS_VIDEOABNORMALDETECTION, two, record.get(), false),
              1);
    ASSERT_TRUE(two["Config"]["DetectType"].isArray());
    // Names are written at the index of their slot, so slot 0 without a name becomes a null in
    // front of "Blur" and the later entry does not move up.
    EXPECT_TRUE(two["Config"]["DetectType"][0].isNull());
    EXPECT_EQ(two["Config"]["DetectType"][1].asString(), "Blur");
}

TEST(CodecEntries, TheIdleEntryWritesThroughTheJamCodecUnderItsOwnType)
{
    auto record = std::make_unique<tagCFG_TRAFFICJAM_INFO>();
    std::strcpy(record->szRuleName, "idle");
    Json::Value idle, jam;
    // Both entries take the same record type; only the code passed in decides the "Type" that is
    // written.
    ASSERT_EQ(RulePacket_EVENT_IVS_TRAFFIC_IDLE(EVENT_IVS_TRAFFIC_IDLE, idle, record.get(), false), 1);
    ASSERT_EQ(RulePacket_EVENT_IVS_TRAFFICJAM(EVENT_IVS_TRAFFICJAM, jam, record.get(), false), 1);
    EXPECT_EQ(idle["Type"].asString(), "TrafficIdle");
    EXPECT_EQ(jam["Type"].asString(), "TrafficJam");
    EXPECT_EQ(idle["Config"], jam["Config"]);
}

TEST(CodecEntries, TextReader)
{
    struct Case {
        const char* what;
        Json::Value value;
        int room;
        int result;
        std::string text;  // "untouched": the buffer keeps its bytes
    };
    const std::string longText(200, 'x');
    // The two kinds of 0 differ: a null value leaves the buffer alone, while a number or an object
    // clears it first. The 200 letters cut to a room of 128 give 127 letters and the terminator.
    const Case cases[] = {
        {"null", Json::Value(), 16, 0, "untouched"},
        {"a string", Json::Value("abc"), 16, 1, "abc"},
        {"a string cut to the room", Json::Value(longText), 128, 1, std::string(127, 'x')},
        {"a number", Json::Value(42), 16, 0, ""},
        {"an object", Json::Value(Json::objectValue), 16, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One byte more than the room is allocated, and its 'Z' shows a write past the end.
        std::vector<char> dst(static_cast<std::size_t>(c.room) + 1, 'Z');
        EXPECT_EQ(parseStrtoUtf8(c.value, dst.data(), c.room), c.result);
        if (c.text == "untouched") {
            EXPECT_EQ(dst[0], 'Z');
        } else {
            EXPECT_EQ(std::string(dst.data()), c.text);
            EXPECT_EQ(dst[static_cast<std::size_t>(c.room) - 1], '\0') << "zero-filled to the end of its room";
        }
        EXPECT_EQ(dst[static_cast<std::size_t>(c.room)], 'Z') << "nothing past the room";
    }
}

// The named tripwire parse zeroes its whole record before it reads, as the
// rule table's row does; the region parse fills in place and keeps the
// caller's bytes where the rule gives nothing.
TEST(CodecEntries, TheNamedTripwireParseZeroesItsRecordAndTheRegionsKeepsTheCallers)
{
    Json::Value config;
    config["Direction"] = "both";
    auto general = std::make_unique<tagCFG_RULE_GENERAL_INFO>();
    std::strcpy(general->szRuleName, "line");

    auto line = std::make_unique<tagCFG_CROSSLINE_INFO>();
    // 0xAB makes leftovers visible: a member that reads 0 afterwards was set by the parse. The
    // checks reach the last line point and the last trigger position to show that the clearing
    // covers whole arrays.
    std::memset(line.get(), 0xAB, sizeof *line);
    ASSERT_EQ(RuleParse_EVENT_IVS_CROSSLINEDETECTION(config, line.get(), *general), 1);
    EXPECT_EQ(line->nDirection, 2);
    EXPECT_EQ(line->nDetectLinePoint, 0);
    EXPECT_EQ(line->stuDetectLine[19].nY, 0);
    EXPECT_EQ(line->bSizeFileter, 0);
    EXPECT_EQ(line->nTriggerPosition, 0);
    EXPECT_EQ(line->bTriggerPosition[7], 0);
    EXPECT_STREQ(line->szRuleName, "line");

    auto region = std::make_unique<tagCFG_CROSSREGION_INFO>();
    std::memset(region.get(), 0xAB, sizeof *region);
    ASSERT_EQ(RuleParse_EVENT_IVS_CROSSREGIONDETECTION(config, region.get(), *general), 1);
    EXPECT_EQ(region->nDirection, 2);
    int32_t untouched;
    // An int32_t made of the same fill bytes is what a member looks like when the parse never
    // wrote it.
    std::memset(&untouched, 0xAB, sizeof untouched);
    EXPECT_EQ(region->nMinTargets, untouched) << "an absent key keeps the caller's bytes";
}

// Rules filled in place over the caller's bytes: the fight and leave modes
// are set to 0 before their name is read, and the seats are read only from
// an array (an object leaves the caller's count).
TEST(CodecEntries, InPlaceRulesResetTheirModesAndReadSeatsOnlyFromAnArray)
{
    int32_t untouched;
    std::memset(&untouched, 0xAB, sizeof untouched);
    Json::Value rule;
    rule["Config"]["MinDuration"] = 4;
    // The rule is captured by reference, so each later edit of it is seen by the next call.
    auto parse = [&rule](uint32_t code, void* record) {
        return detail::ParseAnalyseRuleDetail(code, rule, static_cast<uint8_t*>(record));
    };

    auto fight = std::make_unique<tagCFG_FIGHT_INFO>();
    std::memset(fight.get(), 0xAB, sizeof *fight);
    ASSERT_EQ(parse(EVENT_IVS_FIGHTDETECTION, fight.get()), 1);
    EXPECT_EQ(fight->emDetectMode, 0) << "no \"DetectMode\" reads as the empty name";
    // A name that is present but unknown gives 255, unlike the absent one above, which gives 0.
    rule["Config"]["DetectMode"] = "night";
    ASSERT_EQ(parse(EVENT_IVS_FIGHTDETECTION, fight.get()), 1);
    EXPECT_EQ(fight->emDetectMode, 255);

    auto leave = std::make_unique<tagCFG_IVS_LEAVEDETECTION_INFO>();
    std::memset(leave.get(), 0xAB, sizeof *leave);
    rule["Config"].removeMember("DetectMode");
    ASSERT_EQ(parse(EVENT_IVS_LEAVEDETECTION, leave.get()), 1);
    EXPECT_EQ(leave->emMode, 0);
    EXPECT_EQ(leave->nTriggerModeCount, 0) << "an absent trigger mode list gives 0";

    auto belt = std::make_unique<tagCFG_TRAFFIC_WITHOUT_SAFEBELT>();
    std::memset(belt.get(), 0xAB, sizeof *belt);
    // Assigning by key turns "Seats" into an object, the shape that must be passed over.
    rule["Config"]["Seats"]["MainSeat"] = 1;
    ASSERT_EQ(parse(EVENT_IVS_TRAFFIC_WITHOUT_SAFEBELT, belt.get()), 1);
    EXPECT_EQ(belt->nSeatsNum, untouched) << "an object is not read";
    Json::Value seats;
    Json::Reader().parse(R"(["mainseat","Driver",7,"SlaveSeat"])", seats, false);
    rule["Config"]["Seats"] = seats;
    ASSERT_EQ(parse(EVENT_IVS_TRAFFIC_WITHOUT_SAFEBELT, belt.get()), 1);
    // The count is the length of the array, unknown entries included. "mainseat" matches without
    // regard to case and gives 1, "Driver" and the number 7 give 0, and "SlaveSeat" gives 2.
    EXPECT_EQ(belt->nSeatsNum, 4);
    EXPECT_EQ(belt->emSeats[0], 1);
    EXPECT_EQ(belt->emSeats[1], 0);
    EXPECT_EQ(belt->emSeats[2], 0);
    EXPECT_EQ(belt->emSeats[3], 2);
}

// Trigger positions keep the element's index (a null one is skipped and not
// counted), match names without case and write only named codes.
TEST(CodecEntries, TriggerPositionsKeepTheirIndex)
{
    Json::Value positions;
    positions[0] = Json::Value();
    positions[1] = "topcenter";
    uint8_t codes[8] = {};
    // Starting from -1 shows that the parse sets the count itself.
    int count = -1;
    ASSERT_EQ(detail::ParseTriggerPosition(positions, static_cast<int>(positions.size()), codes, &count), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 2);

    Json::Value out;
    // The count is 1 although the position found sits at index 1, so the packet visits only index
    // 0. Its code 0 is written as "Center", and the 2 behind it is not reached.
    ASSERT_EQ(detail::PacketTriggerPosition(codes, count, out), 1);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].asString(), "Center");

    Json::Value ten;
    for (int i = 0; i < 10; ++i) {
        ten[i] = "BottomCenter";
    }
    // The array has room for all ten, so a write past the eighth would land in it and be seen by
    // the check on index 8.
    uint8_t many[10] = {};
    ASSERT_EQ(detail::ParseTriggerPosition(ten, 10, many, &count), 1);
    EXPECT_EQ(count, 8) << "at most eight positions";
    EXPECT_EQ(many[7], 4);
    EXPECT_EQ(many[8], 0) << "nothing past the eighth";

    // Code 5 has no name and leaves a null at index 1, so code 1 still lands at index 2.
    const uint8_t odd[3] = {4, 5, 1};
    Json::Value written;
    ASSERT_EQ(detail::PacketTriggerPosition(odd, 3, written), 1);
    EXPECT_EQ(written[0].asString(), "BottomCenter");
    EXPECT_TRUE(written[1].isNull()) << "a code above 4 writes nothing";
    EXPECT_EQ(written[2].asString(), "LeftCenter");

    EXPECT_EQ(detail::ParseTriggerPosition(positions, 2, nullptr, &count), 0);
    EXPECT_EQ(detail::PacketTriggerPosition(nullptr, 1, out), 0);
}

}  // namespace codec_entries_test
