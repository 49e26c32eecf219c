// Thermography and radiometry capabilities: the request's "name" and the
// answer's masks and ranges.
#include <array>

#include "netsdk/requests/JsonParser.h"
#include "netsdk/requests/ReqDevCaps.h"

using NetSDK::Json::Value;

namespace {

// Tables whose entry 0 is the empty text; a position is a bit of the mask.
constexpr std::array<const char*, 4> kSceneModes = {"", "Default", "Indoor", "Outdoor"};
// With this table "Ironbow2" is at position 3 and so sets bit 3, the value 8.
constexpr std::array<const char*, 5> kColorizations = {"", "White Hot", "Black Hot", "Ironbow2", "IceFire"};
// Eight names after the empty entry, so this mask uses bits 1 to 8.
constexpr std::array<const char*, 9> kRoiModes = {"",           "Full Screen", "Sky",        "Ground", "Horizontal",
                                                  "Center 75%", "Center 50%",  "Center 25%", "Custom"};
constexpr std::array<const char*, 4> kMeterTypes = {"", "Spot", "Line", "Area"};

// Passes the table as a first and past-the-end pointer pair, so one function serves tables of
// every length.
template <std::size_t N>
uint32_t maskOf(const Value& names, const std::array<const char*, N>& table)
{
    return generate_cap_mask(names, table.data(), table.data() + table.size());
}

constexpr char kAllNames[] = "All";

}  // namespace

// Builds a bit mask from a list of names. Anything but a non-empty list gives 0. Each name sets
// the bit of its table position, and a name not in the table sets bit 0. With kSceneModes,
// "Indoor" and "Outdoor" give 4 + 8 = 12, while "Indoor" and an unknown name give 4 + 1 = 5.
uint32_t generate_cap_mask(const Value& names, const char* const* first, const char* const* last)
{
    if (names.type() != NetSDK::Json::arrayValue || names.size() == 0) return 0;
    const auto count = static_cast<uint32_t>(last - first);
    uint32_t mask = 0;
    for (unsigned i = 0; i < names.size(); ++i) {
        const std::string name = names[i].asString();
        uint32_t bit = 0;
        // Position 0 is passed over since bit 0 is kept for unknown names, and p stays below 32 so
        // that the shift fits a 32-bit mask.
        for (uint32_t p = 1; p < count && p < 32; ++p)
            if (name == first[p]) {
                bit = p;
                break;
            }
        // Combining with OR makes repeated names and their order irrelevant.
        mask |= 1u << bit;
    }
    return mask;
}

// The request record is not read: its parameter has no name, and the query asks for "All" every
// time.
bool serialize(const tagNET_IN_THERMO_GETCAPS&, Value& params)
{
    params["name"] = kAllNames;
    return true;
}

bool serialize(const tagNET_IN_RADIOMETRY_GETCAPS&, Value& params)
{
    params["name"] = kAllNames;
    return true;
}

// Takes everything from the "caps" member of the answer. The result is always true, so a missing
// name list shows only as a mask of 0.
bool deserialize(const Value& params, tagNET_OUT_THERMO_GETCAPS& out)
{
    const Value& c = params["caps"];
    deserialize_range(c["Brightness"], out.stuBrightness);
    deserialize_range(c["Sharpness"], out.stuSharpness);
    deserialize_range(c["SmartOptimizer"], out.stuSmartOptimizer);
    deserialize_range(c["EZoom"], out.stuEZoom);
    deserialize_range(c["ThermographyGamma"], out.stuThermographyGamma);
    out.dwPresetModeMask = maskOf(c["PresetModes"], kSceneModes);
    out.dwPresetROIModeMask = maskOf(c["PresetROIModes"], kRoiModes);
    out.dwPresetColorizationMask = maskOf(c["PresetColorization"], kColorizations);
    return true;
}

// Here the groups lie directly in the answer's parameters, not under "caps" as in the thermography
// answer. Missing counts and limits read as 0, and the result is always true.
bool deserialize(const Value& params, tagNET_OUT_RADIOMETRY_GETCAPS& out)
{
    const Value& total = params["TotalNum"];
    out.nMaxNum = total["MaxNum"].asUInt();
    out.nMaxAreas = total["MaxAreas"].asUInt();
    out.nSpots = total["Spots"].asUInt();
    out.nLines = total["Lines"].asUInt();
    out.nMaxPresets = params["TemperPresets"]["MaxPresets"].asUInt();
    const Value& meter = params["MeterInfo"];
    // "Spot" sets bit 1, "Line" bit 2 and "Area" bit 3, so a device that lists all three gives 14.
    out.dwMeterTypeMask = maskOf(meter["Type"], kMeterTypes);
    deserialize_range(meter["ObjectEmissivity"], out.stuObjectEmissivity);
    deserialize_range(meter["ObjectDistanceMeter"], out.stuObjectDistance);
    deserialize_range(meter["ReflectedTemperature"], out.stuReflectedTemperature);
    deserialize_range(meter["RelativeHumidity"], out.stuRelativeHumidity);
    deserialize_range(meter["AtmosphericTemperature"], out.stuAtmosphericTemperature);
    out.nStatisticsMinPeriod = params["Statistics"]["MinPeriod"].asInt();
    out.fIsothermMaxTemp = params["Isotherm"]["MaxTemp"].asFloat();
    out.fIsothermMinTemp = params["Isotherm"]["MinTemp"].asFloat();
    return true;
}
