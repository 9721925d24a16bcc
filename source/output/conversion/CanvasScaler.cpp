/*
 * Scale sends a frame down one of four routes: the general stretch for a source that is not
 * opaque, a plain copy for equal sizes, a linear blend, or a nearest-pixel copy for other
 * resampler kinds. The last two read the sample tables that Prepare leaves in the members, so
 * Prepare has to run before them. In the linear route an SSE2 helper writes pixels in pairs and
 * the scalar loop finishes the row with the same arithmetic. Since the tables are shared state,
 * one object must not scale two frames at the same time.
 */
#include "CanvasScaler.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Resamplers.h"

void TCanvasScaler::Prepare(const TBitmap32& Source, const TBitmap32& Dest)
{
    const int32_t sw = Source.Width(), sh = Source.Height(), dw = Dest.Width(), dh = Dest.Height();
    // The sizes start at -1, so the first call builds the tables.
    if (sw == m_sw && sh == m_sh && dw == m_dw && dh == m_dh && Source.Resampler == m_kind)
        return;
    m_sw = sw, m_sh = sh, m_dw = dw, m_dh = dh, m_kind = Source.Resampler;
    // The same sample positions as StretchTransfer: the source pixel under each destination
    // centre, or the two neighbours of that centre with the weight of the second in 1/256.
    auto nearest = [](int64_t i, int64_t n, int64_t m) {
        // Stretching 2 pixels to 4 gives the indices 0, 0, 1, 1.
        return static_cast<int32_t>(std::min((2 * i + 1) * m / (2 * n), m - 1));
    };
    auto taps = [](int64_t n, int64_t m) {
        std::vector<TTap> t(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            // Positions are in 1/256 of a source pixel; taking off 128 moves from pixel edges to
            // pixel centres. For 2 pixels stretched to 4 the results are -64, 64, 192 and 320.
            int64_t pos = ((2 * i + 1) * m * 256) / (2 * n) - 128;
            // The outermost centres can fall outside the source: -64 becomes 0 and 320 becomes
            // 256, which is the last pixel with weight 0.
            pos = std::clamp<int64_t>(pos, 0, (m - 1) * 256);
            const int32_t index = static_cast<int32_t>(pos >> 8);
            t[static_cast<size_t>(i)] = {index, static_cast<int32_t>(std::min<int64_t>(index + 1, m - 1)),
                                         static_cast<uint32_t>(pos & 255)};
        }
        return t;
    };
    m_xs.clear(), m_ys.clear(), m_xTaps.clear(), m_yTaps.clear();
    if (m_kind == rkLinear) {
        m_xTaps = taps(dw, sw);
        m_yTaps = taps(dh, sh);
    } else {
        m_xs.resize(static_cast<size_t>(dw));
        for (int32_t x = 0; x < dw; ++x)
            m_xs[static_cast<size_t>(x)] = nearest(x, dw, sw);
        m_ys.resize(static_cast<size_t>(dh));
        for (int32_t y = 0; y < dh; ++y)
            m_ys[static_cast<size_t>(y)] = nearest(y, dh, sh);
    }
}

namespace {

// Blends two channels per multiplication, each with 16 bits of room. A sum is at most 255 * 256,
// so nothing carries into the neighbour. For 100 and 200 with weight 64 the result is (19200 +
// 12800) >> 8 = 125.
inline TColor32 Lerp(TColor32 a, TColor32 b, uint32_t w)
{
    const uint32_t iw = 256 - w;
    const uint32_t rb = ((a & 0x00FF00FF) * iw + (b & 0x00FF00FF) * w) >> 8;
    const uint32_t ag = (((a >> 8) & 0x00FF00FF) * iw + ((b >> 8) & 0x00FF00FF) * w) >> 8;
    return (rb & 0x00FF00FF) | ((ag & 0x00FF00FF) << 8);
}

#if defined(__SSE2__)
using TTap = TCanvasScaler::TTap;

// Two neighbouring source pixels a and a + 1 (or a and the clamped next) as 16-bit lanes.
inline __m128i Pair(const TColor32* row, const TTap& t0, const TTap& t1, bool next)
{
    // The two samples are loaded singly because their source pixels need not be adjacent. Lanes 0
    // to 3 hold the first, lanes 4 to 7 the second.
    const __m128i p0 = _mm_cvtsi32_si128(static_cast<int>(row[next ? t0.Next : t0.Index]));
    const __m128i p1 = _mm_cvtsi32_si128(static_cast<int>(row[next ? t1.Next : t1.Index]));
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(p0, p1), _mm_setzero_si128());
}

// (a * (256 - w) + b * w) >> 8 per channel, as Lerp does: each sum stays below 65,536, so 16-bit
// lanes give the same bytes.
inline __m128i Lerp16(__m128i a, __m128i b, __m128i w)
{
    const __m128i iw = _mm_sub_epi16(_mm_set1_epi16(256), w);
    // The shift must be the logical one: sums above 32,767 would count as negative in an
    // arithmetic shift.
    return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(a, iw), _mm_mullo_epi16(b, w)), 8);
}

// One output row of the linear scale, two pixels a step; returns how many pixels it wrote.
int32_t LinearRowPairs(const TColor32* r0, const TColor32* r1, const TTap* xTaps, int32_t count, uint32_t yWeight,
                       TColor32* out)
{
    const __m128i wy = _mm_set1_epi16(static_cast<short>(yWeight));
    int32_t x = 0;
    for (; x + 2 <= count; x += 2) {
        const TTap& t0 = xTaps[x];
        const TTap& t1 = xTaps[x + 1];
        const __m128i wx = _mm_unpacklo_epi64(_mm_set1_epi16(static_cast<short>(t0.Weight)),
                                              _mm_set1_epi16(static_cast<short>(t1.Weight)));
        // Across first, then down, as in the scalar loop. Each blend drops its fraction, so the
        // other order could give different bytes.
        const __m128i top = Lerp16(Pair(r0, t0, t1, false), Pair(r0, t0, t1, true), wx);
        const __m128i bottom = Lerp16(Pair(r1, t0, t1, false), Pair(r1, t0, t1, true), wx);
        const __m128i both = Lerp16(top, bottom, wy);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(both, both));
    }
    return x;
}
#endif

}  // namespace

void TCanvasScaler::Scale(const TBitmap32& Source, TBitmap32& Dest)
{
    // An empty source has no pixel the tables could point at.
    if (Source.Empty() || Dest.Empty())
        return;
    // Other draw modes land on what Dest holds; only the general path knows them.
    if (Source.DrawMode != dmOpaque) {
        StretchTransfer(Dest, Source);
        return;
    }
    if (Source.Width() == Dest.Width() && Source.Height() == Dest.Height()) {
        // One run over all the pixels relies on the rows lying back to back in both bitmaps.
        std::copy_n(Source.Bits(), static_cast<size_t>(Source.Width()) * static_cast<size_t>(Source.Height()),
                    Dest.Bits());
        return;
    }
    Prepare(Source, Dest);
    const int32_t dw = Dest.Width(), dh = Dest.Height();
    if (m_kind == rkLinear) {
        for (int32_t y = 0; y < dh; ++y) {
            const TTap& ty = m_yTaps[static_cast<size_t>(y)];
            const TColor32* r0 = Source.ScanLine(ty.Index);
            const TColor32* r1 = Source.ScanLine(ty.Next);
            TColor32* out = Dest.ScanLine(y);
            int32_t x = 0;
#if defined(__SSE2__)
            x = LinearRowPairs(r0, r1, m_xTaps.data(), dw, ty.Weight, out);
#endif
            // With SSE2 this handles at most the last column of an odd width; without it, the
            // whole row.
            for (; x < dw; ++x) {
                const TTap& tx = m_xTaps[static_cast<size_t>(x)];
                out[x] = Lerp(Lerp(r0[tx.Index], r0[tx.Next], tx.Weight), Lerp(r1[tx.Index], r1[tx.Next], tx.Weight),
                              ty.Weight);
            }
        }
        return;
    }
    const int32_t* xs = m_xs.data();
    int32_t lastY = -1;
    const TColor32* lastRow = nullptr;
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t sy = m_ys[static_cast<size_t>(y)];
        TColor32* out = Dest.ScanLine(y);
        // Source rows never go backwards, so equal ones follow each other. When enlarging, a
        // repeated row is copied from the output row just written, which skips the look-ups.
        if (sy == lastY) {
            std::copy_n(lastRow, dw, out);
            continue;
        }
        const TColor32* s = Source.ScanLine(sy);
        for (int32_t x = 0; x < dw; ++x)
            out[x] = s[xs[x]];
        lastY = sy;
        lastRow = out;
    }
}
