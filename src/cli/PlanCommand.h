#pragma once
// `kestra plan`: load a deployment file, change inputs by key, save, and
// print every derived figure with the validation result.

#include <CLI/CLI.hpp>

#include <iosfwd>
#include <string>
#include <vector>

namespace kestra::cli {

struct PlanOptions {
    std::string load;              // deployment file to start from; empty: the defaults
    std::vector<std::string> sets; // KEY=VALUE, applied in order
    std::string save;              // deployment file to write; empty: none
    bool json = false;
};

// Runs the command; returns the exit code (0, 1 a reported failure or an
// invalid plan, 2 bad usage).
int RunPlanCommand(const PlanOptions& options, std::ostream& out, std::ostream& err);

void RegisterPlanCommand(CLI::App& app, int& exitCode);

} // namespace kestra::cli
