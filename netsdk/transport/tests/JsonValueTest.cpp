/*
 * Pins down how the JSON wrapper writes, reads, converts, indexes and compares values, mostly by
 * turning text into a value and the value back into text. Two small helpers carry that round trip,
 * and where an outside opinion matters, jsoncpp's own reader or Python's json module judges the
 * output. Reads through a const value must leave it untouched, while the same access on a mutable
 * value reshapes it, so whether a test declares its value const matters. Numbers that do not fit
 * the requested type are expected to read as zero and not to wrap. The cases are independent of
 * each other and share no state.
 */
#include "netsdk/transport/platform/JsonValue.h"

#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>
#include <string>

using NetSDK::Json::FastWriter;
using NetSDK::Json::Reader;
using NetSDK::Json::StyledWriter;
using NetSDK::Json::Value;

namespace {

// A failed parse is recorded without ending the test, because the fatal assertion macros cannot be
// used in a function that returns a value. The caller then goes on with whatever value the reader
// left.
Value parse(const std::string& text)
{
    Value v;
    Reader r;
    EXPECT_TRUE(r.parse(text, v, false)) << text;
    return v;
}

// Each call builds its own writer, so options set on a writer elsewhere cannot change the default
// form these comparisons rely on.
std::string fast(const Value& v)
{
    FastWriter w;
    return w.write(v);
}

// Asks python3's json module whether both texts hold the same document.
// Returns "same", "different" or the error text.
std::string pythonCompare(const std::string& ours, const std::string& expected)
{
    talvo::test::TempDir dir("jsonvalue");
    talvo::test::writeFile(dir.file("a.json"), ours);
    talvo::test::writeFile(dir.file("b.json"), expected);
    const std::string cmd = talvo::test::python3() + " -c 'import json,sys\n"
                            "a=json.load(open(sys.argv[1],encoding=\"utf-8\"))\n"
                            "b=json.load(open(sys.argv[2],encoding=\"utf-8\"))\n"
                            "print(\"same\" if a==b else \"different\")' " +
                            dir.file("a.json") + " " + dir.file("b.json");
    auto r = talvo::test::runCommand(cmd, true);
    std::string out = r.output;
    // print ends its output with a line end; without this loop the result would not equal the bare
    // word the callers compare with.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

}  // namespace

TEST(JsonValueWriter, EnvelopeFormIsSpacedSortedAndEndsWithLineFeed)
{
    Value root;
    root["session"] = 7u;
    root["method"] = "system.supportTarget";
    // 256 + 43 gives the 299 seen in the expected text.
    root["id"] = (1u << 8) | 43u;
    // A member holding null is still a member and must be printed, not dropped.
    root["params"] = Value();
    EXPECT_EQ(fast(root), "{ \"id\" : 299, \"method\" : \"system.supportTarget\", \"params\" : null, \"session\" : 7 }\n");
    EXPECT_EQ(root.toFastString(), fast(root));

    // jsoncpp reads the text back to the same value.
    ::Json::Value back;
    // newCharReader hands over a raw pointer that the caller must delete, hence the unique_ptr.
    std::unique_ptr<::Json::CharReader> reader(::Json::CharReaderBuilder().newCharReader());
    const std::string text = fast(root);
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &back, nullptr));
    // jsoncpp reads 299 and 7 back as signed integers while root holds unsigned ones, so this
    // passes only because equality goes by value across the two kinds.
    EXPECT_TRUE(Value(back) == root);
}

TEST(JsonValueWriter, ScalarsAndContainersTable)
{
    // The text leaves out the closing line feed; the loop below adds it to each row.
    struct Case {
        Value value;
        const char* text;
    };
    Value sparse;
    // Writing to index 2 of a null value makes an array of three, with nulls at 0 and 1.
    sparse[2] = 1;
    Value nested;
    // "b" is filled before "a" on purpose: the expected text has them the other way round, sorted
    // by name.
    nested["b"]["c"] = Value(Json::arrayValue);
    nested["a"] = Value(Json::objectValue);
    // Reals carry 16 significant digits with trailing zeros kept, so 0.5 has 15 zeros after the 5,
    // and 1e20 switches to exponent form. NaN and infinity have no JSON spelling and become null.
    // Control bytes below 0x20 without a short escape use four upper-case hex digits, while 0x7f
    // and UTF-8 bytes pass through as they are. The string with a zero byte is built with an
    // explicit length, since a plain literal would end at the zero.
    const Case cases[] = {
        {Value(), "null"},
        {Value(true), "true"},
        {Value(false), "false"},
        {Value(-17), "-17"},
        {Value(4294967295u), "4294967295"},
        {Value(static_cast<Json::Int64>(-9000000000LL)), "-9000000000"},
        {Value(static_cast<Json::UInt64>(18446744073709551615ULL)), "18446744073709551615"},
        {Value(0.5), "0.5000000000000000"},
        {Value(1.0), "1.000000000000000"},
        {Value(-0.0078125), "-0.007812500000000000"},
        {Value(1e20), "1.000000000000000e+20"},
        {Value(std::nan("")), "null"},
        {Value(std::numeric_limits<double>::infinity()), "null"},
        {Value(""), "\"\""},
        {Value("a/b\"c\\d"), "\"a\\/b\\\"c\\\\d\""},
        {Value("\b\t\n\f\r"), "\"\\b\\t\\n\\f\\r\""},
        {Value(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001F\x7f\""},
        {Value("caf\xc3\xa9 \xe4\xb8\xad"), "\"caf\xc3\xa9 \xe4\xb8\xad\""},
        {Value(std::string("a\0b", 3)), "\"a\\u0000b\""},
        {Value(Json::arrayValue), "[  ]"},  // "[ " directly followed by " ]"
        {Value(Json::objectValue), "{  }"},
        {sparse, "[ null, null, 1 ]"},
        {nested, "{ \"a\" : {  }, \"b\" : { \"c\" : [  ] } }"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fast(c.value), std::string(c.text) + "\n") << c.text;
    }
}

// Upper case comes first ('B' is 0x42, 'a' is 0x61), and a name comes before a longer one that
// starts with it. The accented name begins with byte 0xC3 and must be last; compared as signed
// chars it would count as -61 and come first.
TEST(JsonValueWriter, MembersInAscendingByteOrder)
{
    Value v;
    v["b"] = 1;
    v["B"] = 2;
    v["ab"] = 3;
    v["a"] = 4;
    v["\xc3\xa9"] = 5;
    EXPECT_EQ(fast(v), "{ \"B\" : 2, \"a\" : 4, \"ab\" : 3, \"b\" : 1, \"\xc3\xa9\" : 5 }\n");
}

TEST(JsonValueWriter, TightAndOptions)
{
    Value v;
    // The first access decides the container: a string key makes v an object, and the integer
    // index makes "k" an array.
    v["k"][0] = "x";
    v["k"][1] = 2;
    v["e"] = Value(Json::objectValue);
    FastWriter w;
    w.setTight(true);
    // Tight form also removes the two blanks inside empty containers, but keeps the final line
    // feed until omitEndingLineFeed is called.
    EXPECT_EQ(std::string(w.write(v)), "{\"e\":{},\"k\":[\"x\",2]}\n");
    w.omitEndingLineFeed();
    EXPECT_EQ(std::string(w.write(v)), "{\"e\":{},\"k\":[\"x\",2]}");

    std::string target = "old";
    // This writer puts its text into the caller's string. The old content must be replaced, not
    // appended to, and the string has to outlive the writer.
    FastWriter byRef(target);
    EXPECT_TRUE(static_cast<bool>(byRef.write(Value(3))));
    EXPECT_EQ(target, "3\n");
    FastWriter dropping;
    dropping.dropNullPlaceholders();
    // With null placeholders dropped, a null root leaves nothing but the line feed.
    EXPECT_EQ(std::string(dropping.write(Value())), "\n");
}

TEST(JsonValueWriter, PythonReadsTheSameDocument)
{
    // The helper returns the reason Python cannot be used, or an empty string when it can.
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) {
        GTEST_SKIP() << missing;
    }
    Value v;
    v["id"] = 299u;
    v["method"] = "mediaFileFind.findFile";
    v["params"]["condition"]["Dirs"][0] = "/mnt/sd/a;b";
    // Skipping index 1 leaves a null there, which the expected document spells out.
    v["params"]["condition"]["Dirs"][2] = "";
    v["params"]["condition"]["Text"] = std::string("tab\there \x01 quote\" back\\ caf\xc3\xa9");
    v["params"]["speed"][0] = 0.5;
    v["params"]["speed"][1] = -1.0;
    // Written as a subtraction because 2147483648 does not fit an int, so its negated literal
    // would have a wider type and select another constructor.
    v["params"]["n"] = -2147483647 - 1;
    v["params"]["big"] = static_cast<Json::UInt64>(4294967296ULL);
    v["params"]["ok"] = true;
    const std::string expected =
        "{\"id\": 299, \"method\": \"mediaFileFind.findFile\", \"params\": {\"condition\": {\"Dirs\": "
        "[\"/mnt/sd/a;b\", null, \"\"], \"Text\": \"tab\\there \\u0001 quote\\\" back\\\\ caf\\u00e9\"}, "
        "\"speed\": [0.5, -1], \"n\": -2147483648, \"big\": 4294967296, \"ok\": true}}";
    EXPECT_EQ(pythonCompare(fast(v), expected), "same");
    FastWriter tight;
    tight.setTight(true);
    EXPECT_EQ(pythonCompare(tight.write(v), expected), "same");
    // The three layouts differ in white space only, so one expected document serves them all.
    StyledWriter styled;
    EXPECT_EQ(pythonCompare(styled.write(v), expected), "same");
}

TEST(JsonValueWriter, StyledFormIndentsAndDumpPrints)
{
    Value v;
    v["a"][0] = 1;
    v["a"][1] = 2;
    v["o"]["x"] = "y";
    StyledWriter w;
    // An object puts each member on its own line, indented by three blanks per level, while a
    // short array of scalars stays on one line.
    EXPECT_EQ(w.write(v), "{\n   \"a\" : [ 1, 2 ],\n   \"o\" : {\n      \"x\" : \"y\"\n   }\n}\n");
    EXPECT_EQ(v.toStyledString(), w.write(v));
    EXPECT_EQ(talvo::test::captureStdout([&] { NetSDK::dump(&v); }), w.write(v));
    // A null pointer must be accepted and print nothing, not even a line feed.
    EXPECT_EQ(talvo::test::captureStdout([] { NetSDK::dump(nullptr); }), "");
}

TEST(JsonValueReader, NumbersKeepTheirKindAndIntegerTests)
{
    const Value v = parse("[5, -5, 2147483647, 2147483648, 4294967295, 4294967296, -9000000000, 7.0]");
    // Small positive numbers from text are signed. Only from 2147483648, one past the largest int,
    // up to 4294967295 does the reader choose the unsigned kind.
    EXPECT_TRUE(v[0].isInt());
    EXPECT_FALSE(v[0].isUInt());
    EXPECT_TRUE(v[1].isInt());
    EXPECT_TRUE(v[2].isInt());
    EXPECT_TRUE(v[3].isUInt());
    EXPECT_FALSE(v[3].isInt());
    EXPECT_TRUE(v[4].isUInt());
    // Integers of the text beyond 32 bits are read as reals.
    EXPECT_FALSE(v[5].isUInt());
    EXPECT_FALSE(v[5].isIntegral());
    EXPECT_TRUE(v[5].isDouble());
    // The value is one past the largest 32-bit unsigned number, so the narrow read gives 0, while
    // the 64-bit read returns it whole.
    EXPECT_EQ(v[5].asUInt(), 0u);
    EXPECT_EQ(v[5].asUInt64(), 4294967296ULL);
    // Ten digits before the point leave six after it, again 16 significant digits.
    EXPECT_EQ(fast(v[5]), "4294967296.000000\n");
    EXPECT_FALSE(v[6].isInt());
    EXPECT_TRUE(v[6].isDouble());
    EXPECT_EQ(v[6].asInt64(), -9000000000LL);
    // Cutting the value down to its low 32 bits would give -410065408; out of range must read as 0
    // instead.
    EXPECT_EQ(v[6].asInt(), 0);
    EXPECT_FALSE(v[7].isInt());  // a real, whatever its value
    EXPECT_TRUE(v[7].isDouble());
    // The integer tests ask for the stored kind, not for whether the number would fit: 5 passes
    // isInt when signed, but not when made from 5u.
    EXPECT_FALSE(Value(5u).isInt());
    EXPECT_TRUE(Value(5u).isUInt());
    EXPECT_TRUE(v[0].isIntegral());
    EXPECT_TRUE(v[7].isNumeric());
    EXPECT_FALSE(Value("5").isNumeric());
}

TEST(JsonValueReader, IntegersBeyondWhatARealHoldsKeepTheirDigits)
{
    // A real holds integers exactly up to 2^53; beyond that the device's
    // number stays an integer, or its last digits would change.
    const Value v = parse("[9007199254740992, 9007199254740993, -9007199254740993, 18446744073709551615, {\"a\": [4294967296]}]");
    // 2^53 itself is still exact as a real, so it follows the usual rule for integers beyond 32
    // bits. The next element, one higher, would round back to it and therefore stays an integer.
    EXPECT_TRUE(v[0].isDouble());
    EXPECT_TRUE(v[1].isIntegral());
    EXPECT_EQ(v[1].asUInt64(), 9007199254740993ULL);
    EXPECT_EQ(fast(v[1]), "9007199254740993\n");
    EXPECT_EQ(v[2].asInt64(), -9007199254740993LL);
    // The largest 64-bit unsigned value does not fit a signed 64-bit integer, so it must be kept
    // unsigned.
    EXPECT_EQ(v[3].asUInt64(), 18446744073709551615ULL);
    EXPECT_TRUE(v[4]["a"][0].isDouble()) << "members and elements at any depth";
}

TEST(JsonValueConversions, LenientTable)
{
    struct Case {
        const char* json;
        int asInt;
        unsigned asUInt;
        double asDouble;
        bool asBool;
        const char* asString;
    };
    // Numbers are cut towards zero, so -3.9 becomes -3, and the result is 0 when the target cannot
    // hold it: 3e9 is 0 as int but 3000000000 as unsigned. Strings are not converted to numbers,
    // and numbers read as empty strings. As a bool, a string or container is true when it is not
    // empty, so "[0]" is true, and -0.5 is true although it cuts to 0.
    const Case cases[] = {
        {"null", 0, 0, 0.0, false, ""},
        {"true", 1, 1, 1.0, true, "true"},
        {"false", 0, 0, 0.0, false, "false"},
        {"-1", -1, 0, -1.0, true, ""},
        {"0", 0, 0, 0.0, false, ""},
        {"2147483647", 2147483647, 2147483647u, 2147483647.0, true, ""},
        {"2147483648", 0, 2147483648u, 2147483648.0, true, ""},
        {"4294967295", 0, 4294967295u, 4294967295.0, true, ""},
        {"4294967296", 0, 0, 4294967296.0, true, ""},
        {"-2147483648", -2147483647 - 1, 0, -2147483648.0, true, ""},
        {"-9000000000", 0, 0, -9000000000.0, true, ""},
        {"3.9", 3, 3, 3.9, true, ""},
        {"-3.9", -3, 0, -3.9, true, ""},
        {"-0.5", 0, 0, -0.5, true, ""},
        {"3e9", 0, 3000000000u, 3e9, true, ""},
        {"5e9", 0, 0, 5e9, true, ""},
        {"\"12\"", 0, 0, 0.0, true, "12"},
        {"\"\"", 0, 0, 0.0, false, ""},
        {"[]", 0, 0, 0.0, false, ""},
        {"[0]", 0, 0, 0.0, true, ""},
        {"{}", 0, 0, 0.0, false, ""},
        {"{\"a\":1}", 0, 0, 0.0, true, ""},
    };
    for (const auto& c : cases) {
        // The case is wrapped in an array and its element copied out, so v does not depend on the
        // temporary array.
        const Value v = parse(std::string("[") + c.json + "]")[0];
        EXPECT_EQ(v.asInt(), c.asInt) << c.json;
        EXPECT_EQ(v.asUInt(), c.asUInt) << c.json;
        EXPECT_DOUBLE_EQ(v.asDouble(), c.asDouble) << c.json;
        EXPECT_EQ(v.asBool(), c.asBool) << c.json;
        EXPECT_EQ(v.asString(), c.asString) << c.json;
        EXPECT_FLOAT_EQ(v.asfloat(), static_cast<float>(c.asDouble)) << c.json;
    }
    EXPECT_STREQ(Value(12).asCString(), "");
    EXPECT_STREQ(Value("x").asCString(), "x");
    EXPECT_EQ(Value(static_cast<const char*>(nullptr)).asString(), "");
    EXPECT_EQ(Value(4294967295u).asInt64(), 4294967295LL);
    // A negative number reads as 0 here too, not as the huge value a plain cast would produce.
    EXPECT_EQ(Value(-1).asUInt64(), 0u);
    // Casting NaN to an integer is undefined in C++, so the conversion has to test for it before
    // any cast.
    EXPECT_EQ(Value(std::nan("")).asInt(), 0);
    EXPECT_EQ(Value(std::nan("")).asUInt(), 0u);
}

TEST(JsonValueAccess, ConstReadsNeverInsertOrThrow)
{
    // const selects the reading operators. On a mutable value the same subscripts would replace
    // the string with a container.
    const Value s("text");
    EXPECT_TRUE(s["a"].isNull());
    EXPECT_TRUE(s[0].isNull());
    EXPECT_TRUE(s.subscript(2).isNull());
    EXPECT_FALSE(s.isMember("a"));
    EXPECT_TRUE(s.getMemberNames().empty());
    EXPECT_EQ(s.size(), 0u);
    // get falls back to the given default when the value is not an object at all, not only when
    // the key is absent.
    EXPECT_EQ(s.get("a", Value(9)).asInt(), 9);

    const Value arr = parse("[1, 2]");
    EXPECT_TRUE(arr[-1].isNull());
    EXPECT_TRUE(arr.subscript(-1).isNull());
    EXPECT_TRUE(arr[5].isNull());
    EXPECT_EQ(arr.size(), 2u);
    EXPECT_TRUE(arr["k"].isNull());
    EXPECT_EQ(arr.get(1u, Value()).asInt(), 2);

    const Value obj = parse("{\"a\": {\"b\": 3}}");
    EXPECT_EQ(obj["a"]["b"].asInt(), 3);
    // A missing member reads as null, and null can be read again, so a chain of any depth needs no
    // checks in between.
    EXPECT_TRUE(obj["a"]["missing"]["deeper"].isNull());
    EXPECT_TRUE(obj[0].isNull());
    EXPECT_EQ(obj.size(), 1u);
    EXPECT_EQ(obj.getMemberNames(), Value::Members({"a"}));
    EXPECT_TRUE(obj[static_cast<const char*>(nullptr)].isNull());
    EXPECT_EQ(fast(obj), "{ \"a\" : { \"b\" : 3 } }\n");  // nothing was inserted
}

TEST(JsonValueAccess, WritingTurnsValuesIntoContainers)
{
    Value v("string");
    // The access alone, with nothing assigned, discards the string and grows the value to three
    // nulls.
    v.subscript(2);
    EXPECT_EQ(fast(v), "[ null, null, null ]\n");
    EXPECT_EQ(v.size(), 3u);

    Value o(5);
    o["k"] = 1;
    EXPECT_EQ(fast(o), "{ \"k\" : 1 }\n");
    o[1] = "x";  // an object loses its members when indexed
    EXPECT_EQ(fast(o), "[ null, \"x\" ]\n");

    Value n;
    n.append(1);
    n.append(Value("two"));
    EXPECT_EQ(fast(n), "[ 1, \"two\" ]\n");
    Value b(true);
    b.append(3);
    EXPECT_EQ(fast(b), "[ 3 ]\n");

    Value neg(Json::arrayValue);
    // The returned reference must be writable although no element belongs to it, and the array has
    // to stay empty.
    neg[-1] = 5;  // goes nowhere
    neg.subscript(-3) = 6;
    EXPECT_EQ(fast(neg), "[  ]\n");

    Value r("x");
    r.resize(2);
    EXPECT_EQ(fast(r), "[ null, null ]\n");
    Value cleared(12);
    // Unlike append and resize, clear and removeMember leave a scalar as it was.
    cleared.clear();
    EXPECT_EQ(cleared.asInt(), 12);
    Value removal(3);
    removal.removeMember("a");
    EXPECT_EQ(removal.asInt(), 3);

    // The reference stays valid while the array is unchanged.
    Value a;
    // This access creates both elements; the reference then points into the array itself, so the
    // assignment shows up in a[1].
    Value& e = a.subscript(1);
    e = "kept";
    EXPECT_EQ(a[1].asString(), "kept");
}

TEST(JsonValueAccess, NullReadsAsEmptyContainer)
{
    // Null counts as an empty array and an empty object at once, so a loop over an absent member
    // runs zero times. Zero and the empty string do not share this.
    const Value n;
    EXPECT_TRUE(n.isArray());
    EXPECT_TRUE(n.isObject());
    EXPECT_EQ(n.size(), 0u);
    EXPECT_TRUE(n.begin() == n.end());
    EXPECT_FALSE(Value(0).isArray());
    EXPECT_FALSE(Value("").isObject());
    EXPECT_EQ(parse("[]").type(), Json::arrayValue);
}

TEST(JsonValueCompare, SignedAndUnsignedIntegersOfEqualValue)
{
    EXPECT_TRUE(Value(5) == Value(5u));
    EXPECT_TRUE(Value(0) == Value(0u));
    EXPECT_TRUE(Value(2147483647) == Value(2147483647u));
    // Both sides have the same 32 bits, so equality has to look at the sign first. The order test
    // below would also fail if -1 were converted to unsigned.
    EXPECT_FALSE(Value(-1) == Value(4294967295u));
    EXPECT_TRUE(Value(-1) < Value(0u));
    EXPECT_TRUE(Value(3u) < Value(4));
    // Kinds other than the two integer ones do not mix: 1 equals neither 1.0 nor true.
    EXPECT_FALSE(Value(1) == Value(1.0));
    EXPECT_FALSE(Value(1) == Value(true));
    EXPECT_TRUE(Value("a") < Value("ab"));
    EXPECT_TRUE(parse("{\"p\": [1, 2]}") == parse("{\"p\": [1, 2]}"));
    // Built from unsigned numbers and compared with signed ones from text, this shows the rule
    // also holds inside nested containers.
    Value u;
    u["p"][0] = 1u;
    u["p"][1] = 2u;
    EXPECT_TRUE(u == parse("{\"p\": [1, 2]}"));
    EXPECT_TRUE(parse("[1]") < parse("[1, 0]"));
    EXPECT_TRUE(parse("{\"a\": 1}") != parse("{\"b\": 1}"));
}

TEST(JsonValueReader, FailuresGiveFalseAndANullRoot)
{
    const char* bad[] = {"", "   ", "{", "{\"a\" 1}", "[1,]", "nul", "'x'", "{\"a\":1,}"};
    for (const char* text : bad) {
        // Starting from 5 shows that a failed parse resets the root and does not merely leave it
        // alone.
        Value v(5);
        Reader r;
        EXPECT_FALSE(r.parse(text, v, false)) << text;
        EXPECT_TRUE(v.isNull()) << text;
        EXPECT_FALSE(r.getFormattedErrorMessages().empty()) << text;
    }
    // Nesting past the limit is refused without an exception.
    std::string deep(5000, '[');
    // The brackets balance, so depth is the only reason to refuse this text.
    deep += std::string(5000, ']');
    Value v;
    Reader r;
    EXPECT_FALSE(r.parse(deep, v, false));
    // A scalar root, comments and text after the value are accepted.
    EXPECT_EQ(parse("42").asInt(), 42);
    EXPECT_EQ(parse("/* c */ {\"a\": 1} // tail").get("a", Value()).asInt(), 1);
    EXPECT_EQ(parse("{\"a\": 1} trailing")["a"].asInt(), 1);
    Value viaPointers;
    const char text[] = "{\"x\": [true]}";
    // sizeof counts the terminating zero, which must not be part of the text; the end pointer is
    // one past the last character.
    EXPECT_TRUE(Reader().parse(text, text + sizeof(text) - 1, viaPointers, true));
    EXPECT_TRUE(viaPointers["x"][0].asBool());
    EXPECT_FALSE(Reader().parse(nullptr, nullptr, viaPointers));
}

TEST(JsonValueInterop, JsoncppReadersAndIterators)
{
    Value root;
    std::unique_ptr<::Json::CharReader> reader(::Json::CharReaderBuilder().newCharReader());
    const std::string text = "{\"b\": [1, 2], \"a\": \"x\"}";
    // jsoncpp fills the wrapper directly through a pointer to its own value type, so the wrapper
    // must stay derived from that type.
    ASSERT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, nullptr));
    std::string names;
    for (auto it = root.begin(); it != root.end(); ++it) {
        names += it.name();
        names += it.key().asString();
        EXPECT_EQ(it->size(), it.name() == "b" ? 2u : 0u);
    }
    // Each name is added twice, once by name() and once by key(), and in sorted order although the
    // text has "b" first.
    EXPECT_EQ(names, "aabb");
    int sum = 0;
    for (const Value& e : root["b"]) {
        sum += e.asInt();
        EXPECT_TRUE(e["x"].isNull());  // element reads follow our rules
    }
    EXPECT_EQ(sum, 3);
    // Mutable iteration yields references into the array, so the assignments change root.
    for (Value& e : root["b"]) {
        e = e.asInt() * 10;
    }
    EXPECT_EQ(fast(root), "{ \"a\" : \"x\", \"b\" : [ 10, 20 ] }\n");
    Value copy = static_cast<const ::Json::Value&>(root);
    EXPECT_TRUE(copy == root);
    EXPECT_EQ(root.as<int>(), 0);
    EXPECT_EQ(root["b"][0].as<unsigned>(), 10u);
}

TEST(JsonValueReader, ParsesFromManyThreadsAtOnce)
{
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it; the counter is shared by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 300; ++i) {
                const std::string text = "{\"t\": " + std::to_string(t) + ", \"i\": [" + std::to_string(i) + "]}";
                Value v;
                Reader r;
                // Odd rounds pass true as the third argument and even rounds false, so both modes
                // run side by side. Mismatches are only counted here and judged once, after the
                // join.
                if (!r.parse(text, v, (i & 1) != 0) || v["t"].asInt() != t || v["i"][0].asInt() != i ||
                    v.toFastString() != "{ \"i\" : [ " + std::to_string(i) + " ], \"t\" : " + std::to_string(t) + " }\n") {
                    ++failures;
                }
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(failures.load(), 0);
}
