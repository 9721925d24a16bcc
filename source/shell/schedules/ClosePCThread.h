#pragma once
// The schedule thread: wakes once a second and runs the checks of the daily schedules that are
// switched on (shut down, restart the PC, play, stop, restart the program). A due check runs its
// action on the main thread and waits for it.
//
// Each schedule fires at most once for each day and time it is set to: the thread remembers the
// scheduled moment it last fired, so an action is not repeated through the rest of its minute, a
// clock set back does not fire it again, and a failing action does not end the thread or stop the
// other schedules. Time of day comes from an injectable clock; tests drive Tick by hand.
#include <QDateTime>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class IWallClock;
class TQvTimeThread;

// Check indices, in the order of the settings and the check list.
enum TScheduleIndex : int32_t { schShutdown = 0, schRestartPC = 1, schPlay = 2, schStop = 3, schRestartApp = 4 };
inline constexpr int32_t kScheduleCount = 5;

struct TScheduleSetting {
    bool Enabled = false;
    double Time = 0;  // only the time of day counts
    bool operator==(const TScheduleSetting&) const = default;
};

// The main form as the schedule thread sees it.
class IScheduleOwner {
public:
    virtual ~IScheduleOwner() = default;
    // Called on the schedule thread; the owner guards the switches and times with its lock.
    virtual TScheduleSetting ScheduleSetting(int32_t index) = 0;
    // Called on the main thread.
    virtual void ShutdownPC() = 0;
    virtual void RestartPC() = 0;
    virtual void ScheduledPlay() = 0;
    virtual void ScheduledStop() = 0;
    virtual void RestartThroughLauncher() = 0;
};

class TClosePCThread {
public:
    static constexpr int32_t kWindowMs = 60000;
    static constexpr int32_t kPeriodMs = 1000;
    // A difference between the wall clock and the monotonic clock above this between two
    // wake-ups is a change of the clock.
    static constexpr int64_t kClockJumpMs = 2000;

    // nullptr: the program's wall clock.
    explicit TClosePCThread(std::shared_ptr<IWallClock> clock = nullptr);
    ~TClosePCThread();
    TClosePCThread(const TClosePCThread&) = delete;
    TClosePCThread& operator=(const TClosePCThread&) = delete;

    // Set before Start.
    void SetOwner(IScheduleOwner* owner) { m_owner = owner; }
    // Begins the wake-ups on a thread of its own.
    void Start();
    // Ends the wake-ups; an action waiting for the main thread is dropped. Does not wait.
    void SignalStop();
    bool Running() const;

    // Appends index to the order in which the checks run (once), or removes it.
    void SetCheckEnabled(int32_t index, bool enabled);
    std::vector<int32_t> EnabledChecks() const;

    // One wake-up: the enabled checks in their order; an error in one is dropped and the others
    // go on. The thread calls it every second; tests call it on the main thread.
    void Tick();

    // Runs the action of index on the main thread when the time of day lies strictly between
    // time and time + 60 s and this day's moment has not fired yet; true when it ran.
    bool RunIfDue(int32_t index, double time);
    // Counts the moment whose window is open now as fired, so that a program started inside the
    // window does not run that schedule again.
    void SkipOpenWindow(int32_t index, double time);

    // The moment (day and time of day, in ms since the epoch of local time) whose window holds
    // now, or -1.
    static int64_t DueMoment(const QDateTime& now, double time);

private:
    void CheckShutdown() { Check(schShutdown); }
    void CheckRestartPC() { Check(schRestartPC); }
    void CheckPlay() { Check(schPlay); }
    void CheckStop() { Check(schStop); }
    void CheckRestartApp() { Check(schRestartApp); }
    void Check(int32_t index);
    void RunAction(int32_t index);
    QDateTime Now() const;
    void WatchClock(const QDateTime& now);

    using CheckMethod = void (TClosePCThread::*)();
    static const std::array<CheckMethod, kScheduleCount> kChecks;

    std::shared_ptr<IWallClock> m_clock;
    IScheduleOwner* m_owner = nullptr;
    std::unique_ptr<TQvTimeThread> m_thread;

    mutable std::mutex m_lock;  // the enabled list and the fired moments
    std::vector<int32_t> m_enabled;
    std::array<int64_t, kScheduleCount> m_lastFired{-1, -1, -1, -1, -1};

    // Only the waking thread touches these.
    bool m_woken = false;
    bool m_watching = false;
    QDateTime m_lastWall;
    std::chrono::steady_clock::time_point m_lastSteady;
};
