// Records of the decoder configuration commands: the larger source-encoder
// list (command 123) and the split-screen tour switch (command 121). The
// smaller encoder list (command 64, __DEV_ENCODER_CFG) and its entry
// QX_ENCODER_CHANNEL are in qxnetsdk_config_fix.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_config_fix.h"

constexpr int QX_MAX_ENCODER_CHANNELS_EX = 128;

// What the decoder reports beside its encoder list; in both lists these are
// the first four bytes after the entries.
struct QX_ENCODER_LIST_ABILITY {
    uint8_t byHDAbility;     // high-definition decoding
    uint8_t bTVAdjust;       // TV picture adjustment supported
    uint8_t byTourMaxChn;    // most channels of a decoder tour
    uint8_t bRemotePTZCtrl;  // remote PTZ control supported
};
static_assert(sizeof(QX_ENCODER_LIST_ABILITY) == 4, "QX_ENCODER_LIST_ABILITY layout");

// Command 123: the decoder's source encoders, up to 128 channels.
struct __DEV_ENCODER_CFG_EX {
    int32_t nChannelNum;  // at most 128
    QX_ENCODER_CHANNEL stuChannels[QX_MAX_ENCODER_CHANNELS_EX];
    QX_ENCODER_LIST_ABILITY stuAbility;
    uint8_t byReserved[60];
};
static_assert(offsetof(__DEV_ENCODER_CFG_EX, stuChannels) == 4, "__DEV_ENCODER_CFG_EX layout");
static_assert(offsetof(__DEV_ENCODER_CFG_EX, stuAbility) == 4 + 128 * 256, "__DEV_ENCODER_CFG_EX layout");
static_assert(sizeof(__DEV_ENCODER_CFG_EX) == 32836, "__DEV_ENCODER_CFG_EX layout");

// Command 121: whether the split-screen tour of a decoder channel is enabled
// and running. Versioned by dwSize (set by the caller).
struct tagQXDEV_TOUR_ENABLE {
    uint32_t dwSize;
    uint8_t bEnable;
    uint8_t bRunning;
};
static_assert(offsetof(tagQXDEV_TOUR_ENABLE, bRunning) == 5, "tagQXDEV_TOUR_ENABLE layout");
static_assert(sizeof(tagQXDEV_TOUR_ENABLE) == 8, "tagQXDEV_TOUR_ENABLE layout");
