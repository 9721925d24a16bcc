#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QShortcut>
#include <QMenu>
#include <QSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "AppEntry.h"
#include "BitPanels.h"
#include "ImgViewEx.h"
#include "IniFiles.h"
#include "LayoutServices.h"
#include "Line.h"
#include "LineDetectBinding.h"
#include "LineEditing.h"
#include "LineForm.h"
#include "MainFrm.h"
#include "MessageBoxes.h"
#include "NewsculptFrm.h"
#include "OutputPipeline.h"
#include "MainFrmShell.h"
#include "MainFrmTestUtil.h"
#include "RGBFrm.h"
#include "RGBPinData.h"
#include "SculptFrm.h"
#include "ShellFixtures.h"
#include "ShellTestUtil.h"
#include "TestSupport.h"
#include "VrLEDChipControls.h"
#include "VrLEDChipUnit.h"

namespace {

class SculptFrmTest : public shelltest::TFrameAndBoxesTest {
protected:
    TempHome home;
};

QAction* const* ToolActions(TSculptFrm& w, QAction* (&out)[7])
{
    QAction* all[7] = {w.actInsert, w.actSelect, w.actXiangFan, w.actlink, w.actLineDel, w.actplaceParste, w.actArray};
    std::copy(all, all + 7, out);
    return out;
}

}  // namespace

TEST_F(SculptFrmTest, OpensFromTheMainWindowAndHostsTheOneEditorFrame)
{
    TMainFrm main;
    main.show();
    // A plain click on "高级设置" does nothing, nor both buttons beside its glyph; both buttons
    // on the glyph open the window.
    const QPoint glyph = main.btcptnpnl6->GlyphRect().center();
    ASSERT_FALSE(main.btcptnpnl6->GlyphRect().isEmpty());
    shelltest::Click(main.btcptnpnl6, glyph);
    EXPECT_EQ(SculptForm(), nullptr);
    const QPoint beside(main.btcptnpnl6->GlyphRect().left() - 2, glyph.y());
    shelltest::Mouse(main.btcptnpnl6, QEvent::MouseButtonPress, beside, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_EQ(SculptForm(), nullptr);
    shelltest::Mouse(main.btcptnpnl6, QEvent::MouseButtonPress, glyph, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    TSculptFrm* w = SculptForm();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // Detection probes from the first controller's address as the new-layout dialog stored it.
    ASSERT_NE(main.State().SettingsFile, nullptr);
    main.State().SettingsFile->WriteString(QStringLiteral("Newsculpt"), QStringLiteral("IP"), QStringLiteral("192.168.1.90"));
    EXPECT_EQ(w->LineForm->Detection->Detector().BaseAddress(), QStringLiteral("192.168.1.90"));
    EXPECT_TRUE(main.WiringLoaded);
    // The title in the interface's language.
    EXPECT_EQ(w->windowTitle(), main.LanguageIndex() == 0 ? QStringLiteral("高级版") : QStringLiteral("Advanced"));
    EXPECT_EQ(&w->Frame(), glimora::LineFrame());
    EXPECT_TRUE(w->LineForm->isVisible());
    EXPECT_TRUE(w->Frame().FPaintEnabled);
    // What the window edits is what the output converts.
    EXPECT_EQ(glimora::LayoutProvider()->Document(), w->Frame().FDocument.get());
    w->close();
    // Ctrl+Y opens the same window again; the bare Y only with the test switch on.
    QShortcut* ctrlY = shelltest::FindShortcut(main, QKeySequence(Qt::CTRL | Qt::Key_Y));
    QShortcut* y = shelltest::FindShortcut(main, QKeySequence(Qt::Key_Y));
    ASSERT_NE(ctrlY, nullptr);
    ASSERT_NE(y, nullptr);
    EXPECT_FALSE(y->isEnabled());
    emit ctrlY->activated();
    EXPECT_EQ(SculptForm(), w);
    EXPECT_TRUE(w->isVisible());
    w->close();
    // Not while playing.
    main.Playing = true;
    emit ctrlY->activated();
    EXPECT_FALSE(w->isVisible());
    main.Playing = false;
    w->close();
    main.close();
}

TEST_F(SculptFrmTest, ToolModesCheckOneToolAtATime)
{
    TSculptFrm w;
    QAction* tools[7];
    ToolActions(w, tools);
    EXPECT_EQ(w.ToolMode, 0);
    EXPECT_TRUE(w.actInsert->isChecked());
    for (uint8_t mode = 1; mode <= 7; ++mode) {
        SCOPED_TRACE(int(mode));
        w.SetToolMode(mode);
        EXPECT_EQ(w.ToolMode, mode);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(tools[i]->isChecked(), i == mode - 1);
    }
    // Another value changes no action.
    w.SetToolMode(9);
    EXPECT_TRUE(w.actArray->isChecked());
    // Buttons follow their actions.
    w.SetToolMode(2);
    EXPECT_TRUE(w.Buttons[QStringLiteral("选择")]->Checked());
    EXPECT_FALSE(w.Buttons[QStringLiteral("阵列")]->Checked());

    int selects = 0, deletes = 0, dialogs = 0, placements = 0;
    w.Actions.Select = [&] { ++selects; };
    w.Actions.Delete = [&] { ++deletes; };
    w.Actions.ArrayDialog = [&] { ++dialogs; };
    w.Actions.ArrayPlacement = [&] { ++placements; };
    // "选择" twice: the editor's action runs, the tool state stays.
    shelltest::Click(w.Buttons[QStringLiteral("选择")]);
    shelltest::Click(w.Buttons[QStringLiteral("选择")]);
    EXPECT_EQ(selects, 2);
    EXPECT_EQ(w.ToolMode, 2);
    EXPECT_TRUE(w.actSelect->isChecked());
    // "删除" deletes and keeps the tool.
    shelltest::Click(w.Buttons[QStringLiteral("删除")]);
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(w.ToolMode, 2);
    EXPECT_FALSE(w.actLineDel->isChecked());
    // "阵列": placement without a selection, the dialog with one.
    shelltest::Click(w.Buttons[QStringLiteral("阵列")]);
    EXPECT_EQ(placements, 1);
    EXPECT_EQ(dialogs, 0);
    EXPECT_EQ(w.ToolMode, 7);
    w.Frame().FSelection.Add(TLnfData::Create());
    shelltest::Click(w.Buttons[QStringLiteral("阵列")]);
    EXPECT_EQ(dialogs, 1);
    w.Frame().FSelection.Clear();
    // Without the editor's own actions the edit mode follows the tool.
    TSculptFrm bare;
    shelltest::Click(bare.Buttons[QStringLiteral("转接")]);
    EXPECT_EQ(bare.ToolMode, 4);
    EXPECT_EQ(bare.Frame().FEditMode, emLink);
}

TEST_F(SculptFrmTest, WiringStyleMenuAndOverlapSwitch)
{
    TSculptFrm w;
    w.SetToolMode(3);
    w.ChooseWiring(3);
    EXPECT_FALSE(w.Frame().FByRows);
    EXPECT_FALSE(w.Frame().FSnake);
    EXPECT_EQ(w.ToolMode, 1);
    EXPECT_TRUE(w.actInsert->isChecked());
    EXPECT_FALSE(w.actXiangFan->isChecked());
    EXPECT_TRUE(w.pm2->actions()[3]->isChecked());
    EXPECT_FALSE(w.pm2->actions()[0]->isChecked());
    w.ChooseWiring(0);
    EXPECT_TRUE(w.Frame().FByRows);
    EXPECT_TRUE(w.Frame().FSnake);

    shelltest::Click(w.Buttons[QStringLiteral("点重叠")]);
    EXPECT_FALSE(w.Frame().FUniquePoints);
    EXPECT_TRUE(w.actOverride->isChecked());
    shelltest::Click(w.Buttons[QStringLiteral("点重叠")]);
    EXPECT_TRUE(w.Frame().FUniquePoints);
    EXPECT_TRUE(w.actSingle->isChecked());
}

TEST_F(SculptFrmTest, SendDataOpensTheDialogOfTheSendMode)
{
    TSculptFrm w;
    int params = 0, ids = 0;
    w.Actions.ParamDialog = [&] { ++params; };
    w.Actions.IDDialog = [&] { ++ids; };
    struct Case {
        int type, format, params, ids;
    };
    const Case cases[] = {{3, 0, 0, 0}, {5, 1, 0, 1}, {1, 0, 1, 0}, {0, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        params = ids = 0;
        w.Frame().NewLayout(16, 16, c.type, c.format);
        shelltest::Click(w.Buttons[QStringLiteral("发送数据")]);
        EXPECT_EQ(params, c.params);
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(SculptFrmTest, OutputWarnsWhileSomeUnitsHaveAChipOrColourOrderAndOthersNot)
{
    TSculptFrm w;
    QStringList shown;
    w.OnMessage = [&](const QString& text, const QString& caption) { shown << caption + u'|' + text; };
    w.actoutOutput->trigger();  // no controller: nothing to set
    w.Frame().NewLayout(16, 16, 3, 0);
    w.Frame().AddControllerCommand();
    w.actoutOutput->trigger();  // no unit has a chip: the controllers' defaults, nothing pending
    EXPECT_EQ(shown, QStringList());
    TMasterControl* first = dynamic_cast<TMasterControl*>(w.Frame().FDocument->GetControl(0));
    first->Sub(0)->SetChipKey(5);
    w.actoutOutput->trigger();  // one of two units set: pending
    w.Frame().ApplyChipSettings(QString(), 0, 5);
    w.actoutOutput->trigger();  // every chip set, no colour order anywhere
    first->SetColorOrder(2);
    w.actoutOutput->trigger();  // one of two units with a colour order: pending
    w.Frame().ApplyChipSettings(QString(), 2, 5);
    w.actoutOutput->trigger();
    EXPECT_EQ(shown, (QStringList{QStringLiteral("警告|继续设置IC类型"), QStringLiteral("警告|继续设置RGB顺序")}));
}

TEST_F(SculptFrmTest, KeysGoToTheEditorBeforeTheControls)
{
    TSculptFrm w;
    w.show();
    w.activateWindow();
    QStringList ran;
    w.Actions.Undo = [&] { ran << "undo"; };
    w.Actions.Redo = [&] { ran << "redo"; };
    w.Actions.Copy = [&] { ran << "copy"; };
    w.Actions.DeleteKey = [&] { ran << "delete"; };
    w.Actions.MoveSelection = [&](int dx, int dy) { ran << QStringLiteral("move %1 %2").arg(dx).arg(dy); };
    EXPECT_TRUE(w.HandleKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_TRUE(w.HandleKey(Qt::Key_Y, Qt::ControlModifier));
    EXPECT_TRUE(w.HandleKey(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier));
    EXPECT_TRUE(w.HandleKey(Qt::Key_C, Qt::ControlModifier));
    EXPECT_TRUE(w.HandleKey(Qt::Key_Delete, Qt::NoModifier));
    // Arrows move a selection only; without one the focused control keeps them.
    EXPECT_FALSE(w.HandleKey(Qt::Key_Left, Qt::NoModifier));
    w.Frame().FSelection.Add(TLnfData::Create());
    EXPECT_TRUE(w.HandleKey(Qt::Key_Up, Qt::NoModifier));
    EXPECT_TRUE(w.HandleKey(Qt::Key_Right, Qt::NoModifier));
    w.Frame().FSelection.Clear();
    EXPECT_EQ(ran, (QStringList{"undo", "redo", "redo", "copy", "delete", "move 0 -1", "move 1 0"}));
    EXPECT_TRUE(w.HandleKey(Qt::Key_Home, Qt::NoModifier));
    EXPECT_FALSE(w.HandleKey(Qt::Key_Q, Qt::NoModifier));
    w.hide();
}

TEST_F(SculptFrmTest, ControllerCommandsUndoThroughTheHostedEditor)
{
    TSculptFrm w;
    TLineFrame& f = w.Frame();
    f.NewLayout(20, 20, 3, 0);
    EXPECT_FALSE(w.Editor().Undo.CanUndo());
    f.AddControllerCommand();
    f.ChangeControllerModel(0, 1, 7);
    EXPECT_EQ(f.FDocument->GetControl(0)->ModelCode, 21);
    EXPECT_TRUE(w.Editor().Undo.CanUndo());
    EXPECT_TRUE(w.HandleKey(Qt::Key_Z, Qt::ControlModifier));
    ASSERT_EQ(f.FDocument->GetControlCount(), 2);
    EXPECT_EQ(f.FDocument->GetControl(1)->ModelCode, 8);
    EXPECT_TRUE(w.HandleKey(Qt::Key_Z, Qt::ControlModifier));
    EXPECT_EQ(f.FDocument->GetControlCount(), 1);
    EXPECT_TRUE(w.HandleKey(Qt::Key_Y, Qt::ControlModifier));
    EXPECT_EQ(f.FDocument->GetControlCount(), 2);
    // The editor's tools drive the window's tool state.
    shelltest::Click(w.Buttons[QStringLiteral("选择")]);
    EXPECT_EQ(f.FEditMode, emSelect);
    w.ChooseWiring(1);
    EXPECT_EQ(f.FEditMode, emAdd);
    EXPECT_EQ(w.ToolMode, 1);
    // A new layout forgets what could be undone.
    f.NewLayout(20, 20, 1, 0);
    EXPECT_FALSE(w.Editor().Undo.CanUndo());
}

TEST_F(SculptFrmTest, ClosingRewritesTheWiringFileOnlyWhenItChanged)
{
    TMainFrm main;
    TSculptFrm* w = OpenWiringEditor(main);
    const QString wiring = home.File(QStringLiteral("Tessivox.cfg"));
    // A new layout from the window's menu through the new-layout dialog.
    TNewsculptFrm* dialog = OpenNewLayoutDialog(main, false);
    dialog->ColSpinEdit->setValue(40);
    dialog->RowSpinEdit->setValue(20);
    dialog->chk4->click();
    dialog->btn1Click();
    EXPECT_EQ(w->Frame().FCanvasWidth, 40);
    EXPECT_EQ(w->Frame().FModelFamily, 2);
    w->CloseClick();
    ASSERT_TRUE(QFile::exists(wiring));
    EXPECT_EQ(main.SendMode, 3);
    EXPECT_FALSE(w->isVisible());
    QFile f(wiring);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2001, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime));
    f.close();
    // Unchanged: the file stays as it is.
    OpenWiringEditor(main);
    w->CloseClick();
    EXPECT_LT(QFileInfo(wiring).lastModified(), QDateTime(QDate(2001, 1, 2), QTime(0, 0)));
    // Changed: rewritten.
    OpenWiringEditor(main);
    w->Frame().AddControllerCommand();
    w->CloseClick();
    EXPECT_GT(QFileInfo(wiring).lastModified(), QDateTime(QDate(2001, 1, 2), QTime(0, 0)));
    EXPECT_TRUE(boxes.empty());
    main.close();
}

TEST_F(SculptFrmTest, AnEditInTheLayoutWindowReachesTheOutputWhenPlayingResumes)
{
    TMainFrm main;
    ASSERT_NE(main.Shell(), nullptr);
    TOutputPipeline& output = main.Shell()->Output();
    TSculptFrm* w = OpenWiringEditor(main);
    TLineFrame& f = w->Frame();
    f.NewLayout(32, 16, 3, 0);  // an Alder master, whose output takes its points port by port
    TLineFrame::SetMasterIP(dynamic_cast<TMasterControl*>(f.FDocument->GetControl(0)), QStringLiteral("192.168.1.90"));
    w->Editor().Place.PlaceGridPoint(0, 0);
    w->CloseClick();
    mainfrmtest::AddFontItem(main);
    main.Shell()->PlayPauseClick();
    ASSERT_TRUE(main.Playing);
    ASSERT_TRUE(output.Running()) << output.LastError().toStdString();
    // Points per controller and port, as the output took them from the wiring.
    const auto firstPort = [&output] {
        const TConvertData* c = output.Converter();
        return c && !c->Points().empty() && !c->Points()[0].empty() ? c->Points()[0][0].size() : size_t{0};
    };
    EXPECT_EQ(firstPort(), 1u);

    // While playing, the glyph of "高级设置" opens the window and playing stops.
    const QPoint glyph = main.btcptnpnl6->GlyphRect().center();
    shelltest::Mouse(main.btcptnpnl6, QEvent::MouseButtonPress, glyph, Qt::RightButton, Qt::LeftButton | Qt::RightButton);
    EXPECT_FALSE(main.Playing);
    EXPECT_FALSE(output.Running());
    ASSERT_EQ(SculptForm(), w);
    // Three points more, drawn as a rectangle in add mode; then back to playing.
    w->Editor().FillRect(TRect{1, 0, 4, 1}, 0);
    w->CloseClick();
    main.Shell()->PlayPauseClick();
    ASSERT_TRUE(output.Running()) << output.LastError().toStdString();
    EXPECT_EQ(firstPort(), 4u);
    main.Shell()->StopAndHidePlayWindow();
    EXPECT_FALSE(output.Running());
    main.close();
}

TEST_F(SculptFrmTest, NewLayoutDialogClosedByItsTitleBarAbortsTheWaits)
{
    TMainFrm main;
    ASSERT_NE(main.Shell(), nullptr);
    main.Shell()->Output().SetAborted(false);
    TNewsculptFrm* dialog = OpenNewLayoutDialog(main, false);
    dialog->btpnl14Click();
    EXPECT_TRUE(main.Shell()->Output().Aborted());
    main.close();
}

TEST_F(SculptFrmTest, PinMapDialogSavesThroughTheProgramsOneStore)
{
    TMainFrm main;
    ASSERT_NE(main.State().PinData, nullptr);
    EXPECT_EQ(glimora::LineFrame()->FPinData, main.State().PinData);
    TSculptFrm* w = OpenWiringEditor(main);
    ASSERT_NE(w, nullptr);
    QAction* pinMap = nullptr;
    for (QAction* a : w->pm1->actions())
        if (a->text() == QStringLiteral("自定义脚位"))
            pinMap = a;
    ASSERT_NE(pinMap, nullptr);
    bool shown = false;
    QTimer::singleShot(0, w, [&] {
        auto* d = w->findChild<TRGBExFrm*>();
        ASSERT_NE(d, nullptr);
        shown = d->isVisible();
        d->ComboBox1->setEditText(QStringLiteral("Lamp"));
        d->edt2->setText(QStringLiteral("R1XG1B1"));
        d->edt3->setText(QStringLiteral("1"));
        d->btn1->click();
        d->reject();
    });
    pinMap->trigger();
    EXPECT_TRUE(shown);
    EXPECT_NE(w->Frame().FDocument->RGBDatas.Find(QStringLiteral("Lamp")), nullptr);
    EXPECT_EQ(main.State().PinData->Names, QStringList{"Lamp"});
    EXPECT_EQ(main.State().SettingsFile->ReadString("RGB", "Name", ""), QStringLiteral("Lamp,"));
    w->close();
    main.close();
}

namespace {

// Right-presses node in the layout window's tree and hands the menu that opens to look, which may
// trigger an entry; the menu is closed afterwards. False when no menu opened.
bool WithNodeMenu(TSculptFrm& w, QTreeWidgetItem* node, const std::function<void(QMenu&)>& look)
{
    return shelltest::WithPopup([&] { shelltest::RightPressNode(*w.LineForm->tv1, node); }, look);
}

QMenu* ChildMenu(QMenu& menu, const QString& caption)
{
    for (QAction* a : menu.actions())
        if (a->text() == caption)
            return a->menu();
    return nullptr;
}

QTreeWidgetItem* FirstSubControllerNode(TSculptFrm& w)
{
    w.Frame().NewLayout(20, 20, 3, 0);
    QTreeWidget& tree = *w.LineForm->tv1;
    QTreeWidgetItem* master = tree.topLevelItem(0);
    if (!master || master->childCount() == 0)
        return nullptr;
    tree.expandItem(master);
    return master->child(0);
}

}  // namespace

TEST_F(SculptFrmTest, AFirstStartShipsTheChipTableThatFillsTheSubControllersChipMenu)
{
    ASSERT_FALSE(QFile::exists(home.File(QStringLiteral("CtrlType.ini"))));
    PrepareProgramData();
    EXPECT_TRUE(QFile::exists(home.File(QStringLiteral("CtrlType.ini"))));
    EXPECT_TRUE(QFile::exists(home.File(QStringLiteral("CtrlTypeEnu.ini"))));
    TMainFrm main;
    main.show();
    TSculptFrm* w = shelltest::OpenLayoutWindowByKey(main);
    ASSERT_NE(w, nullptr);
    QTreeWidgetItem* sub = FirstSubControllerNode(*w);
    ASSERT_NE(sub, nullptr);
    auto* unit = dynamic_cast<TSDFenControl*>(dynamic_cast<TMasterControl*>(w->Frame().FDocument->GetControl(0))->Sub(0));
    ASSERT_NE(unit, nullptr);

    // What the IC submenu shows, group by group; the first chip of the first group is chosen.
    const auto chipMenu = [&](bool choose) {
        QStringList shown;
        // The tree may have been rebuilt since: the node is looked up again.
        sub = w->LineForm->tv1->topLevelItem(0)->child(0);
        EXPECT_TRUE(WithNodeMenu(*w, sub, [&](QMenu& menu) {
            QMenu* ic = ChildMenu(menu, QStringLiteral("IC"));
            if (!ic)
                return;
            for (QAction* g : ic->actions()) {
                QStringList chips;
                if (g->menu())
                    for (QAction* chip : g->menu()->actions())
                        chips << chip->text();
                shown << g->text() + u'=' + chips.join(u' ');
            }
            if (choose && !ic->actions().isEmpty() && ic->actions().at(0)->menu())
                ic->actions().at(0)->menu()->actions().at(0)->trigger();
        }));
        return shown;
    };
    main.SetLanguage(0);
    EXPECT_EQ(chipMenu(true), (QStringList{"联芯科UCS=UCS512C UCS512", "明微SM=SM1651X", "自定义=3H AP-N 3G MHDMX"}));
    // The chosen chip reaches the unit and the code it sends.
    EXPECT_EQ(unit->ChipKey, GetChipKey(QStringLiteral("UCS512C")));
    EXPECT_EQ(GetChipCode(unit->ChipKey, unit->ChipIndex), 1);
    // The English interface shows the English table: the same chips under the makers' prefixes.
    main.SetLanguage(1);
    EXPECT_EQ(chipMenu(false), (QStringList{"UCS=UCS512C UCS512", "SM=SM1651X", "CUSTOM=3H AP-N 3G MHDMX"}));
    main.SetLanguage(0);
    EXPECT_TRUE(boxes.empty());
    w->close();
    main.close();
    FreeChipTable();
}

TEST_F(SculptFrmTest, AMissingChipTableIsSaidOnceInTheInterfacesLanguage)
{
    TMainFrm main;
    main.show();
    TSculptFrm* w = shelltest::OpenLayoutWindowByKey(main);
    ASSERT_NE(w, nullptr);
    main.SetLanguage(0);
    QTreeWidgetItem* sub = FirstSubControllerNode(*w);
    ASSERT_NE(sub, nullptr);
    const auto icIsEmpty = [](QMenu& menu) {
        QMenu* ic = ChildMenu(menu, QStringLiteral("IC"));
        EXPECT_TRUE(ic && ic->isEmpty());
    };
    EXPECT_TRUE(WithNodeMenu(*w, sub, icIsEmpty));
    EXPECT_TRUE(WithNodeMenu(*w, sub, icIsEmpty));
    const QString file = home.File(QStringLiteral("CtrlType.ini"));
    EXPECT_EQ(boxes, (std::vector<QString>{QStringLiteral("警告: 无法打开芯片表文件 \"%1\"，IC 菜单为空；控制器使用默认芯片代码。").arg(file)}));
    // The program runs on with the fallback code.
    EXPECT_EQ(GetChipCode(-1, 0), 2);
    w->close();
    main.close();
}
