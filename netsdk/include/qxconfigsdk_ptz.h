// Records of the converter's PTZ and serial-port configurations: the PTZ
// decoder of a channel, the serial ports, lens zoom and focus, infrared boards
// and the CAN bus filter. Layouts are fixed (little-endian, LP64) and pinned
// below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_cfg.h"

// tagCFG_COMM_PROP, the line attributes of a serial port, is in qxconfigsdk_cfg.h.

struct tagCFG_PTZ_DECODER_INFO {
    uint8_t bNumberInMatrixValid;
    uint8_t reserved1;
    uint8_t bPTZTypeValid;
    uint8_t reserved2[4];
    uint8_t bEnable;
    char szProtocolName[128];
    int32_t nDecoderAddress;
    tagCFG_COMM_PROP stuAttribute;
    int32_t nNumberInMatrix;
    int32_t nPTZType;  // 0 or 1
    uint8_t reserved3[4];
    int32_t nPort;
    int32_t nHomingPreset;  // -1: no homing
    int32_t nHomingTime;
    int32_t emControlMode;  // 0 "RS485", 1 "Coaxial"
};
static_assert(offsetof(tagCFG_PTZ_DECODER_INFO, bEnable) == 7, "tagCFG_PTZ_DECODER_INFO layout");
static_assert(offsetof(tagCFG_PTZ_DECODER_INFO, nDecoderAddress) == 136, "tagCFG_PTZ_DECODER_INFO layout");
static_assert(offsetof(tagCFG_PTZ_DECODER_INFO, nPort) == 156, "tagCFG_PTZ_DECODER_INFO layout");
static_assert(sizeof(tagCFG_PTZ_DECODER_INFO) == 172, "tagCFG_PTZ_DECODER_INFO layout");

struct tagCFG_COMM_PORT_ENTRY {
    char szProtocolName[32];
    tagCFG_COMM_PROP stuAttribute;
    int32_t nAddress;
};
static_assert(sizeof(tagCFG_COMM_PORT_ENTRY) == 40, "tagCFG_COMM_PORT_ENTRY layout");

struct tagCFG_COMM_PORT_SET {
    int32_t nCommNum;  // 0 .. 16
    tagCFG_COMM_PORT_ENTRY stuComms[16];
};
static_assert(sizeof(tagCFG_COMM_PORT_SET) == 644, "tagCFG_COMM_PORT_SET layout");

// ---------------------------------------------------------------------------
// Lens zoom and focus, up to 32 entries of one channel

struct tagCFG_VIDEOIN_ZOOM_ENTRY {
    int32_t nSpeed;  // negative: not written
    uint8_t bDigitalZoom;
    int32_t nZoomLimit;  // negative: not written
};
static_assert(sizeof(tagCFG_VIDEOIN_ZOOM_ENTRY) == 12, "tagCFG_VIDEOIN_ZOOM_ENTRY layout");

struct tagCFG_VIDEOIN_ZOOM_SET {
    int32_t nChannel;
    int32_t nVideoInZoomNum;  // 0 .. 32
    tagCFG_VIDEOIN_ZOOM_ENTRY stVideoInZoom[32];
};
static_assert(sizeof(tagCFG_VIDEOIN_ZOOM_SET) == 8 + 32 * 12, "tagCFG_VIDEOIN_ZOOM_SET layout");

struct tagCFG_VIDEOIN_FOCUS_ENTRY {
    int32_t nMode;
    int32_t nSensitivity;
    int32_t nIRCorrection;
    int32_t emFocusLimitSelectMode;  // 0 "Manual", 1 "Auto", 2 other
    int32_t nFocusLimit;
};
static_assert(sizeof(tagCFG_VIDEOIN_FOCUS_ENTRY) == 20, "tagCFG_VIDEOIN_FOCUS_ENTRY layout");

struct tagCFG_VIDEOIN_FOCUS_SET {
    int32_t nChannel;
    int32_t nVideoInFocusNum;  // 0 .. 32
    tagCFG_VIDEOIN_FOCUS_ENTRY stVideoInFocus[32];
};
static_assert(sizeof(tagCFG_VIDEOIN_FOCUS_SET) == 8 + 32 * 20, "tagCFG_VIDEOIN_FOCUS_SET layout");

// ---------------------------------------------------------------------------
// Infrared boards and their templates, the CAN bus filter

struct tagCFG_INFRARED_KEY {
    char szName[32];
    char szText[64];
};
static_assert(sizeof(tagCFG_INFRARED_KEY) == 96, "tagCFG_INFRARED_KEY layout");

struct tagCFG_INFRARED_TEMPLATE {
    uint32_t nID;
    char szName[64];
    int32_t emCategory;  // 0 "DVR", 1 "TV"
    int32_t nKeyNum;     // 0 .. 128
    tagCFG_INFRARED_KEY stuKeys[128];
};
static_assert(sizeof(tagCFG_INFRARED_TEMPLATE) == 76 + 128 * 96, "tagCFG_INFRARED_TEMPLATE layout");

struct tagCFG_INFRARED_TEMPLATE_SET {
    int32_t nTemplateNum;  // 0 .. 16
    tagCFG_INFRARED_TEMPLATE stuTemplates[16];
};
static_assert(sizeof(tagCFG_INFRARED_TEMPLATE_SET) == 4 + 16 * sizeof(tagCFG_INFRARED_TEMPLATE),
              "tagCFG_INFRARED_TEMPLATE_SET layout");

struct tagCFG_INFRARED_BOARD {
    uint32_t nID;
    char szName[64];
    int32_t emCategory;
    uint32_t nCommPort;
    uint32_t nTemplateID;
};
static_assert(sizeof(tagCFG_INFRARED_BOARD) == 80, "tagCFG_INFRARED_BOARD layout");

struct tagCFG_INFRARED_BOARD_SET {
    int32_t nBoardNum;  // 0 .. 16
    tagCFG_INFRARED_BOARD stuBoards[16];
};
static_assert(sizeof(tagCFG_INFRARED_BOARD_SET) == 4 + 16 * 80, "tagCFG_INFRARED_BOARD_SET layout");

struct tagCFG_CAN_FILTER_ENTRY {
    int32_t nResponseTimeout;
    int32_t nRequestTimeout;
    int32_t nMaxPID;     // set by the caller: the room of pnPID
    int32_t nRetPIDNum;  // filled: the PIDs the device has
    int32_t* pnPID;      // the caller's array
    int32_t emPolicy;    // 0 other, 1 "None", 2 "White", 3 "Black"
};
static_assert(offsetof(tagCFG_CAN_FILTER_ENTRY, pnPID) == 16, "tagCFG_CAN_FILTER_ENTRY layout");
static_assert(sizeof(tagCFG_CAN_FILTER_ENTRY) == 32, "tagCFG_CAN_FILTER_ENTRY layout");

struct tagCFG_CAN_FILTER_SET {
    int32_t nMaxFilter;  // set by the caller: entries to fill or write (at most 16)
    int32_t nRetFilter;  // filled: the filters the device has
    tagCFG_CAN_FILTER_ENTRY stuFilters[16];
};
static_assert(offsetof(tagCFG_CAN_FILTER_SET, stuFilters) == 8, "tagCFG_CAN_FILTER_SET layout");
static_assert(sizeof(tagCFG_CAN_FILTER_SET) == 8 + 16 * 32, "tagCFG_CAN_FILTER_SET layout");

// ---------------------------------------------------------------------------
// The capabilities of the active PTZ protocol

struct tagCFG_PTZ_CURRENT_CAPS {
    uint8_t reserved[4];
    uint8_t bPan, bTile, bZoom, bIris, bPreset, bRemovePreset, bTour, bRemoveTour, bPattern, bAutoPan, bAutoScan,
        bAux, bAlarm, bLight, bWiper, bFlip, bMenu, bMoveRelatively, bMoveAbsolutely, bReset, bGetStatus,
        bSupportLimit, bPtzDevice, bSupportViewRangeType;
    uint16_t wCamAddrMin, wCamAddrMax, wMonAddrMin, wMonAddrMax, wPresetMin, wPresetMax, wTourMin, wTourMax,
        wPatternMin, wPatternMax, wTileSpeedMin, wTileSpeedMax, wPanSpeedMin, wPanSpeedMax, wAutoScanMin,
        wAutoScanMax, wAuxMin, wAuxMax;
    uint32_t dwInterval;
    uint32_t dwType;
    uint32_t dwAlarmLen;
    uint32_t dwNearLightNumber;
    uint32_t dwFarLightNumber;
    uint32_t dwSupportViewRangeTypeMask;  // bit 0 "ElectronicCompass"
    uint32_t dwSupportFocusModeMask;      // bits "Car" "Plate" "People" "Face"
    char szName[32];
    char szAuxs[32][32];
    int32_t nHorizontalAngle[2];
    int32_t nVerticalAngle[2];
    char szLightingMode[32];
    uint32_t dwLightingNearLightNumber;
    uint32_t dwLightingFarLightNumber;
    uint8_t bSupportPresetTimeSection;
};
static_assert(offsetof(tagCFG_PTZ_CURRENT_CAPS, wCamAddrMin) == 28, "tagCFG_PTZ_CURRENT_CAPS layout");
static_assert(offsetof(tagCFG_PTZ_CURRENT_CAPS, dwInterval) == 64, "tagCFG_PTZ_CURRENT_CAPS layout");
static_assert(offsetof(tagCFG_PTZ_CURRENT_CAPS, szName) == 92, "tagCFG_PTZ_CURRENT_CAPS layout");
static_assert(offsetof(tagCFG_PTZ_CURRENT_CAPS, nHorizontalAngle) == 1148, "tagCFG_PTZ_CURRENT_CAPS layout");
static_assert(sizeof(tagCFG_PTZ_CURRENT_CAPS) == 1208, "tagCFG_PTZ_CURRENT_CAPS layout");

// ---------------------------------------------------------------------------
// Presets, tours and automatic movement

struct tagCFG_PTZ_PRESET_ENTRY {
    uint8_t bEnable;
    char szName[64];
    int32_t nPan;   // 0 .. 3600
    int32_t nTilt;  // -1800 .. 1800
    int32_t nZoom;  // 0 .. 128
};
static_assert(offsetof(tagCFG_PTZ_PRESET_ENTRY, nPan) == 68, "tagCFG_PTZ_PRESET_ENTRY layout");
static_assert(sizeof(tagCFG_PTZ_PRESET_ENTRY) == 80, "tagCFG_PTZ_PRESET_ENTRY layout");

struct tagCFG_PTZ_PRESET_SET {
    int32_t nMaxPresetNum;  // set by the caller: the room of pstuPresets
    int32_t nRetPresetNum;
    tagCFG_PTZ_PRESET_ENTRY* pstuPresets;  // the caller's array
};
static_assert(sizeof(tagCFG_PTZ_PRESET_SET) == 16, "tagCFG_PTZ_PRESET_SET layout");

struct tagCFG_PTZ_TOUR_POINT {
    int32_t nValue[3];
};

struct tagCFG_PTZ_TOUR_ENTRY {
    uint8_t bEnable;
    char szName[64];
    int32_t nPointNum;  // 0 .. 64
    tagCFG_PTZ_TOUR_POINT stuPoints[64];
};
static_assert(sizeof(tagCFG_PTZ_TOUR_ENTRY) == 72 + 64 * 12, "tagCFG_PTZ_TOUR_ENTRY layout");

struct tagCFG_PTZ_TOUR_SET {
    int32_t nTourNum;  // 0 .. 64
    tagCFG_PTZ_TOUR_ENTRY stuTours[64];
};
static_assert(sizeof(tagCFG_PTZ_TOUR_SET) == 4 + 64 * sizeof(tagCFG_PTZ_TOUR_ENTRY), "tagCFG_PTZ_TOUR_SET layout");

// What a timed auto move runs (member emFunction).
enum tagEM_CFG_PTZ_AUTOMOVE_FUNCTION : int32_t {
    EM_CFG_PTZ_AUTOMOVE_FUNCTION_TOUR = 0,     // "Tour"
    EM_CFG_PTZ_AUTOMOVE_FUNCTION_PATTERN = 1,  // "Pattern"
    EM_CFG_PTZ_AUTOMOVE_FUNCTION_PRESET = 2,   // "Preset"
    EM_CFG_PTZ_AUTOMOVE_FUNCTION_SCAN = 3,     // "Scan"
    EM_CFG_PTZ_AUTOMOVE_FUNCTION_NONE = 4,     // any other text; written "None"
};

struct tagCFG_PTZ_PER_AUTOMOVE_INFO {
    uint8_t bEnable;
    tagCFG_TIME_SECTION stuTimeSection[8][6];
    int32_t emFunction;                  // 0 "Tour", 1 "Pattern", 2 "Preset", 3 "Scan", 4 none
    int32_t nTourId;
    int32_t nPatternId;
    int32_t nPresetId;
    int32_t nScanId;
    uint8_t bAutoHomingEnable;
    int32_t nAutoHomingTime;
    uint8_t bSnapshotEnable;
    int32_t nSnapshotDelayTime;
};
static_assert(offsetof(tagCFG_PTZ_PER_AUTOMOVE_INFO, emFunction) == 4 + 48 * 28, "tagCFG_PTZ_PER_AUTOMOVE_INFO layout");
static_assert(sizeof(tagCFG_PTZ_PER_AUTOMOVE_INFO) == 4 + 48 * 28 + 36, "tagCFG_PTZ_PER_AUTOMOVE_INFO layout");

struct tagCFG_PTZ_AUTOMOVE_CHANNEL {
    tagCFG_PTZ_PER_AUTOMOVE_INFO stuAutoMove[32];
    int32_t nAutoMoveNum;  // 0 .. 32
};

struct tagCFG_PTZ_AUTOMOVE_SET {
    tagCFG_PTZ_AUTOMOVE_CHANNEL* pstuChannels;  // the caller's array
    int32_t nMaxChannel;                        // set by the caller: the room of pstuChannels
    int32_t nRetChannel;                        // the channels the device has
};
static_assert(sizeof(tagCFG_PTZ_AUTOMOVE_SET) == 16, "tagCFG_PTZ_AUTOMOVE_SET layout");

// ---------------------------------------------------------------------------
// Idle motion, standing time, enclosure schedules

// What the dome does when it has been idle (member emFunction).
enum tagEM_CFG_IDLEMOTION_FUNCTION : int32_t {
    EM_CFG_IDLEMOTION_FUNCTION_NONE = 0,     // "None"
    EM_CFG_IDLEMOTION_FUNCTION_PRESET = 1,   // "Preset"
    EM_CFG_IDLEMOTION_FUNCTION_SCAN = 2,     // "Scan"
    EM_CFG_IDLEMOTION_FUNCTION_TOUR = 3,     // "Tour"
    EM_CFG_IDLEMOTION_FUNCTION_PATTERN = 4,  // "Pattern"
};

struct tagCFG_IDLE_MOTION_INFO {
    uint8_t bEnable;
    int32_t nTimer;
    int32_t emFunction;  // 0 "None", 1 "Preset", 2 "Scan", 3 "Tour", 4 "Pattern"
    int32_t nPresetId;
    int32_t nScanId;
    int32_t nTourId;
    int32_t nPatternId;
};
static_assert(sizeof(tagCFG_IDLE_MOTION_INFO) == 28, "tagCFG_IDLE_MOTION_INFO layout");

struct tagCFG_STANDING_TIME_INFO {
    uint8_t bEnable;
    int32_t nUpperlimit;
    int32_t nInterval;
};
static_assert(sizeof(tagCFG_STANDING_TIME_INFO) == 12, "tagCFG_STANDING_TIME_INFO layout");

struct tagCFG_ENCLOSURE_SCHEDULE_ENTRY {
    int32_t nEnclosureID;
    tagCFG_TIME_SECTION stuSchedule[8][6];
};
static_assert(sizeof(tagCFG_ENCLOSURE_SCHEDULE_ENTRY) == 4 + 48 * 28, "tagCFG_ENCLOSURE_SCHEDULE_ENTRY layout");

struct tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO {
    int32_t nEnclosureNum;  // 0 .. 128
    tagCFG_ENCLOSURE_SCHEDULE_ENTRY stuEnclosures[128];
    char szVersion[64];
};
static_assert(sizeof(tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO) == 4 + 128 * 1348 + 64,
              "tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO layout");

// ---------------------------------------------------------------------------
// Split and spot matrix tours

struct tagCFG_MATRIX_TOUR_VIEW {
    int32_t nViewMode;
    uint32_t nViewParam;
};

struct tagCFG_MATRIX_TOUR_GROUP {
    uint8_t bEnable;
    int32_t nTourPeriod;
    int32_t nViewNum;  // 0 .. 16
    tagCFG_MATRIX_TOUR_VIEW stuViews[16];
};
static_assert(sizeof(tagCFG_MATRIX_TOUR_GROUP) == 12 + 16 * 8, "tagCFG_MATRIX_TOUR_GROUP layout");

struct tagCFG_MATRIX_TOUR_SET {
    int32_t nSupportNum;  // 0 .. 16
    uint8_t bySupport[16];
    int32_t nGroupNum;  // 0 .. 4
    tagCFG_MATRIX_TOUR_GROUP stuGroups[4];
};
static_assert(offsetof(tagCFG_MATRIX_TOUR_SET, nGroupNum) == 20, "tagCFG_MATRIX_TOUR_SET layout");
static_assert(sizeof(tagCFG_MATRIX_TOUR_SET) == 24 + 4 * 140, "tagCFG_MATRIX_TOUR_SET layout");

// ---------------------------------------------------------------------------
// The calibration matrix between a tracker's master and one slave

struct tagCFG_CALIBRATE_MATRIX_INFO {
    char szSlaveSN[128];
    uint32_t nMatrixNum;  // 0 .. 8
    uint32_t dwMatrix[8];
};
static_assert(sizeof(tagCFG_CALIBRATE_MATRIX_INFO) == 164, "tagCFG_CALIBRATE_MATRIX_INFO layout");
