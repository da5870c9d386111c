#pragma once
// A clock for instrument-link tests that runs `speed` times faster than the
// wall clock: the link's waits and time-outs pass quickly, while reads that
// block on the line still take real time. Sleeps are logged, and the time of
// day can be pinned.

#include "link/Clock.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

namespace kestra::test {

class CommScaledClock final : public IClock
{
public:
    explicit CommScaledClock(double speed = 1.0);

    std::uint64_t TickMs() override;
    WallTime Now(bool utc) override;
    void SleepMs(std::uint32_t ms) override;
    bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, std::uint32_t ms,
                 const std::function<bool()>& ready) override;

    void PinNow(const WallTime& t);
    std::vector<std::uint32_t> Sleeps() const;

private:
    std::chrono::milliseconds Real(std::uint32_t ms) const;

    double speed_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    mutable std::mutex mutex_;
    std::vector<std::uint32_t> sleeps_;
    std::optional<WallTime> pinned_;
};

} // namespace kestra::test
