#pragma once
// `kestra ports`: the serial ports present, with the USB adapter behind each
// where the system knows it, so a user can tell which is the instrument's.

#include "cli/CliCommon.h"
#include "link/PortList.h"

#include <ostream>
#include <vector>

namespace kestra::cli {

void RegisterPortsCommand(CLI::App& app, int& exitCode);
int RunPortsCommand(const std::vector<SerialPortDetails>& ports, std::ostream& out);

} // namespace kestra::cli
