#pragma once
// `kestra clock`: the instrument's clock against the computer's, and setting it.

#include "cli/CliCommon.h"

#include <ostream>

namespace kestra::cli {

struct ClockOptions {
    bool toComputer = false; // --pc
    std::string setTime;     // --set "YYYY-MM-DD HH:MM:SS"
};

void RegisterClockCommand(CLI::App& app, LinkOptions& link, int& exitCode);
int RunClockCommand(const LinkOptions& link, const ClockOptions& options, std::ostream& out, std::ostream& err);

} // namespace kestra::cli
