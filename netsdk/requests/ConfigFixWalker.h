// The field walker of the fixed-name configuration converter. A table lists
// the fields of one binary record that map to members of a configuration
// table: where the field lies (offset and width, taken with offsetof and
// sizeof so they follow the record's declaration), which member it maps to
// (a key, or a dotted path into nested objects), and how the value is
// converted. One walker reads the rows in both directions: Pack writes the
// members from the record, Parse writes the fields back from the members
// that are present (not null). The irregular parts of a configuration are
// left to the routine that owns the table. The configuration converter walks
// its records with the same rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "netsdk/transport/platform/JsonValue.h"

namespace cfgfix {

namespace Json = NetSDK::Json;

// Names of the values of an enumerated field.
struct Word {
    const char* text;
    int value;
};
// What Pack writes for a value without a name.
enum class Unnamed : uint8_t {
    Other,  // otherText (no member when it is null)
    Empty,  // the empty text
    Null,   // the JSON null
};
struct WordMap {
    const Word* words;
    int count;
    bool caseless;          // names compare without regard to case when parsing
    const char* otherText;  // packed for a value without a name (null: no member)
    Unnamed unnamed = Unnamed::Other;
    bool hasUnknown = false;  // Parse: a name not in the map stores unknownValue (else the field is kept)
    int unknownValue = 0;
    bool hasAbsent = false;   // Parse: an absent member stores absentValue (else the field is kept)
    int absentValue = 0;
};
template <std::size_t N>
constexpr WordMap words(const Word (&w)[N], bool caseless, const char* otherText = nullptr)
{
    return WordMap{w, static_cast<int>(N), caseless, otherText};
}
// A map whose unknown names store a value of their own (absent ones keep the
// field).
template <std::size_t N>
constexpr WordMap wordsOr(const Word (&w)[N], bool caseless, const char* otherText, int unknownValue)
{
    return WordMap{w, static_cast<int>(N), caseless, otherText, Unnamed::Other, true, unknownValue};
}
// A map whose unknown and absent names store values of their own.
template <std::size_t N>
constexpr WordMap wordsWith(const Word (&w)[N], bool caseless, Unnamed unnamed, int unknownValue, int absentValue)
{
    return WordMap{w, static_cast<int>(N), caseless, nullptr, unnamed, true, unknownValue, true, absentValue};
}
// The name of value (otherText when it has none).
const char* nameOf(const WordMap& map, int value);
// The value of name; false when no word matches.
bool valueOf(const WordMap& map, const std::string& name, int& value);

enum class Op : uint8_t {
    Int,        // signed integer of `width` bytes, packed as a signed number
    UInt,       // unsigned integer of `width` bytes, packed as an unsigned number
    Bool,       // integer of `width` bytes as true (non-zero) or false
    Bit,        // bit `arg` of an integer of `width` bytes as true or false
    Float,      // float, as a real number
    Colour,     // u32 colour as [red, green, blue, alpha]; arg: the byte order (ColourOrder)
    Rect,       // four signed values of width / 4 bytes as [left, top, right, bottom], packed as 32-bit
    Text,       // char[width]; a parsed text fills at most the whole field (parseFieldText)
    Enum,       // integer of `width` bytes through `map`; unknown names keep the field
    Array,      // up to `arg` records of `sub` one after another, counted by the count field (none: no member)
    TextArray,  // up to `arg` texts of `width` bytes one after another, counted by the count field
    Channels,   // `width` channel bytes (1 = on) as the ascending list of channels that are on (packed only
                // when not empty); a parsed list clears and sets the first `arg` bytes (0: all)
    Double,     // double, as a real number
    Section,    // a time section (u32 mask, six signed 32-bit fields) as "%d %02d:%02d:%02d-%02d:%02d:%02d";
                // `width` / 28 sections in rows of `arg` (0: one row) as an array of rows of texts when more than one
    DateTime,   // six signed 32-bit fields (year, month, day, hour, minute, second) as "%04d-%02d-%02d %02d:%02d:%02d"
};

// Where the components of a colour word lie, counted from its lowest byte.
enum ColourOrder : int32_t {
    kRgba = 0,  // red, green, blue, alpha
    kBgra = 1,  // blue, green, red, alpha
};

enum Flag : uint16_t {
    EqOne = 1 << 0,       // Bool: packs value == 1 rather than value != 0
    PacketOnly = 1 << 1,  // Parse skips the row
    ParseOnly = 1 << 2,   // Pack skips the row
    Integral = 1 << 3,    // Parse only an integer value
    String = 1 << 4,      // Parse only a text value
    Clamp = 1 << 5,       // Int/UInt: Parse clamps to [lo, hi]
    Boolean = 1 << 6,     // Parse only true or false
    IfPresent = 1 << 7,   // Rename: towards the table only a value the text has
    UnsignedCount = 1 << 8,  // arrays: the count field is unsigned (else signed; a negative count is 0)
    Terminated = 1 << 9,     // Text, TextArray: a parsed text is cut to width - 1 and terminated (parseText)
    UnsignedRect = 1 << 10,  // Rect: Parse reads each value as an unsigned 32-bit number (widened without sign)
    ClearAlways = 1 << 11,   // Channels: Parse clears the channels even when the table has no list
};

struct Table;

struct Row {
    const char* key = nullptr;  // member or dotted path; null or "" for the table itself
    uint32_t offset = 0;
    Op op = Op::Int;
    uint16_t width = 0;  // bytes of the field; TextArray: of one text
    uint16_t flags = 0;
    int32_t arg = 0;     // Bit: bit index; Int/UInt: scale (above 1: packed = field / arg, below -1:
                         // packed = field * -arg, parsed back the other way); arrays: capacity
    const WordMap* map = nullptr;
    const Table* sub = nullptr;  // Array: the element table (its size is the stride)
    uint32_t countOffset = 0;    // arrays: the count field
    uint8_t countWidth = 0;
    int32_t lo = 0;  // Clamp range
    int32_t hi = 0;
    uint32_t presentOffset = 0;  // presence pair: the flag field that says whether the member is there
    uint8_t presentWidth = 0;    // 0: the row has no presence flag
};

struct Table {
    const Row* rows;
    std::size_t count;
    uint32_t size;  // bytes of the record the rows lie in
};
template <std::size_t N>
constexpr Table table(const Row (&rows)[N], uint32_t size)
{
    return Table{rows, N, size};
}

// A row with a presence flag: Parse sets the flag to 1 exactly when the member
// is present (and reads it only then), Pack writes the member only when the
// flag is not 0.
constexpr Row withPresence(Row r, uint32_t flagOffset, uint8_t flagWidth)
{
    r.presentOffset = flagOffset;
    r.presentWidth = flagWidth;
    return r;
}

// Writes the members of every row from record into out.
void Pack(const Table& t, const uint8_t* record, Json::Value& out);
// Writes the fields of the rows whose members are present in in.
void Parse(const Table& t, const Json::Value& in, uint8_t* record);

// The end of the last field the rows describe (arrays: their capacity), and
// whether no two rows share a byte (bit rows may share their field). A sound
// table ends within its record and has disjoint rows.
uint32_t TableEnd(const Table& t);
bool RowsDisjoint(const Table& t);

// Members carried between a table and a document of the older text protocol,
// which names some of them differently ("VideoEn" for "VideoEnable").
enum class Carry : uint8_t {
    Copy,   // the value as it is
    Flag,   // the text side's 0 or 1, the table's false or true
    Int,    // as an integer
    Whole,  // the integer part of a number
};
struct Rename {
    const char* text;   // key (or dotted path) in the text document
    const char* table;  // key (or dotted path) in the table
    Carry carry;
    uint16_t flags = 0;  // PacketOnly: only towards the table; ParseOnly: only towards the text; IfPresent
};
// Towards the table every row is written (a missing text value gives null,
// a switch false); towards the text only the members present in the table.
void RenameToTable(const Rename* rows, std::size_t count, const Json::Value& text, Json::Value& table);
void RenameToText(const Rename* rows, std::size_t count, const Json::Value& table, Json::Value& text);
template <std::size_t N>
void RenameToTable(const Rename (&rows)[N], const Json::Value& text, Json::Value& table)
{
    RenameToTable(rows, N, text, table);
}
template <std::size_t N>
void RenameToText(const Rename (&rows)[N], const Json::Value& table, Json::Value& text)
{
    RenameToText(rows, N, table, text);
}

// Little-endian integer fields.
int64_t readInt(const uint8_t* p, unsigned width, bool isSigned);
void writeInt(uint8_t* p, unsigned width, int64_t value);

// The member at a dotted path (null when missing), and the member to write
// at a dotted path (created). A step of digits only ("Attribute.2") is an
// array index.
const Json::Value& at(const Json::Value& v, const char* path);
Json::Value& demand(Json::Value& v, const char* path);

// A present member is one that is not null; an array is exactly an array.
inline bool present(const Json::Value& v)
{
    return !v.isNull();
}
inline bool isArray(const Json::Value& v)
{
    return v.type() == Json::arrayValue;
}
inline bool isText(const Json::Value& v)
{
    return v.type() == Json::stringValue;
}
// A value read as a 64-bit integer (unsigned values above INT64_MAX wrap).
int64_t integerOf(const Json::Value& v);

// Text fields: packed up to the first zero byte within width; parsed into a
// cleared field, at most width - 1 bytes and a terminator (a value that is not
// a text leaves the field cleared).
void packText(Json::Value& out, const char* field, std::size_t width);
void parseText(const Json::Value& in, char* field, std::size_t width);
// The fixed-name converter's rule for text fields (Text and TextArray rows):
// the field is cleared and takes at most width bytes, so a text as long as
// the field fills it without a terminator.
void parseFieldText(const Json::Value& in, char* field, std::size_t width);

}  // namespace cfgfix

// Rows for member `member` of record type `T`.
#define CFGFIX_ROW(T_, member_, key_, op_, ...)                                                          \
    cfgfix::Row                                                                                          \
    {                                                                                                    \
        .key = key_, .offset = static_cast<uint32_t>(offsetof(T_, member_)), .op = cfgfix::Op::op_,      \
        .width = static_cast<uint16_t>(sizeof(static_cast<T_*>(nullptr)->member_)) __VA_OPT__(, __VA_ARGS__) \
    }
