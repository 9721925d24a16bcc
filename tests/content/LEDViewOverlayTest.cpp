#include <QDir>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include "Injectables.h"
#include "LEDView.h"
#include "PlayerFakes.h"
#include "RegionDec.h"
#include "TestSupport.h"
#include "VideoFixtures.h"

using Log = std::vector<std::string>;

namespace {

// Records what the screen asks of its sound player; it never opens an output.
class SoundRecorder : public TBassPlayer {
public:
    explicit SoundRecorder(Log* log) : m_log(log) {}
    void LoadFromStream(TStream& stream, bool loop) override
    {
        m_log->push_back("load " + std::to_string(stream.GetSize() - stream.GetPosition()) + (loop ? " loop" : ""));
    }
    void Play(bool restart) override { m_log->push_back(restart ? "play restart" : "play"); }
    void Stop() override { m_log->push_back("stop"); }
    void FreeStream() override { m_log->push_back("free"); }

private:
    Log* m_log;
};

// Always the same choice, so the background and the transitions are known.
class FixedRandom : public IRandomSource {
public:
    explicit FixedRandom(int32_t value) : m_value(value) {}
    int32_t Next(int32_t range) override { return range > 0 ? std::min(m_value, range - 1) : 0; }

private:
    int32_t m_value;
};

// A PNG of w x h in colour, with a fully transparent hole (right and bottom exclusive).
void WritePng(const QString& path, int w, int h, QRgb colour, QRect hole = QRect())
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    for (int y = hole.top(); hole.isValid() && y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            image.setPixel(x, y, qRgba(0, 0, 0, 0));
    ASSERT_TRUE(image.save(path, "PNG"));
}

struct OverlayFixture : ::testing::Test {
    TempHome home;
    fakes::PlayerShop shop;
    std::shared_ptr<TLEDView> view = std::make_shared<TLEDView>();
    fakes::PlayForm form{160, 80};
    int64_t clock = 5'000'000;
    Log sound;
    int messageEnds = 0;

    void SetUp() override
    {
        glimora::SetRandomSource(std::make_shared<FixedRandom>(1));
        view->SetPlayerFactory(shop.Factory());
        view->SetTickSource([this] { return clock; });
        view->SetSoundPlayer(std::make_unique<SoundRecorder>(&sound));
        view->OnMessageEnd = [this](TLEDView*) { ++messageEnds; };
        view->Rec.Width = 160;
        view->Rec.Height = 80;
        QDir(home.Path()).mkpath(QStringLiteral("weixin/mask"));
        QDir(home.Path()).mkpath(QStringLiteral("weixin/back"));
        QDir(home.Path()).mkpath(QStringLiteral("weixin/mp3"));
    }
    void TearDown() override { glimora::SetRandomSource(nullptr); }

    // One program of two windows side by side, playing.
    void PlayProgram()
    {
        ILEDDrawPtr node = view->NewItem();
        auto* program = NodeObject<TLEDItem>(node);
        for (TRect r : {TRect{0, 0, 80, 80}, TRect{80, 0, 160, 80}}) {
            auto* window = NodeObject<TLEDWindow>(program->NewWindow());
            TWindowRec rec = window->GetWindowRec();
            rec.Rect = r;
            window->StoreWindowRec(rec);
            window->AddContent(fakes::NewItem(3, "pic"));
        }
        view->StartItem(node, &form, false, -1);
    }
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            view->FrameTick();
            clock += 40;
        }
    }
    QString Weixin(const QString& name) const { return home.File(QStringLiteral("weixin/") + name); }
    static TTextDataRec TextRec(const QString& text, int32_t scene = 0)
    {
        TTextDataRec r;
        r.Text = text;
        r.FontName = QStringLiteral("黑体");
        r.Color = 0x00FFFF;
        r.FontSpeed = 4;
        r.FontCount = 3;
        r.FontTime = 5;
        r.Scene = scene;
        return r;
    }
};

}  // namespace

TEST_F(OverlayFixture, NothingToShowDoesNothing)
{
    PlayProgram();
    view->ShowOverlay(nullptr, TextRec(QString()), 16, 10);
    EXPECT_EQ(view->PlayMode(), pmCompose);
    EXPECT_FALSE(view->MessageActive());
    EXPECT_TRUE(view->FrameTimerActive());
}

TEST_F(OverlayFixture, PictureOverlayPicksItsMaskBackgroundAndSoundAndEndsAfterDurationPlusTwo)
{
    // Scene 2 stands for number 1: the last file in sorted order whose name holds a 1.
    WritePng(Weixin("mask/1.png"), 40, 30, qRgba(200, 0, 0, 255));
    WritePng(Weixin("mask/12.png"), 40, 30, qRgba(0, 0, 200, 255), QRect(QPoint(10, 5), QPoint(19, 14)));
    WritePng(Weixin("mask/2.png"), 40, 30, qRgba(0, 200, 0, 255));
    WritePng(Weixin("back/a.png"), 8, 8, qRgba(10, 10, 10, 255));
    WritePng(Weixin("back/b.png"), 8, 8, qRgba(0, 90, 0, 255));
    QFile mp3(Weixin("mp3/1.mp3"));
    ASSERT_TRUE(mp3.open(QIODevice::WriteOnly));
    mp3.write(QByteArray(1234, 'm'));
    mp3.close();

    PlayProgram();
    TBitmap32 picture(16, 16);
    picture.Clear(0xFFFFFF00);
    view->ShowOverlay(&picture, TextRec("Order 7", 2), 16, 10);

    EXPECT_EQ(view->PlayMode(), pmOverlay);
    EXPECT_TRUE(view->MessageActive());
    EXPECT_FALSE(view->TextLanes());
    EXPECT_EQ(QFileInfo(view->MaskFileName()).fileName(), "12.png");
    ASSERT_NE(view->Mask(), nullptr);
    EXPECT_EQ(view->Mask()->DrawMode, dmBlend);
    // The random choice (index 1) picks the second background in sorted order.
    EXPECT_EQ(QFileInfo(view->BackgroundFileName()).fileName(), "b.png");
    ASSERT_NE(view->Background(), nullptr);
    // The window covers the fully transparent pixels.
    EXPECT_EQ(view->MaskWindow(), (TRect{10, 5, 20, 15}));
    EXPECT_EQ(view->PictureEffect().Width(), 10);
    EXPECT_EQ(view->PictureEffect().Height(), 10);
    EXPECT_EQ(view->MaskEffect().Width(), 40);
    EXPECT_EQ(view->PictureEffect().EffectIndex(), 2);  // 1 + the random index
    EXPECT_EQ(view->PictureEffect().Steps(), 100);
    EXPECT_EQ(view->PictureEffect().StepIncrement(), 1);
    EXPECT_EQ(view->MaskEffect().StepIncrement(), 2);
    ASSERT_NE(view->Caption(), nullptr);
    EXPECT_EQ(view->Caption()->Row(), -1);
    // The sound of number 1, whole and looping.
    EXPECT_EQ(sound, (Log{"load 1234 loop", "play"}));
    EXPECT_EQ(view->OverlayEndMs(), 5'000'000 + 12'000);
    EXPECT_EQ(view->OverlayRects().size(), 2u);

    // The mask comes in over 100 ticks, then the picture over the next 100 inside its hole.
    Ticks(150);
    EXPECT_EQ(view->MaskEffect().Step(), 100);
    EXPECT_EQ(view->PictureEffect().Step(), 50);
    // Both rectangles show the same overlay: the background's green around the mask.
    const TBitmap32& f = view->FrameBitmap();
    EXPECT_EQ(f.Pixel(1, 1), f.Pixel(81, 1));
    EXPECT_EQ(GreenComponent(f.Pixel(1, 1)), 90);
    Ticks(50);
    EXPECT_EQ(view->PictureEffect().Step(), 100);
    // The mask (40 x 30) fits the 80 x 80 region as 80 x 60 from row 10; its hole shows the picture.
    EXPECT_EQ(f.Pixel(30, 30), 0xFFFFFF00u);
    EXPECT_EQ(f.Pixel(110, 30), 0xFFFFFF00u);
    EXPECT_EQ(BlueComponent(f.Pixel(5, 30)), 200);  // the mask itself
    // The picture stands for 100 ticks, then comes in again with another transition.
    Ticks(99);
    EXPECT_EQ(view->PictureEffect().Step(), 0);

    // 12 seconds are 300 ticks: the overlay shows for all of them.
    Ticks(1);
    EXPECT_EQ(view->PlayMode(), pmOverlay);
    EXPECT_EQ(messageEnds, 0);

    sound.clear();
    Ticks(1);
    EXPECT_EQ(view->PlayMode(), pmCompose);
    EXPECT_FALSE(view->MessageActive());
    EXPECT_EQ(messageEnds, 1);
    EXPECT_EQ(sound, (Log{"stop", "free"}));
    EXPECT_TRUE(view->FrameTimerActive());
    Ticks(5);
    EXPECT_EQ(messageEnds, 1);
}

TEST_F(OverlayFixture, PictureOverlayWithoutMaskOrSoundShowsTheBackgroundOnly)
{
    WritePng(Weixin("back/only.png"), 4, 4, qRgba(0, 0, 120, 255));
    QFile notPng(Weixin("mask/readme.txt"));
    ASSERT_TRUE(notPng.open(QIODevice::WriteOnly));
    notPng.write("not a picture");
    notPng.close();
    PlayProgram();
    TBitmap32 picture(4, 4);
    view->ShowOverlay(&picture, TextRec("x", 1), 16, 1);
    EXPECT_EQ(view->Mask(), nullptr);
    EXPECT_TRUE(sound.empty());  // no 0.mp3
    Ticks(1);
    EXPECT_EQ(BlueComponent(view->FrameBitmap().Pixel(100, 40)), 120);
    Ticks(3 * 25);
    EXPECT_EQ(view->PlayMode(), pmCompose);
    EXPECT_EQ(messageEnds, 1);
}

TEST_F(OverlayFixture, TextOverlayTimesInMillisecondsAndEndsOnceWhenItsLaneHasLeft)
{
    PlayProgram();
    view->ShowOverlay(nullptr, TextRec("Hello"), 16, 10);
    ASSERT_EQ(view->PlayMode(), pmOverlay);
    EXPECT_TRUE(view->TextLanes());
    ASSERT_EQ(view->Lanes().Count(), 1);
    EXPECT_EQ(view->Lanes().MaxRows, 3);
    TDScreenData& lane = view->Lanes().Lane(0);
    EXPECT_EQ(lane.Row(), 0);
    EXPECT_EQ(lane.Rects().size(), 2u);
    // The overlay lasts the lane's travel, the next message may come once it has come in:
    // both in milliseconds, so a message waits seconds, not hours.
    const int32_t travel = lane.TravelValue();
    const int32_t entry = lane.EntryValue();
    EXPECT_EQ(travel, TDScreenData::TravelMs(80, lane.TextBitmap().Width(), 4));
    EXPECT_EQ(view->OverlayEndMs(), 5'000'000 + travel);
    EXPECT_EQ(view->LanesEndMs(), 5'000'000 + entry);
    EXPECT_LT(entry, 60'000);
    EXPECT_EQ(sound, (Log{"stop", "free"}));  // a text overlay silences a picture's sound

    // Ticks until the entry has passed: the message ends once, the lane scrolls on.
    const int entryTicks = entry / 40 + 2;
    Ticks(entryTicks);
    EXPECT_EQ(messageEnds, 1);
    EXPECT_FALSE(view->MessageActive());
    EXPECT_EQ(view->PlayMode(), pmOverlay);
    EXPECT_FALSE(view->Lanes().IsEmpty());
    Ticks(3);
    EXPECT_EQ(messageEnds, 1);  // not again on every tick

    // A second message goes to the next free row and arms its own timing.
    const int64_t now = clock;
    view->ShowOverlay(nullptr, TextRec("World"), 16, 10);
    ASSERT_EQ(view->Lanes().Count(), 2);
    EXPECT_EQ(view->Lanes().Lane(1).Row(), 1);
    EXPECT_EQ(view->OverlayEndMs(), now + view->Lanes().Lane(1).TravelValue());
    EXPECT_TRUE(view->MessageActive());

    // Both lanes scroll out; the overlay ends with the last, and only once more.
    Ticks(2000);
    EXPECT_EQ(view->PlayMode(), pmCompose);
    EXPECT_TRUE(view->Lanes().IsEmpty());
    EXPECT_EQ(messageEnds, 2);
    // The program shows again.
    EXPECT_EQ(view->FrameBitmap().Pixel(10, 10), shop.made[3]->Color);
}

TEST_F(OverlayFixture, QuickTextRunsOnceOverTheScreenThenEnds)
{
    PlayProgram();
    view->ShowText(QStringLiteral("Hi"), 0xFFFFFFFF, &form, 12);
    EXPECT_EQ(view->PlayMode(), pmQuickText);
    EXPECT_TRUE(view->MessageActive());
    EXPECT_TRUE(view->QuickTextRegion().QuickText);
    EXPECT_EQ(view->QuickTextRegion().Rect, (TRect{0, 0, 160, 80}));
    ASSERT_NE(view->QuickTextRegion().CurrentPlayer(), nullptr);
    bool lit = false;
    int ticks = 0;
    while (view->PlayMode() == pmQuickText && ticks < 5000) {
        Ticks(1);
        ++ticks;
        for (int x = 0; x < 160 && !lit; ++x)
            for (int y = 0; y < 80 && !lit; ++y)
                lit = view->FrameBitmap().Pixel(x, y) != clBlack32;
    }
    EXPECT_TRUE(lit);
    EXPECT_LT(ticks, 5000);
    EXPECT_EQ(view->PlayMode(), pmCompose);
    EXPECT_FALSE(view->MessageActive());
    EXPECT_EQ(messageEnds, 1);
    EXPECT_EQ(view->QuickTextRegion().Count(), 0);
    Ticks(2);
    EXPECT_EQ(messageEnds, 1);

    // A second quick text plays again on the same region.
    view->ShowText(QStringLiteral("Again"), 0xFFFF0000, &form, 12);
    EXPECT_EQ(view->PlayMode(), pmQuickText);
    ASSERT_NE(view->QuickTextRegion().CurrentPlayer(), nullptr);
}

TEST_F(OverlayFixture, ExternalFileStartsTakesStepsAndLevelsAndEnds)
{
    TTestVideo clip;
    clip.Path = home.File("ext.mkv");
    clip.Frames = 20;
    ASSERT_EQ(WriteTestVideo(clip), "");
    PlayProgram();

    // Nothing plays: a negative step does nothing, levels go nowhere.
    view->PlayExternal(clip.Path, &form, -1);
    view->SetLevels({100});
    EXPECT_FALSE(view->ExternalActive());
    EXPECT_EQ(view->PlayMode(), pmCompose);
    view->SetTrigger(QStringLiteral("t.mkv"), 90);  // no player yet: kept for nothing

    view->PlayExternal(clip.Path, &form, 3);
    ASSERT_TRUE(view->ExternalActive());
    EXPECT_EQ(view->PlayMode(), pmExternal);
    EXPECT_TRUE(view->FrameTimerActive());
    EXPECT_TRUE(view->PlayRegions()[0]->Paused());
    auto* dec = dynamic_cast<TRegionDec*>(view->ExternalRegion().DecoderPlayer());
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(dec->FileName, clip.Path);
    EXPECT_EQ(dec->Step, 3);
    Ticks(2);
    EXPECT_EQ(ReadTestIndex(view->FrameBitmap(), 160 / 128, 1), 3);

    view->SetTrigger(QStringLiteral("t.mkv"), 90);
    view->SetLevels({60, 10});
    EXPECT_EQ(dec->TriggerFile, "t.mkv");
    EXPECT_EQ(dec->Threshold, 90);
    EXPECT_EQ(dec->Levels, (std::vector<int32_t>{60, 10}));
    view->PlayExternal(clip.Path, &form, 5);
    EXPECT_EQ(dec->Step, 5);

    view->PlayExternal(clip.Path, &form, -1);
    EXPECT_FALSE(view->ExternalActive());
    EXPECT_EQ(view->PlayMode(), pmCompose);
    EXPECT_FALSE(view->PlayRegions()[0]->Paused());
    EXPECT_FALSE(dec->Decoder.Opened());
    view->SetLevels({1});
    EXPECT_EQ(dec->Levels, (std::vector<int32_t>{60, 10}));
}

TEST_F(OverlayFixture, StopAndDeactivateSilenceTheOverlaySound)
{
    QFile mp3(Weixin("mp3/0.mp3"));
    ASSERT_TRUE(mp3.open(QIODevice::WriteOnly));
    mp3.write("abc");
    mp3.close();
    PlayProgram();
    TBitmap32 picture(4, 4);
    view->ShowOverlay(&picture, TextRec("x", 1), 16, 5);
    EXPECT_EQ(sound, (Log{"load 3 loop", "play"}));
    sound.clear();
    view->SetActive(false);
    EXPECT_EQ(sound, (Log{"stop", "free"}));
    sound.clear();
    view->StopPlay();
    EXPECT_EQ(sound, (Log{"stop", "free"}));
}
