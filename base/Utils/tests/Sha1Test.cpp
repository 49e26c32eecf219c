/*
 * Checks the digests from both the C functions and the CSha1 wrapper by comparing them as
 * lowercase hex strings. The expected values come from fixed vectors, from the sha1sum program, or
 * from a second digest of the same bytes. The remaining tests cover the state rules: restarting
 * after final, repeating final, ignoring null or empty input, padding without an output, and
 * aborting on a bad output buffer.
 */
#include "base/Utils/Sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tools/testsupport/TestSupport.h"

using Talvo::Utils::CSha1;

namespace {

std::string hex(const unsigned char* d, size_t n) {
    std::string s;
    // Two hex digits and the terminating null.
    char b[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

std::string digestOf(CSha1& sha) {
    unsigned char h[Talvo::Utils::Sha1HashSize];
    // This finishes the message, so the next non-empty update on the same object begins a new one.
    sha.final(h, sizeof h);
    return hex(h, sizeof h);
}

std::string digestOf(const std::string& data) {
    CSha1 sha;
    sha.update(reinterpret_cast<const unsigned char*>(data.data()), data.size());
    return digestOf(sha);
}

// chunk must not be 0, or off would never advance. Empty data makes no SHA1Update call at all.
std::string cDigestOf(const std::string& data, size_t chunk) {
    SHA1Context ctx;
    SHA1Init(&ctx);
    for (size_t off = 0; off < data.size(); off += chunk) {
        size_t n = std::min(chunk, data.size() - off);
        SHA1Update(&ctx, data.data() + off, static_cast<int>(n));
    }
    unsigned char h[20];
    SHA1Final(&ctx, h);
    return hex(h, sizeof h);
}

const std::string kEmpty = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

}  // namespace

TEST(Sha1, PublishedVectors) {
    struct Case {
        std::string input;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(digestOf(c.input), c.digest) << "length " << c.input.size();
        // The added 1 keeps the chunk non-zero for the empty input, and the whole message still
        // goes in with one call.
        EXPECT_EQ(cDigestOf(c.input, 1 + c.input.size()), c.digest);
        // 7 does not divide 64, so blocks straddle calls: nine updates buffer 63 bytes, and the
        // tenth completes the block and leaves 6.
        EXPECT_EQ(cDigestOf(c.input, 7), c.digest);
    }
}

TEST(Sha1, FreshObjectGivesEmptyMessageDigest) {
    CSha1 sha;
    EXPECT_EQ(digestOf(sha), kEmpty);
}

// 55 bytes is the longest tail that shares its block with the padding (55 + 1 + 8 = 64); 56
// already needs a second block.
TEST(Sha1, MatchesSha1sumOnRandomDataAndChunkings) {
    if (!talvo::test::haveProgram("sha1sum")) GTEST_SKIP() << "sha1sum not installed";
    talvo::test::TempDir dir("sha1");
    // The fixed seed repeats the same data and split points on each run.
    std::mt19937 rng(12345);
    // Lengths around the padding boundaries and a few larger ones.
    for (size_t len : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 1000u, 65537u, 300001u}) {
        std::string data(len, '\0');
        for (char& ch : data) ch = static_cast<char>(rng() & 0xFF);
        std::string path = dir.file("data.bin");
        ASSERT_TRUE(talvo::test::writeFile(path, data));
        auto r = talvo::test::runCommand("sha1sum '" + path + "'");
        ASSERT_EQ(r.status, 0);
        // sha1sum prints the 40 hex digits first, then the file name.
        std::string expected = r.output.substr(0, 40);

        EXPECT_EQ(digestOf(data), expected) << "len " << len;
        // Random split points through the wrapper.
        CSha1 sha;
        size_t off = 0;
        while (off < len) {
            // Pieces are 1 to 150 bytes, so the loop always advances, and some pieces fit inside a
            // block while others span several.
            size_t n = std::min<size_t>(1 + rng() % 150, len - off);
            sha.update(reinterpret_cast<const unsigned char*>(data.data()) + off, n);
            off += n;
        }
        EXPECT_EQ(digestOf(sha), expected) << "len " << len;
        // Chunks of 64 find the buffer empty each time, so full blocks take the direct path
        // without copying.
        EXPECT_EQ(cDigestOf(data, 64), expected) << "len " << len;
    }
}

TEST(Sha1, UpdateAfterFinalStartsNewMessage) {
    CSha1 sha;
    const unsigned char a[] = {'a'};
    const unsigned char bc[] = {'b', 'c'};
    sha.update(a, 1);
    EXPECT_EQ(digestOf(sha), digestOf("a"));
    sha.update(bc, 2);
    EXPECT_EQ(digestOf(sha), digestOf("bc"));
    // If the earlier 'a' had been carried over, this would be the digest of "abc".
    EXPECT_NE(digestOf(sha), digestOf("abc"));
}

TEST(Sha1, RepeatedFinalGivesSameDigest) {
    CSha1 sha;
    sha.update(reinterpret_cast<const unsigned char*>("abc"), 3);
    std::string first = digestOf(sha);
    EXPECT_EQ(first, "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(digestOf(sha), first);
}

TEST(Sha1, NullOrEmptyUpdateChangesNothing) {
    CSha1 sha;
    sha.update(nullptr, 5);
    const unsigned char x[] = {'x'};
    sha.update(x, 0);
    EXPECT_EQ(digestOf(sha), kEmpty);

    // Nor do they restart a finished message.
    CSha1 sha2;
    sha2.update(reinterpret_cast<const unsigned char*>("abc"), 3);
    std::string d = digestOf(sha2);
    // The object is already finished here; a restart would make the next digest that of the empty
    // message.
    sha2.update(nullptr, 3);
    EXPECT_EQ(digestOf(sha2), d);

    SHA1Context ctx;
    SHA1Init(&ctx);
    // A negative count has to be refused before it is converted to size_t, where it would become
    // huge.
    SHA1Update(&ctx, "abc", -1);
    SHA1Update(&ctx, nullptr, 3);
    unsigned char h[20];
    SHA1Final(&ctx, h);
    EXPECT_EQ(hex(h, 20), kEmpty);
}

TEST(Sha1, FinalWithNullDigestOnlyPads) {
    SHA1Context ctx;
    SHA1Init(&ctx);
    SHA1Update(&ctx, "abc", 3);
    SHA1Final(&ctx, nullptr);
    // 3 message bytes and 61 bytes of padding make exactly one block, so nothing remains buffered.
    EXPECT_EQ(ctx.bufferLength, 0u);
    // 3 bytes are 24 bits; the padding is not counted.
    EXPECT_EQ(ctx.length, 24u);
    EXPECT_EQ(ctx.state[0], 0xa9993e36u);
}

TEST(Sha1DeathTest, FinalRejectsShortOrNullOutput) {
    // This style runs the test program afresh for the dying child instead of continuing in a bare
    // fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CSha1 sha;
    unsigned char h[20];
    // Each call breaks one half of the condition and satisfies the other, so both halves are
    // tested separately.
    EXPECT_DEATH(sha.final(h, 19), "hash != NULL && len >= Sha1HashSize");
    EXPECT_DEATH(sha.final(nullptr, 20), "hash != NULL && len >= Sha1HashSize");
}
