// Public records of the device-wide and network configuration commands that
// the fixed-name configuration converter turns into configuration tables.
// Applications pass these records, so their layouts are fixed (little-endian,
// LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int QX_MAX_IPIFILTER_NUM = 512;

// Command 86: trusted and banned addresses.
struct QXDEV_IPIFILTER_CFG_EX {
    uint32_t dwSize;
    uint32_t dwEnable;
    uint32_t dwType;  // 0 the trust list is active, 1 the banned list
    uint32_t dwBannedIPNum;
    char szBannedIP[QX_MAX_IPIFILTER_NUM][16];
    uint32_t dwBannedReserved;
    uint32_t dwTrustIPNum;
    char szTrustIP[QX_MAX_IPIFILTER_NUM][16];
    uint8_t byReserved[128];
};
static_assert(offsetof(QXDEV_IPIFILTER_CFG_EX, szBannedIP) == 16, "QXDEV_IPIFILTER_CFG_EX layout");
static_assert(offsetof(QXDEV_IPIFILTER_CFG_EX, dwTrustIPNum) == 8212, "QXDEV_IPIFILTER_CFG_EX layout");
static_assert(offsetof(QXDEV_IPIFILTER_CFG_EX, szTrustIP) == 8216, "QXDEV_IPIFILTER_CFG_EX layout");
static_assert(sizeof(QXDEV_IPIFILTER_CFG_EX) == 16536, "QXDEV_IPIFILTER_CFG_EX layout");
