#pragma once
// The process's resident memory and open handles, for the graph benchmarks'
// memory figures and the soak's growth checks.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace kestra::bench {

inline long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

// "VmRSS" of /proc/self/status, in KiB; -1 when it cannot be read.
inline long StatusRssKiB()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kib = -1;
            status >> kib;
            return kib;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}

// Entries of /proc/self/fd (the listing's own handle included, the same
// every time).
inline int OpenHandles()
{
    std::error_code ec;
    int n = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return ec ? -1 : n;
}

} // namespace kestra::bench
