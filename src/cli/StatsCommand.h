#pragma once
// `kestra stats`: burst and window statistics and spectra of recordings.

#include <CLI/CLI.hpp>

namespace kestra::cli {

void RegisterStatsCommand(CLI::App& app, int& exitCode);

} // namespace kestra::cli
