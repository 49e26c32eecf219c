/*
 * Moves values between raw device records and JSON tables by walking rows that describe each
 * field, and renames keys between the older text documents and the tables. Pack reads the record
 * and stores JSON through demand, which creates missing steps; Parse looks JSON up through at and
 * writes the record. Both recurse into a sub-table for arrays of records. The walk does not
 * compare offsets with the record's size, so a table has to fit its record beforehand; TableEnd
 * and RowsDisjoint work that out from the rows. No state is kept between calls.
 */
#include "netsdk/requests/ConfigFixWalker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "netsdk/transport/platform/SdkBase.h"

namespace cfgfix {

namespace {

// The word of value; null when no word has it.
const Word* wordWithValue(const WordMap& map, int value)
{
    // When two words share a value the earlier one wins, so the order of a map's words decides
    // which name is written.
    for (int i = 0; i < map.count; ++i) {
        if (map.words[i].value == value) {
            return &map.words[i];
        }
    }
    return nullptr;
}

}  // namespace

const char* nameOf(const WordMap& map, int value)
{
    const Word* word = wordWithValue(map, value);
    return word != nullptr ? word->text : map.otherText;
}

// value is written only on a match; on false it keeps what the caller put there.
bool valueOf(const WordMap& map, const std::string& name, int& value)
{
    for (int i = 0; i < map.count; ++i) {
        const bool equal = map.caseless ? _stricmp(name.c_str(), map.words[i].text) == 0 : name == map.words[i].text;
        if (equal) {
            value = map.words[i].value;
            return true;
        }
    }
    return false;
}

// Builds the number byte by byte, lowest first, so the offset needs no alignment and the host's
// byte order does not matter.
int64_t readInt(const uint8_t* p, unsigned width, bool isSigned)
{
    uint64_t u = 0;
    for (unsigned i = 0; i < width && i < 8; ++i) {
        u |= static_cast<uint64_t>(p[i]) << (8 * i);
    }
    // Extends the sign by filling the bits above the field: one byte 0xFF reads as -1 when signed
    // and 255 when not. Eight bytes need no filling, and a shift by 64 would be undefined.
    if (isSigned && width < 8 && (u >> (8 * width - 1)) != 0) {
        u |= ~uint64_t{0} << (8 * width);
    }
    return static_cast<int64_t>(u);
}

// Stores the low width bytes and drops the rest without a check: 300 in a one-byte field becomes
// 44. A caller that wants a limit must clamp first.
void writeInt(uint8_t* p, unsigned width, int64_t value)
{
    const uint64_t u = static_cast<uint64_t>(value);
    for (unsigned i = 0; i < width && i < 8; ++i) {
        p[i] = static_cast<uint8_t>(u >> (8 * i));
    }
}

namespace {

// A path step of digits only is an array index.
bool indexOf(const std::string& step, int& index)
{
    if (step.empty() || step.size() > 4 || step.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    index = std::stoi(step);
    return true;
}

}  // namespace

// Follows a path such as "a.0.b" as v["a"][0]["b"], one step per call. Missing steps give
// jsoncpp's shared null instead of failing, and nothing is added to v. The reference stays valid
// only while v is left unchanged.
const Json::Value& at(const Json::Value& v, const char* path)
{
    if (path == nullptr || *path == '\0') {
        return v;
    }
    const char* dot = std::strchr(path, '.');
    const std::string step = dot == nullptr ? std::string(path) : std::string(path, dot);
    int index = 0;
    const Json::Value& next = indexOf(step, index) ? v[index] : v[step];
    return dot == nullptr ? next : at(next, dot + 1);
}

// The same walk on a value that may change: the non-const index operators create each missing
// step, turning a null into an object or array. The call alone is already a change, since it
// leaves a null member behind if nothing is stored, so packRow skips it for a field it leaves out.
Json::Value& demand(Json::Value& v, const char* path)
{
    if (path == nullptr || *path == '\0') {
        return v;
    }
    const char* dot = std::strchr(path, '.');
    const std::string step = dot == nullptr ? std::string(path) : std::string(path, dot);
    int index = 0;
    Json::Value& next = indexOf(step, index) ? v[index] : v[step];
    return dot == nullptr ? next : demand(next, dot + 1);
}

int64_t integerOf(const Json::Value& v)
{
    if (v.isIntegral()) {
        return v.isInt64() ? v.asInt64() : static_cast<int64_t>(v.asUInt64());
    }
    return v.asInt64();
}

void packText(Json::Value& out, const char* field, std::size_t width)
{
    out = Json::Value(field, field + strnlen(field, width));
}

// Clears the field first, so old bytes never remain behind a shorter text, and keeps the last byte
// zero: ten letters in a field of eight leave seven. The width test matters because width - 1
// would wrap for 0.
void parseText(const Json::Value& in, char* field, std::size_t width)
{
    std::memset(field, 0, width);
    if (!isText(in) || width == 0) {
        return;
    }
    const std::string text = in.asString();
    std::memcpy(field, text.data(), std::min(text.size(), width - 1));
}

// Unlike parseText, this may fill the field completely and leave no ending zero; packText reads
// such a field back correctly.
void parseFieldText(const Json::Value& in, char* field, std::size_t width)
{
    std::memset(field, 0, width);
    if (!isText(in)) {
        return;
    }
    const std::string text = in.asString();
    std::memcpy(field, text.data(), std::min(text.size(), width));
}

namespace {

constexpr int kRgbaBytes[] = {0, 1, 2, 3};
constexpr int kBgraBytes[] = {2, 1, 0, 3};
constexpr unsigned kColourParts = 4;
constexpr unsigned kRectParts = 4;

const int* colourBytes(const Row& r)
{
    return r.arg == kBgra ? kBgraBytes : kRgbaBytes;
}

// For an array row width spans all elements and arg is their number: 320 bytes and 10 elements
// give a stride of 32.
uint32_t strideOf(const Row& r)
{
    return r.arg > 0 ? r.width / static_cast<uint32_t>(r.arg) : 0;
}

// The count comes from the record, so it is held to 0..arg before anything is indexed with it:
// with arg 16, a signed -1 gives 0 and 100 gives 16.
int64_t countOf(const Row& r, const uint8_t* record)
{
    const int64_t n = readInt(record + r.countOffset, r.countWidth, (r.flags & UnsignedCount) == 0);
    return std::clamp<int64_t>(n, 0, r.arg);
}

// Seven four-byte integers: the enable number, then begin and end as hour, minute, second.
constexpr unsigned kSectionBytes = 28;

int32_t field32(const uint8_t* p, unsigned k)
{
    return static_cast<int32_t>(readInt(p + 4 * k, 4, true));
}

std::string sectionText(const uint8_t* p)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, "%d %02d:%02d:%02d-%02d:%02d:%02d", field32(p, 0), field32(p, 1), field32(p, 2),
                  field32(p, 3), field32(p, 4), field32(p, 5), field32(p, 6));
    return buf;
}

// The loose form ("%d %d:%d:%d-%d:%d:%d"): fields before a mismatch keep what was read.
void parseSection(const Json::Value& v, uint8_t* p)
{
    int f[7];
    for (unsigned k = 0; k < 7; ++k) {
        f[k] = field32(p, k);
    }
    const int n = std::sscanf(v.asCString(), "%d %d:%d:%d-%d:%d:%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5], &f[6]);
    // Only the numbers sscanf matched are written. "1 08:00" gives n 3 and changes the enable
    // number, begin hour and begin minute; an empty text gives EOF, which is negative, and changes
    // nothing.
    for (int k = 0; k < n && k < 7; ++k) {
        writeInt(p + 4 * k, 4, f[k]);
    }
}

unsigned sectionColumns(const Row& r)
{
    const unsigned sections = r.width / kSectionBytes;
    return r.arg > 0 ? std::min<unsigned>(static_cast<unsigned>(r.arg), sections) : sections;
}

void packRow(const Row& r, const uint8_t* record, Json::Value& root)
{
    const uint8_t* field = record + r.offset;
    // A zero presence flag ends the row before demand is called, so the key is missing from the
    // table, not null.
    if (r.presentWidth != 0 && readInt(record + r.presentOffset, r.presentWidth, false) == 0) {
        return;
    }
    switch (r.op) {
    case Op::Int:
    case Op::UInt: {
        int64_t v = readInt(field, r.width, r.op == Op::Int);
        // A positive arg divides and a negative one multiplies, and parseRow does the opposite.
        // With arg 10 a stored 255 packs as 25 and returns as 250, so the remainder is lost.
        if (r.arg > 1) {
            v /= r.arg;
        } else if (r.arg < -1) {
            v *= -r.arg;
        }
        Json::Value& out = demand(root, r.key);
        if (r.op == Op::Int) {
            out = Json::Value(static_cast<Json::Int64>(v));
        } else {
            out = Json::Value(static_cast<Json::UInt64>(v));
        }
        break;
    }
    case Op::Bool: {
        const int64_t v = readInt(field, r.width, false);
        demand(root, r.key) = (r.flags & EqOne) != 0 ? v == 1 : v != 0;
        break;
    }
    case Op::Bit:
        demand(root, r.key) = ((readInt(field, r.width, false) >> r.arg) & 1) != 0;
        break;
    case Op::Float: {
        float v = 0;
        std::memcpy(&v, field, sizeof v);
        demand(root, r.key) = static_cast<double>(v);
        break;
    }
    case Op::Colour: {
        Json::Value& out = demand(root, r.key);
        for (unsigned k = 0; k < kColourParts; ++k) {
            out[k] = field[colourBytes(r)[k]];
        }
        break;
    }
    case Op::Rect: {
        Json::Value& out = demand(root, r.key);
        const unsigned part = r.width / kRectParts;
        for (unsigned k = 0; k < kRectParts; ++k) {
            out[k] = static_cast<int32_t>(readInt(field + k * part, part, true));
        }
        break;
    }
    case Op::Text:
        packText(demand(root, r.key), reinterpret_cast<const char*>(field), r.width);
        break;
    case Op::Enum: {
        // A value without a word is settled by the map in this order: empty text, null, otherText,
        // and failing those the key is left out.
        const Word* word = wordWithValue(*r.map, static_cast<int>(readInt(field, r.width, true)));
        if (word != nullptr) {
            demand(root, r.key) = word->text;
        } else if (r.map->unnamed == Unnamed::Empty) {
            demand(root, r.key) = "";
        } else if (r.map->unnamed == Unnamed::Null) {
            demand(root, r.key) = Json::Value();
        } else if (r.map->otherText != nullptr) {
            demand(root, r.key) = r.map->otherText;
        }
        break;
    }
    case Op::Double: {
        double v = 0;
        std::memcpy(&v, field, sizeof v);
        demand(root, r.key) = v;
        break;
    }
    case Op::Section: {
        const unsigned sections = r.width / kSectionBytes;
        Json::Value& out = demand(root, r.key);
        if (sections == 1) {
            out = sectionText(field);
            break;
        }
        const unsigned columns = sectionColumns(r);
        const unsigned rows = columns != 0 ? sections / columns : 0;
        out = Json::Value(Json::arrayValue);
        for (unsigned i = 0; i < rows; ++i) {
            Json::Value& row = out[i];
            row = Json::Value(Json::arrayValue);
            for (unsigned j = 0; j < columns; ++j) {
                row[j] = sectionText(field + (i * columns + j) * kSectionBytes);
            }
        }
        break;
    }
    case Op::DateTime: {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", field32(field, 0), field32(field, 1),
                      field32(field, 2), field32(field, 3), field32(field, 4), field32(field, 5));
        demand(root, r.key) = buf;
        break;
    }
    case Op::Array: {
        // One element per counted record: no record leaves the member as it
        // was (null), unlike a text list, which is always an array.
        Json::Value& out = demand(root, r.key);
        const int64_t n = countOf(r, record);
        for (int64_t i = 0; i < n; ++i) {
            Pack(*r.sub, field + i * strideOf(r), out[static_cast<int>(i)]);
        }
        break;
    }
    case Op::Channels: {
        Json::Value list(Json::arrayValue);
        for (unsigned n = 0; n < r.width; ++n) {
            // Bytes 1, 0, 1 give the list [0, 2]; a byte of any value but 1 does not count. With
            // no channel set the key is left out.
            if (field[n] == 1) {
                list.append(n);
            }
        }
        if (list.size() > 0) {
            demand(root, r.key) = list;
        }
        break;
    }
    case Op::TextArray: {
        Json::Value& out = demand(root, r.key);
        out = Json::Value(Json::arrayValue);
        const int64_t n = countOf(r, record);
        for (int64_t i = 0; i < n; ++i) {
            packText(out[static_cast<int>(i)], reinterpret_cast<const char*>(field + i * strideOf(r)), strideOf(r));
        }
        break;
    }
    }
}

// The steps before the switch are in a fixed order: lists write their count even when absent, then
// the clearing and the presence flag act on a missing value, and only then may the function return
// early.
void parseRow(const Row& r, const Json::Value& root, uint8_t* record)
{
    const Json::Value& in = at(root, r.key);
    uint8_t* field = record + r.offset;
    if (r.op == Op::Array || r.op == Op::TextArray) {
        // A value that is not an array counts as an empty list and sets the count to 0. Elements
        // past arg are dropped; those after the new count keep their old bytes.
        const uint32_t n = std::min<uint32_t>(isArray(in) ? in.size() : 0, static_cast<uint32_t>(r.arg));
        writeInt(record + r.countOffset, r.countWidth, n);
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t* element = field + i * strideOf(r);
            if (r.op == Op::TextArray) {
                if ((r.flags & Terminated) != 0) {
                    parseText(in[i], reinterpret_cast<char*>(element), strideOf(r));
                } else {
                    parseFieldText(in[i], reinterpret_cast<char*>(element), strideOf(r));
                }
            } else if (present(in[i])) {
                Parse(*r.sub, in[i], element);
            }
        }
        return;
    }
    if (r.op == Op::Channels && (r.flags & ClearAlways) != 0) {
        std::memset(field, 0, r.arg > 0 ? static_cast<unsigned>(r.arg) : r.width);
    }
    if (r.presentWidth != 0) {
        writeInt(record + r.presentOffset, r.presentWidth, present(in) ? 1 : 0);
    }
    if (!present(in) && r.op == Op::Enum && r.map->hasAbsent) {
        writeInt(field, r.width, r.map->absentValue);
        return;
    }
    if (!present(in) || ((r.flags & Integral) != 0 && !in.isIntegral()) || ((r.flags & String) != 0 && !isText(in)) ||
        ((r.flags & Boolean) != 0 && !in.isBool())) {
        return;
    }
    switch (r.op) {
    case Op::Int:
    case Op::UInt: {
        int64_t v = integerOf(in);
        if (r.arg > 1) {
            v *= r.arg;
        } else if (r.arg < -1) {
            v /= -r.arg;
        }
        // Clamping follows the scaling, so lo and hi are in the record's units: 30 with arg 10 and
        // hi 255 is stored as 255. Without the clamp a one-byte field would get 300 cut to 44.
        if ((r.flags & Clamp) != 0) {
            v = std::clamp<int64_t>(v, r.lo, r.hi);
        }
        writeInt(field, r.width, v);
        break;
    }
    case Op::Bool:
        writeInt(field, r.width, in.asBool() ? 1 : 0);
        break;
    case Op::Bit: {
        // Reads the whole field and changes one bit, because other rows may own its other bits.
        // Setting bit 1 of 5 gives 7; clearing bit 2 of 5 gives 1.
        int64_t v = readInt(field, r.width, false);
        v = in.asBool() ? (v | (int64_t{1} << r.arg)) : (v & ~(int64_t{1} << r.arg));
        writeInt(field, r.width, v);
        break;
    }
    case Op::Channels:
        // Only a list changes the channels.
        if (isArray(in)) {
            const unsigned limit = r.arg > 0 ? static_cast<unsigned>(r.arg) : r.width;
            // The list replaces the whole set, so channels it does not name are switched off.
            // Numbers outside 0..limit-1 are skipped.
            std::memset(field, 0, limit);
            for (const Json::Value& channel : in) {
                const int64_t n = integerOf(channel);
                if (n >= 0 && n < limit) {
                    field[n] = 1;
                }
            }
        }
        break;
    case Op::Float: {
        const float v = static_cast<float>(in.asDouble());
        std::memcpy(field, &v, sizeof v);
        break;
    }
    case Op::Colour:
        // Only a whole colour changes the word.
        if (isArray(in) && in.size() >= kColourParts) {
            for (unsigned k = 0; k < kColourParts; ++k) {
                field[colourBytes(r)[k]] = static_cast<uint8_t>(integerOf(in[k]));
            }
        }
        break;
    case Op::Rect:
        if (isArray(in) && in.size() >= kRectParts) {
            const unsigned part = r.width / kRectParts;
            for (unsigned k = 0; k < kRectParts; ++k) {
                // Both forms start from the low 32 bits and differ only when a part is wider than
                // four bytes: -1 then fills the upper bytes with ones, or with zeros under
                // UnsignedRect.
                const int64_t v = (r.flags & UnsignedRect) != 0 ? int64_t{static_cast<uint32_t>(integerOf(in[k]))}
                                                                 : int64_t{static_cast<int32_t>(integerOf(in[k]))};
                writeInt(field + k * part, part, v);
            }
        }
        break;
    case Op::Text:
        if ((r.flags & Terminated) != 0) {
            parseText(in, reinterpret_cast<char*>(field), r.width);
        } else {
            parseFieldText(in, reinterpret_cast<char*>(field), r.width);
        }
        break;
    case Op::Enum: {
        int value = 0;
        if (valueOf(*r.map, in.asString(), value)) {
            writeInt(field, r.width, value);
        } else if (r.map->hasUnknown) {
            writeInt(field, r.width, r.map->unknownValue);
        }
        break;
    }
    case Op::Double: {
        const double v = in.asDouble();
        std::memcpy(field, &v, sizeof v);
        break;
    }
    case Op::Section: {
        const unsigned sections = r.width / kSectionBytes;
        if (sections == 1) {
            parseSection(in, field);
            break;
        }
        const unsigned columns = sectionColumns(r);
        const unsigned rows = columns != 0 ? sections / columns : 0;
        if (!isArray(in)) {
            break;
        }
        for (unsigned i = 0; i < rows && i < in.size(); ++i) {
            const Json::Value& row = in[i];
            if (!isArray(row)) {
                continue;
            }
            for (unsigned j = 0; j < columns && j < row.size(); ++j) {
                parseSection(row[j], field + (i * columns + j) * kSectionBytes);
            }
        }
        break;
    }
    case Op::DateTime: {
        int f[6];
        for (unsigned k = 0; k < 6; ++k) {
            f[k] = field32(field, k);
        }
        const int n =
            std::sscanf(in.asCString(), "%04d-%02d-%02d %02d:%02d:%02d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
        // All six numbers or none: a date that breaks off changes nothing, where parseSection
        // keeps the part it could read.
        if (n == 6) {
            for (unsigned k = 0; k < 6; ++k) {
                writeInt(field + 4 * k, 4, f[k]);
            }
        }
        break;
    }
    default:
        break;
    }
}

}  // namespace

void Pack(const Table& t, const uint8_t* record, Json::Value& out)
{
    for (std::size_t i = 0; i < t.count; ++i) {
        if ((t.rows[i].flags & ParseOnly) == 0) {
            packRow(t.rows[i], record, out);
        }
    }
}

void Parse(const Table& t, const Json::Value& in, uint8_t* record)
{
    for (std::size_t i = 0; i < t.count; ++i) {
        if ((t.rows[i].flags & PacketOnly) == 0) {
            parseRow(t.rows[i], in, record);
        }
    }
}

namespace {

Json::Value carried(const Json::Value& v, Carry carry, bool towardsTable)
{
    switch (carry) {
    case Carry::Flag:
        // Towards the table only 1 is true, so 2 becomes false; back, true and false become 1 and
        // 0.
        return towardsTable ? Json::Value(v.asInt() == 1) : Json::Value(v.asBool() ? 1 : 0);
    case Carry::Int:
        return Json::Value(v.asInt());
    case Carry::Whole:
        return Json::Value(static_cast<Json::Int64>(v.asInt64()));
    case Carry::Copy:
    default:
        return v;
    }
}

}  // namespace

void RenameToTable(const Rename* rows, std::size_t count, const Json::Value& text, Json::Value& table)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& v = at(text, rows[i].text);
        // Without IfPresent a missing key is still written: as null with Copy, and as false or 0
        // with the converting kinds.
        if ((rows[i].flags & ParseOnly) == 0 && ((rows[i].flags & IfPresent) == 0 || present(v))) {
            demand(table, rows[i].table) = carried(v, rows[i].carry, true);
        }
    }
}

void RenameToText(const Rename* rows, std::size_t count, const Json::Value& table, Json::Value& text)
{
    for (std::size_t i = 0; i < count; ++i) {
        const Json::Value& v = at(table, rows[i].table);
        if ((rows[i].flags & PacketOnly) == 0 && present(v)) {
            demand(text, rows[i].text) = carried(v, rows[i].carry, false);
        }
    }
}

// Gives the offset just past the last byte the table touches, to hold against the record's size.
// UINT32_MAX marks a sub-table that does not fit, and being larger than a real size it makes the
// check fail at outer levels too.
uint32_t TableEnd(const Table& t)
{
    uint32_t end = 0;
    for (std::size_t i = 0; i < t.count; ++i) {
        const Row& r = t.rows[i];
        end = std::max(end, r.offset + r.width);
        if (r.presentWidth != 0) {
            end = std::max<uint32_t>(end, r.presentOffset + r.presentWidth);
        }
        if (r.op == Op::Array || r.op == Op::TextArray) {
            end = std::max<uint32_t>(end, r.countOffset + r.countWidth);
            // The null test must come first, as the later ones read sub. With 320 bytes and 10
            // elements the sub-table must have size 32 and end within it.
            if (r.op == Op::Array && (r.sub == nullptr || r.sub->size != strideOf(r) || TableEnd(*r.sub) > r.sub->size)) {
                return UINT32_MAX;  // the element table does not fit its stride
            }
        }
    }
    return end;
}

bool RowsDisjoint(const Table& t)
{
    // Owner of every byte: the row index, or -1. Bit rows of one field may
    // share it; two rows reading the same field the same way (a packet-only
    // and a parse-only row) may too.
    std::vector<int> owner(t.size, -1);
    for (std::size_t i = 0; i < t.count; ++i) {
        const Row& r = t.rows[i];
        if (r.offset + r.width > t.size || (r.presentWidth != 0 && r.presentOffset + r.presentWidth > t.size)) {
            return false;
        }
        for (uint32_t b = r.offset; b < r.offset + r.width; ++b) {
            if (owner[b] >= 0) {
                const Row& o = t.rows[static_cast<std::size_t>(owner[b])];
                const bool bits = o.op == Op::Bit && r.op == Op::Bit && o.offset == r.offset && o.arg != r.arg;
                // One-way rows may share bytes only if their direction flags differ, so two
                // packet-only rows on one field still clash.
                const bool split = ((o.flags | r.flags) & (PacketOnly | ParseOnly)) != 0 &&
                                   (o.flags & (PacketOnly | ParseOnly)) != (r.flags & (PacketOnly | ParseOnly));
                if (!bits && !split) {
                    return false;
                }
            }
            owner[b] = static_cast<int>(i);
        }
    }
    return true;
}

}  // namespace cfgfix
