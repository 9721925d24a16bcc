// The layout window, its tree, its chip menu, its messages and the new-layout dialog in the
// interface language the user chooses from the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QShortcut>
#include <QTimer>

#include "BitPanels.h"
#include "LanguageCheck.h"
#include "Line.h"
#include "DxfReader.h"
#include "LineEditing.h"
#include "LineGrid.h"
#include "LineForm.h"
#include "MainFrm.h"
#include "MainFrmTestUtil.h"
#include "NewsculptFrm.h"
#include "SculptFrm.h"
#include "SculptTools.h"
#include "ShellTestUtil.h"
#include "VrLEDChipControls.h"

namespace {

class SculptLanguageTest : public mainfrmtest::TMainFrmFixture {};

// The texts of the menu that opens while open() runs, checked for language; the menu closes.
std::vector<langcheck::Finding> CheckPopup(const std::function<void()>& open, langcheck::Language language,
                                           QStringList* entries = nullptr)
{
    // Filled while the menu is still open, because the QMenu is only at hand inside the callback;
    // the findings outlive it in this local.
    std::vector<langcheck::Finding> found;
    const bool opened = shelltest::WithPopup(open, [&](QMenu& menu) {
        found = langcheck::Checker(language).Check(&menu);
        // Chip names sit three levels down: an entry of the node menu, a group in its submenu,
        // then the chips of that group. Entries without a submenu are passed over, so a menu with
        // no such nesting leaves the list empty.
        if (entries)
            for (QAction* a : menu.actions())
                if (a->menu())
                    for (QAction* group : a->menu()->actions())
                        if (group->menu())
                            for (QAction* chip : group->menu()->actions())
                                *entries << chip->text();
    });
    // A menu that never opened would also give an empty list of findings, which callers read as a
    // pass, so the opening is checked by itself.
    EXPECT_TRUE(opened);
    return found;
}

// Opens the menu by a right press on the node and hands it to CheckPopup; chips is filled only
// when the caller passes a list.
std::vector<langcheck::Finding> CheckNodeMenu(TLineFrameForm& form, QTreeWidgetItem* node, langcheck::Language language,
                                              QStringList* chips = nullptr)
{
    return CheckPopup([&] { shelltest::RightPressNode(*form.tv1, node); }, language, chips);
}

}  // namespace

TEST_F(SculptLanguageTest, TheLayoutWindowAndTheNewLayoutDialogFollowTheLanguageChosen)
{
    // With ID=-1 the start language is expected to come out as index 0, the Chinese one that the
    // port caption further down is compared with.
    WriteIni("[Language]\nID=-1\n");
    TMainFrm main;
    main.SaveOnClose = false;
    main.show();
    main.ApplyStartLanguage();
    ASSERT_EQ(main.LanguageIndex(), 0);

    // Ctrl+Y opens the layout window; a master with two sub-controllers, points in one port.
    TSculptFrm* w = shelltest::OpenLayoutWindowByKey(main);
    ASSERT_NE(w, nullptr);
    TLineFrame& f = w->Frame();
    f.NewLayout(16, 16, 3, 0);
    f.AddControllerCommand();
    // Six points in row 0, columns 0 to 5, all go into the first port; that is where the 6 in the
    // port's caption comes from, here and in the English check after the steps.
    f.SetCurrentPort(f.FDocument->GetComs().front());
    for (int col = 0; col < 6; ++col)
        w->Editor().Place.PlaceGridPoint(col, 0);
    // The caption with the point count is read from the tree, so the tree is rebuilt after the
    // points are placed and before a node is fetched.
    w->LineForm->RebuildTree(false);
    QTreeWidget& tree = *w->LineForm->tv1;
    ASSERT_GE(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* master = tree.topLevelItem(0);
    ASSERT_GE(master->childCount(), 1);
    QTreeWidgetItem* sub = master->child(0);
    ASSERT_GE(master->child(0)->childCount(), 1);
    QTreeWidgetItem* port = master->child(0)->child(0);
    EXPECT_TRUE(port->text(0).startsWith(QStringLiteral("端口1共6个点"))) << port->text(0).toStdString();

    // The dialog and the layout window both exist before the first language change, so the steps
    // test that open windows take on new texts, not just that new windows are built with them.
    TNewsculptFrm* dialog = OpenNewLayoutDialog(main, false);
    ASSERT_NE(dialog, nullptr);
    dialog->show();
    QStringList messages;
    // Caption and text are joined into one string, so a single language check covers both.
    w->OnMessage = [&](const QString& text, const QString& caption) { messages << caption + u'|' + text; };

    // One way of changing the language and the language it must lead to. The order matters: the
    // last step ends in English, and the title and message checks after the loop rely on that.
    struct Step {
        const char* how;
        std::function<void()> choose;
        langcheck::Language language;
    };
    const Step steps[] = {
        {"SetLanguage(1)", [&] { main.SetLanguage(1); }, langcheck::English},
        {"SetLanguage(2)", [&] { main.SetLanguage(2); }, langcheck::Traditional},
        {"title bar menu, English",
         [&] {
             // As a user does: the language button, then the entry of its menu.
             QTimer::singleShot(0, [&] {
                 // This runs from a timer queued before the button is pressed, so it finds the
                 // menu open even if the press itself does not return until the menu closes.
                 QMenu* menu = main.pm4;
                 // The entry is looked up by object name, since its text depends on the language
                 // in force.
                 for (QAction* a : menu->actions())
                     if (a->objectName() == QStringLiteral("N14")) {
                         const QPoint at = menu->actionGeometry(a).center();
                         shelltest::MoveTo(menu, at);
                         shelltest::Press(menu, at);
                         shelltest::Release(menu, at);
                     }
             });
             shelltest::Press(main.btpnl4, main.btpnl4->rect().center());
             QApplication::processEvents();
             main.pm4->hide();
         },
         langcheck::English},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.how);
        step.choose();
        // The layouts fit the new texts as the event loop runs, as the user sees it.
        QApplication::processEvents();
        // An assertion, since every later check of the step would measure the texts against the
        // wrong language.
        ASSERT_EQ(main.LanguageIndex(), static_cast<int>(step.language));
        EXPECT_EQ(langcheck::Describe(langcheck::Checker(step.language).Check(w)), "");
        EXPECT_EQ(langcheck::Describe(langcheck::Checker(step.language).Check(dialog)), "");
        // The menus of the window, of the tree's nodes and the chip menu from the language's table.
        EXPECT_EQ(langcheck::Describe(CheckPopup([&] { shelltest::Press(w->Bitpanel1, w->Bitpanel1->rect().center()); },
                                                 step.language)),
                  "");
        // A list with entries proves that the walk through the submenus reached the chips, and so
        // that their names were among the checked texts.
        QStringList chips;
        // Nodes are fetched from the tree again at each use: if a language change rebuilds the
        // tree, item pointers taken earlier no longer point to live items.
        EXPECT_EQ(langcheck::Describe(CheckNodeMenu(*w->LineForm, tree.topLevelItem(0)->child(0), step.language, &chips)), "");
        EXPECT_FALSE(chips.isEmpty());
        EXPECT_EQ(langcheck::Describe(CheckNodeMenu(*w->LineForm, tree.topLevelItem(0)->child(0)->child(0), step.language)), "");
        EXPECT_EQ(langcheck::Describe(CheckNodeMenu(*w->LineForm, tree.topLevelItem(0), step.language)), "");
        // The tree's own menu, from a right press beside its nodes.
        w->LineForm->ExpandTree(false);
        // Four pixels in from the left and up from the bottom of the viewport; the assertion below
        // makes sure no node lies there, or a node's menu would be checked instead.
        const QPoint blank(4, tree.viewport()->height() - 4);
        ASSERT_EQ(tree.itemAt(blank), nullptr);
        EXPECT_EQ(langcheck::Describe(CheckPopup(
                      [&] {
                          shelltest::Press(tree.viewport(), blank, Qt::RightButton);
                          shelltest::Release(tree.viewport(), blank, Qt::RightButton);
                          // The context menu event is sent by hand after the press and release.
                          // sendEvent delivers it at once and does not take ownership, so it can
                          // live on the stack.
                          QContextMenuEvent menu(QContextMenuEvent::Mouse, blank, tree.viewport()->mapToGlobal(blank));
                          QApplication::sendEvent(tree.viewport(), &menu);
                      },
                      step.language)),
                  "");
        // The array and module dialogs the tool bar opens.
        std::vector<langcheck::Finding> inDialogs;
        int dialogs = 0;
        // Stands in for the modal run: the dialog is shown, checked and hidden, and 0 is returned
        // as for a rejected dialog. It is set in each step because it captures that step's
        // language and counters.
        SculptToolsOf(*w)->ShowModal = [&](QDialog& d) {
            d.show();
            QApplication::processEvents();
            ++dialogs;
            for (const langcheck::Finding& finding : langcheck::Checker(step.language).Check(&d))
                inDialogs.push_back(finding);
            d.hide();
            return 0;
        };
        w->Actions.SelectAll();
        // The buttons are looked up by their Chinese captions in every language; the keys do not
        // follow the translation.
        shelltest::Click(w->Buttons[QStringLiteral("阵列")]);
        shelltest::Click(w->Buttons[QStringLiteral("模块放置")]);
        w->Editor().CancelPendingEdits();
        // One dialog for each of the two buttons. Without the count, a dialog that never opened
        // would leave no findings and pass.
        EXPECT_EQ(dialogs, 2);
        EXPECT_EQ(langcheck::Describe(inDialogs), "");
        // A message of the window.
        messages.clear();
        // With chip key 5 on the first sub-controller the output command must give exactly one
        // message; the key is set to 0 afterwards so that the next step does not run its checks
        // with 5.
        dynamic_cast<TMasterControl*>(f.FDocument->GetControl(0))->Sub(0)->SetChipKey(5);
        w->actoutOutput->trigger();
        ASSERT_EQ(messages.size(), 1);
        EXPECT_FALSE(langcheck::Foreign(messages[0], step.language)) << messages[0].toStdString();
        dynamic_cast<TMasterControl*>(f.FDocument->GetControl(0))->Sub(0)->SetChipKey(0);
    }
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Advanced"));
    // Messages the editor builds from a pattern keep their values in the language's pattern.
    const struct {
        // The finished Chinese message with its values filled in, and what Tr must make of it. For
        // "C2没有端口P9" it has to carry C2 and P9 over into the English sentence; a text it does not
        // know comes back unchanged.
        QString shown, expected;
    } built[] = {
        {QString::asprintf(TLinePlacement::SPointsOverPortLimit.toUtf8().constData(), 400, 300),
         QStringLiteral("400 points to place, more than the port limit of 300")},
        {TDXF::SBadNumber.arg(12).arg(QStringLiteral("x1")), QStringLiteral("DXF line 12: invalid number: x1")},
        {TDXF::SNoCoordinates.arg(7).arg(QStringLiteral("LINE")),
         QStringLiteral("DXF line 7: the LINE entity has no coordinates (group code 10)")},
        {QStringLiteral("造型大小太大(9000 x 3)"), QStringLiteral("The layout is too large (9000 x 3)")},
        {QStringLiteral("C2没有端口P9"), QStringLiteral("C2 has no port P9")},
        {QStringLiteral("端口不能交换"), QStringLiteral("These ports cannot be swapped")},
        {QStringLiteral("未知的消息"), QStringLiteral("未知的消息")},
    };
    for (const auto& c : built)
        EXPECT_EQ(w->Tr(c.shown), c.expected) << c.shown.toStdString();
    EXPECT_TRUE(tree.topLevelItem(0)->child(0)->child(0)->text(0).startsWith(QStringLiteral("Port1: 6 points")))
        << tree.topLevelItem(0)->child(0)->child(0)->text(0).toStdString();

    // Back to Chinese: the built-in texts return, in the tree too.
    main.SetLanguage(0);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("高级版"));
    EXPECT_TRUE(tree.topLevelItem(0)->text(0).startsWith(QStringLiteral("主控1[")));
    EXPECT_TRUE(tree.topLevelItem(0)->child(0)->child(0)->text(0).startsWith(QStringLiteral("端口1共6个点")));
    (void)sub;
    (void)master;
    (void)port;
    dialog->hide();
    w->hide();
}
