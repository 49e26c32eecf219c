// Records of the numbered configuration commands whose device side is the
// text protocol: the IP address filter (commands 37 and 86), the talkback
// encoding (38), the record packet length (39), the mobile message
// notification (40), SMS activation (41) and dial-in activation (42). Each
// begins with its size, which the readers set. Texts are always terminated
// inside their fields.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_config_fix.h"

enum : int {
    QX_MAX_IPFILTER_NUM = 200,
    QX_MAX_MOBILE_RECEIVERS = 100,
    QX_IPFILTER_TEXT = 16,
    QX_MOBILE_TEXT = 32,
};

// Command 37: the short form of the IP filter, the same shape as command 86's
// record (QXDEV_IPIFILTER_CFG_EX) with 200 addresses per list.
struct QXDEV_IPIFILTER_CFG {
    uint32_t dwSize;
    uint32_t dwEnable;
    uint32_t dwType;  // 0 the trust list is active, 1 the banned list
    uint32_t dwBannedIPNum;
    char szBannedIP[QX_MAX_IPFILTER_NUM][QX_IPFILTER_TEXT];
    uint32_t dwBannedReserved;
    uint32_t dwTrustIPNum;
    char szTrustIP[QX_MAX_IPFILTER_NUM][QX_IPFILTER_TEXT];
    uint8_t byReserved[128];
};
static_assert(offsetof(QXDEV_IPIFILTER_CFG, szBannedIP) == 16, "QXDEV_IPIFILTER_CFG layout");
static_assert(offsetof(QXDEV_IPIFILTER_CFG, dwTrustIPNum) == 16 + 200 * 16 + 4, "QXDEV_IPIFILTER_CFG layout");
static_assert(sizeof(QXDEV_IPIFILTER_CFG) == 16 + 2 * 200 * 16 + 8 + 128, "QXDEV_IPIFILTER_CFG layout");

struct QXDEV_TALK_ENCODE_CFG {
    uint32_t dwSize;
    int32_t nCompression;
    int32_t nMode;
    char byReserve[64];
};
static_assert(sizeof(QXDEV_TALK_ENCODE_CFG) == 76, "QXDEV_TALK_ENCODE_CFG layout");

struct QXDEV_RECORD_PACKET_CFG {
    uint32_t dwSize;
    int32_t nType;
    int32_t nValue;
    char byReserve[64];
};
static_assert(sizeof(QXDEV_RECORD_PACKET_CFG) == 76, "QXDEV_RECORD_PACKET_CFG layout");

struct QXDEV_MMS_CFG {
    uint32_t dwSize;
    uint32_t bEnable;
    uint32_t dwReceiverNum;
    char SZReceiver[QX_MAX_MOBILE_RECEIVERS][QX_MOBILE_TEXT];
    uint8_t byType;
    char SZTitle[QX_MOBILE_TEXT];
    char byReserve[63];
};
static_assert(offsetof(QXDEV_MMS_CFG, byType) == 12 + 3200 && sizeof(QXDEV_MMS_CFG) == 12 + 3200 + 96,
              "QXDEV_MMS_CFG layout");

// SMS activation (the senders) and dial-in activation (the callers).
struct QXDEV_MOBILE_NUMBERS_CFG {
    uint32_t dwSize;
    uint32_t bEnable;
    uint32_t dwNumberNum;
    char SZNumber[QX_MAX_MOBILE_RECEIVERS][QX_MOBILE_TEXT];
    char byReserve[64];
};
using QXDEV_SMSACTIVATION_CFG = QXDEV_MOBILE_NUMBERS_CFG;
using QXDEV_DIALINACTIVATION_CFG = QXDEV_MOBILE_NUMBERS_CFG;
static_assert(sizeof(QXDEV_MOBILE_NUMBERS_CFG) == 12 + 3200 + 64, "QXDEV_MOBILE_NUMBERS_CFG layout");

// --- decoder and display devices ------------------------------------------------------

// Analogue video output (command 53).
struct __DEV_VIDEOOUT_INFO {
    uint32_t dwVideoStandardMask;  // bit 0 PAL, bit 1 NTSC
    int32_t nVideoStandard;
    uint32_t dwImageSizeMask;
    int32_t nImageSize;
    char reserved[256];
};

// TV picture margins (command 65).
struct __DEV_TVADJUST_CFG {
    int32_t nTop;
    int32_t nBottom;
    int32_t nLeft;
    int32_t nRight;
    char reserved[32];
};

enum : int { QX_MAX_DECODER_TOUR = 64 };
enum QX_TOUR_SERVICE : uint8_t { QX_TOUR_TCP = 0, QX_TOUR_UDP = 1, QX_TOUR_MCAST = 2, QX_TOUR_AUTO = 255 };

// One source of a decoder tour (command 69).
struct __DEV_DECODER_TOUR_SINGLE {
    char szIP[128];
    int32_t nPort;
    int32_t nDstChn;
    int32_t nDstPicType;  // 0 main stream, 1 second stream
    char szUserName[32];
    char szPassword[32];
    int32_t nInterval;
    int32_t nManuFactory;
    int32_t nHttpPort;
    int32_t nRtspPort;
    uint8_t byServiceType;  // QX_TOUR_SERVICE
    char reserved[35];
};
static_assert(sizeof(__DEV_DECODER_TOUR_SINGLE) == 256, "__DEV_DECODER_TOUR_SINGLE layout");

struct __DEV_DECODER_TOUR_CFG {
    int32_t nCfgNum;
    __DEV_DECODER_TOUR_SINGLE tourCfg[QX_MAX_DECODER_TOUR];
    char reserved[256];
};

// The RTSP sources of a decoder channel (command 120).
struct __QXDEV_DECODER_URL_CFG {
    uint32_t dwSize;
    char szMainStreamUrl[260];
    char szExtraStreamUrl[260];
};
static_assert(offsetof(__QXDEV_DECODER_URL_CFG, szExtraStreamUrl) == 264 && sizeof(__QXDEV_DECODER_URL_CFG) == 524,
              "__QXDEV_DECODER_URL_CFG layout");

// --- vehicle Wi-Fi access points (commands 71 and 122) -------------------------------

enum : int { QX_MAX_WIFI_AP = 64, QX_WIFI_TEXT = 128 };

struct QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG {
    uint8_t bIsScan;
    char szSSID[QX_WIFI_TEXT];
    int32_t nSafeType;    // index of "OPEN", "RESTRICTE", "WEP", "WPA", "WPA2", "WPA-PSK", "WPA2-PSK"
    int32_t nEncryprion;  // index of "OPEN", "TKIP", "WEP", "AES", "NONE", "AUTO", "SHARED"
    char szKey[QX_WIFI_TEXT];
    int32_t nStrength;
    int32_t nMaxBitRate;
    int32_t bIsConnected;
    int32_t bIsSaved;
    int32_t nPriority;
    char szHostIP[QX_WIFI_TEXT];
    char szHostNetmask[QX_WIFI_TEXT];
    char szHostGateway[QX_WIFI_TEXT];
    int32_t nWifiFreq;
    int32_t bDhcp;
    uint8_t byWepIndex;
    char reserved[343];
};
static_assert(offsetof(QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG, nSafeType) == 132 &&
                  offsetof(QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG, szHostIP) == 288 &&
                  offsetof(QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG, byWepIndex) == 680 &&
                  sizeof(QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG) == 1024,
              "QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG layout");

struct QXDEV_VEHICLE_WIFI_AP_CFG {
    uint8_t bEnable;
    int32_t nWifiApNum;
    QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG stuWifiAp[QX_MAX_WIFI_AP];
    char reserved[256];
};

// The caller's own array: nMaxWifiApNum entries at pWifiAp.
struct QXDEV_VEHICLE_WIFI_AP_CFG_EX {
    uint8_t bEnable;
    int32_t nWifiApNum;
    int32_t nMaxWifiApNum;
    QXDEV_VEHICLE_SINGLE_WIFI_AP_CFG* pWifiAp;
    char reserved[256];
};
static_assert(offsetof(QXDEV_VEHICLE_WIFI_AP_CFG_EX, pWifiAp) == 16, "QXDEV_VEHICLE_WIFI_AP_CFG_EX layout");

// --- ATM sniffer (command 48) ------------------------------------------------------------

enum : int { QX_SNIFFER_FRAMES = 6, QX_SNIFFER_CONTENTS = 8 };

// QX_SNIFFER_FRAMEID and QX_SNIFFER_CONTENT: qxnetsdk_config_blocks.h.

// One frame of the text protocol's capture rule: eight contents (the binary
// block's frame, QX_SNIFFER_FRAME, has four).
struct QX_ATM_SNIFFER_FRAME {
    QX_SNIFFER_FRAMEID snifferFrameId;
    QX_SNIFFER_CONTENT snifferContent[QX_SNIFFER_CONTENTS];
};
static_assert(sizeof(QX_ATM_SNIFFER_FRAME) == 24 + 8 * 40, "QX_ATM_SNIFFER_FRAME layout");

struct QX_ATM_SNIFFER_CFG_EX {
    char SnifferSrcIP[16];
    int32_t SnifferSrcPort;
    char SnifferDestIP[16];
    int32_t SnifferDestPort;
    QX_ATM_SNIFFER_FRAME snifferFrame[QX_SNIFFER_FRAMES];
    int32_t displayPosition;
    int32_t nChannelMask;
    uint8_t bDateScopeEnable;
    uint8_t bProtocolEnable;
    char szProtocolName[20];
    int32_t nSnifferMode;
    int32_t nChannelMask1;
    char reserved[256];
};
static_assert(offsetof(QX_ATM_SNIFFER_CFG_EX, snifferFrame) == 40 &&
                  offsetof(QX_ATM_SNIFFER_CFG_EX, displayPosition) == 40 + 6 * 344,
              "QX_ATM_SNIFFER_CFG_EX layout");

// --- named-parameter configurations ------------------------------------------------------

enum : int { QX_POINT_CHANNELS = 16, QX_POINT_PRESETS = 144, QX_ATM_PROTOCOLS = 32, QX_ATM_OVERLAY_IDS = 256 };

// Intelligent preset points (command 54).
struct QX_POINT_PRESET {
    uint8_t bPoint;   // preset number
    uint8_t bEnable;
    uint8_t reserved[2];
};
struct QX_POINT_CHANNEL {
    char szChnName[16];
    int32_t nChnParam;
    QX_POINT_PRESET stuPoints[QX_POINT_PRESETS];
};
struct _QXDEV_POINT_CFG {
    int32_t nPresetNum;  // presets per channel
    QX_POINT_CHANNEL stuChannel[QX_POINT_CHANNELS];
    char reserved[256];
};
static_assert(sizeof(QX_POINT_CHANNEL) == 20 + 144 * 4, "QX_POINT_CHANNEL layout");

// ATM text overlay: what the device offers (command 67) and one overlay
// (commands 68 and 114).
enum QX_ATM_SOURCE : uint32_t { QX_ATM_SOURCE_NET = 1, QX_ATM_SOURCE_COM = 2, QX_ATM_SOURCE_COM422 = 3 };
struct QXDEV_ATM_OVERLAY_GENERAL {
    uint32_t dwDataSource;  // mask: 1 network, 2 serial, 4 RS-422
    char szProtocol[QX_ATM_PROTOCOLS][33];
    char reserved[256];
};
struct QXDEV_ATM_OVERLAY_CONFIG_EX {
    uint32_t dwSize;
    uint32_t dwDataSource;  // QX_ATM_SOURCE
    char szProtocol[32];
    uint32_t dwCarried;          // kept for the older form of the record, not sent
    uint32_t dwChannelMask[8];   // bit n: channel n
    uint8_t bMode;               // bit 0 preview, bit 1 encode
    uint8_t bLocation;           // 1 left top, 2 left bottom, 3 right top, 4 right bottom
    int32_t nLatchTime;
    uint8_t bOverlayIDNum;
    int32_t nOverlayIDs[QX_ATM_OVERLAY_IDS];
};
static_assert(offsetof(QXDEV_ATM_OVERLAY_CONFIG_EX, dwChannelMask) == 44 &&
                  offsetof(QXDEV_ATM_OVERLAY_CONFIG_EX, nLatchTime) == 80 &&
                  offsetof(QXDEV_ATM_OVERLAY_CONFIG_EX, nOverlayIDs) == 88,
              "QXDEV_ATM_OVERLAY_CONFIG_EX layout");

// OSD switch of OEM devices (command 56).
struct QXDEV_OSD_ENABLE_CFG {
    uint8_t bEnable;
    int32_t nPort;
    char reserved[64];
};

// On-vehicle general settings (command 66).
enum QX_NODISK_ACTION : uint8_t { QX_NODISK_IGNORE = 1, QX_NODISK_REBOOT = 2 };
struct QXDEV_ABOUT_VEHICLE_CFG {
    uint8_t bAutoBootEnable;
    int32_t dwAutoBootTime;
    uint8_t bAutoShutDownEnable;
    int32_t dwAutoShutDownTime;
    int32_t dwShutDownDelayTime;
    uint8_t bEventNoDisk;  // QX_NODISK_ACTION
    uint8_t bWifiEnable;   // read only
    uint8_t bUpperSpeedEnable;
    uint8_t bLowerSpeedEnable;
    int32_t dwUpperSpeedValue;
    int32_t dwLowerSpeedValue;
    int32_t dwUpperSpeedDelayTime;
    int32_t dwLowerSpeedDelayTime;
    int32_t bAlarmMaskEnable;
    uint8_t bUpperSpeedAlarmRecord;
    uint8_t bLowerSpeedAlarmRecord;
    char reserved[256];
};

// SIP registration of a channel (command 70).
struct _QXDEV_SIP_CFG {
    uint8_t bUnregOnBoot;
    char szAccoutName[64];
    char szSIPServer[128];
    char szOutBoundProxy[128];
    int32_t dwSIPUsrID;
    int32_t dwAuthID;
    char szAuthPassword[64];
    char szSTUNServer[128];
    int32_t dwRegExp;
    int32_t dwLocalSIPPort;
    int32_t dwLocalRTPPort;
    uint8_t bEnable;
    char szNotifyID[128];
    int32_t stuRegTime[6];  // read only
    char reserved[256];
};
