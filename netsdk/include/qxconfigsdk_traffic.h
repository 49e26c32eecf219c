// Records of the converter's traffic and parking equipment configurations:
// device states, parking-space screens and cells, lane reports, the wiper
// mode, start-up delay, the barrier gate, voice broadcasts, the entrance
// control unit and guidance screens. Layouts are fixed (little-endian, LP64)
// and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_cfg.h"
#include "netsdk/include/qxconfigsdk_versioned.h"

// Plain records hold traffic and parking settings in memory while the device's own form of them is
// JSON, and they carry no behaviour of their own. Lists of varying length sit in fixed arrays
// beside a count, so a reader must stop at the count and a writer must not pass the array. Words
// of the configuration are kept as small integers whose numbering belongs to the one member. Small
// records nest in larger ones, as the event tables do in the global configuration and the
// detectors and overlays in the snapshot configuration. Size and offset assertions break the build
// when a pinned member moves.
struct tagCFG_WORKSTATE_INFO {
    uint8_t reserved[4];
    int32_t nState;
    int32_t nMatchMode;
};
// The reserved bytes put nState at offset 4 and nMatchMode at 8; dropping them would shift both
// numbers under code that relies on the layout.
static_assert(sizeof(tagCFG_WORKSTATE_INFO) == 12, "tagCFG_WORKSTATE_INFO layout");

struct tagCFG_PARKINGSPACE_SCREEN_INFO {
    char szIPAddr[260];
    int32_t nPort;
    char szAuthorization[260];
    char szDeviceNo[260];
    uint8_t bEnable;
};
// 260 + 4 + 260 = 524, so no padding falls before szDeviceNo. The port stays aligned only because
// 260 is a multiple of 4.
static_assert(offsetof(tagCFG_PARKINGSPACE_SCREEN_INFO, szDeviceNo) == 524, "tagCFG_PARKINGSPACE_SCREEN_INFO layout");
// The strings and the port end at 784, bEnable makes 785, and three bytes of tail padding round
// the record up to a multiple of 4.
static_assert(sizeof(tagCFG_PARKINGSPACE_SCREEN_INFO) == 788, "tagCFG_PARKINGSPACE_SCREEN_INFO layout");

struct tagCFG_PARKINGSPACE_STATUS_INFO {
    int32_t nCellNumber;
    int32_t nCellType;
};
static_assert(sizeof(tagCFG_PARKINGSPACE_STATUS_INFO) == 8, "tagCFG_PARKINGSPACE_STATUS_INFO layout");

struct tagCFG_LANES_STATE_REPORT_INFO {
    uint8_t bEnable;
    int32_t nPeriod;
};
// One flag byte, three bytes of padding and a 32-bit period. The padding holds no setting, so
// compare records by member and not by raw bytes.
static_assert(sizeof(tagCFG_LANES_STATE_REPORT_INFO) == 8, "tagCFG_LANES_STATE_REPORT_INFO layout");

struct tagCFG_AUTO_STARTUP_DELAY_INFO {
    uint8_t bEnable;
    int32_t nDelay;
};
static_assert(sizeof(tagCFG_AUTO_STARTUP_DELAY_INFO) == 8, "tagCFG_AUTO_STARTUP_DELAY_INFO layout");

struct tagCFG_RAINBRUSHMODE_INFO {
    int32_t emMode;        // 0 unknown, 1 "Manual", 2 "Timing"
    // The stored number is one above the number written, which leaves 0 free to mean that no mode
    // was given: a configured 0 is held as 1 and a configured 1 as 2.
    int32_t emEnableMode;  // 0 none, 1 (written 0), 2 (written 1)
    // Zero is not the empty value here. A record that was only cleared to zero names port 0, so -2
    // has to be stored explicitly to say there is none.
    int32_t nPort;         // -2: none
};
static_assert(sizeof(tagCFG_RAINBRUSHMODE_INFO) == 12, "tagCFG_RAINBRUSHMODE_INFO layout");

// ---------------------------------------------------------------------------
// Barrier gate, voice broadcast, entrance control unit, guidance screen

// Which cars open the barrier gate (entries of emCtrlType).
enum tagEM_CFG_TRAFFICSTROBE_CTRTYPE : int32_t {
    // Zero matches none of the words, so a cleared list entry is not mistaken for a real control
    // type. The fixed int32_t base gives the enum the same size as the int32_t entries that store
    // it.
    EM_CFG_TRAFFICSTROBE_CTRTYPE_UNKNOWN = 0,
    EM_CFG_TRAFFICSTROBE_CTRTYPE_TRAFFIC_TRUST_LIST = 1,  // "TrafficTrustList"
    EM_CFG_TRAFFICSTROBE_CTRTYPE_ALL_SNAP_CAR = 2,        // "AllSnapCar"
    EM_CFG_TRAFFICSTROBE_CTRTYPE_ORDER = 3,               // "Order"
};
// What the voice broadcast says (entries of emEnableType).
enum tagEM_CFG_PLATEENABLE_TYPE : int32_t {
    // This numbering is independent of the gate's control types: 2 means "Plate" here but
    // "AllSnapCar" there, so the values must not be passed between the two lists.
    EM_CFG_PLATEENABLE_TYPE_UNKNOWN = 0,
    EM_CFG_PLATEENABLE_TYPE_TIPS = 1,   // "Tips"
    EM_CFG_PLATEENABLE_TYPE_PLATE = 2,  // "Plate"
};

// Barrier gate settings, with separate linkage actions for opening and closing. Only the first
// nCtrlTypeCount entries of emCtrlType count: with a count of 2, entries 0 and 1 are meaningful
// and 2 to 15 are not.
struct tagCFG_TRAFFICSTROBE_INFO {
    uint8_t bEnable;
    int32_t nCtrlTypeCount;   // 0 .. 16
    int32_t emCtrlType[16];   // 1 "TrafficTrustList", 2 "AllSnapCar", 3 "Order"
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;       // run when the gate opens
    tagCFG_ALARM_MSG_HANDLE stuEventHandlerClose;  // run when it closes
};
// bEnable takes byte 0, three bytes of padding follow, the count sits at 4 and the list starts at
// 8. The total size is not pinned here, as it depends on the nested handler type.
static_assert(offsetof(tagCFG_TRAFFICSTROBE_INFO, emCtrlType) == 8, "tagCFG_TRAFFICSTROBE_INFO layout");

// One broadcast rule: which kinds of content are spoken, and a separate text for normal, trusted
// and suspicious cars.
struct tagCFG_TRAFFICVOICE_ENTRY {
    int32_t nEnableTypeCount;  // 0 .. 16
    int32_t emEnableType[16];  // 1 "Tips", 2 "Plate"
    char szNormalCar[260];
    char szTrustCar[260];
    char szSuspiciousCar[260];
};
// 4 for the count, 64 for the sixteen entries and 3 * 260 = 780 for the texts give 848 with no
// padding.
static_assert(sizeof(tagCFG_TRAFFICVOICE_ENTRY) == 848, "tagCFG_TRAFFICVOICE_ENTRY layout");

struct tagCFG_TRAFFICVOICE_INFO {
    // Bounds the entries in use, and must not exceed 8, since the entries are stored inline and
    // cannot grow.
    int32_t nTrafficVoiceNum;  // 0 .. 8
    tagCFG_TRAFFICVOICE_ENTRY stuTrafficVoices[8];
};
// The entries follow the count directly: 4 + 6784 = 6788 bytes. Entry i therefore starts at 4 + i
// * 848.
static_assert(sizeof(tagCFG_TRAFFICVOICE_INFO) == 4 + 8 * 848, "tagCFG_TRAFFICVOICE_INFO layout");

// Settings of the entrance control unit. In the three coded members 0 stands for the empty word,
// so an unset choice differs from every named one.
struct tagCFG_ECKCONFIG_INFO {
    int32_t emWorkMode;    // 0 "", 1 "Import", 2 "Export"
    int32_t emStrobeMode;  // 0 "", 1 "On", 2 "Off", 3 "Auto"
    uint8_t bForceOffline;
    uint8_t bLoopSense;
    int32_t emLEDSpeed;  // 0 "", 1 "Slow", 2 "Normal", 3 "Fast"
    char szLEDCustomData[512];
};
// The two flags take bytes 8 and 9, and two bytes of padding bring emLEDSpeed to 12. A further
// one-byte flag would fit in that padding without moving anything after it.
static_assert(offsetof(tagCFG_ECKCONFIG_INFO, emLEDSpeed) == 12, "tagCFG_ECKCONFIG_INFO layout");
static_assert(sizeof(tagCFG_ECKCONFIG_INFO) == 528, "tagCFG_ECKCONFIG_INFO layout");

// Where a guidance-screen arrow stands and whether it rolls (members
// emPosition and emRoll).
enum tagEM_GUIDESCREEN_POS : int32_t {
    EM_GUIDESCREEN_POS_UNKNOWN = 0,
    EM_GUIDESCREEN_POS_LEFT = 1,   // "Left"
    EM_GUIDESCREEN_POS_RIGHT = 2,  // "Right"
};
// These are codes, not a boolean: "Disable" is 1, so a test for non-zero would treat a disabled
// arrow as rolling. Compare with EM_GUIDESCREEN_ROLL_ENABLE instead.
enum tagEM_GUIDESCREEN_ROLL : int32_t {
    EM_GUIDESCREEN_ROLL_UNKNOWN = 0,
    EM_GUIDESCREEN_ROLL_DISABLE = 1,  // "Disable"
    EM_GUIDESCREEN_ROLL_ENABLE = 2,   // "Enable"
};

// One arrow of a guidance screen. All three members are plain 32-bit integers, so the compiler
// does not check that a value belongs to its enum.
struct tagCFG_GUIDESCREEN_ARROW {
    int32_t emDirection;  // 0 .. 8
    int32_t emPosition;   // tagEM_GUIDESCREEN_POS
    int32_t emRoll;       // tagEM_GUIDESCREEN_ROLL
};

struct tagCFG_GUIDESCREEN_INFO {
    char szText[128];
    int32_t nArrowNum;  // 0 .. 8
    tagCFG_GUIDESCREEN_ARROW stuArrows[8];
};
// 128 for the text, 4 for the count and 8 * 12 = 96 for the arrows. An extra member in the arrow
// record would change this total eight times over.
static_assert(sizeof(tagCFG_GUIDESCREEN_INFO) == 228, "tagCFG_GUIDESCREEN_INFO layout");

// ---------------------------------------------------------------------------
// Device general settings, parking-space light states

struct tagCFG_DEV_GENERAL_INFO {
    int32_t nLocalNo;
    char szMachineName[256];
    char szMachineAddress[256];
    char szMachineGroup[256];
    char szMachineID[64];
    uint8_t reserved[960];
};
// 4 + 3 * 256 + 64 + 960 = 1796. A new member can keep the size only by taking its bytes from the
// reserved block.
static_assert(sizeof(tagCFG_DEV_GENERAL_INFO) == 1796, "tagCFG_DEV_GENERAL_INFO layout");

// One light row: the state number of each colour, indexed "Red" "Yellow"
// "Blue" "Green" "Purple" "White" "Pink" (index 7: no colour).
struct tagCFG_PARKINGSPACE_LIGHT_STATE_INFO {
    // The index picks the colour and the value is that colour's state: bySpaceFree[3] is the state
    // of "Green" while the space is free. The three rows below are read the same way.
    uint8_t bySpaceFree[8];
    uint8_t bySpaceFull[8];
    uint8_t bySpaceOverLine[8];
    uint8_t bySpaceOrder[8];
    // Counts rows of byNetPortAbort, not colours. With a value of 2, rows 0 and 1 are in use, and
    // each of them still has all eight colour places.
    int32_t nNetPortAbortNum;  // 0 .. 4
    uint8_t byNetPortAbort[4][8];
};
// Four rows of 8 bytes, the count at offset 32, then four more rows: 32 + 4 + 32 = 68. The byte
// rows add up to a multiple of 4, so the count needs no padding.
static_assert(sizeof(tagCFG_PARKINGSPACE_LIGHT_STATE_INFO) == 68, "tagCFG_PARKINGSPACE_LIGHT_STATE_INFO layout");

// ---------------------------------------------------------------------------
// Analysis sources, the wiper schedule, snapshot sources, remote devices

struct tagCFG_ANALYSESOURCE_INFO {
    uint8_t bEnable;
    int32_t nChannel;
    int32_t emStream;  // "Snapshot" "Main" "Extra1" "Extra2" "Extra3" "Object"
    char szDevice[128];
    // Says whether stuRemoteDevice holds anything; check it before reading the nested record.
    uint8_t bRemoteDeviceValid;
    // The record does not own that video-input array, so the caller must provide it and keep it
    // alive while the record is in use.
    AV_CFG_RemoteDevice stuRemoteDevice;  // its video-input array is the caller's
    // Zero is a real choice here, not "unknown": a cleared record describes a real-time stream.
    // The file path and file stream type belong to the other choice.
    int32_t emSourceType;                 // 0 "RealStream", 1 "FileStream"
    char szFilePath[260];
    int32_t emFileStreamType;  // 1 "Record", 2 "Picture"
};
// 4 + 4 + 4 + 128 puts bRemoteDeviceValid at 140, and three bytes of padding bring the nested
// device to 144.
static_assert(offsetof(tagCFG_ANALYSESOURCE_INFO, stuRemoteDevice) == 144, "tagCFG_ANALYSESOURCE_INFO layout");

struct tagCFG_RAINBRUSH_INFO {
    uint8_t bEnable;
    uint8_t bSpeedRate;
    // Seven rows of six time sections, 42 in all. There is no count beside them, so all 42 places
    // are part of the record.
    tagCFG_TIME_SECTION stuTimeSchedule[7][6];
};
// The two flags and two bytes of padding make 4, and 42 sections of 28 bytes make 1176, so the
// record has 1180 bytes. This also fails if the shared time section type changes size.
static_assert(sizeof(tagCFG_RAINBRUSH_INFO) == 4 + 42 * 28, "tagCFG_RAINBRUSH_INFO layout");

struct tagCFG_VIDEOANALYSE_DEVICE_CHANNELS {
    int32_t nChannelNum;
};

// One snapshot source: the device and channel that supply the picture, and the number of the video
// channel linked with it.
struct tagCFG_SNAPSOURCE_ENTRY {
    uint8_t bEnable;
    char szDevice[64];
    int32_t nChannel;
    int32_t nLinkVideoChannel;
    uint8_t reserved[512];
};
// bEnable and szDevice end at 65, padding moves nChannel to 68, the two channel numbers end at 76
// and the reserved block completes 588.
static_assert(sizeof(tagCFG_SNAPSOURCE_ENTRY) == 588, "tagCFG_SNAPSOURCE_ENTRY layout");

struct tagCFG_SNAPSOURCE_INFO {
    // Read only the first nSnapSourceNum entries; a value over 256 would run past the inline
    // array.
    int32_t nSnapSourceNum;  // 0 .. 256
    tagCFG_SNAPSOURCE_ENTRY stuSnapSource[256];
};
// About 150 KB in one object, so a local variable of this type can exhaust a small thread stack;
// static or heap storage avoids that.
static_assert(sizeof(tagCFG_SNAPSOURCE_INFO) == 4 + 256 * 588, "tagCFG_SNAPSOURCE_INFO layout");

struct tagCFG_REMOTE_DEVICE_STATUS_ENTRY {
    char szDevice[32];
    uint8_t bOnline;
    uint8_t reserved[63];
};
// 32 + 1 + 63 = 96. All members are bytes, so the record has no padding and an alignment of 1.
static_assert(sizeof(tagCFG_REMOTE_DEVICE_STATUS_ENTRY) == 96, "tagCFG_REMOTE_DEVICE_STATUS_ENTRY layout");

struct tagCFG_REMOTE_DEVICE_STATUS {
    tagCFG_REMOTE_DEVICE_STATUS_ENTRY stuStatus[256];
    // The count follows the array here, at offset 256 * 96 = 24576, unlike the lists that begin
    // with their count. Code that expects a count at offset 0 would read the first device name
    // instead.
    int32_t nDevNum;  // 0 .. 256
    uint8_t reserved[1024];
};
static_assert(sizeof(tagCFG_REMOTE_DEVICE_STATUS) == 256 * 96 + 4 + 1024, "tagCFG_REMOTE_DEVICE_STATUS layout");

// ---------------------------------------------------------------------------
// Small analysis capabilities, the analysis mode, offline transfer

struct tagCFG_VIDEOANALYSE_WHOLE {
    // Zero already names a type, so this record alone cannot tell "Digital" from a value that was
    // left cleared.
    int32_t emVideoChannelType;  // 0 "Digital", 1 "Anolog", 2 "Both"
};

// Services the device offers, as text in 128-byte places. The names are stored inline, so copying
// the record copies the texts too, and only the first nServiceNum are meaningful.
struct tagCFG_DEV_SERVICE_LIST {
    int32_t nServiceNum;  // 0 .. 128
    char szService[128][128];
};
static_assert(sizeof(tagCFG_DEV_SERVICE_LIST) == 4 + 128 * 128, "tagCFG_DEV_SERVICE_LIST layout");

// Ten independent switches telling which linkage actions the device supports. They describe what
// is possible, not what is currently configured.
struct tagCFG_EVENTHANDLER_CAPS {
    uint8_t bTimeSectionEnable;
    uint8_t bRecordEnable;
    uint8_t bAlarmOutEnable;
    uint8_t bPtzLinkEnable;
    uint8_t bSnapshotEnable;
    uint8_t bMailEnable;
    uint8_t bBeepEnable;
    uint8_t bDejitterEnable;
    uint8_t bTipEnable;
    uint8_t bMonitorTourEnable;
};
// Ten one-byte members need no padding. A wider member would raise the alignment and with it the
// spacing of the bytes.
static_assert(sizeof(tagCFG_EVENTHANDLER_CAPS) == 10, "tagCFG_EVENTHANDLER_CAPS layout");

struct tagCFG_AUDIOANALYSE_CAPS {
    // Bounds dwSupportedRules; zero means that no rule is listed, and the entries past the count
    // have no meaning.
    int32_t nSupportedRulesNum;  // 0 .. 128
    uint32_t dwSupportedRules[128];
};
static_assert(sizeof(tagCFG_AUDIOANALYSE_CAPS) == 4 + 128 * 4, "tagCFG_AUDIOANALYSE_CAPS layout");

struct tagCFG_ANALYSE_MODE_CAPS {
    // Zero is the real-time stream, so a cleared record is indistinguishable from one that was set
    // to "RealStream".
    int32_t emAnalyseMode;  // 0 "RealStream", 1 "RecordFileStream", 2 "PicFileStream"
};

struct tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO {
    uint8_t bEnable;
    // Tells how the texts in szAddresses are to be read: as IP addresses for 0 or as MAC addresses
    // for 1. One setting covers the whole list.
    int32_t emType;  // 0 "IPADDR", 1 "MAC"
    int32_t nAddressNum;  // 0 .. 10
    char szAddresses[10][256];
    int32_t nClientIDNum;  // 0 .. 10
    char szClientID[10][256];
};
// Flag with padding, type and address count take 12 bytes, and ten addresses of 256 bytes take
// 2560, so the client count sits at 2572.
static_assert(offsetof(tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO, nClientIDNum) == 12 + 2560,
              "tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO layout");
// The second count adds 4 and the client list another 2560: 2576 + 2560 = 5136 bytes. The two
// lists have separate counts and need not be equally long.
static_assert(sizeof(tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO) == 16 + 2 * 2560,
              "tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO layout");

// ---------------------------------------------------------------------------
// Traffic flow statistics

struct tagCFG_TRAFFIC_FLOWSTAT_ALARM_INFO {
    uint8_t bEnable;
    int32_t nPeriod;
    int32_t nLimit;
    int32_t nRestore;
    int32_t nDelay;
    int32_t nInterval;
    int32_t nReportTimes;
    // Seven rows of ten sections, wider than the seven by six schedules elsewhere in these
    // records, so the two cannot be copied into each other as one block.
    tagCFG_TIME_SECTION stuTimeSection[7][10];
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
};

struct tagCFG_TRAFFIC_FLOWSTAT_INFO_CHNL {
    // Separate from bEnable, so that "switched off" can be told from "not given". An entry that
    // should be written as disabled needs 1 here and 0 in bEnable.
    uint8_t bEnableValid;  // an entry is written only when set
    uint8_t bEnable;
    tagCFG_TRAFFIC_FLOWSTAT_ALARM_INFO stuAlarmUpperInfo;
    tagCFG_TRAFFIC_FLOWSTAT_ALARM_INFO stuAlarmLowerInfo;
    // Number of points used in stuDetectRegion; the remaining places up to 20 carry nothing.
    int32_t nDetectRegionPoint;  // 0 .. 20
    tagCFG_POLYGON stuDetectRegion[20];
    char szStatName[128];
    int32_t nPresetID;
};

// Flow statistics of one channel, split over two stores: the first eight elements sit inline and
// later ones go to an array the caller supplies. With 11 elements, 0 to 7 fill stuTrafficFlowstat
// and 8 to 10 go to places 0 to 2 of pstuExTrafficFlowstat.
struct tagCFG_TRAFFIC_FLOWSTAT_INFO {
    uint8_t bPeriodValid;
    int32_t nPeriod;
    int32_t nTrafficFlowstatNum;  // 0 .. 8
    tagCFG_TRAFFIC_FLOWSTAT_INFO_CHNL stuTrafficFlowstat[8];
    // Must be set before the record is filled, because the bare pointer does not tell how much
    // room it has. It counts entries, not bytes.
    int32_t nMaxExTrafficFlowstat;  // set by the caller: the room of pstuExTrafficFlowstat
    // Elements beyond the inline eight, so this number does not include nTrafficFlowstatNum.
    int32_t nRetExTrafficFlowstat;  // "Config" elements 8 and up
    // The caller allocates and frees this array. Copying the record copies only the pointer, so
    // both copies then refer to the same entries.
    tagCFG_TRAFFIC_FLOWSTAT_INFO_CHNL* pstuExTrafficFlowstat;  // the caller's array, may be null
};
// Flag with padding, period and count fill 12 bytes. The offset holds only while an entry needs no
// more than 4-byte alignment: an 8-byte member inside it would move the array to 16.
static_assert(offsetof(tagCFG_TRAFFIC_FLOWSTAT_INFO, stuTrafficFlowstat) == 12, "tagCFG_TRAFFIC_FLOWSTAT_INFO layout");

// ---------------------------------------------------------------------------
// Traffic global configuration and its event tables

// One speeding band of a speed violation.
struct tagOVERSPEED_INFO {
    int32_t nSpeedingPercentageLower;
    int32_t nSpeedingPercentageUpper;
    char szCode[16];
    char szDescription[64];
};
// 4 + 4 + 16 + 64 = 88, a multiple of 4, so bands stand next to each other without gaps in the
// arrays of five.
static_assert(sizeof(tagOVERSPEED_INFO) == 88, "tagOVERSPEED_INFO layout");

// The 69 traffic event keys, in this order, in every event table.
struct tagTrafficEventCheckMaskEntry {
    // Tells whether the event has a mask at all, so a mask of 0 remains a usable value.
    uint8_t bValid;
    int32_t nMask;  // carried unchanged
};
// Each member has the same entry type, so a member's place is its key's index times the entry
// size: stTrafficGate is index 0 and stTrafficRunRedLight index 3, at byte 24. A new or moved
// event has to change in all three event tables alike.
struct tagTrafficEventCheckMask {  // one support-mode mask per event
    tagTrafficEventCheckMaskEntry stTrafficGate;
    tagTrafficEventCheckMaskEntry stTrafficJunction;
    tagTrafficEventCheckMaskEntry stTrafficTollGate;
    tagTrafficEventCheckMaskEntry stTrafficRunRedLight;
    tagTrafficEventCheckMaskEntry stTrafficRunYellowLight;
    tagTrafficEventCheckMaskEntry stTrafficOverLine;
    tagTrafficEventCheckMaskEntry stTrafficOverYellowLine;
    tagTrafficEventCheckMaskEntry stTrafficRetrograde;
    tagTrafficEventCheckMaskEntry stTrafficTurnLeft;
    tagTrafficEventCheckMaskEntry stTrafficTurnRight;
    tagTrafficEventCheckMaskEntry stTrafficU_Turn;
    tagTrafficEventCheckMaskEntry stTrafficCrossLane;
    tagTrafficEventCheckMaskEntry stTrafficParking;
    tagTrafficEventCheckMaskEntry stTrafficJam;
    tagTrafficEventCheckMaskEntry stTrafficIdle;
    tagTrafficEventCheckMaskEntry stTrafficWaitingArea;
    tagTrafficEventCheckMaskEntry stTrafficUnderSpeed;
    tagTrafficEventCheckMaskEntry stTrafficOverSpeed;
    tagTrafficEventCheckMaskEntry stTrafficWrongRoute;
    tagTrafficEventCheckMaskEntry stTrafficYellowInRoute;
    tagTrafficEventCheckMaskEntry stTrafficVehicleInRoute;
    tagTrafficEventCheckMaskEntry stTrafficControl;
    tagTrafficEventCheckMaskEntry stTrafficObjectAlarm;
    tagTrafficEventCheckMaskEntry stTrafficAccident;
    tagTrafficEventCheckMaskEntry stTrafficStay;
    tagTrafficEventCheckMaskEntry stTrafficPedestrainPriority;
    tagTrafficEventCheckMaskEntry stTrafficPedestrain;
    tagTrafficEventCheckMaskEntry stTrafficThrow;
    tagTrafficEventCheckMaskEntry stTrafficVehicleInBusRoute;
    tagTrafficEventCheckMaskEntry stTrafficBacking;
    tagTrafficEventCheckMaskEntry stTrafficOverStopLine;
    tagTrafficEventCheckMaskEntry stTrafficParkingOnYellowBox;
    tagTrafficEventCheckMaskEntry stTrafficParkingSpaceParking;
    tagTrafficEventCheckMaskEntry stTrafficParkingSpaceNoParking;
    tagTrafficEventCheckMaskEntry stTrafficParkingSpaceOverLine;
    tagTrafficEventCheckMaskEntry stParkingSpaceDetection;
    tagTrafficEventCheckMaskEntry stTrafficRestrictedPlate;
    tagTrafficEventCheckMaskEntry stTrafficWithoutSafeBelt;
    tagTrafficEventCheckMaskEntry stTrafficNoPassing;
    tagTrafficEventCheckMaskEntry stVehicleAnalyse;
    tagTrafficEventCheckMaskEntry stCrossLineDetection;
    tagTrafficEventCheckMaskEntry stCrossFenceDetection;
    tagTrafficEventCheckMaskEntry stCrossRegionDetection;
    tagTrafficEventCheckMaskEntry stPasteDetection;
    tagTrafficEventCheckMaskEntry stLeftDetection;
    tagTrafficEventCheckMaskEntry stPreservation;
    tagTrafficEventCheckMaskEntry stTakenAwayDetection;
    tagTrafficEventCheckMaskEntry stStayDetection;
    tagTrafficEventCheckMaskEntry stParkingDetection;
    tagTrafficEventCheckMaskEntry stWanderDetection;
    tagTrafficEventCheckMaskEntry stMoveDetection;
    tagTrafficEventCheckMaskEntry stTailDetection;
    tagTrafficEventCheckMaskEntry stRioterDetection;
    tagTrafficEventCheckMaskEntry stFightDetection;
    tagTrafficEventCheckMaskEntry stRetrogradeDetection;
    tagTrafficEventCheckMaskEntry stFireDetection;
    tagTrafficEventCheckMaskEntry stSmokeDetection;
    tagTrafficEventCheckMaskEntry stNumberStat;
    tagTrafficEventCheckMaskEntry stVideoAbnormalDetection;
    tagTrafficEventCheckMaskEntry stPrisonerRiseDetection;
    tagTrafficEventCheckMaskEntry stFaceDetection;
    tagTrafficEventCheckMaskEntry stFaceRecognition;
    tagTrafficEventCheckMaskEntry stDensityDetection;
    tagTrafficEventCheckMaskEntry stQueueDetection;
    tagTrafficEventCheckMaskEntry stClimbDetection;
    tagTrafficEventCheckMaskEntry stLeaveDetection;
    tagTrafficEventCheckMaskEntry stVehicleOnPoliceCar;
    tagTrafficEventCheckMaskEntry stVehicleOnBus;
    tagTrafficEventCheckMaskEntry stVehicleOnSchoolBus;
};
// Catches an event that was added or dropped: 69 entries of 8 bytes make 552. It also proves there
// are no gaps between entries, which walking the table by index depends on.
static_assert(sizeof(tagTrafficEventCheckMask) == 69 * sizeof(tagTrafficEventCheckMaskEntry), "tagTrafficEventCheckMask layout");
// Fixes the last key at index 68. Two inner members changing places would leave both assertions
// true, so the order of the keys has to be kept by hand.
static_assert(offsetof(tagTrafficEventCheckMask, stVehicleOnSchoolBus) == 68 * sizeof(tagTrafficEventCheckMaskEntry), "tagTrafficEventCheckMask layout");

struct tagTrafficEventCheckInfoEntry {
    uint8_t bValid;
    // Three states in one number, one above the JSON value when set. Since "off" is 1, a test for
    // non-zero would take a disabled check as enabled; compare with 2.
    int32_t emCheck;  // 0 not set, 1 off (JSON 0), 2 on (JSON 1)
};
// Entries are 8 bytes like those of the mask table, but the second number means something else, so
// the equal size must not tempt anyone to copy one table over the other.
struct tagTrafficEventCheckInfo {  // one check switch per event
    tagTrafficEventCheckInfoEntry stTrafficGate;
    tagTrafficEventCheckInfoEntry stTrafficJunction;
    tagTrafficEventCheckInfoEntry stTrafficTollGate;
    tagTrafficEventCheckInfoEntry stTrafficRunRedLight;
    tagTrafficEventCheckInfoEntry stTrafficRunYellowLight;
    tagTrafficEventCheckInfoEntry stTrafficOverLine;
    tagTrafficEventCheckInfoEntry stTrafficOverYellowLine;
    tagTrafficEventCheckInfoEntry stTrafficRetrograde;
    tagTrafficEventCheckInfoEntry stTrafficTurnLeft;
    tagTrafficEventCheckInfoEntry stTrafficTurnRight;
    tagTrafficEventCheckInfoEntry stTrafficU_Turn;
    tagTrafficEventCheckInfoEntry stTrafficCrossLane;
    tagTrafficEventCheckInfoEntry stTrafficParking;
    tagTrafficEventCheckInfoEntry stTrafficJam;
    tagTrafficEventCheckInfoEntry stTrafficIdle;
    tagTrafficEventCheckInfoEntry stTrafficWaitingArea;
    tagTrafficEventCheckInfoEntry stTrafficUnderSpeed;
    tagTrafficEventCheckInfoEntry stTrafficOverSpeed;
    tagTrafficEventCheckInfoEntry stTrafficWrongRoute;
    tagTrafficEventCheckInfoEntry stTrafficYellowInRoute;
    tagTrafficEventCheckInfoEntry stTrafficVehicleInRoute;
    tagTrafficEventCheckInfoEntry stTrafficControl;
    tagTrafficEventCheckInfoEntry stTrafficObjectAlarm;
    tagTrafficEventCheckInfoEntry stTrafficAccident;
    tagTrafficEventCheckInfoEntry stTrafficStay;
    tagTrafficEventCheckInfoEntry stTrafficPedestrainPriority;
    tagTrafficEventCheckInfoEntry stTrafficPedestrain;
    tagTrafficEventCheckInfoEntry stTrafficThrow;
    tagTrafficEventCheckInfoEntry stTrafficVehicleInBusRoute;
    tagTrafficEventCheckInfoEntry stTrafficBacking;
    tagTrafficEventCheckInfoEntry stTrafficOverStopLine;
    tagTrafficEventCheckInfoEntry stTrafficParkingOnYellowBox;
    tagTrafficEventCheckInfoEntry stTrafficParkingSpaceParking;
    tagTrafficEventCheckInfoEntry stTrafficParkingSpaceNoParking;
    tagTrafficEventCheckInfoEntry stTrafficParkingSpaceOverLine;
    tagTrafficEventCheckInfoEntry stParkingSpaceDetection;
    tagTrafficEventCheckInfoEntry stTrafficRestrictedPlate;
    tagTrafficEventCheckInfoEntry stTrafficWithoutSafeBelt;
    tagTrafficEventCheckInfoEntry stTrafficNoPassing;
    tagTrafficEventCheckInfoEntry stVehicleAnalyse;
    tagTrafficEventCheckInfoEntry stCrossLineDetection;
    tagTrafficEventCheckInfoEntry stCrossFenceDetection;
    tagTrafficEventCheckInfoEntry stCrossRegionDetection;
    tagTrafficEventCheckInfoEntry stPasteDetection;
    tagTrafficEventCheckInfoEntry stLeftDetection;
    tagTrafficEventCheckInfoEntry stPreservation;
    tagTrafficEventCheckInfoEntry stTakenAwayDetection;
    tagTrafficEventCheckInfoEntry stStayDetection;
    tagTrafficEventCheckInfoEntry stParkingDetection;
    tagTrafficEventCheckInfoEntry stWanderDetection;
    tagTrafficEventCheckInfoEntry stMoveDetection;
    tagTrafficEventCheckInfoEntry stTailDetection;
    tagTrafficEventCheckInfoEntry stRioterDetection;
    tagTrafficEventCheckInfoEntry stFightDetection;
    tagTrafficEventCheckInfoEntry stRetrogradeDetection;
    tagTrafficEventCheckInfoEntry stFireDetection;
    tagTrafficEventCheckInfoEntry stSmokeDetection;
    tagTrafficEventCheckInfoEntry stNumberStat;
    tagTrafficEventCheckInfoEntry stVideoAbnormalDetection;
    tagTrafficEventCheckInfoEntry stPrisonerRiseDetection;
    tagTrafficEventCheckInfoEntry stFaceDetection;
    tagTrafficEventCheckInfoEntry stFaceRecognition;
    tagTrafficEventCheckInfoEntry stDensityDetection;
    tagTrafficEventCheckInfoEntry stQueueDetection;
    tagTrafficEventCheckInfoEntry stClimbDetection;
    tagTrafficEventCheckInfoEntry stLeaveDetection;
    tagTrafficEventCheckInfoEntry stVehicleOnPoliceCar;
    tagTrafficEventCheckInfoEntry stVehicleOnBus;
    tagTrafficEventCheckInfoEntry stVehicleOnSchoolBus;
};
static_assert(sizeof(tagTrafficEventCheckInfo) == 69 * sizeof(tagTrafficEventCheckInfoEntry), "tagTrafficEventCheckInfo layout");
// Ties the last key to index 68 as in the other event tables, so one list of key names can serve
// them all.
static_assert(offsetof(tagTrafficEventCheckInfo, stVehicleOnSchoolBus) == 68 * sizeof(tagTrafficEventCheckInfoEntry), "tagTrafficEventCheckInfo layout");

// A weekly-style grid of seven rows by six sections behind a single switch; bEnable applies to the
// schedule as a whole.
struct tagTimeScheduleInfo {
    uint8_t bEnable;
    tagCFG_TIME_SECTION stuTimeSection[7][6];
};
// bEnable is padded to 4 bytes and the 42 sections add 1176, which gives 1180.
static_assert(sizeof(tagTimeScheduleInfo) == 4 + 42 * 28, "tagTimeScheduleInfo layout");

// bValid says the event has a schedule, while bEnable inside it says whether that schedule is on.
// A schedule that is present but switched off has 1 and 0.
struct tagViolationTimeScheduleEntry {
    uint8_t bValid;
    tagTimeScheduleInfo stuSchedule;
};
// By far the bulkiest event table: an entry takes 4 + 1180 = 1184 bytes, so 69 of them take 81696
// bytes, whether or not the events are valid.
struct tagViolationTimeSchedule {  // one violation schedule per event
    tagViolationTimeScheduleEntry stTrafficGate;
    tagViolationTimeScheduleEntry stTrafficJunction;
    tagViolationTimeScheduleEntry stTrafficTollGate;
    tagViolationTimeScheduleEntry stTrafficRunRedLight;
    tagViolationTimeScheduleEntry stTrafficRunYellowLight;
    tagViolationTimeScheduleEntry stTrafficOverLine;
    tagViolationTimeScheduleEntry stTrafficOverYellowLine;
    tagViolationTimeScheduleEntry stTrafficRetrograde;
    tagViolationTimeScheduleEntry stTrafficTurnLeft;
    tagViolationTimeScheduleEntry stTrafficTurnRight;
    tagViolationTimeScheduleEntry stTrafficU_Turn;
    tagViolationTimeScheduleEntry stTrafficCrossLane;
    tagViolationTimeScheduleEntry stTrafficParking;
    tagViolationTimeScheduleEntry stTrafficJam;
    tagViolationTimeScheduleEntry stTrafficIdle;
    tagViolationTimeScheduleEntry stTrafficWaitingArea;
    tagViolationTimeScheduleEntry stTrafficUnderSpeed;
    tagViolationTimeScheduleEntry stTrafficOverSpeed;
    tagViolationTimeScheduleEntry stTrafficWrongRoute;
    tagViolationTimeScheduleEntry stTrafficYellowInRoute;
    tagViolationTimeScheduleEntry stTrafficVehicleInRoute;
    tagViolationTimeScheduleEntry stTrafficControl;
    tagViolationTimeScheduleEntry stTrafficObjectAlarm;
    tagViolationTimeScheduleEntry stTrafficAccident;
    tagViolationTimeScheduleEntry stTrafficStay;
    tagViolationTimeScheduleEntry stTrafficPedestrainPriority;
    tagViolationTimeScheduleEntry stTrafficPedestrain;
    tagViolationTimeScheduleEntry stTrafficThrow;
    tagViolationTimeScheduleEntry stTrafficVehicleInBusRoute;
    tagViolationTimeScheduleEntry stTrafficBacking;
    tagViolationTimeScheduleEntry stTrafficOverStopLine;
    tagViolationTimeScheduleEntry stTrafficParkingOnYellowBox;
    tagViolationTimeScheduleEntry stTrafficParkingSpaceParking;
    tagViolationTimeScheduleEntry stTrafficParkingSpaceNoParking;
    tagViolationTimeScheduleEntry stTrafficParkingSpaceOverLine;
    tagViolationTimeScheduleEntry stParkingSpaceDetection;
    tagViolationTimeScheduleEntry stTrafficRestrictedPlate;
    tagViolationTimeScheduleEntry stTrafficWithoutSafeBelt;
    tagViolationTimeScheduleEntry stTrafficNoPassing;
    tagViolationTimeScheduleEntry stVehicleAnalyse;
    tagViolationTimeScheduleEntry stCrossLineDetection;
    tagViolationTimeScheduleEntry stCrossFenceDetection;
    tagViolationTimeScheduleEntry stCrossRegionDetection;
    tagViolationTimeScheduleEntry stPasteDetection;
    tagViolationTimeScheduleEntry stLeftDetection;
    tagViolationTimeScheduleEntry stPreservation;
    tagViolationTimeScheduleEntry stTakenAwayDetection;
    tagViolationTimeScheduleEntry stStayDetection;
    tagViolationTimeScheduleEntry stParkingDetection;
    tagViolationTimeScheduleEntry stWanderDetection;
    tagViolationTimeScheduleEntry stMoveDetection;
    tagViolationTimeScheduleEntry stTailDetection;
    tagViolationTimeScheduleEntry stRioterDetection;
    tagViolationTimeScheduleEntry stFightDetection;
    tagViolationTimeScheduleEntry stRetrogradeDetection;
    tagViolationTimeScheduleEntry stFireDetection;
    tagViolationTimeScheduleEntry stSmokeDetection;
    tagViolationTimeScheduleEntry stNumberStat;
    tagViolationTimeScheduleEntry stVideoAbnormalDetection;
    tagViolationTimeScheduleEntry stPrisonerRiseDetection;
    tagViolationTimeScheduleEntry stFaceDetection;
    tagViolationTimeScheduleEntry stFaceRecognition;
    tagViolationTimeScheduleEntry stDensityDetection;
    tagViolationTimeScheduleEntry stQueueDetection;
    tagViolationTimeScheduleEntry stClimbDetection;
    tagViolationTimeScheduleEntry stLeaveDetection;
    tagViolationTimeScheduleEntry stVehicleOnPoliceCar;
    tagViolationTimeScheduleEntry stVehicleOnBus;
    tagViolationTimeScheduleEntry stVehicleOnSchoolBus;
};
static_assert(sizeof(tagViolationTimeSchedule) == 69 * sizeof(tagViolationTimeScheduleEntry), "tagViolationTimeSchedule layout");
// The last entry starts at 68 * 1184 = 80512. As with the other tables, the order of the inner
// keys is not covered.
static_assert(offsetof(tagViolationTimeSchedule, stVehicleOnSchoolBus) == 68 * sizeof(tagViolationTimeScheduleEntry), "tagViolationTimeSchedule layout");

// Check switches for mixed mode, held both per lane and for the road as a whole. bLaneDiffEnable
// is the switch for treating lanes differently.
struct tagMIX_MODE_CONFIG {
    uint8_t bLaneDiffEnable;
    int32_t nLaneNum;  // 0 .. 32
    // One full event table per lane, of which the first nLaneNum are used. The array alone takes
    // 32 * 552 = 17664 bytes.
    tagTrafficEventCheckInfo stuLaneCheck[32];
    tagTrafficEventCheckInfo stuRoadCheck;  // the keys beside "Lane"
};

// Violation codes with their descriptions and display names, followed by optional groups of
// general settings. The schedules, priorities and mixed mode tables are all inline and push the
// record past 160,000 bytes, so it is better kept off the stack.
struct tagCFG_TRAFFICGLOBAL_INFO {
    char szRetrograde[16];
    char szRetrogradeDesc[64];
    char szRetrogradeShowName[64];
    char szRetrogradeHighway[16];
    char szRetrogradeHighwayDesc[64];
    char szRunRedLight[16];
    char szRunRedLightDesc[64];
    char szCrossLane[16];
    char szCrossLaneDesc[64];
    char szCrossLaneShowName[64];
    char szTurnLeft[16];
    char szTurnLeftDesc[64];
    char szTurnRight[16];
    char szTurnRightDesc[64];
    char szUTurn[16];
    char szUTurnDesc[64];
    char szUTurnShowName[64];
    char szJam[16];
    char szJamDesc[64];
    char szParking[16];
    char szParkingDesc[64];
    char szParkingShowName[64];
    char szOverSpeed[16];
    char szOverSpeedDesc[64];
    // Five bands with no count beside them, so nothing in the record states how many are filled.
    // The highway and under-speed bands below have the same form.
    tagOVERSPEED_INFO stOverSpeedConfig[5];
    char szOverSpeedHighway[16];
    char szOverSpeedHighwayDesc[64];
    tagOVERSPEED_INFO stOverSpeedHighwayConfig[5];
    char szUnderSpeed[16];
    char szUnderSpeedDesc[64];
    tagOVERSPEED_INFO stUnderSpeedConfig[5];
    char szOverLine[16];
    char szOverLineDesc[64];
    char szOverLineShowName[64];
    char szOverYellowLine[16];
    char szOverYellowLineDesc[64];
    char szYellowInRoute[16];
    char szYellowInRouteDesc[64];
    char szWrongRoute[16];
    char szWrongRouteDesc[64];
    char szDrivingOnShoulder[16];
    char szDrivingOnShoulderDesc[64];
    char szPassing[16];
    char szPassingDesc[64];
    char szNoPassing[16];
    char szNoPassingDesc[64];
    char szFakePlate[16];
    char szFakePlateDesc[64];
    char szParkingSpaceParking[16];
    char szParkingSpaceParkingDesc[64];
    char szParkingSpaceNoParking[16];
    char szParkingSpaceNoParkingDesc[64];
    char szWithoutSafeBelt[16];
    char szWithoutSafeBeltShowName[64];
    char szWithoutSafeBeltDesc[64];
    char szDriverSmoking[16];
    char szDriverSmokingShowName[64];
    char szDriverSmokingDesc[64];
    char szDriverCalling[16];
    char szDriverCallingShowName[64];
    char szDriverCallingDesc[64];
    char szBacking[16];
    char szBackingShowName[64];
    char szBackingDesc[64];
    char szVehicleInBusRoute[16];
    char szVehicleInBusRouteShowName[64];
    char szVehicleInBusRouteDesc[64];
    char szPedestrianRunRedLight[16];
    char szPedestrianRunRedLightShowName[64];
    char szPedestrianRunRedLightDesc[64];
    uint8_t bEnableRedList;
    uint8_t abViolationTimeSchedule;
    tagViolationTimeSchedule stViolationTimeSchedule;
    // Kept apart from bEnableBlackList so that a list switched off differs from a setting that was
    // not given. The other "ab" members stand in front of their groups in the same way.
    uint8_t abEnableBlackList;
    uint8_t bEnableBlackList;
    uint8_t abPriority;
    int32_t nPriority;  // 0 .. 256
    // Each place is 256 bytes wide, so the array takes 65536 bytes, and nPriority tells how many
    // places are in use.
    char szPriority[256][256];
    uint8_t abNamingFormat;
    char szNamingFormat[256];
    uint8_t abVideoNamingFormat;
    char szVideoNamingFormat[256];
    // One flag stands for the whole calibration group: the unit, the certificate and both ends of
    // the validity period.
    uint8_t abCalibration;
    char szCalibrationUnit[256];
    char szCalibrationCertificate[256];
    tagCFG_NET_TIME stuPeriodOfValidity[2];  // start, end
    uint8_t abAddress;
    char szAddress[256];
    uint8_t abTransferPolicy;
    int32_t emTransferPolicy;  // 1 "RealtimePriority", 2 "SequencePriority"
    uint8_t abSupportModeMaskConfig;
    tagTrafficEventCheckMask stSupportModeMaskConfig;
    uint8_t abIsEnableLightState;
    uint8_t bIsEnableLightState;
    // Guards the per-lane and road tables of stMixModeConfig; check it before trusting the lane
    // count inside.
    uint8_t abMixModeConfig;
    tagMIX_MODE_CONFIG stMixModeConfig;
};

// ---------------------------------------------------------------------------
// Traffic snapshot: detectors, picture overlays and the configuration

struct tagCOILCONFIG_INFO {
    int32_t nDelayFlashID;
    int32_t nFlashSerialNum;
    int32_t nRedDirection;
    int32_t nTriggerMode;
    int32_t nFlashSerialNum2;
    int32_t nFlashSerialNum3;
};

// Settings of one detector: its coils, speed limits, margins and trigger behaviour. The double
// among its members gives it 8-byte alignment on LP64, which passes on to each record that
// contains it.
struct tagDETECTOR_INFO {
    int32_t nDetectBreaking;
    // Three coils are stored inline whatever nCoilsNumber says, so a loop over that number has to
    // stay within 3.
    tagCOILCONFIG_INFO stCoilConfig[3];
    int32_t nRoadwayNumber;
    int32_t nRoadwayDirection;
    int32_t nRedLightCardNum;
    int32_t nCoilsNumber;
    int32_t nOperationType;
    int32_t arnCoilsDistance[3];
    int32_t nCoilsWidth;
    int32_t arnSmallCarSpeedLimit[2];
    int32_t arnBigCarSpeedLimit[2];
    int32_t nOverSpeedMargin;
    int32_t nBigCarOverSpeedMargin;
    int32_t nUnderSpeedMargin;
    int32_t nBigCarUnderSpeedMargin;
    uint8_t bSpeedLimitForSize;
    uint8_t bMaskRetrograde;
    // The three rows do not mean the same: row 0 is the direction word, while rows 1 and 2 hold
    // the places. They must not be treated as a list of equal entries.
    char szDrivingDirection[3][256];  // the direction word ("Approach", "Leave"), then two places
    int32_t nOverPercentage;
    int32_t nCarScheme;
    int32_t nSigScheme;
    uint8_t bEnable;
    int32_t nYellowSpeedLimit[2];
    int32_t nRoadType;
    int32_t nSnapMode;
    int32_t nDelayMode;
    int32_t nDelayTime;
    int32_t nTriggerMode;
    int32_t nErrorRange;
    // Needs an offset that is a multiple of 8, so padding precedes it on LP64: nErrorRange ends at
    // 964 and this member starts at 968.
    double dSpeedCorrection;
    // Two independent marks, index 0 for "Obverse" and index 1 for "Reverse". Both can be 1 at
    // once, and both are 0 when neither word was given.
    int32_t nDirection[2];  // "Obverse", "Reverse" given: 1
    // Leaves room for 32 characters and a terminating zero.
    char szCustomParkNo[33];
};

struct tagOSD_CUSTOMELEMENT_INFO {
    int32_t nNameType;
    char szName[256];
    char szPrefix[32];
    char szPostfix[32];
    int32_t nSeperaterCount;
};

// One ordered line of overlay elements. The count comes after the array, and entries from
// nElementNum on are not part of the line.
struct tagOSD_CUSTOMSORT_INFO {
    tagOSD_CUSTOMELEMENT_INFO stElements[8];
    int32_t nElementNum;  // 0 .. 8
};

// Text overlay of a picture: the black strip, the position, the content and its order.
// emOSDContentScheme selects between the mask and the custom sort lists, so both forms have room
// here at the same time.
struct tagOSD_INFO {
    int32_t nBlackRegionHeight;
    int32_t emBlackRegionPosition;  // 1 "TOP", 2 "BOTTOM"
    int32_t emAttrScheme;           // 1 "Whole", 2 "Every Item"
    uint8_t bPositionAsBlackRegion;
    tagCFG_RECT stPosition;
    uint8_t bNewLine;
    uint8_t bLoneVehicle;
    // Eight lists of up to eight elements each, with two levels of counts: nCustomSortNum limits
    // the lists and nElementNum the elements inside each one.
    tagOSD_CUSTOMSORT_INFO stCustomSorts[8];
    int32_t nCustomSortNum;         // 0 .. 8
    int32_t emRedLightTimeDisplay;  // 1 "Last", 2 "All"
    char cSeperater;
    char szOSDOrder[256];
    int32_t emOSDContentScheme;  // 1 "Mask", 2 "CustomizeSort"
    uint8_t bOSDCustomGeneral[8];
    // Unsigned, unlike the other counts here, so a loop with a signed index mixes signs when it
    // compares against it.
    uint32_t nOSDCustomGeneralNum;  // 0 .. 8
};

struct tagCFG_TRAFFICSNAPSHOT_INFO {
    char szDeviceAddress[256];
    uint32_t nVideoTitleMask;
    int32_t nRedLightMargin;
    float fLongVehicleLengthLevel;
    float arfLargeVehicleLengthLevel[2];
    float arfMediumVehicleLengthLevel[2];
    float arfSmallVehicleLengthLevel[2];
    float fMotoVehicleLengthLevel;
    // Places are found by position alone, so the order of the JSON members is the only link
    // between an index and its event.
    int32_t nBreakingSnapTimes[32];  // the members of "BreakingSnapTimes", in their order
    // Six places without a count beside them; each detector carries its own bEnable.
    tagDETECTOR_INFO arstDetector[6];
    int32_t nCarType;
    int32_t nMaxSpeed;
    int32_t nFrameMode;
    int32_t arnAdaptiveSpeed[2];
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    uint8_t abSchemeRange;  // the schemes were given for the whole configuration
    uint32_t nVideoTitleMask1;
    uint32_t nMergeVideoTitleMask;
    uint32_t nMergeVideoTitleMask1;
    int32_t nTriggerSource;
    int32_t nSnapMode;
    int32_t nWorkMode;
    int32_t nCarThreShold;
    int32_t nSnapType;
    int32_t nCustomFrameInterval[3];
    int32_t nKeepAlive;
    tagOSD_INFO stOSD;
    // A second overlay for merged pictures, with its own settings; a change to stOSD does not
    // reach it.
    tagOSD_INFO stMergeOSD;
    tagCFG_NET_TIME stValidUntilTime;
    // One signed array holds all members, so "DetectBreaking" has to be converted back to uint32_t
    // on reading: with all 32 bits set it appears here as -1.
    int32_t nRadar[13];  // the members of "Radar", in their order ("DetectBreaking" unsigned)
    char szRoadwayCode[128];
};

struct tagCFG_TRAFFICSNAPSHOT_NEW_INFO {
    // Can be larger than the array, because it reports what the device has. With 10 configurations
    // only stInfo[0] to stInfo[7] exist, so loops must stop at the smaller of nCount and 8.
    int32_t nCount;  // the configurations the device has; 8 are held
    // The doubles in the detectors require 8-byte alignment on LP64, so four bytes of padding
    // follow nCount and the first configuration starts at offset 8, not 4.
    tagCFG_TRAFFICSNAPSHOT_INFO stInfo[8];
};
