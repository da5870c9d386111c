// Seconds from the command line become the same waits on every processor:
// out-of-range values are clamped, never cast (a cast wraps on x86-64 and
// saturates on ARM64).
#include "cli/CliDurations.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace kestra::cli {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(CliDurations, TimeoutMsClampsToTheLongestTimeout)
{
    struct Case {
        double seconds;
        std::uint32_t ms;
    };
    const std::uint32_t longest = static_cast<std::uint32_t>(kLongestTimeoutSeconds * 1000);
    const Case cases[] = {
        {2.5, 2500},         {0.0004, 0},         {kLongestTimeoutSeconds, longest},
        {5e6, longest},      {1e300, longest},    {-1.0, 0},
        {kNaN, 0},           {4294967.296, longest}, // one past the 32-bit milliseconds
    };
    for (const Case& c : cases) EXPECT_EQ(TimeoutMs(c.seconds), c.ms) << c.seconds;
}

TEST(CliDurations, DeadlineAfterNeverLiesBeforeNow)
{
    const Clock::time_point now = Clock::now();
    EXPECT_EQ(DeadlineAfter(now, 2.5), now + std::chrono::milliseconds(2500));
    EXPECT_EQ(DeadlineAfter(now, 0.0), now);
    EXPECT_EQ(DeadlineAfter(now, -3.0), now);
    EXPECT_EQ(DeadlineAfter(now, kNaN), now);
    // Waits past the clock's range end at its last moment, not in the past.
    for (const double endless : {1e300, 1e12, std::numeric_limits<double>::infinity()})
        EXPECT_EQ(DeadlineAfter(now, endless), Clock::time_point::max()) << endless;
    EXPECT_GT(DeadlineAfter(now, 1e9), now + std::chrono::hours(24 * 365 * 30));
}

} // namespace
} // namespace kestra::cli
