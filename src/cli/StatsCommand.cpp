/*
 * Implements the stats subcommand. CLI11 fills a shared StatsArgs, and the callback turns it into
 * one StatsOptions used for every file. Each input is opened as a CZorvFile, and its results are
 * written under a base name made from the output folder and the input's stem. A file that fails to
 * open or write is reported on standard error and the remaining files still run. The exit code is
 * a failure if any file failed.
 */
#include "cli/StatsCommand.h"

#include "cli/CliCommon.h"
#include "conversion/StatsFile.h"
#include "conversion/ZorvFile.h"
#include "files/Utf8Path.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>

namespace kestra::cli {

namespace {

struct StatsArgs {
    std::vector<std::string> files;
    std::string outDir;
    double window = kDefaultStatsWindowSeconds;
    double minCorrelation = kDefaultMinCorrelation, minSnr = kDefaultMinSnr;
    std::string despike = "gn";
    std::string format = "csv";
};

// Messages use carriage returns as line breaks. These become newlines and leading ones are
// dropped, so "\rA\rB" prints as "A", a newline, then "B".
std::string Terminal(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', '\n');
    while (!text.empty() && text.front() == '\n') text.erase(text.begin());
    return text;
}

int RunStats(const StatsArgs& a)
{
    StatsOptions options;
    options.windowSeconds = a.window;
    options.qc.thresholds.minCorrelation = a.minCorrelation;
    options.qc.thresholds.minSnr = a.minSnr;
    // Any value other than acc or none selects phase space; the option check admits only gn
    // besides those two.
    options.qc.despike.method = a.despike == "acc"    ? DespikeMethod::Acceleration
                                : a.despike == "none" ? DespikeMethod::None
                                                      : DespikeMethod::PhaseSpace;
    options.qc.replacement = Replacement::Linear;
    options.format = a.format == "nc" ? OutputFormat::NetCdf : OutputFormat::Csv;
    bool allOk = true;
    for (const std::string& path : a.files) {
        auto file = std::make_unique<CZorvFile>();
        if (!file->Open(path, true)) {
            std::cerr << path << ": " << Terminal(file->Message()) << '\n';
            allOk = false;
            continue;
        }
        const std::filesystem::path in = PathFromUtf8(path);
        // Without --out-dir, results go next to the input. For example, "data/run1.zorv" gives the
        // base "data/run1", printed with the stats and spectra endings after it.
        const std::filesystem::path folder = a.outDir.empty() ? in.parent_path() : PathFromUtf8(a.outDir);
        const std::string base = Utf8FromPath(folder / in.stem());
        std::string message;
        if (!WriteFileStatistics(*file, base, options, message)) {
            std::cerr << path << ": " << Terminal(message) << '\n';
            allOk = false;
            continue;
        }
        // The line printed names the output files for the chosen format: one NetCDF file, or two
        // CSV files.
        if (options.format == OutputFormat::NetCdf)
            std::cout << path << " -> " << base << kStatsNetCdfEnding << '\n';
        else
            std::cout << path << " -> " << base << kStatsEnding << ", " << base << kSpectraEnding << '\n';
    }
    return allOk ? kExitOk : kExitFailure;
}

} // namespace

void RegisterStatsCommand(CLI::App& app, int& exitCode)
{
    // The arguments live in a shared pointer so the callback still owns them after registration
    // returns and CLI11 parses later.
    auto args = std::make_shared<StatsArgs>();
    CLI::App* cmd = app.add_subcommand(
        "stats", "Statistics (mean, spread, turbulent kinetic energy, Reynolds stresses, dissipation) and spectra "
                 "of the cleaned velocities, per burst or window, as CSV or NetCDF");
    cmd->add_option("FILE", args->files, "Binary data files")->required();
    cmd->add_option("-o,--out-dir", args->outDir, "Output folder (default: each input file's own folder)");
    cmd->add_option("--window", args->window, "Window length in seconds (default 600); bursts are never joined")
        ->check(CLI::PositiveNumber);
    cmd->add_option("--corr", args->minCorrelation, "Lowest good correlation in percent (default 70)")
        ->check(CLI::Range(0.0, 100.0));
    cmd->add_option("--snr", args->minSnr, "Lowest good signal-to-noise ratio in dB (default 5)");
    cmd->add_option("--despike", args->despike, "Spike detection: gn (default), acc or none")
        ->check(CLI::IsMember({"gn", "acc", "none"}));
    cmd->add_option("--format", args->format,
                    "csv (default): <name>_stats.csv and <name>_spectra.csv; nc: both tables in <name>_stats.nc")
        ->check(CLI::IsMember({"csv", "nc"}));
    cmd->callback([args, &exitCode]() { exitCode = RunStats(*args); });
}

} // namespace kestra::cli
