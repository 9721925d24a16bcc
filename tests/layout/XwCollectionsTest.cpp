/*
 * Checks helpers for points and segments: distances, bounds, the packed cell key, thinning and
 * grid pitch. Point thinning rounds positions to cells of the tolerance's size and compares points
 * that share a cell, keeping the earlier one. The outcome therefore depends on the order of the
 * list and on where the cell borders fall.
 */
#include <gtest/gtest.h>

#include "XwCollections.h"

TEST(PointGeometry, MeasuresAndBounds)
{
    EXPECT_FLOAT_EQ(Distance({0, 0}, {3, 4}), 5);
    EXPECT_TRUE(IsNear({1, 1}, {1, 1}, 0));
    EXPECT_TRUE(IsNear({0, 0}, {0.5f, 0}, 1));
    // A distance equal to the tolerance is not near, yet identical points are near even at
    // tolerance 0.
    EXPECT_FALSE(IsNear({0, 0}, {1, 0}, 1));
    EXPECT_FALSE(PointsEqual({0.0f, 0}, {-0.0f, 0}));  // compared bytewise
    EXPECT_EQ(Bounds({}), (TFloatRect{0, 0, 0, 0}));
    EXPECT_EQ(Bounds({{3, -1}, {-2, 5}, {0, 0}}), (TFloatRect{-2, -1, 3, 5}));
    TFloatPointList a{{1, 1}};
    AppendPoints(a, {{2, 2}, {3, 3}});
    EXPECT_EQ(a.size(), 3u);
    // The cell of x fills the low half and the cell of y the high half.
    EXPECT_EQ(BucketKey({25, 15}, 10), (2 << 16) | 2);   // 2.5 and 1.5 round to even
    EXPECT_EQ(BucketKey({-10, 0}, 10) & 0xFFFF, 0xFFFF);  // x keeps its low 16 bits
}

TEST(PointGeometry, ThinPointsDropsNearDuplicatesInTheSameBucket)
{
    // 0.5 rounds to the even 0, so (0.5, 0.2) shares a cell with (0, 0), lies about 0.54 away and
    // is dropped.
    TFloatPointList list{{0, 0}, {0.5f, 0.2f}, {10, 10}, {10, 10}, {4.9f, 0}, {5.1f, 0}};
    ThinPoints(list, 1);
    // (4.9, 0) and (5.1, 0) lie on either side of a cell border (cells of 1 centred on integers:
    // 4.9 -> 5, 5.1 -> 5 share a cell) -- so only one of them stays.
    EXPECT_EQ(list, (TFloatPointList{{0, 0}, {10, 10}, {4.9f, 0}}));

    // These lie 0.1 apart, well within the tolerance, but neighbouring cells are not compared.
    TFloatPointList border{{1.45f, 0}, {1.55f, 0}};  // cells 1 and 2: both kept
    ThinPoints(border, 1);
    EXPECT_EQ(border.size(), 2u);
    TFloatPointList untouched{{0, 0}, {0, 0}};
    ThinPoints(untouched, 0);
    EXPECT_EQ(untouched.size(), 2u);
}

TEST(PointGeometry, ThinSegments)
{
    struct Case {
        const char* name;
        TLinePointList in;
        size_t kept;
    };
    const Case cases[] = {
        {"point segment", {{{5, 5}, {5, 5}}}, 0},
        {"length tol across adjacent cells", {{{0, 0}, {1, 0}}}, 1},
        {"identical", {{{0, 0}, {50, 0}}, {{0, 0}, {50, 0}}}, 1},
        {"reversed", {{{0, 0}, {50, 0}}, {{50, 0}, {0, 0}}}, 1},
        {"distinct", {{{0, 0}, {50, 0}}, {{0, 20}, {50, 20}}}, 2},
        {"chain", {{{0, 0}, {50, 0}}, {{50, 0}, {100, 0}}}, 2},
    };
    for (const auto& c : cases) {
        TLinePointList s = c.in;
        ThinSegments(s, 1);
        EXPECT_EQ(s.size(), c.kept) << c.name;
    }
    TLinePointList rev{{{0, 0}, {50, 0}}, {{50, 0}, {0, 0}}};
    // The segment that came first survives with its own direction.
    ThinSegments(rev, 1);
    EXPECT_EQ(rev.front(), (TLinePoint{{0, 0}, {50, 0}}));
}

TEST(PointGeometry, GridPitch)
{
    TFloatPointList grid;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x)
            grid.push_back({x * 10.0f, y * 10.0f});
    float px = 0, py = 0;
    for (bool minimum : {false, true}) {
        TFloatPointListTool(grid).ComputePitch(px, py, minimum, 2);
        EXPECT_NEAR(px, 10, 1e-4) << minimum;
        EXPECT_EQ(px, py);
    }
    // px still holds about 10 from the loop, so the 0 shows that a lone point overwrites the
    // output.
    TFloatPointListTool(TFloatPointList{{5, 5}}).ComputePitch(px, py, false, 2);
    EXPECT_EQ(px, 0);
    TFloatPointListTool(TFloatPointList{}).ComputePitch(px, py, true, 2);
    EXPECT_EQ(px, 0);
}
