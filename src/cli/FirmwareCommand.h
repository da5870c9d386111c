#pragma once
// `kestra firmware FILE.bin --yes` and `kestra head-config FILE --yes`.

#include "cli/CliCommon.h"

#include <ostream>
#include <string>

namespace kestra::cli {

struct FirmwareOptions {
    std::string file;
    bool yes = false;
    long upgradeBaud = 115200;
};

void RegisterFirmwareCommands(CLI::App& app, LinkOptions& link, int& exitCode);
int RunFirmwareUpgrade(const LinkOptions& link, const FirmwareOptions& options, std::ostream& out, std::ostream& err);
int RunHeadConfig(const LinkOptions& link, const FirmwareOptions& options, std::ostream& out, std::ostream& err);

} // namespace kestra::cli
