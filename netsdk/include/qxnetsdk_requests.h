// Public records of the SDK's JSON-RPC requests: shared shapes (rectangles,
// points, colours, times, ranges, GPS status), detected objects and face
// records, media file search conditions and results, and PTZ records.
// Layouts are fixed (little-endian, LP64) and pinned below; every versioned
// record starts with dwSize, the size of the caller's version.
#pragma once

#include "netsdk/include/qxnetsdk.h"

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Shared shapes

// A date and time with milliseconds.
struct NET_TIME_EX {
    uint32_t dwYear;
    uint32_t dwMonth;
    uint32_t dwDay;
    uint32_t dwHour;
    uint32_t dwMinute;
    uint32_t dwSecond;
    uint32_t dwMillisecond;
    uint32_t dwReserved[2];
};
static_assert(sizeof(NET_TIME_EX) == 36, "NET_TIME_EX layout");

struct QX_RECT {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
};
static_assert(sizeof(QX_RECT) == 32, "QX_RECT layout");

struct tagCFG_RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(tagCFG_RECT) == 16, "tagCFG_RECT layout");

struct QX_POINT {
    int16_t nx;
    int16_t ny;
};
static_assert(sizeof(QX_POINT) == 4, "QX_POINT layout");

struct tagCFG_RGBA {
    int32_t red;
    int32_t green;
    int32_t blue;
    int32_t alpha;
};
static_assert(sizeof(tagCFG_RGBA) == 16, "tagCFG_RGBA layout");

// A device time packed into one word: second bits 0-5, minute 6-11, hour
// 12-16, day 17-21, month 22-25, years since 2000 (modulo 64) 26-31.
struct _QXDEVTIME {
    uint32_t value;
};
static_assert(sizeof(_QXDEVTIME) == 4, "_QXDEVTIME layout");

// A numeric range with optional step and default.
struct tagRANGE {
    float maximum;
    float minimum;
    uint8_t stepPresent;
    float step;
    uint8_t defaultPresent;
    float defaultValue;
    uint8_t reserved[32];
};
static_assert(offsetof(tagRANGE, step) == 12, "tagRANGE layout");
static_assert(offsetof(tagRANGE, defaultValue) == 20, "tagRANGE layout");
static_assert(sizeof(tagRANGE) == 56, "tagRANGE layout");

// Answer of a mission confirmation: 0 unknown, 1 yes, 2 no.
using tagNET_MISSION_CONFIRM_TYPE = int32_t;

// GPS status, 784 bytes. The header block after the time is filled by the
// records that embed this one; the first reserved byte after the alarm types is
// the not-real-time flag of position events.
struct _NET_GPS_STATUS_INFO {
    NET_TIME revTime;        // time of the fix
    char DvrSerial[50];      // device serial number (filled by the embedding record)
    double longitude;        // millionths of a degree
    double latidude;         // millionths of a degree
    double height;           // altitude
    double angle;            // bearing
    double speed;
    uint16_t starCount;      // satellites
    int32_t antennaState;    // 0, 1; 2 not reported
    int32_t orientationState;
    int32_t workStae;
    int32_t nAlarmCount;
    int32_t nAlarmState[128];
    uint8_t bOffline;        // not real time (position events)
    uint8_t byReserved[131];
};
static_assert(offsetof(_NET_GPS_STATUS_INFO, longitude) == 80, "_NET_GPS_STATUS_INFO layout");
static_assert(offsetof(_NET_GPS_STATUS_INFO, nAlarmState) == 140, "_NET_GPS_STATUS_INFO layout");
static_assert(offsetof(_NET_GPS_STATUS_INFO, bOffline) == 652, "_NET_GPS_STATUS_INFO layout");
static_assert(sizeof(_NET_GPS_STATUS_INFO) == 784, "_NET_GPS_STATUS_INFO layout");

// ---------------------------------------------------------------------------
// Pictures, objects, persons

// One picture. filePath is a NUL-terminated text allocated with new[] by the
// reader that fills the record; whoever holds the record releases it with
// ReleasePicInfo (or delete[]) before dropping or refilling the record.
struct QX_PIC_INFO {
    uint32_t dwOffSet;
    uint32_t dwFileLenth;
    uint16_t wWidth;
    uint16_t wHeight;
    char* pszFilePath;
    uint8_t bIsDetected;
    uint8_t bReserved[7];
};
static_assert(offsetof(QX_PIC_INFO, pszFilePath) == 16, "QX_PIC_INFO layout");
static_assert(sizeof(QX_PIC_INFO) == 32, "QX_PIC_INFO layout");

// Colour-similarity bytes: red, yellow, green, cyan, blue, purple, black, white.
constexpr int QX_COLOR_SIMILAR_COUNT = 8;

#pragma pack(push, 4)
// One detected object (a person, vehicle, face or plate), 740 bytes packed to
// 4-byte alignment: it sits at 4-byte offsets inside the face-recognition
// record. Its 8-byte members (rectangles, file offsets, the picture) may lie
// at 4-byte offsets: assign them whole, and read them through a copy
// (memcpy) rather than binding references to them.
// stPicInfo.pszFilePath is owned as described at QX_PIC_INFO (ReleaseObjectInfo).
struct QX_MSG_OBJECT {
    int32_t nObjectID;
    char szObjectType[128];
    int32_t nConfidence;
    int32_t nAction;
    QX_RECT BoundingBox;
    QX_POINT Center;
    int32_t nPolygonNum;
    QX_POINT Contour[16];
    uint32_t rgbaMainColor;
    char szText[128];
    char szObjectSubType[64];
    uint8_t byReserved1[3];
    uint8_t bPicEnble;
    QX_PIC_INFO stPicInfo;
    uint8_t bShotFrame;
    uint8_t bColor;
    uint8_t byReserved2;  // lower-body colour valid flag in the versioned record
    uint8_t byTimeType;
    NET_TIME_EX stuCurrentTime;
    NET_TIME_EX stuStartTime;
    NET_TIME_EX stuEndTime;
    QX_RECT stuOriginalBoundingBox;
    QX_RECT stuSignBoundingBox;
    uint32_t dwCurrentSequence;
    uint32_t dwBeginSequence;
    uint32_t dwEndSequence;
    int64_t nBeginFileOffse;
    int64_t nEndFileOffset;
    uint8_t byColorSimilar[QX_COLOR_SIMILAR_COUNT];
    uint8_t byUpperBodyColorSimilar[QX_COLOR_SIMILAR_COUNT];
    uint8_t byLowerBodyColorSimilar[QX_COLOR_SIMILAR_COUNT];
    int32_t nRelativeID;
    char szSubText[20];
    uint8_t byReserved3[12];
};

// The versioned object record: dwSize, the object (its byReserved2 holds the
// lower-body colour valid flag), the person's stature and direction and the
// lower-body colour.
struct tagQX_MSG_OBJECT_EX {
    uint32_t dwSize;
    QX_MSG_OBJECT stuBase;
    int32_t nStature;
    int32_t emDirection;  // 1 left to right, 2 right to left
    uint32_t rgbaLowerBodyColor;
};
#pragma pack(pop)
static_assert(offsetof(QX_MSG_OBJECT, BoundingBox) == 140, "QX_MSG_OBJECT layout");
static_assert(offsetof(QX_MSG_OBJECT, bPicEnble) == 443, "QX_MSG_OBJECT layout");
static_assert(offsetof(QX_MSG_OBJECT, stPicInfo) == 444, "QX_MSG_OBJECT layout");
static_assert(offsetof(QX_MSG_OBJECT, stuCurrentTime) == 480, "QX_MSG_OBJECT layout");
static_assert(offsetof(QX_MSG_OBJECT, nBeginFileOffse) == 664, "QX_MSG_OBJECT layout");
static_assert(offsetof(QX_MSG_OBJECT, szSubText) == 708, "QX_MSG_OBJECT layout");
static_assert(sizeof(QX_MSG_OBJECT) == 740, "QX_MSG_OBJECT layout");
static_assert(alignof(QX_MSG_OBJECT) == 4, "QX_MSG_OBJECT layout");
static_assert(offsetof(tagQX_MSG_OBJECT_EX, nStature) == 744, "tagQX_MSG_OBJECT_EX layout");
static_assert(sizeof(tagQX_MSG_OBJECT_EX) == 756, "tagQX_MSG_OBJECT_EX layout");

// A person of a face database, 2232 bytes. The pictures' file paths are owned
// as described at QX_PIC_INFO (ReleasePersonInfo).
struct tagFACERECOGNITION_PERSON_INFO {
    char szPersonName[16];
    uint16_t wYear;
    uint8_t byMonth;
    uint8_t byDay;
    char szID[32];
    uint8_t bImportantRank;
    uint8_t bySex;  // 1 male, 2 female
    uint16_t wFacePicNum;
    QX_PIC_INFO szFacePicInfo[48];
    uint8_t byType;      // 1 normal, 2 suspicion
    uint8_t byIDType;    // 1 identity card, 2 passport
    char szProvince[64];
    char szCity[64];
    char szPersonNameEx[64];
    char szUID[32];
    uint8_t reserved[414];
};
static_assert(offsetof(tagFACERECOGNITION_PERSON_INFO, szFacePicInfo) == 56, "person layout");
static_assert(offsetof(tagFACERECOGNITION_PERSON_INFO, byType) == 1592, "person layout");
static_assert(offsetof(tagFACERECOGNITION_PERSON_INFO, szUID) == 1786, "person layout");
static_assert(sizeof(tagFACERECOGNITION_PERSON_INFO) == 2232, "person layout");

// One recognition candidate, 2648 bytes.
struct tagCANDIDATE_INFO {
    tagFACERECOGNITION_PERSON_INFO stPersonInfo;
    uint8_t bySimilarity;
    uint8_t byRange;
    NET_TIME stTime;
    char szAddress[260];
    uint8_t reserved[128];
};
static_assert(offsetof(tagCANDIDATE_INFO, stTime) == 2236, "tagCANDIDATE_INFO layout");
static_assert(sizeof(tagCANDIDATE_INFO) == 2648, "tagCANDIDATE_INFO layout");

// ---------------------------------------------------------------------------
// Media file search (mediaFileFind)

// Record and picture flags of the plain file search.
enum _EM_RECORD_SNAP_FLAG_TYPE : int32_t {
    FLAG_TYPE_TIMING = 0,
    FLAG_TYPE_MANUAL,
    FLAG_TYPE_MARKED,
    FLAG_TYPE_EVENT,
    FLAG_TYPE_MOSAIC,
    FLAG_TYPE_CUTOUT,
    FLAG_TYPE_LEAVE_WORD,
    FLAG_TYPE_TALKBACK_LOCAL_SIDE,
    FLAG_TYPE_TALKBACK_REMOTE_SIDE,
    FLAG_TYPE_SYNOPSIS_VIDEO,
    FLAG_TYPE_ORIGINAL_VIDEO,
    FLAG_TYPE_PRE_ORIGINAL_VIDEO,
    FLAG_TYPE_BLACK_PLATE,
    FLAG_TYPE_ORIGINAL_PIC,
    FLAG_TYPE_CARD,
    FLAG_TYPE_MAX,
};

struct NET_RECORD_CARD_INFO {
    uint32_t dwSize;
    int32_t emType;  // 0 card number and trade data, 1 free text fields
    char szCardNo[256];
    int32_t emTradeType;
    char szAmount[64];
    int32_t nError;
    int32_t nFieldCount;
    char szFields[16][256];
};
static_assert(offsetof(NET_RECORD_CARD_INFO, szFields) == 340, "NET_RECORD_CARD_INFO layout");
static_assert(sizeof(NET_RECORD_CARD_INFO) == 4436, "NET_RECORD_CARD_INFO layout");

struct NET_IN_MEDIA_QUERY_FILE {
    uint32_t dwSize;
    char* szDirs;        // directories separated by ';', or null
    int32_t nMediaType;  // 1 pictures, 2 recordings, other: any
    int32_t nChannelID;
    NET_TIME stuStartTime;
    NET_TIME stuEndTime;
    int32_t nEventList[256];
    int32_t nEventCount;
    uint8_t byVideoStream;  // 1 main, 2-4 extra 1-3, 0 any
    uint8_t bReserved[3];
    int32_t emFlagList[128];
    int32_t nFalgCount;
    NET_RECORD_CARD_INFO stuCardInfo;
};
static_assert(offsetof(NET_IN_MEDIA_QUERY_FILE, szDirs) == 8, "NET_IN_MEDIA_QUERY_FILE layout");
static_assert(offsetof(NET_IN_MEDIA_QUERY_FILE, byVideoStream) == 1100, "NET_IN_MEDIA_QUERY_FILE layout");
static_assert(offsetof(NET_IN_MEDIA_QUERY_FILE, stuCardInfo) == 1620, "NET_IN_MEDIA_QUERY_FILE layout");
static_assert(sizeof(NET_IN_MEDIA_QUERY_FILE) == 6056, "NET_IN_MEDIA_QUERY_FILE layout");

struct NET_MEDIA_SUMMARY {
    char szKey[64];
    char szValue[768];
};

struct NET_OUT_MEDIA_QUERY_FILE {
    uint32_t dwSize;
    int32_t nChannelID;
    NET_TIME stuStartTime;
    NET_TIME stuEndTime;
    uint32_t nFileSize;
    uint8_t byFileType;  // 1 jpg, 2 dav
    uint8_t byDriveNo;
    uint8_t byPartition;
    uint8_t byVideoStream;
    uint32_t nCluster;
    char szFilePath[260];
    int32_t nEventLists[256];
    int32_t nEventCount;
    int32_t emFalgLists[128];
    int32_t nFalgCount;
    uint32_t nDriveNo;
    char szSynopsisPicPath[512];
    uint32_t nSynopsisMaxTime;
    uint32_t nSynopsisMinTime;
    int32_t nFileSummaryNum;
    NET_MEDIA_SUMMARY stFileSummaryInfo[32];
};
static_assert(offsetof(NET_OUT_MEDIA_QUERY_FILE, szFilePath) == 68, "NET_OUT_MEDIA_QUERY_FILE layout");
static_assert(offsetof(NET_OUT_MEDIA_QUERY_FILE, nDriveNo) == 1872, "NET_OUT_MEDIA_QUERY_FILE layout");
static_assert(offsetof(NET_OUT_MEDIA_QUERY_FILE, stFileSummaryInfo) == 2400, "NET_OUT_MEDIA_QUERY_FILE layout");
static_assert(sizeof(NET_OUT_MEDIA_QUERY_FILE) == 29024, "NET_OUT_MEDIA_QUERY_FILE layout");

// Video synopsis record (kind 0x50002) and its task.
struct NET_SYNOPSIS_TASK_INFO {
    uint32_t dwSize;
    uint32_t nRecNo;
    uint32_t dwOutputType;  // bit 0 "VideoSummary", bit 1 "SynopsisVideo"
    char szCurrentState[64];
};
static_assert(sizeof(NET_SYNOPSIS_TASK_INFO) == 76, "NET_SYNOPSIS_TASK_INFO layout");

struct MEDIAFILE_SYNOPSIS_INFO {
    uint32_t dwSize;
    int32_t nChannel;
    char szFilePath[260];
    uint32_t nFileLength;
    NET_TIME stuStartTime;
    NET_TIME stuEndTime;
    uint32_t nWorkDirSN;
    uint32_t nCluster;
    uint8_t bRepeat;
    uint8_t byDisk;
    uint8_t reserved[18];
    int32_t nTaskCount;
    NET_SYNOPSIS_TASK_INFO stuTasks[16];
    char szSnapPicPath[512];
    uint32_t nMaxTime;
    uint32_t nMinTime;
};
static_assert(offsetof(MEDIAFILE_SYNOPSIS_INFO, nTaskCount) == 348, "MEDIAFILE_SYNOPSIS_INFO layout");
static_assert(sizeof(MEDIAFILE_SYNOPSIS_INFO) == 2088, "MEDIAFILE_SYNOPSIS_INFO layout");

// File with a duration (kind 0x50003).
struct MEDIAFILE_DURATION_INFO {
    uint32_t dwSize;  // 8 as the device layer sets it
    char szFilePath[260];
    uint32_t nFileLength;
    uint32_t nDuration;
};
static_assert(sizeof(MEDIAFILE_DURATION_INFO) == 272, "MEDIAFILE_DURATION_INFO layout");

// Traffic-car search condition (kinds 0x50001 and, inside the _EX form, 0x50005).
struct MEDIA_QUERY_TRAFFICCAR_PARAM {
    int32_t nChannelID;
    NET_TIME StartTime;
    NET_TIME EndTime;
    int32_t nMediaType;
    int32_t nEventType;
    char szPlateNumber[32];
    int32_t nSpeedUpperLimit;
    int32_t nSpeedLowerLimit;
    uint8_t bSpeedLimit;
    uint32_t dwBreakingRule;
    char szPlateType[32];
    char szPlateColor[16];
    char szVehicleColor[16];
    char szVehicleSize[16];
    int32_t nGroupID;
    int16_t byLane;
    uint8_t byFileFlag;
    uint8_t byRandomAccess;
    int32_t nFileFlagEx;
    int32_t nDirection;
    char* szDirs;
    int32_t* pEventTypes;
    int32_t nEventTypeNum;
    char* pszDeviceAddress;
    char* pszMachineAddress;
    char* pszVehicleSign;
    uint8_t bReserved[128];
};
static_assert(offsetof(MEDIA_QUERY_TRAFFICCAR_PARAM, dwBreakingRule) == 104, "traffic-car condition layout");
static_assert(offsetof(MEDIA_QUERY_TRAFFICCAR_PARAM, byLane) == 192, "traffic-car condition layout");
static_assert(offsetof(MEDIA_QUERY_TRAFFICCAR_PARAM, szDirs) == 208, "traffic-car condition layout");
static_assert(offsetof(MEDIA_QUERY_TRAFFICCAR_PARAM, pszDeviceAddress) == 232, "traffic-car condition layout");
static_assert(sizeof(MEDIA_QUERY_TRAFFICCAR_PARAM) == 384, "traffic-car condition layout");

struct tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX {
    uint32_t dwSize;
    MEDIA_QUERY_TRAFFICCAR_PARAM stuParam;
};
static_assert(offsetof(tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX, stuParam) == 8, "traffic-car condition layout");
static_assert(sizeof(tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX) == 392, "traffic-car condition layout");

struct MEDIAFILE_TRAFFICCAR_INFO {
    int32_t ch;
    char szFilePath[128];
    uint32_t size;
    NET_TIME starttime;
    NET_TIME endtime;
    int32_t nWorkDirSN;
    uint8_t nFileType;
    uint8_t bHint;
    uint8_t bDriveNo;
    uint32_t nCluster;
    uint8_t byPictureType;
    uint8_t bReserved1[3];
    char szPlateNumber[32];
    char szPlateType[32];
    char szPlateColor[16];
    char szVehicleColor[16];
    int32_t nSpeed;
    int32_t nEventsNum;
    int32_t nEvents[32];
    uint32_t dwBreakingRule;  // bit 0 Retrograde, 1 Overline, 2 Overspeed, 3 Underpeed
    char szVehicleSize[16];
    char szChannelName[32];
    char szMachineName[16];
    int32_t nSpeedUpperLimit;
    int32_t nSpeedLowerLimit;
    int32_t nGroupID;
    uint8_t byCountInGroup;
    uint8_t byIndexInGroup;
    uint8_t byLane;
    uint8_t bReserved2[21];
    NET_TIME stSnapTime;
    int32_t nDirection;
    char szMachineAddress[260];
};
static_assert(offsetof(MEDIAFILE_TRAFFICCAR_INFO, nCluster) == 192, "traffic-car record layout");
static_assert(offsetof(MEDIAFILE_TRAFFICCAR_INFO, szPlateNumber) == 200, "traffic-car record layout");
static_assert(offsetof(MEDIAFILE_TRAFFICCAR_INFO, nEvents) == 304, "traffic-car record layout");
static_assert(offsetof(MEDIAFILE_TRAFFICCAR_INFO, stSnapTime) == 536, "traffic-car record layout");
static_assert(sizeof(MEDIAFILE_TRAFFICCAR_INFO) == 824, "traffic-car record layout");

struct tagMEDIAFILE_TRAFFICCAR_INFO_EX {
    uint32_t dwSize;
    MEDIAFILE_TRAFFICCAR_INFO stuInfo;
    char szDeviceAddress[256];
    char szVehicleSign[32];
    char szCustomParkNo[64];
};
static_assert(offsetof(tagMEDIAFILE_TRAFFICCAR_INFO_EX, szDeviceAddress) == 828, "traffic-car record layout");
static_assert(sizeof(tagMEDIAFILE_TRAFFICCAR_INFO_EX) == 1180, "traffic-car record layout");

// One picture with its size and path, 268 bytes.
struct tagQX_PIC_INFO_EX {
    uint32_t dwSize;
    int32_t nFileLength;
    char szFilePath[260];
};
static_assert(sizeof(tagQX_PIC_INFO_EX) == 268, "tagQX_PIC_INFO_EX layout");

// The pictures of one candidate, 12872 bytes.
struct __NET_CANDIDAT_PIC_PATHS {
    uint32_t dwSize;
    int32_t nFileCount;
    tagQX_PIC_INFO_EX stFiles[48];
};
static_assert(sizeof(__NET_CANDIDAT_PIC_PATHS) == 12872, "__NET_CANDIDAT_PIC_PATHS layout");

// Face-recognition search condition (kind 0x50006), 10752 bytes.
struct __MEDIAFILE_FACERECOGNITION_PARAM {
    uint32_t dwSize;
    NET_TIME stStartTime;
    NET_TIME stEndTime;
    char szMachineAddress[260];
    int32_t nAlarmType;  // 1 all, 2 black list, 3 white list
    uint8_t abPersonInfo;
    tagFACERECOGNITION_PERSON_INFO stPersonInfo;
    int32_t nChannelId;
    int32_t nGroupIdNum;
    char szGroupId[128][64];
};
static_assert(offsetof(__MEDIAFILE_FACERECOGNITION_PARAM, stPersonInfo) == 320, "face-recognition condition layout");
static_assert(offsetof(__MEDIAFILE_FACERECOGNITION_PARAM, szGroupId) == 2560, "face-recognition condition layout");
static_assert(sizeof(__MEDIAFILE_FACERECOGNITION_PARAM) == 10752, "face-recognition condition layout");

// One face-recognition record, 777576 bytes: keep these on the heap.
struct __MEDIAFILE_FACERECOGNITION_INFO {
    uint32_t dwSize;
    uint8_t bGlobalScenePic;
    tagQX_PIC_INFO_EX stGlobalScenePic;
    QX_MSG_OBJECT stuObject;
    tagQX_PIC_INFO_EX stObjectPic;
    int32_t nCandidateNum;
    tagCANDIDATE_INFO stuCandidates[50];
    __NET_CANDIDAT_PIC_PATHS stuCandidatesPic[50];
    NET_TIME stTime;
    char szAddress[260];
    int32_t nChannelId;
};
static_assert(offsetof(__MEDIAFILE_FACERECOGNITION_INFO, stGlobalScenePic) == 8, "face-recognition record layout");
static_assert(offsetof(__MEDIAFILE_FACERECOGNITION_INFO, stuObject) == 276, "face-recognition record layout");
static_assert(offsetof(__MEDIAFILE_FACERECOGNITION_INFO, stuCandidates) == 1288, "face-recognition record layout");
static_assert(offsetof(__MEDIAFILE_FACERECOGNITION_INFO, stuCandidatesPic) == 133688, "face-recognition record layout");
static_assert(offsetof(__MEDIAFILE_FACERECOGNITION_INFO, stTime) == 777288, "face-recognition record layout");
static_assert(sizeof(__MEDIAFILE_FACERECOGNITION_INFO) == 777576, "face-recognition record layout");

struct __MEDIAFILE_FACE_DETECTION_DETAIL_PARAM {
    uint32_t dwSize;
    uint32_t nObjectID;
    uint32_t nSequence;
    NET_TIME_EX stuTimeStamp;
};
static_assert(sizeof(__MEDIAFILE_FACE_DETECTION_DETAIL_PARAM) == 48, "face-detection detail layout");

// Face-detection search condition (kind 0x50007), 112 bytes.
struct __MEDIAFILE_FACE_DETECTION_PARAM {
    uint32_t dwSize;
    int32_t nChannelID;
    NET_TIME stuStartTime;
    NET_TIME stuEndTime;
    int32_t emPicType;  // 1 "GlobalSence", 2 "Small"
    uint8_t bDetailEnable;
    __MEDIAFILE_FACE_DETECTION_DETAIL_PARAM stuDetail;
};
static_assert(offsetof(__MEDIAFILE_FACE_DETECTION_PARAM, stuDetail) == 64, "face-detection condition layout");
static_assert(sizeof(__MEDIAFILE_FACE_DETECTION_PARAM) == 112, "face-detection condition layout");

// One face-detection record, 300 bytes.
struct __MEDIAFILE_FACE_DETECTION_INFO {
    uint32_t dwSize;
    int32_t ch;
    char szFilePath[128];
    uint32_t size;
    NET_TIME starttime;
    NET_TIME endtime;
    uint32_t nWorkDirSN;
    uint8_t nFileType;
    uint8_t bHint;
    uint8_t bDriveNo;
    uint8_t byPictureType;
    uint32_t nCluster;
    int32_t emPicType;
    uint32_t dwObjectId;
    uint32_t dwFrameSequence[2];
    int32_t nFrameSequenceNum;
    NET_TIME_EX stTimes[2];
    int32_t nTimeNum;
    int32_t nPicIndex;
};
static_assert(offsetof(__MEDIAFILE_FACE_DETECTION_INFO, nCluster) == 196, "face-detection record layout");
static_assert(offsetof(__MEDIAFILE_FACE_DETECTION_INFO, stTimes) == 220, "face-detection record layout");
static_assert(sizeof(__MEDIAFILE_FACE_DETECTION_INFO) == 300, "face-detection record layout");

// ---------------------------------------------------------------------------
// PTZ

struct tagPTZ_Control_Absolutely {
    int32_t nPositionX;  // pan, tenths of a degree, 0 to 3600
    int32_t nPositionY;  // tilt, tenths of a degree
    int32_t nZoom;       // 1 to 128
    uint8_t reserved[32];
    float fSpeed[3];
};
static_assert(sizeof(tagPTZ_Control_Absolutely) == 56, "tagPTZ_Control_Absolutely layout");

struct tagPTZ_Control_Continuously {
    float fSpeed[3];
    uint8_t reserved[32];
    int32_t nTimeOut;
};
static_assert(sizeof(tagPTZ_Control_Continuously) == 48, "tagPTZ_Control_Continuously layout");

struct tagPTZ_Control_GotoPreset {
    int32_t nPresetIndex;
    float fSpeed[3];
};
static_assert(sizeof(tagPTZ_Control_GotoPreset) == 16, "tagPTZ_Control_GotoPreset layout");

struct tagPTZ_Control_RemovePreset {
    int32_t nPresetIndex;
    uint8_t reserved[64];
};
static_assert(sizeof(tagPTZ_Control_RemovePreset) == 68, "tagPTZ_Control_RemovePreset layout");

struct tagPTZ_Focus_Absolutely {
    uint32_t dwValue;  // 1 to 8191
    uint32_t dwSpeed;  // 1 to 7
};
static_assert(sizeof(tagPTZ_Focus_Absolutely) == 8, "tagPTZ_Focus_Absolutely layout");

struct tagPTZ_VIEW_RANGE_INFO {
    uint32_t dwSize;
    int32_t nAzimuthH;  // tenths of a degree, 0 to 3600
};
static_assert(sizeof(tagPTZ_VIEW_RANGE_INFO) == 8, "tagPTZ_VIEW_RANGE_INFO layout");

struct tagNET_PTZ_PRESET {
    int32_t nIndex;
    char szName[64];
    uint8_t reserved[64];
};
static_assert(sizeof(tagNET_PTZ_PRESET) == 132, "tagNET_PTZ_PRESET layout");

struct tagNET_PTZ_PRESET_LIST {
    uint32_t dwSize;
    uint32_t dwMaxPresetNum;
    uint32_t dwRetPresetNum;
    tagNET_PTZ_PRESET* pstuPtzPorsetList;
};
static_assert(sizeof(tagNET_PTZ_PRESET_LIST) == 24, "tagNET_PTZ_PRESET_LIST layout");

struct QX_PTZ_LOCATION_INFO {
    int32_t nChannelID;
    int32_t nPTZPan;    // 0 to 3600
    int32_t nPTZTilt;
    int32_t nPTZZoom;   // 0 to 128
    uint8_t bState;     // move state: 1 moving, 2 idle
    uint8_t bAction;    // 1 scan, 2 tour, 3 pattern, 4 pan
    uint8_t bFocusState;
    uint8_t bEffectiveInTimeSection;
    int32_t nPtzActionID;
    uint32_t dwPresetID;
    float fFocusPosition;
    uint8_t bZoomState;
    uint32_t dwSequence;
    uint32_t dwUTC;
    int32_t emPresetStatus;  // 1 reached, 2 not reached
    uint8_t reserved[248];
};
static_assert(offsetof(QX_PTZ_LOCATION_INFO, bZoomState) == 32, "QX_PTZ_LOCATION_INFO layout");
static_assert(offsetof(QX_PTZ_LOCATION_INFO, emPresetStatus) == 44, "QX_PTZ_LOCATION_INFO layout");
static_assert(sizeof(QX_PTZ_LOCATION_INFO) == 296, "QX_PTZ_LOCATION_INFO layout");

struct tagQX_OUT_PTZ_VIEW_RANGE_STATUS {
    uint32_t dwSize;
    double dbDistance;
    int32_t nAngelH;        // tenths of a degree
    int32_t nAzimuthH;      // tenths of a degree, 0 to 3600
    int32_t nInclinationH;  // value x 900
};
static_assert(offsetof(tagQX_OUT_PTZ_VIEW_RANGE_STATUS, dbDistance) == 8, "view-range status layout");
static_assert(sizeof(tagQX_OUT_PTZ_VIEW_RANGE_STATUS) == 32, "view-range status layout");

// ---------------------------------------------------------------------------
// Video-analysis configuration records

struct tagCFG_LEVEL_SEPARATE {
    int32_t emType;  // 1 "Video", 2 "Picture"
    int32_t emTime;  // 1 "Day", 2 "Night"
    int32_t nLevel;
};

struct tagCFG_ADJUST_LIGHT_COLOR {
    int32_t nMode;
    uint8_t bEnable;
    int32_t nLevel;
    uint8_t bVideoEnable;
    tagCFG_LEVEL_SEPARATE stuLevelSeparate[4];
};
static_assert(sizeof(tagCFG_ADJUST_LIGHT_COLOR) == 64, "tagCFG_ADJUST_LIGHT_COLOR layout");

struct tagCFG_TRAFFIC_SNAP_MOSAIC_INFO {
    uint8_t bEnable;
    int32_t nPicCompressRate;
    uint8_t bUploadNormalSnap;
};
static_assert(sizeof(tagCFG_TRAFFIC_SNAP_MOSAIC_INFO) == 12, "tagCFG_TRAFFIC_SNAP_MOSAIC_INFO layout");

struct tagCFG_SNAPSHOT_RULE {
    int32_t dwRuleType;  // intelligent-video event code
    int32_t nRepeatInterval;
    int32_t nSnapShotType[4];  // 1 "Near", 2 "Far"
    int32_t nSingleInterval[4];
};

struct tagCFG_SCENE_SNAPSHOT_RULE {
    int32_t nPresetID;
    int32_t nRetSnapShotRuleNum;
    tagCFG_SNAPSHOT_RULE stuSnapShotRule[32];
};

struct tagCFG_SCENE_SNAPSHOT_RULE_INFO {
    int32_t nScene;
    tagCFG_SCENE_SNAPSHOT_RULE stuSceneSnapShotWithRule[32];
};
static_assert(sizeof(tagCFG_SNAPSHOT_RULE) == 40, "tagCFG_SNAPSHOT_RULE layout");
static_assert(sizeof(tagCFG_SCENE_SNAPSHOT_RULE_INFO) == 4 + 32 * (8 + 32 * 40), "scene snapshot layout");
