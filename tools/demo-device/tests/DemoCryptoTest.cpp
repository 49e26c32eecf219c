// The demo device's own digests and cipher against outside references:
// OpenSSL's DES (the legacy provider) for the standard form, the FIPS 81
// vectors, and digests computed with Python's hashlib.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <random>
#include <string>

#include "tools/demo-device/DemoCrypto.h"

namespace {

std::string unhex(const std::string& h)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

std::string hex(const std::string& s)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    for (unsigned char c : s) {
        out += d[c >> 4];
        out += d[c & 0xF];
    }
    return out;
}

// OpenSSL's DES in ECB mode without padding (DES-ECB or DES-EDE-ECB);
// empty when the legacy provider is not there.
std::string opensslDes(const std::string& cipherName, const std::string& key, const std::string& data, bool decrypt)
{
    static OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    static OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    if (legacy == nullptr || base == nullptr) return {};
    EVP_CIPHER* cipher = EVP_CIPHER_fetch(nullptr, cipherName.c_str(), nullptr);
    if (cipher == nullptr) return {};
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    std::string out(data.size() + 16, '\0');
    int n = 0;
    int tail = 0;
    EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr,
                      decrypt ? 0 : 1);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &n,
                     reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    EVP_CIPHER_free(cipher);
    out.resize(static_cast<std::size_t>(n + tail));
    return out;
}

}  // namespace

TEST(DemoCrypto, StandardDesMatchesTheFips81VectorsAndOpenssl)
{
    // FIPS 81, appendix B: the key 0123456789abcdef over "Now is the time for all ".
    const std::string key = unhex("0123456789abcdef");
    EXPECT_EQ(hex(democrypto::Des("Now is the time for all ", key, false, false)),
              "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");
    if (opensslDes("DES-ECB", key, "12345678", false).empty()) {
        GTEST_SKIP() << "OpenSSL's legacy provider (DES) is not installed";
    }
    std::mt19937 rng(7);
    for (int round = 0; round < 64; ++round) {
        std::string k(8, '\0');
        std::string data(8 * (1 + round % 4), '\0');
        for (char& c : k) c = static_cast<char>(rng());
        for (char& c : data) c = static_cast<char>(rng());
        const std::string ours = democrypto::Des(data, k, false, false);
        ASSERT_EQ(hex(ours), hex(opensslDes("DES-ECB", k, data, false))) << hex(k);
        EXPECT_EQ(democrypto::Des(ours, k, true, false), data);
        // Triple form: encrypt, decrypt, encrypt with two keys.
        std::string k2 = k + std::string(8, '\0');
        for (std::size_t i = 8; i < 16; ++i) k2[i] = static_cast<char>(rng());
        ASSERT_EQ(hex(democrypto::Des(data, k2, false, false)), hex(opensslDes("DES-EDE-ECB", k2, data, false)));
    }
}

TEST(DemoCrypto, DeviceFormDiffersFromTheStandardAndInvertsItself)
{
    const std::string key = "mbqkzdnvha";
    const std::string plain = "administrator, password 1";
    const std::string device = democrypto::Des(plain, key, false);
    EXPECT_NE(device, democrypto::Des(plain, key, false, false));
    std::string padded = plain;
    padded.resize(32, '\0');
    EXPECT_EQ(democrypto::Des(device, key, true), padded);
    // A credential is the first cipher bytes up to a zero byte, at most 8.
    const std::string c = democrypto::EncipheredCredential("admin", key);
    EXPECT_LE(c.size(), 8u);
    EXPECT_EQ(c.find('\0'), std::string::npos);
    EXPECT_EQ(c, democrypto::Des("admin", key, false).substr(0, c.size()));
    EXPECT_EQ(democrypto::DecipheredCredential(democrypto::Des("s3cret", "PaxTirvolMudaKe", false), "PaxTirvolMudaKe"),
              "s3cret");
    EXPECT_EQ(democrypto::DecipheredCredential("short", key), "") << "not whole blocks";
}

TEST(DemoCrypto, DigestsMatchPythonsHashlib)
{
    EXPECT_EQ(democrypto::Md5Hex("", false), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(democrypto::Md5Hex("abc", true), "900150983CD24FB0D6963F7D28E17F72");
    // sum of byte pairs modulo 62 over "0-9A-Za-z", computed with hashlib.
    EXPECT_EQ(democrypto::PasswordDigest8(""), "tlJwpbo6");
    EXPECT_EQ(democrypto::PasswordDigest8("admin"), "6QNMIQGe");
    EXPECT_EQ(democrypto::PasswordDigest8("Zq7#Lantern-Quokka!"), "Rq2fS2Av");
    EXPECT_EQ(democrypto::FromBase64("YWRtaW4xMjM0"), "admin1234");
    EXPECT_EQ(democrypto::FromBase64("YWRtaW4=\r\nxyz"), "admin") << "stops at the padding";
}
