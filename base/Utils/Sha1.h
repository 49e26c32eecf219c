// SHA-1 message digest (FIPS 180-1): three C functions over a context record
// and a small C++ wrapper.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SHA1Context {
    uint64_t length;        // message length so far, in bits
    uint32_t state[5];      // chaining values
    uint8_t buffer[64];     // partial block
    uint32_t bufferLength;  // bytes in buffer
} SHA1Context;

// Standard initial chaining values, length 0, empty buffer.
void SHA1Init(SHA1Context* context);
// Absorbs len bytes (nothing for a null context or data, or len <= 0).
void SHA1Update(SHA1Context* context, const void* data, int len);
// Pads the message and writes the 20-byte digest (big-endian); with a null
// digest it only pads.
void SHA1Final(SHA1Context* context, unsigned char* digest);

#ifdef __cplusplus
}  // extern "C"

static_assert(sizeof(SHA1Context) == 96, "SHA1Context layout");

namespace Talvo {
namespace Utils {

enum { Sha1HashSize = 20 };

class CSha1 {
public:
    CSha1();
    ~CSha1();
    CSha1(const CSha1&) = delete;
    CSha1& operator=(const CSha1&) = delete;

    // Absorbs bytes; nothing for null data or len 0. After final() the next
    // update starts a new message.
    void update(const unsigned char* data, size_t len);
    // Copies the 20-byte digest to hash (hash non-null and len >= 20, else a
    // fatal assertion). Repeating final() without update() gives the same
    // digest; final() on a fresh object gives the digest of the empty message.
    void final(unsigned char* hash, size_t len);

private:
    SHA1Context* m_context;
    unsigned char m_digest[Sha1HashSize];
    bool m_finished;
};

}  // namespace Utils
}  // namespace Talvo

#endif
