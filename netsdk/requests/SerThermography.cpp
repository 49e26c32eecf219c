// Thermography settings (see SerThermography.h): the integer members of a
// settings object are one table used both ways.
#include "netsdk/requests/SerThermography.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>

namespace {

using NetSDK::Json::Value;
using Info = tagNET_THERMO_GRAPHY_INFO;

// In these tables the position is the number stored in the record, so the order is fixed. In
// kThermoRegionTypes "Sky" is 2 and "Center 50%" is 6.
constexpr const char* kThermoPalettes[] = {"", "White Hot", "Black Hot", "Ironbow2", "IceFire"};
constexpr const char* kThermoRegionTypes[] = {"",           "Full Screen", "Sky",        "Ground", "Horizontal",
                                        "Center 75%", "Center 50%",  "Center 25%", "Custom"};
constexpr const char* kThermoGainModes[] = {"", "HighTemperature", "LowTemperature", "Auto"};

// Looks a word up by exact comparison and returns its position. An unknown word, the empty text
// and a value that is not a string all give 0.
template <std::size_t N>
int32_t thermoWord(const Value& v, const char* const (&words)[N])
{
    if (!v.isString()) return 0;
    const std::string text = v.asString();
    for (std::size_t i = 1; i < N; ++i)
        if (text == words[i]) return static_cast<int32_t>(i);
    return 0;
}

// The inverse of thermoWord. Testing v > 0 first keeps a negative number from being cast to a huge
// index; 0 and numbers past the table give "".
template <std::size_t N>
const char* thermoText(int32_t v, const char* const (&words)[N])
{
    return v > 0 && static_cast<std::size_t>(v) < N ? words[v] : "";
}

// Ties a JSON key to the byte offset of an integer in Info. The values are copied as four bytes
// through that offset, so only 32-bit integer members may be listed.
struct IntMember {
    const char* key;
    std::size_t offset;
    bool unsetWhenMin;  // INT_MIN is not written
};
// A new plain integer setting needs only a row here to be both read and written. The first two
// rows are flagged because the option list writer marks them as unset to keep them out of its
// output.
constexpr IntMember kThermoInfoInts[] = {
    {"Brightness", offsetof(Info, nBrightness), true},
    {"Sharpness", offsetof(Info, nSharpness), true},
    {"EZoom", offsetof(Info, nEZoom), false},
    {"SmartOptimizer", offsetof(Info, nSmartOptimizer), false},
    {"ThermographyGamma", offsetof(Info, nThermographyGamma), false},
    {"Agc", offsetof(Info, nAgc), false},
    {"AgcMaxGain", offsetof(Info, nAgcMaxGain), false},
    {"AgcPlateau", offsetof(Info, nAgcPlateau), false},
};

// The option's members from nEZoom to nAgcPlateau are the settings' in the
// same order.
constexpr std::size_t kThermoSharedBytes = offsetof(Info, nAgcPlateau) + 4 - offsetof(Info, nEZoom);
// The list reader and writer copy this block to and from the very start of an option, so the
// option's nAgcPlateau must end exactly where the block ends. The assertion checks only that end,
// so the order of the members in between has to be kept the same by hand.
static_assert(offsetof(tagCFG_THERMOGRAPHY_OPTION, nAgcPlateau) + 4 == kThermoSharedBytes, "shared members");

}  // namespace

// Reads the optimized region. An absent object counts as success and leaves the record untouched,
// so a caller that needs defaults must set them first, as the option list reader does by zeroing.
bool deserialize(const Value& r, tagNET_THERMO_GRAPHY_OPT_REGION& out)
{
    if (r.isNull()) return true;
    out.bEnable = r["Enable"].asBool() ? 1 : 0;
    out.emType = thermoWord(r["Type"], kThermoRegionTypes);
    // Regions only from a list: "Regions" of another kind (an object)
    // counted by its member size gave that many empty regions, written back
    // over the device's.
    const Value& regions = r["Regions"];
    const uint32_t n = regions.type() == NetSDK::Json::arrayValue
                           ? std::min<uint32_t>(regions.size(), QX_THERMO_MAX_REGIONS)
                           : 0;
    // Stored already capped, so it is a valid bound for stuRegions; regions past it keep their old
    // contents.
    out.nRegionNum = static_cast<int32_t>(n);
    for (uint32_t i = 0; i < n; ++i)
        for (unsigned k = 0; k < 4; ++k) out.stuRegions[i][k] = regions[i][k].asInt();
    return true;
}

// Writes the region under the keys the reader uses. With no regions the loop never indexes
// "Regions", so that member is not created.
bool serialize(const tagNET_THERMO_GRAPHY_OPT_REGION& in, Value& out)
{
    out["Type"] = thermoText(in.emType, kThermoRegionTypes);
    out["Enable"] = in.bEnable != 0;
    // Clamping handles both ends: -3 writes no regions and 100 writes 80.
    const int32_t n = std::clamp(in.nRegionNum, 0, QX_THERMO_MAX_REGIONS);
    for (int32_t i = 0; i < n; ++i)
        for (unsigned k = 0; k < 4; ++k) out["Regions"][static_cast<unsigned>(i)][k] = in.stuRegions[i][k];
    return true;
}

// Runs the integer table over the record, then the palette, and finally hands "OptimizedRegion" to
// its own reader, whose result is returned.
bool deserialize(const Value& s, tagNET_THERMO_GRAPHY_INFO& out)
{
    auto* bytes = reinterpret_cast<unsigned char*>(&out);
    for (const IntMember& m : kThermoInfoInts) {
        const int32_t v = s[m.key].asInt();
        // memcpy moves the value by offset without needing a typed pointer into the record.
        std::memcpy(bytes + m.offset, &v, sizeof v);
    }
    out.emColorization = thermoWord(s["Colorization"], kThermoPalettes);
    return deserialize(s["OptimizedRegion"], out.stuOptimizedRegion);
}

// The mirror of the reader, using the same table, so both directions agree on keys and members.
bool serialize(const tagNET_THERMO_GRAPHY_INFO& in, Value& out)
{
    out["Colorization"] = thermoText(in.emColorization, kThermoPalettes);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&in);
    for (const IntMember& m : kThermoInfoInts) {
        int32_t v = 0;
        std::memcpy(&v, bytes + m.offset, sizeof v);
        // An unset member is skipped completely: its key is neither added nor changed. Only rows
        // flagged in the table are treated this way, so in the others the same number is written
        // as an ordinary value.
        if (m.unsetWhenMin && v == QX_THERMO_NOT_SET) continue;
        out[m.key] = v;
    }
    return serialize(in.stuOptimizedRegion, out["OptimizedRegion"]);
}

namespace Thermography {

bool deserialize(const Value& in, tagCFG_THERMO_AUTO_GAIN& out)
{
    out.nHighToLow = in["HighToLow"].asInt();
    out.nHLROI = in["HLROI"].asInt();
    out.nLowToHigh = in["LowToHigh"].asInt();
    out.nLHROI = in["LHROI"].asInt();
    return true;
}

bool serialize(const tagCFG_THERMO_AUTO_GAIN& in, Value& out)
{
    out["HighToLow"] = in.nHighToLow;
    out["HLROI"] = in.nHLROI;
    out["LowToHigh"] = in.nLowToHigh;
    out["LHROI"] = in.nLHROI;
    return true;
}

}  // namespace Thermography

// Reads each option by way of a temporary full settings record, so options share the settings
// reader. The shared block is then copied over, and the mode and auto gain, which only options
// have, are read from the same JSON entry.
bool deserialize(const Value& list, tagCFG_THERMOGRAPHY_INFO& out)
{
    if (list.type() != NetSDK::Json::arrayValue) return false;
    out.nModeCount = static_cast<int32_t>(std::min<uint32_t>(list.size(), QX_THERMO_MAX_OPTIONS));
    for (int32_t i = 0; i < out.nModeCount; ++i) {
        const Value& e = list[static_cast<unsigned>(i)];
        auto info = std::make_unique<Info>();
        // Starting each entry from zeros means that nothing carries over from the option before,
        // and an entry without "OptimizedRegion" gets zeros for it.
        std::memset(info.get(), 0, sizeof *info);
        deserialize(e, *info);
        tagCFG_THERMOGRAPHY_OPTION& o = out.stuOptions[i];
        std::memcpy(&o, reinterpret_cast<const unsigned char*>(info.get()) + offsetof(Info, nEZoom), kThermoSharedBytes);
        o.emGainMode = thermoWord(e["Mode"], kThermoGainModes);
        Thermography::deserialize(e["Auto"], o.stuAutoGain);
    }
    return true;
}

// Takes the reader's path backwards: the shared block goes into a temporary settings record, which
// the settings writer turns into JSON.
bool serialize(const tagCFG_THERMOGRAPHY_INFO& in, Value& list)
{
    const uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(in.nModeCount), QX_THERMO_MAX_OPTIONS);
    for (uint32_t i = 0; i < n; ++i) {
        const tagCFG_THERMOGRAPHY_OPTION& o = in.stuOptions[i];
        auto info = std::make_unique<Info>();
        std::memset(info.get(), 0, sizeof *info);
        // Both must be marked, since the zeros from memset would otherwise be written as a real
        // brightness and sharpness of 0 for every option.
        info->nBrightness = QX_THERMO_NOT_SET;
        info->nSharpness = QX_THERMO_NOT_SET;
        std::memcpy(reinterpret_cast<unsigned char*>(info.get()) + offsetof(Info, nEZoom), &o, kThermoSharedBytes);
        Value& e = list[i];
        serialize(*info, e);
        // Added to the same object the settings writer has just filled; the keys do not overlap.
        e["Mode"] = thermoText(o.emGainMode, kThermoGainModes);
        Thermography::serialize(o.stuAutoGain, e["Auto"]);
    }
    return true;
}
