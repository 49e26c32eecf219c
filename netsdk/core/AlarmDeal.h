// Alarm listening and alarm-host controls of the SDK core (the module
// CAlarmDeal). Listening: a registry of listen tasks, one per device, that
// the manager's heartbeat advances one step per tick: create the device's
// event manager object, attach to its event stream, then the same for the
// position manager. Every notification is decoded and queued for the
// application's message callback.
//
// Event manager calls: the object itself, clearing (confirming) an alarm and
// notifying an event. Alarm host: the silent alarm, arming, bypass and
// sub-systems, and its states through one table over the state types.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_events.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CManager;

class CAlarmDeal {
public:
    explicit CAlarmDeal(CManager* manager) : m_pManager(manager) {}
    virtual ~CAlarmDeal();
    CAlarmDeal(const CAlarmDeal&) = delete;
    CAlarmDeal& operator=(const CAlarmDeal&) = delete;

    int Init() { return Uninit(); }
    int Uninit();
    int CloseChannelOfDevice(afk_device_s*) { return 0; }

    // --- listening ------------------------------------------------------------------
    // Registers a listen task for the device (no exported function does: an
    // application built on the core, or a test, does). 0, or the refusal
    // 0x80000178 when the device already has one.
    int StartListen(afk_device_s* device);
    // 0; NET_INVALID_HANDLE when no task belongs to the device.
    int StopListen(afk_device_s* device);
    // One step of every pending task (the heartbeat calls it every tick).
    void AllExecuteListen();
    // 1 and the event manager's object id when the device has a task.
    int GetEventIntanceByDevice(afk_device_s* device, uint32_t* objectId);
    // The state of a device's task (test and diagnostics): -1 none.
    int ListenState(afk_device_s* device);

    // --- event manager --------------------------------------------------------------
    int EventManagerInstance(afk_device_s* device, uint32_t* objectId, int waitMs);
    int EventManagerDestroy(afk_device_s* device, uint32_t objectId, int waitMs);
    // Clears (confirms) an alarm on the device, with the device password when
    // one is given: 0 or an SDK error code.
    int ConfirmEvent(afk_device_s* device, const tagNET_CTRL_CLEAR_ALARM* param, int waitMs);
    // Tells the device about a network alarm (12722) or a card record
    // (12686): 0 or an SDK error code.
    int NotifyEvent(afk_device_s* device, const tagNET_NOTIFY_EVENT_DATA* param, int waitMs);

    // --- alarm host ---------------------------------------------------------------------
    // Asks the device for its alarm input and output counts without waiting
    // (at login); the answers go into the device's kept counts, which the
    // count query then reads. 0, or NET_INVALID_HANDLE without a device.
    int GetAlarmChannelCountAsyn(afk_device_s* device);
    int SilentAlarmSet(afk_device_s* device, int waitMs);
    int QueryAlarmHostState(afk_device_s* device, int type, void* buffer, int length, int* outLength, int waitMs);
    int ControlAlarmHost(afk_device_s* device, int type, void* param, int waitMs);
    // The alarm-host controls (AlarmHostControls.cpp): arming (228 plain
    // __CTRL_ARM_DISARM_PARAM, 265 extended tagCTRL_ARM_DISARM_PARAM_EX whose
    // output part receives what a refusal names), bypass (255) and
    // sub-system activation (261). 0 or an SDK error code.
    int SetArmMode(afk_device_s* device, void* param, int waitMs);
    int SetArmModeEx(afk_device_s* device, void* param, int waitMs);
    int setBypassMode(afk_device_s* device, void* param, int waitMs);
    int setAlarmSubSystemActiveStatus(afk_device_s* device, void* param, int waitMs);
    // The alarm channel counts ("alarm.getAllInSlots", then the outputs when
    // listed; 0x80000190 when the inputs are not), the input-state word and
    // the input list (records at the stride of the first one's dwSize, the
    // number written in `entries`).
    int GetAlarmChannelCount(afk_device_s* device, tagNET_ALARM_CHANNEL_COUNT* counts, int waitMs);
    int GetAlarmInState(afk_device_s* device, uint32_t* state, int waitMs);
    int GetAlarmInChannels(afk_device_s* device, char* buffer, int length, int* entries, int waitMs);
    // The channel states (339, tagNET_CLIENT_ALARM_CHANNELS_STATE in `buffer`).
    int getChannelsState(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs);
    // The alarm keyboard count (340, tagNET_ALARMKEYBOARD_COUNT).
    int getAlarmKeyboardCount(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs);
    // The extension alarm channels (341, tagNET_EXALARMCHANNELS).
    int getExAlarmChannels(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs);
    // The bypass modes of chosen inputs (342, tagNET_DEVSTATE_GET_BYPASS).
    int getBypassMode(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs);
    // The activated defence areas (343, tagNET_ACTIVATEDEFENCEAREA).
    int getActivatedDefenceArea(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs);
    // The alarm object's inputs (5474, tagNET_ALARM_CHANNELS) and the analog
    // channels (5472, tagNET_ANALOGALARM_CHANNELS): records into the caller's
    // array at its first element's dwSize, at most its capacity.
    // AlarmHostLists.cpp.
    int getAlarmChannels(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs);
    int getAnalogAlarmChannels(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs);
    // Whether the caller's sub-system is active (5475).
    int getAlarmSubSystemActiveStatus(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs);
    // One analog sensor's reading (5486, tagNET_GET_ANALOGALARM_DATA).
    int GetAnalogAlarmData(afk_device_s* device, char* buffer, int length, int waitMs);

    struct __AFK_ASYN_LISTEN_DATA;

private:
    void releaseTask(__AFK_ASYN_LISTEN_DATA& task);
    void step(__AFK_ASYN_LISTEN_DATA& task);

    CManager* m_pManager;
    std::mutex m_csListen;
    std::list<std::shared_ptr<__AFK_ASYN_LISTEN_DATA>> m_tasks;
};
