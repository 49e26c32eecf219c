// Records of the converter's display-side configurations: picture in picture,
// stream encryption, video inputs and their boundary, monitor wall
// collections and their tours, matrices, audio routing, volumes, talk
// capabilities and the door-station list. Lists marked "the caller's" are
// allocated and owned by the caller, who sets their address and capacity.
// Layouts are fixed (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_versioned.h"

// ---------------------------------------------------------------------------
// Picture in picture and stream encryption

struct tagCFG_PICINPIC_SMALLPIC {
    char szDeviceID[64];
    int32_t nChannel;
    uint8_t bAudio;
    // The 69 bytes before this member are padded to 72, so the size check of 88 holds only while
    // tagCFG_RECT takes 16 bytes; a change to that type shifts the entries of a caller's array.
    tagCFG_RECT stPosition;
};
static_assert(sizeof(tagCFG_PICINPIC_SMALLPIC) == 88, "tagCFG_PICINPIC_SMALLPIC layout");

// One window of a split, with its own list of small pictures. The array hangs off the record, so
// copying a window copies the address and both copies then share the same small pictures.
struct tagCFG_PICINPIC_WINDOW {
    uint8_t bEnable;
    char szDeviceID[64];
    int32_t nChannel;
    // Capacity of pstSmallPics in entries, not bytes. It is a separate number from nRetSmallPic,
    // so code that walks the list should bound itself by both.
    uint32_t nMaxSmallPic;
    uint32_t nRetSmallPic;
    tagCFG_PICINPIC_SMALLPIC* pstSmallPics;  // the caller's
};
static_assert(offsetof(tagCFG_PICINPIC_WINDOW, pstSmallPics) == 80, "tagCFG_PICINPIC_WINDOW layout");
static_assert(sizeof(tagCFG_PICINPIC_WINDOW) == 88, "tagCFG_PICINPIC_WINDOW layout");

// Middle level of the nesting. The three 32-bit members end at byte 12, and the pointer's 8-byte
// alignment moves it to 16, which gives the 24 bytes checked below.
struct tagCFG_PICINPIC_SPLIT {
    int32_t emSplitMode;
    uint32_t nMaxWindow;
    uint32_t nRetWindow;
    tagCFG_PICINPIC_WINDOW* pstWindows;  // the caller's
};
static_assert(sizeof(tagCFG_PICINPIC_SPLIT) == 24, "tagCFG_PICINPIC_SPLIT layout");

// Root of a three-level tree: splits hold windows, and windows hold small pictures. The members
// have no initialisers, so the caller has to set the address and capacity in the elements of the
// outer arrays too, not just here; otherwise the inner pointers are indeterminate.
struct tagCFG_PICINPIC_INFO {
    uint32_t nMaxSplit;
    uint32_t nRetSplit;
    tagCFG_PICINPIC_SPLIT* pstSplits;  // the caller's
};
static_assert(sizeof(tagCFG_PICINPIC_INFO) == 16, "tagCFG_PICINPIC_INFO layout");

// Encryption mode: 0 "ECB", 1 "CBC", 2 "CFB", 3 "OFB"; a mode word the
// converter does not know is kept as the sentinel below and not written.
constexpr int32_t kEncryptModeUnknown = 4;

struct tagCFG_ENCODE_ENCRYPT_STREAM {
    uint8_t bEncryptEnable;
    // Texts other than "AES" all collapse to 1, so the original word cannot be recovered from this
    // record.
    int32_t emType;  // 0 "AES", 1 any other text
    int32_t emMode;
    // Two bytes wide, which is why the key starts at 12 + 2 = 14. Widening this member to 32 bits
    // would move szKey to 16 and break the layout check.
    uint16_t nLength;
    char szKey[32];
    // The key ends at byte 46 and the time starts at 48; the total of 76 therefore leaves 28 bytes
    // for tagCFG_NET_TIME.
    tagCFG_NET_TIME stTime;
};
static_assert(offsetof(tagCFG_ENCODE_ENCRYPT_STREAM, szKey) == 14, "tagCFG_ENCODE_ENCRYPT_STREAM layout");
static_assert(sizeof(tagCFG_ENCODE_ENCRYPT_STREAM) == 76, "tagCFG_ENCODE_ENCRYPT_STREAM layout");

struct tagCFG_ENCODE_ENCRYPT_CHN_INFO {
    int32_t nChannelID;
    tagCFG_ENCODE_ENCRYPT_STREAM* pstStreams;  // the caller's
    // Both counts are single bytes, so a capacity above 255 wraps when stored: 256 would read as
    // 0.
    uint8_t nMaxStream;
    uint8_t nRetStream;
};
static_assert(sizeof(tagCFG_ENCODE_ENCRYPT_CHN_INFO) == 24, "tagCFG_ENCODE_ENCRYPT_CHN_INFO layout");

// ---------------------------------------------------------------------------
// Video inputs

// Signal interface: 0 none, 1 "CVBS", 2 "SDI", 3 "VGA", 4 "DVI", 5 "HDMI",
// 6 "YPBPR", 7 "SFP", 8 "OPTRA".
using _EM_CFG_VIDEO_SIGNAL_TYPE = int32_t;

struct tagCFG_VIDEO_IN_INFO {
    char szType[128];
    char szID[128];
    char szName[128];
    char szManufacturer[128];
    char szModel[128];
    char szAddress[256];
    char szCivilCode[128];
    char szOwner[128];
    uint8_t bParental;
    uint8_t bEnable;
    // The texts before it add up to 1152 bytes and the two flags to 2 more, so two bytes of
    // padding put this member at 1156.
    int32_t emRegisterWay;
    uint8_t bSecrecy;
    char szUpperDevice[128];
    int32_t nOutputChannel;
    char szRemoteName[128];
    // Zero stands for no interface, so a zeroed record does not claim a signal type.
    _EM_CFG_VIDEO_SIGNAL_TYPE emSignalType;
};
static_assert(offsetof(tagCFG_VIDEO_IN_INFO, emRegisterWay) == 1156, "tagCFG_VIDEO_IN_INFO layout");
static_assert(sizeof(tagCFG_VIDEO_IN_INFO) == 1428, "tagCFG_VIDEO_IN_INFO layout");

struct tagCFG_VIDEO_IN_BOUNDARY {
    int32_t nLeft;
    int32_t nUp;
    int32_t nRight;
    int32_t nBottom;
};
static_assert(sizeof(tagCFG_VIDEO_IN_BOUNDARY) == 16, "tagCFG_VIDEO_IN_BOUNDARY layout");

// ---------------------------------------------------------------------------
// Monitor wall collections

struct tagCFG_DISPLAY_SOURCE {
    uint8_t bEnable;
    char szDeviceID[128];
    char szControlID[128];
    int32_t nVideoChannel;
    int32_t nVideoStream;
    int32_t nAudioChannel;
    int32_t nAudioStream;
    // Tells whether stuDeviceInfo holds anything to read. The device record is embedded at full
    // size either way, so a source takes 1288 bytes even when the flag is 0.
    uint8_t bDeviceInfoValid;
    AV_CFG_RemoteDevice stuDeviceInfo;
};
static_assert(offsetof(tagCFG_DISPLAY_SOURCE, stuDeviceInfo) == 280, "tagCFG_DISPLAY_SOURCE layout");
static_assert(sizeof(tagCFG_DISPLAY_SOURCE) == 280 + 1008, "tagCFG_DISPLAY_SOURCE layout");

struct tagCFG_BLOCK_WINDOW_ITEM {
    uint8_t bEnable;
    int32_t nWindowID;
    char szControlID[128];
    tagCFG_RECT stuRect;
    uint8_t bDirectable;
    int32_t nZorder;
    // Embedded by value, unlike the window list that holds these items, so copying a window item
    // copies its source as well. The item is 160 + 1288 bytes before any tail padding, which
    // matters when sizing a large array.
    tagCFG_DISPLAY_SOURCE stuSource;
};
static_assert(offsetof(tagCFG_BLOCK_WINDOW_ITEM, stuSource) == 160, "tagCFG_BLOCK_WINDOW_ITEM layout");

// A block with its windows in a separate array. Its two texts and the split mode end at 260, and
// the pointer is aligned to 264.
struct tagCFG_BLOCK_COLLECTION {
    char szName[128];
    char szControlID[128];
    int32_t emSplitMode;
    tagCFG_BLOCK_WINDOW_ITEM* pstuWnds;  // the caller's
    int32_t nMaxWndsCount;
    int32_t nRetWndsCount;
};
static_assert(sizeof(tagCFG_BLOCK_COLLECTION) == 280, "tagCFG_BLOCK_COLLECTION layout");

// Pairs one monitor wall with its block collections. The wall is stored inside the record, while
// the blocks live in the caller's array, so the two have different lifetimes.
struct tagCFG_MONITORWALL_COLLECTION_ITEM {
    char szName[128];
    char szControlID[128];
    AV_CFG_MonitorWall stuMonitorWall;
    tagCFG_BLOCK_COLLECTION* pstuBlockCollections;  // the caller's
    int32_t nMaxBlockCollectionsCount;
    int32_t nRetBlockCollectionsCount;
};

// Root of the collection tree: collections lead to blocks, and blocks to windows. As with picture
// in picture, the arrays have to be set up at each level, and they must outlive the use of this
// record.
struct tagCFG_MONITORWALL_COLLECTION_LIST {
    tagCFG_MONITORWALL_COLLECTION_ITEM* pstuCollections;  // the caller's
    int32_t nMaxCollectionsCount;
    int32_t nRetCollectionsCount;
};
static_assert(sizeof(tagCFG_MONITORWALL_COLLECTION_LIST) == 16, "tagCFG_MONITORWALL_COLLECTION_LIST layout");

struct tagCFG_MONITORWALL_COLLECTION_TOUR_INFO {
    int32_t nInterval;
    int32_t nCollectionCount;
    // Names are held inline, so nCollectionCount has to stay within 0 to 64 before it is used as a
    // loop bound. Entry i starts at 8 + i * 128; entry 2 is at byte 264.
    char szCollectionGroup[64][128];
};
static_assert(sizeof(tagCFG_MONITORWALL_COLLECTION_TOUR_INFO) == 8 + 64 * 128,
              "tagCFG_MONITORWALL_COLLECTION_TOUR_INFO layout");

// ---------------------------------------------------------------------------
// Matrices


// An input format word other than "VGA" (0).
constexpr int32_t kInputFormatUnknown = -1;

struct tagCFG_ANALOGMATRIX_INPUT_ITEM {
    char szName[128];
    char szControlID[128];
    uint8_t bActive;
    // Zero is a real format here, so a zeroed item reads as "VGA"; that is why the unknown value
    // is -1 rather than 0.
    int32_t emFormat;  // 0: "VGA"
};
static_assert(sizeof(tagCFG_ANALOGMATRIX_INPUT_ITEM) == 264, "tagCFG_ANALOGMATRIX_INPUT_ITEM layout");

struct tagCFG_ANALOGMATRIX_ITEM {
    char szID[128];
    char szName[128];
    char szModel[32];
    char szUserName[64];
    char szPassword[64];
    int32_t nInputChannel;
    int32_t nOutputChannel;
    // The texts and the two channel numbers end at 416 + 8 = 424, already a multiple of 8, so no
    // padding precedes the pointer.
    tagCFG_ANALOGMATRIX_INPUT_ITEM* pstuInputs;  // the caller's
    int32_t nMaxInputs;
    int32_t nRetInputs;
    int32_t nPort;
    int32_t nAddress;
    // Starts at 448. With 128 bytes of protocol text after it and a total of 584, this member can
    // take at most 8 bytes.
    tagCFG_COMM_PROP stuComm;
    char szProtocol[128];
};
static_assert(offsetof(tagCFG_ANALOGMATRIX_ITEM, pstuInputs) == 424, "tagCFG_ANALOGMATRIX_ITEM layout");
static_assert(sizeof(tagCFG_ANALOGMATRIX_ITEM) == 584, "tagCFG_ANALOGMATRIX_ITEM layout");

struct tagCFG_MATRIX_PROTOCOL_ITEM {
    char szName[128];
    char szProtocol[128];
};
static_assert(sizeof(tagCFG_MATRIX_PROTOCOL_ITEM) == 256, "tagCFG_MATRIX_PROTOCOL_ITEM layout");

struct tagCFG_LOWERMATRIX_OUTPUT_ITEM {
    char szName[128];
    int32_t emSplitMode;
    int32_t nInputs[64];
    // Number of nInputs entries in use, at most 64. It follows the array, so enlarging the array
    // would move it.
    int32_t nInputCount;
};
static_assert(sizeof(tagCFG_LOWERMATRIX_OUTPUT_ITEM) == 392, "tagCFG_LOWERMATRIX_OUTPUT_ITEM layout");

struct tagCFG_LOWERMATRIX_ITEM {
    int32_t nOutputCount;
    tagCFG_LOWERMATRIX_OUTPUT_ITEM stuOutputs[32];
};

// Everything is stored inline: one matrix takes 4 + 32 * 392 = 12548 bytes and the whole record
// 200772, a lot for a thread's stack. Both nested counts need checking against their own limits,
// 16 here and 32 inside an item.
struct tagCFG_LOWERMATRIX_SETTING {
    int32_t nMatrixCount;
    tagCFG_LOWERMATRIX_ITEM stuMatrixes[16];
};
static_assert(sizeof(tagCFG_LOWERMATRIX_SETTING) == 4 + 16 * (4 + 32 * 392), "tagCFG_LOWERMATRIX_SETTING layout");

struct tagCFG_COMPOSE_SETTING {
    int32_t emSplitMode;
    int32_t nChannelCombination[256];
    // Counts the used entries of nChannelCombination, so valid values run from 0 to 256.
    int32_t nChannelCount;
};
static_assert(sizeof(tagCFG_COMPOSE_SETTING) == 4 + 1024 + 4, "tagCFG_COMPOSE_SETTING layout");

// ---------------------------------------------------------------------------
// Audio routing, volumes and talk capabilities

struct tagCFG_AUDIOSPIRIT_CHANNEL_ITEM {
    int32_t nChannel;
    int32_t nPriority;
    int32_t nPreset;
};
static_assert(sizeof(tagCFG_AUDIOSPIRIT_CHANNEL_ITEM) == 12, "tagCFG_AUDIOSPIRIT_CHANNEL_ITEM layout");

struct tagCFG_AUDIOSPIRIT_SETTING {
    uint8_t bEnable;
    int32_t nAudioLimit;
    int32_t nDelayTime;
    tagCFG_AUDIOSPIRIT_CHANNEL_ITEM* pstuChannels;  // the caller's
    // Because one member serves as capacity and result, set it again before reusing the record.
    // With room for 16 and 3 entries filled, a second parse would otherwise take 3 as the
    // capacity.
    int32_t nChannelCount;  // before a parse: the capacity; after: entries filled
    int32_t nLinkedOutputCount;
    int32_t nLinkedOutputs[32];
};
static_assert(offsetof(tagCFG_AUDIOSPIRIT_SETTING, pstuChannels) == 16, "tagCFG_AUDIOSPIRIT_SETTING layout");
static_assert(sizeof(tagCFG_AUDIOSPIRIT_SETTING) == 32 + 128, "tagCFG_AUDIOSPIRIT_SETTING layout");

struct tagCFG_AUDIOMATRIX_OUTPUT_ITEM {
    // Outputs are found by their position in the 4 by 8 table rather than by a stored number, so
    // this flag is what separates a used position from an empty one.
    uint8_t bValid;
    int32_t nInputCount;
    int32_t nInputChannels[32];
};
static_assert(sizeof(tagCFG_AUDIOMATRIX_OUTPUT_ITEM) == 136, "tagCFG_AUDIOMATRIX_OUTPUT_ITEM layout");

struct tagCFG_AUDIOMATRIX_SETTING {
    // Row-major table: element [i][j] starts at (i * 8 + j) * 136, so [1][2] is at byte 1360.
    // Swapping the two dimensions would keep the total size, and the check below would not notice.
    tagCFG_AUDIOMATRIX_OUTPUT_ITEM stuOutputs[4][8];
};
static_assert(sizeof(tagCFG_AUDIOMATRIX_SETTING) == 32 * 136, "tagCFG_AUDIOMATRIX_SETTING layout");

struct tagCFG_OUTPUT_VOLUME_SETTING {
    int32_t nVolumeCount;
    // Signed bytes, so a volume outside -128 to 127 does not fit.
    int8_t nVolumes[16];
};
static_assert(sizeof(tagCFG_OUTPUT_VOLUME_SETTING) == 20, "tagCFG_OUTPUT_VOLUME_SETTING layout");

// "AudioInput": the audio source of an input.
struct tagCFG_AUDIO_INPUT_SOURCE {
    char szAudioSource[256];
};
static_assert(sizeof(tagCFG_AUDIO_INPUT_SOURCE) == 256, "tagCFG_AUDIO_INPUT_SOURCE layout");

struct tagCFG_SPEAK_PROPERTY_ITEM {
    int32_t nBitRate;
    int32_t nSampleBit;
    int32_t nSampleRate;
};

struct tagCFG_SPEAK_FORMAT_ITEM {
    int32_t emAudioType;  // 0 "PCM" .. 8 "AAC"
    int32_t nPropertyCount;
    tagCFG_SPEAK_PROPERTY_ITEM stuProperties[32];
};
static_assert(sizeof(tagCFG_SPEAK_FORMAT_ITEM) == 8 + 32 * 12, "tagCFG_SPEAK_FORMAT_ITEM layout");

// Two nested inline lists: up to 16 formats with up to 32 property sets each, 6276 bytes in total.
struct tagCFG_SPEAK_CAPS_SETTING {
    int32_t nFormatCount;
    tagCFG_SPEAK_FORMAT_ITEM stuFormats[16];
};
static_assert(sizeof(tagCFG_SPEAK_CAPS_SETTING) == 4 + 16 * 392, "tagCFG_SPEAK_CAPS_SETTING layout");

// ---------------------------------------------------------------------------
// Door stations

enum tagEM_CFG_VTO_TYPE : int32_t {
    // Zero means unknown, so a zeroed door-station entry does not pass for either known kind.
    EM_CFG_VTO_TYPE_UNKNOWN = 0,
    EM_CFG_VTO_TYPE_VTO = 1,   // "Vto"
    EM_CFG_VTO_TYPE_WALL = 2,  // "Wall"
};

struct tagCFG_VTO_ITEM {
    uint8_t bEnable;
    char szID[64];
    char szAddress[64];
    int32_t nPort;
    // Holds a tagEM_CFG_VTO_TYPE value as a plain 32-bit integer, so the compiler does not reject
    // numbers outside the enum.
    int32_t emType;
    char szMiddleNumber[32];
    char szMachineAddress[128];
};
static_assert(offsetof(tagCFG_VTO_ITEM, nPort) == 132, "tagCFG_VTO_ITEM layout");
static_assert(sizeof(tagCFG_VTO_ITEM) == 300, "tagCFG_VTO_ITEM layout");

// Entries are inline at a stride of 300 bytes, 38404 bytes in all; nVTOCount has to stay within 0
// to 128.
struct tagCFG_VTO_LIST_SETTING {
    int32_t nVTOCount;
    tagCFG_VTO_ITEM stuVTOs[128];
};
static_assert(sizeof(tagCFG_VTO_LIST_SETTING) == 4 + 128 * 300, "tagCFG_VTO_LIST_SETTING layout");
