#include "CanvasScaler.h"

#include <algorithm>

#include "Resamplers.h"

void TCanvasScaler::Prepare(const TBitmap32& Source, const TBitmap32& Dest)
{
    const int32_t sw = Source.Width(), sh = Source.Height(), dw = Dest.Width(), dh = Dest.Height();
    if (sw == m_sw && sh == m_sh && dw == m_dw && dh == m_dh && Source.Resampler == m_kind)
        return;
    m_sw = sw, m_sh = sh, m_dw = dw, m_dh = dh, m_kind = Source.Resampler;
    // The same sample positions as StretchTransfer: the source pixel under each destination
    // centre, or the two neighbours of that centre with the weight of the second in 1/256.
    auto nearest = [](int64_t i, int64_t n, int64_t m) {
        return static_cast<int32_t>(std::min((2 * i + 1) * m / (2 * n), m - 1));
    };
    auto taps = [](int64_t n, int64_t m) {
        std::vector<TTap> t(static_cast<size_t>(n));
        for (int64_t i = 0; i < n; ++i) {
            int64_t pos = ((2 * i + 1) * m * 256) / (2 * n) - 128;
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

inline TColor32 Lerp(TColor32 a, TColor32 b, uint32_t w)
{
    const uint32_t iw = 256 - w;
    const uint32_t rb = ((a & 0x00FF00FF) * iw + (b & 0x00FF00FF) * w) >> 8;
    const uint32_t ag = (((a >> 8) & 0x00FF00FF) * iw + ((b >> 8) & 0x00FF00FF) * w) >> 8;
    return (rb & 0x00FF00FF) | ((ag & 0x00FF00FF) << 8);
}

}  // namespace

void TCanvasScaler::Scale(const TBitmap32& Source, TBitmap32& Dest)
{
    if (Source.Empty() || Dest.Empty())
        return;
    // Other draw modes land on what Dest holds; only the general path knows them.
    if (Source.DrawMode != dmOpaque) {
        StretchTransfer(Dest, Source);
        return;
    }
    if (Source.Width() == Dest.Width() && Source.Height() == Dest.Height()) {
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
            for (int32_t x = 0; x < dw; ++x) {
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
