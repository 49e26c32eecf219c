// The screen forms of the remote configuration pages: small plain records
// that mirror the parts of the converter's structures a page shows, and the
// row model of the alarm and detection pages.
#pragma once

#include <cstdint>
#include <string>

namespace talvo::app {

// One time section, the same fields in the same order as the converter's
// tagCFG_TIME_SECTION. mask 0: the section is off.
struct InterTimeSection {
    int32_t mask;
    int32_t startHour;
    int32_t startMinute;
    int32_t startSecond;
    int32_t endHour;
    int32_t endMinute;
    int32_t endSecond;
};
static_assert(sizeof(InterTimeSection) == 28, "InterTimeSection layout");

// The week schedule: day 0 Sunday to day 6 Saturday, six sections a day.
struct InterTimeSheet {
    InterTimeSection timeSheet[7][6];
};
static_assert(sizeof(InterTimeSheet) == 7 * 6 * 28, "InterTimeSheet layout");

// The linkage part shared by the motion detection, video-blind and alarm
// input forms. Channel n (0 to 511) of a mask is bit n % 32 of word n / 32.
struct InterBaseConfig {
    int32_t sensilility;
    bool recordEnable;
    int32_t recordDelaySecond;
    uint32_t recordSelectMask[16];
    bool alarmOutEnable;
    int32_t alarmOutDelaySecond;
    uint32_t alarmOutSelectMask[16];
    bool snapShotEnable;
    InterTimeSheet timeSheetConfig;
};

// The record plan of one channel.
struct InterRecordProjectConfig {
    int32_t channelID;  // 0-based
    InterTimeSheet timeSheet;
};

struct InterVideoBlindConfig {
    bool blindEnable;
    int32_t channelID;
    InterBaseConfig base;
};

struct InterMotionDetectConfig {
    int32_t abDetectRegion;  // 1: the device keeps its regions as a list of windows
    bool motionDetectEnable;
    int32_t channelID;
    int32_t dejitterSecond;
    bool flashlightEnable;
    int32_t flashlightDelaySecond;
    int32_t motionRegionRow;
    int32_t motionRegionCol;
    uint8_t checkRegionArea[32][32];
    InterBaseConfig base;
};

struct InterAlarmLinkConfig {
    bool enable;
    int32_t channelID;  // the alarm input
    int32_t dejitterSecond;
    bool flashlightEnable;
    int32_t flashlightDelaySecond;
    int32_t sensorType;  // 0 "NC", 1 otherwise
    InterBaseConfig base;
};

struct InterFlashLightConfig {
    bool enable;
    int32_t brightness;
    InterTimeSheet setTime;
};

// A row of the alarm and detection pages: its title and which control it is.
class ACNode {
public:
    ACNode() = default;
    ACNode(std::string title, int32_t type) : title(std::move(title)), type(type) {}
    ~ACNode() { title.clear(); }
    std::string title;
    int32_t type = 0;
};

}  // namespace talvo::app
