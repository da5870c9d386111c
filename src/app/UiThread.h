#pragma once
// The user-interface thread as the core sees it: a queue that runs a call
// there later. The GUI puts its event loop behind it; tests a thread of
// their own. Everything else about waiting is the job runner's.

#include <functional>

namespace kestra::app {

class IUiThread
{
public:
    virtual ~IUiThread() = default;
    // True on the user-interface thread itself.
    virtual bool IsUiThread() const = 0;
    // Queues `call` to run on the user-interface thread; returns at once.
    virtual void Post(std::function<void()> call) = 0;
};

} // namespace kestra::app
