/*
 * Draws random bytes from the kernel and builds 32-bit and bounded values on top of them. Each
 * layer calls the one below, and only random32 has a fallback when the kernel fails.
 */
#include "p2p/nattraver/Net/Random.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "base/Infra3/PrintLog.h"
#include "p2p/nattraver/Net/NatLog.h"

namespace Talvo {
namespace NATTraver {

bool randomBytes(void* out, size_t len)
{
    unsigned char* p = static_cast<unsigned char*>(out);
    while (len > 0) {
        ssize_t n = ::getrandom(p, len, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            Infra::logLibName(2, kNatLibName, "getrandom failed, errno=%d\n", errno);
            return false;
        }
        // getrandom may deliver fewer bytes than asked, so the loop goes on behind those already
        // filled.
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

uint32_t random32()
{
    uint32_t v = 0;
    if (randomBytes(&v, sizeof v)) return v;
    // The kernel source failed: a mixed clock and counter still differs per
    // call, which is all an identifier needs.
    static std::atomic<uint64_t> counter{0};
    uint64_t x = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) +
                 0x9E3779B97F4A7C15ull * (counter.fetch_add(1) + 1);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDull;
    x ^= x >> 33;
    return static_cast<uint32_t>(x);
}

uint32_t randomBelow(uint32_t bound)
{
    if (bound == 0) return 0;
    // The limit is a multiple of bound, so each remainder is equally likely. For bound 10 it is
    // 4294967290, and the six values from there up are drawn again.
    const uint32_t limit = UINT32_MAX - UINT32_MAX % bound;
    for (;;) {
        uint32_t v = random32();
        if (v < limit) return v % bound;
    }
}

}  // namespace NATTraver
}  // namespace Talvo
