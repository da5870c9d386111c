#pragma once
// `kestra convert`: binary data files to text files.

#include <CLI/CLI.hpp>

namespace kestra::cli {

void RegisterConvertCommand(CLI::App& app, int& exitCode);

} // namespace kestra::cli
