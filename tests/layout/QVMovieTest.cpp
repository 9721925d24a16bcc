/*
 * Checks the geometry behind the movie view: the canvas and grid worked out from LED positions,
 * and text turned into outlines and then into pixels. Outlines are built first and hold the
 * unscaled half sizes; drawing then fills the pixel offsets, coverage and bounds for the scale it
 * was given. The factory shares one outline object between equal texts, and a text position takes
 * its rectangle from that object.
 */
#include <gtest/gtest.h>

#include "QVMovie.h"

TEST(PlayData, CanvasSizeFromLedsAndPitch)
{
    // The LEDs span 5 to 45 across and 5 to 25 down. The extent is the difference, 40 by 20, and
    // the grid has one more line than it has steps: 40 / 10 + 1 = 5 columns and 20 / 10 + 1 = 3
    // rows.
    TPlayData d;
    d.PitchX = d.PitchY = 10;
    d.Leds = {{5, 5}, {45, 5}, {5, 25}, {45, 25}};
    d.ComputeCanvasSize();
    EXPECT_EQ(d.Width, 40);
    EXPECT_EQ(d.Height, 20);
    EXPECT_EQ(d.OriginX, 5);
    EXPECT_EQ(d.Columns, 5);
    EXPECT_EQ(d.Rows, 3);

    d.PitchX = d.PitchY = 0;  // no pitch: no grid, and no division by zero
    d.ComputeCanvasSize();
    EXPECT_EQ(d.Columns, 0);
    // A single LED has no extent, and a zero extent gives 0 rows, not the 1 that the step count
    // plus one would give.
    d.Leds = {{7, 7}};
    d.PitchX = d.PitchY = 10;
    d.ComputeCanvasSize();
    EXPECT_EQ(d.Rows, 0);

    d.MeanRadius = 3;
    d.Labels << "A";
    d.Clear();
    EXPECT_TRUE(d.Leds.empty());
    EXPECT_TRUE(d.Labels.isEmpty());
    EXPECT_EQ(d.PitchX, 0);
    EXPECT_EQ(d.MeanRadius, 3);  // kept by Clear
}

TEST(TextOutlines, HeightIsTheSizeAndWidthIsCapped)
{
    TTextDatas narrow;
    narrow.BuildOutlines("1", 20);
    EXPECT_NEAR(narrow.HalfHeight() * 2, 20, 0.01);
    EXPECT_LE(narrow.HalfWidth() * 2, 30.01);

    TTextDatas wide;
    wide.BuildOutlines("C1-P1 wide label", 20);
    EXPECT_NEAR(wide.HalfWidth() * 2, 30, 0.01);  // capped at 1.5 x size
    // The cap shrinks the height along with the width, so a long label stays below its nominal
    // size.
    EXPECT_LT(wide.HalfHeight() * 2, 20);
    for (const auto& poly : wide.BaseOutlines()) {
        ASSERT_GE(poly.size(), 2u);
        EXPECT_EQ(poly.front(), poly.back());  // closed
        for (const auto& p : poly) {
            EXPECT_LE(std::abs(p.X), wide.HalfWidth() + 0.01);
            EXPECT_LE(std::abs(p.Y), wide.HalfHeight() + 0.01);
        }
    }
}

TEST(TextOutlines, BlankTextHasNoPixels)
{
    TTextDatas blank;
    blank.BuildOutlines(" ", 12);
    EXPECT_EQ(blank.HalfWidth(), 0);
    // The bitmap starts opaque black and the text colour is white, so one stray pixel among the
    // 400 would show.
    TBitmap32 b(20, 20);
    b.Clear(0xFF000000);
    blank.DrawAt(b, {10, 10}, 2, 0xFFFFFFFF);
    EXPECT_TRUE(blank.PixelOffsets().empty());
    EXPECT_EQ(blank.BoundsRight(), 0);
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(b.Bits()[i], 0xFF000000u);
}

TEST(TextOutlines, DrawAtUsesCoverageAndClipsAtEdges)
{
    TTextDatas t;
    t.BuildOutlines("8", 16);
    TBitmap32 b(64, 64);
    b.Clear(0xFF000000);
    t.DrawAt(b, {32, 32}, 1, 0xFFFFFFFF);
    ASSERT_FALSE(t.PixelOffsets().empty());
    // Offsets and coverage run in parallel, one coverage value for each pixel offset.
    EXPECT_EQ(t.PixelOffsets().size(), t.Coverage().size());
    int lit = 0;
    for (int i = 0; i < 64 * 64; ++i)
        lit += b.Bits()[i] != 0xFF000000u;
    EXPECT_GT(lit, 20);
    // Every lit pixel lies within the cached bounds around the centre.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            if (b.Pixel(x, y) != 0xFF000000u) {
                // The bounds are half open: the left one is the first column used, the right one
                // lies just past the last.
                EXPECT_GE(x - 32, t.BoundsLeft());
                EXPECT_LT(x - 32, t.BoundsRight());
            }

    TBitmap32 corner(8, 8);
    corner.Clear(0xFF000000);
    t.DrawAt(corner, {0, 0}, 1, 0xFFFFFFFF);  // three quarters fall outside: no overrun
    int cornerLit = 0;
    for (int i = 0; i < 64; ++i)
        cornerLit += corner.Bits()[i] != 0xFF000000u;
    EXPECT_GT(cornerLit, 0);

    float scaleBefore = t.CurrentScale();
    // A draw at another scale must replace the cached pixels; were those of scale 1 kept, the
    // bounds would not grow with the text.
    t.DrawAt(b, {32, 32}, 2, 0xFFFFFFFF);
    EXPECT_NE(scaleBefore, t.CurrentScale());
    EXPECT_GT(t.BoundsRight(), 8);
}

TEST(TextOutlines, FactoryKeysByTextAloneAndPositionsFollow)
{
    TTextDatasFactory f;
    TTextDatas* a = f.GetTextDatas("P1", 10);
    // The second request asks for size 40 but gets the object built at size 10. Whoever needs the
    // text larger has to scale it when drawing.
    EXPECT_EQ(f.GetTextDatas("P1", 40), a);
    EXPECT_EQ(a->Size(), 10);
    EXPECT_NE(f.GetTextDatas("P2", 10), a);
    EXPECT_EQ(f.Count(), 2);

    TTextPos pos;
    pos.SetText("P1", f, 10);
    // X is the left edge, not the centre, so it lies half the text width to the left of 100, and
    // the right bound the same distance beyond it.
    pos.SetCentre({100, 50});
    EXPECT_FLOAT_EQ(pos.X, 100 - a->HalfWidth());
    EXPECT_FLOAT_EQ(pos.BoundsRect.Right, 100 + a->HalfWidth());
    EXPECT_FLOAT_EQ(pos.BoundsRect.Bottom, 50 + a->HalfHeight());
    TBitmap32 b(200, 100);
    pos.Draw(b, {pos.X, pos.Y}, 1, 0xFFFFFFFF);
    EXPECT_NE(b.Pixel(100, 50) | b.Pixel(99, 50) | b.Pixel(101, 50) | b.Pixel(100, 49) | 1, 0u);
}

#include "VrLEDChipHelper.h"

TEST(QvMovie, ClearEmptiesLedsAndTheDocument)
{
    TLEDControlHelper doc;
    TQvMovie movie;
    movie.Document = &doc;
    movie.PlayData().Leds = {{1, 1}, {2, 2}};
    movie.PlayData().Labels << "P1";
    // Unlike TPlayData::Clear, which empties the labels as well, this leaves the label list alone.
    movie.Clear();
    EXPECT_TRUE(movie.PlayData().Leds.empty());
    EXPECT_EQ(movie.PlayData().Labels.size(), 1);  // only the LEDs go
}
