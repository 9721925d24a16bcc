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
        // One bit per value, in order: the lowest bit that is set (equal) or clear (not equal) is
        // the index sought, found without stepping through the sixteen one by one.
        const auto bits = static_cast<uint32_t>(
            _mm_movemask_epi8(_mm_packs_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d))));
        const uint32_t hits = Equal ? bits : ~bits & 0xFFFFu;
        if (hits != 0)
            return i + static_cast<size_t>(__builtin_ctz(hits));
    }
#endif
    while (i < n && (v[i] == value) != Equal)
        ++i;
    return i;
}
