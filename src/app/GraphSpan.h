#pragma once
// The graphs' time span: every page keeps span x rate points per subset, so
// the span is bounded by a point budget at the fastest sampling rate (half an
// hour at 64 Hz, some 50 MB over the thirteen pages).

namespace kestra::app {

inline constexpr int kSweepPointBudget = 115200;
inline constexpr int kFastestSweepRateHz = 64;
inline constexpr int kMaxTimeSpanSeconds = kSweepPointBudget / kFastestSweepRateHz;

namespace text {
// After the longest time span in seconds.
inline constexpr const char* TimeSpanLimitSuffix =
    " s is the longest time span: a longer one would hold more points than the graphs can keep.";
} // namespace text

} // namespace kestra::app
