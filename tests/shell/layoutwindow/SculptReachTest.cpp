// The layout window's commands as a user reaches them: the tree's port menu, the port limit box,
// the keys, the undo buttons and the menu's open command.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "../layout/ControllerFixtures.h"

#include "BitPanels.h"
#include "ImgViewEx.h"
#include "Line.h"
#include "LineEditing.h"
#include "LineForm.h"
#include "MainFrm.h"
#include "NewsculptFrm.h"
#include "SculptFrm.h"
#include "ScuFile.h"
#include "ShellFixtures.h"
#include "ShellTestUtil.h"
#include "TestSupport.h"
#include "VrLEDChipControls.h"

namespace {

class SculptReachTest : public shelltest::TFrameAndBoxesTest {
protected:
    TempHome home;
    QTemporaryDir dir;
};

// A shown window on a 10 x 10 canvas with one plain controller.
struct TShownWindow : shelltest::TPlainLayoutWindow {
    TShownWindow()
    {
        w.resize(1000, 700);
        w.PrepareShow();
        w.show();
        QApplication::setActiveWindow(&w);
        w.LineForm->RebuildTree(false);
        w.Editor().Undo.Clear();
    }
    ~TShownWindow() { w.hide(); }
    void Put(int port, std::initializer_list<QPoint> nodes)
    {
        f.SetCurrentPort(Port(port));
        for (const QPoint& p : nodes)
            ASSERT_EQ(w.Editor().Place.PlaceGridPoint(p.x(), p.y()), TPlaceResult::Placed);
        w.LineForm->RebuildTree(false);
    }
    QString Nodes(int port) const
    {
        QStringList parts;
        for (const TLnfDataPtr& n : *Port(port))
            parts << QStringLiteral("(%1,%2)").arg(n->Column).arg(n->Row);
        return parts.join(QLatin1Char(' '));
    }
    // A key pressed while the layout view has the focus.
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        w.LineForm->ImgView321->setFocus();
        shelltest::Key(w.LineForm->ImgView321, key, mods);
    }
    QPoint ScreenOfNode(int col, int row) const
    {
        return w.LineForm->ImgView321->View().ToScreenRounded(
            {static_cast<float>((col + 1) * f.FGridPitch), static_cast<float>((row + 1) * f.FGridPitch)});
    }
};

// Clicks the entry of the popup menu that opens while open() runs; the entries it held come
// back (empty when no menu opened).
QStringList ChooseFromPopup(const std::function<void()>& open, const QString& entry)
{
    QStringList seen;
    const bool opened = shelltest::WithPopup(open, [&](QMenu& popup) {
        QMenu* menu = &popup;
        // "RGB/GRB": the entry GRB of the submenu RGB.
        const QStringList path = entry.split(QLatin1Char('/'));
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible())
                continue;
            seen << a->text();
            if (a->text() == path[0])
                chosen = a;
        }
        if (chosen && path.size() > 1 && chosen->menu()) {
            // A submenu's entry runs as its click would; the menus close first.
            QAction* inner = nullptr;
            for (QAction* a : chosen->menu()->actions())
                if (a->text() == path[1])
                    inner = a;
            menu->close();
            if (inner)
                inner->trigger();
            return;
        }
        if (!chosen)
            return;
        const QPoint at = menu->actionGeometry(chosen).center();
        shelltest::MoveTo(menu, at);
        shelltest::Press(menu, at);
        shelltest::Release(menu, at);
    });
    EXPECT_TRUE(opened) << entry.toStdString();
    return seen;
}

// A right press on a tree node after selecting it, choosing entry from its menu.
QStringList ChooseFromNodeMenu(TLineFrameForm& form, QTreeWidgetItem* node, const QString& entry)
{
    EXPECT_NE(node, nullptr);
    if (!node)
        return {};
    return ChooseFromPopup([&] { shelltest::RightPressNode(*form.tv1, node); }, entry);
}

QStringList ChooseFromWindowMenu(TSculptFrm& w, const QString& entry)
{
    return ChooseFromPopup([&] { shelltest::Press(w.Bitpanel1, w.Bitpanel1->rect().center()); }, entry);
}

}  // namespace

TEST_F(SculptReachTest, PortMenuRunsTheSixPortCommandsOnATwoPortLayout)
{
    TShownWindow s;
    s.Put(0, {{1, 1}, {2, 1}});
    s.Put(1, {{1, 3}, {2, 3}, {3, 3}});
    TLineFrameForm& form = *s.w.LineForm;
    const auto port = [&](int i) { return form.NodeOfPort(s.Port(i)); };

    const QStringList entries = ChooseFromNodeMenu(form, port(0), QStringLiteral("端口插入"));
    for (const char* command : {"端口插入", "端口删除", "端口复制", "端口剪切", "端口粘贴", "端口反向"})
        EXPECT_TRUE(entries.contains(QString::fromUtf8(command))) << command;
    // Insert empties the port and moves the later ports' points one port on.
    EXPECT_TRUE(s.Port(0)->IsEmpty());
    EXPECT_EQ(s.Nodes(1), QStringLiteral("(1,1) (2,1)"));
    EXPECT_EQ(s.Nodes(2), QStringLiteral("(1,3) (2,3) (3,3)"));

    ChooseFromNodeMenu(form, port(0), QStringLiteral("端口删除"));
    EXPECT_EQ(s.Nodes(0), QStringLiteral("(1,1) (2,1)"));
    EXPECT_EQ(s.Nodes(1), QStringLiteral("(1,3) (2,3) (3,3)"));

    ChooseFromNodeMenu(form, port(0), QStringLiteral("端口反向"));
    EXPECT_EQ(s.Nodes(0), QStringLiteral("(2,1) (1,1)"));

    // Copy leaves the port's points in the selection, unmarked.
    ChooseFromNodeMenu(form, port(1), QStringLiteral("端口复制"));
    EXPECT_EQ(s.f.FSelection.Count(), 3);
    EXPECT_EQ(s.Port(1)->GetItem(0)->Selected, 0);

    ChooseFromNodeMenu(form, port(0), QStringLiteral("端口剪切"));
    EXPECT_TRUE(s.Port(0)->IsEmpty());
    EXPECT_EQ(s.Port(1)->Count(), 3);

    ChooseFromNodeMenu(form, port(1), QStringLiteral("端口粘贴"));
    EXPECT_TRUE(s.f.FPastePending);
    s.w.Editor().Ports.CancelPaste();

    // Insert, delete, reverse and cut are one undo step each; copy and paste change nothing.
    EXPECT_EQ(s.f.FUndoList.size(), 4u);
}

TEST_F(SculptReachTest, PortLimitBoxCapsTheRunOfAPort)
{
    TShownWindow s;
    QSpinBox* box = s.w.LineForm->se1;
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->value(), 512);
    EXPECT_EQ(box->maximum(), 512);

    // Typed and confirmed: the digits on the way count for nothing.
    box->setFocus();
    box->selectAll();
    shelltest::Key(box, Qt::Key_Backspace);
    QTest::keyClick(box, '3');
    EXPECT_EQ(s.f.FPortLimit, 512);
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(s.f.FPortLimit, 3);

    // Five clicks in add mode: three points go into the first port, the rest into the next.
    s.w.EnterAddMode();
    QWidget* view = s.w.LineForm->ImgView321;
    for (int c = 0; c < 5; ++c) {
        const QPoint at = s.ScreenOfNode(c, 0);
        shelltest::Press(view, at);
        shelltest::Release(view, at);
    }
    EXPECT_EQ(s.Port(0)->Count(), 3);
    EXPECT_EQ(s.Port(1)->Count(), 2);

    // Undo shows the limit the restored ports give, without acting on it.
    s.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box->value(), s.f.FPortLimit);
}

TEST_F(SculptReachTest, DeleteKeyRemovesTheSelectionOfTwoPorts)
{
    TShownWindow s;
    s.Put(0, {{1, 1}, {2, 1}});
    s.Put(1, {{1, 3}, {2, 3}});
    shelltest::Click(s.w.Buttons[QStringLiteral("选择")]);
    s.Key(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(s.f.FSelection.Count(), 4);
    s.Key(Qt::Key_Delete);
    EXPECT_EQ(s.f.FDocument->GetNodeCount(), 0);
    EXPECT_TRUE(s.f.FSelection.IsEmpty());
    // One step brings all of them back.
    s.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.f.FDocument->GetNodeCount(), 4);
}

TEST_F(SculptReachTest, UndoButtonsFollowTheListsAndCtrlAltZRedoes)
{
    TShownWindow s;
    TBitCaptionpanel* undo = s.w.Buttons[QStringLiteral("撤销")];
    TBitCaptionpanel* redo = s.w.Buttons[QStringLiteral("恢复")];
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    s.f.AddControllerCommand();
    ASSERT_EQ(s.f.FDocument->GetControlCount(), 2);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    s.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(s.f.FDocument->GetControlCount(), 1);
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_TRUE(redo->isEnabled());

    s.Key(Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(s.f.FDocument->GetControlCount(), 2);
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_FALSE(redo->isEnabled());

    // The button runs what it shows.
    shelltest::Click(undo);
    EXPECT_EQ(s.f.FDocument->GetControlCount(), 1);
}

TEST_F(SculptReachTest, OpenLayoutFromTheWindowMenu)
{
    TShownWindow s;
    s.Put(0, {{1, 1}, {2, 1}, {3, 1}});
    const QString scu = dir.filePath(QStringLiteral("kept.scu"));
    ASSERT_TRUE(SaveScuFile(scu, *s.f.FDocument));
    s.Put(0, {{5, 5}});
    ASSERT_EQ(s.f.FDocument->GetNodeCount(), 4);

    int asked = 0;
    s.w.Actions.AskOpenFile = [&] {
        ++asked;
        return asked == 1 ? scu : QString();
    };
    const QStringList entries = ChooseFromWindowMenu(s.w, QStringLiteral("打开造型"));
    const qsizetype open = entries.indexOf(QStringLiteral("打开造型"));
    ASSERT_GE(open, 1);
    EXPECT_EQ(entries[open - 1], QStringLiteral("新建造型"));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(s.f.FDocument->GetNodeCount(), 3);
    // Opening forgets what could be undone.
    EXPECT_FALSE(s.w.Buttons[QStringLiteral("撤销")]->isEnabled());

    // Cancelled: the layout stays.
    ChooseFromWindowMenu(s.w, QStringLiteral("打开造型"));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(s.f.FDocument->GetNodeCount(), 3);
}

TEST_F(SculptReachTest, ImportedDrawingSizeGoesToTheNewLayoutDialog)
{
    TLEDControlHelper source;
    auto unit = std::make_unique<TSDControl>();
    unit->SetModel(5);
    auto n = TLnfData::Create();
    n->Column = 2;
    unit->GetComs()[0]->Add(n);
    source.AddControl(std::move(unit));
    source.RebuildComList();
    source.SetGridSize(7, 3, false);
    const QString scu = dir.filePath(QStringLiteral("drawing.scu"));
    ASSERT_TRUE(SaveScuFile(scu, source));

    TMainFrm main;
    main.show();
    const QPoint glyph = main.btcptnpnl6->GlyphRect().center();
    shelltest::Mouse(main.btcptnpnl6, QEvent::MouseButtonPress, glyph, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    TSculptFrm* w = SculptForm();
    ASSERT_NE(w, nullptr);
    TNewsculptFrm* dialog = OpenNewLayoutDialog(main, false);
    ASSERT_NE(dialog, nullptr);
    w->Actions.AskImportFile = [&] { return scu; };
    shelltest::Click(w->Buttons[QStringLiteral("导入DXF")]);
    ASSERT_EQ(w->Frame().FDocument->GetNodeCount(), 1);
    EXPECT_EQ(dialog->ColSpinEdit->value(), 7);
    EXPECT_EQ(dialog->RowSpinEdit->value(), 3);
    // The status bar shows the imported canvas, not the one before.
    EXPECT_EQ(w->LineForm->StatusPanels[0]->text(), QStringLiteral("W:7,H:3"));
    w->hide();
    main.hide();
}


TEST_F(SculptReachTest, SubControllerCaptionFollowsItsColourOrder)
{
    TShownWindow s;
    // A master with two sub-controllers: their colour order is set on the sub-controller's node.
    TLEDControlHelper& doc = *s.f.FDocument;
    s.f.SetCurrentPort(nullptr);  // its port goes with the controllers cleared here
    doc.Clear();
    TMasterControl* master = layouttest::AddMasterWithSubs(doc, 8, 21, 2);
    doc.RebuildComList();
    TLineFrameForm& form = *s.w.LineForm;
    form.RebuildTree(false);
    ASSERT_NE(form.tv1->topLevelItem(0), nullptr);
    // The second unit: the first is the master's own board, captioned by its name alone.
    QTreeWidgetItem* node = form.tv1->topLevelItem(0)->child(1);
    ASSERT_NE(node, nullptr);
    ASSERT_TRUE(node->text(0).contains(QLatin1Char('[')));
    const QString before = node->text(0);
    const QString head = before.left(std::max<qsizetype>(0, before.indexOf(QLatin1Char('['))));

    const QStringList seen = ChooseFromNodeMenu(form, node, QStringLiteral("RGB/GRB"));
    ASSERT_TRUE(seen.contains(QStringLiteral("RGB"))) << seen.join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(master->Sub(1)->ColorOrder, 2);
    node = form.tv1->topLevelItem(0)->child(1);
    EXPECT_FALSE(head.isEmpty());
    EXPECT_TRUE(node->text(0).endsWith(QStringLiteral("GRB]"))) << node->text(0).toStdString();
    EXPECT_TRUE(node->text(0).startsWith(head + QLatin1Char('['))) << node->text(0).toStdString();

    // The own board keeps a caption without brackets.
    node = form.tv1->topLevelItem(0)->child(0);
    ChooseFromNodeMenu(form, node, QStringLiteral("RGB/BRG"));
    EXPECT_EQ(form.tv1->topLevelItem(0)->child(0)->text(0), master->Sub(0)->GetCaptionText());
    EXPECT_TRUE(master->Sub(0)->GetCaptionText().endsWith(QStringLiteral("BRG")));
    node = form.tv1->topLevelItem(0)->child(1);
    EXPECT_TRUE(node->text(0).endsWith(QStringLiteral("GRB]"))) << node->text(0).toStdString();
}

namespace {

QColor Ground(TBitCaptionpanel* b)
{
    return b->grab().toImage().pixelColor(2, 2);
}

}  // namespace

// The tool bar shows its tools with pictures, and the tool that is on on its pressed ground.
TEST_F(SculptReachTest, ToolBarShowsWhichToolIsOn)
{
    TShownWindow s;
    const QColor pressed(0x00, 0xB5, 0xD0);  // the pressed colour of the tool bar's buttons
    const auto button = [&](const char* caption) { return s.w.Buttons[QString::fromUtf8(caption)]; };
    for (const auto& [caption, b] : s.w.Buttons)
        EXPECT_FALSE(b->GlyphRect().isEmpty()) << caption.toStdString();
    EXPECT_EQ(Ground(button("添加")), pressed);
    EXPECT_NE(Ground(button("选择")), pressed);

    shelltest::Click(button("选择"));
    EXPECT_EQ(Ground(button("选择")), pressed);
    EXPECT_NE(Ground(button("添加")), pressed);
    EXPECT_FALSE(s.w.actInsert->isChecked());

    // The overlap switch and its radio pair.
    shelltest::Click(button("点重叠"));
    EXPECT_EQ(Ground(button("点重叠")), pressed);
    EXPECT_TRUE(s.w.actOverride->isChecked());
    EXPECT_FALSE(s.w.actSingle->isChecked());
    shelltest::Click(button("点重叠"));
    EXPECT_NE(Ground(button("点重叠")), pressed);
    EXPECT_TRUE(s.w.actSingle->isChecked());
}

// A label dragged over a port's end shows the rings of the hot point there.
TEST_F(SculptReachTest, DraggedLabelShowsTheHotPointAtAPortEnd)
{
    TShownWindow s;
    s.Put(0, {{4, 3}, {5, 3}});
    s.Put(1, {{4, 7}, {5, 7}, {6, 7}});
    s.f.UpdatePortLabels();
    // Labels are picked with the select tool.
    shelltest::Click(s.w.Buttons[QStringLiteral("选择")]);
    const TTextPos* label = s.f.FindLabelOfPort(s.Port(0));
    ASSERT_NE(label, nullptr);
    TImgView32Ex* view = s.w.LineForm->ImgView321;
    const QPoint on = view->View().ToScreenRounded(
        {(label->BoundsRect.Left + label->BoundsRect.Right) / 2, (label->BoundsRect.Top + label->BoundsRect.Bottom) / 2});
    shelltest::Press(view, on);
    shelltest::Release(view, on);
    ASSERT_TRUE(s.f.FDraggingLabel);
    EXPECT_EQ(s.f.LiveHotPoint(), nullptr);

    shelltest::MoveTo(view, s.ScreenOfNode(6, 7));
    EXPECT_EQ(s.f.LiveHotPoint(), s.Port(1)->GetItem(2).get());
    shelltest::MoveTo(view, s.ScreenOfNode(8, 9));
    EXPECT_EQ(s.f.LiveHotPoint(), nullptr);
    shelltest::MoveTo(view, s.ScreenOfNode(4, 7));
    EXPECT_EQ(s.f.LiveHotPoint(), s.Port(1)->GetItem(0).get());
    // Dropped: the rings go.
    shelltest::Press(view, s.ScreenOfNode(4, 7));
    EXPECT_FALSE(s.f.FDraggingLabel);
    EXPECT_EQ(s.f.LiveHotPoint(), nullptr);
}
