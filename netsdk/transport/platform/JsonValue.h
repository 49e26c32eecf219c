// The SDK's JSON value, reader and writers (NetSDK::Json).
//
// jsoncpp stores the values and parses the text; this layer changes how values
// are read and written so that the request objects can read any device answer
// without checks and without exceptions, and writes text in the SDK's own
// forms. Value derives from ::Json::Value and adds no data, so every node of a
// jsoncpp tree can be handled as a Value, and a Value can be passed wherever a
// ::Json::Value is expected (jsoncpp's own CharReader, for example).
//
// Rules of Value (they differ from plain jsoncpp where marked *):
//
// Reading never fails and never throws.
//  * const member access by name (operator[], get, find, isMember) on a value
//    that is not an object, or for a missing member, gives the shared null
//    value (false, nullptr, the default); nothing is inserted.
//  * const element access by index (operator[], subscript, get) on a value
//    that is not an array, with a negative index or for a missing element,
//    gives the shared null value.
//  * getMemberNames() of anything but an object is empty; size() is the number
//    of members of an object, the last index + 1 of an array, 0 otherwise.
//
// Writing turns a value into the container it is used as.
//  * non-const member access by name (operator[], demand) replaces a value that
//    is neither null nor an object by an empty object (its content is lost);
//    a missing member is inserted as null.
//  * non-const element access (operator[](index), subscript, append, resize,
//    insert) replaces a value that is neither null nor an array by an empty
//    array; a missing element is inserted as null, so size() becomes at least
//    index + 1. A negative index writes into a scratch value that belongs to
//    no tree (nothing changes). A null key pointer reads as null and writes into
//    the scratch value too.
//  * clear() empties arrays and objects and leaves any other value as it is;
//    removeMember() on a value that is not an object does nothing.
//
// Types.
//  * isNull, isBool, isString, isDouble (a real number only) and isIntegral
//    (a signed or unsigned integer) test the stored type exactly.
//  * Integers are signed or unsigned. Negative numbers and non-negative ones up
//    to 2147483647 read from text are signed, larger ones unsigned while they
//    fit 32 bits (whatever jsoncpp keeps internally), and integers of the text
//    beyond 32 bits are read as reals; a Value made from an unsigned C++ number
//    is unsigned. isInt() is true only for a signed integer in the 32-bit
//    range, isUInt() only for an unsigned one up to 4294967295 (so an unsigned
//    5 is not isInt, 2147483648 read from text is isUInt, and 7.0 is neither).
//    An integer of the text whose magnitude is beyond 2^53 stays an integer:
//    a real would lose its last digits. isInt64()/isUInt64() are true for any
//    integer that fits the 64-bit signed / unsigned range.
//  * isArray() and isObject() are also true for a null value (a missing member
//    reads as an empty container). Use type() for the exact kind.
//
// Conversions (never throw; a value that does not convert gives 0, false or
// the empty text):
//  * asInt(): signed integers in the 32-bit range as they are; unsigned values
//    up to 2147483647 as they are; reals in the 32-bit range truncated toward
//    zero; true 1, false 0; everything else (out of range, NaN, text, null,
//    containers) 0.
//  * asUInt(): non-negative integers up to 4294967295; reals in 0..4294967295
//    truncated; true 1, false 0; everything else (negative numbers included) 0.
//  * asInt64()/asUInt64() (= asLargestInt/asLargestUInt): the same rules for
//    64-bit ranges.
//  * asDouble(): numbers converted; true 1.0, false 0.0; anything else 0.0.
//    asFloat() and asfloat(): asDouble() narrowed to float.
//  * asBool(): numbers non-zero; texts non-empty; arrays and objects non-empty;
//    null false.
//  * asString(): texts as they are; booleans "true" and "false"; anything else
//    (numbers included) the empty text. asCString(): the text of a text value
//    (stays valid while the value is unchanged), "" for anything else.
//  * Value(const char*) with a null pointer makes the empty text.
//
// Comparison: values compare by type and content, except that signed and
// unsigned integers compare by numeric value (so an unsigned 5 equals a signed
// 5 and sorts beside it). Arrays and objects compare element by element with
// the same rule.
//
// Writers.
//  * FastWriter (the text that goes to devices), default form:
//      null, true, false; integers in decimal; reals as printf "%#.16g" (0.5 is
//      0.5000000000000000); non-finite reals as null;
//      strings in double quotes with \b \t \n \f \r \" \/ \\ escaped, other
//      control characters below 0x20 as \u00XX, every other byte (UTF-8
//      sequences included) passed through unchanged;
//      arrays "[ a, b ]" ("[  ]" when empty), objects "{ "k" : v, "l" : w }"
//      ("{  }" when empty), members in ascending byte order of their names;
//      the text ends with one line feed.
//    setTight(true) writes the same without spaces: [a,b] and {"k":v}.
//    omitEndingLineFeed() drops the final line feed; dropNullPlaceholders()
//    writes an empty text for a null value (as jsoncpp does).
//  * StyledWriter: the same scalars, containers indented by three spaces, one
//    member or element per line; short arrays of scalars on one line.
//  * Reader: parses with jsoncpp (comments allowed, any value at the root,
//    text after the root value ignored, nesting deeper than 1000 refused);
//    returns false for text that is not JSON and leaves the root null.
#pragma once

#include <json/json.h>

#include <cstdint>
#include <iosfwd>
#include <iterator>
#include <string>
#include <vector>

namespace NetSDK {
namespace Json {

using ::Json::ValueType;
using ::Json::nullValue;
using ::Json::intValue;
using ::Json::uintValue;
using ::Json::realValue;
using ::Json::stringValue;
using ::Json::booleanValue;
using ::Json::arrayValue;
using ::Json::objectValue;
using ::Json::Int;
using ::Json::UInt;
using ::Json::Int64;
using ::Json::UInt64;
using ::Json::LargestInt;
using ::Json::LargestUInt;
using ::Json::ArrayIndex;
using ::Json::String;
using ::Json::StaticString;
using ::Json::CharReader;
using ::Json::CharReaderBuilder;
using ::Json::StreamWriter;
using ::Json::StreamWriterBuilder;
using ::Json::CommentPlacement;

class ValueIterator;
class ValueConstIterator;

class Value : public ::Json::Value {
public:
    using Base = ::Json::Value;
    using iterator = ValueIterator;
    using const_iterator = ValueConstIterator;

    Value(ValueType type = nullValue) : Base(type) {}
    Value(Int value) : Base(value) {}
    Value(UInt value) : Base(value) {}
    Value(Int64 value) : Base(value) {}
    Value(UInt64 value) : Base(value) {}
    Value(double value) : Base(value) {}
    Value(const char* value) : Base(value != nullptr ? value : "") {}
    Value(const char* begin, const char* end) : Base(begin, end) {}
    Value(const StaticString& value) : Base(value) {}
    Value(const String& value) : Base(value) {}
    Value(bool value) : Base(value) {}
    Value(std::nullptr_t) = delete;
    Value(const Base& other) : Base(other) {}
    Value(Base&& other) noexcept : Base(std::move(other)) {}
    Value(const Value& other) = default;
    Value(Value&& other) noexcept = default;
    ~Value() = default;

    // One assignment for every source (values, texts, numbers, jsoncpp values).
    Value& operator=(Value other) noexcept
    {
        Base::swap(other);
        return *this;
    }

    // The shared null value that reading returns for anything missing.
    static const Value& nullSingleton();
    static const Value& null;

    // A jsoncpp node viewed as a Value (Value adds no data to it).
    static Value& wrap(Base& v) { return static_cast<Value&>(v); }
    static const Value& wrap(const Base& v) { return static_cast<const Value&>(v); }

    // --- types
    bool isNull() const { return type() == nullValue; }
    bool isBool() const { return type() == booleanValue; }
    bool isInt() const;
    bool isUInt() const;
    bool isInt64() const;
    bool isUInt64() const;
    bool isIntegral() const { return type() == intValue || type() == uintValue; }
    bool isDouble() const { return type() == realValue; }
    bool isNumeric() const { return isIntegral() || type() == realValue; }
    bool isString() const { return type() == stringValue; }
    bool isArray() const { return type() == arrayValue || type() == nullValue; }
    bool isObject() const { return type() == objectValue || type() == nullValue; }

    // --- conversions
    Int asInt() const;
    UInt asUInt() const;
    Int64 asInt64() const;
    UInt64 asUInt64() const;
    LargestInt asLargestInt() const { return asInt64(); }
    LargestUInt asLargestUInt() const { return asUInt64(); }
    double asDouble() const;
    float asFloat() const { return static_cast<float>(asDouble()); }
    float asfloat() const { return asFloat(); }
    bool asBool() const;
    String asString() const;
    const char* asCString() const;
    template <typename T>
    T as() const;
    template <typename T>
    bool is() const;

    // --- containers
    void clear();
    void resize(ArrayIndex newSize);

    Value& operator[](ArrayIndex index);
    Value& operator[](int index);
    const Value& operator[](ArrayIndex index) const;
    const Value& operator[](int index) const;
    Value& subscript(int index) { return (*this)[index]; }
    const Value& subscript(int index) const { return (*this)[index]; }
    Value get(ArrayIndex index, const Value& defaultValue) const;
    Value& append(const Value& value);
    Value& append(Value&& value);
    bool insert(ArrayIndex index, const Value& newValue);

    Value& operator[](const char* key);
    const Value& operator[](const char* key) const;
    Value& operator[](const String& key);
    const Value& operator[](const String& key) const;
    Value& operator[](const StaticString& key);
    Value get(const char* key, const Value& defaultValue) const;
    Value get(const char* begin, const char* end, const Value& defaultValue) const;
    Value get(const String& key, const Value& defaultValue) const;
    const Value* find(const char* begin, const char* end) const;
    Value* demand(const char* begin, const char* end);
    bool isMember(const char* key) const;
    bool isMember(const String& key) const;
    bool isMember(const char* begin, const char* end) const;
    void removeMember(const char* key);
    void removeMember(const String& key);
    bool removeMember(const char* key, Value* removed);
    bool removeMember(const String& key, Value* removed);
    bool removeMember(const char* begin, const char* end, Value* removed);
    Members getMemberNames() const;

    const_iterator begin() const;
    const_iterator end() const;
    iterator begin();
    iterator end();

    // --- comparison (signed and unsigned integers compare by value)
    int compare(const Value& other) const;
    bool operator<(const Value& other) const { return compare(other) < 0; }
    bool operator<=(const Value& other) const { return compare(other) <= 0; }
    bool operator>(const Value& other) const { return compare(other) > 0; }
    bool operator>=(const Value& other) const { return compare(other) >= 0; }
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // --- text
    // The value in the FastWriter's default form, with its final line feed.
    String toFastString() const;
    String toStyledString() const;

private:
    void makeType(ValueType t);
    static Value& scratch();
};

static_assert(sizeof(Value) == sizeof(::Json::Value), "Value must add no data to jsoncpp's value");

template <> inline bool Value::as<bool>() const { return asBool(); }
template <> inline Int Value::as<Int>() const { return asInt(); }
template <> inline UInt Value::as<UInt>() const { return asUInt(); }
template <> inline Int64 Value::as<Int64>() const { return asInt64(); }
template <> inline UInt64 Value::as<UInt64>() const { return asUInt64(); }
template <> inline double Value::as<double>() const { return asDouble(); }
template <> inline float Value::as<float>() const { return asFloat(); }
template <> inline String Value::as<String>() const { return asString(); }
template <> inline const char* Value::as<const char*>() const { return asCString(); }
template <> inline bool Value::is<bool>() const { return isBool(); }
template <> inline bool Value::is<Int>() const { return isInt(); }
template <> inline bool Value::is<UInt>() const { return isUInt(); }
template <> inline bool Value::is<Int64>() const { return isInt64(); }
template <> inline bool Value::is<UInt64>() const { return isUInt64(); }
template <> inline bool Value::is<double>() const { return isDouble(); }
template <> inline bool Value::is<String>() const { return isString(); }

// Iterators over the members of an object or the elements of an array that
// hand out Values; key(), name() and index() as in jsoncpp.
class ValueConstIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = const Value;
    using difference_type = std::ptrdiff_t;
    using pointer = const Value*;
    using reference = const Value&;

    ValueConstIterator() = default;
    explicit ValueConstIterator(const ::Json::ValueConstIterator& it) : m_it(it) {}
    ValueConstIterator(const ValueIterator& it);

    reference operator*() const { return Value::wrap(*m_it); }
    pointer operator->() const { return &Value::wrap(*m_it); }
    ValueConstIterator& operator++()
    {
        ++m_it;
        return *this;
    }
    ValueConstIterator operator++(int)
    {
        ValueConstIterator old(*this);
        ++m_it;
        return old;
    }
    ValueConstIterator& operator--()
    {
        --m_it;
        return *this;
    }
    bool operator==(const ValueConstIterator& other) const { return m_it == other.m_it; }
    bool operator!=(const ValueConstIterator& other) const { return m_it != other.m_it; }
    Value key() const { return Value(m_it.key()); }
    ArrayIndex index() const { return m_it.index(); }
    String name() const { return m_it.name(); }
    const char* memberName(const char** end) const { return m_it.memberName(end); }

private:
    ::Json::ValueConstIterator m_it;
};

class ValueIterator {
public:
    using iterator_category = std::bidirectional_iterator_tag;
    using value_type = Value;
    using difference_type = std::ptrdiff_t;
    using pointer = Value*;
    using reference = Value&;

    ValueIterator() = default;
    explicit ValueIterator(const ::Json::ValueIterator& it) : m_it(it) {}

    reference operator*() const { return Value::wrap(*m_it); }
    pointer operator->() const { return &Value::wrap(*m_it); }
    ValueIterator& operator++()
    {
        ++m_it;
        return *this;
    }
    ValueIterator operator++(int)
    {
        ValueIterator old(*this);
        ++m_it;
        return old;
    }
    ValueIterator& operator--()
    {
        --m_it;
        return *this;
    }
    bool operator==(const ValueIterator& other) const { return m_it == other.m_it; }
    bool operator!=(const ValueIterator& other) const { return m_it != other.m_it; }
    Value key() const { return Value(m_it.key()); }
    ArrayIndex index() const { return m_it.index(); }
    String name() const { return m_it.name(); }
    const char* memberName(const char** end) const { return m_it.memberName(end); }
    const ::Json::ValueIterator& base() const { return m_it; }

private:
    ::Json::ValueIterator m_it;
};

inline ValueConstIterator::ValueConstIterator(const ValueIterator& it) : m_it(it.base()) {}

// Result of FastWriter::write: the text, which also tests true (the writer
// always succeeds), so both `std::string s = w.write(v)` and `if (w.write(v))`
// read naturally.
class WriteResult : public std::string {
public:
    WriteResult() = default;
    explicit WriteResult(std::string text) : std::string(std::move(text)) {}
    explicit operator bool() const { return true; }
};

class FastWriter {
public:
    // Returns the text from write().
    FastWriter() = default;
    // Also stores the text of every write() into out (replacing its content).
    explicit FastWriter(std::string& out) : m_out(&out) {}

    void setTight(bool tight) { m_tight = tight; }
    void enableYAMLCompatibility() { m_yaml = true; }
    void dropNullPlaceholders() { m_dropNull = true; }
    void omitEndingLineFeed() { m_omitLineFeed = true; }

    WriteResult write(const ::Json::Value& root);

    // Appends the text of v (no final line feed) to out.
    static void writeSpaced(const ::Json::Value& v, std::string& out);
    static void writeTight(const ::Json::Value& v, std::string& out);

private:
    std::string* m_out = nullptr;
    bool m_tight = false;
    bool m_yaml = false;
    bool m_dropNull = false;
    bool m_omitLineFeed = false;
};

class StyledWriter {
public:
    std::string write(const ::Json::Value& root);
};

class Reader {
public:
    bool parse(const std::string& document, ::Json::Value& root, bool collectComments = true);
    bool parse(const char* beginDoc, const char* endDoc, ::Json::Value& root, bool collectComments = true);
    bool parse(std::istream& is, ::Json::Value& root, bool collectComments = true);
    std::string getFormattedErrorMessages() const { return m_errors; }
    std::string getFormatedErrorMessages() const { return m_errors; }
    bool good() const { return m_errors.empty(); }

private:
    std::string m_errors;
};

// Appends a JSON string literal of the bytes [text, text + length) in the
// writers' escaping to out.
void appendQuoted(std::string& out, const char* text, size_t length);

}  // namespace Json

// Debugging aid: writes the value in the styled form to standard output.
void dump(const Json::Value* value);

}  // namespace NetSDK
