#include "cli/CliDurations.h"

#include <algorithm>

namespace kestra::cli {

std::uint32_t TimeoutMs(double seconds)
{
    if (!(seconds > 0)) return 0;
    return static_cast<std::uint32_t>(std::min(seconds, kLongestTimeoutSeconds) * 1000.0);
}

std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::steady_clock::time_point now, double seconds)
{
    using Clock = std::chrono::steady_clock;
    if (!(seconds > 0)) return now;
    // Past half the clock's room (over a century) the wait is endless anyway,
    // and the limit keeps the rounded product clear of overflow.
    const std::chrono::duration<double> room = Clock::time_point::max() - now;
    if (seconds >= room.count() / 2) return Clock::time_point::max();
    return now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

} // namespace kestra::cli
