#pragma once
// The rate the program set on its end of a pseudo-terminal.

#include <cstdint>

namespace kestra::sim {

// Rate of the terminal open as `fd`, including rates without a B constant;
// 0 when it cannot be read.
std::int32_t TerminalBaud(int fd);

} // namespace kestra::sim
