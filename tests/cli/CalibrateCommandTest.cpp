// `kestra calibrate` against the simulated instrument in the same process:
// the magnetometer waits while the instrument is turned over, a run without
// a result says why, and the temperature needs the known temperature.
#include "app/AppTexts.h"
#include "cli/CalibrateCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

namespace kestra::cli {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class CalibrateCommand : public ::testing::Test
{
protected:
    // Scripts and test runs have no terminal on their input.
    void SetUp() override { ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr); }

    int Run(const std::string& port, const CalibrateOptions& o)
    {
        LinkOptions link;
        link.port = port;
        return RunCalibrate(link, o, out, err);
    }
    std::ostringstream out, err;
};

// Step 1 with the Z axis down, then the pause to turn the instrument over:
// without a terminal it stops there, with --no-pause step 2 starts at once
// (here on an instrument nobody turned, which step 2 then refuses).
TEST_F(CalibrateCommand, MagnetometerPausesBeforeStepTwo)
{
    for (const bool noPause : {false, true}) {
        out.str({});
        CalibrateOptions o;
        o.which = "magnetometer";
        o.seconds = 3.5;
        o.noPause = noPause;
        EXPECT_NE(Run("sim:z-down", o), 0);
        const std::string text = out.str();
        const std::size_t step1 = text.find(app::text::MagnetometerStep1Instruction);
        const std::size_t pause = text.find(app::text::TurnOverForStep2);
        const std::size_t step2 = text.find(app::text::MagnetometerStep2Instruction);
        ASSERT_NE(step1, std::string::npos) << text;
        ASSERT_NE(pause, std::string::npos) << text;
        EXPECT_LT(step1, pause) << text;
        if (noPause) {
            ASSERT_NE(step2, std::string::npos) << text;
            EXPECT_LT(pause, step2) << text;
            EXPECT_TRUE(Has(text, "(--no-pause: going on)")) << text;
        } else {
            EXPECT_EQ(step2, std::string::npos) << text;
            EXPECT_TRUE(Has(text, "(no terminal: stopped here")) << text;
        }
    }
}

// Too short a run: the count of the samples that came, and the reason.
TEST_F(CalibrateCommand, NoResultTellsTheSampleCount)
{
    CalibrateOptions o;
    o.which = "compass";
    o.seconds = 1.0;
    EXPECT_NE(Run("sim:", o), 0);
    std::smatch m;
    const std::string text = out.str();
    ASSERT_TRUE(std::regex_search(text, m, std::regex(R"(No result: too few samples \((\d+); at least 40 are needed\)\.)")))
        << text;
    const int samples = std::stoi(m[1]);
    EXPECT_GT(samples, 0);
    EXPECT_LT(samples, 40);
}

TEST_F(CalibrateCommand, TemperatureNeedsTheKnownTemperature)
{
    CalibrateOptions o;
    o.which = "temperature";
    EXPECT_EQ(Run("sim:", o), kExitUsage);
    EXPECT_TRUE(Has(err.str(), "--known")) << err.str();
    EXPECT_TRUE(out.str().empty()) << out.str();
}

} // namespace
} // namespace kestra::cli
