#include "cli/CalibrateCommand.h"
#include "cli/CliCommon.h"
#include "cli/ClockCommand.h"
#include "cli/CollectCommand.h"
#include "cli/ConvertCommand.h"
#include "cli/DeployCommands.h"
#include "cli/FirmwareCommand.h"
#include "cli/InfoCommand.h"
#include "cli/PlanCommand.h"
#include "cli/PortsCommand.h"
#include "cli/RecorderCommand.h"
#include "cli/StatsCommand.h"
#include "cli/TerminalCommand.h"

namespace kestra::cli {

// One line per sub-command; each is defined in its own file.
void RegisterCommands(CLI::App& app, LinkOptions& link, int& exitCode)
{
    (void)app;
    (void)link;
    (void)exitCode;
    RegisterPlanCommand(app, exitCode);
    RegisterConvertCommand(app, exitCode);
    RegisterPortsCommand(app, exitCode);
    RegisterStatsCommand(app, exitCode);
    RegisterInfoCommand(app, link, exitCode);
    RegisterClockCommand(app, link, exitCode);
    RegisterDeployCommands(app, link, exitCode);
    RegisterCollectCommand(app, link, exitCode);
    RegisterRecorderCommand(app, link, exitCode);
    RegisterFirmwareCommands(app, link, exitCode);
#ifndef _WIN32
    // The raw-mode console of the terminal is POSIX only so far.
    RegisterTerminalCommand(app, link, exitCode);
#endif
    RegisterCalibrateCommand(app, link, exitCode);
}

} // namespace kestra::cli
