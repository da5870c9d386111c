#pragma once
// One worker thread for the data viewer: reading, cleaning and drawing run
// there, never on the GUI thread. A new job replaces one still waiting (a
// zoom supersedes the zoom before it); its result comes back to the window
// on the GUI thread through the job's own queued call.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kestra::gui {

class CViewerWorker
{
public:
    CViewerWorker();
    // Waits for the job in hand; a waiting one is dropped.
    ~CViewerWorker();
    CViewerWorker(const CViewerWorker&) = delete;
    CViewerWorker& operator=(const CViewerWorker&) = delete;

    void Post(std::function<void()> job);
    // No job waiting and none running.
    bool Idle() const;

private:
    void Run();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::function<void()> pending_;
    bool busy_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace kestra::gui
