// A play region reused after a stop: the picture of the next item never shows, or leads in from,
// the picture shown before the stop; a pause keeps it.
#include <gtest/gtest.h>

#include <QImage>

#include "LEDDisplay.h"
#include "PlayWindow.h"
#include "PlayerFakes.h"
#include "TestSupport.h"

namespace {

constexpr TColor32 kA = 0xFFC8280A;
constexpr TColor32 kB = 0xFF0A3CDC;

class PictureStop : public ::testing::Test {
protected:
    std::shared_ptr<TLEDDisplayBitmap> Picture(const QString& name, TColor32 colour, int32_t enterEffect)
    {
        const QString file = home.File(name);
        QImage solid(64, 16, QImage::Format_RGB32);
        solid.fill(QColor::fromRgba(colour));
        EXPECT_TRUE(solid.save(file));
        auto picture = std::make_shared<TLEDDisplayBitmap>();
        EXPECT_TRUE(picture->SetFileName(file));
        TDisplayBmpRec rec = picture->GetDisplayRec();
        rec.EnterEffect = enterEffect;
        rec.EnterBeats = 8;
        rec.HoldBeats = 50;
        rec.ExitEffect = 0;
        picture->SetDisplayRec(rec);
        return picture;
    }
    // Loads the items as the screen does for a program and starts the first running.
    void Play(const std::vector<ILEDDrawPtr>& items)
    {
        region.Rect = {0, 0, 64, 16};
        region.ResetState();
        region.LoadPlaylist(fakes::NewWindow(items, region.Rect));
        region.SetPlayForm(&form);
        region.SetRunning(true);
    }
    // Renders over what the frame held before, as the screen does for a region covering it.
    int PixelsOf(TColor32 colour)
    {
        region.Render(frame);
        int n = 0;
        for (int y = 0; y < frame.Height(); ++y)
            for (int x = 0; x < frame.Width(); ++x)
                n += frame.Pixel(x, y) == colour;
        return n;
    }

    TempHome home;
    TPlayWindow region;
    fakes::PlayForm form{64, 16};
    TBitmap32 frame{64, 16};
};

TEST_F(PictureStop, TheNextProgramsPictureNeverShowsTheOneStopped)
{
    struct Case {
        const char* entry;
        int32_t effect;
        bool pictureCurrent;  // at the stop the region shows the picture, else the item after it
    };
    for (const Case c : {Case{"no entry", 0, true}, Case{"shrinking rectangle", 40, true}, Case{"wipe", 1, true},
                         Case{"no entry, stopped on a later item", 0, false}}) {
        SCOPED_TRACE(c.entry);
        Play({Picture("a.bmp", kA, 0), std::make_shared<TLEDFont>()});
        int shownA = 0;
        for (int tick = 0; tick < 3; ++tick)
            shownA = PixelsOf(kA);
        ASSERT_EQ(shownA, 64 * 16);
        if (!c.pictureCurrent) {
            region.Advance();
            ASSERT_EQ(region.CurrentIndex(), 1);
        }
        // Stop: the screen stops the region and lets go of the play form.
        region.SetRunning(false);
        region.SetPlayForm(nullptr);
        frame.Clear(0xFF000000);

        Play({Picture("b.bmp", kB, c.effect)});
        int shownB = 0;
        for (int tick = 0; tick < 12; ++tick) {
            EXPECT_EQ(PixelsOf(kA), 0) << "tick " << tick;
            shownB = PixelsOf(kB);
        }
        EXPECT_EQ(shownB, 64 * 16);
        region.SetRunning(false);
        region.SetPlayForm(nullptr);
    }
}

TEST_F(PictureStop, APauseKeepsThePictureShown)
{
    Play({Picture("a.bmp", kA, 0)});
    PixelsOf(kA);
    ASSERT_EQ(PixelsOf(kA), 64 * 16);
    region.SetPaused(true);
    region.SetPaused(false);
    EXPECT_EQ(PixelsOf(kA), 64 * 16);
}

}  // namespace
