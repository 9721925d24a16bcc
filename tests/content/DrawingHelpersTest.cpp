/*
 * Fixed-point paths, Bezier flattening, polygon drawing, colour arrays, gradient index maps and a
 * clipped byte map are checked here. Coordinates are 16.16 fixed point. Path builders return
 * chains of cubic segments, which flattening cuts into short pieces and the polygon drawing turns
 * into pixels; index maps hold 16.16 positions in a colour array, which FillFromIndexMap turns
 * into pixels by the blend that ColorAtIndex defines. Paths and colours are compared exactly,
 * while rasterised shapes are judged by sample pixels, a count or their alpha.
 */
#include "G32_Interface.h"
#include "MaskMaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace {

// Holds for whole pixels up to 32767; one more overflows the 32-bit fixed-point range.
constexpr TFixed Px(int v) { return v * FixedOne; }
constexpr TColor32 kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF;

// Counts pixels that are not 0, so it relies on a new bitmap starting out all 0; a transparent
// pixel with a colour in it would count too.
int CountSet(const TBitmap32& bmp)
{
    int n = 0;
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x)
            n += bmp.Pixel(x, y) != 0;
    return n;
}

// Alpha strictly between 0 and 255 is taken as the sign of antialiasing. That works only on a
// bitmap that starts transparent, since blending over an opaque ground leaves the alpha at 255.
bool HasPartialAlpha(const TBitmap32& bmp)
{
    for (int y = 0; y < bmp.Height(); ++y)
        for (int x = 0; x < bmp.Width(); ++x) {
            const uint8_t a = AlphaComponent(bmp.Pixel(x, y));
            if (a != 0 && a != 255)
                return true;
        }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TMaskByteMap

TEST(MaskByteMapTest, ReadsAndWritesOnlyInsideTheClipRect)
{
    TMaskByteMap map(8, 6);
    EXPECT_EQ(map.ClipRect(), (TRect{0, 0, 8, 6}));
    map.SetValue(1, 1, 7);
    map.SetValue(5, 4, 9);
    map.SetClipRect({2, 2, 6, 5});

    EXPECT_EQ(map.GetClippedValue(1, 1), 0) << "outside the clip reads 0 although the map holds 7";
    EXPECT_EQ(map.GetClippedValue(5, 4), 9);
    EXPECT_EQ(map.GetClippedValue(6, 4), 0) << "right edge is exclusive";
    EXPECT_EQ(map.GetClippedValue(5, 5), 0) << "bottom edge is exclusive";
    EXPECT_EQ(map.GetClippedValue(-1, 3), 0);

    map.SetClippedValue(1, 1, 3);
    map.SetClippedValue(100, -100, 3);
    EXPECT_EQ(map.Value(1, 1), 7) << "a clipped write outside changes nothing";
    map.SetClippedValue(2, 2, 4);
    EXPECT_EQ(map.Value(2, 2), 4);
}

TEST(MaskByteMapTest, ClipRectIsIntersectedAndResetBySizeChanges)
{
    TMaskByteMap map(10, 10);
    map.SetClipRect({-5, 3, 50, 8});
    EXPECT_EQ(map.ClipRect(), (TRect{0, 3, 10, 8}));

    map.SetClipRect({20, 20, 30, 30});  // wholly outside
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            map.SetClippedValue(x, y, 1);
    // The clip must be widened before the check, because reading under the empty clip gives 0
    // whatever the map holds.
    map.ResetClipRect();
    EXPECT_EQ(map.ClipRect(), (TRect{0, 0, 10, 10}));
    EXPECT_EQ(map.GetClippedValue(9, 9), 0) << "an empty clip lets no write through";

    map.SetClipRect({1, 1, 2, 2});
    map.SetSize(4, 3);
    EXPECT_EQ(map.ClipRect(), (TRect{0, 0, 4, 3}));
}

TEST(MaskByteMapTest, AssignTakesTheClipRectOfAMaskSource)
{
    TMaskByteMap source(5, 4);
    source.SetValue(3, 2, 42);
    source.SetClipRect({1, 1, 4, 3});

    TMaskByteMap target(2, 2);
    target.Assign(source);
    EXPECT_EQ(target.Width(), 5);
    EXPECT_EQ(target.Height(), 4);
    EXPECT_EQ(target.ClipRect(), (TRect{1, 1, 4, 3}));
    EXPECT_EQ(target.GetClippedValue(3, 2), 42);

    TByteMap plain(3, 3);
    target.Assign(plain);
    EXPECT_EQ(target.ClipRect(), (TRect{0, 0, 3, 3})) << "a plain byte map gives the whole area";
}

TEST(DrawingHelpersTest, RectInRectIsStrict)
{
    struct Case {
        TRect inner, outer;
        bool expected;
    };
    const Case cases[] = {
        {{1, 1, 9, 9}, {0, 0, 10, 10}, true},
        {{0, 0, 10, 10}, {0, 0, 10, 10}, false},  // itself
        {{0, 1, 9, 9}, {0, 0, 10, 10}, false},    // touches left
        {{1, 1, 10, 9}, {0, 0, 10, 10}, false},   // touches right
        {{1, 1, 9, 10}, {0, 0, 10, 10}, false},   // touches bottom
        {{-1, 1, 9, 9}, {0, 0, 10, 10}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RectInRect(c.inner, c.outer), c.expected) << c.inner.Left << "," << c.inner.Right;
}

// ---------------------------------------------------------------------------------------------
// Paths and flattening

TEST(DrawingHelpersTest, EllipsePathPoints)
{
    // 10 x 20 pixels: a = trunc(655360 * 0.276142375), b = trunc(1310720 * 0.276142375).
    const TFixed a = 180972, b = 361945, cx = Px(5), cy = Px(10), r = Px(10), bt = Px(20);
    // Thirteen points make four cubic segments that share their end points, from the middle of the
    // left side over top, right and bottom back to the start. Index 3 is the top centre and index
    // 6 the right middle, which the next test reads.
    const TArrayOfFixedPoint expected = {{0, cy},      {0, cy - b},  {cx - a, 0}, {cx, 0},      {cx + a, 0},
                                         {r, cy - b},  {r, cy},      {r, cy + b}, {cx + a, bt}, {cx, bt},
                                         {cx - a, bt}, {0, cy + b},  {0, cy}};
    EXPECT_EQ(EllipsePath({0, 0}, {r, bt}), expected);
}

TEST(DrawingHelpersTest, EllipseCentreTruncatesTowardsZeroAndDoesNotOverflow)
{
    // (-3 + 0) div 2 is -1, not -2.
    EXPECT_EQ(EllipsePath({-3, -5}, {0, 0})[3], (TFixedPoint{-1, -5}));
    // The sum of the corners exceeds 32 bits; the centre still lies between them.
    const TFixed l = 0x7FF00000, r = 0x7FFF0000;
    const TArrayOfFixedPoint path = EllipsePath({l, l}, {r, r});
    // 0x7FF00000 + 0x7FFF0000 is 0xFFEF0000, negative as a signed 32-bit number; half of the true
    // sum is 0x7FF78000.
    EXPECT_EQ(path[3], (TFixedPoint{0x7FF78000, l}));
    EXPECT_EQ(path[6], (TFixedPoint{r, 0x7FF78000}));
}

TEST(DrawingHelpersTest, RoundRectPathPoints)
{
    // 100 x 50 pixels, radius 10: d = round(655360 * 0.44771525017) = 293415.
    const TFixed px = 0, py = 0, qx = Px(100), qy = Px(50), r = Px(10), d = 293415;
    // Seven cubic segments: four corners and three straight sides, whose control points are
    // doubled onto their ends. The path starts and stops on the top edge, at qx - r and px + r, so
    // the top side appears only when the polygon is closed. d is measured from the corner of the
    // box, hence the factor 1 - 0.55228.
    const TArrayOfFixedPoint expected = {
        {qx - r, py}, {qx - d, py}, {qx, py + d}, {qx, py + r}, {qx, py + r}, {qx, qy - r},
        {qx, qy - r}, {qx, qy - d}, {qx - d, qy}, {qx - r, qy}, {qx - r, qy}, {px + r, qy},
        {px + r, qy}, {px + d, qy}, {px, qy - d}, {px, qy - r}, {px, qy - r}, {px, py + r},
        {px, py + r}, {px, py + d}, {px + d, py}, {px + r, py}};
    EXPECT_EQ(RoundRectPath({px, py}, {qx, qy}, r), expected);
}

TEST(DrawingHelpersTest, OutsideCodes)
{
    // Codes are 0 left, 1 right, 2 above, 3 below and 4 inside, with x tested before y. A
    // coordinate of -1 is 1/65536 of a pixel, so even the smallest step outside counts.
    const TFixedArea area{0, 0, Px(10), Px(10)};
    EXPECT_EQ(OutsideCode({Px(11), Px(11)}, area), 1) << "right wins over below";
    EXPECT_EQ(OutsideCode({Px(5), Px(11)}, area), 3);
    EXPECT_EQ(OutsideCode({-1, -1}, area), 0) << "left wins over above";
    EXPECT_EQ(OutsideCode({Px(5), -1}, area), 2);
    EXPECT_EQ(OutsideCode({Px(10), Px(10)}, area), 4) << "the edges are inside";

    const TFixedPoint right[] = {{Px(11), 0}, {Px(12), Px(50)}};
    const TFixedPoint mixed[] = {{Px(11), 0}, {Px(5), Px(50)}};
    EXPECT_TRUE(AllOutsideOnOneSide(right, 2, area));
    EXPECT_FALSE(AllOutsideOnOneSide(mixed, 2, area));
    EXPECT_TRUE(AllOutsideOnOneSide(nullptr, 0, area));
}

TEST(DrawingHelpersTest, FlattenKeepsStraightAndOutsideSegmentsWhole)
{
    const TFixedArea clip{0, 0, Px(10), Px(10)};
    // The control points lie on the ends, so the segment is already a straight line and stays
    // whole although it is far longer than 8 pixels.
    const TArrayOfFixedPoint straight = {{0, 0}, {0, 0}, {Px(100), Px(100)}, {Px(100), Px(100)}};
    EXPECT_EQ(FlattenBezier(straight, Px(8), clip), straight);

    const TArrayOfFixedPoint outside = {{Px(20), 0}, {Px(60), Px(5)}, {Px(20), Px(9)}, {Px(90), 0}};
    EXPECT_EQ(FlattenBezier(outside, Px(8), clip), outside);
    EXPECT_GT(FlattenBezier(outside, Px(8), TFixedArea{}).size(), 4u) << "a zero clip turns the shortcut off";
}

TEST(DrawingHelpersTest, FlattenSplitsOnceWithTruncatedMidpoints)
{
    // Short enough that both halves are within 8 pixels after the first split.
    const TArrayOfFixedPoint curve = {{0, 0}, {3, 7}, {-5, 11}, {9, 9}};
    // m01 (1,3), m12 (-1,9), m23 (2,10), m012 (0,6), m123 (0,9), m0123 (0,7): every halving truncates.
    const TArrayOfFixedPoint expected = {{0, 0}, {1, 3}, {0, 6}, {0, 7}, {0, 9}, {2, 10}, {9, 9}};
    // The coordinates are units of 1/65536 pixel, so the whole curve is far shorter than the limit
    // of 8 pixels, yet a bent segment is still split once. For example, m12 is ((3 - 5) / 2, (7 +
    // 11) / 2) = (-1, 9).
    EXPECT_EQ(FlattenBezier(curve, Px(8), TFixedArea{}), expected);
}

TEST(DrawingHelpersTest, FlattenBoundsEveryPieceAndKeepsEndPoints)
{
    const TArrayOfFixedPoint chain = {{0, 0},          {Px(200), 0},     {Px(200), Px(200)}, {0, Px(200)},
                                      {-Px(50), Px(300)}, {Px(30), Px(10)}, {Px(5), Px(5)}};
    const TArrayOfFixedPoint flat = FlattenBezier(chain, Px(8), TFixedArea{});
    // The result is again a chain: n segments take 3n + 1 points, as neighbours share one.
    ASSERT_EQ((flat.size() - 1) % 3, 0u);
    EXPECT_EQ(flat.front(), chain.front());
    EXPECT_EQ(flat.back(), chain.back());
    bool passesJoint = false;
    for (size_t i = 0; i + 3 < flat.size(); i += 3) {
        // The length of a piece is the sum of |dx| + |dy| along its control points, an upper bound
        // for the curve itself. It is summed in 64 bits, since a difference of two coordinates can
        // exceed 32.
        int64_t len = 0;
        for (size_t j = i; j < i + 3; ++j)
            len += std::llabs(int64_t(flat[j + 1].X) - flat[j].X) + std::llabs(int64_t(flat[j + 1].Y) - flat[j].Y);
        EXPECT_LE(len, Px(8)) << "piece at " << i;
        passesJoint |= flat[i] == chain[3];
    }
    EXPECT_TRUE(passesJoint) << "the joint of the two segments is a piece end";

    const TFixedArea area{0, 0, Px(400), Px(400)};
    const TArrayOfFixedPoint clipped = FlattenBezier(chain, Px(8), area);
    EXPECT_LT(clipped.size(), flat.size()) << "pieces left of the area are not refined";
    const TArrayOfFixedPoint vertices = BezierPolygonVertices(chain, area);
    // Only the curve points survive as polygon vertices and the control points are dropped: 7
    // flattened points would give 3 vertices, those at 0, 3 and 6.
    ASSERT_EQ(vertices.size(), (clipped.size() - 1) / 3 + 1);
    for (size_t i = 0; i < vertices.size(); ++i)
        EXPECT_EQ(vertices[i], clipped[3 * i]);
}

TEST(DrawingHelpersTest, FlattenNearTheEndOfTheRangeDoesNotWrap)
{
    // Adding two values this large wraps to a negative number in 32 bits. A Bezier curve stays
    // within the hull of its control points, so every x has to be at least the smallest input.
    const TFixed x = 0x7FF00000;
    const TArrayOfFixedPoint curve = {{x, 0}, {0x7FFFFFFF, Px(100)}, {x, Px(200)}, {0x7FFFFFFF, Px(300)}};
    for (const auto& p : FlattenBezier(curve, Px(8), TFixedArea{}))
        EXPECT_GE(p.X, x);
}

TEST(DrawingHelpersTest, FlattenRunsConcurrently)
{
    const TArrayOfFixedPoint curve = {{0, 0}, {Px(900), 0}, {Px(900), Px(900)}, {0, Px(900)}};
    const TArrayOfFixedPoint reference = FlattenBezier(curve, Px(8), TFixedArea{});
    std::vector<TArrayOfFixedPoint> results(4);
    std::vector<std::thread> threads;
    // Every thread writes to its own element, and the vector has its full size before the first
    // start, so the references stay valid. The curve is only read; a wrong result would point to
    // state shared inside the flattening.
    for (auto& r : results)
        threads.emplace_back([&r, &curve] {
            for (int i = 0; i < 20; ++i)
                r = FlattenBezier(curve, Px(8), TFixedArea{});
        });
    for (auto& t : threads)
        t.join();
    for (const auto& r : results)
        EXPECT_EQ(r, reference);
}

TEST(DrawingHelpersTest, BezierPolygonDrawsNothingForBadCountsOrWhollyOutside)
{
    TBitmap32 bmp(20, 20);
    DrawBezierPolygon(bmp, {{0, 0}, {Px(10), Px(19)}, {Px(19), 0}}, kRed, 0, true, 4);
    EXPECT_EQ(CountSet(bmp), 0) << "3 points are no Bezier chain";
    DrawBezierPolygon(bmp, {{Px(21), 0}, {Px(30), Px(10)}, {Px(40), Px(19)}, {Px(25), 0}}, kRed, 0, true, 15);
    EXPECT_EQ(CountSet(bmp), 0) << "all points right of the bitmap";
    DrawBezierPolygon(bmp, {{Px(2), Px(2)}, {Px(18), Px(2)}, {Px(18), Px(18)}, {Px(2), Px(18)}}, kRed, 0, true, 4);
    EXPECT_GT(CountSet(bmp), 0);
}

// ---------------------------------------------------------------------------------------------
// Rasterised shapes: coverage only

TEST(DrawingHelpersTest, PolygonModes)
{
    const TArrayOfFixedPoint square = {{Px(4), Px(4)}, {Px(16), Px(4)}, {Px(16), Px(16)}, {Px(4), Px(16)}};
    struct Case {
        int mode;
        bool centreSet, partialAlpha;
    };
    const Case cases[] = {{0, false, false}, {1, false, true}, {3, false, true},
                          {4, true, false},  {15, true, true}};
    for (const auto& c : cases) {
        TBitmap32 bmp(20, 20);
        // Slanted edges are needed here, because an edge along whole pixels may come out without
        // partial alpha even when antialiased.
        const TArrayOfFixedPoint diamond = {{Px(10), Px(2)}, {Px(18), Px(10)}, {Px(10), Px(18)}, {Px(2), Px(10)}};
        DrawPolygon(bmp, diamond, kRed, 0, true, c.mode);
        EXPECT_EQ(bmp.Pixel(10, 10) != 0, c.centreSet) << "mode " << c.mode;
        EXPECT_EQ(bmp.Pixel(1, 1), 0u) << "mode " << c.mode;
        EXPECT_GT(CountSet(bmp), 10) << "mode " << c.mode;
        EXPECT_EQ(HasPartialAlpha(bmp), c.partialAlpha) << "mode " << c.mode;
    }
    TBitmap32 aa(20, 20);
    DrawPolygon(aa, {{Px(3), Px(2)}, {Px(17), Px(5)}, {Px(12), Px(18)}}, kRed, 0, true, 5);
    EXPECT_TRUE(HasPartialAlpha(aa)) << "mode 5 fills with antialiased edges";

    TBitmap32 open(20, 20);
    DrawPolygon(open, square, kRed, 0, false, 0);
    EXPECT_NE(open.Pixel(10, 4), 0u);
    EXPECT_EQ(open.Pixel(4, 10), 0u) << "an open outline leaves out the closing edge";
}

TEST(DrawingHelpersTest, PolygonFillRuleZeroIsEvenOdd)
{
    // A pentagram: its centre is covered twice.
    TArrayOfFixedPoint star;
    // Four fifths of pi per step skips one of the five corners each time, so the lines cross and
    // wind twice round the centre. Even-odd leaves a region covered twice open, the winding rule
    // fills it.
    for (int i = 0; i < 5; ++i) {
        const double a = -M_PI / 2 + i * 4 * M_PI / 5;
        star.push_back({Fixed(20 + 18 * std::cos(a)), Fixed(20 + 18 * std::sin(a))});
    }
    TBitmap32 evenOdd(40, 40), winding(40, 40);
    DrawPolygon(evenOdd, star, kRed, 0, true, 4);
    DrawPolygon(winding, star, kRed, 1, true, 4);
    EXPECT_EQ(evenOdd.Pixel(20, 20), 0u);
    EXPECT_EQ(winding.Pixel(20, 20), kRed);
    EXPECT_EQ(evenOdd.Pixel(20, 5), kRed) << "a point of the star";
}

TEST(DrawingHelpersTest, ThinOutlinesBlendAndSinglePointsAreSet)
{
    TBitmap32 bmp(10, 10);
    bmp.Clear(clWhite32);
    DrawPolygon(bmp, {{Px(1), Px(5)}, {Px(8), Px(5)}}, 0x80000000, 0, false, 0);
    const TColor32 p = bmp.Pixel(4, 5);
    EXPECT_GT(RedComponent(p), 100);
    EXPECT_LT(RedComponent(p), 160) << "half-transparent black over white gives grey";

    TBitmap32 dot(10, 10);
    DrawPolygon(dot, {{Px(3), Px(6)}}, kBlue, 0, true, 0);
    EXPECT_EQ(dot.Pixel(3, 6), kBlue);
    EXPECT_EQ(CountSet(dot), 1);
    TBitmap32 none(10, 10);
    DrawPolygon(none, {{Px(3), Px(6)}}, kBlue, 0, false, 0);
    EXPECT_EQ(CountSet(none), 0);
}

TEST(DrawingHelpersTest, EllipseAndRoundRectCoverTheirInside)
{
    TBitmap32 ellipse(40, 30);
    DrawEllipse(ellipse, {Px(5), Px(5)}, {Px(35), Px(25)}, kGreen, 15);
    EXPECT_EQ(ellipse.Pixel(20, 15), kGreen);
    // The squares of (6 - 20) / 15 and (6 - 15) / 10 add up to about 1.68, and more than 1 is
    // outside.
    EXPECT_EQ(ellipse.Pixel(6, 6), 0u) << "the corner of the box lies outside the ellipse";
    EXPECT_EQ(ellipse.Pixel(20, 27), 0u);

    TBitmap32 round(40, 30);
    // Radius and mode come before the colour here, while DrawEllipse takes the colour before the
    // mode; swapped integers can compile without an error.
    DrawRoundRect(round, {Px(5), Px(5)}, {Px(35), Px(25)}, Px(8), 4, kGreen);
    EXPECT_EQ(round.Pixel(20, 15), kGreen);
    EXPECT_EQ(round.Pixel(20, 5), kGreen) << "the straight top edge";
    EXPECT_EQ(round.Pixel(5, 5), 0u) << "the rounded corner";
}

TEST(DrawingHelpersTest, MarkerShapes)
{
    for (uint8_t kind = 0; kind <= 5; ++kind) {
        TBitmap32 bmp(30, 30);
        DrawShape(bmp, {Px(15), Px(15)}, kind, 4, kRed, Px(6));
        EXPECT_GT(CountSet(bmp), 5) << "kind " << int(kind);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 30; ++x)
                if (x < 7 || x > 23 || y < 7 || y > 23) {
                    ASSERT_EQ(bmp.Pixel(x, y), 0u) << "kind " << int(kind) << " at " << x << "," << y;
                }
    }
    TBitmap32 unknown(30, 30);
    DrawShape(unknown, {Px(15), Px(15)}, 6, 4, kRed, Px(6));
    EXPECT_EQ(CountSet(unknown), 0);
}

// ---------------------------------------------------------------------------------------------
// Colour arrays

TEST(DrawingHelpersTest, CloseAndRotateColorArrays)
{
    TArrayOfColor32 r;
    CloseColorArray({kRed, kGreen}, r);
    EXPECT_EQ(r, (TArrayOfColor32{kRed, kGreen, kRed}));
    CloseColorArray({}, r);
    EXPECT_TRUE(r.empty());

    const TArrayOfColor32 abc = {1, 2, 3};
    struct Case {
        bool left;
        int n;
        TArrayOfColor32 expected;
    };
    // The count is taken modulo the length: 4 steps on 3 colours are 1 step, and -1 to the left is
    // 1 to the right.
    const Case cases[] = {{true, 1, {2, 3, 1}},  {false, 1, {3, 1, 2}}, {true, 4, {2, 3, 1}},
                          {false, 4, {3, 1, 2}}, {true, 0, {1, 2, 3}},  {true, -1, {3, 1, 2}}};
    for (const auto& c : cases) {
        c.left ? RotateColorsLeft(abc, c.n, r) : RotateColorsRight(abc, c.n, r);
        EXPECT_EQ(r, c.expected) << (c.left ? "left " : "right ") << c.n;
    }
    // An empty array must be caught before that modulo, which would divide by 0.
    RotateColorsLeft({}, 3, r);
    EXPECT_TRUE(r.empty());
    RotateColorsRight({}, 3, r);
    EXPECT_TRUE(r.empty());
}

TEST(DrawingHelpersTest, ResampleColors)
{
    struct Case {
        TArrayOfColor32 colors;
        int count;
        TArrayOfColor32 expected;
    };
    // The first and last colour are kept and the rest lie at even steps between: 2 colours to 5
    // entries gives positions 0, 1/4, 1/2, 3/4 and 1.
    const Case cases[] = {
        {{clBlack32, clWhite32}, 3, {clBlack32, 0xFF808080, clWhite32}},
        {{clBlack32, clWhite32}, 5, {clBlack32, 0xFF404040, 0xFF808080, 0xFFC0C0C0, clWhite32}},
        {{0x00000000, 0xFFFFFFFF}, 3, {0x00000000, 0x80808080, 0xFFFFFFFF}},  // alpha is mixed too
        {{kRed, kGreen, kBlue}, 1, {kRed}},
        {{kBlue}, 3, {kBlue, kBlue, kBlue}},
        {{}, 2, {0, 0}},
        {{kRed}, 0, {}},
        {{kRed}, -4, {}},
    };
    for (const auto& c : cases) {
        TArrayOfColor32 r;
        ResampleColors(c.colors, c.count, r);
        EXPECT_EQ(r, c.expected) << c.colors.size() << " to " << c.count;
    }
    // 3 to 4: the step rounds up, so the last position lies past the last colour.
    TArrayOfColor32 r;
    // In 16.16 the step of 2/3 rounds up to 43691, and three steps make 131073, one more than 2 x
    // 65536. The position must be held at the last colour instead of reading a fourth one.
    ResampleColors({kRed, kGreen, kBlue}, 4, r);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r.back(), kBlue);
}

TEST(DrawingHelpersTest, ColorAt)
{
    const TArrayOfColor32 bw = {clBlack32, clWhite32};
    const TArrayOfColor32 rgb = {kRed, kGreen, kBlue};
    EXPECT_EQ(ColorAt(bw, 0.5f), 0xFF808080u) << "round(127.5) is 128";
    // With three colours the range 0 to 1 spans two intervals, so 0.25 is halfway from red to
    // green. The rounded 128 is added to green and taken from red, which leaves 127.
    EXPECT_EQ(ColorAt(rgb, 0.25f), 0xFF7F8000u);
    EXPECT_EQ(ColorAt(rgb, 0.75f), 0xFF007F80u);
    EXPECT_EQ(ColorAt(rgb, 1.0f), kBlue);
    EXPECT_EQ(ColorAt(rgb, 7.0f), kBlue);
    EXPECT_EQ(ColorAt(rgb, 0.0f), kRed);
    EXPECT_EQ(ColorAt(rgb, -2.0f), kRed);
    // NaN fails every comparison with a limit, so it has to be sent to the first colour before it
    // is turned into an index.
    EXPECT_EQ(ColorAt(rgb, std::numeric_limits<float>::quiet_NaN()), kRed);
    EXPECT_EQ(ColorAt({kGreen}, 0.5f), kGreen);
    EXPECT_EQ(ColorAt({}, 0.5f), 0u);
    EXPECT_EQ(ColorAt(rgb, std::nextafter(1.0f, 0.0f)), kBlue);
}

TEST(DrawingHelpersTest, ColorAtIndexRepeatsTheArray)
{
    const TArrayOfColor32 c = {clBlack32, clWhite32, kRed};
    EXPECT_EQ(ColorAtIndex(c, 0), clBlack32);
    // Bits 16 and up select the colour, bits 8 to 15 the weight of the next one. Index 1 with
    // weight 128 of 256 halves the 255 that white has in green and blue, giving 7F.
    EXPECT_EQ(ColorAtIndex(c, 65536 + 128 * 256), 0xFFFF7F7Fu) << "white to red, weight 128";
    EXPECT_EQ(ColorAtIndex(c, 2 * 65536 + 128 * 256), 0xFF7F0000u) << "red wraps to black";
    EXPECT_EQ(ColorAtIndex(c, 3 * 65536), clBlack32);
    // -65536 is index -1; a remainder in C++ would keep the minus sign, so it has to be lifted to
    // 2, the last of three.
    EXPECT_EQ(ColorAtIndex(c, -65536), kRed) << "a negative position repeats downwards";
    EXPECT_EQ(ColorAtIndex({}, 5), 0u);
}

TEST(DrawingHelpersTest, RadialMask)
{
    TBitmap32 bmp;
    // The last argument picks the byte of a pixel to fill, 3 being alpha. Size 5 has its centre at
    // (2, 2) and a radius of 2, and the value falls from 255 at the centre to 0 on the rim.
    MakeRadialMask(bmp, 5, 3);
    ASSERT_EQ(bmp.Width(), 5);
    EXPECT_EQ(bmp.Pixel(2, 2), 0xFF000000u);
    EXPECT_EQ(bmp.Pixel(0, 0), 0u);
    EXPECT_EQ(bmp.Pixel(4, 4), 0u);
    EXPECT_EQ(bmp.Pixel(3, 2), 0x7F000000u) << "distance 1 of radius 2: 255 - round(127.5)";
    EXPECT_EQ(bmp.Pixel(2, 0), 0u) << "on the rim";

    MakeRadialMask(bmp, 1, 0);
    EXPECT_EQ(bmp.Pixel(0, 0), 0x000000FFu);
    MakeRadialMask(bmp, 2, 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(bmp.Bits()[i], 0x00C80000u);
    MakeRadialMask(bmp, 3, 1);
    EXPECT_EQ(bmp.Pixel(1, 1), 0x0000FF00u);
    EXPECT_EQ(bmp.Pixel(2, 1), 0u);
    MakeRadialMask(bmp, 5, 4);
    EXPECT_EQ(CountSet(bmp), 0) << "no such byte in a pixel";
    MakeRadialMask(bmp, 0, 0);
    EXPECT_TRUE(bmp.Empty());
}

// ---------------------------------------------------------------------------------------------
// Index maps

TEST(DrawingHelpersTest, ConicIndexMap)
{
    TArrayOfFixed map;
    BuildConicIndexMap(3, 3, 5, map);
    // Angles grow clockwise from the right; 5 colours spread 4 * 65536 over the full turn.
    const TArrayOfFixed expected = {163840, 196608, 229376,  //
                                    131072, 0,      0,       //
                                    98304,  65536,  32768};
    // Pixel [5] right of the centre has angle 0 and [8] below it is an eighth of a turn: 4 x 65536
    // / 8 = 32768. y grows downwards, which makes the angle run clockwise. The centre has no angle
    // and gets 0.
    EXPECT_EQ(map, expected);

    BuildConicIndexMap(4, 2, 1, map);
    EXPECT_EQ(map, TArrayOfFixed(8, 0));
    BuildConicIndexMap(4, 2, 0, map);
    EXPECT_EQ(map, TArrayOfFixed(8, 0));
    BuildConicIndexMap(0, 7, 5, map);
    EXPECT_TRUE(map.empty());
}

TEST(DrawingHelpersTest, SpiralIndexMap)
{
    TArrayOfFixed fwd, back;
    BuildSpiralIndexMap(3, 3, 5, fwd, true);
    BuildSpiralIndexMap(3, 3, 5, back, false);
    // h = angle + 8/5 * |v| forwards, 8/5 * |v| - angle backwards, scaled by 4 / 2pi * 65536.
    EXPECT_EQ(fwd[5], 66754);
    // At [5] the angle is 0, so both directions give 1.6 x 41721.5 = 66754. At [7] the angle is a
    // quarter turn, 65536, which is added forwards and subtracted backwards.
    EXPECT_EQ(back[5], 66754);
    EXPECT_EQ(fwd[7], 132290);
    EXPECT_EQ(back[7], 1218);
    // Three quarters of a turn and the twist make 196608 + 66754 = 263362; less the full turn of
    // 262144 this leaves 1218.
    EXPECT_EQ(fwd[1], 1218) << "wrapped past the full turn";
    EXPECT_EQ(back[1], 132290);
    EXPECT_EQ(fwd[8], 127173);
    EXPECT_EQ(back[8], 61637);
    EXPECT_EQ(fwd[6], 192709);
    EXPECT_EQ(back[6], 258245) << "a negative angle wraps into the turn";

    // Far from the centre the twist winds many turns; every entry stays in the array.
    TArrayOfFixed big;
    for (bool forward : {true, false}) {
        BuildSpiralIndexMap(300, 200, 3, big, forward);
        ASSERT_EQ(big.size(), 60000u);
        for (TFixed v : big) {
            ASSERT_GE(v, 0);
            ASSERT_LE(v, 2 * 65536);
        }
    }
    BuildSpiralIndexMap(2, 2, 0, big, true);
    EXPECT_EQ(big, TArrayOfFixed(4, 0));
}

TEST(DrawingHelpersTest, FillFromIndexMapMatchesColorAtIndex)
{
    const TArrayOfColor32 colors = {kRed, 0x80FFFFFF, kBlue, 0xFF123456};
    // 4 x 4 takes the per-pixel path, the larger ones the table path (37 x 29 with a ragged
    // tail); both must agree.
    for (auto [w, h] : {std::pair{4, 4}, std::pair{64, 64}, std::pair{37, 29}}) {
        TBitmap32 bmp(w, h);
        TArrayOfFixed map(static_cast<size_t>(w) * h);
        // Mostly inside the array, with some positions below 0 and past the end to wrap.
        for (size_t i = 0; i < map.size(); ++i) {
            const auto k = static_cast<TFixed>(i);
            map[i] = i % 7 == 3 ? -k * 4099 : (i % 11 == 5 ? k * 99991 + 5 * 65536 : k * 12345 % (4 * 65536));
        }
        FillFromIndexMap(bmp, map, colors);
        for (size_t i = 0; i < map.size(); ++i)
            ASSERT_EQ(bmp.Bits()[i], ColorAtIndex(colors, map[i])) << w << "x" << h << " pixel " << i;
    }

    TBitmap32 bmp(4, 1);
    bmp.Clear(0xDEADBEEF);
    FillFromIndexMap(bmp, {65536 + 128 * 256, 0}, {clBlack32, clWhite32, kRed});
    EXPECT_EQ(bmp.Pixel(0, 0), 0xFFFF7F7Fu);
    EXPECT_EQ(bmp.Pixel(1, 0), clBlack32);
    EXPECT_EQ(bmp.Pixel(2, 0), 0xDEADBEEFu) << "pixels past a short map stay";
    FillFromIndexMap(bmp, {0, 0, 0, 0}, {});
    EXPECT_EQ(bmp.Pixel(3, 0), 0xDEADBEEFu) << "no colours, nothing drawn";
}

TEST(DrawingHelpersTest, FillFromIndexMapPathsMatchThePlainBlend)
{
    std::mt19937 random(43);
    // Channels of 0 and 255 often, where a rounding slip would show first.
    auto channel = [&] {
        const uint32_t r = random() % 4;
        return r == 0 ? 0u : r == 1 ? 255u : static_cast<uint32_t>(random() % 256);
    };
    // The counts go past 8, 16 and 32, the numbers of 32-bit colours that fit into one 256-bit,
    // one 512-bit and two 512-bit registers.
    for (int n = 1; n <= 33; ++n) {
        TArrayOfColor32 colors(n);
        for (TColor32& c : colors)
            c = channel() << 24 | channel() << 16 | channel() << 8 | channel();
        // Every colour with every blend weight, then positions outside the array (negative, far
        // past the end, the ends of the range) and at random. The length is no multiple of any
        // vector width, and the frame is longer than the map.
        TArrayOfFixed map;
        // k goes into the bits that select the colour and f into the weight in bits 8 to 15; the
        // lowest byte is random, so the bits below the weight vary as well.
        for (int k = 0; k < n; ++k)
            for (int f = 0; f < 256; ++f)
                map.push_back(k * FixedOne + f * 256 + static_cast<TFixed>(random() % 256));
        // Inserted at random places, these values land in different lanes of a vector instead of
        // all in one group.
        for (TFixed edge : {std::numeric_limits<TFixed>::min(), std::numeric_limits<TFixed>::max(), -1, -FixedOne,
                            n * FixedOne, n * FixedOne - 1, 32 * FixedOne, 33 * FixedOne})
            map.insert(map.begin() + static_cast<std::ptrdiff_t>(random() % map.size()), edge);
        // 301 more make n x 256 + 309 entries, an odd length, so vector code has to deal with a
        // remainder at the end. The shift varies the size of the numbers and keeps their sign.
        for (int i = 0; i < 301; ++i)
            map.push_back(static_cast<TFixed>(random()) >> (random() % 20));
        // Only the second half is shuffled, so the first keeps mostly sorted runs while the second
        // jumps between colours.
        std::shuffle(map.begin() + static_cast<std::ptrdiff_t>(map.size() / 2), map.end(), random);

        TBitmap32 bmp(static_cast<int>(map.size()) + 3, 1);
        // ASSERT leaves only this lambda, so after a failure the remaining paths are still
        // checked.
        auto check = [&](const char* path) {
            for (size_t i = 0; i < map.size(); ++i)
                ASSERT_EQ(bmp.Bits()[i], ColorAtIndex(colors, map[i])) << path << ", " << n << " colours, pixel " << i;
            for (size_t i = map.size(); i < map.size() + 3; ++i)
                ASSERT_EQ(bmp.Bits()[i], 0xDEADBEEFu) << path << ", past the map";
        };
        bmp.Clear(0xDEADBEEF);
        FillFromIndexMap(bmp, map, colors);
        check("chosen");
        for (auto [path, name] : {std::pair{TIndexMapFill::Plain, "plain"}, std::pair{TIndexMapFill::Table, "table"},
                                  std::pair{TIndexMapFill::Avx2, "avx2"}, std::pair{TIndexMapFill::Avx512, "avx512"}}) {
            // Each path starts from the marker again; otherwise pixels left by the one before
            // could pass for its own.
            bmp.Clear(0xDEADBEEF);
            // A processor without the instructions, or more colours than the registers hold.
            if (!FillFromIndexMapBy(path, bmp, map, colors)) {
                ASSERT_NE(path, TIndexMapFill::Plain);
                ASSERT_NE(path, TIndexMapFill::Table);
                ASSERT_EQ(bmp.Pixel(0, 0), 0xDEADBEEFu) << name << " declined and drew nothing";
                continue;
            }
            check(name);
        }
    }
}

TEST(DrawingHelpersTest, SpiralGradientClosesTheColours)
{
    TBitmap32 bmp(16, 9);
    FillSpiralGradient(bmp, {kRed, kGreen, kBlue}, true);
    TArrayOfFixed map;
    // The gradient appends the first colour again, so 3 colours are spread as 4. Without it the
    // colour would jump from blue to red where the turn ends.
    BuildSpiralIndexMap(16, 9, 4, map, true);
    for (size_t i = 0; i < map.size(); ++i)
        ASSERT_EQ(bmp.Bits()[i], ColorAtIndex({kRed, kGreen, kBlue, kRed}, map[i]));
    TBitmap32 empty;
    FillSpiralGradient(empty, {kRed}, true);
    EXPECT_TRUE(empty.Empty());
}
