// Public records of the network SDK interface. Applications pass arrays and
// buffers of these records, so their layouts are fixed (little-endian, LP64)
// and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Time

// A local date and time.
struct NET_TIME {
    uint32_t dwYear;
    uint32_t dwMonth;
    uint32_t dwDay;
    uint32_t dwHour;
    uint32_t dwMinute;
    uint32_t dwSecond;
};
static_assert(sizeof(NET_TIME) == 24, "NET_TIME layout");

// ---------------------------------------------------------------------------
// Record files

// One record file found on a device (196 bytes, packed one after another in
// the arrays of record queries).
struct NET_RECORDFILE_INFO {
    uint32_t channel;        // channel number, counted from 0
    char fileName[128];      // file name as the device reports it
    uint32_t fileSizeKB;     // length in units of 1024 bytes
    NET_TIME startTime;      // first second of the file
    NET_TIME endTime;        // last second of the file
    uint32_t driveNo;        // device disk number
    uint32_t clusterNo;      // start cluster on that disk
    uint8_t recordKind;      // 0 ordinary, 1 alarm, 2 motion, 3 card, 4 picture, 5 other event
    uint8_t important;       // 1 when marked important (pictures: index high byte)
    uint8_t hint;            // device hint value
    uint8_t reserved;
};
static_assert(sizeof(NET_RECORDFILE_INFO) == 196, "NET_RECORDFILE_INFO layout");
static_assert(offsetof(NET_RECORDFILE_INFO, startTime) == 136, "NET_RECORDFILE_INFO layout");
static_assert(offsetof(NET_RECORDFILE_INFO, recordKind) == 192, "NET_RECORDFILE_INFO layout");

// ---------------------------------------------------------------------------
// Dynamic DNS

// One dynamic-DNS server.
struct QX_DDNS_SERVER_CFG {
    uint32_t dwId;                 // the device's number for the entry
    uint8_t byEnable;              // 1 enabled
    char szProtocol[32];           // service type as the device names it
    char szServerAddress[256];
    uint32_t dwPort;
    char szDomainName[256];        // host name registered for the device
    char szUserName[64];
    char szPassword[32];
    char szExtra[32];              // alias kept with the entry
    uint32_t dwKeepAlive;          // update period in seconds
    uint8_t byDefaultHost;         // 1 "Default" host name, 0 "Manual"
    char szDefaultHostName[60];
    char szEmail[64];
    uint8_t byReserved[128];
};
static_assert(offsetof(QX_DDNS_SERVER_CFG, szProtocol) == 5, "QX_DDNS_SERVER_CFG layout");
static_assert(offsetof(QX_DDNS_SERVER_CFG, dwPort) == 296, "QX_DDNS_SERVER_CFG layout");
static_assert(offsetof(QX_DDNS_SERVER_CFG, szDomainName) == 300, "QX_DDNS_SERVER_CFG layout");
static_assert(offsetof(QX_DDNS_SERVER_CFG, dwKeepAlive) == 684, "QX_DDNS_SERVER_CFG layout");
static_assert(offsetof(QX_DDNS_SERVER_CFG, szDefaultHostName) == 689, "QX_DDNS_SERVER_CFG layout");
static_assert(offsetof(QX_DDNS_SERVER_CFG, szEmail) == 749, "QX_DDNS_SERVER_CFG layout");
static_assert(sizeof(QX_DDNS_SERVER_CFG) == 944, "QX_DDNS_SERVER_CFG layout");

constexpr int QX_MAX_DDNS_NUM = 10;

struct QXDEV_MULTI_DDNS_CFG {
    uint32_t dwSize;        // size of the structure
    uint32_t dwServerCount; // entries in use, at most 10
    QX_DDNS_SERVER_CFG stServers[QX_MAX_DDNS_NUM];
};
static_assert(sizeof(QXDEV_MULTI_DDNS_CFG) == 9448, "QXDEV_MULTI_DDNS_CFG layout");

// ---------------------------------------------------------------------------
// URL, strategies and 3G time sections

struct QXDEV_URL_CFG {
    uint32_t dwSize;
    uint8_t byEnable;
    int32_t nValue1;
    char szAddress[16];    // dotted address text
    uint16_t wPort;
    int32_t nValue2;
    char szText1[128];
    char szText2[128];
    char szText3[48];
    uint8_t byReserved[4];
};
static_assert(offsetof(QXDEV_URL_CFG, nValue1) == 8, "QXDEV_URL_CFG layout");
static_assert(offsetof(QXDEV_URL_CFG, wPort) == 28, "QXDEV_URL_CFG layout");
static_assert(offsetof(QXDEV_URL_CFG, szText1) == 36, "QXDEV_URL_CFG layout");
static_assert(offsetof(QXDEV_URL_CFG, szText3) == 292, "QXDEV_URL_CFG layout");
static_assert(sizeof(QXDEV_URL_CFG) == 344, "QXDEV_URL_CFG layout");

struct QXDEV_TRANSFER_STRATEGY_CFG {
    uint32_t dwSize;
    uint8_t byEnable;
    int32_t nStrategy;  // 0 image quality first, 1 fluency first, 2 automatic
};
static_assert(sizeof(QXDEV_TRANSFER_STRATEGY_CFG) == 12, "QXDEV_TRANSFER_STRATEGY_CFG layout");

struct QXDEV_DOWNLOAD_STRATEGY_CFG {
    uint32_t dwSize;
    uint8_t byEnable;
};
static_assert(sizeof(QXDEV_DOWNLOAD_STRATEGY_CFG) == 8, "QXDEV_DOWNLOAD_STRATEGY_CFG layout");

// One time section of the 3G link.
struct QX_3G_TIMESECT {
    uint8_t byEnable;
    uint8_t byBeginHour;
    uint8_t byBeginMin;
    uint8_t byBeginSec;
    uint8_t byEndHour;
    uint8_t byEndMin;
    uint8_t byEndSec;
    uint8_t byReserved;
};
static_assert(sizeof(QX_3G_TIMESECT) == 8, "QX_3G_TIMESECT layout");

// ---------------------------------------------------------------------------
// Device accounts: rights, groups and users
// Each member has the name the account module uses (nID, szName, ...) and
// the older name of the user-list texts' parsers (dwID, name, ...).

struct _OPR_RIGHT {
    union {
        uint32_t nID;
        uint32_t dwID;
    };
    union {
        char szName[32];
        char name[32];
    };
    union {
        char szMemo[32];
        char memo[32];
    };
};
static_assert(sizeof(_OPR_RIGHT) == 68, "_OPR_RIGHT layout");

struct _OPR_RIGHT_NEW {
    uint32_t dwSize;  // 72
    union {
        uint32_t nID;
        uint32_t dwID;
    };
    union {
        char szName[32];
        char name[32];
    };
    union {
        char szMemo[32];
        char memo[32];
    };
};
static_assert(sizeof(_OPR_RIGHT_NEW) == 72, "_OPR_RIGHT_NEW layout");

struct _USER_GROUP_INFO {
    union {
        uint32_t nID;
        uint32_t dwID;
    };
    union {
        char szName[8];
        char name[8];
    };
    union {
        uint32_t nRightCount;
        uint32_t dwRightNum;
    };
    union {
        uint32_t nRights[100];
        uint32_t rights[100];
    };
    union {
        char szMemo[32];
        char memo[32];
    };
};
static_assert(sizeof(_USER_GROUP_INFO) == 448, "_USER_GROUP_INFO layout");

// Group record with a 16-byte name.
struct _USER_GROUP_INFO_EX {
    union {
        uint32_t nID;
        uint32_t dwID;
    };
    union {
        char szName[16];
        char name[16];
    };
    union {
        uint32_t nRightCount;
        uint32_t dwRightNum;
    };
    union {
        uint32_t nRights[100];
        uint32_t rights[100];
    };
    union {
        char szMemo[32];
        char memo[32];
    };
};
static_assert(sizeof(_USER_GROUP_INFO_EX) == 456, "_USER_GROUP_INFO_EX layout");

struct _USER_GROUP_INFO_EX2 {
    uint32_t dwSize;  // 4268
    union {
        uint32_t nID;
        uint32_t dwID;
    };
    union {
        char szName[128];
        char name[128];
    };
    union {
        uint32_t nRightCount;
        uint32_t dwRightNum;
    };
    union {
        uint32_t nRights[1024];
        uint32_t rights[1024];
    };
    union {
        char szMemo[32];
        char memo[32];
    };
};
static_assert(sizeof(_USER_GROUP_INFO_EX2) == 4268, "_USER_GROUP_INFO_EX2 layout");

struct USER_GROUP_INFO_EX2_BAK {
    uint32_t dwSize;  // 1452
    union {
        uint32_t nID;
        uint32_t dwID;
    };
    union {
        char szName[128];
        char name[128];
    };
    union {
        uint32_t nRightCount;
        uint32_t dwRightNum;
    };
    union {
        uint32_t nRights[320];
        uint32_t rights[320];
    };
    union {
        char szMemo[32];
        char memo[32];
    };
};
static_assert(sizeof(USER_GROUP_INFO_EX2_BAK) == 1452, "USER_GROUP_INFO_EX2_BAK layout");

struct _USER_INFO {
    union {
        uint32_t nID;
        uint32_t dwID;
    };
    union {
        uint32_t nGroupID;
        uint32_t dwGroupID;
    };
    union {
        char szName[8];
        char name[8];
    };
    union {
        char szPassword[8];
        char passWord[8];
    };
    union {
        uint32_t nRightCount;
        uint32_t dwRightNum;
    };
    union {
        uint32_t nRights[100];
        uint32_t rights[100];
    };
    union {
        char szMemo[32];
        char memo[32];
    };
    union {
        uint32_t nExtFlag;
        uint32_t dwReusable;
    };
};
static_assert(sizeof(_USER_INFO) == 464, "_USER_INFO layout");

// User record with a 16-byte name and password.
struct _USER_INFO_EX {
    union {
        uint32_t nID;
        uint32_t dwID;
    };
    union {
        uint32_t nGroupID;
        uint32_t dwGroupID;
    };
    union {
        char szName[16];
        char name[16];
    };
    union {
        char szPassword[16];
        char passWord[16];
    };
    union {
        uint32_t nRightCount;
        uint32_t dwRightNum;
    };
    union {
        uint32_t nRights[100];
        uint32_t rights[100];
    };
    union {
        char szMemo[32];
        char memo[32];
    };
    union {
        uint32_t nExtFlag;
        uint32_t dwFouctionMask;
    };
    uint8_t byReserved[32];
};
static_assert(sizeof(_USER_INFO_EX) == 512, "_USER_INFO_EX layout");

struct _USER_INFO_NEW {
    uint32_t dwSize;  // 4436
    union {
        uint32_t nID;
        uint32_t dwID;
    };
    union {
        uint32_t nGroupID;
        uint32_t dwGroupID;
    };
    union {
        char szName[128];
        char name[128];
    };
    union {
        char szPassword[128];
        char passWord[128];
    };
    union {
        uint32_t nRightCount;
        uint32_t dwRightNum;
    };
    union {
        uint32_t nRights[1024];
        uint32_t rights[1024];
    };
    union {
        char szMemo[32];
        char memo[32];
    };
    union {
        uint32_t nExtFlag;
        uint32_t dwFouctionMask;
    };
    union {
        uint8_t byReserved[32];
        uint8_t byReserve[32];
    };
};
static_assert(sizeof(_USER_INFO_NEW) == 4436, "_USER_INFO_NEW layout");

struct USER_INFO_NEW_BAK {
    uint32_t dwSize;  // 1620
    union {
        uint32_t nID;
        uint32_t dwID;
    };
    union {
        uint32_t nGroupID;
        uint32_t dwGroupID;
    };
    union {
        char szName[128];
        char name[128];
    };
    union {
        char szPassword[128];
        char passWord[128];
    };
    union {
        uint32_t nRightCount;
        uint32_t dwRightNum;
    };
    union {
        uint32_t nRights[320];
        uint32_t rights[320];
    };
    union {
        char szMemo[32];
        char memo[32];
    };
    union {
        uint32_t nExtFlag;
        uint32_t dwFouctionMask;
    };
    union {
        uint8_t byReserved[32];
        uint8_t byReserve[32];
    };
};
static_assert(sizeof(USER_INFO_NEW_BAK) == 1620, "USER_INFO_NEW_BAK layout");
