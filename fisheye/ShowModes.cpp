/*
 * Brings the coordinate map up to date for one internal show mode. GetWarpMap looks the mode up in
 * kShowModes, stores the entry's mount index in the handle and runs the entry's builder. Builders
 * other than the double panorama are plans handed to walkLayout, which sends each out-of-date
 * window to buildWindow. The mapBuilt flag of each view decides what is refilled, and layoutBuilt
 * records that a pass finished.
 */
#include "fisheye/ShowModes.h"

#include <array>
#include <initializer_list>

#include "fisheye/Dsp.h"
#include "fisheye/EptzOps.h"
#include "fisheye/MapMath.h"
#include "fisheye/MountMaps.h"
#include "fisheye/SubWindowLayout.h"
#include "fisheye/ViewAxes.h"

namespace Talvo::Fisheye {

namespace {

// What a window of a layout builder shows.
enum class Shows : uint8_t { Region, Overview, WallPanorama, RingPanorama };

// Short names let the plans below read as a row of windows.
constexpr Shows R = Shows::Region, O = Shows::Overview, Wall = Shows::WallPanorama, Ring = Shows::RingPanorama;

// Relies on h->mountIndex, which GetWarpMap sets before the builder runs. A region view can report
// a failure from GetBlockMap; the other kinds return kOk.
int32_t buildWindow(ParaInstance* h, int32_t i, Shows kind)
{
    const MapRect rect = rectOf(layoutOf(h).windows[i]);
    FISHEYE_View& v = h->views[i];
    switch (kind) {
    case Shows::Region: {
        SphereCoordinate d{v.theta, v.phi};
        // Must precede GetBlockMap so that the axes in the view match the direction. With a
        // ceiling or floor index and touched other than 1, the axes already stored stay in force.
        GetDirectionVector(h->mountIndex, &d, v.axisH, v.axisV, v.touched);
        const int32_t angles[2] = {v.hfov, v.vfov};
        return GetBlockMap(h, angles, d, &rect);
    }
    case Shows::Overview:
        if (h->createParam->variant == kVariantDsp) recordAbsoluteRegion(h, i, rect);
        ScaleYUV420Planar(h, &rect, i);
        return kOk;
    case Shows::WallPanorama:
        // With another mount index the map is left as it is and the window still counts as built.
        if (h->mountIndex == kIndexWall) GetMapWall180(h, &rect);
        return kOk;
    case Shows::RingPanorama:
        if (h->mountIndex == kIndexCeiling) GetMapCeil360(h, &rect);
        else if (h->mountIndex == kIndexFloor) GetMapFloor360(h, &rect);
        return kOk;
    }
    return kOk;
}

// The common walk of the layout builders: the pending PTZ step, then every
// window whose map is out of date, in the plan's order.
int32_t walkLayout(ParaInstance* h, std::initializer_list<Shows> plan)
{
    // Runs before the mapBuilt flags are read, so that a flag it changes counts in this same pass.
    Eptz_Ops(h);
    const int32_t count = static_cast<int32_t>(plan.size());
    // A layout with more windows than the plan is accepted and the surplus is not visited; one
    // with fewer would make the walk index past the layout.
    if (layoutOf(h).windowCount < count) return kInvalid;
    const bool dsp = h->createParam->variant == kVariantDsp;
    if (dsp) startBlockPass(h, count);
    int32_t i = 0;
    for (Shows kind : plan) {
        if (h->views[i].mapBuilt != 0) {
            // On the DSP variant a window that is still current is passed over explicitly, so the
            // block pass, started for count windows, hears of each one.
            if (dsp) skipBlockRegion(h, i);
        } else {
            h->activeWindow = static_cast<int16_t>(i);
            const int32_t r = buildWindow(h, i, kind);
            // The failing window keeps mapBuilt at 0 while those before it keep 1, so the next
            // pass resumes with the failed one.
            if (r != kOk) return r;
            h->views[i].mapBuilt = 1;
        }
        ++i;
    }
    // The outline functions in ViewAxes.cpp answer kNoLayoutYet while this is 0.
    h->layoutBuilt = 1;
    return kOk;
}

// The position in a plan is the window index, so each plan must follow the window order of the
// layout it is used with.
int32_t GetMapPanorama(ParaInstance* h) { return walkLayout(h, {Wall}); }
int32_t GetMap1ORegion(ParaInstance* h) { return walkLayout(h, {O}); }
int32_t GetMap1O2Region(ParaInstance* h) { return walkLayout(h, {O, R, R}); }
int32_t GetMap1O3Region(ParaInstance* h) { return walkLayout(h, {O, R, R, R}); }
int32_t GetMap1O4Region(ParaInstance* h) { return walkLayout(h, {O, R, R, R, R}); }
// The overview stands at index 4, the centre window of a 3 x 3 grid.
int32_t GetMap1O8Region(ParaInstance* h) { return walkLayout(h, {R, R, R, R, O, R, R, R, R}); }
int32_t GetMap2Region(ParaInstance* h) { return walkLayout(h, {R, R}); }
int32_t GetMap4Region(ParaInstance* h) { return walkLayout(h, {R, R, R, R}); }
int32_t GetMapPanoramaPlus1Region(ParaInstance* h) { return walkLayout(h, {R, Ring}); }
int32_t GetMapPanoramaPlus6Region(ParaInstance* h) { return walkLayout(h, {R, R, R, R, R, R, Ring}); }
int32_t GetMapPanoramaPlus3Region(ParaInstance* h) { return walkLayout(h, {Wall, R, R, R}); }
int32_t GetMapPanoramaPlus4Region(ParaInstance* h) { return walkLayout(h, {Wall, R, R, R, R}); }
int32_t GetMapPanoramaPlus8Region(ParaInstance* h) { return walkLayout(h, {R, R, R, R, Wall, R, R, R, R}); }

// Windows 0 and 1 together: one rectangle of twice window 0's height.
int32_t GetMapDoublePanorama(ParaInstance* h)
{
    Eptz_Ops(h);
    const FISHEYE_SubModeInfo& layout = layoutOf(h);
    if (layout.windowCount < 2) return kInvalid;
    const bool dsp = h->createParam->variant == kVariantDsp;
    // One block suffices, as both windows are filled as a single rectangle.
    if (dsp) startBlockPass(h, 1);
    // One map call covers both windows, so a single stale flag refills the pair.
    if (h->views[0].mapBuilt == 0 || h->views[1].mapBuilt == 0) {
        h->activeWindow = 0;
        MapRect rect = rectOf(layout.windows[0]);
        // Assumes window 1 lies directly below window 0 at equal size. Two 1920 x 536 windows
        // become one rectangle of 1920 x 1072.
        rect.height = static_cast<int16_t>(2 * rect.height);
        if (h->mountIndex == kIndexCeiling) GetMapCeil180(h, &rect);
        else if (h->mountIndex == kIndexFloor) GetMapFloor180(h, &rect);
        h->views[0].mapBuilt = 1;
        h->views[1].mapBuilt = 1;
    } else if (dsp) {
        skipBlockRegion(h, 0);
    }
    h->layoutBuilt = 1;
    return kOk;
}

struct ShowModeEntry {
    LayoutBuilder builder;  // null: the mode has no layout
    uint8_t mountIndex;
};

// Indexed directly by mode. Entries not assigned here keep a null builder, which GetWarpMap
// refuses.
constexpr std::array<ShowModeEntry, kLastShowMode + 1> kShowModes = [] {
    std::array<ShowModeEntry, kLastShowMode + 1> t{};
    t[1] = {GetMapPanorama, kIndexWall};
    t[3] = {GetMapDoublePanorama, kIndexCeiling};
    t[5] = {GetMapDoublePanorama, kIndexFloor};
    t[9] = {GetMap1ORegion, kIndexCeiling};
    t[15] = {GetMap1O3Region, kIndexCeiling};
    t[16] = {GetMapPanoramaPlus1Region, kIndexCeiling};
    t[17] = {GetMapPanoramaPlus6Region, kIndexCeiling};
    t[18] = {GetMap1O8Region, kIndexCeiling};
    t[19] = {GetMap1O4Region, kIndexCeiling};
    t[20] = {GetMap1O2Region, kIndexCeiling};
    t[21] = {GetMap2Region, kIndexCeiling};
    t[22] = {GetMap4Region, kIndexCeiling};
    t[27] = {GetMap1O3Region, kIndexFloor};
    t[28] = {GetMapPanoramaPlus1Region, kIndexFloor};
    t[29] = {GetMapPanoramaPlus6Region, kIndexFloor};
    t[30] = {GetMap1O8Region, kIndexFloor};
    t[31] = {GetMap1O4Region, kIndexFloor};
    t[32] = {GetMap1O2Region, kIndexFloor};
    t[33] = {GetMap2Region, kIndexFloor};
    t[34] = {GetMap4Region, kIndexFloor};
    t[39] = {GetMapPanoramaPlus3Region, kIndexWall};
    t[40] = {GetMapPanoramaPlus4Region, kIndexWall};
    t[41] = {GetMapPanoramaPlus8Region, kIndexWall};
    t[42] = {GetMap4Region, kIndexWall};
    return t;
}();

}  // namespace

int32_t GetWarpMap(ParaInstance* h, FisheyeShowMode mode)
{
    // Has to come before the table test, because entry 44 has no builder and would be refused.
    if (mode == kPhoneViewMode) return kOk;
    // The range tests come first, so the table is not indexed with a mode outside 0..44.
    if (mode < 0 || mode > kLastShowMode || kShowModes[static_cast<size_t>(mode)].builder == nullptr) return kInvalid;
    const ShowModeEntry& entry = kShowModes[static_cast<size_t>(mode)];
    // Stored before the builder runs, since the builders pick their map functions by it.
    h->mountIndex = entry.mountIndex;
    const int32_t r = entry.builder(h);
    return r < 0 ? r : kOk;
}

}  // namespace Talvo::Fisheye
