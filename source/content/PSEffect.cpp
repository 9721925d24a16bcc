/*
 * Draws the steps of picture transitions onto a display bitmap and supplies the region type that
 * the shaped ones clip with. TransitionProcedure picks a drawing function by number; that function
 * receives the new picture, the size W x H, the progress X and Y along each side, and the step
 * count. Plain shapes copy or stretch rectangles directly, while the others build a TRegion in
 * per-thread scratch storage and hand it to CopyRegion. A region is a top-to-bottom list of bands
 * whose sorted column runs share one vector, always built in the order BeginBands, AddSpan,
 * EndBand, EndBands. The functions draw only the new picture's pixels, so the display must already
 * hold the old one.
 */
#include "PSEffect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>
#include <numbers>

#include "Numbers.h"
#include "Resamplers.h"

using glimora::MulDiv;

namespace {

// Rectangle from its left, top, right and bottom edges (right and bottom exclusive).
QRect Edges(int left, int top, int right, int bottom)
{
    // The two-point QRect constructor includes its bottom-right pixel, hence the - 1: Edges(0, 0,
    // 10, 5) is 10 wide and 5 high. Equal left and right edges give an empty rectangle.
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

// Rectangle from its left, top, width and height.
QRect Bounds(int left, int top, int width, int height) { return QRect(left, top, width, height); }

// Image's pixels inside Q drawn at the same place of Display.
void CopyRect(TBitmap32& Display, const TBitmap32& Image, const QRect& q)
{
    // Early steps and closed shapes give rectangles of zero width or height; they end here and
    // never reach Draw.
    if (!q.isEmpty())
        Display.Draw(q.left(), q.top(), q, Image);
}

// The W x H area of Image unscaled with its top-left corner at (x, y).
void PlaceArea(TBitmap32& Display, const TBitmap32& Image, int W, int H, int x, int y)
{
    Display.Draw(x, y, QRect(0, 0, W, H), Image);
}

// Scales the whole of Image to fill q, so the size of q alone sets the zoom.
void StretchInto(TBitmap32& Display, const TBitmap32& Image, const QRect& q)
{
    StretchTransfer(Display, q, Image, Image.BoundsRect());
}

// G is in display coordinates with the picture's top-left corner at (0, 0). It may reach beyond W
// x H, since CopyRegion clips it; many of the shapes below rely on that.
void ApplyRegion(TBitmap32& Display, const TBitmap32& Image, int W, int H, const TRegion& G)
{
    CopyRegion(Display, QRect(0, 0, W, H), Image, 0, 0, G);
}

// The regions a transition rebuilds at every step, kept per thread so that their buffers serve
// the next step instead of being allocated again.
struct TRegionScratch {
    // Shape collects the result while Part holds the next operand, so a piece can be built without
    // destroying what was already gathered.
    TRegion Shape, Part;
    std::vector<QPoint> Points;
    std::vector<QRect> Rects;
};

// Every caller on a thread gets the same object, so a shape built here lasts only until the next
// transition step on that thread overwrites it.
TRegionScratch& Scratch()
{
    thread_local TRegionScratch scratch;
    return scratch;
}

// Returns Into so that the call can stand directly as an argument of Unite or ApplyRegion. The
// corners may lie outside the picture.
TRegion& Triangle(TRegion& Into, int x1, int y1, int x2, int y2, int x3, int y3)
{
    const QPoint points[] = {{x1, y1}, {x2, y2}, {x3, y3}};
    Into.SetPolygon(points);
    return Into;
}

TRegion& Quadrilateral(TRegion& Into, int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4)
{
    const QPoint points[] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
    Into.SetPolygon(points);
    return Into;
}

// --- Rectangle transitions ------------------------------------------------------------------

void SlideUp(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(0, H - Y, I); }
// With H = 100 and Y = 30 the picture's top goes to row -70, so its last 30 rows cover display
// rows 0 to 29. The other slides shift the origin in the same way along one axis or both.
void SlideDown(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(0, Y - H, I); }
void SlideLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { PlaceArea(D, I, W, H, W - X, 0); }
void SlideRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { PlaceArea(D, I, W, H, X - W, 0); }
void SlideFromBottomRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(W - X, H - Y, I); }
void SlideFromBottomLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(X - W, H - Y, I); }
void SlideFromTopRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(W - X, Y - H, I); }
void SlideFromTopLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { D.Draw(X - W, Y - H, I); }

// The target stays centred: W = 100 and X = 40 give a left edge of 30 and a right edge of 70. The
// source is limited to W x H, whereas the corner zooms below stretch the whole image.
void ZoomCentre(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    StretchTransfer(D, Bounds((W - X) / 2, (H - Y) / 2, X, Y), I, QRect(0, 0, W, H));
}
void ZoomTopLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { StretchInto(D, I, Bounds(0, 0, X, Y)); }
void ZoomTopRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { StretchInto(D, I, Bounds(W - X, 0, X, Y)); }
void ZoomBottomLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { StretchInto(D, I, Bounds(0, H - Y, X, Y)); }
void ZoomBottomRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { StretchInto(D, I, Bounds(W - X, H - Y, X, Y)); }

// In the wipes and boxes the picture stands still at its final place and only the uncovered
// rectangle grows, unlike the slides, where the picture itself moves.
void WipeTop(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(0, 0, W, Y)); }
void WipeBottom(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(0, H - Y, W, Y)); }
void WipeLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(0, 0, X, H)); }
void WipeRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(W - X, 0, X, H)); }

void BoxTopLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(0, 0, X, Y)); }
void BoxTopRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(W - X, 0, X, Y)); }
void BoxBottomLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(0, H - Y, X, Y)); }
void BoxBottomRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int) { CopyRect(D, I, Bounds(W - X, H - Y, X, Y)); }

// One strip X wide grows from the middle: W = 100 and X = 40 uncover columns 30 to 69.
void SplitOpenVertical(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    CopyRect(D, I, Bounds((W - X) / 2, 0, X, H));
}
// Two strips of X / 2 columns grow inwards from the sides: W = 100 and X = 40 uncover columns 0 to
// 19 and 80 to 99.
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
    // For W = 100, H = 80, X = 40, Y = 20 the old picture stays in columns 20 to 79 of rows 10 to
    // 69. Should X or Y exceed W or H, r falls below l or b below t; the std::max calls then keep
    // the bands from overlapping, and the side bands become empty once b <= t.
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
    // Size of each corner still showing the old picture: W = 100 and X = 40 leave corners 30
    // columns wide. At X = W or Y = H the corners are empty, and SetRects drops them.
    const int ex = (W - X) / 2, ey = (H - Y) / 2;
    TRegionScratch& s = Scratch();
    const QRect corners[] = {Bounds(0, 0, ex, ey), Bounds(0, H - ey, ex, ey), Bounds(W - ex, H - ey, ex, ey),
                             Bounds(W - ex, 0, ex, ey)};
    s.Part.SetRects(corners);
    const QRect all = D.BoundsRect();
    // QRect::right() and bottom() name the last pixel inside, while SetRect takes exclusive edges,
    // hence the + 1.
    s.Shape.SetRect(all.left(), all.top(), all.right() + 1, all.bottom() + 1);
    s.Shape.Subtract(s.Part);
    // The region's rectangles do not overlap, so a picture drawn with blending is not applied
    // twice to the same pixel.
    for (const QRect& q : s.Shape)
        CopyRect(D, I, q);
}

// The counterpart of CrossOpen: the new picture grows from the four corners, X / 2 by Y / 2 each,
// until the corners meet and the remaining cross closes.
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
    // The legs are twice X and Y because the slanted side has to pass the far corner at the end:
    // with X = W and Y = H the line from (2W, 0) to (0, 2H) goes exactly through (W, H). At half
    // way it joins the top-right and bottom-left corners.
    ApplyRegion(D, I, W, H, Triangle(Scratch().Shape, 0, 0, 2 * X, 0, 0, 2 * Y));
}
void DiagonalTopRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    ApplyRegion(D, I, W, H, Triangle(Scratch().Shape, W, 0, W - 2 * X, 0, W, 2 * Y));
}
void DiagonalBottomLeft(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    ApplyRegion(D, I, W, H, Triangle(Scratch().Shape, 0, H, 2 * X, H, 0, H - 2 * Y));
}
void DiagonalBottomRight(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    ApplyRegion(D, I, W, H, Triangle(Scratch().Shape, W, H, W - 2 * X, H, W, H - 2 * Y));
}

// Full-circle sweeps from 12 o'clock: Direction -1 anticlockwise on the screen, +1 clockwise.
void Sweep(TBitmap32& D, const TBitmap32& I, int W, int H, int Step, int Steps, int Direction)
{
    // A one-step run never reaches an intermediate step from the engine; a direct call with it
    // sweeps as if the run had two steps instead of dividing by zero.
    const int half = std::max(TransitionStepCount(Steps) / 2, 1);
    const int cx = W / 2, cy = H / 2;
    // The distance from the centre to a corner, rounded up: 1920 x 1080 gives sqrt(960² + 540²) =
    // 1101.5, so 1102. Whatever lies outside the picture is clipped later.
    const int r = static_cast<int>(std::ceil(std::sqrt(double(cy) * cy + double(cx) * cx)));
    // Rows count downwards, so -pi/2 points up and growing angles turn clockwise on the screen.
    const double start = -std::numbers::pi / 2;
    TRegionScratch& s = Scratch();
    // Half the step count stands for half a turn: with Steps = 100, step 25 ends at 25 * pi / 50,
    // a quarter turn from the start. Step is also the number of arc points, which gives one chord
    // more per step.
    SetSectorRgn(s.Shape, s.Points, cx, cy, r, start, Direction * Step * std::numbers::pi / half + start, Step);
    ApplyRegion(D, I, W, H, s.Shape);
}
void SweepAnticlockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int, int, int Step, int Steps)
{
    Sweep(D, I, W, H, Step, Steps, -1);
}
void SweepClockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int, int, int Step, int Steps)
{
    Sweep(D, I, W, H, Step, Steps, 1);
}

// Two blades hinged at the centre sweep the border from opposite corners, one from the top-left
// along the top, the other from the bottom-right along the bottom, and together fill the picture
// when each has covered half the border.
void TwoBladesClockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    // L is the length of border each blade has swept, W + H at X = W. For 160 x 90 and X = 128 it
    // is 200: the whole top edge of 160, then 40 rows down the right side, while the opposite
    // blade climbs the left side from row 90 to row 50.
    const int L = MulDiv(W + H, X, W);
    const int m = std::min(L, W);
    TRegionScratch& s = Scratch();
    TRegion& G = Triangle(s.Shape, cx, cy, 0, 0, m, 0);
    G.Unite(Triangle(s.Part, cx, cy, W, H, W - m, H));
    // Past the corner a second triangle is needed, because a single one reaching round the corner
    // would cut the corner off.
    if (L > W) {
        G.Unite(Triangle(s.Part, cx, cy, W, 0, W, L - W));
        G.Unite(Triangle(s.Part, cx, cy, 0, H, 0, H + W - L));
    }
    ApplyRegion(D, I, W, H, G);
}

// The mirrored sweep: the blades start from the same two corners but go along the left and right
// sides first, so they turn the corner at L > H. For 160 x 90 and X = 128, L is 200, and the 110
// left after the side carries the left blade to column 110 of the bottom edge.
void TwoBladesAnticlockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    const int L = MulDiv(H + W, X, W);
    const int m = std::min(L, H);
    TRegionScratch& s = Scratch();
    TRegion& G = Triangle(s.Shape, cx, cy, W, H, W, H - m);
    G.Unite(Triangle(s.Part, cx, cy, 0, 0, 0, m));
    if (L > H) {
        G.Unite(Triangle(s.Part, cx, cy, W, 0, W + H - L, 0));
        G.Unite(Triangle(s.Part, cx, cy, 0, H, L - H, H));
    }
    ApplyRegion(D, I, W, H, G);
}

// Each blade has one side of the picture to itself, starting at a corner and running clockwise, so
// no blade has to turn a corner and the four triangles fill the picture exactly at X = W, Y = H.
void FourBladesClockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    TRegionScratch& s = Scratch();
    TRegion& G = Triangle(s.Shape, cx, cy, 0, 0, X, 0);
    G.Unite(Triangle(s.Part, cx, cy, 0, H, 0, H - Y));
    G.Unite(Triangle(s.Part, cx, cy, W, H, W - X, H));
    G.Unite(Triangle(s.Part, cx, cy, W, 0, W, Y));
    ApplyRegion(D, I, W, H, G);
}

// Same corners as the clockwise version, but each blade runs along the other side that meets
// there.
void FourBladesAnticlockwise(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    TRegionScratch& s = Scratch();
    TRegion& G = Triangle(s.Shape, cx, cy, 0, 0, 0, Y);
    G.Unite(Triangle(s.Part, cx, cy, 0, H, X, H));
    G.Unite(Triangle(s.Part, cx, cy, W, H, W, H - Y));
    G.Unite(Triangle(s.Part, cx, cy, W, 0, W - X, 0));
    ApplyRegion(D, I, W, H, G);
}

// Slats 2n wide centred every 2n pixels, each opening from its centre line.
void BlindsVertical(TBitmap32& D, const TBitmap32& I, int W, int H, int, int, int Step, int Steps)
{
    // n is half the distance between slat centres: W = 800 gives 21, so centres lie at 21, 63, 105
    // and so on.
    const int n = W / 40 + 1;
    // The half-width c grows from 0 to n, so at the last step neighbouring slats just touch and
    // nothing of the old picture remains between them.
    const int c = MulDiv(n, Step, TransitionStepCount(Steps));
    TRegionScratch& s = Scratch();
    s.Rects.clear();
    // Runs while a slat's left limit is inside the picture; the last slat may stick out on the
    // right, where CopyRegion clips it.
    for (int pos = n; pos - n < W; pos += 2 * n)
        s.Rects.push_back(Edges(pos - c, 0, pos + c, H));
    s.Shape.SetRects(s.Rects);
    ApplyRegion(D, I, W, H, s.Shape);
}

// As BlindsVertical, with the slats lying along rows, so the resulting bands are single full-width
// runs.
void BlindsHorizontal(TBitmap32& D, const TBitmap32& I, int W, int H, int, int, int Step, int Steps)
{
    const int n = H / 40 + 1;
    const int c = MulDiv(n, Step, TransitionStepCount(Steps));
    TRegionScratch& s = Scratch();
    s.Rects.clear();
    for (int pos = n; pos - n < H; pos += 2 * n)
        s.Rects.push_back(Edges(0, pos - c, W, pos + c));
    s.Shape.SetRects(s.Rects);
    ApplyRegion(D, I, W, H, s.Shape);
}

// The half-diagonals are X and Y, not half of them: only when they reach W and H does the
// diamond's edge get as far as the picture's corners, as (W/2)/W + (H/2)/H = 1.
void DiamondOpen(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    ApplyRegion(D, I, W, H, Quadrilateral(Scratch().Shape, cx - X, cy, cx, cy - Y, cx + X, cy, cx, cy + Y));
}

// The old picture stays inside a diamond whose half-diagonals shrink from about W and H to
// nothing.
void DiamondClose(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    TRegionScratch& s = Scratch();
    s.Shape.SetRect(0, 0, W, H);
    // The diamond reaches from X - cx to 3 * cx - X, a half-diagonal of 2 * cx - X. While it
    // sticks out of the picture, Xor also leaves those outer parts in the region, which is
    // harmless because ApplyRegion limits drawing to W x H.
    s.Shape.Xor(Quadrilateral(s.Part, X - cx, cy, cx, Y - cy, 3 * cx - X, cy, cx, 3 * cy - Y));
    ApplyRegion(D, I, W, H, s.Shape);
}

// The shape is a rounded rectangle whose corner ellipses take nine tenths of each side: X = 100
// gives a width of 200 with corners 180 wide, leaving 20 straight columns.
void EllipseOpen(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    TRegion& G = Scratch().Shape;
    G.SetRoundRect(cx - X, cy - Y, cx + X, cy + Y, (9 * X) / 5, (9 * Y) / 5);
    ApplyRegion(D, I, W, H, G);
}

void EllipseClose(TBitmap32& D, const TBitmap32& I, int W, int H, int X, int Y, int, int)
{
    const int cx = W / 2, cy = H / 2;
    TRegionScratch& s = Scratch();
    // The rectangle shrinks as the diamond does in DiamondClose, and the corner ellipses shrink
    // with it. Once its sides meet, SetRoundRect yields an empty region and the Xor below leaves
    // the whole picture to draw.
    s.Part.SetRoundRect(X - cx, Y - cy, 3 * cx - X, 3 * cy - Y, (9 * (W - X)) / 5, (9 * (H - Y)) / 5);
    s.Shape.SetRect(0, 0, W, H);
    s.Shape.Xor(s.Part);
    ApplyRegion(D, I, W, H, s.Shape);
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
    // The two weights add up to 256: old 200, new 100 and d = 64 give (200 * 192 + 100 * 64) >> 8
    // = 175.
    const uint32_t e = 256 - d;
    for (int i = 0; i < pixels; ++i) {
        const uint32_t a = o[i], b = n[i];
        // The two bytes sit 16 bits apart and each weighted sum is at most 255 * 256 = 65280, so
        // the lower cannot carry into the upper. The mask after the shift removes the upper one's
        // fraction bits, which land in the gap between them.
        const uint32_t rb = (((a & 0x00FF00FFu) * e + (b & 0x00FF00FFu) * d) >> 8) & 0x00FF00FFu;
        const uint32_t g = (((a & 0x0000FF00u) * e + (b & 0x0000FF00u) * d) >> 8) & 0x0000FF00u;
        // The alpha byte comes from the old pixel; the new picture's alpha has no influence on the
        // fade.
        o[i] = (a & 0xFF000000u) | rb | g;
    }
}

// One row of the fade: each colour byte moves d/256 of the way to the new one, rounded towards
// minus infinity (an arithmetic shift), modulo 256; the alpha byte stays.
void FadeRow(TColor32* o, const TColor32* n, int pixels, int d)
{
    // A step beyond the run, or a negative one, gives a weight outside this range, for which the
    // unsigned 256 - d would wrap. Such values take the slower signed loop below, where old 100,
    // new 200 and d = 512 give 300, stored as 44.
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
    // Step 25 of 100 gives 64, a quarter; the last step gives 256, which reproduces the new
    // colours exactly. The fade takes the old pixels from D and overwrites them, so D must hold
    // the unfaded old picture at every call, or the fractions pile up.
    const int d = MulDiv(256, Step, TransitionStepCount(Steps));
    const int w = std::min({W, D.Width(), I.Width()});
    const int h = std::min({H, D.Height(), I.Height()});
    for (int y = 0; y < h; ++y)
        FadeRow(D.ScanLine(y), I.ScanLine(y), w, d);
}

// The position in this table is the transition's number, so entries must not be reordered. Slot 0
// is a placeholder that keeps the numbers starting at 1, and the upper limit in
// TransitionProcedure has to change along with the table's size.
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

void TRegion::BeginBands()
{
    // Clearing keeps the vectors' capacity, which is what makes rebuilding a scratch region at
    // each step cheap.
    m_bands.clear();
    m_spans.clear();
    // Index of the first run of the band being built; runs before it belong to finished bands.
    m_pending = 0;
    // The bounds start inverted, so the first band's minimum and maximum replace them without a
    // special case.
    m_left = std::numeric_limits<int>::max();
    m_right = std::numeric_limits<int>::min();
}

// Runs of a band must arrive in order of their left edges, since only the last one is considered
// for joining. Adding 0 to 10 and then 10 to 15 leaves the single run 0 to 15; empty or reversed
// runs are ignored.
void TRegion::AddSpan(int left, int right)
{
    if (left >= right)
        return;
    // The size test keeps a band's first run from being joined to the last run of the band above.
    if (m_spans.size() > m_pending && m_spans.back().Right >= left)
        m_spans.back().Right = std::max(m_spans.back().Right, right);
    else
        m_spans.push_back({left, right});
}

// A band holding the same runs as the one just above it only lengthens that one.
void TRegion::EndBand(int top, int bottom)
{
    // Bands must be closed from top to bottom without overlapping, as the search in Row and the
    // walk in Combine depend on that order. A band without runs or without height is dropped
    // together with its runs, so each stored band has at least one run.
    const size_t first = m_pending, last = m_spans.size();
    if (first == last || top >= bottom) {
        m_spans.resize(first);
        return;
    }
    if (!m_bands.empty()) {
        TBand& above = m_bands.back();
        // Only a band that touches the previous one may extend it; with a gap of even one row they
        // stay separate. A rectangle traced row by row by SetPolygon thus ends as one band.
        if (above.Bottom == top && above.Last - above.First == last - first &&
            std::equal(m_spans.begin() + static_cast<std::ptrdiff_t>(above.First),
                       m_spans.begin() + static_cast<std::ptrdiff_t>(above.Last),
                       m_spans.begin() + static_cast<std::ptrdiff_t>(first),
                       [](const TSpan& a, const TSpan& b) { return a.Left == b.Left && a.Right == b.Right; })) {
            above.Bottom = bottom;
            m_spans.resize(first);
            return;
        }
    }
    m_bands.push_back({top, bottom, first, last});
    m_pending = last;
    // The runs are sorted and disjoint, so the first holds the band's leftmost edge and the last
    // its rightmost.
    m_left = std::min(m_left, m_spans[first].Left);
    m_right = std::max(m_right, m_spans[last - 1].Right);
}

void TRegion::EndBands()
{
    // Discards runs that were added but not closed by EndBand, then replaces the inverted start
    // bounds of an empty region by zeros.
    m_spans.resize(m_pending);
    if (m_bands.empty())
        m_left = m_right = 0;
}

void TRegion::SetEmpty()
{
    BeginBands();
    EndBands();
}

// Right and bottom are exclusive. Reversed or equal edges give an empty region, because AddSpan or
// EndBand refuses them.
void TRegion::SetRect(int left, int top, int right, int bottom)
{
    BeginBands();
    AddSpan(left, right);
    EndBand(top, bottom);
    EndBands();
}

namespace {

// One polygon edge not lying along a row, walked a row at a time from its upper end. Its crossing
// with row y is at X + R / DY exactly (0 <= R < DY); the first pixel right of it, or on it, is
// X + (R > 0).
struct TPolygonEdge {
    int Top, Bottom;  // rows Top..Bottom - 1
    // +1 for an edge that runs downwards in the order of the points, -1 for one that runs upwards.
    int Winding;
    // 64 bits, because the difference of two int coordinates may not fit in 32. StepX and StepR
    // are the whole and remaining parts of the movement per row.
    int64_t X, R, DY, StepX, StepR;
};

struct TPolygonScratch {
    std::vector<TPolygonEdge> Edges;
    // These point into Edges, so that vector must be filled and sorted before the first pointer is
    // taken and must not change during the walk.
    std::vector<TPolygonEdge*> Active;
    std::vector<std::pair<int64_t, int>> Crossings;  // x, winding
};

// C++ division rounds towards zero, but the edge walk needs a remainder that is not negative: for
// -7 / 3 this returns -3, leaving 2, where plain division gives -2 and leaves -1. The callers'
// divisor is positive.
int64_t FloorDiv(int64_t a, int64_t b)
{
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int Clamped(int64_t x)
{
    return static_cast<int>(std::clamp<int64_t>(x, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

// Scans the closed polygon row by row and fills by the non-zero winding rule, so overlapping loops
// of the same direction stay filled. Rows run from the smallest y up to but not including the
// largest, and a run ends before the first pixel at or right of its right crossing, so polygons
// sharing an edge neither overlap there nor leave a gap. Fewer than three points give an empty
// region.
void TRegion::SetPolygon(std::span<const QPoint> points)
{
    BeginBands();
    if (points.size() < 3) {
        EndBands();
        return;
    }
    thread_local TPolygonScratch scratch;
    auto& edges = scratch.Edges;
    edges.clear();
    int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
    for (size_t k = 0; k < points.size(); ++k) {
        // The modulo joins the last point back to the first, so callers need not repeat the
        // starting point.
        const QPoint p = points[k], q = points[(k + 1) % points.size()];
        top = std::min(top, p.y());
        bottom = std::max(bottom, p.y());
        // An edge lying along a row crosses no row; the edges meeting its ends already bound the
        // filled run.
        if (p.y() == q.y())
            continue;
        const bool down = p.y() < q.y();
        const QPoint upper = down ? p : q, lower = down ? q : p;
        TPolygonEdge e;
        e.Top = upper.y();
        e.Bottom = lower.y();
        e.Winding = down ? 1 : -1;
        e.DY = int64_t(lower.y()) - upper.y();
        const int64_t dx = int64_t(lower.x()) - upper.x();
        // An edge from (0, 0) to (7, 3) moves 2 and 1/3 per row: it crosses row 1 at 2 1/3 and row
        // 2 at 4 2/3, which give first pixels 3 and 5. Whole numbers keep this exact however long
        // the edge is.
        e.StepX = FloorDiv(dx, e.DY);
        e.StepR = dx - e.StepX * e.DY;
        e.X = upper.x();
        e.R = 0;
        edges.push_back(e);
    }
    // Sorted by upper end, so one index moving forward is enough to find the edges that start at
    // each row.
    std::sort(edges.begin(), edges.end(), [](const TPolygonEdge& a, const TPolygonEdge& b) { return a.Top < b.Top; });
    auto& active = scratch.Active;
    auto& crossings = scratch.Crossings;
    active.clear();
    size_t next = 0;
    for (int y = top; y < bottom; ++y) {
        // Bottom is exclusive: where one edge ends and the next begins at a vertex, only the lower
        // edge counts in that row, which avoids a double crossing.
        std::erase_if(active, [y](const TPolygonEdge* e) { return e->Bottom <= y; });
        for (; next < edges.size() && edges[next].Top <= y; ++next)
            active.push_back(&edges[next]);
        crossings.clear();
        for (TPolygonEdge* e : active) {
            // The crossing of the current row is recorded before the edge moves on to the next
            // row.
            crossings.emplace_back(e->X + (e->R > 0 ? 1 : 0), e->Winding);
            e->X += e->StepX;
            e->R += e->StepR;
            // One subtraction is enough, as R and StepR are both below DY and their sum is below
            // twice DY.
            if (e->R >= e->DY) {
                e->R -= e->DY;
                ++e->X;
            }
        }
        // A handful of crossings per row: insertion sort.
        for (size_t i = 1; i < crossings.size(); ++i)
            for (size_t j = i; j > 0 && crossings[j].first < crossings[j - 1].first; --j)
                std::swap(crossings[j], crossings[j - 1]);
        // A run opens when the count leaves zero and closes when it returns to zero; crossings in
        // between lie inside the shape. Crossings at the same column produce an empty run, which
        // AddSpan ignores, or touching runs, which it joins.
        int winding = 0;
        int64_t start = 0;
        for (const auto& [x, w] : crossings) {
            const int before = winding;
            winding += w;
            if (before == 0 && winding != 0)
                start = x;
            else if (before != 0 && winding == 0)
                AddSpan(Clamped(start), Clamped(x));
        }
        // Called for each row, even without a run: EndBand drops empty rows and merges equal ones
        // into one band.
        EndBand(y, y + 1);
    }
    EndBands();
}

// Accepts the edges in either order. The corner ellipses are given by their full width and height,
// with signs ignored, and are traced as a polygon for SetPolygon.
void TRegion::SetRoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    if (left == right || top == bottom) {
        SetEmpty();
        return;
    }
    // Corner radii, never more than half the side.
    const double rx = std::clamp(std::abs(ellipseWidth), 0, right - left) / 2.0;
    const double ry = std::clamp(std::abs(ellipseHeight), 0, bottom - top) / 2.0;
    // Corners with a radius under one pixel are not worth tracing, so a plain rectangle takes
    // over.
    if (rx < 1 || ry < 1) {
        SetRect(left, top, right, bottom);
        return;
    }
    // Enough segments per quarter that a chord strays less than a quarter pixel from the arc.
    const double rmax = std::max(rx, ry);
    // A chord over an angle t strays about r * t² / 8 from the arc, and a quarter pixel allows t =
    // sqrt(2 / r). A radius of 50 gives t = 0.2 and 1.571 / 0.2, rounded up to 8 segments.
    const int segments = std::clamp(static_cast<int>(std::ceil((std::numbers::pi / 2) / std::sqrt(2.0 / rmax))), 2, 512);
    thread_local std::vector<QPoint> poly;
    poly.clear();
    // Corner centres in clockwise order from the top-right, each traced from its start angle.
    const struct {
        double cx, cy, start;
    } corners[4] = {{right - rx, top + ry, -std::numbers::pi / 2},
                    {right - rx, bottom - ry, 0},
                    {left + rx, bottom - ry, std::numbers::pi / 2},
                    {left + rx, top + ry, std::numbers::pi}};
    for (const auto& c : corners) {
        // Both ends of the quarter are included, so the straight sides come from joining one
        // corner's last point to the next corner's first.
        for (int k = 0; k <= segments; ++k) {
            double a = c.start + (std::numbers::pi / 2) * k / segments;
            poly.emplace_back(static_cast<int>(std::lround(c.cx + rx * std::cos(a))),
                              static_cast<int>(std::lround(c.cy + ry * std::sin(a))));
        }
    }
    SetPolygon(poly);
}

void TRegion::SetRects(std::span<const QRect> rects)
{
    // Cut into bands at every top and bottom; a band's runs are the rectangles spanning it, taken
    // in order of their left edges and joined where they overlap or touch.
    thread_local std::vector<QRect> sorted;
    thread_local std::vector<int> cuts;
    sorted.clear();
    cuts.clear();
    for (const QRect& r : rects)
        if (!r.isEmpty()) {
            sorted.push_back(r);
            cuts.push_back(r.top());
            cuts.push_back(r.bottom() + 1);
        }
    // AddSpan needs the runs in order of their left edges; sorting once here gives that order in
    // every band.
    std::sort(sorted.begin(), sorted.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    BeginBands();
    // Rectangles covering rows 0 to 9 and 5 to 14 give the cuts 0, 5, 10, 15 and so three bands,
    // the middle one spanned by both. Writing k + 1 < size also copes with no cuts at all, where
    // size - 1 would wrap.
    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        for (const QRect& r : sorted)
            if (r.top() <= cuts[k] && r.bottom() + 1 >= cuts[k + 1])
                AddSpan(r.left(), r.right() + 1);
        EndBand(cuts[k], cuts[k + 1]);
    }
    EndBands();
}

TRegion TRegion::FromRect(int left, int top, int right, int bottom)
{
    TRegion region;
    region.SetRect(left, top, right, bottom);
    return region;
}

TRegion TRegion::FromPolygon(const QPolygon& points)
{
    TRegion region;
    region.SetPolygon(std::span<const QPoint>(points.constData(), static_cast<size_t>(points.size())));
    return region;
}

TRegion TRegion::FromRoundRect(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight)
{
    TRegion region;
    region.SetRoundRect(left, top, right, bottom, ellipseWidth, ellipseHeight);
    return region;
}

TRegion TRegion::FromRects(std::span<const QRect> rects)
{
    TRegion region;
    region.SetRects(rects);
    return region;
}

std::span<const TRegion::TSpan> TRegion::Row(int y) const
{
    // The first band reaching below y holds y if it starts at or above it.
    const auto band = std::upper_bound(m_bands.begin(), m_bands.end(), y,
                                       [](int row, const TBand& b) { return row < b.Bottom; });
    if (band == m_bands.end() || band->Top > y)
        return {};
    return Runs(*band);
}

// The runs are sorted, so the first one ending right of x decides: x is either inside it or in the
// gap before it.
bool TRegion::Contains(int x, int y) const
{
    for (const TSpan& s : Row(y))
        if (x < s.Right)
            return x >= s.Left;
    return false;
}

QRect TRegion::BoundingRect() const
{
    if (IsEmpty())
        return QRect();
    return QRect(m_left, Top(), m_right - m_left, Bottom() - Top());
}

// Neither a nor b may be this region, because BeginBands clears the bands before they are read;
// CombineInPlace exists for that case.
void TRegion::Combine(const TRegion& a, const TRegion& b, TOperation op)
{
    BeginBands();
    // Down both band lists at once, cut wherever a band of either starts or ends.
    const std::vector<TBand>&A = a.m_bands, &B = b.m_bands;
    size_t i = 0, j = 0;
    int y = std::numeric_limits<int>::min();
    while (i < A.size() || j < B.size()) {
        const bool inA = i < A.size() && A[i].Top <= y, inB = j < B.size() && B[j].Top <= y;
        int next = std::numeric_limits<int>::max();
        // The next cut is the nearest band edge ahead. Rows 0 to 9 against rows 5 to 14 are
        // handled as slices 0 to 5, 5 to 10 and 10 to 15; the first pass, from the smallest int up
        // to row 0, lies in neither and adds nothing.
        if (i < A.size())
            next = std::min(next, inA ? A[i].Bottom : A[i].Top);
        if (j < B.size())
            next = std::min(next, inB ? B[j].Bottom : B[j].Top);
        if (inA || inB) {
            const std::span<const TSpan> ra = inA ? a.Runs(A[i]) : std::span<const TSpan>(),
                                         rb = inB ? b.Runs(B[j]) : std::span<const TSpan>();
            // Walk the edges of both left to right, knowing at each whether it is inside a and b.
            size_t ia = 0, ib = 0;
            bool inRunA = false, inRunB = false, inside = false;
            int start = 0;
            while (ia < ra.size() || ib < rb.size()) {
                // A list that has run out reports the largest int, so the other list's edges are
                // taken first.
                const int xa = ia < ra.size() ? (inRunA ? ra[ia].Right : ra[ia].Left) : std::numeric_limits<int>::max();
                const int xb = ib < rb.size() ? (inRunB ? rb[ib].Right : rb[ib].Left) : std::numeric_limits<int>::max();
                const int x = std::min(xa, xb);
                // Edges of both lists at the same column are handled in one go, so no result is
                // judged between them and regions that share an edge leave no sliver.
                if (xa == x) {
                    ia += inRunA ? 1 : 0;
                    inRunA = !inRunA;
                }
                if (xb == x) {
                    ib += inRunB ? 1 : 0;
                    inRunB = !inRunB;
                }
                bool now = false;
                switch (op) {
                case TOperation::Union: now = inRunA || inRunB; break;
                case TOperation::Intersection: now = inRunA && inRunB; break;
                case TOperation::Xor: now = inRunA != inRunB; break;
                case TOperation::Difference: now = inRunA && !inRunB; break;
                }
                // Runs 0 to 10 and 5 to 15 have edges at 0, 5, 10 and 15: Xor emits 0 to 5 and 10
                // to 15, Union a single 0 to 15. After the last edge both flags are false, so an
                // open run is always closed.
                if (now && !inside)
                    start = x;
                else if (!now && inside)
                    AddSpan(start, x);
                inside = now;
            }
            EndBand(y, next);
        }
        y = next;
        // Moves past a band only when the slice has reached its bottom; a longer band stays
        // current and is cut again by the other region's edges.
        if (i < A.size() && A[i].Bottom <= y)
            ++i;
        if (j < B.size() && B[j].Bottom <= y)
            ++j;
    }
    EndBands();
}

void TRegion::CombineInPlace(const TRegion& other, TOperation op)
{
    // The result goes to a scratch region whose buffers then trade places with this one's, so
    // both keep their capacity for the next step.
    thread_local TRegion result;
    result.Combine(*this, other, op);
    std::swap(*this, result);
}

TRegion TRegion::United(const TRegion& other) const
{
    TRegion r;
    r.Combine(*this, other, TOperation::Union);
    return r;
}
TRegion TRegion::Intersected(const TRegion& other) const
{
    TRegion r;
    r.Combine(*this, other, TOperation::Intersection);
    return r;
}
TRegion TRegion::Xored(const TRegion& other) const
{
    TRegion r;
    r.Combine(*this, other, TOperation::Xor);
    return r;
}
void TRegion::Unite(const TRegion& other) { CombineInPlace(other, TOperation::Union); }
void TRegion::Intersect(const TRegion& other) { CombineInPlace(other, TOperation::Intersection); }
void TRegion::Xor(const TRegion& other) { CombineInPlace(other, TOperation::Xor); }
void TRegion::Subtract(const TRegion& other) { CombineInPlace(other, TOperation::Difference); }

TRegion::const_iterator::const_iterator(const TRegion* region, size_t band) : m_region(region), m_band(band)
{
    Load();
}

// Past the last band the rectangle is left as it is, which lets the end iterator be built and
// reached. The iterator reads the region's own vectors, so the region must not be changed during a
// loop.
void TRegion::const_iterator::Load()
{
    if (m_band >= m_region->m_bands.size())
        return;
    const TBand& band = m_region->m_bands[m_band];
    const TSpan& s = m_region->m_spans[band.First + m_span];
    m_rect = QRect(s.Left, band.Top, s.Right - s.Left, band.Bottom - band.Top);
}

// Goes through the runs of a band from left to right, then on to the band below. Stored bands have
// at least one run, so there is no empty band to skip.
TRegion::const_iterator& TRegion::const_iterator::operator++()
{
    const TBand& band = m_region->m_bands[m_band];
    if (++m_span == band.Last - band.First) {
        m_span = 0;
        ++m_band;
    }
    Load();
    return *this;
}

// Also gives the memory back and sets the capacity to 0, which CreateRegion takes as the sign that
// nothing has been added. The bounds are inverted so that the first rectangle sets them.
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
        // m_capacity counts reserved places, not rectangles, and rises to 500 with the first one.
        m_capacity += 500;
        m_rects.reserve(static_cast<size_t>(m_capacity));
    }
    m_rects.push_back(Edges(Left, Top, Right, Bottom));
    m_left = std::min(m_left, Left);
    m_top = std::min(m_top, Top);
    m_right = std::max(m_right, Right);
    m_bottom = std::max(m_bottom, Bottom);
}

// Empty optional when no rectangle was added since Clear; rectangles without any area still give a
// region, only an empty one.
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
    // Moves the usable part of Image so that its pixel (OffX, OffY) falls on R's top-left corner:
    // with OffX = 10 and R starting at column 100, image column 10 is drawn at display column 100.
    S.translate(R.left() - OffX, R.top() - OffY);
    // D lies inside R, the display and the placed image at once; the row pointers below have no
    // other bounds check and depend on it.
    const QRect D = R.intersected(Display.BoundsRect()).intersected(S);
    if (D.isEmpty())
        return;
    // Band by band, each run down its rows: a run of equal rows (blinds, most of an opening
    // rectangle) is walked like a rectangle, the way the memory is best fetched.
    const bool blend = Image.DrawMode == dmBlend;
    for (const QRect& band : Rgn) {
        // The region yields its rectangles from top to bottom, so nothing after this one can reach
        // D.
        if (band.top() > D.bottom())
            break;
        const QRect q = band.intersected(D);
        if (q.isEmpty())
            continue;
        const int count = q.width();
        for (int y = q.top(); y <= q.bottom(); ++y) {
            // Undoes the placement above to find the source pixel: with OffX = 10 and R.left() =
            // 100, display column 130 reads image column 40.
            const TColor32* s = Image.ScanLine(OffY + y - R.top()) + (OffX + q.left() - R.left());
            TColor32* d = Display.ScanLine(y) + q.left();
            if (blend) {
                for (int x = 0; x < count; ++x)
                    d[x] = BlendColor32(s[x], d[x], Image.MasterAlpha);
            } else {
                // Four bytes per pixel. memcpy needs separate memory, so Image and Display must
                // not share pixels.
                std::memcpy(d, s, static_cast<size_t>(count) * 4);
            }
        }
    }
}

// Takes the coordinates as a flat list x, y, x, y; an odd value at the end is ignored, so 7
// numbers make 3 points.
TRegion PolygonRgn(const std::vector<int>& Points)
{
    std::vector<QPoint> poly;
    const size_t count = Points.size() / 2;
    poly.reserve(count);
    for (size_t k = 0; k < count; ++k)
        poly.emplace_back(Points[2 * k], Points[2 * k + 1]);
    TRegion region;
    region.SetPolygon(poly);
    return region;
}

// Builds the polygon of the centre and Count arc points in the caller's Points buffer. The points
// start at StartAngle and stop one step short of EndAngle: Count = 4 from 0 to pi gives 0, 45, 90
// and 135 degrees. A Count of 1 makes only two points, which SetPolygon turns into an empty
// region.
void SetSectorRgn(TRegion& Region, std::vector<QPoint>& Points, int CX, int CY, int Radius, double StartAngle,
                  double EndAngle, int Count)
{
    Points.clear();
    if (Count <= 0) {
        Region.SetEmpty();
        return;
    }
    Points.emplace_back(CX, CY);
    const double D = (EndAngle - StartAngle) / Count;
    for (int k = 0; k < Count; ++k) {
        const double a = StartAngle + k * D;
        Points.emplace_back(CX + static_cast<int>(glimora::DelphiRound(std::cos(a) * Radius)),
                            CY + static_cast<int>(glimora::DelphiRound(std::sin(a) * Radius)));
    }
    Region.SetPolygon(Points);
}

TRegion SectorRgn(int CX, int CY, int Radius, double StartAngle, double EndAngle, int Count)
{
    TRegion region;
    std::vector<QPoint> points;
    SetSectorRgn(region, points, CX, CY, Radius, StartAngle, EndAngle, Count);
    return region;
}

// Zero or a negative count means 100 steps, so the result can serve as a divisor without a check.
int TransitionStepCount(int Steps) { return Steps <= 0 ? 100 : Steps; }

// Returns null for numbers outside 1 to 46, so the caller has to test the result before calling
// it.
TTransitionProc TransitionProcedure(int Index)
{
    if (Index < 1 || Index > 46)
        return nullptr;
    return kProcedures[static_cast<size_t>(Index)];
}
