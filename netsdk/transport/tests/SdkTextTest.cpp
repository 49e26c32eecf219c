/*
 * Checks the text helpers: bounded charset copies, cutting an incomplete UTF-8 character off the
 * end, moving strings between JSON values and fixed char arrays, finding a value in a protocol
 * reply, splitting a text into words and trimming it. Many buffers are filled with a marker first,
 * so that the bytes a call writes can be told from those it leaves alone. The meaning of the
 * return value differs between the helpers, and the tests pin it down: a byte count, 1 or 0, a
 * pointer, or a negative number for refused input.
 */
#include "netsdk/transport/platform/SdkJson.h"
#include "netsdk/transport/platform/SdkText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(SdkTextTest, CharsetCopiesKeepTheirBounds)
{
    char dst[8];
    std::memset(dst, 'x', sizeof dst);
    // The result counts all five source bytes although the text stops at the inner zero, and the
    // three bytes behind them keep their 'x'.
    EXPECT_EQ(ConvertUtf8ToAnsi("ab\0cd", 5, dst, 8), 5);
    EXPECT_EQ(std::string(dst, 8), std::string("ab\0\0\0xxx", 8));  // zero-filled after the inner zero
    std::memset(dst, 'x', sizeof dst);
    // The result is the number of bytes written, here the full room of 8. A caller who needs a C
    // string has to keep a byte free and end the text itself.
    EXPECT_EQ(ConvertUtf8ToAnsi("abcdefghij", 10, dst, 8), 8);
    EXPECT_EQ(std::string(dst, 8), "abcdefgh");  // no terminator beyond the bytes
    EXPECT_EQ(ConvertUtf8ToAnsi(nullptr, 3, dst, 8), 0);
    EXPECT_EQ(ConvertUtf8ToAnsi("a", 0, dst, 8), 0);
    EXPECT_EQ(ConvertUtf8ToAnsi("a", 1, dst, -1), 0);

    std::memset(dst, 'x', sizeof dst);
    // In this direction "cd" behind the inner zero survives, where the copy above filled with
    // zeros.
    EXPECT_EQ(ConvertAnsiToUtf8("ab\0cd", 5, dst, 8), 5);
    EXPECT_EQ(std::string(dst, 5), std::string("ab\0cd", 5));  // zero bytes copied as they are
    EXPECT_EQ(dst[5], 'x');

    std::memset(dst, 'x', sizeof dst);
    // A room of 4 takes "hell" and nothing else; the fifth byte is still the 'x' from the fill.
    EXPECT_EQ(ConvertUtf8ToAnsi(std::string("hello world"), dst, 4), 4);
    EXPECT_EQ(std::string(dst, 5), "hellx");
    EXPECT_EQ(ConvertUtf8ToAnsi(std::string("\xe4\xb8\xad")), "\xe4\xb8\xad");
}

TEST(SdkTextTest, CutUtf8Tail)
{
    // 239 bytes whose last byte starts a two-byte character.
    unsigned char buf[241];
    std::memset(buf, 'a', sizeof buf);
    buf[238] = 0xC3;
    buf[239] = 0xA9;
    buf[240] = 0;
    // Index 238 is the last byte counted by the length 239, so its 0xC3 has no follower and is
    // replaced by zero. The 0xA9 at index 239 would complete the character but lies outside the
    // length.
    EXPECT_EQ(Cut_UTF8_Tail(buf, 239), 0);
    EXPECT_EQ(buf[238], 0);
    EXPECT_EQ(buf[237], 'a');

    // The last two bytes are a whole character: nothing changes.
    unsigned char whole[] = "abc\xc3\xa9";
    EXPECT_EQ(Cut_UTF8_Tail(whole, 5), 1);
    EXPECT_EQ(whole[3], 0xC3);

    // A three-byte character cut after two bytes (len 0: the whole text).
    unsigned char cut3[] = "ab\xe4\xb8";
    EXPECT_EQ(Cut_UTF8_Tail(cut3, 0), 1);
    EXPECT_STREQ(reinterpret_cast<char*>(cut3), "ab");

    unsigned char ascii[] = "abcdefghijklmnopqrst";
    // The return value does not tell whether something was cut: 8 comes with an unchanged text,
    // and 1 came with an unchanged text and with a cut one. Null and a negative length give -1.
    EXPECT_EQ(Cut_UTF8_Tail(ascii, 20), 8);
    EXPECT_STREQ(reinterpret_cast<char*>(ascii), "abcdefghijklmnopqrst");

    unsigned char shortText[10] = "abc";
    // The length of 9 covers "abc" and six of the zeros that pad the array.
    EXPECT_EQ(Cut_UTF8_Tail(shortText, 9), 0);
    EXPECT_EQ(Cut_UTF8_Tail(nullptr, 3), -1);
    EXPECT_EQ(Cut_UTF8_Tail(ascii, -1), -1);
}

// Texts one shorter than, as long as and one longer than a record's
// 128-byte field: the field keeps its terminating zero and the next field of
// the record is not touched (a byte written there stays inside the record,
// where the address checker cannot see it).
TEST(SdkTextTest, JsonStringsAtTheFieldEdge)
{
    struct Record {
        char field[128];
        char next[4];
    };
    // Both ways through the function, with and without conversion, have to keep the same bounds.
    for (bool convert : {false, true}) {
        for (std::size_t length : {127u, 128u, 129u}) {
            SCOPED_TRACE(testing::Message() << "convert " << convert << ", " << length << " characters");
            Record r;
            std::memset(r.field, 'x', sizeof r.field);
            std::memcpy(r.next, "abc", sizeof r.next);
            EXPECT_EQ(GetJsonString(Json::Value(std::string(length, 'n')), r.field, sizeof r.field, convert), 1);
            // strnlen stops at the end of the field, so a missing terminator would show as 128
            // characters instead of running on into the next field. Of 127, 128 and 129
            // characters, 127 are left in each case.
            EXPECT_EQ(std::string(r.field, strnlen(r.field, sizeof r.field)), std::string(127, 'n'));
            // The four bytes are "abc" and its own zero; a terminator written one byte too far
            // would replace the 'a'.
            EXPECT_EQ(std::string(r.next, sizeof r.next), std::string("abc", 4));
        }
    }
}

TEST(SdkTextTest, JsonStrings)
{
    Json::Value ten("abcdefghij");
    for (bool convert : {false, true}) {
        char out[8];
        std::memset(out, 'x', sizeof out);
        // Ten characters are cut to seven plus the zero, and the cut text still counts as success.
        EXPECT_EQ(GetJsonString(ten, out, 8, convert), 1);
        EXPECT_STREQ(out, "abcdefg");
    }
    char out[8];
    std::memset(out, 'x', sizeof out);
    // A number is not converted to text: the result is 0 and all eight bytes are cleared, so no
    // old text remains.
    EXPECT_EQ(GetJsonString(Json::Value(5), out, 8, true), 0);
    for (char c : out) {
        EXPECT_EQ(c, '\0');
    }

    Json::Value object(Json::objectValue);
    object["name"] = "cam";
    std::strcpy(out, "keep");
    // A missing member reads as a null value and leaves the output alone, so a default put there
    // beforehand survives. A member that is present but not a string clears it, as the "count"
    // case below shows.
    EXPECT_EQ(parseJsonNodeToStr(object["missing"], out, sizeof out), 0);
    EXPECT_STREQ(out, "keep");
    EXPECT_EQ(parseJsonNodeToStr(object["name"], nullptr, 8), 0);
    EXPECT_EQ(parseJsonNodeToStr(object["name"], out, sizeof out), 1);
    EXPECT_STREQ(out, "cam");
    object["count"] = 3;  // not a string: cleared, 0
    EXPECT_EQ(parseJsonNodeToStr(object["count"], out, sizeof out), 0);
    EXPECT_STREQ(out, "");

    NetSDK::Json::Value v;
    EXPECT_EQ(SetJsonString(v, nullptr, true), 0);
    EXPECT_TRUE(v.isNull());
    EXPECT_EQ(SetJsonString(v, "\xe6\x91\x84\xe5\x83\x8f\xe6\x9c\xba 1", true), 1);
    EXPECT_EQ(v.asString(), "\xe6\x91\x84\xe5\x83\x8f\xe6\x9c\xba 1");
    EXPECT_EQ(packetStrToJsonNode(v, "text", 0), 1);
    EXPECT_EQ(v.asString(), "text");
    // Null gives 0 and keeps the value stored before, so it cannot be used to clear a node.
    EXPECT_EQ(packetStrToJsonNode(v, nullptr, 0), 0);
    EXPECT_EQ(v.asString(), "text");
    // An empty text is a value like any other: it is stored as a string with result 1, unlike
    // null.
    EXPECT_EQ(SetJsonString(v, "", true), 1);
    EXPECT_TRUE(v.isString());
    EXPECT_EQ(v.asString(), "");
}

TEST(SdkTextTest, ProtocolValue)
{
    const char* reply = "HTTP/1.1 200 OK\r\nFaultCode: PreviewOpened\r\nLength: 12\r\n";
    char out[16];
    // The result points into the reply itself, at the first byte of the value, so it is good only
    // as long as the reply is.
    const char* at = GetProtocolValue(reply, "FaultCode: ", "\r\n", out, sizeof out);
    ASSERT_NE(at, nullptr);
    EXPECT_STREQ(out, "PreviewOpened");
    EXPECT_EQ(at, std::strstr(reply, "PreviewOpened"));

    // A value that does not fit is not cut: the call gives null and an empty text. With its
    // terminator the value needs 14 bytes, which the next buffer has.
    char exact[13];  // the value has 13 bytes: does not fit
    EXPECT_EQ(GetProtocolValue(reply, "FaultCode: ", "\r\n", exact, sizeof exact), nullptr);
    EXPECT_STREQ(exact, "");
    char fits[14];
    EXPECT_NE(GetProtocolValue(reply, "FaultCode: ", "\r\n", fits, sizeof fits), nullptr);
    EXPECT_EQ(GetProtocolValue(reply, "Missing: ", "\r\n", out, sizeof out), nullptr);
    // A value whose end mark is missing counts as not found, even though its start mark is there.
    EXPECT_EQ(GetProtocolValue(reply, "Length: ", "END", out, sizeof out), nullptr);
    EXPECT_EQ(GetProtocolValue(nullptr, "a", "b", out, sizeof out), nullptr);
}

TEST(SdkTextTest, TokenizerWords)
{
    CStrParse p;
    // A separator at the end opens one more word, so "a:b:" gives "a", "b" and an empty third
    // word.
    EXPECT_EQ(p.Parse("a:b:"), 1);
    ASSERT_EQ(p.Size(), 3u);
    EXPECT_EQ(p.getWord(0), "a");
    EXPECT_EQ(p.getWord(2), "");
    // An index past the end gives the fallback word, or 0 as a number, instead of failing.
    EXPECT_EQ(p.getWord(5), CStrParse::fallbackWord());
    EXPECT_EQ(p.getValue(5), 0);

    // Two separators in a row enclose an empty word, and blanks around a word are trimmed: the
    // four words are "1", "two", "" and "3".
    CStrParse list(" 1 && two&&&&\t3\r\n", "&&");
    ASSERT_EQ(list.Size(), 4u);
    // Index -1 reads the next word and moves on, for words and numbers alike, so these five calls
    // depend on their order. The fifth finds nothing left and gets the fallback.
    EXPECT_EQ(list.getWord(-1), "1");
    EXPECT_EQ(list.getWord(-1), "two");
    EXPECT_EQ(list.getWord(-1), "");
    EXPECT_EQ(list.getValue(-1), 3);
    EXPECT_EQ(list.getWord(-1), CStrParse::fallbackWord());

    CStrParse untrimmed;
    untrimmed.setTrim(false);
    untrimmed.setSpliter(",");
    untrimmed.Parse(",x ,");
    ASSERT_EQ(untrimmed.Size(), 3u);
    EXPECT_EQ(untrimmed.getWord(0), "");
    EXPECT_EQ(untrimmed.getWord(1), "x ");
    // Parsing an empty text returns 0 and also drops the three words of the parse before.
    EXPECT_EQ(untrimmed.Parse(""), 0);
    EXPECT_EQ(untrimmed.Size(), 0u);
}

TEST(SdkTextTest, SplitAndTrim)
{
    char word[32];
    char rest[32];
    // Only the first separator splits; the second '=' stays in the rest.
    EXPECT_EQ(split_str("key=value=x", word, rest, "=", 0), 0);
    EXPECT_STREQ(word, "key");
    EXPECT_STREQ(rest, "value=x");
    EXPECT_EQ(split_str("abc", word, rest, "=", 0), 0);
    EXPECT_STREQ(word, "abc");
    EXPECT_STREQ(rest, "");
    // Nothing to split gives -1000, so a loop that feeds the rest back in as its source can end on
    // this value.
    EXPECT_EQ(split_str("", word, rest, "=", 0), -1000);
    EXPECT_EQ(split_str(nullptr, word, rest, "=", 0), -1000);
    char same[32] = "a,b,c";
    EXPECT_EQ(split_str(same, word, same, ",", 0), 0);  // src and rest may be one buffer
    EXPECT_STREQ(word, "a");
    EXPECT_STREQ(same, "b,c");
    // The last argument limits the word: 2 keeps "ab" of "abc", while 0 leaves the word whole in
    // the calls above.
    EXPECT_EQ(split_str("abc,def", word, rest, ",", 2), 0);
    EXPECT_STREQ(word, "ab");

    char blanks[] = " \t \r\n ";
    // The result is the number of characters removed at both ends, here all six.
    EXPECT_EQ(trim_blank(blanks, 0), 6);
    EXPECT_STREQ(blanks, "");
    char text[] = "\t a b \n";
    // Two blanks go in front and two behind; the one between the letters stays.
    EXPECT_EQ(trim_blank(text, 0), 4);
    EXPECT_STREQ(text, "a b");
    // The vertical tab is not treated as a blank here, although the C function isspace counts it
    // as one.
    char ctl[] = "\va\v";
    EXPECT_EQ(trim_blank(ctl, 0), 0);
    EXPECT_EQ(trim_blank(nullptr, 0), 0);
}

}  // namespace
