// Further records of CLIENT_QueryDevState and CLIENT_ControlDevice: alarm
// sub-system and fault states, defence states, the code-ID list of the
// low-rate wireless network, lock versions, door status, matrix status and
// two small control records. Every record that starts with dwSize is
// versioned: dwSize holds the size of the caller's version. LP64 layouts,
// pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"

// State types of this header.
enum QX_DEVSTATE_TYPE_EXT : int32_t {
    QX_DEVSTATE_DOOR_STATUS = 345,          // tagNET_DOOR_STATUS_INFO
    QX_DEVSTATE_MATRIX_STATUS = 768,        // QXDEV_MATRIX_STATUS
    QX_DEVSTATE_SUBSYSTEM_STATE = 5477,     // tagNET_ALARM_SUBSYSTEM_STATE
    QX_DEVSTATE_ALARM_FAULT_STATE = 5478,   // tagNET_ALARM_FAULT_STATE_INFO
    QX_DEVSTATE_DEFENCE_STATE = 5479,       // tagNET_DEFENCE_STATE_INFO
    QX_DEVSTATE_CODEID_COUNT = 5484,        // tagNET_GET_CODEID_COUNT
    QX_DEVSTATE_CODEID_LIST = 5485,         // tagNET_GET_CODEID_LIST
    QX_DEVSTATE_RECORDSET_EX = 5490,        // tagNET_CTRL_RECORDSET_PARAM (cards)
    QX_DEVSTATE_ACCESS_LOCK_VER = 5491,     // tagNET_ACCESS_LOCK_VER
};

// The states of an alarm sub-system (up to 8).
struct tagNET_ALARM_SUBSYSTEM_STATE {
    uint32_t dwSize;
    int32_t nStateCount;
    int32_t emState[8];
};
static_assert(sizeof(tagNET_ALARM_SUBSYSTEM_STATE) == 40, "tagNET_ALARM_SUBSYSTEM_STATE layout");

struct tagNET_IN_ALARM_FAULT_STATE {
    uint32_t dwSize;
    int32_t nValue;
};
static_assert(sizeof(tagNET_IN_ALARM_FAULT_STATE) == 8, "tagNET_IN_ALARM_FAULT_STATE layout");

// The fault state: a value and five lists, each a count and its values.
struct tagNET_OUT_ALARM_FAULT_STATE {
    uint32_t dwSize;
    int32_t nValue;
    int32_t nList1Count;
    int32_t nList1[4];
    int32_t nList2Count;
    int32_t nList2[256];
    int32_t nList3Count;
    int32_t nList3[256];
    int32_t nList4Count;
    int32_t nList4[128];
    int32_t nList5Count;
    int32_t nList5[128];
};
static_assert(sizeof(tagNET_OUT_ALARM_FAULT_STATE) == 3116, "tagNET_OUT_ALARM_FAULT_STATE layout");

struct tagNET_ALARM_FAULT_STATE_INFO {
    uint32_t dwSize;
    tagNET_IN_ALARM_FAULT_STATE stuIn;
    tagNET_OUT_ALARM_FAULT_STATE stuOut;
};
static_assert(offsetof(tagNET_ALARM_FAULT_STATE_INFO, stuOut) == 12, "tagNET_ALARM_FAULT_STATE_INFO layout");
static_assert(sizeof(tagNET_ALARM_FAULT_STATE_INFO) == 3128, "tagNET_ALARM_FAULT_STATE_INFO layout");

// Defence areas asked for and their states.
struct tagNET_IN_DEFENCE_STATE_INFO {
    uint32_t dwSize;
    int32_t nDefenceCount;
    int32_t nDefence[128];
};
struct tagNET_OUT_DEFENCE_STATE_INFO {
    uint32_t dwSize;
    int32_t nDefenceStateCount;
    int32_t emDefenceState[128];
};
struct tagNET_DEFENCE_STATE_INFO {
    uint32_t dwSize;
    tagNET_IN_DEFENCE_STATE_INFO stuIn;
    tagNET_OUT_DEFENCE_STATE_INFO stuOut;
};
static_assert(sizeof(tagNET_IN_DEFENCE_STATE_INFO) == 520, "tagNET_IN_DEFENCE_STATE_INFO layout");
static_assert(sizeof(tagNET_DEFENCE_STATE_INFO) == 1044, "tagNET_DEFENCE_STATE_INFO layout");

// One code of the low-rate wireless network.
struct tagNET_CODEID_INFO {
    uint32_t dwSize;
    int32_t nValueA;
    int32_t nValueB;
    char szCode[8];
    bool bCodeFlag;
};
static_assert(offsetof(tagNET_CODEID_INFO, bCodeFlag) == 20, "tagNET_CODEID_INFO layout");
static_assert(sizeof(tagNET_CODEID_INFO) == 24, "tagNET_CODEID_INFO layout");

struct tagNET_GET_CODEID_COUNT {
    uint32_t dwSize;
    int32_t nCount;
};
static_assert(sizeof(tagNET_GET_CODEID_COUNT) == 8, "tagNET_GET_CODEID_COUNT layout");

// Codes from nStart, at most nQueryCount into pList (records at the stride
// of the first one's dwSize); nRetCount is what the device reported.
struct tagNET_GET_CODEID_LIST {
    uint32_t dwSize;
    int32_t nStart;
    int32_t nQueryCount;
    int32_t nRetCount;
    tagNET_CODEID_INFO* pList;
};
static_assert(offsetof(tagNET_GET_CODEID_LIST, pList) == 16, "tagNET_GET_CODEID_LIST layout");
static_assert(sizeof(tagNET_GET_CODEID_LIST) == 24, "tagNET_GET_CODEID_LIST layout");

// A code changed (control 421).
struct tagNET_CTRL_LOWRATEWPAN_MODIFY {
    uint32_t dwSize;
    tagNET_CODEID_INFO stuCodeIDInfo;
};
static_assert(sizeof(tagNET_CTRL_LOWRATEWPAN_MODIFY) == 28, "tagNET_CTRL_LOWRATEWPAN_MODIFY layout");

// A fingerprint captured at a door for a user (control 416).
struct tagNET_CTRL_CAPTURE_FINGER_PRINT {
    uint32_t dwSize;
    int32_t nChannelID;
    char szUserID[32];
};
static_assert(sizeof(tagNET_CTRL_CAPTURE_FINGER_PRINT) == 40, "tagNET_CTRL_CAPTURE_FINGER_PRINT layout");

// Whether talk is handed on (device mode).
struct tagNET_TALK_TRANSFER_PARAM {
    uint32_t dwSize;
    bool bTransfer;
};
static_assert(sizeof(tagNET_TALK_TRANSFER_PARAM) == 8, "tagNET_TALK_TRANSFER_PARAM layout");

// The version of a door's lock.
struct tagNET_IN_ACCESS_LOCK_VER {
    int32_t nChannel;
    uint8_t byReserved[128];
};
struct tagNET_OUT_ACCESS_LOCK_VER {
    char szVersion[32];
    int32_t nValues[6];
    uint8_t byReserved[512];
};
struct tagNET_ACCESS_LOCK_VER {
    uint32_t dwSize;
    tagNET_IN_ACCESS_LOCK_VER stuIn;
    tagNET_OUT_ACCESS_LOCK_VER stuOut;
};
static_assert(sizeof(tagNET_IN_ACCESS_LOCK_VER) == 132, "tagNET_IN_ACCESS_LOCK_VER layout");
static_assert(sizeof(tagNET_OUT_ACCESS_LOCK_VER) == 568, "tagNET_OUT_ACCESS_LOCK_VER layout");
static_assert(sizeof(tagNET_ACCESS_LOCK_VER) == 704, "tagNET_ACCESS_LOCK_VER layout");

// The status of a door.
struct tagNET_DOOR_STATUS_INFO {
    uint32_t dwSize;
    int32_t nChannel;
    int32_t emStateType;
};
static_assert(sizeof(tagNET_DOOR_STATUS_INFO) == 12, "tagNET_DOOR_STATUS_INFO layout");

// The status of a matrix device: up to 8 states, a value and up to 8 values.
struct QXDEV_MATRIX_STATUS {
    int32_t nStateCount;
    uint8_t byStates[8];
    int32_t nValue;
    uint8_t byReserved[64];
    int32_t nValueCount;
    int32_t nValues[8];
};
static_assert(offsetof(QXDEV_MATRIX_STATUS, nValueCount) == 80, "QXDEV_MATRIX_STATUS layout");
static_assert(sizeof(QXDEV_MATRIX_STATUS) == 116, "QXDEV_MATRIX_STATUS layout");
