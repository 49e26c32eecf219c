/*
 * Checks the lookup tables that turn numeric codes into names and names into codes: rule types,
 * event codes, binary alarm types, sensor types, storage points, camera protocols and stream
 * types. Two helpers lower the case of a name and fetch a rule name through a prefilled buffer;
 * the tests compare the lookups with literal values, so a changed table entry shows up as a failed
 * row. Null, unknown names and buffers that are too short are tried as well. The tests share no
 * state and can run in any order.
 */
#include "netsdk/transport/platform/SdkTables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

std::string lowerCase(std::string s)
{
    for (char& c : s) {
        // tolower accepts only EOF and values that fit an unsigned char, so a char that may be
        // negative has to be converted first.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return s;
}

// The buffer is filled with '#' before the lookup, so a code for which nothing is written comes
// back as 63 '#' characters and can be told from an empty name.
std::string ruleName(unsigned code, int variant = 0)
{
    char out[64];
    std::memset(out, '#', sizeof out);
    // Ends the text inside the array even when the lookup writes nothing; without it the returned
    // string would be read past the end.
    out[63] = '\0';
    AlarmTypeToString(code, out, variant);
    return out;
}

TEST(SdkTablesTest, RuleTypesRoundTripAndSpecialCodes)
{
    // The way from code to name is compared letter for letter, so the rows must be spelled exactly
    // as the table spells them; only the way back ignores case.
    const std::pair<unsigned, const char*> rows[] = {
        {2, "CrossLineDetection"},          {17, "CameraCoverdDetection"},   {27, "TrafficJam"},
        {261, "TrafficU-Turn"},             {271, "TrafficPedestrainPriority"}, {290, "VideoDiagnosieResult"},
        {300, "TrafficParkingSpaceNoParking"}, {321, "ObjectDetection"},     {513, "LinkSD"},
    };
    for (const auto& [code, name] : rows) {
        EXPECT_EQ(ruleName(code), name);
        EXPECT_EQ(AlarmTypeToInt(name), code);
        EXPECT_EQ(AlarmTypeToInt(lowerCase(name).c_str()), code);
    }
    EXPECT_EQ(ruleName(1), "All");
    EXPECT_EQ(AlarmTypeToInt("All"), 1u);
    // Code 270 has two names, chosen by the variant: 0 and 1 give one each, and 2 writes nothing.
    // Both names lead back to 270, so the variant is lost on the way back.
    EXPECT_EQ(ruleName(270, 0), "TrafficYellowPlateInLane");
    EXPECT_EQ(ruleName(270, 1), "TrafficYellowInRoute");
    EXPECT_EQ(ruleName(270, 2), std::string(63, '#'));  // left as it was
    EXPECT_EQ(AlarmTypeToInt("TrafficYellowInRoute"), 270u);
    EXPECT_EQ(AlarmTypeToInt("TrafficYellowPlateInLane"), 270u);
    // These codes share the text "All" with code 1, so that name does not prove the code was 1.
    // The two checks below show that 309 and 352 still have names in the other direction.
    for (unsigned code : {309u, 349u, 350u, 352u, 9999u}) {
        EXPECT_EQ(ruleName(code), "All") << code;
    }
    EXPECT_EQ(AlarmTypeToInt("MultiSceneSwitch"), 309u);
    EXPECT_EQ(AlarmTypeToInt("CitizenIDCard"), 352u);
    // This name works one way only: 511 gives "Traffic*", but reading it back gives 0, the same
    // answer as for null and for an unknown name.
    EXPECT_EQ(ruleName(511), "Traffic*");
    EXPECT_EQ(AlarmTypeToInt("Traffic*"), 0u);
    EXPECT_EQ(AlarmTypeToInt(nullptr), 0u);
    EXPECT_EQ(AlarmTypeToInt("NoSuchRule"), 0u);
}

TEST(SdkTablesTest, RuleNameIsBoundedByTheBuffer)
{
    char small[8];
    std::memset(small, 'x', sizeof small);
    char guard[8];
    std::memset(guard, 'g', sizeof guard);
    // Eight bytes hold seven characters and the terminating zero, so only "Traffic" is left of the
    // name.
    AlarmTypeToString(300, small, static_cast<int>(sizeof small), 0);  // 28 characters
    EXPECT_STREQ(small, "Traffic");
    EXPECT_EQ(guard[0], 'g');
    AlarmTypeToString(300, nullptr, 8, 0);  // nothing
    char one[1] = {'z'};
    // With room for one byte only the terminator fits: the 'z' is replaced and the result is an
    // empty string.
    AlarmTypeToString(2, one, 1, 0);
    EXPECT_EQ(one[0], '\0');
}

TEST(SdkTablesTest, EventCodes)
{
    const std::pair<unsigned, const char*> rows[] = {
        {8473, "CoilFault"}, {8568, "AudioAnomaly"}, {12297, "TrafficFlowInfo"}, {12713, "FinaceScheme"},
        {12732, "POSManage"},
    };
    for (const auto& [code, name] : rows) {
        char out[64];
        EventCodeToStr(code, out, sizeof out);
        EXPECT_STREQ(out, name);
        EXPECT_EQ(EventStrToCode(name), code);
        EXPECT_EQ(EventStrToCode(lowerCase(name).c_str()), code);
    }
    // A second name accepted for 8568; the code itself gives back "AudioAnomaly".
    EXPECT_EQ(EventStrToCode("AudioAbnormalDetection"), 8568u);
    EXPECT_EQ(EventStrToCode("Nothing"), 0u);
    EXPECT_EQ(EventStrToCode(nullptr), 0u);  // refused, not dereferenced

    char out[8];
    std::memset(out, 'x', sizeof out);
    EventCodeToStr(8568, out, 8);
    EXPECT_STREQ(out, "AudioAn");
    std::memset(out, 'x', sizeof out);
    // A code without a name clears the whole buffer, not just its first byte, so the loop would
    // find an 'x' left anywhere in the eight bytes.
    EventCodeToStr(1, out, 8);
    for (char c : out) {
        EXPECT_EQ(c, '\0');
    }
}

TEST(SdkTablesTest, BinaryAlarmTypes)
{
    // The events cannot be computed from the types: 1, 7 and 10 lie 8448 below their events, but
    // 13 gives 8463, and 19 and 20 give 8472 and 8471 in falling order.
    const std::pair<int, int> rows[] = {{1, 8449}, {7, 8455}, {10, 8458}, {13, 8463}, {19, 8472}, {20, 8471},
                                        {25, 8473}, {36, 8485}, {156, 8462}, {170, 8489}, {194, 8581}, {202, 8583}};
    for (const auto& [type, event] : rows) {
        EXPECT_EQ(TranslateAlarmType(type), event) << type;
    }
    // Gaps inside the range, such as 8 and 9, are refused with -1 just like 203 and -1 outside the
    // rows above.
    for (int type : {0, 8, 9, 21, 24, 29, 31, 37, 203, -1}) {
        EXPECT_EQ(TranslateAlarmType(type), -1) << type;
    }
}

TEST(SdkTablesTest, SensorTypesRefuseNull)
{
    // The return value tells success with 0 and the type comes back through the reference.
    // Starting at 99 proves that the 0 for "DoorMagnetism" was written by the call.
    int type = 99;
    EXPECT_EQ(StrToSenseType("DoorMagnetism", type), 0);
    EXPECT_EQ(type, 0);
    EXPECT_EQ(StrToSenseType("humidity1500", type), 0);
    EXPECT_EQ(type, 35);
    EXPECT_EQ(StrToSenseType("TempDS18B20", type), 0);
    EXPECT_EQ(type, 34);
    EXPECT_NE(StrToSenseType("Unknown", type), 0);
    EXPECT_EQ(type, -1);
    // Replaces the -1 left by the check before, so the -1 expected below must come from the call
    // with null.
    type = 5;
    EXPECT_NE(StrToSenseType(nullptr, type), 0);
    EXPECT_EQ(type, -1);
}

TEST(SdkTablesTest, StoragePointsComparePrefixes)
{
    EXPECT_EQ(StoragePointTypeToInt("ReadWrite"), 4097);
    // Only the start of the text is compared here and case is ignored, so the trailing letters do
    // not matter.
    EXPECT_EQ(StoragePointTypeToInt("readwriteXYZ"), 4097);
    EXPECT_EQ(StoragePointTypeToInt("ReadOnly"), 4098);
    // Unlike "ReadWrite", this name has to match to its end; extra letters give 0.
    EXPECT_EQ(StoragePointTypeToInt("ReadOnlyXYZ"), 0);
    EXPECT_EQ(StoragePointTypeToInt("Redundant"), 4099);
    EXPECT_EQ(StoragePointTypeToInt("Backup"), 4100);
    EXPECT_EQ(StoragePointTypeToInt("DrawFrame"), 4101);
    // The names from here to "NASCloud-a" are matched with their dash. "NASSMB-" shows that
    // nothing has to follow it, and "NASFTP" without it gives 0.
    EXPECT_EQ(StoragePointTypeToInt("NASFTP-1"), 4102);
    EXPECT_EQ(StoragePointTypeToInt("NASNFS-x"), 4103);
    EXPECT_EQ(StoragePointTypeToInt("NASSMB-"), 4104);
    EXPECT_EQ(StoragePointTypeToInt("NASISCSI-9"), 4105);
    EXPECT_EQ(StoragePointTypeToInt("NASCloud-a"), 4106);
    EXPECT_EQ(StoragePointTypeToInt("NASFTP"), 0);
    EXPECT_EQ(StoragePointTypeToInt(nullptr), 0);
    EXPECT_EQ(strsizecmp("abcdef", "ABCxyz", 3), 0);
    EXPECT_LT(strsizecmp("abc", "abd", 3), 0);
    EXPECT_EQ(strsizecmp(nullptr, "a", 1), -1);
}

TEST(SdkTablesTest, CameraProtocolsAndStreamTypes)
{
    EXPECT_EQ(TranslateIPCType("onvif"), 22);
    // 0 is the number of "Private" and also the answer for unknown and null names, so a caller
    // cannot tell these cases apart by the result.
    EXPECT_EQ(TranslateIPCType("Private"), 0);
    EXPECT_EQ(TranslateIPCType("RVi"), 84);
    EXPECT_EQ(TranslateIPCType("Multicast"), 79);
    EXPECT_EQ(TranslateIPCType("nothing"), 0);
    EXPECT_EQ(TranslateIPCType(nullptr), 0);
    char out[16];
    // A number without a name leaves the buffer alone, so it needs a known text first: 55 keeps
    // "unchanged", and 200 keeps the "WELLTRANS" written for 58.
    std::strcpy(out, "unchanged");
    TranslateIPCTypeTostr(55, out);
    EXPECT_STREQ(out, "unchanged");
    TranslateIPCTypeTostr(56, out);
    EXPECT_STREQ(out, "HYUNDAI");
    TranslateIPCTypeTostr(58, out);
    EXPECT_STREQ(out, "WELLTRANS");
    TranslateIPCTypeTostr(200, out);
    EXPECT_STREQ(out, "WELLTRANS");

    EXPECT_EQ(ParseStreamType("Main"), 1);
    EXPECT_EQ(ParseStreamType("extra3"), 4);
    // The word "None" has a value of its own, 9, while empty, unknown and null texts give 0.
    EXPECT_EQ(ParseStreamType("None"), 9);
    EXPECT_EQ(ParseStreamType(""), 0);
    EXPECT_EQ(ParseStreamType("Other"), 0);
    EXPECT_EQ(ParseStreamType(nullptr), 0);
}

}  // namespace
