/*
 * Checks that the program's texts exist in its languages and that a switch reaches everything
 * shown. Index 0 is the built-in simplified Chinese; 1 (English) and 2 (traditional Chinese) come
 * from translation files parsed into a table from key to text. ControlsWithChinese() walks the
 * live window and returns strings of the form "Class.name #text": the English checks expect none,
 * the traditional ones cut each string back into keys and look them up in the table. SetLanguage()
 * stores the choice in the settings file, where a stored -1 means starting in Chinese.
 */
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "BitPanels.h"
#include "IniFiles.h"
#include "LEDDisplay.h"
#include "LEDText.h"
#include "LanguageManager.h"
#include "Line.h"
#include "MainFrm.h"
#include "NewsculptFrm.h"
#include "SculptFrm.h"
#include "MainFrmShell.h"
#include "MessageBoxes.h"
#include "ProgramTree.h"
#include "ResourceStrings.h"
#include "MainFrmTestUtil.h"
#include "TestSupport.h"
#include "sysTool.h"

namespace {

class MainFrmLanguageTest : public mainfrmtest::TRecordedActionsFixture {
protected:
    static QString Caption(TCustomPanel* p) { return p->Caption(); }
};

bool HasChinese(const QString& text)
{
    // The range holds the common Chinese characters but neither Chinese punctuation nor full-width
    // forms, so a text with only a full-width colon does not count as Chinese.
    static const QRegularExpression han(QStringLiteral("[\\x{3400}-\\x{9FFF}]"));
    return han.match(text).hasMatch();
}

// Every text a control of the window shows, with a name to find the control by. The names of the
// screen's nodes are the operator's data, not texts of the program.
QStringList ControlsWithChinese(TMainFrm* window)
{
    // Names are compared as whole texts: a control showing exactly a node's name is skipped, while
    // a longer text that contains the name is still reported.
    QStringList names{window->CurrentView()->Rec.Name};
    for (int32_t i = 0; i < window->CurrentView()->GetItemCount(); ++i)
        names << window->CurrentView()->GetItem(i)->GetName();
    QStringList found;
    // findChildren() leaves out the window itself, so it is put in first. The search goes through
    // all levels and also finds hidden controls and actions.
    QList<QObject*> all{window};
    for (QObject* o : window->findChildren<QObject*>())
        all << o;
    for (QObject* o : all) {
        QString text;
        if (auto* p = qobject_cast<TCustomPanel*>(o))
            text = p->Caption();
        else if (auto* l = qobject_cast<QLabel*>(o))
            text = l->text();
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            text = b->text();
        else if (auto* a = qobject_cast<QAction*>(o))
            text = a->text();
        // Callers split the result at the first " #", so this form must stay as it is. The class
        // in front is also what tells which frame a control belongs to.
        if (HasChinese(text) && !names.contains(text))
            found << TLanguageManager::FormClassOf(o) + "." + o->objectName() + " #" + text;
        // A combo box is none of the kinds above, so its entries are checked one by one, without
        // the filter for node names.
        if (auto* combo = qobject_cast<QComboBox*>(o))
            for (int i = 0; i < combo->count(); ++i)
                if (HasChinese(combo->itemText(i)))
                    found << TLanguageManager::FormClassOf(o) + "." + o->objectName() + " #" + combo->itemText(i);
    }
    return found;
}

}  // namespace

TEST(LanguageFiles, EveryResourceStringHasATextInEveryLanguage)
{
    // Adding a resource string means raising this number and giving both translation files a text
    // for it.
    EXPECT_EQ(rs::ResStringCount, 173);
    for (int32_t index : {1, 2}) {
        QFile f(TLanguageManager::TranslationFile(index));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << index;
        const auto texts = TLanguageManager::ParseTranslation(f.readAll());
        for (int32_t i = 0; i < rs::ResStringCount; ++i) {
            const QString name = glimora::ResStringName(static_cast<rs::TResString>(i));
            EXPECT_FALSE(texts.value(name).isEmpty()) << index << " " << name.toStdString();
        }
        // The check the other way round: a key without a dot names a resource string and must be
        // known, which catches misspelt names. Keys with a dot belong to controls and are left to
        // the tests on live windows.
        for (auto it = texts.begin(); it != texts.end(); ++it)
            if (!it.key().contains(u'.'))
                EXPECT_GE(glimora::FindResString(it.key()), 0) << "unknown name " << it.key().toStdString();
        // Only English can be checked for leftover Chinese characters; the texts of index 2 are
        // Chinese themselves.
        if (index == 1)
            for (auto it = texts.begin(); it != texts.end(); ++it)
                EXPECT_FALSE(HasChinese(it.value())) << it.key().toStdString();
    }
    // Lines without '=' and lines with an empty key give nothing. The cut is at the first '=', so
    // "SUp=a=b" gives "a=b". Spaces in a value are kept, as in " OK ", but the carriage return at
    // the end of a line is dropped.
    EXPECT_EQ(TLanguageManager::ParseTranslation("# note\nSOK= OK \nbad line\n=x\r\nSUp=a=b\r\n"),
              (QHash<QString, QString>{{"SOK", " OK "}, {"SUp", "a=b"}}));
}

TEST_F(MainFrmLanguageTest, AFreshStartIsInEnglishThroughout)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.show();
    // The test stores no language beforehand, so English is the default, and it is written back as
    // 1.
    form.ApplyStartLanguage();
    EXPECT_EQ(form.LanguageIndex(), 1);
    EXPECT_EQ(TMainSettings::ReadLanguageID(TIniFile(home.File("Tessivox.ini"))), 1);
    EXPECT_EQ(glimora::ResString(rs::SItemName), "Program");
    // The names of the screen and program made at the start are texts of the program as well, so
    // they must follow the language, both in the nodes and in the tree.
    EXPECT_EQ(form.CurrentView()->Rec.Name, "Screen");
    EXPECT_EQ(form.CurrentView()->GetItem(0)->GetName(), "Program1");
    EXPECT_EQ(form.Shell()->Tree()->tv1->topLevelItem(0)->text(0), "Program1");
    EXPECT_EQ(Caption(form.btpnl4), " English");
    EXPECT_EQ(Caption(form.btcptnpnl1), "New program");
    EXPECT_EQ(form.Shell()->Tree()->bcpCopy->toolTip(), "Copy");

    // Nothing the main window shows is left in Chinese, menus and the page of the controller test
    // included.
    EXPECT_EQ(ControlsWithChinese(&form).join(u'\n').toStdString(), "");

    // The new-layout dialog has entries of its own, not those of the text editor.
    TNewsculptFrm* dialog = OpenNewLayoutDialog(form, false);
    dialog->show();
    EXPECT_EQ(dialog->lbl1->text(), "New");
    EXPECT_EQ(dialog->btn1->text(), "OK");
    EXPECT_EQ(dialog->chk10->text(), "Network mode");
    dialog->hide();

    // Back to Chinese: the built-in texts return.
    form.SetLanguage(0);
    EXPECT_EQ(Caption(form.btcptnpnl1), "新建节目");
    EXPECT_EQ(form.CurrentView()->GetItem(0)->GetName(), "节目1");
    EXPECT_EQ(form.pm2->actions().first()->text(), "打开文件");
}

TEST_F(MainFrmLanguageTest, TraditionalChineseCoversTheMainWindowAndHasNoHelp)
{
    // Both help files exist, with any content, so that the missing call under index 2 below is due
    // to the language and not to a missing file.
    QFile::copy(":/lang/1033/ENU.txt", home.File("helpEnu.chm"));
    QFile::copy(":/lang/1033/ENU.txt", home.File("helpchs.chm"));
    WriteIni("[Language]\nID=-1\n");
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.show();
    ASSERT_EQ(form.LanguageIndex(), 0);
    // Every control with a built-in text has its traditional text (which may look as the
    // simplified one).
    QFile f(TLanguageManager::TranslationFile(2));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto cht = TLanguageManager::ParseTranslation(f.readAll());
    // Gathered before the switch, while the window still shows the built-in texts that the table
    // has to cover.
    for (const QString& control : ControlsWithChinese(&form)) {
        // A text can be keyed by its control or by its built-in wording. "T.b # x " gives the keys
        // "T.b" and "T.#x", the second with the spaces around the text trimmed; either one is
        // enough.
        const QString key = control.section(" #", 0, 0);
        const QString byText = control.section('.', 0, 0) + ".#" + control.section(" #", 1).trimmed();
        EXPECT_TRUE(cht.contains(key) || cht.contains(byText)) << control.toStdString();
    }
    form.SetLanguage(2);
    EXPECT_EQ(form.CurrentView()->GetItem(0)->GetName(), "節目1");
    EXPECT_EQ(Caption(form.btcptnpnl3), "播放窗設置");
    form.btpnl5->OnClick();
    // Pressing the help button in traditional Chinese must start nothing, so the single call
    // counted below comes from English.
    EXPECT_TRUE(actions->Calls.empty());
    form.SetLanguage(1);
    form.btpnl5->OnClick();
    ASSERT_EQ(actions->Calls.size(), 1u);
    EXPECT_EQ(actions->Calls[0].Arguments, QStringList{home.File("helpEnu.chm")});
}

// The property frame of every kind of node: in English nothing of it is left in Chinese, list
// items included, and in Chinese every text of it has its traditional one.
TEST_F(MainFrmLanguageTest, EveryPropertyFrameHasItsTextsInEveryLanguage)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.show();
    form.ApplyStartLanguage();
    ASSERT_EQ(form.LanguageIndex(), 1);
    TProgramTree* tree = form.Shell()->Tree();
    TLEDView* view = form.CurrentView();
    const ILEDDrawPtr screen = std::dynamic_pointer_cast<ILEDDraw>(view->shared_from_this());
    const ILEDDrawPtr program = view->GetItems()->Get(0);
    const ILEDDrawPtr window = Supports<ILEDItem>(program)->NewWindow();
    // One node of each content kind; a new kind has to be added here to have its frame checked.
    const std::vector<ILEDDrawPtr> contents{
        std::make_shared<TLEDDisplaySWF>(), std::make_shared<TLEDDisplayBitmap>(), std::make_shared<TLEDFont>(),
        std::make_shared<TLEDVLCDisplayMovie>(), std::make_shared<TLEDHKNetCamera>(), std::make_shared<TLEDText>(),
        std::make_shared<TLEDTime>()};
    // These entries only store how to show each frame. They run later, once per language, so the
    // locals they capture by reference must outlive the loops below.
    std::vector<std::pair<QString, std::function<void()>>> frames{
        {"program", [&] { tree->ShowProgramFrame(program, false); }},
        {"window", [&] { tree->ShowWindowFrame(window, false); }},
        {"screen", [&] { tree->ShowScreenFrame(screen); }}};
    for (const ILEDDrawPtr& node : contents) {
        Supports<ILEDWindow>(window)->GetContents()->Add(node);
        // The node is captured by value, so the entry keeps its own shared pointer. The type name
        // only labels failures.
        frames.push_back({QString::fromLatin1(typeid(*node).name()), [&tree, node] { tree->ShowDisplayFrame(node, false); }});
    }

    QFile f(TLanguageManager::TranslationFile(2));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto cht = TLanguageManager::ParseTranslation(f.readAll());
    // English shows whether anything stays in Chinese. Index 0 then brings back the built-in
    // texts, and each is looked up in the traditional table; the window itself is never switched
    // to index 2.
    for (int32_t language : {1, 0}) {
        form.SetLanguage(language);
        for (const auto& [what, show] : frames) {
            show();
            // Lets events posted while the frame was shown take effect before its controls are
            // read.
            QApplication::processEvents();
            ASSERT_NE(tree->PropertyFrame, nullptr) << what.toStdString();
            const QStringList chinese = ControlsWithChinese(&form);
            if (language == 1) {
                EXPECT_EQ(chinese.join(u'\n').toStdString(), "") << what.toStdString();
                continue;
            }
            const QString frameClass = QString::fromLatin1(tree->PropertyFrame->metaObject()->className());
            // Guards the loop below: if no text came from the frame on show, the lookups would
            // pass without having tested it.
            EXPECT_TRUE(std::any_of(chinese.begin(), chinese.end(), [&](const QString& c) { return c.startsWith(frameClass + "."); }))
                << what.toStdString();
            for (const QString& control : chinese) {
                const QString key = control.section(" #", 0, 0);
                const QString byText = control.section('.', 0, 0) + ".#" + control.section(" #", 1).trimmed();
                EXPECT_TRUE(cht.contains(key) || cht.contains(byText)) << control.toStdString();
            }
        }
    }
}

TEST_F(MainFrmLanguageTest, MinusOneStartsInChineseWithoutRebuildingTheTree)
{
    WriteIni("[Language]\nID=-1\n");
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    // Kept only to compare the address: a tree built again would have new items.
    QTreeWidgetItem* first = form.Shell()->Tree()->tv1->topLevelItem(0);
    form.ApplyStartLanguage();
    EXPECT_EQ(form.LanguageIndex(), 0);
    EXPECT_EQ(form.Shell()->Tree()->tv1->topLevelItem(0), first) << "the tree was not built again";
    // The stored -1 must stay as it is and not turn into the 0 that LanguageIndex() reports.
    EXPECT_EQ(TMainSettings::ReadLanguageID(TIniFile(home.File("Tessivox.ini"))), -1);
    EXPECT_EQ(Caption(form.btcptnpnl1), "新建节目");
    // The language menu marks the language shown.
    EXPECT_TRUE(form.pm4->findChild<QAction*>("N13")->isChecked());
}

TEST_F(MainFrmLanguageTest, ANewProgramTakesTheNewLanguagesName)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.SetLanguage(1);
    // Adds a program. Its number follows from the count, whatever the language: the second is
    // "Program2", and the third, added after the switch, is "節目3".
    form.Shell()->Tree()->btcptnpnl13Click();
    ASSERT_EQ(form.CurrentView()->GetItemCount(), 2);
    EXPECT_EQ(form.CurrentView()->GetItem(1)->GetName(), "Program2");
    form.SetLanguage(2);
    form.Shell()->Tree()->btcptnpnl13Click();
    EXPECT_EQ(form.CurrentView()->GetItem(2)->GetName(), "節目3");
    // An index the storage does not know keeps the language, and that is what is stored.
    form.SetLanguage(7);
    EXPECT_EQ(form.LanguageIndex(), 2);
    EXPECT_EQ(TMainSettings::ReadLanguageID(TIniFile(home.File("Tessivox.ini"))), 2);
}

// The operator's selection survives a switch: the frame shown before is shown again in the new
// language, for the node the tree marks, not for the screen the main form last synced.
TEST_F(MainFrmLanguageTest, ASwitchKeepsTheSelectedNodeAndItsFrame)
{
    TMainFrm form{nullptr, actions};
    form.SaveOnClose = false;
    form.show();
    TProgramTree* tree = form.Shell()->Tree();
    // With a second program in the tree, selecting the first is a real choice that a switch could
    // lose.
    form.Shell()->Tree()->btcptnpnl13Click();
    QTreeWidgetItem* first = tree->tv1->topLevelItem(0);
    ASSERT_NE(first, nullptr);
    tree->tv1->setCurrentItem(first);
    // Making the item current must have set SelectedNode and shown the frame already; the asserts
    // confirm this before any switch.
    const ILEDDrawPtr program = tree->SelectedNode;
    ASSERT_TRUE(program);
    ASSERT_EQ(tree->FrameNode(), program);
    for (int32_t language : {2, 1, 0}) {
        form.SetLanguage(language);
        EXPECT_EQ(tree->SelectedNode, program) << language;
        EXPECT_EQ(tree->FrameNode(), program) << language;
        // A switch can build the tree again, so the old item is not used from here on. The current
        // item is fetched anew and must lead to the same node.
        ASSERT_NE(tree->tv1->currentItem(), nullptr);
        EXPECT_EQ(tree->NodeData(tree->tv1->currentItem()), program) << language;
    }
}
