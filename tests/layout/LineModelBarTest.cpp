/*
 * Runs the model bar, the controller menus and the tree's right-click handling against a real form
 * and frame. NewLayout picks the model family, the bar shows the buttons that suit it, and
 * commands act on the tree's current item, so tests set that item before each click. Callbacks on
 * the form's widgets take the place of dialogs and popups, which lets the tests run without a
 * user.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

#include "ControllerFixtures.h"
#include "IPFrm.h"
#include "LineForm.h"
#include "LineModelBar.h"

TEST(LineModelBar, ButtonsFollowTheFamilyAndRunTheControllerCommands)
{
    TLineFrame f;
    TLineFrameForm form(f);
    form.show();
    f.NewLayout(40, 20, 0, 0);  // Cedar
    EXPECT_FALSE(form.ModelBar->btn1->isVisible());
    EXPECT_TRUE(form.ModelBar->btn8->isVisible());
    EXPECT_FALSE(form.ModelBar->btn8->isEnabled());  // no monitor handed in
    f.NewLayout(40, 20, 3, 0);  // Alder
    EXPECT_TRUE(form.ModelBar->btn1->isVisible());
    EXPECT_FALSE(form.ModelBar->btn8->isVisible());
    ASSERT_EQ(form.tv1->topLevelItemCount(), 1);

    // Add: a fresh master; delete on the selected node.
    form.ModelBar->CnBitBtn1->click();
    ASSERT_EQ(form.tv1->topLevelItemCount(), 2);
    // Delete works on the current item, so the new master is selected first and the original one
    // stays.
    form.tv1->setCurrentItem(form.tv1->topLevelItem(1));
    form.ModelBar->CnBitBtn2->click();
    EXPECT_EQ(f.FDocument->GetControlCount(), 1);
    EXPECT_EQ(form.tv1->topLevelItemCount(), 1);

    // The IP dialog sets the master of the selected node.
    form.tv1->setCurrentItem(form.tv1->topLevelItem(0)->child(0));
    TIPFrm* shown = nullptr;
    // Runs in place of showing the dialog: it changes only the last octet and confirms, and the
    // other three come from the dialog's own values.
    form.ModelBar->ShowIPDialog = [&](TIPFrm& d) {
        shown = &d;
        d.se4->setValue(77);
        d.btnOKClick();
    };
    // The current item is a node below the master, yet the address goes to the master that owns
    // it.
    form.ModelBar->btn1->click();
    ASSERT_NE(shown, nullptr);
    auto* master = dynamic_cast<TMasterControl*>(f.FDocument->GetControl(0));
    EXPECT_EQ(master->GetAddressText(), QStringLiteral("192.168.1.77"));
    // Created once: the octets stay for the next showing; "删除" clears the address.
    form.ModelBar->ShowIPDialog = [&](TIPFrm& d) {
        // The same object must come back, since its spin boxes carry the octets over to the next
        // showing.
        EXPECT_EQ(&d, shown);
        EXPECT_EQ(d.se4->value(), 77);
        d.btnDeleteClick();
    };
    form.tv1->setCurrentItem(form.tv1->topLevelItem(0));
    form.ModelBar->btn1->click();
    EXPECT_EQ(master->HasAddress, 0);
    // Only for a wiring that starts with an Alder master.
    f.NewLayout(40, 20, 1, 0);
    // Cleared first, so that a pointer still null after the click proves that no dialog was shown.
    shown = nullptr;
    form.ModelBar->ShowIPDialog = [&](TIPFrm& d) { shown = &d; };
    form.ModelBar->btn1Click();
    EXPECT_EQ(shown, nullptr);
}

TEST(LineModelBar, MenusInsertConvertAndAddUnits)
{
    TLineFrame f;
    TLineFrameForm form(f);
    f.NewLayout(40, 20, 1, 0);  // one Birch controller, 8 x 512
    TLEDControl* first = f.FDocument->GetControl(0);
    // Inserting builds plain SD controllers; the Birch family has no unit to insert.
    f.FModelFamily = 0;
    QMenu controllerMenu;
    AddControllerModelEntries(controllerMenu, form, first);
    QAction* insert = layouttest::FindAction(controllerMenu, QStringLiteral("插入控制器"));
    ASSERT_NE(insert, nullptr);
    // The new controller goes before the one the menu was built for, which moves from index 0 to
    // 1.
    insert->trigger();
    EXPECT_EQ(f.FDocument->GetControlCount(), 2);
    EXPECT_EQ(f.FDocument->IndexOfControl(first), 1);
    EXPECT_EQ(f.FDocument->GetControl(0)->ModelCode, 14);
    // The hidden entries exist but do not show.
    QAction* spruce = layouttest::FindAction(controllerMenu, QStringLiteral("Spruce 1x1024"));
    ASSERT_NE(spruce, nullptr);
    EXPECT_FALSE(spruce->isVisible());
    // Converts the document as well as the fields: size mode 1 stands for 1024-point ports and
    // turns the first controller into model 22. The tree has to follow the new controller count.
    layouttest::FindAction(controllerMenu, QStringLiteral("Birch 8x1024"))->trigger();
    EXPECT_EQ(f.FModelFamily, 7);
    EXPECT_EQ(f.FPortSizeMode, 1);
    EXPECT_EQ(f.FDocument->GetControl(0)->ModelCode, 22);
    EXPECT_EQ(form.tv1->topLevelItemCount(), f.FDocument->GetControlCount());

    f.NewLayout(40, 20, 7, 1);  // Larch
    QMenu treeMenu;
    BuildTreeMenu(treeMenu, form);
    // The entry adds a unit to the existing master, so its unit count grows from 1 to 2.
    layouttest::FindAction(treeMenu, QStringLiteral("分控"))->trigger();
    auto* master = dynamic_cast<TMasterControl*>(f.FDocument->GetControl(0));
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->SubCount(), 2);
    layouttest::FindAction(treeMenu, QStringLiteral("全部收起"))->trigger();
    EXPECT_FALSE(form.tv1->topLevelItem(0)->child(0)->isExpanded());
}

TEST(LineModelBar, ARightPressOnTheSelectedNodeShowsItsMenuElseTheTreeMenu)
{
    TLineFrame f;
    TLineFrameForm form(f);
    form.resize(600, 400);
    form.show();
    f.NewLayout(40, 20, 3, 0);
    int itemMenus = 0, treeMenus = 0;
    form.tv1->OnItemMenu = [&](QTreeWidgetItem*, const QPoint&) { ++itemMenus; };
    form.tv1->OnTreeMenu = [&](const QPoint&) { ++treeMenus; };
    QTreeWidgetItem* master = form.tv1->topLevelItem(0);
    // Another node is made current, so the first right press lands on a node that is not selected
    // yet.
    form.tv1->setCurrentItem(master->child(0));
    const QPoint at = form.tv1->visualItemRect(master).center();
    // Events sent by hand do not bring a context menu event with them, so press, release and menu
    // request are sent in turn. They go to the viewport, where an item view receives its mouse
    // input, and the position is in viewport coordinates.
    auto rightPress = [&] {
        QMouseEvent press(QEvent::MouseButtonPress, at, form.tv1->viewport()->mapToGlobal(at), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(form.tv1->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, form.tv1->viewport()->mapToGlobal(at), Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(form.tv1->viewport(), &release);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, at, form.tv1->viewport()->mapToGlobal(at));
        QApplication::sendEvent(form.tv1->viewport(), &menu);
    };
    // Not the selected node: the press selects it and the tree's menu shows.
    rightPress();
    // The first press moved the selection to the master, which is what makes the second one count
    // as a press on the selected node.
    EXPECT_EQ(form.tv1->currentItem(), master);
    EXPECT_EQ(itemMenus, 0);
    EXPECT_EQ(treeMenus, 1);
    // The selected node: its own menu only.
    rightPress();
    EXPECT_EQ(itemMenus, 1);
    EXPECT_EQ(treeMenus, 1);
}
