/*
 * Scales the link's sense of time by speed_: TickMs reports elapsed steady-clock time multiplied
 * by the speed, while SleepMs and WaitFor divide the requested time by it. At speed 10, a 1000 ms
 * wait takes 100 ms of real time. Now returns the pinned time once PinNow has set one, and the
 * system clock before that. Each sleep is logged under mutex_ for Sleeps().
 */
#include "CommScaledClock.h"

#include <thread>

namespace kestra::test {

// A zero or negative speed falls back to 1.0, which also keeps Real and TickMs from working with a
// zero or negative factor.
CommScaledClock::CommScaledClock(double speed) : speed_(speed > 0 ? speed : 1.0) {}

std::chrono::milliseconds CommScaledClock::Real(std::uint32_t ms) const
{
    // The result is truncated: at speed 3, a 10 ms request becomes 3 ms of real time.
    return std::chrono::milliseconds(static_cast<std::int64_t>(ms / speed_));
}

std::uint64_t CommScaledClock::TickMs()
{
    const auto real = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start_);
    return static_cast<std::uint64_t>(real.count() * speed_);
}

WallTime CommScaledClock::Now(bool utc)
{
    {
        std::lock_guard lock(mutex_);
        if (pinned_) return *pinned_;
    }
    return SystemClock().Now(utc);
}

void CommScaledClock::SleepMs(std::uint32_t ms)
{
    {
        std::lock_guard lock(mutex_);
        sleeps_.push_back(ms);
    }
    std::this_thread::sleep_for(Real(ms));
}

bool CommScaledClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                              const std::function<bool()>& ready)
{
    return cv.wait_for(lock, Real(ms), ready);
}

void CommScaledClock::PinNow(const WallTime& t)
{
    std::lock_guard lock(mutex_);
    pinned_ = t;
}

std::vector<std::uint32_t> CommScaledClock::Sleeps() const
{
    std::lock_guard lock(mutex_);
    return sleeps_;
}

} // namespace kestra::test
