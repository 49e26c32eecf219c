// Readers and writers of the value shapes that recur in configurations:
// colours, rectangles, sizes, points, time sections, week schedules, time
// groups, dates and times, split modes and stream types. Readers take a
// read-only value (a missing member is the null value); writers turn the value
// they are given into the shape. All keep no state and never throw.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstdint>
#include <string>

#include "netsdk/include/qxconfigsdk_cfg.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk {

int GetJsonColor(const NetSDK::Json::Value& v, AV_CFG_Color& color);
int GetJsonColor(const NetSDK::Json::Value& v, tagCFG_RGBA& color);
int SetJsonColor(NetSDK::Json::Value& v, const AV_CFG_Color& color);
int SetJsonColor(NetSDK::Json::Value& v, const tagCFG_RGBA& color);

int GetJsonRect(const NetSDK::Json::Value& v, AV_CFG_Rect& rect);
int GetJsonRect(const NetSDK::Json::Value& v, tagCFG_RECT& rect);
int SetJsonRect(NetSDK::Json::Value& v, const AV_CFG_Rect& rect);
int SetJsonRect(NetSDK::Json::Value& v, const tagCFG_RECT& rect);

int GetJsonSize(const NetSDK::Json::Value& v, tagAV_CFG_Size& size);
int GetJsonSize(const NetSDK::Json::Value& v, tagCFG_SIZE& size);
int SetJsonSize(NetSDK::Json::Value& v, const tagAV_CFG_Size& size);
int SetJsonSize(NetSDK::Json::Value& v, const tagCFG_SIZE& size);

int GetJsonPoint(const NetSDK::Json::Value& v, tagAV_CFG_Point& point);
int GetJsonPoint(const NetSDK::Json::Value& v, tagCFG_POLYGON& point);
int SetJsonPoint(NetSDK::Json::Value& v, const tagAV_CFG_Point& point);
int SetJsonPoint(NetSDK::Json::Value& v, const tagCFG_POLYGON& point);

// "%d %02d:%02d:%02d-%02d:%02d:%02d": 1 when all seven fields were read.
int GetTimeSection(const char* text, tagCFG_TIME_SECTION& section);
int GetTimeSection(const char* text, AV_CFG_TimeSection& section);
int SetTimeSection(NetSDK::Json::Value& v, const tagCFG_TIME_SECTION& section);
int SetTimeSection(NetSDK::Json::Value& v, const AV_CFG_TimeSection& section);
int getTimeScheduleFromStr(tagCFG_TIME_SECTION& section, const char* text);

// rows × columns sections, row by row.
int GetJsonTimeSchedule(const NetSDK::Json::Value& v, tagCFG_TIME_SECTION* sections, int rows, int columns);
int SetJsonTimeSchedule(NetSDK::Json::Value& v, const tagCFG_TIME_SECTION* sections, int rows, int columns);
int GetJsonTimeSchedule(const NetSDK::Json::Value& v, tagCFG_TIME_SCHEDULE& schedule);
int SetJsonTimeSchedule(NetSDK::Json::Value& v, const tagCFG_TIME_SCHEDULE& schedule);

int GetJsonTimeGroup(const NetSDK::Json::Value& v, tagCFG_TIME_SECTION* sections, int count);
int SetJsonTimeGroup(NetSDK::Json::Value& v, const tagCFG_TIME_SECTION* sections, int count);

// "%04d-%02d-%02d %02d:%02d:%02d" (tagCFG_TIME: "%02d:%02d:%02d").
int GetJsonTime(const NetSDK::Json::Value& v, tagCFG_NET_TIME_EX& time);
int GetJsonTime(const NetSDK::Json::Value& v, tagCFG_NET_TIME& time);
int GetJsonTime(const NetSDK::Json::Value& v, tagCFG_TIME& time);
int SetJsonTime(NetSDK::Json::Value& v, const tagCFG_NET_TIME_EX& time);
int SetJsonTime(NetSDK::Json::Value& v, const tagCFG_NET_TIME& time);
int SetJsonTime(NetSDK::Json::Value& v, const tagCFG_TIME& time);

// Seconds since 1970 (a real number allowed), less eight hours, broken down
// in local time. 0 and the record unchanged for a negative, non-finite or
// out-of-range number, or when the calendar cannot break it down.
int GetJsonNetTimeByUTC(const NetSDK::Json::Value& v, tagCFG_NET_TIME_EX& time);

int ConvertSplitModeToString(tagCFG_SPLITMODE mode, std::string& text);
int ConvertSplitModeToInt(const char* text, tagCFG_SPLITMODE& mode);
int ConvertStreamTypeToString(int type, std::string& text);
int ConvertStreamTypeToInt(const char* text, int& type);

}  // namespace ConfigSdk
