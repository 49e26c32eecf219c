/*
 * Checks MD5, password digest, Base64 and packet number helpers against known vectors or an
 * outside tool. Where no constant is listed, the same bytes go to md5sum, base64 or Python through
 * runCommand, so the code is not measured against itself. Those tests need the tools installed,
 * since a non-zero status ends the test. Small wrappers turn the C-style output buffers into
 * strings for comparison. The packet counter is shared by all threads, so its test makes no
 * assumption about the starting value.
 */
#include "netsdk/transport/platform/Md5.h"
#include "netsdk/transport/platform/SdkDigest.h"

#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace NetSdk::Utils;
using talvo::test::TempDir;
using talvo::test::runCommand;
using talvo::test::writeFile;

std::string lower(const std::string& hex)
{
    std::string out(hex);
    for (char& c : out) {
        // The cast to unsigned char matters because std::tolower is undefined for negative values
        // other than EOF, which a signed char could supply.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

std::string md5Upper(const std::string& data)
{
    // 32 hex digits plus the closing NUL make 33 bytes.
    char out[33] = {};
    md5_hexstr(data.data(), data.size(), out);
    return std::string(out);
}

std::string md5Lower(const std::string& data)
{
    // The buffer is larger than needed and zeroed, so a stray digit at index 32 shows up in the
    // check below instead of running past the array.
    char out[40] = {};
    md5_hexstr_Low(data.data(), data.size(), out);
    EXPECT_EQ(out[32], '\0');  // exactly 32 characters written
    return std::string(out);
}

TEST(SdkDigestTest, Md5MatchesTheRfc1321Suite)
{
    const std::pair<const char*, const char*> suite[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& [text, digest] : suite) {
        EXPECT_EQ(md5Lower(text), digest) << text;
        std::string upper = md5Upper(text);
        EXPECT_EQ(lower(upper), digest) << text;
        // Comparing the lowered text hides the case of the digits, so this check is what proves
        // md5_hexstr writes capitals.
        EXPECT_EQ(upper.find_first_of("abcdef"), std::string::npos) << upper;
    }
}

TEST(SdkDigestTest, Md5AgreesWithMd5sumAcrossBlockBoundaries)
{
    TempDir dir("sdkmd5");
    // MD5 padding adds at least 9 bytes: one marker byte and an 8-byte length. 55 + 9 = 64 still
    // fits one block while 56 needs a second; 119 + 9 = 128 fits two while 120 needs a third. 63,
    // 64 and 65 surround a full block of data.
    for (std::size_t size : {55u, 56u, 63u, 64u, 65u, 119u, 120u, 1000u, 70000u}) {
        std::string data;
        for (std::size_t i = 0; i < size; ++i) {
            // The size is part of the pattern, so each blob starts with different bytes, except
            // where two sizes agree modulo 256.
            data.push_back(static_cast<char>((i * 131 + size) & 0xFF));
        }
        std::string path = dir.file("blob");
        ASSERT_TRUE(writeFile(path, data));
        auto result = runCommand("md5sum '" + path + "'");
        ASSERT_EQ(result.status, 0);
        EXPECT_EQ(md5Lower(data), result.output.substr(0, 32)) << size;

        // Fed in uneven pieces, the digest is the same.
        CMd5 md5;
        std::size_t pos = 0;
        // The steps run 1, 4, 13, 40, 121 and so on, so pieces start and end inside blocks and
        // later ones span several. For size 55 the pieces are 1, 4, 13 and then the remaining 37.
        for (std::size_t step = 1; pos < data.size(); step = step * 3 + 1) {
            std::size_t n = std::min(step, data.size() - pos);
            md5.update(reinterpret_cast<const unsigned char*>(data.data() + pos), n);
            pos += n;
        }
        char hex[33] = {};
        md5.hex(hex);
        EXPECT_EQ(std::string(hex), result.output.substr(0, 32)) << size;
    }
}

TEST(SdkDigestTest, Md5FinalRepeatsAndUpdateAfterFinalStartsAgain)
{
    CMd5 md5;
    md5.update(reinterpret_cast<const unsigned char*>("abc"), 3);
    md5.update(nullptr, 5);  // ignored
    unsigned char first[16];
    unsigned char second[16];
    md5.final(first);
    md5.final(second);
    EXPECT_EQ(0, std::memcmp(first, second, 16));
    // The digest expected below is that of "a" alone, not "abca": the first update after final
    // must drop the finished message.
    md5.update(reinterpret_cast<const unsigned char*>("a"), 1);
    char hex[33] = {};
    md5.hex(hex);
    EXPECT_STREQ(hex, "0cc175b9c0f1b6a831c399e269772661");
}

// The password digest: 8 characters, each from the sum of two digest bytes
// modulo 62, computed here independently with python's hashlib.
TEST(SdkDigestTest, SuperenciphermentGivesEightDigitsAndLetters)
{
    for (const char* text : {"", "admin", "pass word 123", "\xe4\xb8\xad"}) {
        signed char out[9];
        // The non-zero fill makes the check of out[8] meaningful: the terminator has to come from
        // the call.
        std::memset(out, 0x55, sizeof out);
        QX_Superencipherment(out, reinterpret_cast<const unsigned char*>(text));
        ASSERT_EQ(out[8], 0);
        std::string got(reinterpret_cast<const char*>(out));
        ASSERT_EQ(got.size(), 8u);
        // The text travels as hex, so spaces and non-ASCII bytes need no quoting in the shell or
        // in Python.
        std::string hexText;
        for (const char* p = text; *p != '\0'; ++p) {
            char b[3];
            // Without the cast a negative char would be sign-extended: 0xe4 would print as
            // ffffffe4 and be cut to "ff".
            std::snprintf(b, sizeof b, "%02x", static_cast<unsigned char>(*p));
            hexText += b;
        }
        // Each pair is summed in full before the modulo; a sum cut to 8 bits would pick other
        // characters. A digest starting 90 01 gives 144 + 1 = 145, and 145 % 62 = 21, which is 'L'
        // in the order digits, capitals, small letters.
        std::string script =
            "import hashlib,string;d=hashlib.md5(bytes.fromhex('" + hexText +
            "')).digest();a=string.digits+string.ascii_uppercase+string.ascii_lowercase;"
            "print(''.join(a[(d[2*i]+d[2*i+1])%62] for i in range(8)),end='')";
        auto result = runCommand(talvo::test::python3() + " -c \"" + script + "\"");
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(got, result.output) << text;
    }
    // Null input must leave the caller's buffer as it was.
    signed char untouched[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    QX_Superencipherment(untouched, nullptr);
    EXPECT_EQ(untouched[0], 1);
}

TEST(SdkDigestTest, Base64EncodesLikeTheBase64Tool)
{
    // RFC 4648 test vectors.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        int n = static_cast<int>(std::strlen(plain));
        // The length has to include the closing NUL, because the buffer is exactly that long and
        // is then read as a C string.
        std::vector<char> out(static_cast<std::size_t>(base64EncodeLen(n)));
        int written = base64Encode(out.data(), plain, n);
        EXPECT_EQ(written, base64EncodeLen(n));
        EXPECT_STREQ(out.data(), encoded);
    }
    TempDir dir("sdkb64");
    std::string data;
    for (int i = 0; i < 1000; ++i) {
        data.push_back(static_cast<char>((i * 7919) & 0xFF));
    }
    // Sizes 1, 2 and 3 end in two, one and no padding characters. 254 leaves a remainder of 2 and
    // 1000 a remainder of 1, which repeats the padded endings on longer input.
    for (std::size_t size : {1u, 2u, 3u, 254u, 1000u}) {
        std::string part = data.substr(0, size);
        ASSERT_TRUE(writeFile(dir.file("b"), part));
        // -w0 turns off line wrapping, so the output compares directly with the unbroken text from
        // base64Encode.
        auto result = runCommand("base64 -w0 '" + dir.file("b") + "'");
        ASSERT_EQ(result.status, 0);
        std::vector<char> out(static_cast<std::size_t>(base64EncodeLen(static_cast<int>(size))));
        base64Encode(out.data(), part.data(), static_cast<int>(size));
        EXPECT_EQ(std::string(out.data()), result.output) << size;

        // And back.
        std::vector<char> back(static_cast<std::size_t>(base64DecodeLen(out.data())));
        int decoded = base64Decode(back.data(), out.data());
        ASSERT_EQ(decoded, static_cast<int>(size));
        // The length is given explicitly because the data holds zero bytes, the first one
        // included.
        EXPECT_EQ(std::string(back.data(), static_cast<std::size_t>(decoded)), part);
    }
}

TEST(SdkDigestTest, Base64DecodeStopsAtTheFirstNonAlphabetCharacter)
{
    const char* text = "Zm9vYmFy\nZm9v";
    // Only the 8 characters before the newline count: 8 / 4 * 3 = 6 bytes, plus one for the NUL.
    EXPECT_EQ(base64DecodeLen(text), 7);
    char out[16];
    EXPECT_EQ(base64Decode(out, text), 6);
    EXPECT_STREQ(out, "foobar");
    EXPECT_EQ(base64Decode(out, "Zg=="), 1);
    EXPECT_STREQ(out, "f");
    // Missing padding is accepted: three characters still yield two bytes.
    EXPECT_EQ(base64Decode(out, "Zm8"), 2);
    EXPECT_STREQ(out, "fo");
    EXPECT_EQ(base64Decode(out, "Zm9vY"), 3);  // a single left-over character gives nothing
    EXPECT_EQ(base64Decode(out, ""), 0);
    // The earlier decodes left a letter here, so the NUL must come from decoding the empty text.
    EXPECT_EQ(out[0], '\0');
}

TEST(SdkDigestTest, PacketSequenceIsUniqueAndWrapsToOne)
{
    // Each thread fills its own vector, so the counter is the only thing they share and a repeated
    // value points to it.
    std::vector<int> a(20000), b(20000);
    std::thread t1([&] {
        for (auto& v : a) v = GetPacketSequence();
    });
    std::thread t2([&] {
        for (auto& v : b) v = GetPacketSequence();
    });
    t1.join();
    t2.join();
    std::set<int> seen(a.begin(), a.end());
    seen.insert(b.begin(), b.end());
    EXPECT_EQ(seen.size(), 40000u);
    EXPECT_GT(*seen.begin(), 0);

    // Run the counter to its end: 0x7FFFF0 is the last value, then 1.
    int last = 0;
    // Starting from 0 keeps the first value, which is positive, from looking like a wrap. The loop
    // ends at the first value that falls, after up to about 8.4 million calls.
    for (;;) {
        int v = GetPacketSequence();
        if (v < last) {
            EXPECT_EQ(last, 0x7FFFF0);
            EXPECT_EQ(v, 1);
            break;
        }
        last = v;
    }
}

}  // namespace
