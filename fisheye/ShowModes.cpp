#include "fisheye/ShowModes.h"

namespace Talvo::Fisheye {

namespace {

struct ShowModeEntry {
    LayoutBuilder builder;  // null: the mode has no layout here
    uint8_t mountIndex;
};

// Builders of the panorama, region and overview layouts join this table with
// their map builders; until then those modes pass the picture through.
constexpr ShowModeEntry kShowModes[kLastShowMode + 1] = {};

}  // namespace

int32_t GetWarpMap(ParaInstance* h, int32_t mode)
{
    if (mode == kPhoneViewMode) return kOk;
    if (mode < 0 || mode > kLastShowMode || kShowModes[mode].builder == nullptr) return kInvalid;
    const ShowModeEntry& entry = kShowModes[mode];
    h->mountIndex = entry.mountIndex;
    const int32_t r = entry.builder(h);
    return r < 0 ? r : kOk;
}

}  // namespace Talvo::Fisheye
