/*
 * Tests the expand window, which shows the canvas as one long run of pixels rewrapped to another
 * width. The placement tests check the size calculation and the copying of pixels as free
 * functions, without a form. The form test then follows the whole path: settings and grid size
 * give the window its geometry, and a handler on the view's OnAfterPaint event carries each
 * painted frame into the form's ExpandBitmap. That handler must be attached once while active and
 * removed on stopping.
 */
#include <gtest/gtest.h>

#include "Bitmap32.h"
#include "ExpandFrm.h"
#include "LEDView.h"
#include "Line.h"
#include "MainFrm.h"
#include "MainFrmTestUtil.h"
#include "VrLEDChipHelper.h"

namespace {

using namespace mainfrmtest;

// Every pixel holds its index in reading order.
TBitmap32 Numbered(int32_t width, int32_t height)
{
    TBitmap32 b(width, height);
    // Values start at one with full alpha, so the first pixel also differs from the zero used as
    // padding. In a 64 x 10 bitmap the last pixel holds 640.
    for (int32_t i = 0; i < width * height; ++i)
        b.Bits()[i] = static_cast<TColor32>(0xFF000000u | static_cast<uint32_t>(i + 1));
    return b;
}

class ExpandFrmTest : public TMainFrmFixture {};

}  // namespace

TEST(ExpandPlacement, WrapsTheCanvasToTheWidthInOutputModeOneOnly)
{
    struct Case {
        bool expanded;
        int32_t mode, x, width, canvasWidth, canvasHeight;
        QRect expected;
    };
    // The height is the pixel count divided by the width, rounded up: 100 * 30 / 1000 is 3 rows,
    // and 640 / 300 also needs 3. A width over 1920 is cut before the division: 7680 / 1920 gives
    // 4 rows, where 5000 would have given 2. An empty rectangle means the window stays hidden.
    for (const Case& c : {
             Case{true, 1, 0, 1000, 100, 30, QRect(0, 0, 1000, 3)},
             Case{true, 1, 200, 300, 64, 10, QRect(200, 0, 300, 3)},
             Case{true, 1, 0, 640, 64, 10, QRect(0, 0, 640, 1)},
             Case{true, 1, 0, 5000, 1920, 4, QRect(0, 0, 1920, 4)},  // cut to the card's width
             Case{true, 0, 0, 1000, 100, 30, QRect()},
             Case{true, 2, 0, 1000, 100, 30, QRect()},
             Case{true, 4, 0, 1000, 100, 30, QRect()},
             Case{false, 1, 0, 1000, 100, 30, QRect()},
             Case{true, 1, 0, 0, 100, 30, QRect()},
             Case{true, 1, 0, -5, 100, 30, QRect()},
             Case{true, 1, 0, 1000, 0, 30, QRect()},  // an empty canvas hides it
             Case{true, 1, 0, 1000, 100, 0, QRect()},
         })
        EXPECT_EQ(glimora::ExpandPlacement(c.expanded, c.mode, c.x, c.width, c.canvasWidth, c.canvasHeight), c.expected)
            << c.mode << " " << c.width << " " << c.canvasWidth << "x" << c.canvasHeight;
}

TEST(ExpandPlacement, FramesAreRewrappedAndCutOrPaddedWithBlack)
{
    const TBitmap32 frame = Numbered(100, 30);
    TBitmap32 expand(1000, 3);
    // White occurs in neither the frame nor the padding, so a pixel that was not written would
    // show.
    expand.Clear(0xFFFFFFFF);
    glimora::WrapIntoExpand(frame, expand);
    // Window row 0 holds frame rows 0 to 9.
    EXPECT_EQ(expand.Pixel(0, 0), frame.Pixel(0, 0));
    // Window pixel 999 is frame pixel 9 * 100 + 99.
    EXPECT_EQ(expand.Pixel(999, 0), frame.Pixel(99, 9));
    EXPECT_EQ(expand.Pixel(0, 1), frame.Pixel(0, 10));
    EXPECT_EQ(expand.Pixel(999, 2), frame.Pixel(99, 29));

    // 640 pixels in a 300 x 3 window: the last row keeps 40, the rest is black.
    TBitmap32 small(300, 3);
    small.Clear(0xFFFFFFFF);
    glimora::WrapIntoExpand(Numbered(64, 10), small);
    // Two full rows use 600 of the 640 pixels, so the last one lands in column 39. Padding is
    // plain zero, alpha included.
    EXPECT_EQ(small.Pixel(39, 2), 0xFF000000u | 640u);
    EXPECT_EQ(small.Pixel(40, 2), 0u);
    EXPECT_EQ(small.Pixel(299, 2), 0u);

    // A larger frame fills the bitmap; the rest is not shown.
    TBitmap32 tiny(10, 2);
    glimora::WrapIntoExpand(frame, tiny);
    // The bitmap has room for 20 pixels, so its last one is frame pixel 19.
    EXPECT_EQ(tiny.Pixel(9, 1), frame.Pixel(19, 0));
}

TEST_F(ExpandFrmTest, PlayingFeedsTheWindowAndStoppingHidesIt)
{
    TMainFrm form;
    form.SaveOnClose = false;
    TLineFrame& frame = glimora::CreateLineFrameOnce();
    frame.FDocument->GridWidth = 100;
    frame.FDocument->GridHeight = 30;
    // Placement gives an empty rectangle in the other output modes, so the checks below depend on
    // mode 1.
    ASSERT_EQ(frame.FDocument->GetOutputMode(), 1);
    form.Settings().Expanded = true;
    form.Settings().ExpandWidth = 1000;
    form.State().MainSettings.ExpandX = 40;
    TLEDView* view = form.CurrentView();
    ASSERT_NE(view, nullptr);
    // The view may have handlers of its own, so later counts are compared with this one and not
    // with zero.
    const size_t handlers = view->OnAfterPaint.Count();

    form.SetExpandActive(true);
    TExpandFrm* window = form.ExpandWindow();
    EXPECT_TRUE(window->isVisible());
    // 3000 canvas pixels at a width of 1000 make 3 rows, placed at ExpandX.
    EXPECT_EQ(window->geometry(), QRect(40, 0, 1000, 3));
    EXPECT_EQ(view->OnAfterPaint.Count(), handlers + 1);
    TBitmap32 painted = Numbered(100, 30);
    // Raising the event by hand stands in for a real paint. Pixel 1000 of the frame, at (0, 10),
    // must begin the second window row.
    view->OnAfterPaint.Raise(painted);
    EXPECT_EQ(form.ExpandBitmap.Pixel(0, 1), painted.Pixel(0, 10));
    // Starting again does not feed the window twice.
    form.SetExpandActive(true);
    EXPECT_EQ(view->OnAfterPaint.Count(), handlers + 1);

    // One stop must undo both starts. The window is hidden but not destroyed, as the pointer is
    // used again below.
    form.SetExpandActive(false);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(view->OnAfterPaint.Count(), handlers);

    // Expand mode off: the window never shows, and painted frames change nothing.
    form.Settings().Expanded = false;
    form.SetExpandActive(true);
    EXPECT_FALSE(window->isVisible());
    view->OnAfterPaint.Raise(painted);
    form.SetExpandActive(false);
}
