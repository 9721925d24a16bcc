/*
 * Checks the items a display window can hold: movies, pictures, text, clock and camera. Most tests
 * create an item directly or by its kind number, feed it a block of bytes built field by field or
 * a changed record, and then read back its record, length, name or saved bytes. Windows supply the
 * rectangles that items draw in, and a scripted decoder and random source stand in for real video
 * and chance. The random source is installed globally, so the test that replaces it has to put it
 * back.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <functional>

#include "BlockBuilder.h"
#include "Effect.h"
#include "Injectables.h"
#include "LEDDisplay.h"
#include "LEDText.h"
#include "TestSupport.h"

namespace {

// Wraps the block, loads it into a new item of the given kind and requires that the whole stream
// is consumed. The kind comes from the caller, not from the stream. The result is null if the item
// is not a T.
template <typename T>
std::shared_ptr<T> LoadItem(uint8_t kind, const BlockBuilder& block)
{
    ILEDDrawPtr item = CreateDisplayByKind(kind);
    TMemoryStream m;
    BlockBuilder().Block(block).To(m);
    Supports<IStreamPersist>(item)->LoadFromStream(m);
    EXPECT_EQ(m.Remaining(), 0);
    return std::dynamic_pointer_cast<T>(item);
}

std::vector<uint8_t> Saved(const ILEDDrawPtr& item)
{
    TMemoryStream m;
    Supports<IStreamPersist>(item)->SaveToStream(m);
    return StreamBytes(m);
}

// The part of the block that kinds 1 and 5 have in common; kind 5 appends selection, file length
// and frame rate. The order of the calls is the stored order and the values differ from each
// other, so swapped fields show up.
BlockBuilder MovieBlock(const QString& name, const QString& file)
{
    return BlockBuilder()
        .Str(name).Str(file)
        .I32(7).F32(1.5f).I32(-1).I32(2).I32(3)  // reserved 1 to 5
        .Rect(1, 2, 3, 4)                        // crop insets
        .I32(5).I32(6).I32(8).I32(9)             // start, end, play count, reserved 6
        .U8(1);                                  // reserved flag
}

// Changes only the rectangle of the window's record, so the other settings keep their defaults.
// Sides are given as left, top, right, bottom.
std::shared_ptr<TLEDWindow> WindowAt(TRect rect)
{
    auto w = std::make_shared<TLEDWindow>();
    TWindowRec r = w->GetWindowRec();
    r.Rect = rect;
    w->StoreWindowRec(r);
    return w;
}

// A decoder that serves a plain picture per frame and remembers what it was asked.
class FakeDecoder : public IFrameDecoder {
public:
    bool Open(const QString& fileName) override
    {
        ++opens;
        // Stores and returns the result in one step, so a failed open also clears an earlier
        // success. Only names ending in .avi are accepted.
        return opened = fileName.endsWith(".avi");
    }
    int opens = 0;
    bool Opened() const override { return opened; }
    // The same count is reported even when nothing is open, so a length of 0 for an unopened movie
    // has to come from the item.
    int32_t FrameCount() const override { return 75; }
    // The returned picture belongs to the decoder and is reused by the next call, so it must not
    // be freed or kept beyond the decoder's life.
    const TBitmap32* DecodeFrame(int32_t index) override
    {
        lastFrame = index;
        picture.SetSize(4, 4);
        picture.Clear(0xFF00FF00);
        return &picture;
    }
    bool opened = false;
    int32_t lastFrame = -1;
    TBitmap32 picture;
};

// Hands out a scripted sequence of values and counts the calls.
class ScriptedRandom : public IRandomSource {
public:
    // The list must not be empty, because Next takes the call count modulo its size.
    explicit ScriptedRandom(std::vector<int32_t> values) : m_values(std::move(values)) {}
    int32_t Next(int32_t range) override
    {
        ranges.push_back(range);
        // After the last value the script starts again. The requested range is only recorded, not
        // applied, so the script itself has to hold fitting values.
        return m_values[calls++ % m_values.size()];
    }
    size_t calls = 0;
    std::vector<int32_t> ranges;

private:
    std::vector<int32_t> m_values;
};

}  // namespace

TEST(ContentItems, FactoryKindsNamesAndDefaults)
{
    struct Case { uint8_t kind; QString name; TRect rect; };
    const TRect r200{0, 0, 200, 200};
    // Kinds 2 and 3 are the ones that start without a name and with an empty rectangle.
    for (const auto& c : {Case{1, QStringLiteral("视频窗口"), r200}, Case{2, "", TRect{}}, Case{3, "", TRect{}},
                          Case{4, QStringLiteral("字"), r200}, Case{5, QStringLiteral("视频窗口"), r200},
                          Case{6, QStringLiteral("网络摄像头"), r200}, Case{7, QStringLiteral("文本"), r200},
                          Case{8, QStringLiteral("时间"), r200}}) {
        ILEDDrawPtr item = CreateDisplayByKind(c.kind);
        ASSERT_TRUE(item) << int(c.kind);
        EXPECT_EQ(Supports<IDisplayKind>(item)->GetKind(), c.kind);
        EXPECT_EQ(item->GetLevel(), 4);
        EXPECT_EQ(item->GetName(), c.name) << int(c.kind);
        EXPECT_EQ(NodeObject<TCustomDisplay>(item)->DisplayRect, c.rect) << int(c.kind);
        EXPECT_EQ(item->GetLength(), 0);
    }
    // Valid kinds run from 1 to 8; the numbers on either side give a null item instead of an
    // error.
    EXPECT_FALSE(CreateDisplayByKind(0));
    EXPECT_FALSE(CreateDisplayByKind(9));

    TDisplayBmpRec bmp = Supports<IBitmapDisplay>(CreateDisplayByKind(3))->GetDisplayRec();
    EXPECT_EQ(bmp.EnterEffect, -1);
    EXPECT_EQ(bmp.EnterBeats, 100);
    EXPECT_EQ(bmp.ExitBeats, 100);
    EXPECT_EQ(bmp.Speed, 25);
    auto font = std::make_shared<TLEDFont>();
    EXPECT_EQ(font->FontName, QStringLiteral("宋体"));
    EXPECT_EQ(font->Color, 0xFFFF0000u);
    EXPECT_TRUE(font->Transparent);
    EXPECT_EQ(font->Speed, 25);
    EXPECT_EQ(font->Extra, 100);
}

TEST(ContentItems, EachKindsBlockRoundTripsByteForByte)
{
    // check runs between loading and saving, so it may only read: a change it made would end up in
    // the bytes compared afterwards.
    struct Case {
        uint8_t kind;
        BlockBuilder block;
        std::function<void(const ILEDDrawPtr&)> check;
    };
    const std::vector<Case> cases = {
        {1, MovieBlock("m.avi", "/x/m.avi"),
         [](const ILEDDrawPtr& i) {
             auto r = Supports<IMovieDisplay>(i)->GetDisplayRec();
             EXPECT_EQ(r.Name, "m.avi");
             EXPECT_EQ(r.FileName, "/x/m.avi");
             EXPECT_EQ(r.Reserved2, 1.5f);
             EXPECT_EQ(r.CropInsets, (TRect{1, 2, 3, 4}));
             EXPECT_EQ(r.PlayCount, 8);
             EXPECT_EQ(r.FrameRate, 0);  // not stored for this kind
             EXPECT_EQ(i->GetLength(), 0);  // no decoder here
         }},
        {5, BlockBuilder(MovieBlock("clip.mp4", "C:\\media\\clip.mp4")).U8(1).I32(120).I32(30),
         [](const ILEDDrawPtr& i) {
             auto r = Supports<IMovieDisplay>(i)->GetDisplayRec();
             EXPECT_EQ(r.Name, "clip.mp4");  // bare name of a Windows path
             EXPECT_EQ(r.FileName, "C:\\media\\clip.mp4");
             EXPECT_TRUE(i->GetSelected());
             EXPECT_EQ(r.FileLength, 120);
             EXPECT_EQ(r.FrameRate, 30);
         }},
        {2, BlockBuilder().Str("f.swf").Str("D:\\swf\\f.swf").I32(4).U8(1),
         [](const ILEDDrawPtr& i) {
             auto r = Supports<ISWFDisplay>(i)->GetDisplayRec();
             EXPECT_EQ(r.Reserved1, 4);
             EXPECT_TRUE(i->GetSelected());
         }},
        {3,
         BlockBuilder().Str("p.png").Str("/pics/p.png")
             .I32(200).I32(100).I32(1)   // width, height, fit
             .I32(5).I32(30).I32(0).I32(10).I32(-1).I32(20)  // enter, hold, exit
             .U8(1).I32(50),             // invert, speed
         [](const ILEDDrawPtr& i) {
             // A plain pointer into the item, valid while the caller's shared pointer holds it.
             auto* b = NodeObject<TLEDDisplayBitmap>(i);
             EXPECT_TRUE(b->EnterOn());
             EXPECT_TRUE(b->ExitOn());
             // 30 beats of entry, 10 of hold and 20 of exit. Effects 5 and -1 both switch their
             // phase on; 0 would switch it off and take its beats out of the sum.
             EXPECT_EQ(i->GetLength(), 60);
             EXPECT_EQ(b->GetDisplayRec().Speed, 50);
         }},
        {4,
         BlockBuilder().Str(QStringLiteral("字")).Str("")
             .I32(12).U32(0xFF00FF00).U32(0x11223344).Str(QStringLiteral("黑体")).U8(3)
             .Str("Hello\r\nWorld").I32(2).U8(1).U8(0).I32(40).I32(7),
         [](const ILEDDrawPtr& i) {
             auto* f = NodeObject<TLEDFont>(i);
             EXPECT_EQ(f->FontSize, 12);
             EXPECT_EQ(f->BackColor, 0x11223344u);
             EXPECT_EQ(f->FontStyle, 3);
             EXPECT_EQ(f->Direction, 2);
             EXPECT_TRUE(f->Reverse);
             EXPECT_FALSE(f->Transparent);
             EXPECT_EQ(f->Extra, 7);
         }},
        {6, BlockBuilder().Str("cam").Str("127.0.0.1").Str("admin").Str("secret").I32(1),
         [](const ILEDDrawPtr& i) {
             auto* c = NodeObject<TLEDHKNetCamera>(i);
             EXPECT_EQ(c->Address, "127.0.0.1");
             EXPECT_EQ(c->Password, "secret");
             EXPECT_EQ(c->StreamType, 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        auto item = LoadItem<ILEDDraw>(c.kind, c.block);
        c.check(item);
        // Loading was given the block alone, while saving also writes the kind, so the expected
        // bytes are built as an entry.
        EXPECT_EQ(Saved(item), BlockBuilder().Entry(c.kind, c.block).bytes);
    }
}

TEST(ContentItems, ShortBlocksKeepDefaultsAndNamesFollowFiles)
{
    // A picture block written before the speed existed.
    auto pic = LoadItem<TLEDDisplayBitmap>(
        3, BlockBuilder().Str("old name").Str("/a/b/new.jpg").I32(0).I32(0).I32(0).I32(0).I32(10).I32(0).I32(5)
               .I32(0).I32(10).U8(0));
    TDisplayBmpRec r = pic->GetDisplayRec();
    EXPECT_EQ(r.Speed, 25);
    EXPECT_EQ(r.Name, "new.jpg");  // the bare file name wins over the stored name
    EXPECT_FALSE(pic->EnterOn());
    EXPECT_FALSE(pic->ExitOn());
    // Both effects are 0, so the stored 10 beats of entry and exit do not count and only the 5 of
    // the hold remain.
    EXPECT_EQ(pic->GetLength(), 5);

    // The block ends after the direction, so the reverse and transparent flags, the speed and the
    // last number are absent and keep their defaults.
    auto font = LoadItem<TLEDFont>(4, BlockBuilder().Str("a").Str("").I32(9).U32(1).U32(2).Str("x").U8(0)
                                          .Str("t").I32(1));
    EXPECT_EQ(font->Direction, 1);
    EXPECT_TRUE(font->Transparent);
    EXPECT_EQ(font->Speed, 25);
    EXPECT_EQ(font->Extra, 100);

    auto swf = LoadItem<TLEDDisplaySWF>(2, BlockBuilder().Str("shown").Str("/s/real.swf"));
    EXPECT_EQ(swf->GetName(), "real.swf");
    // An empty name is refused and leaves the previous file in place.
    EXPECT_FALSE(swf->SetFileName(""));
    EXPECT_EQ(swf->GetDisplayRec().FileName, "/s/real.swf");

    // Only the part shared with kind 1 is stored here; the missing tail leaves length and frame
    // rate at 0.
    auto movie = LoadItem<TLEDVLCDisplayMovie>(5, MovieBlock("v", ""));
    EXPECT_EQ(movie->GetDisplayRec().FrameRate, 0);
    EXPECT_EQ(movie->GetDisplayRec().FileLength, 0);
}

TEST(ContentItems, ValidityFollowsFilesAndText)
{
    TempHome home;
    QString existing = home.File("a.png");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // An empty file is enough, because validity depends on the file's existence and not on its
    // content.
    f.close();

    auto bmp = std::make_shared<TLEDDisplayBitmap>();
    EXPECT_FALSE(bmp->IsValid());
    EXPECT_FALSE(bmp->SetFileName(""));
    // Setting a name succeeds for a missing file too; only IsValid looks at the disk.
    EXPECT_TRUE(bmp->SetFileName(home.File("missing.png")));
    EXPECT_FALSE(bmp->IsValid());
    EXPECT_TRUE(bmp->SetFileName(existing));
    EXPECT_TRUE(bmp->IsValid());
    EXPECT_EQ(bmp->GetName(), "a.png");

    auto vlc = std::make_shared<TLEDVLCDisplayMovie>();
    // A file with the same bare name exists in the temporary home, but the full path decides.
    vlc->SetFileName("C:\\x\\a.png");
    EXPECT_FALSE(vlc->IsValid());
    vlc->SetFileName(existing);
    EXPECT_TRUE(vlc->IsValid());

    auto font = std::make_shared<TLEDFont>();
    EXPECT_FALSE(font->IsValid());
    font->Text = "x";
    EXPECT_TRUE(font->IsValid());
    EXPECT_TRUE(std::make_shared<TLEDDisplayMovie>()->IsValid());  // also without a file
    EXPECT_TRUE(std::make_shared<TLEDHKNetCamera>()->IsValid());
}

TEST(ContentItems, OwnerWindowsGiveRectanglesAndSizes)
{
    auto window = WindowAt({40, 30, 240, 130});
    auto pic = std::make_shared<TLEDDisplayBitmap>();
    auto vlc = std::make_shared<TLEDVLCDisplayMovie>();
    window->AddContent(pic);
    window->AddContent(vlc);
    window->SetWindowRec(window->GetWindowRec());
    EXPECT_EQ(pic->DisplayRect, (TRect{40, 30, 240, 130}));
    // 240 - 40 and 130 - 30: the picture's size follows the window's rectangle.
    EXPECT_EQ(pic->GetDisplayRec().Width, 200);
    EXPECT_EQ(pic->GetDisplayRec().Height, 100);
    EXPECT_EQ(pic->Owner(), window);
    EXPECT_EQ(vlc->DisplayRect, (TRect{0, 0, 200, 200}));  // a libVLC item keeps no owner
    EXPECT_EQ(vlc->Owner(), nullptr);

    // Removal hands the item a null owner: it forgets the window and keeps its rectangle.
    window->RemoveContent(pic);
    EXPECT_EQ(pic->Owner(), nullptr);
    EXPECT_EQ(pic->DisplayRect, (TRect{40, 30, 240, 130}));

    // Picture settings reach the window's length at once.
    window->AddContent(pic);
    TDisplayBmpRec r = pic->GetDisplayRec();
    // With both effects at 0 their default 100 beats each drop out, so the window's length is the
    // hold alone, 33 and not 233.
    r.EnterEffect = 0;
    r.ExitEffect = 0;
    r.HoldBeats = 33;
    pic->SetOwnerWindow(window);
    pic->SetDisplayRec(r);
    EXPECT_EQ(window->GetLength(), 33);
}

// Window rectangles come from the program file and may hold any sides; the items' sizes wrap
// like the stored values instead of overflowing.
TEST(ContentItems, WindowsAtTheEndsOfTheIntRangeLoadTheirItems)
{
    // The width is 2147483647 + 2147483648 = 4294967295, which wraps to -1 in 32 bits; the height
    // is a plain 10.
    auto window = WindowAt({INT32_MIN, -5, INT32_MAX, 5});
    window->AddContent(std::make_shared<TLEDDisplayBitmap>());
    window->AddContent(CreateDisplayByKind(8));
    TMemoryStream m;
    window->SaveToStream(m);
    m.SetPosition(4);  // the reader of the tag
    auto loaded = std::make_shared<TLEDWindow>();
    loaded->LoadFromStream(m);
    ASSERT_EQ(loaded->GetContentCount(), 2);
    auto pic = std::dynamic_pointer_cast<TLEDDisplayBitmap>(loaded->GetContents()->Get(0));
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->GetDisplayRec().Width, -1);
    EXPECT_EQ(pic->GetDisplayRec().Height, 10);
    auto* clock = NodeObject<TLEDTime>(loaded->GetContents()->Get(1));
    ASSERT_TRUE(clock);
    EXPECT_EQ(clock->W, -1);
    EXPECT_EQ(clock->H, 10);
}

TEST(ContentItems, SelectionStateAndRenaming)
{
    // Kinds 1 and 3 ignore the selection, the others listed here remember it. After renumbering, a
    // new item has the same name its kind gets from the factory.
    struct Case { uint8_t kind; bool keepsSelection; QString renamed; };
    for (const auto& c : {Case{1, false, QStringLiteral("视频窗口")}, Case{2, true, ""}, Case{3, false, ""},
                          Case{4, true, QStringLiteral("字")}, Case{5, true, QStringLiteral("视频窗口")},
                          Case{6, true, QStringLiteral("网络摄像头")}}) {
        ILEDDrawPtr item = CreateDisplayByKind(c.kind);
        item->SetSelected(true);
        EXPECT_EQ(item->GetSelected(), c.keepsSelection) << int(c.kind);
        item->RenumberNames();
        EXPECT_EQ(item->GetName(), c.renamed) << int(c.kind);
    }
    auto movie = std::make_shared<TLEDDisplayMovie>();
    movie->SetState(4);
    EXPECT_EQ(movie->State(), 4);
    auto cam = std::make_shared<TLEDHKNetCamera>();
    cam->SetActive(true);
    EXPECT_TRUE(cam->Active);
}

TEST(ContentItems, DecoderMovieDrawsCroppedFramesInsideItsRectangle)
{
    auto owned = std::make_unique<FakeDecoder>();
    // The address is taken before the movie receives ownership, so the test can still see what the
    // decoder was asked. It is valid as long as the movie lives.
    FakeDecoder* decoder = owned.get();
    auto movie = std::make_shared<TLEDDisplayMovie>(std::move(owned));
    EXPECT_FALSE(movie->SetFileName("/v/none.mp4"));
    EXPECT_EQ(movie->GetLength(), 0);
    EXPECT_TRUE(movie->SetFileName("/v/clip.avi"));
    EXPECT_EQ(movie->GetLength(), 75);
    EXPECT_EQ(movie->GetName(), "clip.avi");

    TDisplayMovieRec r = movie->GetDisplayRec();
    r.CropInsets = {2, 1, 2, 1};
    movie->SetDisplayRec(r);
    // The rectangle is 8 x 6 pixels. Insets of 2 at the sides and 1 above and below leave x 6 to 9
    // and y 5 to 8, which is 4 x 4, the size of the decoder's picture. The pixels checked below
    // sit on both sides of those borders.
    movie->SetOwnerWindow(WindowAt({4, 4, 12, 10}));
    TBitmap32 frame(16, 16);
    movie->GoToFrame(frame, 9);
    EXPECT_EQ(decoder->lastFrame, 9);
    EXPECT_EQ(frame.Pixel(5, 5), 0u);           // inside the insets
    EXPECT_EQ(frame.Pixel(6, 5), 0xFF00FF00u);  // drawn area starts at left + 2, top + 1
    EXPECT_EQ(frame.Pixel(9, 8), 0xFF00FF00u);
    EXPECT_EQ(frame.Pixel(10, 8), 0u);
    EXPECT_EQ(frame.Pixel(9, 9), 0u);
}

TEST(ContentItems, LoadingADecoderMovieOpensItsFileOnFirstUse)
{
    // A program file is read on the main thread at start-up: a video named by a FIFO or a
    // network address held it there for ever. The file is opened when the item is first used.
    std::vector<FakeDecoder*> decoders;
    // Notes each decoder's address before handing ownership on, so index 0 is the saved movie's
    // decoder and index 1 the loaded one's.
    const auto decoder = [&] {
        auto d = std::make_unique<FakeDecoder>();
        decoders.push_back(d.get());
        return d;
    };
    auto movie = std::make_shared<TLEDDisplayMovie>(decoder());
    ASSERT_TRUE(movie->SetFileName("/v/clip.avi"));
    TMemoryStream stored;
    movie->SaveToStream(stored);
    stored.SetPosition(4);
    auto loaded = std::make_shared<TLEDDisplayMovie>(decoder());
    ASSERT_EQ(decoders.size(), 2u);
    loaded->LoadFromStream(stored);
    // Loading and then reading name and record must not touch the file.
    EXPECT_EQ(decoders[1]->opens, 0);
    EXPECT_EQ(loaded->GetName(), "clip.avi");
    EXPECT_EQ(loaded->GetDisplayRec().FileName, "/v/clip.avi");
    // Asking for the length is the first use and opens the file. Asking for the decoder afterwards
    // does not open it again, so the count stays at 1.
    EXPECT_EQ(loaded->GetLength(), 75);
    EXPECT_EQ(loaded->Decoder(), decoders[1]);
    EXPECT_EQ(decoders[1]->opens, 1);
}

TEST(ContentItems, DecoderMovieWithFarInsetsDrawsNothing)
{
    auto movie = std::make_shared<TLEDDisplayMovie>(std::make_unique<FakeDecoder>());
    ASSERT_TRUE(movie->SetFileName("/v/clip.avi"));
    TDisplayMovieRec r = movie->GetDisplayRec();
    // Subtracting such an inset moves the right edge to 16 + 2147483648 = 2147483664, beyond 32
    // bits. The movie has to cope with that and leave all 256 pixels untouched.
    r.CropInsets = {INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN};
    movie->SetDisplayRec(r);
    movie->SetOwnerWindow(WindowAt({0, 0, 16, 16}));
    TBitmap32 frame(16, 16);
    movie->GoToFrame(frame, 0);
    EXPECT_EQ(std::count(frame.Bits(), frame.Bits() + 16 * 16, 0u), 16 * 16);
}

TEST(ContentItems, PicturePhasesDrawThroughTheLentEngine)
{
    // The first entry gets 6 and the second 20. Since the effect number is one more than the
    // value, the checks below expect 7 and 21.
    auto random = std::make_shared<ScriptedRandom>(std::vector<int32_t>{6, 20});
    glimora::SetRandomSource(random);
    TBitmapEffect engine;
    engine.SetSize(8, 8);
    engine.SetStepIncrement(1);
    TBitmap32 picture(8, 8);
    picture.Clear(0xFF102030);
    engine.SetPicture(picture);

    auto pic = std::make_shared<TLEDDisplayBitmap>();
    TDisplayBmpRec r = pic->GetDisplayRec();
    r.EnterEffect = -1;
    r.EnterBeats = 4;
    r.HoldBeats = 3;
    r.ExitEffect = 0;
    pic->SetDisplayRec(r);
    // 4 beats of entry and 3 of hold; the exit is off and its default 100 beats are left out.
    EXPECT_EQ(pic->GetLength(), 7);

    TBitmap32 target(8, 8);
    pic->GoToFrame(target, 0);  // nothing attached yet: nothing drawn
    EXPECT_EQ(target.Pixel(0, 0), 0u);
    // Without an engine the generator is not asked either, so no scripted value is used up.
    EXPECT_EQ(random->calls, 0u);

    pic->AttachEffect(&engine);
    pic->GoToFrame(target, 0);
    EXPECT_EQ(engine.EffectIndex(), 7);  // 1 + the generator's value, over all 46 effects
    EXPECT_EQ(random->ranges, std::vector<int32_t>{46});
    EXPECT_EQ(engine.Steps(), 4);
    pic->GoToFrame(target, 4);  // still the entry phase
    // The effect is drawn once when the entry begins; asking again inside the same phase would
    // change it halfway through.
    EXPECT_EQ(random->calls, 1u);
    pic->GoToFrame(target, 5);  // hold frame 1
    // The hold shows the picture itself, with effect 0 and its own 3 steps in place of the entry's
    // 4.
    EXPECT_EQ(engine.EffectIndex(), 0);
    EXPECT_EQ(engine.Steps(), 3);
    EXPECT_EQ(target.Pixel(3, 3), 0xFF102030u);

    // Every start by a player runs the entry again with the next value of the same generator.
    pic->AttachEffect(&engine);
    pic->GoToFrame(target, 1);
    EXPECT_EQ(engine.EffectIndex(), 21);

    // Without an exit phase the frames after the hold leave the target alone.
    target.Clear(0xFFABCDEF);
    pic->GoToFrame(target, 8);
    EXPECT_EQ(target.Pixel(0, 0), 0xFFABCDEFu);

    // Inverted pictures are drawn with every bit complemented.
    r.Invert = 1;
    // Switching the entry off makes frame 1 part of the hold, where the whole picture is visible
    // and no random effect decides what pixel (2, 2) shows. The complement includes alpha:
    // 0xFF102030 becomes 0x00EFDFCF.
    r.EnterEffect = 0;
    pic->SetDisplayRec(r);
    pic->AttachEffect(&engine);
    pic->GoToFrame(target, 1);
    EXPECT_EQ(target.Pixel(2, 2), ~0xFF102030u);
    // Removes the scripted source so that later tests do not draw from it. The checks above are
    // all EXPECT, which do not leave the test early, so this point is reached even after a
    // failure.
    glimora::SetRandomSource(nullptr);
}
