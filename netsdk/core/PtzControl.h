// The JSON-RPC road of PTZ control: a remote PTZ object is made on the
// device for the channel, one request is sent on it and the object is
// destroyed again. Stateless; made on the stack for one call.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>

#include "netsdk/include/qxnetsdk_requests.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CManager;
class IPDU;

class CReqPtzControl {
public:
    explicit CReqPtzControl(CManager* manager) : m_pManager(manager) {}

    // Each: 0, a negative SDK code, or -1 when the device does not list the
    // method (nothing is sent then).
    int PTZControl_MoveAbsolutely(afk_device_s* device, int channel, tagPTZ_Control_Absolutely* in, int waitMs);
    int PTZControl_MoveContinuesly(afk_device_s* device, int channel, tagPTZ_Control_Continuously* in, int waitMs);
    int PTZControl_GotoPreset(afk_device_s* device, int channel, tagPTZ_Control_GotoPreset* in, int waitMs);
    int PTZControl_RemovePreset(afk_device_s* device, int channel, tagPTZ_Control_RemovePreset* in, int waitMs);
    int PTZControl_SetViewRange(afk_device_s* device, int channel, tagPTZ_VIEW_RANGE_INFO* in, int waitMs);
    int PTZControl_FocusAbsolutely(afk_device_s* device, int channel, tagPTZ_Focus_Absolutely* in, int waitMs);
    int PTZControl_SetPreset(afk_device_s* device, int channel, tagNET_PTZ_PRESET* in, int waitMs);
    int PTZControl_FishEyeEptz(afk_device_s* device, int channel, void* in, int waitMs);
    // The reading operations: the channel's PTZ status, and its preset list
    // into the caller's list (NET_UNSUPPORTED when the device does not list
    // "ptz.getPresets").
    int PTZControl_GetStatus(afk_device_s* device, int channel, QX_PTZ_LOCATION_INFO* out, int waitMs);
    int PTZControl_GetPresetList(afk_device_s* device, int channel, tagNET_PTZ_PRESET_LIST* out, int waitMs);

    int ptzControlInstance(afk_device_s* device, int channel, uint32_t& object, int waitMs);
    int ptzControlDestroy(afk_device_s* device, uint32_t object, int waitMs);

private:
    int Exchange(afk_device_s* device, IPDU& request, uint32_t sequence, int waitMs);
    template <typename Build>
    int Run(afk_device_s* device, int channel, const char* method, const void* in, int waitMs, const char* failText,
            Build build);
    // Run with one request of type Request filled from in.
    template <typename Request, typename In>
    int Send(afk_device_s* device, int channel, const char* method, In* in, int waitMs, const char* failText);

    CManager* m_pManager;
};
