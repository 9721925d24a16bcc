/*
 * Drives a program tree through the calls its buttons, menus and node clicks make, and compares
 * three things afterwards: the tree widget, the model behind it and what a fake host recorded. The
 * fixture ties the host and the tree together and puts a ready answer in place of reading media
 * files. Tests build programs through the tree, select nodes by way of the widget so that its own
 * selection handling runs, then give a command. Content added straight to the model shows up in
 * the widget after RebuildTree, so the helpers rebuild before a node is looked up.
 */
#include <QAction>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>
#include <gtest/gtest.h>

#include "FakeTreeHost.h"
#include "IniFiles.h"
#include "ContentFrames.h"
#include "ItemFrame.h"
#include "LEDText.h"
#include "LEDWindowFrame.h"
#include "TestSupport.h"
#include "ViewFrame.h"

namespace {

// Compared with the host's whole message list, so a command that reports twice or adds another
// message fails as well.
const QString kRefusal = QStringLiteral("警告|停止状态才能操作");

struct Tree : ::testing::Test {
    // Declared before the tree, which takes its address; members are destroyed in reverse order,
    // so the host outlives the tree that points to it.
    FakeTreeHost host;
    TProgramTree tree{&host};

    void SetUp() override
    {
        // The link back to the tree is set here because the host is constructed first, when there
        // is no tree yet.
        host.Tree = &tree;
        // Answers at once with fixed numbers and ignores the path, so the tests can name media
        // files that do not exist. A test that cares about timing puts in its own probe.
        tree.Editor.MediaProbe = [](const QString&, float& fps, const std::atomic<bool>&) {
            fps = 24.6f;
            return int64_t(12500);
        };
    }
    TLEDView* View() { return host.CurrentView(); }
    // Selects through the widget's current item, so the tree reacts as it does to a user's click.
    // The node must already be in the widget. A failed assertion here leaves this helper but not
    // the calling test, which runs on with the old selection.
    void Select(const ILEDDrawPtr& node)
    {
        QTreeWidgetItem* item = tree.FindTreeNode(node);
        ASSERT_NE(item, nullptr);
        // A click on the node that is already current changes nothing, as in the tree itself.
        tree.tv1->setCurrentItem(nullptr);
        tree.tv1->setCurrentItem(item);
    }
    // A program with one window holding a font item with text, so it can play.
    ILEDDrawPtr PlayableProgram()
    {
        tree.NewProgram(true);
        // NewProgram leaves the new program in CurrentItem; it is taken now, because a later
        // program or selection moves CurrentItem on.
        ILEDDrawPtr program = tree.CurrentItem;
        ILEDDrawPtr window = tree.NewWindowIn(program, true);
        auto font = std::make_shared<TLEDFont>();
        font->Text = "你好";
        Supports<ILEDWindow>(window)->AddContent(font);
        // The font went into the model directly, past the tree's commands. Without the rebuild
        // FindTreeNode would have no node for it.
        tree.RebuildTree();
        return program;
    }
    ILEDDrawPtr WindowOf(const ILEDDrawPtr& program, int index = 0)
    {
        return Supports<ILEDItem>(program)->GetWindows()->Get(index);
    }
    QStringList TopLevelTexts()
    {
        QStringList texts;
        for (int i = 0; i < tree.tv1->topLevelItemCount(); ++i)
            texts << tree.tv1->topLevelItem(i)->text(0);
        return texts;
    }
};

TEST_F(Tree, NewProgramMakesTheScreenAndRestartsTheCounterAfterTheLastDelete)
{
    tree.btcptnpnl13Click();
    ASSERT_NE(View(), nullptr);
    EXPECT_EQ(View()->Rec.Name, "播放窗");
    tree.btcptnpnl13Click();
    EXPECT_EQ(TopLevelTexts(), (QStringList{"节目1", "节目2"}));
    EXPECT_EQ(tree.CurrentItem, View()->GetItems()->Get(1));
    // Index 0 is right both times: the first deletion moves the second program up to the top.
    for (int i = 0; i < 2; ++i) {
        tree.tv1->setCurrentItem(tree.tv1->topLevelItem(0));
        tree.bcpdelClick();
    }
    EXPECT_EQ(tree.tv1->topLevelItemCount(), 0);
    EXPECT_EQ(View()->GetItemCount(), 0);
    EXPECT_EQ(tree.CurrentItem, nullptr);
    // With both programs gone the numbering starts over, so the name is 节目1 again and not 节目3.
    tree.btcptnpnl13Click();
    EXPECT_EQ(TopLevelTexts(), (QStringList{"节目1"}));
}

TEST_F(Tree, SelectingNodesShowsTheirFramesAndEditsThePlayWindow)
{
    ILEDDrawPtr program = PlayableProgram();
    ILEDDrawPtr window = WindowOf(program);
    Select(program);
    EXPECT_NE(dynamic_cast<TItemFrame*>(tree.PropertyFrame), nullptr);
    EXPECT_TRUE(host.PlayWindowMade);
    // The last mode the host was given tells the kinds of node apart: 0 for a program, 2 for a
    // window, and 1 for the screen further down.
    EXPECT_EQ(host.Modes.back(), 0);
    EXPECT_TRUE(program->GetSelected());
    Select(window);
    auto* windowFrame = dynamic_cast<TLEDWindowFrame*>(tree.PropertyFrame);
    ASSERT_NE(windowFrame, nullptr);
    EXPECT_TRUE(windowFrame->EditOnPlayWindow);
    EXPECT_EQ(host.Modes.back(), 2);
    // PlayableProgram sets no size, so this is the rectangle a new window starts with, passed on
    // to the play window.
    EXPECT_EQ(host.PlayWindowRecs.back().Rect, (TRect{0, 0, 200, 200}));
    EXPECT_FALSE(program->GetSelected());
    EXPECT_TRUE(window->GetSelected());
    // CurrentItem stays at the program although the window is the marked node; the two are
    // separate notions, and switching programs goes by CurrentItem.
    EXPECT_EQ(tree.CurrentItem, program);
    // The marked node is selected again after a rebuild.
    tree.RebuildTree();
    EXPECT_EQ(tree.SelectedTreeData(), window);
    // The screen label shows the screen frame in move-and-resize mode.
    tree.ShowScreenFrame(std::dynamic_pointer_cast<ILEDDraw>(View()->shared_from_this()));
    EXPECT_NE(dynamic_cast<TViewFrame*>(tree.PropertyFrame), nullptr);
    EXPECT_EQ(host.Modes.back(), 1);
    EXPECT_FALSE(host.ControlsVisible);
    EXPECT_TRUE(host.PlayWindowShown);
}

TEST_F(Tree, EveryEditingCommandIsRefusedWhilePlaying)
{
    ILEDDrawPtr program = PlayableProgram();
    Select(program);
    // Offers a file, so a command that slipped past the refusal would really add something and
    // change the saved bytes, instead of ending like a cancelled dialog.
    tree.ChooseFiles = [](const QString&) { return QStringList{"/media/a.jpg"}; };
    TMemoryStream image;
    View()->SaveToStream(image);
    // Set directly instead of through SetPlaying, which leaves the rest of the host's playing
    // state untouched.
    host.IsPlaying = true;
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"新建节目", [&] { tree.btcptnpnl13Click(); }},
        {"新建窗口", [&] { tree.NewWindowMouseDown(); }},
        {"文件窗", [&] { tree.NFile->trigger(); }},
        {"SWF文件", [&] { tree.SWF1->trigger(); }},
        {"图片", [&] { tree.N9->trigger(); }},
        {"网络摄像头", [&] { tree.N10->trigger(); }},
        {"复制", [&] { tree.bcpCopyClick(); }},
        {"粘贴", [&] { tree.bcpPasteClick(); }},
        {"删除", [&] { tree.bcpdelClick(); }},
        {"向上", [&] { tree.bcpUpClick(); }},
        {"向下", [&] { tree.bcpDownClick(); }},
    };
    for (const auto& [name, run] : commands) {
        // Cleared for each command, so a refusal left over from the one before cannot pass for
        // this one's.
        host.Messages.clear();
        run();
        EXPECT_EQ(host.Messages, QStringList{kRefusal}) << name;
    }
    // The font, text and clock adders do nothing, without a word.
    host.Messages.clear();
    for (QAction* a : {tree.N11, tree.N22, tree.N23})
        a->trigger();
    EXPECT_TRUE(host.Messages.isEmpty());
    EXPECT_FALSE(tree.pm1->isVisible());
    TMemoryStream after;
    // Saving the view again and comparing bytes catches a change anywhere in the stored model, not
    // just in the counts.
    View()->SaveToStream(after);
    EXPECT_EQ(after.Bytes(), image.Bytes());
}

TEST_F(Tree, CopyAndPasteWorkOnTheSelectedNodeAndRebuildTheTree)
{
    ILEDDrawPtr program = PlayableProgram();
    ILEDDrawPtr window = WindowOf(program);
    Select(window);
    tree.bcpCopyClick();
    ASSERT_GT(tree.Editor.Clip.GetSize(), 0);
    EXPECT_EQ(tree.Editor.Clip.Bytes()[0], 3);
    // Onto a node of another level nothing is pasted.
    Select(program);
    // The clipboard holds a window and the selected node is a program, so the levels differ and
    // both counts stay at 1.
    tree.bcpPasteClick();
    EXPECT_EQ(View()->GetItemCount(), 1);
    EXPECT_EQ(Supports<ILEDItem>(program)->GetWindows()->GetCount(), 1);
    Select(window);
    // Raised by hand beforehand, so finding it false afterwards proves that the paste cleared it.
    tree.ItemPrepared = true;
    tree.bcpPasteClick();
    EXPECT_EQ(Supports<ILEDItem>(program)->GetWindows()->GetCount(), 2);
    EXPECT_EQ(tree.FindTreeNode(program)->childCount(), 2);
    EXPECT_FALSE(tree.ItemPrepared);
    // A program goes in after the selected one and the tree shows it.
    Select(program);
    tree.bcpCopyClick();
    tree.bcpPasteClick();
    ASSERT_EQ(View()->GetItemCount(), 2);
    // The original keeps index 0, which puts the copy at index 1, behind it.
    EXPECT_EQ(View()->GetItems()->Get(0), program);
    EXPECT_EQ(tree.tv1->topLevelItemCount(), 2);
}

TEST_F(Tree, AddingMediaByTheSelectedNode)
{
    ILEDDrawPtr program = PlayableProgram();
    tree.ChooseFiles = [](const QString& filter) {
        EXPECT_TRUE(filter.contains("*.bmp"));
        return QStringList{"/m/a.jpg", "/m/b.bmp"};
    };
    Select(program);
    tree.AddMediaFilesCommand(2);
    // With a program selected, the two files share one new window: the windows go from 1 to 2, and
    // the new one at index 1 holds both files. The last file added ends up selected.
    ASSERT_EQ(Supports<ILEDItem>(program)->GetWindows()->GetCount(), 2);
    auto contents = Supports<ILEDWindow>(WindowOf(program, 1))->GetContents();
    ASSERT_EQ(contents->GetCount(), 2);
    EXPECT_EQ(tree.SelectedNode, contents->Get(1));
    // Cancelling the dialog adds nothing.
    tree.ChooseFiles = [](const QString&) { return QStringList{}; };
    tree.AddMediaFilesCommand(2);
    EXPECT_EQ(contents->GetCount(), 2);
}

// A movie added beside the selected item shows its frame at once, while its file is still being
// read; the length appears in the frame when the read answers.
TEST_F(Tree, AddedMovieShowsItsLengthWhenTheReadAnswers)
{
    std::atomic<bool> release{false};
    tree.Editor.MediaProbe = [&](const QString&, float& fps, const std::atomic<bool>& cancel) -> int64_t {
        // Holds the answer back until the test lets go, which works because the read runs off the
        // thread of the test; on the same thread AddMediaFilesCommand would not return. A
        // cancelled read leaves the loop too.
        while (!release && !cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        fps = 25;
        return 90500;
    };
    ILEDDrawPtr program = PlayableProgram();
    Select(Supports<ILEDWindow>(WindowOf(program))->GetContents()->Get(0));
    tree.ChooseFiles = [](const QString&) { return QStringList{"/m/clip.mp4"}; };
    tree.AddMediaFilesCommand(0);
    auto* frame = dynamic_cast<TMovieFrame*>(tree.PropertyFrame);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->edt2->text(), "/m/clip.mp4");
    EXPECT_EQ(frame->edt3->text(), "0");
    release = true;
    QElapsedTimer timer;
    timer.start();
    // The answer arrives through the event loop, so events must be processed while waiting. The
    // limit of 5000 ms turns a lost answer into a failure further down instead of a hang.
    while (tree.Editor.PendingMediaLengths() > 0 && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The frame is filled in place, not replaced. This is asserted before the old pointer is used
    // again.
    ASSERT_EQ(tree.PropertyFrame, frame);
    // The probe's 90500 is in thousandths and shows as 90: the remaining half is not rounded up.
    EXPECT_EQ(frame->edt3->text(), "90");
    EXPECT_EQ(frame->se8->value(), 25);
}

TEST_F(Tree, NewItemsGoIntoTheSelectedWindowAndTheCameraTakesTheSetting)
{
    ILEDDrawPtr program = PlayableProgram();
    ILEDDrawPtr window = WindowOf(program);
    Select(window);
    tree.N22->trigger();
    tree.N23->trigger();
    EXPECT_EQ(host.Saves, 2);
    TempHome home;
    TIniFile ini(home.File("Tessivox.ini"));
    // Nothing has been written to this file yet, so the reader falls back to its built-in value;
    // after the write below it returns the stored one.
    EXPECT_EQ(TProgramEditor::ReadDefaultCameraPassword(ini), "kz908172");
    ini.WriteString("Main", "NetCameraPassword", "s3cret");
    tree.Editor.DefaultCameraPassword = TProgramEditor::ReadDefaultCameraPassword(ini);
    tree.N10->trigger();
    EXPECT_EQ(host.Saves, 2);  // the camera adder does not save
    auto contents = Supports<ILEDWindow>(window)->GetContents();
    // The font from PlayableProgram, the two items from N22 and N23, and the camera, in the order
    // they were added.
    ASSERT_EQ(contents->GetCount(), 4);
    EXPECT_EQ(ContentKind(contents->Get(1)), 7);
    EXPECT_EQ(ContentKind(contents->Get(2)), 8);
    auto* camera = NodeObject<TLEDHKNetCamera>(contents->Get(3));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->Address, "192.168.1.64");
    EXPECT_EQ(camera->UserName, "admin");
    EXPECT_EQ(camera->Password, "s3cret");
    EXPECT_EQ(tree.SelectedNode, contents->Get(3));
    // With no node selected nothing is added, and the tree is still rebuilt.
    tree.tv1->setCurrentItem(nullptr);
    // SelectedNode is kept apart from the widget's current item, so both are cleared.
    tree.SelectedNode = nullptr;
    tree.NewFontItem();
    EXPECT_EQ(contents->GetCount(), 4);
}

TEST_F(Tree, UpAndDownReorderTreeAndModel)
{
    ILEDDrawPtr first = PlayableProgram();
    tree.NewProgram(true);
    ILEDDrawPtr second = tree.CurrentItem;
    Select(second);
    tree.bcpUpClick();
    EXPECT_EQ(View()->GetItems()->Get(0), second);
    // The widget is checked by the node's data as well as the model by its index, since a move has
    // to change both in step.
    EXPECT_EQ(tree.NodeData(tree.tv1->topLevelItem(0)), second);
    EXPECT_EQ(tree.SelectedTreeData(), second);
    tree.bcpUpClick();  // already first
    EXPECT_EQ(View()->GetItems()->Get(0), second);
    tree.bcpDownClick();
    EXPECT_EQ(View()->GetItems()->Get(1), second);
    EXPECT_EQ(tree.NodeData(tree.tv1->topLevelItem(1)), second);
    // Content items under a window.
    ILEDDrawPtr window = WindowOf(first);
    // The editor changes the model alone, so the tree is rebuilt before the picture can be
    // selected. The font holds index 0 and the picture gets 1.
    tree.Editor.AddMediaFile(window, "/m/a.jpg", false);
    tree.RebuildTree();
    auto contents = Supports<ILEDWindow>(window)->GetContents();
    ILEDDrawPtr picture = contents->Get(1);
    Select(picture);
    tree.bcpUpClick();
    EXPECT_EQ(contents->Get(0), picture);
    EXPECT_TRUE(tree.FindTreeNode(picture)->parent()->isExpanded());
}

TEST_F(Tree, DeletingAWindowSelectsItsProgram)
{
    ILEDDrawPtr program = PlayableProgram();
    ILEDDrawPtr window = WindowOf(program);
    Select(window);
    ASSERT_NE(tree.PropertyFrame, nullptr);
    tree.bcpdelClick();
    EXPECT_EQ(Supports<ILEDItem>(program)->GetWindows()->GetCount(), 0);
    // The selection moves up to the owner of the deleted window, in the tree's own record and in
    // the widget alike.
    EXPECT_EQ(tree.SelectedNode, program);
    EXPECT_EQ(tree.SelectedTreeData(), program);
    EXPECT_TRUE(tree.TreeEventsEnabled);
    EXPECT_FALSE(tree.PropertyFrame->isVisible());
}

TEST_F(Tree, SelectingAnotherProgramWhilePlayingSwitchesWithoutStoppingTheOutput)
{
    ILEDDrawPtr first = PlayableProgram();
    ILEDDrawPtr second = PlayableProgram();
    Select(first);
    host.SetPlaying(true, true, true, true);
    ASSERT_TRUE(host.IsPlaying && host.OutputOn);
    // Forgets the call that started playback, so the two counted below belong to the switch.
    host.Calls.clear();
    // Selecting a window is enough to switch: the program that owns it becomes current, here the
    // one at index 1.
    Select(WindowOf(second));
    EXPECT_TRUE(host.IsPlaying);
    EXPECT_TRUE(host.OutputOn);
    EXPECT_EQ(tree.CurrentItem, second);
    EXPECT_EQ(View()->ItemIndex(), 1);
    // The switch is a stop followed by a start, both told to leave the output alone, which is why
    // OutputOn holds throughout.
    ASSERT_EQ(host.Calls.size(), 2u);
    EXPECT_FALSE(host.Calls[0].play);
    EXPECT_FALSE(host.Calls[0].switchOutput);
    EXPECT_TRUE(host.Calls[1].play);
    EXPECT_FALSE(host.Calls[1].switchOutput);
    EXPECT_FALSE(host.QuickStop);
    // The frame is shown without taking the play window into crop editing.
    EXPECT_FALSE(dynamic_cast<TLEDWindowFrame*>(tree.PropertyFrame)->EditOnPlayWindow);
}

TEST_F(Tree, SelectingAProgramThatCannotPlayStopsPlayback)
{
    ILEDDrawPtr first = PlayableProgram();
    tree.NewProgram(true);
    ILEDDrawPtr empty = tree.CurrentItem;
    // A window without content is what makes this program unplayable; compare PlayableProgram,
    // which adds a font with text.
    tree.NewWindowIn(empty, true);
    Select(first);
    host.SetPlaying(true, true, true, true);
    // Set to 0 so that the 1 expected later can come only from the stop.
    host.ButtonState = 0;
    Select(WindowOf(empty));
    EXPECT_FALSE(host.IsPlaying);
    // Unlike a switch between playable programs, this one turns the output off too, while the
    // selection still moves to the new program.
    EXPECT_FALSE(host.OutputOn);
    EXPECT_EQ(host.ButtonState, 1);
    EXPECT_EQ(tree.CurrentItem, empty);
}

TEST_F(Tree, ContextMenuByLevel)
{
    auto captions = [this] {
        QStringList list;
        for (QAction* a : tree.pm5->actions())
            if (!a->isSeparator())
                list << a->text();
        return list;
    };
    ILEDDrawPtr program = PlayableProgram();
    const QStringList common{"复制", "粘贴", "删除", "向上", "向下"};
    tree.FillContextMenu(program);
    EXPECT_EQ(captions(), QStringList({"文件窗", "SWF 文件", "图片", "字"}) + common);
    tree.FillContextMenu(Supports<ILEDWindow>(WindowOf(program))->GetContents()->Get(0));
    EXPECT_EQ(captions(), common);
    tree.FillContextMenu(std::dynamic_pointer_cast<ILEDDraw>(View()->shared_from_this()));
    EXPECT_EQ(captions(), QStringList{"新建节目"});
    // Runs the entry itself, to show that it is wired to the command: the programs go from 1 to 2.
    tree.pm5->actions()[0]->trigger();
    EXPECT_EQ(View()->GetItemCount(), 2);
}

TEST_F(Tree, ContentChangeSelectsTheItemWithoutSwitching)
{
    ILEDDrawPtr program = PlayableProgram();
    ILEDDrawPtr font = Supports<ILEDWindow>(WindowOf(program))->GetContents()->Get(0);
    // Emptied first, so a frame built by the selection would show up as a non-null pointer.
    tree.PropertyFrame = nullptr;
    tree.ViewDisplayChanged(font);
    EXPECT_EQ(tree.SelectedTreeData(), font);
    EXPECT_EQ(tree.PropertyFrame, nullptr);
    EXPECT_TRUE(tree.TreeEventsEnabled);
}

TEST_F(Tree, AddFileAsProgram)
{
    PlayableProgram();
    tree.AddFileAsProgram("/m/show.mp4");
    ASSERT_EQ(View()->GetItemCount(), 2);
    ILEDDrawPtr program = View()->GetItems()->Get(1);
    // The new program is selected, not the window or the movie inside it, although all three were
    // made in one call.
    EXPECT_EQ(tree.SelectedNode, program);
    EXPECT_EQ(tree.SelectedTreeData(), program);
    auto contents = Supports<ILEDWindow>(WindowOf(program))->GetContents();
    ASSERT_EQ(contents->GetCount(), 1);
    EXPECT_EQ(ContentKind(contents->Get(0)), 5);
}

}  // namespace
