// Traffic and parking equipment: entry lists, the wiper mode, lane reports,
// start-up delay, the barrier gate, voice broadcasts, the entrance control
// unit and guidance screens.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Repeats one element n times, with a comma before each but the first; n of 0 gives "[]". The
// element is pasted in as raw JSON, so a string must bring its own quotes, as R"("Order")" does.
std::string trafficList(int n, const std::string& element)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + element;
    }
    return s + "]";
}

TEST(TrafficDevices, EntryLists)
{
    tagCFG_WORKSTATE_INFO w[2];
    // The 0x11 fill makes leftovers visible: the second record can read 0 below only if the parser
    // clears the room it does not use.
    std::memset(w, 0x11, sizeof w);
    unsigned int ret = 0;
    // The null is dropped and the next entry moves forward, so State 2 lands in w[0] and the
    // returned length is that of one record.
    ASSERT_EQ(CLIENT_ParseData("WorkState", dt::answerOf(R"([null,{"State":2}])").c_str(), w, sizeof w, &ret), 1);
    EXPECT_EQ(w[0].nState, 2);
    EXPECT_EQ(w[1].nState, 0);
    EXPECT_EQ(ret, sizeof w[0]);
    // Only the elements within the room are looked at, nulls among them.
    ASSERT_EQ(CLIENT_ParseData("WorkState", dt::answerOf(R"([null,{"State":2},{"State":3}])").c_str(), w, sizeof w,
                               &ret),
              1);
    // With room for two, the null at index 0 and State 2 at index 1 use up both places. State 3 at
    // index 2 is never reached, and w[1] stays cleared.
    EXPECT_EQ(w[1].nState, 0);
    EXPECT_EQ(ret, sizeof w[0]);
    // A refused answer leaves neither old records nor an old length.
    for (const char* bad : {"[]", "null", "5", "\"x\""}) {
        // Both markers are set again in each round; otherwise the clearing done for one bad answer
        // would hide a missing clear in the next.
        std::memset(w, 0x11, sizeof w);
        ret = 77;
        EXPECT_EQ(CLIENT_ParseData("WorkState", dt::answerOf(bad).c_str(), w, sizeof w, &ret), 0) << bad;
        EXPECT_EQ(ret, 0u) << bad;
        EXPECT_EQ(w[1].nMatchMode, 0) << bad;
    }
    std::memset(w, 0x11, sizeof w);
    ret = 77;
    // A false "result" refuses this answer although its table is present. AutoStartupDelay below
    // accepts the same combination, so the two checks must not be merged.
    EXPECT_EQ(CLIENT_ParseData("WorkState", R"({"result":false,"params":{"table":{"State":2}}})", w, sizeof w, &ret),
              0);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(w[0].nState, 0);
    dt::packed("WorkState", w, sizeof w, 0);

    std::vector<tagCFG_PARKINGSPACE_SCREEN_INFO> s(3);
    // Five entries meet room for three: the first three are kept and the returned length is three
    // records.
    ASSERT_EQ(CLIENT_ParseData("ParkingSpaceScreen",
                               dt::answerOf(trafficList(5, R"({"port":"80","enable":1,"authorization":"k"})")).c_str(),
                               s.data(), 3 * sizeof s[0], &ret),
              1);
    EXPECT_EQ(ret, 3 * sizeof s[0]);
    // Values of the wrong kind are not converted: the text "80" gives port 0 and the number 1
    // gives a false flag, while the text field beside them is still read.
    EXPECT_EQ(s[2].nPort, 0);
    EXPECT_EQ(s[2].bEnable, 0);
    EXPECT_STREQ(s[2].szAuthorization, "k");
    // The number of entries written follows from the size passed in: one record's size gives an
    // array of one.
    EXPECT_EQ(dt::valueOf(dt::packed("ParkingSpaceScreen", s.data(), sizeof s[0])).size(), 1u);
    // This size is one and a half records, so it does not describe a whole number of entries.
    dt::packed("ParkingSpaceScreen", s.data(), sizeof s[0] * 3 / 2, 0);
}

TEST(TrafficDevices, RainBrushLanesAndStartupDelay)
{
    tagCFG_RAINBRUSHMODE_INFO r{};
    // EnableMode is held one higher than it is sent: 0 in the answer becomes 1 in the record and
    // is packed as 0 again. The missing Port becomes -2, which packing leaves out.
    ASSERT_EQ(CLIENT_ParseData("RainBrushMode", dt::answerOf(R"({"Mode":"timing","EnableMode":0})").c_str(), &r,
                               sizeof r, nullptr),
              1);
    EXPECT_EQ(r.emMode, 2);
    EXPECT_EQ(r.emEnableMode, 1);
    EXPECT_EQ(r.nPort, -2);
    Json::Value v = dt::valueOf(dt::packed("RainBrushMode", &r, sizeof r));
    EXPECT_EQ(v, dt::valueOf(R"({"Mode":"Timing","EnableMode":0})"));
    // An EnableMode of 0 in the record means no value, so its key is not written, while Mode 0
    // does have a name, "Unknown". A Port of 3 is written as it stands.
    r = {0, 0, 3};
    v = dt::valueOf(dt::packed("RainBrushMode", &r, sizeof r));
    EXPECT_EQ(v, dt::valueOf(R"({"Mode":"Unknown","Port":3})"));

    struct Case {
        const char* enable;
        int parsed;
    };
    // Numbers count as flags here: 7 gives 1 and 0 gives 0, but the text "yes" gives 0.
    // ParkingSpaceScreen above reads the number 1 as false, so the two do not share one rule.
    for (const Case& c : {Case{"true", 1}, Case{"7", 1}, Case{"\"yes\"", 0}, Case{"0", 0}}) {
        tagCFG_LANES_STATE_REPORT_INFO l{};
        ASSERT_EQ(CLIENT_ParseData("LanesStateReport",
                                   dt::answerOf(std::string(R"({"Period":30,"Enable":)") + c.enable + "}").c_str(), &l,
                                   sizeof l, nullptr),
                  1);
        EXPECT_EQ(l.bEnable, c.parsed) << c.enable;
        EXPECT_EQ(l.nPeriod, 30);
    }
    // The non-zero start values show that an answer without a table is accepted and resets both
    // fields, with the full record length returned.
    tagCFG_AUTO_STARTUP_DELAY_INFO d{1, 9};
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("AutoStartupDelay", R"({"params":{}})", &d, sizeof d, &ret), 1);
    EXPECT_EQ(d.bEnable, 0);
    EXPECT_EQ(d.nDelay, 0);
    EXPECT_EQ(ret, sizeof d);
    // "result" is not looked at while the table is there; an error answer
    // without it is refused.
    ASSERT_EQ(CLIENT_ParseData("AutoStartupDelay", R"({"result":false,"params":{"table":{"Delay":4}}})", &d, sizeof d,
                               &ret),
              1);
    EXPECT_EQ(d.nDelay, 4);
    EXPECT_EQ(CLIENT_ParseData("AutoStartupDelay", R"({"result":false})", &d, sizeof d, &ret), 0);
    // The packet leaves its text buffer around the text as it was.
    std::vector<char> text(64, 'q');
    ASSERT_EQ(CLIENT_PacketData("AutoStartupDelay", &d, sizeof d, text.data(), static_cast<unsigned>(text.size())), 1);
    EXPECT_EQ(text.back(), 'q');
}

TEST(TrafficEntrance, StrobeControlTypesAndLinkages)
{
    auto s = std::make_unique<tagCFG_TRAFFICSTROBE_INFO>();
    std::memset(s.get(), 0, sizeof *s);
    unsigned int ret = 0;
    // The three entries become 3, 2 and 0. The number 5 is not a name, but it still takes a place
    // and is counted, so later entries keep their index.
    ASSERT_EQ(CLIENT_ParseData("TrafficStrobe",
                               dt::answerOf(R"({"Enable":true,"ControlType":["order","AllSnapCar",5],)"
                                            R"("EventHandler":{"RecordEnable":true,"AlarmOutChannels":[1,3]}})")
                                   .c_str(),
                               s.get(), sizeof *s, &ret),
              1);
    EXPECT_EQ(ret, sizeof *s);
    EXPECT_EQ(s->nCtrlTypeCount, 3);
    EXPECT_EQ(s->emCtrlType[0], 3);
    EXPECT_EQ(s->emCtrlType[1], 2);
    EXPECT_EQ(s->emCtrlType[2], 0);
    const Json::Value v = dt::valueOf(dt::packed("TrafficStrobe", s.get(), sizeof *s));
    // The unnamed 0 is written as an empty string instead of being dropped, which keeps the list
    // at three entries.
    EXPECT_EQ(v["ControlType"], dt::valueOf(R"(["Order","AllSnapCar",""])"));
    EXPECT_EQ(v["EventHandler"]["AlarmOutChannels"], dt::valueOf("[1,3]"));
    EXPECT_TRUE(v["EventHandler"]["RecordEnable"].asBool());
    // EventHandlerClose is written even though the answer never contained it.
    EXPECT_TRUE(v.isMember("EventHandlerClose"));
    // Twenty names meet room for 16. The record is deliberately not cleared first, since the
    // Enable of the previous answer has to survive this one.
    ASSERT_EQ(CLIENT_ParseData("TrafficStrobe",
                               dt::answerOf(std::string(R"({"ControlType":)") + trafficList(20, R"("Order")") + "}")
                                   .c_str(),
                               s.get(), sizeof *s, &ret),
              1);
    EXPECT_EQ(s->nCtrlTypeCount, 16);
    EXPECT_EQ(s->bEnable, 1) << "absent keys keep the caller's values";
}

TEST(TrafficEntrance, VoiceEckAndGuideScreen)
{
    auto voice = std::make_unique<tagCFG_TRAFFICVOICE_INFO>();
    std::memset(voice.get(), 0, sizeof *voice);
    unsigned int ret = 0;
    // Ten broadcasts meet room for eight, and the last one kept, at index 7, must be fully read as
    // well.
    ASSERT_EQ(CLIENT_ParseData("TrafficVoiceBroadcast", dt::answerOf(trafficList(10, R"({"Enable":["tips"]})")).c_str(),
                               voice.get(), sizeof *voice, &ret),
              1);
    EXPECT_EQ(voice->nTrafficVoiceNum, 8);
    EXPECT_EQ(voice->stuTrafficVoices[7].emEnableType[0], 1);
    // An empty list is accepted here, unlike for WorkState, and resets the count: packing the same
    // record afterwards yields null.
    ASSERT_EQ(CLIENT_ParseData("TrafficVoiceBroadcast", dt::answerOf("[]").c_str(), voice.get(), sizeof *voice, &ret),
              1);
    EXPECT_EQ(ret, sizeof *voice);
    EXPECT_EQ(dt::packed("TrafficVoiceBroadcast", voice.get(), sizeof *voice), "null\n");
    voice->nTrafficVoiceNum = 100;
    // An entry with no enable types still writes its "Enable" key, with null as the value.
    voice->stuTrafficVoices[0].nEnableTypeCount = 0;
    const Json::Value v = dt::valueOf(dt::packed("TrafficVoiceBroadcast", voice.get(), sizeof *voice));
    EXPECT_EQ(v.size(), 8u) << "a count past the room: the room";
    EXPECT_TRUE(v[0].isMember("Enable"));
    EXPECT_TRUE(v[0]["Enable"].isNull());

    tagCFG_ECKCONFIG_INFO e{};
    // The preset 3 tells the cases apart: an unknown name such as "Sideways" leaves the old strobe
    // mode, while an empty string sets it to 0.
    e.emStrobeMode = 3;
    ASSERT_EQ(CLIENT_ParseData("ECKConfig", dt::answerOf(R"({"WorkMode":"import","StrobeMode":"Sideways"})").c_str(),
                               &e, sizeof e, &ret),
              1);
    EXPECT_EQ(e.emWorkMode, 1);
    EXPECT_EQ(e.emStrobeMode, 3);
    ASSERT_EQ(CLIENT_ParseData("ECKConfig", dt::answerOf(R"({"StrobeMode":""})").c_str(), &e, sizeof e, &ret), 1);
    EXPECT_EQ(e.emStrobeMode, 0);
    EXPECT_EQ(e.emWorkMode, 0) << "an absent work mode is 0";
    EXPECT_EQ(dt::valueOf(dt::packed("ECKConfig", &e, sizeof e))["WorkMode"].asString(), "");
    // Work mode 0 has an empty name and is written as "", but 7 has no name at all, so the key is
    // left out.
    e.emWorkMode = 7;
    EXPECT_FALSE(dt::valueOf(dt::packed("ECKConfig", &e, sizeof e)).isMember("WorkMode"));
    // A true "result" does not make up for a missing table: the call is refused and the old length
    // of 5 is cleared to 0.
    ret = 5;
    EXPECT_EQ(CLIENT_ParseData("ECKConfig", R"({"result":true,"params":{}})", &e, sizeof e, &ret), 0);
    EXPECT_EQ(ret, 0u);

    tagCFG_GUIDESCREEN_INFO g{};
    // Direction and position names are matched without regard to case, and the roll missing from
    // the answer reads as 0.
    ASSERT_EQ(CLIENT_ParseData("GuideScreen",
                               dt::answerOf(R"({"Text":"P2","Arrow":[{"Direction":"downleft","Position":"Right"}]})")
                                   .c_str(),
                               &g, sizeof g, &ret),
              1);
    EXPECT_EQ(g.nArrowNum, 1);
    EXPECT_EQ(g.stuArrows[0].emDirection, 8);
    EXPECT_EQ(g.stuArrows[0].emPosition, 2);
    EXPECT_EQ(g.stuArrows[0].emRoll, 0);
    // The previous answer left one arrow in the record. Without an "Arrow" key the count goes back
    // to 0, unlike the strobe record, where absent keys keep old values.
    ASSERT_EQ(CLIENT_ParseData("GuideScreen", dt::answerOf(R"({"Text":"P3"})").c_str(), &g, sizeof g, &ret), 1);
    EXPECT_EQ(g.nArrowNum, 0);
    EXPECT_STREQ(g.szText, "P3");
    // Values with no name write no key rather than reading past the tables.
    g.nArrowNum = 1;
    // The arrow itself is still written as an empty object, so the array keeps its length even
    // when none of its values can be named.
    g.stuArrows[0] = {9, 3, -1};
    EXPECT_EQ(dt::valueOf(dt::packed("GuideScreen", &g, sizeof g))["Arrow"][0], Json::Value(Json::objectValue));
    // The count is taken as unsigned: a negative one writes the 8 arrows.
    g.nArrowNum = -1;
    EXPECT_EQ(dt::valueOf(dt::packed("GuideScreen", &g, sizeof g))["Arrow"].size(), 8u);
    // "Arrow" of another kind counts its members, each read as no arrow.
    ASSERT_EQ(CLIENT_ParseData("GuideScreen", dt::answerOf(R"({"Arrow":{"a":1,"b":2}})").c_str(), &g, sizeof g, &ret),
              1);
    EXPECT_EQ(g.nArrowNum, 2);
    EXPECT_EQ(g.stuArrows[1].emDirection, 0);
}

}  // namespace
