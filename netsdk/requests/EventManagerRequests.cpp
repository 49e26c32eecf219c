/*
 * Builds the "params" of the event manager requests and judges their replies. IREQ calls
 * OnSerialize while it writes the envelope and OnDeserialize after it has parsed a reply, so
 * SetRequestInfo has to come before Serialize. The receipt and notify requests read the caller's
 * structures through kept pointers at that moment, while the confirm request works on its own copy
 * of the record. The InterfaceParamConvert functions stand apart from that path and describe
 * structure members to ParamConvert as offsets and lengths.
 */
#include "netsdk/requests/EventManagerRequests.h"

#include <cstddef>
#include <cstring>

#include "netsdk/requests/ParamConvert.h"
#include "netsdk/transport/platform/Md5.h"
#include "netsdk/transport/platform/SdkDigest.h"
#include "netsdk/transport/platform/SdkTables.h"
#include "netsdk/transport/platform/SdkText.h"

using NetSDK::Json::Value;

namespace {

// Indexed directly by emAlarmType, so the order carries meaning; the upper bound of 4 in
// ClearAlarmTypeName has to follow any change in the number of names.
const char* const arrClearAlarmType[] = {"AlarmLocal", "AlarmExtended", "TemperatureAlarm", "Emergency",
                                         "RCEmergencyCall"};

// The password member of the device protocol: md5_hexstr of the password
// digest, never the text itself. Intermediate buffers are wiped.
std::string passwordDigest(const char* password)
{
    signed char digest[16] = {};
    QX_Superencipherment(digest, reinterpret_cast<const unsigned char*>(password));
    char hex[33] = {};
    const char* text = reinterpret_cast<const char*>(digest);
    md5_hexstr(text, std::strlen(text), hex);
    std::string out(hex);
    // Writing through volatile pointers keeps the compiler from dropping stores to buffers that
    // are about to go out of scope.
    volatile signed char* wipeDigest = digest;
    for (std::size_t i = 0; i < sizeof digest; ++i) {
        wipeDigest[i] = 0;
    }
    volatile char* wipeHex = hex;
    for (std::size_t i = 0; i < sizeof hex; ++i) {
        wipeHex[i] = 0;
    }
    return out;
}

// A reply with no "result" counts as a refusal, which IREQ::Deserialize reports as
// NET_SDK_ERROR_RETURN_DATA; a plain false is caught there earlier and mapped from the reply's
// error code.
bool resultAsBool(const Value& reply)
{
    const Value& result = reply["result"];
    return !result.isNull() && result.asBool();
}

}  // namespace

const char* ClearAlarmTypeName(int kind)
{
    return kind >= 0 && kind <= 4 ? arrClearAlarmType[kind] : nullptr;
}

// ---------------------------------------------------------------------------

bool CReqEventManagerInstance::OnDeserialize(const Value& reply)
{
    // An id of 0 has to fail, since serializeEnvelope treats 0 as no object and would leave
    // "object" out of later requests.
    m_object = reply["result"].asUInt();
    return m_object != 0;
}

// ---------------------------------------------------------------------------

bool CReqEventManagerReceipt::OnSerialize(Value& root)
{
    if (m_ack == nullptr) {
        return false;
    }
    root["params"]["eventID"] = m_ack->nEventID;
    return true;
}

void CReqEventManagerReceipt::InterfaceParamConvert(const tagNET_CTRL_ALARM_ACK* from, tagNET_CTRL_ALARM_ACK* to)
{
    static const ParamConvert::Member kMembers[] = {ParamConvert::block(offsetof(tagNET_CTRL_ALARM_ACK, nEventID), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

// ---------------------------------------------------------------------------

CReqEventConfirmEvent::CReqEventConfirmEvent() : IREQ("eventManager.confirmEvent"), m_clear()
{
    m_clear.dwSize = sizeof(tagNET_CTRL_CLEAR_ALARM);
}

void CReqEventConfirmEvent::SetRequestInfo(const tagReqPublicParam& header, const tagNET_CTRL_CLEAR_ALARM& clear)
{
    IREQ::SetRequestInfo(header);
    m_clear = clear;
}

char* CReqEventConfirmEvent::Serialize(int& length)
{
    // With a device password the confirmation goes by password; it never
    // carries a target.
    return serializeEnvelope(m_clear.szDevPwd != nullptr ? "eventManager.confirmEventByPassword" : m_method, false,
                             length);
}

bool CReqEventConfirmEvent::OnSerialize(Value& root)
{
    Value& params = root["params"];
    params["index"] = m_clear.nChannelID;
    // A set bEventType makes nEventType the source of the code, and emAlarmType is ignored.
    // Otherwise the alarm kind is looked up, so 2 gives "TemperatureAlarm", and a kind outside 0
    // to 4 leaves "code" out.
    if (m_clear.bEventType != 0) {
        char name[128] = {};
        EventCodeToStr(m_clear.nEventType, name, sizeof name);
        SetJsonString(params["code"], name, true);
    } else if (const char* name = ClearAlarmTypeName(m_clear.emAlarmType)) {
        SetJsonString(params["code"], name, true);
    }
    params["name"] = Value();
    // Must test the same condition as Serialize, which picks the by-password method name, or the
    // method and its members would disagree.
    if (m_clear.szDevPwd != nullptr) {
        params["password"] = passwordDigest(m_clear.szDevPwd);
    }
    return true;
}

bool CReqEventConfirmEvent::OnDeserialize(const Value& reply)
{
    return resultAsBool(reply);
}

void CReqEventConfirmEvent::InterfaceParamConvert(const tagNET_CTRL_CLEAR_ALARM* from, tagNET_CTRL_CLEAR_ALARM* to)
{
    using T = tagNET_CTRL_CLEAR_ALARM;
    using ParamConvert::block;
    // The lengths are written by hand and must follow the field types; the 8 for szDevPwd is the
    // size of a 64-bit pointer, not of the text it points to.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(T, nChannelID), 4), block(offsetof(T, emAlarmType), 4), block(offsetof(T, szDevPwd), 8),
        block(offsetof(T, bEventType), 1), block(offsetof(T, nEventType), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// ---------------------------------------------------------------------------

bool CReqEventNotifyEvent::OnSerialize(Value& root)
{
    if (m_data == nullptr) {
        return false;
    }
    // Actions other than 0 and 1 give null, and the code below then leaves "action" out.
    auto actionName = [](int action) -> const char* {
        return action == 0 ? "Start" : action == 1 ? "Stop" : nullptr;
    };
    // m_eventType alone decides the cast of the untyped m_data, so the two must match. For other
    // types nothing is written here and the envelope gets a null "params".
    if (m_eventType == NET_EVENT_TYPE_NET_ALARM) {
        const auto* info = static_cast<const tagALARM_NET_INFO*>(m_data);
        Value& params = root["params"];
        SetJsonString(params["code"], "AlarmNet", true);
        if (const char* action = actionName(info->nAction)) {
            params["action"] = action;
        }
        params["index"] = info->nIndex;
        params["data"] = Value();
    } else if (m_eventType == NET_EVENT_TYPE_CARD_RECORD) {
        const auto* info = static_cast<const tagALARM_CARD_RECORD_INFO*>(m_data);
        Value& params = root["params"];
        SetJsonString(params["code"], "CardRecord", true);
        if (const char* action = actionName(info->nAction)) {
            params["action"] = action;
        }
        params["index"] = info->nIndex;
        int count = info->nFieldCount;
        // Both kinds of out-of-range count become 16, not 0: a count of 3 stays 3, while -1 and 20
        // both send all 16 fields.
        if (count < 0 || count > 16) {
            count = 16;
        }
        Value& data = params["data"];
        for (int i = 0; i < count; ++i) {
            // strnlen stops at the field's size, so a field filled to its last byte without a
            // terminator is not read past its end.
            std::string field(info->szFields[i], strnlen(info->szFields[i], sizeof info->szFields[i]));
            SetJsonString(data["Field"][i], field.c_str(), true);
        }
        if (info->emSaveFlag == 1) {
            data["SaveFlag"] = "mark";
        } else if (info->emSaveFlag == 2) {
            data["SaveFlag"] = "save";
        }
    }
    return true;
}

bool CReqEventNotifyEvent::OnDeserialize(const Value& reply)
{
    return resultAsBool(reply);
}

void CReqEventNotifyEvent::InterfaceParamConvert(const tagNET_NOTIFY_EVENT_DATA* from, tagNET_NOTIFY_EVENT_DATA* to)
{
    using T = tagNET_NOTIFY_EVENT_DATA;
    using ParamConvert::block;
    static const ParamConvert::Member kMembers[] = {block(offsetof(T, emEventType), 4), block(offsetof(T, pEventData), 8)};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqEventNotifyEvent::InterfaceParamConvert(const tagALARM_NET_INFO* from, tagALARM_NET_INFO* to)
{
    using T = tagALARM_NET_INFO;
    using ParamConvert::block;
    static const ParamConvert::Member kMembers[] = {block(offsetof(T, nAction), 4), block(offsetof(T, nIndex), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqEventNotifyEvent::InterfaceParamConvert(const tagALARM_CARD_RECORD_INFO* from, tagALARM_CARD_RECORD_INFO* to)
{
    using T = tagALARM_CARD_RECORD_INFO;
    using ParamConvert::block;
    // The 16 given for szFields is the same limit that OnSerialize puts on nFieldCount; keep the
    // two equal.
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(T, nAction), 4),
        block(offsetof(T, nIndex), 4),
        block(offsetof(T, nFieldCount), 4),
        ParamConvert::text(offsetof(T, szFields), sizeof(T::szFields), 16),
        block(offsetof(T, emSaveFlag), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}
