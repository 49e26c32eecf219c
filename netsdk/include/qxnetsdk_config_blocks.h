// Public records of the numbered configuration commands that concern the
// device as a whole and its channels (CLIENT_GetDevConfig /
// CLIENT_SetDevConfig): device attributes (1), channels (3), preview (4),
// automatic maintenance (10) and the video matrix (11). Applications pass these records, so their layouts are fixed
// (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_config.h"
#include "netsdk/include/qxnetsdk_requests.h"

// Software, DSP, panel, hardware and web versions with their build dates.
struct QX_VERSION_INFO {
    uint32_t dwSoftwareVersion;  // (major << 16) | minor
    uint32_t dwSoftwareBuildDate;  // (year << 16) | (month << 8) | day
    uint32_t dwDspSoftwareVersion;
    uint32_t dwDspSoftwareBuildDate;
    uint32_t dwPanelVersion;
    uint32_t dwPanelSoftwareBuildDate;
    uint32_t dwHardwareVersion;
    uint32_t dwHardwareDate;
    uint32_t dwWebVersion;
    uint32_t dwWebBuildDate;
};
static_assert(sizeof(QX_VERSION_INFO) == 40, "QX_VERSION_INFO layout");

// What the device's encoders can do.
struct QX_DSP_ENCODECAP {
    uint32_t dwVideoStandardMask;  // bit 0 PAL, bit 1 NTSC
    uint32_t dwImageSizeMask;
    uint32_t dwEncodeModeMask;
    uint32_t dwStreamCap;
    uint32_t dwImageSizeMask_Assi[8];
    uint32_t dwMaxEncodePower;
    uint16_t wMaxSupportChannel;
    uint16_t wChannelMaxSetSync;
};
static_assert(sizeof(QX_DSP_ENCODECAP) == 56, "QX_DSP_ENCODECAP layout");

// Command 1: the device's attributes. Only the nine members from
// byOverWrite on are written back.
struct QXDEV_SYSTEM_ATTR_CFG {
    uint32_t dwSize;
    QX_VERSION_INFO stVersion;
    QX_DSP_ENCODECAP stDspEncodeCap;
    char szDevSerialNo[48];
    uint8_t byDevType;
    char szDevType[32];
    uint8_t byVideoCaptureNum;
    uint8_t byAudioCaptureNum;
    uint8_t byTalkInChanNum;
    uint8_t byTalkOutChanNum;
    uint8_t byDecodeChanNum;
    uint8_t byAlarmInNum;
    uint8_t byAlarmOutNum;
    uint8_t byNetIONum;
    uint8_t byUsbIONum;
    uint8_t byIdeIONum;
    uint8_t byComIONum;
    uint8_t byLPTIONum;
    uint8_t byVgaIONum;
    uint8_t byIdeControlNum;
    uint8_t byIdeControlType;
    uint8_t byCapability;
    uint8_t byMatrixOutNum;
    uint8_t byOverWrite;
    uint8_t byRecordLen;
    uint8_t byDSTEnable;
    uint16_t wDevNo;
    uint8_t byVideoStandard;
    uint8_t byDateFormat;
    uint8_t byDateSprtr;
    uint8_t byTimeFmt;
    uint8_t byLanguage;
};
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap) == 44, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, szDevSerialNo) == 100, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, byDevType) == 148, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, byVideoCaptureNum) == 181, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, byOverWrite) == 198, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, wDevNo) == 202, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, byLanguage) == 208, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(sizeof(QXDEV_SYSTEM_ATTR_CFG) == 212, "QXDEV_SYSTEM_ATTR_CFG layout");

// Command 4: the preview code (its seven low bits; the eighth reads as 0).
struct QXDEV_PREVIEW_CFG {
    uint32_t dwSize;
    uint8_t byReserved1[5];
    uint8_t byPreviewCode;
    uint8_t byReserved2[90];
};
static_assert(offsetof(QXDEV_PREVIEW_CFG, byPreviewCode) == 9, "QXDEV_PREVIEW_CFG layout");
static_assert(sizeof(QXDEV_PREVIEW_CFG) == 100, "QXDEV_PREVIEW_CFG layout");

// Command 10: automatic maintenance.
struct QXDEV_AUTOMT_CFG {
    uint32_t dwSize;
    uint8_t byAutoRebootDay;   // 0 never, 1 every day, 2..8 Sunday..Saturday
    uint8_t byAutoRebootTime;  // the hour
    uint8_t byFileHoldTime;
    uint8_t byReserved[13];
};
static_assert(sizeof(QXDEV_AUTOMT_CFG) == 20, "QXDEV_AUTOMT_CFG layout");

// Command 11: the video matrix, nMatrixCount (0..16) records used.
struct QX_VIDEO_MATRIX_ITEM {
    uint8_t bEnable;
    int32_t nValueB;
    int32_t nValueA;
    uint8_t byReserved[64];
};
static_assert(sizeof(QX_VIDEO_MATRIX_ITEM) == 76, "QX_VIDEO_MATRIX_ITEM layout");

constexpr int QX_MAX_VIDEO_MATRIX = 16;

struct QXDEV_VIDEO_MATRIX_CFG {
    uint32_t dwSize;
    int32_t nMatrixCount;
    QX_VIDEO_MATRIX_ITEM stMatrix[QX_MAX_VIDEO_MATRIX];
    uint8_t byReserved[32];
};
static_assert(offsetof(QXDEV_VIDEO_MATRIX_CFG, stMatrix) == 8, "QXDEV_VIDEO_MATRIX_CFG layout");
static_assert(sizeof(QXDEV_VIDEO_MATRIX_CFG) == 1256, "QXDEV_VIDEO_MATRIX_CFG layout");

// ---------------------------------------------------------------------------
// Channels (command 3)

// Encoding settings of one stream. The quality byte holds byImageQlty in its
// seven low bits and byImageQltyType (1: scale 1..100, 0: levels 1..6) in
// its top bit, as the device carries it.
struct STREAM_ENC_OPT {
    uint8_t byVideoEnable;
    uint8_t byBitRateControl;
    uint8_t byFramesPerSec;  // snapshot streams: bit 7 set is minus the seconds per picture
    uint8_t byEncodeMode;
    uint8_t byImageSize;
    uint8_t byImageQlty : 7;
    uint8_t byImageQltyType : 1;
    uint16_t wLimitStream;
    uint8_t byAudioEnable;
    uint8_t wFormatTag;
    uint16_t nChannels;
    uint16_t wBitsPerSample;
    uint8_t bAudioOverlay;
    uint8_t bH264ProfileRank;
    uint32_t nSamplesPerSec;
    uint8_t bIFrameInterval;
    uint8_t bScanMode;
    uint8_t bReserved_3;
    uint8_t bReserved_4;
};
// The byte of the two quality fields.
constexpr std::size_t QX_STREAM_QUALITY_BYTE = 5;
static_assert(offsetof(STREAM_ENC_OPT, wLimitStream) == 6, "STREAM_ENC_OPT layout");
static_assert(offsetof(STREAM_ENC_OPT, nSamplesPerSec) == 16, "STREAM_ENC_OPT layout");
static_assert(sizeof(STREAM_ENC_OPT) == 24, "STREAM_ENC_OPT layout");

// Colour of one time section.
struct COLOR_SECTION {
    QX_TSECT stSect;  // bEnable 0 or 1
    uint8_t byBrightness;
    uint8_t byContrast;
    uint8_t bySaturation;
    uint8_t byHue;
    uint8_t byGainEn;
    uint8_t byGain;  // 0..127
    uint8_t byGamma;
    uint8_t byReserved[1];
};
static_assert(sizeof(COLOR_SECTION) == 36, "COLOR_SECTION layout");

// An overlay on the encoded picture; colours are red, green, blue, alpha
// from the lowest byte up.
struct tagENCODE_WIDGET {
    uint32_t rgbaFrontground;
    uint32_t rgbaBackground;
    QX_RECT rcRect;
    uint8_t bShow;
    uint8_t bExtFuncMask;  // time title: show the week day
    uint8_t byReserved[2];
};
static_assert(offsetof(tagENCODE_WIDGET, rcRect) == 8, "tagENCODE_WIDGET layout");
static_assert(sizeof(tagENCODE_WIDGET) == 48, "tagENCODE_WIDGET layout");

constexpr int QX_N_ENCODE_AUX = 3;
constexpr int QX_N_COL_TSECT = 2;

struct QXDEV_CHANNEL_CFG {
    uint16_t dwSize;
    uint8_t bNoise;
    uint8_t bMode;  // read only
    char szChannelName[32];  // not terminated at 32 characters
    STREAM_ENC_OPT stMainVideoEncOpt[QX_N_ENCODE_AUX];
    STREAM_ENC_OPT stAssiVideoEncOpt[QX_N_ENCODE_AUX];
    COLOR_SECTION stColorCfg[QX_N_COL_TSECT];
    tagENCODE_WIDGET stTimeOSD;
    tagENCODE_WIDGET stChannelOSD;
    tagENCODE_WIDGET stBlindCover[1];  // only rcRect is used
    uint8_t byBlindEnable;
    uint8_t byBlindMask;  // read only
    uint8_t bVolume;
    uint8_t bVolumeEnable;
};
static_assert(offsetof(QXDEV_CHANNEL_CFG, stMainVideoEncOpt) == 36, "QXDEV_CHANNEL_CFG layout");
static_assert(offsetof(QXDEV_CHANNEL_CFG, stColorCfg) == 180, "QXDEV_CHANNEL_CFG layout");
static_assert(offsetof(QXDEV_CHANNEL_CFG, stTimeOSD) == 256, "QXDEV_CHANNEL_CFG layout");
static_assert(offsetof(QXDEV_CHANNEL_CFG, byBlindEnable) == 400, "QXDEV_CHANNEL_CFG layout");
static_assert(sizeof(QXDEV_CHANNEL_CFG) == 408, "QXDEV_CHANNEL_CFG layout");

// ---------------------------------------------------------------------------
// Record schedules (command 5)

// Record-type bits of a section's bEnable in record schedules.
enum : int32_t {
    QX_REC_MASK_TIMED = 0x1,
    QX_REC_MASK_MOTION = 0x2,
    QX_REC_MASK_ALARM = 0x4,
};

struct QXDEV_RECORD_CFG {
    uint32_t dwSize;
    QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];  // bEnable: the record-type mask
    uint8_t byPreRecordLen;
    uint8_t byRecOption1;
    uint8_t byRecOption2;
    uint8_t byReserved;
};
static_assert(offsetof(QXDEV_RECORD_CFG, byPreRecordLen) == 1180, "QXDEV_RECORD_CFG layout");
static_assert(sizeof(QXDEV_RECORD_CFG) == 1184, "QXDEV_RECORD_CFG layout");

// ---------------------------------------------------------------------------
// DNS (28), daylight saving time (33), alarm centre (34), remote syslog (81)

struct QXDEV_DNS_CFG {
    char szPrimaryDns[16];
    char szSecondaryDns[16];
    uint8_t byReserved[256];
};
static_assert(sizeof(QXDEV_DNS_CFG) == 288, "QXDEV_DNS_CFG layout");

// A change-over rule: by date (nWeek 0, nDay the day of the month) or by
// week of the month (nDay the day of the week).
struct QX_DST_POINT {
    int32_t nYear;
    int32_t nMonth;
    int32_t nHour;
    int32_t nMinute;
    int32_t nWeek;
    int32_t nDay;
    uint8_t byReserved[32];
};
static_assert(sizeof(QX_DST_POINT) == 56, "QX_DST_POINT layout");

struct QXDEV_DST_CFG {
    uint32_t dwSize;
    int32_t nDSTType;  // read: 1 when the start rule has a week
    QX_DST_POINT stDSTStart;
    QX_DST_POINT stDSTEnd;
    int32_t nDSTFlag;  // read: the device's leading number
    uint8_t byReserved[60];
};
static_assert(offsetof(QXDEV_DST_CFG, nDSTFlag) == 120, "QXDEV_DST_CFG layout");
static_assert(sizeof(QXDEV_DST_CFG) == 184, "QXDEV_DST_CFG layout");

struct ALARMCENTER_UP_CFG {
    uint8_t byEnable;
    uint8_t byReserved1;
    uint16_t wPort;
    char szAddress[16];
    uint32_t dwReportEnable;  // read: 1 when the device answered the report schedule
    int32_t nReportDay;
    int32_t nReportHour;
    uint8_t byReserved[1200];
};
static_assert(offsetof(ALARMCENTER_UP_CFG, dwReportEnable) == 20, "ALARMCENTER_UP_CFG layout");
static_assert(sizeof(ALARMCENTER_UP_CFG) == 1232, "ALARMCENTER_UP_CFG layout");

struct QXDEV_SYSLOG_REMOTE_SERVER {
    char szServer[64];  // at most 36 bytes are exchanged
    int32_t nServerParam;
    uint8_t byServerFlag;
    uint8_t byReserved[255];
};
static_assert(offsetof(QXDEV_SYSLOG_REMOTE_SERVER, byServerFlag) == 68, "QXDEV_SYSLOG_REMOTE_SERVER layout");
static_assert(sizeof(QXDEV_SYSLOG_REMOTE_SERVER) == 324, "QXDEV_SYSLOG_REMOTE_SERVER layout");

// Network configuration (command 2).
struct QXDEV_REMOTE_HOST {
    uint8_t byEnable;
    uint8_t byInterface;
    uint16_t wPort;
    char szAddress[16];
    char szUserName[64];
    char szPassword[32];
};
static_assert(offsetof(QXDEV_REMOTE_HOST, szUserName) == 20, "QXDEV_REMOTE_HOST layout");
static_assert(sizeof(QXDEV_REMOTE_HOST) == 116, "QXDEV_REMOTE_HOST layout");

struct QXDEV_NET_MAIL {
    char szServer[16];
    uint16_t wPort;
    uint16_t wNoUpdate;  // 1: a network write leaves the device's mail block alone; never set by reading
    char szSendAddress[128];
    char szUserName[16];
    char szPassword[16];
    char szReceivers[3][128];
    char szTitle[64];
};
static_assert(offsetof(QXDEV_NET_MAIL, szReceivers) == 180, "QXDEV_NET_MAIL layout");
static_assert(sizeof(QXDEV_NET_MAIL) == 628, "QXDEV_NET_MAIL layout");

struct QXDEV_ETHERNET {
    char szIP[16];
    char szSubnetMask[16];
    char szGateway[16];
    uint8_t bySpeedDuplex;  // 1..3: 10 Mbit/s full/auto/half, 4..6: 100 Mbit/s full/auto/half, 7: automatic
    uint8_t byKind;
    uint8_t byFlags;  // bit 0 enabled, bit 1 DHCP on, bit 2 DHCP state known
    uint8_t byDefault;
    char szMAC[40];
};
static_assert(offsetof(QXDEV_ETHERNET, szMAC) == 52, "QXDEV_ETHERNET layout");
static_assert(sizeof(QXDEV_ETHERNET) == 92, "QXDEV_ETHERNET layout");

struct QXDEV_NET_CFG {
    uint32_t dwSize;
    char szHostName[16];
    uint16_t wMaxConnections;
    uint16_t wTcpPort;
    uint16_t wUdpPort;
    uint16_t wHttpPort;
    uint16_t wServicePort;
    uint16_t wSslPort;
    QXDEV_ETHERNET stEthernet[2];
    QXDEV_REMOTE_HOST stRemoteHost[5];  // 0 alarm centre, 1 and 2 servers, 3 multicast group, 4 carried only
    QXDEV_REMOTE_HOST stPppoe;
    char szPppoeAddress[16];
    QXDEV_REMOTE_HOST stDomainHost;
    char szDomainName[64];
    QXDEV_REMOTE_HOST stAuxHost;  // only the address is exchanged
    QXDEV_NET_MAIL stMail;
};
static_assert(offsetof(QXDEV_NET_CFG, stEthernet) == 32, "QXDEV_NET_CFG layout");
static_assert(offsetof(QXDEV_NET_CFG, stRemoteHost) == 216, "QXDEV_NET_CFG layout");
static_assert(offsetof(QXDEV_NET_CFG, stPppoe) == 796, "QXDEV_NET_CFG layout");
static_assert(offsetof(QXDEV_NET_CFG, stMail) == 1224, "QXDEV_NET_CFG layout");
static_assert(sizeof(QXDEV_NET_CFG) == 1852, "QXDEV_NET_CFG layout");

// One card of the working network record and of the extended module's
// network record: the command-2 card, then its bonding word (0 "bond",
// 1 "balance", 2 "multi", 3 "fault-toerant") and its interface name.
struct QXDEV_ETHERNET_EX {
    char szIP[16];
    char szSubnetMask[16];
    char szGateway[16];
    uint8_t bySpeedDuplex;
    uint8_t byKind;
    uint8_t byFlags;
    uint8_t byDefault;
    char szMAC[40];
    uint8_t byBondMode;
    uint8_t byReserved[31];
    char szName[64];
};
static_assert(offsetof(QXDEV_ETHERNET_EX, byBondMode) == 92, "QXDEV_ETHERNET_EX layout");
static_assert(offsetof(QXDEV_ETHERNET_EX, szName) == 124, "QXDEV_ETHERNET_EX layout");
static_assert(sizeof(QXDEV_ETHERNET_EX) == 188, "QXDEV_ETHERNET_EX layout");

// The whole network configuration with up to ten cards: what the network
// reader fills and the writer takes (command 2 copies its members in and out).
struct NET_CFG_EX {
    uint32_t dwSize;
    char szHostName[16];
    uint16_t wMaxConnections;
    uint16_t wTcpPort;
    uint16_t wUdpPort;
    uint16_t wHttpPort;
    uint16_t wServicePort;
    uint16_t wSslPort;
    int32_t nEthernetNum;  // valid cards, at most 10
    QXDEV_ETHERNET_EX stEthernet[10];
    QXDEV_REMOTE_HOST stRemoteHost[5];
    QXDEV_REMOTE_HOST stPppoe;
    char szPppoeAddress[16];
    QXDEV_REMOTE_HOST stDomainHost;
    char szDomainName[64];
    QXDEV_REMOTE_HOST stAuxHost;
    QXDEV_NET_MAIL stMail;
};
static_assert(offsetof(NET_CFG_EX, nEthernetNum) == 32, "NET_CFG_EX layout");
static_assert(offsetof(NET_CFG_EX, stRemoteHost) == 1916, "NET_CFG_EX layout");
static_assert(offsetof(NET_CFG_EX, stMail) == 2924, "NET_CFG_EX layout");
static_assert(sizeof(NET_CFG_EX) == 3552, "NET_CFG_EX layout");

// One card as the device's card lists name it; the device object keeps the
// first five of the last network read.
struct CONFIG_ETHERNET {
    char szName[64];
    char szIP[16];
    char szSubnetMask[16];
    char szGateway[16];
    char szMAC[40];
    char szBondMode[16];  // "bond", "balance", "multi", "fault-toerant"
    char szDuplex[16];    // "Full", "Half", "Auto"
    char szSpeed[16];     // "10Mbps", "100Mbps", "Auto"
    uint8_t byKind;
    uint8_t byEnable;
    uint8_t byDefault;
    uint8_t byDhcpEnable;
    uint8_t byDhcpValid;  // the device answered the DHCP list for this card
    uint8_t byReserved[3];
};
static_assert(offsetof(CONFIG_ETHERNET, szBondMode) == 152, "CONFIG_ETHERNET layout");
static_assert(offsetof(CONFIG_ETHERNET, byKind) == 200, "CONFIG_ETHERNET layout");
static_assert(sizeof(CONFIG_ETHERNET) == 208, "CONFIG_ETHERNET layout");

// Serial lines (command 6): one channel's PTZ decoder and one serial port.
// `baudRate` is an index into the baud table (0..9: 300, 600, 1200, 2400,
// 4800, 9600, 19200, 38400, 57600, 115200 baud); QX_BAUD_UNLISTED marks a
// device rate outside the table, which a write leaves as the device has it
// (read as index 0, such a rate went back to the device as 300 on every
// write of the serial lines, whatever the caller changed).
constexpr uint8_t QX_BAUD_UNLISTED = 0xFF;

struct QX_PTZ_DECODER {
    uint8_t dataBits;  // data bits minus 5
    uint8_t stopBits;  // 0 one, 1 one and a half, 2 two
    uint8_t parity;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t baudRate;
    uint8_t protocol;  // position in szDecoderProtocolName
    uint8_t byDeviceValue;  // carried to and from the device as it is
    uint8_t address;
    uint8_t matrixNumber;
};
static_assert(sizeof(QX_PTZ_DECODER) == 8, "QX_PTZ_DECODER layout");

struct QX_COMM_ATTR {
    uint8_t dataBits;
    uint8_t stopBits;
    uint8_t parity;
    uint8_t baudRate;
    uint8_t protocol;  // the port's function: position in szComFunctionName
    uint8_t byReserved[3];
};
static_assert(sizeof(QX_COMM_ATTR) == 8, "QX_COMM_ATTR layout");

struct QXDEV_COMM_CFG {
    uint32_t dwSize;
    uint32_t dwDecoderProtocolNum;
    char szDecoderProtocolName[100][16];
    QX_PTZ_DECODER stDecoder[16];
    uint32_t dwComFunctionNum;
    char szComFunctionName[10][16];
    QX_COMM_ATTR stComPort;
    uint8_t byReserved[8];
};
static_assert(offsetof(QXDEV_COMM_CFG, stDecoder) == 1608, "QXDEV_COMM_CFG layout");
static_assert(offsetof(QXDEV_COMM_CFG, stComPort) == 1900, "QXDEV_COMM_CFG layout");
static_assert(sizeof(QXDEV_COMM_CFG) == 1916, "QXDEV_COMM_CFG layout");

// The serial lines with up to 16 ports.
struct QXDEV_COMM_CFG_EX {
    uint32_t dwSize;
    uint32_t dwDecoderProtocolNum;
    char szDecoderProtocolName[100][16];
    QX_PTZ_DECODER stDecoder[16];
    uint32_t dwComFunctionNum;
    char szComFunctionName[10][16];
    uint32_t dwComPortNum;
    QX_COMM_ATTR stComPort[16];
};
static_assert(offsetof(QXDEV_COMM_CFG_EX, stComPort) == 1904, "QXDEV_COMM_CFG_EX layout");
static_assert(sizeof(QXDEV_COMM_CFG_EX) == 2032, "QXDEV_COMM_CFG_EX layout");

// Network services: dynamic DNS (command 12), the URL block (14), FTP upload
// (15), active registration (23) and the sniffer (26).
// (The dynamic-DNS and URL records are declared with the SDK's interface records.)
struct QX_FTP_PERIOD {
    QX_TSECT stSect;  // bEnable is not exchanged with the device
    uint8_t byFlags[3];
    uint8_t byReserved[17];
};
static_assert(sizeof(QX_FTP_PERIOD) == 48, "QX_FTP_PERIOD layout");

struct QXDEV_FTP_PROTO_CFG {
    uint32_t dwSize;
    uint8_t byEnable;
    char szHostIp[16];
    uint16_t wHostPort;
    char szDirectory[240];
    char szUserName[64];
    char szPassword[64];
    uint32_t dwValue1;
    uint32_t dwValue2;
    QX_FTP_PERIOD stPeriods[16][7][2];  // channel, day of the week, period of the day
    uint8_t byOption1;
    uint8_t byOption2;  // read only
    uint32_t dwStorePosition;  // bit 0 FTP, 1 SMB, 2 NFS, 3 ISCSI, 16 DISK, 17 U
    uint8_t byOption3;
    uint8_t byReserved[123];
};
static_assert(offsetof(QXDEV_FTP_PROTO_CFG, wHostPort) == 22, "QXDEV_FTP_PROTO_CFG layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG, stPeriods) == 400, "QXDEV_FTP_PROTO_CFG layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG, dwStorePosition) == 11156, "QXDEV_FTP_PROTO_CFG layout");
static_assert(sizeof(QXDEV_FTP_PROTO_CFG) == 11284, "QXDEV_FTP_PROTO_CFG layout");

struct QXDEV_SERVER_ADDR {
    char szAddress[32];  // an address shorter than 32 characters
    int32_t nPort;
    uint8_t byReserved[3];
    uint8_t byLongAddress;  // 1: the address is in szLongAddress
    char szLongAddress[60];
};
static_assert(sizeof(QXDEV_SERVER_ADDR) == 100, "QXDEV_SERVER_ADDR layout");

struct QXDEV_REGISTER_SERVER {
    uint32_t dwSize;
    uint8_t byServerNum;  // 1..10
    QXDEV_SERVER_ADDR stServers[10];
    uint8_t bServerEnable;
    char szDeviceID[32];
    uint8_t byReserved[95];
};
static_assert(offsetof(QXDEV_REGISTER_SERVER, stServers) == 8, "QXDEV_REGISTER_SERVER layout");
static_assert(sizeof(QXDEV_REGISTER_SERVER) == 1136, "QXDEV_REGISTER_SERVER layout");

struct QX_SNIFFER_FRAMEID {
    int32_t nOffset;
    int32_t nLength;
    char szKey[16];
};
struct QX_SNIFFER_CONTENT {
    int32_t nOffset;
    int32_t nOffset2;
    int32_t nLength;
    int32_t nLength2;
    char szKeyTitle[12];
    char szKeyText[12];
};
struct QX_SNIFFER_FRAME {
    QX_SNIFFER_FRAMEID stFrameId;
    QX_SNIFFER_CONTENT stContents[4];
};
struct QX_SNIFFER_GROUP {
    char szSrcIP[16];
    uint32_t dwSrcPort;
    char szDestIP[16];
    uint32_t dwDestPort;
    uint8_t byReserved[28];
    QX_SNIFFER_FRAME stFrames[6];
    uint32_t dwValue1;
    uint32_t dwValue2;
};
struct QXDEV_SNIFFER_CFG {
    uint32_t dwSize;
    QX_SNIFFER_GROUP stGroups[4];
    uint8_t byReserved[256];
};
static_assert(sizeof(QX_SNIFFER_FRAMEID) == 24, "QX_SNIFFER_FRAMEID layout");
static_assert(sizeof(QX_SNIFFER_CONTENT) == 40, "QX_SNIFFER_CONTENT layout");
static_assert(sizeof(QX_SNIFFER_FRAME) == 184, "QX_SNIFFER_FRAME layout");
static_assert(offsetof(QX_SNIFFER_GROUP, stFrames) == 68, "QX_SNIFFER_GROUP layout");
static_assert(sizeof(QX_SNIFFER_GROUP) == 1180, "QX_SNIFFER_GROUP layout");
static_assert(sizeof(QXDEV_SNIFFER_CFG) == 4980, "QXDEV_SNIFFER_CFG layout");

// Mail (command 27): the full view of the device's mail text.
struct QXDEV_MAIL_CFG {
    char szMailServer[256];
    char szMailServer2[256];  // devices whose text carries two servers
    uint16_t wMailServerPort;
    uint16_t wMailServerPort2;
    uint16_t wReserved;
    char szSendAddress[128];
    char szUserName[64];
    char szPassword[64];
    char szReceiver1[128];
    char szReceiver2[128];
    char szReceiver3[128];
    char szTitle[64];
    uint8_t byEnable;
    uint8_t bySSLMode;  // 0 none, 1 SSL, 2 TLS
    uint16_t wSendInterval;
    uint8_t byAnonymous;
    uint8_t byAttachEnable;
    uint8_t byReserved[154];
};
static_assert(offsetof(QXDEV_MAIL_CFG, szSendAddress) == 518, "QXDEV_MAIL_CFG layout");
static_assert(offsetof(QXDEV_MAIL_CFG, byEnable) == 1222, "QXDEV_MAIL_CFG layout");
static_assert(sizeof(QXDEV_MAIL_CFG) == 1382, "QXDEV_MAIL_CFG layout");

// Wireless network (command 21), the wireless networks seen (22) and the
// mobile link (36).
struct QXDEV_WLAN_INFO {
    uint32_t dwValue0;
    char szSSID[36];
    int32_t nValues[4];  // nValues[1] 4 or 5: the key area holds one key text of up to 128 bytes
    char szKeys[4][32];
    uint32_t dwValue1;
    uint8_t byValue2;
    uint8_t byReserved[11];
};
static_assert(offsetof(QXDEV_WLAN_INFO, szKeys) == 56, "QXDEV_WLAN_INFO layout");
static_assert(sizeof(QXDEV_WLAN_INFO) == 200, "QXDEV_WLAN_INFO layout");

struct QXDEV_WLAN_DEVICE {
    char szSSID[36];
    uint32_t dwValue1;
    uint32_t dwValue2;
    uint8_t byReserved[48];
};
static_assert(sizeof(QXDEV_WLAN_DEVICE) == 92, "QXDEV_WLAN_DEVICE layout");

struct QXDEV_WLAN_DEVICE_LIST {
    uint32_t dwSize;
    uint8_t byDeviceNum;  // at most 10
    QXDEV_WLAN_DEVICE stDevices[10];
    uint8_t byReserved[256];
};
static_assert(offsetof(QXDEV_WLAN_DEVICE_LIST, stDevices) == 8, "QXDEV_WLAN_DEVICE_LIST layout");
static_assert(sizeof(QXDEV_WLAN_DEVICE_LIST) == 1184, "QXDEV_WLAN_DEVICE_LIST layout");

// The mobile link; callers of the earlier layout declare 1092 bytes in
// dwSize (it ends before szPinNO).
struct QXDEV_CDMAGPRS_CFG {
    uint32_t dwSize;
    uint8_t iEnable;
    int32_t TypeMask;  // read only
    int32_t iNetType;
    char szAPN[128];
    char szDialNum[128];
    char szUserName[128];
    char szPWD[128];
    uint8_t iAccessStat;  // read only
    char szDevIP[16];     // read only
    char szSubNetMask[16];
    char szGateWay[16];
    int32_t iKeepLive;
    QX_3G_TIMESECT stTimeSection[7][6];
    uint8_t byActivate;
    uint8_t iSimStat;  // read only
    char szIdentify[128];
    uint8_t iPPPEnable;
    uint8_t iPPPState;    // read only
    uint8_t iModuleState;  // read only
    char szPhyCardNo[32];
    uint8_t byReserved1[4];
    uint8_t szPinShow;  // read only
    uint8_t szPinEn;
    uint8_t szPinCount;
    char szPinNO[16];
};
constexpr uint32_t QXDEV_CDMAGPRS_CFG_EARLIER_SIZE = 1092;
static_assert(offsetof(QXDEV_CDMAGPRS_CFG, iKeepLive) == 580, "QXDEV_CDMAGPRS_CFG layout");
static_assert(offsetof(QXDEV_CDMAGPRS_CFG, szIdentify) == 922, "QXDEV_CDMAGPRS_CFG layout");
static_assert(offsetof(QXDEV_CDMAGPRS_CFG, szPinNO) == QXDEV_CDMAGPRS_CFG_EARLIER_SIZE, "QXDEV_CDMAGPRS_CFG layout");
static_assert(sizeof(QXDEV_CDMAGPRS_CFG) == 1108, "QXDEV_CDMAGPRS_CFG layout");

// Device accounts: rights, groups and users in three layouts
// (CLIENT_QueryUserInfoEx, CLIENT_QueryUserInfoNew and the oldest one).
struct _USER_MANAGE_INFO {
    uint32_t nRightCount;
    _OPR_RIGHT stRights[100];
    uint32_t nGroupCount;
    _USER_GROUP_INFO stGroups[20];
    uint32_t nUserCount;
    _USER_INFO stUsers[200];
    uint32_t nInfoFlag;  // 1: the users carried the seventh field
};
static_assert(sizeof(_USER_MANAGE_INFO) == 108576, "_USER_MANAGE_INFO layout");

struct _USER_MANAGE_INFO_EX {
    uint32_t nRightCount;  // at most 100
    _OPR_RIGHT stRights[100];
    uint32_t nGroupCount;
    _USER_GROUP_INFO_EX stGroups[20];
    uint32_t nUserCount;
    _USER_INFO_EX stUsers[200];
    uint32_t nInfoFlag;  // 2: the maximum lengths came from the device; 1: the users carried the seventh field
    uint8_t byMaxNameLength;
    uint8_t byMaxPasswordLength;
    uint8_t byReserved[254];
};
static_assert(sizeof(_USER_MANAGE_INFO_EX) == 118592, "_USER_MANAGE_INFO_EX layout");

struct _USER_MANAGE_INFO_NEW {
    uint32_t dwSize;  // set by the caller; a smaller size selects USER_MANAGE_INFO_NEW_BAK
    uint32_t nRightCount;
    _OPR_RIGHT_NEW stRights[1024];
    uint32_t nGroupCount;
    _USER_GROUP_INFO_NEW stGroups[20];
    uint32_t nUserCount;
    _USER_INFO_NEW stUsers[200];
    uint32_t nInfoFlag;
    uint8_t byMaxNameLength;
    uint8_t byMaxPasswordLength;
    uint8_t byReserved[254];
    _USER_GROUP_INFO_EX2 stGroupsEx[20];  // element size: the first element's dwSize
};
static_assert(offsetof(_USER_MANAGE_INFO_NEW, stGroupsEx) == 1044324, "_USER_MANAGE_INFO_NEW layout");
static_assert(sizeof(_USER_MANAGE_INFO_NEW) == 1129684, "_USER_MANAGE_INFO_NEW layout");

// The older form of the group record of _USER_MANAGE_INFO_NEW.
struct USER_GROUP_INFO_NEW_BAK {
    uint32_t dwSize;
    uint32_t nID;
    char szName[16];
    uint32_t nRightCount;
    uint32_t nRights[320];
    char szMemo[32];
};
static_assert(sizeof(USER_GROUP_INFO_NEW_BAK) == 1340, "USER_GROUP_INFO_NEW_BAK layout");

// The older form of _USER_MANAGE_INFO_NEW (320 rights).
struct USER_MANAGE_INFO_NEW_BAK {
    uint32_t dwSize;
    uint32_t nRightCount;
    _OPR_RIGHT_NEW stRights[320];
    uint32_t nGroupCount;
    USER_GROUP_INFO_NEW_BAK stGroups[20];
    uint32_t nUserCount;
    USER_INFO_NEW_BAK stUsers[200];
    uint32_t nInfoFlag;
    uint8_t byMaxNameLength;
    uint8_t byMaxPasswordLength;
    uint8_t byReserved[254];
    USER_GROUP_INFO_EX2_BAK stGroupsEx[20];
};
static_assert(offsetof(USER_MANAGE_INFO_NEW_BAK, stGroupsEx) == 374116, "USER_MANAGE_INFO_NEW_BAK layout");
static_assert(sizeof(USER_MANAGE_INFO_NEW_BAK) == 403156, "USER_MANAGE_INFO_NEW_BAK layout");

// Time server (command 29).
struct QXDEV_NTP_CFG {
    uint8_t byEnable;
    int32_t nPort;
    char szServerIP[32];      // the binary form's address
    char szDomainName[128];   // the text form's host
    int32_t nAddressType;     // set by the reader: 0 binary form, 1 text form
    int32_t nUpdatePeriod;
    int32_t nTimeZone;        // the device's time-zone number
    uint8_t byReserved[128];
};
static_assert(offsetof(QXDEV_NTP_CFG, nAddressType) == 168, "QXDEV_NTP_CFG layout");
static_assert(sizeof(QXDEV_NTP_CFG) == 308, "QXDEV_NTP_CFG layout");

// Snapshots (command 13): the module's per-channel record and the caller's
// shorter one.
struct QXDEV_SNAP_CFG_EX {
    uint8_t byReserved1[4];
    uint8_t bSnapEnable;  // timed snapshots on
    uint8_t bSnapOption;
    uint16_t wSnapOption;
    STREAM_ENC_OPT stSnapEncOpt[2];  // the two snapshot streams
    uint32_t dwSnapOption;
    uint8_t byReserved2[256];
};
static_assert(offsetof(QXDEV_SNAP_CFG_EX, stSnapEncOpt) == 8, "QXDEV_SNAP_CFG_EX layout");
static_assert(offsetof(QXDEV_SNAP_CFG_EX, dwSnapOption) == 56, "QXDEV_SNAP_CFG_EX layout");
static_assert(sizeof(QXDEV_SNAP_CFG_EX) == 316, "QXDEV_SNAP_CFG_EX layout");

struct QXDEV_SNAP_CFG {
    uint32_t dwSize;
    uint8_t bSnapEnable;
    uint8_t bSnapOption;
    uint16_t wSnapOption;
    STREAM_ENC_OPT stSnapEncOpt[2];
};
static_assert(sizeof(QXDEV_SNAP_CFG) == 56, "QXDEV_SNAP_CFG layout");

// Storage station (command 31, one channel) and the backup video format.
struct QX_STORAGE_STATION_CFG {
    uint32_t dwSize;
    uint8_t byStationInfo[16];
    uint32_t dwStationValue1;
    uint32_t dwStationValue2;
    uint8_t byStationData[240];
    uint32_t dwStationState;  // read only
    uint32_t dwStationValue3;
    uint8_t byStationValue4;
    uint8_t byReserved[119];
};
static_assert(offsetof(QX_STORAGE_STATION_CFG, dwStationState) == 268, "QX_STORAGE_STATION_CFG layout");
static_assert(sizeof(QX_STORAGE_STATION_CFG) == 396, "QX_STORAGE_STATION_CFG layout");

struct QXDEV_BACKUP_VIDEO_FORMAT {
    uint8_t byFormat0;  // the seven values of block 136, bytes 0-6
    uint8_t byFormat1;
    uint8_t byFormat2;
    uint8_t byFormat3;
    uint8_t byFormat4;
    uint8_t byFormat5;
    uint8_t byFormat6;
    uint8_t byReserved[505];
};
static_assert(offsetof(QXDEV_BACKUP_VIDEO_FORMAT, byFormat6) == 6, "QXDEV_BACKUP_VIDEO_FORMAT layout");
static_assert(sizeof(QXDEV_BACKUP_VIDEO_FORMAT) == 512, "QXDEV_BACKUP_VIDEO_FORMAT layout");

// The SDK's linkage record of the alarm configurations: what an alarm does
// (flag bits: 0x1 action 0, 0x2 record, 0x4 PTZ, 0x8 mail, 0x10 tour, 0x20
// tip, 0x40 alarm output, 0x80 action 7, 0x100 beep, 0x200 voice, 0x400
// snapshot) and on which channels and outputs (one byte each, 0 or 1).
struct QX_EVENT_PTZ_LINK {
    int32_t nType;
    int32_t nValue;
};

struct ALARM_MSG_HANDLE {
    union {
        uint32_t dwActionMask;  // the actions the configuration supports
        uint32_t actionMask;
    };
    union {
        uint32_t dwActionFlag;  // the actions switched on
        uint32_t actionFlags;
    };
    union {
        uint8_t byAlarmOut[16];
        uint8_t alarmOut[16];
    };
    union {
        uint32_t dwAlarmOutLatch;
        uint32_t alarmOutLatch;
    };
    union {
        uint8_t byRecord[16];
        uint8_t recordChannels[16];
    };
    union {
        uint32_t dwRecordLatch;
        uint32_t recordLatch;
    };
    union {
        uint8_t bySnapshot[16];
        uint8_t snapshotChannels[16];
    };
    union {
        uint8_t byTour[16];
        uint8_t tourChannels[16];
    };
    union {
        QX_EVENT_PTZ_LINK stPtzLink[16];
        QX_EVENT_PTZ_LINK ptzLink[16];
    };
    union {
        uint32_t dwDejitter;
        uint32_t dejitter;
    };
    union {
        uint8_t byAlarmOutEx[16];
        uint8_t alarmOut2[16];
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
        uint8_t byMailAttachType;
        uint8_t mailAttachment;
    };
    union {
        uint8_t byMailMaxSize;
        uint8_t mailMaxSize;
    };
    union {
        uint8_t byMailMaxTime;
        uint8_t mailMaxTime;
    };
    uint8_t byReserved[99];
};
static_assert(offsetof(ALARM_MSG_HANDLE, stPtzLink) == 80, "ALARM_MSG_HANDLE layout");
static_assert(offsetof(ALARM_MSG_HANDLE, dwMatrixExtra) == 232, "ALARM_MSG_HANDLE layout");
static_assert(sizeof(ALARM_MSG_HANDLE) == 340, "ALARM_MSG_HANDLE layout");

// Alarms (command 7): every kind with its arming schedule (7 days of 6
// sections) and its linkage.
struct QX_ALARMIN_CFG {
    uint8_t bySensorType;  // 1 normally open, 0 normally closed
    uint8_t byAlarmEn;
    QX_TSECT stSect[7][6];
    ALARM_MSG_HANDLE stHandle;
};
struct QX_VIDEO_LOST_CFG {
    uint8_t byAlarmEn;
    QX_TSECT stSect[7][6];
    ALARM_MSG_HANDLE stHandle;
};
struct QX_BLIND_CFG {
    uint8_t byBlindEnable;
    uint8_t byBlindLevel;
    QX_TSECT stSect[7][6];
    ALARM_MSG_HANDLE stHandle;
};
struct QX_MOTION_DETECT_CFG {
    uint8_t byMotionEn;
    uint16_t wSenseLevel;
    uint16_t wMotionRow;  // rows of the detection grid, at most 32
    uint16_t wMotionCol;  // columns, at most 32
    uint8_t byDetected[32][32];
    QX_TSECT stSect[7][6];
    ALARM_MSG_HANDLE stHandle;
};
struct DISK_ALARM_ITEM {
    uint8_t byAlarmEn;
    uint8_t byValue;  // low disk space: the lower limit
    QX_TSECT stSect[7][6];
    ALARM_MSG_HANDLE stHandle;
};
struct QX_DISK_ALARM_CFG {
    DISK_ALARM_ITEM stDiskItem[3];  // 0 no disk, 1 low disk space, 2 disk failure
};
struct QX_NETBROKEN_ALARM_CFG {
    uint8_t byEnable;
    ALARM_MSG_HANDLE stHandle;
};
struct QXDEV_ALARM_SCHEDULE {
    uint32_t dwSize;
    QX_ALARMIN_CFG stLocalAlarmIn[16];
    QX_ALARMIN_CFG stNetAlarmIn[16];
    QX_MOTION_DETECT_CFG stMotion[16];
    QX_VIDEO_LOST_CFG stVideoLost[16];
    QX_BLIND_CFG stBlind[16];
    QX_DISK_ALARM_CFG stDiskAlarm;
    QX_NETBROKEN_ALARM_CFG stNetBrokenAlarm;
};
static_assert(sizeof(QX_ALARMIN_CFG) == 1520, "QX_ALARMIN_CFG layout");
static_assert(sizeof(QX_VIDEO_LOST_CFG) == 1520, "QX_VIDEO_LOST_CFG layout");
static_assert(sizeof(QX_BLIND_CFG) == 1520, "QX_BLIND_CFG layout");
static_assert(offsetof(QX_MOTION_DETECT_CFG, stSect) == 1032, "QX_MOTION_DETECT_CFG layout");
static_assert(sizeof(QX_MOTION_DETECT_CFG) == 2548, "QX_MOTION_DETECT_CFG layout");
static_assert(sizeof(QX_DISK_ALARM_CFG) == 4560, "QX_DISK_ALARM_CFG layout");
static_assert(sizeof(QX_NETBROKEN_ALARM_CFG) == 344, "QX_NETBROKEN_ALARM_CFG layout");
static_assert(offsetof(QXDEV_ALARM_SCHEDULE, stMotion) == 48644, "QXDEV_ALARM_SCHEDULE layout");
static_assert(sizeof(QXDEV_ALARM_SCHEDULE) == 142956, "QXDEV_ALARM_SCHEDULE layout");

// Audio detection (command 30).
struct AUDIO_DETECT_ITEM {
    uint8_t byValue;
    int32_t dwValue1;
    int32_t dwValue2;
    uint8_t byReserved[128];
    QX_TSECT stSect[7][6];
    ALARM_MSG_HANDLE stHandle;
};
static_assert(offsetof(AUDIO_DETECT_ITEM, stSect) == 140, "AUDIO_DETECT_ITEM layout");
static_assert(sizeof(AUDIO_DETECT_ITEM) == 1656, "AUDIO_DETECT_ITEM layout");

struct QX_AUDIO_DETECT_CFG {
    uint32_t dwSize;
    int32_t nAudioNum;  // at most 16
    AUDIO_DETECT_ITEM stAudio[16];
    uint8_t byReserved[256];
};
static_assert(sizeof(QX_AUDIO_DETECT_CFG) == 26760, "QX_AUDIO_DETECT_CFG layout");

// Infrared (wireless) alarm inputs and their item lists (command 25).
struct INFRARED_LIST_ITEM {
    char szText1[64];
    char szText2[64];
    uint8_t byReserved[32];
};
struct INFRARED_ALARM_ITEM {
    uint8_t byValue;
    char szName1[64];
    uint32_t dwValue1;
    uint32_t dwValue2;
    char szName2[64];
    uint32_t dwValue3;
    uint32_t dwValue4;
    uint32_t dwValue5;
    uint32_t dwValue6;
    uint8_t byReserved[128];
    QX_TSECT stSect[7][6];
    ALARM_MSG_HANDLE stHandle;
};
struct QX_INFRARED_CFG {
    uint32_t dwSize;
    uint8_t byAlarmInNum;
    uint8_t byList1Num;
    INFRARED_LIST_ITEM stList1[16];
    uint8_t byList2Num;
    INFRARED_LIST_ITEM stList2[16];
    INFRARED_ALARM_ITEM stAlarmIn[16];
    uint8_t byReserved[256];
};
static_assert(sizeof(INFRARED_LIST_ITEM) == 160, "INFRARED_LIST_ITEM layout");
static_assert(offsetof(INFRARED_ALARM_ITEM, stSect) == 284, "INFRARED_ALARM_ITEM layout");
static_assert(sizeof(INFRARED_ALARM_ITEM) == 1800, "INFRARED_ALARM_ITEM layout");
static_assert(offsetof(QX_INFRARED_CFG, stAlarmIn) == 5128, "QX_INFRARED_CFG layout");
static_assert(sizeof(QX_INFRARED_CFG) == 34184, "QX_INFRARED_CFG layout");

// Command 16, kind 11: the inter-video access platform.
struct INTER_VIDEO_ACCESS_ENTRY {
    uint8_t bEnable;
    char szText[32];
};
struct INTER_VIDEO_ACCESS_CFG {
    uint32_t dwSize;
    uint8_t bSwitch1;
    uint8_t bSwitch2;
    uint32_t dwNumber;
    char szServerAddress[16];  // dotted IPv4
    uint16_t wServerPort;
    char szText1[16];
    char szText2[32];
    char szText3[32];
    char szText4[32];
    INTER_VIDEO_ACCESS_ENTRY stEntries[16];
};
static_assert(sizeof(INTER_VIDEO_ACCESS_ENTRY) == 33, "INTER_VIDEO_ACCESS_ENTRY layout");
static_assert(offsetof(INTER_VIDEO_ACCESS_CFG, dwNumber) == 8, "INTER_VIDEO_ACCESS_CFG layout");
static_assert(offsetof(INTER_VIDEO_ACCESS_CFG, wServerPort) == 28, "INTER_VIDEO_ACCESS_CFG layout");
static_assert(offsetof(INTER_VIDEO_ACCESS_CFG, stEntries) == 142, "INTER_VIDEO_ACCESS_CFG layout");
static_assert(sizeof(INTER_VIDEO_ACCESS_CFG) == 672, "INTER_VIDEO_ACCESS_CFG layout");
