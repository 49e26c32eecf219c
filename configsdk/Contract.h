// What every conversion shares: reading the device's answer in the envelope
// form of its name, filling one record or an array of them, and writing
// records back as the text of the configuration. A family gives a
// descriptor and the codec of one record; the rest is done here.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstddef>
#include <cstdint>
#include <string>

#include "configsdk/ParamCopy.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk {

// Parses text (comments not collected); false for text that is not JSON.
bool ReadAnswer(const char* text, NetSDK::Json::Value& root);

// What a packet does to the caller's text buffer besides the text itself.
enum class Output : uint8_t {
    Cleared,  // all outLength bytes are zeroed first: a failure leaves an empty text
    Kept,     // only the text and its zero are written: a failure leaves the buffer as it was
};

// Writes value in the fast writer's form into out when the text and its
// terminating zero fit in outLength bytes (1); otherwise 0. The buffer
// around the text follows `rule`.
int WriteText(const NetSDK::Json::Value& value, char* out, unsigned int outLength, Output rule = Output::Cleared);

// The configuration in an answer's envelope: "params"."table". Read from a
// writable root the members are made as the value's operator[] makes them.
inline NetSDK::Json::Value& AnswerTable(NetSDK::Json::Value& root)
{
    return root["params"]["table"];
}
inline const NetSDK::Json::Value& AnswerTable(const NetSDK::Json::Value& root)
{
    return root["params"]["table"];
}

// The envelope itself ("params") and its other members, read the same way:
// one named member, the capabilities ("caps") and the channel count
// ("channels").
inline NetSDK::Json::Value& AnswerParams(NetSDK::Json::Value& root)
{
    return root["params"];
}
inline const NetSDK::Json::Value& AnswerParams(const NetSDK::Json::Value& root)
{
    return root["params"];
}
inline NetSDK::Json::Value& AnswerParam(NetSDK::Json::Value& root, const char* key)
{
    return root["params"][key];
}
inline const NetSDK::Json::Value& AnswerParam(const NetSDK::Json::Value& root, const char* key)
{
    return root["params"][key];
}
inline NetSDK::Json::Value& AnswerCaps(NetSDK::Json::Value& root)
{
    return root["params"]["caps"];
}
inline const NetSDK::Json::Value& AnswerCaps(const NetSDK::Json::Value& root)
{
    return root["params"]["caps"];
}
inline NetSDK::Json::Value& AnswerChannels(NetSDK::Json::Value& root)
{
    return root["params"]["channels"];
}
inline const NetSDK::Json::Value& AnswerChannels(const NetSDK::Json::Value& root)
{
    return root["params"]["channels"];
}

namespace detail {
struct Row;
}

// Where an answer holds the configuration.
enum class Form : uint8_t {
    ChannelTable,    // "params"."table"; root "channel" is the channel read, negative: all of them
    FixedTable,      // "params"."table": one object or one per channel
    VersionedTable,  // as FixedTable, into versioned records through the size-aware copy
    Capability,      // "params"."caps": one record
    NamedObject,     // the root member named `member`: one record
    Single,          // "params"."table" (or `envelopeMember`) read as one record whatever it holds
    Entries,         // "params"."table": a list read into the record's entries (see `entries`)
};

enum class PacketShape : uint8_t {
    ObjectOrArray,    // one whole record (up to just below two): an object; more: an array
    ObjectWhenExact,  // exactly one record: an object; any other length: an array of the whole records
    AlwaysObject,     // the first record only
    AlwaysArray,
};

// How "result" is tested (when checkResult is set). "Reads true" is the
// converter's boolean read: numbers when not 0, texts, arrays and objects
// when not empty, true itself; null (also a missing "result") is false.
enum class Reply : uint8_t {
    True,           // must read true
    TrueOrAbsent,   // absent, or a value reading "true" as text without regard to case
    TrueInEnvelope, // tested only when the root has "params" or "result"; without either the root is the table
    TrueOrNull,     // absent or null, or reads true (a root that is no object passes, its table null)
    TrueOrMissing,  // absent, or reads true (a root that is no object passes, its table null)
};

// What an answer without its table (or one of the wrong type) gives.
enum class Missing : uint8_t {
    Succeeds,        // 1, returned length 0
    FailsZeroLength, // 0, returned length 0
    Fails,           // 0, returned length untouched
    ReadAsRecord,    // the null is read as one record: 1, one record's length
    Passes,          // 1, returned length untouched
};

// Form::Entries: a list of records inside the caller's record.
struct EntryList {
    uint32_t offset = 0;     // the first entry
    uint32_t stride = 0;     // bytes of one entry
    uint32_t capacity = 0;   // entries the record holds
    uint32_t countAt = 0;    // the int32 count of entries read
};

using RecordParser = bool (*)(const NetSDK::Json::Value& in, void* record);
using RecordWriter = bool (*)(const void* record, NetSDK::Json::Value& out);

// Members a writer gives as text beside the rows' members: each begun with
// its key, its value's text appended to the string begin() returns (the fast
// writer's form), then ended.
class TextMembers {
public:
    virtual std::string& begin(const char* key) = 0;
    virtual void end() = 0;

protected:
    ~TextMembers() = default;
};
// False (nothing given): the record's tree writer writes them instead.
using RecordTextWriter = bool (*)(const void* record, TextMembers& out);

// Irregular steps around the rows: the answer as read (record cleared when
// the descriptor says so), before and after the record is read.
using AnswerHook = void (*)(const NetSDK::Json::Value& root, uint8_t* record);

struct Descriptor {
    Form form = Form::FixedTable;
    uint32_t size = 0;                          // bytes of one record (versioned: of the full declaration)
    const ParamCopy::Layout* layout = nullptr;  // versioned records
    const char* member = nullptr;               // NamedObject: the member
    const char* envelopeMember = nullptr;       // Single: the member of "params" read in place of "table"
    bool checkResult = true;                    // "result" is tested, by `reply`
    // Without the test: an answer whose "result" is there and does not read
    // true, and that holds no data, is refused (an error answer read as an
    // empty record would report the device's failure as success).
    bool refuseBareError = false;
    Reply reply = Reply::True;
    bool nullTableFails = false;      // a null table fails with returned length 0 (else: `missing`)
    bool nullTableKeepsLength = false;  // VersionedTable, with nullTableFails: the returned length untouched
    Missing missing = Missing::Succeeds;
    Missing wrongType = Missing::Fails;  // Single: only with objectOnly; Entries: a table that is no list
    bool objectOnly = false;             // Single: a table that is not null and no object gives wrongType
    bool arrayOnly = false;              // Single: a table that is not null and no array gives wrongType
    bool refuseEmpty = false;            // an empty text is refused before anything is touched
    bool exactLength = false;            // the output must hold exactly one record (not versioned records)
    bool clear = false;               // parse clears the whole buffer first
    bool clearBeforeRead = false;     // Single: the whole buffer is cleared just before the record is read
    bool keepReturnedLength = false;  // the returned length is left untouched
    // VersionedTable: a table that is one object returns the full
    // declaration's size (never more than the caller's buffer).
    bool objectFullSize = false;
    Output packetOutput = Output::Cleared;  // packet: the caller's text buffer around the text
    int32_t channelOffset = -1;       // ChannelTable: the record's int32 channel member
    PacketShape shape = PacketShape::ObjectOrArray;
    const detail::Row* rows = nullptr;  // the members of one record (of one entry for Entries), when no
    std::size_t rowCount = 0;          // parse or write function is given
    EntryList entries{};
    AnswerHook opened = nullptr;  // after the text is read, before "result" is tested
    AnswerHook read = nullptr;    // after the record is read
    RecordParser readMore = nullptr;  // rows: the irregular members of a record (entry), after its rows
    RecordWriter writeMore = nullptr;  // rows: the same written, after its rows
    RecordTextWriter writeMoreText = nullptr;  // the same as text, where it can (else writeMore)
};


int ParseWith(const Descriptor& d, RecordParser parse, const char* text, void* out, unsigned int outLength,
              unsigned int* returnedLength);
// The same with the descriptor's rows.
int ParseRecords(const Descriptor& d, const char* text, void* out, unsigned int outLength,
                 unsigned int* returnedLength);
int PacketRecords(const Descriptor& d, const void* in, unsigned int inLength, char* out, unsigned int outLength);
int PacketWith(const Descriptor& d, RecordWriter write, const void* in, unsigned int inLength, char* out,
               unsigned int outLength);

}  // namespace ConfigSdk
