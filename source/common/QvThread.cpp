#include "QvThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <exception>
#include <pthread.h>
#include <thread>

#include "DebugUtils.h"
#include "Numbers.h"

namespace {

thread_local TQvThread* t_current = nullptr;

// Inside a catch handler: logs the error being handled.
void LogError(const TQvThread& thread, const char* where)
{
    QString name = thread.ThreadName();
    if (name.isEmpty())
        name = QStringLiteral("QvThread");
    XwLogger().SendCaught(name + QLatin1Char(' ') + QLatin1String(where));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TQvEvent

void TQvEvent::SetEvent()
{
    std::lock_guard lock(m_lock);
    m_signaled = true;
    m_changed.notify_all();
}

void TQvEvent::ResetEvent()
{
    std::lock_guard lock(m_lock);
    m_signaled = false;
}

TWaitResult TQvEvent::WaitFor(uint32_t timeoutMs)
{
    TQvThread* self = TQvThread::Current();
    TQvThread::WaitScope scope(self, &m_lock, &m_changed);
    std::unique_lock lock(m_lock);
    auto done = [&] { return m_signaled || (self && self->Terminated()); };
    bool woken;
    if (timeoutMs == INFINITE) {
        m_changed.wait(lock, done);
        woken = true;
    } else {
        woken = m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
    }
    if (m_signaled)
        return TWaitResult::wrSignaled;
    return woken ? TWaitResult::wrAbandoned : TWaitResult::wrTimeout;
}

TWaitResult TQvEvent::WaitUntil(std::chrono::steady_clock::time_point deadline)
{
    TQvThread* self = TQvThread::Current();
    TQvThread::WaitScope scope(self, &m_lock, &m_changed);
    std::unique_lock lock(m_lock);
    const bool woken = m_changed.wait_until(lock, deadline, [&] { return m_signaled || (self && self->Terminated()); });
    if (m_signaled)
        return TWaitResult::wrSignaled;
    return woken ? TWaitResult::wrAbandoned : TWaitResult::wrTimeout;
}

bool TQvEvent::IsSet() const
{
    std::lock_guard lock(m_lock);
    return m_signaled;
}

// ---------------------------------------------------------------------------------------------
// TQvThread

TQvThread::WaitScope::WaitScope(TQvThread* thread, std::mutex* mutex, std::condition_variable* cv)
    : m_thread(thread)
{
    if (!m_thread)
        return;
    std::lock_guard lock(m_thread->m_waitLock);
    m_outerMutex = m_thread->m_waitMutex;
    m_outerCv = m_thread->m_waitCv;
    m_thread->m_waitMutex = mutex;
    m_thread->m_waitCv = cv;
}

TQvThread::WaitScope::~WaitScope()
{
    if (!m_thread)
        return;
    std::lock_guard lock(m_thread->m_waitLock);
    m_thread->m_waitMutex = m_outerMutex;
    m_thread->m_waitCv = m_outerCv;
}

TQvThread::TQvThread() = default;

TQvThread::~TQvThread()
{
    Stop();
    WaitFor();
}

TQvThread* TQvThread::Current() { return t_current; }

TQvThread& TQvThread::SetWorkEvent(TQvThreadEvent handler)
{
    std::lock_guard lock(m_handlerLock);
    m_onWork = std::move(handler);
    m_kind = 0;
    return *this;
}

TQvThread& TQvThread::SetWorkMethod(TQvThreadMethod handler)
{
    std::lock_guard lock(m_handlerLock);
    m_onWorkMethod = std::move(handler);
    m_kind = 1;
    return *this;
}

TQvThread& TQvThread::SetLoop(bool value)
{
    m_looping = value;
    return *this;
}

QString TQvThread::ThreadName() const
{
    std::lock_guard lock(m_lock);
    return m_threadName;
}

void TQvThread::SetThreadName(const QString& name)
{
    std::lock_guard lock(m_lock);
    m_threadName = name;
}

TQvThread& TQvThread::Start()
{
    std::lock_guard lock(m_lock);
    if (m_terminated || !m_paused)
        return *this;
    if (!m_started) {
        m_started = true;
        m_thread = std::thread(&TQvThread::Execute, this);
    }
    // Running before the wake: the woken body must find work to do, not spin back to its wait.
    m_paused = false;
    m_wake.SetEvent();
    return *this;
}

TQvThread& TQvThread::Pause()
{
    std::lock_guard lock(m_lock);
    if (!m_paused) {
        // Paused before the wake is taken back: the loop ends at its next check and begins no
        // further cycle in between.
        m_paused = true;
        m_wake.ResetEvent();
    }
    return *this;
}

void TQvThread::Stop()
{
    {
        std::lock_guard lock(m_lock);
        // Terminated first: whatever the pause below wakes must already see it.
        m_terminated = true;
        m_looping = false;
        Pause();
        m_wake.SetEvent();
    }
    ReleaseWaiter();
}

void TQvThread::ReleaseWaiter()
{
    std::lock_guard lock(m_waitLock);
    if (m_waitMutex) {
        // Notifying under the waiter's mutex closes the gap between its predicate check and
        // its sleep.
        std::lock_guard waitLock(*m_waitMutex);
        m_waitCv->notify_all();
    }
}

void TQvThread::WaitFor()
{
    std::lock_guard joinLock(m_joinLock);
    if (!m_started || !m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id())
        return;
    m_thread.join();
}

bool TQvThread::Finished() const
{
    return m_finished || (m_terminated && !m_started);
}

void TQvThread::Execute()
{
    t_current = this;
    QByteArray name = ThreadName().toLocal8Bit();
    if (!name.isEmpty())
        pthread_setname_np(pthread_self(), name.left(15).constData());  // the kernel keeps 15 bytes

    while (!m_terminated) {
        m_wake.WaitFor(INFINITE);
        if (m_terminated)
            break;
        try {
            if (m_looping) {
                while (!m_paused && !m_terminated)
                    DoWork();
            } else {
                DoWork();
                Stop();
            }
        } catch (...) {
            LogError(*this, "stopped by error");
            Stop();
        }
    }
    t_current = nullptr;
    m_finished = true;
}

void TQvThread::DoWork()
{
    uint8_t kind;
    TQvThreadEvent onWork;
    TQvThreadMethod onWorkMethod;
    {
        std::lock_guard lock(m_handlerLock);
        kind = m_kind;
        if (kind == 0)
            onWork = m_onWork;
        else
            onWorkMethod = m_onWorkMethod;
    }
    auto run = [&] {
        if (kind == 0) {
            if (onWork)
                onWork(this);
        } else if (onWorkMethod) {
            onWorkMethod();
        }
    };
    if (!CatchErrors()) {
        run();
        return;
    }
    try {
        run();
    } catch (...) {
        LogError(*this, "work error");
    }
}

struct TSyncCall {
    enum class State { Pending, Running, Done, Dropped };
    std::mutex lock;
    std::condition_variable changed;
    State state = State::Pending;
    std::function<void()> action;
    std::exception_ptr error;

    // Pending -> Dropped, under lock; the waiting caller wakes and returns false.
    void Drop()
    {
        std::lock_guard guard(lock);
        if (state != State::Pending)
            return;
        state = State::Dropped;
        changed.notify_all();
    }
};

namespace {

// Orders what the calling worker wrote into a queued call (the closure Qt carries to the main
// thread) before the main thread reads it. Qt's event queue orders them too, but with locks
// ThreadSanitizer cannot see.
std::mutex g_handOver;

}  // namespace

void TSyncGate::Open()
{
    std::lock_guard lock(m_lock);
    m_open = true;
}

void TSyncGate::Close()
{
    std::lock_guard lock(m_lock);
    m_open = false;
    for (const std::shared_ptr<TSyncCall>& call : m_calls)
        call->Drop();
}

bool TSyncGate::IsOpen() const
{
    std::lock_guard lock(m_lock);
    return m_open;
}

bool TSyncGate::Enter(const std::shared_ptr<TSyncCall>& call)
{
    std::lock_guard lock(m_lock);
    if (!m_open)
        return false;
    m_calls.push_back(call);
    return true;
}

void TSyncGate::Leave(const std::shared_ptr<TSyncCall>& call)
{
    std::lock_guard lock(m_lock);
    std::erase(m_calls, call);
}

bool TQvThread::Synchronize(std::function<void()> action) { return CallOnMainThread(std::move(action), nullptr); }

bool TQvThread::Synchronize(std::function<void()> action, TSyncGate& gate)
{
    return CallOnMainThread(std::move(action), &gate);
}

bool TQvThread::CallOnMainThread(std::function<void()> action, TSyncGate* gate)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false;
    if (QThread::currentThread() == app->thread()) {
        if (gate && !gate->IsOpen())
            return false;
        action();
        return true;
    }
    TQvThread* self = Current();
    if (self && self->Terminated())
        return false;

    // A blocking queued call could not be released when the worker is stopped, so the call is
    // queued plainly and the worker waits on state of its own, which Stop and the gate can
    // interrupt.
    auto call = std::make_shared<TSyncCall>();
    {
        std::lock_guard lock(call->lock);
        call->action = std::move(action);
    }
    if (gate && !gate->Enter(call))
        return false;
    {
        std::lock_guard handOver(g_handOver);
        QMetaObject::invokeMethod(
            app,
            [call] {
                {
                    std::lock_guard order(g_handOver);
                }
                {
                    std::lock_guard lock(call->lock);
                    if (call->state != TSyncCall::State::Pending)
                        return;  // dropped; whatever the action refers to may be gone
                    call->state = TSyncCall::State::Running;
                }
                // The caller leaves the call alone while it runs.
                try {
                    call->action();
                } catch (...) {
                    call->error = std::current_exception();
                }
                std::lock_guard lock(call->lock);
                call->state = TSyncCall::State::Done;
                call->changed.notify_all();
            },
            Qt::QueuedConnection);
    }

    bool done;
    {
        WaitScope scope(self, &call->lock, &call->changed);
        std::unique_lock lock(call->lock);
        // Once the main thread has begun the action the worker waits for its end even when
        // stopped: the action may refer to the worker's own data.
        call->changed.wait(lock, [&] {
            return call->state == TSyncCall::State::Done || call->state == TSyncCall::State::Dropped ||
                   (call->state == TSyncCall::State::Pending && self && self->Terminated());
        });
        done = call->state == TSyncCall::State::Done;
        if (!done) {
            call->state = TSyncCall::State::Dropped;
            call->action = nullptr;
        }
    }
    if (gate)
        gate->Leave(call);
    if (done && call->error)
        std::rethrow_exception(call->error);
    return done;
}

// ---------------------------------------------------------------------------------------------
// TQvTimeThread

TQvTimeThread::TQvTimeThread() = default;

TQvTimeThread::~TQvTimeThread()
{
    // The body may be inside our DoWork; it must end before our members go.
    Stop();
    WaitFor();
}

TQvTimeThread& TQvTimeThread::SetInterval(int32_t valueMs)
{
    if (valueMs > 0)
        m_interval = valueMs;
    return *this;
}

TQvTimeThread& TQvTimeThread::SetWakeAheadUs(int32_t valueUs)
{
    m_wakeAheadUs = std::max(valueUs, 0);
    return *this;
}

void TQvTimeThread::SetOnBeforeWork(TQvThreadEvent handler) { ReplaceHandler(m_onBeforeWork, std::move(handler)); }

void TQvTimeThread::SetOnAfterWait(TQvThreadEvent handler) { ReplaceHandler(m_onAfterWait, std::move(handler)); }

TQvTimeThread& TQvTimeThread::Start()
{
    // Under the state lock, so that a Pause from another thread cannot set the period event
    // between the reset and the start.
    std::lock_guard lock(StateLock());
    if (Terminated())
        return *this;
    m_periodEvent.ResetEvent();
    m_newGrid = true;
    TQvThread::Start();
    return *this;
}

TQvTimeThread& TQvTimeThread::StartOnGrid(std::chrono::steady_clock::time_point origin)
{
    std::lock_guard lock(StateLock());
    m_gridOrigin = origin;
    return Start();
}

TQvTimeThread& TQvTimeThread::Pause()
{
    std::lock_guard lock(StateLock());
    // Paused first, then the period wait cut short: the cycle this wakes must find the thread
    // paused and leave the loop. The other way round it could go round again, and with the event
    // left set every further cycle would run without its interval wait until the pause landed.
    TQvThread::Pause();
    m_periodEvent.SetEvent();
    return *this;
}

void TQvTimeThread::DoWork()
{
    using Clock = std::chrono::steady_clock;
    if (m_newGrid.exchange(false)) {
        std::lock_guard lock(StateLock());
        m_deadline = m_gridOrigin.value_or(Clock::now());
        m_gridOrigin.reset();
    }
    if (TQvThreadEvent before = CopyHandler(m_onBeforeWork))
        before(this);
    TQvThread::DoWork();
    const Clock::duration interval = std::chrono::milliseconds(Interval());
    const Clock::time_point now = Clock::now();
    m_deadline += interval;
    if (now - m_deadline > interval)
        m_deadline = now;  // too late to catch up: skip the missed cycles
    // At least a millisecond, so that work longer than the period still leaves the processor to
    // the other threads between cycles.
    const Clock::time_point wake = std::max(m_deadline, now + std::chrono::milliseconds(1));
    const std::chrono::microseconds ahead(m_wakeAheadUs.load());
    // The last stretch is spent yielding; a pause or a stop (the event set, or the wait abandoned)
    // ends it at once.
    if (m_periodEvent.WaitUntil(wake - ahead) == TWaitResult::wrTimeout && ahead.count() > 0) {
        while (Clock::now() < wake && !Terminated() && !m_periodEvent.IsSet())
            std::this_thread::yield();
    }
    if (TQvThreadEvent after = CopyHandler(m_onAfterWait))
        after(this);
}

// ---------------------------------------------------------------------------------------------
// TCyclicBarrier

TCyclicBarrier::TCyclicBarrier(int32_t parties, TBarrierEvent action)
    : m_parties(parties), m_action(std::move(action)), m_count(parties),
      m_generation(std::make_shared<Generation>())
{
}

TCyclicBarrier::~TCyclicBarrier()
{
    std::unique_lock lock(m_lock);
    BreakLocked();
    m_changed.wait(lock, [&] { return m_inside == 0; });
}

void TCyclicBarrier::EndGeneration(Outcome outcome)
{
    m_generation->outcome = outcome;
    m_generation = std::make_shared<Generation>();
    m_count = m_parties;
    m_changed.notify_all();
}

void TCyclicBarrier::BreakLocked()
{
    m_broken = true;
    EndGeneration(Outcome::Broken);
}

int32_t TCyclicBarrier::Await(uint32_t timeoutMs)
{
    TQvThread* self = TQvThread::Current();
    std::unique_lock lock(m_lock);
    if (m_broken)
        return Broken;
    if (self && self->Terminated()) {
        // A stopped party will not come again; the others must not wait for it.
        BreakLocked();
        return Broken;
    }
    if (m_count <= 0) {  // a barrier of no parties
        EndGeneration(Outcome::Tripped);
        return 0;
    }
    const int32_t left = --m_count;
    if (left == 0) {
        if (m_action) {
            try {
                m_action(this);
            } catch (...) {
                BreakLocked();
                throw;
            }
        }
        EndGeneration(Outcome::Tripped);
        return 0;
    }

    const std::shared_ptr<Generation> generation = m_generation;
    ++m_inside;
    lock.unlock();
    if (const int32_t spinUs = m_spinUs.load(); spinUs > 0) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(spinUs);
        // Without the lock: the party that trips the barrier holds it while its action runs.
        while (generation->outcome.load() == Outcome::Pending && !(self && self->Terminated()) &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
    {
        // Registered without our lock held: Stop takes the registration first, then our lock.
        TQvThread::WaitScope scope(self, &m_lock, &m_changed);
        std::unique_lock waitLock(m_lock);
        auto released = [&] { return generation->outcome != Outcome::Pending || (self && self->Terminated()); };
        if (timeoutMs == INFINITE)
            m_changed.wait(waitLock, released);
        else
            m_changed.wait_for(waitLock, std::chrono::milliseconds(timeoutMs), released);
    }
    lock.lock();
    --m_inside;
    if (m_inside == 0)
        m_changed.notify_all();
    switch (generation->outcome) {
    case Outcome::Tripped:
    case Outcome::Reset:
        return left;
    case Outcome::Broken:
        return Broken;
    case Outcome::Pending:
        break;
    }
    if (self && self->Terminated()) {
        BreakLocked();
        return Broken;
    }
    return left;  // timed out; this party stays counted
}

void TCyclicBarrier::SetAction(TBarrierEvent action)
{
    std::lock_guard lock(m_lock);
    m_action = std::move(action);
}

void TCyclicBarrier::Reset()
{
    std::lock_guard lock(m_lock);
    m_broken = false;
    EndGeneration(Outcome::Reset);
}

void TCyclicBarrier::Break()
{
    std::lock_guard lock(m_lock);
    BreakLocked();
}

bool TCyclicBarrier::IsBroken() const
{
    std::lock_guard lock(m_lock);
    return m_broken;
}

int32_t TCyclicBarrier::Count() const
{
    std::lock_guard lock(m_lock);
    return m_count;
}

// ---------------------------------------------------------------------------------------------
// Stopwatch

bool ReadCounter(int64_t& counter)
{
    counter = std::chrono::duration_cast<std::chrono::nanoseconds>(
                  std::chrono::steady_clock::now().time_since_epoch())
                  .count();
    return true;
}

int64_t CounterFrequency() { return 1000000000; }

int32_t ElapsedMs(int64_t start)
{
    int64_t now;
    ReadCounter(now);
    return static_cast<int32_t>(glimora::DelphiRound(1000.0 * static_cast<double>(now - start) /
                                                     static_cast<double>(CounterFrequency())));
}

void GetElapsedMsText(int64_t start, QString& text) { text = QString::number(ElapsedMs(start)); }
