#pragma once
// Finding where a run of equal 32-bit values ends, sixteen values at a time: per-node codes come
// in runs of one code, masks in long spans of black and of white.
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first index k from i on (below n) at which (v[k] == value) is Equal; n when there is none.
template <bool Equal>
size_t FindFrom(const uint32_t* v, size_t i, size_t n, uint32_t value)
{
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi32(static_cast<int>(value));
    auto same = [&](size_t at) { return _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(v + at)), want); };
    for (; i + 16 <= n; i += 16) {
        const __m128i a = same(i), b = same(i + 4), c = same(i + 8), d = same(i + 12);
        // Any lane equal, or any lane not equal: the sixteen hold the index sought.
        const bool found = Equal ? _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0
                                 : _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), _mm_and_si128(c, d))) != 0xFFFF;
        if (found)
            break;
    }
#endif
    while (i < n && (v[i] == value) != Equal)
        ++i;
    return i;
}
