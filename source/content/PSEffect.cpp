#include "PSEffect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

#include "Numbers.h"
#include "Resamplers.h"

using glimora::MulDiv;

namespace {

// Rectangle from its left, top, right and bottom edges (right and bottom exclusive).
QRect Edges(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Rectangle from its left, top, width and height.
QRect Bounds(int left, int top, int width, int height) { return QRect(left, top, width, height); }

// Image's pixels inside Q drawn at the same place of Display.
void CopyRect(TBitmap32& Display, const TBitmap32& Image, const QRect& q)
{
    if (!q.isEmpty())
        Display.Draw(q.left(), q.top(), q, Image);
}

// The W x H area of Image unscaled with its top-left corner at (x, y).
void PlaceArea(TBitmap32& Display, const TBitmap32& Image, int W, int H, int x, int y)
{
    Display.Draw(x, y, QRect(0, 0, W, H), Image);
}

void StretchInto(TBitmap32& Display, const TBitmap32& Image, const QRect& q)
{
    StretchTransfer(Display, q, Image, Image.BoundsRect());
}

void ApplyRegion(TBitmap32& Display, const TBitmap32& Image, int W, int H, const TRegion& G)
{
    CopyRegion(Display, QRect(0, 0, W, H), Image, 0, 0, G);
}

TRegion Triangle(int x1, int y1, int x2, int y2, int x3, int y3)
{
    return PolygonRgn({x1, y1, x2, y2, x3, y3});
}

// --- Rectangle transitions ------------------------------------------------------------------

void SlideUp(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(0, H - Y, I); }
void SlideDown(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(0, Y - H, I); }
void SlideLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { PlaceArea(D, I, W, H, W - X, 0); }
void SlideRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { PlaceArea(D, I, W, H, X - W, 0); }
void SlideFromBottomRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(W - X, H - Y, I); }
void SlideFromBottomLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(X - W, H - Y, I); }
void SlideFromTopRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(W - X, Y - H, I); }
void SlideFromTopLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(X - W, Y - H, I); }

void ZoomCentre(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    StretchTransfer(D, Bounds((W - X) / 2, (H - Y) / 2, X, Y), I, QRect(0, 0, W, H));
}
void ZoomTopLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { StretchInto(D, I, Bounds(0, 0, X, Y)); }
void ZoomTopRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { StretchInto(D, I, Bounds(W - X, 0, X, Y)); }
void ZoomBottomLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { StretchInto(D, I, Bounds(0, H - Y, X, Y)); }
void ZoomBottomRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { StretchInto(D, I, Bounds(W - X, H - Y, X, Y)); }

void WipeTop(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(0, 0, W, Y)); }
void WipeBottom(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(0, H - Y, W, Y)); }
void WipeLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(0, 0, X, H)); }
void WipeRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(W - X, 0, X, H)); }

void BoxTopLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(0, 0, X, Y)); }
void BoxTopRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(W - X, 0, X, Y)); }
void BoxBottomLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(0, H - Y, X, Y)); }
void BoxBottomRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(W - X, H - Y, X, Y)); }

void SplitOpenVertical(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    CopyRect(D, I, Bounds((W - X) / 2, 0, X, H));
}
void SplitCloseVertical(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    int h = X / 2;
    CopyRect(D, I, Bounds(0, 0, h, H));
    CopyRect(D, I, Bounds(W - h, 0, h, H));
}
void SplitOpenHorizontal(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    CopyRect(D, I, Bounds(0, (H - Y) / 2, W, Y));
}
void SplitCloseHorizontal(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    int h = Y / 2;
    CopyRect(D, I, Bounds(0, 0, W, h));
    CopyRect(D, I, Bounds(0, H - h, W, h));
}

void RectOpen(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    CopyRect(D, I, Bounds((W - X) / 2, (H - Y) / 2, X, Y));
}

// Everything outside the rectangle (X div 2, Y div 2, W - X div 2, H - Y div 2), drawn as the
// four bands around it.
void RectClose(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int l = X / 2, t = Y / 2, r = W - X / 2, b = H - Y / 2;
    CopyRect(D, I, Edges(0, 0, W, t));
    CopyRect(D, I, Edges(0, std::max(b, t), W, H));
    CopyRect(D, I, Edges(0, t, l, b));
    CopyRect(D, I, Edges(std::max(r, l), t, W, b));
}

// The new picture everywhere but the four corners, which keep the old one: drawn band by band
// around them, so nothing of the display is set aside (a copy of a 4K frame each step).
void CrossOpen(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int ex = (W - X) / 2, ey = (H - Y) / 2;
    QRegion cross(D.BoundsRect());
    for (const QRect& corner : {Bounds(0, 0, ex, ey), Bounds(0, H - ey, ex, ey), Bounds(W - ex, H - ey, ex, ey),
                                Bounds(W - ex, 0, ex, ey)})
        if (!corner.isEmpty())
            cross -= corner;
    for (const QRect& q : cross)
        CopyRect(D, I, q);
}

void CrossClose(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int hx = X / 2, hy = Y / 2;
    CopyRect(D, I, Bounds(0, 0, hx, hy));
    CopyRect(D, I, Bounds(0, H - hy, hx, hy));
    CopyRect(D, I, Bounds(W - hx, H - hy, hx, hy));
    CopyRect(D, I, Bounds(W - hx, 0, hx, hy));
}

// --- Region transitions ---------------------------------------------------------------------

void DiagonalTopLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    ApplyRegion(D, I, W, H, Triangle(0, 0, 2 * X, 0, 0, 2 * Y));
}
void DiagonalTopRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    ApplyRegion(D, I, W, H, Triangle(W, 0, W - 2 * X, 0, W, 2 * Y));
}
void DiagonalBottomLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    ApplyRegion(D, I, W, H, Triangle(0, H, 2 * X, H, 0, H - 2 * Y));
}
void DiagonalBottomRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    ApplyRegion(D, I, W, H, Triangle(W, H, W - 2 * X, H, W, H - 2 * Y));
}

// Full-circle sweeps from 12 o'clock: Direction -1 anticlockwise on the screen, +1 clockwise.
void Sweep(TBitmap32& D, const TBitmap32& I, int W, int H, int Step, int Steps, int Direction)
{
    // A one-step run never reaches an intermediate step from the engine; a direct call with it
    // sweeps as if the run had two steps instead of dividing by zero.
    const int half = std::max(TransitionStepCount(Steps) / 2, 1);
    const int cx = W / 2, cy = H / 2;
    const int r = static_cast<int>(std::ceil(std::sqrt(double(cy) * cy + double(cx) * cx)));
    const double start = -std::numbers::pi / 2;
    ApplyRegion(D, I, W, H, SectorRgn(cx, cy, r, start, Direction * Step * std::numbers::pi / half + start, Step));
}
void SweepAnticlockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int, int, int Step, int Steps)
{
    Sweep(D, I, W, H, Step, Steps, -1);
}
void SweepClockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int, int, int Step, int Steps)
{
    Sweep(D, I, W, H, Step, Steps, 1);
}

void TwoBladesClockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    const int L = MulDiv(W + H, X, W);
    const int m = std::min(L, W);
    TRegion G = Triangle(cx, cy, 0, 0, m, 0).United(Triangle(cx, cy, W, H, W - m, H));
    if (L > W)
        G = G.United(Triangle(cx, cy, W, 0, W, L - W)).United(Triangle(cx, cy, 0, H, 0, H + W - L));
    ApplyRegion(D, I, W, H, G);
}

void TwoBladesAnticlockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    const int L = MulDiv(H + W, X, W);
    const int m = std::min(L, H);
    TRegion G = Triangle(cx, cy, W, H, W, H - m).United(Triangle(cx, cy, 0, 0, 0, m));
    if (L > H)
        G = G.United(Triangle(cx, cy, W, 0, W + H - L, 0)).United(Triangle(cx, cy, 0, H, L - H, H));
    ApplyRegion(D, I, W, H, G);
}

void FourBladesClockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    TRegion G = Triangle(cx, cy, 0, 0, X, 0)
                    .United(Triangle(cx, cy, 0, H, 0, H - Y))
                    .United(Triangle(cx, cy, W, H, W - X, H))
                    .United(Triangle(cx, cy, W, 0, W, Y));
    ApplyRegion(D, I, W, H, G);
}

void FourBladesAnticlockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    TRegion G = Triangle(cx, cy, 0, 0, 0, Y)
                    .United(Triangle(cx, cy, 0, H, X, H))
                    .United(Triangle(cx, cy, W, H, W, H - Y))
                    .United(Triangle(cx, cy, W, 0, W - X, 0));
    ApplyRegion(D, I, W, H, G);
}

// Slats 2n wide centred every 2n pixels, each opening from its centre line.
void BlindsVertical(TBitmap32& D, const TBitmap32& I, int W, int H, int, int, int Step, int Steps)
{
    const int n = W / 40 + 1;
    const int c = MulDiv(n, Step, TransitionStepCount(Steps));
    TComplexRegion list;
    for (int pos = n; pos - n < W; pos += 2 * n)
        list.AddRect(pos - c, 0, pos + c, H);
    if (auto G = list.CreateRegion())
        ApplyRegion(D, I, W, H, *G);
}

void BlindsHorizontal(TBitmap32& D, const TBitmap32& I, int W, int H, int, int, int Step, int Steps)
{
    const int n = H / 40 + 1;
    const int c = MulDiv(n, Step, TransitionStepCount(Steps));
    TComplexRegion list;
    for (int pos = n; pos - n < H; pos += 2 * n)
        list.AddRect(0, pos - c, W, pos + c);
    if (auto G = list.CreateRegion())
        ApplyRegion(D, I, W, H, *G);
}

void DiamondOpen(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    ApplyRegion(D, I, W, H, PolygonRgn({cx - X, cy, cx, cy - Y, cx + X, cy, cx, cy + Y}));
}

void DiamondClose(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    TRegion diamond = PolygonRgn({X - cx, cy, cx, Y - cy, 3 * cx - X, cy, cx, 3 * cy - Y});
    ApplyRegion(D, I, W, H, TRegion::FromRect(0, 0, W, H).Xored(diamond));
}

void EllipseOpen(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    ApplyRegion(D, I, W, H, TRegion::FromRoundRect(cx - X, cy - Y, cx + X, cy + Y, (9 * X) / 5, (9 * Y) / 5));
}

void EllipseClose(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    TRegion ellipse =
        TRegion::FromRoundRect(X - cx, Y - cy, 3 * cx - X, 3 * cy - Y, (9 * (W - X)) / 5, (9 * (H - Y)) / 5);
    ApplyRegion(D, I, W, H, TRegion::FromRect(0, 0, W, H).Xored(ellipse));
}

// --- Cross-fade -----------------------------------------------------------------------------

// old + (d * (new - old)) >> 8 equals ((256 - d) * old + d * new) >> 8 for 0 <= d <= 256, and
// the second form needs no sign, so red and blue share one 32-bit multiply (each product stays
// below 65536) and the loop vectorises; the clones give AVX2 machines twice the lanes.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__) && !defined(GLIMORA_NO_TARGET_CLONES)
__attribute__((target_clones("avx2", "default")))
#endif
void FadeRowInRange(uint32_t* o, const uint32_t* n, int pixels, uint32_t d)
{
    const uint32_t e = 256 - d;
    for (int i = 0; i < pixels; ++i) {
        const uint32_t a = o[i], b = n[i];
        const uint32_t rb = (((a & 0x00FF00FFu) * e + (b & 0x00FF00FFu) * d) >> 8) & 0x00FF00FFu;
        const uint32_t g = (((a & 0x0000FF00u) * e + (b & 0x0000FF00u) * d) >> 8) & 0x0000FF00u;
        o[i] = (a & 0xFF000000u) | rb | g;
    }
}

// One row of the fade: each colour byte moves d/256 of the way to the new one, rounded towards
// minus infinity (an arithmetic shift), modulo 256; the alpha byte stays.
void FadeRow(TColor32* o, const TColor32* n, int pixels, int d)
{
    if (d >= 0 && d <= 256) {
        FadeRowInRange(o, n, pixels, static_cast<uint32_t>(d));
        return;
    }
    auto* ob = reinterpret_cast<uint8_t*>(o);
    const auto* nb = reinterpret_cast<const uint8_t*>(n);
    for (int i = 0; i < pixels; ++i) {
        for (int k = 0; k < 3; ++k) {
            const int old = ob[4 * i + k];
            ob[4 * i + k] = static_cast<uint8_t>(old + ((d * (nb[4 * i + k] - old)) >> 8));
        }
    }
}

// Rows are walked in both bitmaps, within both.
void CrossFade(TBitmap32& D, const TBitmap32& I, int W, int H, int, int, int Step, int Steps)
{
    const int d = MulDiv(256, Step, TransitionStepCount(Steps));
    const int w = std::min({W, D.Width(), I.Width()});
    const int h = std::min({H, D.Height(), I.Height()});
    for (int y = 0; y < h; ++y)
        FadeRow(D.ScanLine(y), I.ScanLine(y), w, d);
}

constexpr std::array<TTransitionProc, 47> kProcedures = {
    nullptr,
    SlideUp, SlideDown, SlideLeft, SlideRight,                                         // 1-4
    SlideFromBottomRight, SlideFromBottomLeft, SlideFromTopRight, SlideFromTopLeft,    // 5-8
    CrossFade,                                                                         // 9
    ZoomCentre, ZoomTopLeft, ZoomTopRight, ZoomBottomLeft, ZoomBottomRight,            // 10-14
    WipeTop, WipeBottom, WipeLeft, WipeRight,                                          // 15-18
    DiagonalTopLeft, DiagonalTopRight, DiagonalBottomLeft, DiagonalBottomRight,        // 19-22
    BoxTopLeft, BoxTopRight, BoxBottomLeft, BoxBottomRight,                            // 23-26
    SweepAnticlockwise, SweepClockwise,                                                // 27-28
    TwoBladesClockwise, TwoBladesAnticlockwise,                                        // 29-30
    FourBladesClockwise, FourBladesAnticlockwise,                                      // 31-32
    SplitOpenVertical, SplitCloseVertical, SplitOpenHorizontal, SplitCloseHorizontal,  // 33-36
    BlindsVertical, BlindsHorizontal,                                                  // 37-38
    RectOpen, RectClose,                                                               // 39-40
    DiamondOpen, DiamondClose,                                                         // 41-42
    CrossOpen, CrossClose,                                                             // 43-44
    EllipseOpen, EllipseClose,                                                         // 45-46
};

}  // namespace

// --- Regions --------------------------------------------------------------------------------

TRegion TRegion::FromRect(int left, int top, int right, int bottom)
{
    if (left >= right || top >= bottom)
        return TRegion();
    return TRegion(QRegion(Edges(left, top, right, bottom)));
}

TRegion TRegion::FromPolygon(const QPolygon& points)
{
    if (points.size() < 3)
        return TRegion();
    return TRegion(QRegion(points, Qt::WindingFill));
}

TRegion TRegion::FromRoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (left == right || top == bottom)
        return TRegion();
    // Corner radii, never more than half the side.
    const double rx = std::clamp(std::abs(ellipseWidth), 0, right - left) / 2.0;
    const double ry = std::clamp(std::abs(ellipseHeight), 0, bottom - top) / 2.0;
    if (rx < 1 || ry < 1)
        return FromRect(left, top, right, bottom);
    // Enough segments per quarter that a chord strays less than a quarter pixel from the arc.
    const double rmax = std::max(rx, ry);
    const int segments = std::clamp(static_cast<int>(std::ceil((std::numbers::pi / 2) / std::sqrt(2.0 / rmax))), 2, 512);
    QPolygon poly;
    poly.reserve(4 * (segments + 1));
    // Corner centres in clockwise order from the top-right, each traced from its start angle.
    const struct {
        double cx, cy, start;
    } corners[4] = {{right - rx, top + ry, -std::numbers::pi / 2},
                    {right - rx, bottom - ry, 0},
                    {left + rx, bottom - ry, std::numbers::pi / 2},
                    {left + rx, top + ry, std::numbers::pi}};
    for (const auto& c : corners) {
        for (int k = 0; k <= segments; ++k) {
            double a = c.start + (std::numbers::pi / 2) * k / segments;
            poly << QPoint(static_cast<int>(std::lround(c.cx + rx * std::cos(a))),
                           static_cast<int>(std::lround(c.cy + ry * std::sin(a))));
        }
    }
    return FromPolygon(poly);
}

TRegion TRegion::FromRects(const std::vector<QRect>& rects)
{
    QRegion region;
    for (const QRect& r : rects)
        if (!r.isEmpty())
            region += r;
    return TRegion(std::move(region));
}

void TComplexRegion::Clear()
{
    m_rects.clear();
    m_rects.shrink_to_fit();
    m_capacity = 0;
    m_left = m_top = std::numeric_limits<int>::max();
    m_right = m_bottom = -std::numeric_limits<int>::max();
}

void TComplexRegion::AddRect(int Left, int Top, int Right, int Bottom)
{
    // Grows in large steps: a blind adds up to a few dozen rectangles per step.
    if (Count() == m_capacity) {
        m_capacity += 500;
        m_rects.reserve(static_cast<size_t>(m_capacity));
    }
    m_rects.push_back(Edges(Left, Top, Right, Bottom));
    m_left = std::min(m_left, Left);
    m_top = std::min(m_top, Top);
    m_right = std::max(m_right, Right);
    m_bottom = std::max(m_bottom, Bottom);
}

std::optional<TRegion> TComplexRegion::CreateRegion() const
{
    if (m_capacity == 0)
        return std::nullopt;
    return TRegion::FromRects(m_rects);
}

// --- Shared helpers -------------------------------------------------------------------------

void CopyRegion(TBitmap32& Display, const QRect& R, const TBitmap32& Image, int OffX, int OffY, const TRegion& Rgn)
{
    // The part of Image from (OffX, OffY) on, placed where R puts it on the display.
    QRect S = Edges(OffX, OffY, Image.Width(), Image.Height()).intersected(Image.BoundsRect());
    S.translate(R.left() - OffX, R.top() - OffY);
    const QRect D = R.intersected(Display.BoundsRect()).intersected(S);
    if (D.isEmpty())
        return;
    const TRegion area = TRegion::FromRect(D.left(), D.top(), D.right() + 1, D.bottom() + 1).Intersected(Rgn);
    const bool blend = Image.DrawMode == dmBlend;
    for (const QRect& q : area) {
        const int count = q.width();
        for (int y = q.top(); y <= q.bottom(); ++y) {
            const TColor32* s = Image.ScanLine(OffY + y - R.top()) + (OffX + q.left() - R.left());
            TColor32* d = Display.ScanLine(y) + q.left();
            if (blend) {
                for (int x = 0; x < count; ++x)
                    d[x] = BlendColor32(s[x], d[x], Image.MasterAlpha);
            } else {
                std::memcpy(d, s, static_cast<size_t>(count) * 4);
            }
        }
    }
}

TRegion PolygonRgn(const std::vector<int>& Points)
{
    QPolygon poly;
    const size_t count = Points.size() / 2;
    poly.reserve(static_cast<qsizetype>(count));
    for (size_t k = 0; k < count; ++k)
        poly << QPoint(Points[2 * k], Points[2 * k + 1]);
    return TRegion::FromPolygon(poly);
}

TRegion SectorRgn(int CX, int CY, int Radius, double StartAngle, double EndAngle, int Count)
{
    if (Count <= 0)
        return TRegion();
    QPolygon poly;
    poly.reserve(Count + 1);
    poly << QPoint(CX, CY);
    const double D = (EndAngle - StartAngle) / Count;
    for (int k = 0; k < Count; ++k) {
        const double a = StartAngle + k * D;
        poly << QPoint(CX + static_cast<int>(glimora::DelphiRound(std::cos(a) * Radius)),
                       CY + static_cast<int>(glimora::DelphiRound(std::sin(a) * Radius)));
    }
    return TRegion::FromPolygon(poly);
}

int TransitionStepCount(int Steps) { return Steps <= 0 ? 100 : Steps; }

TTransitionProc TransitionProcedure(int Index)
{
    if (Index < 1 || Index > 46)
        return nullptr;
    return kProcedures[static_cast<size_t>(Index)];
}
