// Records of CLIENT_ControlDevice for the older devices' commands and text
// setups: the vehicle Wi-Fi entries (210 add, 211 delete, 226 connect, 227
// disconnect), the address change (229), disks (2, 202), time spans (201,
// 208), short messages (219), storage groups (224) and the playback channels
// (241). The SDK never writes into them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"

// One Wi-Fi entry. nSafeType: 0 "OPEN ", 1 "RESTRICTE", 2 "WEP", 3 "WPA",
// 4 "WPA2", 5 "WPA-PSK", 6 "WPA2-PSK"; nEncryption: 0 "OPEN", 1 "TKIP",
// 2 "WEP", 3 "AES", 4 "NONE", 5 "AUTO", 6 "SHARED". Texts are read up to
// 127 characters.
struct tagQX_CTRL_VEHICLE_WIFI {
    char szSSID[128];
    int32_t nPriority;
    int32_t nSafeType;
    int32_t nEncryption;
    char szKey[128];
    char szHostIP[128];
    char szHostNetmask[128];
    char szHostGateway[128];
    int32_t bDhcp;
    uint8_t byWepIndex;
    uint8_t byReserved[3];
};
static_assert(sizeof(tagQX_CTRL_VEHICLE_WIFI) == 660, "tagQX_CTRL_VEHICLE_WIFI layout");

// The address change (229).
struct __QXCTRL_IPMODIFY_PARAM {
    uint32_t dwSize;
    char szIP[64];
    char szSubMask[16];
    char szGateWay[64];
    char szMac[40];
    char szDeviceType[32];
};
static_assert(sizeof(__QXCTRL_IPMODIFY_PARAM) == 220, "__QXCTRL_IPMODIFY_PARAM layout");

// A disk control (2). nAction goes to the device as the command's third
// value. When dwSize reaches past stuDisk, its bytes name the disk, the
// partition and the third index; otherwise the device's index of disk
// number nDisk is asked for first.
struct tagQX_CTRL_DISK {
    uint32_t dwSize;
    int32_t nDisk;
    int32_t nAction;
    struct {
        uint8_t bDisk;
        uint8_t bPartition;
        uint8_t bThird;
        uint8_t bReserved;
    } stuDisk;
};
static_assert(sizeof(tagQX_CTRL_DISK) == 16, "tagQX_CTRL_DISK layout");

// Partitioning a disk (202): bPartitionNum sizes of bSize for disk number bDisk.
struct tagQX_CTRL_DISK_PARTITION {
    uint8_t bPartitionNum;
    uint8_t bDisk;
    uint8_t bSize[32];
};
static_assert(sizeof(tagQX_CTRL_DISK_PARTITION) == 34, "tagQX_CTRL_DISK_PARTITION layout");

// One time span of 201 and 208: the channel, values A to E, a kind (4 has
// no marks) and, for 208, the record's flag.
struct tagQX_CTRL_TIME_SPAN {
    int32_t nChannel;
    int32_t nA;
    NET_TIME stStart;
    NET_TIME stEnd;
    int32_t nB;
    int32_t nC;
    uint8_t bKind;
    uint8_t bD;
    uint8_t bE;
    uint8_t bFlag;
};
static_assert(sizeof(tagQX_CTRL_TIME_SPAN) == 68, "tagQX_CTRL_TIME_SPAN layout");

// A batch of time spans for a backup device (208); nRecordNum entries
// follow the head (at most 1,024).
struct tagQX_CTRL_TIME_SPAN_BATCH {
    char szDeviceName[32];
    int32_t nRecordNum;
    tagQX_CTRL_TIME_SPAN stuRecords[1];
};
static_assert(offsetof(tagQX_CTRL_TIME_SPAN_BATCH, stuRecords) == 36, "tagQX_CTRL_TIME_SPAN_BATCH layout");

// A short message (219). For the type "Navigation" (any case) the message is
// stuNavigation, otherwise szContext. A coordinate is a direction letter and
// a value; a point holds two, and a point list ends at the first point whose
// letters are not both set.
struct tagQX_MSG_COORD {
    char cDirection;
    double dValue;
};
struct tagQX_MSG_POINT {
    tagQX_MSG_COORD stuFirst;
    tagQX_MSG_COORD stuSecond;
};
struct tagQX_MSG_NAVIGATION {
    char szText[64];
    int32_t nNumber;
    tagQX_MSG_COORD stuFirst;
    tagQX_MSG_COORD stuSecond;
    char szText2[64];
    char szText3[64];
    tagQX_MSG_POINT stuWayPoints[5];
    tagQX_MSG_POINT stuMorePoints[5];
};
struct tagQX_CTRL_SHORT_MESSAGE {
    char szPhoneNum[32];
    NET_TIME stuMsgTime;
    char szMsgType[32];
    char szContext[256];
    tagQX_MSG_NAVIGATION stuNavigation;
};
static_assert(sizeof(tagQX_MSG_COORD) == 16, "tagQX_MSG_COORD layout");
static_assert(sizeof(tagQX_MSG_NAVIGATION) == 552, "tagQX_MSG_NAVIGATION layout");

// A storage group (224): action and name texts, its numbers and 32 member
// disks.
struct tagQX_CTRL_STORAGE_GROUP {
    char szAction[32];
    char szName[32];
    int32_t nType;
    int32_t nStatus;
    int32_t nCapacity;
    int32_t nRemainSpace;
    int32_t nTank;
    int32_t nMembers[32];
};
static_assert(sizeof(tagQX_CTRL_STORAGE_GROUP) == 212, "tagQX_CTRL_STORAGE_GROUP layout");

// The channels a running multi-channel playback shows (241), counted from 0.
struct tagNET_CTRL_MULTIPLAYBACK_CHANNALES {
    uint32_t dwSize;
    long lPlayBackHandle;
    int32_t nChannels[64];
    int32_t nChannelNum;
};
static_assert(offsetof(tagNET_CTRL_MULTIPLAYBACK_CHANNALES, lPlayBackHandle) == 8, "layout");
static_assert(offsetof(tagNET_CTRL_MULTIPLAYBACK_CHANNALES, nChannelNum) == 272, "layout");
static_assert(sizeof(tagNET_CTRL_MULTIPLAYBACK_CHANNALES) == 280, "layout");

// Video analysis of a channel: start (238) and stop (239).
struct tagNET_CTRL_START_VIDEO_ANALYSE {
    uint32_t dwSize;
    int32_t nChannel;
};
struct tagNET_CTRL_STOP_VIDEO_ANALYSE {
    uint32_t dwSize;
    int32_t nChannel;
};
static_assert(sizeof(tagNET_CTRL_STOP_VIDEO_ANALYSE) == 8, "tagNET_CTRL_STOP_VIDEO_ANALYSE layout");

// The rain brush: one move (428), continuous moves at an interval (429),
// stop (430).
struct tagNET_CTRL_RAINBRUSH_MOVEONCE {
    uint32_t dwSize;
    int32_t nChannel;
};
struct tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY {
    uint32_t dwSize;
    int32_t nChannel;
    uint32_t nInterval;
};
struct tagNET_CTRL_RAINBRUSH_STOPMOVE {
    uint32_t dwSize;
    int32_t nChannel;
};
static_assert(sizeof(tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY) == 12, "tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY layout");
