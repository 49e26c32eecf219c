// AES inverse cipher: FIPS-197 appendix C vectors, and openssl as the judge
// on random blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "play/core/SFAes.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Play;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes fromHex(const std::string& hex)
{
    Bytes out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return out;
}

std::string toHex(const Bytes& b)
{
    std::string out;
    char two[3];
    for (unsigned char c : b) {
        std::snprintf(two, sizeof(two), "%02x", c);
        out += two;
    }
    return out;
}

Bytes counting(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        b[i] = static_cast<unsigned char>(i);
    }
    return b;
}

Bytes random(std::mt19937& rng, size_t n)
{
    Bytes b(n);
    for (auto& c : b) {
        c = static_cast<unsigned char>(rng());
    }
    return b;
}

struct CtxDeleter {
    void operator()(aes_ctx_t* c) const { aes_free_ctx(c); }
};
using Ctx = std::unique_ptr<aes_ctx_t, CtxDeleter>;

}  // namespace

TEST(Aes, Fips197AppendixC)
{
    struct Case {
        size_t keyLength;
        int rounds;
        const char* cipher;
    };
    const Case cases[] = {
        {16, 10, "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {24, 12, "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {32, 14, "8ea2b7ca516745bfeafc49904b496089"},
    };
    for (const Case& c : cases) {
        const Bytes key = counting(c.keyLength);
        Ctx ctx(aes_alloc_ctx(key.data(), static_cast<unsigned>(key.size())));
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->rounds, c.rounds);
        const Bytes cipher = fromHex(c.cipher);
        Bytes plain(16);
        aes_decrypt(ctx.get(), cipher.data(), plain.data());
        EXPECT_EQ(toHex(plain), "00112233445566778899aabbccddeeff") << c.keyLength;
        // In place: the block is read whole before it is written.
        Bytes same = cipher;
        aes_decrypt(ctx.get(), same.data(), same.data());
        EXPECT_EQ(same, plain);
    }
}

TEST(Aes, TablesAreTheInverseSboxAndGf256Logarithms)
{
    EXPECT_EQ(g_aes_isbox[0x63], 0x00);
    EXPECT_EQ(g_aes_isbox[0x7C], 0x01);
    EXPECT_EQ(g_aes_isbox[0x16], 0xFF);
    for (int a = 1; a < 256; ++a) {
        EXPECT_EQ(g_aes_ilogt[g_aes_logt[a]], a);
    }
    EXPECT_EQ(g_aes_ilogt[1], 3);  // the generator
}

TEST(Aes, KeyLengthsOtherThan128192256AreRefused)
{
    const Bytes key = counting(32);
    EXPECT_EQ(aes_alloc_ctx(key.data(), 15), nullptr);
    EXPECT_EQ(aes_alloc_ctx(key.data(), 20), nullptr);
    EXPECT_EQ(aes_alloc_ctx(nullptr, 16), nullptr);
}

TEST(Aes, PayloadDecryptsWholeBlocksOnly)
{
    const Bytes key = counting(16);
    Ctx ctx(aes_alloc_ctx(key.data(), 16));
    ASSERT_NE(ctx, nullptr);
    const Bytes cipher = fromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
    Bytes payload;
    payload.insert(payload.end(), cipher.begin(), cipher.end());
    payload.insert(payload.end(), cipher.begin(), cipher.end());
    payload.insert(payload.end(), cipher.begin(), cipher.begin() + 8);  // 40 bytes
    const Bytes tail(payload.end() - 8, payload.end());
    EXPECT_EQ(aes_decrypt_blocks(ctx.get(), payload.data(), 40), 32u);
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    EXPECT_EQ(Bytes(payload.begin(), payload.begin() + 16), plain);
    EXPECT_EQ(Bytes(payload.begin() + 16, payload.begin() + 32), plain);
    EXPECT_EQ(Bytes(payload.end() - 8, payload.end()), tail);
    EXPECT_EQ(aes_decrypt_blocks(ctx.get(), payload.data(), 15), 0u);
    EXPECT_EQ(aes_decrypt_blocks(nullptr, payload.data(), 32), 0u);
}

TEST(Aes, AgreesWithOpensslOnRandomBlocks)
{
    if (!talvo::test::haveProgram("openssl")) {
        GTEST_SKIP() << "openssl is not installed";
    }
    talvo::test::TempDir dir("aes");
    std::mt19937 rng(20240611);
    for (size_t keyLength : {16u, 24u, 32u}) {
        const Bytes key = random(rng, keyLength);
        const Bytes cipher = random(rng, 16 * 64);
        const std::string in = dir.file("cipher.bin");
        const std::string out = dir.file("plain.bin");
        ASSERT_TRUE(talvo::test::writeFile(in, std::string(cipher.begin(), cipher.end())));
        const auto r = talvo::test::runCommand("openssl enc -d -aes-" + std::to_string(keyLength * 8) +
                                                   "-ecb -nopad -K " + toHex(key) + " -in " + in + " -out " + out,
                                               true);
        ASSERT_EQ(r.status, 0) << r.output;
        const std::string expected = talvo::test::readFile(out);
        ASSERT_EQ(expected.size(), cipher.size());

        Ctx ctx(aes_alloc_ctx(key.data(), static_cast<unsigned>(key.size())));
        Bytes ours = cipher;
        EXPECT_EQ(aes_decrypt_blocks(ctx.get(), ours.data(), static_cast<unsigned>(ours.size())), ours.size());
        EXPECT_EQ(std::string(ours.begin(), ours.end()), expected) << keyLength * 8 << "-bit key";
    }
}
