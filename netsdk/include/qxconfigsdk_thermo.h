// Thermography settings of a thermal camera: the settings of one mode, the
// region its optimiser looks at, the automatic gain switching and the
// configuration "ThermographyOptions" (one entry per mode).
#pragma once

#include <climits>
#include <cstdint>

// Colorization: 1 "White Hot", 2 "Black Hot", 3 "Ironbow2", 4 "IceFire".
// Region type: 1 "Full Screen" ... 8 "Custom". Gain mode: 1 "HighTemperature",
// 2 "LowTemperature", 3 "Auto".
constexpr int QX_THERMO_MAX_REGIONS = 80;
constexpr int QX_THERMO_MAX_OPTIONS = 16;
// A brightness or sharpness of this value is not set (and not written).
constexpr int32_t QX_THERMO_NOT_SET = INT32_MIN;

struct tagNET_THERMO_GRAPHY_OPT_REGION {
    uint8_t bEnable;
    int32_t emType;
    int32_t nRegionNum;
    int32_t stuRegions[QX_THERMO_MAX_REGIONS][4];
};
static_assert(sizeof(tagNET_THERMO_GRAPHY_OPT_REGION) == 1292, "tagNET_THERMO_GRAPHY_OPT_REGION layout");

struct tagNET_THERMO_GRAPHY_INFO {
    int32_t nBrightness;
    int32_t nSharpness;
    int32_t nEZoom;
    int32_t nThermographyGamma;
    int32_t emColorization;
    int32_t nSmartOptimizer;
    tagNET_THERMO_GRAPHY_OPT_REGION stuOptimizedRegion;
    int32_t nAgc;
    int32_t nAgcMaxGain;
    int32_t nAgcPlateau;
    uint8_t byReserved[256];
};

struct tagCFG_THERMO_AUTO_GAIN {
    int32_t nLowToHigh;
    int32_t nLHROI;
    int32_t nHighToLow;
    int32_t nHLROI;
};

struct tagCFG_THERMOGRAPHY_OPTION {
    int32_t nEZoom;
    int32_t nThermographyGamma;
    int32_t emColorization;
    int32_t nSmartOptimizer;
    tagNET_THERMO_GRAPHY_OPT_REGION stuOptimizedRegion;
    int32_t nAgc;
    int32_t nAgcMaxGain;
    int32_t nAgcPlateau;
    int32_t emGainMode;
    tagCFG_THERMO_AUTO_GAIN stuAutoGain;
};

struct tagCFG_THERMOGRAPHY_INFO {
    int32_t nModeCount;
    tagCFG_THERMOGRAPHY_OPTION stuOptions[QX_THERMO_MAX_OPTIONS];
};
