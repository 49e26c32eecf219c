/*
 * Derives a short code from a text by way of MD5, hands out sequence numbers under a mutex, and
 * converts bytes to and from Base64. The two length functions give the buffer sizes for the
 * matching conversions, so they are called first. Decoding and its length function both measure
 * the input with alphabetPrefix and so agree on where it ends. The sequence counter is the only
 * state kept between calls.
 */
#include "netsdk/transport/platform/SdkDigest.h"

#include "netsdk/transport/platform/Md5.h"
#include "netsdk/transport/platform/SdkBase.h"

#include <cstring>

// Writes eight characters and a zero byte, so out needs 9 bytes. A null argument leaves out
// untouched.
void QX_Superencipherment(signed char* out, const unsigned char* text)
{
    if (out == nullptr || text == nullptr) {
        return;
    }
    unsigned char d[16];
    NetSdk::Utils::CMd5 md5;
    md5.update(text, std::strlen(reinterpret_cast<const char*>(text)));
    md5.final(d);
    for (int i = 0; i < 8; ++i) {
        // Each pair of digest bytes gives one character out of 62: 200 and 100 add up to 300, the
        // remainder is 52, and 52 - 36 = 16 letters after 'a' is 'q'.
        int a = (static_cast<int>(d[2 * i]) + static_cast<int>(d[2 * i + 1])) % 62;
        char c;
        if (a <= 9) {
            c = static_cast<char>('0' + a);
        } else if (a <= 35) {
            c = static_cast<char>('A' + (a - 10));
        } else {
            c = static_cast<char>('a' + (a - 36));
        }
        out[i] = static_cast<signed char>(c);
    }
    out[8] = 0;
}

int GetPacketSequence()
{
    // Made at the first call, destroyed at exit.
    static atomic_t sequence;
    pthread_mutex_lock(&sequence.mutex);
    int value = ++sequence.value;
    // Wraps while the lock is still held, so no other thread sees the limit: 0x7FFFF0 is followed
    // by 1.
    if (value >= 0x7FFFF1) {
        value = 1;
        sequence.value = 1;
    }
    pthread_mutex_unlock(&sequence.mutex);
    return value;
}

namespace NetSdk {
namespace Utils {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of an alphabet character, -1 for any other byte.
int decodeChar(unsigned char c)
{
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

// Counts the characters before the first one outside the alphabet, be it '=', a line break or the
// final zero byte.
int alphabetPrefix(const char* text)
{
    int m = 0;
    if (text == nullptr) {
        return 0;
    }
    while (decodeChar(static_cast<unsigned char>(text[m])) >= 0) {
        ++m;
    }
    return m;
}

}  // namespace

// Includes the terminator: 4 bytes need two groups, so 9.
int base64EncodeLen(int n)
{
    if (n < 0) {
        n = 0;
    }
    return ((n + 2) / 3) * 4 + 1;
}

// The returned count includes the zero byte, unlike that of base64Decode.
int base64Encode(char* out, const char* data, int n)
{
    if (out == nullptr) {
        return 0;
    }
    const unsigned char* in = reinterpret_cast<const unsigned char*>(data);
    if (in == nullptr || n < 0) {
        n = 0;
    }
    char* p = out;
    int i = 0;
    for (; i + 2 < n; i += 3) {
        *p++ = kAlphabet[in[i] >> 2];
        *p++ = kAlphabet[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
        *p++ = kAlphabet[((in[i + 1] & 0x0F) << 2) | (in[i + 2] >> 6)];
        *p++ = kAlphabet[in[i + 2] & 0x3F];
    }
    // One or two bytes left over are padded to a full group: "AB" becomes "QUI=".
    if (n - i == 1) {
        *p++ = kAlphabet[in[i] >> 2];
        *p++ = kAlphabet[(in[i] & 0x03) << 4];
        *p++ = '=';
        *p++ = '=';
    } else if (n - i == 2) {
        *p++ = kAlphabet[in[i] >> 2];
        *p++ = kAlphabet[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
        *p++ = kAlphabet[(in[i + 1] & 0x0F) << 2];
        *p++ = '=';
    }
    *p++ = '\0';
    return static_cast<int>(p - out);
}

// An upper bound, rounded up to whole groups: "QUI=" has 3 usable characters and gives 4, while
// decoding writes 2 bytes and a zero.
int base64DecodeLen(const char* text)
{
    int m = alphabetPrefix(text);
    return ((m + 3) / 4) * 3 + 1;
}

int base64Decode(char* out, const char* text)
{
    if (out == nullptr) {
        return 0;
    }
    int m = alphabetPrefix(text);
    unsigned char* p = reinterpret_cast<unsigned char*>(out);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text);
    int i = 0;
    // Strictly greater, so the last group, even a full one, is left to the code below.
    while (m - i > 4) {
        int a = decodeChar(in[i]), b = decodeChar(in[i + 1]), c = decodeChar(in[i + 2]), d = decodeChar(in[i + 3]);
        *p++ = static_cast<unsigned char>((a << 2) | (b >> 4));
        *p++ = static_cast<unsigned char>((b << 4) | (c >> 2));
        *p++ = static_cast<unsigned char>((c << 6) | d);
        i += 4;
    }
    int rest = m - i;
    // A single leftover character holds only 6 bits, too few for a byte, and is dropped.
    if (rest >= 2) {
        int a = decodeChar(in[i]), b = decodeChar(in[i + 1]);
        *p++ = static_cast<unsigned char>((a << 2) | (b >> 4));
        if (rest >= 3) {
            int c = decodeChar(in[i + 2]);
            *p++ = static_cast<unsigned char>((b << 4) | (c >> 2));
            if (rest >= 4) {
                int d = decodeChar(in[i + 3]);
                *p++ = static_cast<unsigned char>((c << 6) | d);
            }
        }
    }
    *p = '\0';
    return static_cast<int>(reinterpret_cast<char*>(p) - out);
}

}  // namespace Utils
}  // namespace NetSdk
