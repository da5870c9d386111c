/*
 * Computes when an automatic start fires so that collection lines up with a multiple of the period
 * past the hour.
 */
#include "app/AutoStart.h"

namespace kestra::app {

namespace {
constexpr int kLeadSeconds = 5;
constexpr int kLateSeconds = 55;
} // namespace

int SecondsToNextBoundary(int periodMinutes, int minute, int second)
{
    // A period below 1 is taken as 1, which keeps the modulo from dividing by zero.
    const int n = periodMinutes < 1 ? 1 : periodMinutes;
    return (n - minute % n) * 60 - second;
}

int AutoStartTimerSeconds(int periodMinutes, int minute, int second)
{
    const int s = SecondsToNextBoundary(periodMinutes, minute, second);
    // Period 10 at minute 7, second 30 gives (10-7)*60-30 = 150, so the timer is 145; at 9:58 the
    // boundary is only 2 s away, so the timer is 2+55 = 57.
    return s - kLeadSeconds < 0 ? s + kLateSeconds : s - kLeadSeconds;
}

} // namespace kestra::app
