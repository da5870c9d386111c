// `kestra collect` against the simulated instrument in the same process: a
// line of filtered values each second, a last line after the stop that counts
// every sample shown, and a recording that holds them.
#include "cli/CollectCommand.h"
#include "conversion/ConversionEngine.h"
#include "conversion/ZorvFile.h"
#include "support/FillingRecordingWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace kestra::cli {
namespace {

namespace fs = std::filesystem;

std::vector<long long> SampleCounts(const std::string& out)
{
    std::vector<long long> counts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string elapsed, unit, label;
        long long n = -1;
        if (words >> elapsed >> unit >> label >> n && label == "samples") counts.push_back(n);
    }
    return counts;
}

TEST(CollectCommand, RecordsWhatItCountsAndSaysWhere)
{
    const fs::path dir = fs::temp_directory_path() / ("kestra-collect-cli-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    LinkOptions link;
    link.port = "sim:";
    CollectOptions options;
    options.base = (dir / "run").string();
    options.seconds = 2.5;
    options.yes = true;
    std::ostringstream out, err;
    ASSERT_EQ(RunCollect(link, options, out, err), 0) << err.str();

    const std::vector<long long> counts = SampleCounts(out.str());
    ASSERT_GE(counts.size(), 3u) << out.str(); // two once-a-second lines and the last one
    EXPECT_GT(counts.back(), 0);
    EXPECT_GE(counts.back(), counts[counts.size() - 2]);
    const fs::path kst = dir / "run.kst";
    EXPECT_NE(out.str().find("Recorded to " + kst.string()), std::string::npos) << out.str();

    // The recording holds every sample shown; it may hold a few more that
    // arrived while the instrument was being stopped. The file is closed
    // before its folder goes (Windows keeps the folder of an open file).
    {
        CZorvFile file;
        ASSERT_TRUE(file.Open(kst.string(), true)) << file.Message();
        ConversionOptions convert;
        convert.flags = OutputFlag::Velocity;
        const ConversionResult r = CConversionEngine().Convert(file, (dir / "run").string(), convert);
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_GE(r.counters.velocityRecords, counts.back());
        EXPECT_EQ(r.counters.velocityChecksumErrors, 0);
    }
    fs::remove_all(dir);
}

// An earlier recording survives a run that cannot record in its place:
// without --overwrite the command refuses, and with it nothing is replaced
// until collection has started.
TEST(CollectCommand, AnEarlierRecordingIsNeverEmptiedForNothing)
{
    struct Case {
        const char* name;
        const char* port;
        bool ascii;
        bool overwrite;
        const char* existing; // the extension of the earlier recording
        const char* says;
    };
    const Case cases[] = {
        {"binary file, no --overwrite", "sim:", false, false, ".kst", "run.kst already exists"},
        {"text file, no --overwrite", "sim:", true, false, ".ksa", "run.ksa already exists"},
        {"--overwrite, instrument out of reach", "/nonexistent/kestra-tty", false, true, ".kst", "did not start"},
    };
    for (const Case& c : cases) {
        const fs::path dir = fs::temp_directory_path() / ("kestra-collect-keep-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        const fs::path earlier = dir / (std::string("run") + c.existing);
        {
            std::ofstream f(earlier, std::ios::binary);
            f << "an earlier recording";
        }
        LinkOptions link;
        link.port = c.port;
        link.noBaudSearch = true;
        CollectOptions options;
        options.base = (dir / "run").string();
        options.seconds = 1;
        options.ascii = c.ascii;
        options.overwrite = c.overwrite;
        std::ostringstream out, err;
        EXPECT_EQ(RunCollect(link, options, out, err), kExitFailure) << c.name;
        EXPECT_NE(err.str().find(c.says), std::string::npos) << c.name << ": " << err.str();
        EXPECT_EQ(fs::file_size(earlier), std::string("an earlier recording").size()) << c.name;
        EXPECT_FALSE(fs::exists(dir / (std::string("run") + (std::string(c.existing) == ".kst" ? ".ksa" : ".kst"))))
            << c.name;
        fs::remove_all(dir);
    }
}

TEST(CollectCommand, OverwriteReplacesAnEarlierRecordingOnceCollecting)
{
    const fs::path dir = fs::temp_directory_path() / ("kestra-collect-over-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        std::ofstream f(dir / "run.kst", std::ios::binary);
        f << "an earlier recording";
    }
    LinkOptions link;
    link.port = "sim:";
    CollectOptions options;
    options.base = (dir / "run").string();
    options.seconds = 1.5;
    options.overwrite = true;
    options.yes = true;
    std::ostringstream out, err;
    ASSERT_EQ(RunCollect(link, options, out, err), 0) << err.str();
    {
        CZorvFile file;
        EXPECT_TRUE(file.Open((dir / "run.kst").string(), true)) << file.Message();
    }
    fs::remove_all(dir);
}

// A recording that did not fit on its medium: the command says so and fails,
// instead of "Recorded to" and success with part of the data.
TEST(CollectCommand, ARecordingThatDidNotFitFailsWithTheReason)
{
    constexpr std::int64_t kCapacity = 784 + 10 * 24; // the header and ten velocity records
    const fs::path dir = fs::temp_directory_path() / ("kestra-collect-full-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    LinkOptions link;
    link.port = "sim:";
    CollectOptions options;
    options.base = (dir / "run").string();
    options.seconds = 4;
    options.yes = true;
    std::ostringstream out, err;
    int exit = 0;
    {
        test::ScopedFillingRecordings smallDisk(kCapacity);
        exit = RunCollect(link, options, out, err);
    }
    EXPECT_EQ(exit, kExitFailure) << out.str();
    EXPECT_NE(err.str().find("the file could not be written"), std::string::npos) << err.str();
    EXPECT_NE(err.str().find(std::error_code(ENOSPC, std::generic_category()).message()), std::string::npos)
        << err.str();
    EXPECT_EQ(out.str().find("Recorded to"), std::string::npos) << out.str();
    EXPECT_EQ(fs::file_size(dir / "run.kst"), static_cast<std::uintmax_t>(kCapacity));
    fs::remove_all(dir);
}

TEST(CollectCommand, WithoutAPortItSaysHowToNameOne)
{
    CollectOptions options;
    options.base = "unused";
    std::ostringstream out, err;
    EXPECT_EQ(RunCollect(LinkOptions{}, options, out, err), kExitUsage);
    EXPECT_NE(err.str().find("--port"), std::string::npos);
}

} // namespace
} // namespace kestra::cli
