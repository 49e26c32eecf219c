// Public records of the converter's camera configurations: the video-input
// options, metering regions, exposure settings, fisheye windows per calibrate
// mode, the video-input capabilities and the focus state. Flags are one byte
// holding 0 or 1; a name member is the index into its name table. Layouts
// are fixed (LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

// Names: white balance 0 "Disable" .. 11 "CustomColorTemperature"; signal
// format 0 "Inside" .. 5 "1080sF"; calibrate mode 0 "" .. 8 "Normal".
struct tagCFG_VIDEOIN_OPTION_SET {
    // main group
    uint8_t byBacklight;
    uint8_t byDayNightColor;
    uint8_t byWhiteBalance;
    uint8_t byColorTemperatureLevel;
    uint8_t bMirror;
    uint8_t bFlip;
    uint8_t bIrisAuto;
    uint8_t bInfraRed;
    // The gain members run red, blue, green, and the night, snapshot and normal groups repeat that
    // order. Positional initialisation in red, green, blue order would swap two channels without
    // any compile error, so assign these members by name.
    uint8_t byGainRed;
    uint8_t byGainBlue;
    uint8_t byGainGreen;
    uint8_t byExposureSpeed;
    float fExposureValue1;
    float fExposureValue2;
    uint8_t bGainAuto;
    uint8_t byGain;
    uint8_t bySignalFormat;
    uint8_t byRotate90;
    float fExternalSyncPhase;
    uint8_t byExternalSync;
    uint8_t bySwitchMode;
    uint8_t byDoubleExposure;
    uint8_t byWideDynamicRange;
    // "NightOptions"
    uint8_t byNightSwitchMode;
    uint8_t byNightProfile;
    uint8_t byNightBrightnessThreshold;
    uint8_t byNightSunriseHour;
    uint8_t byNightSunriseMinute;
    uint8_t byNightSunriseSecond;
    uint8_t byNightSunsetHour;
    uint8_t byNightSunsetMinute;
    uint8_t byNightSunsetSecond;
    uint8_t byNightGainRed;
    uint8_t byNightGainBlue;
    uint8_t byNightGainGreen;
    uint8_t byNightExposureSpeed;
    // The night group starts at offset 32, and the thirteen one-byte members before this float end
    // at 44. Three padding bytes then bring it to 48. Another one-byte member placed just before
    // it would use up padding and go unnoticed by the size checks.
    float fNightExposureValue1;
    float fNightExposureValue2;
    uint8_t byNightWhiteBalance;
    uint8_t byNightGain;
    uint8_t bNightGainAuto;
    uint8_t bNightIrisAuto;
    float fNightExternalSyncPhase;
    uint8_t byNightGainMin;
    uint8_t byNightGainMax;
    uint8_t byNightBacklight;
    uint8_t byNightAntiFlicker;
    uint8_t byNightDayNightColor;
    uint8_t byNightExposureMode;
    uint8_t byNightRotate90;
    uint8_t bNightMirror;
    uint8_t byNightWideDynamicRange;
    uint8_t byNightGlareInhibition;
    // Bytes 74 and 75 are padding, so the four integers occupy 76 to 91.
    int32_t nNightBacklightRegion[4];
    uint8_t byNightFocusMode;
    uint8_t bNightFlip;
    // Fills the night group up to the flash group at 168. A one-byte member added before this
    // array must shorten it to 73, or every later group moves.
    uint8_t byNightReserved[74];
    // "FlashControl"
    uint8_t byFlashMode;
    uint8_t byFlashValue;
    uint8_t byFlashPole;
    uint8_t byFlashPreValue;
    uint8_t byFlashDutyCycle;
    uint8_t byFlashFrequencyMultiple;
    // The flash group spans 128 bytes, 6 of members and 122 reserved. The snapshot group has the
    // same span, split into 16 and 112.
    uint8_t byFlashReserved[122];
    // "Snapshot"
    uint8_t bySnapshotGainRed;
    uint8_t bySnapshotGainBlue;
    uint8_t bySnapshotGainGreen;
    uint8_t bySnapshotExposureSpeed;
    float fSnapshotExposureValue1;
    float fSnapshotExposureValue2;
    uint8_t bySnapshotWhiteBalance;
    uint8_t bySnapshotColorTemperatureLevel;
    uint8_t bSnapshotGainAuto;
    uint8_t bySnapshotGain;
    uint8_t bySnapshotReserved[112];
    // "FishEye"
    int32_t nFishEyeCenterX;
    int32_t nFishEyeCenterY;
    uint32_t nFishEyeRadius;
    float fFishEyeDirection;
    uint8_t byFishEyePlaceHolder;
    // Held in one byte here, while tagCFG_FISHEYE_MODE_ENTRY keeps its calibrate mode in 32 bits.
    // Assign between the two by value, not by copying bytes.
    uint8_t byFishEyeCalibrateMode;
    uint8_t byFishEyeReserved[34];
    // further members of the table
    uint8_t byFocusMode;
    // This reserve sits in the middle of the record, at 477 to 504. The members after it have
    // fixed offsets as well, so it can give up bytes only to members placed next to it.
    uint8_t byReserved[28];
    uint8_t byGainMin;
    uint8_t byGainMax;
    uint8_t byAntiFlicker;
    uint8_t byExposureMode;
    uint8_t byGlareInhibition;
    int32_t nBacklightRegion[4];
    // "NormalOptions"
    uint8_t byNormalGainRed;
    uint8_t byNormalGainBlue;
    uint8_t byNormalGainGreen;
    uint8_t byNormalExposureSpeed;
    // From the red gain to the flip flag this group has the same members as the night group, in
    // the same order. A block copy between them still fails: the first float lies 7 bytes after
    // the red gain at night (41 to 48) but only 4 bytes here (528 to 532). Copy member by member.
    float fNormalExposureValue1;
    float fNormalExposureValue2;
    uint8_t byNormalWhiteBalance;
    uint8_t byNormalGain;
    uint8_t bNormalGainAuto;
    uint8_t bNormalIrisAuto;
    float fNormalExternalSyncPhase;
    uint8_t byNormalGainMin;
    uint8_t byNormalGainMax;
    uint8_t byNormalBacklight;
    uint8_t byNormalAntiFlicker;
    uint8_t byNormalDayNightColor;
    uint8_t byNormalExposureMode;
    uint8_t byNormalRotate90;
    uint8_t bNormalMirror;
    uint8_t byNormalWideDynamicRange;
    uint8_t byNormalGlareInhibition;
    int32_t nNormalBacklightRegion[4];
    uint8_t byNormalFocusMode;
    uint8_t bNormalFlip;
    uint8_t byNormalReserved[74];
};
// The offsets catch what the size alone would miss. Moving one byte from the night reserve to the
// flash reserve keeps the total at 652 but shifts the start of the flash group to 167.
static_assert(offsetof(tagCFG_VIDEOIN_OPTION_SET, byFlashMode) == 168, "tagCFG_VIDEOIN_OPTION_SET layout");
static_assert(offsetof(tagCFG_VIDEOIN_OPTION_SET, nFishEyeCenterX) == 424, "tagCFG_VIDEOIN_OPTION_SET layout");
static_assert(offsetof(tagCFG_VIDEOIN_OPTION_SET, nBacklightRegion) == 512, "tagCFG_VIDEOIN_OPTION_SET layout");
static_assert(sizeof(tagCFG_VIDEOIN_OPTION_SET) == 652, "tagCFG_VIDEOIN_OPTION_SET layout");

struct tagCFG_VIDEOIN_METERING_ENTRY {
    // Regions and mode have separate flags, so an entry can carry one without the other. Test the
    // flag before using nRegionNum or byMode, because a zero mode is also the valid name
    // "Average".
    uint8_t bRegionsValid;
    uint8_t bModeValid;
    int32_t nRegionNum;  // 0 to 8
    uint32_t nRegions[8][4];
    uint8_t byMode;  // 0 "Average", 1 "Partial"
    uint8_t byReserved[35];
};
static_assert(sizeof(tagCFG_VIDEOIN_METERING_ENTRY) == 8 + 128 + 36, "tagCFG_VIDEOIN_METERING_ENTRY layout");

struct tagCFG_VIDEOIN_METERING_SET {
    int32_t nMeteringNum;  // 0 to 256
    // The entries are stored inline, so the record takes 4 + 256 * 172 = 44036 bytes however few
    // are in use. Consider this before placing it on a small thread stack.
    tagCFG_VIDEOIN_METERING_ENTRY stuMetering[256];
};
static_assert(sizeof(tagCFG_VIDEOIN_METERING_SET) == 4 + 256 * 172, "tagCFG_VIDEOIN_METERING_SET layout");

struct tagCFG_VIDEOIN_EXPOSURE_ENTRY {
    uint8_t bSlowShutter;
    uint8_t byMode;
    uint8_t byAntiFlicker;
    uint8_t byCompensation;
    uint8_t byAutoGainMax;
    uint8_t byGain;
    uint8_t bySlowAutoExposure;
    // Five bytes from 7 to 11 bring nSpeed to offset 12 without padding.
    uint8_t byReserved[5];
    int32_t nSpeed;
    uint8_t bySlowSpeed;
    uint8_t byIris;
    uint8_t byBacklight;
    uint8_t byWideDynamicRange;
    uint8_t byWideDynamicRangeMode;
    uint8_t byGlareInhibition;
    uint8_t byDoubleExposure;
    int32_t nRecoveryTime;
    float fValue1;
    float fValue2;
    int32_t nBacklightRegion[4];
};
static_assert(sizeof(tagCFG_VIDEOIN_EXPOSURE_ENTRY) == 52, "tagCFG_VIDEOIN_EXPOSURE_ENTRY layout");

struct tagCFG_VIDEOIN_EXPOSURE_SET {
    // Set the capacity and the pointer before reading a configuration. For packing, the caller
    // supplies nRetExposureNum instead, and it must not exceed the entries that the array really
    // holds.
    uint32_t nMaxExposureNum;                     // entries the array holds
    uint32_t nRetExposureNum;                     // entries read; packing: entries written
    tagCFG_VIDEOIN_EXPOSURE_ENTRY* pstuExposure;  // caller-owned
};
static_assert(sizeof(tagCFG_VIDEOIN_EXPOSURE_SET) == 16, "tagCFG_VIDEOIN_EXPOSURE_SET layout");

struct tagCFG_FISHEYE_WINDOW {
    uint32_t nWinID;
    int32_t nX;
    int32_t nY;
    int32_t nHorizontalAngle;
    int32_t nVerticalAngle;
};
static_assert(sizeof(tagCFG_FISHEYE_WINDOW) == 20, "tagCFG_FISHEYE_WINDOW layout");

struct tagCFG_FISHEYE_MODE_ENTRY {
    int32_t emCalibrateMode;
    int32_t nWindowNum;  // 0 to 8
    tagCFG_FISHEYE_WINDOW stuWindows[8];
};
static_assert(sizeof(tagCFG_FISHEYE_MODE_ENTRY) == 168, "tagCFG_FISHEYE_MODE_ENTRY layout");

struct tagCFG_FISHEYE_DETAIL_INFO {
    int32_t nModeNum;  // 0 to 8
    tagCFG_FISHEYE_MODE_ENTRY stuModes[8];
};
static_assert(sizeof(tagCFG_FISHEYE_DETAIL_INFO) == 4 + 8 * 168, "tagCFG_FISHEYE_DETAIL_INFO layout");

struct tagCFG_VIDEOIN_CAPS_BASIC {
    int32_t nMeteringRegionCount;
    uint8_t bFishEye;
    uint8_t bElectricFocus;
    int32_t nExposureMode;
    int32_t nWideDynamicRange;
    int32_t nGlareInhibition;
};
static_assert(sizeof(tagCFG_VIDEOIN_CAPS_BASIC) == 20, "tagCFG_VIDEOIN_CAPS_BASIC layout");

struct tagCFG_VIDEOIN_CAPS_EXTRA {
    uint8_t bDefog;
    uint8_t bABFFunction;
    uint8_t bImageStabilization;
    uint8_t bKillShutLine;
    // The maximum comes before the minimum, the reverse of the gain limits in the option set.
    int32_t nMaxKillShutLine;
    int32_t nMinKillShutLine;
    uint8_t bVideoInColor;
    uint8_t bBrightness;
    uint8_t bContrast;
    uint8_t bSaturation;
    uint8_t bHue;
};
static_assert(sizeof(tagCFG_VIDEOIN_CAPS_EXTRA) == 20, "tagCFG_VIDEOIN_CAPS_EXTRA layout");

struct tagCFG_VIDEOIN_FOCUS_STATE {
    int32_t nAutofocusPeak;
    // A double needs 8-byte alignment, so 4 padding bytes precede this member and 4 more follow
    // emStatus: 4 + 4 + 8 + 8 + 4 + 4 = 32.
    double dbFocus;
    double dbZoom;
    int32_t emStatus;  // 1 "Autofocus", 0 "Normal" or other
};
static_assert(sizeof(tagCFG_VIDEOIN_FOCUS_STATE) == 32, "tagCFG_VIDEOIN_FOCUS_STATE layout");
