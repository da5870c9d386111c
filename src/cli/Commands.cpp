#include "cli/CliCommon.h"

namespace kestra::cli {

// One line per sub-command; each is defined in its own file.
void RegisterCommands(CLI::App& app, LinkOptions& link, int& exitCode)
{
    (void)app;
    (void)link;
    (void)exitCode;
}

} // namespace kestra::cli
