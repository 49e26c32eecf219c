// Records of the converter's storage configurations: storage points, RAID
// arrays, storage device groups, record-to-group assignments, network storage
// servers, the storage device lists, the storage services and burning.
// Layouts are fixed (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_cfg.h"
#include "netsdk/include/qxconfigsdk_network.h"  // tagCFG_NAS_LEGACY_SETTINGS, the older form

// ---------------------------------------------------------------------------
// Storage points

enum EM_STORAGEPOINT_TYPE : int32_t {
    // Values run without gaps from 0: six record types, then the six snapshot types in the same
    // order. A snapshot value is its record value plus 6, so ALARM_RECORD is 3 and ALARM_SNAPSHOT
    // is 9. A new type inserted in the middle would break that and renumber the values after it.
    EM_STORAGEPOINT_TYPE_TIMING_RECORD = 0,
    EM_STORAGEPOINT_TYPE_MANUAL_RECORD,
    EM_STORAGEPOINT_TYPE_VIDEO_DETECT_RECORD,
    EM_STORAGEPOINT_TYPE_ALARM_RECORD,
    EM_STORAGEPOINT_TYPE_CARD_RECORD,
    EM_STORAGEPOINT_TYPE_EVENT_RECORD,
    EM_STORAGEPOINT_TYPE_TIMING_SNAPSHOT,
    EM_STORAGEPOINT_TYPE_MANUAL_SNAPSHOT,
    EM_STORAGEPOINT_TYPE_VIDEO_DETECT_SNAPSHOT,
    EM_STORAGEPOINT_TYPE_ALARM_SNAPSHOT,
    EM_STORAGEPOINT_TYPE_CARD_SNAPSHOT,
    EM_STORAGEPOINT_TYPE_EVENT_SNAPSHOT,
};

// One storage point; dwSize is the entry's size in bytes (size-versioned).
struct tagCFG_STORAGEPOINT_ENTRY {
    uint32_t dwSize;
    int32_t emStoragePointType;
    int8_t nLocal;
    char szCompressServer[256];  // "RealtimeCompress"
    char szRedundantServer[256];
    char szRemoteServer[256];
    // The three server names end at byte 777, so this flag sits there and two padding bytes follow
    // before nAutoSyncRange at 780.
    uint8_t bAutoSync;
    int32_t nAutoSyncRange;
    uint8_t bLocalEmergency;
    int32_t nCompressBefore;
};
static_assert(offsetof(tagCFG_STORAGEPOINT_ENTRY, nAutoSyncRange) == 780, "tagCFG_STORAGEPOINT_ENTRY layout");
static_assert(sizeof(tagCFG_STORAGEPOINT_ENTRY) == 792, "tagCFG_STORAGEPOINT_ENTRY layout");

// Entries lie inline at a fixed stride of 792 bytes, whatever dwSize each one carries.
// nStoragePointNum can describe at most 32 of them.
struct tagCFG_RECORDTOSTORAGEPOINT_INFO {
    int32_t nStoragePointNum;
    tagCFG_STORAGEPOINT_ENTRY stStoragePoints[32];
};
static_assert(sizeof(tagCFG_RECORDTOSTORAGEPOINT_INFO) == 4 + 32 * 792, "tagCFG_RECORDTOSTORAGEPOINT_INFO layout");

// ---------------------------------------------------------------------------
// Storage device groups and record-to-group

struct tagCFG_STORAGE_DEV_GROUP {
    char szGroupName[32];
    // Each member value is one byte, so it lies in 0 .. 255. Copying the record copies only the
    // pointer, and both copies then share the caller's buffer.
    uint8_t* pMembers;  // the caller's buffer of nMaxMember values
    int32_t nMaxMember;
    // This is the device's count, not the buffer's room, so a loop over pMembers needs the smaller
    // of this and nMaxMember as its bound.
    int32_t nRetMember;  // members the device reported
    int32_t nIndex;
};
static_assert(offsetof(tagCFG_STORAGE_DEV_GROUP, pMembers) == 32, "tagCFG_STORAGE_DEV_GROUP layout");
// The fields end at byte 52; the 8-byte alignment of pMembers rounds the size up to 56.
static_assert(sizeof(tagCFG_STORAGE_DEV_GROUP) == 56, "tagCFG_STORAGE_DEV_GROUP layout");

struct tagCFG_RECORD_TO_GROUP {
    int32_t nChannel;  // from 0
    uint8_t bEnable;
    char szGroupName[32];
    int32_t nIndex;
};
static_assert(sizeof(tagCFG_RECORD_TO_GROUP) == 44, "tagCFG_RECORD_TO_GROUP layout");

// ---------------------------------------------------------------------------
// Network storage

struct tagCFG_NAS_SERVER {
    uint8_t bEnable;
    char szName[128];
    int32_t nProtocol;  // 0 "FTP", 1 "SMB", 2 "ISCSI", 3 "NFS"
    char szAddress[256];
    int32_t nPort;
    char szUserName[64];
    char szPassword[64];
    char szDirectory[128];
    int32_t nCharEncoding;  // 0 "UTF-8", 1 "GB2312"
    uint32_t nTimeOut;
    uint32_t nStreamID;
    // This type comes from another header. Between byte 664 and the 256 bytes of szSubDirectory
    // there are 40 bytes for it and nCloudProtocol, so a change of its size trips the size check
    // below.
    tagCFG_NET_TIME_EX stuUpdateTime;
    int32_t nCloudProtocol;  // 0 none, 1 "BaiduCloud", 2 "GoogleDrive", 3 "Dropbox"
    char szSubDirectory[256];
};
static_assert(offsetof(tagCFG_NAS_SERVER, nProtocol) == 132, "tagCFG_NAS_SERVER layout");
static_assert(sizeof(tagCFG_NAS_SERVER) == 960, "tagCFG_NAS_SERVER layout");

struct tagCFG_NAS_GROUP_INFO {
    // Tells which half of the record to read: with 1 the servers in stuNasServer, counted by
    // nNasServerNum, with 0 stuNasOld. Check it before using either.
    int32_t nNasType;  // 1: the list form was read; 0: the older form
    tagCFG_NAS_LEGACY_SETTINGS stuNasOld;
    int32_t nNasServerNum;
    tagCFG_NAS_SERVER stuNasServer[16];
};
// Written with sizeof because the older record is defined in the network header. The check also
// proves that no padding lies between that record and the server count.
static_assert(offsetof(tagCFG_NAS_GROUP_INFO, nNasServerNum) == 4 + sizeof(tagCFG_NAS_LEGACY_SETTINGS),
              "tagCFG_NAS_GROUP_INFO layout");

// ---------------------------------------------------------------------------
// Storage device lists

struct tagCFG_IPS_SERVER_STATE {
    int32_t nSupportServerNum;
    char szSupportServer[16][128];
    int32_t nSubServerNum;
    char szSubServer[16][128];
    // The position in the array identifies the service, so reordering or inserting one changes the
    // meaning of the later bytes.
    uint8_t byStatus[17];  // CMS, DMS, MTS, SS, RMS, DBR, Svrd, DataBase ... iScsi
};
// The closing 3 is tail padding: the status bytes end at 4121 and int32_t alignment rounds the
// size to 4124.
static_assert(sizeof(tagCFG_IPS_SERVER_STATE) == 4 + 2048 + 4 + 2048 + 17 + 3, "tagCFG_IPS_SERVER_STATE layout");

struct tagCFG_HARDDISK_ENTRY {
    int32_t nChannel;
    int32_t nCapacity;
    uint8_t byStatus;
    uint8_t byUsedStatus;
    uint8_t byHotBack;
    char szRaidName[128];
    char szType[32];
    int32_t nTank;
    int32_t nRemainSpace;
};
// The three status bytes end at 11 and the two names at 171, which leaves one padding byte before
// nTank.
static_assert(offsetof(tagCFG_HARDDISK_ENTRY, nTank) == 172, "tagCFG_HARDDISK_ENTRY layout");
static_assert(sizeof(tagCFG_HARDDISK_ENTRY) == 180, "tagCFG_HARDDISK_ENTRY layout");

struct tagCFG_HARDDISK_TANK {
    char szName[128];
    int32_t nDiskNum;
    tagCFG_HARDDISK_ENTRY stuDisks[32];
};
static_assert(sizeof(tagCFG_HARDDISK_TANK) == 132 + 32 * 180, "tagCFG_HARDDISK_TANK layout");

// Everything is held inline: a tank takes 5892 bytes and the list 4 + 16 * 5892 = 94276, which is
// a lot for a stack variable.
struct tagCFG_HARDDISK_TANK_LIST {
    int32_t nTankNum;
    tagCFG_HARDDISK_TANK stuTanks[16];
};

struct tagCFG_RAID_GROUP_ENTRY {
    char szName[128];
    uint8_t byType;
    // Repeats the first status for callers that want a single value; byStatusList has room for 16.
    uint8_t byStatus;  // element 0 of "Status"
    uint8_t byStatusCount;
    // Members are numbers here, while a storage pool lists its members as text.
    int32_t nMember[256];
    int32_t nMemberNum;
    int32_t nCapacity;
    int32_t nTank;
    int32_t nRemainSpace;
    uint8_t byStatusList[16];
};
static_assert(offsetof(tagCFG_RAID_GROUP_ENTRY, nMember) == 132, "tagCFG_RAID_GROUP_ENTRY layout");
static_assert(sizeof(tagCFG_RAID_GROUP_ENTRY) == 132 + 1024 + 16 + 16, "tagCFG_RAID_GROUP_ENTRY layout");

// Sixteen inline entries of 1188 bytes and the count make 19012 bytes.
struct tagCFG_RAID_GROUP_LIST {
    int32_t nRaidNum;
    tagCFG_RAID_GROUP_ENTRY stuRaids[16];
};

struct tagCFG_STORAGE_POOL {
    char szName[128];
    int32_t nMemberNum;
    char szMember[16][128];
    int32_t nUsed;
    int32_t nCapacity;
    int32_t nStatus;
    int32_t nTank;
};
static_assert(sizeof(tagCFG_STORAGE_POOL) == 132 + 2048 + 16, "tagCFG_STORAGE_POOL layout");

struct tagCFG_STORAGE_POOL_LIST {
    int32_t nPoolNum;
    tagCFG_STORAGE_POOL stuPools[16];
};

struct tagCFG_STORAGE_POSITION {
    char szName[128];
    char szStoragePoolName[128];
    int32_t nUsed;
    int32_t nCapacity;
    uint8_t byStatus;
};
// The fields end at byte 265, and three bytes of tail padding keep the next array element aligned.
static_assert(sizeof(tagCFG_STORAGE_POSITION) == 268, "tagCFG_STORAGE_POSITION layout");

struct tagCFG_STORAGE_POSITION_LIST {
    int32_t nPositionNum;
    tagCFG_STORAGE_POSITION stuPositions[16];
};

// ---------------------------------------------------------------------------
// Storage services

struct tagCFG_REMOTE_STORAGE_LIMIT {
    char szName[128];
    int32_t nFileLength;
    int32_t nInterval;
    // One flat array with 14 sections per channel: nMaxChannel 4 needs 56 sections. Each of the 16
    // limits in a group has a pointer and a channel count of its own.
    tagCFG_TIME_SECTION* pstuTimeSection;  // the caller's: nMaxChannel × 7 days × 2 sections
    int32_t nMaxChannel;
    int32_t nRetChannel;
};
static_assert(offsetof(tagCFG_REMOTE_STORAGE_LIMIT, pstuTimeSection) == 136, "tagCFG_REMOTE_STORAGE_LIMIT layout");
static_assert(sizeof(tagCFG_REMOTE_STORAGE_LIMIT) == 152, "tagCFG_REMOTE_STORAGE_LIMIT layout");

struct tagCFG_REMOTE_STORAGE_LIMIT_GROUP {
    tagCFG_REMOTE_STORAGE_LIMIT stuRemoteStorageLimit[16];
    int32_t nLimitCount;
};
// The last 8 bytes are the 4-byte nLimitCount and 4 bytes of padding, forced by the pointers
// inside the limits.
static_assert(sizeof(tagCFG_REMOTE_STORAGE_LIMIT_GROUP) == 16 * 152 + 8, "tagCFG_REMOTE_STORAGE_LIMIT_GROUP layout");

struct tagCFG_SPECIAL_DIRECTORY_DEFINE {
    char szBackgroudImageDirectory[260];
    char szWindowIconDirectory[260];
    char szEventVoiceDirectory[260];
};
static_assert(sizeof(tagCFG_SPECIAL_DIRECTORY_DEFINE) == 780, "tagCFG_SPECIAL_DIRECTORY_DEFINE layout");

struct tagCFG_LOG_SERVICE_CAPS {
    int32_t nMaxSize;
    int32_t nMaxPageSize;
    uint8_t bSupportStartNo;
    uint8_t bSupportTypeFilter;
    uint8_t bSupportTimeFilter;
};
static_assert(sizeof(tagCFG_LOG_SERVICE_CAPS) == 12, "tagCFG_LOG_SERVICE_CAPS layout");

// ---------------------------------------------------------------------------
// Burning

struct tagCFG_BURN_RECORD_FORMAT {
    char szRecordPack[260];
};
static_assert(sizeof(tagCFG_BURN_RECORD_FORMAT) == 260, "tagCFG_BURN_RECORD_FORMAT layout");

struct tagCFG_MULTIBURN_INFO {
    uint8_t bEnable;
    uint8_t bDataCheck;
    char szDataCheckSpeed[260];
};
// Only byte-sized members, so there is no padding and the size is the plain sum 1 + 1 + 260.
static_assert(sizeof(tagCFG_MULTIBURN_INFO) == 262, "tagCFG_MULTIBURN_INFO layout");

struct tagCFG_BURN_MANAGER_CAPS {
    uint8_t bSupportMultiBurn;
    int32_t nMultiBurnGroups;
};
static_assert(sizeof(tagCFG_BURN_MANAGER_CAPS) == 8, "tagCFG_BURN_MANAGER_CAPS layout");

struct tagCFG_BURNPLAN_SESSION {
    int32_t nSessionId;
    int32_t nDevicesNum;
    int32_t nDevices[32];
    int32_t nChannelsNum;
    int32_t nChannels[32];
    // A numeric code, unlike szRecordPack in tagCFG_BURN_RECORD_FORMAT, which keeps the format as
    // text.
    int32_t emRecordPack;  // 0 "UNKNOWN", 1 "QXAV", 2 "PS", 3 "ASF", 4 "MP4", 5 "TS"
    int32_t emMode;        // 0 "Unknown", 1 "Sync", 2 "Turn", 3 "Cycle"
    tagCFG_NET_TIME stuStarttime;
};
// The fields before stuStarttime take 276 bytes, so the check holds only while tagCFG_NET_TIME
// fills the remaining 28.
static_assert(sizeof(tagCFG_BURNPLAN_SESSION) == 304, "tagCFG_BURNPLAN_SESSION layout");

// nSessionNum counts the sessions in use, at most 32; within each one, nDevicesNum and
// nChannelsNum bound their own arrays of 32.
struct tagCFG_BURNPLAN_INFO {
    int32_t nSessionNum;
    tagCFG_BURNPLAN_SESSION stuSessions[32];
};
static_assert(sizeof(tagCFG_BURNPLAN_INFO) == 4 + 32 * 304, "tagCFG_BURNPLAN_INFO layout");
