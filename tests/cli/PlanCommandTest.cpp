/*
 * Runs the plan subcommand in-process through RunPlanCommand and checks its exit code, its text
 * and JSON reports, its usage errors for bad KEY=VALUE settings, and its deployment-file load and
 * save. PlanCommandFiles gives each file test a fresh temporary directory named after the test,
 * cleared before and after, so one test's .dep files never reach another. The last two tests go
 * through the registered CLI subcommand and through JsonObjectWriter on its own.
 */
#include "cli/CliCommon.h"
#include "cli/JsonWriter.h"
#include "cli/PlanCommand.h"
#include "planning/Config.h"
#include "planning/DeploymentFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace kestra::cli {
namespace {

namespace fs = std::filesystem;

struct PlanRun {
    int code = 0;
    std::string out;
    std::string err;
};

// Uses string streams so nothing reaches the real console, and returns the code with both captured
// texts so a failing assertion can print err.
PlanRun RunPlan(const PlanOptions& options)
{
    std::ostringstream out;
    std::ostringstream err;
    PlanRun run;
    run.code = RunPlanCommand(options, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

// Plain substring search; an empty part always matches.
bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class PlanCommandFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The current test's name keeps each TEST_F in its own directory, and remove_all first
        // clears anything left by an earlier aborted run.
        m_dir = fs::temp_directory_path() /
                (std::string("kestra-plancmd-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    static std::string ReadAll(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Binary mode keeps the bytes exact for the whole-file comparisons; a missing file reads
        // as an empty string.
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    fs::path m_dir;
};

TEST(PlanCommand, DefaultsReportLoadRangesAndVolume)
{
    // Empty options mean no settings, no load, no save and text output, so the report shows the
    // default plan. Each key is padded to a 25-character column, the layout that Line reproduces
    // below.
    const PlanRun run = RunPlan({});
    EXPECT_EQ(run.code, kExitOk);
    EXPECT_TRUE(run.err.empty()) << run.err;
    for (const char* line : {"measurement_load_pct     59\n", "vertical_range_ms        0.23\n",
                             "horizontal_range_ms      0.81\n", "volume_mm                14.9\n",
                             "result                   0 (valid)\n"})
        EXPECT_TRUE(Has(run.out, line)) << line;
}

TEST(PlanCommand, FastestRateWithSlowestRangeIsInvalid)
{
    PlanOptions options;
    // Each value is allowed on its own, so this is not a usage error: the plan is built, reported
    // and judged invalid, giving kExitFailure with the full report still written.
    options.sets = {"rate_hz=64", "range_ms=0.01"};
    options.json = true;
    const PlanRun run = RunPlan(options);
    EXPECT_EQ(run.code, kExitFailure);
    EXPECT_TRUE(Has(run.out, "\"valid\":false"));
    EXPECT_TRUE(Has(run.out, "\"result\":-1"));
    // In JSON the message keeps its \r separators as escapes; the same advice also goes to err.
    EXPECT_TRUE(Has(run.out, "\"message\":\"Invalid configuration!\\r\\rPlease increase the velocity range\\r or "
                             "reduce the sampling rate.\""));
    EXPECT_TRUE(Has(run.err, "Please increase the velocity range"));
}

TEST(PlanCommand, BadSettingsAreUsageErrorsNamingTheKey)
{
    struct Case {
        const char* set;
        const char* expected;
    };
    // Each setting runs alone and must give kExitUsage with nothing on out. The error names the
    // key for bad values, for name characters (path characters, too long, non-ASCII UTF-8), for
    // unknown keys, for a missing '=', and for keys gated by advanced=1 or hardware=1.
    for (const Case c : {Case{"rate_hz=65", "rate_hz: \"65\" is not allowed; rate_hz takes 1, 2, 4, 8, 16, 32 or 64"},
                         Case{"range_ms=0.5", "range_ms takes 7, 4, 2, 1, 0.3, 0.1 or 0.01 (m/s)"},
                         Case{"salinity=-1", "salinity takes 0 to 3276.7 (ppt)"},
                         Case{"sound_speed=6000.5", "sound_speed takes 0 to 6000 (m/s)"},
                         Case{"burst_interval=32401", "burst_interval takes 1 to 32400 (s)"},
                         Case{"duration_days=abc", "duration_days takes 0 to 32768 (days)"},
                         Case{"name=../x", "name takes 1 to 6 printable ASCII characters"},
                         Case{"name=TOOLONG", "name takes 1 to 6 printable ASCII characters"},
                         Case{"name=\xC3\xA9t\xC3\xA9", "name takes 1 to 6 printable ASCII characters"},
                         Case{"volts=3", "unknown key \"volts\""},
                         Case{"rate_hz", "\"rate_hz\" is not KEY=VALUE"},
                         Case{"power=low", "power: takes effect only with advanced=1"},
                         Case{"t4=80", "t4: takes effect only with hardware=1"},
                         Case{"mag_filter=33", "mag_filter takes 1 to 32"}}) {
        PlanOptions options;
        options.sets = {c.set};
        const PlanRun run = RunPlan(options);
        EXPECT_EQ(run.code, kExitUsage) << c.set;
        EXPECT_TRUE(Has(run.err, c.expected)) << c.set << " -> " << run.err;
        EXPECT_TRUE(run.out.empty()) << c.set;
    }
}

TEST(PlanCommand, AdvancedSettingsReachThePlan)
{
    PlanOptions options;
    // Without advanced=1, power and the other advanced keys are usage errors, as the table above
    // shows. power=low is reported as LOW+, so the report label need not match the input value.
    options.sets = {"advanced=1", "transmit_mm=8", "volume_mm=18.9", "power=low", "ain1=slow", "ain2=fast"};
    const PlanRun run = RunPlan(options);
    EXPECT_EQ(run.code, kExitOk) << run.err;
    for (const char* line : {"t1                       4\n", "t3                       7\n", "power                    LOW+\n",
                             "ain1                     slow\n", "ain2                     fast\n"})
        EXPECT_TRUE(Has(run.out, line)) << line;
}

TEST_F(PlanCommandFiles, SavedPlanLoadsAndSavesAgainByteIdentical)
{
    PlanOptions first;
    // The comma inside the comment value must survive both the setting parse and the file.
    // geography=lake gives the 0.0 salinity checked after the reload.
    first.sets = {"rate_hz=16", "burst=1", "samples_per_burst=512", "burst_interval=900", "name=PIER1",
                  "comment=Test, pier", "geography=lake"};
    first.save = Path("a.dep");
    ASSERT_EQ(RunPlan(first).code, kExitOk);

    PlanOptions second;
    second.load = Path("a.dep");
    second.save = Path("b.dep");
    const PlanRun run = RunPlan(second);
    EXPECT_EQ(run.code, kExitOk) << run.err;
    EXPECT_TRUE(Has(run.out, "salinity                 0.0\n")); // lake water
    // A saved plan has the fixed size kDeploymentFileSize, and load-then-save must give back every
    // byte, so any field the loader drops or reformats shows up here.
    EXPECT_EQ(ReadAll(Path("a.dep")).size(), kDeploymentFileSize);
    EXPECT_EQ(ReadAll(Path("a.dep")), ReadAll(Path("b.dep")));
}

// One line of the text output.
std::string Line(const std::string& key, const std::string& value)
{
    std::string line = key;
    // resize pads with spaces, or cuts a longer key, to 25 characters. For example, the
    // 20-character "measurement_load_pct" gets 5 spaces and "t4" gets 23, matching the fixed-width
    // lines in the first test.
    line.resize(25, ' ');
    return line + value + "\n";
}

TEST_F(PlanCommandFiles, HardwarePlanDerivesFromItsCountsAndKeepsThemThroughAFile)
{
    PlanOptions first;
    // With hardware=1 the raw counts are given directly, and the report derives the range, the
    // rate and the load from them.
    first.sets = {"hardware=1", "lag1=50", "sample_period=32", "t4=80"};
    first.save = Path("hw.dep");
    const PlanRun made = RunPlan(first);
    ASSERT_EQ(made.code, kExitOk) << made.err;
    for (const std::string& line : {Line("hardware", "1"), Line("range_ms", "1.00"), Line("rate_hz", "16"),
                                    Line("t4", "80"), Line("measurement_load_pct", "33")})
        EXPECT_TRUE(Has(made.out, line)) << line << made.out;

    PlanOptions second;
    second.load = Path("hw.dep");
    const PlanRun loaded = RunPlan(second);
    EXPECT_EQ(loaded.code, kExitOk) << loaded.err;
    // After loading, the raw counts lag1 and sample_period must come back exactly as given, not
    // rebuilt from the derived range and rate.
    for (const std::string& line : {Line("hardware", "1"), Line("lag1", "50"), Line("t4", "80"),
                                    Line("sample_period", "32"), Line("measurement_load_pct", "33")})
        EXPECT_TRUE(Has(loaded.out, line)) << line << loaded.out;
}

TEST_F(PlanCommandFiles, RejectedFileGivesDefaultsItsMessageAndNoSave)
{
    {
        // The temporary ofstream is flushed and closed at the end of this statement, before the
        // command opens the file.
        std::ofstream(Path("short.dep"), std::ios::binary) << "too short";
    }
    PlanOptions options;
    options.load = Path("short.dep");
    options.save = Path("out.dep");
    options.json = true;
    const PlanRun run = RunPlan(options);
    EXPECT_EQ(run.code, kExitFailure);
    // A rejected file falls back to the defaults: the report still appears with the default load
    // of 59, the exit is a failure, and the save is skipped.
    EXPECT_TRUE(Has(run.err, "Invalid configuration file!\nUsing default settings"));
    EXPECT_TRUE(Has(run.out, "\"measurement_load_pct\":59"));
    EXPECT_FALSE(fs::exists(Path("out.dep")));
}

TEST_F(PlanCommandFiles, MissingFileIsAReportedFailure)
{
    PlanOptions options;
    options.load = Path("none.dep");
    const PlanRun run = RunPlan(options);
    EXPECT_EQ(run.code, kExitFailure);
    // The error puts the path on its own line before the reason.
    EXPECT_TRUE(Has(run.err, "none.dep\nFile not found."));
}

TEST_F(PlanCommandFiles, InvalidPlanIsNotSavedOverAnExistingFile)
{
    PlanOptions good;
    good.save = Path("a.dep");
    // A valid default plan is saved first, so the next step can prove that an invalid plan leaves
    // those bytes untouched.
    ASSERT_EQ(RunPlan(good).code, kExitOk);
    const std::string before = ReadAll(Path("a.dep"));
    PlanOptions bad;
    bad.sets = {"rate_hz=64", "range_ms=0.01"};
    bad.save = Path("a.dep");
    EXPECT_EQ(RunPlan(bad).code, kExitFailure);
    EXPECT_EQ(ReadAll(Path("a.dep")), before);
}

TEST(PlanCommand, RegisteredSubcommandParsesRepeatedSets)
{
    CLI::App app;
    LinkOptions link;
    // The -7 sentinel shows that the registered callback really wrote exitCode.
    int exitCode = -7;
    RegisterCommands(app, link, exitCode);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // CLI11's vector overload of parse takes the arguments last-to-first, so this reads as: plan
    // --json --set rate_hz=64 --set range_ms=0.01. Both --set values must accumulate.
    app.parse(std::vector<std::string>{"range_ms=0.01", "--set", "rate_hz=64", "--set", "--json", "plan"});
    const std::string out = testing::internal::GetCapturedStdout();
    // stderr is captured only to keep the invalid-plan message off the console; the capture has to
    // be ended.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(exitCode, kExitFailure);
    EXPECT_TRUE(Has(out, "\"rate_hz\":64"));
    EXPECT_TRUE(Has(out, "\"range_ms\":0.01"));
}

TEST(JsonWriter, EscapesAndFormats)
{
    JsonObjectWriter json;
    json.Add("text", "a\"b\\c\r\n\t\x01");
    json.Add("n", 42);
    json.Add("x", 0.23);
    json.Add("nan", std::nan(""));
    json.Add("yes", true);
    EXPECT_EQ(json.Finish(), "{\"text\":\"a\\\"b\\\\c\\r\\n\\t\\u0001\",\"n\":42,\"x\":0.23,\"nan\":null,\"yes\":true}\n");
    // A writer with no fields still gives a complete object.
    EXPECT_EQ(JsonObjectWriter().Finish(), "{}\n");
}

} // namespace
} // namespace kestra::cli
