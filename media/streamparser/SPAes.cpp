/*
 * Transforms whole 16-byte blocks with AES, each independently of its neighbours. The field tables
 * are computed once per process and shared by all objects, while SetKey expands a key into a
 * heap-held context that both directions read. Encrypt and Decrypt check their buffers, round the
 * length down to whole blocks and walk them in order, so SetKey has to succeed before a block can
 * be transformed. The working block lives in that same context, so calls on one object must not
 * overlap.
 */
#include "media/streamparser/SPAes.h"

#include <cstring>

namespace Talvo::StreamParser {

namespace {

// Logarithms turn a field product into an addition, and both substitution boxes are derived from
// them instead of being written out.
struct Tables {
    uint8_t log[256];
    uint8_t alog[256];
    uint8_t sbox[256];
    uint8_t isbox[256];

    Tables()
    {
        // Antilogarithms of the generator 3 in GF(2^8) with x^8+x^4+x^3+x+1.
        uint8_t v = 1;
        for (int i = 0; i < 255; ++i) {
            alog[i] = v;
            log[v] = static_cast<uint8_t>(i);
            // Doubling in the field: a bit shifted out at the top is folded back with 0x1B, so
            // 0x80 becomes 0x1B. Adding v once more makes it a multiplication by 3.
            const uint8_t x2 = static_cast<uint8_t>((v << 1) ^ ((v & 0x80) ? 0x1B : 0));
            v = static_cast<uint8_t>(x2 ^ v);
        }
        alog[255] = alog[0];
        // Zero has no logarithm. The entry is a filler, which is why mul and the inverse below
        // test for zero first.
        log[0] = 0;
        for (int i = 0; i < 256; ++i) {
            // The inverse has the negated logarithm. For i = 1 the logarithm is 0, and the
            // remainder brings 255 back to 0, so 1 is its own inverse.
            uint8_t inv = (i == 0) ? 0 : alog[(255 - log[i]) % 255];
            uint8_t s = inv;
            uint8_t r = inv;
            // XORs the inverse with its four left rotations. For i = 1 that is 01^02^04^08^10 =
            // 1F, and 1F^63 gives the entry 7C.
            for (int k = 0; k < 4; ++k) {
                r = static_cast<uint8_t>((r << 1) | (r >> 7));
                s ^= r;
            }
            s ^= 0x63;
            sbox[i] = s;
            isbox[s] = static_cast<uint8_t>(i);
        }
    }

    uint8_t mul(uint8_t a, uint8_t b) const
    {
        if (a == 0 || b == 0) {
            return 0;
        }
        // The powers of the generator repeat after 255 steps, so a sum of logarithms wraps: 200 +
        // 100 becomes 45.
        return alog[(log[a] + log[b]) % 255];
    }
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

// AddRoundKey: the four key words of a round over the state's columns.
void addRoundKey(uint8_t* state, const uint32_t* words)
{
    for (int c = 0; c < 4; ++c) {
        const uint32_t k = words[c];
        state[4 * c] ^= static_cast<uint8_t>(k >> 24);
        state[4 * c + 1] ^= static_cast<uint8_t>(k >> 16);
        state[4 * c + 2] ^= static_cast<uint8_t>(k >> 8);
        state[4 * c + 3] ^= static_cast<uint8_t>(k);
    }
}

}  // namespace

struct CSPAes::KeyContext {
    uint8_t state[16];
    int keyWords;
    int rounds;
    // Room for the longest schedule: 14 rounds take 15 round keys of 4 words, 60 in all.
    uint32_t w[60];
};

CSPAes::CSPAes()
{
    (void)tables();
}

CSPAes::~CSPAes()
{
    delete m_ctx;
}

bool CSPAes::HaveKey()
{
    return m_ctx != nullptr;
}

bool CSPAes::SetKey(const unsigned char* key, int length)
{
    // These lengths leave the old key in force, so 17 changes nothing, whereas 20 passes this test
    // and drops the key below.
    if (key == nullptr || length == 0 || length >= 64 || (length % 2 == 1 && length != 1) || length < 0) {
        return false;
    }
    if (length != 16 && length != 24 && length != 32) {
        delete m_ctx;
        m_ctx = nullptr;
        return false;
    }
    const Tables& t = tables();
    auto* ctx = new KeyContext;
    std::memset(ctx, 0, sizeof(*ctx));
    // 16, 24 and 32 bytes give 4, 6 and 8 key words, hence 10, 12 and 14 rounds and 44, 52 and 60
    // schedule words.
    ctx->keyWords = length / 4;
    ctx->rounds = ctx->keyWords + 6;
    const int total = 4 * (ctx->rounds + 1);
    for (int i = 0; i < ctx->keyWords; ++i) {
        ctx->w[i] = (static_cast<uint32_t>(key[4 * i]) << 24) | (static_cast<uint32_t>(key[4 * i + 1]) << 16) |
                    (static_cast<uint32_t>(key[4 * i + 2]) << 8) | key[4 * i + 3];
    }
    uint8_t rcon = 1;
    for (int i = ctx->keyWords; i < total; ++i) {
        uint32_t temp = ctx->w[i - 1];
        auto sub = [&t](uint32_t x) {
            return (static_cast<uint32_t>(t.sbox[x >> 24]) << 24) | (static_cast<uint32_t>(t.sbox[(x >> 16) & 0xFF]) << 16) |
                   (static_cast<uint32_t>(t.sbox[(x >> 8) & 0xFF]) << 8) | t.sbox[x & 0xFF];
        };
        if (i % ctx->keyWords == 0) {
            // The first word of each key-length group is rotated by one byte, substituted and
            // mixed with a round constant that doubles in the field: 0x80 is followed by 0x1B.
            temp = sub((temp << 8) | (temp >> 24)) ^ (static_cast<uint32_t>(rcon) << 24);
            rcon = static_cast<uint8_t>((rcon << 1) ^ ((rcon & 0x80) ? 0x1B : 0));
        } else if (ctx->keyWords > 6 && i % ctx->keyWords == 4) {
            // Only 32-byte keys come here: their groups of eight words get a second substitution
            // in the middle.
            temp = sub(temp);
        }
        ctx->w[i] = ctx->w[i - ctx->keyWords] ^ temp;
    }
    // The old context is dropped only after the new schedule is complete.
    delete m_ctx;
    m_ctx = ctx;
    return true;
}

void CSPAes::encryptBlock(const unsigned char* in, unsigned char* out)
{
    const Tables& t = tables();
    uint8_t* s = m_ctx->state;
    // The input is copied before anything is written, so `in` and `out` may be the same block.
    std::memcpy(s, in, 16);
    auto addKey = [&](int round) { addRoundKey(s, m_ctx->w + 4 * round); };
    addKey(0);
    for (int round = 1; round <= m_ctx->rounds; ++round) {
        uint8_t tmp[16];
        for (int i = 0; i < 16; ++i) {
            tmp[i] = t.sbox[s[i]];
        }
        // ShiftRows: byte (row r, column c) lies at 4c + r.
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                // Row r moves left by r columns: for c = 0, r = 1, byte 1 takes the old byte 5.
                s[4 * c + r] = tmp[4 * ((c + r) % 4) + r];
            }
        }
        // The last round has no column mixing, and decryptBlock relies on that by starting without
        // its inverse.
        if (round != m_ctx->rounds) {
            for (int c = 0; c < 4; ++c) {
                uint8_t* col = s + 4 * c;
                const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                col[0] = static_cast<uint8_t>(t.mul(a0, 2) ^ t.mul(a1, 3) ^ a2 ^ a3);
                col[1] = static_cast<uint8_t>(a0 ^ t.mul(a1, 2) ^ t.mul(a2, 3) ^ a3);
                col[2] = static_cast<uint8_t>(a0 ^ a1 ^ t.mul(a2, 2) ^ t.mul(a3, 3));
                col[3] = static_cast<uint8_t>(t.mul(a0, 3) ^ a1 ^ a2 ^ t.mul(a3, 2));
            }
        }
        addKey(round);
    }
    std::memcpy(out, s, 16);
}

void CSPAes::decryptBlock(const unsigned char* in, unsigned char* out)
{
    const Tables& t = tables();
    uint8_t* s = m_ctx->state;
    std::memcpy(s, in, 16);
    auto addKey = [&](int round) { addRoundKey(s, m_ctx->w + 4 * round); };
    addKey(m_ctx->rounds);
    // Undoes the rounds backwards with the same key schedule. The round key is removed before the
    // columns are unmixed, because encryption mixed them before adding it.
    for (int round = m_ctx->rounds - 1; round >= 0; --round) {
        uint8_t tmp[16];
        std::memcpy(tmp, s, 16);
        // InvShiftRows then InvSubBytes.
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                s[4 * ((c + r) % 4) + r] = t.isbox[tmp[4 * c + r]];
            }
        }
        addKey(round);
        if (round != 0) {
            for (int c = 0; c < 4; ++c) {
                uint8_t* col = s + 4 * c;
                const uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                col[0] = static_cast<uint8_t>(t.mul(a0, 14) ^ t.mul(a1, 11) ^ t.mul(a2, 13) ^ t.mul(a3, 9));
                col[1] = static_cast<uint8_t>(t.mul(a0, 9) ^ t.mul(a1, 14) ^ t.mul(a2, 11) ^ t.mul(a3, 13));
                col[2] = static_cast<uint8_t>(t.mul(a0, 13) ^ t.mul(a1, 9) ^ t.mul(a2, 14) ^ t.mul(a3, 11));
                col[3] = static_cast<uint8_t>(t.mul(a0, 11) ^ t.mul(a1, 13) ^ t.mul(a2, 9) ^ t.mul(a3, 14));
            }
        }
    }
    std::memcpy(out, s, 16);
}

bool CSPAes::Encrypt(const unsigned char* in, unsigned inLength, unsigned char* out, unsigned* outLength)
{
    if (in == nullptr || out == nullptr || outLength == nullptr || inLength < 16) {
        return false;
    }
    // Whole blocks only: of 40 bytes 32 are transformed, the last 8 are left out, and *outLength
    // reports 32.
    const unsigned whole = inLength & ~15u;
    // Without a key there is no key schedule: transformed anyway, the block
    // read through a null context.
    if (*outLength < whole || m_ctx == nullptr) {
        return false;
    }
    for (unsigned i = 0; i < whole; i += 16) {
        encryptBlock(in + i, out + i);
    }
    *outLength = whole;
    return true;
}

bool CSPAes::Decrypt(const unsigned char* in, unsigned inLength, unsigned char* out, unsigned* outLength)
{
    if (in == nullptr || out == nullptr || outLength == nullptr) {
        return false;
    }
    // Unlike Encrypt, fewer than 16 bytes succeed here with *outLength set to 0, even without a
    // key.
    const unsigned whole = inLength & ~15u;
    if (*outLength < whole) {
        return false;
    }
    if (whole > 0 && m_ctx == nullptr) {
        return false;  // no key schedule (as Encrypt)
    }
    for (unsigned i = 0; i < whole; i += 16) {
        decryptBlock(in + i, out + i);
    }
    *outLength = whole;
    return true;
}

}  // namespace Talvo::StreamParser
