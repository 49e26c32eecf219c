// Records of the configuration by name: the pass-through extension, the
// configuration deletion, the push-notification registration, the WPS
// connection and the device log query. Every record that starts with
// dwSize is versioned by it: the caller sets it to the size of the layout it
// was built with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_config_requests.h"
#include "netsdk/include/qxnetsdk_requests.h"

// Extension of a pass-through: binary data sent after the JSON text, and the
// lengths of the two parts of the reply.
struct tagNET_TRANSMIT_EXT_INFO {
    uint32_t dwSize;
    const unsigned char* pInBinaryBuf;
    uint32_t nInBinaryLen;
    uint32_t nOutJsonLen;    // filled in
    uint32_t nOutBinaryLen;  // filled in; the binary part follows the JSON part
};
static_assert(offsetof(tagNET_TRANSMIT_EXT_INFO, pInBinaryBuf) == 8, "tagNET_TRANSMIT_EXT_INFO layout");
static_assert(sizeof(tagNET_TRANSMIT_EXT_INFO) == 32, "tagNET_TRANSMIT_EXT_INFO layout");

// Deletion of a configuration entry by name: tagNET_IN_DELETECFG and
// tagNET_OUT_DELETECFG (qxnetsdk_config_requests.h).

// One alarm subscription of a push registration.
constexpr int NET_PUSH_MAX_INDEXES = 256;
struct tagNET_MOBILE_PUSH_NOTIFY_SUBSCRIBE {
    int32_t nCode;       // alarm type, written as its name
    int32_t nSubCode;    // 0 Loss ... 5 SceneChange; others ""
    int32_t nIndexCount; // at most NET_PUSH_MAX_INDEXES
    int32_t nIndexes[NET_PUSH_MAX_INDEXES];
    char szNumber[16];   // number to call when unanswered
    char szSound[64];
};
static_assert(sizeof(tagNET_MOBILE_PUSH_NOTIFY_SUBSCRIBE) == 12 + 1024 + 80, "subscription layout");

struct tagNET_PUSH_SERVER {
    char szAddress[1024];
    int32_t nPort;
};
static_assert(sizeof(tagNET_PUSH_SERVER) == 1028, "tagNET_PUSH_SERVER layout");

// A phone's push registration on a device.
struct tagNET_MOBILE_PUSH_NOTIFY_CFG {
    uint32_t dwSize;
    char szRegisterID[256];
    char szAppID[256];
    int32_t nServerType;       // 1 Apple, 2 Android, 3 cloud; others ""
    int32_t nPushGatewayType;  // 1 ApplePush ... 4 AndroidGCM; others ""
    int32_t nPeriodOfValidity;
    char szAuthServerAddr[1024];
    int32_t nAuthServerPort;
    char szPushServerAddr[1024];
    int32_t nPushServerPort;
    char szDevName[64];
    char szDevID[64];
    char szUser[64];
    char szPassword[64];
    char szCertificate[14336];
    char szSecretKey[512];
    int32_t nSubScribeNum;
    int32_t nSubScribeMax;  // not read
    tagNET_MOBILE_PUSH_NOTIFY_SUBSCRIBE* pstuSubscribes;
    tagNET_PUSH_SERVER stuPushServerMain;
    tagNET_PUSH_SERVER stuPushRedirectServer;
};
static_assert(offsetof(tagNET_MOBILE_PUSH_NOTIFY_CFG, nServerType) == 516, "push layout");
static_assert(offsetof(tagNET_MOBILE_PUSH_NOTIFY_CFG, pstuSubscribes) == 17696, "push layout");
static_assert(sizeof(tagNET_MOBILE_PUSH_NOTIFY_CFG) == 17704 + 2 * 1028, "push layout");

struct tagNET_MOBILE_PUSH_NOTIFY_CFG_DEL {
    uint32_t dwSize;
    char szRegisterID[256];
    char szAppID[256];
};
static_assert(sizeof(tagNET_MOBILE_PUSH_NOTIFY_CFG_DEL) == 516, "push deletion layout");

// WPS connection of the device's Wi-Fi interface.
struct tagQXCTRL_CONNECT_WIFI_BYWPS_IN {
    uint32_t dwSize;
    int32_t nType;  // sent as "Type"
    char szSSID[36];
    char szApPin[16];
    char szWLanPin[16];
};
static_assert(sizeof(tagQXCTRL_CONNECT_WIFI_BYWPS_IN) == 76, "WPS input layout");
struct tagQXCTRL_CONNECT_WIFI_BYWPS_OUT {
    uint32_t dwSize;
    char szWLanPin[16];
};
static_assert(sizeof(tagQXCTRL_CONNECT_WIFI_BYWPS_OUT) == 20, "WPS output layout");
struct tagQXCTRL_CONNECT_WIFI_BYWPS {
    uint32_t dwSize;
    tagQXCTRL_CONNECT_WIFI_BYWPS_IN stuWpsIn;
    tagQXCTRL_CONNECT_WIFI_BYWPS_OUT stuWpsOut;
};
static_assert(sizeof(tagQXCTRL_CONNECT_WIFI_BYWPS) == 100, "WPS layout");

// One device log query.
struct QUERY_DEVICE_LOG_PARAM {
    int32_t emLogType;      // 0: all types
    NET_TIME stuStartTime;
    NET_TIME stuEndTime;
    int32_t nStartNum;      // records from this number ...
    int32_t nEndNum;        // ... up to this one
    uint8_t nLogStuType;    // QXLOG_LAYOUT_SHORT or QXLOG_LAYOUT_LONG
    uint8_t reserved[3];
    int32_t nChannelID;     // 0: no channel
};
static_assert(sizeof(QUERY_DEVICE_LOG_PARAM) == 68, "QUERY_DEVICE_LOG_PARAM layout");

enum : uint8_t { QXLOG_LAYOUT_SHORT = 0, QXLOG_LAYOUT_LONG = 1 };
// Kinds of a log record.
enum : uint8_t { QXLOG_KIND_TEXT = 0, QXLOG_KIND_RAW = 1 };

// The packed device time of a log record: seconds in bits 0-5, minutes
// 6-11, hours 12-16, day 17-21, month 22-25, year - 2000 in 26-31.
using QXDEVTIME = _QXDEVTIME;

// A log record.
struct tagQXLOG_ITEM {
    int32_t nLogType;
    QXDEVTIME stuTime;
    char szUser[16];
    uint8_t reserved[3];
    uint8_t bKind;          // QXLOG_KIND_: text context, or the device's raw 16 bytes
    char szContext[64];
    uint8_t reserved2[16];
};
static_assert(sizeof(tagQXLOG_ITEM) == 108, "tagQXLOG_ITEM layout");

struct tagQXLOG_ITEM_EX {
    int32_t nLogType;
    QXDEVTIME stuTime;
    char szUser[16];
    uint8_t reserved[3];
    uint8_t bKind;
    char szContext[64];
    char szOperation[32];
    char szDetail[4096];
};
static_assert(sizeof(tagQXLOG_ITEM_EX) == 4220, "tagQXLOG_ITEM_EX layout");
