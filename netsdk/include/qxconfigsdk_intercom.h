// Public records of the converter's video intercom configurations: building
// numbering, call numbering, dialling rules, forwarding of unanswered calls,
// device lists, the talk phone settings and shortcut calls. Flags are one
// byte holding 0 or 1; integers are 32-bit signed unless noted; texts are
// zero-terminated in fixed arrays. The device list and the shortcut calls
// point at arrays the caller owns. Layouts are fixed (LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_cfg.h"

struct tagCFG_BUILDING_NUMBERING {
    char szIssueNumber[16];
    char szSectionNumber[16];
    char szBuildingNumber[16];
    char szBuildingUnitNumber[16];
    char szSectionUnitNumber[16];
    int32_t nUnitFloorNumber;
    int32_t nFloorPerRoomNumber;
    uint8_t bCreateRoom;
    int32_t emSystemType;  // 1 or 2 as the device sends them, else 0
};
static_assert(sizeof(tagCFG_BUILDING_NUMBERING) == 96, "tagCFG_BUILDING_NUMBERING layout");

struct tagCFG_BUILDING_EXTERNAL_NUMBERING {
    int32_t nFloorCount;
    int32_t nRoomCount;
    int32_t nBeginNumberCount;  // 0 to 128
    char szBeginNumber[128][16];
    int32_t nTotalBuildingNumber;
    int32_t nBuildingPerUintNumber;
};
static_assert(sizeof(tagCFG_BUILDING_EXTERNAL_NUMBERING) == 12 + 2048 + 8, "tagCFG_BUILDING_EXTERNAL_NUMBERING layout");

struct tagCFG_VT_NOANSWER_FORWARD_GROUP {
    char szRoomNumber[32];
    int32_t nForwardNumberCount;  // 0 to 8
    char szForwardNumbers[32][64];
};
static_assert(sizeof(tagCFG_VT_NOANSWER_FORWARD_GROUP) == 36 + 2048, "tagCFG_VT_NOANSWER_FORWARD_GROUP layout");

struct tagCFG_VT_NOANSWER_FORWARD_SET {
    uint8_t bEnable;
    int32_t nGroupCount;  // 0 to 32
    tagCFG_VT_NOANSWER_FORWARD_GROUP stuGroups[32];
};
static_assert(sizeof(tagCFG_VT_NOANSWER_FORWARD_SET) == 8 + 32 * 2084, "tagCFG_VT_NOANSWER_FORWARD_SET layout");

struct tagCFG_VTO_CALL_NUMBERING {
    uint8_t bAreaEnable;
    char szAreaNumber[32];
    uint8_t bMiddleNumberCallEnable;
    char szVTHMiddleNumberPrefix[16];
    char szVTHLongNumberPrefix[32];
    char szVTOShortNumber[16];
    char szVTOMiddleNumberPrefix[16];
    char szVTOLongNumbrPrefix[32];
    char szVTSLongNumber[32];
    char szVillaCallVTHNum[32];
};
static_assert(sizeof(tagCFG_VTO_CALL_NUMBERING) == 210, "tagCFG_VTO_CALL_NUMBERING layout");

struct tagCFG_DIAL_RULE_SET {
    uint8_t bBuildingModeEnable;
    uint8_t bUnitModeEnable;
    uint8_t bExtentionModeEnable;
    char chSeperator;  // 0: none
    uint8_t byReserved[3];
};
static_assert(sizeof(tagCFG_DIAL_RULE_SET) == 7, "tagCFG_DIAL_RULE_SET layout");

struct tagCFG_DEV_LIST {
    char szDevType[128];
    char szDevName[128];
    char szIP[256];
    int32_t nPort;
    char szUserName[64];
    char szPassWord[64];
    char szDevID[128];
    char szParentID[128];
};
static_assert(sizeof(tagCFG_DEV_LIST) == 900, "tagCFG_DEV_LIST layout");

struct tagCFG_DEV_LIST_SET {
    tagCFG_DEV_LIST* pstuDevList;  // caller-owned
    uint32_t nMaxCount;            // entries the array holds; packing: entries written
    uint32_t nRetCount;            // entries the device listed (may exceed the capacity)
};
static_assert(sizeof(tagCFG_DEV_LIST_SET) == 16, "tagCFG_DEV_LIST_SET layout");

struct tagCFG_TALK_TIME_LIMIT {
    int32_t nMaxRingingTime;
    int32_t nMaxConnectingTime;
};
static_assert(sizeof(tagCFG_TALK_TIME_LIMIT) == 8, "tagCFG_TALK_TIME_LIMIT layout");

struct tagCFG_VIDEO_TALK_PHONE_SETTINGS {
    char szRingFile[260];
    int32_t nRingVolume;
    int32_t nTalkVolume;
    tagCFG_NET_TIME stuDisableRingStartTime;
    tagCFG_NET_TIME stuDisableRingEndTime;
    tagCFG_TALK_TIME_LIMIT stuTimeLimit[3];
    int32_t nMaxMonitorTime;
    int32_t nMaxRecordTime;
    uint8_t bSnapEnable;
};
static_assert(sizeof(tagCFG_VIDEO_TALK_PHONE_SETTINGS) == 260 + 8 + 56 + 24 + 12,
              "tagCFG_VIDEO_TALK_PHONE_SETTINGS layout");

struct tagCFG_SHORTCUT_CALL {
    char szCallNumber[64];
    int32_t emPositionType;  // 0 none, 1 "Supermarket" .. 5 "Custom"
};
static_assert(sizeof(tagCFG_SHORTCUT_CALL) == 68, "tagCFG_SHORTCUT_CALL layout");

struct tagCFG_SHORTCUT_CALL_INFO {
    int32_t nMaxNum;                          // entries the array holds
    tagCFG_SHORTCUT_CALL* pShortcutCallInfo;  // caller-owned
    int32_t nRetNum;                          // entries read; packing: entries written
};
static_assert(sizeof(tagCFG_SHORTCUT_CALL_INFO) == 24, "tagCFG_SHORTCUT_CALL_INFO layout");
