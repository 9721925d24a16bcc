#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "FontNames.h"
#include "Injectables.h"
#include "LEDDisplay.h"
#include "LEDText.h"
#include "PlayerFakes.h"
#include "RegionPlayers.h"
#include "TestSupport.h"

namespace {

constexpr TColor32 kFrameColor = 0xFF203040;

// A region over a 64 x 16 frame playing the given items with the real players.
class RegionPlayersTest : public ::testing::Test {
protected:
    void SetUp() override { InstallFontSubstitutes(); }

    void Load(const std::vector<ILEDDrawPtr>& items, bool stay = false)
    {
        region.Rect = {0, 0, 64, 16};
        region.Stay = stay;
        region.OnFinished = [this](TPlayWindow*) { ++finished; };
        region.LoadPlaylist(fakes::NewWindow(items, {0, 0, 64, 16}));
        region.SetPlayForm(&form);
    }
    // Ticks until the region leaves the item it plays now; the number of frames it showed.
    int TicksOfCurrentItem(int limit = 5000)
    {
        const int32_t index = region.CurrentIndex();
        const int32_t wraps = finished;
        for (int tick = 1; tick <= limit; ++tick) {
            Tick();
            if (region.CurrentIndex() != index || finished != wraps)
                return tick;
        }
        return -1;
    }
    void Tick()
    {
        frame.Clear(kFrameColor);
        region.Render(frame);
    }

    static std::shared_ptr<TLEDDisplayBitmap> Picture(int32_t holdBeats, int32_t speed)
    {
        auto p = std::make_shared<TLEDDisplayBitmap>();
        TDisplayBmpRec rec = p->GetDisplayRec();
        rec.EnterEffect = 0;
        rec.ExitEffect = 0;
        rec.HoldBeats = holdBeats;
        rec.Speed = speed;
        p->SetDisplayRec(rec);
        return p;
    }
    static std::shared_ptr<TLEDFont> Characters(const QString& text, int32_t speed)
    {
        auto f = std::make_shared<TLEDFont>();
        f->Text = text;
        f->FontName = QStringLiteral("DejaVu Sans");
        f->FontSize = 8;
        f->Color = 0xFFFF0000;
        f->BackColor = 0xFF000000;
        f->Speed = speed;
        return f;
    }

    // An item of a 64 x 16 picture file in one colour (kSolid) that enters with the shrinking
    // rectangle (the default entry effect is random) and has no exit.
    static std::shared_ptr<TLEDDisplayBitmap> SolidPicture(TempHome& home, int32_t enterBeats, int32_t holdBeats,
                                                           uint8_t invert = 0)
    {
        const QString file = home.File(QStringLiteral("solid.bmp"));
        QImage solid(64, 16, QImage::Format_RGB32);
        solid.fill(QColor(0x30, 0x60, 0xA0));
        EXPECT_TRUE(solid.save(file));
        auto picture = std::make_shared<TLEDDisplayBitmap>();
        EXPECT_TRUE(picture->SetFileName(file));
        TDisplayBmpRec rec = picture->GetDisplayRec();
        rec.EnterEffect = 40;  // "矩形收缩"
        rec.EnterBeats = enterBeats;
        rec.HoldBeats = holdBeats;
        rec.ExitEffect = 0;
        rec.Invert = invert;
        picture->SetDisplayRec(rec);
        return picture;
    }
    static constexpr TColor32 kSolid = 0xFF3060A0;

    TPlayWindow region;
    fakes::PlayForm form{64, 16};
    TBitmap32 frame{64, 16};
    int finished = 0;
};

TEST_F(RegionPlayersTest, FactoryKnowsTheKindsDrawnHere)
{
    for (uint8_t kind : {1, 2, 3, 4, 5, 6, 7, 8})
        EXPECT_NE(CreateRegionPlayer(kind), nullptr) << int(kind);
    for (uint8_t kind : {0, 9})
        EXPECT_EQ(CreateRegionPlayer(kind), nullptr) << int(kind);
}

TEST_F(RegionPlayersTest, PictureOfLengthTenShowsElevenFrames)
{
    auto picture = Picture(10, 25);
    Load({picture, Picture(10, 25)});
    ASSERT_EQ(picture->GetLength(), 10);
    EXPECT_EQ(region.ContentPeriod(), 40);
    EXPECT_EQ(TicksOfCurrentItem(), 11);
    EXPECT_EQ(region.CurrentIndex(), 1);
    // The engine lent to the item is taken back when the region moves on.
    EXPECT_EQ(picture->Effect(), nullptr);
}

TEST_F(RegionPlayersTest, PictureOfLengthZeroEndsAfterOneFrame)
{
    Load({Picture(0, 25), Picture(0, 25)});
    EXPECT_EQ(TicksOfCurrentItem(), 1);
}

TEST_F(RegionPlayersTest, PictureEngineIsDetachedWhenThePlayerGoes)
{
    auto picture = Picture(10, 25);
    {
        TPlayWindow other;
        other.Rect = {0, 0, 8, 8};
        other.LoadPlaylist(fakes::NewWindow({picture}));
        other.SetPlayForm(&form);
        ASSERT_NE(picture->Effect(), nullptr);
    }
    EXPECT_EQ(picture->Effect(), nullptr);
}

TEST_F(RegionPlayersTest, CharactersPlayOnePassAtTheirSpeed)
{
    auto chars = Characters("ABC", 0);
    Load({chars, Characters("D", 25)});
    auto* player = dynamic_cast<TRegionFont*>(region.CurrentPlayer());
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(region.ContentPeriod(), 40);  // speed 0 plays at 25 frames per second
    const int32_t length = player->Movie.GetLength();
    EXPECT_EQ(region.ItemLength, length);
    EXPECT_EQ(length, 64 + player->Movie.StripWidth());
    EXPECT_EQ(TicksOfCurrentItem(), length);

    chars->Speed = 10;
    region.SelectIndex(0);
    region.StartCurrent();
    EXPECT_EQ(region.ContentPeriod(), 100);
}

TEST_F(RegionPlayersTest, TransparentCharactersLeaveTheFrameShowing)
{
    auto chars = Characters("ABC", 25);
    Load({chars});
    for (int k = 0; k < 40; ++k)
        Tick();
    int ink = 0, frameColour = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x) {
            ink += frame.Pixel(x, y) == chars->Color;
            frameColour += frame.Pixel(x, y) == kFrameColor;
        }
    EXPECT_GT(ink, 0);
    EXPECT_EQ(ink + frameColour, 64 * 16);

    chars->Transparent = false;
    region.StartCurrent();
    Tick();
    EXPECT_EQ(frame.Pixel(0, 0), chars->BackColor);
}

TEST_F(RegionPlayersTest, TextPagesLastTwoHundredFramesAtTheEarlierPeriod)
{
    auto text = std::make_shared<TLEDText>();
    text->AddPage();
    Load({text, Characters("A", 25)});
    EXPECT_EQ(region.ItemLength, 200);
    EXPECT_EQ(TicksOfCurrentItem(), 200);

    // After a 10 frames-per-second item the text's 200 frames take three ticks each.
    Load({Characters("A", 10), text});
    region.SelectIndex(1);
    region.StartCurrent();
    EXPECT_EQ(region.ContentPeriod(), 100);
    EXPECT_EQ(TicksOfCurrentItem(), 600);
}

TEST_F(RegionPlayersTest, ClockNeverEndsAndDrawsInItsArea)
{
    glimora::SetWallClock(std::make_shared<glimora::FixedClock>(QDateTime(QDate(2029, 3, 5), QTime(3, 0, 0))));
    auto clock = std::make_shared<TLEDTime>();
    clock->FixedText.clear();
    clock->Transparent = false;
    clock->BackColor = 0xFF000010;
    Load({clock});
    clock->DisplayRect = {4, 2, 64, 16};
    clock->X = 10;
    clock->Y = 1;
    clock->W = 20;
    clock->H = 12;
    EXPECT_EQ(TicksOfCurrentItem(250), -1);  // ten seconds of ticks
    EXPECT_EQ(finished, 0);
    glimora::SetWallClock(nullptr);
    // Area (14, 3) - (34, 15).
    EXPECT_EQ(frame.Pixel(15, 4), clock->BackColor);
    EXPECT_EQ(frame.Pixel(13, 4), kFrameColor);
    EXPECT_EQ(frame.Pixel(35, 4), kFrameColor);
}

TEST_F(RegionPlayersTest, FlashItemEndsAtOnceUnlessTheProgramStays)
{
    auto swf = std::make_shared<TLEDDisplaySWF>();
    Load({swf, Characters("A", 25)});
    EXPECT_EQ(TicksOfCurrentItem(), 1);
    EXPECT_EQ(region.CurrentIndex(), 1);

    Load({swf, Characters("A", 25)}, true);
    EXPECT_EQ(TicksOfCurrentItem(100), -1);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(frame.Pixel(x, y), kFrameColor);
}

TEST_F(RegionPlayersTest, CropPicksThePartOfTheOutputShown)
{
    auto text = std::make_shared<TLEDText>();
    text->AddPage();
    TTextData& page = *text->GetCurrentPage();
    page.Image.SetSize(32, 16);
    page.Image.Clear(0xFF00FF00);
    Load({text});
    const float rightHalf[4] = {0.5f, 0, 1, 1};
    region.SetCrop(rightHalf);
    Tick();
    // The page covers the output's left half only; the right half is the output's background,
    // which is left out, so the whole region shows the frame below.
    EXPECT_EQ(frame.Pixel(0, 0), kFrameColor);
    EXPECT_EQ(frame.Pixel(63, 15), kFrameColor);
    const float leftHalf[4] = {0, 0, 0.5f, 1};
    region.SetCrop(leftHalf);
    Tick();
    EXPECT_EQ(frame.Pixel(0, 0), 0xFF00FF00);
    EXPECT_EQ(frame.Pixel(63, 15), 0xFF00FF00);
}

// The screen skips clearing a window whose player says it covers it: the picture player must then
// write every pixel of the window, and must not say so when a crop leaves nothing to stretch.
TEST_F(RegionPlayersTest, PicturePlayerCoversItsWindowWhenItSaysSo)
{
    Load({Picture(10, 25)});
    struct Crop {
        float box[4];
        bool covers;
    };
    const Crop crops[] = {{{0, 0, 1, 1}, true}, {{0.5f, 0, 1, 1}, true}, {{0.25f, 0.25f, 0.5f, 0.5f}, true},
                          {{0.5f, 0, 0.5f, 1}, false}};
    for (const Crop& crop : crops) {
        region.SetCrop(crop.box);
        for (int tick = 0; tick < 3; ++tick) {
            const bool says = region.CoversRect();
            EXPECT_EQ(says, crop.covers) << crop.box[0] << " tick " << tick;
            Tick();
            int untouched = 0;
            for (int y = 0; y < frame.Height(); ++y)
                for (int x = 0; x < frame.Width(); ++x)
                    untouched += frame.Pixel(x, y) == kFrameColor;
            if (says)
                EXPECT_EQ(untouched, 0) << crop.box[0] << " tick " << tick;
        }
    }
    // Nothing to play: no claim.
    region.ClearPlaylist(true);
    EXPECT_FALSE(region.CoversRect());
}

// A black square in the middle of a picture is the shrinking-rectangle entry on its way (the default
// entry effect is random): it shrinks every frame, and from the last entry frame on the picture
// stands whole, with no black pixel left.
TEST_F(RegionPlayersTest, ShrinkingRectangleEntryClosesOverTheWholePicture)
{
    TempHome home;
    constexpr TColor32 kPicture = kSolid;
    auto picture = SolidPicture(home, 8, 8);
    Load({picture});
    ASSERT_EQ(picture->GetLength(), 16);

    // The window shows colour only; alpha plays no part.
    auto isBlack = [this](int x, int y) { return (frame.Pixel(x, y) & 0xFFFFFF) == 0; };
    auto blackPixels = [&] {
        int count = 0;
        for (int y = 0; y < frame.Height(); ++y)
            for (int x = 0; x < frame.Width(); ++x)
                count += isBlack(x, y);
        return count;
    };
    Tick();  // entry frame 0: nothing of the picture yet
    int lastBlack = blackPixels();
    EXPECT_EQ(lastBlack, 64 * 16);
    for (int entryFrame = 1; entryFrame < 8; ++entryFrame) {
        Tick();
        const int black = blackPixels();
        EXPECT_LT(black, lastBlack) << entryFrame;
        EXPECT_TRUE(isBlack(32, 8)) << entryFrame;
        EXPECT_EQ(frame.Pixel(0, 0), kPicture) << entryFrame;
        lastBlack = black;
    }
    // The last entry frame and every hold frame.
    for (int shown = 8; shown <= 16; ++shown) {
        Tick();
        EXPECT_EQ(blackPixels(), 0) << shown;
        EXPECT_EQ(frame.Pixel(32, 8), kPicture) << shown;
    }
}

// A picture standing still is copied into the window's work bitmap once; it must still show whole
// at every frame, inverted or not, and after the window changed size while it stands.
TEST_F(RegionPlayersTest, AStandingPictureShowsWholeAtEveryFrame)
{
    TempHome home;
    for (const uint8_t invert : {0, 1}) {
        SCOPED_TRACE(invert ? "inverted" : "plain");
        const TColor32 shown = invert ? ~kSolid : kSolid;
        Load({SolidPicture(home, 2, 8, invert)});
        for (int tick = 0; tick < 3; ++tick)  // the entry
            Tick();
        for (int tick = 0; tick < 6; ++tick) {
            if (tick == 3)
                region.Rect = {0, 0, 32, 16};
            Tick();
            const int right = tick < 3 ? 63 : 31;
            EXPECT_EQ(frame.Pixel(0, 0), shown) << tick;
            EXPECT_EQ(frame.Pixel(right, 15), shown) << tick;
            if (tick >= 3)
                EXPECT_EQ(frame.Pixel(40, 8), kFrameColor) << tick;
        }
    }
}

}  // namespace
