#include "app/JobRunner.h"

namespace kestra::app {

CJobRunner::~CJobRunner()
{
    Abandon();
    Join();
    const std::lock_guard lock(shared_->mutex);
    shared_->gone = true;
}

void CJobRunner::PostGuarded(std::function<void()> call)
{
    ui_.Post([shared = shared_, call = std::move(call)] {
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->gone) return;
        }
        call();
    });
}

bool CJobRunner::Start(std::function<void()> job, std::function<void()> finished)
{
    if (abandoned_ || running_.exchange(true)) return false;
    // The last job's thread has posted its end already; it only has to exit.
    if (worker_.joinable()) worker_.join();
    worker_ = std::thread([this, job = std::move(job), finished = std::move(finished)]() mutable {
        job();
        // Work lent after the job stopped waiting (abandoned) still runs, so
        // whoever lent it sees it end.
        for (;;) {
            std::unique_lock lock(shared_->mutex);
            if (shared_->lent.empty()) break;
            std::function<void()> work = std::move(shared_->lent.front());
            shared_->lent.pop_front();
            lock.unlock();
            work();
        }
        // Abandoned, nobody may serve the end; whoever still waits for it does.
        if (abandoned_) running_ = false;
        PostGuarded([this, finished = std::move(finished)] {
            running_ = false;
            if (finished) finished();
        });
    });
    return true;
}

bool CJobRunner::OnUi(const std::function<void()>& call)
{
    if (ui_.IsUiThread()) {
        call();
        return true;
    }
    Shared& s = *shared_;
    struct State {
        bool started = false;
        bool done = false;
    };
    auto state = std::make_shared<State>(); // guarded by s.mutex
    // Counted as waiting before the call is queued: the call may lend work
    // back before this thread gets to its wait below.
    {
        const std::lock_guard lock(s.mutex);
        if (s.abandoned) return false;
        ++s.waitingOnUi;
    }
    // `call` lives on this thread's stack: the user-interface thread only
    // starts it while this thread still waits, and once started it is
    // waited for to its end, abandoned or not.
    ui_.Post([shared = shared_, state, &call] {
        {
            const std::lock_guard lock(shared->mutex);
            if (shared->abandoned || shared->gone) return;
            state->started = true;
        }
        call();
        const std::lock_guard lock(shared->mutex);
        state->done = true;
        shared->wake.notify_all();
    });
    std::unique_lock lock(s.mutex);
    while (!state->done && !(s.abandoned && !state->started)) {
        if (!s.lent.empty()) {
            std::function<void()> work = std::move(s.lent.front());
            s.lent.pop_front();
            lock.unlock();
            work();
            lock.lock();
            continue;
        }
        s.wake.wait(lock);
    }
    --s.waitingOnUi;
    return state->done;
}

bool CJobRunner::Lend(std::function<void()> work, std::function<void()> finished)
{
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->abandoned) return false;
        if (shared_->waitingOnUi > 0) {
            shared_->lent.push_back([this, work = std::move(work), finished = std::move(finished)]() mutable {
                work();
                if (finished) PostGuarded(std::move(finished));
            });
            shared_->wake.notify_all();
            return true;
        }
    }
    if (running_) return false;
    return Start(std::move(work), std::move(finished));
}

void CJobRunner::Abandon()
{
    abandoned_ = true;
    const std::lock_guard lock(shared_->mutex);
    shared_->abandoned = true;
    shared_->wake.notify_all();
}

void CJobRunner::Join()
{
    if (worker_.joinable()) worker_.join();
    running_ = false;
}

} // namespace kestra::app
