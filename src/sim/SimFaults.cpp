/*
 * Turns a comma-separated fault list into a FaultPlan and applies it. FaultInjector keeps the plan
 * and corrupts byte runs through Apply, with one generator for each direction and a third for the
 * per-command rolls. All generators are seeded from one seed, so the same seed and the same
 * sequence of calls reproduce the same damage. Measurement records use the out and data byte
 * faults merged into one set at construction.
 */
#include "sim/SimFaults.h"

#include <charconv>

namespace kestra::sim {

namespace {

// Accepts the whole text or nothing: trailing characters such as "0.5x" fail the end check, and
// values outside 0..1, including a NaN, fail the range test.
bool ParseProbability(std::string_view s, double& out)
{
    // from_chars for double is there in this standard library.
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && p == s.data() + s.size() && out >= 0.0 && out <= 1.0;
}

double Uniform(std::mt19937_64& rng) { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); }

// Either of two independent faults.
double Either(double a, double b) { return b == 0 ? a : a == 0 ? b : 1.0 - (1.0 - a) * (1.0 - b); }

ByteFaults Either(const ByteFaults& a, const ByteFaults& b)
{
    // Each kind is merged on its own. Noise 0.1 and 0.2 give 1 − 0.9 × 0.8 = 0.28, the chance that
    // at least one fires, and a zero side returns the other unchanged.
    return {Either(a.noise, b.noise), Either(a.drop, b.drop), Either(a.flip, b.flip)};
}

} // namespace

std::string FaultHelp()
{
    return "faults (probabilities 0..1): noise, drop, flip per byte (prefix in. or out. for one "
           "direction, data. for the measurement records only); nak, silence, sleep per command; crc per "
           "\"DC\" block";
}

// Leaves `out` untouched unless every item parses; empty items, such as after a trailing comma,
// are skipped, and a name given twice keeps its last value.
bool ParseFaults(std::string_view text, FaultPlan& out, std::string& error)
{
    FaultPlan wanted;
    while (!text.empty()) {
        const auto comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
        if (item.empty()) continue;
        const auto eq = item.find('=');
        double p = 0;
        if (eq == std::string_view::npos || !ParseProbability(item.substr(eq + 1), p)) {
            error = "bad fault \"" + std::string(item) + "\": expected NAME=PROBABILITY (0..1)";
            return false;
        }
        std::string_view name = item.substr(0, eq);
        // No prefix sets both directions, in. or out. clears the other one, and data. clears both
        // and sets only the record faults.
        bool in = true, outDir = true, data = false;
        if (name.starts_with("data.")) {
            in = outDir = false;
            data = true;
            name.remove_prefix(5);
        } else if (name.starts_with("in.")) {
            outDir = false;
            name.remove_prefix(3);
        } else if (name.starts_with("out.")) {
            in = false;
            name.remove_prefix(4);
        }
        auto setByte = [&](double ByteFaults::*field) {
            if (in) wanted.in.*field = p;
            if (outDir) wanted.out.*field = p;
            if (data) wanted.data.*field = p;
        };
        if (name == "noise") setByte(&ByteFaults::noise);
        else if (name == "drop") setByte(&ByteFaults::drop);
        else if (name == "flip") setByte(&ByteFaults::flip);
        else if (data) {
            error = "unknown fault \"" + std::string(item.substr(0, eq)) + "\": data. takes noise, drop or flip";
            return false;
        } else if (name == "nak" && in && outDir) wanted.nak = p;
        else if (name == "silence" && in && outDir) wanted.silence = p;
        else if (name == "sleep" && in && outDir) wanted.sleep = p;
        else if (name == "crc" && in && outDir) wanted.crc = p;
        else {
            // Also reached by a per-command name with an in. or out. prefix, since those names
            // require both direction flags to be set.
            error = "unknown fault \"" + std::string(item.substr(0, eq)) + "\"";
            return false;
        }
    }
    out = wanted;
    return true;
}

// Each stream has its own generator, so enabling faults in one direction does not shift the draws
// of the other direction or of the command rolls.
FaultInjector::FaultInjector(const FaultPlan& wanted, std::uint64_t seed)
    : plan_(wanted), recordFaults_(Either(wanted.out, wanted.data)), inRng_(seed ^ 0x1111), outRng_(seed ^ 0x2222),
      commandRng_(seed ^ 0x3333)
{
}

// Draws nothing when p is zero, so a disabled fault leaves the command generator's sequence
// unchanged for the others.
bool FaultInjector::Roll(double p) { return p > 0 && Uniform(commandRng_) < p; }

std::vector<std::uint8_t> FaultInjector::Apply(ByteSpan bytes, const ByteFaults& f, std::mt19937_64& rng,
                                               bool* damaged)
{
    if (damaged) *damaged = false;
    if (!f.Any()) return {bytes.begin(), bytes.end()};
    bool hurt = false;
    std::vector<std::uint8_t> out;
    out.reserve(bytes.size() + 4);
    // For each byte, a drop skips the flip and noise draws for it, a flip inverts one random bit,
    // and noise appends a random byte after the kept one.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint8_t b = bytes[i];
        if (f.drop > 0 && Uniform(rng) < f.drop) {
            hurt = true;
            continue;
        }
        if (f.flip > 0 && Uniform(rng) < f.flip) {
            b ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            hurt = true;
        }
        out.push_back(b);
        if (f.noise > 0 && Uniform(rng) < f.noise) {
            out.push_back(static_cast<std::uint8_t>(rng() & 0xFF));
            if (i + 1 < bytes.size()) hurt = true;
        }
    }
    if (damaged) *damaged = hurt;
    return out;
}

} // namespace kestra::sim
