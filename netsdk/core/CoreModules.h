// The manager's modules around the core: the host of the binary
// configuration (CDevConfig, netsdk/config), the extended configuration (CDevConfigEx, CDevNewConfig),
// device control (CDevControl), the matrix functions with the JSON-RPC call
// services (CMatrixFunMdl), the module shells without operations, and the
// record, alarm and file modules of the core. Each has the narrow interface
// the core calls. What they do: CDevConfigEx hands out media sessions;
// CDevControl clears alarms and notifies events (through CAlarmDeal);
// CMatrixFunMdl lists methods, calls JSON-RPC, serves split-screen objects and reads product
// definitions. Their other operations answer as a device without the
// function would (NET_UNSUPPORTED).
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>
#include <list>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CManager;
class IPDU;

namespace qxcore {
// The negative module result of NET_UNSUPPORTED.
constexpr int kUnsupported = static_cast<int>(NET_UNSUPPORTED);
}  // namespace qxcore

// Base of the modules that only need the manager and answer the three
// life-cycle calls.
class CCoreModuleShell {
public:
    explicit CCoreModuleShell(CManager* manager) : m_pManager(manager) {}
    virtual ~CCoreModuleShell() = default;
    CCoreModuleShell(const CCoreModuleShell&) = delete;
    CCoreModuleShell& operator=(const CCoreModuleShell&) = delete;
    int Init() { return 0; }
    int Uninit() { return 0; }
    int CloseChannelOfDevice(afk_device_s*) { return 0; }

protected:
    CManager* m_pManager;
};

// Binary device configuration (netsdk/config), with the manager as its host.
#include "netsdk/config/DevConfig.h"

class CManager;
std::unique_ptr<IDevConfigHost> MakeDevConfigHost(CManager* manager);

// The LAN device search (netsdk/config).
#include "netsdk/config/DevLanSearch.h"
#include "netsdk/config/ConfigRegistries.h"

// Extended device configuration: media sessions and the newer settings.
class CDevConfigEx : public CCoreModuleShell {
public:
    // The registries' attachments are detached with the requests below.
    explicit CDevConfigEx(CManager* manager);
    // Ends a network-storage write-result subscription ("NetStorage.detachWriteInfo",
    // then "NetStorage.destroy" when the device lists it) or a SCADA alarm
    // subscription ("SCADA.alarmDetach") on the attachment's device and object;
    // the requests go without waiting for an answer (DevConfigDetach.cpp).
    // 0, or NET_INVALID_HANDLE for a null attachment.
    static int DoNetStorageDetachWriteInfo(CNetStorageAttachWriteInfo* info);
    static int DoSCADADetachAlarmInfo(CSCADAAlarmInfo* info);
    // Releases the per-device registries (and, Uninit, ends a running LAN search).
    int Init() { return Uninit(); }
    int Uninit();
    int CloseChannelOfDevice(afk_device_s* device) { return m_registries.CloseChannelOfDevice(device); }
    CConfigRegistries& Registries() { return m_registries; }
    // Fills the address, port and connection id of a media session: newer
    // devices are asked, older ones served from their kept description
    // (DevSession.cpp). 0 or a negative SDK code.
    int SetupSession(afk_device_s* device, int channel, afk_connect_param_t* param, int streamType);
    // Tells a newer device that the session is over; the device's answer.
    int DestroySession(afk_device_s* device, uint32_t connectionId);
    // The value of `key` in a "Key:value" reply, as CTextConfig reads it.
    static int GetValueFormNewPacket(const char* text, const char* key, char* value, int size);
    int GetDevNewConfig(afk_device_s*, uint32_t command, int channel, void* buffer, uint32_t size,
                        uint32_t* returned, int waitMs);
    int SetDevNewConfig(afk_device_s*, uint32_t command, int channel, void* buffer, uint32_t size, int waitMs);
    int GetDevCaps(afk_device_s*, int type, void* in, void* out, int waitMs);
    int GetMulticastAddr(afk_device_s*, void* description);
    int GetUdpPort(afk_device_s*, void* description);
    LLONG StartSearchDevice(fSearchDevicesCB callback, void* user, const char* localIp);
    int StopSearchDevice(LLONG handle);

private:
    int AskSession(afk_device_s* device, int channel, afk_connect_param_t* param, int streamType, int waitMs);
    int KeptSession(afk_device_s* device, int channel, afk_connect_param_t* param, int streamType);
    CLanSearch m_lanSearch;
    CConfigRegistries m_registries;
};

// Configuration by name (netsdk/config), with the manager as its host.
#include "netsdk/config/DevNewConfig.h"
std::unique_ptr<INewConfigHost> MakeNewConfigHost(CManager* manager);

// Device control (the dispatcher's route table in DevControlRoutes.cpp; the
// door and video-talk-phone members in DevControlDoor.cpp, the storage and
// burner members in DevControlStorage.cpp, the subscription lists in
// DevControlLists.h).
struct tagNET_CTRL_ACCESS_OPEN;
struct tagNET_CTRL_VTP_DISCONNECT;
struct tagNET_CTRL_VTP_DIVERTACK;
struct tagNET_GET_VTP_CALLSTATE;
struct _CTRL_SPARE_DISK_INFO_A;
struct tagNET_CTRL_BURNERDOOR;
struct tagNET_DEVSTATE_BURNERDOOR;
struct tagNET_DEVSTATE_DATA_CHECK;
struct tagNET_CTRL_MULTIPLAYBACK_CHANNALES;
struct tagNET_CTRL_RAINBRUSH_MOVEONCE;
struct tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY;
struct tagNET_CTRL_RAINBRUSH_STOPMOVE;
struct CDevControlLists;
struct CSubscriptionRecord;
class CPosTradeAttachInfo;
class CVTPCallStateAttachInfo;
class CDevControl : public CCoreModuleShell {
public:
    explicit CDevControl(CManager* manager);
    ~CDevControl() override;
    int Init() { return 0; }
    // Ends every subscription (call state: detach and destroy sent); 0, or -1
    // when a channel would not close.
    int Uninit();
    // Ends the subscriptions of one device.
    int CloseChannelOfDevice(afk_device_s* device);
    int ControlDevice(afk_device_s*, int type, void* param, int waitMs);
    // The control types of the dispatcher's routes: one range per row, its
    // first and last type.
    struct RouteKey {
        _CtrlType first;
        _CtrlType last;
    };
    static std::vector<RouteKey> RouteKeys();

    // Doors (254) and video-talk phones (423, 427, state 5487, the call-state
    // subscription): 0 or a negative SDK code.
    int AccessControlOpenEx(afk_device_s*, tagNET_CTRL_ACCESS_OPEN* param, int waitMs);
    int AccessControlOpen(afk_device_s*, tagNET_CTRL_ACCESS_OPEN* param, int waitMs);
    int AccessControlOpenForSpecialVTO(afk_device_s*, tagNET_CTRL_ACCESS_OPEN* param, int waitMs);
    int GetDeviceClass(afk_device_s*, std::string& deviceClass, const char* target, int waitMs);
    int VideoTalkPhoneDisconnect(afk_device_s*, const tagNET_CTRL_VTP_DISCONNECT* param, int waitMs);
    int VideoTalkPhoneDivertAck(afk_device_s*, const tagNET_CTRL_VTP_DIVERTACK* param, int waitMs);
    int GetVieoTalkPhoneCallState(afk_device_s*, tagNET_GET_VTP_CALLSTATE* param, int waitMs);

    // Storage devices and burners (225 on devices listing the hot spare,
    // 231 to 235): 0 or a negative SDK code.
    bool ListsHotSpare(afk_device_s*, int waitMs);
    int SetHotSpares(afk_device_s*, const _CTRL_SPARE_DISK_INFO_A* param, int waitMs);
    int StorageControl(afk_device_s*, int type, const void* param, int waitMs);
    int BurnerDoor(afk_device_s*, int type, tagNET_CTRL_BURNERDOOR* param, int waitMs);
    // The burner states of the device-state query: the tray and the data
    // check of the named burner; 0 or a negative SDK code.
    int QueryBurnerDoor(afk_device_s*, tagNET_DEVSTATE_BURNERDOOR* state, int waitMs);
    int QueryBurnerDataCheck(afk_device_s*, tagNET_DEVSTATE_DATA_CHECK* check, int waitMs);
    // The vehicle Wi-Fi setups (210, 211, 226, 227) of tagQX_CTRL_VEHICLE_WIFI.
    int VehicleWifi(afk_device_s*, int type, const void* param, int waitMs);
    // The backup stop (209) and the backup device's format (221) of a device name.
    int BackupSetup(afk_device_s*, int type, const void* param, int waitMs);
    // The backup option queries (203): the option list, then the option the
    // parameter's first byte names; the last query's result.
    int BackupOptionQueries(afk_device_s*, const void* param, int waitMs);
    // A batch of time spans for a backup device (208, tagQX_CTRL_TIME_SPAN_BATCH).
    int TimeSpanBatch(afk_device_s*, const void* param, int waitMs);
    // The channels a multi-channel playback shows (241).
    int ChangeMultiPlaybackChannels(afk_device_s*, const tagNET_CTRL_MULTIPLAYBACK_CHANNALES* param, int waitMs);
    // Video analysis (238, 239) and the rain brush (428 to 430).
    int VideoAnalyse(afk_device_s*, int type, const void* param, int waitMs);
    // The rain brush moves without an object (428, 429, 430).
    int RainBrushMoveOnce(afk_device_s*, const tagNET_CTRL_RAINBRUSH_MOVEONCE* param, int waitMs);
    int RainBrushMoveContinuously(afk_device_s*, const tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY* param, int waitMs);
    int RainBrushStopMove(afk_device_s*, const tagNET_CTRL_RAINBRUSH_STOPMOVE* param, int waitMs);
    // Record sets (256 to 259, 432; state 344): 0 or a negative SDK code.
    // OperateRecordSet calls the member of the first row of arRecordSetFnList
    // with its type (a zero handle NET_INVALID_HANDLE, a type without a row
    // NET_ILLEGAL_PARAM).
    int OperateRecordSet(afk_device_s*, int type, void* param, int waitMs);
    struct RecordSetFn {
        int32_t type;
        int (CDevControl::*fn)(afk_device_s*, void* param, int waitMs);
    };
    static const RecordSetFn arRecordSetFnList[5];
    int RecordSetInsert(afk_device_s*, void* param, int waitMs);
    int RecordSetUpdate(afk_device_s*, void* param, int waitMs);
    int RecordSetRemove(afk_device_s*, void* param, int waitMs);
    int RecordSetClear(afk_device_s*, void* param, int waitMs);
    int RecordSetImport(afk_device_s*, void* param, int waitMs);
    int RecordSetGet(afk_device_s*, char* pBuf, int nBufLen, int* pRetLen, int waitMs);
    // The alarm bell (252 start, 253 stop), air conditioners (401 to 406 and
    // their state) and infrared keys (249), DevControlHome.cpp.
    int CtrlAlarmBell(afk_device_s*, int type, const void* param, int waitMs);
    // OperateAircondition calls the member of the first row of
    // arAirConditionFnList with its type (401 to 406), as OperateRecordSet.
    int OperateAircondition(afk_device_s*, int type, const void* param, int waitMs);
    struct AirConditionFn {
        int32_t type;
        int (CDevControl::*fn)(afk_device_s*, const void* param, int waitMs);
    };
    static const AirConditionFn arAirConditionFnList[6];
    int AirConditionOpen(afk_device_s*, const void* param, int waitMs);
    int AirConditionClose(afk_device_s*, const void* param, int waitMs);
    int AirConditionSetTemperature(afk_device_s*, const void* param, int waitMs);
    int AirConditionAdjustTemperature(afk_device_s*, const void* param, int waitMs);
    int AirConditionSetMode(afk_device_s*, const void* param, int waitMs);
    int AirConditionSetWindMode(afk_device_s*, const void* param, int waitMs);
    int GetAirconditionState(afk_device_s*, char* buffer, int length, int* returned, int waitMs);
    int ControlInfrared(afk_device_s*, const void* param, int waitMs);
    // The external devices (tagNET_EXTERNAL_DEVICE at the first one's dwSize);
    // the number written in `entries`.
    int GetSmartHomeDevices(afk_device_s*, char* buffer, int length, int* entries, int waitMs);
    // Barriers (262 forbid opening, 263 open, 412 close) and the lanes' order
    // states (413), DevControlTraffic.cpp.
    int Strobe(afk_device_s*, int type, const void* param, int waitMs);
    // An audio file played (250; "Busy" 0x800001FF, another status -1) and the
    // playing stopped (251 plain, 411 extended), DevControlHome.cpp.
    int StartPlayAudio(afk_device_s*, const void* param, int waitMs);
    int StopPlayAudio(afk_device_s*, int waitMs, bool ex);
    int SetOrderState(afk_device_s*, const void* param, int waitMs);
    // The collection channel count (state 85, tagNET_GET_COMM_COUNT) and the
    // analog sensor types (state 5473, tagNET_SENSOR_LIST), read whole into
    // the caller's record; an alarm event acknowledged (431) and
    // configurations restored to their defaults (407), DevControlAlarm.cpp.
    int getCommCount(afk_device_s*, char* buffer, int length, int* returned, int waitMs);
    int getSensorList(afk_device_s*, char* buffer, int length, int* returned, int waitMs);
    int AlarmAck(afk_device_s*, const void* param, int waitMs);
    int RestoreConfigFile(afk_device_s*, const void* param, int waitMs);
    // Prompt items played (410; the status as StartPlayAudio's) and the
    // device's audio files updated (424).
    int StartPlayAudioEx(afk_device_s*, const void* param, int waitMs);
    int SpeakUpdateFiles(afk_device_s*, const void* param, int waitMs);
    // Parking controllers: the LED display (417), IC cards imported (418) and
    // synchronised (419), the free spaces shown (422), DevControlParking.cpp.
    int ParkingControl(afk_device_s*, int type, const void* param, int waitMs);
    // Power sequencers (242 open, 243 close, 244 open all, 245 close all),
    // projectors (246 rise, 247 fall, 248 stop) and the matrix's switch
    // schemes (425 save, 426 restore), DevControlPeripheral.cpp.
    int ControlSequencePower(afk_device_s*, int type, const void* param, int waitMs);
    int ControlProjector(afk_device_s*, int type, const void* param, int waitMs);
    int MatrixSwitch(afk_device_s*, int type, const void* param, int waitMs);

    // The control types above by their own names, each the member its route
    // calls with its type.
    int ForbidOpenStrobe(afk_device_s* d, const void* param, int waitMs) { return Strobe(d, 262, param, waitMs); }
    int OpenStrobe(afk_device_s* d, const void* param, int waitMs) { return Strobe(d, 263, param, waitMs); }
    int CloseStrobe(afk_device_s* d, const void* param, int waitMs) { return Strobe(d, 412, param, waitMs); }
    int ECKLEDSet(afk_device_s* d, const void* param, int waitMs) { return ParkingControl(d, 417, param, waitMs); }
    int ECKICardImport(afk_device_s* d, const void* param, int waitMs) { return ParkingControl(d, 418, param, waitMs); }
    int ECKSyncICard(afk_device_s* d, const void* param, int waitMs) { return ParkingControl(d, 419, param, waitMs); }
    int ECKSetParkInfo(afk_device_s* d, const void* param, int waitMs) { return ParkingControl(d, 422, param, waitMs); }
    int MatrixSaveSwitch(afk_device_s* d, const void* param, int waitMs) { return MatrixSwitch(d, 425, param, waitMs); }
    int MatrixRestoreSwitch(afk_device_s* d, const void* param, int waitMs) { return MatrixSwitch(d, 426, param, waitMs); }
    // The device's disk index of the caller's disk number (system
    // information 2), or -1 (no such disk, a failed query, a reply in no
    // known layout).
    int QueryDiskIndex(afk_device_s*, int disk);
    // The burner list (_QX_BURNING_DEVINFO).
    int QueryBurnerDevices(afk_device_s*, void* list, int length, int waitMs);
    // The attach handle, or 0 with the calling thread's last error set.
    LLONG VideoTalkPhoneCallStateAttach(afk_device_s*, const tagNET_IN_VTP_CALL_STATE_ATTACH* in,
                                        tagNET_OUT_VTP_CALL_STATE_ATTACH* out, int waitMs);
    int VideoTalkPhoneCallStateDetach(LLONG handle);
    // Sends the closing requests of a call-state subscription (detach, then
    // the object's destroy), without waiting; NET_INVALID_HANDLE for null.
    static int DoVideoTalkPhoneCallState(CVTPCallStateAttachInfo* record);

    // Ending one subscription of the other kinds: 1 when it was found and
    // ended (its closing requests sent, not waited for), else 0 with the last
    // error set (NET_INVALID_HANDLE; a zero upload handle NET_ILLEGAL_PARAM).
    // Nothing in this system makes these kinds yet. A POS record gets
    // "POS.detachData" (not waited for); null gives NET_INVALID_HANDLE.
    int StopUploadFileBurned(LLONG handle);
    int DetachBurnState(LLONG handle);
    int DetachCameraState(LLONG handle);
    int DetachPtzViewRangeState(LLONG handle);
    int DetachPTZStatusProc(LLONG handle);
    int DetachCAN(LLONG handle);
    int DetachBusState(LLONG handle);
    int DetachDevComm(LLONG handle);
    int DoPosTradeInfo(CPosTradeAttachInfo* record);

    // Test seam: adds a record to list `kind` (0 to 12, not 11) and counts a
    // list's records.
    void AddSubscription(int kind, CSubscriptionRecord* record);
    std::size_t SubscriptionCount(int kind) const;

private:
    int detachOther(int kind, LLONG handle, uint32_t zeroHandleError);
    std::unique_ptr<CDevControlLists> m_lists;
};

// Matrix functions and the JSON-RPC call services the core's JSON road uses.
struct QXCameraInfo;
struct QXComposite;
struct tagNET_CTRL_MONITORWALL_TVINFO;
struct tagQX_POWER_STATUS;
struct tagQX_PRODUCTION_DEFNITION;
struct tagNET_CHN_COUNT_INFO;
namespace qxcore {
class CAsynCallInfo;
}
// How a split object is made: nType 1 by the composite id, any other value
// by the channel (a composite channel then by its composite id).
struct SPLIT_INSTANCE_PARAM {
    int nType;
    int nChannel;
    const char* pszCompositeID;
};
class CMatrixFunMdl : public CCoreModuleShell {
public:
    explicit CMatrixFunMdl(CManager* manager);
    ~CMatrixFunMdl() override;
    int Init() { return 0; }
    // Ends every tour attachment left in the registries (detach not waited
    // for, then the object's destroy); nothing is sent for empty registries.
    int Uninit();
    int CloseChannelOfDevice(afk_device_s* device);
    // Whether the device lists the method (the device's method list,
    // information type 88).
    bool IsMethodSupported(afk_device_s* device, const char* method, int waitMs);
    // One blocking JSON-RPC exchange: the request text out, the reply text in.
    // Sends the request's text over a JSON channel of the device and reads
    // the reply into the request; 0 or a negative SDK code.
    int BlockCommunicate(afk_device_s* device, IPDU& request, uint32_t sequence, int waitMs);

    // --- device queries (MatrixDevice.cpp) ---
    // The picture-in-picture channels of the named definition.
    int QueryProductionDefinition(afk_device_s*, const char* name, std::vector<int>& channels, int waitMs);
    // The whole product definition into the caller's structure (as far as its
    // dwSize reaches); a decoder device (types 26 and 51) adds its decoder
    // description and takes its TV outputs as the video outputs.
    int QueryProductionDefinition(afk_device_s*, tagQX_PRODUCTION_DEFNITION* out, int waitMs);
    // The composite channels of the enabled monitor walls, numbered after
    // the video outputs (whose count the device keeps after the first
    // query); the table is kept in the device for IsCompositeChannel.
    int GetCompositeChannels(afk_device_s*, std::list<QXComposite>& out, int waitMs);
    // The same as tagQX_COMPOSITE_CHANNEL records stepped by the dwSize of
    // the buffer's first element; *returned = bytes written.
    int QueryCompositeChannels(afk_device_s*, char* buffer, int length, int* returned, int waitMs);
    // Whether the device's kept composite table lists the channel (its id
    // into `compositeId` when given). Sends nothing.
    bool IsCompositeChannel(afk_device_s*, int channel, std::string* compositeId);
    // The cameras in reply order, at most 8192 of them.
    int LogicDeviceGetCameraAll(afk_device_s*, std::vector<QXCameraInfo>& cameras, int waitMs);
    int MatrixGetCameraAll(afk_device_s*, const tagQX_IN_MATRIX_GET_CAMERAS*, tagQX_OUT_MATRIX_GET_CAMERAS*,
                           int waitMs);
    // The video input or output channel counts of the logic-device manager
    // (NET_UNSUPPORTED when the device does not list the method).
    int GetVideoChannelCounts(afk_device_s*, bool outputs, tagNET_CHN_COUNT_INFO* out, int waitMs);

    // --- split objects (MatrixSplit.cpp) ---
    // A null device gives NET_INVALID_HANDLE; a tour call checks its method
    // (NET_UNSUPPORTED) before anything is sent. The tour calls work on
    // `object`, or, when it is 0, on an object of their own made for the
    // channel and destroyed after the call; the flags are written only on
    // success. 0 or a negative SDK code.
    int SplitInstance(afk_device_s* device, const SPLIT_INSTANCE_PARAM& param, uint32_t& object, int waitMs);
    int SplitInstance(afk_device_s* device, int channel, uint32_t& object, int waitMs);
    int SplitDestroy(afk_device_s* device, uint32_t object, int waitMs);
    int SplitEnableTour(afk_device_s* device, int channel, bool enable, uint32_t object, int waitMs);
    int SplitIsTourEnabled(afk_device_s* device, int channel, bool& enabled, uint32_t object, int waitMs);
    int SplitIsTourStarted(afk_device_s* device, int channel, bool& running, uint32_t object, int waitMs);

    // --- remote objects, monitor walls and power (MatrixWall.cpp) ---
    int FaceBoardInstance(afk_device_s* device, uint32_t& object, int waitMs);
    int FaceBoardDestroy(afk_device_s* device, uint32_t object, int waitMs);
    int MonitorWallInstance(afk_device_s* device, uint32_t wall, uint32_t& object, int waitMs);
    int MonitorWallDestroy(afk_device_s* device, uint32_t object, int waitMs);
    int VideoInputInstance(afk_device_s* device, int channel, uint32_t& object, int waitMs);
    int VideoInputDestroy(afk_device_s* device, uint32_t object, int waitMs);
    // A storage device's object by the device's name, and its end.
    int StorageDevInstance(afk_device_s* device, const char* storageName, uint32_t& object, int waitMs);
    int StorageDevDestroy(afk_device_s* device, uint32_t object, int waitMs);
    // The screen information of a wall: set sends nothing for a negative
    // wall number (NET_ILLEGAL_PARAM); get fills the caller's structure only
    // on success.
    int MonitorWallSetTVInfo(afk_device_s* device, const tagNET_CTRL_MONITORWALL_TVINFO* info, int waitMs);
    int MonitorWallGetTVInfo(afk_device_s* device, tagNET_CTRL_MONITORWALL_TVINFO* info, int waitMs);
    // The power supplies and batteries (at most 16 of each).
    int GetPowerStatus(afk_device_s* device, tagQX_POWER_STATUS* status, int waitMs);

    // Ending one tour attachment: its detach without waiting, then its
    // object's destroy. NET_INVALID_HANDLE for null.
    static int DoDetachSplitTour(qxcore::CAsynCallInfo* record);
    static int DoDetachMonitorWallTour(qxcore::CAsynCallInfo* record);
    // Test seam: adds an attachment (split true: the split-tour registry);
    // the module owns it from now on.
    void AddTourAttachment(bool split, qxcore::CAsynCallInfo* record);

private:
    struct Registries;
    std::unique_ptr<Registries> m_registries;
};

// The special modules and their subscription registries.
#include "netsdk/core/SpecialModules.h"
// Burning: the device's number of burn sessions (0 or a negative SDK code;
// `num` written only on success). Its subscription registries hold nothing
// here: nothing makes a burn subscription, upload or session yet.
// The records of the burning module's registries (netsdk/core/BurnRecords.h).
struct BurnSessionInfo;
class CBurnAttachStateInfo;
class CBurnAttachCaseInfo;
class CBurnFileUploadInfo;

// The burning module: the burn-session count of a recorder, and four
// registries of a device's burn activities that are ended on the device
// when it is logged out (CloseChannelOfDevice) or the SDK shuts down
// (Uninit). Each registry owns its records.
class CBurn : public CCoreModuleShell {
public:
    explicit CBurn(CManager* manager);
    ~CBurn() override;
    int Init() { return 0; }
    // Ends and frees every record: state subscriptions, case subscriptions,
    // uploads, then sessions. 0.
    int Uninit();
    // The same for the records of one device; the others stay in order. 0.
    int CloseChannelOfDevice(afk_device_s* device);
    int GetBurnSessionNum(afk_device_s* device, int& num, int waitMs);

    // Where the operations that make them keep their records.
    void AddBurnSession(std::unique_ptr<BurnSessionInfo> record);
    void AddAttachState(std::unique_ptr<CBurnAttachStateInfo> record);
    void AddAttachCase(std::unique_ptr<CBurnAttachCaseInfo> record);
    void AddUploadFile(std::unique_ptr<CBurnFileUploadInfo> record);
    std::size_t RecordCount() const;

    // Ending one record on the device, without waiting for its answer;
    // NET_INVALID_HANDLE for null, otherwise 0 whatever the device says.
    static int DoDetachState(CBurnAttachStateInfo* record);
    static int DoDetachCase(CBurnAttachCaseInfo* record);
    static int DoStopUploadFileBurned(CBurnFileUploadInfo* record);
    static int DoStopBurnSession(BurnSessionInfo* record);

private:
    int EndRecords(afk_device_s* only);

    // The four registries, each with its own reader/writer lock.
    std::list<std::unique_ptr<BurnSessionInfo>> m_lstBurnSession;
    mutable std::shared_mutex m_csBurnSession;
    std::list<std::unique_ptr<CBurnAttachStateInfo>> m_lstAttachState;
    mutable std::shared_mutex m_csAttachState;
    std::list<std::unique_ptr<CBurnAttachCaseInfo>> m_lstAttachCase;
    mutable std::shared_mutex m_csAttachCase;
    std::list<std::unique_ptr<CBurnFileUploadInfo>> m_lstUploadFile;
    mutable std::shared_mutex m_csUploadFile;
};

// Record query, playback and download.
#include "netsdk/core/SearchRecordAndPlayBack.h"

// Alarm listening and alarm-host controls.
#include "netsdk/core/AlarmDeal.h"

// Media file find.
#include "netsdk/core/FileOPerate.h"
