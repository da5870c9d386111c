// Kept apart: the kernel's termios2 cannot share a translation unit with <termios.h>.
#include "sim/PtyBaud.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace kestra::sim {

std::int32_t TerminalBaud(int fd)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return 0;
    return static_cast<std::int32_t>(t.c_ospeed);
}

} // namespace kestra::sim
