/*
 * Checks the texts of the planning pick lists and the helpers that convert between list positions
 * and stored plan values, plus the salinity, standard/advanced update and battery rules. Each test
 * changes one thing in a CConfig, applies one helper and checks the fields it changes.
 */
#include "planning/Batteries.h"
#include "planning/Config.h"
#include "planning/PlanningChoices.h"

#include <gtest/gtest.h>

namespace kestra {
namespace {

using Strings = std::vector<std::string>;

TEST(PlanningChoices, ListTexts)
{
    // Leading spaces are part of the texts and must match exactly.
    EXPECT_EQ(SamplingRateChoices(), (Strings{"   1 Hz", "   2 Hz", "   4 Hz", "   8 Hz", " 16 Hz", " 32 Hz", " 64 Hz"}));
    const Strings ranges = VelocityRangeChoices();
    ASSERT_EQ(ranges.size(), 7u);
    EXPECT_EQ(ranges[0], "\u00B1 7.00 m/s");
    EXPECT_EQ(ranges[4], "\u00B1 0.30 m/s");
    EXPECT_EQ(ranges[6], "\u00B1 0.01 m/s");
    EXPECT_EQ(AnalogOutputRangeChoices(),
              (Strings{" \u00B1 7.00 m/s", " \u00B1 2.50 m/s", " \u00B1 1.00 m/s", " \u00B1 0.30 m/s"}));
    EXPECT_EQ(TransmitLengthChoices(), (Strings{"2.0", "4.0", "8.0"}));
    EXPECT_EQ(SamplingVolumeChoices(1), (Strings{"5.5", "8.6", "11.8", "14.9", "18.0"}));
    EXPECT_EQ(CoordinateSystemChoices(false), (Strings{" ENU", " XYZ", " Beam"}));
    // With the flag set the list has two combined entries; choice 1 stands for system 2, and
    // system 2 maps back to choice 1.
    EXPECT_EQ(CoordinateSystemChoices(true), (Strings{" ENU/XYZ", " ENU/Beam"}));
    EXPECT_EQ(CoordinateSystemFromChoice(1, true), 2);
    EXPECT_EQ(CoordinateChoiceFromSystem(2, true), 1);
}

// The advanced list has two entries: choice 0 is level 0 and choice 1 is level 2. Levels 2 and 3
// map back to choice 1, level 1 to choice 0.
TEST(PlanningChoices, AdvancedPowerList)
{
    EXPECT_EQ(PowerLevelFromAdvancedChoice(0), 0);
    EXPECT_EQ(PowerLevelFromAdvancedChoice(1), 2);
    EXPECT_EQ(AdvancedChoiceFromPowerLevel(3), 1);
    EXPECT_EQ(AdvancedChoiceFromPowerLevel(2), 1);
    EXPECT_EQ(AdvancedChoiceFromPowerLevel(1), 0);
}

// Salinity 35 becomes 0 for geography 1 or 3, and 0 becomes 35 for geography 0 or 2. Any other
// salinity, such as 12.5, is left alone, as is 35 with geography 0.
TEST(PlanningChoices, SalinityFollowsGeographyOnlyAtItsStandardValues)
{
    struct Case {
        double salinity;
        int geography;
        double expected;
    };
    for (const Case c : {Case{35.0, 1, 0.0}, Case{35.0, 3, 0.0}, Case{0.0, 0, 35.0}, Case{0.0, 2, 35.0},
                         Case{35.0, 0, 35.0}, Case{12.5, 1, 12.5}, Case{12.5, 0, 12.5}}) {
        CConfig plan;
        plan.salinity = c.salinity;
        plan.geography = c.geography;
        ApplySalinityFromGeography(plan);
        EXPECT_DOUBLE_EQ(plan.salinity, c.expected) << c.salinity << " " << c.geography;
    }
}

// Keeps useAdvanced set but resets t1 to 2 and t3 to 7, the T3 the default image stores.
TEST(PlanningChoices, UpdateFromStandardResetsTheAdvancedCounts)
{
    CConfig plan;
    plan.SetDefaults();
    plan.useAdvanced = 1;
    plan.t1 = 4;
    plan.t3 = 1;
    plan.Compute();
    EXPECT_EQ(UpdateFromStandard(plan), kConfigValid);
    EXPECT_EQ(plan.useAdvanced, 1);
    EXPECT_EQ(plan.t1, 2);
    EXPECT_EQ(plan.t3, 7);
}

// Keeps useHardware and lag1, but derives t2 as 16 and lag2 as 130, so the 99 put in t2 is
// overwritten.
TEST(PlanningChoices, UpdateFromAdvancedDerivesTheCountsAgain)
{
    CConfig plan;
    plan.SetDefaults();
    plan.useAdvanced = 1;
    plan.useHardware = 1;
    plan.lag1 = 50;
    plan.t2 = 99;
    plan.Compute();
    EXPECT_EQ(plan.velocityRangeIndex, 3);
    UpdateFromAdvanced(plan);
    EXPECT_EQ(plan.useHardware, 1);
    EXPECT_EQ(plan.t2, 16);
    EXPECT_EQ(plan.lag1, 50);
    EXPECT_EQ(plan.lag2, 130);
}

// Seven packs are listed. Index 5 sets 330 and cannot be edited, index 6 keeps a typed capacity,
// and an out-of-range index such as 42 is stored as 6.
TEST(Batteries, ListedPacksSetTheCapacityOtherKeepsIt)
{
    ASSERT_EQ(BatteryList().size(), 7u);
    CConfig plan;
    SelectBattery(plan, 5);
    EXPECT_EQ(plan.batteryIndex, 5);
    EXPECT_DOUBLE_EQ(plan.batteryCapacity, 330.0);
    EXPECT_FALSE(IsBatteryCapacityEditable(5));
    plan.batteryCapacity = 77.0;
    SelectBattery(plan, OtherBatteryIndex());
    EXPECT_DOUBLE_EQ(plan.batteryCapacity, 77.0);
    EXPECT_TRUE(IsBatteryCapacityEditable(6));
    SelectBattery(plan, 42);
    EXPECT_EQ(plan.batteryIndex, 6);
}

} // namespace
} // namespace kestra
