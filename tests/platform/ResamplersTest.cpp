// Stretched drawing: sample positions of both resamplers, draw modes and clipping.
#include "Resamplers.h"

#include <gtest/gtest.h>

namespace {

TBitmap32 Row(std::initializer_list<TColor32> pixels)
{
    // The bitmap is one pixel high, as wide as the list is long, and filled from left to right.
    TBitmap32 b(static_cast<int>(pixels.size()), 1);
    int x = 0;
    for (TColor32 p : pixels)
        b.SetPixel(x++, 0, p);
    return b;
}

TEST(StretchTransfer, NearestTakesThePixelUnderEachCentre)
{
    // Going from 3 to 6 pixels, centre x falls at (x + 0.5) / 2: 0.25 and 0.75 both lie in source
    // pixel 0, 1.25 and 1.75 in pixel 1. The single source row has to serve both destination rows.
    TBitmap32 src = Row({Color32(10, 0, 0), Color32(20, 0, 0), Color32(30, 0, 0)});
    TBitmap32 dst(6, 2);
    StretchTransfer(dst, src);
    const int want[6] = {10, 10, 20, 20, 30, 30};
    for (int x = 0; x < 6; ++x) {
        EXPECT_EQ(RedComponent(dst.Pixel(x, 0)), want[x]) << x;
        EXPECT_EQ(dst.Pixel(x, 1), dst.Pixel(x, 0));
    }
    // Shrinking 6 -> 3 keeps pixels 1, 3 and 5.
    TBitmap32 wide = Row({1, 2, 3, 4, 5, 6}), narrow(3, 1);
    // Here the centres fall at (x + 0.5) * 2, which is 1, 3 and 5. Those pixels hold 2, 4 and 6,
    // because the values count from one.
    StretchTransfer(narrow, wide);
    EXPECT_EQ(narrow.Pixel(0, 0), 2u);
    EXPECT_EQ(narrow.Pixel(1, 0), 4u);
    EXPECT_EQ(narrow.Pixel(2, 0), 6u);
}

TEST(StretchTransfer, LinearInterpolatesBetweenCentres)
{
    TBitmap32 src = Row({Color32(0, 0, 0, 255), Color32(200, 100, 40, 255)});
    // The filter is chosen on the source bitmap; the destination's own setting is left alone.
    src.Resampler = rkLinear;
    TBitmap32 dst(4, 1);
    StretchTransfer(dst, src);
    // Destination centres fall at source positions 0.25, 0.75, 1.25, 1.75, less half a pixel.
    EXPECT_EQ(dst.Pixel(0, 0), Color32(0, 0, 0));
    // 0.75 less half a pixel is 0.25, so red is a quarter of the way from 0 to 200. The outermost
    // centres land at -0.25 and 1.25, beyond the source centres, and take the end pixels
    // unchanged.
    EXPECT_EQ(dst.Pixel(1, 0), Color32(50, 25, 10));
    EXPECT_EQ(dst.Pixel(2, 0), Color32(150, 75, 30));
    EXPECT_EQ(dst.Pixel(3, 0), Color32(200, 100, 40));
}

TEST(StretchTransfer, HonoursDrawModeAndClips)
{
    TBitmap32 src(2, 2);
    src.Clear(Color32(255, 255, 255, 128));
    src.DrawMode = dmBlend;
    TBitmap32 dst(4, 4);
    dst.Clear(clBlack32);
    // Half of the target lies outside dest.
    StretchTransfer(dst, QRect(2, 2, 4, 4), src, src.BoundsRect());
    // White at alpha 128 over black gives 128 in each channel. The target rectangle runs on to 6
    // in both directions, and just the part from 2 to 3 exists in the bitmap.
    EXPECT_EQ(dst.Pixel(3, 3), Color32(128, 128, 128));
    EXPECT_EQ(dst.Pixel(1, 1), clBlack32);

    TBitmap32 keyed = Row({0, Color32(9, 9, 9)});
    keyed.DrawMode = dmTransparent;
    TBitmap32 under(4, 1);
    under.Clear(clWhite32);
    StretchTransfer(under, keyed);
    // Each source pixel covers two target pixels. The zero pixel leaves the white under it, and
    // the other one replaces it.
    EXPECT_EQ(under.Pixel(0, 0), clWhite32);
    EXPECT_EQ(under.Pixel(3, 0), Color32(9, 9, 9));
}

TEST(StretchTransfer, ResamplerByClassName)
{
    TBitmap32 b;
    SetResamplerClassName(b, "TLinearResampler");
    EXPECT_EQ(b.Resampler, rkLinear);
    SetResamplerClassName(b, "");
    EXPECT_EQ(b.Resampler, rkLinear);
    SetResamplerClassName(b, "TNearestResampler");
    EXPECT_EQ(b.Resampler, rkNearest);
}

}  // namespace
