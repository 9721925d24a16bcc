/*
 * Drives the layout window's editing tools through their buttons, menu entries, keys and port
 * labels, and reads the result back from the ports. Dialogs run through a replaceable ShowModal
 * callback: a test's callback sets the fields, calls the dialog's own OK or cancel handler and
 * returns its result, so no modal loop waits for a user. The tool then acts on that result, and
 * the test compares the points, the selection or the pending state. Points are compared in their
 * order within the port, since that order is part of what the tools change.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QToolButton>

#include "BitPanels.h"
#include "ImgViewEx.h"
#include "IniFiles.h"
#include "Line.h"
#include "LineEditing.h"
#include "LineForm.h"
#include "SculptFrm.h"
#include "SculptTools.h"
#include "ShellFixtures.h"
#include "ShellTestUtil.h"
#include "TestSupport.h"

namespace {

// Lists the points as (column,row) in list order, so one comparison covers both their places and
// the direction of the run. An empty list gives an empty string.
QString TEditingNodes(const TLnfDataList& list)
{
    QStringList parts;
    for (const TLnfDataPtr& n : list)
        parts << QStringLiteral("(%1,%2)").arg(n->Column).arg(n->Row);
    return parts.join(QLatin1Char(' '));
}

// A key as the window system delivers it to the focused edit.
void Key(QWidget* w, int key, const QString& text = QString())
{
    // A line edit inserts the event's text, not its key code; keys such as Return and Escape are
    // sent without text and act by their code.
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

void Type(QWidget* w, const QString& text)
{
    // The character's code doubles as the key code, which holds for digits: '5' is 0x35, the value
    // of Qt::Key_5.
    for (QChar c : text)
        Key(w, c.unicode(), QString(c));
}

class SculptToolsTest : public shelltest::TFrameAndBoxesTest {
protected:
    // The fixture is made anew for each test, so settings stored by one test are not found by the
    // next.
    TempHome home;
};

// A window on a 10 x 10 canvas of plain controllers, messages collected.
struct TWindow : shelltest::TPlainLayoutWindow {
    // Can be bound here because the base class, which holds the window, is constructed before this
    // member.
    TSculptTools& tools = *SculptToolsOf(w);

    // Adds to the current port, so a test calls SetCurrentPort first to fill another one. A failed
    // ASSERT_EQ leaves only this function, not the test that called it.
    void Put(std::initializer_list<QPoint> nodes)
    {
        for (const QPoint& p : nodes)
            ASSERT_EQ(w.Editor().Place.PlaceGridPoint(p.x(), p.y()), TPlaceResult::Placed);
    }
    QMenu* Menu() const { return w.pm1; }
    // Finds hidden entries as well, so a test can tell an entry that is hidden from one that does
    // not exist; null means no entry has that text.
    QAction* MenuItem(const QString& text) const
    {
        for (QAction* a : w.pm1->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    }
};

TEST_F(SculptToolsTest, ArrayDialogFromTheToolBarRepeatsTheSelection)
{
    {
        // Created empty, and closed by the end of the block before the window is built. The array
        // settings are read back from this file further down.
        QFile ini(home.File(QStringLiteral("Glimora.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    }
    TWindow t;
    t.Put({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
    t.w.Editor().ActionAll();
    int shown = 0;
    t.tools.ShowModal = [&](QDialog& d) {
        ++shown;
        // The cast is unchecked and holds only because the button clicked below opens the array
        // dialog.
        auto& a = static_cast<TArrayParsteFrm&>(d);
        EXPECT_EQ(a.windowTitle(), QStringLiteral("阵列"));
        a.seAcross->setValue(3);
        a.seDown->setValue(2);
        a.Styles->Boxes[0]->click();
        a.OkClick();
        return a.result();
    };
    shelltest::Click(t.w.Buttons[QStringLiteral("阵列")]);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(t.w.ToolMode, TSculptFrm::tmArray);
    // The selected square has 4 points; 3 blocks across and 2 down make 6 blocks, and 6 x 4 = 24
    // with the original block counted.
    EXPECT_EQ(t.Port(0)->Count(), 24);
    EXPECT_EQ(t.tools.ArrayDialog()->result(), QDialog::Accepted);
    // "高/块" is stored under "Width", "宽/块" under "Height"; they come back the same way.
    TIniFile ini(home.File(QStringLiteral("Glimora.ini")));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Array"), QStringLiteral("Width"), 0), 2);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("Array"), QStringLiteral("Height"), 0), 3);
    // Both boxes are moved off the stored values first, so the 3 and 2 seen afterwards can only
    // come from LoadSettings.
    t.tools.ArrayDialog()->seAcross->setValue(1);
    t.tools.ArrayDialog()->seDown->setValue(1);
    t.tools.ArrayDialog()->LoadSettings();
    EXPECT_EQ(t.tools.ArrayDialog()->seAcross->value(), 3);
    EXPECT_EQ(t.tools.ArrayDialog()->seDown->value(), 2);

    // A single block builds nothing and keeps the dialog open; "取消" drops the selection.
    t.w.Editor().ActionAll();
    t.tools.ShowModal = [&](QDialog& d) {
        auto& a = static_cast<TArrayParsteFrm&>(d);
        a.seAcross->setValue(1);
        a.seDown->setValue(1);
        // The dialog object still holds Accepted from its first run; with the result cleared, a 0
        // after OkClick shows that OK did not accept.
        a.setResult(0);
        a.OkClick();
        EXPECT_EQ(a.result(), 0);
        a.CancelClick();
        return a.result();
    };
    shelltest::Click(t.w.Buttons[QStringLiteral("阵列")]);
    EXPECT_TRUE(t.f.FSelection.IsEmpty());
    EXPECT_EQ(t.Port(0)->Count(), 24);
}

TEST_F(SculptToolsTest, CornerButtonsMayAllBeUpAndStylesActAsOneGroup)
{
    TWindow t;
    TArrayParsteFrm& a = *t.tools.ArrayDialog();
    EXPECT_EQ(a.Corners->Corner(), 0);
    a.Corners->Buttons[3]->click();
    EXPECT_EQ(a.Corners->Corner(), 3);
    EXPECT_FALSE(a.Corners->Buttons[0]->isChecked());
    a.Corners->Buttons[3]->click();
    // Corner() gives 0 both for the first corner and for no button down, so the button itself is
    // checked too. The style boxes differ: a second click on the chosen box leaves it checked.
    EXPECT_EQ(a.Corners->Corner(), 0);
    EXPECT_FALSE(a.Corners->Buttons[0]->isChecked());
    a.Styles->Boxes[2]->click();
    EXPECT_EQ(a.Styles->Style(), 2);
    EXPECT_FALSE(a.Styles->Boxes[0]->isChecked());
    a.Styles->Boxes[2]->click();
    EXPECT_TRUE(a.Styles->Boxes[2]->isChecked());
    shelltest::Click(a.Styles->Pictures[1]);
    EXPECT_EQ(a.Styles->Style(), 1);
}

TEST_F(SculptToolsTest, ModulePlacementStartsAtSixteenBySixteen)
{
    TWindow t;
    int shown = 0;
    t.tools.ShowModal = [&](QDialog& d) {
        ++shown;
        auto& m = static_cast<TlineFrm&>(d);
        EXPECT_EQ(m.TitleLabel->text(), QStringLiteral("模块放置"));
        EXPECT_EQ(m.seWidth->value(), 16);
        EXPECT_EQ(m.seHeight->value(), 16);
        m.seWidth->setValue(2);
        m.seHeight->setValue(3);
        m.chkOnePort->setChecked(true);
        m.OkClick();
        return m.result();
    };
    t.w.actplaceParste->trigger();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(t.w.ToolMode, TSculptFrm::tmModule);
    // OK only prepares the block: 2 x 3 = 6 points wait to be placed, and with the one-port box
    // checked all 6 count as one block's points.
    EXPECT_TRUE(t.f.FBlockPending);
    EXPECT_EQ(t.f.FBlock.Count(), 6);
    EXPECT_EQ(t.f.FPointsPerBlock, 6);
    // No "Glimora.ini": nothing is created.
    EXPECT_FALSE(QFile::exists(home.File(QStringLiteral("Glimora.ini"))));
}

TEST_F(SculptToolsTest, CtrlPressOnANodeOpensTheRectangleDialog)
{
    TWindow t;
    t.tools.ShowModal = [&](QDialog& d) {
        auto& r = static_cast<TLineSizeFrm&>(d);
        // The mark is kept one higher than the node's column and row, so node (5,5) reads as (6,6)
        // and a null point can stand for no mark.
        EXPECT_EQ(t.f.FMarkedNode, QPoint(6, 6));
        r.seWidth->setValue(3);
        r.seHeight->setValue(2);
        r.Corners->Buttons[1]->click();
        r.OkClick();
        return r.result();
    };
    // Node (5, 5) lies at view (60, 60); screen and view coincide at zoom 1 without a shift.
    t.w.LineForm->ImgView321->View() = TImgViewTransform();
    t.w.Editor().MouseDown(QPoint(60, 60), Qt::LeftButton, Qt::ControlModifier);
    // Three columns by two rows, starting at the pressed node: with corner button 1 down the run
    // goes left to column 3, steps down a row and comes back to column 5.
    EXPECT_EQ(TEditingNodes(*t.Port(0)), QStringLiteral("(5,5) (4,5) (3,5) (3,6) (4,6) (5,6)"));
    EXPECT_TRUE(t.f.FMarkedNode.isNull());
}

TEST_F(SculptToolsTest, SizeBarCropsAndScalesAndUndoRestores)
{
    TWindow t;
    t.Put({{1, 1}, {8, 8}});
    TLineTransformBar& bar = *t.tools.Bar;
    // The window is not shown in this test, so visibility is asked relative to the form; plain
    // isVisible() would be false for any child.
    EXPECT_FALSE(bar.btn5->isVisibleTo(t.w.LineForm));
    bar.SyncFromFrame();
    EXPECT_EQ(bar.edt2->text(), QStringLiteral("10"));
    // The old text is selected so that the typed digit replaces it; otherwise the 5 would be added
    // to the 10.
    bar.edt2->selectAll();
    Type(bar.edt2, QStringLiteral("5"));
    bar.edt3->selectAll();
    Type(bar.edt3, QStringLiteral("5"));
    EXPECT_TRUE(t.f.FResizePending);
    bar.btn2->click();
    EXPECT_EQ(t.f.FCanvasWidth, 5);
    // A 5 x 5 canvas has columns and rows 0 to 4, so (1,1) stays and (8,8) is cut off; undo brings
    // back both the width and the point.
    EXPECT_EQ(t.Port(0)->Count(), 1);
    EXPECT_TRUE(t.w.HandleKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(t.f.FCanvasWidth, 10);
    EXPECT_EQ(t.Port(0)->Count(), 2);

    // Scaled: the points follow the grid.
    bar.chk4->setChecked(true);
    bar.edt2->setText(QStringLiteral("5"));
    bar.edt3->setText(QStringLiteral("5"));
    Key(bar.edt2, Qt::Key_Return);
    EXPECT_EQ(t.f.FCanvasWidth, 5);
    // Going from 10 to 5 halves the positions: 8 becomes 4, and 1 becomes 0.5, which ends up at 0.
    // No point is lost, unlike in the crop above.
    EXPECT_EQ(TEditingNodes(*t.Port(0)), QStringLiteral("(0,0) (4,4)"));
    // Esc takes a typed size back.
    Type(bar.edt2, QStringLiteral("7"));
    EXPECT_TRUE(t.f.FResizePending);
    Key(bar.edt2, Qt::Key_Escape);
    EXPECT_FALSE(t.f.FResizePending);
    EXPECT_EQ(bar.edt2->text(), QStringLiteral("5"));
}

TEST_F(SculptToolsTest, MenuEntriesAndArrowKeysReachTheTransforms)
{
    TWindow t;
    t.Put({{3, 0}, {4, 0}});
    t.w.Editor().ActionAll();
    ASSERT_NE(t.MenuItem(QStringLiteral("缩放")), nullptr);
    t.MenuItem(QStringLiteral("缩放"))->trigger();
    EXPECT_EQ(TEditingNodes(*t.Port(0)), QStringLiteral("(7,0) (2,0)"));
    // The points are selected again so that the arrow key has something to move; Down takes both
    // from row 0 to row 1.
    t.w.Editor().ActionAll();
    EXPECT_TRUE(t.w.HandleKey(Qt::Key_Down, Qt::NoModifier));
    EXPECT_EQ(TEditingNodes(*t.Port(0)), QStringLiteral("(7,1) (2,1)"));
    ASSERT_NE(t.MenuItem(QStringLiteral("垂直镜像")), nullptr);
    EXPECT_FALSE(t.MenuItem(QStringLiteral("垂直镜像"))->isVisible());
    EXPECT_FALSE(t.MenuItem(QStringLiteral("换端口"))->isVisible());
    // "截取" without a main window has no column width to wrap to.
    t.MenuItem(QStringLiteral("截取"))->trigger();
    EXPECT_EQ(t.f.FCanvasWidth, 10);
}

TEST_F(SculptToolsTest, LabelEditorExchangesPortsByTypedName)
{
    TWindow t;
    t.Put({{0, 0}, {1, 0}});
    t.f.SetCurrentPort(t.Port(2));
    t.Put({{5, 5}});
    t.f.UpdatePortLabels();
    const TTextPos* label = t.f.FindLabelOfPort(t.Port(0));
    ASSERT_NE(label, nullptr);
    const TFloatPoint on{(label->BoundsRect.Left + label->BoundsRect.Right) / 2,
                         (label->BoundsRect.Top + label->BoundsRect.Bottom) / 2};
    // The last argument decides what a press on a label does: true opens the edit over the label,
    // false picks the label up for dragging, as in the test below.
    ASSERT_TRUE(t.tools.Labels.Press(on, Qt::LeftButton, true));
    ASSERT_TRUE(t.tools.edt1->isVisibleTo(t.w.LineForm->ImgView321));
    EXPECT_EQ(t.tools.edt1->text(), QStringLiteral("C1-P1"));
    // A name that matches no label: told, and the label stays marked.
    t.tools.edt1->setText(QStringLiteral("1.0"));
    Key(t.tools.edt1, Qt::Key_Return);
    EXPECT_EQ(t.messages, QStringList{QStringLiteral("警告|没有此端口号")});
    EXPECT_EQ(t.tools.Labels.Marked(), t.Port(0));
    // Typed names count from 1: "1.3" is controller 1, port 3, which is Port(2) here. The two
    // ports trade their points, and each run keeps its order.
    t.tools.edt1->setText(QStringLiteral("1.3"));
    Key(t.tools.edt1, Qt::Key_Return);
    EXPECT_EQ(TEditingNodes(*t.Port(0)), QStringLiteral("(5,5)"));
    EXPECT_EQ(TEditingNodes(*t.Port(2)), QStringLiteral("(0,0) (1,0)"));
    EXPECT_FALSE(t.tools.edt1->isVisibleTo(t.w.LineForm->ImgView321));
    EXPECT_EQ(t.tools.Labels.Marked(), nullptr);

    // Clicking into the edit selects the number under the caret.
    struct Case {
        const char* text;
        int caret, start, length;
    };
    // In "C1-P12" a caret at 5 stands between the digits of 12, giving start 4 and length 2. A
    // caret past the end, 9, takes the last number, and a text without digits, "AB", is selected
    // whole.
    const Case cases[] = {{"C1-P12", 1, 1, 1}, {"C1-P12", 5, 4, 2}, {"C1-2-P3", 3, 3, 1}, {"C1-2-P3", 6, 6, 1},
                          {"C1-P12", 9, 4, 2}, {"AB", 1, 0, 2}};
    for (const Case& c : cases) {
        // Starting from -1, which no case expects, shows up a call that leaves its outputs unset.
        int start = -1, length = -1;
        TLabelPick::NumberUnderCaret(QString::fromLatin1(c.text), c.caret, start, length);
        EXPECT_EQ(start, c.start) << c.text << " " << c.caret;
        EXPECT_EQ(length, c.length) << c.text << " " << c.caret;
    }
}

TEST_F(SculptToolsTest, DraggedLabelFollowsThePointerAndDropsOnAPortEnd)
{
    TWindow t;
    t.Put({{0, 0}, {1, 0}});
    t.f.SetCurrentPort(t.Port(1));
    t.Put({{0, 3}, {1, 3}, {2, 3}});
    t.f.UpdatePortLabels();
    const TTextPos* label = t.f.FindLabelOfPort(t.Port(0));
    ASSERT_NE(label, nullptr);
    const TFloatPoint on{label->BoundsRect.Left + 1, label->BoundsRect.Top + 1};
    ASSERT_TRUE(t.tools.Labels.Press(on, Qt::LeftButton, false));
    EXPECT_TRUE(t.f.FDraggingLabel);
    // View position (30,40) is node (2,3), since a node lies at (column + 1) x 10 and (row + 1) x
    // 10; that is the last point of the second port.
    t.tools.Labels.Move({30, 40});
    EXPECT_EQ(t.tools.Labels.LabelAt({30, 40})->Port, t.Port(0));
    ASSERT_TRUE(t.tools.Labels.Press({30, 40}, Qt::LeftButton, false));
    EXPECT_FALSE(t.f.FDraggingLabel);
    // Dropping on the last point of a port exchanges the two ports and turns the run round, so it
    // now starts at the point dropped on. The points that went the other way keep their order.
    EXPECT_EQ(TEditingNodes(*t.Port(0)), QStringLiteral("(2,3) (1,3) (0,3)"));
    EXPECT_EQ(TEditingNodes(*t.Port(1)), QStringLiteral("(0,0) (1,0)"));
    // A press beside every label is left to the point pick.
    EXPECT_FALSE(t.tools.Labels.Press({95, 95}, Qt::LeftButton, false));
}

}  // namespace
