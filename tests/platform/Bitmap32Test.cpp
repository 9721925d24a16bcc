/*
 * Checks the pixel bitmap through single pixel values: byte order in memory, clipping of fills and
 * draws at the edges, the effect of each draw mode, and the exchange with QImage. The tests share
 * no state, and several count on a new bitmap starting out as all zeros.
 */
#include <QPainter>
#include <gtest/gtest.h>

#include "Bitmap32.h"

TEST(Bitmap32, MemoryOrderIsBgra)
{
    TBitmap32 b(2, 1);
    b.SetPixel(0, 0, Color32(0x11, 0x22, 0x33, 0x44));
    auto* bytes = reinterpret_cast<const uint8_t*>(b.Bits());
    EXPECT_EQ(bytes[0], 0x33);
    EXPECT_EQ(bytes[1], 0x22);
    EXPECT_EQ(bytes[2], 0x11);
    EXPECT_EQ(bytes[3], 0x44);
    // The window colour keeps red in its low byte, so 0x00332211 is red 0x11, green 0x22, blue
    // 0x33. Converting sets alpha to FF, and the way back drops it.
    EXPECT_EQ(WinColorToColor32(0x00332211), 0xFF112233u);
    EXPECT_EQ(Color32ToWinColor(0xFF112233), 0x00332211u);
}

TEST(Bitmap32, FillAndCheckedAccessClip)
{
    TBitmap32 b(4, 3);
    // Right and bottom are exclusive: columns -5 to 2 clip to 0 and 1, rows 1 to 99 to 1 and 2.
    b.FillRect(-5, 1, 2, 99, 0xFF0000FF);
    EXPECT_EQ(b.Pixel(0, 1), 0xFF0000FFu);
    EXPECT_EQ(b.Pixel(1, 2), 0xFF0000FFu);
    EXPECT_EQ(b.Pixel(2, 1), 0u);
    EXPECT_EQ(b.Pixel(0, 0), 0u);
    EXPECT_EQ(b.PixelS(-1, 0), 0u);
    b.SetPixelS(4, 0, 1);  // outside: nothing happens
    for (int left : {4, 9, -3})  // wholly right of it or left of it: nothing is written
        b.FillRect(left, 0, left + 1, 3, 0xFFFFFFFF);
    EXPECT_EQ(b.Pixel(3, 0), 0u);
    EXPECT_EQ(b.Pixel(0, 0), 0u);
    b.SetSize(0, 5);
    EXPECT_TRUE(b.Empty());
}

TEST(Bitmap32, DrawModesAndClipping)
{
    TBitmap32 dst(4, 4);
    dst.Clear(0xFF000000);
    TBitmap32 src(3, 3);
    src.Clear(0xFFFFFFFF);
    src.SetPixel(1, 1, 0xFF00FF00);

    dst.Draw(2, 2, src);  // opaque, clipped at the right and bottom
    EXPECT_EQ(dst.Pixel(2, 2), 0xFFFFFFFFu);
    EXPECT_EQ(dst.Pixel(3, 3), 0xFF00FF00u);
    EXPECT_EQ(dst.Pixel(1, 1), 0xFF000000u);

    dst.Clear(0xFF000000);
    dst.Draw(-1, -1, src);  // clipped at the left and top
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(dst.Pixel(2, 2), 0xFF000000u);

    dst.Clear(0xFF000000);
    src.DrawMode = dmTransparent;
    // Source pixels equal to OuterColor are skipped, so only the green centre reaches the black
    // destination.
    src.OuterColor = 0xFFFFFFFF;
    dst.Draw(0, 0, src);
    EXPECT_EQ(dst.Pixel(0, 0), 0xFF000000u);
    EXPECT_EQ(dst.Pixel(1, 1), 0xFF00FF00u);

    dst.Clear(0xFF000000);
    src.DrawMode = dmBlend;
    // Alpha 0x80 is 128 of 255, so white over black gives 128 per channel. Alpha 0 then leaves
    // that result standing.
    src.Clear(0x80FFFFFF);
    dst.Draw(0, 0, src);
    EXPECT_EQ(dst.Pixel(0, 0), Color32(128, 128, 128));
    src.Clear(0x00FFFFFF);
    dst.Draw(0, 0, src);
    EXPECT_EQ(dst.Pixel(0, 0), Color32(128, 128, 128));
}

TEST(Bitmap32, ImageViewDrawsIntoThePixelsWithoutCopy)
{
    TBitmap32 b(8, 8);
    {
        // The inner block ends the painter, and then the image it draws on, before the pixels are
        // read.
        QImage img = b.Image();
        QPainter p(&img);
        p.fillRect(QRect(2, 2, 3, 3), QColor(10, 20, 30));
    }
    EXPECT_EQ(b.Pixel(3, 3), Color32(10, 20, 30));
    EXPECT_EQ(b.Pixel(0, 0), 0u);
    TBitmap32 c;
    c.AssignImage(b.ToImage());
    EXPECT_EQ(c.Pixel(4, 4), Color32(10, 20, 30));
}
