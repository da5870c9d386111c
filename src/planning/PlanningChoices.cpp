/*
 * Produces the display texts of the planning page lists and converts between list positions and
 * the plan's stored values. Some lists are computed from CConfig tables, and the transmit lengths
 * and sampling volumes are shown in millimetres. The rest applies plan rules: salinity from
 * geography, and two recomputations that run Compute with one flag switched off before restoring
 * it.
 */
#include "planning/PlanningChoices.h"

#include "planning/Config.h"
#include "planning/ConfigUnits.h"

#include <array>
#include <cstdio>

namespace kestra {

namespace {

constexpr const char* kPlusMinus = "\u00B1";
constexpr double kStandardSalinity = 35.0;
constexpr std::array<const char*, 4> kPowerNames{"HIGH", "HIGH-", "LOW+", "LOW"};
constexpr std::array<const char*, 4> kImuTypes{"Accl AngR Mag xF", "Accl AngR Mag", "dAng dVel Mag",
                                               "dAng dVel Orient"};
constexpr std::array<double, 4> kAnalogOutRanges{7.0, 2.5, 1.0, 0.3};
constexpr int kAdvancedHigh = 0;
constexpr int kAdvancedLow = 1;

std::string Format(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string FormatRange(const char* prefix, double value)
{
    char buffer[64];
    // Example: an empty prefix and 0.3 give "± 0.30 m/s"; the analog list passes " " to get " ±
    // 7.00 m/s".
    std::snprintf(buffer, sizeof buffer, "%s%s%5.2f m/s", prefix, kPlusMinus, value);
    return buffer;
}

} // namespace

std::vector<std::string> SamplingRateChoices()
{
    std::vector<std::string> out;
    for (int i = 0; i < kSamplingRateCount; ++i) {
        char buffer[16];
        const int hz = SamplesPerSecondFor(i);
        // Padding aligns the list: 8 gives "   8 Hz" and 16 gives " 16 Hz", both seven characters
        // long.
        std::snprintf(buffer, sizeof buffer, hz < 10 ? "   %d Hz" : " %d Hz", hz);
        out.emplace_back(buffer);
    }
    return out;
}

std::vector<std::string> VelocityRangeChoices()
{
    std::vector<std::string> out;
    for (int i = 0; i < kVelocityRangeCount; ++i) out.push_back(FormatRange("", VelocityRangeForIndex(i)));
    return out;
}

std::vector<std::string> CoordinateSystemChoices(bool imu)
{
    if (imu) return {" ENU/XYZ", " ENU/Beam"};
    return {" ENU", " XYZ", " Beam"};
}

// With the IMU the list has no plain ENU entry, so choice 0 is system 1 and choice 1 is system 2.
int CoordinateSystemFromChoice(int choice, bool imu) { return imu ? choice + 1 : choice; }

int CoordinateChoiceFromSystem(int coordinateSystem, bool imu)
{
    if (!imu) return coordinateSystem;
    // Systems 0 and 1 both show as the first IMU entry; 2 or above shows as the second.
    return coordinateSystem >= 2 ? 1 : 0;
}

std::vector<std::string> ImuDataTypeChoices() { return {kImuTypes.begin(), kImuTypes.end()}; }

std::vector<std::string> TransmitLengthChoices()
{
    std::vector<std::string> out;
    for (int i = 0; i < kTransmitLengthChoices; ++i)
        out.push_back(Format("%.1f", CentimetresToDisplayMm(CConfig::TransmitLengthChoice(i))));
    return out;
}

std::vector<std::string> SamplingVolumeChoices(int transmitIndex)
{
    std::vector<std::string> out;
    for (int j = 0; j < kSamplingVolumeChoices; ++j)
        out.push_back(Format("%.1f", CentimetresToDisplayMm(CConfig::SamplingVolumeChoice(j, transmitIndex))));
    return out;
}

std::vector<std::string> AnalogOutputRangeChoices()
{
    std::vector<std::string> out;
    for (double range : kAnalogOutRanges) out.push_back(FormatRange(" ", range));
    return out;
}

std::vector<std::string> AnalogInputChoices() { return {"NONE", "SLOW", "FAST"}; }

std::string PowerLevelName(int level)
{
    if (level < 0 || level >= static_cast<int>(kPowerNames.size())) return {};
    return kPowerNames[static_cast<std::size_t>(level)];
}

std::vector<std::string> AdvancedPowerChoices() { return {"HIGH", "LOW"}; }

int PowerLevelFromAdvancedChoice(int choice)
{
    // Any choice other than 1 gives HIGH, so an out-of-range choice falls back to level 0.
    return choice == kAdvancedLow ? static_cast<int>(PowerLevel::LowPlus) : static_cast<int>(PowerLevel::High);
}

int AdvancedChoiceFromPowerLevel(int level)
{
    // Not a round trip: level 3 shows as LOW but stores back as level 2, and level 1 stores back
    // as level 0.
    return level == static_cast<int>(PowerLevel::LowPlus) || level == static_cast<int>(PowerLevel::Low) ? kAdvancedLow
                                                                                                          : kAdvancedHigh;
}

// cm * 100 is tenths of a millimetre. Rounding that and dividing by 10 keeps one decimal: 0.125 cm
// gives 12.5, then 13, then 1.3 mm.
double CentimetresToDisplayMm(double cm) { return RoundHalfAway(cm * 100.0) / 10.0; }

void ApplySalinityFromGeography(CConfig& plan)
{
    // Only the two automatic values follow the geography: a salinity of 12 is kept, while 35 with
    // a lake becomes 0.
    if (plan.salinity != 0.0 && plan.salinity != kStandardSalinity) return;
    const bool fresh = plan.geography == static_cast<int>(Geography::Lake) ||
                       plan.geography == static_cast<int>(Geography::River);
    plan.salinity = fresh ? 0.0 : kStandardSalinity;
}

int UpdateFromStandard(CConfig& plan)
{
    const int advanced = plan.useAdvanced;
    plan.useAdvanced = 0;
    // The returned result is the one from the pass without the advanced settings. The second
    // Compute leaves the plan's derived values consistent with its real flags.
    const int result = plan.Compute();
    plan.useAdvanced = advanced;
    plan.Compute();
    return result;
}

int UpdateFromAdvanced(CConfig& plan)
{
    const int hardware = plan.useHardware;
    plan.useHardware = 0;
    // The same pattern as above: the result comes from the pass that ignores the hardware counts.
    const int result = plan.Compute();
    plan.useHardware = hardware;
    plan.Compute();
    return result;
}

} // namespace kestra
