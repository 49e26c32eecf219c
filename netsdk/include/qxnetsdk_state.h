// The records of CLIENT_QueryDevState: one fixed structure per state type
// (the type numbers are QX_DEVSTATE_*). All little-endian, packed as
// declared; the sizes are pinned below.
#pragma once

#include <cstdint>

#include "netsdk/include/qxnetsdk_api.h"

// State types answered by this SDK.
enum QX_DEVSTATE_TYPE : int32_t {
    // The caller asks with a bare number, so a value has to stay unique across the seven
    // state-type enums of this header. They are unscoped enums with separate types, and a number
    // used twice in two of them would still compile. The list is not in numeric order, so search
    // for a number before adding one.
    QX_DEVSTATE_ALARM = 1,            // QXDEV_STATE_ALARM or its short form
    QX_DEVSTATE_SWITCHES = 2,         // 16 bytes, one per switch
    QX_DEVSTATE_RECORDING = 3,        // one byte per channel
    // The buffer decides between the two forms: 3076 bytes hold the 256-disk record, 388 bytes the
    // 32-disk one. QX_DEVSTATE_STORAGE fills the same full record under another number.
    QX_DEVSTATE_DISK = 4,             // QX_HARDDISK_STATE (or its 32-disk form)
    QX_DEVSTATE_STATUS3 = 5,          // three u32
    QX_DEVSTATE_CHANNEL_VALUES = 6,   // i32 per channel
    QX_DEVSTATE_ADDRESSES = 7,        // u32 count, then IPv4 addresses (network order)
    QX_DEVSTATE_TALK_FORMATS = 9,     // QXDEV_TALKFORMAT_LIST
    QX_DEVSTATE_STATE_ITEM = 12,      // QXDEV_STATE_ITEM
    QX_DEVSTATE_SYSINFO12 = 13,       // system information 12, raw
    QX_DEVSTATE_SYSINFO16 = 14,       // system information 16, raw
    QX_DEVSTATE_SOFTWARE = 15,        // QXDEV_SOFTWARE_VERSION
    QX_DEVSTATE_ENCODE_CAPS = 17,     // QXDEV_DSP_ENCODE_CAPS
    QX_DEVSTATE_MOBILE_SIGNAL = 23,   // QXDEV_STATE_MOBILE_SIGNAL
    QX_DEVSTATE_CHANNEL_FLAGS = 34,   // one byte per channel
    QX_DEVSTATE_SWITCH = 38,          // first byte 0 off, 1 on, 2 forced on (32 bytes)
    QX_DEVSTATE_BYTE_VALUE = 39,      // one byte (4 reported)
    QX_DEVSTATE_BYTE_STATE = 41,      // first byte a number (32 bytes)
    QX_DEVSTATE_DRIVER = 43,          // QXDEV_STATE_DRIVER
    QX_DEVSTATE_SPEED = 44,           // QXDEV_STATE_SPEED
    QX_DEVSTATE_TEXT_LIST = 47,       // QXDEV_STATE_TEXT_LIST
    QX_DEVSTATE_ISCSI_PATHS = 50,     // QXDEV_STATE_ISCSI_PATHS
    QX_DEVSTATE_PTZ_LOCATION = 54,    // QX_PTZ_LOCATION_INFO in a 1040-byte buffer
    QX_DEVSTATE_PRESET_OBJECTS = 55,  // QXDEV_STATE_PRESET_OBJECTS
    QX_DEVSTATE_DISK_GROUPS = 56,     // QXDEV_STATE_DISK_GROUPS
    QX_DEVSTATE_CHANNEL_LIST = 60,    // QXDEV_STATE_CHANNEL_LIST
    QX_DEVSTATE_SYSINFO37 = 46,       // 256 bytes, raw
    // Four state types (62, 63, 64 and 67) share one record that has no field for the type. Once
    // the answer is stored, only the requested number tells which set of bits it holds, so keep
    // the two together.
    QX_DEVSTATE_ALARM_INPUTS = 62,    // QXDEV_STATE_ALARM_GROUPS
    QX_DEVSTATE_GROUP_A = 63,         // QXDEV_STATE_ALARM_GROUPS
    QX_DEVSTATE_GROUP_B = 64,         // QXDEV_STATE_ALARM_GROUPS
    QX_DEVSTATE_CHANNEL_ALARM = 65,   // QXDEV_STATE_CHANNEL_ALARM per channel
    QX_DEVSTATE_GROUP_C = 67,         // QXDEV_STATE_ALARM_GROUPS
    QX_DEVSTATE_DOOR = 92,            // QXDEV_STATE_DOOR
    QX_DEVSTATE_CHANNEL_STATE = 4096, // QXDEV_STATE_CHANNEL
    QX_DEVSTATE_ACTION_EVENT = 4097,  // QXDEV_STATE_ACTION_EVENT
};

// Two counts of 4 bytes and four 32-byte arrays make 136 bytes with no padding. Growing an array
// would move those behind it, which callers read at fixed offsets.
struct QXDEV_STATE_ALARM {
    int32_t nChannelCount;
    int32_t nAlarmInCount;
    uint8_t byAlarm[32];
    uint8_t byStateA[32];
    uint8_t byStateB[32];
    uint8_t byReserved[32];
};
static_assert(sizeof(QXDEV_STATE_ALARM) == 136, "QXDEV_STATE_ALARM layout");

// This is not a prefix of QXDEV_STATE_ALARM, because the shorter arrays pull the later ones
// forward. byStateA starts at offset 24 here and at 40 in the full form, and byReserved is absent.
// Read the answer through the structure that matches the form received; a cast between the two
// would mix up the arrays.
struct QXDEV_STATE_ALARM_SHORT {
    int32_t nChannelCount;
    int32_t nAlarmInCount;
    uint8_t byAlarm[16];
    uint8_t byStateA[16];
    uint8_t byStateB[16];
};
static_assert(sizeof(QXDEV_STATE_ALARM_SHORT) == 56, "QXDEV_STATE_ALARM_SHORT layout");

// Four single bytes fill one aligned word, so nYear starts at offset 4 without padding. The two
// 16-bit members at the end likewise share a word, which brings the total to 48.
struct QXDEV_STATE_ITEM {
    uint8_t bActive;
    uint8_t bFlag1;
    uint8_t bFlag2;
    uint8_t bFlag3;
    int32_t nYear;
    int32_t nMonth;
    int32_t nDay;
    int32_t nHour;
    int32_t nMinute;
    int32_t nSecond;
    uint32_t dwValue[4];
    uint16_t wCode;
    uint16_t wExtra;
};
static_assert(sizeof(QXDEV_STATE_ITEM) == 48, "QXDEV_STATE_ITEM layout");

// Grouped state words: word k holds channels 32k .. 32k + 31, bit i for
// channel 32k + i.
struct QXDEV_STATE_ALARM_GROUPS {
    // The header of two words comes first, so dwStates starts at offset 8.
    uint32_t dwSize;
    uint32_t dwCount;
    // The array has room for 64 x 32 = 2048 channels. Channel 70, for example, is in word 70 / 32
    // = 2 at bit 70 % 32 = 6, so the test is dwStates[2] & (1u << 6). The shift needs an unsigned
    // one, as bit 31 would reach the sign of an int.
    uint32_t dwStates[64];
};
static_assert(sizeof(QXDEV_STATE_ALARM_GROUPS) == 264, "QXDEV_STATE_ALARM_GROUPS layout");

struct QXDEV_STATE_CHANNEL {
    uint32_t dwSize;
    int32_t nChannel;
    int32_t nState;
};
static_assert(sizeof(QXDEV_STATE_CHANNEL) == 12, "QXDEV_STATE_CHANNEL layout");

// One disk of QX_HARDDISK_STATE.
struct QX_DISK_STATE {
    uint32_t dwVolume;     // megabytes
    uint32_t dwFreeSpace;  // megabytes
    // Despite its prefix this is a single byte, and it needs masking before a comparison. A value
    // of 0x12 gives status 0x12 & 0x0F = 2, faulty, and disk type 0x12 >> 4 = 1. Comparing the
    // whole byte with 2 would miss that disk.
    uint8_t dwStatus;      // low four bits 0 sleeping, 1 active, 2 faulty; high four bits the disk type
    uint8_t bDiskNum;
    uint8_t bSubareaNum;
    uint8_t bSignal;  // 0 local, 1 remote
};
static_assert(sizeof(QX_DISK_STATE) == 12, "QX_DISK_STATE layout");

// The two limits size the disk arrays below, so changing either one breaks the matching size
// assertion: each disk adds 12 bytes.
constexpr int QX_MAX_DISKNUM = 256;
constexpr int QX_MAX_DISKNUM_SHORT = 32;

// One word and 256 entries of 12 bytes give 4 + 3072 = 3076. A loop over stDisks has to stop at
// dwDiskNum and also at the array's end, since the type itself does not tie the two together.
struct QX_HARDDISK_STATE {
    uint32_t dwDiskNum;
    QX_DISK_STATE stDisks[QX_MAX_DISKNUM];
};
static_assert(sizeof(QX_HARDDISK_STATE) == 3076, "QX_HARDDISK_STATE layout");

// The form a caller with a smaller buffer receives.
struct QX_HARDDISK_STATE_SHORT {
    // The count and the first 32 entries lie at the same offsets as in QX_HARDDISK_STATE, so this
    // form is a true prefix of it. It ends at 4 + 32 x 12 = 388 bytes.
    uint32_t dwDiskNum;
    QX_DISK_STATE stDisks[QX_MAX_DISKNUM_SHORT];
};
static_assert(sizeof(QX_HARDDISK_STATE_SHORT) == 388, "QX_HARDDISK_STATE_SHORT layout");

// The element type comes from the included API header, yet its size is pinned here because the
// list below embeds 64 of them. A change of one byte there would move the rest of this record, and
// this assertion names the cause before the list's own assertion fails.
static_assert(sizeof(QXDEV_TALKDECODE_INFO) == 76, "QXDEV_TALKDECODE_INFO layout");

// The size is 4 + 64 x 76 + 64 = 4932 bytes. The entries start right after the count, and the
// reserved bytes at offset 4868.
struct QXDEV_TALKFORMAT_LIST {
    int32_t nFormatNum;
    QXDEV_TALKDECODE_INFO type[64];
    uint8_t reserved[64];
};
static_assert(sizeof(QXDEV_TALKFORMAT_LIST) == 4932, "QXDEV_TALKFORMAT_LIST layout");

// The text lengths are chosen so that the words between them stay aligned: 48 + 1 + 35 = 84 puts
// dwProtocolVersion on a multiple of four with no padding. Changing szDeviceType alone could bring
// in hidden padding and move the version texts.
struct QXDEV_SOFTWARE_VERSION {
    char szSerialNo[48];
    uint8_t byDeviceClass;
    char szDeviceType[35];
    uint32_t dwProtocolVersion;
    char szSoftwareVersion[128];
    // The year takes the upper 16 bits. 15 March 2024 is 2024 << 16 | 3 << 8 | 15 = 0x07E8030F,
    // and it is read back with >> 16, >> 8 & 0xFF and & 0xFF. Values in this form sort by date
    // when compared as plain numbers.
    uint32_t dwBuildDate;  // year << 16 | month << 8 | day
    char szVersion101[128];
    uint32_t reserved1;
    char szVersion102[128];
    uint8_t reserved[524];
};
static_assert(sizeof(QXDEV_SOFTWARE_VERSION) == 1004, "QXDEV_SOFTWARE_VERSION layout");

struct QXDEV_DSP_ENCODE_CAPS {
    // These are bits, not a choice of one: a device with both standards has the value 3, so test
    // with & and not with ==.
    uint32_t dwVideoStandardMask;  // bit 0 PAL, bit 1 NTSC
    uint32_t dwImageSizeMask;
    uint32_t dwEncodeModeMask;
    uint32_t dwStreamCap;
    // These 32 words fill offsets 16 to 143. The extended record further down has a larger table
    // at the same place, so the members after it have different offsets in the two records.
    uint32_t dwImageSizeMask_Assi[32];
    uint32_t dwMaxEncodePower;
    uint16_t wMaxSupportChannel;
    uint16_t wChannelMaxSetSync;
    uint8_t bMaxFrameOfImageSize[32];
    uint8_t bEncodeCap;
    uint8_t reserved[95];
};
static_assert(sizeof(QXDEV_DSP_ENCODE_CAPS) == 280, "QXDEV_DSP_ENCODE_CAPS layout");

struct QXDEV_STATE_MOBILE_SIGNAL {
    uint32_t dwSize;
    int32_t nTDSCDMA;
    int32_t nWCDMA;
    int32_t nCDMA1x;
    int32_t nEDGE;
    int32_t nEVDO;
    // The numbers 1 to 5 follow the order of the signal members above, but 6 does not continue the
    // row. Taking the members from nTDSCDMA on as an array indexed by nNetType - 1 would, for 6,
    // land on nNetType itself, because nTDLTE stands after it. Choose the member by a switch.
    int32_t nNetType;  // 0 unknown, 1 TD-SCDMA, 2 WCDMA, 3 CDMA1x, 4 EDGE, 5 EVDO, 6 TD-LTE
    int32_t nTDLTE;
    uint8_t reserved[248];
};
static_assert(sizeof(QXDEV_STATE_MOBILE_SIGNAL) == 280, "QXDEV_STATE_MOBILE_SIGNAL layout");

// Three 32-byte texts and 64 reserved bytes make 160. The members are all byte arrays, so the
// record needs no alignment.
struct QXDEV_STATE_DRIVER {
    char szInfoType[32];
    char szCheckInfo[32];
    char szDiverNO[32];
    uint8_t reserved[64];
};
static_assert(sizeof(QXDEV_STATE_DRIVER) == 160, "QXDEV_STATE_DRIVER layout");

struct QXDEV_STATE_SPEED {
    char szSpeedAlarm[32];
    int32_t nSpeedLimit;
    int32_t nSpeed;
    char szCrossingID[32];
    uint8_t reserved[32];
};
static_assert(sizeof(QXDEV_STATE_SPEED) == 104, "QXDEV_STATE_SPEED layout");

struct QXDEV_STATE_TEXT_ENTRY {
    // One entry is 4 + 640 = 644 bytes, a multiple of four, so entries follow each other in the
    // array without gaps.
    int32_t nNumber;
    char szText[640];
};
// The size is 4 + 10 x 644 = 6444. No more than ten entries fit, so an index has to stay below
// both nCount and 10.
struct QXDEV_STATE_TEXT_LIST {
    int32_t nCount;
    QXDEV_STATE_TEXT_ENTRY stEntries[10];
};
static_assert(sizeof(QXDEV_STATE_TEXT_LIST) == 6444, "QXDEV_STATE_TEXT_LIST layout");

struct QXDEV_STATE_ISCSI_PATHS {
    int32_t nCount;
    // Each row is a fixed 240 bytes, so path i starts at offset 4 + 240 x i whatever the length of
    // the earlier ones. Path 2 starts at 484.
    char szPaths[64][240];
};
static_assert(sizeof(QXDEV_STATE_ISCSI_PATHS) == 15364, "QXDEV_STATE_ISCSI_PATHS layout");

struct QXDEV_STATE_PRESET_OBJECT {
    int32_t nPresetObjectNum;
    int32_t nActualObjectNum;
    uint8_t reserved[64];
};
// One entry takes 8 + 64 = 72 bytes, so the 64 entries fill 4608, and the count and the reserved
// tail bring the record to 4740.
struct QXDEV_STATE_PRESET_OBJECTS {
    int32_t nCount;
    QXDEV_STATE_PRESET_OBJECT stChannels[64];
    uint8_t reserved[128];
};
static_assert(sizeof(QXDEV_STATE_PRESET_OBJECTS) == 4740, "QXDEV_STATE_PRESET_OBJECTS layout");

struct QXDEV_STATE_DISK_GROUP {
    char szName[16];
    uint8_t byType;
    uint8_t byStatus;
    // The two bytes before this member end at offset 18, so the compiler adds two bytes of padding
    // and the count starts at 20. Code that builds the record byte by byte has to skip them.
    int32_t nMemberCount;
    int32_t nMembers[16];
    uint8_t reserved1[64];
    int32_t nCapacity;
    int32_t nRemainSpace;
    int32_t nTank;
    uint8_t reserved2[32];
};
// One group is 196 bytes including its padding, giving 4 + 16 x 196 + 128 = 3268. There are two
// separate limits of 16 here, one for the groups and one for the members inside a group, so check
// each count against its own array.
struct QXDEV_STATE_DISK_GROUPS {
    int32_t nCount;
    QXDEV_STATE_DISK_GROUP stGroups[16];
    uint8_t reserved[128];
};
static_assert(sizeof(QXDEV_STATE_DISK_GROUPS) == 3268, "QXDEV_STATE_DISK_GROUPS layout");

struct QXDEV_STATE_CHANNEL_LIST {
    int32_t nCount;
    // The room is 32 bytes, so at most 32 channels can be listed if each takes one byte, and a
    // number above 255 does not fit an entry.
    uint8_t byChannels[32];
    uint8_t reserved[128];
};
static_assert(sizeof(QXDEV_STATE_CHANNEL_LIST) == 164, "QXDEV_STATE_CHANNEL_LIST layout");

struct QXDEV_STATE_CHANNEL_ALARM {
    uint32_t dwSize;
    int32_t nChannel;
    // Three bytes of padding follow, which put nLevel at offset 12. Clear the whole record before
    // filling it, or those bytes carry whatever was in memory.
    uint8_t bAlarm;
    int32_t nLevel;
};
static_assert(sizeof(QXDEV_STATE_CHANNEL_ALARM) == 16, "QXDEV_STATE_CHANNEL_ALARM layout");

struct QXDEV_STATE_DOOR {
    uint32_t dwReserved;
    int32_t nState;  // 0 other, 1 normal, 2 time-out, 3 emergency call
    int32_t nLock;
    int32_t nInfrared;
};
static_assert(sizeof(QXDEV_STATE_DOOR) == 16, "QXDEV_STATE_DOOR layout");

struct QXDEV_STATE_ACTION_EVENT {
    uint32_t dwSize;
    int32_t nChannel;
    // The third value is negative, so the member has to stay signed. Testing for non-zero would
    // take both stop and other for the same case.
    int32_t nAction;  // 0 start, 1 stop, -1 other
    int32_t nYear;
    int32_t nMonth;
    int32_t nDay;
    int32_t nHour;
    int32_t nMinute;
    int32_t nSecond;
    // The text starts at offset 36, after nine 4-byte members, and 260 is a multiple of four, so
    // the record ends at 296 without padding at its tail.
    char szIPAddress[260];
};
static_assert(sizeof(QXDEV_STATE_ACTION_EVENT) == 296, "QXDEV_STATE_ACTION_EVENT layout");

// The buffer the PTZ location state needs (its record and room after it).
constexpr int QX_PTZ_LOCATION_BUFFER = 1040;

// More state types built from the device's system information and tests.
enum QX_DEVSTATE_TYPE_MORE : int32_t {
    // This number lies in the gaps of the first enum, as do others here, so neither enum alone
    // shows which numbers are free.
    QX_DEVSTATE_STORAGE = 10,         // QX_HARDDISK_STATE
    QX_DEVSTATE_RECORD_RANGE = 22,    // QXDEV_RECORD_TIME_RANGE
    QX_DEVSTATE_TEST1 = 31,           // QXDEV_TEST_RESULT
    QX_DEVSTATE_SMART = 32,           // QXDEV_DISK_SMART
    QX_DEVSTATE_TEST2 = 33,           // QXDEV_TEST_RESULT
    QX_DEVSTATE_TEST3 = 40,           // QXDEV_TEST_RESULT_EX
    QX_DEVSTATE_DISK_STRATEGY = 42,   // QXDEV_DISK_STRATEGY per disk
    QX_DEVSTATE_ENCODE_CAPS_EX = 45,  // QXDEV_DSP_ENCODE_CAPS_EX
    QX_DEVSTATE_SYSINFO39 = 48,       // 1024 bytes, raw
    QX_DEVSTATE_RECORD_PERIODS = 74,  // QXDEV_DISK_RECORD_PERIOD per disk
};

// The two times take 24 bytes each, so the reserved part starts at 48. The size of NET_TIME comes
// from the API header, and a change there shows up in this assertion.
struct QXDEV_RECORD_TIME_RANGE {
    NET_TIME stuStartTime;  // earliest start
    NET_TIME stuEndTime;    // latest end
    uint8_t reserved[128];
};
static_assert(sizeof(QXDEV_RECORD_TIME_RANGE) == 176, "QXDEV_RECORD_TIME_RANGE layout");

struct QXDEV_DISK_RECORD_PERIOD {
    NET_TIME stuStart1;
    NET_TIME stuEnd1;
    // The flag stands between the two periods and not in front of both. Three bytes of padding
    // follow it, so stuStart2 starts at offset 52. Check the flag before using the second pair of
    // times.
    uint8_t bSecondPeriod;
    NET_TIME stuStart2;
    NET_TIME stuEnd2;
    // This byte and the next follow the second period at offsets 100 and 101. With the 62 reserved
    // bytes they round the record to 164, a multiple of four, so an array with one entry per disk
    // has no gaps.
    uint8_t bDiskNum;
    uint8_t bSubareaNum;
    uint8_t reserved[62];
};
static_assert(sizeof(QXDEV_DISK_RECORD_PERIOD) == 164, "QXDEV_DISK_RECORD_PERIOD layout");

struct QXDEV_DISK_STRATEGY {
    int32_t nStrategy;
    int32_t nUplimit;
    int32_t nUsed;
    uint8_t reserved[64];
};
static_assert(sizeof(QXDEV_DISK_STRATEGY) == 76, "QXDEV_DISK_STRATEGY layout");

// The constant sets the number of 208-byte rows, and 256 + 30 x 208 = 6496 is the pinned size.
constexpr int QX_SMART_RECORDS = 30;
struct QXDEV_DISK_SMART {
    // The record serves as both request and answer: this byte and the next have to be set before
    // the query. Clearing the buffer after setting them would turn the request into one for disk
    // 0.
    uint8_t byDisk;  // input: the disk index
    uint8_t byZero;  // input: 0
    uint8_t reserved[6];
    // The block starts at offset 8, and its 248 bytes end at 256, where the first row of bySmart
    // begins. Row i is at 256 + 208 x i.
    uint8_t byDevice[248];
    uint8_t bySmart[QX_SMART_RECORDS][208];
};
static_assert(sizeof(QXDEV_DISK_SMART) == 6496, "QXDEV_DISK_SMART layout");

struct QXDEV_TEST_RESULT {
    int32_t result;
    uint8_t reserved[32];
};
static_assert(sizeof(QXDEV_TEST_RESULT) == 36, "QXDEV_TEST_RESULT layout");

// This is no extension of QXDEV_TEST_RESULT: there the result is at offset 0, here it comes after
// 376 input bytes. Read through the wrong type, it would yield input data in place of the result.
struct QXDEV_TEST_RESULT_EX {
    uint8_t byInput[376];
    int32_t result;
    uint8_t reserved[96];
};
static_assert(sizeof(QXDEV_TEST_RESULT_EX) == 476, "QXDEV_TEST_RESULT_EX layout");

struct QXDEV_DSP_ENCODE_CAPS_EX {
    uint32_t dwVideoStandardMask;
    uint32_t dwImageSizeMask;
    uint32_t dwEncodeModeMask;
    uint32_t dwStreamCap;
    // Three tables of 64 words take 768 bytes where the plain record has one table of 32. Only the
    // first 16 bytes of the two records agree; dwMaxEncodePower, for instance, is at 784 here and
    // at 144 there. A pointer to one must not be cast to the other.
    uint32_t dwImageSizeMask_Assi[3][64];
    uint32_t dwMaxEncodePower;
    uint16_t wMaxSupportChannel;
    uint16_t wChannelMaxSetSync;
    uint8_t bMaxFrameOfImageSize[32];
    uint8_t bEncodeCap;
    // The three bytes are spelled out so that dwExtraMask falls on offset 828 without hidden
    // padding. Using one of them for a new member keeps the layout as long as the rest is
    // shortened to match.
    uint8_t reserved1[3];
    uint32_t dwExtraMask;
    uint32_t dwExtraValue[3];
    uint8_t reserved[108];
};
static_assert(sizeof(QXDEV_DSP_ENCODE_CAPS_EX) == 952, "QXDEV_DSP_ENCODE_CAPS_EX layout");

// State types answered from text-protocol queries and device items.
enum QX_DEVSTATE_TYPE_TEXT : int32_t {
    QX_DEVSTATE_PROTOCOL = 8,          // u32 protocol version
    QX_DEVSTATE_LANGUAGES = 16,        // QXDEV_LANGUAGE_LIST
    QX_DEVSTATE_TEXT_PAIR = 18,        // QXDEV_TEXT_PAIR
    QX_DEVSTATE_DEVICE_TEXT = 20,      // text of device item 13
    QX_DEVSTATE_BACKUP_SWITCH = 24,    // one byte
    QX_DEVSTATE_BACKUP_NAMES = 25,     // QXDEV_BACKUP_DEVICE_LIST
    QX_DEVSTATE_BACKUP_DEVICE = 26,    // QXDEV_BACKUP_DEVICE
    QX_DEVSTATE_BACKUP_PROGRESS = 27,  // QXDEV_BACKUP_PROGRESS
    QX_DEVSTATE_ATM_TYPES = 28,        // QXDEV_ATM_TYPES
    QX_DEVSTATE_SIP_STATES = 29,       // QXDEV_SIP_STATE
    QX_DEVSTATE_WIFI_AP = 30,          // QXDEV_WIFI_AP_STATE
    QX_DEVSTATE_SUBMODULES = 35,       // QXDEV_SUBMODULE_LIST
    QX_DEVSTATE_DISK_DAMAGE = 36,      // QXDEV_DISK_DAMAGE
    QX_DEVSTATE_CAMERA_PROTOCOLS = 37, // QXDEV_CAMERA_PROTOCOLS
    QX_DEVSTATE_HARDKEY = 49,          // QXDEV_HARDKEY_STATE
    QX_DEVSTATE_SPLIT_MODES = 51,      // QXDEV_SPLIT_MODES
    QX_DEVSTATE_ONLINE = 53,           // u32
    QX_DEVSTATE_DEVICE_FLAG = 84,      // one byte
};

// The count takes 4 bytes and leaves 252 for the list, which makes 256 in total. A count above 252
// cannot be followed within byLanguages.
struct QXDEV_LANGUAGE_LIST {
    uint32_t dwCount;
    uint8_t byLanguages[252];
};
static_assert(sizeof(QXDEV_LANGUAGE_LIST) == 256, "QXDEV_LANGUAGE_LIST layout");

struct QXDEV_TEXT_PAIR {
    char szFirst[128];
    char szSecond[128];
    uint8_t reserved[128];
};
static_assert(sizeof(QXDEV_TEXT_PAIR) == 384, "QXDEV_TEXT_PAIR layout");

// One dimension is the number of names and the other their width: name i starts at 4 + 32 x i, and
// there are 16 of them. The width equals that of szName in the two records below, so a name copied
// from here fits there.
struct QXDEV_BACKUP_DEVICE_LIST {
    uint32_t dwCount;
    char szNames[16][32];
};
static_assert(sizeof(QXDEV_BACKUP_DEVICE_LIST) == 516, "QXDEV_BACKUP_DEVICE_LIST layout");

struct QXDEV_BACKUP_DEVICE {
    // The name chooses the device to be described, so it has to be filled before the query. The
    // other members say nothing until the answer has been written.
    char szName[32];  // input
    uint8_t byType;   // 0-2
    // Type and bus end at offset 34, and two bytes of padding put dwCapability at 36. In
    // QXDEV_BACKUP_PROGRESS the same member is at 32, so the two records agree only in the name.
    uint8_t byBus;    // 0-3
    uint32_t dwCapability;
    uint32_t dwRemain;
    char szDirectory[128];
};
static_assert(sizeof(QXDEV_BACKUP_DEVICE) == 172, "QXDEV_BACKUP_DEVICE layout");

struct QXDEV_BACKUP_PROGRESS {
    char szName[32];  // input
    uint32_t dwCapability;
    uint32_t dwRemain;
};
static_assert(sizeof(QXDEV_BACKUP_PROGRESS) == 40, "QXDEV_BACKUP_PROGRESS layout");

// The two tables take 64 KB each, and the record comes to 131080 bytes. Such a buffer is better
// put on the heap than on a thread's stack.
struct QXDEV_ATM_TYPES {
    uint32_t dwTradeTypes;
    uint32_t dwExceptionTypes;
    char szTradeTypes[1024][64];
    char szExceptionTypes[1024][64];
};
static_assert(sizeof(QXDEV_ATM_TYPES) == 131080, "QXDEV_ATM_TYPES layout");

struct QXDEV_SIP_STATE {
    uint32_t dwChannels;
    // Zero means online here, so a buffer cleared in advance looks like 128 online entries. Read
    // only those below dwChannels.
    uint8_t byStates[128];  // 0 online, 1 offline, 2 invalid, 3 registering, 4 talking
};
static_assert(sizeof(QXDEV_SIP_STATE) == 132, "QXDEV_SIP_STATE layout");

struct QXDEV_WIFI_AP_STATE {
    char szSSID[128];
    // Three bytes of padding follow and put dwSecurity at offset 132, while bDHCP further down is
    // a full 32-bit number. The two flags have different widths despite the same prefix.
    uint8_t bEnable;
    uint32_t dwSecurity;
    uint32_t dwEncryption;
    int32_t nStrength;
    char szHostIP[128];
    char szHostNetmask[128];
    char szHostGateway[128];
    int32_t nPriLevel;
    int32_t bDHCP;
    uint8_t reserved[1016];
};
static_assert(sizeof(QXDEV_WIFI_AP_STATE) == 1552, "QXDEV_WIFI_AP_STATE layout");

struct QXDEV_SUBMODULE {
    char szName[64];
    char szHardwareVersion[32];
    char szSoftwareVersion[32];
    uint8_t reserved[128];
};
// One module takes 64 + 32 + 32 + 128 = 256 bytes, so module i starts at 4 + 256 x i, and the
// reserved tail begins at 8196.
struct QXDEV_SUBMODULE_LIST {
    int32_t nCount;
    QXDEV_SUBMODULE stModules[32];
    uint8_t reserved[256];
};
static_assert(sizeof(QXDEV_SUBMODULE_LIST) == 8452, "QXDEV_SUBMODULE_LIST layout");

struct QXDEV_DISK_DAMAGE {
    // Disk numbers start at one: disk 1 is byLevels[0] and disk 144 is byLevels[143]. A disk
    // number of 0 would give the index -1, so check the range from 1 to 144 before subtracting.
    uint8_t byLevels[144];  // index: disk number - 1
};
static_assert(sizeof(QXDEV_DISK_DAMAGE) == 144, "QXDEV_DISK_DAMAGE layout");

struct QXDEV_CAMERA_PROTOCOLS {
    uint32_t dwCount;
    int32_t nProtocols[32];
};
static_assert(sizeof(QXDEV_CAMERA_PROTOCOLS) == 132, "QXDEV_CAMERA_PROTOCOLS layout");

// With only byte members the alignment is one, so the size stays at the odd 65. Adding a 32-bit
// member would round it up and fail the assertion.
struct QXDEV_HARDKEY_STATE {
    uint8_t byState;
    uint8_t reserved[64];
};
static_assert(sizeof(QXDEV_HARDKEY_STATE) == 65, "QXDEV_HARDKEY_STATE layout");

struct QXDEV_SPLIT_MODES {
    uint32_t dwCount;
    int32_t nModes[52];
};
static_assert(sizeof(QXDEV_SPLIT_MODES) == 212, "QXDEV_SPLIT_MODES layout");

// The burner devices and the server connection test.
enum QX_DEVSTATE_TYPE_DEVICES : int32_t {
    QX_DEVSTATE_BURNERS = 11,      // _QX_BURNING_DEVINFO
    QX_DEVSTATE_SERVER_TEST = 57,  // QXDEV_SERVER_TEST
};

struct QX_BURNING_DEV {
    uint32_t emType;  // 0 "QXFS", 1 "DISK", 2 "CDRW"
    uint32_t emBus;   // 0 "USB", 1 "1394", 2 "IDE", 3 "SATA", 4 "ESATA"
    // One entry is four words and a 32-byte name, 48 bytes in all, and 32 of them after the count
    // make 1540. emType and emBus are unsigned, so a value for something unknown cannot be tested
    // as below zero.
    uint32_t dwTotalSpace;
    uint32_t dwRemainSpace;
    char szName[32];
};
struct _QX_BURNING_DEVINFO {
    int32_t nDevNum;
    QX_BURNING_DEV stuDevs[32];
};
static_assert(sizeof(_QX_BURNING_DEVINFO) == 1540, "_QX_BURNING_DEVINFO layout");

struct QXDEV_SERVER_TEST {
    char szProtocol[32];
    char szAddress[256];
    // The texts before it end at 288, a multiple of four, so the port needs no padding. The
    // odd-looking text lengths in this record matter for the offsets of dwPort and result, the
    // latter at 900.
    uint32_t dwPort;
    char szHostName[256];
    char szUserName[64];
    char szPassword[288];
    int32_t result;
    uint8_t reserved[32];
    char szMessage[192];
};
static_assert(sizeof(QXDEV_SERVER_TEST) == 1128, "QXDEV_SERVER_TEST layout");

// Snapshot capabilities and Wi-Fi route countries.
enum QX_DEVSTATE_TYPE_CAPS : int32_t {
    QX_DEVSTATE_SNAP_CAPS = 21,       // QXDEV_SNAP_CAPS
    QX_DEVSTATE_WIFI_COUNTRIES = 52,  // QXDEV_WIFI_ROUTE_COUNTRIES
};

// Each list is a 32-bit count followed by its byte array, and the limits differ: 128 rates, 16
// modes, 16 formats and 160 qualities. Check each count against its own array. One entry takes 344
// bytes, so sixteen and the leading count make 5508.
struct QXDEV_SNAP_CHANNEL_CAPS {
    uint32_t dwChannel;
    uint32_t dwSizeMask;
    uint32_t dwFrameRates;
    uint8_t byFrameRates[128];
    uint32_t dwModes;
    uint8_t byModes[16];
    uint32_t dwFormats;
    uint8_t byFormats[16];
    uint32_t dwQualities;
    uint8_t byQualities[160];
};
struct QXDEV_SNAP_CAPS {
    uint32_t dwCount;
    QXDEV_SNAP_CHANNEL_CAPS stChannels[16];
};
static_assert(sizeof(QXDEV_SNAP_CAPS) == 5508, "QXDEV_SNAP_CAPS layout");

struct QXDEV_WIFI_COUNTRY {
    char szCountry[32];
    uint32_t dwChannels;
    int32_t nChannels[48];
};
struct QXDEV_WIFI_ROUTE_COUNTRIES {
    uint32_t dwCount;
    // The entries are 32 + 4 + 48 x 4 = 228 bytes each. With 257 of them, 4 + 58596 + 28 gives the
    // pinned 58628, so the number cannot be rounded to 256 without changing the layout.
    QXDEV_WIFI_COUNTRY stCountries[257];
    uint8_t reserved[28];
};
static_assert(sizeof(QXDEV_WIFI_ROUTE_COUNTRIES) == 58628, "QXDEV_WIFI_ROUTE_COUNTRIES layout");

// --- vehicle, mobile modules, interfaces, users, events, counts, cluster,
// --- SCADA and POS states ----------------------------------------------------
enum QX_DEVSTATE_TYPE_MODULES : int32_t {
    QX_DEVSTATE_NET_USERS = 19,           // QXDEV_TOTAL_NET_STATE
    // The record is read as well as written here, so a buffer that is merely cleared names a size
    // of 0 and channel 0. Set both members before the call.
    QX_DEVSTATE_REMOTE_CHANNEL = 58,      // QXDEV_STATE_REMOTE_CHANNEL (dwSize and channel set)
    QX_DEVSTATE_EVENT_DATA = 59,          // tagNET_TRAFFIC_WORK_STATE
    QX_DEVSTATE_VEHICLE = 66,             // QXDEV_VEHICLE_INFO
    QX_DEVSTATE_3G_MODULES = 68,          // QXDEV_VEHICLE_3GMODULE[10]
    QX_DEVSTATE_NET_INTERFACES = 69,      // tagQXDEV_NETINTERFACE_INFO[64]
    QX_DEVSTATE_PICINPIC = 70,            // u32 channel numbers
    QX_DEVSTATE_COMPOSITE_CHANNELS = 71,  // tagQX_COMPOSITE_CHANNEL per entry (at least 200 bytes)
    QX_DEVSTATE_CHANNEL_COUNTS = 82,      // tagNET_DEV_CHN_COUNT_INFO
    QX_DEVSTATE_PLAYBACK_SPLIT = 90,      // tagNET_MULTIPLAYBACK_SPLIT_CAP
    QX_DEVSTATE_POWER_STATUS = 338,       // tagQX_POWER_STATUS (qxnetsdk_matrix.h)
    QX_DEVSTATE_ALARM_CHANNELS_STATE = 339,  // tagNET_CLIENT_ALARM_CHANNELS_STATE (qxnetsdk_alarmhost.h)
    QX_DEVSTATE_ALARM_KEYBOARD_COUNT = 340,  // tagNET_ALARMKEYBOARD_COUNT (qxnetsdk_alarmhost.h)
    QX_DEVSTATE_EXALARM_CHANNELS = 341,      // tagNET_EXALARMCHANNELS (qxnetsdk_alarmhost.h)
    QX_DEVSTATE_GET_BYPASS = 342,            // tagNET_DEVSTATE_GET_BYPASS (qxnetsdk_alarmhost.h)
    QX_DEVSTATE_ACTIVATED_DEFENCE_AREA = 343,  // tagNET_ACTIVATEDEFENCEAREA (qxnetsdk_alarmhost.h)
    QX_DEVSTATE_COMM_COUNT = 85,          // tagNET_GET_COMM_COUNT (qxnetsdk_alarmhost.h)
    QX_DEVSTATE_ANALOG_ALARM_CHANNELS = 5472,  // tagNET_ANALOGALARM_CHANNELS (qxnetsdk_alarmhost.h)
    QX_DEVSTATE_SENSOR_LIST = 5473,       // tagNET_SENSOR_LIST (qxnetsdk_alarmhost.h)
    QX_DEVSTATE_ALARM_CHANNELS = 5474,    // tagNET_ALARM_CHANNELS (qxnetsdk_alarmhost.h)
    QX_DEVSTATE_SUBSYSTEM_ACTIVE = 5475,  // tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES (qxnetsdk_alarmhost.h)
    QX_DEVSTATE_AIRCONDITION = 5476,      // tagNET_GET_AIRCONDITION_STATE (qxnetsdk_home.h)
    QX_DEVSTATE_ANALOG_ALARM_DATA = 5486,  // tagNET_GET_ANALOGALARM_DATA (qxnetsdk_alarmhost.h)
    QX_DEVSTATE_CLUSTER = 5480,           // tagNET_CLUSTER_STATE_INFO
    QX_DEVSTATE_SCADA_POINTS = 5481,      // tagNET_SCADA_POINT_LIST_INFO
    QX_DEVSTATE_SCADA_INFO = 5482,        // tagNET_SCADA_INFO
    QX_DEVSTATE_SCADA_CAPS = 5483,        // tagNET_SCADA_CAPS
    QX_DEVSTATE_VTP_CALLSTATE = 5487,     // tagNET_GET_VTP_CALLSTATE (qxnetsdk_vtp.h)
    QX_DEVSTATE_SCADA_BY_ID = 5488,       // tagNET_SCADA_INFO_BY_ID
    QX_DEVSTATE_SCADA_DEVICES = 5489,     // tagNET_SCADA_DEVICE_LIST
    QX_DEVSTATE_MONITORWALL_TVINFO = 5492,  // tagNET_CTRL_MONITORWALL_TVINFO (qxnetsdk_matrix.h)
    QX_DEVSTATE_POS = 5493,               // tagNET_POS_ALL_INFO
};

// Link states of a remote channel.
enum QX_REMOTE_LINK_STATE : int32_t { QX_REMOTE_UNCONNECT = 0, QX_REMOTE_CONNECTING = 1, QX_REMOTE_CONNECTED = 2 };

// The caller sets dwSize and nChannel; members after nPOEPort are written
// only where dwSize covers them.
struct QXDEV_STATE_REMOTE_CHANNEL {
    // With dwSize at 16 only the members up to nPOEPort are covered; szDeviceName needs 80, and
    // the whole record 396. New members can therefore go only at the end, since inserting one
    // would change what an older size covers.
    uint32_t dwSize;
    int32_t nChannel;
    int32_t nLinkState;  // QX_REMOTE_LINK_STATE
    int32_t nPOEPort;
    char szDeviceName[64];
    char szDeviceType[128];
    char szSystem[128];
    char szSerialNo[48];
    int32_t nVideoInput;
    int32_t nAudioInput;
    int32_t nAlarmOutput;
};
static_assert(sizeof(QXDEV_STATE_REMOTE_CHANNEL) == 396, "QXDEV_STATE_REMOTE_CHANNEL layout");

// The two limits multiply: each of the 32 users has room for 16 connections of 72 bytes. One user
// takes 1308 bytes, and the whole state 4 + 32 x 1308 + 256 = 42116.
constexpr int QX_NET_USER_MAX = 32;
constexpr int QX_NET_USER_CONN_MAX = 16;
struct QXDEV_NET_USER_CONN {
    int32_t nValue1;
    char szText[32];
    int32_t nValue2;
    uint8_t byReserved[32];
};
struct QXDEV_NET_USER_STATE {
    char szName1[32];
    char szName2[32];
    int32_t nReserved;
    int32_t nDatePart1;
    int32_t nDatePart2;
    int32_t nTimePart1;
    int32_t nTimePart2;
    int32_t nTimePart3;
    // This counts the entries of stuConn for this one user, while nUserCount counts the users. A
    // nested loop needs both counts, each with its own array limit.
    int32_t nConnNum;
    QXDEV_NET_USER_CONN stuConn[QX_NET_USER_CONN_MAX];
    char szTail[40];
    uint8_t byReserved[24];
};
struct QXDEV_TOTAL_NET_STATE {
    int32_t nUserCount;
    QXDEV_NET_USER_STATE stuUserState[QX_NET_USER_MAX];
    uint8_t byReserved[256];
};
static_assert(sizeof(QXDEV_NET_USER_CONN) == 72, "QXDEV_NET_USER_CONN layout");
static_assert(sizeof(QXDEV_NET_USER_STATE) == 1308, "QXDEV_NET_USER_STATE layout");
static_assert(sizeof(QXDEV_TOTAL_NET_STATE) == 42116, "QXDEV_TOTAL_NET_STATE layout");

struct tagNET_TRAFFIC_WORK_STATE {
    uint32_t dwSize;
    // The caller picks the entry here before the call, and nState brings back the answer. Keep
    // both at their offsets, 4 and 8.
    int32_t nIndex;  // input
    int32_t nState;  // output
};
static_assert(sizeof(tagNET_TRAFFIC_WORK_STATE) == 12, "tagNET_TRAFFIC_WORK_STATE layout");

constexpr int QX_VEHICLE_DISK_MAX = 256;
constexpr int QX_3G_MODULE_MAX = 10;
struct QXDEV_VEHICLE_DISK {
    uint32_t dwSize;
    uint32_t dwVolume;
    uint32_t dwFreeSpace;
    uint8_t byDiskInfo1[32];
    uint8_t byDiskInfo2[32];
};
struct QXDEV_VEHICLE_3GMODULE {
    uint32_t dwSize;
    char szIMSI[16];
    char szMDN[36];
};
struct QXDEV_VEHICLE_INFO {
    uint32_t dwSize;
    uint32_t dwBuildDate;  // year << 16 | month << 8 | day
    char szVersion[32];
    char szSerialNo[48];
    char szDeviceType[32];
    uint32_t nDiskNum;
    QXDEV_VEHICLE_DISK stuDisks[QX_VEHICLE_DISK_MAX];
    // The disk array has its full length whatever nDiskNum says, so this count is always at offset
    // 19580. The modules cannot be found by walking over the used disks only.
    uint32_t n3GModuleNum;
    QXDEV_VEHICLE_3GMODULE stu3GModules[QX_3G_MODULE_MAX];
};
static_assert(sizeof(QXDEV_VEHICLE_DISK) == 76, "QXDEV_VEHICLE_DISK layout");
static_assert(sizeof(QXDEV_VEHICLE_3GMODULE) == 56, "QXDEV_VEHICLE_3GMODULE layout");
static_assert(sizeof(QXDEV_VEHICLE_INFO) == 20144, "QXDEV_VEHICLE_INFO layout");

constexpr int QX_NET_INTERFACE_MAX = 64;
struct tagQXDEV_NETINTERFACE_INFO {
    uint32_t dwSize;
    // Two flag bytes and two bytes of padding put nSpeed at offset 8. An array of 64 such records
    // takes 318208 bytes, and each element has its own bValid.
    uint8_t bValid;
    uint8_t bVirtual;
    int32_t nSpeed;
    int32_t nDHCPState;  // 0 "Disable", 1 "Working", 2 "Success", -1 other
    char szName[260];
    char szType[260];
    char szPhysicalAddress[40];
    char szApSSID[36];
    char szConnStatus[260];
    union {  // the count of szSupportedModes, at most 64, under either name
        // Both names refer to the same four bytes and have the same type, so writing one changes
        // the other. The union adds nothing to the size.
        int32_t nSupportedModes;
        int32_t nSupportedModeNum;
    };
    char szSupportedModes[64][64];
};
static_assert(sizeof(tagQXDEV_NETINTERFACE_INFO) == 4972, "tagQXDEV_NETINTERFACE_INFO layout");

struct tagNET_CHN_COUNT_INFO {
    uint32_t dwSize;
    int32_t nMaxTotal;
    int32_t nCurTotal;
    int32_t nMaxLocal;
    int32_t nCurLocal;
    int32_t nMaxRemote;
    int32_t nCurRemote;
};
struct tagNET_DEV_CHN_COUNT_INFO {
    // The outer size and the two nested ones are separate members: 60 for the whole and 28 for
    // each part. Setting only the outer one leaves the others as they were.
    uint32_t dwSize;
    tagNET_CHN_COUNT_INFO stuVideoIn;
    tagNET_CHN_COUNT_INFO stuVideoOut;
};
static_assert(sizeof(tagNET_CHN_COUNT_INFO) == 28, "tagNET_CHN_COUNT_INFO layout");
static_assert(sizeof(tagNET_DEV_CHN_COUNT_INFO) == 60, "tagNET_DEV_CHN_COUNT_INFO layout");

constexpr int QX_SPLIT_MODE_MAX = 32;
struct tagNET_MULTIPLAYBACK_SPLIT_CAP {
    uint32_t dwSize;
    int32_t nSupportMode[QX_SPLIT_MODE_MAX];
    // The count comes after the array, at offset 132, unlike most lists above. A reader that
    // expects it in front would take the first mode for the count.
    int32_t nSupportModeNum;
};
static_assert(sizeof(tagNET_MULTIPLAYBACK_SPLIT_CAP) == 136, "tagNET_MULTIPLAYBACK_SPLIT_CAP layout");

struct tagNET_CLUSTER_STATE_INFO {
    uint32_t dwSize;
    union {
        int32_t nState;  // 0 unknown, 1 idle, 2 master, 3 slave
        int32_t emState;
    };
};
static_assert(sizeof(tagNET_CLUSTER_STATE_INFO) == 8, "tagNET_CLUSTER_STATE_INFO layout");

// SCADA point types.
enum QX_SCADA_POINT_TYPE : int32_t { QX_SCADA_ALL = 1, QX_SCADA_YC = 2, QX_SCADA_YX = 3, QX_SCADA_YT = 4, QX_SCADA_YK = 5 };

// Members with two names carry both in a union: the SCADA state queries and
// the SCADA request objects name them differently.
struct tagNET_IN_SCADA_POINT_LIST_INFO {
    // This size covers the input part alone, 68 bytes. The enclosing query record holds a further
    // size for itself and one for the output part.
    uint32_t dwSize;
    union {  // the device type, sent as "type"
        char szPointType[64];
        char szDevType[64];
    };
};
struct tagNET_SCADA_POINT_LIST {
    uint32_t dwSize;
    // The count belongs to the index list of this entry, which has room for eight numbers. The
    // number of entries is held one level up, in the output record.
    int32_t nIndexNum;
    union {
        int32_t anIndex[8];
        int32_t nIndex[8];
    };
    char szPath[256];
};
struct tagNET_OUT_SCADA_POINT_LIST_INFO {
    uint32_t dwSize;
    union {
        int32_t nPointListNum;
        int32_t nPointNum;
    };
    tagNET_SCADA_POINT_LIST stuPointList[256];
};
// The query carries input and output in one block: 4 + 68 + 75784 = 75856 bytes. The output starts
// at offset 72, so a longer input part would move the whole answer.
struct tagNET_SCADA_POINT_LIST_INFO {
    uint32_t dwSize;
    tagNET_IN_SCADA_POINT_LIST_INFO stuIn;
    tagNET_OUT_SCADA_POINT_LIST_INFO stuOut;
};
static_assert(sizeof(tagNET_SCADA_POINT_LIST_INFO) == 75856, "tagNET_SCADA_POINT_LIST_INFO layout");

struct tagNET_IN_SCADA_INFO {
    uint32_t dwSize;
    int32_t emPointType;  // QX_SCADA_POINT_TYPE
};
struct tagNET_SCADA_POINT_INFO {
    uint32_t dwSize;
    char szDevName[64];
    // The count limits the 128 words after it; nYCNum does the same for the floats further on. The
    // two lists can differ in length, so an index valid for one need not be valid for the other.
    int32_t nYXNum;
    union {
        uint32_t anYX[128];
        uint32_t nYX[128];
    };
    int32_t nYCNum;
    union {
        float afYC[128];
        float fYC[128];
    };
};
struct tagNET_OUT_SCADA_INFO {
    uint32_t dwSize;
    union {
        int32_t nPointInfoNum;
        int32_t nInfoNum;
    };
    union {
        tagNET_SCADA_POINT_INFO stuPointInfo[8];
        tagNET_SCADA_POINT_INFO stuInfo[8];
    };
};
// One device entry takes 1100 bytes and eight of them 8800, which with the sizes, the count and
// the input part gives 8820.
struct tagNET_SCADA_INFO {
    uint32_t dwSize;
    tagNET_IN_SCADA_INFO stuIn;
    tagNET_OUT_SCADA_INFO stuOut;
};
static_assert(sizeof(tagNET_SCADA_INFO) == 8820, "tagNET_SCADA_INFO layout");

struct tagNET_IN_SCADA_CAPS {
    uint32_t dwSize;
    union {  // 1 all, 2 device information
        int32_t emCapsType;
        int32_t emType;
    };
};
// An entry groups up to 16 names of 32 bytes under one device type. It takes 552 bytes, and the
// output holds 16 entries, so there can be at most 256 names in one answer.
struct tagNET_OUT_SCADA_CAPS_ITEM {
    uint32_t dwSize;
    char szDevType[32];
    int32_t nDevNameNum;
    union {
        char szDevNames[16][32];
        char szDevName[16][32];
    };
};
struct tagNET_OUT_SCADA_CAPS {
    uint32_t dwSize;
    union {
        int32_t nCapsNum;
        int32_t nItemNum;
    };
    tagNET_OUT_SCADA_CAPS_ITEM stuItems[16];
};
struct tagNET_SCADA_CAPS {
    uint32_t dwSize;
    tagNET_IN_SCADA_CAPS stuIn;
    tagNET_OUT_SCADA_CAPS stuOut;
};
static_assert(sizeof(tagNET_SCADA_CAPS) == 8852, "tagNET_SCADA_CAPS layout");

struct tagNET_SCADA_POINT_BY_ID_INFO {
    uint32_t dwSize;
    int32_t emPointType;  // QX_SCADA_POINT_TYPE, 0 other
    char szID[64];
    int32_t nMeasuredVal;
    // Integer and float members stand side by side for both the measured and the setup value. They
    // are separate members and not a union, so filling one leaves the other unchanged.
    float fMeasuredVal;
    int32_t nSetupVal;
    float fSetupVal;
    int32_t nStatus;
    NET_TIME stuRecordTime;
};
struct tagNET_SCADA_INFO_BY_ID {
    uint32_t dwSize;
    char szDeviceID[64];
    int32_t nIDNum;
    union {
        char szIDs[128][64];
        char szID[128][64];
    };
    union {
        int32_t nMaxCount;
        int32_t nMaxNum;
    };
    union {
        int32_t nRetCount;
        int32_t nRetNum;
    };
    // The result records lie outside this structure, and copying it copies only the address. The
    // pointer is at offset 8272 and takes eight bytes; the pinned size of 8280 therefore holds
    // only in a 64-bit build. With 4-byte pointers the assertion stops the compilation.
    tagNET_SCADA_POINT_BY_ID_INFO* pstuInfo;
};
static_assert(sizeof(tagNET_SCADA_POINT_BY_ID_INFO) == 116, "tagNET_SCADA_POINT_BY_ID_INFO layout");
static_assert(sizeof(tagNET_SCADA_INFO_BY_ID) == 8280, "tagNET_SCADA_INFO_BY_ID layout");

// Unlike the other SCADA records this one has no dwSize, so its first member is already data. The
// stride of the array behind pstuDeviceInfo is the pinned 1152 bytes.
struct tagNET_SCADA_DEVICE_INFO {
    char szDeviceID[64];
    char szDevName[64];
    uint8_t byReserved[1024];
};
using tagNET_SCADA_DEVICE_ENTRY = tagNET_SCADA_DEVICE_INFO;
static_assert(sizeof(tagNET_SCADA_DEVICE_INFO) == 1152, "tagNET_SCADA_DEVICE_INFO layout");
struct tagNET_SCADA_DEVICE_LIST {
    uint32_t dwSize;
    union {
        int32_t nMaxCount;
        int32_t nMaxNum;
    };
    union {
        int32_t nRetCount;
        int32_t nRetNum;
    };
    // Three 32-bit words come first, so four bytes of padding put the pointer at offset 16. As
    // above, the size of 24 relies on 8-byte pointers.
    tagNET_SCADA_DEVICE_ENTRY* pstuDeviceInfo;
};
static_assert(sizeof(tagNET_SCADA_DEVICE_LIST) == 24, "tagNET_SCADA_DEVICE_LIST layout");

// POS terminals.
enum QX_POS_CONNECT_TYPE : int32_t { QX_POS_CONNECT_UNKNOWN = 0, QX_POS_CONNECT_NET, QX_POS_CONNECT_RS232,
                                     // The values continue from zero by position: network is 1,
                                     // RS232 is 2 and RS485 is 3. Inserting a name in the middle
                                     // would renumber those after it and change the meaning of
                                     // stored records.
                                     QX_POS_CONNECT_RS485 };
// Unknown (0) and none (1) are different values, so a test for non-zero would also accept a
// terminal with no protocol.
enum QX_POS_PROTOCOL : int32_t { QX_POS_PROTOCOL_UNKNOWN = 0, QX_POS_PROTOCOL_NONE, QX_POS_PROTOCOL_POS };

constexpr int QX_POS_MAX = 256;
struct tagNET_POS_INFO {
    uint8_t bEnable;
    uint32_t nPosID;
    char szName[64];
    int32_t emConnectType;  // QX_POS_CONNECT_TYPE
    char szSrcIP[40];
    int32_t nSrcPort;
    char szDstIP[40];
    int32_t nDstPort;
    int32_t nCommChannel;
    int32_t nAddress;
    uint8_t byAttribute1;
    // The byte is a code and not the number of stop bits: one stop bit is 0 and two are 2, while
    // the value 1 means one and a half.
    uint8_t byStopBit;  // 0 "1", 1 "1.5", 2 "2"
    uint8_t byParity;   // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t byAttribute0;
    int32_t emProtocol;  // QX_POS_PROTOCOL
    char szStartStr[32];
    // This single byte makes the two texts after it start at odd offsets, 213 and 245. Three bytes
    // of padding before nMoreLine restore the alignment, so the members cannot be reordered
    // freely.
    uint8_t bAnyCharater;
    char szEndStr[32];
    char szLineDelimiter[32];
    int32_t nMoreLine;
    char szIgnoreStr[32];
    uint8_t bCaseSensitive;
    uint8_t byReserved1[1024];
    int32_t nTimeOut;
    int32_t nLinkChannel[32];
    // The count follows its array of 32 numbers. Limit the loop to 32 as well as to this value.
    int32_t nLinkChannelNum;
    int32_t nPlayBackTime;
    uint8_t byReserved2[1024];
};
struct tagNET_POS_ALL_INFO {
    uint32_t dwSize;
    tagNET_POS_INFO stuPosInfo[QX_POS_MAX];
    // The count sits behind all 256 entries, at offset 642052. A buffer cut to the terminals in
    // use would not contain it. At about 627 KB, the record belongs on the heap.
    int32_t nPosNum;
};
static_assert(sizeof(tagNET_POS_INFO) == 2508, "tagNET_POS_INFO layout");
static_assert(sizeof(tagNET_POS_ALL_INFO) == 642056, "tagNET_POS_ALL_INFO layout");

// --- states of the device's JSON-RPC objects -----------------------------------
enum QX_DEVSTATE_TYPE_RPC : int32_t {
    QX_DEVSTATE_RECORD_WHOLE = 72,      // one byte: recording on
    QX_DEVSTATE_ENCODE_WHOLE = 73,      // one byte: encoding on
    QX_DEVSTATE_BURNER_DOOR = 75,       // tagNET_DEVSTATE_BURNERDOOR
    QX_DEVSTATE_DATA_CHECK = 76,        // tagNET_DEVSTATE_DATA_CHECK
    QX_DEVSTATE_ALARM_IN_CHANNELS = 79, // tagNET_ALARM_IN_CHANNEL[]
    QX_DEVSTATE_ALARM_COUNTS = 80,      // tagNET_ALARM_CHANNEL_COUNT
    QX_DEVSTATE_PTZ_VIEW_RANGE = 81,    // tagQX_OUT_PTZ_VIEW_RANGE_STATUS (channel: extra)
    QX_DEVSTATE_RTSP_URLS = 83,         // tagNET_DEV_RTSPURL_LIST
    QX_DEVSTATE_RECORD_DETAILS = 86,    // tagNET_RECORD_STATE_DETAIL[]
    QX_DEVSTATE_PTZ_PRESETS = 87,       // tagNET_PTZ_PRESET_LIST (channel: extra)
    QX_DEVSTATE_SMART_HOME = 88,        // tagNET_EXTERNAL_DEVICE[]
    QX_DEVSTATE_UPGRADE = 89,           // upgrade state record (QX_UPGRADE_STATE_SIZE bytes)
};

// The bytes the upgrade state record takes.
constexpr int QX_UPGRADE_STATE_SIZE = 1160;

// The upgrade state (no dwSize; written whole): emState 0 none, 1 regular,
// 2 emergency, 3 upgrading.
struct tagQXDEV_UPGRADE_STATE_INFO {
    // The record starts with data where its neighbours have a size, so writing a dwSize into its
    // first word would overwrite the state. Because it is written whole, the caller has to provide
    // the full 1160 bytes.
    int32_t emState;
    char szOldVersion[64];
    char szNewVersion[64];
    uint32_t nProgress;
    uint8_t byReserved[1024];
};
static_assert(sizeof(tagQXDEV_UPGRADE_STATE_INFO) == QX_UPGRADE_STATE_SIZE, "tagQXDEV_UPGRADE_STATE_INFO layout");

struct tagNET_RECORD_STATE_DETAIL {
    uint32_t dwSize;
    // Four flags after the size make 8 bytes, so the records of an array lie one after the other
    // without padding.
    uint8_t bMain;
    uint8_t bExtra1;
    uint8_t bExtra2;
    uint8_t bExtra3;
};
static_assert(sizeof(tagNET_RECORD_STATE_DETAIL) == 8, "tagNET_RECORD_STATE_DETAIL layout");

struct tagNET_ALARM_CHANNEL_COUNT {
    uint32_t dwSize;
    int32_t nLocalAlarmIn;
    int32_t nLocalAlarmOut;
    int32_t nRemoteAlarmIn;
    int32_t nRemoteAlarmOut;
};
static_assert(sizeof(tagNET_ALARM_CHANNEL_COUNT) == 20, "tagNET_ALARM_CHANNEL_COUNT layout");

struct tagNET_ALARM_IN_CHANNEL {
    uint32_t dwSize;
    // The flag is followed by three bytes of padding, and nChannel starts at offset 8. Check the
    // flag before using an element.
    uint8_t bValid;
    int32_t nChannel;
    char szDeviceID[128];
    char szName[128];
};
static_assert(sizeof(tagNET_ALARM_IN_CHANNEL) == 268, "tagNET_ALARM_IN_CHANNEL layout");

struct tagNET_EXTERNAL_DEVICE {
    uint32_t dwSize;
    int32_t emType;  // 0 unknown, 1 projector, 2 sequence power switch
    char szDeviceID[128];
    char szName[128];
};
static_assert(sizeof(tagNET_EXTERNAL_DEVICE) == 264, "tagNET_EXTERNAL_DEVICE layout");

struct tagNET_DEVSTATE_BURNERDOOR {
    uint32_t dwSize;
    // The name is held as an address, so its text has to stay valid while the record is in use.
    // Four bytes of padding before it and four after byReserved give 24 bytes, which holds only
    // with 8-byte pointers.
    const char* szBurnerName;
    uint8_t bEjected;
    uint8_t byReserved[3];
};
static_assert(sizeof(tagNET_DEVSTATE_BURNERDOOR) == 24, "tagNET_DEVSTATE_BURNERDOOR layout");

struct tagNET_DEVSTATE_DATA_CHECK {
    uint32_t dwSize;
    const char* szBurnerName;
    char szState[128];
    // The member is at offset 144 and ends at 148; four bytes of padding then round the record to
    // 152, a multiple of the pointer's alignment.
    int32_t nPercent;
};
static_assert(sizeof(tagNET_DEVSTATE_DATA_CHECK) == 152, "tagNET_DEVSTATE_DATA_CHECK layout");
