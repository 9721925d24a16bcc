// From the layout window into the setup and test dialogs, as the operator goes: a box of the
// parameter dialog opens above it, the screen locator opened from the modal test dialog takes
// the mouse and Esc, and the test pattern's brightness reaches the output in the family's scale.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include "../output/PipelineFakes.h"
#include "BitPanels.h"
#include "ControllerCommands.h"
#include "DmxAddressPage.h"
#include "Line.h"
#include "LocationFrm.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "OutputPipeline.h"
#include "ParamBlocks.h"
#include "ParamUnit.h"
#include "SculptFrm.h"
#include "SetupToolsFixture.h"
#include "TestDlgUnit.h"
#include "VrLEDChipControls.h"
#include "VrLEDChipHelper.h"

namespace {

class SetupToolsJourneyTest : public setuptest::TSetupToolsFixture {};

}  // namespace

TEST_F(SetupToolsJourneyTest, ABoxOfTheParameterDialogOpensAboveIt)
{
    TSculptFrm* layout = OpenLayoutWindow();
    ASSERT_NE(layout, nullptr);
    Click(layout->Buttons.at(QStringLiteral("发送数据")));
    TParamFrm* param = ParamFormInstance();
    ASSERT_NE(param, nullptr);
    ASSERT_TRUE(param->isVisible());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(param));

    // The real box, not the recorded answer: where it opens is what counts here.
    glimora::SetMessageBoxHook(nullptr);
    param->pc->setCurrentWidget(param->tsDmx);
    Click(param->Dmx->rgChipType[TDmxAddressPage::ctMHDMX]);
    param->Dmx->edtPinFile->clear();
    bool boxUp = false, aboveParam = false;
    QString title;
    QPointer<QWidget> owner;
    setuptest::OnModal([&](QWidget* box) {
        boxUp = true;
        title = box->windowTitle();
        owner = box->parentWidget();
        aboveParam = box->windowHandle() && box->windowHandle()->transientParent() == param->windowHandle();
        box->close();
    });
    Click(param->Dmx->btnWriteAddr);

    ASSERT_TRUE(boxUp) << "no box came up";
    EXPECT_EQ(title, glimora::ResString(rs::SWarning));
    EXPECT_EQ(owner.data(), static_cast<QWidget*>(param)) << "the box belongs to another window";
    EXPECT_TRUE(aboveParam);
}

// The IP setting of the parameter dialog works on the layout the window edits and shows its step
// in the dialog: the first controller is switched off, so the address given to the second one runs
// past .254 and is refused at once.
TEST_F(SetupToolsJourneyTest, TheParameterDialogsIPSettingWorksOnTheEditedLayout)
{
    TSculptFrm* layout = OpenLayoutWindow();
    ASSERT_NE(layout, nullptr);
    TLEDControlHelper& doc = *layout->Frame().FDocument;
    for (int i = 0; i < 2; ++i) {
        auto c = std::make_unique<TSDControl>();
        c->SetModel(21);
        c->Enabled = i > 0;
        doc.AddControl(std::move(c));
    }
    ASSERT_EQ(doc.GetFirstEnabledIndex(), 1);
    ASSERT_TRUE(doc.GetOutputMode() == 2 || (doc.GetOutputMode() >= 4 && doc.GetOutputMode() <= 8));
    TParamFrm* param = OpenParamDialog(*layout);
    ASSERT_NE(param, nullptr);

    param->pc->setCurrentWidget(param->tsGeneral);
    param->edt1->setText(QStringLiteral("192.168.1.254"));
    if (!param->chkIP->isChecked())
        Click(param->chkIP);
    // The status line is cleared when the run ends; what counts is what it said at the box.
    std::vector<QString> seen;
    glimora::SetMessageBoxHook([&](const QString& text, const QString& caption) {
        seen.push_back(caption + ": " + text + " / " + param->lbl20->text());
        return QMessageBox::Ok;
    });
    Click(param->btn5);

    ASSERT_FALSE(seen.empty()) << "no box came up";
    EXPECT_EQ(seen.front(), SWarning + ": " + SIPMaxStr + " / " + SParamSetupIP) << seen.front().toStdString();
    EXPECT_FALSE(doc.HasAddress);
}

TEST_F(SetupToolsJourneyTest, TheLocatorFromTheModalTestDialogTakesAClickAndEsc)
{
    TSculptFrm* layout = OpenLayoutWindow();
    ASSERT_NE(layout, nullptr);

    bool shownByClick = false, closedByClick = false, shownAgain = false, closedByEsc = false;
    bool dialogWasModal = false;
    QPointer<QWidget> dialog;
    setuptest::OnTestDialog([&](TTestDlgFrm& dlg) {
        TTestDlgFrm* test = &dlg;
        dialog = test;
        dialogWasModal = test->isModal();
        Click(test->Pattern->LocateButton);
        shownByClick = locator->isVisible();
        QTest::mouseClick(locator->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        closedByClick = !locator->isVisible();

        Click(test->Pattern->LocateButton);
        shownAgain = locator->isVisible();
        QTest::keyClick(locator->windowHandle(), Qt::Key_Escape);
        closedByEsc = !locator->isVisible();
        locator->close();

        // Esc on the test dialog leaves it as well.
        QTest::keyClick(test->windowHandle(), Qt::Key_Escape);
        if (test->isVisible())
            test->close();
    });
    Click(layout->Buttons.at(QStringLiteral("测试")));  // returns when the modal dialog has closed

    ASSERT_TRUE(dialog) << "the test dialog did not open modally";
    EXPECT_TRUE(dialogWasModal);
    EXPECT_TRUE(shownByClick) << "\"坐标定位\" did not show the program's locator";
    EXPECT_TRUE(closedByClick) << "a click did not reach the locator";
    EXPECT_TRUE(shownAgain);
    EXPECT_TRUE(closedByEsc) << "Esc did not reach the locator";
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(SetupToolsJourneyTest, ThePatternBrightnessTypedInTheTestDialogReachesAnAspenLayoutIn0To255)
{
    // An Aspen master with lamps on its ports, so that the pattern really plays to it.
    AddMaster(*glimora::CreateLineFrameOnce().FDocument, 25, 2, 512, 16, 16);
    TSculptFrm* layout = OpenLayoutWindow();
    ASSERT_NE(layout, nullptr);
    TOutputPipeline& output = main->Shell()->Output();

    bool played = false;
    int32_t sent = -1;
    setuptest::OnTestDialog([&](TTestDlgFrm& dlg) {
        Click(dlg.Pattern->PlayButton);
        played = output.Running();
        dlg.Pattern->BrightnessSpin->setFocus();
        QTest::keyClick(dlg.Pattern->BrightnessSpin, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dlg.Pattern->BrightnessSpin, QStringLiteral("50"));
        sent = output.OutputBrightness();
        Click(dlg.Pattern->PlayButton);
        dlg.close();
    });
    Click(layout->Buttons.at(QStringLiteral("测试")));  // returns when the modal dialog has closed

    ASSERT_TRUE(played) << output.LastError().toStdString();
    EXPECT_EQ(sent, 128) << "50 per cent of 255";
}
