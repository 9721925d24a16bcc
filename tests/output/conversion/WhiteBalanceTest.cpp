#include <gtest/gtest.h>

#include <QImage>
#include <QFile>

#include "TestSupport.h"
#include "WhiteBalance.h"

TEST(WhiteBalance, ProductTable)
{
    const TProductTable& t = ProductTable();
    struct Case {
        int a, b, product;
    };
    const Case cases[] = {{255, 255, 255}, {200, 255, 200}, {200, 0, 0}, {255, 128, 128}, {1, 128, 1},
                          {100, 128, 50}, {0, 0, 0}, {127, 2, 1}, {128, 1, 1}, {127, 1, 0}};
    for (const Case& c : cases) {
        EXPECT_EQ(t[static_cast<size_t>(c.a + 256 * c.b)], c.product) << c.a << " x " << c.b;
        EXPECT_EQ(t[static_cast<size_t>(c.b + 256 * c.a)], c.product) << c.b << " x " << c.a;
    }
}

TEST(WhiteBalance, ChannelFactors)
{
    struct Case {
        TColor32 pixel, factors, expected;
    };
    const Case cases[] = {
        {Color32(200, 100, 50, 0x7F), Color32(255, 128, 0, 0), Color32(200, 50, 0, 0x7F)},  // alpha stays
        {Color32(255, 1, 17), Color32(255, 255, 255), Color32(255, 1, 17)},
        {Color32(255, 1, 17), Color32(0, 0, 0), Color32(0, 0, 0)},
        {Color32(255, 1, 255), Color32(128, 128, 128), Color32(128, 1, 128)},
    };
    for (const Case& c : cases) {
        TBitmap32 frame(2, 1), balance(2, 1);
        frame.Clear(c.pixel);
        balance.Clear(c.factors);
        ASSERT_TRUE(ApplyWhiteBalance(frame, balance));
        EXPECT_EQ(frame.Pixel(0, 0), c.expected);
        EXPECT_EQ(frame.Pixel(1, 0), c.expected);
    }
    // Every byte against every factor: the balance agrees with the product table.
    TBitmap32 all(256, 256), factors(256, 256);
    for (int f = 0; f < 256; ++f)
        for (int c = 0; c < 256; ++c) {
            all.SetPixel(c, f, Color32(c, c, c, static_cast<uint8_t>(f)));
            factors.SetPixel(c, f, Color32(f, f, f, static_cast<uint8_t>(c)));
        }
    ASSERT_TRUE(ApplyWhiteBalance(all, factors));
    const TProductTable& t = ProductTable();
    for (int f = 0; f < 256; ++f)
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(all.Pixel(c, f), Color32(t[c + 256 * f], t[c + 256 * f], t[c + 256 * f], f)) << c << " x " << f;

    // A balance bitmap of another size does nothing.
    TBitmap32 frame(4, 4), balance(4, 3);
    frame.Clear(Color32(9, 9, 9));
    EXPECT_FALSE(ApplyWhiteBalance(frame, balance));
    EXPECT_EQ(frame.Pixel(3, 3), Color32(9, 9, 9));
}

TEST(Mask, HalfBlackMaskAndOtherSizes)
{
    TBitmap32 mask(4, 2);
    mask.Clear(0);
    mask.FillRect(2, 0, 4, 2, Color32(255, 255, 255, 0));
    TBitmap32 frame(4, 2);
    frame.Clear(Color32(10, 20, 30));
    ASSERT_TRUE(ApplyMask(frame, mask));
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(frame.Pixel(x, y), x < 2 ? 0u : Color32(10, 20, 30)) << x << "," << y;

    // Another size belongs to another canvas: the frame is left untouched.
    TBitmap32 wide(8, 1);
    wide.Clear(Color32(1, 2, 3));
    EXPECT_FALSE(ApplyMask(wide, mask));
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(wide.Pixel(x, 0), Color32(1, 2, 3));
    EXPECT_FALSE(ApplyMask(wide, TBitmap32()));
}

// Black and white spans of every length from 1 to 40, at every offset, clear exactly the pixels
// under black ones; a mask pixel with only alpha set is not black.
TEST(Mask, SpansOfEveryLengthClearExactlyTheirPixels)
{
    TBitmap32 mask(97, 11), frame(97, 11);
    TColor32* m = mask.Bits();
    TColor32* p = frame.Bits();
    const size_t n = 97 * 11;
    bool black = true;
    for (size_t i = 0, span = 1; i < n; black = !black, span = span % 40 + 1)
        for (size_t k = 0; k < span && i < n; ++k, ++i)
            m[i] = black ? 0 : (i % 3 == 0 ? 0xFF000000u : Color32(255, 255, 255, 0));
    for (size_t i = 0; i < n; ++i)
        p[i] = static_cast<TColor32>(i * 2654435761u) | 1;
    ASSERT_TRUE(ApplyMask(frame, mask));
    for (size_t i = 0; i < n; ++i)
        ASSERT_EQ(p[i], m[i] ? static_cast<TColor32>(i * 2654435761u) | 1 : 0u) << "pixel " << i;
}

TEST(Mask, LoadsTheCheckedFileAndFitsTheCanvas)
{
    TempHome home;
    QImage picture(4, 2, QImage::Format_RGB32);
    picture.fill(Qt::white);
    picture.setPixel(0, 0, qRgb(0, 0, 0));
    picture.setPixel(1, 0, qRgb(0, 0, 0));
    picture.setPixel(0, 1, qRgb(0, 0, 0));
    picture.setPixel(1, 1, qRgb(0, 0, 0));
    const QString file = home.File(QStringLiteral("mask.png"));
    ASSERT_TRUE(picture.save(file));

    TBitmap32 mask;
    ASSERT_TRUE(LoadMaskFile(mask, file));
    ASSERT_EQ(mask.Width(), 4);
    EXPECT_EQ(mask.Pixel(0, 0), 0u);                        // black: 0 with its alpha cleared
    EXPECT_EQ(mask.Pixel(3, 1), Color32(255, 255, 255, 0));  // white keeps its colour

    FitMaskBitmap(mask, 8, 4);
    ASSERT_EQ(mask.Width(), 8);
    ASSERT_EQ(mask.Height(), 4);
    TBitmap32 frame(8, 4);
    frame.Clear(Color32(5, 5, 5));
    ASSERT_TRUE(ApplyMask(frame, mask));
    EXPECT_EQ(frame.Pixel(3, 3), 0u);
    EXPECT_EQ(frame.Pixel(4, 0), Color32(5, 5, 5));

    // A missing or unreadable file leaves no mask.
    EXPECT_FALSE(LoadMaskFile(mask, home.File(QStringLiteral("none.png"))));
    EXPECT_TRUE(mask.Empty());
    ASSERT_TRUE(LoadMaskFile(mask, file));
    QFile junk(home.File(QStringLiteral("junk.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();
    EXPECT_FALSE(LoadMaskFile(mask, junk.fileName()));
    EXPECT_TRUE(mask.Empty());
}

// A mask is fitted to the canvas, never larger than a screen: a file claiming more is refused
// before its rows are allocated or walked.
TEST(Mask, FilesClaimingMoreThanAScreenAreRefused)
{
    TempHome home;
    const struct {
        const char* name;
        QByteArray bmp;
        bool loaded;
    } cases[] = {
        // 88 bytes: six rows that claim 4,194,310 pixels each.
        {"4194310 wide", OneBitBmp(4194310, 6, QByteArray(26, '\xAA')), false},
        {"16385 high", OneBitBmp(1, 16385, QByteArray(16385 * 4, '\0')), false},
        {"16384 wide", OneBitBmp(16384, 1, QByteArray(2048, '\x0F')), true},
        {"8 x 2", OneBitBmp(8, 2, QByteArray::fromHex("0F0000000F000000")), true},
        // Found by fuzzing with a memory limit: 122 bytes that claim 10240 x 4096 pixels, within
        // every side, with 60 bytes of the 5 MB of rows; the decoder made the whole picture and
        // the mask three 32-bit copies of it.
        {"10240 x 4096 in 122 bytes", OneBitBmp(10240, 4096, QByteArray(60, '\x55')), false},
        {"8 x 2 cut in the last row", OneBitBmp(8, 2, QByteArray::fromHex("0F000000")), false},
        {"8 x 2 without the last row's padding", OneBitBmp(8, 2, QByteArray::fromHex("0F0000000F")), true},
        // Found by fuzzing: 43 bytes whose sides multiply past 64 bits.
        {"sides past any screen in 43 bytes",
         QByteArray::fromBase64("Qk1OAN4AAAAAAAAAPgAAACgAEAAQW9oAAHCRASoAAAAAAAAAAAATCwAAEw=="), false},
        // Every side within a screen and every row in the file, but more than the decoder may
        // allocate for a picture in 32 bits.
        {"16384 x 4097", OneBitBmp(16384, 4097, QByteArray(2048 * 4097, '\0')), false},
    };
    ASSERT_EQ(cases[0].bmp.size(), 88);
    ASSERT_EQ(cases[4].bmp.size(), 122);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = home.File(QStringLiteral("mask.bmp"));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bmp);
        f.close();
        TBitmap32 mask;
        EXPECT_EQ(LoadMaskFile(mask, file), c.loaded);
        EXPECT_EQ(mask.Empty(), !c.loaded);
    }
}
