// The play engine's AES inverse cipher (FIPS-197, section 5.3), one 16-byte
// block at a time, for frame payloads that devices send encrypted.
//
// The state holds byte i of a block at row i mod 4, column i div 4, stored
// row by row. Round r uses round-key words 4r to 4r + 3, one per column; row j
// of a column is byte j of its word counted from the low-order end.
// InvMixColumns multiplies through logarithm tables of GF(2^8).
//
// A context must not be used by two threads at once.
#pragma once

#include <cstdint>

namespace Talvo::Play {

constexpr int kAesBlockSize = 16;
constexpr int kAesMaxRounds = 14;

struct aes_ctx_t {
    unsigned char state[kAesBlockSize];
    int32_t rounds;  // Nr: 10, 12 or 14 for keys of 128, 192 or 256 bits
    uint32_t key[4 * (kAesMaxRounds + 1)];
};

// The inverse S-box and the logarithm and antilogarithm tables of GF(2^8)
// with the AES polynomial x^8 + x^4 + x^3 + x + 1 (generator 3).
extern const unsigned char (&g_aes_isbox)[256];
extern const unsigned char (&g_aes_logt)[256];
extern const unsigned char (&g_aes_ilogt)[256];

// A context allocated with the C library allocator, its key expanded as
// FIPS-197 section 5.2 does; null for a key length other than 16, 24 or 32
// bytes or short memory. Free it with aes_free_ctx.
aes_ctx_t* aes_alloc_ctx(const unsigned char* key, unsigned keyLength);
void aes_free_ctx(aes_ctx_t* ctx);

// Decrypts one block; the whole input is loaded before any output byte is
// written, so in and out may be the same.
void aes_decrypt(aes_ctx_t* ctx, const unsigned char* in, unsigned char* out);

void aes_addroundkey(aes_ctx_t* ctx, int round);
void aes_invshiftrows(aes_ctx_t* ctx);
void aes_invsubbytes(aes_ctx_t* ctx);
void aes_invmixcolumns(aes_ctx_t* ctx);

// Decrypts length / 16 whole blocks in place from data (electronic codebook);
// the bytes after the last whole block are left as they are. Returns the
// number of bytes decrypted.
unsigned aes_decrypt_blocks(aes_ctx_t* ctx, unsigned char* data, unsigned length);

}  // namespace Talvo::Play
