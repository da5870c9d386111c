#pragma once
// `kestra deploy-start` and `kestra deploy-stop`: the recorder deployment of
// the desktop program, with its checks and questions, on a terminal.

#include "cli/CliCommon.h"

#include <ostream>
#include <string>

namespace kestra::cli {

struct DeployStartOptions {
    std::string plan;    // deployment file
    bool now = false;    // start at once
    std::string at;      // "YYYY-MM-DD HH:MM:SS"; neither: the next whole minute
    std::string name;    // empty: the plan's
    std::string comment; // empty: the plan's
    bool commentGiven = false;
    // The output options; unset ones keep the stored setting (off here).
    bool wickmark = false;
    bool acousticModem = false;
    bool serialOutput = false;
    bool yes = false;
};

int RunDeployStart(const LinkOptions& link, const DeployStartOptions& options, std::ostream& out, std::ostream& err);
int RunDeployStop(const LinkOptions& link, bool yes, std::ostream& out, std::ostream& err);

void RegisterDeployCommands(CLI::App& app, LinkOptions& link, int& exitCode);

} // namespace kestra::cli
