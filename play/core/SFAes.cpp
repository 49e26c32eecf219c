/*
 * Decrypts AES data in place or between buffers, each 16-byte block on its own with no chaining.
 * The lookup tables are computed at compile time from field arithmetic. A context is allocated
 * from a key, which expands the round keys once, then serves any number of blocks and is freed at
 * the end. It also holds the working state of the current block, so two threads must not decrypt
 * with one context at the same time.
 */
#include "play/core/SFAes.h"

#include <cstdlib>
#include <cstring>

namespace Talvo::Play {

namespace {

constexpr unsigned char kAesPolynomialLow = 0x1B;  // x^8 = x^4 + x^3 + x + 1

// Multiplies by x: a bit shifted out at the top is folded back by the polynomial, so 0x57 gives
// 0xAE and 0xAE gives 0x47.
constexpr unsigned char xtime(unsigned char a)
{
    return static_cast<unsigned char>((a << 1) ^ ((a & 0x80) != 0 ? kAesPolynomialLow : 0));
}

constexpr unsigned char rotl8(unsigned char x, int n)
{
    return static_cast<unsigned char>((x << n) | (x >> (8 - n)));
}

struct AesTables {
    unsigned char sbox[256];
    unsigned char isbox[256];
    unsigned char logt[256];
    unsigned char ilogt[256];  // powers of the generator 3
};

constexpr AesTables makeTables()
{
    AesTables t{};
    unsigned char x = 1;
    for (int i = 0; i < 256; ++i) {
        t.ilogt[i] = x;
        x = static_cast<unsigned char>(x ^ xtime(x));  // x * 3
    }
    // Stops before 255, where the powers of 3 are back at 1, so that the log of 1 stays 0. Zero
    // has no log; its entry is unused.
    for (int i = 0; i < 255; ++i) {
        t.logt[t.ilogt[i]] = static_cast<unsigned char>(i);
    }
    // The S-box: the multiplicative inverse followed by the affine map.
    for (int i = 0; i < 256; ++i) {
        // The inverse has the negated log. For i = 1 the index 255 wraps to 0, b is 1, and the
        // affine map gives 0x1F ^ 0x63 = 0x7C.
        const unsigned char b = i == 0 ? 0 : t.ilogt[(255 - t.logt[i]) % 255];
        t.sbox[i] = static_cast<unsigned char>(b ^ rotl8(b, 1) ^ rotl8(b, 2) ^ rotl8(b, 3) ^ rotl8(b, 4) ^ 0x63);
    }
    for (int i = 0; i < 256; ++i) {
        t.isbox[t.sbox[i]] = static_cast<unsigned char>(i);
    }
    return t;
}

constexpr AesTables kTables = makeTables();
static_assert(kTables.sbox[0x00] == 0x63 && kTables.sbox[0x53] == 0xED, "FIPS-197 S-box");
static_assert(kTables.isbox[0x63] == 0x00 && kTables.isbox[0xED] == 0x53, "FIPS-197 inverse S-box");

// Adds logs to multiply: 3 times 3 has log 1 + 1 = 2, giving 5. Zero has no log and is handled
// first.
unsigned char gmul(unsigned char a, unsigned char b)
{
    if (a == 0 || b == 0) {
        return 0;
    }
    return g_aes_ilogt[(g_aes_logt[a] + g_aes_logt[b]) % 255];
}

constexpr int kColumns = 4;

uint32_t subWord(uint32_t w)
{
    uint32_t out = 0;
    for (int j = 0; j < 4; ++j) {
        out |= static_cast<uint32_t>(kTables.sbox[(w >> (8 * j)) & 0xFF]) << (8 * j);
    }
    return out;
}

// RotWord on a word whose first key byte is its low-order byte.
uint32_t rotWord(uint32_t w)
{
    // 0x04030201 becomes 0x01040302.
    return (w >> 8) | (w << 24);
}

}  // namespace

const unsigned char (&g_aes_isbox)[256] = kTables.isbox;
const unsigned char (&g_aes_logt)[256] = kTables.logt;
const unsigned char (&g_aes_ilogt)[256] = kTables.ilogt;

// Returns null for any key length but 16, 24 or 32 bytes; the caller releases the context with
// aes_free_ctx.
aes_ctx_t* aes_alloc_ctx(const unsigned char* key, unsigned keyLength)
{
    if (key == nullptr || (keyLength != 16 && keyLength != 24 && keyLength != 32)) {
        return nullptr;
    }
    auto* ctx = static_cast<aes_ctx_t*>(std::calloc(1, sizeof(aes_ctx_t)));
    if (ctx == nullptr) {
        return nullptr;
    }
    const int nk = static_cast<int>(keyLength / 4);
    // 10, 12 or 14 rounds, hence 44, 52 or 60 key words: one more round key than rounds.
    ctx->rounds = nk + 6;
    const int words = kColumns * (ctx->rounds + 1);
    for (int i = 0; i < nk; ++i) {
        ctx->key[i] = static_cast<uint32_t>(key[4 * i]) | (static_cast<uint32_t>(key[4 * i + 1]) << 8) |
                      (static_cast<uint32_t>(key[4 * i + 2]) << 16) | (static_cast<uint32_t>(key[4 * i + 3]) << 24);
    }
    unsigned char rcon = 1;
    for (int i = nk; i < words; ++i) {
        uint32_t temp = ctx->key[i - 1];
        if (i % nk == 0) {
            // The round constant belongs to the first key byte, which is the low-order one here,
            // so a plain XOR places it.
            temp = subWord(rotWord(temp)) ^ rcon;
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Only 32-byte keys get this extra substitution, halfway through each group of eight
            // words.
            temp = subWord(temp);
        }
        ctx->key[i] = ctx->key[i - nk] ^ temp;
    }
    return ctx;
}

void aes_free_ctx(aes_ctx_t* ctx)
{
    std::free(ctx);
}

void aes_addroundkey(aes_ctx_t* ctx, int round)
{
    for (int c = 0; c < kColumns; ++c) {
        const uint32_t w = ctx->key[kColumns * round + c];
        for (int r = 0; r < 4; ++r) {
            // The state is stored by rows, while a key word is a column with row 0 in its low
            // byte.
            ctx->state[r * kColumns + c] ^= static_cast<unsigned char>(w >> (8 * r));
        }
    }
}

void aes_invshiftrows(aes_ctx_t* ctx)
{
    // Row r rotates right by r places.
    for (int r = 1; r < 4; ++r) {
        unsigned char row[kColumns];
        for (int c = 0; c < kColumns; ++c) {
            row[(c + r) % kColumns] = ctx->state[r * kColumns + c];
        }
        std::memcpy(ctx->state + r * kColumns, row, kColumns);
    }
}

void aes_invsubbytes(aes_ctx_t* ctx)
{
    for (unsigned char& b : ctx->state) {
        b = g_aes_isbox[b];
    }
}

void aes_invmixcolumns(aes_ctx_t* ctx)
{
    for (int c = 0; c < kColumns; ++c) {
        // All four inputs are copied first because each output byte depends on the whole column.
        const unsigned char a0 = ctx->state[0 * kColumns + c];
        const unsigned char a1 = ctx->state[1 * kColumns + c];
        const unsigned char a2 = ctx->state[2 * kColumns + c];
        const unsigned char a3 = ctx->state[3 * kColumns + c];
        ctx->state[0 * kColumns + c] = gmul(a0, 0x0E) ^ gmul(a1, 0x0B) ^ gmul(a2, 0x0D) ^ gmul(a3, 0x09);
        ctx->state[1 * kColumns + c] = gmul(a0, 0x09) ^ gmul(a1, 0x0E) ^ gmul(a2, 0x0B) ^ gmul(a3, 0x0D);
        ctx->state[2 * kColumns + c] = gmul(a0, 0x0D) ^ gmul(a1, 0x09) ^ gmul(a2, 0x0E) ^ gmul(a3, 0x0B);
        ctx->state[3 * kColumns + c] = gmul(a0, 0x0B) ^ gmul(a1, 0x0D) ^ gmul(a2, 0x09) ^ gmul(a3, 0x0E);
    }
}

void aes_decrypt(aes_ctx_t* ctx, const unsigned char* in, unsigned char* out)
{
    for (int i = 0; i < kAesBlockSize; ++i) {
        // Input fills the state column by column: byte 6 goes to row 2, column 1. The whole block
        // is read before any output, so in and out may be the same buffer.
        ctx->state[(i % 4) * kColumns + i / 4] = in[i];
    }
    aes_addroundkey(ctx, ctx->rounds);
    // Round keys run from last to first. Adding the key before the column step lets the encryption
    // key schedule serve unchanged; the final round has no column step.
    for (int round = ctx->rounds - 1; round >= 1; --round) {
        aes_invshiftrows(ctx);
        aes_invsubbytes(ctx);
        aes_addroundkey(ctx, round);
        aes_invmixcolumns(ctx);
    }
    aes_invshiftrows(ctx);
    aes_invsubbytes(ctx);
    aes_addroundkey(ctx, 0);
    for (int i = 0; i < kAesBlockSize; ++i) {
        out[i] = ctx->state[(i % 4) * kColumns + i / 4];
    }
}

unsigned aes_decrypt_blocks(aes_ctx_t* ctx, unsigned char* data, unsigned length)
{
    if (ctx == nullptr || data == nullptr) {
        return 0;
    }
    // A trailing partial block is left as it is: for length 37 the first 32 bytes are decrypted
    // and 32 is returned.
    const unsigned whole = length / kAesBlockSize * kAesBlockSize;
    for (unsigned pos = 0; pos < whole; pos += kAesBlockSize) {
        aes_decrypt(ctx, data + pos, data + pos);
    }
    return whole;
}

}  // namespace Talvo::Play
