/*
 * Tests the `convert` command end to end by parsing real argument lists into a CLI11 app and
 * checking the text files it writes into a per-process temporary folder. Each test starts from a
 * one-record `run.kst` built from the conversion fixtures, with `XDG_CONFIG_HOME` pointed at a
 * private folder so settings files can be planted or broken. `RunConvert` drives the registered
 * command and returns the exit code it stored. The tests cover analog scaling, parallel jobs,
 * repair with a deployment plan, output-name clashes, non-data inputs and quality-control options.
 */
#include "cli/ConvertCommand.h"
#include "planning/Config.h"
#include "planning/DeploymentFile.h"
#include "support/ConversionFixtures.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace kestra::cli {
namespace {

namespace fs = std::filesystem;
using namespace kestra::test;

class ConvertCommandTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id in the folder name keeps concurrently running test binaries from sharing
        // or deleting each other's files.
        dir_ = fs::temp_directory_path() / ("kestra-convert-cli-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        // The previous value is kept so that TearDown can restore it; the settings lookups in
        // these tests read only the private config folder.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);

        Bytes file = ConfigHeader(MakeFixtureConf({}));
        Append(file, SystemData({}));
        Append(file, VelocityHeader({}));
        VelocitySample s;
        s.analog1 = 1000;
        // 0x1234 is 4660, the value the expected velocity lines show in the second analog column.
        s.analog2 = 0x1234;
        Append(file, Velocity(s));
        WriteFile((dir_ / "run.kst").string(), file);
    }
    void TearDown() override
    {
        // An empty saved value is treated as "was unset", so a variable that was set but empty is
        // removed rather than restored.
        if (oldConfig_.empty()) ::unsetenv("XDG_CONFIG_HOME");
        else ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        fs::remove_all(dir_);
    }

    static int RunConvert(std::vector<std::string> args)
    {
        CLI::App app;
        // If the registered command never stores a status, the test sees -1, which matches none of
        // the expected codes.
        int exitCode = -1;
        RegisterConvertCommand(app, exitCode);
        args.insert(args.begin(), "convert");
        // CLI11's vector form of `parse` takes the arguments in reverse order, last one first, so
        // the command name must end up at the back.
        std::reverse(args.begin(), args.end());
        app.parse(args);
        return exitCode;
    }

    int Convert(std::vector<std::string> args)
    {
        // The input path goes last, after any options, as a positional argument.
        args.push_back((dir_ / "run.kst").string());
        return RunConvert(std::move(args));
    }

    // The last two analog columns and the flag of the first velocity line.
    std::string VelocityTail(std::size_t chars)
    {
        const auto lines = ReadLines((dir_ / "run.dat").string());
        // A readable sentinel makes a missing output fail the comparison instead of throwing from
        // `substr`.
        if (lines.empty()) return "(no velocity line)";
        return lines.front().substr(lines.front().size() - std::min(chars, lines.front().size()));
    }

    void WriteSettings(const std::string& text) { std::ofstream(dir_ / "config" / "Halvik" / "Kestra.settings") << text; }

    fs::path dir_;
    std::string oldConfig_;
};

TEST_F(ConvertCommandTest, AnalogScalingUsesTheStoredSettings)
{
    ASSERT_EQ(Convert({}), 0);
    EXPECT_EQ(VelocityTail(14), " 1000  4660  0");

    // No settings file: the defaults give the counts in the scaled format.
    ASSERT_EQ(Convert({"--analog-scaling"}), 0);
    // With no settings file the defaults give no scaling, so 1000 and 4660 come out unchanged but
    // with one decimal place.
    EXPECT_EQ(VelocityTail(16), "1000.0 4660.0  0");

    fs::create_directories(dir_ / "config" / "Halvik");
    WriteSettings("[Settings/AnalogScaling]\n\"UnitMax1\"=\"655.35\"\n\"Offset2\"=\"-0.5\"\n");
    ASSERT_EQ(Convert({"--analog-scaling"}), 0);
    // 1000 counts × 655.35 / 65535 = 10.0 for channel 1; channel 2 keeps its default scale and
    // adds the offset, 4660 − 0.5 = 4659.5.
    EXPECT_EQ(VelocityTail(16), "  10.0 4659.5  0");
}

TEST_F(ConvertCommandTest, AnUnreadableSettingsFileStopsTheScaledConversion)
{
    // A folder where the settings file belongs makes that file unreadable without removing it.
    fs::create_directories(dir_ / "config" / "Halvik" / "Kestra.settings");
    EXPECT_EQ(Convert({"--analog-scaling"}), 1);
    EXPECT_FALSE(fs::exists(dir_ / "run.dat"));
    EXPECT_EQ(Convert({}), 0); // without scaling the settings are not needed
}

// Maps each file name in `dir` to its full binary contents, without descending into subfolders, so
// two output folders can be compared exactly.
std::map<std::string, std::string> FilesIn(const fs::path& dir)
{
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        files[e.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

TEST_F(ConvertCommandTest, ParallelJobsWriteWhatSingleRunsWrite)
{
    // A second, longer file with a damaged record and a second burst.
    Bytes b = ConfigHeader(MakeFixtureConf({}));
    for (int burst = 0; burst < 2; ++burst) {
        Append(b, SystemData({}));
        Append(b, VelocityHeader({}));
        for (std::uint8_t i = 0; i < 200; ++i) {
            VelocitySample s;
            s.counter = i;
            // The largest value, 199 × 37 − 3000 = 4363, still fits in an `int16_t`.
            s.velocity[0] = static_cast<std::int16_t>(i * 37 - 3000);
            Bytes v = Velocity(s);
            // Flipping one bit in the record's last byte damages record 50, so both runs must
            // treat a bad record the same way.
            if (i == 50) v.back() ^= 0x40;
            Append(b, v);
        }
    }
    WriteFile((dir_ / "b.kst").string(), b);
    const std::string a = (dir_ / "run.kst").string(), bPath = (dir_ / "b.kst").string();
    for (const char* sub : {"parallel", "single"}) fs::create_directories(dir_ / sub);

    ASSERT_EQ(RunConvert({"-j", "2", "-o", (dir_ / "parallel").string(), a, bPath}), 0);
    ASSERT_EQ(RunConvert({"-o", (dir_ / "single").string(), a}), 0);
    ASSERT_EQ(RunConvert({"-o", (dir_ / "single").string(), bPath}), 0);
    const auto parallel = FilesIn(dir_ / "parallel");
    // Each of the two inputs yields at least three files.
    EXPECT_GE(parallel.size(), 6u); // at least velocity, sensor and header of each
    EXPECT_EQ(parallel, FilesIn(dir_ / "single"));
}

TEST_F(ConvertCommandTest, RepairedCopyTakesTheConfigurationOfTheChosenDeployment)
{
    // Records only: the configuration header was lost.
    Bytes bare;
    Append(bare, VelocityHeader({}));
    VelocitySample s;
    s.velocity = {-1234, 500, 0};
    Append(bare, Velocity(s));
    WriteFile((dir_ / "bare.kst").string(), bare);
    // The output is named after the input given, `bare.kst`, not after any deployment.
    const std::string velocity = (dir_ / "bare.dat").string(); // named after the input given

    CConfig plan;
    plan.SetDefaults();
    plan.velocityRangeIndex = 5; // a range with 0.1 mm scaling
    plan.beams = 3;
    std::string error;
    ASSERT_TRUE(SaveDeploymentFile(dir_ / "slow.dep", plan, error)) << error;

    testing::internal::CaptureStderr();
    ASSERT_EQ(RunConvert({"--repair", "--plan", (dir_ / "slow.dep").string(), (dir_ / "bare.kst").string()}), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("default settings"), std::string::npos);
    auto lines = ReadLines(velocity);
    ASSERT_EQ(lines.size(), 1u);
    // Range index 5 scales the raw −1234 by 0.1 mm, giving −0.1234 m; the defaults below give
    // −1.2340.
    EXPECT_EQ(lines[0].substr(12, 8), " -0.1234");

    // Without a deployment the defaults are used, and said to be.
    testing::internal::CaptureStderr();
    ASSERT_EQ(RunConvert({"--repair", (dir_ / "bare.kst").string()}), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("default settings"), std::string::npos);
    lines = ReadLines(velocity);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(12, 8), " -1.2340");

    // A deployment file that cannot be read stops before anything is written.
    fs::remove(velocity);
    // `none.dep` does not exist.
    EXPECT_EQ(RunConvert({"--repair", "--plan", (dir_ / "none.dep").string(), (dir_ / "bare.kst").string()}), 1);
    EXPECT_FALSE(fs::exists(velocity));
}

TEST_F(ConvertCommandTest, InputsThatWouldShareOutputsAreRefused)
{
    for (const char* sub : {"a", "b", "out"}) fs::create_directories(dir_ / sub);
    fs::copy_file(dir_ / "run.kst", dir_ / "a" / "run.kst");
    fs::copy_file(dir_ / "run.kst", dir_ / "b" / "run.kst");
    const std::string a = (dir_ / "a" / "run.kst").string(), b = (dir_ / "b" / "run.kst").string();
    const std::string out = (dir_ / "out").string();
    // Both inputs are named `run.kst`, so their outputs would collide in `out`; exit status 2 is
    // returned and nothing is written.
    EXPECT_EQ(RunConvert({"-j", "2", "-o", out, a, b}), 2);
    EXPECT_TRUE(fs::is_empty(dir_ / "out"));
    // Each in its own folder, or told apart by a prefix, they convert.
    EXPECT_EQ(RunConvert({"-j", "2", a, b}), 0);
    EXPECT_TRUE(fs::exists(dir_ / "a" / "run.dat") && fs::exists(dir_ / "b" / "run.dat"));
    EXPECT_EQ(RunConvert({"-o", out, "--prefix", "x", a}), 0);
    // `a` and the fixture's `run.kst` have the same base name, so the same clash applies with a
    // single output folder.
    EXPECT_EQ(RunConvert({"-o", out, a, (dir_ / "run.kst").string()}), 2);
}

TEST_F(ConvertCommandTest, AFileThatIsNotADataFileFailsTheRun)
{
    std::ofstream(dir_ / "notes.kst") << "field notes, not a recording\n";
    EXPECT_EQ(RunConvert({(dir_ / "notes.kst").string()}), 1);
    // No output of any kind appears for a rejected input.
    EXPECT_FALSE(fs::exists(dir_ / "notes.ssl"));
    // One bad file among good ones still fails the run; the good one is converted.
    fs::remove(dir_ / "run.dat");
    EXPECT_EQ(RunConvert({(dir_ / "notes.kst").string(), (dir_ / "run.kst").string()}), 1);
    EXPECT_TRUE(fs::exists(dir_ / "run.dat"));
}

} // namespace
} // namespace kestra::cli

namespace kestra::cli {
namespace {

// This reopens the same unnamed namespace within this file, so the fixture above is still visible
// here.
TEST_F(ConvertCommandTest, QualityControlOptionsReachTheFlagFile)
{
    // The fixture's correlations are 90, 80 and 70 %: below 95 on every beam.
    ASSERT_EQ(Convert({"--qc", "--corr", "95", "--snr", "0", "--despike", "none", "--replace", "last"}), 0);
    const auto lines = ReadLines((dir_ / "run_QC.dat").string());
    ASSERT_EQ(lines.size(), 1u);
    std::istringstream in(lines[0]);
    int burst = 0, ensemble = 0, f1 = 0, f2 = 0, f3 = 0;
    in >> burst >> ensemble >> f1 >> f2 >> f3;
    // 1: low correlation. Nothing good to replace with, so no 64.
    EXPECT_EQ(f1 & 3, 1);
    EXPECT_EQ(f2 & 3, 1);
    EXPECT_EQ(f3 & 3, 1);
    // Bit 64 is set only when a flagged value was replaced; with every beam below the threshold,
    // "last" has no good value to use.
    EXPECT_EQ((f1 | f2 | f3) & 64, 0);
}

TEST_F(ConvertCommandTest, QualityControlSettingsNeedQc)
{
    // Quality-control thresholds without `--qc`, and despike methods outside the accepted set, are
    // rejected while parsing, before any conversion runs.
    EXPECT_THROW(Convert({"--corr", "80"}), CLI::ParseError);
    EXPECT_THROW(Convert({"--qc", "--despike", "wavelet"}), CLI::ParseError);
    EXPECT_FALSE(fs::exists(dir_ / "run_QC.dat"));
}

} // namespace
} // namespace kestra::cli
