/*
 * Drives a TLEDView through playback with fake players, a fake play form and a clock the tests set
 * by hand. A test builds programs in the view and calls StartItem, which makes one region per
 * window; FrameTick then lets the regions draw into the frame bitmap, runs the OnFrame handlers,
 * passes the frame to the form and runs the OnAfterPaint handlers. The player factory has to be in
 * place before StartItem, because the start is what creates the players. Timer callbacks are
 * mostly called directly, so results depend on the clock member and not on real time; the event
 * loop test near the middle is the exception.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "LEDView.h"
#include "Numbers.h"
#include "PlayerFakes.h"

using fakes::NewItem;
using Log = std::vector<std::string>;

namespace {

// Colours are 32-bit values with alpha in the top byte, then red, green and blue. The alpha is
// 0xFF in all three, so a pixel can be compared with the constant as a whole.
constexpr TColor32 kRed = 0xFFFF0000;
constexpr TColor32 kGreen = 0xFF00FF00;
constexpr TColor32 kBlue = 0xFF0000FF;

// One window of a test program: its rectangle, with right and bottom exclusive, and the items in
// playing order. AddProgram accepts an empty item list too.
struct WindowSpec {
    TRect rect;
    std::vector<ILEDDrawPtr> items;
};

// Shared set-up for the playback tests. googletest builds a new fixture for each test, so the log,
// the clock and the counters start afresh every time.
struct ScreenFixture : ::testing::Test {
    fakes::PlayerShop shop;
    std::shared_ptr<TLEDView> view = std::make_shared<TLEDView>();
    fakes::PlayForm form{200, 100};
    // Milliseconds. The view reads this through the tick source, so a test moves time by adding to
    // it; nothing else advances it except Ticks.
    int64_t clock = 1'000'000;
    std::vector<QString> reports;
    int itemEnds = 0;

    void SetUp() override
    {
        view->SetPlayerFactory(shop.Factory());
        // The lambda reads the member at each call instead of capturing its value, so later
        // changes to the clock reach the view.
        view->SetTickSource([this] { return clock; });
        view->OnContentChange = [this](const ILEDDrawPtr& item) { reports.push_back(fakes::NameOf(item)); };
        view->OnItemEnd = [this](TLEDView*) { ++itemEnds; };
        // Colours are keyed by item kind. A pixel therefore tells which kind of item drew it:
        // green for 3, red for 4, blue for 7.
        shop.colors = {{3, kGreen}, {4, kRed}, {7, kBlue}};
    }

    // Builds a program inside the view's own list and returns its node for StartItem. Windows are
    // created in the order given, and that order is also the order of PlayRegions and of drawing.
    ILEDDrawPtr AddProgram(const std::vector<WindowSpec>& windows)
    {
        ILEDDrawPtr node = view->NewItem();
        auto* program = NodeObject<TLEDItem>(node);
        for (const auto& layout : windows) {
            ILEDDrawPtr w = program->NewWindow();
            auto* window = NodeObject<TLEDWindow>(w);
            // The record is read, changed and stored back, so the fields other than the rectangle
            // keep the values NewWindow gave them.
            TWindowRec rec = window->GetWindowRec();
            rec.Rect = layout.rect;
            window->StoreWindowRec(rec);
            for (const auto& item : layout.items)
                window->AddContent(item);
        }
        return node;
    }
    // Runs n frames 40 ms apart. The clock moves after the tick, so the first tick still sees the
    // time at which the caller left it, and after the call the clock stands one step past the last
    // tick.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            view->FrameTick();
            clock += 40;
        }
    }
};

}  // namespace

// With -1 as the start step a window begins at its marked item, or at its first one when none is
// marked. Here "b" carries the mark, giving index 1, while the second window starts at "x".
TEST_F(ScreenFixture, StartPlaysTheMarkedItemOfEveryWindow)
{
    auto program = AddProgram({{{0, 0, 100, 100}, {NewItem(3, "a"), NewItem(3, "b", true)}},
                               {{100, 0, 200, 100}, {NewItem(4, "x")}}});
    view->StartItem(program, &form, true, -1);
    ASSERT_EQ(view->PlayRegions().size(), 2u);
    EXPECT_EQ(view->PlayRegions()[0]->CurrentIndex(), 1);
    EXPECT_EQ(view->PlayRegions()[1]->Rect, (TRect{100, 0, 200, 100}));
    EXPECT_TRUE(view->PlayRegions()[0]->Stay);
    // The exact log fixes the order: the players of both windows are started before either of them
    // is set running.
    EXPECT_EQ(shop.log, (Log{"3:Start b", "4:Start x", "3:SetRunning 3 on", "4:SetRunning 4 on"}));
    EXPECT_TRUE(view->FrameTimerActive());
    EXPECT_EQ(view->FrameBitmap().Width(), 200);
    EXPECT_EQ(view->FrameBitmap().Height(), 100);

    // StartItem alone paints nothing. The single paint counted below comes from this tick.
    view->FrameTick();
    EXPECT_EQ(view->FrameBitmap().Pixel(50, 50), kGreen);
    EXPECT_EQ(view->FrameBitmap().Pixel(150, 50), kRed);
    ASSERT_EQ(form.paints.size(), 1u);
    EXPECT_EQ(form.back.Pixel(150, 50), kRed);

    // A start step picks the same step in every window, modulo its item count.
    shop.log.clear();
    // Step 3 gives 3 % 2 = 1 in the two-item window and 3 % 1 = 0 in the one-item window. The
    // explicit step also takes precedence over a mark.
    view->StartItem(program, &form, false, 3);
    EXPECT_EQ(view->PlayRegions()[0]->CurrentIndex(), 1);
    EXPECT_EQ(view->PlayRegions()[1]->CurrentIndex(), 0);
}

// A null play form is a valid argument: the regions are made but stay idle. Even a tick called by
// hand must return before the frame handlers run.
TEST_F(ScreenFixture, WithoutPlayFormNothingIsPaintedAndNoTimerRuns)
{
    auto program = AddProgram({{{0, 0, 10, 10}, {NewItem(3, "a")}}});
    int frames = 0;
    view->OnFrame.Add([&](TBitmap32&) { ++frames; });
    view->StartItem(program, nullptr, false, -1);
    EXPECT_FALSE(view->FrameTimerActive());
    view->FrameTick();
    EXPECT_EQ(frames, 0);
    EXPECT_TRUE(shop.log.empty());  // the players start with a play form
}

// A frame 1000 wide folded at 300 needs four strips, as three would cover only 900 columns. The
// form is resized to 300 by 4 * 50 = 200, and strip i shows the columns from i * 300 at height i *
// 50.
TEST_F(ScreenFixture, FoldModeStacksStripsOfAWideFrame)
{
    fakes::PlayForm wide{1000, 50};
    // The tail window comes first in the program although it lies at the right end, so the strip
    // that shows it follows from its position and not from its index.
    auto program = AddProgram({{{900, 0, 1000, 50}, {NewItem(4, "tail")}}, {{0, 0, 300, 50}, {NewItem(3, "head")}}});
    view->SetFoldWidth(300);
    std::vector<int> events;
    view->OnFrame.Add([&](TBitmap32& b) { events.push_back(b.Width()); });
    view->OnAfterPaint.Add([&](TBitmap32&) { events.push_back(-1); });
    view->StartItem(program, &wide, false, -1);
    view->FrameTick();

    EXPECT_EQ(wide.width, 300);
    EXPECT_EQ(wide.height, 200);
    // Both handler lists run once per strip, and OnFrame gets the whole 1000-pixel frame each
    // time, not a 300-pixel piece. A handler that counts ticks would count four here.
    EXPECT_EQ(events, (std::vector<int>{1000, -1, 1000, -1, 1000, -1, 1000, -1}));
    ASSERT_EQ(wide.paints.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        // The last source rectangle runs from 900 to 1200, past the frame's right edge at 1000.
        // Strips keep their full width and are not cut to what is left.
        EXPECT_EQ(wide.paints[i].src, QRect(i * 300, 0, 300, 50));
        EXPECT_EQ(wide.paints[i].y, i * 50);
    }
    EXPECT_EQ(wide.back.Pixel(0, 160), kRed);   // column 900 starts the fourth strip
    // Row 10 lies in the first strip, so column 150 belongs to the head window. Row 60 on the next
    // line lies in the second strip, where x 150 means frame column 450, which no window covers.
    EXPECT_EQ(wide.back.Pixel(150, 10), kGreen);
    EXPECT_EQ(wide.back.Pixel(150, 60), clBlack32);

    // A negative width is stored as 0 and not kept as given.
    view->SetFoldWidth(-5);
    EXPECT_EQ(view->FoldWidth(), 0);
}

// Handlers share one bitmap and run in the order they were added. A change made by one is seen by
// the next and ends up on the form, so the order in which features register matters.
TEST_F(ScreenFixture, FrameHandlersRunInOrderAndWhatTheyChangeIsPainted)
{
    auto program = AddProgram({{{0, 0, 200, 100}, {NewItem(3, "a")}}});
    std::vector<std::string> order;
    // Add returns an id, which is the only handle the test keeps for taking this handler out
    // again.
    const int32_t mask = view->OnFrame.Add([&](TBitmap32& b) {
        order.push_back("mask");
        b.SetPixel(0, 0, kBlue);
    });
    view->OnFrame.Add([&](TBitmap32& b) {
        // Reading the pixel checks more than the call order: it shows that the second handler gets
        // the bitmap the first one wrote to, not a copy taken earlier.
        order.push_back(b.Pixel(0, 0) == kBlue ? "bluetooth after mask" : "bluetooth first");
    });
    view->OnAfterPaint.Add([&](TBitmap32&) { order.push_back("preview"); });
    view->StartItem(program, &form, false, -1);
    view->FrameTick();
    EXPECT_EQ(order, (std::vector<std::string>{"mask", "bluetooth after mask", "preview"}));
    EXPECT_EQ(form.back.Pixel(0, 0), kBlue);

    view->OnFrame.Remove(mask);
    order.clear();
    // The region draws its window again on this tick, so the blue pixel of the tick before does
    // not linger once the mask handler is gone.
    view->FrameTick();
    EXPECT_EQ(order, (std::vector<std::string>{"bluetooth first", "preview"}));
    EXPECT_EQ(form.back.Pixel(0, 0), kGreen);
}

// The first window's 20 x 10 picture is scaled to 40 x 20 for the second window and to 10 x 5 for
// the third. Both sizes differ from the source, so a plain copy would fail at the far corners.
TEST_F(ScreenFixture, MirroredWindowsShowTheFirstWindowStretched)
{
    auto program = AddProgram({{{0, 0, 20, 10}, {NewItem(3, "first")}},
                               {{50, 0, 90, 20}, {NewItem(4, "second")}},
                               {{100, 50, 110, 55}, {NewItem(7, "third")}}});
    view->MirrorWindows = true;
    view->StartItem(program, &form, false, -1);
    view->FrameTick();
    const TBitmap32& f = view->FrameBitmap();
    // The points include the last pixels inside the windows: (89, 19) for the window ending at 90,
    // 20 and (109, 54) for the one ending at 110, 55. The gap at x 95 must stay black.
    for (auto [x, y] : {std::pair{0, 0}, {55, 5}, {89, 19}, {100, 50}, {109, 54}})
        EXPECT_EQ(f.Pixel(x, y), kGreen) << x << "," << y;
    EXPECT_EQ(f.Pixel(95, 5), clBlack32);
    // While mirroring, the second window's own player is not asked to draw at all.
    EXPECT_EQ(shop.made.at(4)->renders, 0);

    // The flag is read on each tick, so the windows show their own items again without a new
    // start. f is a reference and reads the frame of that later tick as well.
    view->MirrorWindows = false;
    view->FrameTick();
    EXPECT_EQ(f.Pixel(55, 5), kRed);
    EXPECT_EQ(f.Pixel(105, 52), kBlue);
}

// Content changes are reported at most once per 100 ms. The first of a burst goes out at once;
// later ones replace each other until the report timer fires, so "c" is never reported here, and
// neither is "a" further down.
TEST_F(ScreenFixture, BurstOfChangesGivesOneImmediateAndOneDelayedReport)
{
    auto program = AddProgram({{{0, 0, 10, 10}, {NewItem(3, "a"), NewItem(3, "b"), NewItem(3, "c"), NewItem(3, "d")}}});
    view->StartItem(program, &form, false, -1);
    // The start itself may report the first item, so the list is emptied to leave only the changes
    // made below.
    reports.clear();
    auto& region = *view->PlayRegions()[0];
    region.SelectIndex(1);
    clock += 30;
    region.SelectIndex(2);
    clock += 30;
    region.SelectIndex(3);
    EXPECT_EQ(reports, (std::vector<QString>{"b"}));
    EXPECT_TRUE(view->ReportTimerActive());
    // 30 + 30 + 40 puts the clock 100 ms after the report of "b". The timer callback is called by
    // hand because no event loop runs in this test.
    clock += 40;
    view->ReportTimerFired();
    EXPECT_EQ(reports, (std::vector<QString>{"b", "d"}));
    EXPECT_FALSE(view->ReportTimerActive());

    // Within 100 ms of the delayed report a change waits again; later it goes out at once.
    clock += 99;
    region.SelectIndex(0);
    EXPECT_EQ(reports.size(), 2u);
    // Now exactly 100 ms have passed since "d" was reported, which is enough: the limit is
    // inclusive, and the next change goes out without waiting for the timer.
    clock += 1;
    region.SelectIndex(1);
    EXPECT_EQ(reports, (std::vector<QString>{"b", "d", "b"}));

    // A new start forgets the last report: the first change goes out at once.
    view->StartItem(program, &form, false, -1);
    reports.clear();
    view->PlayRegions()[0]->SelectIndex(2);
    EXPECT_EQ(reports, (std::vector<QString>{"c"}));
}

// The end event needs every window to have finished its list since the last event. The short
// window finishes on ticks 2, 4, 6 and 8 and the long one on 4 and 8, so the event comes on 4 and
// 8.
TEST_F(ScreenFixture, ProgramEndIsRaisedOncePerCycle)
{
    // Items end after two content frames (one frame per tick): the one-item window wraps every two
    // ticks, the two-item window every four.
    shop.framesPerItem = 2;
    auto program = AddProgram({{{0, 0, 10, 10}, {NewItem(4, "short")}},
                               {{10, 0, 20, 10}, {NewItem(3, "p1"), NewItem(3, "p2")}}});
    view->StartItem(program, &form, false, -1);
    Ticks(3);
    EXPECT_EQ(itemEnds, 0);  // the short window has finished once, not yet the long one
    Ticks(1);
    EXPECT_EQ(itemEnds, 1);
    // Ticks 5 to 7. The short window wraps again on tick 6, which must not raise the event a
    // second time by itself.
    Ticks(3);
    EXPECT_EQ(itemEnds, 1);
    Ticks(1);
    EXPECT_EQ(itemEnds, 2);
}

// The handler replaces the playing program while FrameTick is still on the call stack. The view
// has to keep the running region and its player alive until the tick has unwound, although they
// have left the region list.
TEST_F(ScreenFixture, StartingTheNextProgramFromTheEndEventIsSafe)
{
    // With one frame per item both windows finish on the very first tick, so the event falls
    // inside the single tick made below.
    shop.framesPerItem = 1;
    auto first = AddProgram({{{0, 0, 10, 10}, {NewItem(3, "a")}}, {{10, 0, 20, 10}, {NewItem(3, "b")}}});
    auto second = AddProgram({{{0, 0, 10, 10}, {NewItem(4, "next")}}});
    view->OnItemEnd = [&](TLEDView* v) {
        ++itemEnds;
        v->StartItem(second, &form, false, -1);  // drops the region that is drawing right now
    };
    view->StartItem(first, &form, false, -1);
    Ticks(1);
    EXPECT_EQ(itemEnds, 1);
    // The first program had two windows and the second has one, so a count of 1 shows that no old
    // region is left behind or mixed with the new ones.
    EXPECT_EQ(view->PlayRegions().size(), 1u);
    EXPECT_EQ(fakes::NameOf(view->PlayRegions()[0]->CurrentItem()), "next");
}

// Pausing, deactivating and stopping all halt the frame timer, but only stopping takes the play
// form away from the regions. The regions themselves stay in the list after a stop.
TEST_F(ScreenFixture, StopPauseAndActivate)
{
    auto program = AddProgram({{{0, 0, 10, 10}, {NewItem(7, "t")}}});
    view->StartItem(program, &form, false, -1);
    shop.log.clear();

    view->SetPaused(true);
    EXPECT_FALSE(view->FrameTimerActive());
    view->SetPaused(false);
    EXPECT_TRUE(view->FrameTimerActive());
    view->SetActive(false);
    EXPECT_FALSE(view->FrameTimerActive());
    view->SetActive(true);
    EXPECT_TRUE(view->FrameTimerActive());
    view->StopPlay();
    EXPECT_FALSE(view->FrameTimerActive());
    EXPECT_EQ(view->PlayRegions()[0]->PlayForm(), nullptr);
    EXPECT_FALSE(view->PlayRegions()[0]->Running());
    // Five calls leave three entries, so two of them act on the frame timer without reaching the
    // player. The last entry has no "keep" and belongs to the stop.
    EXPECT_EQ(shop.log, (Log{"7:SetRunning 7 off keep", "7:SetRunning 7 on keep", "7:SetRunning 7 off"}));

    // Restart gives every region its form again (none after a stop).
    shop.log.clear();
    // The stop left the regions without a form, so there is nothing to restart and no player is
    // touched.
    view->RestartPlayers();
    EXPECT_TRUE(shop.log.empty());
}

// Edits are made to the stored program while it plays, and ReloadItem carries them over to the
// playing region: the new rectangle, and the added item because it is marked.
TEST_F(ScreenFixture, ReloadRestartsTheEditedProgram)
{
    auto program = AddProgram({{{0, 0, 10, 10}, {NewItem(3, "a")}}});
    view->StartItem(program, &form, false, -1);
    auto* window = NodeObject<TLEDWindow>(NodeObject<TLEDItem>(program)->GetWindows()->Get(0));
    window->AddContent(NewItem(4, "added", true));
    TWindowRec rec = window->GetWindowRec();
    rec.Rect = {5, 5, 15, 15};
    window->StoreWindowRec(rec);
    shop.log.clear();
    view->ReloadItem(program);
    // Fetched after the reload, so the reference is to the region that plays now and not to one
    // the reload may have replaced.
    auto& region = *view->PlayRegions()[0];
    EXPECT_EQ(region.Rect, (TRect{5, 5, 15, 15}));
    EXPECT_EQ(fakes::NameOf(region.CurrentItem()), "added");
    EXPECT_TRUE(region.Running());
    EXPECT_EQ(shop.log, (Log{"4:Start added", "4:SetRunning 4 on"}));
}

// With T as the start time, the tick at T opens the content phase, which lasts up to and including
// T + 2000. The tick at T + 2001 turns to blank with a deadline of T + 3001, and the tick at T +
// 3002 turns back. A tick that changes the phase draws nothing itself, so content shows from the
// tick after it.
TEST_F(ScreenFixture, DutyCycleAlternatesOnMonotonicDeadlines)
{
    auto program = AddProgram({{{0, 0, 10, 10}, {NewItem(3, "a")}}});
    view->DutyCycle = true;
    view->DutyPlaySeconds = 2;
    view->DutyBlankSeconds = 1;
    // Starts just before a day's end on the monotonic count; the phases keep their full lengths.
    clock = 86'399'000;
    view->StartItem(program, &form, false, -1);
    EXPECT_EQ(view->PlayMode(), pmDutyCycle);
    // Each call runs one tick and then looks at the frame. It is not a plain query: calling it
    // once more could itself change the phase.
    auto lit = [&] {
        view->FrameTick();
        return view->FrameBitmap().Pixel(5, 5) == kGreen;
    };
    EXPECT_FALSE(lit());  // the first tick switches to the content phase
    EXPECT_TRUE(view->DutyContentPhase());
    clock += 2000;
    EXPECT_TRUE(lit());   // still inside the 2 s
    clock += 1;
    EXPECT_FALSE(lit());  // switches to blank
    EXPECT_FALSE(view->DutyContentPhase());
    clock += 500;
    EXPECT_FALSE(lit());
    clock += 501;
    EXPECT_FALSE(lit());  // back to content on this tick
    EXPECT_TRUE(view->DutyContentPhase());
    clock += 40;
    EXPECT_TRUE(lit());

    // Activating the screen starts over in the content phase.
    view->SetActive(false);
    // 10 s is longer than both phases together, so a view that kept its old deadline would change
    // phase on the next tick.
    clock += 10'000;
    view->SetActive(true);
    EXPECT_TRUE(view->DutyContentPhase());
    // Unlike the first tick after StartItem, the first tick after activation already shows
    // content.
    EXPECT_TRUE(lit());
}

// An index outside the list becomes 0, not the nearest end: 7 with three programs gives 0 and not
// 2. An empty list has no valid index and gives -1.
TEST_F(ScreenFixture, ProgramIndexIsClampedIntoTheList)
{
    struct Case { int32_t programs; int32_t value; int32_t index; };
    for (auto c : {Case{3, 7, 0}, {3, 2, 2}, {3, -4, 0}, {0, 5, -1}, {0, -1, -1}}) {
        auto v = std::make_shared<TLEDView>();
        for (int i = 0; i < c.programs; ++i)
            v->NewItem();
        // Moves the index away from its initial 0 first, so a result of 0 in the three-program
        // cases cannot be a value that was merely left unchanged.
        v->SetItemIndex(1);
        v->SetItemIndex(c.value);
        EXPECT_EQ(v->ItemIndex(), c.index) << c.programs << " programs, " << c.value;
    }
}

// After a stop the region still refers to an item of the program that is then deleted. Shared
// ownership has to keep that item alive for later reports, restarts and ticks.
TEST_F(ScreenFixture, DeletingAProgramWhileStoppedLeavesNothingDangling)
{
    auto program = AddProgram({{{0, 0, 10, 10}, {NewItem(3, "a"), NewItem(3, "b")}}});
    view->StartItem(program, &form, false, -1);
    view->PlayRegions()[0]->SelectIndex(1);
    view->StopPlay();
    // A weak pointer watches the item without owning it. Once the view's list and the local node
    // have let go, it can only be alive because something on the playing side still holds it.
    std::weak_ptr<ILEDDraw> item = view->PlayRegions()[0]->CurrentItem();
    view->RemoveItem(program);
    program.reset();
    ASSERT_FALSE(item.expired());
    view->ReportTimerFired();  // the delayed report still names a live item
    EXPECT_EQ(reports.back(), "b");
    // These last two calls have no expectation of their own. They must simply get through with a
    // current item whose program is gone from the list.
    view->RestartPlayers();
    view->FrameTick();
}

// An exception from one player must not leave FrameTick, since the next tick may work again. A
// start that fails is treated differently and ends playback.
TEST_F(ScreenFixture, FailingTickKeepsTheTimerRunning)
{
    struct Thrower : TRegionPlayer {
        void RenderFrame(TBitmap32&) override { throw std::runtime_error("broken item"); }
    };
    // Replaces the factory from SetUp. This has to come before StartItem, which makes the players.
    view->SetPlayerFactory([](uint8_t) { return std::make_unique<Thrower>(); });
    auto program = AddProgram({{{0, 0, 10, 10}, {NewItem(3, "a")}}});
    view->StartItem(program, &form, false, -1);
    EXPECT_NO_THROW(view->FrameTick());
    EXPECT_TRUE(view->FrameTimerActive());

    // A failing start stops the timer.
    view->StartItem(NewItem(3, "not a program"), &form, false, -1);
    // The item passed is no TLEDItem. The failure stays inside StartItem, yet the timer of the
    // earlier run does not go on.
    EXPECT_FALSE(view->FrameTimerActive());
}

// Here the real timer drives the frames through Qt's event loop. Two frames show that it repeats
// and did not fire just once.
TEST_F(ScreenFixture, FrameTimerTicksOnTheEventLoop)
{
    auto program = AddProgram({{{0, 0, 10, 10}, {NewItem(3, "a")}}});
    int frames = 0;
    view->OnFrame.Add([&](TBitmap32&) { ++frames; });
    view->StartItem(program, &form, false, -1);
    QElapsedTimer waited;
    waited.start();
    // The limit of 2 s keeps the test from hanging when no tick comes; the check below then fails
    // on the frame count.
    while (frames < 2 && waited.elapsed() < 2000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GE(frames, 2);
    // The handler holds a reference to the local counter, so the timer is stopped before that
    // counter goes out of scope.
    view->StopPlay();
}

namespace {

// A media item answering through one display interface with its record.
template <typename I, typename R>
class MediaItem : public fakes::Item, public I {
public:
    // The base gets the fixed name "media" while the path goes into the record, so what the view
    // finds must come from the display interface and not from the item's name.
    MediaItem(uint8_t kind, const QString& file) : fakes::Item(kind, "media"), m_kind(kind) { m_rec.FileName = file; }
    uint8_t GetKind() override { return m_kind; }
    R GetDisplayRec() override { return m_rec; }
    void SetDisplayRec(const R& rec) override { m_rec = rec; }

private:
    uint8_t m_kind;
    R m_rec;
};
using Movie = MediaItem<IMovieDisplay, TDisplayMovieRec>;
using Flash = MediaItem<ISWFDisplay, TDisplaySWFRec>;
using Picture = MediaItem<IBitmapDisplay, TDisplayBmpRec>;

}  // namespace

// A file used several times is listed once, in the order of first use. Items of kind 5 are listed
// under file kind 1, whereas the item whose own kind is 1 is neither listed nor moved.
TEST_F(ScreenFixture, MediaFilesAreListedOnceAndRelocatedByKind)
{
    auto video = std::make_shared<Movie>(5, "C:\\clips\\intro.mp4");
    auto decoded = std::make_shared<Movie>(1, "/x/frames.avi");
    auto flash = std::make_shared<Flash>(2, "/x/anim.swf");
    auto picture = std::make_shared<Picture>(3, "/x/a.png");
    // A separate object with the same path as the picture: duplicates are found by path, not by
    // identity. The video, in contrast, is one object placed in two windows.
    auto again = std::make_shared<Picture>(3, "/x/a.png");
    AddProgram({{{0, 0, 10, 10}, {video, NewItem(4, "text"), picture}}, {{0, 0, 10, 10}, {}}});
    AddProgram({{{0, 0, 10, 10}, {flash, again, decoded}}, {{0, 0, 10, 10}, {NewItem(4, "t"), video}}});

    const auto files = view->GetMediaFiles();
    std::vector<std::pair<int, QString>> got;
    for (const auto& f : files)
        got.push_back({f.Kind, f.Path});
    EXPECT_EQ(got, (std::vector<std::pair<int, QString>>{
                       {1, "C:\\clips\\intro.mp4"}, {3, "/x/a.png"}, {2, "/x/anim.swf"}}));
    // The path uses backslashes, and the name is still cut off correctly on a platform that
    // separates folders with "/".
    EXPECT_EQ(view->GetVideoFileNames(), QStringList{"intro.mp4"});

    // The old folder is dropped and the file name is appended to a subfolder chosen by kind. Only
    // the records change, so the items need no files on disk here.
    view->RelocateMediaFiles("/home/led/");
    EXPECT_EQ(video->GetDisplayRec().FileName, "/home/led/AVI/intro.mp4");
    EXPECT_EQ(flash->GetDisplayRec().FileName, "/home/led/SWF/anim.swf");
    EXPECT_EQ(picture->GetDisplayRec().FileName, "/home/led/BMP/a.png");
    EXPECT_EQ(decoded->GetDisplayRec().FileName, "/x/frames.avi");  // not a libVLC video

    // An unknown kind leaves the output argument as it was, so callers must set it beforehand.
    // Kind 0 gives the base folder itself.
    QString folder = "unchanged";
    TLEDView::GetMediaFolder("/p/", 9, folder);
    EXPECT_EQ(folder, "unchanged");
    TLEDView::GetMediaFolder("/p/", 0, folder);
    EXPECT_EQ(folder, "/p/");
}

TEST_F(ScreenFixture, ScreenSizeStepsAndTimingList)
{
    EXPECT_EQ(view->BuildTimingList(), nullptr);
    auto first = AddProgram({{{5, 6, 50, 60}, {NewItem(3, "a"), NewItem(3, "b")}}, {{1, 2, 3, 4}, {NewItem(3, "c")}}});
    auto second = AddProgram({{{0, 0, 10, 10}, {NewItem(3, "d")}}});
    auto third = AddProgram({});

    // Windows keep their top left corner and take the screen's size: 5 + 64 = 69 and 6 + 32 = 38.
    view->SetScreenSize(64, 32);
    EXPECT_EQ(view->Rec.Width, 64);
    auto* w = NodeObject<TLEDWindow>(NodeObject<TLEDItem>(first)->GetWindows()->Get(0));
    EXPECT_EQ(w->GetWindowRec().Rect, (TRect{5, 6, 69, 38}));

    // A program has as many steps as its longest window has items, not the sum: windows of 2 and 1
    // items give 2, and a program without windows gives 0.
    EXPECT_EQ(view->GetItemStepCounts(), (std::vector<int32_t>{2, 1, 0}));
    EXPECT_EQ(view->GetStepDurations(), (std::vector<int32_t>{600000, 600000, 600000}));

    auto schedule = [](const ILEDDrawPtr& node, bool onDate, bool onWeekdays, double start) {
        auto* p = NodeObject<TLEDItem>(node);
        TLEDItemRec rec = p->GetItemRec();
        rec.PlayOnDate = onDate;
        rec.PlayOnWeekdays = onWeekdays;
        rec.StartTime = start;
        p->SetItemRec(rec);
    };
    // The start value holds a day number as well as a time. The list keeps just the time of day
    // and cuts the milliseconds, so 8:30:15.750 becomes 8:30:15.
    schedule(first, false, true, 45000.0 + glimora::EncodeTime(8, 30, 15, 750));
    // The last millisecond of the day must be cut and not rounded, or the time would become
    // midnight. This program has the date flag and the first one the weekday flag; either is
    // enough to be listed, and the second program has neither set here.
    schedule(third, true, false, glimora::EncodeTime(23, 59, 59, 999));
    const auto list = view->BuildTimingList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].Item, first);
    EXPECT_DOUBLE_EQ((*list)[0].Time, glimora::EncodeTime(8, 30, 15, 0));
    EXPECT_EQ((*list)[1].Item, third);
    EXPECT_DOUBLE_EQ((*list)[1].Time, glimora::EncodeTime(23, 59, 59, 0));
    (void)second;
}

namespace {

// Fills part of its window with its colour; says it covers the window when told to, and may run
// something in the middle of the tick before it draws.
class CoverPlayer : public TRegionPlayer {
public:
    // The hook runs before the flag is read, so a hook that changes this player's or another
    // player's flag takes effect within the same tick. When not covering, only the left half is
    // filled: a window from 100 to 200 is drawn up to 150.
    void RenderFrame(TBitmap32& bitmap) override
    {
        if (BeforeDraw)
            BeforeDraw();
        const TRect& r = Window->Rect;
        bitmap.FillRect(r.Left, r.Top, r.Left + (Covers ? r.Width() : r.Width() / 2), r.Bottom, Color);
    }
    // A true answer promises that the whole window will be drawn, which lets the view leave that
    // area uncleared. RenderFrame keeps the promise by using the same flag.
    bool CoversWindow() const override { return Covers; }

    bool Covers = true;
    TColor32 Color = 0;
    std::function<void()> BeforeDraw;
};

}  // namespace

// The frame left from the tick before is painted blue by a frame handler; whatever the regions do
// not draw must come out black again, exactly as if the whole frame were cleared first.
TEST_F(ScreenFixture, EveryPixelNoRegionDrawsIsBlackAgainNextTick)
{
    view->SetPlayerFactory([](uint8_t kind) {
        auto p = std::make_unique<CoverPlayer>();
        p->Color = kind == 3 ? kGreen : kRed;
        return p;
    });
    TBitmap32 seen;
    // The frame is copied before it is painted blue. Any pixel that is neither drawn nor cleared
    // on the next tick then shows up as blue in the copy.
    view->OnFrame.Add([&](TBitmap32& b) {
        seen.Assign(b);
        b.Clear(kBlue);
    });
    struct Case {
        const char* name;
        std::vector<WindowSpec> windows;
        bool secondCovers;
        bool firstUncoversSecond;  // the first region's turn makes the second stop covering
        std::vector<std::pair<QPoint, TColor32>> expect;
    };
    // The points sit on both sides of the edges. For the half-drawn window 149 is the last red
    // column and 150 the first black one. In the overlapping case (119, 0) lies in both windows
    // and is red because the second region draws later.
    const std::vector<Case> cases = {
        {"side by side, both cover",
         {{{0, 0, 100, 100}, {NewItem(3, "a")}}, {{100, 0, 200, 50}, {NewItem(4, "b")}}},
         true, false,
         {{{0, 0}, kGreen}, {{99, 99}, kGreen}, {{100, 0}, kRed}, {{199, 49}, kRed}, {{150, 50}, clBlack32},
          {{199, 99}, clBlack32}}},
        {"second draws half of its window",
         {{{0, 0, 100, 100}, {NewItem(3, "a")}}, {{100, 0, 200, 100}, {NewItem(4, "b")}}},
         false, false,
         {{{149, 10}, kRed}, {{150, 10}, clBlack32}, {{199, 99}, clBlack32}}},
        {"second stops covering during the tick",
         {{{0, 0, 100, 100}, {NewItem(3, "a")}}, {{100, 0, 200, 100}, {NewItem(4, "b")}}},
         true, true,
         {{{99, 0}, kGreen}, {{149, 10}, kRed}, {{150, 10}, clBlack32}, {{199, 99}, clBlack32}}},
        {"second lies partly under the first and stops covering",
         {{{0, 0, 120, 100}, {NewItem(3, "a")}}, {{100, 0, 200, 100}, {NewItem(4, "b")}}},
         true, true,
         {{{119, 0}, kRed}, {{149, 10}, kRed}, {{150, 10}, clBlack32}, {{199, 99}, clBlack32}}},
        {"windows reaching past the frame",
         {{{-50, -50, 100, 60}, {NewItem(3, "a")}}, {{150, 50, 400, 300}, {NewItem(4, "b")}}},
         true, false,
         {{{0, 0}, kGreen}, {{99, 59}, kGreen}, {{100, 0}, clBlack32}, {{0, 60}, clBlack32}, {{149, 99}, clBlack32},
          {{150, 50}, kRed}, {{199, 99}, kRed}}},
    };
    // A form that takes frames over hands back an older frame to compose into.
    for (const bool takes : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + std::string(takes ? ", frames taken over" : ", frames painted"));
            form.takeFrames = takes;
            view->StartItem(AddProgram(c.windows), &form, false, -1);
            ASSERT_EQ(view->PlayRegions().size(), 2u);
            // These pointers belong to the regions of the current start and are fetched anew for
            // each case, since the next StartItem makes other players.
            auto* first = dynamic_cast<CoverPlayer*>(view->PlayRegions()[0]->CurrentPlayer());
            auto* second = dynamic_cast<CoverPlayer*>(view->PlayRegions()[1]->CurrentPlayer());
            ASSERT_TRUE(first && second);
            first->BeforeDraw = nullptr;
            // A view that asked both players before drawing and then relied on the answers would
            // leave the second window's right half blue.
            if (c.firstUncoversSecond)
                first->BeforeDraw = [second] { second->Covers = false; };
            // The first tick may begin with a fresh frame. The later ones begin with a frame that
            // was painted blue, which is where missing clearing would show.
            for (int tick = 0; tick < 3; ++tick) {
                // The hook turned the flag off during the previous tick, so it is set again to
                // make the change happen anew each time.
                second->Covers = c.secondCovers;
                view->FrameTick();
                for (const auto& [at, color] : c.expect)
                    EXPECT_EQ(seen.Pixel(at.x(), at.y()), color) << "tick " << tick << " at " << at.x() << "," << at.y();
            }
        }
    }
    // Guards the test itself: without it, the second round could silently run through the painting
    // path.
    EXPECT_GT(form.takes, 0);
}

// The window gets each whole frame as composed and changed by the frame handlers; the handlers
// after painting see what it shows. A frame of another size than the window's is painted.
TEST_F(ScreenFixture, AFormTakingFramesOverShowsEachNewestFrame)
{
    form.takeFrames = true;
    // Addresses are collected, not copies, because the question is which bitmap the handlers after
    // painting are given.
    std::vector<const TBitmap32*> afterPaint;
    view->OnFrame.Add([](TBitmap32& b) { b.SetPixel(0, 0, kBlue); });
    view->OnAfterPaint.Add([&](TBitmap32& b) { afterPaint.push_back(&b); });
    view->StartItem(AddProgram({{{0, 0, 100, 100}, {NewItem(3, "a")}}, {{100, 0, 200, 100}, {NewItem(4, "b")}}}),
                    &form, false, -1);
    Ticks(2);
    EXPECT_EQ(form.takes, 2);
    EXPECT_TRUE(form.paints.empty());
    // Once taken over, the composed frame lives in the form, so the handlers get the form's bitmap
    // and not the view's, which by then is an older buffer.
    EXPECT_EQ(afterPaint, (std::vector<const TBitmap32*>{&form.back, &form.back}));
    EXPECT_EQ(form.back.Pixel(0, 0), kBlue);
    EXPECT_EQ(form.back.Pixel(50, 50), kGreen);
    EXPECT_EQ(form.back.Pixel(150, 50), kRed);
    EXPECT_EQ(view->FrameBitmap().Width(), 200) << "the frame handed back fits the next one";

    // The right half is drawn by nobody now, though the buffer handed back held it red.
    view->StartItem(AddProgram({{{0, 0, 100, 100}, {NewItem(3, "a")}}}), &form, false, -1);
    // The second tick composes into a buffer that has been handed back, so stale red in the right
    // half would come to light there.
    Ticks(2);
    EXPECT_EQ(form.back.Pixel(50, 50), kGreen);
    EXPECT_EQ(form.back.Pixel(150, 50), clBlack32);

    // The frame is still 200 wide and the client area now 150, so the frame cannot be taken over.
    // The takes stay at 2 + 2 = 4, and a paint is counted instead.
    form.SetClientSize(150, 100);
    Ticks(1);
    EXPECT_EQ(form.takes, 4);
    ASSERT_EQ(form.paints.size(), 1u);
    EXPECT_EQ(form.back.Pixel(149, 50), clBlack32);
    EXPECT_EQ(form.back.Pixel(50, 50), kGreen);
    // After a normal paint the view still owns the frame, so the handlers get the view's own
    // bitmap again.
    EXPECT_EQ(afterPaint.back(), &view->FrameBitmap());
}
