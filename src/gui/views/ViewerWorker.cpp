/*
 * Runs posted jobs one at a time on its own thread; pending_ holds at most one waiting job, so a
 * Post replaces any job not yet started.
 */
#include "gui/views/ViewerWorker.h"

namespace kestra::gui {

// thread_ is declared last, so the mutex, the condition and the flags exist before Run starts.
CViewerWorker::CViewerWorker() : thread_([this] { Run(); }) {}

CViewerWorker::~CViewerWorker()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        // A waiting job is dropped; a running one finishes before join returns.
        pending_ = nullptr;
    }
    wake_.notify_all();
    thread_.join();
}

void CViewerWorker::Post(std::function<void()> job)
{
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(job);
    }
    wake_.notify_all();
}

bool CViewerWorker::Idle() const
{
    std::lock_guard lock(mutex_);
    return !busy_ && !pending_;
}

void CViewerWorker::Run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stop_ || pending_; });
        if (stop_) return;
        std::function<void()> job = std::move(pending_);
        pending_ = nullptr;
        busy_ = true;
        // The lock is released while the job runs, so Post and Idle do not block on it.
        lock.unlock();
        job();
        lock.lock();
        busy_ = false;
    }
}

} // namespace kestra::gui
