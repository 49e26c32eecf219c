// The network SDK's exported functions (CLIENT_*), the records and callback
// types that cross the boundary, and the SDK error codes.
//
// Every function is safe from any thread, never throws, and reports failure
// by a zero (or null) result; the reason is the calling thread's last error
// (CLIENT_GetLastError). Successful calls never clear the code: it stays
// until the same thread records its next error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"

typedef int64_t LLONG;
typedef int BOOL;

// ---------------------------------------------------------------------------
// Error codes (the last error of a thread; negative as int32 in module results)

#define NET_NOERROR 0
#define NET_SYSTEM_ERROR 0x80000001u
#define NET_NETWORK_ERROR 0x80000002u
#define NET_DEV_VER_NOMATCH 0x80000003u
#define NET_INVALID_HANDLE 0x80000004u
#define NET_OPEN_CHANNEL_ERROR 0x80000005u
#define NET_CLOSE_CHANNEL_ERROR 0x80000006u
#define NET_ILLEGAL_PARAM 0x80000007u
#define NET_SDK_INIT_ERROR 0x80000008u
#define NET_SDK_UNINIT_ERROR 0x80000009u
#define NET_RENDER_OPEN_ERROR 0x8000000au
#define NET_DEC_OPEN_ERROR 0x8000000bu
#define NET_DEC_CLOSE_ERROR 0x8000000cu
#define NET_TALK_SENDDATA_ERROR 0x80000010u
#define NET_PTZ_SET_TIMER_ERROR 0x80000014u
#define NET_RETURN_DATA_ERROR 0x80000015u
#define NET_INSUFFICIENT_BUFFER 0x80000016u
#define NET_NOT_SUPPORTED 0x80000017u
#define NET_NO_RECORD_FOUND 0x80000018u
#define NET_NOT_AUTHORIZED 0x80000019u
#define NET_NO_INIT 0x8000001du
#define NET_UNSUPPORTED 0x8000004fu
#define NET_DEVICE_BUSY 0x80000050u
#define NET_ERROR_GETCFG_SESSION 0x80000055u
#define NET_LOGIN_ERROR_PASSWORD 0x80000064u
#define NET_LOGIN_ERROR_USER 0x80000065u
#define NET_LOGIN_ERROR_TIMEOUT 0x80000066u
#define NET_LOGIN_ERROR_RELOGGIN 0x80000067u
#define NET_LOGIN_ERROR_LOCKED 0x80000068u
#define NET_LOGIN_ERROR_BLACKLIST 0x80000069u
#define NET_LOGIN_ERROR_BUSY 0x8000006au
#define NET_LOGIN_ERROR_CONNECT 0x8000006bu
#define NET_LOGIN_ERROR_NETWORK 0x8000006cu
#define NET_LOGIN_ERROR_SUBCONNECT 0x8000006du
#define NET_LOGIN_ERROR_MAXCONNECT 0x8000006eu
#define NET_LOGIN_ERROR_PROTOCOL3_ONLY 0x8000006fu
#define NET_LOGIN_ERROR_OTHER1 0x80000070u
#define NET_LOGIN_ERROR_OTHER2 0x80000071u
#define NET_AUDIOENCODE_ERROR 0x80000078u
#define NET_PLAYBACK_PAUSE_ERROR 0x8000007cu
#define NET_LOGOUT_CLOSE_ERROR 0x8000015du
#define NET_ERROR_TALK_REJECT 0x80000177u
#define NET_ERROR_TALK_OPENED 0x80000178u
#define NET_ERROR_TALK_RESOURCE_CONFLICIT 0x80000179u
#define NET_ERROR_TALK_UNSUPPORTED_ENCODE 0x8000017au
#define NET_ERROR_TALK_RIGHTLESS 0x8000017bu
#define NET_ERROR_TALK_FAILED 0x8000017cu
#define NET_ERROR_GET_DATA_FAILED 0x8000017fu
#define NET_ERROR_GET_INSTANCE 0x80000181u
#define NET_ERROR_REAL_RESOURCE_GRABBED 0x80000187u
#define NET_ERROR_REAL_NET_FORBID 0x80000188u
#define NET_ERROR_OPERATION_TIMEOUT 0x8000018du
#define NET_ERROR_TALK_CHANNEL 0x80000196u
#define NET_ERROR_SET_LOG_PRINT_INFO 0x800001a6u
#define NET_ERROR_INVALID_DWSIZE 0x800001a7u
#define NET_INSUFFICIENT_RECV_BUFFER 0x80000206u

// ---------------------------------------------------------------------------
// Network settings (CLIENT_SetNetworkParam). Zero fields keep their values.

struct NET_PARAM {
    int32_t nLoginWaitMs;       // login answer wait; also the talk start wait (5000)
    int32_t nConnectTimeoutMs;  // one TCP connect attempt (1500)
    int32_t nConnectTries;      // TCP connect attempts (1)
    int32_t nSubConnGapMs;      // pause between two sub-connections (10)
    int32_t nRequestWaitMs;     // device answer wait when a call passes 0 (1000)
    int32_t nRecvBufSize;       // receive buffer of the main connection (256000)
    int32_t nTextWaitMs;        // text-protocol answers when a session ends (1000)
    int32_t nPlaybackWaitMs;    // playback set-up (3000)
    int32_t nDeviceKeep;        // handed to every device object (60000)
    uint8_t byLoginHeaderFlag;  // copied into the login header (always)
    uint8_t byPlaybackBufMiB;   // playback stream buffer in MiB (4)
    uint8_t byLinkLossSeconds;  // silence that counts as a lost link (60; 1 and 2 become 2)
    uint8_t byKeepAliveSeconds; // keep-alive interval (10; 1 and 2 become 2)
    int32_t nSpareValue;        // kept and given back (0x200000)
};
static_assert(sizeof(NET_PARAM) == 44, "NET_PARAM layout");
static_assert(offsetof(NET_PARAM, byLoginHeaderFlag) == 36, "NET_PARAM layout");

// The device description filled by CLIENT_LoginEx2.
struct NET_DEVICEINFO_Ex {
    char szSerial[48];        // serial number, terminated (empty when unknown)
    int32_t nAlarmIn;
    int32_t nAlarmOut;
    int32_t nDisks;
    int32_t nDevType;
    int32_t nChannels;
    uint8_t byReserved1;
    uint8_t byRefusalDetail;  // failed logins: the device's refusal detail byte
    uint8_t byReserved2[2];
    int32_t nLockTimeLeft;    // failed logins: seconds the user stays locked, -1 unknown
    char reserved[128];
};
static_assert(sizeof(NET_DEVICEINFO_Ex) == 204, "NET_DEVICEINFO_Ex layout");
static_assert(offsetof(NET_DEVICEINFO_Ex, nLockTimeLeft) == 72, "NET_DEVICEINFO_Ex layout");

// Login types (tagEM_LOGIN_SPAC_CAP_TYPE).
enum tagEM_LOGIN_SPAC_CAP_TYPE {
    EM_LOGIN_SPEC_CAP_TCP = 0,
    EM_LOGIN_SPEC_CAP_ANY = 1,
    EM_LOGIN_SPEC_CAP_SERVER_CONN = 2,
    EM_LOGIN_SPEC_CAP_MULTICAST = 3,
    EM_LOGIN_SPEC_CAP_UDP = 4,
    EM_LOGIN_SPEC_CAP_MAIN_CONN_ONLY = 6,
    EM_LOGIN_SPEC_CAP_SSL = 7,
    EM_LOGIN_SPEC_CAP_INTELLIGENT_BOX = 9,
    EM_LOGIN_SPEC_CAP_NO_CONFIG = 10,
    EM_LOGIN_SPEC_CAP_SOCKET_5 = 15,
    EM_LOGIN_SPEC_CAP_CLOUD = 16,
    EM_LOGIN_SPEC_CAP_P2P = 19,
    EM_LOGIN_SPEC_CAP_MOBILE = 20,
};

// Device usage modes (CLIENT_SetDeviceMode).
enum __EM_USEDEV_MODE {
    QX_TALK_CLIENT_MODE = 0,
    QX_TALK_SERVER_MODE = 1,
    QX_TALK_ENCODE_TYPE = 2,
    QX_ALARM_LISTEN_MODE = 3,
    QX_CONFIG_AUTHORITY_MODE = 4,
    QX_TALK_SPEAK_PARAM = 5,
    QX_RECORD_STREAM_TYPE = 6,
    QX_TALK_MODE3 = 7,
    QX_RECORD_TYPE = 8,
    QX_TALK_TALK_CHANNEL = 10,
    QX_TALK_TRANSFER_MODE = 11,
};

// The talk encoding record of mode 2.
struct QXDEV_TALKDECODE_INFO {
    int32_t encodeType;  // 0 PCM, 1 G.711a, ... 0xFFFF: ask the device
    int32_t nAudioBit;
    uint32_t dwSampleRate;
    char reserved[64];
};

// Live-view disconnect events.
enum _EM_REALPLAY_DISCONNECT_EVENT_TYPE {
    DISCONNECT_EVENT_REAVE = 0,   // a user of higher rank took the live view
    DISCONNECT_EVENT_NETFORBID = 1,
    DISCONNECT_EVENT_SUBCONNECT = 2,  // the live view's connection was lost
};

// Optimise modes (CLIENT_SetOptimizeMode): 1 skips the login's extra queries.
enum tagEmOptimizeType { EM_OPT_TYPE_DEFAULT = 0, EM_OPT_TYPE_MOBILE_V1 = 1 };

// Query types of CLIENT_FindFileEx: the search and its condition record.
enum __EM_FILE_QUERY_TYPE : int32_t {
    QX_FILE_QUERY_TRAFFICCAR = 0,          // MEDIA_QUERY_TRAFFICCAR_PARAM
    QX_FILE_QUERY_FACERECOGNITION = 3,     // __MEDIAFILE_FACERECOGNITION_PARAM
    QX_FILE_QUERY_FILE = 4,                // NET_IN_MEDIA_QUERY_FILE
    QX_FILE_QUERY_TRAFFICCAR_EX = 5,       // tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX
    QX_FILE_QUERY_FACE_DETECTION = 6,      // __MEDIAFILE_FACE_DETECTION_PARAM
};

// ---------------------------------------------------------------------------
// Control types of CLIENT_ControlDevice (the type argument). Each is served
// by the device-control module; older devices get the binary device
// commands, where a type is named by the command it sends (the byte of the
// device-control packet) when it has no other meaning on this side; the
// comment of such a type says what it sends and whether the call waits for
// the device's answer.

enum _CtrlType : int32_t {
    NET_CTRL_DEVICE_COMMAND_1 = 0,  // device command 0, first value 1; waits for the answer
    NET_CTRL_DEVICE_COMMAND_2 = 1,  // device command 0, first value 2; waits for the answer
    NET_CTRL_DISK = 2,              // disk control (tagQX_CTRL_DISK)
    // 3 to 47: a pan-tilt-zoom code (the type less 3) passed through to the
    // device; the parameter's bytes 0 to 3 are its values.
    NET_CTRL_TRANS_PTZ_FIRST = 3,
    NET_CTRL_TRANS_PTZ_LAST = 47,
    // The alarm controls of _ALARMCTRL_PARAM (dwSize, two numbers).
    NET_CTRL_ALARMOUT_SWITCH = 100,  // the alarm-output switch
    NET_CTRL_ALARMOUT_SET = 101,     // the alarm-output switch with its "%d:%d" text
    NET_CTRL_ALARM_COMMAND_6 = 102,  // device command 3 with the record's second and third numbers; waits
    NET_CTRL_ALARM_COMMAND_7 = 103,  // device command 0, first value 7, with the record's second and third numbers; waits
    // The record-state controls: a 32-bit number and a byte.
    NET_CTRL_RECORD_STATE_1 = 104,  // with further data, after the picture-in-picture ability
    NET_CTRL_RECORD_STATE_0 = 105,
    // The burning controls, by their step.
    NET_CTRL_BURNING_STEP_0 = 106,
    NET_CTRL_BURNING_STEP_1 = 107,
    NET_CTRL_BURNING_STEP_2 = 108,
    NET_CTRL_BURNING_STEP_3 = 109,
    NET_CTRL_DEVICE_COMMAND_10 = 110,  // device command 9 carrying the parameter; waits
    NET_CTRL_DEVICE_COMMAND_8 = 111,  // device command 10 carrying a text of at most 16 bytes; waits
    NET_CTRL_DEVICE_COMMAND_9 = 112,  // device command 11 with the parameter's first number (0 without); waits
    NET_CTRL_ALARM_COMMAND_101 = 200,  // device command 12 with the record's third and second numbers; waits
    NET_CTRL_TIME_SPAN = 201,       // tagQX_CTRL_TIME_SPAN
    NET_CTRL_DISK_PARTITION = 202,  // tagQX_CTRL_DISK_PARTITION
    NET_CTRL_BACKUP_OPTION = 203,   // the backup's extra option (its first byte)
    NET_CTRL_RECORD_STATE_2 = 204,
    NET_CTRL_RECORD_STATE_3 = 205,
    NET_CTRL_RECORD_STATE_4 = 206,
    NET_CTRL_DEVICE_COMMAND_11 = 207,  // device command 14 with the parameter's first byte; no wait
    NET_CTRL_TIME_SPAN_BATCH = 208,  // tagQX_CTRL_TIME_SPAN_BATCH
    NET_CTRL_BACKUP_STOP = 209,      // the backup device's name
    NET_CTRL_VEHICLE_WIFI_ADD = 210,
    NET_CTRL_VEHICLE_WIFI_DELETE = 211,
    NET_CTRL_DEVICE_COMMAND_12_ON = 212,   // device command 15, nothing more; no wait
    NET_CTRL_DEVICE_COMMAND_12_OFF = 213,  // device command 16, nothing more; waits
    NET_CTRL_ADDRESS_LIST = 214,
    NET_CTRL_FORBIDDEN_ADDRESS_LIST = 215,
    NET_CTRL_DEVICE_COMMAND_15 = 216,  // device command 19, nothing more; waits
    NET_CTRL_DEVICE_COMMAND_16 = 217,  // device command 20 carrying 128 bytes of the parameter; waits
    NET_CTRL_DEVICE_COMMAND_17 = 218,  // device command 21, nothing more; waits
    NET_CTRL_SHORT_MESSAGE = 219,      // tagQX_CTRL_SHORT_MESSAGE
    NET_CTRL_DEVICE_COMMAND_19 = 220,  // device command 23 carrying 10240 bytes of the parameter; waits
    NET_CTRL_BACKUP_FORMAT = 221,      // the backup device's name
    NET_CTRL_SPLIT_MODE = 222,
    NET_CTRL_DEVICE_COMMAND_21 = 223,  // device command 25 carrying the parameter as a text (its length first); waits
    NET_CTRL_STORAGE_GROUP = 224,      // tagQX_CTRL_STORAGE_GROUP
    NET_CTRL_SPARE_DISK = 225,         // _CTRL_SPARE_DISK_INFO_A
    NET_CTRL_VEHICLE_WIFI_CONNECT = 226,
    NET_CTRL_VEHICLE_WIFI_DISCONNECT = 227,
    NET_CTRL_ARM_DISARM = 228,
    NET_CTRL_IP_MODIFY = 229,  // __QXCTRL_IPMODIFY_PARAM
    NET_CTRL_CONNECT_BY_WPS = 230,
    NET_CTRL_STORAGE_FORMAT = 231,
    NET_CTRL_STORAGE_EJECT = 232,
    NET_CTRL_STORAGE_LOAD = 233,
    NET_CTRL_BURNER_CLOSE_DOOR = 234,
    NET_CTRL_BURNER_EJECT = 235,
    NET_CTRL_CLEAR_ALARM = 236,
    NET_CTRL_MONITORWALL_TVINFO = 237,
    NET_CTRL_START_VIDEO_ANALYSE = 238,
    NET_CTRL_STOP_VIDEO_ANALYSE = 239,
    NET_CTRL_UPGRADE_DEVICE = 240,
    NET_CTRL_MULTIPLAYBACK_CHANNALES = 241,
    NET_CTRL_SEQPOWER_OPEN = 242,
    NET_CTRL_SEQPOWER_CLOSE = 243,
    NET_CTRL_SEQPOWER_OPEN_ALL = 244,
    NET_CTRL_SEQPOWER_CLOSE_ALL = 245,
    NET_CTRL_PROJECTOR_RISE = 246,
    NET_CTRL_PROJECTOR_FALL = 247,
    NET_CTRL_PROJECTOR_STOP = 248,
    NET_CTRL_INFRARED_KEY = 249,
    NET_CTRL_START_PLAYAUDIO = 250,
    NET_CTRL_STOP_PLAYAUDIO = 251,
    NET_CTRL_START_ALARMBELL = 252,
    NET_CTRL_STOP_ALARMBELL = 253,
    NET_CTRL_ACCESS_OPEN = 254,  // tagNET_CTRL_ACCESS_OPEN
    NET_CTRL_SET_BYPASS = 255,
    NET_CTRL_RECORDSET_INSERT = 256,
    NET_CTRL_RECORDSET_UPDATE = 257,
    NET_CTRL_RECORDSET_REMOVE = 258,
    NET_CTRL_RECORDSET_CLEAR = 259,
    NET_CTRL_ACCESS_CLOSE = 260,  // served by the bridge only
    NET_CTRL_ALARM_SUBSYSTEM_SETACTIVE = 261,
    NET_CTRL_FORBID_OPEN_STROBE = 262,
    NET_CTRL_OPEN_STROBE = 263,
    NET_CTRL_TALKING_REFUSE = 264,  // served by the bridge only
    NET_CTRL_ARM_DISARM_EX = 265,
    NET_CTRL_OPEN_AIRCONDITION = 401,
    NET_CTRL_CLOSE_AIRCONDITION = 402,
    NET_CTRL_SET_TEMPERATURE = 403,
    NET_CTRL_ADJUST_TEMPERATURE = 404,
    NET_CTRL_AIRCONDITION_SETMODE = 405,
    NET_CTRL_AIRCONDITION_SETWINDMODE = 406,
    NET_CTRL_RESTORE_DEFAULT = 407,
    NET_CTRL_NOTIFY_EVENT = 408,
    NET_CTRL_SILENT_ALARM_SET = 409,
    NET_CTRL_START_PLAYAUDIOEX = 410,
    NET_CTRL_STOP_PLAYAUDIOEX = 411,
    NET_CTRL_CLOSE_STROBE = 412,
    NET_CTRL_SET_ORDER_STATE = 413,
    NET_CTRL_RECORDSET_INSERTEX = 414,    // served by the bridge only
    NET_CTRL_RECORDSET_UPDATEEX = 415,    // served by the bridge only
    NET_CTRL_CAPTURE_FINGER_PRINT = 416,  // served by the bridge only
    NET_CTRL_ECK_LED_SET = 417,
    NET_CTRL_ECK_IC_CARD_IMPORT = 418,
    NET_CTRL_ECK_SYNC_IC_CARD = 419,
    NET_CTRL_LOWRATEWPAN_REMOVE = 420,  // served by the bridge only
    NET_CTRL_LOWRATEWPAN_MODIFY = 421,  // served by the bridge only
    NET_CTRL_ECK_SET_PARK_INFO = 422,
    NET_CTRL_VTP_HANGUP = 423,  // tagNET_CTRL_VTP_DISCONNECT
    NET_CTRL_UPDATE_FILES = 424,
    NET_CTRL_MATRIX_SAVE_SWITCH = 425,
    NET_CTRL_MATRIX_RESTORE_SWITCH = 426,
    NET_CTRL_VTP_DIVERT_ACK = 427,  // tagNET_CTRL_VTP_DIVERTACK
    NET_CTRL_RAINBRUSH_MOVEONCE = 428,
    NET_CTRL_RAINBRUSH_MOVECONTINUOUSLY = 429,
    NET_CTRL_RAINBRUSH_STOPMOVE = 430,
    NET_CTRL_ALARM_ACK = 431,
    NET_CTRL_RECORDSET_IMPORT = 432,
};

// ---------------------------------------------------------------------------
// Callbacks (plain function pointers; the user value comes back unchanged)

typedef void (*fDisConnect)(LLONG lLoginID, char* pchDVRIP, int32_t nDVRPort, LLONG dwUser);
typedef LLONG (*fMessCallBack)(int32_t lCommand, LLONG lLoginID, char* pBuf, uint32_t dwBufLen, char* pchDVRIP,
                               int32_t nDVRPort, LLONG dwUser);
typedef void (*fRealDataCallBackEx)(LLONG lRealHandle, uint32_t dwDataType, unsigned char* pBuffer,
                                    uint32_t dwBufSize, int32_t param, LLONG dwUser);
typedef void (*fRealPlayDisConnect)(LLONG lOperateHandle, _EM_REALPLAY_DISCONNECT_EVENT_TYPE dwEventType,
                                    void* param, LLONG dwUser);
typedef void (*fDownLoadPosCallBack)(LLONG lPlayHandle, uint32_t dwTotalSize, uint32_t dwDownLoadSize,
                                     LLONG dwUser);
typedef int32_t (*fDataCallBack)(LLONG lRealHandle, uint32_t dwDataType, unsigned char* pBuffer,
                                 uint32_t dwBufSize, LLONG dwUser);
typedef void (*pfAudioDataCallBack)(LLONG lTalkHandle, char* pDataBuf, uint32_t dwBufSize, uint8_t byAudioFlag,
                                    LLONG dwUser);

// Records of later modules, passed through by pointer.
struct _USER_MANAGE_INFO_EX;
struct _USER_MANAGE_INFO_NEW;
struct tagNET_TRANSMIT_EXT_INFO;
struct tagQX_IN_MATRIX_GET_CAMERAS;
struct tagQX_OUT_MATRIX_GET_CAMERAS;
struct tagNET_IN_VTP_CALL_STATE_ATTACH;
struct tagNET_OUT_VTP_CALL_STATE_ATTACH;
struct tagNET_MOBILE_PUSH_NOTIFY_CFG;
struct tagNET_MOBILE_PUSH_NOTIFY_CFG_DEL;
struct tagNET_OUT_DELETECFG;
struct DEVICE_NET_INFO_EX;
typedef void (*fSearchDevicesCB)(DEVICE_NET_INFO_EX* pDevNetInfo, void* pUserData);
struct tagNET_VTP_CALL_STATE_INFO;
// A call-state notification (CLIENT_AttachVTPCallState): the attach handle,
// the state, its dwSize and the subscriber's value. Runs on an SDK thread.
typedef void (*fVTPCallStateCallBack)(LLONG lAttachHandle, tagNET_VTP_CALL_STATE_INFO* pInfo, int32_t nInfoSize,
                                      LLONG dwUser);

// ---------------------------------------------------------------------------
// The exported functions

extern "C" {

BOOL CLIENT_Init(fDisConnect cbDisConnect, LLONG dwUser);
// Stops the SDK in order (threads first, then the modules); 1.
void CLIENT_Cleanup();
void CLIENT_SetNetworkParam(NET_PARAM* pNetParam);
void CLIENT_SetDVRMessCallBack(fMessCallBack cbMessage, LLONG dwUser);
LLONG CLIENT_LoginEx2(const char* pchDVRIP, int32_t wDVRPort, const char* pchUserName, const char* pchPassword,
                      int32_t emSpecCap, void* pCapParam, NET_DEVICEINFO_Ex* lpDeviceInfo, int32_t* error);
BOOL CLIENT_Logout(LLONG lLoginID);
LLONG CLIENT_StartRealPlay(LLONG lLoginID, int32_t nChannelID, void* hWnd, int32_t rType,
                           fRealDataCallBackEx cbRealData, fRealPlayDisConnect cbDisconnect, LLONG dwUser,
                           uint32_t dwWaitTime);
BOOL CLIENT_StopRealPlay(LLONG lRealHandle);
BOOL CLIENT_SetDeviceMode(LLONG lLoginID, int32_t emType, void* pValue);
LLONG CLIENT_StartTalkEx(LLONG lLoginID, pfAudioDataCallBack pfcb, LLONG dwUser);
LLONG CLIENT_TalkSendData(LLONG lTalkHandle, char* pSendBuf, uint32_t dwBufSize);
BOOL CLIENT_StopTalkEx(LLONG lTalkHandle);
BOOL CLIENT_QueryRecordFile(LLONG lLoginID, int32_t nChannelId, int32_t nRecordFileType, NET_TIME* tmStart,
                            NET_TIME* tmEnd, char* pchCardid, NET_RECORDFILE_INFO* nriFileinfo, int32_t maxlen,
                            int32_t* filecount, int32_t waittime, BOOL bTime);
BOOL CLIENT_PausePlayBack(LLONG lPlayHandle, BOOL bPause);
BOOL CLIENT_StopPlayBack(LLONG lPlayHandle);
LLONG CLIENT_DownloadByRecordFile(LLONG lLoginID, NET_RECORDFILE_INFO* lpRecordFile, char* sSavedFileName,
                                  fDownLoadPosCallBack cbDownLoadPos, LLONG dwUserData);
BOOL CLIENT_StopDownload(LLONG lFileHandle);
BOOL CLIENT_QueryChannelName(LLONG lLoginID, char* pChannelName, int32_t maxlen, int32_t* nChannelCount,
                             int32_t waittime);
BOOL CLIENT_QXPTZControl(LLONG lLoginID, int32_t nChannelID, uint32_t dwPTZCommand, uint8_t param1, uint8_t param2,
                         uint8_t param3, BOOL dwStop, void* param4);
BOOL CLIENT_QueryRecordState(LLONG lLoginID, char* pRSBuffer, int32_t maxlen, int32_t* nRSBufferlen,
                             int32_t waittime);
BOOL CLIENT_QueryExtraRecordState(LLONG lLoginID, char* pRSBuffer, int32_t maxlen, int32_t* nRSBufferlen,
                                  void* pReserved, int32_t waittime);
BOOL CLIENT_SetupRecordState(LLONG lLoginID, char* pRSBuffer, int32_t nRSBufferLen);
BOOL CLIENT_SetupExtraRecordState(LLONG lLoginID, char* pRSBuffer, int32_t nRSBufferLen);
BOOL CLIENT_QuerySystemInfo(LLONG lLoginID, int32_t nSystemType, char* pSysInfoBuffer, int32_t maxlen,
                            int32_t* nSysInfolen, int32_t waittime);
BOOL CLIENT_QueryUserInfoEx(LLONG lLoginID, _USER_MANAGE_INFO_EX* info, int32_t waittime);
BOOL CLIENT_QueryUserInfoNew(LLONG lLoginID, _USER_MANAGE_INFO_NEW* info, void* pReserved, int32_t waittime);
BOOL CLIENT_OperateUserInfoNew(LLONG lLoginID, int32_t nOperateType, void* opParam, void* subParam,
                               void* pReserved, int32_t waittime);
BOOL CLIENT_QueryIOControlState(LLONG lLoginID, int32_t emType, void* pState, int32_t maxlen, int32_t* nIOCount,
                                int32_t waittime);
BOOL CLIENT_IOControl(LLONG lLoginID, int32_t emType, void* pState, int32_t maxlen);
BOOL CLIENT_ControlDevice(LLONG lLoginID, int32_t type, void* param, int32_t waittime);
LLONG CLIENT_PlayBackByTimeEx(LLONG lLoginID, int32_t nChannelID, NET_TIME* lpStartTime, NET_TIME* lpStopTime,
                              void* hWnd, fDownLoadPosCallBack cbDownLoadPos, LLONG dwPosUser,
                              fDataCallBack fDownLoadDataCallBack, LLONG dwDataUser);
BOOL CLIENT_GetDevConfig(LLONG lLoginID, uint32_t dwCommand, int32_t lChannel, void* lpOutBuffer,
                         uint32_t dwOutBufferSize, uint32_t* lpBytesReturned, int32_t waittime);
BOOL CLIENT_SetDevConfig(LLONG lLoginID, uint32_t dwCommand, int32_t lChannel, void* lpInBuffer,
                         uint32_t dwInBufferSize, int32_t waittime);
uint32_t CLIENT_GetLastError();
BOOL CLIENT_QueryDevState(LLONG lLoginID, int32_t nType, char* pBuf, int32_t nBufLen, int32_t* pRetLen,
                          int32_t waittime);
LLONG CLIENT_StartSearchDevices(fSearchDevicesCB cbSearchDevices, void* pUserData, char* szLocalIp);
BOOL CLIENT_StopSearchDevices(LLONG lSearchHandle);
BOOL CLIENT_GetNewDevConfig(LLONG lLoginID, char* szCommand, int32_t nChannelID, char* szOutBuffer,
                            uint32_t dwOutBufferSize, int32_t* error, int32_t waittime);
BOOL CLIENT_SetNewDevConfig(LLONG lLoginID, char* szCommand, int32_t nChannelID, char* szInBuffer,
                            uint32_t dwInBufferSize, int32_t* error, int32_t* restart, int32_t waittime);
BOOL CLIENT_QueryNewSystemInfo(LLONG lLoginID, char* szCommand, int32_t nChannelID, char* szOutBuffer,
                               uint32_t dwOutBufferSize, int32_t* error, int32_t waittime);
LLONG CLIENT_FindFileEx(LLONG lLoginID, int32_t emType, void* pQueryCondition, void* reserved, int32_t waittime);
int32_t CLIENT_FindNextFileEx(LLONG lFindHandle, int32_t nFilecount, void* pMediaFileInfo, int32_t maxlen,
                              void* reserved, int32_t waittime);
BOOL CLIENT_FindCloseEx(LLONG lFindHandle);
BOOL CLIENT_TransmitInfoForWeb(LLONG lLoginID, char* szInBuffer, uint32_t dwInBufferSize, char* szOutBuffer,
                               uint32_t dwOutBufferSize, tagNET_TRANSMIT_EXT_INFO* pExtData, int32_t waittime);
BOOL CLIENT_MatrixGetCameras(LLONG lLoginID, const tagQX_IN_MATRIX_GET_CAMERAS* pInParam,
                             tagQX_OUT_MATRIX_GET_CAMERAS* pOutParam, int32_t nWaitTime);
BOOL CLIENT_GetDevCaps(LLONG lLoginID, int32_t nType, void* pInBuf, void* pOutBuf, int32_t nWaitTime);
LLONG CLIENT_AttachVTPCallState(LLONG lLoginID, const tagNET_IN_VTP_CALL_STATE_ATTACH* pInParam,
                                tagNET_OUT_VTP_CALL_STATE_ATTACH* pOutParam, int32_t nWaitTime);
BOOL CLIENT_DetachVTPCallState(LLONG lAttachHandle);
BOOL CLIENT_SetMobilePushNotifyCfg(LLONG lLoginID, const tagNET_MOBILE_PUSH_NOTIFY_CFG* pstuCfg, int32_t* nError,
                                   int32_t* nRestart, int32_t nWaitTime);
BOOL CLIENT_DelMobilePushNotifyCfg(LLONG lLoginID, const tagNET_MOBILE_PUSH_NOTIFY_CFG_DEL* pInParam,
                                   tagNET_OUT_DELETECFG* pOutParam, int32_t nWaitTime);
BOOL CLIENT_SetOptimizeMode(int32_t emType, void* pParam);

}  // extern "C"
