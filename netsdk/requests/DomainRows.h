// The domain requests as rows. Each JSON-RPC method of a domain family is one
// constant Row: its method text, its envelope kind, how it treats the remote
// object, the members it writes (into "params" or beside it at the top
// level), the members it reads back and the rule by which a reply counts as a
// success. One writer and one reader (CDomainRequest) serve every row; a
// family file only declares its rows and the records they work on.
//
//     const domain::Field kOpenFields[] = {DOMAIN_FIELD(Rec, nChannelID, "Channel", Int32)};
//     const domain::Row kOpen = {"accessControl.factory.instance", domain::Envelope::Plain,
//                                domain::ObjectRule::Instance, kOpenFields, 1, nullptr, 0, nullptr,
//                                domain::ReplyRule::ObjectId};
//
// Fields are read from and written to the record byte-wise by offset; texts
// are bounded by their field (an unterminated caller text is cut, never read
// past), and an enumeration's words are looked up in one table for both
// directions (a value outside the table writes null, a word outside it reads
// as 0).
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/requests/IREQ.h"

namespace domain {

// How the request's envelope is written and its reply judged.
enum class Envelope : uint8_t {
    Plain,           // IREQ's envelope: "object" only when non-zero, "target" when set
    SelfEnveloping,  // "object" always (also 0), no "target"; "result" true is the success
};

// What the row does with the remote object.
enum class ObjectRule : uint8_t {
    None,          // works without an object ("object" left out)
    Instance,      // makes the object: "result" is its id
    Work,          // works on the object the caller made
    Destroy,       // ends the object
    Notification,  // a message the device sends; only read
};

// When a reply counts as a success (after the envelope's own rule: a
// "result" false is the device's error).
enum class ReplyRule : uint8_t {
    Envelope,      // anything but "result" false
    ResultTrue,    // "result" must be true (missing or false fails)
    ObjectId,      // "result" is a non-zero object id
    Notification,  // "method" equals the row's method exactly; the read base must be present
};

enum class FieldKind : uint8_t {
    Int32,        // i32
    UInt32,       // u32
    Text,         // char[size]: written up to its NUL, never past size; read cut to size - 1 and terminated
    TextPointer,  // const char*: written up to its NUL, at most kPointerTextBound bytes; null writes null
    Word,         // i32 through the field's word table (position = value)
    WordIs,       // i32: words[1] when the value is 1, else words[0]
    Session,      // the request's own session id (the record is not used)
};

enum class Place : uint8_t { Params, Top };

struct WordTable {
    const char* const* words;
    uint32_t count;
    bool ignoreCase;  // when reading
};

// The longest caller text read through a pointer (a call id's 127 characters).
constexpr uint32_t kPointerTextBound = 127;

struct Field {
    const char* key;
    FieldKind kind;
    uint32_t offset;
    uint32_t size;
    Place place = Place::Params;
    const WordTable* words = nullptr;
};

struct Row {
    const char* method;
    Envelope envelope;
    ObjectRule object;
    const Field* params;
    uint32_t paramCount;
    const Field* reply;
    uint32_t replyCount;
    // Where the reply fields sit (a dotted path such as "params.state"); a
    // missing or null base leaves the record as it is.
    const char* replyBase;
    ReplyRule rule;
    // "params" is written as null explicitly even when the row writes nothing.
    bool nullParams = true;
    // A member no field kind can say, written after the fields (rare).
    bool (*hook)(const IREQ& request, NetSDK::Json::Value& root) = nullptr;
};

// The position of `text` in the table (letter case ignored when the table
// says so), or -1.
int FindWord(const WordTable& table, const char* text);

// Whether `v` is a JSON object (null is not).
bool isObjectReply(const NetSDK::Json::Value& v);
// Writes the row's fields from `record` into `root` ("params" and the top
// level); false when a field cannot be written.
bool WriteFields(const Row& row, const void* record, uint32_t session, NetSDK::Json::Value& root);
// Judges the reply by the row's rule and, on success, reads its fields into
// `record`; false when the reply fails the rule.
bool ReadReply(const Row& row, const NetSDK::Json::Value& reply, void* record);
// Reads the fields from `object` into `record` (missing members
// leave their field alone).
void ReadFields(const Field* fields, uint32_t count, const NetSDK::Json::Value& object, void* record);

}  // namespace domain

// The one request class behind every row. `record` (may be null for rows
// without fields) must outlive the request.
class CDomainRequest : public IREQ {
public:
    CDomainRequest(const domain::Row& row, void* record) : IREQ(row.method), m_row(&row), m_record(record) {}

    char* Serialize(int& length) override;
    int Deserialize(const char* text, int length) override;
    bool OnSerialize(NetSDK::Json::Value& root) override;
    bool OnDeserialize(const NetSDK::Json::Value& reply) override;

    const domain::Row& row() const { return *m_row; }

protected:
    void setRecord(void* record) { m_record = record; }

private:
    const domain::Row* m_row;
    void* m_record;
};

// A field of member `member` of record `T`.
#define DOMAIN_FIELD(T, member, key, kind, ...)                                                             \
    domain::Field                                                                                          \
    {                                                                                                      \
        key, domain::FieldKind::kind, static_cast<uint32_t>(offsetof(T, member)),                          \
            static_cast<uint32_t>(sizeof(T::member)) __VA_OPT__(, __VA_ARGS__)                              \
    }
