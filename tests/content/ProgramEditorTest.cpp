/*
 * Drives TProgramEditor through building, copying, pasting, reordering and removing the nodes of a
 * screen, and through reading movie lengths away from the main thread. The tree is three deep
 * below the screen: programs hold windows and windows hold content items, and the fixture's
 * helpers step down it by interface casts. The host starts without a screen, so each test first
 * makes a program or asks for a place, which brings the screen into being. Movie lengths arrive
 * later, while the main thread processes events, so a test has to pump events before it looks at
 * them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "LEDDisplay.h"
#include "LEDText.h"
#include "ProgramEditor.h"
#include "TestSupport.h"

namespace {

// One screen, made on demand as the main form makes its default screen, and a 200 x 200 output.
class FakeEditorHost : public IProgramEditorHost {
public:
    // Null until CreateDefaultScreen runs, and so are the fixture's View() and ScreenNode(), which
    // both read it.
    std::shared_ptr<TLEDView> View;
    int32_t OutW = 200, OutH = 200;

    // A borrowed pointer: the host keeps the screen alive.
    TLEDView* CurrentView() override { return View.get(); }
    void CreateDefaultScreen() override
    {
        View = std::make_shared<TLEDView>();
        View->Rec.Name = QStringLiteral("播放窗");
    }
    int32_t OutputWidth() override { return OutW; }
    int32_t OutputHeight() override { return OutH; }
    bool Playing() override { return false; }
};

struct Editor : ::testing::Test {
    FakeEditorHost host;
    // Declared after host, which it is given on construction. Members are destroyed in reverse
    // order, so the host is still there while the editor goes.
    TProgramEditor editor{host};

    void SetUp() override
    {
        // Stands in for opening the file, so the paths in the tests need not exist. Both answers
        // lie between whole values on purpose: 12500 ends up as a FileLength of 12, cut to whole
        // seconds, and 24.6 as a FrameRate of 25.
        editor.MediaProbe = [](const QString&, float& fps, const std::atomic<bool>&) {
            fps = 24.6f;
            return int64_t(12500);
        };
    }
    // Lets the main thread take the answers of the length reads asked for so far.
    bool TakeMediaLengths(int timeoutMs = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        // processEvents returns as soon as nothing is queued, so this polls until the count of
        // open reads falls to zero or the time is up.
        while (editor.PendingMediaLengths() > 0 && timer.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Counted again rather than taken from the loop, so running out of time gives false.
        return editor.PendingMediaLengths() == 0;
    }
    TLEDView* View() { return host.View.get(); }
    // Shares ownership with the host's pointer, and is empty while there is no screen.
    ILEDDrawPtr ScreenNode() { return std::dynamic_pointer_cast<ILEDDraw>(host.View); }
    // A program with one window holding a font item with text, so it can play.
    ILEDDrawPtr PlayableProgram()
    {
        // On a fresh fixture this call also makes the screen through the host. The new program has
        // no window yet, so one is added below.
        ILEDDrawPtr program = editor.NewProgram();
        ILEDDrawPtr window = editor.NewWindowIn(program);
        auto font = std::make_shared<TLEDFont>();
        font->Text = "你好";
        editor.AddContent(window, font);
        return program;
    }
    ILEDDrawPtr WindowOf(const ILEDDrawPtr& program, int index = 0)
    {
        // The node must be a program with a window at index; neither is checked here.
        return Supports<ILEDItem>(program)->GetWindows()->Get(index);
    }
    ILEDDrawListPtr ContentsOf(const ILEDDrawPtr& window) { return Supports<ILEDWindow>(window)->GetContents(); }
};

TEST_F(Editor, ClipboardRecordAndPasteNeedTheSameLevel)
{
    ILEDDrawPtr program = PlayableProgram();
    ILEDDrawPtr window = WindowOf(program);
    // The screen itself is never copied.
    editor.Copy(ScreenNode());
    EXPECT_EQ(editor.Clip.GetSize(), 0);
    editor.Copy(window);
    ASSERT_GT(editor.Clip.GetSize(), 0);
    // The record of a copied window begins with the byte 3. A paste needs a target of the same
    // level, so the program that holds the window is refused and another window, or the same one,
    // is accepted.
    EXPECT_EQ(editor.Clip.Bytes()[0], 3);
    EXPECT_FALSE(editor.CanPaste(program));
    // Asking whether a paste is possible must not change the tree: still one program with one
    // window.
    EXPECT_EQ(View()->GetItemCount(), 1);
    EXPECT_EQ(Supports<ILEDItem>(program)->GetWindows()->GetCount(), 1);
    // Onto a window it goes before that window, into the same program.
    ASSERT_TRUE(editor.CanPaste(window));
    EXPECT_TRUE(editor.Paste(window));
    auto windows = Supports<ILEDItem>(program)->GetWindows();
    ASSERT_EQ(windows->GetCount(), 2);
    EXPECT_EQ(windows->Get(1), window);
    // The paste makes a new node instead of moving the old one. The copy belongs to the same
    // program and brings its content item along.
    EXPECT_NE(windows->Get(0), window);
    EXPECT_EQ(NodeObject<TLEDWindow>(windows->Get(0))->OwnerItem(), program);
    EXPECT_EQ(ContentsOf(windows->Get(0))->GetCount(), 1);
}

TEST_F(Editor, PastedProgramGoesRightAfterTheSelectedOne)
{
    ILEDDrawPtr first = PlayableProgram();
    editor.NewProgram();
    editor.NewProgram();
    ILEDDrawPtr third = View()->GetItems()->Get(2);
    editor.Copy(third);
    // The programs start as first, second, third. Pasting at 2 puts a copy at the end; pasting at
    // 0 then puts one at index 1 and shifts the rest, giving first, copy, second, third, copy.
    // That is why third is looked for at index 3 below.
    for (int selected : {2, 0}) {
        ILEDDrawPtr target = View()->GetItems()->Get(selected);
        ASSERT_TRUE(editor.CanPaste(target));
        EXPECT_TRUE(editor.Paste(target));
    }
    auto programs = View()->GetItems();
    ASSERT_EQ(programs->GetCount(), 5);
    EXPECT_EQ(programs->Get(0), first);
    EXPECT_EQ(programs->Get(1)->GetName(), "节目3");
    EXPECT_EQ(programs->Get(4)->GetName(), "节目3");
    EXPECT_EQ(programs->Get(3), third);
}

TEST_F(Editor, CopiedContentItemIsPastedBeforeTheSelectedItem)
{
    ILEDDrawPtr window = WindowOf(PlayableProgram());
    // This is the window's own list, so the pasted item shows up in it without fetching it again.
    auto contents = ContentsOf(window);
    ILEDDrawPtr font = contents->Get(0);
    editor.Copy(font);
    ASSERT_TRUE(editor.CanPaste(font));
    EXPECT_TRUE(editor.Paste(font));
    ASSERT_EQ(contents->GetCount(), 2);
    EXPECT_EQ(contents->Get(1), font);
    // The cast proves that the copy is a real font item, and its text that the content survived
    // the way through the clipboard.
    auto* copy = NodeObject<TLEDFont>(contents->Get(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->Text, "你好");
}

TEST_F(Editor, MediaFilesBecomeItemsByTheMarkersInTheirNames)
{
    ILEDDrawPtr program = PlayableProgram();
    ILEDDrawPtr window = WindowOf(program);
    struct Case {
        const char* file;
        uint8_t kind;
    };
    // The match ignores case, as a.JPG shows, and a marker counts anywhere in the name:
    // clip.bmp.mp4 becomes a picture (3) although it ends in .mp4.
    const Case cases[] = {{"/m/a.JPG", 3}, {"/m/clip.bmp.mp4", 3}, {"/m/movie.swf", 2}, {"/m/movie.mp4", 5}};
    for (const Case& c : cases) {
        ILEDDrawPtr item = editor.AddMediaFile(window, c.file, true);
        ASSERT_NE(item, nullptr) << c.file;
        EXPECT_EQ(ContentKind(item), c.kind) << c.file;
    }
    // Content can only go into a window, so a program as the target gives no item.
    EXPECT_EQ(editor.AddMediaFile(program, "/m/a.jpg", false), nullptr);
    ASSERT_TRUE(TakeMediaLengths());
    // Index 0 is the font item from PlayableProgram, so the four files sit at 1 to 4 in the order
    // of the cases: the picture at 1 and the movie at 4.
    auto contents = ContentsOf(window);
    auto picture = Supports<IBitmapDisplay>(contents->Get(1))->GetDisplayRec();
    EXPECT_EQ(picture.Width, 200);
    EXPECT_EQ(picture.FileName, "/m/a.JPG");
    auto video = Supports<IMovieDisplay>(contents->Get(4))->GetDisplayRec();
    EXPECT_EQ(video.FileLength, 12);
    EXPECT_EQ(video.EndTime, 12) << "a new video plays to its end";
    EXPECT_EQ(video.FrameRate, 25);
}

// Adding a movie never waits for its file to be read: the item is there at once and takes its
// length when the read answers; an unknown length, a changed file or a removed item take nothing.
TEST_F(Editor, MovieLengthIsReadOffTheMainThread)
{
    // Holds every read back until the test lets go, so the items can be looked at while no length
    // is known.
    std::atomic<bool> release{false};
    std::atomic<bool> onMainThread{false};
    const std::thread::id mainThread = std::this_thread::get_id();
    editor.MediaProbe = [&](const QString& file, float& fps, const std::atomic<bool>&) -> int64_t {
        onMainThread = onMainThread || std::this_thread::get_id() == mainThread;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        fps = 29.97f;
        return file.contains("bad") ? 0 : 90500;
    };
    ILEDDrawPtr window = WindowOf(PlayableProgram());
    struct Case {
        const char* file;
        // Only slow.mp4 takes its answer: 90500 gives 90 and 29.97 gives 30. For bad.mp4 the
        // length is 0, and then the frame rate is not taken either, although the probe has set
        // one.
        int32_t length, rate;
    } const cases[] = {{"/m/slow.mp4", 90, 30}, {"/m/bad.mp4", 0, 0}, {"/m/moved.mp4", 0, 0}, {"/m/gone.mp4", 0, 0}};
    std::vector<std::shared_ptr<TLEDVLCDisplayMovie>> movies;
    for (const Case& c : cases) {
        movies.push_back(std::dynamic_pointer_cast<TLEDVLCDisplayMovie>(editor.AddMediaFile(window, c.file, true)));
        ASSERT_NE(movies.back(), nullptr);
        // The probe cannot answer before release is set, so getting here at all shows that adding
        // did not wait for it.
        EXPECT_EQ(movies.back()->GetDisplayRec().FileLength, 0) << c.file;
    }
    EXPECT_EQ(editor.PendingMediaLengths(), 4);
    // The read under way is for moved.mp4. When it answers, the item names another file, so the
    // answer must be dropped.
    movies[2]->SetFileName("/m/other.mp4");
    editor.Remove(movies[3]);
    // Gives up the test's own hold after the tree's, so the item can be destroyed while its read
    // is still open.
    movies[3].reset();
    release = true;
    // Reads whose answers are dropped must leave the pending count too, or this would time out.
    ASSERT_TRUE(TakeMediaLengths());
    EXPECT_FALSE(onMainThread);
    // Stops before the fourth movie, whose pointer was reset above.
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(movies[i]->GetDisplayRec().FileLength, cases[i].length) << cases[i].file;
        EXPECT_EQ(movies[i]->GetDisplayRec().FrameRate, cases[i].rate) << cases[i].file;
    }
}

// A read that hangs is cut short when the editor goes, and its answer is never given.
TEST_F(Editor, HangingLengthReadEndsWithTheEditor)
{
    std::atomic<bool> started{false}, cancelled{false};
    // An editor of its own, so the test can destroy it while the fixture's editor and the host
    // live on.
    auto other = std::make_unique<TProgramEditor>(host);
    // Returns only once cancelled. Its 1000 would show as a length of 1 if it were ever delivered,
    // which the last check would catch.
    other->MediaProbe = [&](const QString&, float&, const std::atomic<bool>& cancel) -> int64_t {
        started = true;
        while (!cancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        cancelled = true;
        return 1000;
    };
    ILEDDrawPtr window = WindowOf(PlayableProgram());
    auto movie = std::dynamic_pointer_cast<TLEDVLCDisplayMovie>(other->AddMediaFile(window, "/m/fifo.mp4", true));
    ASSERT_NE(movie, nullptr);
    // Waits about two seconds at most for the read to begin. Destroying the editor earlier might
    // drop the read before it runs, and cancelling would not be tested.
    for (int i = 0; i < 1000 && !started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(started);
    QElapsedTimer timer;
    timer.start();
    // The destructor has to cancel the read and wait for it: cancelled is checked right
    // afterwards, and the probe uses locals of this test.
    other.reset();
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(cancelled);
    // Runs whatever is still queued for the main thread, so a late answer would reach the movie
    // before the check.
    QCoreApplication::processEvents();
    EXPECT_EQ(movie->GetDisplayRec().FileLength, 0);
}

TEST_F(Editor, NewContentGoesByTheSelectedLevel)
{
    // With no screen, new content makes the default screen, a program and a window filling the output.
    host.OutW = 320;
    host.OutH = 64;
    TContentPlace place = editor.PlaceForContent(nullptr);
    ASSERT_NE(View(), nullptr);
    ASSERT_NE(place.NewProgram, nullptr);
    EXPECT_EQ(View()->GetItems()->Get(0), place.NewProgram);
    EXPECT_EQ(WindowOf(place.NewProgram), place.Window);
    EXPECT_EQ(Supports<ILEDWindow>(place.Window)->GetWindowRec().Rect, (TRect{0, 0, 320, 64}));

    ILEDDrawPtr program = place.NewProgram;
    ILEDDrawPtr window = place.Window;
    ILEDDrawPtr item = editor.AddMediaFile(window, "/m/a.jpg", false);
    struct Case {
        const char* selected;
        ILEDDrawPtr node;
        int programs;  // on the screen afterwards
        int windows;   // in the first program afterwards
        bool newWindow;
        ILEDDrawPtr window;  // when it is an existing one
    };
    // The cases run in order on one tree, so the counts add up. It starts with one program of one
    // window; the screen adds a program with its own window, the program gains a second window,
    // and a window or an item reuses the window already there.
    const Case cases[] = {
        {"screen", ScreenNode(), 2, 1, true, nullptr},
        {"program", program, 2, 2, true, nullptr},
        {"window", window, 2, 2, false, window},
        {"item", item, 2, 2, false, window},
    };
    for (const Case& c : cases) {
        place = editor.PlaceForContent(c.node);
        EXPECT_EQ(View()->GetItemCount(), c.programs) << c.selected;
        EXPECT_EQ(Supports<ILEDItem>(program)->GetWindows()->GetCount(), c.windows) << c.selected;
        // NewProgram is set only when the call had to make one, which here happens for the screen
        // alone.
        EXPECT_EQ(place.NewProgram != nullptr, c.node == ScreenNode()) << c.selected;
        ASSERT_NE(place.Window, nullptr) << c.selected;
        if (c.newWindow)
            EXPECT_EQ(editor.ParentOf(place.Window), place.NewProgram ? place.NewProgram : program) << c.selected;
        else
            EXPECT_EQ(place.Window, c.window) << c.selected;
    }
    // A new window beside a window goes into that window's program.
    EXPECT_EQ(editor.ParentOf(editor.NewWindowIn(window)), program);
    // Content is accepted by a window and refused by a program, even one that has windows.
    EXPECT_TRUE(editor.AddContent(window, std::make_shared<TLEDText>()));
    EXPECT_FALSE(editor.AddContent(program, std::make_shared<TLEDText>()));
}

TEST_F(Editor, RemoveAndExchangeStayWithinTheParentList)
{
    ILEDDrawPtr first = PlayableProgram();
    ILEDDrawPtr second = PlayableProgram();
    ILEDDrawPtr window = WindowOf(first);
    ILEDDrawPtr font = ContentsOf(window)->Get(0);
    ILEDDrawPtr picture = editor.AddMediaFile(window, "/m/a.jpg", false);

    // Exchange swaps two nodes within one list: the programs become second, first, and below the
    // picture moves ahead of the font.
    EXPECT_TRUE(editor.Exchange(second, first));
    EXPECT_EQ(View()->GetItems()->Get(0), second);
    EXPECT_TRUE(editor.Exchange(picture, font));
    EXPECT_EQ(ContentsOf(window)->Get(0), picture);
    // Nodes of two lists are left where they are.
    EXPECT_FALSE(editor.Exchange(window, WindowOf(second)));
    // Nodes of different levels share no list either, so a program and a window are not swapped.
    EXPECT_FALSE(editor.Exchange(first, window));
    EXPECT_EQ(WindowOf(first), window);

    editor.Remove(picture);
    EXPECT_EQ(ContentsOf(window)->GetCount(), 1);
    // The window goes together with the font still in it. The program stays, now without windows.
    editor.Remove(window);
    EXPECT_EQ(Supports<ILEDItem>(first)->GetWindows()->GetCount(), 0);
    editor.Remove(second);
    EXPECT_EQ(View()->GetItemCount(), 1);
    EXPECT_EQ(View()->GetItems()->Get(0), first);
}

}  // namespace
