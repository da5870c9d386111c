#pragma once
// What the planning pages enable, which page the sheet opens on, and what
// leaving a page does with the calculator's result. Pure rules over the plan.

namespace kestra {

class CConfig;

// Switches of the program that change the pages.
struct PlanningSwitches {
    bool extended = false; // "x": the Hardware page and the hardware check box
    bool imu = false;      // "imu": the IMU data type may be chosen
};

struct StandardPageEnables {
    bool samplingRate = true;
    bool velocityRange = true;
    bool burstFields = false;     // burst interval, samples per burst
    bool imuDataType = false;
    bool salinity = true;
    bool fixedSoundSpeed = false;
    bool batteryCapacity = false;
    bool hardwareCheckVisible = false;
};
StandardPageEnables StandardPageRules(const CConfig& plan, const PlanningSwitches& switches);

struct AdvancedPageEnables {
    bool lengthChoices = false; // transmit length and sampling volume
    bool fileWrapping = false;  // shown, never edited here
};
AdvancedPageEnables AdvancedPageRules(const CConfig& plan);

// The Hardware page's count fields.
bool HardwareCountsEnabled(const CConfig& plan);

enum class PlanningPage { Standard = 0, Advanced = 1, Hardware = 2 };
// Hardware when its flag is set and the page exists, else Advanced when its
// flag is set, else Standard.
PlanningPage OpeningPage(const CConfig& plan, const PlanningSwitches& switches);

enum class PageLeave {
    Stay,           // invalid: show the message, keep the page
    Leave,          // go on quietly
    LeaveWithNote   // go on after showing the message (the load was raised)
};
// `byButton`: the page is left through OK, Apply, "Start" or "Update".
PageLeave PageLeaveRule(int computeResult, bool byButton);

} // namespace kestra
