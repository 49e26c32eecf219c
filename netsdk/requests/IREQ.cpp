/*
 * Carries a request from its fields to JSON text and a reply back to an SDK error code. Serialize
 * lets the derived class fill "params" through OnSerialize and then adds the envelope; Deserialize
 * parses the reply, keeps a 32-bit integer "result" as the object id and leaves the final verdict
 * to OnDeserialize. That id stays in m_object, so later envelopes written by the same object carry
 * it. ParseErrorCode supplies the SDK code when the device refuses.
 */
#include "netsdk/requests/IREQ.h"

#include "netsdk/transport/platform/LogManager.h"

#include <cstring>
#include <new>

using NetSDK::Json::Value;

namespace {

struct ErrorRow {
    int32_t device;
    uint32_t sdk;
};

// Device error codes to SDK error codes, searched in this order.
const ErrorRow kErrorTable[] = {
    {0x11020402, 0x80000186}, {0x11030001, 0x80000007}, {0x11030002, 0x80000198}, {0x11030003, 0x80000199},
    {0x11030004, 0x80000018}, {0x110f0000, 0x8000019a}, {0x110f0001, 0x8000019b}, {0x110f0002, 0x8000019c},
    {0x110f0003, 0x8000019d}, {0x110f000c, 0x80000019}, {0x11100000, 0x800001a0}, {0x11100001, 0x800001a1},
    {0x11100002, 0x80000093}, {0x11100003, 0x80000096}, {0x11100004, 0x800001a2}, {0x11100005, 0x800001a3},
    {0x11100006, 0x800001a4}, {0x11100007, 0x80000154}, {0x11100008, 0x800001a5}, {0x11160001, 0x800001a8},
};
static_assert(sizeof(kErrorTable) / sizeof(kErrorTable[0]) == 20, "error table rows");

}  // namespace

uint32_t ParseErrorCode(const Value& reply)
{
    const Value& code = reply["error"]["code"];
    if (code.isNull()) {
        return NET_SDK_ERROR_RETURN_DATA;
    }
    // Device codes are 32-bit; the reader keeps those above 0x7FFFFFFF unsigned.
    const int32_t device = code.isUInt() ? static_cast<int32_t>(code.asUInt()) : code.asInt();
    // The first matching row wins: 0x11030002 becomes 0x80000198. A code without a row ends as
    // NET_SDK_ERROR_RETURN_DATA, the same as a reply without a code.
    for (const ErrorRow& row : kErrorTable) {
        if (row.device == device) {
            return row.sdk;
        }
    }
    return NET_SDK_ERROR_RETURN_DATA;
}

char* IPDU::CopyText(const std::string& text, int& length, bool keepLengthOnFailure)
{
    // The caller owns the buffer and must release it with delete[]. The extra byte holds the
    // terminator and is not counted in length: "abc" takes 4 bytes and gives 3.
    char* buffer = new (std::nothrow) char[text.size() + 1];
    if (buffer == nullptr) {
        length = keepLengthOnFailure ? static_cast<int>(text.size()) : 0;
        return nullptr;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    length = static_cast<int>(text.size());
    return buffer;
}

bool IPDU::ParseReply(const char* text, Value& reply)
{
    if (text == nullptr) {
        return false;
    }
    NetSDK::Json::Reader reader;
    return reader.parse(text, text + std::strlen(text), reply, false);
}

// Returns 0 for success. The absent argument only decides whether m_respondType is reset or keeps
// its earlier value; a missing "result" is an error either way.
int IPDU::JudgeByResult(const Value& reply, AbsentResult absent)
{
    const Value& result = reply["result"];
    if (result.isNull()) {
        if (absent == AbsentResult::ClearRespondType) {
            m_respondType = 0;
        }
        // A reply without "result" is not a success: judged by the respond
        // type an earlier reply left, an error reply to a reused object was
        // reported as success.
        return static_cast<int>(ParseErrorCode(reply));
    }
    m_respondType = result.asBool() ? 1 : 0;
    return m_respondType == 1 ? 0 : static_cast<int>(ParseErrorCode(reply));
}

IREQ::IREQ(const char* method) : m_method(method) {}

void IREQ::SetTargetID(const char* target)
{
    if (target != nullptr) {
        m_target = target;
    }
}

bool IREQ::OnSerialize(Value&)
{
    return true;
}

bool IREQ::OnDeserialize(const Value&)
{
    return true;
}

char* IREQ::Serialize(int& length) { return serializeEnvelope(m_method, true, length); }

char* IREQ::serializeEnvelope(const char* method, bool withTarget, int& length)
{
    length = 0;
    Value root;
    if (m_method == nullptr) {
        return nullptr;
    }
    if (!OnSerialize(root)) {
        return nullptr;
    }
    // Written after OnSerialize, so these values win over a top-level member of the same name set
    // by a derived class.
    root["method"] = method;
    root["session"] = m_session;
    root["id"] = m_id;
    if (m_object != 0) {
        root["object"] = m_object;
    }
    if (!root.isMember("params")) {
        root["params"] = Value();
    }
    if (withTarget && !m_target.empty()) {
        root["target"] = m_target;
    }
    // If the allocation fails, length still holds the text size while the result is null, so
    // callers must test the pointer.
    return CopyText(root.toFastString(), length, true);
}

int IREQ::Deserialize(const char* text, int length)
{
    if (text == nullptr) {
        SetBasicInfo("IREQ.cpp", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(0x90003006u), "pBuf=%p, nLen=%d", static_cast<const void*>(text), length);
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    }
    Value reply;
    // length serves only the log line above; parsing runs to the terminator, so text must be
    // null-terminated.
    if (!ParseReply(text, reply)) {
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    }
    const Value& result = reply["result"];
    // A 32-bit integer "result" is the object id; a wider number is none.
    if (result.isInt()) {
        m_object = static_cast<uint32_t>(result.asInt());
    } else if (result.isUInt()) {
        m_object = result.asUInt();
    }
    // Only a boolean false is refused here; true, a number or a missing "result" goes on to
    // OnDeserialize, whose default accepts it.
    if (result.isBool() && !result.asBool()) {
        return static_cast<int>(ParseErrorCode(reply));
    }
    return OnDeserialize(reply) ? 0 : static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
}
