// Public records of traffic and parking controls through CLIENT_ControlDevice:
// a barrier (strobe) opened for a plate (263), closed (412) or forbidden to
// open for a time (262), and the order states of parking lanes (413).
// Applications pass these records (each begins with dwSize, the size of the
// caller's version), so their layouts are fixed (little-endian, LP64) and
// pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

struct tagNET_CTRL_OPEN_STROBE {
    uint32_t dwSize;
    int32_t nChannelID;
    char szPlateNumber[64];
};
static_assert(sizeof(tagNET_CTRL_OPEN_STROBE) == 72, "tagNET_CTRL_OPEN_STROBE layout");
struct tagNET_CTRL_CLOSE_STROBE {
    uint32_t dwSize;
    int32_t nChannelID;
};
static_assert(sizeof(tagNET_CTRL_CLOSE_STROBE) == 8, "tagNET_CTRL_CLOSE_STROBE layout");
struct tagNET_CTRL_FORBID_OPEN_STROBE {
    uint32_t dwSize;
    int32_t nChannelID;
    int32_t nForbidTime;  // the device's unit
};
static_assert(sizeof(tagNET_CTRL_FORBID_OPEN_STROBE) == 12, "tagNET_CTRL_FORBID_OPEN_STROBE layout");

// Order state of a parking lane: 1 "Free", 2 "Ordered".
enum tagEM_NET_ORDER_STATE : int32_t {
    EM_NET_ORDER_STATE_UNKNOWN = 0,
    EM_NET_ORDER_STATE_FREE = 1,
    EM_NET_ORDER_STATE_ORDERED = 2,
};
struct tagNET_ORDER_STATE_INFO {
    uint32_t dwSize;
    uint32_t nLane;
    tagEM_NET_ORDER_STATE emOrderState;
};
static_assert(sizeof(tagNET_ORDER_STATE_INFO) == 12, "tagNET_ORDER_STATE_INFO layout");
struct tagNET_CTRL_SET_ORDER_STATE {
    uint32_t dwSize;
    tagNET_ORDER_STATE_INFO* pstuStateInfo;  // entries at their own dwSize
    int32_t nStateNum;
};
static_assert(offsetof(tagNET_CTRL_SET_ORDER_STATE, nStateNum) == 16, "tagNET_CTRL_SET_ORDER_STATE layout");
static_assert(sizeof(tagNET_CTRL_SET_ORDER_STATE) == 24, "tagNET_CTRL_SET_ORDER_STATE layout");

// Ending a parking-space data subscription: the attachment handle it gave.
struct tagNET_IN_DETACH_PARKINGSPACE {
    uint32_t dwSize;
    int32_t nReserved;  // not read
    void* lAttachHandle;
};
static_assert(offsetof(tagNET_IN_DETACH_PARKINGSPACE, lAttachHandle) == 8, "tagNET_IN_DETACH_PARKINGSPACE layout");
static_assert(sizeof(tagNET_IN_DETACH_PARKINGSPACE) == 16, "tagNET_IN_DETACH_PARKINGSPACE layout");
struct tagNET_OUT_DETACH_PARKINGSPACE {
    uint32_t dwSize;
};
static_assert(sizeof(tagNET_OUT_DETACH_PARKINGSPACE) == 4, "tagNET_OUT_DETACH_PARKINGSPACE layout");

// --- parking controllers (417 LED, 418 IC-card import, 419 IC-card sync,
// 422 free spaces) -------------------------------------------------------------

// The LED display: emLEDSpeed 0 slow, 1 normal, 2 high; the display text.
struct tagNET_CTRL_ECK_LED_SET_PARAM {
    uint32_t dwSize;
    int32_t emLEDSpeed;
    int32_t nCount;
    char szCustomData[512];
};
static_assert(sizeof(tagNET_CTRL_ECK_LED_SET_PARAM) == 524, "tagNET_CTRL_ECK_LED_SET_PARAM layout");

// One IC card: emCardType 2 temporary, 3 long-term, 4 admin, 5 blacklisted.
struct tagNET_ECK_IC_CARD {
    uint32_t dwSize;
    uint32_t nCardNum;
    int32_t emCardType;
};
static_assert(sizeof(tagNET_ECK_IC_CARD) == 12, "tagNET_ECK_IC_CARD layout");

// IC cards imported: the first nCount of at most 50.
struct tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM {
    uint32_t dwSize;
    int32_t nCount;
    tagNET_ECK_IC_CARD stuCards[50];
};
static_assert(sizeof(tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM) == 608, "tagNET_CTRL_ECK_IC_CARD_IMPORT_PARAM layout");

struct tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM {
    uint32_t dwSize;
    int32_t nCount;
};
static_assert(sizeof(tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM) == 8, "tagNET_CTRL_ECK_SYNC_IC_CARD_PARAM layout");

// The free spaces shown on the screens: the first nScreenNum of at most 8.
struct tagNET_CTRL_ECK_SET_PARK_INFO_PARAM {
    uint32_t dwSize;
    int32_t nScreenNum;
    int32_t nScreenIndex[8];
    int32_t nFreeParkNum[8];
};
static_assert(sizeof(tagNET_CTRL_ECK_SET_PARK_INFO_PARAM) == 72, "tagNET_CTRL_ECK_SET_PARK_INFO_PARAM layout");
