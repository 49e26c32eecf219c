/*
 * Checks the byte helpers: base64 in both directions, the text form of a byte string, and reading
 * and writing files. None of it needs the platform fixture; the file test works in a temporary
 * folder of its own.
 */
#include <gtest/gtest.h>

#include "platform/foundation/Data.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::platform::foundation {
namespace {

// The inputs run from zero to six bytes, so each padding length occurs. The empty text must decode
// to an empty value and not count as a failure.
TEST(DataTest, Base64MatchesTheStandardVectors)
{
    // RFC 4648, section 10.
    const std::pair<const char*, const char*> vectors[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                                                           {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
                                                           {"foobar", "Zm9vYmFy"}};
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(std::string_view(plain)), encoded);
        auto back = base64Decode(encoded);
        ASSERT_TRUE(back) << encoded;
        EXPECT_EQ(toString(*back), plain);
    }
}

TEST(DataTest, Base64RefusesBadText)
{
    // Too little, too much and misplaced padding, text after the padding, white space, and a
    // character outside the alphabet.
    for (const char* bad : {"Zg=", "Zg", "Z===", "=Zg=", "Zg==Zm8=", "Zm9v\n", "Zm 9v", "Zm9*"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
    auto lenient = base64Decode("Zm9v\nYmFy\n", Base64Options::IgnoreUnknownCharacters);
    ASSERT_TRUE(lenient);
    EXPECT_EQ(toString(*lenient), "foobar");
}

TEST(DataTest, PushTokenTextIsLowerCaseHexInGroupsOfEight)
{
    Bytes token;
    // The values wrap past 0xFF: the sixth byte is ff and the seventh 0x102, cut to 02. That
    // brings in bytes below 0x10, which need their leading zero.
    for (int i = 0; i < 32; ++i) token.push_back(static_cast<uint8_t>(0xF0 + i * 3));
    std::string d = dataDescription(token);
    ASSERT_EQ(d.front(), '<');
    ASSERT_EQ(d.back(), '>');
    std::string text = d.substr(1, d.size() - 2);
    // 8 groups of 8 digits with 7 single blanks between them.
    EXPECT_EQ(text.size(), 8u * 8 + 7);
    EXPECT_EQ(text.substr(0, 18), "f0f3f6f9 fcff0205 ");
    // A group and its blank take nine places, so the blanks sit at 8, 17, 26 and so on.
    for (size_t i = 0; i < text.size(); ++i)
        EXPECT_TRUE((i % 9 == 8) ? text[i] == ' ' : std::isxdigit(text[i]) && !std::isupper(text[i])) << i;
    EXPECT_EQ(dataDescription({}), "<>");
    EXPECT_EQ(dataDescription({0xAB, 0, 1, 2, 3}), "<ab000102 03>");
}

TEST(DataTest, AtomicWriteReplacesWholeAndLeavesNoTemporaryFile)
{
    talvo::test::TempDir dir;
    std::string path = dir.file("configFile1");
    ASSERT_TRUE(writeFileBytes(path, std::string_view("old"), true));
    ASSERT_TRUE(writeFileBytes(path, std::string_view("new text"), true));
    EXPECT_EQ(talvo::test::readFile(path), "new text");
    // The listing includes dot files, so a temporary file left under a hidden name would show up
    // too.
    auto r = talvo::test::runCommand("ls -A " + dir.path());
    EXPECT_EQ(r.output, "configFile1\n");
    std::string error;
    // Writing does not create the missing parent folder; it fails and says why.
    EXPECT_FALSE(writeFileBytes(dir.file("missing/x"), std::string_view("x"), true, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(readFileBytes(dir.file("missing/x")));
}

}  // namespace
}  // namespace talvo::platform::foundation
