// The job runner on a user-interface thread of the test's own: the test's
// thread is that thread and runs what the job queues for it.
#include "app/JobRunner.h"
#include "app/JobUserInterface.h"
#include "support/ScriptedUi.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kestra::app {
namespace {

using namespace std::chrono_literals;

class CQueueUiThread final : public IUiThread
{
public:
    bool IsUiThread() const override { return std::this_thread::get_id() == id_; }
    void Post(std::function<void()> call) override
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(call));
        wake_.notify_all();
    }
    // Runs queued calls until `until` holds; false when it did not within the limit.
    bool RunUntil(const std::function<bool()>& until, std::chrono::seconds limit = 20s)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!until()) {
            std::unique_lock lock(mutex_);
            if (!wake_.wait_until(lock, std::min(end, std::chrono::steady_clock::now() + 10ms),
                                  [&] { return !queue_.empty(); })) {
                if (std::chrono::steady_clock::now() >= end) return false;
                continue;
            }
            std::function<void()> call = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            call();
        }
        return true;
    }

private:
    std::thread::id id_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
};

TEST(JobRunner, CallsReachTheUiThreadInOrderAndASecondJobIsRefused)
{
    CQueueUiThread ui;
    CJobRunner runner(ui);
    std::vector<std::pair<int, bool>> calls; // value, on the ui thread
    std::thread::id jobThread;
    bool finished = false;
    bool finishedOnUi = false;
    ASSERT_TRUE(runner.Start(
        [&] {
            jobThread = std::this_thread::get_id();
            for (int i = 0; i < 3; ++i) {
                int seen = -1;
                EXPECT_TRUE(runner.OnUi([&] {
                    calls.emplace_back(i, ui.IsUiThread());
                    seen = i;
                }));
                // The job waited: the call's result is there.
                EXPECT_EQ(seen, i);
            }
        },
        [&] {
            finished = true;
            finishedOnUi = ui.IsUiThread();
        }));
    EXPECT_TRUE(runner.Running());
    EXPECT_FALSE(runner.Start([] {}));
    ASSERT_TRUE(ui.RunUntil([&] { return finished; }));
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_TRUE(finishedOnUi);
    EXPECT_FALSE(runner.Running());
    ASSERT_EQ(calls.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(calls[std::size_t(i)], std::make_pair(i, true));
    // Once the job ended the next one starts.
    bool second = false;
    ASSERT_TRUE(runner.Start([] {}, [&] { second = true; }));
    EXPECT_TRUE(ui.RunUntil([&] { return second; }));
}

TEST(JobRunner, WorkLentWhileTheJobWaitsRunsOnTheJobsThread)
{
    CQueueUiThread ui;
    CJobRunner runner(ui);
    std::thread::id jobThread, lentThread;
    bool lentFinished = false, jobFinished = false;
    ASSERT_TRUE(runner.Start(
        [&] {
            jobThread = std::this_thread::get_id();
            // A dialog on the ui thread hands its exchange back to the job.
            runner.OnUi([&] {
                EXPECT_TRUE(runner.Lend([&] { lentThread = std::this_thread::get_id(); },
                                        [&] { lentFinished = ui.IsUiThread(); }));
                ASSERT_TRUE(ui.RunUntil([&] { return lentFinished; }));
            });
        },
        [&] { jobFinished = true; }));
    ASSERT_TRUE(ui.RunUntil([&] { return jobFinished; }));
    EXPECT_EQ(lentThread, jobThread);
    EXPECT_TRUE(lentFinished);
    // Without a job, lent work is a job of its own.
    bool alone = false;
    ASSERT_TRUE(runner.Lend([] {}, [&] { alone = true; }));
    EXPECT_TRUE(ui.RunUntil([&] { return alone; }));
}

TEST(JobRunner, AbandonedJobGetsTheSafeAnswersAndEnds)
{
    CQueueUiThread ui;
    test::ScriptedUi scripted;
    scripted.SetDefaultAnswer(Answer::Yes);
    CJobRunner runner(ui);
    CJobUserInterface jobUi(runner, scripted);
    std::atomic<bool> waiting{false};
    Answer yesNo = Answer::Yes, okCancel = Answer::Ok, ok = Answer::Cancel;
    bool cancelPressed = false, cancelConfirmed = false, otherQuestion = true;
    ASSERT_TRUE(runner.Start([&] {
        // The first question is never answered: the program quits under it.
        waiting = true;
        yesNo = jobUi.Ask("first", Buttons::YesNo);
        okCancel = jobUi.Ask("second", Buttons::OkCancel);
        ok = jobUi.Ask("third", Buttons::Ok);
        jobUi.Message("not shown");
        cancelPressed = jobUi.Progress().TakeCancelPress();
        cancelConfirmed = jobUi.Progress().Ask("Are you sure you want to Cancel?");
        otherQuestion = jobUi.Progress().Ask("Continue?");
    }));
    while (!waiting) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    runner.Abandon();
    runner.Join();
    EXPECT_FALSE(runner.Running());
    EXPECT_EQ(yesNo, Answer::No);
    EXPECT_EQ(okCancel, Answer::Cancel);
    EXPECT_EQ(ok, Answer::Ok);
    EXPECT_TRUE(cancelPressed);
    EXPECT_TRUE(cancelConfirmed);
    EXPECT_FALSE(otherQuestion);
    // What was queued before the end is not carried out afterwards.
    ui.RunUntil([] { return false; }, 0s);
    EXPECT_TRUE(scripted.shown.empty());
    EXPECT_FALSE(runner.Start([] {}));
}

TEST(JobUserInterface, CallsThroughOnTheUiThread)
{
    CQueueUiThread ui;
    test::ScriptedUi scripted;
    scripted.AnswerWhen("go on", Answer::Yes);
    CJobRunner runner(ui);
    CJobUserInterface jobUi(runner, scripted);
    EXPECT_EQ(jobUi.Ask("go on?", Buttons::YesNo), Answer::Yes);
    jobUi.Message("done");
    ASSERT_EQ(scripted.shown.size(), 2u);
    EXPECT_EQ(scripted.shown[1].text, "done");
}

} // namespace
} // namespace kestra::app
