// Enabling rules of the planning pages, the page the sheet opens on, and
// what leaving a page does with the calculator's result.

#include "planning/Config.h"
#include "planning/PlanningPageRules.h"

#include <gtest/gtest.h>

using namespace kestra;

// Sampling rate and velocity range share one expectation and are off only in hardware mode, the
// one case that also sets the extended switch and shows the hardware check box. The IMU type needs
// both imuEnabled and the IMU switch. Salinity is disabled for a fixed sound speed, and capacity
// is editable for battery 6 but not 4.
TEST(PlanningPageRules, StandardPage)
{
    struct Case {
        const char* name;
        int hardware, burst, imu, soundFixed, battery;
        bool imuSwitch, extended;
        bool rate, burstFields, imuType, salinity, fixed, capacity, hardwareVisible;
    };
    const Case cases[] = {
        {"defaults", 0, 0, 0, 0, 0, false, false, true, false, false, true, false, false, false},
        {"hardware mode", 1, 0, 0, 0, 0, false, true, false, false, false, true, false, false, true},
        {"burst", 0, 1, 0, 0, 0, false, false, true, true, false, true, false, false, false},
        {"imu without switch", 0, 0, 1, 0, 0, false, false, true, false, false, true, false, false, false},
        {"imu with switch", 0, 0, 1, 0, 0, true, false, true, false, true, true, false, false, false},
        {"switch without imu", 0, 0, 0, 0, 0, true, false, true, false, false, true, false, false, false},
        {"fixed sound speed", 0, 0, 0, 1, 0, false, false, true, false, false, false, true, false, false},
        {"other battery", 0, 0, 0, 0, 6, false, false, true, false, false, true, false, true, false},
        {"listed battery", 0, 0, 0, 0, 4, false, false, true, false, false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CConfig plan;
        plan.useHardware = c.hardware;
        plan.burstMode = c.burst;
        plan.imuEnabled = c.imu;
        plan.soundSpeedMode = c.soundFixed;
        plan.batteryIndex = c.battery;
        const StandardPageEnables e = StandardPageRules(plan, PlanningSwitches{c.extended, c.imuSwitch});
        EXPECT_EQ(e.samplingRate, c.rate);
        EXPECT_EQ(e.velocityRange, c.rate);
        EXPECT_EQ(e.burstFields, c.burstFields);
        EXPECT_EQ(e.imuDataType, c.imuType);
        EXPECT_EQ(e.salinity, c.salinity);
        EXPECT_EQ(e.fixedSoundSpeed, c.fixed);
        EXPECT_EQ(e.batteryCapacity, c.capacity);
        EXPECT_EQ(e.hardwareCheckVisible, c.hardwareVisible);
    }
}

// Length choices need advanced on and hardware off, counts follow useHardware alone, and file
// wrapping is off in every case.
TEST(PlanningPageRules, AdvancedAndHardwarePages)
{
    struct Case {
        int advanced, hardware;
        bool lengths, counts;
    };
    for (const Case c : {Case{0, 0, false, false}, Case{1, 0, true, false}, Case{1, 1, false, true},
                         Case{0, 1, false, true}}) {
        CConfig plan;
        plan.useAdvanced = c.advanced;
        plan.useHardware = c.hardware;
        EXPECT_EQ(AdvancedPageRules(plan).lengthChoices, c.lengths) << c.advanced << c.hardware;
        EXPECT_FALSE(AdvancedPageRules(plan).fileWrapping);
        EXPECT_EQ(HardwareCountsEnabled(plan), c.counts) << c.advanced << c.hardware;
    }
}

// Opens on Hardware only when useHardware and the extended switch are both set; otherwise on
// Advanced if useAdvanced is set, else on Standard.
TEST(PlanningPageRules, OpeningPage)
{
    struct Case {
        int advanced, hardware;
        bool extended;
        PlanningPage page;
    };
    for (const Case c : {Case{0, 0, false, PlanningPage::Standard}, Case{1, 0, false, PlanningPage::Advanced},
                         Case{1, 1, true, PlanningPage::Hardware}, Case{1, 1, false, PlanningPage::Advanced},
                         Case{0, 1, false, PlanningPage::Standard}, Case{0, 1, true, PlanningPage::Hardware}}) {
        CConfig plan;
        plan.useAdvanced = c.advanced;
        plan.useHardware = c.hardware;
        EXPECT_EQ(OpeningPage(plan, PlanningSwitches{c.extended, false}), c.page)
            << c.advanced << c.hardware << c.extended;
    }
}

// An invalid result keeps the page. A raised load leaves, with a note only when leaving by button.
// A valid result always leaves without a note.
TEST(PlanningPageRules, LeavingAPage)
{
    struct Case {
        int result;
        bool byButton;
        PageLeave leave;
    };
    for (const Case c : {Case{kConfigValid, false, PageLeave::Leave}, Case{kConfigValid, true, PageLeave::Leave},
                         Case{kConfigLoadRaised, false, PageLeave::Leave},
                         Case{kConfigLoadRaised, true, PageLeave::LeaveWithNote},
                         Case{kConfigInvalid, false, PageLeave::Stay}, Case{kConfigInvalid, true, PageLeave::Stay}}) {
        EXPECT_EQ(PageLeaveRule(c.result, c.byButton), c.leave) << c.result << c.byButton;
    }
}
