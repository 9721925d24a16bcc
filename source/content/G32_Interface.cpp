/*
 * Draws polygons, Bezier shapes and lines into a TBitmap32 through QPainter, and computes colour
 * gradients for it pixel by pixel. A shape travels from its corner points to Bezier control
 * points, is flattened into vertices with the bitmap as clip area, and ends up as a filled or
 * stroked polygon. A gradient has two stages: an index map holds one 16.16 colour position per
 * pixel, and a fill turns these positions into blended colours. The map is scaled to the number of
 * colours, so it has to be built with the count of the array later used for the fill. The table
 * and vector fills are faster routes to the values ColorAtIndex gives, so a change to its blending
 * or wrapping has to be made in them as well.
 */
#include "G32_Interface.h"

#include "Numbers.h"

#include <QPainter>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

using glimora::DelphiRound;
using glimora::ModFloor;

namespace {

// Bezier circle constant 0.55228475 and its complement, as the shapes need them.
constexpr double kEllipseFactor = 0.276142375;   // half the constant, applied to the full extent
// Measured from the corner of the bounding box inwards, whereas kEllipseFactor is measured from
// the centre line outwards.
constexpr double kRoundCornerFactor = 0.44771525017;
// Compared with the summed length of a half's control polygon, so a visible curve is split until
// its pieces are about eight pixels long or shorter.
constexpr TFixed kFlattenTolerance = 8 * FixedOne;
// Each refinement halves a segment's extent, so 32 levels reach single fixed units from the
// widest possible span; deeper recursion could only spin on truncated midpoints.
constexpr int kMaxRefineDepth = 32;

// As a float this is slightly more than the true 2pi. An angle just below a full turn may round up
// to it, and WrapAngle then maps it to 0.
constexpr float kTwoPi = 6.28318530717958647692f;

// Values outside the 32-bit range stick to its nearest end; a wrapped coordinate would jump to the
// opposite side of the drawing.
TFixed Sat32(int64_t value)
{
    return static_cast<TFixed>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
}

// Takes 64-bit coordinates so that callers can add radii and control offsets first and saturate
// once at the end.
TFixedPoint Pt(int64_t x, int64_t y) { return {Sat32(x), Sat32(y)}; }

// Midpoints are taken in 64 bits so that coordinates near the ends of the range do not wrap.
TFixedPoint Mid(const TFixedPoint& a, const TFixedPoint& b)
{
    // The division truncates towards zero, so the midpoint of -3 and 0 is -1. The result lies
    // between the two inputs, which is why the cast back to 32 bits loses nothing.
    return {static_cast<TFixed>((static_cast<int64_t>(a.X) + b.X) / 2),
            static_cast<TFixed>((static_cast<int64_t>(a.Y) + b.Y) / 2)};
}

// Needs no square root and is never shorter than the straight distance. Two extreme points can be
// almost 2^33 apart, hence the 64-bit result.
int64_t Manhattan(const TFixedPoint& a, const TFixedPoint& b)
{
    return std::llabs(static_cast<int64_t>(a.X) - b.X) + std::llabs(static_cast<int64_t>(a.Y) - b.Y);
}

// The control polygon is at least as long as the curve it steers, so a small value here also
// bounds the curve's length.
int64_t ControlLength(const TFixedPoint& p0, const TFixedPoint& p1, const TFixedPoint& p2, const TFixedPoint& p3)
{
    return Manhattan(p0, p1) + Manhattan(p1, p2) + Manhattan(p2, p3);
}

// Splits cubic segments recursively and appends the pieces to an output array it does not own.
// Each piece adds two control points and its end point but not its start, so the caller has to
// push the first point of the path beforehand. Counted from there, indices 0, 3, 6 and so on lie
// on the curve.
class TBezierFlattener {
public:
    // A zero clip area switches clipping off, so the path is refined everywhere.
    TBezierFlattener(TArrayOfFixedPoint& out, int64_t tolerance, const TFixedArea& clip)
        : m_out(out), m_tolerance(tolerance), m_clip(clip), m_clipOn(!clip.IsZero())
    {
    }

    void Refine(const TFixedPoint& p0, const TFixedPoint& p1, const TFixedPoint& p2, const TFixedPoint& p3,
                int depth)
    {
        // Both handles coincide with their ends, which makes the segment a straight line; the
        // edges in RoundRectPath have this form. Splitting would only add vertices along the line.
        if (p0 == p1 && p2 == p3) {
            Append(p1, p2, p3);
            return;
        }
        const TFixedPoint quad[4] = {p0, p1, p2, p3};
        // A Bezier curve stays within the hull of its control points, so four points beyond the
        // same side mean that no part is visible. The piece is still appended, unsplit, because
        // dropping it would join the wrong neighbours and change a filled outline.
        if ((m_clipOn && AllOutsideOnOneSide(quad, 4, m_clip)) || depth >= kMaxRefineDepth) {
            Append(p1, p2, p3);
            return;
        }
        // De Casteljau's split at the middle: m0123 lies on the curve, ends the first half and
        // starts the second.
        TFixedPoint m01 = Mid(p0, p1), m12 = Mid(p1, p2), m23 = Mid(p2, p3);
        TFixedPoint m012 = Mid(m01, m12), m123 = Mid(m12, m23);
        TFixedPoint m0123 = Mid(m012, m123);
        // The halves are tested separately, so detail goes where the curve is long. The first half
        // has to be finished before the second, since the order of appending is the order along
        // the path.
        if (ControlLength(p0, m01, m012, m0123) > m_tolerance)
            Refine(p0, m01, m012, m0123, depth + 1);
        else
            Append(m01, m012, m0123);
        if (ControlLength(m0123, m123, m23, p3) > m_tolerance)
            Refine(m0123, m123, m23, p3, depth + 1);
        else
            Append(m123, m23, p3);
    }

private:
    void Append(const TFixedPoint& a, const TFixedPoint& b, const TFixedPoint& c)
    {
        m_out.push_back(a);
        m_out.push_back(b);
        m_out.push_back(c);
    }

    TArrayOfFixedPoint& m_out;
    int64_t m_tolerance;
    TFixedArea m_clip;
    bool m_clipOn;
};

// One start point plus three points per segment: 4, 7 or 13 points form a path, 1 or 5 do not.
bool ValidBezierCount(size_t count) { return count > 1 && (count - 1) % 3 == 0; }

QPolygonF ToPolygonF(const TArrayOfFixedPoint& points)
{
    QPolygonF poly;
    poly.reserve(static_cast<qsizetype>(points.size()));
    for (const auto& p : points)
        poly.append(QPointF(FixedToFloat(p.X), FixedToFloat(p.Y)));
    return poly;
}

// Thin outlines: antialiased ones are shifted by half a pixel so that an integer coordinate
// lights the pixel it names instead of smearing over two.
void StrokeOutline(QPainter& painter, const QPolygonF& poly, const QColor& color, bool closed, bool antialiased)
{
    // The half-pixel shift and the pen must not outlive this call: DrawPolygon may use one painter
    // for a fill and an outline.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    if (antialiased)
        painter.translate(0.5, 0.5);
    // Width 0 is Qt's cosmetic pen, one pixel wide whatever the transformation.
    painter.setPen(QPen(color, 0));
    painter.setBrush(Qt::NoBrush);
    if (closed)
        painter.drawPolygon(poly);
    else
        painter.drawPolyline(poly);
    painter.restore();
}

// Rule 0 fills odd-even and any other value fills by winding number. Unlike StrokeOutline this
// applies no half-pixel shift, so whole coordinates are pixel borders.
void FillArea(QPainter& painter, const QPolygonF& poly, const QColor& color, uint8_t fillRule, bool antialiased)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawPolygon(poly, fillRule == 0 ? Qt::OddEvenFill : Qt::WindingFill);
    painter.restore();
}

// The angle of (vx, vy) in [0, 2pi); with y growing downwards it grows clockwise on the screen.
float VectorAngle(float vx, float vy)
{
    // atan covers only the right half plane, so vectors pointing left are moved by half a turn.
    // For (-1, 1) it gives -pi/4, minus pi is -5pi/4, and the final full turn makes it 3pi/4. The
    // zero vector, the middle pixel of an odd-sized map, gets 0.
    double a;
    if (vx != 0)
        a = std::atan(static_cast<double>(vy) / vx);
    else
        a = vy > 0 ? M_PI / 2 : (vy < 0 ? -M_PI / 2 : 0.0);
    if (vx < 0)
        a += vy < 0 ? M_PI : -M_PI;
    if (a < 0)
        a += 2 * M_PI;
    return static_cast<float>(a);
}

// Brings an angle into [0, 2pi) whatever its size, without a loop that large values would stall.
double WrapAngle(double h)
{
    const double turn = kTwoPi;
    if (h >= 0 && h < turn)
        return h;
    // floor also handles negative angles: for -1 the quotient floors to -1 and one turn is added.
    // The check afterwards turns a result rounded up to a full turn, or one that is not a number,
    // into 0.
    h -= std::floor(h / turn) * turn;
    return h >= 0 && h < turn ? h : 0;
}

TFixed RoundToFixed(double value)
{
    // Written as a negated comparison so that a value that is not a number lands here too and
    // becomes 0, while large values saturate by sign.
    if (!(std::fabs(value) < 2147483647.0))
        return value > 0 ? std::numeric_limits<int32_t>::max() : (value < 0 ? std::numeric_limits<int32_t>::min() : 0);
    return static_cast<TFixed>(DelphiRound(value));
}

struct TMapCentre {
    float cx;
    float cy;
};

// The centre in pixel indices: 2 for a width of 5, and 1.5 for a width of 4, between the two
// middle pixels.
TMapCentre MapCentre(int width, int height)
{
    return {(static_cast<float>(width) - 1) / 2, (static_cast<float>(height) - 1) / 2};
}

// Sizes the map to width x height zeros; false when there is nothing more to compute (one colour
// or none puts every pixel at position 0).
bool PrepareIndexMap(int width, int height, int colorCount, TArrayOfFixed& map)
{
    if (width <= 0 || height <= 0) {
        map.clear();
        return false;
    }
    // The width is widened before the multiplication, so a large map's size is not computed in
    // int. assign also overwrites what a reused map held, which matters when the caller stops
    // after a false result.
    map.assign(static_cast<size_t>(width) * height, 0);
    return colorCount > 1;
}

}  // namespace

// 16.16 holds whole numbers up to 32767; Fixed(40000) therefore saturates just below 32768.
TFixed Fixed(int value) { return Sat32(static_cast<int64_t>(value) * FixedOne); }

TFixed Fixed(double value) { return RoundToFixed(value * FixedOne); }

TFixedArea BitmapArea(const TBitmap32& bitmap)
{
    // The sides are 64 bits wide because a bitmap of 32768 pixels or more would not fit in a
    // TFixed. Right and Bottom lie one pixel past the last one.
    return {0, 0, static_cast<int64_t>(bitmap.Width()) * FixedOne, static_cast<int64_t>(bitmap.Height()) * FixedOne};
}

// 0 to 3 stand for left, right, top and bottom, and 4 for inside, borders included. A point beyond
// two sides gets just the first match, so one above and to the right counts as right.
int OutsideCode(const TFixedPoint& P, const TFixedArea& Area)
{
    if (P.X > Area.Right)
        return 1;
    if (P.Y > Area.Bottom)
        return 3;
    if (P.X < Area.Left)
        return 0;
    if (P.Y < Area.Top)
        return 2;
    return 4;
}

bool AllOutsideOnOneSide(const TFixedPoint* Points, size_t Count, const TFixedArea& Area)
{
    if (Count == 0)
        return true;
    // Equal codes prove that the points share a side. Unequal ones may still belong to an
    // invisible shape, for example points above and above-right of the area; it is then kept,
    // which costs time but loses nothing visible.
    int code = OutsideCode(Points[0], Area);
    if (code == 4)
        return false;
    for (size_t i = 1; i < Count; ++i)
        if (OutsideCode(Points[i], Area) != code)
            return false;
    return true;
}

TArrayOfFixedPoint EllipsePath(const TFixedPoint& TopLeft, const TFixedPoint& BottomRight)
{
    // Four segments in 13 points, from the middle of the left side over the top and back to the
    // start. For a box from 0 to 100 the offset a is about 27.6, so the handles beside the top
    // point lie at 22.4 and 77.6.
    const int64_t l = TopLeft.X, t = TopLeft.Y, r = BottomRight.X, b = BottomRight.Y;
    const int64_t cx = (l + r) / 2, cy = (t + b) / 2;
    const auto a = static_cast<int64_t>(std::trunc(static_cast<double>(r - l) * kEllipseFactor));
    const auto e = static_cast<int64_t>(std::trunc(static_cast<double>(b - t) * kEllipseFactor));
    return {Pt(l, cy),     Pt(l, cy - e),  Pt(cx - a, t), Pt(cx, t),     Pt(cx + a, t),
            Pt(r, cy - e), Pt(r, cy),      Pt(r, cy + e), Pt(cx + a, b), Pt(cx, b),
            Pt(cx - a, b), Pt(l, cy + e),  Pt(l, cy)};
}

TArrayOfFixedPoint RoundRectPath(const TFixedPoint& TopLeft, const TFixedPoint& BottomRight, TFixed Radius)
{
    // Seven segments in 22 points: four corners and three edges. The top edge is missing because
    // the path ends at its left end and starts at its right end, so it appears only when the
    // polygon is drawn closed. With a radius of 10, d is about 4.48 and each handle lies that far
    // from the corner of the box.
    const int64_t px = TopLeft.X, py = TopLeft.Y, qx = BottomRight.X, qy = BottomRight.Y, r = Radius;
    const int64_t d = DelphiRound(static_cast<double>(Radius) * kRoundCornerFactor);
    return {
        Pt(qx - r, py), Pt(qx - d, py), Pt(qx, py + d), Pt(qx, py + r),  // top-right corner
        Pt(qx, py + r), Pt(qx, qy - r), Pt(qx, qy - r),                  // right edge
        Pt(qx, qy - d), Pt(qx - d, qy), Pt(qx - r, qy),                  // bottom-right corner
        Pt(qx - r, qy), Pt(px + r, qy), Pt(px + r, qy),                  // bottom edge
        Pt(px + d, qy), Pt(px, qy - d), Pt(px, qy - r),                  // bottom-left corner
        Pt(px, qy - r), Pt(px, py + r), Pt(px, py + r),                  // left edge
        Pt(px, py + d), Pt(px + d, py), Pt(px + r, py),                  // top-left corner
    };
}

TArrayOfFixedPoint FlattenBezier(const TArrayOfFixedPoint& Points, TFixed Tolerance, const TFixedArea& Clip)
{
    TArrayOfFixedPoint out;
    if (!ValidBezierCount(Points.size()))
        return out;
    out.reserve(512);
    out.push_back(Points[0]);
    TBezierFlattener flattener(out, Tolerance, Clip);
    // Neighbouring segments share an end point, hence steps of three for four points. Refine
    // leaves out the start of its segment, which is why the first point was pushed above.
    for (size_t i = 0; i + 3 < Points.size(); i += 3)
        flattener.Refine(Points[i], Points[i + 1], Points[i + 2], Points[i + 3], 0);
    return out;
}

TArrayOfFixedPoint BezierPolygonVertices(const TArrayOfFixedPoint& Points, const TFixedArea& Clip)
{
    TArrayOfFixedPoint vertices;
    if (!ValidBezierCount(Points.size()))
        return vertices;
    // An outline wholly beyond one side yields no vertices, and DrawBezierPolygon then draws
    // nothing.
    if (!Clip.IsZero() && AllOutsideOnOneSide(Points.data(), Points.size(), Clip))
        return vertices;
    TArrayOfFixedPoint flat = FlattenBezier(Points, kFlattenTolerance, Clip);
    vertices.reserve((flat.size() - 1) / 3 + 1);
    // Keeps the points on the curve and drops the two handles between them; 13 flattened points
    // give the 5 vertices 0, 3, 6, 9 and 12.
    for (size_t i = 0; i < flat.size(); i += 3)
        vertices.push_back(flat[i]);
    return vertices;
}

void DrawPolygon(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, uint8_t FillRule,
                 bool Closed, int Mode)
{
    if (Bitmap.Empty() || Points.empty())
        return;
    QImage image = Bitmap.Image();
    // Declared after the image, so the painter is destroyed first; Qt requires a painter to finish
    // before its paint device goes away.
    QPainter painter(&image);
    const QColor color = QColor::fromRgba(Color);
    const QPolygonF poly = ToPolygonF(Points);
    // The lowest four bits together mean a hard-edged fill with a smooth outline over it.
    // Otherwise bit 2 selects filling and bit 0 smoothing: 5 is a smooth fill, 4 a hard one, 1 a
    // smooth outline and 0 a hard outline. Closed matters for the outline modes alone, which is
    // why the combined case has to be tested first.
    if ((Mode & 15) == 15) {
        FillArea(painter, poly, color, FillRule, false);
        StrokeOutline(painter, poly, color, true, true);
    } else if (Mode & 4) {
        FillArea(painter, poly, color, FillRule, (Mode & 1) != 0);
    } else if (Mode & 1) {
        StrokeOutline(painter, poly, color, Closed, true);
    } else if (Points.size() == 1) {
        // A single vertex has no line to stroke: a closed shape becomes a dot and an open one
        // leaves no mark.
        if (Closed) {
            painter.setPen(QPen(color, 0));
            painter.drawPoint(poly[0]);
        }
    } else {
        StrokeOutline(painter, poly, color, Closed, false);
    }
}

void DrawBezierPolygon(TBitmap32& Bitmap, const TArrayOfFixedPoint& Points, TColor32 Color, uint8_t FillRule,
                       bool Closed, int Mode)
{
    if (Bitmap.Empty())
        return;
    // Clipping to the bitmap keeps huge shapes cheap, since parts off the picture are not refined.
    // A path with an invalid point count also comes back empty here.
    TArrayOfFixedPoint vertices = BezierPolygonVertices(Points, BitmapArea(Bitmap));
    if (!vertices.empty())
        DrawPolygon(Bitmap, vertices, Color, FillRule, Closed, Mode);
}

void DrawEllipse(TBitmap32& Bitmap, const TFixedPoint& TopLeft, const TFixedPoint& BottomRight, TColor32 Color,
                 int Mode)
{
    DrawBezierPolygon(Bitmap, EllipsePath(TopLeft, BottomRight), Color, 0, true, Mode);
}

void DrawRoundRect(TBitmap32& Bitmap, const TFixedPoint& TopLeft, const TFixedPoint& BottomRight, TFixed Radius,
                   int Mode, TColor32 Color)
{
    DrawBezierPolygon(Bitmap, RoundRectPath(TopLeft, BottomRight, Radius), Color, 0, true, Mode);
}

void LineXS(TBitmap32& Bitmap, TFixed X1, TFixed Y1, TFixed X2, TFixed Y2, TColor32 Color)
{
    if (Bitmap.Empty())
        return;
    QImage image = Bitmap.Image();
    QPainter painter(&image);
    QPolygonF line;
    line << QPointF(FixedToFloat(X1), FixedToFloat(Y1)) << QPointF(FixedToFloat(X2), FixedToFloat(Y2));
    StrokeOutline(painter, line, QColor::fromRgba(Color), false, true);
}

void DrawShape(TBitmap32& Bitmap, const TFixedPoint& Center, uint8_t Kind, int Mode, TColor32 Color, TFixed Radius)
{
    const int64_t cx = Center.X, cy = Center.Y, r = Radius;
    // The box is computed in 64 bits and then saturated, so a centre near the end of the range
    // does not wrap to the other side.
    const TFixed l = Sat32(cx - r), t = Sat32(cy - r), rt = Sat32(cx + r), b = Sat32(cy + r);
    // The cross starts one pixel in from the left so that its arms meet on the centre pixel.
    const TFixed cxs = Center.X;
    // Kinds 0 to 2 are closed shapes that follow Mode. Kinds 3 to 5 consist of smooth lines and
    // ignore it, and other values draw nothing.
    switch (Kind) {
    case 0:
        DrawEllipse(Bitmap, {l, t}, {rt, b}, Color, Mode);
        break;
    case 1:
        DrawPolygon(Bitmap, {{l, t}, {rt, t}, {rt, b}, {l, b}}, Color, 0, true, Mode);
        break;
    case 2:
        DrawPolygon(Bitmap, {{l, b}, {cxs, t}, {rt, b}}, Color, 0, true, Mode);
        break;
    case 3:
        // Subtracting half a pixel cancels the shift in StrokeOutline, so the line runs exactly
        // through the centre coordinate. When that is whole, the line covers half of the pixel
        // rows on either side of it.
        LineXS(Bitmap, l, Sat32(cy - FixedHalf), rt, Sat32(cy - FixedHalf), Color);
        LineXS(Bitmap, Sat32(cx - FixedHalf), t, Sat32(cx - FixedHalf), b, Color);
        break;
    case 4:
    case 5:
        // Both diagonals meet on the centre: with centre 10 and radius 5 they run from (6, 6) to
        // (15, 15) and from (6, 14) to (15, 5), each through (10, 10).
        LineXS(Bitmap, Sat32(int64_t(l) + FixedOne), Sat32(int64_t(t) + FixedOne), rt, b, Color);
        LineXS(Bitmap, Sat32(int64_t(l) + FixedOne), Sat32(int64_t(b) - FixedOne), rt, t, Color);
        if (Kind == 5)
            LineXS(Bitmap, cxs, Sat32(int64_t(t) + FixedOne), cxs, Sat32(int64_t(b) + FixedOne), Color);
        break;
    default:
        break;
    }
}

bool RectInRect(const TRect& Inner, const TRect& Outer)
{
    // The comparisons are strict, so a rectangle that touches the outer border, or equals the
    // outer one, does not count as inside.
    return Outer.Left < Inner.Left && Outer.Top < Inner.Top && Inner.Right < Outer.Right &&
           Inner.Bottom < Outer.Bottom;
}

TColor32 MixColor32(TColor32 A, TColor32 B, uint32_t WA)
{
    // WA is the share of A in 255ths and must not exceed 255, or wb would wrap. 255 returns A
    // exactly and 0 returns B. Alpha is mixed like the other channels.
    const uint32_t wb = 255 - WA;
    auto mix = [&](int shift) {
        uint32_t v = ((A >> shift) & 0xFF) * WA + ((B >> shift) & 0xFF) * wb + 128;
        return ((v + (v >> 8)) >> 8) << shift;  // v / 255 rounded, exact for 0..65025
    };
    return mix(24) | mix(16) | mix(8) | mix(0);
}

void CloseColorArray(const TArrayOfColor32& Colors, TArrayOfColor32& Result)
{
    // Works on a copy so that Colors and Result may be the same array. Red, green, blue becomes
    // red, green, blue, red, which lets a gradient around a full turn end on the colour it started
    // with.
    TArrayOfColor32 closed = Colors;
    if (!closed.empty())
        closed.push_back(closed.front());
    Result = std::move(closed);
}

void ResampleColors(const TArrayOfColor32& Colors, int Count, TArrayOfColor32& Result)
{
    // A negative count gives an empty result, and without source colours the entries stay 0.
    TArrayOfColor32 out(static_cast<size_t>(std::max(Count, 0)), 0);
    const auto n = static_cast<int64_t>(Colors.size());
    if (n > 0 && Count == 1) {
        out[0] = Colors[0];
    } else if (n > 0 && Count > 1) {
        const float ratio = static_cast<float>(n - 1) / static_cast<float>(Count - 1);
        // The distance between entries in 16.16. Stretching 3 colours to 5 gives a step of 32768,
        // so the entries fall on positions 0, 0.5, 1, 1.5 and 2, and the first and last colours
        // are kept.
        const int64_t step = DelphiRound(static_cast<double>(ratio) * 65536.0);
        int64_t position = 0;
        for (auto& entry : out) {
            // Rounding of the step can carry the last positions a hair past the end.
            const int64_t k = std::min(position / 65536, n - 1);
            const auto f = static_cast<uint32_t>((position / 256) % 256);
            const int64_t next = std::min(k + 1, n - 1);
            entry = MixColor32(Colors[next], Colors[k], f);
            position += step;
        }
    }
    Result = std::move(out);
}

TColor32 ColorAt(const TArrayOfColor32& Colors, float X)
{
    if (Colors.empty())
        return 0;
    if (X >= 1)
        return Colors.back();
    // The negated test is also true for a value that is not a number, which must not reach the
    // cast to an index below.
    if (!(X > 0))  // also not a number
        return Colors.front();
    const auto n = static_cast<int64_t>(Colors.size());
    // X spans the array from first to last colour without wrapping. With 3 colours, 0.8 gives p =
    // 1.6: colour 1 blended with 153/255 of colour 2.
    const float p = X * static_cast<float>(n - 1);
    const int64_t k = std::min(static_cast<int64_t>(p), n - 1);
    const auto w = static_cast<uint32_t>(DelphiRound((p - std::trunc(p)) * 255.0f));
    return MixColor32(Colors[std::min(k + 1, n - 1)], Colors[k], w);
}

TColor32 ColorAtIndex(const TArrayOfColor32& Colors, TFixed Position)
{
    if (Colors.empty())
        return 0;
    const auto n = static_cast<int64_t>(Colors.size());
    // Arithmetic shifts floor, so a negative position repeats the array like a positive one.
    int64_t k = Position >> 16;
    if (k < 0 || k >= n)
        k = ModFloor(k, n);
    // The last colour blends into the first, unlike in ColorAt. With 3 colours, position 2.5 mixes
    // colours 2 and 0 with weight 128; position -0.5 floors to -1, wraps to 2 and gives the same
    // pixel.
    const int64_t k2 = k + 1 == n ? 0 : k + 1;
    const auto f = static_cast<uint32_t>((Position >> 8) & 0xFF);
    return MixColor32(Colors[k2], Colors[k], f);
}

void RotateColorsLeft(const TArrayOfColor32& Colors, int N, TArrayOfColor32& Result)
{
    TArrayOfColor32 out(Colors.size());
    const auto n = static_cast<int64_t>(Colors.size());
    if (n > 0) {
        // The floored remainder turns a negative N into a rotation the other way: for 3 colours -1
        // becomes 2, so A, B, C turns into C, A, B, while 1 gives B, C, A.
        const int64_t shift = ModFloor(N, n);
        for (int64_t i = 0; i < n; ++i)
            out[i] = Colors[(i + shift) % n];
    }
    Result = std::move(out);
}

void RotateColorsRight(const TArrayOfColor32& Colors, int N, TArrayOfColor32& Result)
{
    TArrayOfColor32 out(Colors.size());
    const auto n = static_cast<int64_t>(Colors.size());
    if (n > 0) {
        const int64_t shift = ModFloor(N, n);
        // Moves each colour forward instead of fetching it from ahead, so N = 1 turns A, B, C into
        // C, A, B. out is a separate array, so Result may be Colors itself.
        for (int64_t i = 0; i < n; ++i)
            out[(i + shift) % n] = Colors[i];
    }
    Result = std::move(out);
}

void MakeRadialMask(TBitmap32& Bitmap, int Size, int Channel)
{
    Bitmap.SetSize(Size, Size);
    Bitmap.Clear(0);
    if (Size <= 0)
        return;
    const bool channelOk = Channel >= 0 && Channel <= 3;
    // Channels are numbered from the lowest byte, so 3 is bits 24 to 31. The shift is used only
    // after channelOk was checked, since shifting by a negative or too large amount is undefined.
    const int shift = Channel * 8;
    if (Size == 1) {
        if (channelOk)
            Bitmap.SetPixel(0, 0, 0xFFu << shift);
        return;
    }
    // This size gets one fixed colour in all four pixels and does not depend on Channel.
    if (Size == 2) {
        Bitmap.Clear(Color32(200, 0, 0, 0));
        return;
    }
    if (!channelOk)
        return;
    const float c = (static_cast<float>(Size) - 1) / 2;
    const float r = c > 1 ? c : 1;
    for (int y = 0; y < Size; ++y) {
        TColor32* line = Bitmap.ScanLine(y);
        for (int x = 0; x < Size; ++x) {
            const float dx = x - c, dy = y - c;
            const float dist = std::sqrt(dx * dx + dy * dy);
            // Pixels outside the inscribed circle keep the 0 from Clear. Inside, the value falls
            // linearly from the centre: with Size 7 the middle row reads 0, 85, 170, 255, 170, 85,
            // 0.
            if (dist <= r) {
                const auto v = static_cast<uint32_t>(255 - DelphiRound(dist / r * 255.0f));
                line[x] = (line[x] & ~(0xFFu << shift)) | (v << shift);
            }
        }
    }
}

void BuildConicIndexMap(int Width, int Height, int ColorCount, TArrayOfFixed& Map)
{
    if (!PrepareIndexMap(Width, Height, ColorCount, Map))
        return;
    const TMapCentre centre = MapCentre(Width, Height);
    // Spreads a full turn over ColorCount - 1 steps, so the array should already be closed for the
    // seam to vanish. With 4 entries, a pixel straight to the left has the angle pi and gets
    // position 1.5, stored as 98304.
    const float factor = static_cast<float>(ColorCount - 1) / kTwoPi;
    TFixed* out = Map.data();
    for (int y = 0; y < Height; ++y) {
        const float vy = y - centre.cy;
        for (int x = 0; x < Width; ++x)
            *out++ = RoundToFixed(static_cast<double>(factor) * VectorAngle(x - centre.cx, vy) * 65536.0);
    }
}

void BuildSpiralIndexMap(int Width, int Height, int ColorCount, TArrayOfFixed& Map, bool Forward)
{
    if (!PrepareIndexMap(Width, Height, ColorCount, Map))
        return;
    const TMapCentre centre = MapCentre(Width, Height);
    // Radians added per pixel of distance from the centre. With 4 colours that is 2, so the
    // pattern repeats about every 3.14 pixels along a radius; more colours give wider arms.
    const float twist = (Forward ? 8.0f : -8.0f) / static_cast<float>(ColorCount);
    const double sign = Forward ? 1.0 : -1.0;
    const double scale = static_cast<double>(ColorCount - 1) / kTwoPi * 65536.0;
    TFixed* out = Map.data();
    for (int y = 0; y < Height; ++y) {
        const float vy = y - centre.cy;
        for (int x = 0; x < Width; ++x) {
            const float vx = x - centre.cx;
            // For the backward spiral both the twist and the sum change sign, leaving twist times
            // distance minus the angle. The colours thus move outwards alike in both directions,
            // and just the sense of rotation is mirrored. The sum can be negative or many turns
            // large, so it has to be wrapped before scaling.
            const float h = (VectorAngle(vx, vy) + twist * std::sqrt(vx * vx + vy * vy)) * static_cast<float>(sign);
            *out++ = RoundToFixed(WrapAngle(h) * scale);
        }
    }
}

namespace {

// position >> 8 is colour index * 256 + weight, so wrapping it wraps the colour index alone.
inline uint32_t WrapTableIndex(int32_t t, int32_t span)
{
    // Seen as unsigned, a negative index is huge, so one comparison catches both ends and the
    // costly remainder is left to indices outside. With 3 colours the span is 768 and -1 becomes
    // 767, colour 2 at weight 255.
    return static_cast<uint32_t>(t) < static_cast<uint32_t>(span) ? static_cast<uint32_t>(t)
                                                                  : static_cast<uint32_t>(ModFloor(t, span));
}

void FillFromTable(const TFixed* src, TColor32* dst, size_t count, const TColor32* lut, int32_t span)
{
    // The map and the frame are both large page-aligned blocks, so a store to pixel i and a load
    // of entry i + 1 share their low address bits; interleaved one by one, every load waits on the
    // store before it. Reading a batch of entries ahead and writing the batch at once avoids that
    // and nearly halves the time of the plain loop.
    size_t i = 0;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i last = _mm_set1_epi32(span - 1);
    for (; i + 4 <= count; i += 4) {
        // The shift has to be arithmetic: a negative position must stay negative for the range
        // test and the floored wrap.
        __m128i t = _mm_srai_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), 8);
        const __m128i outside = _mm_or_si128(_mm_cmplt_epi32(t, _mm_setzero_si128()), _mm_cmpgt_epi32(t, last));
        // When any of the four indices is outside the table, all four go through the scalar wrap,
        // which leaves those in range unchanged.
        if (_mm_movemask_epi8(outside)) {
            alignas(16) int32_t w[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(w), t);
            for (int32_t& v : w)
                v = static_cast<int32_t>(WrapTableIndex(v, span));
            t = _mm_load_si128(reinterpret_cast<const __m128i*>(w));
        }
        // Two 64-bit registers carry two indices each. The mask in pixel isolates the lower one
        // and the shift by 32 brings down the upper one; the unpacks then restore pixel order.
        const auto lo = static_cast<uint64_t>(_mm_cvtsi128_si64(t));
        const auto hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(t, t)));
        auto pixel = [lut](uint64_t index) { return _mm_cvtsi32_si128(static_cast<int>(lut[index & 0xFFFFFFFFu])); };
        const __m128i a = _mm_unpacklo_epi32(pixel(lo), pixel(lo >> 32));
        const __m128i b = _mm_unpacklo_epi32(pixel(hi), pixel(hi >> 32));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi64(a, b));
    }
#else
    constexpr size_t kBatch = 8;
    for (; i + kBatch <= count; i += kBatch) {
        uint32_t t[kBatch];
        for (size_t j = 0; j < kBatch; ++j)
            t[j] = WrapTableIndex(src[i + j] >> 8, span);
        for (size_t j = 0; j < kBatch; ++j)
            dst[i + j] = lut[t[j]];
    }
#endif
    // Finishes the pixels that did not fill a whole batch, and handles counts smaller than one
    // batch entirely.
    for (; i < count; ++i)
        dst[i] = lut[WrapTableIndex(src[i] >> 8, span)];
}

// Blending colour k into colour k + 1 by weight f, a channel of MixColor32 is (v * 257) >> 16 with
// v = a * 255 + 128 + (b - a) * f: v stays below 65536, so 16-bit lanes hold it (the difference
// wraps modulo 2^16 and comes back), and (v * 257) >> 16 equals MixColor32's (v + (v >> 8)) >> 8
// for every such v. Each colour gives two 32-bit words of base and two of step: channels 0 and 2
// in the even word, 1 and 3 in the odd one, so the two results merge with one shift.
constexpr size_t kRegisterColors = 32;

#if defined(__x86_64__)

// The alignment serves the aligned 32-byte and 64-byte loads in the fills, which fault on other
// addresses. Entries past the last colour stay zero and are not selected, because indices are
// wrapped below the colour count first.
struct TBlendSteps {
    alignas(64) uint32_t BaseEven[kRegisterColors] = {};
    alignas(64) uint32_t BaseOdd[kRegisterColors] = {};
    alignas(64) uint32_t StepEven[kRegisterColors] = {};
    alignas(64) uint32_t StepOdd[kRegisterColors] = {};
};

// Expects at most kRegisterColors colours; CanFill enforces this before a vector path runs.
TBlendSteps MakeBlendSteps(const TArrayOfColor32& Colors)
{
    TBlendSteps s;
    const size_t n = Colors.size();
    for (size_t k = 0; k < n; ++k) {
        const TColor32 a = Colors[k], b = Colors[k + 1 == n ? 0 : k + 1];
        auto pair = [&](int shift, bool step) {
            auto lane = [&](int channel) {
                const uint32_t ca = (a >> channel) & 0xFF, cb = (b >> channel) & 0xFF;
                // A falling channel has its negative step stored modulo 2^16. From 200 to 100 the
                // base is 51128 and the step 65436; at weight 128 the 16-bit sum comes back to
                // 38328, and (38328 * 257) >> 16 is 150, as MixColor32 gives.
                return (step ? cb - ca : ca * 255 + 128) & 0xFFFF;
            };
            return lane(shift) | lane(shift + 16) << 16;
        };
        s.BaseEven[k] = pair(0, false);
        s.BaseOdd[k] = pair(8, false);
        s.StepEven[k] = pair(0, true);
        s.StepOdd[k] = pair(8, true);
    }
    return s;
}

// The colour index of each position (its high 16 bits) wrapped into 0 .. n - 1 as ColorAtIndex
// wraps it; the weight bits stay. The index and n are small integers, so the quotient in single
// precision is exact when it is whole and otherwise at least 1/n from a whole number, farther
// than its rounding error: its floor is the floor of the true quotient.
__attribute__((target("avx2"))) __m256i WrapPositionsAvx2(__m256i p, __m256i n)
{
    // With 3 colours, index -1 has a quotient of -0.33, floored to -1, and -1 + 3 gives colour 2.
    // The final blend takes the low half of each word, which holds the weight, from the old
    // position.
    const __m256i k = _mm256_srai_epi32(p, 16);
    const __m256 q = _mm256_floor_ps(_mm256_div_ps(_mm256_cvtepi32_ps(k), _mm256_cvtepi32_ps(n)));
    const __m256i wrapped = _mm256_sub_epi32(k, _mm256_mullo_epi32(_mm256_cvtps_epi32(q), n));
    return _mm256_blend_epi16(_mm256_slli_epi32(wrapped, 16), p, 0x55);
}

__attribute__((target("avx512f,avx512bw"))) __m512i WrapPositionsAvx512(__m512i p, __m512i n)
{
    const __m512i k = _mm512_srai_epi32(p, 16);
    const __m512 q = _mm512_floor_ps(_mm512_div_ps(_mm512_cvtepi32_ps(k), _mm512_cvtepi32_ps(n)));
    const __m512i wrapped = _mm512_sub_epi32(k, _mm512_mullo_epi32(_mm512_cvtps_epi32(q), n));
    return _mm512_mask_blend_epi16(0x55555555, _mm512_slli_epi32(wrapped, 16), p);
}

// Colours up to 8: one register per table, eight pixels a step. Returns the pixels done.
__attribute__((target("avx2"))) size_t BlendFillAvx2(const TFixed* src, TColor32* dst, size_t count,
                                                     const TBlendSteps& s, int32_t n)
{
    const __m256i baseEven = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.BaseEven));
    const __m256i baseOdd = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.BaseOdd));
    const __m256i stepEven = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.StepEven));
    const __m256i stepOdd = _mm256_load_si256(reinterpret_cast<const __m256i*>(s.StepOdd));
    const __m256i colorCount = _mm256_set1_epi32(n), last = _mm256_set1_epi32(n - 1);
    // Byte 1 of each position, the weight, into both 16-bit halves of its word.
    const __m256i weight = _mm256_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1, 1, -1, 1, -1, 5,
                                            -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1);
    const __m256i by257 = _mm256_set1_epi16(257);
    size_t i = 0;
    for (; i + 8 <= count; i += 8) {
        __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        // The logical shift turns a negative index into a value of 32768 or more, so the single
        // comparison with last finds positions beyond either end.
        __m256i k = _mm256_srli_epi32(p, 16);
        if (_mm256_movemask_epi8(_mm256_cmpgt_epi32(k, last))) {
            p = WrapPositionsAvx2(p, colorCount);
            k = _mm256_srli_epi32(p, 16);
        }
        const __m256i f = _mm256_shuffle_epi8(p, weight);
        // The permute looks up eight words at once by colour index, which is what limits this path
        // to 8 colours. Base plus step times weight is then computed in 16-bit lanes for two
        // channels per word.
        __m256i even = _mm256_add_epi16(_mm256_permutevar8x32_epi32(baseEven, k),
                                        _mm256_mullo_epi16(_mm256_permutevar8x32_epi32(stepEven, k), f));
        __m256i odd = _mm256_add_epi16(_mm256_permutevar8x32_epi32(baseOdd, k),
                                       _mm256_mullo_epi16(_mm256_permutevar8x32_epi32(stepOdd, k), f));
        // The high half of the product with 257 is the rounded division by 255. The results fit in
        // a byte, so the odd channels can be shifted into the gaps between the even ones.
        even = _mm256_mulhi_epu16(even, by257);
        odd = _mm256_mulhi_epu16(odd, by257);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(even, _mm256_slli_epi32(odd, 8)));
    }
    return i;
}

// Colours up to 32: two registers per table, sixteen pixels a step. Returns the pixels done.
__attribute__((target("avx512f,avx512bw"))) size_t BlendFillAvx512(const TFixed* src, TColor32* dst, size_t count,
                                                                   const TBlendSteps& s, int32_t n)
{
    const __m512i baseEven0 = _mm512_load_si512(s.BaseEven), baseEven1 = _mm512_load_si512(s.BaseEven + 16);
    const __m512i baseOdd0 = _mm512_load_si512(s.BaseOdd), baseOdd1 = _mm512_load_si512(s.BaseOdd + 16);
    const __m512i stepEven0 = _mm512_load_si512(s.StepEven), stepEven1 = _mm512_load_si512(s.StepEven + 16);
    const __m512i stepOdd0 = _mm512_load_si512(s.StepOdd), stepOdd1 = _mm512_load_si512(s.StepOdd + 16);
    const __m512i colorCount = _mm512_set1_epi32(n), last = _mm512_set1_epi32(n - 1);
    const __m512i weight =
        _mm512_broadcast_i32x4(_mm_setr_epi8(1, -1, 1, -1, 5, -1, 5, -1, 9, -1, 9, -1, 13, -1, 13, -1));
    const __m512i by257 = _mm512_set1_epi16(257);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        __m512i p = _mm512_loadu_si512(src + i);
        __m512i k = _mm512_srli_epi32(p, 16);
        // An unsigned comparison, so negative positions, large after the logical shift, are caught
        // together with those past the end.
        if (_mm512_cmpgt_epu32_mask(k, last)) {
            p = WrapPositionsAvx512(p, colorCount);
            k = _mm512_srli_epi32(p, 16);
        }
        const __m512i f = _mm512_shuffle_epi8(p, weight);
        // The lowest five bits of the index choose among 32 entries: bit 4 picks the register and
        // the rest the word in it.
        __m512i even = _mm512_add_epi16(_mm512_permutex2var_epi32(baseEven0, k, baseEven1),
                                        _mm512_mullo_epi16(_mm512_permutex2var_epi32(stepEven0, k, stepEven1), f));
        __m512i odd = _mm512_add_epi16(_mm512_permutex2var_epi32(baseOdd0, k, baseOdd1),
                                       _mm512_mullo_epi16(_mm512_permutex2var_epi32(stepOdd0, k, stepOdd1), f));
        even = _mm512_mulhi_epu16(even, by257);
        odd = _mm512_mulhi_epu16(odd, by257);
        _mm512_storeu_si512(dst + i, _mm512_or_si512(even, _mm512_slli_epi32(odd, 8)));
    }
    return i;
}

bool ProcessorHas(TIndexMapFill Path)
{
    // Static, so the processor is asked once and later calls just read the result. Paths other
    // than the two vector ones need no special instructions and report true.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
    return Path == TIndexMapFill::Avx512 ? avx512 : Path != TIndexMapFill::Avx2 || avx2;
}

#else

bool ProcessorHas(TIndexMapFill Path) { return Path == TIndexMapFill::Plain || Path == TIndexMapFill::Table; }

#endif

// The limits protect the fills themselves: 8 and 32 colours are what the registers and TBlendSteps
// hold, and 4096 colours already make a table of 1048576 entries.
bool CanFill(TIndexMapFill Path, size_t n)
{
    switch (Path) {
    case TIndexMapFill::Plain: return true;
    case TIndexMapFill::Table: return n <= 4096;
    case TIndexMapFill::Avx2: return n <= 8 && ProcessorHas(Path);
    case TIndexMapFill::Avx512: return n <= kRegisterColors && ProcessorHas(Path);
    }
    return false;
}

// The caller must have checked CanFill and must pass at least one colour. i counts the pixels a
// vector path has finished; the loop at the end does the rest with ColorAtIndex, which for Plain
// means the whole frame.
void FillIndexMapBy(TIndexMapFill Path, const TFixed* src, TColor32* dst, size_t count, const TArrayOfColor32& Colors)
{
    const size_t n = Colors.size();
    size_t i = 0;
    switch (Path) {
    case TIndexMapFill::Plain: break;
    case TIndexMapFill::Table: {
        const auto span = static_cast<int32_t>(n * 256);
        std::vector<TColor32> table(n * 256);
        for (size_t k = 0; k < n; ++k) {
            const TColor32 a = Colors[k], b = Colors[k + 1 == n ? 0 : k + 1];
            // Entry k * 256 + f holds colour k blended by weight f into the next, the last colour
            // running into the first. That matches a position shifted right by 8, so no blending
            // is left to do per pixel.
            for (uint32_t f = 0; f < 256; ++f)
                table[k * 256 + f] = MixColor32(b, a, f);
        }
        FillFromTable(src, dst, count, table.data(), span);
        return;
    }
#if defined(__x86_64__)
    case TIndexMapFill::Avx2:
        i = BlendFillAvx2(src, dst, count, MakeBlendSteps(Colors), static_cast<int32_t>(n));
        break;
    case TIndexMapFill::Avx512:
        i = BlendFillAvx512(src, dst, count, MakeBlendSteps(Colors), static_cast<int32_t>(n));
        break;
#else
    default: break;
#endif
    }
    for (; i < count; ++i)
        dst[i] = ColorAtIndex(Colors, src[i]);
}

}  // namespace

bool FillFromIndexMapBy(TIndexMapFill Path, TBitmap32& Bitmap, const TArrayOfFixed& Map, const TArrayOfColor32& Colors)
{
    // False means solely that this path cannot run here. Without colours or pixels the bitmap
    // stays as it is and the result is still true.
    if (!CanFill(Path, Colors.size()))
        return false;
    if (!Colors.empty() && !Bitmap.Empty())
        FillIndexMapBy(Path, Map.data(), Bitmap.Bits(),
                       std::min(Map.size(), static_cast<size_t>(Bitmap.Width()) * Bitmap.Height()), Colors);
    return true;
}

void FillFromIndexMap(TBitmap32& Bitmap, const TArrayOfFixed& Map, const TArrayOfColor32& Colors)
{
    const size_t count = std::min(Map.size(), static_cast<size_t>(Bitmap.Width()) * Bitmap.Height());
    const size_t n = Colors.size();
    // A few colours fit in vector registers and blend there, with no memory lookup per pixel.
    // Otherwise a table of every colour and blend weight turns each pixel into one lookup; it pays
    // off when it is small next to the frame (the usual case: a frame of a few dozen colours).
    TIndexMapFill path = TIndexMapFill::Plain;
    // The widest path is tried first. Where neither vector path fits, 40 colours need a table of
    // 10240 entries: a 128 x 96 frame uses it, while a 128 x 64 frame with its 8192 pixels is
    // blended directly.
    if (CanFill(TIndexMapFill::Avx512, n))
        path = TIndexMapFill::Avx512;
    else if (CanFill(TIndexMapFill::Avx2, n))
        path = TIndexMapFill::Avx2;
    else if (n <= 4096 && n * 256 <= count)
        path = TIndexMapFill::Table;
    FillFromIndexMapBy(path, Bitmap, Map, Colors);
}

void FillSpiralGradient(TBitmap32& Bitmap, const TArrayOfColor32& Colors, bool Forward)
{
    TArrayOfColor32 closed;
    CloseColorArray(Colors, closed);
    TArrayOfFixed map;
    // The map is built with the closed count, one more than Colors has, to match the array used
    // for the fill. A single colour becomes two equal entries and gives an even area; no colours
    // leave the bitmap unchanged.
    BuildSpiralIndexMap(Bitmap.Width(), Bitmap.Height(), static_cast<int>(closed.size()), map, Forward);
    FillFromIndexMap(Bitmap, map, closed);
}
