/*
 * Converts between JSON values and the SDK's fixed structures. Small readers for text, rectangles,
 * times and names are combined by larger ones: ParseCandidate calls ParsePersonInfo, which calls
 * ParseImageInfo, and both ParseStrtoObject overloads share readObjectFields. Simple members go
 * through jsonfields tables, while nested or capped ones are read by hand. Picture paths are
 * allocated by newPathCopy and belong to the record until a Release function frees them. A record
 * given to ParsePersonInfo, ParseCandidate or ParseImageInfo must therefore hold null or an owned
 * path beforehand.
 */
#include "netsdk/requests/JsonParser.h"

#include "netsdk/requests/JsonFields.h"

#include "netsdk/transport/platform/SdkBase.h"
#include "netsdk/transport/platform/SdkTables.h"
#include "netsdk/transport/platform/SdkText.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

using NetSDK::Json::Value;

namespace {

bool isArray(const Value& v)
{
    return v.type() == NetSDK::Json::arrayValue;
}

bool isText(const Value& v)
{
    return v.type() == NetSDK::Json::stringValue;
}

bool iequals(const std::string& a, const char* b)
{
    return _stricmp(a.c_str(), b) == 0;
}

// The row number is the code handed out, so the order must stay. "BluebottomWhiteText" fills rows
// 6 and 7: reading it gives 7, while PlateColorName returns the same text for both.
const char* const kPlateColors[] = {
    "Other", "Blue", "Yellow", "White", "Black", "YellowbottomBlackText", "BluebottomWhiteText", "BluebottomWhiteText",
};

const char* const kVehicleTypes[] = {
    "Unknown",          "Motor",
    "Non-Motor",        "Bus",
    "Bicycle",          "Motorcycle",
    "UnlicensedMotor",  "LargeCar",
    "MicroCar",         "EmbassyCar",
    "MarginalCar",      "AreaoutCar",
    "ForeignCar",       "DualTriWheelMotorcycle",
    "LightMotorcycle",  "EmbassyMotorcycle",
    "MarginalMotorcycle", "AreaoutMotorcycle",
    "ForeignMotorcycle", "FarmTransmitCar",
    "Tractor",          "Trailer",
    "CoachCar",         "CoachMotorcycle",
    "TrialCar",         "TrialMotorcycle",
    "TemporaryEntryCar", "TemporaryEntryMotorcycle",
    "TemporarySteerCar", "PassengerCar",
    "LargeTruck",       "MidTruck",
    "SaloonCar",        "Microbus",
    "MicroTruck",       "Tricycle",
    "Passerby",
};

const char* const kVehicleColors[] = {
    "Other", "White", "Black", "Red", "Yellow", "Gray", "Blue", "Green", "Pink", "Purple", "Brown",
};

// "Other" is both the first and the last row, so reading it gives 18, not 0.
const char* const kPlateTypes[] = {
    "Other",    "Normal",  "Yellow",  "DoubleYellow", "Police",      "Armed",       "Military",
    "DoubleMilitary", "SAR", "Trainning", "Personal", "Agri",       "Embassy",     "Moto",
    "Tractor",  "OfficialCar", "PersonalCar", "WarCar", "Other",
};

// Compares without regard to case and runs through the whole table, so the last equal row wins. An
// unknown name leaves n as it was and the result is still 1; callers have to preset n to tell the
// cases apart.
template <size_t N>
int lookupLastMatch(const char* const (&table)[N], const Value& v, int& n)
{
    const std::string text = v.asString();
    for (size_t i = 0; i < N; ++i) {
        if (_stricmp(text.c_str(), table[i]) == 0) {
            n = static_cast<int>(i);
        }
    }
    return 1;
}

// Null for a row outside the table, which callers must check before using the text.
template <size_t N>
const char* rowName(const char* const (&table)[N], int row)
{
    return (row >= 0 && static_cast<size_t>(row) < N) ? table[row] : nullptr;
}

// NET_TIME has no milliseconds to pass on, so they stay 0 from the initialisation;
// readObjectFields fills them later from "UTCMS".
NET_TIME_EX toTimeEx(const NET_TIME& t)
{
    NET_TIME_EX x{};
    x.dwYear = t.dwYear;
    x.dwMonth = t.dwMonth;
    x.dwDay = t.dwDay;
    x.dwHour = t.dwHour;
    x.dwMinute = t.dwMinute;
    x.dwSecond = t.dwSecond;
    return x;
}

}  // namespace

int CopyJsonText(const Value& v, char* field, int size)
{
    if (field == nullptr || size <= 0) {
        return 0;
    }
    // The last argument asks for the local code page; this is what separates Kind::Text from
    // Kind::Bytes, which passes false.
    return GetJsonString(v, field, size, true);
}

void SetJsonText(Value& v, const char* field, int size)
{
    if (field == nullptr || size <= 0) {
        v = "";
        return;
    }
    // strnlen stops at size, so a field filled to its last byte without a NUL is not read past its
    // end.
    v = Value(field, field + strnlen(field, static_cast<size_t>(size)));
}

// --- geometry and colour

namespace {

// [left, top, right, bottom] into either rectangle type; zeros and 0 when v
// is not an array of four.
template <typename Rect>
int readRect(const Value& v, Rect& r)
{
    // Cleared before the check, so a caller that ignores the result gets zeros instead of old
    // values. readObjectFields relies on this for rectangles that may be missing.
    r = Rect{};
    if (!isArray(v) || v.size() != 4) {
        return 0;
    }
    r.left = v[0].asInt();
    r.top = v[1].asInt();
    r.right = v[2].asInt();
    r.bottom = v[3].asInt();
    return 1;
}

}  // namespace

int GetJsonRect(const Value& v, QX_RECT& r)
{
    return readRect(v, r);
}

int GetJsonRect_tmp(const Value& v, tagCFG_RECT& r)
{
    return readRect(v, r);
}

// Unlike the rectangle readers, leaves p untouched when v is not an array of two. Coordinates are
// cut to 16 bits, so 70000 becomes 4464.
int GetJsonPoint(const Value& v, QX_POINT& p)
{
    if (!isArray(v) || v.size() != 2) {
        return 0;
    }
    p.nx = static_cast<int16_t>(v[0].asInt());
    p.ny = static_cast<int16_t>(v[1].asInt());
    return 1;
}

int SetJsonColor_tmp(Value& v, const tagCFG_RGBA& c)
{
    v[0] = c.red;
    v[1] = c.green;
    v[2] = c.blue;
    v[3] = c.alpha;
    return 1;
}

// Accepts a short array: [10, 20] sets red and green and leaves blue and alpha as they were.
// Elements after the fourth are ignored.
int GetJsonColor_tmp(const Value& v, tagCFG_RGBA& c)
{
    if (!isArray(v)) {
        return 0;
    }
    int32_t* parts[4] = {&c.red, &c.green, &c.blue, &c.alpha};
    const unsigned n = v.size() < 4 ? v.size() : 4;
    for (unsigned i = 0; i < n; ++i) {
        *parts[i] = v[i].asInt();
    }
    return 1;
}

// --- time

int GetJsonTime(const Value& v, NET_TIME& t)
{
    const std::string text = v.asString();
    int f[6] = {0, 0, 0, 0, 0, 0};
    // The count tells how far the text matched. "2024-05-06" gives 3: year, month and day are
    // stored, the time of day keeps its old value and the result is 0. Empty text gives a negative
    // count, and nothing is stored.
    const int n = std::sscanf(text.c_str(), "%04d-%02d-%02d %02d:%02d:%02d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    uint32_t* fields[6] = {&t.dwYear, &t.dwMonth, &t.dwDay, &t.dwHour, &t.dwMinute, &t.dwSecond};
    for (int i = 0; i < n && i < 6; ++i) {
        *fields[i] = static_cast<uint32_t>(f[i]);
    }
    return n == 6 ? 1 : 0;
}

int SetJsonTime(Value& v, const NET_TIME& t)
{
    char buf[96];
    std::snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(t.dwYear), static_cast<int>(t.dwMonth),
                  static_cast<int>(t.dwDay), static_cast<int>(t.dwHour), static_cast<int>(t.dwMinute),
                  static_cast<int>(t.dwSecond));
    v = buf;
    return 1;
}

// Writes the same layout as the NET_TIME overload, except that the year is not padded to four
// digits.
int SetJsonTime(Value& v, const _QXDEVTIME& t)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%d-%02d-%02d %02d:%02d:%02d", static_cast<int>(QxDevTimeYear(t)),
                  static_cast<int>(QxDevTimeMonth(t)), static_cast<int>(QxDevTimeDay(t)), static_cast<int>(QxDevTimeHour(t)),
                  static_cast<int>(QxDevTimeMinute(t)), static_cast<int>(QxDevTimeSecond(t)));
    v = buf;
    return 1;
}

NET_TIME GetNetTimeByUTCTimeNew(long seconds)
{
    NET_TIME t{};
    const time_t s = static_cast<time_t>(seconds);
    struct tm tmv {};
    // gmtime_r fails when the year does not fit its int; the caller then gets an all-zero time.
    if (gmtime_r(&s, &tmv) == nullptr) {
        return t;
    }
    // struct tm counts years from 1900 and months from 0, so second 0 becomes year 1970, month 1,
    // day 1.
    t.dwYear = static_cast<uint32_t>(tmv.tm_year + 1900);
    t.dwMonth = static_cast<uint32_t>(tmv.tm_mon + 1);
    t.dwDay = static_cast<uint32_t>(tmv.tm_mday);
    t.dwHour = static_cast<uint32_t>(tmv.tm_hour);
    t.dwMinute = static_cast<uint32_t>(tmv.tm_min);
    t.dwSecond = static_cast<uint32_t>(tmv.tm_sec);
    return t;
}

NET_TIME_EX GetNetTimeByUTCTime(long seconds)
{
    return toTimeEx(GetNetTimeByUTCTimeNew(seconds));
}

namespace {

// Composed as UTC, as the breakdown into NET_TIME is: read as local time, a
// time stamp taken from a record and sent back in a search filter was off by
// the zone's offset (and a time in a daylight-saving gap moved by an hour).
long composeUtc(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute, uint32_t second)
{
    // Fields beyond any calendar give 0 rather than wrapping.
    if (year > 100000u || month > 1000u || day > 100000u || hour > 100000u || minute > 100000u || second > 100000u) {
        return 0;
    }
    struct tm tmv {};
    // The casts and the subtraction cannot overflow, because the check above has bounded every
    // field. An all-zero time becomes year -1900 here and ends as 0 through the sign test below.
    tmv.tm_year = static_cast<int>(year) - 1900;
    tmv.tm_mon = static_cast<int>(month) - 1;
    tmv.tm_mday = static_cast<int>(day);
    tmv.tm_hour = static_cast<int>(hour);
    tmv.tm_min = static_cast<int>(minute);
    tmv.tm_sec = static_cast<int>(second);
    // timegm normalises fields outside their calendar range instead of refusing them: month 13 of
    // 2023 becomes January 2024.
    const time_t s = timegm(&tmv);
    // Times before 1970 and timegm's failure value -1 both become 0, so a result of 0 does not
    // prove that the input was the start of 1970.
    return s < 0 ? 0 : static_cast<long>(s);
}

}  // namespace

long GetUTCTimebyNetTimeNew(const NET_TIME& t)
{
    return composeUtc(t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond);
}

long GetUTCTimebyNetTime(const NET_TIME_EX& t)
{
    return composeUtc(t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond);
}

// --- names

int GetJsonPlateColorType(const Value& v, int& n)
{
    return lookupLastMatch(kPlateColors, v, n);
}

int GetJsonVehicleType(const Value& v, int& n)
{
    return lookupLastMatch(kVehicleTypes, v, n);
}

int GetJsonVehicleColorType(const Value& v, int& n)
{
    return lookupLastMatch(kVehicleColors, v, n);
}

int GetJsonPlateType(const Value& v, int& n)
{
    return lookupLastMatch(kPlateTypes, v, n);
}

const char* PlateColorName(int row)
{
    return rowName(kPlateColors, row);
}

const char* PlateTypeName(int row)
{
    return rowName(kPlateTypes, row);
}

const char* VehicleTypeName(int row)
{
    return rowName(kVehicleTypes, row);
}

const char* VehicleColorName(int row)
{
    return rowName(kVehicleColors, row);
}

// The code is the position in the list plus one, and 0 means no match. The comparison is exact,
// including case, unlike that of the name tables above. The loop bound has to follow the list's
// length.
int ParseStorageError(const std::string& name)
{
    static const char* const kNames[] = {"Partition", "InitializeFS", "ReadData", "WriteData",
                                         "RaidFailed", "RaidDegraded", "ISCSIFailed"};
    for (int i = 0; i < 7; ++i) {
        if (name == kNames[i]) {
            return i + 1;
        }
    }
    return 0;
}

void GetJsonLogType(const Value& names, int* types, int max, int& count)
{
    // Here count keeps the caller's value; it is reset only once both arguments are usable.
    if (names.isNull() || types == nullptr) {
        return;
    }
    count = 0;
    // Words by precedence, highest first.
    static const struct {
        // Searched for anywhere in the name, and the first hit ends the search, so the order
        // decides between several words: "System.RemoteDevice" gives 9, not 1, and "RecordConfig"
        // gives 5, not 2.
        const char* word;
        int type;
    } kWords[] = {{"Playback", 8}, {"Record", 5}, {"Log", 7}, {"RemoteDevice", 9}, {"Storage", 3},
                  {"Event", 4},    {"Account", 6}, {"System", 1}, {"Config", 2}};
    // max limits the names examined as well as the types stored. Unknown or repeated names use up
    // their turn, so count can end below max even when later names would have matched. A negative
    // max stores nothing.
    const int n = static_cast<int>(names.size()) < max ? static_cast<int>(names.size()) : max;
    for (int i = 0; i < n; ++i) {
        const std::string text = names[i].asString();
        int type = 0;
        for (const auto& w : kWords) {
            if (text.find(w.word) != std::string::npos) {
                type = w.type;
                break;
            }
        }
        if (type == 0) {
            continue;
        }
        // Several names can map to one type; each type is stored once, in the order of its first
        // appearance.
        bool seen = false;
        for (int k = 0; k < count; ++k) {
            seen = seen || types[k] == type;
        }
        if (!seen && count < max) {
            types[count++] = type;
        }
    }
}

// Stores 1 for "Yes" and 2 for "No" in any case. Any other text stores 0 and returns 0, so an
// earlier answer in c does not survive.
int ParseConfirmAction(const Value& v, tagNET_MISSION_CONFIRM_TYPE& c)
{
    c = 0;
    const std::string text = v.asString();
    if (iequals(text, "Yes")) {
        c = 1;
        return 1;
    }
    if (iequals(text, "No")) {
        c = 2;
        return 1;
    }
    return 0;
}

// 1 only when "Caller" is "Platform" in any case; a missing caller and any other name both give 0.
int TalkingCallerType(const Value& event)
{
    const Value& caller = event["Caller"];
    if (caller.isNull()) {
        return 0;
    }
    return iequals(caller.asString(), "Platform") ? 1 : 0;
}

// --- GPS

int64_t TransLongitudetoInt(const Value& v)
{
    if (!isArray(v) || v.size() < 3) {
        return 0;
    }
    // Degrees and minutes are read as whole unsigned numbers, the seconds as
    // any number; the sum is taken in single precision and truncated toward
    // zero. A negative degree count (west, south) keeps its sign: read
    // unsigned it counted as 0 degrees, a position on the other side of the
    // globe.
    const Value& d = v[0];
    const bool negative = d.isInt() && d.asInt() < 0;
    // Widened to 64 bits before the sign is turned, because the negative of INT32_MIN does not fit
    // in 32 bits.
    const uint32_t degrees = negative ? static_cast<uint32_t>(-static_cast<int64_t>(d.asInt())) : d.asUInt();
    const uint32_t minutes = v[1].asUInt();
    const float seconds = static_cast<float>(v[2].asDouble());
    // The result is in millionths of a degree. [120, 30, 36] is 120 + 0.5 + 0.01 degrees, about
    // 120510000; a float of that size moves in steps of 8, so the last digits are not exact.
    const float total =
        (static_cast<float>(degrees) + static_cast<float>(minutes) / 60.0f + seconds / 3600.0f) * 1000000.0f;
    // Written as a negated range test so that NaN, which fails every comparison, also gives 0.
    // Converting a float outside the target's range to an integer would be undefined.
    if (!(total > -2147483648.0f && total < 2147483648.0f)) {
        return 0;
    }
    const int64_t m = static_cast<int64_t>(total);
    // The sign is put back on the finished sum, so minutes and seconds move the position away from
    // zero: [-10, 30, 0] is -10.5 degrees, not -9.5.
    return negative ? -m : m;
}

// A negative position wraps modulo 2^32: -1000000 becomes 4293967296. A reader gets the sign back
// by casting to int32_t.
uint32_t TransLongitudetoUInt(const Value& v)
{
    return static_cast<uint32_t>(static_cast<int32_t>(TransLongitudetoInt(v)));
}

// Updates info in place: a missing member keeps its earlier value, except for the antenna and
// positioning states, which are written on every call.
void ParseGPSStatusInfo(const Value& status, _NET_GPS_STATUS_INFO* info)
{
    if (info == nullptr) {
        return;
    }
    if (!status["Altitude"].isNull()) {
        info->height = status["Altitude"].asDouble();
    }
    if (!status["Speed"].isNull()) {
        info->speed = status["Speed"].asDouble();
    }
    if (!status["Bearing"].isNull()) {
        info->angle = status["Bearing"].asDouble();
    }
    if (!status["Longitude"].isNull()) {
        // The field is a double but still holds millionths of a degree, not degrees.
        info->longitude = static_cast<double>(TransLongitudetoInt(status["Longitude"]));
    }
    if (!status["Latitude"].isNull()) {
        info->latidude = static_cast<double>(TransLongitudetoInt(status["Latitude"]));
    }
    const Value& antennas = status["AntennasStatus"];
    // Three states: 0 for false, 1 for true and 2 when the device did not report one. The
    // positioning state below follows the same rule.
    info->antennaState = antennas.isNull() ? 2 : (antennas.asBool() ? 1 : 0);
    const Value& positioning = status["PositioningResult"];
    info->orientationState = positioning.isNull() ? 2 : (positioning.asBool() ? 1 : 0);
    if (!status["WorkStatus"].isNull()) {
        info->workStae = status["WorkStatus"].asInt();
    }
    if (!status["SatelliteCount"].isNull()) {
        info->starCount = static_cast<uint16_t>(status["SatelliteCount"].asInt());
    }
    const Value& alarms = status["AlarmPoints"];
    if (!alarms.isNull()) {
        // The stored count is the capped one, so a reader looping to nAlarmCount stays within the
        // entries written here.
        const unsigned n = alarms.size() < 128 ? alarms.size() : 128;
        info->nAlarmCount = static_cast<int32_t>(n);
        for (unsigned i = 0; i < n; ++i) {
            info->nAlarmState[i] = TranslateAlarmType(alarms[i].asInt());
        }
    }
    const Value& time = status["Time"];
    // This time is an array of six numbers, not the text GetJsonTime reads. A shorter array leaves
    // revTime as it was.
    if (isArray(time) && time.size() >= 6) {
        info->revTime.dwYear = static_cast<uint32_t>(time[0].asInt());
        info->revTime.dwMonth = static_cast<uint32_t>(time[1].asInt());
        info->revTime.dwDay = static_cast<uint32_t>(time[2].asInt());
        info->revTime.dwHour = static_cast<uint32_t>(time[3].asInt());
        info->revTime.dwMinute = static_cast<uint32_t>(time[4].asInt());
        info->revTime.dwSecond = static_cast<uint32_t>(time[5].asInt());
    }
}

// --- other

int deserialize_range(const Value& v, tagRANGE& r)
{
    // Clears both present flags, so a caller can tell a default or step of 0 from one that was not
    // given. "Max" and "Min" have no such flag.
    std::memset(&r, 0, sizeof(r));
    r.maximum = v["Max"].asfloat();
    r.minimum = v["Min"].asfloat();
    if (!v["Default"].isNull()) {
        r.defaultPresent = 1;
        r.defaultValue = v["Default"].asfloat();
    }
    if (!v["Step"].isNull()) {
        r.stepPresent = 1;
        r.step = v["Step"].asfloat();
    }
    return 1;
}

// Counts nested array levels, entering v at index and following first elements from there. [[1,
// 2], [3, 4]] gives 2, [5, 6] gives 1, and a value that is not an array gives 0. Only this one
// path is examined, so arrays of uneven depth are judged by it alone.
long json_dimension(const Value& v, unsigned long index)
{
    if (!isArray(v)) {
        return 0;
    }
    long levels = 1;
    const Value* cur = &v[static_cast<NetSDK::Json::ArrayIndex>(index)];
    while (isArray(*cur)) {
        ++levels;
        cur = &(*cur)[0];
    }
    return levels;
}

// --- pictures, objects, persons

void ReleasePicInfo(QX_PIC_INFO& pic)
{
    delete[] pic.pszFilePath;
    // With the pointer null, a second release does nothing and a later parse can delete it again
    // without harm.
    pic.pszFilePath = nullptr;
}

namespace {

// A new[] copy of a text value (the whole text), or null.
char* newPathCopy(const Value& path)
{
    const char* b = nullptr;
    const char* e = nullptr;
    if (!path.getString(&b, &e)) {
        return nullptr;
    }
    const size_t len = static_cast<size_t>(e - b);
    // One byte more than the text for the NUL, and null instead of an exception when memory runs
    // out.
    char* buffer = new (std::nothrow) char[len + 1];
    if (buffer == nullptr) {
        return nullptr;
    }
    std::memset(buffer, 0, len + 1);
    // The buffer is sized by the source bytes. Should the text grow when converted to the local
    // code page, the size passed here cuts it.
    GetJsonString(path, buffer, static_cast<int>(len + 1), true);
    return buffer;
}

using jsonfields::Row;
using T_Object = QX_MSG_OBJECT;
using T_Pic = QX_PIC_INFO;

// The texts are stored as their raw bytes, whereas person records convert theirs to the local code
// page. The Always rows are written even when the member is missing; the other rows then leave the
// field alone.
const Row kObjectRows[] = {
    JSON_FIELD(T_Object, nObjectID, "ObjectID", Int32),
    JSON_FIELD(T_Object, nRelativeID, "RelativeID", Int32),
    JSON_FIELD(T_Object, szObjectType, "ObjectType", Bytes),
    JSON_FIELD(T_Object, szObjectSubType, "Category", Bytes),
    JSON_FIELD(T_Object, szText, "Text", Bytes),
    JSON_FIELD(T_Object, szSubText, "SubText", Bytes),
    JSON_FIELD(T_Object, nConfidence, "Confidence", Int32),
    JSON_FIELD(T_Object, bShotFrame, "ShotFrame", Bool8),
    JSON_FIELD(T_Object, dwCurrentSequence, "CurrentSequence", UInt32, Always),
    JSON_FIELD(T_Object, dwBeginSequence, "BeginSequence", UInt32, Always),
    JSON_FIELD(T_Object, dwEndSequence, "EndSequence", UInt32, Always),
    JSON_FIELD(T_Object, nBeginFileOffse, "BeginFileOffset", Int64, Always),
    JSON_FIELD(T_Object, nEndFileOffset, "EndFileOffset", Int64, Always),
};

// The object's "Image" (its path is read apart: it is allocated).
const Row kObjectImageRows[] = {
    JSON_FIELD(T_Pic, dwOffSet, "Offset", UInt32),
    JSON_FIELD(T_Pic, dwFileLenth, "Length", UInt32),
    JSON_FIELD(T_Pic, wWidth, "Width", Word16),
    JSON_FIELD(T_Pic, wHeight, "Height", Word16),
};

// Expects a zeroed record: a missing member can leave its field untouched, and the picture path
// found in the record is passed to delete[] before it is replaced.
void readObjectFields(const Value& o, QX_MSG_OBJECT& out)
{
    jsonfields::Read(o, &out, kObjectRows);
    if (!o["Action"].isNull()) {
        const std::string action = o["Action"].asString();
        // A name longer than 127 bytes counts as unknown and is not looked up.
        out.nAction = action.size() > 127 ? 0 : ActionToInt(action.c_str());
    }
    const Value& box = o["BoundingBox"];
    // Takes the first four elements of a longer array too, while GetJsonRect insists on exactly
    // four.
    if (isArray(box) && box.size() >= 4) {
        QX_RECT r{box[0].asInt(), box[1].asInt(), box[2].asInt(), box[3].asInt()};
        out.BoundingBox = r;
    }
    const Value& center = o["Center"];
    if (isArray(center) && center.size() >= 2) {
        QX_POINT c{static_cast<int16_t>(center[0].asInt()), static_cast<int16_t>(center[1].asInt())};
        out.Center = c;
    }
    const Value& contour = o["Contour"];
    if (!contour.isNull()) {
        const unsigned n = contour.size() < 16 ? contour.size() : 16;
        // Malformed points are counted as well. Their slot is skipped rather than closed up, so
        // Contour[i] still belongs to element i of the JSON array.
        out.nPolygonNum = static_cast<int32_t>(n);
        for (unsigned i = 0; i < n; ++i) {
            const Value& p = contour[i];
            if (isArray(p) && p.size() >= 2) {
                QX_POINT q{static_cast<int16_t>(p[0].asInt()), static_cast<int16_t>(p[1].asInt())};
                out.Contour[i] = q;
            }
        }
    }
    const Value& color = o["MainColor"];
    if (isArray(color) && color.size() >= 4) {
        // The first component goes into the top byte and the fourth into the lowest: [255, 128, 0,
        // 255] becomes 0xFF8000FF. The components are not masked, so they have to lie between 0
        // and 255 to stay in their own byte.
        out.rgbaMainColor = (static_cast<uint32_t>(color[0].asInt()) << 24) | (static_cast<uint32_t>(color[1].asInt()) << 16) |
                            (static_cast<uint32_t>(color[2].asInt()) << 8) | static_cast<uint32_t>(color[3].asInt());
        out.bColor = 1;
    } else {
        out.bColor = 0;
    }
    const Value& image = o["Image"];
    if (!image.isNull()) {
        // Set for any "Image" that is not null, even one without a path, so it does not promise
        // that pszFilePath is set.
        out.bPicEnble = 1;
        // The picture sits at a 4-byte offset inside the packed record: fill a
        // local copy and store it whole.
        QX_PIC_INFO pic;
        std::memcpy(&pic, reinterpret_cast<const char*>(&out) + offsetof(QX_MSG_OBJECT, stPicInfo), sizeof(pic));
        jsonfields::Read(image, &pic, kObjectImageRows);
        if (isText(image["FilePath"])) {
            // Frees the path already in the record, which would otherwise lose its only pointer
            // when the copy is stored back.
            delete[] pic.pszFilePath;
            pic.pszFilePath = newPathCopy(image["FilePath"]);
        }
        std::memcpy(reinterpret_cast<char*>(&out) + offsetof(QX_MSG_OBJECT, stPicInfo), &pic, sizeof(pic));
    }
    NET_TIME_EX* stamps[3] = {&out.stuCurrentTime, &out.stuStartTime, &out.stuEndTime};
    const char* stampNames[3] = {"CurrentTimeStamp", "StartTimeStamp", "EndTimeStamp"};
    for (int i = 0; i < 3; ++i) {
        const Value& stamp = o[stampNames[i]];
        if (stamp.type() != NetSDK::Json::objectValue) {
            continue;
        }
        // "UTC" has to come first: it replaces the whole structure and sets the milliseconds to 0,
        // which would wipe out a value taken from "UTCMS".
        if (!stamp["UTC"].isNull()) {
            *stamps[i] = GetNetTimeByUTCTime(stamp["UTC"].asInt());
        }
        if (!stamp["UTCMS"].isNull()) {
            stamps[i]->dwMillisecond = stamp["UTCMS"].asUInt();
        }
    }
    // Rectangles sit at 4-byte offsets of the packed record: read into locals.
    QX_RECT rect;
    // GetJsonRect clears rect itself, so it needs no initial value and nothing from the first
    // rectangle carries over into the second.
    GetJsonRect(o["OriginalBoundingBox"], rect);
    out.stuOriginalBoundingBox = rect;
    GetJsonRect(o["Sign"]["BoundingBox"], rect);
    out.stuSignBoundingBox = rect;
    const Value& timeType = o["TimeType"];
    if (isText(timeType)) {
        const std::string t = timeType.asString();
        out.byTimeType = iequals(t, "Relative") ? 1 : 0;
    }
    if (!o["ColorSimilar"].isNull()) {
        ParseColorsimilar(o["ColorSimilar"], out.byColorSimilar, QX_COLOR_SIMILAR_COUNT);
    }
    if (!o["UpperBodyColorSimilar"].isNull()) {
        ParseColorsimilar(o["UpperBodyColorSimilar"], out.byUpperBodyColorSimilar, QX_COLOR_SIMILAR_COUNT);
    }
    if (!o["LowerBodyColorSimilar"].isNull()) {
        ParseColorsimilar(o["LowerBodyColorSimilar"], out.byLowerBodyColorSimilar, QX_COLOR_SIMILAR_COUNT);
    }
}

}  // namespace

// Returns 0 on success and 1 for a null out, the reverse of the GetJson readers, which return 1 on
// success.
int ParseStrtoObject(const Value& object, QX_MSG_OBJECT* out)
{
    if (out == nullptr) {
        return 1;
    }
    // Drops any old picture path without freeing it, so a record that is used again must go
    // through ReleaseObjectInfo first.
    std::memset(static_cast<void*>(out), 0, sizeof(*out));
    readObjectFields(object, *out);
    return 0;
}

int ParseStrtoObject(const Value& object, tagQX_MSG_OBJECT_EX* out)
{
    if (out == nullptr) {
        return 1;
    }
    std::memset(static_cast<void*>(out), 0, sizeof(*out));
    // Set after the clearing, which would otherwise reset it to 0.
    out->dwSize = sizeof(tagQX_MSG_OBJECT_EX);
    readObjectFields(object, out->stuBase);
    const Value& lower = object["LowerBodyColor"];
    if (isArray(lower) && lower.size() >= 4) {
        out->rgbaLowerBodyColor = (static_cast<uint32_t>(lower[0].asInt()) << 24) |
                                  (static_cast<uint32_t>(lower[1].asInt()) << 16) |
                                  (static_cast<uint32_t>(lower[2].asInt()) << 8) | static_cast<uint32_t>(lower[3].asInt());
        // Marks rgbaLowerBodyColor as filled in, since a colour of 0 alone could also mean that
        // none was sent.
        out->stuBase.byReserved2 = 1;
    }
    const Value& person = object["Person"];
    if (!person.isNull()) {
        out->nStature = person["Stature"].asInt();
        const Value& direction = person["Direction"];
        if (isText(direction)) {
            const std::string d = direction.asString();
            // 1 for left to right, 2 for right to left and 0 for anything else; the comparison
            // respects case.
            out->emDirection = d == "LeftToRight" ? 1 : (d == "RightToLeft" ? 2 : 0);
        }
    }
    return 0;
}

// Copies the path pointer out and back by bytes because the picture is not aligned for a pointer
// inside the packed record. Writing null back lets the function be called twice on one record.
void ReleaseObjectInfo(QX_MSG_OBJECT& object)
{
    char* path = nullptr;
    std::memcpy(&path, reinterpret_cast<const char*>(&object) + offsetof(QX_MSG_OBJECT, stPicInfo) +
                           offsetof(QX_PIC_INFO, pszFilePath),
                sizeof(path));
    delete[] path;
    path = nullptr;
    std::memcpy(reinterpret_cast<char*>(&object) + offsetof(QX_MSG_OBJECT, stPicInfo) + offsetof(QX_PIC_INFO, pszFilePath),
                &path, sizeof(path));
}

void ReleaseObjectInfo(tagQX_MSG_OBJECT_EX& object)
{
    ReleaseObjectInfo(object.stuBase);
}

// Each colour has a fixed slot, its position in kColors: {"Green": 80} sets only out[2]. Colours
// missing from the JSON keep their byte, and a length below the number of colours drops the last
// ones.
void ParseColorsimilar(const Value& v, unsigned char* out, int length)
{
    if (v.isNull() || out == nullptr || length <= 0) {
        return;
    }
    static const char* const kColors[QX_COLOR_SIMILAR_COUNT] = {"Red",  "Yellow", "Green", "Cyan",
                                                                "Blue", "Purple", "Black", "White"};
    for (int i = 0; i < QX_COLOR_SIMILAR_COUNT && i < length; ++i) {
        const Value& m = v[kColors[i]];
        if (!m.isNull()) {
            out[i] = static_cast<unsigned char>(m.asInt() & 0xFF);
        }
    }
}

// Gives the position in the list plus one, ignoring case: "stay" is 3. Null and unknown names give
// 0.
int ActionToInt(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    static const char* const kActions[] = {"Appear", "Move", "Stay", "Remove", "Disappear", "Split", "Merge", "Rename"};
    for (int i = 0; i < 8; ++i) {
        if (_stricmp(name, kActions[i]) == 0) {
            return i + 1;
        }
    }
    return 0;
}

namespace {

// A person's or a candidate's "Image" (its path is read apart: it is
// allocated).
const Row kImageRows[] = {
    JSON_FIELD(T_Pic, dwOffSet, "Offset", Int32),
    JSON_FIELD(T_Pic, dwFileLenth, "Length", Int32),
    JSON_FIELD(T_Pic, wWidth, "Width", Word16),
    JSON_FIELD(T_Pic, wHeight, "Height", Word16),
    JSON_FIELD(T_Pic, bIsDetected, "IsDetected", Bool8, Bool),
};

}  // namespace

void ParseImageInfo(const Value& image, QX_PIC_INFO& out)
{
    jsonfields::Read(image, &out, kImageRows);
    // A missing or non-text path leaves the current one in place, still owned by out.
    if (isText(image["FilePath"])) {
        // A failed allocation leaves no path rather than throwing: the
        // exception would leave the reply parser on a network thread and end
        // the process.
        delete[] out.pszFilePath;
        out.pszFilePath = newPathCopy(image["FilePath"]);
    }
}

// Walks every picture slot and not just the first wFacePicNum, so paths beyond the count are freed
// too. Unused slots must therefore hold null.
void ReleasePersonInfo(tagFACERECOGNITION_PERSON_INFO& person)
{
    for (QX_PIC_INFO& pic : person.szFacePicInfo) {
        ReleasePicInfo(pic);
    }
}

void ReleaseCandidateInfo(tagCANDIDATE_INFO& candidate)
{
    ReleasePersonInfo(candidate.stPersonInfo);
}

namespace {

// Person fields that hold 1 or 2 here and one of two names in the JSON (read
// in any case).
struct PersonChoice {
    const char* key;
    const char* names[2];  // for 1 and 2
    // A pointer to the member lets one table serve both directions: ParsePersonInfo stores through
    // it and PacketPersonInfo reads through it.
    uint8_t tagFACERECOGNITION_PERSON_INFO::*field;
};

constexpr PersonChoice kPersonChoices[] = {
    {"Sex", {"Male", "Female"}, &tagFACERECOGNITION_PERSON_INFO::bySex},
    {"CertificateType", {"IC", "Passport"}, &tagFACERECOGNITION_PERSON_INFO::byIDType},
    {"Type", {"Normal", "Suspicion"}, &tagFACERECOGNITION_PERSON_INFO::byType},
};

using T_Person = tagFACERECOGNITION_PERSON_INFO;

// "Name" fills two fields, and PacketPersonInfo prefers szPersonNameEx when it writes the name
// back. "UID" is taken only when it is a text.
const Row kPersonRows[] = {
    JSON_FIELD(T_Person, szPersonName, "Name", Text),
    JSON_FIELD(T_Person, szPersonNameEx, "Name", Text),
    JSON_FIELD(T_Person, szProvince, "Province", Text),
    JSON_FIELD(T_Person, szCity, "City", Text),
    JSON_FIELD(T_Person, szID, "ID", Text),
    JSON_FIELD(T_Person, bImportantRank, "Important", Byte),
    JSON_FIELD(T_Person, szUID, "UID", Text, String),
};

using T_Candidate = tagCANDIDATE_INFO;

const Row kCandidateRows[] = {
    JSON_FIELD(T_Candidate, bySimilarity, "Similarity", Byte),
    JSON_FIELD(T_Candidate, byRange, "Range", Byte),
    JSON_FIELD(T_Candidate, stTime, "Time", Time),
    JSON_FIELD(T_Candidate, szAddress, "Address", Text),
};

}  // namespace

void ParsePersonInfo(const Value& person, tagFACERECOGNITION_PERSON_INFO& out)
{
    jsonfields::Read(person, &out, kPersonRows);
    for (const PersonChoice& choice : kPersonChoices) {
        if (!person[choice.key].isNull()) {
            const std::string s = person[choice.key].asString();
            // A name that matches neither choice leaves the field as it was.
            for (uint8_t value = 1; value <= 2; ++value) {
                if (iequals(s, choice.names[value - 1])) {
                    out.*choice.field = value;
                    break;
                }
            }
        }
    }
    if (!person["Birthday"].isNull()) {
        int f[3] = {0, 0, 0};
        const std::string b = person["Birthday"].asString();
        // The widths are upper limits, so the unpadded "1990-5-6" that PacketPersonInfo writes is
        // read as well. Parts that cannot be read become 0: "1990-05" gives day 0.
        std::sscanf(b.c_str(), "%04d-%02d-%02d", &f[0], &f[1], &f[2]);
        out.wYear = static_cast<uint16_t>(f[0]);
        out.byMonth = static_cast<uint8_t>(f[1]);
        out.byDay = static_cast<uint8_t>(f[2]);
    }
    const Value& images = person["Image"];
    if (!images.isNull()) {
        // Pictures after the 48th are ignored, and wFacePicNum holds the capped number.
        const unsigned n = images.size() < 48 ? images.size() : 48;
        out.wFacePicNum = static_cast<uint16_t>(n);
        for (unsigned i = 0; i < n; ++i) {
            ParseImageInfo(images[i], out.szFacePicInfo[i]);
        }
    }
}

// The counterpart of ParsePersonInfo. Of each picture only offset, length, width and height are
// written, not its path or its detected flag.
int PacketPersonInfo(Value& out, const tagFACERECOGNITION_PERSON_INFO& person)
{
    SetJsonText(out["Name"], person.szPersonName, sizeof(person.szPersonName));
    // A non-empty szPersonNameEx replaces the name just written; an empty one leaves szPersonName
    // in force.
    if (person.szPersonNameEx[0] != '\0') {
        SetJsonText(out["Name"], person.szPersonNameEx, sizeof(person.szPersonNameEx));
    }
    char birthday[32];
    // Written even when no birthday is set, which then goes out as "0-0-0".
    std::snprintf(birthday, sizeof(birthday), "%d-%d-%d", person.wYear, person.byMonth, person.byDay);
    out["Birthday"] = birthday;
    SetJsonText(out["Province"], person.szProvince, sizeof(person.szProvince));
    SetJsonText(out["City"], person.szCity, sizeof(person.szCity));
    SetJsonText(out["ID"], person.szID, sizeof(person.szID));
    out["Important"] = static_cast<int>(person.bImportantRank);
    for (const PersonChoice& choice : kPersonChoices) {
        const uint8_t value = person.*choice.field;
        // Any other value, such as the 0 of an unset field, leaves the key out of the request and
        // keeps the index into names within its two entries.
        if (value == 1 || value == 2) {
            out[choice.key] = choice.names[value - 1];
        }
    }
    // The count comes from the caller's record, so it is capped before it is used as an index.
    // With no pictures the loop does not run and creates no "Image" member.
    const unsigned n = person.wFacePicNum < 48 ? person.wFacePicNum : 48;
    for (unsigned i = 0; i < n; ++i) {
        Value& image = out["Image"][i];
        image["Offset"] = person.szFacePicInfo[i].dwOffSet;
        image["Length"] = person.szFacePicInfo[i].dwFileLenth;
        image["Width"] = static_cast<int>(person.szFacePicInfo[i].wWidth);
        image["Height"] = static_cast<int>(person.szFacePicInfo[i].wHeight);
    }
    SetJsonText(out["UID"], person.szUID, sizeof(person.szUID));
    return 1;
}

// Picture paths allocated for the person stay with out until ReleaseCandidateInfo frees them.
// Without a "Person" the person part of out is not touched.
void ParseCandidate(const Value& candidate, tagCANDIDATE_INFO& out)
{
    jsonfields::Read(candidate, &out, kCandidateRows);
    if (!candidate["Person"].isNull()) {
        ParsePersonInfo(candidate["Person"], out.stPersonInfo);
    }
}
