// Every window the main window reaches, in English and in traditional Chinese: no text is left in
// the built-in simplified Chinese and no label is narrower than its text. The windows are a table:
// a window is added by one line that opens it from the main window.
#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>
#include <QMessageBox>
#include <QStackedWidget>
#include <QStyleOptionComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <set>
#include <gtest/gtest.h>

#include "About.h"
#include "BitPanels.h"
#include "ExpandFrm.h"
#include "FileDialogs.h"
#include "LEDDisplay.h"
#include "LEDText.h"
#include "LanguageCheck.h"
#include "LanguageManager.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MainFrmTestUtil.h"
#include "MiniFrm.h"
#include "PlayFrm.h"
#include "ProgramTree.h"
#include "SetupFrm.h"
#include "TextEdit.h"

namespace {

using namespace mainfrmtest;
using TCheck = std::function<void(QWidget*)>;

// Opens one or more windows from the main window and hands each, once showing, to check. A window
// the case shows modally is checked while it is up, from the event loop.
struct TWindowCase {
    const char* Name;
    std::function<void(TMainFrm&, const TCheck&)> Open;
};

// Runs fn on the first turn of the event loop that has a modal window of class W up, then closes
// it. The watch ends with the returned timer.
template <typename W>
std::unique_ptr<QTimer> WhenModal(std::function<void(W*)> fn)
{
    auto timer = std::make_unique<QTimer>();
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, t, [t, fn] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget())) {
            t->stop();
            fn(w);
            w->reject();
        }
    });
    t->start(5);
    return timer;
}

// A modal Qt dialog opened the way the program opens it, checked while up.
template <typename W>
void CheckModal(const TCheck& check, const std::function<void()>& open)
{
    bool seen = false;
    const auto watch = WhenModal<W>([&](W* w) {
        seen = true;
        check(w);
    });
    open();
    EXPECT_TRUE(seen);
}

TProgramTree& Tree(TMainFrm& m) { return *m.Shell()->Tree(); }

// Every kind of node in the tree: screen, program, window and one content of each kind, each
// selected by a click on its row so that its property frame shows.
void EveryTreeNode(TMainFrm& m, const TCheck& check)
{
    TProgramTree& tree = Tree(m);
    TLEDView* view = m.CurrentView();
    const ILEDDrawPtr program = view->GetItems()->Get(0);
    const ILEDDrawPtr window = Supports<ILEDItem>(program)->NewWindow();
    for (const ILEDDrawPtr& node :
         std::vector<ILEDDrawPtr>{std::make_shared<TLEDDisplaySWF>(), std::make_shared<TLEDDisplayBitmap>(),
                                  std::make_shared<TLEDFont>(), std::make_shared<TLEDVLCDisplayMovie>(),
                                  std::make_shared<TLEDHKNetCamera>(), std::make_shared<TLEDText>(),
                                  std::make_shared<TLEDTime>()})
        Supports<ILEDWindow>(window)->GetContents()->Add(node);
    tree.RebuildTree();
    std::vector<QTreeWidgetItem*> rows;
    std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
        rows.push_back(item);
        item->setExpanded(true);
        for (int i = 0; i < item->childCount(); ++i)
            walk(item->child(i));
    };
    for (int i = 0; i < tree.tv1->topLevelItemCount(); ++i)
        walk(tree.tv1->topLevelItem(i));
    ASSERT_GE(rows.size(), 9u);
    std::set<QString> frames;
    for (QTreeWidgetItem* row : rows) {
        tree.tv1->scrollToItem(row);
        QTest::mouseClick(tree.tv1->viewport(), Qt::LeftButton, Qt::NoModifier, tree.tv1->visualItemRect(row).center());
        QApplication::processEvents();
        ASSERT_NE(tree.HostedFrame(), nullptr) << row->text(0).toStdString();
        frames.insert(QString::fromLatin1(tree.HostedFrame()->metaObject()->className()));
        check(&m);
    }
    // The screen's frame comes up from the label over the tree (once the play window is there).
    QTest::mouseClick(tree.lbl1, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(tree.HostedFrame(), nullptr);
    frames.insert(QString::fromLatin1(tree.HostedFrame()->metaObject()->className()));
    check(&m);
    EXPECT_EQ(frames.size(), 10u) << QStringList(frames.begin(), frames.end()).join(u' ').toStdString();
}

// The boxes the main window shows, each checked as a real box with the caption and text it gets.
void CheckMessageBoxes(TMainFrm& m, const TCheck& check)
{
    QStringList shown;
    glimora::SetMessageBoxHook([&](const QString& text, const QString& caption) {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok | QMessageBox::Cancel, &m);
        check(&box);
        shown << caption + u':' + text;
        return QMessageBox::Ok;
    });
    QTemporaryDir folder;
    const QString broken = folder.filePath(QStringLiteral("broken.gmv"));
    WriteFile(broken, QByteArray("not a program"));
    m.ReportSaveFailure(folder.filePath(QStringLiteral("x.gmv")));
    m.OpenFileCommand(folder.filePath(QStringLiteral("missing.pck")));
    m.OpenFileCommand(broken);
    // Editing the tree while playing is refused.
    AddFontItem(m);
    QTest::mouseClick(m.btspdpnl1, Qt::LeftButton);
    QTest::mouseClick(Tree(m).bcpdel, Qt::LeftButton);
    QTest::mouseClick(m.btpnl7, Qt::LeftButton);
    glimora::SetMessageBoxHook([](const QString&, const QString&) { return QMessageBox::Ok; });
    EXPECT_EQ(shown.size(), 4) << shown.join(u'\n').toStdString();
}

// The windows of the main window's own area. Each line opens one window (or a family of them).
const std::vector<TWindowCase>& WindowCases()
{
    static const std::vector<TWindowCase> cases{
        {"main window", [](TMainFrm& m, const TCheck& check) { check(&m); }},
        {"file menu", [](TMainFrm& m, const TCheck& check) { check(m.pm2); }},
        {"tree nodes and property frames", EveryTreeNode},
        {"system settings", [](TMainFrm& m, const TCheck& check) { check(OpenSystemSettings(m, false)); }},
        {"advanced settings", [](TMainFrm& m, const TCheck& check) { check(OpenAdvancedSettings(m, false)); }},
        {"about", [](TMainFrm& m, const TCheck& check) { check(OpenAbout(m, false)); }},
        {"text editor", [](TMainFrm& m, const TCheck& check) { check(Tree(m).TextEdit); }},
        {"mini window",
         [](TMainFrm& m, const TCheck& check) {
             m.ShowMiniForm();
             check(m.MiniForm());
             m.LeaveMiniMode();
         }},
        {"play window", [](TMainFrm& m, const TCheck& check) { check(&m.EnsurePlayWindow()); }},
        {"expand window", [](TMainFrm& m, const TCheck& check) { check(m.ExpandWindow()); }},
        {"open file dialog",
         [](TMainFrm& m, const TCheck& check) {
             CheckModal<QFileDialog>(check, [&] { m.pm2->actions().at(0)->trigger(); });
         }},
        {"save file dialog",
         [](TMainFrm& m, const TCheck& check) {
             CheckModal<QFileDialog>(check, [&] { m.pm2->actions().at(1)->trigger(); });
         }},
        {"font dialog",
         [](TMainFrm& m, const TCheck& check) {
             TFont font;
             CheckModal<QFontDialog>(check, [&] { m.Shell()->ChooseFont(font); });
         }},
        {"white balance",
         [](TMainFrm& m, const TCheck& check) {
             TSetupFrm* settings = OpenSystemSettings(m, false);
             CheckModal<QDialog>(check, [&] { settings->btnWhiteBalanceClick(); });
         }},
        {"message boxes", CheckMessageBoxes},
        {"offline export dialog",
         [](TMainFrm& m, const TCheck& check) {
             QString name;
             CheckModal<QFileDialog>(check, [&] {
                 m.Shell()->ChooseSaveFile(QStringLiteral("脱机文件(*.dat)|*.dat"), QStringLiteral("dat"), name);
             });
         }},
        {"colour dialog",
         [](TMainFrm& m, const TCheck& check) {
             uint32_t colour = 0;
             CheckModal<QColorDialog>(check, [&] { m.Shell()->ChooseColor(colour); });
         }},
    };
    return cases;
}

// Shows w and every page of every stacked widget under it in turn, each page with its ancestors'
// pages, and runs the checker on the window each time.
std::vector<langcheck::Finding> CheckEveryPage(QWidget* w, langcheck::Language language)
{
    std::vector<langcheck::Finding> all;
    std::set<std::pair<QString, QString>> seen;
    auto run = [&] {
        // A layout that grows asks its parent's to grow in turn, one round of events each.
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        std::vector<langcheck::Finding> found = langcheck::Checker(language).Check(w->window());
        // A list box shows its chosen item whole as well.
        for (QComboBox* combo : w->window()->findChildren<QComboBox*>()) {
            if (!combo->isVisible() || combo->isEditable())
                continue;
            QStyleOptionComboBox option;
            option.initFrom(combo);
            const QRect field = combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            const int need = combo->fontMetrics().horizontalAdvance(combo->currentText());
            if (need > field.width())
                found.push_back({langcheck::PathOf(combo), combo->currentText(),
                                 QStringLiteral("cut off (%1 > %2)").arg(need).arg(field.width())});
        }
        // So do the painted caption panels of the title bar, the tool bar and the page tabs.
        for (TCustomPanel* panel : w->window()->findChildren<TCustomPanel*>()) {
            if (!panel->isVisible() || panel->Caption().isEmpty())
                continue;
            const int need = panel->fontMetrics().horizontalAdvance(panel->Caption());
            if (need > panel->width())
                found.push_back({langcheck::PathOf(panel), panel->Caption(),
                                 QStringLiteral("cut off (%1 > %2)").arg(need).arg(panel->width())});
        }
        for (const langcheck::Finding& f : found)
            if (seen.insert({f.Where + f.Why, f.Text}).second)
                all.push_back(f);
    };
    if (!w->isVisible())
        w->show();
    run();
    for (QStackedWidget* stack : w->window()->findChildren<QStackedWidget*>()) {
        const int was = stack->currentIndex();
        for (int i = 0; i < stack->count(); ++i) {
            // The pages of the stacks the page lies in show it.
            for (QWidget* child = stack->widget(i), *parent = stack; parent; child = parent, parent = parent->parentWidget())
                if (auto* outer = qobject_cast<QStackedWidget*>(parent))
                    outer->setCurrentWidget(child);
            run();
        }
        stack->setCurrentIndex(was);
    }
    return all;
}

class WindowLanguages : public TMainFrmFixture,
                        public ::testing::WithParamInterface<std::tuple<size_t, langcheck::Language>> {};

TEST_P(WindowLanguages, EveryTextIsInTheChosenLanguageAndFits)
{
    const TWindowCase& c = WindowCases()[std::get<0>(GetParam())];
    const langcheck::Language language = std::get<1>(GetParam());
    TMainFrm form;
    form.SaveOnClose = false;
    InstallSetupDialogs(form);
    form.show();
    form.SetLanguage(language);
    std::vector<langcheck::Finding> findings;
    c.Open(form, [&](QWidget* w) {
        ASSERT_NE(w, nullptr);
        for (const langcheck::Finding& f : CheckEveryPage(w, language))
            findings.push_back(f);
        if (w != &form && !w->isModal())
            w->hide();
    });
    EXPECT_TRUE(findings.empty()) << c.Name << "\n" << langcheck::Describe(findings);
}

INSTANTIATE_TEST_SUITE_P(Shell, WindowLanguages,
                         ::testing::Combine(::testing::Range<size_t>(0, WindowCases().size()),
                                            ::testing::Values(langcheck::English, langcheck::Traditional)),
                         [](const ::testing::TestParamInfo<WindowLanguages::ParamType>& info) {
                             std::string name = WindowCases()[std::get<0>(info.param)].Name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name + (std::get<1>(info.param) == langcheck::English ? "_English" : "_Traditional");
                         });

}  // namespace

namespace {

class WindowLanguageSwitch : public TMainFrmFixture {};

// As an operator goes: a text and a clock made in Chinese, the system settings open, then English,
// traditional Chinese and Chinese again chosen from the title bar's language menu. The menu marks
// the language chosen alone; the main window, its tree and the open dialog follow at once; Qt's own
// dialogs speak the language too.
TEST_F(WindowLanguageSwitch, TheTitleBarMenuSwitchesEveryWindowAndMarksTheLanguage)
{
    WriteIni("[Language]\nID=0\n");
    TMainFrm form;
    form.SaveOnClose = false;
    InstallSetupDialogs(form);
    form.show();
    form.ApplyStartLanguage();
    auto marked = [&form] {
        QStringList names;
        for (QAction* a : form.pm4->actions())
            if (a->isChecked())
                names << a->objectName();
        return names.join(u',').toStdString();
    };
    EXPECT_EQ(marked(), "N13");

    TProgramTree& tree = Tree(form);
    tree.tv1->setCurrentItem(tree.tv1->topLevelItem(0));
    tree.N22->trigger();
    tree.N23->trigger();
    TSetupFrm* settings = OpenSystemSettings(form, false);
    settings->show();

    struct Step {
        langcheck::Language language;
        const char* entry;
        const char* cancel;  // Qt's own button
    };
    for (const Step& step : {Step{langcheck::English, "N14", "Cancel"}, Step{langcheck::Traditional, "N24", "取消"},
                             Step{langcheck::Simplified, "N13", "取消"}}) {
        SCOPED_TRACE(step.entry);
        QTest::mouseClick(form.btpnl4, Qt::LeftButton);
        ASSERT_TRUE(form.pm4->isVisible());
        QAction* entry = form.pm4->findChild<QAction*>(QLatin1String(step.entry));
        ASSERT_NE(entry, nullptr);
        QTest::mouseClick(form.pm4, Qt::LeftButton, Qt::NoModifier, form.pm4->actionGeometry(entry).center());
        EXPECT_EQ(form.LanguageIndex(), step.language);
        EXPECT_EQ(marked(), step.entry);
        for (int i = 0; i < 4; ++i)
            QApplication::processEvents();
        for (QWidget* w : {static_cast<QWidget*>(&form), static_cast<QWidget*>(settings), static_cast<QWidget*>(form.pm4)}) {
            const auto findings = langcheck::Checker(step.language).Check(w);
            EXPECT_TRUE(findings.empty()) << langcheck::Describe(findings);
        }
        QString cancel;
        TFont font;
        const auto watch = WhenModal<QFontDialog>([&](QFontDialog* dialog) {
            if (auto* box = dialog->findChild<QDialogButtonBox*>())
                if (QAbstractButton* b = box->button(QDialogButtonBox::Cancel))
                    cancel = b->text();
        });
        form.Shell()->ChooseFont(font);
        EXPECT_EQ(cancel.toStdString(), step.cancel);
    }
    // A clock made now names its city in the language shown.
    form.SetLanguage(langcheck::English);
    tree.tv1->setCurrentItem(tree.tv1->topLevelItem(0));
    tree.N23->trigger();
    auto* clock = NodeObject<TLEDTime>(tree.SelectedNode);
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ(clock->FixedText, "Beijing");
    EXPECT_EQ(clock->GetName(), "Time");
}

}  // namespace

namespace {

class DialogFilterTexts : public shelltest::TFrameAndBoxesTest {};

// Filters as the program writes them, as the file dialog gets them: each pattern list once, the
// caption in the interface language.
TEST_F(DialogFilterTexts, CaptionsAreTranslatedAndPatternsShownOnce)
{
    struct Case {
        const char* filter;
        const char* chinese;
        const char* english;
    };
    const Case cases[] = {
        {"节目文件(*.gmv)|*.gmv|打包文件(*.pck)|*.pck", "节目文件 (*.gmv);;打包文件 (*.pck)",
         "Program files (*.gmv);;Package files (*.pck)"},
        // A caption whose own pattern list is not closed.
        {"视频文件(*.avi,*.mp4,*.dat,*.wmv|*.avi;*.mp4;*.wmv", "视频文件 (*.avi *.mp4 *.wmv)", "Video files (*.avi *.mp4 *.wmv)"},
        {"视频文件(*.avi,*.mp4,*.dat,*.wmv) (*.avi *.mp4)", "视频文件 (*.avi *.mp4)", "Video files (*.avi *.mp4)"},
        {"SWF file (*.swf)", "SWF file (*.swf)", "SWF file (*.swf)"},
        {"*.rtf|*.rtf", "*.rtf", "*.rtf"},
        {"All (*)", "All (*)", "All (*)"},
    };
    TLanguageManager manager;
    for (int32_t language : {0, 1}) {
        manager.SetCurrentLanguageIndex(language);
        for (const Case& c : cases)
            EXPECT_EQ(glimora::DialogFilters(QString::fromUtf8(c.filter)).toStdString(), language ? c.english : c.chinese)
                << c.filter;
    }
}

}  // namespace
