/*
 * Checks the three frames that edit a view, a program and a window, each against a fake host that
 * records what it is told. The fixture builds one node of each level; a test attaches a frame to
 * its node and then changes the frame's widgets as a user would. An accepted edit goes into the
 * node's record, and often on to the host as a new size, brightness or rectangle, so tests look at
 * both. Attaching to a node of another level must leave a frame idle. The records are read as
 * copies and have to be fetched again after an edit.
 */
#include <QLineEdit>
#include <gtest/gtest.h>

#include "FakeTreeHost.h"
#include "Injectables.h"
#include "ItemFrame.h"
#include "LEDWindowFrame.h"
#include "Numbers.h"
#include "TestSupport.h"
#include "ViewFrame.h"

namespace {

// The play window starts at the same 300 x 100 as the view's record, so a size seen later in the
// host comes from an edit. The view's fields are set before any frame is attached, since Attach
// loads from them.
struct Frames : ::testing::Test {
    FakeTreeHost host;
    std::shared_ptr<TLEDView> view = std::make_shared<TLEDView>();
    ILEDDrawPtr program;
    ILEDDrawPtr window;

    void SetUp() override
    {
        view->Rec.Name = "屏";
        view->Rec.Left = 10;
        view->Rec.Top = 20;
        view->Rec.Width = 300;
        view->Rec.Height = 100;
        view->Rec.BackgroundFit = 2;
        view->Rec.CropRight = 0.75f;
        host.PlayW = 300;
        host.PlayH = 100;
        host.Views.Add(view);
        program = view->NewItem();
        window = Supports<ILEDItem>(program)->NewWindow();
    }
    // Gives the view the same pointer type as program and window, which the braced lists in the
    // loops need to have one element type.
    ILEDDrawPtr ViewNode() { return view; }
};

// A typed text that the spin box does not accept leaves the value as it was.
void TypeInto(QSpinBox* spin, const QString& text)
{
    // The spin box gives no public access to its line edit, so it is looked up as a child. The
    // function returns void because ASSERT_NE needs that.
    auto* edit = spin->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setText(text);
    // Makes the box parse the text now, as it would when the user leaves the field.
    spin->interpretText();
}

TEST_F(Frames, EachFrameTakesOnlyItsOwnLevel)
{
    TViewFrame viewFrame(&host);
    TItemFrame itemFrame(&host);
    TLEDWindowFrame windowFrame(&host);
    for (const ILEDDrawPtr& node : {program, window}) {
        viewFrame.Attach(node);
        EXPECT_EQ(viewFrame.View(), nullptr);
    }
    for (const ILEDDrawPtr& node : {ViewNode(), window}) {
        itemFrame.Attach(node);
        EXPECT_EQ(itemFrame.Item(), nullptr);
    }
    // The empty pointer is tried too: a frame must take it without attaching.
    for (const ILEDDrawPtr& node : {ViewNode(), program, ILEDDrawPtr()}) {
        windowFrame.Attach(node);
        EXPECT_EQ(windowFrame.Window(), nullptr);
    }
    EXPECT_FALSE(viewFrame.Notify || itemFrame.Notify || windowFrame.Notify);
    // A refused node must not reach the output either, so no bitmap was resized and no brightness
    // sent.
    EXPECT_TRUE(host.BitmapSizes.empty());
    EXPECT_TRUE(host.Brightness.empty());
}

TEST_F(Frames, ScreenFrameLoadEndsWithOneWriteBack)
{
    // Copied before Attach, because loading ends with a write to this same record.
    TLEDViewRec before = view->Rec;
    TViewFrame frame(&host);
    frame.Attach(ViewNode());
    EXPECT_TRUE(frame.Notify);
    EXPECT_EQ(view->Rec, before);
    // Loading sets many edits, and each could resize the bitmap if it counted as a user's edit.
    // Exactly one resize shows that they were held back until the end.
    ASSERT_EQ(host.BitmapSizes.size(), 1u);
    EXPECT_EQ(host.BitmapSizes[0], std::make_pair(300, 100));
    // The record holds the crop as a fraction and the edit shows it as a percentage with two
    // decimals: 0.75 becomes 75.00.
    EXPECT_EQ(frame.edt4->text(), "75.00");
    EXPECT_EQ(frame.cbb1->currentIndex(), 2);
}

TEST_F(Frames, ScreenXAndYAreClampedToTheDesktop)
{
    TViewFrame frame(&host);
    frame.Attach(ViewNode());
    frame.se1->setValue(1800);  // 1920 - 300
    // The limit is written back to the edit as well, so edit, play window and record agree on
    // 1620.
    EXPECT_EQ(frame.se1->value(), 1620);
    EXPECT_EQ(host.PlayLeft, 1620);
    EXPECT_EQ(view->Rec.Left, 1620);
    frame.se2->setValue(1050);
    // With a height of 100 the lowest top edge is 980, which fits a desktop 1080 high.
    EXPECT_EQ(view->Rec.Top, 980);
}

TEST_F(Frames, NonNumbersInTheSpinEditsChangeNothing)
{
    TViewFrame viewFrame(&host);
    viewFrame.Attach(ViewNode());
    TLEDWindowFrame windowFrame(&host);
    windowFrame.Attach(window);
    // Both snapshots are taken after the two Attach calls, so that only the typed text can make a
    // difference.
    const TLEDViewRec viewBefore = view->Rec;
    const TWindowRec windowBefore = Supports<ILEDWindow>(window)->GetWindowRec();
    for (QSpinBox* spin : {viewFrame.se1, viewFrame.se2, viewFrame.se3, viewFrame.se4, windowFrame.se1,
                           windowFrame.se2, windowFrame.se3, windowFrame.se4})
        TypeInto(spin, "abc");
    EXPECT_EQ(view->Rec, viewBefore);
    EXPECT_EQ(Supports<ILEDWindow>(window)->GetWindowRec(), windowBefore);
}

TEST_F(Frames, ScreenSizeFollowsTheEditsExceptInSerialOutput)
{
    TViewFrame frame(&host);
    frame.Attach(ViewNode());
    frame.se3->setValue(640);
    EXPECT_EQ(view->Rec.Width, 640);
    EXPECT_EQ(host.OutW, 640);
    EXPECT_EQ(host.PlayW, 640);
    // One new width has to reach the record, the output, the play window and the bitmap; the
    // height keeps its 100.
    EXPECT_EQ(host.BitmapSizes.back(), std::make_pair(640, 100));
    host.CommOutput = true;
    frame.se4->setValue(480);
    // With serial output on, the edit is ignored and the old height stays in both the record and
    // the output.
    EXPECT_EQ(view->Rec.Height, 100);
    EXPECT_EQ(host.OutH, 100);
}

TEST_F(Frames, CropEditsTakeNumbersAndSurviveTheNextApply)
{
    struct Case {
        const char* text;
        float expected;
    };
    // Texts are percentages, so "12.5" is stored as 0.125. "-1" gives 0, just like a text that is
    // no number, yet "-2" is taken as a number and stored as -0.02.
    const Case cases[] = {{"50", 0.5f}, {"-1", 0.0f}, {"abc", 0.0f}, {"12.5", 0.125f}, {"-2", -0.02f}};
    for (const Case& c : cases) {
        // The view is shared by all rows, so the result of the row before has to be cleared.
        view->Rec.CropLeft = 0;
        TViewFrame frame(&host);
        frame.Attach(ViewNode());
        frame.edt3->setText(c.text);
        EXPECT_FLOAT_EQ(view->Rec.CropLeft, c.expected) << c.text;
        // Another edit copies the working record over the screen's: the crop must stay.
        frame.cbb1->setCurrentIndex(0);
        EXPECT_FLOAT_EQ(view->Rec.CropLeft, c.expected) << c.text;
        // The fit was 2 before, so a 0 here proves that the second edit really was applied and the
        // crop check above means something.
        EXPECT_EQ(view->Rec.BackgroundFit, 0);
    }
}

TEST_F(Frames, ScreenNameReachesRecordAndLabelAtOnce)
{
    TViewFrame frame(&host);
    frame.Attach(ViewNode());
    frame.edt1->setText("大屏");
    EXPECT_EQ(view->Rec.Name, "大屏");
    EXPECT_EQ(host.NodeTexts.back(), "大屏");
}

TEST_F(Frames, ScreenBackgroundPictureAndColour)
{
    TViewFrame frame(&host);
    frame.Attach(ViewNode());
    host.PictureChoice = "/pictures/back.png";
    frame.btpnl1Click();
    EXPECT_EQ(view->Rec.BackgroundFile, "/pictures/back.png");
    EXPECT_EQ(host.BackgroundFile, "/pictures/back.png");
    host.ColorChoice = 0x0000FF;  // red as a Windows colour
    frame.lbl12Click();
    // The dialog's colour has red in the low byte. The record stores it with red above green and
    // blue and with full alpha, so 0x0000FF becomes 0xFFFF0000, while the host is given the
    // dialog's value unchanged.
    EXPECT_EQ(view->Rec.BackgroundColor, 0xFFFF0000u);
    EXPECT_EQ(host.BackgroundColor, 0x0000FFu);
    host.ColorChoice = -1;  // cancelled
    frame.lbl12Click();
    EXPECT_EQ(view->Rec.BackgroundColor, 0xFFFF0000u);
}

TEST_F(Frames, PlayWindowDragWritesThroughTheEdits)
{
    TViewFrame frame(&host);
    frame.Attach(ViewNode());
    // The arguments are left, top, width and height, not a right and bottom edge.
    frame.SetPlayWindowBounds(5, 6, 320, 120);
    EXPECT_EQ(view->Rec.Left, 5);
    EXPECT_EQ(view->Rec.Top, 6);
    EXPECT_EQ(view->Rec.Width, 320);
    EXPECT_EQ(view->Rec.Height, 120);
}

TEST_F(Frames, ProgramBrightnessGoesToTheOutputByFamily)
{
    struct Case {
        int32_t mode, briBirch, value, sent;
    };
    // In mode 2 the value is scaled by briBirch in percent and then to 255: 50 at 100 gives 127.5,
    // sent as 128, and 50 at 50 gives 63.75, sent as 64. Mode 3 sends the 50 as it is.
    const Case cases[] = {{2, 100, 50, 128}, {3, 100, 50, 50}, {2, 50, 50, 64}, {2, 100, 100, 255}, {1, 100, 0, 0}};
    for (const Case& c : cases) {
        host.Mode = c.mode;
        host.BriBirchValue = c.briBirch;
        host.Brightness.clear();
        TLEDItemRec rec = Supports<ILEDItem>(program)->GetItemRec();
        // The stored brightness must differ from the value under test. Otherwise setValue would
        // change nothing, no signal would come and nothing would be sent.
        rec.Brightness = c.value == 100 ? 10 : 100;
        Supports<ILEDItem>(program)->SetItemRec(rec);
        TItemFrame frame(&host);
        frame.Attach(program);
        frame.seBri->setValue(c.value);
        ASSERT_FALSE(host.Brightness.empty());
        EXPECT_EQ(host.Brightness.back(), c.sent) << c.mode << " " << c.value;
        EXPECT_EQ(frame.trckbrBri->value(), c.value);
        EXPECT_EQ(Supports<ILEDItem>(program)->GetItemRec().Brightness, c.value);
    }
    TItemFrame frame(&host);
    frame.Attach(program);
    frame.trckbrSpeed->setValue(70);
    // The coupling works both ways: above, the slider followed the spin edit, and here the edit
    // follows the slider.
    EXPECT_EQ(frame.seSpeed->value(), 70);
    EXPECT_EQ(Supports<ILEDItem>(program)->GetItemRec().Speed, 70);
}

TEST_F(Frames, UntickingTheLastWeekdayUnticksTheWeekSwitch)
{
    TItemFrame frame(&host);
    frame.Attach(program);
    // The switch comes first, because it is what enables the boxes of the single days.
    frame.chkWeek->setChecked(true);
    EXPECT_TRUE(frame.chkDays[2]->isEnabled());
    frame.DateTimePicker1->setTime(QTime(7, 30));
    frame.chkDays[2]->setChecked(true);
    TLEDItemRec rec = Supports<ILEDItem>(program)->GetItemRec();
    EXPECT_TRUE(rec.PlayOnWeekdays);
    EXPECT_TRUE(rec.Weekdays[2]);
    EXPECT_DOUBLE_EQ(rec.StartTime, glimora::EncodeTime(7, 30, 0, 0));
    // This was the only ticked day. Without one, playing on weekdays could never start the
    // program, so the switch goes off, the boxes are disabled and the flag in the record is
    // cleared.
    frame.chkDays[2]->setChecked(false);
    EXPECT_FALSE(frame.chkWeek->isChecked());
    for (auto* box : frame.chkDays)
        EXPECT_FALSE(box->isEnabled());
    // rec is a copy from before the box was unticked and would still show the old flag.
    rec = Supports<ILEDItem>(program)->GetItemRec();
    EXPECT_FALSE(rec.PlayOnWeekdays);
    EXPECT_GT(host.TimingBuilds, 0);
}

TEST_F(Frames, TickingPlayOnDateMovesAPastDateToToday)
{
    auto clock = std::make_shared<glimora::FixedClock>(QDateTime(QDate(2024, 5, 17), QTime(9, 0)));
    // Replaces the clock before the frame is built, so "today" is 17 May 2024 whenever the test
    // runs.
    glimora::SetWallClock(clock);
    TItemFrame frame(&host);
    frame.Attach(program);
    // A date in the past is picked while the switch is still off; ticking it is what moves the
    // date to today.
    frame.dtp1->setDate(QDate(2023, 1, 1));
    frame.chkDay->setChecked(true);
    EXPECT_EQ(frame.dtp1->date(), QDate(2024, 5, 17));
    EXPECT_TRUE(frame.dtp1->isEnabled());
    TLEDItemRec rec = Supports<ILEDItem>(program)->GetItemRec();
    EXPECT_TRUE(rec.PlayOnDate);
    EXPECT_DOUBLE_EQ(rec.PlayDate, glimora::EncodeDate(2024, 5, 17));
    frame.dtp1->setDate(QDate(2024, 6, 1));
    EXPECT_DOUBLE_EQ(Supports<ILEDItem>(program)->GetItemRec().PlayDate, glimora::EncodeDate(2024, 6, 1));
    // The clock is not part of the fixture, so it must be put back or later tests would run with
    // the fixed date.
    glimora::SetWallClock(nullptr);
}

TEST_F(Frames, ProgramNameAndStayFlag)
{
    TItemFrame frame(&host);
    frame.Attach(program);
    frame.edt1->setText("开场");
    EXPECT_EQ(program->GetName(), "开场");
    EXPECT_EQ(host.NodeTexts.back(), "开场");
    frame.chk1->setChecked(true);
    EXPECT_TRUE(Supports<ILEDItem>(program)->GetItemRec().SinglePlay);
}

TEST_F(Frames, WindowRectangleEditsApplyAndKeepTheSize)
{
    auto win = Supports<ILEDWindow>(window);
    TWindowRec rec = win->GetWindowRec();
    // The four values are left, top, right and bottom, so the window is 100 wide and 50 high.
    rec.Rect = TRect{10, 10, 110, 60};
    win->SetWindowRec(rec);
    TLEDWindowFrame frame(&host);
    frame.EditOnPlayWindow = true;
    frame.Attach(window);
    EXPECT_EQ(frame.se3->value(), 100);
    EXPECT_EQ(frame.se4->value(), 50);
    frame.se1->setValue(40);
    // A new left edge moves the right one along, from 110 to 140, and keeps the width of 100.
    EXPECT_EQ(win->GetWindowRec().Rect, (TRect{40, 10, 140, 60}));
    frame.se4->setValue(80);
    // A new height moves only the bottom edge: 10 + 80 = 90.
    EXPECT_EQ(win->GetWindowRec().Rect, (TRect{40, 10, 140, 90}));
    ASSERT_FALSE(host.PlayWindowRecs.empty());
    EXPECT_EQ(host.PlayWindowRecs.back().Rect, (TRect{40, 10, 140, 90}));
    EXPECT_GT(host.PreparedResets, 0);
}

TEST_F(Frames, WindowMaximiseAndDragFromThePlayWindow)
{
    // Differs from the fixture's 300 x 100, so the maximised rectangle must have been read from
    // the view's current record.
    view->Rec.Width = 320;
    view->Rec.Height = 64;
    TLEDWindowFrame frame(&host);
    frame.Attach(window);
    frame.btn2Click();
    auto win = Supports<ILEDWindow>(window);
    EXPECT_EQ(win->GetWindowRec().Rect, (TRect{0, 0, 320, 64}));
    EXPECT_EQ(host.CropRect, (TRect{0, 0, 320, 64}));
    frame.SetWindowRect(TRect{5, 6, 55, 36});
    EXPECT_EQ(win->GetWindowRec().Rect, (TRect{5, 6, 55, 36}));
    // The edits show sizes, not edges: 55 - 5 = 50.
    EXPECT_EQ(frame.se3->value(), 50);
    EXPECT_TRUE(frame.Notify);
    EXPECT_GE(host.BitmapClears, 2);
}

TEST_F(Frames, WindowBackgroundTakesOnlyExistingFiles)
{
    TempHome home;
    TLEDWindowFrame frame(&host);
    frame.Attach(window);
    auto win = Supports<ILEDWindow>(window);
    frame.edt2->setText(home.File("missing.png"));
    // A path to a file that does not exist stays in the edit and never reaches the record.
    EXPECT_TRUE(win->GetWindowRec().BackgroundPicture.isEmpty());
    QFile f(home.File("back.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The file is left empty: being there is enough for the path to be accepted.
    f.close();
    frame.edt2->setText(home.File("back.png"));
    EXPECT_EQ(win->GetWindowRec().BackgroundPicture, home.File("back.png"));
    frame.cbb2->setCurrentIndex(3);
    EXPECT_EQ(win->GetWindowRec().BorderMode, 3);
    host.ColorChoice = 0x00FF00;
    frame.lbl14Click();
    // The stored colour gets full alpha on top of the chosen green.
    EXPECT_EQ(win->GetWindowRec().BorderColor, 0xFF00FF00u);
}

}  // namespace
