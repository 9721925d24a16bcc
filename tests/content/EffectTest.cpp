// The transitions against their geometry, and the engine's steps, cache and loaders.
#include "Effect.h"
#include "PSEffect.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QPointF>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <numbers>

#include "Exceptions.h"
#include "Injectables.h"
#include "Numbers.h"
#include "Resamplers.h"
#include "TestSupport.h"

namespace {

constexpr TColor32 kOld = 0xFF102030;
constexpr TColor32 kNew = 0xFFE0D0C0;

TBitmap32 Filled(int w, int h, TColor32 c)
{
    TBitmap32 b(w, h);
    b.Clear(c);
    return b;
}

// The progress the engine hands to a procedure.
void Progress(int W, int H, int Step, int Steps, int& X, int& Y)
{
    if (W >= H) {
        X = glimora::MulDiv(W, Step, Steps);
        Y = glimora::MulDiv(X, H, W);
    } else {
        Y = glimora::MulDiv(H, Step, Steps);
        X = glimora::MulDiv(Y, W, H);
    }
}

TBitmap32 RunEffect(int index, int W, int H, int X, int Y, int Step, int Steps, const TBitmap32* image = nullptr)
{
    TBitmap32 display = Filled(W, H, kOld);
    TBitmap32 fresh = Filled(W, H, kNew);
    TransitionProcedure(index)(display, image ? *image : fresh, W, H, X, Y, Step, Steps);
    return display;
}

int CountNew(const TBitmap32& b)
{
    int n = 0;
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            n += b.Pixel(x, y) == kNew;
    return n;
}

// --- The expected shapes, as point tests on a pixel's centre -------------------------------

struct TShapeArgs {
    int W, H, X, Y, Step, Steps;
};
using TInside = std::function<bool(const TShapeArgs&, double, double)>;

bool InBounds(double x, double y, double l, double t, double w, double h)
{
    return x >= l && x < l + w && y >= t && y < t + h;
}

bool InRoundRect(double x, double y, double l, double t, double r, double b, double ew, double eh)
{
    if (x < l || x >= r || y < t || y >= b)
        return false;
    double rx = std::min(ew, r - l) / 2, ry = std::min(eh, b - t) / 2;
    double qx = x < l + rx ? l + rx : (x > r - rx ? r - rx : x);
    double qy = y < t + ry ? t + ry : (y > b - ry ? b - ry : y);
    if (qx == x || qy == y)
        return true;
    double dx = (x - qx) / rx, dy = (y - qy) / ry;
    return dx * dx + dy * dy <= 1;
}

bool InBlinds(int size, int along, int Step, int Steps)
{
    int n = size / 40 + 1, c = glimora::MulDiv(n, Step, Steps);
    for (int pos = n; pos - n < size; pos += 2 * n)
        if (along >= pos - c && along < pos + c)
            return true;
    return false;
}

const std::map<int, TInside>& Shapes()
{
    using A = const TShapeArgs&;
    static const std::map<int, TInside> shapes = {
        {1, [](A a, double x, double y) { return y >= a.H - a.Y; }},
        {2, [](A a, double x, double y) { return y < a.Y; }},
        {3, [](A a, double x, double y) { return x >= a.W - a.X; }},
        {4, [](A a, double x, double y) { return x < a.X; }},
        {5, [](A a, double x, double y) { return x >= a.W - a.X && y >= a.H - a.Y; }},
        {6, [](A a, double x, double y) { return x < a.X && y >= a.H - a.Y; }},
        {7, [](A a, double x, double y) { return x >= a.W - a.X && y < a.Y; }},
        {8, [](A a, double x, double y) { return x < a.X && y < a.Y; }},
        {10, [](A a, double x, double y) { return InBounds(x, y, (a.W - a.X) / 2, (a.H - a.Y) / 2, a.X, a.Y); }},
        {11, [](A a, double x, double y) { return x < a.X && y < a.Y; }},
        {12, [](A a, double x, double y) { return x >= a.W - a.X && y < a.Y; }},
        {13, [](A a, double x, double y) { return x < a.X && y >= a.H - a.Y; }},
        {14, [](A a, double x, double y) { return x >= a.W - a.X && y >= a.H - a.Y; }},
        {15, [](A a, double x, double y) { return y < a.Y; }},
        {16, [](A a, double x, double y) { return y >= a.H - a.Y; }},
        {17, [](A a, double x, double y) { return x < a.X; }},
        {18, [](A a, double x, double y) { return x >= a.W - a.X; }},
        {23, [](A a, double x, double y) { return x < a.X && y < a.Y; }},
        {24, [](A a, double x, double y) { return x >= a.W - a.X && y < a.Y; }},
        {25, [](A a, double x, double y) { return x < a.X && y >= a.H - a.Y; }},
        {26, [](A a, double x, double y) { return x >= a.W - a.X && y >= a.H - a.Y; }},
        {33, [](A a, double x, double y) { return x >= (a.W - a.X) / 2 && x < (a.W - a.X) / 2 + a.X; }},
        {34, [](A a, double x, double y) { return x < a.X / 2 || x >= a.W - a.X / 2; }},
        {35, [](A a, double x, double y) { return y >= (a.H - a.Y) / 2 && y < (a.H - a.Y) / 2 + a.Y; }},
        {36, [](A a, double x, double y) { return y < a.Y / 2 || y >= a.H - a.Y / 2; }},
        {37, [](A a, double x, double y) { return InBlinds(a.W, int(std::floor(x)), a.Step, a.Steps); }},
        {38, [](A a, double x, double y) { return InBlinds(a.H, int(std::floor(y)), a.Step, a.Steps); }},
        {39, [](A a, double x, double y) { return InBounds(x, y, (a.W - a.X) / 2, (a.H - a.Y) / 2, a.X, a.Y); }},
        {40, [](A a, double x, double y) {
             return !(x >= a.X / 2 && x < a.W - a.X / 2 && y >= a.Y / 2 && y < a.H - a.Y / 2);
         }},
        {43, [](A a, double x, double y) {
             int ex = (a.W - a.X) / 2, ey = (a.H - a.Y) / 2;
             return (x >= ex && x < a.W - ex) || (y >= ey && y < a.H - ey);
         }},
        {44, [](A a, double x, double y) {
             int hx = a.X / 2, hy = a.Y / 2;
             return (x < hx || x >= a.W - hx) && (y < hy || y >= a.H - hy);
         }},
        {45, [](A a, double x, double y) {
             int cx = a.W / 2, cy = a.H / 2;
             return InRoundRect(x, y, cx - a.X, cy - a.Y, cx + a.X, cy + a.Y, (9 * a.X) / 5, (9 * a.Y) / 5);
         }},
        {46, [](A a, double x, double y) {
             int cx = a.W / 2, cy = a.H / 2;
             return !InRoundRect(x, y, a.X - cx, a.Y - cy, 3 * cx - a.X, 3 * cy - a.Y, (9 * (a.W - a.X)) / 5,
                                 (9 * (a.H - a.Y)) / 5);
         }},
    };
    return shapes;
}

// --- Shapes made of polygons: tolerance by distance to any polygon edge, so that the slivers
// between neighbouring triangles count as edges too.

using TPolygonF = std::vector<QPointF>;
struct TPolygons {
    std::vector<TPolygonF> Parts;
    bool Outside = false;  // the shape is everything outside the parts
};
using TPolygonShape = std::function<TPolygons(const TShapeArgs&)>;

TPolygonF Tri(double ax, double ay, double bx, double by, double cx, double cy)
{
    return {QPointF(ax, ay), QPointF(bx, by), QPointF(cx, cy)};
}

bool InPolygon(const TPolygonF& p, double x, double y)
{
    bool in = false;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        if ((p[i].y() > y) != (p[j].y() > y) &&
            x < (p[j].x() - p[i].x()) * (y - p[i].y()) / (p[j].y() - p[i].y()) + p[i].x())
            in = !in;
    }
    return in;
}

double DistanceToSegment(QPointF p, QPointF a, QPointF b)
{
    QPointF ab = b - a, ap = p - a;
    double len2 = QPointF::dotProduct(ab, ab);
    double t = len2 > 0 ? std::clamp(QPointF::dotProduct(ap, ab) / len2, 0.0, 1.0) : 0.0;
    QPointF d = p - (a + t * ab);
    return std::sqrt(QPointF::dotProduct(d, d));
}

int MismatchesAwayFromPolygonEdges(const TBitmap32& b, const TPolygons& shape)
{
    int bad = 0;
    std::string where;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            const QPointF c(x + 0.5, y + 0.5);
            bool in = false, edge = false;
            for (const TPolygonF& part : shape.Parts) {
                in = in || InPolygon(part, c.x(), c.y());
                for (size_t i = 0; i < part.size() && !edge; ++i)
                    edge = DistanceToSegment(c, part[i], part[(i + 1) % part.size()]) < 1.25;
            }
            if (shape.Outside)
                in = !in;
            if (!edge && (b.Pixel(x, y) == kNew) != in && ++bad <= 4)
                where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    }
    if (bad)
        std::cerr << bad << " pixels off the shape, among them" << where << "\n";
    return bad;
}

TPolygons Sector(const TShapeArgs& a, int direction)
{
    const int cx = a.W / 2, cy = a.H / 2, half = a.Steps / 2;
    const int r = int(std::ceil(std::sqrt(double(cx) * cx + double(cy) * cy)));
    TPolygonF fan = {QPointF(cx, cy)};
    for (int k = 0; k < a.Step; ++k) {
        double angle = -std::numbers::pi / 2 + direction * k * std::numbers::pi / half;
        fan.push_back(QPointF(cx + glimora::DelphiRound(std::cos(angle) * r), cy + glimora::DelphiRound(std::sin(angle) * r)));
    }
    return {{fan}};
}

TPolygons Blades29(const TShapeArgs& a)
{
    const int cx = a.W / 2, cy = a.H / 2, L = glimora::MulDiv(a.W + a.H, a.X, a.W), m = std::min(L, a.W);
    TPolygons g{{Tri(cx, cy, 0, 0, m, 0), Tri(cx, cy, a.W, a.H, a.W - m, a.H)}};
    if (L > a.W) {
        g.Parts.push_back(Tri(cx, cy, a.W, 0, a.W, L - a.W));
        g.Parts.push_back(Tri(cx, cy, 0, a.H, 0, a.H + a.W - L));
    }
    return g;
}

TPolygons Blades30(const TShapeArgs& a)
{
    const int cx = a.W / 2, cy = a.H / 2, L = glimora::MulDiv(a.H + a.W, a.X, a.W), m = std::min(L, a.H);
    TPolygons g{{Tri(cx, cy, a.W, a.H, a.W, a.H - m), Tri(cx, cy, 0, 0, 0, m)}};
    if (L > a.H) {
        g.Parts.push_back(Tri(cx, cy, a.W, 0, a.W + a.H - L, 0));
        g.Parts.push_back(Tri(cx, cy, 0, a.H, L - a.H, a.H));
    }
    return g;
}

const std::map<int, TPolygonShape>& PolygonShapes()
{
    using A = const TShapeArgs&;
    static const std::map<int, TPolygonShape> shapes = {
        {19, [](A a) { return TPolygons{{Tri(0, 0, 2 * a.X, 0, 0, 2 * a.Y)}}; }},
        {20, [](A a) { return TPolygons{{Tri(a.W, 0, a.W - 2 * a.X, 0, a.W, 2 * a.Y)}}; }},
        {21, [](A a) { return TPolygons{{Tri(0, a.H, 2 * a.X, a.H, 0, a.H - 2 * a.Y)}}; }},
        {22, [](A a) { return TPolygons{{Tri(a.W, a.H, a.W - 2 * a.X, a.H, a.W, a.H - 2 * a.Y)}}; }},
        {27, [](A a) { return Sector(a, -1); }},
        {28, [](A a) { return Sector(a, 1); }},
        {29, Blades29},
        {30, Blades30},
        {31, [](A a) {
             const int cx = a.W / 2, cy = a.H / 2;
             return TPolygons{{Tri(cx, cy, 0, 0, a.X, 0), Tri(cx, cy, 0, a.H, 0, a.H - a.Y),
                               Tri(cx, cy, a.W, a.H, a.W - a.X, a.H), Tri(cx, cy, a.W, 0, a.W, a.Y)}};
         }},
        {32, [](A a) {
             const int cx = a.W / 2, cy = a.H / 2;
             return TPolygons{{Tri(cx, cy, 0, 0, 0, a.Y), Tri(cx, cy, 0, a.H, a.X, a.H),
                               Tri(cx, cy, a.W, a.H, a.W, a.H - a.Y), Tri(cx, cy, a.W, 0, a.W - a.X, 0)}};
         }},
        {41, [](A a) {
             const int cx = a.W / 2, cy = a.H / 2;
             return TPolygons{{{QPointF(cx - a.X, cy), QPointF(cx, cy - a.Y), QPointF(cx + a.X, cy), QPointF(cx, cy + a.Y)}}};
         }},
        {42, [](A a) {
             const int cx = a.W / 2, cy = a.H / 2;
             return TPolygons{{{QPointF(a.X - cx, cy), QPointF(cx, a.Y - cy), QPointF(3 * cx - a.X, cy),
                                QPointF(cx, 3 * cy - a.Y)}},
                              true};
         }},
    };
    return shapes;
}

// Pixels whose neighbourhood (one pixel around the centre) lies wholly inside or wholly outside
// the shape must match it; the rest are edge pixels, where rasterisers may differ.
int MismatchesAwayFromEdges(const TBitmap32& b, const TInside& inside, const TShapeArgs& a)
{
    int bad = 0;
    std::string where;
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            const bool centre = inside(a, x + 0.5, y + 0.5);
            bool edge = false;
            for (double dy : {-1.0, 0.0, 1.0})
                for (double dx : {-1.0, 0.0, 1.0})
                    edge = edge || inside(a, x + 0.5 + dx, y + 0.5 + dy) != centre;
            if (!edge && (b.Pixel(x, y) == kNew) != centre && ++bad <= 4)
                where += " (" + std::to_string(x) + "," + std::to_string(y) + ")";
        }
    }
    if (bad)
        std::cerr << bad << " pixels off the shape, among them" << where << "\n";
    return bad;
}

struct TGeometryCase {
    int W, H, Step;
};

class TransitionGeometry : public ::testing::TestWithParam<int> {};

TEST_P(TransitionGeometry, CoversTheShapeOfItsStepWithinEdgePixels)
{
    const int index = GetParam();
    const int Steps = 200;
    for (const TGeometryCase& c : {TGeometryCase{120, 80, 30}, {120, 80, 100}, {120, 80, 170}, {81, 127, 60},
                                   {81, 127, 140}, {200, 100, 199}}) {
        TShapeArgs a{c.W, c.H, 0, 0, c.Step, Steps};
        Progress(c.W, c.H, c.Step, Steps, a.X, a.Y);
        TBitmap32 out = RunEffect(index, c.W, c.H, a.X, a.Y, c.Step, Steps);
        const int bad = Shapes().count(index) ? MismatchesAwayFromEdges(out, Shapes().at(index), a)
                                              : MismatchesAwayFromPolygonEdges(out, PolygonShapes().at(index)(a));
        EXPECT_EQ(bad, 0) << "effect " << index << " at " << c.W << "x" << c.H << " step " << c.Step;
    }
}

std::vector<int> ShapedEffects()
{
    std::vector<int> v;
    for (const auto& [index, shape] : Shapes())
        v.push_back(index);
    for (const auto& [index, shape] : PolygonShapes())
        v.push_back(index);
    return v;
}
INSTANTIATE_TEST_SUITE_P(Effects, TransitionGeometry, ::testing::ValuesIn(ShapedEffects()));

TEST(TransitionProcedures, EffectTwentyNineTurnsTheCornerOnlyOnceTheTipHasRunTheWidth)
{
    // 200 x 100: L = MulDiv(300, X, 200) reaches 200 at X = 133 (199.5 rounded up).
    for (int X : {100, 132, 133, 134, 150, 199}) {
        TShapeArgs a{200, 100, X, X / 2, 0, 200};
        TBitmap32 out = RunEffect(29, 200, 100, X, X / 2, 100, 200);
        EXPECT_EQ(MismatchesAwayFromPolygonEdges(out, Blades29(a)), 0) << "X " << X;
    }
    // At X = 133 the right edge is still old below the top blade; at X = 150 (L = 225) the
    // blade has run 25 pixels down it, and its twin 25 pixels up the left edge.
    EXPECT_EQ(RunEffect(29, 200, 100, 133, 66, 100, 200).Pixel(199, 5), kOld);
    TBitmap32 turned = RunEffect(29, 200, 100, 150, 75, 100, 200);
    EXPECT_EQ(turned.Pixel(199, 5), kNew);
    EXPECT_EQ(turned.Pixel(199, 23), kNew);
    EXPECT_EQ(turned.Pixel(199, 28), kOld);
    EXPECT_EQ(turned.Pixel(0, 94), kNew);
    EXPECT_EQ(turned.Pixel(0, 71), kOld);
}

TEST(TransitionProcedures, BlindsOfAHundredPixelsHaveSeventeenSlats)
{
    // n = 3: slats centred at 3, 9, ..., 99. At c = 1 each shows the two columns around its centre.
    const int step = 50;  // MulDiv(3, 50, 200) = 1
    TBitmap32 out = RunEffect(37, 100, 10, 0, 0, step, 200);
    std::vector<int> runs;
    for (int x = 0; x < 100; ++x) {
        bool fresh = out.Pixel(x, 5) == kNew;
        EXPECT_EQ(fresh, x % 6 == 2 || x % 6 == 3) << "column " << x;
        if (fresh && (x == 0 || out.Pixel(x - 1, 5) != kNew))
            runs.push_back(x);
    }
    EXPECT_EQ(runs.size(), 17u);
    // c = n: the slats meet and cover everything.
    EXPECT_EQ(CountNew(RunEffect(37, 100, 10, 0, 0, 199, 200)), 1000);
    // The horizontal blinds are the same along the height.
    TBitmap32 rows = RunEffect(38, 10, 100, 0, 0, step, 200);
    for (int y = 0; y < 100; ++y)
        EXPECT_EQ(rows.Pixel(5, y) == kNew, y % 6 == 2 || y % 6 == 3) << "row " << y;
}

TEST(TransitionProcedures, CrossFadeMixesEachColourByteAndKeepsAlpha)
{
    struct Case {
        uint8_t Old, New, Mixed;
    };
    // d = MulDiv(256, 100, 200) = 128; the shift rounds towards minus infinity.
    const Case cases[] = {{0, 255, 127}, {255, 0, 127}, {10, 20, 15}, {20, 10, 15}, {0, 1, 0}, {1, 0, 0}, {77, 77, 77}};
    for (const Case& c : cases) {
        TBitmap32 display = Filled(4, 3, Color32(c.Old, c.Old, c.Old, 0x80));
        TBitmap32 image = Filled(4, 3, Color32(c.New, c.New, c.New, 0x20));
        TransitionProcedure(9)(display, image, 4, 3, 2, 1, 100, 200);
        EXPECT_EQ(display.Pixel(3, 2), Color32(c.Mixed, c.Mixed, c.Mixed, 0x80)) << int(c.Old) << "->" << int(c.New);
    }
    // Every pair of bytes at every weight, across a row long enough for the wide path and with
    // a tail: old + (d * (new - old)) >> 8 per colour byte.
    TBitmap32 olds(256 * 256 + 3, 1), news(256 * 256 + 3, 1);
    for (int i = 0; i < olds.Width(); ++i) {
        olds.SetPixel(i, 0, Color32(i & 255, (i >> 8) & 255, (i * 7) & 255, uint8_t(i)));
        news.SetPixel(i, 0, Color32((i >> 8) & 255, i & 255, (i * 13) & 255, uint8_t(~i)));
    }
    for (int step : {0, 1, 37, 100, 163, 199, 200}) {
        TBitmap32 mixed;
        mixed.Assign(olds);
        TransitionProcedure(9)(mixed, news, olds.Width(), 1, 0, 0, step, 200);
        const int d = glimora::MulDiv(256, step, 200);
        int wrong = 0;
        for (int i = 0; i < olds.Width(); ++i) {
            TColor32 o = olds.Pixel(i, 0), n = news.Pixel(i, 0);
            auto mix = [d](int a, int b) { return (a + ((d * (b - a)) >> 8)) & 255; };
            TColor32 want = Color32(mix(RedComponent(o), RedComponent(n)), mix(GreenComponent(o), GreenComponent(n)),
                                    mix(BlueComponent(o), BlueComponent(n)), AlphaComponent(o));
            wrong += mixed.Pixel(i, 0) != want;
        }
        EXPECT_EQ(wrong, 0) << "step " << step;
    }
    // Channels are mixed separately.
    TBitmap32 display = Filled(2, 2, Color32(0, 100, 200));
    TransitionProcedure(9)(display, Filled(2, 2, Color32(200, 100, 0)), 2, 2, 1, 1, 50, 100);
    EXPECT_EQ(display.Pixel(0, 0), Color32(100, 100, 100));
}

TEST(TransitionProcedures, EdgeCasesOfTheRectangleTransitions)
{
    EXPECT_EQ(CountNew(RunEffect(1, 40, 30, 0, 0, 1, 200)), 0);         // slid in by nothing
    EXPECT_EQ(CountNew(RunEffect(1, 40, 30, 40, 30, 199, 200)), 1200);  // slid in whole
    EXPECT_EQ(CountNew(RunEffect(40, 40, 30, 0, 0, 1, 200)), 0);
    EXPECT_EQ(CountNew(RunEffect(42, 40, 30, 0, 0, 1, 200)), 0);

    // 34 on an odd width keeps the middle column old even at full progress.
    TBitmap32 bands = RunEffect(34, 101, 20, 101, 20, 199, 200);
    for (int x = 0; x < 101; ++x)
        EXPECT_EQ(bands.Pixel(x, 10) == kNew, x != 50) << x;

    // 43 with W - X odd: the cross is X + 1 wide.
    TBitmap32 cross = RunEffect(43, 100, 80, 41, 33, 82, 200);
    int width = 0;
    for (int x = 0; x < 100; ++x)
        width += cross.Pixel(x, 0) == kNew;
    EXPECT_EQ(width, 42);
}

TEST(TransitionProcedures, SweepsTurnOppositeWays)
{
    // A quarter turn: 28 covers the upper right quadrant, 27 the upper left.
    TBitmap32 clockwise = RunEffect(28, 100, 100, 0, 0, 51, 200);
    TBitmap32 anticlockwise = RunEffect(27, 100, 100, 0, 0, 51, 200);
    EXPECT_EQ(clockwise.Pixel(80, 20), kNew);
    EXPECT_EQ(clockwise.Pixel(20, 20), kOld);
    EXPECT_EQ(anticlockwise.Pixel(20, 20), kNew);
    EXPECT_EQ(anticlockwise.Pixel(80, 20), kOld);
    // Step 1 has one arc point: nothing.
    EXPECT_EQ(CountNew(RunEffect(28, 100, 100, 0, 0, 1, 200)), 0);
    // A direct call with a one-step count does not divide by zero.
    EXPECT_GT(CountNew(RunEffect(28, 100, 100, 0, 0, 1, 1)), -1);
}

TEST(TransitionProcedures, EveryCopyStaysInsideBothBitmaps)
{
    // A smaller and a larger picture than the display: every procedure clips to both (the
    // sanitizer build turns any stray read or write into a failure).
    for (auto [iw, ih] : {std::pair{30, 20}, std::pair{90, 70}}) {
        TBitmap32 image = Filled(iw, ih, kNew);
        for (int index = 1; index <= 46; ++index) {
            for (int step : {1, 100, 199}) {
                int X, Y;
                Progress(64, 48, step, 200, X, Y);
                TBitmap32 out = RunEffect(index, 64, 48, X, Y, step, 200, &image);
                if (iw < 64 && index != 10 && (index < 11 || index > 14) && index != 9) {
                    EXPECT_EQ(out.Pixel(63, 47), kOld) << "effect " << index << " step " << step;
                }
            }
        }
    }
}

TEST(TransitionRegions, CopyRegionMapsThroughTheRectangleAndOffsets)
{
    TBitmap32 image(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            image.SetPixel(x, y, Color32(x, y, 1));
    TBitmap32 display = Filled(30, 30, kOld);
    // Display (x, y) in R takes image (x + 5 - 10, y + 3 - 10).
    CopyRegion(display, QRect(10, 10, 15, 15), image, 5, 3, TRegion::FromRect(0, 0, 100, 100));
    EXPECT_EQ(display.Pixel(10, 10), Color32(5, 3, 1));
    EXPECT_EQ(display.Pixel(24, 24), Color32(19, 17, 1));
    EXPECT_EQ(display.Pixel(9, 10), kOld);
    EXPECT_EQ(display.Pixel(25, 12), kOld);
    // Rows beyond the image (y + 3 - 10 >= 20) are left alone.
    EXPECT_EQ(display.Pixel(12, 27), kOld);

    // A blending picture is blended; other modes are copied as they are, colour key included.
    TBitmap32 half = Filled(4, 4, Color32(255, 255, 255, 128));
    half.DrawMode = dmBlend;
    TBitmap32 onBlack = Filled(4, 4, clBlack32);
    CopyRegion(onBlack, QRect(0, 0, 4, 4), half, 0, 0, TRegion::FromRect(0, 0, 2, 4));
    EXPECT_EQ(onBlack.Pixel(0, 0), Color32(128, 128, 128));
    EXPECT_EQ(onBlack.Pixel(3, 0), clBlack32);
    TBitmap32 keyed = Filled(4, 4, 0);
    keyed.DrawMode = dmTransparent;
    TBitmap32 target = Filled(4, 4, kOld);
    CopyRegion(target, QRect(0, 0, 4, 4), keyed, 0, 0, TRegion::FromRect(0, 0, 4, 4));
    EXPECT_EQ(target.Pixel(1, 1), 0u);
}

TEST(TransitionRegions, CombinationsAndShapes)
{
    TRegion a = TRegion::FromRect(0, 0, 10, 10), b = TRegion::FromRect(5, 0, 15, 10);
    EXPECT_TRUE(a.Xored(b).Contains(2, 2));
    EXPECT_FALSE(a.Xored(b).Contains(7, 2));
    EXPECT_TRUE(a.Xored(b).Contains(12, 2));
    EXPECT_TRUE(a.Intersected(b).Contains(7, 2));
    EXPECT_FALSE(a.Intersected(b).Contains(2, 2));
    EXPECT_EQ(a.United(b).BoundingRect(), QRect(0, 0, 15, 10));

    // Winding fill: a pentagram traced in one stroke keeps its centre.
    TRegion star = PolygonRgn({50, 0, 79, 90, 2, 35, 98, 35, 21, 90});
    EXPECT_TRUE(star.Contains(50, 50));

    // Fewer than three points give nothing; so does the first step of a sector.
    EXPECT_TRUE(PolygonRgn({1, 2, 3, 4}).IsEmpty());
    EXPECT_TRUE(SectorRgn(50, 50, 80, 0, 1, 1).IsEmpty());

    // A rounded rectangle whose corner ellipse fills it is an ellipse: area pi a b within edges.
    TRegion ellipse = TRegion::FromRoundRect(0, 0, 200, 100, 200, 100);
    long area = 0;
    for (const QRect& r : ellipse)
        area += long(r.width()) * r.height();
    EXPECT_NEAR(area, std::numbers::pi * 100 * 50, 2 * (200 + 100));
    EXPECT_TRUE(ellipse.Contains(100, 50));
    EXPECT_FALSE(ellipse.Contains(3, 3));
}

// Brute-force reference for a polygon: pixel (x, y) is inside when the edges crossing row y at or
// left of x (a crossing exactly on x counts) wind a nonzero number of times. An edge covers the
// rows from its upper end to just above its lower end.
bool WindingInside(const std::vector<int>& p, int x, int y)
{
    const size_t n = p.size() / 2;
    int winding = 0;
    for (size_t k = 0; n >= 3 && k < n; ++k) {
        const long x1 = p[2 * k], y1 = p[2 * k + 1], x2 = p[2 * ((k + 1) % n)], y2 = p[2 * ((k + 1) % n) + 1];
        if (y1 == y2 || y < std::min(y1, y2) || y >= std::max(y1, y2))
            continue;
        // Crossing at x1 + (y - y1)(x2 - x1) / (y2 - y1) <= x, multiplied through by |y2 - y1|.
        const long dy = y2 - y1, lhs = x1 * dy + (y - y1) * (x2 - x1), rhs = long(x) * dy;
        if (dy > 0 ? lhs <= rhs : lhs >= rhs)
            winding += dy > 0 ? 1 : -1;
    }
    return winding != 0;
}

// Checks Region pixel by pixel over Window against Inside, its bounds against the pixels found,
// and that its rectangles cover each of its pixels exactly once.
void ExpectPixels(const TRegion& region, const QRect& window, const std::function<bool(int, int)>& inside,
                  const std::string& what)
{
    QRect bounds;
    std::map<std::pair<int, int>, int> covered;
    for (const QRect& r : region)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                ++covered[{x, y}];
    int wrong = 0;
    for (int y = window.top(); y <= window.bottom(); ++y)
        for (int x = window.left(); x <= window.right(); ++x) {
            const bool want = inside(x, y);
            if (want)
                bounds |= QRect(x, y, 1, 1);
            const auto it = covered.find({x, y});
            if (region.Contains(x, y) != want || (it == covered.end() ? 0 : it->second) != (want ? 1 : 0))
                ++wrong;
        }
    long area = 0;
    for (const auto& entry : covered)
        area += entry.second;
    EXPECT_EQ(wrong, 0) << what;
    EXPECT_EQ(region.BoundingRect(), bounds) << what;
    EXPECT_EQ(region.IsEmpty(), bounds.isNull()) << what;
    EXPECT_EQ(area, long(covered.size())) << what << ": rectangles overlap";
}

TEST(TransitionRegions, PolygonsFillByWindingWithTopLeftEdges)
{
    const struct {
        const char* name;
        std::vector<int> points;
    } cases[] = {
        {"triangle", {0, 0, 9, 0, 0, 7}},
        {"steep and shallow edges", {3, 0, 4, 17, 0, 16, 21, 5}},
        {"hole by winding", {0, 0, 20, 0, 20, 20, 0, 20, 0, 0, 5, 5, 5, 15, 15, 15, 15, 5, 5, 5}},
        {"hole wound the same way is filled", {0, 0, 20, 0, 20, 20, 0, 20, 0, 0, 5, 5, 15, 5, 15, 15, 5, 15, 5, 5}},
        {"self-crossing star", {15, 0, 24, 28, 0, 11, 30, 11, 6, 28}},
        {"bow tie", {0, 0, 12, 10, 12, 0, 0, 10}},
        {"partly outside", {-8, -5, 9, 3, -2, 14}},
        {"collinear points", {0, 0, 5, 5, 10, 10}},
        {"one point repeated", {4, 4, 4, 4, 4, 4}},
        {"horizontal line", {0, 3, 9, 3, 4, 3}},
        {"two points", {0, 0, 9, 9}},
        {"thin sliver", {0, 0, 30, 1, 0, 2}},
    };
    const QRect window(-12, -12, 50, 50);
    for (const auto& c : cases)
        ExpectPixels(PolygonRgn(c.points), window, [&](int x, int y) { return WindingInside(c.points, x, y); },
                     c.name);
    // The pixel-centre rule at a glance: a rectangle traced through pixel centres keeps its top and
    // left rows, not its bottom and right ones.
    TRegion square = PolygonRgn({2, 2, 6, 2, 6, 5, 2, 5});
    EXPECT_EQ(square.BoundingRect(), QRect(2, 2, 4, 3));
}

TEST(TransitionRegions, RectangleListsJoinPixelByPixel)
{
    const std::vector<std::vector<QRect>> lists = {
        {QRect(0, 0, 5, 2), QRect(0, 3, 5, 2)},  // equal runs with a row between
        {QRect(0, 0, 3, 3), QRect(3, 0, 3, 3), QRect(1, 3, 4, 1)},
        {QRect(0, 0, 5, 30), QRect(4, 2, 10, 3), QRect(20, 0, 3, 3), QRect(2, 0, 0, 9), QRect(5, 5, -2, 4)},
        {},
    };
    for (const auto& rects : lists)
        ExpectPixels(TRegion::FromRects(rects), QRect(-3, -3, 30, 36),
                     [&](int x, int y) {
                         return std::any_of(rects.begin(), rects.end(),
                                            [&](const QRect& r) { return !r.isEmpty() && r.contains(x, y); });
                     },
                     "rectangles");
}

TEST(TransitionRegions, CombinationsMatchPixelByPixel)
{
    const std::vector<int> star = {15, 0, 24, 28, 0, 11, 30, 11, 6, 28}, blade = {15, 14, -5, -5, 3, -5};
    const struct {
        const char* name;
        TRegion a, b;
    } pairs[] = {
        {"star and blade", PolygonRgn(star), PolygonRgn(blade)},
        {"side by side, touching", TRegion::FromRect(0, 0, 10, 10), TRegion::FromRect(10, 5, 20, 15)},
        {"rows apart", TRegion::FromRect(0, 0, 10, 3), TRegion::FromRect(2, 20, 8, 25)},
        {"one inside the other", TRegion::FromRect(-5, -5, 30, 30), PolygonRgn(star)},
        {"the same", PolygonRgn(star), PolygonRgn(star)},
        {"empty first", TRegion(), PolygonRgn(blade)},
        {"empty second", PolygonRgn(blade), TRegion::FromRect(3, 3, 3, 9)},
        {"rectangles", TRegion::FromRects(std::vector<QRect>{QRect(0, 0, 5, 30), QRect(4, 2, 10, 3), QRect(20, 0, 3, 3)}),
         TRegion::FromRects(std::vector<QRect>{QRect(0, 10, 30, 2), QRect(2, 0, 0, 9)})},
    };
    const QRect window(-8, -8, 45, 45);
    for (const auto& p : pairs) {
        const TRegion& a = p.a;
        const TRegion& b = p.b;
        const std::string name = p.name;
        ExpectPixels(a.United(b), window, [&](int x, int y) { return a.Contains(x, y) || b.Contains(x, y); }, name + " united");
        ExpectPixels(a.Intersected(b), window, [&](int x, int y) { return a.Contains(x, y) && b.Contains(x, y); }, name + " intersected");
        ExpectPixels(a.Xored(b), window, [&](int x, int y) { return a.Contains(x, y) != b.Contains(x, y); }, name + " xored");
        // The in-place forms, one after another on the same region.
        TRegion c = a;
        c.Subtract(b);
        ExpectPixels(c, window, [&](int x, int y) { return a.Contains(x, y) && !b.Contains(x, y); }, name + " subtracted");
        c.Unite(b);
        c.Xor(a);
        ExpectPixels(c, window, [&](int x, int y) { return b.Contains(x, y) && !a.Contains(x, y); }, name + " in place");
        c.Intersect(c);
        c.Xor(c);
        EXPECT_TRUE(c.IsEmpty()) << name;
    }
}

TEST(TransitionRegions, CopyRegionCopiesTheRegionCutToBothBitmaps)
{
    TBitmap32 image(12, 9);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 12; ++x)
            image.SetPixel(x, y, Color32(x, y, 7));
    const std::vector<int> points = {-4, 2, 14, -3, 18, 16, 3, 11};
    const TRegion region = PolygonRgn(points);
    const QRect R(2, 1, 13, 20);
    const int offX = 3, offY = 1;
    TBitmap32 display = Filled(16, 12, kOld);
    CopyRegion(display, R, image, offX, offY, region);
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            const int sx = x + offX - R.left(), sy = y + offY - R.top();
            const bool copied = R.contains(x, y) && sx >= 0 && sx < 12 && sy >= 0 && sy < 9 && WindingInside(points, x, y);
            EXPECT_EQ(display.Pixel(x, y), copied ? image.Pixel(sx, sy) : kOld) << x << "," << y;
        }
}

TEST(TransitionRegions, ComplexRegionGrowsInBlocksOfFiveHundred)
{
    TComplexRegion list;
    EXPECT_FALSE(list.CreateRegion().has_value());
    list.AddRect(10, 20, 30, 40);
    EXPECT_EQ(list.Capacity(), 500);
    for (int i = 0; i < 500; ++i)
        list.AddRect(-i, 0, 1, 1);
    EXPECT_EQ(list.Count(), 501);
    EXPECT_EQ(list.Capacity(), 1000);
    EXPECT_EQ(list.Bounds(), QRect(QPoint(-499, 0), QPoint(29, 39)));
    // Overlapping rectangles join into one region.
    auto region = list.CreateRegion();
    ASSERT_TRUE(region.has_value());
    EXPECT_TRUE(region->Contains(15, 25));
    EXPECT_TRUE(region->Contains(-400, 0));
    list.Clear();
    EXPECT_EQ(list.Capacity(), 0);
    EXPECT_FALSE(list.CreateRegion().has_value());
}

// --- The engine ------------------------------------------------------------------------------

class FixedRandom : public IRandomSource {
public:
    explicit FixedRandom(int32_t offset) : m_offset(offset) {}
    int32_t Next(int32_t range) override
    {
        LastRange = range;
        return m_offset < 0 ? range + m_offset : m_offset;
    }
    int32_t LastRange = 0;

private:
    int32_t m_offset;
};

void SavePicture(const QString& path, int w, int h, QColor colour, const char* format = "PNG")
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path, format)) << path.toStdString();
}

class EffectEngine : public ::testing::Test {
protected:
    TempHome home;
    QString Path(const char* name) { return home.File(QString::fromUtf8(name)); }

    // An engine showing old -> new from two saved pictures.
    void LoadPair(TBitmapEffect& engine, QColor old, QColor fresh)
    {
        SavePicture(Path("old.png"), 8, 8, old);
        SavePicture(Path("new.png"), 8, 8, fresh);
        engine.LoadPicture(Path("old.png"));
        engine.LoadPicture(Path("new.png"));
    }
};

TEST_F(EffectEngine, StartsWithTheDefaults)
{
    TBitmapEffect engine;
    EXPECT_EQ(engine.EffectIndex(), 1);
    EXPECT_EQ(engine.StepIncrement(), 4);
    EXPECT_EQ(engine.Step(), 0);
    EXPECT_EQ(engine.Steps(), 200);
    EXPECT_EQ(engine.FrameCount(), 50);
    EXPECT_EQ(engine.PictureRect(), QRect(0, 0, 100, 100));
    EXPECT_FALSE(engine.LinearResampling());
    const TBitmap32& out = engine.RenderFrame(0);
    EXPECT_EQ(out.Width(), 100);
    EXPECT_EQ(out.Pixel(50, 50), 0u);  // nothing drawn yet
    engine.RenderFrame(1);
    EXPECT_EQ(engine.Step(), 4);
    EXPECT_EQ(out.Pixel(50, 50), clBlack32);
    EXPECT_EQ(&engine.RenderFrame(51), &out);
    EXPECT_EQ(engine.Step(), 4);
}

TEST_F(EffectEngine, StepsAndIncrementsAreKeptInRange)
{
    TBitmapEffect engine;
    struct Case {
        uint16_t In, Out;
    };
    for (Case c : {Case{0, 1}, {1, 1}, {199, 199}, {200, 200}, {201, 199}, {65535, 199}}) {
        engine.SetStepIncrement(c.In);
        EXPECT_EQ(engine.StepIncrement(), c.Out) << c.In;
    }
    for (auto [in, out] : {std::pair{0, 1}, std::pair{-5, 1}, std::pair{1, 1}, std::pair{37, 37}}) {
        engine.SetSteps(in);
        EXPECT_EQ(engine.Steps(), out) << in;
    }
    // With one step an increment above it still advances (0 would stall every run).
    engine.SetSteps(1);
    engine.SetStepIncrement(5);
    EXPECT_EQ(engine.StepIncrement(), 1);
    EXPECT_EQ(engine.FrameCount(), 1);
    // The step follows a shrinking count.
    engine.SetSteps(100);
    engine.SetStep(80);
    engine.SetSteps(50);
    EXPECT_EQ(engine.Step(), 50);
    engine.SetStep(500);
    EXPECT_EQ(engine.Step(), 50);
    engine.SetStep(-3);
    EXPECT_EQ(engine.Step(), 0);
}

TEST_F(EffectEngine, EffectSelection)
{
    TBitmapEffect engine;
    engine.SetEffect(47);
    EXPECT_EQ(engine.EffectIndex(), 1);
    engine.SetEffect(46);
    EXPECT_EQ(engine.EffectIndex(), 46);

    auto low = std::make_shared<FixedRandom>(0), high = std::make_shared<FixedRandom>(-1);
    glimora::SetRandomSource(low);
    engine.SetRandomEffect();
    EXPECT_EQ(engine.EffectIndex(), 1);
    EXPECT_EQ(low->LastRange, 45);
    glimora::SetRandomSource(high);
    engine.SetRandomEffect();
    EXPECT_EQ(engine.EffectIndex(), 45);  // never 46
    glimora::SetRandomSource(nullptr);

    EXPECT_EQ(EffectTable()[9].Name, QString::fromUtf8("淡入淡出"));
    EXPECT_EQ(EffectTable()[46].Name, QString::fromUtf8("椭圆收缩"));
    EXPECT_EQ(EffectTable()[0].Proc, nullptr);
    for (int i = 1; i <= 46; ++i)
        EXPECT_NE(EffectTable()[static_cast<size_t>(i)].Proc, nullptr) << i;
}

TEST_F(EffectEngine, EveryTransitionRunsFromAllOldToAllNewAndOnlyGrows)
{
    TBitmapEffect engine;
    engine.SetSize(48, 32);
    LoadPair(engine, QColor(0x10, 0x20, 0x30), QColor(0xE0, 0xD0, 0xC0));
    engine.SetSteps(40);
    for (int index = 1; index <= 46; ++index) {
        engine.SetEffect(static_cast<uint8_t>(index));
        engine.SetStep(1);
        engine.SetStep(0);
        EXPECT_EQ(CountNew(engine.Output()), 0) << index;
        EXPECT_EQ(engine.Output().Pixel(0, 0), kOld) << index;
        int last = 0;
        for (int step = 1; step < 40; ++step) {
            engine.SetStep(step);
            if (index == 9) {
                // The fade moves every byte towards the new value.
                int red = RedComponent(engine.Output().Pixel(5, 5));
                EXPECT_GE(red, last) << "step " << step;
                last = red;
                continue;
            }
            int now = CountNew(engine.Output());
            EXPECT_GE(now, last) << "effect " << index << " step " << step;
            last = now;
        }
        engine.SetStep(40);
        EXPECT_EQ(CountNew(engine.Output()), 48 * 32) << index;
    }
}

TEST_F(EffectEngine, EachEngineFadesWithItsOwnStepCount)
{
    // A 200-step engine beside a 100-step one: each mixes by its own count.
    TBitmapEffect slow, quick;
    slow.SetEffect(9);
    quick.SetEffect(9);
    LoadPair(slow, Qt::black, Qt::white);
    LoadPair(quick, Qt::black, Qt::white);
    slow.SetSteps(200);
    quick.SetSteps(100);
    slow.SetStep(100);
    quick.SetStep(50);
    EXPECT_EQ(slow.Output().Pixel(3, 3), Color32(127, 127, 127));
    EXPECT_EQ(quick.Output().Pixel(3, 3), Color32(127, 127, 127));
    quick.SetStep(25);
    EXPECT_EQ(quick.Output().Pixel(3, 3), Color32(63, 63, 63));
}

TEST_F(EffectEngine, NoTransitionShowsTheNewPictureUnscaledAtOnce)
{
    TBitmapEffect engine;
    engine.SetSize(20, 20);
    engine.SetEffect(0);
    TBitmap32 small = Filled(5, 5, kNew);
    engine.SetPicture(small);  // stretched to 20 x 20
    engine.SetStep(1);
    EXPECT_EQ(CountNew(engine.Output()), 400);
}

// A picture standing without transition is not copied at every step; whatever changes the
// pictures in between shows at the next step all the same.
TEST_F(EffectEngine, AStandingPictureFollowsEveryChangeOfThePictures)
{
    SavePicture(Path("other.png"), 10, 10, QColor(0x12, 0x34, 0x56));
    const TColor32 other = Color32(0x12, 0x34, 0x56);
    struct Case {
        const char* name;
        std::function<void(TBitmapEffect&)> change;
        int size;
        TColor32 expect;
    };
    const std::vector<Case> cases = {
        {"another picture set", [&](TBitmapEffect& e) { e.SetPicture(Filled(10, 10, other)); }, 10, other},
        {"another picture loaded", [&](TBitmapEffect& e) { e.LoadPicture(Path("other.png")); }, 10, other},
        {"exit prepared", [](TBitmapEffect& e) { e.PrepareExit(); }, 10, clBlack32},
        {"resized", [](TBitmapEffect& e) { e.SetSize(12, 12); }, 12, kNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBitmapEffect engine;
        engine.SetSize(10, 10);
        engine.SetEffect(0);
        engine.SetSteps(12);
        engine.SetPicture(Filled(10, 10, kNew));
        const TBitmap32& out = engine.RenderFrame(1);
        EXPECT_EQ(out.Pixel(5, 5), kNew);
        engine.RenderFrame(2);
        c.change(engine);
        engine.RenderFrame(3);
        EXPECT_EQ(out.Width(), c.size);
        EXPECT_EQ(out.Pixel(c.size - 1, c.size - 1), c.expect);
    }
}

TEST_F(EffectEngine, SetPictureStartsFromBlackAndPrepareExitEndsInBlack)
{
    TBitmapEffect engine;
    engine.SetSize(10, 10);
    engine.SetEffect(17);
    engine.SetPicture(Filled(10, 10, kNew));
    engine.SetStep(100);
    EXPECT_EQ(engine.Output().Pixel(1, 1), kNew);
    EXPECT_EQ(engine.Output().Pixel(8, 1), clBlack32);
    engine.PrepareExit();
    engine.SetStep(200);
    EXPECT_EQ(engine.Output().Pixel(1, 1), clBlack32);
    engine.SetStep(0);
    EXPECT_EQ(engine.Output().Pixel(1, 1), kNew);
}

TEST_F(EffectEngine, OneStepRunsDrawTheNewPictureEveryTime)
{
    TBitmapEffect engine;
    engine.SetSize(10, 10);
    engine.SetSteps(1);
    engine.SetStepIncrement(1);
    engine.SetPicture(Filled(10, 10, kNew));
    engine.RenderFrame(1);
    EXPECT_EQ(CountNew(engine.Output()), 100);
    engine.Output().Clear(0);
    engine.RenderFrame(1);
    EXPECT_EQ(CountNew(engine.Output()), 100);
}

TEST_F(EffectEngine, CacheDecodesOnceKeyedByExactName)
{
    TBitmapEffect engine;
    engine.SetSize(16, 16);
    SavePicture(Path("pic.png"), 4, 4, Qt::red);
    SavePicture(Path("PIC.png"), 4, 4, Qt::blue);
    engine.LoadPicture(Path("pic.png"));
    engine.LoadPicture(Path("PIC.png"));
    ASSERT_TRUE(QFile::remove(Path("pic.png")));
    ASSERT_TRUE(QFile::remove(Path("PIC.png")));
    engine.LoadPicture(Path("pic.png"));
    EXPECT_EQ(engine.NewPicture().Pixel(3, 3), Color32(255, 0, 0));
    EXPECT_EQ(engine.OldPicture().Pixel(3, 3), Color32(0, 0, 255));
    engine.LoadPicture(Path("PIC.png"));
    EXPECT_EQ(engine.NewPicture().Pixel(3, 3), Color32(0, 0, 255));

    engine.ClearCache();
    EXPECT_THROW(engine.LoadPicture(Path("pic.png")), Exception);
    // The failed load already moved the picture to the old side and kept the new one.
    EXPECT_EQ(engine.NewPicture().Pixel(3, 3), Color32(0, 0, 255));
}

TEST_F(EffectEngine, CachedPictureIsScaledToTheCurrentSize)
{
    TBitmapEffect engine;
    engine.SetSize(16, 16);
    SavePicture(Path("a.png"), 4, 4, Qt::green);
    engine.LoadPicture(Path("a.png"));
    engine.SetSize(64, 40);
    engine.LoadPicture(Path("a.png"));
    EXPECT_EQ(engine.NewPicture().Width(), 64);
    EXPECT_EQ(engine.NewPicture().Height(), 40);
    engine.SetEffect(9);
    engine.SetStep(100);  // the fade walks both pictures at the engine size
    engine.SetStep(200);
    EXPECT_EQ(engine.Output().Pixel(63, 39), Color32(0, 255, 0));
}

TEST_F(EffectEngine, LoaderFollowsTheNameAndPngTransparency)
{
    TBitmapEffect engine;
    engine.SetSize(8, 8);
    QImage alpha(4, 4, QImage::Format_ARGB32);
    alpha.fill(QColor(255, 0, 0, 100));
    ASSERT_TRUE(alpha.save(Path("alpha.png"), "PNG"));
    ASSERT_TRUE(alpha.save(Path("alpha.png.old"), "PNG"));
    ASSERT_TRUE(alpha.save(Path("alpha.PNG"), "PNG"));

    engine.LoadPicture(Path("alpha.png"));
    EXPECT_EQ(engine.NewPicture().DrawMode, dmBlend);
    EXPECT_EQ(AlphaComponent(engine.NewPicture().Pixel(2, 2)), 100);
    engine.LoadPicture(Path("alpha.png.old"));  // ".png" anywhere in the name
    EXPECT_EQ(engine.NewPicture().DrawMode, dmBlend);
    engine.LoadPicture(Path("alpha.PNG"));      // capitals take the general loader: flattened on black
    EXPECT_EQ(engine.NewPicture().DrawMode, dmOpaque);
    EXPECT_EQ(engine.NewPicture().Pixel(2, 2), Color32(100, 0, 0));

    // One transparent palette colour: alpha 0 on that colour, still drawn opaque.
    QImage keyed(4, 4, QImage::Format_Indexed8);
    keyed.setColorTable({qRgba(0, 0, 255, 0), qRgb(0, 255, 0)});
    keyed.fill(1);
    keyed.setPixel(0, 0, 0);
    ASSERT_TRUE(keyed.save(Path("keyed.png"), "PNG"));
    TBitmap32 bitmap;
    bool used = false;
    LoadPngFromFile(bitmap, Path("keyed.png"), used);
    EXPECT_TRUE(used);
    EXPECT_EQ(bitmap.DrawMode, dmOpaque);
    EXPECT_EQ(bitmap.Pixel(0, 0), 0x000000FFu);
    EXPECT_EQ(bitmap.Pixel(1, 0), Color32(0, 255, 0));
}

// The new picture is drawn alone only when it hides everything below: a translucent one still
// shows the old picture through, at the last step and without a transition alike.
TEST_F(EffectEngine, TranslucentNewPictureShowsTheOldOneThrough)
{
    QImage alpha(8, 8, QImage::Format_ARGB32);
    alpha.fill(QColor(255, 0, 0, 100));
    ASSERT_TRUE(alpha.save(Path("alpha.png"), "PNG"));
    SavePicture(Path("old.png"), 8, 8, QColor(0, 0, 255));
    for (int effect : {0, 9}) {
        SCOPED_TRACE(effect);
        TBitmapEffect engine;
        engine.SetSize(8, 8);
        engine.SetEffect(static_cast<uint8_t>(effect));
        engine.LoadPicture(Path("old.png"));
        engine.LoadPicture(Path("alpha.png"));
        engine.SetStep(effect == 0 ? 1 : engine.Steps());
        const TColor32 mixed = BlendColor32(engine.NewPicture().Pixel(3, 3), engine.OldPicture().Pixel(3, 3), 255);
        EXPECT_EQ(engine.Output().Pixel(3, 3), mixed);
        EXPECT_NE(BlueComponent(mixed), 0);
    }
}

TEST_F(EffectEngine, JpegThroughOurDecoderAndRefusalsAreNotCached)
{
    TBitmapEffect engine;
    engine.SetSize(8, 8);
    SavePicture(Path("base.png"), 8, 8, Qt::red);
    engine.LoadPicture(Path("base.png"));

    QFile bad(Path("pic.jpg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a picture");
    bad.close();
    engine.LoadPicture(Path("pic.jpg"));  // refused: the previous picture stays
    EXPECT_EQ(engine.NewPicture().Pixel(4, 4), Color32(255, 0, 0));

    ASSERT_TRUE(QFile::remove(Path("pic.jpg")));
    SavePicture(Path("pic.jpg"), 16, 16, QColor(0, 0, 250), "JPEG");
    engine.LoadPicture(Path("pic.jpg"));  // read again, now decodable
    TColor32 p = engine.NewPicture().Pixel(4, 4);
    EXPECT_LE(RedComponent(p), 6);
    EXPECT_GE(BlueComponent(p), 244);
    EXPECT_EQ(engine.NewPicture().DrawMode, dmOpaque);

    EXPECT_THROW(engine.LoadPicture(Path("missing.jpg")), Exception);
    EXPECT_THROW(engine.LoadPicture(Path("missing.bmp")), Exception);
}

TEST_F(EffectEngine, LinearResamplingStaysOnOnceChosen)
{
    TBitmapEffect engine;
    engine.SetLinearResampling(true);
    EXPECT_EQ(engine.NewPicture().Resampler, rkLinear);
    engine.SetLinearResampling(false);
    EXPECT_FALSE(engine.LinearResampling());
    EXPECT_EQ(engine.NewPicture().Resampler, rkLinear);
    EXPECT_EQ(engine.OldPicture().Resampler, rkLinear);
    EXPECT_EQ(engine.Output().Resampler, rkLinear);
}

}  // namespace

namespace {

void WriteFile(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
    ASSERT_TRUE(f.flush());  // a later write would set the time again
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

}  // namespace

// A picture item naming the 623-byte PNG whose iTXt chunk claims 1.9 GB: the loader refuses it
// without allocating, and a program that loops over it does not read it again at every pass.
// The failure is remembered for the file as it was (modification time and size); a file that
// changes is read again.
TEST_F(EffectEngine, AFailedPictureIsRefusedCheaplyAndNotReadAgainUntilItsFileChanges)
{
    TBitmapEffect engine;
    engine.SetSize(8, 8);
    SavePicture(Path("base.png"), 8, 8, Qt::red);
    engine.LoadPicture(Path("base.png"));

    const QString hostile = Path("hostile.png");
    const QDateTime stamp = QDateTime::currentDateTime().addSecs(-60);
    WriteFile(hostile, PngWithOverlongChunk(), stamp);
    const int64_t grewMB = PeakMemoryGrowthMB([&] { engine.LoadPicture(hostile); });
    ASSERT_GE(grewMB, 0);
    EXPECT_LT(grewMB, 64);
    EXPECT_THROW(engine.LoadPicture(hostile), Exception);
    EXPECT_EQ(engine.NewPicture().Pixel(4, 4), Color32(255, 0, 0));

    // Good bytes of the same size and time: not read, the remembered failure stands.
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    QByteArray good;
    {
        QBuffer buffer(&good);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(green.save(&buffer, "PNG"));
    }
    ASSERT_LT(good.size(), 623);
    good.resize(623, '\0');  // after the final chunk: ignored
    WriteFile(hostile, good, stamp);
    EXPECT_THROW(engine.LoadPicture(hostile), Exception);
    EXPECT_EQ(engine.NewPicture().Pixel(4, 4), Color32(255, 0, 0));

    // The file changes: read again.
    WriteFile(hostile, good, stamp.addSecs(1));
    engine.LoadPicture(hostile);
    EXPECT_EQ(engine.NewPicture().Pixel(4, 4), Color32(0, 255, 0));

    // The same holds for a JPEG our decoder refuses, which leaves the previous picture showing.
    const QString jpeg = Path("bad.jpg");
    WriteFile(jpeg, "not a picture", stamp);
    engine.LoadPicture(jpeg);
    EXPECT_EQ(engine.NewPicture().Pixel(4, 4), Color32(0, 255, 0));
    QImage blue(8, 8, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    QByteArray blueJpeg;
    {
        QBuffer buffer(&blueJpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(blue.save(&buffer, "JPEG"));
    }
    WriteFile(jpeg, blueJpeg, stamp.addSecs(2));
    engine.LoadPicture(jpeg);
    EXPECT_GE(BlueComponent(engine.NewPicture().Pixel(4, 4)), 240);
}
