// The traffic camera's device-wide settings ("TrafficGlobal"): the codes of
// the 28 violation kinds with their speeding bands, the list switches,
// priorities, naming formats, calibration, address and transfer policy, and
// the three tables keyed by the 69 traffic events (support-mode masks, lane
// check switches, violation schedules).
#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

#include "configsdk/CodecEntries.h"
#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/SingleRecord.h"
#include "configsdk/TrafficFamily.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Converts the device-wide traffic settings between JSON and one large record. readGlobal and
// writeGlobal walk kViolationKinds and reach each kind's members by byte offset, so a violation
// kind is described by one row. The support masks, lane checks and schedules are keyed by
// g_szTrafficEventKeys, whose index also selects the entry in the record. Members starting with
// "ab" remember that a key was present: the reader sets them and the writer leaves the key out
// while they are 0. The values here choose how readGlobal takes a kind's code: through codeRead,
// as plain text, or not at all.
enum class CodeRead : uint8_t { String, Text, None };

// One row ties a JSON name to its places in the record. Related keys are built by appending to
// key: "OverSpeed" leads to "OverSpeedDesc" and "OverSpeedConfig". The offsets count bytes from
// the start of tagCFG_TRAFFICGLOBAL_INFO; absent members use -1 because 0 is itself a possible
// offset.
struct ViolationKind {
    const char* key;
    int32_t code;
    int32_t desc;
    int32_t show;   // -1: none
    int32_t bands;  // -1: none
    // Affects reading only; writeGlobal writes the code of every kind whatever this says.
    CodeRead read;
};

// The 28 violation kinds of "ViolationCode" with their members.
#define TG_OFF(m) static_cast<int32_t>(offsetof(tagCFG_TRAFFICGLOBAL_INFO, m))
// An offset carries no type or size, so the compiler can't notice a wrong member in a row. The
// code that uses the rows assumes 16 bytes for a code, 64 for a description or show name, and five
// tagOVERSPEED_INFO for bands; a new row has to meet these sizes.
const ViolationKind kViolationKinds[28] = {
    {"Retrograde", TG_OFF(szRetrograde), TG_OFF(szRetrogradeDesc), TG_OFF(szRetrogradeShowName), -1, CodeRead::String},
    {"RetrogradeHighway", TG_OFF(szRetrogradeHighway), TG_OFF(szRetrogradeHighwayDesc), -1, -1, CodeRead::String},
    {"RunRedLight", TG_OFF(szRunRedLight), TG_OFF(szRunRedLightDesc), -1, -1, CodeRead::String},
    {"CrossLane", TG_OFF(szCrossLane), TG_OFF(szCrossLaneDesc), TG_OFF(szCrossLaneShowName), -1, CodeRead::String},
    {"TurnLeft", TG_OFF(szTurnLeft), TG_OFF(szTurnLeftDesc), -1, -1, CodeRead::String},
    {"TurnRight", TG_OFF(szTurnRight), TG_OFF(szTurnRightDesc), -1, -1, CodeRead::String},
    {"U-Turn", TG_OFF(szUTurn), TG_OFF(szUTurnDesc), TG_OFF(szUTurnShowName), -1, CodeRead::String},
    {"Jam", TG_OFF(szJam), TG_OFF(szJamDesc), -1, -1, CodeRead::String},
    {"Parking", TG_OFF(szParking), TG_OFF(szParkingDesc), TG_OFF(szParkingShowName), -1, CodeRead::String},
    {"OverSpeed", TG_OFF(szOverSpeed), TG_OFF(szOverSpeedDesc), -1, TG_OFF(stOverSpeedConfig), CodeRead::String},
    {"OverSpeedHighway", TG_OFF(szOverSpeedHighway), TG_OFF(szOverSpeedHighwayDesc), -1, TG_OFF(stOverSpeedHighwayConfig), CodeRead::String},
    {"UnderSpeed", TG_OFF(szUnderSpeed), TG_OFF(szUnderSpeedDesc), -1, TG_OFF(stUnderSpeedConfig), CodeRead::String},
    {"OverLine", TG_OFF(szOverLine), TG_OFF(szOverLineDesc), TG_OFF(szOverLineShowName), -1, CodeRead::String},
    {"OverYellowLine", TG_OFF(szOverYellowLine), TG_OFF(szOverYellowLineDesc), -1, -1, CodeRead::String},
    {"YellowInRoute", TG_OFF(szYellowInRoute), TG_OFF(szYellowInRouteDesc), -1, -1, CodeRead::String},
    {"WrongRoute", TG_OFF(szWrongRoute), TG_OFF(szWrongRouteDesc), -1, -1, CodeRead::String},
    {"DrivingOnShoulder", TG_OFF(szDrivingOnShoulder), TG_OFF(szDrivingOnShoulderDesc), -1, -1, CodeRead::String},
    {"Passing", TG_OFF(szPassing), TG_OFF(szPassingDesc), -1, -1, CodeRead::String},
    {"NoPassing", TG_OFF(szNoPassing), TG_OFF(szNoPassingDesc), -1, -1, CodeRead::String},
    {"FakePlate", TG_OFF(szFakePlate), TG_OFF(szFakePlateDesc), -1, -1, CodeRead::String},
    {"ParkingSpaceParking", TG_OFF(szParkingSpaceParking), TG_OFF(szParkingSpaceParkingDesc), -1, -1, CodeRead::None},
    {"ParkingSpaceNoParking", TG_OFF(szParkingSpaceNoParking), TG_OFF(szParkingSpaceNoParkingDesc), -1, -1, CodeRead::None},
    {"WithoutSafeBelt", TG_OFF(szWithoutSafeBelt), TG_OFF(szWithoutSafeBeltDesc), TG_OFF(szWithoutSafeBeltShowName), -1, CodeRead::Text},
    {"DriverSmoking", TG_OFF(szDriverSmoking), TG_OFF(szDriverSmokingDesc), TG_OFF(szDriverSmokingShowName), -1, CodeRead::Text},
    {"DriverCalling", TG_OFF(szDriverCalling), TG_OFF(szDriverCallingDesc), TG_OFF(szDriverCallingShowName), -1, CodeRead::Text},
    {"Backing", TG_OFF(szBacking), TG_OFF(szBackingDesc), TG_OFF(szBackingShowName), -1, CodeRead::String},
    {"VehicleInBusRoute", TG_OFF(szVehicleInBusRoute), TG_OFF(szVehicleInBusRouteDesc), TG_OFF(szVehicleInBusRouteShowName), -1, CodeRead::String},
    {"PedestrianRunRedLight", TG_OFF(szPedestrianRunRedLight), TG_OFF(szPedestrianRunRedLightDesc), TG_OFF(szPedestrianRunRedLightShowName), -1, CodeRead::Text},
};
#undef TG_OFF

// The position of a key is the position of its entry in the three event tables:
// "TrafficRunRedLight" is index 3 and belongs to entry 3. Inserting or moving a key therefore
// shifts the data of the keys behind it. The spelling counts as well, since these exact texts,
// "TrafficPedestrain" among them, are looked up and written.
const char* const g_szTrafficEventKeys[69] = {
    "TrafficGate", "TrafficJunction", "TrafficTollGate", "TrafficRunRedLight",
    "TrafficRunYellowLight", "TrafficOverLine", "TrafficOverYellowLine", "TrafficRetrograde",
    "TrafficTurnLeft", "TrafficTurnRight", "TrafficU_Turn", "TrafficCrossLane",
    "TrafficParking", "TrafficJam", "TrafficIdle", "TrafficWaitingArea",
    "TrafficUnderSpeed", "TrafficOverSpeed", "TrafficWrongRoute", "TrafficYellowInRoute",
    "TrafficVehicleInRoute", "TrafficControl", "TrafficObjectAlarm", "TrafficAccident",
    "TrafficStay", "TrafficPedestrainPriority", "TrafficPedestrain", "TrafficThrow",
    "TrafficVehicleInBusRoute", "TrafficBacking", "TrafficOverStopLine", "TrafficParkingOnYellowBox",
    "TrafficParkingSpaceParking", "TrafficParkingSpaceNoParking", "TrafficParkingSpaceOverLine", "ParkingSpaceDetection",
    "TrafficRestrictedPlate", "TrafficWithoutSafeBelt", "TrafficNoPassing", "VehicleAnalyse",
    "CrossLineDetection", "CrossFenceDetection", "CrossRegionDetection", "PasteDetection",
    "LeftDetection", "Preservation", "TakenAwayDetection", "StayDetection",
    "ParkingDetection", "WanderDetection", "MoveDetection", "TailDetection",
    "RioterDetection", "FightDetection", "RetrogradeDetection", "FireDetection",
    "SmokeDetection", "NumberStat", "VideoAbnormalDetection", "PrisonerRiseDetection",
    "FaceDetection", "FaceRecognition", "DensityDetection", "QueueDetection",
    "ClimbDetection", "LeaveDetection", "VehicleOnPoliceCar", "VehicleOnBus",
    "VehicleOnSchoolBus",
};

// Goes through char* so that the offset is counted in bytes. The result no longer knows the
// member's array size, which is why the callers pass 16 or 64 themselves.
char* globalText(tagCFG_TRAFFICGLOBAL_INFO& g, int32_t offset)
{
    return reinterpret_cast<char*>(&g) + offset;
}
// The const twin used by writeGlobal, which keeps the record read-only while the text is built.
const char* globalText(const tagCFG_TRAFFICGLOBAL_INFO& g, int32_t offset)
{
    return reinterpret_cast<const char*>(&g) + offset;
}

// The string read of a code: a boolean reads as "true" or "false", any other
// value that is no text as the empty text; at most 15 bytes.
void codeRead(const Json::Value& v, char* out)
{
    detail::Text(Json::Value(v.asString()), out, 16);
}

// Reads up to 5 bands into the array at bands; further list items are ignored. Each band has a
// percentage pair, lower bound first, and a code and description of its own.
void readBands(const Json::Value& list, tagOVERSPEED_INFO* bands)
{
    for (Json::ArrayIndex i = 0; i < list.size() && i < 5; ++i) {
        const Json::Value& b = list[i];
        const Json::Value& pct = b["SpeedingPercentage"];
        // A missing pair yields null for both positions, so the bounds already in the record
        // remain. Lower and upper are tested separately, and a pair with just one number updates
        // just that bound.
        if (detail::Present(pct[0])) {
            bands[i].nSpeedingPercentageLower = pct[0].asInt();
        }
        if (detail::Present(pct[1])) {
            bands[i].nSpeedingPercentageUpper = pct[1].asInt();
        }
        if (detail::Present(b["Code"])) {
            codeRead(b["Code"], bands[i].szCode);
        }
        parseStrtoUtf8(b["Description"], bands[i].szDescription, sizeof bands[i].szDescription);
    }
}

// Writes one band list (despite its name): a band's upper bound is the next
// band's lower bound; the last band written ends at -1.
void parseSpeedingPercentage(Json::Value& list, const tagOVERSPEED_INFO* bands)
{
    for (int i = 0; i < 5; ++i) {
        Json::Value& b = list[i];
        b["Code"] = detail::Str(bands[i].szCode);
        b["Description"] = detail::Str(bands[i].szDescription);
        b["SpeedingPercentage"][0] = bands[i].nSpeedingPercentageLower;
        // A lower bound of 0 in the following band marks the end of the list. Lower bounds 10, 20,
        // 50, 0 write [10, 20], [20, 50] and [50, -1], then stop. The test for i == 4 has to come
        // first, since there is no sixth band to look at. The first band is written in any case.
        if (i == 4 || bands[i + 1].nSpeedingPercentageLower == 0) {
            b["SpeedingPercentage"][1] = -1;
            return;
        }
        b["SpeedingPercentage"][1] = bands[i + 1].nSpeedingPercentageLower;
    }
}

// Views a table of named members as an array, so that index i of g_szTrafficEventKeys can pick its
// entry. This relies on the table being 69 consecutive members of type Entry in the order of the
// keys; a change to such a struct has to keep that layout.
template <typename Table, typename Entry>
Entry* eventEntries(Table* t)
{
    return reinterpret_cast<Entry*>(t);
}

}  // namespace

// Reads one week of sections and its switch. Returns 0 without touching anything when there is no
// target or the value is null, otherwise 1, even if neither key was found.
int GetTrafficTimeSchedule(const Json::Value& v, tagTimeScheduleInfo* info)
{
    if (info == nullptr || v.isNull()) {
        return 0;
    }
    const Json::Value& days = v["TimeSchedule"];
    // The limits are this schedule's 7 days of 6 sections. A slot that is no string is passed over
    // and leaves its section unchanged, and the slots after it are still read.
    for (Json::ArrayIndex d = 0; d < days.size() && d < 7; ++d) {
        for (Json::ArrayIndex s = 0; s < days[d].size() && s < 6; ++s) {
            if (days[d][s].isString()) {
                getTimeScheduleFromStr(info->stuTimeSection[d][s], days[d][s].asCString());
            }
        }
    }
    if (detail::Present(v["Enable"])) {
        info->bEnable = v["Enable"].asBool() ? 1 : 0;
    }
    return 1;
}

// Writes what GetTrafficTimeSchedule reads. The sections are handed over as a flat run from the
// first element, so 7 and 6 have to match the declared dimensions of stuTimeSection.
int SetTrafficTimeSchedule(Json::Value& v, const tagTimeScheduleInfo* info)
{
    SetJsonTimeSchedule(v["TimeSchedule"], &info->stuTimeSection[0][0], 7, 6);
    v["Enable"] = info->bEnable != 0;
    return 1;
}

// Stores the masks of the events that the object names and marks them valid. An entry whose key is
// absent isn't reset, so bValid is meaningful only if the table was zeroed before; the parse rule
// of this configuration clears the whole buffer for that.
int ParseCheckMask(const Json::Value& v, tagTrafficEventCheckMask* table)
{
    if (table == nullptr) {
        return 0;
    }
    auto* e = eventEntries<tagTrafficEventCheckMask, tagTrafficEventCheckMaskEntry>(table);
    for (int i = 0; i < 69; ++i) {
        if (detail::Present(v[g_szTrafficEventKeys[i]])) {
            e[i].bValid = 1;
            e[i].nMask = v[g_szTrafficEventKeys[i]].asInt();
        }
    }
    return 1;
}

int PacketCheckMask(Json::Value& v, const tagTrafficEventCheckMask* table)
{
    if (table == nullptr) {
        return 0;
    }
    const auto* e = reinterpret_cast<const tagTrafficEventCheckMaskEntry*>(table);
    for (int i = 0; i < 69; ++i) {
        // Only marked entries get a key, so an event that was absent when read stays absent when
        // written, and a mask of 0 that was really sent is kept.
        if (e[i].bValid != 0) {
            v[g_szTrafficEventKeys[i]] = e[i].nMask;
        }
    }
    return 1;
}

// Same walk as ParseCheckMask, but the number is translated to an enumeration instead of being
// stored as it comes.
int ParseCheckInfo(const Json::Value& v, tagTrafficEventCheckInfo* table)
{
    if (table == nullptr) {
        return 0;
    }
    auto* e = eventEntries<tagTrafficEventCheckInfo, tagTrafficEventCheckInfoEntry>(table);
    for (int i = 0; i < 69; ++i) {
        const Json::Value& x = v[g_szTrafficEventKeys[i]];
        if (detail::Present(x)) {
            e[i].bValid = 1;
            const int n = x.asInt();
            // Shifted by one so that 0 can mean neither value: JSON 0 is stored as 1, JSON 1 as 2,
            // and any other number, such as 5, as 0. The entry is marked valid in all three cases.
            e[i].emCheck = n == 0 ? 1 : (n == 1 ? 2 : 0);
        }
    }
    return 1;
}

int PacketCheckInfo(Json::Value& v, const tagTrafficEventCheckInfo* table)
{
    if (table == nullptr) {
        return 0;
    }
    const auto* e = reinterpret_cast<const tagTrafficEventCheckInfoEntry*>(table);
    for (int i = 0; i < 69; ++i) {
        // Being valid isn't enough: an entry with emCheck 0 came from a number without a
        // counterpart, so it gets no key. The other two are shifted back, 2 to 1 and 1 to 0.
        if (e[i].bValid != 0 && (e[i].emCheck == 1 || e[i].emCheck == 2)) {
            v[g_szTrafficEventKeys[i]] = e[i].emCheck == 2 ? 1 : 0;
        }
    }
    return 1;
}

// Reads the lane switch, up to 32 lanes with an event table each, and one event table for the
// whole road.
int ParseMixModeConfig(const Json::Value& v, tagMIX_MODE_CONFIG* mix)
{
    if (mix == nullptr || v.isNull()) {
        return 0;
    }
    if (detail::Present(v["LaneDiffEnable"])) {
        mix->bLaneDiffEnable = v["LaneDiffEnable"].asBool() ? 1 : 0;
    }
    const Json::Value& lanes = v["Lane"];
    // If "Lane" is no array, the lane count and the lane tables stay as they are; the road table
    // below is read regardless.
    if (lanes.type() == Json::arrayValue) {
        mix->nLaneNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(lanes.size(), 32));
        for (int i = 0; i < mix->nLaneNum; ++i) {
            ParseCheckInfo(lanes[i], &mix->stuLaneCheck[i]);
        }
    }
    // The road's event keys sit in the same object as "LaneDiffEnable" and "Lane", hence v itself
    // is passed. Those two names are not among the event keys, so they can't be mistaken for
    // events.
    ParseCheckInfo(v, &mix->stuRoadCheck);
    return 1;
}

// The lane count is taken as unsigned: a count past the 32 lanes, or a
// negative one, writes the 32.
int PacketMixModeConfig(Json::Value& v, const tagMIX_MODE_CONFIG* mix)
{
    if (mix == nullptr) {
        return 0;
    }
    v["LaneDiffEnable"] = mix->bLaneDiffEnable != 0;
    const int lanes = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(mix->nLaneNum), 32));
    for (int i = 0; i < lanes; ++i) {
        Json::Value lane;
        PacketCheckInfo(lane, &mix->stuLaneCheck[i]);
        // Assigned even when no event of the lane was written, so the lane then appears as null
        // and the lanes after it keep their numbers.
        v["Lane"][i] = lane;
    }
    PacketCheckInfo(v, &mix->stuRoadCheck);
    return 1;
}

// Reads a weekly schedule for each event the object names. The entry is marked valid before its
// schedule is read, so an event given without any sections still counts as sent.
int ParseViolationTimeSchedule(const Json::Value& v, tagViolationTimeSchedule* table)
{
    if (table == nullptr) {
        return 0;
    }
    auto* e = eventEntries<tagViolationTimeSchedule, tagViolationTimeScheduleEntry>(table);
    for (int i = 0; i < 69; ++i) {
        const Json::Value& x = v[g_szTrafficEventKeys[i]];
        if (detail::Present(x)) {
            e[i].bValid = 1;
            GetTrafficTimeSchedule(x, &e[i].stuSchedule);
        }
    }
    return 1;
}

int PacketViolationTimeSchedule(Json::Value& v, const tagViolationTimeSchedule* table)
{
    if (table == nullptr) {
        return 0;
    }
    const auto* e = reinterpret_cast<const tagViolationTimeScheduleEntry*>(table);
    for (int i = 0; i < 69; ++i) {
        // Entries that aren't marked are left out; a marked one is written with its full week and
        // switch through SetTrafficTimeSchedule.
        if (e[i].bValid != 0) {
            SetTrafficTimeSchedule(v[g_szTrafficEventKeys[i]], &e[i].stuSchedule);
        }
    }
    return 1;
}

namespace {

// Fills the record from the answer's table. Keys that are missing leave their members as they are,
// which comes out as 0 or empty text because the parse rule clears the buffer first.
void readGlobal(const Json::Value& t, tagCFG_TRAFFICGLOBAL_INFO& g)
{
    const Json::Value& codes = t["ViolationCode"];
    for (const ViolationKind& k : kViolationKinds) {
        const Json::Value& code = codes[k.key];
        // A kind marked None is passed over completely, its description included. In the table
        // these are "ParkingSpaceParking" and "ParkingSpaceNoParking".
        if (k.read != CodeRead::None) {
            if (detail::Present(code)) {
                // The two ways differ for values that aren't text: codeRead first turns the value
                // into a string, so true is stored as "true", while the other way hands the value
                // to detail::Text as it stands.
                if (k.read == CodeRead::String) {
                    codeRead(code, globalText(g, k.code));
                } else {
                    detail::Text(code, globalText(g, k.code), 16);
                }
            }
            const std::string key(k.key);
            parseStrtoUtf8(codes[key + "Desc"], globalText(g, k.desc), 64);
            if (k.show >= 0) {
                parseStrtoUtf8(codes[key + "ShowName"], globalText(g, k.show), 64);
            }
            // Only the speed kinds have an offset here, so the list at key + "Config" is looked up
            // for "OverSpeed", "OverSpeedHighway" and "UnderSpeed".
            if (k.bands >= 0 && detail::Present(codes[key + "Config"])) {
                readBands(codes[key + "Config"],
                          reinterpret_cast<tagOVERSPEED_INFO*>(reinterpret_cast<char*>(&g) + k.bands));
            }
        }
    }
    // Has no presence member of its own, so the record can't tell an absent key from false.
    if (detail::Present(t["EnableRedList"])) {
        g.bEnableRedList = t["EnableRedList"].asBool() ? 1 : 0;
    }
    if (detail::Present(t["ViolationTimeSchedule"])) {
        g.abViolationTimeSchedule = 1;
        ParseViolationTimeSchedule(t["ViolationTimeSchedule"], &g.stViolationTimeSchedule);
    }
    if (detail::Present(t["EnableBlackList"])) {
        g.abEnableBlackList = 1;
        g.bEnableBlackList = t["EnableBlackList"].asBool() ? 1 : 0;
    }
    const Json::Value& priority = t["Priority"];
    // An empty list still sets abPriority, with a count of 0; writeGlobal then finds nothing to
    // loop over and writes no "Priority" key.
    if (priority.type() == Json::arrayValue) {
        g.abPriority = 1;
        g.nPriority = static_cast<int32_t>(std::min<Json::ArrayIndex>(priority.size(), 256));
        for (int i = 0; i < g.nPriority; ++i) {
            parseStrtoUtf8(priority[i], g.szPriority[i], sizeof g.szPriority[i]);
        }
    }
    if (detail::Present(t["NamingFormat"])) {
        g.abNamingFormat = 1;
        parseStrtoUtf8(t["NamingFormat"]["Format"], g.szNamingFormat, sizeof g.szNamingFormat);
    }
    // Stricter than the format above: abVideoNamingFormat is set only if the inner "Format" is
    // there too, whereas abNamingFormat is set by the outer object alone.
    if (detail::Present(t["VideoNamingFormat"]) && detail::Present(t["VideoNamingFormat"]["Format"])) {
        g.abVideoNamingFormat = 1;
        parseStrtoUtf8(t["VideoNamingFormat"]["Format"], g.szVideoNamingFormat, sizeof g.szVideoNamingFormat);
    }
    const Json::Value& calibration = t["Calibration"];
    if (detail::Present(calibration)) {
        g.abCalibration = 1;
        parseStrtoUtf8(calibration["Unit"], g.szCalibrationUnit, sizeof g.szCalibrationUnit);
        parseStrtoUtf8(calibration["Certificate"], g.szCalibrationCertificate, sizeof g.szCalibrationCertificate);
        const Json::Value& period = calibration["PeriodOfValidity"];
        // The validity period is taken only as a pair of start and end. A list of any other length
        // leaves both times untouched, while the unit and certificate are still stored.
        if (period.type() == Json::arrayValue && period.size() == 2) {
            for (Json::ArrayIndex i = 0; i < 2; ++i) {
                GetJsonTime(period[i], g.stuPeriodOfValidity[i]);
                // Set after GetJsonTime so that the size is in place whatever that call does to
                // the structure.
                g.stuPeriodOfValidity[i].nStructSize = sizeof(tagCFG_NET_TIME);
            }
        }
    }
    if (detail::Present(t["Address"])) {
        g.abAddress = 1;
        parseStrtoUtf8(t["Address"], g.szAddress, sizeof g.szAddress);
    }
    if (detail::Present(t["TransferPolicy"])) {
        g.abTransferPolicy = 1;
        char policy[64];
        detail::Text(t["TransferPolicy"], policy);
        // An unknown policy becomes 0 although abTransferPolicy is already 1. The writer checks
        // for 1 or 2 as well as the flag, so such a policy isn't sent back.
        g.emTransferPolicy = strcasecmp(policy, "RealtimePriority") == 0   ? 1
                             : strcasecmp(policy, "SequencePriority") == 0 ? 2
                                                                           : 0;
    }
    if (detail::Present(t["SupportModeMaskConfig"])) {
        g.abSupportModeMaskConfig = 1;
        ParseCheckMask(t["SupportModeMaskConfig"], &g.stSupportModeMaskConfig);
    }
    if (detail::Present(t["IsEnableLightState"])) {
        // Marks the outer object as present; without an inner "Enable" the switch keeps its value,
        // which is 0 after the clearing.
        g.abIsEnableLightState = 1;
        if (detail::Present(t["IsEnableLightState"]["Enable"])) {
            g.bIsEnableLightState = t["IsEnableLightState"]["Enable"].asBool() ? 1 : 0;
        }
    }
    if (detail::Present(t["MixModeConfig"])) {
        g.abMixModeConfig = 1;
        ParseMixModeConfig(t["MixModeConfig"], &g.stMixModeConfig);
    }
}

// Builds the table from the record. The violation codes and "EnableRedList" are written
// unconditionally, while the remaining groups depend on their "ab" member, so a record filled by
// hand has to set these members for its groups to reach the text.
void writeGlobal(const tagCFG_TRAFFICGLOBAL_INFO& g, Json::Value& t)
{
    Json::Value& codes = t["ViolationCode"];
    // Covers all 28 kinds, the ones that readGlobal passes over included; an unset code or
    // description is written as an empty text.
    for (const ViolationKind& k : kViolationKinds) {
        const std::string key(k.key);
        codes[key] = detail::Str(globalText(g, k.code), 16);
        codes[key + "Desc"] = detail::Str(globalText(g, k.desc), 64);
        if (k.show >= 0) {
            codes[key + "ShowName"] = detail::Str(globalText(g, k.show), 64);
        }
        // The band list is derived from the lower bounds alone, so changing
        // nSpeedingPercentageUpper in the record has no effect on the text.
        if (k.bands >= 0) {
            parseSpeedingPercentage(codes[key + "Config"], reinterpret_cast<const tagOVERSPEED_INFO*>(
                                                               reinterpret_cast<const char*>(&g) + k.bands));
        }
    }
    t["EnableRedList"] = g.bEnableRedList != 0;
    if (g.abEnableBlackList != 0) {
        t["EnableBlackList"] = g.bEnableBlackList != 0;
    }
    if (g.abPriority != 0) {
        for (int i = 0; i < detail::Capped(g.nPriority, 256); ++i) {
            t["Priority"][i] = detail::Str(g.szPriority[i]);
        }
    }
    if (g.abNamingFormat != 0) {
        t["NamingFormat"]["Format"] = detail::Str(g.szNamingFormat);
    }
    if (g.abVideoNamingFormat != 0) {
        t["VideoNamingFormat"]["Format"] = detail::Str(g.szVideoNamingFormat);
    }
    if (g.abCalibration != 0) {
        Json::Value& c = t["Calibration"];
        c["Unit"] = detail::Str(g.szCalibrationUnit);
        c["Certificate"] = detail::Str(g.szCalibrationCertificate);
        // Both times are written as soon as the calibration is marked, even if the answer held no
        // valid pair; the list therefore has the 2 elements that readGlobal asks for.
        SetJsonTime(c["PeriodOfValidity"][0], g.stuPeriodOfValidity[0]);
        SetJsonTime(c["PeriodOfValidity"][1], g.stuPeriodOfValidity[1]);
    }
    if (g.abAddress != 0) {
        t["Address"] = detail::Str(g.szAddress);
    }
    if (g.abTransferPolicy != 0 && (g.emTransferPolicy == 1 || g.emTransferPolicy == 2)) {
        t["TransferPolicy"] = g.emTransferPolicy == 1 ? "RealtimePriority" : "SequencePriority";
    }
    if (g.abSupportModeMaskConfig != 0) {
        PacketCheckMask(t["SupportModeMaskConfig"], &g.stSupportModeMaskConfig);
    }
    if (g.abMixModeConfig != 0) {
        PacketMixModeConfig(t["MixModeConfig"], &g.stMixModeConfig);
    }
    if (g.abViolationTimeSchedule != 0) {
        PacketViolationTimeSchedule(t["ViolationTimeSchedule"], &g.stViolationTimeSchedule);
    }
    if (g.abIsEnableLightState != 0) {
        t["IsEnableLightState"]["Enable"] = g.bIsEnableLightState != 0;
    }
}

}  // namespace

// "result" is not looked at; the whole buffer is cleared before the text is
// read; the returned length is never written.
CONFIGSDK_OBJECT_ANSWER_RULE(VideoAnalyze_IntellectiveTrafficGlobal_Parse, tagCFG_TRAFFICGLOBAL_INFO,
                             (AnswerRule{.missing = Missing::Fails,
                                         .untested = true,
                                         .clear = true,
                                         .keepReturnedLength = true}),
                             readGlobal)

int VideoAnalyze_IntellectiveTrafficGlobal_Packet(const void* in, unsigned int inLength, char* out,
                                                  unsigned int outLength)
{
    // A shorter input is refused before the cast, because writeGlobal reads members throughout the
    // record by offset.
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_TRAFFICGLOBAL_INFO)) {
        return 0;
    }
    Json::Value doc;
    writeGlobal(*static_cast<const tagCFG_TRAFFICGLOBAL_INFO*>(in), doc);
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
