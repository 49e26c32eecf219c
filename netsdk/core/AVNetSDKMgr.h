// The bridge to an outside network library for devices of another protocol.
// The library is looked for only in the application's own library folder
// (the folder of the program or shared object this code is part of) and is
// loaded only when present there; without it every question about a handle
// answers "not mine" and every forwarder reports NET_NOT_SUPPORTED.
//
// With the library, a device that the SDK's own login refuses with login
// error 11 is logged in through it and kept in the bridge's device table;
// the CLIENT_ functions hand calls on such a login (and on its talk
// handles) to the bridge, which forwards them to the library.
//
// Locks: the table lock (recursive) is always taken before a record's
// handle-map lock, never the other way round. Callbacks of the caller are
// called with no lock held.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/core/AVNetSDKTypes.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_config_blocks.h"
#include "netsdk/include/qxnetsdk_recordset.h"
#include "netsdk/include/qxnetsdk_state_ext.h"

// The library's entry points, one slot each, in the library's order. The
// network-parameter slot has no name and stays empty.
enum class AVSlot : int {
    Startup, Cleanup, GetLastError, SetNetworkParam, GetSDKVersion, Login, Logout, LogOpen, LogClose, Subscribe,
    StopSubscribe, QueryRealPlayURL, RealPlay, StopRealPlay, SaveRealData, StopSaveRealData, CapturePicture,
    ClientSetVideoEffect, ClientGetVideoEffect, OpenSound, SetVolume, CloseSound, StartPTZ, ControlPTZ, StopPTZ,
    ControlDevice, StartUpgrade, ExecuteUpgrade, StopUpgrade, QueryState, GetUserAuthorityList, GetUserGroupList,
    GetUserList, GetActiveUserList, OperateUser, QueryConfig, SetupConfig, GetDeviceTime, SetDeviceTime,
    QuerySystemInfo, QueryNewSystemInfo, QueryLog, GetNextLog, QueryLogCount, StopQueryLog, StartUpLoadFile,
    StopUpLoadFile, StartDownLoadFile, StopDownLoadFile, GetFileList, RemoveRemoteFiles, SetDeviceMode, StartTalk,
    StopTalk, SendTalkData, AudioDec, AudioDecEx, AudioBroadcastAddDev, AudioBroadcastDelDev, StartRecord,
    StopRecord, FindRecordSet, FindNextRecordSet, FindCloseRecordSet, QueryRecordSetSize, StartLogin, StopLogin,
    RigisterDrawFun, AdjustFluency, MTX_QueryStatusInfo, AttachLowRateWPAN, DetachLowRateWPAN, ClearRepeatEnter,
    Count
};

// The opened library and its bound entry points.
class CAVNetSDKAPI {
public:
    CAVNetSDKAPI() = default;
    virtual ~CAVNetSDKAPI();
    CAVNetSDKAPI(const CAVNetSDKAPI&) = delete;
    CAVNetSDKAPI& operator=(const CAVNetSDKAPI&) = delete;

    // Opens `path` and binds every name it exports; a missing name leaves
    // its slot empty.
    void LoadLibrary(const std::string& path);
    bool IsLoaded() const { return m_hLib != nullptr; }
    void* Slot(AVSlot slot) const { return m_slots[static_cast<int>(slot)]; }
    template <typename Fn>
    Fn As(AVSlot slot) const
    {
        return reinterpret_cast<Fn>(Slot(slot));
    }
    // The bound names (72) and the slot each goes to.
    static int NameCount();
    static const char* Name(int i, AVSlot* slot);

private:
    void* m_hLib = nullptr;
    void* m_slots[static_cast<int>(AVSlot::Count)] = {};
};

// The configuration library's parser and packer ("CLIENT_ParseData",
// "CLIENT_PacketData"). Nothing opens a library for it: its handle and both
// slots stay empty and the binary configuration commands of bridge devices
// take their fallback.
class CConfigSDKAPI {
public:
    CConfigSDKAPI() = default;
    virtual ~CConfigSDKAPI();
    CConfigSDKAPI(const CConfigSDKAPI&) = delete;
    CConfigSDKAPI& operator=(const CConfigSDKAPI&) = delete;

    // Binds the two names, only when a handle is already set.
    void LoadLibrary();
    bool IsLoaded() const { return m_hLib != nullptr; }
    void* ParseData() const { return m_parseData; }
    void* PacketData() const { return m_packetData; }

private:
    void* m_hLib = nullptr;
    void* m_parseData = nullptr;
    void* m_packetData = nullptr;
};

// The rights the bridge numbers (the key of its rights table). The channel
// kinds have a group-level right, a partial right and their channels'
// numbers from a local and an extension base.
enum EnAuthority : int32_t {
    AUTHORITY_BYPASS_PARTIAL = 266,
    AUTHORITY_ALARMCONFIRM_PARTIAL = 267,
    AUTHORITY_DEFENCECONFIG_PARTIAL = 268,
    AUTHORITY_ALARMOUT_PARTIAL = 269,
    AUTHORITY_ACCESSCONTROL_PARTIAL = 270,
    AUTHORITY_BYPASS = 10002,
    AUTHORITY_BYPASS_LOCAL = 10004,
    AUTHORITY_BYPASS_EXTENDED = 15001,
    AUTHORITY_ALARMCONFIRM = 20000,
    AUTHORITY_ALARMCONFIRM_LOCAL = 20002,
    AUTHORITY_ALARMCONFIRM_EXTENDED = 25001,
    AUTHORITY_DEFENCECONFIG = 30000,
    AUTHORITY_DEFENCECONFIG_LOCAL = 30002,
    AUTHORITY_DEFENCECONFIG_EXTENDED = 35001,
    AUTHORITY_ALARMOUT = 40001,
    AUTHORITY_ALARMOUT_LOCAL = 40003,
    AUTHORITY_ALARMOUT_EXTENDED = 45001,
    AUTHORITY_ACCESSCONTROL = 50000,
    AUTHORITY_ACCESSCONTROL_LOCAL = 50002,
};

// The records of a bridge device's handle maps other than talk, each keyed
// by its handle. Nothing in this system fills those maps.
struct CRealPlayInfo {
    void* hRealPlay = nullptr;
};
struct CPlayBackInfo {
    void* hPlayBack = nullptr;  // a playback or a download
};
struct CUpgradeInfo {
    void* hUpgrade = nullptr;
};
struct CLowRateWPANInfo {
    void* hAttach = nullptr;
};
struct CRecordSetFinderInfo {
    void* hFinder = nullptr;
};
struct CLogInfo {
    void* hLog = nullptr;
};

// One talk of a bridge device: the caller's audio callback and user value.
struct CTalkInfo {
    void* hTalk = nullptr;
    pfAudioDataCallBack cbAudio = nullptr;
    LLONG dwUser = 0;
    int nReserved1 = 0;
    int nReserved2 = 0;
};

// What the bridge knows of a device that the library logged in.
struct COnlineDeviceFacts {
    void* hLoginHandle = nullptr;
    int nChannelCount = 0;
    int nLoginExtra = 0;
    int nExtraChannelCount = 0;
    int nAlarmInCount = 0;
    int nAlarmOutCount = 0;
    int nExAlarmInCount = 0;
    int nExAlarmOutCount = 0;
    int nAccessChannelCount = 0;
    std::string strIP;
    int nPort = 0;
    int nAVPort = 0;
    int nDeviceType = 0;
    std::string strDeviceModel;
    int nTalkModeValue1 = 0;
    int nTalkModeValue2 = 0;
    int nTalkModeValue3 = 0;
    int64_t nTalkModeValue4 = 0;
};

// One device that the library logged in, with its handle maps.
class COnlineDeviceInfo : public COnlineDeviceFacts {
public:
    enum HandleType { RealPlay = 0, PlayBack = 1, Download = 2, Talk = 3, Upgrade = 4, RecordSetFinder = 5, Log = 6,
                      LowRateWPAN = 7 };

    bool IsServiceValid(void* handle, int type);
    // The talk map (guarded by its own lock).
    bool AddTalk(const CTalkInfo& info);
    bool RemoveTalk(void* talk);
    bool FindTalk(void* talk, CTalkInfo& out);
    bool RemoveRealPlay(void* play);

    // The last answer of the library's disk state (kept, not read); empty
    // until the first such query. Guarded by the bridge's table lock.
    std::vector<uint8_t> stuStateCache;

private:
    // A handle map and the lock that guards it.
    template <typename Record>
    struct HandleMap {
        std::map<void*, Record> records;
        std::mutex lock;
        bool Has(void* handle)
        {
            std::lock_guard<std::mutex> guard(lock);
            return records.count(handle) != 0;
        }
        bool Erase(void* handle)
        {
            std::lock_guard<std::mutex> guard(lock);
            return records.erase(handle) != 0;
        }
    };
    // In the order of the record's maps: real play, playback and download,
    // talk, upgrade, low-rate WPAN, record-set finder, log.
    HandleMap<CRealPlayInfo> m_realPlays;
    HandleMap<CPlayBackInfo> m_playBacks;
    HandleMap<CTalkInfo> m_talks;
    HandleMap<CUpgradeInfo> m_upgrades;
    HandleMap<CLowRateWPANInfo> m_lowRateWPANs;
    HandleMap<CRecordSetFinderInfo> m_recordSetFinders;
    HandleMap<CLogInfo> m_logs;
};

class CAVNetSDKMgr {
public:
    CAVNetSDKMgr();
    virtual ~CAVNetSDKMgr();
    CAVNetSDKMgr(const CAVNetSDKMgr&) = delete;
    CAVNetSDKMgr& operator=(const CAVNetSDKMgr&) = delete;

    // The file name looked for and the folder it is looked for in.
    static const char* LibraryName() { return "libavnetsdk.so"; }
    static std::string LibraryFolder();

    bool IsLoaded() const { return m_api.IsLoaded(); }
    const CAVNetSDKAPI& Api() const { return m_api; }
    bool IsDeviceValid(LLONG handle);
    bool IsServiceValid(LLONG handle, int kind);
    // 1 when the library started; else 0 with the last error set.
    int Startup();
    // Drops every device record (the library's logins are not closed).
    void Cleanup();
    void SetNetworkParam(const NET_PARAM* param);
    // Stores the library's last error as the SDK's.
    void TransmitLastError();
    // The forwarders of the bridge's own handles: 1 (or a handle), or 0
    // with the last error set.
    int Unsupported();
    LLONG Login(const char* ip, int port, int avPort, const char* user, const char* password, NET_DEVICEINFO_Ex* info,
                int* error);
    int Logout(LLONG handle);
    int StopRealPlay(LLONG handle);
    int SetDeviceMode(LLONG handle, int mode, void* param);
    LLONG StartTalk(LLONG login, pfAudioDataCallBack cb, LLONG user);
    int StopTalk(LLONG talk);
    // `handleChecked`: the caller has just found `talk` among the bridge's
    // talks (each frame is not looked up twice).
    int SendAudioData(LLONG talk, const AV_NETSDK::tagAV_IN_SendTalkData* data, bool handleChecked = false);
    int PtzControl(LLONG handle, int channel, unsigned command, int p1, int p2, int p3, bool stop);

    // Configuration: JSON by name, JSON system information, the fixed
    // ability answers and the binary commands (which need a parser this
    // system does not bind).
    int GetNewConfig(LLONG handle, const char* name, int channel, char* buf, int bufLen, int* error, int waitTime);
    int SetNewConfig(LLONG handle, const char* name, int channel, const char* json, int jsonLen, int* error,
                     int* restart, int waitTime);
    int QueryNewSysInfo(LLONG handle, const char* command, int channel, char* buf, int bufLen, int waitTime);
    int QueryAbility(LLONG handle, int type, char* buf, int bufLen, int* retLen);
    int QueryConfig(LLONG handle, unsigned command, int channel, char* buf, unsigned bufLen, unsigned* retLen,
                    int waitTime);
    int SetupConfig(LLONG handle, unsigned command, int channel, const void* data, unsigned count, int waitTime);

    // Device controls (CLIENT_ControlDevice): 1, or 0 with the last error.
    int DeviceControl(LLONG handle, int type, void* param, int waitTime);

    // Device states (CLIENT_QueryDevState): 1, or 0 with the last error.
    int QueryState(LLONG handle, int type, char* buf, int bufLen, int* retLen, int waitTime);
    int QueryDoorStatus(LLONG handle, tagNET_DOOR_STATUS_INFO* info, int* retLen, int waitTime);

    // Versioned copies of the structures the bridge takes in and gives back.
    static void ConvertParam(const tagNET_ALARM_SUBSYSTEM_STATE* src, tagNET_ALARM_SUBSYSTEM_STATE* dst);
    static void ConvertParam(const tagNET_OUT_ALARM_FAULT_STATE* src, tagNET_OUT_ALARM_FAULT_STATE* dst);
    static void ConvertParam(const tagNET_ALARM_FAULT_STATE_INFO* src, tagNET_ALARM_FAULT_STATE_INFO* dst);
    static void ConvertParam(const tagNET_DEFENCE_STATE_INFO* src, tagNET_DEFENCE_STATE_INFO* dst);
    static void ConvertParam(const tagNET_GET_CODEID_LIST* src, tagNET_GET_CODEID_LIST* dst);
    static void ConvertParam(const tagNET_TALK_TRANSFER_PARAM* src, tagNET_TALK_TRANSFER_PARAM* dst);
    static void ConvertParam(const tagNET_ACCESS_LOCK_VER* src, tagNET_ACCESS_LOCK_VER* dst);
    static void ConvertParam(const tagNET_CODEID_INFO* src, tagNET_CODEID_INFO* dst);
    static void ConvertParam(const tagNET_CTRL_CAPTURE_FINGER_PRINT* src, tagNET_CTRL_CAPTURE_FINGER_PRINT* dst);
    static void ConvertParam(const tagNET_CTRL_LOWRATEWPAN_MODIFY* src, tagNET_CTRL_LOWRATEWPAN_MODIFY* dst);

    // Users, groups and rights.
    int QueryUserInfoNew(LLONG handle, _USER_MANAGE_INFO_NEW* info, int waitTime);
    int OperateUserInfoNew(LLONG handle, int type, void* param, void* sub, int waitTime);
    // The number of a right's name (ignoring case), -1 when the table has none.
    int GetRightsIntFromString(const char* name) const;
    // A right's name into buf (at most len - 1 characters); buf unchanged when
    // the number has no name.
    bool GetRightsStringFromInt(int number, char* buf, int len) const;
    std::size_t RightsCount() const { return m_rights.size(); }
    // The library's groups (at most `max`, each cleared with its sizes set)
    // and their count: 1, or 0 with the last error (NET_NOT_SUPPORTED
    // without the slot, NET_ILLEGAL_PARAM for no room, the library's error
    // for no group).
    int GetAVUserGroup(LLONG handle, AV_NETSDK::tagAV_User_Group* groups, int max, int& count, int waitTime);
    // A library group or user into the SDK's record (cleared first): rights
    // names into numbers, group-level rights widened to every channel of
    // their kind, partial ones to the channels of their list. A user's group
    // id is the id of the group whose name equals its group name (ignoring
    // case); its own id only with `takeId`.
    void ConvertGroupInfoNew(const COnlineDeviceFacts& device, const AV_NETSDK::tagAV_User_Group& group,
                             _USER_GROUP_INFO_EX2& out) const;
    void ConvertUserInfoNew(const COnlineDeviceFacts& device, const AV_NETSDK::tagAV_User_Info& user,
                            const AV_NETSDK::tagAV_User_Group* groups, int groupCount, _USER_INFO_NEW& out,
                            bool takeId) const;
    // The library's users (at most 200) into the caller's record: 1, or 0
    // with the last error.
    int GetUserList(LLONG handle, _USER_MANAGE_INFO_NEW* info, const AV_NETSDK::tagAV_User_Group* groups,
                    int groupCount, int waitTime);
    // One user read again by its name and converted back without its id: 1;
    // 0 with the library's error, the user left as it was.
    int GetSingleUserInfo(LLONG handle, const COnlineDeviceFacts& device, const AV_NETSDK::tagAV_User_Group* groups,
                          int groupCount, _USER_INFO_NEW& user, int waitTime);

    // A copy of a device's record (false when the handle is not a device).
    bool CopyDeviceInfo(LLONG handle, COnlineDeviceFacts& out);
    std::size_t DeviceCount();

    // The two callbacks given to the library.
    static void OnDeviceConnectStatus(void* login, int status, char* address, int port, void* user);
    static void OnTalkDataCallBack(void* talk, unsigned char kind, unsigned char* data, int length, void* reserved,
                                   void* user);

    // The device-type number of a login's series and model text.
    static int DeviceTypeOf(int serial, const char* model);

private:
    using DevicePtr = std::shared_ptr<COnlineDeviceInfo>;
    bool AddDeviceInfo(LLONG handle, DevicePtr info);
    void RemoveDeviceInfo(LLONG handle);
    DevicePtr GetDeviceInfo(LLONG handle);
    bool AddTalkInfo(LLONG login, const CTalkInfo& info);
    bool RemoveTalkInfo(void* talk);
    // Drops a real play from the record that holds it (null: nothing).
    bool RemoveRealPlayInfo(void* play);
    bool GetTalkInfo(void* talk, CTalkInfo& out);
    int Fail(uint32_t code);
    int FailFromLibrary();
    void ReadCapabilities(void* login, COnlineDeviceInfo& info);
    int PtzCall(void* session, int command, void* param);
    void SetupRightsMap();
    int CallQueryState(LLONG handle, int libType, const void* param, void* buf, int bufLen, int* retLen,
                       int waitTime);
    void KeepStateCache(LLONG handle, const std::vector<uint8_t>* answer);
    int QueryDevType(LLONG handle, char* buf, int bufLen, int* retLen);
    int QueryDevOnline(LLONG handle, char* buf, int bufLen, int* retLen);
    int QueryActivatedDefenceArea(LLONG handle, char* buf, int bufLen, int* retLen, int waitTime);
    int QueryAlarmStates(LLONG handle, int type, char* buf, int bufLen, int* retLen, int waitTime);
    int QueryCodeIDList(LLONG handle, tagNET_GET_CODEID_LIST* list, int* retLen, int waitTime);
    int QueryMatrixStatus(LLONG handle, char* buf, int bufLen, int* retLen);
    // Record sets: the state query of one record and the record controls.
    int QueryRecordSet(LLONG handle, int type, char* buf, int bufLen, int* retLen, int waitTime);
    int GetRecord(LLONG handle, int kind, void* record, bool extended, int waitTime);
    int RecordControl(LLONG handle, int type, int libType, void* param, int waitTime);
    // The record controls on full-size copies of the caller's structures:
    // the record converted into the library's layout and sent with `in` and
    // `out` (an insert's new number into `param`); 1, or 0 with the last
    // error.
    int InsertRecord(LLONG handle, AV_NETSDK::tagAV_IN_ControlDevice& in, AV_NETSDK::tagAV_OUT_ControlDevice& out,
                     tagNET_CTRL_RECORDSET_INSERT_PARAM& param, int waitTime);
    int UpdateRecord(LLONG handle, AV_NETSDK::tagAV_IN_ControlDevice& in, AV_NETSDK::tagAV_OUT_ControlDevice& out,
                     tagNET_CTRL_RECORDSET_PARAM& param, int waitTime);
    int RecordSetRemove(LLONG handle, AV_NETSDK::tagAV_IN_ControlDevice& in, AV_NETSDK::tagAV_OUT_ControlDevice& out,
                        const tagNET_CTRL_RECORDSET_PARAM* param, int waitTime);
    int RecordSetClear(LLONG handle, AV_NETSDK::tagAV_IN_ControlDevice& in, AV_NETSDK::tagAV_OUT_ControlDevice& out,
                       const tagNET_CTRL_RECORDSET_PARAM* param, int waitTime);
    int SendRecord(LLONG handle, AV_NETSDK::tagAV_IN_ControlDevice& in, AV_NETSDK::tagAV_OUT_ControlDevice& out,
                   int kind, const void* record, int waitTime);
    int GetUserAuthList(LLONG handle, const COnlineDeviceFacts& device, _USER_MANAGE_INFO_NEW* info, int waitTime);
    int OperateUser(LLONG handle, int type, const void* param, int waitTime);
    int WriteGroup(LLONG handle, int type, const void* param, const void* sub, int waitTime);
    int WriteUser(LLONG handle, int type, const void* param, const void* sub, int waitTime);

    std::map<LLONG, DevicePtr> m_devices;
    std::recursive_mutex m_tableLock;
    std::map<EnAuthority, std::string> m_rights;
    CAVNetSDKAPI m_api;
    CConfigSDKAPI m_configApi;
};

CAVNetSDKMgr& GetAVNetSDKMgr();
