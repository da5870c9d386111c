// `kestra collect` against the simulated instrument in the same process: a
// line of filtered values each second, a last line after the stop that counts
// every sample shown, and a recording that holds them.
#include "cli/CollectCommand.h"
#include "conversion/ConversionEngine.h"
#include "conversion/ZorvFile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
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
    // arrived while the instrument was being stopped.
    CZorvFile file;
    ASSERT_TRUE(file.Open(kst.string(), true)) << file.Message();
    ConversionOptions convert;
    convert.flags = OutputFlag::Velocity;
    const ConversionResult r = CConversionEngine().Convert(file, (dir / "run").string(), convert);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_GE(r.counters.velocityRecords, counts.back());
    EXPECT_EQ(r.counters.velocityChecksumErrors, 0);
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
