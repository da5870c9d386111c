#pragma once
// Shared pieces of the `kestra` command-line tool: exit codes, the global
// link options, and the registration of each sub-command.

#include <CLI/CLI.hpp>

#include <string>

namespace kestra::cli {

// 0 success, 1 a failure the program reports, 2 bad usage.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// Options given before the sub-command, used by every instrument command.
struct LinkOptions {
    std::string port;          // device path or "sim:"
    long baud = 0;             // 0: the stored or default rate
    double timeoutSeconds = 0; // 0: each operation's own time-out
    bool noBaudSearch = false;
};

// Each sub-command adds itself to `app`; its callback stores the exit code
// in `exitCode`. Sub-commands live in one file each and are listed in
// Commands.cpp.
void RegisterCommands(CLI::App& app, LinkOptions& link, int& exitCode);

} // namespace kestra::cli
