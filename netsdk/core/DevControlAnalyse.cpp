// Device control's video analysis (238 start, 239 stop on the channel's
// "devVideoAnalyse" object, which stays: ending it may end the analysis) and
// rain brush (428 one move, 429 continuous moves, 430 stop).
#include <cstring>

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_control.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqVideoAnalyse.h"

namespace {
int code(uint32_t c) { return static_cast<int>(c); }
}  // namespace

int CDevControl::VideoAnalyse(afk_device_s* device, int type, const void* param, int waitMs)
{
    constexpr int kStart = 238;
    if (param == nullptr) return code(NET_ILLEGAL_PARAM);
    tagNET_CTRL_START_VIDEO_ANALYSE copy{sizeof copy, 0};
    static const ParamConvert::Member kChannel[] = {ParamConvert::block(4, 4)};
    ParamConvert::Convert(param, &copy, kChannel);
    const uint32_t object =
        m_pManager->DevNewConfig().GetInstance(device, "devVideoAnalyse.factory.instance", copy.nChannel, waitMs);
    if (object == 0) return code(NET_ERROR_GET_INSTANCE);
    CReqVideoAnalyseStart start;
    CReqVideoAnalyseStop stop;
    IREQ& request = type == kStart ? static_cast<IREQ&>(start) : static_cast<IREQ&>(stop);
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs)) return code(NET_UNSUPPORTED);
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p);
    return m_pManager->MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
}

int CDevControl::RainBrush(afk_device_s* device, int type, const void* param, int waitMs)
{
    constexpr int kOnce = 428;
    constexpr int kContinuously = 429;
    uint32_t size = 0;
    if (param != nullptr) std::memcpy(&size, param, sizeof size);
    if (param == nullptr || size == 0) return code(NET_ILLEGAL_PARAM);
    const domain::Row& row = type == kOnce            ? domain::analyse::kMoveOnce
                             : type == kContinuously ? domain::analyse::kMoveContinuously
                                                      : domain::analyse::kStopMove;
    CReqRainBrush request(row, param);
    request.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx));
    return qxcore::JsonRpcCall(device, &request, waitMs);
}
