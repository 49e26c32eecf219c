// The requests of the JSON-RPC object "VideoTalkPhone" of a door station or
// indoor monitor: the phone object of one sub-class (its "subClassID" at the
// top level of the instance call), a call's state ("getCallState"), the
// hang-up ("disconnect"), the answer to a divert ("divertAck"), the
// call-state subscription ("attachCallState" / "detachCallState", "proc" =
// the request's own session) and the reader of the device's notification
// "client.notifyCallState". The call id key is "callID" in the state and
// hang-up calls and "CallID" in the divert answer and the notification.
#pragma once

#include <string>

#include "netsdk/include/qxnetsdk_vtp.h"
#include "netsdk/requests/DomainRows.h"
#include "netsdk/requests/ParamConvert.h"

namespace domain::vtp {
extern const WordTable kSubClasses;  // "SIP", "GSM", "Talvo2"
extern const WordTable kCallStates;  // "", "Idle", ... "Disconnect", letter case ignored
extern const Row kInstance;
extern const Row kDestroy;
extern const Row kCallState;
extern const Row kDisconnect;
extern const Row kDivertAck;
extern const Row kAttach;
extern const Row kDetach;
extern const Row kNotify;
// The members of the versioned records after dwSize.
extern const ParamConvert::Member kCallStateMembers[4];
extern const ParamConvert::Member kDisconnectMembers[3];
extern const ParamConvert::Member kDivertAckMembers[3];
extern const ParamConvert::Member kAttachMembers[4];
}  // namespace domain::vtp

class CReqVTPInstance : public CDomainRequest {
public:
    CReqVTPInstance() : CDomainRequest(domain::vtp::kInstance, &m_subClassID) {}
    int32_t m_subClassID = 0;
};

class CReqVTPDestroy : public CDomainRequest {
public:
    CReqVTPDestroy() : CDomainRequest(domain::vtp::kDestroy, nullptr) {}
};

class CReqVTPCallState : public CDomainRequest {
public:
    CReqVTPCallState();
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_GET_VTP_CALLSTATE& info);
    static void InterfaceParamConvert(const tagNET_GET_VTP_CALLSTATE* src, tagNET_GET_VTP_CALLSTATE* dst);
    // 0 and the state's position when `text` is one of the state words
    // (letter case ignored); otherwise non-zero and state 0.
    static int StrToVTPCallState(const std::string& text, tagEM_NET_VTP_CALL_STATE_TYPE& state);
    tagNET_GET_VTP_CALLSTATE m_info{};
};

class CReqVTPDisconnect : public CDomainRequest {
public:
    CReqVTPDisconnect();
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_CTRL_VTP_DISCONNECT& info);
    static void InterfaceParamConvert(const tagNET_CTRL_VTP_DISCONNECT* src, tagNET_CTRL_VTP_DISCONNECT* dst);
    tagNET_CTRL_VTP_DISCONNECT m_info{};
};

class CReqVTPDivertAck : public CDomainRequest {
public:
    CReqVTPDivertAck();
    void SetRequestInfo(const tagReqPublicParam& param, const tagNET_CTRL_VTP_DIVERTACK& info);
    static void InterfaceParamConvert(const tagNET_CTRL_VTP_DIVERTACK* src, tagNET_CTRL_VTP_DIVERTACK* dst);
    tagNET_CTRL_VTP_DIVERTACK m_info{};
};

class CReqVTPCallStateAttach : public CDomainRequest {
public:
    CReqVTPCallStateAttach() : CDomainRequest(domain::vtp::kAttach, nullptr) {}
    static void InterfaceParamConvert(const tagNET_IN_VTP_CALL_STATE_ATTACH* src,
                                      tagNET_IN_VTP_CALL_STATE_ATTACH* dst);
};

class CReqVTPCallStateDetach : public CDomainRequest {
public:
    CReqVTPCallStateDetach() : CDomainRequest(domain::vtp::kDetach, nullptr) {}
};

// Reads one "client.notifyCallState": the method must match exactly, and
// "params"."state" must be there.
class CReqVTPCallStateNotify : public CDomainRequest {
public:
    CReqVTPCallStateNotify() : CDomainRequest(domain::vtp::kNotify, &m_info) {}
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;
    // 1 when `state` was read into `info`; 0 for a null info or state.
    static int ParseBlockInfo(const NetSDK::Json::Value& state, tagNET_VTP_CALL_STATE_INFO* info);
    tagNET_VTP_CALL_STATE_INFO m_info{};
};
