// From the layout window into the setup and test dialogs, as the operator goes: a box of the
// parameter dialog opens above it, and the screen locator opened from the modal test dialog
// takes the mouse and Esc.
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "BitPanels.h"
#include "DmxAddressPage.h"
#include "LocationFrm.h"
#include "MainFrm.h"
#include "MainFrmTestUtil.h"
#include "ParamUnit.h"
#include "SculptFrm.h"
#include "SetupTools.h"
#include "TestDlgUnit.h"

namespace {

class SetupToolsJourneyTest : public mainfrmtest::TMainFrmFixture {
protected:
    void SetUp() override
    {
        TMainFrmFixture::SetUp();
        main = std::make_unique<TMainFrm>();
        main->SaveOnClose = false;
        // As the program starts: one locator, kept beside the main form.
        locator = std::make_unique<TLocationFrm>();
        main->SetLocator(locator.get());
        InstallSetupTools();
        main->show();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
    }
    void TearDown() override
    {
        delete ParamFormInstance();
        SetupToolHooks() = {};
        if (!main->Closed())
            main->close();
        main.reset();
        locator.reset();
        TMainFrmFixture::TearDown();
    }

    TSculptFrm* OpenLayoutWindow()
    {
        QTest::keyClick(main.get(), Qt::Key_Y, Qt::ControlModifier);
        TSculptFrm* layout = SculptForm();
        if (layout)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(layout));
        return layout;
    }

    static void Click(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
    }

    std::unique_ptr<TMainFrm> main;
    std::unique_ptr<TLocationFrm> locator;
};

// Runs job on the modal window as soon as one is up, looking again at every event turn (a
// bounded number of times, so that a case whose window never comes does not spin on).
void OnModal(std::function<void(QWidget*)> job, int turns = 5000)
{
    QTimer::singleShot(0, qApp, [job = std::move(job), turns]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            job(modal);
            return;
        }
        if (turns > 0)
            OnModal(std::move(job), turns - 1);
    });
}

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
    OnModal([&](QWidget* box) {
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

TEST_F(SetupToolsJourneyTest, TheLocatorFromTheModalTestDialogTakesAClickAndEsc)
{
    TSculptFrm* layout = OpenLayoutWindow();
    ASSERT_NE(layout, nullptr);

    bool shownByClick = false, closedByClick = false, shownAgain = false, closedByEsc = false;
    bool dialogWasModal = false;
    QPointer<QWidget> dialog;
    OnModal([&](QWidget* modal) {
        dialog = modal;
        auto* test = dynamic_cast<TTestDlgFrm*>(modal);
        if (!test) {
            modal->close();
            return;
        }
        dialogWasModal = test->isModal();
        Click(test->LocateButton);
        shownByClick = locator->isVisible();
        QTest::mouseClick(locator->windowHandle(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 40));
        closedByClick = !locator->isVisible();

        Click(test->LocateButton);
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
