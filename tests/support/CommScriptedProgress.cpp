/*
 * Finds statuses for the scripted progress window; all its other members are inline.
 */
#include "CommScriptedProgress.h"

namespace kestra::test {

std::string CommScriptedProgress::StatusStartingWith(const std::string& prefix) const
{
    // rfind at position 0 tests for a prefix, and the earliest status set wins, so an empty prefix
    // matches the first status.
    for (const std::string& s : statuses)
        if (s.rfind(prefix, 0) == 0) return s;
    return {};
}

} // namespace kestra::test
