// Records of the converter's network configurations: the RTSP service, the
// multicast groups as a caller hands them in, the network interfaces, the
// private service with its register servers, event messages by phone, e-mail
// and the legacy NAS form. Layouts are fixed (little-endian, LP64) and pinned
// below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_cfg.h"
#include "netsdk/include/qxnetsdk_config_requests.h"  // tagCFG_MULTICAST_INFO, tagCFG_MULTICASTS_INFO_OUT

// "RTSP": the same members both ways; nStructSize is the caller's size.
struct tagCFG_RTSP_INFO_IN {
    // Has to be set by the caller before the record is handed over, since it states the size the
    // caller was built with. For this layout that is 28.
    int32_t nStructSize;
    uint8_t bEnable;
    int32_t nPort;
    int32_t nRtpStartPort;
    int32_t nRtpEndPort;
    uint8_t bHttpEnable;
    int32_t nHttpPort;
};
static_assert(offsetof(tagCFG_RTSP_INFO_IN, nRtpEndPort) == 16, "tagCFG_RTSP_INFO_IN layout");
static_assert(sizeof(tagCFG_RTSP_INFO_IN) == 28, "tagCFG_RTSP_INFO_IN layout");

// A distinct type from the input record although the members and offsets match, so the compiler
// rejects passing one where a pointer to the other is expected.
struct tagCFG_RTSP_INFO_OUT {
    int32_t nStructSize;
    uint8_t bEnable;
    int32_t nPort;
    int32_t nRtpStartPort;
    int32_t nRtpEndPort;
    uint8_t bHttpEnable;
    int32_t nHttpPort;
};
static_assert(sizeof(tagCFG_RTSP_INFO_OUT) == 28, "tagCFG_RTSP_INFO_OUT layout");

// "Multicast" as written: each group is the caller's array and its count.
struct tagCFG_MULTICASTS_INFO_IN {
    // This record's own size, 72 here. It does not cover the four arrays, whose lengths come from
    // their counts.
    int32_t nStructSize;
    tagCFG_MULTICAST_INFO* pTSMulti;
    // Number of entries behind pTSMulti, not bytes. Four bytes of padding follow it so that the
    // next pointer lands on 24; the other pairs repeat this 16-byte step, which puts the last
    // count at 64.
    int32_t nTSCount;
    tagCFG_MULTICAST_INFO* pRTPMulti;
    int32_t nRTPCount;
    tagCFG_MULTICAST_INFO* pQXIIMulti;
    int32_t nQXIICount;
    tagCFG_MULTICAST_INFO* pRTPAudioMulti;
    int32_t nRTPAudioCount;
};
static_assert(offsetof(tagCFG_MULTICASTS_INFO_IN, nTSCount) == 16, "tagCFG_MULTICASTS_INFO_IN layout");
static_assert(offsetof(tagCFG_MULTICASTS_INFO_IN, nRTPAudioCount) == 64, "tagCFG_MULTICASTS_INFO_IN layout");
static_assert(sizeof(tagCFG_MULTICASTS_INFO_IN) == 72, "tagCFG_MULTICASTS_INFO_IN layout");

// ---------------------------------------------------------------------------
// "Network"

struct tagCFG_NET_IFACE_SETTINGS {
    // Carries the key that identifies the interface, since the array index alone does not say
    // which table member an entry came from.
    char szName[128];  // the interface's member name in the table
    char szIP[256];
    char szSubnetMask[256];
    char szDefGateway[256];
    uint8_t bDhcpEnable;
    uint8_t bDnsAutoGet;
    // Two fixed slots with no count beside them. They start at 898, directly after the two flags,
    // and end at 1410, so two bytes of padding precede nMTU.
    char szDnsServers[2][256];
    int32_t nMTU;
};
static_assert(offsetof(tagCFG_NET_IFACE_SETTINGS, bDhcpEnable) == 896, "tagCFG_NET_IFACE_SETTINGS layout");
static_assert(offsetof(tagCFG_NET_IFACE_SETTINGS, nMTU) == 1412, "tagCFG_NET_IFACE_SETTINGS layout");
static_assert(sizeof(tagCFG_NET_IFACE_SETTINGS) == 1416, "tagCFG_NET_IFACE_SETTINGS layout");

struct tagCFG_NETWORK_SETTINGS {
    char szHostName[128];
    char szDomain[128];
    char szDefInterface[128];
    // Bounds stuInterfaces. The array is inline, so the record takes 388 + 45312 = 45700 bytes
    // however few interfaces are in use.
    int32_t nInterfaceNum;  // 0 .. 32
    tagCFG_NET_IFACE_SETTINGS stuInterfaces[32];
};
static_assert(offsetof(tagCFG_NETWORK_SETTINGS, stuInterfaces) == 388, "tagCFG_NETWORK_SETTINGS layout");
static_assert(sizeof(tagCFG_NETWORK_SETTINGS) == 388 + 32 * 1416, "tagCFG_NETWORK_SETTINGS layout");

// ---------------------------------------------------------------------------
// "DVRIP"

struct tagCFG_SERVER_ADDR {
    int32_t nPort;
    char szAddress[256];
};
static_assert(sizeof(tagCFG_SERVER_ADDR) == 260, "tagCFG_SERVER_ADDR layout");

// One registration with its own list of server addresses. Ten addresses of 260 bytes after the
// 264-byte head make 2864.
struct tagCFG_REGISTER_SERVER_INFO {
    uint8_t bEnable;
    char szDeviceID[256];
    int32_t nServersNum;  // 0 .. 10
    tagCFG_SERVER_ADDR stuServers[10];
};
static_assert(offsetof(tagCFG_REGISTER_SERVER_INFO, nServersNum) == 260, "tagCFG_REGISTER_SERVER_INFO layout");
static_assert(sizeof(tagCFG_REGISTER_SERVER_INFO) == 2864, "tagCFG_REGISTER_SERVER_INFO layout");

// 0 none given, 1 "None", 2 "Quality", 3 "Fluency", 4 "AutoAdapt".
using tagSTREAM_POLICY = int32_t;

struct tagCFG_DVRIP_SETTINGS {
    int32_t nTcpPort;
    int32_t nSSLPort;
    int32_t nUDPPort;
    int32_t nMaxConnections;
    uint8_t bMCASTEnable;
    int32_t nMCASTPort;
    char szMCASTAddress[256];
    // Counts registrations, while nServersNum inside each one counts its addresses. The two limits
    // are both 10 but independent, so a full record can name 100 addresses.
    int32_t nRegistersNum;  // 0 .. 10
    tagCFG_REGISTER_SERVER_INFO stuRegisters[10];
    // Keeps "not given" (0) apart from the explicit word "None" (1); treating them as equal would
    // lose whether the device sent a policy. It sits behind the ten registrations, at 284 + 28640
    // = 28924.
    tagSTREAM_POLICY emStreamPolicy;
};
static_assert(offsetof(tagCFG_DVRIP_SETTINGS, nRegistersNum) == 280, "tagCFG_DVRIP_SETTINGS layout");
static_assert(offsetof(tagCFG_DVRIP_SETTINGS, emStreamPolicy) == 28924, "tagCFG_DVRIP_SETTINGS layout");
static_assert(sizeof(tagCFG_DVRIP_SETTINGS) == 28928, "tagCFG_DVRIP_SETTINGS layout");

// ---------------------------------------------------------------------------
// "Mobile", "Email", legacy "NAS"

struct tagCFG_MOBILE_SMS_SETTINGS {
    uint8_t bEnable;
    // Other message words share the value 0, so the original text cannot be rebuilt from it.
    int32_t nMsgType;  // 1 "SMS", 2 "MMS", 0 other
    char szTitle[128];
    int32_t nReceiverNum;  // 0 .. 100
    // Receivers have a stride of 32 bytes, terminator included, which leaves 31 characters for a
    // number.
    char szReceivers[100][32];
};
static_assert(offsetof(tagCFG_MOBILE_SMS_SETTINGS, nReceiverNum) == 136, "tagCFG_MOBILE_SMS_SETTINGS layout");
static_assert(sizeof(tagCFG_MOBILE_SMS_SETTINGS) == 3340, "tagCFG_MOBILE_SMS_SETTINGS layout");

struct tagCFG_EMAIL_SETTINGS {
    uint8_t bEnable;
    uint8_t bSslEnable;
    uint8_t bTlsEnable;
    char szAddress[256];
    int32_t nPort;
    char szUsername[64];
    char szPassword[64];
    uint8_t bAnonymous;
    char szSendAddress[256];
    // Bounds the 100 receiver slots that follow. Those slots alone take 25600 bytes, which is most
    // of the record.
    int32_t nRetReciversNum;  // 0 .. 100
    char szReceivers[100][256];
    char szTitle[256];
    uint8_t bOnlyAttachment;
    uint8_t bAttachEnable;
    int32_t nSendInterv;
    // Separates an absent health report from one that is present but disabled. Check it before
    // reading the two members below, because a 0 in bHealthReportEnable alone cannot tell these
    // cases apart.
    uint8_t abHealthReport;  // "HealthReport" given
    uint8_t bHealthReportEnable;
    int32_t nHealthReportInterval;
};
static_assert(offsetof(tagCFG_EMAIL_SETTINGS, nPort) == 260, "tagCFG_EMAIL_SETTINGS layout");
static_assert(offsetof(tagCFG_EMAIL_SETTINGS, nRetReciversNum) == 652, "tagCFG_EMAIL_SETTINGS layout");
static_assert(offsetof(tagCFG_EMAIL_SETTINGS, nSendInterv) == 26516, "tagCFG_EMAIL_SETTINGS layout");
static_assert(sizeof(tagCFG_EMAIL_SETTINGS) == 26528, "tagCFG_EMAIL_SETTINGS layout");

struct tagCFG_NAS_LEGACY_SETTINGS {
    uint8_t bEnable;
    int32_t nVersion;
    int32_t nProtocol;
    char szAddress[256];
    int32_t nPort;
    char szUserName[64];
    char szPassword[64];
    char szDirectory[256];
    int32_t nFileLen;
    int32_t nInterval;
    // Element [i][j][k] starts at 664 + ((i * 7 + j) * 2 + k) * 28, so one step of the first index
    // is 392 bytes and [1][0][0] is at 1056. The table takes 100352 bytes.
    tagCFG_TIME_SECTION stuChnTime[256][7][2];
    // Placed after the table, at byte 101016, so a change to any of the array's dimensions or to
    // tagCFG_TIME_SECTION would move it.
    int32_t nChnTimeNum;
};
static_assert(offsetof(tagCFG_NAS_LEGACY_SETTINGS, stuChnTime) == 664, "tagCFG_NAS_LEGACY_SETTINGS layout");
static_assert(sizeof(tagCFG_NAS_LEGACY_SETTINGS) == 664 + 256 * 14 * 28 + 4, "tagCFG_NAS_LEGACY_SETTINGS layout");
