// Records of the numbered configuration commands from 37 up that this
// library declares member by member. The others have their device block's
// layout and are exchanged as byte images of the block's length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_config.h"

// One upload period of the FTP schedule.
struct QX_FTP_UPLOAD_PERIOD {
    QX_TSECT struPeriod;  // the enable member is not carried by the device
    uint8_t bMdEn;        // the three upload flags, 0 or 1
    uint8_t bAlarmEn;
    uint8_t bRegularEn;
    uint8_t reserved[17];
};
static_assert(sizeof(QX_FTP_UPLOAD_PERIOD) == 48, "QX_FTP_UPLOAD_PERIOD layout");

// One channel's FTP record.
struct QX_FTP_CHANNEL_RECORD {
    uint32_t dwSetting;
    char szFirst[128];
    char szSecond[128];
    uint8_t reserved[128];
};
static_assert(sizeof(QX_FTP_CHANNEL_RECORD) == 388, "QX_FTP_CHANNEL_RECORD layout");

constexpr int QX_FTP_CHANNELS = 16;
constexpr int QX_FTP_DAYS = 7;
constexpr int QX_FTP_PERIODS = 2;

// Command 80: the FTP upload settings.
struct QXDEV_FTP_PROTO_CFG_EX {
    uint32_t dwSize;  // set by the reader
    uint8_t bEnable;
    char szHostIp[16];
    uint16_t wHostPort;
    char szDirName[240];
    char szUserName[64];
    char szPassword[64];
    int32_t iFileLen;
    int32_t iInterval;
    QX_FTP_UPLOAD_PERIOD struUploadCfg[QX_FTP_CHANNELS][QX_FTP_DAYS][QX_FTP_PERIODS];
    uint8_t bySetting1;
    uint8_t bySetting2;
    uint32_t dwProtocolAbility;
    uint32_t dwSetting;
    uint8_t reserved[128];
    QX_FTP_CHANNEL_RECORD struChannel[QX_FTP_CHANNELS];
    uint8_t reservedTail[256];
};
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, wHostPort) == 22, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, iFileLen) == 392, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, struUploadCfg) == 400, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, dwProtocolAbility) == 11156, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, struChannel) == 11292, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(sizeof(QXDEV_FTP_PROTO_CFG_EX) == 17756, "QXDEV_FTP_PROTO_CFG_EX layout");

// --- alarm linkage ---------------------------------------------------------

// One PTZ link: type 0 none, 1 preset, 2 tour, 3 pattern.
struct QX_PTZ_LINK {
    uint32_t iType;
    uint32_t iValue;
};

// Action bits of the linkage's action mask and flags.
enum QX_ALARM_ACTION : uint32_t {
    QX_ALARM_ACTION_0 = 0x1,
    QX_ALARM_ACTION_RECORD = 0x2,
    QX_ALARM_ACTION_PTZ = 0x4,
    QX_ALARM_ACTION_MAIL = 0x8,
    QX_ALARM_ACTION_TOUR = 0x10,
    QX_ALARM_ACTION_TIP = 0x20,
    QX_ALARM_ACTION_OUTPUT = 0x40,
    QX_ALARM_ACTION_7 = 0x80,
    QX_ALARM_ACTION_BEEP = 0x100,
    QX_ALARM_ACTION_VOICE = 0x200,
    QX_ALARM_ACTION_SNAPSHOT = 0x400,
    QX_ALARM_ACTION_ALL = 0x7FF,
};

// The alarm linkage of 32 channels.
struct QX_MSG_HANDLE_EX {
    uint32_t dwActionMask;  // the actions the device supports
    uint32_t dwActionFlag;  // the actions switched on
    uint8_t byRelAlarmOut[32];
    uint32_t dwDuration;  // alarm output latch
    uint8_t byRecordChannel[32];
    uint32_t dwRecLatch;
    uint8_t bySnap[32];
    uint8_t byTour[32];  // channels 1 to 32 of the monitor tour
    QX_PTZ_LINK struPtzLink[32];  // entries 0 to 15 are carried
    uint32_t dwEventLatch;  // dejitter
    uint8_t byRelWIAlarmOut[32];  // the second alarm-output selection
    uint8_t bMessageToNet;
    uint8_t bMMSEn;
    uint8_t byLinkParam;
    uint8_t bMatrixEn;
    uint32_t dwMatrix;
    uint8_t bLog;
    uint8_t bySnapshotPeriod;
    uint8_t byTour2[32];  // channels 33 to 64 of the monitor tour
    uint8_t byEmailType;  // 0 picture, 1 video
    uint8_t byEmailMaxLength;  // units of 1024 bytes
    uint8_t byEmailMaxTime;
    uint8_t byReserved[475];
};
static_assert(offsetof(QX_MSG_HANDLE_EX, struPtzLink) == 144, "QX_MSG_HANDLE_EX layout");
static_assert(offsetof(QX_MSG_HANDLE_EX, dwMatrix) == 440, "QX_MSG_HANDLE_EX layout");
static_assert(offsetof(QX_MSG_HANDLE_EX, byEmailType) == 478, "QX_MSG_HANDLE_EX layout");
static_assert(sizeof(QX_MSG_HANDLE_EX) == 956, "QX_MSG_HANDLE_EX layout");

// The alarm linkage of 16 channels.
struct QX_MSG_HANDLE_16 {
    uint32_t dwActionMask;
    uint32_t dwActionFlag;
    uint8_t byRelAlarmOut[16];
    uint32_t dwDuration;
    uint8_t byRecordChannel[16];
    uint32_t dwRecLatch;
    uint8_t bySnap[16];
    uint8_t byTour[16];
    QX_PTZ_LINK struPtzLink[16];
    uint32_t dwEventLatch;
    uint8_t byRelWIAlarmOut[16];
    uint8_t bMessageToNet;
    uint8_t bMMSEn;
    uint8_t byLinkParam;
    uint8_t bMatrixEn;
    uint32_t dwMatrix;
    uint8_t bLog;
    uint8_t bySnapshotPeriod;
    uint8_t byEmailType;
    uint8_t byEmailMaxLength;
    uint8_t byEmailMaxTime;
    uint8_t byReserved[99];
};
static_assert(offsetof(QX_MSG_HANDLE_16, dwMatrix) == 232, "QX_MSG_HANDLE_16 layout");
static_assert(sizeof(QX_MSG_HANDLE_16) == 340, "QX_MSG_HANDLE_16 layout");

// --- device fault alarms ----------------------------------------------------

// One part of command 62.
struct QX_DISK_ALARM_PART {
    uint8_t bEnable;
    uint8_t byParam;  // low space: the lower limit; failure: the device's failure parameter
    uint8_t byReserved[2];
    QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];  // not carried by the device's records
    QX_MSG_HANDLE_EX struHandle;
};
static_assert(sizeof(QX_DISK_ALARM_PART) == 2136, "QX_DISK_ALARM_PART layout");

// Command 62: the storage alarms.
struct QX_DISK_ALARM_CFG_EX {
    QX_DISK_ALARM_PART struLowSpace;
    QX_DISK_ALARM_PART struNotExist;
    QX_DISK_ALARM_PART struFailure;
};
static_assert(sizeof(QX_DISK_ALARM_CFG_EX) == 6408, "QX_DISK_ALARM_CFG_EX layout");

// Command 63: network disconnection.
struct QX_NETBROKEN_ALARM_CFG_EX {
    uint8_t bEnable;
    uint8_t byReserved[3];
    QX_MSG_HANDLE_EX struHandle;
};
static_assert(sizeof(QX_NETBROKEN_ALARM_CFG_EX) == 960, "QX_NETBROKEN_ALARM_CFG_EX layout");

// Commands 55 and 75: IP and MAC address collision.
struct __ALARM_IP_COLLISION_CFG {
    uint8_t bEnable;
    uint8_t byReserved[3];
    QX_MSG_HANDLE_16 struHandle;
    uint8_t byReserved2[1200];
};
static_assert(sizeof(__ALARM_IP_COLLISION_CFG) == 1544, "__ALARM_IP_COLLISION_CFG layout");
using __ALARM_MAC_COLLISION_CFG = __ALARM_IP_COLLISION_CFG;

// --- alarm inputs -------------------------------------------------------------

// Commands 57 (local) and 58 (network): one alarm input.
struct QX_ALARMIN_CFG_EX {
    uint8_t bySensorType;  // as the device reports it
    uint8_t bEnable;
    uint8_t byReserved[2];
    QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
    QX_MSG_HANDLE_EX struHandle;
};
static_assert(sizeof(QX_ALARMIN_CFG_EX) == 2136, "QX_ALARMIN_CFG_EX layout");

// --- video detection ------------------------------------------------------------

// Command 59: motion detection of one channel.
struct QX_MOTION_DETECT_CFG_EX {
    uint8_t bEnable;
    uint8_t byReserved;
    uint16_t wSenseLevel;
    uint16_t wMotionRow;  // the region grid as the device reports it
    uint16_t wMotionCol;
    uint8_t byDetected[32][32];  // 1: the cell takes part
    QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
    QX_MSG_HANDLE_EX struHandle;
};
static_assert(offsetof(QX_MOTION_DETECT_CFG_EX, stSect) == 1032, "QX_MOTION_DETECT_CFG_EX layout");
static_assert(sizeof(QX_MOTION_DETECT_CFG_EX) == 3164, "QX_MOTION_DETECT_CFG_EX layout");

// Command 61: blind (covered lens) detection of one channel.
struct QX_BLIND_CFG_EX {
    uint8_t bEnable;
    uint8_t bBlindLevel;
    uint8_t byReserved[2];
    QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
    QX_MSG_HANDLE_EX struHandle;
};
static_assert(sizeof(QX_BLIND_CFG_EX) == 2136, "QX_BLIND_CFG_EX layout");

// Command 60: video loss of one channel.
struct QX_VIDEO_LOST_CFG_EX {
    uint8_t bEnable;
    uint8_t byReserved[3];
    QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
    QX_MSG_HANDLE_EX struHandle;
};
static_assert(sizeof(QX_VIDEO_LOST_CFG_EX) == 2136, "QX_VIDEO_LOST_CFG_EX layout");

// --- panorama switch, lost focus, decoder alarm ---------------------------------

// One channel's entry of commands 50 and 51.
struct QX_PANORAMA_SWITCH_ENTRY {
    uint8_t bEnable;
    uint8_t byReserved[3];
    uint8_t byUntouched[20];
    QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
    QX_MSG_HANDLE_16 struHandle;
};
static_assert(sizeof(QX_PANORAMA_SWITCH_ENTRY) == 1540, "QX_PANORAMA_SWITCH_ENTRY layout");

// Commands 50 (panorama switch) and 51 (lost focus): 16 channel entries.
struct __ALARM_PANORAMA_SWITCH_CFG {
    int32_t nAlarmChnNum;  // valid entries, at most 16
    QX_PANORAMA_SWITCH_ENTRY stuPanoramaSwitch[16];
};
static_assert(sizeof(__ALARM_PANORAMA_SWITCH_CFG) == 24644, "__ALARM_PANORAMA_SWITCH_CFG layout");
using __ALARM_LOST_FOCUS_CFG = __ALARM_PANORAMA_SWITCH_CFG;

// Command 52: one alarm channel of a decoder.
struct QX_ALARMDEC_CFG {
    uint32_t dwHead;
    uint8_t byHead;
    uint8_t byReserved[3];
    uint32_t dwAlarmValue[16];  // the first 8 are the device's
    uint32_t dwAlarmValueNum;
    QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
    QX_MSG_HANDLE_16 struHandle[16];  // the first 8 are the device's
    uint32_t dwHandleNum;
    uint8_t byReserved2[120];
};
static_assert(sizeof(QX_ALARMDEC_CFG) == 6816, "QX_ALARMDEC_CFG layout");

// Command 72: static (frozen picture) detection of one channel. The older
// layout of the command ends before dwStaticLevelEx.
struct QX_STATIC_DETECT_CFG_EX {
    uint8_t bEnable;
    uint8_t byStaticLevel;  // the low byte of the device's static level
    uint16_t wSenseLevel;
    uint16_t wMotionRow;
    uint16_t wMotionCol;
    uint8_t byDetected[32][32];
    QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
    QX_MSG_HANDLE_EX struHandle;
    uint32_t dwStaticLevelEx;  // the whole static level
    uint8_t byReserved[64];
};
constexpr std::size_t QX_STATIC_DETECT_CFG_OLD_SIZE = offsetof(QX_STATIC_DETECT_CFG_EX, dwStaticLevelEx);
static_assert(QX_STATIC_DETECT_CFG_OLD_SIZE == 3164, "QX_STATIC_DETECT_CFG_EX layout");
static_assert(sizeof(QX_STATIC_DETECT_CFG_EX) == 3232, "QX_STATIC_DETECT_CFG_EX layout");

// Commands 104 (RAID event), 90 (explosion-proof) and 105 (fire, per video
// channel): one alarm with its linkage.
struct QXDEV_SITE_ALARM_CFG {
    uint8_t bEnable;
    uint8_t byReserved[3];
    QX_MSG_HANDLE_EX struHandle;
    uint8_t byReserved2[128];
};
static_assert(sizeof(QXDEV_SITE_ALARM_CFG) == 1088, "QXDEV_SITE_ALARM_CFG layout");
using _QXDEV_RAID_EVENT_CFG = QXDEV_SITE_ALARM_CFG;
using _QXDEV_EXPLOSION_PROOF_CFG = QXDEV_SITE_ALARM_CFG;
using QXDEV_FIRE_ALARM_CFG = QXDEV_SITE_ALARM_CFG;

// Command 89: vehicle ACC power-off.
struct _QXDEV_ACC_POWEROFF_CFG {
    uint8_t bEnable;
    uint8_t byReserved[3];
    uint32_t dwParam;
    QX_MSG_HANDLE_EX struHandle;
    uint8_t byReserved2[128];
};
static_assert(sizeof(_QXDEV_ACC_POWEROFF_CFG) == 1092, "_QXDEV_ACC_POWEROFF_CFG layout");

// Command 112: urgency recording. dwSize is set by the caller.
struct __DEV_URGENCY_RECORD_CFG {
    uint32_t dwSize;
    uint8_t bEnable;
    int32_t nMaxRecordTime;
};
static_assert(sizeof(__DEV_URGENCY_RECORD_CFG) == 12, "__DEV_URGENCY_RECORD_CFG layout");

// Command 113: elevator attributes. dwSize is set by the caller.
struct __DEV_ELEVATOR_ATTRI_CFG {
    uint32_t dwSize;
    int32_t nMaxFloorNum;
    int32_t nMaxFloorDelayTime;
    int32_t nMaxIntervalTime;
};
static_assert(sizeof(__DEV_ELEVATOR_ATTRI_CFG) == 16, "__DEV_ELEVATOR_ATTRI_CFG layout");

// Command 101: the device's wireless router.
struct QXDEV_WIRELESS_ROUTING_CFG {
    uint8_t bEnable;
    char szSSID[36];
    uint8_t bHideSSID;
    char szIP[16];
    char szSubMark[16];
    char szGateWay[16];
    char szCountry[32];
    int32_t nSafeType;    // index into "OPEN", "WEP", "WPA-PSK", "WPA2-PSK"
    int32_t nEncryption;  // index into "AUTO", "OPEN", "SHARED", "TKIP", "AES"
    char szKey[32];
    int32_t nChannel;
    uint8_t bAutoChannelSelect;
};
static_assert(offsetof(QXDEV_WIRELESS_ROUTING_CFG, nSafeType) == 120, "QXDEV_WIRELESS_ROUTING_CFG layout");
static_assert(sizeof(QXDEV_WIRELESS_ROUTING_CFG) == 168, "QXDEV_WIRELESS_ROUTING_CFG layout");

// Commands 78 and 79: a COM card's signal link, a 96-byte link head and the
// 16-channel linkage (without reserved bytes).
struct __COM_CARD_SIGNAL_LINK_CFG {
    uint8_t byHead[96];  // carried unchanged both ways
    uint32_t dwActionMask;
    uint32_t dwActionFlag;
    uint8_t byRelAlarmOut[16];
    uint32_t dwDuration;
    uint8_t byRecordChannel[16];
    uint32_t dwRecLatch;
    uint8_t bySnap[16];
    uint8_t byTour[16];
    QX_PTZ_LINK struPtzLink[16];
    uint32_t dwEventLatch;
    uint8_t byRelWIAlarmOut[16];
    uint8_t bMessageToNet;
    uint8_t bMMSEn;
    uint8_t byLinkParam;
    uint8_t bMatrixEn;
    uint32_t dwMatrix;
    uint8_t bLog;
    uint8_t bySnapshotPeriod;
    uint8_t byEmailType;
    uint8_t byEmailMaxLength;
    uint8_t byEmailMaxTime;
};
static_assert(offsetof(__COM_CARD_SIGNAL_LINK_CFG, dwMatrix) == 96 + 232, "__COM_CARD_SIGNAL_LINK_CFG layout");
static_assert(sizeof(__COM_CARD_SIGNAL_LINK_CFG) == 340, "__COM_CARD_SIGNAL_LINK_CFG layout");
