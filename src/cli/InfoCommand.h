#pragma once
// `kestra info`: connect and describe the instrument and its configuration.

#include "cli/CliCommon.h"

#include <ostream>

namespace kestra::cli {

void RegisterInfoCommand(CLI::App& app, LinkOptions& link, int& exitCode);
int RunInfoCommand(const LinkOptions& link, std::ostream& out, std::ostream& err);

} // namespace kestra::cli
