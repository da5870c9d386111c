/*
 * Tests the pure helpers of a conversion job: the output flag word, the output base path, the
 * time-span check, detecting inputs that would write the same outputs, and listing outputs that
 * already exist. Each test builds ConversionChoices or a small set of paths and compares the
 * helper's result with fixed expectations; only the last test touches the file system, in a
 * temporary folder named with the process id.
 */
#include "app/ConversionJob.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace kestra;
using namespace kestra::app;

TEST(ConversionJob, OutputFlagsFollowTheChoices)
{
    struct Case {
        bool header, velocity, sensors, extended;
        std::uint32_t flags;
    };
    // From the cases: 0x4000 is always set, header adds 0x1, velocity adds 0x2, sensors adds 0x8
    // and the extended argument adds 0x8000; for example, header and velocity and sensors give
    // 0x4000 + 0x1 + 0x2 + 0x8 = 0x400B.
    for (const Case& c : {Case{true, true, true, false, 0x400B}, Case{true, false, false, false, 0x4001},
                          Case{false, true, false, true, 0xC002}, Case{false, false, false, false, 0x4000}}) {
        ConversionChoices choices;
        choices.header = c.header;
        choices.velocity = c.velocity;
        choices.sensors = c.sensors;
        EXPECT_EQ(ConversionOutputFlags(choices, c.extended), c.flags) << c.header << c.velocity << c.sensors;
    }
}

TEST(ConversionJob, OutputBaseAndTimeSpan)
{
    // Compared as paths: Windows joins the name with its own separator.
    using std::filesystem::path;
    ConversionChoices c;
    // Only the last extension is removed, so run.1.kst gives run.1. A set folder replaces the
    // input's directory, and the prefix and postfix wrap the stem even when there is no extension.
    EXPECT_EQ(path(ConversionOutputBase("/data/run.1.kst", c)), path("/data/run.1"));
    c.folder = "/out";
    c.prefix = "a_";
    c.postfix = "_b";
    EXPECT_EQ(path(ConversionOutputBase("/data/run.kst", c)), path("/out/a_run_b"));
    EXPECT_EQ(path(ConversionOutputBase("/data/noext", c)), path("/out/a_noext_b"));

    const RecordTime t1{2024, 6, 15, 12, 0, 0}, t2{2024, 6, 15, 12, 0, 1};
    // Either end may be missing, but when both are given the end must come strictly after the
    // start.
    EXPECT_TRUE(ValidTimeSpan(std::nullopt, std::nullopt));
    EXPECT_TRUE(ValidTimeSpan(t1, std::nullopt));
    EXPECT_TRUE(ValidTimeSpan(t1, t2));
    EXPECT_FALSE(ValidTimeSpan(t1, t1));
    EXPECT_FALSE(ValidTimeSpan(t2, t1));
}

// Which input lists write two files into one set of outputs.
TEST(ConversionJob, InputsSharingAnOutputBaseAreNamed)
{
    using std::filesystem::path;
    struct Case {
        std::vector<std::string> inputs;
        std::string folder, prefix, postfix;
        std::optional<std::string> clash; // the base both would write
    };
    // Inputs clash when their folder and stem, after the prefix and postfix and after normalising
    // the path, come out the same; /a/./run.kst and /a/run.kst are one file written twice.
    const Case cases[] = {
        {{"/a/run.kst", "/b/run.kst"}, "", "", "", std::nullopt},          // each in its own folder
        {{"/a/run.kst", "/b/run.kst"}, "/out", "", "", "/out/run"},        // one folder for both
        {{"/a/run.kst", "/a/run.dat.kst"}, "", "", "", std::nullopt},      // "run" and "run.dat"
        {{"/a/run.1.kst", "/a/run.1.dat"}, "", "x_", "", "/a/x_run.1"},    // the same stem
        {{"/a/run.kst", "/a/./run.kst"}, "", "", "", "/a/run"},           // one file twice
        {{"/a/r.kst", "/a/s.kst", "/b/s.kst"}, "/o", "p", "q", "/o/psq"},  // prefix and postfix alike
    };
    for (const Case& c : cases) {
        ConversionChoices choices;
        choices.folder = c.folder;
        choices.prefix = c.prefix;
        choices.postfix = c.postfix;
        const std::optional<std::string> clash = ConversionOutputClash(c.inputs, choices);
        ASSERT_EQ(clash.has_value(), c.clash.has_value()) << c.inputs[1];
        if (!clash) continue;
        // The expected base is normalised the same way before it is compared with the message.
        const std::string base = path(*c.clash).lexically_normal().string();
        // The message names the last two inputs of each list, which are the pair that clashes in
        // every case here.
        EXPECT_EQ(*clash, c.inputs[c.inputs.size() - 2] + " and " + c.inputs.back() + " would both write " + base +
                              ".*;\rconvert them into different folders or with a prefix or postfix.");
    }
}

TEST(ConversionJob, ViewListHasTheOutputsThatExist)
{
    const auto dir = std::filesystem::temp_directory_path() / ("kestra-view-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    // other.sen has a different base name, so it must not be listed; numbered .dat parts and the
    // suffixed .csv belong to run.
    for (const char* name : {"run.hdr", "run.ssl", "run001.dat", "run002.dat", "run_velocity.csv", "other.sen"})
        std::ofstream(dir / name) << "x";
    const auto views = ExistingConversionOutputs((dir / "run").string());
    ASSERT_EQ(views.size(), 4u);
    EXPECT_EQ(views[0].label, "Header (.hdr)");
    EXPECT_EQ(views[1].label, "System state (.ssl)");
    EXPECT_EQ(views[2].label, "Velocity (.dat)");
    // Every numbered .dat part is gathered under one Velocity entry, in name order.
    EXPECT_EQ(views[2].paths, (std::vector<std::string>{(dir / "run001.dat").string(), (dir / "run002.dat").string()}));
    EXPECT_EQ(views[3].label, "CSV tables (.csv)");
    std::filesystem::remove_all(dir);
}
