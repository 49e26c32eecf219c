/*
 * Computes the digests and DES variants the demo device needs to check credentials. MD5 comes from
 * OpenSSL, while DES is built here on 64-bit words: load() turns 8 bytes into a word, schedule()
 * derives sixteen round keys, block() runs the rounds and store() writes the bytes back. A
 * `deviceForm` flag travels through all of these except schedule(), which works on a key already
 * loaded in the right form. Des() chains the blocks' work for single and triple keys, and the two
 * credential functions wrap it with their length and zero-byte rules. There is no shared mutable
 * state.
 */
#include "tools/demo-device/DemoCrypto.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>

namespace democrypto {
namespace {

// FIPS 46 tables; an entry t names bit t of the input counted from the most
// significant one.
constexpr uint8_t kInitial[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                  62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                  57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// The inverse of kInitial: that table brings input bit 58 to place 1, and entry 58 here is 1,
// which takes it back.
constexpr uint8_t kFinal[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Widens 32 bits to 48 by letting neighbouring groups of six share their edge bits, wrapping round
// at both ends.
constexpr uint8_t kExpand[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                 12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                 22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr uint8_t kRoundPermutation[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                           2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Picks 56 of the 64 key bits; no multiple of 8 appears, so one bit of each key byte has no
// effect. In the device form that is the byte's most significant bit, because load() has reversed
// it.
constexpr uint8_t kKeyChoice1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                     10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                     63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                     14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
constexpr uint8_t kKeyChoice2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                     26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                     51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, the width of a key half, so the halves end where they began.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// Each box is four rows of sixteen laid end to end, which is why round() indexes it with row * 16
// + column.
constexpr uint8_t kBoxes[8][64] = {
    {14, 4,  13, 1, 2,  15, 11, 8,  3,  10, 6,  12, 5,  9,  0, 7,  0, 15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5,  3,  8,  4,  1,  14, 8,  13, 6, 2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2,  4,  9,  1,  7,  5,  11, 3, 14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3, 4,  9,  7, 2,  13, 12, 0, 5,  10, 3, 13, 4,  7,  15, 2,
     8,  14, 12, 0,  1,  10, 6, 9,  11, 5, 0,  14, 7,  11, 10, 4, 13, 1, 5,  8,  12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4,  2,  11, 6, 7,  12, 0, 5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7,  11, 4,  2,  8, 13, 7, 0, 9,  3,  4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6,  4,  9,  8,  15, 3, 0, 11, 1, 2,  12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7,  4,  15, 14, 3, 11, 5, 2, 12},
    {7,  13, 14, 3, 0,  6,  9,  10, 1,  2, 8, 5,  11, 12, 4,  15, 13, 8, 11, 5,  6,  15,
     0,  3,  4,  7, 2,  12, 1,  10, 14, 9, 10, 6, 9,  0,  12, 11, 7, 13, 15, 1,  3,  14,
     5,  2,  8,  4, 3,  15, 0,  6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7, 2,  14},
    {2,  12, 4,  1,  7,  10, 11, 6,  8,  5,  3,  15, 13, 0, 14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5,  0,  15, 10, 3,  9,  8,  6,  4,  2,  1,  11, 10, 13, 7, 8,  15, 9,  12, 5,
     6,  3,  0,  14, 11, 8,  12, 7,  1,  14, 2,  13, 6,  15, 0,  9,  10, 4, 5,  3},
    {12, 1,  10, 15, 9, 2,  6,  8,  0,  13, 3, 4,  14, 7,  5,  11, 10, 15, 4, 2,  7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3,  8,  9, 14, 15, 5,  2,  8,  12, 3,  7, 0,  4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9,  5,  15, 10, 11, 14, 1,  7, 6,  0,  8, 13},
    {4,  11, 2,  14, 15, 0,  8, 13, 3,  12, 9,  7,  5,  10, 6,  1,  13, 0,  11, 7, 4,  9,
     1,  10, 14, 3,  5,  12, 2, 15, 8,  6,  1,  4,  11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0,  5,  9,  2,  6,  11, 13, 8, 1,  4,  10, 7,  9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2,  8,  4, 6,  15, 11, 1, 10, 9, 3,  14, 5,  0, 12, 7, 1,  15, 13, 8,  10, 3,
     7,  4,  12, 5, 6,  11, 0,  14, 9, 2, 7,  11, 4, 1,  9,  12, 14, 2, 0,  6,  10, 13,
     15, 3,  5,  8, 2,  1,  14, 7,  4, 10, 8,  13, 15, 12, 9,  0,  3, 5, 6,  11}};

// Builds the output from the top down, one table entry at a time. `inBits` must be the real width
// of `in`, since entries count from its top bit: with 64 bits, entry 58 is read by shifting right
// by 6.
template <std::size_t N>
uint64_t permute(uint64_t in, int inBits, const uint8_t (&table)[N])
{
    uint64_t out = 0;
    for (uint8_t t : table) out = (out << 1) | ((in >> (inBits - t)) & 1u);
    return out;
}

// Mirrors the lowest `width` bits: 0x12 over 8 bits gives 0x48, and 5 over 4 bits gives 10.
uint8_t reverseBits(uint8_t b, int width)
{
    uint8_t r = 0;
    for (int i = 0; i < width; ++i) r = static_cast<uint8_t>(r | (((b >> i) & 1u) << (width - 1 - i)));
    return r;
}

// A block from 8 bytes: byte 0 on top; the device form reads each byte from
// its least significant bit.
uint64_t load(const unsigned char* p, bool deviceForm)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | (deviceForm ? reverseBits(p[i], 8) : p[i]);
    return v;
}

// Undoes load(): the lowest byte goes to p[7] first, and the device form mirrors each byte back.
void store(uint64_t v, unsigned char* p, bool deviceForm)
{
    for (int i = 7; i >= 0; --i, v >>= 8) {
        const auto b = static_cast<uint8_t>(v & 0xFF);
        p[i] = deviceForm ? reverseBits(b, 8) : b;
    }
}

using Schedule = std::array<uint64_t, 16>;

// Makes the sixteen round keys in encryption order; block() walks them backwards to decrypt. The
// rotation accumulates, so each key depends on the shifts before it.
Schedule schedule(uint64_t key)
{
    Schedule keys{};
    const uint64_t chosen = permute(key, 64, kKeyChoice1);
    uint32_t c = static_cast<uint32_t>(chosen >> 28) & 0x0FFFFFFF;
    uint32_t d = static_cast<uint32_t>(chosen) & 0x0FFFFFFF;
    for (int i = 0; i < 16; ++i) {
        for (int s = 0; s < kShifts[i]; ++s) {
            // A rotation within 28 bits: the top bit comes back through the shift by 27, and the
            // mask drops what moved past bit 27.
            c = ((c << 1) | (c >> 27)) & 0x0FFFFFFF;
            d = ((d << 1) | (d >> 27)) & 0x0FFFFFFF;
        }
        keys[static_cast<std::size_t>(i)] = permute((static_cast<uint64_t>(c) << 28) | d, 56, kKeyChoice2);
    }
    return keys;
}

uint32_t round(uint32_t half, uint64_t key, bool deviceForm)
{
    const uint64_t x = permute(half, 32, kExpand) ^ key;
    uint32_t boxed = 0;
    for (int j = 0; j < 8; ++j) {
        // Takes the 48 bits six at a time from the top: the shift is 42 for the first box and 0
        // for the last.
        const auto six = static_cast<unsigned>((x >> (42 - 6 * j)) & 0x3F);
        // The outer two bits choose the row and the middle four the column. For 011011 that is row
        // 1, column 13, where the first box holds 5; the device form then mirrors 0101 to 1010,
        // which is 10.
        const unsigned row = ((six >> 4) & 2u) | (six & 1u);
        const unsigned column = (six >> 1) & 0xFu;
        auto v = kBoxes[j][row * 16 + column];
        if (deviceForm) v = reverseBits(v, 4);
        boxed = (boxed << 4) | v;
    }
    return static_cast<uint32_t>(permute(boxed, 32, kRoundPermutation));
}

uint64_t block(uint64_t in, const Schedule& keys, bool decrypt, bool deviceForm)
{
    const uint64_t x = permute(in, 64, kInitial);
    uint32_t l = static_cast<uint32_t>(x >> 32);
    uint32_t r = static_cast<uint32_t>(x);
    // The device form does not swap the halves after the last round, so running the same loop with
    // reversed keys would not undo it. Each step instead recovers the old right half from the left
    // one, and the old left half by repeating the round's XOR.
    if (deviceForm && decrypt) {
        // The rounds undone in turn, the halves left as they are.
        for (int i = 15; i >= 0; --i) {
            const uint32_t t = l;
            l = round(l, keys[static_cast<std::size_t>(i)], true) ^ r;
            r = t;
        }
        return permute((static_cast<uint64_t>(l) << 32) | r, 64, kFinal);
    }
    // In the standard form the swap at the end makes this loop its own inverse once the keys are
    // taken in reverse.
    for (int i = 0; i < 16; ++i) {
        const uint32_t t = r;
        r = round(r, keys[static_cast<std::size_t>(decrypt ? 15 - i : i)], deviceForm) ^ l;
        l = t;
    }
    // The standard form joins the halves swapped, the device form as they stand; the decrypting
    // branch above relies on the latter.
    const uint64_t pre = deviceForm ? (static_cast<uint64_t>(l) << 32) | r : (static_cast<uint64_t>(r) << 32) | l;
    return permute(pre, 64, kFinal);
}

}  // namespace

std::string Md5Hex(const std::string& data, bool upperCase)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_md5(), nullptr);
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < n; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 0xF];
    }
    return out;
}

std::string PasswordDigest8(const std::string& password)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    // The length comes from strlen, so a password with a zero byte inside is digested only up to
    // it.
    EVP_Digest(password.c_str(), std::strlen(password.c_str()), d, &n, EVP_md5(), nullptr);
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string out;
    // The two bytes are added as int, so the sum does not wrap at 256: 255 + 255 = 510, and 510 %
    // 62 = 14 gives 'E'.
    for (int i = 0; i < 8; ++i) out += kDigits[(d[2 * i] + d[2 * i + 1]) % 62];
    return out;
}

std::string FromBase64(const std::string& text)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    uint32_t bits = 0;
    int count = 0;
    for (char ch : text) {
        // strchr would find the terminator of the alphabet for a zero character, so that case is
        // kept out and ends the decoding.
        const char* at = ch != '\0' ? std::strchr(kAlphabet, ch) : nullptr;
        if (at == nullptr) break;
        bits = (bits << 6) | static_cast<uint32_t>(at - kAlphabet);
        count += 6;
        // Every character adds six bits and a byte leaves as soon as eight are there. "TQ==" gives
        // 19 and 16, twelve bits in all, of which the top eight are 'M'; the '=' ends the loop and
        // the four left over are dropped.
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

std::string Des(const std::string& data, const std::string& key, bool decrypt, bool deviceForm)
{
    // Sixteen zeroed bytes hold both halves of the key, so a short key is padded with zeros and
    // bytes past the sixteenth have no effect.
    unsigned char area[16] = {};
    std::memcpy(area, key.data(), std::min<std::size_t>(key.size(), sizeof area));
    const Schedule first = schedule(load(area, deviceForm));
    const bool triple = key.size() > 8;
    const Schedule second = schedule(load(area + 8, deviceForm));
    std::string padded = data;
    // Rounds up to whole blocks: 9 bytes become 16, 8 stay 8 and empty data stays empty.
    padded.resize((data.size() + 7) / 8 * 8, '\0');
    std::string out(padded.size(), '\0');
    for (std::size_t at = 0; at < padded.size(); at += 8) {
        uint64_t v = load(reinterpret_cast<const unsigned char*>(padded.data() + at), deviceForm);
        v = block(v, first, decrypt, deviceForm);
        if (triple) {
            // The middle pass runs in the opposite direction with the second half of the key. The
            // same three lines therefore serve both ways: encrypt, decrypt, encrypt is undone by
            // decrypt, encrypt, decrypt.
            v = block(v, second, !decrypt, deviceForm);
            v = block(v, first, decrypt, deviceForm);
        }
        store(v, reinterpret_cast<unsigned char*>(out.data() + at), deviceForm);
    }
    return out;
}

std::string EncipheredCredential(const std::string& text, const std::string& key)
{
    if (text.empty()) return {};
    const std::string cipher = Des(text.substr(0, 63), key, false);
    // Non-empty text yields at least one block, so the first 8 bytes exist. A cipher byte may be
    // zero by chance, and the result is then shorter than 8.
    std::size_t n = 0;
    while (n < 8 && cipher[n] != '\0') ++n;
    return cipher.substr(0, n);
}

std::string DecipheredCredential(const std::string& cipher, const std::string& key)
{
    // Rejects partial blocks before Des() can pad them with zeros and decrypt bytes that were
    // never sent.
    if (cipher.empty() || cipher.size() % 8 != 0 || cipher.size() > 64) return {};
    const std::string plain = Des(cipher, key, true);
    return plain.substr(0, ::strnlen(plain.c_str(), plain.size()));
}

}  // namespace democrypto
