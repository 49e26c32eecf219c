/*
 * Feeds the property list and strings file readers with input made by Python, by hand and by the
 * writer itself, then checks the resulting Value trees or the error text. Good lists are checked
 * key by key or by writing them out and reading them back; bad ones must give an empty result and
 * a message. The cases run without a started platform and share no objects, so their order does
 * not matter.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Data.h"
#include "platform/foundation/PropertyList.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::platform::foundation {
namespace {

TEST(PropertyListTest, PythonBinaryListReads)
{
    // An empty reason means Python can be run. Otherwise the reason becomes the skip message, so a
    // machine without Python does not fail the suite.
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    talvo::test::TempDir dir;
    // Big and negative integers, a UTF-16 string, data, a date, nesting and
    // more than 15 items (counts that follow their marker).
    auto r = talvo::test::runCommand(
        talvo::test::python3() + " -c 'import plistlib,datetime,sys; sys.stdout.buffer.write(plistlib.dumps("
        "{\"big\": 2**40, \"neg\": -5, \"u\": \"d\\u00e9j\\u00e0 \\u6587\", \"d\": b\"\\x00\\x01\", "
        "\"t\": datetime.datetime(2016,5,2,9,30,0), \"list\": list(range(20)), \"f\": 0.25}, "
        "fmt=plistlib.FMT_BINARY))' > " + dir.file("p.bplist"));
    // These preconditions are ASSERTs because the checks further down dereference the results.
    ASSERT_EQ(r.status, 0) << r.output;
    auto bytes = readFileBytes(dir.file("p.bplist"));
    ASSERT_TRUE(bytes);
    std::string error;
    auto v = readPropertyList(*bytes, &error);
    ASSERT_TRUE(v) << error;
    // 2**40 does not fit in 32 bits, so a reader that narrowed integers would fail here.
    EXPECT_EQ((*v)["big"].intValue(), int64_t{1} << 40);
    EXPECT_EQ((*v)["neg"].intValue(), -5);
    EXPECT_EQ((*v)["u"], Value("déjà 文"));
    EXPECT_EQ((*v)["d"], Value(Bytes{0, 1}));
    ASSERT_TRUE((*v)["t"].date());
    // Binary lists count dates from the start of 2001, so the reader has to add 978307200:
    // 483874200 + 978307200 = 1462181400.
    EXPECT_EQ((*v)["t"].date()->since1970, 1462181400.0);
    EXPECT_EQ((*v)["list"].count(), 20u);
    // The last item proves that the separate count was stepped over; taking it for an item
    // reference would shift the whole list.
    EXPECT_EQ((*v)["list"][19].intValue(), 19);
    EXPECT_EQ((*v)["f"].doubleValue(), 0.25);
}

TEST(PropertyListTest, XmlListReadsAndWrites)
{
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist SYSTEM "PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
	<key>CFBundleShortVersionString</key>
	<string>2.1.0</string>
	<key>ref</key>
	<dict><key>CF$UID</key><integer>3</integer></dict>
	<key>blob</key>
	<data>
	AAEC
	</data>
	<key>when</key>
	<date>2016-05-02T09:30:00Z</date>
	<key>flags</key>
	<array><true/><false/><integer>-12</integer><real>1.5</real><string>a &amp; b</string><string/></array>
</dict>
</plist>)";
    std::string error;
    auto v = readPropertyList(toBytes(xml), &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ((*v)["CFBundleShortVersionString"], Value("2.1.0"));
    // A dictionary whose single key is CF$UID is how an XML list spells a UID, so it must arrive
    // as a uid and not as a dictionary.
    ASSERT_TRUE((*v)["ref"].uid());
    EXPECT_EQ((*v)["ref"].uid()->index, 3u);
    // AAEC is base64 for the bytes 0, 1, 2; the line breaks and tabs around it must be ignored.
    EXPECT_EQ((*v)["blob"], Value(Bytes{0, 1, 2}));
    EXPECT_EQ((*v)["when"].date()->since1970, 1462181400.0);
    EXPECT_EQ((*v)["flags"][4], Value("a & b"));
    EXPECT_EQ((*v)["flags"][5], Value(""));
    EXPECT_EQ((*v)["flags"][2].intValue(), -12);
    auto written = writePropertyList(*v, PlistFormat::Xml, &error);
    ASSERT_TRUE(written) << error;
    // Compares trees and not texts, so the writer is free in its spacing, but the uid, date and
    // data values must come back equal.
    EXPECT_EQ(*readPropertyList(*written), *v);
}

TEST(PropertyListTest, BadListsAreErrors)
{
    std::string error;
    // In order: no text, a key without a value, an integer with a stray letter, an unknown
    // element, an unclosed root, and a binary header with nothing behind it.
    for (const char* text : {"", "<plist><dict><key>a</key></dict></plist>", "<plist><integer>12x</integer></plist>",
                             "<plist><foo/></plist>", "<plist>", "bplist00"}) {
        EXPECT_FALSE(readPropertyList(toBytes(text), &error)) << text;
        EXPECT_FALSE(error.empty());
    }
    // A binary array that contains itself.
    Bytes selfRef = toBytes("bplist00");
    selfRef.push_back(0xA1);  // array of one
    selfRef.push_back(0x00);  // ... referring to object 0, itself
    Bytes trailer(6, 0);
    trailer.insert(trailer.end(), {1, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10});
    // The table starts at byte 10, the last number of the trailer: 8 header bytes plus the 2 bytes
    // of the array.
    selfRef.push_back(8);  // offset table: object 0 at byte 8
    selfRef.insert(selfRef.end(), trailer.begin(), trailer.end());
    EXPECT_FALSE(readPropertyList(selfRef, &error));
    // Looks for the word so that the refusal is known to come from the cycle check and not from a
    // malformed trailer.
    EXPECT_NE(error.find("itself"), std::string::npos) << error;
}

TEST(PropertyListTest, DamagedBinaryListsNeverOverread)
{
    Value v = Value::dictionary({{"key", "value"}, {"list", Value::array({1, 2.5, true, Bytes{9, 9}})}});
    Bytes good = *writePropertyList(v, PlistFormat::Binary);
    // Without this the loops below might only be damaging a list that was unreadable from the
    // start.
    ASSERT_EQ(*readPropertyList(good), v);
    // Every truncation and every single-byte change: an error or some
    // value, never a crash (the sanitizers watch the reads).
    for (size_t n = 0; n < good.size(); ++n)
        (void)readPropertyList(Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    for (size_t i = 0; i < good.size(); ++i) {
        // XOR with a nonzero mask always changes the byte. The marker of the string "key", 0x53,
        // becomes 0x5C with 0x0F, which claims 12 characters where 3 are stored.
        for (uint8_t x : {uint8_t{0x01}, uint8_t{0x0F}, uint8_t{0x80}, uint8_t{0xFF}}) {
            Bytes bad = good;
            bad[i] ^= x;
            (void)readPropertyList(bad);
        }
    }
}

TEST(PropertyListTest, StringsFilesInEveryForm)
{
    const char* text =
        "/* Menu */\n"
        "\"fun_preview\" = \"Live \\\"view\\\"\";\n"
        "// a line comment\n"
        "\"multi\" = \"a\\nb\\t\\U00e9\";\n"
        "unquoted_key = \"x\";\n"
        "\"same\";\n";
    std::string error;
    auto v = readStringsFile(toBytes(text), &error);
    ASSERT_TRUE(v) << error;
    EXPECT_EQ((*v)["fun_preview"], Value("Live \"view\""));
    EXPECT_EQ((*v)["multi"], Value("a\nb\té"));
    EXPECT_EQ((*v)["unquoted_key"], Value("x"));
    // An entry without an equals sign uses its key as its value.
    EXPECT_EQ((*v)["same"], Value("same"));

    // UTF-16 little-endian with its byte-order mark.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("\"k\" = \"v\";")) {
        // Low byte first: each ASCII character is followed by a zero high byte.
        utf16 += c;
        utf16 += '\0';
    }
    auto w = readStringsFile(toBytes(utf16), &error);
    ASSERT_TRUE(w) << error;
    EXPECT_EQ((*w)["k"], Value("v"));

    // A compiled (binary) table.
    auto b = readStringsFile(*writePropertyList(Value::dictionary({{"k", "bin"}}), PlistFormat::Binary));
    // The reader is not told which form it gets; it has to recognise the binary list from its
    // bytes.
    ASSERT_TRUE(b);
    EXPECT_EQ((*b)["k"], Value("bin"));

    // The closing semicolon is required even after the last entry, and the message has to name the
    // line.
    EXPECT_FALSE(readStringsFile(toBytes("\"a\" = \"b\""), &error));
    EXPECT_NE(error.find("line 1"), std::string::npos) << error;
    EXPECT_FALSE(readStringsFile(toBytes("\"a\" = \"unterminated;\n"), &error));
}

}  // namespace
}  // namespace talvo::platform::foundation
