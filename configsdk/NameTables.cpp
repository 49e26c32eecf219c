/*
 * Translates between the protocol's enumerated texts and their numbers, and answers lookups of
 * configuration names from a fixed list. Each text array is wrapped by make into a NameTable, on
 * which IndexOf and TextOf work in opposite directions. Both treat 0 as not set, so an unknown
 * text reads as 0 and a number outside the table gives an empty text. The configuration name table
 * is separate: get hands out one stateless object whose find scans the constant rows. The tables
 * are constant, so calls need no set-up and no particular order.
 */
#include "configsdk/NameTables.h"

#include <cstring>

#include "netsdk/transport/platform/LogManager.h"

namespace ConfigSdk {

namespace {

// The count is deduced from the array, so it follows when a text is added. The table only points
// at the texts, which therefore need static storage.
template <std::size_t N>
constexpr NameTable make(const char* const (&texts)[N])
{
    return NameTable{texts, static_cast<int>(N)};
}

// In all these lists a text's position is its number, here "Fahrenheit" = 2, so inserting or
// reordering texts changes the meaning of stored values. The leading "" keeps 0 for not set.
const char* const kTemperatureUnitTexts[] = {"", "Centigrade", "Fahrenheit"};
const char* const kNearFarTexts[] = {"", "Near", "Far"};
const char* const kPlateScopeTexts[] = {"", "all", "plate"};
const char* const kLaneDirectionTexts[] = {"", "Lane", "Direction", "Both"};
const char* const kVideoPictureTexts[] = {"", "Video", "Picture"};
const char* const kDayNightTexts[] = {"", "Day", "Night"};
const char* const kThermographySceneTexts[] = {"", "Default", "Indoor", "Outdoor"};
const char* const kThermalPaletteTexts[] = {"", "White Hot", "Black Hot", "Ironbow2", "IceFire"};
const char* const kRegionOfInterestTexts[] = {"",           "Full Screen", "Sky",        "Ground", "Horizontal",
                                              "Center 75%", "Center 50%",  "Center 25%", "Custom"};
const char* const kTemperaturePriorityTexts[] = {"", "HighTemperature", "LowTemperature", "Auto"};
const char* const kMeterTypeTexts[] = {"", "Spot", "Line", "Area"};
const char* const kAlarmConditionTexts[] = {"", "Below", "Match", "Above"};
const char* const kMeasurementResultTexts[] = {"", "Value", "Max", "Min", "Aver", "Std", "Mid", "ISO"};
const char* const kNumberKindTexts[] = {"", "Main", "Sub"};
const char* const kNumberApplicationTexts[] = {"", "Common", "Manager"};
const char* const kPositioningModeTexts[] = {"", "GPS", "BEIDOU", "GLONASS", "MIX"};
const char* const kTransferPlatformTexts[] = {"", "Kaveo", "JTBB"};

}  // namespace

// A const object at namespace scope is local to its file unless declared extern, so each table
// also needs its line in the header.
const NameTable kTemperatureUnit = make(kTemperatureUnitTexts);
const NameTable kNearFar = make(kNearFarTexts);
const NameTable kPlateScope = make(kPlateScopeTexts);
const NameTable kLaneDirection = make(kLaneDirectionTexts);
const NameTable kVideoPicture = make(kVideoPictureTexts);
const NameTable kDayNight = make(kDayNightTexts);
const NameTable kThermographyScene = make(kThermographySceneTexts);
const NameTable kThermalPalette = make(kThermalPaletteTexts);
const NameTable kRegionOfInterest = make(kRegionOfInterestTexts);
const NameTable kTemperaturePriority = make(kTemperaturePriorityTexts);
const NameTable kMeterType = make(kMeterTypeTexts);
const NameTable kAlarmCondition = make(kAlarmConditionTexts);
const NameTable kMeasurementResult = make(kMeasurementResultTexts);
const NameTable kNumberKind = make(kNumberKindTexts);
const NameTable kNumberApplication = make(kNumberApplicationTexts);
const NameTable kPositioningMode = make(kPositioningModeTexts);
const NameTable kTransferPlatform = make(kTransferPlatformTexts);

// The search starts at 1 because slot 0 is the empty text. In kNearFar "Far" gives 2, while "far"
// gives 0, which cannot be told from an empty text.
int IndexOf(const NameTable& table, const char* text)
{
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    for (int i = 1; i < table.count; ++i) {
        if (std::strcmp(table.texts[i], text) == 0) {
            return i;
        }
    }
    return 0;
}

// The index is 64 bits wide so that a large value is compared before any narrowing: 4294967297 cut
// to 32 bits would pass for 1.
const char* TextOf(const NameTable& table, int64_t index)
{
    if (index < 1 || index >= table.count) {
        return "";
    }
    return table.texts[index];
}

}  // namespace ConfigSdk

namespace {

struct InfoRow {
    const char* name;
    ParsPack_mapped entry;
};
// In ascending byte order of the names.
const InfoRow kInfoRows[] = {
    {"AudioMatrixConfig", {true, 0}},
    {"GPSLocationVersion", {false, 0}},
    {"ThermographyOptions", {true, 1}},
};

}  // namespace

// The constructor is private, so this is the way to reach the table.
const Static_info_map<ParsPack_tag, const char*, ParsPack_mapped>&
Static_info_map<ParsPack_tag, const char*, ParsPack_mapped>::get()
{
    static const Static_info_map map;  // the rows are constant: nothing to build at run time
    return map;
}

// A linear scan that does not depend on the order of the rows. A null name skips it and ends in
// the same warning as an unknown one.
int Static_info_map<ParsPack_tag, const char*, ParsPack_mapped>::find(const char* name, ParsPack_mapped& entry) const
{
    if (name != nullptr) {
        for (const InfoRow& row : kInfoRows) {
            if (std::strcmp(row.name, name) == 0) {
                entry = row.entry;
                return 1;
            }
        }
    }
    SDK_LOG("ConfigSdk", SDKLOG_WARNING, 0, "Static_info_map: key is not found");
    return 0;
}
