// Journeys through the real main window, by mouse and keyboard as an operator goes them: the
// property frame follows the tree, play starts the program the file marked, edits made on the
// play window reach the program, and saved files carry the extension of what they hold.
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

#include "BitPanels.h"
#include "FileDialogs.h"
#include "ItemFrame.h"
#include "LEDDisplay.h"
#include "LEDViews.h"
#include "LEDWindowFrame.h"
#include "MainFrm.h"
#include "MainFrmShell.h"
#include "MainFrmTestUtil.h"
#include "PlayWindow.h"
#include "ProgramEditor.h"
#include "ViewFrame.h"

namespace {

using namespace mainfrmtest;

// Looks for the modal file dialog on every turn of the event loop and answers it once it is up;
// an open dialog accepts the name only once its folder listing holds the file.
class TFileDialogAnswer : public QObject {
public:
    TFileDialogAnswer(int filterSteps, QString typed) : m_steps(filterSteps), m_typed(std::move(typed))
    {
        connect(&m_timer, &QTimer::timeout, this, &TFileDialogAnswer::Poll);
        m_timer.start(10);
    }

private:
    void Poll()
    {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!m_entered) {
            m_entered = true;
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            for (int i = 0; types && i < m_steps; ++i)
                QTest::keyClick(types, Qt::Key_Down);
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                name->setFocus();
                QTest::keyClicks(name, m_typed);
            }
        }
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QPushButton* accept =
            buttons ? buttons->button(dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save
                                                                                      : QDialogButtonBox::Open)
                    : nullptr;
        if (accept && !accept->isEnabled() && --m_turns > 0)
            return;
        m_timer.stop();
        if (accept)
            QTest::mouseClick(accept, Qt::LeftButton);
        if (dialog->isVisible())
            dialog->reject();
    }

    QTimer m_timer;
    int m_steps;
    QString m_typed;
    bool m_entered = false;
    int m_turns = 500;
};

class MainWindowJourney : public TMainFrmFixture {
protected:
    // The program's own texts: the journeys find menu entries by what they say.
    void SetUp() override
    {
        TMainFrmFixture::SetUp();
        WriteIni("[Language]\nID=0\n");
    }

    static TProgramTree& Tree(TMainFrm& form) { return *form.Shell()->Tree(); }

    // A click on the tree row that shows node.
    static void ClickNode(TMainFrm& form, const ILEDDrawPtr& node)
    {
        QTreeWidget* tv1 = Tree(form).tv1;
        QTreeWidgetItem* row = Tree(form).FindTreeNode(node);
        ASSERT_NE(row, nullptr);
        tv1->scrollToItem(row);
        QTest::mouseClick(tv1->viewport(), Qt::LeftButton, Qt::NoModifier, tv1->visualItemRect(row).center());
    }

    // Characters added to the first program, then played by the play button.
    static void PlayNewCharacters(TMainFrm& form)
    {
        ClickNode(form, form.CurrentView()->GetItems()->Get(0));
        AddCharacters(form);
        QTest::mouseClick(form.btspdpnl1, Qt::LeftButton);
        ASSERT_TRUE(form.Playing);
    }

    // Replaces what an edit holds by typing, as the operator selects all and types over it.
    static void TypeOver(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
    }

    // Clicks the entry with text in a menu that is open.
    static void ClickMenuEntry(QMenu* menu, const QString& text)
    {
        ASSERT_TRUE(menu->isVisible());
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(a).center());
                return;
            }
        FAIL() << "no entry " << text.toStdString();
    }

    // Answers the next modal file dialog as the operator would: the filter chosen by arrow keys,
    // the name typed, the accept button clicked. Kept by the fixture until the next answer.
    void AnswerFileDialog(int filterSteps, const QString& typed)
    {
        m_answer = std::make_unique<TFileDialogAnswer>(filterSteps, typed);
    }

    std::unique_ptr<TFileDialogAnswer> m_answer;

    // Opens the file menu under "≡" and clicks one of its entries.
    static void FileMenu(TMainFrm& form, const QString& entry)
    {
        QTest::mouseClick(form.btpnl1, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        ClickMenuEntry(form.pm2, entry);
    }

    // Adds a characters item to the selected program through "新建窗口" > "字".
    static void AddCharacters(TMainFrm& form)
    {
        TProgramTree& tree = Tree(form);
        QTest::mouseClick(tree.NewWindow, Qt::LeftButton);
        ClickMenuEntry(tree.pm1, QStringLiteral("字"));
        auto* font = NodeObject<TLEDFont>(tree.SelectedNode);
        ASSERT_NE(font, nullptr);
        font->Text = "欢迎";
    }

    // A program file of two programs, each a window holding characters; mark picks the node
    // that carries the selection mark: 0 none, 1 the second program's window.
    void WriteTwoPrograms(int mark)
    {
        TLEDViews views;
        auto view = std::make_shared<TLEDView>();
        view->Rec.Name = "大屏";
        view->Rec.Width = 160;
        view->Rec.Height = 80;
        for (int i = 0; i < 2; ++i) {
            ILEDDrawPtr program = view->NewItem();
            ILEDDrawPtr window = Supports<ILEDItem>(program)->NewWindow();
            auto windowIntf = Supports<ILEDWindow>(window);
            TWindowRec rec = windowIntf->GetWindowRec();
            rec.Rect = TRect{0, 0, 160, 80};
            windowIntf->SetWindowRec(rec);
            auto font = std::make_shared<TLEDFont>();
            font->Text = QStringLiteral("节目%1").arg(i + 1);
            font->SetOwnerWindow(windowIntf);
            windowIntf->AddContent(font);
            if (i == 1 && mark == 1)
                window->SetSelected(true);
        }
        views.Add(view);
        views.SaveToFile(home.File("Tessivox.gmv"));
    }
};

QStringList ProgramNames(TLEDView& view)
{
    QStringList names;
    for (int32_t i = 0; i < view.GetItemCount(); ++i)
        names << view.GetItem(i)->GetName();
    return names;
}

QStringList TopRows(TProgramTree& tree)
{
    QStringList rows;
    for (int i = 0; i < tree.tv1->topLevelItemCount(); ++i)
        rows << tree.tv1->topLevelItem(i)->text(0);
    return rows;
}

}  // namespace

// "新建节目", then a name typed into the frame: the new program gets it, the tree and the file agree.
TEST_F(MainWindowJourney, NewProgramThenTypeANameThenSaveAndReload)
{
    {
        TMainFrm form;
        form.show();
        TProgramTree& tree = Tree(form);
        ClickNode(form, form.CurrentView()->GetItems()->Get(0));
        ASSERT_NE(dynamic_cast<TItemFrame*>(tree.HostedFrame()), nullptr);

        QTest::mouseClick(tree.btcptnpnl13, Qt::LeftButton);
        ASSERT_EQ(form.CurrentView()->GetItemCount(), 2);
        const ILEDDrawPtr second = form.CurrentView()->GetItems()->Get(1);
        EXPECT_EQ(tree.SelectedNode, second);
        EXPECT_EQ(Tree(form).SelectedTreeData(), second) << "the tree highlights the new program";
        auto* frame = dynamic_cast<TItemFrame*>(tree.HostedFrame());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(tree.FrameNode(), second) << "the frame edits the new program";
        EXPECT_EQ(frame->edt1->text(), "节目2");

        TypeOver(frame->edt1, QStringLiteral("Evening"));
        EXPECT_EQ(ProgramNames(*form.CurrentView()), (QStringList{"节目1", "Evening"}));
        EXPECT_EQ(TopRows(tree), (QStringList{"节目1", "Evening"}));
        form.close();
    }
    glimora::ReleaseLineFrame();
    TMainFrm again;
    again.SaveOnClose = false;
    EXPECT_EQ(ProgramNames(*again.CurrentView()), (QStringList{"节目1", "Evening"}));
    EXPECT_EQ(TopRows(Tree(again)), (QStringList{"节目1", "Evening"}));
    EXPECT_TRUE(boxes.empty());
}

// Adding, deleting and moving keep the frame on the node the tree shows; after a delete the next
// program plays at once.
TEST_F(MainWindowJourney, TheFrameFollowsTheTreeThroughAddDeleteAndMove)
{
    TMainFrm form;
    form.SaveOnClose = false;
    form.show();
    TProgramTree& tree = Tree(form);
    ClickNode(form, form.CurrentView()->GetItems()->Get(0));
    AddCharacters(form);
    EXPECT_EQ(tree.FrameNode(), tree.SelectedNode) << "the new item's frame";
    EXPECT_EQ(tree.SelectedTreeData(), tree.SelectedNode);

    QTest::mouseClick(tree.btcptnpnl13, Qt::LeftButton);
    AddCharacters(form);
    ClickNode(form, form.CurrentView()->GetItems()->Get(0));
    EXPECT_EQ(tree.FrameNode(), form.CurrentView()->GetItems()->Get(0));

    // The first program goes; the second is selected, shown and played.
    QTest::mouseClick(tree.bcpdel, Qt::LeftButton);
    ASSERT_EQ(form.CurrentView()->GetItemCount(), 1);
    const ILEDDrawPtr left = form.CurrentView()->GetItems()->Get(0);
    EXPECT_EQ(tree.SelectedTreeData(), left);
    EXPECT_EQ(tree.SelectedNode, left);
    EXPECT_EQ(tree.FrameNode(), left);
    QTest::mouseClick(form.btspdpnl1, Qt::LeftButton);
    EXPECT_TRUE(form.Playing);
    EXPECT_EQ(form.CurrentItem(), left);
    QTest::mouseClick(form.btpnl7, Qt::LeftButton);
    EXPECT_FALSE(form.Playing);

    // A program moved among its siblings keeps its frame.
    QTest::mouseClick(tree.btcptnpnl13, Qt::LeftButton);
    ClickNode(form, form.CurrentView()->GetItems()->Get(1));
    QTest::mouseClick(tree.bcpUp, Qt::LeftButton);
    EXPECT_EQ(TopRows(tree), (QStringList{"节目3", "节目2"}));
    EXPECT_EQ(tree.FrameNode(), tree.SelectedNode);
    EXPECT_EQ(tree.SelectedTreeData(), tree.SelectedNode);

    // A pasted copy joins the tree; the selection, its highlight and its frame stay on one node.
    const ILEDDrawPtr copied = tree.SelectedNode;
    QTest::mouseClick(tree.bcpCopy, Qt::LeftButton);
    QTest::mouseClick(tree.bcpPaste, Qt::LeftButton);
    EXPECT_EQ(form.CurrentView()->GetItemCount(), 3);
    EXPECT_EQ(tree.tv1->selectedItems().size(), 1);
    EXPECT_EQ(tree.SelectedNode, copied);
    EXPECT_EQ(tree.SelectedTreeData(), copied);
    EXPECT_EQ(tree.FrameNode(), copied);
}

// The file marks a window of the second program: that program is current, and play starts it.
TEST_F(MainWindowJourney, LoadWithTheMarkOnAWindowPlaysThatWindowsProgram)
{
    struct Case {
        int mark;
        int program;
        int level;
    };
    for (const Case& c : {Case{1, 1, 3}, Case{0, 0, 2}}) {
        SCOPED_TRACE(c.mark);
        WriteTwoPrograms(c.mark);
        glimora::ReleaseLineFrame();
        TMainFrm form;
        form.SaveOnClose = false;
        form.show();
        TLEDView* view = form.CurrentView();
        ASSERT_EQ(view->GetItemCount(), 2);
        const ILEDDrawPtr expected = view->GetItems()->Get(c.program);
        TProgramTree& tree = Tree(form);
        EXPECT_EQ(static_cast<int>(NodeLevel(tree.SelectedTreeData())), c.level);
        EXPECT_EQ(view->FindOwnerItem(tree.SelectedTreeData()), expected) << "the tree shows the marked node";
        EXPECT_EQ(tree.FrameNode(), tree.SelectedTreeData()) << "its frame is shown";
        EXPECT_EQ(form.CurrentItem(), expected);

        QTest::mouseClick(form.btspdpnl1, Qt::LeftButton);
        ASSERT_TRUE(form.Playing);
        EXPECT_EQ(form.CurrentItem(), expected);
        EXPECT_EQ(view->ItemIndex(), c.program);
        QTest::mouseClick(form.btpnl7, Qt::LeftButton);
        form.close();
    }
}

// A window's rectangle dragged on the play window is what the window record, its frame and play
// use.
TEST_F(MainWindowJourney, CropDragThenPlay)
{
    TMainFrm form;
    form.SaveOnClose = false;
    form.show();
    TProgramTree& tree = Tree(form);
    const ILEDDrawPtr program = form.CurrentView()->GetItems()->Get(0);
    ClickNode(form, program);
    AddCharacters(form);
    const ILEDDrawPtr window = TProgramEditor::ChildList(program)->Get(0);

    // The screen label shows the play window; the window node puts it into crop editing.
    QTest::mouseClick(tree.lbl1, Qt::LeftButton);
    TplayFrm* play = form.PlayForm();
    ASSERT_NE(play, nullptr);
    ASSERT_TRUE(play->isVisible());
    ClickNode(form, window);
    ASSERT_EQ(play->Mode(), 2);
    auto* frame = dynamic_cast<TLEDWindowFrame*>(tree.HostedFrame());
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(Supports<ILEDWindow>(window)->GetWindowRec().Rect, (TRect{0, 0, 200, 200}));

    // The right edge dragged 48 pixels to the left.
    QTest::mouseMove(play, QPoint(198, 100));
    ASSERT_EQ(play->Zone(), czRight);
    QTest::mousePress(play, Qt::LeftButton, Qt::NoModifier, QPoint(198, 100));
    QTest::mouseMove(play, QPoint(150, 100));
    QTest::mouseRelease(play, Qt::LeftButton, Qt::NoModifier, QPoint(150, 100));
    const TRect dragged{0, 0, 152, 200};
    ASSERT_EQ(play->CropRect(), dragged);
    EXPECT_EQ(Supports<ILEDWindow>(window)->GetWindowRec().Rect, dragged);
    EXPECT_EQ(frame->se3->value(), 152);
    EXPECT_EQ(frame->se4->value(), 200);

    QTest::mouseClick(form.btspdpnl1, Qt::LeftButton);
    ASSERT_TRUE(form.Playing);
    const auto& regions = form.CurrentView()->PlayRegions();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0]->Rect, dragged) << "play uses the dragged rectangle";
    QTest::mouseClick(form.btpnl7, Qt::LeftButton);
}

// The play window dragged while the screen frame is shown: the next edit in that frame keeps the
// new place. A border resize sizes the output and the play bitmap.
TEST_F(MainWindowJourney, DragThePlayWindowThenEditTheScreenFrame)
{
    TMainFrm form;
    form.SaveOnClose = false;
    form.show();
    TProgramTree& tree = Tree(form);
    ClickNode(form, form.CurrentView()->GetItems()->Get(0));
    QTest::mouseClick(tree.lbl1, Qt::LeftButton);
    TplayFrm* play = form.PlayForm();
    ASSERT_NE(play, nullptr);
    ASSERT_EQ(play->Mode(), 1);
    auto* frame = dynamic_cast<TViewFrame*>(tree.HostedFrame());
    ASSERT_NE(frame, nullptr);
    TLEDView* view = form.CurrentView();
    const QPoint start = play->pos();

    QTest::mousePress(play, Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    QTest::mouseMove(play, QPoint(130, 120));
    QTest::mouseRelease(play, Qt::LeftButton, Qt::NoModifier, QPoint(130, 120));
    const QPoint moved = start + QPoint(30, 20);
    ASSERT_EQ(play->pos(), moved);
    EXPECT_EQ(QPoint(view->Rec.Left, view->Rec.Top), moved);
    EXPECT_EQ(QPoint(frame->se1->value(), frame->se2->value()), moved);

    TypeOver(frame->edt1, QStringLiteral("Stage"));
    EXPECT_EQ(view->Rec.Name, "Stage");
    EXPECT_EQ(QPoint(view->Rec.Left, view->Rec.Top), moved) << "the edit keeps the new place";
    EXPECT_EQ(play->pos(), moved);

    // The window manager sized the window by its border (a network output: a serial sending card
    // takes its size from the wiring, and its window is never sized).
    form.SendMode = 0;
    play->resize(240, 120);
    form.StorePlayWindowBounds();
    EXPECT_EQ(view->Rec.Width, 240);
    EXPECT_EQ(view->Rec.Height, 120);
    EXPECT_EQ(form.OutputWidth, 240);
    EXPECT_EQ(form.OutputHeight, 120);
    EXPECT_EQ(form.PlayBitmap.Width(), 240);
    EXPECT_EQ(form.PlayBitmap.Height(), 120);
    EXPECT_EQ(frame->se3->value(), 240);
    QTest::mouseClick(frame->cbb1, Qt::LeftButton);
    QTest::keyClick(frame->cbb1, Qt::Key_Down);
    EXPECT_EQ(view->Rec.Width, 240) << "the next edit keeps the new size";
    EXPECT_EQ(QPoint(view->Rec.Left, view->Rec.Top), moved);
}

// "保存文件" with the package filter and a bare name writes name.pck holding the package; a file
// that does not open as what its name says is reported.
TEST_F(MainWindowJourney, SaveAPackageWithThePckFilter)
{
    TMainFrm form;
    // SaveOnClose stays: the package carries the project files beside the program, written first.
    form.show();

    AnswerFileDialog(1, QStringLiteral("show"));
    FileMenu(form, QStringLiteral("保存文件"));
    const QString package = home.File("show.pck");
    ASSERT_TRUE(QFile::exists(package));
    EXPECT_FALSE(QFile::exists(home.File("show.gmv")));
    EXPECT_EQ(ReadFile(package).left(4), "QXPG");

    // The program filter, left as it is, gives name.gmv holding the program.
    AnswerFileDialog(0, QStringLiteral("tree"));
    FileMenu(form, QStringLiteral("保存文件"));
    TLEDViews back;
    EXPECT_TRUE(back.LoadFromFile(home.File("tree.gmv")));
    EXPECT_TRUE(boxes.empty());

    // A package under a program file's name does not open as one, and says so.
    ASSERT_TRUE(QFile::copy(package, home.File("wrong.gmv")));
    AnswerFileDialog(0, QStringLiteral("wrong.gmv"));
    FileMenu(form, QStringLiteral("打开文件"));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains("wrong.gmv")) << boxes[0].toStdString();
    EXPECT_EQ(form.CurrentView()->GetItemCount(), 1);
}

// Playing switches the stop buttons' look: the hover look only while stopped.
TEST_F(MainWindowJourney, TheStopButtonShowsItsHoverLookOnlyWhileStopped)
{
    TMainFrm form;
    form.SaveOnClose = false;
    form.show();
    ASSERT_NO_FATAL_FAILURE(PlayNewCharacters(form));
    EXPECT_FALSE(form.btpnl7->Hover());
    form.Shell()->StopClick();
    EXPECT_FALSE(form.Playing);
    EXPECT_TRUE(form.btpnl7->Hover());
}

// On a first start the play window takes the default screen's place, which leaves the main
// window's menu button free.
TEST_F(MainWindowJourney, TheFirstPlayWindowLeavesTheMenuButtonFree)
{
    TMainFrm form;
    form.SaveOnClose = false;
    form.show();
    ASSERT_NO_FATAL_FAILURE(PlayNewCharacters(form));
    TplayFrm* play = form.PlayForm();
    TLEDView* view = form.CurrentView();
    EXPECT_EQ(play->geometry(), QRect(view->Rec.Left, view->Rec.Top, 200, 200));
    const QRect menu(form.btpnl1->mapToGlobal(QPoint(0, 0)), form.btpnl1->size());
    EXPECT_FALSE(play->frameGeometry().intersects(menu));
    QTest::mouseClick(form.btpnl7, Qt::LeftButton);
}

TEST(FileDialogs, TheSuffixIsTheFiltersFirstExtension)
{
    struct Case {
        const char* filter;
        const char* suffix;
    };
    for (const Case& c : {Case{"节目文件(*.gmv) (*.gmv)", "gmv"}, Case{"bmp File (*.bmp)", "bmp"},
                          Case{"Pictures (*.png *.jpg)", "png"}, Case{"All (*)", ""}, Case{"All (*.*)", ""},
                          Case{"plain", ""}})
        EXPECT_EQ(glimora::FilterSuffix(QString::fromUtf8(c.filter)), QString::fromLatin1(c.suffix)) << c.filter;
}

// The layout window's "保存造型" and "输出图片" ask through the same dialog: a bare name gets the
// extension of the filter chosen, whichever that is; a typed extension stays.
TEST_F(MainWindowJourney, SaveDialogsAddTheChosenFiltersExtension)
{
    struct Case {
        int first, steps;
        const char* typed;
        const char* file;
        int chosen;
    };
    // The layout window's filters as its dialogs show them.
    const QString layoutFilters =
        QStringLiteral("cfg file(*.cfg) (*.cfg);;DXF file(*.dxf) (*.dxf);;SCU file(*.scu) (*.scu)");
    for (const Case& c : {Case{2, 0, "shape", "shape.dxf", 2}, Case{2, 1, "shape", "shape.scu", 3},
                          Case{2, 0, "shape.cfg", "shape.cfg", 2}, Case{1, 0, "wiring", "wiring.cfg", 1}}) {
        SCOPED_TRACE(c.file);
        AnswerFileDialog(c.steps, QString::fromLatin1(c.typed));
        int filter = c.first;
        const QString name = glimora::AskSaveFileName(nullptr, home.Path(), layoutFilters, &filter);
        EXPECT_EQ(name, home.File(QString::fromLatin1(c.file)));
        EXPECT_EQ(filter, c.chosen);
    }
    AnswerFileDialog(0, QStringLiteral("layout"));
    EXPECT_EQ(glimora::AskSaveFileName(nullptr, home.Path(), QStringLiteral("bmp File (*.bmp) (*.bmp)")),
              home.File("layout.bmp"));
}
