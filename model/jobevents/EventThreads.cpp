/*
 * Shares the slices of one walk between the calling thread and a fixed set of detached threads.
 * The caller publishes the work under a lock, takes slice 0, then draws further slices from the
 * same counter as the others until none is left. It returns only when every slice is finished.
 * Only one walk runs at a time.
 */
#include "model/jobevents/EventThreads.h"

#include <QThread>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::atomic<qsizetype> threadsFrom = 2000;

// Plain threads, not QThreads, which would each hold an event dispatcher's descriptor open
// all the time the process runs.
class Threads
{
public:
    Threads()
    {
        // One thread fewer than the ideal count, because the caller works too, but at least one:
        // an ideal count of 8 gives 7.
        for (int i = std::max(QThread::idealThreadCount() - 1, 1); i > 0; --i)
            std::thread([this] { serve(); }).detach();
    }

    // Needs at least one slice and work that several threads may call at once; work must not start
    // another walk itself.
    bool run(qsizetype slices, const std::function<void(qsizetype)> &work)
    {
        const std::unique_lock busy(m_busy, std::try_to_lock);
        if (!busy.owns_lock())
            return false;
        {
            const std::lock_guard locked(m_lock);
            m_work = &work;
            // Slice 0 is the caller's and is not counted as finished, so the target is one below
            // the slice count: of 3 slices, 1 and 2 are handed out and 2 must finish.
            m_next = 1;
            m_slices = slices;
            m_finished = 0;
        }
        m_wake.notify_all();
        work(0);
        std::unique_lock locked(m_lock);
        while (m_next < m_slices) {
            const qsizetype slice = m_next++;
            locked.unlock();
            work(slice);
            locked.lock();
            ++m_finished;
        }
        // The threads use the caller's function through a pointer, so returning before the last
        // slice ends would leave them with a dangling one.
        m_done.wait(locked, [this] { return m_finished == m_slices - 1; });
        m_work = nullptr;
        return true;
    }

private:
    void serve()
    {
        std::unique_lock locked(m_lock);
        for (;;) {
            // The test also covers threads that wake after all slices are taken; they go back to
            // waiting.
            m_wake.wait(locked, [this] { return m_work && m_next < m_slices; });
            const qsizetype slice = m_next++;
            const std::function<void(qsizetype)> *work = m_work;
            locked.unlock();
            (*work)(slice);
            locked.lock();
            if (++m_finished == m_slices - 1)
                m_done.notify_one();
        }
    }

    std::mutex m_busy;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(qsizetype)> *m_work = nullptr;
    qsizetype m_next = 0;
    qsizetype m_slices = 0;
    qsizetype m_finished = 0;
};

Threads &threads()
{
    // Never destroyed: its threads wait on it until the process ends.
    static Threads *const kept = new Threads;
    return *kept;
}

} // namespace

qsizetype EventThreads::slicesFor(qsizetype events)
{
    constexpr qsizetype SlicesPerThread = 4;
    // With 8 threads, 2000 events give 32 slices and 1999 give one. The minimum keeps slices from
    // outnumbering events when the threshold is lowered.
    return events < threadsFrom ? 1 : std::min<qsizetype>(QThread::idealThreadCount() * SlicesPerThread, events);
}

bool EventThreads::run(qsizetype slices, const std::function<void(qsizetype)> &work)
{
    return threads().run(slices, work);
}

void EventThreads::threadFrom(qsizetype events)
{
    threadsFrom = events;
}

qsizetype EventThreads::threadedFrom()
{
    return threadsFrom;
}
