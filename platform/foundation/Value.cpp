/*
 * Converts, looks up, edits and compares the values that the variant holds. Conversions switch on
 * kind() and answer 0, false or an empty text for kinds they cannot read. Lookups that miss return
 * one shared nil by reference, so a chain such as a["x"]["y"] needs no checks on the way. Equality
 * and describe() build on these and recurse into containers.
 */
#include "platform/foundation/Value.h"

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace talvo::platform::foundation {

namespace {

const Value& nilValue()
{
    static const Value nil;
    return nil;
}

// A text of blanks alone gives s.size(). The cast matters: std::isspace is undefined for a
// negative char, which a UTF-8 byte can be.
size_t skipBlanks(const std::string& s)
{
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

int64_t textInteger(const std::string& s)
{
    size_t i = skipBlanks(s);
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t v = 0;
    for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
        int d = s[i] - '0';
        // Tested before multiplying, so v cannot overflow: at 922337203685477580 a further 7 still
        // fits and gives INT64_MAX, while an 8 stops here and the result is clamped by sign.
        if (v > (INT64_MAX - d) / 10) return negative ? INT64_MIN : INT64_MAX;
        v = v * 10 + d;
    }
    return negative ? -v : v;
}

// "-007" is true through its 7, while "0.5" is false because the scan stops at the point.
bool textBoolean(const std::string& s)
{
    size_t i = skipBlanks(s);
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    if (i >= s.size()) return false;
    char c = s[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

}  // namespace

Value Value::null()
{
    Value v;
    v.m_v = NullTag{};
    return v;
}

Value Value::dictionary(std::initializer_list<std::pair<const char*, Value>> items)
{
    Value v{Dictionary{}};
    // set() applies its rules here: a nil item adds no member, and a repeated key replaces the
    // earlier item in its place.
    for (const auto& [k, item] : items) v.set(k, item);
    return v;
}

const void* Value::objectIdentity() const
{
    const auto* o = std::get_if<ObjectRef>(&m_v);
    return o ? o->ptr.get() : nullptr;
}

int64_t Value::intValue() const
{
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(m_v) ? 1 : 0;
    case Kind::Integer: return std::get<int64_t>(m_v);
    case Kind::Real: {
        double d = std::get<double>(m_v);
        // NaN would fail both comparisons below, and casting it or an out-of-range double to an
        // integer is undefined. The limits lie just under 2^63, about 9.22e18, so the few doubles
        // between are clamped too.
        if (std::isnan(d)) return 0;
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<int64_t>(d);
    }
    case Kind::String: return textInteger(std::get<std::string>(m_v));
    default: return 0;
    }
}

bool Value::boolValue() const
{
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(m_v);
    case Kind::Integer: return std::get<int64_t>(m_v) != 0;
    case Kind::Real: return std::get<double>(m_v) != 0;
    case Kind::String: return textBoolean(std::get<std::string>(m_v));
    default: return false;
    }
}

double Value::doubleValue() const
{
    switch (kind()) {
    case Kind::Boolean: return std::get<bool>(m_v) ? 1 : 0;
    case Kind::Integer: return static_cast<double>(std::get<int64_t>(m_v));
    case Kind::Real: return std::get<double>(m_v);
    case Kind::String: {
        const std::string& s = std::get<std::string>(m_v);
        // strtod gives 0 when no number leads the text. It also takes forms that intValue() does
        // not: "0x10" is 16 here and 0 there.
        return std::strtod(s.c_str() + skipBlanks(s), nullptr);
    }
    default: return 0;
    }
}

std::string Value::stringValue() const
{
    char buf[64];
    switch (kind()) {
    case Kind::String: return std::get<std::string>(m_v);
    case Kind::Boolean: return std::get<bool>(m_v) ? "1" : "0";
    case Kind::Integer: std::snprintf(buf, sizeof buf, "%" PRId64, std::get<int64_t>(m_v)); return buf;
    // Seventeen significant digits read back as the same double; 0.1 becomes
    // "0.10000000000000001".
    case Kind::Real: std::snprintf(buf, sizeof buf, "%.17g", std::get<double>(m_v)); return buf;
    default: return {};
    }
}

const Value& Value::operator[](std::string_view key) const
{
    if (const auto* d = dictItems())
        for (const auto& [k, v] : *d)
            if (k == key) return v;
    return nilValue();
}

const Value& Value::operator[](size_t index) const
{
    if (const auto* a = arrayItems())
        if (index < a->size()) return (*a)[index];
    return nilValue();
}

bool Value::has(std::string_view key) const
{
    if (const auto* d = dictItems())
        for (const auto& item : *d)
            if (item.first == key) return true;
    return false;
}

void Value::set(std::string_view key, Value v)
{
    // This comes before the nil check on v, so even setting nil on a nil value leaves an empty
    // dictionary.
    if (isNil()) m_v = Dictionary{};
    auto* d = dictItems();
    if (!d) return;
    for (auto it = d->begin(); it != d->end(); ++it) {
        if (it->first == key) {
            if (v.isNil())
                d->erase(it);
            else
                it->second = std::move(v);
            return;
        }
    }
    if (!v.isNil()) d->emplace_back(std::string(key), std::move(v));
}

// Unlike set(), this stores a nil item. A value that is neither nil nor an array stays unchanged.
void Value::append(Value v)
{
    if (isNil()) m_v = Array{};
    if (auto* a = arrayItems()) a->push_back(std::move(v));
}

size_t Value::count() const
{
    if (const auto* a = arrayItems()) return a->size();
    if (const auto* d = dictItems()) return d->size();
    return 0;
}

bool operator==(const Value& a, const Value& b)
{
    // Numbers compare across kinds, so true equals 1 and 1.0. With a Real on either side integers
    // pass through double, and beyond 2^53 neighbours can compare equal.
    if (a.isNumber() && b.isNumber()) {
        if (a.kind() == Value::Kind::Real || b.kind() == Value::Kind::Real) return a.doubleValue() == b.doubleValue();
        return a.intValue() == b.intValue();
    }
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case Value::Kind::Object: return a.objectIdentity() == b.objectIdentity();
    case Value::Kind::Dictionary: {
        const auto& x = *a.dictItems();
        const auto& y = *b.dictItems();
        if (x.size() != y.size()) return false;
        // Order does not matter. Equal sizes and unique keys make one direction enough, and has()
        // keeps a missing key from matching a member that holds nil.
        for (const auto& [k, v] : x)
            if (!b.has(k) || !(b[k] == v)) return false;
        return true;
    }
    default: return a.m_v == b.m_v;
    }
}

std::string Value::describe() const
{
    switch (kind()) {
    case Kind::Nil: return "nil";
    case Kind::Null: return "<null>";
    case Kind::String: return "\"" + *string() + "\"";
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Real: return stringValue();
    case Kind::Data: return "<" + std::to_string(data()->size()) + " bytes>";
    case Kind::Date: return "date(" + std::to_string(date()->since1970) + ")";
    case Kind::Uid: return "uid(" + std::to_string(uid()->index) + ")";
    case Kind::Object: return "object";
    case Kind::Array: {
        std::string s = "(";
        for (size_t i = 0; i < count(); ++i) s += (i ? ", " : "") + (*this)[i].describe();
        return s + ")";
    }
    case Kind::Dictionary: {
        std::string s = "{";
        bool first = true;
        for (const auto& [k, v] : *dictItems()) {
            s += (first ? "" : ", ") + k + " = " + v.describe();
            first = false;
        }
        return s + "}";
    }
    }
    return {};
}

}  // namespace talvo::platform::foundation
