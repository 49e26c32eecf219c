// The records the outside network library takes and gives back. Every
// record starts with dwSize, its own size in bytes; pointers are 64-bit and
// point to the caller's own texts or buffers. Offsets are the library's.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstddef>
#include <cstdint>

namespace AV_NETSDK {

// The library's device-connection report: status 0 lost, other restored.
typedef void (*fAVConnectStatus)(void* login, int status, char* address, int port, void* user);
// The library's talk data: talk handle, kind, data, length, reserved, user.
typedef void (*fAVTalkData)(void* talk, unsigned char kind, unsigned char* data, int length, void* reserved,
                            void* user);

struct tagAV_IN_Login {
    uint32_t dwSize;
    uint32_t reserved0;
    const char* pszIP;
    int32_t nPort;
    uint32_t reserved1;
    const char* pszUser;
    const char* pszPassword;
    int32_t nLoginOption1;
    uint32_t reserved2;
    fAVConnectStatus cbConnectStatus;
    void* pUserData;
    int32_t nLoginOption2;
    uint32_t reserved3;
};
static_assert(sizeof(tagAV_IN_Login) == 72);
static_assert(offsetof(tagAV_IN_Login, nPort) == 16 && offsetof(tagAV_IN_Login, pszPassword) == 32);
static_assert(offsetof(tagAV_IN_Login, cbConnectStatus) == 48 && offsetof(tagAV_IN_Login, nLoginOption2) == 64);

struct tagAV_OUT_Login {
    uint32_t dwSize;
    int32_t nError;
    int32_t emSerialType;
    uint32_t reserved0;
    char szModel[64];
    uint32_t reserved1;
    int32_t nChannelCount;
    int32_t reserved2;
    int32_t nExtraChannelCount;
    int32_t nLoginExtra;
    int32_t nAlarmInCount;
    int32_t nAlarmOutCount;
    uint8_t reserved3[48];
};
static_assert(sizeof(tagAV_OUT_Login) == 156);
static_assert(offsetof(tagAV_OUT_Login, szModel) == 16 && offsetof(tagAV_OUT_Login, nChannelCount) == 84);
static_assert(offsetof(tagAV_OUT_Login, nExtraChannelCount) == 92 && offsetof(tagAV_OUT_Login, nAlarmOutCount) == 104);

struct tagAV_IN_QueryNewSystemInfo {
    uint32_t dwSize;
    uint32_t reserved0;
    const char* pszCommand;
    int32_t nChannel;
    uint32_t reserved1;
    char* pOutBuffer;
    int32_t nOutBufferSize;
    int32_t nWaitTime;
};
static_assert(sizeof(tagAV_IN_QueryNewSystemInfo) == 40);
static_assert(offsetof(tagAV_IN_QueryNewSystemInfo, pOutBuffer) == 24 &&
              offsetof(tagAV_IN_QueryNewSystemInfo, nWaitTime) == 36);

struct tagAV_IN_StartTalk {
    uint32_t dwSize;
    int32_t nTalkModeValue1;
    char szProtocol[64];
    char szTransport[64];
    uint8_t reserved0[48];
    int32_t nTalkModeValue2;
    uint32_t reserved1;
    fAVTalkData cbTalkData;
    void* pUserData;
    int32_t nTalkModeValue3;
    uint32_t reserved2;
    int64_t nTalkModeValue4;
};
static_assert(sizeof(tagAV_IN_StartTalk) == 224);
static_assert(offsetof(tagAV_IN_StartTalk, szTransport) == 72 && offsetof(tagAV_IN_StartTalk, nTalkModeValue2) == 184);
static_assert(offsetof(tagAV_IN_StartTalk, cbTalkData) == 192 && offsetof(tagAV_IN_StartTalk, nTalkModeValue4) == 216);

struct tagAV_OUT_StartTalk {
    uint32_t dwSize;
};

struct tagAV_IN_SendTalkData {
    uint32_t dwSize;
    uint32_t reserved0;
    const char* pData;
    int32_t nDataLen;
    uint32_t reserved1;
};
static_assert(sizeof(tagAV_IN_SendTalkData) == 24 && offsetof(tagAV_IN_SendTalkData, nDataLen) == 16);

struct tagAV_TalkEncodeParam {
    uint32_t dwSize;
    int32_t emEncodeType;
    int32_t nValue[3];
    int32_t reserved[2];
};
static_assert(sizeof(tagAV_TalkEncodeParam) == 28 && offsetof(tagAV_TalkEncodeParam, reserved) == 20);

struct tagAV_TalkTransportParam {
    uint32_t dwSize;
    int32_t emKind;
    int32_t nValue;
};
static_assert(sizeof(tagAV_TalkTransportParam) == 12);

struct tagAV_TalkTargetParam {
    uint32_t dwSize;
    char szTarget[48];
    int32_t nValueA;
    int32_t nValueB;
};
static_assert(sizeof(tagAV_TalkTargetParam) == 60 && offsetof(tagAV_TalkTargetParam, nValueA) == 52);

struct tagAV_IN_StartPTZ {
    uint32_t dwSize;
    int32_t nChannel;
};
static_assert(sizeof(tagAV_IN_StartPTZ) == 8);

struct tagAV_IN_ControlPTZ {
    uint32_t dwSize;
    int32_t emCommand;
    void* pParam;
    uint64_t reserved;
};
static_assert(sizeof(tagAV_IN_ControlPTZ) == 24 && offsetof(tagAV_IN_ControlPTZ, pParam) == 8);

struct tagAV_PTZ_Move {
    uint32_t dwSize;
    int32_t nKind;
    float fPan, fTilt, fZoom;
    int32_t reserved;
};
static_assert(sizeof(tagAV_PTZ_Move) == 24 && offsetof(tagAV_PTZ_Move, fZoom) == 16);

struct tagAV_PTZ_Position {
    uint32_t dwSize;
    int32_t nPositionKind;
    float fPan, fTilt, fZoom;
    int32_t nSpeedKind;
    float fSpeed[3];
    int32_t bValid;
};
static_assert(sizeof(tagAV_PTZ_Position) == 40 && offsetof(tagAV_PTZ_Position, nSpeedKind) == 20 &&
              offsetof(tagAV_PTZ_Position, bValid) == 36);

struct tagAV_PTZ_Value {
    uint32_t dwSize;
    union {
        int32_t nValue;
        float fValue;
    };
};
static_assert(sizeof(tagAV_PTZ_Value) == 8);

struct tagAV_PTZ_Named {
    uint32_t dwSize;
    uint32_t dwInnerSize;
    int32_t nIndex;
    char szName[64];
};
static_assert(sizeof(tagAV_PTZ_Named) == 76 && offsetof(tagAV_PTZ_Named, szName) == 12);

struct tagAV_PTZ_Aux {
    uint32_t dwSize;
    uint32_t reserved0;
    const char* pszName;
    int32_t bEnable;
    uint32_t reserved1;
};
static_assert(sizeof(tagAV_PTZ_Aux) == 24 && offsetof(tagAV_PTZ_Aux, bEnable) == 16);

struct tagAV_PTZ_TourPoint {
    uint32_t dwSize;
    int32_t nTour;
    int32_t nPreset;
};
static_assert(sizeof(tagAV_PTZ_TourPoint) == 12);

struct tagAV_PTZ_Empty {
    uint32_t dwSize;
};

struct tagAV_PTZ_GotoPreset {
    uint32_t dwSize;
    int32_t nPreset;
    int32_t reserved[4];
    int32_t nOne;
};
static_assert(sizeof(tagAV_PTZ_GotoPreset) == 28 && offsetof(tagAV_PTZ_GotoPreset, nOne) == 24);

struct tagAV_IN_QuerySystemInfo {
    uint32_t dwSize;
    int32_t nKind1;
    int32_t nKind2;
    int32_t nChannel;
    char* pBuf;
    int32_t nBufLen;
    int32_t nRetLen;
    uint64_t reserved;
};
static_assert(sizeof(tagAV_IN_QuerySystemInfo) == 40 && offsetof(tagAV_IN_QuerySystemInfo, nRetLen) == 28);

// One entry of the tour list answer.
struct tagAV_TourEntry {
    uint32_t dwSize;
    int32_t nTour;
    uint8_t reserved[64];
};
static_assert(sizeof(tagAV_TourEntry) == 72);

}  // namespace AV_NETSDK
