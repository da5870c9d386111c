#pragma once
// A clock for link tests: ticks move only when a sleep or a timed wait runs
// out (or the test advances them), so time-outs cost no real time.

#include "link/Clock.h"

#include <atomic>
#include <mutex>

namespace kestra::test {

class LinkFakeClock final : public IClock
{
public:
    std::uint64_t TickMs() override { return tick_; }
    WallTime Now(bool utc) override;
    void SleepMs(std::uint32_t ms) override;
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& ready) override;

    void Advance(std::uint64_t ms) { tick_ += ms; }
    void SetNow(const WallTime& t);
    bool LastNowWasUtc() const { return lastUtc_; }

private:
    std::atomic<std::uint64_t> tick_{0};
    std::atomic<bool> lastUtc_{false};
    std::mutex mutex_;
    WallTime now_{2026, 12, 31, 9, 5, 7, 123};
};

} // namespace kestra::test
