/*
 * Turns a byte stream into a SHA-1 digest, one 64-byte block at a time. Message bytes and the
 * closing padding both go through absorb, which hands full blocks to compress and keeps the
 * remainder in the context. SHA1Init must run before the first update, and SHA1Final leaves the
 * context padded, so a new message needs SHA1Init again. CSha1 owns a heap context and handles
 * that restart itself, keeping the finished digest so that it can be read repeatedly.
 */
#include "base/Utils/Sha1.h"

#include <climits>
#include <cstring>

#include "base/Infra3/Error.h"

namespace {

// n must be 1 to 31, since a shift by 32 is undefined; the callers pass 1, 5 and 30.
inline uint32_t rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void compress(uint32_t state[5], const uint8_t block[64]) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i) {
        w[i] = (static_cast<uint32_t>(block[4 * i]) << 24) | (static_cast<uint32_t>(block[4 * i + 1]) << 16) |
               (static_cast<uint32_t>(block[4 * i + 2]) << 8) | static_cast<uint32_t>(block[4 * i + 3]);
    }
    // Must run upwards because later words build on earlier ones: w[16] mixes w[13], w[8], w[2]
    // and w[0].
    for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i) {
        uint32_t f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        // t needs the old a and e, so it is computed before the shift; the moves then go from e up
        // to a so that no value is overwritten before it is copied.
        uint32_t t = rotl(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rotl(b, 30);
        b = a;
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}

void absorb(SHA1Context* ctx, const uint8_t* p, size_t len) {
    ctx->length += static_cast<uint64_t>(len) * 8u;
    while (len > 0) {
        // With nothing buffered, whole blocks are compressed straight from the input. With 10
        // bytes buffered and 130 arriving, 54 fill the buffer, 64 go directly and 12 stay behind.
        if (ctx->bufferLength == 0 && len >= 64) {
            compress(ctx->state, p);
            p += 64;
            len -= 64;
            continue;
        }
        size_t take = 64 - ctx->bufferLength;
        if (take > len) take = len;
        std::memcpy(ctx->buffer + ctx->bufferLength, p, take);
        ctx->bufferLength += static_cast<uint32_t>(take);
        p += take;
        len -= take;
        // A full buffer is emptied at once, so bufferLength is 0 to 63 between calls, as the
        // padding sum in SHA1Final requires.
        if (ctx->bufferLength == 64) {
            compress(ctx->state, ctx->buffer);
            ctx->bufferLength = 0;
        }
    }
}

}  // namespace

extern "C" void SHA1Init(SHA1Context* context) {
    if (context == nullptr) return;
    context->length = 0;
    context->state[0] = 0x67452301u;
    context->state[1] = 0xEFCDAB89u;
    context->state[2] = 0x98BADCFEu;
    context->state[3] = 0x10325476u;
    context->state[4] = 0xC3D2E1F0u;
    std::memset(context->buffer, 0, sizeof context->buffer);
    context->bufferLength = 0;
}

extern "C" void SHA1Update(SHA1Context* context, const void* data, int len) {
    if (context == nullptr || data == nullptr || len <= 0) return;
    absorb(context, static_cast<const uint8_t*>(data), static_cast<size_t>(len));
}

extern "C" void SHA1Final(SHA1Context* context, unsigned char* digest) {
    if (context == nullptr) return;
    // Saved first, because absorb will count the padding as message bits too.
    const uint64_t bits = context->length;
    uint8_t pad[72] = {0x80};
    // Pad to 56 bytes mod 64, then the 64-bit big-endian length.
    size_t padLen = context->bufferLength < 56 ? 56 - context->bufferLength : 120 - context->bufferLength;
    // With 3 bytes buffered padLen is 53, and 3 + 53 + 8 fills one block. With 56 it is 64, which
    // uses all 72 bytes of pad and ends a second block.
    for (int i = 0; i < 8; ++i) pad[padLen + static_cast<size_t>(i)] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    absorb(context, pad, padLen + 8);
    context->length = bits;
    if (digest != nullptr) {
        for (int i = 0; i < 5; ++i) {
            digest[4 * i] = static_cast<unsigned char>(context->state[i] >> 24);
            digest[4 * i + 1] = static_cast<unsigned char>(context->state[i] >> 16);
            digest[4 * i + 2] = static_cast<unsigned char>(context->state[i] >> 8);
            digest[4 * i + 3] = static_cast<unsigned char>(context->state[i]);
        }
    }
}

namespace Talvo {
namespace Utils {

CSha1::CSha1() : m_context(new SHA1Context), m_digest{}, m_finished(false) { SHA1Init(m_context); }

CSha1::~CSha1() { delete m_context; }

void CSha1::update(const unsigned char* data, size_t len) {
    if (data == nullptr || len == 0) return;
    // Reached only with real bytes, so an empty update leaves a finished digest readable.
    if (m_finished) {
        SHA1Init(m_context);
        m_finished = false;
    }
    // SHA1Update takes an int count; feed large inputs in chunks.
    while (len > 0) {
        int chunk = len > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(len);
        SHA1Update(m_context, data, chunk);
        data += chunk;
        len -= static_cast<size_t>(chunk);
    }
}

void CSha1::final(unsigned char* hash, size_t len) {
    INFRA_ASSERT(hash != NULL && len >= Sha1HashSize);
    // SHA1Final pads the state in place, so a second run would hash the padding as well; later
    // calls copy m_digest instead.
    if (!m_finished) {
        SHA1Final(m_context, m_digest);
        m_finished = true;
    }
    std::memcpy(hash, m_digest, Sha1HashSize);
}

}  // namespace Utils
}  // namespace Talvo
