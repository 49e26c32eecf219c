/*
 * Defines the phone calls as tables: word lists and field lists feed the rows, and the rows steer
 * the shared CDomainRequest code that writes requests and reads replies. The request classes add
 * little beyond a record of their own, which SetRequestInfo fills and the row's fields address by
 * offset. Separate member lists drive the conversion between caller records of different sizes.
 * The notification reader shares one field list between a full message and a bare state object.
 */
#include "netsdk/requests/ReqVideoTalkPhone.h"

namespace domain::vtp {

namespace {

// The position is the sub-class number, so "SIP" is 0 and "Talvo2" is 2; reordering would change
// what is sent.
const char* const kSubClassWords[] = {"SIP", "GSM", "Talvo2"};
// The empty word holds place 0, which makes "Idle" 1 and "Disconnect" 7, matching the values cast
// to the call state enum.
const char* const kCallStateWords[] = {"",           "Idle",        "Calling",   "Called", "Ringing",
                                       "Connecting", "Connecting2", "Disconnect"};
const char* const kAckWords[] = {"OK", "Busy"};
const WordTable kAcks = {kAckWords, 2, false};

// Stands in for the record of CReqVTPInstance, which passes the address of its bare m_subClassID;
// the member must therefore stay at offset 0.
struct SubClass {
    int32_t subClassID;
};

using State = tagNET_GET_VTP_CALLSTATE;
using Hangup = tagNET_CTRL_VTP_DISCONNECT;
using Divert = tagNET_CTRL_VTP_DIVERTACK;
using Info = tagNET_VTP_CALL_STATE_INFO;

const Field kInstanceFields[] = {DOMAIN_FIELD(SubClass, subClassID, "subClassID", Word, Place::Top, &kSubClasses)};
const Field kCallStateFields[] = {DOMAIN_FIELD(State, szCallID, "callID", Text)};
// The reply is read into the same record that supplied the call id, so a query leaves its answer
// in m_info.emCallState.
const Field kCallStateReply[] = {DOMAIN_FIELD(State, emCallState, "callState", Word, Place::Params, &kCallStates)};
const Field kDisconnectFields[] = {DOMAIN_FIELD(Hangup, szCallID, "callID", Text)};
// pszCallID is a pointer, so the caller's text must stay alive until the request has been
// serialized.
const Field kDivertFields[] = {DOMAIN_FIELD(Divert, pszCallID, "CallID", TextPointer),
                               DOMAIN_FIELD(Divert, emAck, "Ack", WordIs, Place::Params, &kAcks)};
// The value comes from the request's session and not from a record, which is why attach and detach
// can pass a null record.
const Field kProcFields[] = {Field{"proc", FieldKind::Session, 0, 0}};
const Field kNotifyReply[] = {DOMAIN_FIELD(Info, szNumber, "Number", Text), DOMAIN_FIELD(Info, szCallID, "CallID", Text),
                              DOMAIN_FIELD(Info, emCallState, "State", Word, Place::Params, &kCallStates)};

}  // namespace

const WordTable kSubClasses = {kSubClassWords, 3, false};
// The last member true makes the comparison ignore letter case; the other word tables here compare
// exactly.
const WordTable kCallStates = {kCallStateWords, 8, true};

const Row kInstance = {"VideoTalkPhone.factory.instance", Envelope::Plain, ObjectRule::Instance, kInstanceFields, 1,
                       nullptr, 0, nullptr, ReplyRule::ObjectId};
const Row kDestroy = {"VideoTalkPhone.destroy", Envelope::Plain, ObjectRule::Destroy, nullptr, 0,
                      nullptr, 0, nullptr, ReplyRule::Envelope};
const Row kCallState = {"VideoTalkPhone.getCallState", Envelope::Plain, ObjectRule::Work, kCallStateFields, 1,
                        kCallStateReply, 1, "params", ReplyRule::ResultTrue};
const Row kDisconnect = {"VideoTalkPhone.disconnect", Envelope::Plain, ObjectRule::Work, kDisconnectFields, 1,
                         nullptr, 0, nullptr, ReplyRule::Envelope};
const Row kDivertAck = {"VideoTalkPhone.divertAck", Envelope::Plain, ObjectRule::Work, kDivertFields, 2,
                        nullptr, 0, nullptr, ReplyRule::Envelope};
const Row kAttach = {"VideoTalkPhone.attachCallState", Envelope::Plain, ObjectRule::Work, kProcFields, 1,
                     nullptr, 0, nullptr, ReplyRule::Envelope};
const Row kDetach = {"VideoTalkPhone.detachCallState", Envelope::Plain, ObjectRule::Work, kProcFields, 1,
                     nullptr, 0, nullptr, ReplyRule::Envelope};
// The path leads to the state object within a full notification; ParseBlockInfo applies the same
// fields to that object directly.
const Row kNotify = {"client.notifyCallState", Envelope::Plain, ObjectRule::Notification, nullptr, 0,
                     kNotifyReply, 3, "params.state", ReplyRule::Notification};

using PC = ParamConvert::Member;
// dwSize is left out because the conversion uses it on both sides to decide what fits. For
// szTargetID only the pointer is copied, so both records then refer to the same text, while
// szCallID is copied as characters.
const PC kCallStateMembers[4] = {
    ParamConvert::block(offsetof(State, emSubClassID), sizeof(int32_t)),
    ParamConvert::text(offsetof(State, szCallID), sizeof(State::szCallID)),
    ParamConvert::block(offsetof(State, szTargetID), sizeof(const char*)),
    ParamConvert::block(offsetof(State, emCallState), sizeof(int32_t)),
};
const PC kDisconnectMembers[3] = {
    ParamConvert::block(offsetof(Hangup, szTargetID), sizeof(const char*)),
    ParamConvert::block(offsetof(Hangup, emSubClassID), sizeof(int32_t)),
    ParamConvert::text(offsetof(Hangup, szCallID), sizeof(Hangup::szCallID)),
};
const PC kDivertAckMembers[3] = {
    ParamConvert::block(offsetof(Divert, emSubClassID), sizeof(int32_t)),
    ParamConvert::block(offsetof(Divert, pszCallID), sizeof(const char*)),
    ParamConvert::block(offsetof(Divert, emAck), sizeof(int32_t)),
};
// The callback and dwUser are carried over as plain values, and szTargetID again as a pointer to
// the caller's text.
const PC kAttachMembers[4] = {
    ParamConvert::block(offsetof(tagNET_IN_VTP_CALL_STATE_ATTACH, emSubClassID), sizeof(int32_t)),
    ParamConvert::block(offsetof(tagNET_IN_VTP_CALL_STATE_ATTACH, cbCallState), sizeof(fVTPCallStateCallBack)),
    ParamConvert::block(offsetof(tagNET_IN_VTP_CALL_STATE_ATTACH, dwUser), sizeof(LLONG)),
    ParamConvert::block(offsetof(tagNET_IN_VTP_CALL_STATE_ATTACH, szTargetID), sizeof(const char*)),
};

}  // namespace domain::vtp

namespace {
// Stores the header in the IREQ base and the whole record in the request. The assignment also
// replaces the dwSize set by the constructor with the caller's, and any pointer member still
// refers to the caller's text.
template <typename T>
void takeHeader(IREQ& r, T& mine, const tagReqPublicParam& param, const T& info)
{
    r.IREQ::SetRequestInfo(param);
    mine = info;
}
}  // namespace

CReqVTPCallState::CReqVTPCallState() : CDomainRequest(domain::vtp::kCallState, &m_info)
{
    // The record starts zeroed, so its size is set here to mark it as the current layout before a
    // caller's record replaces it.
    m_info.dwSize = sizeof m_info;
}
void CReqVTPCallState::SetRequestInfo(const tagReqPublicParam& param, const tagNET_GET_VTP_CALLSTATE& info)
{
    takeHeader(*this, m_info, param, info);
}
void CReqVTPCallState::InterfaceParamConvert(const tagNET_GET_VTP_CALLSTATE* src, tagNET_GET_VTP_CALLSTATE* dst)
{
    ParamConvert::Convert(src, dst, domain::vtp::kCallStateMembers);
}
int CReqVTPCallState::StrToVTPCallState(const std::string& text, tagEM_NET_VTP_CALL_STATE_TYPE& state)
{
    // Set first, so that a failed lookup still leaves a defined state.
    state = EM_NET_VTP_CALL_STATE_TYPE_UNKNOWN;
    const int at = domain::FindWord(domain::vtp::kCallStates, text.c_str());
    // c_str() ends at the first NUL for the lookup, so a text of "Idle", NUL, "x" would be found
    // at 1; the search for a NUL turns it down.
    if (at < 0 || text.find('\0') != std::string::npos) return 1;
    state = static_cast<tagEM_NET_VTP_CALL_STATE_TYPE>(at);
    return 0;
}

CReqVTPDisconnect::CReqVTPDisconnect() : CDomainRequest(domain::vtp::kDisconnect, &m_info)
{
    m_info.dwSize = sizeof m_info;
}
void CReqVTPDisconnect::SetRequestInfo(const tagReqPublicParam& param, const tagNET_CTRL_VTP_DISCONNECT& info)
{
    takeHeader(*this, m_info, param, info);
}
void CReqVTPDisconnect::InterfaceParamConvert(const tagNET_CTRL_VTP_DISCONNECT* src, tagNET_CTRL_VTP_DISCONNECT* dst)
{
    ParamConvert::Convert(src, dst, domain::vtp::kDisconnectMembers);
}

CReqVTPDivertAck::CReqVTPDivertAck() : CDomainRequest(domain::vtp::kDivertAck, &m_info)
{
    m_info.dwSize = sizeof m_info;
}
void CReqVTPDivertAck::SetRequestInfo(const tagReqPublicParam& param, const tagNET_CTRL_VTP_DIVERTACK& info)
{
    takeHeader(*this, m_info, param, info);
}
void CReqVTPDivertAck::InterfaceParamConvert(const tagNET_CTRL_VTP_DIVERTACK* src, tagNET_CTRL_VTP_DIVERTACK* dst)
{
    ParamConvert::Convert(src, dst, domain::vtp::kDivertAckMembers);
}

void CReqVTPCallStateAttach::InterfaceParamConvert(const tagNET_IN_VTP_CALL_STATE_ATTACH* src,
                                                   tagNET_IN_VTP_CALL_STATE_ATTACH* dst)
{
    ParamConvert::Convert(src, dst, domain::vtp::kAttachMembers);
}

bool CReqVTPCallStateNotify::OnDeserialize(const NetSDK::Json::Value& reply)
{
    // Cleared for each message, so that a request object used again cannot show the number or call
    // id of an earlier call where the new message omits them.
    m_info = tagNET_VTP_CALL_STATE_INFO{};
    m_info.dwSize = sizeof m_info;
    return CDomainRequest::OnDeserialize(reply);
}

int CReqVTPCallStateNotify::ParseBlockInfo(const NetSDK::Json::Value& state, tagNET_VTP_CALL_STATE_INFO* info)
{
    if (info == nullptr || state.isNull()) return 0;
    // Unlike OnDeserialize, this neither clears info nor sets its dwSize; that is left to the
    // caller. The 1 returned means a state was present, not that each field was found.
    domain::ReadFields(domain::vtp::kNotify.reply, domain::vtp::kNotify.replyCount, state, info);
    return 1;
}
