// The SDK core's JSON-RPC road to a device: the public header of a request,
// the blocking call for IREQ requests, the asynchronous attach whose channel
// stays open for the device's notifications (CAsynCallInfo), the method
// lists kept per login (which methods a device offers, which accept a
// target), and the remote-object helpers (ManagerRequestResponse,
// CProtocolManager with typed requests, CRpcObject).
//
// A method list or probe that failed (time-out, no channel, an unreadable
// answer) is not kept: the next question asks the device again. Only a list
// the device really gave (possibly empty, kept as "~") is kept for the login.
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/requests/IREQ.h"
#include "netsdk/requests/ProductDefinition.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/SdkBase.h"

struct afk_json_channel_param;

namespace qxcore {

// {session id, (sequence << 8) | kind, objectId}.
tagReqPublicParam GetReqPublicParam(afk_device_s* device, uint32_t objectId, ChannelKind kind);
// The id of a JSON request: the sequence above the channel kind, which the
// answer carries back.
inline uint32_t JsonRequestId(uint32_t sequence, ChannelKind kind)
{
    return MakeRequestId(sequence, static_cast<uint32_t>(kind));
}
// The channel kind a request id names.
inline ChannelKind KindOfRequestId(uint32_t id) { return static_cast<ChannelKind>(id & 0xFF); }

// The error of a call whose wait a logout of its device (NET_INVALID_HANDLE)
// or a shut-down of the SDK (NET_NO_INIT) ended.
int WokenCallError();
// The result of an open-channel call that gave no channel: the device
// layer's error, or 0x80000005 when it wrote none (taken as it stood, an open
// that failed without an error was reported as a success).
inline int OpenChannelFailure(int error) { return error != 0 ? error : static_cast<int>(0x80000005u); }
// One blocking call: 0 or a negative SDK code; -1 for bad arguments. A wait
// of 0 means the manager's request wait; a negative wait sends and returns 0
// without reading an answer.
int JsonRpcCall(afk_device_s* device, IREQ* request, int waitMs, const unsigned char* binary = nullptr,
                unsigned int binaryLength = 0);

// The modules' blocking exchange for any request object over a channel of
// kind 43: 0 or a negative SDK code. `wait` false sends and returns 0.
// Its reply callback: wakes the caller; -1 (logged) without a channel, data
// or block.
int BlockCommunicateCallback(afk_channel_s* channel, unsigned char* data, unsigned int length, void* block,
                             void* user);
int BlockCommunicate(afk_device_s* device, IPDU& request, uint32_t sequence, int waitMs,
                     const unsigned char* binary = nullptr, unsigned int binaryLength = 0, bool wait = true);
// BlockCommunicate of `request` on the remote object `object` (0: none) with
// a fresh public header.
int ObjectExchange(afk_device_s* device, IREQ& request, uint32_t object, int waitMs);

// The general exchange for any request over a channel whose parameter block
// the caller prepares (kind, callback, slots); with keepChannel the open
// channel passes to the caller on success, together with a heap reply
// buffer (block->recvBuf, replyBufferSize + 4 bytes) for kinds other than
// 43. 0 or an SDK code (negative).
int JsonCommunicate(afk_device_s* device, IPDU* request, afk_json_channel_param* block, int waitMs,
                    int replyBufferSize, afk_channel_s** keepChannel);

// --- method lists --------------------------------------------------------------
// The object's ".listMethod" into `out` (left alone on failure).
int ListMethod(afk_device_s* device, std::list<std::string>& out, const char* method, const char* target, int waitMs);
// Fetches and keeps the list of one object; 0 when kept.
int GetListMethod(afk_device_s* device, const char* objectName, int waitMs);
// Whether the device lists the method (its object's list, else "system").
bool IsMethodSupported(afk_device_s* device, const char* method, int waitMs, const char* target = nullptr);
// Whether the device lists the method among those of its object for that
// target: 0, NET_UNSUPPORTED, or the question's error (not kept).
int IsTargetSupportByListMethod(afk_device_s* device, const char* method, const char* target, int waitMs);
// The methods that accept a target ("system.supportTarget"): into `out`,
// 0 or the question's error; GetTargetListMethod keeps the answer in the
// device ("~" for an empty one) unless the question went unanswered.
int ListTargetMethod(afk_device_s* device, std::list<std::string>& out, int waitMs);
void GetTargetListMethod(afk_device_s* device, int waitMs);
// Whether the device accepts a target for the method (the kept list holds
// it, or "All").
bool IsMethodSupportedTarget(afk_device_s* device, const char* method, int waitMs);
// The configuration member names ("configManager.getMemberNames",
// NET_UNSUPPORTED when the device does not list that method): into `out`, 0
// or the question's error; GetConfigMembers keeps a list the device gave.
int ListConfigMembers(afk_device_s* device, std::list<std::string>& out, int waitMs);
void GetConfigMembers(afk_device_s* device, int waitMs);
// The configuration transport for a call: 0 binary, 1 text (F5), 2 JSON-RPC,
// -1 without a device; purpose 0 configuration by name, 1 none, 2 the log
// methods, 31 any other method.
int QuerySupportProtocol(afk_device_s* device, int purpose, int waitMs, const char* method, const char* configName);
// Whether the device takes configuration over JSON-RPC; a probe without an
// answer is not kept.
bool IsSupportF6(afk_device_s* device, int waitMs);
// Whether the device lists the configuration ("configManager.getMemberNames").
bool IsConfigMember(afk_device_s* device, const char* configName, int waitMs);

// --- asynchronous attach ----------------------------------------------------------
class CAsynCallInfo {
public:
    CAsynCallInfo(afk_device_s* device, uint32_t objectId);
    virtual ~CAsynCallInfo();
    CAsynCallInfo(const CAsynCallInfo&) = delete;
    CAsynCallInfo& operator=(const CAsynCallInfo&) = delete;

    // The answer to the attach; true when accepted.
    virtual bool OnAttachRespond(const char* text, int length);
    // Every later packet.
    virtual void OnNotifyRespond(const char* text, int length);

    void Notify();
    void Notify(int respondKind);
    // Waits for the answer to the attach; true when it came.
    bool WaitAttach(int waitMs);

    uint32_t m_objectId;
    int m_state = 0;
    int m_attachResult = 0;
    afk_device_s* m_device;
    afk_channel_s* m_channel = nullptr;
    QXTools::CBaseReferablePtr m_reply;
    COSEvent m_event;
    std::string m_target;
};

// Opens the attach's channel: 0, the device layer's error, or -1.
int JsonRpcCallAsyn(CAsynCallInfo* call, IREQ* request);

// --- kept subscription channels ----------------------------------------------------
// The head of a module's record of a subscription whose JSON channel stays
// open for the device's notifications. The module that detaches closes the
// channel before it destroys the record; destroying the record drops the
// attach request, the module's own data (a reply parser), the reply buffer
// and the reply holder, and closes the event.
class CCommunicateInfo {
public:
    CCommunicateInfo(afk_device_s* device, uint32_t objectId);
    virtual ~CCommunicateInfo();
    CCommunicateInfo(const CCommunicateInfo&) = delete;
    CCommunicateInfo& operator=(const CCommunicateInfo&) = delete;

    afk_device_s* m_pDevice;
    uint32_t m_nObjectId;
    uint32_t m_nSessionId = 0;
    std::unique_ptr<IPDU> m_pRequest;  // the attach request
    afk_channel_s* m_pChannel = nullptr;
    std::shared_ptr<void> m_pModuleData;  // the owning module's own part
    std::unique_ptr<unsigned char[]> m_pReplyBuffer;
    QXTools::CBaseReferablePtr m_reply;
    COSEvent m_event;
};

// --- remote objects ----------------------------------------------------------------
// One call with the object id handling of an instance: a zero *objectId is
// filled from the answer.
int ManagerRequestResponse(IREQ& request, afk_device_s* device, int waitMs, bool checkMethod, uint32_t* objectId);

// An empty structure for requests without parameters or result.
template <bool B>
struct reqres_default {};

// A typed request: "params" written from In, the answer's "params" read into
// Out through serialize/deserialize overloads.
template <typename In, typename Out>
class CReqRes : public IREQ {
public:
    explicit CReqRes(const std::string& method) : IREQ(nullptr), m_name(method) { m_method = m_name.c_str(); }
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    std::string m_name;
    In m_in{};
    Out m_out{};
};

void serialize(const reqres_default<false>&, NetSDK::Json::Value&);
bool deserialize(const NetSDK::Json::Value&, reqres_default<false>&);

template <typename In, typename Out>
bool CReqRes<In, Out>::OnSerialize(NetSDK::Json::Value& root)
{
    if constexpr (std::is_same_v<In, reqres_default<false>>) {
        root["params"] = NetSDK::Json::Value();
    } else {
        serialize(m_in, root["params"]);
    }
    return true;
}

template <typename In, typename Out>
bool CReqRes<In, Out>::OnDeserialize(const NetSDK::Json::Value& reply)
{
    if constexpr (!std::is_same_v<Out, reqres_default<false>>) deserialize(reply["params"], m_out);
    return true;
}

// A protocol manager bound to one remote object.
class CProtocolManager {
public:
    CProtocolManager(const std::string& objectName, afk_device_s* device, int waitMs)
        : m_name(objectName), m_device(device), m_waitMs(waitMs)
    {
    }
    virtual ~CProtocolManager()
    {
        if (m_autoDestroy) DoDestroy();
    }
    void ListMethod(bool check) { m_check = check; }
    template <typename In>
    uint32_t Instance(const In& in)
    {
        if (m_objectId == 0) {
            reqres_default<false> out;
            RequestResponse(in, out, "factory.instance");
        }
        return m_objectId;
    }
    template <typename In, typename Out>
    int RequestResponse(const In& in, Out& out, const std::string& method)
    {
        CReqRes<In, Out> req(m_name + "." + method);
        req.m_in = in;
        int r = ManagerRequestResponse(req, m_device, m_waitMs, m_check, &m_objectId);
        if (r >= 0) out = req.m_out;
        return r;
    }
    int DoDestroy();
    uint32_t ObjectId() const { return m_objectId; }

private:
    std::string m_name;
    afk_device_s* m_device;
    int m_waitMs;
    uint32_t m_objectId = 0;
    bool m_autoDestroy = true;
    bool m_check = false;
};

// A scoped remote object: created by the constructor, destroyed by the
// destructor.
class CRpcObject {
public:
    CRpcObject(afk_device_s* device, IREQ* instanceRequest, IREQ* destroyRequest, int waitMs, bool checkMethod,
               const char* target);
    ~CRpcObject() { Destroy(); }
    CRpcObject(const CRpcObject&) = delete;
    CRpcObject& operator=(const CRpcObject&) = delete;
    bool Instance();
    bool Destroy();
    uint32_t m_objectId = 0;

private:
    afk_device_s* m_device;
    IREQ* m_instance;
    IREQ* m_destroy;
    int m_waitMs;
    bool m_check;
    const char* m_target;
};

// The input and output of the production-definition query of "magicBox".
struct DEFINITION_NAME {
    char name[128];
};
void serialize(const DEFINITION_NAME& in, NetSDK::Json::Value& params);
// The picture-in-picture channels of a device ("magicBox.getProductDefinition"
// with the name, usually "PicInPicCom"): 0 or a negative SDK code.
int QueryPicInPicDefinition(afk_device_s* device, const char* name, std::vector<int>& channels, int waitMs);

// Copies the members after the size word as far as both sizes allow.
bool ParamConvertImp(const void* from, void* to);

}  // namespace qxcore
