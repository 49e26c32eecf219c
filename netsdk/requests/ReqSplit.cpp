#include "netsdk/requests/ReqSplit.h"

#include "netsdk/transport/platform/SdkText.h"

using NetSDK::Json::Value;

namespace {

constexpr const char* kInstance = "split.factory.instance";
constexpr const char* kInstanceByComposite = "split.factory.instanceByCompositeID";

// A member read as a boolean: true, or a non-zero number; anything else
// (missing, text, object) is false.
bool flagOf(const Value& v)
{
    if (v.isBool()) return v.asBool();
    if (v.isIntegral()) return v.isInt64() ? v.asInt64() != 0 : v.asUInt64() != 0;
    return false;
}

}  // namespace

CReqSplitInstance::CReqSplitInstance(int channel) : IREQ(kInstance), m_channel(channel) {}

CReqSplitInstance::CReqSplitInstance(const char* compositeId) : IREQ(kInstanceByComposite), m_compositeId(compositeId)
{
}

bool CReqSplitInstance::OnSerialize(Value& root)
{
    if (m_compositeId == nullptr) {
        root["params"]["channel"] = m_channel;
    } else {
        root["params"]["compositeID"] = ConvertAnsiToUtf8(std::string(m_compositeId));
    }
    return true;
}

bool CReqSplitInstance::OnDeserialize(const Value& reply)
{
    const Value& result = reply["result"];
    // An id is a positive 32-bit number; anything else is no object.
    m_object = result.isUInt() || (result.isInt() && result.asInt() > 0) ? result.asUInt() : 0;
    return m_object != 0;
}

void CReqSplitDestroy::SetRequestInfo(uint32_t session, uint32_t requestId, uint32_t objectId)
{
    m_session = session;
    m_id = requestId;
    m_object = objectId;
}

char* CReqSplitDestroy::Serialize(int& length)
{
    Value root;
    root["session"] = m_session;
    root["id"] = m_id;
    root["object"] = m_object;
    root["method"] = kMethod;
    root["params"] = Value();
    return CopyText(root.toFastString(), length);
}

int CReqSplitDestroy::Deserialize(const char* text, int)
{
    Value reply;
    if (!ParseReply(text, reply)) return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    m_result = flagOf(reply["result"]) ? 1 : 0;
    return m_result != 0 ? 0 : static_cast<int>(ParseErrorCode(reply));
}

bool CReqSplitEnableTour::OnSerialize(Value& root)
{
    root["params"]["enable"] = m_enable;
    return true;
}

bool CReqSplitIsTourEnabled::OnDeserialize(const Value& reply)
{
    m_enable = flagOf(reply["params"]["enable"]);
    return flagOf(reply["result"]);
}

bool CReqSplitIsTourStarted::OnDeserialize(const Value& reply)
{
    m_started = flagOf(reply["params"]["started"]);
    return flagOf(reply["result"]);
}
