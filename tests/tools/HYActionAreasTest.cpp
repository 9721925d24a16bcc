// Colour steps, spreading rings and turning gradients.
#include "HYAction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "PatternTestUtil.h"

using namespace pattern_test;

namespace {

TEST(PatternJianBian, SteppedColoursHoldForStepFrames)
{
    THYActionEX factory;
    // A step of 2 holds a colour for two frames, so three colours make 6 frames and frame i shows
    // colour i / 2.
    factory.Step = 2;
    std::unique_ptr<TActionSection> s = factory.BuildJianBian(false, 2, 1, {kRed, kGreen, kBlue});
    ASSERT_EQ(s->Count(), 6);
    const char expected[6] = {'R', 'R', 'G', 'G', 'B', 'B'};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(FrameGrid(*s, i), Filled(2, 1, expected[i])) << "frame " << i;

    // A typed frame count repeats the list to that many colours.
    factory.FixedFrameCount = true;
    // Four colours become R, G, B, R. Held for two frames each they give 8 frames, and the last
    // one, 7 / 2 = 3, is red again.
    factory.FrameCount = 4;
    s = factory.BuildJianBian(false, 1, 1, {kRed, kGreen, kBlue});
    EXPECT_EQ(s->Count(), 8);
    EXPECT_EQ(FrameGrid(*s, 7), Filled(1, 1, 'R'));
}

TEST(PatternJianBian, UnsteppedFramesWrapAndStepZeroCountsAsOne)
{
    THYActionEX factory;
    // Here the typed count is the number of frames itself, and frame i takes colour i mod 3: frame
    // 4 shows colour 1, green.
    factory.FrameCount = 5;
    std::unique_ptr<TActionSection> s = factory.BuildJianBian(true, 1, 1, {kRed, kGreen, kBlue});
    EXPECT_EQ(s->Count(), 5);
    EXPECT_EQ(FrameGrid(*s, 1), Filled(1, 1, 'G'));
    EXPECT_EQ(FrameGrid(*s, 3), Filled(1, 1, 'R'));  // past the list: from the start again
    EXPECT_EQ(FrameGrid(*s, 4), Filled(1, 1, 'G'));

    TJianBianAction a(1, 1);
    a.Colors = {kRed, kGreen};
    // A step of 0 is raised to 1 when it is set, so two colours still give two frames.
    a.SetStep(0);
    EXPECT_EQ(a.StepLen, 1);
    EXPECT_EQ(a.GetFrameCount(), 2);
    TBitmap32 out(1, 1);
    a.DrawFrame(out, 1);
    EXPECT_EQ(BitmapGrid(out), Grid{"G"});
}

TEST(PatternFangGuang, RectangleRingsFromTheBorderIn)
{
    THYActionEX factory;
    std::unique_ptr<TActionSection> s = factory.BuildFangGuang(5, 4, 3, {kRed, kGreen});
    auto* a = static_cast<TFangGuangAction*>(s->Action());
    // A 4 by 3 tile has an outer ring and one inner ring of two pixels, since the shorter side
    // sets the number.
    EXPECT_EQ(a->RingCount(), 2);
    EXPECT_EQ(s->Count(), 4);
    // Ring r is painted once frame a has reached it, with colour a - r while a is below the ring
    // count. At a = 0 only the border is lit and the inside stays empty.
    EXPECT_EQ(FrameGrid(*s, 0), (Grid{"RRRR", "R..R", "RRRR"}));
    EXPECT_EQ(FrameGrid(*s, 1), (Grid{"GGGG", "GRRG", "GGGG"}));
    EXPECT_EQ(FrameGrid(*s, 2), (Grid{"GGGG", "GRRG", "GGGG"}));  // a = R: colours a - 1 - r
    // a = 3 with two rings: the border takes colour 3 - 1 - 0 = 2, which wraps to red, and the
    // inner ring takes colour 1, green.
    EXPECT_EQ(FrameGrid(*s, 3), (Grid{"RRRR", "RGGR", "RRRR"}));
    // Variant 4 starts in the middle.
    s = factory.BuildFangGuang(4, 4, 3, {kRed, kGreen});
    EXPECT_EQ(FrameGrid(*s, 0), (Grid{"....", ".RR.", "...."}));
}

TEST(PatternFangGuang, DiagonalRingsStartInTheCorners)
{
    THYActionEX factory;
    std::unique_ptr<TActionSection> s = factory.BuildFangGuang(3, 5, 3, {kRed, kGreen, kBlue});
    // A pixel's ring is its horizontal plus vertical distance from the nearest corner. In 5 by 3
    // these reach 2 and 1, so the rings run from 0 to 3.
    EXPECT_EQ(static_cast<TFangGuangAction*>(s->Action())->RingCount(), 3 + 2 - 1);
    EXPECT_EQ(FrameGrid(*s, 0), (Grid{"R...R", ".....", "R...R"}));
    EXPECT_EQ(FrameGrid(*s, 1), (Grid{"GR.RG", "R...R", "GR.RG"}));
    s = factory.BuildFangGuang(2, 5, 3, {kRed, kGreen, kBlue});
    // Variant 2 reverses the numbering, so the pixel farthest from the corners comes first.
    EXPECT_EQ(FrameGrid(*s, 0), (Grid{".....", "..R..", "....."}));
}

TEST(PatternFangGuang, StepPaintsStepRingsAFrame)
{
    THYActionEX factory;
    factory.Step = 2;
    std::unique_ptr<TActionSection> s = factory.BuildFangGuang(5, 8, 8, {kRed, kGreen});
    // 4 rings, CalcFrameCount(4, 2) = 8 colours, halved.
    EXPECT_EQ(s->Count(), 4);
    EXPECT_EQ(FrameGrid(*s, 1)[3], "RGR..RGR");  // a = 2: rings 0..2 take colours 2..0
}

// Pixel sets of the rings, from the spans.
std::vector<std::set<std::pair<int, int>>> RingSets(int w, int h, int& overlaps)
{
    std::vector<std::set<std::pair<int, int>>> rings;
    std::set<std::pair<int, int>> seen;
    overlaps = 0;
    for (const auto& s : TFangGuangAction::EllipticRingSpans(w, h)) {
        // Grows to whatever ring number appears, so the spans may come in any order. A number that
        // is skipped leaves an empty set, which the caller reports.
        if (s.Ring >= static_cast<int>(rings.size()))
            rings.resize(static_cast<size_t>(s.Ring) + 1);
        for (int x = s.X0; x < s.X1; ++x) {
            // insert reports false for a pixel already seen, so this counts repeats within one
            // ring as well as between rings. X1 is exclusive.
            overlaps += !seen.insert({x, s.Y}).second;
            rings[static_cast<size_t>(s.Ring)].insert({x, s.Y});
        }
    }
    return rings;
}

TEST(PatternFangGuang, EllipticRingsAreDisjointCoverTheTileAndGrowFromTheCentre)
{
    // Single pixels, one-column tiles, odd and even sides and strongly stretched shapes, where
    // rings are cut off by the edges.
    for (auto [w, h] : {std::pair{1, 1}, {2, 2}, {7, 5}, {10, 3}, {1, 9}, {40, 25}, {64, 64}, {3, 30}}) {
        int overlaps = 0;
        const auto rings = RingSets(w, h, overlaps);
        EXPECT_EQ(overlaps, 0) << w << "x" << h;
        size_t covered = 0;
        for (size_t k = 0; k < rings.size(); ++k) {
            EXPECT_FALSE(rings[k].empty()) << w << "x" << h << " ring " << k;
            covered += rings[k].size();
            for (auto [x, y] : rings[k]) {
                ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h);
                // Circles about the centre pixel, one pixel wide each.
                const double d = std::hypot(x - w / 2, y - h / 2);
                // Integer halves make the centre a whole pixel. The bounds leave room for
                // rounding: ring 3 may hold distances above 2 and up to 4.5.
                EXPECT_GT(d, double(k) - 1) << w << "x" << h << " ring " << k;
                EXPECT_LE(d, double(k) + 1.5) << w << "x" << h << " ring " << k;
            }
        }
        // With no overlaps, a total equal to the area means that each pixel lies in exactly one
        // ring.
        EXPECT_EQ(covered, size_t(w) * h) << w << "x" << h;
        ASSERT_FALSE(rings.empty());
        // Ring 0 must hold the centre pixel, or the spread would start elsewhere.
        EXPECT_TRUE(rings[0].count({w / 2, h / 2})) << w << "x" << h;
    }

    // Variant 1 runs the same rings outermost first.
    THYActionEX factory;
    std::unique_ptr<TActionSection> in = factory.BuildFangGuang(0, 13, 8, {kRed});
    std::unique_ptr<TActionSection> out = factory.BuildFangGuang(1, 13, 8, {kRed});
    const auto* a = static_cast<TFangGuangAction*>(in->Action());
    const auto* b = static_cast<TFangGuangAction*>(out->Action());
    ASSERT_EQ(a->RingCount(), b->RingCount());
    // Reversing maps ring r to count - 1 - r, so the innermost ring becomes the last one.
    for (size_t i = 0; i < a->RingMap().size(); ++i)
        EXPECT_EQ(b->RingMap()[i], a->RingCount() - 1 - a->RingMap()[i]) << i;
    // The grid is indexed by row first: [4][6] is the centre of the 13 by 8 tile, lit at once when
    // the rings spread outward.
    EXPECT_EQ(FrameGrid(*in, 0)[4][6], 'R');
    EXPECT_EQ(FrameGrid(*out, 0)[0][0], 'R');
}

TEST(PatternFangGuang, FramesAreTheSameInAnyOrder)
{
    for (int variant = 0; variant < 6; ++variant) {
        THYActionEX factory;
        // Alternates steps 1 and 2 over the variants, so both ways of advancing are covered.
        factory.Step = variant % 2 + 1;
        std::unique_ptr<TActionSection> s = factory.BuildFangGuang(variant, 11, 7, {kRed, kGreen, kBlue});
        std::vector<uint64_t> forward;
        for (int i = 0; i < s->Count(); ++i)
            forward.push_back(FrameHash(*s->GetFrame(i)));
        // Walking backward reaches a frame after later ones were drawn, so pixels left over from
        // them, or state carried between frames, would change the hash.
        for (int i = s->Count() - 1; i >= 0; --i)
            EXPECT_EQ(FrameHash(*s->GetFrame(i)), forward[static_cast<size_t>(i)]) << variant << " frame " << i;
    }
}

TEST(PatternXuanZhuan, TwoHundredFramesDividedByTheStep)
{
    THYActionEX factory;
    // A typed count of 1 or 0 falls back to 200 frames.
    factory.FrameCount = 1;
    EXPECT_EQ(factory.BuildXuanZhuan(0, 8, 8, {kRed, kGreen})->Count(), 200);
    factory.FrameCount = 0;
    factory.Step = 3;
    // 200 / 3 is rounded up to 67, so a remainder still gets a frame. A typed 30 divides evenly
    // into 10.
    EXPECT_EQ(factory.BuildXuanZhuan(2, 8, 8, {kRed, kGreen})->Count(), 67);
    factory.FrameCount = 30;
    EXPECT_EQ(factory.BuildXuanZhuan(2, 8, 8, {kRed, kGreen})->Count(), 10);
}

TEST(PatternXuanZhuan, TurnsOneColourAFrameWithPeriodN)
{
    const TColorArray colors{kRed, kGreen, kBlue};
    for (int variant = 0; variant < 4; ++variant) {
        THYActionEX factory;
        std::unique_ptr<TActionSection> s = factory.BuildXuanZhuan(variant, 16, 9, colors);
        const uint64_t first = FrameHash(*s->GetFrame(0));
        EXPECT_NE(FrameHash(*s->GetFrame(1)), first) << variant;
        // Three colours return to their places after three turns, so frame 3 equals frame 0 and
        // frame 7 equals frame 4. The check on frame 1 rules out a picture that never moves.
        EXPECT_EQ(FrameHash(*s->GetFrame(3)), first) << variant;
        EXPECT_EQ(FrameHash(*s->GetFrame(7)), FrameHash(*s->GetFrame(4))) << variant;
    }
    // The map built once draws what the spiral fill draws each time.
    THYActionEX factory;
    std::unique_ptr<TActionSection> s = factory.BuildXuanZhuan(1, 16, 9, colors);
    // Called for its effect: it leaves frame 2 in the section's frame buffer, which is compared
    // below.
    s->GetFrame(2);
    TArrayOfColor32 pixels{ActionColor32(kRed), ActionColor32(kGreen), ActionColor32(kBlue)}, turned;
    // The rotation equals the frame number. Turning R, G, B right by two gives G, B, R.
    RotateColorsRight(pixels, 2, turned);
    TBitmap32 direct(16, 9);
    FillSpiralGradient(direct, turned, false);
    TFrameData expected;
    // Both pictures must be in the same frame format before their hashes can be compared.
    Bitmap32ToFrameData(direct, expected);
    EXPECT_EQ(FrameHash(*s->FrameBuffer()), FrameHash(expected));
    // Variant 3 turns the other way: frame 1 of 3 equals frame 2 of variant 2.
    std::unique_ptr<TActionSection> left = factory.BuildXuanZhuan(3, 16, 9, colors);
    std::unique_ptr<TActionSection> right = factory.BuildXuanZhuan(2, 16, 9, colors);
    // One turn left among three colours is the same as 3 - 1 = 2 turns right.
    EXPECT_EQ(FrameHash(*left->GetFrame(1)), FrameHash(*right->GetFrame(2)));
}

}  // namespace
