#pragma once
// The program's clock beside a simulated instrument that runs `speed` times
// faster than the wall clock. A sleep gives the instrument a span of its own
// time (to settle, to start sampling), so it passes that many times faster;
// ticks and timed waits bound how long a reply may take, and stay on the
// wall clock so that a loaded machine keeps its margin.

#include "link/Clock.h"

namespace kestra::test {

class SimSpeedClock final : public IClock
{
public:
    explicit SimSpeedClock(double speed) : speed_(speed > 0 ? speed : 1.0) {}

    std::uint64_t TickMs() override { return SystemClock().TickMs(); }
    WallTime Now(bool utc) override { return SystemClock().Now(utc); }
    void SleepMs(std::uint32_t ms) override;
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& ready) override
    {
        return SystemClock().WaitFor(cv, lock, ms, ready);
    }

private:
    double speed_;
};

} // namespace kestra::test
