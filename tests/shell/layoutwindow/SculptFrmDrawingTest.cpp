/*
 * Exercises import, save and picture output of the layout window through its real menu entries and
 * tool button, while lambdas in w.Actions answer the questions for a file name. The first test is
 * one chain: an SCU file is written, imported, then exported as a drawing and a bitmap, so the
 * later counts and sizes follow from the imported layout. The second repeats a failing save for
 * each format and target and counts the boxes the fixture collected.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QTemporaryDir>

#include "BitPanels.h"
#include "Line.h"
#include "LineForm.h"
#include "LineImportBar.h"
#include "SculptFrm.h"
#include "ScuFile.h"
#include "ShellFixtures.h"
#include "ShellTestUtil.h"
#include "TestSupport.h"
#include "VrLEDChipControls.h"

namespace {

class SculptFrmDrawingTest : public shelltest::TFrameAndBoxesTest {
protected:
    TempHome home;
    QTemporaryDir dir;
};

// Compares the whole caption and looks only at the menu's own entries, not into submenus. The
// result is null when nothing matches.
QAction* MenuItem(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

}  // namespace

TEST_F(SculptFrmDrawingTest, ImportSaveAndPictureFromTheLayoutWindow)
{
    TSculptFrm w;
    // An SCU file of one controller with two ports.
    TLEDControlHelper source;
    auto unit = std::make_unique<TSDControl>();
    unit->SetModel(5);
    for (int i = 0; i < 3; ++i) {
        auto n = TLnfData::Create();
        n->Column = i;
        // The remainder spreads the three nodes over the ports: 0 and 2 go to the first, 1 to the
        // second.
        unit->GetComs()[size_t(i % 2)]->Add(n);
    }
    // Ownership passes to the helper here, so the unit has to be filled before this call.
    source.AddControl(std::move(unit));
    source.RebuildComList();
    source.SetGridSize(6, 2, false);
    const QString scu = dir.filePath(QStringLiteral("wiring.scu"));
    ASSERT_TRUE(SaveScuFile(scu, source));

    // "导入DXF" on the tool bar and in the menu: the chosen file replaces the layout.
    int asked = 0;
    // Only the first question gets a file. Later ones get an empty name, which the window takes as
    // a cancel and leaves the layout alone.
    w.Actions.AskImportFile = [&] {
        ++asked;
        return asked == 1 ? scu : QString();
    };
    shelltest::Click(w.Buttons[QStringLiteral("导入DXF")]);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.Frame().FDocument->GetNodeCount(), 3);
    EXPECT_EQ(w.Frame().FCanvasWidth, 6);
    ASSERT_NE(MenuItem(w.pm1, QStringLiteral("导入DXF")), nullptr);
    MenuItem(w.pm1, QStringLiteral("导入DXF"))->trigger();  // cancelled
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(w.Frame().FDocument->GetNodeCount(), 3);

    // "保存造型" with the drawing filter writes a DXF drawing.
    const QString dxf = dir.filePath(QStringLiteral("out.dxf"));
    w.Actions.AskSaveFile = [&](int& filter) {
        filter = 2;
        return dxf;
    };
    MenuItem(w.pm1, QStringLiteral("保存造型"))->trigger();
    QFile drawing(dxf);
    ASSERT_TRUE(drawing.open(QIODevice::ReadOnly));
    // One circle is drawn per node. The file is opened without text mode because that would drop
    // the carriage returns this pattern needs.
    EXPECT_EQ(drawing.readAll().count("\r\nCIRCLE\r\n"), 3);

    // "输出图片": 10 pixels a grid step.
    const QString bmp = dir.filePath(QStringLiteral("out.bmp"));
    w.Actions.AskPictureFile = [&] { return bmp; };
    QAction* picture = MenuItem(w.pm1, QStringLiteral("输出图片"));
    ASSERT_NE(picture, nullptr);
    // Triggering a disabled action does nothing in Qt, so the menu state is brought up to date and
    // checked first.
    w.PrepareShow();
    EXPECT_TRUE(picture->isEnabled());
    picture->trigger();
    // The imported grid is 6 by 2, so 6 * 10 = 60 by 2 * 10 = 20 pixels.
    EXPECT_EQ(QImage(bmp).size(), QSize(60, 20));

    // The import switches beside the tree set the frame's.
    auto* bar = dynamic_cast<TLineImportBar*>(w.LineForm->findChild<QWidget*>(TLineImportBar::ObjectName));
    ASSERT_NE(bar, nullptr);
    bar->chk6->setChecked(true);
    bar->chk1->setChecked(true);
    EXPECT_TRUE(w.Frame().FThroughCentres);
    EXPECT_TRUE(w.Frame().FKeepDuplicatePoints);
    EXPECT_FALSE(w.Frame().FMinimumSpacing);
}

// "保存造型" to a place that cannot be written: each format says so once and the program goes on;
// nothing is left beside the target.
TEST_F(SculptFrmDrawingTest, ASaveThatCannotBeWrittenIsSaidOnceInEveryFormat)
{
    TSculptFrm w;
    w.Frame().NewLayout(4, 4, 5, 0);
    ASSERT_GT(w.Frame().FDocument->GetControlCount(), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("taken")));
    const QString missingFolder = dir.filePath(QStringLiteral("missing/out"));
    const QString aFolder = dir.filePath(QStringLiteral("taken"));
    for (int filter : {1, 2, 3}) {
        // Two ways to fail: the parent folder does not exist, or the target name already belongs
        // to a folder.
        for (const QString& target : {missingFolder, aFolder}) {
            SCOPED_TRACE(QStringLiteral("filter %1 into %2").arg(filter).arg(target).toStdString());
            // Emptied for each of the six saves, so that the count below belongs to this one
            // alone.
            boxes.clear();
            w.Actions.AskSaveFile = [&](int& chosen) {
                chosen = filter;
                return target;
            };
            MenuItem(w.pm1, QStringLiteral("保存造型"))->trigger();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0], QStringLiteral("警告: 无法写入文件") + target);
            EXPECT_TRUE(QFileInfo(aFolder).isDir());
            // The listing also shows that the save did not create the missing parent folder.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{QStringLiteral("taken")});
        }
    }
}
