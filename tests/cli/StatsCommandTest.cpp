/*
 * Runs the stats subcommand through CLI11 the way a command line would. A small recording of
 * twenty velocity samples is written to a temp folder and converted into a statistics table and a
 * spectra table. Bad options and a missing input are then checked for their exit code or parse
 * error.
 */
#include "cli/StatsCommand.h"
#include "support/ConversionFixtures.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestra::cli {
namespace {

namespace fs = std::filesystem;
using namespace kestra::test;

// CLI11 takes a vector of arguments in reverse order, so the subcommand name goes in front and the
// whole list is then reversed. exitCode stays -1 if no handler sets it.
int RunStats(std::vector<std::string> args)
{
    CLI::App app;
    int exitCode = -1;
    RegisterStatsCommand(app, exitCode);
    args.insert(args.begin(), "stats");
    std::reverse(args.begin(), args.end());
    app.parse(args);
    return exitCode;
}

TEST(StatsCommand, WritesTheTablesIntoTheOutputFolderAndFailsOnAMissingFile)
{
    const fs::path dir = fs::temp_directory_path() / ("kestra-stats-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    Bytes file = ConfigHeader(MakeFixtureConf({}));
    Append(file, SystemData({}));
    Append(file, VelocityHeader({}));
    for (int i = 0; i < 20; ++i) {
        VelocitySample s;
        s.counter = static_cast<std::uint8_t>(i);
        s.amplitude = {140, 140, 140};
        s.velocity = {static_cast<std::int16_t>(100 + i), 0, 0};
        Append(file, Velocity(s));
    }
    WriteFile((dir / "run.kst").string(), file);

    // A 600-sample window is longer than the 20 samples, so the table holds a header and exactly
    // one window row.
    EXPECT_EQ(RunStats({"--window", "600", "-o", (dir / "out").string(), (dir / "run.kst").string()}), 0);
    const auto stats = ReadLines((dir / "out" / "run_stats.csv").string());
    ASSERT_EQ(stats.size(), 2u);
    // Window 1 from sample 1 of burst 1, 20 samples.
    EXPECT_EQ(stats[1].substr(0, 9), "1,1,1,20,");
    EXPECT_TRUE(fs::exists(dir / "out" / "run_spectra.csv"));
#ifdef KESTRA_HAVE_NETCDF
    // Both tables in one NetCDF file, beside the CSV ones.
    EXPECT_EQ(RunStats({"--format", "nc", "-o", (dir / "out").string(), (dir / "run.kst").string()}), 0);
    EXPECT_GT(fs::file_size(dir / "out" / "run_stats.nc"), 0u);
#endif
    // An unknown format is refused while parsing, so the call throws instead of returning a code.
    EXPECT_THROW(RunStats({"--format", "xls", (dir / "run.kst").string()}), CLI::ParseError);

    // A missing input passes parsing and comes back as exit code 1, while a zero window is refused
    // by the option check itself.
    EXPECT_EQ(RunStats({(dir / "missing.kst").string()}), 1);
    EXPECT_THROW(RunStats({"--window", "0", (dir / "run.kst").string()}), CLI::ParseError);
    fs::remove_all(dir);
}

} // namespace
} // namespace kestra::cli
