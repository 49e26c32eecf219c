// The alarm linkage's members as one table over its three forms: each row
// names a key and, per form, where the member and its valid flag lie and
// what the form does with it. One walker reads and writes the rows of a
// form; the PTZ link arrays are a second small table of the same kind.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "netsdk/include/qxconfigsdk_versioned.h"
#include "netsdk/transport/platform/JsonValue.h"

namespace ConfigSdk::detail {

// The full form and the classic form share tagCFG_ALARM_MSG_HANDLE (one-byte
// switches and flags, 512-channel masks of 16 words); the versioned form is
// tagAV_CFG_EventHandler (four-byte switches and flags, one four-byte switch
// per channel over 1024 channels).
enum class Dialect : uint8_t { Full, Classic, Versioned };

enum class LinkageKind : uint8_t {
    Switch,    // a boolean member
    Integer,   // a 32-bit signed member
    Mask,      // a channel list: a bit mask (one-byte forms) or a switch per channel (versioned)
    Text,      // a zero-terminated text of `width` bytes
    Word,      // a 32-bit integer named through `words`
    Texts,     // a counted list of texts of `width` bytes each
    Titles,    // a counted list of overlay titles (entries `width` bytes apart)
    Tours,     // a counted list of monitor tours (entries `width` bytes apart)
    Doors,     // a counted list of objects naming a word under `inner`
    Bytes,     // a counted list of bytes, each the low 8 bits of its number
    Object,    // an object whose members are the `rows` below it (places counted from the member)
    Schedule,  // rows of six time sections: 8 rows (one-byte forms) or 7 (versioned)
};

enum LinkageMode : uint8_t {
    Read = 1,            // read when present, setting the valid flag
    ReadAlways = 2,      // value (and flag, where there is one) read whether present or not
    Write = 4,           // written when the valid flag is set (no flag: always, lists when not empty)
    WriteAlways = 8,     // written whatever the flag
    SwitchAsNumber = 16,       // a switch read as a number: its integer is not 0
    NullWhenEmpty = 32,  // a list with no channel written as null (else left out)
    ListOnly = 64,       // a list read only when it is an array
};

// Where a form keeps a member; member < 0: the form has no such key.
struct Place {
    int32_t member = -1;
    int32_t flag = -1;  // the valid flag; < 0: none
    uint8_t mode = 0;
    int32_t count = -1;  // lists: the count member
    uint16_t cap = 0;    // lists: the entries there is room for
    uint16_t width = 0;  // texts: bytes; lists: bytes from one entry to the next
};

// Names of the values of a Word member. Reading, an unmatched name stores
// `unknown` (kKeep: the member keeps its value); writing, a value without a
// name writes a JSON null when nullUnnamed, else nothing.
struct Word {
    const char* name;
    int32_t value;
};
constexpr int32_t kKeep = INT32_MIN;
struct Words {
    const Word* words;
    uint8_t count;
    bool caseless;
    int32_t unknown;
    bool nullUnnamed;
};

// A list written with its valid flag set is an array even when empty (the
// caller's emptied list: written as nothing, the device would keep its old
// entries and the change be lost); a list without a flag writes only its
// entries.
struct LinkageRow {
    const char* key;
    LinkageKind kind;
    Place full;
    Place classic;
    Place versioned;
    const char* inner = nullptr;  // Text: read and written at key.inner; Doors: the entry's member
    const Words* words = nullptr;
    const LinkageRow* rows = nullptr;  // Object: its members (full form places only)
    uint8_t rowCount = 0;
};

extern const LinkageRow kLinkageRows[];
extern const std::size_t kLinkageRowCount;

const Place& PlaceOf(const LinkageRow& r, Dialect d);

// A week of time sections: 7 days of 6.
constexpr int kScheduleDays = 7;
constexpr int kScheduleColumns = 6;

// A versioned time section in the usual section's fields.
inline tagCFG_TIME_SECTION UsualOf(const AV_CFG_TimeSection& section)
{
    tagCFG_TIME_SECTION usual{};
    usual.dwRecordMask = static_cast<uint32_t>(section.nMask);
    usual.nBeginHour = section.nBeginHour;
    usual.nBeginMin = section.nBeginMinute;
    usual.nBeginSec = section.nBeginSecond;
    usual.nEndHour = section.nEndHour;
    usual.nEndMin = section.nEndMinute;
    usual.nEndSec = section.nEndSecond;
    return usual;
}

// A record's four-byte word, and a switch or flag of one byte or (wide) four.
inline int32_t LoadI32(const uint8_t* at)
{
    int32_t v = 0;
    std::memcpy(&v, at, sizeof v);
    return v;
}
inline bool LoadSwitch(const uint8_t* at, bool wide)
{
    return wide ? LoadI32(at) != 0 : *at != 0;
}

// Channels of a list of the form: 512 or 1024.
int ChannelsOf(Dialect d);

void ReadRows(Dialect d, const NetSDK::Json::Value& json, uint8_t* record);
// The rows and "PtzLink" of a form, as ReadRows then ReadPtzLinks.
void ReadLinkage(Dialect d, const NetSDK::Json::Value& json, uint8_t* record);
void WriteRows(Dialect d, const uint8_t* record, NetSDK::Json::Value& json);
// One row of a form written into json (only its key is touched).
void WriteRow(const LinkageRow& r, Dialect d, const uint8_t* record, NetSDK::Json::Value& json);

// "PtzLink" of a form.
void ReadPtzLinks(Dialect d, const NetSDK::Json::Value& json, uint8_t* record);
// The same from the "PtzLink" value itself (null when absent).
void ReadPtzList(Dialect d, const NetSDK::Json::Value& list, uint8_t* record);
void WritePtzLinks(Dialect d, const uint8_t* record, NetSDK::Json::Value& json);
// The text the fast writer gives the "PtzLink" value WritePtzLinks makes,
// appended to out; false (out untouched) when it makes none.
bool AppendPtzLinkText(Dialect d, const uint8_t* record, std::string& out);

}  // namespace ConfigSdk::detail
