// Records of the numbered configuration commands from 37 up that this
// library declares member by member. The others have their device block's
// layout and are exchanged as byte images of the block's length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_config.h"

// One upload period of the FTP schedule.
struct QX_FTP_UPLOAD_PERIOD {
    QX_TSECT struPeriod;  // the enable member is not carried by the device
    uint8_t bMdEn;        // the three upload flags, 0 or 1
    uint8_t bAlarmEn;
    uint8_t bRegularEn;
    uint8_t reserved[17];
};
static_assert(sizeof(QX_FTP_UPLOAD_PERIOD) == 48, "QX_FTP_UPLOAD_PERIOD layout");

// One channel's FTP record.
struct QX_FTP_CHANNEL_RECORD {
    uint32_t dwSetting;
    char szFirst[128];
    char szSecond[128];
    uint8_t reserved[128];
};
static_assert(sizeof(QX_FTP_CHANNEL_RECORD) == 388, "QX_FTP_CHANNEL_RECORD layout");

constexpr int QX_FTP_CHANNELS = 16;
constexpr int QX_FTP_DAYS = 7;
constexpr int QX_FTP_PERIODS = 2;

// Command 80: the FTP upload settings.
struct QXDEV_FTP_PROTO_CFG_EX {
    uint32_t dwSize;  // set by the reader
    uint8_t bEnable;
    char szHostIp[16];
    uint16_t wHostPort;
    char szDirName[240];
    char szUserName[64];
    char szPassword[64];
    int32_t iFileLen;
    int32_t iInterval;
    QX_FTP_UPLOAD_PERIOD struUploadCfg[QX_FTP_CHANNELS][QX_FTP_DAYS][QX_FTP_PERIODS];
    uint8_t bySetting1;
    uint8_t bySetting2;
    uint32_t dwProtocolAbility;
    uint32_t dwSetting;
    uint8_t reserved[128];
    QX_FTP_CHANNEL_RECORD struChannel[QX_FTP_CHANNELS];
    uint8_t reservedTail[256];
};
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, wHostPort) == 22, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, iFileLen) == 392, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, struUploadCfg) == 400, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, dwProtocolAbility) == 11156, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(offsetof(QXDEV_FTP_PROTO_CFG_EX, struChannel) == 11292, "QXDEV_FTP_PROTO_CFG_EX layout");
static_assert(sizeof(QXDEV_FTP_PROTO_CFG_EX) == 17756, "QXDEV_FTP_PROTO_CFG_EX layout");
