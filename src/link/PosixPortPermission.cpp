/*
 * Finds the group that owns a device node and turns it into advice for a user whose port was
 * refused. Any failure gives an empty group name, and the advice has a general wording for that
 * case.
 */
#include "link/PortPermission.h"

#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestra {

std::string PortOwnerGroup(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    long size = ::sysconf(_SC_GETGR_R_SIZE_MAX);
    // getgrgid_r needs a caller buffer; sysconf gives its size, or -1 when there is no fixed
    // limit, and 16384 bytes is used then.
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    struct group entry {};
    struct group* found = nullptr;
    if (::getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->gr_name == nullptr)
        return {};
    return found->gr_name;
}

std::string PortPermissionAdvice(const std::string& group)
{
    // A new group membership reaches only the processes of a new login.
    if (group.empty())
        return "Add your user to the group that owns the port, then log out and log in again.";
    return "The port belongs to the group \"" + group + "\": add your user to it (sudo usermod -aG " + group +
           " $USER), then log out and log in again.";
}

} // namespace kestra
