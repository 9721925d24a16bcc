#include "Resamplers.h"

#include <algorithm>
#include <vector>

namespace {

// Source index under the centre of destination pixel i of n, for a source span of m pixels.
int NearestIndex(int64_t i, int64_t n, int64_t m)
{
    return static_cast<int>(std::min((2 * i + 1) * m / (2 * n), m - 1));
}

// Bilinear sample positions in 8.8 fixed point: index of the left (upper) pixel and the weight
// of the right (lower) one.
struct TLinearTap {
    int Index;
    int Next;
    uint32_t Weight;
};

void LinearTaps(std::vector<TLinearTap>& taps, int first, int count, int64_t n, int64_t m)
{
    taps.resize(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
        int64_t i = first + k;
        // Position of the destination centre in source pixels, minus half a pixel, times 256.
        int64_t pos = ((2 * i + 1) * m * 256) / (2 * n) - 128;
        pos = std::clamp<int64_t>(pos, 0, (m - 1) * 256);
        int index = static_cast<int>(pos >> 8);
        taps[static_cast<size_t>(k)] = {index, static_cast<int>(std::min<int64_t>(index + 1, m - 1)),
                                        static_cast<uint32_t>(pos & 255)};
    }
}

// Scratch of the stretch, kept per thread so that a frame tick allocates nothing once warm.
struct TStretchScratch {
    TBitmap32 Line;
    std::vector<TLinearTap> XTaps, YTaps;
    std::vector<int> Xs;
};

TColor32 Lerp(TColor32 a, TColor32 b, uint32_t w)
{
    // Two channels at a time in 16-bit lanes.
    uint32_t iw = 256 - w;
    uint32_t rb = ((a & 0x00FF00FF) * iw + (b & 0x00FF00FF) * w) >> 8;
    uint32_t ag = (((a >> 8) & 0x00FF00FF) * iw + ((b >> 8) & 0x00FF00FF) * w) >> 8;
    return (rb & 0x00FF00FF) | ((ag & 0x00FF00FF) << 8);
}

}  // namespace

void StretchTransfer(TBitmap32& dest, const QRect& dstRect, const TBitmap32& source, const QRect& srcRect)
{
    const QRect src = srcRect.intersected(source.BoundsRect());
    if (src.isEmpty() || dstRect.isEmpty())
        return;
    if (src.size() == dstRect.size()) {
        dest.Draw(dstRect.left(), dstRect.top(), src, source);
        return;
    }
    const QRect clip = dstRect.intersected(dest.BoundsRect());
    if (clip.isEmpty())
        return;

    const int64_t dw = dstRect.width(), dh = dstRect.height();
    const int64_t sw = src.width(), sh = src.height();
    const int x0 = clip.left() - dstRect.left();
    const int count = clip.width();
    // One row of samples, landed on dest by Draw with the source's draw mode.
    thread_local TStretchScratch scratch;
    TBitmap32& line = scratch.Line;
    if (line.Width() != count || line.Height() != 1)
        line.SetSize(count, 1);
    line.DrawMode = source.DrawMode;
    line.MasterAlpha = source.MasterAlpha;
    line.OuterColor = source.OuterColor;
    TColor32* row = line.Bits();

    if (source.Resampler == rkLinear) {
        std::vector<TLinearTap>& xs = scratch.XTaps;
        std::vector<TLinearTap>& ys = scratch.YTaps;
        LinearTaps(xs, x0, count, dw, sw);
        LinearTaps(ys, clip.top() - dstRect.top(), clip.height(), dh, sh);
        for (int k = 0; k < clip.height(); ++k) {
            const TLinearTap& ty = ys[static_cast<size_t>(k)];
            const TColor32* r0 = source.ScanLine(src.top() + ty.Index) + src.left();
            const TColor32* r1 = source.ScanLine(src.top() + ty.Next) + src.left();
            for (int x = 0; x < count; ++x) {
                const TLinearTap& tx = xs[static_cast<size_t>(x)];
                TColor32 top = Lerp(r0[tx.Index], r0[tx.Next], tx.Weight);
                TColor32 bottom = Lerp(r1[tx.Index], r1[tx.Next], tx.Weight);
                row[x] = Lerp(top, bottom, ty.Weight);
            }
            dest.Draw(clip.left(), clip.top() + k, line);
        }
        return;
    }

    std::vector<int>& xs = scratch.Xs;
    xs.resize(static_cast<size_t>(count));
    for (int x = 0; x < count; ++x)
        xs[static_cast<size_t>(x)] = NearestIndex(x0 + x, dw, sw);
    int lastY = -1;
    for (int k = 0; k < clip.height(); ++k) {
        int sy = NearestIndex(clip.top() - dstRect.top() + k, dh, sh);
        if (sy != lastY) {
            const TColor32* s = source.ScanLine(src.top() + sy) + src.left();
            for (int x = 0; x < count; ++x)
                row[x] = s[xs[static_cast<size_t>(x)]];
            lastY = sy;
        }
        dest.Draw(clip.left(), clip.top() + k, line);
    }
}

void SetResamplerClassName(TBitmap32& bitmap, const QString& className)
{
    if (className == QLatin1String("TLinearResampler"))
        bitmap.Resampler = rkLinear;
    else if (className == QLatin1String("TNearestResampler"))
        bitmap.Resampler = rkNearest;
}
