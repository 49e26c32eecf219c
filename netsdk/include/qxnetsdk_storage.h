// Storage devices and burners: the records of CLIENT_ControlDevice 225 (hot
// spares), 231 (format a partition), 232 (eject), 233 (load), 234 (close a
// burner's door) and 235 (eject a burner's disc).
//
// A record with dwSize holds the size of the record as the caller compiled
// it; the SDK copies only the members that both its own and the caller's
// size cover. Pointer texts belong to the caller.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_api.h"

struct tagQX_FORMAT_PATITION {
    uint32_t dwSize;
    const char* pszStorageName;
    const char* pszPatitionName;
};
static_assert(sizeof(tagQX_FORMAT_PATITION) == 24, "tagQX_FORMAT_PATITION layout");
static_assert(offsetof(tagQX_FORMAT_PATITION, pszPatitionName) == 16, "tagQX_FORMAT_PATITION layout");

struct tagQX_EJECT_STORAGE_DEVICE {
    uint32_t dwSize;
    const char* pszStorageName;
};
static_assert(sizeof(tagQX_EJECT_STORAGE_DEVICE) == 16, "tagQX_EJECT_STORAGE_DEVICE layout");

struct tagQX_LOAD_STORAGE_DEVICE {
    uint32_t dwSize;
    const char* pszStorageName;
};
static_assert(sizeof(tagQX_LOAD_STORAGE_DEVICE) == 16, "tagQX_LOAD_STORAGE_DEVICE layout");

// One hot-spare order: "Enable" (any letter case) makes the storage device a
// hot spare, any other action clears it; "Global" scope a global spare.
struct _CTRL_SPARE_DISK_INFO {
    char szAction[16];
    char szScope[16];
    char szName[16];
    int32_t nSequence;
    const char* pszStorageName;
    char reserved[64];
};
static_assert(sizeof(_CTRL_SPARE_DISK_INFO) == 128, "_CTRL_SPARE_DISK_INFO layout");
static_assert(offsetof(_CTRL_SPARE_DISK_INFO, pszStorageName) == 56, "_CTRL_SPARE_DISK_INFO layout");

// Type 225: the orders, at most 32 of them are carried out.
constexpr int QX_MAX_SPARE_DISK = 32;
struct _CTRL_SPARE_DISK_INFO_A {
    int32_t nSparediskNum;
    _CTRL_SPARE_DISK_INFO stuSpareDiskInfo[QX_MAX_SPARE_DISK];
};
static_assert(sizeof(_CTRL_SPARE_DISK_INFO_A) == 8 + 32 * 128, "_CTRL_SPARE_DISK_INFO_A layout");

// Types 234 and 235: bResult is written back (the door or eject request's
// success, also when it failed); bSafeEject ejects through the burner manager.
struct tagNET_CTRL_BURNERDOOR {
    uint32_t dwSize;
    const char* szBurnerName;
    uint8_t bResult;
    uint8_t bSafeEject;
};
static_assert(sizeof(tagNET_CTRL_BURNERDOOR) == 24, "tagNET_CTRL_BURNERDOOR layout");
static_assert(offsetof(tagNET_CTRL_BURNERDOOR, bSafeEject) == 17, "tagNET_CTRL_BURNERDOOR layout");
