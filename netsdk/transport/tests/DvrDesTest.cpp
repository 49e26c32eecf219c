// The login block cipher: with its three departures switched off it must be
// standard DES, judged by openssl on the FIPS 81 vectors; with them on it
// must still invert itself, and key lengths must select single or triple mode.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "netsdk/transport/dvrdevice/DvrDes.h"
#include "tools/demo-device/DemoCrypto.h"
#include "tools/testsupport/TestSupport.h"

namespace {

std::string hex(const std::string& bytes)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += d[c >> 4];
        out += d[c & 15];
    }
    return out;
}

std::string unhex(const std::string& h)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

std::string encrypt(const DvrCipher::DesVariant& v, const std::string& key, const std::string& plain)
{
    CDes des(v);
    std::string in = plain;
    in.resize((plain.size() + 7) / 8 * 8, '\0');
    std::string out(in.size(), '\0');
    int outLength = 0;
    EXPECT_EQ(des.Encryption(out.data(), in.data(), static_cast<int>(plain.size()), key.data(),
                             static_cast<int>(key.size()), &outLength),
              1);
    EXPECT_EQ(outLength, static_cast<int>(in.size()));
    return out;
}

std::string decrypt(const DvrCipher::DesVariant& v, const std::string& key, const std::string& cipher)
{
    CDes des(v);
    std::string in = cipher;
    std::string out(in.size(), '\0');
    EXPECT_EQ(des.Decryption(out.data(), in.data(), static_cast<int>(in.size()), key.data(),
                             static_cast<int>(key.size()), nullptr),
              1);
    return out;
}

// openssl's DES (ECB, no padding) of the plain bytes under a hex key.
std::string opensslDes(const std::string& cipherName, const std::string& keyHex, const std::string& plain)
{
    talvo::test::TempDir dir;
    std::string in = dir.path() + "/in.bin";
    std::string out = dir.path() + "/out.bin";
    talvo::test::writeFile(in, plain);
    auto r = talvo::test::runCommand("openssl enc -" + cipherName +
                                         " -nopad -provider legacy -provider default -K " + keyHex + " -in '" + in +
                                         "' -out '" + out + "'",
                                     true);
    EXPECT_EQ(r.status, 0) << r.output;
    return talvo::test::readFile(out);
}

struct Fips81 {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS 81, appendix B (ECB mode) and a classic single-block vector.
const Fips81 kVectors[] = {
    {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},
    {"0123456789abcdef", "68652074696d6520", "6a271787ab8883f9"},
    {"0123456789abcdef", "666f7220616c6c20", "893d51ec4b563b53"},
    {"133457799bbcdff1", "0123456789abcdef", "85e813540f0ab405"},
};

}  // namespace

TEST(DvrDes, StandardFormMatchesOpensslOnTheFips81Vectors)
{
    if (!talvo::test::haveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    for (const Fips81& v : kVectors) {
        std::string key = unhex(v.key);
        std::string plain = unhex(v.plain);
        std::string ours = encrypt(DvrCipher::StandardDes(), key, plain);
        EXPECT_EQ(hex(ours), v.cipher) << v.plain;
        EXPECT_EQ(hex(opensslDes("des-ecb", v.key, plain)), hex(ours)) << v.plain;
        EXPECT_EQ(decrypt(DvrCipher::StandardDes(), key, ours), plain);
    }
    // The whole FIPS 81 message in one call (three blocks, ECB).
    std::string message = "Now is the time for all ";
    EXPECT_EQ(hex(encrypt(DvrCipher::StandardDes(), unhex("0123456789abcdef"), message)),
              "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");
}

TEST(DvrDes, StandardTripleModeMatchesOpensslEde)
{
    if (!talvo::test::haveProgram("openssl")) GTEST_SKIP() << "openssl is not installed";
    // A 16-byte key: encrypt with bytes 0-7, decrypt with 8-15, encrypt with 0-7.
    const std::string keyHex = "0123456789abcdeffedcba9876543210";
    const std::string plain = "Now is the time for all ";
    std::string ours = encrypt(DvrCipher::StandardDes(), unhex(keyHex), plain);
    EXPECT_EQ(hex(opensslDes("des-ede", keyHex, plain)), hex(ours));
}

TEST(DvrDes, EachDepartureChangesTheCipherAndTheVariantInvertsItself)
{
    const std::string key = unhex("0123456789abcdef");
    const std::string plain = "Now is the time for all ";
    const std::string standard = encrypt(DvrCipher::StandardDes(), key, plain);
    DvrCipher::DesVariant one[3] = {{true, false, false}, {false, true, false}, {false, false, true}};
    for (const auto& v : one) {
        std::string c = encrypt(v, key, plain);
        EXPECT_NE(c, standard);
        EXPECT_EQ(decrypt(v, key, c), plain);
    }
    DvrCipher::DesVariant device;
    std::string c = encrypt(device, key, plain);
    EXPECT_NE(c, standard);
    EXPECT_EQ(decrypt(device, key, c), plain);
}

TEST(DvrDes, KeyLengthSelectsSingleOrTripleMode)
{
    DvrCipher::DesVariant device;
    const std::string plain = "credential";
    // 8 bytes and the same 8 bytes followed by nothing but the end: single
    // mode; a ninth byte switches to triple mode.
    std::string k8 = "abcdefgh";
    // 9 bytes: triple mode with the second set from 1 key byte and 7 zeros,
    // which is what a 16-byte key with those zeros gives.
    std::string k9 = "abcdefghX";
    std::string k16 = k9 + std::string(7, '\0');
    EXPECT_EQ(encrypt(device, k9, plain), encrypt(device, k16, plain));
    EXPECT_NE(encrypt(device, k9, plain), encrypt(device, k8, plain));
    // Triple mode is E(K1) D(K2) E(K1) of the single-mode passes.
    std::string e1 = encrypt(device, k8, plain);
    std::string d2 = decrypt(device, std::string("X") + std::string(7, '\0'), e1);
    std::string e3 = encrypt(device, k8, d2);
    EXPECT_EQ(encrypt(device, k9, plain), e3);
    // Key bytes beyond 16 are not used.
    EXPECT_EQ(encrypt(device, k16 + "tail", plain), encrypt(device, k16, plain));
}

TEST(DvrDes, RefusesNullArgumentsAndEmptyInput)
{
    char out[8] = {};
    char in[8] = {'a'};
    int len = 77;
    EXPECT_EQ(DesEncrypt(nullptr, in, 8, "k", 1, &len), 0);
    EXPECT_EQ(DesEncrypt(out, nullptr, 8, "k", 1, &len), 0);
    EXPECT_EQ(DesEncrypt(out, in, 8, nullptr, 1, &len), 0);
    EXPECT_EQ(DesEncrypt(out, in, 0, "k", 1, &len), 0);
    EXPECT_EQ(len, 77) << "nothing written on refusal";
    EXPECT_EQ(DesEncrypt(out, in, 3, "k", 1, &len), 1);
    EXPECT_EQ(len, 8);
}

// The client's cipher and the demo device's, written apart, agree in the
// device form over random keys of every length and random texts: the device
// judges the client's enciphered credentials with its own code.
TEST(DvrDes, DeviceFormAgreesWithTheDemoDevicesOwnCipher)
{
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        std::string key(1 + round % 20, '\0');
        std::string plain(1 + rng() % 63, '\0');
        for (char& c : key) c = static_cast<char>(rng());
        for (char& c : plain) c = static_cast<char>(rng());
        const std::string ours = encrypt(DvrCipher::DesVariant(), key, plain);
        ASSERT_EQ(hex(ours), hex(democrypto::Des(plain, key, false))) << "key " << hex(key);
        EXPECT_EQ(decrypt(DvrCipher::DesVariant(), key, ours), democrypto::Des(ours, key, true));
    }
}
