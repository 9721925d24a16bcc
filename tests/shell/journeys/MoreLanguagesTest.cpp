// The windows of the layout editor that the main window's other language tests do not reach, in
// English and in traditional Chinese, each opened as the operator opens it: the channel-order and
// pin dialogs, the rectangle dialog, the layout window's file dialogs, the play window and the
// locator. Besides the checker's findings, no window is titled with a class name, and no file
// dialog shows a pattern list twice.
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "../content/VideoFixtures.h"
#include "BitPanels.h"
#include "DmxAddressPage.h"
#include "IPFrm.h"
#include "ImgViewEx.h"
#include "LanguageCheck.h"
#include "Line.h"
#include "LineArrayDialogs.h"
#include "LineEditing.h"
#include "LineForm.h"
#include "LineGrid.h"
#include "LineModelBar.h"
#include "LocationFrm.h"
#include "MainFrm.h"
#include "MainFrmTestUtil.h"
#include "ParamUnit.h"
#include "PinUnit.h"
#include "PlayFrm.h"
#include "RGBFrm.h"
#include "SculptFrm.h"
#include "SculptTools.h"
#include "SetupToolsFixture.h"
#include "SetupTools.h"
#include "TimeMovie.h"
#include "LEDText.h"
#include "ShellTestUtil.h"
#include "VrLEDChipControls.h"

namespace morelanguages {

using TShow = std::function<void(QWidget*)>;

class MoreLanguagesTest : public setuptest::TSetupToolsFixture {
public:
    // Ctrl+Y, as the operator opens the layout window.
    TSculptFrm* Layout()
    {
        if (TSculptFrm* open = SculptForm(); open && open->isVisible())
            return open;
        QTest::keyClick(main.get(), Qt::Key_Y, Qt::ControlModifier);
        return SculptForm();
    }

    // "发送数据" of the layout window: the parameter dialog.
    TParamFrm* Parameters()
    {
        TSculptFrm* layout = Layout();
        if (!layout)
            return nullptr;
        QWidget* send = layout->Buttons.at(QStringLiteral("发送数据"));
        QTest::mouseClick(send, Qt::LeftButton, Qt::NoModifier, send->rect().center());
        return ParamFormInstance();
    }

    // The tables below reach the main window from outside the class.
    using TSetupToolsFixture::main;
};

// The entry of menu that showed builtIn before the language was switched.
QAction* EntryOf(QMenu* menu, const char* builtIn)
{
    const QString text = QString::fromUtf8(builtIn);
    for (QAction* a : menu->actions())
        if (a->text() == text || a->property("glimoraBuiltInText").toString() == text)
            return a;
    return nullptr;
}

// Runs show on the modal window of class W as soon as it is up (a bounded number of event turns),
// then closes it; false when none came while open() ran.
template <typename W>
bool WhileModal(const std::function<void()>& open, const TShow& show)
{
    bool seen = false;
    std::function<void(int)> look = [&](int turns) {
        QTimer::singleShot(0, qApp, [&, turns] {
            if (auto* w = dynamic_cast<W*>(QApplication::activeModalWidget())) {
                seen = true;
                show(w);
                w->reject();
            } else if (turns > 0) {
                look(turns - 1);
            }
        });
    };
    look(5000);
    open();
    return seen;
}

// A window title made of a class name ("LineSizeFrm", "playFrm") was never given a real one.
bool RawClassTitle(const QString& title)
{
    static const QRegularExpression cls(QStringLiteral("^[A-Za-z]+(Frm|Form|Frame|Dlg)$"));
    return title.isEmpty() || cls.match(title).hasMatch();
}

struct TLayoutCase {
    const char* Name;
    std::function<void(MoreLanguagesTest&, const TShow&)> Open;
};

// Each line opens one window the way the operator does and hands it to the check.
const std::vector<TLayoutCase>& LayoutCases()
{
    static const std::vector<TLayoutCase> cases{
        {"channel order presets",
         [](MoreLanguagesTest& t, const TShow& show) {
             TParamFrm* param = t.Parameters();
             ASSERT_NE(param, nullptr);
             EXPECT_TRUE(WhileModal<TRGBFrm>([&] { QTest::mouseClick(param->btnPresets, Qt::LeftButton); }, show))
                 << "\"...\" opened no preset dialog";
             param->close();
         }},
        {"pin file",
         [](MoreLanguagesTest& t, const TShow& show) {
             TParamFrm* param = t.Parameters();
             ASSERT_NE(param, nullptr);
             param->pc->setCurrentWidget(param->tsDmx);
             EXPECT_TRUE(WhileModal<TPinFrm>([&] { QTest::mouseClick(param->Dmx->btnPin, Qt::LeftButton); }, show))
                 << "\"脚位\" opened no pin dialog";
             param->close();
         }},
        {"custom pins",
         [](MoreLanguagesTest& t, const TShow& show) {
             TSculptFrm* layout = t.Layout();
             ASSERT_NE(layout, nullptr);
             QAction* pins = EntryOf(layout->pm1, "自定义脚位");
             ASSERT_NE(pins, nullptr);
             EXPECT_TRUE(WhileModal<TRGBExFrm>([&] { pins->trigger(); }, show));
         }},
        {"rectangle",
         [](MoreLanguagesTest& t, const TShow& show) {
             TSculptFrm* layout = t.Layout();
             ASSERT_NE(layout, nullptr);
             layout->Frame().NewLayout(16, 16, 3, 0);
             // Ctrl and a press on grid node (2, 2), at view (30, 30) with the view unmoved.
             TImgView32Ex* view = layout->LineForm->ImgView321;
             view->View() = TImgViewTransform();
             EXPECT_TRUE(WhileModal<TLineSizeFrm>(
                 [&] { QTest::mousePress(view, Qt::LeftButton, Qt::ControlModifier, QPoint(30, 30)); }, show))
                 << "Ctrl and a press on a node opened no rectangle dialog";
             QTest::mouseRelease(view, Qt::LeftButton, Qt::ControlModifier, QPoint(30, 30));
         }},
        {"layout file dialogs",
         [](MoreLanguagesTest& t, const TShow& show) {
             TSculptFrm* layout = t.Layout();
             ASSERT_NE(layout, nullptr);
             for (const char* entry : {"打开造型", "保存造型", "导入DXF", "输出图片"}) {
                 SCOPED_TRACE(entry);
                 QAction* a = EntryOf(layout->pm1, entry);
                 ASSERT_NE(a, nullptr);
                 EXPECT_TRUE(WhileModal<QFileDialog>([&] { a->trigger(); },
                                                     [&](QWidget* w) {
                                                         show(w);
                                                         for (const QString& filter :
                                                              static_cast<QFileDialog*>(w)->nameFilters()) {
                                                             // "cfg file(*.cfg) (*.cfg)": the list shows once.
                                                             EXPECT_EQ(filter.count(u'('), 1) << filter.toStdString();
                                                         }
                                                     }));
             }
         }},
        {"master address",
         [](MoreLanguagesTest& t, const TShow& show) {
             TSculptFrm* layout = t.Layout();
             ASSERT_NE(layout, nullptr);
             layout->Frame().NewLayout(40, 20, 3, 0);  // a master, which takes an address
             TLineFrameForm& form = *layout->LineForm;
             form.tv1->setCurrentItem(form.tv1->topLevelItem(0));
             EXPECT_TRUE(WhileModal<TIPFrm>([&] { QTest::mouseClick(form.ModelBar->btn1, Qt::LeftButton); }, show))
                 << "the address button opened no dialog";
         }},
        {"play window", [](MoreLanguagesTest& t, const TShow& show) { show(&t.main->EnsurePlayWindow()); }},
        {"locator", [](MoreLanguagesTest& t, const TShow& show) { show(t.main->Locator()); }},
    };
    return cases;
}

class LayoutWindowLanguages : public MoreLanguagesTest,
                              public ::testing::WithParamInterface<std::tuple<size_t, langcheck::Language>> {};

TEST_P(LayoutWindowLanguages, EveryTextIsInTheChosenLanguageAndEveryWindowHasATitle)
{
    const TLayoutCase& c = LayoutCases()[std::get<0>(GetParam())];
    const langcheck::Language language = std::get<1>(GetParam());
    main->SetLanguage(language);
    int checked = 0;
    c.Open(*this, [&](QWidget* w) {
        ASSERT_NE(w, nullptr);
        ++checked;
        if (!w->isVisible())
            w->show();
        for (int turn = 0; turn < 4; ++turn)
            QApplication::processEvents();
        EXPECT_EQ(langcheck::Describe(langcheck::Checker(language).Check(w)), "") << w->metaObject()->className();
        EXPECT_FALSE(RawClassTitle(w->windowTitle())) << w->windowTitle().toStdString();
        if (!w->isModal())
            w->hide();
    });
    EXPECT_GE(checked, 1);
}

INSTANTIATE_TEST_SUITE_P(Shell, LayoutWindowLanguages,
                         ::testing::Combine(::testing::Range<size_t>(0, LayoutCases().size()),
                                            ::testing::Values(langcheck::English, langcheck::Traditional)),
                         [](const ::testing::TestParamInfo<LayoutWindowLanguages::ParamType>& info) {
                             std::string name = LayoutCases()[std::get<0>(info.param)].Name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name + (std::get<1>(info.param) == langcheck::English ? "_English" : "_Traditional");
                         });

// The places the layout editor builds ("主控1-分控1-端口2", "第C1-P1端口-第1点") follow the language:
// in the warning of a refused controller change chosen from the tree's menu, and in the status bar
// under the pointer.
TEST_F(MoreLanguagesTest, PlacesTheEditorBuildsFollowTheLanguage)
{
    TSculptFrm* layout = Layout();
    ASSERT_NE(layout, nullptr);
    TLineFrame& f = layout->Frame();
    // A master whose second unit's second port holds more than 512 points.
    f.NewLayout(700, 10, 3, 1);
    f.AddDefaultController();
    f.SetPortSizeMode(1);
    auto* master = dynamic_cast<TMasterControl*>(f.FDocument->GetControl(0));
    ASSERT_NE(master, nullptr);
    TCom* full = master->Sub(1)->GetComs()[1];
    for (int i = 0; i < 513; ++i)
        full->Add(TLnfData::Create());
    f.SetCurrentPort(master->Sub(0)->GetComs()[0]);
    layout->Editor().Place.PlaceGridPoint(0, 0);
    layout->LineForm->RebuildTree(false);
    QStringList messages;
    layout->OnMessage = [&](const QString& text, const QString& caption) { messages << caption + u'|' + text; };

    struct Step {
        langcheck::Language language;
        const char* warning;
        const char* status;
    };
    for (const Step& step : {Step{langcheck::English, "Warning|Master 1-Sub 1-Port 2", "[Port C1-0-P1, point 1]"},
                             Step{langcheck::Traditional, "警告|主控1-分控1-端口2", "[第C1-0-P1端口-第1點]"}}) {
        SCOPED_TRACE(step.warning);
        main->SetLanguage(step.language);
        messages.clear();
        // A right click on the master, "修改控制器", "Birch 8x512": its ports hold 512 points.
        QTreeWidget* tree = layout->LineForm->tv1;
        QTreeWidgetItem* node = tree->topLevelItem(0);
        ASSERT_NE(node, nullptr);
        tree->scrollToItem(node);
        const QPoint at = tree->visualItemRect(node).center();
        bool chosen = false;
        QTimer::singleShot(0, qApp, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            std::function<QAction*(QMenu*)> find = [&](QMenu* m) -> QAction* {
                for (QAction* a : m->actions()) {
                    if (a->text() == QStringLiteral("Birch 8x512"))
                        return a;
                    if (a->menu())
                        if (QAction* inner = find(a->menu()))
                            return inner;
                }
                return nullptr;
            };
            QAction* birch = find(menu);
            menu->close();
            ASSERT_NE(birch, nullptr);
            chosen = true;
            birch->trigger();
        });
        shelltest::ClickNode(*tree, node);
        shelltest::Press(tree->viewport(), at, Qt::RightButton);
        shelltest::Release(tree->viewport(), at, Qt::RightButton);
        QApplication::processEvents();
        ASSERT_TRUE(chosen);
        // (A missing chip table may be told of first.)
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.last().toStdString(), step.warning);

        // The pointer over the point at node (0, 0), view (10, 10) with the view unmoved.
        TImgView32Ex* view = layout->LineForm->ImgView321;
        view->View() = TImgViewTransform();
        QTest::mouseMove(view, QPoint(12, 12));
        QTest::mouseMove(view, QPoint(10, 10));
        EXPECT_EQ(layout->LineForm->StatusPanels[3]->text().toStdString(), step.status);
    }
}

// Texts the output and the content build, in the language chosen in the main window: the box of
// an offline export whose layout has no controller for a parameter file, and the clock's date.
TEST_F(MoreLanguagesTest, ExportMessagesAndTheClockFollowTheLanguage)
{
    const QString clip = home.File("clip.avi");
    ASSERT_EQ(WriteTestVideo(TTestVideo{clip, "mpeg4", 100, 10, 3, 25, 0, 10}), "");
    TLineFrame& frame = glimora::CreateLineFrameOnce();
    frame.FDocument->GridWidth = 100;
    frame.FDocument->GridHeight = 10;
    TLEDTime clock;
    clock.ShowDate = clock.ShowLunar = clock.ShowWeekday = true;

    struct Step {
        langcheck::Language language;
        const char* box;
        QStringList date;
    };
    const Step steps[] = {
        {langcheck::English, "Error: No controller takes parameters", {"3/5", "3/5", "Monday"}},
        {langcheck::Traditional, "錯誤: 沒有可設置參數的控制器", {"3月5日", "3月5", "星期一"}},
        {langcheck::Simplified, "错误: 没有可设置参数的控制器", {"3月5日", "3月5", "星期一"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.box);
        main->SetLanguage(step.language);
        boxes.clear();
        ASSERT_TRUE(main->ExportOffline({clip}, home.File("show.dat")));
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].toStdString(), step.box);
        EXPECT_EQ(TTimeMovie::DateLines(clock, QDate(2029, 3, 5)), step.date);
    }
}

}  // namespace morelanguages
