/*
 * Runs one request on a remote object and returns that request's result. CallSequenceA creates and
 * destroys the object by its own exchanges, while CallSequenceB leaves both to a scoped CRpcObject
 * and can address a target. In both, fill runs after the default header is set, so it can add
 * input or replace the header.
 */
#include "netsdk/core/DomainCall.h"

#include "netsdk/core/CoreModules.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_vtp.h"

namespace qxcore {

namespace {
int code(uint32_t c) { return static_cast<int>(c); }

}  // namespace

int CallSequenceA(afk_device_s* device, IREQ& instance, IREQ& destroy, IREQ& work, const FillRequest& fill,
                  int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (!GetManager().MatrixFunMdl().IsMethodSupported(device, work.m_method, waitMs)) return code(NET_UNSUPPORTED);
    if (ObjectExchange(device, instance, 0, waitMs) < 0 || instance.m_object == 0) return code(NET_ERROR_GET_INSTANCE);
    const uint32_t object = instance.m_object;
    const tagReqPublicParam p = GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
    work.SetRequestInfo(p);
    if (fill) fill(p);
    // The exchange takes the request id without its low 8 bits: an id of 0x12A17 is passed as
    // 0x12A.
    const int r = GetManager().MatrixFunMdl().BlockCommunicate(device, work, p.nRequestID >> 8, waitMs);
    ObjectExchange(device, destroy, object, waitMs);  // whatever the work's result
    return r;
}

int CallSequenceB(afk_device_s* device, IREQ& instance, IREQ& destroy, IREQ& work, const FillRequest& fill,
                  int waitMs, const char* target, bool check)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    // The target is asked about first, so its error code wins when both checks would fail.
    if (check && target != nullptr && !IsMethodSupportedTarget(device, work.m_method, waitMs))
        return code(NET_ERROR_TARGET_UNSUPPORTED);
    if (check && !IsMethodSupported(device, work.m_method, waitMs, target)) return code(NET_UNSUPPORTED);
    // Both requests need their target before the CRpcObject is built, because the object id is
    // already read right after its construction.
    instance.SetTargetID(target);
    destroy.SetTargetID(target);
    CRpcObject object(device, &instance, &destroy, waitMs, true, target);
    if (object.m_objectId == 0) return code(NET_ERROR_GET_INSTANCE);
    work.SetTargetID(target);
    const tagReqPublicParam p = GetReqPublicParam(device, object.m_objectId, ChannelKind::JsonCallEx);
    work.SetRequestInfo(p);
    if (fill) fill(p);
    return JsonRpcCall(device, &work, waitMs);
}

}  // namespace qxcore
