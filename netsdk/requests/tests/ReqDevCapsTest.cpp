// The capability requests: their request texts against golden JSON (judged
// by python3 as well), their readers against answers with missing, wrong-typed
// and oversized members, and the copies between record versions.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/requests/ReqDevCaps.h"
#include "netsdk/requests/tests/JsonTestUtil.h"
#include "tools/testsupport/TestSupport.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace {

// Both header() and envelope() use this value, so the session a request is given and the one its
// golden text expects stay equal.
constexpr uint32_t kSession = 77;
// 0x1234 shifted left by 8 is 1192960, and with 43 in the low byte the id is 1193003. envelope()
// prints it in decimal, because the request text carries it as a JSON number.
constexpr uint32_t kRequestId = (0x1234u << 8) | 43u;

// Object 0 stands for a request without an instance: envelope() leaves the "object" member out for
// it, so header() and envelope() must be given the same object in a case.
tagReqPublicParam header(uint32_t object = 0) { return {kSession, kRequestId, object}; }

// The request text, or "" when none was built.
std::string textOf(IREQ& request)
{
    // length is an output of Serialize. The optional that ownedText returns is flattened with
    // value_or, so a request that refuses to build and one that yields no text look the same to
    // the caller.
    int length = 0;
    char* text = request.Serialize(length);
    return reqtest::ownedText(text, length).value_or("");
}

// A JSON array of n numbers as text.
std::string numbers(int n, int first)
{
    // The comma goes in front of every item but the first, so numbers(3, 4) gives [4,5,6] and n =
    // 0 gives [].
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + std::to_string(first + i);
    return s + "]";
}

// Builds an array of n copies of item. The item is pasted in as raw JSON, so a text must bring its
// own quotes: R"("VGA")" twice gives ["VGA","VGA"]. The tests use it to make lists longer than the
// record arrays.
std::string repeated(const std::string& item, int n)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) s += (i ? "," : "") + item;
    return s + "]";
}

// Builds the expected request around params, which is pasted in as JSON text; a request without
// parameters passes "null". The golden test compares parsed values, so spacing and the order of
// the members here do not matter.
std::string envelope(const char* method, const std::string& params, uint32_t object = 0)
{
    std::string s = R"({"id":)" + std::to_string(kRequestId) + R"(,"method":")" + method + "\"";
    if (object != 0) s += R"(,"object":)" + std::to_string(object);
    return s + R"(,"params":)" + params + R"(,"session":)" + std::to_string(kSession) + "}";
}

}  // namespace

// Each row builds one request, serializes it and compares it with its golden JSON. Rows with an
// empty expected text check that bad input stops the request from being built at all.
TEST(ReqDevCaps, GoldenRequestTexts)
{
    // Width and height become the text "3x2", and a width of 0 or a negative height means that no
    // request text is built. The count limits how many channels are sent: 3 gives [4,5,6], while
    // 300 and -1 both give the whole array.
    auto composite = [](int count, int width, int height) {
        auto r = std::make_unique<CReqMonitorWallManagerGetCompositeCaps>();
        tagNET_IN_COMPOSITE_CAPS in{};
        in.dwSize = sizeof in;
        in.nChannelCount = count;
        // Every slot is filled, not just the first count ones, so that the rows with a count of
        // 300 or -1 have known contents to compare: numbers(NET_COMPOSITE_MAX_CHANNELS, 4).
        for (int i = 0; i < NET_COMPOSITE_MAX_CHANNELS; ++i) in.anChannels[i] = i + 4;
        in.nLayoutWidth = width;
        in.nLayoutHeight = height;
        r->SetRequestInfo(header(0x2001), in);
        return std::unique_ptr<IREQ>(std::move(r));
    };
    // Stream 0 becomes "Main", 1 "Extra1" and 4 "Snapshot", while 5 and -1 leave "stream" out. A
    // config object is wrapped in an array and an array is sent as it is. A config that is a JSON
    // text, does not parse or is null is left out, and the request is still built.
    auto encode = [](int channel, int stream, const char* config) {
        auto r = std::make_unique<CReqEncodeGetCfgCaps>();
        // The configs passed in are string literals, so the pointer stays valid until the text is
        // built, after this lambda has returned.
        tagNET_IN_ENCODE_CFG_CAPS in{sizeof in, channel, stream, config};
        r->SetRequestInfo(header(), in, 1);
        return std::unique_ptr<IREQ>(std::move(r));
    };
    // Takes ownership of the raw pointer, so callers pass a fresh new expression. It sets the
    // public header alone, which is why the detect instance row still shows its default channel of
    // -1.
    auto plain = [](IREQ* r, uint32_t object) {
        r->SetRequestInfo(header(object));
        return std::unique_ptr<IREQ>(r);
    };
    struct Case {
        const char* what;
        // A factory instead of a finished request: the object is created when its row runs and is
        // destroyed at the end of that row.
        std::function<std::unique_ptr<IREQ>()> make;
        std::string expected;  // "" when no text may be built
    } cases[] = {
        {"sequencer instance",
         [] {
             auto r = std::make_unique<CReqSequencePowerInstance>();
             r->SetRequestInfo(header(), "seq-1");
             return std::unique_ptr<IREQ>(std::move(r));
         },
         envelope("SequencePower.factory.instance", R"({"DeviceID":"seq-1"})")},
        {"sequencer instance without an id",
         [] {
             // A null device id must give no text at all, not a request with an empty or missing
             // DeviceID.
             auto r = std::make_unique<CReqSequencePowerInstance>();
             r->SetRequestInfo(header(), nullptr);
             return std::unique_ptr<IREQ>(std::move(r));
         },
         ""},
        {"sequencer caps", [&] { return plain(new CReqSequencePowerGetCaps, 0x2001); },
         envelope("SequencePower.getCaps", "null", 0x2001)},
        {"sequencer destroy", [&] { return plain(new CReqSequencePowerDestroy, 0x2001); },
         envelope("SequencePower.destroy", "null", 0x2001)},
        {"video input instance",
         [] {
             auto r = std::make_unique<CReqDevVideoInInstance>();
             r->SetRequestInfo(header(), 3);
             return std::unique_ptr<IREQ>(std::move(r));
         },
         envelope("devVideoInput.factory.instance", R"({"channel":3})")},
        {"video input caps",
         [] {
             auto r = std::make_unique<CReqDevVideoInGetCapsEx>();
             r->SetRequestInfo(header(0x2002), "VideoInFishEye");
             return std::unique_ptr<IREQ>(std::move(r));
         },
         envelope("devVideoInput.getCapsEx", R"({"Name":"VideoInFishEye"})", 0x2002)},
        {"video input destroy", [&] { return plain(new CReqDevVideoInDestroy, 0x2002); },
         envelope("devVideoInput.destroy", "null", 0x2002)},
        {"video detect instance before its channel is set", [&] { return plain(new CReqDevVideoDetectInstance, 0); },
         envelope("devVideoDetect.factory.instance", R"({"channel":-1})")},
        {"video detect caps", [&] { return plain(new CReqDevVideoDetect, 0x2003); },
         envelope("devVideoDetect.getCaps", "null", 0x2003)},
        {"video detect destroy", [&] { return plain(new CReqDevVideoDetectDestroy, 0x2003); },
         envelope("devVideoDetect.destroy", "null", 0x2003)},
        {"wall manager instance", [&] { return plain(new CReqMonitorWallManagerInstance, 0); },
         envelope("monitorWallManager.factory.instance", "null")},
        {"composite caps", [&] { return composite(3, 3, 2); },
         envelope("monitorWallManager.getCompositeCaps", R"({"channels":[4,5,6],"layout":"3x2"})", 0x2001)},
        {"composite caps, a count above the array sends the whole array", [&] { return composite(300, 1, 1); },
         envelope("monitorWallManager.getCompositeCaps",
                  R"({"channels":)" + numbers(NET_COMPOSITE_MAX_CHANNELS, 4) + R"(,"layout":"1x1"})", 0x2001)},
        {"composite caps, a negative count taken as unsigned sends the whole array", [&] { return composite(-1, 1, 1); },
         envelope("monitorWallManager.getCompositeCaps",
                  R"({"channels":)" + numbers(NET_COMPOSITE_MAX_CHANNELS, 4) + R"(,"layout":"1x1"})", 0x2001)},
        {"composite caps, no layout", [&] { return composite(3, 0, 2); }, ""},
        {"composite caps, negative layout", [&] { return composite(3, 2, -1); }, ""},
        {"wall manager destroy", [&] { return plain(new CReqMonitorWallManagerDestroy, 0x2001); },
         envelope("monitorWallManager.destroy", "null", 0x2001)},
        {"encode caps with an object", [&] { return encode(2, 1, R"({"Video":{"Compression":"H.264"}})"); },
         envelope("encode.getConfigCaps",
                  R"({"channel":2,"config":[{"Video":{"Compression":"H.264"}}],"stream":"Extra1"})")},
        {"encode caps with an array", [&] { return encode(0, 4, R"([{"a":1},{"a":2}])"); },
         envelope("encode.getConfigCaps", R"({"channel":0,"config":[{"a":1},{"a":2}],"stream":"Snapshot"})")},
        {"encode caps, unknown stream and text config", [&] { return encode(1, 5, R"("Main")"); },
         envelope("encode.getConfigCaps", R"({"channel":1})")},
        {"encode caps, config that does not parse", [&] { return encode(1, -1, "{\"Video\":"); },
         envelope("encode.getConfigCaps", R"({"channel":1})")},
        {"encode caps without config", [&] { return encode(-3, 0, nullptr); },
         envelope("encode.getConfigCaps", R"({"channel":-3,"stream":"Main"})")},
    };
    // Pairs of built and golden text are gathered here, so that python3 is handed all of them in
    // one call after the loop.
    std::vector<std::pair<std::string, std::string>> built;
    for (const Case& c : cases) {
        auto request = c.make();
        const std::string text = textOf(*request);
        // Rows that expect no text stop here. An empty string is not JSON, so it must reach
        // neither parse() nor the list for python3.
        if (c.expected.empty()) {
            EXPECT_EQ(text, "") << c.what;
            continue;
        }
        // Comparing parsed values keeps the test independent of member order and white space. The
        // raw text is printed on a mismatch.
        EXPECT_EQ(parse(text), parse(c.expected)) << c.what << "\n" << text;
        built.emplace_back(text, c.expected);
    }

    // python3 reads every text and finds it equal to its golden value.
    reqtest::expectPythonReadsAsGolden(built, "reqdevcaps");
}

// The four factory requests share one rule: a non-zero number in "result" is the object id, and
// Deserialize then returns 0. Anything else gives an error code and leaves m_object at 0.
TEST(ReqDevCaps, InstancesKeepTheObjectId)
{
    // 8193 is 0x2001. The number 0, the text "8193" and a reply that is an array all end in the
    // return-data error. Where the reply carries an error code of its own, that code is translated
    // instead: 285409281 becomes NET_SDK_ERROR_ILLEGAL_PARAM.
    struct Case {
        const char* reply;
        int expected;
        uint32_t object;
    } cases[] = {
        {R"({"result":8193})", 0, 8193},
        {R"({"result":0})", static_cast<int>(NET_SDK_ERROR_RETURN_DATA), 0},
        {R"({"result":"8193"})", static_cast<int>(NET_SDK_ERROR_RETURN_DATA), 0},
        {R"({"result":false,"error":{"code":285409281}})", static_cast<int>(NET_SDK_ERROR_ILLEGAL_PARAM), 0},
        {"[1,2]", static_cast<int>(NET_SDK_ERROR_RETURN_DATA), 0},
    };
    for (const Case& c : cases) {
        // New requests for each reply, so an id kept from the first row cannot hide a failure to
        // leave m_object at 0 in the later ones.
        CReqSequencePowerInstance power;
        CReqDevVideoInInstance input;
        CReqDevVideoDetectInstance detect;
        CReqMonitorWallManagerInstance wall;
        // Calling through IREQ pointers runs the same checks on four unrelated classes. The list
        // holds addresses of the locals above, so nothing here is to be deleted.
        for (IREQ* r : std::initializer_list<IREQ*>{&power, &input, &detect, &wall}) {
            // Deserialize takes raw text with its length, without the terminating zero, and
            // returns an error code. The other tests call OnDeserialize, which takes a parsed
            // value and returns a bool.
            EXPECT_EQ(r->Deserialize(c.reply, static_cast<int>(std::strlen(c.reply))), c.expected)
                << r->m_method << " " << c.reply;
            EXPECT_EQ(r->m_object, c.object) << r->m_method << " " << c.reply;
        }
    }
}

// Two results are kept apart here: whether the reply was accepted, and whether the record was
// filled. A reply with "result" true but no "caps" is accepted, yet its record keeps dwSize 0.
TEST(ReqDevCaps, SequencerCapabilities)
{
    struct Case {
        const char* reply;
        bool ok;
        // The expected dwSize after reading. A channelNum of the wrong type still counts as a
        // filled record, with 0 channels.
        uint32_t size;
        int channels;
    } cases[] = {
        {R"({"result":true,"params":{"caps":{"channelNum":8}}})", true, sizeof(tagNET_OUT_CAP_SEQPOWER), 8},
        {R"({"result":true,"params":{"caps":{"channelNum":"8"}}})", true, sizeof(tagNET_OUT_CAP_SEQPOWER), 0},
        // Without "caps" the record keeps size 0: copying it back changes nothing.
        {R"({"result":true,"params":{}})", true, 0, 0},
        {R"({"result":true})", true, 0, 0},
        {R"({"result":false,"params":{"caps":{"channelNum":8}}})", false, 0, 0},
        {R"({"params":{"caps":{"channelNum":8}}})", false, 0, 0},
    };
    for (const Case& c : cases) {
        CReqSequencePowerGetCaps r;
        EXPECT_EQ(r.OnDeserialize(parse(c.reply)), c.ok) << c.reply;
        EXPECT_EQ(r.m_caps.dwSize, c.size) << c.reply;
        EXPECT_EQ(r.m_caps.nChannelNum, c.channels) << c.reply;
        // 99 marks a field nobody has written. With a source dwSize of 0 the copy must leave it,
        // while the row with "channelNum":"8" has a valid size and so overwrites it with 0.
        tagNET_OUT_CAP_SEQPOWER caller{sizeof caller, 99};
        CReqSequencePowerGetCaps::InterfaceParamConvert(&r.m_caps, &caller);
        EXPECT_EQ(caller.nChannelNum, c.size != 0 ? c.channels : 99) << c.reply;
    }
}

// Each row supplies the "caps" value and a function that checks the record read from it. Members
// of the wrong type fall back to their defaults and do not make the reply fail.
TEST(ReqDevCaps, VideoDetectCapabilities)
{
    // Despite the name this holds 69 items. The row that uses it puts "V3.0" in front and drops
    // the opening bracket with substr(1), which makes 70 entries in all, more than the 64 the
    // record keeps.
    const std::string seventy = repeated(R"("V1.0")", 69);
    struct Case {
        std::string caps;
        std::function<void(const tagNET_OUT_VIDEO_DETECT_CAPS&)> check;
    } cases[] = {
        {R"({"SupportBlind":1,"SupportLoss":true,"SupportMotion":0,"MotionResult":"1","MotionColumns":22,"MotionRows":18,)"
         R"("MotionDetectWindow":4,"BlindColumns":-3,"BlindRows":2.5,"PositionDetect":1,"UnFocusDetect":1,"AlarmDetect":2})",
         [](const tagNET_OUT_VIDEO_DETECT_CAPS& o) {
             // Flags accept both numbers and booleans: 1, true and 2 turn a flag on, and 0 turns
             // it off.
             EXPECT_TRUE(o.bSupportBlind);
             EXPECT_TRUE(o.bSupportLoss);
             EXPECT_FALSE(o.bSupportMotion);
             EXPECT_FALSE(o.bMotionResult);  // a text is not a number
             EXPECT_EQ(o.nMotionColumns, 22u);
             EXPECT_EQ(o.nMotionRows, 18u);
             EXPECT_EQ(o.nMotionDetectWindow, 4u);
             // The device sent -3. A negative number for an unsigned field reads as 0 and does not
             // wrap to a huge count.
             EXPECT_EQ(o.nBlindColumns, 0u);
             // 2.5 loses its fraction.
             EXPECT_EQ(o.nBlindRows, 2u);
             EXPECT_TRUE(o.bPositionDetect);
             EXPECT_TRUE(o.bUnFocusDetect);
             EXPECT_TRUE(o.bAlarmDetect);
             // Unlike the Support flags, this one starts as true, so an answer that does not
             // mention the link reports it as present.
             EXPECT_TRUE(o.bMotionLinkPtzPreset);  // missing
         }},
        {R"({"MotionLinkPtzPreset":0,"MotionLinkPtzTour":1,"MotionLinkPtzPattern":true})",
         [](const tagNET_OUT_VIDEO_DETECT_CAPS& o) {
             // Of the values tried for MotionLinkPtzPreset, the number 0 is the one that switches
             // it off; false, a text and a missing member leave it on.
             EXPECT_FALSE(o.bMotionLinkPtzPreset);
             EXPECT_TRUE(o.bMotionLinkPtzTour);
             EXPECT_TRUE(o.bMotionLinkPtzPattern);
         }},
        // A boolean gives its value; a text keeps the link on.
        {R"({"MotionLinkPtzPreset":false})",
         [](const tagNET_OUT_VIDEO_DETECT_CAPS& o) { EXPECT_TRUE(o.bMotionLinkPtzPreset); }},  // not an integer
        {R"({"MotionLinkPtzPreset":"no"})",
         [](const tagNET_OUT_VIDEO_DETECT_CAPS& o) { EXPECT_TRUE(o.bMotionLinkPtzPreset); }},
        {R"({"DetectVersion":["V3.0",)" + seventy.substr(1) + R"(,"BlindDetectVersion":["MultiWindowDetect","fullscreendetect",5]})",
         [](const tagNET_OUT_VIDEO_DETECT_CAPS& o) {
             // 70 entries were sent and the list is cut at 64. Slot 0 proves that reading starts
             // at the front, slot 63 that the last slot is filled.
             EXPECT_EQ(o.nDetectVersionNum, 64);
             EXPECT_EQ(o.emDetectVersion[0], NET_DETECT_VERSION_V3);
             EXPECT_EQ(o.emDetectVersion[63], NET_DETECT_VERSION_V1);
             // Entries that are not recognised keep their place as UNKNOWN and are counted. Names
             // match by exact case, so "fullscreendetect" is unknown, as is the number 5.
             EXPECT_EQ(o.nBlindDetectVersionNum, 3);
             EXPECT_EQ(o.emBlindDetectVersion[0], NET_BLIND_DETECT_MULTI_WINDOW);
             EXPECT_EQ(o.emBlindDetectVersion[1], NET_BLIND_DETECT_UNKNOWN);
             EXPECT_EQ(o.emBlindDetectVersion[2], NET_BLIND_DETECT_UNKNOWN);
         }},
        // Wrong shapes read as nothing.
        {R"("caps")",
         [](const tagNET_OUT_VIDEO_DETECT_CAPS& o) {
             EXPECT_EQ(o.nMotionColumns, 0u);
             EXPECT_EQ(o.nDetectVersionNum, 0);
             EXPECT_TRUE(o.bMotionLinkPtzPreset);
         }},
        {R"({"DetectVersion":"V3.0","BlindDetectVersion":{"a":"FullScreenDetect"}})",
         [](const tagNET_OUT_VIDEO_DETECT_CAPS& o) {
             // A list member must be an array: neither a single text nor an object is taken as a
             // list of one, even when the value inside is a known name.
             EXPECT_EQ(o.nDetectVersionNum, 0);
             EXPECT_EQ(o.nBlindDetectVersionNum, 0);
         }},
    };
    for (const Case& c : cases) {
        CReqDevVideoDetect r;
        ASSERT_TRUE(r.OnDeserialize(parse(R"({"result":true,"params":{"caps":)" + c.caps + "}}"))) << c.caps;
        // The size is set even when "caps" is a plain text, so here a filled dwSize does not mean
        // that any member was found.
        EXPECT_EQ(r.m_caps.dwSize, sizeof(tagNET_OUT_VIDEO_DETECT_CAPS));
        c.check(r.m_caps);
    }
    // With "result" false the caps in the same reply are ignored, so MotionRows stays 0 instead of
    // becoming 3.
    CReqDevVideoDetect refused;
    EXPECT_FALSE(refused.OnDeserialize(parse(R"({"result":false,"params":{"caps":{"MotionRows":3}}})")));
    EXPECT_EQ(refused.m_caps.nMotionRows, 0u);
    EXPECT_EQ(CReqDevVideoDetect::String2DetectEnum("v3.0"), 0);
    EXPECT_EQ(CReqDevVideoDetect::String2BlindEnum("FullScreenDetect"), NET_BLIND_DETECT_FULL_SCREEN);
}

// The request's own capability name decides what is read from "caps". The expected numbers are
// enum values: CeilMode is 1, WallMode 2, FloorMode 3, and an unknown name is 0.
TEST(ReqDevCaps, FishEyeCapabilities)
{
    struct Case {
        std::string fishEye;
        // Mount modes stop at four entries, so the fifth in the second row is dropped. Unknown
        // entries are counted as 0: "" and the number 7 in CalibrateMode both take a slot.
        std::vector<int> mounts, calibrations;
        int commands;  // count
        // The table entry for value 3 is "ChipAndPlugin " with a space at the end. The same word
        // without the space is not matched and gives 0, so trimming either side changes the
        // result.
        int type;
    } cases[] = {
        {R"({"MountMode":["FloorMode","Roof"],"Type":"ChipAndPlugin "})", {3, 0}, {}, 0, 3},
        {R"({"MountMode":["CeilMode","WallMode","FloorMode","CeilMode","WallMode"],"Type":"ChipAndPlugin"})",
         {1, 2, 3, 1}, {}, 0, 0},
        {R"({"CalibrateMode":["","Normal","FourEPtzRegion",7],"EPtzCmd":)" + repeated(R"("TapView")", 70) +
             R"(,"Type":"Plugin"})",
         {}, {0, 8, 7, 0}, 64, 2},
        {R"({"MountMode":"CeilMode","CalibrateMode":{"x":1},"EPtzCmd":3,"Type":7})", {}, {}, 0, 0},
        {R"("VideoInFishEye")", {}, {}, 0, 0},
    };
    for (const Case& c : cases) {
        CReqDevVideoInGetCapsEx r;
        // The name must be set before the answer is read, because OnDeserialize and GetCaps both
        // depend on it; see the "VideoInDefog" case below.
        r.SetRequestInfo(header(), "VideoInFishEye");
        ASSERT_TRUE(r.OnDeserialize(parse(R"({"result":true,"params":{"caps":{"VideoInFishEye":)" + c.fishEye + "}}}")))
            << c.fishEye;
        const tagNET_OUT_VIDEOIN_FISHEYE_CAPS* caps = r.GetCaps();
        ASSERT_NE(caps, nullptr);
        // Building the vector from the record's own count checks the count and the values in a
        // single comparison.
        EXPECT_EQ(std::vector<int>(caps->emMountModes, caps->emMountModes + caps->nMountModeNum), c.mounts) << c.fishEye;
        EXPECT_EQ(std::vector<int>(caps->emCalibrateModes, caps->emCalibrateModes + caps->nCalibrateModeNum),
                  c.calibrations)
            << c.fishEye;
        EXPECT_EQ(caps->nEPtzCmdNum, c.commands) << c.fishEye;
        // Most rows expect no commands, and an index of -1 would read in front of the array. In
        // the long row the last kept slot, 63, must hold 10, the value of "TapView".
        if (c.commands > 0) {
            EXPECT_EQ(caps->emEPtzCmds[c.commands - 1], 10) << c.fishEye;
        }
        EXPECT_EQ(caps->emType, c.type) << c.fishEye;
    }
    // Another capability name reads nothing and gives no record.
    CReqDevVideoInGetCapsEx other;
    // Accepting the reply and having a record are separate: OnDeserialize returns true, GetCaps
    // returns null, and the fish-eye Type present in the reply is not read.
    other.SetRequestInfo(header(), "VideoInDefog");
    EXPECT_TRUE(other.OnDeserialize(parse(R"({"result":true,"params":{"caps":{"VideoInFishEye":{"Type":"Chip"}}}})")));
    EXPECT_EQ(other.GetCaps(), nullptr);
    EXPECT_EQ(other.m_caps.emType, 0);
    CReqDevVideoInGetCapsEx refused;
    refused.SetRequestInfo(header(), "VideoInFishEye");
    EXPECT_FALSE(refused.OnDeserialize(parse(R"({"result":false})")));
}

// Checks the conversion of split names to numbers by itself first, then the answer reader that
// uses the same names.
TEST(ReqDevCaps, CompositeCapabilities)
{
    // A known prefix gives a base and the digits after it are added: Split 0, PIP 1000, Free 2000,
    // CompositeSplit 3000, so "CompositeSplit9" is 3009. No digits add 0, letters after the digits
    // are ignored, "PIP-1" gives 999, and a number too large for int stops at 2147483647. Any
    // other prefix, including "split" in lower case, gives 1.
    struct Split {
        const char* text;
        int mode;
    } splits[] = {
        {"Split4", 4},       {"PIP", 1000},      {"PIP1", 1001},   {"Free", 2000},        {"Free2", 2002},
        {"CompositeSplit9", 3009}, {"Split", 0}, {"split4", 1}, {"Mosaic", 1}, {"", 1},
        {"Split99999999999", 2147483647}, {"PIP-1", 999}, {"Split4x", 4},
    };
    for (const Split& s : splits)
        EXPECT_EQ(CReqMonitorWallManagerGetCompositeCaps::ConvertSplitModeToInt(s.text), s.mode) << s.text;

    struct Case {
        std::string caps;
        // "Bogus" and the number 4 both become mode 1 and keep their place in the list, so five
        // entries give five modes.
        std::vector<int> modes;
        int maxFree;
    } cases[] = {
        {R"({"Modes":["Split1","Split4","PIP3","Bogus",4],"MaxFreeWindow":16})", {1, 4, 1003, 1, 1}, 16},
        {R"({"Modes":"Split4","MaxFreeWindow":"16"})", {}, 0},
        {"null", {}, 0},
        {R"([1,2])", {}, 0},
    };
    for (const Case& c : cases) {
        auto r = std::make_unique<CReqMonitorWallManagerGetCompositeCaps>();
        ASSERT_TRUE(r->OnDeserialize(parse(R"({"result":true,"params":{"caps":)" + c.caps + "}}"))) << c.caps;
        // An accepted reply sets the size even when "caps" is null, while the refused one at the
        // end of this test leaves it at 0.
        EXPECT_EQ(r->m_out.dwSize, sizeof(tagNET_OUT_COMPOSITE_CAPS));
        EXPECT_EQ(std::vector<int>(r->m_out.emModes, r->m_out.emModes + r->m_out.nModeCount), c.modes) << c.caps;
        EXPECT_EQ(r->m_out.nMaxFreeWindow, c.maxFree) << c.caps;
    }
    auto many = std::make_unique<CReqMonitorWallManagerGetCompositeCaps>();
    ASSERT_TRUE(many->OnDeserialize(
        parse(R"({"result":true,"params":{"caps":{"Modes":)" + repeated(R"("Split9")", 70) + "}}}")));
    // 70 modes were sent. The count must stop at the array size, and the last slot must still be
    // filled.
    EXPECT_EQ(many->m_out.nModeCount, NET_COMPOSITE_MAX_MODES);
    EXPECT_EQ(many->m_out.emModes[NET_COMPOSITE_MAX_MODES - 1], 9);
    auto refused = std::make_unique<CReqMonitorWallManagerGetCompositeCaps>();
    EXPECT_FALSE(refused->OnDeserialize(parse(R"({"result":false,"params":{"caps":{"MaxFreeWindow":3}}})")));
    EXPECT_EQ(refused->m_out.dwSize, 0u);
}

namespace {

// Reads an encode answer for the given channel and video standard and hands back the request that
// holds the record. The channel picks an element when caps is an array; the standard affects sizes
// such as D1.
std::unique_ptr<CReqEncodeGetCfgCaps> encodeAnswer(const std::string& caps, int channel = 0, int standard = 0)
{
    auto r = std::make_unique<CReqEncodeGetCfgCaps>();
    tagNET_IN_ENCODE_CFG_CAPS in{sizeof in, channel, 0, nullptr};
    r->SetRequestInfo(header(), in, standard);
    // EXPECT and not ASSERT, because a fatal gtest assertion returns without a value and so cannot
    // be used in a function that returns one. After a failure the caller goes on with whatever the
    // record holds.
    EXPECT_TRUE(r->OnDeserialize(parse(R"({"result":true,"params":{"caps":)" + caps + "}}"))) << caps;
    return r;
}

// Turns the first n entries into pairs that gtest can compare and print. n must not exceed the
// length of the array, since it is not checked here.
std::vector<std::pair<int, int>> sizes(const QX_RESOLUTION_INFO* list, int n)
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < n; ++i) out.emplace_back(list[i].nWidth, list[i].nHeight);
    return out;
}

using Sizes = std::vector<std::pair<int, int>>;

}  // namespace

// A resolution is either a known name, matched without regard to case, or a text of the form width
// x height. Entries that are neither are skipped and not counted, unlike the unknown modes in the
// other lists.
TEST(ReqDevCaps, EncodeResolutions)
{
    struct Case {
        const char* list;
        // The standard changes the height of D1: 704x480 for 1 and 704x576 for 0. "Huge" in the
        // first row leaves no gap, so the count there is 2.
        int standard;
        Sizes expected;
    } cases[] = {
        {R"(["D1","1280x720","Huge"])", 1, {{704, 480}, {1280, 720}}},
        {R"(["D1","960H","qcif"])", 0, {{704, 576}, {960, 576}, {176, 144}}},
        {R"(["1080p","SXGA+","1_3M","5_0M"])", 0, {{1920, 1080}, {1400, 1050}, {1280, 960}, {2432, 2048}}},
        // Shapes that are no resolution: one number, three, zero, beyond 16 bits.
        {R"(["1920","1x2x3","0x480","70000x5","x",12,null])", 0, {}},
    };
    for (const Case& c : cases) {
        auto r = encodeAnswer(std::string(R"({"MainFormat":[{"Video":{"ResolutionTypes":)") + c.list + "}}]}", 0,
                              c.standard);
        // Refers into the record owned by r, so it must not outlive this pass of the loop.
        const tagNET_STREAM_CFG_CAPS& main = r->m_out.stuMainFormatCaps[0];
        EXPECT_EQ(sizes(main.stuResolutionTypes, main.nResolutionTypeNum), c.expected) << c.list;
    }
    auto many = encodeAnswer(R"({"MainFormat":[{"Video":{"ResolutionTypes":)" + repeated(R"("VGA")", 70) + "}}]}");
    EXPECT_EQ(many->m_out.stuMainFormatCaps[0].nResolutionTypeNum, 64);
}

// One large answer covers the members of a stream together, because some of them change how others
// are read: IndividualResolution shuts out ResolutionTypes, and ResolutionFPSMax shuts out FPSMax.
TEST(ReqDevCaps, EncodeStreams)
{
    auto r = encodeAnswer(R"({"MainFormat":[{"Audio":{"CompressionTypes":["pcm","Opus","AAC"]},"Video":{)"
                          R"("CompressionTypes":["h.264","H.265","VP9"],"IndividualResolution":{)"
                          R"("h.264":["D1","720P"],"H.265":["1080P"]},"ResolutionTypes":["QVGA"],)"
                          R"("FPSMax":30,"ResolutionFPSMax":[25,20],"BitRateOptions":[32,8192],)"
                          R"("H264Profile":["baseline","Main","Ultra","High","Extended"],"CifPFrameSize":[10,40]}}],)"
                          R"("ExtraFormat":[{"Video":{"FPSMax":15,"BitRateOptions":[64]}},{},{},{}],)"
                          R"("SnapFormat":"none"})");
    const tagNET_OUT_ENCODE_CFG_CAPS& out = r->m_out;
    EXPECT_EQ(out.dwSize, sizeof out);
    EXPECT_EQ(out.nMainFormCaps, 1);
    // Four extra streams were sent and three are kept. SnapFormat is a text, not an array, so it
    // counts 0.
    EXPECT_EQ(out.nExtraFormCaps, 3);
    EXPECT_EQ(out.nSnapFormCaps, 0);
    const tagNET_STREAM_CFG_CAPS& m = out.stuMainFormatCaps[0];
    EXPECT_EQ(m.dwSize, sizeof m);
    EXPECT_EQ(m.nAudioCompressionTypeNum, 3);
    // "pcm" matches in lower case. "Opus" is unknown but keeps its slot as 0, so the count is 3
    // and AAC stays at index 2.
    EXPECT_EQ((std::vector<int>(m.emAudioCompressionTypes, m.emAudioCompressionTypes + 3)),
              (std::vector<int>{NET_AUDIO_CODEC_PCM, 0, NET_AUDIO_CODEC_AAC}));
    // One bit per codec, at the position of its enum value. "VP9" is unknown and adds no bit.
    EXPECT_EQ(m.dwEncodeModeMask, (1u << NET_VIDEO_CODEC_H264) | (1u << NET_VIDEO_CODEC_H265));
    EXPECT_TRUE(m.bSupportIndividualResolution);
    // The codec's enum value is the index into both the lists and their counts. encodeAnswer uses
    // standard 0 here, so D1 is 704x576.
    EXPECT_EQ(sizes(m.stuIndividualResolutionTypes[NET_VIDEO_CODEC_H264], m.nIndivResolutionNums[NET_VIDEO_CODEC_H264]),
              (Sizes{{704, 576}, {1280, 720}}));
    EXPECT_EQ(sizes(m.stuIndividualResolutionTypes[NET_VIDEO_CODEC_H265], m.nIndivResolutionNums[NET_VIDEO_CODEC_H265]),
              (Sizes{{1920, 1080}}));
    // The count of the last list read; the shared list is not read.
    EXPECT_EQ(m.nResolutionTypeNum, 1);
    // QVGA in ResolutionTypes would have put a width here. It stays 0 because IndividualResolution
    // was present, although the count above is not 0.
    EXPECT_EQ(m.stuResolutionTypes[0].nWidth, 0);
    EXPECT_EQ(m.nFPSMax, 0);  // the per-resolution rates replace it
    EXPECT_EQ(m.nResolutionFPSMax[0], 25);
    EXPECT_EQ(m.nResolutionFPSMax[1], 20);
    // The first number of BitRateOptions is the lower bound and the second the upper;
    // CifPFrameSize is read in the same way.
    EXPECT_EQ(m.nMinBitRateOptions, 32);
    EXPECT_EQ(m.nMaxBitRateOptions, 8192);
    EXPECT_EQ(m.nH264ProfileRankNum, 4);
    // Five profiles were sent and four are kept, so "Extended" is dropped. "Ultra" is unknown and
    // holds its place as 0.
    EXPECT_EQ((std::vector<int>(m.bH264ProfileRank, m.bH264ProfileRank + 4)), (std::vector<int>{1, 2, 0, 4}));
    EXPECT_EQ(m.nMinCifPFrameSize, 10);
    EXPECT_EQ(m.nMaxCifPFrameSize, 40);
    const tagNET_STREAM_CFG_CAPS& e = out.stuExtraFormatCaps[0];
    EXPECT_EQ(e.nFPSMax, 15);
    EXPECT_EQ(e.nMinBitRateOptions, 0);  // one bound changes neither
    // The third extra stream was an empty object. It still gets its dwSize, which
    // InterfaceParamConvert reads from the elements.
    EXPECT_EQ(out.stuExtraFormatCaps[2].dwSize, sizeof(tagNET_STREAM_CFG_CAPS));
}

// Checks how the reader finds the streams of one channel when "caps" is an object, an array with
// an element per channel, or neither.
TEST(ReqDevCaps, EncodeAnswerShapes)
{
    // Each element has a different FPSMax, equal to its index plus 1, so the value read tells
    // which element was used.
    const std::string three = R"([{"MainFormat":[{"Video":{"FPSMax":1}}]},{"MainFormat":[{"Video":{"FPSMax":2}}]},)"
                              R"({"MainFormat":[{"Video":{"FPSMax":3}}]}])";
    struct Case {
        std::string caps;
        // Index into caps when it is an array with several elements. An array of one serves
        // whatever channel was asked, so channel 5 still reads 7; with three elements, 3 and -1
        // find nothing.
        int channel;
        // An object or an array sets the size even if no stream is found in it. A bare number or
        // null leaves it at 0.
        uint32_t size;  // of the record after reading
        int fps;        // of the first main stream
    } cases[] = {
        {three, 2, sizeof(tagNET_OUT_ENCODE_CFG_CAPS), 3},
        {three, 0, sizeof(tagNET_OUT_ENCODE_CFG_CAPS), 1},
        // an element past the array or not an object reads as no streams
        {three, 3, sizeof(tagNET_OUT_ENCODE_CFG_CAPS), 0},
        {three, -1, sizeof(tagNET_OUT_ENCODE_CFG_CAPS), 0},
        {R"([{"MainFormat":[{"Video":{"FPSMax":7}}]}])", 5, sizeof(tagNET_OUT_ENCODE_CFG_CAPS), 7},
        {R"([5])", 0, sizeof(tagNET_OUT_ENCODE_CFG_CAPS), 0},
        {"5", 0, 0, 0},
        {"null", 0, 0, 0},
        {R"({"MainFormat":{"Video":{"FPSMax":7}}})", 0, sizeof(tagNET_OUT_ENCODE_CFG_CAPS), 0},
        {R"({"MainFormat":[{"Video":"H.264"},{"Audio":7}]})", 0, sizeof(tagNET_OUT_ENCODE_CFG_CAPS), 0},
    };
    for (const Case& c : cases) {
        auto r = encodeAnswer(c.caps, c.channel);
        EXPECT_EQ(r->m_out.dwSize, c.size) << c.caps << " " << c.channel;
        EXPECT_EQ(r->m_out.stuMainFormatCaps[0].nFPSMax, c.fps) << c.caps << " " << c.channel;
    }
    // A missing "result" is treated like a refusal, so the MainFormat entry is not read and the
    // size stays 0.
    auto refused = std::make_unique<CReqEncodeGetCfgCaps>();
    EXPECT_FALSE(refused->OnDeserialize(parse(R"({"params":{"caps":{"MainFormat":[{}]}}})")));
    EXPECT_EQ(refused->m_out.dwSize, 0u);
}

// Stream lists and profiles that are objects count nothing.
TEST(ReqDevCaps, EncodeCountsOnlyLists)
{
    // The MainFormat object has two members and the H264Profile object has two as well, so a
    // reader that took the number of members for a list length would report 2 instead of 0.
    auto r = encodeAnswer(R"({"MainFormat":{"a":{},"b":{}},"ExtraFormat":[{"Video":{"H264Profile":{"a":"Main","b":"High"}}}]})",
                          0);
    EXPECT_EQ(r->m_out.nMainFormCaps, 0);
    EXPECT_EQ(r->m_out.nExtraFormCaps, 1);
    EXPECT_EQ(r->m_out.stuExtraFormatCaps[0].nH264ProfileRankNum, 0);
}

// The caller's dwSize says how much of its record exists, and the dwSize in the first element of
// each array says how large the caller's elements are. Copying must respect both, so that callers
// built with another layout get no writes beyond what they declared.
TEST(ReqDevCaps, EncodeRecordVersions)
{
    // The three streams have different rates, 25, 12 and 1, so a value found in the wrong array
    // would show up.
    auto r = encodeAnswer(R"({"MainFormat":[{"Video":{"FPSMax":25}}],"ExtraFormat":[{"Video":{"FPSMax":12}}],)"
                          R"("SnapFormat":[{"Video":{"FPSMax":1}}]})");
    const tagNET_OUT_ENCODE_CFG_CAPS& from = r->m_out;
    constexpr uint32_t kStream = sizeof(tagNET_STREAM_CFG_CAPS);
    struct Case {
        const char* what;
        // Measured from the start of the record: 4 bytes of dwSize, then the streams, then the
        // counts. 4 + 3 * kStream ends right behind the main streams. 4 + 8 * kStream + 8 covers
        // all the streams and reaches nMainFormCaps but not nSnapFormCaps.
        uint32_t outerSize;
        uint32_t elementSize;  // of the caller's first element of each array
        int mainFps, extraFps, snapFps, mainCount, snapCount;
    } cases[] = {
        {"full", sizeof(tagNET_OUT_ENCODE_CFG_CAPS), kStream, 25, 12, 1, 1, 1},
        {"counts not reached", 4 + 8 * kStream + 8, kStream, 25, 12, 1, 1, -1},
        {"main streams only", 4 + 3 * kStream, kStream, 25, -1, -1, -1, -1},
        {"an element size of 0 leaves its array out", sizeof(tagNET_OUT_ENCODE_CFG_CAPS), 0, -1, -1, -1, 1, 1},
        // Elements of a newer, larger layout: the arrays the record still
        // holds whole are copied, at the caller's stride.
        {"elements larger than the record's own", sizeof(tagNET_OUT_ENCODE_CFG_CAPS), kStream + 4, 25, 12, -1, -1, -1},
        {"outer size 0", 0, kStream, -1, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        auto to = std::make_unique<tagNET_OUT_ENCODE_CFG_CAPS>();
        // All bits set make each int read as -1, so -1 in the table means that the copy did not
        // touch the field.
        std::memset(to.get(), 0xFF, sizeof *to);
        to->dwSize = c.outerSize;
        // These sizes must be set after the memset, which would overwrite them, and before the
        // copy, which takes them as its input.
        to->stuMainFormatCaps[0].dwSize = c.elementSize;
        to->stuExtraFormatCaps[0].dwSize = c.elementSize;
        to->stuSnapFormatCaps[0].dwSize = c.elementSize;
        CReqEncodeGetCfgCaps::InterfaceParamConvert(&from, to.get());
        EXPECT_EQ(to->stuMainFormatCaps[0].nFPSMax, c.mainFps) << c.what;
        EXPECT_EQ(to->stuExtraFormatCaps[0].nFPSMax, c.extraFps) << c.what;
        EXPECT_EQ(to->stuSnapFormatCaps[0].nFPSMax, c.snapFps) << c.what;
        EXPECT_EQ(to->nMainFormCaps, c.mainCount) << c.what;
        EXPECT_EQ(to->nSnapFormCaps, c.snapCount) << c.what;
        // The size belongs to the caller: the copy must not replace it with the size of the source
        // record.
        EXPECT_EQ(to->dwSize, c.outerSize) << c.what;
    }
}

// Checks the same size rule on records without nested arrays: a member is copied when it lies
// wholly inside the declared size, and is otherwise left alone.
TEST(ReqDevCaps, RecordVersionsOfTheSmallRecords)
{
    // A one-byte flag after dwSize counts from 5, the numbers after the four
    // flags from 9 on.
    CReqDevVideoDetect detect;
    ASSERT_TRUE(detect.OnDeserialize(
        parse(R"({"result":true,"params":{"caps":{"SupportBlind":1,"SupportLoss":1,"MotionColumns":22}}})")));
    struct Case {
        uint32_t size;
        bool blind, loss;
        uint32_t columns;
    } cases[] = {{4, false, false, 0}, {5, true, false, 0}, {8, true, true, 0}, {11, true, true, 0}, {12, true, true, 22}};
    // Size 5 holds dwSize and the first flag, and 8 holds all four flags. nMotionColumns takes
    // bytes 8 to 11, so size 11 cuts it and it stays 0, while size 12 gives 22.
    for (const Case& c : cases) {
        tagNET_OUT_VIDEO_DETECT_CAPS to{};
        to.dwSize = c.size;
        CReqDevVideoDetect::InterfaceParamConvert(&detect.m_caps, &to);
        EXPECT_EQ(to.bSupportBlind, c.blind) << c.size;
        EXPECT_EQ(to.bSupportLoss, c.loss) << c.size;
        EXPECT_EQ(to.nMotionColumns, c.columns) << c.size;
    }
    // The channels of a composite request come whole or not at all.
    auto in = std::make_unique<tagNET_IN_COMPOSITE_CAPS>();
    std::memset(in.get(), 0, sizeof *in);
    // 4 bytes of dwSize, 4 of nChannelCount and 255 channels, which is less than the full array.
    // The count is therefore copied, but the 7 in the first channel is not.
    in->dwSize = 8 + 4 * 255;
    in->nChannelCount = 2;
    in->anChannels[0] = 7;
    auto copy = std::make_unique<tagNET_IN_COMPOSITE_CAPS>();
    std::memset(copy.get(), 0, sizeof *copy);
    copy->dwSize = sizeof *copy;
    CReqMonitorWallManagerGetCompositeCaps::InterfaceParamConvert(in.get(), copy.get());
    EXPECT_EQ(copy->nChannelCount, 2);
    EXPECT_EQ(copy->anChannels[0], 0);
    // A pointer member is copied as the pointer.
    const char* id = "seq";
    tagNET_IN_CAP_SEQPOWER power{sizeof power, id}, powerCopy{sizeof powerCopy, nullptr};
    CReqSequencePowerGetCaps::InterfaceParamConvert(&power, &powerCopy);
    // gtest compares const char* by address, so this proves that the pointer itself was passed on.
    // The text is not duplicated and has to outlive both records.
    EXPECT_EQ(powerCopy.pszDeviceID, id);
    // With 8-byte pointers the member is aligned to offset 8 and ends at 16. A size of 12 covers
    // half of it, and half a pointer must not be copied, so the target stays null.
    tagNET_IN_CAP_SEQPOWER shortPower{12, id}, shortCopy{sizeof shortCopy, nullptr};
    CReqSequencePowerGetCaps::InterfaceParamConvert(&shortPower, &shortCopy);
    EXPECT_EQ(shortCopy.pszDeviceID, nullptr);
}

// These records are handled by the free functions serialize and deserialize, not by a request
// class, so the test works on the params value without the envelope around it.
TEST(ReqDevCaps, ThermographyAndRadiometry)
{
    Value params;
    // The 3 in the second member appears in neither text: both records serialize to nothing but
    // {"name":"All"}.
    tagNET_IN_THERMO_GETCAPS thermoIn{sizeof thermoIn, 3};
    ASSERT_TRUE(serialize(thermoIn, params));
    tagNET_IN_RADIOMETRY_GETCAPS radioIn{sizeof radioIn, 3};
    Value radioParams;
    ASSERT_TRUE(serialize(radioIn, radioParams));
    EXPECT_EQ(params, parse(R"({"name":"All"})"));
    EXPECT_EQ(radioParams, params);

    // Each entry in the list sets one bit. A name that does not match exactly, such as "default",
    // and an entry that is a number both set bit 0. A value that is not an array leaves the mask
    // at 0, and reading still succeeds.
    struct MaskCase {
        const char* names;
        uint32_t mask;
    } masks[] = {
        {R"(["Default","Outdoor"])", 0b1010}, {R"(["Indoor","Sunny"])", 0b101}, {R"(["default"])", 0b1},
        {R"([])", 0},                         {R"("Default")", 0},            {"null", 0},
        {R"([3])", 0b1},
    };
    for (const MaskCase& m : masks) {
        tagNET_OUT_THERMO_GETCAPS out{};
        ASSERT_TRUE(deserialize(parse(std::string(R"({"caps":{"PresetModes":)") + m.names + "}}"), out));
        EXPECT_EQ(out.dwPresetModeMask, m.mask) << m.names;
    }
    tagNET_OUT_THERMO_GETCAPS thermo{};
    ASSERT_TRUE(deserialize(parse(R"({"caps":{"Brightness":{"Max":100,"Min":1,"Step":2},"EZoom":{"Max":"16"},)"
                                  R"("PresetColorization":["IceFire","White Hot"],"PresetROIModes":["Custom"]}})"),
                            thermo));
    EXPECT_FLOAT_EQ(thermo.stuBrightness.maximum, 100);
    EXPECT_FLOAT_EQ(thermo.stuBrightness.minimum, 1);
    // The Present members tell a missing value from one that was sent: Step is in the answer and
    // gives 1, Default is not and gives 0.
    EXPECT_EQ(thermo.stuBrightness.stepPresent, 1);
    EXPECT_FLOAT_EQ(thermo.stuBrightness.step, 2);
    EXPECT_EQ(thermo.stuBrightness.defaultPresent, 0);
    EXPECT_FLOAT_EQ(thermo.stuEZoom.maximum, 0);  // a text is no number
    EXPECT_EQ(thermo.dwPresetColorizationMask, (1u << 4) | (1u << 1));
    EXPECT_EQ(thermo.dwPresetROIModeMask, 1u << 8);

    tagNET_OUT_RADIOMETRY_GETCAPS radio{};
    ASSERT_TRUE(deserialize(parse(R"({"TotalNum":{"MaxNum":24,"MaxAreas":12,"Spots":-8,"Lines":4},)"
                                  R"("TemperPresets":{"MaxPresets":8},"MeterInfo":{"Type":["Spot","Area","Circle"],)"
                                  R"("ObjectEmissivity":{"Max":1,"Min":0.01},"AtmosphericTemperature":{"Max":60,"Min":-40,"Default":20}},)"
                                  R"("Statistics":{"MinPeriod":30},"Isotherm":{"MaxTemp":150.5,"MinTemp":"cold"}})"),
                            radio));
    EXPECT_EQ(radio.nMaxNum, 24u);
    EXPECT_EQ(radio.nMaxAreas, 12u);
    // -8 for an unsigned count reads as 0, as in the video detect record.
    EXPECT_EQ(radio.nSpots, 0u);
    EXPECT_EQ(radio.nLines, 4u);
    EXPECT_EQ(radio.nMaxPresets, 8u);
    // Three type names set three separate bits, 1, 3 and 0, which makes a mask of 11.
    EXPECT_EQ(radio.dwMeterTypeMask, (1u << 1) | (1u << 3) | 1u);
    EXPECT_FLOAT_EQ(radio.stuObjectEmissivity.minimum, 0.01f);
    EXPECT_FLOAT_EQ(radio.stuAtmosphericTemperature.minimum, -40);
    EXPECT_EQ(radio.stuAtmosphericTemperature.defaultPresent, 1);
    EXPECT_FLOAT_EQ(radio.stuAtmosphericTemperature.defaultValue, 20);
    EXPECT_EQ(radio.nStatisticsMinPeriod, 30);
    EXPECT_FLOAT_EQ(radio.fIsothermMaxTemp, 150.5f);
    // The text "cold" is no number, so the field stays 0 while MaxTemp beside it is still read.
    EXPECT_FLOAT_EQ(radio.fIsothermMinTemp, 0);
    tagNET_OUT_RADIOMETRY_GETCAPS empty{};
    // Params that are an array contain none of the members. That is not an error: deserialize
    // returns true and the record stays at its zeros.
    EXPECT_TRUE(deserialize(parse("[1,2]"), empty));
    EXPECT_EQ(empty.nMaxNum, 0u);
    EXPECT_EQ(empty.dwMeterTypeMask, 0u);
}
