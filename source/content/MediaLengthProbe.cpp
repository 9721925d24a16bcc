#include "MediaLengthProbe.h"

#include <QCoreApplication>
#include <QObject>

namespace {

// Held while an answer is posted and taken first when it runs: Qt's event queue orders the two,
// but through locks the race checker cannot see, so this one makes the order visible to it.
std::mutex g_post;

}  // namespace

TMediaLengthProbe::TMediaLengthProbe() : m_receiver(std::make_unique<QObject>()) {}

TMediaLengthProbe::~TMediaLengthProbe()
{
    {
        std::lock_guard lock(m_lock);
        m_stop = true;
        m_jobs.clear();
    }
    m_cancel = true;
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
    // Answers still queued for the main thread go with their receiver.
    m_receiver.reset();
}

void TMediaLengthProbe::Request(const QString& fileName, TProbe probe, TAnswer answer)
{
    if (!probe || !answer)
        return;
    ++m_pending;
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back(TJob{fileName, std::move(probe), std::move(answer)});
    }
    // The worker is made at the first request: most editors never probe a file.
    if (!m_worker.joinable())
        m_worker = std::thread([this] { Work(); });
    m_wake.notify_one();
}

int TMediaLengthProbe::Pending() const { return m_pending.load(); }

void TMediaLengthProbe::Work()
{
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_stop)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        float fps = -1;
        int64_t ms = 0;
        try {
            ms = job.Probe(job.FileName, fps, m_cancel);
        } catch (...) {
            ms = 0;  // a probe that fails reads as an unknown length
        }
        if (ms <= 0) {
            ms = 0;
            fps = -1;
        }
        std::lock_guard lock(m_lock);
        if (m_stop)
            return;
        // Posted under the lock, so the destructor cannot take the receiver away meanwhile.
        std::lock_guard post(g_post);
        QMetaObject::invokeMethod(
            m_receiver.get(),
            [this, answer = std::move(job.Answer), ms, fps] {
                {
                    std::lock_guard order(g_post);
                }
                --m_pending;
                answer(ms, fps);
            },
            Qt::QueuedConnection);
    }
}
