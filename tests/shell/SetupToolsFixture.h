#pragma once
// The main window as the program starts it, with the setup and test tools installed, and the ways
// an operator reaches those tools: Ctrl+Y for the layout window, its "发送数据" and "测试" buttons.
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "IDSetup.h"
#include "LocationFrm.h"
#include "MainFrm.h"
#include "MainFrmTestUtil.h"
#include "ParamUnit.h"
#include "PowerUnit.h"
#include "SculptFrm.h"
#include "SetupTools.h"
#include "StatusMapleUnit.h"
#include "TestDlgUnit.h"

namespace setuptest {

class TSetupToolsFixture : public mainfrmtest::TMainFrmFixture {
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
        // The monitors and the ID dialog live on their own, without an owner; a case's go with it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (dynamic_cast<TPowerFrm*>(w) || dynamic_cast<TStatusMapleFrm*>(w) || dynamic_cast<TIDSetupFrm*>(w))
                delete w;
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

    // "发送数据" of the layout window: the parameter dialog, shown.
    static TParamFrm* OpenParamDialog(TSculptFrm& layout)
    {
        Click(layout.Buttons.at(QStringLiteral("发送数据")));
        TParamFrm* param = ParamFormInstance();
        if (param)
            EXPECT_TRUE(QTest::qWaitForWindowExposed(param));
        return param;
    }

    std::unique_ptr<TMainFrm> main;
    std::unique_ptr<TLocationFrm> locator;
};

// Runs job on the modal window as soon as one is up, looking again at every event turn (a
// bounded number of times, so that a case whose window never comes does not spin on).
inline void OnModal(std::function<void(QWidget*)> job, int turns = 5000)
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

// Runs job on the test dialog once it is up modally; any other modal window that comes first is
// closed, so that the case does not hang on it (job is then not run, which the case checks).
inline void OnTestDialog(std::function<void(TTestDlgFrm&)> job)
{
    OnModal([job = std::move(job)](QWidget* modal) {
        auto* test = dynamic_cast<TTestDlgFrm*>(modal);
        if (!test) {
            modal->close();
            return;
        }
        job(*test);
    });
}

}  // namespace setuptest
