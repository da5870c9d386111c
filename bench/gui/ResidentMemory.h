#pragma once
// The process's resident memory, for the graph benchmarks' memory figures.

#include <unistd.h>

#include <fstream>

namespace kestra::bench {

inline long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE) / 1024;
}

} // namespace kestra::bench
