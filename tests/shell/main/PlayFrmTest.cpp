/*
 * Drives the play window and the crosshair window directly, without a main form, and checks their
 * pixels, geometry and host calls. Frames enter the play window by PaintFrame, which copies a
 * patch, or TakeFrame, which exchanges whole buffers; CaptureWindow then copies the shown surface
 * into the form's bitmap, where the tests read it. A recording host stands in for the main form
 * and collects what the window reports. Mouse and key input goes through the shelltest helpers,
 * and later steps often build on the state left by earlier ones, so their order matters.
 */
#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

#include "LocationFrm.h"
#include "PlayFrm.h"
#include "ShellTestUtil.h"
#include "TestSupport.h"

namespace {

// Counts the calls the play window makes to its host and keeps the crop rectangles in order of
// arrival. Tests declare it before the form, so that it is destroyed after the form that was given
// its address.
struct RecordingHost : IPlayFormHost {
    int repaints = 0, stops = 0, refreshes = 0, positions = 0, bounds = 0, destroyed = 0, shown = 0;
    std::vector<TRect> crops;
    bool comm = false;
    void RepaintPlayWindow() override { ++repaints; }
    void StopAndHidePlayWindow() override { ++stops; }
    bool IsCommOutput() override { return comm; }
    void StorePlayWindowPos() override { ++positions; }
    void StorePlayWindowBounds() override { ++bounds; }
    void PlayWindowDestroyed() override { ++destroyed; }
    void CropRectChanged(const TRect& r) override { crops.push_back(r); }
    void RefreshCommWindow(bool) override { ++refreshes; }
    TBitmap32 lastShown;
    void FrameShown(const TBitmap32& surface) override
    {
        ++shown;
        // A copy, so the test can compare this frame after the window has gone on to show another.
        lastShown.Assign(surface);
    }
};

}  // namespace

TEST(PlayFrm, CaptureCopiesTheLastPaintedFrame)
{
    // No host is passed: painting and capturing have to work without one.
    TplayFrm form;
    form.SetClientSize(8, 6);
    TBitmap32 frame(4, 4);
    frame.Clear(Color32(10, 20, 30, 0));  // alpha plays no part on the window
    // The 4 x 4 frame lands on columns 2 to 5 and rows 1 to 4, so (3, 2) below is inside it, while
    // (1, 1) and (6, 5) are just outside.
    form.PaintFrame(frame, QRect(0, 0, 4, 4), 2, 1);

    // The reset gives a black bitmap of the window's size; the frame appears in it only after the
    // capture.
    form.ResetBitmap();
    ASSERT_EQ(form.Bitmap()->Width(), 8);
    EXPECT_EQ(form.Bitmap()->Pixel(3, 2), clBlack32);
    form.CaptureWindow();
    // The mask drops the alpha byte, so only the colour is compared.
    EXPECT_EQ(form.Bitmap()->Pixel(3, 2) & 0xFFFFFF, Color32(10, 20, 30) & 0xFFFFFF);
    EXPECT_EQ(form.Bitmap()->Pixel(1, 1) & 0xFFFFFF, 0u);
    EXPECT_EQ(form.Bitmap()->Pixel(6, 5) & 0xFFFFFF, 0u);

    // A bitmap larger than the window keeps its content where the window has none.
    form.Bitmap()->SetSize(10, 10);
    form.Bitmap()->Clear(Color32(1, 2, 3));
    form.CaptureWindow();
    EXPECT_EQ(form.Bitmap()->Pixel(9, 9), Color32(1, 2, 3));
    EXPECT_EQ(form.Bitmap()->Pixel(2, 1) & 0xFFFFFF, Color32(10, 20, 30) & 0xFFFFFF);
}

// A whole frame of the window's size is taken over instead of copied: the capture gets it byte for
// byte and the window hands back what it showed. Other frames are refused and painted as before.
TEST(PlayFrm, AFrameOfTheWindowsSizeIsTakenOver)
{
    TplayFrm form;
    form.SetClientSize(8, 6);
    TBitmap32 frame(8, 6);
    frame.Clear(Color32(10, 20, 30, 0));
    // One odd pixel in the last corner shows that the full width and height change hands.
    frame.SetPixel(7, 5, Color32(1, 2, 3));
    frame.DrawMode = dmTransparent;
    TBitmap32 sent;
    // The reference must be copied before the take, because afterwards frame holds the window's
    // former pixels.
    sent.Assign(frame);

    ASSERT_NE(form.TakeFrame(frame), nullptr);
    EXPECT_EQ(frame.Width(), 8);
    EXPECT_EQ(frame.Height(), 6);
    EXPECT_EQ(frame.Pixel(7, 5), clBlack32) << "what the window showed before";
    EXPECT_EQ(frame.DrawMode, dmTransparent) << "the modes stay with the bitmap";
    form.ResetBitmap();
    form.CaptureWindow();
    // All 48 pixels are compared unmasked, so the zero alpha of the frame must survive as well.
    EXPECT_TRUE(std::equal(sent.Bits(), sent.Bits() + 8 * 6, form.Bitmap()->Bits()));
    EXPECT_EQ(form.Surface().pixelColor(7, 5), QColor(1, 2, 3));

    TBitmap32 small(4, 4);
    small.Clear(Color32(9, 9, 9));
    EXPECT_EQ(form.TakeFrame(small), nullptr);
    EXPECT_EQ(small.Width(), 4);
    EXPECT_EQ(small.Pixel(3, 3), Color32(9, 9, 9));
    form.PaintFrame(small, small.BoundsRect(), 0, 0);
    // Growing from 8 x 6 to 10 x 8 keeps both the small patch at (3, 3) and the taken frame's
    // corner at (7, 5); the new area, such as (9, 7), is black.
    form.SetClientSize(10, 8);  // grown: what it showed stays at the top left
    form.ResetBitmap();
    form.CaptureWindow();
    EXPECT_EQ(form.Bitmap()->Pixel(3, 3), Color32(9, 9, 9));
    EXPECT_EQ(form.Bitmap()->Pixel(7, 5), Color32(1, 2, 3));
    EXPECT_EQ(form.Bitmap()->Pixel(9, 7), clBlack32);
}

// Every frame the window comes to show, taken over or painted, goes to the host for the output,
// whole and as shown; a refused take shows nothing new.
TEST(PlayFrm, EveryShownFrameGoesToTheHost)
{
    RecordingHost host;
    TplayFrm form(&host);
    form.SetClientSize(8, 6);
    TBitmap32 frame(8, 6);
    frame.Clear(Color32(10, 20, 30));
    TBitmap32 sent;
    sent.Assign(frame);
    ASSERT_NE(form.TakeFrame(frame), nullptr);
    ASSERT_EQ(host.shown, 1);
    ASSERT_EQ(host.lastShown.Width(), 8);
    EXPECT_TRUE(std::equal(sent.Bits(), sent.Bits() + 8 * 6, host.lastShown.Bits()));

    TBitmap32 small(4, 4);
    small.Clear(Color32(9, 9, 9));
    EXPECT_EQ(form.TakeFrame(small), nullptr);
    EXPECT_EQ(host.shown, 1);
    // The patch covers columns 4 to 7 and rows 2 to 5. Pixel (0, 0) still has the colour of the
    // taken frame, which shows that the host gets the whole surface and not just the patch.
    form.PaintFrame(small, small.BoundsRect(), 4, 2);
    ASSERT_EQ(host.shown, 2);
    EXPECT_EQ(host.lastShown.Width(), 8);
    EXPECT_EQ(host.lastShown.Pixel(5, 3) & 0xFFFFFF, Color32(9, 9, 9) & 0xFFFFFF);
    EXPECT_EQ(host.lastShown.Pixel(0, 0) & 0xFFFFFF, Color32(10, 20, 30) & 0xFFFFFF);
}

TEST(PlayFrm, CropEditingByMouse)
{
    RecordingHost host;
    TplayFrm form(&host);
    form.SetClientSize(200, 100);
    form.SetMode(2);
    TWindowRec rec;
    rec.Rect = TRect{10, 10, 110, 60};
    rec.BorderColor = 0xFF00FF00;  // ARGB green
    rec.BackgroundColor = 0xFF0000FF;
    rec.BorderMode = 2;
    form.SetWindowRec(rec);
    // The record holds colours as ARGB, the form as Windows colours with red in the low byte:
    // green keeps its place, blue moves from the low byte to the third.
    EXPECT_EQ(form.BorderColor(), 0x0000FF00u);
    EXPECT_EQ(form.WindowColor(), 0x00FF0000u);  // blue as a Windows colour
    EXPECT_EQ(form.BorderWidth(), 2);
    form.RedrawCrop();
    EXPECT_EQ(form.Surface().pixelColor(10, 30), QColor(Qt::green));
    EXPECT_EQ(form.Surface().pixelColor(60, 35), QColor(Qt::blue));

    // The bottom-right corner dragged: ratio 2 kept, the window record told each step.
    shelltest::MoveTo(&form, {110, 60});
    // The zone is chosen by hovering, before any button is down.
    EXPECT_EQ(form.Zone(), czBottomRight);
    shelltest::Press(&form, {110, 60});
    shelltest::MoveTo(&form, {130, 100}, Qt::LeftButton);
    shelltest::Release(&form, {130, 100});
    // The start size of 100 x 50 gives the ratio 2. Dragging to x = 130 makes the width 120, so
    // the height becomes 60 and the bottom 70; the pointer's y of 100 does not count.
    EXPECT_EQ(form.CropRect(), (TRect{10, 10, 130, 70}));
    ASSERT_FALSE(host.crops.empty());
    EXPECT_EQ(host.crops.back(), (TRect{10, 10, 130, 70}));
    // One refresh for the whole drag, however many steps were reported.
    EXPECT_EQ(host.refreshes, 1);
    EXPECT_FALSE(form.Dragging());

    // A middle-button press switches to mode 3; that drag leaves the rectangle alone.
    const size_t reported = host.crops.size();
    shelltest::Press(&form, {50, 30}, Qt::MiddleButton);
    EXPECT_EQ(form.Mode(), 3);
    shelltest::MoveTo(&form, {80, 50}, Qt::MiddleButton);
    shelltest::Release(&form, {80, 50}, Qt::MiddleButton);
    EXPECT_EQ(form.CropRect(), (TRect{10, 10, 130, 70}));
    EXPECT_EQ(host.crops.size(), reported);
    EXPECT_EQ(form.Mode(), 3) << "the mode stays until the main form sets another";
    EXPECT_GE(host.positions, 1);
}

TEST(PlayFrm, ModeOneDragAndLock)
{
    RecordingHost host;
    TplayFrm form(&host);
    form.SetClientSize(200, 100);
    form.SetMode(1);
    form.move(100, 100);
    form.Locked = true;
    shelltest::Press(&form, {50, 50});
    EXPECT_FALSE(form.Dragging()) << "a locked window is not dragged";
    shelltest::Release(&form, {50, 50});
    form.Locked = false;
    shelltest::Press(&form, {50, 50});
    EXPECT_TRUE(form.Dragging());
    shelltest::MoveTo(&form, {60, 55}, Qt::LeftButton);
    // The window moves by the pointer's offset from the press, (10, 5), from its start at (100,
    // 100).
    EXPECT_EQ(form.pos(), QPoint(110, 105));
    shelltest::Release(&form, {60, 55});
    // A press on a border sizes instead of dragging.
    shelltest::Press(&form, {0, 50});
    EXPECT_FALSE(form.Dragging());
}

TEST(PlayFrm, EscAndBackgrounds)
{
    TempHome home;
    RecordingHost host;
    TplayFrm form(&host);
    shelltest::Key(&form, Qt::Key_Escape);
    EXPECT_EQ(host.stops, 1);

    form.SetClientSize(20, 20);
    form.SetMode(1);
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(home.File("bg.png")));
    // Centred in 20 x 20, the 4 x 4 picture covers 8 to 11 both ways, so (9, 9) is red and (1, 1)
    // shows the ground.
    form.SetBackground(home.File("bg.png"), 0x00FF0000, 0, true);  // blue ground, centred picture
    form.PaintBackground();
    EXPECT_EQ(form.Surface().pixelColor(1, 1), QColor(Qt::blue));
    EXPECT_EQ(form.Surface().pixelColor(9, 9), QColor(Qt::red));

    // A missing file keeps the picture; only the name changes.
    form.SetBackground(home.File("missing.png"), 0x00FF0000, 2, true);
    EXPECT_EQ(form.FormPictureFile(), home.File("missing.png"));
    form.PaintBackground();
    EXPECT_EQ(form.Surface().pixelColor(1, 1), QColor(Qt::red)) << "the old picture tiled";

    // Tiling fills whole columns and rows from the corner and stays inside the rectangle.
    QImage target(10, 10, QImage::Format_RGB32);
    target.fill(Qt::black);
    // The rectangle spans columns 1 to 9 and rows 1 to 5. Tiles start at columns 1, 5 and 9 and
    // rows 1 and 5, so the last ones are cut to a single column or row; (9, 5) lies in that cut
    // corner.
    TplayFrm::DrawTiled(target, QRect(1, 1, 9, 5), picture);
    EXPECT_EQ(target.pixelColor(9, 5), QColor(Qt::red));
    EXPECT_EQ(target.pixelColor(9, 6), QColor(Qt::black));
    EXPECT_EQ(target.pixelColor(0, 0), QColor(Qt::black));
}

TEST(LocationFrm, CrosshairKeysAndClose)
{
    // Shown first, because the locator hides the play window while it is open and the test expects
    // it back on closing.
    TplayFrm play;
    play.show();
    TLocationFrm locator;
    locator.SetPlayWindow(&play);
    locator.ShowLocator();
    EXPECT_FALSE(play.isVisible());
    EXPECT_TRUE(locator.isVisible());
    EXPECT_EQ(locator.Desktop().size(), locator.size());

    shelltest::MoveTo(&locator, {0, 0});
    shelltest::Key(&locator, Qt::Key_Left);
    shelltest::Key(&locator, Qt::Key_Up);
    shelltest::Key(&locator, Qt::Key_Up);
    // Arrow keys step one pixel from the last mouse position and are not clamped at zero.
    EXPECT_EQ(locator.X, -1) << "past the screen edge";
    EXPECT_EQ(locator.Y, -2);
    shelltest::MoveTo(&locator, {40, 30});
    shelltest::Key(&locator, Qt::Key_Right);
    shelltest::Key(&locator, Qt::Key_Down);
    shelltest::Key(&locator, Qt::Key_A);
    // One step from (40, 30) each way; the letter key changes nothing.
    EXPECT_EQ(locator.X, 41);
    EXPECT_EQ(locator.Y, 31);

    const QImage shot = locator.grab().toImage();
    EXPECT_EQ(shot.pixelColor(41, 5), QColor(Qt::white));
    EXPECT_EQ(shot.pixelColor(5, 31), QColor(Qt::white));
    // The white lines run through column 41 and row 31, but the pixel where they cross is black.
    EXPECT_EQ(shot.pixelColor(41, 31), QColor(Qt::black));

    shelltest::Press(&locator, {40, 30}, Qt::RightButton);
    EXPECT_FALSE(locator.isVisible());
    EXPECT_TRUE(play.isVisible());
}
