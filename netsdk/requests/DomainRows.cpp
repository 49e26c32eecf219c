/*
 * Turns constant rows into JSON-RPC requests and reads the replies back into a caller's record.
 * Serialize has OnSerialize write the row's fields and run its hook, then adds the envelope;
 * Deserialize judges the envelope and hands the reply to OnDeserialize, which applies the row's
 * rule and copies the reply fields. Plain rows leave the envelope work in both directions to IREQ.
 * The request holds only pointers to its row and record, so both have to stay alive until the
 * reply has been read.
 */
#include "netsdk/requests/DomainRows.h"

#include <cstring>
#include <strings.h>

#include "netsdk/requests/JsonFields.h"
#include "netsdk/requests/JsonParser.h"

using NetSDK::Json::Value;

namespace domain {

namespace {

// An object, not null (the JSON value counts null as an empty object).
bool isObject(const Value& v) { return v.type() == NetSDK::Json::objectValue; }

// The bytes are copied out with memcpy, so the offset needs no alignment and the record's real
// type does not matter.
int32_t int32At(const void* record, uint32_t offset)
{
    int32_t v = 0;
    std::memcpy(&v, static_cast<const char*>(record) + offset, sizeof v);
    return v;
}

const char* pointerAt(const void* record, uint32_t offset)
{
    const char* p = nullptr;
    std::memcpy(&p, static_cast<const char*>(record) + offset, sizeof p);
    return p;
}

// An index outside the table gives a null value: with three words, 3 and -1 both do. WordIs tests
// only for 1 and otherwise takes words[0] whatever the count is, so its table needs at least one
// word.
Value wordOf(const Field& f, int32_t v)
{
    if (f.words == nullptr) return Value();
    if (f.kind == FieldKind::WordIs) return Value(f.words->words[v == 1 && f.words->count > 1 ? 1 : 0]);
    if (v < 0 || static_cast<uint32_t>(v) >= f.words->count) return Value();
    return Value(f.words->words[v]);
}

Value valueOf(const Field& f, const void* record, uint32_t session)
{
    switch (f.kind) {
    case FieldKind::Int32: return Value(int32At(record, f.offset));
    case FieldKind::UInt32: return Value(static_cast<uint32_t>(int32At(record, f.offset)));
    case FieldKind::Text: {
        const char* p = static_cast<const char*>(record) + f.offset;
        return Value(std::string(p, ::strnlen(p, f.size)));
    }
    case FieldKind::TextPointer: {
        const char* p = pointerAt(record, f.offset);
        if (p == nullptr) return Value();
        return Value(std::string(p, ::strnlen(p, kPointerTextBound)));
    }
    case FieldKind::Word:
    case FieldKind::WordIs: return wordOf(f, int32At(record, f.offset));
    case FieldKind::Session: return Value(session);
    }
    return Value();
}

void readField(const Field& f, const Value& v, void* record)
{
    char* at = static_cast<char*>(record) + f.offset;
    switch (f.kind) {
    case FieldKind::Int32: {
        const int32_t x = v.asInt();
        std::memcpy(at, &x, sizeof x);
        break;
    }
    case FieldKind::UInt32: {
        const uint32_t x = v.asUInt();
        std::memcpy(at, &x, sizeof x);
        break;
    }
    case FieldKind::Text: CopyJsonText(v, at, static_cast<int>(f.size)); break;
    case FieldKind::Word:
    case FieldKind::WordIs: {
        // A word outside the table, or a value that is not a text, reads as 0.
        int32_t x = 0;
        if (f.words != nullptr && v.isString()) {
            // The word is cut to 63 characters before the lookup, so a table word has to be
            // shorter than 64 to be found.
            char word[64] = {};
            CopyJsonText(v, word, sizeof word);
            x = FindWord(*f.words, word);
            if (x < 0) x = 0;
        }
        std::memcpy(at, &x, sizeof x);
        break;
    }
    case FieldKind::TextPointer:
    case FieldKind::Session: break;  // never read back into the caller's record
    }
}

}  // namespace

bool isObjectReply(const Value& v) { return isObject(v); }

int FindWord(const WordTable& table, const char* text)
{
    if (text == nullptr) return -1;
    for (uint32_t i = 0; i < table.count; ++i) {
        const bool same = table.ignoreCase ? ::strcasecmp(table.words[i], text) == 0
                                           : std::strcmp(table.words[i], text) == 0;
        if (same) return static_cast<int>(i);
    }
    return -1;
}

// Fields are written in table order, so with two fields of the same key and place the last one
// stays. On false, root may already hold the fields before the failing one and is not a complete
// request.
bool WriteFields(const Row& row, const void* record, uint32_t session, Value& root)
{
    for (uint32_t i = 0; i < row.paramCount; ++i) {
        const Field& f = row.params[i];
        if (record == nullptr && f.kind != FieldKind::Session) return false;
        // Indexing the non-const root creates "params" on first use, which is what the isMember
        // test after the loop looks for.
        Value& into = f.place == Place::Top ? root : root["params"];
        into[f.key] = valueOf(f, record, session);
    }
    if (!root.isMember("params") && row.nullParams) root["params"] = Value();
    return true;
}

void ReadFields(const Field* fields, uint32_t count, const Value& object, void* record)
{
    if (record == nullptr || !isObject(object)) return;
    for (uint32_t i = 0; i < count; ++i) {
        const Value& v = object[fields[i].key];
        // An explicit null counts like a missing member and leaves the field as it was.
        if (!v.isNull()) readField(fields[i], v, record);
    }
}

// The rule is judged before the first field is copied, so a refused reply leaves the record
// untouched.
bool ReadReply(const Row& row, const Value& reply, void* record)
{
    const Value& result = reply["result"];
    switch (row.rule) {
    case ReplyRule::Envelope: break;
    case ReplyRule::ResultTrue:
        if (!result.asBool()) return false;
        break;
    case ReplyRule::ObjectId:
        if (!result.isIntegral() || result.asUInt64() == 0) return false;
        break;
    case ReplyRule::Notification:
        if (!reply["method"].isString() || reply["method"].asString() != row.method) return false;
        break;
    }
    if (row.replyBase == nullptr) return true;
    const Value& base = jsonfields::At(reply, row.replyBase);
    // A missing base keeps the record as it is; a notification needs one
    // (any value but null: one that is no object gives no fields).
    if (row.rule == ReplyRule::Notification && base.isNull()) return false;
    if (!isObject(base)) return true;
    ReadFields(row.reply, row.replyCount, base, record);
    return true;
}

}  // namespace domain

char* CDomainRequest::Serialize(int& length)
{
    if (m_row->envelope == domain::Envelope::Plain) return IREQ::Serialize(length);
    // A self-enveloping request: "object" always, no "target".
    length = 0;
    Value root;
    // The fields and the hook come first; the envelope members set afterwards replace any of the
    // same name.
    if (m_method == nullptr || !OnSerialize(root)) return nullptr;
    root["method"] = m_method;
    root["session"] = m_session;
    root["id"] = m_id;
    root["object"] = m_object;
    // This envelope writes a null "params" even for a row whose nullParams is false.
    if (!root.isMember("params")) root["params"] = Value();
    return CopyText(root.toFastString(), length);
}

int CDomainRequest::Deserialize(const char* text, int length)
{
    // A reply is a JSON object; anything else (an array, a bare value) is
    // not understood, whatever the envelope would make of it.
    const char* first = text;
    while (first != nullptr && (*first == ' ' || *first == '\t' || *first == '\r' || *first == '\n')) ++first;
    if (first != nullptr && *first != '{') return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    if (m_row->envelope == domain::Envelope::Plain) return IREQ::Deserialize(text, length);
    Value reply;
    // A null text gets past the brace test above and is refused here.
    if (text == nullptr || !ParseReply(text, reply) || !domain::isObjectReply(reply))
        return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    const Value& result = reply["result"];
    // "result" read as a boolean (missing is false)
    if (!result.asBool()) return static_cast<int>(ParseErrorCode(reply));
    return OnDeserialize(reply) ? 0 : static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
}

bool CDomainRequest::OnSerialize(Value& root)
{
    if (!domain::WriteFields(*m_row, m_record, m_session, root)) return false;
    // The hook sees the fields already written and can replace them; its false stops the request.
    return m_row->hook == nullptr || m_row->hook(*this, root);
}

bool CDomainRequest::OnDeserialize(const Value& reply)
{
    if (!domain::isObjectReply(reply)) return false;
    return domain::ReadReply(*m_row, reply, m_record);
}
