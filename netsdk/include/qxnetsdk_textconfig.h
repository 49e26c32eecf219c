// Records of the numbered configuration commands whose device side is the
// text protocol: the IP address filter (commands 37 and 86), the talkback
// encoding (38), the record packet length (39), the mobile message
// notification (40), SMS activation (41) and dial-in activation (42). Each
// begins with its size, which the readers set. Texts are always terminated
// inside their fields.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
    QX_MAX_IPFILTER_NUM = 200,
    QX_MAX_IPFILTER_NUM_EX = 512,
    QX_MAX_MOBILE_RECEIVERS = 100,
    QX_IPFILTER_TEXT = 16,
    QX_MOBILE_TEXT = 32,
};

template <int Bound>
struct QX_IPIFILTER_LIST {
    uint32_t dwIPNum;
    char SZIP[Bound][QX_IPFILTER_TEXT];
    char byReserve[32];
};

template <int Bound>
struct QX_IPIFILTER_CFG_T {
    uint32_t dwSize;
    uint32_t dwEnable;
    uint32_t dwType;
    QX_IPIFILTER_LIST<Bound> BannedIP;
    QX_IPIFILTER_LIST<Bound> TrustIP;
    char byReserve[256];
};
using QXDEV_IPIFILTER_CFG = QX_IPIFILTER_CFG_T<QX_MAX_IPFILTER_NUM>;
using QXDEV_IPIFILTER_CFG_EX = QX_IPIFILTER_CFG_T<QX_MAX_IPFILTER_NUM_EX>;
static_assert(offsetof(QXDEV_IPIFILTER_CFG, BannedIP) == 12, "QXDEV_IPIFILTER_CFG layout");
static_assert(offsetof(QXDEV_IPIFILTER_CFG, TrustIP) == 12 + 4 + 200 * 16 + 32, "QXDEV_IPIFILTER_CFG layout");
static_assert(sizeof(QXDEV_IPIFILTER_CFG) == 12 + 2 * (4 + 200 * 16 + 32) + 256, "QXDEV_IPIFILTER_CFG layout");
static_assert(sizeof(QXDEV_IPIFILTER_CFG_EX) == 12 + 2 * (4 + 512 * 16 + 32) + 256, "QXDEV_IPIFILTER_CFG_EX layout");

struct QXDEV_TALK_ENCODE_CFG {
    uint32_t dwSize;
    int32_t nCompression;
    int32_t nMode;
    char byReserve[64];
};
static_assert(sizeof(QXDEV_TALK_ENCODE_CFG) == 76, "QXDEV_TALK_ENCODE_CFG layout");

struct QXDEV_RECORD_PACKET_CFG {
    uint32_t dwSize;
    int32_t nType;
    int32_t nValue;
    char byReserve[64];
};
static_assert(sizeof(QXDEV_RECORD_PACKET_CFG) == 76, "QXDEV_RECORD_PACKET_CFG layout");

struct QXDEV_MMS_CFG {
    uint32_t dwSize;
    uint32_t bEnable;
    uint32_t dwReceiverNum;
    char SZReceiver[QX_MAX_MOBILE_RECEIVERS][QX_MOBILE_TEXT];
    uint8_t byType;
    char SZTitle[QX_MOBILE_TEXT];
    char byReserve[63];
};
static_assert(offsetof(QXDEV_MMS_CFG, byType) == 12 + 3200 && sizeof(QXDEV_MMS_CFG) == 12 + 3200 + 96,
              "QXDEV_MMS_CFG layout");

// SMS activation (the senders) and dial-in activation (the callers).
struct QXDEV_MOBILE_NUMBERS_CFG {
    uint32_t dwSize;
    uint32_t bEnable;
    uint32_t dwNumberNum;
    char SZNumber[QX_MAX_MOBILE_RECEIVERS][QX_MOBILE_TEXT];
    char byReserve[64];
};
using QXDEV_SMSACTIVATION_CFG = QXDEV_MOBILE_NUMBERS_CFG;
using QXDEV_DIALINACTIVATION_CFG = QXDEV_MOBILE_NUMBERS_CFG;
static_assert(sizeof(QXDEV_MOBILE_NUMBERS_CFG) == 12 + 3200 + 64, "QXDEV_MOBILE_NUMBERS_CFG layout");
