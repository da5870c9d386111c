#pragma once
// `kestra collect`: online collection with disk recording, a line of the
// filtered values each second, Ctrl-C to stop.

#include "cli/CliCommon.h"

#include <ostream>
#include <string>

namespace kestra::cli {

struct CollectOptions {
    std::string base;   // recording base name (".kst", ".ksa" added)
    std::string plan;   // deployment file; empty: the defaults
    double seconds = 0; // 0: until Ctrl-C
    bool ascii = false;
    bool overwrite = false; // replace BASE.kst / BASE.ksa when they exist
    bool yes = false;
};

int RunCollect(const LinkOptions& link, const CollectOptions& options, std::ostream& out, std::ostream& err);
void RegisterCollectCommand(CLI::App& app, LinkOptions& link, int& exitCode);

} // namespace kestra::cli
