#pragma once
// What to tell a user whose serial port was refused for permission: on Linux
// a USB adapter belongs to a group (dialout, uucp...) the user must join.

#include <string>

namespace kestra {

// The name of the group that owns the device at `path`; empty when the
// device or its group cannot be read.
std::string PortOwnerGroup(const std::string& path);

// The advice for a port owned by `group` (empty: not known).
std::string PortPermissionAdvice(const std::string& group);

} // namespace kestra
