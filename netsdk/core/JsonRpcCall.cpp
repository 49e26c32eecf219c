/*
 * Carries JSON requests to a device and turns each outcome into one integer. A blocking call
 * serializes the request, opens a channel, sleeps on an event until the channel's callback sets
 * it, closes the channel and lets the request parse the reply. On top of these calls stand the
 * method, target and configuration lists, which are kept in the device so that later questions
 * cost no traffic, and the choice of protocol that draws on them. Attached calls leave their
 * channel open and take later notifications through one callback. Remote objects are created
 * first, addressed by the id they returned, then destroyed.
 */
#include "netsdk/core/FunctionMasks.h"
#include "netsdk/core/JsonRpcCall.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "netsdk/config/DevNewConfig.h"
#include "netsdk/core/CallDeadline.h"
#include "netsdk/core/CoreLog.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ReqConfig.h"

namespace qxcore {

namespace {

const char* const kSource = "JsonRpcCall";
int code(uint32_t c) { return static_cast<int>(c); }

// The reply callback of the blocking calls: the channel has put the reply
// into the holder; wake the caller.
int JsonRpcCallback(afk_channel_s* channel, unsigned char* data, unsigned int, void* block, void*)
{
    if (channel == nullptr || data == nullptr || block == nullptr) return -1;
    auto* p = static_cast<afk_json_channel_param*>(block);
    // A call sent without waiting hands over no event, so its reply wakes nobody.
    if (p->waitEvent != nullptr) SetEventEx(*p->waitEvent);
    return 0;
}

// A list of method names (".listMethod": "params"."method"; "system.supportTarget":
// "params"."list").
class CReqSystemListMethod : public IREQ {
public:
    explicit CReqSystemListMethod(const std::string& method, const char* member = "method")
        : IREQ(nullptr), m_name(method), m_member(member)
    {
        // m_method is a bare pointer into m_name, so m_name must not change or go away while the
        // request is in use.
        m_method = m_name.c_str();
    }
    // Parses the text once on its own, before the base does, to tell an unreadable reply from a
    // readable refusal. answered() needs that difference when the result is NET_RETURN_DATA_ERROR.
    int Deserialize(const char* text, int length) override
    {
        NetSDK::Json::Value reply;
        m_garbage = text == nullptr || !ParseReply(text, reply) || !reply.isObject();
        return IREQ::Deserialize(text, length);
    }
    bool OnDeserialize(const NetSDK::Json::Value& reply) override
    {
        m_list.clear();
        const NetSDK::Json::Value& list = reply["params"][m_member];
        // Only the "list" form insists on an array. In the "method" form a missing member reads as
        // null with size 0 and gives an empty list, which still counts as a success.
        if (std::strcmp(m_member, "list") == 0 && !list.isArray()) return false;
        for (unsigned i = 0; i < list.size(); ++i) m_list.push_back(list[i].asString());
        return true;
    }
    std::string m_name;
    const char* m_member;
    std::list<std::string> m_list;
    // Stays false when no text ever reaches Deserialize, for instance when the channel itself
    // reported an error; answered() then sees a plain refusal.
    bool m_garbage = false;
};

// "system.supportTarget": the methods that accept a target ("params"."list",
// which must be an array).
class CReqSystemSupportTargetListMethod : public CReqSystemListMethod {
public:
    CReqSystemSupportTargetListMethod() : CReqSystemListMethod("system.supportTarget", "list") {}
};

bool contains(const std::list<std::string>& l, const std::string& s)
{
    return std::find(l.begin(), l.end(), s) != l.end();
}

}  // namespace

int WokenCallError()
{
    // A shut-down, or else a logout of the call's device.
    return code(GetManager().Accepting() ? NET_INVALID_HANDLE : NET_NO_INIT);
}

// Makes the numbers a request carries. The id joins a fresh packet sequence with the channel kind:
// callers take the sequence back with >> 8 and the kind with KindOfRequestId. The session stays 0
// without a device to ask.
tagReqPublicParam GetReqPublicParam(afk_device_s* device, uint32_t objectId, ChannelKind kind)
{
    tagReqPublicParam p{};
    if (device != nullptr && device->get_info != nullptr) device->get_info(device, DeviceInfo::SessionId, &p.nSessionID);
    p.nRequestID = JsonRequestId(CManager::GetPacketSequence(), kind);
    p.nObjectID = objectId;
    return p;
}

// The request must have its id already (SetRequestInfo), as 0 is refused. A positive waitMs is the
// time to wait, 0 takes the manager's own wait, and a negative one sends without waiting. When a
// reply arrives in order, the result is whatever the request's Deserialize returns.
int JsonRpcCall(afk_device_s* device, IREQ* request, int waitMs, const unsigned char* binary, unsigned int binaryLength)
{
    if (device == nullptr || request == nullptr || request->m_id == 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x9000300a, "JsonRpcCall error param. pDevice=%p, pRequest=%p, request id=%u",
                 static_cast<void*>(device), static_cast<void*>(request), request != nullptr ? request->m_id : 0u);
        return -1;
    }
    int length = 0;
    std::unique_ptr<char[]> text(request->Serialize(length));
    if (text == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x9000300b, "JsonRpcCall Serialize error.");
        return -1;
    }
    const int wait = waitMs != 0 ? waitMs : GetManager().RequestWait(0);
    COSEvent event;
    // The event is made before the channel opens, because the reply may come before open_channel
    // has returned.
    CreateEventEx(event, true, false);
    int32_t received = 0;
    int32_t result = 0;
    QXTools::CBaseReferablePtr holder;
    afk_json_channel_param p{};
    p.fun = JsonRpcCallback;
    // The channel is given the sequence alone: an id of 0x52B gives 5, and the low byte with the
    // kind is shifted off.
    p.requestId = request->m_id >> 8;
    p.jsonText = text.get();
    p.jsonLength = length;
    p.binaryData = binary;
    p.binaryLength = static_cast<int32_t>(binaryLength);
    p.kind = KindOfRequestId(request->m_id);
    p.lengthSlot = &received;
    p.prevIndex = -1;
    p.waitEvent = waitMs >= 0 ? &event : nullptr;
    p.resultSlot = &result;
    // The event, the two slots and the holder all live on this stack, so each path below closes
    // the channel before the function returns.
    p.answerHolder = &holder;
    int error = 0;
    afk_channel_s* ch = device->open_channel(device, p.kind, &p, &error);
    int r = 0;
    if (ch == nullptr) {
        r = OpenChannelFailure(error);
    } else if (waitMs < 0) {
        // Nothing is read from the reply here. r stays 0, which says only that the channel could
        // be opened.
        ch->close(ch);
    } else {
        bool signalled = false;
        bool woken = false;
        {
            // The call is listed only while it waits, so that a logout or a shut-down can break
            // the wait. woken() has to be read inside this scope, before the listing ends.
            DvrCallWait listed(device, event);
            signalled = WaitForSingleObjectEx(event, static_cast<unsigned>(wait)) == 0;
            woken = listed.woken();
        }
        ch->close(ch);  // no callback after this
        ResetEventEx(event);
        // Tested ahead of the signal and the result, so a wait that was broken off reports the
        // logout or shut-down and is not mistaken for a timeout or an answer.
        if (woken) {
            r = WokenCallError();
        } else if (!signalled) {
            r = code(NET_NETWORK_ERROR);
        } else if (result != 0) {
            // The channel's mapped error of an error answer (never a success,
            // whatever the answer's text says).
            r = result < 0 ? result : code(NET_RETURN_DATA_ERROR);
        } else if (auto* buf = static_cast<CAutoBuffer*>(holder.getBase()); buf != nullptr && buf->GetBuf() != nullptr) {
            r = request->Deserialize(buf->GetBuf(), buf->BufferSize());
        } else {
            // The event was set and no error reported, yet the holder has no text to parse.
            r = code(NET_ERROR_GET_DATA_FAILED);
        }
    }
    CloseEventEx(event);
    return r;
}

// Gives the request a new id on each call, so one request object can be sent several times. The
// sequence is passed on separately because BlockCommunicate does not read it from the request.
int ObjectExchange(afk_device_s* device, IREQ& request, uint32_t object, int waitMs)
{
    const tagReqPublicParam p = GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p);
    return BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
}

int BlockCommunicateCallback(afk_channel_s* channel, unsigned char* data, unsigned int, void* block, void*)
{
    if (channel == nullptr || data == nullptr || block == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param in BlockCommunicateCallback!");
        return -1;
    }
    auto* p = static_cast<afk_json_channel_param*>(block);
    if (p->waitEvent != nullptr) SetEventEx(*p->waitEvent);
    return 0;
}

// Does the work of JsonRpcCall for a request whose sequence the caller supplies, always on a
// JsonCallEx channel. Here the flag `wait` decides about waiting, not the sign of waitMs: a waitMs
// of -1 means no waiting in JsonRpcCall, but the manager's own wait here.
int BlockCommunicate(afk_device_s* device, IPDU& request, uint32_t sequence, int waitMs, const unsigned char* binary,
                     unsigned int binaryLength, bool wait)
{
    if (device == nullptr || sequence == 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid prm, device:%p, Request=%p, RequestID=%d",
                 static_cast<void*>(device), static_cast<void*>(&request), static_cast<int>(sequence));
        return code(NET_ILLEGAL_PARAM);
    }
    int length = 0;
    std::unique_ptr<char[]> text(request.Serialize(length));
    if (text == nullptr) return -1;
    const int waitFor = waitMs > 0 ? waitMs : GetManager().RequestWait(0);
    COSEvent event;
    CreateEventEx(event, true, false);
    int32_t received = 0;
    int32_t result = 0;
    QXTools::CBaseReferablePtr holder;
    afk_json_channel_param p{};
    p.fun = BlockCommunicateCallback;
    p.requestId = sequence;
    p.jsonText = text.get();
    p.jsonLength = length;
    p.binaryData = binary;
    p.binaryLength = static_cast<int32_t>(binaryLength);
    p.kind = ChannelKind::JsonCallEx;
    p.lengthSlot = &received;
    p.prevIndex = -1;
    p.waitEvent = wait ? &event : nullptr;
    p.resultSlot = &result;
    p.answerHolder = &holder;
    int error = 0;
    afk_channel_s* ch = device->open_channel(device, ChannelKind::JsonCallEx, &p, &error);
    int r = 0;
    if (ch == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x80000005, " Failed to open channel.");
        r = OpenChannelFailure(error);
    } else if (!wait) {
        // As in JsonRpcCall, the 0 returned from here means only that the channel opened.
        ch->close(ch);
    } else {
        bool signalled = false;
        bool woken = false;
        {
            DvrCallWait listed(device, event);
            signalled = WaitForSingleObjectEx(event, static_cast<unsigned>(waitFor)) == 0;
            woken = listed.woken();
        }
        // Closed before the holder is read, so no callback can touch the reply while it is parsed.
        ch->close(ch);
        ResetEventEx(event);
        auto* buf = static_cast<CAutoBuffer*>(holder.getBase());
        if (woken) {
            r = WokenCallError();
        } else if (!signalled) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x80000002, "Protocol error it may result from network timeout");
            r = code(NET_NETWORK_ERROR);
        } else if (result < 0) {
            r = result;
        } else if (result > 0 || buf == nullptr || buf->GetBuf() == nullptr) {
            // A positive channel result ends up here as NET_ERROR_GET_DATA_FAILED, while
            // JsonRpcCall turns it into NET_RETURN_DATA_ERROR. answered() takes only the second
            // for a refusal worth keeping.
            CORE_LOG(kSource, SDKLOG_ERROR, 0x8000017f, "Get the current request data failed.");
            r = code(NET_ERROR_GET_DATA_FAILED);
        } else {
            r = request.Deserialize(buf->GetBuf(), buf->BufferSize());
        }
    }
    CloseEventEx(event);
    return r;
}

// The exchange for callers that bring their own channel block. JsonCallEx answers into a holder,
// other kinds into a flat buffer. A waitMs of 0 sends without waiting, a negative one waits 1000
// ms. With keepChannel the open channel goes to the caller on success, who must then close it and,
// for the flat kinds, free the buffer left in the block.
int JsonCommunicate(afk_device_s* device, IPDU* request, afk_json_channel_param* block, int waitMs,
                    int replyBufferSize, afk_channel_s** keepChannel)
{
    // A negative reply size is refused too: the channel would be told a
    // capacity its buffer (allocated at the size plus 4) does not have.
    if (device == nullptr || request == nullptr || block == nullptr ||
        (keepChannel != nullptr && block->resultSlot == nullptr) || replyBufferSize < 0)
        return code(NET_ILLEGAL_PARAM);
    int length = 0;
    std::unique_ptr<char[]> text(request->Serialize(length));
    if (text == nullptr) return code(0x80000182u);
    QXTools::CBaseReferablePtr localHolder;
    int32_t localReceived = 0;
    int32_t localResult = 0;
    std::vector<unsigned char> localBuffer;
    unsigned char* heapBuffer = nullptr;
    // A kept channel outlives this call: it gets no slot of this call's
    // stack (the caller's own slots, or none).
    if (block->kind == ChannelKind::JsonCallEx) {
        if (keepChannel == nullptr && block->answerHolder == nullptr) block->answerHolder = &localHolder;
        if (keepChannel == nullptr && block->lengthSlot == nullptr) block->lengthSlot = &localReceived;
    } else if (keepChannel != nullptr) {
        // recvBufSize will name only replyBufferSize of these bytes; the four behind it start as
        // zero.
        heapBuffer = new (std::nothrow) unsigned char[static_cast<std::size_t>(replyBufferSize) + 4]();
        if (heapBuffer == nullptr) return code(NET_SYSTEM_ERROR);
        block->recvBuf = heapBuffer;
    } else {
        // A replyBufferSize of 300 gives 1028 bytes and one of 4000 gives 4004; recvBufSize still
        // carries the caller's own number.
        localBuffer.assign(static_cast<std::size_t>(std::max(replyBufferSize, 1024)) + 4, 0);
        block->recvBuf = localBuffer.data();
        block->lengthSlot = &localReceived;
    }
    COSEvent event;
    CreateEventEx(event, true, false);
    // A kept channel has to use the caller's event, since this one is closed when the call
    // returns.
    if (keepChannel == nullptr) block->waitEvent = &event;
    // Takes the event, holder, slots and buffer of this call out of the caller's block before they
    // die. Comparing addresses leaves alone what the caller put there. Every return from here on
    // must go through it.
    auto cleanup = [&](int r) {
        CloseEventEx(event);
        if (block->waitEvent == &event) block->waitEvent = nullptr;
        if (block->answerHolder == &localHolder) block->answerHolder = nullptr;
        if (block->lengthSlot == &localReceived) block->lengthSlot = nullptr;
        if (block->resultSlot == &localResult) block->resultSlot = nullptr;
        if (block->recvBuf == localBuffer.data() && !localBuffer.empty()) block->recvBuf = nullptr;
        return r;
    };
    // Only a kept call can arrive here without an event: it asks for a wait but brought nothing to
    // wait on.
    if (waitMs != 0 && block->waitEvent == nullptr) {
        delete[] heapBuffer;
        if (block->recvBuf == heapBuffer) block->recvBuf = nullptr;
        return cleanup(code(NET_ILLEGAL_PARAM));
    }
    // A kept call never gets the local slot, as it was refused at the top unless it brought its
    // own.
    if (block->resultSlot == nullptr) block->resultSlot = &localResult;
    if (block->fun == nullptr) block->fun = CManager::CommunicateCB;
    block->jsonText = text.get();
    block->jsonLength = length;
    block->recvBufSize = replyBufferSize;
    block->prevIndex = -1;
    int error = 0;
    afk_channel_s* ch = device->open_channel(device, block->kind, block, &error);
    int r = 0;
    if (ch == nullptr) {
        r = OpenChannelFailure(error);
    } else {
        bool timedOut = false;
        bool woken = false;
        if (waitMs != 0 && block->waitEvent != nullptr) {
            DvrCallWait listed(device, *block->waitEvent);
            timedOut = WaitForSingleObjectEx(*block->waitEvent, static_cast<unsigned>(waitMs > 0 ? waitMs : 1000)) != 0;
            woken = listed.woken();
        }
        if (keepChannel == nullptr) {
            ch->close(ch);
            ch = nullptr;
        }
        if (woken) {
            r = WokenCallError();
        } else if (timedOut) {
            r = code(NET_NETWORK_ERROR);
        } else if (waitMs == 0) {
            // The request has gone out and nothing was read, so the 0 says nothing about the
            // device's answer.
            r = 0;
        } else if (*block->resultSlot != 0) {
            r = *block->resultSlot < 0 ? *block->resultSlot : code(0x80000182u);
        } else if (block->userdata != nullptr) {
            // With userdata set the reply is not parsed here; the outcome is what the request
            // itself reports as its last error.
            r = request->GetLastErr();
        } else if (block->kind == ChannelKind::JsonCallEx) {
            auto* buf = block->answerHolder != nullptr ? static_cast<CAutoBuffer*>(block->answerHolder->getBase())
                                                       : nullptr;
            r = buf != nullptr && buf->GetBuf() != nullptr ? request->Deserialize(buf->GetBuf(), buf->BufferSize())
                                                            : code(0x80000182u);
        } else {
            const auto* b = reinterpret_cast<const char*>(block->recvBuf);
            // A kept channel may have no lengthSlot. The length then runs to the first zero byte,
            // replyBufferSize at most.
            r = b != nullptr ? request->Deserialize(b, block->lengthSlot != nullptr ? *block->lengthSlot
                                                                                    : static_cast<int>(::strnlen(b, static_cast<std::size_t>(replyBufferSize))))
                             : code(0x80000182u);
        }
    }
    // Only a result of exactly 0 hands the channel over. Any other, a positive one included,
    // closes it, frees the heap buffer and leaves *keepChannel unwritten.
    if (r != 0) {
        if (ch != nullptr) ch->close(ch);
        if (heapBuffer != nullptr) {
            block->recvBuf = nullptr;
            delete[] heapBuffer;
        }
    } else if (keepChannel != nullptr) {
        *keepChannel = ch;  // the heap buffer stays in the block for the caller
    }
    return cleanup(r);
}

// --- method lists ---------------------------------------------------------------------

namespace {

// The object a method belongs to: the text before its first ".".
std::string objectOf(const char* method)
{
    // "configManager.getConfig" gives "configManager"; a name without a dot is returned whole,
    // because find() then yields npos.
    const std::string full = method;
    return full.substr(0, full.find('.'));
}

// Whether an answer to a list question is kept: a list the device gave, or a
// refusal without a known code (the device has answered: it lists nothing).
// A missing, empty or unreadable answer keeps nothing, so the next question
// asks again: kept as "~", one answer spoilt on the way made every method of
// the object count as missing for the whole login.
bool answered(int r, const CReqSystemListMethod& req)
{
    return r >= 0 || (r == code(NET_RETURN_DATA_ERROR) && !req.m_garbage);
}

// A list to keep: "~" for one the device gave empty.
std::list<std::string> keptForm(std::list<std::string> list)
{
    // The marker is needed because keepList takes an empty list for one never asked for and would
    // send the question again each time.
    if (list.empty()) list.push_back("~");
    return list;
}

// One list question over the blocking exchange of kind 43.
int askList(afk_device_s* device, CReqSystemListMethod& req, int waitMs)
{
    const tagReqPublicParam p = GetReqPublicParam(device, 0, ChannelKind::JsonCallEx);
    req.SetRequestInfo(p);
    return BlockCommunicate(device, req, p.nRequestID >> 8, waitMs);
}

// The list stays empty on any failure, so a refusal that answered() accepts is later kept as "~".
int listTargetMethod(afk_device_s* device, CReqSystemListMethod& req, std::list<std::string>& out, int waitMs)
{
    out.clear();
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const int r = askList(device, req, waitMs);
    if (r == 0) out = req.m_list;
    return r;
}


}  // namespace

// Asks the device on every call and keeps nothing. `method` is the full name of the list question,
// such as "system.listMethod". On failure `out` is left as the caller passed it, not cleared.
int ListMethod(afk_device_s* device, std::list<std::string>& out, const char* method, const char* target, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    CReqSystemListMethod req(method);
    if (target != nullptr) req.SetTargetID(target);
    req.SetRequestInfo(GetReqPublicParam(device, 0, ChannelKind::JsonCallEx));
    int r = JsonRpcCall(device, &req, waitMs);
    if (r >= 0) out = req.m_list;
    return r;
}

int GetListMethod(afk_device_s* device, const char* objectName, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    CReqSystemListMethod req(std::string(objectName) + ".listMethod");
    req.SetRequestInfo(GetReqPublicParam(device, 0, ChannelKind::JsonCallEx));
    const int r = JsonRpcCall(device, &req, waitMs);
    // A failure that is no answer returns its code and stores nothing. A refusal passes on, is
    // stored as "~" for this object, and the function returns 0 although r is negative.
    if (!answered(r, req)) return r;
    afk_service_method_list rec;
    rec.name = objectName;
    rec.methods = keptForm(r >= 0 ? req.m_list : std::list<std::string>{});
    device->set_info(device, DeviceInfo::ServiceMethods, &rec);
    return 0;
}

// Answers from the lists kept in the device and asks only for those it lacks: first the one of the
// method's own object, then the one of "system". A failed question is not reported, it merely
// leaves the list missing. With a target nothing is kept, and the device is asked every time.
bool IsMethodSupported(afk_device_s* device, const char* method, int waitMs, const char* target)
{
    if (device == nullptr || method == nullptr) return false;
    if (target != nullptr) return IsTargetSupportByListMethod(device, method, target, waitMs) >= 0;
    const std::string object = objectOf(method);
    // The two lists share the wait (a wait of 0 is the manager's own: at
    // least 1 ms is passed on).
    const CallDeadline deadline(waitMs > 0 ? waitMs : GetManager().RequestWait(waitMs));
    // A spent deadline is passed on as 1 because JsonRpcCall would take 0 for the manager's full
    // wait and a negative number for no wait at all. If 2900 of 3000 ms went on this list, the
    // next one gets about 100.
    if (device->get_info(device, DeviceInfo::HasService, const_cast<char*>(object.c_str())) == 0)
        GetListMethod(device, object.c_str(), std::max(1, deadline.left()));
    if (device->get_info(device, DeviceInfo::HasService, const_cast<char*>("system")) == 0)
        GetListMethod(device, "system", std::max(1, deadline.left()));
    return device->get_info(device, DeviceInfo::SupportsMethod, const_cast<char*>(method)) != 0;
}

// 0 when the target's list holds the method, NET_UNSUPPORTED when it does not, otherwise the error
// of the question. IsMethodSupported relies on the negative codes. For "configManager.getConfig"
// the question is "configManager.listMethod", and the full method name is then looked up in the
// answer.
int IsTargetSupportByListMethod(afk_device_s* device, const char* method, const char* target, int waitMs)
{
    if (method == nullptr) return code(NET_ILLEGAL_PARAM);
    if (GetManager().IsDeviceValid(device, 0) != 0) return code(NET_INVALID_HANDLE);
    std::list<std::string> list;
    const int r = ListMethod(device, list, (objectOf(method) + ".listMethod").c_str(), target, waitMs);
    if (r < 0) return r;
    return contains(list, method) ? 0 : code(NET_UNSUPPORTED);
}

int ListTargetMethod(afk_device_s* device, std::list<std::string>& out, int waitMs)
{
    CReqSystemSupportTargetListMethod req;
    return listTargetMethod(device, req, out, waitMs);
}

namespace {

// Asks for a list the device keeps as `what` unless it keeps one already;
// `ask` fills the list and says whether the answer is to be kept.
template <typename Ask>
void keepList(afk_device_s* device, DeviceInfo what, Ask ask)
{
    if (device == nullptr) return;
    std::list<std::string> kept;
    device->get_info(device, what, &kept);
    // Whatever is kept ends the matter, "~" included; from here on `kept` is empty and serves
    // `ask` as its output.
    if (!kept.empty()) return;
    if (!ask(kept)) return;
    kept = keptForm(std::move(kept));
    device->set_info(device, what, &kept);
}

}  // namespace

void GetTargetListMethod(afk_device_s* device, int waitMs)
{
    keepList(device, DeviceInfo::TargetMethods, [&](std::list<std::string>& list) {
        CReqSystemSupportTargetListMethod req;
        // answered() takes req by reference, so it sees m_garbage as the finished exchange left
        // it.
        return answered(listTargetMethod(device, req, list, waitMs), req);
    });
}

bool IsMethodSupportedTarget(afk_device_s* device, const char* method, int waitMs)
{
    if (device == nullptr || method == nullptr) return false;
    GetTargetListMethod(device, waitMs);
    std::list<std::string> kept;
    device->get_info(device, DeviceInfo::TargetMethods, &kept);
    // The entry "All" admits every method. A kept "~" matches no real name, so a device that lists
    // nothing supports none.
    return contains(kept, "All") || contains(kept, method);
}

int ListConfigMembers(afk_device_s* device, std::list<std::string>& out, int waitMs)
{
    out.clear();
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    // The configuration module's member-names request, without a name.
    CReqConfigGetMemberNames req;
    // This check may itself fetch method lists and has its own share of time: with a waitMs of
    // 3000 it can use up to about 3 seconds, and the request below another 3.
    if (!IsMethodSupported(device, req.m_method, waitMs)) return code(NET_UNSUPPORTED);
    const tagReqPublicParam p = GetReqPublicParam(device, 0, ChannelKind::JsonCallEx);
    req.SetRequestInfo(p, nullptr);
    const int r = BlockCommunicate(device, req, p.nRequestID >> 8, waitMs);
    if (r == 0) out = req.lstNames;
    return r;
}

void GetConfigMembers(afk_device_s* device, int waitMs)
{
    // Only a list the device gave is kept; any failure asks again next time.
    keepList(device, DeviceInfo::ConfigMembers,
             [&](std::list<std::string>& list) { return ListConfigMembers(device, list, waitMs) >= 0; });
}

// Tells whether the device answers a JSON configuration read, probing until it once does. The wait
// passed by the caller plays no part: the probe has its own 2000 ms.
bool IsSupportF6(afk_device_s* device, int)
{
    if (device == nullptr) return false;
    int32_t flag = -1;
    device->get_info(device, DeviceInfo::SupportsF6, &flag);
    // -1 means not settled yet; any other value is the kept answer and spares the probe.
    if (flag != -1) return flag != 0;
    GetManager().GetDevAbility(device);
    // The probe: a configuration read of the name "ANY" over a JSON channel
    // of kind 20, whatever it answers.
    const uint32_t sequence = CManager::GetPacketSequence();
    uint32_t session = 0;
    device->get_info(device, DeviceInfo::SessionId, &session);
    NetSDK::Json::Value probe;
    // Built from the same sequence that goes to SysConfigInfo_Json below, so the text and the
    // channel name the same request.
    probe["id"] = JsonRequestId(sequence, ChannelKind::JsonCall);
    probe["method"] = "configManager.getConfig";
    probe["params"]["name"] = "ANY";
    probe["session"] = session;
    std::string text = probe.toFastString();
    if (text.size() > 2047) text.resize(2047);
    char reply[512] = {};
    int length = 0;
    int status = 0;
    int restart = 0;
    const int r = GetManager().DevNewConfig().SysConfigInfo_Json(device, text.c_str(), sequence, reply, sizeof reply,
                                                                 &length, &status, &restart, 2000, nullptr);
    // Only results that show no answer came count as a no; any other error still proves that the
    // device replied, and is kept as a yes. In the unsigned compare -1 becomes 0xFFFFFFFF and
    // counts as no answer, while 0x8000017F lies below 0x90000000 and counts as one unless it is
    // among the three named codes.
    if (r == code(NET_NETWORK_ERROR) || r == code(NET_OPEN_CHANNEL_ERROR) || r == code(NET_ILLEGAL_PARAM) ||
        (r < 0 && static_cast<uint32_t>(r) >= 0x90000000u)) {
        // No answer is not kept: kept as "no", one answer lost on the way
        // sent every configuration of the login by the other protocols.
        CORE_LOG(kSource, SDKLOG_INFO, r, "IsSupportF6 bSupportF6Call:%d", 0);
        return false;
    }
    CORE_LOG(kSource, SDKLOG_INFO, r, "IsSupportF6 bSupportF6Call:%d", 1);
    flag = 1;
    device->set_info(device, DeviceInfo::SupportsF6, &flag);
    return true;
}

// Fetches the list if none is kept, then reads it back from the device. After a failed fetch the
// list read back is empty and the answer is false, but the next call asks again.
bool IsConfigMember(afk_device_s* device, const char* configName, int waitMs)
{
    if (device == nullptr || configName == nullptr) return false;
    GetConfigMembers(device, waitMs);
    std::list<std::string> kept;
    device->get_info(device, DeviceInfo::ConfigMembers, &kept);
    return contains(kept, configName);
}

// Chooses the protocol for a request: 0 binary, 1 text, 2 JSON, or -1 without a device. Purpose 0
// is a configuration, judged by its name; purpose 1 is binary except for the push names; any other
// purpose is judged by the method. The order of the tests matters, as the first that fits decides.
int QuerySupportProtocol(afk_device_s* device, int purpose, int waitMs, const char* method, const char* configName)
{
    enum Generation { kBinary = 0, kText = 1, kJson = 2 };
    constexpr int kManyChannels = 16;
    if (device == nullptr) return -1;
    const int type = device->type != nullptr ? device->type(device) : 0;
    const int channels = device->channelcount != nullptr ? device->channelcount(device) : 0;
    // Settled before the purpose is looked at, so even purpose 1 may cost a probe on a device that
    // has not answered one. Types 34 and 35 spare it.
    const bool f6 = (type == 34 || type == 35) ? true : IsSupportF6(device, waitMs);
    // The 22 characters are the whole literal, so this is a prefix test: longer names that begin
    // with it match as well.
    if (configName != nullptr && std::strncmp(configName, "MobilePushNotification", 22) == 0 && f6) return kJson;
    if (purpose == 1) return kBinary;
    CFunctionMasks ability;
    ability.FromDevice(device);
    const uint32_t framework = ability[CFunctionMasks::ConfigProtocol];
    const uint32_t generations = ability[CFunctionMasks::ConfigAbility];
    const uint32_t jsonConfig = ability[CFunctionMasks::PicInPic];
    const bool textName = CDevNewConfig::IsF5Config(configName);
    if (purpose == 0) {
        // A device with the configuration framework lists what it serves.
        if (framework != 0) return f6 && IsConfigMember(device, configName, waitMs) ? kJson : kText;
        constexpr int kTextFirstType = 28;
        // Has to stand before the F6 test, since type 28 takes the text road for these names even
        // when it speaks F6.
        if (type == kTextFirstType && textName) return kText;
        if (f6) return kJson;
        // Reached only without F6, when the masks can still speak for JSON. A generations value of
        // 0x3 has bit 1 set and gives JSON; 0x1 alone does not and goes on to the text test.
        if ((generations & 0xEu) != 0 || (jsonConfig & 0x4u) != 0) return kJson;
        // 16 channels are not yet many, 17 are. Either sign leads to text only for a name
        // IsF5Config accepts; the rest fall to binary.
        if ((channels > kManyChannels || (generations & 1u) != 0) && textName) return kText;
        return kBinary;
    }
    // A device without the framework is not asked and gets JSON. With the framework a null method
    // counts as unsupported and gives binary.
    if (framework != 0 && !IsMethodSupported(device, method, waitMs)) return kBinary;
    return kJson;
}

// --- asynchronous attach ------------------------------------------------------------------

CCommunicateInfo::CCommunicateInfo(afk_device_s* device, uint32_t objectId)
    : m_pDevice(device), m_nObjectId(objectId)
{
    CreateEventEx(m_event, true, false);
}

CCommunicateInfo::~CCommunicateInfo()
{
    CloseEventEx(m_event);
    m_reply = QXTools::CBaseReferablePtr();
}

CAsynCallInfo::CAsynCallInfo(afk_device_s* device, uint32_t objectId) : m_objectId(objectId), m_device(device)
{
    CreateEventEx(m_event, true, false);
}

CAsynCallInfo::~CAsynCallInfo()
{
    // The channel holds this object as its user data, so it is closed first: no callback may run
    // once the event and the reply are gone.
    if (m_channel != nullptr) m_channel->close(m_channel);
    CloseEventEx(m_event);
}

// Unless a derived class overrides this, Notify() ends every attach with NET_RETURN_DATA_ERROR.
bool CAsynCallInfo::OnAttachRespond(const char*, int) { return false; }
void CAsynCallInfo::OnNotifyRespond(const char*, int) {}

// For channels that do not mark their replies, where order alone decides: the first reply with
// content is the attach answer, each later one a notification. Empty replies are passed over
// without changing the state.
void CAsynCallInfo::Notify()
{
    auto* buf = static_cast<CAutoBuffer*>(m_reply.getBase());
    if (buf == nullptr || buf->GetBuf() == nullptr || buf->BufferSize() < 1) return;
    if (m_state == 0) {
        const bool ok = OnAttachRespond(buf->GetBuf(), buf->BufferSize());
        // State and result are written before the event is set, so a thread woken in WaitAttach
        // finds both final. The state moves on even when the attach was refused.
        m_state = 1;
        m_attachResult = ok ? 0 : code(NET_RETURN_DATA_ERROR);
        SetEventEx(m_event);
    } else {
        OnNotifyRespond(buf->GetBuf(), buf->BufferSize());
    }
}

// For replies that carry a mark: 1 is the attach answer, 2 a notification. One that does not fit
// the state is dropped, so a notification that overtakes the attach answer is not mistaken for it.
void CAsynCallInfo::Notify(int respondKind)
{
    auto* buf = static_cast<CAutoBuffer*>(m_reply.getBase());
    if (buf == nullptr || buf->GetBuf() == nullptr || buf->BufferSize() < 1) return;
    if (m_state == 0 && respondKind == 1) {
        Notify();
    } else if (m_state == 1 && respondKind == 2) {
        OnNotifyRespond(buf->GetBuf(), buf->BufferSize());
    }
}

// True means only that the attach answer came; whether the device accepted is in m_attachResult. A
// wait of 0 or less becomes 1000 ms.
bool CAsynCallInfo::WaitAttach(int waitMs)
{
    return WaitForSingleObjectEx(m_event, static_cast<unsigned>(waitMs > 0 ? waitMs : 1000)) == 0;
}

namespace {
int JsonRpcAsynCallback(afk_channel_s* channel, unsigned char* data, unsigned int, void* block, void* user)
{
    if (channel == nullptr || data == nullptr || block == nullptr) return -1;
    auto* call = static_cast<CAsynCallInfo*>(user);
    if (call == nullptr) return 0;
    // 0 is an unmarked reply, left to the form of Notify that goes by order.
    const int kind = static_cast<afk_json_channel_param*>(block)->daDirection;
    if (kind != 0) call->Notify(kind);
    else call->Notify();
    return 0;
}
}  // namespace

// Opens the channel and returns without waiting. 0 means the request is on its way; the caller
// learns the outcome through WaitAttach and m_attachResult. The call object must outlive the
// channel, which holds pointers to it, its event and its reply.
int JsonRpcCallAsyn(CAsynCallInfo* call, IREQ* request)
{
    if (call == nullptr || call->m_device == nullptr || request == nullptr || request->m_id == 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x9000300a,
                 "JsonRpcCallAsyn error param. pAsynInfo=%p, pDevice=%p, pRequest=%p, request id=%u",
                 static_cast<void*>(call), call != nullptr ? static_cast<void*>(call->m_device) : nullptr,
                 static_cast<void*>(request), request != nullptr ? request->m_id : 0u);
        return -1;
    }
    int length = 0;
    std::unique_ptr<char[]> text(request->Serialize(length));
    if (text == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x9000300b, "JsonRpcCallAsyn Serialize error.");
        return -1;
    }
    afk_json_channel_param p{};
    p.fun = JsonRpcAsynCallback;
    p.userdata = call;
    p.requestId = request->m_id >> 8;
    p.jsonText = text.get();
    p.jsonLength = length;
    p.kind = KindOfRequestId(request->m_id);
    p.prevIndex = -1;
    p.waitEvent = &call->m_event;
    p.answerHolder = &call->m_reply;
    int error = 0;
    afk_channel_s* ch = call->m_device->open_channel(call->m_device, p.kind, &p, &error);
    if (ch == nullptr) return OpenChannelFailure(error);
    // Stored only after open_channel returns, and a reply may come before that, so Notify must not
    // rely on m_channel.
    call->m_channel = ch;
    return 0;
}

// --- remote objects -------------------------------------------------------------------------

void serialize(const reqres_default<false>&, NetSDK::Json::Value& v) { v = NetSDK::Json::Value(); }
// Stands for an answer without content: whatever the reply holds is accepted.
bool deserialize(const NetSDK::Json::Value&, reqres_default<false>&) { return true; }

// Sends one request of a remote object. An *objectId of 0 marks the creating call, and the id
// found in the reply is written there; any other value addresses that object and is left as it is.
// Without checkMethod the request goes out unasked.
int ManagerRequestResponse(IREQ& request, afk_device_s* device, int waitMs, bool checkMethod, uint32_t* objectId)
{
    if (checkMethod && !IsMethodSupported(device, request.m_method, waitMs)) return code(NET_UNSUPPORTED);
    request.SetRequestInfo(GetReqPublicParam(device, objectId != nullptr ? *objectId : 0, ChannelKind::JsonCallEx));
    const int r = JsonRpcCall(device, &request, waitMs);
    if (r >= 0 && objectId != nullptr && *objectId == 0) *objectId = request.m_object;
    return r;
}

void serialize(const DEFINITION_NAME& in, NetSDK::Json::Value& params)
{
    // The field may be filled to its last byte without a closing zero, so the length is bounded by
    // its size.
    params["name"] = std::string(in.name, ::strnlen(in.name, sizeof in.name));
}

int QueryPicInPicDefinition(afk_device_s* device, const char* name, std::vector<int>& channels, int waitMs)
{
    // Cleared ahead of the checks, so no channels of an earlier query remain after a failure.
    channels.clear();
    if (device == nullptr || name == nullptr) return code(NET_ILLEGAL_PARAM);
    CProtocolManager pm("magicBox", device, waitMs);
    pm.ListMethod(true);
    pm.Instance(reqres_default<false>{});
    DEFINITION_NAME in{};
    // The structure starts as zeros and its last byte is never written, so a longer name is cut
    // but still ends in a zero.
    std::strncpy(in.name, name, sizeof in.name - 1);
    auto out = std::make_unique<PICINPIC_CHANNEL>();
    const int r = pm.RequestResponse(in, *out, "getProductDefinition");
    if (r >= 0)
        for (int i = 0; i < out->byChannelNum; ++i) channels.push_back(out->nChannels[i]);
    return r;
}

int CProtocolManager::DoDestroy()
{
    if (m_objectId == 0) return 0;
    CReqRes<reqres_default<false>, reqres_default<false>> req(m_name + ".destroy");
    uint32_t id = m_objectId;
    // The -1 sends the destroy without waiting for its answer. With m_check on, a missing method
    // list is still fetched first, and that question does wait.
    return ManagerRequestResponse(req, m_device, -1, m_check, &id);
}

// Creates the remote object at once. Failure shows only in an object id still 0, after which
// Instance() can be tried again. The requests are held by pointer and used later, so they must
// live as long as they may be sent.
CRpcObject::CRpcObject(afk_device_s* device, IREQ* instanceRequest, IREQ* destroyRequest, int waitMs,
                       bool checkMethod, const char* target)
    : m_device(device), m_instance(instanceRequest), m_destroy(destroyRequest), m_waitMs(waitMs),
      m_check(checkMethod), m_target(target)
{
    Instance();
}

bool CRpcObject::Instance()
{
    if (m_objectId != 0) return true;
    if (m_device == nullptr || m_instance == nullptr) return false;
    // The target is set only when the device lists this method as accepting one, and the plain
    // method check is then skipped. Otherwise the request goes out without a target, after that
    // check if it is on.
    if (m_target != nullptr && IsMethodSupportedTarget(m_device, m_instance->m_method, m_waitMs)) {
        m_instance->SetTargetID(m_target);
    } else if (m_check && !IsMethodSupported(m_device, m_instance->m_method, m_waitMs)) {
        return false;
    }
    // An id and session the caller has already set are kept; if either is 0, both are made anew.
    if (m_instance->m_id == 0 || m_instance->m_session == 0) m_instance->SetRequestInfo(GetReqPublicParam(m_device, 0, ChannelKind::JsonCallEx));
    if (JsonRpcCall(m_device, m_instance, m_waitMs) < 0) return false;
    m_objectId = m_instance->m_object;
    return true;
}

bool CRpcObject::Destroy()
{
    if (m_objectId == 0 || m_device == nullptr || m_destroy == nullptr) return false;
    if (m_target != nullptr && IsMethodSupportedTarget(m_device, m_destroy->m_method, m_waitMs)) {
        m_destroy->SetTargetID(m_target);
    } else if (m_check && !IsMethodSupported(m_device, m_destroy->m_method, m_waitMs)) {
        return false;
    }
    m_destroy->SetRequestInfo(GetReqPublicParam(m_device, m_objectId, ChannelKind::JsonCallEx));
    // Sent without waiting and with its result ignored. The id is cleared either way, so a second
    // Destroy() returns false and sends nothing.
    JsonRpcCall(m_device, m_destroy, -1);
    m_objectId = 0;
    return true;
}

// Copies between two versions of a structure that starts with its own 4-byte size. With sizes 24
// and 16, the 12 bytes after the size field are copied. The target keeps its own size, and if it
// is the larger one, its tail stays as the caller set it.
bool ParamConvertImp(const void* from, void* to)
{
    uint32_t a = 0, b = 0;
    if (from == nullptr || to == nullptr) return false;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, to, 4);
    // A size below 4 would make the subtraction in the copy length wrap round to a huge number.
    if (a < 4 || b < 4) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x9000001e, "_ParamConvert: invalid dwSize");
        return false;
    }
    std::memcpy(static_cast<char*>(to) + 4, static_cast<const char*>(from) + 4, std::min(a, b) - 4);
    return true;
}

}  // namespace qxcore

// The callback JsonCommunicate fills in when the block names none. It only wakes the waiter,
// whether on that call's own event or on the one a kept channel's caller brought; the reply is
// read after the wait.
int CManager::CommunicateCB(afk_channel_s* channel, unsigned char* data, unsigned int, void* block, void*)
{
    if (channel == nullptr || data == nullptr || block == nullptr) return -1;
    auto* p = static_cast<afk_json_channel_param*>(block);
    if (p->waitEvent != nullptr) SetEventEx(*p->waitEvent);
    return 0;
}
