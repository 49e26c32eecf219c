// The protocol's small name tables (index 0 is the empty text: not set), and
// the configuration information table that the set-by-name path looks
// configuration names up in.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstdint>
#include <string>

namespace ConfigSdk {

struct NameTable {
    const char* const* texts;  // texts[0] is ""
    int count;                 // entries, the empty one included
};

extern const NameTable kTemperatureUnit;
extern const NameTable kNearFar;
extern const NameTable kPlateScope;
extern const NameTable kLaneDirection;
extern const NameTable kVideoPicture;
extern const NameTable kDayNight;
extern const NameTable kThermographyScene;
extern const NameTable kThermalPalette;
extern const NameTable kRegionOfInterest;
extern const NameTable kTemperaturePriority;
extern const NameTable kMeterType;
extern const NameTable kAlarmCondition;
extern const NameTable kMeasurementResult;
extern const NameTable kNumberKind;
extern const NameTable kNumberApplication;
extern const NameTable kPositioningMode;
extern const NameTable kTransferPlatform;

// The index of text (exact, case-sensitive), 0 when it is not in the table.
int IndexOf(const NameTable& table, const char* text);
// The text of index, "" outside 1 .. count - 1.
const char* TextOf(const NameTable& table, int64_t index);

}  // namespace ConfigSdk

struct ParsPack_tag {};
struct ParsPack_mapped {
    bool flag;
    int32_t value;
};

// The configuration information table: built once, constant afterwards.
template <typename Tag, typename Key, typename Mapped>
class Static_info_map;

template <>
class Static_info_map<ParsPack_tag, const char*, ParsPack_mapped> {
public:
    static const Static_info_map& get();
    // 1 and entry filled for a name in the table (exact bytes); otherwise a
    // warning in the SDK log and 0 with entry unchanged.
    int find(const char* name, ParsPack_mapped& entry) const;

private:
    Static_info_map() = default;
};
