// Device control's video analysis (238 start, 239 stop on the channel's
// "devVideoAnalyse" object, which stays: ending it may end the analysis) and
// rain brush (428 one move, 429 continuous moves, 430 stop).
#include <cstring>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_control.h"
#include "netsdk/requests/ReqVideoAnalyse.h"

namespace {
int code(uint32_t c) { return static_cast<int>(c); }
}  // namespace

int CDevControl::VideoAnalyse(afk_device_s* device, int type, const void* param, int waitMs)
{
    constexpr int kStart = 238;
    if (param == nullptr) return code(NET_ILLEGAL_PARAM);
    tagNET_CTRL_START_VIDEO_ANALYSE copy{sizeof copy, 0};
    if (type == kStart) {
        CReqVideoAnalyseStart::InterfaceParamConvert(static_cast<const tagNET_CTRL_START_VIDEO_ANALYSE*>(param), &copy);
    } else {
        tagNET_CTRL_STOP_VIDEO_ANALYSE stop{sizeof stop, 0};
        CReqVideoAnalyseStop::InterfaceParamConvert(static_cast<const tagNET_CTRL_STOP_VIDEO_ANALYSE*>(param), &stop);
        copy.nChannel = stop.nChannel;
    }
    const uint32_t object =
        m_pManager->DevNewConfig().GetInstance(device, "devVideoAnalyse.factory.instance", copy.nChannel, waitMs);
    if (object == 0) return code(NET_ERROR_GET_INSTANCE);
    CReqVideoAnalyseStart start;
    CReqVideoAnalyseStop stop;
    IREQ& request = type == kStart ? static_cast<IREQ&>(start) : static_cast<IREQ&>(stop);
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p);
    // The method check waits the manager's own time, not the caller's.
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, 0)) return code(NET_UNSUPPORTED);
    return m_pManager->MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
}

namespace {

// One rain-brush move: no object, the caller's record copied by its dwSize
// into a full one that the request writes.
template <typename Request, typename Record>
int rainBrushCall(afk_device_s* device, const Record* param, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (param == nullptr || param->dwSize == 0) return code(NET_ILLEGAL_PARAM);
    Record copy{};
    copy.dwSize = sizeof copy;
    Request::InterfaceParamConvert(param, &copy);
    Request request;
    request.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx), &copy);
    return qxcore::JsonRpcCall(device, &request, waitMs);
}

}  // namespace

int CDevControl::RainBrushMoveOnce(afk_device_s* device, const tagNET_CTRL_RAINBRUSH_MOVEONCE* param, int waitMs)
{
    return rainBrushCall<CReqRainBrushMoveOnce>(device, param, waitMs);
}

int CDevControl::RainBrushMoveContinuously(afk_device_s* device, const tagNET_CTRL_RAINBRUSH_MOVECONTINUOUSLY* param,
                                          int waitMs)
{
    return rainBrushCall<CReqRainBrushMoveContinuously>(device, param, waitMs);
}

int CDevControl::RainBrushStopMove(afk_device_s* device, const tagNET_CTRL_RAINBRUSH_STOPMOVE* param, int waitMs)
{
    return rainBrushCall<CReqRainBrushStopMove>(device, param, waitMs);
}
