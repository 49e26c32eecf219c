// The walker of the rule kinds' own rows, the members every rule shares, and
// the size filter with its calibration boxes.
#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/AnalyseRules.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/requests/ConfigFixWalker.h"
#include "netsdk/transport/platform/SdkTables.h"

namespace ConfigSdk::detail {

namespace {

// Folds only the letters a to z, so the result does not depend on the locale. If one text is
// shorter, its closing zero differs from the other's character and ends the loop in time.
bool sameNoCase(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        // Capitals lie 32 below small letters in ASCII: 'a' is 97 and becomes 65, 'A'.
        x = (x >= 'a' && x <= 'z') ? static_cast<unsigned char>(x - 32) : x;
        y = (y >= 'a' && y <= 'z') ? static_cast<unsigned char>(y - 32) : y;
        if (x != y) {
            return false;
        }
        if (x == 0) {
            return true;
        }
    }
}

// The code of a name (case ignored from exactBelow on), or -1.
int codeOf(const Names& n, const Json::Value& v)
{
    const std::string text = v.asString();
    for (int i = 0; i < n.count; ++i) {
        // A null entry is a gap: its code exists but no name can select it. With exactBelow 2,
        // names 0 and 1 must match in case and later ones need not. The first match wins.
        if (n.names[i] != nullptr &&
            (i < n.exactBelow ? std::strcmp(n.names[i], text.c_str()) == 0 : sameNoCase(n.names[i], text.c_str()))) {
            return i;
        }
    }
    return -1;
}

// The reverse of codeOf, but codes below firstWritten are treated as nameless, so a name can be
// accepted on reading and never written. The result is also null for a gap in the table.
const char* nameOf(const Names& n, int64_t code)
{
    if (code < n.firstWritten || code >= n.count) {
        return nullptr;
    }
    return n.names[code];
}

}  // namespace

// A list of one-byte codes by name: null elements are skipped (not counted)
// and keep their index; a name matching none leaves its code as it was.
int ParseCodeList(const Names& names, const Json::Value& list, int n, uint8_t* codes, int32_t* count)
{
    if (codes == nullptr || count == nullptr) {
        return 0;
    }
    *count = 0;
    // The caller must keep n within the codes array, as there is no capacity test here. Given a
    // first name, a null and a third name, the count ends at 2 while codes 0 and 2 are written.
    for (int i = 0; i < n; ++i) {
        if (list[i].isNull()) {
            continue;
        }
        ++*count;
        const int code = codeOf(names, list[i]);
        if (code >= 0) {
            codes[i] = static_cast<uint8_t>(code);
        }
    }
    return 1;
}

// Code i becomes element i by its name; a code without one writes nothing.
int PacketCodeList(const Names& names, const uint8_t* codes, int count, Json::Value& list)
{
    if (codes == nullptr) {
        return 0;
    }
    // Element numbers follow code numbers, so a nameless code does not move later names forward.
    // If no code has a name, the list is not touched at all, which packetRow relies on.
    for (int i = 0; i < count; ++i) {
        if (const char* name = nameOf(names, codes[i])) {
            list[i] = name;
        }
    }
    return 1;
}

namespace {

// Copying bytes avoids an aligned or typed access into a record that is only known as bytes and
// offsets.
int32_t loadI32(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void storeI32(uint8_t* p, int32_t v)
{
    std::memcpy(p, &v, sizeof v);
}

// Only widths 1 and 4 are meant: anything other than 1 loads four bytes.
int64_t loadWidth(const uint8_t* p, uint8_t width, bool isSigned)
{
    if (width == 1) {
        return isSigned ? static_cast<int64_t>(p[0]) : static_cast<int64_t>(p[0]);
    }
    if (isSigned) {
        return loadI32(p);
    }
    // The unsigned path keeps the top bit as value: 0xFFFFFFFF gives 4294967295 here, where the
    // signed path gives -1.
    uint32_t u;
    std::memcpy(&u, p, sizeof u);
    return u;
}
void storeWidth(uint8_t* p, uint8_t width, int64_t v)
{
    // Only the low byte is kept, so 300 is stored as 44.
    if (width == 1) {
        p[0] = static_cast<uint8_t>(v & 0xff);
    } else {
        storeI32(p, static_cast<int32_t>(static_cast<uint32_t>(v)));
    }
}

// A count the record holds, within 0 .. cap.
int countOf(const uint8_t* record, const Row& r)
{
    // The count comes from the caller's record and may hold anything. With a capacity of 20, a
    // count of 25 gives 20 and -1 gives 0, so the packing loops stay inside the array.
    return std::clamp(loadI32(record + r.count), 0, r.cap);
}

// A value that is no array has size 0, and a longer array is cut at cap. The loops that use this
// therefore need no bound of their own.
int listSize(const Json::Value& v, int cap)
{
    return static_cast<int>(std::min<Json::ArrayIndex>(v.type() == Json::arrayValue ? v.size() : 0,
                                                       static_cast<Json::ArrayIndex>(cap)));
}

// Both ways store the same four bytes; they differ in which JSON numbers they accept. The unsigned
// read takes values above 2147483647, the signed one takes negatives.
void readPoint(const Json::Value& p, uint8_t* at, bool unsignedRead)
{
    const int32_t x = unsignedRead ? static_cast<int32_t>(p[0].asUInt()) : p[0].asInt();
    const int32_t y = unsignedRead ? static_cast<int32_t>(p[1].asUInt()) : p[1].asInt();
    storeI32(at, x);
    storeI32(at + 4, y);
}
void writePoint(const uint8_t* at, Json::Value& p)
{
    p[0] = loadI32(at);
    p[1] = loadI32(at + 4);
}

// Reads points in one of two ways. SharedReader counts from zero and stops at the first null;
// otherwise nulls are passed over. In both, a point with fewer than two numbers is not counted but
// keeps its slot: [[1,2],[3],[5,6]] gives count 2, with slots 0 and 2 filled.
void parsePoints(const Row& r, const Json::Value& v, uint8_t* record)
{
    const int n = listSize(v, r.cap);
    uint8_t* points = record + r.offset;
    if (r.flags & SharedReader) {
        int32_t count = 0;
        for (int i = 0; i < n; ++i) {
            const Json::Value& p = v[i];
            if (p.isNull()) {
                break;
            }
            if (p.size() >= 2) {
                readPoint(p, points + 8 * i, false);
                ++count;
            }
        }
        storeI32(record + r.count, count);
        return;
    }
    // Counting goes on from the number already in the record, so the count equals the points read
    // only if the record was cleared beforehand.
    int32_t count = loadI32(record + r.count);
    for (int i = 0; i < n; ++i) {
        const Json::Value& p = v[i];
        if (!p.isNull() && p.size() >= 2) {
            readPoint(p, points + 8 * i, false);
            ++count;
        }
    }
    storeI32(record + r.count, count);
}

void packetPoints(const Row& r, const uint8_t* record, Json::Value& config)
{
    const int n = countOf(record, r);
    // An empty list normally leaves no key. With SharedWriter the lookup below creates the key,
    // and it stays null when there are no points.
    if (n == 0 && !(r.flags & SharedWriter)) {
        return;
    }
    Json::Value& list = config[r.key];
    for (int i = 0; i < n; ++i) {
        writePoint(record + r.offset + 8 * i, list[i]);
    }
}

// A range of two bounds: floats (Real) or unsigned integers, read only from
// an array of exactly two.
void readRange(const Row& r, const Json::Value& v, uint8_t* at)
{
    // A range of any other length is ignored as a whole, so both bounds keep what the record held;
    // one bound is never replaced alone.
    if (v.type() != Json::arrayValue || v.size() != 2) {
        return;
    }
    for (Json::ArrayIndex k = 0; k < 2; ++k) {
        if (r.kind == Kind::Real) {
            const float f = v[k].asFloat();
            std::memcpy(at + 4 * k, &f, sizeof f);
        } else {
            storeI32(at + 4 * k, static_cast<int32_t>(v[k].asUInt()));
        }
    }
}

void writeRange(const Row& r, const uint8_t* at, Json::Value& range)
{
    for (Json::ArrayIndex k = 0; k < 2; ++k) {
        if (r.kind == Kind::Real) {
            float f;
            std::memcpy(&f, at + 4 * k, sizeof f);
            range[k] = static_cast<double>(f);
        } else {
            // Goes through unsigned so that a bound above 2147483647 is not written as a negative
            // number.
            range[k] = static_cast<Json::UInt>(static_cast<uint32_t>(loadI32(at + 4 * k)));
        }
    }
}

// Reads one key into its member. First the flags decide whether the value is used at all, then a
// range is split off, and then the kind decides how it is stored. A skipped row leaves its member
// as it was.
void parseRow(const Row& r, const Json::Value& config, uint8_t* record)
{
    // The configuration is const, so looking up a missing key yields a null value and adds
    // nothing. A missing key and an explicit null are therefore treated alike.
    const Json::Value& v = config[r.key];
    if (r.flags & IfInteger) {
        // With IfInteger, a real, a text or an integer too large for int is passed over rather
        // than converted.
        if (v.type() != Json::intValue || !v.isInt()) {
            return;
        }
    } else if (r.flags & NonEmpty) {
        if (v.type() != Json::arrayValue || v.size() == 0) {
            return;
        }
    } else if (!(r.flags & Always) && r.kind != Kind::OptInt && (r.kind != Kind::Linkage || (r.flags & IfPresent)) &&
               v.isNull()) {
        // OptInt rows get past this on null because they must store -1, and linkage rows because
        // their handler is read even without a value, unless IfPresent is set. Always lets the
        // other kinds read null as their empty value.
        return;
    }
    uint8_t* at = record + r.offset;
    // This must come before the switch, where the Real and UInt cases would read the array as a
    // single number.
    if (r.cap == 2 && (r.kind == Kind::Real || r.kind == Kind::UInt)) {
        readRange(r, v, at);
        return;
    }
    switch (r.kind) {
    case Kind::Int:
        if (r.flags & Valid) {
            record[r.count] = 1;
        }
        storeWidth(at, r.width, v.asInt());
        break;
    case Kind::UInt:
        // The IfInteger test lets negative integers through, which an unsigned read does not
        // accept. They are read signed and stored by their bits: -1 in a four-byte member becomes
        // 0xFFFFFFFF.
        storeWidth(at, r.width, (r.flags & IfInteger) ? static_cast<int64_t>(v.asInt()) : v.asUInt());
        break;
    case Kind::Bool:
        {
            // With AsNumber the switch is sent as a number, and anything other than 0 turns it on.
            const bool on = (r.flags & AsNumber) ? v.asInt() != 0 : v.asBool();
            // A four-byte switch has to be stored whole; writing one byte would leave the other
            // three as they were.
            if (r.flags & Wide) {
                storeI32(at, on ? 1 : 0);
            } else {
                *at = on ? 1 : 0;
            }
        }
        break;
    case Kind::Real:
        if (r.width == 8) {
            const double d = v.asDouble();
            std::memcpy(at, &d, sizeof d);
        } else {
            const float f = static_cast<float>(v.asDouble());
            std::memcpy(at, &f, sizeof f);
        }
        break;
    case Kind::Enum: {
        const int code = codeOf(*r.names, v);
        if (code >= 0) {
            // An unmatched name leaves the member alone unless the table gives a code for it. A
            // negative unknown is stored only with storeUnknown set; -1 in a one-byte member then
            // becomes 255.
            storeWidth(at, r.width, code);
        } else if (r.names->unknown >= 0 || r.names->storeUnknown) {
            storeWidth(at, r.width, r.names->unknown);
        }
        break;
    }
    case Kind::Text:
        if (r.flags & Valid) {
            record[r.count] = 1;
        }
        cfgfix::parseText(v, reinterpret_cast<char*>(at), static_cast<std::size_t>(r.cap));
        break;
    case Kind::OptInt:
        if (r.flags & Valid) {
            // These rows also run for an absent key, so the flag is cleared as well as set and
            // cannot keep an earlier 1.
            record[r.count] = v.isNull() ? 0 : 1;
        }
        storeI32(at, v.isNull() ? -1 : v.asInt());
        break;
    case Kind::Linkage:
        // The forms are told apart in a fixed order: versioned, classic, without sections, with
        // sections. packetRow has to test them in the same order, or a record would be written in
        // another form than it was read.
        if (r.flags & VersionedForm) {
            // within an aligned working record of its owner, cleared and prepared
            ParseClearedEventHandler(v, *reinterpret_cast<tagAV_CFG_EventHandler*>(at));
            break;
        }
        if (r.flags & ClassicForm) {
            ParseStrtoEventHandle(v, reinterpret_cast<tagCFG_ALARM_MSG_HANDLE*>(at));
            GetJsonTimeSchedule(v["TimeSection"], reinterpret_cast<tagCFG_TIME_SECTION*>(record + r.count), 7, 6);
            break;
        }
        // Offset 0 stands for no sections, so in this form the sections can never be the first
        // member of a record.
        if (r.count == 0) {
            ParseF6StrtoEventHandle(v, reinterpret_cast<tagCFG_ALARM_MSG_HANDLE*>(at));
            break;
        }
        ParseClearedEventHandler(v, *reinterpret_cast<tagCFG_ALARM_MSG_HANDLE*>(at),
                                 *reinterpret_cast<tagCFG_TIME_SECTION(*)[7][6]>(record + r.count));
        break;
    case Kind::Points:
        parsePoints(r, v, record);
        break;
    case Kind::PointPair:
        // With ExactTwo, a list of one or three points leaves both points unchanged. Without it
        // the first two elements are read and any further ones ignored.
        if ((r.flags & ExactTwo) && (v.type() != Json::arrayValue || v.size() != 2)) {
            break;
        }
        readPoint(v[0], at, r.flags & UnsignedRead);
        readPoint(v[1], at + 8, r.flags & UnsignedRead);
        break;
    case Kind::TextList: {
        const int n = listSize(v, r.cap);
        int32_t count = 0;
        for (int i = 0; i < n; ++i) {
            // Text i always goes to slot i, and a null is neither stored nor counted. A text, a
            // null and the number 5 give count 2, with slot 0 filled and slot 2 emptied.
            if (v[i].isNull()) {
                continue;
            }
            char* text = reinterpret_cast<char*>(at + 128 * i);
            std::memset(text, 0, 128);
            if (v[i].isString()) {
                const char* s = v[i].asCString();
                // Copying at most 127 bytes into the cleared slot keeps its last byte zero, so the
                // text always ends.
                std::memcpy(text, s, std::min<std::size_t>(std::strlen(s), 127));
            }
            ++count;
        }
        storeI32(record + r.count, count);
        break;
    }
    case Kind::CodeList: {
        int32_t count = 0;
        // The list is cut to the capacity here because ParseCodeList trusts the length it is
        // given.
        ParseCodeList(*r.names, v, listSize(v, r.cap), at, &count);
        storeI32(record + r.count, count);
        break;
    }
    case Kind::WordList: {
        // Read only from an array, unless the row reads it whatever is there:
        // then the value's size counts (an object's members, each element
        // reading as a name matching none).
        if (!(r.flags & Always) && v.type() != Json::arrayValue) {
            break;
        }
        const int n = static_cast<int>(std::min<Json::ArrayIndex>(v.size(), static_cast<Json::ArrayIndex>(r.cap)));
        // Counts each element up to the capacity, including nulls and names that match nothing, so
        // count and slots always agree.
        storeI32(record + r.count, n);
        for (int i = 0; i < n; ++i) {
            const int code = v[i].isString() ? codeOf(*r.names, v[i]) : -1;
            // An unmatched name and the table's first name both end as 0 and cannot be told apart
            // afterwards.
            storeI32(at + 4 * i, code > 0 ? code : 0);
        }
        break;
    }
    case Kind::SizeFilter: {
        record[r.count] = 1;
        tagCFG_SIZEFILTER_INFO filter;
        // Works on a local copy because the filter may not be aligned inside the record. Loading
        // it first preserves the members that ParseSizeFilter leaves alone for absent keys.
        std::memcpy(&filter, at, sizeof filter);
        ParseSizeFilter(v, &filter);
        std::memcpy(at, &filter, sizeof filter);
        break;
    }
    case Kind::Schedule: {
        const int days = listSize(v, 7);
        for (int d = 0; d < days; ++d) {
            const int sections = listSize(v[d], 6);
            for (int s = 0; s < sections; ++s) {
                if (v[d][s].isString()) {
                    tagCFG_TIME_SECTION section;
                    // Six sections a day lie in a row: day 2, section 3 is slot 6 * 2 + 3 = 15.
                    uint8_t* slot = at + sizeof(tagCFG_TIME_SECTION) * (6 * d + s);
                    // The current section is loaded first, so whatever the text reader does not
                    // set is stored back unchanged.
                    std::memcpy(&section, slot, sizeof section);
                    getTimeScheduleFromStr(section, v[d][s].asCString());
                    std::memcpy(slot, &section, sizeof section);
                }
            }
        }
        break;
    }
    case Kind::SpeedPair:
        // The two bounds are replaced together or not at all; elements after the second are
        // ignored.
        if (v.type() == Json::arrayValue && v.size() >= 2) {
            const bool u = r.flags & UnsignedRead;
            storeI32(at, u ? static_cast<int32_t>(v[0].asUInt()) : v[0].asInt());
            storeI32(record + r.count, u ? static_cast<int32_t>(v[1].asUInt()) : v[1].asInt());
        }
        break;
    case Kind::Pairs: {
        const int n = listSize(v, r.cap);
        // As with plain point lists, the count continues from the record's own value, so the
        // record has to be cleared first for it to equal the pairs read.
        int32_t count = loadI32(record + r.count);
        for (int i = 0; i < n; ++i) {
            const Json::Value& pair = v[i];
            if (pair.size() < 2) {
                continue;
            }
            ++count;
            for (int j = 0; j < 2; ++j) {
                // Each half is tested alone: a short half keeps its old point while the pair still
                // counts. A pair takes 16 bytes, so the second point of pair 1 lies at 16 + 8 =
                // 24.
                if (pair[j].size() >= 2) {
                    readPoint(pair[j], at + 16 * i + 8 * j, true);
                }
            }
        }
        storeI32(record + r.count, count);
        break;
    }
    }
}

// Mirrors parseRow, one case per kind. Merely looking up config[r.key] creates the key, so cases
// that may write nothing decide before they touch it. AppendRowText repeats several of these cases
// as text, so the two must be changed together.
void packetRow(const Row& r, const uint8_t* record, Json::Value& config)
{
    const uint8_t* at = record + r.offset;
    if (r.cap == 2 && (r.kind == Kind::Real || r.kind == Kind::UInt)) {
        writeRange(r, at, config[r.key]);
        return;
    }
    switch (r.kind) {
    case Kind::Int:
        if (!(r.flags & Valid) || record[r.count] != 0) {
            config[r.key] = static_cast<int>(loadWidth(at, r.width, true));
        }
        break;
    case Kind::UInt:
        // The same four bytes 0xFFFFFFFF are written as -1 with Signed and as 4294967295 without
        // it.
        if (r.flags & Signed) {
            config[r.key] = static_cast<int>(loadWidth(at, r.width, true));
        } else {
            config[r.key] = static_cast<unsigned>(loadWidth(at, r.width, false));
        }
        break;
    case Kind::Bool:
        config[r.key] = (r.flags & Wide) ? loadI32(at) != 0 : *at != 0;
        break;
    case Kind::Real:
        if (r.width == 8) {
            double d;
            std::memcpy(&d, at, sizeof d);
            config[r.key] = d;
        } else {
            float f;
            std::memcpy(&f, at, sizeof f);
            config[r.key] = static_cast<double>(f);
        }
        break;
    case Kind::Enum: {
        const char* name = nameOf(*r.names, loadWidth(at, r.width, true));
        // A code without a name falls back to the table's other name, then to an explicit null if
        // nullWhenNameless is set, and otherwise the key is left out.
        if (name == nullptr) {
            name = r.names->other;
        }
        if (name != nullptr) {
            config[r.key] = name;
        } else if (r.names->nullWhenNameless) {
            config[r.key] = Json::Value();
        }
        break;
    }
    case Kind::Text:
        cfgfix::packText(config[r.key], reinterpret_cast<const char*>(at), static_cast<std::size_t>(r.cap));
        break;
    case Kind::OptInt:
        // With a valid flag only the flag decides; without one, -1 itself means absent and is not
        // written.
        if ((r.flags & Valid) ? record[r.count] != 0 : loadI32(at) != -1) {
            config[r.key] = loadI32(at);
        }
        break;
    case Kind::Linkage:
        if (r.flags & VersionedForm) {
            PacketEventHandler(*reinterpret_cast<const tagAV_CFG_EventHandler*>(at), config[r.key]);
            break;
        }
        if (r.flags & ClassicForm) {
            Json::Value& handler = config[r.key];
            BuildEventHandletoStr(reinterpret_cast<const tagCFG_ALARM_MSG_HANDLE*>(at), handler);
            // The sections go inside the handler's own object, so they are added after the handler
            // has been written there.
            SetJsonTimeSchedule(handler["TimeSection"], reinterpret_cast<const tagCFG_TIME_SECTION*>(record + r.count),
                                7, 6);
            break;
        }
        if (r.count == 0) {
            BuildEventHandletoF6Str(reinterpret_cast<const tagCFG_ALARM_MSG_HANDLE*>(at), config[r.key]);
            break;
        }
        PacketEventHandler(*reinterpret_cast<const tagCFG_ALARM_MSG_HANDLE*>(at),
                           *reinterpret_cast<const tagCFG_TIME_SECTION(*)[7][6]>(record + r.count), config[r.key]);
        break;
    case Kind::Points:
        packetPoints(r, record, config);
        break;
    case Kind::PointPair: {
        Json::Value& pair = config[r.key];
        writePoint(at, pair[0]);
        writePoint(at + 8, pair[1]);
        break;
    }
    case Kind::TextList: {
        const int n = countOf(record, r);
        for (int i = 0; i < n; ++i) {
            const char* text = reinterpret_cast<const char*>(at + 128 * i);
            // A text that fills all 128 bytes has no closing zero, and strnlen stops there instead
            // of running into the next slot. With a count of 0 the loop never runs and the key
            // does not appear.
            config[r.key][i] = std::string(text, strnlen(text, 128));
        }
        break;
    }
    case Kind::CodeList: {
        const int n = countOf(record, r);
        if (r.flags & KeyAlways) {
            // The bare lookup is deliberate: it creates the key, which stays null if no code turns
            // out to have a name.
            config[r.key];
        }
        // The key appears only for a named code (or when always written).
        Json::Value list;
        PacketCodeList(*r.names, at, n, list);
        if (!list.isNull()) {
            config[r.key] = std::move(list);
        }
        break;
    }
    case Kind::WordList: {
        const int n = countOf(record, r);
        for (int i = 0; i < n; ++i) {
            const char* name = nameOf(*r.names, loadI32(at + 4 * i));
            // An empty name counts as nameless too and gives way to the other name. Enum rows do
            // not make this extra test.
            if (name == nullptr || name[0] == '\0') {
                name = r.names->other;
            }
            if (name != nullptr) {
                config[r.key][i] = name;
            }
        }
        break;
    }
    case Kind::SizeFilter: {
        const bool set = record[r.count] != 0;
        // With FilterIfSet an unused filter leaves no key at all. With neither flag the key is
        // still created by the lookup below and stays null, because PacketSizeFilter is told the
        // filter is not present.
        if ((r.flags & FilterIfSet) && !set) {
            break;
        }
        tagCFG_SIZEFILTER_INFO filter;
        std::memcpy(&filter, at, sizeof filter);
        PacketSizeFilter(&filter, config[r.key], (r.flags & (FilterIfSet | FilterAlways)) ? true : set);
        break;
    }
    case Kind::Schedule: {
        // All 42 sections are copied to a local array so that SetJsonTimeSchedule gets aligned
        // ones.
        tagCFG_TIME_SECTION sections[7][6];
        std::memcpy(sections, at, sizeof sections);
        SetJsonTimeSchedule(config[r.key], &sections[0][0], 7, 6);
        break;
    }
    case Kind::SpeedPair:
        config[r.key][0] = loadI32(at);
        config[r.key][1] = loadI32(record + r.count);
        break;
    case Kind::Pairs: {
        const int n = countOf(record, r);
        for (int i = 0; i < n; ++i) {
            writePoint(at + 16 * i, config[r.key][i][0]);
            writePoint(at + 16 * i + 8, config[r.key][i][1]);
        }
        break;
    }
    }
}

// A name's position is its stored code: "Metric" is 1. PacketSizeFilter tests codes against 3, the
// length of both tables, so a longer table needs that bound changed as well.
const char* const kMeasureModes[] = {"Pixel", "Metric", "CalibratedPixel"};
const char* const kFilterTypes[] = {"ByLength", "ByArea", "ByWidthHeight"};

// A missing element reads as null and thus as 0, so callers that want to ignore short arrays must
// test the size first.
void readSize(const Json::Value& v, tagCFG_SIZE& size)
{
    size.nWidth = static_cast<float>(v[0].asDouble());
    size.nHeight = static_cast<float>(v[1].asDouble());
}
void writeSize(const tagCFG_SIZE& size, Json::Value& v)
{
    v[0] = static_cast<double>(size.nWidth);
    v[1] = static_cast<double>(size.nHeight);
}

// A name of a short table (case ignored); -1 when none matches.
template <std::size_t N>
int wordOf(const char* const (&table)[N], const Json::Value& v)
{
    const std::string text = v.asString();
    for (std::size_t i = 0; i < N; ++i) {
        if (sameNoCase(table[i], text.c_str())) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

}  // namespace

// Rows run in table order, so if two rows share a member, the later one has the last word.
// ReadOnly rows are read here and skipped only when packing.
void ParseRows(const Row* rows, std::size_t n, const Json::Value& config, uint8_t* record)
{
    for (std::size_t i = 0; i < n; ++i) {
        parseRow(rows[i], config, record);
    }
}

void PacketRows(const Row* rows, std::size_t n, const uint8_t* record, Json::Value& config)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (!(rows[i].flags & ReadOnly)) {
            packetRow(rows[i], record, config);
        }
    }
}

// Appends the value straight to out without building a JSON node. Written means the text is there,
// None that the key has to be left out, and Tree that the caller must use packetRow instead. With
// None and Tree nothing has been appended, so the caller can still decide about the key.
RowText AppendRowText(const Row& r, const uint8_t* record, std::string& out)
{
    // the values packetRow gives these kinds, as the fast writer writes them
    if (r.flags & ReadOnly) {
        return RowText::None;
    }
    // Ranges need an array, so they are handed back before the Real and UInt cases can write them
    // as one number.
    if (r.cap == 2 && (r.kind == Kind::Real || r.kind == Kind::UInt)) {
        return RowText::Tree;
    }
    const uint8_t* at = record + r.offset;
    // Ample for the 32-bit integers written here: the longest, -2147483648, has 11 characters.
    char digits[24];
    auto number = [&](auto v) {
        const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
        out.append(digits, end);
        return RowText::Written;
    };
    switch (r.kind) {
    case Kind::Int:
        if ((r.flags & Valid) && record[r.count] == 0) {
            return RowText::None;
        }
        return number(static_cast<int>(loadWidth(at, r.width, true)));
    case Kind::UInt:
        if (r.flags & Signed) {
            return number(static_cast<int>(loadWidth(at, r.width, true)));
        }
        return number(static_cast<unsigned>(loadWidth(at, r.width, false)));
    case Kind::Bool:
        out.append(((r.flags & Wide) ? loadI32(at) != 0 : *at != 0) ? "true" : "false");
        return RowText::Written;
    case Kind::Real: {
        double d = 0;
        if (r.width == 8) {
            std::memcpy(&d, at, sizeof d);
        } else {
            float f = 0;
            std::memcpy(&f, at, sizeof f);
            d = static_cast<double>(f);
        }
        // Reals go through the JSON writer itself so that their digits match those of the tree
        // path.
        Json::FastWriter::writeSpaced(Json::Value(d), out);
        return RowText::Written;
    }
    case Kind::Enum: {
        // Follows packetRow's order exactly: the code's name, the other name, null, and last no
        // key.
        const char* name = nameOf(*r.names, loadWidth(at, r.width, true));
        if (name == nullptr) {
            name = r.names->other;
        }
        if (name != nullptr) {
            Json::appendQuoted(out, name, std::strlen(name));
        } else if (r.names->nullWhenNameless) {
            out.append("null");
        } else {
            return RowText::None;
        }
        return RowText::Written;
    }
    case Kind::Text: {
        const auto* text = reinterpret_cast<const char*>(at);
        Json::appendQuoted(out, text, strnlen(text, static_cast<std::size_t>(r.cap)));
        return RowText::Written;
    }
    case Kind::OptInt:
        // The exact opposite of packetRow's test, because this one picks the values to leave out.
        if ((r.flags & Valid) ? record[r.count] == 0 : loadI32(at) == -1) {
            return RowText::None;
        }
        return number(loadI32(at));
    default: return RowText::Tree;
    }
}

// Fills up to 10 boxes and counts those that are not null. A null box keeps its slot, so a box
// after it is stored at its own index.
int ParseCalibrateBox(const Json::Value& boxes, tagCFG_CALIBRATEBOX_INFO* list, int32_t& count)
{
    if (list == nullptr) {
        return 0;
    }
    count = 0;
    const int n = listSize(boxes, 10);
    for (int i = 0; i < n; ++i) {
        const Json::Value& b = boxes[i];
        if (b.isNull()) {
            continue;
        }
        ++count;
        // A box without a full centre keeps the old one but is still counted. The ratio is always
        // written and becomes 0 when absent.
        if (b["CenterPoint"].size() >= 2) {
            list[i].stuCenterPoint.nX = b["CenterPoint"][0].asInt();
            list[i].stuCenterPoint.nY = b["CenterPoint"][1].asInt();
        }
        list[i].fRatio = static_cast<float>(b["Ratio"].asDouble());
    }
    return 1;
}

int PacketCalibrateBox(const tagCFG_CALIBRATEBOX_INFO* list, int32_t count, Json::Value& boxes)
{
    if (list == nullptr) {
        return 0;
    }
    // The record's count is not trusted beyond the 10 boxes. With none, boxes is left as the
    // caller passed it.
    const int n = std::clamp(count, 0, 10);
    for (int i = 0; i < n; ++i) {
        boxes[i]["CenterPoint"][0] = list[i].stuCenterPoint.nX;
        boxes[i]["CenterPoint"][1] = list[i].stuCenterPoint.nY;
        boxes[i]["Ratio"] = static_cast<double>(list[i].fRatio);
    }
    return 1;
}

// Each key found sets an enable byte beside its value, so packing can tell an absent key from a
// zero. Absent keys change nothing, except that the three box counts start again from 0. The
// caller must therefore pass a filter with defined contents.
int ParseSizeFilter(const Json::Value& f, tagCFG_SIZEFILTER_INFO* info)
{
    if (info == nullptr) {
        return 0;
    }
    if (!f["MeasureMode"].isNull()) {
        // Enabled as soon as the key is there: an unknown name still sets this byte and leaves the
        // mode as it was.
        info->bMeasureModeEnable = 1;
        const int m = wordOf(kMeasureModes, f["MeasureMode"]);
        if (m >= 0) {
            info->bMeasureMode = static_cast<uint8_t>(m);
        }
    }
    if (!f["Type"].isNull()) {
        info->bFilterTypeEnable = 1;
        const int t = wordOf(kFilterTypes, f["Type"]);
        if (t >= 0) {
            info->bFilterType = static_cast<uint8_t>(t);
        }
    }
    if (!f["MinSize"].isNull()) {
        info->bFilterMinSizeEnable = 1;
        // Here a size with fewer than two numbers is enabled but not read, whereas the area and
        // ratio sizes below read a missing number as 0.
        if (f["MinSize"].size() >= 2) {
            readSize(f["MinSize"], info->stuFilterMinSize);
        }
    }
    if (!f["MaxSize"].isNull()) {
        info->bFilterMaxSizeEnable = 1;
        if (f["MaxSize"].size() >= 2) {
            readSize(f["MaxSize"], info->stuFilterMaxSize);
        }
    }
    ParseCalibrateBox(f["CalibrateBoxs"], info->stuCalibrateBoxs, info->nCalibrateBoxNum);
    ParseCalibrateBox(f["AreaCalibrateBoxs"], info->stuAreaCalibrateBoxs, info->nAreaCalibrateBoxNum);
    ParseCalibrateBox(f["RatioCalibrateBoxs"], info->stuRatioCalibrateBoxs, info->nRatioCalibrateBoxs);
    // The area limits are looked at only when ByArea itself is there, even if its value is false.
    // A MinArea on its own is ignored.
    if (!f["ByArea"].isNull()) {
        info->abByArea = 1;
        info->bByArea = f["ByArea"].asBool() ? 1 : 0;
        if (!f["MinArea"].isNull()) {
            info->abMinArea = 1;
            info->nMinArea = static_cast<float>(f["MinArea"].asDouble());
        }
        if (!f["MaxArea"].isNull()) {
            info->abMaxArea = 1;
            info->nMaxArea = static_cast<float>(f["MaxArea"].asDouble());
        }
        if (!f["MinAreaSize"].isNull()) {
            info->abMinAreaSize = 1;
            readSize(f["MinAreaSize"], info->stuMinAreaSize);
        }
        if (!f["MaxAreaSize"].isNull()) {
            info->abMaxAreaSize = 1;
            readSize(f["MaxAreaSize"], info->stuMaxAreaSize);
        }
    }
    // The same nesting as for the area: without ByRatio the four ratio limits are not read.
    if (!f["ByRatio"].isNull()) {
        info->abByRatio = 1;
        info->bByRatio = f["ByRatio"].asBool() ? 1 : 0;
        if (!f["MinRatio"].isNull()) {
            info->abMinRatio = 1;
            info->dMinRatio = f["MinRatio"].asDouble();
        }
        if (!f["MaxRatio"].isNull()) {
            info->abMaxRatio = 1;
            info->dMaxRatio = f["MaxRatio"].asDouble();
        }
        if (!f["MinRatioSize"].isNull()) {
            info->abMinRatioSize = 1;
            readSize(f["MinRatioSize"], info->stuMinRatioSize);
        }
        if (!f["MaxRatioSize"].isNull()) {
            info->abMaxRatioSize = 1;
            readSize(f["MaxRatioSize"], info->stuMaxRatioSize);
        }
    }
    if (!f["BySize"].isNull()) {
        info->abBySize = 1;
        info->bBySize = f["BySize"].asBool() ? 1 : 0;
    }
    return 1;
}

// Writes only what the enable bytes announce. It returns 0 and leaves f untouched when the filter
// is not present; the caller may already have created the key.
int PacketSizeFilter(const tagCFG_SIZEFILTER_INFO* info, Json::Value& f, bool present)
{
    if (info == nullptr || !present) {
        return 0;
    }
    // The bound keeps a damaged code from reading past the name table; such a mode is simply left
    // out.
    if (info->bMeasureModeEnable != 0 && info->bMeasureMode < 3) {
        f["MeasureMode"] = kMeasureModes[info->bMeasureMode];
    }
    if (info->bFilterTypeEnable != 0 && info->bFilterType < 3) {
        f["Type"] = kFilterTypes[info->bFilterType];
    }
    if (info->bFilterMinSizeEnable != 0) {
        writeSize(info->stuFilterMinSize, f["MinSize"]);
    }
    if (info->bFilterMaxSizeEnable != 0) {
        writeSize(info->stuFilterMaxSize, f["MaxSize"]);
    }
    // The three box keys are created by these lookups whatever the counts, and stay null when
    // there are no boxes.
    PacketCalibrateBox(info->stuCalibrateBoxs, info->nCalibrateBoxNum, f["CalibrateBoxs"]);
    PacketCalibrateBox(info->stuAreaCalibrateBoxs, info->nAreaCalibrateBoxNum, f["AreaCalibrateBoxs"]);
    PacketCalibrateBox(info->stuRatioCalibrateBoxs, info->nRatioCalibrateBoxs, f["RatioCalibrateBoxs"]);
    // The limits hang on abByArea as they do when reading, so a minimum set without it is not
    // written.
    if (info->abByArea != 0) {
        f["ByArea"] = info->bByArea != 0;
        if (info->abMinArea != 0) {
            f["MinArea"] = static_cast<double>(info->nMinArea);
        }
        if (info->abMaxArea != 0) {
            f["MaxArea"] = static_cast<double>(info->nMaxArea);
        }
        if (info->abMinAreaSize != 0) {
            writeSize(info->stuMinAreaSize, f["MinAreaSize"]);
        }
        if (info->abMaxAreaSize != 0) {
            writeSize(info->stuMaxAreaSize, f["MaxAreaSize"]);
        }
    }
    // Whether ByRatio is written depends on abByRatio; bByRatio only supplies its value, so a
    // disabled ratio test is written as false and keeps its limits.
    if (info->abByRatio != 0) {
        f["ByRatio"] = info->bByRatio != 0;
        if (info->abMinRatio != 0) {
            f["MinRatio"] = info->dMinRatio;
        }
        if (info->abMaxRatio != 0) {
            f["MaxRatio"] = info->dMaxRatio;
        }
        if (info->abMinRatioSize != 0) {
            writeSize(info->stuMinRatioSize, f["MinRatioSize"]);
        }
        if (info->abMaxRatioSize != 0) {
            writeSize(info->stuMaxRatioSize, f["MaxRatioSize"]);
        }
    }
    if (info->abBySize != 0) {
        f["BySize"] = info->bBySize != 0;
    }
    return 1;
}

// Fills the members shared by the rules through the offsets in c, as each record type places them
// elsewhere. A negative offset means the record has no such member. Unlike most rows, it
// overwrites its members even when their keys are absent.
void ParseAnalyseRuleGeneral(const Json::Value& rule, const Common& c, uint8_t* record)
{
    char* name = reinterpret_cast<char*>(record + c.name);
    // Clearing the whole field first ends the name after at most 127 characters and makes a
    // missing or non-text name empty.
    std::memset(name, 0, 128);
    if (rule["Name"].isString()) {
        const char* s = rule["Name"].asCString();
        std::memcpy(name, s, std::min<std::size_t>(std::strlen(s), 127));
    }
    record[c.enable] = rule["Enable"].asBool() ? 1 : 0;
    if (c.track >= 0) {
        record[c.track] = rule["TrackEnable"].asBool() ? 1 : 0;
    }
    // typeCount stands for a whole group: a record without it has no preset and no object types
    // either.
    if (c.typeCount >= 0) {
        storeI32(record + c.preset, rule["PtzPresetId"].asInt());
        const Json::Value& types = rule["ObjectTypes"];
        const int n = listSize(types, 16);
        // The count includes elements that are no text; their slots stay empty, so later types
        // keep their index.
        storeI32(record + c.typeCount, n);
        // All 16 texts are those of the general record, zeroed first.
        std::memset(record + c.types, 0, 128 * 16);
        for (int j = 0; j < n; ++j) {
            char* text = reinterpret_cast<char*>(record + c.types + 128 * j);
            if (types[j].isString()) {
                const char* s = types[j].asCString();
                std::memcpy(text, s, std::min<std::size_t>(std::strlen(s), 127));
            }
        }
    }
    // The linkage and its sections lie at 4-byte offsets of an aligned record.
    auto* handler = reinterpret_cast<tagCFG_ALARM_MSG_HANDLE*>(record + c.handler);
    ParseStrtoEventHandle(rule["EventHandler"], handler);
    auto* sections = reinterpret_cast<tagCFG_TIME_SECTION*>(record + c.sections);
    // Seven days of ten sections make 70. They are cleared because days and sections missing from
    // the JSON might otherwise keep old times.
    std::memset(sections, 0, sizeof(tagCFG_TIME_SECTION) * 70);
    GetJsonTimeSchedule(rule["EventHandler"]["TimeSection"], sections, 7, 10);
}

void PacketAnalyseRuleGeneral(uint32_t eventCode, Json::Value& rule, const Common& c, const uint8_t* record,
                              bool linkage)
{
    const char* name = reinterpret_cast<const char*>(record + c.name);
    rule["Name"] = std::string(name, strnlen(name, 128));
    rule["Enable"] = record[c.enable] != 0;
    if (c.typeCount >= 0) {
        rule["PtzPresetId"] = loadI32(record + c.preset);
        // The count is read as unsigned; at most the 16 names the record holds.
        const int n = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(loadI32(record + c.typeCount)), 16));
        // Read as unsigned, a count of -1 becomes 4294967295 and is cut to 16, so a negative count
        // writes all 16 slots.
        for (int i = 0; i < n; ++i) {
            const char* text = reinterpret_cast<const char*>(record + c.types + 128 * i);
            rule["ObjectTypes"][i] = std::string(text, strnlen(text, 128));
        }
    }
    // The type name is derived from the event code and not from the record, so one record type can
    // serve several kinds.
    char type[128] = {};
    AlarmTypeToString(eventCode, type, 1);
    rule["Type"] = type;
    if (linkage) {
        const auto* handler = reinterpret_cast<const tagCFG_ALARM_MSG_HANDLE*>(record + c.handler);
        BuildEventHandletoStr(handler, rule["EventHandler"]);
        const auto* sections = reinterpret_cast<const tagCFG_TIME_SECTION*>(record + c.sections);
        SetJsonTimeSchedule(rule["EventHandler"]["TimeSection"], sections, 7, 10);
        // Comes after the sections have been written because it replaces them: a set byte turns
        // TimeSection into null.
        if (c.noSections >= 0 && record[c.noSections] != 0) {
            rule["EventHandler"]["TimeSection"] = Json::Value();
        }
    }
}

// The order matters: clearing comes first or it would wipe what was read, and the shared members
// come last, so they win over any row that touches the same bytes.
int ParseRuleCodec(const RuleCodec& k, const Json::Value& rule, uint8_t* record)
{
    if (record == nullptr) {
        return 0;
    }
    if (k.clearsFirst) {
        // Without clearsFirst the caller must pass a zeroed record, as RuleParser does. Some point
        // counts continue from the value they find.
        std::memset(record, 0, k.size);
    }
    // A rule without Config passes a null value, so most rows are skipped, while those that also
    // run on null still store their defaults.
    ParseRows(k.rows, k.rowCount, rule["Config"], record);
    ParseAnalyseRuleGeneral(rule, k.common, record);
    return 1;
}

// Writes one rule from an aligned record and returns 0 only for a null one. linkage decides
// whether the EventHandler is written, except for records without object types.
int PacketRuleCodec(const RuleCodec& k, uint32_t code, Json::Value& rule, const uint8_t* record, bool linkage)
{
    if (record == nullptr) {
        return 0;
    }
    if (k.common.track >= 0) {
        // Written as the number 1 or 0, whereas Enable is written as true or false.
        rule["TrackEnable"] = record[k.common.track] != 0 ? 1 : 0;
    }
    // The audio rule carries its own linkage whatever the caller asks.
    PacketAnalyseRuleGeneral(code, rule, k.common, record, k.common.typeCount < 0 ? true : linkage);
    Json::Value& config = rule["Config"];
    // Starting from an empty object gives Config the form {} even when no row writes anything, and
    // drops whatever the rule held there before.
    config = Json::Value(Json::objectValue);
    PacketRows(k.rows, k.rowCount, record, config);
    return 1;
}

}  // namespace ConfigSdk::detail
