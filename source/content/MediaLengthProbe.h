#pragma once
// Reads the length of media files away from the main thread. Reading a length parses the file,
// which takes a while on a large or slow file and up to its time limit on a damaged one; the
// editor asks and goes on, and the answer comes back on the main thread through its event loop.
#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

class TMediaLengthProbe {
public:
    // Length in ms and frame rate of a file, 0 when unknown; runs on the probe's worker and
    // gives up early with 0 once cancel is set.
    using TProbe = std::function<int64_t(const QString& fileName, float& fps, const std::atomic<bool>& cancel)>;
    // Called on the main thread with the probe's result.
    using TAnswer = std::function<void(int64_t ms, float fps)>;

    TMediaLengthProbe();
    // Cuts a running probe short and waits for the worker; answers not yet given are dropped.
    ~TMediaLengthProbe();
    TMediaLengthProbe(const TMediaLengthProbe&) = delete;
    TMediaLengthProbe& operator=(const TMediaLengthProbe&) = delete;

    // Queues a probe of the file; requests are taken in order, one at a time. Call from the
    // main thread, with an application object (the answer needs its event loop).
    void Request(const QString& fileName, TProbe probe, TAnswer answer);
    // Requests whose answer has not been given yet.
    int Pending() const;

private:
    struct TJob {
        QString FileName;
        TProbe Probe;
        TAnswer Answer;
    };
    void Work();

    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<TJob> m_jobs;  // under m_lock
    bool m_stop = false;      // under m_lock
    std::atomic<bool> m_cancel{false};
    std::atomic<int> m_pending{0};
    // Answers are posted to this object, which lives on the main thread and goes with the probe.
    std::unique_ptr<QObject> m_receiver;
    std::thread m_worker;
};
