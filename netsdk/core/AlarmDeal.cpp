/*
 * Keeps one listening task per device and carries out single calls on a device's event manager.
 * StartListen only queues a task; each AllExecuteListen call moves the unfinished tasks on by at
 * most one step, first through the event object and its attachment, then through the position
 * object and its attachment. Once attached, incoming notifications are decoded in the channel
 * callback and posted to the manager as alarm records. The task list is guarded by m_csListen, and
 * channels are closed only after a task has left the list. Confirming and notifying events bypass
 * the tasks: they block, using a temporary event manager object.
 */
#include "netsdk/core/AlarmDeal.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/EventDecoder.h"
#include "netsdk/requests/EventManagerRequests.h"
#include "netsdk/requests/ListenRequests.h"

namespace {

const char* const kSource = "AlarmDeal";
// How long pollObject lets an object request stay unanswered before it gives the step up, in the
// milliseconds of GetTickCountEx.
constexpr unsigned kObjectWaitMs = 12000;
// The kinds of the queued alarm records (__AFK_ALARM_DATA::nKind); later
// records of a position notification are kind 0.
constexpr int32_t kEventRecord = 1;
constexpr int32_t kFirstPositionRecord = 2;
// The error constants are unsigned while the methods return int. A value with the top bit set
// turns negative, so 0x80000001 becomes -2147483647, which is what a test such as made < 0 relies
// on.
int code(uint32_t c) { return static_cast<int>(c); }

// One opened JSON channel of a task.
struct AFK_LISTEN_REPLY {
    afk_channel_s* channel = nullptr;
    // The channel is given a raw pointer to this storage, so it must not be resized while the
    // channel is open.
    std::vector<unsigned char> buffer;
    int32_t length = 0;
    int32_t error = 0;
    COSEvent event;
    bool hasEvent = false;
    CAlarmDeal::__AFK_ASYN_LISTEN_DATA* task = nullptr;
    ~AFK_LISTEN_REPLY()
    {
        // The channel goes first because it holds pointers to the buffer, the event and this
        // object. Closing the event or freeing the buffer before it would leave an open channel
        // with dangling pointers.
        if (channel != nullptr) channel->close(channel);
        if (hasEvent) CloseEventEx(event);
    }
};

}  // namespace

// The progress of one device's listening. The objects live behind shared_ptr and are never copied,
// because open channels keep pointers to the task and to its object ids.
struct CAlarmDeal::__AFK_ASYN_LISTEN_DATA {
    afk_device_s* device = nullptr;
    CManager* manager = nullptr;
    // Set when no step is left, whether the position attachment was opened or a position step
    // failed; AllExecuteListen then skips the task.
    bool done = false;
    int state = 0;
    unsigned stepStart = 0;
    // Used by both object requests in turn. pollObject empties it on every outcome except "not
    // yet", so the position request finds it free.
    std::unique_ptr<AFK_LISTEN_REPLY> objectReply;
    std::unique_ptr<AFK_LISTEN_REPLY> eventAttach;
    // Stays 0 until the device has answered with an id. The attachment's channel receives the
    // address of this field, not its value.
    uint32_t eventObject = 0;
    std::unique_ptr<AFK_LISTEN_REPLY> positionAttach;
    uint32_t positionObject = 0;
};

namespace {

// Answer callback of the object requests. It only wakes the waiter; the answer's text is read from
// the reply's buffer later, by pollObject.
int GetObjFunc(afk_channel_s* channel, unsigned char*, unsigned int, void* block, void*)
{
    if (channel == nullptr || block == nullptr) return -1;
    auto* p = static_cast<afk_json_channel_param*>(block);
    if (p->waitEvent != nullptr) SetEventEx(*p->waitEvent);
    return 0;
}

// The decoded records go to the message queue as they are; its release
// frees them as the decoder allocated them, with the arrays the tyre and the
// suspicious-car records own.
void freeDecodedRecord(char* p) { NetSdkEvents::EventRecordFree(0, p); }
// The codes in this and the next function are the ones AttachFunc tests when it picks freeBuf, so
// a change in one place needs the same change in the other.
void freeTyreRecord(char* p) { NetSdkEvents::EventRecordFree(8576, p); }
void freeSuspiciousCarRecord(char* p) { NetSdkEvents::EventRecordFree(12711, p); }

// Every message on an attachment: the attach answer, then notifications,
// each decoded event queued for the message callback.
template <typename Req>
int AttachFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void* block, void* user, int kind,
               int recordKind)
{
    auto* reply = static_cast<AFK_LISTEN_REPLY*>(user);
    if (channel == nullptr || block == nullptr || reply == nullptr) return -1;
    std::string text;
    if (data != nullptr) {
        text.assign(reinterpret_cast<const char*>(data), length);
    } else {
        // Without a data pointer the message is taken from the reply's own buffer. strnlen stops
        // at the buffer's size, so a text that fills it without a terminator is not read past the
        // end.
        const auto* b = reinterpret_cast<const char*>(reply->buffer.data());
        text.assign(b, ::strnlen(b, reply->buffer.size()));
    }
    Req req;
    req.m_requestKind = kind;
    if (req.Deserialize(text.c_str(), static_cast<int>(text.size())) == 0) return 0;
    // This is the answer to the attach call itself and carries no events. A result of 0 means
    // refused and is stored as error 1; other results store 0.
    if (req.GetRespondTpye() == 0) {
        reply->error = req.ResultValue() == 0 ? 1 : 0;
        return 0;
    }
    afk_device_s* device = channel->get_device != nullptr ? channel->get_device(channel) : reply->task->device;
    CManager* manager = reply->task->manager;
    bool first = true;
    for (__EVENT_DATA* ev : req.TakeEvents()) {
        // calloc zeroes the record, which keeps szIp terminated after strncpy and leaves nKind at
        // 0 for later position records. If the allocation fails, this event is dropped but still
        // released below.
        auto* rec = static_cast<__AFK_ALARM_DATA*>(std::calloc(1, sizeof(__AFK_ALARM_DATA)));
        if (rec != nullptr) {
            const char* ip = device != nullptr && device->ip != nullptr ? device->ip(device) : nullptr;
            if (ip != nullptr) std::strncpy(rec->szIp, ip, sizeof rec->szIp - 1);
            rec->nPort = device != nullptr && device->port != nullptr ? device->port(device) : 0;
            rec->device = device;
            rec->dwCommand = static_cast<uint32_t>(ev->nCode);
            // The record itself is handed over: a copy of the tyre or the
            // suspicious-car record pointed into the arrays the decoder's
            // release then freed, and the message callback read freed memory.
            if (ev->pData != nullptr) {
                rec->pBuf = static_cast<char*>(ev->pData);
                rec->dwBufLen = ev->nDataLen;
                // Only event records can get the two special releases; a position record with the
                // same code uses the plain one.
                rec->freeBuf = recordKind == kEventRecord && ev->nCode == 8576    ? freeTyreRecord
                               : recordKind == kEventRecord && ev->nCode == 12711 ? freeSuspiciousCarRecord
                                                                                   : freeDecodedRecord;
                // Ownership has moved to rec, so the pointer is cleared before DelEventData runs;
                // otherwise the data would be freed here and again with the queued record.
                ev->pData = nullptr;
                ev->nDataLen = 0;
            }
            if (recordKind == kEventRecord) {
                rec->bAck = ev->bHasEventID;
                rec->nAckValue = ev->nEventID;
                rec->nKind = kEventRecord;
            } else if (first) {
                // The first record of a position notification acknowledges
                // the list (its id) to the attachment's object.
                const auto* p = static_cast<const afk_json_channel_param*>(block);
                rec->bAck = 1;
                rec->nAckValue = ev->nEventID;
                rec->nObjectId = p->objectId != nullptr ? *p->objectId : 0;
                rec->nKind = kFirstPositionRecord;
            }
            // Cleared only after a record was built, so if the first allocation fails, the next
            // record carries the acknowledgement. Normally three position events get the kinds 2,
            // 0 and 0.
            first = false;
            if (manager != nullptr) manager->PostAlarmData(rec);
            else CManager::DelAlarmData(rec);
        }
        req.DelEventData(ev);
        delete ev;
    }
    return 0;
}

int AttachEventFunc(afk_channel_s* c, unsigned char* d, unsigned int l, void* b, void* u)
{
    return AttachFunc<CReqListenEvent>(c, d, l, b, u, LISTEN_KIND_EVENT_ATTACH, kEventRecord);
}

int AttachPositionFunc(afk_channel_s* c, unsigned char* d, unsigned int l, void* b, void* u)
{
    return AttachFunc<CReqListenPosition>(c, d, l, b, u, LISTEN_KIND_POSITION_ATTACH, kFirstPositionRecord);
}

// Opens one step's channel; null on failure. An attachment names its object
// (`objectSlot`, the task's id of it), which its detach names again.
template <typename Req>
std::unique_ptr<AFK_LISTEN_REPLY> openStep(CAlarmDeal::__AFK_ASYN_LISTEN_DATA& task, int kind, ChannelKind channelKind,
                                      uint32_t* objectSlot = nullptr)
{
    // Passing an object slot is what makes a step an attachment. It decides the buffer size, the
    // callback and whether there is an event to wait on.
    const bool attach = objectSlot != nullptr;
    const uint32_t object = attach ? *objectSlot : 0;
    const uint32_t sequence = CManager::GetPacketSequence();
    uint32_t session = 0;
    task.device->get_info(task.device, DeviceInfo::SessionId, &session);
    Req req;
    req.m_requestKind = kind;
    // The request id combines the sequence with the channel kind, while the channel below is given
    // the bare sequence.
    req.SetRequestInfo({session, qxcore::JsonRequestId(sequence, channelKind), object});
    int length = 0;
    char* text = req.Serialize(length);  // owned by the request
    if (text == nullptr) return nullptr;
    auto reply = std::make_unique<AFK_LISTEN_REPLY>();
    reply->task = &task;
    reply->buffer.assign(attach ? 65536 : 1024, 0);
    if (!attach) {
        CreateEventEx(reply->event, true, false);
        reply->hasEvent = true;
    }
    afk_json_channel_param p{};
    p.fun = attach ? (channelKind == ChannelKind::EventAttach ? AttachEventFunc : AttachPositionFunc) : GetObjFunc;
    // The reply lives on the heap, so this address stays valid when the unique_ptr is returned and
    // moved into the task.
    p.userdata = reply.get();
    p.requestId = sequence;
    p.jsonText = text;
    p.jsonLength = length;
    p.kind = channelKind;
    p.recvBuf = reply->buffer.data();
    p.recvBufSize = static_cast<int32_t>(reply->buffer.size());
    p.lengthSlot = &reply->length;
    p.prevIndex = -1;
    p.waitEvent = reply->hasEvent ? &reply->event : nullptr;
    p.resultSlot = &reply->error;
    p.objectId = objectSlot;
    int error = 0;
    reply->channel = task.device->open_channel(task.device, channelKind, &p, &error);
    if (reply->channel == nullptr) return nullptr;
    // The timeout counts from a successful open; time spent opening the channel is not part of it.
    task.stepStart = GetTickCountEx();
    return reply;
}

// Waits (without blocking) for an object step: 1 done with the id, 0 not
// yet, -1 failed.
template <typename Req>
int pollObject(CAlarmDeal::__AFK_ASYN_LISTEN_DATA& task, int kind, uint32_t& objectId)
{
    if (task.objectReply == nullptr) return -1;
    AFK_LISTEN_REPLY& r = *task.objectReply;
    if (WaitForSingleObjectEx(r.event, 0) != 0) {
        // At exactly 12000 ms elapsed the step still waits; from 12001 ms on it fails.
        if (GetTickCountEx() - task.stepStart < kObjectWaitMs + 1) return 0;
        task.objectReply.reset();
        return -1;
    }
    // The channel is closed before the buffer is parsed, so nothing can write into it meanwhile.
    // Clearing the pointer keeps the reply's destructor from closing it a second time.
    r.channel->close(r.channel);
    r.channel = nullptr;
    int result = -1;
    if (r.error == 0) {
        Req req;
        req.m_requestKind = kind;
        const auto* b = reinterpret_cast<const char*>(r.buffer.data());
        const std::string text(b, ::strnlen(b, r.buffer.size()));
        // Both 0 and 0xFFFFFFFF are refused as object ids, so objectId is written only on success
        // and otherwise keeps its old value.
        if (req.Deserialize(text.c_str(), static_cast<int>(text.size())) != 0 && req.ResultValue() != 0 &&
            req.ResultValue() != 0xFFFFFFFFu) {
            objectId = req.ResultValue();
            result = 1;
        }
    }
    task.objectReply.reset();
    return result;
}

}  // namespace

CAlarmDeal::~CAlarmDeal() { Uninit(); }

// Must run while the task still exists, since the channels being closed point to its object ids.
// Calling it again is harmless because the pointers are empty by then.
void CAlarmDeal::releaseTask(__AFK_ASYN_LISTEN_DATA& task)
{
    task.objectReply.reset();
    task.eventAttach.reset();
    task.positionAttach.reset();
}

int CAlarmDeal::Uninit()
{
    std::list<std::shared_ptr<__AFK_ASYN_LISTEN_DATA>> tasks;
    {
        std::lock_guard<std::mutex> lock(m_csListen);
        // Swapping empties the list under the lock; the channels are closed after it is released,
        // so a slow close does not hold up other callers. A second Uninit finds nothing to do.
        tasks.swap(m_tasks);
    }
    for (auto& t : tasks) releaseTask(*t);
    return 0;
}

// Sends nothing itself; the task starts in state 0 and waits for AllExecuteListen. A device that
// already has a task, even a finished one, is refused until StopListen removes it.
int CAlarmDeal::StartListen(afk_device_s* device)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    std::lock_guard<std::mutex> lock(m_csListen);
    for (auto& t : m_tasks)
        if (t->device == device) return code(NET_ERROR_TALK_OPENED);
    auto t = std::make_shared<__AFK_ASYN_LISTEN_DATA>();
    t->device = device;
    t->manager = m_pManager;
    m_tasks.push_back(t);
    return 0;
}

int CAlarmDeal::StopListen(afk_device_s* device)
{
    std::shared_ptr<__AFK_ASYN_LISTEN_DATA> found;
    {
        std::lock_guard<std::mutex> lock(m_csListen);
        for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
            if ((*it)->device == device) {
                // The shared_ptr copy keeps the task alive after the erase. As steps run under the
                // same lock, none can be in progress on it once it is off the list.
                found = *it;
                m_tasks.erase(it);
                break;
            }
        }
    }
    if (found == nullptr) return code(NET_INVALID_HANDLE);
    releaseTask(*found);  // closing the attachments sends the detach calls
    return 0;
}

int CAlarmDeal::ListenState(afk_device_s* device)
{
    std::lock_guard<std::mutex> lock(m_csListen);
    for (auto& t : m_tasks)
        if (t->device == device) return t->done ? 6 : t->state;
    return -1;
}

int CAlarmDeal::GetEventIntanceByDevice(afk_device_s* device, uint32_t* objectId)
{
    std::lock_guard<std::mutex> lock(m_csListen);
    for (auto& t : m_tasks) {
        if (t->device == device) {
            if (objectId != nullptr) *objectId = t->eventObject;
            // Returns 1 as soon as the device has a task, so the id can still be 0 if the event
            // object was not obtained yet.
            return 1;
        }
    }
    return 0;
}

// Runs one state and returns without waiting for an answer; the caller holds m_csListen. Full
// success goes 0, 1, 2, 3, 4, 5. A failure in the event half (0 to 2) jumps to 3, so positions are
// still tried, while a failure in the position half ends the task.
void CAlarmDeal::step(__AFK_ASYN_LISTEN_DATA& t)
{
    switch (t.state) {
    case 0:
        t.objectReply = openStep<CReqListenEvent>(t, LISTEN_KIND_EVENT_INSTANCE, ChannelKind::JsonCall);
        t.state = t.objectReply != nullptr ? 1 : 3;
        break;
    case 1: {
        const int r = pollObject<CReqListenEvent>(t, LISTEN_KIND_EVENT_INSTANCE, t.eventObject);
        // A result of 0 means no answer yet, so the state stays 1 and the next round polls again.
        if (r != 0) t.state = r > 0 ? 2 : 3;
        break;
    }
    case 2:
        t.eventAttach = openStep<CReqListenEvent>(t, LISTEN_KIND_EVENT_ATTACH, ChannelKind::EventAttach, &t.eventObject);
        t.state = 3;
        break;
    case 3:
        t.objectReply = openStep<CReqListenPosition>(t, LISTEN_KIND_POSITION_INSTANCE, ChannelKind::JsonCall);
        if (t.objectReply != nullptr) t.state = 4;
        else t.done = true;
        break;
    case 4: {
        const int r = pollObject<CReqListenPosition>(t, LISTEN_KIND_POSITION_INSTANCE, t.positionObject);
        if (r > 0) t.state = 5;
        else if (r < 0) t.done = true;
        break;
    }
    case 5:
        t.positionAttach =
            openStep<CReqListenPosition>(t, LISTEN_KIND_POSITION_ATTACH, ChannelKind::PositionAttach, &t.positionObject);
        // Finished whether or not the attachment opened; it is not retried.
        t.done = true;
        break;
    default: break;
    }
}

void CAlarmDeal::AllExecuteListen()
{
    std::lock_guard<std::mutex> lock(m_csListen);
    for (auto& t : m_tasks) {
        if (t->done || t->device == nullptr) continue;
        // IsDeviceValid returns 0 for a usable device. Others are skipped but stay in the list, so
        // their task resumes if the device passes the check later.
        if (m_pManager != nullptr && m_pManager->IsDeviceValid(t->device, 0) != 0) continue;
        step(*t);
    }
}

namespace {

// The event manager's calls go over the matrix module's blocking exchange.
int exchangeOn(afk_device_s* device, IREQ& req, uint32_t object, int waitMs)
{
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
    req.SetRequestInfo(p);
    // The exchange is given the request id without its low eight bits: an id of 0x0705 is passed
    // as 7.
    return qxcore::BlockCommunicate(device, req, p.nRequestID >> 8, waitMs);
}

}  // namespace

int CAlarmDeal::EventManagerInstance(afk_device_s* device, uint32_t* objectId, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    CReqEventManagerInstance req;
    const int r = exchangeOn(device, req, 0, waitMs);
    // The id is written only on success, so on failure the caller's variable is unchanged.
    if (r == 0 && objectId != nullptr) *objectId = req.m_object;
    return r;
}

int CAlarmDeal::EventManagerDestroy(afk_device_s* device, uint32_t objectId, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    CReqEventManagerDestroy req;
    return exchangeOn(device, req, objectId, waitMs);
}

namespace {

// Event types that NotifyEvent tells the device about.
constexpr int32_t kNetworkAlarmEvent = 12722;
constexpr int32_t kCardRecordEvent = 12686;

// One call on a fresh event manager object, destroyed again afterwards: the
// call's result, or the failure to create the object.
template <typename Fill>
int onEventManager(CAlarmDeal& alarms, afk_device_s* device, int waitMs, Fill fill)
{
    uint32_t object = 0;
    const int made = alarms.EventManagerInstance(device, &object, waitMs);
    if (made < 0) return made;
    const int r = fill(object);
    // Destroyed even when the call failed, so no object is left on the device. The result of the
    // destroy is dropped in favour of the call's own.
    alarms.EventManagerDestroy(device, object, waitMs);
    return r;
}

}  // namespace

int CAlarmDeal::ConfirmEvent(afk_device_s* device, const tagNET_CTRL_CLEAR_ALARM* param, int waitMs)
{
    if (param == nullptr || param->dwSize == 0) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    tagNET_CTRL_CLEAR_ALARM clear{};
    clear.dwSize = sizeof clear;
    // Converted into a record of this version's size first, so the fields read below exist even if
    // the caller's record is shorter.
    CReqEventConfirmEvent::InterfaceParamConvert(param, &clear);
    // The presence of a password selects the method whose support is checked, before any object is
    // created on the device.
    const char* method =
        clear.szDevPwd != nullptr ? "eventManager.confirmEventByPassword" : "eventManager.confirmEvent";
    if (!qxcore::IsMethodSupported(device, method, waitMs)) return code(NET_UNSUPPORTED);
    return onEventManager(*this, device, waitMs, [&](uint32_t object) {
        CReqEventConfirmEvent req;
        const tagReqPublicParam p = qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
        req.SetRequestInfo(p, clear);
        return qxcore::BlockCommunicate(device, req, p.nRequestID >> 8, waitMs);
    });
}

int CAlarmDeal::NotifyEvent(afk_device_s* device, const tagNET_NOTIFY_EVENT_DATA* param, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (param == nullptr || param->dwSize == 0) return code(NET_ILLEGAL_PARAM);
    tagNET_NOTIFY_EVENT_DATA notify{};
    notify.dwSize = sizeof notify;
    CReqEventNotifyEvent::InterfaceParamConvert(param, &notify);
    // The data pointer is tested in the copy: read in the caller's record
    // before its size said the pointer was there, it was read past a shorter
    // record. A record too short to hold it has none.
    if (notify.pEventData == nullptr) return code(NET_ILLEGAL_PARAM);
    // The caller's data, copied into records of this version.
    std::unique_ptr<tagALARM_NET_INFO> net;
    // Declared outside the branches because data points into one of the two records and is read
    // later, inside the call on the event manager.
    std::unique_ptr<tagALARM_CARD_RECORD_INFO> card;
    const void* data = nullptr;
    if (notify.emEventType == kNetworkAlarmEvent) {
        net.reset(new (std::nothrow) tagALARM_NET_INFO{});
        if (net == nullptr) return code(NET_INSUFFICIENT_BUFFER);
        net->dwSize = sizeof *net;
        CReqEventNotifyEvent::InterfaceParamConvert(static_cast<const tagALARM_NET_INFO*>(notify.pEventData), net.get());
        data = net.get();
    } else if (notify.emEventType == kCardRecordEvent) {
        card.reset(new (std::nothrow) tagALARM_CARD_RECORD_INFO{});
        if (card == nullptr) return code(NET_INSUFFICIENT_BUFFER);
        card->dwSize = sizeof *card;
        CReqEventNotifyEvent::InterfaceParamConvert(static_cast<const tagALARM_CARD_RECORD_INFO*>(notify.pEventData),
                                                    card.get());
        data = card.get();
    } else {
        return code(NET_NOT_SUPPORTED);
    }
    if (!qxcore::IsMethodSupported(device, "eventManager.notify", waitMs))
        return code(NET_UNSUPPORTED);
    return onEventManager(*this, device, waitMs, [&](uint32_t object) {
        CReqEventNotifyEvent req;
        const tagReqPublicParam p = qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
        req.SetRequestInfo(p, notify.emEventType, data);
        return qxcore::BlockCommunicate(device, req, p.nRequestID >> 8, waitMs);
    });
}

int CAlarmDeal::SilentAlarmSet(afk_device_s* device, int waitMs)
{
    // Unlike AllExecuteListen, which skips the check when there is no manager, this call refuses
    // to run without one.
    if (m_pManager == nullptr || m_pManager->IsDeviceValid(device, 0) != 0) return code(NET_INVALID_HANDLE);
    qxcore::CProtocolManager pm("alarm", device, waitMs);
    pm.ListMethod(true);
    pm.Instance(qxcore::reqres_default<false>{});
    qxcore::reqres_default<false> out;
    return pm.RequestResponse(qxcore::reqres_default<false>{}, out, "setSilentAlarm");
}
