// The camera names: the three name tables with unknown words, option groups
// and their switch mode, metering entries, exposure entries in the caller's
// array at capacity, fisheye windows keyed by calibrate mode, capabilities
// and focus state.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_camera.h"

namespace {

namespace Json = NetSDK::Json;

// The table argument is raw JSON. Configuration names look for it under "table", while the
// capability queries at the end of the file need "caps" as the member.
std::string camAnswer(const std::string& table, const char* member = "table")
{
    return std::string(R"({"params":{")") + member + R"(":)" + table + "}}";
}

// Returns the result of the call together with the returned length. For an array of structures n
// is its element count, and the size passed is sizeof(T) * n.
template <typename T>
std::pair<int, unsigned> camParse(const char* name, const std::string& text, T* out, std::size_t n = 1)
{
    // A value that none of the expected lengths has, so a length the call fails to set shows up in
    // the comparison.
    unsigned int ret = 0xF00D;
    const int r = CLIENT_ParseData(name, text.c_str(), out, static_cast<unsigned>(sizeof(T) * n), &ret);
    return {r, ret};
}

// With expect 1 the text must also be readable JSON and is returned as a value. With expect 0 the
// result code alone is checked and a null value is returned.
Json::Value camPack(const char* name, const void* in, std::size_t size, int expect = 1)
{
    std::vector<char> text(1 << 20);
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              expect);
    Json::Value v;
    if (expect == 1) {
        EXPECT_TRUE(ConfigSdk::ReadAnswer(text.data(), v));
    }
    return v;
}

using Options = tagCFG_VIDEOIN_OPTION_SET;

TEST(CameraOptions, NameTablesWithUnknownWords)
{
    struct Case {
        const char* table;
        // The codes expected in the structure after parsing.
        int whiteBalance, signal, calibrate;
        // The names expected after packing those codes again. They differ from the input where a
        // word was not recognised.
        const char* whiteBack;
        const char* signalBack;
        const char* calibrateBack;
    };
    // The names are matched with their case: "Sunny" reads as 3, while "sunny", "4K", a number or
    // null read as 0. Code 0 is itself a setting and is packed as "Disable" or "Inside", but for
    // the calibrate mode it is packed as an empty name. An unknown word is therefore lost in a
    // round trip.
    const Case cases[] = {
        {R"({"WhiteBalance":"Sunny","SignalFormat":"1080p","FishEye":{"CalibrateMode":"Panorama"}})", 3, 3, 3, "Sunny",
         "1080p", "Panorama"},
        {R"({"WhiteBalance":"sunny","SignalFormat":"4K","FishEye":{"CalibrateMode":"panorama"}})", 0, 0, 0, "Disable",
         "Inside", ""},
        {R"({"WhiteBalance":5,"SignalFormat":null,"FishEye":{"CalibrateMode":"Normal"}})", 0, 0, 8, "Disable", "Inside",
         "Normal"},
        {R"({"WhiteBalance":"CustomColorTemperature","SignalFormat":"1080sF"})", 11, 5, 0, "CustomColorTemperature",
         "1080sF", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Options o;
        ASSERT_EQ(camParse("VideoInOptions", camAnswer(c.table), &o).first, 1);
        EXPECT_EQ(o.byWhiteBalance, c.whiteBalance);
        EXPECT_EQ(o.bySignalFormat, c.signal);
        EXPECT_EQ(o.byFishEyeCalibrateMode, c.calibrate);
        const Json::Value v = camPack("VideoInOptions", &o, sizeof o);
        EXPECT_EQ(v["WhiteBalance"].asString(), c.whiteBack);
        EXPECT_EQ(v["SignalFormat"].asString(), c.signalBack);
        EXPECT_EQ(v["FishEye"]["CalibrateMode"].asString(), c.calibrateBack);
    }
    Options o{};
    // Codes for which the tables have no name are packed like code 0.
    o.byWhiteBalance = 12;
    o.bySignalFormat = 6;
    o.byFishEyeCalibrateMode = 9;
    const Json::Value v = camPack("VideoInOptions", &o, sizeof o);
    EXPECT_EQ(v["WhiteBalance"].asString(), "Disable");
    EXPECT_EQ(v["SignalFormat"].asString(), "Inside");
    EXPECT_EQ(v["FishEye"]["CalibrateMode"].asString(), "");
}

TEST(CameraOptions, GroupsSwitchModeRegionsAndLowBytes)
{
    Options o;
    // The backlight region has three numbers at the top and five under the night options. Three
    // are too few and nothing is read, while of five the first four are taken.
    const std::string table = R"({"Gain":300,"BacklightRegion":[1,2,3],"NightOptions":{"SwitchMode":2,"Gain":7,
        "BacklightRegion":[1,2,3,4,5],"SunsetHour":19},"NormalOptions":{"WhiteBalance":"Office","Flip":true},
        "FlashControl":{"DutyCycle":40},"Snapshot":{"ExposureValue1":1.5},"FishEye":{"Center":[100],"Radius":900}})";
    ASSERT_EQ(camParse("VideoInOptions", camAnswer(table), &o).first, 1);
    EXPECT_EQ(o.byGain, 44);
    EXPECT_EQ(o.nBacklightRegion[0], 0);  // three elements: not read
    EXPECT_EQ(o.bySwitchMode, 2);
    // One JSON member fills two fields, the general switch mode and the one of the night group.
    EXPECT_EQ(o.byNightSwitchMode, 2);
    EXPECT_EQ(o.nNightBacklightRegion[3], 4);
    EXPECT_EQ(o.byNightSunsetHour, 19);
    EXPECT_EQ(o.byNormalWhiteBalance, 6);
    EXPECT_EQ(o.bNormalFlip, 1);
    EXPECT_EQ(o.byFlashDutyCycle, 40);
    EXPECT_FLOAT_EQ(o.fSnapshotExposureValue1, 1.5f);
    EXPECT_EQ(o.nFishEyeCenterX, 100);
    EXPECT_EQ(o.nFishEyeRadius, 900u);
    // The two fields now disagree, 2 against 1, and packing writes the 2. To change the mode a
    // caller has to set bySwitchMode.
    o.byNightSwitchMode = 1;
    const Json::Value v = camPack("VideoInOptions", &o, sizeof o);
    EXPECT_EQ(v["NightOptions"]["SwitchMode"].asInt(), 2);
    EXPECT_EQ(v["NormalOptions"]["WhiteBalance"].asString(), "Office");
    // The input gave a single coordinate, but the centre is written as a pair.
    EXPECT_EQ(v["FishEye"]["Center"].size(), 2u);
    // Arrays and missing tables fail, the output cleared.
    std::memset(&o, 0x5A, sizeof o);
    EXPECT_EQ(camParse("VideoInOptions", camAnswer("[{}]"), &o).first, 0);
    EXPECT_EQ(o.byGain, 0);
    EXPECT_EQ(camParse("VideoInOptions", R"({"params":{}})", &o).first, 0);
    // "result" is not looked at; a byte takes the low 8 bits of the integer
    // read (an unsigned number past the int32 range reads 0).
    ASSERT_EQ(camParse("VideoInOptions", R"({"result":false,"params":{"table":{"Gain":4294967340,"Backlight":300}}})",
                       &o)
                  .first,
              1);
    EXPECT_EQ(o.byGain, 0);
    EXPECT_EQ(o.byBacklight, 44);
}

TEST(CameraMetering, EntriesModesAndRegions)
{
    auto m = std::make_unique<tagCFG_VIDEOIN_METERING_SET>();
    std::string items = "[";
    // More items than the 256 entries of the set; the surplus is dropped without an error.
    for (int i = 0; i < 300; ++i) {
        items += std::string(i ? "," : "") + R"({"Mode":"AVERAGE"})";
    }
    items += "]";
    auto [r, ret] = camParse("VideoInMetering", camAnswer(items), m.get());
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof *m);
    EXPECT_EQ(m->nMeteringNum, 256);
    EXPECT_EQ(m->stuMetering[255].byMode, 0);
    // The first entry has a mode that is no name and ten regions, of which eight fit. The second
    // has an empty region list, which does not count as valid regions, and the third has no
    // members at all.
    const std::string regions = R"([{"Mode":5,"Regions":[[1,2,3,4],[5,6,7,8],[0,0,1,1],[0,0,1,1],[0,0,1,1],
        [0,0,1,1],[0,0,1,1],[0,0,1,1],[0,0,1,1],[9,9,9,9]]},{"Regions":[]},{}])";
    ASSERT_EQ(camParse("VideoInMetering", camAnswer(regions), m.get()).first, 1);
    // A mode given as the number 5 is stored as 1 and packed as "Partial".
    EXPECT_EQ(m->stuMetering[0].byMode, 1);
    EXPECT_EQ(m->stuMetering[0].nRegionNum, 8);
    EXPECT_EQ(m->stuMetering[1].bRegionsValid, 0);
    Json::Value v = camPack("VideoInMetering", m.get(), sizeof *m);
    EXPECT_EQ(v[0]["Mode"].asString(), "Partial");
    EXPECT_EQ(v[0]["Regions"].size(), 8u);
    EXPECT_EQ(v.size(), 1u);  // entries with neither flag write nothing
    // Regions are written as signed integers.
    m->stuMetering[0].nRegions[0][2] = 4294967295u;
    EXPECT_EQ(camPack("VideoInMetering", m.get(), sizeof *m)[0]["Regions"][0][2].asInt(), -1);
    ASSERT_EQ(camParse("VideoInMetering", camAnswer(R"({"Mode":"Average","Regions":[]})"), m.get()).first, 1);
    // An object in place of the array is counted by its members: "Mode" and "Regions" make two
    // entries, and neither yields a mode of its own.
    EXPECT_EQ(m->nMeteringNum, 2);
    EXPECT_EQ(m->stuMetering[0].bModeValid, 0);
    // A missing table counts as an empty set and succeeds, while VideoInOptions fails on the same
    // text.
    auto [r2, ret2] = camParse("VideoInMetering", R"({"params":{}})", m.get());
    EXPECT_EQ(r2, 1);
    EXPECT_EQ(ret2, sizeof *m);
    EXPECT_EQ(m->nMeteringNum, 0);
}

TEST(CameraExposure, CallerArrayAtCapacity)
{
    struct Case {
        uint32_t capacity;
        int items;
        // The smaller of capacity and items: 5 items into 3 places give 3, and 3 items into 4
        // places also give 3.
        uint32_t ret;
    };
    const Case cases[] = {{3, 5, 3}, {3, 3, 3}, {4, 3, 3}, {1, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity * 10 + c.items);
        // One entry more than the stated capacity. Its speed of 1234 must survive, which shows
        // that the parse stops at the capacity.
        std::vector<tagCFG_VIDEOIN_EXPOSURE_ENTRY> entries(c.capacity + 1);
        entries[c.capacity].nSpeed = 1234;
        // The caller sets the capacity and the pointer and owns the array; the middle value is the
        // number of entries returned.
        tagCFG_VIDEOIN_EXPOSURE_SET s{c.capacity, 0, entries.data()};
        std::string items = "[";
        for (int i = 0; i < c.items; ++i) {
            items += std::string(i ? "," : "") + R"({"Mode":2,"Speed":8,"Value1":0.5,"BacklightRegion":[1,2,3,4]})";
        }
        items += "]";
        ASSERT_EQ(camParse("VideoInExposure", camAnswer(items), &s).first, 1);
        EXPECT_EQ(s.nRetExposureNum, c.ret);
        EXPECT_EQ(entries[c.capacity].nSpeed, 1234);
        if (c.ret > 0) {
            EXPECT_EQ(entries[0].nBacklightRegion[3], 4);
            // Packing goes by the returned count and not by the capacity, so unused places at the
            // end are not written.
            EXPECT_EQ(camPack("VideoInExposure", &s, sizeof s).size(), c.ret);
        }
    }
    std::vector<tagCFG_VIDEOIN_EXPOSURE_ENTRY> three(3);
    tagCFG_VIDEOIN_EXPOSURE_SET s{3, 2, three.data()};
    // An object is accepted but not read as entries, so the count stays at the 2 set before the
    // call.
    ASSERT_EQ(camParse("VideoInExposure", camAnswer(R"({"Mode":1})"), &s).first, 1);
    EXPECT_EQ(s.nRetExposureNum, 2u);
    // A count of 4 exceeds the capacity of 3 and is refused before it can lead past the array; a
    // count of 0 is refused as well.
    s.nRetExposureNum = 4;
    camPack("VideoInExposure", &s, sizeof s, 0);
    s.nRetExposureNum = 0;
    camPack("VideoInExposure", &s, sizeof s, 0);
    // "result" is not looked at while the table is there; an error answer
    // without it is refused.
    s.nRetExposureNum = 0;
    ASSERT_EQ(camParse("VideoInExposure", R"({"result":false,"params":{"table":[{"Gain":3}]}})", &s).first, 1);
    EXPECT_EQ(s.nRetExposureNum, 1u);
    EXPECT_EQ(three[0].byGain, 3);
    EXPECT_EQ(camParse("VideoInExposure", R"({"result":false})", &s).first, 0);
    tagCFG_FISHEYE_DETAIL_INFO f{};
    ASSERT_EQ(camParse("FishEye", R"({"result":0,"params":{"table":{"Position":{"Single":[]}}}})", &f).first, 1);
    // An empty window list still creates an entry for its mode, here code 6 for "Single".
    EXPECT_EQ(f.stuModes[0].emCalibrateMode, 6);
    EXPECT_EQ(camParse("FishEye", R"({"result":0,"params":{}})", &f).first, 0);
}

TEST(CameraFishEye, WindowsKeyedByModeAndTheReturnedLength)
{
    std::vector<tagCFG_FISHEYE_DETAIL_INFO> two(2);
    const std::string one = R"({"Position":{"Panorama":[{"WinID":4294967295,"X":10},{"WinID":2}],"Original":[{"X":1}],
        "Zoom":[]}})";
    // Three tables are offered for two structures. The third is dropped and the call succeeds.
    auto [r, ret] = camParse("FishEye", camAnswer("[" + one + "," + one + "," + one + "]"), two.data(), 2);
    ASSERT_EQ(r, 1);
    // One structure, however many were filled.
    EXPECT_EQ(ret, sizeof two[0]);
    const tagCFG_FISHEYE_DETAIL_INFO& f = two[1];
    EXPECT_EQ(f.nModeNum, 3);
    // The members of an object come in sorted order and not in the order of the text: Original,
    // Panorama, Zoom.
    EXPECT_EQ(f.stuModes[0].emCalibrateMode, 1);  // "Original" sorts first
    EXPECT_EQ(f.stuModes[1].emCalibrateMode, 3);
    EXPECT_EQ(f.stuModes[1].nWindowNum, 2);
    EXPECT_EQ(f.stuModes[1].stuWindows[0].nWinID, 4294967295u);
    // "Zoom" is not among the mode names and is stored as code 0. That code is packed as an empty
    // member name, which is checked below.
    EXPECT_EQ(f.stuModes[2].emCalibrateMode, 0);
    const Json::Value v = camPack("FishEye", &two[0], sizeof two[0]);
    EXPECT_EQ(v["Position"]["Panorama"][0]["WinID"].asUInt(), 4294967295u);
    EXPECT_TRUE(v["Position"].isMember(""));
    EXPECT_TRUE(v["Position"][""].isNull());  // no windows: the member null
    // Without modes the whole output is the text null with a newline, six bytes with the
    // terminator.
    two[0].nModeNum = 0;
    char out[16];
    ASSERT_EQ(CLIENT_PacketData("FishEye", &two[0], sizeof two[0], out, sizeof out), 1);
    EXPECT_STREQ(out, "null\n");
}

TEST(CameraCaps, CapabilityFlagsAndFocus)
{
    tagCFG_VIDEOIN_CAPS_EXTRA x0;
    tagCFG_VIDEOIN_CAPS_BASIC b;
    ASSERT_EQ(camParse("devVideoInput.getCaps", camAnswer(R"({"FishEye":2,"ElectricFocus":true})", "caps"), &b).first,
              1);
    // These basic flags take a number other than zero as true, so 2 becomes 1, but the string "2"
    // reads as 0.
    EXPECT_EQ(b.bFishEye, 1);
    EXPECT_EQ(b.bElectricFocus, 1);
    ASSERT_EQ(camParse("devVideoInput.getCaps", camAnswer(R"({"FishEye":"2"})", "caps"), &b).first, 1);
    EXPECT_EQ(b.bFishEye, 0);
    // "result" is not looked at while "caps" is there; an error answer
    // without it is no capabilities of zeros.
    ASSERT_EQ(camParse("devVideoInput.getCaps", R"({"result":false,"params":{"caps":{"FishEye":1}}})", &b).first, 1);
    EXPECT_EQ(b.bFishEye, 1);
    EXPECT_EQ(camParse("devVideoInput.getCaps", R"({"result":false,"params":{}})", &b).first, 0);
    ASSERT_EQ(camParse("devVideoInput.getCapsEx", R"({"result":false,"params":{"caps":{"Defog":{"Support":1}}}})",
                       &x0)
                  .first,
              1);
    EXPECT_EQ(x0.bDefog, 1);

    tagCFG_VIDEOIN_CAPS_EXTRA x;
    const std::string caps = R"({"Defog":{"Support":true},"KillShutLine":{"MaxKillShutLine":9},
        "ImageStabilization":{"Support":true},"VideoInColor":{"Support":1,"Hue":true}})";
    ASSERT_EQ(camParse("devVideoInput.getCapsEx", camAnswer(caps, "caps"), &x).first, 1);
    EXPECT_EQ(x.bDefog, 1);
    // The maximum of 9 is ignored because the group has no "Support" member.
    EXPECT_EQ(x.nMaxKillShutLine, 0);
    EXPECT_EQ(x.bImageStabilization, 1);
    // This group wants a real true: a support of 1 counts as no support, and "Hue" is then not
    // read. Defog accepted the number 1 above, so the two groups follow different rules.
    EXPECT_EQ(x.bVideoInColor, 0);
    EXPECT_EQ(x.bHue, 0);
    ASSERT_EQ(camParse("devVideoInput.getCapsEx",
                       camAnswer(R"({"VideoInColor":{"Support":true,"Hue":true,"Contrast":1}})", "caps"), &x)
                  .first,
              1);
    EXPECT_EQ(x.bHue, 1);
    // The flags inside the group are just as strict, and a contrast of 1 does not count.
    EXPECT_EQ(x.bContrast, 0);

    tagCFG_VIDEOIN_FOCUS_STATE s;
    const std::string focus =
        R"({"result":true,"params":{"status":{"AutofocusPeak":7,"Focus":0.25,"Zoom":3.5,"Status":"AUTOFOCUS"}}})";
    ASSERT_EQ(camParse("devVideoInput.getFocusStatus", focus, &s).first, 1);
    // The status name is recognised in capitals and gives code 1, while "Idle" gives 0.
    EXPECT_EQ(s.emStatus, 1);
    EXPECT_DOUBLE_EQ(s.dbZoom, 3.5);
    ASSERT_EQ(
        camParse("devVideoInput.getFocusStatus", R"({"result":true,"params":{"status":{"Status":"Idle"}}})", &s).first,
        1);
    EXPECT_EQ(s.emStatus, 0);
    // An answer with a false result is refused here although "status" is present, unlike the
    // capability queries above.
    EXPECT_EQ(camParse("devVideoInput.getFocusStatus", R"({"result":false,"params":{"status":{}}})", &s).first, 0);
}

}  // namespace
