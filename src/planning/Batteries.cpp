/*
 * Holds the fixed list of battery packs and applies a choice to a plan. A listed pack copies its
 * capacity into the plan, while the last entry, or any index outside the list, keeps the capacity
 * already typed.
 */
#include "planning/Batteries.h"

#include "planning/Config.h"

#include <array>

namespace kestra {

namespace {

constexpr std::array<BatteryPack, 7> kBatteries{{
    {"Alkaline", 50.0},
    {"2 * Alkaline", 100.0},
    {"Lithium-Ion", 50.0},
    {"2 * Lithium-Ion", 100.0},
    {"Lithium", 165.0},
    {"2 * Lithium", 330.0},
    {"Other (see Help)", 50.0},
}};

} // namespace

std::span<const BatteryPack> BatteryList() { return kBatteries; }

int OtherBatteryIndex() { return static_cast<int>(kBatteries.size()) - 1; }

// Negative indexes also count as editable, which is why SelectBattery maps them to Other.
bool IsBatteryCapacityEditable(int index) { return index < 0 || index >= OtherBatteryIndex(); }

void SelectBattery(CConfig& plan, int index)
{
    if (IsBatteryCapacityEditable(index)) {
        plan.batteryIndex = OtherBatteryIndex();
        return;
    }
    plan.batteryIndex = index;
    plan.batteryCapacity = kBatteries[static_cast<std::size_t>(index)].capacityWh;
}

} // namespace kestra
