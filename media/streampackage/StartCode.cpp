#include "media/streampackage/StartCode.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TALVO_START_CODE_AVX2 1
#endif

namespace Talvo::StreamParser {

namespace {

// The search 16 bytes at a time (SSE2), then byte by byte.
unsigned FindStartCodeNarrow(const unsigned char* b, unsigned from, unsigned n)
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

#if defined(TALVO_START_CODE_AVX2)
// The same search 32 bytes at a time, on processors with AVX2; the last
// bytes are left to the narrow one.
__attribute__((target("avx2"))) unsigned FindStartCodeWide(const unsigned char* b, unsigned from, unsigned n)
{
    unsigned i = from;
    const __m256i zero = _mm256_setzero_si256();
    for (;;) {
        bool pair = false;
        while (i + 33 <= n) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i + 1));
            const unsigned pairs = static_cast<unsigned>(
                _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, zero), _mm256_cmpeq_epi8(next, zero))));
            if (pairs != 0) {
                i += static_cast<unsigned>(__builtin_ctz(pairs));
                pair = true;
                break;
            }
            i += 32;
        }
        if (!pair) {
            return FindStartCodeNarrow(b, i, n);
        }
        // b[i] and b[i + 1] are zero. A pair at the last place of a step
        // may end the run (i + 2 == n): its third byte lies past it, and
        // was read.
        if (i + 2 >= n) {
            return n;
        }
        if (b[i + 2] == 1) {
            return i;
        }
        ++i;
    }
}
#endif

}  // namespace

unsigned FindStartCode(const unsigned char* b, unsigned from, unsigned n)
{
#if defined(TALVO_START_CODE_AVX2)
    static const bool wide = __builtin_cpu_supports("avx2") != 0;
    if (wide) {
        return FindStartCodeWide(b, from, n);
    }
#endif
    return FindStartCodeNarrow(b, from, n);
}

}  // namespace Talvo::StreamParser
