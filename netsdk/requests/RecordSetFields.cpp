// The record kinds' field tables, each used both ways: the writer walks it
// into a JSON object, the reader back into the record.
//
// Conventions of the records: texts are written up to their terminator (never
// past the array) and read cut to the array less one; a member whose key is
// missing or null keeps what the record held; "CreateTime" is a count of
// seconds of the local calendar both ways (a time before 1970 is written as
// 0); other times are "YYYY-MM-DD hh:mm:ss"; counted arrays write at most their
// capacity and read at most it, with the count set to what was read.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "netsdk/requests/EventJsonReaders.h"
#include "netsdk/requests/JsonParser.h"
#include "netsdk/requests/ReqRecordUpdater.h"
#include "netsdk/requests/ReqStorage.h"

namespace {

using NetSDK::Json::Value;

// The kind picks the branch in both writeField and readField, so a new kind needs one in each.
// Float and RealFloat are written alike and differ only in reading; Time and CreateTime hold the
// same NET_TIME and differ in their JSON form.
enum class F : uint8_t {
    Int,         // i32
    Float,       // float as a real (read from any number)
    RealFloat,   // float as a real, read only from a real number
    Double,      // double as a real
    Bool,        // one byte
    Text,        // char[size]
    Time,        // NET_TIME as text
    CreateTime,  // NET_TIME as local-calendar seconds
    Word,        // i32 through a word table
    IntList,     // i32[size / 4] with its count at `count`
    Custom,      // the row's own pair of functions
};

// What a word table does with a value outside it (writing) and how it
// matches (reading). The reader resets the member to `reset` before it looks.
struct Words {
    // A word's position is the value the record holds, so inserting a word in the middle changes
    // the meaning of every value after it.
    const char* const* words;
    // Given by hand in each table below and used as the loop and range limit, so it must be raised
    // together with the word array.
    int count;
    bool emptyOutside;   // write "" for a value outside the table (else nothing)
    bool ignoreCase;     // reading
    bool onlyText;       // reading: only a text value is looked at (else the member is reset)
    // With a bias of 1 and an intMax of 5, the integer 2 is stored as 3, while 6 leaves the member
    // at reset.
    int intBias;         // reading: an integer n in [0, intMax] gives n + intBias (-1: integers not read)
    int intMax;
    int32_t reset;
};

// Declared ahead because the two function types take a Field, and Field in turn holds pointers of
// those types.
struct Field;
using WriteFn = void (*)(Value& out, const Field& f, const unsigned char* record);
using ReadFn = void (*)(const Value& in, const Field& f, unsigned char* record);

// One row ties a place in the JSON to a place in the record. Rows are filled by position, and the
// defaults let a plain row stop after size. The order of count, words, write and read is what the
// extra arguments of RS_FIELD rely on, so reordering these members would break the tables.
struct Field {
    // Dots are followed by slot and member. The custom functions that index with f.key directly
    // take the key as one name, so their rows need a key without dots.
    const char* key;  // a dotted path ("TitleInfo.name")
    F kind;
    uint32_t offset;
    // For a Text it is the room including the terminator, and for an IntList it gives the
    // capacity, size / 4. Fixed-width kinds such as Int or Double copy their own width and don't
    // look at it.
    uint32_t size;
    uint32_t count = 0;  // IntList: the offset of the count
    const Words* words = nullptr;
    // A null function makes the row one-way: a Custom row without write adds nothing to the JSON,
    // as with "RecNo".
    WriteFn write = nullptr;
    ReadFn read = nullptr;
};

// Offset and size come from the same member, so a row follows the structure when its layout
// changes. Extra arguments continue with count, words, write and read; __VA_OPT__ adds the comma
// before them only when there are some. RS_FIELD(Card, nDoors, "Doors", IntList, offsetof(Card,
// nDoorNum)) thus sets count.
#define RS_FIELD(T, member, key, kind, ...)                                                               \
    Field                                                                                                 \
    {                                                                                                     \
        key, F::kind, static_cast<uint32_t>(offsetof(T, member)), static_cast<uint32_t>(sizeof(T::member)) \
            __VA_OPT__(, __VA_ARGS__)                                                                      \
    }

// Copying the bytes works at any alignment and doesn't read the record through a pointer of a
// foreign type. The enum members go through here too, so they must be 4 bytes wide.
int32_t i32At(const unsigned char* p, uint32_t at)
{
    int32_t v = 0;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}
// Writes exactly 4 bytes, so a narrower member at this offset would have its neighbour
// overwritten.
void setI32(unsigned char* p, uint32_t at, int32_t v) { std::memcpy(p + at, &v, sizeof v); }

// --- times ---------------------------------------------------------------------------------

// Seconds of the local calendar time `t`, narrowed to 32 signed bits; 0
// before 1970.
int32_t localSeconds(const NET_TIME& t)
{
    // The parts are unsigned and are cast to int below; these limits keep the casts and the sums
    // in range. Values inside the limits but off the calendar are left to mktime, which carries
    // them over: month 13 of 2023 becomes January 2024.
    if (t.dwYear > 100000u || t.dwMonth > 1000u || t.dwDay > 100000u || t.dwHour > 100000u || t.dwMinute > 100000u ||
        t.dwSecond > 100000u)
        return 0;
    struct tm tmv {};
    // struct tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2.
    tmv.tm_year = static_cast<int>(t.dwYear) - 1900;
    tmv.tm_mon = static_cast<int>(t.dwMonth) - 1;
    tmv.tm_mday = static_cast<int>(t.dwDay);
    tmv.tm_hour = static_cast<int>(t.dwHour);
    tmv.tm_min = static_cast<int>(t.dwMinute);
    tmv.tm_sec = static_cast<int>(t.dwSecond);
    // A negative value asks mktime to work out whether daylight saving time applies at that date;
    // a 0 would move summer times by the offset.
    tmv.tm_isdst = -1;
    const time_t s = mktime(&tmv);
    // Also covers the -1 that mktime returns for a time it can't express.
    if (s <= 0) return 0;
    return static_cast<int32_t>(static_cast<uint32_t>(s));
}

// "CreateTime" read back in the local calendar the writer composed it in:
// read as UTC, a record written and read back came off by the zone offset.
NET_TIME localTime(uint32_t seconds)
{
    NET_TIME t{};
    const time_t s = static_cast<time_t>(seconds);
    struct tm tmv {};
    // localtime_r fills the caller's own buffer, so threads don't share a result as they would
    // with localtime. If the conversion fails, the all-zero time is returned.
    if (localtime_r(&s, &tmv) == nullptr) return t;
    t.dwYear = static_cast<uint32_t>(tmv.tm_year + 1900);
    t.dwMonth = static_cast<uint32_t>(tmv.tm_mon + 1);
    t.dwDay = static_cast<uint32_t>(tmv.tm_mday);
    t.dwHour = static_cast<uint32_t>(tmv.tm_hour);
    t.dwMinute = static_cast<uint32_t>(tmv.tm_min);
    t.dwSecond = static_cast<uint32_t>(tmv.tm_sec);
    return t;
}

// --- paths ---------------------------------------------------------------------------------

Value& slot(Value& out, const char* path)
{
    // Each step indexes a writable value, which adds a missing member, so merely asking for a slot
    // puts the key into the output. "TitleInfo.name" makes or reuses the object "TitleInfo" and
    // returns its "name". Callers that may have nothing to write must decide that before calling.
    Value* cur = &out;
    const char* p = path;
    while (const char* dot = std::strchr(p, '.')) {
        cur = &(*cur)[std::string(p, dot)];
        p = dot + 1;
    }
    return (*cur)[p];
}

// The reading counterpart of slot: it follows the same dotted path but adds nothing. A step that
// isn't an object ends the walk with a null value, which readField takes as a missing key.
const Value& member(const Value& in, const char* path)
{
    // Static because a reference to it is returned and has to outlive the call.
    static const Value kNull;
    const Value* cur = &in;
    const char* p = path;
    while (const char* dot = std::strchr(p, '.')) {
        // Tested before every step, as a device may send a text or a list where an object is
        // expected, and looking up a key is meant for objects.
        if (cur->type() != NetSDK::Json::objectValue) return kNull;
        cur = &(*cur)[std::string(p, dot)];
        p = dot + 1;
    }
    if (cur->type() != NetSDK::Json::objectValue) return kNull;
    return (*cur)[p];
}

// Returns the position of the first match, which is the value to store, or -1. In a table that
// ignores case "incoming" finds "Incoming" at 1; in an exact one such as kContactTypeWords "vth"
// finds nothing.
int findWord(const Words& w, const std::string& text)
{
    for (int i = 0; i < w.count; ++i) {
        const bool same = w.ignoreCase ? strcasecmp(w.words[i], text.c_str()) == 0 : text == w.words[i];
        if (same) return i;
    }
    return -1;
}

// --- the walker ----------------------------------------------------------------------------

void writeField(Value& out, const Field& f, const unsigned char* r)
{
    switch (f.kind) {
    case F::Int: slot(out, f.key) = i32At(r, f.offset); return;
    case F::Float:
    case F::RealFloat: {
        float v = 0;
        std::memcpy(&v, r + f.offset, sizeof v);
        // The float is widened as it stands, so a stored 0.1f goes out as roughly 0.10000000149
        // and not as 0.1.
        slot(out, f.key) = static_cast<double>(v);
        return;
    }
    case F::Double: {
        double v = 0;
        std::memcpy(&v, r + f.offset, sizeof v);
        slot(out, f.key) = v;
        return;
    }
    // Any non-zero byte counts as true, while the reader stores just 0 or 1.
    case F::Bool: slot(out, f.key) = r[f.offset] != 0; return;
    case F::Text:
        SetJsonText(slot(out, f.key), reinterpret_cast<const char*>(r + f.offset), static_cast<int>(f.size));
        return;
    case F::Time:
    case F::CreateTime: {
        NET_TIME t{};
        std::memcpy(&t, r + f.offset, sizeof t);
        if (f.kind == F::Time) SetJsonTime(slot(out, f.key), t);
        else slot(out, f.key) = localSeconds(t);
        return;
    }
    case F::Word: {
        const int32_t v = i32At(r, f.offset);
        // Negative values are turned away before the table is indexed. For a value outside a table
        // without emptyOutside, slot isn't called at all, so the key is absent: a call type of 5
        // writes no "CallType".
        if (v >= 0 && v < f.words->count) slot(out, f.key) = f.words->words[v];
        else if (f.words->emptyOutside) slot(out, f.key) = "";
        return;
    }
    case F::IntList: {
        // The member exists before its loop: a count of 0 writes null.
        Value& list = slot(out, f.key);
        // The comparison is signed, so a negative count runs the loop zero times. A count above
        // the capacity is cut: a member of 64 bytes holds 16 numbers, and a count of 40 writes
        // those 16.
        const int32_t n = std::min<int32_t>(i32At(r, f.count), static_cast<int32_t>(f.size / 4));
        for (int32_t i = 0; i < n; ++i) list[static_cast<unsigned>(i)] = i32At(r, f.offset + 4u * static_cast<uint32_t>(i));
        return;
    }
    case F::Custom:
        if (f.write != nullptr) f.write(out, f, r);
        return;
    }
}

// The order of the tests matters. Custom rows come first, since they get the whole object and have
// their own rule for a missing key. Word rows come next and reset the member even when the key is
// missing. Only then does a null value end the reading, so the other kinds keep what they held.
// Testing for null earlier would leave stale word values.
void readField(const Value& in, const Field& f, unsigned char* r)
{
    const Value& v = member(in, f.key);
    if (f.kind == F::Custom) {
        if (f.read != nullptr) f.read(in, f, r);
        return;
    }
    if (f.kind == F::Word) {
        const Words& w = *f.words;
        if (w.onlyText && !v.isString()) {
            setI32(r, f.offset, w.reset);
            return;
        }
        setI32(r, f.offset, w.reset);
        if (v.isString()) {
            const int i = findWord(w, v.asString());
            if (i >= 0) setI32(r, f.offset, i);
        } else if (w.intBias >= 0 && v.isIntegral()) {
            // The range is tested on 64 bits, before narrowing, so a huge number can't turn into a
            // small one that passes.
            const int64_t n = v.asInt64();
            if (n >= 0 && n <= w.intMax) setI32(r, f.offset, static_cast<int32_t>(n) + w.intBias);
        }
        return;
    }
    if (v.isNull()) return;
    switch (f.kind) {
    case F::Int: setI32(r, f.offset, v.asInt()); return;
    case F::Float:
    case F::RealFloat: {
        if (f.kind == F::RealFloat && !v.isDouble()) return;
        const float x = v.asFloat();
        std::memcpy(r + f.offset, &x, sizeof x);
        return;
    }
    case F::Double: {
        const double x = v.asDouble();
        std::memcpy(r + f.offset, &x, sizeof x);
        return;
    }
    case F::Bool: r[f.offset] = v.asBool() ? 1 : 0; return;
    case F::Text: CopyJsonText(v, reinterpret_cast<char*>(r + f.offset), static_cast<int>(f.size)); return;
    case F::Time: {
        NET_TIME t{};
        // The stored time is loaded first, so any part that GetJsonTime doesn't set goes back
        // unchanged.
        std::memcpy(&t, r + f.offset, sizeof t);
        GetJsonTime(v, t);
        std::memcpy(r + f.offset, &t, sizeof t);
        return;
    }
    case F::CreateTime: {
        const NET_TIME t = localTime(v.asUInt());
        std::memcpy(r + f.offset, &t, sizeof t);
        return;
    }
    case F::IntList: {
        // Another kind of value keeps both the numbers and the count, whereas an empty list sets
        // the count to 0.
        if (v.type() != NetSDK::Json::arrayValue) return;
        const uint32_t n = std::min<uint32_t>(v.size(), f.size / 4);
        // The count is what was really stored: 40 elements for a member of 64 bytes give 16.
        // Entries after the count aren't cleared, so readers of the record must go by it.
        setI32(r, f.count, static_cast<int32_t>(n));
        for (uint32_t i = 0; i < n; ++i) setI32(r, f.offset + 4u * i, v[i].asInt());
        return;
    }
    // Word and Custom have already returned above and have nothing to do here.
    default: return;
    }
}

// The table's length is deduced, so a new row needs no other change, and keys are added in row
// order. The record arrives as void*, so nothing checks that it is the structure the table was
// built for: the caller must pair them correctly.
template <std::size_t N>
void writeAll(Value& out, const Field (&fields)[N], const void* record)
{
    for (const Field& f : fields) writeField(out, f, static_cast<const unsigned char*>(record));
}

// Doesn't clear the record first. Whether old values survive a missing key is up to the caller:
// ParseCaseInfo zeroes before calling, and parseWith doesn't.
template <std::size_t N>
void readAll(const Value& in, const Field (&fields)[N], void* record)
{
    for (const Field& f : fields) readField(in, f, static_cast<unsigned char*>(record));
}

// The size follows the type of the argument, so it must be called with the concrete record and not
// with a base or a view of it.
template <typename T>
void setSize(T& r)
{
    r.dwSize = sizeof(T);
}

// --- word tables -------------------------------------------------------------------------

constexpr const char* kCallTypes[] = {"Unknown", "Incoming", "Outgoing"};
constexpr const char* kEndStates[] = {"Unknown", "Missed", "Received"};
constexpr const char* kPeerTypes[] = {"Unknown", "VTO", "VTH", "VTS"};
// Values 0 to 6 in the record. The integers read from JSON are one lower: readTalkState stores 0
// as 1 (Idle) and 5 as 6 (Talking).
constexpr const char* kTalkStates[] = {"Unknown", "Idle", "Calling", "Ringing", "Previewing", "LeavingMessage",
                                       "Talking"};
constexpr const char* kDevTypes[] = {"Unknown", "DigitVTH", "AnalogVTH", "DigitVTO", "AnalogVTO"};
constexpr const char* kContactTypes[] = {"Unknown", "VTH", "VTO"};
constexpr const char* kRegisterTypes[] = {"Unknown", "public", "local"};
constexpr const char* kSources[] = {"", "Supermarket", "Restaurant"};
constexpr const char* kOffices[] = {"", "Digest", "Stomatology"};

// Outside: nothing written. Read: any case, reset to 0.
constexpr Words kCallTypeWords{kCallTypes, 3, false, true, false, -1, 0, 0};
constexpr Words kEndStateWords{kEndStates, 3, false, true, false, -1, 0, 0};
constexpr Words kPeerTypeWords{kPeerTypes, 4, false, true, false, -1, 0, 0};
// Written as a word; read only from an integer 0 to 5 (idle to talking) by
// readTalkState: a word read back leaves 0.
constexpr Words kTalkStateWords{kTalkStates, 7, false, true, false, 1, 5, 0};
constexpr Words kDevTypeWords{kDevTypes, 5, false, true, true, -1, 0, 0};
constexpr Words kContactTypeWords{kContactTypes, 3, false, false, false, -1, 0, 0};
constexpr Words kRegisterTypeWords{kRegisterTypes, 3, false, false, false, -1, 0, 0};
// Outside 1 and 2: "" written; read exactly, only from a text.
constexpr Words kSourceWords{kSources, 3, true, false, true, -1, 0, 0};
constexpr Words kOfficeWords{kOffices, 3, true, false, true, -1, 0, 0};

// Serves both emSource and emOffice: 1 and 2 pass, and anything else, such as 7 or -1, becomes 0.
// The result is then a valid position in either word table.
int32_t clampSource(int32_t v) { return v == 1 || v == 2 ? v : 0; }

// --- the traffic list ------------------------------------------------------------------------

constexpr const char* kPlateTypes[] = {"Unknown", "Normal", "Yellow", "DoubleYellow", "Police", "Armed", "Military",
                                       "DoubleMilitary", "SAR", "Trainning", "Personal", "Agri", "Embassy", "Moto",
                                       "Tractor", "OfficialCar ", "PersonalCar", "WarCar", "Other"};
// The plate and vehicle tables are used for writing, by position through putWord. Reading these
// members is left to NetSdkEvents::readTrafficListRecord, so check that function as well when a
// word is added.
constexpr const char* kPlateColors[] = {"Other", "Blue", "Yellow", "White", "Black", "YellowbottomBlackText",
                                        "BluebottomWhiteText", "BlackBottomWhiteText"};
constexpr const char* kVehicleTypes[] = {
    "Other", "Motor", "Non-Motor", "Bus", "Bicycle", "Motorcycle", "UnlicensedMotor", "LargeCar", "MicroCar",
    "EmbassyCar", "MarginalCar", "AreaoutCar", "ForeignCar", "DualTriWheelMotorcycle", "LightMotorcycle",
    "EmbassyMotorcycle ", "MarginalMotorcycle ", "AreaoutMotorcycle ", "ForeignMotorcycle ", "FarmTransmitCar",
    "Tractor", "Trailer", "CoachCar", "CoachMotorcycle ", "TrialCar", "TrialMotorcycle ", "TemporaryEntryCar",
    "TemporaryEntryMotorcycle", "TemporarySteerCar", "PassengerCar", "LargeTruck", "MidTruck", "SaloonCar",
    "Microbus", "MicroTruck", "Tricycle", "Passerby"};
constexpr const char* kVehicleColors[] = {"Other", "White", "Black", "Red",    "Yellow", "Gray",
                                          "Blue",  "Green", "Pink",  "Purple", "Brown"};
// Used both ways for the black list. The search in ParseTrafficListRecord runs to a literal 5, the
// length of this table.
constexpr const char* kControlledTypes[] = {"Other", "OverdueNoCheck", "BrigandageCar", "CausetroubleEscape",
                                            "Breaking"};
// The position is the value of emAuthority. The writer tests against a literal 2 and the reader
// stores a literal 1 for "OpenGate", so both depend on this order.
constexpr const char* kAuthorities[] = {"Unknown", "OpenGate"};
// Limits the writer as well as the reader, and must not exceed the number of items in
// stuAuthorityList.
constexpr int kMaxAuthorities = 16;

// The table's length is deduced from the argument. A value outside it adds no key: kPlateColors
// has 8 words, so 8 or -1 writes nothing. The sign is tested before the conversion to an unsigned
// type, where -1 would become a huge number.
template <std::size_t N>
void putWord(Value& out, const char* key, const char* const (&words)[N], int32_t v)
{
    if (v >= 0 && static_cast<std::size_t>(v) < N) out[key] = words[v];
}

// --- burn case -----------------------------------------------------------------------------

// The non-empty names of the 32, in order; the member exists before the first
// is visited (no names: null).
void writeNames(Value& out, const Field& f, const unsigned char* r)
{
    Value& list = slot(out, f.key);
    unsigned n = 0;
    for (uint32_t i = 0; i < 32; ++i) {
        const char* name = reinterpret_cast<const char*>(r + f.offset + 32 * i);
        // Gaps are closed, as n grows with written names alone. Names in places 0 and 3 become a
        // list of two, and reading that list back puts them in places 0 and 1.
        if (name[0] == '\0') continue;
        SetJsonText(list[n++], name, 32);
    }
}

// A value that isn't a list keeps the old names. With a list, the whole member is cleared first,
// so no earlier name is left behind a shorter list. Elements after the 32nd are dropped.
void readNames(const Value& in, const Field& f, unsigned char* r)
{
    const Value& v = member(in, f.key);
    if (v.type() != NetSDK::Json::arrayValue) return;
    std::memset(r + f.offset, 0, f.size);
    const uint32_t n = std::min<uint32_t>(v.size(), 32);
    for (uint32_t i = 0; i < n; ++i) CopyJsonText(v[i], reinterpret_cast<char*>(r + f.offset + 32 * i), 32);
}

using Burn = tagNET_BURN_CASE_INFO;
// The dotted keys gather most members in one "TitleInfo" object. There is no "RecNo" row: for this
// kind RecordNumberOf takes nTitleNum as the record's number. In the two name rows, the 0 and
// nullptr fill count and words to reach write and read.
const Field kBurnFields[] = {
    RS_FIELD(Burn, stuStartTime, "StartTime", Time),
    RS_FIELD(Burn, stuEndTime, "EndTime", Time),
    RS_FIELD(Burn, nChannel, "Channel", Int),
    RS_FIELD(Burn, nTitleNo, "TitleInfo.no", Int),
    RS_FIELD(Burn, nTitleNum, "TitleInfo.num", Int),
    RS_FIELD(Burn, nDiscNum, "TitleInfo.discNum", Int),
    RS_FIELD(Burn, szName, "TitleInfo.name", Text),
    RS_FIELD(Burn, szPlace, "TitleInfo.place", Text),
    RS_FIELD(Burn, szPolice, "TitleInfo.police", Custom, 0, nullptr, writeNames, readNames),
    RS_FIELD(Burn, szSuspect, "TitleInfo.suspect", Custom, 0, nullptr, writeNames, readNames),
    RS_FIELD(Burn, szMemo, "TitleInfo.memo", Text),
    RS_FIELD(Burn, szVideoName, "TitleInfo.videoName", Text),
    RS_FIELD(Burn, szClonePerson, "TitleInfo.clonePerson", Text),
};

// --- access control --------------------------------------------------------------------------

// "RecNo" is read only: the writers leave the record number to the request.
void readRecNo(const Value& in, const Field& f, unsigned char* r)
{
    // The key is fixed here and f.key isn't consulted. A missing number keeps what the record
    // held.
    const Value& v = in["RecNo"];
    if (!v.isNull()) setI32(r, f.offset, v.asInt());
}

// Read without the presence test: a missing member reads false.
void readAlwaysBool(const Value& in, const Field& f, unsigned char* r) { r[f.offset] = in[f.key].asBool() ? 1 : 0; }
// Writes the same as a Bool row. It exists because a row with its own reader is Custom, and a
// Custom row needs its own writer as well.
void writeBool(Value& out, const Field& f, const unsigned char* r) { out[f.key] = r[f.offset] != 0; }

using Card = tagNET_RECORDSET_ACCESS_CTL_CARD;
// nDoorNum and nTimeSectionNum have no rows of their own: the list rows name them by offset, and
// the walker reads and sets them. A missing "Handicap" clears its member, whereas a missing
// "IsValid" or "FirstEnter" keeps the old value.
const Field kCardFields[] = {
    RS_FIELD(Card, nRecNo, "RecNo", Custom, 0, nullptr, nullptr, readRecNo),
    RS_FIELD(Card, stuCreateTime, "CreateTime", CreateTime),
    RS_FIELD(Card, szCardNo, "CardNo", Text),
    RS_FIELD(Card, szUserID, "UserID", Text),
    RS_FIELD(Card, emStatus, "CardStatus", Int),
    RS_FIELD(Card, emCardType, "CardType", Int),
    RS_FIELD(Card, szPassword, "Password", Text),
    RS_FIELD(Card, nDoors, "Doors", IntList, offsetof(Card, nDoorNum)),
    RS_FIELD(Card, nTimeSections, "TimeSections", IntList, offsetof(Card, nTimeSectionNum)),
    RS_FIELD(Card, nUseTime, "UseTime", Int),
    RS_FIELD(Card, stuValidDateStart, "ValidDateStart", Time),
    RS_FIELD(Card, stuValidDateEnd, "ValidDateEnd", Time),
    RS_FIELD(Card, bIsValid, "IsValid", Bool),
    RS_FIELD(Card, bFirstEnter, "FirstEnter", Bool),
    RS_FIELD(Card, szCardName, "CardName", Text),
    RS_FIELD(Card, szVTOPosition, "VTOPosition", Text),
    RS_FIELD(Card, bHandicap, "Handicap", Custom, 0, nullptr, writeBool, readAlwaysBool),
};

using Pwd = tagNET_RECORDSET_ACCESS_CTL_PWD;
// As with the card, nDoorNum is handled through the "Doors" row, so changing either member means
// looking at that one row.
const Field kPwdFields[] = {
    RS_FIELD(Pwd, nRecNo, "RecNo", Custom, 0, nullptr, nullptr, readRecNo),
    RS_FIELD(Pwd, stuCreateTime, "CreateTime", CreateTime),
    RS_FIELD(Pwd, szUserID, "UserID", Text),
    RS_FIELD(Pwd, szDoorOpenPwd, "OpenDoorPassword", Text),
    RS_FIELD(Pwd, szAlarmPwd, "AlarmPassword", Text),
    RS_FIELD(Pwd, nDoors, "Doors", IntList, offsetof(Pwd, nDoorNum)),
    RS_FIELD(Pwd, szVTOPosition, "VTOPosition", Text),
};

// --- traffic flow ----------------------------------------------------------------------------

using Flow = tagNET_RECORD_TRAFFIC_FLOW_STATE;
// The measured values are Float rows, so a device that sends a whole number, such as 60 for
// "AverageSpeed", is understood as well.
const Field kFlowFields[] = {
    RS_FIELD(Flow, nRecNo, "RecNo", Custom, 0, nullptr, nullptr, readRecNo),
    RS_FIELD(Flow, nChannel, "Channel", Int),
    RS_FIELD(Flow, nLane, "Lane", Int),
    RS_FIELD(Flow, nVehicles, "Vehicles", Int),
    RS_FIELD(Flow, fAverageSpeed, "AverageSpeed", Float),
    RS_FIELD(Flow, fTimeOccupyRatio, "TimeOccupyRatio", Float),
    RS_FIELD(Flow, fSpaceOccupyRatio, "SpaceOccupyRatio", Float),
    RS_FIELD(Flow, fSpaceHeadway, "SpaceHeadway", Float),
    RS_FIELD(Flow, fTimeHeadway, "TimeHeadway", Float),
    RS_FIELD(Flow, nLargeVehicles, "LargeVehicles", Int),
    RS_FIELD(Flow, nMediumVehicles, "MediumVehicles", Int),
    RS_FIELD(Flow, nSmallVehicles, "SmallVehicles", Int),
    RS_FIELD(Flow, fBackOfQueue, "BackOfQueue", Float),
};

// --- video talk ------------------------------------------------------------------------------

using Log = tagNET_RECORD_VIDEO_TALK_LOG;
// The three word rows go back to 0 when their key is missing or the word is unknown, while the
// other rows keep what the record held. Reusing a record for several replies can therefore mix old
// texts with fresh words.
const Field kLogFields[] = {
    RS_FIELD(Log, nRecNo, "RecNo", Custom, 0, nullptr, nullptr, readRecNo),
    RS_FIELD(Log, stuCreateTime, "CreateTime", CreateTime),
    RS_FIELD(Log, emCallType, "CallType", Word, 0, &kCallTypeWords),
    RS_FIELD(Log, emEndState, "EndState", Word, 0, &kEndStateWords),
    RS_FIELD(Log, szPeerNumber, "PeerNumber", Text),
    RS_FIELD(Log, emPeerType, "PeerType", Word, 0, &kPeerTypeWords),
    RS_FIELD(Log, szLocalNumber, "LocalNumber", Text),
    RS_FIELD(Log, nTalkTime, "TalkTime", Int),
    RS_FIELD(Log, nMessageTime, "MessageTime", Int),
    RS_FIELD(Log, szPicturePath, "PicturePath", Text),
};

// "Online": a boolean, or an integer non-zero; another kind keeps the member.
void readOnline(const Value& in, const Field& f, unsigned char* r)
{
    const Value& v = in[f.key];
    if (v.isBool()) r[f.offset] = v.asBool() ? 1 : 0;
    else if (v.isIntegral()) r[f.offset] = v.asInt64() != 0 ? 1 : 0;
}

// A time text, or seconds (UTC) in any other non-null value.
void readTimeOrSeconds(const Value& in, const Field& f, unsigned char* r)
{
    const Value& v = in[f.key];
    if (v.isNull()) return;
    NET_TIME t{};
    std::memcpy(&t, r + f.offset, sizeof t);
    // The kind of the value decides how it is read. Seconds are taken as UTC here, in contrast to
    // "CreateTime", which counts in the local calendar. writeTime produces the text form, so a
    // record written by this code comes back through the first branch.
    if (v.isString()) GetJsonTime(v, t);
    else t = GetNetTimeByUTCTimeNew(static_cast<long>(v.asUInt()));
    std::memcpy(r + f.offset, &t, sizeof t);
}
// Does what a Time row does, for the rows whose reader differs from the usual one.
void writeTime(Value& out, const Field& f, const unsigned char* r)
{
    NET_TIME t{};
    std::memcpy(&t, r + f.offset, sizeof t);
    SetJsonTime(out[f.key], t);
}

// 1 is written 1, 2 is written 0; read back 1 → 1, 0 → 2.
void writeSupportLock(Value& out, const Field& f, const unsigned char* r)
{
    // The two values are translated rather than copied. For any other value no key is written, and
    // reading such an object back gives 0.
    const int32_t v = i32At(r, f.offset);
    if (v == 1) out[f.key] = 1;
    else if (v == 2) out[f.key] = 0;
}
void readSupportLock(const Value& in, const Field& f, unsigned char* r)
{
    const Value& v = in[f.key];
    // Reset before looking, so a missing key, a text or an integer other than 0 and 1 leaves 0 and
    // not the previous value.
    setI32(r, f.offset, 0);
    if (!v.isIntegral()) return;
    const int64_t n = v.asInt64();
    if (n == 0) setI32(r, f.offset, 2);
    else if (n == 1) setI32(r, f.offset, 1);
}
// Read only: 3 unless an integer 0 to 2 says otherwise.
void readMonitorState(const Value& in, const Field& f, unsigned char* r)
{
    const Value& v = in[f.key];
    setI32(r, f.offset, 3);
    // Stored unchanged, without the shift by one that readTalkState applies: 1 stays 1.
    if (v.isIntegral() && v.asInt64() >= 0 && v.asInt64() <= 2) setI32(r, f.offset, static_cast<int32_t>(v.asInt64()));
}

// Hands the row back to writeField under the kind Word, so the table lookup isn't written twice.
// The kind must be changed in the copy: a row still marked Custom would call this function again
// without end.
void writeTalkState(Value& out, const Field& f, const unsigned char* r)
{
    Field word = f;
    word.kind = F::Word;
    writeField(out, word, r);
}
// Integers 0 to 5 are stored one higher, so 2 becomes 3, the position of "Ringing" in kTalkStates.
// A missing key, a text or an integer outside that range leaves 0.
void readTalkState(const Value& in, const Field& f, unsigned char* r)
{
    const Value& v = in[f.key];
    setI32(r, f.offset, 0);
    if (v.isIntegral() && v.asInt64() >= 0 && v.asInt64() <= 5) setI32(r, f.offset, static_cast<int32_t>(v.asInt64()) + 1);
}

using User = tagNET_RECORD_REGISTER_USER_STATE;
// The rows of nRecNo and emMonitorState have no writer, so both are filled from a reply but don't
// appear in a request. The talk state needs its word table in the row, since writeTalkState passes
// it on to the Word branch.
const Field kUserFields[] = {
    RS_FIELD(User, nRecNo, "RecNo", Custom, 0, nullptr, nullptr, readRecNo),
    RS_FIELD(User, stuCreateTime, "CreateTime", CreateTime),
    RS_FIELD(User, szUserID, "UserID", Text),
    RS_FIELD(User, bOnline, "Online", Custom, 0, nullptr, writeBool, readOnline),
    RS_FIELD(User, szAddress, "Address", Text),
    RS_FIELD(User, nPort, "Port", Int),
    RS_FIELD(User, emVideoTalkState, "VideoTalkState", Custom, 0, &kTalkStateWords, writeTalkState, readTalkState),
    RS_FIELD(User, stuOnlineTime, "OnlineTime", Custom, 0, nullptr, writeTime, readTimeOrSeconds),
    RS_FIELD(User, stuOfflineTime, "OfflineTime", Custom, 0, nullptr, writeTime, readTimeOrSeconds),
    RS_FIELD(User, emDevType, "DevType", Word, 0, &kDevTypeWords),
    RS_FIELD(User, emSupportLock, "SupportLock", Custom, 0, nullptr, writeSupportLock, readSupportLock),
    RS_FIELD(User, emMonitorState, "MonitorState", Custom, 0, nullptr, nullptr, readMonitorState),
};

// 1 is written 0, 2 is written 1; read back 0 → 1, 1 → 2.
void writeBindMode(Value& out, const Field& f, const unsigned char* r)
{
    // Each value goes out one lower. Values other than 1 and 2 add no key, and such an object
    // reads back as 0.
    const int32_t v = i32At(r, f.offset);
    if (v == 1) out[f.key] = 0;
    else if (v == 2) out[f.key] = 1;
}
void readBindMode(const Value& in, const Field& f, unsigned char* r)
{
    // Any present value, by the integer conversion (a text is 0).
    const Value& v = in[f.key];
    // Reset first, so a missing key gives 0. A number other than 0 and 1, such as 7, also stays at
    // 0.
    setI32(r, f.offset, 0);
    if (v.isNull()) return;
    if (v.asInt() == 1) setI32(r, f.offset, 2);
    else if (v.asInt() == 0) setI32(r, f.offset, 1);
}
// "Nickname", then "NickName" over it.
void readNickname(const Value& in, const Field& f, unsigned char* r)
{
    // Both spellings are tried in this order, so the second wins when both are present. The writer
    // uses the row's key, "Nickname".
    for (const char* key : {"Nickname", "NickName"}) {
        const Value& v = in[key];
        if (!v.isNull()) CopyJsonText(v, reinterpret_cast<char*>(r + f.offset), static_cast<int>(f.size));
    }
}
// The same as a Text row, for rows that need a reader of their own. The size passed on keeps the
// reading inside the member when the text has no terminator.
void writeText(Value& out, const Field& f, const unsigned char* r)
{
    SetJsonText(out[f.key], reinterpret_cast<const char*>(r + f.offset), static_cast<int>(f.size));
}

using Contact = tagNET_RECORD_VIDEO_TALK_CONTACT;
// "Type" and "RegisterType" are compared with exact case, unlike the words of the talk log: "vth"
// isn't found and leaves emContactType at 0.
const Field kContactFields[] = {
    RS_FIELD(Contact, nRecNo, "RecNo", Custom, 0, nullptr, nullptr, readRecNo),
    RS_FIELD(Contact, stuCreateTime, "CreateTime", CreateTime),
    RS_FIELD(Contact, szFirstName, "FirstName", Text),
    RS_FIELD(Contact, szFamilyName, "FamilyName", Text),
    RS_FIELD(Contact, szVTShortNumber, "VTShortNumber", Text),
    RS_FIELD(Contact, szVTMiddleNumber, "VTMiddleNumber", Text),
    RS_FIELD(Contact, szVTLongNumber, "VTLongNumber", Text),
    RS_FIELD(Contact, szVTNetAddress, "VTNetAddress", Text),
    RS_FIELD(Contact, szVTOPosition, "VTOPosition", Text),
    RS_FIELD(Contact, emVTSlaveBindMode, "VTSlaveBindMode", Custom, 0, nullptr, writeBindMode, readBindMode),
    RS_FIELD(Contact, szVTSlaveAddress, "VTSlaveAddress", Text),
    RS_FIELD(Contact, szNickname, "Nickname", Custom, 0, nullptr, writeText, readNickname),
    RS_FIELD(Contact, szNotes, "Notes", Text),
    RS_FIELD(Contact, emContactType, "Type", Word, 0, &kContactTypeWords),
    RS_FIELD(Contact, emRegisterType, "RegisterType", Word, 0, &kRegisterTypeWords),
    RS_FIELD(Contact, szVTHPassword, "VTHPassword", Text),
    RS_FIELD(Contact, szVTOBuilding, "VTOBuilding", Text),
    RS_FIELD(Contact, szVTOUnit, "VTOUnit", Text),
    RS_FIELD(Contact, szGroupNumber, "GroupNumber", Text),
    RS_FIELD(Contact, nVTSlaveId, "VTSlaveId", Int),
    RS_FIELD(Contact, nVTSlavePort, "VTSlavePort", Int),
};

// --- notices -----------------------------------------------------------------------------

// Read only when an integer.
void readIntOnly(const Value& in, const Field& f, unsigned char* r)
{
    // Stricter than readRecNo, which converts any value that isn't null: here a text or a list
    // keeps the number the record held.
    const Value& v = in[f.key];
    if (v.isIntegral()) setI32(r, f.offset, v.asInt());
}
// Read only when a text.
void readTextOnly(const Value& in, const Field& f, unsigned char* r)
{
    const Value& v = in[f.key];
    if (v.isString()) CopyJsonText(v, reinterpret_cast<char*>(r + f.offset), static_cast<int>(f.size));
}
// Numbers are ignored and keep the stored time, whereas readTimeOrSeconds would take them as
// seconds.
void readTimeTextOnly(const Value& in, const Field& f, unsigned char* r)
{
    const Value& v = in[f.key];
    if (!v.isString()) return;
    NET_TIME t{};
    std::memcpy(&t, r + f.offset, sizeof t);
    GetJsonTime(v, t);
    std::memcpy(r + f.offset, &t, sizeof t);
}

using Commodity = tagNET_RECORD_COMMODITY_NOTICE;
// Most rows here use the strict readers, so a value of the wrong kind leaves the member alone
// instead of being converted. "Source" is the exception: its word table resets the member to 0 for
// anything it doesn't know.
const Field kCommodityFields[] = {
    Field{"RecNo", F::Custom, offsetof(Commodity, nRecNo), 4, 0, nullptr, nullptr, readIntOnly},
    RS_FIELD(Commodity, stuSaleTime, "SaleTime", Custom, 0, nullptr, writeTime, readTimeTextOnly),
    RS_FIELD(Commodity, szName, "Name", Custom, 0, nullptr, writeText, readTextOnly),
    RS_FIELD(Commodity, emSource, "Source", Word, 0, &kSourceWords),
    RS_FIELD(Commodity, szURL, "URL", Custom, 0, nullptr, writeText, readTextOnly),
    RS_FIELD(Commodity, fPrice, "Price", RealFloat),
    RS_FIELD(Commodity, szID, "ID", Custom, 0, nullptr, writeText, readTextOnly),
};

using Health = tagNET_RECORD_HEALTH_CARE_NOTICE;
// Follows the same strict rules as the commodity table, with "Office" as its word row. The "RecNo"
// row is spelled out by position: offset, size 4, no count, no words, no writer, and the reader.
const Field kHealthFields[] = {
    Field{"RecNo", F::Custom, offsetof(Health, nRecNo), 4, 0, nullptr, nullptr, readIntOnly},
    RS_FIELD(Health, stuStartTime, "StartTime", Custom, 0, nullptr, writeTime, readTimeTextOnly),
    RS_FIELD(Health, stuEndTime, "EndTime", Custom, 0, nullptr, writeTime, readTimeTextOnly),
    RS_FIELD(Health, szHospital, "Hospital", Custom, 0, nullptr, writeText, readTextOnly),
    RS_FIELD(Health, emOffice, "Office", Word, 0, &kOfficeWords),
    RS_FIELD(Health, szOfficeNumber, "OfficeNumber", Custom, 0, nullptr, writeText, readTextOnly),
    RS_FIELD(Health, szDoctorName, "DoctorName", Custom, 0, nullptr, writeText, readTextOnly),
    RS_FIELD(Health, szID, "ID", Custom, 0, nullptr, writeText, readTextOnly),
};

using Gps = tagNET_RECORD_GPS_LOCATION_INFO;
// This kind has no "RecNo" row, and HasRecordNumber excludes it for that reason.
const Field kGpsFields[] = {
    RS_FIELD(Gps, dbLongitude, "Longitude", Double),
    RS_FIELD(Gps, dbLatitude, "Latitude", Double),
    RS_FIELD(Gps, szPlaceName, "PlaceName", Text),
    RS_FIELD(Gps, szRadius, "Radius", Text),
};

template <typename T, std::size_t N>
void writeWithSource(Value& out, const Field (&fields)[N], const T& r)
{
    // "Source" and "Office" are written for 1 and 2 only, else "".
    T copy = r;
    // The member is limited in the copy, so the caller's record isn't changed by writing it. With
    // if constexpr the branch for the other type isn't instantiated, so T needs just the member of
    // its own kind.
    if constexpr (std::is_same_v<T, Commodity>) copy.emSource = clampSource(copy.emSource);
    if constexpr (std::is_same_v<T, Health>) copy.emOffice = clampSource(copy.emOffice);
    writeAll(out, fields, &copy);
}

}  // namespace

// --- writers -----------------------------------------------------------------------------

void CReqRecordUpdaterPacket::PacketNetTrafficListRecord(Value& out, const tagNET_TRAFFIC_LIST_RECORD& r,
                                                         _EM_NET_RECORD_TYPE kind)
{
    // Written out by hand instead of from a table, because some members depend on the kind of
    // list. Passing the size of each text array lets the text end there even without a terminator.
    SetJsonText(out["MasterOfCar"], r.szMasterOfCar, sizeof r.szMasterOfCar);
    SetJsonText(out["PlateNumber"], r.szPlateNumber, sizeof r.szPlateNumber);
    putWord(out, "PlateType", kPlateTypes, r.emPlateType);
    putWord(out, "PlateColor", kPlateColors, r.emPlateColor);
    putWord(out, "VehicleType", kVehicleTypes, r.emVehicleType);
    putWord(out, "VehicleColor", kVehicleColors, r.emVehicleColor);
    SetJsonTime(out["BeginTime"], r.stuBeginTime);
    SetJsonTime(out["CancelTime"], r.stuCancelTime);
    // The two lists share one structure but not all keys: "ControlledType" goes out for the black
    // list and "AuthorityList" for the red one.
    if (kind == NET_RECORD_TRAFFICBLACKLIST) putWord(out, "ControlledType", kControlledTypes, r.emControlledType);
    if (kind == NET_RECORD_TRAFFICREDLIST) {
        // A negative count gives no passes, and a count above 16 is cut to the items the record
        // has.
        const int n = std::min(r.nAuthorityNum, kMaxAuthorities);
        for (int i = 0; i < n; ++i) {
            const tagNET_AUTHORITY_ITEM& item = r.stuAuthorityList[i];
            // The list is written as an object keyed by name, such as {"OpenGate": true}, so a
            // later item with the same authority replaces the earlier one. If no item passes this
            // test, the key isn't written.
            if (item.emAuthority >= 0 && item.emAuthority < 2)
                out["AuthorityList"][kAuthorities[item.emAuthority]] = item.bEnable != 0;
        }
    }
}

void CReqRecordUpdaterPacket::PacketNetBurnCaseInfo(Value& out, const tagNET_BURN_CASE_INFO& r)
{
    writeAll(out, kBurnFields, &r);
}
void CReqRecordUpdaterPacket::PacketNetRecordsetAccessCtlCard(Value& out, const tagNET_RECORDSET_ACCESS_CTL_CARD& r)
{
    writeAll(out, kCardFields, &r);
}
void CReqRecordUpdaterPacket::PacketNetRecordsetAccessCtlPwd(Value& out, const tagNET_RECORDSET_ACCESS_CTL_PWD& r)
{
    writeAll(out, kPwdFields, &r);
}
void CReqRecordUpdaterPacket::PacketNetRecordTrafficFlowState(Value& out, const tagNET_RECORD_TRAFFIC_FLOW_STATE& r)
{
    writeAll(out, kFlowFields, &r);
}
void CReqRecordUpdaterPacket::PacketNetRecordVideoTalkLog(Value& out, const tagNET_RECORD_VIDEO_TALK_LOG& r)
{
    writeAll(out, kLogFields, &r);
}
void CReqRecordUpdaterPacket::PacketNetRecordRegisterUserState(Value& out, const tagNET_RECORD_REGISTER_USER_STATE& r)
{
    writeAll(out, kUserFields, &r);
}
void CReqRecordUpdaterPacket::PacketNetRecordVideoTalkContact(Value& out, const tagNET_RECORD_VIDEO_TALK_CONTACT& r)
{
    writeAll(out, kContactFields, &r);
}
void CReqRecordUpdaterPacket::PacketNetRecordCommodityNotice(Value& out, const tagNET_RECORD_COMMODITY_NOTICE& r)
{
    writeWithSource(out, kCommodityFields, r);
}
void CReqRecordUpdaterPacket::PacketNetRecordHealthCareNotice(Value& out, const tagNET_RECORD_HEALTH_CARE_NOTICE& r)
{
    writeWithSource(out, kHealthFields, r);
}
void CReqRecordUpdaterPacket::PacketGpsLocationRecord(Value& out, const tagNET_RECORD_GPS_LOCATION_INFO& r)
{
    writeAll(out, kGpsFields, &r);
}

// The kind alone decides which structure the pointer is taken for, so the two must match, and
// record must not be null for a known kind. False means the kind has no writer here and out is
// unchanged; GPS locations are among these and go through PacketGpsLocationRecord.
bool CReqRecordUpdaterPacket::PacketRecord(Value& out, _EM_NET_RECORD_TYPE kind, const void* record)
{
    switch (kind) {
    case NET_RECORD_TRAFFICREDLIST:
    case NET_RECORD_TRAFFICBLACKLIST:
        PacketNetTrafficListRecord(out, *static_cast<const tagNET_TRAFFIC_LIST_RECORD*>(record), kind);
        return true;
    case NET_RECORD_BURN_CASE: PacketNetBurnCaseInfo(out, *static_cast<const Burn*>(record)); return true;
    case NET_RECORD_ACCESSCTLCARD: PacketNetRecordsetAccessCtlCard(out, *static_cast<const Card*>(record)); return true;
    case NET_RECORD_ACCESSCTLPWD: PacketNetRecordsetAccessCtlPwd(out, *static_cast<const Pwd*>(record)); return true;
    case NET_RECORD_TRAFFICFLOW_STATE: PacketNetRecordTrafficFlowState(out, *static_cast<const Flow*>(record)); return true;
    case NET_RECORD_VIDEOTALKLOG: PacketNetRecordVideoTalkLog(out, *static_cast<const Log*>(record)); return true;
    case NET_RECORD_REGISTERUSERSTATE: PacketNetRecordRegisterUserState(out, *static_cast<const User*>(record)); return true;
    case NET_RECORD_VIDEOTALKCONTACT: PacketNetRecordVideoTalkContact(out, *static_cast<const Contact*>(record)); return true;
    case NET_RECORD_COMMODITYNOTICE: PacketNetRecordCommodityNotice(out, *static_cast<const Commodity*>(record)); return true;
    case NET_RECORD_HEALTHCARENOTICE: PacketNetRecordHealthCareNotice(out, *static_cast<const Health*>(record)); return true;
    default: return false;
    }
}

// --- readers -----------------------------------------------------------------------------

int CReqFindNextDBRecord::ParseTrafficListRecord(const Value& v, tagNET_TRAFFIC_LIST_RECORD& r,
                                                 _EM_NET_RECORD_TYPE kind)
{
    // Leaving before anything is set means that a null reply keeps the record exactly as the
    // caller passed it.
    if (v.isNull()) return 0;
    setSize(r);
    // The look-ups start from 0; the colour only when it is a word.
    r.emPlateType = 0;
    r.emVehicleType = 0;
    r.emVehicleColor = 0;
    if (v["PlateColor"].isString()) r.emPlateColor = 0;
    // Must follow the resets above: they would otherwise wipe out what it has just read.
    NetSdkEvents::readTrafficListRecord(v, r);
    if (kind == NET_RECORD_TRAFFICBLACKLIST && !v["ControlledType"].isNull()) {
        const Value& c = v["ControlledType"];
        // Compared with exact case. If no word matches, emControlledType keeps its value, as there
        // is no reset for it.
        for (int i = 0; i < 5; ++i) {
            if (c.isString() && c.asString() == kControlledTypes[i]) {
                r.emControlledType = i;
                break;
            }
        }
    }
    if (kind == NET_RECORD_TRAFFICREDLIST && v["AuthorityList"].type() == NetSDK::Json::arrayValue) {
        // Element i fills item i (the items of elements without "OpenGate"
        // get only their size); each "OpenGate" raises the record's count.
        // The object form the writer makes is no array and reads no item.
        const Value& list = v["AuthorityList"];
        for (unsigned i = 0; i < list.size() && i < static_cast<unsigned>(kMaxAuthorities); ++i) {
            tagNET_AUTHORITY_ITEM& a = r.stuAuthorityList[i];
            a.dwSize = sizeof a;
            const Value& item = list[i];
            if (item.type() != NetSDK::Json::objectValue || !item.isMember("OpenGate")) continue;
            // 1 is the position of "OpenGate" in kAuthorities, so the writer turns this item back
            // into the same name.
            a.emAuthority = 1;
            a.bEnable = item["OpenGate"].asBool() ? 1 : 0;
            // A count raised past the 16 items the record holds sent callers
            // walking it past the end of the list: it stops at 16.
            if (r.nAuthorityNum < kMaxAuthorities) ++r.nAuthorityNum;
        }
    }
    return 1;
}

int CReqBurnSessionManagerNotifyCase::ParseCaseInfo(const Value& record, tagNET_BURN_CASE_INFO& info)
{
    if (record.isNull()) return 0;
    // Comes after the null test, so a null record leaves info alone. Because of the clearing, a
    // missing key reads as 0 or empty here, and not as the value held before.
    std::memset(&info, 0, sizeof info);
    setSize(info);
    readAll(record, kBurnFields, &info);
    return 1;
}

namespace {
// Returns 0 for a null value with the record untouched, else 1, even when none of the keys was
// found. The record isn't cleared, so members with missing keys keep the caller's values unless
// their row resets them, as word rows do. A caller who wants clean zeros has to clear it
// beforehand.
template <typename T, std::size_t N>
int parseWith(const Value& v, T& r, const Field (&fields)[N])
{
    if (v.isNull()) return 0;
    setSize(r);
    readAll(v, fields, &r);
    return 1;
}
}  // namespace

int CReqFindNextDBRecord::ParseAccessControlCardInfo(const Value& v, Card& r) { return parseWith(v, r, kCardFields); }
int CReqFindNextDBRecord::ParseAccessControlPwdInfo(const Value& v, Pwd& r) { return parseWith(v, r, kPwdFields); }
int CReqFindNextDBRecord::ParseTrafficFlowInfo(const Value& v, Flow* r)
{
    // This reader takes a pointer and tests that, not the value: a null v isn't turned away here
    // as it is in parseWith.
    if (r == nullptr) return 0;
    setSize(*r);
    readAll(v, kFlowFields, r);
    return 1;
}
int CReqFindNextDBRecord::ParseVideoTalkLogInfo(const Value& v, Log& r) { return parseWith(v, r, kLogFields); }
int CReqFindNextDBRecord::ParseRegisterUserStateInfo(const Value& v, User& r) { return parseWith(v, r, kUserFields); }
int CReqFindNextDBRecord::ParseVideoTalkContactInfo(const Value& v, Contact& r)
{
    return parseWith(v, r, kContactFields);
}
int CReqFindNextDBRecord::ParseCommodityNoticeInfo(const Value& v, Commodity& r)
{
    return parseWith(v, r, kCommodityFields);
}
int CReqFindNextDBRecord::ParseHealthCareNoticeInfo(const Value& v, Health& r)
{
    return parseWith(v, r, kHealthFields);
}
// Called directly by whoever wants a location, as ParseRecord has no case for this kind.
int CReqFindNextDBRecord::ParseGpsLocationInfo(const Value& v, Gps& r) { return parseWith(v, r, kGpsFields); }

// Three outcomes must be kept apart: -1 for a kind without a reader, 0 when there was nothing to
// read, and 1 when the record was filled. The kind decides the cast, so record must point to the
// matching structure.
int CReqFindNextDBRecord::ParseRecord(const Value& v, _EM_NET_RECORD_TYPE kind, void* record)
{
    switch (kind) {
    case NET_RECORD_TRAFFICREDLIST:
    case NET_RECORD_TRAFFICBLACKLIST:
        return ParseTrafficListRecord(v, *static_cast<tagNET_TRAFFIC_LIST_RECORD*>(record), kind);
    case NET_RECORD_BURN_CASE: return CReqBurnSessionManagerNotifyCase::ParseCaseInfo(v, *static_cast<Burn*>(record));
    case NET_RECORD_ACCESSCTLCARD: return ParseAccessControlCardInfo(v, *static_cast<Card*>(record));
    case NET_RECORD_ACCESSCTLPWD: return ParseAccessControlPwdInfo(v, *static_cast<Pwd*>(record));
    // The pointer is passed on as it is and tested there. The other cases turn it into a reference
    // first, so for them it must not be null.
    case NET_RECORD_TRAFFICFLOW_STATE: return ParseTrafficFlowInfo(v, static_cast<Flow*>(record));
    case NET_RECORD_VIDEOTALKLOG: return ParseVideoTalkLogInfo(v, *static_cast<Log*>(record));
    case NET_RECORD_REGISTERUSERSTATE: return ParseRegisterUserStateInfo(v, *static_cast<User*>(record));
    case NET_RECORD_VIDEOTALKCONTACT: return ParseVideoTalkContactInfo(v, *static_cast<Contact*>(record));
    case NET_RECORD_COMMODITYNOTICE: return ParseCommodityNoticeInfo(v, *static_cast<Commodity*>(record));
    case NET_RECORD_HEALTHCARENOTICE: return ParseHealthCareNoticeInfo(v, *static_cast<Health*>(record));
    default: return -1;
    }
}

// --- sizes and copies ----------------------------------------------------------------------

namespace recordset {

// A result of 0 marks a kind this code doesn't know; HasRecordNumber and RecordCopy both rely on
// that. A new kind needs a case here as well as in PacketRecord and ParseRecord.
std::size_t RecordSize(_EM_NET_RECORD_TYPE kind)
{
    switch (kind) {
    case NET_RECORD_TRAFFICREDLIST:
    case NET_RECORD_TRAFFICBLACKLIST: return sizeof(tagNET_TRAFFIC_LIST_RECORD);
    case NET_RECORD_BURN_CASE: return sizeof(Burn);
    case NET_RECORD_ACCESSCTLCARD: return sizeof(Card);
    case NET_RECORD_ACCESSCTLPWD: return sizeof(Pwd);
    case NET_RECORD_TRAFFICFLOW_STATE: return sizeof(Flow);
    case NET_RECORD_VIDEOTALKLOG: return sizeof(Log);
    case NET_RECORD_REGISTERUSERSTATE: return sizeof(User);
    case NET_RECORD_VIDEOTALKCONTACT: return sizeof(Contact);
    case NET_RECORD_COMMODITYNOTICE: return sizeof(Commodity);
    case NET_RECORD_HEALTHCARENOTICE: return sizeof(Health);
    case NET_RECORD_GPS_LOCATION: return sizeof(Gps);
    default: return 0;
    }
}

bool HasRecordNumber(_EM_NET_RECORD_TYPE kind)
{
    // The GPS kind has a size but no number, so it is excluded by name; unknown kinds drop out
    // through their size of 0.
    return kind != NET_RECORD_GPS_LOCATION && RecordSize(kind) != 0;
}

int32_t RecordNumberOf(_EM_NET_RECORD_TYPE kind, const void* record)
{
    const auto* bytes = static_cast<const unsigned char*>(record);
    // Offset 4 wouldn't give the number in this structure, so the title number is located by name.
    // The kind should have passed HasRecordNumber first, since the general rule below doesn't fit
    // a record without a number.
    if (kind == NET_RECORD_BURN_CASE) return i32At(bytes, offsetof(Burn, nTitleNum));
    return i32At(bytes, 4);  // nRecNo follows dwSize in every other record
}

// Burn's size is the one tested, so a record type that outgrows it has to be checked here too.
static_assert(sizeof(Burn) <= 2800, "the copy holds the largest record");

// Takes a record of whatever version the caller was built with into a full-size copy, so that code
// working on the copy can use every member. giveBack later returns the part the caller has room
// for.
RecordCopy::RecordCopy(_EM_NET_RECORD_TYPE kind, const void* caller)
{
    const std::size_t full = RecordSize(kind);
    // These early returns come before m_size is set, so a null pointer, an unknown kind or a
    // dwSize of 0 leaves the copy without a size.
    if (caller == nullptr || full == 0) return;
    std::memcpy(&m_callerSize, caller, sizeof m_callerSize);
    if (m_callerSize == 0) return;
    m_size = full;
    // Takes the smaller of both sizes. With a full size of 300, a caller's 200 bytes are copied as
    // they are, while from a caller with 500 the first 300 are taken.
    std::memcpy(m_bytes, caller, std::min<std::size_t>(m_callerSize, full));
    const uint32_t size = static_cast<uint32_t>(full);
    // Replaces the caller's size that was just copied in, so the copy describes its own full
    // length. The caller's figure stays in m_callerSize for giveBack.
    std::memcpy(m_bytes, &size, sizeof size);
}

void RecordCopy::giveBack(void* caller) const
{
    if (!valid() || caller == nullptr) return;
    // The same limit as on the way in, so nothing is written beyond the size the caller declared,
    // even though the copy may hold more members.
    const std::size_t n = std::min<std::size_t>(m_callerSize, m_size);
    // The first 4 bytes are left out because the copy holds the full size there, and the caller's
    // dwSize must stay as it was. For a caller's 200 bytes, bytes 4 to 199 are returned. The test
    // also stops n - 4 from wrapping round for a size below 4.
    if (n > 4) std::memcpy(static_cast<unsigned char*>(caller) + 4, m_bytes + 4, n - 4);
}

}  // namespace recordset
