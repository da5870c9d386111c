/*
 * RealClock answers the IClock port from the standard library: steady_clock for ticks,
 * system_clock for calendar time, and condition waits with a timeout. SystemClock hands out one
 * shared instance.
 */
#include "link/Clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace kestra {

namespace {

class RealClock final : public IClock
{
public:
    std::uint64_t TickMs() override
    {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    WallTime Now(bool utc) override
    {
        using namespace std::chrono;
        const auto now = system_clock::now();
        const std::time_t secs = system_clock::to_time_t(now);
        // The remainder is negative for times before the epoch, hence the added 1000 on the
        // return.
        const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm tm{};
        // The reentrant POSIX forms fill the local tm, so concurrent calls do not share a buffer.
        if (utc)
            gmtime_r(&secs, &tm);
        else
            localtime_r(&secs, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min,         tm.tm_sec,     static_cast<int>(ms < 0 ? ms + 1000 : ms)};
    }

    void SleepMs(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& ready) override
    {
        return cv.wait_for(lock, std::chrono::milliseconds(ms), ready);
    }
};

} // namespace

IClock& SystemClock()
{
    // A function-local static is initialised once, on first use, and that is thread-safe.
    static RealClock clock;
    return clock;
}

} // namespace kestra
