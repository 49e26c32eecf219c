/*
 * Turns blocks of 8 bytes into arrays of one bool per bit, runs the DES rounds on them and packs
 * the result back into bytes. Encryption and Decryption both go through Run, which first rebuilds
 * the sub-keys from the caller's key and then ciphers block by block, with no chaining between
 * blocks. The sub-keys and the triple flag are members that Run rewrites, so one object must not
 * serve two threads at once. The bit order, S-box order and final swap follow the variant given at
 * construction, and both ends must use the same one.
 */
#include "netsdk/transport/dvrdevice/DvrDes.h"

#include <cstring>

namespace {

const unsigned char IP_Table[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                    62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                    57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                    61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
const unsigned char IPR_Table[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                     38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                     36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                     34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
const unsigned char E_Table[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                                   12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                                   22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const unsigned char P_Table[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                   2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
const unsigned char PC1_Table[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                     10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                     63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                     14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const unsigned char PC2_Table[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                     26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                     51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// Left shifts per round. They add up to 28, the length of a key half, so after the sixteenth round
// both halves are back where they began.
const unsigned char LOOP_Table[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
const unsigned char S_Box[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// Picks bits by a table whose entries count from 1: with IP_Table, out[0] comes from in[57], as
// the first entry is 58. The result is gathered in tmp first because DES passes the same array as
// input and output, and writing directly would overwrite bits still to be read. The input length
// is not checked: it must cover the largest table entry.
template <int N, int M>
void Transform(bool (&out)[N], const bool* in, const unsigned char (&table)[M])
{
    // Ties the output length to the table length. The input may be shorter or longer, as when
    // E_Table spreads 32 bits over 48.
    static_assert(N == M);
    bool tmp[N];
    for (int i = 0; i < N; ++i) tmp[i] = in[table[i] - 1];
    std::memcpy(out, tmp, sizeof tmp);
}

}  // namespace

CDes::CDes() = default;

CDes::CDes(const DvrCipher::DesVariant& variant) : m_variant(variant) {}

// Bit i lives in byte i / 8, and the variant decides from which end it is counted. Bit 10 is in
// byte 1, at shift 2 when counting from the least significant bit and at shift 5 otherwise.
void CDes::ToBits(bool* bits, const unsigned char* bytes, int count) const
{
    for (int i = 0; i < count; ++i) {
        int shift = m_variant.lsbFirstBits ? (i & 7) : 7 - (i & 7);
        bits[i] = ((bytes[i >> 3] >> shift) & 1) != 0;
    }
}

// The inverse of ToBits under the same variant. The bytes are cleared first because the loop only
// sets bits; count must be a multiple of 8, or the last partial byte would not be cleared.
void CDes::FromBits(unsigned char* bytes, const bool* bits, int count) const
{
    std::memset(bytes, 0, static_cast<std::size_t>(count / 8));
    for (int i = 0; i < count; ++i) {
        int shift = m_variant.lsbFirstBits ? (i & 7) : 7 - (i & 7);
        if (bits[i]) bytes[i >> 3] = static_cast<unsigned char>(bytes[i >> 3] | (1u << shift));
    }
}

// Rotates in place: with length 28 and count 2, bits 0 and 1 end up at 26 and 27. The count must
// not exceed the 28 places of tmp, and memmove is needed because source and target overlap.
void CDes::RotateL(bool* bits, int length, int count)
{
    bool tmp[28];
    std::memcpy(tmp, bits, static_cast<std::size_t>(count));
    std::memmove(bits, bits + count, static_cast<std::size_t>(length - count));
    std::memcpy(bits + length - count, tmp, static_cast<std::size_t>(count));
}

// Derives sixteen 48-bit sub-keys from one 8-byte key. The rotations build up in cd from round to
// round, so the sub-keys must be made in order from 0 to 15.
void CDes::SetSubKey(bool subKeys[16][48], const unsigned char key[8]) const
{
    bool k[64];
    bool cd[56];
    ToBits(k, key, 64);
    Transform(cd, k, PC1_Table);
    for (int i = 0; i < 16; ++i) {
        // The two 28-bit halves rotate separately; one rotation over 56 bits would carry bits from
        // one half into the other.
        RotateL(cd, 28, LOOP_Table[i]);
        RotateL(cd + 28, 28, LOOP_Table[i]);
        bool sub[48];
        Transform(sub, cd, PC2_Table);
        std::memcpy(subKeys[i], sub, sizeof sub);
    }
}

// Replaces each group of 6 bits by 4. The outer two bits choose the row and the inner four the
// column: 101101 in the first group gives row 3, column 6, and so the value 1. That is written as
// 1,0,0,0 with the least significant bit first, or as 0,0,0,1 otherwise.
void CDes::S_func(bool out[32], const bool in[48]) const
{
    for (int i = 0; i < 8; ++i) {
        const bool* b = in + 6 * i;
        int row = (b[0] << 1) | b[5];
        int col = (b[1] << 3) | (b[2] << 2) | (b[3] << 1) | b[4];
        int v = S_Box[i][row][col];
        for (int j = 0; j < 4; ++j) {
            out[4 * i + j] = m_variant.sboxLsbFirst ? ((v >> j) & 1) != 0 : ((v >> (3 - j)) & 1) != 0;
        }
    }
}

// The round function: widen the half to 48 bits, mix in the sub-key, shrink through the S-boxes
// and permute. It overwrites its argument, which is why DES passes a copy of the half.
void CDes::F_func(bool half[32], const bool subKey[48]) const
{
    bool e[48];
    Transform(e, half, E_Table);
    for (int i = 0; i < 48; ++i) e[i] = e[i] != subKey[i];
    bool s[32];
    S_func(s, e);
    bool p[32];
    Transform(p, s, P_Table);
    std::memcpy(half, p, sizeof p);
}

// The input is unpacked into m before anything is written, so out may be the same buffer as in. l
// and r point into m, so the closing permutation sees the finished halves without a further copy.
void CDes::DES(unsigned char out[8], const unsigned char in[8], const bool subKeys[16][48], bool decrypt) const
{
    bool m[64];
    ToBits(m, in, 64);
    Transform(m, m, IP_Table);
    bool* l = m;
    bool* r = m + 32;
    bool t[32];
    bool f[32];
    if (!decrypt) {
        for (int i = 0; i < 16; ++i) {
            // t keeps the old right half, which becomes the new left half once r has been
            // overwritten. The copies of 32 bytes rely on a bool taking one byte.
            std::memcpy(t, r, 32);
            std::memcpy(f, r, 32);
            F_func(f, subKeys[i]);
            for (int j = 0; j < 32; ++j) r[j] = f[j] != l[j];
            std::memcpy(l, t, 32);
        }
        if (!m_variant.noFinalSwap) {
            std::memcpy(t, l, 32);
            std::memcpy(l, r, 32);
            std::memcpy(r, t, 32);
        }
    } else {
        // Undoes the swap that encryption made last, before the rounds run backwards. Both
        // branches must test the same flag, or decryption would start with the halves exchanged.
        if (!m_variant.noFinalSwap) {
            std::memcpy(t, l, 32);
            std::memcpy(l, r, 32);
            std::memcpy(r, t, 32);
        }
        // Each pass undoes one encryption round: l still holds the right half that went into
        // F_func, so the same sub-key yields the same bits, and a second exclusive-or removes
        // them.
        for (int i = 15; i >= 0; --i) {
            std::memcpy(t, l, 32);
            std::memcpy(f, l, 32);
            F_func(f, subKeys[i]);
            for (int j = 0; j < 32; ++j) l[j] = f[j] != r[j];
            std::memcpy(r, t, 32);
        }
    }
    Transform(m, m, IPR_Table);
    FromBits(out, m, 64);
}

// A key of 10 bytes selects triple mode with a second key of two key bytes and six zeros; bytes
// past the sixteenth are ignored. For a short key the second sub-key set keeps its old content,
// which Run does not read while m_triple is false.
void CDes::SetKey(const char* key, int length)
{
    unsigned char area[16] = {};
    if (key != nullptr && length > 0) std::memcpy(area, key, static_cast<std::size_t>(length < 16 ? length : 16));
    SetSubKey(m_subKeys[0], area);
    m_triple = length > 8;
    if (m_triple) SetSubKey(m_subKeys[1], area + 8);
}

// Both buffers must hold the rounded length: 9 bytes make 2 blocks, so 16 bytes are read and 16
// written. On a return of 0, *outLength is left as it was.
int CDes::Run(char* out, char* in, int length, const char* key, int keyLength, int* outLength, bool decrypt)
{
    if (out == nullptr || in == nullptr || key == nullptr || length <= 0) return 0;
    SetKey(key, keyLength);
    int blocks = (length + 7) / 8;
    for (int b = 0; b < blocks; ++b) {
        unsigned char block[8];
        // The block is copied out before its result is written, so in and out may be the same
        // buffer.
        std::memcpy(block, in + 8 * b, 8);
        unsigned char* o = reinterpret_cast<unsigned char*>(out + 8 * b);
        if (!m_triple) {
            DES(o, block, m_subKeys[0], decrypt);
        } else {
            unsigned char a[8];
            unsigned char c[8];
            // The middle step runs in the opposite direction with the second key. As the first and
            // third steps share a key, flipping decrypt in all three is enough to reverse the
            // whole chain.
            DES(a, block, m_subKeys[0], decrypt);
            DES(c, a, m_subKeys[1], !decrypt);
            DES(o, c, m_subKeys[0], decrypt);
        }
    }
    if (outLength != nullptr) *outLength = blocks * 8;
    return 1;
}

int CDes::Encryption(char* out, char* in, int length, const char* key, int keyLength, int* outLength)
{
    return Run(out, in, length, key, keyLength, outLength, false);
}

int CDes::Decryption(char* out, char* in, int length, const char* key, int keyLength, int* outLength)
{
    return Run(out, in, length, key, keyLength, outLength, true);
}

// Uses the default variant and a fresh object for each call, so concurrent calls share no
// sub-keys.
int DesEncrypt(char* out, char* in, int length, const char* key, int keyLength, int* outLength)
{
    CDes des;
    return des.Encryption(out, in, length, key, keyLength, outLength);
}
