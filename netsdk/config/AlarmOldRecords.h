// The alarm tables of devices below protocol 3, as the device keeps them:
// table 7 holds one 56-byte record per alarm input, table 6 one 112-byte
// record per channel that motion, blind and video-loss detection share.
// The binary module's alarm schedule and the extended alarm commands both
// read and write these records; their offsets live here once.
#pragma once
#ifndef TALVO_INSIDE_netsdk_config
#error "netsdk_config keeps this header to itself: include netsdk/config/DevConfig.h"
#endif

#include <cstdint>

namespace oldalarm {

constexpr int kInputTable = 7;
constexpr int kInputRecord = 56;
constexpr int kVideoTable = 6;
constexpr int kVideoRecord = 112;
constexpr int kGridRows = 18;  // region rows of the motion record

// The actions each kind offers (its linkage action mask).
constexpr uint32_t kInputActions = 251;
constexpr uint32_t kMotionActions = 75;
constexpr uint32_t kOtherActions = 104;  // blind and video loss

// Alarm-input record (table 7).
enum InputAt : int {
    kInputOutputs = 8,       // u32 mask of alarm outputs
    kInputRecords = 12,      // u32 mask of recording channels
    kInputLatch = 16,        // u32 alarm-output latch
    kSensor = 20,            // u8 sensor type
    kInputRecordLatch = 21,  // u8 record latch
    kInputTip = 22,          // u8 switches
    kInputLinkWord1 = 40,    // u32 link words: bit 1 the output action, bit 0 the tip
    kInputLinkWord2 = 44,
    kInputTour = 52,
    kInputMail = 53,
    kInputAction0 = 54,
};
constexpr uint32_t kLinkOutputBit = 0x2;
constexpr uint32_t kLinkTipBit = 0x1;

// Video-detection record (table 6).
enum VideoAt : int {
    kMotionRecords = 8,   // u32 mask of recording channels
    kMotionOutputs = 12,  // u32 mask of alarm outputs
    kMotionLatch = 16,    // u32 alarm-output latch
    kMotionRows = 20,     // kGridRows u32 region rows
    kBlindOutputs = 92,
    kLossOutputs = 96,
    kMotionLevel = 100,
    kBlindTip = 103,
    kLossTip = 104,
    kVideoMail = 105,     // shared by the three kinds
    kVideoAction0 = 106,  // motion detection's
};

}  // namespace oldalarm
