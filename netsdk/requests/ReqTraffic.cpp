// Barrier and order-state requests of traffic and parking cameras (see ReqTraffic.h).
#include "netsdk/requests/ReqTraffic.h"

#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "netsdk/requests/ParamConvert.h"

using NetSDK::Json::Value;
using ParamConvert::block;

namespace {
// Shared by the open, close and forbid requests. A missing "result" is null and reads as false, so
// such a reply counts as a failure.
bool strobeResult(const Value& reply) { return reply["result"].asBool(); }
}  // namespace

bool CReqTrafficSnapInstance::OnSerialize(Value& root)
{
    root["params"]["channel"] = m_channel;
    return true;
}

// "result" is the new object's id here, not a success flag. A reply with 17 stores 17 in m_object
// and returns 0; when m_object is still 0 after reading, the reply goes to ParseErrorCode.
int CReqTrafficSnapInstance::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    const Value& r = reply["result"];
    if (!r.isNull()) m_object = r.asUInt();
    return m_object != 0 ? 0 : static_cast<int>(ParseErrorCode(reply));
}

// Writes the common envelope once and leaves to params() the part that differs between the
// requests. Session, id and object must be set before this runs.
char* CTrafficSnapDetach::Serialize(int& length)
{
    length = 0;
    Value root;
    root["session"] = m_session;
    root["id"] = m_id;
    root["object"] = m_object;
    root["method"] = m_method;
    root["params"] = params();
    return CopyText(root.toFastString(), length);
}

int CTrafficSnapDetach::Deserialize(const char* text, int)
{
    Value reply;
    // Valid JSON that is no object, such as a bare number or an array, is treated like text that
    // does not parse, so JudgeByResult is given objects only.
    if (!ParseReply(text, reply) || !reply.isObject()) return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    return JudgeByResult(reply);
}

// Assigning a null value still creates the member, so the request carries "params" as null instead
// of leaving it out.
Value CReqTrafficSnapDestroy::params() const { return Value(); }

Value CDetachParkingSpaceData::params() const
{
    Value p;
    // The null is written on purpose as a member of its own; without this line "proc" would be
    // absent from the text.
    p["proc"] = Value();
    p["pictureId"] = m_pictureId;
    return p;
}

void CDetachParkingSpaceData::InterfaceParamConvert(const tagNET_IN_DETACH_PARKINGSPACE* from,
                                                    tagNET_IN_DETACH_PARKINGSPACE* to)
{
    using R = tagNET_IN_DETACH_PARKINGSPACE;
    // The sizes come from the members themselves, so the handle is copied whole whatever its width
    // on the platform.
    static const ParamConvert::Member kMembers[] = {block(offsetof(R, nReserved), sizeof(R::nReserved)),
                                                    block(offsetof(R, lAttachHandle), sizeof(R::lAttachHandle))};
    ParamConvert::Convert(from, to, kMembers);
}

void CDetachParkingSpaceData::InterfaceParamConvert(const tagNET_OUT_DETACH_PARKINGSPACE*,
                                                    tagNET_OUT_DETACH_PARKINGSPACE*)
{
    // Nothing but the size: nothing to copy.
}

Value CDetachLanesState::params() const
{
    Value p;
    p["proc"] = Value();
    // Indexing a null value by name turns it into an object, so "condition" needs no separate
    // creation.
    p["condition"]["LaneNumber"] = m_laneNumber;
    return p;
}

Value CDetachCarPassInfo::params() const
{
    Value p;
    // Unlike the parking space and lane requests, which send a null "proc", this one sends the
    // session id, so m_session must be set before the parameters are built.
    p["proc"] = m_session;
    p["condition"] = Value();
    return p;
}

void CReqOpenStrobe::SetRequestInfo(const tagReqPublicParam& param, const char* plate)
{
    IREQ::SetRequestInfo(param);
    // Cleared first so that a shorter plate leaves no tail of an earlier one. "AB123" copies 5
    // bytes and the rest stays zero; a null plate leaves the field empty.
    std::memset(m_plate, 0, sizeof m_plate);
    if (plate != nullptr) std::memcpy(m_plate, plate, ::strnlen(plate, 64));
}

bool CReqOpenStrobe::OnSerialize(Value& root)
{
    // The read is bounded by the same 64 bytes as the copy in SetRequestInfo, so a plate that
    // fills all 64 needs no terminator.
    root["params"]["info"]["plateNumber"] = std::string(m_plate, ::strnlen(m_plate, 64));
    return true;
}

bool CReqOpenStrobe::OnDeserialize(const Value& reply) { return strobeResult(reply); }

void CReqOpenStrobe::InterfaceParamConvert(const tagNET_CTRL_OPEN_STROBE* from, tagNET_CTRL_OPEN_STROBE* to)
{
    using R = tagNET_CTRL_OPEN_STROBE;
    // The plate is copied as text limited to 64 bytes, while the channel is a plain 4-byte block.
    static const ParamConvert::Member kMembers[] = {block(offsetof(R, nChannelID), 4),
                                                    ParamConvert::text(offsetof(R, szPlateNumber), 64)};
    ParamConvert::Convert(from, to, kMembers);
}

bool CReqCloseStrobe::OnSerialize(Value& root)
{
    root["params"]["info"] = Value();
    return true;
}

bool CReqCloseStrobe::OnDeserialize(const Value& reply) { return strobeResult(reply); }

void CReqCloseStrobe::InterfaceParamConvert(const tagNET_CTRL_CLOSE_STROBE* from, tagNET_CTRL_CLOSE_STROBE* to)
{
    static const ParamConvert::Member kMembers[] = {block(offsetof(tagNET_CTRL_CLOSE_STROBE, nChannelID), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

bool CReqForbidOpenStrobe::OnSerialize(Value& root)
{
    root["params"]["info"]["time"] = m_time;
    return true;
}

bool CReqForbidOpenStrobe::OnDeserialize(const Value& reply) { return strobeResult(reply); }

void CReqForbidOpenStrobe::InterfaceParamConvert(const tagNET_CTRL_FORBID_OPEN_STROBE* from,
                                                 tagNET_CTRL_FORBID_OPEN_STROBE* to)
{
    using R = tagNET_CTRL_FORBID_OPEN_STROBE;
    static const ParamConvert::Member kMembers[] = {block(offsetof(R, nChannelID), 4),
                                                    block(offsetof(R, nForbidTime), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

const char* CReqSetOrderState::TransStateType(int state)
{
    // Numbers other than 1 and 2 give the empty text, which is then sent as the state. The results
    // are string literals, so nobody has to free them.
    return state == 1 ? "Free" : state == 2 ? "Ordered" : "";
}

// Builds the envelope and the state list in one go. m_state is a pointer read at this moment, so
// the structure and its array must still be alive when the request is written.
char* CReqSetOrderState::Serialize(int& length)
{
    length = 0;
    Value root;
    root["method"] = m_method;
    root["session"] = m_session;
    root["id"] = m_id;
    root["object"] = m_object;
    // A count without an array writes no "params": read through the null
    // array it crashed.
    if (m_state != nullptr && m_state->nStateNum > 0 && m_state->pstuStateInfo != nullptr) {
        // Entries keep their order: with nStateNum 2, the array's entries 0 and 1 become "state"
        // elements 0 and 1. The unsigned cast selects access by array index.
        for (int32_t i = 0; i < m_state->nStateNum; ++i) {
            const tagNET_ORDER_STATE_INFO& entry = m_state->pstuStateInfo[i];
            Value& s = root["params"]["state"][static_cast<unsigned>(i)];
            s["Lane"] = entry.nLane;
            s["State"] = TransStateType(entry.emOrderState);
        }
    }
    const std::string text = root.toFastString();
    // The buffer has room for the terminator, but length leaves it out. If the allocation fails,
    // the result is null and length is still the 0 set at the start. The buffer comes from new[],
    // so it must be released with delete[].
    char* out = new (std::nothrow) char[text.size() + 1];
    if (out == nullptr) return nullptr;
    std::memcpy(out, text.c_str(), text.size() + 1);
    length = static_cast<int>(text.size());
    return out;
}

void CReqSetOrderState::InterfaceParamConvert(const tagNET_CTRL_SET_ORDER_STATE* from, tagNET_CTRL_SET_ORDER_STATE* to)
{
    using R = tagNET_CTRL_SET_ORDER_STATE;
    // Copies the pointer to the entries, not the entries, so both structures share one array. The
    // overload below converts a single entry.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, pstuStateInfo), sizeof(tagNET_ORDER_STATE_INFO*)), block(offsetof(R, nStateNum), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqSetOrderState::InterfaceParamConvert(const tagNET_ORDER_STATE_INFO* from, tagNET_ORDER_STATE_INFO* to)
{
    using R = tagNET_ORDER_STATE_INFO;
    static const ParamConvert::Member kMembers[] = {block(offsetof(R, nLane), 4), block(offsetof(R, emOrderState), 4)};
    ParamConvert::Convert(from, to, kMembers);
}
