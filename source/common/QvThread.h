#pragma once
// Worker threads, the event they wait on, the cyclic barrier that keeps two periodic threads in
// step, the synchronous call into the main thread and the millisecond stopwatch.
//
// Every blocking wait made on a TQvThread (its wake and period waits, TQvEvent::WaitFor,
// TCyclicBarrier::Await, TQvThread::Synchronize) ends as soon as that thread is stopped, so the
// owner can always stop and destroy a worker without a deadlock, wherever the worker is blocked.
// A synchronous call can also be withdrawn without stopping its thread, through a TSyncGate.
#include <QString>
#include <algorithm>
#include <atomic>
#include <optional>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Waits without a time limit.
inline constexpr uint32_t INFINITE = 0xFFFFFFFFu;

enum class TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

// An unnamed, manual-reset event, created not signalled.
class TQvEvent {
public:
    TQvEvent() = default;
    TQvEvent(const TQvEvent&) = delete;
    TQvEvent& operator=(const TQvEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    // wrAbandoned: the calling TQvThread was stopped while it waited.
    TWaitResult WaitFor(uint32_t timeoutMs = INFINITE);
    // The same with an absolute deadline on the monotonic clock, to well under a millisecond.
    TWaitResult WaitUntil(std::chrono::steady_clock::time_point deadline);
    bool IsSet() const;

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_signaled = false;
};

class TQvThread;
struct TSyncCall;

// Lets an owner withdraw the synchronous calls its workers make through it, without stopping
// them: while the gate is closed such calls are refused, and closing it drops every call the
// main thread has not begun yet (its caller returns false at once). A call the main thread has
// begun runs to its end. Created open. It must outlive the calls made through it.
class TSyncGate {
public:
    TSyncGate() = default;
    TSyncGate(const TSyncGate&) = delete;
    TSyncGate& operator=(const TSyncGate&) = delete;

    void Open();
    void Close();
    bool IsOpen() const;

private:
    friend class TQvThread;
    // False when closed: the call is then not made.
    bool Enter(const std::shared_ptr<TSyncCall>& call);
    void Leave(const std::shared_ptr<TSyncCall>& call);

    mutable std::mutex m_lock;  // taken before any call's own lock
    bool m_open = true;
    std::vector<std::shared_ptr<TSyncCall>> m_calls;  // made through the gate and not yet returned
};

using TQvThreadEvent = std::function<void(TQvThread* sender)>;
using TQvThreadMethod = std::function<void()>;

// A thread that sleeps until it is started and then runs its work handler in a loop until it is
// paused, or once when it is not looping. Created paused; the OS thread begins on the first Start.
// Stop ends it for good; a stopped thread is not started again, its owner makes a new one.
class TQvThread {
public:
    TQvThread();
    TQvThread(const TQvThread&) = delete;
    TQvThread& operator=(const TQvThread&) = delete;
    // Stops the thread and waits until it has ended.
    virtual ~TQvThread();

    TQvThread& SetWorkEvent(TQvThreadEvent handler);
    TQvThread& SetWorkMethod(TQvThreadMethod handler);
    TQvThread& SetLoop(bool value);

    virtual TQvThread& Start();
    virtual TQvThread& Pause();
    // Ends the thread for good and releases it from any wait it is blocked in (barrier, event,
    // synchronous call). Does not wait for the thread to end; WaitFor or the destructor does.
    void Stop();
    // Waits until the thread's body has ended. Returns at once for a thread that never began or
    // when called on the thread itself.
    void WaitFor();

    bool Paused() const { return m_paused.load(); }
    bool Looping() const { return m_looping.load(); }
    bool Terminated() const { return m_terminated.load(); }
    // The body has ended (or the thread was stopped before it ever began).
    bool Finished() const;

    QString ThreadName() const;
    // Read when the thread begins; set it before the first Start.
    void SetThreadName(const QString& name);
    bool CatchErrors() const { return m_catchErrors.load(); }
    void SetCatchErrors(bool value) { m_catchErrors = value; }

    // The TQvThread whose body runs on the calling thread, or nullptr.
    static TQvThread* Current();

    // Runs action on the main thread (the thread of the QCoreApplication) and waits until it has
    // run; on the main thread it runs at once. An error of the action is raised again here.
    // Returns false without running it when there is no application object, or when the calling
    // TQvThread is stopped before the main thread got to it (the queued call is then dropped).
    // Once the action has begun the worker waits for its end, so the action must not destroy
    // the thread that called it.
    static bool Synchronize(std::function<void()> action);
    // The same, withdrawn through gate: false without running the action when the gate is closed
    // or is closed before the main thread got to the call.
    static bool Synchronize(std::function<void()> action, TSyncGate& gate);

protected:
    // One unit of work: the handler of the current kind, errors swallowed and logged with
    // CatchErrors. Overrides that add members must Stop and WaitFor in their own destructor,
    // because the body may be inside DoWork until then.
    virtual void DoWork();

    // Waiting helpers for the blocking primitives above: while registered, Stop wakes the
    // waiter by notifying cv under its mutex; the waiter's predicate checks Terminated().
    friend class TQvEvent;
    friend class TCyclicBarrier;
    class WaitScope {
    public:
        WaitScope(TQvThread* thread, std::mutex* mutex, std::condition_variable* cv);
        ~WaitScope();
        WaitScope(const WaitScope&) = delete;
        WaitScope& operator=(const WaitScope&) = delete;

    private:
        TQvThread* m_thread;
        std::mutex* m_outerMutex = nullptr;
        std::condition_variable* m_outerCv = nullptr;
    };

    // For subclasses' hooks: a copy taken under the handler lock, so that the main thread may
    // replace a handler while the body runs.
    template <class F>
    F CopyHandler(const F& handler)
    {
        std::lock_guard lock(m_handlerLock);
        return handler;
    }
    template <class F>
    void ReplaceHandler(F& handler, F value)
    {
        std::lock_guard lock(m_handlerLock);
        handler = std::move(value);
    }

    // The lock of Start, Pause and Stop, for overrides that change more state along with them.
    std::recursive_mutex& StateLock() const { return m_lock; }

private:
    static bool CallOnMainThread(std::function<void()> action, TSyncGate* gate);
    void Execute();
    void ReleaseWaiter();

    // Start, Pause, Stop and the wake event's transitions. Recursive because Stop calls the
    // virtual Pause, which an override extends and chains to ours.
    mutable std::recursive_mutex m_lock;
    TQvEvent m_wake;
    // Read by the body without the lock.
    std::atomic<bool> m_paused{true};
    std::atomic<bool> m_looping{true};
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::atomic<bool> m_catchErrors{true};
    std::atomic<bool> m_started{false};
    QString m_threadName;  // under m_lock

    std::mutex m_handlerLock;
    uint8_t m_kind = 0;
    TQvThreadEvent m_onWork;
    TQvThreadMethod m_onWorkMethod;

    std::mutex m_joinLock;
    std::thread m_thread;  // assigned once by the first Start, joined once by WaitFor

    // The wait the body is blocked in, if any. Lock order: m_waitLock, then *m_waitMutex.
    std::mutex m_waitLock;
    std::mutex* m_waitMutex = nullptr;
    std::condition_variable* m_waitCv = nullptr;
};

// The periodic worker: per cycle OnBeforeWork, the work, a wait until the cycle's deadline (at
// least 1 ms; Pause cuts it short), then OnAfterWait. Errors of the hooks end the thread.
//
// Deadlines are absolute: the first cycle after Start sets the grid, each next deadline is the
// previous one plus Interval. A late wake-up, slow work or a long OnAfterWait (the barrier) is
// therefore taken out of the following wait instead of being carried into every later cycle, and
// the rate over a minute is the configured one. A cycle that ends more than one Interval past its
// deadline starts the grid afresh from now: the missed cycles are skipped, not run in a burst.
class TQvTimeThread : public TQvThread {
public:
    TQvTimeThread();
    ~TQvTimeThread() override;

    // Values of 0 and below are ignored.
    TQvTimeThread& SetInterval(int32_t valueMs);
    int32_t Interval() const { return m_interval.load(); }
    // Wakes this many microseconds before each deadline and yields the processor until it comes:
    // the sleep alone may end a millisecond late, which a cycle whose moment matters cannot take.
    // 0 (the default) only sleeps.
    TQvTimeThread& SetWakeAheadUs(int32_t valueUs);
    void SetOnBeforeWork(TQvThreadEvent handler);
    void SetOnAfterWait(TQvThreadEvent handler);

    TQvTimeThread& Start() override;
    // Starts with the deadline grid beginning at origin rather than at the first cycle: threads
    // that meet at a barrier every cycle then share their deadlines, and neither waits on the other.
    TQvTimeThread& StartOnGrid(std::chrono::steady_clock::time_point origin);
    TQvTimeThread& Pause() override;

protected:
    void DoWork() override;

private:
    TQvEvent m_periodEvent;
    std::atomic<int32_t> m_interval{40};
    std::atomic<int32_t> m_wakeAheadUs{0};
    std::atomic<bool> m_newGrid{true};  // set by Start: the next cycle begins the deadline grid
    std::chrono::steady_clock::time_point m_deadline;  // body only
    std::optional<std::chrono::steady_clock::time_point> m_gridOrigin;  // under the state lock
    TQvThreadEvent m_onBeforeWork;  // through CopyHandler / ReplaceHandler
    TQvThreadEvent m_onAfterWait;   // through CopyHandler / ReplaceHandler
};

class TCyclicBarrier;
using TBarrierEvent = std::function<void(TCyclicBarrier* sender)>;

// Lets a fixed number of parties meet: each Await blocks until all parties have called it, then
// all go on together, and the barrier is ready for the next cycle. Each cycle is a generation of
// its own, so a released party cannot slip into the next cycle or miss its release.
class TCyclicBarrier {
public:
    // Returned by Await when the barrier is broken or the waiting thread is stopped.
    static constexpr int32_t Broken = -1;

    // action runs once per cycle on the party that arrives last, before the others are released;
    // it must not call back into the barrier.
    explicit TCyclicBarrier(int32_t parties, TBarrierEvent action = {});
    TCyclicBarrier(const TCyclicBarrier&) = delete;
    TCyclicBarrier& operator=(const TCyclicBarrier&) = delete;
    // Breaks the barrier and waits until every waiter has left it.
    ~TCyclicBarrier();

    // 0 for the party that completed the cycle, else the count of parties this one left awaiting
    // (also when Reset released it or its wait timed out; a timed-out party stays counted, so the
    // barrier is out of step until the others arrive). Broken when the barrier is broken (at once,
    // without counting the party) or when the calling TQvThread is stopped, which breaks it.
    int32_t Await(uint32_t timeoutMs = INFINITE);
    // Replaces the action; the next cycle to complete runs the new one. An empty one runs nothing.
    void SetAction(TBarrierEvent action);
    // A party that arrives early yields for up to this many microseconds before it sleeps: when
    // the parties arrive together, the release then costs no wake-up. 0 (the default) sleeps at once.
    void SetSpinUs(int32_t valueUs) { m_spinUs = std::max(valueUs, 0); }
    // Releases the parties waiting now and starts a fresh cycle; also mends a broken barrier.
    void Reset();
    // Releases the parties waiting now with Broken; later Awaits return Broken until Reset.
    void Break();
    bool IsBroken() const;
    int32_t Parties() const { return m_parties; }
    // Parties still awaited in the current cycle.
    int32_t Count() const;

private:
    enum class Outcome { Pending, Tripped, Reset, Broken };
    struct Generation {
        // Written under m_lock; read without it by a party yielding before it sleeps.
        std::atomic<Outcome> outcome{Outcome::Pending};
    };
    void EndGeneration(Outcome outcome);  // under m_lock
    void BreakLocked();

    const int32_t m_parties;
    TBarrierEvent m_action;
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    int32_t m_count;
    bool m_broken = false;
    int32_t m_inside = 0;  // parties inside a wait; the destructor waits for them
    std::atomic<int32_t> m_spinUs{0};
    std::shared_ptr<Generation> m_generation;
};

// The stopwatch: a monotonic counter in nanoseconds.
bool ReadCounter(int64_t& counter);
int64_t CounterFrequency();
// Milliseconds since start, rounded to the nearest integer with halves to even.
int32_t ElapsedMs(int64_t start);
void GetElapsedMsText(int64_t start, QString& text);
