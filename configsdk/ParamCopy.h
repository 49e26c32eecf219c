// The size-aware copy between two versions of a versioned record (one that
// starts with nStructSize, the size of its owner's declaration). A member is
// copied when both sizes cover its end; each member is tested on its own, so
// an older caller receives only what its declaration holds and a newer
// caller's extra members stay as they are. Texts are copied up to their
// terminator, addresses as addresses; nested records go through their own
// layouts under their own sizes, and arrays of versioned elements step each
// side at the nStructSize of its first element.
//
// Sizes and strides come from the caller and are never trusted beyond what
// they may reach: a stride counts only from 1 up, an element is copied under
// min(its own size, the stride), and Copy reads and writes nothing beyond the
// caps it is given. Members behind an array are measured from the array's
// end on each side, so a side laid out at a shorter stride holds them nearer.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_versioned.h"

namespace ParamCopy {

struct Layout;

enum class Kind : uint8_t {
    Bytes,        // scalars, addresses, integer and byte arrays, raw blocks: whole or not at all
    Text,         // count texts of width / count bytes, under one cover test
    Nested,       // a versioned record at its declared place, under its own sizes
    NestedArray,  // count versioned elements at each side's stride
};

struct Member {
    uint32_t offset;
    uint32_t width;  // declared bytes of the member
    Kind kind;
    uint32_t count;
    const Layout* sub;
};

struct Layout {
    const Member* members;
    uint32_t count;
    uint32_t size;  // the declared size
};

// Copies the covered members of src into dst. Nothing happens for a null
// pointer or a zero size; nothing beyond min(nStructSize, cap) of a side is
// read or written.
void Copy(const Layout& layout, const void* src, uint64_t srcCap, void* dst, uint64_t dstCap);

// Sets the size word of a record of the full declaration, and those of its
// nested records and array elements, to their declared sizes.
void Prepare(const Layout& layout, void* record);

// For a working record of the full declaration (work, layout.size bytes)
// that is copied to or from other: zeroes in work every member such a Copy
// would carry and sets the size words on the way to their declared values,
// so a work record reused across copies needs no clearing beyond them.
// Returns the end of the last member zeroed (0: a copy would carry nothing).
uint64_t Clear(const Layout& layout, void* work, const void* other, uint64_t otherCap);

// The size word a caller put at the start of its record (for an array, of its
// first record: the stride), when it counts from 1 up to the length given;
// false for a null pointer, fewer than 4 bytes or any other size.
bool CallerSize(const void* record, uint64_t length, uint32_t& size);

extern const Layout kColor;
extern const Layout kRect;
extern const Layout kPoint;
extern const Layout kSize;
extern const Layout kTimeSection;
extern const Layout kChannelName;
extern const Layout kRecordMode;
extern const Layout kVideoOutAttr;
extern const Layout kRemoteChannel;
extern const Layout kRecordSource;
extern const Layout kVideoColor;
extern const Layout kChannelVideoColor;
extern const Layout kDSTTime;
extern const Layout kLocales;
extern const Layout kLanguage;
extern const Layout kAutoMaintain;
extern const Layout kSpliceScreen;
extern const Layout kRecordBackup;
extern const Layout kRemoteDevice;
extern const Layout kMonitorTourMask;
extern const Layout kMonitorTour;
extern const Layout kDisplaySource;
extern const Layout kMonitorFavorite;
extern const Layout kMonitorCollection;
extern const Layout kChannelDisplaySource;
extern const Layout kRaid;
extern const Layout kVideoWidgetChannelTitle;
extern const Layout kVideoWidgetTimeTitle;
extern const Layout kVideoWidgetCover;
extern const Layout kVideoWidgetCustomTitle;
extern const Layout kVideoWidgetSensorValue;
extern const Layout kVideoWidgetSensorInfo;
extern const Layout kVideoWidget;
extern const Layout kAccessFilter;
extern const Layout kStorageGroupChannel;
extern const Layout kStorageGroup;
extern const Layout kMonitorWallTVOut;
extern const Layout kMonitorWallBlock;
extern const Layout kMonitorWall;
extern const Layout kPtzLink;
extern const Layout kEventTitle;
extern const Layout kTourLink;
extern const Layout kEventHandler;
extern const Layout kTemperatureAlarm;
extern const Layout kFanSpeedAlarm;
extern const Layout kRemoteEvent;
extern const Layout kSingleScene;
extern const Layout kTourPath;
extern const Layout kMultiScene;
extern const Layout kFullScene;
extern const Layout kPositionLimit;
extern const Layout kScene;
extern const Layout kIntelliTrackScene;
extern const Layout kMetaDataServer;
extern const Layout kMasterSlaveTracker;
extern const Layout kMasterSlaveGlobal;
extern const Layout kCapMasterSlave;

}  // namespace ParamCopy

void InterfaceParamConvert(const AV_CFG_Color* src, AV_CFG_Color* dst);
void InterfaceParamConvert(const AV_CFG_Rect* src, AV_CFG_Rect* dst);
void InterfaceParamConvert(const tagAV_CFG_Point* src, tagAV_CFG_Point* dst);
void InterfaceParamConvert(const tagAV_CFG_Size* src, tagAV_CFG_Size* dst);
void InterfaceParamConvert(const AV_CFG_TimeSection* src, AV_CFG_TimeSection* dst);
void InterfaceParamConvert(const AV_CFG_ChannelName* src, AV_CFG_ChannelName* dst);
void InterfaceParamConvert(const AV_CFG_RecordMode* src, AV_CFG_RecordMode* dst);
void InterfaceParamConvert(const AV_CFG_VideoOutAttr* src, AV_CFG_VideoOutAttr* dst);
void InterfaceParamConvert(const AV_CFG_RemoteChannel* src, AV_CFG_RemoteChannel* dst);
void InterfaceParamConvert(const AV_CFG_RecordSource* src, AV_CFG_RecordSource* dst);
void InterfaceParamConvert(const AV_CFG_VideoColor* src, AV_CFG_VideoColor* dst);
void InterfaceParamConvert(const AV_CFG_ChannelVideoColor* src, AV_CFG_ChannelVideoColor* dst);
void InterfaceParamConvert(const AV_CFG_DSTTime* src, AV_CFG_DSTTime* dst);
void InterfaceParamConvert(const AV_CFG_Locales* src, AV_CFG_Locales* dst);
void InterfaceParamConvert(const AV_CFG_Language* src, AV_CFG_Language* dst);
void InterfaceParamConvert(const AV_CFG_AutoMaintain* src, AV_CFG_AutoMaintain* dst);
void InterfaceParamConvert(const AV_CFG_SpliceScreen* src, AV_CFG_SpliceScreen* dst);
void InterfaceParamConvert(const tagAV_CFG_RecordBackup* src, tagAV_CFG_RecordBackup* dst);
void InterfaceParamConvert(const AV_CFG_RemoteDevice* src, AV_CFG_RemoteDevice* dst);
void InterfaceParamConvert(const AV_CFG_MonitorTourMask* src, AV_CFG_MonitorTourMask* dst);
void InterfaceParamConvert(const AV_CFG_MonitorTour* src, AV_CFG_MonitorTour* dst);
void InterfaceParamConvert(const AV_CFG_DisplaySource* src, AV_CFG_DisplaySource* dst);
void InterfaceParamConvert(const AV_CFG_MonitorFavorite* src, AV_CFG_MonitorFavorite* dst);
void InterfaceParamConvert(const AV_CFG_MonitorCollection* src, AV_CFG_MonitorCollection* dst);
void InterfaceParamConvert(const AV_CFG_ChannelDisplaySource* src, AV_CFG_ChannelDisplaySource* dst);
void InterfaceParamConvert(const AV_CFG_Raid* src, AV_CFG_Raid* dst);
void InterfaceParamConvert(const AV_CFG_VideoWidgetChannelTitle* src, AV_CFG_VideoWidgetChannelTitle* dst);
void InterfaceParamConvert(const AV_CFG_VideoWidgetTimeTitle* src, AV_CFG_VideoWidgetTimeTitle* dst);
void InterfaceParamConvert(const AV_CFG_VideoWidgetCover* src, AV_CFG_VideoWidgetCover* dst);
void InterfaceParamConvert(const AV_CFG_VideoWidgetCustomTitle* src, AV_CFG_VideoWidgetCustomTitle* dst);
void InterfaceParamConvert(const AV_CFG_VideoWidgetSensorDescription* src, AV_CFG_VideoWidgetSensorDescription* dst);
void InterfaceParamConvert(const AV_CFG_VideoWidgetSensorInfo* src, AV_CFG_VideoWidgetSensorInfo* dst);
void InterfaceParamConvert(const AV_CFG_VideoWidget* src, AV_CFG_VideoWidget* dst);
void InterfaceParamConvert(const AV_CFG_AccessFilter* src, AV_CFG_AccessFilter* dst);
void InterfaceParamConvert(const AV_CFG_StorageGroupChannel* src, AV_CFG_StorageGroupChannel* dst);
void InterfaceParamConvert(const AV_CFG_StorageGroup* src, AV_CFG_StorageGroup* dst);
void InterfaceParamConvert(const AV_CFG_MonitorWallTVOut* src, AV_CFG_MonitorWallTVOut* dst);
void InterfaceParamConvert(const AV_CFG_MonitorWallBlock* src, AV_CFG_MonitorWallBlock* dst);
void InterfaceParamConvert(const AV_CFG_MonitorWall* src, AV_CFG_MonitorWall* dst);
void InterfaceParamConvert(const tagAV_CFG_PtzLink* src, tagAV_CFG_PtzLink* dst);
void InterfaceParamConvert(const tagAV_CFG_EventTitle* src, tagAV_CFG_EventTitle* dst);
void InterfaceParamConvert(const tagAV_CFG_TourLink* src, tagAV_CFG_TourLink* dst);
void InterfaceParamConvert(const tagAV_CFG_EventHandler* src, tagAV_CFG_EventHandler* dst);
void InterfaceParamConvert(const tagAV_CFG_TemperatureAlarm* src, tagAV_CFG_TemperatureAlarm* dst);
void InterfaceParamConvert(const tagAV_CFG_FanSpeedAlarm* src, tagAV_CFG_FanSpeedAlarm* dst);
void InterfaceParamConvert(const AV_CFG_RemoteEvent* src, AV_CFG_RemoteEvent* dst);
void InterfaceParamConvert(const tagCFG_SINGLESCENE* src, tagCFG_SINGLESCENE* dst);
void InterfaceParamConvert(const tagCFG_TOURPATH* src, tagCFG_TOURPATH* dst);
void InterfaceParamConvert(const tagCFG_MULTISCENE* src, tagCFG_MULTISCENE* dst);
void InterfaceParamConvert(const tagCFG_FULLSCENE* src, tagCFG_FULLSCENE* dst);
void InterfaceParamConvert(const tag_CFG_POSITION_LIMIT* src, tag_CFG_POSITION_LIMIT* dst);
void InterfaceParamConvert(const tagCFG_SCENE* src, tagCFG_SCENE* dst);
void InterfaceParamConvert(const tagCFG_INTELLITRACKSCENE_INFO* src, tagCFG_INTELLITRACKSCENE_INFO* dst);
void InterfaceParamConvert(const __tagCFG_METADATA_SERVER* src, __tagCFG_METADATA_SERVER* dst);
void InterfaceParamConvert(const tagCFG_MASTERSLAVETRACKER_INFO* src, tagCFG_MASTERSLAVETRACKER_INFO* dst);
void InterfaceParamConvert(const tagCFG_MASTERSLAVE_GLOBAL_INFO* src, tagCFG_MASTERSLAVE_GLOBAL_INFO* dst);
void InterfaceParamConvert(const tagCFG_CAP_MASTERSLAVE_INFO* src, tagCFG_CAP_MASTERSLAVE_INFO* dst);
