#pragma once
// CJobRunner: runs one instrument job at a time on a worker thread, so the
// window stays responsive while the link waits. What a job shows or asks goes
// to the user-interface thread and is waited for (OnUi). While a job waits
// there, the user-interface thread may hand work back to the job's thread
// (Lend): a dialog opened by the job runs its own exchanges there, never on
// the window's thread and never on a second link thread.
//
// When the program quits under a job, Abandon() stops every wait for the
// user-interface thread: calls still to come are not carried out, so the job
// runs to its end on its own answers (Cancel, No) and can be joined.

#include "app/UiThread.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kestra::app {

class CJobRunner
{
public:
    explicit CJobRunner(IUiThread& ui) : ui_(ui) {}
    // Abandons a running job and waits for it to end.
    ~CJobRunner();
    CJobRunner(const CJobRunner&) = delete;
    CJobRunner& operator=(const CJobRunner&) = delete;

    // Starts `job` on the worker thread; `finished` runs on the user-interface
    // thread once it has ended. Refused (false) while another job runs.
    bool Start(std::function<void()> job, std::function<void()> finished = {});
    bool Running() const { return running_; }

    // Runs `call` on the user-interface thread and waits for it; on that
    // thread it runs at once. False when abandoned (`call` did not run).
    bool OnUi(const std::function<void()>& call);
    bool OnUiThread() const { return ui_.IsUiThread(); }

    // From the user-interface thread: runs `work` on the job's thread while
    // the job waits in OnUi, else as a job of its own; `finished` follows on
    // the user-interface thread. False when neither is possible (a job runs
    // but does not wait for this thread).
    bool Lend(std::function<void()> work, std::function<void()> finished);

    void Abandon();
    bool Abandoned() const { return abandoned_; }

    // Waits until no job runs, serving nothing: for the end of the program
    // after Abandon, and for tests whose user-interface thread is their own.
    void Join();

private:
    // What calls queued to the user-interface thread may still reach after
    // the runner is gone.
    struct Shared {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> lent; // taken by the job while it waits in OnUi
        int waitingOnUi = 0;
        bool abandoned = false;
        bool gone = false; // the runner was destroyed: queued calls do nothing
    };
    // Queues `call` to the user-interface thread unless the runner is gone by then.
    void PostGuarded(std::function<void()> call);

    IUiThread& ui_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::atomic<bool> running_{false};
    std::atomic<bool> abandoned_{false};
    std::thread worker_;
};

} // namespace kestra::app
