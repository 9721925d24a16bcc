#include "ClosePCThread.h"

#include <QLoggingCategory>
#include <algorithm>
#include <exception>

#include "Injectables.h"
#include "Numbers.h"
#include "QvThread.h"

Q_LOGGING_CATEGORY(lcSchedule, "glimora.schedule")

namespace {

// The time of day of a stored schedule time in ms; the date part is ignored.
int64_t TimeOfDayMs(double time)
{
    double fraction = glimora::Frac(time);
    if (fraction < 0)
        fraction += 1;
    return std::clamp<int64_t>(glimora::DelphiRound(fraction * glimora::MsPerDay), 0, glimora::MsPerDay - 1);
}

}  // namespace

const std::array<TClosePCThread::CheckMethod, kScheduleCount> TClosePCThread::kChecks = {
    &TClosePCThread::CheckShutdown, &TClosePCThread::CheckRestartPC, &TClosePCThread::CheckPlay,
    &TClosePCThread::CheckStop, &TClosePCThread::CheckRestartApp};

TClosePCThread::TClosePCThread(std::shared_ptr<IWallClock> clock) : m_clock(std::move(clock)) {}

TClosePCThread::~TClosePCThread()
{
    // The thread's body calls Tick on this object, so it ends before anything here goes.
    if (m_thread) {
        m_thread->Stop();
        m_thread->WaitFor();
    }
}

void TClosePCThread::Start()
{
    if (m_thread)
        return;
    m_thread = std::make_unique<TQvTimeThread>();
    m_thread->SetThreadName(QStringLiteral("closethread"));
    m_thread->SetInterval(kPeriodMs);
    m_thread->SetLoop(true);
    // The first checks come one period after the start, like every later one.
    m_thread->SetWorkMethod([this] {
        if (m_woken)
            Tick();
        m_woken = true;
    });
    m_thread->Start();
}

void TClosePCThread::SignalStop()
{
    if (m_thread)
        m_thread->Stop();
}

bool TClosePCThread::Running() const { return m_thread && !m_thread->Terminated(); }

void TClosePCThread::SetCheckEnabled(int32_t index, bool enabled)
{
    std::lock_guard lock(m_lock);
    const auto at = std::find(m_enabled.begin(), m_enabled.end(), index);
    if (enabled && at == m_enabled.end())
        m_enabled.push_back(index);
    else if (!enabled && at != m_enabled.end())
        m_enabled.erase(at);
}

std::vector<int32_t> TClosePCThread::EnabledChecks() const
{
    std::lock_guard lock(m_lock);
    return m_enabled;
}

QDateTime TClosePCThread::Now() const { return m_clock ? m_clock->Now() : glimora::WallClock().Now(); }

void TClosePCThread::Tick()
{
    if (!m_owner)
        return;
    WatchClock(Now());
    // A copy, so that no lock is held while an action runs on the main thread.
    for (const int32_t index : EnabledChecks()) {
        if (index < 0 || index >= kScheduleCount)
            continue;
        try {
            (this->*kChecks[static_cast<size_t>(index)])();
        } catch (const std::exception& e) {
            qCWarning(lcSchedule, "schedule %d failed: %s", index, e.what());
        } catch (...) {
            qCWarning(lcSchedule, "schedule %d failed", index);
        }
    }
}

void TClosePCThread::WatchClock(const QDateTime& now)
{
    const auto steady = std::chrono::steady_clock::now();
    if (m_watching) {
        const int64_t wall = m_lastWall.msecsTo(now);
        const int64_t passed = std::chrono::duration_cast<std::chrono::milliseconds>(steady - m_lastSteady).count();
        // Schedules whose window the clock jumped over do not fire; the log says why.
        if (std::abs(wall - passed) > kClockJumpMs)
            qCWarning(lcSchedule, "the clock was changed by %lld s: from %s to %s",
                      static_cast<long long>((wall - passed) / 1000),
                      qUtf8Printable(m_lastWall.addMSecs(passed).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))),
                      qUtf8Printable(now.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    }
    m_watching = true;
    m_lastWall = now;
    m_lastSteady = steady;
}

void TClosePCThread::Check(int32_t index)
{
    const TScheduleSetting setting = m_owner->ScheduleSetting(index);
    if (setting.Enabled)
        RunIfDue(index, setting.Time);
}

int64_t TClosePCThread::DueMoment(const QDateTime& now, double time)
{
    const int64_t at = TimeOfDayMs(time);
    const int64_t current = now.time().msecsSinceStartOfDay();
    // The window closes at midnight: a schedule late in the evening has what is left of its minute.
    if (!(at < current && current < at + kWindowMs))
        return -1;
    return QDateTime(now.date(), QTime(0, 0)).toMSecsSinceEpoch() + at;
}

bool TClosePCThread::RunIfDue(int32_t index, double time)
{
    if (index < 0 || index >= kScheduleCount)
        return false;
    const int64_t moment = DueMoment(Now(), time);
    if (moment < 0)
        return false;
    {
        std::lock_guard lock(m_lock);
        auto& last = m_lastFired[static_cast<size_t>(index)];
        if (last == moment)
            return false;
        // Counted before it runs: an action that fails is not tried again every second.
        last = moment;
    }
    RunAction(index);
    return true;
}

void TClosePCThread::SkipOpenWindow(int32_t index, double time)
{
    if (index < 0 || index >= kScheduleCount)
        return;
    const int64_t moment = DueMoment(Now(), time);
    if (moment < 0)
        return;
    std::lock_guard lock(m_lock);
    m_lastFired[static_cast<size_t>(index)] = moment;
}

void TClosePCThread::RunAction(int32_t index)
{
    static const std::array<void (IScheduleOwner::*)(), kScheduleCount> actions = {
        &IScheduleOwner::ShutdownPC, &IScheduleOwner::RestartPC, &IScheduleOwner::ScheduledPlay,
        &IScheduleOwner::ScheduledStop, &IScheduleOwner::RestartThroughLauncher};
    IScheduleOwner* owner = m_owner;
    const auto action = actions[static_cast<size_t>(index)];
    qCInfo(lcSchedule, "schedule %d runs", index);
    TQvThread::Synchronize([owner, action] { (owner->*action)(); });
}
