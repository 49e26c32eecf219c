// Public records of the converter's video analysis rules: the rule set
// header and its framed records, the members every rule shares, the size
// filter with its calibration boxes, and one fixed record per rule kind.
//
// Every rule record starts with its name and switch, then up to four one-byte
// members of its kind, the object type count and the 16 object type names.
// Its linkage (an alarm linkage followed by 7 days of 10 time sections) and
// its PTZ preset follow at the places the record declares. Records lie back to
// back in the caller's rule buffer, so a record there is not aligned: copy it
// into a record of its type before reaching its members. Layouts are fixed
// (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_cfg.h"

// A point of a line; a region's points are tagCFG_POLYGON of the same form.
struct tagCFG_POLYLINE {
    // Coordinates are signed 32-bit values, so a point takes 8 bytes. A list of 20 points takes
    // 160 bytes, the step behind many of the offsets pinned at the end of the header.
    int32_t nX;
    int32_t nY;
};
static_assert(sizeof(tagCFG_POLYLINE) == 8, "tagCFG_POLYLINE layout");

// A reference box of known proportion.
struct tagCFG_CALIBRATEBOX_INFO {
    // The centre is a single point although its type is named for polygons. With the ratio behind
    // it a box takes 12 bytes, so a list of ten takes 120.
    tagCFG_POLYGON stuCenterPoint;
    float fRatio;
};
static_assert(sizeof(tagCFG_CALIBRATEBOX_INFO) == 12, "tagCFG_CALIBRATEBOX_INFO layout");

// The size filter ("SizeFilter"). A present flag says its member was read and
// gates its writing.
struct tagCFG_SIZEFILTER_INFO {
    // Counts the entries in use; the array behind it keeps its full ten-box size whatever the
    // count. That puts the next member at 4 + 10 * 12 = 124, the first offset pinned below.
    int32_t nCalibrateBoxNum;  // 0 .. 10
    tagCFG_CALIBRATEBOX_INFO stuCalibrateBoxs[10];
    // Flags and values come in pairs here: this flag tells whether bMeasureMode was read. It is
    // needed because 0 is a real mode ("Pixel"), so a zeroed value alone cannot be told from an
    // absent one.
    uint8_t bMeasureModeEnable;
    uint8_t bMeasureMode;  // 0 "Pixel", 1 "Metric", 2 "CalibratedPixel"
    // The filter type works the same way: with this flag clear, a 0 in bFilterType means not read,
    // not "ByLength".
    uint8_t bFilterTypeEnable;
    uint8_t bFilterType;  // 0 "ByLength", 1 "ByArea", 2 "ByWidthHeight"
    uint8_t bReserved[2];
    // These two flags belong to the two sizes that follow them. The reserved pair in front puts
    // them at 130 and 131, so the first size starts at 132 without padding.
    uint8_t bFilterMinSizeEnable;
    uint8_t bFilterMaxSizeEnable;
    tagCFG_SIZE stuFilterMinSize;
    tagCFG_SIZE stuFilterMaxSize;
    // Area group: the first five bytes are present flags and the sixth, bByArea, is the value that
    // abByArea answers for. The six bytes sit at 148 to 153, and two bytes of padding bring the
    // floats to 156.
    uint8_t abByArea;
    uint8_t abMinArea;
    uint8_t abMaxArea;
    uint8_t abMinAreaSize;
    uint8_t abMaxAreaSize;
    uint8_t bByArea;
    float nMinArea;
    float nMaxArea;
    tagCFG_SIZE stuMinAreaSize;
    tagCFG_SIZE stuMaxAreaSize;
    // Ratio group, built like the area group, with bByRatio as the value of abByRatio. Its six
    // bytes end at 185 and six bytes of padding follow, because the doubles must start on a
    // multiple of 8, here 192.
    uint8_t abByRatio;
    uint8_t abMinRatio;
    uint8_t abMaxRatio;
    uint8_t abMinRatioSize;
    uint8_t abMaxRatioSize;
    uint8_t bByRatio;
    // The ratio limits are doubles while the area limits are floats. These doubles give the whole
    // filter 8-byte alignment, and so any rule record that embeds it: the compiler pads in front
    // of the filter and may pad the record's tail.
    double dMinRatio;
    double dMaxRatio;
    tagCFG_SIZE stuMinRatioSize;
    tagCFG_SIZE stuMaxRatioSize;
    // The area and ratio tests have box lists of their own, apart from the list at the head of the
    // record. A copy or reset has to handle three counts and three arrays.
    int32_t nAreaCalibrateBoxNum;
    tagCFG_CALIBRATEBOX_INFO stuAreaCalibrateBoxs[10];
    // This is the count of the array below it, although its name lacks the Num the other two
    // counts have.
    int32_t nRatioCalibrateBoxs;
    tagCFG_CALIBRATEBOX_INFO stuRatioCalibrateBoxs[10];
    // The last pair sits at 472 and 473. Six tail bytes then round the record up to 480, a
    // multiple of the doubles' alignment, so sizeof is larger than the end of the last member.
    uint8_t abBySize;
    uint8_t bBySize;
};
static_assert(offsetof(tagCFG_SIZEFILTER_INFO, bMeasureModeEnable) == 124, "tagCFG_SIZEFILTER_INFO layout");
static_assert(offsetof(tagCFG_SIZEFILTER_INFO, dMinRatio) == 192, "tagCFG_SIZEFILTER_INFO layout");
static_assert(offsetof(tagCFG_SIZEFILTER_INFO, bBySize) == 473, "tagCFG_SIZEFILTER_INFO layout");
static_assert(sizeof(tagCFG_SIZEFILTER_INFO) == 480, "tagCFG_SIZEFILTER_INFO layout");

// The members common to every rule as read from its JSON object.
struct tagCFG_RULE_GENERAL_INFO {
    // Names are fixed 128-byte fields here and in the rule records, so a terminated name has room
    // for 127 characters.
    char szRuleName[128];
    uint8_t bRuleEnable;
    // Three bytes of padding follow the switch, so the count sits at 132, the names at 136 and the
    // next member at 136 + 16 * 128 = 2184.
    int32_t nObjectTypeNum;  // 0 .. 16
    char szObjectTypes[16][128];
    // The preset and linkage sit at 2184 and 2188 here, but the rule kinds place them elsewhere:
    // tagCFG_CROSSLINE_INFO has them at 341408 and 2352. The shared members must therefore be
    // moved one by one, not copied as one block.
    int32_t nPtzPresetId;
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    tagCFG_TIME_SECTION stuTimeSection[7][10];
    // Tracking comes last here, at 341240, while the rule records that have it keep it among the
    // one-byte members behind the switch. Kinds without such a member have no place for it.
    uint8_t bTrackEnable;
};
static_assert(offsetof(tagCFG_RULE_GENERAL_INFO, stuEventHandler) == 2188, "tagCFG_RULE_GENERAL_INFO layout");
static_assert(sizeof(tagCFG_RULE_GENERAL_INFO) == 341244, "tagCFG_RULE_GENERAL_INFO layout");

// One rule set: nRuleCount records framed back to back in pRuleBuf, each an
// int32 event code, an int32 record size and the record of the code's kind.
struct tagCFG_ANALYSERULES_INFO {
    // Counts frames, not bytes. Since the kinds differ in size, the n-th record cannot be reached
    // by multiplication: walk from the start and step over 8 header bytes plus the stored record
    // size each time.
    int32_t nRuleCount;  // 0 .. 32
    // Example of the alignment: a fire record (341412 bytes) framed first is followed by a header
    // at 341420 and a record at 341428. That is a multiple of 4 but not of 8, so a cross line
    // record there, whose size filter holds doubles, must be copied out first.
    char* pRuleBuf;
    // A buffer for 32 frames of the largest kind, tagCFG_TRAFFICCONTROL_INFO, needs 32 * (8 +
    // 347200) = 11110656 bytes, which fits an int32.
    int32_t nRuleLen;  // bytes of pRuleBuf
};
static_assert(offsetof(tagCFG_ANALYSERULES_INFO, pRuleBuf) == 8, "tagCFG_ANALYSERULES_INFO layout");
static_assert(sizeof(tagCFG_ANALYSERULES_INFO) == 24, "tagCFG_ANALYSERULES_INFO layout");

// ---------------------------------------------------------------------------
// Rule records. The shared members, spelled once:

#define QX_RULE_HEAD        \
    char szRuleName[128];   \
    uint8_t bRuleEnable;
// The switch before this block ends at 129 and the count needs 4-byte alignment, so up to three
// one-byte members fit between them without moving it from 132. A fourth pushes the count to 136
// and everything behind it by 4.
#define QX_RULE_TYPES          \
    int32_t nObjectTypeNum;    \
    char szObjectTypes[16][128];
// The linkage takes 339052 bytes wherever it stands: 337092 for the alarm linkage and 70 * 28 =
// 1960 for the time sections. It makes up nearly all of a rule record, which makes these records
// poor candidates for the stack.
#define QX_RULE_LINKAGE                   \
    tagCFG_ALARM_MSG_HANDLE stuEventHandler; \
    tagCFG_TIME_SECTION stuTimeSection[7][10];

// The geometry stands in front of the linkage and the rest behind it, so the preset and the size
// filter lie more than 341000 bytes into the record.
struct tagCFG_CROSSLINE_INFO {
    QX_RULE_HEAD
    uint8_t bTrackEnable;
    QX_RULE_TYPES
    int32_t nDirection;  // 0 "LeftToRight", 1 "RightToLeft", 2 "Both"
    // Number of points used in the line below, which has room for 20. The same pairing of a count
    // with a fixed array carries the lines and regions of the other kinds.
    int32_t nDetectLinePoint;
    tagCFG_POLYLINE stuDetectLine[20];
    QX_RULE_LINKAGE
    uint8_t bDisableTimeSection;
    int32_t nPtzPresetId;
    // Present flag of the size filter below. The filter carries its own present flags too, so a
    // set flag here does not mean that each of its members was read.
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
    // Number of bytes used in the list below, not a position itself. The list holds eight one-byte
    // entries, so a longer input has to be cut at 8.
    int32_t nTriggerPosition;
    uint8_t bTriggerPosition[8];
};

// Carries two separately counted lines and puts the linkage last. The preset comes directly behind
// the object types, at 2184, unlike in the cross line record.
struct tagCFG_CROSSFENCEDETECTION_INFO {
    QX_RULE_HEAD
    uint8_t bTrackEnable;
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nDirection;
    int32_t nUpstairsLinePointNumber;
    tagCFG_POLYLINE stuUpstairsLine[20];
    int32_t nDownstairsLinePointNumber;
    tagCFG_POLYLINE stuDownstairsLine[20];
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
    int32_t nTriggerPosition;
    uint8_t bTriggerPosition[8];
    QX_RULE_LINKAGE
};

// Same order as the cross line record up to the size filter, with a region in place of the line.
// The direction codes differ, though: 0 is "Enter" here and "LeftToRight" there.
struct tagCFG_CROSSREGION_INFO {
    QX_RULE_HEAD
    uint8_t bTrackEnable;
    QX_RULE_TYPES
    int32_t nDirection;  // 0 "Enter", 1 "Leave", 2 "Both"
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    QX_RULE_LINKAGE
    uint8_t bDisableTimeSection;
    int32_t nPtzPresetId;
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
    // Number of action codes used in the list below. The list has exactly one place for each of
    // the four actions, and code 0 is a real action ("Appear"), so unused places can be told apart
    // by this count alone.
    int32_t nActionType;
    uint8_t bActionType[4];  // 0 "Appear", 1 "Disappear", 2 "Inside", 3 "Cross"
    int32_t nMinTargets;
    int32_t nMaxTargets;
    int32_t nMinDuration;
    int32_t nReportInterval;
};

// The fire, paste and fight records have the same layout up to nSensitivity, yet they are distinct
// types and the event code in the frame tells which one is meant.
struct tagCFG_FIRE_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nMinDuration;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
    int32_t nSensitivity;
};

// Equal in size and layout to the fire record, so the stored record size cannot tell the two
// apart.
struct tagCFG_PASTE_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nMinDuration;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
    int32_t nSensitivity;
};

// The fire layout with one more member at its end, which makes it 4 bytes longer (341416).
struct tagCFG_FIGHT_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nMinDuration;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
    int32_t nSensitivity;
    // Keeps an empty name (0) apart from an unknown one (255). Code that switches on the mode has
    // to expect 255 besides 0 to 3.
    int32_t emDetectMode;  // 0 "", 1 "ByVideo", 2 "ByAudio", 3 "Both", 255 a name outside these
};

// The sensitivity here is one byte behind the switch, where the fire, paste and fight kinds keep
// an int32 behind the preset.
struct tagCFG_MOVE_INFO {
    QX_RULE_HEAD
    uint8_t bSensitivity;
    QX_RULE_TYPES
    int32_t nMinDuration;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
    int32_t nTriggerSpeed;
    int32_t nTriggerPosition;
    uint8_t bTriggerPosition[8];
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
    // Number of detect codes used below. There are four places for the three known codes, and 0
    // means "FastMove", so the count is what marks the end.
    int32_t nDetectType;
    uint8_t bDetectType[4];  // 0 "FastMove", 1 "AbruptSpeedup", 2 "AbruptSlowdown"
};

// Here the size filter closes the record. The flag in front of it sits at 341428 and the filter at
// 341432, a multiple of 8, so the record ends at 341912 without tail padding.
struct tagCFG_STAY_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nMinDuration;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
    int32_t nTriggerPosition;
    uint8_t bTriggerPosition[8];
    int32_t nTriggerTargetsNumber;
    int32_t nReportInterval;
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
};

// The stay record without its target number and report interval. Those 8 bytes are why the filter
// starts at 341424 here and at 341432 there.
struct tagCFG_LEFT_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nMinDuration;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
    int32_t nTriggerPosition;
    uint8_t bTriggerPosition[8];
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
};

struct tagCFG_RIOTER_INFO {
    QX_RULE_HEAD
    uint8_t bAreaPercent;
    uint8_t bSensitivity;
    QX_RULE_TYPES
    int32_t nMinDuration;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
    // Unsigned here, while the cross region and stay kinds hold their interval as int32. Mind the
    // sign when moving the value through shared code.
    uint32_t nReportInterval;
    // Exactly two points and no count, so nothing in the record tells whether they were filled.
    tagCFG_POLYGON stuMinDetectRect[2];
};

// The two limits in front of the line push the linkage to 2356, 4 bytes further than in the cross
// line record, which has one int32 there.
struct tagCFG_FLOWSTAT_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nUpperLimit;
    int32_t nPeriod;
    int32_t nDetectLinePoint;
    tagCFG_POLYLINE stuDetectLine[20];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
};

struct tagCFG_NUMBERSTAT_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nUpperLimit;
    int32_t nReportInterval;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
    // Here the empty name has the last code, 2, and 0 means "Region". In the fight and leave kinds
    // 0 stands for the empty name, so a zeroed record reads differently here.
    int32_t emType;  // 0 "Region", 1 "Entrance", 2 ""
    tagCFG_POLYGON stDirection[2];
    int32_t nRecordInterval;
};

// Holds a region and a separate direction polyline, each with its own count and room for 20
// points. The linkage comes last, behind the size filter and trigger positions.
struct tagCFG_RETROGRADEDETECTION_INFO {
    QX_RULE_HEAD
    uint8_t bSensitivity;
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    int32_t nDirectionPoint;
    tagCFG_POLYLINE stuDirection[20];
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
    int32_t nTriggerPosition;
    uint8_t bTriggerPosition[8];
    QX_RULE_LINKAGE
};

// Shares its detect type codes 1 and 2 with the move record but names code 0 "FastRun" instead of
// "FastMove", so the two name tables are not interchangeable.
struct tagCFG_ABNORMALRUNDETECTION_INFO {
    QX_RULE_HEAD
    uint8_t bSensitivity;
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
    int32_t nTriggerPosition;
    uint8_t bTriggerPosition[8];
    int32_t nDetectType;
    uint8_t bDetectType[4];  // 0 "FastRun", 1 "AbruptSpeedup", 2 "AbruptSlowdown"
    int32_t nTriggerSpeed;
    int32_t nMinDuration;
    QX_RULE_LINKAGE
};

struct tagCFG_VIDEOABNORMALDETECTION_INFO {
    QX_RULE_HEAD
    uint8_t bSensitivity;
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    // Number of entries used in bDetectType. The list has 32 places although there are sixteen
    // names, so valid entries run from 0 to 15 and the count, not the value, bounds the list.
    int32_t nDetection;
    uint8_t bDetectType[32];  // index into the sixteen abnormality names
    int32_t nMinDuration;
    QX_RULE_LINKAGE
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
};

struct tagCFG_FACERECOGNITION_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    // Four one-byte members fill 2188 to 2191 exactly, so nAreaNum follows at 2192 without
    // padding.
    uint8_t bySimilarity;
    uint8_t byAccuracy;
    uint8_t byMode;  // 0 "Normal", 1 "Area", 2 "Auto"
    uint8_t byImportantRank;
    // Number of area codes used below. Code 0 is "Eyebrow", so a zero byte behind the count must
    // not be read as an area.
    int32_t nAreaNum;
    uint8_t byAreas[8];  // 0 "Eyebrow", 1 "Eye", 2 "Nose", 3 "Mouth", 4 "Cheek"
    int32_t nMaxCandidate;
    QX_RULE_LINKAGE
};

struct tagCFG_FACEDETECT_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    // Number of face type names used below. The eight names take 1024 bytes in front of the
    // linkage, which is why it starts as far in as 3376.
    int32_t nHumanFaceTypeCount;
    char szHumanFaceType[8][128];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
    int32_t nMinDuration;
    int32_t nSensitivity;
    int32_t nReportInterval;
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
};

struct tagCFG_TRAFFICCONTROL_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nDetectLinePoint;
    tagCFG_POLYLINE stuDetectLine[20];
    // A second schedule, apart from the linkage's time sections: seven days of 6 sections here
    // against 10 there. Code shared by both must take the section number as a parameter or it runs
    // past this row.
    tagCFG_TIME_SECTION stuTimeSchedule[7][6];
    int32_t nVehicleSizeNum;
    char szVehicleSizeList[4][128];
    // Up to 32 plate type names of 128 bytes follow. These 4096 bytes are the main reason why this
    // is the largest of the rule records.
    int32_t nPlateTypeNum;
    char szPlateTypesList[32][128];
    int32_t nPlateNumber;  // 0 "Odd", 1 "Even", 2 "Both"
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
};

// The smallest kind with a detection region in front of the linkage: nothing but the shared
// members and that region, with the preset as the last member.
struct tagCFG_TRAACCIDENT_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
};

// Three lines lie one after another, each a count followed by 20 points (164 bytes): the pre line
// at 2192, the middle line at 2356 and the post line at 2520.
struct tagCFG_TRAJUNCTION_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nLane;
    int32_t nDirection;
    int32_t nPreLinePoint;
    tagCFG_POLYLINE stuPreLine[20];
    int32_t nMiddleLinePoint;
    tagCFG_POLYLINE stuMiddleLine[20];
    int32_t nPostLinePoint;
    tagCFG_POLYLINE stuPostLine[20];
    int32_t nFlowLimit;
    // The limits stand in the order of the JSON array here, element 0 first. The gate and
    // overspeed kinds store element 1 first, so the pair cannot be copied between them as a block.
    int32_t nSpeedDownLimit;  // "SpeedLimit" element 0
    int32_t nSpeedUpLimit;    // "SpeedLimit" element 1
    int32_t nTriggerModeNum;
    char szTriggerMode[32][128];
    QX_RULE_LINKAGE
    int32_t nPtzPresetId;
    // Four reserved bytes bring the size to 345856. They are part of the pinned layout and have to
    // stay.
    uint8_t bReserved[4];
};

struct tagCFG_TRAFFICGATE_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nLane;
    int32_t nDetectLinePoint1;
    tagCFG_POLYLINE stuDetectLine1[20];
    int32_t nDetectLinePoint2;
    tagCFG_POLYLINE stuDetectLine2[20];
    int32_t nLeftLinePoint;
    tagCFG_POLYLINE stuLeftLine[20];
    int32_t nRightLinePoint;
    tagCFG_POLYLINE stuRightLine[20];
    int32_t nSpeedWeight;
    // The double must lie on a multiple of 8. The members before it end at 2848, so it needs no
    // padding there, but inserting a 4-byte member ahead of it would shift it by 8.
    double MetricDistance;
    // The JSON pair is turned round here: a "SpeedLimit" of [20, 80] gives 80 in nSpeedUpperLimit
    // and 20 in nSpeedLowerLimit.
    int32_t nSpeedUpperLimit;  // "SpeedLimit" element 1
    int32_t nSpeedLowerLimit;  // "SpeedLimit" element 0
    QX_RULE_LINKAGE
    int32_t nDirection;
    int32_t nTriggerModeNum;
    char szTriggerMode[32][128];
    // The preset closes the record, behind 4096 bytes of trigger mode names, at 346020. It ends on
    // a multiple of 8 as the double requires, so there is no tail padding.
    int32_t nPtzPresetId;
};

// The region comes behind the linkage here, at 341256, while the preset and the timing values
// stand in front of it.
struct tagCFG_TRAFFICJAM_INFO {
    QX_RULE_HEAD
    uint8_t bJamLineMargin;
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nLane;
    int32_t nDelay;
    int32_t nIntervalTime;
    int32_t nReportTimes;
    QX_RULE_LINKAGE
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
};

struct tagCFG_TRAFFICTOLLGATE_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nLane;
    int32_t nDetectLinePoint;
    tagCFG_POLYLINE stuDetectLine[20];
    QX_RULE_LINKAGE
};

struct tagCFG_TRAFFIC_PARKING_INFO {
    QX_RULE_HEAD
    uint8_t bTrackEnable;
    // The two one-byte members stand as tracking, then sensitivity. The wrong route record has
    // them the other way round, and a swap would go unnoticed because both are uint8_t.
    uint8_t bSensitivity;
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nLane;
    int32_t nDelay;
    int32_t nParkingAllowedTime;
    int32_t nReportTimes;
    QX_RULE_LINKAGE
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
};

// The same three line blocks as in the junction record, but 4 bytes further on because the preset
// is placed in front of them.
struct tagCFG_TRAFFIC_RUNREDLIGHT_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nLaneNumber;
    int32_t nDirection;
    int32_t nPreLinePoint;
    tagCFG_POLYLINE stuPreLine[20];
    int32_t nMiddleLinePoint;
    tagCFG_POLYLINE stuMiddleLine[20];
    int32_t nPostLinePoint;
    tagCFG_POLYLINE stuPostLine[20];
    QX_RULE_LINKAGE
};

struct tagCFG_TRAFFIC_WRONGROUTE_INFO {
    QX_RULE_HEAD
    uint8_t bSensitivity;
    uint8_t bTrackEnable;
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nLaneNumber;
    QX_RULE_LINKAGE
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    // Counts the points of stuDirectionLine. Region and direction line both follow the linkage,
    // each as a count and 20 points.
    int32_t nDirectionLinPoint;
    tagCFG_POLYLINE stuDirectionLine[20];
};

// The one kind with four one-byte members behind the switch. They fill 129 to 132, so the object
// type count moves to 136 and the preset to 2188 instead of 2184.
struct tagCFG_TRAFFIC_VEHICLEINBUSROUTE_INFO {
    QX_RULE_HEAD
    uint8_t bCarType;
    uint8_t bSensitivity;
    uint8_t bEnclosure;
    uint8_t bTrackEnable;
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nLaneNumber;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    QX_RULE_LINKAGE
};

struct tagCFG_TRAFFIC_OVERYELLOWLINE_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nLaneNumber;
    QX_RULE_LINKAGE
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
};

struct tagCFG_TRAFFIC_UTURN_INFO {
    QX_RULE_HEAD
    uint8_t bTrackEnable;
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nLaneNumber;
    QX_RULE_LINKAGE
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    // Stands between the region and the size filter flag. The flag then sits at 341412 and three
    // bytes of padding bring the filter to 341416.
    int32_t nTriggerAngle;
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
};

struct tagCFG_TRAFFIC_OVERSPEED_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nLaneNumber;
    // Element 1 of the JSON pair comes first, as in the gate record and unlike in the junction
    // record.
    int32_t nSpeedUpperLimit;  // "SpeedLimit" element 1
    int32_t nSpeedLowerLimit;  // "SpeedLimit" element 0
    int32_t nMinDuration;
    QX_RULE_LINKAGE
};

struct tagCFG_TRAFFIC_RETROGRADE_INFO {
    QX_RULE_HEAD
    uint8_t bTrackEnable;
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nLaneNumber;
    // A lone byte in front of the linkage, which needs 4-byte alignment. Three bytes of padding
    // follow, so the linkage starts at 2196.
    uint8_t bLegal;
    QX_RULE_LINKAGE
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    int32_t nDirectionLinPoint;
    tagCFG_POLYLINE stuDirectionLine[20];
    int32_t nMinDuration;
};

// The record is 341244 bytes long, the same as the overline and driver smoking kinds and
// tagCFG_RULE_GENERAL_INFO. Equal sizes do not mean equal layouts: the linkage is at 2192 here and
// at 2188 in the other three.
struct tagCFG_TRAFFIC_PEDESTRAINPRIORITY_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nLaneNumber;
    QX_RULE_LINKAGE
};

struct tagCFG_TRAFFIC_PARKINGONYELLOWBOX_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    // The kinds from here to the pedestrian record put the linkage directly behind the preset, at
    // 2188, and their own members start at 341240.
    QX_RULE_LINKAGE
    int32_t nLane;
    int32_t nInterval1;
    int32_t nInterval2;
    int32_t nFollowTime;
};

// Has the same layout and size as the no-parking record that follows, so a wrong event code would
// not show up in the record size.
struct tagCFG_TRAFFIC_PARKINGSPACEPARKING_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nLane;
    int32_t nDelay;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
};

struct tagCFG_TRAFFIC_PARKINGSPACENOPARKING_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nLane;
    int32_t nDelay;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
};

struct tagCFG_TRAFFIC_PARKINGSPACEOVERLINE_INFO {
    QX_RULE_HEAD
    uint8_t bAllowParkingSpaceParkingSnap;
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nLane;
};

struct tagCFG_TRAFFIC_WITHOUT_SAFEBELT {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nLaneNumber;
    int32_t nSeatsNum;
    // Code 0 stands for any other seat name, so an entry of 0 within nSeatsNum is a seat that was
    // read but not recognised, not an unused place.
    int32_t emSeats[8];  // 1 "MainSeat", 2 "SlaveSeat", 0 any other
};

struct tagCFG_TRAFFIC_DRIVER_SMOKING {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nLaneNumber;
};

struct tagCFG_TRAFFIC_PEDESTRAIN_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nLane;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    int32_t nMinDuration;
};

// The pedestrian record under the name the rule set parse frames it with.
struct tagCFG_TRAFFIC_THROW_INFO {
    // Member for member the layout of tagCFG_TRAFFIC_PEDESTRAIN_INFO. A change to one has to be
    // made in the other as well, and both sizes are pinned at 341412.
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nLane;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    int32_t nMinDuration;
};

struct tagCFG_PRISONRISEDETECTION_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    int32_t nDetectRegionPoint;
    // Ten points here, not the 20 of the other rule regions. Code that cuts a region at 20 points
    // would write into stuDirection and stuBedMiddleLine behind it.
    tagCFG_POLYGON stuDetectRegion[10];
    // The direction and the bed middle line are pairs of exactly two points and have no counts.
    tagCFG_POLYGON stuDirection[2];
    tagCFG_POLYGON stuBedMiddleLine[2];
    int32_t nBedSide;
    int32_t nMinDuration;
    int32_t nReportInterval;
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
    QX_RULE_LINKAGE
};

struct tagCFG_IVS_QUEUEDETECTION_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    tagCFG_POLYLINE stuDetectLine[2];
    // The line ahead of this member is a fixed pair of points without a count, unlike the counted
    // 20-point lines of most kinds.
    int32_t nOccupyLineMargin;
    int32_t nTriggerTime;
};

// The audio rule holds no object types and no preset.
struct tagCFG_IVS_AUDIO_ABNORMALDETECTION_INFO {
    // With no object types, the kind's own values start at 132 and the linkage at 144. Code that
    // reaches for the object types or the preset at their usual offsets would land inside the
    // linkage.
    QX_RULE_HEAD
    int32_t nDecibel;
    int32_t nFrequency;
    int32_t nMinDuration;
    QX_RULE_LINKAGE
};

struct tagCFG_IVS_CLIMBDETECTION_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nDetectLinePoint;
    tagCFG_POLYLINE stuDetectLine[20];
    uint8_t bSizeFileter;
    // Sits at 341408, after three bytes of padding behind its flag, and closes the record at
    // 341888.
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
};

struct tagCFG_IVS_LEAVEDETECTION_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t emMode;  // 0 "", 1 "ByPatrol", 2 "BySentry", 255 a name outside these
    // The durations and intervals of the leave, get-out-of-bed, patrol and on-duty kinds are
    // unsigned, while most of the other kinds hold them as int32.
    uint32_t nMinDuration;
    uint32_t nReportInterval;
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    int32_t nTriggerModeCount;
    // Unknown names are kept as 0 here, while emMode above marks them with 255. The 64 places are
    // int32 values, so the list takes 256 bytes at the end of the record.
    int32_t emTriggerMode[64];  // 1 "NoPerson", 2 "Leave", 3 "Static", 0 any other
};

struct tagCFG_IVS_GETOUTBEDDETECTION_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    uint32_t nMinDuration;
    uint32_t nReportInterval;
    // Counts the points of the second line, which is separate from the region. Both lists have
    // room for 20 points.
    int32_t nAssisDectLinePointNum;
    tagCFG_POLYLINE stuAssisDectLine[20];
};

struct tagCFG_IVS_PATROLDETECTION_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    uint32_t nMinDuration;
    uint32_t nReportInterval;
    uint32_t nPatrolTime;
    // The three unsigned values end at 341416, so the flag there is followed by seven bytes of
    // padding before the filter at 341424.
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
};

struct tagCFG_IVS_ONDUTYDETECTION_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    uint32_t nMinDuration;
    uint32_t nReportInterval;
    // Counts pairs, not points: 3 means that stuTemplateRegion[0] to [2] are used, 6 points in
    // all. The array takes 32 * 2 * 8 = 512 bytes.
    int32_t nTemplateRegionPointPairNum;
    tagCFG_POLYGON stuTemplateRegion[32][2];
};

// The patrol record without its three unsigned values; the filter follows the region and its flag
// directly.
struct tagCFG_IVS_HEATMAP_INFO {
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
    QX_RULE_LINKAGE
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    uint8_t bSizeFileter;
    tagCFG_SIZEFILTER_INFO stuSizeFileter;
};

// "TrafficNoPassing" is sized for rule sets but has no codec of its own.
struct tagCFG_TRAFFIC_NOPASSING_INFO {
    // Ends at the preset and has no linkage, so it is just 2188 bytes long. Code that handles all
    // kinds alike must not look for an alarm linkage or time sections here.
    QX_RULE_HEAD
    QX_RULE_TYPES
    int32_t nPtzPresetId;
};

#undef QX_RULE_HEAD
#undef QX_RULE_TYPES
#undef QX_RULE_LINKAGE

// ---------------------------------------------------------------------------
// Analysis modules ("VideoAnalyseModule")

// A counted polygon.
struct tagCFG_REGION_POLYGON {
    // Count and points together take 164 bytes, so regions can be stored in an array, each with
    // its own count.
    int32_t nPointNum;  // 0 .. 20
    tagCFG_POLYGON stuPoints[20];
};
static_assert(sizeof(tagCFG_REGION_POLYGON) == 164, "tagCFG_REGION_POLYGON layout");

struct tagCFG_OBJECT_FILTER_INFO {
    // The name takes 128 bytes, a multiple of 8, so the filter behind it is aligned without
    // padding and an entry is 128 + 480 = 608 bytes.
    char szObjectType[128];
    tagCFG_SIZEFILTER_INFO stSizeFilter;
};
static_assert(sizeof(tagCFG_OBJECT_FILTER_INFO) == 608, "tagCFG_OBJECT_FILTER_INFO layout");

struct tagCFG_SPECIAL_DETECT_REGION {
    int32_t nDetectNum;  // 0 .. 20
    tagCFG_POLYGON stDetectRegion[20];
    int32_t nPropertyNum;  // 0 .. 4
    // Holds property codes and not flags, so the list is read up to nPropertyNum. Code 0 stands
    // for none of the three names.
    int32_t nPropertys[4];  // 1 "Highlight", 2 "RegularBlink", 3 "IrregularBlink"
};
static_assert(sizeof(tagCFG_SPECIAL_DETECT_REGION) == 184, "tagCFG_SPECIAL_DETECT_REGION layout");

// A vehicle or plate category: the index of its name in the converter's
// table of CFG_CATEGORY_TYPE_COUNT names ("Motor" is 1, "Black" 56); 0 is no
// category.
enum tagCFG_CATEGORY_TYPE : int32_t {
    CFG_CATEGORY_TYPE_NONE = 0,
    // One more than the last valid index: categories run from 1 to 56. A check of the form value <
    // CFG_CATEGORY_TYPE_COUNT is right for a table lookup; <= would read past the table.
    CFG_CATEGORY_TYPE_COUNT = 57,
};

// One detection module. A present flag says its member was read and gates
// its writing where the member has one.
struct tagCFG_ANALYSE_MODULE {
    char szObjectType[128];
    uint8_t bSnapShot;
    uint8_t bSensitivity;
    // Present flag for the mode behind it, since mode 0 ("Pixel") is a valid value.
    uint8_t bMeasureModeEnable;
    uint8_t bMeasureMode;  // 0 "Pixel", 1 "Metric", 2 "CalibratedPixel"
    int32_t nDetectRegionPoint;
    tagCFG_POLYGON stuDetectRegion[20];
    int32_t nTrackRegionPoint;
    tagCFG_POLYGON stuTrackRegion[20];
    // As in the size filter, but with a fourth code, 3 "ByRatio", that tagCFG_SIZEFILTER_INFO does
    // not list. The value cannot be passed on to a rule's filter unchecked.
    uint8_t bFilterTypeEnable;
    uint8_t nFilterType;  // 0 "ByLength", 1 "ByArea", 2 "ByWidthHeight", 3 "ByRatio"
    uint8_t bBackgroudEnable;
    uint8_t byBackgroud;  // 0 "Normal", 1 "Highlight"
    // These two stand beside the filter type here, while the size filter record keeps them at its
    // very end. The module repeats the filter's members in another order, so the two must be
    // converted member by member.
    uint8_t abBySize;
    uint8_t bBySize;
    uint8_t bFilterMinSizeEnable;
    uint8_t bFilterMaxSizeEnable;
    tagCFG_SIZE stuFilterMinSize;
    tagCFG_SIZE stuFilterMaxSize;
    // Excluded regions carry a point count each, so both this number and nPointNum have to be
    // bounded, at 10 and 20.
    int32_t nExcludeRegionNum;  // 0 .. 10
    tagCFG_REGION_POLYGON stuExcludeRegion[10];
    int32_t nCalibrateBoxNum;
    tagCFG_CALIBRATEBOX_INFO stuCalibrateBoxs[10];
    // From here a flag starting with b pairs with a value starting with by: bAccuracy tells
    // whether byAccuracy was read, and likewise for the step and the factor.
    uint8_t bAccuracy;
    uint8_t byAccuracy;
    uint8_t bMovingStep;
    uint8_t byMovingStep;
    uint8_t bScalingFactor;
    uint8_t byScalingFactor;
    uint8_t byReserved;
    // Present flag of nDetectBalance. It is the last of eight single bytes, so the int32 behind it
    // is aligned at 2260 without padding.
    uint8_t bDetectBalance;
    int32_t nDetectBalance;
    // The flags are grouped differently from the size filter: abMinAreaSize and abMaxAreaSize
    // stand here among the ratio flags. They gate the two area sizes behind the ratio doubles, not
    // the ratio sizes.
    uint8_t abByRatio;
    uint8_t abMinRatio;
    uint8_t abMaxRatio;
    uint8_t abMinAreaSize;
    uint8_t abMaxAreaSize;
    uint8_t bByRatio;
    double dMinRatio;
    double dMaxRatio;
    tagCFG_SIZE stuMinAreaSize;
    tagCFG_SIZE stuMaxAreaSize;
    // The counterpart of the group above: the flags of the two ratio sizes stand among the area
    // flags. Copying a six-byte flag group to or from tagCFG_SIZEFILTER_INFO would mix up area and
    // ratio.
    uint8_t abByArea;
    uint8_t abMinArea;
    uint8_t abMaxArea;
    uint8_t abMinRatioSize;
    uint8_t abMaxRatioSize;
    uint8_t bByArea;
    float nMinArea;
    float nMaxArea;
    tagCFG_SIZE stuMinRatioSize;
    tagCFG_SIZE stuMaxRatioSize;
    // As in the size filter, the area and ratio box lists are separate from stuCalibrateBoxs and
    // have their own counts.
    int32_t nAreaCalibrateBoxNum;
    tagCFG_CALIBRATEBOX_INFO stuAreaCalibrateBoxs[10];
    int32_t nRatioCalibrateBoxs;
    tagCFG_CALIBRATEBOX_INFO stuRatioCalibrateBoxs[10];
    uint8_t bAntiDisturbance;
    uint8_t bBacklight;
    uint8_t bShadow;
    uint8_t bContourAssistantTrack;
    int32_t nPtzPresetId;
    // Ends at 2596, so four bytes of padding precede the filters, which need 8-byte alignment
    // because of their doubles. That gives the pinned offset 2600.
    int32_t nObjectFilterNum;  // 0 .. 16
    tagCFG_OBJECT_FILTER_INFO stObjectFilter[16];
    // Gates stObjectImageSize, so that an absent size can be told from one of zero.
    uint8_t abObjectImageSize;
    tagCFG_SIZE stObjectImageSize;
    int32_t nSpecailDetectNum;  // 0 .. 10
    tagCFG_SPECIAL_DETECT_REGION stSpecialDetectRegions[10];
    int32_t nAttribute;  // 0 .. 16
    char szAttributes[16][128];
    // Gates nPlateAnalyseMode, just as abObjectImageSize gates its size.
    uint8_t abPlateAnalyseMode;
    int32_t nPlateAnalyseMode;
    int32_t nCategoryNum;  // 0 .. 128
    // Stored as plain int32 values, so the field can hold numbers outside the enum; check an entry
    // against CFG_CATEGORY_TYPE_COUNT before using it as an index.
    int32_t emCategoryType[128];  // tagCFG_CATEGORY_TYPE
};
static_assert(offsetof(tagCFG_ANALYSE_MODULE, dMinRatio) == 2272, "tagCFG_ANALYSE_MODULE layout");
static_assert(offsetof(tagCFG_ANALYSE_MODULE, stObjectFilter) == 2600, "tagCFG_ANALYSE_MODULE layout");
static_assert(sizeof(tagCFG_ANALYSE_MODULE) == 16760, "tagCFG_ANALYSE_MODULE layout");

struct tagCFG_ANALYSEMODULES_INFO {
    // Four bytes of padding follow, since a module holds doubles and is 8-byte aligned. This is
    // the 8 in the pinned size; 16 modules then bring the record to 268168 bytes.
    int32_t nMoudlesNum;  // 0 .. 16
    tagCFG_ANALYSE_MODULE stuModuleInfo[16];
};
static_assert(sizeof(tagCFG_ANALYSEMODULES_INFO) == 8 + 16 * 16760, "tagCFG_ANALYSEMODULES_INFO layout");

// ---------------------------------------------------------------------------
// Video analysis capabilities ("devVideoAnalyse.getCaps")

// One rule a scene supports.
struct tagCFG_VIDEOANALYSE_RULE_CAPS {
    // Holds a numeric code although the device names the type by text, so it can be compared
    // directly with the event code that frames a rule record.
    int32_t dwRuleType;  // event code of the rule type name
    int32_t nSupportedObjectTypeNum;
    char szObjectTypeName[16][128];
    // The lists of actions, detect types and face types hold names, not the codes the rule records
    // use. To check a rule against them, its codes must first be turned back into names.
    int32_t nSupportedActionsNum;
    char szSupportedActions[16][128];
    int32_t nSupportedDetectTypeNum;
    char szSupportedDetectTypes[16][128];
    int32_t nSupportFaceTypeNum;
    char szSupportFaceTypes[8][128];
    uint8_t bTriggerPosition;
};
static_assert(sizeof(tagCFG_VIDEOANALYSE_RULE_CAPS) == 7192, "tagCFG_VIDEOANALYSE_RULE_CAPS layout");

// One calibration plane a scene supports; a staff pair holds the JSON
// array's element 1 before element 0.
struct tagCFG_CALIBRATE_PLANE_CAPS {
    int32_t emType;  // 1 "Groud", 2 "Horizontal", 3 "Vertical", 4 "Any"
    // Example of the order: a JSON pair [10, 20] is stored as 20 at index 0 and 10 at index 1.
    // Each value has a single byte, so it can hold 0 to 255.
    uint8_t szSupportHorizontalStaffs[2];
    uint8_t szSupportVerticalStaffs[2];
};
static_assert(sizeof(tagCFG_CALIBRATE_PLANE_CAPS) == 8, "tagCFG_CALIBRATE_PLANE_CAPS layout");

struct tagCFG_VIDEOANALYSE_SCENE_CAPS {
    // A scene name has 260 bytes here but 128 in the scene list of tagCFG_VIDEOANALYSE_CAPS.
    // Copying from here into that list needs the smaller bound.
    char szSceneName[260];
    int32_t nSupportedObjectTypeNum;
    char szObjectTypeName[16][128];
    int32_t nSupportRules;  // 0 .. 128
    // The bulk of a scene: 128 entries of 7192 bytes make 920576 of its 925008 bytes, present in
    // full however few rules are supported.
    tagCFG_VIDEOANALYSE_RULE_CAPS stSpportRules[128];
    // "SupportedModuleParams", in the order of their keys.
    uint8_t bDisturbance;
    // These bytes say what the scene supports and hold no settings. The 17 of this group and the
    // three of the next fill 20 bytes, so nMaxCalibrateAreaNum follows without padding.
    uint8_t bAntiDisturbance;
    uint8_t bBacklight;
    uint8_t bShadow;
    uint8_t bAccuracy;
    uint8_t bMovingStep;
    uint8_t bScalingFactor;
    uint8_t bThresholdY;
    uint8_t bThresholdUV;
    uint8_t bThresholdEdge;
    uint8_t bDetectBalance;
    uint8_t bAlgorithmIndex;
    uint8_t bHighlight;
    uint8_t bSnapshot;
    uint8_t bDetectRegion;
    uint8_t bExcludeRegion;
    uint8_t bContourAssistantTrack;
    // "SupportedSceneParams".
    uint8_t bCameraAspect;
    uint8_t bJitter;
    uint8_t bDejitter;
    uint32_t nMaxCalibrateAreaNum;
    int32_t nCalibratePlaneNum;  // 0 .. 4
    tagCFG_CALIBRATE_PLANE_CAPS stuCalibratePlanes[4];
    // Three separate flags for the measure modes, so a scene can support several at once, unlike
    // the single bMeasureMode code of a module.
    uint8_t bPixel;
    uint8_t bMetric;
    uint8_t bCalibratedPixel;
    char szSubType[32][64];
    // The count stands behind its array here, not in front of it as with the other lists. The
    // names end at 925003, so one byte of padding precedes it.
    int32_t nSubTypeNum;
};
static_assert(offsetof(tagCFG_VIDEOANALYSE_SCENE_CAPS, stSpportRules) == 2316, "tagCFG_VIDEOANALYSE_SCENE_CAPS layout");

struct tagCFG_VIDEOANALYSE_CAPS {
    // The whole record takes about 29.6 million bytes because its 32 scenes are embedded at full
    // size. It belongs in heap or static storage, as it would overflow a usual stack.
    uint32_t nSupportedSceneNum;
    char szSceneName[32][128];
    int32_t nMaxMoudles;
    uint32_t nSupportedObjectTypeNum;
    char szObjectTypeName[16][128];
    int32_t nMaxRules;
    uint32_t nSupportedRulesNum;
    // Event codes for the device as a whole; what a single scene supports is in its own
    // stSpportRules.
    int32_t dwSupportedRules[128];
    int32_t nMaxStaffs;
    int32_t nMaxPointOfLine;
    int32_t nMaxPointOfRegion;
    int32_t nMaxInternalOptions;
    uint8_t bComplexSizeFilter;
    uint8_t bSpecifiedObjectFilter;
    int32_t nMaxExcludeRegionNum;
    // The pair is stored with element 1 first: a JSON value of [5, 10] gives 10 in LimitB and 5 in
    // LimitA. Going by the member order would swap the two.
    int32_t nMaxExcludeRegionLimitB;  // "MaxExcludeRegions" element 1
    int32_t nMaxExcludeRegionLimitA;  // "MaxExcludeRegions" element 0
    int32_t nMaxSpecialDetectRegions;
    uint32_t nSupportedTimeSectionNum;
    int32_t nSpecialDetectPropertyNum;
    int32_t nSupportedSpecialDetectPropertys[4];
    // Bits can be combined, so test with a mask. "Both" has a bit of its own: it gives 4, while
    // "Digital" and "Anolog" listed together give 3.
    uint32_t nSupportedVideoChannelType;  // bits: 1 "Digital", 2 "Anolog", 4 "Both"
    uint8_t bSupportMultiSceneSwitch;
    // Number of entries used in the scene array below. It is a count of its own, beside
    // nSupportedSceneNum, which goes with the plain list of names.
    int32_t nSupportScenes;  // 0 .. 32
    tagCFG_VIDEOANALYSE_SCENE_CAPS stSupportScenes[32];
};
static_assert(sizeof(tagCFG_VIDEOANALYSE_SCENE_CAPS) == 925008, "tagCFG_VIDEOANALYSE_SCENE_CAPS layout");
static_assert(sizeof(tagCFG_VIDEOANALYSE_CAPS) == 29607004, "tagCFG_VIDEOANALYSE_CAPS layout");

// ---------------------------------------------------------------------------
// Calibration areas and the calibration of analysis scenes
// ("VideoAnalyseCalibrate")

// A measuring staff.
struct tagCFG_STAFF_INFO {
    tagCFG_POLYLINE stuStartLocation;
    tagCFG_POLYLINE stuEndLocation;
    float nLenth;
    // The staff codes are not those of an area: "Horizontal" is 1 here but 2 in
    // tagCFG_CALIBRATEAREA_INFO, so the two emType members need separate tables.
    int32_t emType;  // 0 "", 1 "Horizontal", 2 "Vertical", 3 "Any", 4 "Cross"
};
static_assert(sizeof(tagCFG_STAFF_INFO) == 24, "tagCFG_STAFF_INFO layout");

// An image region with its reference line, ground area and staffs.
struct tagCFG_CALIBRATEAREA_INFO {
    // The line, the ground polygon and the staffs each have their own count up to 20. The unused
    // rest of each array stays in the record, which is therefore 820 bytes whatever the counts.
    int32_t nLinePoint;  // 0 .. 20
    tagCFG_POLYLINE stuLine[20];
    float fLenth;
    int32_t nCalibratePloygonAreaNum;  // 0 .. 20
    tagCFG_POLYGON stuCalibratePloygonArea[20];
    int32_t nStaffNum;  // 0 .. 20
    tagCFG_STAFF_INFO stuStaffs[20];
    // Uses the same numbers as the plane capabilities, 1 to 4, with 0 added for an empty name.
    int32_t emType;  // 0 "", 1 "Groud", 2 "Horizontal", 3 "Vertical", 4 "Any"
};
static_assert(sizeof(tagCFG_CALIBRATEAREA_INFO) == 820, "tagCFG_CALIBRATEAREA_INFO layout");

// The calibration of one scene and the PTZ position it was made at: pan 0 to
// 3599, tilt -1800 to 1800, zoom 0 to 128.
struct tagCFG_CALIBRATE_SCENE_INFO {
    int32_t nSceneID;
    int32_t nPtzPresetID;
    // Stands apart from the count below, so an area list that is not valid can be told from a
    // valid list of no areas.
    uint8_t bCalibrateAreaValid;
    int32_t nCalibrateAreaNum;  // 0 .. 10
    tagCFG_CALIBRATEAREA_INFO stuCalibrateArea[10];
    // Pan and tilt are plain integers with the ranges given above the record; the three position
    // values follow the area array, at 8216 to 8227.
    int32_t nPositionX;
    int32_t nPositionY;
    int32_t nZoom;
};
static_assert(sizeof(tagCFG_CALIBRATE_SCENE_INFO) == 8228, "tagCFG_CALIBRATE_SCENE_INFO layout");

// The header over the caller's array of scenes.
struct tagCFG_VIDEOANALYSE_CALIBRATE_INFO {
    // Set by the caller and the limit for writing through the pointer below. nRetCalibrateSceneNum
    // is kept apart from it, so the capacity is not lost when a number of scenes is returned.
    int32_t nMaxCalibrateSceneNum;  // scenes the caller's array holds
    int32_t nRetCalibrateSceneNum;
    // The scenes lie outside this 16-byte header, in the caller's array, so copying the header
    // shares the array and does not duplicate it. Room for 4 scenes needs 4 * 8228 = 32912 bytes.
    tagCFG_CALIBRATE_SCENE_INFO* pstuCalibrateSceneInfo;
};
static_assert(sizeof(tagCFG_VIDEOANALYSE_CALIBRATE_INFO) == 16, "tagCFG_VIDEOANALYSE_CALIBRATE_INFO layout");

// Pinned layouts: the preset, the linkage and the whole record.
static_assert(offsetof(tagCFG_CROSSLINE_INFO, nPtzPresetId) == 341408 && offsetof(tagCFG_CROSSLINE_INFO, stuEventHandler) == 2352 && sizeof(tagCFG_CROSSLINE_INFO) == 341912, "tagCFG_CROSSLINE_INFO layout");
// The linkage offset can be traced: preset 2184, direction 2188, two line blocks of 164 bytes to
// 2520, flag and padding to 2528, filter to 3008, then 12 bytes of trigger positions to 3020. A
// failing assertion means that a member was added, moved or resized.
static_assert(offsetof(tagCFG_CROSSFENCEDETECTION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_CROSSFENCEDETECTION_INFO, stuEventHandler) == 3020 && sizeof(tagCFG_CROSSFENCEDETECTION_INFO) == 342072, "tagCFG_CROSSFENCEDETECTION_INFO layout");
static_assert(offsetof(tagCFG_CROSSREGION_INFO, nPtzPresetId) == 341408 && offsetof(tagCFG_CROSSREGION_INFO, stuEventHandler) == 2352 && sizeof(tagCFG_CROSSREGION_INFO) == 341920, "tagCFG_CROSSREGION_INFO layout");
static_assert(offsetof(tagCFG_FIRE_INFO, nPtzPresetId) == 341404 && offsetof(tagCFG_FIRE_INFO, stuEventHandler) == 2352 && sizeof(tagCFG_FIRE_INFO) == 341412, "tagCFG_FIRE_INFO layout");
static_assert(offsetof(tagCFG_PASTE_INFO, nPtzPresetId) == 341404 && offsetof(tagCFG_PASTE_INFO, stuEventHandler) == 2352 && sizeof(tagCFG_PASTE_INFO) == 341412, "tagCFG_PASTE_INFO layout");
static_assert(offsetof(tagCFG_FIGHT_INFO, nPtzPresetId) == 341404 && offsetof(tagCFG_FIGHT_INFO, stuEventHandler) == 2352 && sizeof(tagCFG_FIGHT_INFO) == 341416, "tagCFG_FIGHT_INFO layout");
static_assert(offsetof(tagCFG_MOVE_INFO, nPtzPresetId) == 341404 && offsetof(tagCFG_MOVE_INFO, stuEventHandler) == 2352 && sizeof(tagCFG_MOVE_INFO) == 341920, "tagCFG_MOVE_INFO layout");
static_assert(offsetof(tagCFG_STAY_INFO, nPtzPresetId) == 341404 && offsetof(tagCFG_STAY_INFO, stuEventHandler) == 2352 && sizeof(tagCFG_STAY_INFO) == 341912, "tagCFG_STAY_INFO layout");
static_assert(offsetof(tagCFG_LEFT_INFO, nPtzPresetId) == 341404 && offsetof(tagCFG_LEFT_INFO, stuEventHandler) == 2352 && sizeof(tagCFG_LEFT_INFO) == 341904, "tagCFG_LEFT_INFO layout");
static_assert(offsetof(tagCFG_RIOTER_INFO, nPtzPresetId) == 341404 && offsetof(tagCFG_RIOTER_INFO, stuEventHandler) == 2352 && sizeof(tagCFG_RIOTER_INFO) == 341428, "tagCFG_RIOTER_INFO layout");
static_assert(offsetof(tagCFG_FLOWSTAT_INFO, nPtzPresetId) == 341408 && offsetof(tagCFG_FLOWSTAT_INFO, stuEventHandler) == 2356 && sizeof(tagCFG_FLOWSTAT_INFO) == 341412, "tagCFG_FLOWSTAT_INFO layout");
static_assert(offsetof(tagCFG_NUMBERSTAT_INFO, nPtzPresetId) == 341408 && offsetof(tagCFG_NUMBERSTAT_INFO, stuEventHandler) == 2356 && sizeof(tagCFG_NUMBERSTAT_INFO) == 341436, "tagCFG_NUMBERSTAT_INFO layout");
static_assert(offsetof(tagCFG_RETROGRADEDETECTION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_RETROGRADEDETECTION_INFO, stuEventHandler) == 3012 && sizeof(tagCFG_RETROGRADEDETECTION_INFO) == 342064, "tagCFG_RETROGRADEDETECTION_INFO layout");
static_assert(offsetof(tagCFG_ABNORMALRUNDETECTION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_ABNORMALRUNDETECTION_INFO, stuEventHandler) == 2868 && sizeof(tagCFG_ABNORMALRUNDETECTION_INFO) == 341920, "tagCFG_ABNORMALRUNDETECTION_INFO layout");
static_assert(offsetof(tagCFG_VIDEOABNORMALDETECTION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_VIDEOABNORMALDETECTION_INFO, stuEventHandler) == 2228 && sizeof(tagCFG_VIDEOABNORMALDETECTION_INFO) == 341444, "tagCFG_VIDEOABNORMALDETECTION_INFO layout");
static_assert(offsetof(tagCFG_FACERECOGNITION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_FACERECOGNITION_INFO, stuEventHandler) == 2208 && sizeof(tagCFG_FACERECOGNITION_INFO) == 341260, "tagCFG_FACERECOGNITION_INFO layout");
// Here 3376 + 339052 = 342428: the preset follows the linkage directly. The difference shows
// quickly whether a failure comes from the linkage or from the kind's own members.
static_assert(offsetof(tagCFG_FACEDETECT_INFO, nPtzPresetId) == 342428 && offsetof(tagCFG_FACEDETECT_INFO, stuEventHandler) == 3376 && sizeof(tagCFG_FACEDETECT_INFO) == 342928, "tagCFG_FACEDETECT_INFO layout");
static_assert(offsetof(tagCFG_TRAFFICCONTROL_INFO, nPtzPresetId) == 347196 && offsetof(tagCFG_TRAFFICCONTROL_INFO, stuEventHandler) == 8144 && sizeof(tagCFG_TRAFFICCONTROL_INFO) == 347200, "tagCFG_TRAFFICCONTROL_INFO layout");
static_assert(offsetof(tagCFG_TRAACCIDENT_INFO, nPtzPresetId) == 341400 && offsetof(tagCFG_TRAACCIDENT_INFO, stuEventHandler) == 2348 && sizeof(tagCFG_TRAACCIDENT_INFO) == 341404, "tagCFG_TRAACCIDENT_INFO layout");
static_assert(offsetof(tagCFG_TRAJUNCTION_INFO, nPtzPresetId) == 345848 && offsetof(tagCFG_TRAJUNCTION_INFO, stuEventHandler) == 6796 && sizeof(tagCFG_TRAJUNCTION_INFO) == 345856, "tagCFG_TRAJUNCTION_INFO layout");
static_assert(offsetof(tagCFG_TRAFFICGATE_INFO, nPtzPresetId) == 346020 && offsetof(tagCFG_TRAFFICGATE_INFO, stuEventHandler) == 2864 && sizeof(tagCFG_TRAFFICGATE_INFO) == 346024, "tagCFG_TRAFFICGATE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFICJAM_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFICJAM_INFO, stuEventHandler) == 2204 && sizeof(tagCFG_TRAFFICJAM_INFO) == 341420, "tagCFG_TRAFFICJAM_INFO layout");
static_assert(offsetof(tagCFG_TRAFFICTOLLGATE_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFICTOLLGATE_INFO, stuEventHandler) == 2356 && sizeof(tagCFG_TRAFFICTOLLGATE_INFO) == 341408, "tagCFG_TRAFFICTOLLGATE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_PARKING_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_PARKING_INFO, stuEventHandler) == 2204 && sizeof(tagCFG_TRAFFIC_PARKING_INFO) == 341420, "tagCFG_TRAFFIC_PARKING_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_RUNREDLIGHT_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_RUNREDLIGHT_INFO, stuEventHandler) == 2688 && sizeof(tagCFG_TRAFFIC_RUNREDLIGHT_INFO) == 341740, "tagCFG_TRAFFIC_RUNREDLIGHT_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_WRONGROUTE_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_WRONGROUTE_INFO, stuEventHandler) == 2192 && sizeof(tagCFG_TRAFFIC_WRONGROUTE_INFO) == 341572, "tagCFG_TRAFFIC_WRONGROUTE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_VEHICLEINBUSROUTE_INFO, nPtzPresetId) == 2188 && offsetof(tagCFG_TRAFFIC_VEHICLEINBUSROUTE_INFO, stuEventHandler) == 2360 && sizeof(tagCFG_TRAFFIC_VEHICLEINBUSROUTE_INFO) == 341412, "tagCFG_TRAFFIC_VEHICLEINBUSROUTE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_OVERYELLOWLINE_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_OVERYELLOWLINE_INFO, stuEventHandler) == 2192 && sizeof(tagCFG_TRAFFIC_OVERYELLOWLINE_INFO) == 341408, "tagCFG_TRAFFIC_OVERYELLOWLINE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_UTURN_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_UTURN_INFO, stuEventHandler) == 2192 && sizeof(tagCFG_TRAFFIC_UTURN_INFO) == 341896, "tagCFG_TRAFFIC_UTURN_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_OVERSPEED_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_OVERSPEED_INFO, stuEventHandler) == 2204 && sizeof(tagCFG_TRAFFIC_OVERSPEED_INFO) == 341256, "tagCFG_TRAFFIC_OVERSPEED_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_RETROGRADE_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_RETROGRADE_INFO, stuEventHandler) == 2196 && sizeof(tagCFG_TRAFFIC_RETROGRADE_INFO) == 341580, "tagCFG_TRAFFIC_RETROGRADE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_PEDESTRAINPRIORITY_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_PEDESTRAINPRIORITY_INFO, stuEventHandler) == 2192 && sizeof(tagCFG_TRAFFIC_PEDESTRAINPRIORITY_INFO) == 341244, "tagCFG_TRAFFIC_PEDESTRAINPRIORITY_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_PARKINGONYELLOWBOX_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_PARKINGONYELLOWBOX_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_TRAFFIC_PARKINGONYELLOWBOX_INFO) == 341256, "tagCFG_TRAFFIC_PARKINGONYELLOWBOX_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_PARKINGSPACEPARKING_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_PARKINGSPACEPARKING_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_TRAFFIC_PARKINGSPACEPARKING_INFO) == 341412, "tagCFG_TRAFFIC_PARKINGSPACEPARKING_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_PARKINGSPACENOPARKING_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_PARKINGSPACENOPARKING_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_TRAFFIC_PARKINGSPACENOPARKING_INFO) == 341412, "tagCFG_TRAFFIC_PARKINGSPACENOPARKING_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_PARKINGSPACEOVERLINE_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_PARKINGSPACEOVERLINE_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_TRAFFIC_PARKINGSPACEOVERLINE_INFO) == 341244, "tagCFG_TRAFFIC_PARKINGSPACEOVERLINE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_WITHOUT_SAFEBELT, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_WITHOUT_SAFEBELT, stuEventHandler) == 2188 && sizeof(tagCFG_TRAFFIC_WITHOUT_SAFEBELT) == 341280, "tagCFG_TRAFFIC_WITHOUT_SAFEBELT layout");
static_assert(offsetof(tagCFG_TRAFFIC_DRIVER_SMOKING, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_DRIVER_SMOKING, stuEventHandler) == 2188 && sizeof(tagCFG_TRAFFIC_DRIVER_SMOKING) == 341244, "tagCFG_TRAFFIC_DRIVER_SMOKING layout");
static_assert(offsetof(tagCFG_TRAFFIC_PEDESTRAIN_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_PEDESTRAIN_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_TRAFFIC_PEDESTRAIN_INFO) == 341412, "tagCFG_TRAFFIC_PEDESTRAIN_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_THROW_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_TRAFFIC_THROW_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_TRAFFIC_THROW_INFO) == 341412, "tagCFG_TRAFFIC_THROW_INFO layout");
static_assert(offsetof(tagCFG_PRISONRISEDETECTION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_PRISONRISEDETECTION_INFO, stuEventHandler) == 2800 && sizeof(tagCFG_PRISONRISEDETECTION_INFO) == 341856, "tagCFG_PRISONRISEDETECTION_INFO layout");
static_assert(offsetof(tagCFG_IVS_QUEUEDETECTION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_IVS_QUEUEDETECTION_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_IVS_QUEUEDETECTION_INFO) == 341264, "tagCFG_IVS_QUEUEDETECTION_INFO layout");
// No preset is checked because the record has none.
static_assert(offsetof(tagCFG_IVS_AUDIO_ABNORMALDETECTION_INFO, stuEventHandler) == 144 && sizeof(tagCFG_IVS_AUDIO_ABNORMALDETECTION_INFO) == 339196, "tagCFG_IVS_AUDIO_ABNORMALDETECTION_INFO layout");
static_assert(offsetof(tagCFG_IVS_CLIMBDETECTION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_IVS_CLIMBDETECTION_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_IVS_CLIMBDETECTION_INFO) == 341888, "tagCFG_IVS_CLIMBDETECTION_INFO layout");
static_assert(offsetof(tagCFG_IVS_LEAVEDETECTION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_IVS_LEAVEDETECTION_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_IVS_LEAVEDETECTION_INFO) == 342160, "tagCFG_IVS_LEAVEDETECTION_INFO layout");
static_assert(offsetof(tagCFG_IVS_GETOUTBEDDETECTION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_IVS_GETOUTBEDDETECTION_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_IVS_GETOUTBEDDETECTION_INFO) == 341576, "tagCFG_IVS_GETOUTBEDDETECTION_INFO layout");
static_assert(offsetof(tagCFG_IVS_PATROLDETECTION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_IVS_PATROLDETECTION_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_IVS_PATROLDETECTION_INFO) == 341904, "tagCFG_IVS_PATROLDETECTION_INFO layout");
static_assert(offsetof(tagCFG_IVS_ONDUTYDETECTION_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_IVS_ONDUTYDETECTION_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_IVS_ONDUTYDETECTION_INFO) == 341928, "tagCFG_IVS_ONDUTYDETECTION_INFO layout");
static_assert(offsetof(tagCFG_IVS_HEATMAP_INFO, nPtzPresetId) == 2184 && offsetof(tagCFG_IVS_HEATMAP_INFO, stuEventHandler) == 2188 && sizeof(tagCFG_IVS_HEATMAP_INFO) == 341888, "tagCFG_IVS_HEATMAP_INFO layout");
// Only the size can be pinned, as there is no linkage; the preset ends the record, at 2184 + 4 =
// 2188.
static_assert(sizeof(tagCFG_TRAFFIC_NOPASSING_INFO) == 2188, "tagCFG_TRAFFIC_NOPASSING_INFO layout");
