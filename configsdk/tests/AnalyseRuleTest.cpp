// Analysis rule sets ("VideoAnalyseRule"): golden sets over every rule kind
// judged by python3, the framing of rules into the caller's buffer and its
// bounds, and the member rules of the kinds as a table of single rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_analyse.h"
#include "tools/testsupport/TestSupport.h"

namespace analyse_rule_test {

namespace Json = NetSDK::Json;
using convert_test::Doc;

std::string golden(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// A caller's rule buffer, at `shift` bytes past an aligned start.
struct RuleBuffer {
    // Sixteen bytes more than the shifted length are allocated, and all start as 0x5a, so a write
    // past the stated length shows up as a changed byte.
    std::vector<char> bytes;
    // The set points into the vector of the same object. Copying a RuleBuffer or resizing its
    // bytes would leave pRuleBuf at the old storage, so tests build a second buffer and copy the
    // bytes over.
    tagCFG_ANALYSERULES_INFO set{};
    explicit RuleBuffer(std::size_t length, std::size_t shift = 0) : bytes(length + shift + 16, '\x5a')
    {
        set.pRuleBuf = bytes.data() + shift;
        // The stated length leaves out the shift and the sixteen spare bytes.
        set.nRuleLen = static_cast<int32_t>(length);
    }
};

// Returns the result of the call, 1 for a parsed set and 0 for a refused one. The header size
// passed is that of the set alone, since the rule buffer is described inside it by nRuleLen.
int parse(const std::string& text, RuleBuffer& b, unsigned int* ret = nullptr)
{
    unsigned int local = 0;
    return CLIENT_ParseData("VideoAnalyseRule", text.c_str(), &b.set, sizeof b.set, ret != nullptr ? ret : &local);
}

// A refused pack comes back as the text "!", which the tests compare against before they read the
// result as JSON. The default room is 4 MiB of text.
std::string pack(const tagCFG_ANALYSERULES_INFO& set, std::size_t room = 1 << 22)
{
    return convert_test::Pack("VideoAnalyseRule", &set, sizeof set, room);
}

std::string answerOf(const std::string& rules)
{
    return convert_test::Answer(rules);
}

// One rule of the kind with the given "Config".
std::string oneRule(const std::string& type, const std::string& config)
{
    // Both arguments are pasted into the JSON as they are, so config must be complete JSON text
    // and type must need no escaping.
    return answerOf(R"([{"Name":"r","Enable":true,"Type":")" + type + R"(","Config":)" + config + "}]");
}

constexpr std::size_t kRoom = 400000;  // above every rule record and its head

// Reads the i-th 32-bit word at p. In a rule head word 0 is the event code and word 1 the record
// size. Copying the bytes avoids a misaligned load, because heads can lie at any address.
int32_t headWord(const char* p, int i)
{
    int32_t v = 0;
    std::memcpy(&v, p + 4 * i, 4);
    return v;
}

TEST(AnalyseRules, GoldenSetsOverEveryKindPackBackAsTheirAnswers)
{
    // The comparison is done by a python3 script, so without the interpreter there is nothing to
    // judge with and the test is skipped rather than failed.
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    talvo::test::TempDir dir("configsdk");
    int kinds = 0;
    for (const char* name : {"VideoAnalyseRule", "VideoAnalyseRule-2", "VideoAnalyseRule-3"}) {
        SCOPED_TRACE(name);
        const std::string answer = talvo::test::readFile(golden(std::string(name) + ".answer.json"));
        ASSERT_FALSE(answer.empty());
        // The number of rules is taken from the golden answer itself, so a rule added there gets
        // its own kRoom bytes and is expected in nRuleCount without a change here.
        const int count = static_cast<int>(Doc(answer)["params"]["table"].size());
        RuleBuffer b(static_cast<std::size_t>(count) * kRoom);
        unsigned int ret = 0;
        ASSERT_EQ(parse(answer, b, &ret), 1);
        // The returned length covers the header structure and not the records written into the
        // rule buffer.
        EXPECT_EQ(ret, sizeof(tagCFG_ANALYSERULES_INFO));
        ASSERT_EQ(b.set.nRuleCount, count);
        kinds += count;
        const std::string text = pack(b.set);
        // Stops before a refused pack is written to the file that the judge reads.
        ASSERT_NE(text, "!");
        const std::string ours = dir.file(std::string(name) + ".ours.json");
        ASSERT_TRUE(talvo::test::writeFile(ours, text));
        // The script gets the packed text first and the golden answer second. Exit status 0 means
        // they agree; otherwise its output becomes the failure message.
        const talvo::test::CommandResult r = talvo::test::runCommand(
            talvo::test::python3() + " " + golden("judge_rules.py") + " " + ours + " " +
                golden(std::string(name) + ".answer.json"),
            true);
        EXPECT_EQ(r.status, 0) << r.output;
    }
    // The rules of the three sets add up to 67, the same number of rows that the table test
    // expects.
    EXPECT_EQ(kinds, 67);
}

// The sizes of the records a set of rules needs: 8 bytes of head each.
std::size_t needOf(std::initializer_list<std::size_t> sizes)
{
    // Two records of 100 and 50 bytes need 8 + 100 + 8 + 50 = 166 bytes, as heads and records
    // follow each other without padding.
    std::size_t n = 0;
    for (std::size_t s : sizes) {
        n += 8 + s;
    }
    return n;
}

TEST(AnalyseRules, BufferOfExactlyTheNeededSizeParsesAndOneByteLessFailsUntouched)
{
    const std::string text = answerOf(
        R"([{"Type":"CrossLineDetection","Name":"a"},{"Type":"TrafficYellowPlateInLane","Name":"b"},)"
        R"({"Type":"TrafficThrow"},{"Type":"TrafficPedestrain"}])");
    // The last two rules have different types but the same record structure, so its size is
    // counted twice. The four heads add 32 bytes.
    const std::size_t need = needOf({sizeof(tagCFG_CROSSLINE_INFO), sizeof(tagCFG_TRAFFIC_WRONGROUTE_INFO),
                                     sizeof(tagCFG_TRAFFIC_THROW_INFO), sizeof(tagCFG_TRAFFIC_THROW_INFO)});
    {
        RuleBuffer b(need - 1);
        // A count of 7 differs from both 0 and 4, so clearing it or setting it early would be
        // noticed.
        b.set.nRuleCount = 7;
        EXPECT_EQ(parse(text, b), 0);
        EXPECT_EQ(b.set.nRuleCount, 7);
        // The room is checked for the whole set before a byte is written. Records that would still
        // have fitted are not written either.
        for (char c : b.bytes) {
            ASSERT_EQ(c, '\x5a');
        }
    }
    RuleBuffer b(need);
    ASSERT_EQ(parse(text, b), 1);
    EXPECT_EQ(b.set.nRuleCount, 4);
    // Heads: code and record size; the bytes after the buffer untouched.
    const char* p = b.set.pRuleBuf;
    // Code 2 belongs to CrossLineDetection. The words are checked at the exact places a caller
    // reaches by walking the heads.
    EXPECT_EQ(headWord(p, 0), 2);
    EXPECT_EQ(headWord(p, 1), static_cast<int32_t>(sizeof(tagCFG_CROSSLINE_INFO)));
    // The next head starts right after the record: 8 bytes of head plus the size that the head
    // states.
    p += 8 + sizeof(tagCFG_CROSSLINE_INFO);
    EXPECT_EQ(headWord(p, 0), 270);
    EXPECT_EQ(headWord(p, 1), static_cast<int32_t>(sizeof(tagCFG_TRAFFIC_WRONGROUTE_INFO)));
    p += 8 + sizeof(tagCFG_TRAFFIC_WRONGROUTE_INFO);
    EXPECT_EQ(headWord(p, 0), 302);
    EXPECT_EQ(headWord(p, 1), static_cast<int32_t>(sizeof(tagCFG_TRAFFIC_THROW_INFO)));
    p += 8 + sizeof(tagCFG_TRAFFIC_THROW_INFO);
    EXPECT_EQ(headWord(p, 0), 301);
    // The spare bytes start exactly at need, so a single byte written too far fails here.
    for (std::size_t i = need; i < b.bytes.size(); ++i) {
        ASSERT_EQ(b.bytes[i], '\x5a');
    }
    const Json::Value out = Doc(pack(b.set));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0]["Type"].asString(), "CrossLineDetection");
    // The record keeps the code and not the type text. TrafficYellowPlateInLane was parsed to code
    // 270, and packing writes the one name it has for that code.
    EXPECT_EQ(out[1]["Type"].asString(), "TrafficYellowInRoute");
    EXPECT_EQ(out[2]["Type"].asString(), "TrafficThrow");
    EXPECT_EQ(out[3]["Type"].asString(), "TrafficPedestrain");
    // The rule had no event handler in the input, yet one is written when it is packed.
    EXPECT_TRUE(out[2].isMember("EventHandler"));
}

TEST(AnalyseRules, RuleSetAnswersThatFailAsTheSetRequires)
{
    struct Case {
        const char* what;
        // The JSON for the whole table value, an array of rules or null.
        std::string rules;
        int result;
        int count;  // the header's count after the call
    };
    // Forty rules are above the limit of 32. The surplus is dropped and the call still succeeds,
    // which differs from an unknown type, where the whole set fails.
    std::string forty = "[";
    for (int i = 0; i < 40; ++i) {
        forty += std::string(i ? "," : "") + R"({"Type":"HeatMap"})";
    }
    forty += "]";
    const Case cases[] = {
        {"no table", "null", 1, 0},
        {"names ignore case", R"([{"Type":"crosslinedetection"}])", 1, 1},
        {"40 rules keep 32", forty, 1, 32},
        {"a name outside the list", R"([{"Type":"NoSuchRule"}])", 0, 9},
        {"a sized kind without codec", R"([{"Type":"TrafficNoPassing"}])", 0, 9},
        {"a rule without Type after a good one", R"([{"Type":"HeatMap"},{"Name":"x"}])", 0, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Room for all forty rules, so that a short buffer cannot be the cause of a failure or of
        // the count of 32.
        RuleBuffer b(40 * kRoom);
        // Failing cases expect this 9 back: the count is set when the whole set has parsed, not
        // rule by rule.
        b.set.nRuleCount = 9;
        EXPECT_EQ(parse(answerOf(c.rules), b), c.result);
        EXPECT_EQ(b.set.nRuleCount, c.count);
    }
    // A failing rule leaves the records before it and zeros after them.
    {
        // The second rule has no type. By then the first record is written and the rest cleared,
        // and the valid third rule is not reached. A buffer that is too short behaves differently,
        // as it keeps its old bytes.
        RuleBuffer b(3 * kRoom);
        EXPECT_EQ(parse(answerOf(R"([{"Type":"HeatMap","Name":"h"},{"Name":"x"},{"Type":"HeatMap"}])"), b), 0);
        EXPECT_EQ(headWord(b.set.pRuleBuf, 0), 351);
        // Starts right after the first record, so it also covers the place where the head of the
        // failing rule would go. The spare bytes beyond the stated length are not part of this
        // check.
        for (std::size_t i = 8 + sizeof(tagCFG_IVS_HEATMAP_INFO); i < 3 * kRoom; ++i) {
            ASSERT_EQ(b.set.pRuleBuf[i], 0) << i;
        }
    }
    // Text that is not JSON, an error answer without rules, and a header too
    // short ("result" is not looked at while the rules are there).
    RuleBuffer b(kRoom);
    EXPECT_EQ(parse("{", b), 0);
    EXPECT_EQ(parse(R"({"result":false})", b), 0);
    EXPECT_EQ(parse(R"({"result":false,"params":{"table":[]}})", b), 1);
    unsigned int ret = 0;
    // The table is empty and would parse, so the header being one byte short is the sole reason
    // for the refusal.
    EXPECT_EQ(CLIENT_ParseData("VideoAnalyseRule", answerOf("[]").c_str(), &b.set, sizeof b.set - 1, &ret), 0);
    // A null buffer with a length is refused; with none, an empty set parses.
    RuleBuffer none(0);
    // The length is put back to 16 below, which contradicts the null pointer; with a length of 0
    // the pair is consistent and an empty set needs no room.
    none.set.pRuleBuf = nullptr;
    none.set.nRuleLen = 16;
    EXPECT_EQ(parse(answerOf("[]"), none), 0);
    none.set.nRuleLen = 0;
    EXPECT_EQ(parse(answerOf("[]"), none), 1);
}

TEST(AnalyseRules, FramedRecordsAreReadWithinTheirBuffer)
{
    // Two parsed records serve as the valid starting point, and each case then changes the heads,
    // the count or the length.
    RuleBuffer b(2 * kRoom);
    ASSERT_EQ(parse(answerOf(R"([{"Type":"Preservation","Name":"p"},{"Type":"HeatMap","Name":"h"}])"), b), 1);
    const int32_t paste = static_cast<int32_t>(sizeof(tagCFG_PASTE_INFO));
    EXPECT_EQ(headWord(b.set.pRuleBuf, 0), 8);
    EXPECT_EQ(headWord(b.set.pRuleBuf, 1), paste);
    // The exact number of bytes both records take with their heads, and thus the smallest length
    // with which both can be packed.
    const std::size_t used = needOf({sizeof(tagCFG_PASTE_INFO), sizeof(tagCFG_IVS_HEATMAP_INFO)});

    struct Case {
        const char* what;
        int32_t firstSize;  // the first record's size word
        // Written over the first head in each case; 8 is the code it already has.
        int32_t firstCode;
        int32_t count;
        int32_t length;
        bool packs;
    };
    // Packing requires a known code, a record size of at least that of the kind, and an end within
    // the length. With length used - 1 the second record ends one byte too far. The size
    // 0x7ffffff0 is 15 below the int32 maximum, so adding offsets to it in 32 bits could wrap. A
    // count of 3 fails because no bytes remain for a third head.
    const Case cases[] = {
        {"as parsed", paste, 8, 2, static_cast<int32_t>(used), true},
        {"the buffer ends with the last record", paste, 8, 2, static_cast<int32_t>(used), true},
        {"one byte short of the last record", paste, 8, 2, static_cast<int32_t>(used) - 1, false},
        {"a record one byte smaller than its kind", paste - 1, 8, 1, static_cast<int32_t>(used), false},
        {"a negative record size", -8, 8, 1, static_cast<int32_t>(used), false},
        {"a record size past the buffer", 0x7ffffff0, 8, 1, static_cast<int32_t>(used), false},
        {"a code outside the table", paste, 17, 1, static_cast<int32_t>(used), false},
        {"more rules than the buffer holds", paste, 8, 3, static_cast<int32_t>(used), false},
        {"no rules", paste, 8, 0, static_cast<int32_t>(used), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes its own copy, so the damage of one does not reach the next. The new
        // buffer is larger than the source, which includes the spare bytes of b.
        RuleBuffer copy(b.bytes.size());
        std::memcpy(copy.bytes.data(), b.bytes.data(), b.bytes.size());
        std::memcpy(copy.set.pRuleBuf, &c.firstCode, 4);
        std::memcpy(copy.set.pRuleBuf + 4, &c.firstSize, 4);
        copy.set.nRuleCount = c.count;
        copy.set.nRuleLen = c.length;
        const std::string text = pack(copy.set);
        EXPECT_EQ(text != "!", c.packs) << text;
    }
    // A surplus record size is skipped over: the next record follows it.
    std::vector<char> wide(used + 64 + 16, 0);
    std::memcpy(wide.data(), b.set.pRuleBuf, 8 + sizeof(tagCFG_PASTE_INFO));
    const int32_t surplus = paste + 64;
    // Offset 4 is the size word of the first head. The packer finds the next head by this value
    // and not by the size of the structure, which lets a caller frame records larger than the kind
    // needs.
    std::memcpy(wide.data() + 4, &surplus, 4);
    // Copies the head and the record of the second rule. In the source they start at 8 + paste,
    // here at 8 + surplus, which is 64 bytes further.
    std::memcpy(wide.data() + 8 + surplus, b.set.pRuleBuf + 8 + paste, 8 + sizeof(tagCFG_IVS_HEATMAP_INFO));
    tagCFG_ANALYSERULES_INFO set{2, wide.data(), static_cast<int32_t>(used + 64)};
    const Json::Value out = Doc(pack(set));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]["Type"].asString(), "Preservation");
    EXPECT_EQ(out[1]["Name"].asString(), "h");
    // An empty set writes the empty array's text and still fails.
    std::string text(64, '\x7f');
    tagCFG_ANALYSERULES_INFO empty{0, wide.data(), 16};
    // The result is 0 although text is produced, so a caller cannot tell from the result alone
    // that the output stayed unchanged.
    EXPECT_EQ(CLIENT_PacketData("VideoAnalyseRule", &empty, sizeof empty, text.data(), 64), 0);
    EXPECT_EQ(Doc(text.c_str()), Json::Value(Json::arrayValue));
}

TEST(AnalyseRules, RecordsAtAnOddAddressConvertWithoutMisalignedAccess)
{
    const std::string answer = talvo::test::readFile(golden("VideoAnalyseRule-3.answer.json"));
    ASSERT_FALSE(answer.empty());
    RuleBuffer aligned(3 * kRoom);
    // A shift of 1 puts the heads and their 32-bit words at a different alignment from the first
    // buffer.
    RuleBuffer odd(3 * kRoom, 1);
    ASSERT_EQ(parse(answer, aligned), 1);
    ASSERT_EQ(parse(answer, odd), 1);
    // The bytes must match over the whole stated length, including the cleared part after the
    // records, so nothing written may depend on the address.
    EXPECT_EQ(std::memcmp(aligned.set.pRuleBuf, odd.set.pRuleBuf, 3 * kRoom), 0);
    EXPECT_EQ(pack(aligned.set), pack(odd.set));
}

// Single rules: the "Config" given, the "Config" packed back.
TEST(AnalyseRules, MemberRulesOfTheKinds)
{
    struct Case {
        const char* type;
        const char* config;
        // The complete "Config" expected after packing. With nullptr the rule must still parse and
        // pack, but the content is not compared.
        const char* packed;
    };
    // Some results come from narrowing or type checks. A percentage of 300 goes into one byte and
    // returns as 300 - 256 = 44. A lane given as 2.0 or 3000000000 reads as 0, and a speed limit
    // of -5 becomes 0. For the points [1,1], null, [3,3], FireDetection counts two and leaves the
    // second at zero, while StayDetection stops at the null and keeps one.
    const Case cases[] = {
        // Trigger positions keep their JSON index; packing stops at the count.
        // Direction 0 has a name and is written.
        {"CrossLineDetection", R"({"TriggerPosition":[null,"topcenter"]})",
         R"({"Direction":"LeftToRight","TriggerPosition":["Center"],"SizeFilter":null})"},
        {"CrossLineDetection", R"({"DetectLine":[[1,2],[3,4],null,[5,6]]})",
         R"({"DetectLine":[[1,2],[3,4]],"Direction":"LeftToRight","TriggerPosition":null,"SizeFilter":null})"},
        {"CrossRegionDetection", R"({"DetectRegion":[[1,2],[3],[5,6]],"Action":["Inside","nope"]})",
         R"({"DetectRegion":[[1,2],[0,0]],"Direction":"Enter","Action":["Inside","Appear"],"MinTargets":0,"MaxTargets":0,)"
         R"("MinDuration":0,"ReportInterval":0,"SizeFilter":null})"},
        // A size filter: one number of MinSize is flagged but not read; MinArea without ByArea is ignored.
        {"LeftDetection", R"({"SizeFilter":{"Type":"byarea","MinSize":[3],"MinArea":5}})",
         R"({"DetectRegion":null,"MinDuration":0,"TriggerPosition":null,"SizeFilter":{"Type":"ByArea",)"
         R"("MinSize":[0.0,0.0],"CalibrateBoxs":null,"AreaCalibrateBoxs":null,"RatioCalibrateBoxs":null}})"},
        {"LeftDetection", R"({"SizeFilter":{"CalibrateBoxs":[null,{"CenterPoint":[1],"Ratio":2}]}})",
         R"({"DetectRegion":null,"MinDuration":0,"TriggerPosition":null,"SizeFilter":{"CalibrateBoxs":)"
         R"([{"CenterPoint":[0,0],"Ratio":0.0}],"AreaCalibrateBoxs":null,"RatioCalibrateBoxs":null}})"},
        // Skipping and stopping point reads.
        {"FireDetection", R"({"DetectRegion":[[1,1],null,[3,3]]})",
         R"({"DetectRegion":[[1,1],[0,0]],"MinDuration":0,"Sensitivity":0})"},
        {"StayDetection", R"({"DetectRegion":[[1,1],null,[3,3]]})",
         R"({"DetectRegion":[[1,1]],"MinDuration":0,"TriggerPosition":null,"TriggerTargetsNumber":0,)"
         R"("ReportInterval":0,"SizeFilter":null})"},
        {"FightDetection", R"({"DetectMode":"Sideways"})", R"({"MinDuration":0,"Sensitivity":0})"},
        {"FightDetection", R"({"DetectMode":"both"})", R"({"MinDuration":0,"Sensitivity":0,"DetectMode":"Both"})"},
        {"MoveDetection", R"({"DetectType":["AbruptSpeedup",null,"FastMove","AbruptSlowdown","FastMove","x"]})",
         R"({"MinDuration":0,"TriggerSpeed":0,"Sensitivity":0,"TriggerPosition":null,"SizeFilter":null,)"
         R"("DetectType":["AbruptSpeedup","FastMove","FastMove"]})"},
        {"RioterDetection", R"({"MinDetectRect":[[1,2],[3,4],[5,6]],"AreaPercent":300})",
         R"({"MinDuration":0,"AreaPercent":44,"Sensitivity":0,"ReportInterval":0,"MinDetectRect":[[0,0],[0,0]]})"},
        {"NumberStat", R"({"Type":"entrance","Direction":[[1,2]]})",
         R"({"ReportInterval":0,"UpperLimit":0,"RecordInterval":0,"Type":"Entrance","Direction":[[1,2],[0,0]]})"},
        // Abnormality names keep their index; a count shorter than the entries.
        {"VideoAbnormalDetection", R"({"DetectType":["Blur",null,"Noise"]})",
         R"({"Sensitivity":0,"DetectType":["Blur","Loss"],"MinDuration":0,"DetectRegion":null})"},
        {"FaceRecognition", R"({"Mode":"AUTO","Areas":["eye","Cheek"]})",
         R"({"Similarity":0,"Accuracy":0,"Mode":"Auto","Important":0,"Areas":["Eye","Cheek"],"MaxCandidate":0})"},
        {"FaceDetection", R"({"HumanFaceTypes":["a","b","c","d","e","f","g","h","i"]})",
         R"({"HumanFaceTypes":["a","b","c","d","e","f","g","h"],"MinDuration":0,"Sensitivity":0,"ReportInterval":0})"},
        // Traffic scenes.
        {"TrafficControl", R"({"PlateNumber":"both"})", nullptr},
        {"TrafficGate", R"({"SpeedLimit":[30,80],"MetricDistance":12})",
         R"({"Lane":0,"SpeedWeight":0,"MetricDistance":12.0,"SpeedLimit":[30,80],"Direction":0})"},
        {"TrafficJunction", R"({"SpeedLimit":[30]})",
         R"({"Lane":0,"Direction":0,"FlowLimit":0,"SpeedLimit":[0,0]})"},
        {"TrafficIdle", R"({"DetectRegion":[[1,2]]})",
         R"({"JamLineMargin":0,"LaneNumber":0,"Delay":0,"Interval":0,"ReportTimes":0,"DetectRegion":[[1,2]]})"},
        // Violations.
        {"TrafficParking", "{}",
         R"({"TrackEnable":false,"Sensitivity":0,"LaneNumber":0,"Delay":0,"ParkingAllowedTime":0,)"
         R"("ReportTimes":0,"DetectRegion":null})"},
        {"TrafficOverSpeed", R"({"SpeedLimit":[-5,100]})", R"({"LaneNumber":0,"SpeedLimit":[0,100],"MinDuration":0})"},
        // Points keep their JSON index while the count counts them: the third
        // point is read but lies past the count.
        {"TrafficU-Turn", R"({"DetectRegion":[[1,2],null,[5,6]]})",
         R"({"TrackEnable":false,"LaneNumber":0,"DetectRegion":[[1,2],[0,0]],"TriggerAngle":0,)"
         R"("SizeFilter":{"CalibrateBoxs":null,"AreaCalibrateBoxs":null,"RatioCalibrateBoxs":null}})"},
        {"TrafficWrongRoute", R"({"DetectRegion":[[1,2],null,[5,6]]})",
         R"({"Sensitivity":0,"TrackEnable":false,"LaneNumber":0,"DetectRegion":[[1,2]],"Direction":null})"},
        {"TrafficVehicleInBusRoute", R"({"CarTypeInBusLane":300})",
         R"({"CarTypeInBusLane":44,"Sensitivity":0,"Enclosure":0,"TrackEnable":false,"LaneNumber":0,)"
         R"("DetectRegion":null})"},
        // Parking spaces, in-vehicle and pedestrians.
        {"TrafficWithoutSafeBelt", R"({"Seats":["mainseat","Driver",7,"SlaveSeat"]})",
         R"({"LaneNumber":0,"Seats":["MainSeat",null,null,"SlaveSeat"]})"},
        {"TrafficWithoutSafeBelt", R"({"Seats":{"a":"MainSeat"}})", R"({"LaneNumber":0})"},
        {"TrafficDriverCalling", R"({"LaneNumber":2.0})", R"({"LaneNumber":0})"},
        {"TrafficDriverSmoking", R"({"LaneNumber":3000000000})", R"({"LaneNumber":0})"},
        {"TrafficParkingSpaceOverLine", R"({"AllowParkingSpaceParkingSnap":"yes"})",
         R"({"AllowParkingSpaceParkingSnap":true,"LaneNumber":0})"},
        {"TrafficThrow", R"({"DetectRegion":[[1,2]]})", R"({"LaneNumber":0,"DetectRegion":[[1,2]],"MinDuration":0})"},
        // Behaviour and heat map.
        {"LeaveDetection", R"({"Mode":"bypatrol","TriggerMode":["static","Night",5]})",
         R"({"Mode":"ByPatrol","MinDuration":0,"ReportInterval":0,"SizeFilter":null,"DetectRegion":null,)"
         R"("TriggerMode":["Static","Unknown","Unknown"]})"},
        // Any value's size counts its trigger modes: an object of two members
        // reads two modes matching none.
        {"LeaveDetection", R"({"TriggerMode":{"a":"Leave","b":"Static"}})",
         R"({"MinDuration":0,"ReportInterval":0,"SizeFilter":null,"DetectRegion":null,)"
         R"("TriggerMode":["Unknown","Unknown"]})"},
        {"LeaveDetection", R"({"Mode":"Night"})",
         R"({"MinDuration":0,"ReportInterval":0,"SizeFilter":null,"DetectRegion":null})"},
        {"QueueDetection", R"({"DetectLine":[[1,2],[3,4],[5,6]]})",
         R"({"DetectLine":[[0,0],[0,0]],"OccupyLineMargin":0,"TriggerTime":0})"},
        {"PrisonerRiseDetection", R"({"Direction":[[1,2]],"DetectRegion":[[1,1],[2,2],[3,3],[4,4],[5,5],[6,6],)"
                                  R"([7,7],[8,8],[9,9],[10,10],[11,11],[12,12]]})",
         R"({"DetectRegion":[[1,1],[2,2],[3,3],[4,4],[5,5],[6,6],[7,7],[8,8],[9,9],[10,10]],)"
         R"("Direction":[[1,2],[0,0]],"BedMiddleLine":[[0,0],[0,0]],"BedSide":0,"MinDuration":0,"ReportInterval":0,)"
         R"("SizeFilter":{"CalibrateBoxs":null,"AreaCalibrateBoxs":null,"RatioCalibrateBoxs":null}})"},
        {"OnDutyDetection", R"({"TemplateRegion":[[[1,2]],[[3,4],[5,6]]]})",
         R"({"DetectRegion":null,"MinDuration":0,"ReportInterval":0,"TemplateRegion":[[[0,0],[0,0]]]})"},
        {"GetOutBedDetection", R"({"MinDuration":5.5,"ReportInterval":7})",
         R"({"DetectRegion":null,"MinDuration":0,"ReportInterval":7,"AssisDectLine":null})"},
        {"HeatMap", "{}", R"({"DetectRegion":null,"SizeFilter":null})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.config);
        // A fresh buffer for each case, so no value left by an earlier rule can make a missing
        // member look read.
        RuleBuffer b(kRoom);
        ASSERT_EQ(parse(oneRule(c.type, c.config), b), 1);
        const Json::Value out = Doc(pack(b.set));
        ASSERT_EQ(out.size(), 1u);
        if (c.packed != nullptr) {
            // The whole value is compared, so an extra or absent member fails as well. A case must
            // therefore list the zeros and nulls that the kind writes without being given them.
            EXPECT_EQ(out[0]["Config"], Doc(c.packed)) << out[0]["Config"].toFastString();
        }
    }
}

TEST(AnalyseRules, TrafficControlWritesEverySectionAndItsPlateParity)
{
    RuleBuffer b(kRoom);
    // One day with one valid section, followed by a number and by a text that is no section.
    ASSERT_EQ(parse(oneRule("TrafficControl", R"({"TimeSchedule":[["1 01:02:03-04:05:06",7,"x"]]})"), b), 1);
    const Json::Value config = Doc(pack(b.set))[0]["Config"];
    // The schedule has a fixed shape of 7 days with 6 sections and is written in full, though the
    // input held one day.
    ASSERT_EQ(config["TimeSchedule"].size(), 7u);
    EXPECT_EQ(config["TimeSchedule"][0].size(), 6u);
    EXPECT_EQ(config["TimeSchedule"][0][0].asString(), "1 01:02:03-04:05:06");
    // The number 7 in the second place is not a section and comes back as the zero section.
    EXPECT_EQ(config["TimeSchedule"][0][1].asString(), "0 00:00:00-00:00:00");
    // No plate number was given, and the zero state of that member is written as "Odd".
    EXPECT_EQ(config["PlateNumber"].asString(), "Odd");
    // The detect line and the vehicle sizes were not given either, but these are left out instead
    // of being written empty.
    EXPECT_FALSE(config.isMember("DetectLine"));
    EXPECT_FALSE(config.isMember("VehicleSizes"));
}

TEST(AnalyseRules, CommonMembersOfTheRule)
{
    RuleBuffer b(2 * kRoom);
    // The first rule lists 18 object types, with a number in the third place; the record has room
    // for 16.
    const std::string rules =
        R"([{"Type":"CrossLineDetection","Name":"line","TrackEnable":true,"PtzPresetId":4,)"
        R"("ObjectTypes":["a","b",7,"d","e","f","g","h","i","j","k","l","m","n","o","p","q","r"]},)"
        R"({"Type":"AudioAbnormalDetection","Name":"audio","Enable":true,"PtzPresetId":3,"ObjectTypes":["x"]}])";
    ASSERT_EQ(parse(answerOf(rules), b), 1);
    const Json::Value out = Doc(pack(b.set));
    ASSERT_EQ(out.size(), 2u);
    // The flag was given as true and is written as the number 1, so a comparison with true would
    // not describe the output.
    EXPECT_EQ(out[0]["TrackEnable"], Json::Value(1));
    EXPECT_EQ(out[0]["PtzPresetId"].asInt(), 4);
    ASSERT_EQ(out[0]["ObjectTypes"].size(), 16u);
    // An entry that is not a string keeps its place as an empty name, so the names after it do not
    // move up.
    EXPECT_EQ(out[0]["ObjectTypes"][2].asString(), "");
    EXPECT_EQ(out[0]["EventHandler"]["TimeSection"].size(), 7u);
    // Seven days of ten sections make the 70 sections for which the table test reserves space in
    // each record.
    EXPECT_EQ(out[0]["EventHandler"]["TimeSection"][6].size(), 10u);
    EXPECT_EQ(out[0]["EventHandler"]["TimeSection"][0][0].asString(), "0 00:00:00-00:00:00");
    // The audio rule holds no object types and no preset, and always its linkage.
    EXPECT_FALSE(out[1].isMember("ObjectTypes"));
    EXPECT_FALSE(out[1].isMember("PtzPresetId"));
    EXPECT_TRUE(out[1]["EventHandler"].isObject());
    EXPECT_EQ(out[1]["Type"].asString(), "AudioAbnormalDetection");

    // The line rule's flag writes its sections as null; a count above 16 is
    // held to the 16 names the record has.
    tagCFG_CROSSLINE_INFO line;
    // The record starts 8 bytes into a char buffer, so it is copied into a proper structure,
    // changed there and copied back rather than accessed through a cast pointer.
    std::memcpy(&line, b.set.pRuleBuf + 8, sizeof line);
    line.bDisableTimeSection = 1;
    line.nObjectTypeNum = 40;
    std::memcpy(b.set.pRuleBuf + 8, &line, sizeof line);
    const Json::Value again = Doc(pack(b.set));
    EXPECT_TRUE(again[0]["EventHandler"]["TimeSection"].isNull());
    // The member has to be present with the value null; checking for null alone would not tell
    // that from a missing member.
    EXPECT_TRUE(again[0]["EventHandler"].isMember("TimeSection"));
    EXPECT_EQ(again[0]["ObjectTypes"].size(), 16u);
}

TEST(AnalyseRules, FramedParsesFromTheirOwnMember)
{
    RuleBuffer b(kRoom);
    unsigned int ret = 0;
    // There is no "params" or "table" around the rules here. For IVSFramRule the array is the
    // value of the "VideoAnalyseRule" member at the top.
    const char* text = R"({"VideoAnalyseRule":[{"Type":"HeatMap","Name":"h"}]})";
    ASSERT_EQ(CLIENT_ParseData("IVSFramRule", text, &b.set, sizeof b.set, &ret), 1);
    EXPECT_EQ(b.set.nRuleCount, 1);
    EXPECT_EQ(headWord(b.set.pRuleBuf, 0), 351);
    // The records have the same framing as those of VideoAnalyseRule, so they can be packed under
    // that name.
    EXPECT_EQ(Doc(pack(b.set))[0]["Name"].asString(), "h");
    RuleBuffer a(kRoom);
    // The audio name takes the usual answer with its table and fills the same kind of rule buffer.
    ASSERT_EQ(CLIENT_ParseData("AudioAnalyseRule", answerOf(R"([{"Type":"AudioAbnormalDetection"}])").c_str(), &a.set,
                               sizeof a.set, &ret),
              1);
    EXPECT_EQ(headWord(a.set.pRuleBuf, 0), 294);
}

}  // namespace analyse_rule_test
