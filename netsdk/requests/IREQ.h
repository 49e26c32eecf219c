// Bases of the JSON-RPC request objects and the envelope they write and read.
//
// A request object turns its input into one JSON text (the request) and reads
// the device's JSON text (the reply) back into its output:
//   { "id" : <request id>, "method" : "<object.method>", "object" : <id>,
//     "params" : ..., "session" : <session>, "target" : "<sub-device>" }
// "object" only when non-zero, "target" only when set, "params" null when the
// request has none. A reply whose "result" is false carries "error"."code",
// which ParseErrorCode maps to an SDK error code.
#pragma once

#include "netsdk/transport/platform/JsonValue.h"

#include <cstdint>
#include <string>

// Error codes used by the request layer.
constexpr uint32_t NET_SDK_ERROR_RETURN_DATA = 0x80000015u;  // reply not understood
constexpr uint32_t NET_SDK_ERROR_ILLEGAL_PARAM = 0x80000007u;

// Public header of one call: session id, request id, object id.
struct tagReqPublicParam {
    uint32_t nSessionID;
    uint32_t nRequestID;
    uint32_t nObjectID;
};
static_assert(sizeof(tagReqPublicParam) == 12, "tagReqPublicParam layout");

// Request id of a call: the packet sequence shifted left by 8 with the device
// channel kind in the low byte.
inline uint32_t MakeRequestId(uint32_t sequence, uint32_t kind)
{
    return (sequence << 8) | (kind & 0xFFu);
}

// Maps the reply's "error"."code" to an SDK error code; 0x80000015 for a
// missing code or one the table does not know.
uint32_t ParseErrorCode(const NetSDK::Json::Value& reply);

// Base of every request object.
class IPDU {
public:
    IPDU() = default;
    virtual ~IPDU() = default;
    IPDU(const IPDU&) = delete;
    IPDU& operator=(const IPDU&) = delete;

    // The request text in a new[] buffer (NUL-terminated; the caller frees it
    // with delete[]) and its length without the NUL; null when the text cannot
    // be built.
    virtual char* Serialize(int& length) = 0;
    // Reads a reply: 0 or an SDK error code.
    virtual int Deserialize(const char* text, int length) = 0;
    virtual int GetRespondTpye() { return m_respondType; }
    virtual int GetLastErr() { return m_lastError; }

    int m_requestKind = 0;
    uint32_t m_requestIdBase = 0;
    int m_respondType = 0;
    int m_lastError = 0;

protected:
    // Copies text into a new[] buffer (NUL-terminated) and sets length; null
    // when the buffer cannot be allocated, the length then 0 unless
    // keepLengthOnFailure (the envelope of IREQ keeps the text's length).
    static char* CopyText(const std::string& text, int& length, bool keepLengthOnFailure = false);
    // Parses a NUL-terminated reply; false for null or non-JSON text.
    static bool ParseReply(const char* text, NetSDK::Json::Value& reply);
    // What a reply without "result" does to the respond type.
    enum class AbsentResult {
        KeepRespondType,   // it stays what the previous reply made it
        ClearRespondType,  // it becomes 0
    };
    // Reply rule of the classes that write their own envelope and keep the
    // boolean "result" in the respond type (1 = true): a reply with "result"
    // stores it, and true gives 0; anything else gives ParseErrorCode.
    int JudgeByResult(const NetSDK::Json::Value& reply, AbsentResult absent = AbsentResult::KeepRespondType);
};

// Base of the ordinary request classes: writes and reads the envelope and
// leaves "params" and the reply's content to OnSerialize / OnDeserialize.
class IREQ : public IPDU {
public:
    explicit IREQ(const char* method);

    void SetTargetID(const char* target);
    void SetRequestInfo(const tagReqPublicParam& header)
    {
        m_session = header.nSessionID;
        m_id = header.nRequestID;
        m_object = header.nObjectID;
    }

    char* Serialize(int& length) override;
    int Deserialize(const char* text, int length) override;

    virtual bool OnSerialize(NetSDK::Json::Value& root);
    virtual bool OnDeserialize(const NetSDK::Json::Value& reply);

    uint32_t m_session = 0;
    uint32_t m_id = 0;
    uint32_t m_object = 0;
    const char* m_method = nullptr;
    std::string m_target;

protected:
    // Serialize with `method` in the envelope (nothing without m_method);
    // withTarget adds "target" when one is set.
    char* serializeEnvelope(const char* method, bool withTarget, int& length);
};
