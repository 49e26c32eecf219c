// Device control's barrier (strobe) and parking-lane controls: 262 forbid
// opening, 263 open for a plate, 412 close, each on a "trafficSnap" object
// made for the camera channel and destroyed afterwards (without waiting,
// whatever the action gave; a refused object sends neither); 413 the lanes'
// order states.
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ReqTraffic.h"

namespace {

int trafficCode(uint32_t c) { return static_cast<int>(c); }

uint32_t trafficSize(const void* param)
{
    uint32_t size = 0;
    if (param != nullptr) std::memcpy(&size, param, sizeof size);
    return size;
}

// The instance, the action filled by `fill` with the object's header, the
// destroy: the action's result or the instance's error.
template <typename Fill>
int onTrafficSnap(afk_device_s* device, int channel, IREQ& action, int waitMs, Fill fill)
{
    CReqTrafficSnapInstance instance;
    instance.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx), static_cast<uint32_t>(channel));
    const int made = qxcore::JsonRpcCall(device, &instance, waitMs);
    if (made != 0) return made;
    if (instance.m_object == 0) return trafficCode(NET_ERROR_GET_INSTANCE);
    fill(qxcore::GetReqPublicParam(device, instance.m_object, ChannelKind::JsonCallEx));
    const int r = qxcore::JsonRpcCall(device, &action, waitMs);
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, instance.m_object, ChannelKind::JsonCallEx);
    CReqTrafficSnapDestroy destroy(p.nSessionID, p.nRequestID, p.nObjectID);
    SendWithoutAnswer(device, destroy, p.nRequestID);  // not waited for
    return r;
}

}  // namespace

int CDevControl::Strobe(afk_device_s* device, int type, const void* param, int waitMs)
{
    if (device == nullptr) return trafficCode(NET_INVALID_HANDLE);
    if (param == nullptr) return trafficCode(NET_ILLEGAL_PARAM);
    if (trafficSize(param) == 0) return trafficCode(type == 412 ? NET_ERROR_INVALID_DWSIZE : NET_ILLEGAL_PARAM);
    if (type == 263) {
        CReqOpenStrobe open;
        if (!qxcore::IsMethodSupported(device, open.m_method, waitMs)) return trafficCode(NET_UNSUPPORTED);
        tagNET_CTRL_OPEN_STROBE copy{};
        copy.dwSize = sizeof copy;
        CReqOpenStrobe::InterfaceParamConvert(static_cast<const tagNET_CTRL_OPEN_STROBE*>(param), &copy);
        return onTrafficSnap(device, copy.nChannelID, open, waitMs,
                             [&](const tagReqPublicParam& p) { open.SetRequestInfo(p, copy.szPlateNumber); });
    }
    if (type == 262) {
        CReqForbidOpenStrobe forbid;
        if (!qxcore::IsMethodSupported(device, forbid.m_method, waitMs)) return trafficCode(NET_UNSUPPORTED);
        tagNET_CTRL_FORBID_OPEN_STROBE copy{sizeof copy, 0, 0};
        CReqForbidOpenStrobe::InterfaceParamConvert(static_cast<const tagNET_CTRL_FORBID_OPEN_STROBE*>(param), &copy);
        return onTrafficSnap(device, copy.nChannelID, forbid, waitMs,
                             [&](const tagReqPublicParam& p) { forbid.SetRequestInfo(p, copy.nForbidTime); });
    }
    CReqCloseStrobe close;
    if (!qxcore::IsMethodSupported(device, close.m_method, waitMs)) return trafficCode(NET_UNSUPPORTED);
    tagNET_CTRL_CLOSE_STROBE copy{sizeof copy, 0};
    CReqCloseStrobe::InterfaceParamConvert(static_cast<const tagNET_CTRL_CLOSE_STROBE*>(param), &copy);
    return onTrafficSnap(device, copy.nChannelID, close, waitMs,
                         [&](const tagReqPublicParam& p) { close.SetRequestInfo(p); });
}

int CDevControl::SetOrderState(afk_device_s* device, const void* param, int waitMs)
{
    if (device == nullptr) return trafficCode(NET_INVALID_HANDLE);
    if (param == nullptr) return trafficCode(NET_ILLEGAL_PARAM);
    if (trafficSize(param) == 0) return trafficCode(NET_ERROR_INVALID_DWSIZE);
    tagNET_CTRL_SET_ORDER_STATE copy{sizeof copy, nullptr, 0};
    CReqSetOrderState::InterfaceParamConvert(static_cast<const tagNET_CTRL_SET_ORDER_STATE*>(param), &copy);
    // The caller's entries, each read at its own size, into entries of ours.
    std::vector<tagNET_ORDER_STATE_INFO> entries;
    if (copy.nStateNum > 0 && copy.pstuStateInfo != nullptr) {
        const uint32_t stride = trafficSize(copy.pstuStateInfo);
        // A first entry of size 0 is refused: every entry read by that size
        // came out empty, and the device was told count times to set lane 0
        // to the empty state.
        if (stride == 0) return trafficCode(NET_ERROR_INVALID_DWSIZE);
        try {
            entries.resize(static_cast<std::size_t>(copy.nStateNum));
        } catch (const std::bad_alloc&) {
            return trafficCode(NET_SYSTEM_ERROR);
        }
        const auto* from = reinterpret_cast<const unsigned char*>(copy.pstuStateInfo);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            entries[i].dwSize = sizeof entries[i];
            CReqSetOrderState::InterfaceParamConvert(
                reinterpret_cast<const tagNET_ORDER_STATE_INFO*>(from + i * stride), &entries[i]);
        }
        copy.pstuStateInfo = entries.data();
    } else {
        copy.nStateNum = 0;
    }
    CReqSetOrderState request;
    if (!qxcore::IsMethodSupported(device, request.m_method, waitMs)) return trafficCode(NET_UNSUPPORTED);
    request.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx), &copy);
    return qxcore::JsonRpcCall(device, &request, waitMs);
}
