/*
 * Builds one ordered list of key and value fields from a computed plan and a validation result,
 * then renders it as aligned text or as one JSON object. Both outputs carry the same keys in the
 * same order. The input keys come first, with the names and units `--set` takes, followed by
 * derived figures, timing counts and the result. Enum indices print as names where a name list
 * exists; an index outside the list prints as its number.
 */
#include "cli/PlanCommandOutput.h"

#include "cli/JsonWriter.h"
#include "planning/Batteries.h"
#include "planning/Config.h"
#include "planning/ConfigUnits.h"
#include "planning/PlanningChoices.h"

#include <cstdio>
#include <variant>
#include <vector>

namespace kestra::cli {

namespace {

using Value = std::variant<std::string, long long, double, bool>;

// textFormat is used only for double values in PlanText; JSON is given the double itself.
struct Field {
    std::string key;
    Value value;
    const char* textFormat = nullptr; // printf format for doubles in the text output
};

// Example: Name(2, {enu, xyz, beam}) gives "beam", while 5 gives "5", so a bad stored index still
// prints.
std::string Name(int index, std::initializer_list<const char*> names)
{
    if (index < 0 || index >= static_cast<int>(names.size())) return std::to_string(index);
    return *(names.begin() + index);
}

std::string BatteryName(int index)
{
    const auto list = BatteryList();
    if (index < 0 || index >= static_cast<int>(list.size())) return std::to_string(index);
    return std::string(list[static_cast<std::size_t>(index)].name);
}

// The values match the analog_range choices of the key table; an index outside 0..3 prints as 0.3.
double AnalogRange(int index)
{
    static const double ranges[] = {7.0, 2.5, 1.0, 0.3};
    return index >= 0 && index < 4 ? ranges[index] : 0.3;
}

// Any result other than the two named constants reads as plain valid.
const char* ResultName(int result)
{
    if (result == kConfigInvalid) return "invalid";
    if (result == kConfigLoadRaised) return "valid, measurement load raised";
    return "valid";
}

// This order is the output order. valid is result != kConfigInvalid, so a raised-load result also
// counts as valid.
std::vector<Field> Fields(const CConfig& p, int result)
{
    using L = long long;
    return {
        {"rate_hz", L{SamplesPerSecondFor(p.samplingRateIndex)}},
        {"range_ms", VelocityRangeForIndex(p.velocityRangeIndex), "%.2f"},
        {"burst", L{p.burstMode}},
        {"burst_interval", L{p.burstInterval}},
        {"samples_per_burst", L{p.samplesPerBurst}},
        {"coordinates", Name(p.coordinateSystem, {"enu", "xyz", "beam"})},
        {"sound_speed_mode", Name(p.soundSpeedMode, {"measured", "fixed"})},
        {"sound_speed", p.soundSpeed, "%.1f"},
        {"salinity", p.salinity, "%.1f"},
        {"geography", Name(p.geography, {"ocean", "lake", "surf", "river"})},
        {"imu", L{p.imuEnabled}},
        {"imu_type", L{p.imuDataType}},
        {"battery", BatteryName(p.batteryIndex)},
        {"capacity_wh", p.batteryCapacity, "%.1f"},
        {"duration_days", p.assumedDuration, "%.1f"},
        {"advanced", L{p.useAdvanced}},
        {"hardware", L{p.useHardware}},
        {"transmit_mm", CentimetresToDisplayMm(p.transmitLength), "%.1f"},
        {"volume_mm", CentimetresToDisplayMm(p.samplingVolume), "%.1f"},
        {"power", PowerLevelName(p.powerLevel)},
        {"sync_out", Name(p.outputSync, {"kestra", "other"})},
        {"start_on_sync", L{p.startOnSync}},
        {"sample_on_sync", L{p.sampleOnSync}},
        {"analog_out", L{p.analogOutEnable}},
        {"analog_range", AnalogRange(p.analogOutRange), "%.1f"},
        {"ain1", Name(p.analogIn1, {"none", "slow", "fast"})},
        {"ain2", Name(p.analogIn2, {"none", "slow", "fast"})},
        {"ain_power", L{p.analogInPower}},
        {"name", p.deploymentName},
        {"comment", p.comment},
        {"sampling_rate_hz", p.samplingRate, "%g"},
        {"measurement_load_pct", L{p.measurementLoad}},
        {"receive_length_mm", CentimetresToDisplayMm(p.receiveLength), "%.1f"},
        {"t1", L{p.t1}},
        {"t1_lag2", L{p.t1Lag2}},
        {"t2", L{p.t2}},
        {"t3", L{p.t3}},
        {"t4", L{p.t4}},
        {"t5", L{p.t5}},
        {"sample_period", L{p.samplePeriod}},
        {"pings", L{p.pings}},
        {"lag1", L{p.lag1}},
        {"lag2", L{p.lag2}},
        {"beams", L{p.beams}},
        {"correlation_threshold", L{p.correlationThreshold}},
        {"mag_filter", L{p.magFilter}},
        {"gyro_filter", L{p.gyroFilter}},
        {"file_wrapping", L{p.fileWrapping}},
        {"vertical_range_ms", p.verticalRange, "%.2f"},
        {"horizontal_range_ms", p.horizontalRange, "%.2f"},
        {"average_power_w", p.averagePower, "%.3f"},
        {"energy_wh", p.energy, "%.2f"},
        {"battery_utilization_pct", p.batteryUtilization, "%.0f"},
        {"memory_required_mb", p.memoryRequired, "%.1f"},
        {"valid", result != kConfigInvalid},
        {"result", L{result}},
        {"message", p.message},
    };
}

std::string TextValue(const Field& f)
{
    // Tries each alternative in turn, so only a double reaches snprintf, with %g when the field
    // gives no format; a bool prints as yes or no.
    if (const auto* s = std::get_if<std::string>(&f.value)) return *s;
    if (const auto* i = std::get_if<long long>(&f.value)) return std::to_string(*i);
    if (const auto* b = std::get_if<bool>(&f.value)) return *b ? "yes" : "no";
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, f.textFormat != nullptr ? f.textFormat : "%g", std::get<double>(f.value));
    return buffer;
}

} // namespace

std::string PlanText(const CConfig& plan, int result)
{
    std::string out;
    for (const Field& f : Fields(plan, result)) {
        // These two are printed after the loop in their own form.
        if (f.key == "message" || f.key == "result") continue;
        std::string line = f.key;
        // Pads the key to 25 columns with at least one space: "rate_hz" gets 18 spaces, and a key
        // of 24 or more characters gets one.
        line.resize(std::max<std::size_t>(line.size() + 1, 25), ' ');
        out += line + TextValue(f) + "\n";
    }
    out += std::string("result                   ") + std::to_string(result) + " (" + ResultName(result) + ")\n";
    if (!plan.message.empty()) {
        // The message's carriage returns are its line breaks.
        std::string message = "message\n  ";
        // Each line of the message is indented by two spaces.
        for (const char c : plan.message) message += c == '\r' ? std::string("\n  ") : std::string(1, c);
        out += message + "\n";
    }
    return out;
}

std::string PlanJson(const CConfig& plan, int result)
{
    JsonObjectWriter json;
    for (const Field& f : Fields(plan, result))
        std::visit([&](const auto& v) { json.Add(f.key, v); }, f.value);
    return json.Finish();
}

} // namespace kestra::cli
