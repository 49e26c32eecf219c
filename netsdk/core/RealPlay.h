// Live view (single channels and the multi-picture preview) and the binary
// and JSON-RPC roads of PTZ control, with the repeat list that re-sends a
// held motion command until it is stopped.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/core/SmallModules.h"
#include "netsdk/include/qxnetsdk_api.h"

class CManager;

// One running live view. The handle is its channel.
struct st_Monitor_Info {
    std::atomic<afk_channel_s*> channel{nullptr};
    int32_t channelNo = 0;
    CQXVideoRender* render = nullptr;
    fRealDataCallBackEx dataCallback = nullptr;
    fRealPlayDisConnect disconnectCallback = nullptr;
    uint32_t dataFlags = 1;
    LLONG user = 0;
    uint32_t connectionId = 0;
    std::atomic<uint32_t> replyType{0};
    // The first answer. Every packet counts as an answer; only the first
    // one wakes the start (later packets see the flag and take no lock).
    std::mutex answerMutex;
    std::condition_variable answerCv;
    std::atomic<bool> answered{false};
};

struct PtzControl_Info {
    afk_device_s* device;
    afk_control_channel_param_s record;
    uint32_t startTick;
};

class CRealPlay {
public:
    explicit CRealPlay(CManager* manager);
    virtual ~CRealPlay();
    CRealPlay(const CRealPlay&) = delete;
    CRealPlay& operator=(const CRealPlay&) = delete;

    int Init();
    int Uninit();

    LLONG StartRealPlay(afk_device_s* device, int channel, void* window, int subType, fRealDataCallBackEx data,
                        fRealPlayDisConnect disconnect, LLONG user, int waitMs);
    LLONG StartMultiPlay(afk_device_s* device, int channel, void* window, int previewType, fRealDataCallBackEx data,
                         fRealPlayDisConnect disconnect, LLONG user, int waitMs);
    int StopRealPlay(LLONG handle);
    int CloseChannelOfDevice(afk_device_s* device);
    void SetMonitorConnectID(LLONG handle, uint32_t id, bool destroyOld);
    // A live view's connection was lost: its disconnect callback hears
    // event 2. False when the channel is no running live view.
    bool NotifyDisconnect(afk_channel_s* channel);
    std::size_t LiveViewCount();

    static int MonitorFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void* reserved,
                           void* user);

    // --- PTZ ---------------------------------------------------------------------
    int QXPTZControl(afk_device_s* device, int channel, uint32_t command, uint8_t p1, uint8_t p2, uint8_t p3,
                     bool stop, void* param);
    int QXPTZControlForJson(afk_device_s* device, int channel, uint32_t command, int p2, void* param);
    int StartPTZControlCommand(afk_device_s* device, const afk_control_channel_param_s& record, bool once,
                               bool fromTimer);
    int StopPTZControlCommand(afk_device_s* device, int channel);
    static void ptzcontrol_proc(void* module);
    void Process_ptzcontrol_proc();
    std::size_t RepeatCount();

private:
    int ProcessStopRealPlay(st_Monitor_Info& info);
    LLONG StartCommon(afk_device_s* device, int channel, void* window, bool multi, int subType, int pictures,
                      int firstChannel, fRealDataCallBackEx data, fRealPlayDisConnect disconnect, LLONG user,
                      int waitMs);
    // Sends one control packet; the per-channel gate keeps the packets of
    // one camera in the order they were decided.
    int SendControl(afk_device_s* device, const afk_control_channel_param_s& record);
    std::shared_ptr<std::mutex> Gate(afk_device_s* device, int channel);

    CManager* m_pManager;
    std::list<st_Monitor_Info*> m_lstMonitor;
    std::recursive_mutex m_csMonitor;

    std::list<PtzControl_Info*> m_lstPTZ;
    std::recursive_mutex m_csPTZ;
    std::map<std::pair<afk_device_s*, int>, std::shared_ptr<std::mutex>> m_gates;
    std::mutex m_csGates;
    CQXTimer m_timer;
    bool m_bTimerRunning = false;
};
