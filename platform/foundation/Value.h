// The layer's one value type: what a property list, a keyed archive, a JSON
// text, a notification's object and user information, launch options and a
// push payload carry. It stands in for the platform's object graph of
// strings, numbers, data, dates, arrays and dictionaries; any other object
// travels as an opaque reference (compared by identity).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace talvo::platform::foundation {

using Bytes = std::vector<uint8_t>;

// A point in time: seconds since 1970-01-01 00:00:00 UTC.
struct Date {
    double since1970 = 0;

    // Seconds between 1970 and the platform's reference date 2001-01-01 UTC,
    // the epoch of dates inside property lists and archives.
    static constexpr double kReferenceOffset = 978307200.0;
    // The platform's distant past and future: far enough to never be reached.
    static constexpr double kDistantSeconds = 63113904000.0;

    static Date distantPast() { return {kReferenceOffset - kDistantSeconds}; }
    static Date distantFuture() { return {kReferenceOffset + kDistantSeconds}; }
    static Date fromReference(double sinceReference) { return {sinceReference + kReferenceOffset}; }
    double sinceReference() const { return since1970 - kReferenceOffset; }
    bool isDistantPast() const { return since1970 <= distantPast().since1970; }
    bool isDistantFuture() const { return since1970 >= distantFuture().since1970; }
    Date after(double seconds) const { return {since1970 + seconds}; }

    friend auto operator<=>(const Date&, const Date&) = default;
};

// The unique-object reference of a keyed archive; appears only in the
// property list that carries an archive.
struct Uid {
    uint64_t index = 0;
    friend bool operator==(const Uid&, const Uid&) = default;
};

class Value {
public:
    enum class Kind { Nil, Null, Boolean, Integer, Real, String, Data, Date, Uid, Array, Dictionary, Object };

    using Array = std::vector<Value>;
    // Insertion order is kept (files and texts are written in that order);
    // keys are unique.
    using Dictionary = std::vector<std::pair<std::string, Value>>;

    Value() = default;  // nil
    Value(bool b) : m_v(b) {}
    Value(int i) : m_v(int64_t{i}) {}
    Value(long i) : m_v(int64_t{i}) {}
    Value(long long i) : m_v(int64_t{i}) {}
    Value(unsigned u) : m_v(int64_t{u}) {}
    Value(unsigned long u) : m_v(static_cast<int64_t>(u)) {}
    Value(unsigned long long u) : m_v(static_cast<int64_t>(u)) {}
    Value(double d) : m_v(d) {}
    Value(const char* s) : m_v(std::string(s)) {}
    Value(std::string s) : m_v(std::move(s)) {}
    Value(std::string_view s) : m_v(std::string(s)) {}
    Value(Bytes b) : m_v(std::move(b)) {}
    Value(foundation::Date d) : m_v(d) {}
    Value(foundation::Uid u) : m_v(u) {}
    Value(Array a) : m_v(std::move(a)) {}
    Value(Dictionary d) : m_v(std::move(d)) {}

    // The platform's null object (an explicit placeholder inside a
    // container), as opposed to nil (no object at all).
    static Value null();
    static Value array(std::initializer_list<Value> items = {}) { return Value(Array(items)); }
    static Value dictionary(std::initializer_list<std::pair<const char*, Value>> items = {});

    // An opaque object; identity decides equality.
    template <class T>
    static Value object(std::shared_ptr<T> p)
    {
        Value v;
        v.m_v = ObjectRef{std::shared_ptr<const void>(std::move(p)), &typeid(T)};
        return v;
    }
    template <class T>
    std::shared_ptr<T> objectAs() const
    {
        const auto* o = std::get_if<ObjectRef>(&m_v);
        if (!o || *o->type != typeid(T)) return nullptr;
        return std::const_pointer_cast<T>(std::static_pointer_cast<const T>(o->ptr));
    }
    const void* objectIdentity() const;

    Kind kind() const { return static_cast<Kind>(m_v.index()); }
    bool isNil() const { return kind() == Kind::Nil; }
    bool isNull() const { return kind() == Kind::Null; }
    bool isNumber() const { return kind() == Kind::Boolean || kind() == Kind::Integer || kind() == Kind::Real; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }

    // Conversions the way the platform's numbers and strings answer them:
    // a number or a decimal text read the same. A text reads as an integer
    // from its leading white space, sign and digits (0 when there are none),
    // as a boolean true when its first non-blank character after an optional
    // sign and leading zeros is Y, y, T, t or a digit 1 to 9.
    int64_t intValue() const;
    bool boolValue() const;
    double doubleValue() const;
    // Strings as they are; numbers as decimal text (booleans "1" or "0").
    std::string stringValue() const;

    // Typed access; nullptr when the value is of another kind.
    const std::string* string() const { return std::get_if<std::string>(&m_v); }
    const Bytes* data() const { return std::get_if<Bytes>(&m_v); }
    const foundation::Date* date() const { return std::get_if<foundation::Date>(&m_v); }
    const foundation::Uid* uid() const { return std::get_if<foundation::Uid>(&m_v); }
    const Array* arrayItems() const { return std::get_if<Array>(&m_v); }
    Array* arrayItems() { return std::get_if<Array>(&m_v); }
    const Dictionary* dictItems() const { return std::get_if<Dictionary>(&m_v); }
    Dictionary* dictItems() { return std::get_if<Dictionary>(&m_v); }

    // Dictionary member by key; nil when absent or not a dictionary.
    const Value& operator[](std::string_view key) const;
    // Array item; nil when out of range or not an array.
    const Value& operator[](size_t index) const;
    bool has(std::string_view key) const;
    // Sets (replacing) a dictionary member; a nil value removes it. Turns a
    // nil value into a dictionary first.
    void set(std::string_view key, Value v);
    // Appends to an array (turning nil into an array first).
    void append(Value v);
    size_t count() const;

    friend bool operator==(const Value& a, const Value& b);

    // A short text for logs and test messages.
    std::string describe() const;

private:
    struct NullTag {
        friend bool operator==(const NullTag&, const NullTag&) = default;
    };
    struct ObjectRef {
        std::shared_ptr<const void> ptr;
        const std::type_info* type = nullptr;
        friend bool operator==(const ObjectRef& a, const ObjectRef& b) { return a.ptr == b.ptr; }
    };
    std::variant<std::monostate, NullTag, bool, int64_t, double, std::string, Bytes, foundation::Date,
                 foundation::Uid, Array, Dictionary, ObjectRef>
        m_v;
};

}  // namespace talvo::platform::foundation
