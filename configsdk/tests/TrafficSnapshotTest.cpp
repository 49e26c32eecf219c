// Traffic snapshots: violation counts, detectors and overlays at their room
// and one above, the schemes given for the whole configuration, masks
// unsigned both ways, and round trips of the full record.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Builds snapshot answers as text, often by repeating one element past the room of its array, and
// parses them into a fresh record that is checked member by member and packed again. Parsing and
// packing clamp separately, so counts are also raised by hand after a parse to test the packing
// side alone. The last test goes the other way: it fills a record, packs it, parses the text and
// compares the two records byte by byte. For that, the few parts that do not come back unchanged
// have to be made equal first.
std::string snapList(int n, const std::string& element)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + element;
    }
    return s + "]";
}

// Expects success and a returned length equal to the full record size. The record is new and
// zeroed for each call, so nothing from an earlier parse can satisfy a check.
std::unique_ptr<tagCFG_TRAFFICSNAPSHOT_INFO> snapParse(const std::string& table)
{
    auto s = std::make_unique<tagCFG_TRAFFICSNAPSHOT_INFO>();
    unsigned int ret = 0;
    EXPECT_EQ(CLIENT_ParseData("TrafficSnapshot", dt::answerOf(table).c_str(), s.get(), sizeof *s, &ret), 1);
    EXPECT_EQ(ret, sizeof *s);
    return s;
}

TEST(TrafficSnapshot, CountsSchemesAndMasks)
{
    // Seven detectors are given, none with a scheme of its own, and each of them has four coils.
    auto s = snapParse(R"({"BreakingSnapTimes":{"DriverSmoking":2.0,"Normal":2.0,"DriverCalling":3},)"
                       R"("CustomFrameInterval":[5],"LargeVehicleLengthLevel":[8.5,12],"VideoTitleMask":4294967295,)"
                       R"("CarScheme":2,"Detector":)" + snapList(7, R"({"CoilConfig":[{},{},{},{"TriggerMode":9}]})") + "}");
    EXPECT_EQ(s->nBreakingSnapTimes[29], 0) << "a real is no count here";
    // "Normal" was given as 2.0, like "DriverSmoking", but this slot accepts a real where slot 29
    // does not.
    EXPECT_EQ(s->nBreakingSnapTimes[0], 2);
    EXPECT_EQ(s->nBreakingSnapTimes[30], 3);
    EXPECT_EQ(s->nCustomFrameInterval[0], 5);
    EXPECT_EQ(s->nCustomFrameInterval[2], 0);
    EXPECT_EQ(s->arfLargeVehicleLengthLevel[0], 8.5f);
    EXPECT_EQ(s->nVideoTitleMask, 4294967295u) << "unsigned both ways";
    // As no detector names a "CarScheme", the top-level 2 applies to the whole configuration: the
    // flag is set and the value is copied into the detectors.
    EXPECT_EQ(s->abSchemeRange, 1);
    EXPECT_EQ(s->arstDetector[0].nCarScheme, 2);
    Json::Value v = dt::valueOf(dt::packed("TrafficSnapshot", s.get(), sizeof *s));
    EXPECT_EQ(v["VideoTitleMask"].asUInt(), 4294967295u);
    // Six of the seven detectors and three of the four coils are kept, so the "TriggerMode":9 on
    // the fourth coil is lost.
    ASSERT_EQ(v["Detector"].size(), 6u);
    for (Json::ArrayIndex i = 0; i < 6; ++i) {
        EXPECT_EQ(v["Detector"][i]["CarScheme"].asInt(), 2) << i;
        EXPECT_EQ(v["Detector"][i]["CoilConfig"].size(), 3u);
    }
    EXPECT_EQ(v["LargeVehicleLengthLevel"], dt::valueOf("[8.5,12.0]"));

    // One detector with its own scheme is enough to switch off the top-level one for all of them:
    // detector 0 gets 0, not 2.
    s = snapParse(R"({"CarScheme":2,"Detector":[{},{"CarScheme":3}]})");
    EXPECT_EQ(s->abSchemeRange, 0);
    EXPECT_EQ(s->arstDetector[0].nCarScheme, 0) << "the top-level scheme is ignored";
    v = dt::valueOf(dt::packed("TrafficSnapshot", s.get(), sizeof *s));
    EXPECT_EQ(v["Detector"][1]["CarScheme"].asInt(), 3);
    EXPECT_EQ(v["Detector"][0]["CarScheme"].asInt(), 0);
    auto t = std::make_unique<tagCFG_TRAFFICSNAPSHOT_INFO>();
    EXPECT_EQ(CLIENT_ParseData("TrafficSnapshot", R"({"params":{}})", t.get(), sizeof *t, nullptr), 0);
}

// The masks are integer reads that keep an unsigned number whole; the
// radar's "DetectBreaking" is the unsigned read (a negative number is 0).
TEST(TrafficSnapshot, MaskAndRadarReadings)
{
    // One JSON value is put into two masks and the radar member; mask and detect are the results
    // expected of the two ways of reading.
    struct Case {
        const char* json;
        uint32_t mask;
        uint32_t detect;
    };
    // The two reads differ on negatives and on large reals. -1.5 is cut to -1, which is 0xffffffff
    // as a mask but 0 for the radar. 3000000000.5 is past the signed 32-bit range and gives mask
    // 0, while the unsigned read cuts it to 3000000000. Text is not converted: "5" gives 0 in
    // both.
    const Case cases[] = {
        {"-1", 0xffffffffu, 0},
        {"-1.5", 0xffffffffu, 0},
        {"3000000000", 3000000000u, 3000000000u},
        {"3000000000.5", 0, 3000000000u},
        {"7.9", 7, 7},
        {"true", 1, 1},
        {"\"5\"", 0, 0},
    };
    for (const Case& c : cases) {
        auto s = snapParse(std::string(R"({"VideoTitleMask":)") + c.json + R"(,"MergeVideoTitleMask1":)" + c.json +
                           R"(,"Radar":{"DetectBreaking":)" + c.json + "}}");
        EXPECT_EQ(s->nVideoTitleMask, c.mask) << c.json;
        EXPECT_EQ(s->nMergeVideoTitleMask1, c.mask) << c.json;
        // nRadar holds signed values, so 3000000000 is stored as a negative number and needs the
        // cast to compare.
        EXPECT_EQ(static_cast<uint32_t>(s->nRadar[5]), c.detect) << c.json;
    }
}

TEST(TrafficSnapshot, DetectorsAndOverlaysAtTheirRoom)
{
    auto s = snapParse(
        R"({"Detector":[{"YellowSpeedLimit":[40],"Direction":["obverse","x"],"DrivingDirection":3,)"
        R"("DrivingDirection1":["Leave","North gate","South gate"]},{"YellowSpeedLimit":[40,60],"DrivingDirection":0,)"
        R"("DrivingDirection1":[null,"A"]}],"OSD":{"OSDBlackRegion":{"OSDPosition":"bottom"},"OSDAttrScheme":"Every Item",)"
        R"("OSDWholeAttr":{"NewLine":true},"OSDCustom":{"General":[true,false,true,true,true,true,true,true,true,true]},)"
        R"("OSDCustomizeSort":)" + snapList(9, std::string(R"({"Element":)") + snapList(12, R"({"Name":"n"})") + "}") +
        R"(,"Seperater":45},"MergeOSD":{"Seperater":"-","OSDBlackRegion":{"OSDPosition":3}}})");
    const tagDETECTOR_INFO& d0 = s->arstDetector[0];
    // The yellow limits are read as a pair: one entry alone leaves both at 0, two entries fill
    // both.
    EXPECT_EQ(d0.nYellowSpeedLimit[0], 0);
    EXPECT_EQ(s->arstDetector[1].nYellowSpeedLimit[1], 60);
    // "obverse" matches without regard to case. The unknown "x" becomes 0 and is packed as an
    // empty text, which keeps the second place in the list.
    EXPECT_EQ(d0.nDirection[0], 1);
    EXPECT_EQ(d0.nDirection[1], 0);
    // The words of "DrivingDirection1" fill the texts here. When packing, "DrivingDirection" is
    // worked out from the first text: "Approach" gives 0, while "Leave" and an empty text give 1.
    EXPECT_STREQ(d0.szDrivingDirection[0], "Leave");
    EXPECT_STREQ(d0.szDrivingDirection[2], "South gate");
    EXPECT_STREQ(s->arstDetector[1].szDrivingDirection[0], "Approach");
    EXPECT_STREQ(s->arstDetector[1].szDrivingDirection[2], "");
    EXPECT_EQ(s->stOSD.emBlackRegionPosition, 2);
    EXPECT_EQ(s->stOSD.emAttrScheme, 2);
    // Under "Every Item" the "NewLine" of "OSDWholeAttr" is not taken over, and packing leaves
    // that member out as well.
    EXPECT_EQ(s->stOSD.bNewLine, 0);
    // Ten flags, nine sort rows and twelve elements a row were given; each is cut to 8.
    EXPECT_EQ(s->stOSD.nOSDCustomGeneralNum, 8u);
    EXPECT_EQ(s->stOSD.nCustomSortNum, 8);
    EXPECT_EQ(s->stOSD.stCustomSorts[7].nElementNum, 8);
    // 45 is the character code of '-', so a number and a one-character text end in the same stored
    // value, and both are packed as "-".
    EXPECT_EQ(s->stOSD.cSeperater, 45);
    EXPECT_EQ(s->stMergeOSD.cSeperater, '-') << "the text the packet writes reads back";
    // The position is read as a word. The number 3 counts as unknown and gives 0.
    EXPECT_EQ(s->stMergeOSD.emBlackRegionPosition, 0);
    const Json::Value v = dt::valueOf(dt::packed("TrafficSnapshot", s.get(), sizeof *s));
    EXPECT_EQ(v["Detector"][0]["Direction"], dt::valueOf(R"(["Obverse",""])"));
    EXPECT_EQ(v["Detector"][0]["DrivingDirection"].asInt(), 1);
    EXPECT_EQ(v["Detector"][1]["DrivingDirection"].asInt(), 0);
    EXPECT_EQ(v["Detector"][2]["DrivingDirection"].asInt(), 1) << "an empty word is not Approach";
    EXPECT_EQ(v["OSD"]["Seperater"].asString(), "-");
    EXPECT_EQ(v["MergeOSD"]["Seperater"].asString(), "-");
    EXPECT_FALSE(v["OSD"].isMember("OSDWholeAttr"));
    EXPECT_EQ(v["OSD"]["OSDCustomizeSort"].size(), 8u);
    EXPECT_EQ(v["OSD"]["OSDCustomizeSort"][0]["Element"].size(), 8u);
    EXPECT_EQ(v["OSD"]["OSDCustom"]["General"].size(), 8u);
    EXPECT_EQ(v["OSD"]["OSDBlackRegion"]["OSDPosition"].asString(), "BOTTOM");
    // Counts past the room write the room.
    s->stOSD.nCustomSortNum = 9;
    s->stOSD.stCustomSorts[0].nElementNum = 12;
    s->stOSD.nOSDCustomGeneralNum = 1000;
    const Json::Value w = dt::valueOf(dt::packed("TrafficSnapshot", s.get(), sizeof *s));
    EXPECT_EQ(w["OSD"]["OSDCustomizeSort"].size(), 8u);
    EXPECT_EQ(w["OSD"]["OSDCustomizeSort"][0]["Element"].size(), 8u);
    EXPECT_EQ(w["OSD"]["OSDCustom"]["General"].size(), 8u);
}

TEST(TrafficSnapshot, NewFormCountsAndRoundTrip)
{
    auto all = std::make_unique<tagCFG_TRAFFICSNAPSHOT_NEW_INFO>();
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("TrafficSnapshotNew", dt::answerOf(snapList(10, R"({"MaxSpeed":80})")).c_str(),
                               all.get(), sizeof *all, &ret),
              1);
    // Unlike the detector list, this count is the number of entries in the answer, not of those
    // stored. Code that walks stInfo must stop at 8 itself.
    EXPECT_EQ(all->nCount, 10);
    EXPECT_EQ(all->stInfo[7].nMaxSpeed, 80);
    EXPECT_EQ(ret, sizeof *all);
    EXPECT_EQ(dt::valueOf(dt::packed("TrafficSnapshotNew", all.get(), sizeof *all)).size(), 8u)
        << "a count past the 8 held: the 8";
    ASSERT_EQ(CLIENT_ParseData("TrafficSnapshotNew", dt::answerOf("[]").c_str(), all.get(), sizeof *all, &ret), 1);
    EXPECT_EQ(all->nCount, 0);
    // A text that does not read leaves the whole buffer cleared, not the
    // configurations of an earlier read ("result" is not looked at while the
    // table is there; an error answer without it is refused).
    for (const char* bad : {"not json", R"({"result":false,"params":{}})"}) {
        // Dirties the record again for each refused text, so zeros afterwards show that the
        // failing call cleared it.
        std::memset(all.get(), 0x5A, sizeof *all);
        EXPECT_EQ(CLIENT_ParseData("TrafficSnapshotNew", bad, all.get(), sizeof *all, &ret), 0) << bad;
        EXPECT_EQ(all->nCount, 0) << bad;
        EXPECT_EQ(all->stInfo[7].nMaxSpeed, 0) << bad;
    }
    // With no configurations the packet is the text null, not an empty array.
    EXPECT_EQ(dt::packed("TrafficSnapshotNew", all.get(), sizeof *all), "null\n");

    // A record whose members all come back: pack, parse, compare bytes.
    auto a = std::make_unique<tagCFG_TRAFFICSNAPSHOT_INFO>();
    // The comparison at the end covers every byte, padding included, so the record has to start
    // from all-zero bytes.
    std::memset(a.get(), 0, sizeof *a);
    std::strcpy(a->szDeviceAddress, "Ring Road km 12");
    // The top bit is set so that a signed reading of the mask on either way would be noticed.
    a->nVideoTitleMask = 0x80000001u;
    a->fLongVehicleLengthLevel = 12.5f;
    for (int i = 0; i < 32; ++i) {
        a->nBreakingSnapTimes[i] = i % 4;
    }
    // A negative "DetectBreaking" reads as 0, so -2 can survive only if the packet writes it as
    // the unsigned 4294967294.
    a->nRadar[5] = -2;
    for (int d = 0; d < 6; ++d) {
        tagDETECTOR_INFO& x = a->arstDetector[d];
        x.nRoadwayNumber = d + 1;
        x.stCoilConfig[2].nFlashSerialNum3 = d;
        std::strcpy(x.szDrivingDirection[0], d % 2 ? "Leave" : "Approach");
        std::strcpy(x.szDrivingDirection[1], "North");
        x.nDirection[0] = 1;
        x.dSpeedCorrection = 1.25;
        x.nCarScheme = d;
        x.bEnable = 1;
    }
    a->stOSD.emAttrScheme = 1;
    a->stOSD.stPosition = {1, 2, 3, 4};
    a->stOSD.nCustomSortNum = 1;
    a->stOSD.stCustomSorts[0].nElementNum = 1;
    std::strcpy(a->stOSD.stCustomSorts[0].stElements[0].szName, "Plate");
    a->stOSD.cSeperater = '|';
    a->stValidUntilTime = {28, 2027, 1, 1, 0, 0, 0};
    std::strcpy(a->szRoadwayCode, "R-7");
    const std::string text = dt::packed("TrafficSnapshot", a.get(), sizeof *a);
    // Packed text ends in a line break, which is cut off before the text is put inside an answer.
    auto b = snapParse(text.substr(0, text.size() - 1));
    EXPECT_EQ(b->abSchemeRange, 0) << "each detector carried its own scheme";
    a->abSchemeRange = 0;
    // The handler's classic form comes back with its own defaults; compare around it.
    b->stuEventHandler = a->stuEventHandler;
    // This member and the merged overlay are copied over from the source, so the scan below says
    // nothing about how they came back.
    b->stValidUntilTime.nStructSize = a->stValidUntilTime.nStructSize;
    b->stMergeOSD = a->stMergeOSD;
    const auto* pa = reinterpret_cast<const unsigned char*>(a.get());
    const auto* pb = reinterpret_cast<const unsigned char*>(b.get());
    // The record size stands for "no difference". Otherwise the loop stops at the first offset
    // that differs, which a failure then prints and which can be looked up in the struct.
    std::size_t first = sizeof *a;
    for (std::size_t i = 0; i < sizeof *a; ++i) {
        if (pa[i] != pb[i]) {
            first = i;
            break;
        }
    }
    EXPECT_EQ(first, sizeof *a) << "first differing byte; " << text;
}

}  // namespace
