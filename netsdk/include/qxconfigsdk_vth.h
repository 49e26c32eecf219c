// Intercom configurations of a video-talk home unit: the three calibration
// points of its touch screen ("TSPoint") and its numbers ("VTHNumberInfo").
#pragma once

#include <cstdint>

struct tagCFG_TS_POINT {
    uint32_t nX;
    uint32_t nY;
};

struct tagCFG_TSPOINT_INFO {
    tagCFG_TS_POINT stuDisplay[3];
    tagCFG_TS_POINT stuScreen[3];
};
static_assert(sizeof(tagCFG_TSPOINT_INFO) == 48, "tagCFG_TSPOINT_INFO layout");

// 0 none, 1 main unit, 2 sub unit.
typedef int32_t EM_VTH_NUMBER_TYPE;
// 0 none, 1 common, 2 manager.
typedef int32_t EM_VTH_APP_TYPE;

struct tagCFG_VTH_NUMBER_INFO {
    char szShortNumber[32];
    char szMiddleNumber[32];
    char szVirtualNumber[32];
    EM_VTH_NUMBER_TYPE emVthNumberType;
    char szMainNumber[32];
    char szSubNumber[32];
    char szMainDeviceIP[64];
    EM_VTH_APP_TYPE emVthAppType;
};
static_assert(sizeof(tagCFG_VTH_NUMBER_INFO) == 232, "tagCFG_VTH_NUMBER_INFO layout");
