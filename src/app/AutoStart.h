#pragma once
// The automatic start of collection at a whole number of minutes past the
// hour ("r N" / "s N").

namespace kestra::app {

// Seconds from minute:second to the next multiple of `periodMinutes` past the
// hour: (N - minute mod N) * 60 - second.
int SecondsToNextBoundary(int periodMinutes, int minute, int second);

// The first timer tick: 5 s before that boundary, or 55 s after it when the
// boundary is less than 5 s away.
int AutoStartTimerSeconds(int periodMinutes, int minute, int second);

} // namespace kestra::app
