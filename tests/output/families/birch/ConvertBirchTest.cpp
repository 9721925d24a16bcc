/*
 * Converts small bitmaps to the Birch byte stream and compares it with bytes worked out from the
 * pixels. Each frame pixel is given a colour that tells its position, so a wrong order shows as a
 * wrong value. The first two tests cover the plain converter, without a mapping and then with one
 * that fixes the stream size; the last covers the older variant, whose port codes decide which
 * pixels are written.
 */
#include <gtest/gtest.h>

#include "Convert.h"
#include "ConvertTestUtil.h"

TEST(ConvertBirch, RasterSizesAndOrder)
{
    struct Case {
        int w, h;
        int64_t size;
    };
    // Three bytes a pixel, rounded up to whole blocks of 6144 bytes, or 2048 pixels. 64 x 32 fills
    // one block exactly; 65 x 32 needs 6240 bytes and so takes two; an empty frame takes none.
    for (const Case c : {Case{64, 32, 6144}, Case{65, 32, 12288}, Case{0, 0, 0}, Case{3, 1, 6144}, Case{23, 3, 6144}}) {
        TBitmap32 frame(c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                frame.SetPixel(x, y, Color32(static_cast<uint8_t>(x), static_cast<uint8_t>(y), 0xAB));
        TConvertDataBirch conv;
        conv.ConvertFrame(frame);
        ASSERT_EQ(conv.Stream().Size(), c.size) << c.w << "x" << c.h;
        const std::vector<uint8_t> bytes = StreamBytes(conv);
        const int64_t n = static_cast<int64_t>(c.w) * c.h;
        for (int64_t p = 0; p < n; ++p) {
            const int x = static_cast<int>(p % c.w), y = static_cast<int>(p / c.w);
            ASSERT_EQ(bytes[3 * p], x);
            ASSERT_EQ(bytes[3 * p + 1], y);
            ASSERT_EQ(bytes[3 * p + 2], 0xAB);
        }
        for (int64_t i = 3 * n; i < c.size; ++i)
            ASSERT_EQ(bytes[i], 0) << "tail byte " << i;
    }
}

TEST(ConvertBirch, SizedByMappingAndBlackout)
{
    TBitmap32 frame(3000, 1);  // more pixels than the mapping holds
    frame.Clear(Color32(5, 6, 7));
    TConvertDataBirch conv;
    // Four ports of 512 pixels hold 2048, so the stream is 6144 bytes and the last 952 pixels of
    // the frame are dropped.
    ASSERT_TRUE(conv.SetMapping({}, {std::vector<int32_t>(4, 512)}, false));
    conv.ConvertFrame(frame);
    const std::vector<uint8_t> bytes = StreamBytes(conv);
    ASSERT_EQ(bytes.size(), 6144u);
    EXPECT_EQ(bytes[6141], 5);
    EXPECT_EQ(bytes[6143], 7);
    conv.Blackout();
    conv.ConvertFrame(frame);
    ExpectPrefixThenZero(StreamBytes(conv), {}, "blackout");
}

TEST(ConvertBirchOldNet, KindsAndCopyPixels)
{
    // 4 x 2 canvas; copy pixels lie half the canvas further on.
    TBitmap32 frame(4, 2);
    // Red is 10 * x + y, so a byte in the stream names its pixel: 11 is column 1, row 1.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            frame.SetPixel(x, y, Color32(static_cast<uint8_t>(10 * x + y), 0, 0));
    struct Case {
        const char* name;
        int32_t code;
        std::vector<uint8_t> prefix;
    };
    // Half the canvas is two columns or one row. A horizontal copy therefore follows pixel 0 with
    // column 2 (20), a vertical one with row 1 (1).
    const Case cases[] = {
        {"plain", 0x00, Bytes({0, 0, 0, 10, 0, 0})},
        {"horizontal copy", 0x40, Bytes({0, 0, 0, 20, 0, 0, 10, 0, 0, 30, 0, 0})},
        {"horizontal copy, white first", 0x140, Bytes({0, 0, 0, 20, 0, 0, 10, 0, 0, 30, 0, 0})},
        {"vertical copy", 0x80, Bytes({0, 0, 0, 1, 0, 0, 10, 0, 0, 11, 0, 0})},
        {"white port writes nothing", 0x10, {}},
    };
    for (const Case& c : cases) {
        TConvertDataBirchOldNet conv;
        ASSERT_TRUE(conv.SetMapping({{RowPoints(2)}}, {{512}}, false));
        conv.PortCodes = {{c.code}};
        conv.ConvertFrame(frame);
        ExpectPrefixThenZero(StreamBytes(conv), c.prefix, c.name);
    }
}
