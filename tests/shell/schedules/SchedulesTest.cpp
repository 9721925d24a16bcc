#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <array>
#include <atomic>
#include <mutex>
#include <stdexcept>

#include "Injectables.h"
#include "Numbers.h"
#include "ScheduleTestUtil.h"
#include "Schedules.h"
#include "sysTool.h"

namespace {

// A wall clock the test moves by hand; read from the schedule thread too.
class SimClock : public IWallClock {
public:
    explicit SimClock(QDateTime t) : m_time(std::move(t)) {}
    QDateTime Now() const override
    {
        std::lock_guard lock(m_lock);
        return m_time;
    }
    void Set(const QDateTime& t)
    {
        std::lock_guard lock(m_lock);
        m_time = t;
    }

private:
    mutable std::mutex m_lock;
    QDateTime m_time;
};

using scheduletest::At;

double TimeOfDay(int h, int m, int s) { return glimora::EncodeTime(h, m, s, 0); }

class FakeScheduleHost : public IScheduleHost {
public:
    TScheduleSetting Schedule(int32_t index) override
    {
        std::lock_guard lock(m_lock);
        return settings[static_cast<size_t>(index)];
    }
    void StoreSchedule(int32_t index, const TScheduleSetting& value) override
    {
        std::lock_guard lock(m_lock);
        settings[static_cast<size_t>(index)] = value;
    }
    bool& ScheduleWritesEnabled() override { return writesEnabled; }
    void WriteSettings() override
    {
        // What the file would get: the switch and the time as they are when it is written.
        written.push_back(Schedule(schShutdown));
    }
    void ClearSaveOnClose() override { Log("clear save"); }
    void SetPlaying(bool play, bool notifyConsole, bool switchOutput) override
    {
        onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        if (play && failPlay)
            throw std::runtime_error("no player");
        Log(QStringLiteral("playing %1 %2 %3").arg(play).arg(notifyConsole).arg(switchOutput));
    }
    void ClosePlayWindow() override { Log("close play window"); }
    void CloseMainForm() override { Log("close main form"); }
    QString ProgramFileName() override { return QStringLiteral("/opt/Glim Video/GlimoraVideo"); }
    void DeleteScheduledTask(const QString& name) override { Log("delete task " + name); }

    void Log(const QString& line)
    {
        std::lock_guard lock(m_lock);
        calls.push_back(line);
    }
    QStringList Calls()
    {
        std::lock_guard lock(m_lock);
        return calls;
    }

    std::array<TScheduleSetting, kScheduleCount> settings{};
    bool writesEnabled = true;
    bool failPlay = false;
    std::atomic<bool> onMainThread{true};
    std::vector<TScheduleSetting> written;

private:
    std::mutex m_lock;
    QStringList calls;
};

// Records the command, then fails the way a broken power-off would surface (throws), or the way
// a refused one does (false).
class RefusingActions : public TRecordingSystemActions {
public:
    bool Run(const QString& Program, const QStringList& Arguments, QString* Output = nullptr) override
    {
        TRecordingSystemActions::Run(Program, Arguments, Output);
        if (refuse)
            throw std::runtime_error("refused");
        return !deny;
    }
    bool refuse = false;
    bool deny = false;
};

class SchedulesTest : public ::testing::Test {
protected:
    // One wake-up a second from..to, both included.
    void TickEachSecond(TClosePCThread& thread, const QDateTime& from, const QDateTime& to)
    {
        for (QDateTime t = from; t <= to; t = t.addSecs(1)) {
            clock->Set(t);
            thread.Tick();
        }
    }

    std::shared_ptr<RefusingActions> actions = std::make_shared<RefusingActions>();
    std::shared_ptr<SimClock> clock = std::make_shared<SimClock>(At(2, 9, 0, 0));
    FakeScheduleHost host;
};

TEST_F(SchedulesTest, WindowIsTheMinuteAfterTheTimeAndClosesAtMidnight)
{
    struct Case {
        QTime time;
        QDateTime now;
        bool due;
    };
    const Case cases[] = {
        {QTime(12, 0, 0), At(2, 12, 0, 0), false},  // not at the very moment
        {QTime(12, 0, 0), At(2, 12, 0, 0, 1), true},
        {QTime(12, 0, 0), At(2, 12, 0, 59, 999), true},
        {QTime(12, 0, 0), At(2, 12, 1, 0), false},
        {QTime(12, 0, 0), At(2, 11, 59, 59, 999), false},
        {QTime(23, 59, 30), At(2, 23, 59, 59, 999), true},
        {QTime(23, 59, 30), At(3, 0, 0, 1), false},  // the window ends at midnight
        {QTime(0, 0, 0), At(3, 0, 0, 0, 500), true},  // midnight is a time like any other
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.toString(Qt::ISODateWithMs).toStdString());
        const double time = glimora::EncodeTime(c.time.hour(), c.time.minute(), c.time.second(), 0);
        EXPECT_EQ(TClosePCThread::DueMoment(c.now, time) >= 0, c.due);
        // The date part of a stored time does not count.
        EXPECT_EQ(TClosePCThread::DueMoment(c.now, time + 45000) >= 0, c.due);
    }
}

TEST_F(SchedulesTest, EachScheduleFiresOncePerDayAndTheOthersGoOn)
{
    TSchedules schedules(host, clock, actions);
    TClosePCThread thread(clock);
    thread.SetOwner(&schedules);
    host.settings[schShutdown] = {true, TimeOfDay(12, 0, 0)};
    host.settings[schPlay] = {true, TimeOfDay(12, 0, 0)};
    host.settings[schStop] = {true, TimeOfDay(12, 0, 30)};
    for (int32_t i : {schShutdown, schPlay, schStop})
        thread.SetCheckEnabled(i, true);
    // Actions that fail stop neither the thread nor the others, and are not tried again.
    host.failPlay = true;
    actions->refuse = true;

    TickEachSecond(thread, At(2, 11, 59, 58, 500), At(2, 12, 2, 0, 500));
    EXPECT_EQ(host.Calls(), (QStringList{"playing 0 1 1", "close play window"}));
    EXPECT_EQ(actions->Lines(), QStringList{"systemctl poweroff"});

    // The clock set back into the window fires nothing again; the next day fires once more.
    TickEachSecond(thread, At(2, 12, 0, 10), At(2, 12, 0, 40));
    EXPECT_EQ(host.Calls().size(), 2);
    host.failPlay = false;
    actions->refuse = false;
    TickEachSecond(thread, At(3, 12, 0, 0, 200), At(3, 12, 1, 5, 200));
    EXPECT_EQ(host.Calls().mid(2),
              (QStringList{"clear save", "playing 1 1 1", "playing 0 1 1", "close play window"}));
    EXPECT_EQ(actions->Lines().size(), 2);

    // A new time the same day is a new moment.
    host.settings[schPlay].Time = TimeOfDay(15, 0, 0);
    TickEachSecond(thread, At(3, 15, 0, 0, 200), At(3, 15, 0, 3, 200));
    EXPECT_EQ(host.Calls().last(), QStringLiteral("playing 1 1 1"));
    EXPECT_EQ(host.Calls().size(), 7);
}

TEST_F(SchedulesTest, SettersStoreWriteAndOrderTheChecks)
{
    TSchedules schedules(host, clock, actions);
    schedules.Start();
    TClosePCThread& thread = *schedules.ScheduleThread();

    schedules.SetPlaySchedule(true, 46000.5);  // the time of day of this value is 12:00:00
    EXPECT_EQ(host.settings[schPlay], (TScheduleSetting{true, 0.5}));
    schedules.SetShutdownSchedule(true, TimeOfDay(7, 0, 0));
    // The file is written with the new switch and the new time.
    ASSERT_EQ(host.written.size(), 2u);
    EXPECT_EQ(host.written.back(), (TScheduleSetting{true, TimeOfDay(7, 0, 0)}));
    schedules.SetStopSchedule(true, 0.5);
    schedules.SetPlaySchedule(false, 0.75);
    EXPECT_EQ(host.settings[schPlay], (TScheduleSetting{false, 0.5}));  // off keeps the time
    schedules.SetPlaySchedule(true, 0.5);
    schedules.SetPlaySchedule(true, 0.5);
    // Switched off and on again, a check runs last.
    EXPECT_EQ(thread.EnabledChecks(), (std::vector<int32_t>{schShutdown, schStop, schPlay}));

    // Switching the restart off always deletes the task, whether there is one or not.
    schedules.SetRestartAppSchedule(false, 0);
    schedules.SetRestartAppSchedule(false, 0);
    EXPECT_EQ(host.Calls(), (QStringList{"delete task RunApp", "delete task RunApp"}));
    EXPECT_EQ(host.written.size(), 8u);

    // After the thread has ended the setters still store and write.
    schedules.SignalStop();
    schedules.SetRestartPCSchedule(true, 0.25);
    EXPECT_EQ(host.settings[schRestartPC], (TScheduleSetting{true, 0.25}));
    EXPECT_EQ(host.written.size(), 9u);
}

TEST_F(SchedulesTest, StartUpArmsEverySwitchedOnScheduleButNoRestartInsideItsMinute)
{
    // The program comes back 20 s after the restart and the PC restart it started earlier.
    clock->Set(At(2, 3, 0, 20));
    for (int32_t i = 0; i < kScheduleCount; ++i)
        host.settings[static_cast<size_t>(i)] = {true, TimeOfDay(3, 0, 0)};
    host.settings[schStop] = {true, 0};  // midnight
    TSchedules schedules(host, clock, actions);
    TClosePCThread* thread = nullptr;
    {
        schedules.Start();
        thread = schedules.ScheduleThread();
        schedules.SignalStop();  // the test drives the wake-ups itself
    }
    EXPECT_TRUE(host.written.empty());
    EXPECT_TRUE(host.writesEnabled);
    // Armed in check order, midnight too; the thread has stopped, so Tick stands in for it.
    EXPECT_EQ(thread->EnabledChecks(), (std::vector<int32_t>{0, 1, 2, 3, 4}));

    TickEachSecond(*thread, At(2, 3, 0, 21), At(2, 3, 1, 0));
    // Play runs late in its minute; shutdown, PC restart and program restart do not loop.
    EXPECT_EQ(host.Calls(), QStringList{"playing 1 1 1"});
    EXPECT_TRUE(actions->Calls.empty());
    // The next day they all fire.
    TickEachSecond(*thread, At(3, 0, 0, 1), At(3, 0, 0, 2));
    TickEachSecond(*thread, At(3, 3, 0, 1), At(3, 3, 0, 2));
    EXPECT_EQ(host.Calls().size(), 7);
    EXPECT_EQ(actions->Lines(), (QStringList{"systemctl poweroff", "systemctl reboot",
                                             "/opt/Glim Video/spawnly /opt/Glim Video/GlimoraVideo"}));
}

TEST_F(SchedulesTest, ARefusedPowerOffOrRestartKeepsSavingAtClose)
{
    TSchedules schedules(host, clock, actions);
    actions->deny = true;
    schedules.ShutdownPC();
    schedules.RestartPC();
    EXPECT_EQ(actions->Lines(), (QStringList{"systemctl poweroff", "systemctl reboot"}));
    EXPECT_TRUE(host.Calls().isEmpty());
    actions->deny = false;
    schedules.RestartPC();
    EXPECT_EQ(host.Calls(), QStringList{"clear save"});
}

TEST_F(SchedulesTest, RestartStartsTheLauncherWithTheProgramAsOneArgumentThenCloses)
{
    TSchedules schedules(host, clock, actions);
    schedules.RestartThroughLauncher();
    ASSERT_EQ(actions->Calls.size(), 1u);
    EXPECT_EQ(actions->Calls[0].Kind, QStringLiteral("start"));
    EXPECT_EQ(actions->Calls[0].Program, QStringLiteral("/opt/Glim Video/spawnly"));
    EXPECT_EQ(actions->Calls[0].Arguments, QStringList{QStringLiteral("/opt/Glim Video/GlimoraVideo")});
    EXPECT_EQ(host.Calls(), QStringList{"close main form"});
}

TEST_F(SchedulesTest, EveryClockChangeIsLogged)
{
    static QStringList logged;
    logged.clear();
    const QtMessageHandler old = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
        if (QByteArray(context.category) == "glimora.schedule" && text.contains(QStringLiteral("clock")))
            logged << text;
    });
    TSchedules schedules(host, clock, actions);
    TClosePCThread thread(clock);
    thread.SetOwner(&schedules);
    for (const QDateTime& t : {At(2, 12, 0, 0), At(2, 12, 0, 1), At(2, 15, 0, 1), At(2, 15, 0, 2), At(2, 14, 0, 0)}) {
        clock->Set(t);
        thread.Tick();
    }
    qInstallMessageHandler(old);
    ASSERT_EQ(logged.size(), 2) << logged.join(u'\n').toStdString();
    EXPECT_TRUE(logged[0].contains(QStringLiteral("2026-03-02 15:00:01")));
    EXPECT_TRUE(logged[1].contains(QStringLiteral("-3602 s")));
}

TEST_F(SchedulesTest, TheThreadRunsActionsOnTheMainThreadAndStopsAtOnce)
{
    clock->Set(At(2, 12, 0, 10));
    host.settings[schPlay] = {true, TimeOfDay(12, 0, 0)};
    TSchedules schedules(host, clock, actions);
    schedules.Start();
    QElapsedTimer waited;
    waited.start();
    while (host.Calls().isEmpty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(host.Calls(), QStringList{"playing 1 1 1"});
    EXPECT_TRUE(host.onMainThread);

    // An action waiting for the main thread does not hold up the end.
    host.settings[schStop] = {true, TimeOfDay(12, 0, 0)};
    schedules.SetStopSchedule(true, TimeOfDay(12, 0, 0));
    QThread::msleep(1500);
    waited.restart();
    schedules.SignalStop();
    EXPECT_FALSE(schedules.ScheduleThread()->Running());
    EXPECT_LT(waited.elapsed(), 500);
}

}  // namespace
