#include "QvThread.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "DebugUtils.h"
#include "TestSupport.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Generous bound for "returns promptly": far above a healthy wake-up, far below a hang.
constexpr auto kPrompt = 2s;

enum class Serve { Events, Nothing };

// Polls pred, serving queued calls on the main thread unless told not to.
template <class Pred>
bool WaitUntil(Pred pred, std::chrono::milliseconds limit = 5000ms, Serve serve = Serve::Events)
{
    const auto deadline = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() > deadline)
            return false;
        if (serve == Serve::Events && QThread::currentThread() == QCoreApplication::instance()->thread())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Keeps the largest value seen.
void RaiseTo(std::atomic<int>& max, int value)
{
    int seen = max;
    while (value > seen && !max.compare_exchange_weak(seen, value)) {
    }
}

// Records when each cycle of a periodic thread begins (its OnBeforeWork).
struct CycleStarts {
    std::mutex lock;
    std::vector<Clock::time_point> at;

    void Attach(TQvTimeThread& thread)
    {
        thread.SetOnBeforeWork([this](TQvThread*) {
            std::lock_guard g(lock);
            at.push_back(Clock::now());
        });
    }
    size_t Count()
    {
        std::lock_guard g(lock);
        return at.size();
    }
};

// A party that waits at the barrier on a thread of its own; Counted once the barrier holds it.
class WaitingParty {
public:
    explicit WaitingParty(TCyclicBarrier& barrier) : m_thread([this, &barrier] { m_result = barrier.Await(INFINITE); })
    {
        m_counted = WaitUntil([&] { return barrier.Count() == barrier.Parties() - 1; });
    }
    ~WaitingParty()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool Counted() const { return m_counted; }
    int32_t Join()
    {
        m_thread.join();
        return m_result;
    }

private:
    std::atomic<int32_t> m_result{-9};
    bool m_counted = false;
    std::thread m_thread;
};

int64_t MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

}  // namespace

// ---------------------------------------------------------------------------------------------

TEST(QvEvent, ManualResetAndTimedWait)
{
    TQvEvent event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
    EXPECT_EQ(event.WaitFor(5), TWaitResult::wrTimeout);
    event.SetEvent();
    EXPECT_TRUE(event.IsSet());
    // Manual reset: a wait does not consume the signal.
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(event.WaitFor(INFINITE), TWaitResult::wrSignaled);
    event.ResetEvent();
    EXPECT_FALSE(event.IsSet());

    std::thread setter([&] {
        std::this_thread::sleep_for(10ms);
        event.SetEvent();
    });
    EXPECT_EQ(event.WaitFor(INFINITE), TWaitResult::wrSignaled);
    setter.join();
}

// ---------------------------------------------------------------------------------------------

TEST(QvThread, NewThreadIsPausedAndRunsNothingUntilStart)
{
    std::atomic<int> calls{0};
    TQvThread thread;
    thread.SetWorkMethod([&] {
        ++calls;
        std::this_thread::sleep_for(1ms);
    });
    EXPECT_TRUE(thread.Paused());
    EXPECT_TRUE(thread.Looping());
    EXPECT_TRUE(thread.CatchErrors());
    EXPECT_TRUE(thread.ThreadName().isEmpty());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), 0);

    thread.Start();
    thread.Start();  // the same as one Start
    EXPECT_FALSE(thread.Paused());
    ASSERT_TRUE(WaitUntil([&] { return calls >= 3; }));
    thread.Stop();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    EXPECT_TRUE(thread.Terminated());
}

// The call in progress when the pause comes ends, and no further one begins until the next Start.
// The work holds inside its call until the pause is in place, so what the test sees does not
// depend on how the threads are scheduled.
TEST(QvThread, PauseLetsTheCallInProgressEndAndBeginsNoOther)
{
    std::atomic<int> calls{0};
    TQvEvent proceed;
    TQvThread thread;
    thread.SetWorkMethod([&] {
        ++calls;
        proceed.WaitFor(INFINITE);
    });
    thread.Start();
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return calls == 1; }));
    thread.Pause();  // a single Pause holds it despite the two Starts
    EXPECT_TRUE(thread.Paused());
    proceed.SetEvent();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), 1);

    proceed.ResetEvent();
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return calls == 2; }));
    thread.Pause();
    proceed.SetEvent();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(calls.load(), 2);
    thread.Stop();
    thread.WaitFor();
    EXPECT_EQ(calls.load(), 2);
}

TEST(QvThread, StopOfPausedOrUnstartedThreadRunsNoWork)
{
    std::atomic<int> calls{0};
    {
        TQvThread never;
        never.SetWorkMethod([&] { ++calls; });
        never.Stop();
        EXPECT_TRUE(never.Finished());
        never.Start();  // a stopped thread does not come back
        EXPECT_TRUE(never.Paused());
    }
    EXPECT_EQ(calls.load(), 0);

    TQvEvent proceed;
    TQvThread paused;
    paused.SetWorkMethod([&] {
        ++calls;
        proceed.WaitFor(INFINITE);
    });
    paused.Start();
    ASSERT_TRUE(WaitUntil([&] { return calls == 1; }));
    paused.Pause();
    proceed.SetEvent();
    const auto t0 = Clock::now();
    paused.Stop();
    paused.WaitFor();
    EXPECT_LT(MsSince(t0), 1000);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(paused.Finished());
}

TEST(QvThread, OneShotRunsOnceAndEnds)
{
    std::atomic<int> calls{0};
    std::atomic<TQvThread*> sender{nullptr};
    TQvThread thread;
    thread.SetWorkEvent([&](TQvThread* s) {
        sender = s;
        ++calls;
    });
    thread.SetLoop(false).Start();
    ASSERT_TRUE(WaitUntil([&] { return thread.Finished(); }));
    thread.Start();  // no effect after the single call
    std::this_thread::sleep_for(10ms);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_EQ(sender.load(), &thread);
    EXPECT_TRUE(thread.Terminated());
}

TEST(QvThread, LatestWorkHandlerKindWins)
{
    std::atomic<int> method{0}, event{0};
    TQvThread thread;
    thread.SetWorkMethod([&] { ++method; }).SetWorkEvent([&](TQvThread*) { ++event; });
    thread.SetLoop(false).Start();
    ASSERT_TRUE(WaitUntil([&] { return thread.Finished(); }));
    EXPECT_EQ(method.load(), 0);
    EXPECT_EQ(event.load(), 1);
}

TEST(QvThread, ErrorsAreLoggedAndSwallowedOrEndTheThread)
{
    TempHome home;
    const QString logFile = home.File("log.txt");
    XwLogger().SetTarget(TXwCodeSiteLogger::Target::File, logFile);

    std::atomic<int> calls{0};
    {
        TQvThread thread;
        thread.SetThreadName("Swallower");
        thread.SetWorkMethod([&] {
            ++calls;
            throw std::runtime_error("boom");
        });
        thread.Start();
        ASSERT_TRUE(WaitUntil([&] { return calls >= 3; }));  // the loop goes on
        EXPECT_FALSE(thread.Terminated());
    }

    calls = 0;
    TQvThread strict;
    strict.SetCatchErrors(false);
    strict.SetWorkMethod([&] {
        ++calls;
        throw std::runtime_error("fatal");
    });
    strict.Start();
    ASSERT_TRUE(WaitUntil([&] { return strict.Finished(); }));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_TRUE(strict.Terminated());

    XwLogger().SetTarget(TXwCodeSiteLogger::Target::Off);
    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString log = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(log.contains("Swallower")) << log.toStdString();
    EXPECT_TRUE(log.contains("boom"));
    EXPECT_TRUE(log.contains("fatal"));
}

TEST(QvThread, NamesItselfWhenItBegins)
{
    TQvThread thread;
    thread.SetThreadName("ConverThread");
    char name[32] = {};
    std::atomic<bool> done{false};
    thread.SetWorkMethod([&] {
        pthread_getname_np(pthread_self(), name, sizeof name);
        done = true;
    });
    thread.SetLoop(false).Start();
    ASSERT_TRUE(WaitUntil([&] { return done.load(); }));
    thread.WaitFor();
    EXPECT_STREQ(name, "ConverThread");
}

// ---------------------------------------------------------------------------------------------

TEST(QvTimeThread, IntervalDefaultsAndIgnoresNonPositive)
{
    TQvTimeThread thread;
    EXPECT_EQ(thread.Interval(), 40);
    for (int bad : {0, -1, -40})
        EXPECT_EQ(thread.SetInterval(bad).Interval(), 40) << bad;
    EXPECT_EQ(thread.SetInterval(100).Interval(), 100);
}

// The cycle is work + (interval - work), at least work + 1 ms, so cycle starts keep the interval
// while the work fits in it.
TEST(QvTimeThread, KeepsThePeriodUnderLoad)
{
    struct Case {
        int interval, work, expectLow, expectHigh;
    };
    for (const Case c : {Case{60, 20, 59, 75}, Case{40, 70, 70, 90}}) {
        std::vector<Clock::time_point> starts;
        std::mutex lock;
        TQvTimeThread thread;
        thread.SetInterval(c.interval);
        thread.SetOnBeforeWork([&](TQvThread*) {
            std::lock_guard g(lock);
            starts.push_back(Clock::now());
        });
        thread.SetWorkMethod([&] { std::this_thread::sleep_for(std::chrono::milliseconds(c.work)); });
        thread.Start();
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard g(lock);
            return starts.size() >= 6;
        }));
        thread.Stop();
        thread.WaitFor();
        std::vector<int64_t> periods;
        for (size_t i = 1; i < 6; ++i)
            periods.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(starts[i] - starts[i - 1]).count());
        std::sort(periods.begin(), periods.end());
        const int64_t median = periods[periods.size() / 2];
        EXPECT_GE(median, c.expectLow) << "interval " << c.interval << " work " << c.work;
        EXPECT_LE(median, c.expectHigh) << "interval " << c.interval << " work " << c.work;
    }
}

// Timing tests (suite of its own: the thread tests that scripts repeat many times leave them out).
// Deadlines are absolute: time spent after the wait (the barrier hook) or in a late wake-up is
// taken out of the next wait, so n cycles span n intervals, not n intervals plus the delays.
// A cycle more than one interval late restarts the grid instead of running the missed cycles
// back to back.
TEST(PeriodTiming, KeepsAbsoluteDeadlinesAndSkipsRatherThanBursts)
{
    struct Case {
        const char* name;
        int interval, work, afterWait, longCycle, longWork;
    };
    const Case cases[] = {
        {"delay after the wait", 20, 2, 12, -1, 0},
        {"one cycle three intervals long", 20, 2, 0, 3, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        constexpr size_t kCycles = 16;
        CycleStarts cycles;
        TQvTimeThread thread;
        thread.SetInterval(c.interval);
        cycles.Attach(thread);
        thread.SetWorkMethod([&] {
            const int ms = static_cast<int>(cycles.Count()) - 1 == c.longCycle ? c.longWork : c.work;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        });
        thread.SetOnAfterWait([&](TQvThread*) { std::this_thread::sleep_for(std::chrono::milliseconds(c.afterWait)); });
        thread.Start();
        ASSERT_TRUE(WaitUntil([&] { return cycles.Count() >= kCycles; }));
        thread.Stop();
        thread.WaitFor();
        const std::vector<Clock::time_point>& starts = cycles.at;
        auto ms = [&](size_t a, size_t b) {
            return std::chrono::duration<double, std::milli>(starts[b] - starts[a]).count();
        };
        if (c.longCycle < 0) {
            // The typical gap between starts is the interval: a late wake-up shortens the gap
            // after it. Carried delays would make every gap 12 ms longer. The median keeps a
            // busy machine's odd stall out of the measure.
            std::vector<double> gaps;
            for (size_t i = 2; i < kCycles; ++i)  // the first cycle has no delay before it
                gaps.push_back(ms(i - 1, i));
            std::sort(gaps.begin(), gaps.end());
            const double median = gaps[gaps.size() / 2];
            EXPECT_GT(median, c.interval - c.afterWait / 2.0);
            EXPECT_LT(median, c.interval + c.afterWait / 2.0);
        } else {
            const size_t after = static_cast<size_t>(c.longCycle) + 1;
            // The cycle after the long one follows at once and the grid starts from it: no run
            // of the missed cycles (which would put four starts within a few milliseconds), and
            // no later start before its place on the new grid.
            size_t soon = 0;
            for (size_t i = after; i < kCycles; ++i)
                soon += ms(after, i) < c.interval * 1.25;
            EXPECT_LE(soon, 2u);
            for (size_t i = after + 1; i < kCycles; ++i)
                EXPECT_GE(ms(after, i), (i - after) * c.interval - c.interval / 2.0) << "cycle " << i;
        }
    }
}

// Two threads started 8 ms apart on one grid origin share their deadlines from the second cycle
// on; started plainly, each keeps the grid of its own first cycle, 8 ms apart.
TEST(PeriodTiming, ThreadsStartedOnOneGridShareTheirDeadlines)
{
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "one grid" : "own grids");
        constexpr size_t kCycles = 8;
        CycleStarts a, b;
        TQvTimeThread first, second;
        for (TQvTimeThread* t : {&first, &second})
            t->SetInterval(20).SetWakeAheadUs(2000);
        a.Attach(first);
        b.Attach(second);
        const Clock::time_point origin = Clock::now();
        shared ? first.StartOnGrid(origin) : first.Start();
        std::this_thread::sleep_for(8ms);
        shared ? second.StartOnGrid(origin) : second.Start();
        ASSERT_TRUE(WaitUntil([&] { return a.Count() >= kCycles && b.Count() >= kCycles; }));
        first.Stop();
        second.Stop();
        first.WaitFor();
        second.WaitFor();
        // The second thread's first cycle runs at its start; on a shared grid each later cycle
        // falls on a cycle of the first thread. Cycles are paired by time, not by number: on a
        // loaded machine the second start may come after the grid's next deadline.
        auto nearestOfFirst = [&](Clock::time_point t) {
            double best = 1e9;
            for (const Clock::time_point at : a.at)
                best = std::min(best, std::abs(std::chrono::duration<double, std::milli>(t - at).count()));
            return best;
        };
        std::vector<double> offsets;
        for (size_t i = 1; i < kCycles; ++i)
            offsets.push_back(nearestOfFirst(b.at[i]));
        std::sort(offsets.begin(), offsets.end());
        const double median = offsets[offsets.size() / 2];
        // Started plainly, the second thread keeps the phase its own start gave it.
        const double startPhase = nearestOfFirst(b.at[0]);
        // A shared grid puts the second thread within a scheduler's slice of the first (a loaded
        // machine can hold a woken thread for a few milliseconds); its own grid keeps it about
        // 8 ms off.
        if (shared)
            EXPECT_LT(median, 4.0);
        else if (startPhase > 6.0)
            EXPECT_GT(median, 5.0) << "start phase " << startPhase;
    }
}

// A pause and a new start begin a new grid: the first cycle after the restart runs at once and
// the ones after it keep the interval from there, with no catching up for the paused time.
TEST(PeriodTiming, RestartBeginsANewGrid)
{
    CycleStarts cycles;
    TQvTimeThread thread;
    thread.SetInterval(20);
    cycles.Attach(thread);
    auto count = [&] { return cycles.Count(); };
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return count() >= 2; }));
    thread.Pause();
    std::this_thread::sleep_for(120ms);
    const size_t before = count();
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return count() >= before + 4; }));
    thread.Stop();
    thread.WaitFor();
    const std::vector<Clock::time_point>& starts = cycles.at;
    for (size_t i = before + 1; i < before + 4; ++i) {
        const double since = std::chrono::duration<double, std::milli>(starts[i] - starts[before]).count();
        EXPECT_GE(since, (i - before) * 20 - 10.0) << i;
    }
}

TEST(QvTimeThread, PauseCutsTheWaitShortAndHooksRunInOrder)
{
    // Sleeping, and yielding through a long stretch before the deadline: a pause ends both.
    for (const int32_t aheadUs : {0, 59'000'000}) {
        SCOPED_TRACE(aheadUs);
        std::mutex lock;
        std::vector<char> trace;
        auto mark = [&](char c) {
            std::lock_guard g(lock);
            trace.push_back(c);
        };
        TQvTimeThread thread;
        thread.SetInterval(60000).SetWakeAheadUs(aheadUs);
        thread.SetOnBeforeWork([&](TQvThread*) { mark('b'); });
        thread.SetWorkMethod([&] { mark('w'); });
        thread.SetOnAfterWait([&](TQvThread*) { mark('a'); });
        thread.Start();
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard g(lock);
            return trace.size() == 2;
        }));
        std::this_thread::sleep_for(20ms);  // into the wait, or the yielding
        const auto t0 = Clock::now();
        thread.Pause();
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard g(lock);
            return trace.size() == 3;
        }));
        EXPECT_LT(MsSince(t0), 1000);
        std::this_thread::sleep_for(10ms);
        std::lock_guard g(lock);
        EXPECT_EQ(std::string(trace.begin(), trace.end()), "bwa");
    }
}

// Waking ahead and yielding to the deadline: no cycle starts before its place on the grid, and a
// stop ends the yielding at once.
TEST(PeriodTiming, WakingAheadNeverStartsACycleEarly)
{
    constexpr size_t kCycles = 12;
    CycleStarts cycles;
    TQvTimeThread thread;
    thread.SetInterval(20).SetWakeAheadUs(15'000);
    cycles.Attach(thread);
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return cycles.Count() >= kCycles; }));
    thread.Stop();
    thread.WaitFor();
    const std::vector<Clock::time_point>& starts = cycles.at;
    for (size_t i = 1; i < kCycles; ++i) {
        const double since = std::chrono::duration<double, std::milli>(starts[i] - starts[0]).count();
        EXPECT_GE(since, i * 20.0 - 1.0) << "cycle " << i;  // yielding ends at the deadline, not 15 ms before
    }

    TQvTimeThread yielding;
    yielding.SetInterval(60000).SetWakeAheadUs(59'900'000);
    std::atomic<int> runs{0};
    yielding.SetWorkMethod([&] { ++runs; });
    yielding.Start();
    ASSERT_TRUE(WaitUntil([&] { return runs.load() == 1; }));
    std::this_thread::sleep_for(20ms);
    const auto t0 = Clock::now();
    yielding.Stop();
    yielding.WaitFor();
    EXPECT_LT(MsSince(t0), 1000);
}

TEST(QvTimeThread, HookErrorEndsTheThreadEvenWhenCatchingErrors)
{
    std::atomic<int> calls{0};
    TQvTimeThread thread;
    thread.SetInterval(1);
    thread.SetOnBeforeWork([&](TQvThread*) {
        ++calls;
        throw std::runtime_error("hook");
    });
    thread.Start();
    ASSERT_TRUE(WaitUntil([&] { return thread.Finished(); }));
    EXPECT_EQ(calls.load(), 1);
}

// ---------------------------------------------------------------------------------------------

TEST(CyclicBarrier, TwoPartiesMeetAndTheLastRunsTheAction)
{
    std::atomic<int> actions{0};
    std::thread::id actionThread;
    TCyclicBarrier barrier(2, [&](TCyclicBarrier* sender) {
        EXPECT_EQ(sender->Parties(), 2);
        ++actions;
        actionThread = std::this_thread::get_id();
    });
    WaitingParty first(barrier);
    ASSERT_TRUE(first.Counted());
    EXPECT_EQ(barrier.Await(INFINITE), 0);
    EXPECT_EQ(first.Join(), 1);
    EXPECT_EQ(actions.load(), 1);
    EXPECT_EQ(actionThread, std::this_thread::get_id());
    EXPECT_EQ(barrier.Count(), 2);
}

// The action can be put in and taken out between cycles; the cycle that completes runs the one
// in place then.
TEST(CyclicBarrier, ActionSetLaterRunsFromTheNextCycle)
{
    TCyclicBarrier barrier(2);
    std::vector<int> ran;
    auto cycle = [&] {
        WaitingParty other(barrier);
        ASSERT_TRUE(other.Counted());
        EXPECT_EQ(barrier.Await(INFINITE), 0);
        EXPECT_EQ(other.Join(), 1);
    };
    cycle();
    barrier.SetAction([&](TCyclicBarrier*) { ran.push_back(1); });
    cycle();
    barrier.SetAction([&](TCyclicBarrier*) { ran.push_back(2); });
    cycle();
    barrier.SetAction({});
    cycle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

// The released party must not slip into the next cycle before its partner has left this one.
TEST(CyclicBarrier, ThousandCyclesKeepBothPartiesInStep)
{
    // Sleeping at once, and yielding a while before sleeping.
    for (const int32_t spinUs : {0, 500}) {
        SCOPED_TRACE(spinUs);
        constexpr int kCycles = 1000;
        std::atomic<int> counters[2] = {0, 0};
        std::atomic<int> maxGap{0};
        std::atomic<int> actions{0};
        TCyclicBarrier barrier(2, [&](TCyclicBarrier*) { ++actions; });
        barrier.SetSpinUs(spinUs);
        auto party = [&](int me) {
            for (int i = 0; i < kCycles; ++i) {
                const int mine = ++counters[me];
                RaiseTo(maxGap, std::abs(mine - counters[1 - me].load()));
                barrier.Await(INFINITE);
            }
        };
        std::thread a(party, 0), b(party, 1);
        a.join();
        b.join();
        EXPECT_LE(maxGap.load(), 1);
        EXPECT_EQ(actions.load(), kCycles);
        EXPECT_EQ(counters[0].load(), kCycles);
        EXPECT_EQ(counters[1].load(), kCycles);
    }
}

// The pipeline's shape: two periodic threads meeting in their after-wait hooks.
TEST(CyclicBarrier, PeriodicThreadsStayInStepAndStopWhileOneWaits)
{
    TCyclicBarrier barrier(2);
    std::atomic<int> counters[2] = {0, 0};
    std::atomic<int> arrivals[2] = {0, 0};
    std::atomic<int> maxGap{0};
    auto makeThread = [&](int me) {
        auto t = std::make_unique<TQvTimeThread>();
        t->SetInterval(1);
        t->SetWorkMethod([&, me] {
            RaiseTo(maxGap, std::abs(++counters[me] - counters[1 - me].load()));
        });
        t->SetOnAfterWait([&, me](TQvThread*) {
            ++arrivals[me];
            barrier.Await(INFINITE);
        });
        return t;
    };
    auto convert = makeThread(0);
    auto send = makeThread(1);
    convert->Start();
    send->Start();
    ASSERT_TRUE(WaitUntil([&] { return counters[0] >= 50 && counters[1] >= 50; }));
    // Pausing one leaves the other waiting at the barrier. A count of one alone is also seen
    // inside an ordinary meeting, and the paused thread may still be on its way to one last
    // meeting: wait until the other has arrived once more than it, and stays so.
    send->Pause();
    const auto waitingAlone = [&] { return arrivals[0] == arrivals[1] + 1 && barrier.Count() == 1; };
    ASSERT_TRUE(WaitUntil([&] {
        if (!waitingAlone())
            return false;
        std::this_thread::sleep_for(20ms);
        return waitingAlone();
    }));
    const auto t0 = Clock::now();
    convert.reset();
    send.reset();
    EXPECT_LT(MsSince(t0), std::chrono::duration_cast<std::chrono::milliseconds>(kPrompt).count());
    EXPECT_LE(maxGap.load(), 1);
    EXPECT_TRUE(barrier.IsBroken());
}

TEST(CyclicBarrier, ResetAndBreakReleaseAWaiter)
{
    struct Case {
        const char* name;
        bool useBreak;
        int32_t expected;
        bool brokenAfter;
    };
    for (const Case c : {Case{"reset", false, 1, false}, Case{"break", true, TCyclicBarrier::Broken, true}}) {
        TCyclicBarrier barrier(2);
        WaitingParty waiter(barrier);
        ASSERT_TRUE(waiter.Counted()) << c.name;
        if (c.useBreak)
            barrier.Break();
        else
            barrier.Reset();
        EXPECT_EQ(waiter.Join(), c.expected) << c.name;
        EXPECT_EQ(barrier.IsBroken(), c.brokenAfter) << c.name;
        EXPECT_EQ(barrier.Count(), 2) << c.name;
    }
}

TEST(CyclicBarrier, BrokenUntilResetThenWorksAgain)
{
    TCyclicBarrier barrier(2);
    barrier.Break();
    const auto t0 = Clock::now();
    EXPECT_EQ(barrier.Await(INFINITE), TCyclicBarrier::Broken);  // at once, not counted
    EXPECT_LT(MsSince(t0), 1000);
    EXPECT_EQ(barrier.Count(), 2);

    barrier.Reset();
    WaitingParty other(barrier);
    ASSERT_TRUE(other.Counted());
    EXPECT_EQ(barrier.Await(INFINITE), 0);
    EXPECT_EQ(other.Join(), 1);
}

TEST(CyclicBarrier, TimeoutLeavesThePartyCountedAndTheBarrierOutOfStep)
{
    TCyclicBarrier barrier(2);
    EXPECT_EQ(barrier.Await(10), 1);
    EXPECT_EQ(barrier.Count(), 1);
    // The partner now completes the cycle without waiting.
    EXPECT_EQ(barrier.Await(10), 0);
    EXPECT_EQ(barrier.Count(), 2);
}

TEST(CyclicBarrier, NoPartiesNeverWaits)
{
    TCyclicBarrier barrier(0);
    EXPECT_EQ(barrier.Await(INFINITE), 0);
    EXPECT_EQ(barrier.Await(INFINITE), 0);
}

TEST(CyclicBarrier, FailingActionBreaksTheBarrierInsteadOfStrandingTheWaiter)
{
    TCyclicBarrier barrier(2, [](TCyclicBarrier*) { throw std::runtime_error("action"); });
    WaitingParty other(barrier);
    ASSERT_TRUE(other.Counted());
    EXPECT_THROW(barrier.Await(INFINITE), std::runtime_error);
    EXPECT_EQ(other.Join(), TCyclicBarrier::Broken);
}

TEST(CyclicBarrier, DestructionReleasesAWaiter)
{
    auto barrier = std::make_unique<TCyclicBarrier>(2);
    WaitingParty waiter(*barrier);
    ASSERT_TRUE(waiter.Counted());
    barrier.reset();
    EXPECT_EQ(waiter.Join(), TCyclicBarrier::Broken);
}

// ---------------------------------------------------------------------------------------------
// Stopping a worker wherever it is blocked returns promptly and releases what it waited in.

TEST(QvThreadStop, WhileBlockedInBarrierOrEvent)
{
    TCyclicBarrier barrier(2);
    TQvEvent never;
    std::atomic<int32_t> awaitResult{-9};
    std::atomic<int> waitResult{-1};
    std::atomic<bool> entered{false};

    struct Case {
        const char* name;
        std::function<void()> work;
    };
    const Case cases[] = {
        {"barrier", [&] { entered = true; awaitResult = barrier.Await(INFINITE); }},
        {"barrier, yielding before it sleeps",
         [&] {
             barrier.Reset();
             barrier.SetSpinUs(60'000'000);
             entered = true;
             awaitResult = barrier.Await(INFINITE);
         }},
        {"event", [&] { entered = true; waitResult = static_cast<int>(never.WaitFor(INFINITE)); }},
    };
    for (const Case& c : cases) {
        entered = false;
        auto thread = std::make_unique<TQvThread>();
        thread->SetWorkMethod(c.work);
        thread->Start();
        ASSERT_TRUE(WaitUntil([&] { return entered.load(); })) << c.name;
        std::this_thread::sleep_for(5ms);
        const auto t0 = Clock::now();
        thread.reset();
        EXPECT_LT(MsSince(t0), std::chrono::duration_cast<std::chrono::milliseconds>(kPrompt).count()) << c.name;
    }
    EXPECT_EQ(awaitResult.load(), TCyclicBarrier::Broken);
    EXPECT_TRUE(barrier.IsBroken());
    EXPECT_EQ(waitResult.load(), static_cast<int>(TWaitResult::wrAbandoned));
}

TEST(QvThreadStop, WhileBlockedInSynchronousCall)
{
    // The main thread serves no events here, as when it is busy stopping the output.
    std::atomic<bool> ran{false};
    std::atomic<int> result{-1};
    std::atomic<bool> calling{false};
    auto thread = std::make_unique<TQvThread>();
    thread->SetWorkMethod([&] {
        calling = true;
        result = TQvThread::Synchronize([&] { ran = true; }) ? 1 : 0;
    });
    thread->SetLoop(false).Start();
    ASSERT_TRUE(WaitUntil([&] { return calling.load(); }, 5000ms, Serve::Nothing));
    std::this_thread::sleep_for(5ms);
    const auto t0 = Clock::now();
    thread.reset();
    EXPECT_LT(MsSince(t0), std::chrono::duration_cast<std::chrono::milliseconds>(kPrompt).count());
    EXPECT_EQ(result.load(), 0);
    // The queued call is dropped, not run late.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(ran.load());
}

TEST(QvThreadStop, ClosedGateDropsTheWaitingCallAndRefusesNewOnes)
{
    // The owner withdraws the call while the worker keeps running, as a stop that only pauses
    // its threads does; the main thread serves no events meanwhile.
    TSyncGate gate;
    std::atomic<int> ran{0};
    std::atomic<int> result{-1};
    std::atomic<bool> calling{false};
    TQvThread thread;
    thread.SetWorkMethod([&] {
        calling = true;
        result = TQvThread::Synchronize([&] { ++ran; }, gate) ? 1 : 0;
    });
    thread.SetLoop(false).Start();
    ASSERT_TRUE(WaitUntil([&] { return calling.load(); }, 5000ms, Serve::Nothing));
    std::this_thread::sleep_for(5ms);
    const auto t0 = Clock::now();
    gate.Close();
    ASSERT_TRUE(WaitUntil([&] { return result.load() != -1; }, 5000ms, Serve::Nothing));
    EXPECT_LT(MsSince(t0), std::chrono::duration_cast<std::chrono::milliseconds>(kPrompt).count());
    EXPECT_EQ(result.load(), 0);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ran.load(), 0);  // dropped, not run late
    thread.WaitFor();

    // Closed: refused at once, from a worker and on the main thread alike; open again: served.
    struct Case {
        bool open;
        bool onWorker;
        int result;
    };
    for (const Case& c : {Case{false, true, 0}, Case{false, false, 0}, Case{true, true, 1}, Case{true, false, 1}}) {
        SCOPED_TRACE(testing::Message() << c.open << c.onWorker);
        if (c.open)
            gate.Open();
        else
            gate.Close();
        EXPECT_EQ(gate.IsOpen(), c.open);
        ran = 0;
        result = -1;
        if (c.onWorker) {
            TQvThread worker;
            worker.SetWorkMethod([&] { result = TQvThread::Synchronize([&] { ++ran; }, gate) ? 1 : 0; });
            worker.SetLoop(false).Start();
            ASSERT_TRUE(WaitUntil([&] { return result.load() != -1; }));
        } else {
            result = TQvThread::Synchronize([&] { ++ran; }, gate) ? 1 : 0;
        }
        EXPECT_EQ(result.load(), c.result);
        EXPECT_EQ(ran.load(), c.result);
    }
}

// ---------------------------------------------------------------------------------------------

TEST(Synchronize, RunsOnTheMainThreadAndPassesErrorsBack)
{
    const auto mainThread = std::this_thread::get_id();
    std::thread::id ranOn;
    std::atomic<int> step{0};
    std::atomic<bool> caught{false};
    TQvThread thread;
    thread.SetCatchErrors(false);
    thread.SetWorkMethod([&] {
        EXPECT_TRUE(TQvThread::Synchronize([&] { ranOn = std::this_thread::get_id(); }));
        step = 1;
        try {
            TQvThread::Synchronize([] { throw std::runtime_error("in main"); });
        } catch (const std::runtime_error&) {
            caught = true;
        }
        step = 2;
    });
    thread.SetLoop(false).Start();
    ASSERT_TRUE(WaitUntil([&] { return step == 2; }));
    thread.WaitFor();
    EXPECT_EQ(ranOn, mainThread);
    EXPECT_TRUE(caught.load());

    // On the main thread itself the action runs at once.
    bool inline_ = false;
    EXPECT_TRUE(TQvThread::Synchronize([&] { inline_ = true; }));
    EXPECT_TRUE(inline_);
}

// ---------------------------------------------------------------------------------------------

TEST(Stopwatch, ElapsedMillisecondsFromTheCounter)
{
    int64_t now;
    ASSERT_TRUE(ReadCounter(now));
    EXPECT_EQ(CounterFrequency(), 1000000000);
    const int64_t tenSecondsAgo = now - 10 * CounterFrequency();
    const int32_t ms = ElapsedMs(tenSecondsAgo);
    EXPECT_GE(ms, 10000);
    EXPECT_LT(ms, 11000);
    QString text;
    GetElapsedMsText(now - CounterFrequency() / 2, text);  // half a second ago
    bool ok = false;
    const int parsed = text.toInt(&ok);
    EXPECT_TRUE(ok) << text.toStdString();
    EXPECT_GE(parsed, 500);
    EXPECT_LT(parsed, 1500);
}
