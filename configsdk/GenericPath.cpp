/*
 * Converts between JSON configuration text and the caller's fixed-size records through one shared
 * parse and one shared packet function. Parsing checks the answer's result flag, takes its table
 * and hands the elements to a codec chosen by record type; packing runs a codec over the records
 * and writes the finished JSON as text. Generic ties a record type to its size, codecs and array
 * settings at compile time, and the named _Parse and _Packet functions just forward to it. The
 * shared functions keep nothing between calls: results go to the caller's buffers.
 */
#include "configsdk/GenericPath.h"

#include <algorithm>
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/NameTables.h"
#include "netsdk/requests/JsonParser.h"
#include "netsdk/requests/SerRadiometry.h"
#include "netsdk/requests/SerThermography.h"
#include "netsdk/requests/SerVideoAnalyse.h"
#include "netsdk/requests/SerVideoTalkHome.h"
#include "netsdk/transport/platform/SdkText.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

int CommonCfgParse_imp(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength,
                       ElementParser parse, std::size_t structureSize, int depth, bool array, bool clear)
{
    // At least one whole record has to fit. A refusal here comes before the clearing, so the
    // buffer keeps its contents.
    if (out == nullptr || parse == nullptr || structureSize == 0 || outLength < structureSize) {
        return 0;
    }
    // Clearing comes before the text is read, so an unreadable or refused answer leaves zeros and
    // not old data. It covers all outLength bytes, which also zeroes slots that get no element and
    // fields that a codec skips when their member is absent.
    if (clear) {
        std::memset(out, 0, outLength);
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !root["result"].asBool()) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    // The table is split into elements just when the name allows arrays and the dimension found is
    // exactly depth + 1: 1 for depth 0, 2 for depth 1. Otherwise the whole table goes to the codec
    // as a single record.
    const bool arrayForm = array && json_dimension(table, 0) == depth + 1;
    std::size_t count = arrayForm ? table.size() : 1;
    // Elements beyond the buffer are dropped without an error. With outLength 1000 and records of
    // 300 bytes, 1000 / 300 gives at most 3 records, and the last 100 bytes take none.
    count = std::min<std::size_t>(count, outLength / structureSize);
    auto* records = static_cast<unsigned char*>(out);
    std::size_t filled = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& element = arrayForm ? table[static_cast<Json::ArrayIndex>(i)] : table;
        if (element.isNull()) {
            continue;  // its slot stays as it was
        }
        // The slot follows the element's index, so a null element does not shift the later ones.
        // With 300-byte records and the middle one of three null, records land at offsets 0 and
        // 600 while filled ends at 600: it is the sum of converted records, not the end of the
        // last one. The codec's own result is not looked at.
        parse(element, records + i * structureSize);
        filled += structureSize;
    }
    // Added to what the caller passed (0, or a count of its own).
    if (returnedLength != nullptr) {
        *returnedLength += static_cast<unsigned int>(filled);
    }
    // Also reached when nothing was converted: a null table counts as success and adds 0 bytes.
    return 1;
}

// The reverse of CommonCfgParse_imp, without an envelope: the text holds the bare table. The depth
// has no influence here.
int CommonCfgPacket_imp(const void* in, unsigned int inLength, char* out, unsigned int outLength, ElementWriter write,
                        std::size_t structureSize, int /*depth*/, bool array)
{
    if (in == nullptr || out == nullptr || outLength == 0 || write == nullptr || structureSize == 0 ||
        inLength < structureSize) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value value;
    // Here inLength decides how many records are read, and a remainder smaller than a record is
    // ignored. With 300-byte records, 900 bytes give 3 and 599 bytes give 1.
    const std::size_t count = array ? inLength / structureSize : 1;
    const auto* records = static_cast<const unsigned char*>(in);
    for (std::size_t i = 0; i < count; ++i) {
        // A lone record is written as the value itself, not as an array of one, even for names
        // with the array form. From two records on, each becomes the array element of its index.
        Json::Value& target = count >= 2 ? value[static_cast<Json::ArrayIndex>(i)] : value;
        write(records + i * structureSize, target);
    }
    return WriteText(value, out, outLength);
}

// --- VTO basic information

bool deserialize(const Json::Value& in, tagCFG_VTO_BASIC_INFO& info)
{
    // An absent or null member leaves its field as it was, apart from the two enumerations below.
    // VtoPath sets Clear, so on that path such a field reads as zero.
    if (!in["Number"].isNull()) {
        GetJsonString(in["Number"], info.szNumber, sizeof(info.szNumber), true);
    }
    // Set to 0 first, so that a missing member and a number outside the accepted range end up the
    // same: 2 is kept, 4 becomes 0. emType follows the same pattern with 1 to 2.
    info.emDeviceType = 0;
    if (!in["DeviceType"].isNull()) {
        const int v = in["DeviceType"].asInt();
        if (v >= 1 && v <= 3) {
            info.emDeviceType = v;
        }
    }
    info.emType = 0;
    if (!in["Type"].isNull()) {
        const int v = in["Type"].asInt();
        if (v >= 1 && v <= 2) {
            info.emType = v;
        }
    }
    if (!in["AnalogVersion"].isNull()) {
        GetJsonString(in["AnalogVersion"], info.szAnalogVersion, sizeof(info.szAnalogVersion), true);
    }
    if (!in["FaceDetect"].isNull()) {
        info.bFaceDetect = in["FaceDetect"].asBool() ? 1 : 0;
    }
    if (!in["Position"].isNull()) {
        info.nPosition = in["Position"].asInt();
    }
    return true;
}

namespace {

// A caller's text field may lack its terminator: at most width bytes are read.
std::string fieldText(const char* field, std::size_t width)
{
    return std::string(field, strnlen(field, width));
}

}  // namespace

// Writes all six members whatever they hold. The enumerations go out as plain numbers; their range
// is checked in deserialize alone.
bool serialize(const tagCFG_VTO_BASIC_INFO& info, Json::Value& out)
{
    SetJsonString(out["Number"], fieldText(info.szNumber, sizeof(info.szNumber)).c_str(), true);
    out["DeviceType"] = static_cast<Json::Int>(info.emDeviceType);
    out["Type"] = static_cast<Json::Int>(info.emType);
    SetJsonString(out["AnalogVersion"], fieldText(info.szAnalogVersion, sizeof(info.szAnalogVersion)).c_str(), true);
    out["FaceDetect"] = info.bFaceDetect != 0;
    out["Position"] = static_cast<Json::Int>(info.nPosition);
    return true;
}

// --- GPS

bool deserialize(const Json::Value& in, tagCFG_GPS_INFO_ALL& info)
{
    // This codec walks the array itself, because GpsPath passes the whole table as one record.
    // Anything but an array counts as empty and still succeeds with nGps 0; 20 elements are cut to
    // 16, and nGps then says 16, so it matches the filled entries.
    const std::size_t count = std::min<std::size_t>(in.type() == Json::arrayValue ? in.size() : 0, 16);
    info.nGps = static_cast<int32_t>(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& e = in[static_cast<Json::ArrayIndex>(i)];
        tagCFG_GPS_INFO& g = info.stuGpsInfo[i];
        g.bEnable = e["Enable"].asBool() ? 1 : 0;
        g.nSampleInterval = e["SampleInterval"].asInt();
        g.nNotifyInterval = e["NotifyInterval"].asInt();
        g.bSyncTime = e["SyncTime"].asBool() ? 1 : 0;
        g.emCurMode = IndexOf(kPositioningMode, e["CurMode"].asCString());
        const Json::Value& modes = e["SupportModes"];
        // The same rule as for the outer list: the stored count is the capped one, here at most 5
        // modes and further down at most 3 platforms.
        const std::size_t nModes = std::min<std::size_t>(modes.type() == Json::arrayValue ? modes.size() : 0, 5);
        g.nSupportModes = static_cast<int32_t>(nModes);
        for (std::size_t m = 0; m < nModes; ++m) {
            g.emSupportModes[m] = IndexOf(kPositioningMode, modes[static_cast<Json::ArrayIndex>(m)].asCString());
        }
        GetJsonString(e["CurModule"], g.szCurModule, sizeof(g.szCurModule), true);
        g.bShowLocation = e["ShowLocation"].asBool() ? 1 : 0;
        g.nSaveDays = e["SaveDays"].asInt();
        const Json::Value& platforms = e["TransferPlatform"];
        const std::size_t nPlatforms =
            std::min<std::size_t>(platforms.type() == Json::arrayValue ? platforms.size() : 0, 3);
        g.nTransferPlatform = static_cast<int32_t>(nPlatforms);
        for (std::size_t p = 0; p < nPlatforms; ++p) {
            g.emTransferPlatform[p] =
                IndexOf(kTransferPlatform, platforms[static_cast<Json::ArrayIndex>(p)].asCString());
        }
    }
    return true;
}

bool serialize(const tagCFG_GPS_INFO_ALL& info, Json::Value& out)
{
    // Counts from the caller are taken as unsigned and capped at the capacity.
    const uint32_t count = std::min<uint32_t>(static_cast<uint32_t>(info.nGps), 16);
    // With a count of 0 the loop does not run and out stays as it was passed in, so no empty array
    // is made at this level.
    for (uint32_t i = 0; i < count; ++i) {
        const tagCFG_GPS_INFO& g = info.stuGpsInfo[i];
        Json::Value& e = out[static_cast<Json::ArrayIndex>(i)];  // built in place
        e["Enable"] = g.bEnable != 0;
        e["SampleInterval"] = static_cast<Json::Int>(g.nSampleInterval);
        e["NotifyInterval"] = static_cast<Json::Int>(g.nNotifyInterval);
        e["SyncTime"] = g.bSyncTime != 0;
        e["CurMode"] = TextOf(kPositioningMode, g.emCurMode);
        Json::Value& modes = e["SupportModes"];
        // Made an array before anything is appended, so a count of 0 writes an empty list and not
        // a null member. TransferPlatform is prepared the same way.
        modes = Json::Value(Json::arrayValue);
        const uint32_t nModes = std::min<uint32_t>(static_cast<uint32_t>(g.nSupportModes), 5);
        for (uint32_t m = 0; m < nModes; ++m) {
            modes.append(TextOf(kPositioningMode, g.emSupportModes[m]));
        }
        SetJsonString(e["CurModule"], fieldText(g.szCurModule, sizeof(g.szCurModule)).c_str(), true);
        e["ShowLocation"] = g.bShowLocation != 0;
        e["SaveDays"] = static_cast<Json::Int>(g.nSaveDays);
        Json::Value& platforms = e["TransferPlatform"];
        platforms = Json::Value(Json::arrayValue);
        const uint32_t nPlatforms = std::min<uint32_t>(static_cast<uint32_t>(g.nTransferPlatform), 3);
        for (uint32_t p = 0; p < nPlatforms; ++p) {
            platforms.append(TextOf(kTransferPlatform, g.emTransferPlatform[p]));
        }
    }
    return true;
}

// --- the adapters: one element codec per record type

template <typename T>
struct CommonCfgParse {
    // Taking the record as void* gives each record type the same function signature, which lets
    // CommonCfgParse_imp stay an ordinary function working through a pointer. The two using lines
    // put the global codecs and those of ConfigSdk into one overload set; without them, the
    // ConfigSdk names would hide the global ones from ordinary lookup.
    static bool deserialize_imp(const Json::Value& in, void* record)
    {
        using ::deserialize;
        using ConfigSdk::deserialize;
        return deserialize(in, *static_cast<T*>(record)) != 0;
    }
};
template <typename T>
struct CommonCfgPacket {
    static bool serialize_imp(const void* record, Json::Value& out)
    {
        using ::serialize;
        using ConfigSdk::serialize;
        return serialize(*static_cast<const T*>(record), out) != 0;
    }
};

// This and the following specializations must stay ahead of the code that uses their paths: C++
// requires a specialization to be declared before the first use that would instantiate the general
// template. VTO and GPS specialize parsing only; their packing goes through the general
// CommonCfgPacket.
template <>
struct CommonCfgParse<tagCFG_VTO_BASIC_INFO> {
    static bool deserialize_imp(const Json::Value& in, void* record)
    {
        deserialize(in, *static_cast<tagCFG_VTO_BASIC_INFO*>(record));
        return true;
    }
};
template <>
struct CommonCfgParse<tagCFG_GPS_INFO_ALL> {
    static bool deserialize_imp(const Json::Value& in, void* record)
    {
        deserialize(in, *static_cast<tagCFG_GPS_INFO_ALL*>(record));
        return true;
    }
};
// A record with a single converted member, so its codec sits right in the adapters, in both
// directions, and needs no deserialize or serialize overload.
template <>
struct CommonCfgParse<tagCFG_LOCATION_VER_INFO> {
    static bool deserialize_imp(const Json::Value& in, void* record)
    {
        static_cast<tagCFG_LOCATION_VER_INFO*>(record)->nVersion = in["Version"].asUInt();
        return true;
    }
};
template <>
struct CommonCfgPacket<tagCFG_LOCATION_VER_INFO> {
    static bool serialize_imp(const void* record, Json::Value& out)
    {
        out["Version"] = static_cast<Json::UInt>(static_cast<const tagCFG_LOCATION_VER_INFO*>(record)->nVersion);
        return true;
    }
};

// Per-name parameters: array form, its depth, clearing.
template <typename T, bool Array, int Depth, bool Clear>
struct Generic {
    // Size and codec both come from T, so the stride through the buffer always agrees with the
    // type the codec casts to.
    static int parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
    {
        return CommonCfgParse_imp(text, out, outLength, returnedLength, &CommonCfgParse<T>::deserialize_imp, sizeof(T),
                                  Depth, Array, Clear);
    }
    static int packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
    {
        return CommonCfgPacket_imp(in, inLength, out, outLength, &CommonCfgPacket<T>::serialize_imp, sizeof(T), Depth,
                                   Array);
    }
};

using ThermographyPath = Generic<tagCFG_THERMOGRAPHY_INFO, true, 1, true>;
using ThermometryRulePath = Generic<tagCFG_RADIOMETRY_RULE_INFO, true, 1, true>;
using StatisticsPath = Generic<tagCFG_TEMP_STATISTICS_INFO, true, 1, true>;
using HeatImagingPath = Generic<tagCFG_THERMOMETRY_INFO, false, 0, true>;
using TsPointPath = Generic<tagCFG_TSPOINT_INFO, false, 0, true>;
using VthNumberPath = Generic<tagCFG_VTH_NUMBER_INFO, false, 0, true>;
using MosaicPath = Generic<tagCFG_TRAFFIC_SNAP_MOSAIC_INFO, true, 0, true>;
using ScenePath = Generic<tagCFG_SCENE_SNAPSHOT_RULE_INFO, false, 0, true>;
using GpsPath = Generic<tagCFG_GPS_INFO_ALL, false, 0, true>;
using VtoPath = Generic<tagCFG_VTO_BASIC_INFO, false, 0, true>;
using LocationPath = Generic<tagCFG_LOCATION_VER_INFO, false, 0, true>;

// An array path with depth 0: a table of dimension 1 is split, one record per element.
int TrafficSnapMosaic_Parse(const char* t, void* o, unsigned int l, unsigned int* r)
{
    return MosaicPath::parse(t, o, l, r);
}
int TrafficSnapMosaic_Packet(const void* i, unsigned int n, char* o, unsigned int l)
{
    return MosaicPath::packet(i, n, o, l);
}
int SceneSnapShotWithRule_Parse(const char* t, void* o, unsigned int l, unsigned int* r)
{
    return ScenePath::parse(t, o, l, r);
}
int SceneSnapShotWithRule_Packet(const void* i, unsigned int n, char* o, unsigned int l)
{
    return ScenePath::packet(i, n, o, l);
}
// Not an array path, although the table is a list: one tagCFG_GPS_INFO_ALL holds all entries. The
// buffer must therefore fit that whole record even when a single entry is expected.
int GPS_Parse(const char* t, void* o, unsigned int l, unsigned int* r)
{
    return GpsPath::parse(t, o, l, r);
}
int GPS_Packet(const void* i, unsigned int n, char* o, unsigned int l)
{
    return GpsPath::packet(i, n, o, l);
}
int VTOBasicInfo_Parse(const char* t, void* o, unsigned int l, unsigned int* r)
{
    return VtoPath::parse(t, o, l, r);
}
int VTOBasicInfo_Packet(const void* i, unsigned int n, char* o, unsigned int l)
{
    return VtoPath::packet(i, n, o, l);
}
int GPSLocationVersion_Parse(const char* t, void* o, unsigned int l, unsigned int* r)
{
    return LocationPath::parse(t, o, l, r);
}
int GPSLocationVersion_Packet(const void* i, unsigned int n, char* o, unsigned int l)
{
    return LocationPath::packet(i, n, o, l);
}

// Defines both directions of a name from one path, so the two cannot end up with different record
// types. The expansions must match the declarations in the header.
#define TALVO_GENERIC_PAIR(name, path)                                         \
    int name##_Parse(const char* t, void* o, unsigned int l, unsigned int* r) \
    {                                                                          \
        return path::parse(t, o, l, r);                                        \
    }                                                                          \
    int name##_Packet(const void* i, unsigned int n, char* o, unsigned int l)  \
    {                                                                          \
        return path::packet(i, n, o, l);                                       \
    }
// The first three paths split tables of dimension 2 (depth 1) into records; the last three treat
// the table as one record.
TALVO_GENERIC_PAIR(ThermographyOptions, ThermographyPath)
TALVO_GENERIC_PAIR(ThermometryRule, ThermometryRulePath)
TALVO_GENERIC_PAIR(TemperatureStatistics, StatisticsPath)
TALVO_GENERIC_PAIR(HeatImagingThermometry, HeatImagingPath)
TALVO_GENERIC_PAIR(TSPoint, TsPointPath)
TALVO_GENERIC_PAIR(VTHNumberInfo, VthNumberPath)
#undef TALVO_GENERIC_PAIR

}  // namespace ConfigSdk
