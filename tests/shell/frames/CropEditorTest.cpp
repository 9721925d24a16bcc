#include <gtest/gtest.h>

#include "CropEditor.h"

namespace {

std::string Str(const TRect& r)
{
    return "(" + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," + std::to_string(r.Right) + "," +
           std::to_string(r.Bottom) + ")";
}

const TRect kRect{10, 10, 110, 60};

}  // namespace

TEST(CropEditor, HitZones)
{
    const struct {
        TRect r;
        QPoint p;
        int32_t zone;
    } cases[] = {
        {kRect, {10, 10}, czTopLeft},
        {kRect, {7, 7}, czTopLeft},       // the handle box starts 3 before the corner
        {kRect, {13, 12}, czTop},         // and ends before 3 after it
        {kRect, {110, 10}, czTopRight},
        {kRect, {112, 62}, czBottomRight},
        {kRect, {8, 61}, czBottomLeft},
        {kRect, {12, 35}, czLeft},
        {kRect, {8, 200}, czLeft},        // the other coordinate is not tested
        {kRect, {50, 8}, czTop},
        {kRect, {108, 35}, czRight},
        {kRect, {60, 62}, czBottom},
        {kRect, {60, 35}, czInside},
        {kRect, {200, 35}, czNone},
        {kRect, {60, 63}, czNone},
        // Narrower than 6: the corner boxes overlap and the first in order wins.
        {TRect{10, 10, 14, 60}, {12, 10}, czTopLeft},
        {TRect{10, 10, 14, 60}, {13, 60}, czBottomRight},
        {TRect{10, 10, 14, 14}, {12, 12}, czTopLeft},
        {TRect{10, 10, 14, 14}, {12, 13}, czBottomRight},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TCropEditor::HitTestRect(c.r, c.p), c.zone) << Str(c.r) << " at " << c.p.x() << "," << c.p.y();
}

TEST(CropEditor, CornersKeepTheAspectRatio)
{
    // The press rectangle is 100 x 50 (ratio 2) in a 200 x 100 window.
    const struct {
        int32_t zone;
        QPoint p;
        TRect expected;
    } cases[] = {
        {czBottomRight, {130, 100}, {10, 10, 130, 70}},  // width wins
        {czBottomRight, {120, 40}, {10, 10, 70, 40}},    // height wins
        {czBottomRight, {500, 500}, {10, 10, 190, 100}},  // clamped to the window, height wins
        {czTopLeft, {-50, -50}, {0, 5, 110, 60}},
        {czTopLeft, {200, 200}, {107, 58, 110, 60}},     // 3 clear of the fixed sides; Round(1.5) = 2
        {czBottomLeft, {5, 95}, {5, 10, 110, 62}},       // Round(52.5) = 52
        {czTopRight, {105, 0}, {10, 12, 105, 60}},       // Round(47.5) = 48
        {czTopRight, {0, 100}, {10, 59, 12, 60}},        // x stays 2 clear of the left side
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(TCropEditor::MoveCorner(c.zone, kRect, c.p, 200, 100)), Str(c.expected))
            << "zone " << c.zone << " to " << c.p.x() << "," << c.p.y();

    // A flat press rectangle has no ratio: the corner follows the clamped mouse.
    EXPECT_EQ(Str(TCropEditor::MoveCorner(czBottomRight, TRect{10, 10, 10, 10}, {50, 40}, 200, 100)),
              Str(TRect{10, 10, 50, 40}));
}

TEST(CropEditor, EdgesMoveOneSide)
{
    const QPoint press(60, 35);
    const struct {
        int32_t zone;
        QPoint p;
        TRect expected;
    } cases[] = {
        {czLeft, {70, 0}, {20, 10, 110, 60}},
        {czLeft, {20, 35}, {0, 10, 110, 60}},     // below 0 becomes 0
        {czLeft, {300, 35}, {108, 10, 110, 60}},  // stays 2 left of the right side
        {czTop, {60, 0}, {10, 0, 110, 60}},
        {czTop, {60, 200}, {10, 58, 110, 60}},
        {czRight, {400, 35}, {10, 10, 200, 60}},  // up to the window's width
        {czRight, {-100, 35}, {10, 10, 12, 60}},
        {czBottom, {60, 45}, {10, 10, 110, 70}},
        {czBottom, {60, -100}, {10, 10, 110, 12}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Str(TCropEditor::MoveEdge(c.zone, kRect, press, c.p, 200, 100)), Str(c.expected)) << c.zone;
}

TEST(CropEditor, MovesStopAtTheEdgeWithoutResizing)
{
    const struct {
        QPoint travel;
        TRect expected;
    } cases[] = {
        {{5, 5}, {15, 15, 115, 65}},
        {{150, 80}, {100, 50, 200, 100}},
        {{-40, -40}, {0, 0, 100, 50}},
        {{-40, 100}, {0, 50, 100, 100}},
    };
    for (const auto& c : cases) {
        TCropEditor e;
        e.CropRect = kRect;
        e.Hover({60, 35});
        ASSERT_EQ(e.Zone, czInside);
        ASSERT_TRUE(e.Press({60, 35}));
        e.Drag(QPoint(60, 35) + c.travel, 200, 100);
        EXPECT_EQ(Str(e.CropRect), Str(c.expected));
    }
}

TEST(CropEditor, PressesBeforeAnyMove)
{
    TCropEditor e;
    e.CropRect = kRect;
    // No zone taken yet: outside does nothing, inside starts a move.
    EXPECT_FALSE(e.Press({150, 80}));
    EXPECT_FALSE(e.Dragging);
    EXPECT_FALSE(e.Drag({160, 90}, 200, 100));
    EXPECT_EQ(e.CropRect, kRect);
    EXPECT_TRUE(e.Press({20, 20}));
    EXPECT_TRUE(e.Drag({30, 25}, 200, 100));
    EXPECT_EQ(Str(e.CropRect), Str(TRect{20, 15, 120, 65}));
    e.Release();
    EXPECT_FALSE(e.Dragging);

    // A corner press keeps the press rectangle for the whole drag.
    e.CropRect = kRect;
    e.Hover({110, 60});
    ASSERT_EQ(e.Zone, czBottomRight);
    ASSERT_TRUE(e.Press({110, 60}));
    e.Drag({130, 100}, 200, 100);
    e.Drag({150, 100}, 200, 100);
    EXPECT_EQ(Str(e.CropRect), Str(TRect{10, 10, 150, 80}));
}

TEST(CropEditor, BorderEdges)
{
    const struct {
        QPoint p;
        TSizingEdge edge;
    } cases[] = {
        {{4, 4}, TSizingEdge::TopLeft},     {{96, 4}, TSizingEdge::TopRight},   {{96, 96}, TSizingEdge::BottomRight},
        {{4, 96}, TSizingEdge::BottomLeft}, {{1, 50}, TSizingEdge::Left},       {{99, 50}, TSizingEdge::Right},
        {{50, 1}, TSizingEdge::Top},        {{50, 99}, TSizingEdge::Bottom},    {{2, 50}, TSizingEdge::None},
        {{50, 50}, TSizingEdge::None},      {{5, 4}, TSizingEdge::None},        {{95, 4}, TSizingEdge::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BorderEdgeAt(c.p.x(), c.p.y(), 100, 100), c.edge) << c.p.x() << "," << c.p.y();
}

TEST(CropEditor, ClampToRange)
{
    const struct {
        int32_t value, range, size, expected;
    } cases[] = {{-5, 1920, 200, 0}, {100, 1920, 200, 100}, {1800, 1920, 200, 1720}, {10, 100, 300, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ClampToRange(c.value, c.range, c.size), c.expected);
}
