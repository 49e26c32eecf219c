// The records the outside network library takes and gives back. Every
// record starts with dwSize, its own size in bytes; pointers are 64-bit and
// point to the caller's own texts or buffers. Offsets are the library's.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_alarmhost.h"

namespace AV_NETSDK {

// The library's device-connection report: status 0 lost, other restored.
typedef void (*fAVConnectStatus)(void* login, int status, char* address, int port, void* user);
// The library's talk data: talk handle, kind, data, length, reserved, user.
typedef void (*fAVTalkData)(void* talk, unsigned char kind, unsigned char* data, int length, void* reserved,
                            void* user);

// Each pointer has to sit on an 8-byte boundary, so a four-byte member in front of one is paired
// with a reserved one: dwSize and reserved0 fill bytes 0 to 7 and put pszIP at 8, nPort and
// reserved1 fill 16 to 23 and put pszUser at 24. Adding, dropping or reordering a member moves
// everything behind it, and the library would then read the wrong bytes.
struct tagAV_IN_Login {
    uint32_t dwSize;
    uint32_t reserved0;
    const char* pszIP;
    int32_t nPort;
    uint32_t reserved1;
    const char* pszUser;
    const char* pszPassword;
    int32_t nLoginOption1;
    uint32_t reserved2;
    fAVConnectStatus cbConnectStatus;
    void* pUserData;
    int32_t nLoginOption2;
    uint32_t reserved3;
};
// These checks stop the build when the compiler lays the record out differently, for example with
// 4-byte pointers or another packing. Without them a mismatch would show only at run time, as
// garbled values.
static_assert(sizeof(tagAV_IN_Login) == 72);
static_assert(offsetof(tagAV_IN_Login, nPort) == 16 && offsetof(tagAV_IN_Login, pszPassword) == 32);
static_assert(offsetof(tagAV_IN_Login, cbConnectStatus) == 48 && offsetof(tagAV_IN_Login, nLoginOption2) == 64);

// The library's device series; the system maps series 12 to 15 to its own
// device types and every other series to none.
enum tagAV_Device_SerialType : int32_t {};

// No member is wider than four bytes, so the record aligns to 4 and may have a size of 156, which
// is not a multiple of 8. A pointer or 64-bit member added here would raise the alignment and pad
// the size.
struct tagAV_OUT_Login {
    uint32_t dwSize;
    int32_t nError;
    tagAV_Device_SerialType emSerialType;
    uint32_t reserved0;
    // A plain 64-byte array: nothing in the type guarantees a terminating zero, so a read has to
    // be bounded by the field's size.
    char szModel[64];
    uint32_t reserved1;
    int32_t nChannelCount;
    int32_t reserved2;
    int32_t nExtraChannelCount;
    int32_t nLoginExtra;
    int32_t nAlarmInCount;
    int32_t nAlarmOutCount;
    // These bytes carry the record from offset 108 to its full 156 and count towards dwSize, so
    // they have to stay even though they have no meaning here.
    uint8_t reserved3[48];
};
static_assert(sizeof(tagAV_OUT_Login) == 156);
static_assert(offsetof(tagAV_OUT_Login, szModel) == 16 && offsetof(tagAV_OUT_Login, nChannelCount) == 84);
static_assert(offsetof(tagAV_OUT_Login, nExtraChannelCount) == 92 && offsetof(tagAV_OUT_Login, nAlarmOutCount) == 104);

// The answer comes back through this input record: pOutBuffer must be writable for nOutBufferSize
// bytes for as long as the call runs.
struct tagAV_IN_QueryNewSystemInfo {
    uint32_t dwSize;
    uint32_t reserved0;
    const char* pszCommand;
    int32_t nChannel;
    uint32_t reserved1;
    char* pOutBuffer;
    int32_t nOutBufferSize;
    int32_t nWaitTime;
};
static_assert(sizeof(tagAV_IN_QueryNewSystemInfo) == 40);
static_assert(offsetof(tagAV_IN_QueryNewSystemInfo, pOutBuffer) == 24 &&
              offsetof(tagAV_IN_QueryNewSystemInfo, nWaitTime) == 36);

// --- state queries and configuration ------------------------------------------

// A state query: the library's state type and, for some types, an input.
struct tagAV_IN_QueryState {
    uint32_t dwSize;  // 16
    // The type takes the four bytes that other records give to a reserved member, so pParam lands
    // on 8 without a filler.
    int32_t emType;
    const void* pParam;
};
static_assert(sizeof(tagAV_IN_QueryState) == 16 && offsetof(tagAV_IN_QueryState, pParam) == 8);

// Its answer buffer; nRetLen is written by the library.
struct tagAV_OUT_QueryState {
    uint32_t dwSize;  // 24
    uint32_t reserved;
    void* pBuf;
    // The room is counted in a signed 32-bit number, so a size_t length needs a range check before
    // it is stored here.
    int32_t nBufLen;
    int32_t nRetLen;
};
static_assert(sizeof(tagAV_OUT_QueryState) == 24 && offsetof(tagAV_OUT_QueryState, pBuf) == 8 &&
              offsetof(tagAV_OUT_QueryState, nRetLen) == 20);

// Declared ahead because tagAV_CodeIDList holds just a pointer to its entries; the full type
// follows further down, beside the controls that also use it.
struct tagAV_CodeIDInfo;
// The code-ID list of state type 32: the caller's window and the library's
// entries (tagAV_CodeIDInfo).
struct tagAV_CodeIDList {
    uint32_t dwSize;  // 24
    int32_t nStart;
    int32_t nQueryCount;
    int32_t nRetCount;
    // The entries are records in their own right, 24 bytes apart, so the dwSize of each one has to
    // be set as well as that of the list.
    tagAV_CodeIDInfo* pList;
};
static_assert(sizeof(tagAV_CodeIDList) == 24 && offsetof(tagAV_CodeIDList, nRetCount) == 12 &&
              offsetof(tagAV_CodeIDList, pList) == 16);

// A configuration read by name (-1: every channel) into a JSON text buffer.
struct tagAV_IN_QueryConfig {
    uint32_t dwSize;  // 24
    uint32_t reserved0;
    const char* pszName;
    int32_t nChannel;
    uint32_t reserved1;
};
static_assert(sizeof(tagAV_IN_QueryConfig) == 24 && offsetof(tagAV_IN_QueryConfig, nChannel) == 16);

// pBuf is filled by the call and therefore not const, unlike the name in the matching input
// record.
struct tagAV_OUT_QueryConfig {
    uint32_t dwSize;  // 24
    uint32_t reserved0;
    char* pBuf;
    int32_t nBufLen;
    int32_t nRetLen;  // not read
};
static_assert(sizeof(tagAV_OUT_QueryConfig) == 24 && offsetof(tagAV_OUT_QueryConfig, nRetLen) == 20);

// A configuration written by name from NUL-terminated JSON text.
struct tagAV_IN_SetupConfig {
    uint32_t dwSize;  // 32
    uint32_t reserved0;
    const char* pszName;
    int32_t nChannel;
    uint32_t reserved1;
    // No length goes with this text: its end is the first zero byte, so a zero inside the JSON
    // would cut the configuration short.
    const char* pszJson;
};
static_assert(sizeof(tagAV_IN_SetupConfig) == 32 && offsetof(tagAV_IN_SetupConfig, pszJson) == 24);

struct tagAV_OUT_SetupConfig {
    uint32_t dwSize;  // 8
    int32_t nOptions;  // bit 1: the device must restart
};
static_assert(sizeof(tagAV_OUT_SetupConfig) == 8);

// --- talk ----------------------------------------------------------------------

struct tagAV_IN_StartTalk {
    // The two texts are held inside the record, not pointed to: szProtocol covers 8 to 71,
    // szTransport 72 to 135, and the 48 reserved bytes end at 184, where nTalkModeValue2 begins.
    // Each text has room for 63 characters and a terminator.
    uint32_t dwSize;
    int32_t nTalkModeValue1;
    char szProtocol[64];
    char szTransport[64];
    uint8_t reserved0[48];
    int32_t nTalkModeValue2;
    uint32_t reserved1;
    fAVTalkData cbTalkData;
    void* pUserData;
    int32_t nTalkModeValue3;
    // Fills 212 to 215 so that the 64-bit value behind it starts at 216, a multiple of 8.
    uint32_t reserved2;
    int64_t nTalkModeValue4;
};
static_assert(sizeof(tagAV_IN_StartTalk) == 224);
static_assert(offsetof(tagAV_IN_StartTalk, szTransport) == 72 && offsetof(tagAV_IN_StartTalk, nTalkModeValue2) == 184);
static_assert(offsetof(tagAV_IN_StartTalk, cbTalkData) == 192 && offsetof(tagAV_IN_StartTalk, nTalkModeValue4) == 216);

// Carries no answer beyond its size, but the size still has to be set before the record is handed
// over.
struct tagAV_OUT_StartTalk {
    uint32_t dwSize;
};

struct tagAV_IN_SendTalkData {
    uint32_t dwSize;
    uint32_t reserved0;
    // Talk data is raw bytes despite the char type: it may contain zeros, so nDataLen and not a
    // terminator marks its end.
    const char* pData;
    int32_t nDataLen;
    uint32_t reserved1;
};
static_assert(sizeof(tagAV_IN_SendTalkData) == 24 && offsetof(tagAV_IN_SendTalkData, nDataLen) == 16);

// The three values occupy 8 to 19 and the two reserved numbers 20 to 27. With no pointer inside,
// the record ends at 28 without padding.
struct tagAV_TalkEncodeParam {
    uint32_t dwSize;
    int32_t emEncodeType;
    int32_t nValue[3];
    int32_t reserved[2];
};
static_assert(sizeof(tagAV_TalkEncodeParam) == 28 && offsetof(tagAV_TalkEncodeParam, reserved) == 20);

struct tagAV_TalkTransportParam {
    uint32_t dwSize;
    int32_t emKind;
    int32_t nValue;
};
static_assert(sizeof(tagAV_TalkTransportParam) == 12);

struct tagAV_TalkTargetParam {
    uint32_t dwSize;
    // The target is copied into the record, starting directly behind dwSize at offset 4. It has
    // room for 47 characters and a terminator, which puts nValueA at 52.
    char szTarget[48];
    int32_t nValueA;
    int32_t nValueB;
};
static_assert(sizeof(tagAV_TalkTargetParam) == 60 && offsetof(tagAV_TalkTargetParam, nValueA) == 52);

struct tagAV_IN_StartPTZ {
    uint32_t dwSize;
    int32_t nChannel;
};
static_assert(sizeof(tagAV_IN_StartPTZ) == 8);

struct tagAV_IN_ControlPTZ {
    uint32_t dwSize;
    int32_t emCommand;
    // The pointer is untyped, so the compiler cannot check that the record behind it is the one
    // emCommand expects; the caller has to keep the two in step.
    void* pParam;
    uint64_t reserved;
};
static_assert(sizeof(tagAV_IN_ControlPTZ) == 24 && offsetof(tagAV_IN_ControlPTZ, pParam) == 8);

struct tagAV_PTZ_Move {
    uint32_t dwSize;
    int32_t nKind;
    // Three floats at 8, 12 and 16. They are single precision on purpose of the layout: doubles
    // would need 8 bytes each and break the size of 24.
    float fPan, fTilt, fZoom;
    int32_t reserved;
};
static_assert(sizeof(tagAV_PTZ_Move) == 24 && offsetof(tagAV_PTZ_Move, fZoom) == 16);

struct tagAV_PTZ_Position {
    uint32_t dwSize;
    int32_t nPositionKind;
    float fPan, fTilt, fZoom;
    int32_t nSpeedKind;
    float fSpeed[3];
    // A flag in four bytes. A C++ bool normally takes one byte, so flags in these records are
    // declared as int32_t to keep the members and the size where the library has them.
    int32_t bValid;
};
static_assert(sizeof(tagAV_PTZ_Position) == 40 && offsetof(tagAV_PTZ_Position, nSpeedKind) == 20 &&
              offsetof(tagAV_PTZ_Position, bValid) == 36);

struct tagAV_PTZ_Value {
    uint32_t dwSize;
    // Both members share bytes 4 to 7, and nothing in the record says which one was written. The
    // bits are not converted: 1.0f stored through fValue is the integer 1065353216, so the member
    // has to be chosen by what the command takes.
    union {
        int32_t nValue;
        float fValue;
    };
};
static_assert(sizeof(tagAV_PTZ_Value) == 8);

struct tagAV_PTZ_Named {
    uint32_t dwSize;
    // A second size, separate from the first: setting dwSize to the full 76 bytes leaves this one
    // untouched, so it needs a value of its own.
    uint32_t dwInnerSize;
    int32_t nIndex;
    char szName[64];
};
static_assert(sizeof(tagAV_PTZ_Named) == 76 && offsetof(tagAV_PTZ_Named, szName) == 12);

// The flag and its filler follow the pointer and round the record up to 24, a multiple of the
// pointer's 8-byte alignment.
struct tagAV_PTZ_Aux {
    uint32_t dwSize;
    uint32_t reserved0;
    const char* pszName;
    int32_t bEnable;
    uint32_t reserved1;
};
static_assert(sizeof(tagAV_PTZ_Aux) == 24 && offsetof(tagAV_PTZ_Aux, bEnable) == 16);

struct tagAV_PTZ_TourPoint {
    uint32_t dwSize;
    int32_t nTour;
    int32_t nPreset;
};
static_assert(sizeof(tagAV_PTZ_TourPoint) == 12);

struct tagAV_PTZ_Empty {
    uint32_t dwSize;
};

struct tagAV_PTZ_GotoPreset {
    uint32_t dwSize;
    int32_t nPreset;
    // Four unused numbers keep nOne at 24. Removing them would move it to 8 and shrink the record
    // from 28 to 12 bytes.
    int32_t reserved[4];
    int32_t nOne;
};
static_assert(sizeof(tagAV_PTZ_GotoPreset) == 28 && offsetof(tagAV_PTZ_GotoPreset, nOne) == 24);

// Input and answer share one record: three selectors and the buffer go in, and nRetLen sits beside
// nBufLen at 28 in the same record. The final 8 reserved bytes complete the size of 40.
struct tagAV_IN_QuerySystemInfo {
    uint32_t dwSize;
    int32_t nKind1;
    int32_t nKind2;
    int32_t nChannel;
    char* pBuf;
    int32_t nBufLen;
    int32_t nRetLen;
    uint64_t reserved;
};
static_assert(sizeof(tagAV_IN_QuerySystemInfo) == 40 && offsetof(tagAV_IN_QuerySystemInfo, nRetLen) == 28);

// One entry of the tour list answer.
struct tagAV_TourEntry {
    uint32_t dwSize;
    int32_t nTour;
    // Part of the distance between entries: entry i of an array starts at 72 * i, so a shorter
    // record would misplace every entry after the first.
    uint8_t reserved[64];
};
static_assert(sizeof(tagAV_TourEntry) == 72);

// --- users, groups and rights -------------------------------------------------

// One entry of the library's authority list: a right's name.
struct tagAV_AuthorityInfo {
    uint32_t dwSize;  // 68
    // GetUserAuthList asks for up to 1,024 of these at once, which is 69,632 bytes, and sets
    // dwSize in each entry before the call.
    char szName[64];
};
static_assert(sizeof(tagAV_AuthorityInfo) == 68 && offsetof(tagAV_AuthorityInfo, szName) == 4);

// The channels one partial right covers.
struct tagAV_RightsChannels {
    int32_t nCount;
    // nCount says how many of the 256 slots are in use, and a reader has to clamp it to 0 to 256
    // before it indexes. The lists have no size member of their own.
    int32_t nChannels[256];
};
static_assert(sizeof(tagAV_RightsChannels) == 1028);

// The channel lists of a group's or user's partial rights.
struct tagAV_PartialRights {
    uint32_t dwSize;  // 5144
    // The five lists follow one another without gaps, 1,028 bytes each: 4 + 5 * 1,028 = 5,144.
    // They are reached through member pointers in the rights table, so a list is picked by kind
    // and not by position.
    tagAV_RightsChannels stuAccessControl;
    tagAV_RightsChannels stuAlarmConfirm;
    tagAV_RightsChannels stuAlarmOut;
    tagAV_RightsChannels stuBypass;
    tagAV_RightsChannels stuDefenceConfig;
};
static_assert(sizeof(tagAV_PartialRights) == 5144);
static_assert(offsetof(tagAV_PartialRights, stuAccessControl) == 4 &&
              offsetof(tagAV_PartialRights, stuAlarmConfirm) == 1032 &&
              offsetof(tagAV_PartialRights, stuAlarmOut) == 2060 && offsetof(tagAV_PartialRights, stuBypass) == 3088 &&
              offsetof(tagAV_PartialRights, stuDefenceConfig) == 4116);

// A time of the library: its own size and six parts.
struct tagAV_Time {
    uint32_t dwSize;  // 32
    // Where a time is nested in another record its dwSize is set separately; setting the size of
    // the outer record does not reach it.
    int32_t nYear;
    int32_t nMonth;
    int32_t nDay;
    int32_t nHour;
    int32_t nMinute;
    int32_t nSecond;
    uint32_t reserved;
};
static_assert(sizeof(tagAV_Time) == 32 && offsetof(tagAV_Time, nSecond) == 24);

// At about 37 KB this is a heavy object for a stack, which is why the bridge keeps it in vectors
// or behind unique_ptr.
struct tagAV_User_Group {
    uint32_t dwSize;  // 38084
    int32_t nID;
    char szName[128];
    char szMemo[32];
    // Rights travel as text, up to 1,024 names of 31 characters and a terminator. The array alone
    // is 32,768 bytes and puts nRightsNum at 168 + 32,768 = 32,936.
    char szRights[1024][32];
    int32_t nRightsNum;
    tagAV_PartialRights stuPartial;
};
static_assert(sizeof(tagAV_User_Group) == 38084);
static_assert(offsetof(tagAV_User_Group, nID) == 4 && offsetof(tagAV_User_Group, szName) == 8 &&
              offsetof(tagAV_User_Group, szMemo) == 136 && offsetof(tagAV_User_Group, szRights) == 168 &&
              offsetof(tagAV_User_Group, nRightsNum) == 32936 && offsetof(tagAV_User_Group, stuPartial) == 32940);

// Shares the rights array and the partial block with the group record but at other offsets (328
// and 33,184 against 168 and 32,940), so a pointer to one cannot stand in for a pointer to the
// other.
struct tagAV_User_Info {
    uint32_t dwSize;  // 38328
    int32_t nID;
    char szName[32];
    char szPassword[64];
    uint8_t reserved1[32];
    tagAV_Time stuTime;
    char szMemo[32];
    // A user is tied to its group by name here, while the SDK's records use a group number.
    // Converting either way therefore needs the group list.
    char szGroupName[128];
    char szRights[1024][32];
    int32_t nRightsNum;
    uint8_t reserved2[84];
    tagAV_PartialRights stuPartial;
};
static_assert(sizeof(tagAV_User_Info) == 38328);
static_assert(offsetof(tagAV_User_Info, nID) == 4 && offsetof(tagAV_User_Info, szName) == 8 &&
              offsetof(tagAV_User_Info, szPassword) == 40 && offsetof(tagAV_User_Info, stuTime) == 136 &&
              offsetof(tagAV_User_Info, szMemo) == 168 && offsetof(tagAV_User_Info, szGroupName) == 200 &&
              offsetof(tagAV_User_Info, szRights) == 328 && offsetof(tagAV_User_Info, nRightsNum) == 33096 &&
              offsetof(tagAV_User_Info, stuPartial) == 33184);

// "AV_OperateUser": the operation and its parameter.
enum AV_OperateUserType : int32_t {
    // The numbers 0 to 6 are also the operation numbers that callers pass to OperateUserInfoNew,
    // which hands them on unchanged. Renumbering a member would change what a caller's request
    // does.
    AV_USER_ADD_GROUP = 0,
    AV_USER_DELETE_GROUP = 1,
    AV_USER_MODIFY_GROUP = 2,
    AV_USER_ADD_USER = 3,
    AV_USER_DELETE_USER = 4,
    AV_USER_MODIFY_USER = 5,
    AV_USER_MODIFY_PASSWORD = 6,
    // Used inside the bridge alone: the public entry refuses operation numbers above 7, so a
    // caller cannot ask for this one.
    AV_USER_GET_USER = 9,
};
struct tagAV_IN_OperateUser {
    uint32_t dwSize;  // 24
    int32_t emType;
    // What this points to depends on emType: a name text for the two deletes, a group or user
    // record for the adds, tagAV_ModifyParam for the modifies, tagAV_ModifyPassword for a password
    // change, and for AV_USER_GET_USER a user record that is read back after the call. That last
    // record must be a writable object although the pointer is const.
    const void* pParam;
    int32_t nWaitTime;
    uint32_t reserved;
};
static_assert(sizeof(tagAV_IN_OperateUser) == 24 && offsetof(tagAV_IN_OperateUser, pParam) == 8 &&
              offsetof(tagAV_IN_OperateUser, nWaitTime) == 16);
struct tagAV_OUT_OperateUser {
    uint32_t dwSize;  // 4
};
static_assert(sizeof(tagAV_OUT_OperateUser) == 4);

// A change of a group or user: the old name and the new record.
struct tagAV_ModifyParam {
    uint32_t dwSize;  // 24
    const char* pszName;
    // Points to a tagAV_User_Group or a tagAV_User_Info, depending on the operation. The gap
    // between dwSize and pszName is left to the compiler: a named filler there would shift the
    // values in the brace initialisers that build this record.
    const void* pRecord;
};
static_assert(sizeof(tagAV_ModifyParam) == 24 && offsetof(tagAV_ModifyParam, pszName) == 8 &&
              offsetof(tagAV_ModifyParam, pRecord) == 16);

// Three borrowed texts behind four bytes of compiler padding. The strings they come from have to
// stay alive until the call returns.
struct tagAV_ModifyPassword {
    uint32_t dwSize;  // 32
    const char* pszUser;
    const char* pszOldPassword;
    const char* pszNewPassword;
};
static_assert(sizeof(tagAV_ModifyPassword) == 32 && offsetof(tagAV_ModifyPassword, pszUser) == 8 &&
              offsetof(tagAV_ModifyPassword, pszOldPassword) == 16 &&
              offsetof(tagAV_ModifyPassword, pszNewPassword) == 24);

// --- device controls ("AV_ControlDevice") ---------------------------------------

struct tagAV_IN_ControlDevice {
    uint32_t dwSize;  // 16
    int32_t emType;   // the library's control type
    const void* pParam;
};
static_assert(sizeof(tagAV_IN_ControlDevice) == 16 && offsetof(tagAV_IN_ControlDevice, pParam) == 8);

// The answer: an inserted record's number, and the sources and links that
// refused an extended arming.
struct tagAV_OUT_ControlDevice {
    uint32_t dwSize;  // 2132
    uint8_t reserved[64];
    int32_t nRecNo;
    // This type comes from the public header and takes up the 2,060 bytes from 72 to the end. A
    // change to it there alters this record too, and the size check below then stops the build.
    tagCTRL_ARM_DISARM_PARAM_EX_OUT stuArmOut;
};
static_assert(sizeof(tagAV_OUT_ControlDevice) == 2132 && offsetof(tagAV_OUT_ControlDevice, nRecNo) == 68 &&
              offsetof(tagAV_OUT_ControlDevice, stuArmOut) == 72);

struct tagAV_CtrlChannel {
    uint32_t dwSize;  // 8
    int32_t nChannel;
};
static_assert(sizeof(tagAV_CtrlChannel) == 8);

struct tagAV_CtrlAlarmOut {
    uint32_t dwSize;  // 12
    int32_t nValue1;  // the caller's second and third values
    int32_t nValue2;
};
static_assert(sizeof(tagAV_CtrlAlarmOut) == 12);

struct tagAV_CtrlPlayAudio {
    uint32_t dwSize;  // 264
    // The file name is stored in the record, so it is limited to 259 characters and a terminator.
    char szFile[260];
};
static_assert(sizeof(tagAV_CtrlPlayAudio) == 264 && offsetof(tagAV_CtrlPlayAudio, szFile) == 4);

// nChannel fills the four bytes beside dwSize, so both pointers follow without a gap at 8 and 16.
struct tagAV_CtrlClearAlarm {
    uint32_t dwSize;  // 24
    int32_t nChannel;
    const void* pValue;  // the caller's member after its alarm kind
    const char* pszEvent;
};
static_assert(sizeof(tagAV_CtrlClearAlarm) == 24 && offsetof(tagAV_CtrlClearAlarm, pValue) == 8 &&
              offsetof(tagAV_CtrlClearAlarm, pszEvent) == 16);

struct tagAV_CtrlArm {
    uint32_t dwSize;  // 24
    const char* pszPassword;
    // The state ends at 20 and the compiler pads the record to 24, because the pointer in front
    // gives it 8-byte alignment.
    int32_t nState;
};
static_assert(sizeof(tagAV_CtrlArm) == 24 && offsetof(tagAV_CtrlArm, pszPassword) == 8 &&
              offsetof(tagAV_CtrlArm, nState) == 16);

struct tagAV_CtrlArmEx {
    uint32_t dwSize;  // 32
    int32_t emState;
    const char* szDevPwd;
    int32_t emSceneMode;
    const char* szDevID;
};
static_assert(sizeof(tagAV_CtrlArmEx) == 32 && offsetof(tagAV_CtrlArmEx, szDevPwd) == 8 &&
              offsetof(tagAV_CtrlArmEx, emSceneMode) == 16 && offsetof(tagAV_CtrlArmEx, szDevID) == 24);

// Two arrays, each passed as a count and a pointer. A count must not exceed the elements behind
// its own pointer, as nothing else bounds the read; pnLocal and pnExtended have separate lengths.
struct tagAV_CtrlBypass {
    uint32_t dwSize;  // 48
    const char* szDevPwd;
    int32_t emMode;
    int32_t nLocalCount;
    const int32_t* pnLocal;
    int32_t nExtendedCount;
    const int32_t* pnExtended;
};
static_assert(sizeof(tagAV_CtrlBypass) == 48 && offsetof(tagAV_CtrlBypass, szDevPwd) == 8 &&
              offsetof(tagAV_CtrlBypass, emMode) == 16 && offsetof(tagAV_CtrlBypass, nLocalCount) == 20 &&
              offsetof(tagAV_CtrlBypass, pnLocal) == 24 && offsetof(tagAV_CtrlBypass, nExtendedCount) == 32 &&
              offsetof(tagAV_CtrlBypass, pnExtended) == 40);

struct tagAV_CtrlSubSystemActive {
    uint32_t dwSize;  // 12
    int32_t nChannelId;
    int32_t bActive;  // 0 or 1
};
static_assert(sizeof(tagAV_CtrlSubSystemActive) == 12 && offsetof(tagAV_CtrlSubSystemActive, bActive) == 8);

struct tagAV_CtrlRestore {
    uint32_t dwSize;  // 16
    const char* pszNames;
};
static_assert(sizeof(tagAV_CtrlRestore) == 16 && offsetof(tagAV_CtrlRestore, pszNames) == 8);

struct tagAV_CtrlFingerPrint {
    uint32_t dwSize;  // 40
    int32_t nChannel;
    // Room for 31 characters and a terminator, held in the record, so nothing has to outlive the
    // call for it.
    char szUserID[32];
};
static_assert(sizeof(tagAV_CtrlFingerPrint) == 40 && offsetof(tagAV_CtrlFingerPrint, szUserID) == 8);

// A code-ID entry, also one entry of the code-ID list.
struct tagAV_CodeIDInfo {
    uint32_t dwSize;  // 24
    int32_t nValueA;
    int32_t nValueB;
    // Eight bytes including the terminator, so a code of more than seven characters does not fit.
    char szCode[8];
    int32_t bCodeFlag;  // non-zero: true
};
static_assert(sizeof(tagAV_CodeIDInfo) == 24 && offsetof(tagAV_CodeIDInfo, szCode) == 12 &&
              offsetof(tagAV_CodeIDInfo, bCodeFlag) == 20);

struct tagAV_CtrlWPANModify {
    uint32_t dwSize;  // 28
    // A complete record with its own dwSize of 24 inside the outer one of 28; both sizes have to
    // be set.
    tagAV_CodeIDInfo stuInfo;
};
static_assert(sizeof(tagAV_CtrlWPANModify) == 28 && offsetof(tagAV_CtrlWPANModify, stuInfo) == 4);

// One file of the speak files' update.
struct tagAV_UpdateFileInfo {
    uint32_t dwSize;  // 272
    char szPath[260];
    int32_t nValue;
    int32_t bFlag;
};
static_assert(sizeof(tagAV_UpdateFileInfo) == 272 && offsetof(tagAV_UpdateFileInfo, nValue) == 264 &&
              offsetof(tagAV_UpdateFileInfo, bFlag) == 268);

struct tagAV_CtrlUpdateFiles {
    uint32_t dwSize;  // 8712
    int32_t nCount;
    // A fixed block of 32 entries, present in full whatever nCount says: 8 + 32 * 272 = 8,712.
    // nCount must therefore stay between 0 and 32, and each entry carries its own dwSize.
    tagAV_UpdateFileInfo stuFiles[32];
};
static_assert(sizeof(tagAV_CtrlUpdateFiles) == 8712 && offsetof(tagAV_CtrlUpdateFiles, stuFiles) == 8);

// The parameter of the record controls and the answer buffer of the record
// queries.
struct tagAV_RecordSetParam {
    uint32_t dwSize;  // 24
    int32_t emRecordType;  // 1 card, 2 password, 3 card record, 4 holiday, 8 announcement
    // emRecordType decides which of the record-set types below this points to, and nRecordSize has
    // to be the size of that same type; the compiler checks neither.
    void* pRecord;
    int32_t nRecordSize;
};
static_assert(sizeof(tagAV_RecordSetParam) == 24 && offsetof(tagAV_RecordSetParam, pRecord) == 8 &&
              offsetof(tagAV_RecordSetParam, nRecordSize) == 16);

// --- record sets ---------------------------------------------------------------

// The fingerprint block of a card record.
struct tagAV_FingerPrintBlock {
    uint32_t dwSize;  // 24
    int32_t nParam1;
    int32_t nParam2;
    // This pointer gives the block 8-byte alignment, and the compiler leaves four unused bytes in
    // front of it at offset 12.
    void* pData;
};
static_assert(sizeof(tagAV_FingerPrintBlock) == 24 && offsetof(tagAV_FingerPrintBlock, pData) == 16);

// Three nested times and the fingerprint block have sizes of their own, so filling this record
// means setting five dwSize members, not one.
struct tagAV_RecordSet_AccessCtlCard {
    uint32_t dwSize;  // 1600
    int32_t nRecNo;
    tagAV_Time stuCreateTime;
    char szCardNo[32];
    char szUserID[32];
    int32_t emStatus;
    int32_t emCardType;
    char szPassword[64];
    int32_t nDoorNum;
    // The first nDoorNum of the 32 slots count. The time sections below follow the same pattern
    // with nTimeSectionNum.
    int32_t nDoors[32];
    int32_t nTimeSectionNum;
    int32_t nTimeSections[32];
    int32_t nUseTime;
    tagAV_Time stuValidDateStart;
    tagAV_Time stuValidDateEnd;
    int32_t bIsValid;
    // Has to start on a multiple of 8 for the pointer inside. The members before it end at exactly
    // 512, so inserting a single four-byte member above would add padding as well and move the
    // rest by 8.
    tagAV_FingerPrintBlock stuFingerPrint;
    int32_t bFirstEnter;
    int32_t bHandicap;
    int32_t bExtraFlag;
    uint32_t reserved1;
    uint8_t byExtension[32];
    // More than half of the record: 584 + 1,016 = 1,600. It belongs to the size announced in
    // dwSize and cannot be trimmed.
    uint8_t reserved2[1016];
};
static_assert(sizeof(tagAV_RecordSet_AccessCtlCard) == 1600);
static_assert(offsetof(tagAV_RecordSet_AccessCtlCard, stuCreateTime) == 8 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, szCardNo) == 40 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, szUserID) == 72 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, emStatus) == 104 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, emCardType) == 108 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, szPassword) == 112 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, nDoorNum) == 176 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, nDoors) == 180 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, nTimeSectionNum) == 308 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, nTimeSections) == 312 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, nUseTime) == 440 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, stuValidDateStart) == 444 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, stuValidDateEnd) == 476 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, bIsValid) == 508 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, stuFingerPrint) == 512 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, bFirstEnter) == 536 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, bHandicap) == 540 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, bExtraFlag) == 544 &&
              offsetof(tagAV_RecordSet_AccessCtlCard, byExtension) == 552);

// Built like the card record at the start, but there is no card number, so szUserID is at 40 here
// and at 72 there. The doors again use a count and 32 slots, and end the record at 204 + 128 =
// 332.
struct tagAV_RecordSet_AccessCtlPwd {
    uint32_t dwSize;  // 332
    int32_t nRecNo;
    tagAV_Time stuCreateTime;
    char szUserID[32];
    char szDoorOpenPwd[64];
    char szAlarmPwd[64];
    int32_t nDoorNum;
    int32_t nDoors[32];
};
static_assert(sizeof(tagAV_RecordSet_AccessCtlPwd) == 332);
static_assert(offsetof(tagAV_RecordSet_AccessCtlPwd, szUserID) == 40 &&
              offsetof(tagAV_RecordSet_AccessCtlPwd, szDoorOpenPwd) == 72 &&
              offsetof(tagAV_RecordSet_AccessCtlPwd, szAlarmPwd) == 136 &&
              offsetof(tagAV_RecordSet_AccessCtlPwd, nDoorNum) == 200 &&
              offsetof(tagAV_RecordSet_AccessCtlPwd, nDoors) == 204);

// The five texts have different sizes (32, 64, 32, 260 and 32 bytes), so a copy into one of them
// has to use that field's own size.
struct tagAV_RecordSet_AccessCtlCardRec {
    uint32_t dwSize;  // 480
    int32_t nRecNo;
    char szText1[32];
    char szText2[64];
    tagAV_Time stuTime;
    int32_t bFlag;
    int32_t nValue1;
    int32_t nValue2;
    char szText3[32];
    char szText4[260];
    char szText5[32];
    int32_t nValue4;
    int32_t nValue5;
};
static_assert(sizeof(tagAV_RecordSet_AccessCtlCardRec) == 480);
static_assert(offsetof(tagAV_RecordSet_AccessCtlCardRec, szText1) == 8 &&
              offsetof(tagAV_RecordSet_AccessCtlCardRec, szText2) == 40 &&
              offsetof(tagAV_RecordSet_AccessCtlCardRec, stuTime) == 104 &&
              offsetof(tagAV_RecordSet_AccessCtlCardRec, bFlag) == 136 &&
              offsetof(tagAV_RecordSet_AccessCtlCardRec, nValue1) == 140 &&
              offsetof(tagAV_RecordSet_AccessCtlCardRec, nValue2) == 144 &&
              offsetof(tagAV_RecordSet_AccessCtlCardRec, szText3) == 148 &&
              offsetof(tagAV_RecordSet_AccessCtlCardRec, szText4) == 180 &&
              offsetof(tagAV_RecordSet_AccessCtlCardRec, szText5) == 440 &&
              offsetof(tagAV_RecordSet_AccessCtlCardRec, nValue4) == 472 &&
              offsetof(tagAV_RecordSet_AccessCtlCardRec, nValue5) == 476);

struct tagAV_RecordSet_Holiday {
    uint32_t dwSize;  // 240
    int32_t nRecNo;
    int32_t nListNum;
    // nListNum says how many of these slots are in use. The array is always stored whole, which
    // puts stuTime1 at 12 + 128 = 140.
    int32_t nList[32];
    tagAV_Time stuTime1;
    tagAV_Time stuTime2;
    int32_t bFlag;
    char szText[32];
};
static_assert(sizeof(tagAV_RecordSet_Holiday) == 240);
static_assert(offsetof(tagAV_RecordSet_Holiday, nListNum) == 8 && offsetof(tagAV_RecordSet_Holiday, nList) == 12 &&
              offsetof(tagAV_RecordSet_Holiday, stuTime1) == 140 && offsetof(tagAV_RecordSet_Holiday, stuTime2) == 172 &&
              offsetof(tagAV_RecordSet_Holiday, bFlag) == 204 && offsetof(tagAV_RecordSet_Holiday, szText) == 208);

// The third time is not next to the first two: it follows the texts at 408. All three need their
// own dwSize.
struct tagAV_RecordSet_Announcement_Info {
    uint32_t dwSize;  // 448
    int32_t nRecNo;
    tagAV_Time stuTime1;
    tagAV_Time stuTime2;
    char szText1[64];
    char szText2[256];
    char szText3[16];
    tagAV_Time stuTime3;
    int32_t nValue1;
    int32_t nValue2;
};
static_assert(sizeof(tagAV_RecordSet_Announcement_Info) == 448);
static_assert(offsetof(tagAV_RecordSet_Announcement_Info, stuTime1) == 8 &&
              offsetof(tagAV_RecordSet_Announcement_Info, stuTime2) == 40 &&
              offsetof(tagAV_RecordSet_Announcement_Info, szText1) == 72 &&
              offsetof(tagAV_RecordSet_Announcement_Info, szText2) == 136 &&
              offsetof(tagAV_RecordSet_Announcement_Info, szText3) == 392 &&
              offsetof(tagAV_RecordSet_Announcement_Info, stuTime3) == 408 &&
              offsetof(tagAV_RecordSet_Announcement_Info, nValue1) == 440 &&
              offsetof(tagAV_RecordSet_Announcement_Info, nValue2) == 444);

}  // namespace AV_NETSDK
