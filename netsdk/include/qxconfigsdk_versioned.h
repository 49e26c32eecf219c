// Versioned records of the configuration converter beyond the value shapes:
// remote devices, monitor tours and walls, display sources, widgets, access
// filters, storage groups, alarm linkage, tracking scenes and the
// master-slave tracker. Each starts with nStructSize (the size of its owner's
// declaration); nested records and array elements carry their own. Layouts
// are fixed (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_cfg.h"

// Plain data records with no functions: callers and the converter exchange values by reading and
// writing members in place. Lists are mostly fixed arrays with a count member beside them, while
// two records point to an array held outside and give its capacity and returned count. Larger
// records embed smaller ones by value, so growing a display source, a widget title or the alarm
// linkage also moves or resizes the records built on it, and the static_asserts stop the build
// where they cover the change. This type stays incomplete here: enough for a pointer, not for
// indexing or sizeof.
struct AV_CFG_RemoteDeviceVideoInput;  // the caller's array, filled by the device family

struct AV_CFG_RemoteDevice {
    int32_t nStructSize;
    int32_t bEnable;
    char szID[64];
    char szAddress[32];
    int32_t nPort;
    char szProtocolType[32];
    char szUserName[64];
    char szPassword[64];
    char szSerialNo[32];
    char szDeviceClass[16];
    char szDeviceType[32];
    char szName[128];
    char szMachineAddress[128];
    char szMachineGroup[64];
    int32_t nDefinition;
    int32_t nVideoInputChannels;
    int32_t nAudioInputChannels;
    int32_t nRtspPort;
    char szVendor[260];
    // Copying the record copies only this pointer, so both copies then refer to the same array,
    // which must outlive them.
    AV_CFG_RemoteDeviceVideoInput* pstVideoInputs;
    // Capacity of the array in elements, not bytes; nRetVideoInputs beside it is the returned
    // count.
    int32_t nMaxVideoInputs;
    int32_t nRetVideoInputs;
    int32_t nHttpPort;
    int32_t bGB28181;
    int32_t nGB28181Port;
    char szGB28181DeviceNo[32];
};
static_assert(offsetof(AV_CFG_RemoteDevice, szAddress) == 72, "AV_CFG_RemoteDevice layout");
static_assert(offsetof(AV_CFG_RemoteDevice, szProtocolType) == 108, "AV_CFG_RemoteDevice layout");
static_assert(offsetof(AV_CFG_RemoteDevice, szMachineAddress) == 476, "AV_CFG_RemoteDevice layout");
static_assert(offsetof(AV_CFG_RemoteDevice, szVendor) == 684, "AV_CFG_RemoteDevice layout");
// szVendor ends at 684 + 260 = 944, already a multiple of 8, so the pointer follows without
// padding.
static_assert(offsetof(AV_CFG_RemoteDevice, pstVideoInputs) == 944, "AV_CFG_RemoteDevice layout");
static_assert(offsetof(AV_CFG_RemoteDevice, nGB28181Port) == 968, "AV_CFG_RemoteDevice layout");
// The last member ends at 972 + 32 = 1004; the pointer's 8-byte alignment rounds the size up to
// 1008.
static_assert(sizeof(AV_CFG_RemoteDevice) == 1008, "AV_CFG_RemoteDevice layout");

struct AV_CFG_MonitorTourMask {
    int32_t nStructSize;
    int32_t emSplitMode;
    int32_t nCollectionNum;
    int32_t nCollections[64];
};
static_assert(sizeof(AV_CFG_MonitorTourMask) == 268, "AV_CFG_MonitorTourMask layout");

struct AV_CFG_MonitorTour {
    int32_t nStructSize;
    int32_t bEnable;
    int32_t nInterval;
    int32_t nSplitMaskNum;
    // Each element is a versioned record of 268 bytes (12 + 64 * 4), so its own nStructSize must
    // be set as well as the tour's. The list sits mid-record, which places nCollectionNum at 16 +
    // 32 * 268 = 8592.
    AV_CFG_MonitorTourMask stuSplitMask[32];
    int32_t nCollectionNum;
    char szCollection[64][64];
};
static_assert(sizeof(AV_CFG_MonitorTour) == 16 + 32 * 268 + 4 + 64 * 64, "AV_CFG_MonitorTour layout");

// Shared by AV_CFG_MonitorFavorite (64 of them) and AV_CFG_ChannelDisplaySource (128). One more
// 4-byte member would grow those two records by 256 and 512 bytes.
struct AV_CFG_DisplaySource {
    int32_t nStructSize;
    int32_t nWindowID;
    int32_t bEnable;
    char szDeviceID[64];
    int32_t nVideoChannel;
    int32_t nVideoStream;
    int32_t nAudioChannel;
    int32_t nAudioStream;
    int32_t bVideoEnable;
};
static_assert(sizeof(AV_CFG_DisplaySource) == 96, "AV_CFG_DisplaySource layout");

struct AV_CFG_MonitorFavorite {
    int32_t nStructSize;
    int32_t bDir;
    char szName[64];
    char szPath[260];
    int32_t emMode;
    int32_t nWindowNum;
    // Starts at 340: two integers, 64 + 260 bytes of text, then two more integers. nWindowNum
    // counts the entries in use and must stay within 64.
    AV_CFG_DisplaySource stuWindows[64];
};
static_assert(sizeof(AV_CFG_MonitorFavorite) == 340 + 64 * 96, "AV_CFG_MonitorFavorite layout");

struct AV_CFG_MonitorCollection {
    int32_t nStructSize;
    // Four bytes of padding follow nStructSize so that the pointer lands on 8. The array lies
    // outside the record and so is not part of its 24 bytes; nMaxCount and nRetCount work as the
    // capacity and result pair of AV_CFG_RemoteDevice does.
    AV_CFG_MonitorFavorite* pstuFavorite;
    int32_t nMaxCount;
    int32_t nRetCount;
};
static_assert(offsetof(AV_CFG_MonitorCollection, pstuFavorite) == 8, "AV_CFG_MonitorCollection layout");
static_assert(sizeof(AV_CFG_MonitorCollection) == 24, "AV_CFG_MonitorCollection layout");

struct AV_CFG_ChannelDisplaySource {
    int32_t nStructSize;
    int32_t nWindowNum;
    // Room for 128 windows, twice that of a favorite, so a full list from here does not fit into
    // stuWindows.
    AV_CFG_DisplaySource stuSource[128];
};
static_assert(sizeof(AV_CFG_ChannelDisplaySource) == 8 + 128 * 96, "AV_CFG_ChannelDisplaySource layout");

struct AV_CFG_Raid {
    int32_t nStructSize;
    char szName[64];
    int32_t nLevel;
    int32_t nMemberNum;
    // Each member name has a fixed slot of 260 bytes, so entry i starts at 76 + i * 260; entry 2,
    // for example, is at 596.
    char szMembers[32][260];
};
static_assert(sizeof(AV_CFG_Raid) == 76 + 32 * 260, "AV_CFG_Raid layout");

// ---------------------------------------------------------------------------
// Video widgets

struct AV_CFG_VideoWidgetChannelTitle {
    int32_t nStructSize;
    int32_t bEncodeBlend;
    int32_t bEncodeBlendExtra1;
    int32_t bEncodeBlendExtra2;
    int32_t bEncodeBlendExtra3;
    int32_t bEncodeBlendSnapshot;
    // The two colours and the rectangle take 20 bytes each, which puts nPreviewBlend at 24 + 60 =
    // 84. The other title and cover records share these first 84 bytes and differ after them.
    AV_CFG_Color stFrontColor;
    AV_CFG_Color stBackColor;
    AV_CFG_Rect stRect;
    int32_t nPreviewBlend;
};
static_assert(sizeof(AV_CFG_VideoWidgetChannelTitle) == 88, "AV_CFG_VideoWidgetChannelTitle layout");

struct AV_CFG_VideoWidgetTimeTitle {
    int32_t nStructSize;
    int32_t bEncodeBlend;
    int32_t bEncodeBlendExtra1;
    int32_t bEncodeBlendExtra2;
    int32_t bEncodeBlendExtra3;
    int32_t bEncodeBlendSnapshot;
    AV_CFG_Color stFrontColor;
    AV_CFG_Color stBackColor;
    AV_CFG_Rect stRect;
    // Comes before nPreviewBlend, which therefore sits at 88 here and at 84 in the channel title.
    // Code for one record cannot be reused for the other by a cast.
    int32_t bShowWeek;
    int32_t nPreviewBlend;
};
static_assert(sizeof(AV_CFG_VideoWidgetTimeTitle) == 92, "AV_CFG_VideoWidgetTimeTitle layout");

struct AV_CFG_VideoWidgetCover {
    int32_t nStructSize;
    int32_t bEncodeBlend;
    int32_t bEncodeBlendExtra1;
    int32_t bEncodeBlendExtra2;
    int32_t bEncodeBlendExtra3;
    int32_t bEncodeBlendSnapshot;
    AV_CFG_Color stFrontColor;
    AV_CFG_Color stBackColor;
    AV_CFG_Rect stRect;
    int32_t nPreviewBlend;
};
static_assert(sizeof(AV_CFG_VideoWidgetCover) == 88, "AV_CFG_VideoWidgetCover layout");

struct AV_CFG_VideoWidgetCustomTitle {
    int32_t nStructSize;
    int32_t bEncodeBlend;
    int32_t bEncodeBlendExtra1;
    int32_t bEncodeBlendExtra2;
    int32_t bEncodeBlendExtra3;
    int32_t bEncodeBlendSnapshot;
    AV_CFG_Color stFrontColor;
    AV_CFG_Color stBackColor;
    AV_CFG_Rect stRect;
    // Starts where the channel title and the cover have nPreviewBlend; that switch follows the
    // text here, at 84 + 1024 = 1108.
    char szText[1024];
    int32_t nPreviewBlend;
    char szTitleType[32];
    int32_t emTextAlign;
};
static_assert(sizeof(AV_CFG_VideoWidgetCustomTitle) == 84 + 1024 + 4 + 32 + 4, "AV_CFG_VideoWidgetCustomTitle layout");

// One sensor description of a widget's sensor block.
struct AV_CFG_VideoWidgetSensorDescription {
    int32_t nStructSize;
    int32_t nID;
};
static_assert(sizeof(AV_CFG_VideoWidgetSensorDescription) == 8, "AV_CFG_VideoWidgetSensorDescription layout");

struct AV_CFG_VideoWidgetSensorInfo {
    int32_t nStructSize;
    // The preview switch comes first here and there are no extra-stream or snapshot switches, so
    // this record does not share the opening layout of the titles and covers.
    int32_t bPreviewBlend;
    int32_t bEncodeBlend;
    AV_CFG_Rect stRect;
    int32_t nDescriptionNum;
    // Elements carry their own nStructSize although each holds just one further number, so
    // stepping through them takes 8 bytes, not 4.
    AV_CFG_VideoWidgetSensorDescription stDescriptions[4];
};
static_assert(sizeof(AV_CFG_VideoWidgetSensorInfo) == 36 + 4 * 8, "AV_CFG_VideoWidgetSensorInfo layout");

struct AV_CFG_VideoWidget {
    int32_t nStructSize;
    AV_CFG_VideoWidgetChannelTitle stChannelTitle;
    AV_CFG_VideoWidgetTimeTitle stTimeTitle;
    int32_t nCoverNum;
    // nCoverNum gives the entries in use, at most 16. Each list in this record has its count
    // directly in front of it.
    AV_CFG_VideoWidgetCover stCovers[16];
    int32_t nCustomTitleNum;
    AV_CFG_VideoWidgetCustomTitle stCustomTitles[8];
    int32_t nSensorInfoNum;
    AV_CFG_VideoWidgetSensorInfo stSensorInfos[2];
    // The sensor blocks end at 10924, so 4 bytes of padding bring this double to 10928. Resizing a
    // nested record can change that padding, so work out offsets with offsetof rather than by
    // adding member sizes.
    double dbFontSizeScale;
    int32_t nFontSize;
    int32_t nFontSizeExtra1;
    int32_t nFontSizeExtra2;
    int32_t nFontSizeExtra3;
    int32_t nFontSizeSnapshot;
    int32_t nFontSizeMergeSnapshot;
};
static_assert(offsetof(AV_CFG_VideoWidget, dbFontSizeScale) % 8 == 0, "AV_CFG_VideoWidget layout");

// ---------------------------------------------------------------------------
// Access filter, storage groups, monitor walls

struct AV_CFG_AccessFilter {
    int32_t nStructSize;
    int32_t bEnable;
    int32_t nType;
    int32_t nTrustListNum;
    // Each of the 1024 entries has a 96-byte slot, so the list fills 98304 bytes and
    // nBannedListNum lands at 98320.
    char szTrustList[1024][96];
    int32_t nBannedListNum;
    char szBannedList[1024][96];
    // One array of 1024 switches stands beside two lists of 1024 entries, so it cannot hold a
    // separate switch for each entry of both.
    int32_t bListEnable[1024];
};
static_assert(sizeof(AV_CFG_AccessFilter) == 16 + 2 * 1024 * 96 + 4 + 4096, "AV_CFG_AccessFilter layout");

struct AV_CFG_StorageGroupChannel {
    int32_t nStructSize;
    int32_t nMaxPictures;
    char szPath[32];
};
static_assert(sizeof(AV_CFG_StorageGroupChannel) == 40, "AV_CFG_StorageGroupChannel layout");

struct AV_CFG_StorageGroup {
    int32_t nStructSize;
    char szName[64];
    char szMemo[128];
    int32_t nFileHoldTime;
    int32_t bOverWrite;
    char szRecordPathRule[260];
    char szPicturePathRule[260];
    AV_CFG_StorageGroupChannel stuChannels[1024];
    // The count comes after its array, at 724 + 1024 * 40 = 41684. Code that walks the record in
    // order meets the channels before it knows how many are in use.
    int32_t nChannelCount;
};
static_assert(sizeof(AV_CFG_StorageGroup) == 724 + 1024 * 40 + 4, "AV_CFG_StorageGroup layout");

struct AV_CFG_MonitorWallTVOut {
    int32_t nStructSize;
    char szDeviceID[64];
    int32_t nVideoChannel;
    char szName[64];
};
static_assert(sizeof(AV_CFG_MonitorWallTVOut) == 136, "AV_CFG_MonitorWallTVOut layout");

struct AV_CFG_MonitorWallBlock {
    int32_t nStructSize;
    int32_t nLine;
    int32_t nColumn;
    AV_CFG_Rect stuRect;
    int32_t nTVCount;
    AV_CFG_MonitorWallTVOut stuTVs[128];
    // Held as raw bytes because these sections take 28 bytes, while AV_CFG_TimeSection takes 32 in
    // the alarm linkage. Casting this array to that type would drift by 4 bytes per section;
    // section s of day d starts at (d * 6 + s) * 28, so day 1, section 2 is at byte 224.
    uint8_t stuTimeSection[1176];  // power schedule: 7 × 6 time sections of 28 bytes
    char szName[64];
    char szCompositeID[64];
};
static_assert(sizeof(AV_CFG_MonitorWallBlock) == 36 + 128 * 136 + 1176 + 128, "AV_CFG_MonitorWallBlock layout");

struct AV_CFG_MonitorWall {
    int32_t nStructSize;
    char szName[64];
    int32_t nLine;
    int32_t nColumn;
    int32_t nBlockCount;
    // Each block takes 18748 bytes, so the array alone is about 2.4 MB. A record this large
    // belongs on the heap, as a small thread stack cannot hold it.
    AV_CFG_MonitorWallBlock stuBlocks[128];
    uint8_t bDisable;
    // Follows the one-byte bDisable with no padding, so it starts at an odd offset; the record is
    // then padded by 3 bytes at its end.
    char szDesc[256];
};

// ---------------------------------------------------------------------------
// Alarm linkage

struct tagAV_CFG_PtzLink {
    int32_t nStructSize;
    int32_t nType;  // 0 "None", 1 "Preset", 2 "Tour", 3 "Pattern"
    int32_t nValue1;
    int32_t nValue2;
    int32_t nValue3;
    int32_t nValue4;
};
static_assert(sizeof(tagAV_CFG_PtzLink) == 24, "tagAV_CFG_PtzLink layout");

struct tagAV_CFG_EventTitle {
    int32_t nStructSize;
    char szText[64];
    // Point and size take 12 bytes each and the colours 20 each, so a title is 68 + 24 + 40 = 132
    // bytes.
    tagAV_CFG_Point stuPoint;
    tagAV_CFG_Size stuSize;
    AV_CFG_Color stuFrontColor;
    AV_CFG_Color stuBackColor;
};
static_assert(sizeof(tagAV_CFG_EventTitle) == 68 + 12 + 12 + 20 + 20, "tagAV_CFG_EventTitle layout");

struct tagAV_CFG_TourLink {
    int32_t nStructSize;
    int32_t bEnable;
    int32_t emSplit;
    int32_t nChannels[1024];
    // Stands after the array it counts, at 12 + 4096 = 4108.
    int32_t nChannelNum;
};
static_assert(sizeof(tagAV_CFG_TourLink) == 16 + 4096, "tagAV_CFG_TourLink layout");

// The alarm linkage in its versioned form; switches are 32-bit 0 or 1 and
// channel lists one switch per channel.
struct tagAV_CFG_EventHandler {
    int32_t nStructSize;
    // The index is day * 6 + section: day 2, section 3 is element 15.
    AV_CFG_TimeSection stuTimeSection[42];  // 7 days × 6 sections, day by day
    int32_t bRecordEnable;
    int32_t bRecordChannel[1024];
    // A separate switch for the number that follows, so a latch of 0 need not stand for a missing
    // one. The alarm-out latch, snapshot period, dejitter and delay are paired in the same way.
    int32_t bRecordLatchValid;
    int32_t nRecordLatch;
    int32_t bAlarmOutEnable;
    int32_t bAlarmOutChannel[1024];
    int32_t bAlarmOutLatchValid;
    int32_t nAlarmOutLatch;
    int32_t bExAlarmOutEnable;
    int32_t bExAlarmOutChannel[1024];
    int32_t bPtzLinkEnable;
    int32_t nPtzLinkNum;
    // Up to 1024 links, counted by nPtzLinkNum. Unlike the channel switches above, the index is a
    // position in the list; what a link does is in its own nType and values.
    tagAV_CFG_PtzLink stuPtzLink[1024];
    int32_t bSnapshotEnable;
    int32_t bSnapshotChannel[1024];
    int32_t bSnapshotPeriodValid;
    int32_t nSnapshotPeriod;
    int32_t nReserved1;
    int32_t nReserved2;
    int32_t bSnapshotTitleEnable;
    int32_t nSnapshotTitleNum;
    tagAV_CFG_EventTitle stuSnapshotTitle[32];
    int32_t bTipEnable;
    int32_t bMailEnable;
    int32_t bMessageEnable;
    int32_t bBeepEnable;
    int32_t bVoiceEnable;
    int32_t bDejitterValid;
    int32_t nDejitter;
    int32_t bLogEnable;
    int32_t bDelayValid;
    int32_t nDelay;
    int32_t bVideoTitleEnable;
    int32_t nVideoTitleNum;
    tagAV_CFG_EventTitle stuVideoTitle[32];
    int32_t bMMSEnable;
    int32_t nTourNum;
    // The largest part by far: 128 * 4112 = 526336 bytes of the record's 580292. Each alarm record
    // embedding the linkage therefore takes over half a megabyte, even with no tours in use.
    tagAV_CFG_TourLink stuTour[128];
    int32_t nDBNum;
    char szDB[64][32];
    int32_t nReserved3;
    char szJpegSummary[1024];
};
// Checks everything before the link list in one sum: 4 + 1344 + 4 * 3081 = 13672. Members after
// the list are not covered by it.
static_assert(offsetof(tagAV_CFG_EventHandler, stuPtzLink) == 4 + 42 * 32 + 4 * (1 + 1024 + 3 + 1024 + 3 + 1024 + 2),
              "tagAV_CFG_EventHandler layout");

struct tagAV_CFG_TemperatureAlarm {
    int32_t nStructSize;
    int32_t bEnable;
    char szName[128];
    // Same offset and size as nNormal of the fan alarm, but floating point. The two alarm records
    // match in layout, yet their bounds cannot be read through each other's type.
    float fNormal[2];  // lower and upper bound
    tagAV_CFG_EventHandler stuEventHandler;
};
static_assert(offsetof(tagAV_CFG_TemperatureAlarm, stuEventHandler) == 144, "tagAV_CFG_TemperatureAlarm layout");

struct tagAV_CFG_FanSpeedAlarm {
    int32_t nStructSize;
    int32_t bEnable;
    char szName[128];
    uint32_t nNormal[2];  // lower and upper bound
    tagAV_CFG_EventHandler stuEventHandler;
};
static_assert(offsetof(tagAV_CFG_FanSpeedAlarm, stuEventHandler) == 144, "tagAV_CFG_FanSpeedAlarm layout");

struct AV_CFG_RemoteEvent {
    int32_t nStructSize;
    int32_t bEnable;
    char szDeviceID[64];
    char szCode[64];
    int32_t nIndex;
    int32_t bSensorType;
    // Zero is a real value here, so a zero-filled record reads as "NC" rather than as not set.
    int32_t nSensorType;  // 1 "NO" (normally open), 0 "NC" (normally closed)
    tagAV_CFG_EventHandler stEventHandler;
};
static_assert(offsetof(AV_CFG_RemoteEvent, stEventHandler) == 148, "AV_CFG_RemoteEvent layout");

// ---------------------------------------------------------------------------
// Intelligent tracking scenes

struct tagCFG_SINGLESCENE {
    int32_t nStructSize;
    int32_t nSingleAlarmDelay;
    int32_t nSinglePresetID;
};

struct tagCFG_TOURPATH {
    int32_t nStructSize;
    int32_t nMultiPresetID;
    int32_t nMultiDuration;
};

struct tagCFG_MULTISCENE {
    int32_t nStructSize;
    int32_t nMultiAlarmDelay;
    int32_t nTourPathNum;
    // nTourPathNum gives the entries in use, at most 10. The array ends at 12 + 10 * 12 = 132,
    // where emPriorMode follows.
    tagCFG_TOURPATH stuMultiTourPath[10];
    int32_t emPriorMode;  // 0 not set, 1 "Detect", 2 "Switch"
};
static_assert(sizeof(tagCFG_MULTISCENE) == 12 + 10 * 12 + 4, "tagCFG_MULTISCENE layout");

struct tagCFG_FULLSCENE {
    int32_t nStructSize;
    int32_t nFullAlarmDelay;
    int32_t nFullPresetID;
    int32_t nFullDuration;
};

struct tag_CFG_POSITION_LIMIT {
    int32_t nStructSize;
    // One byte, unlike the 32-bit switches of the earlier records; 3 bytes of padding follow, so
    // nType is at 8. Writing 4 bytes here would spill into that padding.
    uint8_t bEnable;
    int32_t nType;
    int32_t nTop;
    int32_t nBottom;
    int32_t nLeft;
    int32_t nRight;
};
static_assert(sizeof(tag_CFG_POSITION_LIMIT) == 28, "tag_CFG_POSITION_LIMIT layout");

struct tagCFG_SCENE {
    int32_t nStructSize;
    int32_t nScenePresetID;
    char szSceneName[128];
    int32_t nSceneDuration;
    // nSceneDuration ends at 140, so 4 bytes of padding come before this double. The record also
    // ends with 4 bytes of padding (188 to 192), which keeps the double aligned in each element of
    // a scene array.
    double dSceneMaxZoom;
    tag_CFG_POSITION_LIMIT stuPositionLimit;
    int32_t nRegression;
    int32_t emDirection;  // 0 not set, 1 "Approach" .. 8 "Other"
};
static_assert(offsetof(tagCFG_SCENE, dSceneMaxZoom) == 144, "tagCFG_SCENE layout");

struct tagCFG_INTELLITRACKSCENE_INFO {
    int32_t nStructSize;
    // A single byte at 4; nTrackType follows at 8 and ends at 12, and 4 bytes of padding then put
    // dMaxZoom at 16.
    uint8_t bEnableTrack;
    int32_t nTrackType;
    double dMaxZoom;
    char szCategory[128];
    tagCFG_SINGLESCENE stuSingleTrack;
    tagCFG_MULTISCENE stuMultiTrack;
    tagCFG_FULLSCENE stuFullTrack;
    int32_t nSceneNum;
    // The scenes start at 320 and take 192 bytes each, so scene 3 is at 320 + 3 * 192 = 896.
    // nSceneNum must stay within 10.
    tagCFG_SCENE stuScene[10];
    double dCameraHeight;
    int32_t nIdleDelay;
    int32_t emTrackMode;  // 0 not set, 1 "InDoor", 2 "OutDoor", 3 "Classroom"
};
static_assert(offsetof(tagCFG_INTELLITRACKSCENE_INFO, dMaxZoom) == 16, "tagCFG_INTELLITRACKSCENE_INFO layout");

// ---------------------------------------------------------------------------
// Metadata server and the master-slave tracker

struct __tagCFG_METADATA_SERVER {
    int32_t nStructSize;
    uint8_t bEnable;
    // Starts directly after the one-byte switch, at 5, and ends at 261; 3 bytes of padding then
    // align nPort at 264.
    char szAddress[256];
    int32_t nPort;
    char szUserName[64];
    char szPassword[64];
    char szDeviceID[32];
};
static_assert(offsetof(__tagCFG_METADATA_SERVER, nPort) == 264, "__tagCFG_METADATA_SERVER layout");
static_assert(sizeof(__tagCFG_METADATA_SERVER) == 428, "__tagCFG_METADATA_SERVER layout");

struct tagCFG_MASTERSLAVETRACKER_INFO {
    uint32_t nStructSize;
    int32_t nChannelNum;  // the tracker channels
};

// A list of camera types, each a type and a scene type.
struct tagCFG_CAMERA_TYPE_ENTRY {
    // Neither this entry nor the list around it has an nStructSize, unlike most nested records
    // here, so their sizes of 128 and 8196 bytes cannot vary by version.
    char szType[64];
    char szSceneType[64];
};
struct tagCFG_CAMERA_TYPE_INFO {
    // Limits how much of stuTypes is meaningful; entry i starts at 4 + i * 128.
    int32_t nCount;  // 0 .. 64
    tagCFG_CAMERA_TYPE_ENTRY stuTypes[64];
};
static_assert(sizeof(tagCFG_CAMERA_TYPE_INFO) == 8196, "tagCFG_CAMERA_TYPE_INFO layout");

// How the master-slave tracker zooms, and how it picks what to track
// (members emZoomType and emTrackingMode).
enum tagCFG_ZOOM_TYPE : int32_t {
    // Needs a negative value because 0 is already a real zoom type; a zero-filled record therefore
    // reads as "StationaryExpectMultiple".
    CFG_ZOOM_TYPE_UNKNOWN = -1,                     // a name outside the table
    CFG_ZOOM_TYPE_STATIONARY_EXPECT_MULTIPLE = 0,   // "StationaryExpectMultiple"
    CFG_ZOOM_TYPE_IVS_ADAPTIVE = 1,                 // "IVSAdaptive"
    CFG_ZOOM_TYPE_EXPECT_MULTIPLE_ADAPTIVE = 2,     // "ExpectMultipleAdaptive"
};
enum tagCFG_TRACKING_MODE : int32_t {
    // This enumeration has no unknown value, and zero-filled memory reads as "AlarmTrack". The
    // values run from 0 to 5 without gaps, matching the six flags in tagCFG_CAP_MASTERSLAVE_INFO.
    CFG_TRACKING_MODE_ALARM_TRACK = 0,                    // "AlarmTrack"
    CFG_TRACKING_MODE_MANUAL_SELECT_OBJECT_TRACK = 1,     // "ManualSelectObjectTrack"
    CFG_TRACKING_MODE_AUTOMATIC_SELECT_OBJECT_TRACK = 2,  // "AutomaticSelectObjectTrack"
    CFG_TRACKING_MODE_SELECT_POINT_TRACK = 3,             // "SelectPointTrack"
    CFG_TRACKING_MODE_MIX_TRACK = 4,                      // "MixTrack"
    CFG_TRACKING_MODE_SLAVE_CAMERA_SELF_CONTROL = 5,      // "SlaveCameraSelfControl"
};

struct tagCFG_MASTERSLAVE_GLOBAL_INFO {
    uint32_t nStructSize;
    float fMaxZoom;
    float fMinZoom;
    float fExpectMultiple;
    float fPollTrackTime;
    float fSelectPointTrackTime;
    float fManualSelectObjectTrackTime;
    float fExpectMultipleEngleX;
    float fExpectMultipleEngleY;
    float fTargetFaceSize0;
    float fTargetFaceSize1;
    float fMinFocus;
    float fMaxFocus;
    // Kept as a plain integer, so assigning an enumerator works directly but turning the number
    // back into the enumeration needs a cast.
    int32_t emZoomType;      // tagCFG_ZOOM_TYPE
    int32_t emTrackingMode;  // tagCFG_TRACKING_MODE
    // Starts at 60: the size, twelve floats and two integers come before it. The camera and dome
    // lists have the same type and follow each other, so stuDome is at 60 + 8196 = 8256.
    tagCFG_CAMERA_TYPE_INFO stuCamera;
    tagCFG_CAMERA_TYPE_INFO stuDome;
    int32_t nTrackZoomLevel;
    // The record ends with 3 bytes of padding after this byte, giving 16460 bytes, so its size is
    // not the sum of its members.
    uint8_t bReturnPtzPreset;
};
static_assert(offsetof(tagCFG_MASTERSLAVE_GLOBAL_INFO, stuCamera) == 60, "tagCFG_MASTERSLAVE_GLOBAL_INFO layout");
static_assert(offsetof(tagCFG_MASTERSLAVE_GLOBAL_INFO, nTrackZoomLevel) == 60 + 2 * 8196,
              "tagCFG_MASTERSLAVE_GLOBAL_INFO layout");

struct tagCFG_CAP_MASTERSLAVE_INFO {
    uint32_t nStructSize;
    // The flags end at 4 + 6 = 10 and 2 bytes of padding bring stuCamera to 12. Up to two more
    // flags would fit into that padding without moving a member or changing the size, so neither
    // the assertions nor nStructSize would show the difference.
    uint8_t bSupportedTrackingMode[6];  // one flag per tracking mode
    tagCFG_CAMERA_TYPE_INFO stuCamera;
    tagCFG_CAMERA_TYPE_INFO stuDome;
};
static_assert(offsetof(tagCFG_CAP_MASTERSLAVE_INFO, stuCamera) == 12, "tagCFG_CAP_MASTERSLAVE_INFO layout");
static_assert(sizeof(tagCFG_CAP_MASTERSLAVE_INFO) == 12 + 2 * 8196, "tagCFG_CAP_MASTERSLAVE_INFO layout");
