// PTZ capabilities, presets with their normalised positions, tours,
// automatic movements and the one-or-array settings (idle motion, standing
// time, enclosure schedules).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_ptz.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Joins n copies of one element; the comma goes before an entry and not after it, so n = 0 gives
// "[]" and n = 2 gives "[x,x]". Counts above a record's room test the cut.
std::string motionArray(int n, const std::string& element)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + element;
    }
    return s + "]";
}

// Capability answers hold their object under params.caps, while the settings answers written out
// in these tests use params.table. The two closing braces end params and the answer itself.
std::string capsAnswer(const std::string& caps)
{
    return R"({"result":true,"params":{"caps":)" + caps + "}}";
}

TEST(PtzCaps, CapabilityMembers)
{
    // make_unique zeroes the record, so a member that reads 0 after the first parse may simply not
    // have been set. The later cases reuse this record on purpose, to see old values go.
    auto c = std::make_unique<tagCFG_PTZ_CURRENT_CAPS>();
    unsigned int ret = 0;
    const std::string name40(40, 'n');
    ASSERT_EQ(CLIENT_ParseData("ptz.getCurrentProtocolCaps",
                               capsAnswer(R"({"Pan":true,"PresetMax":255,"TourMax":70000,"Name":")" + name40 +
                                          R"(","Auxs":["Wash",null,"Heat"],"PtzMotionRange":{"HorizontalAngle":[0,360],)"
                                          R"("VerticalAngle":[0,180,360]},"SupportViewRangeType":["ElectronicCompass"],)"
                                          R"("SupportFocusMode":["Plate","Face","car","Plate"],"NearLightNumber":2,)"
                                          R"("LightingControl":{"Mode":"Manual","NearLightNumber":5}})")
                                   .c_str(),
                               c.get(), sizeof *c, &ret),
              1);
    EXPECT_EQ(ret, sizeof *c);
    EXPECT_EQ(c->bPan, 1);
    EXPECT_EQ(c->wPresetMax, 255);
    // 70000 does not fit in 16 bits and wraps to 70000 - 65536 = 4464, while 255 passes unchanged.
    EXPECT_EQ(c->wTourMax, 4464) << "the low 16 bits";
    // The name has 40 characters; 31 are kept and followed by a zero, so a caller can read the
    // field as a C string.
    EXPECT_EQ(std::string(c->szName), std::string(31, 'n'));
    EXPECT_STREQ(c->szAuxs[0], "Wash");
    EXPECT_STREQ(c->szAuxs[2], "") << "a null name hides the later ones";
    // HorizontalAngle has two numbers and both are read. VerticalAngle has three, and its second
    // stays 0 rather than becoming 180: an array of the wrong length is not cut to its first two.
    EXPECT_EQ(c->nHorizontalAngle[1], 360);
    EXPECT_EQ(c->nVerticalAngle[1], 0);
    EXPECT_EQ(c->bSupportViewRangeType, 1);
    EXPECT_EQ(c->dwSupportViewRangeTypeMask, 1u);
    // 10 is 2 + 8, so two bits come from three different names. The second "Plate" must set a bit
    // that is already there; adding it again would change the other bits.
    EXPECT_EQ(c->dwSupportFocusModeMask, 10u);
    // NearLightNumber occurs twice in the answer, at the top and inside LightingControl. The
    // values differ, 2 and 5, so that a mix-up of the two fields would show.
    EXPECT_EQ(c->dwNearLightNumber, 2u);
    EXPECT_EQ(c->dwLightingNearLightNumber, 5u);
    EXPECT_STREQ(c->szLightingMode, "Manual");

    // The flag and the mask are separate results: the flag tells that the list has entries, the
    // mask which view type was recognised.
    struct Case {
        const char* views;
        int flag;
        unsigned mask;
    };
    // In the first case the flag is 1 but the mask 0, although "ElectronicCompass" stands second;
    // alone in the list above it gave mask 1. An empty array or a plain number gives neither flag
    // nor mask.
    for (const Case& v : {Case{R"(["Other","ElectronicCompass"])", 1, 0}, Case{"[]", 0, 0}, Case{"7", 0, 0}}) {
        SCOPED_TRACE(v.views);
        ASSERT_EQ(CLIENT_ParseData("ptz.getCurrentProtocolCaps",
                                   capsAnswer(std::string(R"({"SupportViewRangeType":)") + v.views + "}").c_str(),
                                   c.get(), sizeof *c, &ret),
                  1);
        EXPECT_EQ(c->bSupportViewRangeType, v.flag);
        EXPECT_EQ(c->dwSupportViewRangeTypeMask, v.mask);
        // Pan was 1 after the first answer and these answers do not mention it, so a 0 here can
        // only come from clearing the record.
        EXPECT_EQ(c->bPan, 0) << "one record is cleared first";
    }
    EXPECT_EQ(CLIENT_ParseData("ptz.getCurrentProtocolCaps", R"({"result":false})", c.get(), sizeof *c, &ret), 0);
    // A true result without params is still a success: the record has no capabilities to take but
    // its full length is returned. The false result before it is refused.
    ASSERT_EQ(CLIENT_ParseData("ptz.getCurrentProtocolCaps", R"({"result":true})", c.get(), sizeof *c, &ret), 1);
    EXPECT_EQ(ret, sizeof *c);
}

TEST(PtzCaps, RefusedOrUnreadableAnswerLeavesTheRecordZeroed)
{
    // The expected content after a failure is compared byte by byte, so padding and members not
    // named in the test count too.
    const std::vector<unsigned char> zero(sizeof(tagCFG_PTZ_CURRENT_CAPS), 0);
    // The second answer has readable capabilities beside its false result; Pan must not reach the
    // record. The last two fail as JSON, before any result can be looked at.
    for (const char* answer : {R"({"result":false})", R"({"result":false,"params":{"caps":{"Pan":true}}})",
                               "not json", ""}) {
        SCOPED_TRACE(answer);
        auto c = std::make_unique<tagCFG_PTZ_CURRENT_CAPS>();
        // The pattern tells a record that was zeroed from one that was left alone, which a zeroed
        // start could not.
        std::memset(c.get(), 0x5A, sizeof *c);
        unsigned int ret = 0;
        EXPECT_EQ(CLIENT_ParseData("ptz.getCurrentProtocolCaps", answer, c.get(), sizeof *c, &ret), 0);
        EXPECT_EQ(std::memcmp(c.get(), zero.data(), zero.size()), 0);
    }
    auto small = std::make_unique<tagCFG_PTZ_CURRENT_CAPS>();
    std::memset(small.get(), 0x5A, sizeof *small);
    unsigned int ret = 0;
    // The size is checked before the record is cleared: one byte too few returns 0 and the 0x5A
    // pattern survives, unlike the failures above.
    EXPECT_EQ(CLIENT_ParseData("ptz.getCurrentProtocolCaps", R"({"result":true})", small.get(),
                               sizeof *small - 1, &ret),
              0);
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(small.get())[0], 0x5A) << "a short buffer is not written";
}

TEST(PtzPreset, PositionsNormalisedAtTheRangeEnds)
{
    // The device's 1.0 stands for 1800 in pan and tilt and for 128 in zoom.
    struct Case {
        const char* position;
        int pan, tilt, zoom;
    };
    // A negative pan is scaled and moved up by 3600: -0.25 gives -450 + 3600 = 3150. Tilt changes
    // sign: -0.5 gives 900. A value outside its range becomes 0 without harming the others, as
    // tilt 2 shows, but an array of two numbers gives three zeros. Values go through JSON
    // conversion first, so true counts as 1 and gives tilt -1800, while "a" and null give 0.
    const Case cases[] = {
        {"[0.5,-0.5,1]", 900, 900, 128},     {"[-0.25,0.25,0]", 3150, -450, 0}, {"[0.5,2,0.5]", 900, 0, 64},
        {"[0.5,0.5]", 0, 0, 0},              {"[1,-1,1]", 1800, 1800, 128},     {"[-1,1,0]", 1800, -1800, 0},
        {"[1.01,-1.01,1.01]", 0, 0, 0},      {"[\"a\",true,null]", 0, -1800, 0}, {"[0,0,0]", 0, 0, 0},
    };
    std::vector<tagCFG_PTZ_PRESET_ENTRY> entries(4);
    // The set holds the capacity, the returned count and the address of the caller's entries, in
    // that order. Parsing writes through that address, so the vector must outlive the set and keep
    // its size.
    tagCFG_PTZ_PRESET_SET set{4, 0, entries.data()};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const std::string t = dt::answerOf(std::string(R"([{"Name":"P","Position":)") + c.position + "}]");
        ASSERT_EQ(CLIENT_ParseData("PtzPreset", t.c_str(), &set, sizeof set, nullptr), 1);
        EXPECT_EQ(set.nRetPresetNum, 1);
        EXPECT_EQ(entries[0].nPan, c.pan);
        EXPECT_EQ(entries[0].nTilt, c.tilt);
        EXPECT_EQ(entries[0].nZoom, c.zoom);
    }

    // The other direction: the caller's integers and the position text they should pack to.
    struct Back {
        int pan, tilt, zoom;
        const char* position;
    };
    // Pans above 1800 have 3600 taken off before the division: 3150 gives -450 / 1800 = -0.25, and
    // 3600 gives 0. Zoom 1 is 1 / 128 = 0.0078125, and 129 is past the top and writes 0. Packed
    // tilt is accepted down to -18000, which writes 10; -18001 writes 0.
    const Back backs[] = {
        {900, 900, 128, "[0.5,-0.5,1]"}, {3150, -450, 0, "[-0.25,0.25,0]"}, {1800, -1800, 1, "[-1,1,0.0078125]"},
        {3600, 1800, 129, "[0,-1,0]"},   {-1, 1801, -5, "[0,0,0]"},         {0, -18000, 64, "[0,10,0.5]"},
        {0, -3600, 0, "[0,2,0]"},        {0, -18001, 0, "[0,0,0]"},
    };
    // Packing takes the number of entries from nRetPresetNum, the field parsing fills, and not
    // from the capacity of 4.
    set.nRetPresetNum = 1;
    for (const Back& b : backs) {
        SCOPED_TRACE(b.position);
        // A fresh entry each time, so no field is carried over from the row before.
        entries[0] = tagCFG_PTZ_PRESET_ENTRY{};
        entries[0].nPan = b.pan;
        entries[0].nTilt = b.tilt;
        entries[0].nZoom = b.zoom;
        const Json::Value got = dt::valueOf(dt::packed("PtzPreset", &set, sizeof set))[0]["Position"];
        const Json::Value want = dt::valueOf(b.position);
        ASSERT_EQ(got.size(), 3u);
        for (Json::ArrayIndex k = 0; k < 3; ++k) {
            // Compared as doubles because an out-of-range value is written as integer 0 and others
            // as reals; the JSON type is checked separately below.
            EXPECT_DOUBLE_EQ(got[k].asDouble(), want[k].asDouble()) << k;
        }
    }
    // Zoom 0 is the integer 0; a tilt above 1800 writes 0 as pan and zoom do.
    entries[0] = tagCFG_PTZ_PRESET_ENTRY{};
    entries[0].nTilt = 1801;
    const Json::Value pos = dt::valueOf(dt::packed("PtzPreset", &set, sizeof set))[0]["Position"];
    EXPECT_TRUE(pos[2].isIntegral());
    EXPECT_TRUE(pos[1].isIntegral());

    // Pans, tilts and zooms across the range come back unchanged.
    std::vector<int> pans = {1799, 1800, 1801, 3599};
    for (int pan = 0; pan < 3600; pan += 7) {
        pans.push_back(pan);
    }
    for (int pan : pans) {
        entries[0].nPan = pan;
        // One pan drives all three values: tilt runs from -900 to 899 and zoom from 0 to 128,
        // which keeps them inside the ranges that survive both directions.
        entries[0].nTilt = pan / 2 - 900;
        entries[0].nZoom = pan % 129;
        const std::string text = dt::packed("PtzPreset", &set, sizeof set);
        // The set points at entries[0], so the parse overwrites the very entry that was packed;
        // the copy must be taken before it.
        tagCFG_PTZ_PRESET_ENTRY before = entries[0];
        ASSERT_EQ(CLIENT_ParseData("PtzPreset", dt::answerOf(text).c_str(), &set, sizeof set, nullptr), 1);
        ASSERT_EQ(entries[0].nPan, before.nPan);
        ASSERT_EQ(entries[0].nTilt, before.nTilt);
        ASSERT_EQ(entries[0].nZoom, before.nZoom);
    }
}

TEST(PtzPreset, CapacityAndRefusals)
{
    std::vector<tagCFG_PTZ_PRESET_ENTRY> entries(4);
    tagCFG_PTZ_PRESET_SET set{4, 0, entries.data()};
    // Ten presets for room of four: the first four are taken, the count says 4, and the call still
    // succeeds.
    ASSERT_EQ(CLIENT_ParseData("PtzPreset", dt::answerOf(motionArray(10, R"({"Name":"x"})")).c_str(), &set, sizeof set,
                               nullptr),
              1);
    EXPECT_EQ(set.nRetPresetNum, 4);
    // 9 and 77 are values this parse could not produce, so finding them afterwards proves that
    // neither field was written.
    set.nRetPresetNum = 9;
    unsigned int ret = 77;
    EXPECT_EQ(CLIENT_ParseData("PtzPreset", dt::answerOf("{}").c_str(), &set, sizeof set, &ret), 1);
    EXPECT_EQ(set.nRetPresetNum, 9) << "a table that is no array changes nothing";
    EXPECT_EQ(ret, 77u) << "the returned length is never written";
    // An empty array, unlike the object above, is a valid table and does reset the count to 0.
    // Packing that count gives JSON null.
    ASSERT_EQ(CLIENT_ParseData("PtzPreset", dt::answerOf("[]").c_str(), &set, sizeof set, nullptr), 1);
    EXPECT_EQ(set.nRetPresetNum, 0);
    EXPECT_EQ(dt::packed("PtzPreset", &set, sizeof set), "null\n");
    // A count above the capacity of 4 is refused when packing; it is not cut down, because entries
    // past the capacity are not the set's to read.
    set.nRetPresetNum = 5;
    dt::packed("PtzPreset", &set, sizeof set, 0);
    // No entries or no capacity: nothing to write, refused rather than an empty text.
    tagCFG_PTZ_PRESET_SET none{4, 1, nullptr};
    dt::packed("PtzPreset", &none, sizeof none, 0);
    tagCFG_PTZ_PRESET_SET empty{0, 0, entries.data()};
    dt::packed("PtzPreset", &empty, sizeof empty, 0);
    dt::packed("PtzPreset", &set, sizeof set - 1, 0);
    // Parsing needs the array address as well: the set without entries is refused even for an
    // empty table.
    EXPECT_EQ(CLIENT_ParseData("PtzPreset", dt::answerOf("[]").c_str(), &none, sizeof none, nullptr), 0);
    // The text must leave two bytes of the buffer: one byte more than the
    // text and its zero is refused, with the buffer cleared.
    set.nRetPresetNum = 1;
    const std::string text = dt::packed("PtzPreset", &set, sizeof set);
    // Filled with 'q' so that the clearing of the refused buffer can be seen.
    std::vector<char> exact(text.size() + 1, 'q');
    EXPECT_EQ(CLIENT_PacketData("PtzPreset", &set, sizeof set, exact.data(), static_cast<unsigned>(exact.size())), 0);
    EXPECT_EQ(std::string(exact.begin(), exact.end()), std::string(exact.size(), '\0'));
    std::vector<char> room(text.size() + 2, 'q');
    ASSERT_EQ(CLIENT_PacketData("PtzPreset", &set, sizeof set, room.data(), static_cast<unsigned>(room.size())), 1);
    EXPECT_EQ(std::string(room.data()), text);
}

TEST(PtzTour, PointsAndCounts)
{
    auto s = std::make_unique<tagCFG_PTZ_TOUR_SET>();
    // Seventy points go into room for 64, while the two tours stay within theirs, so only the
    // inner count is cut.
    const std::string tour = std::string(R"({"Name":"T","Presets":)") + motionArray(70, "[1,2,3]") + "}";
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("PtzTour", dt::answerOf(motionArray(2, tour)).c_str(), s.get(), sizeof *s, &ret), 1);
    EXPECT_EQ(s->nTourNum, 2);
    EXPECT_EQ(s->stuTours[0].nPointNum, 64);
    // The tour text has no member to enable it, and the absent value reads as 0.
    EXPECT_EQ(s->stuTours[0].bEnable, 0);
    // The last point that fits, in the second tour: its three values are complete, and each tour
    // is filled on its own.
    EXPECT_EQ(s->stuTours[1].stuPoints[63].nValue[2], 3);
    EXPECT_EQ(ret, sizeof *s);
    // Both counts now lie far beyond the arrays. Packing cuts them to 64, where PtzPreset refuses
    // such a count.
    s->nTourNum = 500;
    s->stuTours[0].nPointNum = 1000;
    const Json::Value v = dt::valueOf(dt::packed("PtzTour", s.get(), sizeof *s));
    EXPECT_EQ(v.size(), 64u) << "a count past the room: the room";
    EXPECT_EQ(v[0]["Presets"].size(), 64u);
    // Tour 2 was left zeroed by the parse, so it has no points, and packing leaves the key out
    // instead of writing an empty array.
    EXPECT_FALSE(v[2].isMember("Presets"));
    dt::packed("PtzTour", s.get(), sizeof *s - 1, 0);
    // The set is zeroed before the text is read, also for a refused answer.
    s->nTourNum = 3;
    EXPECT_EQ(CLIENT_ParseData("PtzTour", R"({"result":false,"params":{"table":[]}})", s.get(), sizeof *s, &ret), 0);
    EXPECT_EQ(s->nTourNum, 0);
}

TEST(PtzAutoMovement, ShapesAndChannels)
{
    std::vector<tagCFG_PTZ_AUTOMOVE_CHANNEL> blocks(2);
    // Here the address comes first, then the capacity in channels, then the returned count.
    tagCFG_PTZ_AUTOMOVE_SET set{blocks.data(), 2, 0};
    // A flat array of movements is one channel's list; 40 entries are cut to the 32 a channel
    // holds.
    ASSERT_EQ(CLIENT_ParseData("PtzAutoMovement",
                               dt::answerOf(motionArray(40, R"({"Function":"scan","TourId":4})")).c_str(), &set,
                               sizeof set, nullptr),
              1);
    EXPECT_EQ(set.nRetChannel, 1);
    EXPECT_EQ(blocks[0].nAutoMoveNum, 32);
    EXPECT_EQ(blocks[0].stuAutoMove[0].emFunction, 3);
    // An array of arrays has one inner array per channel. The count comes back as 3 although two
    // blocks were given: it is what the device has, so a caller must compare it with the capacity
    // before walking the blocks.
    ASSERT_EQ(CLIENT_ParseData("PtzAutoMovement",
                               dt::answerOf(R"([[{"Function":"Other"}],[],[{},{}]])").c_str(), &set, sizeof set,
                               nullptr),
              1);
    EXPECT_EQ(set.nRetChannel, 3);
    EXPECT_EQ(blocks[0].nAutoMoveNum, 1);
    EXPECT_EQ(blocks[0].stuAutoMove[0].emFunction, 4);
    // The empty second channel resets its own count to 0.
    EXPECT_EQ(blocks[1].nAutoMoveNum, 0);
    // These tables hold no channel at all, and the parse fails rather than returning a count of 0.
    for (const char* bad : {"[]", "{}", "5"}) {
        EXPECT_EQ(CLIENT_ParseData("PtzAutoMovement", dt::answerOf(bad).c_str(), &set, sizeof set, nullptr), 0);
    }
    // "result" is not looked at; a channel's entries are as many as its
    // value's size (an object's members, each read from nothing); the
    // returned length is never written.
    unsigned int ret = 77;
    ASSERT_EQ(CLIENT_ParseData("PtzAutoMovement", R"({"result":false,"params":{"table":[[{}],{"a":1,"b":2}]}})",
                               &set, sizeof set, &ret),
              1);
    EXPECT_EQ(set.nRetChannel, 2);
    EXPECT_EQ(blocks[1].nAutoMoveNum, 2);
    EXPECT_EQ(ret, 77u);

    set.nRetChannel = 2;
    blocks[1].nAutoMoveNum = 0;
    // 9 has no name of its own and is written as "None". An empty channel beside a filled one
    // keeps its place as the string "none", so later channels would not move up.
    blocks[0].stuAutoMove[0].emFunction = 9;
    Json::Value v = dt::valueOf(dt::packed("PtzAutoMovement", &set, sizeof set));
    EXPECT_EQ(v[1], Json::Value("none"));
    EXPECT_EQ(v[0][0]["Function"].asString(), "None");
    // Three channels exceed the capacity of 2 and are refused, so the count from an answer with
    // too many channels must be lowered before packing.
    set.nRetChannel = 3;
    dt::packed("PtzAutoMovement", &set, sizeof set, 0);
    // A single channel without movements is refused, though the same empty channel was accepted
    // next to a filled one above.
    set.nRetChannel = 1;
    blocks[0].nAutoMoveNum = 0;
    dt::packed("PtzAutoMovement", &set, sizeof set, 0);
}

TEST(PtzIdle, OneOrArrayShapes)
{
    // Three records in a row; the byte length passed in decides how many of them the parse may
    // fill.
    tagCFG_IDLE_MOTION_INFO m[3]{};
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("IdleMotion", dt::answerOf(R"({"Function":"tour","Timer":5})").c_str(), m, sizeof m[0],
                               &ret),
              1);
    EXPECT_EQ(ret, sizeof m[0]);
    EXPECT_EQ(m[0].emFunction, 3);
    // A function name that is not known sets 0 over the earlier 3, whereas an absent key leaves
    // its field alone.
    ASSERT_EQ(CLIENT_ParseData("IdleMotion", dt::answerOf(R"([{"Function":"Spin"}])").c_str(), m, sizeof m[0], &ret),
              1);
    EXPECT_EQ(ret, sizeof m[0]);
    EXPECT_EQ(m[0].emFunction, 0);
    EXPECT_EQ(m[0].nTimer, 5) << "absent keys keep the caller's values";
    const std::string three = dt::answerOf(motionArray(3, R"({"Timer":9})"));
    // The length covers two records and three stray bytes. Only whole records are used, so two of
    // the three entries are read, the returned length leaves out the rest, and m[2] stays 0.
    ASSERT_EQ(CLIENT_ParseData("IdleMotion", three.c_str(), m, 2 * sizeof m[0] + 3, &ret), 1);
    EXPECT_EQ(ret, 2 * sizeof m[0]);
    EXPECT_EQ(m[2].nTimer, 0);
    ASSERT_EQ(CLIENT_ParseData("IdleMotion", three.c_str(), m, sizeof m, &ret), 1);
    EXPECT_EQ(ret, sizeof m);
    // An unknown function number writes an empty string here, where PtzAutoMovement writes "None".
    m[0].emFunction = 7;
    EXPECT_EQ(dt::valueOf(dt::packed("IdleMotion", m, sizeof m[0]))["Function"].asString(), "");

    // The fields start with different values so that the ones kept and the one replaced can be
    // told apart: the interval goes from 5 to 60, the switch and the limit of 100 remain.
    tagCFG_STANDING_TIME_INFO st[3] = {{1, 100, 5}, {0, 7, 8}, {1, 1, 1}};
    ASSERT_EQ(CLIENT_ParseData("StandingTime", dt::answerOf(R"({"Interval":60})").c_str(), st, sizeof st[0], &ret), 1);
    EXPECT_EQ(st[0].bEnable, 1);
    EXPECT_EQ(st[0].nUpperlimit, 100);
    EXPECT_EQ(st[0].nInterval, 60);
    // Two and a half records pack as an array of the two whole ones; exactly one record packs as a
    // plain object.
    EXPECT_EQ(dt::valueOf(dt::packed("StandingTime", st, sizeof st[0] * 5 / 2)).size(), 2u);
    EXPECT_TRUE(dt::valueOf(dt::packed("StandingTime", st, sizeof st[0])).isObject());
    // A table that is a number, or no table at all, is refused.
    EXPECT_EQ(CLIENT_ParseData("StandingTime", dt::answerOf("7").c_str(), st, sizeof st, &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("StandingTime", R"({"result":true,"params":{}})", st, sizeof st, &ret), 0);
}

TEST(PtzIdle, EnclosureSchedules)
{
    auto s = std::make_unique<tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO>();
    // A lone object under "Enclosure" is read as a list of one.
    ASSERT_EQ(CLIENT_ParseData("EnclosureTimeSchedule", dt::answerOf(R"({"Enclosure":{"EnclosureID":3}})").c_str(),
                               s.get(), sizeof *s, nullptr),
              1);
    EXPECT_EQ(s->nEnclosureNum, 1);
    EXPECT_EQ(s->stuEnclosures[0].nEnclosureID, 3);
    ASSERT_EQ(CLIENT_ParseData("EnclosureTimeSchedule",
                               dt::answerOf(std::string(R"({"Enclosure":)") + motionArray(130, R"({"EnclosureID":1})") +
                                            "}")
                                   .c_str(),
                               s.get(), sizeof *s, nullptr),
              1);
    // 130 enclosures are cut to the 128 the record holds.
    EXPECT_EQ(s->nEnclosureNum, 128);
    s->nEnclosureNum = 0;
    // The version is set so that the record is not blank: the count of 0 alone makes it pack as
    // null.
    std::strcpy(s->szVersion, "1.0");
    EXPECT_EQ(dt::packed("EnclosureTimeSchedule", s.get(), sizeof *s), "null\n");
    s->nEnclosureNum = 1000;
    EXPECT_EQ(dt::valueOf(dt::packed("EnclosureTimeSchedule", s.get(), sizeof *s))["Enclosure"].size(), 128u);
}

}  // namespace
