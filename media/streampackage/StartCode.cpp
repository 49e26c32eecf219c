#include "media/streampackage/StartCode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Talvo::StreamParser {

unsigned FindStartCode(const unsigned char* b, unsigned from, unsigned n)
{
    unsigned i = from;
    while (i + 3 <= n) {
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        while (i + 17 <= n) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + 1));
            const int pairs = _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, zero), _mm_cmpeq_epi8(next, zero)));
            if (pairs != 0) {
                i += static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(pairs)));
                break;
            }
            i += 16;
        }
#endif
        while (i + 3 <= n && (b[i] != 0 || b[i + 1] != 0)) {
            ++i;
            if (i + 17 <= n && (i & 15) == 0) {
                break;  // back to the wide search
            }
        }
        if (i + 3 > n) {
            break;
        }
        if (b[i] != 0 || b[i + 1] != 0) {
            continue;
        }
        if (b[i + 2] == 1) {
            return i;
        }
        ++i;  // 00 00 00 ...: the code may start one on
    }
    return n;
}

}  // namespace Talvo::StreamParser
