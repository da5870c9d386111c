#pragma once
// The core's clock is the link's clock port (link/Clock.h): the system clock
// in the program, a controllable one in tests. These helpers give its time
// in the forms the flows use.

#include "formats/SystemTime.h"
#include "link/Clock.h"

namespace kestra::app {

inline CSystemTime ToSystemTime(const WallTime& t)
{
    return CSystemTime(t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond);
}

// The computer's local time now.
inline CSystemTime LocalNow(IClock& clock) { return ToSystemTime(clock.Now(false)); }

} // namespace kestra::app
