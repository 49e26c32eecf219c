// Record sets kept on a device: the record kinds, the record of each kind and
// the parameters of the record-set controls (CLIENT_ControlDevice 256 insert,
// 257 update, 258 remove, 259 clear, 432 import) and of the record read
// (CLIENT_QueryDevState 344).
//
// Every record starts with dwSize, the size of the record as the caller
// compiled it; the SDK reads and writes no byte of a record past it. Texts
// are fixed arrays holding a terminated text; booleans are one byte.
// Layouts are LP64 with natural alignment and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_events.h"

// The record read of CLIENT_QueryDevState: the buffer holds a
// tagNET_CTRL_RECORDSET_PARAM whose pBuf receives the record.
#define QX_DEVSTATE_RECORDSET 344

// Record kinds (_EM_NET_RECORD_TYPE).
typedef int32_t _EM_NET_RECORD_TYPE;
enum : int32_t {
    NET_RECORD_TRAFFICREDLIST = 1,
    NET_RECORD_TRAFFICBLACKLIST = 2,
    NET_RECORD_BURN_CASE = 3,
    NET_RECORD_ACCESSCTLCARD = 4,
    NET_RECORD_ACCESSCTLPWD = 5,
    NET_RECORD_ACCESSCTLCARDREC = 6,
    NET_RECORD_ACCESSCTLHOLIDAY = 7,
    NET_RECORD_TRAFFICFLOW_STATE = 8,
    NET_RECORD_VIDEOTALKLOG = 9,
    NET_RECORD_REGISTERUSERSTATE = 10,
    NET_RECORD_VIDEOTALKCONTACT = 11,
    NET_RECORD_ANNOUNCEMENT = 12,
    NET_RECORD_ALARMRECORD = 13,
    NET_RECORD_COMMODITYNOTICE = 14,
    NET_RECORD_HEALTHCARENOTICE = 15,
    NET_RECORD_GPS_LOCATION = 17,
};

// Kind 3: a burn case.
struct tagNET_BURN_CASE_INFO {
    uint32_t dwSize;
    int32_t nChannel;
    NET_TIME stuStartTime;
    NET_TIME stuEndTime;
    int32_t nTitleNo;
    int32_t nTitleNum;  // also the record number of an update or read
    int32_t nDiscNum;
    char szName[128];
    char szPlace[128];
    char szPolice[32][32];
    char szSuspect[32][32];
    char szMemo[256];
    char szVideoName[128];
    char szClonePerson[32];
};
static_assert(sizeof(tagNET_BURN_CASE_INFO) == 2788);

// The fingerprint packet of an access card (carried, not interpreted).
struct tagNET_ACCESSCTLCARD_FINGERPRINT_PACKET {
    uint32_t dwSize;
    int32_t nParam1;
    int32_t nParam2;
    char* pData;
};
static_assert(sizeof(tagNET_ACCESSCTLCARD_FINGERPRINT_PACKET) == 24);

// Kind 4: an access-control card.
struct tagNET_RECORDSET_ACCESS_CTL_CARD {
    uint32_t dwSize;
    int32_t nRecNo;
    NET_TIME stuCreateTime;
    char szCardNo[32];
    char szUserID[32];
    int32_t emStatus;
    int32_t emCardType;
    char szPassword[64];
    int32_t nDoorNum;
    int32_t nDoors[32];
    int32_t nTimeSectionNum;
    int32_t nTimeSections[32];
    int32_t nUseTime;
    NET_TIME stuValidDateStart;
    NET_TIME stuValidDateEnd;
    uint8_t bIsValid;
    tagNET_ACCESSCTLCARD_FINGERPRINT_PACKET stuFingerprint;
    uint8_t bFirstEnter;
    char szCardName[64];
    char szVTOPosition[64];
    uint8_t bHandicap;
    uint8_t bExtraFlag;
    uint8_t byExtension[1048];
};
static_assert(offsetof(tagNET_RECORDSET_ACCESS_CTL_CARD, stuFingerprint) == 488);
static_assert(sizeof(tagNET_RECORDSET_ACCESS_CTL_CARD) == 1696);

// Kind 5: an access-control password.
struct tagNET_RECORDSET_ACCESS_CTL_PWD {
    uint32_t dwSize;
    int32_t nRecNo;
    NET_TIME stuCreateTime;
    char szUserID[32];
    char szDoorOpenPwd[64];
    char szAlarmPwd[64];
    int32_t nDoorNum;
    int32_t nDoors[32];
    char szVTOPosition[64];
};
static_assert(sizeof(tagNET_RECORDSET_ACCESS_CTL_PWD) == 388);

// Kind 6: an access-control card record (read through the outside library).
struct tagNET_RECORDSET_ACCESS_CTL_CARDREC {
    uint32_t dwSize;
    int32_t nRecNo;
    char szText1[32];
    char szText2[64];
    NET_TIME stuTime;
    bool bFlag;
    int32_t nValue1;
    int32_t nValue2;
    char szText3[32];
    int32_t nValue3;
    char szText4[260];
    char szText5[32];
    int32_t nValue4;
    int32_t nValue5;
};
static_assert(offsetof(tagNET_RECORDSET_ACCESS_CTL_CARDREC, bFlag) == 128);
static_assert(sizeof(tagNET_RECORDSET_ACCESS_CTL_CARDREC) == 476);

// Kind 7: a holiday (through the outside library).
struct tagNET_RECORDSET_HOLIDAY {
    uint32_t dwSize;
    int32_t nRecNo;
    int32_t nListNum;
    int32_t nList[32];
    NET_TIME stuTime1;
    NET_TIME stuTime2;
    bool bFlag;
    char szText[32];
};
static_assert(offsetof(tagNET_RECORDSET_HOLIDAY, bFlag) == 188);
static_assert(sizeof(tagNET_RECORDSET_HOLIDAY) == 224);

// Kind 12: an announcement (inserted through the outside library).
struct tagNET_RECORD_ANNOUNCEMENT_INFO {
    uint32_t dwSize;
    int32_t nRecNo;
    NET_TIME stuTime1;
    NET_TIME stuTime2;
    char szText1[64];
    char szText2[256];
    char szText3[16];
    NET_TIME stuTime3;
    int32_t nValue1;
    int32_t nValue2;
};
static_assert(sizeof(tagNET_RECORD_ANNOUNCEMENT_INFO) == 424);

// Kind 8: a traffic flow count.
struct tagNET_RECORD_TRAFFIC_FLOW_STATE {
    uint32_t dwSize;
    int32_t nRecNo;
    int32_t nChannel;
    int32_t nLane;
    int32_t nVehicles;
    float fAverageSpeed;
    float fTimeOccupyRatio;
    float fSpaceOccupyRatio;
    float fSpaceHeadway;
    float fTimeHeadway;
    int32_t nLargeVehicles;
    int32_t nMediumVehicles;
    int32_t nSmallVehicles;
    float fBackOfQueue;
};
static_assert(sizeof(tagNET_RECORD_TRAFFIC_FLOW_STATE) == 56);

// Kind 9: a video-talk call log.
struct tagNET_RECORD_VIDEO_TALK_LOG {
    uint32_t dwSize;
    int32_t nRecNo;
    NET_TIME stuCreateTime;
    int32_t emCallType;  // 0 unknown, 1 incoming, 2 outgoing
    int32_t emEndState;  // 0 unknown, 1 missed, 2 received
    char szPeerNumber[64];
    int32_t emPeerType;  // 0 unknown, 1 VTO, 2 VTH, 3 VTS
    char szLocalNumber[64];
    int32_t nTalkTime;
    int32_t nMessageTime;
    char szPicturePath[128];
};
static_assert(sizeof(tagNET_RECORD_VIDEO_TALK_LOG) == 308);

// Kind 10: the state of a registered user.
struct tagNET_RECORD_REGISTER_USER_STATE {
    uint32_t dwSize;
    int32_t nRecNo;
    NET_TIME stuCreateTime;
    char szUserID[32];
    uint8_t bOnline;
    char szAddress[64];
    int32_t nPort;
    int32_t emVideoTalkState;  // 0 unknown, 1 idle ... 6 talking
    NET_TIME stuOnlineTime;
    NET_TIME stuOfflineTime;
    int32_t emDevType;      // 0 unknown, 1 digital VTH, 2 analog VTH, 3 digital VTO, 4 analog VTO
    int32_t emSupportLock;  // 0 unknown, 1 yes, 2 no
    int32_t emMonitorState; // 0, 1, 2; 3 unknown
};
static_assert(sizeof(tagNET_RECORD_REGISTER_USER_STATE) == 200);

// Kind 11: a video-talk contact.
struct tagNET_RECORD_VIDEO_TALK_CONTACT {
    uint32_t dwSize;
    int32_t nRecNo;
    NET_TIME stuCreateTime;
    char szFirstName[32];
    char szFamilyName[32];
    char szVTShortNumber[16];
    char szVTMiddleNumber[32];
    char szVTLongNumber[64];
    char szVTNetAddress[40];
    char szVTOPosition[64];
    int32_t emVTSlaveBindMode;  // 0 unknown, 1 and 2
    uint8_t byReserved[64];
    char szVTSlaveAddress[64];
    char szNickname[64];
    char szNotes[64];
    int32_t emContactType;   // 0 unknown, 1 VTH, 2 VTO
    int32_t emRegisterType;  // 0 unknown, 1 public, 2 local
    char szVTHPassword[64];
    char szVTOBuilding[64];
    char szVTOUnit[64];
    char szGroupNumber[64];
    int32_t nVTSlaveId;
    int32_t nVTSlavePort;
};
static_assert(sizeof(tagNET_RECORD_VIDEO_TALK_CONTACT) == 844);

// Kind 14: a commodity notice.
struct tagNET_RECORD_COMMODITY_NOTICE {
    uint32_t dwSize;
    int32_t nRecNo;
    NET_TIME stuSaleTime;
    char szName[128];
    int32_t emSource;  // 1 supermarket, 2 restaurant
    char szURL[256];
    float fPrice;
    char szID[64];
};
static_assert(sizeof(tagNET_RECORD_COMMODITY_NOTICE) == 488);

// Kind 15: a health-care notice.
struct tagNET_RECORD_HEALTH_CARE_NOTICE {
    uint32_t dwSize;
    int32_t nRecNo;
    NET_TIME stuStartTime;
    NET_TIME stuEndTime;
    char szHospital[128];
    int32_t emOffice;  // 1 digest, 2 stomatology
    char szOfficeNumber[64];
    char szDoctorName[128];
    char szID[64];
};
static_assert(sizeof(tagNET_RECORD_HEALTH_CARE_NOTICE) == 444);

// Kind 17: a GPS position (import only; records laid end to end).
struct tagNET_RECORD_GPS_LOCATION_INFO {
    uint32_t dwSize;
    double dbLongitude;
    double dbLatitude;
    char szPlaceName[128];
    char szRadius[16];
};
static_assert(sizeof(tagNET_RECORD_GPS_LOCATION_INFO) == 168);

// Update, remove, clear, import and read. pBuf: the record of the kind
// (update, read), a 32-bit record number (remove), GPS records (import).
struct tagNET_CTRL_RECORDSET_PARAM {
    uint32_t dwSize;
    _EM_NET_RECORD_TYPE emType;
    void* pBuf;
    int32_t nBufLen;
};
static_assert(sizeof(tagNET_CTRL_RECORDSET_PARAM) == 24);

struct tagNET_RECORDSET_INSERT_INPUT {
    uint32_t dwSize;
    _EM_NET_RECORD_TYPE emType;
    void* pRecord;
    int32_t nRecordLen;
};
static_assert(sizeof(tagNET_RECORDSET_INSERT_INPUT) == 24);

struct tagNET_RECORDSET_INSERT_RESULT {
    uint32_t dwSize;
    int32_t nRecNo;  // the number the device gave the new record
};

// Insert (256).
struct tagNET_CTRL_RECORDSET_INSERT_PARAM {
    uint32_t dwSize;
    tagNET_RECORDSET_INSERT_INPUT stuInsertInput;
    tagNET_RECORDSET_INSERT_RESULT stuInsertResult;
};
static_assert(offsetof(tagNET_CTRL_RECORDSET_INSERT_PARAM, stuInsertResult) == 32);
static_assert(sizeof(tagNET_CTRL_RECORDSET_INSERT_PARAM) == 40);
