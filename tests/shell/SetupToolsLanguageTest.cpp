// The setup and test tools in the interface language, as the operator meets them: every window the
// layout window opens, and every page of it, shows English or traditional Chinese throughout with
// no label cut off, and windows that are open follow a switch at once.
#include <QApplication>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

#include "BitPanels.h"
#include "DmxAddressPage.h"
#include "IDSetup.h"
#include "LanguageCheck.h"
#include "LineForm.h"
#include "LineModelBar.h"
#include "LocationFrm.h"
#include "MainFrm.h"
#include "MainFrmTestUtil.h"
#include "ParamUnit.h"
#include "PowerUnit.h"
#include "SculptFrm.h"
#include "SetupFrm.h"
#include "SetupToolsFixture.h"
#include "StatusMapleUnit.h"
#include "TestDlgUnit.h"
#include "WhiteBlanceFrm.h"

namespace {

using langcheck::Checker;

class SetupToolsLanguageTest : public setuptest::TSetupToolsFixture {
protected:
    template <class T>
    static T* TopLevel()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* found = dynamic_cast<T*>(w); found && found->isVisible())
                return found;
        return nullptr;
    }

    // The language menu of the title bar, as the operator uses it.
    void ChooseLanguage(const char* item)
    {
        QTest::mousePress(main->btpnl4, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseRelease(main->btpnl4, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ASSERT_TRUE(main->pm4->isVisible()) << "the language menu did not open";
        QAction* action = main->pm4->findChild<QAction*>(QLatin1String(item));
        ASSERT_NE(action, nullptr);
        QTest::mouseClick(main->pm4, Qt::LeftButton, Qt::NoModifier, main->pm4->actionGeometry(action).center());
        ASSERT_FALSE(main->pm4->isVisible());
    }

    // A fresh start, which is in English, switched to the built-in texts; then the layout window
    // and its parameter dialog opened.
    void OpenParamDialogFromTheBuiltInTexts()
    {
        main->SetLanguage(0);
        layout = OpenLayoutWindow();
        ASSERT_NE(layout, nullptr);
        param = OpenParamDialog(*layout);
        ASSERT_NE(param, nullptr);
    }

    TSculptFrm* layout = nullptr;
    TParamFrm* param = nullptr;
};

// Texts whose traditional form is written as in the simplified one in Taiwan's standard (升, 群)
// though the check's list of simplified-only characters holds them.
const QStringList kTraditionalAsSimplified = {QStringLiteral("升級"), QStringLiteral("文件升級"),
                                              QStringLiteral("Holly群發"), QStringLiteral("Larch端口群發")};

std::string Findings(QWidget* window, langcheck::Language language)
{
    // Laid out as it shows, so that a label has the width it gets on the screen: a text changed
    // in a page asks the page, the pages ask the window, one turn each.
    for (int turn = 0; turn < 4; ++turn)
        QApplication::processEvents();
    const QStringList allowed = language == langcheck::Traditional ? kTraditionalAsSimplified : QStringList();
    return langcheck::Describe(Checker(language, allowed).Check(window));
}

// Column captions of a monitor grid cut off at the width the grid shows them.
// The findings of each of windows, named by its class.
void ExpectNoFindings(std::initializer_list<QWidget*> windows, langcheck::Language language)
{
    for (QWidget* w : windows)
        EXPECT_EQ(Findings(w, language), "") << w->metaObject()->className();
}

std::string CutHeaders(QTableWidget* grid)
{
    std::string cut;
    QHeaderView* header = grid->horizontalHeader();
    for (int c = 0; c < grid->columnCount(); ++c) {
        const QString text = grid->horizontalHeaderItem(c)->text();
        if (header->fontMetrics().horizontalAdvance(text) > header->sectionSize(c))
            cut += text.toStdString() + "\n";
    }
    return cut;
}

}  // namespace

TEST_F(SetupToolsLanguageTest, EveryToolsWindowAndPageShowsTheChosenLanguage)
{
    // Opened in simplified Chinese, then switched: the windows are made before the switch.
    main->SetLanguage(0);
    layout = OpenLayoutWindow();
    ASSERT_NE(layout, nullptr);
    for (const langcheck::Language language : {langcheck::English, langcheck::Traditional}) {
        SCOPED_TRACE(language == langcheck::English ? "English" : "traditional");
        main->SetLanguage(language);

        param = OpenParamDialog(*layout);
        ASSERT_NE(param, nullptr);
        for (int page = 0; page < param->pc->count(); ++page) {
            param->pc->setCurrentIndex(page);
            EXPECT_EQ(Findings(param, language), "") << "parameter dialog, page " << page;
        }
        param->close();

        Click(layout->LineForm->ModelBar->btn8);
        TPowerFrm* power = TopLevel<TPowerFrm>();
        ASSERT_NE(power, nullptr) << "\"反馈\" opened no power monitor";
        // Not maximised, the window has its plain size.
        power->showNormal();
        power->resize(1000, 400);
        EXPECT_EQ(Findings(power, language), "");
        EXPECT_EQ(CutHeaders(power->strngrd1), "");
        power->close();

        layout->LineForm->ModelBar->OnPortStatusMonitor();
        TStatusMapleFrm* status = TopLevel<TStatusMapleFrm>();
        ASSERT_NE(status, nullptr);
        status->FillSamples();
        status->resize(700, 400);
        EXPECT_EQ(Findings(status, language), "");
        EXPECT_EQ(CutHeaders(status->sgState), "");
        status->close();

        layout->Actions.IDDialog();
        TIDSetupFrm* id = TopLevel<TIDSetupFrm>();
        ASSERT_NE(id, nullptr);
        for (int page = 0; page < id->pc->count(); ++page) {
            id->pc->setCurrentIndex(page);
            EXPECT_EQ(Findings(id, language), "") << "ID dialog, page " << page;
        }
        id->close();

        bool tested = false;
        setuptest::OnTestDialog([&](TTestDlgFrm& dialog) {
            TTestDlgFrm* test = &dialog;
            tested = true;
            for (int page = 0; page < 5; ++page) {
                Click(test->Tabs[page]);
                EXPECT_EQ(Findings(test, language), "") << "test dialog, page " << page;
            }
            // A caption the dialog sets while it runs.
            Click(test->Tabs[3]);
            Click(test->Ports->PortAutoButton);
            EXPECT_EQ(Findings(test, language), "") << "port page while it runs";
            Click(test->Ports->PortAutoButton);
            test->close();
        });
        Click(layout->Buttons.at(QStringLiteral("测试")));
        EXPECT_TRUE(tested) << "the test dialog did not open";

        TSetupFrm* setup = OpenSystemSettings(*main, false);
        ASSERT_NE(setup, nullptr);
        setup->ShowModal = [](QDialog& d) { d.show(); };
        main->WhiteBalanceBitmap().SetSize(10, 10);
        setup->btnWhiteBalance->click();
        TWhiteBlanceFrm* white = TopLevel<TWhiteBlanceFrm>();
        ASSERT_NE(white, nullptr);
        EXPECT_EQ(white->windowTitle(), language == langcheck::English ? "White balance" : "白平衡");
        EXPECT_EQ(Findings(white, language), "");
        white->hide();
        setup->hide();
    }
}

TEST_F(SetupToolsLanguageTest, ASwitchWithTheParameterAndTestDialogsOpenReachesThemAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(OpenParamDialogFromTheBuiltInTexts());
    param->pc->setCurrentWidget(param->tsDmx);
    Click(layout->LineForm->ModelBar->btn8);
    TPowerFrm* power = TopLevel<TPowerFrm>();
    ASSERT_NE(power, nullptr);

    bool tested = false;
    setuptest::OnTestDialog([&](TTestDlgFrm& dialog) {
        TTestDlgFrm* test = &dialog;
        tested = true;
        Click(test->Tabs[2]);
        Click(test->Grid->GridStartButton);  // running: "停止"
        ASSERT_EQ(test->Grid->GridStartButton->text(), "停止");

        main->SetLanguage(1);
        EXPECT_EQ(param->windowTitle(), "Parameters");
        EXPECT_EQ(param->pc->tabText(0), "General");
        EXPECT_EQ(test->windowTitle(), "Test");
        EXPECT_EQ(test->Grid->GridStartButton->text(), "Stop");
        ExpectNoFindings({param, test, power}, langcheck::English);

        main->SetLanguage(2);
        ExpectNoFindings({param, test, power}, langcheck::Traditional);

        // And back: the built-in texts again, the running button's included.
        main->SetLanguage(0);
        EXPECT_EQ(param->windowTitle(), "参数设置");
        EXPECT_EQ(param->Dmx->btnWriteAddr->text(), "编址");
        EXPECT_EQ(power->windowTitle(), "电源状态反馈");
        EXPECT_EQ(test->Grid->GridStartButton->text(), "停止");
        Click(test->Grid->GridStartButton);
        EXPECT_EQ(test->Grid->GridStartButton->text(), "播放");
        test->close();
    });
    Click(layout->Buttons.at(QStringLiteral("测试")));
    EXPECT_TRUE(tested) << "the test dialog did not open";
}

TEST_F(SetupToolsLanguageTest, TheTitleBarLanguageMenuSwitchesTheOpenToolsWindows)
{
    ASSERT_NO_FATAL_FAILURE(OpenParamDialogFromTheBuiltInTexts());
    // A status of the last run in the old language.
    param->SetStatusText(QStringLiteral("发送RGB"));
    layout->Actions.IDDialog();
    TIDSetupFrm* id = TopLevel<TIDSetupFrm>();
    ASSERT_NE(id, nullptr);
    main->activateWindow();

    ChooseLanguage("N14");
    EXPECT_EQ(main->LanguageIndex(), 1);
    EXPECT_EQ(param->cbbSculpt->itemText(0), "Current layout");
    ExpectNoFindings({param, id}, langcheck::English);

    ChooseLanguage("N24");
    EXPECT_EQ(main->LanguageIndex(), 2);
    EXPECT_EQ(id->pc->tabText(0), "ID 設置");
    ExpectNoFindings({param, id}, langcheck::Traditional);
}

