/*
 * Wraps jsoncpp's value so that a read with the wrong type or a missing key gives a default where
 * jsoncpp would throw, and adds ordering, text writers and a reader. Writing accessors first go
 * through makeType, which turns the value into the container they need and drops other content;
 * reading ones leave the value alone. The compact and styled writers append to one string and
 * share the same scalar and quoting helpers. Parsing borrows a reader kept per thread, then turns
 * some of the integers into reals, which affects later type tests and comparisons.
 */
#include "netsdk/transport/platform/JsonValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <sstream>
#include <unordered_set>
#include <utility>

namespace NetSDK {
namespace Json {

namespace {

using Base = ::Json::Value;

// A number as T when it fits (a real is truncated toward zero first), else 0;
// a bool is 1 or 0, anything else 0.
template <typename T>
T fittingNumber(const Base& v)
{
    // Takes the jsoncpp base type, so the calls below reach jsoncpp's own conversions; through
    // Value they would come straight back here.
    switch (v.type()) {
    case ::Json::intValue: {
        const Int64 x = v.asInt64();
        return std::in_range<T>(x) ? static_cast<T>(x) : 0;
    }
    case ::Json::uintValue: {
        const UInt64 x = v.asUInt64();
        return std::in_range<T>(x) ? static_cast<T>(x) : 0;
    }
    case ::Json::realValue: {
        // The bounds are powers of two, exact as doubles; NaN fails both.
        const double d = std::trunc(v.asDouble());
        // Truncating before the range test lets 2147483647.9 become the Int 2147483647, and -0.5
        // become the UInt 0.
        const double low = static_cast<double>(std::numeric_limits<T>::min());
        // The exclusive upper bound is max + 1, reached by halving first because max + 1 would
        // overflow T. For Int: 2147483647 / 2 + 1 = 1073741824, times 2.0 = 2147483648.
        const double high = static_cast<double>(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
        return (d >= low && d < high) ? static_cast<T>(d) : 0;
    }
    case ::Json::booleanValue:
        return v.asBool() ? 1 : 0;
    default:
        return 0;
    }
}

}  // namespace

// Built on the first call, so it is usable from other static initialisers too. The reading
// accessors return it by reference for "nothing there".
const Value& Value::nullSingleton()
{
    static const Value kNull;
    return kNull;
}

// Bound during static initialisation; the methods here call nullSingleton() directly and so don't
// depend on that having run.
const Value& Value::null = Value::nullSingleton();

// A throwaway target for writes with an unusable key or index. There is one per thread and each
// call resets it, so a reference from an earlier call sees its content vanish at the next one.
Value& Value::scratch()
{
    thread_local Value sink;
    sink = Value();
    return sink;
}

// Prepares the value for a container operation. A null is left as it is, since jsoncpp's container
// operations turn it into the right type themselves.
void Value::makeType(ValueType t)
{
    const ValueType have = type();
    if (have != t && have != nullValue) {
        Value fresh(t);
        // The old content moves into fresh and is freed at the end of this block, so references to
        // former children are dead afterwards.
        Base::swap(fresh);
    }
}

// --- types

bool Value::isInt() const
{
    // An unsigned value is not an Int however small it is: a uintValue 5 answers true to isUInt
    // and false here.
    if (type() != intValue) {
        return false;
    }
    const Int64 v = Base::asInt64();
    return v >= std::numeric_limits<Int>::min() && v <= std::numeric_limits<Int>::max();
}

bool Value::isUInt() const
{
    if (type() == uintValue) {
        return Base::asUInt64() <= std::numeric_limits<UInt>::max();
    }
    if (type() == intValue) {
        // jsoncpp keeps non-negative numbers of the text as signed 64-bit; those
        // above the signed 32-bit range count as unsigned.
        const Int64 v = Base::asInt64();
        // An intValue 5 is therefore an Int and not a UInt, while an intValue 3000000000 is a UInt
        // and not an Int. No value is both.
        return v > std::numeric_limits<Int>::max() && v <= static_cast<Int64>(std::numeric_limits<UInt>::max());
    }
    return false;
}

// Unlike the 32-bit pair, this test and isUInt64 overlap: 5 passes both, -1 passes just this one,
// and a number above the signed 64-bit maximum just the other.
bool Value::isInt64() const
{
    return type() == intValue || (type() == uintValue && Base::asUInt64() <= static_cast<UInt64>(std::numeric_limits<Int64>::max()));
}

bool Value::isUInt64() const
{
    return type() == uintValue || (type() == intValue && Base::asInt64() >= 0);
}

// --- conversions

Int Value::asInt() const { return fittingNumber<Int>(*this); }

// A negative number gives 0 and does not wrap round: -1 is not turned into 4294967295.
UInt Value::asUInt() const { return fittingNumber<UInt>(*this); }

// Reals are accepted as well, which matters because parsing stores 10000000000 as a real: this
// returns 10000000000, while asInt returns 0.
Int64 Value::asInt64() const { return fittingNumber<Int64>(*this); }

UInt64 Value::asUInt64() const { return fittingNumber<UInt64>(*this); }

double Value::asDouble() const
{
    switch (type()) {
    case intValue:
    case uintValue:
    case realValue:
        return Base::asDouble();
    case booleanValue:
        return Base::asBool() ? 1.0 : 0.0;
    default:
        return 0.0;
    }
}

// Strings and containers count as true when they are not empty, so the string "false" is true.
bool Value::asBool() const
{
    switch (type()) {
    case intValue:
        return Base::asInt64() != 0;
    case uintValue:
        return Base::asUInt64() != 0;
    case realValue:
        return Base::asDouble() != 0.0;
    case booleanValue:
        return Base::asBool();
    case stringValue: {
        const char* b = nullptr;
        const char* e = nullptr;
        return Base::getString(&b, &e) && e != b;
    }
    case arrayValue:
    case objectValue:
        return Base::size() != 0;
    default:
        return false;
    }
}

// Numbers give an empty string and are not formatted. Strings are copied by length, so a zero byte
// inside one survives.
String Value::asString() const
{
    switch (type()) {
    case stringValue: {
        const char* b = nullptr;
        const char* e = nullptr;
        if (Base::getString(&b, &e)) {
            return String(b, e);
        }
        return String();
    }
    case booleanValue:
        return Base::asBool() ? "true" : "false";
    default:
        return String();
    }
}

// The pointer leads into the value's own storage and holds until that value is changed or
// destroyed. With no length returned, a caller reading it as a C string stops at the first zero
// byte.
const char* Value::asCString() const
{
    if (type() == stringValue) {
        const char* b = nullptr;
        const char* e = nullptr;
        if (Base::getString(&b, &e) && b != nullptr) {
            return b;
        }
    }
    return "";
}

// --- containers

void Value::clear()
{
    const ValueType t = type();
    // Containers are emptied but keep their type. A scalar keeps its value, as jsoncpp's clear
    // would throw on it.
    if (t == arrayValue || t == objectValue) {
        Base::clear();
    }
}

void Value::resize(ArrayIndex newSize)
{
    makeType(arrayValue);
    Base::resize(newSize);
}

// Creates the element when it is missing, growing the array up to the index. The skipped indices
// are not stored and read as null.
Value& Value::operator[](ArrayIndex index)
{
    makeType(arrayValue);
    return wrap(Base::operator[](index));
}

Value& Value::operator[](int index)
{
    // Without this test, -1 would be cast to 4294967295 and the array would grow to reach it.
    if (index < 0) {
        return scratch();
    }
    return (*this)[static_cast<ArrayIndex>(index)];
}

const Value& Value::operator[](ArrayIndex index) const
{
    // jsoncpp throws when a scalar or object is indexed by number, hence the type test. An index
    // missing from a real array yields jsoncpp's own null, so test the result by its type and not
    // by its address.
    if (type() != arrayValue) {
        return nullSingleton();
    }
    return wrap(Base::operator[](index));
}

const Value& Value::operator[](int index) const
{
    if (index < 0) {
        return nullSingleton();
    }
    return (*this)[static_cast<ArrayIndex>(index)];
}

Value Value::get(ArrayIndex index, const Value& defaultValue) const
{
    // The default stands in for indices past the end. An index below the size that was never
    // written gives null instead.
    if (type() != arrayValue || !Base::isValidIndex(index)) {
        return defaultValue;
    }
    return wrap(Base::operator[](index));
}

Value& Value::append(const Value& value)
{
    makeType(arrayValue);
    return wrap(Base::append(value));
}

Value& Value::append(Value&& value)
{
    makeType(arrayValue);
    // The cast to the base type selects jsoncpp's moving append, so the content is taken over
    // without a copy.
    return wrap(Base::append(std::move(static_cast<Base&>(value))));
}

bool Value::insert(ArrayIndex index, const Value& newValue)
{
    makeType(arrayValue);
    // An index equal to the size appends. A larger one returns false, but by then makeType has
    // already replaced a value of another type with an empty array.
    if (index > Base::size()) {
        return false;
    }
    return Base::insert(index, newValue);
}

// Adds a null member when the key is absent, so even reading through this overload changes the
// object; use the const one, find or isMember to look without adding.
Value& Value::operator[](const char* key)
{
    if (key == nullptr) {
        return scratch();
    }
    makeType(objectValue);
    return wrap(Base::operator[](key));
}

const Value& Value::operator[](const char* key) const
{
    if (key == nullptr) {
        return nullSingleton();
    }
    // The key ends at its first zero byte here, whereas the String overload uses the full length
    // of its key.
    const Value* found = find(key, key + std::strlen(key));
    return found != nullptr ? *found : nullSingleton();
}

Value& Value::operator[](const String& key)
{
    makeType(objectValue);
    return wrap(Base::operator[](key));
}

const Value& Value::operator[](const String& key) const
{
    const Value* found = find(key.data(), key.data() + key.size());
    return found != nullptr ? *found : nullSingleton();
}

Value& Value::operator[](const StaticString& key)
{
    makeType(objectValue);
    // jsoncpp keeps the pointer of a StaticString key without copying the text, so that text must
    // outlive the object.
    return wrap(Base::operator[](key));
}

Value Value::get(const char* key, const Value& defaultValue) const
{
    if (key == nullptr) {
        return defaultValue;
    }
    return get(key, key + std::strlen(key), defaultValue);
}

Value Value::get(const char* begin, const char* end, const Value& defaultValue) const
{
    const Value* found = find(begin, end);
    // The default replaces an absent member, not a null one: for {"a":null}, asking for a returns
    // null.
    return found != nullptr ? *found : defaultValue;
}

Value Value::get(const String& key, const Value& defaultValue) const
{
    return get(key.data(), key.data() + key.size(), defaultValue);
}

// The read lookups by key, that is the const operators, get and isMember, all end here, so the
// checks that keep jsoncpp from throwing on a non-object sit in one place. The pointer refers to
// the member itself and lasts as long as that member does.
const Value* Value::find(const char* begin, const char* end) const
{
    if (type() != objectValue || begin == nullptr || end < begin) {
        return nullptr;
    }
    const Base* found = Base::find(begin, end);
    return found != nullptr ? &wrap(*found) : nullptr;
}

Value* Value::demand(const char* begin, const char* end)
{
    // Checked before makeType, so a bad range returns nullptr and leaves the value untouched. An
    // empty range is valid and names the empty key.
    if (begin == nullptr || end < begin) {
        return nullptr;
    }
    makeType(objectValue);
    return &wrap(*Base::demand(begin, end));
}

bool Value::isMember(const char* key) const
{
    return key != nullptr && find(key, key + std::strlen(key)) != nullptr;
}

bool Value::isMember(const String& key) const
{
    return find(key.data(), key.data() + key.size()) != nullptr;
}

bool Value::isMember(const char* begin, const char* end) const
{
    return find(begin, end) != nullptr;
}

void Value::removeMember(const char* key)
{
    // Removal does not convert the type: on something other than an object it does nothing.
    if (key != nullptr && type() == objectValue) {
        Base::removeMember(key);
    }
}

void Value::removeMember(const String& key)
{
    if (type() == objectValue) {
        Base::removeMember(key);
    }
}

bool Value::removeMember(const char* key, Value* removed)
{
    if (key == nullptr) {
        return false;
    }
    return removeMember(key, key + std::strlen(key), removed);
}

bool Value::removeMember(const String& key, Value* removed)
{
    return removeMember(key.data(), key.data() + key.size(), removed);
}

bool Value::removeMember(const char* begin, const char* end, Value* removed)
{
    // On false, removed is left as it was, so callers must look at the result before using it.
    if (type() != objectValue || begin == nullptr || end < begin) {
        return false;
    }
    return Base::removeMember(begin, end, removed);
}

Value::Members Value::getMemberNames() const
{
    if (type() != objectValue) {
        return Members();
    }
    return Base::getMemberNames();
}

// For a scalar or null, jsoncpp returns equal begin and end iterators, so a loop over it runs zero
// times.
Value::const_iterator Value::begin() const
{
    return const_iterator(Base::begin());
}

Value::const_iterator Value::end() const
{
    return const_iterator(Base::end());
}

Value::iterator Value::begin()
{
    return iterator(Base::begin());
}

Value::iterator Value::end()
{
    return iterator(Base::end());
}

// --- comparison

namespace {

// Integers of both kinds share one rank so that they compare by value.
int typeRank(ValueType t)
{
    switch (t) {
    case nullValue:
        return 0;
    case intValue:
    case uintValue:
        return 1;
    // Reals rank apart from integers, so integer 1 and real 1.0 differ and 5 sorts before 1.5. A
    // parsed 5000000000, which the reader makes a real, thus does not equal the same number stored
    // as an integer.
    case realValue:
        return 2;
    case stringValue:
        return 3;
    case booleanValue:
        return 4;
    case arrayValue:
        return 5;
    default:
        return 6;
    }
}

int compareValues(const Base& a, const Base& b);

int compareIntegers(const Base& a, const Base& b)
{
    const bool aNeg = a.type() == intValue && a.asInt64() < 0;
    const bool bNeg = b.type() == intValue && b.asInt64() < 0;
    // Signs are settled first because a negative number has no unsigned form: -1 against an
    // unsigned 5 is decided here.
    if (aNeg != bNeg) {
        return aNeg ? -1 : 1;
    }
    if (aNeg) {
        const Int64 x = a.asInt64();
        const Int64 y = b.asInt64();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Neither is negative now, so both fit UInt64, whichever kind they are stored as.
    const UInt64 x = a.asUInt64();
    const UInt64 y = b.asUInt64();
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Gives -1, 0 or 1. The type rank decides first, then the content, recursing into containers;
// equality is defined as a result of 0.
int compareValues(const Base& a, const Base& b)
{
    const int ra = typeRank(a.type());
    const int rb = typeRank(b.type());
    if (ra != rb) {
        return ra < rb ? -1 : 1;
    }
    switch (a.type()) {
    case nullValue:
        return 0;
    case intValue:
    case uintValue:
        return compareIntegers(a, b);
    case realValue: {
        const double x = a.asDouble();
        const double y = b.asDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case booleanValue: {
        const bool x = a.asBool();
        const bool y = b.asBool();
        return x == y ? 0 : (x ? 1 : -1);
    }
    case stringValue: {
        const char* ab = nullptr;
        const char* ae = nullptr;
        const char* bb = nullptr;
        const char* be = nullptr;
        a.getString(&ab, &ae);
        b.getString(&bb, &be);
        const size_t al = static_cast<size_t>(ae - ab);
        const size_t bl = static_cast<size_t>(be - bb);
        const size_t n = al < bl ? al : bl;
        // Compares the shared length byte by byte, then the shorter string comes first: "ab"
        // before "abc". If getString fails, the pointers stay null and the length is 0, so memcmp
        // is skipped.
        const int c = n != 0 ? std::memcmp(ab, bb, n) : 0;
        if (c != 0) {
            return c < 0 ? -1 : 1;
        }
        return al < bl ? -1 : (al > bl ? 1 : 0);
    }
    case arrayValue: {
        const ArrayIndex n = a.size() < b.size() ? a.size() : b.size();
        for (ArrayIndex i = 0; i < n; ++i) {
            // The first differing element decides, so [2] sorts after [1,9]; length counts when
            // one array is a prefix of the other. Indices never written compare as null.
            const int c = compareValues(a[i], b[i]);
            if (c != 0) {
                return c;
            }
        }
        return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
    }
    default: {
        // jsoncpp iterates members in key order, so walking both objects side by side is enough
        // and insertion order has no effect. At each step the key is compared before the value:
        // {"a":9} sorts before {"b":0}.
        auto ia = a.begin();
        auto ib = b.begin();
        for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
            const char* ka_end = nullptr;
            const char* kb_end = nullptr;
            const char* ka = ia.memberName(&ka_end);
            const char* kb = ib.memberName(&kb_end);
            const size_t al = static_cast<size_t>(ka_end - ka);
            const size_t bl = static_cast<size_t>(kb_end - kb);
            const size_t n = al < bl ? al : bl;
            int c = n != 0 ? std::memcmp(ka, kb, n) : 0;
            if (c == 0 && al != bl) {
                c = al < bl ? -1 : 1;
            }
            if (c != 0) {
                return c < 0 ? -1 : 1;
            }
            c = compareValues(*ia, *ib);
            if (c != 0) {
                return c;
            }
        }
        if (ia == a.end() && ib == b.end()) {
            return 0;
        }
        // All shared members were equal, so the object that ran out first is the smaller.
        return ia == a.end() ? -1 : 1;
    }
    }
}

}  // namespace

int Value::compare(const Value& other) const
{
    return compareValues(*this, other);
}

bool Value::operator==(const Value& other) const
{
    return compareValues(*this, other) == 0;
}

String Value::toFastString() const
{
    std::string out;
    FastWriter::writeSpaced(*this, out);
    out.push_back('\n');
    return out;
}

String Value::toStyledString() const
{
    StyledWriter w;
    return w.write(*this);
}

// --- writers

void appendQuoted(std::string& out, const char* text, size_t length)
{
    static const char kHex[] = "0123456789ABCDEF";
    out.push_back('"');
    // run marks the first byte not yet copied, so plain text is appended in blocks. For a"b, the
    // quote triggers copying a, then the escape, and b follows after the loop.
    const char* run = text;
    const char* end = text + length;
    for (const char* p = text; p != end; ++p) {
        // Unsigned, so bytes from 0x80 up don't look like control bytes and UTF-8 text passes
        // through unchanged.
        const unsigned char c = static_cast<unsigned char>(*p);
        const char* esc = nullptr;
        switch (c) {
        case '"':
            esc = "\\\"";
            break;
        case '\\':
            esc = "\\\\";
            break;
        case '/':
            esc = "\\/";
            break;
        case '\b':
            esc = "\\b";
            break;
        case '\f':
            esc = "\\f";
            break;
        case '\n':
            esc = "\\n";
            break;
        case '\r':
            esc = "\\r";
            break;
        case '\t':
            esc = "\\t";
            break;
        default:
            // Other control bytes go out as \u00XX: written raw they make the
            // document invalid JSON, which standard readers refuse whole.
            if (c >= 0x20) {
                // Continues the for loop, leaving the byte in the pending run.
                continue;
            }
            break;
        }
        out.append(run, p);
        run = p + 1;
        if (esc != nullptr) {
            out.append(esc);
        } else {
            const char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(u, 6);
        }
    }
    out.append(run, end);
    out.push_back('"');
}

namespace {

void appendScalar(const Base& v, std::string& out)
{
    char buf[64];
    switch (v.type()) {
    case nullValue:
        out.append("null");
        break;
    case booleanValue:
        out.append(v.asBool() ? "true" : "false");
        break;
    case intValue: {
        auto r = std::to_chars(buf, buf + sizeof(buf), v.asInt64());
        // to_chars writes no terminating zero, so the end pointer sets the length.
        out.append(buf, r.ptr);
        break;
    }
    case uintValue: {
        auto r = std::to_chars(buf, buf + sizeof(buf), v.asUInt64());
        out.append(buf, r.ptr);
        break;
    }
    case realValue: {
        const double d = v.asDouble();
        // JSON has no notation for infinity or NaN.
        if (!std::isfinite(d)) {
            out.append("null");
            break;
        }
        // The # flag keeps the point and trailing zeros, so a real 5 goes out as 5.000000000000000
        // and is read back as a real, not as an integer.
        const int n = std::snprintf(buf, sizeof(buf), "%#.16g", d);
        out.append(buf, n > 0 ? static_cast<size_t>(n) : 0);
        break;
    }
    case stringValue: {
        const char* b = nullptr;
        const char* e = nullptr;
        if (v.getString(&b, &e)) {
            appendQuoted(out, b, static_cast<size_t>(e - b));
        } else {
            out.append("\"\"");
        }
        break;
    }
    default:
        break;
    }
}

// Spaced output looks like { "a" : [ 1, 2 ] }, tight output like {"a":[1,2]}. The colon is a
// separate argument because the YAML option changes it alone.
template <bool Spaced>
void writeCompact(const Base& v, std::string& out, const char* colon)
{
    switch (v.type()) {
    case arrayValue: {
        // An empty array is "[ " directly followed by " ]".
        out.append(Spaced ? "[ " : "[");
        // Arrays are stored sparsely: indices that were never written are null.
        ArrayIndex next = 0;
        for (auto it = v.begin(); it != v.end(); ++it) {
            const ArrayIndex idx = it.index();
            // Fills the gap before the stored index: with just index 2 set to 7, two nulls are
            // written first, giving [ null, null, 7 ].
            for (; next < idx; ++next) {
                out.append(next == 0 ? "null" : (Spaced ? ", null" : ",null"));
            }
            if (next != 0) {
                out.append(Spaced ? ", " : ",");
            }
            writeCompact<Spaced>(*it, out, colon);
            next = idx + 1;
        }
        out.append(Spaced ? " ]" : "]");
        return;
    }
    case objectValue: {
        out.append(Spaced ? "{ " : "{");
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) {
                out.append(Spaced ? ", " : ",");
            }
            first = false;
            const char* kend = nullptr;
            const char* k = it.memberName(&kend);
            appendQuoted(out, k, static_cast<size_t>(kend - k));
            out.append(colon);
            writeCompact<Spaced>(*it, out, colon);
        }
        out.append(Spaced ? " }" : "}");
        return;
    }
    default:
        appendScalar(v, out);
        return;
    }
}

}  // namespace

void FastWriter::writeSpaced(const ::Json::Value& v, std::string& out)
{
    writeCompact<true>(v, out, " : ");
}

void FastWriter::writeTight(const ::Json::Value& v, std::string& out)
{
    writeCompact<false>(v, out, ":");
}

WriteResult FastWriter::write(const ::Json::Value& root)
{
    std::string text;
    // Applies to a null root; nulls deeper in the tree are still written. The line feed below is
    // added even to the empty text.
    if (m_dropNull && root.type() == nullValue) {
        // an empty text
    } else if (m_tight) {
        writeCompact<false>(root, text, m_yaml ? ": " : ":");
    } else {
        writeCompact<true>(root, text, " : ");
    }
    if (!m_omitLineFeed) {
        text.push_back('\n');
    }
    // The copy must come before the return, which moves text away.
    if (m_out != nullptr) {
        *m_out = text;
    }
    return WriteResult(std::move(text));
}

namespace {

// Empty containers count as scalars, so they don't force an array onto several lines.
bool isScalar(const Base& v)
{
    const ValueType t = v.type();
    return (t != arrayValue && t != objectValue) || v.size() == 0;
}

// The caller has already placed the cursor, so the first line gets no indent; indent is used for
// the closing bracket, and children get three spaces more.
void writeStyled(const Base& v, std::string& out, const std::string& indent)
{
    const ValueType t = v.type();
    if (isScalar(v)) {
        if (t == arrayValue) {
            out.append("[]");
        } else if (t == objectValue) {
            out.append("{}");
        } else {
            appendScalar(v, out);
        }
        return;
    }
    const std::string inner = indent + "   ";
    if (t == arrayValue) {
        // Short arrays of scalars stay on one line.
        bool allScalar = true;
        for (ArrayIndex i = 0; i < v.size() && allScalar; ++i) {
            allScalar = isScalar(v[i]);
        }
        if (allScalar) {
            std::string line;
            FastWriter::writeSpaced(v, line);
            // The limit counts bytes including the indent, but not a key in front: with an indent
            // of 6, a line of 68 still fits and one of 69 is broken up.
            if (line.size() + indent.size() <= 74) {
                out.append(line);
                return;
            }
        }
        out.append("[\n");
        for (ArrayIndex i = 0; i < v.size(); ++i) {
            out.append(inner);
            writeStyled(v[i], out, inner);
            out.append(i + 1 < v.size() ? ",\n" : "\n");
        }
        out.append(indent);
        out.push_back(']');
        return;
    }
    out.append("{\n");
    // Counts down the members, since the iterator alone does not tell which is last and must go
    // without a comma.
    ArrayIndex left = v.size();
    for (auto it = v.begin(); it != v.end(); ++it) {
        out.append(inner);
        const char* kend = nullptr;
        const char* k = it.memberName(&kend);
        appendQuoted(out, k, static_cast<size_t>(kend - k));
        out.append(" : ");
        writeStyled(*it, out, inner);
        out.append(--left != 0 ? ",\n" : "\n");
    }
    out.append(indent);
    out.push_back('}');
}

}  // namespace

std::string StyledWriter::write(const ::Json::Value& root)
{
    std::string out;
    writeStyled(root, out, std::string());
    out.push_back('\n');
    return out;
}

// --- reader

namespace {

// Every thread's readers, listed while they exist. A detached thread that
// is still ending when the process exits frees its readers as it ends; the
// leak checker at the exit took them for lost while the thread's own storage
// no longer counted. Listed here, they stay reachable until freed.
struct ThreadReaders {
    std::mutex mutex;
    std::unordered_set<const ::Json::CharReader*> live;
};
ThreadReaders& threadReaders()
{
    static ThreadReaders* readers = new ThreadReaders;  // never destroyed: threads may end after the exit's destructors
    return *readers;
}
// Runs when a thread's storage is torn down, so a reader leaves the shared list along with its
// thread.
struct ListedReaderDelete {
    void operator()(::Json::CharReader* reader) const
    {
        delete reader;  // still listed while it goes
        ThreadReaders& all = threadReaders();
        std::lock_guard<std::mutex> lock(all.mutex);
        all.live.erase(reader);
    }
};

// One configured jsoncpp reader per thread and comment mode: building one
// costs more than parsing a short reply.
::Json::CharReader& threadReader(bool collectComments)
{
    // Slot 0 ignores comments, slot 1 collects them. The returned reference belongs to the calling
    // thread and must not be handed to another.
    thread_local std::unique_ptr<::Json::CharReader, ListedReaderDelete> readers[2];
    std::unique_ptr<::Json::CharReader, ListedReaderDelete>& r = readers[collectComments ? 1 : 0];
    // Options are fixed when a slot is first filled; later calls reuse the reader as it is.
    if (!r) {
        ::Json::CharReaderBuilder builder;
        builder["collectComments"] = collectComments;
        builder["allowComments"] = true;
        builder["allowTrailingCommas"] = false;
        // A bare scalar such as 5 is accepted as a whole document.
        builder["strictRoot"] = false;
        builder["allowDroppedNullPlaceholders"] = false;
        builder["allowNumericKeys"] = false;
        builder["allowSingleQuotes"] = false;
        builder["stackLimit"] = 1000;
        // Text after the first complete value is ignored, so {"a":1} followed by other characters
        // still parses.
        builder["failIfExtra"] = false;
        // With a repeated key the last one wins: {"a":1,"a":2} yields 2.
        builder["rejectDupKeys"] = false;
        builder["allowSpecialFloats"] = false;
        r.reset(builder.newCharReader());
        ThreadReaders& all = threadReaders();
        std::lock_guard<std::mutex> lock(all.mutex);
        // The list is shared by all threads, hence the lock; parsing itself needs none, as each
        // reader stays in its thread.
        all.live.insert(r.get());
    }
    return *r;
}

// The reader's number kinds: integers that fit 32 bits (signed, or unsigned
// up to 4294967295) stay integers, the others become reals. An integer whose
// magnitude is beyond 2^53 stays an integer: a real would not hold its digits
// (9007199254740993 would read as ...992), so the device's number would be
// corrupted.
void realsBeyond32Bits(::Json::Value& v)
{
    constexpr Int64 kExact = Int64{1} << 53;
    switch (v.type()) {
    case ::Json::intValue: {
        const Int64 x = v.asInt64();
        // So 4294967295 stays an integer, while 4294967296 and -2147483649 become reals.
        const bool fits = x >= std::numeric_limits<Int>::min() && x <= static_cast<Int64>(std::numeric_limits<UInt>::max());
        if (!fits && x >= -kExact && x <= kExact) v = ::Json::Value(static_cast<double>(x));
        break;
    }
    case ::Json::uintValue:
        // Above the signed 64-bit range: always beyond 2^53.
        break;
    case ::Json::arrayValue:
    case ::Json::objectValue:
        // Iterates by reference so that children are changed in place. The depth of this recursion
        // is bounded by the reader's stackLimit.
        for (::Json::Value& child : v) realsBeyond32Bits(child);
        break;
    default:
        break;
    }
}

}  // namespace

// On failure root is null and the error text is not empty; on success the old content of root has
// been replaced.
bool Reader::parse(const char* beginDoc, const char* endDoc, ::Json::Value& root, bool collectComments)
{
    m_errors.clear();
    if (beginDoc == nullptr || endDoc == nullptr || endDoc < beginDoc) {
        m_errors = "no text";
        root = ::Json::Value();
        return false;
    }
    bool ok = false;
    try {
        ok = threadReader(collectComments).parse(beginDoc, endDoc, &root, &m_errors);
    } catch (const std::exception& e) {
        // jsoncpp throws when the nesting goes past its stack limit.
        m_errors = e.what();
        ok = false;
    }
    if (!ok) {
        if (m_errors.empty()) {
            m_errors = "not JSON";
        }
        // jsoncpp may have filled part of the tree before it failed, so that is dropped.
        root = ::Json::Value();
        return false;
    }
    // Must follow a successful parse, as this is where the integer and real kinds that callers see
    // are settled.
    realsBeyond32Bits(root);
    return true;
}

bool Reader::parse(const std::string& document, ::Json::Value& root, bool collectComments)
{
    return parse(document.data(), document.data() + document.size(), root, collectComments);
}

bool Reader::parse(std::istream& is, ::Json::Value& root, bool collectComments)
{
    // Reads the stream to its end, even past the first JSON value. The extra parentheses keep this
    // from being taken for a function declaration.
    std::string text((std::istreambuf_iterator<char>(is)), std::istreambuf_iterator<char>());
    return parse(text, root, collectComments);
}

}  // namespace Json

void dump(const Json::Value* value)
{
    if (value == nullptr) {
        return;
    }
    Json::StyledWriter w;
    const std::string text = w.write(*value);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Pushes the text out at once, as stdout may be buffered.
    std::fflush(stdout);
}

}  // namespace NetSDK
