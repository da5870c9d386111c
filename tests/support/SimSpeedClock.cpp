#include "SimSpeedClock.h"

#include <cmath>

namespace kestra::test {

void SimSpeedClock::SleepMs(std::uint32_t ms)
{
    // Rounded up: a wait is never shorter than its span of the instrument's time.
    SystemClock().SleepMs(static_cast<std::uint32_t>(std::ceil(ms / speed_)));
}

} // namespace kestra::test
