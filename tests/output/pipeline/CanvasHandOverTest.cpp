#include <gtest/gtest.h>

#include <algorithm>

#include "CanvasHandOver.h"

namespace {

void Noise(TBitmap32& b, uint32_t seed)
{
    for (int y = 0; y < b.Height(); ++y)
        for (int x = 0; x < b.Width(); ++x)
            b.SetPixel(x, y, static_cast<TColor32>((x * 2654435761u) ^ (y * 40503u * 65537u) ^ seed));
}

bool SamePixels(const TBitmap32& a, const TBitmap32& b)
{
    return a.Width() == b.Width() && a.Height() == b.Height() &&
           std::equal(a.Bits(), a.Bits() + static_cast<size_t>(a.Width()) * a.Height(), b.Bits());
}

}  // namespace

// Whatever crosses the mailbox, the canvas the conversion thread ends with is the one it had when
// the whole frame came across and was scaled onto it: for every resampler and size, and for draw
// modes that land on what the canvas held.
TEST(CanvasHandOver, TheCanvasIsTheScaleOfTheWholeFrame)
{
    struct Case {
        int fw, fh;
        TResamplerKind kind;
        TDrawMode mode;
        bool crossesScaled;
    };
    const int cw = 64, ch = 32;
    for (const Case& c : {Case{1920, 1080, rkNearest, dmOpaque, true}, Case{150, 70, rkLinear, dmOpaque, true},
                          Case{64, 32, rkNearest, dmOpaque, true}, Case{40, 20, rkLinear, dmOpaque, true},
                          Case{150, 70, rkLinear, dmBlend, false}, Case{64, 32, rkNearest, dmBlend, false}}) {
        SCOPED_TRACE(testing::Message() << c.fw << "x" << c.fh << " resampler " << c.kind << " mode " << c.mode);
        TBitmap32 frame(c.fw, c.fh);
        Noise(frame, 7);
        frame.Resampler = c.kind;
        frame.DrawMode = c.mode;
        TBitmap32 before(cw, ch);  // the canvas the last frame left
        Noise(before, 99);

        TBitmap32 expected;
        expected.Assign(before);
        TCanvasScaler reference;
        reference.Scale(frame, expected);

        TFrameMailbox box;
        box.Open();
        TCanvasScaler producer, consumer;
        // The spare holds an older frame of its own: nothing of it may show.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(PutFrameForCanvas(box, producer, frame, cw, ch));
            TBitmap32 source, canvas;
            canvas.Assign(before);
            ASSERT_TRUE(box.Take(source));
            EXPECT_EQ(source.Width(), c.crossesScaled ? cw : c.fw);
            EXPECT_EQ(SwapInCanvas(source, canvas), c.crossesScaled);
            if (!c.crossesScaled)
                consumer.Scale(source, canvas);
            EXPECT_TRUE(SamePixels(canvas, expected)) << "round " << round;
        }
    }
}

// Without a canvas (no layout yet) or without a frame, the frame goes across as it is.
TEST(CanvasHandOver, NoCanvasOrNoFrameCrossesAsItIs)
{
    TFrameMailbox box;
    box.Open();
    TCanvasScaler scaler;
    TBitmap32 frame(30, 20), got;
    frame.Clear(0xFF102030);
    ASSERT_TRUE(PutFrameForCanvas(box, scaler, frame, 0, 0));
    ASSERT_TRUE(box.Take(got));
    EXPECT_TRUE(SamePixels(got, frame));

    ASSERT_TRUE(PutFrameForCanvas(box, scaler, TBitmap32(), 64, 32));
    ASSERT_TRUE(box.Take(got));
    EXPECT_TRUE(got.Empty());
    TBitmap32 canvas(64, 32);
    EXPECT_FALSE(SwapInCanvas(got, canvas));

    box.Close();
    EXPECT_FALSE(PutFrameForCanvas(box, scaler, frame, 64, 32));
}
