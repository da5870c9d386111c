/*
 * Derives the planning pages' widget enables, the page the sheet opens on, and what happens when a
 * page is left. Every rule reads only the plan's flags and the program switches, and changes
 * nothing.
 */
#include "planning/PlanningPageRules.h"

#include "planning/Batteries.h"
#include "planning/Config.h"

namespace kestra {

StandardPageEnables StandardPageRules(const CConfig& plan, const PlanningSwitches& switches)
{
    StandardPageEnables e;
    const bool hardware = plan.useHardware != 0;
    // Hardware counts override the rate and range, so both are locked while the flag is set.
    e.samplingRate = !hardware;
    e.velocityRange = !hardware;
    e.burstFields = plan.burstMode != 0;
    e.imuDataType = plan.imuEnabled != 0 && switches.imu;
    // The sound speed mode selects exactly one of the two fields: mode 0 enables salinity and any
    // other mode enables the fixed speed.
    e.salinity = plan.soundSpeedMode == 0;
    e.fixedSoundSpeed = plan.soundSpeedMode != 0;
    e.batteryCapacity = IsBatteryCapacityEditable(plan.batteryIndex);
    e.hardwareCheckVisible = switches.extended;
    return e;
}

AdvancedPageEnables AdvancedPageRules(const CConfig& plan)
{
    AdvancedPageEnables e;
    // The lengths are editable only when the advanced settings are on and the hardware settings do
    // not override them.
    e.lengthChoices = plan.useAdvanced != 0 && plan.useHardware == 0;
    e.fileWrapping = false;
    return e;
}

bool HardwareCountsEnabled(const CConfig& plan) { return plan.useHardware != 0; }

PlanningPage OpeningPage(const CConfig& plan, const PlanningSwitches& switches)
{
    // Without the extended switch the Hardware page does not exist, so a set hardware flag falls
    // through to the Advanced or Standard check.
    if (plan.useHardware != 0 && switches.extended) return PlanningPage::Hardware;
    if (plan.useAdvanced != 0) return PlanningPage::Advanced;
    return PlanningPage::Standard;
}

PageLeave PageLeaveRule(int computeResult, bool byButton)
{
    // An invalid result always keeps the page, however it was left.
    if (computeResult == kConfigInvalid) return PageLeave::Stay;
    // A raised load is noted only for an explicit button; leaving in any other way passes on
    // silently.
    if (computeResult == kConfigLoadRaised && byButton) return PageLeave::LeaveWithNote;
    return PageLeave::Leave;
}

} // namespace kestra
