// The ends of the subscriptions the extended configuration module keeps in
// its registries: the detach requests go out without waiting for an answer.
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/requests/ReqAttachDetach.h"

namespace {

// JsonRpcCall's wait that sends without reading an answer.
constexpr int kNoAnswer = -1;
// The manager's request wait, for the method list.
constexpr int kRequestWait = 0;

// The detach request with the attachment's object id, sent without waiting.
void SendDetach(const CRemoteAttachment& info, IREQ& request)
{
    request.SetRequestInfo(qxcore::GetReqPublicParam(info.device, info.objectId, ChannelKind::JsonCallEx));
    qxcore::JsonRpcCall(info.device, &request, kNoAnswer);
}

}  // namespace

CDevConfigEx::CDevConfigEx(CManager* manager) : CCoreModuleShell(manager)
{
    m_registries.SetDetach(&CDevConfigEx::DoNetStorageDetachWriteInfo, &CDevConfigEx::DoSCADADetachAlarmInfo);
}

int CDevConfigEx::DoNetStorageDetachWriteInfo(CNetStorageAttachWriteInfo* info)
{
    if (info == nullptr) return static_cast<int>(NET_INVALID_HANDLE);
    CReqNetStorageDetachWriteInfo detach;
    SendDetach(*info, detach);
    // The storage object goes with the subscription, when the device offers
    // its destruction: the scoped object sends it as it ends.
    CReqNetStorageDestroy destroy;
    qxcore::CRpcObject storage(info->device, nullptr, &destroy, kRequestWait, true, nullptr);
    storage.m_objectId = info->objectId;
    return 0;
}

int CDevConfigEx::DoSCADADetachAlarmInfo(CSCADAAlarmInfo* info)
{
    if (info == nullptr) return static_cast<int>(NET_INVALID_HANDLE);
    CReqSCADAAlarmDetach detach;
    SendDetach(*info, detach);
    return 0;
}
