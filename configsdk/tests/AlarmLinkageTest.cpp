// The alarm linkage in its three forms: which keys each form reads and
// writes, channel lists, PTZ links, titles, time sections, and seeded round
// trips of records inside the valid domain.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/Contract.h"

namespace {

namespace Json = NetSDK::Json;
using H = tagCFG_ALARM_MSG_HANDLE;
using V = tagAV_CFG_EventHandler;

// Non-fatal EXPECT, because a fatal assertion cannot be used in a function that returns a value;
// if the text does not parse, the test is marked failed and goes on with whatever v holds.
Json::Value json(const char* text)
{
    Json::Value v;
    EXPECT_TRUE(ConfigSdk::ReadAnswer(text, v)) << text;
    return v;
}

// Serves two purposes: the common form in which expectJson compares values, and the text that the
// round-trip tests read back.
std::string compact(const Json::Value& v)
{
    Json::FastWriter w;
    return w.write(v);
}

// Both sides as the fast writer prints them (members sorted by name).
void expectJson(const Json::Value& ours, const char* expected)
{
    // The expected text is parsed and printed again, so its spacing, line breaks and member order
    // do not matter, but value types do: false and 0 print differently.
    EXPECT_EQ(compact(ours), compact(json(expected)));
}

// The memset covers padding as well as members. The memcmp checks over whole records rely on that,
// since a stray padding byte would count as a difference.
template <typename T>
std::unique_ptr<T> zeroed()
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

// Channel masks hold 32 channels to a word, lowest bit first: channel 33 is bit 1 of word 1. The
// channel must be non-negative and inside the mask, as nothing is checked here.
bool bit(const uint32_t* words, int channel)
{
    return (words[channel / 32] >> (channel % 32)) & 1u;
}

// How an all-zero section prints: the mask, then begin and end time. Both the full form's wrapper
// and the versioned form are held to it.
const char* const kZeroSection = "0 00:00:00-00:00:00";

// --- full form

TEST(AlarmLinkageFull, EmptyObjectSetsOnlyTheTwoAlwaysReadSwitches)
{
    auto h = zeroed<H>();
    ASSERT_EQ(ConfigSdk::ParseF6StrtoEventHandle(json("{}"), h.get()), 1);
    // The expected record is zero except for the two flags, so the memcmp also proves that the
    // read touched no other byte.
    auto want = zeroed<H>();
    want->bRecordEnableValid = 1;
    want->bAlarmOutEnableValid = 1;
    EXPECT_EQ(std::memcmp(h.get(), want.get(), sizeof(H)), 0);
    Json::Value out;
    ASSERT_EQ(ConfigSdk::BuildEventHandletoF6Str(h.get(), out), 1);
    expectJson(out, R"({"AlarmOutEnable":false,"RecordEnable":false})");
    // A null record is refused with 0, where a successful read returns 1.
    EXPECT_EQ(ConfigSdk::ParseF6StrtoEventHandle(json("{}"), nullptr), 0);
}

TEST(AlarmLinkageFull, ChannelListsKeepChannelsZeroTo511)
{
    auto h = zeroed<H>();
    // 0 and 31 are the end bits of word 0, hence 0x80000001; 32 is bit 0 of word 1; 511 is bit 31
    // of word 15, the last word. 512 would need a seventeenth word and -1 has no bit, so both are
    // dropped without failing the read.
    ConfigSdk::ParseF6StrtoEventHandle(json(R"({"RecordChannels":[0,31,32,511,512,-1]})"), h.get());
    EXPECT_EQ(h->bRecordChannelsValid, 1);
    EXPECT_EQ(h->dwRecordChannels[0], 0x80000001u);
    EXPECT_EQ(h->dwRecordChannels[1], 1u);
    EXPECT_EQ(h->dwRecordChannels[15], 0x80000000u);
    for (int w = 2; w < 15; ++w) {
        EXPECT_EQ(h->dwRecordChannels[w], 0u);
    }
    Json::Value out;
    ConfigSdk::BuildEventHandletoF6Str(h.get(), out);
    expectJson(out["RecordChannels"], "[0,31,32,511]");
}

// With the valid flag set but no channel in the mask, the two output lists are written as null,
// while the record and snapshot lists are left out altogether.
TEST(AlarmLinkageFull, EmptyListsAreNullForOutputsAndAbsentForRecording)
{
    auto h = zeroed<H>();
    h->bAlarmOutChannelsValid = 1;
    h->bExAlarmOutChannelsValid = 1;
    h->bRecordChannelsValid = 1;
    h->bSnapshotChannelsValid = 1;
    Json::Value out;
    ConfigSdk::BuildEventHandletoF6Str(h.get(), out);
    expectJson(out, R"({"AlarmOutChannels":null,"ExAlarmOutChannels":null})");
    // isMember tells a key written as null from a key not written, which a lookup by name cannot,
    // since a missing member also reads as null.
    EXPECT_TRUE(out.isMember("AlarmOutChannels"));
    EXPECT_FALSE(out.isMember("RecordChannels"));

    h->dwAlarmOutChannels[0] = 0x9;    // 0 and 3
    h->dwExAlarmOutChannels[0] = 0x6;  // 1 and 2
    // Starts from a fresh value so that nothing left by the first build can satisfy the second
    // comparison.
    out = Json::Value();
    ConfigSdk::BuildEventHandletoF6Str(h.get(), out);
    expectJson(out, R"({"AlarmOutChannels":[0,3],"ExAlarmOutChannels":[1,2]})");
}

TEST(AlarmLinkageFull, PtzLinksOfFiveElements)
{
    // Two hand-written entries plus 298 generated ones make 300, more than the 256 the record
    // holds. The first has its name in lower case, the second has too few elements.
    std::string many = R"({"PtzLink":[["preset",3,4,5,6],["Preset",3])";
    for (int i = 2; i < 300; ++i) {
        many += R"(,["Tour",1,0,0,0])";
    }
    many += "]}";
    auto h = zeroed<H>();
    ConfigSdk::ParseF6StrtoEventHandle(json(many.c_str()), h.get());
    EXPECT_EQ(h->bPtzLinkExValid, 1);
    // The count is cut to the capacity, and entry 255 below shows that the last slot is really
    // filled.
    EXPECT_EQ(h->nPtzLinkExNum, 256);
    EXPECT_EQ(h->stuPtzLinkEx[0].nType, 1);
    EXPECT_EQ(h->stuPtzLinkEx[0].nValue4, 6);
    EXPECT_EQ(h->stuPtzLinkEx[1].nType, 0);  // two elements: skipped, still counted
    EXPECT_EQ(h->stuPtzLinkEx[255].nType, 2);

    h->stuPtzLinkEx[2].nType = 9;  // no name: nothing at its index
    // Cuts the list to four so the expected text stays short. Index 2 has no writable name, and
    // because entry 3 is still stored at its own index, the array shows null in between instead of
    // closing up.
    h->nPtzLinkExNum = 4;
    Json::Value out;
    ConfigSdk::BuildEventHandletoF6Str(h.get(), out);
    expectJson(out["PtzLink"], "[[\"Preset\",3,4,5,6],[\"None\",0,0,0,0],null,[\"Tour\",1,0,0,0]]");
}

TEST(AlarmLinkageFull, DoorsDestinationsMailAndTalkback)
{
    auto h = zeroed<H>();
    // The inputs sit at the edges of the name and number conversions. Door operations match by
    // exact case, so "open" reads as 0 just like a null entry, while the attachment type "VIDEO"
    // is accepted in capitals. Destinations are kept as bytes: 258 becomes 258 - 256 = 2.
    ConfigSdk::ParseF6StrtoEventHandle(
        json(R"({"AccessControls":[null,{"Operation":"open"},{"Operation":"CloseAlways"}],
                 "PSTNAlarmServer":{"NeedReport":true,"Destination":[1,258]},
                 "MailDetail":{"AttachmentType":"VIDEO"},
                 "Talkback":{"CallEnable":true,"Caller":"Device","CallProtocol":"GSM"},
                 "Voice":{"AudioFileName":"bell.wav"}})"),
        h.get());
    EXPECT_EQ(h->nAccessControlNum, 3);
    EXPECT_EQ(h->emAccessControlOperation[0], 0);
    EXPECT_EQ(h->emAccessControlOperation[1], 0);
    EXPECT_EQ(h->emAccessControlOperation[2], 5);
    EXPECT_EQ(h->stuPSTNAlarmServer.nDestinationNum, 2);
    EXPECT_EQ(h->stuPSTNAlarmServer.byDestination[0], 1);
    EXPECT_EQ(h->stuPSTNAlarmServer.byDestination[1], 2);
    EXPECT_EQ(h->stuMailDetail.emAttachmentType, 1);
    EXPECT_EQ(h->bVoiceValid, 1);
    Json::Value out;
    ConfigSdk::BuildEventHandletoF6Str(h.get(), out);
    // The full read sets the valid flags of these two switches even when their keys are absent, so
    // they would show up in the output and are not of interest here.
    out.removeMember("AlarmOutEnable");
    out.removeMember("RecordEnable");
    // Names come back in the writer's own spelling: "VIDEO" as "video", "GSM" as "Cellular".
    // Operation 0 has no name and is written as null, so each door keeps its index.
    expectJson(out, R"({"AccessControls":[{"Operation":null},{"Operation":null},{"Operation":"CloseAlways"}],
                        "PSTNAlarmServer":{"NeedReport":true,"Destination":[1,2]},
                        "MailDetail":{"AttachmentType":"video","MaxSize":0,"MaxTimeLength":0},
                        "Talkback":{"CallEnable":true,"Caller":"Device","CallProtocol":"Cellular"},
                        "Voice":{"AudioFileName":"bell.wav"}})");
}

TEST(AlarmLinkageFull, ParseKeepsMembersWhoseKeysAreAbsent)
{
    auto h = zeroed<H>();
    // Values set beforehand without their valid flags. The full read does not clear the record, so
    // they must survive; the wrapper read and the classic read do clear, as other tests here show.
    h->nDelay = 77;
    h->bTipEnable = 1;
    ConfigSdk::ParseF6StrtoEventHandle(json(R"({"Dejitter":5})"), h.get());
    EXPECT_EQ(h->nDelay, 77);
    EXPECT_EQ(h->bTipEnable, 1);
    EXPECT_EQ(h->nDejitter, 5);
    EXPECT_EQ(h->bDejitterValid, 1);
}

TEST(AlarmLinkageFull, WrapperWritesFortyTwoSectionsAlways)
{
    auto u = zeroed<__CFG_UNION_EVENT_HANDLE>();
    std::memset(u.get(), 0x5A, sizeof *u);  // the wrapper read clears everything
    ASSERT_EQ(ConfigSdk::ParseEventHandler(json(R"({"RecordEnable":true})"), u.get()), 1);
    // The 0x5A fill makes every field non-zero beforehand, so OR-ing a mask, a begin and an end
    // field to zero shows that each was cleared, although the input has no TimeSection at all.
    for (const auto& day : u->stuTimeSection) {
        for (const tagCFG_TIME_SECTION& s : day) {
            EXPECT_EQ(s.dwRecordMask | s.nBeginHour | s.nEndSec, 0u);
        }
    }
    EXPECT_EQ(u->stuEventHandler.bRecordEnable, 1);
    EXPECT_EQ(u->stuEventHandler.nDelay, 0);
    Json::Value out;
    ASSERT_EQ(ConfigSdk::PacketEventHandler(u.get(), out), 1);
    // Seven rows of six sections are written, 42 in all, even though none was read; the check on
    // index 5 covers the last section of each row.
    ASSERT_EQ(out["TimeSection"].size(), 7u);
    for (Json::ArrayIndex d = 0; d < 7; ++d) {
        ASSERT_EQ(out["TimeSection"][d].size(), 6u);
        EXPECT_EQ(out["TimeSection"][d][5].asString(), kZeroSection);
    }

    // Row 0 has one real section, row 1 is empty and row 2 holds a number where a text belongs.
    // The leading "1" of the text is the section's mask, and the mistyped entry must leave a zero
    // section rather than fail the read.
    Json::Value week = json(R"({"TimeSection":[["1 08:00:00-12:30:00"],[],[5]]})");
    ConfigSdk::ParseEventHandler(week, u.get());
    EXPECT_EQ(u->stuTimeSection[0][0].dwRecordMask, 1u);
    EXPECT_EQ(u->stuTimeSection[0][0].nEndMin, 30);
    EXPECT_EQ(u->stuTimeSection[2][0].dwRecordMask, 0u);
}

// --- classic form

TEST(AlarmLinkageClassic, KeysAndFlags)
{
    auto h = zeroed<H>();
    std::memset(h.get(), 0x33, sizeof *h);  // the classic read clears first
    ConfigSdk::ParseStrtoEventHandle(
        json(R"({"RecordChannels":5,"TourSplit":"SPLIT8","RecordEnable":2,"PtzLinkEnable":0,
                 "MatrixChannels":[1,600],"PtzLink":[["preset",7],[null,3],["Pattern",2]],
                 "ExAlarmOutChannels":[4],"VideoTitleEnable":1})"),
        h.get());
    // A number where a list belongs still sets the valid flag, but leaves the mask empty. That is
    // why RecordChannels is missing from the text expected below.
    EXPECT_EQ(h->bRecordChannelsValid, 1);
    EXPECT_EQ(h->dwRecordChannels[0], 0u);
    EXPECT_EQ(h->bTourSplitValid, 1);
    // The split name is matched without regard to case, so "SPLIT8" is found.
    EXPECT_EQ(h->emTourSplit, 1);
    // Any non-zero number counts as on and is stored as 1: the 2 given here must not reach the
    // record as 2.
    EXPECT_EQ(h->bRecordEnable, 1);
    EXPECT_EQ(h->bPtzLinkEnableValid, 1);
    EXPECT_EQ(h->bPtzLinkEnable, 0);
    EXPECT_TRUE(bit(h->dwMatrixChannels, 1));
    // All three links count. The middle one has null for a name, so its value 3 is not read
    // either: it stays type 0 with value 0 and is written back as ["None",0].
    EXPECT_EQ(h->nChannelCount, 3);
    EXPECT_EQ(h->stuPtzLink[0].nType, 1);
    EXPECT_EQ(h->stuPtzLink[0].nValue, 7);
    EXPECT_EQ(h->stuPtzLink[1].nValue, 0);
    EXPECT_EQ(h->bExAlarmOutChannelsValid, 0);  // written only
    EXPECT_EQ(h->bVideoTitleEnableValid, 1);
    EXPECT_EQ(h->bRecordEnableValid, 1);
    EXPECT_EQ(h->bAlarmOutEnableValid, 0);  // only when present in this form

    Json::Value out;
    ConfigSdk::BuildEventHandletoStr(h.get(), out);
    // Much shorter than the input: RecordChannels has no channels to list, TourSplit and
    // VideoTitleEnable are read but not written by this form, ExAlarmOutChannels was never read,
    // and 600 is beyond the mask.
    expectJson(out, R"({"MatrixChannels":[1],"PtzLink":[["Preset",7],["None",0],["Pattern",2]],
                        "PtzLinkEnable":false,"RecordEnable":true})");

    // This form does not read ExAlarmOutEnable, so its flag can only be set by hand. Once set, the
    // switch is written, even when false.
    auto lone = zeroed<H>();
    lone->bExAlarmOutEnableValid = 1;
    out = Json::Value();
    ConfigSdk::BuildEventHandletoStr(lone.get(), out);
    expectJson(out, R"({"ExAlarmOutEnable":false})");
}

TEST(AlarmLinkageClassic, EightRowSchedule)
{
    auto h = zeroed<H>();
    // Seven empty rows put the section in row 7, the eighth, one more than the seven rows of the
    // full form's wrapper.
    ConfigSdk::ParseStrtoEventHandle(json(R"({"TimeSection":[[],[],[],[],[],[],[],["1 01:02:03-04:05:06"]]})"),
                                     h.get());
    EXPECT_EQ(h->stuTimeSchedule.stuTimeSection[7][0].nEndSec, 6);
    ConfigSdk::ParseStrtoEventHandle(json("{}"), nullptr);  // nothing happens
}

// --- which keys each form writes, from one record with every flag set

TEST(AlarmLinkage, EachFormWritesItsOwnKeys)
{
    auto h = zeroed<H>();
    // Depends on the record's layout: the first 40 bytes have to be the valid flags. A member
    // added or moved among them shifts what is set here; flags further on are set by name below.
    std::memset(h.get(), 1, 40);  // every valid flag of the first block
    h->bVoiceValid = h->bAlarmBellEnableValid = h->bAccessControlEnableValid = h->bAccessControlsValid = 1;
    h->bTalkbackValid = h->bPSTNAlarmServerValid = h->bAlarmBellLatchValid = 1;
    // Each mask gets channel 0, because a record or snapshot list with its flag set but no
    // channels would be left out and look like a key the form does not write.
    for (uint32_t* mask : {h->dwRecordChannels, h->dwAlarmOutChannels, h->dwExAlarmOutChannels, h->dwTourChannels,
                           h->dwSnapshotChannels, h->dwMatrixChannels}) {
        mask[0] = 1;
    }
    struct Case {
        bool classic;
        const char* key;
        bool written;
    };
    // Mostly pairs of the same key in the two forms, so a key that moves to the wrong form fails
    // on one side. TimeSection is expected absent from the full form even so: its wrapper writes
    // the sections.
    const Case cases[] = {
        {false, "TourChannels", false},     {true, "TourChannels", true},        {false, "MatrixEnable", false},
        {true, "MatrixEnable", true},       {false, "OnVideoMessageEn", false},  {true, "OnVideoMessageEn", true},
        {false, "VideoTitleEnable", true},  {true, "VideoTitleEnable", false},   {false, "MonitorTour", true},
        {true, "MonitorTour", false},       {false, "JpegSummary", true},        {true, "JpegSummary", false},
        {false, "FlashLatch", true},        {true, "FlashLatch", false},         {false, "AlarmBellLatch", true},
        {true, "AlarmBellLatch", false},    {false, "ExAlarmOutChannels", true}, {true, "ExAlarmOutChannels", true},
        {false, "TourSplit", false},        {true, "TourSplit", false},          {false, "MessageToNetEnable", false},
        {true, "MessageToNetEnable", true}, {false, "SDK_RecordChannel", false}, {false, "TimeSection", false},
    };
    Json::Value full;
    Json::Value classic;
    ConfigSdk::BuildEventHandletoF6Str(h.get(), full);
    ConfigSdk::BuildEventHandletoStr(h.get(), classic);
    for (const Case& c : cases) {
        EXPECT_EQ((c.classic ? classic : full).isMember(c.key), c.written)
            << c.key << (c.classic ? " classic" : " full");
    }
}

// --- versioned form

TEST(AlarmLinkageVersioned, EmptyObjectWritesSectionsAndAlwaysSwitches)
{
    auto v = zeroed<V>();
    ASSERT_EQ(ConfigSdk::ParseEventHandler(json("{}"), *v), 1);
    EXPECT_EQ(v->nStructSize, static_cast<int32_t>(sizeof(V)));
    // Indexes 41, 1023, 31 and 127 are last elements, so a size that is filled in for only part of
    // an array is caught. The 42 sections lie flat here: row 6, section 5 of the JSON is 6 * 6 + 5
    // = 41.
    EXPECT_EQ(v->stuTimeSection[41].nStructSize, 32);
    EXPECT_EQ(v->stuPtzLink[1023].nStructSize, 24);
    EXPECT_EQ(v->stuVideoTitle[31].stuBackColor.nStructSize, 20);
    EXPECT_EQ(v->stuTour[127].nStructSize, static_cast<int32_t>(sizeof(tagAV_CFG_TourLink)));
    Json::Value out;
    ConfigSdk::PacketEventHandler(*v, out);
    EXPECT_EQ(out["TimeSection"][6][5].asString(), kZeroSection);
    // Its last section was checked above; taking the key out keeps the comparison below to the
    // switches, and to JpegSummary, which is written even when empty.
    out.removeMember("TimeSection");
    expectJson(out, R"({"RecordEnable":false,"AlarmOutEnable":false,"ExAlarmOutEnable":false,"PtzLinkEnable":false,
                        "SnapshotEnable":false,"SnapshotTitleEnable":false,"TipEnable":false,"MailEnable":false,
                        "MessageEnable":false,"BeepEnable":false,"VoiceEnable":false,"LogEnable":false,
                        "VideoTitleEnable":false,"MMSEnable":false,"JpegSummary":""})");
}

TEST(AlarmLinkageVersioned, ListsAndLimits)
{
    // Forty titles against room for 32, so the count must stop at the capacity.
    std::string titles = "[";
    for (int i = 0; i < 40; ++i) {
        titles += std::string(i ? "," : "") + R"({"Text":"t"})";
    }
    titles += "]";
    const std::string text = R"({"RecordChannels":[5,1023,1024,-1],"PtzLink":[["None",1,2,3,4],["PRESET",1,2,3,4]],
        "SnapshotTitle":)" + titles +
                             R"(,"DB":["a","0123456789012345678901234567890123456789",""],
        "MonitorTour":[{"Channels":[3,4]},{"Split":"Split4","Enable":true}]})";
    auto v = zeroed<V>();
    ConfigSdk::ParseEventHandler(json(text.c_str()), *v);
    // This form keeps one integer per channel instead of a bit mask, with room for channels 0 to
    // 1023; 1024 and -1 are dropped.
    EXPECT_EQ(v->bRecordChannel[5], 1);
    EXPECT_EQ(v->bRecordChannel[1023], 1);
    EXPECT_EQ(v->bRecordChannel[0], 0);
    EXPECT_EQ(v->nPtzLinkNum, 2);
    EXPECT_EQ(v->stuPtzLink[0].nType, 0);
    EXPECT_EQ(v->stuPtzLink[1].nType, 1);
    EXPECT_EQ(v->nSnapshotTitleNum, 32);
    EXPECT_EQ(v->nDBNum, 3);
    // The text has 40 characters and is cut to 31, leaving room for the terminator. The empty
    // third text still counts as an entry.
    EXPECT_EQ(std::strlen(v->szDB[1]), 31u);
    EXPECT_EQ(v->nTourNum, 2);
    // The first tour names no split and keeps 0. Entry 2 was not in the input, so it must stay
    // without channels.
    EXPECT_EQ(v->stuTour[0].emSplit, 0);
    EXPECT_EQ(v->stuTour[0].nChannelNum, 2);
    EXPECT_EQ(v->stuTour[2].nChannelNum, 0);
    Json::Value out;
    ConfigSdk::PacketEventHandler(*v, out);
    expectJson(out["RecordChannels"], "[5,1023]");
    // The "None" link was read and counted but is not written, so the link after it keeps index 1
    // and null fills index 0.
    expectJson(out["PtzLink"], "[null,[\"Preset\",1,2,3,4]]");
    EXPECT_EQ(out["MonitorTour"][1]["Split"].asString(), "Split4");
}

TEST(AlarmLinkage, MistypedMembersReadAsNothing)
{
    // Objects and texts where lists are expected: no entry is counted.
    const char* text = R"({"RecordChannels":{"a":1},"PtzLink":{"a":["Preset",1]},"SnapshotTitle":{"a":{}},
        "VideoTitle":"t","MonitorTour":{"a":{"Channels":{"b":2}}},"DB":{"x":"y"},"AccessControls":{"a":null},
        "TimeSection":{"a":["1 00:00:00-01:00:00"]},"PSTNAlarmServer":{"Destination":{"a":1}},"JpegSummary":5})";
    auto h = zeroed<H>();
    ConfigSdk::ParseF6StrtoEventHandle(json(text), h.get());
    // Adding the counts keeps the check short: with no negative counts, the sum is zero only if
    // each one is.
    EXPECT_EQ(h->nPtzLinkExNum + h->nSnapshotTitleNum + h->nVideoTitleNum + h->nMonitorTourNum, 0);
    EXPECT_EQ(h->nAccessControlNum + h->stuPSTNAlarmServer.nDestinationNum, 0);
    ConfigSdk::ParseStrtoEventHandle(json(text), h.get());
    EXPECT_EQ(h->nChannelCount + h->nSnapshotTitleNum, 0);
    EXPECT_EQ(h->stuTimeSchedule.stuTimeSection[0][0].nEndHour, 0);
    auto v = zeroed<V>();
    ConfigSdk::ParseEventHandler(json(text), *v);
    EXPECT_EQ(v->nPtzLinkNum + v->nSnapshotTitleNum + v->nVideoTitleNum + v->nTourNum + v->nDBNum, 0);
    EXPECT_EQ(v->stuTimeSection[0].nEndHour, 0);
}

// --- seeded round trips: record to JSON to record, byte for byte

struct Gen {
    // The values come straight from the engine with a modulo, not from a standard distribution,
    // whose results may differ between libraries. A given seed therefore makes the same records
    // everywhere. The order of draws is part of this: one more draw changes every value after it.
    std::mt19937 rng;
    // Inclusive at both ends: upTo(3) gives 0, 1, 2 or 3. n must not be negative, since -1 would
    // make the divisor zero.
    int upTo(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n + 1)); }
    uint8_t flag() { return static_cast<uint8_t>(rng() & 1u); }
    // The modulo gives 0 to 200000, shifted to -100000 to 100000, so negative values go through
    // the text as well.
    int32_t number() { return static_cast<int32_t>(rng() % 200001) - 100000; }
    // Writes 0 to width - 1 letters and no terminator. The field must be zero beforehand; its last
    // byte is then left zero and ends the text.
    void text(char* field, std::size_t width)
    {
        const std::size_t n = rng() % width;
        for (std::size_t i = 0; i < n; ++i) {
            field[i] = static_cast<char>('a' + rng() % 26);
        }
    }
    // Sets up to six channels below the given limit. The same channel may be drawn twice and the
    // count may be zero, so a mask can have fewer bits than draws, or none.
    void mask(uint32_t* words, int channels)
    {
        for (int k = upTo(6); k > 0; --k) {
            const int c = static_cast<int>(rng() % static_cast<unsigned>(channels));
            words[c / 32] |= 1u << (c % 32);
        }
    }
};

void randomTitle(Gen& g, tagCFG_LINK_TITLE& t)
{
    g.text(t.szText, sizeof t.szText);
    t.stuPoint = {g.number(), g.number()};
    // Whole numbers up to 4000 are exact in a float, so the sizes can return bit for bit.
    t.stuSize = {static_cast<float>(g.upTo(4000)), static_cast<float>(g.upTo(4000))};
    t.stuFrontColor = {g.upTo(255), g.upTo(255), g.upTo(255), g.upTo(255)};
    t.stuBackColor = {g.upTo(255), g.upTo(255), g.upTo(255), g.upTo(255)};
}

// Needs a zeroed record, since it only adds to it. A member gets a value only together with its
// valid flag: without the flag it would not be written, would read back as zero, and would fail
// the byte comparison.
void randomFull(Gen& g, H& h)
{
    h.bRecordEnableValid = h.bAlarmOutEnableValid = 1;  // always read by this form
    h.bRecordEnable = g.flag();
    h.bAlarmOutEnable = g.flag();
    struct MaskMember {
        uint8_t* flag;
        uint32_t* words;
        bool nullWhenEmpty;
    };
    for (MaskMember m : {MaskMember{&h.bRecordChannelsValid, h.dwRecordChannels, false},
                         MaskMember{&h.bSnapshotChannelsValid, h.dwSnapshotChannels, false},
                         MaskMember{&h.bAlarmOutChannelsValid, h.dwAlarmOutChannels, true},
                         MaskMember{&h.bExAlarmOutChannelsValid, h.dwExAlarmOutChannels, true}}) {
        if (g.flag()) {
            g.mask(m.words, 512);
            // an empty list reads back without its flag
            *m.flag = m.words[0] | m.words[1] | m.words[2] | m.words[3] | m.words[4] | m.words[5] | m.words[6] |
                              m.words[7] | m.words[8] | m.words[9] | m.words[10] | m.words[11] | m.words[12] |
                              m.words[13] | m.words[14] | m.words[15]
                          ? 1
                          : 0;
        }
    }
    struct Scalar {
        uint8_t* flag;
        uint8_t* sw;
        int32_t* n;
    };
    // Holds only members that this form both reads and writes. A member it skips in either
    // direction would lose its flag on the way and break the round trip.
    const Scalar scalars[] = {
        {&h.bRecordLatchValid, nullptr, &h.nRecordLatch},
        {&h.bAlarmOutLatchValid, nullptr, &h.nAlarmOutLatch},
        {&h.bExAlarmOutEnableValid, &h.bExAlarmOutEnable, nullptr},
        {&h.bPtzLinkEnableValid, &h.bPtzLinkEnable, nullptr},
        {&h.bSnapshotEnableValid, &h.bSnapshotEnable, nullptr},
        {&h.bSnapshotPeriodValid, nullptr, &h.nSnapshotPeriod},
        {&h.bSnapshotTimesValid, nullptr, &h.nSnapshotTimes},
        {&h.bSnapshotTitleEnableValid, &h.bSnapshotTitleEnable, nullptr},
        {&h.bTipEnableValid, &h.bTipEnable, nullptr},
        {&h.bMailEnableValid, &h.bMailEnable, nullptr},
        {&h.bMessageEnableValid, &h.bMessageEnable, nullptr},
        {&h.bBeepEnableValid, &h.bBeepEnable, nullptr},
        {&h.bVoiceEnableValid, &h.bVoiceEnable, nullptr},
        {&h.bDejitterValid, nullptr, &h.nDejitter},
        {&h.bLogEnableValid, &h.bLogEnable, nullptr},
        {&h.bDelayValid, nullptr, &h.nDelay},
        {&h.bMMSEnableValid, &h.bMMSEnable, nullptr},
        {&h.bVideoTitleEnableValid, &h.bVideoTitleEnable, nullptr},
        {&h.bFlashEnableValid, &h.bFlashEnable, nullptr},
        {&h.bFlashLatchValid, nullptr, &h.nFlashLatch},
        {&h.bAlarmBellEnableValid, &h.bAlarmBellEnable, nullptr},
        {&h.bAlarmBellLatchValid, nullptr, &h.nAlarmBellLatch},
        {&h.bAccessControlEnableValid, &h.bAccessControlEnable, nullptr},
    };
    for (const Scalar& s : scalars) {
        // The flag and the value are drawn separately, so a switch that is valid but off occurs
        // too and must come back with its flag.
        if (g.flag()) {
            *s.flag = 1;
            // Exactly one of the two value pointers is set in each row; a null sw means the row is
            // a number.
            if (s.sw != nullptr) {
                *s.sw = g.flag();
            } else {
                *s.n = g.number();
            }
        }
    }
    if (g.flag()) {
        h.bPtzLinkExValid = 1;
        // The count may be 0 with the flag set. Unlike an empty channel list, an empty link list
        // must keep its flag through the text. Types stay within 0 to 3, which have names; another
        // type would be written as null and lost.
        h.nPtzLinkExNum = g.upTo(8);
        for (int i = 0; i < h.nPtzLinkExNum; ++i) {
            h.stuPtzLinkEx[i] = {g.upTo(3), g.number(), g.number(), g.number(), g.number()};
        }
    }
    if (g.flag()) {
        h.bSnapshotTitleValid = 1;
        h.nSnapshotTitleNum = g.upTo(4);
        for (int i = 0; i < h.nSnapshotTitleNum; ++i) {
            randomTitle(g, h.stuSnapshotTitle[i]);
        }
    }
    if (g.flag()) {
        h.bVideoTitleValid = 1;
        h.nVideoTitleNum = g.upTo(4);
        for (int i = 0; i < h.nVideoTitleNum; ++i) {
            randomTitle(g, h.stuVideoTitle[i]);
        }
    }
    if (g.flag()) {
        h.bMailDetailValid = 1;
        h.stuMailDetail = {g.upTo(1), g.number(), g.number()};
    }
    if (g.flag()) {
        h.bMonitorTourValid = 1;
        h.nMonitorTourNum = g.upTo(3);
        for (int i = 0; i < h.nMonitorTourNum; ++i) {
            tagCFG_LINK_MONITOR_TOUR& t = h.stuMonitorTour[i];
            t.bEnable = g.flag();
            t.emSplit = g.flag() ? 4 : 1009;  // "Split4", "PIP9"
            t.nChannelNum = g.upTo(5);
            // Tour channels are plain numbers in a list, not bits of a mask, so negative and large
            // values are valid here.
            for (int c = 0; c < t.nChannelNum; ++c) {
                t.nChannels[c] = g.number();
            }
        }
    }
    if (g.flag()) {
        h.bDBValid = 1;
        h.nDBNum = g.upTo(4);
        for (int i = 0; i < h.nDBNum; ++i) {
            g.text(h.szDB[i], sizeof h.szDB[i]);
        }
    }
    if (g.flag()) {
        h.bJpegSummaryValid = 1;
        g.text(h.szJpegSummary, 40);
    }
    if (g.flag()) {
        h.bAccessControlsValid = 1;
        h.nAccessControlNum = g.upTo(8);
        for (int i = 0; i < h.nAccessControlNum; ++i) {
            // Operation 0 is included although it has no name: it is written as null, which reads
            // back as 0.
            h.emAccessControlOperation[i] = g.upTo(5);
        }
    }
    if (g.flag()) {
        h.bVoiceValid = 1;
        g.text(h.szAudioFileName, sizeof h.szAudioFileName);
    }
    if (g.flag()) {
        h.bTalkbackValid = 1;
        // Caller and protocol stay 0, so the round trip also requires that whatever is written for
        // 0 reads back as 0.
        h.stuTalkback.bCallEnable = g.flag();
    }
    if (g.flag()) {
        h.bPSTNAlarmServerValid = 1;
        h.stuPSTNAlarmServer.bNeedReport = g.flag();
        h.stuPSTNAlarmServer.nDestinationNum = g.upTo(8);
        for (int i = 0; i < h.stuPSTNAlarmServer.nDestinationNum; ++i) {
            h.stuPSTNAlarmServer.byDestination[i] = static_cast<uint8_t>(g.upTo(255));
        }
    }
}

TEST(AlarmLinkageFull, SeededRecordsRoundTripThroughText)
{
    Gen g{std::mt19937(20261213)};
    auto h = zeroed<H>();
    auto back = zeroed<H>();
    for (int round = 0; round < 60; ++round) {
        // Both records are cleared in every round: this one because randomFull leaves unflagged
        // members alone, the other because the full read keeps members whose keys are absent.
        // Otherwise values of the round before would show up as differences.
        std::memset(h.get(), 0, sizeof(H));
        randomFull(g, *h);
        Json::Value out;
        ConfigSdk::BuildEventHandletoF6Str(h.get(), out);
        const std::string text = compact(out);
        std::memset(back.get(), 0, sizeof(H));
        ConfigSdk::ParseF6StrtoEventHandle(json(text.c_str()), back.get());
        ASSERT_EQ(std::memcmp(h.get(), back.get(), sizeof(H)), 0) << "round " << round << ": " << text;
    }
}

TEST(AlarmLinkageFull, OneChangedKeyChangesOnlyItsMember)
{
    Gen g{std::mt19937(7)};
    auto h = zeroed<H>();
    randomFull(g, *h);
    // The random record may have left Delay out, so it is set here to be sure the key is in the
    // output and can be changed.
    h->bDelayValid = 1;
    h->nDelay = 10;
    Json::Value out;
    ConfigSdk::BuildEventHandletoF6Str(h.get(), out);
    out["Delay"] = 11;
    auto back = zeroed<H>();
    ConfigSdk::ParseF6StrtoEventHandle(out, back.get());
    EXPECT_EQ(back->nDelay, 11);
    // With the one changed member put back, the records must match byte for byte, which shows that
    // the new value touched nothing else.
    back->nDelay = 10;
    EXPECT_EQ(std::memcmp(h.get(), back.get(), sizeof(H)), 0);
}

TEST(AlarmLinkageClassic, SeededRecordsRoundTripThroughText)
{
    // The members the classic form both reads and writes.
    Gen g{std::mt19937(31)};
    auto h = zeroed<H>();
    auto back = zeroed<H>();
    for (int round = 0; round < 60; ++round) {
        std::memset(h.get(), 0, sizeof(H));
        struct MaskMember {
            uint8_t* flag;
            uint32_t* words;
        };
        for (MaskMember m : {MaskMember{&h->bRecordChannelsValid, h->dwRecordChannels},
                             MaskMember{&h->bAlarmOutChannelsValid, h->dwAlarmOutChannels},
                             MaskMember{&h->bTourChannelsValid, h->dwTourChannels},
                             MaskMember{&h->bSnapshotChannelsValid, h->dwSnapshotChannels},
                             MaskMember{&h->bMatrixChannelsValid, h->dwMatrixChannels}}) {
            if (g.flag()) {
                // Sets exactly one bit, in any of 16 words, so the list is never empty; Gen::mask
                // could draw no channel, and the flag would then be lost.
                m.words[g.rng() % 16] |= 1u << (g.rng() % 32);  // a list is written only when not empty
                *m.flag = 1;
            }
        }
        struct Scalar {
            uint8_t* flag;
            uint8_t* sw;
            int32_t* n;
        };
        const Scalar scalars[] = {
            {&h->bRecordEnableValid, &h->bRecordEnable, nullptr},
            {&h->bRecordLatchValid, nullptr, &h->nRecordLatch},
            {&h->bAlarmOutEnableValid, &h->bAlarmOutEnable, nullptr},
            {&h->bAlarmOutLatchValid, nullptr, &h->nAlarmOutLatch},
            {&h->bPtzLinkEnableValid, &h->bPtzLinkEnable, nullptr},
            {&h->bTourEnableValid, &h->bTourEnable, nullptr},
            {&h->bSnapshotEnableValid, &h->bSnapshotEnable, nullptr},
            {&h->bSnapshotPeriodValid, nullptr, &h->nSnapshotPeriod},
            {&h->bSnapshotTimesValid, nullptr, &h->nSnapshotTimes},
            {&h->bSnapshotTitleEnableValid, &h->bSnapshotTitleEnable, nullptr},
            {&h->bTipEnableValid, &h->bTipEnable, nullptr},
            {&h->bMailEnableValid, &h->bMailEnable, nullptr},
            {&h->bMessageEnableValid, &h->bMessageEnable, nullptr},
            {&h->bBeepEnableValid, &h->bBeepEnable, nullptr},
            {&h->bVoiceEnableValid, &h->bVoiceEnable, nullptr},
            {&h->bMatrixEnableValid, &h->bMatrixEnable, nullptr},
            {&h->bDejitterValid, nullptr, &h->nDejitter},
            {&h->bLogEnableValid, &h->bLogEnable, nullptr},
            {&h->bDelayValid, nullptr, &h->nDelay},
            {&h->bMMSEnableValid, &h->bMMSEnable, nullptr},
            {&h->bMessageToNetEnableValid, &h->bMessageToNetEnable, nullptr},
        };
        for (const Scalar& s : scalars) {
            if (g.flag()) {
                *s.flag = 1;
                if (s.sw != nullptr) {
                    *s.sw = g.flag();
                } else {
                    *s.n = g.number();
                }
            }
        }
        // Links and titles have no valid flag in play here: the count alone decides whether they
        // are written. With a count of 0 the key is left out, and the cleared record reads back 0.
        // Type 0 is allowed because this form writes "None".
        h->nChannelCount = g.upTo(6);
        for (int i = 0; i < h->nChannelCount; ++i) {
            h->stuPtzLink[i] = {g.upTo(3), g.number()};
        }
        h->nSnapshotTitleNum = g.upTo(3);
        for (int i = 0; i < h->nSnapshotTitleNum; ++i) {
            randomTitle(g, h->stuSnapshotTitle[i]);
        }
        Json::Value out;
        ConfigSdk::BuildEventHandletoStr(h.get(), out);
        const std::string text = compact(out);
        // The target record is deliberately not cleared between rounds. The classic read clears it
        // itself, and anything left from the round before would fail the comparison.
        ConfigSdk::ParseStrtoEventHandle(json(text.c_str()), back.get());
        ASSERT_EQ(std::memcmp(h.get(), back.get(), sizeof(H)), 0) << "round " << round << ": " << text;
    }
}

TEST(AlarmLinkageVersioned, SeededRecordsRoundTripThroughText)
{
    Gen g{std::mt19937(99)};
    auto v = zeroed<V>();
    auto back = zeroed<V>();
    for (int round = 0; round < 20; ++round) {
        std::memset(v.get(), 0, sizeof(V));
        // Must follow the memset, which would wipe it out. It fills the structure sizes; the read
        // fills them in the other record, so without this step the two would differ in every
        // round.
        ConfigSdk::InitEventHandler(v.get());
        for (AV_CFG_TimeSection& s : v->stuTimeSection) {
            s.nMask = g.upTo(1);
            s.nBeginHour = g.upTo(23);
            s.nEndMinute = g.upTo(59);
        }
        // These switches are written whether on or off and need no valid flag, so each can be
        // drawn freely.
        for (int32_t* sw :
             {&v->bRecordEnable, &v->bAlarmOutEnable, &v->bExAlarmOutEnable, &v->bPtzLinkEnable, &v->bSnapshotEnable,
              &v->bSnapshotTitleEnable, &v->bTipEnable, &v->bMailEnable, &v->bMessageEnable, &v->bBeepEnable,
              &v->bVoiceEnable, &v->bLogEnable, &v->bVideoTitleEnable, &v->bMMSEnable}) {
            *sw = g.flag();
        }
        for (int32_t* list : {v->bRecordChannel, v->bAlarmOutChannel, v->bExAlarmOutChannel, v->bSnapshotChannel}) {
            for (int k = g.upTo(5); k > 0; --k) {
                // One integer per channel, so the value has to be exactly 1 to match what the read
                // stores. Repeated draws only set the same channel again.
                list[g.rng() % 1024] = 1;
            }
        }
        // Latch and delay are written only with their flags in this form as well, so the value is
        // drawn only when the flag is set.
        if (g.flag()) {
            v->bRecordLatchValid = 1;
            v->nRecordLatch = g.number();
        }
        if (g.flag()) {
            v->bDelayValid = 1;
            v->nDelay = g.number();
        }
        v->nPtzLinkNum = g.upTo(6);
        for (int i = 0; i < v->nPtzLinkNum; ++i) {
            v->stuPtzLink[i].nType = 1 + g.upTo(2);  // "None" is never written here
            v->stuPtzLink[i].nValue3 = g.number();
        }
        v->nSnapshotTitleNum = g.upTo(3);
        for (int i = 0; i < v->nSnapshotTitleNum; ++i) {
            g.text(v->stuSnapshotTitle[i].szText, sizeof v->stuSnapshotTitle[i].szText);
            v->stuSnapshotTitle[i].stuPoint.nX = g.number();
            v->stuSnapshotTitle[i].stuSize.nWidth = static_cast<uint32_t>(g.upTo(4000));
            v->stuSnapshotTitle[i].stuBackColor.nAlpha = g.upTo(255);
        }
        v->nTourNum = g.upTo(3);
        for (int i = 0; i < v->nTourNum; ++i) {
            v->stuTour[i].bEnable = g.flag();
            v->stuTour[i].emSplit = 9;
            v->stuTour[i].nChannelNum = g.upTo(4);
            for (int c = 0; c < v->stuTour[i].nChannelNum; ++c) {
                v->stuTour[i].nChannels[c] = g.number();
            }
        }
        v->nDBNum = g.upTo(4);
        for (int i = 0; i < v->nDBNum; ++i) {
            g.text(v->szDB[i], sizeof v->szDB[i]);
        }
        g.text(v->szJpegSummary, 64);
        Json::Value out;
        ConfigSdk::PacketEventHandler(*v, out);
        const std::string text = compact(out);
        // The target record is reused without clearing. A latch or a longer list from the round
        // before has to be gone after this read, or the comparison fails.
        ConfigSdk::ParseEventHandler(json(text.c_str()), *back);
        ASSERT_EQ(std::memcmp(v.get(), back.get(), sizeof(V)), 0) << "round " << round;
    }
}

}  // namespace
