// Small PTZ and enclosure settings given as one object or an array of them:
// idle motion ("IdleMotion"), standing time ("StandingTime") and enclosure
// schedules ("EnclosureTimeSchedule").
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/PtzFamily.h"
#include "netsdk/include/qxconfigsdk_ptz.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Converts three small configurations between JSON and fixed structures. Each public entry hands a
// reader or writer of one record to oneOrArrayParse or oneOrArrayPacket, which check the buffers,
// settle whether the JSON is one object or an array, and call it for each record. The readers
// leave a plain member alone when its key is absent, so values the caller put there beforehand
// survive a parse. The idle functions are stored as indexes into this table in both directions, so
// its order is part of the structure's meaning.
const char* const kIdleFunction[5] = {"None", "Preset", "Scan", "Tour", "Pattern"};

// An absent key leaves the member as the caller set it, which lets a caller preload defaults.
void idleInt(const Json::Value& v, const char* key, int32_t& member)
{
    if (detail::Present(v[key])) {
        member = v[key].asInt();
    }
}

// Same rule as idleInt; a present key stores exactly 1 or 0 in the byte.
void idleBool(const Json::Value& v, const char* key, uint8_t& member)
{
    if (detail::Present(v[key])) {
        member = v[key].asBool() ? 1 : 0;
    }
}

// One object fills record 0; an array fills records while elements remain
// and a whole record fits. Nothing is cleared first.
template <typename T>
int oneOrArrayParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength,
                    void (*read)(const Json::Value&, T&))
{
    Json::Value root;
    // The object branch writes records[0] with no further size test, so it rests on this call for
    // the room of one record.
    if (!detail::OpenFixed(text, out, outLength, sizeof(T), root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    auto* records = static_cast<T*>(out);
    if (t.type() == Json::objectValue) {
        read(t, records[0]);
        detail::SetReturned(returnedLength, sizeof(T));
        return 1;
    }
    // A null or scalar table is refused, and the returned length is then not written.
    if (t.type() != Json::arrayValue) {
        return 0;
    }
    // With 12-byte records, 30 bytes of room and 5 elements, 30 / 12 gives n = 2 and a returned
    // length of 24; the other three elements are dropped without an error. An empty array succeeds
    // with a length of 0.
    const std::size_t n = std::min<std::size_t>(t.size(), outLength / sizeof(T));
    for (std::size_t i = 0; i < n; ++i) {
        read(t[static_cast<Json::ArrayIndex>(i)], records[i]);
    }
    detail::SetReturned(returnedLength, n * sizeof(T));
    return 1;
}

// The input length alone picks the JSON shape: exactly one record becomes an object, anything
// longer an array. With 12-byte records, 12 bytes give an object, 24 give an array of two, and 30
// also give two because the incomplete tail is ignored.
template <typename T>
int oneOrArrayPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength,
                     void (*write)(const T&, Json::Value&))
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(T)) {
        return 0;
    }
    const auto* records = static_cast<const T*>(in);
    Json::Value doc;
    if (inLength == sizeof(T)) {
        write(records[0], doc);
    } else {
        doc = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < inLength / sizeof(T); ++i) {
            // Indexing doc creates the element, and the writer fills it in place through the
            // reference.
            write(records[i], doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength);
}

}  // namespace

// Case does not matter, so "TOUR" gives 3. A word outside the table gives 0, the same as "None".
int32_t TransIdleFunctionStr2EM(const Json::Value& v)
{
    for (int32_t i = 0; i < 5; ++i) {
        if (strcasecmp(v.asCString(), kIdleFunction[i]) == 0) {
            return i;
        }
    }
    return 0;
}

// A number outside the table becomes an empty string rather than an error: 7 is written as "" and
// TransIdleFunctionStr2EM turns that back into 0.
const char* TransIdleFunctionEM2Str(int32_t function)
{
    return function >= 0 && function < 5 ? kIdleFunction[function] : "";
}

void IdleMotionParse_Single(const Json::Value& v, tagCFG_IDLE_MOTION_INFO& m)
{
    idleBool(v, "Enable", m.bEnable);
    idleInt(v, "Timer", m.nTimer);
    // The key's presence is tested here because the conversion returns 0 for an unknown word;
    // without the test an absent key could not be told from "None".
    if (detail::Present(v["Function"])) {
        m.emFunction = TransIdleFunctionStr2EM(v["Function"]);
    }
    idleInt(v, "PresetId", m.nPresetId);
    idleInt(v, "ScanId", m.nScanId);
    idleInt(v, "TourId", m.nTourId);
    idleInt(v, "PatternId", m.nPatternId);
}

void IdleMotionPacket_Single(const tagCFG_IDLE_MOTION_INFO& m, Json::Value& v)
{
    v["Enable"] = m.bEnable != 0;
    v["Timer"] = m.nTimer;
    v["Function"] = TransIdleFunctionEM2Str(m.emFunction);
    v["PresetId"] = m.nPresetId;
    v["ScanId"] = m.nScanId;
    v["TourId"] = m.nTourId;
    v["PatternId"] = m.nPatternId;
}

void StandingTimeParse_Single(const Json::Value& v, tagCFG_STANDING_TIME_INFO& s)
{
    idleBool(v, "Enable", s.bEnable);
    idleInt(v, "Upperlimit", s.nUpperlimit);
    idleInt(v, "Interval", s.nInterval);
}

void StandingTimePacket_Single(const tagCFG_STANDING_TIME_INFO& s, Json::Value& v)
{
    v["Enable"] = s.bEnable != 0;
    v["Upperlimit"] = s.nUpperlimit;
    v["Interval"] = s.nInterval;
}

void EnclosureTimeScheduleParse_Single(const Json::Value& v, tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO& s)
{
    // Shared by the array form and the single-object form of "Enclosure" below.
    auto readOne = [](const Json::Value& e, tagCFG_ENCLOSURE_SCHEDULE_ENTRY& entry) {
        idleInt(e, "EnclosureID", entry.nEnclosureID);
        if (detail::Present(e["TimeSchedule"])) {
            // The schedule is passed as a pointer to its first cell, so 8 and 6 are what tells the
            // helper the grid's shape; they must follow the member's dimensions.
            GetJsonTimeSchedule(e["TimeSchedule"], &entry.stuSchedule[0][0], 8, 6);
        }
    };
    const Json::Value& list = v["Enclosure"];
    if (list.type() == Json::arrayValue) {
        // A list of 200 enclosures sets the count to 128 and the rest are not read.
        s.nEnclosureNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(list.size(), 128));
        for (int i = 0; i < s.nEnclosureNum; ++i) {
            readOne(list[i], s.stuEnclosures[i]);
        }
    } else if (list.type() == Json::objectValue) {
        s.nEnclosureNum = 1;
        readOne(list, s.stuEnclosures[0]);
    } else {
        // The count is set in all three branches, so unlike the plain members it never keeps an
        // earlier value. The entries themselves are left as they were.
        s.nEnclosureNum = 0;
    }
    detail::TextIfPresent(v["Version"], s.szVersion);
}

void EnclosureTimeSchedulePacket_Single(const tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO& s, Json::Value& v)
{
    // Only the upper end is cut here; a negative count passes through and is caught by the next
    // test.
    const int n = std::min(s.nEnclosureNum, 128);
    // Without enclosures nothing is written, "Version" included, and the value stays as it was
    // handed in.
    if (n < 1) {
        return;
    }
    for (int i = 0; i < n; ++i) {
        Json::Value& e = v["Enclosure"][i];
        e["EnclosureID"] = s.stuEnclosures[i].nEnclosureID;
        SetJsonTimeSchedule(e["TimeSchedule"], &s.stuEnclosures[i].stuSchedule[0][0], 8, 6);
    }
    v["Version"] = detail::Str(s.szVersion);
}

int IdleMotionParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return oneOrArrayParse<tagCFG_IDLE_MOTION_INFO>(text, out, outLength, returnedLength, IdleMotionParse_Single);
}

int IdleMotionPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return oneOrArrayPacket<tagCFG_IDLE_MOTION_INFO>(in, inLength, out, outLength, IdleMotionPacket_Single);
}

int StandingTimeParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return oneOrArrayParse<tagCFG_STANDING_TIME_INFO>(text, out, outLength, returnedLength, StandingTimeParse_Single);
}

int StandingTimePacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return oneOrArrayPacket<tagCFG_STANDING_TIME_INFO>(in, inLength, out, outLength, StandingTimePacket_Single);
}

int EnclosureTimeScheduleParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return oneOrArrayParse<tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO>(text, out, outLength, returnedLength,
                                                                 EnclosureTimeScheduleParse_Single);
}

int EnclosureTimeSchedulePacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return oneOrArrayPacket<tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO>(in, inLength, out, outLength,
                                                                  EnclosureTimeSchedulePacket_Single);
}

}  // namespace ConfigSdk
