// Device control's doors and video-talk phones: door opening (254), hang-up
// (423), divert answer (427), call state (state 5487) and the call-state
// subscription, plus the module's subscription lists and their teardown.
#include <cstring>
#include <new>
#include <strings.h>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DevControlLists.h"
#include "netsdk/core/DomainCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/SpecialModules.h"
#include "netsdk/requests/ReqAccessControl.h"
#include "netsdk/requests/ReqAlarmHostLists.h"
#include "netsdk/requests/ReqMatrix.h"
#include "netsdk/requests/ReqPtz.h"
#include "netsdk/requests/ReqPos.h"
#include "netsdk/requests/ReqStorage.h"
#include "netsdk/requests/ReqVideoTalkPhone.h"
#include "netsdk/transport/platform/SdkText.h"

namespace {

using Lists = CDevControlLists;
const char* const kSource = "DevControl";
int code(uint32_t c) { return static_cast<int>(c); }

// The null test comes first, so the manager is not asked about a null pointer. IsDeviceValid
// answers 0 for a device it accepts.
bool validDevice(CManager* manager, afk_device_s* device)
{
    return device != nullptr && manager->IsDeviceValid(device, 0) == 0;
}

// One request on a video-talk phone object of the caller's sub-class: the
// caller's record checked and copied into `copy`, then the object made, the
// request sent on it and the object destroyed. The target, where the record
// has one, goes with every step.
template <typename Param, typename Request>
int phoneObjectCall(afk_device_s* device, const Param* param, Param& copy, Request& work, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (param == nullptr) return code(NET_ILLEGAL_PARAM);
    // Can only follow the null check, as it reads the record. A zero size has its own code here,
    // so a caller can tell it from a missing record.
    if (param->dwSize == 0) return code(NET_ERROR_INVALID_DWSIZE);
    // The callers hand in a zeroed copy; its size is set here, before the conversion, so that they
    // need not do it.
    copy.dwSize = sizeof copy;
    Request::InterfaceParamConvert(param, &copy);
    const char* target = nullptr;
    // Decided at compile time: for a record type without szTargetID the assignment is not compiled
    // and the target stays null. Otherwise the pointer comes from `copy`, which belongs to the
    // caller of this helper and outlives the call.
    if constexpr (requires { copy.szTargetID; }) target = copy.szTargetID;
    CReqVTPInstance instance;
    // Set before the sequence starts, because making the object is its first step.
    instance.m_subClassID = copy.emSubClassID;
    CReqVTPDestroy destroy;
    return qxcore::CallSequenceB(
        device, instance, destroy, work, [&](const tagReqPublicParam& p) { work.SetRequestInfo(p, copy); }, waitMs,
        target);
}

// The channel kinds (and request-id bytes) of the requests that end a
// subscription.
constexpr auto kBurnerEndKind = static_cast<ChannelKind>(40);
constexpr auto kCameraEndKind = static_cast<ChannelKind>(41);
constexpr auto kViewRangeEndKind = static_cast<ChannelKind>(45);
constexpr auto kPtzStatusEndKind = static_cast<ChannelKind>(47);
constexpr auto kBusDetachKind = static_cast<ChannelKind>(57);

// Tells the device that a subscription ends, each request on the record's
// object with a request id of its own, without waiting for the answers: a
// burned-file upload is stopped or a burn-state subscription detached, then
// the drive object destroyed; a camera-state subscription detached and its
// logic-device object destroyed; a PTZ view-range or status subscription
// detached (naming the subscriber's procedure) and its PTZ object
// destroyed; a bus-state subscription detached (its id the bare sequence,
// on kind 57) and its bus object destroyed. CAN and comm-port data end
// without a word.
void sendEnding(int kind, const CSubscriptionRecord& record)
{
    afk_device_s* device = record.device;
    // Each call asks for a new header on the record's object, so a header must not be reused for a
    // second request.
    auto header = [&record](ChannelKind k) { return qxcore::GetReqPublicParam(record.device, record.objectId, k); };
    auto send = [device](IPDU& request, const tagReqPublicParam& p, ChannelKind k) {
        SendWithoutAnswer(device, request, p.nRequestID, k);
    };
    // A generic lambda keeps the request's concrete type, so SetRequestInfo is looked up on that
    // type. The same header fills the request and gives the id it is sent under, which keeps the
    // two equal.
    auto sendReq = [&](auto& request, ChannelKind k) {
        const tagReqPublicParam p = header(k);
        request.SetRequestInfo(p);
        send(request, p, k);
    };
    switch (kind) {
    case Lists::kBurnUpload:
    case Lists::kBurnState: {
        if (kind == Lists::kBurnUpload) {
            CReqDevBurnerStop stop;
            sendReq(stop, kBurnerEndKind);
        } else {
            CReqDevBurnerDetach detach;
            sendReq(detach, kBurnerEndKind);
        }
        // Comes after the stop or detach, which still names this object.
        CReqDevBurnerdestroy destroy;
        sendReq(destroy, kBurnerEndKind);
        return;
    }
    case Lists::kCameraState: {
        CReqLogicDevDetach detach;
        sendReq(detach, kCameraEndKind);
        CReqLogicDevDestroy destroy;
        sendReq(destroy, kCameraEndKind);
        return;
    }
    case Lists::kPtzViewRange:
    case Lists::kPtzStatus: {
        const ChannelKind k = kind == Lists::kPtzViewRange ? kViewRangeEndKind : kPtzStatusEndKind;
        CReqPtzViewRangeDetach viewRange;
        CReqPtzStatusProcDetach status;
        // Both requests are built, but only the one matching the kind is filled and sent. The
        // common base lets the lines below serve both kinds.
        CReqPtzDetach& detach = kind == Lists::kPtzViewRange ? static_cast<CReqPtzDetach&>(viewRange) : status;
        tagReqPublicParam p = header(k);
        detach.SetRequestInfo(p.nSessionID, p.nRequestID, p.nObjectID, record.attachCallback);
        send(detach, p, k);
        CReqPtzControlDestroy destroy;
        // Takes a second header, as p still holds the request id already used by the detach.
        p = header(k);
        destroy.SetRequestInfo(p.nSessionID, p.nRequestID, p.nObjectID);
        send(destroy, p, k);
        return;
    }
    case Lists::kBusState: {
        CReqBusDetach detach;
        // One sequence number is written into the request and passed to the send, so both carry
        // the same id. From the header below only the session id is taken.
        const uint32_t sequence = CManager::GetPacketSequence();
        detach.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, kBusDetachKind).nSessionID, sequence,
                              record.objectId, record.attachCallback);
        SendWithoutAnswer(device, detach, sequence, kBusDetachKind, true);
        CReqBusDestroy destroy;
        // The destroy goes back to the usual header and the JsonCallEx kind; only the detach uses
        // kind 57 with a bare sequence.
        sendReq(destroy, ChannelKind::JsonCallEx);
        return;
    }
    default: return;  // CAN data, comm-port data and the kept channels
    }
}

}  // namespace

namespace qxcore {

// The device class of "magicBox.getDeviceClass": "params"."type", at most 15
// characters.
struct DEV_CLASS {
    char type[16];
};
// Returns true whatever "type" holds, so a reply without a usable class is not reported as a
// failure here.
bool deserialize(const NetSDK::Json::Value& params, DEV_CLASS& out)
{
    GetJsonString(params["type"], out.type, sizeof out.type, false);
    return true;
}

}  // namespace qxcore

// --- the call-state subscription record ----------------------------------------------

CVTPCallStateAttachInfo::~CVTPCallStateAttachInfo()
{
    // Closing the channel ends its callbacks: none runs on what follows.
    if (m_channel != nullptr) {
        // The member is cleared before the close, so the record no longer shows a channel while
        // the close is running.
        afk_channel_s* channel = m_channel;
        m_channel = nullptr;
        channel->close(channel);
    }
}

// Tells only whether the text can be read as an attach reply, using a fresh request object as the
// parser; nothing is stored in the record here.
bool CVTPCallStateAttachInfo::OnAttachRespond(const char* text, int length)
{
    CReqVTPCallStateAttach reply;
    return reply.Deserialize(text, length) >= 0;
}

void CVTPCallStateAttachInfo::OnNotifyRespond(const char* text, int length)
{
    // Without a callback the notification is dropped before it is parsed.
    if (cbCallState == nullptr) return;
    CReqVTPCallStateNotify notify;
    if (notify.Deserialize(text, length) < 0) return;
    // The handle passed on is the record's address, the same value VideoTalkPhoneCallStateAttach
    // returns. The information lives in the local `notify`, so the callback must copy what it
    // wants to keep.
    cbCallState(reinterpret_cast<LLONG>(this), &notify.m_info, static_cast<int32_t>(notify.m_info.dwSize), dwUser);
}

// --- life cycle and lists ------------------------------------------------------------------

CDevControl::CDevControl(CManager* manager) : CCoreModuleShell(manager), m_lists(std::make_unique<CDevControlLists>())
{
}

// Defined here, where DevControlLists.h is included, because destroying the unique_ptr member
// needs the complete list type. It does not call Uninit, so no detach requests are sent from this
// line.
CDevControl::~CDevControl() = default;

namespace {

// Closes a record's kept channel before the record goes; a close that
// reports 0 makes the teardown's result -1.
void closeChannel(CSubscriptionRecord* r, int& result)
{
    // A record without a channel is not an error and leaves the result alone. The pointer is
    // cleared before the close so that the channel cannot be closed a second time through this
    // record.
    afk_channel_s* channel = r->channel;
    if (channel == nullptr) return;
    r->channel = nullptr;
    if (channel->close(channel) == 0) result = -1;
}

// Whether a record's kept channel belongs to `device`.
bool channelOf(const CSubscriptionRecord* r, afk_device_s* device)
{
    // A record with no channel, or whose channel cannot name its device, belongs to no device and
    // is not matched.
    return r->channel != nullptr && r->channel->get_device != nullptr && r->channel->get_device(r->channel) == device;
}

}  // namespace

// Ends every listed subscription of every device: each record is taken through its ending requests
// and then deleted. The result is -1 when the close of a kept channel reported 0, otherwise 0;
// failed ending requests do not show in it.
int CDevControl::Uninit()
{
    int result = 0;
    auto all = [](auto*) { return true; };
    // The loop stops at kBusState, so a kind numbered above it needs a step of its own.
    for (int kind = 0; kind <= Lists::kBusState; ++kind)
        m_lists->other[kind].EndIf(all, [kind, &result](CSubscriptionRecord* r) {
            if (kind == Lists::kKeptChannel || kind == Lists::kKeptJson) closeChannel(r, result);
            // Must run before the delete, since the requests take the device, the object id and
            // the callback from the record. For the two kept kinds it sends nothing.
            sendEnding(kind, *r);
            delete r;
        });
    // The detach reads the record, so it goes first; deleting the record then closes its channel.
    m_lists->callState.EndIf(all, [](CVTPCallStateAttachInfo* r) {
        DoVideoTalkPhoneCallState(r);
        delete r;
    });
    m_lists->other[Lists::kPosTrade].EndIf(all, [this](CSubscriptionRecord* r) {
        // Should the record be of another type, the cast gives null, DoPosTradeInfo returns at
        // once, and the record is still deleted through its base pointer.
        DoPosTradeInfo(dynamic_cast<CPosTradeAttachInfo*>(r));
        delete r;
    });
    return result;
}

// Drops the records that belong to one device. Unlike Uninit it does not call sendEnding: most
// kinds just have their channel closed, and only the call-state and POS records still send their
// detach. The result is -1 once a close has reported 0, and later successes do not reset it.
int CDevControl::CloseChannelOfDevice(afk_device_s* device)
{
    int result = 0;
    for (int kind = 0; kind < CDevControlLists::kKinds; ++kind) {
        if (kind == CDevControlLists::kCallState) {
            // Call-state records have a type and a list of their own, matched by the device they
            // were made with; the `continue` keeps this kind away from the general lists.
            m_lists->callState.EndIf([device](CVTPCallStateAttachInfo* r) { return r->m_device == device; },
                                     [](CVTPCallStateAttachInfo* r) {
                                         DoVideoTalkPhoneCallState(r);
                                         delete r;
                                     });
            continue;
        }
        // An upload and a POS record name their device; every other record
        // belongs to the device of its kept channel.
        const bool byDevice = kind == Lists::kBurnUpload || kind == Lists::kPosTrade;
        auto mine = [device, byDevice](CSubscriptionRecord* r) {
            return byDevice ? r->device == device : channelOf(r, device);
        };
        m_lists->other[kind].EndIf(mine, [this, kind, &result](CSubscriptionRecord* r) {
            // POS, CAN and comm-port data records do not go through closeChannel, so they cannot
            // turn the result into -1.
            if (kind == Lists::kPosTrade) DoPosTradeInfo(dynamic_cast<CPosTradeAttachInfo*>(r));
            else if (kind != Lists::kCanData && kind != Lists::kCommPortData) closeChannel(r, result);
            delete r;
        });
    }
    return result;
}

// An accepted record passes to the list, whose ending callbacks free it with delete, so it must
// come from new. For a kind out of range, or for call state, the method returns without taking the
// record, which stays with the caller.
void CDevControl::AddSubscription(int kind, CSubscriptionRecord* record)
{
    if (kind < 0 || kind >= CDevControlLists::kKinds || kind == CDevControlLists::kCallState) return;
    m_lists->other[kind].Add(record);
}

// Call state is answered from its own list first; a kind out of range counts as 0 rather than
// being used as an index.
std::size_t CDevControl::SubscriptionCount(int kind) const
{
    if (kind == CDevControlLists::kCallState) return m_lists->callState.Size();
    if (kind < 0 || kind >= CDevControlLists::kKinds) return 0;
    return m_lists->other[kind].Size();
}

// Shared end of the Stop and Detach methods below: 1 when the record was found and ended, 0 with
// the last error set otherwise. The kind is used as an index without a check, so pass only
// constants of the general lists.
int CDevControl::detachOther(int kind, LLONG handle, uint32_t zeroHandleError)
{
    if (handle == 0) {
        CManager::SetLastError(zeroHandleError);
        return 0;
    }
    // The handle is handed to the list as a plain value and is not dereferenced here. The ending
    // requests go out before the delete because they read the record.
    if (!m_lists->other[kind].EndOne(handle, [kind](CSubscriptionRecord* r) {
            sendEnding(kind, *r);
            delete r;
        })) {
        CManager::SetLastError(NET_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

// A zero handle is reported as NET_ILLEGAL_PARAM here and as NET_INVALID_HANDLE by the others; a
// handle that is not in the list gives NET_INVALID_HANDLE for all of them.
int CDevControl::StopUploadFileBurned(LLONG h) { return detachOther(Lists::kBurnUpload, h, NET_ILLEGAL_PARAM); }
int CDevControl::DetachBurnState(LLONG h) { return detachOther(Lists::kBurnState, h, NET_INVALID_HANDLE); }
int CDevControl::DetachCameraState(LLONG h) { return detachOther(Lists::kCameraState, h, NET_INVALID_HANDLE); }
int CDevControl::DetachPtzViewRangeState(LLONG h) { return detachOther(Lists::kPtzViewRange, h, NET_INVALID_HANDLE); }
int CDevControl::DetachPTZStatusProc(LLONG h) { return detachOther(Lists::kPtzStatus, h, NET_INVALID_HANDLE); }
// For this kind sendEnding has no request to send, so the detach comes down to deleting the
// record; the same holds for DetachDevComm.
int CDevControl::DetachCAN(LLONG h) { return detachOther(Lists::kCanData, h, NET_INVALID_HANDLE); }
int CDevControl::DetachBusState(LLONG h) { return detachOther(Lists::kBusState, h, NET_INVALID_HANDLE); }
int CDevControl::DetachDevComm(LLONG h) { return detachOther(Lists::kCommPortData, h, NET_INVALID_HANDLE); }

// Sends the detach with object 0 and leaves the record alone: the caller deletes it afterwards.
// The result is 0 whether or not the request could be sent.
int CDevControl::DoPosTradeInfo(CPosTradeAttachInfo* record)
{
    if (record == nullptr) return code(NET_INVALID_HANDLE);
    CReqPosTradeDetach detach;
    detach.SetRequestInfo(qxcore::GetReqPublicParam(record->device, 0, ChannelKind::JsonCallEx));
    qxcore::JsonRpcCall(record->device, &detach, -1);  // not waited for
    return 0;
}

// --- doors ------------------------------------------------------------------------------------

int CDevControl::AccessControlOpenEx(afk_device_s* device, tagNET_CTRL_ACCESS_OPEN* param, int waitMs)
{
    // Picks the way to open the door. With a target, the device must first support targets for
    // this method. If the method is supported, the door is opened through an object; if not, the
    // device class decides between the call without an object and NET_UNSUPPORTED.
    if (param == nullptr || param->dwSize == 0) return code(NET_ILLEGAL_PARAM);
    tagNET_CTRL_ACCESS_OPEN copy{sizeof copy, 0, {nullptr}};
    CReqAccessControlOpenDoor::InterfaceParamConvert(param, &copy);
    const char* method = domain::access::kOpenDoor.method;
    if (copy.szTargetID != nullptr && !qxcore::IsMethodSupportedTarget(device, method, waitMs))
        return code(NET_ERROR_TARGET_UNSUPPORTED);
    if (qxcore::IsMethodSupported(device, method, waitMs, copy.szTargetID)) return AccessControlOpen(device, &copy, waitMs);
    // A door station may open its door without an object; so may a device
    // whose class cannot be read (the device decides).
    std::string deviceClass;
    // Asked only when the method check has failed, so the usual path costs no extra request.
    const int r = GetDeviceClass(device, deviceClass, copy.szTargetID, waitMs);
    if (r < 0) {
        CORE_LOG(kSource, SDKLOG_INFO, 0, "query device class err:%d", r);
        return AccessControlOpenForSpecialVTO(device, &copy, waitMs);
    }
    // The comparison ignores case, so "vto" matches as well.
    if (::strcasecmp(deviceClass.c_str(), "VTO") == 0) return AccessControlOpenForSpecialVTO(device, &copy, waitMs);
    return code(NET_UNSUPPORTED);
}

int CDevControl::AccessControlOpen(afk_device_s* device, tagNET_CTRL_ACCESS_OPEN* param, int waitMs)
{
    // Checked here again because the method takes its own record and can be entered without
    // AccessControlOpenEx, which hands over a copy that is already converted.
    if (!validDevice(m_pManager, device)) return code(NET_INVALID_HANDLE);
    if (param == nullptr || param->dwSize == 0) return code(NET_ILLEGAL_PARAM);
    tagNET_CTRL_ACCESS_OPEN copy{sizeof copy, 0, {nullptr}};
    CReqAccessControlOpenDoor::InterfaceParamConvert(param, &copy);
    // The channel goes into the request that makes the object, so the open request that follows
    // acts on an object made for that door.
    CReqAccessControlInstance instance(copy.nChannelID);
    CReqAccessControlDestroy destroy;
    CReqAccessControlOpenDoor open;
    return qxcore::CallSequenceB(device, instance, destroy, open, nullptr, waitMs, copy.szTargetID, false);
}

int CDevControl::AccessControlOpenForSpecialVTO(afk_device_s* device, tagNET_CTRL_ACCESS_OPEN* param, int waitMs)
{
    if (!validDevice(m_pManager, device)) return code(NET_INVALID_HANDLE);
    if (param == nullptr || param->dwSize == 0) return code(NET_ILLEGAL_PARAM);
    tagNET_CTRL_ACCESS_OPEN copy{sizeof copy, 0, {nullptr}};
    CReqAccessControlOpenDoor::InterfaceParamConvert(param, &copy);
    CReqAccessControlOpenDoor open;
    // Without CallSequenceB there is nothing to pass the target along, so it is set by hand, and
    // the header names object 0.
    open.SetTargetID(copy.szTargetID);
    // The qualified name calls the base version that takes just the header, whatever the derived
    // request declares under the same name.
    open.IREQ::SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx));
    return qxcore::JsonRpcCall(device, &open, waitMs);
}

int CDevControl::GetDeviceClass(afk_device_s* device, std::string& deviceClass, const char*, int waitMs)
{
    if (!validDevice(m_pManager, device)) return code(NET_INVALID_HANDLE);
    qxcore::CProtocolManager magicBox("magicBox", device, waitMs);
    magicBox.Instance(qxcore::reqres_default<false>{});
    // Zeroed, so the class reads as an empty string if the reply fills nothing in.
    qxcore::DEV_CLASS out{};
    const int r = magicBox.RequestResponse(qxcore::reqres_default<false>{}, out, "getDeviceClass");
    // strnlen stops at the 16 bytes of the array, so the copy stays inside it even without a
    // terminator. On failure the caller's string is left as it was.
    if (r >= 0) deviceClass.assign(out.type, ::strnlen(out.type, sizeof out.type));
    return r;
}

// --- video-talk phones ------------------------------------------------------------------------

int CDevControl::VideoTalkPhoneDisconnect(afk_device_s* device, const tagNET_CTRL_VTP_DISCONNECT* param, int waitMs)
{
    // Only needs to be zeroed: phoneObjectCall sets the size and fills it from the caller's
    // record.
    tagNET_CTRL_VTP_DISCONNECT copy{};
    CReqVTPDisconnect hangup;
    return phoneObjectCall(device, param, copy, hangup, waitMs);
}

int CDevControl::VideoTalkPhoneDivertAck(afk_device_s* device, const tagNET_CTRL_VTP_DIVERTACK* param, int waitMs)
{
    tagNET_CTRL_VTP_DIVERTACK copy{};
    CReqVTPDivertAck ack;
    return phoneObjectCall(device, param, copy, ack, waitMs);
}

int CDevControl::GetVieoTalkPhoneCallState(afk_device_s* device, tagNET_GET_VTP_CALLSTATE* param, int waitMs)
{
    tagNET_GET_VTP_CALLSTATE copy{};
    CReqVTPCallState state;
    const int r = phoneObjectCall(device, param, copy, state, waitMs);
    // A non-negative result means that the caller's record passed the null and size checks and
    // that the reply was read, so only then is it written back.
    if (r >= 0) CReqVTPCallState::InterfaceParamConvert(&state.m_info, param);
    return r;
}

LLONG CDevControl::VideoTalkPhoneCallStateAttach(afk_device_s* device, const tagNET_IN_VTP_CALL_STATE_ATTACH* in,
                                                 tagNET_OUT_VTP_CALL_STATE_ATTACH*, int waitMs)
{
    // Failures are reported as handle 0, with the reason in the last error.
    auto fail = [](uint32_t error) {
        CManager::SetLastError(error);
        return LLONG{0};
    };
    if (in == nullptr || in->dwSize == 0) return fail(NET_ILLEGAL_PARAM);
    tagNET_IN_VTP_CALL_STATE_ATTACH copy{};
    copy.dwSize = sizeof copy;
    CReqVTPCallStateAttach::InterfaceParamConvert(in, &copy);
    // Tested in the copy, and before anything is sent: a subscription with nobody to call would be
    // of no use.
    if (copy.cbCallState == nullptr) return fail(NET_ILLEGAL_PARAM);
    CReqVTPCallStateAttach attach;
    const char* target = copy.szTargetID;
    if (target != nullptr && !qxcore::IsMethodSupportedTarget(device, attach.m_method, waitMs))
        return fail(NET_ERROR_TARGET_UNSUPPORTED);
    if (!qxcore::IsMethodSupported(device, attach.m_method, waitMs, target)) return fail(NET_UNSUPPORTED);

    // The phone object lives as long as the subscription: no destroy here.
    CReqVTPInstance instance;
    instance.m_subClassID = copy.emSubClassID;
    instance.SetTargetID(target);
    uint32_t object = 0;
    {
        // The null in place of a destroy request means that the helper has none to send when the
        // scope ends. The id is copied out before that, and from here on this method must see that
        // the object is destroyed if a later step fails.
        qxcore::CRpcObject made(device, &instance, nullptr, waitMs, true, target);
        object = made.m_objectId;
    }
    if (object == 0) return fail(NET_ERROR_GET_INSTANCE);
    attach.IREQ::SetRequestInfo(qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx));
    attach.SetTargetID(target);

    // The object already exists on the device, so a failed allocation must not leave by an
    // exception: it becomes an error that goes through the clean-up below.
    auto* record = new (std::nothrow) CVTPCallStateAttachInfo(device, object);
    uint32_t error = 0;
    if (record == nullptr) {
        error = NET_SYSTEM_ERROR;
    } else {
        // The record keeps its own copy of the target, since the detach needs it long after this
        // method's local copy has gone. The callback and user value are also set before the
        // request is sent, because a notification may come in as soon as the device has it.
        if (target != nullptr) record->m_target = target;
        record->cbCallState = copy.cbCallState;
        record->dwUser = copy.dwUser;
        const int sent = qxcore::JsonRpcCallAsyn(record, &attach);
        // The first failure in the chain gives the error: the send, then the wait, then the
        // device's answer. The attach result is read only after the wait has succeeded, as it
        // means nothing earlier.
        if (sent < 0) error = static_cast<uint32_t>(sent);
        else if (!record->WaitAttach(waitMs)) error = NET_NETWORK_ERROR;
        else if (record->m_attachResult < 0) error = static_cast<uint32_t>(record->m_attachResult);
    }
    // The record enters the list only when the attach has fully succeeded. From then on the list
    // owns it, and its address is the handle to give back to VideoTalkPhoneCallStateDetach.
    if (error == 0) {
        m_lists->callState.Add(record);
        return reinterpret_cast<LLONG>(record);
    }
    // The object goes again; the record's channel closes before it is freed,
    // so a late answer reaches nothing.
    delete record;
    CReqVTPDestroy destroy;
    destroy.SetTargetID(target);
    destroy.IREQ::SetRequestInfo(qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx));
    qxcore::JsonRpcCall(device, &destroy, -1);
    return fail(error);
}

// Returns a code directly, 0 or NET_INVALID_HANDLE for a handle that is not in the list, unlike
// detachOther, which returns 1 or 0 and sets the last error.
int CDevControl::VideoTalkPhoneCallStateDetach(LLONG handle)
{
    int result = 0;
    const bool found = m_lists->callState.EndOne(handle, [&result](CVTPCallStateAttachInfo* r) {
        result = DoVideoTalkPhoneCallState(r);
        delete r;
    });
    return found ? result : code(NET_INVALID_HANDLE);
}

// Sends the detach and then the destroy for a call-state record, neither waited for. It does not
// free the record: each caller deletes it afterwards, which closes the channel.
int CDevControl::DoVideoTalkPhoneCallState(CVTPCallStateAttachInfo* record)
{
    if (record == nullptr) return code(NET_INVALID_HANDLE);
    afk_device_s* device = record->m_device;
    // An empty string stands for "no target". The pointer borrows the record's string, so the
    // record must stay alive until this method returns.
    const char* target = record->m_target.empty() ? nullptr : record->m_target.c_str();
    CReqVTPCallStateDetach detach;
    detach.SetTargetID(target);
    detach.IREQ::SetRequestInfo(qxcore::GetReqPublicParam(device, record->m_objectId, ChannelKind::JsonCallEx));
    qxcore::JsonRpcCall(device, &detach, -1);
    CReqVTPDestroy destroy;
    // Wraps an object that already exists: there is no request to make one, and the id is filled
    // in by hand. It is declared after `destroy`, so it ends first and the request it points to is
    // still there when its destructor uses it.
    qxcore::CRpcObject object(device, nullptr, &destroy, 0, true, target);
    object.m_objectId = record->m_objectId;  // its destructor sends the destroy, without waiting
    return 0;
}
