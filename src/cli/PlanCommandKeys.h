#pragma once
// The inputs `kestra plan --set KEY=VALUE` can change, each with its allowed
// values; a bad key or value gives a message naming the key and what it takes.

#include <optional>
#include <string>
#include <vector>

namespace kestra {
class CConfig;
}

namespace kestra::cli {

// What a series of settings left to do once all have been applied.
struct PlanSettings {
    std::vector<std::string> advancedOnlyKeys; // keys that need advanced=1
    std::vector<std::string> hardwareOnlyKeys; // timing counts: they need hardware=1
    std::optional<double> volumeMm;            // resolved against the final transmit length
};

// Every key, in the order of the help text.
const std::vector<std::string>& PlanKeys();

// Applies one KEY=VALUE. False with `error` set when the key is unknown or
// the value is outside what the key allows.
bool ApplyPlanSetting(CConfig& plan, const std::string& assignment, PlanSettings& settings, std::string& error);

// After all settings: resolves the sampling volume, checks that advanced-only
// keys came with advanced=1 and count keys with hardware=1, and applies the
// Standard page's salinity rule.
bool FinishPlanSettings(CConfig& plan, const PlanSettings& settings, std::string& error);

} // namespace kestra::cli
