#pragma once
// A manual-reset event: stays set until reset; every waiter sees it. The
// pause hand-over between the user-interface thread and the worker uses two.
// Set releases every thread waiting at that moment even if Reset follows at
// once (as a command's resume followed by the next command's pause does).

#include "link/Clock.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kestra {

class ManualResetEvent
{
public:
    explicit ManualResetEvent(bool initiallySet = false) : set_(initiallySet) {}

    void Set()
    {
        {
            std::lock_guard lock(mutex_);
            set_ = true;
            ++generation_;
        }
        cv_.notify_all();
    }

    void Reset()
    {
        std::lock_guard lock(mutex_);
        set_ = false;
    }

    bool IsSet() const
    {
        std::lock_guard lock(mutex_);
        return set_;
    }

    // True when the event was set within `ms` of `clock`.
    bool Wait(std::uint32_t ms, IClock& clock)
    {
        std::unique_lock lock(mutex_);
        const std::uint64_t seen = generation_;
        return clock.WaitFor(cv_, lock, ms, [&] { return set_ || generation_ != seen; });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool set_;
    std::uint64_t generation_ = 0;
};

} // namespace kestra
