#pragma once
// `kestra terminal`: the instrument's raw byte line on a text terminal. Keys
// go to the instrument as typed, its replies are shown as text or as a hex
// dump; Ctrl-B sends a break, Ctrl-] or Ctrl-C quits. Without a terminal on
// standard input, its lines are sent as commands.

#include "cli/CliCommon.h"

#include <ostream>
#include <string>

namespace kestra::cli {

struct TerminalOptions {
    bool hex = false;         // --hex: replies as a hex dump (and command files sent raw)
    bool echo = false;        // --echo: show what is sent
    bool hexCommands = false; // --hex-commands: command lines are hex byte values
    std::string log;          // --log FILE: every received byte
    std::string commands;     // --commands FILE: played first
};

void RegisterTerminalCommand(CLI::App& app, LinkOptions& link, int& exitCode);
// Keys are read from `inFd`, the session is written to `outFd`.
int RunTerminal(const LinkOptions& link, const TerminalOptions& options, int inFd, int outFd, std::ostream& err);

} // namespace kestra::cli
