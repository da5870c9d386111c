/*
 * Turns each `--set KEY=VALUE` into a change on a CConfig plan through a table of keys built once.
 * Each entry holds the text of the values it takes, a parser that checks and stores the value, and
 * whether the key needs advanced=1 or hardware=1. ApplyPlanSetting splits the assignment, looks
 * the key up and runs its parser. It also records in PlanSettings which mode-dependent keys were
 * used, and holds back the sampling volume instead of storing it. FinishPlanSettings must run
 * once, after the last ApplyPlanSetting: it refuses those keys when their mode switch is off in
 * the final plan, resolves the held volume against the final transmit length, and applies the
 * salinity rule.
 */
#include "cli/PlanCommandKeys.h"

#include "planning/Batteries.h"
#include "planning/Config.h"
#include "planning/ConfigUnits.h"
#include "planning/PlanningChoices.h"
#include "planning/PlanningConstants.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <map>

namespace kestra::cli {

namespace {

// Limits checked by the name, comment and capacity_wh keys; lengths are in bytes and the capacity
// is in watt-hours.
constexpr std::size_t kMaxNameLength = 6;
constexpr std::size_t kMaxCommentLength = 80;
constexpr double kMaxCapacityWh = 1000000.0;
// Characters a deployment name may not hold: it becomes a file name stem.
constexpr std::string_view kNameForbidden = "/\\:*?\"<>| ";

// Lowercases byte by byte; the cast to unsigned char keeps bytes above 127 from reaching
// std::tolower as negative values, which it does not accept.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Accepts only a whole string that is one finite number. from_chars takes no leading blank or plus
// sign, and a remainder such as "2x" leaves ptr short of end. It does parse "inf" and "nan", which
// the isfinite test then refuses.
std::optional<double> ParseNumber(const std::string& text)
{
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

// Same whole-string rule for integers, then the inclusive range low..high; a value too large for
// long gives an error code and is refused, not clamped. Example: "65536" with 0..65535 parses but
// fails the range.
std::optional<long> ParseInteger(const std::string& text, long low, long high)
{
    long value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// Index of `text` among names (case-insensitive), or a number 0..n-1.
std::optional<int> ParseChoice(const std::string& text, std::initializer_list<const char*> names)
{
    // Names are compared with the lowercased text, so the listed names must themselves be
    // lowercase; example: "Beam" with enu, xyz, beam gives 2.
    const std::string lower = Lower(text);
    int i = 0;
    for (const char* name : names) {
        if (lower == name) return i;
        ++i;
    }
    // A number is taken only as an index in range: with three names "2" gives 2 and "3" is
    // refused.
    if (auto n = ParseInteger(text, 0, static_cast<long>(names.size()) - 1)) return static_cast<int>(*n);
    return std::nullopt;
}

// Accepts the eight listed spellings in any letter case and maps them to 1 or 0; anything else,
// "2" included, is refused.
std::optional<int> ParseFlag(const std::string& text)
{
    const std::string lower = Lower(text);
    if (lower == "1" || lower == "on" || lower == "yes" || lower == "true") return 1;
    if (lower == "0" || lower == "off" || lower == "no" || lower == "false") return 0;
    return std::nullopt;
}

// Index of the listed value equal to `text` to within half the last shown digit.
template <std::size_t N>
std::optional<int> ParseListed(const std::string& text, const std::array<double, N>& values, double tolerance)
{
    // The first listed value nearer than `tolerance` wins. Example: "0.3" for range_ms is 6.7,
    // 3.7, 1.7 and 0.7 away from the first four values and exactly on the fifth, giving index 4.
    const auto number = ParseNumber(text);
    if (!number) return std::nullopt;
    for (std::size_t i = 0; i < N; ++i)
        if (std::fabs(*number - values[i]) < tolerance) return static_cast<int>(i);
    return std::nullopt;
}

// One entry of the key table; ApplyPlanSetting reports a false return as a refused value, quoting
// `allowed`.
struct Key {
    const char* allowed; // shown when the value is refused
    bool advancedOnly;
    // Stores the value; false when the value is not allowed.
    std::function<bool(CConfig&, const std::string&, PlanSettings&)> apply;
    // Set only by CountKey; entries written with three braces leave it false.
    bool hardwareOnly = false;
};

// Calls `set` only with a parsed value, so a refused value leaves the plan as it was.
template <typename T>
bool Store(std::optional<T> parsed, std::function<void(T)> set)
{
    if (!parsed) return false;
    set(*parsed);
    return true;
}

// Writes 1 or 0 into the int field the caller names.
bool StoreFlag(const std::string& v, int& field) { return Store<int>(ParseFlag(v), [&](int x) { field = x; }); }

// Both ends are inclusive: for sound_speed, "0" and the maximum itself are stored.
bool StoreRange(const std::string& v, double low, double high, double& field)
{
    const auto number = ParseNumber(v);
    if (!number || *number < low || *number > high) return false;
    field = *number;
    return true;
}

// A timing count key: 0 to 65535, or `low` to `high` for the filter sizes.
template <typename Field>
Key CountKey(const char* allowed, Field CConfig::*field, long low = 0, long high = 65535)
{
    // Count entries are not advanced-only but are hardware-only, so FinishPlanSettings refuses
    // them unless the plan ends with hardware=1. The range is checked on the long before the cast
    // to the field's own type.
    return {allowed, false,
            [field, low, high](CConfig& p, const std::string& v, PlanSettings&) {
                return Store<long>(ParseInteger(v, low, high), [&](long x) { p.*field = static_cast<Field>(x); });
            },
            true};
}

const std::map<std::string, Key>& KeyTable()
{
    // Built on the first call by an immediately invoked lambda; every later lookup shares the same
    // static map.
    static const std::map<std::string, Key> table = [] {
        std::map<std::string, Key> t;
        t["rate_hz"] = {"1, 2, 4, 8, 16, 32 or 64", false, [](CConfig& p, const std::string& v, PlanSettings&) {
                            // Checks 1..64 first, then looks for the rate index whose samples per
                            // second equal the value; a number in range that no index yields is
                            // refused.
                            const auto hz = ParseInteger(v, 1, 64);
                            for (int i = 0; hz && i < kSamplingRateCount; ++i) {
                                if (SamplesPerSecondFor(i) == *hz) {
                                    p.samplingRateIndex = i;
                                    return true;
                                }
                            }
                            return false;
                        }};
        t["range_ms"] = {"7, 4, 2, 1, 0.3, 0.1 or 0.01 (m/s)", false,
                         [](CConfig& p, const std::string& v, PlanSettings&) {
                             const std::array<double, 7> ranges{7.0, 4.0, 2.0, 1.0, 0.3, 0.1, 0.01};
                             return Store<int>(ParseListed(v, ranges, 0.0005),
                                               [&](int i) { p.velocityRangeIndex = i; });
                         }};
        t["burst"] = {"0 (continuous) or 1 (burst)", false,
                      [](CConfig& p, const std::string& v, PlanSettings&) { return StoreFlag(v, p.burstMode); }};
        t["burst_interval"] = {"1 to 32400 (s)", false, [](CConfig& p, const std::string& v, PlanSettings&) {
                                   // The upper limit comes from planning::kMaxBurstInterval; the
                                   // cast to uint16_t follows the range check.
                                   return Store<long>(ParseInteger(v, 1, planning::kMaxBurstInterval),
                                                      [&](long x) { p.burstInterval = static_cast<std::uint16_t>(x); });
                               }};
        t["samples_per_burst"] = {"1 to 65535", false, [](CConfig& p, const std::string& v, PlanSettings&) {
                                      return Store<long>(ParseInteger(v, 1, 65535), [&](long x) {
                                          p.samplesPerBurst = static_cast<std::uint16_t>(x);
                                      });
                                  }};
        // Stores the index of the name, or the number given, into coordinateSystem; example: "xyz"
        // or "1" both give 1.
        t["coordinates"] = {"enu, xyz or beam (0-2)", false, [](CConfig& p, const std::string& v, PlanSettings&) {
                                return Store<int>(ParseChoice(v, {"enu", "xyz", "beam"}),
                                                  [&](int x) { p.coordinateSystem = x; });
                            }};
        t["sound_speed_mode"] = {"measured or fixed (0-1)", false, [](CConfig& p, const std::string& v, PlanSettings&) {
                                     return Store<int>(ParseChoice(v, {"measured", "fixed"}),
                                                       [&](int x) { p.soundSpeedMode = x; });
                                 }};
        t["sound_speed"] = {"0 to 6000 (m/s)", false, [](CConfig& p, const std::string& v, PlanSettings&) {
                                return StoreRange(v, 0.0, planning::kMaxSoundSpeed, p.soundSpeed);
                            }};
        t["salinity"] = {"0 to 3276.7 (ppt)", false, [](CConfig& p, const std::string& v, PlanSettings&) {
                             return StoreRange(v, 0.0, planning::kMaxSalinity, p.salinity);
                         }};
        t["geography"] = {"ocean, lake, surf or river (0-3)", false,
                          [](CConfig& p, const std::string& v, PlanSettings&) {
                              return Store<int>(ParseChoice(v, {"ocean", "lake", "surf", "river"}),
                                                [&](int x) { p.geography = x; });
                          }};
        t["imu"] = {"0 or 1", false,
                    [](CConfig& p, const std::string& v, PlanSettings&) { return StoreFlag(v, p.imuEnabled); }};
        t["imu_type"] = {"0 to 3", false, [](CConfig& p, const std::string& v, PlanSettings&) {
                             return Store<long>(ParseInteger(v, 0, 3),
                                                [&](long x) { p.imuDataType = static_cast<int>(x); });
                         }};
        t["battery"] = {"0 to 6, or a battery name", false, [](CConfig& p, const std::string& v, PlanSettings&) {
                            // A battery name in any letter case is looked for before a number, so
                            // a matching name is never read as an index.
                            const auto list = BatteryList();
                            for (std::size_t i = 0; i < list.size(); ++i)
                                if (Lower(v) == Lower(std::string(list[i].name))) {
                                    SelectBattery(p, static_cast<int>(i));
                                    return true;
                                }
                            return Store<long>(ParseInteger(v, 0, static_cast<long>(list.size()) - 1),
                                               [&](long x) { SelectBattery(p, static_cast<int>(x)); });
                        }};
        t["capacity_wh"] = {"above 0 and at most 1000000 (Wh); selects the battery \"Other (see Help)\"", false,
                            [](CConfig& p, const std::string& v, PlanSettings&) {
                                const auto number = ParseNumber(v);
                                // The lower bound is exclusive and the upper inclusive, so a
                                // capacity equal to kMinBatteryCapacity is refused. SelectBattery
                                // runs before the store, so the typed capacity is what the plan
                                // keeps, whatever the selection set.
                                if (!number || *number <= planning::kMinBatteryCapacity || *number > kMaxCapacityWh)
                                    return false;
                                SelectBattery(p, OtherBatteryIndex());
                                p.batteryCapacity = *number;
                                return true;
                            }};
        // Fractional days are accepted, as StoreRange keeps the double.
        t["duration_days"] = {"0 to 32768 (days)", false, [](CConfig& p, const std::string& v, PlanSettings&) {
                                  return StoreRange(v, 0.0, planning::kMaxAssumedDuration, p.assumedDuration);
                              }};
        t["advanced"] = {"0 or 1", false,
                         [](CConfig& p, const std::string& v, PlanSettings&) { return StoreFlag(v, p.useAdvanced); }};
        t["hardware"] = {"0 or 1 (1: the timing counts are set, everything else is derived from them)", false,
                         [](CConfig& p, const std::string& v, PlanSettings&) { return StoreFlag(v, p.useHardware); }};
        constexpr const char* kCount = "0 to 65535";
        // The timing counts; each can be kept only in a plan that ends with hardware=1.
        t["t1"] = CountKey(kCount, &CConfig::t1);
        t["t1_lag2"] = CountKey(kCount, &CConfig::t1Lag2);
        t["t2"] = CountKey(kCount, &CConfig::t2);
        t["t3"] = CountKey(kCount, &CConfig::t3);
        t["t4"] = CountKey(kCount, &CConfig::t4);
        t["t5"] = CountKey(kCount, &CConfig::t5);
        t["lag1"] = CountKey(kCount, &CConfig::lag1);
        t["lag2"] = CountKey(kCount, &CConfig::lag2);
        // sample_period starts at 1, where the other counts start at 0.
        t["sample_period"] = CountKey("1 to 65535 (1/512 s)", &CConfig::samplePeriod, 1);
        t["beams"] = CountKey("1 to 4", &CConfig::beams, 1, 4);
        t["pings"] = CountKey(kCount, &CConfig::pings);
        t["correlation_threshold"] = CountKey(kCount, &CConfig::correlationThreshold);
        t["mag_filter"] = CountKey("1 to 32", &CConfig::magFilter, 1, 32);
        t["gyro_filter"] = CountKey("1 to 32", &CConfig::gyroFilter, 1, 32);
        t["file_wrapping"] = CountKey("0 or 1", &CConfig::fileWrapping, 0, 1);
        t["transmit_mm"] = {"2.0, 4.0 or 8.0 (mm)", true, [](CConfig& p, const std::string& v, PlanSettings&) {
                                const std::array<double, 3> mm{2.0, 4.0, 8.0};
                                // Stored as the choice's t1 count, so transmit_mm and t1 write the
                                // same field and the later one in the series wins. The tolerance
                                // accepts "4" or "4.0" for index 1.
                                return Store<int>(ParseListed(v, mm, 0.05), [&](int i) { p.t1 = TransmitChoiceT1(i); });
                            }};
        t["volume_mm"] = {"one of the sampling volumes of the transmit length (4.0 mm: 5.5, 8.6, 11.8, 14.9, 18.0)",
                          true, [](CConfig&, const std::string& v, PlanSettings& s) {
                              // Any number passes here; it is kept only in PlanSettings because
                              // the allowed volumes depend on the transmit length, which a later
                              // transmit_mm or t1 may still change, so FinishPlanSettings checks
                              // it.
                              const auto number = ParseNumber(v);
                              if (!number) return false;
                              s.volumeMm = *number;
                              return true;
                          }};
        t["power"] = {"high or low", true, [](CConfig& p, const std::string& v, PlanSettings&) {
                          // "high" or 0 and "low" or 1 go through PowerLevelFromAdvancedChoice to
                          // the stored power level.
                          return Store<int>(ParseChoice(v, {"high", "low"}),
                                            [&](int x) { p.powerLevel = PowerLevelFromAdvancedChoice(x); });
                      }};
        t["sync_out"] = {"kestra or other (0-1)", true, [](CConfig& p, const std::string& v, PlanSettings&) {
                             return Store<int>(ParseChoice(v, {"kestra", "other"}), [&](int x) { p.outputSync = x; });
                         }};
        t["start_on_sync"] = {"0 or 1", true,
                              [](CConfig& p, const std::string& v, PlanSettings&) { return StoreFlag(v, p.startOnSync); }};
        t["sample_on_sync"] = {"0 or 1", true, [](CConfig& p, const std::string& v, PlanSettings&) {
                                   return StoreFlag(v, p.sampleOnSync);
                               }};
        t["analog_out"] = {"0 or 1", true, [](CConfig& p, const std::string& v, PlanSettings&) {
                               return StoreFlag(v, p.analogOutEnable);
                           }};
        t["analog_range"] = {"7, 2.5, 1 or 0.3 (m/s)", true, [](CConfig& p, const std::string& v, PlanSettings&) {
                                 const std::array<double, 4> ranges{7.0, 2.5, 1.0, 0.3};
                                 return Store<int>(ParseListed(v, ranges, 0.005), [&](int i) { p.analogOutRange = i; });
                             }};
        t["ain1"] = {"none, slow or fast (0-2)", true, [](CConfig& p, const std::string& v, PlanSettings&) {
                         return Store<int>(ParseChoice(v, {"none", "slow", "fast"}), [&](int x) { p.analogIn1 = x; });
                     }};
        t["ain2"] = {"none, slow or fast (0-2)", true, [](CConfig& p, const std::string& v, PlanSettings&) {
                         return Store<int>(ParseChoice(v, {"none", "slow", "fast"}), [&](int x) { p.analogIn2 = x; });
                     }};
        t["ain_power"] = {"0 or 1", true, [](CConfig& p, const std::string& v, PlanSettings&) {
                              return StoreFlag(v, p.analogInPower);
                          }};
        t["name"] = {"1 to 6 printable ASCII characters, none of / \\ : * ? \" < > | or blank", false,
                     [](CConfig& p, const std::string& v, PlanSettings&) {
                         // Between 1 and kMaxNameLength bytes, each printable ASCII and none in
                         // kNameForbidden; example: "AB 1" fails on the blank.
                         if (v.empty() || v.size() > kMaxNameLength) return false;
                         for (const char c : v)
                             if (kNameForbidden.find(c) != std::string_view::npos ||
                                 static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F)
                                 return false;
                         p.deploymentName = v;
                         return true;
                     }};
        t["comment"] = {"at most 80 characters, no control characters", false,
                        [](CConfig& p, const std::string& v, PlanSettings&) {
                            // An empty comment is accepted and clears the field; tab is refused
                            // with the other control characters.
                            if (v.size() > kMaxCommentLength) return false;
                            for (const char c : v)
                                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
                            p.comment = v;
                            return true;
                        }};
        return t;
    }();
    return table;
}

} // namespace

// Kept apart from the table because a std::map iterates alphabetically. Each key here must also be
// in KeyTable for the help and the unknown-key message to match what is accepted.
const std::vector<std::string>& PlanKeys()
{
    static const std::vector<std::string> keys{
        "rate_hz",   "range_ms",    "burst",       "burst_interval", "samples_per_burst", "coordinates",
        "sound_speed_mode", "sound_speed", "salinity", "geography", "imu", "imu_type", "battery", "capacity_wh",
        "duration_days", "advanced", "transmit_mm", "volume_mm", "power", "sync_out", "start_on_sync",
        "sample_on_sync", "analog_out", "analog_range", "ain1", "ain2", "ain_power", "name", "comment",
        "hardware", "t1", "t1_lag2", "t2", "t3", "t4", "t5", "lag1", "lag2", "sample_period", "beams", "pings",
        "correlation_threshold", "mag_filter", "gyro_filter", "file_wrapping"};
    return keys;
}

bool ApplyPlanSetting(CConfig& plan, const std::string& assignment, PlanSettings& settings, std::string& error)
{
    // Splits at the first '=', so a value may hold '=': "comment=a=b" gives key comment and value
    // a=b. "name=" gives an empty value, which the parser then judges.
    const std::size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        error = "\"" + assignment + "\" is not KEY=VALUE";
        return false;
    }
    const std::string key = assignment.substr(0, equals);
    const std::string value = assignment.substr(equals + 1);
    const auto& table = KeyTable();
    // The key lookup is exact and case-sensitive.
    const auto found = table.find(key);
    if (found == table.end()) {
        error = "unknown key \"" + key + "\"; keys are:";
        for (const std::string& k : PlanKeys()) error += " " + k;
        return false;
    }
    if (!found->second.apply(plan, value, settings)) {
        error = key + ": \"" + value + "\" is not allowed; " + key + " takes " + found->second.allowed;
        return false;
    }
    // Recorded only once the value was accepted, each key once and in first-use order, so
    // FinishPlanSettings names the first such key that was set.
    if (found->second.advancedOnly &&
        std::find(settings.advancedOnlyKeys.begin(), settings.advancedOnlyKeys.end(), key) ==
            settings.advancedOnlyKeys.end())
        settings.advancedOnlyKeys.push_back(key);
    if (found->second.hardwareOnly &&
        std::find(settings.hardwareOnlyKeys.begin(), settings.hardwareOnlyKeys.end(), key) ==
            settings.hardwareOnlyKeys.end())
        settings.hardwareOnlyKeys.push_back(key);
    return true;
}

bool FinishPlanSettings(CConfig& plan, const PlanSettings& settings, std::string& error)
{
    // Checked against the plan after every setting, so advanced=1 may come after the keys that
    // need it. The advanced check comes first, so with both problems only that one is reported.
    if (!settings.advancedOnlyKeys.empty() && plan.useAdvanced == 0) {
        error = settings.advancedOnlyKeys.front() + ": takes effect only with advanced=1";
        return false;
    }
    if (!settings.hardwareOnlyKeys.empty() && plan.useHardware == 0) {
        error = settings.hardwareOnlyKeys.front() + ": takes effect only with hardware=1";
        return false;
    }
    // Turns the final t1 back into a transmit choice and takes the first volume choice displayed
    // within 0.05 mm of the number. Example: with a 4.0 mm transmit, 8.6 matches the choice shown
    // as 8.6 and sets t3 from that choice's index.
    if (settings.volumeMm) {
        const int transmitIndex = TransmitChoiceFromT1(plan.t1);
        bool found = false;
        for (int j = 0; j < kSamplingVolumeChoices && !found; ++j) {
            if (std::fabs(CentimetresToDisplayMm(CConfig::SamplingVolumeChoice(j, transmitIndex)) - *settings.volumeMm) <
                0.05) {
                plan.t3 = SamplingVolumeChoiceT3(j);
                found = true;
            }
        }
        // Lists the volumes this transmit length offers, so the user can pick one.
        if (!found) {
            error = "volume_mm: takes one of";
            for (const std::string& choice : SamplingVolumeChoices(transmitIndex)) error += " " + choice;
            error += " (mm) with the transmit length of this plan";
            return false;
        }
    }
    // Applied last and only when every check passed, so it sees the final geography and salinity.
    ApplySalinityFromGeography(plan);
    return true;
}

} // namespace kestra::cli
