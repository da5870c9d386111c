#pragma once
// Seconds given on the command line as the integer waits the link and the
// loops use. A plain cast of an out-of-range double wraps on x86-64 and
// saturates on ARM64 (and is undefined either way), so every such value goes
// through these.

#include <chrono>
#include <cstdint>

namespace kestra::cli {

// The longest answer time-out taken: the link adds its own margins to the
// base in 32-bit milliseconds, so the base keeps room below that limit.
inline constexpr double kLongestTimeoutSeconds = 86400.0;

// Milliseconds for a command time-out; NaN and negatives give 0, anything
// longer than kLongestTimeoutSeconds gives that.
std::uint32_t TimeoutMs(double seconds);

// The moment `seconds` after `now`; NaN and negatives give `now`, a wait
// past the clock's range gives its last moment.
std::chrono::steady_clock::time_point DeadlineAfter(std::chrono::steady_clock::time_point now, double seconds);

} // namespace kestra::cli
