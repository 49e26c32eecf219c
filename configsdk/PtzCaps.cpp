// The capabilities of the PTZ protocol active on a channel
// ("ptz.getCurrentProtocolCaps"): read only.
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/PtzFamily.h"
#include "netsdk/include/qxconfigsdk_ptz.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Taking the array by reference fixes its length at two. Anything but an array of exactly two
// elements leaves the range as it was, which is zero after the clearing in PtzCapsParse.
void capsAngles(const Json::Value& v, int32_t (&range)[2])
{
    if (v.type() == Json::arrayValue && v.size() == 2) {
        range[0] = v[0].asInt();
        range[1] = v[1].asInt();
    }
}

// Relies on the record being cleared beforehand: absent keys are skipped and the masks are only
// ever added to, so old contents would show through.
void readCaps(const Json::Value& c, tagCFG_PTZ_CURRENT_CAPS& p)
{
    // Each row ties a key to the address of its member, and the loop below does the rest; a
    // further flag needs only a row. Keys are looked up exactly as spelled here, "Tile" included.
    const std::pair<const char*, uint8_t*> flags[] = {
        {"Pan", &p.bPan},
        {"Tile", &p.bTile},
        {"Zoom", &p.bZoom},
        {"Iris", &p.bIris},
        {"Preset", &p.bPreset},
        {"RemovePreset", &p.bRemovePreset},
        {"Tour", &p.bTour},
        {"RemoveTour", &p.bRemoveTour},
        {"Pattern", &p.bPattern},
        {"AutoPan", &p.bAutoPan},
        {"AutoScan", &p.bAutoScan},
        {"Aux", &p.bAux},
        {"Alarm", &p.bAlarm},
        {"Light", &p.bLight},
        {"Wiper", &p.bWiper},
        {"Flip", &p.bFlip},
        {"Menu", &p.bMenu},
        {"MoveRelatively", &p.bMoveRelatively},
        {"MoveAbsolutely", &p.bMoveAbsolutely},
        {"Reset", &p.bReset},
        {"GetStatus", &p.bGetStatus},
        {"SupportLimit", &p.bSupportLimit},
        {"PtzDevice", &p.bPtzDevice},
        {"SupportPresetTimeSection", &p.bSupportPresetTimeSection},
    };
    for (const auto& [key, member] : flags) {
        if (detail::Present(c[key])) {
            *member = c[key].asBool() ? 1 : 0;
        }
    }
    // Kept apart from the flags because the members are 16 bits wide and the pointer type has to
    // match.
    const std::pair<const char*, uint16_t*> ranges[] = {
        {"CamAddrMin", &p.wCamAddrMin},     {"CamAddrMax", &p.wCamAddrMax},     {"MonAddrMin", &p.wMonAddrMin},
        {"MonAddrMax", &p.wMonAddrMax},     {"PresetMin", &p.wPresetMin},       {"PresetMax", &p.wPresetMax},
        {"TourMin", &p.wTourMin},           {"TourMax", &p.wTourMax},           {"PatternMin", &p.wPatternMin},
        {"PatternMax", &p.wPatternMax},     {"TileSpeedMin", &p.wTileSpeedMin}, {"TileSpeedMax", &p.wTileSpeedMax},
        {"PanSpeedMin", &p.wPanSpeedMin},   {"PanSpeedMax", &p.wPanSpeedMax},   {"AutoScanMin", &p.wAutoScanMin},
        {"AutoScanMax", &p.wAutoScanMax},   {"AuxMin", &p.wAuxMin},             {"AuxMax", &p.wAuxMax},
    };
    for (const auto& [key, member] : ranges) {
        // Only the low 16 bits survive: 65535 is stored unchanged, 65537 becomes 1.
        if (detail::Present(c[key])) {
            *member = static_cast<uint16_t>(c[key].asUInt() & 0xffffu);
        }
    }
    // These members are 32 bits wide and take the value without masking.
    const std::pair<const char*, uint32_t*> words[] = {
        {"Interval", &p.dwInterval},
        {"Type", &p.dwType},
        {"AlarmLen", &p.dwAlarmLen},
        {"NearLightNumber", &p.dwNearLightNumber},
        {"FarLightNumber", &p.dwFarLightNumber},
    };
    for (const auto& [key, member] : words) {
        if (detail::Present(c[key])) {
            *member = c[key].asUInt();
        }
    }
    const Json::Value& view = c["SupportViewRangeType"];
    // Any non-empty array sets the support flag, whatever it names. Bit 0 of the mask depends on
    // the first entry alone.
    if (view.type() == Json::arrayValue && view.size() > 0) {
        p.bSupportViewRangeType = 1;
        if (view[0].isString() && std::strcmp(view[0].asCString(), "ElectronicCompass") == 0) {
            p.dwSupportViewRangeTypeMask |= 1u;
        }
    }
    const Json::Value& focus = c["SupportFocusMode"];
    if (focus.type() == Json::arrayValue) {
        // The position in this table is the bit number, so reordering it changes the meaning of
        // the mask. "Car" and "People" together give 1 + 4 = 5; an unlisted word sets no bit.
        const char* const modes[] = {"Car", "Plate", "People", "Face"};
        for (Json::ArrayIndex i = 0; i < focus.size() && i < 32; ++i) {
            for (uint32_t b = 0; b < 4; ++b) {
                if (focus[i].isString() && std::strcmp(focus[i].asCString(), modes[b]) == 0) {
                    p.dwSupportFocusModeMask |= 1u << b;
                }
            }
        }
    }
    detail::TextIfPresent(c["Name"], p.szName);
    const Json::Value& auxs = c["Auxs"];
    if (auxs.type() == Json::arrayValue) {
        // A null entry ends the list, and at most 32 names are taken. Slots after the last name
        // stay empty from the clearing.
        for (Json::ArrayIndex i = 0; i < auxs.size() && i < 32 && !auxs[i].isNull(); ++i) {
            detail::Text(auxs[i], p.szAuxs[i]);
        }
    }
    const Json::Value& motion = c["PtzMotionRange"];
    if (detail::Present(motion)) {
        capsAngles(motion["HorizontalAngle"], p.nHorizontalAngle);
        capsAngles(motion["VerticalAngle"], p.nVerticalAngle);
    }
    // Needs no check of its own: looking up a member of a null value yields null, so without
    // "LightingControl" each item below counts as absent. Its light numbers go to separate members
    // from the top-level ones of the same name.
    const Json::Value& light = c["LightingControl"];
    detail::TextIfPresent(light["Mode"], p.szLightingMode);
    if (detail::Present(light["NearLightNumber"])) {
        p.dwLightingNearLightNumber = light["NearLightNumber"].asUInt();
    }
    if (detail::Present(light["FarLightNumber"])) {
        p.dwLightingFarLightNumber = light["FarLightNumber"].asUInt();
    }
}

}  // namespace

// Returns 0 for bad arguments or an answer that cannot be opened, and otherwise reports one whole
// record.
int PtzCapsParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_PTZ_CURRENT_CAPS)) {
        return 0;
    }
    // The record is cleared before the answer is read, so that a refused or
    // unreadable answer leaves no stale capabilities behind.
    auto& caps = *static_cast<tagCFG_PTZ_CURRENT_CAPS*>(out);
    std::memset(&caps, 0, sizeof caps);
    Json::Value root;
    if (!detail::OpenFixed(text, out, outLength, sizeof caps, root)) {
        return 0;
    }
    const Json::Value& c = AnswerCaps(root);
    // An answer without capabilities still succeeds: the caller gets the cleared record, in which
    // nothing is supported.
    if (detail::Present(c)) {
        readCaps(c, caps);
    }
    detail::SetReturned(returnedLength, sizeof caps);
    return 1;
}

}  // namespace ConfigSdk
