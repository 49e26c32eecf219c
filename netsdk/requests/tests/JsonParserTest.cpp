/*
 * Checks the conversions between JSON values and the fixed-layout records, in both directions, on
 * small literal texts. The first group covers single fields: rectangles, colours, times, name
 * tables, log types, positions and ranges. The second covers whole object, person and candidate
 * records, which are parsed, compared and then released, because a parsed picture path hangs off a
 * pointer in the record. Many outputs start with odd nonzero values, so that a field left alone
 * can be told from one reset to zero. The helpers differ on exactly this point, and the tests pin
 * down which does what.
 */
#include "netsdk/requests/JsonParser.h"

#include "tools/testsupport/TestSupport.h"

#include "netsdk/requests/tests/JsonTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>

using NetSDK::Json::Value;

namespace {

using reqtest::parse;

// Members of the 4-byte packed object record are read through copies.
template <typename T>
T fieldAt(const void* record, size_t offset)
{
    // T must be trivially copyable, and its size decides how many bytes are copied. v needs no
    // initial value because all of its bytes are overwritten.
    T v;
    std::memcpy(static_cast<void*>(&v), static_cast<const char*>(record) + offset, sizeof(T));
    return v;
}
// The offset is that of a QX_MSG_OBJECT member, so rec has to point to such a record and T has to
// be the member's own type.
#define PACKED_FIELD(T, rec, member) fieldAt<T>(rec, offsetof(QX_MSG_OBJECT, member))

// A size word followed by the caller code at offset 4. The tests pass its address to
// ParseTalkingCallerType and read the answer from emCaller.
struct Invite {
    uint32_t dwSize;
    int32_t emCaller;
};

}  // namespace

TEST(JsonFieldHelpers, GeometryAndColour)
{
    // A rectangle of the wrong length returns 0 and also clears the record. The OR of the four
    // sides is 0 only if each of them is 0, so no 9 may be left.
    QX_RECT r{9, 9, 9, 9};
    EXPECT_EQ(GetJsonRect(parse("[1, 2, 3]"), r), 0);
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    EXPECT_EQ(GetJsonRect(parse("[-5, 0, 10, 20]"), r), 1);
    EXPECT_EQ(r.left, -5);
    EXPECT_EQ(r.bottom, 20);
    EXPECT_EQ(GetJsonRect(parse("{}"), r), 0);
    tagCFG_RECT small{};
    EXPECT_EQ(GetJsonRect_tmp(parse("[1, 2, 3, 4]"), small), 1);
    EXPECT_EQ(small.right, 3);

    // Unlike a rectangle, a point of the wrong length keeps its old coordinates.
    QX_POINT p{7, 8};
    EXPECT_EQ(GetJsonPoint(parse("[1, 2, 3]"), p), 0);
    EXPECT_EQ(p.nx, 7);
    EXPECT_EQ(p.ny, 8);
    EXPECT_EQ(GetJsonPoint(parse("[70000, -2]"), p), 1);
    // The coordinate is 16 bits wide, so 70000 wraps to 70000 - 65536 = 4464, and the call still
    // returns 1.
    EXPECT_EQ(p.nx, static_cast<int16_t>(70000));
    EXPECT_EQ(p.ny, -2);

    // A colour takes an array of any length: the channels that are given are written, the others
    // keep their values, and a fifth number is ignored. The return value tells only whether the
    // input was an array, so even an empty one gives 1.
    tagCFG_RGBA c{1, 2, 3, 4};
    EXPECT_EQ(GetJsonColor_tmp(parse("[10, 20]"), c), 1);
    EXPECT_EQ(c.red, 10);
    EXPECT_EQ(c.green, 20);
    EXPECT_EQ(c.blue, 3);
    EXPECT_EQ(c.alpha, 4);
    EXPECT_EQ(GetJsonColor_tmp(parse("{}"), c), 0);
    EXPECT_EQ(GetJsonColor_tmp(parse("[]"), c), 1);
    EXPECT_EQ(GetJsonColor_tmp(parse("[1, 2, 3, 4, 5]"), c), 1);
    EXPECT_EQ(c.alpha, 4);
    // Writing a colour replaces elements 0 to 3 in place and keeps what follows, here the 99. The
    // alpha of -1 is written as a signed number. A null value grows into a four-element array.
    Value out = parse("[0, 0, 0, 0, 99]");
    EXPECT_EQ(SetJsonColor_tmp(out, tagCFG_RGBA{255, 128, 0, -1}), 1);
    EXPECT_EQ(out.toFastString(), "[ 255, 128, 0, -1, 99 ]\n");
    Value fresh;
    SetJsonColor_tmp(fresh, tagCFG_RGBA{1, 2, 3, 4});
    EXPECT_EQ(fresh.toFastString(), "[ 1, 2, 3, 4 ]\n");
}

TEST(JsonFieldHelpers, DateTimeTexts)
{
    NET_TIME t{1, 1, 1, 1, 1, 1};
    EXPECT_EQ(GetJsonTime(Value("2016-03-05 07:08:09"), t), 1);
    EXPECT_EQ(t.dwYear, 2016u);
    EXPECT_EQ(t.dwSecond, 9u);
    // Numbers are stored as they are read. A text with only a date returns 0 but has already
    // replaced year, month and day, while the hour keeps its 1, so a result of 0 does not mean an
    // unchanged time.
    NET_TIME partial{1, 1, 1, 1, 1, 1};
    EXPECT_EQ(GetJsonTime(Value("2016-03-05"), partial), 0);
    EXPECT_EQ(partial.dwDay, 5u);
    EXPECT_EQ(partial.dwHour, 1u);
    EXPECT_EQ(GetJsonTime(Value("2016-3-5 7:8:9"), t), 1);
    EXPECT_EQ(t.dwMonth, 3u);
    EXPECT_EQ(t.dwMinute, 8u);
    EXPECT_EQ(GetJsonTime(Value(5), t), 0);

    Value v;
    SetJsonTime(v, NET_TIME{2016, 3, 5, 7, 8, 9});
    EXPECT_EQ(v.asString(), "2016-03-05 07:08:09");
    // Packed device time: second 9, minute 8, hour 7, day 5, month 3, year 16.
    const _QXDEVTIME packed{9u | (8u << 6) | (7u << 12) | (5u << 17) | (3u << 22) | (16u << 26)};
    // The packed overload takes the second from bits 0-5, the minute from 6-11, the hour from
    // 12-16, the day from 17-21, the month from 22-25 and the year from bit 26 up. The year counts
    // from 2000, so 16 becomes 2016.
    SetJsonTime(v, packed);
    EXPECT_EQ(v.asString(), "2016-03-05 07:08:09");
    NET_TIME back{};
    EXPECT_EQ(GetJsonTime(v, back), 1);
    EXPECT_EQ(back.dwYear, 2016u);
}

TEST(JsonFieldHelpers, UtcConversionsRoundTripInEveryZone)
{
    const char* zones[] = {"UTC", "Asia/Shanghai", "America/New_York", "Europe/Berlin", "Australia/Lord_Howe"};
    // 1710054000 is 07:00 UTC on 10 March 2024, the instant New York jumps from 02:00 to 03:00,
    // and 1730620800 falls on the day it goes back. 2147483647 is the last second a signed 32-bit
    // count can hold, and 4102444800, the start of 2100, lies beyond it.
    const long samples[] = {0, 1457161689, 1710054000 /* US spring-forward day */, 1730620800, 2147483647, 4102444800};
    for (const char* zone : zones) {
        talvo::test::ScopedTimeZone tz(zone);
        if (std::strcmp(zone, "UTC") != 0) {
            // The zone is really in force: local time differs from UTC.
            const time_t probe = 1710054000;
            struct tm local {};
            localtime_r(&probe, &local);
            // An offset of 0 would mean that the zone did not load. The checks below would then
            // run in UTC and prove nothing about local time, so the test stops here.
            ASSERT_NE(local.tm_gmtoff, 0) << zone;
        }
        for (long s : samples) {
            const NET_TIME t = GetNetTimeByUTCTimeNew(s);
            EXPECT_EQ(GetUTCTimebyNetTimeNew(t), s) << zone << " " << s;
            const NET_TIME_EX x = GetNetTimeByUTCTime(s);
            EXPECT_EQ(x.dwMillisecond, 0u);
            EXPECT_EQ(GetUTCTimebyNetTime(x), s) << zone << " " << s;
        }
        // A wall-clock time that does not exist locally (a DST gap) still
        // converts exactly: the text of the protocol is UTC.
        EXPECT_EQ(GetUTCTimebyNetTimeNew(NET_TIME{2024, 3, 10, 2, 30, 0}), 1710037800) << zone;
    }
    // A round trip would also succeed if both directions were wrong by the same amount, so one
    // known second is compared field by field.
    const NET_TIME t = GetNetTimeByUTCTimeNew(1457161689);
    EXPECT_EQ(t.dwYear, 2016u);
    EXPECT_EQ(t.dwMonth, 3u);
    EXPECT_EQ(t.dwDay, 5u);
    EXPECT_EQ(t.dwHour, 7u);
    EXPECT_EQ(t.dwMinute, 8u);
    EXPECT_EQ(t.dwSecond, 9u);
    // A date without a valid month and day, one before 1970 and one with an absurd year all give
    // 0. That is also the value of the epoch itself, so 0 alone does not tell a bad date from 1
    // January 1970.
    EXPECT_EQ(GetUTCTimebyNetTimeNew(NET_TIME{0, 0, 0, 0, 0, 0}), 0);
    EXPECT_EQ(GetUTCTimebyNetTimeNew(NET_TIME{1969, 12, 31, 23, 59, 59}), 0);
    EXPECT_EQ(GetUTCTimebyNetTimeNew(NET_TIME{0xFFFFFFFFu, 1, 1, 0, 0, 0}), 0);
}

TEST(JsonFieldHelpers, NameTables)
{
    struct Case {
        int (*fn)(const Value&, int&);
        const char* text;
        int expected;
    };
    // The names match in any case but need the exact spelling, "Trainning" included. "Other" has a
    // code of its own in each table: 18 for plate types, 0 for vehicle colours.
    const Case cases[] = {
        {GetJsonPlateColorType, "BluebottomWhiteText", 7},
        {GetJsonPlateColorType, "bluebottomwhitetext", 7},
        {GetJsonPlateColorType, "Green", -1},
        {GetJsonPlateColorType, "yellowbottomblacktext", 5},
        {GetJsonPlateType, "Other", 18},
        {GetJsonPlateType, "OTHER", 18},
        {GetJsonPlateType, "Trainning", 9},
        {GetJsonVehicleColorType, "Other", 0},
        {GetJsonVehicleColorType, "brown", 10},
        {GetJsonVehicleType, "Passerby", 36},
        {GetJsonVehicleType, "non-motor", 2},
        {GetJsonVehicleType, "Tractor", 20},
        {GetJsonVehicleType, "", -1},
    };
    for (const Case& c : cases) {
        // n is set anew for each case, so the names without a code, the plate colour "Green" and
        // the empty vehicle type, must leave it reading -1.
        int n = -1;
        c.fn(Value(c.text), n);
        EXPECT_EQ(n, c.expected) << c.text;
    }
    // The way back from code to name gives the spelling of the table, so "brown" goes in as 10 and
    // comes out as "Brown". A code without a name gives null, which a caller has to check before
    // building a string from it.
    EXPECT_STREQ(PlateColorName(7), "BluebottomWhiteText");
    EXPECT_EQ(PlateColorName(8), nullptr);
    EXPECT_STREQ(VehicleTypeName(36), "Passerby");
    EXPECT_STREQ(PlateTypeName(18), "Other");
    EXPECT_STREQ(VehicleColorName(10), "Brown");

    // Storage errors, unlike the tables above, match only in the exact case: "raidfailed" gives 0.
    EXPECT_EQ(ParseStorageError("RaidFailed"), 5);
    EXPECT_EQ(ParseStorageError("raidfailed"), 0);
    EXPECT_EQ(ParseStorageError("ISCSIFailed"), 7);

    tagNET_MISSION_CONFIRM_TYPE confirm = 9;
    EXPECT_EQ(ParseConfirmAction(Value("YES"), confirm), 1);
    EXPECT_EQ(confirm, 1);
    EXPECT_EQ(ParseConfirmAction(Value("no"), confirm), 1);
    EXPECT_EQ(confirm, 2);
    // An unknown answer returns 0 and also overwrites the 2 left by the call before.
    EXPECT_EQ(ParseConfirmAction(Value("Maybe"), confirm), 0);
    EXPECT_EQ(confirm, 0);

    Invite invite{100, 7};
    ParseTalkingCallerType(parse("{\"Caller\": \"platform\"}"), &invite);
    EXPECT_EQ(invite.emCaller, 1);
    ParseTalkingCallerType(parse("{\"Caller\": \"Door\"}"), &invite);
    EXPECT_EQ(invite.emCaller, 0);
    // Set to 5 again because the field already holds 0. Only then does the next call show that an
    // absent Caller resets it.
    invite.emCaller = 5;
    ParseTalkingCallerType(parse("{}"), &invite);
    EXPECT_EQ(invite.emCaller, 0);
}

TEST(JsonFieldHelpers, LogTypes)
{
    int types[10] = {0};
    int count = -1;
    // Four names give two entries: the second "Config" is not stored again, and "Alarm" adds
    // nothing.
    GetJsonLogType(parse("[\"SystemLog\", \"Config\", \"Config\", \"Alarm\"]"), types, 10, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(types[0], 7);
    EXPECT_EQ(types[1], 2);
    // The third argument is the room in types. The count is the number of codes stored, not the
    // number found, so it is 1 here.
    GetJsonLogType(parse("[\"SystemLog\", \"Config\", \"Config\", \"Alarm\"]"), types, 1, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(types[0], 7);
    // The codes come out in the order of the text and are not sorted.
    GetJsonLogType(parse("[\"PlaybackRecord\", \"RemoteDevice\", \"StorageEvent\", \"Account\"]"), types, 10, count);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(types[0], 8);
    EXPECT_EQ(types[1], 9);
    EXPECT_EQ(types[2], 3);
    EXPECT_EQ(types[3], 6);
    // A null value leaves the count alone, so the caller has to set it beforehand.
    count = 42;
    GetJsonLogType(Value(), types, 10, count);
    EXPECT_EQ(count, 42);
}

TEST(JsonFieldHelpers, GpsKeepsSignAndBounds)
{
    // Degrees, minutes and seconds become millionths of a degree: 120 + 30/60 = 120.5 gives
    // 120500000. An array without all three parts gives 0.
    EXPECT_EQ(TransLongitudetoUInt(parse("[120, 30, 0]")), 120500000u);
    EXPECT_EQ(TransLongitudetoUInt(parse("[120, 30]")), 0u);
    // The sum in single precision, truncated (values from a float32 model in
    // python); a negative degree count keeps its sign.
    EXPECT_EQ(TransLongitudetoInt(parse("[-73, 58, 48.6]")), -73980160);
    // The unsigned function keeps the bits of a negative result, so the cast to int32_t brings the
    // sign back.
    EXPECT_EQ(static_cast<int32_t>(TransLongitudetoUInt(parse("[-33, 52, 4]"))), -33867776);
    // The exact sum is 113.95, but near 113 a float32 moves in steps of 2^-17, about 7.6
    // millionths. The nearest step gives 113950008 and not 113950000, so doing the sum in double
    // would change the result.
    EXPECT_EQ(TransLongitudetoInt(parse("[113, 56, 59.999999]")), 113950008);
    EXPECT_EQ(TransLongitudetoUInt(parse("[120.9, 30.7, 0]")), 120500000u) << "degrees and minutes are whole";

    _NET_GPS_STATUS_INFO info{};
    std::string points = "[";
    // 200 alarm points are more than the record takes; the count checked below stops at 128.
    for (int i = 0; i < 200; ++i) {
        points += (i ? ", " : "") + std::to_string(i);
    }
    points += "]";
    ParseGPSStatusInfo(parse("{\"Altitude\": 12.5, \"Speed\": 3, \"Bearing\": 270, \"Longitude\": [-122, 25, 12], "
                             "\"Latitude\": [37, 46, 30], \"WorkStatus\": 4, \"SatelliteCount\": 65537, "
                             "\"PositioningResult\": true, \"Time\": [2020, 1, 2, 3, 4, 5], \"AlarmPoints\": " +
                             points + "}"),
                       &info);
    EXPECT_DOUBLE_EQ(info.height, 12.5);
    EXPECT_DOUBLE_EQ(info.speed, 3);
    EXPECT_DOUBLE_EQ(info.angle, 270);
    // Minutes and seconds count away from zero when the degrees are negative: 122 + 25/60 +
    // 12/3600 = 122.42, then the sign. Simply adding them to -122 would give -121.58.
    EXPECT_DOUBLE_EQ(info.longitude, -122420000);
    EXPECT_DOUBLE_EQ(info.latidude, 37775000);
    EXPECT_EQ(info.antennaState, 2);
    EXPECT_EQ(info.orientationState, 1);
    EXPECT_EQ(info.workStae, 4);
    // 65537 is 0x10001, and only its low bits fit the field, which leaves 1.
    EXPECT_EQ(info.starCount, 1);
    EXPECT_EQ(info.nAlarmCount, 128);
    EXPECT_EQ(info.revTime.dwYear, 2020u);
    EXPECT_EQ(info.revTime.dwSecond, 5u);
    // There is nothing to compare here: the call has only to return when it is given no record.
    ParseGPSStatusInfo(parse("{}"), nullptr);
}

TEST(JsonFieldHelpers, RangeAndDimension)
{
    tagRANGE r;
    // The fill pattern shows that the record is cleared before it is filled: the two presence
    // flags and a reserved byte must read 0 although the text does not mention them.
    std::memset(&r, 0xAB, sizeof(r));
    EXPECT_EQ(deserialize_range(parse("{\"Max\": 10, \"Min\": 1}"), r), 1);
    EXPECT_FLOAT_EQ(r.maximum, 10);
    EXPECT_FLOAT_EQ(r.minimum, 1);
    EXPECT_EQ(r.stepPresent, 0);
    EXPECT_EQ(r.defaultPresent, 0);
    EXPECT_EQ(r.reserved[31], 0);
    deserialize_range(parse("{\"Max\": 1.5, \"Step\": 0.5, \"Default\": 0}"), r);
    EXPECT_EQ(r.stepPresent, 1);
    EXPECT_FLOAT_EQ(r.step, 0.5f);
    // Default is 0 in the text and still counts as present. The flag follows the member and not
    // its value.
    EXPECT_EQ(r.defaultPresent, 1);

    // The result is the depth of nested arrays, and the second argument picks the element to go
    // down into. In [1, [2, 3]] index 1 finds an inner array and gives 2, while index 0 finds a
    // number and gives 1. An empty array still counts as one level.
    EXPECT_EQ(json_dimension(parse("[[1, 2], [3]]"), 0), 2);
    EXPECT_EQ(json_dimension(parse("[]"), 0), 1);
    EXPECT_EQ(json_dimension(parse("5"), 0), 0);
    EXPECT_EQ(json_dimension(parse("[1, [2, 3]]"), 1), 2);
    EXPECT_EQ(json_dimension(parse("[1, [2, 3]]"), 0), 1);
    EXPECT_EQ(json_dimension(parse("[[[[]]]]"), 0), 4);
    EXPECT_EQ(json_dimension(Value(), 0), 0);
}

TEST(ObjectRecords, ObjectFieldsAndEdgeCases)
{
    const std::string longType(200, 'T');
    std::string contour = "[";
    // Point i is (i, -i), except that point 3 has a single coordinate. There are 20 points, more
    // than the 16 the record keeps.
    for (int i = 0; i < 20; ++i) {
        contour += (i ? ", " : "") + std::string(i == 3 ? "[7]" : "[" + std::to_string(i) + ", " + std::to_string(-i) + "]");
    }
    contour += "]";
    const Value o = parse("{\"ObjectID\": 12, \"RelativeID\": 3, \"ObjectType\": \"" + longType +
                          "\", \"Category\": \"Car\", \"Text\": \"A12345\", \"SubText\": \"" + std::string(30, 's') +
                          "\", \"Confidence\": 88, \"Action\": \"appear\", \"BoundingBox\": [1, 2, 3, 4, 5], \"Center\": "
                          "[10, 20], \"Contour\": " +
                          contour +
                          ", \"MainColor\": [255, 0, 0, 128], \"ShotFrame\": true, \"Image\": {\"Offset\": 100, "
                          "\"Length\": 2000, \"Width\": 70000, \"Height\": 480, \"FilePath\": \"/mnt/pic/1.jpg\"}, "
                          "\"StartTimeStamp\": {\"UTC\": 0, \"UTCMS\": 250}, \"CurrentTimeStamp\": {\"UTC\": "
                          "1457161689}, \"TimeType\": \"relative\", \"BeginFileOffset\": 5000000000, \"ColorSimilar\": "
                          "{\"Red\": 300, \"White\": 7}, \"Sign\": {\"BoundingBox\": [9, 8, 7, 6]}}");
    auto out = std::make_unique<QX_MSG_OBJECT>();
    // 0 means success here, the opposite of the GetJson helpers above, which return 1. A null
    // record gives 1.
    EXPECT_EQ(ParseStrtoObject(o, out.get()), 0);
    EXPECT_EQ(out->nObjectID, 12);
    // 200 characters are cut to 127, which leaves a byte for the NUL; the 30 of SubText are cut to
    // 19 in the same way.
    EXPECT_EQ(std::strlen(out->szObjectType), 127u);
    EXPECT_STREQ(out->szObjectSubType, "Car");
    EXPECT_EQ(std::strlen(out->szSubText), 19u);
    EXPECT_EQ(out->nAction, 1);
    QX_RECT box = PACKED_FIELD(QX_RECT, out.get(), BoundingBox);
    EXPECT_EQ(box.left, 1);
    EXPECT_EQ(box.bottom, 4);
    EXPECT_EQ(out->nPolygonNum, 16);
    EXPECT_EQ(out->Contour[2].nx, 2);
    EXPECT_EQ(out->Contour[2].ny, -2);
    // The broken point keeps its slot and reads as zero. If it were dropped, point 4 would move up
    // and nx would be 4.
    EXPECT_EQ(out->Contour[3].nx, 0);
    // Red goes into the highest byte and alpha into the lowest, so [255, 0, 0, 128] becomes
    // 0xFF000080.
    EXPECT_EQ(out->rgbaMainColor, 0xFF000080u);
    EXPECT_EQ(out->bColor, 1);
    EXPECT_EQ(out->bShotFrame, 1);
    EXPECT_EQ(out->bPicEnble, 1);
    QX_PIC_INFO pic;
    pic = PACKED_FIELD(QX_PIC_INFO, out.get(), stPicInfo);
    EXPECT_EQ(pic.dwOffSet, 100u);
    EXPECT_EQ(pic.wWidth, static_cast<uint16_t>(70000));
    ASSERT_NE(pic.pszFilePath, nullptr);
    EXPECT_STREQ(pic.pszFilePath, "/mnt/pic/1.jpg");
    EXPECT_EQ(out->stuStartTime.dwYear, 1970u);
    EXPECT_EQ(out->stuStartTime.dwMillisecond, 250u);
    EXPECT_EQ(out->stuCurrentTime.dwYear, 2016u);
    EXPECT_EQ(out->stuCurrentTime.dwMillisecond, 0u);
    EXPECT_EQ(out->byTimeType, 1);
    EXPECT_EQ(PACKED_FIELD(int64_t, out.get(), nBeginFileOffse), 5000000000LL);
    // Each colour name has a fixed index, Red 0 and White 7, and each value is one byte: 300 is
    // cut to 44. Colours that are not named stay 0.
    EXPECT_EQ(out->byColorSimilar[0], 300 & 0xFF);
    EXPECT_EQ(out->byColorSimilar[7], 7);
    EXPECT_EQ(out->byColorSimilar[1], 0);
    QX_RECT sign = PACKED_FIELD(QX_RECT, out.get(), stuSignBoundingBox);
    EXPECT_EQ(sign.left, 9);
    // The release comes before the record is parsed into again, while it still holds the pointer
    // to the first path.
    ReleaseObjectInfo(*out);
    // pic is a copy made before the release and still holds the old pointer, so the member has to
    // be read again to see the null.
    pic = PACKED_FIELD(QX_PIC_INFO, out.get(), stPicInfo);
    EXPECT_EQ(pic.pszFilePath, nullptr);

    // The same record is used again, so values of the first parse must not show through: the short
    // box is cleared, a colour of two numbers turns bColor off, and a TimeType that is not a text
    // gives 0.
    EXPECT_EQ(ParseStrtoObject(parse("{\"BoundingBox\": [1, 2, 3], \"MainColor\": [1, 2], \"TimeType\": 1}"), out.get()), 0);
    box = PACKED_FIELD(QX_RECT, out.get(), BoundingBox);
    EXPECT_EQ(box.left | box.top | box.right | box.bottom, 0);
    EXPECT_EQ(out->bColor, 0);
    EXPECT_EQ(out->byTimeType, 0);
    // The cast selects the overload, since the function also takes a tagQX_MSG_OBJECT_EX pointer.
    EXPECT_EQ(ParseStrtoObject(o, static_cast<QX_MSG_OBJECT*>(nullptr)), 1);

    auto ex = std::make_unique<tagQX_MSG_OBJECT_EX>();
    ParseStrtoObject(parse("{\"Person\": {\"Stature\": 175, \"Direction\": \"lefttoright\"}, \"LowerBodyColor\": [1, 2, 3, "
                           "4]}"),
                     ex.get());
    // The test never sets dwSize; the parser fills it in.
    EXPECT_EQ(ex->dwSize, sizeof(tagQX_MSG_OBJECT_EX));
    EXPECT_EQ(ex->nStature, 175);
    EXPECT_EQ(ex->emDirection, 0);
    EXPECT_EQ(ex->rgbaLowerBodyColor, 0x01020304u);
    EXPECT_EQ(ex->stuBase.byReserved2, 1);
    ParseStrtoObject(parse("{\"Person\": {\"Direction\": \"RightToLeft\"}}"), ex.get());
    EXPECT_EQ(ex->emDirection, 2);
    EXPECT_EQ(ActionToInt("RENAME"), 8);
    // An unknown action and a null pointer both give 0, so 0 stands for no known action.
    EXPECT_EQ(ActionToInt("Jump"), 0);
    EXPECT_EQ(ActionToInt(nullptr), 0);
}

TEST(ObjectRecords, PersonsAndCandidates)
{
    std::string images = "[";
    for (int i = 0; i < 60; ++i) {
        images += std::string(i ? ", " : "") + "{\"Length\": " + std::to_string(i) + ", \"FilePath\": \"/p/" +
                  std::to_string(i) + ".jpg\", \"IsDetected\": true}";
    }
    images += "]";
    auto person = std::make_unique<tagFACERECOGNITION_PERSON_INFO>();
    // 9 is no value the text asks for. "Unknown" must leave it as it is, so the caller's value
    // decides what an unknown sex reads as.
    person->bySex = 9;
    ParsePersonInfo(parse("{\"Name\": \"A very long person name here\", \"Sex\": \"Unknown\", \"Birthday\": \"1980-05\", "
                          "\"CertificateType\": \"passport\", \"Type\": \"Suspicion\", \"Important\": 3, \"ID\": "
                          "\"110101198005070000\", \"UID\": 77, \"Image\": " +
                          images + "}"),
                    *person);
    // The name goes into two fields: the short one keeps 15 characters and a NUL, the Ex one has
    // room for all of it.
    EXPECT_STREQ(person->szPersonName, "A very long per");
    EXPECT_STREQ(person->szPersonNameEx, "A very long person name here");
    EXPECT_EQ(person->bySex, 9);
    EXPECT_EQ(person->wYear, 1980);
    EXPECT_EQ(person->byMonth, 5);
    // A birthday without a day still gives its year and month.
    EXPECT_EQ(person->byDay, 0);
    EXPECT_EQ(person->byIDType, 2);
    EXPECT_EQ(person->byType, 2);
    EXPECT_EQ(person->wFacePicNum, 48);
    // The 60 pictures are cut to 48. Slot 47 holding /p/47.jpg shows that the first ones are kept,
    // in order.
    EXPECT_STREQ(person->szFacePicInfo[47].pszFilePath, "/p/47.jpg");
    EXPECT_EQ(person->szFacePicInfo[47].bIsDetected, 1);
    // UID is the number 77 in the text, and only a text would be copied.
    EXPECT_EQ(person->szUID[0], '\0');
    ReleasePersonInfo(*person);
    EXPECT_EQ(person->szFacePicInfo[0].pszFilePath, nullptr);

    auto p = std::make_unique<tagFACERECOGNITION_PERSON_INFO>();
    std::strcpy(p->szPersonName, "Short");
    std::strcpy(p->szPersonNameEx, "Long Name");
    p->bySex = 2;
    p->wYear = 1980;
    p->byMonth = 5;
    p->byDay = 7;
    std::memset(p->szID, '9', sizeof(p->szID));  // no terminator: read only its width
    p->byType = 1;
    p->wFacePicNum = 1;
    p->szFacePicInfo[0].dwOffSet = 5;
    p->szFacePicInfo[0].wWidth = 640;
    Value out;
    EXPECT_EQ(PacketPersonInfo(out, *p), 1);
    // The Ex name wins over the short one when both are filled.
    EXPECT_EQ(out["Name"].asString(), "Long Name");
    EXPECT_EQ(out["Sex"].asString(), "Female");
    // Month and day are written without leading zeros, unlike the times from SetJsonTime.
    EXPECT_EQ(out["Birthday"].asString(), "1980-5-7");
    EXPECT_EQ(out["ID"].asString(), std::string(32, '9'));
    EXPECT_EQ(out["Type"].asString(), "Normal");
    // Fields without a value are treated differently: the certificate type and a null picture path
    // are left out, while UID is written even though it was never set.
    EXPECT_FALSE(out.isMember("CertificateType"));
    EXPECT_EQ(out["Image"].size(), 1u);
    EXPECT_EQ(out["Image"][0]["Width"].asInt(), 640);
    EXPECT_FALSE(out["Image"][0].isMember("FilePath"));
    EXPECT_TRUE(out.isMember("UID"));

    auto candidate = std::make_unique<tagCANDIDATE_INFO>();
    ParseCandidate(parse("{\"Similarity\": 93, \"Range\": 2, \"Time\": \"2020-01-02 03:04:05\", \"Address\": \"Gate\", "
                         "\"Person\": {\"Name\": \"Bob\", \"Image\": [{\"FilePath\": \"/c.jpg\"}]}}"),
                   *candidate);
    EXPECT_EQ(candidate->bySimilarity, 93);
    EXPECT_EQ(candidate->stTime.dwSecond, 5u);
    EXPECT_STREQ(candidate->szAddress, "Gate");
    EXPECT_STREQ(candidate->stPersonInfo.szPersonName, "Bob");
    EXPECT_STREQ(candidate->stPersonInfo.szFacePicInfo[0].pszFilePath, "/c.jpg");
    // The picture path belongs to the person inside the candidate, and releasing the candidate
    // covers it.
    ReleaseCandidateInfo(*candidate);
}
