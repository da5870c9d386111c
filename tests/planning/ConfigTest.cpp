/*
 * Checks CConfig's planning arithmetic. Compute derives timing counts, lengths, load, power level,
 * energy and memory from the index settings. It returns kConfigValid, kConfigInvalid or
 * kConfigLoadRaised and leaves a matching message. With useHardware set it works the other way,
 * from counts back to indices. The static choice functions map indices to rates, ranges and
 * lengths.
 */
#include "planning/Config.h"
#include "planning/PlanningConstants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kestra {
namespace {

CConfig DefaultPlan()
{
    CConfig plan;
    plan.SetDefaults();
    return plan;
}

// The defaults pass Compute as they stand; 8 Hz comes from sampling-rate index 3.
TEST(ConfigDefaults, MatchTheKestraDefaults)
{
    CConfig plan = DefaultPlan();
    EXPECT_EQ(plan.Compute(), kConfigValid);
    EXPECT_EQ(plan.samplingRateIndex, 3);
    EXPECT_DOUBLE_EQ(plan.samplingRate, 8.0);
    EXPECT_EQ(plan.velocityRangeIndex, 4);
    EXPECT_EQ(plan.burstMode, 0);
    EXPECT_EQ(plan.t1, 2);
    EXPECT_EQ(plan.t3, 7);
    EXPECT_EQ(plan.t2, 16);
    EXPECT_EQ(plan.t5, 512);
    EXPECT_EQ(plan.samplePeriod, 64);
    EXPECT_EQ(plan.lag1, 130);
    EXPECT_EQ(plan.lag2, 0);
    EXPECT_NEAR(plan.transmitLength, 0.4, 1e-12);
    EXPECT_NEAR(plan.receiveLength, 1.09, 1e-12);
    EXPECT_NEAR(plan.samplingVolume, 1.49, 1e-12);
    EXPECT_EQ(plan.measurementLoad, 59);
    EXPECT_EQ(plan.t4, 44);
    EXPECT_EQ(plan.powerLevel, static_cast<int>(PowerLevel::High));
    EXPECT_DOUBLE_EQ(plan.verticalRange, 0.23);
    EXPECT_DOUBLE_EQ(plan.horizontalRange, 0.81);
    EXPECT_TRUE(plan.message.empty());
}

TEST(ConfigDefaults, PlanningFiguresOfOneDayContinuous)
{
    // There is no Compute call here, because SetDefaults already fills in the planning figures.
    CConfig plan = DefaultPlan();
    // 8 Hz of 24-byte records plus one 28-byte sensor record a second.
    EXPECT_DOUBLE_EQ(plan.memoryRequired, 18.1);
    EXPECT_NEAR(plan.averagePower, 0.8893, 1e-4);
    // Energy is the average power over 24 hours.
    EXPECT_NEAR(plan.energy, plan.averagePower * 24.0, 1e-12);
    EXPECT_DOUBLE_EQ(plan.batteryUtilization, 42.0);
}

struct ValidateCase {
    const char* name;
    int rateIndex;
    int rangeIndex;
    int advanced;
    int burst;
    std::uint16_t samples;
    std::uint16_t interval;
    int imu;
    int in1;
    int in2;
    int expected;
    const char* message;
};

class ConfigValidate : public testing::TestWithParam<ValidateCase> {};

TEST_P(ConfigValidate, GivesResultAndMessage)
{
    const ValidateCase& c = GetParam();
    CConfig plan = DefaultPlan();
    plan.samplingRateIndex = c.rateIndex;
    plan.velocityRangeIndex = c.rangeIndex;
    plan.useAdvanced = c.advanced;
    plan.burstMode = c.burst;
    plan.samplesPerBurst = c.samples;
    plan.burstInterval = c.interval;
    plan.imuEnabled = c.imu;
    plan.analogIn1 = c.in1;
    plan.analogIn2 = c.in2;
    EXPECT_EQ(plan.Compute(), c.expected);
    EXPECT_EQ(plan.message, c.message);
}

// Two messages joined, so the expected text is built once here.
const std::string kInvalidRange = std::string(planning::kMsgInvalidConfiguration) + planning::kMsgIncreaseVelocityRange;

// Index 6 gives 64 Hz and range index 6 gives 0.01. Standard mode rejects that pair, while
// advanced mode raises the load instead. At 16 Hz with 100 samples, the burst limit falls between
// intervals 10 and 11, with or without the IMU.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigValidate,
    testing::Values(
        ValidateCase{"Defaults", 3, 4, 0, 0, 10, 600, 0, 0, 0, kConfigValid, ""},
        ValidateCase{"Rate64Range001Standard", 6, 6, 0, 0, 10, 600, 0, 0, 0, kConfigInvalid, kInvalidRange.c_str()},
        ValidateCase{"Rate64Range001Advanced", 6, 6, 1, 0, 10, 600, 0, 0, 0, kConfigLoadRaised,
                     planning::kMsgLoadIncreased},
        ValidateCase{"Rate64Range7", 6, 0, 0, 0, 10, 600, 0, 0, 0, kConfigValid, ""},
        ValidateCase{"Burst16HzTooShort", 4, 4, 0, 1, 100, 10, 0, 0, 0, kConfigInvalid, planning::kMsgBurstTooShort},
        ValidateCase{"Burst16HzImuTooShort", 4, 4, 0, 1, 100, 10, 1, 0, 0, kConfigInvalid, planning::kMsgBurstTooShort},
        ValidateCase{"Burst16HzLongEnough", 4, 4, 0, 1, 100, 11, 0, 0, 0, kConfigValid, ""},
        ValidateCase{"BothAnalogSlow", 3, 4, 1, 0, 10, 600, 0, 1, 1, kConfigInvalid, planning::kMsgAnalogBothSlow},
        ValidateCase{"SlowAndFast", 3, 4, 1, 0, 10, 600, 0, 1, 2, kConfigValid, ""}),
    [](const testing::TestParamInfo<ValidateCase>& info) { return std::string(info.param.name); });

TEST(ConfigValidateSteps, RaisedLoadIsTheLoadNeeded)
{
    CConfig plan = DefaultPlan();
    plan.samplingRateIndex = 6;
    plan.velocityRangeIndex = 6;
    plan.useAdvanced = 1;
    ASSERT_EQ(plan.Compute(), kConfigLoadRaised);
    // N = floor(7 * 32768 / 1920) = 119; round(14000 / 119) = 118.
    EXPECT_EQ(plan.measurementLoad, 118);
}

TEST(ConfigValidateSteps, LimitsAndReplacements)
{
    CConfig plan = DefaultPlan();
    plan.batteryCapacity = 0.0;
    plan.salinity = -3.0;
    plan.burstInterval = 40000;
    plan.Compute();
    // A zero battery capacity becomes 1 and negative salinity becomes 0, and the interval is
    // clamped to 32400.
    EXPECT_DOUBLE_EQ(plan.batteryCapacity, 1.0);
    EXPECT_DOUBLE_EQ(plan.salinity, 0.0);
    EXPECT_EQ(plan.burstInterval, 32400);
}

TEST(ConfigPowerLevel, SlowRangesAndRoughWaterUseLowPlus)
{
    struct Case {
        int range;
        int geography;
        int level;
    };
    // Ranges 5 and 6 give level 2. Range 4 gives 0 for geography 0 and 1 but 2 for geography 2, as
    // does range 0 with geography 3.
    for (const Case c : {Case{5, 0, 2}, Case{6, 1, 2}, Case{4, 0, 0}, Case{4, 1, 0}, Case{4, 2, 2}, Case{0, 3, 2}}) {
        CConfig plan = DefaultPlan();
        plan.velocityRangeIndex = c.range;
        plan.geography = c.geography;
        plan.Compute();
        EXPECT_EQ(plan.powerLevel, c.level) << "range " << c.range << " geography " << c.geography;
    }
}

TEST(ConfigHardware, CountsDriveEveryValue)
{
    CConfig plan = DefaultPlan();
    plan.useAdvanced = 1;
    plan.useHardware = 1;
    plan.lag1 = 2500;   // beyond every band
    plan.samplePeriod = 16;
    plan.t4 = 52;
    plan.t1 = 4;
    plan.t3 = 9;
    plan.Compute();
    // With lag1 beyond every band, the range index comes out as 4.
    EXPECT_EQ(plan.velocityRangeIndex, 4);
    EXPECT_EQ(plan.samplingRateIndex, 5);
    // Rate times sample period is 512 here (32 × 16), as in the defaults (8 × 64).
    EXPECT_DOUBLE_EQ(plan.samplingRate, 32.0);
    EXPECT_EQ(plan.measurementLoad, 50); // round(2600 / 52)
    EXPECT_NEAR(plan.transmitLength, 0.8, 1e-12);
    EXPECT_NEAR(plan.receiveLength, 1.40, 1e-12);
    // The sampling volume is the sum of the two lengths, 0.8 + 1.40, just as 0.4 + 1.09 gives 1.49
    // in the defaults.
    EXPECT_NEAR(plan.samplingVolume, 2.20, 1e-12);
}

TEST(ConfigHardware, ZeroCountsDoNotDivideByZero)
{
    CConfig plan = DefaultPlan();
    plan.useAdvanced = 1;
    plan.useHardware = 1;
    plan.samplePeriod = 0;
    plan.t4 = 0;
    plan.lag1 = 0;
    plan.t3 = 0;
    // These counts appear as divisors, and the figures must stay finite when they are zero.
    plan.Compute();
    EXPECT_TRUE(std::isfinite(plan.averagePower));
    EXPECT_TRUE(std::isfinite(plan.memoryRequired));
    EXPECT_TRUE(std::isfinite(plan.verticalRange));
}

TEST(ConfigChoices, SamplingVolumeListForTheDefaultTransmitLength)
{
    const double expectedMm[] = {5.5, 8.6, 11.8, 14.9, 18.0};
    for (int j = 0; j < 5; ++j)
        EXPECT_NEAR(CConfig::SamplingVolumeChoice(j, 1) * 10.0, expectedMm[j], 0.05) << j;
    EXPECT_NEAR(CConfig::TransmitLengthChoice(0), 0.2, 1e-12);
    EXPECT_NEAR(CConfig::TransmitLengthChoice(2), 0.8, 1e-12);
    EXPECT_EQ(CConfig::SamplesPerSecond(6), 64);
    // Index 7 gives 1 sample a second, and index -1 falls back to a range of 0.30.
    EXPECT_EQ(CConfig::SamplesPerSecond(7), 1);
    EXPECT_DOUBLE_EQ(CConfig::VelocityRange(6), 0.01);
    EXPECT_DOUBLE_EQ(CConfig::VelocityRange(-1), 0.30);
}

TEST(ConfigBurst, EnergyAndMemoryOfABurstPlan)
{
    CConfig plan = DefaultPlan();
    plan.burstMode = 1;
    plan.samplesPerBurst = 80; // 10 s at 8 Hz
    plan.burstInterval = 600;
    plan.Compute();
    const double w = 10.0;
    // w is the burst length, 80 samples at 8 Hz = 10 s. The cycle adds the burst at average power,
    // a fixed 0.8, and 0.00135 for each of the 588 remaining seconds. The result is then scaled by
    // 24/600.
    const double cycle = plan.averagePower * w + 0.8 + (600 - w - 2) * 0.00135;
    EXPECT_NEAR(plan.energy, 24.0 / 600.0 * cycle, 1e-9);
    // 144 bursts of (floor(10 / 1) + 1) sensor records, 80 samples and a header.
    const double bytes = 144.0 * 11 * 28 + 144.0 * 80 * 24 + 144.0 * 1820;
    // 144 = 86400 / 600 bursts. 44352 + 276480 + 262080 = 582912 bytes, 0.56 of 1048576, rounded
    // to one decimal: 0.6.
    EXPECT_NEAR(plan.memoryRequired, std::round(bytes / 1048576.0 * 10) / 10, 1e-12);
}

} // namespace
} // namespace kestra
