// The login block cipher: DES (FIPS 46 tables) in electronic code book mode,
// as devices expect it for enciphered login credentials. Devices use three
// departures from standard DES, which are on by default and can be switched
// off one by one (all off is standard DES, which the tests compare with an
// independent implementation):
//   - bit i of a key, input or output block is bit (i mod 8) of byte (i / 8),
//     counted from the least significant bit; table entry t selects bit t - 1;
//   - each S-box result is written least significant bit first;
//   - the halves are not swapped after the sixteenth round.
// A key of more than 8 bytes selects triple mode: encrypt with the first
// 8 key bytes, decrypt with bytes 8-15 (zero-filled), encrypt with the first.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

namespace DvrCipher {

struct DesVariant {
    bool lsbFirstBits = true;
    bool sboxLsbFirst = true;
    bool noFinalSwap = true;
};

// The departures all switched off.
inline DesVariant StandardDes() { return DesVariant{false, false, false}; }

}  // namespace DvrCipher

class CDes {
public:
    CDes();
    explicit CDes(const DvrCipher::DesVariant& variant);

    // Clears a 16-byte key area, copies min(length, 16) bytes of the key and
    // makes the sub-key sets (set 2 only for keys longer than 8 bytes).
    void SetKey(const char* key, int length);
    // ceil(length / 8) blocks of `in` (the last block reads up to the next
    // multiple of 8: callers pass zero-filled buffers). 1, or 0 writing
    // nothing for a null pointer or a length of 0 or less. The rounded
    // length goes to *outLength when given.
    int Encryption(char* out, char* in, int length, const char* key, int keyLength, int* outLength);
    // The inverse of Encryption under the same key.
    int Decryption(char* out, char* in, int length, const char* key, int keyLength, int* outLength);

    // One block with one sub-key set; decrypt selects the inverse rounds.
    void DES(unsigned char out[8], const unsigned char in[8], const bool subKeys[16][48], bool decrypt) const;

private:
    void SetSubKey(bool subKeys[16][48], const unsigned char key[8]) const;
    void F_func(bool half[32], const bool subKey[48]) const;
    void S_func(bool out[32], const bool in[48]) const;
    static void RotateL(bool* bits, int length, int count);
    void ToBits(bool* bits, const unsigned char* bytes, int count) const;
    void FromBits(unsigned char* bytes, const bool* bits, int count) const;
    int Run(char* out, char* in, int length, const char* key, int keyLength, int* outLength, bool decrypt);

    DvrCipher::DesVariant m_variant;
    bool m_subKeys[2][16][48] = {};
    bool m_triple = false;
};

// A cleared CDes on the stack, then CDes::Encryption with the same arguments.
int DesEncrypt(char* out, char* in, int length, const char* key, int keyLength, int* outLength);
