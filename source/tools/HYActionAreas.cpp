// Whole-area effects: colour steps, spreading rings and turning gradients.
#include "HYAction.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Numbers.h"

// ---- TJianBianAction ----

void TJianBianAction::SetStep(int S)
{
    Stepped = true;
    // A step of 0 would divide by zero when the frame is picked; it shows each colour once.
    StepLen = std::max(S, 1);
    if (FixedFrameCount)
        Colors = RepeatColors(Colors, FrameCount);
    else
        FrameCount = ColorCount();
}

int TJianBianAction::GetFrameCount() { return Stepped ? FrameCount * StepLen : FrameCount; }

void TJianBianAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    const int k = Stepped ? Index / StepLen : Index;
    // Frames past the list start it again, so a longer animation keeps cycling the colours.
    if (Colors.empty())
        Tile.Clear(clBlack32);
    else
        Tile.Clear(ActionColor32(Colors[static_cast<size_t>(glimora::ModFloor(k, ColorCount()))]));
    TCustomAction::DrawFrame(Bitmap, Index);
}

// ---- TFangGuangAction ----

namespace {

int64_t FloorDiv2(int64_t v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

int64_t ISqrt(int64_t v)
{
    if (v <= 0)
        return 0;
    auto r = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
    while (r * r > v)
        --r;
    while ((r + 1) * (r + 1) <= v)
        ++r;
    return r;
}

struct TSpan {
    int64_t X0 = 0;
    int64_t X1 = 0;  // exclusive; X0 >= X1 is empty
};

// The pixels of row Y whose centres lie in the ellipse inscribed in the box (Left, Top, Right,
// Bottom). In doubled coordinates a centre is (2x + 1, 2y + 1), so the test stays in integers:
// (2x + 1 - Left - Right)^2 b^2 + (2y + 1 - Top - Bottom)^2 a^2 <= a^2 b^2 with a, b the box's
// width and height.
TSpan EllipseRow(int64_t Left, int64_t Top, int64_t Right, int64_t Bottom, int64_t Y)
{
    const int64_t a = Right - Left, b = Bottom - Top;
    const int64_t dy = 2 * Y + 1 - Top - Bottom;
    if (a <= 0 || b <= 0 || dy * dy > b * b)
        return {};
    const int64_t m = ISqrt(a * a * (b * b - dy * dy) / (b * b));
    const int64_t s = Left + Right - 1;
    // -m <= 2x - s <= m
    return {FloorDiv2(s - m + 1), FloorDiv2(s + m) + 1};
}

// Row pieces where Keep(in first, in second) holds, cut to [0, Width).
template <class F>
int CombineRow(const TSpan& A, const TSpan& B, int64_t Width, F Keep, TSpan Out[3])
{
    int64_t points[6] = {A.X0, A.X1, B.X0, B.X1, 0, Width};
    std::sort(points, points + 6);
    int count = 0;
    for (int i = 0; i + 1 < 6; ++i) {
        const int64_t p = points[i], q = points[i + 1];
        if (p >= q || p < 0 || q > Width)
            continue;
        const bool inA = p >= A.X0 && p < A.X1, inB = p >= B.X0 && p < B.X1;
        if (!Keep(inA, inB))
            continue;
        if (count > 0 && Out[count - 1].X1 == p)
            Out[count - 1].X1 = q;
        else
            Out[count++] = {p, q};
    }
    return count;
}

}  // namespace

void EllipseRowSpan(const TRect& Box, int Y, int& X0, int& X1)
{
    const TSpan s = EllipseRow(Box.Left, Box.Top, Box.Right, Box.Bottom, Y);
    X0 = static_cast<int>(std::clamp<int64_t>(s.X0, INT32_MIN, INT32_MAX));
    X1 = static_cast<int>(std::clamp<int64_t>(s.X1, INT32_MIN, INT32_MAX));
}

std::vector<TFangGuangAction::TRingSpan> TFangGuangAction::EllipticRingSpans(int Width, int Height)
{
    std::vector<TRingSpan> spans;
    if (Width <= 0 || Height <= 0)
        return spans;
    const int64_t cx = Width / 2, cy = Height / 2;
    // Box k is the 1 x 1 box at the centre grown by k on every side; ring k lies between the
    // regions of boxes k and k + 1 (ring 0 also holds the region of box 0).
    auto addRing = [&](int ring, int64_t k, bool first) {
        bool any = false;
        const int64_t outer = k + 1;
        for (int64_t y = std::max<int64_t>(cy - outer, 0); y <= std::min<int64_t>(cy + outer, Height - 1); ++y) {
            const TSpan a = EllipseRow(cx - k, cy - k, cx + 1 + k, cy + 1 + k, y);
            const TSpan b = EllipseRow(cx - outer, cy - outer, cx + 1 + outer, cy + 1 + outer, y);
            TSpan out[3];
            const int n = first ? CombineRow(a, b, Width, [](bool p, bool q) { return p || p != q; }, out)
                                : CombineRow(a, b, Width, [](bool p, bool q) { return p != q; }, out);
            for (int i = 0; i < n; ++i)
                spans.push_back({ring, static_cast<int>(y), static_cast<int>(out[i].X0), static_cast<int>(out[i].X1)});
            any = any || n > 0;
        }
        return any;
    };
    addRing(0, 0, true);
    int ring = 1;
    const int64_t fixed = std::max(cx, cy) - 1;
    for (int64_t i = 0; i < fixed; ++i, ++ring)
        addRing(ring, ring, false);
    while (addRing(ring, ring, false))
        ++ring;
    return spans;
}

void TFangGuangAction::Prepare(int AVariant)
{
    Variant = AVariant;
    const int w = W(), h = H();
    m_ringMap.assign(static_cast<size_t>(w) * h, -1);
    m_ringCount = 0;
    if (Variant == 0 || Variant == 1) {
        for (const TRingSpan& s : EllipticRingSpans(w, h)) {
            std::fill(m_ringMap.begin() + static_cast<ptrdiff_t>(s.Y) * w + s.X0,
                      m_ringMap.begin() + static_cast<ptrdiff_t>(s.Y) * w + s.X1, s.Ring);
            m_ringCount = std::max(m_ringCount, s.Ring + 1);
        }
    } else if (Variant == 2 || Variant == 3) {
        // Anti-diagonals of the top-left quarter, mirrored into the other three.
        if (w > 0 && h > 0)
            m_ringCount = HalfUp(w) + HalfUp(h) - 1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m_ringMap[static_cast<size_t>(y) * w + x] = std::min(x, w - 1 - x) + std::min(y, h - 1 - y);
    } else if (Variant == 4 || Variant == 5) {
        // Borders of the rectangle inset by 0, 1, 2 ...
        m_ringCount = CeilDiv(std::min(w, h), 2);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                m_ringMap[static_cast<size_t>(y) * w + x] = std::min({x, y, w - 1 - x, h - 1 - y});
    }
    // Variants 1, 2 and 4 run their rings in the reverse order of 0, 3 and 5.
    if (Variant == 1 || Variant == 2 || Variant == 4)
        for (int32_t& r : m_ringMap)
            if (r >= 0)
                r = m_ringCount - 1 - r;

    if (!FixedFrameCount)
        FrameCount = CalcFrameCount(m_ringCount, ColorCount());
    Colors = RepeatColors(Colors, FrameCount);
    if (Step > 1)
        FrameCount = CeilDiv(FrameCount, Step);
}

void TFangGuangAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    // Every frame is painted whole: the rings not yet reached are black, exactly what painting
    // over the previous frame gives when the frames come in order.
    const int64_t a = int64_t(Index) * Step;
    const int64_t rings = m_ringCount;
    const int64_t m = static_cast<int64_t>(Colors.size());
    m_ringColors.assign(static_cast<size_t>(rings) + 1, clBlack32);
    auto colour = [&](int64_t k) { return ActionColor32(Colors[static_cast<size_t>(std::min(k, m - 1))]); };
    if (m > 0) {
        for (int64_t r = 0; r < rings; ++r) {
            if (a < rings) {
                if (r <= a)
                    m_ringColors[static_cast<size_t>(r)] = colour(a - r);
            } else {
                m_ringColors[static_cast<size_t>(r)] = colour(a - 1 - r);
            }
        }
    }
    // Slot 'rings' stands for pixels of no ring.
    const TColor32* table = m_ringColors.data();
    const auto none = static_cast<uint32_t>(rings);
    TColor32* dst = Tile.Bits();
    const int32_t* src = m_ringMap.data();
    const size_t count = std::min(m_ringMap.size(), static_cast<size_t>(W()) * H());
    for (size_t i = 0; i < count; ++i) {
        const auto r = static_cast<uint32_t>(src[i]);
        dst[i] = table[r < none ? r : none];
    }
    TCustomAction::DrawFrame(Bitmap, Index);
}

// ---- TXuanZhuanAction ----

void TXuanZhuanAction::Prepare(int AVariant)
{
    Variant = AVariant;
    if (FrameCount <= 1)
        FrameCount = 200;
    Pixels.clear();
    for (TColor c : Colors)
        Pixels.push_back(ActionColor32(c));
    const int n = static_cast<int>(Pixels.size());
    // The maps depend only on the tile and the colour count: built once, looked up each frame.
    if (Variant == 0 || Variant == 1)
        BuildSpiralIndexMap(W(), H(), n + 1, IndexMap, Variant == 0);
    else if (Variant == 2 || Variant == 3)
        BuildConicIndexMap(W(), H(), n, IndexMap);
}

void TXuanZhuanAction::DrawFrame(TBitmap32& Bitmap, int Index)
{
    if (Pixels.empty() || IndexMap.empty() || Variant < 0 || Variant > 3) {
        Tile.Clear(clBlack32);
    } else {
        TArrayOfColor32 turned, closed;
        if (Variant == 3)
            RotateColorsLeft(Pixels, Index, turned);
        else
            RotateColorsRight(Pixels, Index, turned);
        CloseColorArray(turned, closed);
        FillFromIndexMap(Tile, IndexMap, closed);
    }
    TCustomAction::DrawFrame(Bitmap, Index);
}
