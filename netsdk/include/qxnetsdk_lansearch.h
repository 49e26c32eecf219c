// One device found by the LAN search (CLIENT_StartSearchDevices): what a
// device told about itself in its answer, one record per answer and
// address. Every member is zero unless the answer filled it; texts are
// terminated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_api.h"

struct DEVICE_NET_INFO_EX {
    int32_t iIPVersion;  // 4 or 6
    char szIP[64];
    int32_t nPort;  // service port
    char szSubmask[64];
    char szGateway[64];
    char szMac[40];
    char szDeviceType[32];  // device class
    uint8_t byManuFactory;  // remote-camera protocol type of the vendor
    uint8_t byDefinition;   // 1 standard, 2 high
    uint8_t bDhcpEn;
    uint8_t byReserved1;
    char verifyData[88];  // the old answer's device block, or "Multicast"
    char szSerialNo[48];
    char szDevSoftVersion[128];
    char szDetailType[32];
    char szVendor[128];
    char szDevName[64];
    char szUserName[32];  // not filled by the search
    uint16_t nHttpPort;
    uint16_t wVideoInputCh;
    uint16_t wRemoteVideoInputCh;
    uint16_t wVideoOutputCh;
    uint16_t wAlarmInputCh;
    uint16_t wAlarmOutputCh;
    char cReserved[244];
};
static_assert(offsetof(DEVICE_NET_INFO_EX, byManuFactory) == 272, "DEVICE_NET_INFO_EX layout");
static_assert(offsetof(DEVICE_NET_INFO_EX, verifyData) == 276, "DEVICE_NET_INFO_EX layout");
static_assert(offsetof(DEVICE_NET_INFO_EX, szSerialNo) == 364, "DEVICE_NET_INFO_EX layout");
static_assert(offsetof(DEVICE_NET_INFO_EX, szDevName) == 700, "DEVICE_NET_INFO_EX layout");
static_assert(offsetof(DEVICE_NET_INFO_EX, nHttpPort) == 796, "DEVICE_NET_INFO_EX layout");
static_assert(sizeof(DEVICE_NET_INFO_EX) == 1052, "DEVICE_NET_INFO_EX layout");
