/*
 * Computes MD5 digests, as 16 raw bytes or as 32 hexadecimal characters. update feeds input
 * through md5Update, which fills a 64-byte block and runs transform on each full one. final and
 * hex both call finish, which adds the padding and the length and stores the digest in the
 * context. After that, further calls of final or hex return the same digest, and an update with
 * data starts a new message. The two md5_hexstr functions do the whole job in one call.
 */
#include "netsdk/transport/platform/Md5.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace NetSdk {
namespace Utils {

struct Md5Context {
    uint32_t state[4];
    uint32_t count[2];  // number of bits, low word first
    unsigned char block[64];
    unsigned char digest[16];
    bool finished;
};

namespace {

// n must stay between 1 and 31, as a shift by 32 would be undefined; kShift holds 4 to 23.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }

// Per-step shift amounts and sine-derived constants of the four rounds.
constexpr int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                            5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                            4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                            6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

constexpr uint32_t kTable[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

void transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // The words are built byte by byte, so the result does not depend on the host's byte
        // order: 78 56 34 12 gives 0x12345678.
        x[i] = static_cast<uint32_t>(block[i * 4]) | (static_cast<uint32_t>(block[i * 4 + 1]) << 8) |
               (static_cast<uint32_t>(block[i * 4 + 2]) << 16) | (static_cast<uint32_t>(block[i * 4 + 3]) << 24);
    }
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int k;
        // Each round reads all 16 words once in its own order. The second starts at word 1 (5 * 16
        // + 1 = 81, 81 % 16 = 1) and the third at word 5 (101 % 16).
        if (i < 16) {
            f = F(b, c, d);
            k = i;
        } else if (i < 32) {
            f = G(b, c, d);
            k = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = H(b, c, d);
            k = (3 * i + 5) % 16;
        } else {
            f = I(b, c, d);
            k = (7 * i) % 16;
        }
        uint32_t t = d;
        d = c;
        c = b;
        // Needs the old a, so a is replaced only on the next line.
        b = b + rotl(a + f + kTable[i] + x[k], kShift[i]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

void md5Update(Md5Context* ctx, const unsigned char* input, uint32_t len)
{
    uint32_t index = (ctx->count[0] >> 3) & 0x3F;
    // The shift loses the top three bits of len, which len >> 29 adds to the high word below. A
    // len of 0x20000000 gives bits 0 and adds 1 to the high word.
    uint32_t bits = len << 3;
    ctx->count[0] += bits;
    if (ctx->count[0] < bits) {
        ctx->count[1]++;
    }
    ctx->count[1] += len >> 29;
    uint32_t partLen = 64 - index;
    uint32_t i = 0;
    // With 60 bytes waiting and 70 coming, 4 complete the block, 64 are transformed straight from
    // the input and 2 are copied to the start of the block.
    if (len >= partLen) {
        std::memcpy(&ctx->block[index], input, partLen);
        transform(ctx->state, ctx->block);
        for (i = partLen; i + 63 < len; i += 64) {
            transform(ctx->state, &input[i]);
        }
        index = 0;
    }
    std::memcpy(&ctx->block[index], &input[i], len - i);
}

}  // namespace

CMd5::CMd5() : m_ctx(new Md5Context) { init(); }

CMd5::~CMd5() { delete m_ctx; }

void CMd5::init()
{
    std::memset(m_ctx, 0, sizeof *m_ctx);
    m_ctx->state[0] = 0x67452301;
    m_ctx->state[1] = 0xefcdab89;
    m_ctx->state[2] = 0x98badcfe;
    m_ctx->state[3] = 0x10325476;
    m_ctx->finished = false;
}

void CMd5::update(const unsigned char* data, unsigned long length)
{
    if (data == nullptr || length == 0) {
        return;
    }
    if (m_ctx->finished) {
        init();
    }
    md5Update(m_ctx, data, static_cast<uint32_t>(length));
}

void CMd5::finish()
{
    if (m_ctx->finished) {
        return;
    }
    // The length is saved before padding, because md5Update counts the padding too.
    unsigned char bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = static_cast<unsigned char>(m_ctx->count[0] >> (8 * i));
        bits[i + 4] = static_cast<unsigned char>(m_ctx->count[1] >> (8 * i));
    }
    static const unsigned char padding[64] = {0x80};
    uint32_t index = (m_ctx->count[0] >> 3) & 0x3F;
    // Pads to 56 bytes modulo 64, leaving room for the 8 length bytes: 3 waiting bytes take 53,
    // and 56 take a full 64, the size of the array.
    uint32_t padLen = index < 56 ? 56 - index : 120 - index;
    md5Update(m_ctx, padding, padLen);
    md5Update(m_ctx, bits, 8);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            m_ctx->digest[i * 4 + j] = static_cast<unsigned char>(m_ctx->state[i] >> (8 * j));
        }
    }
    // The working state is cleared; only the digest stays.
    std::memset(m_ctx->state, 0, sizeof m_ctx->state);
    std::memset(m_ctx->count, 0, sizeof m_ctx->count);
    std::memset(m_ctx->block, 0, sizeof m_ctx->block);
    m_ctx->finished = true;
}

void CMd5::final(unsigned char* digest)
{
    assert(digest != NULL);
    if (digest == nullptr) {
        return;
    }
    finish();
    std::memcpy(digest, m_ctx->digest, 16);
}

// hash needs room for 32 characters; no terminator is written.
void CMd5::hex(char* hash)
{
    assert(hash != NULL);
    char* out = hash;
    if (out == nullptr) {
        return;
    }
    finish();
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = digits[m_ctx->digest[i] >> 4];
        out[i * 2 + 1] = digits[m_ctx->digest[i] & 0x0F];
    }
}

}  // namespace Utils
}  // namespace NetSdk

void md5_hexstr_Low(const char* data, unsigned long length, char* out)
{
    if (out == nullptr) {
        return;
    }
    NetSdk::Utils::CMd5 md5;
    // Null data or a zero length is ignored by update, so the digest is then that of the empty
    // message.
    md5.update(reinterpret_cast<const unsigned char*>(data), length);
    md5.hex(out);
}

void md5_hexstr(const char* data, unsigned long length, char* out)
{
    if (out == nullptr) {
        return;
    }
    md5_hexstr_Low(data, length, out);
    for (int i = 0; i < 32; ++i) {
        if (out[i] >= 'a' && out[i] <= 'f') {
            out[i] = static_cast<char>(out[i] - 'a' + 'A');
        }
    }
}
