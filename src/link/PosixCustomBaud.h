#pragma once
// Baud rates outside the termios speed table (600000, 1250000, ...). Only
// Linux offers them (termios2 with BOTHER); elsewhere these report ENOTSUP.

#include <cstdint>

namespace kestra::posix {

// Sets both directions of `fd` to `baud`. Returns 0 or an errno value.
int SetCustomBaud(int fd, std::uint32_t baud);

// The output rate the driver holds now. Returns 0 or an errno value.
int GetDriverBaud(int fd, std::uint32_t& baud);

} // namespace kestra::posix
