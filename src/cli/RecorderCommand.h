#pragma once
// `kestra recorder list|download|dump|erase`: the instrument's recorder.

#include "cli/CliCommon.h"

#include <ostream>
#include <string>

namespace kestra::cli {

struct RecorderOptions {
    int index = -1;
    std::string out;
    double splitMb = 0; // 0: one file
    bool noHeader = false;
    bool crc = true; // block checksums, as the desktop program reads
    bool yes = false;
    long downloadBaud = 115200;
    bool includeFat = false;
    bool all = false;
    double offsetKb = 0;
    double amountKb = 100;
    bool resume = false;
    std::string dir; // save under the file's own (cleaned) name in this folder
    std::size_t receiveBuffer = 0; // bytes; 0 keeps the link's
};

void RegisterRecorderCommand(CLI::App& app, LinkOptions& link, int& exitCode);
int RunRecorderList(const LinkOptions& link, std::ostream& out, std::ostream& err);
int RunRecorderDownload(const LinkOptions& link, const RecorderOptions& options, std::ostream& out, std::ostream& err);
int RunRecorderDump(const LinkOptions& link, const RecorderOptions& options, std::ostream& out, std::ostream& err);
int RunRecorderErase(const LinkOptions& link, const RecorderOptions& options, std::ostream& out, std::ostream& err);

} // namespace kestra::cli
