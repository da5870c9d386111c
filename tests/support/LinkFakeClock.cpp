/*
 * Advances a fake tick counter instead of really waiting: sleeps and timed-out waits add their
 * full duration to tick_ after about one real millisecond. Now returns whatever time SetNow last
 * stored.
 */
#include "LinkFakeClock.h"

#include <chrono>
#include <thread>

namespace kestra::test {

WallTime LinkFakeClock::Now(bool utc)
{
    lastUtc_ = utc;
    std::lock_guard lock(mutex_);
    return now_;
}

void LinkFakeClock::SetNow(const WallTime& t)
{
    std::lock_guard lock(mutex_);
    now_ = t;
}

void LinkFakeClock::SleepMs(std::uint32_t ms)
{
    // A real millisecond keeps a loop that sleeps from spinning hot.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    tick_ += ms;
}

bool LinkFakeClock::WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                            const std::function<bool()>& ready)
{
    if (cv.wait_for(lock, std::chrono::milliseconds(1), ready)) return true;
    // Only a wait that is still not ready after the real millisecond advances the clock. Then
    // ready is checked once more, so a condition that became true in the meantime still counts.
    tick_ += ms;
    return ready();
}

} // namespace kestra::test
