// Radiometric configurations (see SerRadiometry.h).
#include "netsdk/requests/SerRadiometry.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "netsdk/requests/JsonParser.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

using NetSDK::Json::Value;

// In these four tables a word's position is the number kept in the record, so entries may not be
// reordered and new words go at the end. Entry 0 is the empty text that stands for unset or
// unknown.
constexpr const char* kRadioUnits[] = {"", "Centigrade", "Fahrenheit"};
constexpr const char* kRadioMeters[] = {"", "Spot", "Line", "Area"};
constexpr const char* kRadioConditions[] = {"", "Below", "Match", "Above"};
// Used for the "Result" of an alarm setting in both directions: "Aver" reads as 4, and 4 is
// written back as "Aver".
constexpr const char* kRadioResults[] = {"", "Value", "Max", "Min", "Aver", "Std", "Mid", "ISO"};

// Turns a word into its table position by exact, case-sensitive comparison. N is deduced from the
// array, so a longer table needs no change here. With kRadioMeters, "Line" gives 2, while "line",
// an unknown word or a value that is not a string gives 0.
template <std::size_t N>
int32_t radioWord(const Value& v, const char* const (&words)[N])
{
    if (!v.isString()) return 0;
    const std::string text = v.asString();
    // Starts at 1 because position 0 is already the result for no match.
    for (std::size_t i = 1; i < N; ++i)
        if (text == words[i]) return static_cast<int32_t>(i);
    return 0;
}

// The inverse of radioWord. The sign is tested before the cast, since a negative number cast to
// size_t would become huge. With kRadioUnits (N = 3), 2 gives "Fahrenheit", and 0, 3 or -1 give
// "", which reads back as 0.
template <std::size_t N>
const char* radioText(int32_t v, const char* const (&words)[N])
{
    return v > 0 && static_cast<std::size_t>(v) < N ? words[v] : "";
}

// Rules, points, alarm settings and statistics come only from lists: a
// member of another kind (an object) counted by its member size gave that
// many empty entries, which a write-back sent over the device's.
bool radioIsList(const Value& v) { return v.type() == NetSDK::Json::arrayValue; }

// Limits a JSON list's size to what the record's array can hold: 70 points with a limit of 64 give
// 64. The readers rely on it to keep their indexes inside the fixed arrays.
uint32_t radioCapped(uint32_t size, int limit) { return std::min<uint32_t>(size, static_cast<uint32_t>(limit)); }
// The same limit for a count taken from a record. The cast makes a negative count a large unsigned
// one, so it comes out as the limit: -1 with a limit of 64 gives 64. A caller that wants nothing
// for a negative count has to test the sign first.
uint32_t radioCappedCount(int32_t count, int limit) { return std::min<uint32_t>(static_cast<uint32_t>(count), static_cast<uint32_t>(limit)); }

// Writes a fixed-size name field. The field may be filled to its last byte with no terminator, so
// strnlen stops at N and the copy in a std::string supplies the terminator that c_str() needs.
template <std::size_t N>
void radioWriteName(Value& v, const char (&text)[N])
{
    const std::string bounded(text, ::strnlen(text, N));
    SetJsonString(v, bounded.c_str(), true);
}

// Fills one rule from its JSON object. Each count is stored first and then bounds its own loop, so
// array slots past the count keep what they held before. A word the tables do not know is stored
// as 0.
void radioReadRule(const Value& r, tagCFG_RADIOMETRY_RULE& rule)
{
    rule.bEnable = r["Enable"].asBool() ? 1 : 0;
    const Value& points = r["MeterRegion"]["Coordinates"];
    // A missing "MeterRegion" or "Coordinates" is not a list either, so the rule then gets 0
    // points.
    rule.nCoordinateCnt = radioIsList(points) ? static_cast<int32_t>(radioCapped(points.size(), QX_RADIOMETRY_MAX_POINTS)) : 0;
    for (int32_t k = 0; k < rule.nCoordinateCnt; ++k) {
        // Each point is itself a list, with x at index 0 and y at index 1; radioWriteRule builds
        // the same nesting.
        rule.stuCoordinates[k].nx = static_cast<int32_t>(points[static_cast<unsigned>(k)][0u].asUInt());
        rule.stuCoordinates[k].ny = static_cast<int32_t>(points[static_cast<unsigned>(k)][1u].asUInt());
    }
    const Value& alarms = r["AlarmSetting"];
    rule.nAlarmSettingCnt = radioIsList(alarms) ? static_cast<int32_t>(radioCapped(alarms.size(), QX_RADIOMETRY_MAX_ALARMS)) : 0;
    for (int32_t k = 0; k < rule.nAlarmSettingCnt; ++k) {
        const Value& a = alarms[static_cast<unsigned>(k)];
        tagCFG_RADIOMETRY_ALARMSETTING& s = rule.stuAlarmSetting[k];
        s.bEnable = a["Enable"].asBool() ? 1 : 0;
        s.fHysteresis = a["Hysteresis"].asFloat();
        s.fThreshold = a["Threshold"].asFloat();
        // The condition and the result type travel as words and are kept as positions, so "Above"
        // is stored as 3.
        s.nAlarmCondition = radioWord(a["AlarmCondition"], kRadioConditions);
        s.nDuration = a["Duration"].asInt();
        s.nId = a["Id"].asInt();
        s.nResultType = radioWord(a["Result"], kRadioResults);
    }
    rule.nMeterType = radioWord(r["Type"], kRadioMeters);
    rule.nPresetId = r["PresetId"].asInt();
    rule.nRuleId = r["RuleId"].asInt();
    rule.nT = r["T"].asInt();
    GetJsonString(r["Name"], rule.szName, sizeof rule.szName, true);
    const Value& l = r["LocalParameters"];
    rule.stuLocalParameters.bEnable = l["Enable"].asBool() ? 1 : 0;
    rule.stuLocalParameters.nObjectDistance = l["ObjectDistance"].asInt();
    rule.stuLocalParameters.nReflectedTemp = l["ReflectedTemp"].asInt();
    rule.stuLocalParameters.fObjectEmissivity = l["ObjectEmissivity"].asFloat();
}

// Writes one rule under the same keys radioReadRule reads. It assigns into the value it is given,
// so members it does not name stay as they are there.
void radioWriteRule(const tagCFG_RADIOMETRY_RULE& rule, Value& r)
{
    r["Enable"] = rule.bEnable != 0;
    Value& points = r["MeterRegion"]["Coordinates"];  // null with no points
    // Caps the count again instead of relying on the reader, because the record may have been
    // filled by a caller: a count of 100 writes 64 points.
    const uint32_t n = radioCappedCount(rule.nCoordinateCnt, QX_RADIOMETRY_MAX_POINTS);
    for (uint32_t k = 0; k < n; ++k) {
        points[k][0u] = rule.stuCoordinates[k].nx;
        points[k][1u] = rule.stuCoordinates[k].ny;
    }
    const uint32_t m = radioCappedCount(rule.nAlarmSettingCnt, QX_RADIOMETRY_MAX_ALARMS);
    for (uint32_t k = 0; k < m; ++k) {
        const tagCFG_RADIOMETRY_ALARMSETTING& s = rule.stuAlarmSetting[k];
        // Indexing creates entry k of the list. With no alarm settings the loop never runs, and
        // "AlarmSetting" is not added to the rule.
        Value& a = r["AlarmSetting"][k];
        a["Enable"] = s.bEnable != 0;
        // Widening to double keeps the float's exact value, so a setting of 0.95f is written as
        // about 0.949999988 and not as 0.95.
        a["Hysteresis"] = static_cast<double>(s.fHysteresis);
        a["Threshold"] = static_cast<double>(s.fThreshold);
        // A number outside the table is written as the empty text, which radioWord reads back as
        // 0.
        a["AlarmCondition"] = radioText(s.nAlarmCondition, kRadioConditions);
        a["Duration"] = s.nDuration;
        a["Id"] = s.nId;
        a["Result"] = radioText(s.nResultType, kRadioResults);
    }
    r["Type"] = radioText(rule.nMeterType, kRadioMeters);
    r["PresetId"] = rule.nPresetId;
    r["RuleId"] = rule.nRuleId;
    r["T"] = rule.nT;
    radioWriteName(r["Name"], rule.szName);
    Value& l = r["LocalParameters"];
    l["Enable"] = rule.stuLocalParameters.bEnable != 0;
    l["ObjectDistance"] = rule.stuLocalParameters.nObjectDistance;
    l["ReflectedTemp"] = rule.stuLocalParameters.nReflectedTemp;
    l["ObjectEmissivity"] = static_cast<double>(rule.stuLocalParameters.fObjectEmissivity);
}

}  // namespace

// Reads the whole rule list. The type is tested before anything is stored, so a false return
// leaves the record as it was. An empty list is valid and sets the count to 0.
bool deserialize(const Value& rules, tagCFG_RADIOMETRY_RULE_INFO& out)
{
    if (!radioIsList(rules)) return false;
    // The count is the device's, which may pass the 512 rules the record
    // holds; only those are read (and written back).
    out.nCount = static_cast<int32_t>(std::min<uint32_t>(rules.size(), INT32_MAX));
    // The loop runs on this capped number and not on nCount: a list of 600 leaves nCount at 600
    // but fills only stuRules[0] to stuRules[511]. Code that walks the rules by nCount has to
    // apply the same limit.
    const uint32_t n = radioCapped(rules.size(), QX_RADIOMETRY_MAX_RULES);
    for (uint32_t i = 0; i < n; ++i) radioReadRule(rules[i], out.stuRules[i]);
    return true;
}

// Writes rules in index order, capped at the array size, so the count of 600 a long list leaves
// behind still writes 512. With a count of 0 the JSON value is not touched.
bool serialize(const tagCFG_RADIOMETRY_RULE_INFO& in, Value& rules)
{
    const uint32_t n = radioCappedCount(in.nCount, QX_RADIOMETRY_MAX_RULES);
    for (uint32_t i = 0; i < n; ++i) radioWriteRule(in.stuRules[i], rules[i]);
    return true;
}

// Reads the statistics list. Unlike the rule reader, it stores the capped count, so nCount can be
// used directly to index stuStatistics.
bool deserialize(const Value& list, tagCFG_TEMP_STATISTICS_INFO& out)
{
    if (!radioIsList(list)) return false;
    out.nCount = static_cast<int32_t>(radioCapped(list.size(), QX_TEMP_STATISTICS_MAX));
    for (int32_t i = 0; i < out.nCount; ++i) {
        const Value& e = list[static_cast<unsigned>(i)];
        tagCFG_TEMP_STATISTICS& s = out.stuStatistics[i];
        s.bEnable = e["Enable"].asBool() ? 1 : 0;
        s.nMeterType = radioWord(e["Type"], kRadioMeters);
        s.nPeriod = e["Period"].asInt();
        GetJsonString(e["Name"], s.szName, sizeof s.szName, true);
    }
    return true;
}

// Writes the statistics under the keys the reader uses. With no entries the JSON value is left as
// it was, not turned into an empty list.
bool serialize(const tagCFG_TEMP_STATISTICS_INFO& in, Value& list)
{
    // The entries below the count (none for a negative one), at most the 64
    // the record holds.
    const uint32_t n = in.nCount > 0 ? radioCappedCount(in.nCount, QX_TEMP_STATISTICS_MAX) : 0;
    for (uint32_t i = 0; i < n; ++i) {
        const tagCFG_TEMP_STATISTICS& s = in.stuStatistics[i];
        Value& e = list[i];
        e["Enable"] = s.bEnable != 0;
        e["Type"] = radioText(s.nMeterType, kRadioMeters);
        e["Period"] = s.nPeriod;
        radioWriteName(e["Name"], s.szName);
    }
    return true;
}

// Reads one settings object, not a list. There is no type test here, and the result is always
// true, so it tells the caller nothing about which members were present.
bool deserialize(const Value& o, tagCFG_THERMOMETRY_INFO& out)
{
    const Value& i = o["Isotherm"];
    out.bIsothermEnable = i["Enable"].asBool() ? 1 : 0;
    out.bColorBarDisplay = i["ColorBarDisplay"].asBool() ? 1 : 0;
    out.nMaxLimitTemp = i["MaxLimitTemp"].asInt();
    out.nMediumTemp = i["MediumTemp"].asInt();
    out.nMinLimitTemp = i["MinLimitTemp"].asInt();
    out.nSaturationTemp = i["SaturationTemp"].asInt();
    GetJsonRect_tmp(i["Rect"], out.stuIsothermRect);
    out.bHotSpotFollow = o["HotSpotFollow"].asBool() ? 1 : 0;
    out.bTemperEnable = o["TemperEnable"].asBool() ? 1 : 0;
    GetJsonColor_tmp(o["HighCTMakerColor"], out.stuHighCTMakerColor);
    GetJsonColor_tmp(o["LowCTMakerColor"], out.stuLowCTMakerColor);
    out.fAtmosphericTemperature = o["AtmosphericTemperature"].asFloat();
    out.fObjectEmissivity = o["ObjectEmissivity"].asFloat();
    out.fReflectedTemperature = o["ReflectedTemperature"].asFloat();
    out.nObjectDistance = o["ObjectDistance"].asInt();
    out.nRelativeHumidity = o["RelativeHumidity"].asInt();
    // An unknown or absent unit is stored as 0; "Centigrade" gives 1 and "Fahrenheit" 2.
    out.nTemperatureUnit = radioWord(o["TemperatureUnit"], kRadioUnits);
    return true;
}

// Assigns member by member into the given object, so anything else already in it, also inside
// "Isotherm", is kept.
bool serialize(const tagCFG_THERMOMETRY_INFO& in, Value& o)
{
    Value& i = o["Isotherm"];
    i["Enable"] = in.bIsothermEnable != 0;
    i["ColorBarDisplay"] = in.bColorBarDisplay != 0;
    i["MaxLimitTemp"] = in.nMaxLimitTemp;
    i["MinLimitTemp"] = in.nMinLimitTemp;
    i["MediumTemp"] = in.nMediumTemp;
    i["SaturationTemp"] = in.nSaturationTemp;
    o["HotSpotFollow"] = in.bHotSpotFollow != 0;
    o["TemperEnable"] = in.bTemperEnable != 0;
    SetJsonColor_tmp(o["HighCTMakerColor"], in.stuHighCTMakerColor);
    SetJsonColor_tmp(o["LowCTMakerColor"], in.stuLowCTMakerColor);
    o["AtmosphericTemperature"] = static_cast<double>(in.fAtmosphericTemperature);
    o["ObjectEmissivity"] = static_cast<double>(in.fObjectEmissivity);
    o["ReflectedTemperature"] = static_cast<double>(in.fReflectedTemperature);
    o["ObjectDistance"] = in.nObjectDistance;
    o["RelativeHumidity"] = in.nRelativeHumidity;
    o["TemperatureUnit"] = radioText(in.nTemperatureUnit, kRadioUnits);
    return true;
}
