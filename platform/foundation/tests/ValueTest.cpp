/*
 * Pins down how Value converts between numbers, booleans and text, how a dictionary keeps,
 * replaces and drops entries, and what counts as equal.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {
namespace {

TEST(ValueTest, NumbersAndDecimalTextsReadTheSame)
{
    // Text reads as an integer from its leading blanks, sign and digits: " -7x" stops at x and
    // gives -7. Its boolean is judged apart: "YES" has no digits, so it is 0, yet it is true.
    struct Case {
        Value v;
        int64_t i;
        bool b;
    } cases[] = {
        {Value(10), 10, true},       {Value("10"), 10, true},     {Value(" -7x"), -7, true},
        {Value(true), 1, true},      {Value(false), 0, false},    {Value("0"), 0, false},
        {Value("YES"), 0, true},     {Value("no"), 0, false},     {Value("007"), 7, true},
        {Value(2.9), 2, true},       {Value(""), 0, false},       {Value(), 0, false},
        {Value("+0009"), 9, true},   {Value("true"), 0, true},    {Value("-0"), 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.v.intValue(), c.i) << c.v.describe();
        EXPECT_EQ(c.v.boolValue(), c.b) << c.v.describe();
    }
}

TEST(ValueTest, DictionaryKeepsOrderAndReplaces)
{
    Value d = Value::dictionary({{"b", 1}, {"a", 2}});
    d.set("b", 3);
    d.set("c", "x");
    // Setting nil removes the entry: b, a and c make three, and dropping a leaves two.
    d.set("a", Value());
    ASSERT_EQ(d.count(), 2u);
    EXPECT_EQ(d.dictItems()->at(0).first, "b");
    EXPECT_EQ(d["b"].intValue(), 3);
    EXPECT_TRUE(d["a"].isNil());
    // A missing key yields nil, which can itself be indexed.
    EXPECT_TRUE(d["missing"]["deeper"].isNil());
}

TEST(ValueTest, EqualityAcrossNumberKindsAndObjectsByIdentity)
{
    EXPECT_EQ(Value(1), Value(true));
    EXPECT_EQ(Value(2), Value(2.0));
    EXPECT_FALSE(Value("1") == Value(1));
    // Two separate objects with the same content, so only identity can tell them apart.
    auto a = std::make_shared<int>(5);
    auto b = std::make_shared<int>(5);
    EXPECT_EQ(Value::object(a), Value::object(a));
    EXPECT_FALSE(Value::object(a) == Value::object(b));
    EXPECT_EQ(Value::object(a).objectAs<int>(), a);
    EXPECT_EQ(Value::object(a).objectAs<long>(), nullptr);
    EXPECT_EQ(Value::dictionary({{"x", 1}, {"y", 2}}), Value::dictionary({{"y", 2}, {"x", 1}}));
}

}  // namespace
}  // namespace talvo::platform::foundation
