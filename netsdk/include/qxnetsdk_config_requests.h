// Public records of the configuration-manager requests (deleting a
// configuration, listing configuration names, the multicast table, monitor
// wall composites, restoring defaults) and the request record of the
// fixed-name configuration converter. Applications pass these records, so
// their layouts are fixed (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Deleting a configuration ("configManager.deleteConfig")

struct tagNET_IN_DELETECFG {
    uint32_t dwSize;  // size of the caller's structure
    union {           // the configuration name, under either name
        const char* szCommand;
        const char* szCfgName;
    };
};
static_assert(offsetof(tagNET_IN_DELETECFG, szCommand) == 8, "tagNET_IN_DELETECFG layout");
static_assert(sizeof(tagNET_IN_DELETECFG) == 16, "tagNET_IN_DELETECFG layout");

// Bits of dwOptionMask: what the device says the deletion needs or caused.
enum : uint32_t {
    QX_CFG_OPTION_NEED_RESTART = 0x1,
    QX_CFG_OPTION_NEED_REBOOT = 0x2,
    QX_CFG_OPTION_WRITE_FILE_ERROR = 0x4,
    QX_CFG_OPTION_CAPS_NOT_SUPPORT = 0x8,
    QX_CFG_OPTION_VALIDATE_FAILED = 0x10,
};

struct tagNET_OUT_DELETECFG {
    uint32_t dwSize;
    int32_t nError;        // the device's status
    int32_t nRestart;      // the restart byte of the reply
    union {  // QX_CFG_OPTION_* bits of the reply's options, under either name
        uint32_t dwOptionMask;
        uint32_t nOptionMask;
    };
};
static_assert(offsetof(tagNET_OUT_DELETECFG, dwOptionMask) == 12, "tagNET_OUT_DELETECFG layout");
static_assert(sizeof(tagNET_OUT_DELETECFG) == 16, "tagNET_OUT_DELETECFG layout");

// ---------------------------------------------------------------------------
// Configuration member names ("configManager.getMemberNames")

// One name slot: the caller's buffer and its size.
struct tagCFG_MEMBER_NAME {
    uint32_t dwSize;   // set to the size of one slot
    char* pszName;     // the caller's buffer
    uint32_t nNameLen; // in: the buffer's size; out: bytes copied (the terminator included)
};
static_assert(offsetof(tagCFG_MEMBER_NAME, pszName) == 8, "tagCFG_MEMBER_NAME layout");
static_assert(sizeof(tagCFG_MEMBER_NAME) == 24, "tagCFG_MEMBER_NAME layout");

struct tagCFG_MEMBER_NAMES_OUT {
    uint32_t nMaxNameNum;  // slots the caller offers
    uint32_t nRetNameNum;  // slots filled
    tagCFG_MEMBER_NAME* pstNames;
};
static_assert(offsetof(tagCFG_MEMBER_NAMES_OUT, pstNames) == 8, "tagCFG_MEMBER_NAMES_OUT layout");
static_assert(sizeof(tagCFG_MEMBER_NAMES_OUT) == 16, "tagCFG_MEMBER_NAMES_OUT layout");

// ---------------------------------------------------------------------------
// Multicast table ("Multicast")

constexpr int QX_MAX_MULTICAST_NUM = 256;

struct tagCFG_MULTICAST_INFO {
    uint32_t dwSize;
    int32_t nStructSize;  // not written by the reader
    uint8_t bEnable;
    char szMulticastAddr[256];
    int32_t nPort;
    char szLocalAddr[256];
    int32_t nChannelID;
    int32_t nStreamType;  // StreamTypeStrToInt code
};
static_assert(offsetof(tagCFG_MULTICAST_INFO, szMulticastAddr) == 9, "tagCFG_MULTICAST_INFO layout");
static_assert(offsetof(tagCFG_MULTICAST_INFO, nPort) == 268, "tagCFG_MULTICAST_INFO layout");
static_assert(offsetof(tagCFG_MULTICAST_INFO, nStreamType) == 532, "tagCFG_MULTICAST_INFO layout");
static_assert(sizeof(tagCFG_MULTICAST_INFO) == 536, "tagCFG_MULTICAST_INFO layout");

struct tagCFG_MULTICASTS_INFO {
    uint32_t dwSize;
    tagCFG_MULTICAST_INFO stuMulticast[QX_MAX_MULTICAST_NUM];
    uint32_t nCount;
};
static_assert(offsetof(tagCFG_MULTICASTS_INFO, nCount) == 137220, "tagCFG_MULTICASTS_INFO layout");
static_assert(sizeof(tagCFG_MULTICASTS_INFO) == 137224, "tagCFG_MULTICASTS_INFO layout");

struct tagCFG_MULTICASTS_INFO_OUT {
    uint32_t dwSize;
    tagCFG_MULTICASTS_INFO stuTSMulticast;
    tagCFG_MULTICASTS_INFO stuRTPMulticast;
    tagCFG_MULTICASTS_INFO stuQXIIMulticast;
    tagCFG_MULTICASTS_INFO stuRTPAudioMulticast;
};
static_assert(offsetof(tagCFG_MULTICASTS_INFO_OUT, stuRTPAudioMulticast) == 4 + 3 * 137224,
              "tagCFG_MULTICASTS_INFO_OUT layout");
static_assert(sizeof(tagCFG_MULTICASTS_INFO_OUT) == 4 + 4 * 137224, "tagCFG_MULTICASTS_INFO_OUT layout");

// ---------------------------------------------------------------------------
// Monitor walls and restoring defaults

struct tagQX_COMPOSITE_CHANNEL {
    uint32_t dwSize;
    char szMonitorWallName[64];
    char szCompositeID[128];
    int32_t nVirtualChannel;
};
static_assert(offsetof(tagQX_COMPOSITE_CHANNEL, szCompositeID) == 68, "tagQX_COMPOSITE_CHANNEL layout");
static_assert(offsetof(tagQX_COMPOSITE_CHANNEL, nVirtualChannel) == 196, "tagQX_COMPOSITE_CHANNEL layout");
static_assert(sizeof(tagQX_COMPOSITE_CHANNEL) == 200, "tagQX_COMPOSITE_CHANNEL layout");

struct tagNET_CTRL_RESTORE_DEFAULT {
    uint32_t dwSize;
    const char* szCfgNames;  // configuration names separated by "&&"
};
static_assert(offsetof(tagNET_CTRL_RESTORE_DEFAULT, szCfgNames) == 8, "tagNET_CTRL_RESTORE_DEFAULT layout");
static_assert(sizeof(tagNET_CTRL_RESTORE_DEFAULT) == 16, "tagNET_CTRL_RESTORE_DEFAULT layout");

// ---------------------------------------------------------------------------
// The fixed-name configuration converter

// What the fixed side of a conversion holds.
enum : int32_t {
    QX_FIX_MODE_BINARY = 0,  // a binary configuration record
    QX_FIX_MODE_TEXT = 1,    // the JSON document of the older text protocol
};

struct PROTOCOL_FIX_INFO {
    union {
        int32_t nMode;  // QX_FIX_MODE_*
        int32_t nDataType;
    };
    const char* pszName;  // the configuration name (any case)
    int32_t nChannel;  // echoed as the reply's "channel"
    union {
        void* pInBuffer;  // what Serialize converts
        void* pPacketBuf;
    };
    union {
        int32_t nInBufferLen;
        int32_t nPacketLen;
    };
    union {
        void* pOutBuffer;  // what Deserialize fills (text mode: the device's current text)
        void* pParseBuf;
    };
    union {
        int32_t nOutBufferLen;
        int32_t nParseLen;
    };
    int32_t nVideoStandard;  // 0 PAL, 1 NTSC
    union {
        int32_t nPart;  // "General" and "Locales": which of the two records
        int32_t nMerge;
    };
    union {
        const char* pszMergeText;  // part 1: the reply text of part 0
        const char* pszPrevAnswer;
    };
};
static_assert(offsetof(PROTOCOL_FIX_INFO, pszName) == 8, "PROTOCOL_FIX_INFO layout");
static_assert(offsetof(PROTOCOL_FIX_INFO, pInBuffer) == 24, "PROTOCOL_FIX_INFO layout");
static_assert(offsetof(PROTOCOL_FIX_INFO, pOutBuffer) == 40, "PROTOCOL_FIX_INFO layout");
static_assert(offsetof(PROTOCOL_FIX_INFO, nVideoStandard) == 52, "PROTOCOL_FIX_INFO layout");
static_assert(offsetof(PROTOCOL_FIX_INFO, pszMergeText) == 64, "PROTOCOL_FIX_INFO layout");
static_assert(sizeof(PROTOCOL_FIX_INFO) == 72, "PROTOCOL_FIX_INFO layout");
static_assert(offsetof(PROTOCOL_FIX_INFO, pPacketBuf) == 24 && offsetof(PROTOCOL_FIX_INFO, pParseBuf) == 40 &&
                  offsetof(PROTOCOL_FIX_INFO, nMerge) == 56 && offsetof(PROTOCOL_FIX_INFO, pszPrevAnswer) == 64,
              "PROTOCOL_FIX_INFO layout");
