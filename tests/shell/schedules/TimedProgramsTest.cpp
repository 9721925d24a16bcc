#include <gtest/gtest.h>

#include "Injectables.h"
#include "LEDControl.h"
#include "Numbers.h"
#include "ScheduleTestUtil.h"
#include "TimedPrograms.h"

namespace {

using scheduletest::At;

int32_t Ms(int h, int m, int s, int ms = 0) { return QTime(h, m, s, ms).msecsSinceStartOfDay(); }

// A program that plays on the given weekdays (1 Monday .. 7 Sunday) from a start time.
ILEDDrawPtr Program(QTime start, std::initializer_list<int> weekdays, const char* name = "节目")
{
    auto item = std::make_shared<TLEDItem>();
    TLEDItemRec rec = item->GetItemRec();
    rec.Name = QString::fromUtf8(name);
    rec.PlayOnWeekdays = true;
    for (int d : weekdays)
        rec.Weekdays[d - 1] = true;
    rec.StartTime = glimora::EncodeTime(start.hour(), start.minute(), start.second(), 0);
    item->SetItemRec(rec);
    return item;
}

class FakeTimingHost : public ITimedProgramHost {
public:
    bool TimeListed() override { return timeListed; }
    void StoreTimeListed(bool value) override { timeListed = value; }
    int32_t ProgramCount() override { return static_cast<int32_t>(stepCounts.size()); }
    std::vector<int32_t> ItemStepCounts() override { return stepCounts; }
    std::vector<int32_t> ScreenStepDurations() override { return durations; }
    const std::vector<TTimingRec>* TimingList() override { return hasList ? &list : nullptr; }
    bool PlayWindowExists() override { return playWindow; }
    bool Playing() override { return playing; }
    void SetPlaying(bool play, bool notifyConsole, bool switchOutput) override
    {
        calls.push_back(QStringLiteral("playing %1 %2 %3 quick %4 events %5")
                            .arg(play)
                            .arg(notifyConsole)
                            .arg(switchOutput)
                            .arg(quickStop)
                            .arg(treeEvents));
        if (play != playing && !play)
            lastTimed.reset();  // stopping clears it
        playing = play;
    }
    void SetPlayingFlag(bool value) override
    {
        playing = value;
        calls.push_back(QStringLiteral("flag %1").arg(value));
    }
    void StartItem(int32_t program, int32_t step) override
    {
        calls.push_back(QStringLiteral("start %1 step %2").arg(program).arg(step));
    }
    ILEDDrawPtr LastTimedEntry() override { return lastTimed; }
    void SetLastTimedEntry(const ILEDDrawPtr& program) override { lastTimed = program; }
    bool QuickStop() override { return quickStop; }
    void SetQuickStop(bool value) override { quickStop = value; }
    bool TreeEventsEnabled() override { return treeEvents; }
    void SetTreeEventsEnabled(bool value) override { treeEvents = value; }
    void SelectTimedProgram(const ILEDDrawPtr& program) override { calls.push_back("select " + program->GetName()); }
    void SyncClockWithBTS() override { calls.push_back(QStringLiteral("sync")); }

    bool timeListed = false;
    std::vector<int32_t> stepCounts;
    std::vector<int32_t> durations;
    std::vector<TTimingRec> list;
    bool hasList = true;
    bool playWindow = true;
    bool playing = false;
    ILEDDrawPtr lastTimed;
    bool quickStop = false;
    bool treeEvents = true;
    QStringList calls;
};

class TimedProgramsTest : public ::testing::Test {
protected:
    void Add(const ILEDDrawPtr& program)
    {
        const double t = std::static_pointer_cast<TLEDItem>(program)->GetItemRec().StartTime;
        host.list.push_back({t, program});
    }
    void TickAt(const QDateTime& t)
    {
        clock->Set(t);
        timing.tmrTimingTimer();
    }

    FakeTimingHost host;
    std::shared_ptr<glimora::FixedClock> clock = std::make_shared<glimora::FixedClock>(At(2, 9, 0, 0));
    TTimedPrograms timing{host, clock};
};

TEST(TimeListSlots, RunningStepNumbers)
{
    const std::vector<int32_t> d{60000, 30000};
    const int32_t dayStart = Ms(18, 0, 0);
    struct Case {
        int32_t now;
        int64_t withoutNext;
        int64_t withNext;
    };
    const Case cases[] = {
        {Ms(18, 0, 0), 0, 0},
        {Ms(18, 0, 45), 0, 1},
        {Ms(18, 1, 0), 0, 1},  // a boundary belongs to the earlier step
        {Ms(18, 1, 0, 1), 1, 2},
        {Ms(18, 1, 30), 2, 2},  // a full cycle: position 0 is step 0 either way
        {Ms(18, 1, 31), 2, 3},
        {Ms(17, 59, 59), 1919, 1920},  // 86,399,000 ms into the day that began yesterday
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(glimora::SlotIndex(dayStart, c.now, d, false), c.withoutNext);
        EXPECT_EQ(glimora::SlotIndex(dayStart, c.now, d, true), c.withNext);
    }
    EXPECT_EQ(glimora::MsSinceDayStart(dayStart, Ms(17, 59, 59)), 86399000);
    EXPECT_EQ(glimora::SlotIndex(dayStart, Ms(18, 0, 45), {}, false), -1);
    EXPECT_EQ(glimora::SlotIndex(dayStart, Ms(18, 0, 45), {0, 0}, true), -1);
    EXPECT_EQ(glimora::TimeToMs(0.5), 43200000);
}

TEST(TimeListSlots, StepsMapOntoProgramsAndWrap)
{
    const std::vector<int32_t> counts{2, 0, 3};
    struct Case {
        int64_t step;
        std::pair<int32_t, int32_t> expected;
    };
    const Case cases[] = {{0, {0, 0}}, {1, {0, 1}}, {2, {2, 0}}, {4, {2, 2}}, {5, {0, 0}}, {12, {2, 0}}};
    for (const Case& c : cases)
        EXPECT_EQ(glimora::LocateStep(counts, c.step), c.expected) << c.step;
    // Programs without steps (all windows emptied since the durations were taken).
    EXPECT_EQ(glimora::LocateStep({0, 0}, 3).first, -1);
    EXPECT_EQ(glimora::LocateStep({}, 0).first, -1);
}

TEST_F(TimedProgramsTest, StartTimeIsDueFrom100msBeforeTo400msAfter)
{
    // 2 March 2026 is a Monday.
    Add(Program(QTime(8, 0, 0), {1, 2, 3, 4, 5, 6, 7}));
    struct Case {
        QDateTime now;
        bool due;
    };
    const Case cases[] = {
        {At(2, 7, 59, 59, 899), false},
        {At(2, 7, 59, 59, 900), true},
        {At(2, 8, 0, 0, 400), true},
        {At(2, 8, 0, 0, 401), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TTimedPrograms::DueEntry(host.list, c.now) != nullptr, c.due) << c.now.toString().toStdString();
}

TEST_F(TimedProgramsTest, MidnightStartBelongsToTheDayItNames)
{
    // Plays on Tuesdays only, at 00:00:00: due from Monday 23:59:59.900 to Tuesday 00:00:00.400.
    Add(Program(QTime(0, 0, 0), {2}));
    EXPECT_NE(TTimedPrograms::DueEntry(host.list, At(2, 23, 59, 59, 950)), nullptr);  // Monday night
    EXPECT_NE(TTimedPrograms::DueEntry(host.list, At(3, 0, 0, 0, 300)), nullptr);     // Tuesday
    EXPECT_EQ(TTimedPrograms::DueEntry(host.list, At(3, 23, 59, 59, 950)), nullptr);  // Wednesday's midnight
    EXPECT_EQ(TTimedPrograms::DueEntry(host.list, At(2, 0, 0, 0, 300)), nullptr);     // Monday
}

TEST_F(TimedProgramsTest, TheLaterOfTwoEqualStartTimesWins)
{
    Add(Program(QTime(8, 0, 0), {1}, "A"));
    Add(Program(QTime(8, 0, 0), {1}, "B"));
    Add(Program(QTime(8, 0, 1), {1}, "C"));
    const TTimingRec* due = TTimedPrograms::DueEntry(host.list, At(2, 8, 0, 0, 100));
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->Item->GetName(), QStringLiteral("B"));
}

TEST_F(TimedProgramsTest, ADueProgramStartsOnceAndSwitchesTheOutputOnOnlyWhenStopped)
{
    Add(Program(QTime(8, 0, 0), {1}, "Morning"));
    host.quickStop = false;
    // Ticks every 50 ms through the whole window: one switch.
    for (QDateTime t = At(2, 7, 59, 59, 800); t <= At(2, 8, 0, 0, 600); t = t.addMSecs(50))
        TickAt(t);
    EXPECT_EQ(host.calls, (QStringList{"playing 0 1 0 quick 1 events 0", "select Morning", "flag 0",
                                       "playing 1 1 1 quick 1 events 0"}));
    EXPECT_FALSE(host.quickStop);
    EXPECT_TRUE(host.treeEvents);

    // A manual stop inside the window lets it fire again; playing, the output stays as it is.
    host.calls.clear();
    host.lastTimed.reset();
    host.playing = true;
    TickAt(At(2, 8, 0, 0, 300));
    EXPECT_EQ(host.calls, (QStringList{"playing 0 1 0 quick 1 events 0", "select Morning", "flag 0",
                                       "playing 1 1 0 quick 1 events 0"}));
    // Not today: nothing.
    host.calls.clear();
    host.lastTimed.reset();
    TickAt(At(3, 8, 0, 0, 100));
    EXPECT_TRUE(host.calls.isEmpty());
}

TEST_F(TimedProgramsTest, TimeListStartsTheStepOfTheTimeAndSyncsTheClock)
{
    host.timeListed = true;
    host.stepCounts = {1, 2};
    host.durations = {60000, 30000, 30000};  // a two-minute cycle
    Add(Program(QTime(18, 0, 30), {1}));  // the time list rules: start times wait
    timing.InitTimeList();
    EXPECT_EQ(timing.StepDurations, host.durations);

    // The first tick starts the first program at its first step; every later tick follows the
    // running step number counted with Next, which changes just after each boundary.
    TickAt(At(2, 18, 0, 30));
    EXPECT_EQ(host.calls, (QStringList{"sync", "playing 1 1 1 quick 0 events 1", "start 0 step 0"}));
    EXPECT_EQ(timing.CurrentSlot, 0);
    host.calls.clear();
    TickAt(At(2, 18, 0, 30, 50));
    EXPECT_EQ(host.calls, QStringList{"start 1 step 0"});
    host.calls.clear();
    TickAt(At(2, 18, 0, 59));
    TickAt(At(2, 18, 1, 0));  // on the boundary: still the earlier step
    EXPECT_TRUE(host.calls.isEmpty());
    TickAt(At(2, 18, 1, 0, 1));
    TickAt(At(2, 18, 2, 0, 1));  // the next cycle keeps counting: step 4 is program 1, step 0
    EXPECT_EQ(host.calls, (QStringList{"start 1 step 1", "start 1 step 0"}));
    EXPECT_EQ(timing.CurrentSlot, 4);
    host.calls.clear();
    TickAt(At(2, 18, 10, 0, 0));  // a new ten minutes: the clock is synced again
    EXPECT_EQ(host.calls.first(), QStringLiteral("sync"));

    // Without steps the start-time mode runs instead (it never syncs the clock twice in 10 min).
    host.calls.clear();
    host.durations.clear();
    timing.InitTimeList();
    host.list.clear();
    Add(Program(QTime(18, 20, 0), {1}, "Late"));
    TickAt(At(2, 18, 20, 0, 100));
    EXPECT_EQ(host.calls, (QStringList{"sync", "playing 0 1 0 quick 1 events 0", "select Late", "flag 0",
                                       "playing 1 1 0 quick 1 events 0"}));
}

TEST_F(TimedProgramsTest, TheTimerRunsWhileThereAreTimedProgramsOrTheTimeList)
{
    host.hasList = false;
    timing.TimingListBuilt();
    EXPECT_FALSE(timing.TimerEnabled());
    host.hasList = true;
    Add(Program(QTime(8, 0, 0), {1}));
    timing.TimingListBuilt();
    EXPECT_TRUE(timing.TimerEnabled());
    host.list.clear();
    timing.TimingListBuilt();
    EXPECT_FALSE(timing.TimerEnabled());
    timing.SetTimeListed(true);
    EXPECT_TRUE(timing.TimerEnabled());
    timing.TimingListBuilt();  // editing a program's dates does not stop the time list
    EXPECT_TRUE(timing.TimerEnabled());

    // Switching the time list off while playing stops.
    host.playing = true;
    timing.SetTimeListed(false);
    EXPECT_FALSE(host.timeListed);
    EXPECT_EQ(host.calls, QStringList{"playing 0 1 1 quick 0 events 1"});
}

}  // namespace
