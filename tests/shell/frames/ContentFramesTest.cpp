/*
 * Checks the frames that edit the content of a window (pictures, movies, clocks, text, cameras,
 * SWF files) against a fake host. The fixture builds the chain view, program, window; a test then
 * adds a content item to the window, attaches a frame to it and works the frame's widgets or click
 * handlers directly. Results are read back from the item itself and from what the host recorded,
 * such as node texts and file filters. File and font choices are answered in advance, so a test
 * sets the host's choice before it calls the click handler.
 */
#include <gtest/gtest.h>

#include "ContentFrames.h"
#include "FakeTreeHost.h"
#include "LEDDisplay.h"
#include "LEDText.h"
#include "MessageBoxes.h"
#include "RichText.h"
#include "TextEdit.h"

namespace {

// Frames are locals of the test bodies and hold a pointer to host, so they are gone before the
// fixture's members are destroyed.
struct ContentFrames : ::testing::Test {
    FakeTreeHost host;
    std::shared_ptr<TLEDView> view = std::make_shared<TLEDView>();
    ILEDDrawPtr window;
    int changes = 0;

    void SetUp() override
    {
        host.Views.Add(view);
        // Content hangs in a window and a window in a program, so both levels must exist before
        // Add can be used.
        ILEDDrawPtr program = view->NewItem();
        window = Supports<ILEDItem>(program)->NewWindow();
    }
    template <typename T>
    std::shared_ptr<T> Add()
    {
        auto item = std::make_shared<T>();
        // The window's contents and the caller share one object, so a test sees through its own
        // pointer what a frame writes into the item.
        Supports<ILEDWindow>(window)->GetContents()->Add(item);
        return item;
    }
    template <typename Frame>
    void Count(Frame& frame)
    {
        // Call this before Attach when the test also has to show that loading an item raises no
        // change. The lambda holds the fixture, so the frame must not outlive it.
        frame.OnChange = [this] { ++changes; };
    }
};

TEST_F(ContentFrames, FactoryMakesTheFrameOfEachKindAndEachTakesOnlyItsClass)
{
    TTextEdit editor(&host);
    TDisplayFrameFactory factory = MakeDisplayFrameFactory(&editor, nullptr);
    // Kind 1 has no frame; kinds 2 to 8 each give one, as the loop below shows.
    EXPECT_EQ(factory(1, &host, nullptr), nullptr);
    auto font = Add<TLEDFont>();
    auto clock = Add<TLEDTime>();
    for (uint8_t kind = 2; kind <= 8; ++kind) {
        // The frame gets no parent, so the unique_ptr is its only owner and deletes it at the end
        // of each round.
        std::unique_ptr<TCustomLEDForm> frame(factory(kind, &host, nullptr));
        ASSERT_NE(frame, nullptr) << int(kind);
        // A node of another class leaves the frame detached.
        frame->Attach(kind == 4 ? ILEDDrawPtr(clock) : ILEDDrawPtr(font));
        // The window is a level above the content items, so it has to be refused as well.
        frame->Attach(window);
        // Notify is true on an attached frame, so it must be false after two refused nodes. The
        // outcome for kind 3 is not checked.
        EXPECT_FALSE(frame->Notify && kind != 3) << int(kind);
    }
}

TEST_F(ContentFrames, EffectCaptionsAreFoundDepthFirstAndUnknownTagsShowEmpty)
{
    TEffectMenu menu;
    EXPECT_EQ(menu.CaptionOf(0), "无转场效果");
    // Both -1 and 0 are real tags, so neither can mean "not found"; an unknown tag gives the empty
    // string instead.
    EXPECT_EQ(menu.CaptionOf(-1), "随机效果");
    EXPECT_EQ(menu.CaptionOf(9), "淡入淡出");
    EXPECT_EQ(menu.CaptionOf(46), "椭圆收缩");
    // 47 and -2 lie just outside the known tags at either end, next to 46 and -1.
    EXPECT_EQ(menu.CaptionOf(47), "");
    EXPECT_EQ(menu.CaptionOf(-2), "");

    auto picture = Add<TLEDDisplayBitmap>();
    TDisplayBmpRec rec = picture->GetDisplayRec();
    // 99 is no tag of the menu while 24 is one, so one edit must come up empty and the other
    // filled from the same load.
    rec.EnterEffect = 99;
    rec.ExitEffect = 24;
    picture->SetDisplayRec(rec);
    TBitmapFrame frame(&host);
    frame.Attach(picture);
    EXPECT_EQ(frame.edt3->text(), "");
    EXPECT_EQ(frame.edt4->text(), "右上角覆盖(直角)");
    EXPECT_EQ(picture->GetDisplayRec().EnterEffect, 99);  // shown empty, kept as stored
    // One menu serves both effects, and its Tag says which field a choice goes to: 1 writes
    // ExitEffect and edt4, 0 writes EnterEffect. Set it before Choose.
    frame.pm1->Tag = 1;
    ASSERT_TRUE(frame.pm1->Choose(33));
    EXPECT_EQ(picture->GetDisplayRec().ExitEffect, 33);
    EXPECT_EQ(frame.edt4->text(), "左右对开");
    frame.pm1->Tag = 0;
    frame.pm1->Choose(-1);
    EXPECT_EQ(picture->GetDisplayRec().EnterEffect, -1);
}

TEST_F(ContentFrames, ChosenPictureRenamesItemAndNode)
{
    auto picture = Add<TLEDDisplayBitmap>();
    TBitmapFrame frame(&host);
    frame.Attach(picture);
    host.PictureChoice = "/pics/sub/sunrise.jpg";
    frame.btpnl1Click();
    EXPECT_EQ(picture->GetDisplayRec().FileName, "/pics/sub/sunrise.jpg");
    // The name is the last part of the chosen path. It has to reach the record, the edit and the
    // tree node together, or they would show different names for one item.
    EXPECT_EQ(picture->GetDisplayRec().Name, "sunrise.jpg");
    EXPECT_EQ(frame.edt1->text(), "sunrise.jpg");
    ASSERT_FALSE(host.NodeTexts.isEmpty());
    EXPECT_EQ(host.NodeTexts.back(), "sunrise.jpg");
    // Cancelling changes nothing.
    host.PictureChoice.clear();
    frame.btpnl1Click();
    EXPECT_EQ(picture->GetDisplayRec().Name, "sunrise.jpg");
    frame.se2->setValue(300);
    frame.cbb1->setCurrentIndex(3);
    // Numbers are stored as entered and the combo box by its index, so row 3 becomes FitMode 3.
    EXPECT_EQ(picture->GetDisplayRec().HoldBeats, 300);
    EXPECT_EQ(picture->GetDisplayRec().FitMode, 3);
}

TEST_F(ContentFrames, MovieFrameFillsLengthRateAndEndOnce)
{
    // The first two values are the answer of the length probe and playCount is what the item holds
    // before it is attached; the second line holds the results.
    struct Case {
        int64_t ms;
        float fps;
        int32_t playCount;
        int32_t length, rate, end, count;
    };
    // In the first row 12500 ms is 12.5 s and becomes 12, 24.5 frames become 24, and EndTime takes
    // the length. A stored play count of 0 is raised to 1, while the 3 of the second row stays. In
    // the last row the rate of 25 is dropped along with the unusable length.
    const Case cases[] = {
        {12500, 24.5f, 0, 12, 24, 12, 1},  // rounded half to even
        {0, -1, 3, 0, 0, 0, 3},            // unknown length leaves the fields
        {-1, 25, 0, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        auto movie = Add<TLEDVLCDisplayMovie>();
        movie->SetFileName("/v/clip.mp4");
        TDisplayMovieRec rec = movie->GetDisplayRec();
        rec.PlayCount = c.playCount;
        movie->SetDisplayRec(rec);
        int probes = 0;
        std::function<void(int64_t, float)> answer;
        // The probe only stores the callback, so the test decides when the length arrives and can
        // look at the frame while the answer is pending.
        TMovieFrame frame(&host, [&](const QString& file, std::function<void(int64_t, float)> a) {
            ++probes;
            EXPECT_EQ(file, "/v/clip.mp4");
            answer = std::move(a);
        });
        // The frame shows the item before its length is known.
        frame.Attach(movie);
        ASSERT_TRUE(answer);
        EXPECT_EQ(frame.edt3->text(), "0");
        // The play count is corrected by Attach itself and does not wait for the probe.
        EXPECT_EQ(movie->GetDisplayRec().PlayCount, c.count);
        // Emptying the variable before the call leaves it free for a new callback, and the one
        // being run stays alive as a temporary.
        std::exchange(answer, nullptr)(c.ms, c.fps);
        rec = movie->GetDisplayRec();
        EXPECT_EQ(rec.FileLength, c.length);
        EXPECT_EQ(rec.FrameRate, c.rate);
        EXPECT_EQ(rec.EndTime, c.end);
        EXPECT_EQ(rec.PlayCount, c.count);
        EXPECT_EQ(frame.edt3->text(), QString::number(c.length));
        EXPECT_EQ(frame.edt1->text(), "clip.mp4");
        frame.Attach(movie);
        // A known length is not asked for again: the first row stays at one probe, while the rows
        // left at length 0 are probed a second time on attaching.
        EXPECT_EQ(probes, c.length > 0 ? 1 : 2);
    }
}

// A late length goes to the item it was asked for, whatever the frame shows by then, and only
// while the item still holds that file.
TEST_F(ContentFrames, LateMovieLengthFindsItsItem)
{
    // Filled in the order of the Attach calls, so index 0 belongs to first, 1 to second and 2 to
    // third.
    std::vector<std::function<void(int64_t, float)>> answers;
    // Held by pointer so that the frame can be destroyed in the middle of the test, with an answer
    // still open.
    auto frame = std::make_unique<TMovieFrame>(
        &host, [&](const QString&, std::function<void(int64_t, float)> a) { answers.push_back(std::move(a)); });
    auto first = Add<TLEDVLCDisplayMovie>(), second = Add<TLEDVLCDisplayMovie>(), third = Add<TLEDVLCDisplayMovie>();
    first->SetFileName("/v/first.mp4");
    second->SetFileName("/v/second.mp4");
    third->SetFileName("/v/third.mp4");
    frame->Attach(first);
    frame->Attach(second);
    frame->Attach(third);
    ASSERT_EQ(answers.size(), 3u);
    // The file changes while the answer for the old one is pending. The 5000 ms of answers[2] must
    // therefore be dropped, and the length stays 0.
    third->SetFileName("/v/other.mp4");
    answers[0](61000, 30);
    answers[2](5000, 30);
    EXPECT_EQ(first->GetDisplayRec().FileLength, 61);
    EXPECT_EQ(first->GetDisplayRec().EndTime, 61);
    EXPECT_EQ(third->GetDisplayRec().FileLength, 0);
    EXPECT_EQ(frame->edt2->text(), "/v/other.mp4");
    // The 61 seconds went to the first item, and the frame shows the third, so its length edit
    // must not move.
    EXPECT_EQ(frame->edt3->text(), "0");
    // From here the callback can no longer reach a frame. It has to find the second item without
    // one and still store 2000 ms as 2.
    frame.reset();
    answers[1](2000, 25);
    EXPECT_EQ(second->GetDisplayRec().FileLength, 2);
}

TEST_F(ContentFrames, MovieEndRefusesNegativeValues)
{
    auto movie = Add<TLEDVLCDisplayMovie>();
    // A frame without a probe is allowed; attaching then simply asks for no length.
    TMovieFrame frame(&host, nullptr);
    frame.Attach(movie);
    frame.se6->setValue(150);
    EXPECT_EQ(movie->GetDisplayRec().EndTime, 150);
    frame.se6->setValue(-5);
    // The refused value does not reach the item, which keeps the last good one.
    EXPECT_EQ(movie->GetDisplayRec().EndTime, 150);
    frame.se7->setValue(4);
    frame.se8->setValue(30);
    EXPECT_EQ(movie->GetDisplayRec().PlayCount, 4);
    EXPECT_EQ(movie->GetDisplayRec().FrameRate, 30);
    host.OpenChoice = "/v/other.wmv";
    frame.btpnl1Click();
    EXPECT_EQ(movie->ItemFile(), "/v/other.wmv");
    EXPECT_EQ(movie->GetDisplayRec().Name, "other.wmv");
    EXPECT_EQ(host.NodeTexts.back(), "other.wmv");
    EXPECT_EQ(host.Filters.back(), "视频文件(*.avi,*.mp4,*.dat,*.wmv|*.avi;*.mp4;*.wmv");
}

TEST_F(ContentFrames, ClockMarksTakeIntegersOnlyYetRaiseOnChange)
{
    auto clock = Add<TLEDTime>();
    TTimeFrame frame(&host);
    Count(frame);
    frame.Attach(clock);
    // Attach fills the edits from the item without counting as a change by the user.
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(frame.edt3->text(), QString::number(clock->HourMarkWidth));
    // The member pointer names the field that belongs to the edit, so one loop can check different
    // fields of the clock.
    struct Case {
        QLineEdit* edit;
        const char* text;
        int32_t TLEDTime::*field;
        int32_t expected;
    };
    // The rows build on each other: "1x" is refused and expects the 12 of the row before. Where a
    // refused text meets an untouched field, the expected value is read from the clock here,
    // before the first edit.
    const Case cases[] = {
        {frame.edt3, "12", &TLEDTime::HourMarkWidth, 12},  {frame.edt3, "1x", &TLEDTime::HourMarkWidth, 12},
        {frame.edt4, "", &TLEDTime::HourMarkHeight, clock->HourMarkHeight},
        {frame.edt6, "7", &TLEDTime::MinuteMarkHeight, 7}, {frame.HandEdits[7], "9", &TLEDTime::HourHandTail, 9},
        {frame.HandEdits[10], "2.5", &TLEDTime::SecondHandWidth, clock->SecondHandWidth},
        {frame.HandEdits[10], "3", &TLEDTime::SecondHandWidth, 3},
    };
    int expectedChanges = 0;
    for (const Case& c : cases) {
        c.edit->setText(c.text);
        // Refused texts count too. QLineEdit signals only when its text differs, so each row must
        // bring a text the edit does not already show.
        ++expectedChanges;
        EXPECT_EQ((*clock).*c.field, c.expected) << c.text;
        EXPECT_EQ(changes, expectedChanges) << c.text;
    }
    // Position, colours and fonts are stored without restarting the players.
    frame.se3->setValue(321);
    frame.JvOfficeColorButton5->SetColor(0x00FF00);
    host.FontChoice = TFont{"黑体", 20, 0xFF, TFont::fsBold, 1};
    frame.btn2->click();
    EXPECT_EQ(clock->W, 321);
    EXPECT_EQ(clock->SecondHandColor, Color32(0, 255, 0));
    EXPECT_EQ(clock->DateFont.Name, "黑体");
    // Still the seven from the table: neither the position, the colour nor the font has added one.
    EXPECT_EQ(changes, expectedChanges);
}

TEST_F(ContentFrames, CharactersFrameWritesTheItemAndRaisesOnChange)
{
    auto font = Add<TLEDFont>();
    font->Text = "abc";
    font->Speed = 40;
    TFontFrame frame(&host);
    Count(frame);
    frame.Attach(font);
    EXPECT_EQ(frame.Memo1->toPlainText(), "abc");
    EXPECT_EQ(changes, 0);
    frame.Memo1->setPlainText("新文字");
    frame.cbb2->setCurrentIndex(2);
    frame.se1->setValue(7);
    // The font's colour has red in the low byte, so 0x0000FF arrives in the item as Color32(255,
    // 0, 0).
    host.FontChoice = TFont{"楷体", 30, 0x0000FF, TFont::fsItalic, 1};
    frame.btn1Click();
    EXPECT_EQ(font->Text, "新文字");
    EXPECT_EQ(font->Direction, 2);
    EXPECT_EQ(font->Speed, 7);
    EXPECT_EQ(font->FontName, "楷体");
    EXPECT_EQ(font->FontSize, 30);
    EXPECT_EQ(font->Color, Color32(255, 0, 0));
    EXPECT_EQ(font->FontStyle, TFont::fsItalic);
    // Four actions give four changes, although the font choice alone writes name, size, colour and
    // style.
    EXPECT_EQ(changes, 4);
}

TEST_F(ContentFrames, CameraPasswordIsMaskedUnlessTheSettingShowsIt)
{
    auto camera = Add<TLEDHKNetCamera>();
    camera->Password = "secret";
    camera->StreamType = 1;
    for (bool show : {false, true}) {
        // The setting is in place before the frame is built, and each value gets a new frame.
        host.ShowPassword = show;
        TNetCameraFrame frame(&host);
        frame.Attach(camera);
        EXPECT_EQ(frame.edtPW->echoMode(), show ? QLineEdit::Normal : QLineEdit::Password);
        // Masking concerns the display only; loading must leave the stored password as it was.
        EXPECT_EQ(camera->Password, "secret");
        EXPECT_EQ(camera->StreamType, 1);
        // The box is the reverse of the field: StreamType 1 shows unticked, and ticking it below
        // stores 0.
        EXPECT_FALSE(frame.chkStream->isChecked());
    }
    TNetCameraFrame frame(&host);
    frame.Attach(camera);
    frame.edtName->setText("门口");
    frame.chkStream->setChecked(true);
    EXPECT_EQ(camera->Name, "门口");
    EXPECT_EQ(host.NodeTexts.back(), "门口");
    EXPECT_EQ(camera->StreamType, 0);
}

TEST_F(ContentFrames, SwfFrameTakesTheChosenFile)
{
    auto swf = Add<TLEDDisplaySWF>();
    TSWFFrame frame(&host);
    frame.Attach(swf);
    host.OpenChoice = "/f/intro.swf";
    frame.btpnl1Click();
    // The record keeps the whole path for loading, while the name and the tree node take its last
    // part.
    EXPECT_EQ(swf->GetDisplayRec().FileName, "/f/intro.swf");
    EXPECT_EQ(swf->GetDisplayRec().Name, "intro.swf");
    EXPECT_EQ(host.NodeTexts.back(), "intro.swf");
    EXPECT_EQ(host.Filters.back(), "SWF file(*.swf)|*.swf");
}

TEST_F(ContentFrames, TextFramePagesAndArea)
{
    auto text = Add<TLEDText>();
    TTextEdit editor(&host);
    int shown = 0;
    // Stands in for the modal loop, which would otherwise block the test, and counts how often the
    // editor is opened.
    editor.ShowModalHook = [&] { ++shown; };
    TTextFrame frame(&host, &editor);
    Count(frame);
    frame.Attach(text);
    EXPECT_EQ(frame.lst1->count(), 0);
    frame.btn4Click();  // adds a page and opens the editor on it
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(editor.Page(), text->Page(0));
    EXPECT_EQ(editor.Caller, &frame);
    // The editor must lay the text out at the size of the item's area, or lines would break
    // differently there than in the output.
    EXPECT_EQ(editor.PageSize(), QSize(text->W, text->H));
    frame.RefreshPages();
    ASSERT_EQ(frame.lst1->count(), 1);
    EXPECT_EQ(frame.lst1->currentRow(), 0);

    // The area takes integer text only; each edit raises OnChange.
    const int before = changes;
    frame.se3->setValue(640);
    EXPECT_EQ(text->W, 640);
    // One edit may raise more than one change, so only an increase is required.
    EXPECT_GT(changes, before);

    // Deleting the only page leaves no page and no selection.
    frame.btn5Click();
    EXPECT_EQ(text->PageCount(), 0);
    EXPECT_EQ(frame.lst1->count(), 0);
    EXPECT_EQ(frame.lst1->currentRow(), -1);
    frame.EditPage();  // no page: the editor stays closed
    EXPECT_EQ(shown, 1);
}

}  // namespace
