// "AccessControl": one record per door, with its state, open method, alarms,
// weekly opening sections and special modes.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "netsdk/include/qxconfigsdk_access.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

// The index of a row is the value stored in emState or emMode, for reading and for writing. Moving
// a row would change the meaning of records already held by callers.
const char* const kDoorStates[3] = {"Normal", "CloseAlways", "OpenAlways"};
const char* const kDoorModes[3] = {"HandProtected", "SafeRoom", "Other"};

// "State" and "Mode" are matched without regard to case; -1 for no row.
int ParseAccessWord(const Json::Value& v, const char* const (&rows)[3])
{
    if (v.isNull()) {
        return -1;
    }
    const std::string text = v.asString();
    // "openalways" gives 2 just as "OpenAlways" does.
    for (int i = 0; i < 3; ++i) {
        if (EqualNoCase(text.c_str(), rows[i])) {
            return i;
        }
    }
    // Text that matches no row ends up like a null value, and PacketAccessControl writes the -1
    // back as an empty text.
    return -1;
}

// Codes 8 and 9 are refused although they lie between accepted ones, so this can't be turned into
// a single range check.
bool doorMethodAccepted(int64_t code)
{
    return (code >= 0 && code <= 7) || code == 10 || code == 11;
}

// A section takes fewer methods than a door: 6, 7, 10 and 11 are valid for the door but become
// "none" here.
bool sectionMethodAccepted(int64_t code)
{
    return code >= 0 && code <= 5;
}

// The device's code + 1 for a code the door (or the section) accepts; 0
// (none) for any other code.
int32_t storedMethod(const Json::Value& v, bool (*accepted)(int64_t))
{
    // Read as 64 bits so that the check sees the whole number. Cut to 32 bits first, 4294967297
    // would pass as code 1.
    const int64_t code = v.asInt64();
    // The shift by one frees 0 for "none": code 0 is stored as 1, code 11 as 12, and a refused 8
    // as 0. Writing subtracts the one again.
    return accepted(code) ? static_cast<int32_t>(code + 1) : 0;
}

// Sets the presence flag from whether the key is there and, if it is, the member. The member's
// size picks the conversion: one byte is taken as a boolean, a wider type as a number. Changing a
// field's type in the struct therefore changes how it is read.
template <typename T>
void flagged(const Json::Value& v, uint8_t& flag, T& member)
{
    // An absent key clears the flag and leaves the member as it was; the flag decides whether
    // PacketAccessControl writes the key.
    flag = v.isNull() ? 0 : 1;
    if (!v.isNull()) {
        if constexpr (sizeof(T) == 1) {
            member = v.asBool() ? 1 : 0;
        } else {
            member = v.asInt();
        }
    }
}

void readSection(const Json::Value& s, tagCFG_DOOR_TIME_SECTION& d)
{
    if (!s["TimeSection"].isNull()) {
        const std::string text = s["TimeSection"].asString().substr(0, 127);
        // Fields are filled from the left until the text stops matching. "08:30" sets the begin
        // hour to 8 and the begin minute to 30 and leaves the other four as they were.
        std::sscanf(text.c_str(), "%02d:%02d:%02d-%02d:%02d:%02d", &d.nBeginHour, &d.nBeginMin, &d.nBeginSec,
                    &d.nEndHour, &d.nEndMin, &d.nEndSec);
    }
    if (!s["Method"].isNull()) {
        d.emMethod = storedMethod(s["Method"], sectionMethodAccepted);
    }
}

// Fills one door record from one JSON object. Fields without a presence flag keep their earlier
// content when the key is absent; the flags themselves are set on each call.
void ParseAccessControl(const Json::Value& t, tagCFG_ACCESS_EVENT_INFO& a)
{
    readText(t["Name"], a.szName);
    if (!t["SnapshotEnable"].isNull()) {
        a.bSnapshotEnable = t["SnapshotEnable"].asBool() ? 1 : 0;
    }
    // An absent key leaves emState alone, while a present but unknown word sets it to -1.
    if (!t["State"].isNull()) {
        a.emState = ParseAccessWord(t["State"], kDoorStates);
    }
    if (!t["Mode"].isNull()) {
        a.emMode = ParseAccessWord(t["Mode"], kDoorModes);
    }
    if (!t["EnableMode"].isNull()) {
        a.nEnableMode = t["EnableMode"].asUInt();
    }
    // The flag tells that the key was there, not that its code was accepted: a Method of 8 gives
    // abMethod 1 and emMethod 0.
    a.abMethod = t["Method"].isNull() ? 0 : 1;
    if (a.abMethod) {
        a.emMethod = storedMethod(t["Method"], doorMethodAccepted);
    }
    flagged(t["UnlockHoldInterval"], a.abUnlockHoldInterval, a.nUnlockHoldInterval);
    flagged(t["CloseTimeout"], a.abCloseTimeout, a.nCloseTimeout);
    flagged(t["OpenAlwaysTime"], a.abOpenAlwaysTime, a.nOpenAlwaysTime);
    flagged(t["HolidayTime"], a.abHolidayTime, a.nHolidayTime);
    flagged(t["BreakInAlarmEnable"], a.abBreakInAlarmEnable, a.bBreakInAlarmEnable);
    flagged(t["RepeatEnterAlarm"], a.abRepeatEnterAlarm, a.bRepeatEnterAlarm);
    flagged(t["DoorNotClosedAlarmEnable"], a.abDoorNotClosedAlarmEnable, a.bDoorNotClosedAlarmEnable);
    flagged(t["DuressAlarmEnable"], a.abDuressAlarmEnable, a.bDuressAlarmEnable);
    const Json::Value& week = t["TimeSchedule"];
    // Anything but an array, an absent key included, counts as no schedule.
    a.abTimeSchedule = week.type() == Json::arrayValue ? 1 : 0;
    if (a.abTimeSchedule) {
        // Limits the loop to the seven rows of the struct. Further days are ignored, and missing
        // ones leave their rows untouched.
        const Json::ArrayIndex days = std::min<Json::ArrayIndex>(week.size(), 7);
        for (Json::ArrayIndex d = 0; d < days; ++d) {
            const Json::Value& day = week[d];
            if (day.type() != Json::arrayValue) {
                // Skipping keeps the index, so the days after a malformed one still land in their
                // own rows.
                continue;
            }
            // Four sections a day is what the struct holds; a fifth would be written into the next
            // day's row.
            const Json::ArrayIndex sections = std::min<Json::ArrayIndex>(day.size(), 4);
            for (Json::ArrayIndex s = 0; s < sections; ++s) {
                readSection(day[s], a.stuTimeSchedule[d][s]);
            }
        }
    }
    flagged(t["SensorEnable"], a.abSensorEnable, a.bSensorEnable);
    flagged(t["RemoteCheck"], a.abRemoteCheck, a.bRemoteCheck);
    flagged(t["CloseCheckSensor"], a.abCloseCheckSensor, a.bCloseCheckSensor);
    const Json::Value& first = t["FirstEnter"];
    a.abFirstEnter = first.isNull() ? 0 : 1;
    // Inside a present group a missing "Enable" or "Time" reads as 0, because a null JSON value
    // converts to false or zero.
    if (a.abFirstEnter) {
        a.stuFirstEnter.bEnable = first["Enable"].asBool() ? 1 : 0;
        a.stuFirstEnter.nTime = first["Time"].asInt();
        if (!first["Status"].isNull()) {
            // Exact, unlike "State" and "Mode".
            const std::string status = first["Status"].asString();
            // Stored as 1 for "KeepOpen" and 2 for "Normal". Another word leaves emStatus as it
            // was.
            if (status == "KeepOpen") {
                a.stuFirstEnter.emStatus = 1;
            } else if (status == "Normal") {
                a.stuFirstEnter.emStatus = 2;
            }
        }
    }
    const Json::Value& remote = t["RemoteDetail"];
    a.abRemoteDetail = remote.isNull() ? 0 : 1;
    if (a.abRemoteDetail) {
        a.stuRemoteDetail.nTimeOut = remote["TimeOut"].asInt();
        const std::string status = remote["TimeOutDoorStatus"].asString().substr(0, 127);
        // Whatever isn't "Open", a missing text included, becomes 0 and is written back as
        // "Close".
        a.stuRemoteDetail.bTimeOutDoorStatus = EqualNoCase(status.c_str(), "Open") ? 1 : 0;
    }
    const Json::Value& handicap = t["Handicap"];
    a.abHandicap = handicap.isNull() ? 0 : 1;
    if (a.abHandicap) {
        a.stuHandicap.nCloseTimeout = handicap["CloseTimeout"].asInt();
        a.stuHandicap.nUnlockHoldInterval = handicap["UnlockHoldInterval"].asInt();
    }
    const Json::Value& autoCheck = t["AutoRemoteCheck"];
    a.abAutoRemoteCheck = autoCheck.isNull() ? 0 : 1;
    if (a.abAutoRemoteCheck) {
        a.stuAutoRemoteCheck.bEnable = autoCheck["Enable"].asBool() ? 1 : 0;
        a.stuAutoRemoteCheck.nTime = autoCheck["Time"].asInt();
    }
}

// "%02d:%02d:%02d-%02d:%02d:%02d" of the six time fields, two digits at a
// time when every field is 0 to 99.
std::string sectionText(const tagCFG_DOOR_TIME_SECTION& x)
{
    // The order is that of the text; the loop below relies on it to place the digits.
    const int32_t fields[6] = {x.nBeginHour, x.nBeginMin, x.nBeginSec, x.nEndHour, x.nEndMin, x.nEndSec};
    // Large enough for the general format too: six numbers of up to 11 characters, five separators
    // and the end mark make 72.
    char text[96];
    // The range is that of two digits, not of a clock, so an hour of 24 or a minute of 75 is
    // written as it stands.
    if (std::all_of(std::begin(fields), std::end(fields), [](int32_t f) { return f >= 0 && f <= 99; })) {
        static const char kSeparators[6] = {':', ':', '-', ':', ':', '\0'};
        // Each field takes three places: two digits and what follows them. The third, with the
        // value 7, puts '0' at 6, '7' at 7 and '-' at 8.
        for (int i = 0; i < 6; ++i) {
            text[3 * i] = static_cast<char>('0' + fields[i] / 10);
            text[3 * i + 1] = static_cast<char>('0' + fields[i] % 10);
            text[3 * i + 2] = kSeparators[i];
        }
        // Six times two digits and five separators; the zero byte at index 17 isn't part of the
        // text.
        return std::string(text, 17);
    }
    // Reached when a field is negative or above 99. The width is a minimum, so 100 comes out with
    // three digits instead of being cut.
    std::snprintf(text, sizeof text, "%02d:%02d:%02d-%02d:%02d:%02d", x.nBeginHour, x.nBeginMin, x.nBeginSec,
                  x.nEndHour, x.nEndMin, x.nEndSec);
    return text;
}

// A state or mode without a name is written as an empty text; a method as
// the stored value less one (none: -1).
void PacketAccessControl(const tagCFG_ACCESS_EVENT_INFO& a, Json::Value& t)
{
    // Name, State, Mode, EnableMode and SnapshotEnable have no presence flag and are written for
    // every record. The other keys depend on their flags.
    writeText(t["Name"], a.szName);
    // The range check guards the table lookup, since parsing stores -1 for an unknown word and a
    // caller may pass any number.
    t["State"] = a.emState >= 0 && a.emState <= 2 ? kDoorStates[a.emState] : "";
    t["Mode"] = a.emMode >= 0 && a.emMode <= 2 ? kDoorModes[a.emMode] : "";
    t["EnableMode"] = static_cast<Json::UInt>(a.nEnableMode);
    t["SnapshotEnable"] = a.bSnapshotEnable != 0;
    if (a.abMethod) {
        // Widened before the subtraction, so the smallest 32-bit value can't overflow. A stored 12
        // is written as 11.
        t["Method"] = static_cast<Json::Int64>(a.emMethod) - 1;
    }
    // A cleared flag leaves the key out of the object altogether, rather than writing a zero.
    if (a.abUnlockHoldInterval) {
        t["UnlockHoldInterval"] = a.nUnlockHoldInterval;
    }
    if (a.abCloseTimeout) {
        t["CloseTimeout"] = a.nCloseTimeout;
    }
    if (a.abOpenAlwaysTime) {
        t["OpenAlwaysTime"] = a.nOpenAlwaysTime;
    }
    if (a.abHolidayTime) {
        t["HolidayTime"] = a.nHolidayTime;
    }
    if (a.abBreakInAlarmEnable) {
        // The comparison turns the byte into a JSON true or false; assigning the byte itself would
        // write a number.
        t["BreakInAlarmEnable"] = a.bBreakInAlarmEnable != 0;
    }
    if (a.abRepeatEnterAlarm) {
        t["RepeatEnterAlarm"] = a.bRepeatEnterAlarm != 0;
    }
    if (a.abDoorNotClosedAlarmEnable) {
        t["DoorNotClosedAlarmEnable"] = a.bDoorNotClosedAlarmEnable != 0;
    }
    if (a.abDuressAlarmEnable) {
        t["DuressAlarmEnable"] = a.bDuressAlarmEnable != 0;
    }
    if (a.abSensorEnable) {
        t["SensorEnable"] = a.bSensorEnable != 0;
    }
    if (a.abRemoteCheck) {
        t["RemoteCheck"] = a.bRemoteCheck != 0;
    }
    if (a.abCloseCheckSensor) {
        t["CloseCheckSensor"] = a.bCloseCheckSensor != 0;
    }
    if (a.abTimeSchedule) {
        Json::Value& week = t["TimeSchedule"];
        // The whole 7 by 4 grid is written, even if parsing filled less of it. A zeroed section
        // comes out as "00:00:00-00:00:00" with method -1.
        for (Json::ArrayIndex d = 0; d < 7; ++d) {
            for (Json::ArrayIndex s = 0; s < 4; ++s) {
                const tagCFG_DOOR_TIME_SECTION& x = a.stuTimeSchedule[d][s];
                // Indexing a null value turns it into an array and adds the element, so the days
                // and sections need no setup.
                Json::Value& e = week[d][s];
                e["TimeSection"] = sectionText(x);
                e["Method"] = static_cast<Json::Int64>(x.emMethod) - 1;
            }
        }
    }
    if (a.abFirstEnter) {
        Json::Value& f = t["FirstEnter"];
        f["Enable"] = a.stuFirstEnter.bEnable != 0;
        // Other values have no word, so the "Status" key is left out and the group still carries
        // "Enable" and "Time".
        if (a.stuFirstEnter.emStatus == 1 || a.stuFirstEnter.emStatus == 2) {
            f["Status"] = a.stuFirstEnter.emStatus == 1 ? "KeepOpen" : "Normal";
        }
        f["Time"] = a.stuFirstEnter.nTime;
    }
    if (a.abRemoteDetail) {
        t["RemoteDetail"]["TimeOut"] = a.stuRemoteDetail.nTimeOut;
        t["RemoteDetail"]["TimeOutDoorStatus"] = a.stuRemoteDetail.bTimeOutDoorStatus ? "Open" : "Close";
    }
    if (a.abHandicap) {
        t["Handicap"]["UnlockHoldInterval"] = a.stuHandicap.nUnlockHoldInterval;
        t["Handicap"]["CloseTimeout"] = a.stuHandicap.nCloseTimeout;
    }
    if (a.abAutoRemoteCheck) {
        t["AutoRemoteCheck"]["Enable"] = a.stuAutoRemoteCheck.bEnable != 0;
        t["AutoRemoteCheck"]["Time"] = a.stuAutoRemoteCheck.nTime;
    }
}

}  // namespace

// Returns 1 with whole records of tagCFG_ACCESS_EVENT_INFO in out, or 0 for bad arguments or an
// unreadable text. On 0 returnedLength is not written.
int Access_Event_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    constexpr std::size_t S = sizeof(tagCFG_ACCESS_EVENT_INFO);
    // The pointer is tested before its first character is read. The buffer must hold at least one
    // full record.
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < S) {
        return 0;
    }
    Json::Value root;
    if (!readReply(text, root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // A reply without a table is a success with no records: the length is set to 0 and out is left
    // alone.
    if (table.isNull()) {
        setLength(returnedLength, 0);
        return 1;
    }
    const long long n = readRecords(table, out, outLength, S, [](const Json::Value& v, void* r) {
        ParseAccessControl(v, *static_cast<tagCFG_ACCESS_EVENT_INFO*>(r));
    });
    // A negative result leaves returnedLength unwritten though the call still returns 1, so a
    // caller should set it beforehand.
    if (n >= 0) {
        // The length is in bytes, not in records: two doors give twice the struct's size.
        setLength(returnedLength, static_cast<std::size_t>(n) * S);
    }
    return 1;
}

// A null or short input is refused: a "null" table would wipe the door's
// configuration on the device.
int Access_Event_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    constexpr std::size_t S = sizeof(tagCFG_ACCESS_EVENT_INFO);
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < S) {
        return 0;
    }
    // The flag before the callback is false for a buffer of exactly one record and true for a
    // longer one, so the input length affects the form of the result and not just its size.
    const Json::Value value = writeRecords(in, inLength, S, inLength != S, [](const void* r, Json::Value& v) {
        PacketAccessControl(*static_cast<const tagCFG_ACCESS_EVENT_INFO*>(r), v);
    });
    return writeKeep(value, out, outLength);
}

}  // namespace ConfigSdk
