// Radiometric configurations of a thermal camera: its measuring rules
// ("ThermometryRule"), temperature statistics ("TemperatureStatistics") and
// global measuring parameters with the isotherm ("HeatImagingThermometry").
// Meter types: 1 "Spot", 2 "Line", 3 "Area"; alarm conditions: 1 "Below",
// 2 "Match", 3 "Above"; result kinds: 1 "Value" ... 7 "ISO"; temperature
// units: 1 "Centigrade", 2 "Fahrenheit".
#pragma once

#include <cstdint>

#include "netsdk/include/qxnetsdk_requests.h"

constexpr int QX_RADIOMETRY_MAX_RULES = 512;
constexpr int QX_RADIOMETRY_MAX_POINTS = 64;
constexpr int QX_RADIOMETRY_MAX_ALARMS = 64;
constexpr int QX_TEMP_STATISTICS_MAX = 64;

struct tagCFG_RADIOMETRY_ALARMSETTING {
    int32_t nId;
    uint8_t bEnable;
    int32_t nResultType;
    int32_t nAlarmCondition;
    float fThreshold;
    float fHysteresis;
    int32_t nDuration;
};

struct tagCFG_RADIOMETRY_LOCALPARAM {
    uint8_t bEnable;
    float fObjectEmissivity;
    int32_t nObjectDistance;
    int32_t nReflectedTemp;
};

struct tagCFG_RADIOMETRY_POINT {
    int32_t nx;
    int32_t ny;
};

struct tagCFG_RADIOMETRY_RULE {
    uint8_t bEnable;
    int32_t nPresetId;
    int32_t nRuleId;
    char szName[128];
    int32_t nMeterType;
    tagCFG_RADIOMETRY_POINT stuCoordinates[QX_RADIOMETRY_MAX_POINTS];
    int32_t nCoordinateCnt;
    int32_t nT;
    tagCFG_RADIOMETRY_ALARMSETTING stuAlarmSetting[QX_RADIOMETRY_MAX_ALARMS];
    int32_t nAlarmSettingCnt;
    tagCFG_RADIOMETRY_LOCALPARAM stuLocalParameters;
};

// nCount: the rules held (at most 512; a device listing more is cut).
struct tagCFG_RADIOMETRY_RULE_INFO {
    int32_t nCount;
    tagCFG_RADIOMETRY_RULE stuRules[QX_RADIOMETRY_MAX_RULES];
};

struct tagCFG_TEMP_STATISTICS {
    uint8_t bEnable;
    char szName[128];
    int32_t nMeterType;
    int32_t nPeriod;
};

// nCount: the entries held (at most 64).
struct tagCFG_TEMP_STATISTICS_INFO {
    int32_t nCount;
    tagCFG_TEMP_STATISTICS stuStatistics[QX_TEMP_STATISTICS_MAX];
};

struct tagCFG_THERMOMETRY_INFO {
    int32_t nRelativeHumidity;
    float fAtmosphericTemperature;
    float fObjectEmissivity;
    int32_t nObjectDistance;
    float fReflectedTemperature;
    int32_t nTemperatureUnit;
    uint8_t bIsothermEnable;
    int32_t nMinLimitTemp;
    int32_t nMediumTemp;
    int32_t nMaxLimitTemp;
    int32_t nSaturationTemp;
    tagCFG_RECT stuIsothermRect;
    uint8_t bColorBarDisplay;
    uint8_t bHotSpotFollow;
    uint8_t bTemperEnable;
    tagCFG_RGBA stuHighCTMakerColor;
    tagCFG_RGBA stuLowCTMakerColor;
};
