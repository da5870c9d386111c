#pragma once
// The link's clock and sleep, behind a small port so that tests can drive
// time where the link's behaviour depends on it (pause and stop time-outs,
// recording flush interval, log-line time tags).

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kestra {

// Calendar time of day, as the log lines and event time stamps show it.
struct WallTime {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class IClock
{
public:
    virtual ~IClock() = default;

    // Milliseconds from an arbitrary start; never goes backwards.
    virtual std::uint64_t TickMs() = 0;

    // Current calendar time, in UTC when `utc` is set, else local time.
    virtual WallTime Now(bool utc) = 0;

    virtual void SleepMs(std::uint32_t ms) = 0;

    // Waits on `cv` (with `lock` held on entry and exit) until `ready()` holds
    // or `ms` milliseconds of this clock have passed. Returns ready().
    virtual bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                         const std::function<bool()>& ready) = 0;
};

// The process's real clock (steady clock for ticks, system clock for time).
IClock& SystemClock();

// A start tick that answers the milliseconds elapsed since.
class CTickCount
{
public:
    explicit CTickCount(IClock& clock) : clock_(&clock), start_(clock.TickMs()) {}

    void Restart() { start_ = clock_->TickMs(); }
    std::uint64_t ElapsedMs() const { return clock_->TickMs() - start_; }

private:
    IClock* clock_;
    std::uint64_t start_;
};

} // namespace kestra
