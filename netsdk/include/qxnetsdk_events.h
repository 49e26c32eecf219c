// Event records of the network SDK: what a device's event notifications are
// decoded into (one record per event, handed to the application's message
// callback), the position records of the position notifications, and the
// API structures of the event manager requests (alarm acknowledgement,
// alarm clearing and event notification towards the device).
//
// Layouts are fixed (LP64, natural alignment) and pinned below: applications
// read these records by size and offset. Every record is zero-filled before
// it is decoded; a field that an event does not carry stays 0. Texts are
// fixed arrays that always hold a terminating zero.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_requests.h"

// ---------------------------------------------------------------------------
// Decoded event (the item of a listen request's list): the event code, the
// per-event record (its type fixed by the code) and its length, and the
// device's event id. Records are released with NetSdkEvents::EventRecordFree
// (events) or PositionRecordFree (positions), which also free the arrays a
// record owns.

struct __EVENT_DATA {
    // The compiler leaves four bytes after this member because the pointer that follows must start
    // on a multiple of 8 on LP64. Code that reads the record by offset therefore finds pData at 8,
    // not at 4.
    int32_t nCode;         // event code
    // The pointer is untyped, so nCode has to be looked at before any cast. Several codes share
    // one layout, and for those the code is also what tells the events apart.
    void* pData;           // per-event record (owned until handed over)
    uint32_t nDataLen;     // its length in bytes
    int32_t nEventID;      // device event id, valid when bHasEventID
    // This flag is needed because records start zero-filled: without it, an event that carried the
    // id 0 would look the same as an event that carried no id.
    uint8_t bHasEventID;
    uint8_t byReserved[7];
};
// The one-argument form of static_assert needs C++17. The size comes out as 4 plus 4 of padding, 8
// for the pointer, 4, 4, then the flag and its 7 reserved bytes, which gives 32 and keeps arrays
// of these items aligned to 8.
static_assert(sizeof(__EVENT_DATA) == 32);
static_assert(offsetof(__EVENT_DATA, nDataLen) == 16 && offsetof(__EVENT_DATA, bHasEventID) == 24);

// General information read from every event's "Data".
struct EVENT_GENERAL_INFO {
    int32_t nChannelID;
    char szName[128];
    // The channel and the name end at 4 + 128 = 132. These four bytes carry the record on to 136,
    // a multiple of 8, where the double PTS may start without hidden padding.
    uint8_t byReserved[4];
    double PTS;
    NET_TIME_EX UTC;
    int32_t nEventID;
};
// After PTS at 136, UTC runs from 144 to 180 and the event id fills the last four bytes up to 184.
// Records that embed this structure move all their later fields if it grows.
static_assert(sizeof(EVENT_GENERAL_INFO) == 184);
static_assert(offsetof(EVENT_GENERAL_INFO, PTS) == 136 && offsetof(EVENT_GENERAL_INFO, nEventID) == 180);

// Common head of the intelligent-video records (56 bytes), followed by the
// action (1 start, 2 stop, 0 pulse). Written out in each record so that the
// fields after it keep their places.
#define QX_EVENT_IVS_HEADER \
    uint32_t dwSize;        \
    int32_t nChannelID;     \
    double PTS;             \
    NET_TIME_EX UTC;        \
    int32_t nEventID;       \
    int32_t nAction

// ---------------------------------------------------------------------------
// Vehicle, transport and traffic events

struct __ALARM_WINGDING_INFO {  // 8473 "CoilFault"
    uint32_t nLane;
    // The first id is held here and the full list stands at the end of the record. A reader that
    // needs every device must use nDevIDCount and nDevIDs.
    uint32_t nDevID;  // first of the device ids
    NET_TIME stuTime;
    int32_t nState;  // 1 start, 0 otherwise
    int32_t nChannelID;
    uint8_t byReserved[28];
    // The array below has room for 8 ids, so a loop over it must stop at 8 whatever this count
    // holds. The count sits at 68, straight after the 28 reserved bytes that begin at 40.
    uint32_t nDevIDCount;
    uint32_t nDevIDs[8];
};
static_assert(sizeof(__ALARM_WINGDING_INFO) == 104 && offsetof(__ALARM_WINGDING_INFO, nDevIDCount) == 68);

struct tagALARM_CQDTINFO_INFO {  // 8513 "CQDTInfo"
    uint32_t dwSize;
    // Each of these five values is a separate 32-bit member although they share one line. Their
    // order is part of the layout, so swapping two names compiles and passes the size check but
    // exchanges the values applications read.
    uint32_t nGoodsWeight, nSelfWeight, nTotalWeight, nStandardWeight, nWeightScale;
    char szCardNo[32];
};
static_assert(sizeof(tagALARM_CQDTINFO_INFO) == 56);

struct tagALARM_CQDTALARM_INFO {  // 8514 "CQDTAlarm"
    uint32_t dwSize;
    int32_t nAction;
    int32_t nAlarmType;
    uint32_t nGoodsWeight, nSelfWeight, nTotalWeight, nStandardWeight, nWeightScale;
    uint32_t nMaxGoodsWeight, nMinGoodsWeight, nAlarmWeight;
    int32_t nWeightChange;
    int32_t nCheckTime;
};
static_assert(sizeof(tagALARM_CQDTALARM_INFO) == 52);

struct tagALARM_VEHICLETURNOVER_INFO {  // 8551 "VehicleTurnover", 8552 "VehicleCollision"
    // This record starts with the GPS block and has no dwSize in front, so the first four bytes
    // must not be taken for a size. Its length comes from nDataLen of the enclosing event.
    _NET_GPS_STATUS_INFO stuGPS;
    uint8_t bEventAction;
    uint8_t byReserved[1023];
};
// The GPS block accounts for 784 bytes, and 784 + 1 + 1023 = 1808. A new field has to be taken out
// of the reserved bytes to keep this total. Turnover and collision share the type, so a change for
// one changes both.
static_assert(sizeof(tagALARM_VEHICLETURNOVER_INFO) == 1808);
using tagALARM_VEHICLECOLLISION_INFO = tagALARM_VEHICLETURNOVER_INFO;

struct tagALARM_VEHICLECONFIRMINFO_INFO {  // 8553
    uint32_t dwSize;
    // The GPS block needs an offset that is a multiple of 8. These four bytes after dwSize make
    // that gap explicit and put the block at 8; the same head is used in several vehicle records
    // below.
    uint8_t byReserved1[4];
    _NET_GPS_STATUS_INFO stuGPS;
    uint8_t bEventAction;
    uint8_t byReserved2[3];
    char szInfo[128];
    uint8_t byReserved3[4];
};
static_assert(sizeof(tagALARM_VEHICLECONFIRMINFO_INFO) == 928 && offsetof(tagALARM_VEHICLECONFIRMINFO_INFO, szInfo) == 796);

struct tagALARM_VEHICLELARGEANGLE_INFO {  // 8560
    uint32_t dwSize;
    uint8_t byReserved1[4];
    _NET_GPS_STATUS_INFO stuGPS;
    uint8_t bEventAction;
    // The GPS block ends at 792 and the action takes one byte. Three reserved bytes then bring the
    // channel to 796, so it ends the record at exactly 800.
    uint8_t byReserved2[3];
    int32_t nChannelID;
};
static_assert(sizeof(tagALARM_VEHICLELARGEANGLE_INFO) == 800);

// One tyre of a "TyreInfoEvent".
struct tagNET_TYRE_ENTRY {
    int32_t nReserved;
    // Only this many entries of nSensorIDs have a meaning, and the array holds 20, so a reader
    // must bound the count by 20 before using it as a loop limit.
    int32_t nSensorIDCount;
    int32_t nSensorIDs[20];
    uint32_t nTyreNum;
    uint32_t nTyrePlace;
    int32_t nAlarmFlag;  // 1 normal ... 6, 7 other, 0 none
    int32_t nTemp;
    int32_t nTempLimit;
    float fPressure;
    float fUpperLimit;
    float fLowerLimit;
    float fVoltage;
};
static_assert(sizeof(tagNET_TYRE_ENTRY) == 124);

struct tagEVENT_TYRE_INFO {  // 8576 "TyreInfoEvent"
    uint32_t dwSize;
    int32_t nAction;
    uint32_t nTyreCount;
    uint8_t byReserved[4];
    // Copying this record byte by byte copies only the pointer, and both copies then refer to the
    // same array. A receiver that keeps the tyres after the record is released must copy
    // nTyreCount entries of 124 bytes itself.
    tagNET_TYRE_ENTRY* pTyres;  // array of nTyreCount entries, owned by the record
};
static_assert(sizeof(tagEVENT_TYRE_INFO) == 24);

struct tagALARM_REGISTEROFF_INFO {  // 8578
    uint32_t dwSize;
    uint8_t byReserved1[4];
    _NET_GPS_STATUS_INFO stuGPS;
    uint8_t bEventAction;
    uint8_t byReserved2[7];
};
static_assert(sizeof(tagALARM_REGISTEROFF_INFO) == 800);

struct tagALARM_TRAFFICFLOWINFO_INFO {  // 12297 "TrafficFlowInfo"
    EVENT_GENERAL_INFO stuGeneral;
    // The channel has a place here as well as inside stuGeneral, 184 bytes earlier. Both are part
    // of the fixed layout, so neither can be dropped as a duplicate.
    int32_t nChannelID;
    uint8_t bEventAction;
    uint8_t byReserved1[3];
    uint32_t nLane, nCount, nSpeed, nOverPercent, nMetersUints;
    uint8_t byReserved2[1028];
};
// stuGeneral takes 184 bytes, the channel 4, and the action with its padding 4, which puts nLane
// at 192. Five values reach 212 and the 1028 reserved bytes fill the record to 1240.
static_assert(sizeof(tagALARM_TRAFFICFLOWINFO_INFO) == 1240 && offsetof(tagALARM_TRAFFICFLOWINFO_INFO, nLane) == 192);

struct tagALARM_TICKETSTATISTIC_INFO {  // 12691
    uint32_t dwSize;
    uint8_t byReserved1[4];
    _NET_GPS_STATUS_INFO stuGPS;
    NET_TIME stuTime;
    int32_t nNormalCount, nDiscountCount, nSubsidyCount, nDriverCount;
    int32_t nNormalPrice, nDiscountPrice, nSubsidyPrice;
    uint8_t byReserved2[4];
};
static_assert(sizeof(tagALARM_TICKETSTATISTIC_INFO) == 848);

struct tagALARM_MISSIONCONFIRM_INFO {  // 12696
    uint32_t dwSize;
    char szTitle[256];
    char szID[256];
    char szComment[256];
    // The size and three texts of 256 end at 772. Four more bytes reach 776, the next multiple of
    // 8, so the GPS block runs from 776 to 1560 and the confirm type follows it directly.
    uint8_t byReserved1[4];
    _NET_GPS_STATUS_INFO stuGPS;
    tagNET_MISSION_CONFIRM_TYPE emConfirmType;
    uint8_t byReserved2[4];
};
static_assert(sizeof(tagALARM_MISSIONCONFIRM_INFO) == 1568 && offsetof(tagALARM_MISSIONCONFIRM_INFO, emConfirmType) == 1560);

struct tagALARM_DEVICEMSGNOTIFY_INFO {  // 12697
    uint32_t dwSize;
    char szMsg[256];
    uint8_t byReserved[4];
    _NET_GPS_STATUS_INFO stuGPS;
};
static_assert(sizeof(tagALARM_DEVICEMSGNOTIFY_INFO) == 1048);

struct tagALARM_VEHICLESTANDINGOVERTIME_INFO {  // 12698
    uint32_t dwSize;
    uint8_t byReserved1[4];
    _NET_GPS_STATUS_INFO stuGPS;
    // The time is spelled out as six signed integers here instead of a NET_TIME. Code that handles
    // the records in common cannot pass the address of nYear as a NET_TIME without relying on the
    // two layouts matching.
    int32_t nYear, nMonth, nDay, nHour, nMinute, nSecond;
    uint8_t byReserved2[16];
};
static_assert(sizeof(tagALARM_VEHICLESTANDINGOVERTIME_INFO) == 832);

struct tagALARM_ENCLOSUREALARM_INFO {  // 12699
    uint32_t dwSize;
    // Several conditions can be set together, so test single bits and do not compare the whole
    // value. For example, 9 is 1 + 8, limit speed together with load, and equals none of the
    // listed values.
    int32_t dwAlarmType;    // bit set: 1 limit speed, 2 drive allow, 4 forbid drive, 8 load, 16 upload
    int32_t dwAlarmDetail;  // bit set: 1 drive in, 2 drive out, 4 overspeed, 8 speed clear
    int32_t emState;        // 1 illegal, 2 legal
    int32_t nDriverNo;
    int32_t nEnclosureID;
    int32_t nLimitSpeed;
    int32_t nCurrentSpeed;
    int32_t nYear, nMonth, nDay, nHour, nMinute, nSecond;
    // Eight 4-byte fields and six time values end at 56. The 16 reserved bytes move the GPS block
    // to 72, which is a multiple of 8; using up part of them must leave that offset unchanged.
    uint8_t byReserved[16];
    _NET_GPS_STATUS_INFO stuGPS;
};
static_assert(sizeof(tagALARM_ENCLOSUREALARM_INFO) == 856 && offsetof(tagALARM_ENCLOSUREALARM_INFO, stuGPS) == 72);

struct tagALARM_AUXILIARYDEVSTATE_INFO {  // 12707
    uint32_t dwSize;
    int32_t emCarDetector, emLED, emICDetectBoard, emICSenderBoard, emICCardStatus, emWorkMode;
};
static_assert(sizeof(tagALARM_AUXILIARYDEVSTATE_INFO) == 28);

struct tagALARM_PARKINGCARD_INFO {  // 12708
    uint32_t dwSize;
    int32_t emType;  // 1 send, 2 detect
    uint32_t dwCardNo;
    char szPlate[16];
};
static_assert(sizeof(tagALARM_PARKINGCARD_INFO) == 28);

struct tagALARM_VEHICLEACC_INFO {  // 12710
    uint32_t dwSize;
    int32_t nACCStatus;  // 0 unknown, 1 on, 2 off
    // The coding differs from the intelligent-video records, where 1 is start and 2 is stop. Here
    // 1 already means stop, so a shared test on nAction would turn the meaning round.
    int32_t nAction;     // 0 start, 1 stop
    uint8_t byReserved1[4];
    _NET_GPS_STATUS_INFO stuGPS;
    int32_t nConstantElectricStatus;
    uint8_t byReserved2[4];
};
static_assert(sizeof(tagALARM_VEHICLEACC_INFO) == 808 && offsetof(tagALARM_VEHICLEACC_INFO, nConstantElectricStatus) == 800);

// One authority of a traffic list record.
struct tagNET_AUTHORITY_ITEM {
    uint32_t dwSize;
    int32_t emAuthority;  // 0 unknown, 1 open gate
    uint8_t bEnable;
    uint8_t byReserved[3];
};
static_assert(sizeof(tagNET_AUTHORITY_ITEM) == 12);

// A traffic red- or black-list record.
struct tagNET_TRAFFIC_LIST_RECORD {
    uint32_t dwSize;
    int32_t nRecNo;
    char szMasterOfCar[16];
    char szPlateNumber[16];
    uint8_t byReserved[16];
    int32_t emPlateType;
    int32_t emPlateColor;
    int32_t emVehicleType;
    int32_t emVehicleColor;
    NET_TIME stuBeginTime;
    NET_TIME stuCancelTime;
    // The count limits how many entries of stuAuthorityList are in use, and the list has 16
    // places. emControlledType comes after the whole array at 316, whatever the count is.
    int32_t nAuthorityNum;
    tagNET_AUTHORITY_ITEM stuAuthorityList[16];
    int32_t emControlledType;
};
static_assert(sizeof(tagNET_TRAFFIC_LIST_RECORD) == 320);

// Common information of a picture event.
struct tagEVENT_COMM_INFO {
    int32_t emNTPStatus;  // 1 disable, 2 successful, 3 failed, 0 other
    int32_t nDriversNum;
    // The driver list is a separate allocation, so this structure cannot be duplicated by plain
    // assignment without two records pointing to one array. Only one of them may then be handed to
    // the release function.
    tagQX_MSG_OBJECT_EX* pstDriversInfo;  // nDriversNum entries, owned by the record
    // Since records are zero-filled before decoding and these three are left alone, they are null
    // in a decoded event. Check them before reading them as text.
    char* pszFilePath;                    // three further buffers owned by the record,
    char* pszFTPPath;                     // not filled by the decoder
    char* pszVideoPath;
};
static_assert(sizeof(tagEVENT_COMM_INFO) == 40);

struct tagALARM_TRAFFICSUSPICIOUSCAR_INFO {  // 12711
    uint32_t dwSize;
    // A start and a stop both arrive as -1, so this field can separate a pulse from the other two
    // but cannot tell whether the event begins or ends.
    int32_t nAction;  // -1 start or stop, 2 pulse
    QX_MSG_OBJECT stuVehicle;
    tagNET_TRAFFIC_LIST_RECORD stuCarInfo;
    // The car record ends at 748 + 320 = 1068. The pointers inside this member need a multiple of
    // 8, so the compiler inserts four bytes and it starts at 1072. It makes the whole record an
    // owner of memory too.
    tagEVENT_COMM_INFO stuCommInfo;
    uint8_t byReserved[2024];
};
static_assert(sizeof(tagALARM_TRAFFICSUSPICIOUSCAR_INFO) == 3136);
static_assert(offsetof(tagALARM_TRAFFICSUSPICIOUSCAR_INFO, stuCarInfo) == 748);
static_assert(offsetof(tagALARM_TRAFFICSUSPICIOUSCAR_INFO, stuCommInfo) == 1072);

// No member here needs more than 4-byte alignment, so the fields follow each other without gaps:
// 76 bytes up to the first time, three times of 24 bytes to 148, and the product name from there.
struct tagALARM_FINACESCHEME_INFO {  // 12713 "FinaceScheme"
    uint32_t dwSize;
    int32_t nChannelID;
    char szBusinessSeverID[64];
    int32_t emBusinessSeverType;  // 1 to 5
    NET_TIME stuFinaceSchemeTime;
    NET_TIME stuSchemeStartTime;
    NET_TIME stuSchemeEndTime;
    char szProductName[128];
    char szCardNo[64];
    char szPersonID[64];
    char szPersonName[64];
    char szOrgNo[64];
    char szStuffID[64];
    NET_TIME stuRecStartTime;
    NET_TIME stuRecEndTime;
};
static_assert(sizeof(tagALARM_FINACESCHEME_INFO) == 644 && offsetof(tagALARM_FINACESCHEME_INFO, szProductName) == 148);

struct tagALARM_BUSSHARPTURN_INFO {  // 12716 to 12719
    uint32_t dwSize;
    uint8_t byReserved[4];
    _NET_GPS_STATUS_INFO stuGPS;
};
static_assert(sizeof(tagALARM_BUSSHARPTURN_INFO) == 792);
using tagALARM_BUSSCRAM_INFO = tagALARM_BUSSHARPTURN_INFO;
using tagALARM_BUSSHARPACCELERATE_INFO = tagALARM_BUSSHARPTURN_INFO;
using tagALARM_BUSSHARPDECELERATE_INFO = tagALARM_BUSSHARPTURN_INFO;

struct tagALARM_POLICE_CHECK_INFO {  // 12721 "PoliceCheck"
    // The macro's last member has no semicolon, so the one written here ends it. The head with the
    // action takes 60 bytes, and two texts of 32 and emType then bring the GPS block to 128 with
    // no padding.
    QX_EVENT_IVS_HEADER;
    char szID[32];
    char szName[32];
    int32_t emType;  // 1 sign in, 2 sign out
    _NET_GPS_STATUS_INFO stuGPS;
    char szComment[1024];
};
static_assert(sizeof(tagALARM_POLICE_CHECK_INFO) == 1936 && offsetof(tagALARM_POLICE_CHECK_INFO, stuGPS) == 128);

// ---------------------------------------------------------------------------
// Alarm-host, access-control, intercom and power events

struct tagALARM_BATTERYLOWPOWER_INFO {  // 8500
    uint32_t dwSize;
    int32_t nAction;
    // This gap is not required for alignment, since NET_TIME needs only 4 bytes. It holds a place
    // in the layout, and removing it would move stuTime from 12 to 8 and shift what applications
    // read.
    uint8_t byReserved1[4];
    NET_TIME stuTime;
    uint8_t byReserved2[4];
};
static_assert(sizeof(tagALARM_BATTERYLOWPOWER_INFO) == 40);

struct tagALARM_TALKING_INVITE_INFO {  // 8561 "Invite"
    uint32_t dwSize;
    int32_t emCaller;  // 1 the platform calls, 0 any other caller
    NET_TIME stuTime;
    char szCallID[64];
    int32_t nLevel;
};
static_assert(sizeof(tagALARM_TALKING_INVITE_INFO) == 100);

struct tagALARM_ALARMLOCAL_INFO {  // 8565
    uint32_t dwSize;
    int32_t nChannelID;
    int32_t nAction;
    NET_TIME stuTime;
    int32_t emSenseType;
};
static_assert(sizeof(tagALARM_ALARMLOCAL_INFO) == 40);

struct tagALARM_POWERFAULT_INFO {  // 12658
    uint32_t dwSize;
    // The value 0 for the main supply is also what zero-filling leaves behind. A reader cannot
    // rely on it as proof that the event named a supply.
    int32_t emPowerType;        // 0 main, 1 backup
    int32_t emPowerFaultEvent;  // 1 "Lost", 0 any other fault
    NET_TIME stuTime;
    int32_t nAction;
};
static_assert(sizeof(tagALARM_POWERFAULT_INFO) == 40);

struct tagALARM_CHASSISINTRUDED_INFO {  // 12659
    uint32_t dwSize;
    int32_t nAction;
    NET_TIME stuTime;
    int32_t nChannelID;
    uint8_t byReserved[32];
};
static_assert(sizeof(tagALARM_CHASSISINTRUDED_INFO) == 68);

struct tagALARM_ALARMEXTENDED_INFO {  // 12660; also 12675, 12694
    uint32_t dwSize;
    int32_t nChannelID;
    int32_t nAction;
    NET_TIME stuTime;
};
// The extended alarm, the input source signal and the broken telephone line all use these 36
// bytes. A field added for one of them appears in all three, so such a change needs a type of its
// own.
static_assert(sizeof(tagALARM_ALARMEXTENDED_INFO) == 36);
using tagALARM_ALARMINPUTSOURCESIGNAL_INFO = tagALARM_ALARMEXTENDED_INFO;
using tagALARM_PSTNBREAKLINE_INFO = tagALARM_ALARMEXTENDED_INFO;

struct tagALARM_ARMMODECHANGE_INFO {  // 12661
    uint32_t dwSize;
    NET_TIME stuTime;
    // This is not a plain boolean despite its prefix. Compare with 1 to find arming, because a
    // simple truth test would also accept -1.
    int32_t bArm;  // 0 disarming, 1 arming, -1 other
    int32_t emSceneMode;
    uint32_t dwID;
    int32_t emTriggerMode;
};
static_assert(sizeof(tagALARM_ARMMODECHANGE_INFO) == 44);

struct tagALARM_BYPASSMODECHANGE_INFO {  // 12662
    uint32_t dwSize;
    int32_t nChannelID;
    NET_TIME stuTime;
    int32_t emDefenceAreaType;
    int32_t nIsExtended;
    int32_t emMode;
    uint32_t dwID;
    int32_t emTriggerMode;
};
static_assert(sizeof(tagALARM_BYPASSMODECHANGE_INFO) == 52);

struct tagALARM_ACCESSCONTROL_INFO {  // 12673
    uint32_t dwSize;
    int32_t nDoor;
    char szDoorName[128];
    uint8_t byReserved1[24];
    int32_t emEventType;  // 1 entry, 2 exit
    uint8_t bStatus;
    // The one-byte status sits at 164 and the next integer has to start at 168. Naming the three
    // bytes between them keeps the gap visible and covered by the zero fill.
    uint8_t byReserved2[3];
    int32_t emCardType;
    int32_t emOpenMethod;
    char szCardNo[32];
    char szPwd[64];
    char szReaderID[32];
    char szUserID[64];
    char szSnapURL[256];
    int32_t nErrorCode;
};
static_assert(sizeof(tagALARM_ACCESSCONTROL_INFO) == 628 && offsetof(tagALARM_ACCESSCONTROL_INFO, szCardNo) == 176);

struct tagALARM_EMERGENCY_INFO {  // 12674
    uint32_t dwSize;
    NET_TIME stuTime;
    uint32_t dwID;
};
static_assert(sizeof(tagALARM_EMERGENCY_INFO) == 32);

struct tagALARM_ANALOGALARM_EVENT_INFO {  // 12676
    uint32_t dwSize;
    int32_t nChannelID;
    int32_t nAction;
    NET_TIME stuTime;
    int32_t emSensorType;
    char szName[128];
    // Three states are held here, and -1 counts as true in a condition. Compare with 1 when only a
    // value known to be valid should be used.
    int32_t nIsValid;  // -1 unknown, 0 invalid, 1 valid
    int32_t emStatus;
    float fValue;
    NET_TIME stuCollectTime;
    uint8_t byReserved[4];
    // The collection time ends at 204, and these bytes carry the record to 208 so that the GPS
    // block is aligned to 8.
    _NET_GPS_STATUS_INFO stuGPS;
};
static_assert(sizeof(tagALARM_ANALOGALARM_EVENT_INFO) == 992 && offsetof(tagALARM_ANALOGALARM_EVENT_INFO, stuGPS) == 208);

struct tagALARM_ACCESSSNAP_INFO {  // 12678
    uint32_t dwSize;
    int32_t emType;  // 1 card, 2 password
    char szCardNo[32];
    char szPassword[64];
    char szFtpUrl[260];
    int32_t nNumbers;
    uint8_t byReserved[24];
};
static_assert(sizeof(tagALARM_ACCESSSNAP_INFO) == 392);

struct tagALARM_HANGUP_INFO {  // 12681
    uint32_t dwSize;
    NET_TIME stuTime;
};
static_assert(sizeof(tagALARM_HANGUP_INFO) == 28);

struct tagALARM_BANKCARDINSERT_INFO {  // 12682
    uint32_t dwSize;
    // Start is 0 and other actions are -1, so a test for non-zero catches both a stop and an
    // unrecognised action.
    int32_t nAction;  // 0 start, 1 stop, -1 other
};
static_assert(sizeof(tagALARM_BANKCARDINSERT_INFO) == 8);

struct tagALARM_RCEMERGENCYCALL_INFO {  // 12683
    uint32_t dwSize;
    int32_t nAction;
    int32_t emType;
    NET_TIME stuTime;
    int32_t emMode;
    uint32_t dwID;
};
static_assert(sizeof(tagALARM_RCEMERGENCYCALL_INFO) == 44);

struct tagALARM_SUBSYSTEM_STATE_CHANGE_INFO {  // 12687
    uint32_t dwSize;
    int32_t nChannelID;
    NET_TIME stuTime;
    int32_t emState;  // 1 active, 2 inactive
};
static_assert(sizeof(tagALARM_SUBSYSTEM_STATE_CHANGE_INFO) == 36);

struct tagALARM_BATTERYPOWER_INFO {  // 12688
    uint32_t dwSize;
    uint8_t byReserved[4];
    NET_TIME stuTime;
    int32_t nPercent;
};
static_assert(sizeof(tagALARM_BATTERYPOWER_INFO) == 36);

struct tagALARM_LOGINFAILURE_INFO {  // 12692
    uint32_t dwSize;
    int32_t nAction;
    uint8_t byReserved[4];
    char szName[128];
    char szType[128];
    char szAddr[128];
    int32_t nError;
};
static_assert(sizeof(tagALARM_LOGINFAILURE_INFO) == 400);

struct tagALARM_MODULELOST_INFO {  // 12693
    uint32_t dwSize;
    NET_TIME stuTime;
    int32_t nChannelID;
    int32_t emBusType;  // 1 "M-BUS"
    int32_t nAddr;
    // The module list has room for 256 addresses but no count stands beside it. As the record
    // starts zero-filled, unused places read as 0, and a reader has no separate length to go by.
    int32_t anAddr[256];
    char szDevType[64];
    uint8_t bOnline;
    uint8_t byReserved[3];
};
static_assert(sizeof(tagALARM_MODULELOST_INFO) == 1132);

struct tagALARM_ANALOGPULSE_INFO {  // 12695
    uint32_t dwSize;
    int32_t nChannelID;
    NET_TIME stuTime;
    int32_t emSensorType;
    char szName[128];
    int32_t emStatus;
    float fValue;
    NET_TIME stuCollectTime;
    uint8_t byReserved[4];
    // This record lacks the nAction and nIsValid members of the analog alarm record and is 8 bytes
    // shorter. Its GPS block is therefore at 200 instead of 208, and the two records cannot be
    // cast to each other.
    _NET_GPS_STATUS_INFO stuGPS;
};
static_assert(sizeof(tagALARM_ANALOGPULSE_INFO) == 984 && offsetof(tagALARM_ANALOGPULSE_INFO, stuGPS) == 200);

struct tagALARM_GUARDDETECT_INFO {  // 12700
    uint32_t dwSize;
    int32_t nAction;
    uint8_t byReserved[4];
    // The count is at 12 here but at 8 in the guard update record below, which has no reserved
    // word. Each record needs its own access code; in both, the loop must stay within 64 ids.
    int32_t nIDCount;
    int32_t anID[64];
    NET_TIME stuTime;
};
static_assert(sizeof(tagALARM_GUARDDETECT_INFO) == 296);

struct tagALARM_GUARDINFOUPDATE_INFO {  // 12701
    uint32_t dwSize;
    int32_t emType;  // 1 on guard, 2 off guard
    int32_t nIDCount;
    int32_t anID[64];
    NET_TIME stuTime;
};
static_assert(sizeof(tagALARM_GUARDINFOUPDATE_INFO) == 292);

struct tagALARM_SCADADEVALARM_INFO {  // 12706
    uint32_t dwSize;
    int32_t nChannelID;
    NET_TIME stuTime;
    // The texts in this record have different lengths, 64, 256, 32 and 64 bytes. Take the limit
    // from sizeof of the member being written rather than from a shared constant.
    char szDevName[64];
    char szDesc[256];
    int32_t nAction;
    char szID[32];
    char szDeviceId[32];
    char szFSUID[32];
    char szPointName[64];
};
static_assert(sizeof(tagALARM_SCADADEVALARM_INFO) == 516);

struct tagALARM_PROFILEALARMTRANSMIT_INFO {  // 12709
    uint32_t dwSize;
    int32_t nChannelID;
    int32_t nAction;
    NET_TIME stuTime;
    int32_t emSenseMethod;
    char szUserID[128];
    int32_t emDevSrcType;
    int32_t emAlarmType;
};
static_assert(sizeof(tagALARM_PROFILEALARMTRANSMIT_INFO) == 176);

struct tagALARM_LOCKSTATUS_INFO {  // 12712
    uint32_t dwSize;
    int32_t nChannelID;
    NET_TIME stuTime;
    int32_t emLockStatus;  // 1 open, 2 close
};
static_assert(sizeof(tagALARM_LOCKSTATUS_INFO) == 36);

struct tagALARM_IGNOREINVITE_INFO {  // 12715; also 12704 "RegisterReOnline"
    // The record carries nothing beyond its own size, so the event code is the whole message. The
    // alias means that an ignored invitation and a renewed registration look identical once the
    // code is lost.
    uint32_t dwSize;
};
static_assert(sizeof(tagALARM_IGNOREINVITE_INFO) == 4);
using tagALARM_REGISTERREONLINE_INFO = tagALARM_IGNOREINVITE_INFO;

struct tagALARM_ACCESSCONTROLCARDOPERATE_INFO {  // 12720
    uint32_t dwSize;
    int32_t emActionType;  // 1 insert, 2 update, 3 remove
    char szCardNo[32];
    // This says what kind of value the reply held, not whether the operation worked: an integer
    // result gives 1 whatever its value. The separate 2 keeps a missing result apart from one of
    // another type.
    int32_t nResult;  // 1 when "Result" is an integer, 0 any other value, 2 missing
    int32_t nChannelID;
};
static_assert(sizeof(tagALARM_ACCESSCONTROLCARDOPERATE_INFO) == 48);

struct tagALARM_ALARMCLEAR_INFO {  // 12724
    uint32_t dwSize;
    int32_t nChannelID;
    uint8_t bEventAction;
    uint8_t byReserved[3];
    NET_TIME stuTime;
};
static_assert(sizeof(tagALARM_ALARMCLEAR_INFO) == 36);

// ---------------------------------------------------------------------------
// Video-analysis, storage and device-status events

struct tagALARM_TEMPERATUREALARM_INFO {  // 8501
    uint32_t dwSize;
    char szSensorName[64];
    uint8_t byReserved1[4];
    int32_t nAction;
    float fCurrentTemperature;
    uint8_t byReserved2[24];
};
static_assert(sizeof(tagALARM_TEMPERATUREALARM_INFO) == 104 && offsetof(tagALARM_TEMPERATUREALARM_INFO, nAction) == 72);

struct tagALARM_STORAGELOWSPACE_INFO {  // 8517
    uint32_t dwSize;
    int32_t nAction;
    char szName[128];
    char szDevice[128];
    char szGroup[128];
    // The two 64-bit sizes must start on a multiple of 8. The size, the action and three texts of
    // 128 end at exactly 392, which is 49 times 8, so no padding comes before them.
    int64_t nTotalSpace;
    int64_t nFreeSpace;
    int32_t nPercent;
    // The percentage ends at 412, while a structure holding 64-bit members has a size that is a
    // multiple of 8. These four bytes spell out the tail that the compiler would otherwise add.
    uint8_t byReserved[4];
};
static_assert(sizeof(tagALARM_STORAGELOWSPACE_INFO) == 416 && offsetof(tagALARM_STORAGELOWSPACE_INFO, nTotalSpace) == 392);

struct tagALARM_FANSPEEDALARM_INFO {  // 8546
    uint32_t dwSize;
    int32_t nAction;
    int32_t nChannelID;
    char szName[64];
    uint8_t byReserved[24];
    uint32_t nCurrent;
};
static_assert(sizeof(tagALARM_FANSPEEDALARM_INFO) == 104);

struct tagALARM_STORAGEFAILURE_INFO {  // 8547
    uint32_t dwSize;
    int32_t nAction;
    char szName[128];
    char szDevice[128];
    char szGroup[128];
    char szPath[260];
    int32_t emError;
};
static_assert(sizeof(tagALARM_STORAGEFAILURE_INFO) == 656);

struct tagALARM_RECORDFAILURE_INFO {  // 8548
    uint32_t dwSize;
    int32_t nAction;
    int32_t nChannelID;
};
static_assert(sizeof(tagALARM_RECORDFAILURE_INFO) == 12);

struct tagALARM_STORAGEBREAKDOWN_INFO {  // 8549
    uint32_t dwSize;
    int32_t nAction;
};
static_assert(sizeof(tagALARM_STORAGEBREAKDOWN_INFO) == 8);

struct tagALARM_VIDEOININVALID_INFO {  // 8550
    uint32_t dwSize;
    int32_t nChannelID;
};
static_assert(sizeof(tagALARM_VIDEOININVALID_INFO) == 8);

struct tagALARM_VIDEOTIMING_INFO {  // 8566
    uint32_t dwSize;
    int32_t nAction;
    int32_t nChannelID;
};
static_assert(sizeof(tagALARM_VIDEOTIMING_INFO) == 12);

// UPS figures of a comm-port report.
struct tagNET_UPS_INFO {
    uint32_t dwSize;
    float fInputVoltage;
    float fInputAbnormalVoltage;
    float fOutputVoltage;
    float fOutputCurrent;
    float fInputFrequency;
    float fVoltage;
    float fTemp;
    // The digits are stored in reverse: counting from 0, digit k goes to byte 7 - k. The fourth
    // digit of the text, k = 3, is therefore found in byte 4, and the last of eight in byte 0.
    uint8_t byStatus[8];  // first digit of "Status" in byte 7, the next in byte 6, ...
    uint8_t byReserved[56];
    char szVersion[64];
};
static_assert(sizeof(tagNET_UPS_INFO) == 160);

struct tagALARM_COMM_PORT_EVENT_INFO {  // 8567 "UPSInfoReport"
    uint32_t dwSize;
    int32_t nAction;
    tagNET_UPS_INFO stuUPSInfo;
};
static_assert(sizeof(tagALARM_COMM_PORT_EVENT_INFO) == 168);

struct tagALARM_AUDIOANOMALY_INFO {  // 8568
    uint32_t dwSize;
    int32_t nAction;  // 0 start, 1 stop
    int32_t nChannelID;
    int32_t nDecibel;
    int32_t nFrequency;
};
static_assert(sizeof(tagALARM_AUDIOANOMALY_INFO) == 20);

struct tagALARM_AUDIOMUTATION_INFO {  // 8569
    uint32_t dwSize;
    int32_t nAction;
    int32_t nChannelID;
};
static_assert(sizeof(tagALARM_AUDIOMUTATION_INFO) == 12);

struct tagALARM_ALARMFALLING_INFO {  // 8580
    uint32_t dwSize;
    uint8_t bEventAction;
    uint8_t byReserved[3];
};
static_assert(sizeof(tagALARM_ALARMFALLING_INFO) == 8);

struct tagALARM_CROSSLINEDETECTION_INFO {  // 8584
    // The shared head ends at 60. Direction, object count and level fill 60 to 72, already a
    // multiple of 8, so this record needs no reserved tail while its neighbours do.
    QX_EVENT_IVS_HEADER;
    int32_t emDirection;  // 1 left to right, 2 right to left, 3 any
    int32_t nObjectCount;
    int32_t nLevel;
};
static_assert(sizeof(tagALARM_CROSSLINEDETECTION_INFO) == 72 && offsetof(tagALARM_CROSSLINEDETECTION_INFO, emDirection) == 60);

struct tagALARM_CROSSREGIONDETECTION_INFO {  // 8585
    QX_EVENT_IVS_HEADER;
    // The same numbers mean different things in this field and the next: 1 is enter here but
    // inside there, and 2 is leave here but cross there. Only 3 and 4 agree.
    int32_t emDirection;     // 1 enter, 2 leave, 3 appear, 4 disappear
    int32_t emActionType;    // 1 inside, 2 cross, 3 appear, 4 disappear
    int32_t nObjectCount;
    int32_t nLevel;
    // The fields end at 76, and the double in the head forces the size to a multiple of 8. The
    // four bytes make that tail explicit, giving 80.
    uint8_t byReserved[4];
};
static_assert(sizeof(tagALARM_CROSSREGIONDETECTION_INFO) == 80);

struct tagALARM_LEFTDETECTION_INFO {  // 8586; also 8589 "TakenAwayDetection"
    QX_EVENT_IVS_HEADER;
    int32_t nObjectCount;
    int32_t nLevel;
    uint8_t byReserved[4];
};
static_assert(sizeof(tagALARM_LEFTDETECTION_INFO) == 72);

struct tagALARM_TAKENAWAY_DETECTION_INFO {  // 8589
    QX_EVENT_IVS_HEADER;
    int32_t nObjectCount;
    int32_t nLevel;
    uint8_t byReserved[4];
};
static_assert(sizeof(tagALARM_TAKENAWAY_DETECTION_INFO) == 72);

struct tagALARM_FACEDETECTION_INFO {  // 8587
    QX_EVENT_IVS_HEADER;
    uint8_t byReserved[4];
};
static_assert(sizeof(tagALARM_FACEDETECTION_INFO) == 64);

struct tagALARM_ALARMIPC_INFO {  // 8588
    uint32_t dwSize;
    int32_t nChannelID;
    int32_t nAction;
};
static_assert(sizeof(tagALARM_ALARMIPC_INFO) == 12);

struct tagALARM_VIDEOABNORMAL_DETECTION_INFO {  // 8590
    QX_EVENT_IVS_HEADER;
    int32_t emType;
    int32_t nValue;
    int32_t nCount;
};
static_assert(sizeof(tagALARM_VIDEOABNORMAL_DETECTION_INFO) == 72);

struct tagALARM_MOTIONDETECT_INFO {  // 8591 "VideoMotion"
    QX_EVENT_IVS_HEADER;
    uint8_t byReserved[4];
};
static_assert(sizeof(tagALARM_MOTIONDETECT_INFO) == 64);

struct tagALARM_HOTPLUG_INFO {  // 8593
    // There is no dwSize in front, so this record begins with the action. The same holds for some
    // of the later records here, and generic code must not read a size from the first four bytes.
    int32_t nAction;
    int32_t emHotPlugAction;  // 1 add, 2 remove
    char szDevice[128];
    char szMedia[32];
    char szBUS[32];
    char szMountOn[128];
    int32_t nPhysicNo;
    int32_t nLogicNo;
    uint8_t byReserved[256];
};
static_assert(sizeof(tagALARM_HOTPLUG_INFO) == 592);

struct tagALARM_VIDEOSTATIC_INFO {  // 12703
    uint32_t dwSize;
    int32_t nAction;
    int32_t emSceneMode;  // 1 indoor, 2 outdoor
    int32_t nChannelID;
};
static_assert(sizeof(tagALARM_VIDEOSTATIC_INFO) == 16);

struct tagALARM_ISCSISTATUS_INFO {  // 12705
    uint32_t dwSize;
    int32_t nChannelID;
    char szAddress[32];
    char szName[64];
    char szUserName[64];
    int32_t emStatus;
};
static_assert(sizeof(tagALARM_ISCSISTATUS_INFO) == 172);

struct tagALARM_HEATIMG_TEMPER_INFO {  // 12714
    char szName[64];
    int32_t nAlarmId;
    int32_t nResult;
    int32_t nAlarmCondition;
    float fTemperatureValue;
    int32_t nTemperatureUnit;
    // The temperature unit ends at 84 and the point takes four bytes, so the preset follows at 88,
    // the channel at 92 and the action at 96. A wider point type would break these offsets and the
    // assertion below.
    QX_POINT stuCoordinate;
    int32_t nPresetID;
    int32_t nChannel;
    int32_t nAction;  // 0 start, 1 stop, -1 other
    uint8_t byReserved[240];
};
static_assert(sizeof(tagALARM_HEATIMG_TEMPER_INFO) == 340 && offsetof(tagALARM_HEATIMG_TEMPER_INFO, nAction) == 96);

struct tagALARM_NEWFILE_INFO {  // 12723
    uint32_t dwSize;
    int32_t nChannelID;
    int32_t nEventID;
    uint32_t dwEvent;
    int32_t nFileSize;
    int32_t nIndex;
    uint32_t dwStoragePoint;
    char szFileName[128];
};
static_assert(sizeof(tagALARM_NEWFILE_INFO) == 156);

struct tagALARM_FIREWARNING_INFO {  // 12725
    int32_t nPresetId;
    int32_t nAction;  // 0 start, 1 stop, -1 other
    // The rectangle takes 32 bytes from offset 8, which puts the temperature unit at 40 and the
    // channel at 60. The 256 reserved bytes then end the record at 320.
    QX_RECT stuBoundingBox;
    int32_t nTemperatureUnit;
    float fTemperature;
    uint32_t nDistance;
    uint32_t nLongitude;
    uint32_t nLatitude;
    int32_t nChannel;
    uint8_t byReserved[256];
};
static_assert(sizeof(tagALARM_FIREWARNING_INFO) == 320 && offsetof(tagALARM_FIREWARNING_INFO, nChannel) == 60);

struct tagALARM_RECORDLOSS_INFO {  // 12726; also 12727 "VideoFrameLoss"
    int32_t nChannelID;
    int32_t nAction;
    char szIP[40];
    int32_t nPort;
    uint8_t byReserved[1024];
};
static_assert(sizeof(tagALARM_RECORDLOSS_INFO) == 1076);
using tagALARM_VIDEOFRAMELOSS_INFO = tagALARM_RECORDLOSS_INFO;

struct tagALARM_RECORDVOLUMEFAILURE_INFO {  // 12728
    int32_t nChannelID;
    int32_t nAction;
    uint8_t byReserved[1024];
};
static_assert(sizeof(tagALARM_RECORDVOLUMEFAILURE_INFO) == 1032);

struct tagALARM_SNAPUPLOAD_INFO {  // 12729
    int32_t nChannelID;
    int32_t nAction;
    uint8_t bUploadResult;
    char szFilePath[260];
    // The odd length makes up for the single result byte: 8 + 1 + 260 + 1027 = 1296. Any field
    // placed here that needs alignment must first allow for the path ending at 269.
    uint8_t byReserved[1027];
};
static_assert(sizeof(tagALARM_SNAPUPLOAD_INFO) == 1296);

struct tagALARM_AUDIODETECT_INFO {  // 12730
    int32_t nAction;
    int32_t nChannelID;
    uint8_t byReserved[512];
};
static_assert(sizeof(tagALARM_AUDIODETECT_INFO) == 520);

struct tagALARM_UPLOADPIC_INFO {  // 12731
    int32_t nFailCount;
    uint8_t byReserved[1024];
};
static_assert(sizeof(tagALARM_UPLOADPIC_INFO) == 1028);

struct tagALARM_POSMANAGE_INFO {  // 12732
    int32_t nAction;
    // Adding is coded as 0, the same value the zero fill leaves, so 0 alone does not show that the
    // event named an operation.
    int32_t emOperateType;  // 0 add, 1 remove, 2 modify
    uint32_t nPosID;
    char szName[64];
    int32_t nLinkChannel[32];
    // The number of used places comes after the array, not before it. Reading nLinkChannel needs
    // this value first, bounded by the 32 places available.
    int32_t nLinkChannelNum;
    int32_t emProtocol;  // 1 "NONE", 2 "POS"
    uint8_t byReserved[1024];
};
static_assert(sizeof(tagALARM_POSMANAGE_INFO) == 1236);

// ---------------------------------------------------------------------------
// Position notifications ("client.notifyPostionUniformInfo")

struct POSITION_OVERSPEED_INFO {  // 8480
    char szType[32];
    uint32_t nLimitSpeed;
    uint32_t nSpeed;
    uint8_t byReserved1[32];
    uint32_t nLongitude;
    uint32_t nLatitude;
    _QXDEVTIME stuTime;
    // The packed device time takes only four bytes, from 80 to 84, unlike the 24 bytes of
    // NET_TIME. The flag therefore stands at 84, and the reserved bytes close the record at 104.
    uint8_t bNotRealTime;
    uint8_t byReserved2[19];
};
static_assert(sizeof(POSITION_OVERSPEED_INFO) == 104 && offsetof(POSITION_OVERSPEED_INFO, bNotRealTime) == 84);

struct POSITION_DRIVER_CHECK_INFO {  // 8481
    char szEvent[32];
    char szType[32];
    char szDriverNo[32];
    _QXDEVTIME stuTime;
    uint8_t bNotRealTime;
    uint8_t byReserved[59];
};
static_assert(sizeof(POSITION_DRIVER_CHECK_INFO) == 160 && offsetof(POSITION_DRIVER_CHECK_INFO, bNotRealTime) == 100);

struct POSITION_ENCLOSURE_INFO {  // 8486
    // The two counts limit byType and byAction separately, so the lists need not have the same
    // length, and entry n of one has no fixed partner in the other. Each list has 16 places.
    int32_t nTypeNum;
    uint8_t byType[16];
    int32_t nActionNum;
    uint8_t byAction[16];
    char szDriverNo[32];
    uint32_t nEnclosureID;
    uint32_t nLimitSpeed;
    uint32_t nSpeed;
    // This position record holds a full NET_TIME where the two above use the packed device time,
    // so code that converts the time cannot be shared between them unchanged.
    NET_TIME stuTime;
    uint32_t nLongitude;
    uint32_t nLatitude;
    uint8_t bNotRealTime;
    uint8_t byReserved[119];
};
static_assert(sizeof(POSITION_ENCLOSURE_INFO) == 236 && offsetof(POSITION_ENCLOSURE_INFO, bNotRealTime) == 116);

// ---------------------------------------------------------------------------
// Event manager API structures (each begins with the caller's size)

struct tagNET_CTRL_CLEAR_ALARM {
    uint32_t dwSize;
    int32_t nChannelID;
    int32_t emAlarmType;  // 0 "AlarmLocal" ... 4 "RCEmergencyCall"
    const char* szDevPwd;  // may be null
    // The flag decides whether nEventType counts at all; a caller that fills in the type but
    // leaves the flag at 0 does not ask for it. The compiler pads three bytes after the flag, so
    // the type is at 28.
    uint8_t bEventType;    // 1: send nEventType's name as the code
    uint32_t nEventType;
};
static_assert(sizeof(tagNET_CTRL_CLEAR_ALARM) == 32 && offsetof(tagNET_CTRL_CLEAR_ALARM, nEventType) == 28);

struct tagNET_CTRL_ALARM_ACK {
    uint32_t dwSize;
    int32_t nEventID;
};
static_assert(sizeof(tagNET_CTRL_ALARM_ACK) == 8);

struct tagNET_NOTIFY_EVENT_DATA {
    uint32_t dwSize;
    int32_t emEventType;  // 12722 network alarm, 12686 card record
    // The pointer carries no type or length, so emEventType must agree with the structure behind
    // it: the network alarm record for 12722 and the card record for 12686. A mismatch would make
    // the 12-byte record be read as one of 4116 bytes.
    void* pEventData;
};
static_assert(sizeof(tagNET_NOTIFY_EVENT_DATA) == 16);

struct tagALARM_NET_INFO {
    uint32_t dwSize;
    int32_t nAction;  // 0 start, 1 stop
    int32_t nIndex;
};
static_assert(sizeof(tagALARM_NET_INFO) == 12);

struct tagALARM_CARD_RECORD_INFO {
    uint32_t dwSize;
    int32_t nAction;  // 0 start, 1 stop
    int32_t nIndex;
    // At most 16 fields fit, each with 256 bytes including its terminating zero. The array always
    // takes its full 4096 bytes, so emSaveFlag stays at 4112 even when few fields are set.
    int32_t nFieldCount;
    char szFields[16][256];
    int32_t emSaveFlag;  // 1 mark, 2 save
};
static_assert(sizeof(tagALARM_CARD_RECORD_INFO) == 4116);

enum : int32_t {
    // These values go into emEventType of the notification, which is an int32_t like this
    // enumeration's underlying type, so they can be assigned and compared without a change of
    // sign.
    NET_EVENT_TYPE_CARD_RECORD = 12686,
    NET_EVENT_TYPE_NET_ALARM = 12722,
};
