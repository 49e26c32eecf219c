// Records of the numbered configuration commands from 37 up that this
// library declares member by member, and the alarm linkage they share. The
// others have their device block's layout and are exchanged as byte images
// of the block's length. The configuration converter reads and writes the
// same records (qxnetsdk_config_fix.h includes this header).
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_config.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"

// --- FTP upload settings ----------------------------------------------------

// One upload period of the FTP schedule.
struct QX_FTP_TIME_SECT {
    QX_TSECT stSect;  // the enable member is not carried by the device
    uint8_t byFlag1;  // the three upload switches of the period, 0 or 1
    uint8_t byFlag2;
    uint8_t byFlag3;
    uint8_t byReserved[17];
};
static_assert(sizeof(QX_FTP_TIME_SECT) == 48, "QX_FTP_TIME_SECT layout");

// One channel's FTP record.
struct QX_FTP_CHANNEL_RECORD {
    uint32_t dwSetting;
    char szFirst[128];
    char szSecond[128];
    uint8_t reserved[128];
};
static_assert(sizeof(QX_FTP_CHANNEL_RECORD) == 388, "QX_FTP_CHANNEL_RECORD layout");

constexpr int QX_MAX_FTP_CHANNELS = 16;
constexpr int QX_N_FTP_TSECT = 2;

// Protocols of the storage server (byProtocol).
enum : uint8_t { QX_NAS_FTP = 0, QX_NAS_SMB = 1, QX_NAS_NFS = 2, QX_NAS_ISCSI = 3 };

// Command 80: the network storage server, its per-channel upload schedule
// and per-channel records.
struct QXDEV_FTP_PROTO_CFG_EX {
    uint32_t dwSize;  // set by the reader
    uint8_t byEnable;
    char szServerAddress[16];  // dotted IPv4
    uint16_t wServerPort;
    char szRemoteDir[240];
    char szLoginUser[64];
    char szLoginPassword[64];
    int32_t nFileLength;
    int32_t nInterval;
    QX_FTP_TIME_SECT stChannelTime[QX_MAX_FTP_CHANNELS][QX_N_WEEKS][QX_N_FTP_TSECT];
    uint8_t byProtocol;  // the first setting byte: QX_NAS_*
    uint8_t bySetting2;  // the second setting byte, read only
    uint32_t dwProtocolAbility;
    uint32_t dwSetting;
    uint8_t byReserved1[4];
    char szSubDirectory[128];  // not carried by the device's block
    QX_FTP_CHANNEL_RECORD struChannel[QX_MAX_FTP_CHANNELS];
    uint8_t reservedTail[256];
};
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, wServerPort) == 22, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, nFileLength) == 392, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, stChannelTime) == 400, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, byProtocol) == 11152, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, dwProtocolAbility) == 11156, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, szSubDirectory) == 11168, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, struChannel) == 11296, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(sizeof(QXDEV_FTP_PROTO_CFG_EX) == 17760, "QXDEV_FTP_PROTO_CFG_EX layout");

// --- alarm linkage ---------------------------------------------------------

// Kinds of a PTZ link (QX_EVENT_PTZ_LINK::nType).
enum : int32_t { QX_PTZ_LINK_NONE = 0, QX_PTZ_LINK_PRESET = 1, QX_PTZ_LINK_TOUR = 2, QX_PTZ_LINK_PATTERN = 3 };

// Action bits of the linkage's action mask and flags.
enum QX_ALARM_ACTION : uint32_t {
    QX_ALARM_ACTION_0 = 0x1,
    QX_ALARM_ACTION_RECORD = 0x2,
    QX_ALARM_ACTION_PTZ = 0x4,
    QX_ALARM_ACTION_MAIL = 0x8,
    QX_ALARM_ACTION_TOUR = 0x10,
    QX_ALARM_ACTION_TIP = 0x20,
    QX_ALARM_ACTION_ALARM_OUT = 0x40,
    QX_ALARM_ACTION_7 = 0x80,
    QX_ALARM_ACTION_BEEP = 0x100,
    QX_ALARM_ACTION_VOICE = 0x200,
    QX_ALARM_ACTION_SNAPSHOT = 0x400,
    QX_ALARM_ACTION_ALL = 0x7FF,
};

constexpr int QX_MAX_LINK_CHANNELS = 32;

// What an alarm sets off, for 32 channels and outputs; a channel byte is 1
// when the channel takes part.
struct QX_MSG_HANDLE_EX {
    union {
        uint32_t dwActionMask;  // the actions the device supports
        uint32_t actionMask;
    };
    union {
        uint32_t dwActionFlag;  // QX_ALARM_ACTION_* bits switched on
        uint32_t actionFlags;
    };
    union {
        uint8_t byAlarmOut[QX_MAX_LINK_CHANNELS];
        uint8_t alarmOut[QX_MAX_LINK_CHANNELS];
    };
    union {
        uint32_t dwAlarmOutLatch;
        uint32_t alarmOutLatch;
    };
    union {
        uint8_t byRecord[QX_MAX_LINK_CHANNELS];
        uint8_t recordChannels[QX_MAX_LINK_CHANNELS];
    };
    union {
        uint32_t dwRecordLatch;
        uint32_t recordLatch;
    };
    union {
        uint8_t bySnapshot[QX_MAX_LINK_CHANNELS];
        uint8_t snapshotChannels[QX_MAX_LINK_CHANNELS];
    };
    union {
        uint8_t byTour[QX_MAX_LINK_CHANNELS];  // channels 1 to 32 of the monitor tour
        uint8_t tourChannels[QX_MAX_LINK_CHANNELS];
    };
    union {
        QX_EVENT_PTZ_LINK stPtzLink[QX_MAX_LINK_CHANNELS];  // entries 0 to 15 are carried
        QX_EVENT_PTZ_LINK ptzLink[QX_MAX_LINK_CHANNELS];
    };
    union {
        uint32_t dwDejitter;
        uint32_t dejitter;
    };
    union {
        uint8_t byAlarmOutEx[QX_MAX_LINK_CHANNELS];  // the second alarm-output selection
        uint8_t alarmOut2[QX_MAX_LINK_CHANNELS];
    };
    union {
        uint8_t bMessageEnable;
        uint8_t messageEnable;
    };
    union {
        uint8_t bMMSEnable;
        uint8_t mmsEnable;
    };
    union {
        uint8_t byLinkExtra;
        uint8_t linkParam;
    };
    union {
        uint8_t bMatrixEnable;
        uint8_t matrixEnable;
    };
    union {
        uint32_t dwMatrixExtra;
        uint32_t matrixMask;
    };
    union {
        uint8_t bLogEnable;
        uint8_t logEnable;
    };
    union {
        uint8_t bySnapshotPeriod;
        uint8_t snapshotPeriod;
    };
    union {
        uint8_t byTourEx[QX_MAX_LINK_CHANNELS];  // channels 33 to 64 of the monitor tour
        uint8_t tourChannelsHigh[QX_MAX_LINK_CHANNELS];
    };
    union {
        uint8_t byMailAttachType;  // 0 picture, 1 video
        uint8_t mailAttachment;
    };
    union {
        uint8_t byMailMaxSize;     // units of 1024 bytes
        uint8_t mailMaxSize;
    };
    union {
        uint8_t byMailMaxTime;
        uint8_t mailMaxTime;
    };
    uint8_t byReserved[475];
};
static_assert(offsetof(QX_MSG_HANDLE_EX, dwAlarmOutLatch) == 40, "QX_MSG_HANDLE_EX layout");
static_assert(offsetof(QX_MSG_HANDLE_EX, stPtzLink) == 144, "QX_MSG_HANDLE_EX layout");
static_assert(offsetof(QX_MSG_HANDLE_EX, dwDejitter) == 400, "QX_MSG_HANDLE_EX layout");
static_assert(offsetof(QX_MSG_HANDLE_EX, dwMatrixExtra) == 440, "QX_MSG_HANDLE_EX layout");
static_assert(offsetof(QX_MSG_HANDLE_EX, byMailAttachType) == 478, "QX_MSG_HANDLE_EX layout");
static_assert(sizeof(QX_MSG_HANDLE_EX) == 956, "QX_MSG_HANDLE_EX layout");

// The alarm linkage of 16 channels is the binary configuration's linkage
// record (the same members, 16 entries each, no byTourEx).
using QX_MSG_HANDLE_16 = ALARM_MSG_HANDLE;
constexpr int QX_MAX_ALARM_LINK_CHANNELS = 16;

// --- device fault alarms ----------------------------------------------------

// One part of command 62.
struct DISK_ALARM_ITEM_EX {
    union {
        uint8_t byAlarmEn;
        uint8_t enable;
    };
    union {
        uint8_t byValue;  // low space: the lower limit; failure: the device's failure parameter
        uint8_t param;
    };
    union {
        QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];  // not carried by the device's records
        QX_TSECT schedule[QX_N_WEEKS][QX_N_REC_TSECT];
    };
    union {
        QX_MSG_HANDLE_EX stHandle;
        QX_MSG_HANDLE_EX handler;
    };
};
static_assert(offsetof(DISK_ALARM_ITEM_EX, stSect) == 4, "DISK_ALARM_ITEM_EX layout");
static_assert(sizeof(DISK_ALARM_ITEM_EX) == 2136, "DISK_ALARM_ITEM_EX layout");

// The parts of command 62 in their order.
enum : int { QX_DISK_NOT_EXIST = 0, QX_DISK_LOW_SPACE = 1, QX_DISK_FAILURE = 2 };

// Command 62: the storage alarms.
struct QX_DISK_ALARM_CFG_EX {
    union {
        DISK_ALARM_ITEM_EX stDiskItem[3];  // indexed by QX_DISK_*
        struct {
            DISK_ALARM_ITEM_EX storageNotExist;
            DISK_ALARM_ITEM_EX storageLowSpace;
            DISK_ALARM_ITEM_EX storageFailure;
        };
    };
};
static_assert(sizeof(QX_DISK_ALARM_CFG_EX) == 6408, "QX_DISK_ALARM_CFG_EX layout");
static_assert(offsetof(QX_DISK_ALARM_CFG_EX, storageLowSpace) == QX_DISK_LOW_SPACE * sizeof(DISK_ALARM_ITEM_EX) &&
                  offsetof(QX_DISK_ALARM_CFG_EX, storageFailure) == QX_DISK_FAILURE * sizeof(DISK_ALARM_ITEM_EX),
              "QX_DISK_ALARM_CFG_EX layout");

// Command 63: network disconnection.
struct QX_NETBROKEN_ALARM_CFG_EX {
    union {
        uint8_t byEnable;
        uint8_t enable;
    };
    union {
        QX_MSG_HANDLE_EX stHandle;
        QX_MSG_HANDLE_EX handler;
    };
};
static_assert(offsetof(QX_NETBROKEN_ALARM_CFG_EX, stHandle) == 4, "QX_NETBROKEN_ALARM_CFG_EX layout");
static_assert(sizeof(QX_NETBROKEN_ALARM_CFG_EX) == 960, "QX_NETBROKEN_ALARM_CFG_EX layout");

// Commands 55 and 75: IP and MAC address collision.
struct __ALARM_IP_COLLISION_CFG {
    union {
        uint8_t byEnable;
        uint8_t enable;
    };
    union {
        QX_MSG_HANDLE_16 stHandle;
        QX_MSG_HANDLE_16 handler;
    };
    uint8_t byReserved[1200];
};
static_assert(offsetof(__ALARM_IP_COLLISION_CFG, stHandle) == 4, "__ALARM_IP_COLLISION_CFG layout");
static_assert(sizeof(__ALARM_IP_COLLISION_CFG) == 1544, "__ALARM_IP_COLLISION_CFG layout");
using __ALARM_MAC_COLLISION_CFG = __ALARM_IP_COLLISION_CFG;

// --- alarm inputs -------------------------------------------------------------

// Commands 57 (local) and 58 (network): one alarm input.
struct QX_ALARMIN_CFG_EX {
    union {
        uint8_t bySensorType;  // as the device reports it: 1 normally open, 0 normally closed
        uint8_t sensorType;
    };
    union {
        uint8_t byAlarmEn;
        uint8_t enable;
    };
    union {
        QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
        QX_TSECT schedule[QX_N_WEEKS][QX_N_REC_TSECT];
    };
    union {
        QX_MSG_HANDLE_EX stHandle;
        QX_MSG_HANDLE_EX handler;
    };
};
static_assert(offsetof(QX_ALARMIN_CFG_EX, stSect) == 4, "QX_ALARMIN_CFG_EX layout");
static_assert(offsetof(QX_ALARMIN_CFG_EX, stHandle) == 1180, "QX_ALARMIN_CFG_EX layout");
static_assert(sizeof(QX_ALARMIN_CFG_EX) == 2136, "QX_ALARMIN_CFG_EX layout");

// --- video detection ------------------------------------------------------------

constexpr int QX_MOTION_GRID = 32;

// Command 59: motion detection of one channel.
struct QX_MOTION_DETECT_CFG_EX {
    union {
        uint8_t byMotionEn;
        uint8_t enable;
    };
    union {
        uint16_t wSenseLevel;
        uint16_t level;
    };
    union {
        uint16_t wMotionRow;  // the region grid as the device reports it, at most 32
        uint16_t rowCount;
    };
    union {
        uint16_t wMotionCol;
        uint16_t columnCount;
    };
    union {
        uint8_t byDetected[QX_MOTION_GRID][QX_MOTION_GRID];  // by row, then column; 1: the cell takes part
        uint8_t region[QX_MOTION_GRID][QX_MOTION_GRID];
    };
    union {
        QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
        QX_TSECT schedule[QX_N_WEEKS][QX_N_REC_TSECT];
    };
    union {
        QX_MSG_HANDLE_EX stHandle;
        QX_MSG_HANDLE_EX handler;
    };
};
static_assert(offsetof(QX_MOTION_DETECT_CFG_EX, wSenseLevel) == 2, "QX_MOTION_DETECT_CFG_EX layout");
static_assert(offsetof(QX_MOTION_DETECT_CFG_EX, byDetected) == 8, "QX_MOTION_DETECT_CFG_EX layout");
static_assert(offsetof(QX_MOTION_DETECT_CFG_EX, stSect) == 1032, "QX_MOTION_DETECT_CFG_EX layout");
static_assert(sizeof(QX_MOTION_DETECT_CFG_EX) == 3164, "QX_MOTION_DETECT_CFG_EX layout");

// Command 61: blind (covered lens) detection of one channel.
struct QX_BLIND_CFG_EX {
    union {
        uint8_t byBlindEnable;
        uint8_t enable;
    };
    union {
        uint8_t byBlindLevel;  // sensitivity
        uint8_t level;
    };
    union {
        QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
        QX_TSECT schedule[QX_N_WEEKS][QX_N_REC_TSECT];
    };
    union {
        QX_MSG_HANDLE_EX stHandle;
        QX_MSG_HANDLE_EX handler;
    };
};
static_assert(offsetof(QX_BLIND_CFG_EX, stSect) == 4, "QX_BLIND_CFG_EX layout");
static_assert(sizeof(QX_BLIND_CFG_EX) == 2136, "QX_BLIND_CFG_EX layout");

// Command 60: video loss of one channel.
struct QX_VIDEO_LOST_CFG_EX {
    union {
        uint8_t byAlarmEn;
        uint8_t enable;
    };
    union {
        QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
        QX_TSECT schedule[QX_N_WEEKS][QX_N_REC_TSECT];
    };
    union {
        QX_MSG_HANDLE_EX stHandle;
        QX_MSG_HANDLE_EX handler;
    };
};
static_assert(offsetof(QX_VIDEO_LOST_CFG_EX, stSect) == 4, "QX_VIDEO_LOST_CFG_EX layout");
static_assert(sizeof(QX_VIDEO_LOST_CFG_EX) == 2136, "QX_VIDEO_LOST_CFG_EX layout");

// --- panorama switch, lost focus, decoder alarm ---------------------------------

// One channel's entry of commands 50 and 51.
struct QX_PANORAMA_SWITCH_ENTRY {
    uint8_t enable;
    uint8_t byReserved[3];
    uint8_t byUntouched[20];
    QX_TSECT schedule[QX_N_WEEKS][QX_N_REC_TSECT];
    QX_MSG_HANDLE_16 handler;
};
static_assert(sizeof(QX_PANORAMA_SWITCH_ENTRY) == 1540, "QX_PANORAMA_SWITCH_ENTRY layout");

// Commands 50 (panorama switch) and 51 (lost focus): 16 channel entries.
struct __ALARM_PANORAMA_SWITCH_CFG {
    int32_t count;  // valid entries, at most 16
    QX_PANORAMA_SWITCH_ENTRY entries[16];
};
static_assert(sizeof(__ALARM_PANORAMA_SWITCH_CFG) == 24644, "__ALARM_PANORAMA_SWITCH_CFG layout");
using __ALARM_LOST_FOCUS_CFG = __ALARM_PANORAMA_SWITCH_CFG;

// Command 52: one alarm channel of a decoder.
struct QX_ALARMDEC_CFG {
    uint32_t head;
    uint8_t headByte;
    uint8_t byReserved[3];
    uint32_t alarmValues[16];  // the first 8 are the device's
    uint32_t alarmValueCount;
    QX_TSECT schedule[QX_N_WEEKS][QX_N_REC_TSECT];
    QX_MSG_HANDLE_16 handlers[16];  // the first 8 are the device's
    uint32_t handlerCount;
    uint8_t byReserved2[120];
};
static_assert(sizeof(QX_ALARMDEC_CFG) == 6816, "QX_ALARMDEC_CFG layout");

// Command 72: static (frozen picture) detection of one channel. The older
// layout of the command ends before staticLevelEx.
struct QX_STATIC_DETECT_CFG_EX {
    uint8_t enable;
    uint8_t staticLevel;  // the low byte of the device's static level
    uint16_t level;
    uint16_t rowCount;
    uint16_t columnCount;
    uint8_t region[32][32];
    QX_TSECT schedule[QX_N_WEEKS][QX_N_REC_TSECT];
    QX_MSG_HANDLE_EX handler;
    uint32_t staticLevelEx;  // the whole static level
    uint8_t byReserved[64];
};
constexpr std::size_t QX_STATIC_DETECT_CFG_OLD_SIZE = offsetof(QX_STATIC_DETECT_CFG_EX, staticLevelEx);
static_assert(QX_STATIC_DETECT_CFG_OLD_SIZE == 3164, "QX_STATIC_DETECT_CFG_EX layout");
static_assert(sizeof(QX_STATIC_DETECT_CFG_EX) == 3232, "QX_STATIC_DETECT_CFG_EX layout");

// Commands 104 (RAID event), 90 (explosion-proof) and 105 (fire, per video
// channel): one alarm with its linkage.
struct QXDEV_SITE_ALARM_CFG {
    uint8_t enable;
    uint8_t byReserved[3];
    QX_MSG_HANDLE_EX handler;
    uint8_t byReserved2[128];
};
static_assert(sizeof(QXDEV_SITE_ALARM_CFG) == 1088, "QXDEV_SITE_ALARM_CFG layout");
using _QXDEV_RAID_EVENT_CFG = QXDEV_SITE_ALARM_CFG;
using _QXDEV_EXPLOSION_PROOF_CFG = QXDEV_SITE_ALARM_CFG;
using QXDEV_FIRE_ALARM_CFG = QXDEV_SITE_ALARM_CFG;

// Command 89: vehicle ACC power-off.
struct _QXDEV_ACC_POWEROFF_CFG {
    uint8_t enable;
    uint8_t byReserved[3];
    uint32_t param;
    QX_MSG_HANDLE_EX handler;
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
    uint8_t byAlarmOut[16];
    uint32_t dwAlarmOutLatch;
    uint8_t byRecord[16];
    uint32_t dwRecordLatch;
    uint8_t bySnapshot[16];
    uint8_t byTour[16];
    QX_EVENT_PTZ_LINK stPtzLink[16];
    uint32_t dwDejitter;
    uint8_t byAlarmOutEx[16];
    uint8_t bMessageEnable;
    uint8_t bMMSEnable;
    uint8_t byLinkExtra;
    uint8_t bMatrixEnable;
    uint32_t dwMatrixExtra;
    uint8_t bLogEnable;
    uint8_t bySnapshotPeriod;
    uint8_t byMailAttachType;
    uint8_t byMailMaxSize;
    uint8_t byMailMaxTime;
};
static_assert(offsetof(__COM_CARD_SIGNAL_LINK_CFG, dwMatrixExtra) == 96 + 232, "__COM_CARD_SIGNAL_LINK_CFG layout");
static_assert(sizeof(__COM_CARD_SIGNAL_LINK_CFG) == 340, "__COM_CARD_SIGNAL_LINK_CFG layout");

// --- network, wireless list and bit-rate limit of the binary configuration ------

constexpr int QX_NET_SHORT_ETHERNET = 10;

// One network interface of command 91: the interface of the whole network
// configuration without its reserved bytes, its name cut to 15 characters.
struct NET_CFG_SHORT_ETHERNET {
    char szIP[16];
    char szSubnetMask[16];
    char szGateway[16];
    uint8_t bySpeedDuplex;
    uint8_t byKind;
    uint8_t byFlags;
    uint8_t byDefault;
    char szMAC[40];
    uint8_t byBondMode;
    char szName[16];  // read only
};
static_assert(offsetof(NET_CFG_SHORT_ETHERNET, szMAC) == 52, "NET_CFG_SHORT_ETHERNET layout");
static_assert(sizeof(NET_CFG_SHORT_ETHERNET) == 109, "NET_CFG_SHORT_ETHERNET layout");

// Command 91: the network configuration with ten interfaces, its remote
// hosts (element 3 of stRemoteHost is the multicast group) and the mail
// server as one remote host. dwSize is set by the read.
struct NET_CFG_SHORT {
    uint32_t dwSize;
    char szHostName[16];
    uint16_t wMaxConnections;
    uint16_t wTcpPort;
    uint16_t wUdpPort;
    uint16_t wHttpPort;
    uint16_t wServicePort;
    uint16_t wSslPort;
    int32_t nEthernetNum;  // at most 10
    NET_CFG_SHORT_ETHERNET stEthernet[QX_NET_SHORT_ETHERNET];
    QXDEV_REMOTE_HOST stRemoteHost[5];
    QXDEV_REMOTE_HOST stPppoe;
    char szPppoeAddress[16];
    QXDEV_REMOTE_HOST stDomainHost;
    char szDomainName[64];
    QXDEV_REMOTE_HOST stAuxHost;
    // The mail server: address, port, user and password. The last two bytes
    // of its address text, read as a 16-bit value, are the skip-mail marker:
    // 1 leaves the device's mail settings unwritten.
    QXDEV_REMOTE_HOST stMailHost;
    uint8_t byReserved[250];
};
static_assert(offsetof(NET_CFG_SHORT, stEthernet) == 36, "NET_CFG_SHORT layout");
static_assert(offsetof(NET_CFG_SHORT, stRemoteHost) == 1126, "NET_CFG_SHORT layout");
static_assert(offsetof(NET_CFG_SHORT, stPppoe) == 1706, "NET_CFG_SHORT layout");
static_assert(offsetof(NET_CFG_SHORT, stMailHost) == 2134, "NET_CFG_SHORT layout");
static_assert(sizeof(NET_CFG_SHORT) == 2500, "NET_CFG_SHORT layout");

// Where the skip-mail marker sits in the mail server's address text.
constexpr std::size_t QX_NET_SHORT_SKIP_MAIL_AT = sizeof(QXDEV_REMOTE_HOST::szAddress) - 2;

constexpr int QX_MAX_WLAN_DEVICE_EX = 32;

// One wireless network the device sees; the members after the name pass
// through by position.
struct QXDEV_WLAN_DEVICE_EX {
    char szSSID[36];
    char szSecond[18];
    uint8_t byPair[2];
    uint32_t dwValue1;
    uint32_t dwValue2;
    uint8_t byTriple[3];  // the second: the device's value + 3, 0 when the device reports 0
    uint8_t byReserved[5];
};
static_assert(offsetof(QXDEV_WLAN_DEVICE_EX, dwValue1) == 56, "QXDEV_WLAN_DEVICE_EX layout");
static_assert(offsetof(QXDEV_WLAN_DEVICE_EX, byTriple) == 64, "QXDEV_WLAN_DEVICE_EX layout");
static_assert(sizeof(QXDEV_WLAN_DEVICE_EX) == 72, "QXDEV_WLAN_DEVICE_EX layout");

// Command 88 (read only): the wireless networks the device sees.
struct QXDEV_WLAN_DEVICE_LIST_EX {
    uint32_t dwSize;  // set by the read
    uint8_t bWlanDevCount;
    QXDEV_WLAN_DEVICE_EX lstWlanDev[QX_MAX_WLAN_DEVICE_EX];
    uint8_t byReserved[128];
};
static_assert(offsetof(QXDEV_WLAN_DEVICE_LIST_EX, lstWlanDev) == 8, "QXDEV_WLAN_DEVICE_LIST_EX layout");
static_assert(sizeof(QXDEV_WLAN_DEVICE_LIST_EX) == 2440, "QXDEV_WLAN_DEVICE_LIST_EX layout");

// Command 118: the bit-rate limit of the device.
struct _QXDEV_BIT_RATE {
    uint32_t dwLimitBitRate;  // units of 1024 bits per second
    uint8_t byReserved[28];
};
static_assert(sizeof(_QXDEV_BIT_RATE) == 32, "_QXDEV_BIT_RATE layout");

// --- blocks exchanged as the device keeps them ---------------------------------
// The members of these records belong to the device; they pass through by
// position.

// Commands 85 (stream encryption) and 117 (its time settings).
struct _QXEDV_STREAM_ENCRYPT {
    uint8_t byData[2560];
};
static_assert(sizeof(_QXEDV_STREAM_ENCRYPT) == 2560, "_QXEDV_STREAM_ENCRYPT layout");

// Command 87: the device's custom data.
struct _QXDEV_CUSTOM_CFG {
    uint8_t byData[4096];
};
static_assert(sizeof(_QXDEV_CUSTOM_CFG) == 4096, "_QXDEV_CUSTOM_CFG layout");

// Command 93: the flow of one 3G module (one record per module).
struct QXDEV_3GFLOW_INFO_CFG {
    uint8_t byData[96];
};
static_assert(sizeof(QXDEV_3GFLOW_INFO_CFG) == 96, "QXDEV_3GFLOW_INFO_CFG layout");

// Command 95: SNMP.
struct QXDEV_NET_SNMP_CFG {
    uint8_t byData[332];
};
static_assert(sizeof(QXDEV_NET_SNMP_CFG) == 332, "QXDEV_NET_SNMP_CFG layout");

// Command 100: iSCSI.
struct QXDEV_ISCSI_CFG {
    uint8_t byData[608];
};
static_assert(sizeof(QXDEV_ISCSI_CFG) == 608, "QXDEV_ISCSI_CFG layout");

// Command 96: snapshot control; a read fills the first 32 bytes.
struct _config_snap_control {
    uint8_t byData[512];
};
static_assert(sizeof(_config_snap_control) == 512, "_config_snap_control layout");

// Command 97: GPS mode.
struct tagQXDEV_GPS_MODE_CFG {
    uint8_t byData[256];
};
static_assert(sizeof(tagQXDEV_GPS_MODE_CFG) == 256, "tagQXDEV_GPS_MODE_CFG layout");

// Command 98: snapshot upload; its first member is the upload interval.
struct tagQXDEV_SNAP_UPLOAD_CFG {
    int32_t nUploadInterval;
    uint8_t byData[252];
};
static_assert(sizeof(tagQXDEV_SNAP_UPLOAD_CFG) == 256, "tagQXDEV_SNAP_UPLOAD_CFG layout");

// Command 99: speed limit.
struct tagQXDEV_SPEED_LIMIT_CFG {
    uint8_t byData[128];
};
static_assert(sizeof(tagQXDEV_SPEED_LIMIT_CFG) == 128, "tagQXDEV_SPEED_LIMIT_CFG layout");

// Command 103: an enclosure's version; the read puts the enclosure number
// (the command's channel) into the first member.
struct _QXDEV_ENCLOSURE_VERSION_CFG {
    uint32_t nEnclosure;
    uint8_t byData[132];
};
static_assert(sizeof(_QXDEV_ENCLOSURE_VERSION_CFG) == 136, "_QXDEV_ENCLOSURE_VERSION_CFG layout");

// Command 102 (write only): an enclosure; the text at 1048 travels in UTF-8.
struct _QXDEV_ENCLOSURE_CFG {
    uint8_t byData[1048];
    char szText[32];
    uint8_t byReserved[32];
};
static_assert(offsetof(_QXDEV_ENCLOSURE_CFG, szText) == 1048, "_QXDEV_ENCLOSURE_CFG layout");
static_assert(sizeof(_QXDEV_ENCLOSURE_CFG) == 1112, "_QXDEV_ENCLOSURE_CFG layout");

constexpr int QX_MAX_NETCARD_NUM = 128;

// One network card of command 83.
struct QX_NETCARD_RECORD {
    uint8_t byData[32];
};

// Command 83: the network cards (count at most 128).
struct QXDEV_NETCARD_CFG {
    uint32_t dwNetCardCount;
    QX_NETCARD_RECORD stNetCard[QX_MAX_NETCARD_NUM];
};
static_assert(offsetof(QXDEV_NETCARD_CFG, stNetCard) == 4, "QXDEV_NETCARD_CFG layout");
static_assert(sizeof(QXDEV_NETCARD_CFG) == 4100, "QXDEV_NETCARD_CFG layout");

constexpr int QX_MAX_LIGHTCONTROL_NUM = 64;

// One light-control record of command 92 (the device block's 48-byte record
// rearranged; byBaudRate is an index of the serial baud rates).
struct QX_LIGHTCONTROL_RECORD {
    uint8_t byFirst;     // block byte 4
    uint8_t bySecond;    // block byte 6
    uint8_t byThird;     // block byte 5
    uint8_t byBaudRate;  // from the block's 32-bit rate at 0
    uint8_t byData[32];  // block bytes 8 to 39
    uint8_t byTail[2];   // block bytes 40 and 41
    uint8_t byReserved[6];
};
static_assert(offsetof(QX_LIGHTCONTROL_RECORD, byData) == 4, "QX_LIGHTCONTROL_RECORD layout");
static_assert(offsetof(QX_LIGHTCONTROL_RECORD, byTail) == 36, "QX_LIGHTCONTROL_RECORD layout");
static_assert(sizeof(QX_LIGHTCONTROL_RECORD) == 44, "QX_LIGHTCONTROL_RECORD layout");

// Command 92: light control (count at most 64).
struct __QXDEV_LIGHTCONTROL_CFG {
    QX_LIGHTCONTROL_RECORD stLight[QX_MAX_LIGHTCONTROL_NUM];
    uint8_t byCount;
};
static_assert(offsetof(__QXDEV_LIGHTCONTROL_CFG, byCount) == 2816, "__QXDEV_LIGHTCONTROL_CFG layout");
static_assert(sizeof(__QXDEV_LIGHTCONTROL_CFG) == 2817, "__QXDEV_LIGHTCONTROL_CFG layout");

// --- MAC address filters (commands 115 and 116, not served) -------------------
// Versioned by their size members; the dispatchers answer them with
// 0x80000017 (not supported) and nothing reaches the device.

constexpr int QX_MAX_MACFILTER_NUM = 512;

// One list of MAC addresses.
struct MACFILTER_INFO {
    uint32_t dwSize;
    uint32_t nCount;
    char szMac[QX_MAX_MACFILTER_NUM][40];
};
static_assert(offsetof(MACFILTER_INFO, szMac) == 8, "MACFILTER_INFO layout");
static_assert(sizeof(MACFILTER_INFO) == 20488, "MACFILTER_INFO layout");

// Command 115: the MAC filter with its banned and trusted lists.
struct QXDEV_MACFILTER_CFG {
    uint32_t dwSize;
    uint32_t dwEnable;
    uint32_t dwType;
    MACFILTER_INFO stuBannedMac;
    MACFILTER_INFO stuTrustMac;
};
static_assert(offsetof(QXDEV_MACFILTER_CFG, stuBannedMac) == 12, "QXDEV_MACFILTER_CFG layout");
static_assert(sizeof(QXDEV_MACFILTER_CFG) == 40988, "QXDEV_MACFILTER_CFG layout");

// One MAC and IP pair.
struct MACIP_INFO {
    uint32_t dwSize;
    char szMac[40];
    char szIp[16];
};
static_assert(offsetof(MACIP_INFO, szIp) == 44, "MACIP_INFO layout");
static_assert(sizeof(MACIP_INFO) == 60, "MACIP_INFO layout");

// Command 116: the MAC and IP filter with its banned and trusted pairs.
struct QXDEV_MACIPFILTER_CFG {
    uint32_t dwSize;
    uint32_t dwEnable;
    uint32_t dwType;
    uint32_t nBannedCount;
    MACIP_INFO stuBannedIp[QX_MAX_MACFILTER_NUM];
    uint32_t nTrustCount;
    MACIP_INFO stuTrustIp[QX_MAX_MACFILTER_NUM];
};
static_assert(offsetof(QXDEV_MACIPFILTER_CFG, stuBannedIp) == 16, "QXDEV_MACIPFILTER_CFG layout");
static_assert(offsetof(QXDEV_MACIPFILTER_CFG, nTrustCount) == 16 + 512 * 60, "QXDEV_MACIPFILTER_CFG layout");
static_assert(sizeof(QXDEV_MACIPFILTER_CFG) == 61460, "QXDEV_MACIPFILTER_CFG layout");
