// Records of numbered configuration commands that only the dispatcher
// defines: the older, shorter ATM overlay record (command 68) and the
// decoding policy of a display channel (command 73).
#pragma once

#include <cstddef>
#include <cstdint>

enum : int { QX_ATM_SHORT_OVERLAY_IDS = 32 };

// Command 68: QXDEV_ATM_OVERLAY_CONFIG_EX cut to 32 channels and 32 overlay
// identifiers. Each member stands for the member of the same meaning there.
struct ATM_OVERLAY_SHORT_CFG {
    uint32_t dwDataSource;  // QX_ATM_SOURCE
    char szProtocol[32];
    uint8_t byCarried;       // the low byte of the long record's dwCarried
    uint32_t dwChannelMask;  // bit n: channel n, 0 to 31
    uint8_t bMode;           // bit 0 preview, bit 1 encode
    uint8_t bLocation;       // 1 left top, 2 left bottom, 3 right top, 4 right bottom
    int32_t nLatchTime;
    uint8_t byReserved1[3];
    uint8_t bOverlayIDNum;  // at most 32
    int32_t nOverlayIDs[QX_ATM_SHORT_OVERLAY_IDS];
    uint8_t byReserved[256];
};
static_assert(offsetof(ATM_OVERLAY_SHORT_CFG, byCarried) == 36 && offsetof(ATM_OVERLAY_SHORT_CFG, dwChannelMask) == 40 &&
                  offsetof(ATM_OVERLAY_SHORT_CFG, bMode) == 44 && offsetof(ATM_OVERLAY_SHORT_CFG, nLatchTime) == 48 &&
                  offsetof(ATM_OVERLAY_SHORT_CFG, bOverlayIDNum) == 55 &&
                  offsetof(ATM_OVERLAY_SHORT_CFG, nOverlayIDs) == 56 && sizeof(ATM_OVERLAY_SHORT_CFG) == 440,
              "ATM_OVERLAY_SHORT_CFG layout");

// Command 73: how long a display channel buffers what it decodes, in
// milliseconds. Only the buffer time is written.
struct DECODE_POLICY_CFG {
    uint32_t dwMinTime;
    uint32_t dwMaxTime;
    uint32_t dwBufTime;
    uint8_t byReserved[128];
};
static_assert(sizeof(DECODE_POLICY_CFG) == 140, "DECODE_POLICY_CFG layout");
