#pragma once
// The battery packs offered for the Kestra, with their capacities.

#include <span>
#include <string_view>

namespace kestra {

class CConfig;

struct BatteryPack {
    std::string_view name;
    double capacityWh;
};

// In list order; the last entry ("Other (see Help)") lets the user type the capacity.
std::span<const BatteryPack> BatteryList();
int OtherBatteryIndex();

// True when the capacity field may be edited for this pack index.
bool IsBatteryCapacityEditable(int index);

// Chooses a pack: a listed pack copies its capacity into the plan; "Other"
// keeps the capacity the user typed. An index outside the list selects "Other".
void SelectBattery(CConfig& plan, int index);

} // namespace kestra
