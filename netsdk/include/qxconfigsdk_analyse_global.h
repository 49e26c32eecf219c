// Public records of the converter's analysis-global configuration
// ("VideoAnalyseGlobal") with its traffic scene detail and numbered scenes,
// and of the video-input analysis rules ("VideoInAnalyseRule"): up to three
// analysers, each with its global part, its modules and its rules grouped by
// kind in the caller's buffers. Layouts are fixed (little-endian, LP64) and
// pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_analyse.h"
#include "netsdk/include/qxconfigsdk_cfg.h"
#include "netsdk/include/qxnetsdk_requests.h"

// ---------------------------------------------------------------------------
// Traffic scene detail

// One lane. The counts of the left and right lines follow their points; the
// counts of the stop, detect, pre and post lines precede theirs.
struct tagCFG_TRAFFIC_LANE_INFO {
    int32_t number;
    int32_t direction;
    tagCFG_POLYLINE leftLine[20];
    int32_t leftLineCount;
    tagCFG_POLYLINE rightLine[20];
    int32_t rightLineCount;
    int32_t leftLineType;   // 1 "WhiteSolid", 2 "WhiteDotted", 3 "Yellow"
    int32_t rightLineType;  // as leftLineType
    uint8_t directionByName;
    int32_t directionNameCount;  // 0 .. 8
    char directionNames[8][128];
    int32_t stopLineCount;
    tagCFG_POLYLINE stopLine[20];
    int32_t trafficLightNumber;
    uint8_t detectLineValid;
    uint8_t preLineValid;
    uint8_t postLineValid;
    int32_t detectLineCount;
    tagCFG_POLYLINE detectLine[20];
    int32_t preLineCount;
    tagCFG_POLYLINE preLine[20];
    int32_t postLineCount;
    tagCFG_POLYLINE postLine[20];
    int32_t drivingDirection;  // 0 "Approach", 1 "Leave"
    char drivingDirectionText1[16];
    char drivingDirectionText2[16];
};
static_assert(offsetof(tagCFG_TRAFFIC_LANE_INFO, directionNames) == 352, "tagCFG_TRAFFIC_LANE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_LANE_INFO, detectLineCount) == 1548, "tagCFG_TRAFFIC_LANE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_LANE_INFO, drivingDirection) == 2040, "tagCFG_TRAFFIC_LANE_INFO layout");
static_assert(sizeof(tagCFG_TRAFFIC_LANE_INFO) == 2076, "tagCFG_TRAFFIC_LANE_INFO layout");

struct tagCFG_TRAFFIC_LIGHT_ATTRIBUTE_INFO {
    uint8_t enable;
    int32_t typeCount;  // 0 .. 8
    char types[8][128];
    int32_t directionCount;  // 0 .. 8
    char directions[8][128];
    int32_t yellowTime;
};
static_assert(offsetof(tagCFG_TRAFFIC_LIGHT_ATTRIBUTE_INFO, directionCount) == 1032, "light attribute layout");
static_assert(sizeof(tagCFG_TRAFFIC_LIGHT_ATTRIBUTE_INFO) == 2064, "light attribute layout");

struct tagCFG_TRAFFIC_LIGHT_GROUP_INFO {
    int32_t number;
    int32_t area[4];
    int32_t direction;  // 1 "Horizontal", 2 "Vertical"
    uint8_t externalDetection;
    uint8_t swingDetection;
    int32_t attributeCount;  // 0 .. 8
    tagCFG_TRAFFIC_LIGHT_ATTRIBUTE_INFO attributes[8];
};
static_assert(offsetof(tagCFG_TRAFFIC_LIGHT_GROUP_INFO, attributes) == 32, "light group layout");
static_assert(sizeof(tagCFG_TRAFFIC_LIGHT_GROUP_INFO) == 16544, "light group layout");

struct tagCFG_TRAFFIC_SHIELD_AREA_INFO {
    int32_t pointCount;  // 0 .. 20
    tagCFG_POLYGON points[20];
};
static_assert(sizeof(tagCFG_TRAFFIC_SHIELD_AREA_INFO) == 164, "shield area layout");

struct tagCFG_TRAFFIC_PARKING_SPACE_INFO {
    int32_t number;
    int32_t areaCount;  // 0 .. 20
    tagCFG_POLYGON area[20];
    int32_t shieldAreaCount;  // 0 .. 16
    tagCFG_TRAFFIC_SHIELD_AREA_INFO shieldAreas[16];
};
static_assert(sizeof(tagCFG_TRAFFIC_PARKING_SPACE_INFO) == 2796, "parking space layout");

// The traffic detail of a numbered scene. The two camera members belong to
// the scene codec; the rest to the traffic detail codec.
struct tagCFG_TRAFFIC_SCENE_INFO {
    uint8_t compatibleModeValid;
    int32_t compatibleMode;  // 1 "NewTrafficRule", 0 "OldTrafficRule", -1 any other text
    float cameraHeight;
    float cameraDistance;
    char subType[128];
    tagCFG_POLYGON nearDetectPoint;
    tagCFG_POLYGON farDetectPoint;
    int32_t nearDistance;
    int32_t farDistance;
    int32_t plateHintCount;  // 0 .. 8
    char plateHints[8][128];
    int32_t laneCount;  // 0 .. 8
    tagCFG_TRAFFIC_LANE_INFO lanes[8];
    int32_t lightGroupCount;  // 0 .. 8
    tagCFG_TRAFFIC_LIGHT_GROUP_INFO lightGroups[8];
    uint8_t hangingWordPlate;
    uint8_t nonStdPolicePlate;
    uint8_t yellowPlateLetter;
    int32_t reportMode;  // 0 "", 1 "all", 2 "plate"
    int32_t plateMatch;
    int32_t judgment;  // 0 "", 1 "Lane", 2 "Direction", 3 "Both"
    int32_t leftDivisionLineCount;  // 0 .. 20
    tagCFG_POLYLINE leftDivisionLine[20];
    int32_t rightDivisionLineCount;  // 0 .. 20
    tagCFG_POLYLINE rightDivisionLine[20];
    tagCFG_ADJUST_LIGHT_COLOR adjustLightColor;
    int32_t parkingSpaceCount;  // 0 .. 6
    tagCFG_TRAFFIC_PARKING_SPACE_INFO parkingSpaces[6];
};
static_assert(offsetof(tagCFG_TRAFFIC_SCENE_INFO, subType) == 16, "tagCFG_TRAFFIC_SCENE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_SCENE_INFO, lanes) == 1200, "tagCFG_TRAFFIC_SCENE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_SCENE_INFO, hangingWordPlate) == 150164, "tagCFG_TRAFFIC_SCENE_INFO layout");
static_assert(offsetof(tagCFG_TRAFFIC_SCENE_INFO, adjustLightColor) == 150508, "tagCFG_TRAFFIC_SCENE_INFO layout");
static_assert(sizeof(tagCFG_TRAFFIC_SCENE_INFO) == 167352, "tagCFG_TRAFFIC_SCENE_INFO layout");

// ---------------------------------------------------------------------------
// Scenes

// The face detail of the main scene ("FaceRecognition", "FaceDetection").
struct tagCFG_FACE_SCENE_INFO {
    uint8_t bValid;  // set whenever the detail was read
    double dCameraHeight;
    double dCameraDistance;
    int32_t nMainDirection;  // 0 .. 20
    tagCFG_POLYGON stuMainDirection[20];
    int8_t nFaceAngleDown;
    int8_t nFaceAngleUp;
    int8_t nFaceAngleLeft;
    int8_t nFaceAngleRight;
    int32_t emDetectType;  // 1 "SmallFace", 2 "LargeFace", 3 "Both"
};
static_assert(offsetof(tagCFG_FACE_SCENE_INFO, nFaceAngleDown) == 188, "tagCFG_FACE_SCENE_INFO layout");
static_assert(sizeof(tagCFG_FACE_SCENE_INFO) == 200, "tagCFG_FACE_SCENE_INFO layout");

// The details of a numbered scene, one per scene type, sharing one place.
struct tagCFG_SCENE_FACE_DETAIL {
    double dCameraHeight;
    double dCameraDistance;
    int32_t nMainDirection;  // 0 .. 20
    tagCFG_POLYGON stuMainDirection[20];
    int8_t nFaceAngleDown;
    int8_t nFaceAngleUp;
    int8_t nFaceAngleLeft;
    int8_t nFaceAngleRight;
    int32_t emDetectType;  // 1 "SmallFace", 2 "LargeFace", 3 "Both"
};
static_assert(sizeof(tagCFG_SCENE_FACE_DETAIL) == 192, "tagCFG_SCENE_FACE_DETAIL layout");

struct tagCFG_SCENE_NORMAL_DETAIL {
    float fCameraHeight;
    float fCameraAngle;
    float fCameraDistance;
    tagCFG_POLYGON stuLandLine[2];
};
static_assert(sizeof(tagCFG_SCENE_NORMAL_DETAIL) == 28, "tagCFG_SCENE_NORMAL_DETAIL layout");

struct tagCFG_SCENE_PATROL_DETAIL {
    int32_t nPlateHintNum;  // 0 .. 8
    char szPlateHints[8][128];
};
static_assert(sizeof(tagCFG_SCENE_PATROL_DETAIL) == 1028, "tagCFG_SCENE_PATROL_DETAIL layout");

union tagCFG_SCENE_DETAIL {
    tagCFG_SCENE_FACE_DETAIL stuFace;      // "FaceDetection", "FaceRecognition"
    tagCFG_SCENE_NORMAL_DETAIL stuNormal;  // "Normal"
    tagCFG_SCENE_PATROL_DETAIL stuPatrol;  // "TrafficPatrol"
    tagCFG_TRAFFIC_SCENE_INFO stuTraffic;  // "Traffic"
};

// One numbered scene ("Scene%d"): its type and the detail of that type.
struct tagCFG_ANALYSEGLOBAL_SCENE {
    char szSceneType[128];
    tagCFG_SCENE_DETAIL stuDetail;
};
static_assert(offsetof(tagCFG_ANALYSEGLOBAL_SCENE, stuDetail) == 128, "tagCFG_ANALYSEGLOBAL_SCENE layout");
static_assert(sizeof(tagCFG_ANALYSEGLOBAL_SCENE) == 167480, "tagCFG_ANALYSEGLOBAL_SCENE layout");

// One numbered time period ("TimePeriod%d").
struct tagCFG_TIME_PERIOD_INFO {
    tagCFG_TIME stuDay[2];    // start, end
    tagCFG_TIME stuNight[2];  // start, end
    int32_t emSwitchMode;     // 1 "ByColor", 2 "ByBrightness"
};
static_assert(sizeof(tagCFG_TIME_PERIOD_INFO) == 52, "tagCFG_TIME_PERIOD_INFO layout");

// One numbered calibration-area group ("CalibrateArea%d").
struct tagCFG_CALIBRATEAREA_GROUP {
    uint32_t nCalibrateAreaNum;  // 0 .. 10
    tagCFG_CALIBRATEAREA_INFO stuCalibrateArea[10];
};
static_assert(sizeof(tagCFG_CALIBRATEAREA_GROUP) == 8204, "tagCFG_CALIBRATEAREA_GROUP layout");

// ---------------------------------------------------------------------------
// The analysis-global configuration. The traffic members (from
// nearDetectPoint to parkingSpaces, and the compatible-mode pair behind the
// dejitter flag) belong to the traffic detail codec. The caller owns the two
// arrays behind pstuTimePeriod and pstuCalibrateGroup and sets their
// capacities before a parse and before a packet.
struct tagCFG_ANALYSEGLOBAL_INFO {
    char szSceneType[128];
    double cameraHeight;
    double cameraDistance;
    tagCFG_POLYGON nearDetectPoint;
    tagCFG_POLYGON farDetectPoint;
    int32_t nearDistance;
    int32_t farDistance;
    char subType[128];
    int32_t laneCount;  // 0 .. 8
    tagCFG_TRAFFIC_LANE_INFO lanes[8];
    int32_t plateHintCount;  // 0 .. 8 (also the "TrafficPatrol" scene's)
    char plateHints[8][128];
    int32_t lightGroupCount;  // 0 .. 8
    tagCFG_TRAFFIC_LIGHT_GROUP_INFO lightGroups[8];
    uint8_t hangingWordPlate;
    uint8_t nonStdPolicePlate;
    uint8_t yellowPlateLetter;
    int32_t reportMode;
    int32_t plateMatch;
    int32_t judgment;
    int32_t leftDivisionLineCount;
    tagCFG_POLYLINE leftDivisionLine[20];
    int32_t rightDivisionLineCount;
    tagCFG_POLYLINE rightDivisionLine[20];
    tagCFG_ADJUST_LIGHT_COLOR adjustLightColor;
    int32_t parkingSpaceCount;
    tagCFG_TRAFFIC_PARKING_SPACE_INFO parkingSpaces[6];
    int32_t nStaffNum;  // 0 .. 20
    tagCFG_STAFF_INFO stuStaffs[20];
    uint32_t nCalibrateAreaNum;  // 0 .. 10
    tagCFG_CALIBRATEAREA_INFO stuCalibrateArea[10];
    tagCFG_FACE_SCENE_INFO stuFaceRecognitionScene;
    uint8_t bJitterValid;
    uint8_t bDejitterValid;
    int32_t nJitter;
    uint8_t bDejitter;
    uint8_t compatibleModeValid;
    int32_t compatibleMode;
    int32_t nCustomDataLen;  // 0 .. 1024
    uint8_t byCustomData[1024];
    double dCameraAngle;
    tagCFG_POLYGON stuLandLine[2];
    tagCFG_FACE_SCENE_INFO stuFaceDetectionScene;
    tagCFG_TIME stuDayTime[2];    // start, end
    tagCFG_TIME stuNightTime[2];  // start, end
    uint32_t nTimePeriodCapacity;
    uint32_t nTimePeriodNum;
    tagCFG_TIME_PERIOD_INFO* pstuTimePeriod;
    uint32_t nCalibrateGroupCapacity;
    uint32_t nCalibrateGroupNum;
    tagCFG_CALIBRATEAREA_GROUP* pstuCalibrateGroup;
    int32_t emSwitchMode;  // 1 "ByColor", 2 "ByBrightness"
    uint32_t nSceneNum;
    tagCFG_ANALYSEGLOBAL_SCENE stuScenes[32];
};
static_assert(offsetof(tagCFG_ANALYSEGLOBAL_INFO, nearDetectPoint) == 144, "tagCFG_ANALYSEGLOBAL_INFO layout");
static_assert(offsetof(tagCFG_ANALYSEGLOBAL_INFO, lanes) == 300, "tagCFG_ANALYSEGLOBAL_INFO layout");
static_assert(offsetof(tagCFG_ANALYSEGLOBAL_INFO, parkingSpaces) == 150704, "tagCFG_ANALYSEGLOBAL_INFO layout");
static_assert(offsetof(tagCFG_ANALYSEGLOBAL_INFO, nStaffNum) == 167480, "tagCFG_ANALYSEGLOBAL_INFO layout");
static_assert(offsetof(tagCFG_ANALYSEGLOBAL_INFO, stuFaceRecognitionScene) == 176168, "tagCFG_ANALYSEGLOBAL_INFO layout");
static_assert(offsetof(tagCFG_ANALYSEGLOBAL_INFO, compatibleModeValid) == 176377, "tagCFG_ANALYSEGLOBAL_INFO layout");
static_assert(offsetof(tagCFG_ANALYSEGLOBAL_INFO, dCameraAngle) == 177416, "tagCFG_ANALYSEGLOBAL_INFO layout");
static_assert(offsetof(tagCFG_ANALYSEGLOBAL_INFO, pstuTimePeriod) == 177696, "tagCFG_ANALYSEGLOBAL_INFO layout");
static_assert(offsetof(tagCFG_ANALYSEGLOBAL_INFO, pstuCalibrateGroup) == 177712, "tagCFG_ANALYSEGLOBAL_INFO layout");
static_assert(offsetof(tagCFG_ANALYSEGLOBAL_INFO, stuScenes) == 177728, "tagCFG_ANALYSEGLOBAL_INFO layout");
static_assert(sizeof(tagCFG_ANALYSEGLOBAL_INFO) == 5537088, "tagCFG_ANALYSEGLOBAL_INFO layout");

// ---------------------------------------------------------------------------
// Video-input analysis rules ("VideoInAnalyseRule")

// One rule kind of an analyser: its linkage and its rules, unframed and back
// to back in the caller's buffer (rule j at j times nStructSize).
struct tagCFG_ANALYSE_RULE_KIND_INFO {
    int32_t nEventCode;
    int32_t nStructSize;
    uint8_t bEnable;
    uint8_t bEventHandlerValid;
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    tagCFG_TIME_SCHEDULE stuTimeSection;
    int32_t nRuleCount;
    char* pRuleBuf;   // the caller's
    int32_t nRuleLen;  // bytes of pRuleBuf, set by the caller
};

struct tagCFG_VIDEO_IN_ANALYSER_INFO {
    tagCFG_ANALYSEGLOBAL_INFO stuGlobal;
    tagCFG_ANALYSEMODULES_INFO stuModules;
    tagCFG_ANALYSE_RULE_KIND_INFO stuRuleKinds[8];
    int32_t nRuleKindNum;  // 0 .. 8
};

struct tagCFG_VIDEO_IN_ANALYSE_RULE_INFO {
    int32_t nAnalyserNum;  // 0 .. 3
    tagCFG_VIDEO_IN_ANALYSER_INFO stuAnalysers[3];
};
static_assert(offsetof(tagCFG_ANALYSE_RULE_KIND_INFO, stuEventHandler) == 12, "tagCFG_ANALYSE_RULE_KIND_INFO layout");
static_assert(offsetof(tagCFG_ANALYSE_RULE_KIND_INFO, stuTimeSection) == 337104, "tagCFG_ANALYSE_RULE_KIND_INFO layout");
static_assert(offsetof(tagCFG_ANALYSE_RULE_KIND_INFO, pRuleBuf) == 338456, "tagCFG_ANALYSE_RULE_KIND_INFO layout");
static_assert(sizeof(tagCFG_ANALYSE_RULE_KIND_INFO) == 338472, "tagCFG_ANALYSE_RULE_KIND_INFO layout");
static_assert(offsetof(tagCFG_VIDEO_IN_ANALYSER_INFO, stuModules) == 5537088, "tagCFG_VIDEO_IN_ANALYSER_INFO layout");
static_assert(offsetof(tagCFG_VIDEO_IN_ANALYSER_INFO, stuRuleKinds) == 5805256, "tagCFG_VIDEO_IN_ANALYSER_INFO layout");
static_assert(sizeof(tagCFG_VIDEO_IN_ANALYSER_INFO) == 8513040, "tagCFG_VIDEO_IN_ANALYSER_INFO layout");
static_assert(sizeof(tagCFG_VIDEO_IN_ANALYSE_RULE_INFO) == 25539128, "tagCFG_VIDEO_IN_ANALYSE_RULE_INFO layout");
