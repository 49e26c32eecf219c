// Shared readers and writers of recurring JSON shapes of the device protocol
// (rectangles, points, colours, date-times, name tables, GPS status, ranges)
// and of detected objects, face-database persons and recognition candidates.
// None keeps state or takes a lock; any thread may call them. A missing member
// reads as null, and null reads as 0, false or the empty text.
//
// Times: a "UTC" number of the protocol is broken down in UTC, and a NET_TIME
// goes back to seconds in UTC as well, so the two directions are exact inverses
// whatever the process's time zone.
//
// Picture paths: readers allocate QX_PIC_INFO::pszFilePath with new[]. The
// holder of the record owns it and releases it with the Release* functions
// below (records start zeroed; a reader replaces and frees a path it finds).
#pragma once

#include "netsdk/include/qxnetsdk_requests.h"
#include "netsdk/transport/platform/JsonValue.h"

#include <cstdint>
#include <string>

// --- geometry and colour
int GetJsonRect(const NetSDK::Json::Value& v, QX_RECT& r);
int GetJsonRect_tmp(const NetSDK::Json::Value& v, tagCFG_RECT& r);
int GetJsonPoint(const NetSDK::Json::Value& v, QX_POINT& p);
int SetJsonColor_tmp(NetSDK::Json::Value& v, const tagCFG_RGBA& c);
int GetJsonColor_tmp(const NetSDK::Json::Value& v, tagCFG_RGBA& c);

// --- time
int GetJsonTime(const NetSDK::Json::Value& v, NET_TIME& t);
int SetJsonTime(NetSDK::Json::Value& v, const NET_TIME& t);
// Writes the packed time with its calendar year (stored count + 2000).
int SetJsonTime(NetSDK::Json::Value& v, const _QXDEVTIME& t);
NET_TIME GetNetTimeByUTCTimeNew(long seconds);
NET_TIME_EX GetNetTimeByUTCTime(long seconds);
// Seconds since 1970 of the six fields taken as UTC; 0 for times before 1970
// or that cannot be represented. Taken as local time they were not the
// inverse of the UTC breakdown above: a time read from a device turned back
// into seconds off by the zone's offset (and a wall time inside a
// daylight-saving gap into another second).
long GetUTCTimebyNetTimeNew(const NET_TIME& t);
long GetUTCTimebyNetTime(const NET_TIME_EX& t);

// Fields of the packed device time.
inline uint32_t QxDevTimeSecond(const _QXDEVTIME& t) { return t.value & 0x3Fu; }
inline uint32_t QxDevTimeMinute(const _QXDEVTIME& t) { return (t.value >> 6) & 0x3Fu; }
inline uint32_t QxDevTimeHour(const _QXDEVTIME& t) { return (t.value >> 12) & 0x1Fu; }
inline uint32_t QxDevTimeDay(const _QXDEVTIME& t) { return (t.value >> 17) & 0x1Fu; }
inline uint32_t QxDevTimeMonth(const _QXDEVTIME& t) { return (t.value >> 22) & 0x0Fu; }
inline uint32_t QxDevTimeYear(const _QXDEVTIME& t) { return ((t.value >> 26) & 0x3Fu) + 2000u; }

// --- names to numbers (case-insensitive; the last matching row wins; no match
// leaves n unchanged)
int GetJsonPlateColorType(const NetSDK::Json::Value& v, int& n);
int GetJsonVehicleType(const NetSDK::Json::Value& v, int& n);
int GetJsonVehicleColorType(const NetSDK::Json::Value& v, int& n);
int GetJsonPlateType(const NetSDK::Json::Value& v, int& n);
// Row names of the tables (for tests and writers); null past the end.
const char* PlateColorName(int row);
const char* PlateTypeName(int row);
const char* VehicleTypeName(int row);
const char* VehicleColorName(int row);

int ParseStorageError(const std::string& name);
void GetJsonLogType(const NetSDK::Json::Value& names, int* types, int max, int& count);
int ParseConfirmAction(const NetSDK::Json::Value& v, tagNET_MISSION_CONFIRM_TYPE& c);
// Caller type of a talk invitation: 1 when "Caller" is "Platform" (any case).
int TalkingCallerType(const NetSDK::Json::Value& event);
template <typename InviteInfo>
void ParseTalkingCallerType(const NetSDK::Json::Value& event, InviteInfo* info)
{
    if (info != nullptr) {
        info->emCaller = TalkingCallerType(event);
    }
}

// --- GPS
// [degrees, minutes, seconds] in millionths of a degree (single-precision
// sum, truncated), west and south (a negative degree count) negative; 0 for
// fewer than 3 elements.
int64_t TransLongitudetoInt(const NetSDK::Json::Value& v);
// The same as a 32-bit word (a negative value in two's complement).
uint32_t TransLongitudetoUInt(const NetSDK::Json::Value& v);
void ParseGPSStatusInfo(const NetSDK::Json::Value& status, _NET_GPS_STATUS_INFO* info);

// --- other
int deserialize_range(const NetSDK::Json::Value& v, tagRANGE& r);
long json_dimension(const NetSDK::Json::Value& v, unsigned long index);

// --- objects, persons, candidates
int ParseStrtoObject(const NetSDK::Json::Value& object, QX_MSG_OBJECT* out);
int ParseStrtoObject(const NetSDK::Json::Value& object, tagQX_MSG_OBJECT_EX* out);
void ParseColorsimilar(const NetSDK::Json::Value& v, unsigned char* out, int length);
int ActionToInt(const char* name);
void ParseImageInfo(const NetSDK::Json::Value& image, QX_PIC_INFO& out);
void ParsePersonInfo(const NetSDK::Json::Value& person, tagFACERECOGNITION_PERSON_INFO& out);
int PacketPersonInfo(NetSDK::Json::Value& out, const tagFACERECOGNITION_PERSON_INFO& person);
void ParseCandidate(const NetSDK::Json::Value& candidate, tagCANDIDATE_INFO& out);

void ReleasePicInfo(QX_PIC_INFO& pic);
void ReleaseObjectInfo(QX_MSG_OBJECT& object);
void ReleaseObjectInfo(tagQX_MSG_OBJECT_EX& object);
void ReleasePersonInfo(tagFACERECOGNITION_PERSON_INFO& person);
void ReleaseCandidateInfo(tagCANDIDATE_INFO& candidate);

// Copies a text value into a fixed field: zero-fills size bytes and copies at
// most size - 1 bytes; a non-text leaves the field empty. Returns 1 for a text.
int CopyJsonText(const NetSDK::Json::Value& v, char* field, int size);
// A fixed text field (read up to its NUL, never past size) as a JSON string.
void SetJsonText(NetSDK::Json::Value& v, const char* field, int size);
