#include "cli/ConvertCommand.h"
#include "support/ConversionFixtures.h"

#include <CLI/CLI.hpp>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
        dir_ = fs::temp_directory_path() / ("kestra-convert-cli-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "config");
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) oldConfig_ = old;
        ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1);

        Bytes file = ConfigHeader(MakeFixtureConf({}));
        Append(file, SystemData({}));
        Append(file, VelocityHeader({}));
        VelocitySample s;
        s.analog1 = 1000;
        s.analog2 = 0x1234;
        Append(file, Velocity(s));
        WriteFile((dir_ / "run.kst").string(), file);
    }
    void TearDown() override
    {
        if (oldConfig_.empty()) ::unsetenv("XDG_CONFIG_HOME");
        else ::setenv("XDG_CONFIG_HOME", oldConfig_.c_str(), 1);
        fs::remove_all(dir_);
    }

    int Convert(std::vector<std::string> args)
    {
        CLI::App app;
        int exitCode = -1;
        RegisterConvertCommand(app, exitCode);
        args.insert(args.begin(), "convert");
        args.push_back((dir_ / "run.kst").string());
        std::reverse(args.begin(), args.end());
        app.parse(args);
        return exitCode;
    }

    // The last two analog columns and the flag of the first velocity line.
    std::string VelocityTail(std::size_t chars)
    {
        const auto lines = ReadLines((dir_ / "run.dat").string());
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
    EXPECT_EQ(VelocityTail(16), "1000.0 4660.0  0");

    fs::create_directories(dir_ / "config" / "Halvik");
    WriteSettings("[Settings/AnalogScaling]\n\"UnitMax1\"=\"655.35\"\n\"Offset2\"=\"-0.5\"\n");
    ASSERT_EQ(Convert({"--analog-scaling"}), 0);
    EXPECT_EQ(VelocityTail(16), "  10.0 4659.5  0");
}

TEST_F(ConvertCommandTest, AnUnreadableSettingsFileStopsTheScaledConversion)
{
    fs::create_directories(dir_ / "config" / "Halvik" / "Kestra.settings");
    EXPECT_EQ(Convert({"--analog-scaling"}), 1);
    EXPECT_FALSE(fs::exists(dir_ / "run.dat"));
    EXPECT_EQ(Convert({}), 0); // without scaling the settings are not needed
}

} // namespace
} // namespace kestra::cli
