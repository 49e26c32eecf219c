// Random numbers for every identifier and nonce of the P2P libraries (session
// ids, transaction ids, nonces, sequence numbers), read from the kernel's
// random source. The C library's generator seeded with the time in seconds
// gave two processes started in the same second the same ids and nonces
// (sessions and transactions of one taken for the other's), and let anyone
// who knows the start time guess the authentication nonces.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Talvo {
namespace NATTraver {

// Fills len bytes; false only when the kernel's source cannot be read (the
// bytes are then unusable).
bool randomBytes(void* out, size_t len);
// A random 32-bit value (from the kernel's source; a clock-seeded mix only if
// that source fails).
uint32_t random32();
// A random value in [0, bound) without modulo bias; 0 for bound 0.
uint32_t randomBelow(uint32_t bound);

}  // namespace NATTraver
}  // namespace Talvo
