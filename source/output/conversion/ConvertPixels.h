#pragma once
// The pixel writers behind the converters, shared by the units that implement them
// (Convert.cpp and Convert<Family>.cpp). The writers are inline so that each converter's loops
// are compiled with them.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <utility>

#include "Convert.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace convert {

template <int Order>
inline void OrderBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t* d)
{
    if constexpr (Order == 0) { d[0] = r; d[1] = g; d[2] = b; }
    else if constexpr (Order == 1) { d[0] = r; d[1] = b; d[2] = g; }
    else if constexpr (Order == 2) { d[0] = g; d[1] = r; d[2] = b; }
    else if constexpr (Order == 3) { d[0] = g; d[1] = b; d[2] = r; }
    else if constexpr (Order == 4) { d[0] = b; d[1] = r; d[2] = g; }
    else { d[0] = b; d[1] = g; d[2] = r; }
}

template <int Entry>
inline void WritePixel(TColor32 p, uint8_t* d)
{
    uint8_t r = RedComponent(p), g = GreenComponent(p), b = BlueComponent(p);
    if constexpr (Entry < 6) {
        OrderBytes<Entry>(r, g, b, d);
    } else {
        const uint8_t w = std::min({r, g, b});
        r -= w;
        g -= w;
        b -= w;
        if constexpr (Entry < 12) {
            OrderBytes<Entry - 6>(r, g, b, d);
            d[3] = w;
        } else {
            d[0] = w;
            OrderBytes<Entry - 12>(r, g, b, d + 1);
        }
    }
}

inline TColor32 PixelAt(const TBitmap32& f, int32_t x, int32_t y)
{
    if (static_cast<uint32_t>(x) >= static_cast<uint32_t>(f.Width()) ||
        static_cast<uint32_t>(y) >= static_cast<uint32_t>(f.Height()))
        return 0;
    return f.Bits()[static_cast<size_t>(y) * static_cast<size_t>(f.Width()) + static_cast<size_t>(x)];
}

inline TColor32 PointPixel(const TBitmap32& f, const TPointList& pts, size_t i)
{
    if (i >= pts.size())
        return 0;
    return PixelAt(f, pts[i].x(), pts[i].y());
}

// A run of pixels through the writer of one table entry (PixelWriters), pixel after pixel into
// d. PixelsWriters holds the fastest the processor runs; PortablePixelsWriters the plain loops,
// byte for byte the same.
using TPixelsWriter = void (*)(const TColor32* src, size_t n, uint8_t* d);
extern const std::array<TPixelsWriter, PixelWriterCount> PixelsWriters;
extern const std::array<TPixelsWriter, PixelWriterCount> PortablePixelsWriters;

// A whole run of points through one writer: the writer is chosen once per port, not per pixel.
using TPointsWriter = void (*)(const TBitmap32& f, const QPoint* pts, size_t n, uint8_t* d);

// The pixels under pts[0..n) into out; a point off the frame reads black. The plain loop; GatherPixels
// gives the same pixels faster.
inline void GatherPixelsPortable(const TBitmap32& f, const QPoint* pts, size_t n, TColor32* out)
{
    const uint32_t w = static_cast<uint32_t>(f.Width());
    const uint32_t h = static_cast<uint32_t>(f.Height());
    const TColor32* bits = f.Bits();
    for (size_t i = 0; i < n; ++i) {
        const uint32_t x = static_cast<uint32_t>(pts[i].x());
        const uint32_t y = static_cast<uint32_t>(pts[i].y());
        out[i] = (x < w && y < h) ? bits[static_cast<size_t>(y) * w + x] : 0;
    }
}

// Four points at a time: their bounds tests and pixel indices take a handful of vector steps in
// place of two branches and a multiply per point, which is most of the plain loop's work when the
// frame is in the cache. The multiply takes 16-bit lanes, so frames of 32768 pixels or more across
// or down take the plain loop; an empty frame has no pixel 0 for the masked lanes to read.
inline void GatherPixels(const TBitmap32& f, const QPoint* pts, size_t n, TColor32* out)
{
    size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    static_assert(sizeof(QPoint) == 8, "a point is its x and y, four bytes each");
    const uint32_t w = static_cast<uint32_t>(f.Width());
    const uint32_t h = static_cast<uint32_t>(f.Height());
    if (w > 0 && h > 0 && w <= 0x7FFF && h <= 0x7FFF) {
        const TColor32* bits = f.Bits();
        // Unsigned x < w as a signed compare: both sides with their top bit flipped.
        const __m128i flip = _mm_set1_epi32(static_cast<int>(0x80000000u));
        const __m128i wLimit = _mm_set1_epi32(static_cast<int>(w ^ 0x80000000u));
        const __m128i hLimit = _mm_set1_epi32(static_cast<int>(h ^ 0x80000000u));
        const __m128i width = _mm_set1_epi32(static_cast<int>(w));
        for (; i + 4 <= n; i += 4) {
            const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pts + i)));
            const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pts + i + 2)));
            const __m128i xs = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i ys = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128i inside = _mm_and_si128(_mm_cmplt_epi32(_mm_xor_si128(xs, flip), wLimit),
                                                 _mm_cmplt_epi32(_mm_xor_si128(ys, flip), hLimit));
            // y * w in the low 16-bit lane of each pair (the high lane of w is zero); a point
            // outside reads pixel 0, and its mask clears it.
            const __m128i index = _mm_and_si128(_mm_add_epi32(_mm_madd_epi16(ys, width), xs), inside);
            const auto lo = static_cast<uint64_t>(_mm_cvtsi128_si64(index));
            const auto hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(index, index)));
            auto pixel = [bits](uint64_t k) { return _mm_cvtsi32_si128(static_cast<int>(bits[k & 0xFFFFFFFFu])); };
            const __m128i p = _mm_unpacklo_epi64(_mm_unpacklo_epi32(pixel(lo), pixel(lo >> 32)),
                                                 _mm_unpacklo_epi32(pixel(hi), pixel(hi >> 32)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_and_si128(p, inside));
        }
    }
#endif
    GatherPixelsPortable(f, pts + i, n - i, out + i);
}

// The points' pixels are fetched a block at a time and converted together, so that the
// conversion runs over whole vectors rather than byte by byte.
template <int Entry>
void WritePoints(const TBitmap32& f, const QPoint* pts, size_t n, uint8_t* d)
{
    constexpr int width = PixelWriterWidth(Entry);
    constexpr size_t block = 64;
    const TPixelsWriter convert = PixelsWriters[Entry];
    TColor32 pixels[block];
    for (size_t at = 0; at < n; at += block) {
        const size_t m = std::min(block, n - at);
        GatherPixels(f, pts + at, m, pixels);
        convert(pixels, m, d + at * width);
    }
}

template <int... E>
constexpr std::array<TPointsWriter, sizeof...(E)> MakePointsWriters(std::integer_sequence<int, E...>)
{
    return {&WritePoints<E>...};
}
inline constexpr auto PointsWriters = MakePointsWriters(std::make_integer_sequence<int, PixelWriterCount>{});

inline int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Rows of 0xAARRGGBB pixels as R,G,B bytes; the fastest writer the processor runs.
using TRowWriter = TPixelsWriter;
extern const TRowWriter RowToRGB;

}  // namespace convert
