// Kept apart from the termios adapter: <asm/termbits.h> clashes with <termios.h>.
#include "link/PosixCustomBaud.h"

#include <cerrno>

#ifdef __linux__

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace kestra::posix {

// Clears the standard rate bits for both directions and sets BOTHER, so c_ispeed and c_ospeed set
// an arbitrary rate. Returns 0, or the errno of the failing ioctl.
int SetCustomBaud(int fd, std::uint32_t baud)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return errno;
    tio.c_cflag &= ~static_cast<tcflag_t>(CBAUD | (CBAUD << IBSHIFT));
    tio.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    tio.c_ispeed = baud;
    tio.c_ospeed = baud;
    if (ioctl(fd, TCSETS2, &tio) != 0) return errno;
    return 0;
}

// Reports the output speed the driver holds.
int GetDriverBaud(int fd, std::uint32_t& baud)
{
    struct termios2 tio {};
    if (ioctl(fd, TCGETS2, &tio) != 0) return errno;
    baud = tio.c_ospeed;
    return 0;
}

} // namespace kestra::posix

#else

namespace kestra::posix {

// On other systems both report ENOTSUP without touching the port.
int SetCustomBaud(int, std::uint32_t) { return ENOTSUP; }
int GetDriverBaud(int, std::uint32_t&) { return ENOTSUP; }

} // namespace kestra::posix

#endif
