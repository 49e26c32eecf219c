// The video-input analysis rules ("VideoInAnalyseRule"): analysers and rule
// kinds at their bounds, rules into the caller's buffers (room, odd
// addresses, the kind's own linkage) and the reset that keeps those buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_analyse_global.h"
#include "tools/testsupport/TestSupport.h"

namespace video_in_rule_test {

namespace Json = NetSDK::Json;
using convert_test::Doc;

// Parses analyser tables in which the rules do not land in the main record but in buffers the
// caller attaches to each rule kind beforehand. A fixture owns the record and those buffers, so a
// test picks room, alignment and fill, parses, then copies rules out or packs everything back to
// JSON. A kind's stored record size, buffer length and rule count together decide what may be read
// from its buffer, and the tests bend each of them. Pointers and capacities have to survive the
// reset that each parse makes, or a second parse would have nowhere to write.
std::string answer(const std::string& table)
{
    return R"({"params":{"table":)" + table + "}}";
}

// A zeroed record whose first analyser's kinds each own a rule buffer.
struct Rules {
    std::unique_ptr<tagCFG_VIDEO_IN_ANALYSE_RULE_INFO> info = std::make_unique<tagCFG_VIDEO_IN_ANALYSE_RULE_INFO>();
    // Owns the memory the kinds' pRuleBuf point into. Adding another buffer may move the inner
    // vectors, but not their heap data, so pointers taken earlier stay valid.
    std::vector<std::vector<char>> buffers;
    // The default room is three line rules and one spare byte, which shows whether a partial
    // record gets written. An offset of 1 gives an odd address; nRuleLen counts the room after the
    // offset, so the usable length stays the same.
    explicit Rules(std::size_t room = 3 * sizeof(tagCFG_CROSSLINE_INFO) + 1, std::size_t offset = 0,
                   char fill = '\0')
    {
        for (auto& k : info->stuAnalysers[0].stuRuleKinds) {
            buffers.emplace_back(room + offset, fill);
            k.pRuleBuf = buffers.back().data() + offset;
            k.nRuleLen = static_cast<int32_t>(room);
        }
    }
    // Parses into the fixture's own record, so repeated calls show what one parse leaves for the
    // next. The length is optional for tests that do not look at it.
    int parse(const std::string& text, unsigned int* ret = nullptr)
    {
        unsigned int local = 0;
        return CLIENT_ParseData("VideoInAnalyseRule", text.c_str(), info.get(), sizeof *info, ret ? ret : &local);
    }
    Json::Value pack() const
    {
        return Doc(convert_test::Pack("VideoInAnalyseRule", info.get(), sizeof *info, 8 << 20));
    }
    const tagCFG_ANALYSE_RULE_KIND_INFO& kind(int i) const { return info->stuAnalysers[0].stuRuleKinds[i]; }
    // Copies the rule out byte by byte because the buffer may start at an odd address, where using
    // a T in place would not be allowed. T must be the record type of kind k, and j must be below
    // its nRuleCount, since neither is checked here.
    template <class T>
    T rule(int k, int j) const
    {
        T r;
        std::memcpy(&r, kind(k).pRuleBuf + j * sizeof(T), sizeof r);
        return r;
    }
};

// The index goes into each name ("line0", "line1"), so a test can tell which rule ended up in
// which place.
std::string crossLineRules(int n)
{
    std::string s = "[";
    for (int j = 0; j < n; ++j) {
        s += std::string(j ? "," : "") + R"({"Name":"line)" + std::to_string(j) +
             R"(","Enable":true,"ObjectTypes":["Human"],"Config":{"Direction":"LeftToRight","DetectLine":[[1,2],[3,4]]}})";
    }
    return s + "]";
}

TEST(VideoInAnalyseRule, AnalyserWithGlobalModulesAndRulesRoundTrips)
{
    Rules r;
    const std::string table = R"([{"Global":{"Scene":{"Type":"Normal","Detail":{"CameraAngle":30}}},
        "Module":[{"ObjectType":"Human"}],
        "Rules":{"CrossLineDetection":{"Enable":true,"EventHandler":{"RecordEnable":true},"Rule":)" +
                              crossLineRules(2) + R"(},
                 "FaceDetection":{"Enable":false,"Rule":[{"Name":"face","Enable":true,"Config":{}}]},
                 "NoSuchRule":{"Enable":true}}}])";
    unsigned int ret = 0;
    ASSERT_EQ(r.parse(answer(table), &ret), 1);
    // The length covers the main record alone, not the rules written to the attached buffers.
    EXPECT_EQ(ret, sizeof(tagCFG_VIDEO_IN_ANALYSE_RULE_INFO));
    ASSERT_EQ(r.info->nAnalyserNum, 1);
    const tagCFG_VIDEO_IN_ANALYSER_INFO& a = r.info->stuAnalysers[0];
    EXPECT_EQ(a.stuGlobal.dCameraAngle, 30.0);
    EXPECT_EQ(a.stuModules.nMoudlesNum, 1);
    ASSERT_EQ(a.nRuleKindNum, 2);  // the unknown name takes no slot
    // The kind's name is turned into an event code, 2 for "CrossLineDetection" and 26 for
    // "FaceDetection", and nStructSize records the size of one rule so that the buffer can be
    // walked.
    EXPECT_EQ(r.kind(0).nEventCode, 2);
    EXPECT_EQ(r.kind(0).nStructSize, static_cast<int32_t>(sizeof(tagCFG_CROSSLINE_INFO)));
    EXPECT_EQ(r.kind(0).bEventHandlerValid, 1);
    ASSERT_EQ(r.kind(0).nRuleCount, 2);
    EXPECT_STREQ(r.rule<tagCFG_CROSSLINE_INFO>(0, 1).szRuleName, "line1");
    EXPECT_EQ(r.kind(1).nEventCode, 26);
    EXPECT_EQ(r.kind(1).bEventHandlerValid, 0);
    EXPECT_EQ(r.kind(1).nRuleCount, 1);

    const Json::Value doc = r.pack();
    ASSERT_TRUE(doc.isArray());
    ASSERT_EQ(doc.size(), 1u);
    const Json::Value& rules = doc[0]["Rules"];
    // Member names come out sorted, so this list also proves that "NoSuchRule" was not carried
    // along.
    EXPECT_EQ(rules.getMemberNames(), (Json::Value::Members{"CrossLineDetection", "FaceDetection"}));
    EXPECT_TRUE(rules["CrossLineDetection"]["EventHandler"]["RecordEnable"].asBool());
    // The answer gave no time sections; packing writes the eight rows anyway.
    EXPECT_EQ(rules["CrossLineDetection"]["EventHandler"]["TimeSection"].size(), 8u);
    ASSERT_EQ(rules["CrossLineDetection"]["Rule"].size(), 2u);
    // The kind has its own linkage: its rules carry none.
    EXPECT_FALSE(rules["CrossLineDetection"]["Rule"][0].isMember("EventHandler"));
    EXPECT_EQ(rules["CrossLineDetection"]["Rule"][1]["Name"].asString(), "line1");
    EXPECT_EQ(rules["CrossLineDetection"]["Rule"][1]["Config"]["DetectLine"], Doc("[[1,2],[3,4]]"));
    // This kind has no linkage of its own, so the linkage is written with each rule instead.
    EXPECT_TRUE(rules["FaceDetection"]["Rule"][0].isMember("EventHandler"));
    EXPECT_EQ(doc[0]["Global"]["Scene"]["Detail"]["CameraAngle"].asDouble(), 30.0);
    EXPECT_EQ(doc[0]["Module"].size(), 1u);

    // Read back, the text gives the same text.
    Rules back;
    // The second packet is compared with the first and not with the input, because packing adds
    // members that the input left out.
    ASSERT_EQ(back.parse(answer(convert_test::Pack("VideoInAnalyseRule", r.info.get(), sizeof *r.info, 8 << 20))), 1);
    EXPECT_EQ(back.pack(), doc);
}

TEST(VideoInAnalyseRule, GoldenAnswerPacksAsTheTable)
{
    // The comparison is done by a Python script, so without an interpreter the test is skipped and
    // does not fail.
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    const std::string dir = talvo::test::sourceDir() + "/configsdk/tests/golden/";
    const std::string text = talvo::test::readFile(dir + "VideoInAnalyseRule.answer.json");
    ASSERT_FALSE(text.empty());
    Rules r;
    ASSERT_EQ(r.parse(text), 1);
    ASSERT_EQ(r.info->nAnalyserNum, 2);
    EXPECT_EQ(r.info->stuAnalysers[0].nRuleKindNum, 2);
    // An end hour of 24 is kept as it is and not wrapped to 0.
    EXPECT_EQ(r.kind(0).stuTimeSection.stuTimeSection[0][0].nEndHour, 24);
    EXPECT_EQ(r.rule<tagCFG_CROSSLINE_INFO>(0, 0).nPtzPresetId, 2);
    EXPECT_EQ(r.info->stuAnalysers[1].nRuleKindNum, 0);
    talvo::test::TempDir temp("configsdk");
    const std::string ours = temp.file("VideoInAnalyseRule.ours.json");
    ASSERT_TRUE(
        talvo::test::writeFile(ours, convert_test::Pack("VideoInAnalyseRule", r.info.get(), sizeof *r.info, 8 << 20)));
    // Exit status 0 means the script accepts our packet against the stored table; its output is
    // printed when it does not.
    const talvo::test::CommandResult judged = talvo::test::runCommand(
        talvo::test::python3() + " " + dir + "judge.py " + ours + " " + dir + "VideoInAnalyseRule.table.json", true);
    EXPECT_EQ(judged.status, 0) << judged.output;
}

TEST(VideoInAnalyseRule, BoundsOfAnalysersKindsAndRules)
{
    {
        Rules r;
        // Four analysers are given and three are held; the fourth is dropped without failing the
        // call.
        ASSERT_EQ(r.parse(answer("[{},{},{},{}]")), 1);
        EXPECT_EQ(r.info->nAnalyserNum, 3);
    }
    {
        // Ten kinds for eight places. The JSON object hands them out sorted by name, not in the
        // order written here, so "SmokeDetection" and "WanderDetection" are the two left out,
        // although "WanderDetection" comes first in this list.
        const char* const names[] = {"WanderDetection", "CrossLineDetection", "FaceDetection", "FightDetection",
                                     "FireDetection", "LeftDetection", "MoveDetection", "PasteDetection",
                                     "RioterDetection", "SmokeDetection"};
        std::string kinds = "{";
        for (const char* n : names) {
            kinds += std::string(kinds.size() > 1 ? "," : "") + "\"" + n + R"(":{"Enable":true})";
        }
        kinds += "}";
        Rules r;
        ASSERT_EQ(r.parse(answer(R"([{"Rules":)" + kinds + "}]")), 1);
        ASSERT_EQ(r.info->stuAnalysers[0].nRuleKindNum, 8);
        EXPECT_EQ(r.kind(0).nEventCode, 2);   // "CrossLineDetection" first in name order
        EXPECT_EQ(r.kind(7).nEventCode, 11);  // "RioterDetection" last of eight
    }
    {
        Rules r(3 * sizeof(tagCFG_CROSSLINE_INFO) + 1, 0, '\x5A');  // room for 3 line rules
        ASSERT_EQ(r.parse(answer(R"([{"Rules":{"CrossLineDetection":{"Rule":)" + crossLineRules(5) + "}}}]")), 1);
        // Room for 3 * size + 1 bytes holds three whole rules of the five; the odd byte left over
        // is not used for a partial one.
        EXPECT_EQ(r.kind(0).nRuleCount, 3);
        EXPECT_EQ(r.buffers[0].back(), '\x5A');  // the spare byte is not written
    }
}

// The rules are filled over what the caller's buffer holds: a member the JSON
// does not give keeps the caller's bytes, one it gives is written; only the
// tripwire zeroes its whole record first.
TEST(VideoInAnalyseRule, RulesAreFilledInPlace)
{
    // Runs once at the start of the buffer and once a byte further, so filling in place is also
    // checked at an odd address.
    for (const std::size_t offset : {0, 1}) {
        SCOPED_TRACE(offset);
        Rules r(2 * sizeof(tagCFG_CROSSREGION_INFO), offset, '\x5A');
        const std::string region = R"([{"Name":"r0","Config":{"Direction":"Leave"}},{"Name":"r1","Config":{}}])";
        ASSERT_EQ(r.parse(answer(R"([{"Rules":{"CrossRegionDetection":{"Rule":)" + region + "}}}]")), 1);
        ASSERT_EQ(r.kind(0).nRuleCount, 2);
        const auto first = r.rule<tagCFG_CROSSREGION_INFO>(0, 0);
        EXPECT_STREQ(first.szRuleName, "r0");
        EXPECT_EQ(first.nDirection, 1);
        EXPECT_EQ(first.bSizeFileter, 0x5A);  // no "SizeFilter"
        const auto second = r.rule<tagCFG_CROSSREGION_INFO>(0, 1);
        // All four bytes are still the 0x5A fill, so the member was skipped and not set to a
        // default. A caller who wants 0 here must clear the buffer first.
        EXPECT_EQ(second.nDirection, 0x5A5A5A5A);  // no "Direction"
        // The common members are those of a cleared general record.
        EXPECT_EQ(second.nObjectTypeNum, 0);
        EXPECT_EQ(second.szObjectTypes[5][0], 0);

        Rules line(2 * sizeof(tagCFG_CROSSLINE_INFO), offset, '\x5A');
        ASSERT_EQ(line.parse(answer(R"([{"Rules":{"CrossLineDetection":{"Rule":)" + crossLineRules(2) + "}}}]")),
                  1);
        const auto tripwire = line.rule<tagCFG_CROSSLINE_INFO>(0, 1);
        EXPECT_STREQ(tripwire.szRuleName, "line1");
        EXPECT_EQ(tripwire.bSizeFileter, 0);
    }
    // The packet leaves the text buffer around its text, and on failure, as it was.
    Rules r;
    r.info->nAnalyserNum = 1;
    // Much larger than the text needs, so the last byte shows that the rest of the buffer is not
    // padded or cleared.
    std::vector<char> text(64 * 1024, 'q');
    ASSERT_EQ(CLIENT_PacketData("VideoInAnalyseRule", r.info.get(), sizeof *r.info, text.data(),
                                static_cast<unsigned>(text.size())),
              1);
    EXPECT_EQ(text.back(), 'q');
    // Eight bytes are too few: the call returns 0 and must not leave the beginning of a text
    // behind.
    std::vector<char> tiny(8, 'q');
    EXPECT_EQ(CLIENT_PacketData("VideoInAnalyseRule", r.info.get(), sizeof *r.info, tiny.data(), 8), 0);
    EXPECT_EQ(std::string(tiny.begin(), tiny.end()), std::string(8, 'q'));
}

TEST(VideoInAnalyseRule, NullHandlerStillCountsAsTheKindsOwn)
{
    // What counts is that the member is there, not its value. Even null moves the linkage to the
    // kind, and its rules are then packed without one.
    Rules r;
    ASSERT_EQ(
        r.parse(answer(R"([{"Rules":{"CrossLineDetection":{"EventHandler":null,"Rule":)" + crossLineRules(1) + "}}}]")),
        1);
    EXPECT_EQ(r.kind(0).bEventHandlerValid, 1);
    const Json::Value doc = r.pack();
    EXPECT_TRUE(doc[0]["Rules"]["CrossLineDetection"].isMember("EventHandler"));
    EXPECT_FALSE(doc[0]["Rules"]["CrossLineDetection"]["Rule"][0].isMember("EventHandler"));
}

TEST(VideoInAnalyseRule, RuleBufferAtAnOddAddress)
{
    // Here packing is checked as well: it has to read the records from the odd address that
    // parsing wrote them to.
    Rules r(2 * sizeof(tagCFG_CROSSLINE_INFO), 1);
    ASSERT_EQ(r.parse(answer(R"([{"Rules":{"CrossLineDetection":{"Rule":)" + crossLineRules(2) + "}}}]")), 1);
    EXPECT_EQ(r.kind(0).nRuleCount, 2);
    EXPECT_STREQ(r.rule<tagCFG_CROSSLINE_INFO>(0, 1).szRuleName, "line1");
    EXPECT_EQ(r.pack()[0]["Rules"]["CrossLineDetection"]["Rule"][1]["Name"].asString(), "line1");
}

TEST(VideoInAnalyseRule, ResetKeepsTheCallersBuffersAndEmptyTable)
{
    Rules r;
    // A second kind of caller memory, reached through the analyser's global settings; the reset
    // must keep its pointer and capacity too.
    std::vector<tagCFG_TIME_PERIOD_INFO> periods(2);
    tagCFG_ANALYSEGLOBAL_INFO& g = r.info->stuAnalysers[0].stuGlobal;
    g.pstuTimePeriod = periods.data();
    g.nTimePeriodCapacity = 2;
    // This and the analyser count are leftovers that the reset has to clear, while the pointers
    // next to them stay.
    g.nJitter = 9;
    r.info->nAnalyserNum = 2;
    unsigned int ret = 7;
    // An answer without a table succeeds as an empty set: the record is reset and the returned
    // length is 0, not the record size.
    ASSERT_EQ(r.parse(R"({"params":{}})", &ret), 1);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(r.info->nAnalyserNum, 0);
    EXPECT_EQ(g.nJitter, 0);
    EXPECT_EQ(g.pstuTimePeriod, periods.data());
    EXPECT_EQ(g.nTimePeriodCapacity, 2u);
    EXPECT_EQ(r.kind(0).pRuleBuf, r.buffers[0].data());
    EXPECT_EQ(r.kind(0).nRuleLen, static_cast<int32_t>(r.buffers[0].size()));
    // Parses again without attaching anything anew; the period can only arrive in the array if the
    // reset kept it.
    ASSERT_EQ(r.parse(answer(R"([{"Global":{"TimePeriod1":{"SwitchMode":"ByColor"}}}])")), 1);
    EXPECT_EQ(g.nTimePeriodNum, 1u);
    EXPECT_EQ(periods[0].emSwitchMode, 1);
}

TEST(VideoInAnalyseRule, DamagedInputAndBrokenRecords)
{
    Rules r;
    // A marker that tells the two kinds of failure apart: unreadable text fails before the reset
    // and keeps the 2, while the error answer further down fails after it and leaves 0.
    r.info->nAnalyserNum = 2;
    EXPECT_EQ(r.parse("[{"), 0);
    EXPECT_EQ(r.info->nAnalyserNum, 2);  // untouched
    EXPECT_EQ(r.parse(answer(R"({"Rules":{}})")), 0);  // not an array
    // "result" is not looked at while the table is there; an error answer
    // without it is no set of analysers.
    EXPECT_EQ(r.parse(R"({"result":false,"params":{"table":[]}})"), 1);
    r.info->nAnalyserNum = 2;
    // Compare the plain {"params":{}} in the test above, which succeeds: it is the "result" of
    // false without a table that makes this a failure.
    EXPECT_EQ(r.parse(R"({"result":false})"), 0);
    EXPECT_EQ(r.info->nAnalyserNum, 0);  // after the reset

    // An analyser without kinds packs "Rules" as an empty array.
    ASSERT_EQ(r.parse(answer(R"([{"Rules":{"CrossLineDetection":{"Rule":)" + crossLineRules(2) + "}}},{}]")), 1);
    Json::Value doc = r.pack();
    EXPECT_TRUE(doc[1]["Rules"].isArray());
    EXPECT_EQ(doc[1]["Rules"].size(), 0u);
    struct Case {
        const char* what;
        int32_t size;
        int32_t len;
        int32_t count;
    };
    const int32_t line = static_cast<int32_t>(sizeof(tagCFG_CROSSLINE_INFO));
    // Two rules are written when 2 * size fits the room exactly. One byte less, a stored size
    // other than the kind's own, or a count below 0 each give an empty list, not a shortened one.
    const Case cases[] = {
        {"exact room", line, 2 * line, 2},
        {"one byte short", line, 2 * line - 1, 0},
        {"record smaller than its kind's", line - 8, 2 * line, 0},
        {"negative count", line, 2 * line, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tagCFG_ANALYSE_RULE_KIND_INFO& k = r.info->stuAnalysers[0].stuRuleKinds[0];
        // All three fields are set in every round, so no case inherits the broken values of the
        // one before.
        k.nStructSize = c.size;
        k.nRuleLen = c.len;
        // The count column is the number of rules expected in the packet, not the one stored: -1
        // is stored for the negative case, and 2 for the others.
        k.nRuleCount = c.count == 0 && std::strcmp(c.what, "negative count") == 0 ? -1 : 2;
        doc = r.pack();
        EXPECT_EQ(doc[0]["Rules"]["CrossLineDetection"]["Rule"].size(), static_cast<unsigned>(c.count));
    }
    std::string small(16, '\0');
    EXPECT_EQ(CLIENT_PacketData("VideoInAnalyseRule", r.info.get(), sizeof *r.info, small.data(), 16), 0);
    EXPECT_EQ(CLIENT_PacketData("VideoInAnalyseRule", r.info.get(), sizeof *r.info - 1, small.data(), 16), 0);
}

}  // namespace video_in_rule_test
